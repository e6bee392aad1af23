// Drawing text in several faces and sizes through libombrel_kz, per glyph
// ("per_glyph", seconds): the uncached road (every character mapped, loaded
// and rendered again, each face kept open with one size object per pixel size)
// against the cached road (the character-map and small-bitmap caches of one
// manager that opens the faces itself).
//
//   cache_benchmark [benchmark options]
#include <benchmark/benchmark.h>
#include <string.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "ombrel/cache.h"
#include "ombrel/ombrel.h"

namespace {

// Times the same work in two ways: each iteration draws one text in every pairing of these fonts
// and the pixel sizes below. Uncached opens all faces and sizes ahead of the timed loop and then
// maps, loads and renders every character; Cached asks a manager's caches, which open faces
// through OpenFont. Both check that the fonts are readable first and report through PerGlyph after
// the loop, so their figures compare directly.
const std::vector<std::string> kFonts = {
    "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf",
    "/usr/share/fonts/truetype/dejavu/DejaVuSerif.ttf",
    "/usr/share/fonts/truetype/liberation/LiberationSans-Regular.ttf",
    "/usr/share/fonts/truetype/liberation/LiberationSerif-Regular.ttf",
};
// Uncached tells the sizes apart by comparing with the first entry, so a third size would need a
// change there too.
constexpr OB_UInt32 kSizes[] = {12, 16};

// Argument 0: a text with spaces; 1: the same letters without them (an empty
// bitmap is rendered again at every lookup of the small-bitmap cache).
const char* const kTexts[] = {
    "The quick brown fox jumps over the lazy dog; pack my box with five dozen liquor jugs! "
    "0123456789 (Sphinx of black quartz, judge my vow.)",
    "Thequickbrownfoxjumpsoverthelazydog;packmyboxwithfivedozenliquorjugs!"
    "0123456789(Sphinxofblackquartz,judgemyvow.)",
};

// One run of text per font and size: every character of the text.
struct Run {
  // Index into kFonts, and in Uncached also into the parallel lists of faces and sizes.
  int font;
  OB_UInt32 pixels;
};

std::vector<Run> Runs() {
  std::vector<Run> runs;
  for (int f = 0; f < static_cast<int>(kFonts.size()); f++)
    for (OB_UInt32 pixels : kSizes) runs.push_back({f, pixels});
  return runs;
}

const char* Text(const benchmark::State& state) { return kTexts[state.range(0)]; }

// Gives the glyphs of one iteration, 4 fonts x 2 sizes x the text's length, to a rate counter that
// is inverted into seconds per glyph. With 100 characters that is 800 glyphs, so an iteration of
// 80 us reports 0.1 us. Call it after the loop, when the iteration count is final.
void PerGlyph(benchmark::State& state) {
  const int64_t glyphs =
      static_cast<int64_t>(Runs().size()) * static_cast<int64_t>(strlen(Text(state)));
  state.counters["per_glyph"] = benchmark::Counter(
      static_cast<double>(glyphs),
      benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
  state.SetItemsProcessed(state.iterations() * glyphs);
}

// On false the error is already recorded, and the caller has to return without entering its loop.
bool FontsInstalled(benchmark::State& state) {
  for (const std::string& path : kFonts) {
    if (access(path.c_str(), R_OK) != 0) {
      state.SkipWithError("a font is not installed");
      return false;
    }
  }
  return true;
}

void Uncached(benchmark::State& state) {
  if (!FontsInstalled(state)) return;
  OB_Library library = nullptr;
  if (KZ_OB_Init_Ombrel(&library)) {
    state.SkipWithError("no library");
    return;
  }
  std::vector<OB_Face> faces;
  std::vector<std::vector<OB_Size>> sizes;
  for (const std::string& path : kFonts) {
    OB_Face face = nullptr;
    if (KZ_OB_New_Face(library, path.c_str(), 0, &face)) {
      state.SkipWithError("cannot open a font");
      KZ_OB_Done_Ombrel(library);
      return;
    }
    faces.push_back(face);
    sizes.emplace_back();
    for (OB_UInt32 pixels : kSizes) {
      OB_Size size = nullptr;
      KZ_OB_New_Size(face, &size);
      // The size is activated before its pixels are set because the setter takes only the face,
      // not the size object.
      KZ_OB_Activate_Size(size);
      KZ_OB_Set_Pixel_Sizes(face, pixels, pixels);
      sizes.back().push_back(size);
    }
  }
  const std::vector<Run> runs = Runs();
  // Summing a value from each glyph and handing the total to DoNotOptimize keeps the results in
  // use.
  int64_t ink = 0;
  for (auto _ : state) {
    for (const Run& run : runs) {
      OB_Face face = faces[run.font];
      KZ_OB_Activate_Size(sizes[run.font][run.pixels == kSizes[0] ? 0 : 1]);
      for (const char* c = Text(state); *c; c++) {
        // The cast keeps a byte above 127 from turning into a huge character code where char is
        // signed.
        const OB_UInt32 gindex = KZ_OB_Get_Char_Index(face, static_cast<OB_Byte>(*c));
        // A glyph that fails is skipped here but still counted by PerGlyph.
        if (KZ_OB_Load_Glyph(face, gindex, OB_LOAD_RENDER)) continue;
        ink += face->glyph->bitmap.rows;
      }
    }
  }
  benchmark::DoNotOptimize(ink);
  PerGlyph(state);
  KZ_OB_Done_Ombrel(library);
}

// A face ID is the address of a path string in kFonts, so it can be turned back into the path to
// open.
OB_Error OpenFont(OBC_FaceID face_id, OB_Library library, void*, OB_Face* aface) {
  return KZ_OB_New_Face(library, static_cast<const std::string*>(face_id)->c_str(), 0, aface);
}

void Cached(benchmark::State& state) {
  if (!FontsInstalled(state)) return;
  OB_Library library = nullptr;
  OBC_Manager* manager = nullptr;
  OBC_Cache *cmaps = nullptr, *sbits = nullptr;
  if (KZ_OB_Init_Ombrel(&library) ||
      KZ_OBC_Manager_New(library, 4, 8, 0, OpenFont, nullptr, &manager) ||
      KZ_OBC_CMapCache_New(manager, &cmaps) || KZ_OBC_SBitCache_New(manager, &sbits)) {
    state.SkipWithError("no cache");
    return;
  }
  const std::vector<Run> runs = Runs();
  int64_t ink = 0;
  // The manager and its caches outlive the iterations, so what one iteration leaves cached can
  // serve the next.
  for (auto _ : state) {
    for (const Run& run : runs) {
      // The same address must be passed for a font every time, as it stands for the face in both
      // caches. The const is cast away only to fit the ID type; OpenFont just reads the string.
      OBC_FaceID face_id = const_cast<std::string*>(&kFonts[run.font]);
      const OBC_ImageSpec spec = {face_id, static_cast<OB_Int32>(run.pixels),
                                  static_cast<OB_Int32>(run.pixels), OB_LOAD_DEFAULT};
      for (const char* c = Text(state); *c; c++) {
        const OB_UInt32 gindex =
            KZ_OBC_CMapCache_Lookup(cmaps, face_id, 0, static_cast<OB_Byte>(*c));
        OBC_SBitGlyph* sbit = nullptr;
        if (KZ_OBC_SBitCache_Lookup(sbits, &spec, gindex, &sbit, nullptr)) continue;
        ink += sbit->height;
      }
    }
  }
  benchmark::DoNotOptimize(ink);
  PerGlyph(state);
  // The manager goes before the library it was created with.
  KZ_OBC_Manager_Done(manager);
  KZ_OB_Done_Ombrel(library);
}

}  // namespace

// The arguments select the text: 0 with spaces, 1 without.
BENCHMARK(Uncached)->Arg(0)->Arg(1);
BENCHMARK(Cached)->Arg(0)->Arg(1);
BENCHMARK_MAIN();
