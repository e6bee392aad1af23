// The legacy image and small-bitmap caches: cached answers equal glyphs loaded
// directly on real fonts, under a budget small enough that nodes are compressed
// away between lookups; one node per glyph and key, one set per key and 16 sets
// a cache; chunks of 16 glyphs; records that do not fit; 16-bit glyph indices;
// and allocation failures, which end every call with an error or a correct
// answer and leak nothing.
#include <stdint.h>
#include <unistd.h>

#include <algorithm>
#include <map>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

#include "engine/build_config.h"
#include "legacy/cache_test_support.h"
#include "ombrel/errors.h"
#include "ombrel/face.h"
#include "ombrel/legacy_cache.h"
#include "support/test_memory.h"

namespace {

#if OMBREL_LEVEL_LEGACY

using namespace legacy_cache_test;

// Image types and the load flags that give the same image directly.
struct TypeCase {
  const char* name;
  OB_UInt32 image_type;
  // Loading a glyph with these flags outside the cache must give the same error code and the same
  // image as a cache lookup with image_type.
  OB_Int32 direct_flags;
};
// The outline rows all add OB_LOAD_NO_BITMAP, while the bitmap rows use OB_LOAD_RENDER and add
// OB_LOAD_NO_BITMAP only where the image type says OBC_IMAGE_NO_SBITS. A new row needs both halves
// of the pair changed together, or the comparison is between different images.
const TypeCase kImageTypes[] = {
    {"outline", OBC_IMAGE_OUTLINE, OB_LOAD_NO_BITMAP},
    {"outline unhinted", OBC_IMAGE_OUTLINE | OBC_IMAGE_NO_HINTING,
     OB_LOAD_NO_BITMAP | OB_LOAD_NO_HINTING},
    {"outline unscaled", OBC_IMAGE_OUTLINE | OBC_IMAGE_UNSCALED,
     OB_LOAD_NO_BITMAP | OB_LOAD_NO_SCALE},
    {"gray", OBC_IMAGE_BITMAP, OB_LOAD_RENDER},
    {"gray unhinted, no strikes", OBC_IMAGE_BITMAP | OBC_IMAGE_NO_HINTING | OBC_IMAGE_NO_SBITS,
     OB_LOAD_RENDER | OB_LOAD_NO_HINTING | OB_LOAD_NO_BITMAP},
    {"mono", OBC_IMAGE_BITMAP | OBC_IMAGE_MONOCHROME, OB_LOAD_RENDER | OB_LOAD_MONOCHROME},
};

// Each test makes its own manager, with limits that suit what it checks, and stores it in the
// fixture so that it is released even when an assertion leaves the test early.
class LegacyImageCaches : public ::testing::Test {
 protected:
  void SetUp() override {
    // Only the first font is required here; the second is checked by the one test that uses it.
    // Positions in requests.paths are the ids that Direct() takes, and the tests pass the same
    // numbers through Id() to the cache.
    if (access(kDejaVuSans, R_OK) != 0) GTEST_SKIP() << kDejaVuSans << " is not installed";
    requests.paths = {kDejaVuSans, kNimbusSans};
    KZ_OB_Add_Default_Modules(lib.library);
  }
  // This runs before the members are destroyed, so the manager goes while its library still
  // exists. It also runs after a skip in SetUp, when manager is still null.
  void TearDown() override { OBC_Manager_Done(manager); }

  // A face of the same font outside the cache, for the uncached answers.
  OB_Face Direct(size_t id, OB_UInt32 pixels) {
    // Gives null if either the open or the sizing fails, closing the face in the second case.
    // Otherwise the caller owns the face and has to close it, since the manager knows nothing of
    // it.
    OB_Face face = nullptr;
    if (KZ_OB_New_Face(lib.library, requests.paths[id].c_str(), 0, &face)) return nullptr;
    if (KZ_OB_Set_Pixel_Sizes(face, pixels, pixels)) {
      KZ_OB_Done_Face(face);
      return nullptr;
    }
    return face;
  }

  obtest::TestLibrary lib;
  Requests requests;
  OBC_Manager manager = nullptr;
};

// Every few glyphs of a font in every image type, through one image cache with
// a small budget, against direct loads.
void ImagesEqualDirect(OBC_Manager manager, size_t id, OB_UInt32 pixels, OB_Face direct) {
  // Each call makes a new cache on the given manager, so a test that calls this for two sizes has
  // two caches sharing one byte budget.
  OBC_Image_Cache cache = nullptr;
  ASSERT_EQ(OBC_Image_Cache_New(manager, &cache), 0);
  const OB_UInt32 count = static_cast<OB_UInt32>(direct->num_glyphs);
  int compared = 0;
  for (const TypeCase& type : kImageTypes) {
    // The key is the face id, the width and height in pixels, then the image type; both sizes are
    // 16-bit fields, hence the casts.
    OBC_ImageKey key = {{Id(static_cast<intptr_t>(id)), static_cast<OB_UInt16>(pixels),
                         static_cast<OB_UInt16>(pixels)},
                        type.image_type};
    for (OB_UInt32 g = 0; g < count; g += 7) {
      Shot want;
      const OB_Error direct_error = DirectShot(direct, g, type.direct_flags, &want);
      OB_Glyph glyph = nullptr;
      const OB_Error error = OBC_Image_Cache_Lookup(cache, &key, g, &glyph);
      // Failures are compared too: a glyph that cannot be loaded directly has to fail in the cache
      // with the same code, and only then is it passed over.
      ASSERT_EQ(error, direct_error) << type.name << " glyph " << g;
      if (error) continue;
      // The glyph belongs to the cache, and under a small budget the next lookup may drop it, so
      // it is compared at once and not kept.
      ASSERT_TRUE(ShotOf(glyph) == want) << type.name << " glyph " << g;
      compared++;
    }
    EXPECT_TRUE(AccountsAgree(manager)) << type.name;
  }
  // Without this check the loop would also pass if every glyph failed in both ways with equal
  // errors.
  EXPECT_GT(compared, 0);
}

TEST_F(LegacyImageCaches, ImagesEqualDirectLoads) {
  ASSERT_EQ(OBC_Manager_New(lib.library, 2, 4, 30000, OpenById, &requests, &manager), 0);
  for (OB_UInt32 pixels : {11u, 16u}) {
    OB_Face direct = Direct(0, pixels);
    ASSERT_NE(direct, nullptr);
    ImagesEqualDirect(manager, 0, pixels, direct);
    KZ_OB_Done_Face(direct);
  }
  // Checked after both sizes and all image types, so the limit has to hold for the two caches
  // together, not for each one alone.
  EXPECT_LE(manager->num_bytes, manager->max_bytes);
}

TEST_F(LegacyImageCaches, ImagesEqualDirectLoadsOnAType1Font) {
  if (access(kNimbusSans, R_OK) != 0) GTEST_SKIP() << kNimbusSans << " is not installed";
  // The direct open doubles as a probe: if the engine cannot open or size this font, the test is
  // skipped before any manager is made.
  OB_Face direct = Direct(1, 14);
  if (!direct) GTEST_SKIP() << "this level does not open " << kNimbusSans << " yet";
  ASSERT_EQ(OBC_Manager_New(lib.library, 2, 4, 30000, OpenById, &requests, &manager), 0);
  ImagesEqualDirect(manager, 1, 14, direct);
  KZ_OB_Done_Face(direct);
}

TEST_F(LegacyImageCaches, OneNodePerGlyphAndKeyOneSetPerKey) {
  ASSERT_EQ(OBC_Manager_New(lib.library, 0, 0, 0, OpenById, &requests, &manager), 0);
  OBC_Image_Cache cache = nullptr;
  ASSERT_EQ(OBC_Image_Cache_New(manager, &cache), 0);
  OBC_ImageKey key = {{Id(0), 16, 16}, OBC_IMAGE_OUTLINE};
  OB_Glyph first = nullptr, again = nullptr;
  ASSERT_EQ(OBC_Image_Cache_Lookup(cache, &key, 36, &first), 0);
  ASSERT_EQ(OBC_Image_Cache_Lookup(cache, &key, 36, &again), 0);
  // Equal pointers, not just equal images, show that the second lookup found the first node; the
  // node count of 1 below confirms that nothing was added.
  EXPECT_EQ(first, again);
  EXPECT_EQ(manager->num_nodes, 1u);
  EXPECT_EQ(cache->gsets_lru->num_elements, 1u);
  // Another image type: a second set and node.
  OBC_ImageKey gray = key;
  gray.image_type = OBC_IMAGE_BITMAP;
  ASSERT_EQ(OBC_Image_Cache_Lookup(cache, &gray, 36, &again), 0);
  EXPECT_NE(first, again);
  EXPECT_EQ(again->format, OB_GLYPH_FORMAT_BITMAP);
  EXPECT_EQ(manager->num_nodes, 2u);
  EXPECT_EQ(cache->gsets_lru->num_elements, 2u);
  // Glyphs 36 and 100 share bucket 36: both stay distinct.
  ASSERT_EQ(OBC_Image_Cache_Lookup(cache, &key, 100, &again), 0);
  ASSERT_EQ(OBC_Image_Cache_Lookup(cache, &key, 36, &again), 0);
  EXPECT_EQ(again, first);
  // The three nodes are glyph 36 as outline, glyph 36 as bitmap and glyph 100 as outline. Glyph
  // 100 is 36 + 64, so a lookup that compared buckets but not glyph indices would have returned
  // the wrong one.
  EXPECT_EQ(manager->num_nodes, 3u);
  EXPECT_TRUE(AccountsAgree(manager));
}

TEST_F(LegacyImageCaches, SeventeenthKeyRecyclesTheOldestSet) {
  ASSERT_EQ(OBC_Manager_New(lib.library, 0, 4, 0, OpenById, &requests, &manager), 0);
  OBC_Image_Cache cache = nullptr;
  ASSERT_EQ(OBC_Image_Cache_New(manager, &cache), 0);
  OB_Glyph glyph = nullptr;
  // With 16 sets the sizes run from 8 to 23, and two glyphs in each give 32 nodes. The 8 px set is
  // created first, which makes it the one to be recycled.
  for (OB_UInt16 pixels = 8; pixels < 8 + OBC_MAX_SETS; pixels++) {
    OBC_ImageKey key = {{Id(0), pixels, pixels}, OBC_IMAGE_OUTLINE};
    ASSERT_EQ(OBC_Image_Cache_Lookup(cache, &key, 36, &glyph), 0);
    ASSERT_EQ(OBC_Image_Cache_Lookup(cache, &key, 37, &glyph), 0);
  }
  EXPECT_EQ(manager->num_nodes, 2u * OBC_MAX_SETS);
  // 40 lies outside the sizes used above, so this key cannot match an existing set and has to take
  // over an old one.
  OBC_ImageKey seventeenth = {{Id(0), 40, 40}, OBC_IMAGE_OUTLINE};
  ASSERT_EQ(OBC_Image_Cache_Lookup(cache, &seventeenth, 36, &glyph), 0);
  EXPECT_EQ(cache->gsets_lru->num_elements, static_cast<OB_UInt32>(OBC_MAX_SETS));
  // The 8 px set went with its two nodes.
  EXPECT_EQ(manager->num_nodes, 2u * OBC_MAX_SETS - 1);
  EXPECT_TRUE(AccountsAgree(manager));
  // A set's gset_index must be its node's position in the list's array, also for the set that was
  // just recycled, because nodes find their set through that index.
  for (OB_ListNode n = cache->gsets_lru->elements.head; n; n = n->next) {
    OBC_GlyphSet gset = static_cast<OBC_GlyphSet>(n->data);
    EXPECT_EQ(gset, cache->gsets_lru->nodes[gset->gset_index].root.data);
  }
  // Compression reaches the recycled set's new nodes through its index.
  manager->max_bytes = 1;
  // A budget of one byte is smaller than any node, so compression has to remove all 31, and both
  // counters must come back to exactly zero.
  OBC_Manager_Compress(manager);
  EXPECT_EQ(manager->num_nodes, 0u);
  EXPECT_EQ(manager->num_bytes, 0u);
}

TEST_F(LegacyImageCaches, ArgumentsAndGlyphIndices) {
  ASSERT_EQ(OBC_Manager_New(lib.library, 0, 0, 0, OpenById, &requests, &manager), 0);
  OBC_Image_Cache images = nullptr;
  OBC_SBit_Cache sbits = nullptr;
  ASSERT_EQ(OBC_Image_Cache_New(manager, &images), 0);
  ASSERT_EQ(OBC_SBit_Cache_New(manager, &sbits), 0);
  OBC_ImageKey key = {{Id(0), 16, 16}, OBC_IMAGE_BITMAP};
  // The value 1 is never dereferenced. It differs from null, so the checks can tell an output that
  // was left alone from one that was cleared.
  OB_Glyph glyph = reinterpret_cast<OB_Glyph>(1);
  OBC_SBitElement* sbit = reinterpret_cast<OBC_SBitElement*>(1);
  EXPECT_EQ(OBC_Image_Cache_Lookup(images, &key, 5, nullptr), OB_Err_Invalid_Argument);
  EXPECT_EQ(OBC_Image_Cache_Lookup(nullptr, &key, 5, &glyph), OB_Err_Invalid_Argument);
  EXPECT_EQ(OBC_Image_Cache_Lookup(images, nullptr, 5, &glyph), OB_Err_Invalid_Argument);
  EXPECT_EQ(glyph, reinterpret_cast<OB_Glyph>(1)) << "left unchanged on failure";
  EXPECT_EQ(OBC_SBit_Cache_Lookup(sbits, &key, 5, nullptr), OB_Err_Invalid_Argument);
  EXPECT_EQ(OBC_SBit_Cache_Lookup(nullptr, &key, 5, &sbit), OB_Err_Invalid_Argument);
  // Unlike the image lookup, which leaves its output as it was on a bad argument, the small-bitmap
  // lookup sets it to null.
  EXPECT_EQ(sbit, nullptr);
  OBC_ChunkNode chunk = nullptr;
  EXPECT_EQ(OBC_Chunk_Cache_Lookup(sbits, &key, 5, &chunk, nullptr), OB_Err_Invalid_Argument);
  // An unknown face id: the requester's error.
  OBC_ImageKey missing = {{Id(7), 16, 16}, OBC_IMAGE_BITMAP};
  EXPECT_EQ(OBC_Image_Cache_Lookup(images, &missing, 5, &glyph), OB_Err_Cannot_Open_Resource);
  EXPECT_EQ(OBC_SBit_Cache_Lookup(sbits, &missing, 5, &sbit), OB_Err_Cannot_Open_Resource);
  EXPECT_EQ(sbits->last_cset, nullptr) << "a set that failed is not kept as the last one";

  // 16-bit glyph fields: an index that would alias glyph 5 is refused.
  OB_Glyph five = nullptr;
  // Glyph 5 is cached first on purpose: 0x10005 cut to 16 bits is 5, so a lookup that truncated
  // the index would now find this node and report success.
  ASSERT_EQ(OBC_Image_Cache_Lookup(images, &key, 5, &five), 0);
  glyph = nullptr;
  EXPECT_EQ(OBC_Image_Cache_Lookup(images, &key, 0x10005, &glyph), OB_Err_Invalid_Argument);
  EXPECT_EQ(glyph, nullptr);
  EXPECT_EQ(OBC_SBit_Cache_Lookup(sbits, &key, 0x10005, &sbit), OB_Err_Invalid_Argument);
  // Beyond the face: the engine's error in the image cache, 6 in the chunk cache.
  OB_Face face = nullptr;
  // This face is the manager's own, so the test does not close it. Valid glyph indices end at
  // num_glyphs - 1, which makes count the first one out of range.
  ASSERT_EQ(OBC_Manager_Lookup_Face(manager, Id(0), &face), 0);
  const OB_UInt32 count = static_cast<OB_UInt32>(face->num_glyphs);
  EXPECT_NE(OBC_Image_Cache_Lookup(images, &key, count, &glyph), 0);
  EXPECT_EQ(OBC_SBit_Cache_Lookup(sbits, &key, count, &sbit), OB_Err_Invalid_Argument);
  // The small-bitmap cache holds bitmaps only.
  OBC_ImageKey outline = {{Id(0), 16, 16}, OBC_IMAGE_OUTLINE};
  EXPECT_EQ(OBC_SBit_Cache_Lookup(sbits, &outline, 5, &sbit), OB_Err_Invalid_Argument);
  EXPECT_EQ(sbit, nullptr);
  EXPECT_TRUE(AccountsAgree(manager));
}

TEST_F(LegacyImageCaches, SmallBitmapsComeInChunksOfSixteen) {
  ASSERT_EQ(OBC_Manager_New(lib.library, 0, 0, 0, OpenById, &requests, &manager), 0);
  OBC_SBit_Cache cache = nullptr;
  ASSERT_EQ(OBC_SBit_Cache_New(manager, &cache), 0);
  OBC_ImageKey key = {{Id(0), 16, 16}, OBC_IMAGE_BITMAP};
  OBC_ChunkNode chunk = nullptr;
  OB_UInt32 index = 99;
  // Glyph 20 falls in chunk 20 / 16 = 1 at position 20 % 16 = 4. The starting value 99 shows that
  // the index was really written.
  ASSERT_EQ(OBC_Chunk_Cache_Lookup(cache, &key, 20, &chunk, &index), 0);
  EXPECT_EQ(chunk->cset_index, 1);
  EXPECT_EQ(index, 4u);
  EXPECT_EQ(chunk->num_elements, 16);
  EXPECT_EQ(manager->num_nodes, 1u);
  // Glyphs 16..31 were all rendered with the first lookup: later ones are hits.
  OB_Face direct = Direct(0, 16);
  ASSERT_NE(direct, nullptr);
  const OBC_SBitElement* elements = reinterpret_cast<const OBC_SBitElement*>(chunk->elements);
  for (OB_UInt32 g = 16; g < 32; g++) {
    OBC_SBitElement* sbit = nullptr;
    ASSERT_EQ(OBC_SBit_Cache_Lookup(cache, &key, g, &sbit), 0);
    // The returned record has to lie inside the chunk from the first lookup, at the glyph's offset
    // from 16. That shows a hit without a second rendering, as does the unchanged node count after
    // the loop.
    EXPECT_EQ(sbit, &elements[g - 16]);
    Shot want;
    ASSERT_EQ(DirectSBit(direct, g, OB_LOAD_RENDER, &want), 0);
    EXPECT_TRUE(ShotOf(*sbit) == want) << "glyph " << g;
  }
  EXPECT_EQ(manager->num_nodes, 1u);

  // The last chunk holds what remains of the font's glyphs (count from fontTools).
  FILE* p = popen(
      "/usr/bin/python3 -c \"from fontTools.ttLib import TTFont; "
      "print(TTFont('/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf')['maxp'].numGlyphs)\" "
      "2>/dev/null",
      "r");
  unsigned glyphs = 0;
  // If Python or fontTools cannot be run, nothing is parsed and the last-chunk checks are left out
  // rather than failed.
  const bool have_oracle = p && fscanf(p, "%u", &glyphs) == 1;
  if (p) pclose(p);
  if (have_oracle) {
    EXPECT_EQ(static_cast<unsigned>(direct->num_glyphs), glyphs);
    const OB_UInt32 last = glyphs - 1;
    ASSERT_EQ(OBC_Chunk_Cache_Lookup(cache, &key, last, &chunk, &index), 0);
    // For a font of 40 glyphs, last is 39, the chunk starts at 39 / 16 * 16 = 32 and holds 8
    // elements, with the glyph at position 7. Starting from last and not from the count keeps a
    // full final chunk at 16 instead of 0.
    EXPECT_EQ(chunk->num_elements, glyphs - last / 16 * 16);
    EXPECT_EQ(index, last % 16);
    EXPECT_EQ(OBC_Chunk_Cache_Lookup(cache, &key, glyphs, &chunk, &index), OB_Err_Invalid_Argument);
  }
  KZ_OB_Done_Face(direct);
  EXPECT_TRUE(AccountsAgree(manager));
}

TEST_F(LegacyImageCaches, SmallBitmapsEqualDirectRenders) {
  // A budget of a few chunks: chunks are compressed away and made again.
  ASSERT_EQ(OBC_Manager_New(lib.library, 0, 0, 20000, OpenById, &requests, &manager), 0);
  OBC_SBit_Cache cache = nullptr;
  ASSERT_EQ(OBC_SBit_Cache_New(manager, &cache), 0);
  const struct {
    OB_UInt32 type;
    OB_Int32 flags;
  } cases[] = {
      {OBC_IMAGE_BITMAP, OB_LOAD_RENDER},
      {OBC_IMAGE_BITMAP | OBC_IMAGE_MONOCHROME, OB_LOAD_RENDER | OB_LOAD_MONOCHROME},
      {OBC_IMAGE_BITMAP | OBC_IMAGE_NO_HINTING, OB_LOAD_RENDER | OB_LOAD_NO_HINTING},
  };
  for (OB_UInt32 pixels : {9u, 24u}) {
    // Hinted results of a size can depend on the glyphs its programs ran
    // before, so the direct face renders each chunk whenever the cache does,
    // in the same order.
    OB_Face direct = Direct(0, pixels);
    ASSERT_NE(direct, nullptr);
    for (const auto& c : cases) {
      OBC_ImageKey key = {{Id(0), static_cast<OB_UInt16>(pixels), static_cast<OB_UInt16>(pixels)},
                          c.type};
      std::vector<Shot> want(static_cast<size_t>(direct->num_glyphs));
      for (OB_UInt32 g = 0; g < static_cast<OB_UInt32>(direct->num_glyphs); g += 3) {
        // This has to be read before the lookup, which changes last_cset and fills the chunk. Each
        // key is used in one unbroken run, so a last set with another key means that this key's
        // set has yet to be made.
        const OBC_ChunkSet cset = cache->last_cset;
        const bool made = !cset || !cset->clazz->compare(cset, &key) || !cset->chunks[g / 16];
        OBC_SBitElement* sbit = nullptr;
        ASSERT_EQ(OBC_SBit_Cache_Lookup(cache, &key, g, &sbit), 0);
        if (made) {
          // The whole chunk is rendered, not just glyph g: for g = 18 that is 16 to 31. The
          // minimum stops at the end of the font when the last chunk is short.
          const OB_UInt32 end = std::min<OB_UInt32>(g / 16 * 16 + 16, want.size());
          for (OB_UInt32 i = g / 16 * 16; i < end; i++)
            DirectSBit(direct, i, c.flags, &want[i]);  // a glyph that fails to load is missing
        }
        ASSERT_TRUE(ShotOf(*sbit) == want[g])
            << pixels << " px, type " << c.type << ", glyph " << g;
      }
      EXPECT_TRUE(AccountsAgree(manager));
    }
    KZ_OB_Done_Face(direct);
  }
}

TEST_F(LegacyImageCaches, BitmapsTooLargeForTheRecordAreMissing) {
  ASSERT_EQ(OBC_Manager_New(lib.library, 0, 0, 0, OpenById, &requests, &manager), 0);
  OBC_SBit_Cache cache = nullptr;
  ASSERT_EQ(OBC_SBit_Cache_New(manager, &cache), 0);
  OB_Face direct = Direct(0, 300);
  ASSERT_NE(direct, nullptr);
  const OB_UInt32 w = KZ_OB_Get_Char_Index(direct, 'W');
  const OB_UInt32 dot = KZ_OB_Get_Char_Index(direct, '.');
  ASSERT_EQ(KZ_OB_Load_Glyph(direct, w, OB_LOAD_RENDER), 0);
  // The test depends on this glyph being wider than 255 pixels; a font with a narrow W would
  // otherwise make the checks below fail for the wrong reason.
  ASSERT_GT(direct->glyph->bitmap.width, 255);
  OBC_ImageKey key = {{Id(0), 300, 300}, OBC_IMAGE_BITMAP};
  OBC_SBitElement* sbit = nullptr;
  ASSERT_EQ(OBC_SBit_Cache_Lookup(cache, &key, w, &sbit), 0);
  // The lookup itself succeeds. A glyph that does not fit is reported by an empty record with a
  // null buffer, so callers have to look at the record and not just at the error.
  EXPECT_TRUE(ShotOf(*sbit) == Shot{});
  EXPECT_EQ(sbit->buffer, nullptr);
  // A glyph that fits at the same size is kept whole.
  ASSERT_EQ(OBC_SBit_Cache_Lookup(cache, &key, dot, &sbit), 0);
  Shot want;
  ASSERT_EQ(DirectSBit(direct, dot, OB_LOAD_RENDER, &want), 0);
  EXPECT_TRUE(ShotOf(*sbit) == want);
  KZ_OB_Done_Face(direct);
}

// One road through both caches; every call's answer is kept for comparison.
struct Answers {
  // The key is the cache (0 for images, 1 for small bitmaps), the image type and the glyph index.
  // Repeated lookups share one entry.
  std::map<std::tuple<int, OB_UInt32, OB_UInt32>, Shot> shots;
};

// The reference run passes record, and the runs with failures pass expected. The road goes on
// after a failed call, to show that the caches still answer correctly, and returns the first error
// met. Mismatches are added to *wrong, which is not reset here.
OB_Error Road(OB_Library library, Requests* requests, Answers* record, const Answers* expected,
              long* wrong) {
  OBC_Manager manager = nullptr;
  OB_Error first = OBC_Manager_New(library, 1, 2, 6000, OpenById, requests, &manager);
  if (first) return first;
  OBC_Image_Cache images = nullptr;
  OBC_SBit_Cache sbits = nullptr;
  // If one cache cannot be made, its pointer is expected to be null, and the loop goes on with the
  // other one.
  OB_Error error = OBC_Image_Cache_New(manager, &images);
  if (!first) first = error;
  error = OBC_SBit_Cache_New(manager, &sbits);
  if (!first) first = error;
  // Glyph 36 comes twice in a round, so it is looked up again after others. The glyphs lie in
  // chunks 2, 4, 0 and 62, so none share a chunk.
  const OB_UInt32 glyphs[] = {36, 74, 3, 36, 1000};
  const OB_UInt32 types[] = {OBC_IMAGE_OUTLINE, OBC_IMAGE_BITMAP,
                             OBC_IMAGE_BITMAP | OBC_IMAGE_MONOCHROME};
  // The second round asks for the same keys again, including those that failed or were compressed
  // away in the first.
  for (int round = 0; round < 2; round++) {
    for (OB_UInt32 type : types) {
      for (OB_UInt32 g : glyphs) {
        OBC_ImageKey key = {{Id(0), 13, 13}, type};
        Shot shot;
        bool answered = false;
        if (images) {
          OB_Glyph glyph = nullptr;
          error = OBC_Image_Cache_Lookup(images, &key, g, &glyph);
          if (!error) {
            shot = ShotOf(glyph);
            answered = true;
          }
          if (!first) first = error;
        }
        auto check = [&](int which, const Shot& s) {
          auto k = std::make_tuple(which, type, g);
          if (record) record->shots[k] = s;
          if (expected) {
            auto it = expected->shots.find(k);
            // The reference run ends without any error, so it has an answer for every key; one
            // that is absent counts as wrong too.
            if (it == expected->shots.end() || !(it->second == s)) ++*wrong;
          }
        };
        if (answered) check(0, shot);
        // The small-bitmap cache refuses outlines, and asking for one would make even the
        // reference run return an error.
        if (sbits && type != OBC_IMAGE_OUTLINE) {
          OBC_SBitElement* sbit = nullptr;
          error = OBC_SBit_Cache_Lookup(sbits, &key, g, &sbit);
          if (!error) check(1, ShotOf(*sbit));
          if (!first) first = error;
        }
        // The accounts are checked after failed lookups as well, where a half-built node could
        // leave the byte or node count off.
        if (!AccountsAgree(manager)) ++*wrong;
      }
    }
  }
  OBC_Manager_Done(manager);
  return first;
}

TEST_F(LegacyImageCaches, AllocationFailuresEndInAnErrorOrTheRightAnswer) {
  Answers answers;
  long wrong = 0;
  ASSERT_EQ(Road(lib.library, &requests, &answers, nullptr, &wrong), 0);
  // Taken after the reference run, so that memory the library keeps from its first use is not
  // counted as a leak.
  const long base = lib.mem.live;
  long runs = 0;
  // Run n refuses the n-th allocation. Once n is greater than the number of allocations on the
  // road, nothing is refused and the loop ends.
  for (long n = 1;; n++) {
    lib.mem.failures = 0;
    lib.mem.FailNth(n);
    const OB_Error error = Road(lib.library, &requests, nullptr, &answers, &wrong);
    const bool refused = lib.mem.failures > 0;
    lib.mem.FailNth(0);
    EXPECT_EQ(wrong, 0) << "allocation " << n;
    EXPECT_EQ(lib.mem.live, base) << "allocation " << n;
    if (refused) {
      // Since the road keeps its first error, a refused allocation must show in the result even if
      // all later calls succeed.
      EXPECT_NE(error, 0) << "allocation " << n << " refused, yet all succeeded";
    }
    runs++;
    // A wrong answer or a leak also ends the loop, because both totals carry over and would be
    // reported again in every later run.
    if (!refused || wrong || lib.mem.live != base) break;
  }
  // A single run would mean that the very first allocation was never refused, so no failure had
  // been tested.
  EXPECT_GT(runs, 1) << "the road allocates";
}

#endif

}  // namespace
