// Character maps: creation, selection, lookups, variation selectors and glyph names.
#include "engine/build_config.h"
#include "engine/face_internal.h"
#include "engine/memory.h"
#include "engine/record_layout.h"
#include "engine/service.h"

namespace cfg = ombrel::build;

// Hosts read and drivers fill these records by field: keep the documented order.
static_assert(
    ob::Ascending<offsetof(OB_CharMapRec, face), offsetof(OB_CharMapRec, encoding),
                  offsetof(OB_CharMapRec, platform_id), offsetof(OB_CharMapRec, encoding_id)>());
// AsCMap turns a charmap pointer into its enclosing OB_CMapRec by a plain cast, which holds only
// while charmap is the first member. The second condition keeps clazz beyond the whole public
// record.
static_assert(offsetof(OB_CMapRec, charmap) == 0 &&
              offsetof(OB_CMapRec, clazz) >= sizeof(OB_CharMapRec));
static_assert(
    ob::Ascending<offsetof(OB_CMap_ClassRec, size), offsetof(OB_CMap_ClassRec, init),
                  offsetof(OB_CMap_ClassRec, done), offsetof(OB_CMap_ClassRec, char_index),
                  offsetof(OB_CMap_ClassRec, char_next), offsetof(OB_CMap_ClassRec, char_var_index),
                  offsetof(OB_CMap_ClassRec, char_var_default),
                  offsetof(OB_CMap_ClassRec, variant_list),
                  offsetof(OB_CMap_ClassRec, charvariant_list),
                  offsetof(OB_CMap_ClassRec, variantchar_list)>());

namespace {

// Valid only for a charmap embedded in an OB_CMapRec, such as those OB_CMap_Create lists in
// face->charmaps. A null pointer stays null.
inline OB_CMap AsCMap(OB_CharMap charmap) { return reinterpret_cast<OB_CMap>(charmap); }

// Format of an SFNT map through its driver's "tt-cmaps" service; -1 otherwise.
OB_Int32 CMapFormat(OB_CharMap charmap) {
  if (!charmap || !charmap->face) return -1;
  auto service = static_cast<const OB_Service_TTCMapsRec*>(
      OB_Face_LookupService(charmap->face, OB_SERVICE_ID_TT_CMAP));
  // A driver without the service, or without this entry, gives -1, so IsVariationMap treats its
  // maps as ordinary ones.
  if (!service || !service->get_cmap_info) return -1;
  SFNT_CMap_Info info = {};
  if (service->get_cmap_info(charmap, &info)) return -1;
  return info.format;
}

// Variation-selector maps (format 14) hold no mapping of their own.
inline bool IsVariationMap(OB_CharMap charmap) { return CMapFormat(charmap) == 14; }

}  // namespace

// ---- objects ---------------------------------------------------------------------------

OB_Error OB_CMap_Create(OB_CMap_Class clazz, void* init_data, OB_CharMap charmap, OB_CMap* acmap) {
  // The face must be set already: it supplies the memory here and again in OB_CMap_Destroy.
  if (!clazz || !charmap || !charmap->face) return OB_Err_Invalid_Argument;
  OB_Face face = charmap->face;
  OB_Memory memory = face->memory;
  OB_Error error = OB_Err_Ok;

  OB_Int32 object_size = clazz->size;
  // A class may ask for more than the base record to hold its own data. A smaller size, 0 for
  // instance, is raised to sizeof(OB_CMapRec) so that the charmap and clazz stores below stay
  // inside the block.
  if (object_size < static_cast<OB_Int32>(sizeof(OB_CMapRec)))
    object_size = static_cast<OB_Int32>(sizeof(OB_CMapRec));
  OB_CMap cmap = static_cast<OB_CMap>(OB_Memory_AllocZeroed(memory, object_size, &error));
  if (!error) {
    // The record is copied, so the caller's charmap need not outlive the call. Both fields must be
    // set before init runs, because the failure path reads the face and the class back from them.
    cmap->charmap = *charmap;
    cmap->clazz = clazz;
    // When init fails, OB_CMap_Destroy still runs the class's done, so done must cope with an
    // object that is only partly set up over zeroed memory.
    if (clazz->init) error = clazz->init(cmap, init_data);
    if (!error)
      error = ob::Resize(memory, face->charmaps, face->num_charmaps, face->num_charmaps + 1);
    if (!error) {
      // The count grows only once the slot can be filled, so a failed creation leaves it
      // unchanged. Maps are appended, which makes creation order the listing order that the
      // selection functions search.
      face->charmaps[face->num_charmaps++] = &cmap->charmap;
    } else {
      // The map is not listed in the face yet, so destroying it leaves no dangling entry there.
      OB_CMap_Destroy(cmap);
      cmap = nullptr;
    }
  }
  if (acmap) *acmap = cmap;
  return error;
}

// Releases the object only. It neither removes the map from face->charmaps nor resets
// face->charmap, so a caller destroying a listed map must deal with both, as OB_Face_FreeCharmaps
// does.
void OB_CMap_Destroy(OB_CMap cmap) {
  if (!cmap) return;
  OB_Memory memory = cmap->charmap.face->memory;
  if (cmap->clazz->done) cmap->clazz->done(cmap);
  OB_Memory_Free(memory, cmap);
}

void OB_Face_FreeCharmaps(OB_Face face, OB_Memory memory) {
  if (!face) return;
  // The maps go first, each through its own face's memory; the array that lists them is freed
  // after the loop with the memory passed in.
  for (OB_Int32 i = 0; i < face->num_charmaps; i++) OB_CMap_Destroy(AsCMap(face->charmaps[i]));
  OB_Memory_Free(memory, face->charmaps);
  face->charmaps = nullptr;
  face->num_charmaps = 0;
  // The active map was one of the records just freed, so the pointer must not survive them.
  face->charmap = nullptr;
}

// ---- selection ---------------------------------------------------------------------------

OB_Error OB_Face_PickUnicodeCharmap(OB_Face face) {
  if (!face->charmaps || face->num_charmaps <= 0) return OB_Err_Invalid_CharMap_Handle;
  OB_CharMap* first = face->charmaps;
  OB_CharMap* last = first + face->num_charmaps - 1;

  // Prefer a map of the full Unicode range, the last one listed. A variation-selector
  // map maps nothing by itself, whatever ids it is listed under.
  for (OB_CharMap* cur = last; cur >= first; cur--) {
    OB_CharMap charmap = *cur;
    if (charmap->encoding != OB_ENCODING_UNICODE) continue;
    // Platform 3 with encoding 10 (Windows) and platform 0 with encoding 4 (Unicode) mark maps
    // reaching beyond the 16-bit range. The format test comes last, so the service is looked up
    // only for maps whose ids match.
    if (((charmap->platform_id == 3 && charmap->encoding_id == 10) ||
         (charmap->platform_id == 0 && charmap->encoding_id == 4)) &&
        !IsVariationMap(charmap)) {
      face->charmap = charmap;
      return OB_Err_Ok;
    }
  }
  // Without a full-range map, the last ordinary Unicode map wins. For Unicode maps listed as
  // (3,10), (3,1), the first pass picks index 0; for (0,3), (3,1) it finds nothing and this pass
  // picks index 1.
  for (OB_CharMap* cur = last; cur >= first; cur--) {
    OB_CharMap charmap = *cur;
    if (charmap->encoding == OB_ENCODING_UNICODE && !IsVariationMap(charmap)) {
      face->charmap = charmap;
      return OB_Err_Ok;
    }
  }
  // The previously active map is still selected when nothing suitable was found.
  return OB_Err_Invalid_CharMap_Handle;
}

OB_Error KZ_OB_Select_Charmap(OB_Face face, OB_UInt32 encoding) {
  if (!face) return OB_Err_Invalid_Face_Handle;
  if (encoding == OB_ENCODING_NONE) return OB_Err_Invalid_Argument;
  // Unicode goes through the preference search from the end of the list; every other encoding
  // takes the first map listed with it.
  if (encoding == OB_ENCODING_UNICODE) return OB_Face_PickUnicodeCharmap(face);
  if (!face->charmaps) return OB_Err_Invalid_CharMap_Handle;
  for (OB_Int32 i = 0; i < face->num_charmaps; i++) {
    if (face->charmaps[i]->encoding == encoding) {
      face->charmap = face->charmaps[i];
      return OB_Err_Ok;
    }
  }
  return OB_Err_Invalid_Argument;
}

OB_Error KZ_OB_Set_Charmap(OB_Face face, OB_CharMap charmap) {
  if (!face) return OB_Err_Invalid_Face_Handle;
  if (!face->charmaps || face->num_charmaps <= 0) return OB_Err_Invalid_CharMap_Handle;
  // Only a map of this face is asked for its format: its class knows it.
  for (OB_Int32 i = 0; i < face->num_charmaps; i++) {
    // Matching is by address, so a copy of a listed record is refused.
    if (face->charmaps[i] == charmap) {
      if (IsVariationMap(charmap)) return OB_Err_Invalid_Argument;
      face->charmap = charmap;
      return OB_Err_Ok;
    }
  }
  return OB_Err_Invalid_Argument;
}

OB_Int32 KZ_OB_Get_Charmap_Index(OB_CharMap charmap) {
  if (!charmap || !charmap->face) return -1;
  OB_Face face = charmap->face;
  OB_Int32 i = 0;
  for (; i < face->num_charmaps; i++)
    if (face->charmaps[i] == charmap) break;
  // A map missing from its face's list yields num_charmaps, one past the last valid index; -1 is
  // returned only for a null map or a map without a face.
  return i;
}

// ---- lookups --------------------------------------------------------------------------------

#if OMBREL_LEVEL_LEGACY

// The older driver class maps codes itself, through the active map.
OB_UInt32 KZ_OB_Get_Char_Index(OB_Face face, OB_UInt32 charcode) {
  if (!face || !face->charmap || !face->driver) return 0;
  const OB_Driver_Class* clazz = face->driver->clazz;
  return clazz->get_char_index ? clazz->get_char_index(face->charmap, charcode) : 0;
}

// Asks the map's own class directly, so it works on a map that is not the active one and does not
// go through the driver.
OB_UInt32 OB_CMap_ClassCharIndex(OB_CharMap charmap, OB_UInt32 char_code) {
  if (!charmap) return 0;
  OB_CMap cmap = AsCMap(charmap);
  return cmap->clazz && cmap->clazz->char_index ? cmap->clazz->char_index(cmap, char_code) : 0;
}

#else

OB_UInt32 KZ_OB_Get_Char_Index(OB_Face face, OB_UInt32 charcode) {
  if (!face || !face->charmap) return 0;
  OB_CMap cmap = AsCMap(face->charmap);
  return cmap->clazz->char_index ? cmap->clazz->char_index(cmap, charcode) : 0;
}

#endif

OB_UInt32 KZ_OB_Get_Next_Char(OB_Face face, OB_UInt32 char_code, OB_UInt32* agindex) {
  OB_UInt32 result = 0;
  OB_UInt32 gindex = 0;
  if (face && face->charmap) {
    OB_CMap cmap = AsCMap(face->charmap);
    OB_UInt32 code = char_code;
    // The class receives the starting code by address and replaces it with the code it found. That
    // value counts only when the glyph index is nonzero; otherwise the result is 0.
    if (cmap->clazz->char_next) gindex = cmap->clazz->char_next(cmap, &code);
    result = gindex ? code : 0;
  }
  if (agindex) *agindex = gindex;
  return result;
}

OB_UInt32 KZ_OB_Get_First_Char(OB_Face face, OB_UInt32* agindex) {
  OB_UInt32 result = 0;
  OB_UInt32 gindex = 0;
  if (face && face->charmap) {
    // Code 0 is tried on its own first. If it maps to glyph 5, the function returns 0 with
    // *agindex = 5, so a loop over the characters must end on a glyph index of 0, not on a
    // returned code of 0.
    gindex = KZ_OB_Get_Char_Index(face, 0);
    if (!gindex) result = KZ_OB_Get_Next_Char(face, 0, &gindex);
  }
  if (agindex) *agindex = gindex;
  return result;
}

OB_CharMap OB_Face_FindVariationCharmap(OB_Face face) {
  if (!face || !face->charmaps) return nullptr;
  for (OB_Int32 i = 0; i < face->num_charmaps; i++) {
    OB_CharMap charmap = face->charmaps[i];
    // Platform 0 with encoding 5 is the listing for Unicode variation sequences. The format is
    // confirmed as well, so a map that merely carries these ids is passed over.
    if (charmap->platform_id == 0 && charmap->encoding_id == 5 && IsVariationMap(charmap))
      return charmap;
  }
  return nullptr;
}

// ---- variation selectors (not offered by the older level) ---------------------------------

#if OMBREL_LEVEL_CURRENT
namespace {

// Null when the face is null or has no such map. The callers below rely on this: they read
// face->memory only after the result proved non-null.
OB_CMap VariationMap(OB_Face face) { return AsCMap(OB_Face_FindVariationCharmap(face)); }

}  // namespace

OB_UInt32 KZ_OB_Face_GetCharVariantIndex(OB_Face face, OB_UInt32 charcode,
                                         OB_UInt32 variant_selector) {
  // The active map must be Unicode because it is handed to the class along with the variation map,
  // which has no ordinary mapping to fall back on.
  if (!face || !face->charmap || face->charmap->encoding != OB_ENCODING_UNICODE) return 0;
  OB_CMap vmap = VariationMap(face);
  if (!vmap || !vmap->clazz->char_var_index) return 0;
  return vmap->clazz->char_var_index(vmap, AsCMap(face->charmap), charcode, variant_selector);
}

OB_Int32 KZ_OB_Face_GetCharVariantIsDefault(OB_Face face, OB_UInt32 charcode,
                                            OB_UInt32 variant_selector) {
  OB_CMap vmap = VariationMap(face);
  // -1 means that the question could not be put to a variation map. The active charmap plays no
  // part here.
  if (!vmap || !vmap->clazz->char_var_default) return -1;
  return vmap->clazz->char_var_default(vmap, charcode, variant_selector);
}

OB_UInt32* KZ_OB_Face_GetVariantSelectors(OB_Face face) {
  OB_CMap vmap = VariationMap(face);
  if (!vmap || !vmap->clazz->variant_list) return nullptr;
  return vmap->clazz->variant_list(vmap, face->memory);
}

OB_UInt32* KZ_OB_Face_GetVariantsOfChar(OB_Face face, OB_UInt32 charcode) {
  OB_CMap vmap = VariationMap(face);
  if (!vmap || !vmap->clazz->charvariant_list) return nullptr;
  return vmap->clazz->charvariant_list(vmap, face->memory, charcode);
}

OB_UInt32* KZ_OB_Face_GetCharsOfVariant(OB_Face face, OB_UInt32 variant_selector) {
  OB_CMap vmap = VariationMap(face);
  if (!vmap || !vmap->clazz->variantchar_list) return nullptr;
  return vmap->clazz->variantchar_list(vmap, face->memory, variant_selector);
}
#endif

// ---- SFNT map information ---------------------------------------------------------------------

OB_UInt32 KZ_OB_Get_CMap_Language_ID(OB_CharMap charmap) {
  if (!charmap || !charmap->face) return 0;
  auto service = static_cast<const OB_Service_TTCMapsRec*>(
      OB_Face_LookupService(charmap->face, OB_SERVICE_ID_TT_CMAP));
  // Failures return 0 too, so the result alone does not tell them from a language field of 0.
  if (!service || !service->get_cmap_info) return 0;
  SFNT_CMap_Info info = {};
  if (service->get_cmap_info(charmap, &info)) return 0;
  return info.language;
}

OB_Int32 KZ_OB_Get_CMap_Format(OB_CharMap charmap) { return CMapFormat(charmap); }

// ---- glyph names
// ---------------------------------------------------------------------------------

namespace {

const OB_Service_GlyphDictRec* GlyphDict(OB_Face face) {
  return static_cast<const OB_Service_GlyphDictRec*>(
      OB_Face_LookupServiceCached(face, &OB_ServiceCacheRec::glyph_dict, OB_SERVICE_ID_GLYPH_DICT));
}

}  // namespace

OB_UInt32 KZ_OB_Get_Name_Index(OB_Face face, const char* glyph_name) {
  if (!face || !glyph_name || !(face->face_flags & OB_FACE_FLAG_GLYPH_NAMES)) return 0;
  const OB_Service_GlyphDictRec* service = GlyphDict(face);
  // 0 stands for every failure, including a face not flagged as having glyph names.
  if (!service || !service->name_index) return 0;
  return service->name_index(face, glyph_name);
}

OB_Error KZ_OB_Get_Glyph_Name(OB_Face face, OB_UInt32 glyph_index, void* buffer,
                              OB_UInt32 buffer_max) {
  // Done before any check, so a caller that ignores the error still finds an empty string. With
  // buffer_max 0 nothing is written.
  if (buffer && buffer_max) static_cast<char*>(buffer)[0] = 0;
  // The index is compared in 64 bits: 0xFFFFFFFF stays 4294967295 and is rejected, where a signed
  // 32-bit comparison would see -1 and let it through.
  if (!face || static_cast<OB_Int64>(glyph_index) >= face->num_glyphs ||
      !(face->face_flags & OB_FACE_FLAG_GLYPH_NAMES) || !buffer)
    return OB_Err_Invalid_Argument;
  const OB_Service_GlyphDictRec* service = GlyphDict(face);
  if (!service || !service->get_name) return OB_Err_Invalid_Argument;
  return service->get_name(face, glyph_index, buffer, buffer_max);
}
