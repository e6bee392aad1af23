// Records and internal operations of the glyph cache: the recently-used lists,
// the manager, nodes, caches and their classes, and the glyph groups.
#ifndef OMBREL_CACHE_CACHE_INTERNAL_H
#define OMBREL_CACHE_CACHE_INTERNAL_H

#include "engine/build_config.h"
#include "ombrel/cache.h"
#include "ombrel/errors.h"

// ---- recently-used lists ------------------------------------------------------------

// Every list node begins with these links; the nodes of a list form a ring.
struct OBC_RecentNode {
  OBC_RecentNode* next;
  OBC_RecentNode* prev;
};

struct OBC_RecentList_Class {
  OB_Int32 node_size;
  bool (*node_compare)(OBC_RecentNode* node, const void* key);
  OB_Error (*node_init)(OBC_RecentNode* node, const void* key, void* data);
  OB_Error (*node_reset)(OBC_RecentNode* node, const void* key, void* data);  // may be null
  void (*node_done)(OBC_RecentNode* node, void* data);                        // may be null
};

struct OBC_RecentList {
  OB_UInt32 count;
  OB_UInt32 maximum;     // 0 = unlimited
  OBC_RecentNode* head;  // most recent; head->prev is the least recent
  void* data;            // passed to the class entries
  OBC_RecentList_Class clazz;
  OB_Memory memory;
};

// Accepts the nodes RemoveSelection removes.
using OBC_RecentList_Selector = bool (*)(OBC_RecentNode* node, const void* key);

void OBC_RecentList_Init(OBC_RecentList* list, const OBC_RecentList_Class* clazz, OB_UInt32 maximum,
                         void* data, OB_Memory memory);
void OBC_RecentList_Prepend(OBC_RecentList* list, OBC_RecentNode* node);
void OBC_RecentList_MoveToFront(OBC_RecentList* list, OBC_RecentNode* node);
void OBC_RecentList_Unlink(OBC_RecentList* list, OBC_RecentNode* node);
void OBC_RecentList_Remove(OBC_RecentList* list, OBC_RecentNode* node);
void OBC_RecentList_RemoveSelection(OBC_RecentList* list, OBC_RecentList_Selector selector,
                                    const void* key);
void OBC_RecentList_Reset(OBC_RecentList* list);
void OBC_RecentList_Done(OBC_RecentList* list);
// Finds the node of a key (moved to the front) or creates one.
OB_Error OBC_RecentList_Lookup(OBC_RecentList* list, const void* key, OBC_RecentNode** anode);
OB_Error OBC_RecentList_Create(OBC_RecentList* list, const void* key, OBC_RecentNode** anode);

// ---- nodes, caches and the manager ----------------------------------------------------

// Every cache node begins with this header.
struct OBC_Node_ {
  OBC_Node* next;  // the manager's global ring
  OBC_Node* prev;
  OBC_Node* link;  // next node of the same bucket
  OB_UInt32 hash;
  OB_UInt16 cache_index;
  OB_Int16 ref_count;  // locks of the host and of running lookups
};

struct OBC_Cache_Class {
  OB_Error (*node_new)(OBC_Node** anode, void* query, OBC_Cache* cache);
  OB_UInt32 (*node_weight)(OBC_Node* node, OBC_Cache* cache);
  bool (*node_compare)(OBC_Node* node, void* query, OBC_Cache* cache);
  bool (*node_remove_faceid)(OBC_Node* node, OBC_FaceID face_id, OBC_Cache* cache);
  void (*node_free)(OBC_Node* node, OBC_Cache* cache);
  OB_Int32 cache_size;
  OB_Error (*cache_init)(OBC_Cache* cache);
  void (*cache_done)(OBC_Cache* cache);
};

struct OBC_Cache_ {
  OB_UInt32 p;  // next bucket to split
  OB_UInt32 mask;
  OB_Int32 slack;  // free capacity before the next split
  OBC_Node** buckets;
  OBC_Cache_Class clazz;
  OBC_Manager* manager;
  OB_Memory memory;
  OB_UInt32 index;  // position in the manager's table
  const OBC_Cache_Class* org_class;
};

inline constexpr OB_UInt32 kOBC_MaxCaches = 16;

struct OBC_Manager_ {
  OB_Library library;
  OB_Memory memory;
  OBC_Node* nodes;  // head of the global ring (most recent)
  OB_UInt32 max_weight;
  OB_UInt32 cur_weight;
  OB_UInt32 num_nodes;
  OBC_Cache* caches[kOBC_MaxCaches];
  OB_UInt32 num_caches;
  OBC_RecentList faces;
  OBC_RecentList sizes;
  void* request_data;
  OBC_FaceRequester request_face;
};

struct OBC_FaceNode {
  OBC_RecentNode links;
  OBC_FaceID face_id;
  OB_Face face;
};

struct OBC_SizeNode {
  OBC_RecentNode links;
  OB_Size size;
  OBC_SizeKey key;
};

bool OBC_SizeKey_Equal(const OBC_SizeKey* a, const OBC_SizeKey* b);

OB_Error OBC_Manager_AddCache(OBC_Manager* manager, const OBC_Cache_Class* clazz,
                              OBC_Cache** acache);
OB_Error OBC_Cache_Init(OBC_Cache* cache);
void OBC_Cache_Done(OBC_Cache* cache);
void OBC_Cache_Clear(OBC_Cache* cache);
OB_Error OBC_Cache_CreateNode(OBC_Cache* cache, OB_UInt32 hash, void* query, OBC_Node** anode);
void OBC_Cache_AddNode(OBC_Cache* cache, OB_UInt32 hash, OBC_Node* node);
void OBC_Cache_RemoveFaceID(OBC_Cache* cache, OBC_FaceID face_id);
void OBC_Manager_DestroyNode(OBC_Node* node, OBC_Manager* manager);
void OBC_Manager_FlushToLimit(OBC_Manager* manager);
OB_UInt32 OBC_Manager_FlushUnused(OBC_Manager* manager, OB_UInt32 count);

// The bucket a hash goes to.
inline OBC_Node** OBC_Cache_Bucket(OBC_Cache* cache, OB_UInt32 hash) {
  OB_UInt32 index = hash & cache->mask;
  if (index < cache->p) index = hash & (2 * cache->mask + 1);
  return cache->buckets + index;
}

// Moves a node found in the cache to the head of the global ring.
inline void OBC_Manager_Touch(OBC_Manager* manager, OBC_Node* node) {
  OBC_Node* head = manager->nodes;
  if (node == head) return;
  node->prev->next = node->next;
  node->next->prev = node->prev;
  node->next = head;
  node->prev = head->prev;
  head->prev->next = node;
  head->prev = node;
  manager->nodes = node;
}

// Runs an operation that may fail with OB_Err_Out_Of_Memory, destroying
// unreferenced nodes between attempts: 4 nodes first, then twice as many each
// time every node asked for went, at most the node count.
template <class Operation>
OB_Error OBC_Manager_RetryOnOutOfMemory(OBC_Manager* manager, Operation operation) {
  OB_UInt32 tries = 4;
  for (;;) {
    const OB_Error error = operation();
    if (error != OB_Err_Out_Of_Memory) return error;
    const OB_UInt32 destroyed = OBC_Manager_FlushUnused(manager, tries);
    if (destroyed == 0) return error;
    if (destroyed == tries) {
      const OB_UInt64 doubled = 2ull * tries;
      tries = (doubled < destroyed || doubled > manager->num_nodes)
                  ? manager->num_nodes
                  : static_cast<OB_UInt32>(doubled);
    }
  }
}

// The lookup inside a cache: a hit moves to the front of its bucket and of the
// ring; a miss creates the node. The compare is inlined per cache. A compare
// that may flush nodes (kCompareMayFlush) can destroy nodes of the chain and
// resize the table under the walk: the walk then continues from the compared
// node's own link (it is locked while it loads, and stays in the bucket of its
// hash), and a hit looks its bucket and predecessor up again.
template <bool kCompareMayFlush, class Compare>
OB_Error OBC_Cache_Lookup(OBC_Cache* cache, OB_UInt32 hash, void* query, Compare compare,
                          OBC_Node** anode) {
  OBC_Node** bucket = OBC_Cache_Bucket(cache, hash);
  OBC_Node** pnode = bucket;
  for (OBC_Node* node = *pnode; node; node = *pnode) {
    if (node->hash == hash && compare(node)) {
      if constexpr (kCompareMayFlush) {
        bucket = OBC_Cache_Bucket(cache, hash);
        pnode = bucket;
        while (*pnode != node) pnode = &(*pnode)->link;
      }
      if (pnode != bucket) {
        *pnode = node->link;
        node->link = *bucket;
        *bucket = node;
      }
      OBC_Manager_Touch(cache->manager, node);
      *anode = node;
      return OB_Err_Ok;
    }
    pnode = &node->link;
  }
  return OBC_Cache_CreateNode(cache, hash, query, anode);
}

// Face-id hash of the caches.
inline OB_UInt32 OBC_FaceID_Hash(OBC_FaceID face_id) {
  const OB_UInt32 v = static_cast<OB_UInt32>(reinterpret_cast<uintptr_t>(face_id));
  return (v << 7) ^ (v >> 3);
}

// ---- glyph groups and glyph caches ----------------------------------------------------------

struct OBC_GlyphGroup;

struct OBC_GlyphGroup_Class {
  OBC_RecentList_Class list_class;
  // Image cache: the glyph object of a glyph.
  OB_Error (*load_image)(OBC_GlyphGroup* group, OB_UInt32 gindex, OBC_Cache* cache,
                         OB_Glyph* aglyph);
  // Small-bitmap cache: the face's glyph count, and a rendering load.
  OB_UInt32 (*get_count)(OBC_GlyphGroup* group, OBC_Manager* manager);
  OB_Error (*load_bitmap)(OBC_GlyphGroup* group, OB_UInt32 gindex, OBC_Manager* manager,
                          OB_Face* aface);
};

struct OBC_GlyphKey {
  OBC_SizeKey size;
  OB_Int32 load_flags;
};

// What face, size and load flags the glyph nodes of a cache share.
struct OBC_GlyphGroup {
  OBC_RecentNode links;
  OB_UInt32 num_nodes;  // glyph nodes using the group, plus running lookups
  OBC_Cache* cache;
  const OBC_GlyphGroup_Class* clazz;
  OBC_GlyphKey key;
};

struct OBC_GlyphCache_Class {
  OBC_Cache_Class cache_class;
  const OBC_GlyphGroup_Class* group_class;
};

struct OBC_GlyphCache {
  OBC_Cache cache;
  OBC_RecentList groups;
};

struct OBC_GlyphEntry {
  OBC_Node node;
  OBC_GlyphGroup* group;
  OB_UInt32 gindex;  // a small-bitmap node's first index
};

struct OBC_ImageNode {
  OBC_GlyphEntry entry;
  OB_Glyph glyph;
};

inline constexpr OB_UInt32 kOBC_SBitsPerNode = 16;

struct OBC_SBitNode {
  OBC_GlyphEntry entry;
  OB_UInt32 count;
  OBC_SBitGlyph sbits[kOBC_SBitsPerNode];
};

inline constexpr OB_UInt32 kOBC_CodesPerNode = 128;
inline constexpr OB_UInt16 kOBC_CodeUnmapped = 0xFFFF;

struct OBC_CMapNode {
  OBC_Node node;
  OBC_FaceID face_id;
  OB_UInt32 cmap_index;
  OB_UInt32 first;
  OB_UInt16 indices[kOBC_CodesPerNode];
};

inline constexpr OB_UInt32 kOBC_CMapNodeWeight = 32;

// A glyph lookup's question; the group is filled in once found.
struct OBC_GlyphQuery {
  OB_UInt32 gindex;
  OBC_GlyphKey key;
  OBC_GlyphGroup* group;
};

#endif
