// The legacy cache manager: its face list (hits do not move, face id 0 is a
// face), its size list (a full list resizes the oldest size of the same face),
// compression (held nodes stay), the 16 cache slots, and its arguments.
#include <stdint.h>
#include <unistd.h>

#include <vector>

#include <gtest/gtest.h>

#include "engine/build_config.h"
#include "legacy/cache_test_support.h"
#include "ombrel/errors.h"
#include "ombrel/face.h"
#include "ombrel/legacy_cache.h"
#include "support/test_memory.h"

#if OMBREL_LEVEL_LEGACY
#include "legacy/cache_internal.h"
#endif

namespace {

#if OMBREL_LEVEL_LEGACY

using namespace legacy_cache_test;

class LegacyManager : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* path : {kDejaVuSans, kDejaVuSerif, kDejaVuMono})
      if (access(path, R_OK) != 0) GTEST_SKIP() << path << " is not installed";
    requests.paths = {kDejaVuSans, kDejaVuSerif, kDejaVuMono};
    KZ_OB_Add_Default_Modules(lib.library);
    // A first face opened and closed, so that what the library keeps between
    // faces is in the baseline.
    OBC_Manager m = nullptr;
    ASSERT_EQ(OBC_Manager_New(lib.library, 0, 0, 0, OpenById, &requests, &m), 0);
    OB_Face face = nullptr;
    OBC_FontKey key = {Id(0), 16, 16};
    ASSERT_EQ(OBC_Manager_Lookup_Size(m, &key, &face, nullptr), 0);
    ASSERT_EQ(KZ_OB_Load_Glyph(face, 36, OB_LOAD_RENDER), 0);
    OBC_Manager_Done(m);
    requests.opened.clear();
    base = lib.mem.live;
  }
  void TearDown() override {
    OBC_Manager_Done(manager);
    manager = nullptr;
  }
  std::vector<intptr_t> FaceIds() const {
    std::vector<intptr_t> ids;
    for (OB_ListNode n = manager->faces_lru->elements.head; n; n = n->next)
      ids.push_back(reinterpret_cast<intptr_t>(reinterpret_cast<OB_LruNode>(n)->key));
    return ids;
  }

  obtest::TestLibrary lib;
  Requests requests;
  OBC_Manager manager = nullptr;
  long base = 0;  // live blocks of the library alone
};

TEST_F(LegacyManager, DefaultsAndArguments) {
  OBC_Manager m = reinterpret_cast<OBC_Manager>(1);
  EXPECT_EQ(OBC_Manager_New(nullptr, 0, 0, 0, OpenById, &requests, &m),
            OB_Err_Invalid_Library_Handle);
  ASSERT_EQ(OBC_Manager_New(lib.library, 0, 0, 0, OpenById, &requests, &manager), 0);
  EXPECT_EQ(manager->faces_lru->max_elements, 2u);
  EXPECT_EQ(manager->sizes_lru->max_elements, 4u);
  EXPECT_EQ(manager->max_bytes, 200000u);
  EXPECT_NE(manager->faces_lru->nodes, nullptr);
  EXPECT_NE(manager->sizes_lru->nodes, nullptr);

  OB_Face face = reinterpret_cast<OB_Face>(1);
  OB_Size size = reinterpret_cast<OB_Size>(1);
  OBC_FontKey key = {Id(0), 12, 12};
  EXPECT_EQ(OBC_Manager_Lookup_Face(nullptr, Id(0), &face), OB_Err_Invalid_Cache_Handle);
  EXPECT_EQ(OBC_Manager_Lookup_Face(manager, Id(0), nullptr), OB_Err_Invalid_Argument);
  EXPECT_EQ(OBC_Manager_Lookup_Size(nullptr, &key, &face, &size), OB_Err_Invalid_Cache_Handle);
  EXPECT_EQ(face, nullptr);
  EXPECT_EQ(size, nullptr);
  EXPECT_EQ(OBC_Manager_Lookup_Size(manager, nullptr, &face, &size), OB_Err_Invalid_Argument);
  // The requester's error passes through and leaves no face behind.
  EXPECT_EQ(OBC_Manager_Lookup_Face(manager, Id(9), &face), OB_Err_Cannot_Open_Resource);
  EXPECT_EQ(manager->faces_lru->num_elements, 0u);
  OBC_Manager_Compress(nullptr);
  OBC_Manager_Reset(nullptr);
  OBC_Manager_Done(nullptr);
}

TEST_F(LegacyManager, FaceListRecyclesTheFirstOpenedEvenWhenJustUsed) {
  ASSERT_EQ(OBC_Manager_New(lib.library, 2, 0, 0, OpenById, &requests, &manager), 0);
  OB_Face face0 = nullptr, face = nullptr;
  ASSERT_EQ(OBC_Manager_Lookup_Face(manager, Id(0), &face0), 0);
  // The face's own default size is gone: sizes come from the size list only.
  EXPECT_EQ(face0->size, nullptr);
  EXPECT_EQ(face0->sizes_list.head, nullptr);
  ASSERT_EQ(OBC_Manager_Lookup_Face(manager, Id(1), &face), 0);
  ASSERT_EQ(OBC_Manager_Lookup_Face(manager, Id(0), &face), 0);
  EXPECT_EQ(face, face0);
  ASSERT_EQ(OBC_Manager_Lookup_Face(manager, Id(2), &face), 0);
  EXPECT_EQ(FaceIds(), (std::vector<intptr_t>{2, 1}));
  ASSERT_EQ(OBC_Manager_Lookup_Face(manager, Id(0), &face), 0);
  EXPECT_EQ(FaceIds(), (std::vector<intptr_t>{0, 2}));
  EXPECT_EQ(requests.opened, (std::vector<intptr_t>{0, 1, 2, 0}));
  OBC_Manager_Reset(manager);
  EXPECT_EQ(manager->faces_lru->num_elements, 0u);
  ASSERT_EQ(OBC_Manager_Lookup_Face(manager, Id(1), &face), 0);
  EXPECT_EQ(requests.opened.back(), 1);
}

TEST_F(LegacyManager, SizeListResizesTheOldestSizeOfTheSameFace) {
  ASSERT_EQ(OBC_Manager_New(lib.library, 2, 2, 0, OpenById, &requests, &manager), 0);
  OB_Face face = nullptr;
  OB_Size s10 = nullptr, s12 = nullptr, size = nullptr;
  OBC_FontKey k10 = {Id(0), 10, 10}, k12 = {Id(0), 12, 12}, k14 = {Id(0), 14, 14};
  ASSERT_EQ(OBC_Manager_Lookup_Size(manager, &k10, &face, &s10), 0);
  EXPECT_EQ(face->size, s10);
  EXPECT_EQ(s10->metrics.x_ppem, 10);
  ASSERT_EQ(OBC_Manager_Lookup_Size(manager, &k12, &face, &s12), 0);
  EXPECT_NE(s10, s12);
  // A hit hands back the same size and makes it active again.
  ASSERT_EQ(OBC_Manager_Lookup_Size(manager, &k10, &face, &size), 0);
  EXPECT_EQ(size, s10);
  EXPECT_EQ(face->size, s10);
  // Full: the oldest size (10 px) of the same face is resized to 14 px.
  ASSERT_EQ(OBC_Manager_Lookup_Size(manager, &k14, &face, &size), 0);
  EXPECT_EQ(size, s10);
  EXPECT_EQ(size->metrics.x_ppem, 14);
  EXPECT_EQ(size->metrics.y_ppem, 14);
  EXPECT_EQ(face->size, size);
  // Unequal width and height are one key.
  OBC_FontKey wide = {Id(0), 20, 10};
  ASSERT_EQ(OBC_Manager_Lookup_Size(manager, &wide, &face, nullptr), 0);
  EXPECT_EQ(face->size->metrics.x_ppem, 20);
  EXPECT_EQ(face->size->metrics.y_ppem, 10);

  // Another face: the oldest size is destroyed and one made for that face.
  OB_Face other = nullptr;
  OBC_FontKey k1 = {Id(1), 10, 10};
  ASSERT_EQ(OBC_Manager_Lookup_Size(manager, &k1, &other, &size), 0);
  EXPECT_EQ(size->face, other);
  EXPECT_EQ(manager->sizes_lru->num_elements, 2u);
  // Recycling a face removes its sizes from the size list first.
  ASSERT_EQ(OBC_Manager_Lookup_Face(manager, Id(2), &face), 0);
  EXPECT_EQ(manager->faces_lru->num_elements, 2u);
  EXPECT_EQ(manager->sizes_lru->num_elements, 1u);
  const OB_Size left = static_cast<OB_Size>(manager->sizes_lru->elements.head->data);
  EXPECT_EQ(left->face, other);
}

// A cache of fixed-size nodes, made by the test and linked into the manager.
struct TestNode {
  OBC_CacheNodeRec header;
  int id;
};
struct TestCacheRec {
  OBC_CacheRec root;
  std::vector<int>* destroyed;
};

OB_UInt32 TestNodeSize(OBC_CacheNode, void*) { return 100; }
void TestNodeDestroy(OBC_CacheNode node, void* user) {
  TestCacheRec* cache = static_cast<TestCacheRec*>(user);
  TestNode* n = reinterpret_cast<TestNode*>(node);
  cache->destroyed->push_back(n->id);
  delete n;
}
const OBC_Node_Class kTestNodeClass = {TestNodeSize, TestNodeDestroy};

OB_Error TestCacheInit(OBC_Cache cache) {
  cache->node_clazz = &kTestNodeClass;
  cache->cache_user = cache;
  return OB_Err_Ok;
}
const OBC_Cache_Class kTestCacheClass = {sizeof(TestCacheRec), TestCacheInit, nullptr};

TEST_F(LegacyManager, CompressSkipsHeldNodesAndStopsAtTheBudget) {
  ASSERT_EQ(OBC_Manager_New(lib.library, 0, 0, 250, OpenById, &requests, &manager), 0);
  OBC_Cache cache = nullptr;
  ASSERT_EQ(OBC_Manager_Register_Cache(manager, &kTestCacheClass, &cache), 0);
  std::vector<int> destroyed;
  reinterpret_cast<TestCacheRec*>(cache)->destroyed = &destroyed;
  // Nodes 1 (oldest) .. 6; 1 and 3 are held.
  for (int id = 1; id <= 6; id++) {
    TestNode* n = new TestNode{};
    n->id = id;
    n->header.cache_index = static_cast<OB_UInt16>(cache->cache_index);
    n->header.ref_count = (id == 1 || id == 3) ? 1 : 0;
    ob::legacy_cache::LinkNewest(manager, &n->header);
    manager->num_bytes += 100;
    manager->num_nodes++;
  }
  OBC_Manager_Compress(manager);
  // 600 bytes over a 250 budget: the unheld go, oldest first, until 200 remain.
  EXPECT_EQ(destroyed, (std::vector<int>{2, 4, 5, 6}));
  EXPECT_EQ(manager->num_bytes, 200u);
  EXPECT_EQ(manager->num_nodes, 2u);
  EXPECT_TRUE(AccountsAgree(manager));
  // Only held nodes over the budget: none goes.
  manager->num_bytes = 1000;
  destroyed.clear();
  OBC_Manager_Compress(manager);
  EXPECT_TRUE(destroyed.empty());
  EXPECT_EQ(manager->num_nodes, 2u);
  // The test cache has no done: the test frees the held nodes itself.
  manager->num_bytes = 0;
  manager->num_nodes = 0;
  for (OBC_CacheNode n = manager->global_nodes.head; n;) {
    OBC_CacheNode next = n->next;
    delete reinterpret_cast<TestNode*>(n);
    n = next;
  }
  manager->global_nodes = OBC_CacheNodeListRec{};
}

TEST_F(LegacyManager, SixteenCacheSlots) {
  ASSERT_EQ(OBC_Manager_New(lib.library, 0, 0, 0, OpenById, &requests, &manager), 0);
  const long before = lib.mem.live;
  OBC_Cache cache = nullptr;
  for (int i = 0; i < OBC_MAX_CACHES; i++) {
    ASSERT_EQ(OBC_Manager_Register_Cache(manager, &kTestCacheClass, &cache), 0) << i;
    EXPECT_EQ(cache->cache_index, static_cast<OB_UInt32>(i));
    EXPECT_EQ(cache->manager, manager);
  }
  cache = reinterpret_cast<OBC_Cache>(1);
  EXPECT_EQ(OBC_Manager_Register_Cache(manager, &kTestCacheClass, &cache), OB_Err_Too_Many_Caches);
  EXPECT_EQ(cache, nullptr);
  EXPECT_EQ(lib.mem.live, before + OBC_MAX_CACHES);
  EXPECT_EQ(OBC_Manager_Register_Cache(nullptr, &kTestCacheClass, &cache), OB_Err_Invalid_Argument);
  EXPECT_EQ(OBC_Manager_Register_Cache(manager, nullptr, &cache), OB_Err_Invalid_Argument);
  EXPECT_EQ(OBC_Manager_Register_Cache(manager, &kTestCacheClass, nullptr),
            OB_Err_Invalid_Argument);
  OBC_Manager_Done(manager);
  manager = nullptr;
  EXPECT_EQ(lib.mem.live, base) << "every cache is gone with the manager";
}

TEST_F(LegacyManager, FailingCacheInitFreesTheRecord) {
  ASSERT_EQ(OBC_Manager_New(lib.library, 0, 0, 0, OpenById, &requests, &manager), 0);
  const long before = lib.mem.live;
  const OBC_Cache_Class failing = {
      sizeof(OBC_CacheRec), [](OBC_Cache) -> OB_Error { return OB_Err_Invalid_Argument; }, nullptr};
  OBC_Cache cache = nullptr;
  EXPECT_EQ(OBC_Manager_Register_Cache(manager, &failing, &cache), OB_Err_Invalid_Argument);
  EXPECT_EQ(cache, nullptr);
  EXPECT_EQ(lib.mem.live, before);
  EXPECT_EQ(manager->caches[0], nullptr);
}

TEST_F(LegacyManager, AllocationFailuresUnwind) {
  for (long n = 1;; n++) {
    lib.mem.FailNth(n);
    OBC_Manager m = nullptr;
    OB_Error error = OBC_Manager_New(lib.library, 0, 0, 0, OpenById, &requests, &m);
    OB_Face face = nullptr;
    OB_Size size = nullptr;
    OBC_FontKey key = {Id(0), 16, 16};
    if (!error) error = OBC_Manager_Lookup_Size(m, &key, &face, &size);
    const bool refused = lib.mem.failures > 0;
    lib.mem.FailNth(0);
    if (!error) {
      EXPECT_EQ(size->metrics.x_ppem, 16);
      EXPECT_EQ(face->size, size);
    } else {
      EXPECT_TRUE(refused) << n;
      EXPECT_EQ(size, nullptr);
    }
    OBC_Manager_Done(m);
    EXPECT_EQ(lib.mem.live, base) << "allocation " << n;
    if (!refused) break;
    lib.mem.failures = 0;
  }
}

#endif

}  // namespace
