// Hinted loads of fonts whose bytecode runs long (tests/fixtures/truetype/
// slow-bytecode/) against those of DejaVu Sans, in one run. Each iteration opens
// the face afresh (not timed) and loads every glyph hinted once at the
// benchmark's pixel size, each load timed alone; the first load of an iteration
// also sets the size up (runs the font and control value programs), so it is
// counted apart. A load's time is its fastest over the iterations, so that a
// spell of the machine's other work does not count as the engine's. Counters
// (seconds): "per_load" the mean of the glyphs' later loads, "max_load" the
// slowest of them, "first_load" the first load. The summary after the run
// gives, for each font over all sizes, its slowest later load as a multiple of
// DejaVu Sans's mean later load, and its slowest first load as a multiple of
// DejaVu Sans's mean first load.
//
//   bytecode_budget_benchmark [benchmark options]
#include <benchmark/benchmark.h>
#include <stdio.h>

#include <chrono>
#include <map>
#include <string>
#include <vector>

#include "ombrel/ombrel.h"

namespace {

struct Font {
  const char* name;
  std::string path;
};

const Font kReference = {"DejaVuSans", "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"};
const Font kSlowFonts[] = {
    {"fpgm3578", OMBREL_SOURCE_DIR "/tests/fixtures/truetype/slow-bytecode/"
                                   "slow-hebrew-fpgm3578.min.ttf"},
    {"fpgm775-778", OMBREL_SOURCE_DIR "/tests/fixtures/truetype/slow-bytecode/"
                                      "slow-hebrew-fpgm775-778.min.ttf"},
};
constexpr int kPpems[] = {8, 17, 50};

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

// What the loads of one font took at every size.
struct Totals {
  double seconds = 0;  // of the later loads, one a glyph
  double loads = 0;
  double max_load = 0;
  double first_seconds = 0;  // of the first loads, one a size
  double firsts = 0;
  double max_first = 0;
};
// Per font and size, from the last (the measured) run of each benchmark.
std::map<std::string, std::map<int, Totals>> g_totals;

void HintedLoads(benchmark::State& state, const Font& font) {
  const int ppem = static_cast<int>(state.range(0));
  std::vector<unsigned char> data = ReadFile(font.path);
  OB_Library library = nullptr;
  if (data.empty() || KZ_OB_Init_Ombrel(&library)) {
    state.SkipWithError("cannot read the font");
    return;
  }
  std::vector<double> fastest;  // per glyph; glyph 0's is the first load
  for (auto _ : state) {
    OB_Face face = nullptr;
    if (KZ_OB_New_Memory_Face(library, data.data(), static_cast<OB_Int32>(data.size()), 0, &face) ||
        KZ_OB_Set_Pixel_Sizes(face, 0, static_cast<OB_UInt32>(ppem))) {
      state.SkipWithError("cannot open the font");
      break;
    }
    double iteration = 0;
    for (OB_Int32 g = 0; g < face->num_glyphs; g++) {
      auto start = std::chrono::steady_clock::now();
      OB_Error error = KZ_OB_Load_Glyph(face, static_cast<OB_UInt32>(g), OB_LOAD_NO_BITMAP);
      std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
      benchmark::DoNotOptimize(error);
      iteration += took.count();
      if (fastest.size() <= static_cast<size_t>(g)) fastest.push_back(took.count());
      if (took.count() < fastest[g]) fastest[g] = took.count();
    }
    KZ_OB_Done_Face(face);
    state.SetIterationTime(iteration);
  }
  KZ_OB_Done_Ombrel(library);
  if (fastest.size() < 2) return;
  Totals here;
  here.first_seconds = here.max_first = fastest[0];
  here.firsts = 1;
  for (size_t g = 1; g < fastest.size(); g++) {
    here.seconds += fastest[g];
    here.loads++;
    if (fastest[g] > here.max_load) here.max_load = fastest[g];
  }
  state.counters["per_load"] = here.seconds / here.loads;
  state.counters["max_load"] = here.max_load;
  state.counters["first_load"] = here.first_seconds;
  g_totals[font.name][ppem] = here;
}

void Register(const Font& font) {
  benchmark::RegisterBenchmark((std::string("HintedLoads/") + font.name).c_str(),
                               [&font](benchmark::State& s) { HintedLoads(s, font); })
      ->Arg(kPpems[0])
      ->Arg(kPpems[1])
      ->Arg(kPpems[2])
      ->UseManualTime()
      ->Unit(benchmark::kMicrosecond);
}

}  // namespace

int main(int argc, char** argv) {
  Register(kReference);
  for (const Font& font : kSlowFonts) Register(font);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();

  std::map<std::string, Totals> fonts;
  for (const auto& [name, sizes] : g_totals) {
    Totals& all = fonts[name];
    for (const auto& [ppem, t] : sizes) {
      all.seconds += t.seconds;
      all.loads += t.loads;
      if (t.max_load > all.max_load) all.max_load = t.max_load;
      all.first_seconds += t.first_seconds;
      all.firsts += t.firsts;
      if (t.max_first > all.max_first) all.max_first = t.max_first;
    }
  }
  const Totals& reference = fonts[kReference.name];
  if (reference.loads == 0 || reference.firsts == 0) return 0;
  const double mean = reference.seconds / reference.loads;
  const double first = reference.first_seconds / reference.firsts;
  printf(
      "\nlater loads: mean, slowest, slowest / mean of %s; first loads: mean, slowest, slowest "
      "/ mean of %s (us)\n",
      kReference.name, kReference.name);
  for (const auto& [name, t] : fonts) {
    if (t.loads == 0 || t.firsts == 0) continue;
    printf("%-12s %9.3f %9.3f %7.1f   %9.3f %9.3f %7.1f\n", name.c_str(), t.seconds / t.loads * 1e6,
           t.max_load * 1e6, t.max_load / mean, t.first_seconds / t.firsts * 1e6, t.max_first * 1e6,
           t.max_first / first);
  }
  return 0;
}
