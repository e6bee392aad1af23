// Loads and renders every glyph of a font at a pixel size, unhinted, in gray and
// in mono, and times the same gray work done by a peer rasterizer. Figures are
// reported per glyph ("per_glyph", seconds).
//
//   render_benchmark [--font=FILE] [benchmark options]
#include <benchmark/benchmark.h>
#include <stdio.h>
#include <string.h>

#include <string>
#include <vector>

#include "ombrel/ombrel.h"
#include "stb_truetype.h"

namespace {

std::string g_font = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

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

void PerGlyph(benchmark::State& state, int64_t glyphs) {
  state.counters["per_glyph"] = benchmark::Counter(
      static_cast<double>(glyphs), benchmark::Counter::kIsIterationInvariantRate |
                                       benchmark::Counter::kInvert);
  state.SetItemsProcessed(state.iterations() * glyphs);
}

// The engine: KZ_OB_Load_Glyph and KZ_OB_Render_Glyph over every glyph. Both
// sides read the font from memory.
void Engine(benchmark::State& state, OB_UInt32 mode) {
  const int ppem = static_cast<int>(state.range(0));
  std::vector<unsigned char> data = ReadFile(g_font);
  OB_Library library = nullptr;
  OB_Face face = nullptr;
  if (data.empty() || KZ_OB_Init_Ombrel(&library) ||
      KZ_OB_New_Memory_Face(library, data.data(), static_cast<OB_Int32>(data.size()), 0, &face) ||
      KZ_OB_Set_Pixel_Sizes(face, 0, static_cast<OB_UInt32>(ppem))) {
    state.SkipWithError("cannot open the font");
    if (library) KZ_OB_Done_Ombrel(library);
    return;
  }
  OB_Int32 flags = OB_LOAD_NO_HINTING | OB_LOAD_NO_BITMAP;
  if (mode == OB_RENDER_MODE_MONO) flags |= OB_LOAD_TARGET_MONO;
  const int count = face->num_glyphs;
  int64_t ink = 0;
  for (auto _ : state) {
    for (int g = 0; g < count; g++) {
      if (KZ_OB_Load_Glyph(face, static_cast<OB_UInt32>(g), flags)) continue;
      if (KZ_OB_Render_Glyph(face->glyph, mode)) continue;
      ink += face->glyph->bitmap.rows;
    }
  }
  benchmark::DoNotOptimize(ink);
  PerGlyph(state, count);
  KZ_OB_Done_Face(face);
  KZ_OB_Done_Ombrel(library);
}

void EngineGray(benchmark::State& state) { Engine(state, OB_RENDER_MODE_NORMAL); }
void EngineMono(benchmark::State& state) { Engine(state, OB_RENDER_MODE_MONO); }

// The peer: the same glyphs at the same pixels per em, each rendered into a
// buffer of its own box.
void PeerGray(benchmark::State& state) {
  const int ppem = static_cast<int>(state.range(0));
  std::vector<unsigned char> data = ReadFile(g_font);
  stbtt_fontinfo font;
  if (data.empty() || !stbtt_InitFont(&font, data.data(), stbtt_GetFontOffsetForIndex(data.data(), 0))) {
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
  PerGlyph(state, count);
}

}  // namespace

BENCHMARK(EngineGray)->Arg(12)->Arg(16)->Arg(32)->Arg(64)->Unit(benchmark::kMillisecond);
BENCHMARK(PeerGray)->Arg(12)->Arg(16)->Arg(32)->Arg(64)->Unit(benchmark::kMillisecond);
BENCHMARK(EngineMono)->Arg(12)->Arg(16)->Arg(32)->Arg(64)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
  for (int i = 1; i < argc; i++)
    if (strncmp(argv[i], "--font=", 7) == 0) {
      g_font = argv[i] + 7;
      for (int k = i; k + 1 < argc; k++) argv[k] = argv[k + 1];
      argc--;
      break;
    }
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
