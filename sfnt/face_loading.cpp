// The font header and collections, the table directory, raw table access, face
// loading in its fixed order (with the names, flags, strikes and public metrics)
// and the release of everything loaded.
#include "engine/stream_internal.h"
#include "sfnt/sfnt_internal.h"

#include "engine/build_config.h"
#include "engine/byte_view.h"
#include "engine/face_internal.h"
#include "engine/memory.h"
#include "engine/objects.h"
#include "ombrel/incremental.h"
#include "sfnt/bdf_properties.h"
#include "sfnt/cmap.h"
#include "sfnt/kerning.h"
#include "sfnt/legacy_cmap.h"

namespace cfg = ombrel::build;

namespace {

constexpr OB_UInt32 kTagTrue = OB_MAKE_TAG('t', 'r', 'u', 'e');
constexpr OB_UInt32 kTagOtto = OB_MAKE_TAG('O', 'T', 'T', 'O');
constexpr OB_UInt32 kTagTyp1 = OB_MAKE_TAG('t', 'y', 'p', '1');
constexpr OB_UInt32 kTagGlyf = OB_MAKE_TAG('g', 'l', 'y', 'f');
constexpr OB_UInt32 kTagCff = OB_MAKE_TAG('C', 'F', 'F', ' ');
constexpr OB_UInt32 kTagHead = OB_MAKE_TAG('h', 'e', 'a', 'd');
constexpr OB_UInt32 kTagBhed = OB_MAKE_TAG('b', 'h', 'e', 'd');
constexpr OB_UInt32 kTagSing = OB_MAKE_TAG('S', 'I', 'N', 'G');
constexpr OB_UInt32 kTagMeta = OB_MAKE_TAG('M', 'E', 'T', 'A');
constexpr OB_UInt32 kHeadMagic = 0x5F0F3CF5;
constexpr OB_UInt32 kHeadMinLength = 54;
constexpr OB_UInt32 kDirEntrySize = 16;
// Format tags of a font header besides the tags above: TrueType 1.0, and the
// version 2.0 some fonts carry.
constexpr OB_UInt32 kFormatVersion1 = 0x00010000;
constexpr OB_UInt32 kFormatVersion2 = 0x00020000;
// Version of the one-font collection header made for a plain font file.
constexpr OB_UInt32 kCollectionVersion1 = 0x00010000;

// Open parameters: ignore the typographic family or subfamily names.
constexpr OB_UInt32 kParamIgnoreTypographicFamily = OB_MAKE_TAG('i', 'g', 'p', 'f');
constexpr OB_UInt32 kParamIgnoreTypographicSubfamily = OB_MAKE_TAG('i', 'g', 'p', 's');

// 'OS/2' fsSelection bits.
constexpr OB_UInt16 kFsSelectionItalic = 0x1;
constexpr OB_UInt16 kFsSelectionBold = 0x20;
constexpr OB_UInt16 kFsSelectionWws = 0x100;  // names 1 and 2 follow the WWS model
constexpr OB_UInt16 kFsSelectionOblique = 0x200;
// 'head' macStyle bits.
constexpr OB_UInt16 kMacStyleBold = 0x1;
constexpr OB_UInt16 kMacStyleItalic = 0x2;
// 'post' format without glyph names.
constexpr OB_UInt32 kPostFormat3 = 0x00030000;
// The legacy level's public height of a font without line gap, in per cent of
// its ascender - descender.
constexpr OB_Int32 kLegacyGaplessHeightPercent = 115;

void ParseEntry(const OB_Byte* p, SFNT_Table_Entry* entry) {
  entry->Tag = ob::PeekU32(p);
  entry->CheckSum = ob::PeekU32(p + 4);
  entry->Offset = ob::PeekU32(p + 8);
  entry->Length = ob::PeekU32(p + 12);
}

bool InsideStream(const SFNT_Table_Entry& entry, OB_Stream stream) {
  return static_cast<OB_UInt64>(entry.Offset) + entry.Length <= stream->size;
}

// Walks the raw directory once: drops entries outside the file and checks the
// font header's length and magic number. Also tells whether any entry is usable.
OB_Error VerifyDirectory(OB_Stream stream, OB_UInt32 start, OB_UInt16 num_tables,
                         OB_UInt16* akept) {
  bool has_head = false, has_sing = false, has_meta = false;
  OB_UInt16 kept = 0;
  OB_Error error = OB_Stream_SetPos(stream, start + 12);
  if (error) return error;
  for (OB_UInt32 i = 0; i < num_tables; i++) {
    OB_Byte raw[kDirEntrySize];
    if (OB_Stream_ReadBytes(stream, raw, kDirEntrySize)) break;
    SFNT_Table_Entry entry;
    ParseEntry(raw, &entry);
    if (!InsideStream(entry, stream)) continue;
    kept++;
    if (entry.Tag == kTagHead || entry.Tag == kTagBhed) {
      if (entry.Length < kHeadMinLength) return OB_Err_Table_Missing;
      OB_Byte magic[4];
      error = OB_Stream_ReadBytesAt(stream, entry.Offset + 12, magic, 4);
      if (error || ob::PeekU32(magic) != kHeadMagic) return OB_Err_Table_Missing;
      // Back to the next entry (inside the file: the entry just read ends there).
      error = OB_Stream_SetPos(stream, start + 12 + kDirEntrySize * (i + 1));
      if (error) return error;
      has_head = true;
    } else if (entry.Tag == kTagSing) {
      has_sing = true;
    } else if (entry.Tag == kTagMeta) {
      has_meta = true;
    }
  }
  *akept = kept;
  if (kept == 0) return OB_Err_Unknown_File_Format;
  if (has_head || (has_sing && has_meta)) return OB_Err_Ok;
  return OB_Err_Table_Missing;
}

bool HasIncrementalMetrics(SFNT_Face face) {
  if constexpr (!cfg::kCurrent) return false;
  const auto* incr = static_cast<const OB_Incremental_InterfaceRec*>(
      face->root.internal ? face->root.internal->incremental_interface : nullptr);
  return incr && incr->funcs && incr->funcs->get_glyph_metrics;
}

// The loaders whose table errors the face forgives still report a refused
// allocation: an open that lost memory on the way must not look complete.
OB_Error Forgiven(OB_Error error) { return error == OB_Err_Out_Of_Memory ? error : OB_Err_Ok; }

struct EncodingRow {
  OB_Int32 platform_id;
  OB_Int32 encoding_id;  // -1 matches any
  OB_UInt32 encoding;
};

const EncodingRow kEncodings[] = {
    {2, -1, OB_ENCODING_UNICODE},  {0, -1, OB_ENCODING_UNICODE}, {1, 0, OB_ENCODING_APPLE_ROMAN},
    {3, 0, OB_ENCODING_MS_SYMBOL}, {3, 10, OB_ENCODING_UNICODE}, {3, 1, OB_ENCODING_UNICODE},
    {3, 2, OB_ENCODING_SJIS},      {3, 3, OB_ENCODING_GB2312},   {3, 4, OB_ENCODING_BIG5},
    {3, 5, OB_ENCODING_WANSUNG},   {3, 6, OB_ENCODING_JOHAB},
};

// Family and style names from the naming table.
OB_Error ChooseNames(SFNT_Face face, bool ignore_pref_family, bool ignore_pref_subfamily) {
  OB_FaceRec* root = &face->root;
  // Tries the name ids in order (0 ends the list) until one is found.
  auto pick = [face](char** out, const OB_UInt16* ids) -> OB_Error {
    for (; *ids; ids++) {
      OB_Error error = SFNT_Face_Name_By_Id(face, *ids, out);
      if (error) return error;
      if (*out) break;
    }
    return OB_Err_Ok;
  };
  const OB_UInt16 kTypographicFamily = 16, kTypographicSubfamily = 17;
  const OB_UInt16 kWwsFamily = 21, kWwsSubfamily = 22;
  const OB_UInt16 kFamily = 1, kSubfamily = 2;
  OB_UInt16 family_ids[4] = {0, 0, 0, 0};
  OB_UInt16 style_ids[4] = {0, 0, 0, 0};
  int nf = 0, ns = 0;
  // The legacy level knows only the family and subfamily names.
  if constexpr (cfg::kLegacy) {
    ignore_pref_family = true;
    ignore_pref_subfamily = true;
  }

  bool wws = false;
  if constexpr (cfg::kCurrent)
    wws = !(ob::sfnt::HasOs2(*face) && (face->os2.fsSelection & kFsSelectionWws));
  if (wws) {
    family_ids[nf++] = kWwsFamily;
    style_ids[ns++] = kWwsSubfamily;
  }
  if (!ignore_pref_family) family_ids[nf++] = kTypographicFamily;
  if (!ignore_pref_subfamily) style_ids[ns++] = kTypographicSubfamily;
  family_ids[nf] = kFamily;
  style_ids[ns] = kSubfamily;

  OB_Error error = pick(&root->family_name, family_ids);
  if (error) return error;
  return pick(&root->style_name, style_ids);
}

// One bitmap-size record per strike, from the strikes' size metrics.
OB_Error MakeStrikes(SFNT_Face face) {
  OB_FaceRec* root = &face->root;
  const OB_UInt32 count = face->sbit_num_strikes;
  OB_Int64 em = face->header.unitsPerEm;
  OB_Int64 avg = face->os2.xAvgCharWidth;
  if (em == 0 || !ob::sfnt::HasOs2(*face)) {
    em = 1;
    avg = 0;
  }
  OB_Error error = 0;
  OB_Bitmap_Size* sizes =
      ob::NewArray<OB_Bitmap_Size>(root->memory, static_cast<OB_Int32>(count), &error);
  if (error) return error;
  for (OB_UInt32 i = 0; i < count; i++) {
    OB_Size_Metrics metrics = {};
    error = face->sfnt->strike_size_metrics(face, i, &metrics);
    if (error) {
      OB_Memory_Free(root->memory, sizes);
      return error;
    }
    OB_Bitmap_Size* size = &sizes[i];
    if constexpr (cfg::kLegacy) {
      // The legacy level gives each strike as its ppemX by ppemY pixels.
      size->width = static_cast<OB_Int16>(metrics.x_ppem);
      size->height = static_cast<OB_Int16>(metrics.y_ppem);
      continue;
    }
    size->height = static_cast<OB_Int16>(metrics.height >> 6);
    size->width = static_cast<OB_Int16>((metrics.x_ppem * avg + em / 2) / em);
    size->size = static_cast<OB_Pos>(metrics.y_ppem) << 6;
    size->x_ppem = static_cast<OB_Pos>(metrics.x_ppem) << 6;
    size->y_ppem = static_cast<OB_Pos>(metrics.y_ppem) << 6;
  }
  root->available_sizes = sizes;
  root->num_fixed_sizes = static_cast<OB_Int32>(count);
  root->face_flags |= OB_FACE_FLAG_FIXED_SIZES;
  return OB_Err_Ok;
}

}  // namespace

OB_UInt32 SFNT_Encoding_For_Platform(OB_UInt16 platform_id, OB_UInt16 encoding_id) {
  for (const EncodingRow& row : kEncodings) {
    if (row.platform_id == platform_id && (row.encoding_id == -1 || row.encoding_id == encoding_id))
      return row.encoding;
  }
  return OB_ENCODING_NONE;
}

// ---- font header and directory ------------------------------------------------------

OB_Error SFNT_Read_Collection_Header(OB_Stream stream, SFNT_Face face) {
  SFNT_Collection_Header* ttc = &face->ttc_header;
  OB_Memory memory = stream->memory;
  ttc->tag = 0;
  ttc->version = 0;
  ttc->count = 0;

  const OB_UInt32 start = OB_Stream_GetPos(stream);
  OB_Error error = 0;
  const OB_UInt32 tag = OB_Stream_FetchBE32(stream, &error);
  if (error) return error;
  if (tag != kFormatVersion1 && tag != SFNT_TAG_TTCF && tag != kTagOtto && tag != kTagTrue &&
      tag != kTagTyp1 && tag != kFormatVersion2)
    return OB_Err_Unknown_File_Format;

  ttc->tag = SFNT_TAG_TTCF;
  if (tag == SFNT_TAG_TTCF) {
    error = OB_Stream_OpenFrame(stream, 8);
    if (error) return error;
    ttc->version = OB_Frame_TakeBE32(stream);
    const OB_Int32 count = static_cast<OB_Int32>(OB_Frame_TakeBE32(stream));
    OB_Stream_CloseFrame(stream);
    // The offsets must fit in the file before anything is allocated for them.
    const OB_UInt32 pos = OB_Stream_GetPos(stream);
    if (count < 0 || static_cast<OB_UInt32>(count) > (stream->size - pos) / 4)
      return OB_Err_Invalid_Stream_Operation;
    ttc->count = count;
    if (count == 0) return OB_Err_Ok;
    ttc->offsets = ob::NewArray<OB_UInt32>(memory, count, &error);
    if (error) return error;
    error = OB_Stream_OpenFrame(stream, 4 * static_cast<OB_UInt32>(count));
    if (error) return error;
    for (OB_Int32 i = 0; i < count; i++) ttc->offsets[i] = OB_Frame_TakeBE32(stream);
    OB_Stream_CloseFrame(stream);
    return OB_Err_Ok;
  }
  ttc->version = kCollectionVersion1;
  ttc->offsets = ob::NewArray<OB_UInt32>(memory, 1, &error);
  if (error) return error;
  ttc->count = 1;
  ttc->offsets[0] = start;
  return OB_Err_Ok;
}

// The open parameters are read by SFNT_Read_Face_Tables.
OB_Error SFNT_Open_Face(OB_Stream stream, SFNT_Face face, OB_Int32 face_index, OB_Int32,
                        OB_Parameter*) {
  OB_Library library = face->root.driver->root.library;
  if (!face->sfnt) {
    face->sfnt =
        static_cast<const SFNT_Loader_Interface*>(OB_Library_FindModuleInterface(library, "sfnt"));
    if (!face->sfnt) return OB_Err_Invalid_File_Format;
    face->goto_table = face->sfnt->seek_table;
  }
  // The glyph-name service lives in another module: ask the driver, then the rest
  // of the library.
  face->psnames = OB_Module_QueryService(&face->root.driver->root, "postscript-cmaps");

  OB_Error error = SFNT_Read_Collection_Header(stream, face);
  if (error) return error;
  if (face_index < 0) face_index = 0;
  if (face_index >= face->ttc_header.count) return OB_Err_Invalid_Argument;

  error = OB_Stream_SetPos(stream, face->ttc_header.offsets[face_index]);
  if (error) return error;
  error = face->sfnt->read_table_directory(face, stream);
  if (error) return error;

  face->root.num_faces = face->ttc_header.count;
  face->root.face_index = face_index;
  return OB_Err_Ok;
}

OB_Error SFNT_Read_Table_Directory(SFNT_Face face, OB_Stream stream) {
  OB_Memory memory = stream->memory;
  const OB_UInt32 start = OB_Stream_GetPos(stream);
  OB_Error error = 0;
  const OB_UInt32 format_tag = OB_Stream_FetchBE32(stream, &error);
  if (error) return error;
  error = OB_Stream_OpenFrame(stream, 8);
  if (error) return error;
  const OB_UInt16 num_tables = OB_Frame_TakeBE16(stream);
  OB_Stream_CloseFrame(stream);  // search range, entry selector and range shift unused

  OB_UInt16 kept = 0;
  error = VerifyDirectory(stream, start, num_tables, &kept);
  if (error) return error;

  face->format_tag = format_tag;
  face->dir_tables = ob::NewArray<SFNT_Table_Entry>(memory, kept, &error);
  if (error) return error;
  face->num_tables = kept;
  error = OB_Stream_SetPos(stream, start + 12);
  if (!error) error = OB_Stream_OpenFrame(stream, kDirEntrySize * num_tables);
  if (error) return error;
  OB_UInt16 n = 0;
  for (OB_UInt32 i = 0; i < num_tables && n < kept; i++) {
    SFNT_Table_Entry entry;
    ParseEntry(stream->cursor + kDirEntrySize * i, &entry);
    if (InsideStream(entry, stream)) face->dir_tables[n++] = entry;
  }
  OB_Stream_CloseFrame(stream);
  return OB_Err_Ok;
}

SFNT_Table_Entry* SFNT_Find_Table_Entry(SFNT_Face face, OB_UInt32 tag) {
  for (OB_UInt32 i = 0; i < face->num_tables; i++) {
    SFNT_Table_Entry* entry = &face->dir_tables[i];
    if (entry->Tag == tag && entry->Length != 0) return entry;
  }
  return nullptr;
}

OB_Error SFNT_Seek_Table(SFNT_Face face, OB_UInt32 tag, OB_Stream stream, OB_UInt32* length) {
  SFNT_Table_Entry* entry = SFNT_Find_Table_Entry(face, tag);
  if (!entry) return OB_Err_Table_Missing;
  if (length) *length = entry->Length;
  return OB_Stream_SetPos(stream, entry->Offset);
}

OB_Error SFNT_Read_Table(SFNT_Face face, OB_UInt32 tag, OB_Int32 offset, OB_Byte* buffer,
                         OB_UInt32* length) {
  OB_Stream stream = face->root.stream;
  OB_Int64 pos = offset;
  OB_UInt32 size = 0;
  if (tag == 0) {
    size = stream->size;
  } else {
    SFNT_Table_Entry* entry = SFNT_Find_Table_Entry(face, tag);
    if (!entry) return OB_Err_Table_Missing;
    size = entry->Length;
    pos += entry->Offset;
  }
  if (length) {
    if (*length == 0) {
      *length = size;
      return OB_Err_Ok;
    }
    size = *length;
  }
  if (pos < 0 || pos > 0xFFFFFFFF) return OB_Err_Invalid_Stream_Operation;
  if (!buffer) return OB_Err_Invalid_Argument;
  return OB_Stream_ReadBytesAt(stream, static_cast<OB_UInt32>(pos), buffer, size);
}

// ---- face loading -----------------------------------------------------------------

namespace {

struct NameOptions {
  bool ignore_typographic_family = false;
  bool ignore_typographic_subfamily = false;
};

NameOptions ReadNameOptions(OB_Int32 num_params, const OB_Parameter* params) {
  NameOptions options;
  if constexpr (cfg::kCurrent) {
    for (OB_Int32 i = 0; params && i < num_params; i++) {
      if (params[i].tag == kParamIgnoreTypographicFamily) options.ignore_typographic_family = true;
      if (params[i].tag == kParamIgnoreTypographicSubfamily)
        options.ignore_typographic_subfamily = true;
    }
  }
  return options;
}

// A font with outlines has 'glyf' or 'CFF ', or its host supplies the glyphs.
bool HasOutlineTables(SFNT_Face face) {
  bool incremental = false;
  if constexpr (cfg::kCurrent)
    incremental = face->root.internal && face->root.internal->incremental_interface;
  return incremental || SFNT_Find_Table_Entry(face, kTagGlyf) ||
         SFNT_Find_Table_Entry(face, kTagCff);
}

// The font header: a font without outlines may have the bitmap header 'bhed'
// instead of 'head' (*is_bhed). A zero unitsPerEm is refused either way.
OB_Error ReadFontHeader(SFNT_Face face, OB_Stream stream, bool has_outline, bool* is_bhed) {
  const SFNT_Loader_Interface* sfnt = face->sfnt;
  *is_bhed = false;
  if (!has_outline && sfnt->read_bhed) *is_bhed = sfnt->read_bhed(face, stream) == OB_Err_Ok;
  if (!*is_bhed) {
    const OB_Error error = sfnt->read_head(face, stream);
    if (error) return error;
  }
  return face->header.unitsPerEm == 0 ? OB_Err_Invalid_Table : OB_Err_Ok;
}

// The legacy level requires 'maxp', 'cmap', the names and 'post': the first error
// ends the opening. Its 'cmap' step makes the unchecked character maps of every
// encoding record (no 'cmap' gives OB_Err_Legacy_CMap_Missing).
OB_Error ReadLegacyGlyphTables(SFNT_Face face, OB_Stream stream) {
  const SFNT_Loader_Interface* sfnt = face->sfnt;
  OB_Error error = sfnt->read_maxp(face, stream);
#if OMBREL_LEVEL_LEGACY
  if (!error) error = SFNT_Read_CMapDirectory(face, stream);
#endif
  if (!error) error = sfnt->read_cmap_table(face, stream);
  if (!error) error = sfnt->read_names(face, stream);
  if (!error) error = sfnt->read_post(face, stream);
  return error;
}

// 'maxp', 'cmap', the names and 'post', whose table errors the face forgives;
// *post_error keeps what 'post' gave (its glyph names count only when it loaded).
OB_Error ReadGlyphTables(SFNT_Face face, OB_Stream stream, OB_Error* post_error) {
  if constexpr (cfg::kLegacy) return ReadLegacyGlyphTables(face, stream);
  const SFNT_Loader_Interface* sfnt = face->sfnt;
  OB_Error error = Forgiven(sfnt->read_maxp(face, stream));
  if (!error) error = Forgiven(sfnt->read_cmap_table(face, stream));
  if (!error) error = Forgiven(sfnt->read_names(face, stream));
  if (error) return error;
  *post_error = sfnt->read_post(face, stream);
  return Forgiven(*post_error) ? *post_error : OB_Err_Ok;
}

// 'hhea' and 'hmtx'. Either missing fails the face unless its host supplies the
// metrics (then it has no metrics entries of its own); an Apple 'true' font
// without 'hhea' counts as a font without outlines, except at the legacy level,
// which requires the header of every font.
OB_Error ReadHorizontalMetrics(SFNT_Face face, OB_Stream stream, bool* has_outline) {
  const SFNT_Loader_Interface* sfnt = face->sfnt;
  OB_Error missing;
  OB_Error error = sfnt->read_metrics_header(face, stream, 0);
  if (error == OB_Err_Table_Missing) {
    if (face->format_tag == kTagTrue && !cfg::kLegacy) {
      *has_outline = false;
      return OB_Err_Ok;
    }
    missing = OB_Err_Horiz_Header_Missing;
  } else if (error) {
    return error;
  } else {
    error = sfnt->locate_metrics_table(face, stream, 0);
    if (error != OB_Err_Table_Missing) return error;
    missing = OB_Err_Hmtx_Table_Missing;
  }
  if (!HasIncrementalMetrics(face)) return missing;
  face->horizontal.numberOfHMetrics = 0;
  return OB_Err_Ok;
}

// 'vhea' and 'vmtx': optional; the face is vertical when both are there.
OB_Error ReadVerticalMetrics(SFNT_Face face, OB_Stream stream) {
  const SFNT_Loader_Interface* sfnt = face->sfnt;
  OB_Error error = sfnt->read_metrics_header(face, stream, 1);
  if (!error) {
    error = sfnt->locate_metrics_table(face, stream, 1);
    if (!error) face->vertical_info = 1;
  }
  return error == OB_Err_Table_Missing ? OB_Err_Ok : error;
}

// 'OS/2': a missing table is marked absent; the legacy level requires it.
OB_Error ReadOs2(SFNT_Face face, OB_Stream stream) {
  const OB_Error error = face->sfnt->read_os2(face, stream);
  if (error != OB_Err_Table_Missing || cfg::kLegacy) return error;
  face->os2.version = ob::sfnt::kOs2Absent;
  return OB_Err_Ok;
}

// The metrics and 'OS/2' of a font with a 'head'; a bitmap-only font's 'OS/2' is
// not read: it counts as absent.
OB_Error ReadMetricTables(SFNT_Face face, OB_Stream stream, bool is_bhed, bool* has_outline) {
  if (is_bhed) {
    face->os2.version = ob::sfnt::kOs2Absent;
    return OB_Err_Ok;
  }
  OB_Error error = ReadHorizontalMetrics(face, stream, has_outline);
  if (!error) error = ReadVerticalMetrics(face, stream);
  if (!error) error = ReadOs2(face, stream);
  return error;
}

// The strike table, 'PCLT', 'gasp' and 'kern'. Only the older level requires
// strikes of a font without outlines.
OB_Error ReadOptionalTables(SFNT_Face face, OB_Stream stream, bool has_outline) {
  const SFNT_Loader_Interface* sfnt = face->sfnt;
  OB_Error error;
  if (sfnt->read_strike_table) {
    error = sfnt->read_strike_table(face, stream);
    if (error == OB_Err_Table_Missing) {
      if constexpr (!cfg::kCurrent) {
        if (!has_outline) return error;
      }
    } else if (error) {
      return error;
    }
  }

  error = sfnt->read_pclt(face, stream);
  if (error == OB_Err_Table_Missing)
    face->pclt.Version = ob::sfnt::kPcltAbsent;
  else if (error)
    return error;

  error = Forgiven(sfnt->read_gasp(face, stream));
  if (!error && sfnt->read_kern) error = Forgiven(sfnt->read_kern(face, stream));
  return error;
}

void SetFaceFlags(SFNT_Face face, bool has_outline, OB_Error post_error) {
  OB_Int32 flags = face->root.face_flags;
  if (has_outline) flags |= OB_FACE_FLAG_SCALABLE;
  flags |= OB_FACE_FLAG_SFNT | OB_FACE_FLAG_HORIZONTAL;
  // The legacy level claims glyph names for every face.
  if (cfg::kLegacy || (post_error == OB_Err_Ok && face->postscript.FormatType != kPostFormat3))
    flags |= OB_FACE_FLAG_GLYPH_NAMES;
  if (face->postscript.isFixedPitch) flags |= OB_FACE_FLAG_FIXED_WIDTH;
  if (face->vertical_info) flags |= OB_FACE_FLAG_VERTICAL;
  if (face->kern_avail_bits) flags |= OB_FACE_FLAG_KERNING;
  face->root.face_flags = flags;
}

// Bold and italic from 'OS/2' in a font with outlines, from macStyle otherwise.
// The current level also takes the oblique bit as italic.
void SetStyleFlags(SFNT_Face face, bool has_outline) {
  OB_Int32 style = 0;
  if (has_outline && ob::sfnt::HasOs2(*face)) {
    OB_UInt16 italic_bits = kFsSelectionItalic;
    if constexpr (cfg::kCurrent) italic_bits |= kFsSelectionOblique;
    if (face->os2.fsSelection & italic_bits) style |= OB_STYLE_FLAG_ITALIC;
    if (face->os2.fsSelection & kFsSelectionBold) style |= OB_STYLE_FLAG_BOLD;
  } else {
    if (face->header.macStyle & kMacStyleBold) style |= OB_STYLE_FLAG_BOLD;
    if (face->header.macStyle & kMacStyleItalic) style |= OB_STYLE_FLAG_ITALIC;
  }
  face->root.style_flags = style;
}

// Character maps with their encodings: a bad 'cmap' header leaves the face
// without maps.
OB_Error MakeCharmaps(SFNT_Face face) {
  OB_FaceRec* root = &face->root;
  const OB_Error error = Forgiven(SFNT_Build_Charmaps(face));
  if (error) return error;
  for (OB_Int32 i = 0; i < root->num_charmaps; i++) {
    OB_CharMap charmap = root->charmaps[i];
    charmap->encoding = SFNT_Encoding_For_Platform(charmap->platform_id, charmap->encoding_id);
  }
  return OB_Err_Ok;
}

// The public metrics of a scalable face, in font units.
void SetScalableMetrics(SFNT_Face face) {
  OB_FaceRec* root = &face->root;
  root->bbox.xMin = face->header.xMin;
  root->bbox.yMin = face->header.yMin;
  root->bbox.xMax = face->header.xMax;
  root->bbox.yMax = face->header.yMax;
  root->units_per_EM = face->header.unitsPerEm;
  root->ascender = face->horizontal.ascender;
  root->descender = face->horizontal.descender;
  const OB_Int32 line_gap = face->horizontal.lineGap;
  OB_Int32 height = OB_Int32{root->ascender} - root->descender + line_gap;
  // Without a line gap the legacy level adds 15 per cent of the font's extent.
  if (cfg::kLegacy && line_gap == 0) height = (kLegacyGaplessHeightPercent * height + 50) / 100;
  root->height = static_cast<OB_Int16>(height);
  root->max_advance_width = static_cast<OB_Int16>(face->horizontal.advanceWidthMax);
  root->max_advance_height =
      face->vertical_info ? static_cast<OB_Int16>(face->vertical.advanceHeightMax) : root->height;
  root->underline_thickness = face->postscript.underlineThickness;
  // The legacy level gives the top of the underline as 'post' stores it.
  root->underline_position = cfg::kLegacy
                                 ? face->postscript.underlinePosition
                                 : static_cast<OB_Int16>(face->postscript.underlinePosition -
                                                         face->postscript.underlineThickness / 2);
}

}  // namespace

OB_Error SFNT_Read_Face_Tables(OB_Stream stream, SFNT_Face face, OB_Int32, OB_Int32 num_params,
                               OB_Parameter* params) {
  OB_FaceRec* root = &face->root;
  const NameOptions names = ReadNameOptions(num_params, params);
  bool has_outline = HasOutlineTables(face);
  bool is_bhed;
  OB_Error error = ReadFontHeader(face, stream, has_outline, &is_bhed);
  if (error) return error;
  OB_Error post_error = OB_Err_Ok;
  error = ReadGlyphTables(face, stream, &post_error);
  if (!error) error = ReadMetricTables(face, stream, is_bhed, &has_outline);
  if (!error) error = ReadOptionalTables(face, stream, has_outline);
  if (error) return error;

  root->family_name = nullptr;
  root->style_name = nullptr;
  root->num_glyphs = face->max_profile.numGlyphs;
  error = ChooseNames(face, names.ignore_typographic_family, names.ignore_typographic_subfamily);
  if (error) return error;
  SetFaceFlags(face, has_outline, post_error);
  SetStyleFlags(face, has_outline);
  // The legacy level has made its maps with the required tables.
  if constexpr (!cfg::kLegacy) {
    error = MakeCharmaps(face);
    if (error) return error;
  }

  if (face->sbit_num_strikes) {
    error = MakeStrikes(face);
    if (error) return error;
  }
  // A face with neither strikes nor outlines is still taken as scalable.
  if (!(root->face_flags & (OB_FACE_FLAG_FIXED_SIZES | OB_FACE_FLAG_SCALABLE)))
    root->face_flags |= OB_FACE_FLAG_SCALABLE;
  if (root->face_flags & OB_FACE_FLAG_SCALABLE) SetScalableMetrics(face);
  return OB_Err_Ok;
}

void SFNT_Release_Face(SFNT_Face face) {
  if (!face) return;
  OB_Memory memory = face->root.memory;
  OB_Stream stream = face->root.stream;
  const SFNT_Loader_Interface* sfnt = face->sfnt;

  if (sfnt) {
    if (sfnt->release_post_names) sfnt->release_post_names(face);
    if (sfnt->release_strike_table) sfnt->release_strike_table(face);
  }
  SFNT_Release_Bdf_Props(face);
  SFNT_Release_Kern(face);

  ob::Free(memory, face->ttc_header.offsets);
  face->ttc_header.count = 0;
  ob::Free(memory, face->dir_tables);
  face->num_tables = 0;
  if (stream) OB_Stream_FreeExtracted(stream, &face->cmap_table);
  face->cmap_table = nullptr;
  face->cmap_size = 0;
  if (stream) {
    OB_Stream_FreeExtracted(stream, &face->horz_metrics);
    OB_Stream_FreeExtracted(stream, &face->vert_metrics);
  }
  face->horz_metrics = nullptr;
  face->vert_metrics = nullptr;
  face->horz_metrics_size = 0;
  face->vert_metrics_size = 0;
  if (face->vertical_info) {
    ob::Free(memory, face->vertical.long_metrics);
    ob::Free(memory, face->vertical.short_metrics);
    face->vertical_info = 0;
  }
  ob::Free(memory, face->gasp.gaspRanges);
  face->gasp.numRanges = 0;
  if (sfnt && sfnt->release_names) sfnt->release_names(face);
  ob::Free(memory, face->root.family_name);
  ob::Free(memory, face->root.style_name);
  ob::Free(memory, face->root.available_sizes);
  face->root.num_fixed_sizes = 0;
  ob::Free(memory, face->postscript_name);
  face->sfnt = nullptr;
}
