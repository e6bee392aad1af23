// Glyph objects: copies of a slot's image that the caller owns, their copies,
// transforms and boxes, and rendering an outline glyph into a bitmap glyph.
#include <gtest/gtest.h>

#include <string.h>

#include <vector>

#include "engine/glyph_internal.h"
#include "engine/memory.h"
#include "engine/mock_modules.h"
#include "engine/outline_support.h"
#include "ombrel/bitmap.h"
#include "ombrel/face.h"
#include "ombrel/glyph_slot.h"
#include "ombrel/ombrel.h"
#include "ombrel/outline.h"
#include "ombrel/render.h"
#include "support/test_memory.h"

// Vectors compare by value (found by lookup from the standard algorithms).
static bool operator==(const OB_Vector& a, const OB_Vector& b) { return a.x == b.x && a.y == b.y; }

namespace {

using obtest::Pt;
using obtest::TestOutline;
constexpr OB_Byte ON = OB_CURVE_TAG_ON;
constexpr OB_Byte CONIC = OB_CURVE_TAG_CONIC;

// A slot on the stack, as a host sees one after a load.
struct Slot {
  OB_Slot_InternalRec internal{};
  OB_GlyphSlotRec rec{};
  explicit Slot(OB_Library library) {
    rec.library = library;
    rec.internal = &internal;
  }
  OB_GlyphSlot get() { return &rec; }
};

// Two contours, x from -10 to 100, y from -70 to 130 (26.6).
TestOutline SampleOutline() {
  return TestOutline({{{-10, -70, ON}, {100, -70, ON}, {100, 130, CONIC}, {-10, 130, ON}},
                      {{0, 0, ON}, {0, 64, ON}, {64, 0, ON}}});
}

std::vector<OB_Vector> Points(const OB_Outline& o) {
  return std::vector<OB_Vector>(o.points, o.points + o.n_points);
}

OB_Outline& OutlineOf(OB_Glyph glyph) { return reinterpret_cast<OB_OutlineGlyph>(glyph)->outline; }
OB_BitmapGlyph BitmapOf(OB_Glyph glyph) { return reinterpret_cast<OB_BitmapGlyph>(glyph); }

// A bitmap of the given size with a pattern, allocated through the library.
OB_Bitmap MakeBitmap(OB_Library library, int width, int rows) {
  OB_Bitmap bm{};
  bm.width = width;
  bm.rows = rows;
  bm.pitch = width;
  bm.pixel_mode = OB_PIXEL_MODE_GRAY;
  bm.num_grays = 256;
  OB_Error error = 0;
  bm.buffer = static_cast<OB_Byte*>(OB_Memory_AllocZeroed(library->memory, width * rows, &error));
  for (int i = 0; i < width * rows; i++) bm.buffer[i] = static_cast<OB_Byte>(i * 7 + 1);
  return bm;
}

TEST(Glyph, GetGlyphArguments) {
  obtest::TestLibrary lib;
  Slot slot(lib.library);
  OB_Glyph glyph = reinterpret_cast<OB_Glyph>(&slot);  // a marker that must stay
  OB_Glyph untouched = glyph;
  EXPECT_EQ(KZ_OB_Get_Glyph(nullptr, &glyph), OB_Err_Invalid_Slot_Handle);
  EXPECT_EQ(KZ_OB_Get_Glyph(slot.get(), nullptr), OB_Err_Invalid_Argument);
  slot.rec.format = OB_GLYPH_FORMAT_NONE;
  EXPECT_EQ(KZ_OB_Get_Glyph(slot.get(), &glyph), OB_Err_Invalid_Glyph_Format);
  // A renderer of another format brings no glyph class of its own: refused, not a
  // zero-size object.
  mock::Renderer other("other", OB_MAKE_TAG('T', 'E', 'S', 'T'));
  ASSERT_EQ(other.Register(lib.library), 0);
  slot.rec.format = OB_MAKE_TAG('T', 'E', 'S', 'T');
  long live = lib.mem.live;
  EXPECT_EQ(KZ_OB_Get_Glyph(slot.get(), &glyph), OB_Err_Invalid_Glyph_Format);
  EXPECT_EQ(lib.mem.live, live);
  EXPECT_EQ(glyph, untouched);
}

TEST(Glyph, OutlineGlyphOwnsItsCopy) {
  obtest::TestLibrary lib;
  TestOutline shape = SampleOutline();
  Slot slot(lib.library);
  slot.rec.format = OB_GLYPH_FORMAT_OUTLINE;
  slot.rec.outline = shape.outline;
  slot.rec.advance = {640, -64};
  long live = lib.mem.live;

  OB_Glyph glyph = nullptr;
  ASSERT_EQ(KZ_OB_Get_Glyph(slot.get(), &glyph), 0);
  EXPECT_EQ(glyph->library, lib.library);
  EXPECT_EQ(glyph->glyph_class, &OB_OutlineGlyph_Class);
  EXPECT_EQ(glyph->format, OB_GLYPH_FORMAT_OUTLINE);
  EXPECT_EQ(glyph->advance.x, 640 << 10);
  EXPECT_EQ(glyph->advance.y, -64 * 1024);
  OB_Outline& copy = OutlineOf(glyph);
  EXPECT_NE(copy.points, shape.outline.points);
  EXPECT_EQ(Points(copy), shape.points);
  EXPECT_EQ(std::vector<OB_Byte>(copy.tags, copy.tags + copy.n_points), shape.tags);
  EXPECT_EQ(std::vector<OB_Int16>(copy.contours, copy.contours + copy.n_contours), shape.contours);
  EXPECT_TRUE(copy.flags & OB_OUTLINE_OWNER);

  // Loading something else into the slot leaves the glyph alone, and copies are
  // independent of each other.
  std::vector<OB_Vector> before = shape.points;
  shape.points[0] = {5000, 5000};
  OB_Glyph twin = nullptr;
  ASSERT_EQ(KZ_OB_Glyph_Copy(glyph, &twin), 0);
  EXPECT_EQ(Points(OutlineOf(twin)), before);
  EXPECT_EQ(twin->advance.x, glyph->advance.x);
  OB_Vector delta = {64, 64};
  ASSERT_EQ(KZ_OB_Glyph_Transform(twin, nullptr, &delta), 0);
  EXPECT_EQ(Points(copy), before);
  EXPECT_NE(Points(OutlineOf(twin)), before);

  KZ_OB_Done_Glyph(glyph);
  KZ_OB_Done_Glyph(twin);
  KZ_OB_Done_Glyph(nullptr);
  EXPECT_EQ(lib.mem.live, live);

  // The slot's format decides: an outline glyph cannot come from a bitmap slot.
  slot.rec.format = OB_GLYPH_FORMAT_BITMAP;
  OB_Glyph none = nullptr;
  EXPECT_EQ(OB_Glyph_Allocate(lib.library, &OB_OutlineGlyph_Class, &none), 0);
  EXPECT_EQ(OB_OutlineGlyph_Class.init(none, slot.get()), OB_Err_Invalid_Glyph_Format);
  KZ_OB_Done_Glyph(none);
  EXPECT_EQ(lib.mem.live, live);
}

TEST(Glyph, BitmapGlyphTakesOwnedBuffer) {
  obtest::TestLibrary lib;
  Slot slot(lib.library);
  long live = lib.mem.live;
  slot.rec.format = OB_GLYPH_FORMAT_BITMAP;
  slot.rec.bitmap = MakeBitmap(lib.library, 5, 3);
  slot.rec.bitmap_left = -2;
  slot.rec.bitmap_top = 9;
  slot.internal.flags = OB_GLYPH_OWN_BITMAP;
  OB_Byte* buffer = slot.rec.bitmap.buffer;

  OB_Glyph glyph = nullptr;
  ASSERT_EQ(KZ_OB_Get_Glyph(slot.get(), &glyph), 0);
  EXPECT_EQ(glyph->glyph_class, &OB_BitmapGlyph_Class);
  OB_BitmapGlyph bg = BitmapOf(glyph);
  EXPECT_EQ(bg->bitmap.buffer, buffer);
  EXPECT_EQ(bg->left, -2);
  EXPECT_EQ(bg->top, 9);
  // The slot still points at the buffer but no longer owns it.
  EXPECT_EQ(slot.rec.bitmap.buffer, buffer);
  EXPECT_EQ(slot.internal.flags & OB_GLYPH_OWN_BITMAP, 0);

  // A slot that only borrows its buffer gives the glyph a copy.
  OB_Glyph copy = nullptr;
  ASSERT_EQ(KZ_OB_Get_Glyph(slot.get(), &copy), 0);
  OB_BitmapGlyph bc = BitmapOf(copy);
  EXPECT_NE(bc->bitmap.buffer, buffer);
  EXPECT_EQ(memcmp(bc->bitmap.buffer, buffer, 15), 0);

  // Clones are independent.
  OB_Glyph clone = nullptr;
  ASSERT_EQ(KZ_OB_Glyph_Copy(copy, &clone), 0);
  EXPECT_EQ(BitmapOf(clone)->left, -2);
  EXPECT_EQ(BitmapOf(clone)->top, 9);
  EXPECT_NE(BitmapOf(clone)->bitmap.buffer, bc->bitmap.buffer);
  EXPECT_EQ(memcmp(BitmapOf(clone)->bitmap.buffer, buffer, 15), 0);

  EXPECT_EQ(KZ_OB_Glyph_Transform(glyph, nullptr, nullptr), OB_Err_Invalid_Glyph_Format);

  KZ_OB_Done_Glyph(glyph);
  KZ_OB_Done_Glyph(copy);
  KZ_OB_Done_Glyph(clone);
  EXPECT_EQ(lib.mem.live, live);  // the slot's buffer went with the first glyph
}

TEST(Glyph, TransformIsExactOnIntegers) {
  obtest::TestLibrary lib;
  TestOutline shape = SampleOutline();
  Slot slot(lib.library);
  slot.rec.format = OB_GLYPH_FORMAT_OUTLINE;
  slot.rec.outline = shape.outline;
  slot.rec.advance = {640, 0};
  OB_Glyph glyph = nullptr;
  ASSERT_EQ(KZ_OB_Get_Glyph(slot.get(), &glyph), 0);

  // x' = 2x + y, y' = -3y, then moved by (64, -128).
  OB_Matrix m = {2 << 16, 1 << 16, 0, -3 << 16};
  OB_Vector d = {64, -128};
  ASSERT_EQ(KZ_OB_Glyph_Transform(glyph, &m, &d), 0);
  const OB_Outline& o = OutlineOf(glyph);
  for (size_t i = 0; i < shape.points.size(); i++) {
    EXPECT_EQ(o.points[i].x, 2 * shape.points[i].x + shape.points[i].y + 64) << i;
    EXPECT_EQ(o.points[i].y, -3 * shape.points[i].y - 128) << i;
  }
  // The advance follows the matrix, not the delta.
  EXPECT_EQ(glyph->advance.x, 2 * (640 << 10));
  EXPECT_EQ(glyph->advance.y, 0);

  // Neither matrix nor delta: nothing moves.
  std::vector<OB_Vector> now = Points(o);
  ASSERT_EQ(KZ_OB_Glyph_Transform(glyph, nullptr, nullptr), 0);
  EXPECT_EQ(Points(o), now);
  EXPECT_EQ(KZ_OB_Glyph_Transform(nullptr, &m, &d), OB_Err_Invalid_Argument);
  KZ_OB_Done_Glyph(glyph);
}

TEST(Glyph, CBoxModes) {
  obtest::TestLibrary lib;
  TestOutline shape = SampleOutline();
  Slot slot(lib.library);
  slot.rec.format = OB_GLYPH_FORMAT_OUTLINE;
  slot.rec.outline = shape.outline;
  OB_Glyph outline = nullptr;
  ASSERT_EQ(KZ_OB_Get_Glyph(slot.get(), &outline), 0);

  Slot bslot(lib.library);
  bslot.rec.format = OB_GLYPH_FORMAT_BITMAP;
  bslot.rec.bitmap = MakeBitmap(lib.library, 5, 7);
  bslot.rec.bitmap_left = 2;
  bslot.rec.bitmap_top = -3;
  bslot.internal.flags = OB_GLYPH_OWN_BITMAP;
  OB_Glyph bitmap = nullptr;
  ASSERT_EQ(KZ_OB_Get_Glyph(bslot.get(), &bitmap), 0);

  struct Case {
    OB_Glyph glyph;
    OB_UInt32 mode;
    OB_BBox box;  // xMin, yMin, xMax, yMax
  };
  const Case cases[] = {
      // x -10..100, y -70..130 in 26.6
      {outline, 0, {-10, -70, 100, 130}},
      {outline, 1, {-64, -128, 128, 192}},
      {outline, 2, {-1, -2, 1, 2}},
      {outline, 3, {-1, -2, 2, 3}},
      // left 2, width 5, top -3, rows 7: whole pixels
      {bitmap, 0, {128, -640, 448, -192}},
      {bitmap, 1, {128, -640, 448, -192}},
      {bitmap, 3, {2, -10, 7, -3}},
  };
  for (const Case& c : cases) {
    OB_BBox box = {1, 1, 1, 1};
    KZ_OB_Glyph_Get_CBox(c.glyph, c.mode, &box);
    EXPECT_EQ(box.xMin, c.box.xMin) << "mode " << c.mode;
    EXPECT_EQ(box.yMin, c.box.yMin) << "mode " << c.mode;
    EXPECT_EQ(box.xMax, c.box.xMax) << "mode " << c.mode;
    EXPECT_EQ(box.yMax, c.box.yMax) << "mode " << c.mode;
  }
  OB_BBox box = {1, 2, 3, 4};
  KZ_OB_Glyph_Get_CBox(nullptr, 0, &box);
  EXPECT_EQ(box.xMin | box.yMin | box.xMax | box.yMax, 0);
  KZ_OB_Glyph_Get_CBox(outline, 0, nullptr);  // no box: nothing
  KZ_OB_Done_Glyph(outline);
  KZ_OB_Done_Glyph(bitmap);
}

TEST(Glyph, AllocationFailuresUnwind) {
  obtest::TestLibrary lib;
  TestOutline shape = SampleOutline();
  Slot slot(lib.library);
  slot.rec.format = OB_GLYPH_FORMAT_OUTLINE;
  slot.rec.outline = shape.outline;
  long live = lib.mem.live;
  for (long n = 1;; n++) {
    OB_Glyph glyph = reinterpret_cast<OB_Glyph>(&slot);
    lib.mem.FailNth(n);
    OB_Error error = KZ_OB_Get_Glyph(slot.get(), &glyph);
    lib.mem.FailNth(0);
    if (!error) {
      KZ_OB_Done_Glyph(glyph);
      break;
    }
    EXPECT_EQ(error, OB_Err_Out_Of_Memory);
    EXPECT_EQ(glyph, reinterpret_cast<OB_Glyph>(&slot));  // left untouched
    EXPECT_EQ(lib.mem.live, live);
  }

  OB_Glyph source = nullptr;
  ASSERT_EQ(KZ_OB_Get_Glyph(slot.get(), &source), 0);
  live = lib.mem.live;
  for (long n = 1;; n++) {
    OB_Glyph copy = source;
    lib.mem.FailNth(n);
    OB_Error error = KZ_OB_Glyph_Copy(source, &copy);
    lib.mem.FailNth(0);
    if (!error) {
      KZ_OB_Done_Glyph(copy);
      break;
    }
    EXPECT_EQ(error, OB_Err_Out_Of_Memory);
    EXPECT_EQ(copy, nullptr);
    EXPECT_EQ(lib.mem.live, live);
  }
  OB_Glyph copy = source;
  EXPECT_EQ(KZ_OB_Glyph_Copy(nullptr, &copy), OB_Err_Invalid_Argument);
  EXPECT_EQ(copy, nullptr);
  EXPECT_EQ(KZ_OB_Glyph_Copy(source, nullptr), OB_Err_Invalid_Argument);
  KZ_OB_Done_Glyph(source);
}

// ---- rendering into a bitmap glyph ----------------------------------------------------

// A renderer of outlines for the tests: it records the outline it was given and
// leaves a bitmap of the outline's whole-pixel box in the slot, owned by the slot.
struct BoxRenderer {
  static inline std::vector<OB_Vector> seen;
  static inline OB_UInt32 last_mode = 0;
  static inline OB_Error fail_after_alloc = 0;
  mock::Renderer module{"box", OB_GLYPH_FORMAT_OUTLINE};

  BoxRenderer() {
    module.clazz.clazz.render_glyph = Render;
    seen.clear();
    fail_after_alloc = 0;
  }

  static OB_Error Render(OB_Renderer renderer, OB_GlyphSlot slot, OB_UInt32 mode,
                         const OB_Vector*) {
    seen = Points(slot->outline);
    last_mode = mode;
    OB_BBox box;
    KZ_OB_Outline_Get_CBox(&slot->outline, &box);
    int x0 = box.xMin >> 6, y0 = box.yMin >> 6;
    int x1 = (box.xMax + 63) >> 6, y1 = (box.yMax + 63) >> 6;
    OB_Library library = renderer->root.library;
    OB_Error error = 0;
    OB_Byte* buffer = static_cast<OB_Byte*>(
        OB_Memory_AllocZeroed(library->memory, (x1 - x0) * (y1 - y0), &error));
    if (error) return error;
    for (int i = 0; i < (x1 - x0) * (y1 - y0); i++) buffer[i] = static_cast<OB_Byte>(i + 1);
    slot->bitmap = OB_Bitmap{};
    slot->bitmap.buffer = buffer;
    slot->bitmap.width = x1 - x0;
    slot->bitmap.rows = y1 - y0;
    slot->bitmap.pitch = x1 - x0;
    slot->bitmap.pixel_mode = OB_PIXEL_MODE_GRAY;
    slot->bitmap.num_grays = 256;
    slot->bitmap_left = x0;
    slot->bitmap_top = y1;
    slot->internal->flags |= OB_GLYPH_OWN_BITMAP;
    slot->format = OB_GLYPH_FORMAT_BITMAP;
    return fail_after_alloc;
  }
};

TEST(Glyph, ToBitmapTakesTheRenderersBitmap) {
  obtest::TestLibrary lib;
  BoxRenderer renderer;
  ASSERT_EQ(renderer.module.Register(lib.library), 0);
  // 1x1.5 px box at (0.5, 0.25) px, rendered at (2.5, -0.75): pixels 2..3, -1..0.
  TestOutline shape({{{32, 16, ON}, {96, 16, ON}, {96, 112, ON}, {32, 112, ON}}});
  Slot slot(lib.library);
  slot.rec.format = OB_GLYPH_FORMAT_OUTLINE;
  slot.rec.outline = shape.outline;
  slot.rec.advance = {128, 0};
  OB_Glyph glyph = nullptr;
  ASSERT_EQ(KZ_OB_Get_Glyph(slot.get(), &glyph), 0);
  long live = lib.mem.live;

  // With an origin and destroy 0 the outline is rendered moved, then put back.
  OB_Glyph image = glyph;
  OB_Vector origin = {128, -64};
  ASSERT_EQ(KZ_OB_Glyph_To_Bitmap(&image, 3, &origin, 0), 0);
  ASSERT_NE(image, glyph);
  EXPECT_EQ(BoxRenderer::last_mode, 3u);
  ASSERT_EQ(BoxRenderer::seen.size(), 4u);
  EXPECT_EQ(BoxRenderer::seen[0].x, 32 + 128);
  EXPECT_EQ(BoxRenderer::seen[0].y, 16 - 64);
  EXPECT_EQ(Points(OutlineOf(glyph)), shape.points);
  EXPECT_EQ(image->glyph_class, &OB_BitmapGlyph_Class);
  EXPECT_EQ(image->advance.x, 128 << 10);
  OB_BitmapGlyph bg = BitmapOf(image);
  EXPECT_EQ(bg->left, 2);
  EXPECT_EQ(bg->top, 1);
  EXPECT_EQ(bg->bitmap.width, 2);
  EXPECT_EQ(bg->bitmap.rows, 2);
  EXPECT_EQ(bg->bitmap.buffer[1], 2);

  // A bitmap glyph is already one: nothing changes.
  OB_Glyph same = image;
  EXPECT_EQ(KZ_OB_Glyph_To_Bitmap(&same, 0, nullptr, 1), 0);
  EXPECT_EQ(same, image);
  KZ_OB_Done_Glyph(image);
  EXPECT_EQ(lib.mem.live, live);

  // With destroy the source goes.
  OB_Glyph moved = nullptr;
  ASSERT_EQ(KZ_OB_Glyph_Copy(glyph, &moved), 0);
  ASSERT_EQ(KZ_OB_Glyph_To_Bitmap(&moved, 0, nullptr, 1), 0);
  EXPECT_EQ(moved->glyph_class, &OB_BitmapGlyph_Class);
  KZ_OB_Done_Glyph(moved);
  EXPECT_EQ(lib.mem.live, live);

  EXPECT_EQ(KZ_OB_Glyph_To_Bitmap(nullptr, 0, nullptr, 0), OB_Err_Invalid_Argument);
  OB_Glyph null_glyph = nullptr;
  EXPECT_EQ(KZ_OB_Glyph_To_Bitmap(&null_glyph, 0, nullptr, 0), OB_Err_Invalid_Argument);
  KZ_OB_Done_Glyph(glyph);
}

TEST(Glyph, ToBitmapFailuresFreeWhatTheyMade) {
  obtest::TestLibrary lib;
  TestOutline shape({{{0, 0, ON}, {640, 0, ON}, {640, 640, ON}}});
  Slot slot(lib.library);
  slot.rec.format = OB_GLYPH_FORMAT_OUTLINE;
  slot.rec.outline = shape.outline;
  OB_Glyph glyph = nullptr;
  ASSERT_EQ(KZ_OB_Get_Glyph(slot.get(), &glyph), 0);
  long live = lib.mem.live;

  // No renderer of outlines at all.
  OB_Glyph g = glyph;
  EXPECT_EQ(KZ_OB_Glyph_To_Bitmap(&g, 0, nullptr, 0), OB_Err_Unimplemented_Feature);
  EXPECT_EQ(g, glyph);
  EXPECT_EQ(lib.mem.live, live);

  BoxRenderer renderer;
  ASSERT_EQ(renderer.module.Register(lib.library), 0);
  live = lib.mem.live;
  // The renderer fails after it made the slot's bitmap: the bitmap and the result
  // glyph are freed, and with destroy the caller's glyph stays, moved.
  BoxRenderer::fail_after_alloc = OB_Err_Raster_Overflow;
  OB_Vector origin = {64, 64};
  for (OB_Bool destroy : {0, 1}) {
    g = glyph;
    EXPECT_EQ(KZ_OB_Glyph_To_Bitmap(&g, 0, &origin, destroy), OB_Err_Raster_Overflow);
    EXPECT_EQ(g, glyph);
    EXPECT_EQ(lib.mem.live, live);
    EXPECT_EQ(OutlineOf(glyph).points[1].x, destroy ? 640 + 64 : 640);
  }
  BoxRenderer::fail_after_alloc = 0;

  // Every allocation failing in turn.
  for (long n = 1;; n++) {
    g = glyph;
    lib.mem.FailNth(n);
    OB_Error error = KZ_OB_Glyph_To_Bitmap(&g, 0, nullptr, 0);
    lib.mem.FailNth(0);
    if (!error) {
      KZ_OB_Done_Glyph(g);
      break;
    }
    EXPECT_EQ(error, OB_Err_Out_Of_Memory);
    EXPECT_EQ(g, glyph);
    EXPECT_EQ(lib.mem.live, live);
  }
  KZ_OB_Done_Glyph(glyph);
}

// A glyph class without prepare entry cannot be rendered.
TEST(Glyph, ToBitmapNeedsPrepare) {
  obtest::TestLibrary lib;
  OB_Glyph_Class clazz = OB_OutlineGlyph_Class;
  clazz.prepare = nullptr;
  OB_Glyph glyph = nullptr;
  ASSERT_EQ(OB_Glyph_Allocate(lib.library, &clazz, &glyph), 0);
  OB_Glyph g = glyph;
  EXPECT_EQ(KZ_OB_Glyph_To_Bitmap(&g, 0, nullptr, 0), OB_Err_Invalid_Argument);
  EXPECT_EQ(g, glyph);
  glyph->glyph_class = nullptr;
  EXPECT_EQ(KZ_OB_Glyph_To_Bitmap(&g, 0, nullptr, 0), OB_Err_Invalid_Argument);
  KZ_OB_Done_Glyph(glyph);
}

// A glyph object renders to exactly what the renderer makes of the slot it came
// from, for every glyph of a real font, at two sizes, in gray and in mono.
TEST(GlyphRealFont, ToBitmapEqualsTheRenderersOutput) {
  OB_Library library = nullptr;
  ASSERT_EQ(KZ_OB_Init_Ombrel(&library), 0);
  OB_Face face = nullptr;
  ASSERT_EQ(KZ_OB_New_Face(library, "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", 0, &face), 0)
      << "fonts-dejavu-core is needed";
  struct Case {
    OB_UInt32 ppem;
    OB_UInt32 mode;
  };
  int with_pixels = 0;
  for (Case c : {Case{12, OB_RENDER_MODE_NORMAL}, Case{31, OB_RENDER_MODE_NORMAL},
                 Case{31, OB_RENDER_MODE_MONO}}) {
    ASSERT_EQ(KZ_OB_Set_Pixel_Sizes(face, 0, c.ppem), 0);
    for (OB_Int32 g = 0; g < face->num_glyphs; g++) {
      ASSERT_EQ(KZ_OB_Load_Glyph(face, static_cast<OB_UInt32>(g), OB_LOAD_NO_BITMAP), 0) << g;
      OB_GlyphSlot slot = face->glyph;
      OB_Glyph glyph = nullptr;
      ASSERT_EQ(KZ_OB_Get_Glyph(slot, &glyph), 0) << g;
      ASSERT_EQ(KZ_OB_Glyph_To_Bitmap(&glyph, c.mode, nullptr, 1), 0) << g;
      ASSERT_EQ(KZ_OB_Render_Glyph(slot, c.mode), 0) << g;
      OB_BitmapGlyph bg = BitmapOf(glyph);
      const OB_Bitmap& want = slot->bitmap;
      ASSERT_EQ(bg->left, slot->bitmap_left) << g;
      ASSERT_EQ(bg->top, slot->bitmap_top) << g;
      ASSERT_EQ(bg->bitmap.width, want.width) << g;
      ASSERT_EQ(bg->bitmap.rows, want.rows) << g;
      ASSERT_EQ(bg->bitmap.pitch, want.pitch) << g;
      ASSERT_EQ(bg->bitmap.pixel_mode, want.pixel_mode) << g;
      const size_t bytes = static_cast<size_t>(want.pitch < 0 ? -want.pitch : want.pitch) *
                           static_cast<size_t>(want.rows);
      if (bytes) {
        ASSERT_EQ(memcmp(bg->bitmap.buffer, want.buffer, bytes), 0) << g << " at " << c.ppem;
        with_pixels++;
      }
      EXPECT_EQ(glyph->advance.x, slot->advance.x * 1024) << g;
      KZ_OB_Done_Glyph(glyph);
    }
  }
  EXPECT_GT(with_pixels, 3000);
  KZ_OB_Done_Face(face);
  KZ_OB_Done_Ombrel(library);
}

}  // namespace
