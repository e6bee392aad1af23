// Test host of the glyph cache: a library with the default modules on a
// counting memory object, and a face requester over font files whose face ids
// are the entries of a table (each counts how often it was opened).
#ifndef OMBREL_TESTS_CACHE_CACHE_HOST_H
#define OMBREL_TESTS_CACHE_CACHE_HOST_H

#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <vector>

#include <gtest/gtest.h>

#include "cache/cache_internal.h"
#include "ombrel/ombrel.h"
#include "support/test_memory.h"

namespace obtest {

inline constexpr const char* kDejaVuSans = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
inline constexpr const char* kDejaVuSerif = "/usr/share/fonts/truetype/dejavu/DejaVuSerif.ttf";
inline constexpr const char* kLiberationSerif =
    "/usr/share/fonts/truetype/liberation/LiberationSerif-Regular.ttf";
inline constexpr const char* kLiberationSans =
    "/usr/share/fonts/truetype/liberation/LiberationSans-Regular.ttf";

// Asks for read access, so a font that exists but cannot be read also counts as not installed.
inline bool Installed(const char* path) { return access(path, R_OK) == 0; }

// One face id: a font file and the number of times the requester opened it.
struct FontEntry {
  // Borrowed, not copied. The address of the entry itself is the face id, so two entries with the
  // same path are two different faces to a manager.
  const char* path;
  int opened = 0;
  OB_Error fail_with = 0;  // answered instead of opening, when non-zero
};

// Casts the face id back to its entry, so an entry must stay at its address for as long as a
// manager may still request it.
inline OB_Error OpenFontEntry(OBC_FaceID face_id, OB_Library library, void*, OB_Face* aface) {
  FontEntry* entry = static_cast<FontEntry*>(face_id);
  if (entry->fail_with) return entry->fail_with;
  const OB_Error error = KZ_OB_New_Face(library, entry->path, 0, aface);
  // Only successful opens count. A bad path or a set fail_with leaves the number alone, so tests
  // can read it as the number of faces really opened.
  if (!error) entry->opened++;
  return error;
}

// A library with the default modules and a manager over it.
struct CacheHost {
  // Declared first and so destroyed last: the destructor body still gives memory back through it
  // when it closes the library.
  TestMemory mem;
  OB_Library library = nullptr;
  OBC_Manager* manager = nullptr;

  // A zero lets the manager choose its own maximum: 2 faces, 4 sizes and 200000 bytes, as
  // ZerosChooseTheDefaults checks.
  explicit CacheHost(OB_UInt32 max_faces = 0, OB_UInt32 max_sizes = 0, OB_UInt32 max_bytes = 0) {
    // The checks here are EXPECT because the fatal ASSERT macros return from the function, which a
    // constructor does not allow.
    EXPECT_EQ(KZ_OB_New_Library(mem.memory(), &library), 0);
    KZ_OB_Add_Default_Modules(library);
    EXPECT_EQ(KZ_OBC_Manager_New(library, max_faces, max_sizes, max_bytes, OpenFontEntry, nullptr,
                                 &manager),
              0);
  }
  ~CacheHost() {
    // The manager goes before the library it was built over, since the faces it still holds belong
    // to that library.
    KZ_OBC_Manager_Done(manager);
    KZ_OB_Done_Library(library);
  }
  // A copy would close the same manager and library a second time.
  CacheHost(const CacheHost&) = delete;
  CacheHost& operator=(const CacheHost&) = delete;
};

inline OBC_ImageSpec Spec(FontEntry* entry, OB_Int32 pixels, OB_Int32 load_flags) {
  return OBC_ImageSpec{entry, pixels, pixels, load_flags};
}

// The 1 marks a pixel key, for which the two resolutions after it play no part in comparisons and
// can stay 0.
inline OBC_SizeKey PixelKey(FontEntry* entry, OB_UInt32 pixels) {
  return OBC_SizeKey{entry, pixels, pixels, 1, 0, 0};
}

// The manager's global ring from the head (most recent) on.
inline std::vector<OBC_Node*> Ring(const OBC_Manager* manager) {
  // The list is circular with no null at its end, so the walk stops when it is back at the head.
  // An empty ring has a null head and gives an empty vector.
  std::vector<OBC_Node*> nodes;
  if (OBC_Node* node = manager->nodes) {
    do {
      nodes.push_back(node);
      node = node->next;
    } while (node != manager->nodes);
  }
  return nodes;
}

// The same comparisons for cached and direct answers.
// A glyph object from a cache equals the one made directly.
inline void ExpectSameGlyph(OB_Glyph cached, OB_Glyph direct, OB_UInt32 gindex) {
  // A failing ASSERT returns from this helper only, so callers that loop must check
  // HasFatalFailure themselves. The formats must agree first because they decide which cast below
  // is valid.
  ASSERT_EQ(cached->format, direct->format) << "glyph " << gindex;
  EXPECT_EQ(cached->advance.x, direct->advance.x) << "glyph " << gindex;
  EXPECT_EQ(cached->advance.y, direct->advance.y) << "glyph " << gindex;
  if (cached->format == OB_GLYPH_FORMAT_OUTLINE) {
    const OB_Outline& a = reinterpret_cast<OB_OutlineGlyph>(cached)->outline;
    const OB_Outline& b = reinterpret_cast<OB_OutlineGlyph>(direct)->outline;
    ASSERT_EQ(a.n_points, b.n_points) << "glyph " << gindex;
    ASSERT_EQ(a.n_contours, b.n_contours) << "glyph " << gindex;
    EXPECT_EQ(a.flags, b.flags) << "glyph " << gindex;
    // Empty arrays may be null pointers, which memcmp must not be given even for zero bytes.
    if (a.n_points) {
      EXPECT_EQ(memcmp(a.points, b.points, sizeof(OB_Vector) * a.n_points), 0) << gindex;
      EXPECT_EQ(memcmp(a.tags, b.tags, static_cast<size_t>(a.n_points)), 0) << gindex;
    }
    if (a.n_contours) {
      EXPECT_EQ(memcmp(a.contours, b.contours, sizeof(OB_Int16) * a.n_contours), 0) << gindex;
    }
  } else {
    ASSERT_EQ(cached->format, OB_GLYPH_FORMAT_BITMAP);
    const OB_BitmapGlyph a = reinterpret_cast<OB_BitmapGlyph>(cached);
    const OB_BitmapGlyph b = reinterpret_cast<OB_BitmapGlyph>(direct);
    EXPECT_EQ(a->left, b->left) << "glyph " << gindex;
    EXPECT_EQ(a->top, b->top) << "glyph " << gindex;
    ASSERT_EQ(a->bitmap.rows, b->bitmap.rows) << "glyph " << gindex;
    ASSERT_EQ(a->bitmap.width, b->bitmap.width) << "glyph " << gindex;
    ASSERT_EQ(a->bitmap.pitch, b->bitmap.pitch) << "glyph " << gindex;
    EXPECT_EQ(a->bitmap.pixel_mode, b->bitmap.pixel_mode) << "glyph " << gindex;
    EXPECT_EQ(a->bitmap.num_grays, b->bitmap.num_grays) << "glyph " << gindex;
    // A pitch can be negative, so its absolute value is the row length: pitch -4 with 10 rows is
    // 40 bytes.
    const size_t bytes = static_cast<size_t>(abs(a->bitmap.pitch)) * a->bitmap.rows;
    if (bytes) {
      EXPECT_EQ(memcmp(a->bitmap.buffer, b->bitmap.buffer, bytes), 0) << gindex;
    }
  }
}

// The record the small-bitmap cache must give for what the slot holds.
inline void ExpectSameSBit(const OBC_SBitGlyph* sbit, OB_GlyphSlot slot, OB_UInt32 gindex) {
  const OB_Bitmap& bitmap = slot->bitmap;
  // Rounds an advance in 1/64 pixels to whole pixels: 608 gives 640 >> 6 = 10, while 607 gives 639
  // >> 6 = 9.
  const long xadvance = (static_cast<long>(slot->advance.x) + 32) >> 6;
  const long yadvance = (static_cast<long>(slot->advance.y) + 32) >> 6;
  auto in_s8 = [](long v) { return v >= -128 && v <= 127; };
  // The record holds width and height up to 255 and the other measures from -128 to 127. One value
  // outside its range makes the whole glyph unrepresentable.
  const bool fits = slot->format == OB_GLYPH_FORMAT_BITMAP && bitmap.rows <= 255 &&
                    bitmap.width <= 255 && in_s8(bitmap.pitch) && in_s8(slot->bitmap_left) &&
                    in_s8(slot->bitmap_top) && in_s8(xadvance) && in_s8(yadvance);
  if (!fits) {
    // Width 255 with height 0 and no buffer is the mark of such a glyph. The width alone does not
    // tell, as 255 is also a valid real width.
    EXPECT_EQ(sbit->width, 255) << "glyph " << gindex;
    EXPECT_EQ(sbit->height, 0) << "glyph " << gindex;
    EXPECT_EQ(sbit->buffer, nullptr) << "glyph " << gindex;
    return;
  }
  EXPECT_EQ(sbit->width, bitmap.width) << "glyph " << gindex;
  EXPECT_EQ(sbit->height, bitmap.rows) << "glyph " << gindex;
  EXPECT_EQ(sbit->left, slot->bitmap_left) << "glyph " << gindex;
  EXPECT_EQ(sbit->top, slot->bitmap_top) << "glyph " << gindex;
  EXPECT_EQ(sbit->format, bitmap.pixel_mode) << "glyph " << gindex;
  // The record keeps the highest gray value and not the number of levels: 256 levels are stored as
  // 255.
  EXPECT_EQ(sbit->max_grays, bitmap.num_grays - 1) << "glyph " << gindex;
  EXPECT_EQ(sbit->pitch, bitmap.pitch) << "glyph " << gindex;
  EXPECT_EQ(sbit->xadvance, xadvance) << "glyph " << gindex;
  EXPECT_EQ(sbit->yadvance, yadvance) << "glyph " << gindex;
  const size_t bytes = static_cast<size_t>(abs(bitmap.pitch)) * bitmap.rows;
  if (bytes) {
    ASSERT_NE(sbit->buffer, nullptr) << "glyph " << gindex;
    EXPECT_EQ(memcmp(sbit->buffer, bitmap.buffer, bytes), 0) << "glyph " << gindex;
  }
}

}  // namespace obtest

#endif
