// Sizes: size objects, the scaled metrics of every request type against an exact
// integer model, strike matching and selection, and scaled kerning.
#include <stdint.h>
#include <string.h>

#include <algorithm>

#include <gtest/gtest.h>

#include "engine/build_config.h"
#include "engine/face_internal.h"
#include "engine/memory.h"
#include "mock_modules.h"
#include "support/test_memory.h"

namespace {

// ---- exact model of the scaling ------------------------------------------------------

using i64 = int64_t;

i64 Sign(i64 v) { return v < 0 ? -1 : 1; }
i64 Abs(i64 v) { return v < 0 ? -v : v; }

// a * b / c rounded to nearest, halves away from zero; c = 0 saturates.
i64 MulDivModel(i64 a, i64 b, i64 c) {
  i64 s = Sign(a) * Sign(b) * Sign(c);
  if (c == 0) return s * 0x7FFFFFFF;
  return s * ((Abs(a) * Abs(b) + Abs(c) / 2) / Abs(c));
}
// The legacy level truncates products of large operands (|a| > 2048 or
// |b| > 0x100000) and quotients of dividends up to 0xFFFF.
i64 MulFixModel(i64 a, i64 b) {
  const bool rounded = !ombrel::build::kLegacy || (Abs(a) <= 2048 && Abs(b) <= 0x100000);
  return Sign(a) * Sign(b) * ((Abs(a) * Abs(b) + (rounded ? 0x8000 : 0)) >> 16);
}
i64 DivFixModel(i64 a, i64 b) {
  if (b == 0) return a < 0 ? -0x7FFFFFFF : 0x7FFFFFFF;
  const bool rounded = !ombrel::build::kLegacy || Abs(a) > 0xFFFF;
  return Sign(a) * Sign(b) * ((Abs(a) * 65536 + (rounded ? Abs(b) / 2 : 0)) / Abs(b));
}
// Whole pixels of 26.6 values, by integer division of the exact value.
i64 FloorPix(i64 v) { return (v >= 0 ? v / 64 : -((-v + 63) / 64)) * 64; }
i64 CeilPix(i64 v) { return -FloorPix(-v); }
i64 RoundPix(i64 v) { return FloorPix(v + 32); }

struct FaceMetrics {
  i64 upem, ascender, descender, height, max_advance;
  i64 xmin, ymin, xmax, ymax;
};

struct Expected {
  i64 x_ppem, y_ppem, x_scale, y_scale, ascender, descender, height, max_advance;
};

// The request as the face would scale it, from the definitions of the request types.
Expected Model(const FaceMetrics& f, int type, i64 width, i64 height, i64 hres, i64 vres) {
  auto pixels = [](i64 v, i64 res) { return res ? (v * res + 36) / 72 : v; };
  i64 w = 0, h = 0;
  switch (type) {
    case 0:
      w = h = f.upem;
      break;
    case 1:
      w = h = Abs(f.ascender - f.descender);
      break;
    case 2:
      w = Abs(f.xmax - f.xmin);
      h = Abs(f.ymax - f.ymin);
      break;
    case 3:
      w = Abs(f.max_advance);
      h = Abs(f.ascender - f.descender);
      break;
    default:
      break;
  }
  Expected e = {};
  i64 sw = 0, sh = 0;
  if (type == 4) {
    e.x_scale = width ? width : height;
    e.y_scale = height ? height : width;
  } else {
    sw = pixels(width, hres);
    sh = pixels(height, vres);
    if (width && height) {
      e.x_scale = DivFixModel(sw, w);
      e.y_scale = DivFixModel(sh, h);
      if (type == 3) e.x_scale = e.y_scale = std::min(e.x_scale, e.y_scale);
    } else if (width) {
      e.x_scale = e.y_scale = DivFixModel(sw, w);
      sh = MulDivModel(sw, h, w);
    } else {
      e.x_scale = e.y_scale = DivFixModel(sh, h);
      sw = MulDivModel(sh, w, h);
    }
  }
  if (type != 0) {
    sw = MulFixModel(f.upem, e.x_scale);
    sh = MulFixModel(f.upem, e.y_scale);
  }
  // Pixels per EM are kept within their 16-bit field.
  e.x_ppem = std::min<i64>((sw + 32) / 64, 0xFFFF);
  e.y_ppem = std::min<i64>((sh + 32) / 64, 0xFFFF);
  e.ascender = CeilPix(MulFixModel(f.ascender, e.y_scale));
  e.descender = FloorPix(MulFixModel(f.descender, e.y_scale));
  e.height = RoundPix(MulFixModel(f.height, e.y_scale));
  e.max_advance = RoundPix(MulFixModel(f.max_advance, e.x_scale));
  return e;
}

// The legacy level's core scaling: pixels per EM from the character size at its
// resolution, scales from whole pixels, every metric rounded to the grid.
Expected LegacyModel(const FaceMetrics& f, i64 x_ppem, i64 y_ppem) {
  Expected e = {};
  e.x_ppem = std::min<i64>(x_ppem, 0xFFFF);
  e.y_ppem = std::min<i64>(y_ppem, 0xFFFF);
  e.x_scale = DivFixModel(e.x_ppem * 64, f.upem);
  e.y_scale = DivFixModel(e.y_ppem * 64, f.upem);
  e.ascender = RoundPix(MulFixModel(f.ascender, e.y_scale));
  e.descender = RoundPix(MulFixModel(f.descender, e.y_scale));
  e.height = RoundPix(MulFixModel(f.height, e.y_scale));
  e.max_advance = RoundPix(MulFixModel(f.max_advance, e.x_scale));
  return e;
}
i64 LegacyCharPixels(i64 size, i64 resolution) { return (resolution * size / 72 + 32) / 64; }

void ExpectMetrics(const OB_Size_Metrics& m, const Expected& e) {
  EXPECT_EQ(m.x_ppem, e.x_ppem);
  EXPECT_EQ(m.y_ppem, e.y_ppem);
  EXPECT_EQ(m.x_scale, e.x_scale);
  EXPECT_EQ(m.y_scale, e.y_scale);
  EXPECT_EQ(m.ascender, e.ascender);
  EXPECT_EQ(m.descender, e.descender);
  EXPECT_EQ(m.height, e.height);
  EXPECT_EQ(m.max_advance, e.max_advance);
}

// Metrics of a font with 2048 units per EM and a wide bounding box.
const FaceMetrics kFace = {2048, 1901, -483, 2384, 2501, -2090, -948, 3673, 2524};

void ApplyFaceMetrics(OB_Face face, const FaceMetrics& f) {
  face->units_per_EM = static_cast<OB_UInt16>(f.upem);
  face->ascender = static_cast<OB_Int16>(f.ascender);
  face->descender = static_cast<OB_Int16>(f.descender);
  face->height = static_cast<OB_Int16>(f.height);
  face->max_advance_width = static_cast<OB_Int16>(f.max_advance);
  face->bbox = {static_cast<OB_Pos>(f.xmin), static_cast<OB_Pos>(f.ymin),
                static_cast<OB_Pos>(f.xmax), static_cast<OB_Pos>(f.ymax)};
}

class SizeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    driver_.behavior.setup = [](OB_Face face) {
      ApplyFaceMetrics(face, kFace);
      return OB_Err_Ok;
    };
    ASSERT_EQ(driver_.Register(lib_.library), 0);
    ASSERT_EQ(mock::OpenMemoryFace(lib_.library, &face_), 0);
  }
  void TearDown() override {
    if (face_) {
      EXPECT_EQ(KZ_OB_Done_Face(face_), 0);
    }
  }

  mock::Driver driver_{"d"};
  obtest::TestLibrary lib_;
  OB_Face face_ = nullptr;
};

// ---- requests --------------------------------------------------------------------------

TEST_F(SizeTest, CharacterSizesAndResolutions) {
  struct Case {
    OB_Int32 w, h;
    OB_UInt32 hres, vres;
    // the request Set_Char_Size makes of them
    i64 rw, rh, rhres, rvres;
    // the resolutions at the legacy level, where a zero one becomes 72 by itself
    i64 legacy_hres, legacy_vres;
  } cases[] = {
      {0, 12 * 64, 0, 0, 12 * 64, 12 * 64, 72, 72, 72, 72},  // 12 points at 72 dpi: 12 pixels
      {12 * 64, 0, 96, 0, 12 * 64, 12 * 64, 96, 96, 96, 72},
      {10 * 64, 12 * 64, 0, 300, 10 * 64, 12 * 64, 300, 300, 72, 300},
      {10 * 64, 12 * 64, 72, 144, 10 * 64, 12 * 64, 72, 144, 72, 144},
      {10, 0, 72, 72, 64, 64, 72, 72, 72, 72},  // less than one point: one point
      {-5, 20, 72, 72, 64, 64, 72, 72, 72, 72},
      {1000 * 64, 1 * 64, 600, 600, 1000 * 64, 64, 600, 600, 600, 600},
      // 64-bit products
      {4000 * 64, 4000 * 64, 9600, 9600, 4000 * 64, 4000 * 64, 9600, 9600, 9600, 9600},
      {15 * 64 + 13, 15 * 64 + 13, 97, 97, 15 * 64 + 13, 15 * 64 + 13, 97, 97, 97, 97},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.w << "x" << c.h << " @" << c.hres << "x" << c.vres);
    ASSERT_EQ(KZ_OB_Set_Char_Size(face_, c.w, c.h, c.hres, c.vres), 0);
    Expected e = ombrel::build::kLegacy ? LegacyModel(kFace, LegacyCharPixels(c.rw, c.legacy_hres),
                                                      LegacyCharPixels(c.rh, c.legacy_vres))
                                        : Model(kFace, 0, c.rw, c.rh, c.rhres, c.rvres);
    ExpectMetrics(face_->size->metrics, e);
  }
  // Anchors computed by hand: 12 points at 72 and at 96 dpi.
  ASSERT_EQ(KZ_OB_Set_Char_Size(face_, 0, 12 * 64, 0, 0), 0);
  EXPECT_EQ(face_->size->metrics.x_ppem, 12);
  EXPECT_EQ(face_->size->metrics.y_ppem, 12);
  ASSERT_EQ(KZ_OB_Set_Char_Size(face_, 12 * 64, 12 * 64, 96, 96), 0);
  EXPECT_EQ(face_->size->metrics.y_ppem, 16);
  EXPECT_EQ(face_->size->metrics.y_scale, 0x8000);  // 16 * 64 / 2048 in 16.16
}

TEST_F(SizeTest, PixelSizes) {
  struct Case {
    OB_UInt32 w, h;
    i64 pw, ph;
  } cases[] = {
      {0, 0, 1, 1},
      {0, 17, 17, 17},
      {17, 0, 17, 17},
      {10, 20, 10, 20},
      {70000, 3, 0xFFFF, 3},  // capped at 65535 pixels
      {0xFFFFFFFF, 0xFFFF, 0xFFFF, 0xFFFF},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.w << "x" << c.h);
    ASSERT_EQ(KZ_OB_Set_Pixel_Sizes(face_, c.w, c.h), 0);
    ExpectMetrics(face_->size->metrics, ombrel::build::kLegacy
                                            ? LegacyModel(kFace, c.pw, c.ph)
                                            : Model(kFace, 0, c.pw << 6, c.ph << 6, 0, 0));
  }
  ASSERT_EQ(KZ_OB_Set_Pixel_Sizes(face_, 0, 0), 0);
  EXPECT_EQ(face_->size->metrics.x_ppem, 1);
  EXPECT_EQ(face_->size->metrics.y_ppem, 1);
}

#if OMBREL_LEVEL_LEGACY

// The legacy core scales the size, then hands the sizes it settled on to the
// driver's entries, whose errors come back.
TEST_F(SizeTest, DriverSizeEntriesAreUsed) {
  struct Seen {
    OB_Size size;
    OB_F26Dot6 w, h;
    OB_UInt32 hres, vres;
    OB_UInt16 x_ppem;
  };
  static Seen seen;
  driver_.clazz.clazz.set_char_sizes = [](OB_Size size, OB_F26Dot6 w, OB_F26Dot6 h, OB_UInt32 hres,
                                          OB_UInt32 vres) -> OB_Error {
    seen = {size, w, h, hres, vres, size->metrics.x_ppem};
    return OB_Err_Invalid_PPem;
  };
  driver_.clazz.clazz.set_pixel_sizes = [](OB_Size size, OB_UInt32 w, OB_UInt32 h) -> OB_Error {
    seen = {size, static_cast<OB_F26Dot6>(w), static_cast<OB_F26Dot6>(h), 0,
            0,    size->metrics.x_ppem};
    return OB_Err_Invalid_Table;
  };
  EXPECT_EQ(KZ_OB_Set_Char_Size(face_, 0, 10, 96, 0), OB_Err_Invalid_PPem);
  EXPECT_EQ(seen.size, face_->size);
  EXPECT_EQ(seen.w, 64);
  EXPECT_EQ(seen.h, 64);
  EXPECT_EQ(seen.hres, 96u);
  EXPECT_EQ(seen.vres, 72u);
  EXPECT_EQ(seen.x_ppem, 1);  // the core's scaling comes first
  // Pixels per EM beyond their 16-bit field stop at its top.
  EXPECT_EQ(KZ_OB_Set_Char_Size(face_, 0x7FFFFFFF, 64, 9600, 72), OB_Err_Invalid_PPem);
  EXPECT_EQ(face_->size->metrics.x_ppem, 0xFFFF);
  EXPECT_EQ(face_->size->metrics.y_ppem, 1);
  EXPECT_EQ(face_->size->metrics.x_scale, DivFixModel(0xFFFF * 64, kFace.upem));
  EXPECT_EQ(KZ_OB_Set_Pixel_Sizes(face_, 0, 9), OB_Err_Invalid_Table);
  EXPECT_EQ(seen.w, 9);
  EXPECT_EQ(seen.h, 9);
  EXPECT_EQ(seen.x_ppem, 9);
  EXPECT_EQ(KZ_OB_Set_Pixel_Sizes(face_, 70000, 0), OB_Err_Invalid_Table);
  EXPECT_EQ(seen.w, 0xFFFF);
  EXPECT_EQ(seen.h, 0xFFFF);

  // A face without an active size or without a driver answers 35.
  OB_Size active = face_->size;
  face_->size = nullptr;
  EXPECT_EQ(KZ_OB_Set_Char_Size(face_, 0, 12 * 64, 72, 72), OB_Err_Invalid_Face_Handle);
  EXPECT_EQ(KZ_OB_Set_Pixel_Sizes(face_, 12, 12), OB_Err_Invalid_Face_Handle);
  face_->size = active;
  OB_Driver driver = face_->driver;
  face_->driver = nullptr;
  EXPECT_EQ(KZ_OB_Set_Char_Size(face_, 0, 12 * 64, 72, 72), OB_Err_Invalid_Face_Handle);
  EXPECT_EQ(KZ_OB_Set_Pixel_Sizes(face_, 12, 12), OB_Err_Invalid_Face_Handle);
  face_->driver = driver;
  EXPECT_EQ(KZ_OB_Set_Char_Size(nullptr, 64, 64, 72, 72), OB_Err_Invalid_Face_Handle);
  EXPECT_EQ(KZ_OB_Set_Pixel_Sizes(nullptr, 1, 1), OB_Err_Invalid_Face_Handle);
}

#else

TEST_F(SizeTest, RequestTypes) {
  struct Case {
    OB_Int32 type, width, height;
    OB_UInt32 hres, vres;
  } cases[] = {
      {1, 16 * 64, 16 * 64, 0, 0},   {1, 16 * 64, 0, 0, 0},       {1, 0, 16 * 64, 0, 0},
      {2, 20 * 64, 10 * 64, 0, 0},   {2, 0, 30 * 64, 72, 72},     {2, 12 * 64, 0, 96, 96},
      {3, 20 * 64, 10 * 64, 0, 0},   {3, 10 * 64, 20 * 64, 0, 0}, {3, 0, 10 * 64, 0, 0},
      {3, 8 * 64, 11 * 64, 120, 90}, {0, 13 * 64 + 7, 0, 0, 0},   {1, 9 * 64, 14 * 64, 300, 72},
      {4, 0x8000, 0x4000, 0, 0},     {4, 0, 0x12345, 0, 0},       {4, 0x23456, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "type " << c.type << " " << c.width << "x" << c.height
                                    << " @" << c.hres << "x" << c.vres);
    OB_Size_RequestRec req = {c.type, c.width, c.height, c.hres, c.vres};
    ASSERT_EQ(KZ_OB_Request_Size(face_, &req), 0);
    ExpectMetrics(face_->size->metrics, Model(kFace, c.type, c.width, c.height, c.hres, c.vres));
  }

  // A cell of 20 x 10 pixels: both axes take the smaller scale, that of the height.
  OB_Size_RequestRec cell = {OB_SIZE_REQUEST_TYPE_CELL, 20 * 64, 10 * 64, 0, 0};
  ASSERT_EQ(KZ_OB_Request_Size(face_, &cell), 0);
  EXPECT_EQ(face_->size->metrics.x_scale, face_->size->metrics.y_scale);
  EXPECT_EQ(face_->size->metrics.y_scale, DivFixModel(10 * 64, 1901 + 483));
}

TEST_F(SizeTest, BadRequests) {
  OB_Size_RequestRec req = {OB_SIZE_REQUEST_TYPE_NOMINAL, 64, 64, 0, 0};
  EXPECT_EQ(KZ_OB_Request_Size(nullptr, &req), OB_Err_Invalid_Face_Handle);
  EXPECT_EQ(KZ_OB_Request_Size(face_, nullptr), OB_Err_Invalid_Argument);
  const OB_Size_RequestRec bad[] = {
      {-1, 64, 64, 0, 0}, {5, 64, 64, 0, 0}, {0, -64, 64, 0, 0}, {0, 64, -1, 0, 0}};
  OB_Size_Metrics before = face_->size->metrics;
  for (const OB_Size_RequestRec& r : bad) {
    OB_Size_RequestRec copy = r;
    EXPECT_EQ(KZ_OB_Request_Size(face_, &copy), OB_Err_Invalid_Argument);
  }
  EXPECT_EQ(memcmp(&before, &face_->size->metrics, sizeof before), 0);
  EXPECT_EQ(KZ_OB_Set_Char_Size(nullptr, 64, 64, 72, 72), OB_Err_Invalid_Face_Handle);
  EXPECT_EQ(KZ_OB_Set_Pixel_Sizes(nullptr, 1, 1), OB_Err_Invalid_Face_Handle);
}

TEST_F(SizeTest, DriverRequestSizeIsUsed) {
  static OB_Size_RequestRec seen;
  static OB_Size seen_size;
  driver_.clazz.clazz.request_size = [](OB_Size size, OB_Size_Request req) -> OB_Error {
    seen = *req;
    seen_size = size;
    return OB_Err_Invalid_PPem;
  };
  EXPECT_EQ(KZ_OB_Set_Pixel_Sizes(face_, 0, 9), OB_Err_Invalid_PPem);
  EXPECT_EQ(seen_size, face_->size);
  EXPECT_EQ(seen.type, OB_SIZE_REQUEST_TYPE_NOMINAL);
  EXPECT_EQ(seen.width, 9 * 64);
  EXPECT_EQ(seen.height, 9 * 64);
  EXPECT_EQ(seen.horiResolution, 0u);
  EXPECT_EQ(face_->size->metrics.x_ppem, 0);  // left to the driver
}

#endif

TEST_F(SizeTest, FaceThatIsNotScalable) {
  face_->face_flags &= ~OB_FACE_FLAG_SCALABLE;
  ASSERT_EQ(KZ_OB_Set_Char_Size(face_, 0, 12 * 64, 72, 72), 0);
  const OB_Size_Metrics& m = face_->size->metrics;
  EXPECT_EQ(m.x_scale, 0x10000);
  EXPECT_EQ(m.y_scale, 0x10000);
  // The legacy core sets the pixels per EM of every face; the others leave them.
  EXPECT_EQ(m.x_ppem, ombrel::build::kLegacy ? 12 : 0);
  EXPECT_EQ(m.ascender, 0);
  EXPECT_EQ(m.height, 0);
  EXPECT_EQ(m.max_advance, 0);
}

// ---- size objects ------------------------------------------------------------------------

TEST_F(SizeTest, NewDoneAndActivate) {
  OB_Size first = face_->size;
  OB_Size second = nullptr, third = nullptr;
  EXPECT_EQ(KZ_OB_New_Size(nullptr, &second), OB_Err_Invalid_Face_Handle);
  EXPECT_EQ(KZ_OB_New_Size(face_, nullptr), OB_Err_Invalid_Size_Handle);
  OB_FaceRec orphan = {};
  second = reinterpret_cast<OB_Size>(1);
  EXPECT_EQ(KZ_OB_New_Size(&orphan, &second), OB_Err_Invalid_Driver_Handle);

  ASSERT_EQ(KZ_OB_New_Size(face_, &second), 0);
  ASSERT_EQ(KZ_OB_New_Size(face_, &third), 0);
  EXPECT_EQ(second->face, face_);
  EXPECT_EQ(face_->size, first);  // a new size is not activated

  EXPECT_EQ(KZ_OB_Activate_Size(nullptr), OB_Err_Invalid_Argument);
  OB_SizeRec stray = {};
  EXPECT_EQ(KZ_OB_Activate_Size(&stray), OB_Err_Invalid_Argument);
  stray.face = &orphan;
  EXPECT_EQ(KZ_OB_Activate_Size(&stray), OB_Err_Invalid_Argument);
  ASSERT_EQ(KZ_OB_Activate_Size(third), 0);
  EXPECT_EQ(face_->size, third);

  // Deleting a size that is not active keeps the active one.
  ASSERT_EQ(KZ_OB_Done_Size(second), 0);
  EXPECT_EQ(face_->size, third);
  // Deleting the active size makes the first remaining one active.
  ASSERT_EQ(KZ_OB_Done_Size(third), 0);
  EXPECT_EQ(face_->size, first);
  ASSERT_EQ(KZ_OB_Done_Size(first), 0);
  EXPECT_EQ(face_->size, nullptr);
  EXPECT_EQ(driver_.behavior.size_dones, 3);

  // Without an active size, the calls that need it answer 36 (35 for the legacy
  // core's size setting).
  EXPECT_EQ(KZ_OB_Set_Char_Size(face_, 0, 12 * 64, 72, 72),
            ombrel::build::kLegacy ? OB_Err_Invalid_Face_Handle : OB_Err_Invalid_Size_Handle);
#if !OMBREL_LEVEL_LEGACY
  OB_Size_RequestRec req = {OB_SIZE_REQUEST_TYPE_SCALES, 0x10000, 0x10000, 0, 0};
  EXPECT_EQ(KZ_OB_Request_Size(face_, &req), OB_Err_Invalid_Size_Handle);
#endif
  OB_Vector v;
  EXPECT_EQ(KZ_OB_Get_Kerning(face_, 1, 2, OB_KERNING_UNFITTED, &v), OB_Err_Invalid_Size_Handle);

  EXPECT_EQ(KZ_OB_Done_Size(nullptr), OB_Err_Invalid_Size_Handle);
  stray.face = nullptr;
  EXPECT_EQ(KZ_OB_Done_Size(&stray), OB_Err_Invalid_Face_Handle);
  stray.face = &orphan;
  EXPECT_EQ(KZ_OB_Done_Size(&stray), OB_Err_Invalid_Driver_Handle);
  stray.face = face_;
  EXPECT_EQ(KZ_OB_Done_Size(&stray), OB_Err_Invalid_Size_Handle);  // not in the list
}

TEST_F(SizeTest, FailedSizeInitFreesEverything) {
  long live = lib_.mem.live;
  driver_.behavior.init_size_error = OB_Err_Invalid_Table;
  OB_Size size = reinterpret_cast<OB_Size>(1);
  EXPECT_EQ(KZ_OB_New_Size(face_, &size), OB_Err_Invalid_Table);
  EXPECT_EQ(size, nullptr);
  EXPECT_EQ(lib_.mem.live, live);
  EXPECT_EQ(face_->sizes_list.head, face_->sizes_list.tail);  // the first size only
}

// ---- strikes (the legacy core neither matches nor selects them) --------------------------

#if !OMBREL_LEVEL_LEGACY

// A bitmap-only face with the strikes given (square, whole pixels unless stated).
class StrikeTest : public ::testing::Test {
 protected:
  static inline std::vector<OB_Bitmap_Size> strikes;
  static inline bool scalable = false;

  void Open() {
    driver_.behavior.setup = [](OB_Face face) -> OB_Error {
      OB_Error error = 0;
      face->available_sizes =
          ob::NewArray<OB_Bitmap_Size>(face->memory, static_cast<OB_Int32>(strikes.size()), &error);
      if (error) return error;
      for (size_t i = 0; i < strikes.size(); i++) face->available_sizes[i] = strikes[i];
      face->num_fixed_sizes = static_cast<OB_Int32>(strikes.size());
      face->face_flags |= OB_FACE_FLAG_FIXED_SIZES;
      if (!scalable) face->face_flags &= ~OB_FACE_FLAG_SCALABLE;
      ApplyFaceMetrics(face, kFace);
      return OB_Err_Ok;
    };
    ASSERT_EQ(driver_.Register(lib_.library), 0);
    ASSERT_EQ(mock::OpenMemoryFace(lib_.library, &face_), 0);
  }
  void TearDown() override {
    if (face_) {
      EXPECT_EQ(KZ_OB_Done_Face(face_), 0);
    }
  }
  static OB_Bitmap_Size Square(OB_Pos px26, OB_Int16 height) {
    return {height, static_cast<OB_Int16>(px26 >> 6), px26, px26, px26};
  }

  mock::Driver driver_{"bitmaps"};
  obtest::TestLibrary lib_;
  OB_Face face_ = nullptr;
};

TEST_F(StrikeTest, MatchingRoundsToWholePixels) {
  strikes = {Square(13 << 6, 15), Square(15 << 6, 17), {19, 8, 16 << 6, 8 << 6, 16 << 6}};
  scalable = false;
  Open();
  // 14 pixels: no strike.
  EXPECT_EQ(KZ_OB_Set_Pixel_Sizes(face_, 14, 14), OB_Err_Invalid_Pixel_Size);
  // 15.4 pixels rounds to 15.
  OB_Size_RequestRec req = {OB_SIZE_REQUEST_TYPE_NOMINAL, 986, 986, 0, 0};
  ASSERT_EQ(KZ_OB_Request_Size(face_, &req), 0);
  const OB_Size_Metrics& m = face_->size->metrics;
  EXPECT_EQ(m.x_ppem, 15);
  EXPECT_EQ(m.y_ppem, 15);
  EXPECT_EQ(m.x_scale, 0x10000);
  EXPECT_EQ(m.y_scale, 0x10000);
  EXPECT_EQ(m.ascender, 15 << 6);
  EXPECT_EQ(m.descender, 0);
  EXPECT_EQ(m.height, 17 << 6);
  EXPECT_EQ(m.max_advance, 15 << 6);
  // A height alone stands for both; the width must match too.
  ASSERT_EQ(KZ_OB_Set_Pixel_Sizes(face_, 0, 13), 0);
  EXPECT_EQ(m.y_ppem, 13);
  EXPECT_EQ(KZ_OB_Set_Pixel_Sizes(face_, 16, 16), OB_Err_Invalid_Pixel_Size);
  ASSERT_EQ(KZ_OB_Set_Pixel_Sizes(face_, 8, 16), 0);
  EXPECT_EQ(m.x_ppem, 8);
  EXPECT_EQ(m.y_ppem, 16);
  EXPECT_EQ(m.height, 19 << 6);
  // 13 points at 72 dpi match the first strike.
  ASSERT_EQ(KZ_OB_Set_Char_Size(face_, 0, 13 * 64, 72, 72), 0);
  EXPECT_EQ(m.y_ppem, 13);
  // Strike matching knows nominal requests only.
  req = {OB_SIZE_REQUEST_TYPE_REAL_DIM, 15 << 6, 15 << 6, 0, 0};
  EXPECT_EQ(KZ_OB_Request_Size(face_, &req), OB_Err_Unimplemented_Feature);
}

TEST_F(StrikeTest, SelectSize) {
  strikes = {Square(10 << 6, 12), Square(20 << 6, 23)};
  scalable = true;
  Open();
  EXPECT_EQ(KZ_OB_Select_Size(nullptr, 0), OB_Err_Invalid_Face_Handle);
  EXPECT_EQ(KZ_OB_Select_Size(face_, -1), OB_Err_Invalid_Argument);
  EXPECT_EQ(KZ_OB_Select_Size(face_, 2), OB_Err_Invalid_Argument);
  ASSERT_EQ(KZ_OB_Select_Size(face_, 1), 0);
  // A scalable face with strikes scales its metrics to the strike.
  const OB_Size_Metrics& m = face_->size->metrics;
  EXPECT_EQ(m.x_ppem, 20);
  EXPECT_EQ(m.x_scale, DivFixModel(20 << 6, 2048));
  EXPECT_EQ(m.ascender, CeilPix(MulFixModel(1901, m.y_scale)));
  EXPECT_EQ(m.descender, FloorPix(MulFixModel(-483, m.y_scale)));
  // A scalable face is scaled, not matched against its strikes.
  ASSERT_EQ(KZ_OB_Set_Pixel_Sizes(face_, 14, 14), 0);
  EXPECT_EQ(m.y_ppem, 14);

  // The driver's select_size decides, and its errors come back.
  static OB_UInt32 seen_index;
  driver_.clazz.clazz.select_size = [](OB_Size, OB_UInt32 index) -> OB_Error {
    seen_index = index;
    return OB_Err_Invalid_Table;
  };
  EXPECT_EQ(KZ_OB_Select_Size(face_, 1), OB_Err_Invalid_Table);
  EXPECT_EQ(seen_index, 1u);

  face_->face_flags &= ~OB_FACE_FLAG_FIXED_SIZES;
  EXPECT_EQ(KZ_OB_Select_Size(face_, 0), OB_Err_Invalid_Face_Handle);
}

#endif

// ---- kerning ------------------------------------------------------------------------------

TEST(Kerning, ModesAndDamping) {
  mock::Driver d("d");
  obtest::TestLibrary lib;
  d.behavior.kerning = [](OB_Face, OB_UInt32 left, OB_UInt32, OB_Vector* v) -> OB_Error {
    if (left == 99) return OB_Err_Invalid_Table;
    v->x = -300;
    v->y = 300;
    return OB_Err_Ok;
  };
  ASSERT_EQ(d.Register(lib.library), 0);
  OB_Face face = nullptr;
  ASSERT_EQ(mock::OpenMemoryFace(lib.library, &face), 0);  // 1000 units per EM
  OB_Vector v;

  ASSERT_EQ(KZ_OB_Set_Pixel_Sizes(face, 10, 40), 0);
  const i64 xs = DivFixModel(10 * 64, 1000), ys = DivFixModel(40 * 64, 1000);
  ASSERT_EQ(face->size->metrics.x_scale, xs);

  ASSERT_EQ(KZ_OB_Get_Kerning(face, 1, 2, OB_KERNING_UNSCALED, &v), 0);
  EXPECT_EQ(v.x, -300);
  EXPECT_EQ(v.y, 300);
  ASSERT_EQ(KZ_OB_Get_Kerning(face, 1, 2, OB_KERNING_UNFITTED, &v), 0);
  EXPECT_EQ(v.x, MulFixModel(-300, xs));  // -192
  EXPECT_EQ(v.y, MulFixModel(300, ys));
  // Default mode: below 25 ppem the value is damped by ppem / 25 before rounding.
  ASSERT_EQ(KZ_OB_Get_Kerning(face, 1, 2, OB_KERNING_DEFAULT, &v), 0);
  EXPECT_EQ(v.x, RoundPix(MulDivModel(MulFixModel(-300, xs), 10, 25)));  // -64, not -192
  EXPECT_EQ(v.x, -64);
  EXPECT_EQ(v.y, RoundPix(MulFixModel(300, ys)));  // 40 ppem: not damped

  // Driver errors come back unchanged, with the vector cleared first.
  v = {5, 5};
  EXPECT_EQ(KZ_OB_Get_Kerning(face, 99, 2, OB_KERNING_DEFAULT, &v), OB_Err_Invalid_Table);
  EXPECT_EQ(v.x, 0);

  EXPECT_EQ(KZ_OB_Get_Kerning(nullptr, 1, 2, 0, &v), OB_Err_Invalid_Face_Handle);
  EXPECT_EQ(KZ_OB_Get_Kerning(face, 1, 2, 0, nullptr), OB_Err_Invalid_Argument);
  // A driver without kerning answers 0 with a zero vector.
  d.clazz.clazz.get_kerning = nullptr;
  v = {5, 5};
  EXPECT_EQ(KZ_OB_Get_Kerning(face, 1, 2, OB_KERNING_DEFAULT, &v), 0);
  EXPECT_EQ(v.x, 0);
  EXPECT_EQ(v.y, 0);
  EXPECT_EQ(KZ_OB_Done_Face(face), 0);
}

// ---- vertical metrics -------------------------------------------------------------------------

TEST(VerticalMetrics, Synthesis) {
  struct Case {
    OB_Pos height, bearing_x, bearing_y, advance_x, advance;
    OB_Pos vbx, vby, vadv;
  } cases[] = {
      // h = height - bearingY for a positive bearing
      {640, 64, 512, 700, 1000, 64 - 350, (1000 - 128) / 2, 1000},
      // a negative bearing: h = max(height, bearingY)
      {640, 0, -100, 600, 900, -300, (900 - 640) / 2, 900},
      // advance 0 becomes h * 12 / 10
      {500, 10, 0, 401, 0, 10 - 200, (600 - 500) / 2, 600},
      {640, 0, 600, 0, 0, 0, (48 - 40) / 2, 48},
  };
  for (const Case& c : cases) {
    OB_Glyph_Metrics m = {};
    m.height = c.height;
    m.horiBearingX = c.bearing_x;
    m.horiBearingY = c.bearing_y;
    m.horiAdvance = c.advance_x;
    OB_Metrics_FillVertical(&m, c.advance);
    EXPECT_EQ(m.vertBearingX, c.vbx);
    EXPECT_EQ(m.vertBearingY, c.vby);
    EXPECT_EQ(m.vertAdvance, c.vadv);
    EXPECT_EQ(m.height, c.height);
  }
}

}  // namespace
