// The "sfnt" module: its class record, the loader interface the SFNT-based drivers
// call, and the services it offers them.
#include "engine/build_config.h"
#include "engine/service.h"
#include "sfnt/bdf_properties.h"
#include "sfnt/cmap.h"
#include "sfnt/embedded_bitmaps.h"
#include "sfnt/kerning.h"
#include "sfnt/legacy_bitmaps.h"
#include "sfnt/legacy_loader.h"
#include "sfnt/sfnt_internal.h"

namespace {

// Exposes the module by two routes: the module class points at a constant table of loader
// functions, and its get_interface entry turns a service id into a constant record of function
// pointers. The service functions that take a generic OB_Face cast it to SFNT_Face, so they may be
// given just the faces created by SFNT-based drivers. Table queries return pointers into the face
// itself, which die with it. At the legacy level a wider interface takes the place of the common
// one.
OB_Error LoadTable(OB_Face face, OB_UInt32 tag, OB_Int32 offset, OB_Byte* buffer,
                   OB_UInt32* length) {
  return SFNT_Read_Table(reinterpret_cast<SFNT_Face>(face), tag, offset, buffer, length);
}

const OB_Service_SfntTableRec kSfntTableService = {LoadTable, SFNT_Service_Table_By_Index,
                                                   SFNT_Service_Table_Info};
const OB_Service_PsFontNameRec kPsFontNameService = {SFNT_Service_PostScript_Name};
const OB_Service_GlyphDictRec kGlyphDictService = {SFNT_Service_Glyph_Name,
                                                   SFNT_Service_Name_Index};
const OB_Service_BDFRec kBdfService = {SFNT_Service_Charset_Id, SFNT_Bdf_Property};
const OB_Service_TTCMapsRec kTTCMapsService = {SFNT_Service_CMap_Info};

// Searched in this order.
const OB_ServiceDescRec kServices[] = {
    {OB_SERVICE_ID_SFNT_TABLE, &kSfntTableService},
    {OB_SERVICE_ID_POSTSCRIPT_FONT_NAME, &kPsFontNameService},
    {OB_SERVICE_ID_GLYPH_DICT, &kGlyphDictService},
    {OB_SERVICE_ID_BDF, &kBdfService},
    {OB_SERVICE_ID_TT_CMAP, &kTTCMapsService},
#if OMBREL_LEVEL_LEGACY
    {OB_INTERFACE_GLYPH_NAME, &kGlyphDictService},
#endif
    {nullptr, nullptr},
};

}  // namespace

const void* SFNT_Lookup_Service(OB_Module, const char* service_id) {
  // The search receives a bare pointer without a row count, so the null row that closes kServices
  // has to stay last.
  return OB_ServiceTable_Find(kServices, service_id);
}

void* SFNT_Service_Table_By_Index(OB_Face base, OB_UInt32 index) {
  SFNT_Face face = reinterpret_cast<SFNT_Face>(base);
  switch (index) {
    case OB_SFNT_HEAD:
      return &face->header;
    case OB_SFNT_MAXP:
      return &face->max_profile;
    case OB_SFNT_OS2:
      // The face holds an os2 structure whether or not the font has the table, so the version
      // field decides: 0xFFFF means absent, while version 0 is a real table and is returned.
      return ob::sfnt::HasOs2(*face) ? &face->os2 : nullptr;
    case OB_SFNT_HHEA:
      return &face->horizontal;
    case OB_SFNT_VHEA:
      return face->vertical_info ? &face->vertical : nullptr;
    case OB_SFNT_POST:
      return &face->postscript;
    case OB_SFNT_PCLT:
      // The absent marker is 0 here, not 0xFFFF as for OS/2.
      return ob::sfnt::HasPclt(*face) ? &face->pclt : nullptr;
    default:
      return nullptr;
  }
}

// The index is a position in the font's table directory, not one of the OB_SFNT_ constants. A
// caller can count up until OB_Err_Table_Missing: with num_tables 12, indexes 0 to 11 succeed and
// 12 ends the walk.
OB_Error SFNT_Service_Table_Info(OB_Face base, OB_UInt32 index, OB_UInt32* tag, OB_UInt32* offset,
                                 OB_UInt32* length) {
  SFNT_Face face = reinterpret_cast<SFNT_Face>(base);
  if (!tag || !offset || !length) return OB_Err_Invalid_Argument;
  if (index >= face->num_tables) return OB_Err_Table_Missing;
  const SFNT_Table_Entry* entry = &face->dir_tables[index];
  *tag = entry->Tag;
  *offset = entry->Offset;
  *length = entry->Length;
  return OB_Err_Ok;
}

namespace {

// Filled by position, so the order must match the struct. SFNT_Read_Head and SFNT_Read_Maxp share
// a signature, and swapping them would still compile. It must stay constexpr because LegacyBase
// reads it during constant evaluation.
constexpr SFNT_Loader_Interface kSfntInterface = {
    SFNT_Seek_Table,
    SFNT_Open_Face,
    SFNT_Read_Face_Tables,
    SFNT_Release_Face,
    SFNT_Lookup_Service,
    SFNT_Read_Table,
    SFNT_Read_Head,
    SFNT_Read_Metrics_Header,
    SFNT_Read_Cmap_Table,
    SFNT_Read_Maxp,
    SFNT_Read_OS2,
    SFNT_Read_Post_Header,
    SFNT_Read_Names,
    SFNT_Release_Names,
    SFNT_Read_Kern,
    SFNT_Read_Gasp,
    SFNT_Read_PCLT,
    SFNT_Read_Bhed,
    SFNT_Read_Sbit_Glyph,
    SFNT_Post_Glyph_Name,
    SFNT_Post_Release_Names,
    SFNT_Kern_Pair_Value,
    SFNT_Read_Table_Directory,
    SFNT_Locate_Metrics_Table,
    SFNT_Read_Strikes,
    SFNT_Release_Strikes,
    SFNT_Choose_Strike,
    SFNT_Strike_Size_Metrics,
    SFNT_Glyph_Metrics,
};

#if OMBREL_LEVEL_LEGACY
// The common slots with the strike table parsed into records.
constexpr SFNT_Loader_Interface LegacyBase() {
  // Works on a copy, so the common table keeps its own strike functions. The parse, release and
  // size entries share one form of the strike data and have to be replaced together.
  SFNT_Loader_Interface base = kSfntInterface;
  base.read_sbit_glyph = SFNT_EBDT_LoadGlyphBitmap;
  base.read_strike_table = SFNT_EBLC_Parse;
  base.release_strike_table = SFNT_EBLC_Release;
  base.strike_size_metrics = SFNT_EBLC_Strike_Size_Metrics;
  return base;
}

constexpr SFNT_Legacy_Loader_Interface kSfntLegacyInterface = {
    LegacyBase(),           SFNT_Read_CMapDirectory, SFNT_CMapTable_Build,
    SFNT_CMapTable_Release, SFNT_EBLC_PickStrike,
};
#endif

}  // namespace

extern const OB_Module_Class sfnt_module_class = {
    .module_flags = 0,
    .module_size = static_cast<OB_Int32>(sizeof(OB_ModuleRec)),
    .module_name = "sfnt",
    .module_version = 0x10000,
    .module_requires = 0x20000,
#if OMBREL_LEVEL_LEGACY
    .module_interface = &kSfntLegacyInterface,
#else
    .module_interface = &kSfntInterface,
#endif
    .module_init = nullptr,
    .module_done = nullptr,
    .get_interface = SFNT_Lookup_Service,
};
