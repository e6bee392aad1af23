// Internal side of faces, sizes and character maps: the face's internal record and
// the entry points that drivers and the other object families call.
#ifndef OMBREL_ENGINE_FACE_INTERNAL_H
#define OMBREL_ENGINE_FACE_INTERNAL_H

#include "engine/build_config.h"
#include "engine/stream_internal.h"
#include "ombrel/face.h"
#include "ombrel/glyph_slot.h"

// Per-face cache of the services asked most often. Null: not asked yet;
// OB_SERVICE_ABSENT: asked, and the driver has none.
struct OB_ServiceCacheRec {
  const void* postscript_font_name;
  const void* multi_masters;
  const void* glyph_dict;
  const void* pfr_metrics;
  const void* winfonts;
};

#define OB_SERVICE_ABSENT (reinterpret_cast<const void*>(static_cast<intptr_t>(-2)))

// Transform flags of a face.
enum {
  OB_FACE_TRANSFORM_MATRIX = 0x1,  // the matrix is not the identity
  OB_FACE_TRANSFORM_DELTA = 0x2    // the delta is not zero
};

struct OB_Face_InternalRec_ {
  OB_Matrix transform_matrix;
  OB_Vector transform_delta;
  OB_Int32 transform_flags;
  OB_ServiceCacheRec services;
  void* incremental_interface;  // data of the 'incr' open parameter
  OB_Byte prefer_autohinter;    // set by drivers whose own hinting should give way
};
typedef struct OB_Face_InternalRec_ OB_Face_InternalRec;

// ---- faces ------------------------------------------------------------------------

// Stream of open arguments: memory block, path or the caller's stream record.
OB_Error OB_Stream_OpenFromArgs(OB_Library library, const OB_Open_Args* args, OB_Stream* astream);
// Closes the stream and frees its record unless the record is the caller's.
void OB_Stream_Release(OB_Stream stream, bool external);

// Destroys every face of the driver's face list (driver removal).
void OB_Driver_DestroyFaces(OB_Driver driver);
// Closes the first face of the driver's list as KZ_OB_Done_Face would; false when none.
bool OB_Driver_CloseFirstFace(OB_Driver driver);

// ---- sizes -----------------------------------------------------------------------

// Destroys a size that is no longer in its face's list.
void OB_Size_Destroy(OB_Size size);

// Generic scaling of a request on the face's active size (scalable or not).
void OB_Size_ComputeRequest(OB_Face face, OB_Size_Request req);
// Metrics of the active size from strike strike_index (checked by the caller).
void OB_Size_UseStrike(OB_Face face, OB_Int32 strike_index);
// Scaled ascender, descender, height and max advance from the size's scales.
void OB_Size_ScaleFaceMetrics(OB_Face face, OB_Size_Metrics* metrics);
// First strike matching a nominal request; 35, 7 or 23 when there is none.
OB_Error OB_Face_MatchStrike(OB_Face face, OB_Size_Request req, bool ignore_width,
                             OB_UInt32* aindex);
// Vertical metrics made up from the horizontal ones, for fonts that have none.
void OB_Metrics_FillVertical(OB_Glyph_Metrics* metrics, OB_Pos advance);
// Requested dimension in 26.6 pixels: points at a resolution, or pixels as given.
OB_Int32 OB_Size_RequestedDimension(OB_Int32 value, OB_UInt32 resolution);

// ---- character maps ------------------------------------------------------------------

OB_Error OB_CMap_Create(OB_CMap_Class clazz, void* init_data, OB_CharMap charmap, OB_CMap* acmap);
void OB_CMap_Destroy(OB_CMap cmap);
void OB_Face_FreeCharmaps(OB_Face face, OB_Memory memory);
OB_Error OB_Face_PickUnicodeCharmap(OB_Face face);
OB_CharMap OB_Face_FindVariationCharmap(OB_Face face);

#if OMBREL_LEVEL_LEGACY

// ---- the older driver class ------------------------------------------------------------

// Glyph index of a code in a map that carries a lookup class (0 without one): the
// character-index entry of drivers whose maps are class objects.
OB_UInt32 OB_CMap_ClassCharIndex(OB_CharMap charmap, OB_UInt32 char_code);

namespace ob {

// Character- and pixel-size entries of a driver that scales through one request
// entry: the core's sizes are handed to it as a nominal request.
template <OB_Size_RequestFunc Request>
OB_Error CharSizesByRequest(OB_Size size, OB_F26Dot6 char_width, OB_F26Dot6 char_height,
                            OB_UInt32 horz_resolution, OB_UInt32 vert_resolution) {
  OB_Size_RequestRec req = {OB_SIZE_REQUEST_TYPE_NOMINAL, char_width, char_height, horz_resolution,
                            vert_resolution};
  return Request(size, &req);
}

template <OB_Size_RequestFunc Request>
OB_Error PixelSizesByRequest(OB_Size size, OB_UInt32 pixel_width, OB_UInt32 pixel_height) {
  OB_Size_RequestRec req = {OB_SIZE_REQUEST_TYPE_NOMINAL, static_cast<OB_Int32>(pixel_width << 6),
                            static_cast<OB_Int32>(pixel_height << 6), 0, 0};
  return Request(size, &req);
}

}  // namespace ob

#endif

#endif
