// The fitting rules of the latin and CJK classes on hand-set metrics: x-height
// scaling and blue zones per size, width snapping, the stem-width rules of both
// classes, the CJK stem placement, the symmetric stems of a lowercase m, and
// composite glyphs that the driver hands over in pieces.
#include <gtest/gtest.h>

#include "autofit/loader.h"
#include "engine/build_config.h"
#include "engine/module_classes.h"
#include "ombrel/fixed_point.h"
#include "ombrel/ombrel.h"
#include "support/test_memory.h"
#include "truetype/font_builder.h"

namespace cfg = ombrel::build;

namespace {

// Zero-initialising leaves the deltas at 0. A scale of 0x10000 is 1.0 in 16.16, so font units then
// pass through as 1/64 pixels.
AF_ScalerRec Scaler(OB_Fixed scale, OB_UInt32 mode = 0) {
  AF_ScalerRec s = {};
  s.x_scale = s.y_scale = scale;
  s.render_mode = mode;
  return s;
}

TEST(AutofitLatinScaling, XHeightOvershootSnapsByScalingTheVerticalAxis) {
  AF_LatinMetricsRec m = {};
  m.units_per_em = 2048;
  AF_LatinAxisRec& v = m.axis[AF_DIMENSION_VERT];
  v.blue_count = 2;
  v.blues[0] = {{1490, 0, 0}, {1510, 0, 0}, AF_LATIN_BLUE_TOP};
  v.blues[1] = {{340, 0, 0}, {352, 0, 0}, AF_LATIN_BLUE_TOP | AF_LATIN_BLUE_ADJUSTMENT};
  AF_ScalerRec s = Scaler(0x10000);  // 1 font unit = 1/64 pixel: the overshoot is 5.5 pixels
  AF_Latin_Rescale(&m.root, &s);
  // The overshoot height 352 is fitted to (352 + 40) & ~63 = 384 and the axis is stretched by 384
  // / 352, to about 71494. The reference 340 then lands on 371.
  const OB_Fixed scale = KZ_OB_MulDiv(0x10000, 384, 352);
  EXPECT_EQ(v.scale, scale);
  EXPECT_EQ(m.root.scaler.y_scale, scale);
  EXPECT_EQ(m.axis[AF_DIMENSION_HORZ].scale, 0x10000);
  // The x-height zone: 12 units tall, active; its overshoot distance rounds to 0.
  const OB_Pos ref = KZ_OB_MulFix(340, scale), shoot = KZ_OB_MulFix(352, scale);
  EXPECT_EQ(v.blues[1].ref.cur, ref);
  EXPECT_EQ(v.blues[1].shoot.cur, shoot);
  EXPECT_EQ(shoot, 384);
  EXPECT_TRUE(v.blues[1].flags & AF_LATIN_BLUE_ACTIVE);
  EXPECT_EQ(v.blues[1].ref.fit, (ref + 32) & ~63);
  EXPECT_EQ(v.blues[1].shoot.fit, v.blues[1].ref.fit);  // d = 13 < 32 gives 0
  // The same scale again changes nothing; another one rescales.
  v.blues[1].ref.fit = 12345;
  // 12345 is not a multiple of 64, so fitting an active zone again could not produce it. Its
  // survival shows that the zones were not recomputed.
  AF_Latin_Rescale(&m.root, &s);
  EXPECT_EQ(v.blues[1].ref.fit, 12345);
  AF_ScalerRec s2 = Scaler(0x8000);
  AF_Latin_Rescale(&m.root, &s2);
  EXPECT_NE(v.blues[1].ref.fit, 12345);
}

// A zone is active up to a height of 48, three quarters of a pixel. For {600, 560} the reference
// goes to (600 + 32) & ~63 = 576 and the overshoot, 40 below it, to 576 - 32 = 544.
TEST(AutofitLatinScaling, BlueZoneHeightsAndOvershootRounding) {
  struct Case {
    OB_Pos ref, shoot;  // font units at scale 1 (1/64 pixel each)
    bool active;
    OB_Pos d;  // fitted overshoot distance
  } cases[] = {
      {0, -20, true, 0},    {0, -40, true, 32}, {0, -47, true, 32},
      {0, 48, true, 64},    {0, 49, false, 0},  {600, 648, true, 64},
      {600, 560, true, 32}, {64, 16, true, 64}, {64, 0, false, 0},
  };
  for (const Case& c : cases) {
    AF_LatinMetricsRec m = {};
    m.units_per_em = 2048;
    AF_LatinAxisRec& v = m.axis[AF_DIMENSION_VERT];
    v.blue_count = 1;
    // Without AF_LATIN_BLUE_ADJUSTMENT the vertical scale stays 1.0, so the heights in the table
    // remain exact.
    v.blues[0] = {{c.ref, 0, 0}, {c.shoot, 0, 0}, 0};
    AF_ScalerRec s = Scaler(0x10000);
    AF_Latin_Rescale(&m.root, &s);
    EXPECT_EQ((v.blues[0].flags & AF_LATIN_BLUE_ACTIVE) != 0, c.active) << c.ref << " " << c.shoot;
    if (!c.active) {
      EXPECT_EQ(v.blues[0].ref.fit, c.ref);
      continue;
    }
    EXPECT_EQ(v.blues[0].ref.fit, (c.ref + 32) & ~63);
    // The overshoot is placed from the fitted reference, not rounded on its own, and keeps the
    // side it had in the font.
    EXPECT_EQ(v.blues[0].shoot.fit, v.blues[0].ref.fit + (c.shoot >= c.ref ? c.d : -c.d))
        << c.ref << " " << c.shoot;
  }
}

// Stretching by 0 / 20 would make the vertical scale 0 and flatten the outline, so a fitted height
// of 0 must leave the requested scale alone.
TEST(AutofitLatinScaling, OvershootScalingToNothingKeepsTheScale) {
  AF_LatinMetricsRec m = {};
  m.units_per_em = 2048;
  AF_LatinAxisRec& v = m.axis[AF_DIMENSION_VERT];
  v.blue_count = 1;
  v.blues[0] = {{10, 0, 0}, {20, 0, 0}, AF_LATIN_BLUE_TOP | AF_LATIN_BLUE_ADJUSTMENT};
  AF_ScalerRec s = Scaler(0x10000);  // 20 -> (20 + 40) & ~63 = 0
  AF_Latin_Rescale(&m.root, &s);
  EXPECT_EQ(v.scale, 0x10000);
  // No x-height zone at all: the scale stays too.
  AF_LatinMetricsRec none = {};
  AF_Latin_Rescale(&none.root, &s);
  EXPECT_EQ(none.axis[AF_DIMENSION_VERT].scale, 0x10000);
}

// The hints refer to the metrics of the same object, and tests edit those metrics after
// construction, so a Fitting must not be copied. The destructor releases the hints while mem, a
// member, still exists.
struct Fitting {
  obtest::TestMemory mem;
  AF_LatinMetricsRec metrics = {};
  AF_GlyphHintsRec hints;
  Fitting(OB_UInt32 mode, bool cjk) {
    metrics.units_per_em = 2048;
    // Standard widths of two pixels: the axes are not extra-light.
    for (AF_LatinAxisRec& axis : metrics.axis) axis.standard_width = 128;
    AF_ScalerRec s = Scaler(0x10000, mode);
    AF_Hints_Setup(&hints, mem.memory());
    if (cjk) {
      // The render mode travels only inside the scaler. The rescale has to store it in the metrics
      // before the hints are prepared from them, or the mode would never reach the stem rules.
      AF_CJK_Rescale(&metrics.root, &s);
      AF_CJK_Prepare_Hints(&hints, &metrics.root);
    } else {
      AF_Latin_Rescale(&metrics.root, &s);
      AF_Latin_Prepare_Hints(&hints, &metrics.root);
    }
  }
  ~Fitting() { AF_Hints_Release(&hints); }
};

// Normal mode keeps the whole pixels and adjusts the rest: 77 = 64 + 13 becomes 64 + 10, 100 = 64
// + 36 becomes 64 + 54, and 135 = 128 + 7 stays. LCD takes (width + 22) & ~63 if that moves the
// width by less than 16: 77 gives 64, but 100 would lose 36 and stays. A thin 30 gives (30 + 64) /
// 2 = 47.
TEST(AutofitLatinStems, WidthRulesPerMode) {
  struct Case {
    OB_UInt32 mode;
    AF_Dimension dim;
    OB_Pos width;
    // A round base edge pulls 77 to one full pixel instead of 74. A vertical serif keeps 100
    // untouched, but 200 is rounded to 192 all the same.
    OB_Byte base_flags, stem_flags;
    // Mono rounds horizontal widths at the half pixel, but adds only 16 to vertical ones, so 111
    // stays one pixel and 112 is the first to reach two. A negative width is fitted by its
    // magnitude and gets its sign back.
    OB_Pos expected;
  } cases[] = {
      {OB_RENDER_MODE_LCD, AF_DIMENSION_HORZ, 77, 0, 0, 64},
      {OB_RENDER_MODE_LCD, AF_DIMENSION_HORZ, 100, 0, 0, 100},
      {OB_RENDER_MODE_LCD, AF_DIMENSION_HORZ, 30, 0, 0, 47},
      {OB_RENDER_MODE_LCD, AF_DIMENSION_HORZ, 150, 0, 0, 128},
      {OB_RENDER_MODE_LCD, AF_DIMENSION_HORZ, -77, 0, 0, -64},
      {OB_RENDER_MODE_NORMAL, AF_DIMENSION_HORZ, 77, 0, 0, 74},
      {OB_RENDER_MODE_NORMAL, AF_DIMENSION_HORZ, 77, AF_EDGE_ROUND, 0, 64},
      {OB_RENDER_MODE_NORMAL, AF_DIMENSION_HORZ, 40, 0, 0, 56},
      {OB_RENDER_MODE_NORMAL, AF_DIMENSION_HORZ, 100, 0, 0, 118},
      {OB_RENDER_MODE_NORMAL, AF_DIMENSION_HORZ, 135, 0, 0, 128 + 7},
      {OB_RENDER_MODE_NORMAL, AF_DIMENSION_HORZ, 250, 0, 0, 256},
      {OB_RENDER_MODE_NORMAL, AF_DIMENSION_VERT, 100, 0, AF_EDGE_SERIF, 100},
      {OB_RENDER_MODE_NORMAL, AF_DIMENSION_VERT, 200, 0, AF_EDGE_SERIF, 192},
      {OB_RENDER_MODE_MONO, AF_DIMENSION_HORZ, 20, 0, 0, 64},
      {OB_RENDER_MODE_MONO, AF_DIMENSION_HORZ, 100, 0, 0, 128},
      {OB_RENDER_MODE_MONO, AF_DIMENSION_VERT, 111, 0, 0, 64},
      {OB_RENDER_MODE_MONO, AF_DIMENSION_VERT, 112, 0, 0, 128},
      {OB_RENDER_MODE_LIGHT, AF_DIMENSION_HORZ, 77, 0, 0, 77},
  };
  for (const Case& c : cases) {
    Fitting f(c.mode, false);
    EXPECT_EQ(AF_Latin_Stem_Width(&f.hints, c.dim, c.width, c.base_flags, c.stem_flags), c.expected)
        << "mode " << c.mode << " axis " << c.dim << " width " << c.width;
  }
}

// A width less than 40 from the standard width takes it over: 120 is 30 away from 90 and snaps,
// while 130 is exactly 40 away and falls back to the remainder rule. A standard width of 30 is
// raised to 48, and an extra-light axis returns the width as it came.
TEST(AutofitLatinStems, StandardWidthAndExtraLightAxis) {
  Fitting f(OB_RENDER_MODE_NORMAL, false);
  AF_LatinAxisRec& h = f.metrics.axis[AF_DIMENSION_HORZ];
  h.width_count = 1;
  h.widths[0].cur = 90;
  EXPECT_EQ(AF_Latin_Stem_Width(&f.hints, AF_DIMENSION_HORZ, 120, 0, 0), 90);
  EXPECT_EQ(AF_Latin_Stem_Width(&f.hints, AF_DIMENSION_HORZ, 130, 0, 0), 128 + 2);
  h.widths[0].cur = 30;
  EXPECT_EQ(AF_Latin_Stem_Width(&f.hints, AF_DIMENSION_HORZ, 60, 0, 0), 48);
  h.extra_light = 1;
  EXPECT_EQ(AF_Latin_Stem_Width(&f.hints, AF_DIMENSION_HORZ, 60, 0, 0), 60);
}

// The nearest reference wins, the first on a tie (110 goes to 70), but only within 48 of that
// reference rounded to a pixel. For 150, rounded to 128, the limit is 176: 160 snaps and 190
// stays. For 70, rounded to 64, it is 16: 40 snaps and 10 stays.
TEST(AutofitLatinStems, WidthSnap) {
  const AF_WidthRec widths[] = {{0, 70, 0}, {0, 150, 0}};
  struct Case {
    OB_Pos in, out;
  } cases[] = {
      {70, 70}, {100, 70},  {120, 150}, {110, 70},  {60, 70},   {40, 70},
      {10, 10}, {160, 150}, {200, 200}, {140, 150}, {190, 190}, {300, 300},
  };
  for (const Case& c : cases) EXPECT_EQ(AF_Width_Snap(widths, 2, c.in), c.out) << c.in;
  EXPECT_EQ(AF_Width_Snap(widths, 0, 77), 77);
}

// Unlike the latin rule, a thin stem moves halfway to 54 (30 + 24 / 2 = 42), and a remainder of 36
// is kept, so 100 stays 100. LCD also differs: (100 + 22) & ~63 = 64 is accepted although it
// removes 36.
TEST(AutofitCjkStems, WidthRules) {
  struct Case {
    OB_UInt32 mode;
    bool measured;
    OB_Pos width, expected;
  } cases[] = {
      {OB_RENDER_MODE_NORMAL, true, 30, 48},    {OB_RENDER_MODE_NORMAL, false, 30, 42},
      {OB_RENDER_MODE_NORMAL, true, 100, 100},  {OB_RENDER_MODE_NORMAL, true, 70, 70},
      {OB_RENDER_MODE_NORMAL, true, 80, 74},    {OB_RENDER_MODE_NORMAL, false, 110, 118},
      {OB_RENDER_MODE_NORMAL, false, 300, 300}, {OB_RENDER_MODE_LIGHT, true, 40, 40},
      {OB_RENDER_MODE_MONO, false, 100, 128},   {OB_RENDER_MODE_LCD, false, 100, 64},
      {OB_RENDER_MODE_LCD, false, -30, -47},
  };
  for (const Case& c : cases) {
    Fitting f(c.mode, true);
    if (c.measured) {
      // Measured widths keep a current value of 0: the CJK rescaling leaves them.
      f.metrics.axis[AF_DIMENSION_HORZ].width_count = 1;
      f.metrics.axis[AF_DIMENSION_HORZ].widths[0].org = 90;
      AF_ScalerRec s = Scaler(0x10000, c.mode);
      AF_CJK_Rescale(&f.metrics.root, &s);
      // Since the current value is 0, a width of 30 counts as close to the standard width and
      // becomes the minimum, 48. Without measured widths it would be 42.
      EXPECT_EQ(f.metrics.axis[AF_DIMENSION_HORZ].widths[0].cur, 0);
    }
    EXPECT_EQ(AF_CJK_Stem_Width(&f.hints, AF_DIMENSION_HORZ, c.width), c.expected)
        << "mode " << c.mode << " width " << c.width;
  }
}

TEST(AutofitCjkStems, LightPlacementKeepsTheWidthAndMovesLittle) {
  Fitting f(OB_RENDER_MODE_LIGHT, true);
  // A step of 3 shares no factor with 64, so the 87 starts cover every position within a pixel, on
  // both sides of 0.
  for (OB_Pos start = -130; start < 130; start += 3) {
    AF_EdgeRec e1 = {}, e2 = {};
    e1.opos = start;
    e2.opos = start + 40;
    const OB_Pos shift = AF_CJK_Place_Stem(&f.hints, &e1, &e2, 0, AF_DIMENSION_HORZ);
    EXPECT_LE(std::abs(shift), 14) << start;
    EXPECT_EQ(e2.pos - e1.pos, 40) << start;
    EXPECT_EQ(e1.pos, start + shift) << start;
  }
}

// With an anchor of 10 the centre moves from 96 to 106 and the 64-unit stem to 74 and 138. Going
// down 10 is shorter than going up 54, so it ends on 64 and 128.
TEST(AutofitCjkStems, NormalPlacementRule) {
  Fitting f(OB_RENDER_MODE_NORMAL, true);
  struct Case {
    OB_Pos o1, o2, anchor;
    OB_Pos p1, p2, shift;
  } cases[] = {
      // A stem already on the grid stays.
      {64, 128, 0, 64, 128, 0},
      // 50 units widen to 52; p1 = 39, p2 = 91: d2 = 27 < 52 and u1 = 25 <= d2: up by u1.
      {40, 90, 0, 64, 116, 25},
      // 100 units (above the threshold): off = 0, a = 10, b = -10, c = 18: down by 10.
      {10, 110, 0, 0, 100, -10},
      // Anchor shift moves the centre first.
      {64, 128, 10, 74 - 10, 138 - 10, -10},
  };
  for (const Case& c : cases) {
    AF_EdgeRec e1 = {}, e2 = {};
    e1.opos = c.o1;
    e2.opos = c.o2;
    const OB_Pos cur = AF_CJK_Stem_Width(&f.hints, AF_DIMENSION_HORZ, c.o2 - c.o1);
    const OB_Pos shift = AF_CJK_Place_Stem(&f.hints, &e1, &e2, c.anchor, AF_DIMENSION_HORZ);
    // The returned shift counts from the centred stem, not from the original edge: in the second
    // case the edge goes from 40 to 64, which is 24, but the shift is 25 because widening had put
    // it at 39.
    EXPECT_EQ(shift, c.shift) << c.o1;
    EXPECT_EQ(e1.pos, c.p1) << c.o1;
    EXPECT_EQ(e2.pos, c.p2) << c.o1;
    EXPECT_EQ(e2.pos - e1.pos, cur);
  }
}

// Six edges of an m: stems (0,1), (2,3), (4,5) fitted slightly unevenly.
void SetUpM(AF_EdgeRec* edges, bool adjacent_links) {
  for (int i = 0; i < 6; i++) {
    edges[i] = {};
    edges[i].opos = 100 + i * 100;
    // The stems start at 128, 256 and 394, so the fitted spacings are 128 and 138. The extra 10 is
    // what the symmetric pass has to remove.
    edges[i].pos = 128 + i * 64 + (i >= 4 ? 10 : 0);
  }
  for (int i = 0; i < 6; i += 2) {
    // The other form links edge 0 to 3, 2 to 5 and 4 to 1, so no stem has its partner right after
    // it.
    edges[i].link = adjacent_links ? &edges[i + 1] : &edges[(i + 3) % 6];
    edges[i + 1].link = &edges[i];
  }
}

TEST(AutofitSymmetricStems, ThirdStemKeepsTheFirstSpacing) {
  AF_EdgeRec edges[6];
  AF_AxisHintsRec axis = {};
  axis.edges = edges;
  axis.num_edges = 6;
  SetUpM(edges, true);
  AF_Symmetric_Stems(&axis, false);
  EXPECT_EQ(edges[4].pos - edges[2].pos, edges[2].pos - edges[0].pos);
  // Both edges of the third stem move by -10, to 384 and 448, so its width survives.
  EXPECT_EQ(edges[5].pos - edges[4].pos, 64);
  EXPECT_TRUE(edges[4].flags & AF_EDGE_DONE);
  EXPECT_TRUE(edges[5].flags & AF_EDGE_DONE);
  // The CJK form asks for adjacent links: without them nothing moves.
  SetUpM(edges, false);
  AF_Symmetric_Stems(&axis, true);
  EXPECT_EQ(edges[4].pos, 128 + 4 * 64 + 10);
  SetUpM(edges, true);
  AF_Symmetric_Stems(&axis, true);
  EXPECT_EQ(edges[4].pos - edges[2].pos, edges[2].pos - edges[0].pos);
  // Uneven originals (spacings 100 and 108) are left alone.
  SetUpM(edges, true);
  // The stems' first edges lie at 100, 300 and 500, and this makes the second spacing 208 against
  // 200. A difference of 8 is already too much.
  edges[4].opos += 8;
  AF_Symmetric_Stems(&axis, false);
  EXPECT_EQ(edges[4].pos, 128 + 4 * 64 + 10);
}

TEST(AutofitSymmetricStems, LowercaseMOfARealFont) {
  const char path[] = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
  obtest::TestLibrary lib;
  KZ_OB_Add_Default_Modules(lib.library);
  ASSERT_EQ(KZ_OB_Add_Module(lib.library, &af_autofitter_module_class), 0);
  AF_Module module = reinterpret_cast<AF_Module>(KZ_OB_Get_Module(lib.library, "autofitter"));
  OB_Face face = nullptr;
  ASSERT_EQ(KZ_OB_New_Face(lib.library, path, 0, &face), 0);
  int checked = 0;
  for (OB_UInt32 size = 9; size <= 30; size++) {
    ASSERT_EQ(KZ_OB_Set_Pixel_Sizes(face, 0, size), 0);
    ASSERT_EQ(KZ_OB_Load_Char(face, 'm', OB_LOAD_FORCE_AUTOHINT), 0);
    // The loader's hints still hold the edges of the glyph just loaded, so they are read before
    // the next load.
    const AF_AxisHintsRec& axis = module->loader.hints.axis[AF_DIMENSION_HORZ];
    if (axis.num_edges != 6) continue;
    const AF_EdgeRec* e = axis.edges;
    // Sizes with uneven original spacing are skipped because the symmetric pass leaves them alone.
    // The final count keeps the test from passing with every size skipped.
    if (std::abs((e[2].opos - e[0].opos) - (e[4].opos - e[2].opos)) >= 8) continue;
    EXPECT_EQ(e[4].pos - e[2].pos, e[2].pos - e[0].pos) << size;
    checked++;
  }
  EXPECT_GT(checked, 0);
  KZ_OB_Done_Face(face);
}

// ---- composites handed over in pieces -------------------------------------------------------

// The TrueType driver, asked never to load components itself: composites reach
// the auto-fitter as 'comp' slots.
OB_Error LoadInPieces(OB_GlyphSlot slot, OB_Size size, OB_UInt32 glyph_index, OB_Int32 flags) {
  return tt_driver_class.load_glyph(slot, size, glyph_index, flags | OB_LOAD_NO_RECURSE);
}

const OB_Driver_Class& PieceDriver() {
  // Modules keep a pointer to their class, so the changed copy needs static storage to outlive the
  // library.
  static OB_Driver_Class clazz = [] {
    OB_Driver_Class c = tt_driver_class;
    c.load_glyph = LoadInPieces;
    return c;
  }();
  return clazz;
}

std::vector<OB_Byte> CompositeFont() {
  using tttest::Component;
  using tttest::CompositeGlyph;
  using tttest::Glyph;
  using tttest::SimpleGlyph;
  constexpr uint16_t kXY = 0x2;
  std::vector<Glyph> glyphs;
  glyphs.push_back({{}, 500, 0});
  // The square has points 0 to 3, so point 4 in 'C' is the first one past the end.
  glyphs.push_back({SimpleGlyph({tttest::Square(100, 0, 300)}), 500, 100});  // 'A'
  // 'B': A, then A again at (400, 0), then A matched point 2 of the first onto its point 0.
  glyphs.push_back(
      {CompositeGlyph({{kXY, 1, 0, 0, {}}, {kXY, 1, 400, 0, {}}, {0, 1, 2, 0, {}}}), 1200, 100});
  // 'C': the second component matches a point the first does not have.
  glyphs.push_back({CompositeGlyph({{kXY, 1, 0, 0, {}}, {0, 1, 4, 0, {}}}), 600, 100});
  // 'D': itself.
  glyphs.push_back({CompositeGlyph({{kXY, 4, 0, 0, {}}}), 600, 0});
  return tttest::BuildFont(glyphs, {.max_component_depth = 3});
}

TEST(AutofitComposites, ComponentsArePlacedAndBadReferencesRefused) {
  obtest::TestLibrary lib;
  ASSERT_EQ(KZ_OB_Add_Module(lib.library, &sfnt_module_class), 0);
  // This stands in for the stock TrueType driver, so the modules are added one by one instead of
  // through the default list.
  ASSERT_EQ(KZ_OB_Add_Module(lib.library, &PieceDriver().root), 0);
  ASSERT_EQ(KZ_OB_Add_Module(lib.library, &OB_Smooth_Renderer_Class.root), 0);
  ASSERT_EQ(KZ_OB_Add_Module(lib.library, &af_autofitter_module_class), 0);
  const std::vector<OB_Byte> data = CompositeFont();
  OB_Face face = nullptr;
  ASSERT_EQ(
      KZ_OB_New_Memory_Face(lib.library, data.data(), static_cast<OB_Int32>(data.size()), 0, &face),
      0);
  ASSERT_EQ(KZ_OB_Set_Pixel_Sizes(face, 0, 20), 0);
  const OB_Fixed scale = face->size->metrics.x_scale;

  ASSERT_EQ(KZ_OB_Load_Glyph(face, 2, OB_LOAD_FORCE_AUTOHINT), 0);
  const OB_Outline& o = face->glyph->outline;
  ASSERT_EQ(o.n_points, 12);
  ASSERT_EQ(o.n_contours, 3);
  EXPECT_EQ(o.contours[2], 11);
  // The second copy sits a rounded 400 units right of the first.
  const OB_Pos offset = (KZ_OB_MulFix(400, scale) + 32) & ~63;
  // Components are hinted separately and then moved by whole pixels, so both copies keep the same
  // fitted shape.
  for (int i = 0; i < 4; i++) {
    EXPECT_EQ(o.points[4 + i].x - o.points[i].x, offset) << i;
    EXPECT_EQ(o.points[4 + i].y, o.points[i].y) << i;
  }
  // The third: its point 0 on the composite's point 2.
  EXPECT_EQ(o.points[8].x, o.points[2].x);
  EXPECT_EQ(o.points[8].y, o.points[2].y);
  EXPECT_EQ(face->glyph->format, static_cast<OB_UInt32>(OB_GLYPH_FORMAT_OUTLINE));
  // The advance is the composite's own (no component lends its metrics).
  EXPECT_EQ(face->glyph->metrics.horiAdvance, (KZ_OB_MulFix(1200, scale) + 32) & ~63);

  EXPECT_EQ(KZ_OB_Load_Glyph(face, 3, OB_LOAD_FORCE_AUTOHINT), OB_Err_Invalid_Composite);
  // A glyph that contains itself would recurse without end, so the loader has to stop with an
  // error.
  EXPECT_EQ(KZ_OB_Load_Glyph(face, 4, OB_LOAD_FORCE_AUTOHINT), OB_Err_Invalid_Composite);
  // A simple glyph still loads after both failures, so they leave the loader usable.
  EXPECT_EQ(KZ_OB_Load_Glyph(face, 1, OB_LOAD_FORCE_AUTOHINT), 0);
  KZ_OB_Done_Face(face);
}

}  // namespace
