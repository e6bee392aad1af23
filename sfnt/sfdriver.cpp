// The "sfnt" module: its class record, the loader interface the SFNT-based drivers
// call, and the services it offers them.
#include <string.h>

#include "sfnt/sfobjs.h"

namespace {

// Service records, entries in the order the core calls them.
struct SfntTableService {
  OB_Error (*load_table)(OB_Face face, OB_UInt32 tag, OB_Int32 offset, OB_Byte* buffer,
                         OB_UInt32* length);
  // The pointer leads into the face, so the caller must not free it or keep it after the face is
  // closed.
  void* (*get_table)(OB_Face face, OB_UInt32 index);
  // Takes a directory position, whereas get_table takes an OB_SFNT_ constant; the two index ranges
  // are unrelated.
  OB_Error (*table_info)(OB_Face face, OB_UInt32 index, OB_UInt32* tag, OB_UInt32* offset,
                         OB_UInt32* length);
};
struct PsFontNameService {
  const char* (*get_ps_font_name)(OB_Face face);
};
struct GlyphDictService {
  OB_Error (*get_name)(OB_Face face, OB_UInt32 glyph_index, void* buffer, OB_UInt32 buffer_max);
  OB_UInt32 (*name_index)(OB_Face face, const char* glyph_name);
};
struct BdfService {
  OB_Error (*get_charset_id)(OB_Face face, const char** encoding, const char** registry);
  OB_Error (*get_property)(OB_Face face, const char* name, void* property);
};
struct TTCMapsService {
  OB_Error (*get_cmap_info)(OB_CharMap charmap, void* info);
};

// Adapts the argument type: the service record needs a function taking OB_Face, and
// SFNT_Read_Table takes SFNT_Face. Calling through a cast function pointer instead would be
// undefined behaviour.
OB_Error LoadTable(OB_Face face, OB_UInt32 tag, OB_Int32 offset, OB_Byte* buffer,
                   OB_UInt32* length) {
  return SFNT_Read_Table(reinterpret_cast<SFNT_Face>(face), tag, offset, buffer, length);
}

const SfntTableService kSfntTableService = {LoadTable, SFNT_Service_Table_By_Index,
                                            SFNT_Service_Table_Info};
const PsFontNameService kPsFontNameService = {SFNT_Service_PostScript_Name};
// Glyph names of 'post', the 'BDF ' properties and the character-map queries
// are filled in by the files that read those tables.
const GlyphDictService kGlyphDictService = {nullptr, nullptr};
const BdfService kBdfService = {nullptr, nullptr};
const TTCMapsService kTTCMapsService = {nullptr};

// The record's type is lost in the void pointer, so the id alone tells a caller which struct to
// cast to. Each id must stay paired with its own record type.
struct ServiceRow {
  const char* id;
  const void* service;
};

// The lookup loops over the array itself, so it knows the length and needs no closing null row.
// The ids differ from each other, so row order does not affect the result.
const ServiceRow kServices[] = {
    {"sfnt-table", &kSfntTableService},
    {"postscript-font-name", &kPsFontNameService},
    {"glyph-dict", &kGlyphDictService},
    {"bdf", &kBdfService},
    {"tt-cmaps", &kTTCMapsService},
};

}  // namespace

const void* SFNT_Lookup_Service(OB_Module module, const char* service_id) {
  // strcmp must not be given a null pointer, so a missing id is answered like an unknown one.
  if (!service_id) return nullptr;
  for (const ServiceRow& row : kServices)
    if (strcmp(row.id, service_id) == 0) return row.service;
  return nullptr;
}

// Null stands both for a table the font lacks and for an index not listed here; callers cannot
// tell the two apart.
void* SFNT_Service_Table_By_Index(OB_Face base, OB_UInt32 index) {
  SFNT_Face face = reinterpret_cast<SFNT_Face>(base);
  switch (index) {
    case OB_SFNT_HEAD:
      return &face->header;
    case OB_SFNT_MAXP:
      return &face->max_profile;
    case OB_SFNT_OS2:
      // The structure is part of the face even without the table, so its address proves nothing.
      // Version 0xFFFF marks it as absent; version 0 counts as present.
      return face->os2.version == 0xFFFF ? nullptr : &face->os2;
    case OB_SFNT_HHEA:
      return &face->horizontal;
    case OB_SFNT_VHEA:
      // Horizontal metrics are returned without a test, but the vertical header counts just when
      // vertical_info is set.
      return face->vertical_info ? &face->vertical : nullptr;
    case OB_SFNT_POST:
      return &face->postscript;
    case OB_SFNT_PCLT:
      // For this table 0 is the mark of absence, the reverse of the OS/2 case above.
      return face->pclt.Version == 0 ? nullptr : &face->pclt;
    default:
      return nullptr;
  }
}

OB_Error SFNT_Service_Table_Info(OB_Face base, OB_UInt32 index, OB_UInt32* tag,
                                 OB_UInt32* offset, OB_UInt32* length) {
  SFNT_Face face = reinterpret_cast<SFNT_Face>(base);
  // Checked before anything is written, so on this error or a missing table the outputs keep their
  // old values.
  if (!tag || !offset || !length) return OB_Err_Invalid_Argument;
  // The last valid index is num_tables - 1: with 9 tables, 8 succeeds and 9 fails.
  if (index >= face->num_tables) return OB_Err_Table_Missing;
  const SFNT_Table_Entry* entry = &face->dir_tables[index];
  *tag = entry->Tag;
  *offset = entry->Offset;
  *length = entry->Length;
  return OB_Err_Ok;
}

namespace {

// Entries are matched to the struct's members by position, so adding or moving one means changing
// the same place in both.
const SFNT_Loader_Interface kSfntInterface = {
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
    nullptr, /* read_kern */
    SFNT_Read_Gasp,
    SFNT_Read_PCLT,
    SFNT_Read_Bhed,
    nullptr, /* read_sbit_glyph */
    nullptr, /* glyph_name_from_post */
    nullptr, /* release_post_names */
    nullptr, /* kern_pair_value */
    SFNT_Read_Table_Directory,
    SFNT_Locate_Metrics_Table,
    nullptr, /* read_strike_table */
    nullptr, /* release_strike_table */
    nullptr, /* choose_strike */
    nullptr, /* strike_size_metrics */
    SFNT_Glyph_Metrics,
};

}  // namespace

// A namespace-scope const has internal linkage by default; extern makes the record visible to
// other files. The init and done hooks are null, and the size is that of a plain OB_ModuleRec, so
// the module adds no state of its own.
extern const OB_Module_Class sfnt_module_class = {
    .module_flags = 0,
    .module_size = static_cast<OB_Int32>(sizeof(OB_ModuleRec)),
    .module_name = "sfnt",
    .module_version = 0x10000,
    .module_requires = 0x20000,
    .module_interface = &kSfntInterface,
    .module_init = nullptr,
    .module_done = nullptr,
    .get_interface = SFNT_Lookup_Service,
};
