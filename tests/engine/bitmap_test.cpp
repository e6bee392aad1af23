// Bitmap operations against a pixel model of the test's own: images are packed
// into each pixel mode (either pitch sign) and read back independently.
#include <gtest/gtest.h>

#include <string.h>

#include <random>
#include <vector>

#include "engine/memory.h"
#include "ombrel/bitmap.h"
#include "ombrel/glyph_slot.h"
#include "support/test_memory.h"

namespace {

// Pixel values, top row first.
struct Img {
  int w = 0, h = 0;
  std::vector<int> px;
  // Coordinates outside the image read as 0, so the emboldening model can look past the edges
  // without bounds checks of its own.
  int at(int x, int y) const { return x >= 0 && x < w && y >= 0 && y < h ? px[y * w + x] : 0; }
  bool operator==(const Img& o) const { return w == o.w && h == o.h && px == o.px; }
};

// GoogleTest picks this up when a comparison of two images fails and prints both as grids of pixel
// values.
std::ostream& operator<<(std::ostream& os, const Img& img) {
  os << img.w << "x" << img.h << "\n";
  for (int y = 0; y < img.h; y++) {
    for (int x = 0; x < img.w; x++) os << img.at(x, y) << " ";
    os << "\n";
  }
  return os;
}

// The default covers the gray, LCD and LCD_V modes, where each stored value takes a whole byte.
int Bpp(int mode) {
  switch (mode) {
    case OB_PIXEL_MODE_MONO:
      return 1;
    case OB_PIXEL_MODE_GRAY2:
      return 2;
    case OB_PIXEL_MODE_GRAY4:
      return 4;
    default:
      return 8;
  }
}

int Levels(int mode) { return 1 << Bpp(mode); }

// Callers pass levels no larger than Levels(mode) of the mode they pack into; a larger value would
// spill into neighbouring pixels, because Pack shifts without masking.
Img Random(std::mt19937& rng, int w, int h, int levels) {
  Img img{w, h, std::vector<int>(w * h)};
  for (int& v : img.px) v = static_cast<int>(rng() % levels);
  return img;
}

// A bitmap over a buffer from the library's memory object. pad_fill sets every
// padding bit, which no operation may read as pixels.
OB_Bitmap Pack(OB_Library library, const Img& img, int mode, bool negative, int extra = 0,
               bool pad_fill = false) {
  int bpp = Bpp(mode);
  // The row size is rounded up to whole bytes: 10 mono pixels need (10 + 7) / 8 = 2 bytes. extra
  // then appends bytes that hold no pixels.
  int pitch = (img.w * bpp + 7) / 8 + extra;
  OB_Error error = 0;
  auto* buf = static_cast<OB_Byte*>(
      OB_Memory_AllocZeroed(library->memory, pitch * img.h > 0 ? pitch * img.h : 1, &error));
  EXPECT_EQ(error, 0);
  if (pad_fill) memset(buf, 0xFF, static_cast<size_t>(pitch * img.h));
  for (int y = 0; y < img.h; y++) {
    // buf stays the lowest address for either sign. With a negative pitch the top row is stored
    // last: of 3 rows, y = 0 lands at offset 2 * pitch.
    OB_Byte* row = buf + (negative ? img.h - 1 - y : y) * pitch;
    // Pixels are ORed in below, so their bytes must start at zero; the fill survives in the extra
    // bytes behind them.
    if (pad_fill) memset(row, 0, static_cast<size_t>((img.w * bpp + 7) / 8));
    for (int x = 0; x < img.w; x++) {
      int bit = x * bpp;
      // The leftmost pixel takes the highest bits. With 2 bits per pixel, x = 5 starts at bit 10:
      // byte 1, shifted left by 8 - 2 - 2 = 4.
      row[bit / 8] |= static_cast<OB_Byte>(img.at(x, y) << (8 - bpp - bit % 8));
    }
  }
  OB_Bitmap b{};
  b.rows = img.h;
  b.width = img.w;
  // The buffer belongs to the library's memory object, so each packed bitmap is released with
  // KZ_OB_Bitmap_Done on the same library.
  b.pitch = negative ? -pitch : pitch;
  b.buffer = buf;
  b.num_grays = static_cast<OB_UInt16>(Levels(mode));
  b.pixel_mode = static_cast<OB_Byte>(mode);
  return b;
}

// Mirrors Pack's row order and bit order. The result holds only size and pixels, so bitmaps that
// differ in pitch, padding or mode still compare equal when their pixel values match.
Img Unpack(const OB_Bitmap& b) {
  int bpp = Bpp(b.pixel_mode);
  Img img{b.width, b.rows, std::vector<int>(b.width * b.rows)};
  int pitch = b.pitch < 0 ? -b.pitch : b.pitch;
  for (int y = 0; y < b.rows; y++) {
    const OB_Byte* row = b.buffer + (b.pitch < 0 ? b.rows - 1 - y : y) * pitch;
    for (int x = 0; x < b.width; x++) {
      int bit = x * bpp;
      img.px[y * b.width + x] = (row[bit / 8] >> (8 - bpp - bit % 8)) & ((1 << bpp) - 1);
    }
  }
  return img;
}

// Emboldening in pixel space: each pixel spreads x to the right (mono: OR; gray:
// saturating sum) and the rows are ORed y upward, the image growing by x and y.
Img Embolden(const Img& in, int x, int y, bool mono, int max) {
  // The horizontal pass has to come first: for gray, its saturating sum and the later bitwise OR
  // of rows would give other values in the opposite order.
  Img h{in.w + x, in.h, std::vector<int>((in.w + x) * in.h)};
  for (int r = 0; r < in.h; r++)
    for (int c = 0; c < h.w; c++) {
      int v = in.at(c, r);
      // Walks from the pixel itself to its x left neighbours and stops at column 0. Columns past
      // the old right edge start at 0 and receive only what spreads into them.
      for (int i = 1; i <= x && c - i >= 0; i++) {
        if (mono) {
          v |= in.at(c - i, r);
        } else {
          v += in.at(c - i, r);
          if (v >= max) {
            v = max;
            break;
          }
        }
      }
      h.px[r * h.w + c] = v;
    }
  Img out{h.w, in.h + y, std::vector<int>(h.w * (in.h + y))};
  for (int R = 0; R < out.h; R++)
    for (int c = 0; c < out.w; c++) {
      int v = 0;
      // Source row r reaches output rows r to r + y, and rows outside the source count as blank.
      // Gray rows are combined bit by bit, not added, so 1 and 2 give 3 but 3 and 1 also give 3.
      for (int i = R - y; i <= R; i++) v |= h.at(c, i);
      out.px[R * out.w + c] = v;
    }
  return out;
}

const int kModes[] = {OB_PIXEL_MODE_MONO, OB_PIXEL_MODE_GRAY2, OB_PIXEL_MODE_GRAY4,
                      OB_PIXEL_MODE_GRAY, OB_PIXEL_MODE_LCD,   OB_PIXEL_MODE_LCD_V};

TEST(Bitmap, ConvertEveryModeToGray) {
  obtest::TestLibrary lib;
  std::mt19937 rng(5);
  // Zero and negative alignments must leave the pitch equal to the width; 7 shows that an
  // alignment need not be a power of two.
  const int alignments[] = {0, -3, 1, 4, 7};
  for (int mode : kModes)
    for (bool negative : {false, true})
      for (int align : alignments)
        for (int w : {1, 7, 10, 17}) {
          Img img = Random(rng, w, 3, Levels(mode));
          // One extra byte per row, filled with 0xFF, would show up as wrong pixels if the
          // conversion read past the row's width.
          OB_Bitmap src = Pack(lib.library, img, mode, negative, 1, true);
          OB_Bitmap dst;
          KZ_OB_Bitmap_New(&dst);
          ASSERT_EQ(KZ_OB_Bitmap_Convert(lib.library, &src, &dst, align), 0);
          // The width is rounded up to the next multiple of align: 10 aligned to 4 gives 10 + 4 -
          // 2 = 12, while 7 aligned to 7 stays 7.
          int pitch = align > 0 && w % align ? w + align - w % align : w;
          EXPECT_EQ(dst.pitch, pitch) << mode << " " << align << " " << w;
          EXPECT_EQ(dst.pixel_mode, OB_PIXEL_MODE_GRAY);
          EXPECT_EQ(dst.num_grays, mode == OB_PIXEL_MODE_MONO    ? 2
                                   : mode == OB_PIXEL_MODE_GRAY2 ? 4
                                   : mode == OB_PIXEL_MODE_GRAY4 ? 16
                                                                 : 256);
          // Values are carried over unscaled: a set mono pixel becomes 1, not 255, and num_grays
          // tells the reader what the maximum is.
          EXPECT_EQ(Unpack(dst), img) << "mode " << mode << " negative " << negative;
          KZ_OB_Bitmap_Done(lib.library, &src);
          KZ_OB_Bitmap_Done(lib.library, &dst);
        }
}

TEST(Bitmap, ConvertMonoTenWideAlignedToFour) {
  obtest::TestLibrary lib;
  Img img{10, 1, {1, 0, 1, 1, 0, 0, 0, 1, 0, 1}};
  OB_Bitmap src = Pack(lib.library, img, OB_PIXEL_MODE_MONO, false);
  OB_Bitmap dst{};
  ASSERT_EQ(KZ_OB_Bitmap_Convert(lib.library, &src, &dst, 4), 0);
  EXPECT_EQ(dst.pitch, 12);
  for (int i = 0; i < 10; i++) EXPECT_EQ(dst.buffer[i], img.px[i]) << i;
  // Converting again into the larger target reuses its buffer.
  OB_Byte* buffer = dst.buffer;
  // As gray this needs 3 * 2 = 6 bytes, which fits in the 12 bytes left from the first conversion.
  Img small{3, 2, {1, 1, 0, 0, 1, 1}};
  OB_Bitmap src2 = Pack(lib.library, small, OB_PIXEL_MODE_MONO, true);
  ASSERT_EQ(KZ_OB_Bitmap_Convert(lib.library, &src2, &dst, 0), 0);
  EXPECT_EQ(dst.buffer, buffer);
  EXPECT_EQ(Unpack(dst), small);
  // A bitmap converted onto itself.
  ASSERT_EQ(KZ_OB_Bitmap_Convert(lib.library, &src, &src, 0), 0);
  EXPECT_EQ(Unpack(src), img);
  KZ_OB_Bitmap_Done(lib.library, &src);
  KZ_OB_Bitmap_Done(lib.library, &src2);
  KZ_OB_Bitmap_Done(lib.library, &dst);
}

TEST(Bitmap, ConvertArguments) {
  obtest::TestLibrary lib;
  OB_Byte byte = 0;
  OB_Bitmap src{1, 1, 1, &byte, 2, OB_PIXEL_MODE_NONE, 0, nullptr};
  OB_Bitmap dst{};
  EXPECT_EQ(KZ_OB_Bitmap_Convert(lib.library, &src, &dst, 0), OB_Err_Invalid_Argument);
  src.pixel_mode = 7;
  EXPECT_EQ(KZ_OB_Bitmap_Convert(lib.library, &src, &dst, 0), OB_Err_Invalid_Argument);
  EXPECT_EQ(dst.pixel_mode, 0);  // untouched
  src.pixel_mode = OB_PIXEL_MODE_GRAY;
  EXPECT_EQ(KZ_OB_Bitmap_Convert(nullptr, &src, &dst, 0), OB_Err_Invalid_Library_Handle);
  // Sizes beyond 32 bits are refused before anything is allocated or read.
  src.width = 70000;
  // 70000 * 40000 is 2,800,000,000, above the signed 32-bit limit of 2,147,483,647, although
  // width, rows and pitch each fit.
  src.rows = 40000;
  src.pitch = 70000;
  long calls = lib.mem.calls;
  EXPECT_EQ(KZ_OB_Bitmap_Convert(lib.library, &src, &dst, 0), OB_Err_Array_Too_Large);
  // Here the rounding itself overflows: 0x7FFFFFF0 leaves 48 modulo 64, so the aligned pitch would
  // be 0x80000000, one past the signed maximum.
  src.width = 0x7FFFFFF0;
  src.rows = 1;
  EXPECT_EQ(KZ_OB_Bitmap_Convert(lib.library, &src, &dst, 64), OB_Err_Array_Too_Large);
  EXPECT_EQ(lib.mem.calls, calls);
}

// A failed reallocation leaves the target describing the buffer it still has, so
// a retry reallocates again instead of writing past it.
TEST(Bitmap, ConvertFailureKeepsTargetConsistent) {
  obtest::TestLibrary lib;
  std::mt19937 rng(1);
  Img small = Random(rng, 2, 2, 256);
  // The gray target needs 600 bytes against the 4 that dst has, which forces the reallocation.
  Img big = Random(rng, 30, 20, 256);
  OB_Bitmap dst = Pack(lib.library, small, OB_PIXEL_MODE_GRAY, false);
  OB_Bitmap src = Pack(lib.library, big, OB_PIXEL_MODE_GRAY, true);
  // Armed only after both Pack calls, since they allocate from the same memory object and would
  // otherwise take the refusal.
  lib.mem.FailNth(1);
  EXPECT_EQ(KZ_OB_Bitmap_Convert(lib.library, &src, &dst, 0), OB_Err_Out_Of_Memory);
  EXPECT_EQ(dst.rows, 2);
  EXPECT_EQ(dst.width, 2);
  EXPECT_EQ(dst.pitch, 2);
  EXPECT_EQ(Unpack(dst), small);
  ASSERT_EQ(KZ_OB_Bitmap_Convert(lib.library, &src, &dst, 0), 0);
  EXPECT_EQ(Unpack(dst), big);
  KZ_OB_Bitmap_Done(lib.library, &src);
  KZ_OB_Bitmap_Done(lib.library, &dst);
}

TEST(Bitmap, CopyKeepsPitchSign) {
  obtest::TestLibrary lib;
  std::mt19937 rng(3);
  for (int mode : kModes)
    for (bool negative : {false, true}) {
      Img img = Random(rng, 9, 4, Levels(mode));
      OB_Bitmap src = Pack(lib.library, img, mode, negative, 2);
      // The target starts with a small buffer in another mode, so the copy must replace its size,
      // mode and storage.
      OB_Bitmap dst = Pack(lib.library, Random(rng, 3, 3, 2), OB_PIXEL_MODE_MONO, false);
      ASSERT_EQ(KZ_OB_Bitmap_Copy(lib.library, &src, &dst), 0);
      EXPECT_EQ(dst.pitch, src.pitch);
      EXPECT_EQ(dst.pixel_mode, mode);
      EXPECT_NE(dst.buffer, src.buffer);
      // Compares all 4 rows as stored, padding included. This works because the copy keeps the
      // pitch sign and with it the row order in memory.
      EXPECT_EQ(memcmp(dst.buffer, src.buffer,
                       static_cast<size_t>(4 * (src.pitch < 0 ? -src.pitch : src.pitch))),
                0);
      EXPECT_EQ(Unpack(dst), img);
      KZ_OB_Bitmap_Done(lib.library, &src);
      KZ_OB_Bitmap_Done(lib.library, &dst);
    }
}

TEST(Bitmap, CopyEdgeCases) {
  obtest::TestLibrary lib;
  Img img{4, 2, {1, 0, 0, 1, 0, 1, 1, 0}};
  OB_Bitmap src = Pack(lib.library, img, OB_PIXEL_MODE_MONO, false);
  EXPECT_EQ(KZ_OB_Bitmap_Copy(lib.library, &src, &src), 0);
  // The library handle is checked even when source and target are the same bitmap.
  EXPECT_EQ(KZ_OB_Bitmap_Copy(nullptr, &src, &src), OB_Err_Invalid_Library_Handle);
  OB_Bitmap dst{};
  lib.mem.FailNth(1);
  EXPECT_EQ(KZ_OB_Bitmap_Copy(lib.library, &src, &dst), OB_Err_Out_Of_Memory);
  // After the refused allocation the target holds no buffer, so it can go straight into the next
  // copy.
  EXPECT_EQ(dst.buffer, nullptr);
  ASSERT_EQ(KZ_OB_Bitmap_Copy(lib.library, &src, &dst), 0);
  // A source without buffer copies the record only (the target's buffer is freed).
  OB_Bitmap empty{3, 5, 7, nullptr, 2, OB_PIXEL_MODE_GRAY, 0, nullptr};
  ASSERT_EQ(KZ_OB_Bitmap_Copy(lib.library, &empty, &dst), 0);
  EXPECT_EQ(dst.buffer, nullptr);
  EXPECT_EQ(dst.rows, 3);
  EXPECT_EQ(dst.pitch, 7);
  // dst needs no release here, as its buffer is already null.
  KZ_OB_Bitmap_Done(lib.library, &src);
  EXPECT_EQ(KZ_OB_Bitmap_Done(lib.library, nullptr), OB_Err_Invalid_Argument);
  EXPECT_EQ(KZ_OB_Bitmap_Done(nullptr, &src), OB_Err_Invalid_Library_Handle);
  EXPECT_EQ(KZ_OB_Bitmap_New(nullptr), OB_Err_Invalid_Argument);
}

TEST(Bitmap, EmboldenAgainstPixelModel) {
  obtest::TestLibrary lib;
  std::mt19937 rng(11);
  // Strengths are in 1/64 pixel, so 64 is one pixel; the pairs cover each direction alone, both
  // together, the mono cap and rounding.
  struct Strength {
    OB_Pos x, y;
  } strengths[] = {{64, 0}, {0, 64}, {64, 64}, {150, 100}, {640, 0}, {96, 31}};
  for (int mode : kModes)
    for (bool negative : {false, true})
      for (const Strength& s : strengths)
        for (int w : {1, 6, 13}) {
          int levels = Levels(mode);
          Img img = Random(rng, w, 4, levels);
          // Nonzero values end up at 63 or less, so four of them add up to at most 252 and short
          // spreads show real sums instead of a flat 255. The gray2 and gray4 images keep their
          // full range and do saturate.
          if (mode == OB_PIXEL_MODE_GRAY || mode >= OB_PIXEL_MODE_LCD)
            for (int& v : img.px) v = v % 3 == 0 ? 0 : v / 4;  // room below saturation
          OB_Bitmap b = Pack(lib.library, img, mode, negative, 0, true);
          // Rounds to the nearest pixel: 150 gives 182 >> 6 = 2, 96 gives 128 >> 6 = 2, and 31
          // gives 63 >> 6 = 0.
          int x = (s.x + 32) >> 6, y = (s.y + 32) >> 6;
          if (mode == OB_PIXEL_MODE_MONO && x > 8) x = 8;
          // An LCD bitmap stores three values per pixel across its width, so a spread of 2 pixels
          // covers 6 values; LCD_V does the same down its rows.
          if (mode == OB_PIXEL_MODE_LCD) x *= 3;
          if (mode == OB_PIXEL_MODE_LCD_V) y *= 3;
          ASSERT_EQ(KZ_OB_Bitmap_Embolden(lib.library, &b, s.x, s.y), 0);
          bool mono = mode == OB_PIXEL_MODE_MONO;
          // The limit follows the source mode: gray2 saturates at 3 and gray4 at 15, even though
          // the result is stored with a byte per pixel.
          Img want = Embolden(img, x, y, mono, levels - 1);
          if (mode == OB_PIXEL_MODE_GRAY2 || mode == OB_PIXEL_MODE_GRAY4) {
            EXPECT_EQ(b.pixel_mode, OB_PIXEL_MODE_GRAY);  // converted first
            EXPECT_EQ(b.num_grays, levels);
            // The conversion to gray gives a positive pitch whatever the sign of the source.
            EXPECT_GT(b.pitch, 0);
          } else {
            EXPECT_EQ(b.pixel_mode, mode);
            EXPECT_EQ((b.pitch < 0), negative);
          }
          EXPECT_EQ(Unpack(b), want) << "mode " << mode << " negative " << negative << " x " << x
                                     << " y " << y << "\nfrom " << img;
          KZ_OB_Bitmap_Done(lib.library, &b);
        }
}

TEST(Bitmap, EmboldenCases) {
  obtest::TestLibrary lib;
  // Gray by one pixel: own value plus the left neighbour's, saturated.
  Img gray{4, 1, {100, 200, 30, 0}};
  OB_Bitmap b = Pack(lib.library, gray, OB_PIXEL_MODE_GRAY, false);
  ASSERT_EQ(KZ_OB_Bitmap_Embolden(lib.library, &b, 64, 0), 0);
  // Traced from the left: 100, then 200 + 100 capped at 255, 30 + 200 = 230, 0 + 30 = 30, and 0 in
  // the added column.
  EXPECT_EQ(Unpack(b), (Img{5, 1, {100, 255, 230, 30, 0}}));
  KZ_OB_Bitmap_Done(lib.library, &b);

  Img mono{3, 2, {1, 0, 0, 0, 0, 1}};
  b = Pack(lib.library, mono, OB_PIXEL_MODE_MONO, false);
  // 640 asks for 10 pixels, more than a mono bitmap can be spread by in one call.
  ASSERT_EQ(KZ_OB_Bitmap_Embolden(lib.library, &b, 640, 0), 0);
  EXPECT_EQ(b.width, 3 + 8);  // capped at 8 pixels
  // A strength of 31 rounds to zero pixels in both directions, which succeeds and leaves the width
  // at 11.
  EXPECT_EQ(KZ_OB_Bitmap_Embolden(lib.library, &b, 31, 31), 0);
  EXPECT_EQ(b.width, 11);
  EXPECT_EQ(KZ_OB_Bitmap_Embolden(lib.library, &b, -64, 0), OB_Err_Invalid_Argument);
  EXPECT_EQ(KZ_OB_Bitmap_Embolden(nullptr, &b, 64, 0), OB_Err_Invalid_Library_Handle);
  KZ_OB_Bitmap_Done(lib.library, &b);
  // The released bitmap has no buffer left, which is reported as a bad argument, unlike the
  // unsupported pixel mode below.
  EXPECT_EQ(KZ_OB_Bitmap_Embolden(lib.library, &b, 64, 0), OB_Err_Invalid_Argument);

  OB_Byte byte = 0;
  OB_Bitmap none{1, 1, 1, &byte, 0, OB_PIXEL_MODE_NONE, 0, nullptr};
  EXPECT_EQ(KZ_OB_Bitmap_Embolden(lib.library, &none, 64, 0), OB_Err_Invalid_Glyph_Format);

  // Allocation failure while making room: the bitmap is left as it was.
  b = Pack(lib.library, mono, OB_PIXEL_MODE_MONO, true);
  lib.mem.FailNth(1);
  EXPECT_EQ(KZ_OB_Bitmap_Embolden(lib.library, &b, 64, 64), OB_Err_Out_Of_Memory);
  EXPECT_EQ(Unpack(b), mono);
  KZ_OB_Bitmap_Done(lib.library, &b);
}

// A slot that borrows its bitmap gets its own copy.
TEST(Bitmap, SlotOwnBitmap) {
  obtest::TestLibrary lib;
  Img img{5, 2, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}};
  OB_Bitmap borrowed = Pack(lib.library, img, OB_PIXEL_MODE_GRAY, true);
  OB_Slot_InternalRec internal{};
  OB_GlyphSlotRec slot{};
  slot.library = lib.library;
  slot.internal = &internal;
  // A plain structure copy: slot and borrowed now point at the same buffer, and no ownership flag
  // is set in internal.
  slot.bitmap = borrowed;
  slot.format = OB_GLYPH_FORMAT_OUTLINE;
  EXPECT_EQ(KZ_OB_GlyphSlot_Own_Bitmap(&slot), 0);  // not a bitmap slot: nothing
  EXPECT_EQ(slot.bitmap.buffer, borrowed.buffer);
  slot.format = OB_GLYPH_FORMAT_BITMAP;
  lib.mem.FailNth(1);
  EXPECT_EQ(KZ_OB_GlyphSlot_Own_Bitmap(&slot), OB_Err_Out_Of_Memory);
  EXPECT_EQ(slot.bitmap.buffer, borrowed.buffer);
  // The flag must stay clear after the failure, because the slot still points at the borrowed
  // buffer and would otherwise claim it as its own.
  EXPECT_EQ(internal.flags, 0);
  ASSERT_EQ(KZ_OB_GlyphSlot_Own_Bitmap(&slot), 0);
  EXPECT_NE(slot.bitmap.buffer, borrowed.buffer);
  EXPECT_EQ(internal.flags & OB_GLYPH_OWN_BITMAP, OB_GLYPH_OWN_BITMAP);
  EXPECT_EQ(Unpack(slot.bitmap), img);
  OB_Byte* owned = slot.bitmap.buffer;
  EXPECT_EQ(KZ_OB_GlyphSlot_Own_Bitmap(&slot), 0);  // owned already: nothing
  EXPECT_EQ(slot.bitmap.buffer, owned);
  EXPECT_EQ(KZ_OB_GlyphSlot_Own_Bitmap(nullptr), 0);
  // Both releases are valid only because the slot now has its own buffer; while it was borrowing,
  // they would have freed the same block twice.
  KZ_OB_Bitmap_Done(lib.library, &slot.bitmap);
  KZ_OB_Bitmap_Done(lib.library, &borrowed);
}

}  // namespace
