// Synthetic bold and oblique on loaded slots, the advance queries and the gasp
// query (the last two only at the current engine level).
#include <gtest/gtest.h>

#include <string.h>

#include <vector>

#include "engine/build_config.h"
#include "engine/mock_modules.h"
#include "engine/outline_support.h"
#include "ombrel/bitmap.h"
#include "ombrel/ombrel.h"
#include "ombrel/sfnt.h"
#include "ombrel/synthesis.h"
#include "support/test_memory.h"

namespace {

using obtest::TestOutline;
// All the test outlines use on-curve points, so their contours are plain polygons whose extents
// can be worked out by hand.
constexpr OB_Byte ON = OB_CURVE_TAG_ON;

// A slot of a face with an active size, as after a load.
struct SizedSlot {
  OB_FaceRec face{};
  OB_SizeRec size{};
  OB_Slot_InternalRec internal{};
  OB_GlyphSlotRec slot{};
  // Wires the records to each other by address, so the pointers hold only while this object stays
  // where it was built; each test keeps it as a local. One scale serves both axes.
  SizedSlot(OB_Library library, OB_UInt16 units_per_em, OB_Fixed y_scale) {
    face.units_per_EM = units_per_em;
    size.metrics.y_scale = y_scale;
    size.metrics.x_scale = y_scale;
    face.size = &size;
    slot.face = &face;
    slot.library = library;
    slot.internal = &internal;
    // The values differ from one another, so an update applied to the wrong metric shows up. In
    // order: width, height, horizontal bearings x and y, horizontal advance, vertical bearings x
    // and y, vertical advance.
    slot.metrics = {100, 200, 10, 180, 300, -50, 20, 400};
  }
};

// The legacy level has neither slot function (its own forms are tested in
// tests/legacy).
#if !OMBREL_LEVEL_LEGACY
TEST(Synthesis, EmboldenOutline) {
  // For an outline the growth expected is 2 * 42 = 84 units in each direction, and it is not
  // rounded to whole pixels as it is for bitmaps.
  obtest::TestLibrary lib;
  // 2048 units per EM at y scale 0x8000: s = 1024 / 24 = 42.
  SizedSlot s(lib.library, 2048, 0x8000);
  TestOutline square({{{0, 0, ON}, {0, 640, ON}, {640, 640, ON}, {640, 0, ON}}});
  s.slot.format = OB_GLYPH_FORMAT_OUTLINE;
  s.slot.outline = square.outline;
  s.slot.advance = {640, 0};
  KZ_OB_GlyphSlot_Embolden(&s.slot);
  EXPECT_EQ(s.slot.advance.x, 640 + 84);
  EXPECT_EQ(s.slot.advance.y, 0);  // a zero advance stays zero
  const OB_Glyph_Metrics& m = s.slot.metrics;
  EXPECT_EQ(m.width, 100 + 84);
  EXPECT_EQ(m.height, 200 + 84);
  // The left edge stays put and the extra width goes to the right, while the top bearing below
  // rises by the full growth.
  EXPECT_EQ(m.horiBearingX, 10);
  EXPECT_EQ(m.horiBearingY, 180 + 84);
  EXPECT_EQ(m.horiAdvance, 300 + 84);
  // Half the growth goes to each side of the vertical axis, hence 42 here and not 84.
  EXPECT_EQ(m.vertBearingX, -50 - 42);
  EXPECT_EQ(m.vertBearingY, 20 + 84);
  EXPECT_EQ(m.vertAdvance, 400 + 84);
  // The outline itself got wider.
  OB_BBox box;
  KZ_OB_Outline_Get_CBox(&s.slot.outline, &box);
  EXPECT_GT(box.xMax - box.xMin, 640);
  EXPECT_GT(box.yMax - box.yMin, 640);

  // Without an active size, or in another format, nothing changes.
  s.face.size = nullptr;
  // Taken after the first call, so it holds the already emboldened values; a second growth would
  // make the comparisons below fail.
  OB_Glyph_Metrics before = s.slot.metrics;
  KZ_OB_GlyphSlot_Embolden(&s.slot);
  EXPECT_EQ(memcmp(&before, &s.slot.metrics, sizeof before), 0);
  s.face.size = &s.size;
  s.slot.format = OB_GLYPH_FORMAT_COMPOSITE;
  KZ_OB_GlyphSlot_Embolden(&s.slot);
  EXPECT_EQ(memcmp(&before, &s.slot.metrics, sizeof before), 0);
  KZ_OB_GlyphSlot_Embolden(nullptr);
}

// Bitmap growth comes in whole pixels of 64 units: 41 / 64 gives 0, 85 / 64 gives 1 and 170 / 64
// gives 2. Only the horizontal direction has a minimum of one pixel, which is why the first case
// gains a column but no row.
TEST(Synthesis, EmboldenBitmap) {
  obtest::TestLibrary lib;
  struct Case {
    OB_UInt16 upem;
    OB_Fixed y_scale;
    int grow_x, grow_y;  // whole pixels
  };
  const Case cases[] = {
      {1000, 0x10000, 1, 0},  // s = 41: below a pixel, one column and no row
      {2048, 0x10000, 1, 1},  // s = 85: one pixel each way
      {2048, 0x20000, 2, 2},  // s = 170: two
  };
  for (const Case& c : cases) {
    SizedSlot s(lib.library, c.upem, c.y_scale);
    std::vector<OB_Byte> pixels(4 * 3, 0);
    pixels[5] = 255;  // one pixel in the middle row
    s.slot.format = OB_GLYPH_FORMAT_BITMAP;
    s.slot.bitmap.width = 4;
    s.slot.bitmap.rows = 3;
    s.slot.bitmap.pitch = 4;
    s.slot.bitmap.pixel_mode = OB_PIXEL_MODE_GRAY;
    s.slot.bitmap.num_grays = 256;
    s.slot.bitmap.buffer = pixels.data();  // borrowed: the slot takes a copy first
    // The top moves up by as many pixels as there are new rows, so the bottom row keeps its
    // position.
    s.slot.bitmap_top = 7;
    s.slot.advance = {320, 0};
    KZ_OB_GlyphSlot_Embolden(&s.slot);
    EXPECT_NE(s.slot.bitmap.buffer, pixels.data()) << c.upem;
    EXPECT_EQ(s.slot.bitmap.width, 4 + c.grow_x) << c.upem;
    EXPECT_EQ(s.slot.bitmap.rows, 3 + c.grow_y) << c.upem;
    EXPECT_EQ(s.slot.bitmap_top, 7 + c.grow_y) << c.upem;
    // Advance and metrics are in 1/64 pixel, so two added columns turn 320 into 448.
    EXPECT_EQ(s.slot.advance.x, 320 + 64 * c.grow_x) << c.upem;
    EXPECT_EQ(s.slot.metrics.width, 100 + 64 * c.grow_x) << c.upem;
    EXPECT_EQ(s.slot.metrics.height, 200 + 64 * c.grow_y) << c.upem;
    // The borrowed pixels must be unchanged, since the growing happens in the slot's own copy.
    EXPECT_EQ(pixels[5], 255);
    // SizedSlot has no destructor that frees anything, so the copy is released here, while the
    // library it was allocated from still exists.
    KZ_OB_Bitmap_Done(lib.library, &s.slot.bitmap);
  }
}

TEST(Synthesis, Oblique) {
  obtest::TestLibrary lib;
  SizedSlot s(lib.library, 2048, 0x10000);
  TestOutline shape({{{0, 0, ON}, {64, 640, ON}, {-128, -64, ON}}});
  s.slot.format = OB_GLYPH_FORMAT_OUTLINE;
  // Copies the outline record but shares its point array, so the slanted coordinates can be read
  // back through shape.points.
  s.slot.outline = shape.outline;
  s.slot.advance = {500, 0};
  KZ_OB_GlyphSlot_Oblique(&s.slot);
  // x' = x + 0.375 y
  EXPECT_EQ(shape.points[0].x, 0);
  EXPECT_EQ(shape.points[1].x, 64 + 240);
  EXPECT_EQ(shape.points[1].y, 640);
  // A point below the baseline moves left: -64 * 0.375 = -24.
  EXPECT_EQ(shape.points[2].x, -128 - 24);
  EXPECT_EQ(s.slot.advance.x, 500);
  EXPECT_EQ(s.slot.metrics.width, 100);

  // A bitmap slot is left alone.
  std::vector<OB_Byte> pixels(4, 9);
  s.slot.format = OB_GLYPH_FORMAT_BITMAP;
  s.slot.bitmap.width = 2;
  s.slot.bitmap.rows = 2;
  s.slot.bitmap.pitch = 2;
  s.slot.bitmap.buffer = pixels.data();
  // Undoes the first slant while the outline is still attached to the slot, so a second slant
  // would give 304 instead of 64.
  shape.points[1] = {64, 640};
  KZ_OB_GlyphSlot_Oblique(&s.slot);
  EXPECT_EQ(shape.points[1].x, 64);
  EXPECT_EQ(s.slot.bitmap.width, 2);
  KZ_OB_GlyphSlot_Oblique(nullptr);
}
#endif

// Null arguments are enough because the answer must not depend on them.
TEST(Synthesis, FixedAnswers) {
  EXPECT_EQ(KZ_OB_Stream_OpenLZW(nullptr, nullptr), OB_Err_Unimplemented_Feature);
#if OMBREL_LEVEL_CURRENT
  EXPECT_EQ(KZ_OB_Library_SetLcdFilter(nullptr, 1), OB_Err_Unimplemented_Feature);
#endif
}

#if OMBREL_LEVEL_CURRENT

constexpr const char* kDejaVu = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

// Opens the installed font for one test. A constructor cannot use the ASSERT macros, so failures
// are only recorded here and each test must check face before using it.
struct RealFace {
  OB_Library library = nullptr;
  OB_Face face = nullptr;
  RealFace() {
    EXPECT_EQ(KZ_OB_Init_Ombrel(&library), 0);
    if (library) {
      EXPECT_EQ(KZ_OB_New_Face(library, kDejaVu, 0, &face), 0) << kDejaVu;
    }
  }
  // The face goes before the library that owns it; the checks cover a constructor that got only
  // part of the way.
  ~RealFace() {
    if (face) KZ_OB_Done_Face(face);
    if (library) KZ_OB_Done_Ombrel(library);
  }
};

TEST(Advances, RangesAndArguments) {
  RealFace f;
  ASSERT_NE(f.face, nullptr) << "fonts-dejavu-core is needed";
  const OB_UInt32 n = static_cast<OB_UInt32>(f.face->num_glyphs);
  OB_Fixed adv[4] = {};
  struct Case {
    OB_UInt32 start, count;
    OB_Error error;
  };
  // The start must be a valid glyph even when the count is zero. In 32 bits 5 + 0xFFFFFFFF wraps
  // to 4, which would pass a plain test of the sum against the glyph count, so the bounds have to
  // be checked without relying on that sum.
  const Case cases[] = {
      {0, 0, 0},
      {n, 0, OB_Err_Invalid_Glyph_Index},
      {n - 1, 1, 0},
      {n - 1, 2, OB_Err_Invalid_Glyph_Index},
      {5, 0xFFFFFFFF, OB_Err_Invalid_Glyph_Index},  // start + count wraps
      {0xFFFFFFFF, 2, OB_Err_Invalid_Glyph_Index},
  };
  for (const Case& c : cases)
    EXPECT_EQ(KZ_OB_Get_Advances(f.face, c.start, c.count, OB_LOAD_NO_SCALE, adv), c.error)
        << c.start << " " << c.count;
  EXPECT_EQ(KZ_OB_Get_Advances(nullptr, 0, 1, 0, adv), OB_Err_Invalid_Face_Handle);
  EXPECT_EQ(KZ_OB_Get_Advance(nullptr, 0, 0, adv), OB_Err_Invalid_Face_Handle);
  EXPECT_EQ(KZ_OB_Get_Advance(f.face, n, 0, adv), OB_Err_Invalid_Glyph_Index);

  // Scaling fast-path values needs a size.
  OB_Size size = f.face->size;
  // Detached only for the next two calls, then put back before the face is closed. Unscaled
  // advances stay in font units and so need no size.
  f.face->size = nullptr;
  EXPECT_EQ(KZ_OB_Get_Advances(f.face, 0, 2, OB_LOAD_NO_HINTING, adv), OB_Err_Invalid_Size_Handle);
  EXPECT_EQ(KZ_OB_Get_Advances(f.face, 0, 2, OB_LOAD_NO_SCALE, adv), 0);
  f.face->size = size;
}

// The fast entry answers unhinted, unscaled and light loads; hinted loads go
// glyph by glyph, unless only the fast answer is wanted.
TEST(Advances, FastAndSlowPaths) {
  RealFace f;
  ASSERT_NE(f.face, nullptr) << "fonts-dejavu-core is needed";
  ASSERT_EQ(KZ_OB_Set_Pixel_Sizes(f.face, 0, 17), 0);
  const OB_UInt32 count = 300;
  std::vector<OB_Fixed> adv(count);
  // Default flags ask for hinting, which the fast entry cannot answer, so the call must fail
  // rather than fall back to loading glyphs.
  EXPECT_EQ(KZ_OB_Get_Advances(f.face, 0, count, OB_ADVANCE_FLAG_FAST_ONLY, adv.data()),
            OB_Err_Unimplemented_Feature);
  for (OB_Int32 flags : {OB_LOAD_NO_HINTING, OB_LOAD_NO_SCALE, OB_LOAD_TARGET_LIGHT}) {
    std::vector<OB_Fixed> fast(count);
    // Success with the fast-only flag proves that the fast entry took the request; the same query
    // without the flag must then give identical values.
    EXPECT_EQ(KZ_OB_Get_Advances(f.face, 0, count, flags | OB_ADVANCE_FLAG_FAST_ONLY, fast.data()),
              0)
        << flags;
    ASSERT_EQ(KZ_OB_Get_Advances(f.face, 0, count, flags, adv.data()), 0) << flags;
    EXPECT_EQ(fast, adv) << flags;
  }
  // Hinted: each glyph's own hinted advance, in 16.16.
  ASSERT_EQ(KZ_OB_Get_Advances(f.face, 0, count, OB_LOAD_DEFAULT, adv.data()), 0);
  for (OB_UInt32 g = 0; g < count; g++) {
    ASSERT_EQ(KZ_OB_Load_Glyph(f.face, g, OB_LOAD_DEFAULT), 0);
    // The slot's advance has 6 fraction bits and the result has 16, hence the factor 1024: 10
    // pixels are 640 in the slot and 655360 here.
    EXPECT_EQ(adv[g], f.face->glyph->advance.x * 1024) << g;
    OB_Fixed one = 0;
    ASSERT_EQ(KZ_OB_Get_Advance(f.face, g, OB_LOAD_DEFAULT, &one), 0);
    EXPECT_EQ(one, adv[g]) << g;
  }
}

TEST(Advances, DriverWithoutFastEntry) {
  obtest::TestLibrary lib;
  mock::Driver driver("mock");
  driver.behavior.magic = "MOCK";
  ASSERT_EQ(driver.Register(lib.library), 0);
  OB_Face face = nullptr;
  ASSERT_EQ(mock::OpenMemoryFace(lib.library, &face), 0);
  OB_Fixed adv = 0;
  // These load flags succeed on the real font above, so the refusal comes from the driver having
  // no fast entry.
  EXPECT_EQ(KZ_OB_Get_Advances(face, 0, 1, OB_LOAD_NO_HINTING | OB_ADVANCE_FLAG_FAST_ONLY, &adv),
            OB_Err_Unimplemented_Feature);
  EXPECT_EQ(KZ_OB_Get_Advance(face, 0, OB_LOAD_NO_SCALE | OB_ADVANCE_FLAG_FAST_ONLY, &adv),
            OB_Err_Unimplemented_Feature);
  // Not an SFNT face: no gasp flags.
  EXPECT_EQ(KZ_OB_Get_Gasp(face, 12), -1);
  KZ_OB_Done_Face(face);
}

TEST(Gasp, RangesAndVersions) {
  RealFace f;
  ASSERT_NE(f.face, nullptr) << "fonts-dejavu-core is needed";
  // The cast is valid because the font is a TrueType file, whose face is an SFNT face. The
  // reference lets the test replace the table inside the live face.
  TT_Gasp& gasp = reinterpret_cast<SFNT_Face>(f.face)->gasp;
  const TT_Gasp kept = gasp;
  // Each entry holds the highest ppem it covers and its flags, in rising order. The first entry
  // that reaches the ppem wins, so 8 gives 0x000F and 9 gives 0x0005.
  TT_GaspRange ranges[] = {{8, 0x000F}, {16, 0x0005}, {200, 0x000A}};
  gasp.gaspRanges = ranges;
  gasp.numRanges = 3;
  struct Case {
    OB_UInt16 version;
    OB_UInt32 ppem;
    OB_Int32 flags;
  };
  // Version 0 keeps only the two low flag bits: 0x000F becomes 3, 0x0005 becomes 1 and 0x000A
  // becomes 2. A ppem above the last range gives -1. The largest value must count as unsigned;
  // taken as -1 it would match the first range.
  const Case cases[] = {
      {1, 0, 0x000F}, {1, 8, 0x000F}, {1, 9, 0x0005}, {1, 16, 0x0005}, {1, 200, 0x000A},
      {1, 201, -1},   {0, 8, 3},      {0, 12, 1},     {0, 100, 2},     {1, 0xFFFFFFFF, -1},
  };
  for (const Case& c : cases) {
    gasp.version = c.version;
    EXPECT_EQ(KZ_OB_Get_Gasp(f.face, c.ppem), c.flags) << c.version << " " << c.ppem;
  }
  gasp.numRanges = 0;
  EXPECT_EQ(KZ_OB_Get_Gasp(f.face, 8), -1);
  // Puts the face's own table back before RealFace closes the face, since ranges is a local array
  // that the face must not keep or release.
  gasp = kept;
  EXPECT_EQ(KZ_OB_Get_Gasp(nullptr, 8), -1);
}

#endif

}  // namespace
