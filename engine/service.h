// Services: the constant service lists of the modules, their lookups, and the
// records of entry points the core calls, by service id.
#ifndef OMBREL_ENGINE_SERVICE_H
#define OMBREL_ENGINE_SERVICE_H

#include "engine/face_internal.h"
#include "ombrel/format_queries.h"

// One row of a module's constant service list; a null id ends the list.
struct OB_ServiceDescRec {
  const char* serv_id;
  const void* serv_data;
};
typedef const OB_ServiceDescRec* OB_ServiceDesc;

// Service ids.
#define OB_SERVICE_ID_POSTSCRIPT_FONT_NAME "postscript-font-name"
#define OB_SERVICE_ID_GLYPH_DICT "glyph-dict"
#define OB_SERVICE_ID_POSTSCRIPT_INFO "postscript-info"
#define OB_SERVICE_ID_MULTI_MASTERS "multi-masters"
#define OB_SERVICE_ID_TT_CMAP "tt-cmaps"
#define OB_SERVICE_ID_SFNT_TABLE "sfnt-table"
#define OB_SERVICE_ID_TRUETYPE_ENGINE "truetype-engine"
#define OB_SERVICE_ID_TT_GLYF "tt-glyf"
#define OB_SERVICE_ID_KERNING "kerning"
#define OB_SERVICE_ID_BDF "bdf"
#define OB_SERVICE_ID_CID "CID"
#define OB_SERVICE_ID_PFR_METRICS "pfr-metrics"
#define OB_SERVICE_ID_WINFNT "winfonts"
#define OB_SERVICE_ID_XF86_NAME "xf86-driver-name"
#define OB_SERVICE_ID_GX_VALIDATE "truetypegx-validate"
#define OB_SERVICE_ID_CLASSICKERN_VALIDATE "classickern-validate"
#define OB_SERVICE_ID_OPENTYPE_VALIDATE "opentype-validate"

// The legacy level looks its features up by interface name. "glyph_name" answers
// the "glyph-dict" record.
#define OB_INTERFACE_GLYPH_NAME "glyph_name"

// ---- service records, entries in order --------------------------------------------

// "postscript-font-name"
struct OB_Service_PsFontNameRec {
  const char* (*get_ps_font_name)(OB_Face face);
};

// "glyph-dict"
struct OB_Service_GlyphDictRec {
  OB_Error (*get_name)(OB_Face face, OB_UInt32 glyph_index, void* buffer, OB_UInt32 buffer_max);
  OB_UInt32 (*name_index)(OB_Face face, const char* glyph_name);
};

// "postscript-info"; any entry may be null.
struct OB_Service_PsInfoRec {
  OB_Error (*get_font_info)(OB_Face face, PS_FontInfoRec* info);
  OB_Error (*get_font_extra)(OB_Face face, PS_FontExtraRec* extra);
  OB_Int32 (*has_glyph_names)(OB_Face face);
  OB_Error (*get_font_private)(OB_Face face, PS_PrivateRec* priv);
};

// "multi-masters"; any entry may be null.
struct OB_Service_MultiMastersRec {
  OB_Error (*get_mm)(OB_Face face, OB_Multi_Master* master);
  OB_Error (*set_mm_design)(OB_Face face, OB_UInt32 num_coords, OB_Int32* coords);
  OB_Error (*set_mm_blend)(OB_Face face, OB_UInt32 num_coords, OB_Fixed* coords);
  OB_Error (*get_mm_var)(OB_Face face, OB_MM_Var** master);
  OB_Error (*set_var_design)(OB_Face face, OB_UInt32 num_coords, OB_Fixed* coords);
};

// "tt-cmaps": language and format of an SFNT character map.
struct SFNT_CMap_Info {
  OB_UInt32 language;
  OB_Int32 format;
};
struct OB_Service_TTCMapsRec {
  OB_Error (*get_cmap_info)(OB_CharMap charmap, SFNT_CMap_Info* info);
};

// "sfnt-table"
struct OB_Service_SfntTableRec {
  OB_Error (*load_table)(OB_Face face, OB_UInt32 tag, OB_Int32 offset, OB_Byte* buffer,
                         OB_UInt32* length);
  void* (*get_table)(OB_Face face, OB_UInt32 index);
  OB_Error (*table_info)(OB_Face face, OB_UInt32 index, OB_UInt32* tag, OB_UInt32* offset,
                         OB_UInt32* length);
};

// "truetype-engine"
struct OB_Service_TrueTypeEngineRec {
  OB_Int32 engine_type;
};

// "tt-glyf": offset of a glyph's record inside 'glyf', and its length.
struct OB_Service_TTGlyfRec {
  OB_UInt32 (*get_location)(OB_Face face, OB_UInt32 glyph_index, OB_UInt32* length);
};

// "kerning"
struct OB_Service_KerningRec {
  OB_Error (*get_track)(OB_Face face, OB_Fixed point_size, OB_Int32 degree, OB_Fixed* kerning);
};

// "bdf"; any entry may be null.
struct OB_Service_BDFRec {
  OB_Error (*get_charset_id)(OB_Face face, const char** encoding, const char** registry);
  OB_Error (*get_property)(OB_Face face, const char* name, BDF_PropertyRec* property);
};

// "CID"; any entry may be null.
struct OB_Service_CIDRec {
  OB_Error (*get_ros)(OB_Face face, const char** registry, const char** ordering,
                      OB_Int32* supplement);
  OB_Error (*get_is_cid)(OB_Face face, OB_Bool* is_cid);
  OB_Error (*get_cid_from_glyph_index)(OB_Face face, OB_UInt32 glyph_index, OB_UInt32* cid);
};

// "pfr-metrics"
struct OB_Service_PfrMetricsRec {
  OB_Error (*get_metrics)(OB_Face face, OB_UInt32* outline_resolution,
                          OB_UInt32* metrics_resolution, OB_Fixed* x_scale, OB_Fixed* y_scale);
  OB_Error (*get_kerning)(OB_Face face, OB_UInt32 left, OB_UInt32 right, OB_Vector* vector);
  OB_Error (*get_advance)(OB_Face face, OB_UInt32 glyph_index, OB_Pos* advance);
};

// "winfonts"
struct OB_Service_WinFntRec {
  OB_Error (*get_header)(OB_Face face, FNT_Header* header);
};

// "truetypegx-validate", "classickern-validate", "opentype-validate"
struct OB_Service_GXvalidateRec {
  OB_Error (*validate)(OB_Face face, OB_UInt32 flags, OB_Byte** tables, OB_UInt32 table_length);
};
struct OB_Service_CKERNvalidateRec {
  OB_Error (*validate)(OB_Face face, OB_UInt32 flags, OB_Byte** ckern_table);
};
struct OB_Service_OTvalidateRec {
  OB_Error (*validate)(OB_Face face, OB_UInt32 flags, OB_Byte** base, OB_Byte** gdef,
                       OB_Byte** gpos, OB_Byte** gsub, OB_Byte** jstf);
};

// ---- lookups ------------------------------------------------------------------------

// First row of a null-id-terminated list whose id equals service_id; null when none.
const void* OB_ServiceTable_Find(OB_ServiceDesc service_descriptors, const char* service_id);

// The face's driver's answer through its class's get_interface; null when absent.
const void* OB_Face_LookupService(OB_Face face, const char* service_id);

// The same, remembered in one slot of the face's service cache (absent ones too).
const void* OB_Face_LookupServiceCached(OB_Face face, const void* OB_ServiceCacheRec::*slot,
                                        const char* service_id);

// The module's answer, else the first other registered module's answer (table order).
const void* OB_Module_QueryService(OB_Module module, const char* service_id);

// ---- TrueType programs -----------------------------------------------------------------

// True when the length bytes at the stream position hold one of the flagged
// instructions (vector set-up 0x06-0x0B, deltas 0x71-0x75).
bool OB_Bytecode_UsesPatentedOps(OB_Stream stream, OB_UInt32 length);
// The same test over 'fpgm', 'prep' and every glyph program of an SFNT face.
bool OB_Face_HasPatentedHinting(OB_Face face);

#endif
