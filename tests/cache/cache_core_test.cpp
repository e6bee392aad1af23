// The cache core on a cache of plain test nodes (a key, a face id and a chosen
// weight each): linear hashing, removal by face id, the weight budget against
// a model of the global ring, and the flush-and-retry on out-of-memory.
#include <algorithm>
#include <random>
#include <vector>

#include "cache/cache_host.h"
#include "engine/memory.h"

#if OMBREL_LEVEL_OLDER

namespace {

using obtest::TestMemory;

struct TestNode {
  OBC_Node node;
  OBC_FaceID face_id;
  OB_UInt32 key;
  OB_UInt32 weight;
};

struct TestQuery {
  OBC_FaceID face_id;
  OB_UInt32 key;
  OB_UInt32 weight;
};

// The cache record carries the test's controls.
struct TestCache {
  OBC_Cache cache;
  int fail_news = 0;  // node creations still to refuse with out-of-memory
  int news = 0;       // node creations asked for
};

TestCache* AsTest(OBC_Cache* cache) { return reinterpret_cast<TestCache*>(cache); }
TestNode* AsNode(OBC_Node* node) { return reinterpret_cast<TestNode*>(node); }

OB_Error TestNode_New(OBC_Node** anode, void* query_data, OBC_Cache* cache) {
  TestCache* test = AsTest(cache);
  test->news++;
  if (test->fail_news > 0) {
    test->fail_news--;
    return OB_Err_Out_Of_Memory;
  }
  const TestQuery* query = static_cast<const TestQuery*>(query_data);
  OB_Error error = OB_Err_Ok;
  TestNode* node = ob::New<TestNode>(cache->memory, &error);
  if (error) return error;
  node->face_id = query->face_id;
  node->key = query->key;
  node->weight = query->weight;
  *anode = &node->node;
  return OB_Err_Ok;
}

OB_UInt32 TestNode_Weight(OBC_Node* node, OBC_Cache*) { return AsNode(node)->weight; }

bool TestNode_Compare(OBC_Node* node, void* query, OBC_Cache*) {
  return AsNode(node)->key == static_cast<TestQuery*>(query)->key;
}

bool TestNode_RemoveFaceID(OBC_Node* node, OBC_FaceID face_id, OBC_Cache*) {
  return AsNode(node)->face_id == face_id;
}

void TestNode_Free(OBC_Node* node, OBC_Cache* cache) { OB_Memory_Free(cache->memory, node); }

constexpr OBC_Cache_Class kTestCacheClass = {
    .node_new = TestNode_New,
    .node_weight = TestNode_Weight,
    .node_compare = TestNode_Compare,
    .node_remove_faceid = TestNode_RemoveFaceID,
    .node_free = TestNode_Free,
    .cache_size = static_cast<OB_Int32>(sizeof(TestCache)),
    .cache_init = OBC_Cache_Init,
    .cache_done = OBC_Cache_Done,
};

// The hash of a test key is the key itself, so that tests choose buckets.
struct CoreHost {
  obtest::TestLibrary lib;
  OBC_Manager* manager = nullptr;
  OBC_Cache* cache = nullptr;

  explicit CoreHost(OB_UInt32 max_bytes = 1u << 30) {
    EXPECT_EQ(
        KZ_OBC_Manager_New(lib.library, 0, 0, max_bytes, obtest::OpenFontEntry, nullptr, &manager),
        0);
    EXPECT_EQ(OBC_Manager_AddCache(manager, &kTestCacheClass, &cache), 0);
  }
  ~CoreHost() { KZ_OBC_Manager_Done(manager); }

  OB_Error Lookup(OB_UInt32 key, OB_UInt32 weight, OBC_Node** anode, void* face_id = nullptr) {
    TestQuery query = {face_id, key, weight};
    return OBC_Cache_Lookup<false>(
        cache, key, &query, [&](OBC_Node* node) { return TestNode_Compare(node, &query, cache); },
        anode);
  }
  OBC_Node* Add(OB_UInt32 key, OB_UInt32 weight = 1, void* face_id = nullptr) {
    OBC_Node* node = nullptr;
    EXPECT_EQ(Lookup(key, weight, &node, face_id), 0);
    return node;
  }
  OB_UInt32 Buckets() const { return cache->p + cache->mask + 1; }
  // Every node sits in the bucket of its hash; returns how many there are.
  OB_UInt32 CheckBuckets() const {
    OB_UInt32 count = 0;
    for (OB_UInt32 i = 0; i < Buckets(); i++) {
      for (OBC_Node* node = cache->buckets[i]; node; node = node->link) {
        EXPECT_EQ(OBC_Cache_Bucket(cache, node->hash), cache->buckets + i) << node->hash;
        count++;
      }
    }
    return count;
  }
  std::vector<OB_UInt32> BucketKeys(OB_UInt32 i) const {
    std::vector<OB_UInt32> keys;
    for (OBC_Node* node = cache->buckets[i]; node; node = node->link)
      keys.push_back(AsNode(node)->key);
    return keys;
  }
};

TEST(CacheCore, LinearHashingSplitsAndMerges) {
  CoreHost host;
  OBC_Cache* cache = host.cache;
  EXPECT_EQ(cache->mask, 7u);
  EXPECT_EQ(cache->p, 0u);
  EXPECT_EQ(cache->slack, 16);

  // 16 nodes fit the first 8 buckets; the 17th splits bucket 0 into 0 and 8.
  for (OB_UInt32 key = 0; key < 16; key++) host.Add(key);
  EXPECT_EQ(host.Buckets(), 8u);
  EXPECT_EQ(host.BucketKeys(0), (std::vector<OB_UInt32>{8, 0}));
  host.Add(16);
  EXPECT_EQ(host.Buckets(), 9u);
  EXPECT_EQ(host.BucketKeys(0), (std::vector<OB_UInt32>{16, 0}));
  EXPECT_EQ(host.BucketKeys(8), (std::vector<OB_UInt32>{8}));

  // Every second node after it splits the next bucket; the mask doubles after
  // bucket 7 and the array after it.
  std::vector<OBC_Node*> nodes;
  for (OB_UInt32 key = 17; key < 400; key++) {
    host.Add(key * 2654435761u);
    const OB_UInt32 count = key + 1;
    ASSERT_EQ(host.Buckets(), 8 + (count - 15) / 2) << count << " nodes";
    ASSERT_EQ(host.CheckBuckets(), count);
  }
  EXPECT_EQ(host.manager->num_nodes, 400u);

  // Removing them again merges the buckets back down to 8, never fewer.
  OB_UInt32 left = 400;
  for (OBC_Node* node : obtest::Ring(host.manager)) {
    OBC_Manager_DestroyNode(node, host.manager);
    left--;
    ASSERT_EQ(host.CheckBuckets(), left);
    ASSERT_GE(host.Buckets(), 8u);
  }
  EXPECT_EQ(host.Buckets(), 8u);
  EXPECT_EQ(cache->mask, 7u);
  EXPECT_EQ(cache->p, 0u);
  EXPECT_EQ(host.manager->num_nodes, 0u);
  EXPECT_EQ(host.manager->nodes, nullptr);
}

TEST(CacheCore, AHitMovesToTheFrontOfBucketAndRing) {
  CoreHost host;
  OBC_Node* a = host.Add(3);
  OBC_Node* b = host.Add(11);  // same bucket as 3
  OBC_Node* c = host.Add(5);
  EXPECT_EQ(obtest::Ring(host.manager), (std::vector<OBC_Node*>{c, b, a}));
  EXPECT_EQ(host.BucketKeys(3), (std::vector<OB_UInt32>{11, 3}));
  OBC_Node* hit = nullptr;
  ASSERT_EQ(host.Lookup(3, 1, &hit), 0);
  EXPECT_EQ(hit, a);
  EXPECT_EQ(obtest::Ring(host.manager), (std::vector<OBC_Node*>{a, c, b}));
  EXPECT_EQ(host.BucketKeys(3), (std::vector<OB_UInt32>{3, 11}));
  EXPECT_EQ(AsTest(host.cache)->news, 3);
}

TEST(CacheCore, RemoveFaceIDReachesEveryBucket) {
  CoreHost host;
  int face_a = 0, face_b = 0;
  OB_UInt32 weight_b = 0;
  for (OB_UInt32 key = 0; key < 300; key++) {
    void* face = key % 3 ? &face_a : &face_b;
    host.Add(key, key + 1, face);
    if (face == &face_b) weight_b += key + 1;
  }
  // The last bucket holds nodes of the face that goes.
  bool last_has_a = false;
  for (OBC_Node* node = host.cache->buckets[host.Buckets() - 1]; node; node = node->link)
    last_has_a |= AsNode(node)->face_id == &face_a;
  ASSERT_TRUE(last_has_a);

  OBC_Cache_RemoveFaceID(host.cache, &face_a);
  EXPECT_EQ(host.CheckBuckets(), 100u);
  EXPECT_EQ(host.manager->num_nodes, 100u);
  EXPECT_EQ(host.manager->cur_weight, weight_b);
  for (OBC_Node* node : obtest::Ring(host.manager)) EXPECT_EQ(AsNode(node)->face_id, &face_b);
  for (OB_UInt32 key = 0; key < 300; key += 3) {
    OBC_Node* node = nullptr;
    ASSERT_EQ(host.Lookup(key, 0, &node), 0);
    EXPECT_EQ(AsNode(node)->key, key);
  }
  EXPECT_EQ(AsTest(host.cache)->news, 300) << "face B's nodes are all still there";
}

// The budget against a model of the ring: random lookups of keys with random
// weights, the host holding some nodes for a while. After every lookup the
// ring holds exactly the model's nodes in the model's order, the weight is the
// sum of theirs and, while the held nodes are light, within the budget.
TEST(CacheCore, BudgetEvictsLeastRecentlyUsedFirst) {
  constexpr OB_UInt32 kBudget = 400;
  CoreHost host(kBudget);
  struct ModelNode {
    OB_UInt32 key, weight;
    int refs;
  };
  std::vector<ModelNode> model;  // most recent first
  std::vector<std::pair<OB_UInt32, OBC_Node*>> held;
  std::mt19937 random(1234);
  auto weight_of = [](OB_UInt32 key) { return 1 + key * 7 % 40; };

  for (int step = 0; step < 20000; step++) {
    const OB_UInt32 key = random() % 60;
    const bool hold = random() % 10 == 0 && held.size() < 3;
    OBC_Node* node = nullptr;
    ASSERT_EQ(host.Lookup(key, weight_of(key), &node), 0);
    if (hold) {
      node->ref_count++;
      held.push_back({key, node});
    }

    // The model: a hit moves to the front; a miss goes to the front and, at
    // the budget, unreferenced nodes go from the back until it is kept again.
    auto found =
        std::find_if(model.begin(), model.end(), [&](const ModelNode& m) { return m.key == key; });
    if (found != model.end()) {
      ModelNode hit = *found;
      model.erase(found);
      model.insert(model.begin(), hit);
    } else {
      model.insert(model.begin(), ModelNode{key, weight_of(key), 0});
      OB_UInt32 total = 0;
      for (const ModelNode& m : model) total += m.weight;
      if (total >= kBudget) {
        for (size_t i = model.size(); i-- > 1;) {
          if (model[i].refs <= 0) {
            total -= model[i].weight;
            model.erase(model.begin() + static_cast<std::ptrdiff_t>(i));
          }
          if (total <= kBudget) break;
        }
      }
    }
    if (hold) model.front().refs++;
    if (random() % 8 == 0 && !held.empty()) {
      const size_t which = random() % held.size();
      KZ_OBC_Node_Unref(held[which].second, host.manager);
      for (ModelNode& m : model)
        if (m.key == held[which].first) m.refs--;
      held.erase(held.begin() + static_cast<std::ptrdiff_t>(which));
    }

    const std::vector<OBC_Node*> ring = obtest::Ring(host.manager);
    ASSERT_EQ(ring.size(), model.size()) << "step " << step;
    OB_UInt32 total = 0;
    for (size_t i = 0; i < ring.size(); i++) {
      ASSERT_EQ(AsNode(ring[i])->key, model[i].key) << "step " << step << " position " << i;
      total += model[i].weight;
    }
    ASSERT_EQ(host.manager->cur_weight, total) << "step " << step;
    ASSERT_LE(host.manager->cur_weight, kBudget) << "step " << step;
    // A held node is never freed: its key is still what it was.
    for (const auto& [held_key, held_node] : held) ASSERT_EQ(AsNode(held_node)->key, held_key);
  }
  for (const auto& h : held) KZ_OBC_Node_Unref(h.second, host.manager);
}

TEST(CacheCore, HeldNodesMayKeepTheWeightAboveTheBudget) {
  CoreHost host(100);
  std::vector<OBC_Node*> held;
  for (OB_UInt32 key = 0; key < 10; key++) {
    OBC_Node* node = host.Add(key, 30);
    node->ref_count++;
    held.push_back(node);
  }
  EXPECT_EQ(host.manager->num_nodes, 10u);
  EXPECT_EQ(host.manager->cur_weight, 300u);
  // Released, they go at the next addition, least recent first.
  for (OBC_Node* node : held) KZ_OBC_Node_Unref(node, host.manager);
  OBC_Node* last = host.Add(100, 30);
  EXPECT_EQ(host.manager->cur_weight, 90u);
  std::vector<OB_UInt32> keys;
  for (OBC_Node* node : obtest::Ring(host.manager)) keys.push_back(AsNode(node)->key);
  EXPECT_EQ(keys, (std::vector<OB_UInt32>{100, 9, 8}));
  EXPECT_EQ(obtest::Ring(host.manager).front(), last);
  // A node heavier than the whole budget still survives its own addition.
  host.Add(200, 1000);
  EXPECT_EQ(host.manager->num_nodes, 1u);
  EXPECT_EQ(host.manager->cur_weight, 1000u);
}

// Out of memory while creating a node: 4 unreferenced nodes are destroyed, then
// 8, then at most the node count, until the creation succeeds or nothing is
// left to destroy.
TEST(CacheCore, OutOfMemoryFlushesAndRetries) {
  struct Case {
    int failures;
    OB_Error error;
    OB_UInt32 nodes_after;  // including the new node when it was made
    int news;
  } cases[] = {
      {0, OB_Err_Ok, 21, 1}, {1, OB_Err_Ok, 17, 2},           {2, OB_Err_Ok, 9, 3},
      {3, OB_Err_Ok, 1, 4},  {4, OB_Err_Out_Of_Memory, 0, 4},
  };
  for (const Case& c : cases) {
    CoreHost host;
    for (OB_UInt32 key = 0; key < 20; key++) host.Add(key);
    AsTest(host.cache)->news = 0;
    AsTest(host.cache)->fail_news = c.failures;
    OBC_Node* node = reinterpret_cast<OBC_Node*>(1);
    EXPECT_EQ(host.Lookup(1000, 1, &node), c.error) << c.failures << " failures";
    EXPECT_EQ(node == nullptr, c.error != 0);
    EXPECT_EQ(host.manager->num_nodes, c.nodes_after) << c.failures << " failures";
    EXPECT_EQ(AsTest(host.cache)->news, c.news) << c.failures << " failures";
    // The least recent nodes went first.
    const std::vector<OBC_Node*> ring = obtest::Ring(host.manager);
    if (c.error == 0 && ring.size() > 1) {
      EXPECT_EQ(AsNode(ring.back())->key, 20 - (c.nodes_after - 1));
    }
  }
  // Referenced nodes are never flushed: with all held, the error comes back.
  CoreHost host;
  std::vector<OBC_Node*> held;
  for (OB_UInt32 key = 0; key < 6; key++) {
    held.push_back(host.Add(key));
    held.back()->ref_count++;
  }
  AsTest(host.cache)->fail_news = 1;
  OBC_Node* node = nullptr;
  EXPECT_EQ(host.Lookup(1000, 1, &node), OB_Err_Out_Of_Memory);
  EXPECT_EQ(host.manager->num_nodes, 6u);
  for (OBC_Node* h : held) KZ_OBC_Node_Unref(h, host.manager);
}

TEST(CacheCore, ARefusedBucketArrayLeavesAValidTable) {
  TestMemory mem;
  OB_Library library = nullptr;
  ASSERT_EQ(KZ_OB_New_Library(mem.memory(), &library), 0);
  OBC_Manager* manager = nullptr;
  ASSERT_EQ(KZ_OBC_Manager_New(library, 0, 0, 0, obtest::OpenFontEntry, nullptr, &manager), 0);
  OBC_Cache* cache = nullptr;
  ASSERT_EQ(OBC_Manager_AddCache(manager, &kTestCacheClass, &cache), 0);
  auto add = [&](OB_UInt32 key) {
    TestQuery query = {nullptr, key, 1};
    OBC_Node* node = nullptr;
    return OBC_Cache_Lookup<false>(
        cache, key, &query, [&](OBC_Node* n) { return TestNode_Compare(n, &query, cache); }, &node);
  };
  // 30 nodes split buckets 0..6; the 31st wants bucket 7 split with a larger
  // array: the array is refused after the node's own allocation.
  for (OB_UInt32 key = 0; key < 30; key++) ASSERT_EQ(add(key), 0);
  ASSERT_EQ(cache->p, 7u);
  mem.FailNth(2);
  EXPECT_EQ(add(30), 0);
  mem.FailNth(0);
  EXPECT_EQ(mem.failures, 1);
  EXPECT_EQ(cache->p, 7u);
  EXPECT_EQ(cache->mask, 7u);
  EXPECT_EQ(cache->slack, -1);
  // The next addition grows it.
  EXPECT_EQ(add(31), 0);
  EXPECT_EQ(cache->mask, 15u);
  EXPECT_EQ(cache->p, 0u);
  for (OB_UInt32 key = 0; key <= 31; key++) {
    TestQuery query = {nullptr, key, 1};
    bool found = false;
    for (OBC_Node* n = *OBC_Cache_Bucket(cache, key); n; n = n->link)
      found |= TestNode_Compare(n, &query, cache);
    EXPECT_TRUE(found) << key;
  }
  KZ_OBC_Manager_Done(manager);
  KZ_OB_Done_Library(library);
}

}  // namespace

#endif
