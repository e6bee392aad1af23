// Shared by the legacy cache tests: a host's face requester over font paths,
// snapshots of glyph images to compare cached answers with uncached ones, and a
// check of the manager's accounts.
#ifndef OMBREL_TESTS_LEGACY_CACHE_TEST_SUPPORT_H
#define OMBREL_TESTS_LEGACY_CACHE_TEST_SUPPORT_H

#include <stdint.h>
#include <string.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ombrel/errors.h"
#include "ombrel/face.h"
#include "ombrel/glyph.h"
#include "ombrel/glyph_slot.h"
#include "ombrel/legacy_cache.h"
#include "ombrel/module.h"

namespace legacy_cache_test {

inline const char* const kDejaVuSans = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
inline const char* const kDejaVuSerif = "/usr/share/fonts/truetype/dejavu/DejaVuSerif.ttf";
inline const char* const kDejaVuMono = "/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf";
inline const char* const kNimbusSans = "/usr/share/fonts/type1/urw-base35/NimbusSans-Regular.t1";

// Face ids are indices into the path list (so face id 0 is a real font).
struct Requests {
  std::vector<std::string> paths;
  std::vector<intptr_t> opened;  // face ids in the order they were opened
};

inline OB_Error OpenById(OBC_FaceID id, OB_Library library, void* data, OB_Face* aface) {
  Requests* requests = static_cast<Requests*>(data);
  const size_t index = reinterpret_cast<uintptr_t>(id);
  if (index >= requests->paths.size()) return OB_Err_Cannot_Open_Resource;
  const OB_Error error = KZ_OB_New_Face(library, requests->paths[index].c_str(), 0, aface);
  if (!error) requests->opened.push_back(static_cast<intptr_t>(index));
  return error;
}

inline OBC_FaceID Id(intptr_t index) { return reinterpret_cast<OBC_FaceID>(index); }

// What a glyph image shows: outline points or bitmap pixels, placement, advance.
struct Shot {
  OB_UInt32 format = 0;
  std::vector<OB_Vector> points;
  std::vector<OB_Byte> tags;
  std::vector<OB_Int16> contours;
  OB_Int32 left = 0, top = 0, rows = 0, width = 0, pitch = 0;
  OB_Byte pixel_mode = 0;
  std::vector<OB_Byte> bits;
  OB_Vector advance = {0, 0};

  bool operator==(const Shot& o) const {
    auto same_points = [&] {
      if (points.size() != o.points.size()) return false;
      for (size_t i = 0; i < points.size(); i++)
        if (points[i].x != o.points[i].x || points[i].y != o.points[i].y) return false;
      return true;
    };
    return format == o.format && same_points() && tags == o.tags && contours == o.contours &&
           left == o.left && top == o.top && rows == o.rows && width == o.width &&
           pitch == o.pitch && pixel_mode == o.pixel_mode && bits == o.bits &&
           advance.x == o.advance.x && advance.y == o.advance.y;
  }
};

inline void TakeBits(Shot& s, const OB_Bitmap& bitmap) {
  s.rows = bitmap.rows;
  s.width = bitmap.width;
  s.pitch = bitmap.pitch;
  s.pixel_mode = bitmap.pixel_mode;
  const size_t bytes = static_cast<size_t>(bitmap.pitch < 0 ? -bitmap.pitch : bitmap.pitch) *
                       static_cast<size_t>(bitmap.rows);
  if (bitmap.buffer) s.bits.assign(bitmap.buffer, bitmap.buffer + bytes);
}

inline Shot ShotOf(OB_Glyph glyph) {
  Shot s;
  s.format = glyph->format;
  s.advance = glyph->advance;
  if (glyph->format == OB_GLYPH_FORMAT_OUTLINE) {
    const OB_Outline& o = reinterpret_cast<OB_OutlineGlyph>(glyph)->outline;
    s.points.assign(o.points, o.points + o.n_points);
    s.tags.assign(o.tags, o.tags + o.n_points);
    s.contours.assign(o.contours, o.contours + o.n_contours);
  } else if (glyph->format == OB_GLYPH_FORMAT_BITMAP) {
    OB_BitmapGlyph b = reinterpret_cast<OB_BitmapGlyph>(glyph);
    s.left = b->left;
    s.top = b->top;
    TakeBits(s, b->bitmap);
  }
  return s;
}

// The uncached answer: the glyph loaded directly with the flags given.
inline OB_Error DirectShot(OB_Face face, OB_UInt32 gindex, OB_Int32 flags, Shot* shot) {
  OB_Error error = KZ_OB_Load_Glyph(face, gindex, flags);
  OB_Glyph glyph = nullptr;
  if (!error) error = KZ_OB_Get_Glyph(face->glyph, &glyph);
  if (!error) *shot = ShotOf(glyph);
  KZ_OB_Done_Glyph(glyph);
  return error;
}

// A small bitmap element as a shot (placement and advances in whole pixels).
inline Shot ShotOf(const OBC_SBitElement& e) {
  Shot s;
  s.left = e.left;
  s.top = e.top;
  s.rows = e.height;
  s.width = e.width;
  s.pitch = e.pitch;
  s.pixel_mode = e.format;
  s.advance = {e.xadvance, e.yadvance};
  if (e.buffer) {
    const size_t bytes = static_cast<size_t>(e.pitch < 0 ? -e.pitch : e.pitch) * e.height;
    s.bits.assign(e.buffer, e.buffer + bytes);
  }
  return s;
}

// The uncached small bitmap: rendered directly, or nothing when it does not fit
// the compact record.
inline OB_Error DirectSBit(OB_Face face, OB_UInt32 gindex, OB_Int32 flags, Shot* shot) {
  const OB_Error error = KZ_OB_Load_Glyph(face, gindex, flags);
  *shot = Shot{};
  if (error) return error;
  OB_GlyphSlot slot = face->glyph;
  const OB_Int32 xadvance = (slot->metrics.horiAdvance + 32) >> 6;
  const OB_Int32 yadvance = (slot->metrics.vertAdvance + 32) >> 6;
  auto u8 = [](OB_Int32 v) { return v >= 0 && v <= 255; };
  auto s8 = [](OB_Int32 v) { return v >= -128 && v <= 127; };
  if (!u8(slot->bitmap.rows) || !u8(slot->bitmap.width) || !s8(slot->bitmap.pitch) ||
      !s8(slot->bitmap_left) || !s8(slot->bitmap_top) || !s8(xadvance) || !s8(yadvance))
    return OB_Err_Ok;
  shot->left = slot->bitmap_left;
  shot->top = slot->bitmap_top;
  shot->advance = {xadvance, yadvance};
  TakeBits(*shot, slot->bitmap);
  return OB_Err_Ok;
}

// The manager's node count and bytes agree with its global list, and every
// node is linked both ways.
inline ::testing::AssertionResult AccountsAgree(OBC_Manager manager) {
  OB_UInt64 bytes = 0;
  OB_UInt32 count = 0;
  OBC_CacheNode prev = nullptr;
  for (OBC_CacheNode n = manager->global_nodes.head; n; n = n->next) {
    if (n->prev != prev) return ::testing::AssertionFailure() << "broken back link";
    OBC_Cache cache = manager->caches[n->cache_index];
    if (!cache) return ::testing::AssertionFailure() << "node of an empty cache slot";
    bytes += cache->node_clazz->size_node(n, cache->cache_user);
    count++;
    prev = n;
  }
  if (manager->global_nodes.tail != prev) return ::testing::AssertionFailure() << "tail";
  if (count != manager->num_nodes)
    return ::testing::AssertionFailure() << count << " nodes, counted " << manager->num_nodes;
  if (bytes != manager->num_bytes)
    return ::testing::AssertionFailure() << bytes << " bytes, counted " << manager->num_bytes;
  return ::testing::AssertionSuccess();
}

}  // namespace legacy_cache_test

#endif
