// The "autofitter" module on real TrueType fonts and on small built ones: its
// registration, the core's choice of it, the script coverage of every glyph,
// hinted loads of every glyph with the invariants the hinting rules guarantee
// (blue edges on the grid, stems of whole pixels in mono, untouched x in light
// mode and for italic faces, the advance and side-bearing rules), determinism,
// degenerate outlines, and allocation failures.
#include <dirent.h>
#include <stdio.h>
#include <unistd.h>

#include <algorithm>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "autofit/loader.h"
#include "engine/build_config.h"
#include "engine/face_internal.h"
#include "engine/module_classes.h"
#include "ombrel/fixed_point.h"
#include "ombrel/ombrel.h"
#include "ombrel/render.h"
#include "support/test_memory.h"
#include "truetype/font_builder.h"

namespace cfg = ombrel::build;

namespace {

// The paths are fixed system locations. A test whose font is absent skips or passes over it, so on
// a machine with none of these fonts only the registration test and most of the built-font tests
// check anything.
const char kDejaVuSans[] = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
const char kDejaVuMono[] = "/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf";
const char kLiberationSerif[] = "/usr/share/fonts/truetype/liberation/LiberationSerif-Regular.ttf";
const char kLiberationItalic[] = "/usr/share/fonts/truetype/liberation/LiberationSerif-Italic.ttf";
const char kFreeSans[] = "/usr/share/fonts/truetype/freefont/FreeSans.ttf";
const char kIpaGothic[] = "/usr/share/fonts/opentype/ipafont-gothic/ipag.ttf";
const char kLohit[] = "/usr/share/fonts/truetype/lohit-devanagari/Lohit-Devanagari.ttf";

// This makes the core prefer the auto-hinter even over hinting the driver keeps for itself. The
// flags that forbid auto-hinting, hinting or scaling still win over it, as the case table below
// expects.
constexpr OB_Int32 kForce = OB_LOAD_FORCE_AUTOHINT;

bool Exists(const char* path) { return access(path, R_OK) == 0; }

// GTEST_SKIP returns from the enclosing function, so this works only in a function returning void.
// It belongs at the top of a test, before any library or face is opened.
#define REQUIRE_FONT(path) \
  if (!Exists(path)) GTEST_SKIP() << path << " is not installed"

// A library with the default modules and the auto-fitter, over a counting memory.
struct AfLibrary {
  // The library allocates from this memory, so it must outlive the library. The destructor body
  // closes the library first, and members are destroyed only after that body has run.
  obtest::TestMemory mem;
  OB_Library library = nullptr;
  OB_Module autofitter = nullptr;
  explicit AfLibrary(bool with_autofitter = true) {
    EXPECT_EQ(KZ_OB_New_Library(mem.memory(), &library), 0);
    KZ_OB_Add_Default_Modules(library);
    if (with_autofitter) {
      EXPECT_EQ(KZ_OB_Add_Module(library, &af_autofitter_module_class), 0);
      // The pointer stays null when the fixture is built without the auto-fitter.
      autofitter = KZ_OB_Get_Module(library, "autofitter");
    }
  }
  ~AfLibrary() { EXPECT_EQ(KZ_OB_Done_Library(library), 0); }

  OB_Face Open(const char* path, bool keep_bytecode = false, int pixels = 16) {
    OB_Face face = nullptr;
    // The tag alone carries the request, so its data is null. With it the driver keeps its own
    // hinting, which the choice test needs in order to see a driver that competes with the
    // auto-fitter.
    OB_Parameter param = {OB_MAKE_TAG('u', 'n', 'p', 'a'), nullptr};
    OB_Open_Args args = {};
    args.flags = OB_OPEN_PATHNAME | (keep_bytecode ? static_cast<OB_UInt32>(OB_OPEN_PARAMS) : 0u);
    args.pathname = path;
    args.num_params = keep_bytecode ? 1 : 0;
    args.params = keep_bytecode ? &param : nullptr;
    EXPECT_EQ(KZ_OB_Open_Face(library, &args, 0, &face), 0) << path;
    if (face) {
      EXPECT_EQ(KZ_OB_Set_Pixel_Sizes(face, 0, static_cast<OB_UInt32>(pixels)), 0);
    }
    return face;
  }
  // The face is opened over the caller's buffer. Callers keep the vector alive and unchanged until
  // they have closed the face.
  OB_Face OpenMemory(const std::vector<OB_Byte>& data, int pixels = 16) {
    OB_Face face = nullptr;
    EXPECT_EQ(
        KZ_OB_New_Memory_Face(library, data.data(), static_cast<OB_Int32>(data.size()), 0, &face),
        0);
    if (face) {
      EXPECT_EQ(KZ_OB_Set_Pixel_Sizes(face, 0, static_cast<OB_UInt32>(pixels)), 0);
    }
    return face;
  }
};

// This is null until the auto-fitter has handled a load on the face, and the tests use that to
// tell which hinter the core chose. Dereference the result only after a successful forced load.
AF_FaceGlobals Globals(OB_Face face) { return static_cast<AF_FaceGlobals>(face->autohint.data); }

// Null means either no globals yet or no metrics made for this script so far. The cast also serves
// the CJK entry at the current level, where the tests read the same axis records from it.
AF_LatinMetrics Metrics(OB_Face face, AF_Script script) {
  AF_FaceGlobals globals = Globals(face);
  return globals ? reinterpret_cast<AF_LatinMetrics>(globals->metrics[script]) : nullptr;
}

// Rounds a 26.6 value to the nearest whole pixel, with halves going up: 31 gives 0, 32 gives 64,
// -32 gives 0 and -33 gives -64. Masking with ~63 floors, which keeps this correct for negative
// values.
OB_Pos Round(OB_Pos x) { return (x + 32) & ~63; }

// The box starts inverted so that the first point sets all four sides. An outline without points
// leaves it inverted, so callers use it only for glyphs that have ink.
struct Box {
  OB_Pos x_min = 0x7FFFFFFF, y_min = 0x7FFFFFFF, x_max = -0x7FFFFFFF, y_max = -0x7FFFFFFF;
};
// Off-curve control points count too, so for curved glyphs the box can be larger than the ink. The
// geometry tests apply it to straight-sided letters, where the two agree.
Box PointBox(const OB_Outline& o) {
  Box b;
  for (int i = 0; i < o.n_points; i++) {
    b.x_min = std::min(b.x_min, o.points[i].x);
    b.x_max = std::max(b.x_max, o.points[i].x);
    b.y_min = std::min(b.y_min, o.points[i].y);
    b.y_max = std::max(b.y_max, o.points[i].y);
  }
  return b;
}

// Returns a copy because the next load into the same slot replaces the outline. Comparing two
// loads of one face would otherwise compare an outline with itself.
std::vector<OB_Vector> Points(OB_Face face) {
  const OB_Outline& o = face->glyph->outline;
  return std::vector<OB_Vector>(o.points, o.points + std::max<int>(o.n_points, 0));
}

// The comparison is exact, with no tolerance: hinting the same glyph at the same size has to give
// identical coordinates.
bool SamePoints(const std::vector<OB_Vector>& a, const std::vector<OB_Vector>& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); i++)
    if (a[i].x != b[i].x || a[i].y != b[i].y) return false;
  return true;
}

TEST(Autofitter, RegistersAsTheLibrarysAutoHinter) {
  AfLibrary lib;
  ASSERT_NE(lib.autofitter, nullptr);
  EXPECT_EQ(lib.library->auto_hinter, lib.autofitter);
  EXPECT_EQ(lib.autofitter->clazz->module_flags, static_cast<OB_UInt32>(OB_MODULE_HINTER));
  EXPECT_EQ(lib.autofitter->clazz->module_version, 0x10000);
  EXPECT_EQ(lib.autofitter->clazz->module_requires, 0x20000);
  // No default list registers it.
  AfLibrary plain(false);
  EXPECT_EQ(KZ_OB_Get_Module(plain.library, "autofitter"), nullptr);
  EXPECT_EQ(plain.library->auto_hinter, nullptr);
  // Removing the module must also clear the library's own pointer to its auto-hinter, or a later
  // load would call into a module that is gone.
  EXPECT_EQ(KZ_OB_Remove_Module(lib.library, lib.autofitter), 0);
  EXPECT_EQ(lib.library->auto_hinter, nullptr);
}

// Whether the auto-fitter loaded the glyph: it leaves its globals on the face.
TEST(Autofitter, CoreChoosesTheAutoHinterAsTheLoadFlagsAndDriverSay) {
  REQUIRE_FONT(kDejaVuSans);
  struct Case {
    const char* what;
    bool keep_bytecode;  // the driver keeps its own hinting first
    OB_Int32 flags;
    bool rotated;
    // The two columns differ in one row only: when the driver keeps its own hinting and nothing is
    // forced, the current level leaves the glyph to the driver while the older one still
    // auto-hints.
    bool current, older;  // expected choice per level
  } cases[] = {
      {"default", false, 0, false, true, true},
      {"default, own hinting kept", true, 0, false, false, true},
      {"forced", true, kForce, false, true, true},
      {"light target", true, OB_LOAD_TARGET_LIGHT, false, true, true},
      {"never", false, OB_LOAD_NO_AUTOHINT | kForce, false, false, false},
      {"no hinting", false, OB_LOAD_NO_HINTING | kForce, false, false, false},
      {"no scale", false, OB_LOAD_NO_SCALE | kForce, false, false, false},
      {"rotated transform", false, kForce, true, false, false},
  };
  // Each case gets a new library and face. The globals stay on a face once created, so a reused
  // face would make every later case look auto-hinted.
  for (const Case& c : cases) {
    AfLibrary lib;
    OB_Face face = lib.Open(kDejaVuSans, c.keep_bytecode);
    ASSERT_NE(face, nullptr);
    if (c.rotated) {
      // 0xB505 / 0x10000 is about 0.7071, the sine and cosine of 45 degrees. Under such a rotation
      // stems and baselines no longer follow the grid axes, so even a forced load must not use the
      // auto-hinter.
      OB_Matrix m = {0xB505, -0xB505, 0xB505, 0xB505};
      KZ_OB_Set_Transform(face, &m, nullptr);
    }
    EXPECT_EQ(KZ_OB_Load_Char(face, 'a', c.flags), 0) << c.what;
    const bool expected = cfg::kCurrent ? c.current : c.older;
    EXPECT_EQ(Globals(face) != nullptr, expected) << c.what;
    KZ_OB_Done_Face(face);
  }
}

TEST(Autofitter, PureSlantStillUsesTheAutoHinter) {
  REQUIRE_FONT(kDejaVuSans);
  AfLibrary lib;
  OB_Face face = lib.Open(kDejaVuSans);
  // x gains a quarter of y (0x4000 / 0x10000) while y stays as it is. Horizontal features remain
  // horizontal, which is what separates this matrix from the rotation in the case table.
  OB_Matrix slant = {0x10000, 0x4000, 0, 0x10000};
  KZ_OB_Set_Transform(face, &slant, nullptr);
  ASSERT_EQ(KZ_OB_Load_Char(face, 'H', kForce), 0);
  EXPECT_NE(Globals(face), nullptr);
  // The transform is applied once, by the core after hinting.
  EXPECT_EQ(face->internal->transform_flags, OB_FACE_TRANSFORM_MATRIX);
  KZ_OB_Done_Face(face);
}

// ---- script coverage ---------------------------------------------------------------------

struct Range {
  OB_UInt32 first, last;
};
// The class ranges, written out from their definition.
const std::vector<Range> kLatin = {
    {0x0020, 0x007F},  {0x00A0, 0x00FF}, {0x0100, 0x017F}, {0x0180, 0x024F}, {0x0250, 0x02AF},
    {0x02B0, 0x02FF},  {0x0300, 0x036F}, {0x0370, 0x03FF}, {0x0400, 0x04FF}, {0x0500, 0x052F},
    {0x1D00, 0x1D7F},  {0x1D80, 0x1DBF}, {0x1DC0, 0x1DFF}, {0x1E00, 0x1EFF}, {0x1F00, 0x1FFF},
    {0x2000, 0x206F},  {0x2070, 0x209F}, {0x20A0, 0x20CF}, {0x2150, 0x218F}, {0x2460, 0x24FF},
    {0x2C60, 0x2C7F},  {0x2DE0, 0x2DFF}, {0xA640, 0xA69F}, {0xA720, 0xA7FF}, {0xFB00, 0xFB06},
    {0x1D400, 0x1D7FF}};
const std::vector<Range> kLatinOlder = {{0x0020, 0x007F}, {0x00A0, 0x00FF}};
const std::vector<Range> kCjk = {
    {0x2E80, 0x2EFF}, {0x2F00, 0x2FDF}, {0x3000, 0x303F}, {0x3040, 0x309F},   {0x30A0, 0x30FF},
    {0x3100, 0x312F}, {0x3130, 0x318F}, {0x31A0, 0x31BF}, {0x31C0, 0x31EF},   {0x31F0, 0x31FF},
    {0x3200, 0x32FF}, {0x3300, 0x33FF}, {0x3400, 0x4DBF}, {0x4DC0, 0x4DFF},   {0x4E00, 0x9FFF},
    {0xF900, 0xFAFF}, {0xFE30, 0xFE4F}, {0xFF00, 0xFFEF}, {0x20000, 0x2A6DF}, {0x2F800, 0x2FA1F}};
const std::vector<Range> kIndic = {{0x0900, 0x0DFF}};

// Builds the expected table independently of the module, through the public character lookup. It
// leaves the Unicode map selected on the face, so a caller that wants another map must set it
// afterwards.
std::vector<int> ExpectedScripts(OB_Face face) {
  // The position in this list is the script number stored for a glyph. The empty first entry
  // therefore has to stay, or latin, CJK and Indic would each be numbered one too low.
  std::vector<std::vector<Range>> classes = {{}, cfg::kCurrent ? kLatin : kLatinOlder, kCjk};
  if (cfg::kCurrent) classes.push_back(kIndic);
  std::vector<int> expected(static_cast<size_t>(face->num_glyphs), -1);
  EXPECT_EQ(KZ_OB_Select_Charmap(face, OB_ENCODING_UNICODE), 0);
  for (size_t c = 0; c < classes.size(); c++)
    for (const Range& r : classes[c])
      for (OB_UInt32 code = r.first; code <= r.last; code++) {
        OB_UInt32 g = KZ_OB_Get_Char_Index(face, code);
        // The first class to reach a glyph keeps it, so a glyph mapped from both a latin and a CJK
        // code counts as latin. Index 0 means the font lacks the character and must not claim the
        // missing-glyph slot.
        if (g && g < expected.size() && expected[g] < 0) expected[g] = static_cast<int>(c);
      }
  // The fallback has to be filled in before the digit mark is added: -1 has all its bits set, so
  // OR-ing the mark into it would leave -1.
  for (int& e : expected)
    if (e < 0) e = cfg::kCurrent ? AF_SCRIPT_CJK : AF_SCRIPT_LATIN;
  if (cfg::kCurrent)
    for (OB_UInt32 code = '0'; code <= '9'; code++) {
      OB_UInt32 g = KZ_OB_Get_Char_Index(face, code);
      if (g && g < expected.size()) expected[g] |= AF_DIGIT;
    }
  return expected;
}

void CheckCoverage(const char* path) {
  AfLibrary lib;
  OB_Face face = lib.Open(path);
  ASSERT_NE(face, nullptr);
  const std::vector<int> expected = ExpectedScripts(face);
  // The coverage restores the selected map, also a null one.
  face->charmap = nullptr;
  // Loading a single glyph is enough, because the first auto-hinted load computes the coverage of
  // the whole face.
  ASSERT_EQ(KZ_OB_Load_Glyph(face, 0, kForce), 0);
  EXPECT_EQ(face->charmap, nullptr);
  AF_FaceGlobals globals = Globals(face);
  ASSERT_NE(globals, nullptr);
  ASSERT_EQ(globals->glyph_count, face->num_glyphs);
  int mismatches = 0;
  for (int g = 0; g < face->num_glyphs; g++)
    if (globals->glyph_scripts[g] != expected[static_cast<size_t>(g)] && mismatches++ < 10)
      ADD_FAILURE() << path << " glyph " << g << ": " << int(globals->glyph_scripts[g])
                    << ", expected " << expected[static_cast<size_t>(g)];
  KZ_OB_Done_Face(face);
}

TEST(AutofitterCoverage, DejaVuSans) {
  REQUIRE_FONT(kDejaVuSans);
  CheckCoverage(kDejaVuSans);
}
TEST(AutofitterCoverage, IpaGothic) {
  REQUIRE_FONT(kIpaGothic);
  CheckCoverage(kIpaGothic);
}
TEST(AutofitterCoverage, LohitDevanagari) {
  REQUIRE_FONT(kLohit);
  CheckCoverage(kLohit);
}

TEST(AutofitterCoverage, SharedGlyphIsLatinAndDigitsAreMarked) {
  REQUIRE_FONT(kIpaGothic);
  AfLibrary lib;
  OB_Face face = lib.Open(kIpaGothic);
  ASSERT_EQ(KZ_OB_Load_Char(face, 'A', kForce), 0);
  AF_FaceGlobals globals = Globals(face);
  // The ideographic space and the fullwidth forms are CJK; basic Latin is latin.
  EXPECT_EQ(globals->glyph_scripts[KZ_OB_Get_Char_Index(face, 'A')], AF_SCRIPT_LATIN);
  EXPECT_EQ(globals->glyph_scripts[KZ_OB_Get_Char_Index(face, 0x7530)], AF_SCRIPT_CJK);
  const OB_UInt32 five = KZ_OB_Get_Char_Index(face, '5');
  EXPECT_EQ(AF_Globals_Glyph_Is_Digit(globals, five), cfg::kCurrent);
  // An index far beyond the font must be answered with false instead of reading past the table.
  EXPECT_FALSE(AF_Globals_Glyph_Is_Digit(globals, 0x7FFFFFFF));
  AF_Script_Metrics metrics = nullptr;
  // The glyph count is one past the last valid index, so this probes the exact boundary of the
  // range check.
  EXPECT_EQ(
      AF_Globals_Script_Metrics(globals, static_cast<OB_UInt32>(face->num_glyphs), 0, &metrics),
      OB_Err_Invalid_Argument);
  KZ_OB_Done_Face(face);
}

// ---- hinted loads of every glyph -----------------------------------------------------------

struct SweepOptions {
  std::vector<int> sizes;
  // A caller that gives only sizes gets the normal target. That is why the sweeps below can pass a
  // single inner list.
  std::vector<OB_Int32> targets = {OB_LOAD_TARGET_NORMAL};
};

// Loads every glyph hinted at each size and target and checks the metrics and
// advance rules; returns the number of glyphs checked.
void Sweep(const char* path, const SweepOptions& options) {
  // The unhinted advances are collected first, then every glyph is loaded at each size and target
  // and its advance compared with the scaled design value. Which rule applies depends on the face,
  // the glyph's script, its digit mark and the target.
  AfLibrary lib;
  OB_Face face = lib.Open(path);
  ASSERT_NE(face, nullptr);
  const bool fixed_width = (face->face_flags & OB_FACE_FLAG_FIXED_WIDTH) != 0;
  // These are in font units and are gathered in a pass of their own, because a hinted load
  // overwrites the slot metrics they come from.
  std::vector<OB_Pos> design(static_cast<size_t>(face->num_glyphs));
  for (int g = 0; g < face->num_glyphs; g++) {
    ASSERT_EQ(KZ_OB_Load_Glyph(face, static_cast<OB_UInt32>(g), OB_LOAD_NO_SCALE), 0);
    design[static_cast<size_t>(g)] = face->glyph->metrics.horiAdvance;
  }
  int failures = 0;
  auto fail = [&](int g, int size, OB_Int32 target, const std::string& what) {
    // Only the first ten failures are printed. The test has failed by then, and the rest of the
    // sweep still runs without adding output.
    if (failures++ < 10)
      ADD_FAILURE() << path << " glyph " << g << " at " << size << " px, target "
                    << OB_LOAD_TARGET_MODE(target) << ": " << what;
  };
  for (int size : options.sizes) {
    ASSERT_EQ(KZ_OB_Set_Pixel_Sizes(face, 0, static_cast<OB_UInt32>(size)), 0);
    // Read this again after every size change, since the expected advances are computed from it.
    const OB_Fixed x_scale = face->size->metrics.x_scale;
    for (OB_Int32 target : options.targets) {
      const bool light = OB_LOAD_TARGET_MODE(target) == OB_RENDER_MODE_LIGHT;
      for (int g = 0; g < face->num_glyphs; g++) {
        OB_Error error = KZ_OB_Load_Glyph(face, static_cast<OB_UInt32>(g), kForce | target);
        if (error) {
          fail(g, size, target, "error " + std::to_string(error));
          continue;
        }
        const OB_GlyphSlot slot = face->glyph;
        const OB_Glyph_Metrics& m = slot->metrics;
        if (slot->format != OB_GLYPH_FORMAT_OUTLINE) fail(g, size, target, "format");
        // A whole pixel is 64 units, so its low six bits are zero. OR-ing the values together lets
        // one test catch a stray bit in any of them, negative ones included.
        if ((m.width | m.height | m.horiBearingX | m.horiBearingY | m.horiAdvance | m.vertAdvance) &
            63)
          fail(g, size, target, "metrics off the pixel grid");
        if (KZ_OB_Outline_Check(&slot->outline) != 0) fail(g, size, target, "outline");
        const OB_Byte script = Globals(face)->glyph_scripts[g];
        // This is the advance expected when hinting may only round it. In an em of 2048 units at
        // 16 px the scale is 0x8000, so 1230 units become 615, which rounds to 640, or 10 pixels.
        const OB_Pos scaled = Round(KZ_OB_MulFix(design[static_cast<size_t>(g)], x_scale));
        const bool digit = AF_Globals_Glyph_Is_Digit(Globals(face), static_cast<OB_UInt32>(g));
        // The digit mark shares the byte with the script number and must be masked off before the
        // byte is used as an index.
        const AF_Script_Metrics metrics = Globals(face)->metrics[script & ~AF_DIGIT];
        const bool same_digits = digit && metrics && metrics->digits_have_same_width;
        // At the current level every script except latin only rounds its side bearings; at the
        // older level only CJK does.
        const bool cjk_like =
            cfg::kCurrent ? (script & ~AF_DIGIT) != AF_SCRIPT_LATIN : script == AF_SCRIPT_CJK;
        // The order of the branches matters. Fixed-width faces and equal-width digits come first
        // because they must keep the scaled advance and zero deltas in every target, even where
        // normal latin hinting would change the width and break column alignment.
        if (fixed_width || same_digits) {
          if (m.horiAdvance != scaled || slot->lsb_delta || slot->rsb_delta)
            fail(g, size, target, "fixed advance " + std::to_string(m.horiAdvance));
        } else if (design[static_cast<size_t>(g)] == 0) {
          // A combining mark, for example, must not gain an advance from its hinted edges.
          if (m.horiAdvance != 0) fail(g, size, target, "zero advance not kept");
        } else if (light || cjk_like || slot->outline.n_points == 0) {
          // Side bearings only rounded: the advance is the scaled one rounded.
          if (m.horiAdvance != scaled || slot->lsb_delta != 0 || slot->rsb_delta < -32 ||
              slot->rsb_delta > 32)
            fail(g, size, target,
                 "rounded advance " + std::to_string(m.horiAdvance) + " vs " +
                     std::to_string(scaled) + " deltas " + std::to_string(slot->lsb_delta) + " " +
                     std::to_string(slot->rsb_delta));
        } else if (slot->lsb_delta < -96 || slot->lsb_delta > 32 || slot->rsb_delta < -32 ||
                   slot->rsb_delta > 96) {
          fail(g, size, target, "side-bearing deltas out of range");
        }
      }
    }
  }
  KZ_OB_Done_Face(face);
}

std::vector<int> AllSizes() {
  std::vector<int> s;
  for (int i = 9; i <= 24; i++) s.push_back(i);
  return s;
}

TEST(AutofitterSweep, DejaVuSans) {
  REQUIRE_FONT(kDejaVuSans);
  Sweep(kDejaVuSans, {AllSizes()});
  // The remaining targets run at two sizes only, since each size and target costs a load of every
  // glyph in the font.
  Sweep(kDejaVuSans,
        {{11, 17},
         {OB_LOAD_TARGET_LIGHT, OB_LOAD_TARGET_MONO, OB_LOAD_TARGET_LCD, OB_LOAD_TARGET_LCD_V}});
}
TEST(AutofitterSweep, DejaVuSansMono) {
  REQUIRE_FONT(kDejaVuMono);
  Sweep(kDejaVuMono, {{9, 13, 20}});
}
TEST(AutofitterSweep, LiberationSerif) {
  REQUIRE_FONT(kLiberationSerif);
  Sweep(kLiberationSerif, {AllSizes()});
  Sweep(kLiberationSerif, {{14}, {OB_LOAD_TARGET_LIGHT, OB_LOAD_TARGET_MONO}});
}
TEST(AutofitterSweep, LiberationSerifItalic) {
  REQUIRE_FONT(kLiberationItalic);
  Sweep(kLiberationItalic, {{10, 16, 23}});
}
TEST(AutofitterSweep, FreeSans) {
  REQUIRE_FONT(kFreeSans);
  Sweep(kFreeSans, {{9, 12, 15, 18, 21, 24}});
}
TEST(AutofitterSweep, IpaGothic) {
  REQUIRE_FONT(kIpaGothic);
  Sweep(kIpaGothic, {{9, 16, 24}});
  Sweep(kIpaGothic, {{13}, {OB_LOAD_TARGET_LIGHT, OB_LOAD_TARGET_MONO}});
}
TEST(AutofitterSweep, LohitDevanagari) {
  REQUIRE_FONT(kLohit);
  Sweep(kLohit, {AllSizes()});
  Sweep(kLohit, {{15}, {OB_LOAD_TARGET_LIGHT, OB_LOAD_TARGET_MONO}});
}

// Every TrueType font of a package's folder, at a few sizes and targets.
void SweepFolder(const char* folder) {
  DIR* dir = opendir(folder);
  // The skip returns from this helper only, which is enough because the calling tests do nothing
  // else.
  if (!dir) GTEST_SKIP() << folder << " is not installed";
  std::vector<std::string> fonts;
  while (dirent* entry = readdir(dir)) {
    const std::string name = entry->d_name;
    // Requiring more than four characters keeps the subtraction from wrapping around on short
    // names and rejects a file called just ".ttf".
    if (name.size() > 4 && name.compare(name.size() - 4, 4, ".ttf") == 0)
      fonts.push_back(std::string(folder) + "/" + name);
  }
  closedir(dir);
  // readdir gives no defined order, so sorting makes runs and their logs comparable.
  std::sort(fonts.begin(), fonts.end());
  for (const std::string& font : fonts) {
    SCOPED_TRACE(font);
    Sweep(font.c_str(), {{9, 14, 20}});
    Sweep(font.c_str(), {{12}, {OB_LOAD_TARGET_LIGHT, OB_LOAD_TARGET_MONO}});
  }
}

TEST(AutofitterSweep, EveryDejaVuFont) { SweepFolder("/usr/share/fonts/truetype/dejavu"); }
TEST(AutofitterSweep, EveryLiberationFont) { SweepFolder("/usr/share/fonts/truetype/liberation"); }
TEST(AutofitterSweep, EveryFreeFont) { SweepFolder("/usr/share/fonts/truetype/freefont"); }

// ---- geometry the rules guarantee ---------------------------------------------------------

// Flat-topped letters sit on the baseline and reach the fitted cap height or
// x-height, whole pixels at every size where their zone is active.
void CheckBlueEdges(const char* path) {
  AfLibrary lib;
  OB_Face face = lib.Open(path);
  ASSERT_NE(face, nullptr);
  for (int size = 9; size <= 24; size++) {
    ASSERT_EQ(KZ_OB_Set_Pixel_Sizes(face, 0, static_cast<OB_UInt32>(size)), 0);
    // The letters have flat tops and bottoms, so their extremes belong on the reference line of a
    // zone. Round letters such as 'O' reach for the overshoot instead and would not fit this
    // comparison.
    for (const char* text : {"HEZ", "xz"}) {
      const bool capital = text[0] == 'H';
      for (const char* c = text; *c; c++) {
        ASSERT_EQ(KZ_OB_Load_Char(face, static_cast<OB_Byte>(*c), kForce), 0);
        AF_LatinMetrics metrics = Metrics(face, AF_SCRIPT_LATIN);
        ASSERT_NE(metrics, nullptr);
        const AF_LatinAxisRec& axis = metrics->axis[AF_DIMENSION_VERT];
        // The zones are addressed by position below: 0 and 1 are the top and bottom of capitals, 3
        // and 4 those of small letters. A font missing a zone would shift these indices, so at
        // least five are required.
        ASSERT_GE(axis.blue_count, 5);
        const AF_LatinBlueRec& top = axis.blues[capital ? 0 : 3];
        const AF_LatinBlueRec& bottom = axis.blues[capital ? 1 : 4];
        ASSERT_TRUE(top.flags & AF_LATIN_BLUE_TOP);
        const Box box = PointBox(face->glyph->outline);
        // A zone is switched on or off per size, and an inactive one does not pull edges to its
        // line. The outline is therefore compared only while the zone is active.
        if (top.flags & AF_LATIN_BLUE_ACTIVE) {
          EXPECT_EQ(box.y_max, top.ref.fit) << path << " '" << *c << "' at " << size;
          EXPECT_EQ(top.ref.fit & 63, 0);
        }
        if (bottom.flags & AF_LATIN_BLUE_ACTIVE) {
          EXPECT_EQ(box.y_min, bottom.ref.fit) << path << " '" << *c << "' at " << size;
        }
        EXPECT_EQ(bottom.ref.fit, 0);
      }
    }
    // The x-height overshoot lands on the grid: the vertical scale was nudged.
    AF_LatinMetrics metrics = Metrics(face, AF_SCRIPT_LATIN);
    const AF_LatinBlueRec& xheight = metrics->axis[AF_DIMENSION_VERT].blues[3];
    ASSERT_TRUE(xheight.flags & AF_LATIN_BLUE_ADJUSTMENT);
    // The axis's own scale is used here, not the size's, because the adjustment for the x-height
    // is applied to the axis.
    const OB_Pos shoot = KZ_OB_MulFix(xheight.shoot.org, metrics->axis[AF_DIMENSION_VERT].scale);
    // One unit of slack, 1/64 pixel, covers the rounding of the adjusted scale and of this
    // product: 513 passes as 512, while 515 would fail.
    EXPECT_LE(std::abs(shoot - Round(shoot)), 1) << path << " at " << size;
  }
  KZ_OB_Done_Face(face);
}

TEST(AutofitterGeometry, BlueEdgesOnThePixelGrid) {
  for (const char* path : {kDejaVuSans, kLiberationSerif, kFreeSans})
    if (Exists(path)) CheckBlueEdges(path);
}

TEST(AutofitterGeometry, MonoStemsAreWholePixels) {
  REQUIRE_FONT(kDejaVuSans);
  AfLibrary lib;
  OB_Face face = lib.Open(kDejaVuSans);
  for (int size = 9; size <= 24; size++) {
    ASSERT_EQ(KZ_OB_Set_Pixel_Sizes(face, 0, static_cast<OB_UInt32>(size)), 0);
    // In this sans-serif face both letters are one plain vertical bar, so the box of the glyph is
    // the box of its stem.
    for (char c : std::string("lI")) {
      ASSERT_EQ(KZ_OB_Load_Char(face, static_cast<OB_Byte>(c), kForce | OB_LOAD_TARGET_MONO), 0);
      const Box b = PointBox(face->glyph->outline);
      EXPECT_EQ(b.x_min & 63, 0) << c << " at " << size;
      EXPECT_EQ(b.x_max & 63, 0) << c << " at " << size;
      // However thin the scaled stem is, it must not collapse below one pixel.
      EXPECT_GE(b.x_max - b.x_min, 64);
      EXPECT_EQ(b.y_min, 0);
      EXPECT_EQ(b.y_max & 63, 0);
    }
  }
  KZ_OB_Done_Face(face);
}

// x of every point of the latin glyphs is the plain scaled coordinate when
// horizontal hinting is off (the CJK class hints both directions regardless).
void CheckUntouchedX(const char* path, OB_Int32 target, int size) {
  AfLibrary lib;
  OB_Face face = lib.Open(path, false, size);
  ASSERT_NE(face, nullptr);
  const OB_Fixed x_scale = face->size->metrics.x_scale;
  int failures = 0;
  for (int g = 0; g < face->num_glyphs && failures < 5; g++) {
    ASSERT_EQ(KZ_OB_Load_Glyph(face, static_cast<OB_UInt32>(g), OB_LOAD_NO_SCALE), 0);
    const std::vector<OB_Vector> unscaled = Points(face);
    ASSERT_EQ(KZ_OB_Load_Glyph(face, static_cast<OB_UInt32>(g), kForce | target), 0);
    // The script is looked up only now because the table exists only after a hinted load. The
    // comparison is with the whole byte, so at the current level digits, which carry the mark, are
    // left out as well.
    if (Globals(face)->glyph_scripts[g] != AF_SCRIPT_LATIN) continue;
    const std::vector<OB_Vector> hinted = Points(face);
    ASSERT_EQ(hinted.size(), unscaled.size());
    EXPECT_EQ(face->glyph->lsb_delta, 0);
    for (size_t i = 0; i < hinted.size(); i++)
      if (hinted[i].x != KZ_OB_MulFix(unscaled[i].x, x_scale)) {
        ADD_FAILURE() << path << " glyph " << g << " point " << i;
        failures++;
        // One report per glyph is enough, and the outer loop stops after five such glyphs.
        break;
      }
  }
  KZ_OB_Done_Face(face);
}

TEST(AutofitterGeometry, LightModeNeverHintsHorizontally) {
  REQUIRE_FONT(kDejaVuSans);
  CheckUntouchedX(kDejaVuSans, OB_LOAD_TARGET_LIGHT, 13);
}

TEST(AutofitterGeometry, ItalicFaceIsNotHintedHorizontally) {
  REQUIRE_FONT(kLiberationItalic);
  CheckUntouchedX(kLiberationItalic, OB_LOAD_TARGET_NORMAL, 15);
}

TEST(AutofitterGeometry, OutlinesDoNotDependOnLoadOrderOrEarlierSizes) {
  REQUIRE_FONT(kLiberationSerif);
  AfLibrary lib;
  // Two faces are needed because script metrics are kept per face. One starts with 'H' and the
  // other with '3', so a result that depended on the first glyph loaded would show up.
  OB_Face forward = lib.Open(kLiberationSerif, false, 12);
  OB_Face backward = lib.Open(kLiberationSerif, false, 12);
  const std::string text = "Hamburgefontsiv0123";
  std::vector<std::vector<OB_Vector>> first;
  for (char c : text) {
    ASSERT_EQ(KZ_OB_Load_Char(forward, static_cast<OB_Byte>(c), kForce), 0);
    first.push_back(Points(forward));
  }
  // Another size in between, then back.
  ASSERT_EQ(KZ_OB_Set_Pixel_Sizes(forward, 0, 17), 0);
  for (char c : text) ASSERT_EQ(KZ_OB_Load_Char(forward, static_cast<OB_Byte>(c), kForce), 0);
  ASSERT_EQ(KZ_OB_Set_Pixel_Sizes(forward, 0, 12), 0);
  for (size_t i = 0; i < text.size(); i++) {
    ASSERT_EQ(KZ_OB_Load_Char(forward, static_cast<OB_Byte>(text[i]), kForce), 0);
    EXPECT_TRUE(SamePoints(Points(forward), first[i])) << text[i];
  }
  // The index is unsigned, so it is tested before being decremented; a condition of i >= 0 would
  // never end the loop.
  for (size_t i = text.size(); i-- > 0;) {
    ASSERT_EQ(KZ_OB_Load_Char(backward, static_cast<OB_Byte>(text[i]), kForce), 0);
    EXPECT_TRUE(SamePoints(Points(backward), first[i])) << text[i];
  }
  KZ_OB_Done_Face(forward);
  KZ_OB_Done_Face(backward);
}

TEST(AutofitterGeometry, RenderedGlyphsHaveInkInEveryMode) {
  for (const char* path : {kDejaVuSans, kLiberationSerif, kFreeSans, kIpaGothic, kLohit}) {
    if (!Exists(path)) continue;
    AfLibrary lib;
    OB_Face face = lib.Open(path, false, 14);
    const OB_UInt32 codes[] = {'a', 'H', 'g', 0x0416, 0x7530, 0x0915, 0x3042};
    for (OB_UInt32 code : codes) {
      // Without this check an absent character would load the missing glyph and count its box as
      // ink.
      if (!KZ_OB_Get_Char_Index(face, code)) continue;
      for (OB_Int32 target : {OB_LOAD_TARGET_NORMAL, OB_LOAD_TARGET_LIGHT, OB_LOAD_TARGET_MONO}) {
        ASSERT_EQ(KZ_OB_Load_Char(face, code, kForce | target | OB_LOAD_RENDER), 0);
        const OB_Bitmap& bm = face->glyph->bitmap;
        long ink = 0;
        for (int y = 0; y < bm.rows; y++)
          for (int x = 0; x < std::abs(bm.pitch); x++) ink += bm.buffer[y * bm.pitch + x] != 0;
        EXPECT_GT(ink, 0) << path << " U+" << std::hex << code;
        EXPECT_GT(bm.rows, 0);
      }
    }
    KZ_OB_Done_Face(face);
  }
}

// ---- built fonts ----------------------------------------------------------------------------

std::vector<OB_Byte> DegenerateFont() {
  using tttest::Glyph;
  using tttest::Point;
  using tttest::SimpleGlyph;
  // The position in this list is the glyph index, and the tests below load 2 for 'B' and 4 for 'D'
  // directly. New glyphs go at the end.
  std::vector<Glyph> glyphs;
  glyphs.push_back({{}, 500, 0});  // .notdef: empty
  // 'A': a square and a one-point contour.
  glyphs.push_back({SimpleGlyph({tttest::Square(100, 0, 400), {{300, 700}}}), 600, 100});
  // 'B': no outline, a spacing glyph.
  glyphs.push_back({{}, 250, 0});
  // 'C': degenerate runs: repeated points, a two-point contour, a flat contour.
  glyphs.push_back({SimpleGlyph({{{0, 0}, {0, 0}, {0, 500}, {0, 500}, {200, 500}, {200, 0}},
                                 {{50, 50}, {50, 300}},
                                 {{10, 10}, {400, 10}, {800, 10}}}),
                    700, 0});
  // 'D': ink but no advance.
  glyphs.push_back({SimpleGlyph({tttest::Square(-300, 0, 200)}), 0, 0});
  return tttest::BuildFont(glyphs);
}

TEST(AutofitterBuiltFonts, DegenerateOutlinesHintWithoutError) {
  AfLibrary lib;
  const std::vector<OB_Byte> data = DegenerateFont();
  OB_Face face = lib.OpenMemory(data);
  ASSERT_NE(face, nullptr);
  // The sizes run from 1 px, where whole glyphs shrink to a fraction of a pixel, up to 200 px,
  // where the distances between edges are large.
  for (int size : {1, 5, 9, 16, 33, 200}) {
    ASSERT_EQ(KZ_OB_Set_Pixel_Sizes(face, 0, static_cast<OB_UInt32>(size)), 0);
    const OB_Fixed x_scale = face->size->metrics.x_scale;
    for (OB_Int32 target :
         {OB_LOAD_TARGET_NORMAL, OB_LOAD_TARGET_LIGHT, OB_LOAD_TARGET_MONO, OB_LOAD_TARGET_LCD}) {
      for (OB_UInt32 g = 0; g < 5; g++)
        ASSERT_EQ(KZ_OB_Load_Glyph(face, g, kForce | target | OB_LOAD_RENDER), 0)
            << g << " at " << size;
      ASSERT_EQ(KZ_OB_Load_Glyph(face, 2, kForce | target), 0);
      // A glyph without an outline still gets its advance rounded. In this 1000-unit em 250 units
      // are 256 at 16 px, exactly 4 pixels; at 9 px they are 144 and round to 128; at 1 px they
      // are 16 and round to 0.
      EXPECT_EQ(face->glyph->metrics.horiAdvance, Round(KZ_OB_MulFix(250, x_scale)));
      ASSERT_EQ(KZ_OB_Load_Glyph(face, 4, kForce | target), 0);
      EXPECT_EQ(face->glyph->metrics.horiAdvance, 0);
    }
  }
  // No reference letter: default widths of 50 units per 2048 and no blue zones.
  AF_LatinMetrics metrics = Metrics(face, AF_SCRIPT_LATIN);
  ASSERT_NE(metrics, nullptr);
  for (const AF_LatinAxisRec& axis : metrics->axis) {
    EXPECT_EQ(axis.width_count, 0);
    // Integer division makes this 24 units, and the threshold of a fifth of it is 4.
    EXPECT_EQ(axis.standard_width, 50 * 1000 / 2048);
    EXPECT_EQ(axis.edge_distance_threshold, 50 * 1000 / 2048 / 5);
  }
  // Of the sample letters only 'C' exists: flat at 500 and 0, the capital zones.
  const AF_LatinAxisRec& vertical = metrics->axis[AF_DIMENSION_VERT];
  // Zones without a sample letter take no slot, so the two capital zones sit at 0 and 1 and the
  // count is 2.
  ASSERT_EQ(vertical.blue_count, 2);
  EXPECT_EQ(vertical.blues[0].ref.org, 500);
  EXPECT_EQ(vertical.blues[0].shoot.org, 500);
  // The active flag belongs to the last size loaded, 200 px. There is no x-height zone in this
  // font, so no zone carries the adjustment flag.
  EXPECT_EQ(vertical.blues[0].flags, AF_LATIN_BLUE_TOP | AF_LATIN_BLUE_ACTIVE);
  EXPECT_EQ(vertical.blues[1].ref.org, 0);
  EXPECT_EQ(vertical.blues[1].flags, AF_LATIN_BLUE_ACTIVE);
  // Only the error code matters here. The local pointer merely serves as the output argument and
  // is not read again.
  EXPECT_EQ(AF_Globals_Script_Metrics(Globals(face), 99, 0,
                                      reinterpret_cast<AF_Script_Metrics*>(&metrics)),
            OB_Err_Invalid_Argument);
  KZ_OB_Done_Face(face);
}

TEST(AutofitterBuiltFonts, FaceWithoutUnicodeMapIsAllCjk) {
  std::vector<OB_Byte> data = DegenerateFont();
  AfLibrary lib;
  OB_Face face = lib.OpenMemory(data);
  ASSERT_NE(face, nullptr);
  // Forget the maps, as a face without any would have none.
  const OB_Int32 num = face->num_charmaps;
  face->num_charmaps = 0;
  face->charmap = nullptr;
  ASSERT_EQ(KZ_OB_Load_Glyph(face, 1, kForce), 0);
  AF_FaceGlobals globals = Globals(face);
  for (int g = 0; g < face->num_glyphs; g++)
    EXPECT_EQ(globals->glyph_scripts[g], cfg::kCurrent ? AF_SCRIPT_CJK : AF_SCRIPT_LATIN);
  EXPECT_EQ(face->charmap, nullptr);
  // Without a map of their encodings the latin metrics keep the default widths
  // and have no blue zones; the CJK ones measure nothing.
  AF_Script_Metrics root = nullptr;
  // The latin metrics are asked for by script, because at the current level every glyph of this
  // face falls to CJK and a plain load would not create them.
  ASSERT_EQ(AF_Globals_Script_Metrics(globals, 1, AF_SCRIPT_LATIN, &root), 0);
  AF_LatinMetrics latin = Metrics(face, AF_SCRIPT_LATIN);
  ASSERT_NE(latin, nullptr);
  EXPECT_EQ(latin->axis[AF_DIMENSION_HORZ].standard_width, 50 * 1000 / 2048);
  EXPECT_EQ(latin->axis[AF_DIMENSION_VERT].blue_count, 0);
  if (cfg::kCurrent) {
    AF_LatinMetrics cjk = Metrics(face, AF_SCRIPT_CJK);
    ASSERT_NE(cjk, nullptr);
    EXPECT_EQ(cjk->axis[AF_DIMENSION_HORZ].width_count, 0);
    EXPECT_EQ(cjk->axis[AF_DIMENSION_VERT].width_count, 0);
  }
  EXPECT_EQ(face->charmap, nullptr);
  face->num_charmaps = num;
  KZ_OB_Done_Face(face);
}

TEST(AutofitterBuiltFonts, AllocationFailuresUnwind) {
  REQUIRE_FONT(kDejaVuSans);
  // Each round refuses one later allocation, from a new library so that the sequence starts from
  // the same state. The loop ends once the load completes without reaching the n-th allocation.
  for (long n = 1;; n++) {
    AfLibrary lib;
    OB_Face face = lib.Open(kDejaVuSans);
    ASSERT_NE(face, nullptr);
    // Arming this after the face is open makes the count cover only the allocations of the hinted
    // load.
    lib.mem.FailNth(n);
    OB_Error error = KZ_OB_Load_Char(face, 'o', kForce);
    const bool refused = lib.mem.failures > 0;
    lib.mem.FailNth(0);
    if (!refused) {
      EXPECT_EQ(error, 0);
      KZ_OB_Done_Face(face);
      break;
    }
    // A refused allocation fails the load or is absorbed (the measurements
    // skip what they cannot analyse); the next load works either way.
    EXPECT_EQ(KZ_OB_Load_Char(face, 'm', kForce), 0) << n;
    KZ_OB_Done_Face(face);
    // This bounds the search, so a load that kept meeting refusals would fail the test instead of
    // looping forever.
    ASSERT_LT(n, 400);
  }
}

}  // namespace
