// The legacy cache manager: faces and sizes opened on demand and kept in two
// preallocated LRU lists, up to 16 registered caches, and the global list of
// cache nodes held under a byte budget.
#include "engine/build_config.h"
#include "engine/memory.h"
#include "legacy/cache_internal.h"
#include "ombrel/errors.h"
#include "ombrel/face.h"
#include "ombrel/legacy_cache.h"

#if OMBREL_LEVEL_LEGACY

namespace {

// These replace a limit of 0 passed to OBC_Manager_New, so 0 means the default and not an empty or
// unlimited cache.
constexpr OB_UInt32 kDefaultMaxFaces = 2;
constexpr OB_UInt32 kDefaultMaxSizes = 4;
constexpr OB_UInt32 kDefaultMaxBytes = 200000;

// The key of the size list: a face and its pixel sizes, built per lookup.
struct SizeKey {
  OB_Face face;
  OB_UInt16 width;
  OB_UInt16 height;
};

// Valid because OBC_Manager_New passes the manager as the user data of both lists.
OBC_Manager ManagerOf(OB_Lru lru) { return static_cast<OBC_Manager>(lru->user_data); }

// ---- face list ----

OB_Error FaceInit(OB_Lru lru, OB_LruNode node) {
  OBC_Manager manager = ManagerOf(lru);
  OB_Face face = nullptr;
  // A manager can be created without a requester; opening a face then fails here and not at
  // creation.
  if (!manager->request_face) return OB_Err_Invalid_Argument;
  const OB_Error error = manager->request_face(static_cast<OBC_FaceID>(node->key), manager->library,
                                               manager->request_data, &face);
  if (error) return error;
  // A requester that reports success but delivers no face counts as a failure, so no null face
  // enters the list.
  if (!face) return OB_Err_Invalid_Face_Handle;
  // The face's sizes come from the size list only.
  if (face->size) KZ_OB_Done_Size(face->size);
  node->root.data = face;
  return OB_Err_Ok;
}

// Selects the sizes of one face for removal. A node without a size is not selected.
OB_Bool SizeOfFace(OB_Lru /*lru*/, OB_LruNode node, void* face) {
  OB_Size size = static_cast<OB_Size>(node->root.data);
  return size && size->face == static_cast<OB_Face>(face);
}

// Closes a face when its node is given up. The face's sizes are removed from the size list first,
// because they refer to the face and their nodes would otherwise keep handles into a closed one.
void FaceDone(OB_Lru lru, OB_LruNode node) {
  OBC_Manager manager = ManagerOf(lru);
  OB_Face face = static_cast<OB_Face>(node->root.data);
  if (!face) return;
  OB_Lru_Remove_Selection(manager->sizes_lru, SizeOfFace, face);
  KZ_OB_Done_Face(face);
  node->root.data = nullptr;
}

const OB_Lru_Class kFaceListClass = {
    sizeof(OB_LruRec), FaceInit, FaceDone, nullptr, nullptr,
};

// ---- size list ----

OB_Error SizeInit(OB_Lru /*lru*/, OB_LruNode node) {
  const SizeKey* key = static_cast<const SizeKey*>(node->key);
  // Cleared first, so that a failed creation leaves no stale size for SizeDone to release or
  // SizeCompare to match.
  node->root.data = nullptr;
  OB_Size size = nullptr;
  OB_Error error = KZ_OB_New_Size(key->face, &size);
  if (error) return error;
  // The new size has to be the active one before the next call, which is given only the face and
  // not the size to change.
  KZ_OB_Activate_Size(size);
  error = KZ_OB_Set_Pixel_Sizes(key->face, key->width, key->height);
  if (error) {
    KZ_OB_Done_Size(size);
    return error;
  }
  node->root.data = size;
  return OB_Err_Ok;
}

void SizeDone(OB_Lru /*lru*/, OB_LruNode node) {
  OB_Size size = static_cast<OB_Size>(node->root.data);
  if (size) KZ_OB_Done_Size(size);
  node->root.data = nullptr;
}

// Reuses a node for another key. A size is tied to its face, so it can be kept only when the new
// key names the same face; otherwise it is released and SizeInit builds a new one.
OB_Error SizeFlush(OB_Lru lru, OB_LruNode node, OB_LruKey lru_key) {
  const SizeKey* key = static_cast<const SizeKey*>(lru_key);
  OB_Size size = static_cast<OB_Size>(node->root.data);
  node->key = lru_key;
  if (size && size->face == key->face) {
    // Same face: the size is resized in place.
    KZ_OB_Activate_Size(size);
    const OB_Error error = KZ_OB_Set_Pixel_Sizes(key->face, key->width, key->height);
    if (error) {
      // After a failed resize the size is released and the node emptied, so that SizeCompare
      // cannot match it by leftover metrics.
      KZ_OB_Done_Size(size);
      node->root.data = nullptr;
    }
    return error;
  }
  SizeDone(lru, node);
  return SizeInit(lru, node);
}

// Compares with the size object and not with node->key: that key points at a local variable of
// OBC_Manager_Lookup_Size and is gone once the lookup returns.
OB_Bool SizeCompare(OB_LruNode node, OB_LruKey lru_key) {
  const SizeKey* key = static_cast<const SizeKey*>(lru_key);
  OB_Size size = static_cast<OB_Size>(node->root.data);
  return size && size->face == key->face && size->metrics.x_ppem == key->width &&
         size->metrics.y_ppem == key->height;
}

const OB_Lru_Class kSizeListClass = {
    sizeof(OB_LruRec), SizeInit, SizeDone, SizeFlush, SizeCompare,
};

}  // namespace

namespace ob::legacy_cache {

// The node must not be linked already, since its old neighbours are not updated. In an empty list
// it becomes both head and tail.
void LinkNewest(OBC_Manager manager, OBC_CacheNode node) {
  OBC_CacheNodeListRec& list = manager->global_nodes;
  node->prev = nullptr;
  node->next = list.head;
  if (list.head)
    list.head->prev = node;
  else
    list.tail = node;
  list.head = node;
}

// Head and tail move only if they really point at this node, and the links are cleared at the end,
// so a second call on the same node changes nothing.
void Unlink(OBC_Manager manager, OBC_CacheNode node) {
  OBC_CacheNodeListRec& list = manager->global_nodes;
  if (node->prev)
    node->prev->next = node->next;
  else if (list.head == node)
    list.head = node->next;
  if (node->next)
    node->next->prev = node->prev;
  else if (list.tail == node)
    list.tail = node->prev;
  node->prev = node->next = nullptr;
}

void MoveNewest(OBC_Manager manager, OBC_CacheNode node) {
  if (manager->global_nodes.head == node) return;
  Unlink(manager, node);
  LinkNewest(manager, node);
}

void AddBytes(OBC_Manager manager, OB_UInt32 bytes) {
  // With 10 bytes of room left below UINT32_MAX, adding 50 adds only 10.
  const OB_UInt32 room = UINT32_MAX - manager->num_bytes;
  manager->num_bytes += bytes < room ? bytes : room;
}

void SubtractBytes(OBC_Manager manager, OB_UInt32 bytes) {
  // Stops at 0: taking 150 from 100 must not wrap to a huge count, which would make
  // OBC_Manager_Compress evict every node that is not held.
  manager->num_bytes = bytes < manager->num_bytes ? manager->num_bytes - bytes : 0;
}

// Only the accounts change; the node's memory is not freed here.
void Forget(OBC_Manager manager, OBC_CacheNode node, OB_UInt32 bytes) {
  SubtractBytes(manager, bytes);
  if (manager->num_nodes > 0) manager->num_nodes--;
  Unlink(manager, node);
}

void CompressHolding(OBC_Manager manager, OBC_CacheNode node) {
  if (manager->num_bytes <= manager->max_bytes) return;
  // The temporary reference lifts the count to the level at which OBC_Manager_Compress passes over
  // a node.
  node->ref_count++;
  OBC_Manager_Compress(manager);
  node->ref_count--;
}

}  // namespace ob::legacy_cache

OB_Error OBC_Manager_New(OB_Library library, OB_UInt32 max_faces, OB_UInt32 max_sizes,
                         OB_UInt32 max_bytes, OBC_Face_Requester requester, void* req_data,
                         OBC_Manager* amanager) {
  if (!library) return OB_Err_Invalid_Library_Handle;
  if (!amanager) return OB_Err_Invalid_Argument;
  *amanager = nullptr;
  OB_Memory memory = library->memory;
  OB_Error error = OB_Err_Ok;
  OBC_Manager manager = ob::New<OBC_ManagerRec>(memory, &error);
  if (error) return error;

  if (max_faces == 0) max_faces = kDefaultMaxFaces;
  if (max_sizes == 0) max_sizes = kDefaultMaxSizes;
  if (max_bytes == 0) max_bytes = kDefaultMaxBytes;
  manager->library = library;
  error = OB_Lru_New(&kFaceListClass, max_faces, manager, memory, 1, &manager->faces_lru);
  if (!error)
    error = OB_Lru_New(&kSizeListClass, max_sizes, manager, memory, 1, &manager->sizes_lru);
  if (error) {
    // Whichever list failed, no size list exists yet, so only the face list and the manager have
    // to be undone.
    OB_Lru_Done(manager->faces_lru);
    OB_Memory_Free(memory, manager);
    return error;
  }
  manager->max_bytes = max_bytes;
  manager->request_face = requester;
  manager->request_data = req_data;
  *amanager = manager;
  return OB_Err_Ok;
}

// The order matters: the caches are finished first, while the manager's lists and accounts still
// exist, and the sizes go before the faces they refer to.
void OBC_Manager_Done(OBC_Manager manager) {
  if (!manager || !manager->library) return;
  // Fetched now because manager->library is cleared before the last release.
  OB_Memory memory = manager->library->memory;
  for (OBC_Cache& cache : manager->caches) {
    if (!cache) continue;
    if (cache->clazz->done_cache) cache->clazz->done_cache(cache);
    OB_Memory_Free(memory, cache);
    cache = nullptr;
  }
  OB_Lru_Done(manager->sizes_lru);
  manager->sizes_lru = nullptr;
  OB_Lru_Done(manager->faces_lru);
  manager->faces_lru = nullptr;
  manager->library = nullptr;
  OB_Memory_Free(memory, manager);
}

// Sizes are reset before the faces they refer to. The registered caches and their nodes are not
// touched.
void OBC_Manager_Reset(OBC_Manager manager) {
  if (!manager) return;
  OB_Lru_Reset(manager->sizes_lru);
  OB_Lru_Reset(manager->faces_lru);
}

// The face belongs to the list, which closes it through FaceDone when its node is given up; the
// caller must not close it.
OB_Error OBC_Manager_Lookup_Face(OBC_Manager manager, OBC_FaceID face_id, OB_Face* aface) {
  if (!manager) return OB_Err_Invalid_Cache_Handle;
  return OB_Lru_Lookup(manager->faces_lru, face_id, reinterpret_cast<void**>(aface));
}

OB_Error OBC_Manager_Lookup_Size(OBC_Manager manager, OBC_FontKey* font, OB_Face* aface,
                                 OB_Size* asize) {
  if (!aface) return OB_Err_Invalid_Argument;
  *aface = nullptr;
  if (asize) *asize = nullptr;
  if (!manager) return OB_Err_Invalid_Cache_Handle;
  if (!font) return OB_Err_Invalid_Argument;
  OB_Error error = OBC_Manager_Lookup_Face(manager, font->face_id, aface);
  if (error) return error;
  // The size key holds the face handle and not the face ID, which is why the face is looked up
  // first.
  SizeKey key = {*aface, font->pix_width, font->pix_height};
  OB_Size size = nullptr;
  error = OB_Lru_Lookup(manager->sizes_lru, &key, reinterpret_cast<void**>(&size));
  if (error) return error;
  // A size found in the list need not be the active one, since another size of the same face may
  // have been used in between.
  KZ_OB_Activate_Size(size);
  if (asize) *asize = size;
  return OB_Err_Ok;
}

// Walks from the oldest node to the newest and destroys those without references until the count
// fits. At 230000 bytes with a budget of 200000, a held tail is skipped, and freeing the next two
// nodes of 25000 and 10000 bytes ends the walk at 195000. If the remaining nodes are all held, the
// count stays over budget.
void OBC_Manager_Compress(OBC_Manager manager) {
  if (!manager) return;
  OBC_CacheNode node = manager->global_nodes.tail;
  while (node && manager->num_bytes > manager->max_bytes) {
    // Read before Unlink clears the link and the node is destroyed.
    OBC_CacheNode prev = node->prev;
    if (node->ref_count < 1) {
      ob::legacy_cache::Unlink(manager, node);
      OBC_Cache cache =
          node->cache_index < OBC_MAX_CACHES ? manager->caches[node->cache_index] : nullptr;
      if (cache && cache->node_clazz) {
        // The size must be taken while the node still exists.
        ob::legacy_cache::SubtractBytes(manager,
                                        cache->node_clazz->size_node(node, cache->cache_user));
        cache->node_clazz->destroy_node(node, cache->cache_user);
      }
      if (manager->num_nodes > 0) manager->num_nodes--;
    }
    node = prev;
  }
}

OB_Error OBC_Manager_Register_Cache(OBC_Manager manager, const OBC_Cache_Class* clazz,
                                    OBC_Cache* acache) {
  if (!manager || !clazz || !acache) return OB_Err_Invalid_Argument;
  *acache = nullptr;
  // The lowest free slot is used. Its index becomes cache_index, through which
  // OBC_Manager_Compress finds the class that can size and destroy a node.
  OB_UInt32 slot = 0;
  while (slot < OBC_MAX_CACHES && manager->caches[slot]) slot++;
  if (slot == OBC_MAX_CACHES) return OB_Err_Too_Many_Caches;

  OB_UInt32 record_size = clazz->cache_byte_size;
  // A class may ask for a longer record to add its own fields, but the common part filled in below
  // must fit in any case.
  if (record_size < sizeof(OBC_CacheRec)) record_size = sizeof(OBC_CacheRec);
  // The allocation takes a signed 32-bit size.
  if (record_size > static_cast<OB_UInt32>(INT32_MAX)) return OB_Err_Array_Too_Large;
  OB_Memory memory = manager->library->memory;
  OB_Error error = OB_Err_Ok;
  OBC_Cache cache = static_cast<OBC_Cache>(
      OB_Memory_AllocZeroed(memory, static_cast<OB_Int32>(record_size), &error));
  if (error) return error;
  cache->manager = manager;
  cache->memory = memory;
  cache->clazz = clazz;
  cache->cache_index = slot;
  // The common fields are set before this call so that init_cache can read them. The cache enters
  // the table only after success; on failure its record is freed without calling done_cache, so
  // init_cache has to undo its own partial work.
  if (clazz->init_cache) error = clazz->init_cache(cache);
  if (error) {
    OB_Memory_Free(memory, cache);
    return error;
  }
  manager->caches[slot] = cache;
  *acache = cache;
  return OB_Err_Ok;
}

#endif
