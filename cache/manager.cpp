// The cache manager: its face and size lists, face and size lookup, removal by
// face id, reset and destruction, and node release.
#include <string.h>

#include "cache/cache_internal.h"
#include "engine/memory.h"
#include "ombrel/face.h"

#if OMBREL_LEVEL_OLDER

namespace {

// Keeps opened faces and scaled sizes in two recent lists owned by one manager, which is also the
// data pointer their callbacks receive. A size lookup that misses opens its size through a face
// lookup, so a size node is built on a face from the face list. Closing a face node first removes
// the size nodes with its id, so a listed size does not outlive its face. Teardown follows the
// same direction: caches, then sizes, then faces.
constexpr OB_UInt32 kDefaultMaxFaces = 2;
constexpr OB_UInt32 kDefaultMaxSizes = 4;
constexpr OB_UInt32 kDefaultMaxBytes = 200000;

OBC_Manager* Owner(void* data) { return static_cast<OBC_Manager*>(data); }

// ---- face list ----------------------------------------------------------------------------

bool FaceNode_Compare(OBC_RecentNode* node, const void* key) {
  return reinterpret_cast<OBC_FaceNode*>(node)->face_id == *static_cast<const OBC_FaceID*>(key);
}

bool SizeNode_SelectFace(OBC_RecentNode* node, const void* key) {
  return reinterpret_cast<OBC_SizeNode*>(node)->key.face_id == *static_cast<const OBC_FaceID*>(key);
}

// The list hands over a zeroed node that is not linked yet. On an error it calls the done entry
// next, so node->face is set only after the request has succeeded and there is no half-opened face
// to close.
OB_Error FaceNode_Init(OBC_RecentNode* root, const void* key, void* data) {
  OBC_FaceNode* node = reinterpret_cast<OBC_FaceNode*>(root);
  OBC_Manager* manager = Owner(data);
  node->face_id = *static_cast<const OBC_FaceID*>(key);
  OB_Face face = nullptr;
  OB_Error error =
      manager->request_face(node->face_id, manager->library, manager->request_data, &face);
  if (!error && !face) error = OB_Err_Invalid_Face_Handle;
  if (error) return error;
  node->face = face;
  // The manager makes its own sizes.
  if (face->size) KZ_OB_Done_Size(face->size);
  return OB_Err_Ok;
}

void FaceNode_Done(OBC_RecentNode* root, void* data) {
  OBC_FaceNode* node = reinterpret_cast<OBC_FaceNode*>(root);
  OBC_Manager* manager = Owner(data);
  // The sizes were made on this face, so they are closed while it is still open. The selection
  // reads face_id, which is why the id is cleared last.
  OBC_RecentList_RemoveSelection(&manager->sizes, SizeNode_SelectFace, &node->face_id);
  if (node->face) KZ_OB_Done_Face(node->face);
  node->face = nullptr;
  node->face_id = nullptr;
}

// Without a reset entry, a full face list recycles its least recent node by done, clearing and
// init: the evicted face and its sizes are closed before the new face is requested.
constexpr OBC_RecentList_Class kFaceListClass = {
    .node_size = static_cast<OB_Int32>(sizeof(OBC_FaceNode)),
    .node_compare = FaceNode_Compare,
    .node_init = FaceNode_Init,
    .node_reset = nullptr,
    .node_done = FaceNode_Done,
};

// ---- size list ----------------------------------------------------------------------------

bool SizeNode_Compare(OBC_RecentNode* root, const void* key) {
  OBC_SizeNode* node = reinterpret_cast<OBC_SizeNode*>(root);
  if (!OBC_SizeKey_Equal(&node->key, static_cast<const OBC_SizeKey*>(key))) return false;
  // Every hit makes its size the active one.
  KZ_OB_Activate_Size(node->size);
  return true;
}

// Looking up the face can evict another one, whose done entry removes nodes from the size list.
// The node being opened is outside the list at that point, so it cannot be freed during this call.
// node->size is written only on success.
OB_Error SizeNode_Open(OBC_SizeNode* node, OBC_Manager* manager) {
  OB_Face face = nullptr;
  OB_Error error = KZ_OBC_Manager_LookupFace(manager, node->key.face_id, &face);
  if (error) return error;
  OB_Size size = nullptr;
  error = KZ_OB_New_Size(face, &size);
  if (error) return error;
  // The scaling calls below take the face and not the size, so the new size has to be the active
  // one before they run.
  error = KZ_OB_Activate_Size(size);
  if (!error) {
    const OBC_SizeKey& key = node->key;
    // With pixel set, width and height are passed on as whole pixels. Otherwise they are 26.6
    // values, so 12 points is stored as 768, and the resolutions count.
    error = key.pixel
                ? KZ_OB_Set_Pixel_Sizes(face, key.width, key.height)
                : KZ_OB_Set_Char_Size(face, static_cast<OB_F26Dot6>(key.width),
                                      static_cast<OB_F26Dot6>(key.height), key.x_res, key.y_res);
  }
  if (error) {
    KZ_OB_Done_Size(size);
    return error;
  }
  node->size = size;
  return OB_Err_Ok;
}

OB_Error SizeNode_Init(OBC_RecentNode* root, const void* key, void* data) {
  OBC_SizeNode* node = reinterpret_cast<OBC_SizeNode*>(root);
  node->key = *static_cast<const OBC_SizeKey*>(key);
  return SizeNode_Open(node, Owner(data));
}

// Closing the old size before the lookup in SizeNode_Open matters too: that lookup may evict the
// very face the old size was made on.
OB_Error SizeNode_Reset(OBC_RecentNode* root, const void* key, void* data) {
  OBC_SizeNode* node = reinterpret_cast<OBC_SizeNode*>(root);
  // The old size goes first and is forgotten, so that a failed reset leaves
  // nothing for the node's done entry to close again.
  if (node->size) KZ_OB_Done_Size(node->size);
  node->size = nullptr;
  node->key = *static_cast<const OBC_SizeKey*>(key);
  return SizeNode_Open(node, Owner(data));
}

void SizeNode_Done(OBC_RecentNode* root, void*) {
  OBC_SizeNode* node = reinterpret_cast<OBC_SizeNode*>(root);
  if (node->size) KZ_OB_Done_Size(node->size);
  node->size = nullptr;
}

constexpr OBC_RecentList_Class kSizeListClass = {
    .node_size = static_cast<OB_Int32>(sizeof(OBC_SizeNode)),
    .node_compare = SizeNode_Compare,
    .node_init = SizeNode_Init,
    .node_reset = SizeNode_Reset,
    .node_done = SizeNode_Done,
};

}  // namespace

// Treats pixel as a flag, so 1 and 2 are equal. Resolutions count only for keys not in pixels: two
// pixel keys of 16 by 16 with resolutions 72 and 96 match and share one size node.
bool OBC_SizeKey_Equal(const OBC_SizeKey* a, const OBC_SizeKey* b) {
  if (a->face_id != b->face_id || a->width != b->width || a->height != b->height) return false;
  if ((a->pixel != 0) != (b->pixel != 0)) return false;
  return a->pixel || (a->x_res == b->x_res && a->y_res == b->y_res);
}

// ---- exports ----------------------------------------------------------------------------------

OB_Error KZ_OBC_Manager_New(OB_Library library, OB_UInt32 max_faces, OB_UInt32 max_sizes,
                            OB_UInt32 max_bytes, OBC_FaceRequester requester, void* request_data,
                            OBC_Manager** amanager) {
  if (!library) return OB_Err_Invalid_Library_Handle;
  if (!amanager) return OB_Err_Invalid_Argument;
  *amanager = nullptr;
  OB_Memory memory = library->memory;
  OB_Error error = OB_Err_Ok;
  OBC_Manager* manager = ob::New<OBC_Manager>(memory, &error);
  if (error) return error;
  manager->library = library;
  manager->memory = memory;
  manager->request_face = requester;
  manager->request_data = request_data;
  manager->max_weight = max_bytes ? max_bytes : kDefaultMaxBytes;
  // Zero asks for the default, so neither list gets a maximum of 0, which the list code takes as
  // no limit.
  OBC_RecentList_Init(&manager->faces, &kFaceListClass, max_faces ? max_faces : kDefaultMaxFaces,
                      manager, memory);
  OBC_RecentList_Init(&manager->sizes, &kSizeListClass, max_sizes ? max_sizes : kDefaultMaxSizes,
                      manager, memory);
  *amanager = manager;
  return OB_Err_Ok;
}

void KZ_OBC_Manager_Done(OBC_Manager* manager) {
  if (!manager || !manager->library) return;
  OB_Memory memory = manager->memory;
  for (OB_UInt32 i = manager->num_caches; i-- > 0;) {
    OBC_Cache* cache = manager->caches[i];
    if (cache->clazz.cache_done) cache->clazz.cache_done(cache);
    OB_Memory_Free(memory, cache);
    manager->caches[i] = nullptr;
  }
  manager->num_caches = 0;
  OBC_RecentList_Done(&manager->sizes);
  OBC_RecentList_Done(&manager->faces);
  manager->library = nullptr;
  manager->memory = nullptr;
  OB_Memory_Free(memory, manager);
}

void KZ_OBC_Manager_Reset(OBC_Manager* manager) {
  if (!manager) return;
  OBC_RecentList_Reset(&manager->sizes);
  OBC_RecentList_Reset(&manager->faces);
}

// A hit moves the face to the front. A miss on a full list closes the least recent face together
// with its sizes, so a face returned earlier may be gone after this call.
OB_Error KZ_OBC_Manager_LookupFace(OBC_Manager* manager, OBC_FaceID face_id, OB_Face* aface) {
  if (!aface) return OB_Err_Bad_Argument;
  *aface = nullptr;
  if (!manager) return OB_Err_Invalid_Cache_Handle;
  if (!manager->request_face) return OB_Err_Invalid_Argument;
  OBC_RecentNode* node = nullptr;
  const OB_Error error = OBC_RecentList_Lookup(&manager->faces, &face_id, &node);
  if (!error) *aface = reinterpret_cast<OBC_FaceNode*>(node)->face;
  return error;
}

// The size returned has also been made active: on a hit by the compare entry, on a miss by
// SizeNode_Open.
OB_Error KZ_OBC_Manager_LookupSize(OBC_Manager* manager, const OBC_SizeKey* key, OB_Size* asize) {
  if (!asize) return OB_Err_Bad_Argument;
  *asize = nullptr;
  if (!manager) return OB_Err_Invalid_Cache_Handle;
  if (!key) return OB_Err_Invalid_Argument;
  OBC_RecentNode* node = nullptr;
  const OB_Error error = OBC_RecentList_Lookup(&manager->sizes, key, &node);
  if (!error) *asize = reinterpret_cast<OBC_SizeNode*>(node)->size;
  return error;
}

void KZ_OBC_Manager_RemoveFaceID(OBC_Manager* manager, OBC_FaceID face_id) {
  if (!manager) return;
  // The compare entry serves as the selector. Sizes need no pass of their own, since the done
  // entry of the face node removes them.
  OBC_RecentList_RemoveSelection(&manager->faces, FaceNode_Compare, &face_id);
  for (OB_UInt32 i = 0; i < manager->num_caches; i++)
    OBC_Cache_RemoveFaceID(manager->caches[i], face_id);
}

void KZ_OBC_Node_Unref(OBC_Node* node, OBC_Manager* manager) {
  // Gives back one reference and frees nothing. A node whose cache_index names no registered cache
  // is left alone.
  if (node && manager && node->cache_index < manager->num_caches) node->ref_count--;
}

#endif
