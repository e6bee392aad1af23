// Glyph and chunk caches of the legacy cache interface. A cache keeps one set
// per key in an LRU list of 16 preallocated entries; a glyph set hashes one node
// per glyph into 64 buckets, a chunk set keeps a table of chunks of consecutive
// glyphs. Every node is also in the manager's global list and counted in its
// bytes.
#include "engine/build_config.h"
#include "engine/memory.h"
#include "legacy/cache_internal.h"
#include "ombrel/errors.h"
#include "ombrel/legacy_cache.h"

#if OMBREL_LEVEL_LEGACY

using namespace ob::legacy_cache;

namespace {

// The root member is the part a node shares with the manager, whose list and byte count see only
// this header. The node class functions below cast it back to the full type, which works only
// while root is the first member of both node records.
OBC_CacheNode Header(OBC_GlyphNode node) { return &node->root; }
OBC_CacheNode Header(OBC_ChunkNode node) { return &node->root; }

// The cast needs a cache created with a full OBC_Glyph_Cache_Class record: gset_class lies beyond
// the part that root.clazz points to by its own type.
const OBC_GlyphSet_Class* GlyphSetClassOf(OBC_Glyph_Cache cache) {
  return reinterpret_cast<const OBC_Glyph_Cache_Class*>(cache->root.clazz)->gset_class;
}
const OBC_ChunkSet_Class* ChunkSetClassOf(OBC_Chunk_Cache cache) {
  return reinterpret_cast<const OBC_Chunk_Cache_Class*>(cache->root.clazz)->cset_class;
}

// Position of a preallocated node in its list's array: the set's index.
OB_UInt32 PositionOf(OB_Lru lru, OB_LruNode node) {
  // Pointer subtraction gives the index only for a node inside lru->nodes, so the set lists must
  // be created with preallocation.
  return static_cast<OB_UInt32>(node - lru->nodes);
}

// ---- the set lists ----

OB_Error GlyphSetListInit(OB_Lru lru, OB_LruNode node) {
  OBC_Glyph_Cache cache = static_cast<OBC_Glyph_Cache>(lru->user_data);
  OBC_GlyphSet gset = nullptr;
  // The list stored the caller's type pointer as the node's key just before this call. On failure
  // root.data stays null and OB_Lru_Lookup_Node takes the node back.
  const OB_Error error = OBC_GlyphSet_New(cache, node->key, &gset);
  if (error) return error;
  // Glyph nodes carry this index instead of a pointer to their set; the size and destroy functions
  // look it up in lru->nodes. It is assigned after OBC_GlyphSet_New, so the class's init runs
  // before the index is known.
  gset->gset_index = PositionOf(lru, node);
  node->root.data = gset;
  return OB_Err_Ok;
}

void GlyphSetListDone(OB_Lru /*lru*/, OB_LruNode node) {
  // Destroying the set also destroys the glyph nodes in its buckets. The data pointer is then
  // cleared, so a later lookup by index finds no set rather than a freed one.
  OBC_GlyphSet_Destroy(static_cast<OBC_GlyphSet>(node->root.data));
  node->root.data = nullptr;
}

OB_Bool GlyphSetListCompare(OB_LruNode node, OB_LruKey key) {
  OBC_GlyphSet gset = static_cast<OBC_GlyphSet>(node->root.data);
  // Types are compared by the set class, not by pointer, so two type records at different
  // addresses can name the same set. The key stored in the node is not read here.
  return gset && gset->clazz->compare(gset, key);
}

// With no flush function, a full list runs done and then init on its oldest element. The new set
// therefore takes over the array position: if the set at index 3 is recycled, its nodes are gone
// before the next set becomes index 3.
const OB_Lru_Class kGlyphSetListClass = {
    sizeof(OB_LruRec), GlyphSetListInit, GlyphSetListDone, nullptr, GlyphSetListCompare,
};

OB_Error ChunkSetListInit(OB_Lru lru, OB_LruNode node) {
  OBC_Chunk_Cache cache = static_cast<OBC_Chunk_Cache>(lru->user_data);
  OBC_ChunkSet cset = nullptr;
  const OB_Error error = OBC_ChunkSet_New(cache, node->key, &cset);
  if (error) return error;
  // Chunk nodes reach their set through a direct pointer, so unlike gset_index this position is
  // not needed to find it.
  cset->cset_index = PositionOf(lru, node);
  node->root.data = cset;
  return OB_Err_Ok;
}

void ChunkSetListDone(OB_Lru /*lru*/, OB_LruNode node) {
  OBC_ChunkSet_Destroy(static_cast<OBC_ChunkSet>(node->root.data));
  node->root.data = nullptr;
}

OB_Bool ChunkSetListCompare(OB_LruNode node, OB_LruKey key) {
  OBC_ChunkSet cset = static_cast<OBC_ChunkSet>(node->root.data);
  return cset && cset->clazz->compare(cset, key);
}

const OB_Lru_Class kChunkSetListClass = {
    sizeof(OB_LruRec), ChunkSetListInit, ChunkSetListDone, nullptr, ChunkSetListCompare,
};

// ---- node classes seen by the manager ----

OB_UInt32 GlyphNodeSize(OBC_CacheNode node, void* cache) {
  // The untyped cache argument must be a glyph cache, the kind of pointer OBC_Glyph_Cache_Init
  // stores in cache_user.
  return OBC_GlyphNode_Size(reinterpret_cast<OBC_GlyphNode>(node),
                            static_cast<OBC_Glyph_Cache>(cache));
}
void GlyphNodeDestroy(OBC_CacheNode node, void* cache) {
  OBC_GlyphNode_Destroy(reinterpret_cast<OBC_GlyphNode>(node), static_cast<OBC_Glyph_Cache>(cache));
}
const OBC_Node_Class kGlyphNodeClass = {GlyphNodeSize, GlyphNodeDestroy};

OB_UInt32 ChunkNodeSize(OBC_CacheNode node, void* cache) {
  return OBC_ChunkNode_Size(reinterpret_cast<OBC_ChunkNode>(node),
                            static_cast<OBC_Chunk_Cache>(cache));
}
void ChunkNodeDestroy(OBC_CacheNode node, void* cache) {
  OBC_ChunkNode_Destroy(reinterpret_cast<OBC_ChunkNode>(node), static_cast<OBC_Chunk_Cache>(cache));
}
const OBC_Node_Class kChunkNodeClass = {ChunkNodeSize, ChunkNodeDestroy};

OB_UInt32 RecordSize(OB_UInt32 class_size, OB_UInt32 minimum) {
  // A class may ask for a larger record to append its own fields. A smaller or zero size is raised
  // so that the base fields fit.
  return class_size < minimum ? minimum : class_size;
}

}  // namespace

// ---- glyph nodes and sets ----

void OBC_GlyphNode_Init(OBC_GlyphNode node, OBC_GlyphSet gset, OB_UInt32 gindex) {
  node->root.cache_index = static_cast<OB_UInt16>(gset->cache->root.cache_index);
  node->root.ref_count = 0;
  node->gset_index = static_cast<OB_UInt16>(gset->gset_index);
  node->glyph_index = static_cast<OB_UInt16>(gindex);
}

// Takes the node out of its bucket and lets the class destroy it, without touching the manager's
// list or byte count. OBC_GlyphSet_Destroy does not come through here, since it clears whole
// buckets itself.
void OBC_GlyphNode_Destroy(OBC_GlyphNode node, OBC_Glyph_Cache cache) {
  OB_Lru lru = cache->gsets_lru;
  if (node->gset_index >= lru->max_elements) return;
  OBC_GlyphSet gset = static_cast<OBC_GlyphSet>(lru->nodes[node->gset_index].root.data);
  if (!gset) return;
  // The walk holds the address of the pointer that leads to the node, so the head and later nodes
  // are unlinked the same way. A node that is not in the bucket ends the walk at null and changes
  // no chain.
  OBC_GlyphNode* link = &gset->buckets[node->glyph_index % gset->hash_size];
  while (*link && *link != node) link = &(*link)->gset_next;
  if (*link) *link = node->gset_next;
  node->gset_next = nullptr;
  gset->clazz->destroy_node(node, gset);
}

OB_UInt32 OBC_GlyphNode_Size(OBC_GlyphNode node, OBC_Glyph_Cache cache) {
  OB_Lru lru = cache->gsets_lru;
  if (node->gset_index >= lru->max_elements) return 0;
  OBC_GlyphSet gset = static_cast<OBC_GlyphSet>(lru->nodes[node->gset_index].root.data);
  return gset ? gset->clazz->size_node(node, gset) : 0;
}

OB_Error OBC_GlyphSet_New(OBC_Glyph_Cache cache, void* type, OBC_GlyphSet* aset) {
  if (!aset) return OB_Err_Invalid_Argument;
  *aset = nullptr;
  if (!cache) return OB_Err_Invalid_Argument;
  const OBC_GlyphSet_Class* clazz = GlyphSetClassOf(cache);
  OB_Memory memory = cache->root.memory;
  const OB_UInt32 size = RecordSize(clazz->gset_byte_size, sizeof(OBC_GlyphSetRec));
  // The allocator takes a signed size, and a larger value would turn negative in the cast.
  if (size > static_cast<OB_UInt32>(INT32_MAX)) return OB_Err_Array_Too_Large;
  OB_Error error = OB_Err_Ok;
  OBC_GlyphSet gset =
      static_cast<OBC_GlyphSet>(OB_Memory_AllocZeroed(memory, static_cast<OB_Int32>(size), &error));
  if (error) return error;
  gset->cache = cache;
  gset->manager = cache->root.manager;
  gset->memory = memory;
  gset->clazz = clazz;
  gset->hash_size = OBC_GLYPHSET_BUCKETS;
  gset->buckets = ob::NewArray<OBC_GlyphNode>(memory, OBC_GLYPHSET_BUCKETS, &error);
  // The class's init finds cache, manager, memory, hash_size and buckets already set. If it fails,
  // the record is freed without calling done, so init must release whatever it had acquired
  // itself.
  if (!error && clazz->init) error = clazz->init(gset, type);
  if (error) {
    OB_Memory_Free(memory, gset->buckets);
    OB_Memory_Free(memory, gset);
    return error;
  }
  *aset = gset;
  return OB_Err_Ok;
}

void OBC_GlyphSet_Destroy(OBC_GlyphSet gset) {
  if (!gset) return;
  OBC_Manager manager = gset->manager;
  for (OB_UInt32 b = 0; b < gset->hash_size; b++) {
    OBC_GlyphNode node = gset->buckets[b];
    while (node) {
      OBC_GlyphNode next = node->gset_next;
      // The size is read and the manager told while the node still exists. The next pointer was
      // saved above for the same reason: the node may not be read after destroy_node.
      Forget(manager, Header(node), gset->clazz->size_node(node, gset));
      gset->clazz->destroy_node(node, gset);
      node = next;
    }
    gset->buckets[b] = nullptr;
  }
  // The class's done runs after the nodes are gone but before the buckets and the record are
  // freed, so it can still read the set's fields.
  if (gset->clazz->done) gset->clazz->done(gset);
  OB_Memory memory = gset->memory;
  OB_Memory_Free(memory, gset->buckets);
  OB_Memory_Free(memory, gset);
}

OB_Error OBC_GlyphSet_Lookup_Node(OBC_GlyphSet gset, OB_UInt32 glyph_index, OBC_GlyphNode* anode) {
  if (!gset || !anode) return OB_Err_Invalid_Argument;
  *anode = nullptr;
  // OBC_GlyphNode_Init keeps only 16 bits of the index: 65537 would be stored as 1 and later be
  // found for glyph 1.
  if (glyph_index > kMaxGlyphIndex) return OB_Err_Invalid_Argument;
  OBC_Manager manager = gset->manager;
  OBC_GlyphNode* bucket = &gset->buckets[glyph_index % gset->hash_size];

  for (OBC_GlyphNode* link = bucket; *link; link = &(*link)->gset_next) {
    OBC_GlyphNode node = *link;
    if (node->glyph_index != glyph_index) continue;
    *link = node->gset_next;
    // A hit moves to the front of its bucket. Glyphs 5, 69 and 133 share bucket 5; a hit on 5 in
    // the chain 133, 69, 5 leaves 5, 133, 69. Unlinking first makes this work for the head too,
    // and the changed chain is not walked further.
    node->gset_next = *bucket;
    *bucket = node;
    MoveNewest(manager, Header(node));
    *anode = node;
    return OB_Err_Ok;
  }

  OBC_GlyphNode node = nullptr;
  const OB_Error error = gset->clazz->new_node(gset, glyph_index, &node);
  if (error) return error;
  // The head is read after new_node returns, so the link is right even if that call changed the
  // bucket.
  node->gset_next = *bucket;
  *bucket = node;
  LinkNewest(manager, Header(node));
  AddBytes(manager, gset->clazz->size_node(node, gset));
  manager->num_nodes++;
  // The node must be linked and counted before this step, so that the totals include it. Its
  // header is passed along because this node is about to be returned.
  CompressHolding(manager, Header(node));
  *anode = node;
  return OB_Err_Ok;
}

OB_Error OBC_Glyph_Cache_Init(OBC_Glyph_Cache cache) {
  if (!cache) return OB_Err_Invalid_Argument;
  cache->root.node_clazz = &kGlyphNodeClass;
  cache->root.cache_user = cache;
  cache->compare = GlyphSetClassOf(cache)->compare;
  // The cache's memory and class must be set before this call. The 1 asks for preallocated nodes,
  // on which the set indices depend.
  return OB_Lru_New(&kGlyphSetListClass, OBC_MAX_SETS, cache, cache->root.memory, 1,
                    &cache->gsets_lru);
}

void OBC_Glyph_Cache_Done(OBC_Glyph_Cache cache) {
  if (!cache) return;
  // Each remaining set is destroyed here and reports its nodes to the manager, which must
  // therefore still exist. The cache record itself is not freed.
  OB_Lru_Done(cache->gsets_lru);
  cache->gsets_lru = nullptr;
  cache->last_gset = nullptr;
}

OB_Error OBC_Glyph_Cache_Lookup(OBC_Glyph_Cache cache, void* type, OB_UInt32 gindex,
                                OBC_GlyphNode* anode) {
  if (!cache || !anode) return OB_Err_Invalid_Argument;
  *anode = nullptr;
  OBC_GlyphSet gset = cache->last_gset;
  // Runs of lookups with the same type skip the list search by trying the last set first.
  if (!gset || !cache->compare(gset, type)) {
    void* found = nullptr;
    const OB_Error error = OB_Lru_Lookup(cache->gsets_lru, type, &found);
    // Stored before the error check on purpose. With a full list, the lookup may destroy the very
    // set last_gset points to and then fail to create the new one; found is then null, and so is
    // last_gset.
    cache->last_gset = static_cast<OBC_GlyphSet>(found);
    if (error) return error;
    gset = cache->last_gset;
  }
  OBC_GlyphNode node = nullptr;
  const OB_Error error = OBC_GlyphSet_Lookup_Node(gset, gindex, &node);
  if (error) return error;
  // This also covers a hit, for which OBC_GlyphSet_Lookup_Node does not compress.
  CompressHolding(cache->root.manager, Header(node));
  *anode = node;
  return OB_Err_Ok;
}

// ---- chunk nodes and sets ----

OB_Error OBC_ChunkNode_Init(OBC_ChunkNode node, OBC_ChunkSet cset, OB_UInt32 index, OB_Bool alloc) {
  if (!node || !cset) return OB_Err_Invalid_Argument;
  node->root.cache_index = static_cast<OB_UInt16>(cset->cache->root.cache_index);
  node->root.ref_count = 0;
  node->cset = cset;
  node->cset_index = static_cast<OB_UInt16>(index);
  OB_UInt32 count = cset->element_count;
  // The last chunk holds only what remains: with 1000 elements in chunks of 256, chunk 3 gets 1000
  // - 768 = 232. The array below is still allocated for the full element_count.
  if (index + 1 == cset->num_chunks) count = cset->element_max - cset->element_count * index;
  node->num_elements = static_cast<OB_UInt16>(count);
  if (!alloc) return OB_Err_Ok;
  if (cset->element_size > static_cast<OB_UInt32>(INT32_MAX) ||
      cset->element_count > static_cast<OB_UInt32>(INT32_MAX))
    return OB_Err_Array_Too_Large;
  OB_Error error = OB_Err_Ok;
  // The byte count of the array is checked before it is multiplied out.
  node->elements = static_cast<OB_Byte*>(
      OB_Memory_ResizeArray(cset->memory, static_cast<OB_Int32>(cset->element_size), 0,
                            static_cast<OB_Int32>(cset->element_count), nullptr, &error));
  return error;
}

void OBC_ChunkNode_Destroy(OBC_ChunkNode node, OBC_Chunk_Cache /*cache*/) {
  OBC_ChunkSet cset = node->cset;
  // The table entry is cleared only if it holds this very node, so destroying a node that was
  // never entered leaves another node's entry in place.
  if (node->cset_index < cset->num_chunks && cset->chunks[node->cset_index] == node)
    cset->chunks[node->cset_index] = nullptr;
  cset->clazz->destroy_node(node, cset);
}

OB_UInt32 OBC_ChunkNode_Size(OBC_ChunkNode node, OBC_Chunk_Cache /*cache*/) {
  return node->cset->clazz->size_node(node, node->cset);
}

OB_Error OBC_ChunkSet_New(OBC_Chunk_Cache cache, void* type, OBC_ChunkSet* aset) {
  if (!aset) return OB_Err_Invalid_Argument;
  *aset = nullptr;
  if (!cache) return OB_Err_Invalid_Argument;
  const OBC_ChunkSet_Class* clazz = ChunkSetClassOf(cache);
  OB_Memory memory = cache->root.memory;
  const OB_UInt32 size = RecordSize(clazz->cset_byte_size, sizeof(OBC_ChunkSetRec));
  if (size > static_cast<OB_UInt32>(INT32_MAX)) return OB_Err_Array_Too_Large;
  OB_Error error = OB_Err_Ok;
  OBC_ChunkSet cset =
      static_cast<OBC_ChunkSet>(OB_Memory_AllocZeroed(memory, static_cast<OB_Int32>(size), &error));
  if (error) return error;
  cset->cache = cache;
  cset->manager = cache->root.manager;
  cset->memory = memory;
  cset->clazz = clazz;
  // The class supplies element_max and element_count here, before its init runs, because the chunk
  // table is sized from them. A count of zero is refused next, as it is the divisor.
  error = clazz->sizes(cset, type);
  if (!error && cset->element_count == 0) error = OB_Err_Invalid_Argument;
  // For 1000 elements in chunks of 256 this gives 3 + 1 = 4 chunks. With element_max 0 there is no
  // table, and the lookup refuses every index before reading it.
  if (!error) {
    // Rounded up without wrapping.
    const OB_UInt32 chunks = cset->element_max / cset->element_count +
                             (cset->element_max % cset->element_count != 0 ? 1 : 0);
    if (chunks > static_cast<OB_UInt32>(INT32_MAX)) error = OB_Err_Array_Too_Large;
    if (!error && chunks > 0)
      cset->chunks = ob::NewArray<OBC_ChunkNode>(memory, static_cast<OB_Int32>(chunks), &error);
    if (!error) cset->num_chunks = chunks;
  }
  if (!error && clazz->init) error = clazz->init(cset, type);
  if (error) {
    OB_Memory_Free(memory, cset->chunks);
    OB_Memory_Free(memory, cset);
    return error;
  }
  *aset = cset;
  return OB_Err_Ok;
}

void OBC_ChunkSet_Destroy(OBC_ChunkSet cset) {
  if (!cset) return;
  OBC_Manager manager = cset->manager;
  for (OB_UInt32 i = 0; i < cset->num_chunks; i++) {
    OBC_ChunkNode node = cset->chunks[i];
    if (!node) continue;
    // As in the glyph set, the manager is told before the class destroys the node. Empty table
    // entries were never counted and are skipped.
    Forget(manager, Header(node), cset->clazz->size_node(node, cset));
    cset->clazz->destroy_node(node, cset);
    cset->chunks[i] = nullptr;
  }
  if (cset->clazz->done) cset->clazz->done(cset);
  OB_Memory memory = cset->memory;
  OB_Memory_Free(memory, cset->chunks);
  OB_Memory_Free(memory, cset);
}

OB_Error OBC_ChunkSet_Lookup_Node(OBC_ChunkSet cset, OB_UInt32 glyph_index, OBC_ChunkNode* anode,
                                  OB_UInt32* aindex) {
  if (!cset || !anode || !aindex) return OB_Err_Invalid_Argument;
  *anode = nullptr;
  // An index below element_max also gives a chunk below num_chunks, since that number was rounded
  // up; the table read below needs no check of its own.
  if (glyph_index >= cset->element_max || glyph_index > kMaxGlyphIndex)
    return OB_Err_Invalid_Argument;
  // With chunks of 256, glyph 600 is element 88 of chunk 2.
  const OB_UInt32 chunk = glyph_index / cset->element_count;
  *aindex = glyph_index % cset->element_count;
  OBC_ChunkNode node = cset->chunks[chunk];
  if (!node) {
    const OB_Error error = cset->clazz->new_node(cset, chunk, &node);
    if (error) return error;
    // Entered only after new_node succeeds, so a failed creation leaves the entry null and the
    // next lookup tries again.
    cset->chunks[chunk] = node;
    OBC_Manager manager = cset->manager;
    LinkNewest(manager, Header(node));
    AddBytes(manager, cset->clazz->size_node(node, cset));
    manager->num_nodes++;
    CompressHolding(manager, Header(node));
  }
  *anode = node;
  return OB_Err_Ok;
}

OB_Error OBC_Chunk_Cache_Init(OBC_Chunk_Cache cache) {
  if (!cache) return OB_Err_Invalid_Argument;
  cache->root.node_clazz = &kChunkNodeClass;
  cache->root.cache_user = cache;
  cache->compare = ChunkSetClassOf(cache)->compare;
  return OB_Lru_New(&kChunkSetListClass, OBC_MAX_SETS, cache, cache->root.memory, 1,
                    &cache->csets_lru);
}

void OBC_Chunk_Cache_Done(OBC_Chunk_Cache cache) {
  if (!cache) return;
  OB_Lru_Done(cache->csets_lru);
  cache->csets_lru = nullptr;
  cache->last_cset = nullptr;
}

OB_Error OBC_Chunk_Cache_Lookup(OBC_Chunk_Cache cache, void* type, OB_UInt32 gindex,
                                OBC_ChunkNode* anode, OB_UInt32* aindex) {
  if (!cache || !anode || !aindex) return OB_Err_Invalid_Argument;
  *anode = nullptr;
  OBC_ChunkSet cset = cache->last_cset;
  if (!cset || !cache->compare(cset, type)) {
    void* found = nullptr;
    const OB_Error error = OB_Lru_Lookup(cache->csets_lru, type, &found);
    // As for glyph sets, a failed lookup must clear last_cset, because the set it pointed to may
    // just have been recycled.
    cache->last_cset = static_cast<OBC_ChunkSet>(found);
    if (error) return error;
    cset = cache->last_cset;
  }
  OBC_ChunkNode node = nullptr;
  const OB_Error error = OBC_ChunkSet_Lookup_Node(cset, gindex, &node, aindex);
  if (error) return error;
  CompressHolding(cache->root.manager, Header(node));
  *anode = node;
  return OB_Err_Ok;
}

#endif
