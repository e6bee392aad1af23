// The cache manager: its defaults and argument checks, the face and size lists
// with their maximums, size activation, removal by face id and reset.
#include <vector>

#include "cache/cache_host.h"

#if OMBREL_LEVEL_OLDER

namespace {

using obtest::CacheHost;
using obtest::FontEntry;
using obtest::PixelKey;

class Manager : public ::testing::Test {
 protected:
  void SetUp() override {
    // One missing font skips every test of the suite, including those that use only one or two of
    // the three.
    for (const char* path : {obtest::kDejaVuSans, obtest::kDejaVuSerif, obtest::kLiberationSerif})
      if (!obtest::Installed(path)) GTEST_SKIP() << path << " is not installed";
  }
  // Each test gets a new fixture, so the counts of opened faces start at zero.
  FontEntry sans{obtest::kDejaVuSans};
  FontEntry serif{obtest::kDejaVuSerif};
  FontEntry liberation{obtest::kLiberationSerif};
};

TEST_F(Manager, ZerosChooseTheDefaults) {
  CacheHost host;
  ASSERT_NE(host.manager, nullptr);
  // Other tests build on these defaults: a third face pushes one out because the maximum is 2.
  EXPECT_EQ(host.manager->faces.maximum, 2u);
  EXPECT_EQ(host.manager->sizes.maximum, 4u);
  EXPECT_EQ(host.manager->max_weight, 200000u);
  EXPECT_EQ(host.manager->cur_weight, 0u);
  EXPECT_EQ(host.manager->num_caches, 0u);

  OBC_Manager* other = nullptr;
  ASSERT_EQ(KZ_OBC_Manager_New(host.library, 5, 7, 1234, obtest::OpenFontEntry, nullptr, &other),
            0);
  EXPECT_EQ(other->faces.maximum, 5u);
  EXPECT_EQ(other->sizes.maximum, 7u);
  EXPECT_EQ(other->max_weight, 1234u);
  // This second manager shares the library of the host, so it must be closed before the host
  // closes that library.
  KZ_OBC_Manager_Done(other);
}

TEST_F(Manager, ArgumentChecks) {
  CacheHost host;
  OBC_Manager* manager = reinterpret_cast<OBC_Manager*>(1);
  EXPECT_EQ(KZ_OBC_Manager_New(nullptr, 0, 0, 0, obtest::OpenFontEntry, nullptr, &manager),
            OB_Err_Invalid_Library_Handle);

  // The marker 1 is never followed. It shows that a refused lookup still clears its result.
  OB_Face face = reinterpret_cast<OB_Face>(1);
  EXPECT_EQ(KZ_OBC_Manager_LookupFace(nullptr, &sans, &face), OB_Err_Invalid_Cache_Handle);
  EXPECT_EQ(face, nullptr);
  // A null result pointer has an error of its own, apart from the one for a null manager.
  EXPECT_EQ(KZ_OBC_Manager_LookupFace(host.manager, &sans, nullptr), OB_Err_Bad_Argument);
  EXPECT_EQ(sans.opened, 0) << "a null out-pointer must not reach the manager";
  EXPECT_EQ(host.manager->faces.count, 0u);

  OB_Size size = reinterpret_cast<OB_Size>(1);
  const OBC_SizeKey key = PixelKey(&sans, 12);
  EXPECT_EQ(KZ_OBC_Manager_LookupSize(nullptr, &key, &size), OB_Err_Invalid_Cache_Handle);
  EXPECT_EQ(size, nullptr);
  EXPECT_EQ(KZ_OBC_Manager_LookupSize(host.manager, &key, nullptr), OB_Err_Bad_Argument);
  // The refused size lookups made no size node, just as the refused face lookups made no face
  // node.
  EXPECT_EQ(host.manager->sizes.count, 0u);

  // Calls on no manager do nothing.
  KZ_OBC_Manager_Done(nullptr);
  KZ_OBC_Manager_Reset(nullptr);
  KZ_OBC_Manager_RemoveFaceID(nullptr, &sans);
  // Here the manager is real and the node is the null argument.
  KZ_OBC_Node_Unref(nullptr, host.manager);
}

TEST_F(Manager, FaceLookupOpensOnceAndDropsTheFirstSize) {
  CacheHost host;
  OB_Face face = nullptr, again = nullptr;
  ASSERT_EQ(KZ_OBC_Manager_LookupFace(host.manager, &sans, &face), 0);
  ASSERT_NE(face, nullptr);
  // A face from this lookup has no active size until a size lookup gives it one, so code that
  // loads scaled glyphs has to ask for a size first.
  EXPECT_EQ(face->size, nullptr) << "the manager makes its own sizes";
  ASSERT_EQ(KZ_OBC_Manager_LookupFace(host.manager, &sans, &again), 0);
  EXPECT_EQ(again, face);
  EXPECT_EQ(sans.opened, 1);
}

TEST_F(Manager, AFailedRequestLeavesNoNode) {
  CacheHost host;
  FontEntry missing{"/nonexistent/font.ttf"};
  // The path is good, so the error can come only from the requester and must reach the caller
  // unchanged.
  FontEntry refused{obtest::kDejaVuSans};
  refused.fail_with = OB_Err_Invalid_Argument;
  OB_Face face = nullptr;
  EXPECT_EQ(KZ_OBC_Manager_LookupFace(host.manager, &missing, &face), OB_Err_Cannot_Open_Resource);
  EXPECT_EQ(KZ_OBC_Manager_LookupFace(host.manager, &refused, &face), OB_Err_Invalid_Argument);
  EXPECT_EQ(host.manager->faces.count, 0u);
  OB_Size size = nullptr;
  const OBC_SizeKey key = PixelKey(&refused, 12);
  // A size needs its face first, so the error of the requester comes back through the size lookup
  // as well.
  EXPECT_EQ(KZ_OBC_Manager_LookupSize(host.manager, &key, &size), OB_Err_Invalid_Argument);
  EXPECT_EQ(host.manager->sizes.count, 0u);
  // A full size list whose least recent size is reset for a face that cannot
  // be opened: the old size is closed once and the node goes.
  {
    // Zero keeps the default of two faces, while the size list holds a single node that the
    // failing key has to take over.
    CacheHost one_size(0, 1);
    const OBC_SizeKey good = PixelKey(&sans, 12);
    ASSERT_EQ(KZ_OBC_Manager_LookupSize(one_size.manager, &good, &size), 0);
    EXPECT_EQ(KZ_OBC_Manager_LookupSize(one_size.manager, &key, &size), OB_Err_Invalid_Argument);
    EXPECT_EQ(size, nullptr);
    // The old size was given up before the new one failed, so neither is left in the list.
    EXPECT_EQ(one_size.manager->sizes.count, 0u);
    // The same key must work again afterwards, which shows that the failure left the list usable.
    ASSERT_EQ(KZ_OBC_Manager_LookupSize(one_size.manager, &good, &size), 0);
    EXPECT_EQ(size->metrics.y_ppem, 12);
  }
  // A full face list whose least recent face gives way to a failing request.
  ASSERT_EQ(KZ_OBC_Manager_LookupFace(host.manager, &sans, &face), 0);
  // Sans and Serif fill the default list of two faces, with Sans as the least recent.
  ASSERT_EQ(KZ_OBC_Manager_LookupFace(host.manager, &serif, &face), 0);
  EXPECT_EQ(KZ_OBC_Manager_LookupFace(host.manager, &missing, &face), OB_Err_Cannot_Open_Resource);
  // Sans was given up for the request that failed, so Serif is the only face left. The lookup
  // below finds it without opening it again.
  EXPECT_EQ(host.manager->faces.count, 1u);
  ASSERT_EQ(KZ_OBC_Manager_LookupFace(host.manager, &serif, &face), 0);
  EXPECT_EQ(serif.opened, 1);
}

TEST_F(Manager, AThirdFaceClosesTheLeastRecentWithItsSizes) {
  CacheHost host;
  OB_Face face = nullptr;
  OB_Size size = nullptr;
  const OBC_SizeKey sans12 = PixelKey(&sans, 12), serif12 = PixelKey(&serif, 12);
  // A size lookup opens the face when it has to, so these two calls fill the face list too.
  ASSERT_EQ(KZ_OBC_Manager_LookupSize(host.manager, &sans12, &size), 0);
  ASSERT_EQ(KZ_OBC_Manager_LookupSize(host.manager, &serif12, &size), 0);
  EXPECT_EQ(host.manager->sizes.count, 2u);
  // Serif was used last: a third face closes Sans and its size.
  ASSERT_EQ(KZ_OBC_Manager_LookupFace(host.manager, &liberation, &face), 0);
  EXPECT_EQ(host.manager->faces.count, 2u);
  // A size cannot outlive its face, so closing Sans takes its 12 pixel size out of the size list.
  EXPECT_EQ(host.manager->sizes.count, 1u);
  EXPECT_EQ(reinterpret_cast<OBC_SizeNode*>(host.manager->sizes.head)->key.face_id, &serif);
  // Only the face that went is opened again.
  ASSERT_EQ(KZ_OBC_Manager_LookupFace(host.manager, &serif, &face), 0);
  ASSERT_EQ(KZ_OBC_Manager_LookupFace(host.manager, &liberation, &face), 0);
  // Sans comes last on purpose. Its return pushes out the least recent face, so Serif and
  // Liberation have to be looked up before it to count as hits.
  ASSERT_EQ(KZ_OBC_Manager_LookupFace(host.manager, &sans, &face), 0);
  EXPECT_EQ(sans.opened, 2);
  EXPECT_EQ(serif.opened, 1);
  EXPECT_EQ(liberation.opened, 1);
}

TEST_F(Manager, SizesAreRecycledLeastRecentFirst) {
  // Room for two sizes only. Faces keep their default maximum, so just the size list is under
  // pressure.
  CacheHost host(0, 2);
  OB_Size s10 = nullptr, s11 = nullptr, s12 = nullptr, again = nullptr;
  const OBC_SizeKey k10 = PixelKey(&sans, 10), k11 = PixelKey(&sans, 11), k12 = PixelKey(&sans, 12);
  ASSERT_EQ(KZ_OBC_Manager_LookupSize(host.manager, &k10, &s10), 0);
  ASSERT_EQ(KZ_OBC_Manager_LookupSize(host.manager, &k11, &s11), 0);
  // A hit moves its size to the front of the list. Without this call 10 would be the least recent
  // and would be the one recycled.
  ASSERT_EQ(KZ_OBC_Manager_LookupSize(host.manager, &k10, &again), 0);
  EXPECT_EQ(again, s10);
  // 11 is the least recent now: 12 takes its node.
  ASSERT_EQ(KZ_OBC_Manager_LookupSize(host.manager, &k12, &s12), 0);
  EXPECT_EQ(host.manager->sizes.count, 2u);
  EXPECT_EQ(s12->metrics.y_ppem, 12);
  // A recycled node must make its new size the active one, just as a new node does.
  EXPECT_EQ(s12->face->size, s12);
  ASSERT_EQ(KZ_OBC_Manager_LookupSize(host.manager, &k10, &again), 0);
  EXPECT_EQ(again, s10);
  EXPECT_EQ(again->metrics.y_ppem, 10);
  // The face holds exactly the two sizes of the list.
  OB_Face face = s10->face;
  int sizes = 0;
  // Counts in the face's own list: a recycled size that was not closed would still be there as a
  // third one.
  for (OB_ListNode node = face->sizes_list.head; node; node = node->next) sizes++;
  EXPECT_EQ(sizes, 2);
}

// With room for one face and one size, every lookup of the other face resets
// the size node for a face whose opening closes the node's old face.
TEST_F(Manager, ResettingASizeMayCloseItsOldFace) {
  CacheHost host(1, 1);
  for (int round = 0; round < 4; round++) {
    // Even rounds use Sans and odd rounds Serif, at 10, 11, 12 and 13 pixels, so no lookup can be
    // a hit.
    FontEntry* font = round % 2 ? &serif : &sans;
    const OBC_SizeKey key = PixelKey(font, static_cast<OB_UInt32>(10 + round));
    OB_Size size = nullptr;
    ASSERT_EQ(KZ_OBC_Manager_LookupSize(host.manager, &key, &size), 0) << round;
    EXPECT_EQ(size->metrics.y_ppem, 10 + round);
    EXPECT_EQ(size->face->size, size);
    EXPECT_EQ(host.manager->faces.count, 1u);
    EXPECT_EQ(host.manager->sizes.count, 1u);
  }
  // Each font has two of the four rounds and was closed in between, so each is opened twice.
  EXPECT_EQ(sans.opened, 2);
  EXPECT_EQ(serif.opened, 2);
}

TEST_F(Manager, EveryHitActivatesItsSize) {
  CacheHost host;
  OB_Size small = nullptr, large = nullptr, hit = nullptr;
  const OBC_SizeKey k12 = PixelKey(&sans, 12), k40 = PixelKey(&sans, 40);
  ASSERT_EQ(KZ_OBC_Manager_LookupSize(host.manager, &k12, &small), 0);
  ASSERT_EQ(KZ_OBC_Manager_LookupSize(host.manager, &k40, &large), 0);
  ASSERT_NE(small, large);
  OB_Face face = small->face;
  // The size looked up last is the active one, so the hit on 12 below has something to change.
  EXPECT_EQ(face->size, large);
  ASSERT_EQ(KZ_OBC_Manager_LookupSize(host.manager, &k12, &hit), 0);
  EXPECT_EQ(hit, small);
  EXPECT_EQ(face->size, small);
  // Loading through the face now uses 12 pixels.
  ASSERT_EQ(KZ_OB_Load_Char(face, 'H', OB_LOAD_NO_HINTING), 0);
  EXPECT_EQ(face->size->metrics.y_ppem, 12);
}

TEST_F(Manager, SizeKeysCompareAsTheirKindAsks) {
  // Room for eight sizes, so a count of one can only mean equal keys and not a size that was
  // pushed out.
  CacheHost host(0, 8);
  // The fields of a key are the face id, width, height, pixel flag and the two resolutions. Point
  // sizes are given in 1/64 points, hence 12 * 64.
  struct Case {
    OBC_SizeKey a, b;
    bool same;
  } cases[] = {
      // Pixel keys ignore the resolutions.
      {{&sans, 12, 12, 1, 72, 72}, {&sans, 12, 12, 1, 300, 96}, true},
      // Any non-zero pixel flag is a pixel key.
      {{&sans, 12, 12, 1, 0, 0}, {&sans, 12, 12, 7, 0, 0}, true},
      // Point keys compare the resolutions too.
      {{&sans, 12 * 64, 12 * 64, 0, 72, 72}, {&sans, 12 * 64, 12 * 64, 0, 96, 72}, false},
      {{&sans, 12 * 64, 12 * 64, 0, 96, 96}, {&sans, 12 * 64, 12 * 64, 0, 96, 96}, true},
      {{&sans, 12, 12, 1, 0, 0}, {&sans, 12, 12, 0, 0, 0}, false},
      {{&sans, 12, 12, 1, 0, 0}, {&sans, 12, 13, 1, 0, 0}, false},
      {{&sans, 12, 12, 1, 0, 0}, {&serif, 12, 12, 1, 0, 0}, false},
  };
  for (const Case& c : cases) {
    // Each case starts from an empty list, or sizes left by earlier cases would add to the count.
    KZ_OBC_Manager_Reset(host.manager);
    OB_Size a = nullptr, b = nullptr;
    ASSERT_EQ(KZ_OBC_Manager_LookupSize(host.manager, &c.a, &a), 0);
    ASSERT_EQ(KZ_OBC_Manager_LookupSize(host.manager, &c.b, &b), 0);
    // Equal keys must give the same size object, so comparing the pointers tells whether the
    // second lookup was a hit.
    EXPECT_EQ(a == b, c.same) << c.b.width << "x" << c.b.height << " pixel " << c.b.pixel;
    EXPECT_EQ(host.manager->sizes.count, c.same ? 1u : 2u);
  }
  // 12 points at 96 dpi is 16 pixels.
  KZ_OBC_Manager_Reset(host.manager);
  OB_Size size = nullptr;
  // 12 * 64 * 96 / 72 = 1024 in 1/64 pixels, which is 16 pixels.
  const OBC_SizeKey points = {&sans, 12 * 64, 12 * 64, 0, 96, 96};
  ASSERT_EQ(KZ_OBC_Manager_LookupSize(host.manager, &points, &size), 0);
  EXPECT_EQ(size->metrics.y_ppem, 16);
}

TEST_F(Manager, RemoveFaceIDClosesOnlyThatFace) {
  CacheHost host;
  OBC_Cache* images = nullptr;
  ASSERT_EQ(KZ_OBC_ImageCache_New(host.manager, &images), 0);
  OB_Glyph glyph = nullptr;
  const OBC_ImageSpec sans_spec = obtest::Spec(&sans, 16, OB_LOAD_NO_HINTING);
  const OBC_ImageSpec serif_spec = obtest::Spec(&serif, 16, OB_LOAD_NO_HINTING);
  // Taking the fonts in turn mixes their nodes in the ring, so the removal has to pick nodes out
  // from between others. An image node holds one glyph, so 20 glyphs of 2 fonts make 40 nodes.
  for (OB_UInt32 gindex = 1; gindex <= 20; gindex++) {
    ASSERT_EQ(KZ_OBC_ImageCache_Lookup(images, &sans_spec, gindex, &glyph, nullptr), 0);
    ASSERT_EQ(KZ_OBC_ImageCache_Lookup(images, &serif_spec, gindex, &glyph, nullptr), 0);
  }
  ASSERT_EQ(host.manager->num_nodes, 40u);
  const OB_UInt32 weight = host.manager->cur_weight;
  KZ_OBC_Manager_RemoveFaceID(host.manager, &sans);
  EXPECT_EQ(host.manager->faces.count, 1u);
  EXPECT_EQ(host.manager->sizes.count, 1u);
  EXPECT_EQ(host.manager->num_nodes, 20u);
  EXPECT_LT(host.manager->cur_weight, weight);
  // The cast holds because every node of this manager comes from the one image cache. The face id
  // is reached through the group, whose key all its glyphs share.
  for (OBC_Node* node : obtest::Ring(host.manager))
    EXPECT_EQ(reinterpret_cast<OBC_GlyphEntry*>(node)->group->key.size.face_id, &serif);
  // Serif keeps its face and its glyphs: the lookups hit and open nothing.
  const long before = host.mem.calls;
  for (OB_UInt32 gindex = 1; gindex <= 20; gindex++)
    ASSERT_EQ(KZ_OBC_ImageCache_Lookup(images, &serif_spec, gindex, &glyph, nullptr), 0);
  EXPECT_EQ(host.mem.calls, before);
  EXPECT_EQ(serif.opened, 1);
  // Sans is opened again on demand.
  ASSERT_EQ(KZ_OBC_ImageCache_Lookup(images, &sans_spec, 1, &glyph, nullptr), 0);
  EXPECT_EQ(sans.opened, 2);
}

TEST_F(Manager, ResetClosesFacesAndSizesButKeepsTheNodes) {
  CacheHost host;
  OBC_Cache* images = nullptr;
  ASSERT_EQ(KZ_OBC_ImageCache_New(host.manager, &images), 0);
  OB_Glyph glyph = nullptr;
  const OBC_ImageSpec spec = obtest::Spec(&sans, 16, OB_LOAD_NO_HINTING);
  ASSERT_EQ(KZ_OBC_ImageCache_Lookup(images, &spec, 36, &glyph, nullptr), 0);
  KZ_OBC_Manager_Reset(host.manager);
  EXPECT_EQ(host.manager->faces.count, 0u);
  EXPECT_EQ(host.manager->sizes.count, 0u);
  EXPECT_EQ(host.manager->num_nodes, 1u);
  OB_Glyph again = nullptr;
  ASSERT_EQ(KZ_OBC_ImageCache_Lookup(images, &spec, 36, &again, nullptr), 0);
  // Getting the same pointer shows that the glyph object outlived its face, so cached images must
  // not depend on the face staying open.
  EXPECT_EQ(again, glyph);
  EXPECT_EQ(sans.opened, 1) << "a hit needs no face";
}

TEST_F(Manager, SeventeenthCacheIsRefused) {
  CacheHost host;
  OBC_Cache* cache = nullptr;
  for (int i = 0; i < 16; i++) {
    // The three kinds take turns, so the index checked below is shown to be the position in the
    // manager, counted over all kinds together.
    const OB_Error error = i % 3 == 0   ? KZ_OBC_ImageCache_New(host.manager, &cache)
                           : i % 3 == 1 ? KZ_OBC_SBitCache_New(host.manager, &cache)
                                        : KZ_OBC_CMapCache_New(host.manager, &cache);
    ASSERT_EQ(error, 0) << i;
    EXPECT_EQ(cache->index, static_cast<OB_UInt32>(i));
  }
  // The marker makes it visible that the refused call clears the result.
  cache = reinterpret_cast<OBC_Cache*>(1);
  EXPECT_EQ(KZ_OBC_CMapCache_New(host.manager, &cache), OB_Err_Too_Many_Caches);
  EXPECT_EQ(cache, nullptr);
  EXPECT_EQ(KZ_OBC_ImageCache_New(nullptr, &cache), OB_Err_Invalid_Argument);
  EXPECT_EQ(KZ_OBC_ImageCache_New(host.manager, nullptr), OB_Err_Invalid_Argument);
  // None of the refused calls may take a place, so the count stays at the maximum of 16.
  EXPECT_EQ(host.manager->num_caches, 16u);
}

TEST_F(Manager, NodeReferencesCountUpAndDown) {
  CacheHost host;
  OBC_Cache* images = nullptr;
  ASSERT_EQ(KZ_OBC_ImageCache_New(host.manager, &images), 0);
  OB_Glyph glyph = nullptr;
  OBC_Node* node = nullptr;
  OBC_Node* again = nullptr;
  const OBC_ImageSpec spec = obtest::Spec(&sans, 16, OB_LOAD_NO_HINTING);
  // Passing a node pointer takes a reference for the caller. The second lookup finds the same node
  // and takes another, which gives the count of 2.
  ASSERT_EQ(KZ_OBC_ImageCache_Lookup(images, &spec, 36, &glyph, &node), 0);
  ASSERT_EQ(KZ_OBC_ImageCache_Lookup(images, &spec, 36, &glyph, &again), 0);
  EXPECT_EQ(node, again);
  EXPECT_EQ(node->ref_count, 2);
  KZ_OBC_Node_Unref(node, host.manager);
  KZ_OBC_Node_Unref(node, host.manager);
  // The node can still be read at zero references: releasing it only allows a later flush to take
  // it and does not free it at once.
  EXPECT_EQ(node->ref_count, 0);
  // A node whose cache index is not one of the manager's is left alone.
  OBC_Node stray = {};
  // The manager has one cache, with index 0, so index 5 belongs to none. The node lives on the
  // stack and was never linked into a ring.
  stray.cache_index = 5;
  stray.ref_count = 3;
  KZ_OBC_Node_Unref(&stray, host.manager);
  EXPECT_EQ(stray.ref_count, 3);
}

}  // namespace

#endif
