// Timings of the main road per glyph ("per_glyph", seconds) on DejaVu Sans and
// Liberation Serif: every glyph loaded and rendered unhinted in gray and mono,
// hinted loads, hinted mono rendering, face opening, and character lookup over
// every code the font maps; the gray road also from a face opened by path. A peer
// rasterizer does the same gray, opening and lookup work in the same run, and a
// second peer (benchmarks/coverage_peer) the same gray work.
//
//   render_benchmark [--font=FILE] [benchmark options]
#include <benchmark/benchmark.h>
#include <stdio.h>
#include <string.h>

#include <string>
#include <vector>

#include "ombrel/ombrel.h"
#include "stb_truetype.h"

// The second peer's C entry (benchmarks/coverage_peer/src/lib.rs).
extern "C" {
struct CoveragePeer;
CoveragePeer* coverage_peer_open(const unsigned char* data, size_t size, unsigned index);
void coverage_peer_close(CoveragePeer* peer);
int coverage_peer_num_glyphs(const CoveragePeer* peer);
int coverage_peer_render(CoveragePeer* peer, unsigned short glyph, float ppem, int* width,
                         int* height, int* left, int* top);
}

namespace {

std::vector<std::string> g_fonts = {
    "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf",
    "/usr/share/fonts/truetype/liberation/LiberationSerif-Regular.ttf",
};

std::vector<unsigned char> ReadFile(const std::string& path) {
  std::vector<unsigned char> data;
  FILE* f = fopen(path.c_str(), "rb");
  if (!f) return data;
  unsigned char buf[65536];
  size_t n;
  while ((n = fread(buf, 1, sizeof(buf), f)) > 0) data.insert(data.end(), buf, buf + n);
  fclose(f);
  return data;
}

// Reports the time of one unit of work (a glyph, a face, a code).
void PerUnit(benchmark::State& state, int64_t units) {
  state.counters["per_glyph"] =
      benchmark::Counter(static_cast<double>(units), benchmark::Counter::kIsIterationInvariantRate |
                                                         benchmark::Counter::kInvert);
  state.SetItemsProcessed(state.iterations() * units);
}

// A library and a face over the font's bytes, both read from memory.
struct EngineFace {
  std::vector<unsigned char> data;
  OB_Library library = nullptr;
  OB_Face face = nullptr;

  // From the bytes read into memory, or (by_path) from the file as most hosts open it.
  bool Open(benchmark::State& state, const std::string& path, int ppem, bool by_path = false) {
    data = ReadFile(path);
    if (data.empty() || KZ_OB_Init_Ombrel(&library) ||
        (by_path ? KZ_OB_New_Face(library, path.c_str(), 0, &face)
                 : KZ_OB_New_Memory_Face(library, data.data(), static_cast<OB_Int32>(data.size()),
                                         0, &face)) ||
        (ppem && KZ_OB_Set_Pixel_Sizes(face, 0, static_cast<OB_UInt32>(ppem)))) {
      state.SkipWithError("cannot open the font");
      return false;
    }
    return true;
  }
  ~EngineFace() {
    if (face) KZ_OB_Done_Face(face);
    if (library) KZ_OB_Done_Ombrel(library);
  }
};

// KZ_OB_Load_Glyph, and KZ_OB_Render_Glyph when render is set, over every glyph.
void EngineGlyphs(benchmark::State& state, const std::string& path, OB_Int32 flags, bool render,
                  bool by_path = false) {
  EngineFace f;
  if (!f.Open(state, path, static_cast<int>(state.range(0)), by_path)) return;
  const OB_UInt32 mode = OB_LOAD_TARGET_MODE(flags) == OB_RENDER_MODE_MONO ? OB_RENDER_MODE_MONO
                                                                           : OB_RENDER_MODE_NORMAL;
  const int count = f.face->num_glyphs;
  int64_t ink = 0;
  for (auto _ : state) {
    for (int g = 0; g < count; g++) {
      if (KZ_OB_Load_Glyph(f.face, static_cast<OB_UInt32>(g), flags)) continue;
      if (render && KZ_OB_Render_Glyph(f.face->glyph, mode)) continue;
      ink += render ? f.face->glyph->bitmap.rows : f.face->glyph->outline.n_points;
    }
  }
  benchmark::DoNotOptimize(ink);
  PerUnit(state, count);
}

void EngineGray(benchmark::State& state, const std::string& path) {
  EngineGlyphs(state, path, OB_LOAD_NO_HINTING | OB_LOAD_NO_BITMAP, true);
}
void EngineGrayPath(benchmark::State& state, const std::string& path) {
  EngineGlyphs(state, path, OB_LOAD_NO_HINTING | OB_LOAD_NO_BITMAP, true, true);
}
void EngineMono(benchmark::State& state, const std::string& path) {
  EngineGlyphs(state, path, OB_LOAD_NO_HINTING | OB_LOAD_NO_BITMAP | OB_LOAD_TARGET_MONO, true);
}
void EngineHintedLoad(benchmark::State& state, const std::string& path) {
  EngineGlyphs(state, path, OB_LOAD_NO_BITMAP, false);
}
void EngineHintedMono(benchmark::State& state, const std::string& path) {
  EngineGlyphs(state, path, OB_LOAD_NO_BITMAP | OB_LOAD_TARGET_MONO, true);
}

// The peer: the same glyphs at the same pixels per em, each rendered into a
// buffer of its own box.
void PeerGray(benchmark::State& state, const std::string& path) {
  const int ppem = static_cast<int>(state.range(0));
  std::vector<unsigned char> data = ReadFile(path);
  stbtt_fontinfo font;
  if (data.empty() ||
      !stbtt_InitFont(&font, data.data(), stbtt_GetFontOffsetForIndex(data.data(), 0))) {
    state.SkipWithError("cannot open the font");
    return;
  }
  const float scale = stbtt_ScaleForMappingEmToPixels(&font, static_cast<float>(ppem));
  const int count = font.numGlyphs;
  std::vector<unsigned char> buffer;
  int64_t ink = 0;
  for (auto _ : state) {
    for (int g = 0; g < count; g++) {
      int x0, y0, x1, y1;
      stbtt_GetGlyphBitmapBox(&font, g, scale, scale, &x0, &y0, &x1, &y1);
      const int w = x1 - x0, h = y1 - y0;
      if (w <= 0 || h <= 0) continue;
      buffer.assign(static_cast<size_t>(w) * h, 0);
      stbtt_MakeGlyphBitmap(&font, buffer.data(), w, h, w, scale, scale, g);
      ink += h;
    }
  }
  benchmark::DoNotOptimize(ink);
  PerUnit(state, count);
}

// The second peer over the same glyphs: outline, rasterizer, coverage bytes.
void Peer2Gray(benchmark::State& state, const std::string& path) {
  const float ppem = static_cast<float>(state.range(0));
  std::vector<unsigned char> data = ReadFile(path);
  CoveragePeer* peer = data.empty() ? nullptr : coverage_peer_open(data.data(), data.size(), 0);
  if (!peer) {
    state.SkipWithError("cannot open the font");
    return;
  }
  const int count = coverage_peer_num_glyphs(peer);
  int64_t ink = 0;
  for (auto _ : state)
    for (int g = 0; g < count; g++)
      ink += coverage_peer_render(peer, static_cast<unsigned short>(g), ppem, nullptr, nullptr,
                                  nullptr, nullptr);
  benchmark::DoNotOptimize(ink);
  coverage_peer_close(peer);
  PerUnit(state, count);
}

// Opening and closing a face from memory (the library stays).
void EngineOpen(benchmark::State& state, const std::string& path) {
  EngineFace f;
  if (!f.Open(state, path, 0)) return;
  for (auto _ : state) {
    OB_Face face = nullptr;
    if (KZ_OB_New_Memory_Face(f.library, f.data.data(), static_cast<OB_Int32>(f.data.size()), 0,
                              &face)) {
      state.SkipWithError("cannot open the font");
      return;
    }
    KZ_OB_Done_Face(face);
  }
  PerUnit(state, 1);
}

void PeerOpen(benchmark::State& state, const std::string& path) {
  std::vector<unsigned char> data = ReadFile(path);
  for (auto _ : state) {
    stbtt_fontinfo font;
    if (!stbtt_InitFont(&font, data.data(), stbtt_GetFontOffsetForIndex(data.data(), 0))) {
      state.SkipWithError("cannot open the font");
      return;
    }
    benchmark::DoNotOptimize(font.numGlyphs);
  }
  PerUnit(state, 1);
}

// Every character code of the font's Unicode map, in the map's order.
std::vector<OB_UInt32> MappedCodes(OB_Face face) {
  std::vector<OB_UInt32> codes;
  OB_UInt32 gindex = 0;
  for (OB_UInt32 c = KZ_OB_Get_First_Char(face, &gindex); gindex;
       c = KZ_OB_Get_Next_Char(face, c, &gindex))
    codes.push_back(c);
  return codes;
}

void EngineLookup(benchmark::State& state, const std::string& path) {
  EngineFace f;
  if (!f.Open(state, path, 0)) return;
  const std::vector<OB_UInt32> codes = MappedCodes(f.face);
  uint64_t sum = 0;
  for (auto _ : state)
    for (OB_UInt32 c : codes) sum += KZ_OB_Get_Char_Index(f.face, c);
  benchmark::DoNotOptimize(sum);
  PerUnit(state, static_cast<int64_t>(codes.size()));
}

void PeerLookup(benchmark::State& state, const std::string& path) {
  EngineFace f;
  if (!f.Open(state, path, 0)) return;
  const std::vector<OB_UInt32> codes = MappedCodes(f.face);
  stbtt_fontinfo font;
  if (!stbtt_InitFont(&font, f.data.data(), stbtt_GetFontOffsetForIndex(f.data.data(), 0))) {
    state.SkipWithError("cannot open the font");
    return;
  }
  uint64_t sum = 0;
  for (auto _ : state)
    for (OB_UInt32 c : codes) sum += static_cast<uint64_t>(stbtt_FindGlyphIndex(&font, int(c)));
  benchmark::DoNotOptimize(sum);
  PerUnit(state, static_cast<int64_t>(codes.size()));
}

std::string ShortName(const std::string& path) {
  std::string name = path.substr(path.find_last_of('/') + 1);
  return name.substr(0, name.find('.'));
}

void Register(const std::string& path) {
  const std::string font = ShortName(path);
  auto add = [&](const char* what, void (*fn)(benchmark::State&, const std::string&)) {
    return benchmark::RegisterBenchmark((std::string(what) + "/" + font).c_str(),
                                        [fn, path](benchmark::State& s) { fn(s, path); })
        ->Unit(benchmark::kMillisecond);
  };
  for (auto* b :
       {add("EngineGray", EngineGray), add("EngineGrayPath", EngineGrayPath),
        add("PeerGray", PeerGray), add("Peer2Gray", Peer2Gray), add("EngineMono", EngineMono)})
    b->Arg(12)->Arg(16)->Arg(32)->Arg(64);
  for (auto* b :
       {add("EngineHintedLoad", EngineHintedLoad), add("EngineHintedMono", EngineHintedMono)})
    b->Arg(12)->Arg(16);
  add("EngineOpen", EngineOpen)->Unit(benchmark::kMicrosecond);
  add("PeerOpen", PeerOpen)->Unit(benchmark::kMicrosecond);
  add("EngineLookup", EngineLookup)->Unit(benchmark::kMicrosecond);
  add("PeerLookup", PeerLookup)->Unit(benchmark::kMicrosecond);
}

}  // namespace

int main(int argc, char** argv) {
  for (int i = 1; i < argc; i++)
    if (strncmp(argv[i], "--font=", 7) == 0) {
      g_fonts = {argv[i] + 7};
      for (int k = i; k + 1 < argc; k++) argv[k] = argv[k + 1];
      argc--;
      break;
    }
  for (const std::string& path : g_fonts) Register(path);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
