// The character-map cache: 128 consecutive codes of one charmap of a face per
// node, each mapped once, on first request.
#include "cache/cache_internal.h"
#include "engine/memory.h"
#include "ombrel/face.h"

#if OMBREL_LEVEL_OLDER

namespace {

// Answers which glyph index a character code has in one charmap of a face, and remembers the
// answer. A lookup hashes the face id, the charmap index and the block of 128 codes, then finds or
// creates the node of that block. A new node starts with its entries marked unmapped; the lookup
// opens the face and asks its charmap only while the wanted entry still carries that mark, then
// stores the result in the node.
constexpr OB_UInt32 kCharmapFactor = 211;

struct CMapQuery {
  OBC_FaceID face_id;
  OB_UInt32 cmap_index;
  OB_UInt32 char_code;
};

OBC_CMapNode* AsCMap(OBC_Node* node) { return reinterpret_cast<OBC_CMapNode*>(node); }

OB_Error CMapNode_New(OBC_Node** anode, void* query_data, OBC_Cache* cache) {
  const CMapQuery* query = static_cast<const CMapQuery*>(query_data);
  OB_Error error = OB_Err_Ok;
  OBC_CMapNode* node = ob::New<OBC_CMapNode>(cache->memory, &error);
  if (error) return error;
  node->face_id = query->face_id;
  node->cmap_index = query->cmap_index;
  // Clearing the low 7 bits gives the first code of the block: 300 becomes 256, so code 300 uses
  // entry 44.
  node->first = query->char_code & ~(kOBC_CodesPerNode - 1);
  for (OB_UInt16& index : node->indices) index = kOBC_CodeUnmapped;
  *anode = &node->node;
  return OB_Err_Ok;
}

// The weight does not depend on the contents, so filling in an entry later needs no change to the
// manager's total.
OB_UInt32 CMapNode_Weight(OBC_Node*, OBC_Cache*) { return kOBC_CMapNodeWeight; }

bool CMapNode_Compare(OBC_Node* root, void* query_data, OBC_Cache*) {
  const CMapQuery* query = static_cast<const CMapQuery*>(query_data);
  const OBC_CMapNode* node = AsCMap(root);
  // A code below the block fails too: in unsigned arithmetic 200 - 256 wraps to a huge number,
  // which is not under 128.
  return node->face_id == query->face_id && node->cmap_index == query->cmap_index &&
         query->char_code - node->first < kOBC_CodesPerNode;
}

bool CMapNode_RemoveFaceID(OBC_Node* node, OBC_FaceID face_id, OBC_Cache*) {
  return AsCMap(node)->face_id == face_id;
}

void CMapNode_Free(OBC_Node* node, OBC_Cache* cache) { OB_Memory_Free(cache->memory, node); }

// The glyph index of a code in the face's charmap of that index; the face's
// active charmap is the same afterwards, also when it was none.
OB_UInt32 MapCode(OB_Face face, OB_UInt32 cmap_index, OB_UInt32 char_code) {
  // A negative charmap count is taken as 0 first; cast directly, it would turn into a huge limit
  // and let bad indices through.
  if (cmap_index >= static_cast<OB_UInt32>(face->num_charmaps > 0 ? face->num_charmaps : 0))
    return 0;
  const OB_CharMap previous = face->charmap;
  const OB_CharMap wanted = face->charmaps[cmap_index];
  if (wanted != previous) KZ_OB_Set_Charmap(face, wanted);
  const OB_UInt32 gindex = KZ_OB_Get_Char_Index(face, char_code);
  if (wanted != previous) {
    if (previous)
      KZ_OB_Set_Charmap(face, previous);
    else
      face->charmap = nullptr;  // selecting no map is not something Set_Charmap does
  }
  return gindex;
}

constexpr OBC_Cache_Class kCMapCacheClass = {
    .node_new = CMapNode_New,
    .node_weight = CMapNode_Weight,
    .node_compare = CMapNode_Compare,
    .node_remove_faceid = CMapNode_RemoveFaceID,
    .node_free = CMapNode_Free,
    .cache_size = static_cast<OB_Int32>(sizeof(OBC_Cache)),
    .cache_init = OBC_Cache_Init,
    .cache_done = OBC_Cache_Done,
};

}  // namespace

OB_Error KZ_OBC_CMapCache_New(OBC_Manager* manager, OBC_Cache** acache) {
  return OBC_Manager_AddCache(manager, &kCMapCacheClass, acache);
}

OB_UInt32 KZ_OBC_CMapCache_Lookup(OBC_Cache* cache, OBC_FaceID face_id, OB_UInt32 cmap_index,
                                  OB_UInt32 char_code) {
  if (!cache) return 0;
  CMapQuery query = {face_id, cmap_index, char_code};
  // The division gives all codes of a block the same hash, as the bucket walk compares hashes
  // before nodes: codes 256 to 383 each add 2.
  const OB_UInt32 hash =
      kCharmapFactor * cmap_index + OBC_FaceID_Hash(face_id) + char_code / kOBC_CodesPerNode;
  OBC_Node* root = nullptr;
  if (OBC_Cache_Lookup<false>(
          cache, hash, &query,
          [&](OBC_Node* node) { return CMapNode_Compare(node, &query, cache); }, &root))
    return 0;
  OBC_CMapNode* node = AsCMap(root);
  const OB_UInt32 entry = char_code - node->first;
  if (entry >= kOBC_CodesPerNode) return 0;
  // A stored 0 is an answer as well, so a code without a glyph does not go back to the face on
  // later lookups.
  if (node->indices[entry] != kOBC_CodeUnmapped) return node->indices[entry];

  OB_Face face = nullptr;
  if (KZ_OBC_Manager_LookupFace(cache->manager, face_id, &face)) return 0;
  const OB_UInt32 gindex = MapCode(face, cmap_index, char_code);
  // An index the entry cannot hold is answered but not kept.
  if (gindex < kOBC_CodeUnmapped) node->indices[entry] = static_cast<OB_UInt16>(gindex);
  return gindex;
}

#endif
