// Renderer modules: the default list, mode dispatch, bitmap layout of each mode,
// the LCD spreading, origins, size limits and the class entries.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "engine/memory.h"
#include "engine/module_classes.h"
#include "engine/objects.h"
#include "ombrel/ombrel.h"
#include "ombrel/render.h"
#include "raster/raster_helpers.h"

namespace {

using rtest::Shape;

// Runs the renderer modules on small hand-made outlines and checks the error codes, pixel modes,
// sizes, pitches and placement they give. The fixture opens a library, Find picks a renderer out
// of it by module name, and Slot wraps a shape in a glyph slot that can be rendered again and
// again. Some tests go through KZ_OB_Render_Glyph, where the library chooses the renderer and
// reorders its list; others call one renderer's class entries directly, so that its own refusal is
// seen. Slots release their bitmaps through the library's memory, so they must be destroyed before
// TearDown closes the library, which locals of a test body are.
std::string Name(OB_Renderer r) { return r ? r->root.clazz->module_name : "(none)"; }

// Gives null for a module that is not registered; the first test relies on this to show that
// "raster5" is absent by default.
OB_Renderer Find(OB_Library library, const char* name) {
  return reinterpret_cast<OB_Renderer>(KZ_OB_Get_Module(library, name));
}

// A glyph slot outside any face: enough for the renderers, which read the
// library, the outline, the bitmap and the ownership flag.
struct Slot {
  OB_GlyphSlotRec rec{};
  // rec.internal points at this member, so a copied Slot would still refer to the one it was
  // copied from.
  OB_Slot_InternalRec internal{};
  // The slot has its own copy, so the test's Shape stays as the reference for the points after a
  // render.
  Shape shape;
  OB_Library library;
  explicit Slot(OB_Library lib, const Shape& s) : shape(s), library(lib) {
    rec.library = lib;
    rec.internal = &internal;
    Reset();
  }
  // Puts back the format and the outline but leaves the bitmap and the ownership flag, so the next
  // render meets the bitmap of the one before. Without it a second render would be refused,
  // because success leaves the slot in bitmap format.
  void Reset() {
    rec.format = OB_GLYPH_FORMAT_OUTLINE;
    rec.outline = shape.outline();
  }
  ~Slot() {
    if (internal.flags & OB_GLYPH_OWN_BITMAP) OB_Memory_Free(library->memory, rec.bitmap.buffer);
  }
  // Calls the class entry directly, without the library's search through its list, so the error is
  // that of this renderer and no other one can step in.
  OB_Error Render(OB_Renderer r, OB_UInt32 mode, const OB_Vector* origin = nullptr) {
    Reset();
    return r->clazz->render_glyph(r, &rec, mode, origin);
  }
  std::vector<OB_Byte> Bytes() const {
    const OB_Bitmap& b = rec.bitmap;
    if (!b.buffer) return {};
    return std::vector<OB_Byte>(b.buffer, b.buffer + static_cast<size_t>(b.pitch) * b.rows);
  }
};

class Renderers : public testing::Test {
 protected:
  // Each test gets its own library: rendering changes the list order and cur_renderer, and one
  // test adds a module, so sharing one would make results depend on test order.
  void SetUp() override { ASSERT_EQ(KZ_OB_Init_Ombrel(&library_), 0); }
  void TearDown() override { KZ_OB_Done_Ombrel(library_); }
  OB_Library library_ = nullptr;
};

TEST_F(Renderers, DefaultListAndModeDispatch) {
  std::vector<std::string> names;
  // The names are gathered before any rendering, since a successful render moves the renderer it
  // used to the head.
  for (OB_ListNode n = library_->renderers.head; n; n = n->next)
    names.push_back(Name(static_cast<OB_Renderer>(n->data)));
  EXPECT_EQ(names, (std::vector<std::string>{"raster1", "smooth", "smooth-lcd", "smooth-lcdv"}));
  EXPECT_EQ(Name(library_->cur_renderer), "raster1");
  EXPECT_EQ(Find(library_, "raster5"), nullptr);
  OB_Renderer smooth = Find(library_, "smooth");
  EXPECT_EQ(smooth->root.clazz->module_version, 0x10000);
  EXPECT_EQ(smooth->root.clazz->module_requires, 0x20000);
  EXPECT_EQ(smooth->root.clazz->module_flags, static_cast<OB_UInt32>(OB_MODULE_RENDERER));

  Shape s;
  s.Rect(10, 10, 300, 200);
  Slot slot(library_, s);
  // Normal mode: "raster1" refuses, "smooth" renders and moves to the head.
  ASSERT_EQ(KZ_OB_Render_Glyph(&slot.rec, OB_RENDER_MODE_NORMAL), 0);
  EXPECT_EQ(slot.rec.format, OB_GLYPH_FORMAT_BITMAP);
  EXPECT_EQ(slot.rec.bitmap.pixel_mode, OB_PIXEL_MODE_GRAY);
  EXPECT_EQ(Name(library_->cur_renderer), "smooth");
  EXPECT_EQ(Name(static_cast<OB_Renderer>(library_->renderers.head->data)), "smooth");
  // LCD mode: "smooth" refuses, "smooth-lcd" takes it.
  slot.Reset();
  ASSERT_EQ(KZ_OB_Render_Glyph(&slot.rec, OB_RENDER_MODE_LCD), 0);
  EXPECT_EQ(slot.rec.bitmap.pixel_mode, OB_PIXEL_MODE_LCD);
  EXPECT_EQ(Name(library_->cur_renderer), "smooth-lcd");
  slot.Reset();
  ASSERT_EQ(KZ_OB_Render_Glyph(&slot.rec, OB_RENDER_MODE_LCD_V), 0);
  EXPECT_EQ(slot.rec.bitmap.pixel_mode, OB_PIXEL_MODE_LCD_V);
  slot.Reset();
  ASSERT_EQ(KZ_OB_Render_Glyph(&slot.rec, OB_RENDER_MODE_MONO), 0);
  EXPECT_EQ(slot.rec.bitmap.pixel_mode, OB_PIXEL_MODE_MONO);
  // Mono comes last on purpose: "raster1" was current at the start, so seeing it again proves a
  // change back from the LCD renderers.
  EXPECT_EQ(Name(library_->cur_renderer), "raster1");
  // No renderer takes a mode past the last one.
  slot.Reset();
  EXPECT_EQ(KZ_OB_Render_Glyph(&slot.rec, OB_RENDER_MODE_LCD_V + 1), OB_Err_Cannot_Render_Glyph);
  // A refused glyph must stay an outline, so that the caller can still render it in another mode.
  EXPECT_EQ(slot.rec.format, OB_GLYPH_FORMAT_OUTLINE);
}

TEST_F(Renderers, BitmapLayoutOfEachMode) {
  // "raster5" is not in the default list, so the cases that name it need it added first; otherwise
  // Find would give null.
  ASSERT_EQ(KZ_OB_Add_Module(library_, &OB_Raster5_Renderer_Class.root), 0);
  struct Case {
    const char* renderer;
    OB_UInt32 mode;
    Shape shape;
    OB_Error error;
    // The refused cases leave these out, which makes them zero; the loop moves on before comparing
    // them.
    int width, rows, pitch, pixel_mode, left, top;
  };
  Shape inside_one;  // control box inside pixel (2, -1)
  // The box is rounded out to x 128..192 and y -64..0: one pixel, with left 2 and top 0, as top is
  // the upper edge of the box.
  inside_one.Rect(140, -50, 180, -10);
  Shape five;  // 5 x 3 pixels from (1, 2)
  // x runs 64..374 and rounds out to 384, giving 5 columns; y runs 128..300 and rounds out to 320,
  // giving 3 rows and a top of 5.
  five.Rect(64, 128, 64 + 5 * 64 - 10, 128 + 3 * 64 - 20);
  Shape seventeen;
  seventeen.Rect(0, 0, 17 * 64, 64);
  // An outline without points is no error: it renders to a 0 by 0 bitmap placed at 0, 0.
  Shape none;
  // Gray pitch equals the width, while the 15 bytes of an LCD row are padded to 16. Mono rows take
  // whole bytes rounded up to an even count: 1 pixel gives 2 bytes, 17 pixels need 3 and get 4.
  const Case cases[] = {
      {"smooth", OB_RENDER_MODE_NORMAL, inside_one, 0, 1, 1, 1, OB_PIXEL_MODE_GRAY, 2, 0},
      {"raster1", OB_RENDER_MODE_MONO, inside_one, 0, 1, 1, 2, OB_PIXEL_MODE_MONO, 2, 0},
      {"smooth", OB_RENDER_MODE_NORMAL, none, 0, 0, 0, 0, OB_PIXEL_MODE_GRAY, 0, 0},
      {"raster1", OB_RENDER_MODE_MONO, none, 0, 0, 0, 0, OB_PIXEL_MODE_MONO, 0, 0},
      {"smooth", OB_RENDER_MODE_NORMAL, five, 0, 5, 3, 5, OB_PIXEL_MODE_GRAY, 1, 5},
      {"smooth", OB_RENDER_MODE_LIGHT, five, 0, 5, 3, 5, OB_PIXEL_MODE_GRAY, 1, 5},
      {"smooth-lcd", OB_RENDER_MODE_LCD, five, 0, 15, 3, 16, OB_PIXEL_MODE_LCD, 1, 5},
      {"smooth-lcdv", OB_RENDER_MODE_LCD_V, five, 0, 5, 9, 5, OB_PIXEL_MODE_LCD_V, 1, 5},
      {"raster1", OB_RENDER_MODE_MONO, seventeen, 0, 17, 1, 4, OB_PIXEL_MODE_MONO, 0, 1},
      {"raster5", OB_RENDER_MODE_LCD, seventeen, 0, 17, 1, 4, OB_PIXEL_MODE_MONO, 0, 1},
      {"raster1", OB_RENDER_MODE_NORMAL, five, OB_Err_Cannot_Render_Glyph},
      {"raster5", OB_RENDER_MODE_MONO, five, OB_Err_Cannot_Render_Glyph},
      {"smooth", OB_RENDER_MODE_LCD, five, OB_Err_Cannot_Render_Glyph},
      {"smooth-lcd", OB_RENDER_MODE_NORMAL, five, OB_Err_Cannot_Render_Glyph},
      {"smooth-lcdv", OB_RENDER_MODE_LCD, five, OB_Err_Cannot_Render_Glyph},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.renderer << " mode " << c.mode);
    Slot slot(library_, c.shape);
    OB_Error e = slot.Render(Find(library_, c.renderer), c.mode);
    ASSERT_EQ(e, c.error);
    if (e) {
      EXPECT_EQ(slot.rec.format, OB_GLYPH_FORMAT_OUTLINE);
      continue;
    }
    const OB_Bitmap& b = slot.rec.bitmap;
    EXPECT_EQ(slot.rec.format, OB_GLYPH_FORMAT_BITMAP);
    EXPECT_EQ(b.width, c.width);
    EXPECT_EQ(b.rows, c.rows);
    EXPECT_EQ(b.pitch, c.pitch);
    EXPECT_EQ(b.pixel_mode, c.pixel_mode);
    EXPECT_EQ(slot.rec.bitmap_left, c.left);
    EXPECT_EQ(slot.rec.bitmap_top, c.top);
    // This is expected of the 0 by 0 bitmaps too.
    EXPECT_TRUE(slot.internal.flags & OB_GLYPH_OWN_BITMAP);
    // The outline is back where it was.
    for (size_t i = 0; i < c.shape.points.size(); i++) {
      EXPECT_EQ(slot.rec.outline.points[i].x, c.shape.points[i].x);
      EXPECT_EQ(slot.rec.outline.points[i].y, c.shape.points[i].y);
    }
  }
  // "raster5" renders no gray: its converter refuses, after the bitmap was set up.
  Slot slot(library_, five);
  EXPECT_EQ(slot.Render(Find(library_, "raster5"), 0), OB_Err_Cannot_Render_Glyph);
  EXPECT_EQ(slot.rec.format, OB_GLYPH_FORMAT_OUTLINE);
  // A slot of another format is refused by every renderer.
  for (const char* name : {"raster1", "raster5", "smooth", "smooth-lcd", "smooth-lcdv"}) {
    Slot other(library_, five);
    other.rec.format = OB_GLYPH_FORMAT_COMPOSITE;
    OB_Renderer r = Find(library_, name);
    // Called directly because Slot::Render would set the format back to outline. Mode 2 is mono,
    // which "raster5" refuses with another error, so the format has to be checked before the mode.
    EXPECT_EQ(r->clazz->render_glyph(r, &other.rec, 2, nullptr), OB_Err_Invalid_Argument) << name;
  }
}

TEST_F(Renderers, LcdModesRepeatTheGrayPixels) {
  Shape s;
  s.Circle(400, 350, 300).Poly({0, 0, 700, 40, 100, 650});
  // Three slots, so that the three bitmaps exist side by side for the comparison.
  Slot gray(library_, s), lcd(library_, s), lcdv(library_, s);
  ASSERT_EQ(gray.Render(Find(library_, "smooth"), 0), 0);
  ASSERT_EQ(lcd.Render(Find(library_, "smooth-lcd"), 3), 0);
  ASSERT_EQ(lcdv.Render(Find(library_, "smooth-lcdv"), 4), 0);
  const OB_Bitmap &g = gray.rec.bitmap, &h = lcd.rec.bitmap, &v = lcdv.rec.bitmap;
  // These sizes must hold before the loop, which indexes the LCD bitmaps by the gray bitmap's
  // width and rows.
  ASSERT_EQ(h.width, 3 * g.width);
  ASSERT_EQ(v.rows, 3 * g.rows);
  // Counts non-zero pixels, so that three blank bitmaps cannot pass as equal.
  int ink = 0;
  for (int y = 0; y < g.rows; y++)
    for (int x = 0; x < g.width; x++) {
      OB_Byte want = g.buffer[y * g.pitch + x];
      ink += want != 0;
      for (int k = 0; k < 3; k++) {
        // Gray pixel (2, 1) must fill bytes 6 to 8 of LCD row 1, and column 2 of LCD_V rows 3 to
        // 5. A filter that blended neighbours would fail here.
        ASSERT_EQ(h.buffer[y * h.pitch + 3 * x + k], want) << x << "," << y;
        ASSERT_EQ(v.buffer[(3 * y + k) * v.pitch + x], want) << x << "," << y;
      }
    }
  EXPECT_GT(ink, 50);
  // Placement stays in whole pixels even in the direction where the bitmap is three times as
  // large.
  EXPECT_EQ(lcd.rec.bitmap_left, gray.rec.bitmap_left);
  EXPECT_EQ(lcdv.rec.bitmap_top, gray.rec.bitmap_top);
}

TEST_F(Renderers, OriginMovesTheBitmapAndLeavesTheOutline) {
  Shape s;
  s.Rect(5, 7, 400, 300);
  // That is (-130, 212) in 26.6 units. Neither part is a multiple of 64, so the shift also changes
  // how the box falls on the pixel grid.
  const OB_Vector origin{-130, 64 * 3 + 20};
  const struct {
    const char* name;
    OB_UInt32 mode;
  } renderers[] = {{"raster1", OB_RENDER_MODE_MONO},
                   {"smooth", OB_RENDER_MODE_NORMAL},
                   {"smooth-lcd", OB_RENDER_MODE_LCD},
                   {"smooth-lcdv", OB_RENDER_MODE_LCD_V}};
  for (const auto& [name, mode] : renderers) {
    SCOPED_TRACE(name);
    OB_Renderer r = Find(library_, name);
    Slot moved(library_, s), plain(library_, s);
    ASSERT_EQ(plain.Render(r, mode), 0);
    for (int round = 0; round < 2; round++) {
      // Just the format is put back, not the outline: a shift left over from the first round would
      // add up in the second.
      moved.rec.format = OB_GLYPH_FORMAT_OUTLINE;
      ASSERT_EQ(r->clazz->render_glyph(r, &moved.rec, mode, &origin), 0);
      for (size_t i = 0; i < s.points.size(); i++) {
        EXPECT_EQ(moved.shape.points[i].x, s.points[i].x);
        EXPECT_EQ(moved.shape.points[i].y, s.points[i].y);
      }
    }
    // (5 - 130) floors to -128: two pixels left; (7 + 212) floors to 192.
    EXPECT_EQ(moved.rec.bitmap_left, -2);
    // 300 + 212 is 512, exactly 8 pixels, so rounding up adds nothing and the top is 8.
    EXPECT_EQ(moved.rec.bitmap_top, (300 + 212 + 63) / 64);
    EXPECT_EQ(plain.rec.bitmap_left, 0);
  }
}

TEST_F(Renderers, BitmapsTooLargeAreRefused) {
  struct Case {
    const char* renderer;
    OB_UInt32 mode;
    // The limit applies to the final bitmap: 0x5556 pixels tripled are 65538, past 0xFFFF, while
    // 0x5555 would give exactly 65535. 0x1FFFFFF is the largest pixel count whose 26.6 value,
    // 0x7FFFFFC0, still fits in 32 signed bits.
    OB_Pos width_px, rows_px;
  } cases[] = {
      {"smooth", OB_RENDER_MODE_NORMAL, 0x10000, 4},
      {"smooth", OB_RENDER_MODE_NORMAL, 4, 0x10000},
      {"smooth-lcd", OB_RENDER_MODE_LCD, 0x5556, 4},
      {"smooth-lcdv", OB_RENDER_MODE_LCD_V, 4, 0x5556},
      {"raster1", OB_RENDER_MODE_MONO, 0x10000, 4},
      {"raster1", OB_RENDER_MODE_MONO, 4, 0x10000},
      {"raster1", OB_RENDER_MODE_MONO, 0x1FFFFFF, 0x1FFFFFF},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.renderer << " " << c.width_px << " x " << c.rows_px);
    Shape s, small;
    s.Rect(0, 0, c.width_px * 64, c.rows_px * 64);
    small.Rect(0, 0, 64, 64);
    Slot slot(library_, small);
    // A bitmap the slot owned before is released either way.
    ASSERT_EQ(slot.Render(Find(library_, "smooth"), 0), 0);
    // Changing the shape is enough, as Render takes the outline from it again.
    slot.shape = s;
    EXPECT_EQ(slot.Render(Find(library_, c.renderer), c.mode), OB_Err_Raster_Overflow);
    EXPECT_EQ(slot.rec.format, OB_GLYPH_FORMAT_OUTLINE);
    // The flag must be cleared once the old bitmap is released, or the Slot destructor would free
    // the buffer a second time.
    EXPECT_FALSE(slot.internal.flags & OB_GLYPH_OWN_BITMAP);
  }
  // Just inside the limit, a mono bitmap is made.
  Shape wide;
  wide.Rect(0, 0, 0xFFFF * 64, 64);
  Slot slot(library_, wide);
  ASSERT_EQ(slot.Render(Find(library_, "raster1"), 2), 0);
  // 65535 one-bit pixels need 8192 bytes, which is already an even count.
  EXPECT_EQ(slot.rec.bitmap.pitch, 8192);
  // The first 8191 bytes hold 65528 pixels, so the last has 7 set bits from the top and one unused
  // bit.
  EXPECT_EQ(slot.rec.bitmap.buffer[8191], 0xFE);
}

TEST_F(Renderers, TransformCBoxAndModeEntries) {
  Shape s;
  s.Rect(0, 0, 64, 128);
  Slot slot(library_, s);
  OB_Renderer smooth = Find(library_, "smooth");
  OB_Renderer raster1 = Find(library_, "raster1");
  // In 16.16 this doubles x and keeps y. The matrix acts before the delta: xMax is 2 * 64 + 10 =
  // 138, and xMin is 10, where the other order would give 20.
  const OB_Matrix twice{0x20000, 0, 0, 0x10000};
  const OB_Vector delta{10, -20};
  ASSERT_EQ(smooth->clazz->transform_glyph(smooth, &slot.rec, &twice, &delta), 0);
  OB_BBox box;
  smooth->clazz->get_glyph_cbox(smooth, &slot.rec, &box);
  EXPECT_EQ(box.xMin, 10);
  EXPECT_EQ(box.xMax, 138);
  EXPECT_EQ(box.yMin, -20);
  EXPECT_EQ(box.yMax, 108);
  // With neither matrix nor delta the call succeeds.
  EXPECT_EQ(smooth->clazz->transform_glyph(smooth, &slot.rec, nullptr, nullptr), 0);
  slot.rec.format = OB_GLYPH_FORMAT_BITMAP;
  EXPECT_EQ(smooth->clazz->transform_glyph(smooth, &slot.rec, &twice, nullptr),
            OB_Err_Invalid_Argument);
  smooth->clazz->get_glyph_cbox(smooth, &slot.rec, &box);
  // The box still held the values of the earlier call, so the zeros show that it is cleared for a
  // slot that is no outline.
  EXPECT_EQ(box.xMin | box.xMax | box.yMin | box.yMax, 0);
  // The mono converter takes any mode setting; the anti-aliased one has none.
  OB_Parameter params[2] = {{OB_MAKE_TAG('a', 'b', 'c', 'd'), nullptr},
                            {OB_MAKE_TAG('e', 'f', 'g', 'h'), nullptr}};
  EXPECT_EQ(KZ_OB_Set_Renderer(library_, raster1, 2, params), 0);
  EXPECT_EQ(KZ_OB_Set_Renderer(library_, smooth, 1, params), OB_Err_Unimplemented_Feature);
}

TEST_F(Renderers, OutlineGetBitmapGoesThroughTheDefaultRenderers) {
  Shape s;
  // The stem spans x 40..60 and misses the pixel centre at 32, so mono output that merely sampled
  // centres would lose it.
  s.Circle(300, 280, 250).Rect(40, 40, 60, 500);  // with a stem thinner than a pixel
  const struct {
    OB_Byte pixel_mode;
    int pitch;
    bool aa;
  } cases[] = {{OB_PIXEL_MODE_GRAY, 10, true},
               {OB_PIXEL_MODE_MONO, 2, false},
               {OB_PIXEL_MODE_LCD, 12, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.pixel_mode));
    rtest::Bitmap got(10, 9, c.pitch, c.pixel_mode), want(10, 9, c.pitch, c.pixel_mode);
    OB_Outline o = s.outline();
    ASSERT_EQ(KZ_OB_Outline_Get_Bitmap(library_, &o, &got.bm), 0);
    // The expected bytes come from the converter run directly, with flags chosen to suit the pixel
    // mode.
    rtest::Converter cv(c.aa ? &OB_AA_Raster_Funcs : &OB_Mono_Raster_Funcs);
    ASSERT_EQ(cv.Render(&o, &want.bm, c.aa ? OB_RASTER_FLAG_AA : 0), 0);
    EXPECT_EQ(got.data, want.data);
    // The LCD bitmap also goes through "smooth", not "smooth-lcd": here the caller supplies the
    // bitmap and no render mode is given.
    EXPECT_EQ(Name(library_->cur_renderer), c.aa ? "smooth" : "raster1");
  }
}

}  // namespace
