// The image, small-bitmap and character-map caches on DejaVu and Liberation:
// every cached answer equals the direct one (a face opened beside the manager,
// loaded with the same flags), and the edge cases of node ranges, groups,
// unrepresentable glyphs and charmap restoring.
#include <string.h>

#include <vector>

#include "cache/cache_host.h"

#if OMBREL_LEVEL_OLDER

namespace {

using obtest::CacheHost;
using obtest::ExpectSameGlyph;
using obtest::ExpectSameSBit;
using obtest::FontEntry;
using obtest::Spec;

// A face opened directly, for the uncached answers.
struct DirectFace {
  OB_Face face = nullptr;
  DirectFace(OB_Library library, const char* path) {
    EXPECT_EQ(KZ_OB_New_Face(library, path, 0, &face), 0);
  }
  // Tests declare this after their CacheHost, so it is destroyed first and the face is closed
  // while its library still exists.
  ~DirectFace() { KZ_OB_Done_Face(face); }
};

// The parameter is the path of a font file. Each test of this suite runs once for every path in
// the instantiation below.
class CachedEqualsDirect : public ::testing::TestWithParam<const char*> {
 protected:
  void SetUp() override {
    // A skip in SetUp also keeps the test body from running, so the bodies may take the font for
    // granted.
    if (!obtest::Installed(GetParam())) GTEST_SKIP() << GetParam() << " is not installed";
  }
};

constexpr OB_Int32 kPixelSizes[] = {9, 16, 33};

TEST_P(CachedEqualsDirect, ImageCache) {
  // Declared before the host so that it outlives the manager, which uses its address as the face
  // id.
  FontEntry font{GetParam()};
  // 64 MiB in place of the default 200000 bytes leaves room for the nodes of the first pass to be
  // found by the second.
  CacheHost host(0, 0, 64u << 20);
  OBC_Cache* images = nullptr;
  ASSERT_EQ(KZ_OBC_ImageCache_New(host.manager, &images), 0);
  DirectFace direct(host.library, GetParam());
  // Covers outlines with and without hinting as well as gray and monochrome bitmaps, so both
  // branches of ExpectSameGlyph are used.
  const OB_Int32 flag_sets[] = {OB_LOAD_NO_HINTING, OB_LOAD_DEFAULT, OB_LOAD_RENDER,
                                OB_LOAD_RENDER | OB_LOAD_TARGET_MONO};
  for (const OB_Int32 pixels : kPixelSizes) {
    ASSERT_EQ(KZ_OB_Set_Pixel_Sizes(direct.face, pixels, pixels), 0);
    for (const OB_Int32 flags : flag_sets) {
      const OBC_ImageSpec spec = Spec(&font, pixels, flags);
      // The first pass creates the nodes, the second finds them.
      for (int pass = 0; pass < 2; pass++) {
        for (OB_UInt32 g = 0; g < static_cast<OB_UInt32>(direct.face->num_glyphs); g++) {
          OB_Glyph cached = nullptr;
          // The cache owns the returned glyph, so it is not freed here. The null last argument
          // takes no reference on the node, so the glyph is compared at once, before another
          // lookup could flush it.
          ASSERT_EQ(KZ_OBC_ImageCache_Lookup(images, &spec, g, &cached, nullptr), 0) << g;
          ASSERT_EQ(KZ_OB_Load_Glyph(direct.face, g, flags), 0) << g;
          OB_Glyph glyph = nullptr;
          ASSERT_EQ(KZ_OB_Get_Glyph(direct.face->glyph, &glyph), 0) << g;
          ExpectSameGlyph(cached, glyph, g);
          // Freed before the failure check below, so a mismatch does not leak the direct copy.
          KZ_OB_Done_Glyph(glyph);
          // An ASSERT inside ExpectSameGlyph leaves only that helper. Without this check the loops
          // would go on and report every later glyph too.
          if (HasFatalFailure()) return;
        }
      }
    }
  }
  // Three sizes, four flag sets and two passes all share one open face, as sizes and flags are not
  // part of the face id.
  EXPECT_EQ(font.opened, 1);
}

// Also against KZ_OB_Glyph_To_Bitmap of the direct outline: a cached rendered
// image equals the direct outline rendered afterwards.
TEST_P(CachedEqualsDirect, ImageCacheBitmapsEqualGlyphToBitmap) {
  FontEntry font{GetParam()};
  // With the default byte budget earlier glyphs may be flushed on the way. That does no harm,
  // since each one is compared right after its lookup.
  CacheHost host;
  OBC_Cache* images = nullptr;
  ASSERT_EQ(KZ_OBC_ImageCache_New(host.manager, &images), 0);
  DirectFace direct(host.library, GetParam());
  ASSERT_EQ(KZ_OB_Set_Pixel_Sizes(direct.face, 16, 16), 0);
  const OBC_ImageSpec spec = Spec(&font, 16, OB_LOAD_RENDER | OB_LOAD_NO_HINTING);
  for (OB_UInt32 g = 0; g < static_cast<OB_UInt32>(direct.face->num_glyphs); g++) {
    OB_Glyph cached = nullptr;
    ASSERT_EQ(KZ_OBC_ImageCache_Lookup(images, &spec, g, &cached, nullptr), 0) << g;
    // Loaded without OB_LOAD_RENDER, so the slot still holds the outline and the rendering is left
    // to the separate call below.
    ASSERT_EQ(KZ_OB_Load_Glyph(direct.face, g, OB_LOAD_NO_HINTING), 0) << g;
    OB_Glyph glyph = nullptr;
    ASSERT_EQ(KZ_OB_Get_Glyph(direct.face->glyph, &glyph), 0) << g;
    // Replaces the outline in glyph with its bitmap, so the comparison and the KZ_OB_Done_Glyph
    // call below work on the bitmap.
    ASSERT_EQ(KZ_OB_Glyph_To_Bitmap(&glyph, OB_RENDER_MODE_NORMAL, nullptr, 1), 0) << g;
    ExpectSameGlyph(cached, glyph, g);
    KZ_OB_Done_Glyph(glyph);
    if (HasFatalFailure()) return;
  }
}

TEST_P(CachedEqualsDirect, SmallBitmapCache) {
  FontEntry font{GetParam()};
  CacheHost host(0, 0, 64u << 20);
  OBC_Cache* sbits = nullptr;
  ASSERT_EQ(KZ_OBC_SBitCache_New(host.manager, &sbits), 0);
  DirectFace direct(host.library, GetParam());
  const OB_Int32 flag_sets[] = {OB_LOAD_DEFAULT, OB_LOAD_NO_HINTING, OB_LOAD_TARGET_MONO};
  // The size of 120 is there for glyphs the record cannot hold: an advance of 1.1 em is then 132
  // pixels, past the limit of 127, and ExpectSameSBit looks for the mark instead.
  const OB_Int32 sizes[] = {9, 16, 33, 120};
  for (const OB_Int32 pixels : sizes) {
    ASSERT_EQ(KZ_OB_Set_Pixel_Sizes(direct.face, pixels, pixels), 0);
    for (const OB_Int32 flags : flag_sets) {
      const OBC_ImageSpec spec = Spec(&font, pixels, flags);
      for (int pass = 0; pass < 2; pass++) {
        for (OB_UInt32 g = 0; g < static_cast<OB_UInt32>(direct.face->num_glyphs); g++) {
          OBC_SBitGlyph* sbit = nullptr;
          ASSERT_EQ(KZ_OBC_SBitCache_Lookup(sbits, &spec, g, &sbit, nullptr), 0) << g;
          // The small-bitmap cache renders without being asked to in the spec, so the direct load
          // has to add OB_LOAD_RENDER to give the same bitmap.
          ASSERT_EQ(KZ_OB_Load_Glyph(direct.face, g, flags | OB_LOAD_RENDER), 0) << g;
          ExpectSameSBit(sbit, direct.face->glyph, g);
          if (HasFatalFailure()) return;
        }
      }
    }
  }
}

TEST_P(CachedEqualsDirect, CharacterMapCache) {
  FontEntry font{GetParam()};
  CacheHost host;
  OBC_Cache* cmaps = nullptr;
  ASSERT_EQ(KZ_OBC_CMapCache_New(host.manager, &cmaps), 0);
  DirectFace direct(host.library, GetParam());
  // Without any charmap the loops below would compare nothing.
  ASSERT_GT(direct.face->num_charmaps, 0);
  long mapped = 0;
  for (OB_Int32 map = 0; map < direct.face->num_charmaps; map++) {
    ASSERT_EQ(KZ_OB_Set_Charmap(direct.face, direct.face->charmaps[map]), 0);
    for (int pass = 0; pass < 2; pass++) {
      // Runs over every Unicode code point, the last one included: 1114112 lookups in each pass.
      // Codes without a glyph matter too, as zero must be remembered and answered like any other
      // index.
      for (OB_UInt32 code = 0; code <= 0x10FFFF; code++) {
        const OB_UInt32 expected = KZ_OB_Get_Char_Index(direct.face, code);
        const OB_UInt32 cached = KZ_OBC_CMapCache_Lookup(cmaps, &font, map, code);
        if (cached != expected) {
          // Reports the first difference and stops, since a broken map could otherwise print a
          // message for each of over a million codes.
          ADD_FAILURE() << "map " << map << " code " << code << ": " << cached << " instead of "
                        << expected;
          return;
        }
        // Adds one for each code that has a glyph, in both passes and over all maps.
        mapped += expected != 0;
      }
    }
  }
  // Guards against a run in which both sides answer zero throughout and so agree without showing
  // anything.
  EXPECT_GT(mapped, 1000);
}

INSTANTIATE_TEST_SUITE_P(Fonts, CachedEqualsDirect,
                         ::testing::Values(obtest::kDejaVuSans, obtest::kLiberationSerif),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                           // Test names may hold only letters, digits and underscores, so a path
                           // cannot serve as one. Names must also be unique: a third font needs a
                           // name of its own here, as every index but 0 gets the second name.
                           return info.index == 0 ? std::string("DejaVuSans")
                                                  : std::string("LiberationSerif");
                         });

// ---- edge cases ----------------------------------------------------------------------------

class GlyphCaches : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!obtest::Installed(obtest::kDejaVuSans)) GTEST_SKIP() << "DejaVu Sans is not installed";
  }
  // A member of the fixture, so it outlives the hosts that the test bodies create.
  FontEntry sans{obtest::kDejaVuSans};
};

TEST_F(GlyphCaches, NullResultPointers) {
  CacheHost host;
  OBC_Cache *images = nullptr, *sbits = nullptr;
  ASSERT_EQ(KZ_OBC_ImageCache_New(host.manager, &images), 0);
  ASSERT_EQ(KZ_OBC_SBitCache_New(host.manager, &sbits), 0);
  const OBC_ImageSpec spec = Spec(&sans, 16, 0);
  // The value 1 is a marker that is never followed. It differs from null, so a call that clears
  // its result can be told from one that leaves it alone.
  OBC_Node* node = reinterpret_cast<OBC_Node*>(1);
  EXPECT_EQ(KZ_OBC_ImageCache_Lookup(images, &spec, 36, nullptr, &node), OB_Err_Invalid_Argument);
  node = reinterpret_cast<OBC_Node*>(1);
  EXPECT_EQ(KZ_OBC_SBitCache_Lookup(sbits, &spec, 36, nullptr, &node), OB_Err_Invalid_Argument);
  EXPECT_EQ(node, nullptr);
  OB_Glyph glyph = reinterpret_cast<OB_Glyph>(1);
  EXPECT_EQ(KZ_OBC_ImageCache_Lookup(nullptr, &spec, 36, &glyph, nullptr), OB_Err_Invalid_Argument);
  EXPECT_EQ(glyph, nullptr);
  EXPECT_EQ(KZ_OBC_CMapCache_Lookup(nullptr, &sans, 0, 'A'), 0u);
  // The arguments are checked before any work: the refused calls made no node and opened no font.
  EXPECT_EQ(host.manager->num_nodes, 0u);
  EXPECT_EQ(sans.opened, 0);
}

TEST_F(GlyphCaches, LoadFlagsMakeGroupsOfTheirOwn) {
  CacheHost host;
  OBC_Cache* images = nullptr;
  ASSERT_EQ(KZ_OBC_ImageCache_New(host.manager, &images), 0);
  OB_Glyph hinted = nullptr, unhinted = nullptr, again = nullptr;
  const OBC_ImageSpec a = Spec(&sans, 16, OB_LOAD_DEFAULT);
  const OBC_ImageSpec b = Spec(&sans, 16, OB_LOAD_NO_HINTING);
  ASSERT_EQ(KZ_OBC_ImageCache_Lookup(images, &a, 36, &hinted, nullptr), 0);
  ASSERT_EQ(KZ_OBC_ImageCache_Lookup(images, &b, 36, &unhinted, nullptr), 0);
  EXPECT_NE(hinted, unhinted);
  EXPECT_EQ(host.manager->num_nodes, 2u);
  // A reference, so the counts read below follow each later change. The cast needs a cache of the
  // glyph kind, as the image cache is.
  OBC_RecentList& groups = reinterpret_cast<OBC_GlyphCache*>(images)->groups;
  EXPECT_EQ(groups.count, 2u);
  ASSERT_EQ(KZ_OBC_ImageCache_Lookup(images, &a, 36, &again, nullptr), 0);
  // The same pointer as before shows a hit. A glyph loaded again would be a new object, and
  // another group would show in the count.
  EXPECT_EQ(again, hinted);
  EXPECT_EQ(groups.count, 2u);
  // A group lives as long as its nodes.
  KZ_OBC_Manager_RemoveFaceID(host.manager, &sans);
  // Removing the face id drops the nodes of both groups, and each group goes with its last node.
  EXPECT_EQ(groups.count, 0u);
  EXPECT_EQ(host.manager->num_nodes, 0u);
  EXPECT_EQ(host.manager->cur_weight, 0u);
  // A failed lookup leaves no group behind.
  const OBC_ImageSpec beyond = Spec(&sans, 16, 0);
  // A glyph index far beyond the font makes the load fail after the groups were emptied, so a
  // group left over from this lookup would show up in the count.
  EXPECT_NE(KZ_OBC_ImageCache_Lookup(images, &beyond, 1000000, &again, nullptr), 0);
  EXPECT_EQ(groups.count, 0u);
}

TEST_F(GlyphCaches, SmallBitmapNodesCoverSixteenGlyphsRenderedOnDemand) {
  CacheHost host;
  OBC_Cache* sbits = nullptr;
  ASSERT_EQ(KZ_OBC_SBitCache_New(host.manager, &sbits), 0);
  const OBC_ImageSpec spec = Spec(&sans, 16, 0);
  OBC_SBitGlyph* sbit = nullptr;
  OBC_Node* node = nullptr;
  ASSERT_EQ(KZ_OBC_SBitCache_Lookup(sbits, &spec, 37, &sbit, &node), 0);
  OBC_SBitNode* range = reinterpret_cast<OBC_SBitNode*>(node);
  // A node starts at a multiple of 16: 37 / 16 * 16 = 32, and glyph 37 is entry 37 - 32 = 5 of it.
  EXPECT_EQ(range->entry.gindex, 32u);
  EXPECT_EQ(range->count, 16u);
  EXPECT_EQ(sbit, &range->sbits[5]);
  ASSERT_NE(sbit->buffer, nullptr);
  // Only the glyph asked for is rendered. Its fifteen neighbours stay empty, which differs from
  // the width of 255 that marks an unrepresentable glyph.
  for (OB_UInt32 i = 0; i < 16; i++) {
    if (i == 5) continue;
    EXPECT_EQ(range->sbits[i].buffer, nullptr) << i;
    EXPECT_EQ(range->sbits[i].width, 0) << i;
  }
  const OB_UInt32 weight = host.manager->cur_weight;
  OBC_Node* same = nullptr;
  // Glyph 40 lies in the range 32 to 47, so the node is found, but its entry 8 still has to be
  // rendered.
  ASSERT_EQ(KZ_OBC_SBitCache_Lookup(sbits, &spec, 40, &sbit, &same), 0);
  EXPECT_EQ(same, node);
  EXPECT_EQ(sbit, &range->sbits[8]);
  ASSERT_NE(sbit->buffer, nullptr);
  // A hit that renders must add the bytes of the new bitmap to the manager's total, here pitch
  // times height.
  EXPECT_EQ(host.manager->cur_weight, weight + static_cast<OB_UInt32>(sbit->pitch) * sbit->height);
  // The total kept step by step must equal the weight computed afresh from the node, or the two
  // would drift apart over time.
  EXPECT_EQ(host.manager->cur_weight, sbits->clazz.node_weight(node, sbits));
  EXPECT_EQ(host.manager->num_nodes, 1u);
  // Both lookups were given a node pointer and each took a reference, so the one node is released
  // twice.
  KZ_OBC_Node_Unref(node, host.manager);
  KZ_OBC_Node_Unref(same, host.manager);
}

// A glyph rendered into an existing node may flush every other node, which
// merges the buckets (and moves their array) under the lookup's walk.
TEST_F(GlyphCaches, AFlushDuringASmallBitmapHitLeavesAValidTable) {
  CacheHost host(0, 0, 1u << 24);
  OBC_Cache* sbits = nullptr;
  ASSERT_EQ(KZ_OBC_SBitCache_New(host.manager, &sbits), 0);
  const OBC_ImageSpec spec = Spec(&sans, 12, 0);
  OBC_SBitGlyph* sbit = nullptr;
  // Steps of 16 touch each range once, from 0 to 4784, which makes 300 nodes with one rendered
  // glyph each.
  for (OB_UInt32 g = 0; g < 16 * 300; g += 16)
    ASSERT_EQ(KZ_OBC_SBitCache_Lookup(sbits, &spec, g, &sbit, nullptr), 0) << g;
  ASSERT_EQ(host.manager->num_nodes, 300u);
  // The sum p + mask + 1 is the number of buckets. It must have grown well past its smallest size,
  // or the flush below would have nothing to merge.
  ASSERT_GT(sbits->p + sbits->mask + 1, 100u);
  // From here on any weight is over the maximum, so the next bitmap stored makes the manager flush
  // whatever it can.
  host.manager->max_weight = 1;
  // Glyph 2401 is entry 1 of the existing node that starts at 2400, where only entry 0 is
  // rendered. The lookup therefore hits a node and still has to allocate.
  const OB_UInt32 gindex = 16 * 150 + 1;
  OBC_Node* node = nullptr;
  ASSERT_EQ(KZ_OBC_SBitCache_Lookup(sbits, &spec, gindex, &sbit, &node), 0);
  // The node being answered must survive its own flush, although its weight alone is still above
  // the maximum of 1.
  EXPECT_EQ(host.manager->num_nodes, 1u);
  EXPECT_EQ(host.manager->nodes, node);
  // With 299 nodes gone the table is back to 8 buckets. The check after this one shows that the
  // node is still reached through its hash in the merged table.
  EXPECT_EQ(sbits->p + sbits->mask + 1, 8u);
  EXPECT_EQ(*OBC_Cache_Bucket(sbits, node->hash), node);
  EXPECT_EQ(reinterpret_cast<OBC_SBitNode*>(node)->entry.gindex, 16u * 150);
  EXPECT_EQ(host.manager->cur_weight, sbits->clazz.node_weight(node, sbits));
  // The glyph is the one a direct render gives.
  OB_Face face = nullptr;
  ASSERT_EQ(KZ_OBC_Manager_LookupFace(host.manager, &sans, &face), 0);
  // No size is set here: the lookup has left its 12 pixel size active on this face, which the
  // manager shares.
  ASSERT_EQ(KZ_OB_Load_Glyph(face, gindex, OB_LOAD_RENDER), 0);
  ExpectSameSBit(sbit, face->glyph, gindex);
  KZ_OBC_Node_Unref(node, host.manager);
}

TEST_F(GlyphCaches, TheLastNodeOfAFaceIsShort) {
  CacheHost host;
  OBC_Cache* sbits = nullptr;
  ASSERT_EQ(KZ_OBC_SBitCache_New(host.manager, &sbits), 0);
  OB_Face face = nullptr;
  ASSERT_EQ(KZ_OBC_Manager_LookupFace(host.manager, &sans, &face), 0);
  const OB_UInt32 total = static_cast<OB_UInt32>(face->num_glyphs);
  const OBC_ImageSpec spec = Spec(&sans, 16, 0);
  OBC_SBitGlyph* sbit = nullptr;
  OBC_Node* node = nullptr;
  ASSERT_EQ(KZ_OBC_SBitCache_Lookup(sbits, &spec, total - 1, &sbit, &node), 0);
  OBC_SBitNode* range = reinterpret_cast<OBC_SBitNode*>(node);
  // With 6253 glyphs, for example, the last index 6252 falls in the node that starts at 6240, and
  // that node holds 13 entries instead of 16.
  EXPECT_EQ(range->entry.gindex, (total - 1) / 16 * 16);
  EXPECT_EQ(range->count, total - range->entry.gindex);
  KZ_OBC_Node_Unref(node, host.manager);
  // The first index past the end is refused even where the range of the short node would reach it.
  // Both results are cleared and no node is added.
  EXPECT_EQ(KZ_OBC_SBitCache_Lookup(sbits, &spec, total, &sbit, &node), OB_Err_Invalid_Argument);
  EXPECT_EQ(sbit, nullptr);
  EXPECT_EQ(node, nullptr);
  EXPECT_EQ(host.manager->num_nodes, 1u);
}

TEST_F(GlyphCaches, AGlyphTooWideIsMarkedAndNeverRenderedAgain) {
  CacheHost host;
  OBC_Cache* sbits = nullptr;
  ASSERT_EQ(KZ_OBC_SBitCache_New(host.manager, &sbits), 0);
  // In monochrome a row of 400 pixels takes about 50 bytes, so the pitch would still fit the
  // record while the width does not.
  const OBC_ImageSpec spec = Spec(&sans, 400, OB_LOAD_TARGET_MONO);
  OB_Face face = nullptr;
  ASSERT_EQ(KZ_OBC_Manager_LookupFace(host.manager, &sans, &face), 0);
  const OB_UInt32 w = KZ_OB_Get_Char_Index(face, 'W');
  OBC_SBitGlyph* sbit = nullptr;
  ASSERT_EQ(KZ_OBC_SBitCache_Lookup(sbits, &spec, w, &sbit, nullptr), 0);
  // This is the face the cache itself loads through, so its slot still shows the glyph rendered by
  // the lookup.
  EXPECT_GT(face->glyph->bitmap.width, 300) << "the glyph really is that wide";
  EXPECT_EQ(sbit->width, 255);
  EXPECT_EQ(sbit->height, 0);
  EXPECT_EQ(sbit->buffer, nullptr);
  // The slot holds something else now; a second lookup loads nothing.
  ASSERT_EQ(KZ_OB_Load_Char(face, '.', OB_LOAD_RENDER), 0);
  // The width of the dot serves as a witness: were W loaded again, the slot would show a width
  // above 300 instead.
  const OB_Int32 dot_width = face->glyph->bitmap.width;
  ASSERT_EQ(KZ_OBC_SBitCache_Lookup(sbits, &spec, w, &sbit, nullptr), 0);
  EXPECT_EQ(sbit->width, 255);
  EXPECT_EQ(face->glyph->bitmap.width, dot_width);
}

TEST_F(GlyphCaches, CharmapBeyondTheFaceAnswersZeroAndRemembersIt) {
  CacheHost host;
  OBC_Cache* cmaps = nullptr;
  ASSERT_EQ(KZ_OBC_CMapCache_New(host.manager, &cmaps), 0);
  EXPECT_EQ(KZ_OBC_CMapCache_Lookup(cmaps, &sans, 99, 'A'), 0u);
  ASSERT_EQ(host.manager->num_nodes, 1u);
  OBC_CMapNode* node = reinterpret_cast<OBC_CMapNode*>(host.manager->nodes);
  // Code 65 lies in the node that starts at 0, so the character is its own position in the array.
  // The zero for 'A' is a known answer, while 'B' has not been asked for and keeps the unmapped
  // value.
  EXPECT_EQ(node->first, 0u);
  EXPECT_EQ(node->cmap_index, 99u);
  EXPECT_EQ(node->indices['A'], 0);
  EXPECT_EQ(node->indices['B'], kOBC_CodeUnmapped);
  // A remembered answer needs no face.
  KZ_OBC_Manager_Reset(host.manager);
  EXPECT_EQ(KZ_OBC_CMapCache_Lookup(cmaps, &sans, 99, 'A'), 0u);
  // The reset closed the face and the lookup did not bring it back, so the zero came from the
  // node.
  EXPECT_EQ(host.manager->faces.count, 0u);
  EXPECT_EQ(sans.opened, 1);
}

TEST_F(GlyphCaches, TheActiveCharmapIsKept) {
  CacheHost host;
  OBC_Cache* cmaps = nullptr;
  ASSERT_EQ(KZ_OBC_CMapCache_New(host.manager, &cmaps), 0);
  OB_Face face = nullptr;
  ASSERT_EQ(KZ_OBC_Manager_LookupFace(host.manager, &sans, &face), 0);
  ASSERT_GT(face->num_charmaps, 1);
  const OB_CharMap active = face->charmap;
  ASSERT_NE(active, nullptr);
  // At least two charmaps are asserted above, so the search for one that is not active ends inside
  // the array.
  OB_Int32 other = 0;
  while (face->charmaps[other] == active) other++;
  const OB_UInt32 cached = KZ_OBC_CMapCache_Lookup(cmaps, &sans, other, 'A');
  EXPECT_EQ(face->charmap, active);
  // The direct answer needs the other map selected, so it is taken only after the check that the
  // lookup restored the active one.
  ASSERT_EQ(KZ_OB_Set_Charmap(face, face->charmaps[other]), 0);
  EXPECT_EQ(cached, KZ_OB_Get_Char_Index(face, 'A'));
  EXPECT_NE(cached, 0u);
  // A face without an active map has none afterwards either, and the answer
  // is kept like any other.
  face->charmap = nullptr;
  // The index comes from the saved pointer, as the face no longer names an active map.
  const OB_Int32 unicode = KZ_OB_Get_Charmap_Index(active);
  const OB_UInt32 b = KZ_OBC_CMapCache_Lookup(cmaps, &sans, unicode, 'B');
  EXPECT_EQ(face->charmap, nullptr);
  // The map is set again only after the null check, because KZ_OB_Get_Char_Index reads the active
  // map.
  ASSERT_EQ(KZ_OB_Set_Charmap(face, active), 0);
  EXPECT_EQ(b, KZ_OB_Get_Char_Index(face, 'B'));
  EXPECT_NE(b, 0u);
}

}  // namespace

#endif
