/* Ombrel: the cache interface of the 32-bit legacy deliverable only (the other
 * deliverables define none of it, and a host does not combine this header with
 * ombrel/cache.h, the cache of the older-level libraries). Plain C.
 *
 * An LRU list holds a bounded number of elements identified by keys; when full
 * it recycles its oldest element. Hits do not move an element: the order is the
 * order of creation. The cache manager keeps a face list, a size list, up to 16
 * caches and a global list of cache nodes held under a byte budget. Glyph caches
 * hash one node per glyph into the buckets of a set; chunk caches keep chunks of
 * 16 consecutive glyphs. Each cache keeps its sets (one per image key) in an LRU
 * list of 16. Glyph indices above 0xFFFF are refused with
 * OB_Err_Invalid_Argument: the nodes store them in 16 bits. */
#ifndef OMBREL_OMBREL_LEGACY_CACHE_H
#define OMBREL_OMBREL_LEGACY_CACHE_H

#include "ombrel/glyph.h"
#include "ombrel/module.h"
#include "ombrel/types.h"

OB_BEGIN_HEADER

/* ---- LRU lists ------------------------------------------------------------ */

typedef void* OB_LruKey;
typedef struct OB_LruRec_* OB_Lru;

typedef struct OB_LruNodeRec_ {
  OB_ListNodeRec root; /* list links and the element's object (root.data) */
  OB_LruKey key;
} OB_LruNodeRec;
typedef OB_LruNodeRec* OB_LruNode;

typedef OB_Error (*OB_Lru_InitElementFunc)(OB_Lru lru, OB_LruNode node);
typedef void (*OB_Lru_DoneElementFunc)(OB_Lru lru, OB_LruNode node);
/* Reuses the node of the oldest element for a new key. */
typedef OB_Error (*OB_Lru_FlushElementFunc)(OB_Lru lru, OB_LruNode node, OB_LruKey key);
/* Non-zero when the node's element answers the key. */
typedef OB_Bool (*OB_Lru_CompareElementFunc)(OB_LruNode node, OB_LruKey key);
/* Non-zero when OB_Lru_Remove_Selection is to remove the node. */
typedef OB_Bool (*OB_Lru_SelectorFunc)(OB_Lru lru, OB_LruNode node, void* data);

typedef struct OB_Lru_Class_ {
  OB_UInt32 lru_size; /* bytes of the list record (at least sizeof(OB_LruRec)) */
  OB_Lru_InitElementFunc init_element;
  OB_Lru_DoneElementFunc done_element;
  OB_Lru_FlushElementFunc flush_element;     /* may be null */
  OB_Lru_CompareElementFunc compare_element; /* may be null: keys compared as pointers */
} OB_Lru_Class;

typedef struct OB_LruRec_ {
  const OB_Lru_Class* clazz;
  OB_UInt32 max_elements;
  OB_UInt32 num_elements;
  OB_ListRec elements; /* head = newest */
  OB_Memory memory;
  void* user_data;
  OB_ListRec free_nodes;
  OB_LruNode nodes; /* preallocated array of max_elements nodes, or null */
} OB_LruRec;

/* A maximum of 0 gives OB_Err_Invalid_Argument; a preallocated array too large
 * to count in bytes gives OB_Err_Array_Too_Large. */
OB_EXPORT OB_Error OB_Lru_New(const OB_Lru_Class* clazz, OB_UInt32 max_elements, void* user_data,
                              OB_Memory memory, OB_Bool pre_alloc, OB_Lru* alru);
OB_EXPORT void OB_Lru_Reset(OB_Lru lru);
OB_EXPORT void OB_Lru_Done(OB_Lru lru);
/* Keys are opaque: a null key is a key like any other. */
OB_EXPORT OB_Error OB_Lru_Lookup_Node(OB_Lru lru, OB_LruKey key, OB_LruNode* anode);
OB_EXPORT OB_Error OB_Lru_Lookup(OB_Lru lru, OB_LruKey key, void** aobject);
OB_EXPORT void OB_Lru_Remove_Node(OB_Lru lru, OB_LruNode node);
OB_EXPORT void OB_Lru_Remove_Selection(OB_Lru lru, OB_Lru_SelectorFunc selector, void* data);

/* ---- the cache manager ------------------------------------------------------- */

typedef void* OBC_FaceID;
/* Opens the face of a face id; the manager closes it with OB_Done_Face. */
typedef OB_Error (*OBC_Face_Requester)(OBC_FaceID face_id, OB_Library library, void* request_data,
                                       OB_Face* aface);

typedef struct OBC_FontKey_ {
  OBC_FaceID face_id;
  OB_UInt16 pix_width;
  OB_UInt16 pix_height;
} OBC_FontKey;

#define OBC_MAX_CACHES 16

typedef struct OBC_ManagerRec_* OBC_Manager;
typedef struct OBC_CacheRec_* OBC_Cache;
typedef struct OBC_CacheNodeRec_* OBC_CacheNode;

/* Header of every cache node, linked in the manager's global list. */
typedef struct OBC_CacheNodeRec_ {
  OBC_CacheNode prev;
  OBC_CacheNode next;
  OB_UInt16 cache_index;
  OB_Int16 ref_count; /* held nodes are never compressed away */
} OBC_CacheNodeRec;

typedef struct OBC_CacheNodeListRec_ {
  OBC_CacheNode head; /* newest */
  OBC_CacheNode tail;
} OBC_CacheNodeListRec;

typedef struct OBC_ManagerRec_ {
  OB_Library library;
  OB_Lru faces_lru;
  OB_Lru sizes_lru;
  OB_UInt32 max_bytes;
  OB_UInt32 num_bytes;
  OB_UInt32 num_nodes;
  OBC_CacheNodeListRec global_nodes;
  OBC_Cache caches[OBC_MAX_CACHES];
  void* request_data;
  OBC_Face_Requester request_face;
} OBC_ManagerRec;

typedef OB_UInt32 (*OBC_Node_SizeFunc)(OBC_CacheNode node, void* user);
typedef void (*OBC_Node_DestroyFunc)(OBC_CacheNode node, void* user);

typedef struct OBC_Node_Class_ {
  OBC_Node_SizeFunc size_node;
  OBC_Node_DestroyFunc destroy_node;
} OBC_Node_Class;

typedef OB_Error (*OBC_Cache_InitFunc)(OBC_Cache cache);
typedef void (*OBC_Cache_DoneFunc)(OBC_Cache cache);

typedef struct OBC_Cache_Class_ {
  OB_UInt32 cache_byte_size;     /* bytes of the cache record (at least sizeof(OBC_CacheRec)) */
  OBC_Cache_InitFunc init_cache; /* may be null */
  OBC_Cache_DoneFunc done_cache; /* may be null */
} OBC_Cache_Class;

typedef struct OBC_CacheRec_ {
  OBC_Manager manager;
  OB_Memory memory;
  const OBC_Cache_Class* clazz;
  const OBC_Node_Class* node_clazz;
  OB_UInt32 cache_index;
  void* cache_user; /* passed to the node class */
} OBC_CacheRec;

/* Zero maxima give 2 faces, 4 sizes and 200000 bytes. */
OB_EXPORT OB_Error OBC_Manager_New(OB_Library library, OB_UInt32 max_faces, OB_UInt32 max_sizes,
                                   OB_UInt32 max_bytes, OBC_Face_Requester requester,
                                   void* req_data, OBC_Manager* amanager);
OB_EXPORT void OBC_Manager_Done(OBC_Manager manager);
OB_EXPORT void OBC_Manager_Reset(OBC_Manager manager);
OB_EXPORT OB_Error OBC_Manager_Lookup_Face(OBC_Manager manager, OBC_FaceID face_id, OB_Face* aface);
/* The size becomes the face's active size; asize may be null. */
OB_EXPORT OB_Error OBC_Manager_Lookup_Size(OBC_Manager manager, OBC_FontKey* font, OB_Face* aface,
                                           OB_Size* asize);
/* Destroys the oldest nodes that are not held until the budget is met. */
OB_EXPORT void OBC_Manager_Compress(OBC_Manager manager);
OB_EXPORT OB_Error OBC_Manager_Register_Cache(OBC_Manager manager, const OBC_Cache_Class* clazz,
                                              OBC_Cache* acache);

/* ---- glyph and chunk caches ----------------------------------------------------- */

/* Image types: the kind in bits 0..2 and flags. */
#define OBC_IMAGE_KIND_MASK 0x7
#define OBC_IMAGE_BITMAP 0x0
#define OBC_IMAGE_OUTLINE 0x1
#define OBC_IMAGE_MONOCHROME 0x10
#define OBC_IMAGE_NO_HINTING 0x20
#define OBC_IMAGE_FORCE_AUTOHINT 0x40
#define OBC_IMAGE_UNSCALED 0x80
#define OBC_IMAGE_NO_SBITS 0x100

typedef struct OBC_ImageKey_ {
  OBC_FontKey font;
  OB_UInt32 image_type;
} OBC_ImageKey;

#define OBC_GLYPHSET_BUCKETS 64
#define OBC_CHUNK_ELEMENTS 16
#define OBC_MAX_SETS 16

typedef struct OBC_GlyphSetRec_* OBC_GlyphSet;
typedef struct OBC_ChunkSetRec_* OBC_ChunkSet;
typedef struct OBC_GlyphNodeRec_* OBC_GlyphNode;
typedef struct OBC_ChunkNodeRec_* OBC_ChunkNode;

typedef struct OBC_GlyphNodeRec_ {
  OBC_CacheNodeRec root;
  OBC_GlyphNode gset_next; /* bucket link */
  OB_UInt16 glyph_index;
  OB_UInt16 gset_index; /* the set's position in its cache's set list */
} OBC_GlyphNodeRec;

typedef struct OBC_ImageNodeRec_ {
  OBC_GlyphNodeRec root;
  OB_Glyph glyph; /* owned */
} OBC_ImageNodeRec;

typedef struct OBC_ChunkNodeRec_ {
  OBC_CacheNodeRec root;
  OBC_ChunkSet cset;
  OB_UInt16 cset_index; /* chunk index */
  OB_UInt16 num_elements;
  OB_Byte* elements; /* owned array */
} OBC_ChunkNodeRec;

/* A small bitmap; zero with a null buffer for a glyph that is missing or does
 * not fit. */
typedef struct OBC_SBitElement_ {
  OB_Byte width;
  OB_Byte height;
  OB_Int8 left;
  OB_Int8 top;
  OB_Byte format; /* pixel mode */
  OB_Int8 pitch;
  OB_Int8 xadvance;
  OB_Int8 yadvance;
  OB_Byte* buffer; /* owned */
} OBC_SBitElement;

typedef OB_Error (*OBC_GlyphSet_InitFunc)(OBC_GlyphSet gset, void* key);
typedef void (*OBC_GlyphSet_DoneFunc)(OBC_GlyphSet gset);
typedef OB_Bool (*OBC_GlyphSet_CompareFunc)(OBC_GlyphSet gset, void* key);
typedef OB_Error (*OBC_GlyphSet_NewNodeFunc)(OBC_GlyphSet gset, OB_UInt32 gindex,
                                             OBC_GlyphNode* anode);
typedef OB_UInt32 (*OBC_GlyphSet_SizeNodeFunc)(OBC_GlyphNode node, OBC_GlyphSet gset);
typedef void (*OBC_GlyphSet_DestroyNodeFunc)(OBC_GlyphNode node, OBC_GlyphSet gset);

typedef struct OBC_GlyphSet_Class_ {
  OB_UInt32 gset_byte_size;   /* at least sizeof(OBC_GlyphSetRec) */
  OBC_GlyphSet_InitFunc init; /* may be null */
  OBC_GlyphSet_DoneFunc done; /* may be null */
  OBC_GlyphSet_CompareFunc compare;
  OBC_GlyphSet_NewNodeFunc new_node;
  OBC_GlyphSet_SizeNodeFunc size_node;
  OBC_GlyphSet_DestroyNodeFunc destroy_node;
} OBC_GlyphSet_Class;

typedef OB_Error (*OBC_ChunkSet_InitFunc)(OBC_ChunkSet cset, void* key);
typedef void (*OBC_ChunkSet_DoneFunc)(OBC_ChunkSet cset);
typedef OB_Bool (*OBC_ChunkSet_CompareFunc)(OBC_ChunkSet cset, void* key);
typedef OB_Error (*OBC_ChunkSet_SizesFunc)(OBC_ChunkSet cset, void* key);
typedef OB_Error (*OBC_ChunkSet_NewNodeFunc)(OBC_ChunkSet cset, OB_UInt32 index,
                                             OBC_ChunkNode* anode);
typedef OB_UInt32 (*OBC_ChunkSet_SizeNodeFunc)(OBC_ChunkNode node, OBC_ChunkSet cset);
typedef void (*OBC_ChunkSet_DestroyNodeFunc)(OBC_ChunkNode node, OBC_ChunkSet cset);

typedef struct OBC_ChunkSet_Class_ {
  OB_UInt32 cset_byte_size;   /* at least sizeof(OBC_ChunkSetRec) */
  OBC_ChunkSet_InitFunc init; /* may be null */
  OBC_ChunkSet_DoneFunc done; /* may be null */
  OBC_ChunkSet_CompareFunc compare;
  OBC_ChunkSet_SizesFunc sizes;
  OBC_ChunkSet_NewNodeFunc new_node;
  OBC_ChunkSet_SizeNodeFunc size_node;
  OBC_ChunkSet_DestroyNodeFunc destroy_node;
} OBC_ChunkSet_Class;

typedef struct OBC_Glyph_Cache_Class_ {
  OBC_Cache_Class root;
  const OBC_GlyphSet_Class* gset_class;
} OBC_Glyph_Cache_Class;

typedef struct OBC_Chunk_Cache_Class_ {
  OBC_Cache_Class root;
  const OBC_ChunkSet_Class* cset_class;
} OBC_Chunk_Cache_Class;

typedef struct OBC_Glyph_CacheRec_ {
  OBC_CacheRec root;
  OB_Lru gsets_lru;
  OBC_GlyphSet last_gset;
  OBC_GlyphSet_CompareFunc compare;
} OBC_Glyph_CacheRec;
typedef OBC_Glyph_CacheRec* OBC_Glyph_Cache;

typedef struct OBC_Chunk_CacheRec_ {
  OBC_CacheRec root;
  OB_Lru csets_lru;
  OBC_ChunkSet last_cset;
  OBC_ChunkSet_CompareFunc compare;
} OBC_Chunk_CacheRec;
typedef OBC_Chunk_CacheRec* OBC_Chunk_Cache;

typedef struct OBC_GlyphSetRec_ {
  OBC_Glyph_Cache cache;
  OBC_Manager manager;
  OB_Memory memory;
  const OBC_GlyphSet_Class* clazz;
  OB_UInt32 hash_size;
  OBC_GlyphNode* buckets;
  OB_UInt32 gset_index;
} OBC_GlyphSetRec;

typedef struct OBC_ChunkSetRec_ {
  OBC_Chunk_Cache cache;
  OBC_Manager manager;
  OB_Memory memory;
  const OBC_ChunkSet_Class* clazz;
  OB_UInt32 cset_index;
  OB_UInt32 element_max; /* glyph count */
  OB_UInt32 element_size;
  OB_UInt32 element_count; /* elements per chunk */
  OB_UInt32 num_chunks;
  OBC_ChunkNode* chunks;
} OBC_ChunkSetRec;

OB_EXPORT void OBC_GlyphNode_Init(OBC_GlyphNode node, OBC_GlyphSet gset, OB_UInt32 gindex);
OB_EXPORT void OBC_GlyphNode_Destroy(OBC_GlyphNode node, OBC_Glyph_Cache cache);
OB_EXPORT OB_UInt32 OBC_GlyphNode_Size(OBC_GlyphNode node, OBC_Glyph_Cache cache);
OB_EXPORT OB_Error OBC_GlyphSet_New(OBC_Glyph_Cache cache, void* type, OBC_GlyphSet* aset);
OB_EXPORT void OBC_GlyphSet_Destroy(OBC_GlyphSet gset);
OB_EXPORT OB_Error OBC_GlyphSet_Lookup_Node(OBC_GlyphSet gset, OB_UInt32 glyph_index,
                                            OBC_GlyphNode* anode);
OB_EXPORT OB_Error OBC_Glyph_Cache_Init(OBC_Glyph_Cache cache);
OB_EXPORT void OBC_Glyph_Cache_Done(OBC_Glyph_Cache cache);
OB_EXPORT OB_Error OBC_Glyph_Cache_Lookup(OBC_Glyph_Cache cache, void* type, OB_UInt32 gindex,
                                          OBC_GlyphNode* anode);

OB_EXPORT OB_Error OBC_ChunkNode_Init(OBC_ChunkNode node, OBC_ChunkSet cset, OB_UInt32 index,
                                      OB_Bool alloc);
OB_EXPORT void OBC_ChunkNode_Destroy(OBC_ChunkNode node, OBC_Chunk_Cache cache);
OB_EXPORT OB_UInt32 OBC_ChunkNode_Size(OBC_ChunkNode node, OBC_Chunk_Cache cache);
OB_EXPORT OB_Error OBC_ChunkSet_New(OBC_Chunk_Cache cache, void* type, OBC_ChunkSet* aset);
OB_EXPORT void OBC_ChunkSet_Destroy(OBC_ChunkSet cset);
OB_EXPORT OB_Error OBC_ChunkSet_Lookup_Node(OBC_ChunkSet cset, OB_UInt32 glyph_index,
                                            OBC_ChunkNode* anode, OB_UInt32* aindex);
OB_EXPORT OB_Error OBC_Chunk_Cache_Init(OBC_Chunk_Cache cache);
OB_EXPORT void OBC_Chunk_Cache_Done(OBC_Chunk_Cache cache);
OB_EXPORT OB_Error OBC_Chunk_Cache_Lookup(OBC_Chunk_Cache cache, void* type, OB_UInt32 gindex,
                                          OBC_ChunkNode* anode, OB_UInt32* aindex);

typedef OBC_Glyph_Cache OBC_Image_Cache;
typedef OBC_Chunk_Cache OBC_SBit_Cache;

OB_EXPORT OB_Error OBC_Image_Cache_New(OBC_Manager manager, OBC_Image_Cache* acache);
/* The glyph object stays the cache's. */
OB_EXPORT OB_Error OBC_Image_Cache_Lookup(OBC_Image_Cache cache, OBC_ImageKey* desc,
                                          OB_UInt32 gindex, OB_Glyph* aglyph);
OB_EXPORT OB_Error OBC_SBit_Cache_New(OBC_Manager manager, OBC_SBit_Cache* acache);
/* The element stays the cache's. */
OB_EXPORT OB_Error OBC_SBit_Cache_Lookup(OBC_SBit_Cache cache, OBC_ImageKey* desc, OB_UInt32 gindex,
                                         OBC_SBitElement** asbit);

OB_END_HEADER

#endif
