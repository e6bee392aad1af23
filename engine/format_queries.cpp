// Format-specific queries: each asks the face's driver for a service and answers
// with the documented value when there is none.
#include "engine/build_config.h"
#include "engine/face_internal.h"
#include "engine/memory.h"
#include "engine/service.h"
#include "sfnt/sfnt_internal.h"

namespace cfg = ombrel::build;

namespace {

// Routes public calls on a face to the function tables that font drivers publish under string ids,
// so little format knowledge sits here. Three lookup helpers do the finding: one asks afresh, one
// goes through a cache slot, and one starts from the driver's module to reach services outside the
// driver. A typical entry point checks the face and its pointers, looks up the service, forwards
// the arguments, and turns a missing service into an error, null or zero. The Multiple Masters
// calls share one checked dispatcher and the PFR calls share one lookup. The embedding-flag query
// and two of the PFR queries have a second source when the service gives nothing.
template <class Service>
inline const Service* Direct(OB_Face face, const char* id) {
  // The lookup hands back an untyped pointer, so Service and id must name the same service; the
  // compiler cannot notice a mismatch.
  return static_cast<const Service*>(OB_Face_LookupService(face, id));
}

// slot is a pointer to member, so the caller picks a field of OB_ServiceCacheRec without holding a
// cache object. Slot, id and Service must all belong to one service, because the result is cast
// without a check.
template <class Service>
inline const Service* Cached(OB_Face face, const void* OB_ServiceCacheRec::*slot, const char* id) {
  return static_cast<const Service*>(OB_Face_LookupServiceCached(face, slot, id));
}

// False for a null face too, so callers need no null test of their own before it.
inline bool IsSfnt(OB_Face face) { return face && (face->face_flags & OB_FACE_FLAG_SFNT); }

// Global lookup from the face's driver, for services of other modules.
template <class Service>
inline const Service* Global(OB_Face face, const char* id) {
  // The search starts at the module embedded in the face's driver; a face without a driver gives
  // null. The face itself is read here, so callers must have ruled out null first.
  return face->driver ? static_cast<const Service*>(OB_Module_QueryService(&face->driver->root, id))
                      : nullptr;
}

}  // namespace

// ---- PostScript ----------------------------------------------------------------------------

const char* KZ_OB_Get_Postscript_Name(OB_Face face) {
  if (!face) return nullptr;
  auto service = Cached<OB_Service_PsFontNameRec>(face, &OB_ServiceCacheRec::postscript_font_name,
                                                  OB_SERVICE_ID_POSTSCRIPT_FONT_NAME);
  // A service can be present with this entry unset, so both are tested. Either gap gives null, the
  // same answer as for a null face.
  return service && service->get_ps_font_name ? service->get_ps_font_name(face) : nullptr;
}

OB_Error KZ_OB_Get_PS_Font_Info(OB_Face face, PS_FontInfo afont_info) {
  if (!face || !afont_info) return OB_Err_Invalid_Argument;
  auto service = Direct<OB_Service_PsInfoRec>(face, OB_SERVICE_ID_POSTSCRIPT_INFO);
  // A face without PostScript data reports the same code as a null pointer, so a caller cannot
  // tell the two apart from the error alone.
  if (!service || !service->get_font_info) return OB_Err_Invalid_Argument;
  return service->get_font_info(face, afont_info);
}

OB_Error KZ_OB_Get_PS_Font_Private(OB_Face face, PS_Private afont_private) {
  if (!face || !afont_private) return OB_Err_Invalid_Argument;
  auto service = Direct<OB_Service_PsInfoRec>(face, OB_SERVICE_ID_POSTSCRIPT_INFO);
  // Each entry is tested by itself: a driver may offer the font info and still leave the private
  // dictionary out.
  if (!service || !service->get_font_private) return OB_Err_Invalid_Argument;
  return service->get_font_private(face, afont_private);
}

OB_Int32 KZ_OB_Has_PS_Glyph_Names(OB_Face face) {
  if (!face) return 0;
  auto service = Direct<OB_Service_PsInfoRec>(face, OB_SERVICE_ID_POSTSCRIPT_INFO);
  if (!service || !service->has_glyph_names) return 0;
  return service->has_glyph_names(face);
}

// Two sources are tried in order: the PostScript extra record, then the OS/2 table. A result of 0
// can mean that the flags are zero or that neither source had any.
OB_UInt16 KZ_OB_Get_FSType_Flags(OB_Face face) {
  if (!face) return 0;
  auto service = Direct<OB_Service_PsInfoRec>(face, OB_SERVICE_ID_POSTSCRIPT_INFO);
  if (service && service->get_font_extra) {
    PS_FontExtraRec extra = {};
    // Only a nonzero value ends the search. If the call fails, or succeeds with fs_type 0, control
    // goes on to the OS/2 table; with fs_type 4 here and 8 in OS/2 the answer is 4.
    if (!service->get_font_extra(face, &extra) && extra.fs_type) return extra.fs_type;
  }
  // For a face that is not SFNT this returns null, so no format test is needed here.
  auto os2 = static_cast<const TT_OS2*>(KZ_OB_Get_Sfnt_Table(face, OB_SFNT_OS2));
  // A record whose version equals kOs2Absent counts as no table, and its fsType is passed over.
  if (os2 && os2->version != ob::sfnt::kOs2Absent) return os2->fsType;
  return 0;
}

// ---- Multiple Masters ------------------------------------------------------------------------

namespace {

// The service, once the face is checked; *error holds the answer otherwise.
const OB_Service_MultiMastersRec* MultiMasters(OB_Face face, OB_Error* error) {
  *error = OB_Err_Ok;
  // The null test comes first because the flag test below reads the face. It is also the one case
  // here that answers Invalid_Face_Handle; the later ones answer Invalid_Argument.
  if (!face) {
    *error = OB_Err_Invalid_Face_Handle;
    return nullptr;
  }
  if (!(face->face_flags & OB_FACE_FLAG_MULTIPLE_MASTERS)) {
    *error = OB_Err_Invalid_Argument;
    return nullptr;
  }
  auto service = Cached<OB_Service_MultiMastersRec>(face, &OB_ServiceCacheRec::multi_masters,
                                                    OB_SERVICE_ID_MULTI_MASTERS);
  // Together with the two returns above this keeps the rule CallMultiMasters relies on: a null
  // result comes with a nonzero *error.
  if (!service) *error = OB_Err_Invalid_Argument;
  return service;
}

// Calls one entry of the service; an absent service or entry answers 6.
template <class Entry, class... Args>
OB_Error CallMultiMasters(OB_Face face, Entry OB_Service_MultiMastersRec::*entry, Args... args) {
  // Left unset on purpose, since MultiMasters writes it before anything else.
  OB_Error error;
  const OB_Service_MultiMastersRec* service = MultiMasters(face, &error);
  if (!service) return error;
  // entry is a pointer to member, so one template serves functions of different signatures; Args
  // follows from what the wrapper passes. An unset entry is caught here, before the call.
  if (!(service->*entry)) return OB_Err_Invalid_Argument;
  return (service->*entry)(face, args...);
}

}  // namespace

// Only the face is checked on this side. The wrappers in this group pass amaster, coords and
// num_coords on exactly as given.
OB_Error KZ_OB_Get_Multi_Master(OB_Face face, OB_Multi_Master* amaster) {
  return CallMultiMasters(face, &OB_Service_MultiMastersRec::get_mm, amaster);
}

OB_Error KZ_OB_Set_MM_Design_Coordinates(OB_Face face, OB_UInt32 num_coords, OB_Int32* coords) {
  return CallMultiMasters(face, &OB_Service_MultiMastersRec::set_mm_design, num_coords, coords);
}

OB_Error KZ_OB_Set_MM_Blend_Coordinates(OB_Face face, OB_UInt32 num_coords, OB_Fixed* coords) {
  return CallMultiMasters(face, &OB_Service_MultiMastersRec::set_mm_blend, num_coords, coords);
}

#if OMBREL_LEVEL_CURRENT
OB_Error KZ_OB_Get_MM_Var(OB_Face face, OB_MM_Var** amaster) {
  return CallMultiMasters(face, &OB_Service_MultiMastersRec::get_mm_var, amaster);
}

OB_Error KZ_OB_Set_Var_Design_Coordinates(OB_Face face, OB_UInt32 num_coords, OB_Fixed* coords) {
  return CallMultiMasters(face, &OB_Service_MultiMastersRec::set_var_design, num_coords, coords);
}

// Goes to the same entry as KZ_OB_Set_MM_Blend_Coordinates, so a change to set_mm_blend reaches
// both public functions.
OB_Error KZ_OB_Set_Var_Blend_Coordinates(OB_Face face, OB_UInt32 num_coords, OB_Fixed* coords) {
  return CallMultiMasters(face, &OB_Service_MultiMastersRec::set_mm_blend, num_coords, coords);
}
#endif

// ---- SFNT tables
// ---------------------------------------------------------------------------------

void* KZ_OB_Get_Sfnt_Table(OB_Face face, OB_UInt32 tag) {
  if (!IsSfnt(face)) return nullptr;
  auto service = Direct<OB_Service_SfntTableRec>(face, OB_SERVICE_ID_SFNT_TABLE);
  // The entries of this service are called without a null test here and in the two functions
  // below, so a module that registers it must fill in get_table, load_table and table_info.
  return service ? service->get_table(face, tag) : nullptr;
}

OB_Error KZ_OB_Load_Sfnt_Table(OB_Face face, OB_UInt32 tag, OB_Int32 offset, OB_Byte* buffer,
                               OB_UInt32* length) {
  if (!IsSfnt(face)) return OB_Err_Invalid_Face_Handle;
  auto service = Direct<OB_Service_SfntTableRec>(face, OB_SERVICE_ID_SFNT_TABLE);
  // A missing service has its own code here, apart from the bad handle above: the face is SFNT,
  // but its driver offers no table access.
  if (!service) return OB_Err_Unimplemented_Feature;
  return service->load_table(face, tag, offset, buffer, length);
}

OB_Error KZ_OB_Sfnt_Table_Info(OB_Face face, OB_UInt32 table_index, OB_UInt32* tag,
                               OB_UInt32* length) {
  if (!IsSfnt(face)) return OB_Err_Invalid_Face_Handle;
  auto service = Direct<OB_Service_SfntTableRec>(face, OB_SERVICE_ID_SFNT_TABLE);
  if (!service) return OB_Err_Unimplemented_Feature;
  // The service insists on somewhere to put the offset. It is received here and dropped, so
  // callers get the tag and the length.
  OB_UInt32 offset = 0;
  return service->table_info(face, table_index, tag, &offset, length);
}

// ---- kerning, BDF, CID
// -----------------------------------------------------------------------------

OB_Error KZ_OB_Get_Track_Kerning(OB_Face face, OB_Fixed point_size, OB_Int32 degree,
                                 OB_Fixed* akerning) {
  // A null face and a null result pointer have different codes, so the order of these tests
  // decides what a caller passing both as null sees: Invalid_Face_Handle.
  if (!face) return OB_Err_Invalid_Face_Handle;
  if (!akerning) return OB_Err_Invalid_Argument;
  auto service = Direct<OB_Service_KerningRec>(face, OB_SERVICE_ID_KERNING);
  // *akerning has not been written at this point, so a caller must look at the error before using
  // the value.
  if (!service) return OB_Err_Unimplemented_Feature;
  return service->get_track(face, point_size, degree, akerning);
}

OB_Error KZ_OB_Get_BDF_Charset_ID(OB_Face face, const char** acharset_encoding,
                                  const char** acharset_registry) {
  // The results are collected in locals so that both outputs are written on every path, as null
  // when there is no face or no service. It also lets the caller pass null for an output it does
  // not want, while the service still gets two valid pointers.
  const char* encoding = nullptr;
  const char* registry = nullptr;
  OB_Error error = OB_Err_Invalid_Argument;
  if (face) {
    auto service = Direct<OB_Service_BDFRec>(face, OB_SERVICE_ID_BDF);
    if (service && service->get_charset_id)
      error = service->get_charset_id(face, &encoding, &registry);
  }
  if (acharset_encoding) *acharset_encoding = encoding;
  if (acharset_registry) *acharset_registry = registry;
  return error;
}

OB_Error KZ_OB_Get_BDF_Property(OB_Face face, const char* prop_name, BDF_PropertyRec* aproperty) {
  if (!aproperty) return OB_Err_Invalid_Argument;
  // Set before the other arguments are checked, so that a caller who ignores the error still finds
  // a property of type NONE instead of leftover memory.
  aproperty->type = BDF_PROPERTY_TYPE_NONE;
  if (!face || !prop_name) return OB_Err_Invalid_Argument;
  auto service = Direct<OB_Service_BDFRec>(face, OB_SERVICE_ID_BDF);
  if (!service || !service->get_property) return OB_Err_Invalid_Argument;
  return service->get_property(face, prop_name, aproperty);
}

OB_Error KZ_OB_Get_CID_Registry_Ordering_Supplement(OB_Face face, const char** registry,
                                                    const char** ordering, OB_Int32* supplement) {
  // Same scheme as the charset query: defaults first, then the service, then whichever outputs the
  // caller asked for. Without a service the caller sees null, null and 0 along with
  // Invalid_Argument.
  const char* r = nullptr;
  const char* o = nullptr;
  OB_Int32 s = 0;
  OB_Error error = OB_Err_Invalid_Argument;
  if (face) {
    auto service = Direct<OB_Service_CIDRec>(face, OB_SERVICE_ID_CID);
    if (service && service->get_ros) error = service->get_ros(face, &r, &o, &s);
  }
  if (registry) *registry = r;
  if (ordering) *ordering = o;
  if (supplement) *supplement = s;
  return error;
}

OB_Error KZ_OB_Get_CID_Is_Internally_CID_Keyed(OB_Face face, OB_Bool* is_cid) {
  // With no CID service the flag is written as 0 and the error is still Invalid_Argument, so "not
  // CID-keyed" and "cannot tell" differ only in the return value.
  OB_Bool value = 0;
  OB_Error error = OB_Err_Invalid_Argument;
  if (face) {
    auto service = Direct<OB_Service_CIDRec>(face, OB_SERVICE_ID_CID);
    if (service && service->get_is_cid) error = service->get_is_cid(face, &value);
  }
  if (is_cid) *is_cid = value;
  return error;
}

OB_Error KZ_OB_Get_CID_From_Glyph_Index(OB_Face face, OB_UInt32 glyph_index, OB_UInt32* cid) {
  // The default of 0 is also what a failed query shows, so cid 0 has to be read together with the
  // error.
  OB_UInt32 value = 0;
  OB_Error error = OB_Err_Invalid_Argument;
  if (face) {
    auto service = Direct<OB_Service_CIDRec>(face, OB_SERVICE_ID_CID);
    if (service && service->get_cid_from_glyph_index)
      error = service->get_cid_from_glyph_index(face, glyph_index, &value);
  }
  if (cid) *cid = value;
  return error;
}

// ---- PFR, Windows FNT, X11 format
// -------------------------------------------------------------------

namespace {

const OB_Service_PfrMetricsRec* PfrMetrics(OB_Face face) {
  return Cached<OB_Service_PfrMetricsRec>(face, &OB_ServiceCacheRec::pfr_metrics,
                                          OB_SERVICE_ID_PFR_METRICS);
}

}  // namespace

OB_Error KZ_OB_Get_PFR_Metrics(OB_Face face, OB_UInt32* aoutline_resolution,
                               OB_UInt32* ametrics_resolution, OB_Fixed* ametrics_x_scale,
                               OB_Fixed* ametrics_y_scale) {
  // The outputs are optional in the fallback below, which tests each of them; when the service
  // exists they are handed over untested.
  if (!face) return OB_Err_Invalid_Argument;
  const OB_Service_PfrMetricsRec* service = PfrMetrics(face);
  if (service)
    return service->get_metrics(face, aoutline_resolution, ametrics_resolution, ametrics_x_scale,
                                ametrics_y_scale);
  // Not a PFR face: font units and the active size's scales.
  OB_Fixed x_scale = 0x10000, y_scale = 0x10000;
  // With no active size both scales stay at 0x10000, which is 1.0 in 16.16.
  if (face->size) {
    x_scale = face->size->metrics.x_scale;
    y_scale = face->size->metrics.y_scale;
  }
  // Outline and metrics units are the same here: a face with 1000 units per em reports 1000 for
  // both resolutions.
  if (aoutline_resolution) *aoutline_resolution = face->units_per_EM;
  if (ametrics_resolution) *ametrics_resolution = face->units_per_EM;
  if (ametrics_x_scale) *ametrics_x_scale = x_scale;
  if (ametrics_y_scale) *ametrics_y_scale = y_scale;
  // The outputs hold usable values although this is an error code; it tells the caller that they
  // came from the fallback.
  return OB_Err_Unknown_File_Format;
}

OB_Error KZ_OB_Get_PFR_Kerning(OB_Face face, OB_UInt32 left, OB_UInt32 right, OB_Vector* avector) {
  if (!face || !avector) return OB_Err_Invalid_Argument;
  const OB_Service_PfrMetricsRec* service = PfrMetrics(face);
  if (service) return service->get_kerning(face, left, right, avector);
  // Other formats answer with their ordinary kerning in font units, so no active size enters into
  // the result.
  return KZ_OB_Get_Kerning(face, left, right, OB_KERNING_UNSCALED, avector);
}

OB_Error KZ_OB_Get_PFR_Advance(OB_Face face, OB_UInt32 gindex, OB_Pos* aadvance) {
  if (!face || !aadvance) return OB_Err_Invalid_Argument;
  const OB_Service_PfrMetricsRec* service = PfrMetrics(face);
  // Unlike metrics and kerning, the advance has no substitute for other formats, and *aadvance is
  // left as it was.
  if (!service) return OB_Err_Invalid_Argument;
  return service->get_advance(face, gindex, aadvance);
}

OB_Error KZ_OB_Get_WinFNT_Header(OB_Face face, FNT_Header* aheader) {
  if (!face || !aheader) return OB_Err_Invalid_Argument;
  auto service =
      Cached<OB_Service_WinFntRec>(face, &OB_ServiceCacheRec::winfonts, OB_SERVICE_ID_WINFNT);
  if (!service) return OB_Err_Invalid_Argument;
  return service->get_header(face, aheader);
}

const char* KZ_OB_Get_X11_Font_Format(OB_Face face) {
  if (!face) return nullptr;
  // What is registered under this id is the format name string itself, not a table of functions,
  // hence the direct cast to char. Nothing is copied, so the caller must not free it.
  return static_cast<const char*>(OB_Face_LookupService(face, OB_SERVICE_ID_XF86_NAME));
}

// ---- validation
// ------------------------------------------------------------------------------------

OB_Error KZ_OB_TrueTypeGX_Validate(OB_Face face, OB_UInt32 validation_flags, OB_Byte** tables,
                                   OB_UInt32 table_length) {
  if (!face) return OB_Err_Invalid_Face_Handle;
  if (!tables) return OB_Err_Invalid_Argument;
  // Validators are modules apart from the font driver, so the lookup goes through Global. Its need
  // for a non-null face is met by the first check above.
  auto service = Global<OB_Service_GXvalidateRec>(face, OB_SERVICE_ID_GX_VALIDATE);
  if (!service) return OB_Err_Unimplemented_Feature;
  return service->validate(face, validation_flags, tables, table_length);
}

OB_Error KZ_OB_ClassicKern_Validate(OB_Face face, OB_UInt32 validation_flags,
                                    OB_Byte** ckern_table) {
  if (!face) return OB_Err_Invalid_Face_Handle;
  if (!ckern_table) return OB_Err_Invalid_Argument;
  auto service = Global<OB_Service_CKERNvalidateRec>(face, OB_SERVICE_ID_CLASSICKERN_VALIDATE);
  if (!service) return OB_Err_Unimplemented_Feature;
  return service->validate(face, validation_flags, ckern_table);
}

OB_Error KZ_OB_OpenType_Validate(OB_Face face, OB_UInt32 validation_flags, OB_Byte** BASE_table,
                                 OB_Byte** GDEF_table, OB_Byte** GPOS_table, OB_Byte** GSUB_table,
                                 OB_Byte** JSTF_table) {
  if (!face) return OB_Err_Invalid_Face_Handle;
  // All five outputs are required, even if the flags ask for fewer tables.
  if (!BASE_table || !GDEF_table || !GPOS_table || !GSUB_table || !JSTF_table)
    return OB_Err_Invalid_Argument;
  auto service = Global<OB_Service_OTvalidateRec>(face, OB_SERVICE_ID_OPENTYPE_VALIDATE);
  if (!service) return OB_Err_Unimplemented_Feature;
  return service->validate(face, validation_flags, BASE_table, GDEF_table, GPOS_table, GSUB_table,
                           JSTF_table);
}

namespace {

// Returns a validator's table to the face's own memory object, so the face must outlive the tables
// it was asked for. With a null face nothing is freed.
void FreeValidated(OB_Face face, OB_Byte* table) {
  if (face && face->memory) OB_Memory_Free(face->memory, table);
}

}  // namespace

void KZ_OB_TrueTypeGX_Free(OB_Face face, OB_Byte* table) { FreeValidated(face, table); }
void KZ_OB_ClassicKern_Free(OB_Face face, OB_Byte* table) { FreeValidated(face, table); }
void KZ_OB_OpenType_Free(OB_Face face, OB_Byte* table) { FreeValidated(face, table); }

// ---- hinting choice
// ----------------------------------------------------------------------------------

OB_Bool KZ_OB_Face_SetUnpatentedHinting(OB_Face face, OB_Bool value) {
  if (!IsSfnt(face) || !face->internal) return 0;
  // The stored flag has the opposite sense to the argument, so it is inverted on the way in and on
  // the way out. With prefer_autohinter at 0, a call with value 0 stores 1 and returns 1, the
  // earlier setting. The 0 returned above for a face that is not SFNT looks the same as "was off".
  OB_Bool old = face->internal->prefer_autohinter;
  face->internal->prefer_autohinter = value ? 0 : 1;
  return old ? 0 : 1;
}
