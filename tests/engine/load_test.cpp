// Glyph loading through mock drivers, a mock auto-hinter and mock renderers: the
// load-flag rewrites and the choice of loader, embedded bitmaps first, metric
// snapping, advances, the face transform, rendering on load, the character load,
// sub-glyph queries and slot bitmap ownership.
#include <gtest/gtest.h>

#include <string.h>

#include <vector>

#include "engine/build_config.h"
#include "engine/face_internal.h"
#include "engine/memory.h"
#include "engine/objects.h"
#include "mock_modules.h"
#include "ombrel/bitmap.h"
#include "ombrel/render.h"
#include "support/test_memory.h"

namespace cfg = ombrel::build;

namespace {

// ---- what the mock loaders do --------------------------------------------------------

struct Call {
  OB_UInt32 index;
  OB_Int32 flags;
  OB_Int32 transform_flags;  // the face's, while the call ran
};

struct LoadScript {
  OB_Error error = 0;       // answer of a full load
  bool has_bitmap = false;  // an embedded bitmap exists for the active size
  bool own_bitmap = true;   // the bitmap is allocated in the slot, else borrowed
  OB_UInt32 format = OB_GLYPH_FORMAT_OUTLINE;
  OB_Glyph_Metrics metrics = {0, 0, 0, 0, 0, 0, 0, 0};
  OB_Fixed linear_hori = 0, linear_vert = 0;
  std::vector<OB_Vector> points;
  std::vector<OB_Byte> tags;
  std::vector<OB_Int16> contours;
  std::vector<OB_SubGlyphRec> subglyphs;
  OB_Byte borrowed[8] = {1, 2, 3, 4, 5, 6, 7, 8};

  std::vector<Call> driver_calls;
  std::vector<Call> hinter_calls;
  OB_Error hinter_error = 0;
};

LoadScript* g_script = nullptr;

void FillSlot(OB_GlyphSlot slot, OB_UInt32 format) {
  LoadScript& s = *g_script;
  slot->format = format;
  slot->metrics = s.metrics;
  slot->linearHoriAdvance = s.linear_hori;
  slot->linearVertAdvance = s.linear_vert;
  if (format == OB_GLYPH_FORMAT_OUTLINE) {
    slot->outline.n_points = static_cast<OB_Int16>(s.points.size());
    slot->outline.n_contours = static_cast<OB_Int16>(s.contours.size());
    slot->outline.points = s.points.data();
    slot->outline.tags = s.tags.data();
    slot->outline.contours = s.contours.data();
  } else if (format == OB_GLYPH_FORMAT_COMPOSITE) {
    slot->num_subglyphs = static_cast<OB_UInt32>(s.subglyphs.size());
    slot->subglyphs = s.subglyphs.data();
  } else if (format == OB_GLYPH_FORMAT_BITMAP) {
    slot->bitmap.rows = 2;
    slot->bitmap.width = 4;
    slot->bitmap.pitch = 4;
    slot->bitmap.pixel_mode = OB_PIXEL_MODE_GRAY;
    slot->bitmap.num_grays = 256;
    if (s.own_bitmap) {
      if (OB_GlyphSlot_AllocateBitmap(slot, 8) == 0) memcpy(slot->bitmap.buffer, s.borrowed, 8);
    } else {
      OB_GlyphSlot_AttachBitmap(slot, s.borrowed);
    }
  }
}

OB_Int32 TransformFlags(OB_GlyphSlot slot) { return slot->face->internal->transform_flags; }

OB_Error DriverLoad(OB_GlyphSlot slot, OB_Size, OB_UInt32 index, OB_Int32 flags) {
  LoadScript& s = *g_script;
  s.driver_calls.push_back({index, flags, TransformFlags(slot)});
  if (flags & OB_LOAD_SBITS_ONLY) {
    if (!s.has_bitmap) return OB_Err_Invalid_Argument;
    FillSlot(slot, OB_GLYPH_FORMAT_BITMAP);
    return 0;
  }
  if (s.error) return s.error;
  FillSlot(slot, s.format);
  return 0;
}

OB_Error HinterLoad(OB_Module, OB_GlyphSlot slot, OB_Size, OB_UInt32 index, OB_Int32 flags) {
  LoadScript& s = *g_script;
  s.hinter_calls.push_back({index, flags, TransformFlags(slot)});
  if (s.hinter_error) return s.hinter_error;
  FillSlot(slot, OB_GLYPH_FORMAT_OUTLINE);
  return 0;
}

const OB_AutoHinter_Interface kHinterInterface = {nullptr, nullptr, nullptr, HinterLoad};

const OB_Module_Class kHinterClass = {
    OB_MODULE_HINTER, sizeof(OB_ModuleRec), "mock-hinter", 0x10000,
    0x20000,          &kHinterInterface,    nullptr,       nullptr,
    nullptr};

// ---- renderers that record what the core asks of them -----------------------------------

struct RenderLog {
  std::vector<OB_UInt32> modes;
  std::vector<OB_Matrix> matrices;
  std::vector<OB_Vector> deltas;
  OB_Error transform_error = 0;
};
RenderLog* g_render = nullptr;

OB_Error RecordRender(OB_Renderer, OB_GlyphSlot, OB_UInt32 mode, const OB_Vector*) {
  g_render->modes.push_back(mode);
  return 0;
}

OB_Error RecordTransform(OB_Renderer, OB_GlyphSlot, const OB_Matrix* matrix,
                         const OB_Vector* delta) {
  g_render->matrices.push_back(*matrix);
  g_render->deltas.push_back(*delta);
  return g_render->transform_error;
}

// A library with one mock driver (optionally a hinter and an outline renderer) and
// an open face at 20 pixels.
struct Rig {
  obtest::TestLibrary lib;
  LoadScript script;
  RenderLog render_log;
  mock::Driver driver;
  mock::Renderer renderer{"mock-render", OB_GLYPH_FORMAT_OUTLINE};
  OB_Face face = nullptr;

  explicit Rig(OB_UInt32 driver_flags = 0, bool hinter = false, bool with_renderer = false,
               bool renderer_transforms = true)
      : driver("mock-load", driver_flags) {
    g_script = &script;
    g_render = &render_log;
    driver.clazz.clazz.load_glyph = DriverLoad;
    EXPECT_EQ(driver.Register(lib.library), 0);
    if (hinter) {
      EXPECT_EQ(KZ_OB_Add_Module(lib.library, &kHinterClass), 0);
    }
    if (with_renderer) {
      renderer.clazz.clazz.render_glyph = RecordRender;
      if (renderer_transforms) renderer.clazz.clazz.transform_glyph = RecordTransform;
      EXPECT_EQ(renderer.Register(lib.library), 0);
    }
    EXPECT_EQ(mock::OpenMemoryFace(lib.library, &face), 0);
    if (face) {
      EXPECT_EQ(KZ_OB_Set_Pixel_Sizes(face, 20, 20), 0);
    }
    // One square contour, in 26.6.
    script.points = {{64, 0}, {64, 640}, {576, 640}, {576, 0}};
    script.tags = {1, 1, 1, 1};
    script.contours = {3};
  }
  ~Rig() {
    if (face) KZ_OB_Done_Face(face);
  }
  OB_GlyphSlot slot() const { return face->glyph; }
};

// ---- which loader runs, with which flags ----------------------------------------------

struct FlagCase {
  const char* name;
  OB_Int32 flags;
  OB_UInt32 driver_flags;  // extra driver class flags
  bool hinter;             // a hinter module is registered
  OB_Int32 face_flags;     // added to the face
  bool prefer;             // the face's prefer-auto-hinter byte
  OB_Matrix matrix;        // face transform
  // Expected, current level then older level: 'd' driver, 'h' hinter, 'b' the
  // driver's embedded bitmap (no hinter call), 'H' an embedded-bitmap try then the hinter.
  char who, who_older;
  OB_Int32 seen;  // flags the loader that ran received
  // The legacy level where it differs from the older one (it has no transform
  // test, no target modes, no never-the-auto-hinter flag, no prefer byte and
  // no embedded-bitmap attempt); its hinter then receives the flags as given.
  char who_legacy = 0;
};

constexpr OB_Matrix kIdentity = {0x10000, 0, 0, 0x10000};
constexpr OB_Matrix kSlant = {0x10000, 0x3000, 0, 0x10000};
constexpr OB_Matrix kRotate = {0xB505, -0xB505, 0xB505, 0xB505};
constexpr OB_Matrix kQuarter = {0, -0x10000, 0x10000, 0};
constexpr OB_Matrix kFlip = {0x10000, 0, 0, -0x10000};
constexpr OB_Matrix kZero = {0, 0, 0, 0};

TEST(LoadGlyph, FlagRewritesAndLoaderChoice) {
  const OB_UInt32 H = OB_MODULE_DRIVER_HAS_HINTER;
  const FlagCase cases[] = {
      {"no hinter", 0, 0, false, 0, false, kIdentity, 'd', 'd', 0},
      {"driver without own hinting", 0, 0, true, 0, false, kIdentity, 'h', 'h', 0},
      {"driver with own hinting", 0, H, true, 0, false, kIdentity, 'd', 'd', 0},
      {"forced", OB_LOAD_FORCE_AUTOHINT, H, true, 0, false, kIdentity, 'h', 'h', 0x20},
      {"light target", OB_LOAD_TARGET_LIGHT, H, true, 0, false, kIdentity, 'h', 'h', 0x10000, 'd'},
      {"mono target", OB_LOAD_TARGET_MONO, H, true, 0, false, kIdentity, 'd', 'd', 0x20000},
      {"prefer byte", 0, H, true, 0, true, kIdentity, 'h', 'h', 0, 'd'},
      {"no hinting", OB_LOAD_NO_HINTING | OB_LOAD_FORCE_AUTOHINT, 0, true, 0, false, kIdentity, 'd',
       'd', 0x22},
      {"never the auto-hinter", OB_LOAD_NO_AUTOHINT | OB_LOAD_FORCE_AUTOHINT, 0, true, 0, false,
       kIdentity, 'd', 'd', 0x8020, 'h'},
      {"no scale", OB_LOAD_NO_SCALE | OB_LOAD_RENDER, 0, true, 0, false, kIdentity, 'd', 'd', 0xB},
      {"no recursion", OB_LOAD_NO_RECURSE, 0, true, 0, false, kIdentity, 'd', 'd', 0xC0B},
      {"driver without outlines", 0, OB_MODULE_DRIVER_NO_OUTLINES, true, 0, false, kIdentity, 'd',
       'd', 0},
      {"tricky face", 0, 0, true, OB_FACE_FLAG_TRICKY, false, kIdentity, 'd', 'h', 0},
      {"rotated", OB_LOAD_FORCE_AUTOHINT, 0, true, 0, false, kRotate, 'd', 'd', 0x20, 'h'},
      {"slanted", 0, 0, true, 0, false, kSlant, 'h', 'h', 0},
      {"quarter turn", 0, 0, true, 0, false, kQuarter, 'h', 'd', 0, 'h'},
      {"flipped", 0, 0, true, 0, false, kFlip, 'h', 'd', 0, 'h'},
      {"zero matrix", 0, 0, true, 0, false, kZero, 'd', 'd', 0, 'h'},
      {"strikes, bitmap found", 0, 0, true, OB_FACE_FLAG_FIXED_SIZES, false, kIdentity, 'b', 'b',
       0x4000, 'h'},
      {"strikes, no bitmap", OB_LOAD_FORCE_AUTOHINT, 0, true, OB_FACE_FLAG_FIXED_SIZES, false,
       kIdentity, 'H', 'H', 0x20, 'h'},
      {"strikes, no bitmaps wanted", OB_LOAD_NO_BITMAP, 0, true, OB_FACE_FLAG_FIXED_SIZES, false,
       kIdentity, 'h', 'h', 0x8},
      {"strikes, driver path", 0, H, true, OB_FACE_FLAG_FIXED_SIZES, false, kIdentity, 'd', 'd', 0},
  };
  for (const FlagCase& c : cases) {
    SCOPED_TRACE(c.name);
    Rig s(c.driver_flags, c.hinter);
    ASSERT_NE(s.face, nullptr);
    s.face->face_flags |= c.face_flags;
    s.face->internal->prefer_autohinter = c.prefer;
    OB_Matrix m = c.matrix;
    KZ_OB_Set_Transform(s.face, &m, nullptr);
    s.script.has_bitmap = strstr(c.name, "bitmap found") != nullptr;

    ASSERT_EQ(KZ_OB_Load_Glyph(s.face, 7, c.flags), 0);
    const bool legacy_differs = cfg::kLegacy && c.who_legacy != 0;
    const char who = legacy_differs ? c.who_legacy : cfg::kCurrent ? c.who : c.who_older;
    const OB_Int32 seen = legacy_differs ? c.flags : c.seen;
    const auto& dc = s.script.driver_calls;
    const auto& hc = s.script.hinter_calls;
    switch (who) {
      case 'd':
        ASSERT_EQ(dc.size(), 1u);
        EXPECT_EQ(hc.size(), 0u);
        EXPECT_EQ(dc[0].flags, seen);
        EXPECT_EQ(dc[0].index, 7u);
        break;
      case 'h':
        EXPECT_EQ(dc.size(), 0u);
        ASSERT_EQ(hc.size(), 1u);
        EXPECT_EQ(hc[0].flags, seen);
        break;
      case 'b':
        ASSERT_EQ(dc.size(), 1u);
        EXPECT_EQ(hc.size(), 0u);
        EXPECT_EQ(dc[0].flags, seen);
        EXPECT_EQ(s.slot()->format, OB_GLYPH_FORMAT_BITMAP);
        break;
      case 'H':
        ASSERT_EQ(dc.size(), 1u);
        EXPECT_EQ(dc[0].flags, seen | OB_LOAD_SBITS_ONLY);
        ASSERT_EQ(hc.size(), 1u);
        EXPECT_EQ(hc[0].flags, seen);
        break;
    }
  }
}

// The hinter loads through KZ_OB_Load_Glyph itself: the transform is off while it
// runs and is applied once afterwards.
TEST(LoadGlyph, HinterRunsWithoutTheFaceTransform) {
  Rig s(0, true);
  OB_Matrix m = kSlant;
  OB_Vector delta = {64, 0};
  KZ_OB_Set_Transform(s.face, &m, &delta);
  s.script.metrics.horiAdvance = 640;
  ASSERT_EQ(KZ_OB_Load_Glyph(s.face, 3, 0), 0);
  ASSERT_EQ(s.script.hinter_calls.size(), 1u);
  EXPECT_EQ(s.script.hinter_calls[0].transform_flags, 0);
  EXPECT_EQ(s.face->internal->transform_flags, OB_FACE_TRANSFORM_MATRIX | OB_FACE_TRANSFORM_DELTA);
  if (cfg::kCurrent) {
    // (576, 640) slanted by 0x3000 in x, moved by 64.
    EXPECT_EQ(s.slot()->outline.points[2].x, 576 + 120 + 64);
  }

  s.script.hinter_error = OB_Err_Invalid_Composite;
  EXPECT_EQ(KZ_OB_Load_Glyph(s.face, 3, 0), OB_Err_Invalid_Composite);
  EXPECT_EQ(s.face->internal->transform_flags, OB_FACE_TRANSFORM_MATRIX | OB_FACE_TRANSFORM_DELTA);
}

TEST(LoadGlyph, Errors) {
  Rig s;
  EXPECT_EQ(KZ_OB_Load_Glyph(nullptr, 0, 0), OB_Err_Invalid_Face_Handle);
  EXPECT_EQ(KZ_OB_Load_Char(nullptr, 0, 0), OB_Err_Invalid_Face_Handle);
  OB_Size size = s.face->size;
  s.face->size = nullptr;
  EXPECT_EQ(KZ_OB_Load_Glyph(s.face, 0, 0), OB_Err_Invalid_Face_Handle);
  s.face->size = size;
  OB_GlyphSlot slot = s.face->glyph;
  s.face->glyph = nullptr;
  EXPECT_EQ(KZ_OB_Load_Glyph(s.face, 0, 0), OB_Err_Invalid_Face_Handle);
  s.face->glyph = slot;

  s.script.error = OB_Err_Invalid_Glyph_Index;
  EXPECT_EQ(KZ_OB_Load_Glyph(s.face, 0, 0), OB_Err_Invalid_Glyph_Index);
  s.script.error = 0;

  // An outline whose contour ends do not fit its points is refused.
  struct Bad {
    std::vector<OB_Int16> contours;
  } bad[] = {{{4}}, {{2, 1, 3}}, {{1}}, {{-1, 3}}};
  for (const Bad& b : bad) {
    s.script.contours = b.contours;
    EXPECT_EQ(KZ_OB_Load_Glyph(s.face, 0, 0), OB_Err_Invalid_Outline);
  }
  s.script.contours = {1, 3};
  EXPECT_EQ(KZ_OB_Load_Glyph(s.face, 0, 0), 0);
  s.script.points.clear();
  s.script.tags.clear();
  s.script.contours.clear();
  EXPECT_EQ(KZ_OB_Load_Glyph(s.face, 0, 0), 0);  // an empty outline is fine
}

// ---- metrics and advances ---------------------------------------------------------------

TEST(LoadGlyph, MetricSnapping) {
  Rig s;
  // width, height, horiBearingX, horiBearingY, horiAdvance, vertBearingX, vertBearingY, vertAdvance
  s.script.metrics = {100, 200, -10, 150, 95, 33, -70, 31};
  ASSERT_EQ(KZ_OB_Load_Glyph(s.face, 1, 0), 0);
  const OB_Glyph_Metrics& m = s.slot()->metrics;
  // Horizontal: left -10 -> -64, right 90 -> 128, top 150 -> 192, bottom -50 -> -64.
  EXPECT_EQ(m.horiBearingX, -64);
  EXPECT_EQ(m.width, 192);
  EXPECT_EQ(m.horiBearingY, 192);
  EXPECT_EQ(m.height, 256);
  EXPECT_EQ(m.vertBearingX, 0);
  EXPECT_EQ(m.vertBearingY, -128);
  EXPECT_EQ(m.horiAdvance, 64);  // 95 rounds down, 31 too
  EXPECT_EQ(m.vertAdvance, 0);
  EXPECT_EQ(s.slot()->advance.x, 64);
  EXPECT_EQ(s.slot()->advance.y, 0);

  // Vertical: left 33 -> 0, right 133 -> 192, top -70 -> -128, bottom 130 -> 192.
  ASSERT_EQ(KZ_OB_Load_Glyph(s.face, 1, OB_LOAD_VERTICAL_LAYOUT), 0);
  EXPECT_EQ(m.vertBearingX, 0);
  EXPECT_EQ(m.width, 192);
  EXPECT_EQ(m.vertBearingY, -128);
  EXPECT_EQ(m.height, 320);
  EXPECT_EQ(m.horiBearingX, -64);
  EXPECT_EQ(m.horiBearingY, 192);
  EXPECT_EQ(s.slot()->advance.x, 0);
  EXPECT_EQ(s.slot()->advance.y, 0);

  // No hinting: the metrics stay as the driver left them.
  ASSERT_EQ(KZ_OB_Load_Glyph(s.face, 1, OB_LOAD_NO_HINTING | OB_LOAD_VERTICAL_LAYOUT), 0);
  EXPECT_EQ(memcmp(&m, &s.script.metrics, sizeof m), 0);
  EXPECT_EQ(s.slot()->advance.y, 31);
}

TEST(LoadGlyph, LinearAdvances) {
  Rig s;
  s.script.linear_hori = 500;  // font units of a 1000-unit em
  s.script.linear_vert = -250;
  ASSERT_EQ(KZ_OB_Load_Glyph(s.face, 1, 0), 0);
  // 20 pixels an em: 10 and -5 pixels in 16.16, to the precision of the scale.
  EXPECT_NEAR(s.slot()->linearHoriAdvance, 10 << 16, 2);
  EXPECT_NEAR(s.slot()->linearVertAdvance, -5 * 65536, 2);
  if constexpr (cfg::kLegacy) {
    // The legacy level scales from whole pixels per EM, exactly here.
    EXPECT_EQ(s.slot()->linearHoriAdvance, 10 << 16);
    EXPECT_EQ(s.slot()->linearVertAdvance, -5 * 65536);
    // Products beyond 32 bits: 0xFFFF pixels x 65536 x 1000 units.
    s.face->size->metrics.x_ppem = 0xFFFF;
    s.face->size->metrics.y_ppem = 3;
    s.script.linear_hori = 1000;
    s.script.linear_vert = -1;
    s.face->units_per_EM = 0xFFFF;
    ASSERT_EQ(KZ_OB_Load_Glyph(s.face, 1, 0), 0);
    EXPECT_EQ(s.slot()->linearHoriAdvance, 1000 << 16);
    EXPECT_EQ(s.slot()->linearVertAdvance, -3);  // -196608 / 65535, rounded
    s.face->units_per_EM = 1000;
    s.script.linear_hori = 500;
    s.script.linear_vert = -250;
  }
  ASSERT_EQ(KZ_OB_Load_Glyph(s.face, 1, OB_LOAD_LINEAR_DESIGN), 0);
  EXPECT_EQ(s.slot()->linearHoriAdvance, 500);
  EXPECT_EQ(s.slot()->linearVertAdvance, -250);
  s.face->face_flags &= ~OB_FACE_FLAG_SCALABLE;
  ASSERT_EQ(KZ_OB_Load_Glyph(s.face, 1, 0), 0);
  EXPECT_EQ(s.slot()->linearHoriAdvance, 500);
}

// ---- the face transform -----------------------------------------------------------------

TEST(LoadGlyph, SetTransformFlags) {
  Rig s;
  struct Case {
    OB_Matrix matrix;
    OB_Vector delta;
    bool use_matrix, use_delta;
    OB_Int32 flags;
  } cases[] = {
      {kIdentity, {0, 0}, true, true, 0},
      {kIdentity, {1, 0}, true, true, 2},
      {kIdentity, {0, -1}, false, true, 2},
      {kSlant, {0, 0}, true, false, 1},
      {{0x10000, 0, 1, 0x10000}, {0, 0}, true, true, 1},
      {{0x10001, 0, 0, 0x10000}, {0, 0}, true, true, 1},
      {{0x10000, 0, 0, 0xFFFF}, {5, 5}, true, true, 3},
      {kIdentity, {0, 0}, false, false, 0},
  };
  for (const Case& c : cases) {
    OB_Matrix m = c.matrix;
    OB_Vector d = c.delta;
    KZ_OB_Set_Transform(s.face, c.use_matrix ? &m : nullptr, c.use_delta ? &d : nullptr);
    EXPECT_EQ(s.face->internal->transform_flags, c.flags);
  }
  // Null arguments give the identity and no offset.
  OB_Matrix m = kSlant;
  OB_Vector d = {3, 4};
  KZ_OB_Set_Transform(s.face, &m, &d);
  KZ_OB_Set_Transform(s.face, nullptr, nullptr);
  EXPECT_EQ(s.face->internal->transform_flags, 0);
  EXPECT_EQ(s.face->internal->transform_matrix.xy, 0);
  EXPECT_EQ(s.face->internal->transform_matrix.xx, 0x10000);
  EXPECT_EQ(s.face->internal->transform_delta.x, 0);
  KZ_OB_Set_Transform(nullptr, &m, &d);  // ignored
}

TEST(LoadGlyph, TransformWithoutRenderer) {
  Rig s;
  s.script.metrics.horiAdvance = 640;
  OB_Matrix m = kQuarter;
  OB_Vector d = {64, 128};
  KZ_OB_Set_Transform(s.face, &m, &d);
  ASSERT_EQ(KZ_OB_Load_Glyph(s.face, 1, 0), 0);
  const OB_Outline& o = s.slot()->outline;
  // (x, y) -> (-y, x) + (64, 128) at the current level; the older level leaves the
  // outline alone when no renderer can transform it.
  const std::vector<OB_Vector> want =
      cfg::kCurrent ? std::vector<OB_Vector>{{64, 192}, {-576, 192}, {-576, 704}, {64, 704}}
                    : std::vector<OB_Vector>{{64, 0}, {64, 640}, {576, 640}, {576, 0}};
  for (int i = 0; i < 4; i++) {
    EXPECT_EQ(o.points[i].x, want[i].x) << i;
    EXPECT_EQ(o.points[i].y, want[i].y) << i;
  }
  // The advance turns with the matrix but does not move.
  EXPECT_EQ(s.slot()->advance.x, 0);
  EXPECT_EQ(s.slot()->advance.y, 640);

  // Ignoring the transform leaves everything as loaded.
  s.script.points = {{64, 0}, {64, 640}, {576, 640}, {576, 0}};
  ASSERT_EQ(KZ_OB_Load_Glyph(s.face, 1, OB_LOAD_IGNORE_TRANSFORM), 0);
  EXPECT_EQ(o.points[1].x, 64);
  EXPECT_EQ(o.points[1].y, 640);
  EXPECT_EQ(s.slot()->advance.x, 640);
  EXPECT_EQ(s.slot()->advance.y, 0);
}

TEST(LoadGlyph, TransformThroughRenderer) {
  Rig s(0, false, true);
  s.script.metrics.horiAdvance = 640;
  OB_Matrix m = kQuarter;
  OB_Vector d = {64, 128};
  KZ_OB_Set_Transform(s.face, &m, &d);
  ASSERT_EQ(KZ_OB_Load_Glyph(s.face, 1, 0), 0);
  ASSERT_EQ(s.render_log.matrices.size(), 1u);
  EXPECT_EQ(s.render_log.matrices[0].xy, -0x10000);
  EXPECT_EQ(s.render_log.deltas[0].y, 128);
  EXPECT_EQ(s.slot()->outline.points[1].y, 640);  // the renderer's job, not done twice
  EXPECT_EQ(s.slot()->advance.y, 640);

  s.render_log.transform_error = OB_Err_Invalid_Argument;
  EXPECT_EQ(KZ_OB_Load_Glyph(s.face, 1, OB_LOAD_RENDER), OB_Err_Invalid_Argument);
  EXPECT_TRUE(s.render_log.modes.empty());  // no rendering after a failed transform

  // A bitmap glyph has no renderer of its format: only the advance turns.
  s.script.format = OB_GLYPH_FORMAT_BITMAP;
  ASSERT_EQ(KZ_OB_Load_Glyph(s.face, 1, OB_LOAD_RENDER), 0);
  EXPECT_EQ(s.render_log.matrices.size(), 2u);
  EXPECT_EQ(s.slot()->advance.x, 0);
  EXPECT_EQ(s.slot()->advance.y, 640);
}

// ---- rendering on load ------------------------------------------------------------------

TEST(LoadGlyph, RenderOnLoad) {
  struct Case {
    OB_Int32 flags;
    OB_UInt32 format;
    int mode;  // -1: no render call
  } cases[] = {
      {OB_LOAD_RENDER, OB_GLYPH_FORMAT_OUTLINE, OB_RENDER_MODE_NORMAL},
      {OB_LOAD_RENDER | OB_LOAD_MONOCHROME, OB_GLYPH_FORMAT_OUTLINE, OB_RENDER_MODE_MONO},
      {OB_LOAD_RENDER | OB_LOAD_TARGET_LIGHT, OB_GLYPH_FORMAT_OUTLINE, OB_RENDER_MODE_LIGHT},
      {OB_LOAD_RENDER | OB_LOAD_TARGET_LCD | OB_LOAD_MONOCHROME, OB_GLYPH_FORMAT_OUTLINE,
       OB_RENDER_MODE_LCD},
      {OB_LOAD_RENDER | OB_LOAD_TARGET_LCD_V, OB_GLYPH_FORMAT_OUTLINE, OB_RENDER_MODE_LCD_V},
      {OB_LOAD_MONOCHROME, OB_GLYPH_FORMAT_OUTLINE, -1},
      {OB_LOAD_RENDER | OB_LOAD_NO_SCALE, OB_GLYPH_FORMAT_OUTLINE, -1},
      {OB_LOAD_RENDER, OB_GLYPH_FORMAT_BITMAP, -1},
      {OB_LOAD_RENDER, OB_GLYPH_FORMAT_COMPOSITE, -1},
  };
  for (const Case& c : cases) {
    Rig s(0, false, true);
    s.script.format = c.format;
    ASSERT_EQ(KZ_OB_Load_Glyph(s.face, 1, c.flags), 0) << c.flags;
    if (c.mode < 0) {
      EXPECT_TRUE(s.render_log.modes.empty()) << c.flags;
    } else {
      // The legacy level has no target modes: monochrome or normal.
      const int mode = !cfg::kLegacy                    ? c.mode
                       : (c.flags & OB_LOAD_MONOCHROME) ? OB_RENDER_MODE_MONO
                                                        : OB_RENDER_MODE_NORMAL;
      ASSERT_EQ(s.render_log.modes.size(), 1u) << c.flags;
      EXPECT_EQ(s.render_log.modes[0], static_cast<OB_UInt32>(mode)) << c.flags;
    }
  }
  // Without an outline renderer the render call's 7 comes back.
  Rig s;
  EXPECT_EQ(KZ_OB_Load_Glyph(s.face, 1, OB_LOAD_RENDER), OB_Err_Unimplemented_Feature);
}

// ---- characters and sub-glyphs -----------------------------------------------------------

TEST(LoadGlyph, LoadChar) {
  mock::CMapData map;
  map.mapping = {{'A', 36}, {'B', 37}};
  Rig s;
  s.face->num_glyphs = 128;
  ASSERT_EQ(mock::AddCMap(s.face, 3, 1, OB_ENCODING_UNICODE, &map), 0);
  ASSERT_EQ(KZ_OB_Set_Charmap(s.face, s.face->charmaps[0]), 0);
  ASSERT_EQ(KZ_OB_Load_Char(s.face, 'B', 0), 0);
  ASSERT_EQ(KZ_OB_Load_Char(s.face, 'Z', 0), 0);  // unmapped: glyph 0
  s.face->charmap = nullptr;
  ASSERT_EQ(KZ_OB_Load_Char(s.face, 'B', 0), 0);  // no active map: the code itself
  const auto& calls = s.script.driver_calls;
  ASSERT_EQ(calls.size(), 3u);
  EXPECT_EQ(calls[0].index, 37u);
  EXPECT_EQ(calls[1].index, 0u);
  EXPECT_EQ(calls[2].index, static_cast<OB_UInt32>('B'));
  // The legacy core refuses an index beyond the glyph count before the driver sees it.
  s.face->num_glyphs = 'B';
  EXPECT_EQ(KZ_OB_Load_Char(s.face, 'B', 0), cfg::kLegacy ? OB_Err_Invalid_Argument : 0);
  EXPECT_EQ(calls.size(), cfg::kLegacy ? 3u : 4u);
}

TEST(LoadGlyph, SubGlyphInfo) {
  Rig s;
  s.script.format = OB_GLYPH_FORMAT_COMPOSITE;
  s.script.subglyphs = {{4, 0x3, 10, -20, {0x10000, 0, 0, 0x10000}},
                        {9, 0x207, -5, 7, {0x8000, 0x100, -0x100, 0x8000}}};
  ASSERT_EQ(KZ_OB_Load_Glyph(s.face, 2, OB_LOAD_NO_RECURSE), 0);
  OB_Int32 index = 0, arg1 = 0, arg2 = 0;
  OB_UInt32 flags = 0;
  OB_Matrix m = {};
  ASSERT_EQ(KZ_OB_Get_SubGlyph_Info(s.slot(), 1, &index, &flags, &arg1, &arg2, &m), 0);
  EXPECT_EQ(index, 9);
  EXPECT_EQ(flags, 0x207u);
  EXPECT_EQ(arg1, -5);
  EXPECT_EQ(arg2, 7);
  EXPECT_EQ(m.xy, 0x100);
  EXPECT_EQ(m.yx, -0x100);
  EXPECT_EQ(KZ_OB_Get_SubGlyph_Info(s.slot(), 0, nullptr, &flags, nullptr, nullptr, nullptr), 0);
  EXPECT_EQ(flags, 3u);
  EXPECT_EQ(KZ_OB_Get_SubGlyph_Info(s.slot(), 2, &index, &flags, &arg1, &arg2, &m),
            OB_Err_Invalid_Argument);
  EXPECT_EQ(KZ_OB_Get_SubGlyph_Info(nullptr, 0, &index, &flags, &arg1, &arg2, &m),
            OB_Err_Invalid_Argument);
  s.script.format = OB_GLYPH_FORMAT_OUTLINE;
  ASSERT_EQ(KZ_OB_Load_Glyph(s.face, 2, 0), 0);
  EXPECT_EQ(KZ_OB_Get_SubGlyph_Info(s.slot(), 0, &index, &flags, &arg1, &arg2, &m),
            OB_Err_Invalid_Argument);
}

// ---- slot bitmaps ------------------------------------------------------------------------

// A load resets the slot: an owned bitmap is freed, a borrowed one forgotten, and
// the fields a driver fills come back cleared.
TEST(LoadGlyph, SlotResetAndBitmapOwnership) {
  Rig s;
  const long live = s.lib.mem.live;
  s.script.format = OB_GLYPH_FORMAT_BITMAP;
  ASSERT_EQ(KZ_OB_Load_Glyph(s.face, 1, 0), 0);
  EXPECT_EQ(s.lib.mem.live, live + 1);
  EXPECT_TRUE(s.slot()->internal->flags & OB_GLYPH_OWN_BITMAP);
  ASSERT_EQ(KZ_OB_Load_Glyph(s.face, 1, 0), 0);  // the old buffer is freed first
  EXPECT_EQ(s.lib.mem.live, live + 1);

  s.script.own_bitmap = false;
  ASSERT_EQ(KZ_OB_Load_Glyph(s.face, 1, 0), 0);
  EXPECT_EQ(s.lib.mem.live, live);
  EXPECT_EQ(s.slot()->bitmap.buffer, s.script.borrowed);
  EXPECT_FALSE(s.slot()->internal->flags & OB_GLYPH_OWN_BITMAP);
  // Owning the borrowed bitmap copies it; face closing frees the copy.
  ASSERT_EQ(KZ_OB_GlyphSlot_Own_Bitmap(s.slot()), 0);
  EXPECT_NE(s.slot()->bitmap.buffer, s.script.borrowed);
  EXPECT_EQ(memcmp(s.slot()->bitmap.buffer, s.script.borrowed, 8), 0);
  EXPECT_EQ(s.lib.mem.live, live + 1);

  s.slot()->other = s.slot();
  s.slot()->control_len = 5;
  s.slot()->lsb_delta = 3;
  s.script.format = OB_GLYPH_FORMAT_COMPOSITE;
  ASSERT_EQ(KZ_OB_Load_Glyph(s.face, 1, 0), 0);
  EXPECT_EQ(s.lib.mem.live, live);
  EXPECT_EQ(s.slot()->bitmap.buffer, nullptr);
  EXPECT_EQ(s.slot()->bitmap.rows, 0);
  EXPECT_EQ(s.slot()->other, nullptr);
  EXPECT_EQ(s.slot()->control_len, 0);
  EXPECT_EQ(s.slot()->lsb_delta, 0);
  EXPECT_EQ(s.slot()->outline.n_points, 0);

  // An owned bitmap outlives nothing: closing the face frees it.
  s.script.format = OB_GLYPH_FORMAT_BITMAP;
  s.script.own_bitmap = true;
  ASSERT_EQ(KZ_OB_Load_Glyph(s.face, 1, 0), 0);
  KZ_OB_Done_Face(s.face);
  s.face = nullptr;
}

}  // namespace

// The slot's own bitmap calls keep ownership consistent, also when the allocation
// of a new buffer is refused.
TEST(LoadGlyph, SlotBitmapCalls) {
  Rig s;
  OB_GlyphSlot slot = s.slot();
  const long live = s.lib.mem.live;
  ASSERT_EQ(OB_GlyphSlot_AllocateBitmap(slot, 16), 0);
  EXPECT_TRUE(slot->internal->flags & OB_GLYPH_OWN_BITMAP);
  for (int i = 0; i < 16; i++) EXPECT_EQ(slot->bitmap.buffer[i], 0);
  slot->bitmap.buffer[3] = 9;
  ASSERT_EQ(OB_GlyphSlot_AllocateBitmap(slot, 16), 0);  // the old buffer goes
  EXPECT_EQ(slot->bitmap.buffer[3], 0);
  EXPECT_EQ(s.lib.mem.live, live + 1);

  s.lib.mem.FailNth(1);
  EXPECT_EQ(OB_GlyphSlot_AllocateBitmap(slot, 16), OB_Err_Out_Of_Memory);
  EXPECT_EQ(slot->bitmap.buffer, nullptr);
  EXPECT_EQ(s.lib.mem.live, live);

  OB_Byte borrowed[4] = {};
  OB_GlyphSlot_AttachBitmap(slot, borrowed);
  EXPECT_EQ(slot->bitmap.buffer, borrowed);
  EXPECT_FALSE(slot->internal->flags & OB_GLYPH_OWN_BITMAP);
  OB_GlyphSlot_DropBitmap(slot);  // borrowed: only forgotten
  EXPECT_EQ(slot->bitmap.buffer, nullptr);

  ASSERT_EQ(OB_GlyphSlot_AllocateBitmap(slot, 8), 0);
  OB_GlyphSlot_AttachBitmap(slot, borrowed);  // the owned buffer is freed first
  EXPECT_EQ(s.lib.mem.live, live);
  EXPECT_FALSE(slot->internal->flags & OB_GLYPH_OWN_BITMAP);
}

// ---- a real font through the default modules -------------------------------------------

// Rounded; the legacy level truncates when |a| > 2048 or |b| > 0x100000 (and
// returns a at once for b = 1.0).
OB_Pos MulFixModel(OB_Pos a, OB_Fixed b) {
  const long long p = static_cast<long long>(a) * b;
  const bool rounded = !cfg::kLegacy || ((a < 0 ? -a : a) <= 2048 && (b < 0 ? -b : b) <= 0x100000);
  const long long m = ((p < 0 ? -p : p) + (rounded ? 0x8000 : 0)) >> 16;
  return static_cast<OB_Pos>(p < 0 ? -m : m);
}

OB_Vector TransformModel(OB_Vector v, const OB_Matrix& m) {
  return {MulFixModel(v.x, m.xx) + MulFixModel(v.y, m.xy),
          MulFixModel(v.x, m.yx) + MulFixModel(v.y, m.yy)};
}

struct RealFace {
  OB_Library library = nullptr;
  OB_Face face = nullptr;
  explicit RealFace(const char* path) {
    EXPECT_EQ(KZ_OB_Init_Ombrel(&library), 0);
    if (library) {
      EXPECT_EQ(KZ_OB_New_Face(library, path, 0, &face), 0) << path;
    }
  }
  ~RealFace() {
    if (face) KZ_OB_Done_Face(face);
    if (library) KZ_OB_Done_Ombrel(library);
  }
};

// Every glyph loaded under a rotating, slanting face transform is the plain load
// moved by the matrix and the delta; its advance turns but does not move. Older
// levels move only the advance while no outline renderer can transform.
TEST(LoadGlyphRealFont, FaceTransformOnEveryGlyph) {
  RealFace f("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf");
  ASSERT_NE(f.face, nullptr) << "fonts-dejavu-core is needed";
  ASSERT_EQ(KZ_OB_Set_Pixel_Sizes(f.face, 0, 20), 0);
  const bool outline_moves =
      cfg::kCurrent || KZ_OB_Get_Renderer(f.library, OB_GLYPH_FORMAT_OUTLINE) != nullptr;
  OB_Matrix m = {0xE000, -0x6000, 0x5000, 0xF000};
  OB_Vector delta = {100, -37};
  const OB_Int32 flags = OB_LOAD_NO_HINTING | OB_LOAD_NO_BITMAP;
  int with_points = 0;
  for (OB_Int32 g = 0; g < f.face->num_glyphs; g++) {
    KZ_OB_Set_Transform(f.face, nullptr, nullptr);
    ASSERT_EQ(KZ_OB_Load_Glyph(f.face, static_cast<OB_UInt32>(g), flags), 0) << g;
    const OB_GlyphSlot slot = f.face->glyph;
    const std::vector<OB_Vector> plain(slot->outline.points,
                                       slot->outline.points + slot->outline.n_points);
    const OB_Vector plain_advance = slot->advance;
    const OB_Fixed linear = slot->linearHoriAdvance;

    KZ_OB_Set_Transform(f.face, &m, &delta);
    ASSERT_EQ(KZ_OB_Load_Glyph(f.face, static_cast<OB_UInt32>(g), flags), 0) << g;
    ASSERT_EQ(slot->outline.n_points, static_cast<OB_Int16>(plain.size())) << g;
    for (size_t i = 0; i < plain.size(); i++) {
      OB_Vector want = plain[i];
      if (outline_moves) {
        want = TransformModel(want, m);
        want.x += delta.x;
        want.y += delta.y;
      }
      ASSERT_EQ(slot->outline.points[i].x, want.x) << g << " point " << i;
      ASSERT_EQ(slot->outline.points[i].y, want.y) << g << " point " << i;
    }
    const OB_Vector turned = TransformModel(plain_advance, m);
    EXPECT_EQ(slot->advance.x, turned.x) << g;
    EXPECT_EQ(slot->advance.y, turned.y) << g;
    EXPECT_EQ(slot->linearHoriAdvance, linear) << g;  // linear advances stay untransformed

    // Ignoring the transform gives the plain load back.
    ASSERT_EQ(KZ_OB_Load_Glyph(f.face, static_cast<OB_UInt32>(g), flags | OB_LOAD_IGNORE_TRANSFORM),
              0);
    for (size_t i = 0; i < plain.size(); i++)
      ASSERT_EQ(slot->outline.points[i].x, plain[i].x) << g << " point " << i;
    EXPECT_EQ(slot->advance.x, plain_advance.x) << g;
    with_points += !plain.empty();
  }
  EXPECT_GT(with_points, 1000);
}

// A hinted load leaves whole-pixel metrics on every glyph; the advance follows the
// layout direction.
TEST(LoadGlyphRealFont, HintedMetricsAreWholePixels) {
  RealFace f("/usr/share/fonts/truetype/liberation/LiberationSerif-Regular.ttf");
  ASSERT_NE(f.face, nullptr) << "fonts-liberation is needed";
  ASSERT_EQ(KZ_OB_Set_Pixel_Sizes(f.face, 0, 17), 0);
  for (OB_Int32 g = 0; g < f.face->num_glyphs; g++) {
    for (OB_Int32 flags : {OB_LOAD_DEFAULT, OB_LOAD_VERTICAL_LAYOUT}) {
      ASSERT_EQ(KZ_OB_Load_Glyph(f.face, static_cast<OB_UInt32>(g), flags | OB_LOAD_NO_BITMAP), 0)
          << g;
      const OB_GlyphSlot slot = f.face->glyph;
      const OB_Glyph_Metrics& mt = slot->metrics;
      for (OB_Pos v : {mt.width, mt.height, mt.horiBearingX, mt.horiBearingY, mt.horiAdvance,
                       mt.vertBearingX, mt.vertBearingY, mt.vertAdvance})
        ASSERT_EQ(v & 63, 0) << g << " flags " << flags;
      if (flags & OB_LOAD_VERTICAL_LAYOUT) {
        EXPECT_EQ(slot->advance.x, 0) << g;
        EXPECT_EQ(slot->advance.y, mt.vertAdvance) << g;
      } else {
        EXPECT_EQ(slot->advance.x, mt.horiAdvance) << g;
        EXPECT_EQ(slot->advance.y, 0) << g;
      }
    }
  }
}
