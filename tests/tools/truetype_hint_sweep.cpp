// Loads every glyph of a TrueType font hinted at every ppem of a range and checks:
//   - every load succeeds with pedantic hinting, so that no font, control value or
//     glyph program ends in an interpreter error, except the (glyph, error) pairs
//     given with --expect (faults of the font's own programs, checked by hand),
//     which must still load without pedantic hinting;
//   - loading the glyphs again on two faces of the font with a size per ppem each,
//     the loads of all faces and sizes interleaved, gives the same outlines as
//     loading them alone. Each size sees its glyphs in the same order as before,
//     because glyph programs may write the cvt (or the storage and the twilight
//     zone) for the glyphs after them; when no glyph program writes the cvt,
//     monochrome loads (which scale it afresh and re-run the control value
//     program) are mixed in as well.
//   truetype_hint_sweep [--ppem FIRST LAST] [--step N] [--expect GLYPH:ERROR]... FONT
// With --step only every Nth ppem of the range is swept (and those of the
// interleaved pass), for the slower sanitized builds.
// Prints one line per fault (the first 50) and a summary; exits 1 on any fault.
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <set>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/objects.h"
#include "ombrel/ombrel.h"
#include "truetype/interpreter_internal.h"

namespace {

constexpr OB_Int32 kHinted = OB_LOAD_NO_BITMAP;
constexpr OB_Int32 kPedantic = kHinted | OB_LOAD_PEDANTIC;
constexpr OB_Int32 kMono = kHinted | OB_LOAD_TARGET_MONO;

// The sizes of the interleaved pass.
constexpr int kMixedPpems[] = {7, 11, 12, 16, 23, 40};
constexpr int kMixed = sizeof(kMixedPpems) / sizeof(kMixedPpems[0]);

uint64_t Mix(uint64_t h, uint64_t v) {
  h ^= v + 0x9E3779B97F4A7C15ull + (h << 6) + (h >> 2);
  return h * 0x100000001B3ull;
}

// Hash of what a hinted load produced: outline, tags, contours and advance.
uint64_t SlotHash(OB_GlyphSlot slot) {
  const OB_Outline& o = slot->outline;
  uint64_t h =
      Mix(0, static_cast<uint64_t>(o.n_points) << 16 | static_cast<uint16_t>(o.n_contours));
  for (int i = 0; i < o.n_points; i++)
    h = Mix(h, (static_cast<uint64_t>(static_cast<uint32_t>(o.points[i].x)) << 32 |
                static_cast<uint32_t>(o.points[i].y)) ^
                   (static_cast<uint64_t>(o.tags[i]) << 56));
  for (int c = 0; c < o.n_contours; c++) h = Mix(h, static_cast<uint16_t>(o.contours[c]));
  return Mix(h, static_cast<uint64_t>(slot->metrics.horiAdvance));
}

// Hash of the size's cvt, which glyph programs may write for the glyphs after them
// and which a change between monochrome and grayscale loads scales afresh.
uint64_t CvtHash(OB_Size osize) {
  const TT_SizeRec* size = reinterpret_cast<const TT_SizeRec*>(osize);
  uint64_t h = 0;
  for (OB_UInt32 i = 0; i < size->cvt_size; i++) h = Mix(h, static_cast<uint32_t>(size->cvt[i]));
  return h;
}

OB_Error Load(OB_Face face, OB_UInt32 glyph, OB_Int32 flags) {
  return face->driver->clazz->load_glyph(face->glyph, face->size, glyph, flags);
}

struct Sweep {
  const char* path;
  int first, last, step;
  std::set<std::pair<long, long>> expected_errors;
  long faults = 0;

  void Fault(const char* what, int ppem, long glyph, long value) {
    if (faults++ < 50) printf("%s: ppem %d glyph %ld: %s (%ld)\n", path, ppem, glyph, what, value);
  }

  bool Run(OB_Library library) {
    OB_Face faces[2] = {};
    if (KZ_OB_New_Face(library, path, 0, &faces[0]) ||
        KZ_OB_New_Face(library, path, 0, &faces[1])) {
      printf("%s: cannot open\n", path);
      return false;
    }
    OB_Face a = faces[0];
    const OB_Int32 n = a->num_glyphs;
    std::vector<uint64_t> expected(static_cast<size_t>(kMixed) * n);
    std::set<std::pair<long, long>> seen_errors;
    bool writes_cvt = false;
    long loads = 0;

    // Every glyph at every ppem, in order.
    for (int ppem = first; ppem <= last; ppem++) {
      int mixed = -1;
      for (int m = 0; m < kMixed; m++)
        if (kMixedPpems[m] == ppem) mixed = m;
      if ((ppem - first) % step != 0 && mixed < 0) continue;
      OB_Error error = KZ_OB_Set_Pixel_Sizes(a, 0, static_cast<OB_UInt32>(ppem));
      if (error) {
        Fault("size", ppem, -1, error);
        continue;
      }
      uint64_t state = 0;
      for (OB_Int32 g = 0; g < n; g++) {
        error = Load(a, static_cast<OB_UInt32>(g), kPedantic);
        loads++;
        if (error) {
          if (!expected_errors.count({g, error})) {
            Fault("pedantic load error", ppem, g, error);
            continue;
          }
          seen_errors.insert({g, error});
          error = Load(a, static_cast<OB_UInt32>(g), kHinted);
          loads++;
          if (error) {
            Fault("load error", ppem, g, error);
            continue;
          }
        }
        if (mixed >= 0) expected[static_cast<size_t>(mixed) * n + g] = SlotHash(a->glyph);
        uint64_t after = CvtHash(a->size);
        if (g > 0 && after != state) writes_cvt = true;
        state = after;
      }
    }
    // A partial sweep may miss the sizes where they occur.
    for (const auto& e : expected_errors)
      if (step == 1 && !seen_errors.count(e))
        Fault("expected error not seen", 0, e.first, e.second);

    // The interleaved pass.
    if (first <= kMixedPpems[0] && last >= kMixedPpems[kMixed - 1]) {
      OB_Size sizes[2][kMixed] = {};
      OB_Int32 next_glyph[2][kMixed] = {};
      for (int f = 0; f < 2; f++)
        for (int m = 0; m < kMixed; m++) {
          if (KZ_OB_New_Size(faces[f], &sizes[f][m]) || KZ_OB_Activate_Size(sizes[f][m]) ||
              KZ_OB_Set_Pixel_Sizes(faces[f], 0, static_cast<OB_UInt32>(kMixedPpems[m]))) {
            printf("%s: cannot make the sizes\n", path);
            return false;
          }
        }
      uint32_t seed = 12345;
      auto random = [&seed](uint32_t bound) {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 8) % bound;
      };
      long remaining = 2L * kMixed * n;
      while (remaining > 0) {
        int f = static_cast<int>(random(2)), m = static_cast<int>(random(kMixed));
        OB_Int32& g = next_glyph[f][m];
        if (g >= n) continue;
        KZ_OB_Activate_Size(sizes[f][m]);
        OB_Error error = Load(faces[f], static_cast<OB_UInt32>(g), kHinted);
        loads++;
        if (error)
          Fault("load error (interleaved)", kMixedPpems[m], g, error);
        else if (SlotHash(faces[f]->glyph) != expected[static_cast<size_t>(m) * n + g])
          Fault("differs when loads are interleaved", kMixedPpems[m], g, f);
        g++;
        remaining--;
        if (!writes_cvt) {
          // A monochrome load of any glyph on any size in between.
          int f2 = static_cast<int>(random(2)), m2 = static_cast<int>(random(kMixed));
          KZ_OB_Activate_Size(sizes[f2][m2]);
          OB_UInt32 g2 = random(static_cast<uint32_t>(n));
          error = Load(faces[f2], g2, kMono);
          loads++;
          if (error) Fault("load error (mono)", kMixedPpems[m2], g2, error);
        }
      }
    }
    printf("%s: %d glyphs, ppem %d to %d, %ld loads%s, %ld faults\n", path, n, first, last, loads,
           writes_cvt ? " (glyph programs write the cvt: no monochrome loads interleaved)" : "",
           faults);
    KZ_OB_Done_Face(faces[1]);
    KZ_OB_Done_Face(faces[0]);
    return faults == 0;
  }
};

}  // namespace

int main(int argc, char** argv) {
  Sweep sweep{nullptr, 6, 72, 1, {}};
  for (int arg = 1; arg < argc; arg++) {
    std::string_view a = argv[arg];
    if (a == "--ppem" && arg + 2 < argc) {
      sweep.first = atoi(argv[++arg]);
      sweep.last = atoi(argv[++arg]);
    } else if (a == "--step" && arg + 1 < argc) {
      sweep.step = atoi(argv[++arg]);
      if (sweep.step < 1) return 2;
    } else if (a == "--expect" && arg + 1 < argc) {
      const char* spec = argv[++arg];
      const char* colon = strchr(spec, ':');
      if (!colon) return 2;
      sweep.expected_errors.insert({atol(spec), atol(colon + 1)});
    } else {
      sweep.path = argv[arg];
    }
  }
  if (!sweep.path) {
    fprintf(stderr, "usage: %s [--ppem FIRST LAST] [--step N] [--expect GLYPH:ERROR]... FONT\n",
            argv[0]);
    return 2;
  }
  OB_Library library = nullptr;
  if (KZ_OB_Init_Ombrel(&library)) return 1;
  bool ok = sweep.Run(library);
  KZ_OB_Done_Ombrel(library);
  return ok ? 0 : 1;
}
