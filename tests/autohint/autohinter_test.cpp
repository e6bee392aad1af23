// The legacy auto-hinter ("autohinter", legacy level only): its globals measured
// on DejaVu Sans against fontTools measurements, the scaling and width rules,
// forced hinting of DejaVu Sans at 9 to 24 px (baseline, x-height and cap-height
// edges on whole pixels), the edge-hinting switches, composites (offsets,
// matched points, cycles), glyphs without vertical edges, ownership of the
// per-face globals and allocation failures. The fixture font is made by
// tests/fixtures/make_autohint_fixtures.py.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/build_config.h"

#if OMBREL_LEVEL_LEGACY

#include "autohint/autohint.h"
#include "engine/module_classes.h"
#include "ombrel/ombrel.h"
#include "support/test_memory.h"

namespace {

const char kDejaVuSans[] = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
std::string Shapes() {
  return std::string(OMBREL_SOURCE_DIR) + "/tests/fixtures/autohint/shapes.ttf";
}

constexpr OB_Int32 kForce = OB_LOAD_FORCE_AUTOHINT;

OB_Pos PixRound(OB_Pos x) { return (x + 32) & ~63; }

struct Points {
  std::vector<OB_Vector> p;
  OB_Pos advance = 0;
};

// A library with the default list and one face of a font.
class Hinted : public ::testing::Test {
 protected:
  obtest::TestLibrary lib_;
  OB_Face face_ = nullptr;

  void SetUp() override { KZ_OB_Add_Default_Modules(lib_.library); }
  void TearDown() override {
    if (face_) KZ_OB_Done_Face(face_);
  }
  void Open(const std::string& path) {
    ASSERT_EQ(KZ_OB_New_Face(lib_.library, path.c_str(), 0, &face_), 0) << path;
  }
  OB_Module Module() { return KZ_OB_Get_Module(lib_.library, "autohinter"); }
  const OB_AutoHinter_Interface* Interface() {
    return static_cast<const OB_AutoHinter_Interface*>(Module()->clazz->module_interface);
  }
  OAH_Globals Globals() {
    return face_->autohint.finalizer == OAH_Globals_Free
               ? static_cast<OAH_Globals>(face_->autohint.data)
               : nullptr;
  }
  OAH_Design Design() {
    void* data = nullptr;
    OB_Int32 len = 0;
    Interface()->get_global_hints(Module(), face_, &data, &len);
    OAH_Design d = {};
    EXPECT_EQ(len, 144);
    if (data) d = *static_cast<OAH_Design*>(data);
    Interface()->done_global_hints(Module(), data);
    return d;
  }
  OB_Error Load(OB_UInt32 code, OB_Int32 flags, Points* out = nullptr) {
    OB_Error error = KZ_OB_Load_Char(face_, code, flags);
    if (!error && out) {
      const OB_Outline& o = face_->glyph->outline;
      out->p.assign(o.points, o.points + o.n_points);
      out->advance = face_->glyph->metrics.horiAdvance;
    }
    return error;
  }
};

TEST_F(Hinted, RegisteredFirstAsTheLibraryHinter) {
  ASSERT_NE(Module(), nullptr);
  EXPECT_EQ(lib_.library->modules[0], Module());
  EXPECT_EQ(lib_.library->auto_hinter, Module());
  const OB_Module_Class* c = Module()->clazz;
  EXPECT_EQ(c->module_flags, static_cast<OB_UInt32>(OB_MODULE_HINTER));
  EXPECT_EQ(c->module_version, 0x10000);
  EXPECT_EQ(c->module_requires, 0x20000);
  EXPECT_EQ(c->get_interface, nullptr);
}

// Reference values measured on the glyphs with fontTools: flat and round
// extremes of the zone strings, medians; "o" has sides of 194 and 195 units
// and a top and bottom of 156.
TEST_F(Hinted, DejaVuGlobals) {
  Open(kDejaVuSans);
  ASSERT_EQ(KZ_OB_Set_Pixel_Sizes(face_, 0, 16), 0);
  const OAH_Design d = Design();
  const OB_Pos refs[] = {1493, 0, 1120, 0, -426};
  const OB_Pos shoots[] = {1520, -29, 1147, -29, -426};
  for (int z = 0; z < kOAH_BlueCount; z++) {
    EXPECT_EQ(d.blue_refs[z], refs[z]) << "zone " << z;
    EXPECT_EQ(d.blue_shoots[z], shoots[z]) << "zone " << z;
  }
  ASSERT_GE(d.num_widths, 1);
  ASSERT_GE(d.num_heights, 1);
  for (int i = 1; i < d.num_widths; i++) EXPECT_LE(d.widths[i - 1], d.widths[i]);
  for (int i = 1; i < d.num_heights; i++) EXPECT_LE(d.heights[i - 1], d.heights[i]);
  // Segment positions average their runs: within a few units of the measure.
  EXPECT_NEAR(d.widths[0], 194, 10);
  EXPECT_NEAR(d.heights[0], 156, 10);
  EXPECT_EQ(OAH_Design_EdgeThreshold(d),
            (d.widths[0] < d.heights[0] ? d.widths[0] : d.heights[0]) / 5);
  // The face keeps them and is still on its own character map.
  ASSERT_NE(Globals(), nullptr);
  EXPECT_EQ(Globals()->design.blue_refs[2], 1120);
}

TEST_F(Hinted, FontWithoutStemOrCapitalLetters) {
  Open(Shapes());
  ASSERT_EQ(KZ_OB_Set_Pixel_Sizes(face_, 0, 16), 0);
  const OAH_Design d = Design();
  EXPECT_EQ(d.num_widths, 0);
  EXPECT_EQ(d.num_heights, 0);
  EXPECT_EQ(OAH_Design_EdgeThreshold(d), 10);  // 50 / 5
  EXPECT_EQ(d.blue_refs[kOAH_BlueCapitalTop], -10000);
  EXPECT_EQ(d.blue_shoots[kOAH_BlueCapitalTop], -10000);
  EXPECT_EQ(d.blue_refs[kOAH_BlueCapitalBottom], -10000);
  // "x" is the one small-letter reference: a flat top at 1100, a flat bottom at 0.
  EXPECT_EQ(d.blue_refs[kOAH_BlueSmallTop], 1100);
  EXPECT_EQ(d.blue_shoots[kOAH_BlueSmallTop], 1100);
  EXPECT_EQ(d.blue_refs[kOAH_BlueSmallBottom], 0);
}

// Zone scaling: the overshoot distance becomes 0, a half pixel or whole pixels.
TEST(AutohinterRules, BlueZoneScaling) {
  // y scale at which 12 units are 38/64 pixel: 700 -> 2217 -> 2240.
  const OB_Fixed y_scale = 207531;
  ASSERT_EQ(KZ_OB_MulFix(12, y_scale), 38);
  struct Case {
    OB_Pos ref, shoot, fitted_ref, fitted_shoot;
  } cases[] = {
      {700, 712, 2240, 2240 + 32},   // 38: a half pixel
      {700, 707, 2240, 2240},        // 22: below 32, dropped
      {700, 716, 2240, 2240 + 64},   // 51: a whole pixel
      {700, 730, 2240, 2240 + 64},   // 95: rounded to a pixel
      {700, 740, 2240, 2240 + 128},  // 127: rounded to 2 pixels
      {0, -12, 0, -32},              // a bottom zone keeps the sign
  };
  for (const Case& c : cases) {
    OAH_GlobalsRec g = {};
    g.design.blue_refs[0] = c.ref;
    g.design.blue_shoots[0] = c.shoot;
    OAH_Globals_Scale(&g, 0x10000, y_scale);
    EXPECT_EQ(g.scaled.blue_refs[0], c.fitted_ref) << c.shoot;
    EXPECT_EQ(g.scaled.blue_shoots[0], c.fitted_shoot) << c.shoot;
  }
}

TEST(AutohinterRules, StemWidths) {
  OAH_GlobalsRec g = {};
  g.scaled.num_widths = 1;
  g.scaled.widths[0] = 96;
  g.scaled.num_heights = 1;
  g.scaled.heights[0] = 96;
  struct Case {
    OB_Int32 dim;
    OB_UInt32 flags;
    OB_Pos dist, fitted;
  } cases[] = {
      {kOAH_DimX, 0, 100, 128},                        // snaps to 96, then 96 + 42 floored
      {kOAH_DimX, 0, 200, 200},                        // 104 away: no snap; 128 and above stay
      {kOAH_DimX, 0, 5, 51},                           // thin: moved 33 to 38, (38 + 64) / 2
      {kOAH_DimX, kOAH_HinterStrictWidths, 100, 128},  // strict: 96 rounded
      {kOAH_DimX, kOAH_HinterStrictWidths, 20, 64},    // strict: at least a pixel
      {kOAH_DimY, 0, 100, 64},                         // 96 + 16 floored
      {kOAH_DimY, 0, 30, 64},                          // 63 after the snap: one pixel
      {kOAH_DimY, 0, 180, 128},                        // 147 + 16 floored
  };
  for (const Case& c : cases)
    EXPECT_EQ(OAH_Hinter_StemWidth(&g, c.flags, c.dim, c.dist), c.fitted)
        << "dim " << c.dim << " dist " << c.dist;
  // Snapping alone: the nearest width within 98, moved at most 33.
  const OB_Pos widths[] = {50, 96};
  EXPECT_EQ(OAH_Snap_Width(widths, 2, 100), 96);
  EXPECT_EQ(OAH_Snap_Width(widths, 2, 150), 117);
  EXPECT_EQ(OAH_Snap_Width(widths, 2, 194), 194);
  EXPECT_EQ(OAH_Snap_Width(widths, 0, 100), 100);
}

TEST(AutohinterRules, DirectionsAndAngles) {
  EXPECT_EQ(OAH_Vector_Direction(100, 8), kOAH_DirRight);
  EXPECT_EQ(OAH_Vector_Direction(-100, 8), kOAH_DirLeft);
  EXPECT_EQ(OAH_Vector_Direction(8, 100), kOAH_DirUp);
  EXPECT_EQ(OAH_Vector_Direction(8, -100), kOAH_DirDown);
  EXPECT_EQ(OAH_Vector_Direction(100, 9), kOAH_DirNone);  // 12 x 9 is not below 100
  EXPECT_EQ(OAH_Vector_Direction(0, 0), kOAH_DirNone);
  // A half turn is 256.
  EXPECT_EQ(OAH_Vector_Angle(1, 0), 0);
  EXPECT_EQ(OAH_Vector_Angle(1, 1), 64);
  EXPECT_EQ(OAH_Vector_Angle(0, 5), 128);
  EXPECT_EQ(OAH_Vector_Angle(-3, 0), 256);
  EXPECT_EQ(OAH_Vector_Angle(-1, -1), -192);
  EXPECT_EQ(OAH_Vector_Angle(0, -7), -128);
}

// Forced on DejaVu Sans: points on the baseline, the x-height and the cap
// height land on the zones' fitted values, which are whole pixels; the round
// top of "o" lands on the fitted overshoot.
TEST_F(Hinted, DejaVuZonesOnWholePixels) {
  Open(kDejaVuSans);
  struct Zoned {
    const char* chars;
    OB_Pos height;  // font units
  } zoned[] = {{"xzvwnmruH", 0}, {"xzvwnmru", 1120}, {"HEFTLIZ", 1493}};
  for (OB_UInt32 ppem = 9; ppem <= 24; ppem++) {
    SCOPED_TRACE(ppem);
    ASSERT_EQ(KZ_OB_Set_Pixel_Sizes(face_, 0, ppem), 0);
    const OB_Fixed y_scale = face_->size->metrics.y_scale;
    for (const Zoned& z : zoned) {
      const OB_Pos expected = PixRound(KZ_OB_MulFix(z.height, y_scale));
      for (const char* c = z.chars; *c; c++) {
        SCOPED_TRACE(*c);
        Points unscaled, hinted;
        ASSERT_EQ(Load(static_cast<unsigned char>(*c), OB_LOAD_NO_SCALE, &unscaled), 0);
        ASSERT_EQ(Load(static_cast<unsigned char>(*c), kForce, &hinted), 0);
        ASSERT_EQ(unscaled.p.size(), hinted.p.size());
        int seen = 0;
        for (size_t i = 0; i < unscaled.p.size(); i++) {
          if (unscaled.p[i].y != z.height) continue;
          EXPECT_EQ(hinted.p[i].y, expected) << "point " << i;
          seen++;
        }
        EXPECT_GT(seen, 0);
        EXPECT_EQ(hinted.advance % 64, 0);
      }
    }
    Points unscaled, hinted;
    ASSERT_EQ(Load('o', OB_LOAD_NO_SCALE, &unscaled), 0);
    ASSERT_EQ(Load('o', kForce, &hinted), 0);
    const OB_Pos shoot = Globals()->scaled.blue_shoots[kOAH_BlueSmallTop];
    // Zones catch edges closer than units per EM / 40 and at most 16 (26.6):
    // the 27 units of this overshoot pass that from 23 px on.
    OB_Pos catch_distance = KZ_OB_MulFix(2048 / 40, y_scale);
    if (catch_distance > 16) catch_distance = 16;
    if (KZ_OB_MulFix(1147 - 1120, y_scale) >= catch_distance) continue;
    for (size_t i = 0; i < unscaled.p.size(); i++)
      if (unscaled.p[i].y == 1147) {
        EXPECT_EQ(hinted.p[i].y, shoot) << "point " << i;
      }
  }
}

// Bit 17 switches the y pass (and the zones) off, bit 18 the x pass: the
// points of rectilinear letters (every point on an edge of both axes) keep the
// font units scaled along that axis.
TEST_F(Hinted, EdgeSwitches) {
  Open(kDejaVuSans);
  ASSERT_EQ(KZ_OB_Set_Pixel_Sizes(face_, 0, 13), 0);
  const OB_Size_Metrics& m = face_->size->metrics;
  for (OB_UInt32 c : {'H', 'T', 'L'}) {
    Points plain, no_y, no_x, both;
    ASSERT_EQ(Load(c, OB_LOAD_NO_SCALE, &plain), 0);
    for (OB_Vector& v : plain.p) v = {KZ_OB_MulFix(v.x, m.x_scale), KZ_OB_MulFix(v.y, m.y_scale)};
    ASSERT_EQ(Load(c, kForce | kOAH_LoadNoHorzEdges, &no_y), 0);
    EXPECT_TRUE(OAH_Switch_NoHorzEdges());
    EXPECT_FALSE(OAH_Switch_NoVertEdges());
    ASSERT_EQ(Load(c, kForce | kOAH_LoadNoVertEdges, &no_x), 0);
    EXPECT_FALSE(OAH_Switch_NoHorzEdges());
    EXPECT_TRUE(OAH_Switch_NoVertEdges());
    ASSERT_EQ(Load(c, kForce, &both), 0);
    EXPECT_FALSE(OAH_Switch_NoVertEdges());
    ASSERT_EQ(plain.p.size(), both.p.size());
    bool y_moved = false, x_moved = false;
    for (size_t i = 0; i < plain.p.size(); i++) {
      EXPECT_EQ(no_y.p[i].y, plain.p[i].y);
      EXPECT_EQ(no_x.p[i].x, plain.p[i].x);
      y_moved |= both.p[i].y != plain.p[i].y;
      x_moved |= both.p[i].x != plain.p[i].x;
    }
    EXPECT_TRUE(y_moved);
    EXPECT_TRUE(x_moved);
  }
}

TEST_F(Hinted, CompositesAndGlyphsWithoutEdges) {
  Open(Shapes());
  ASSERT_EQ(KZ_OB_Set_Pixel_Sizes(face_, 0, 20), 0);
  const OB_Fixed x_scale = face_->size->metrics.x_scale;
  const OB_Pos em_advance = PixRound(KZ_OB_MulFix(1000, x_scale));

  // Cycles end with the composite error; the hinter is usable afterwards.
  for (OB_UInt32 c : {'a', 'b', 's'}) EXPECT_EQ(Load(c, kForce), OB_Err_Invalid_Composite) << c;
  // A matched point at the count is beyond the loaded points.
  EXPECT_EQ(Load('k', kForce), OB_Err_Invalid_Composite);

  Points x, match, shift;
  ASSERT_EQ(Load('x', kForce, &x), 0);
  ASSERT_EQ(x.p.size(), 8u);
  ASSERT_EQ(Load('m', kForce, &match), 0);
  ASSERT_EQ(match.p.size(), 16u);
  // The second copy's point 0 sits on the first copy's point 3.
  EXPECT_EQ(match.p[8].x, match.p[3].x);
  EXPECT_EQ(match.p[8].y, match.p[3].y);
  ASSERT_EQ(Load('n', kForce, &shift), 0);
  ASSERT_EQ(shift.p.size(), 16u);
  const OB_Pos dx = PixRound(KZ_OB_MulFix(1000, x_scale));
  for (size_t i = 0; i < 8; i++) {
    EXPECT_EQ(shift.p[i + 8].x - shift.p[i].x, dx);
    EXPECT_EQ(shift.p[i + 8].y, shift.p[i].y);
  }

  // No vertical edge (a diamond) and no outline at all (a space).
  Points diamond, space;
  ASSERT_EQ(Load('v', kForce, &diamond), 0);
  EXPECT_EQ(diamond.p.size(), 4u);
  EXPECT_EQ(diamond.advance, em_advance);
  ASSERT_EQ(Load(' ', kForce, &space), 0);
  EXPECT_EQ(space.p.size(), 0u);
  EXPECT_EQ(space.advance, em_advance);
  EXPECT_EQ(face_->glyph->format, static_cast<OB_UInt32>(OB_GLYPH_FORMAT_OUTLINE));
}

// The globals belong to the face: freed with it, or by reset_face, never by the
// module; a new face at any address gets its own.
TEST_F(Hinted, GlobalsBelongToTheFace) {
  Open(kDejaVuSans);
  ASSERT_EQ(KZ_OB_Set_Pixel_Sizes(face_, 0, 12), 0);
  ASSERT_EQ(Load('a', kForce), 0);
  ASSERT_NE(Globals(), nullptr);
  Interface()->reset_face(Module(), face_);
  EXPECT_EQ(face_->autohint.data, nullptr);
  ASSERT_EQ(Load('a', kForce), 0);
  ASSERT_NE(Globals(), nullptr);

  // Close and reopen (the new face may reuse the block): fresh globals.
  ASSERT_EQ(KZ_OB_Done_Face(face_), 0);
  face_ = nullptr;
  Open(Shapes());
  ASSERT_EQ(KZ_OB_Set_Pixel_Sizes(face_, 0, 12), 0);
  ASSERT_EQ(Load('x', kForce), 0);
  ASSERT_NE(Globals(), nullptr);
  EXPECT_EQ(Globals()->face, face_);
  EXPECT_EQ(Globals()->design.blue_refs[kOAH_BlueCapitalTop], -10000);

  // The module goes first; the face still frees its globals itself.
  ASSERT_EQ(KZ_OB_Remove_Module(lib_.library, Module()), 0);
  EXPECT_EQ(lib_.library->auto_hinter, nullptr);
  ASSERT_EQ(Load('x', 0), 0);  // the driver loads now
}

// Every allocation of a first hinted load may fail: the load reports it, frees
// what it made, and a later load gives the same glyph.
TEST(AutohinterAllocation, FailuresUnwind) {
  Points reference;
  {
    obtest::TestLibrary lib;
    KZ_OB_Add_Default_Modules(lib.library);
    OB_Face face = nullptr;
    ASSERT_EQ(KZ_OB_New_Face(lib.library, kDejaVuSans, 0, &face), 0);
    ASSERT_EQ(KZ_OB_Set_Pixel_Sizes(face, 0, 15), 0);
    ASSERT_EQ(KZ_OB_Load_Char(face, 0xE9, kForce), 0);  // e acute: a composite
    const OB_Outline& o = face->glyph->outline;
    reference.p.assign(o.points, o.points + o.n_points);
    KZ_OB_Done_Face(face);
  }
  bool finished = false;
  for (long n = 1; n < 500 && !finished; n++) {
    SCOPED_TRACE(n);
    obtest::TestLibrary lib;
    KZ_OB_Add_Default_Modules(lib.library);
    OB_Face face = nullptr;
    ASSERT_EQ(KZ_OB_New_Face(lib.library, kDejaVuSans, 0, &face), 0);
    ASSERT_EQ(KZ_OB_Set_Pixel_Sizes(face, 0, 15), 0);
    // The character map is built before the failures start: a map that cannot
    // be built answers glyph 0, which would load without error.
    const OB_UInt32 glyph = KZ_OB_Get_Char_Index(face, 0xE9);
    ASSERT_NE(glyph, 0u);
    lib.mem.FailNth(n);
    const OB_Error error = KZ_OB_Load_Glyph(face, glyph, kForce);
    finished = lib.mem.failures == 0;
    lib.mem.FailNth(0);
    if (!finished) {
      EXPECT_NE(error, 0);
    }
    ASSERT_EQ(KZ_OB_Load_Char(face, 0xE9, kForce), 0);
    const OB_Outline& o = face->glyph->outline;
    ASSERT_EQ(static_cast<size_t>(o.n_points), reference.p.size());
    for (size_t i = 0; i < reference.p.size(); i++) {
      EXPECT_EQ(o.points[i].x, reference.p[i].x);
      EXPECT_EQ(o.points[i].y, reference.p[i].y);
    }
    KZ_OB_Done_Face(face);
  }
  EXPECT_TRUE(finished);
}

// Hinter creation failures give the generic error 1 and leave nothing behind.
TEST(AutohinterAllocation, ModuleCreation) {
  bool added = false;
  for (long n = 1; n < 20 && !added; n++) {
    obtest::TestLibrary lib;
    lib.mem.FailNth(n);
    const OB_Error error = KZ_OB_Add_Module(lib.library, &OAH_Module_Class);
    added = lib.mem.failures == 0;
    if (added) {
      EXPECT_EQ(error, 0);
    } else {
      EXPECT_TRUE(error == OB_Err_Out_Of_Memory || error == kOAH_Err_Cannot_Create) << error;
      EXPECT_EQ(KZ_OB_Get_Module(lib.library, "autohinter"), nullptr);
    }
  }
  EXPECT_TRUE(added);
}

}  // namespace

#endif  // OMBREL_LEVEL_LEGACY
