// The cache core: registration of caches, their linearly hashed tables, and the
// manager's global ring of nodes with its weight budget.
#include "cache/cache_internal.h"
#include "engine/memory.h"

#if OMBREL_LEVEL_OLDER

namespace {

constexpr OB_UInt32 kInitialMask = 7;     // 8 buckets in use
constexpr OB_UInt32 kMinimumBuckets = 8;  // never merged below this
// Room for two nodes per bucket: outside an update, slack equals 2 * BucketCount minus the nodes
// held, so 8 empty buckets start at 16.
constexpr OB_Int32 kInitialSlack = 16;

// Buckets 0 to p - 1 have already been split in this round, and each has its partner at index +
// mask + 1. With mask 7 and p 3, 11 buckets are in use.
OB_UInt32 BucketCount(const OBC_Cache* cache) { return cache->p + cache->mask + 1; }

// Splits and merges buckets until the slack is in balance. A failed array
// resize leaves a valid, merely unbalanced table.
void Resize(OBC_Cache* cache) {
  for (;;) {
    const OB_UInt32 count = BucketCount(cache);
    // Negative slack means more than two nodes per bucket on average, so bucket p is split.
    if (cache->slack < 0) {
      const OB_UInt32 mask = cache->mask;
      // The array holds 2 * (mask + 1) slots, enough for every split of this round. The last split
      // (p == mask) starts a round with a doubled mask, so the array is doubled first: at mask 7,
      // from 16 to 32 slots.
      if (cache->p >= mask) {
        const OB_UInt64 grown = 4ull * (mask + 1);
        if (grown > 0x7FFFFFFF / sizeof(OBC_Node*)) return;
        if (ob::Resize(cache->memory, cache->buckets, static_cast<OB_Int32>(2 * (mask + 1)),
                       static_cast<OB_Int32>(grown)))
          return;
      }
      // Bucket p keeps the nodes whose hash has bit (mask + 1) clear; the rest
      // move, in their order, to bucket p + mask + 1.
      OBC_Node** keep = cache->buckets + cache->p;
      OBC_Node** moved = cache->buckets + cache->p + mask + 1;
      OBC_Node* node = *keep;
      *keep = nullptr;
      *moved = nullptr;
      while (node) {
        OBC_Node* next = node->link;
        // The reference binds to one of the two tail cursors, so advancing it below moves that
        // cursor only and the nodes keep their order.
        OBC_Node**& tail = (node->hash & (mask + 1)) ? moved : keep;
        *tail = node;
        tail = &node->link;
        node = next;
      }
      *keep = nullptr;
      *moved = nullptr;
      cache->slack += 2;
      // After the last split the round restarts: mask 7 and p 7 become mask 15 and p 0, which is
      // 16 buckets, one more than before.
      if (cache->p >= mask) {
        cache->mask = 2 * mask + 1;
        cache->p = 0;
      } else {
        cache->p++;
      }
    } else if (cache->slack > static_cast<OB_Int64>(count)) {
      if (count <= kMinimumBuckets) return;
      const OB_UInt32 last = count - 1;  // old p + old mask
      // With p 0 the previous round is reopened at its last split: mask 15 becomes mask 7 with p
      // 7. The shrunken array of 16 slots still holds bucket 15, which is about to be merged into
      // bucket 7.
      if (cache->p == 0) {
        if (ob::Resize(cache->memory, cache->buckets, static_cast<OB_Int32>(2 * (cache->mask + 1)),
                       static_cast<OB_Int32>(cache->mask + 1)))
          return;
        cache->mask >>= 1;
        cache->p = cache->mask;
      } else {
        cache->p--;
      }
      OBC_Node** tail = cache->buckets + cache->p;
      while (*tail) tail = &(*tail)->link;
      *tail = cache->buckets[last];
      cache->buckets[last] = nullptr;
      cache->slack -= 2;
    } else {
      return;
    }
  }
}

void RingUnlink(OBC_Manager* manager, OBC_Node* node) {
  // A node that is its own neighbour is the only one, so the ring becomes empty.
  if (node->next == node) {
    manager->nodes = nullptr;
  } else {
    node->prev->next = node->next;
    node->next->prev = node->prev;
    if (manager->nodes == node) manager->nodes = node->next;
  }
  node->next = node->prev = nullptr;
  manager->num_nodes--;
}

// The head is the most recent node and head->prev the least recent, which is where FlushFromTail
// starts.
void RingPrepend(OBC_Manager* manager, OBC_Node* node) {
  OBC_Node* head = manager->nodes;
  if (head) {
    node->next = head;
    node->prev = head->prev;
    head->prev->next = node;
    head->prev = node;
  } else {
    node->next = node->prev = node;
  }
  manager->nodes = node;
  manager->num_nodes++;
}

// Takes a node out of its bucket.
void Unhash(OBC_Cache* cache, OBC_Node* node) {
  OBC_Node** pnode = OBC_Cache_Bucket(cache, node->hash);
  while (*pnode && *pnode != node) pnode = &(*pnode)->link;
  if (!*pnode) return;
  *pnode = node->link;
  node->link = nullptr;
  cache->slack++;
  Resize(cache);
}

// Destroys unreferenced nodes from the least recent end towards the head until
// the stop condition holds after a visited node; the head is the last visited.
template <class Stop>
OB_UInt32 FlushFromTail(OBC_Manager* manager, Stop stop) {
  OB_UInt32 destroyed = 0;
  OBC_Node* node = manager->nodes ? manager->nodes->prev : nullptr;
  while (node) {
    // Both the head test and prev are taken before the node can be destroyed, since RingUnlink
    // moves the head and clears the node's links.
    const bool was_head = node == manager->nodes;
    OBC_Node* prev = node->prev;
    if (node->ref_count <= 0) {
      OBC_Manager_DestroyNode(node, manager);
      destroyed++;
    }
    if (was_head || stop(destroyed)) break;
    node = prev;
  }
  return destroyed;
}

}  // namespace

OB_Error OBC_Manager_AddCache(OBC_Manager* manager, const OBC_Cache_Class* clazz,
                              OBC_Cache** acache) {
  if (!manager || !clazz || !acache) return OB_Err_Invalid_Argument;
  *acache = nullptr;
  if (manager->num_caches >= kOBC_MaxCaches) return OB_Err_Too_Many_Caches;
  OB_Memory memory = manager->memory;
  OB_Error error = OB_Err_Ok;
  OBC_Cache* cache =
      static_cast<OBC_Cache*>(OB_Memory_AllocZeroed(memory, clazz->cache_size, &error));
  if (error) return error;
  cache->manager = manager;
  cache->memory = memory;
  cache->clazz = *clazz;
  cache->org_class = clazz;
  // The index must match the slot in manager->caches, because OBC_Manager_DestroyNode finds a
  // node's cache through it.
  cache->index = manager->num_caches;
  if (clazz->cache_init) error = clazz->cache_init(cache);
  if (error) {
    // cache_done also runs after a failed cache_init, so it has to cope with a partly set up
    // cache, as OBC_Cache_Done does with null buckets.
    if (clazz->cache_done) clazz->cache_done(cache);
    OB_Memory_Free(memory, cache);
    return error;
  }
  manager->caches[manager->num_caches++] = cache;
  *acache = cache;
  return OB_Err_Ok;
}

OB_Error OBC_Cache_Init(OBC_Cache* cache) {
  cache->p = 0;
  cache->mask = kInitialMask;
  cache->slack = kInitialSlack;
  OB_Error error = OB_Err_Ok;
  cache->buckets =
      ob::NewArray<OBC_Node*>(cache->memory, static_cast<OB_Int32>(2 * (kInitialMask + 1)), &error);
  return error;
}

void OBC_Cache_Done(OBC_Cache* cache) {
  // A null memory marks a cache that is already finished, which makes a second call do nothing.
  if (!cache->memory) return;
  if (cache->buckets) OBC_Cache_Clear(cache);
  ob::Free(cache->memory, cache->buckets);
  cache->mask = 0;
  cache->p = 0;
  cache->slack = 0;
  cache->memory = nullptr;
}

// Frees every node whatever its ref_count. The final Resize then merges the empty buckets back
// towards kMinimumBuckets.
void OBC_Cache_Clear(OBC_Cache* cache) {
  OBC_Manager* manager = cache->manager;
  const OB_UInt32 count = BucketCount(cache);
  for (OB_UInt32 i = 0; i < count; i++) {
    OBC_Node* node = cache->buckets[i];
    cache->buckets[i] = nullptr;
    while (node) {
      OBC_Node* next = node->link;
      RingUnlink(manager, node);
      // The weight is asked for while the node still exists, and must equal what OBC_Cache_AddNode
      // added or cur_weight drifts.
      manager->cur_weight -= cache->clazz.node_weight(node, cache);
      cache->clazz.node_free(node, cache);
      cache->slack++;
      node = next;
    }
  }
  Resize(cache);
}

void OBC_Cache_AddNode(OBC_Cache* cache, OB_UInt32 hash, OBC_Node* node) {
  node->hash = hash;
  node->cache_index = static_cast<OB_UInt16>(cache->index);
  node->ref_count = 0;
  OBC_Node** bucket = OBC_Cache_Bucket(cache, hash);
  node->link = *bucket;
  *bucket = node;
  cache->slack--;
  Resize(cache);

  OBC_Manager* manager = cache->manager;
  RingPrepend(manager, node);
  manager->cur_weight += cache->clazz.node_weight(node, cache);
  if (manager->cur_weight >= manager->max_weight) {
    node->ref_count++;  // the new node survives the flush
    OBC_Manager_FlushToLimit(manager);
    node->ref_count--;
  }
}

OB_Error OBC_Cache_CreateNode(OBC_Cache* cache, OB_UInt32 hash, void* query, OBC_Node** anode) {
  OBC_Node* node = nullptr;
  const OB_Error error = OBC_Manager_RetryOnOutOfMemory(
      cache->manager, [&] { return cache->clazz.node_new(&node, query, cache); });
  if (error) {
    *anode = nullptr;
    return error;
  }
  // The node enters the table, the ring and the weight only once node_new has succeeded.
  OBC_Cache_AddNode(cache, hash, node);
  *anode = node;
  return OB_Err_Ok;
}

void OBC_Cache_RemoveFaceID(OBC_Cache* cache, OBC_FaceID face_id) {
  // Collected first, released after the walk: releasing may merge buckets.
  OBC_Node* collected = nullptr;
  const OB_UInt32 count = BucketCount(cache);
  for (OB_UInt32 i = 0; i < count; i++) {
    OBC_Node** pnode = cache->buckets + i;
    while (OBC_Node* node = *pnode) {
      // On a match pnode stays put, as it now points at the following node.
      if (cache->clazz.node_remove_faceid(node, face_id, cache)) {
        *pnode = node->link;
        node->link = collected;
        collected = node;
      } else {
        pnode = &node->link;
      }
    }
  }
  OBC_Manager* manager = cache->manager;
  while (collected) {
    OBC_Node* node = collected;
    collected = node->link;
    manager->cur_weight -= cache->clazz.node_weight(node, cache);
    RingUnlink(manager, node);
    cache->clazz.node_free(node, cache);
    cache->slack++;
  }
  Resize(cache);
}

void OBC_Manager_DestroyNode(OBC_Node* node, OBC_Manager* manager) {
  OBC_Cache* cache = manager->caches[node->cache_index];
  manager->cur_weight -= cache->clazz.node_weight(node, cache);
  RingUnlink(manager, node);
  // Unhash needs node->hash, so it comes before node_free. It may also merge buckets, so this must
  // not be called while walking a table.
  Unhash(cache, node);
  cache->clazz.node_free(node, cache);
}

void OBC_Manager_FlushToLimit(OBC_Manager* manager) {
  if (manager->cur_weight < manager->max_weight || !manager->nodes) return;
  FlushFromTail(manager,
                [manager](OB_UInt32) { return manager->cur_weight <= manager->max_weight; });
}

OB_UInt32 OBC_Manager_FlushUnused(OBC_Manager* manager, OB_UInt32 count) {
  // The stop condition is tested only after a visit, so a count of 0 would otherwise still destroy
  // a node.
  if (count == 0) return 0;
  return FlushFromTail(manager, [count](OB_UInt32 destroyed) { return destroyed >= count; });
}

#endif
