/* Ombrel: the glyph cache of the older-level libraries (libombrel exports these
 * functions without the KZ_ prefix, libombrel_kz with it; ombrel has no cache).
 * Plain C.
 *
 * A manager opens faces and sizes on demand through the host's face requester
 * and keeps them in two bounded most-recently-used lists; its caches keep glyph
 * images, small bitmaps and character-map answers between calls, under one
 * memory budget. One manager is used by one thread at a time. */
#ifndef OMBREL_OMBREL_CACHE_H
#define OMBREL_OMBREL_CACHE_H

#include "ombrel/glyph.h"
#include "ombrel/module.h"

OB_BEGIN_HEADER

/* The host's name of a font; the manager only compares and hashes it. */
typedef void* OBC_FaceID;

/* Opens the face of a face id; the manager closes it with KZ_OB_Done_Face. */
typedef OB_Error (*OBC_FaceRequester)(OBC_FaceID face_id, OB_Library library, void* request_data,
                                      OB_Face* aface);

typedef struct OBC_Manager_ OBC_Manager;
typedef struct OBC_Node_ OBC_Node;
typedef struct OBC_Cache_ OBC_Cache;

/* A size of a face: whole pixels when pixel is non-zero, else 26.6 points at
   the two resolutions (dpi). */
typedef struct OBC_SizeKey_ {
  OBC_FaceID face_id;
  OB_UInt32 width;
  OB_UInt32 height;
  OB_Int32 pixel;
  OB_UInt32 x_res;
  OB_UInt32 y_res;
} OBC_SizeKey;

/* What the glyph caches are asked for: face, pixel size and load flags. */
typedef struct OBC_ImageSpec_ {
  OBC_FaceID face_id;
  OB_Int32 width; /* pixels */
  OB_Int32 height;
  OB_Int32 load_flags; /* OB_LOAD_... */
} OBC_ImageSpec;

/* A rendered glyph of the small-bitmap cache. Width 255 with height 0 and no
   buffer marks a glyph that cannot be represented or loaded. */
typedef struct OBC_SBitGlyph_ {
  OB_Byte width;
  OB_Byte height;
  OB_Int8 left;
  OB_Int8 top;
  OB_Byte format;    /* OB_PIXEL_MODE_... */
  OB_Byte max_grays; /* gray levels - 1 */
  OB_Int16 pitch;
  OB_Int8 xadvance; /* whole pixels */
  OB_Int8 yadvance;
  OB_Byte* buffer; /* owned by the cache */
} OBC_SBitGlyph;

/* Zeros choose 2 faces, 4 sizes and 200000 bytes. */
OB_EXPORT OB_Error KZ_OBC_Manager_New(OB_Library library, OB_UInt32 max_faces, OB_UInt32 max_sizes,
                                      OB_UInt32 max_bytes, OBC_FaceRequester requester,
                                      void* request_data, OBC_Manager** amanager);
OB_EXPORT void KZ_OBC_Manager_Done(OBC_Manager* manager);
/* Closes every size and face; the caches keep their nodes. */
OB_EXPORT void KZ_OBC_Manager_Reset(OBC_Manager* manager);
OB_EXPORT OB_Error KZ_OBC_Manager_LookupFace(OBC_Manager* manager, OBC_FaceID face_id,
                                             OB_Face* aface);
/* The size found is also made the active size of its face. */
OB_EXPORT OB_Error KZ_OBC_Manager_LookupSize(OBC_Manager* manager, const OBC_SizeKey* key,
                                             OB_Size* asize);
/* Closes the face of that id and drops every cached node of it. */
OB_EXPORT void KZ_OBC_Manager_RemoveFaceID(OBC_Manager* manager, OBC_FaceID face_id);
/* Releases a node a lookup handed out. */
OB_EXPORT void KZ_OBC_Node_Unref(OBC_Node* node, OBC_Manager* manager);

/* The glyph lookups hand out the cache's own result; with anode it stays valid
   until KZ_OBC_Node_Unref, without it until the next cache call. */
OB_EXPORT OB_Error KZ_OBC_ImageCache_New(OBC_Manager* manager, OBC_Cache** acache);
OB_EXPORT OB_Error KZ_OBC_ImageCache_Lookup(OBC_Cache* cache, const OBC_ImageSpec* spec,
                                            OB_UInt32 gindex, OB_Glyph* aglyph, OBC_Node** anode);
OB_EXPORT OB_Error KZ_OBC_SBitCache_New(OBC_Manager* manager, OBC_Cache** acache);
OB_EXPORT OB_Error KZ_OBC_SBitCache_Lookup(OBC_Cache* cache, const OBC_ImageSpec* spec,
                                           OB_UInt32 gindex, OBC_SBitGlyph** asbit,
                                           OBC_Node** anode);
OB_EXPORT OB_Error KZ_OBC_CMapCache_New(OBC_Manager* manager, OBC_Cache** acache);
/* The glyph index of a code in the face's charmap of that index; 0 on every
   failure. */
OB_EXPORT OB_UInt32 KZ_OBC_CMapCache_Lookup(OBC_Cache* cache, OBC_FaceID face_id,
                                            OB_UInt32 cmap_index, OB_UInt32 char_code);

OB_END_HEADER

#endif
