// Every glyph of two fonts rendered gray at four sizes, hashed per size. The
// outlines are loaded in font units and scaled here, so every level renders
// the same outlines; the hashes were taken from the current level's converter
// (per-row cell lists), so the same values at the legacy level show that its
// sorted cell array gives the same bitmaps, glyph for glyph. Each glyph's spans
// through the callback must also give its bitmap.
#include <gtest/gtest.h>
#include <stdio.h>

#include <string>
#include <vector>

#include "ombrel/ombrel.h"
#include "raster/raster_helpers.h"

namespace {

using rtest::Bitmap;
using rtest::Converter;

// The render pool of the legacy library: the size its renderers work with.
constexpr int kPoolSize = 32768;

struct Fnv {
  OB_UInt64 h = 0xcbf29ce484222325ull;
  void Byte(OB_Byte b) {
    h ^= b;
    h *= 0x100000001b3ull;
  }
  void Int(OB_Int32 v) {
    for (int i = 0; i < 4; i++) Byte(static_cast<OB_Byte>(static_cast<OB_UInt32>(v) >> (8 * i)));
  }
  void Bytes(const std::vector<OB_Byte>& v) {
    for (OB_Byte b : v) Byte(b);
  }
};

struct FontFile {
  const char* path;
  OB_UInt64 file_hash;  // the version the image hashes belong to
  struct {
    int ppem;
    OB_UInt64 images;
  } sizes[4];
};

const FontFile kFonts[] = {
    {"/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf",
     0xadadfef763426946ull,
     {{8, 0x199677042fbd3a40ull},
      {16, 0x4e790bb0c8b1ff0bull},
      {64, 0x9e631af107165f6full},
      {300, 0x89c5ba5e45c41d90ull}}},
    {"/usr/share/fonts/truetype/liberation/LiberationSerif-Regular.ttf",
     0x2b4d832bb291c80eull,
     {{8, 0xfbecc3e0b6ab3cb7ull},
      {16, 0x77d930c6f32f47a4ull},
      {64, 0x2293d6995fca494aull},
      {300, 0xf61bec37ce2837d8ull}}},
};

bool HashFile(const char* path, OB_UInt64* hash) {
  FILE* f = fopen(path, "rb");
  if (!f) return false;
  Fnv fnv;
  int c;
  while ((c = fgetc(f)) != EOF) fnv.Byte(static_cast<OB_Byte>(c));
  fclose(f);
  *hash = fnv.h;
  return true;
}

// x * ppem / units_per_EM in 26.6, floored: the same integers at every level.
OB_Pos Scale(OB_Pos v, int ppem, int upem) {
  const OB_Int64 n = static_cast<OB_Int64>(v) * ppem * 64;
  OB_Int64 q = n / upem;
  if (n % upem < 0) q--;
  return static_cast<OB_Pos>(q);
}

TEST(GrayGlyphHashes, EveryGlyphAtFourSizes) {
  for (const FontFile& font : kFonts) {
    SCOPED_TRACE(font.path);
    OB_UInt64 file_hash;
    if (!HashFile(font.path, &file_hash)) {
      printf("skipped, not installed: %s\n", font.path);
      continue;
    }
    if (file_hash != font.file_hash) {
      printf("skipped, another version of %s (file hash 0x%016llx)\n", font.path,
             static_cast<unsigned long long>(file_hash));
      continue;
    }
    OB_Library library = nullptr;
    ASSERT_EQ(KZ_OB_Init_Ombrel(&library), 0);
    OB_Face face = nullptr;
    ASSERT_EQ(KZ_OB_New_Face(library, font.path, 0, &face), 0);
    const int upem = face->units_per_EM;
    Converter cv(&OB_AA_Raster_Funcs, kPoolSize);
    for (const auto& size : font.sizes) {
      SCOPED_TRACE(size.ppem);
      Fnv images;
      int span_mismatches = 0;
      for (OB_Int32 g = 0; g < face->num_glyphs; g++) {
        images.Int(g);
        if (KZ_OB_Load_Glyph(face, static_cast<OB_UInt32>(g), OB_LOAD_NO_SCALE | OB_LOAD_NO_BITMAP))
          continue;
        if (face->glyph->format != OB_GLYPH_FORMAT_OUTLINE) continue;
        OB_Outline o = face->glyph->outline;
        if (o.n_points == 0) continue;
        std::vector<OB_Vector> points(o.points, o.points + o.n_points);
        for (auto& p : points) p = {Scale(p.x, size.ppem, upem), Scale(p.y, size.ppem, upem)};
        o.points = points.data();
        // The renderers' box: the control box grid-fitted.
        OB_BBox cb;
        KZ_OB_Outline_Get_CBox(&o, &cb);
        const OB_Pos x0 = cb.xMin & -64, y0 = cb.yMin & -64;
        const int width = static_cast<int>(((cb.xMax + 63) & -64) - x0) >> 6;
        const int rows = static_cast<int>(((cb.yMax + 63) & -64) - y0) >> 6;
        for (auto& p : points) p = {p.x - x0, p.y - y0};
        Bitmap bm(width, rows, width, OB_PIXEL_MODE_GRAY);
        ASSERT_EQ(cv.Render(&o, &bm.bm, OB_RASTER_FLAG_AA), 0) << "glyph " << g;
        images.Int(width);
        images.Int(rows);
        images.Bytes(bm.data);
        OB_Error error;
        if (rtest::SpanImage(cv, &o, width, rows, &error) != bm.data && span_mismatches++ < 5)
          ADD_FAILURE() << "glyph " << g << ": spans differ from the bitmap";
        EXPECT_EQ(error, 0);
      }
      EXPECT_EQ(images.h, size.images)
          << "images 0x" << std::hex << images.h << " at " << std::dec << size.ppem << " px";
    }
    KZ_OB_Done_Face(face);
    KZ_OB_Done_Ombrel(library);
  }
}

}  // namespace
