// The "cff" font driver: class record, services, face set-up (OpenType
// container first, then a bare CFF block), font matrix normalisation, face
// fields, character maps, sizes with the hinter's globals, slots, kerning and
// advances.
#include <string.h>

#include "cff/cff_objects.h"
#include "engine/build_config.h"
#include "engine/face_internal.h"
#include "engine/fixed_point_internal.h"
#include "engine/memory.h"
#include "engine/objects.h"
#include "engine/service.h"
#include "engine/stream_internal.h"
#include "ombrel/fixed_point.h"
#include "psaux/psaux_internal.h"
#if OMBREL_LEVEL_LEGACY
#include "sfnt/legacy_cmap.h"
#include "truetype/driver.h"
#endif

namespace cfg = ombrel::build;

namespace {

// Plugs CFF fonts into the engine: the class record at the end hands out the callbacks, and the
// service table answers queries by name. CFF_Face_Init decides whether the stream is an OpenType
// container or a bare CFF block, loads a CFF_Font into the face's extra field, and lets FillFace
// turn the parsed DICTs into face fields and character maps. Sizes come after the face, since they
// build hinter globals from the font's private DICTs and rescale them with the units per EM that
// FillFace settled. Slots borrow the hinter's glyph operations and pass loads on to CFF_Slot_Load.
// Optional modules may be missing, so hinting and name lookups are tested for before use.
constexpr OB_Fixed kFixedOne = 0x10000;
// Used for a bare CFF font whose top DICT sets no units per EM of its own; a full OpenType face
// takes the value from its header instead.
constexpr OB_UInt32 kPureCffUnitsPerEM = 1000;
constexpr OB_UInt32 kLargeUnitsPerEM = 100000;
constexpr OB_UInt32 kMaxUnitsPerEM = 0xFFFF;  // the face field is 16-bit
constexpr OB_UInt16 kPlatformAppleUnicode = 0;
constexpr OB_UInt16 kPlatformMicrosoft = 3;
constexpr OB_UInt16 kMicrosoftUnicode = 1;
constexpr OB_UInt16 kPlatformAdobe = 7;
enum : OB_UInt16 { kAdobeStandard = 0, kAdobeExpert = 1, kAdobeCustom = 2 };
// Style name given when the full name yields nothing beyond the family name.
constexpr char kRegular[] = "Regular";
constexpr OB_UInt32 kTagOTTO = OB_MAKE_TAG('O', 'T', 'T', 'O');
constexpr OB_UInt32 kTagHead = OB_MAKE_TAG('h', 'e', 'a', 'd');
// Table tags are four characters long, so the trailing space is part of the tag.
constexpr OB_UInt32 kTagCFF = OB_MAKE_TAG('C', 'F', 'F', ' ');

// The cast is valid only while the generic face record is the first member of the CFF face.
CFF_Face FaceOf(OB_Face face) { return reinterpret_cast<CFF_Face>(face); }

// A registry string in the top DICT marks the font as CID-keyed. The charset then holds CIDs
// rather than string ids, which is why callers test this before treating its entries as names.
bool IsCidKeyed(const CFF_Font* font) {
  return font->top_font.font_dict.cid_registry != kCffNoString;
}

// ---- character maps ------------------------------------------------------------------

struct CodeCMap {
  // Has to stay the first member: the callbacks receive a pointer to this base record and cast it
  // to the whole struct.
  OB_CMapRec cmap;
  // Borrowed from the font's encoding, so the map must not outlive the font and has nothing to
  // free.
  const OB_UInt16* codes;  // 256 glyphs per code
};

OB_Error CodeInit(OB_CMap base, void*) {
  auto* cmap = reinterpret_cast<CodeCMap*>(base);
  cmap->codes = CFF_FontOf(base->charmap.face)->encoding.codes;
  return OB_Err_Ok;
}

void CodeDone(OB_CMap base) { reinterpret_cast<CodeCMap*>(base)->codes = nullptr; }

// Codes outside the table give glyph 0, the same answer as a code with no glyph.
OB_UInt32 CodeCharIndex(OB_CMap base, OB_UInt32 code) {
  auto* cmap = reinterpret_cast<CodeCMap*>(base);
  return code < PS_ENCODING_SIZE ? cmap->codes[code] : 0;
}

// Finds the next code above *code that has a glyph, and stores it back. With glyphs at codes 32
// and 65 only, an input of 32 gives 65, and an input of 65 runs off the table, resets *code to 0
// and returns 0. Code 0 itself is not reported, because the search starts one past the input.
OB_UInt32 CodeCharNext(OB_CMap base, OB_UInt32* code) {
  auto* cmap = reinterpret_cast<CodeCMap*>(base);
  // The test on *code matters for the largest 32-bit value: adding 1 wraps c to 0, and without the
  // test the scan would start again from the beginning.
  for (OB_UInt32 c = *code + 1; *code < PS_ENCODING_SIZE && c < PS_ENCODING_SIZE; c++) {
    if (cmap->codes[c]) {
      *code = c;
      return cmap->codes[c];
    }
  }
  *code = 0;
  return 0;
}

// The Unicode record comes first because the class callbacks cast the base map pointer straight to
// this struct. The lookup interface is kept beside it so that later queries need not go back to
// the font.
struct NameUnicodeCMap {
  PS_UnicodesRec unicodes;
  const PS_Names_Interface* psnames;
};

// Callback for the Unicode map builder, with the face as its data pointer. It returns a string
// allocated by CFF_SID_String, which FreeGlyphName gives back; null means the glyph has no usable
// name.
const char* GlyphNameOf(void* data, OB_UInt32 index) {
  auto* face = static_cast<OB_Face>(data);
  CFF_Font* font = CFF_FontOf(face);
  if (!font->charset.sids || index >= font->num_glyphs) return nullptr;
  return CFF_SID_String(font, font->charset.sids[index]);
}

// Frees through the face's memory, which is the same allocator the font uses, since CFF_Face_Init
// copies it from the face.
void FreeGlyphName(void* data, const char* name) {
  OB_Memory_Free(static_cast<OB_Face>(data)->memory, name);
}

// Builds the map by asking for the name of each glyph through the two callbacks above. It fails
// when the font has no charset or the names module is absent, and AddCharmap then simply leaves
// the map out.
OB_Error NameUnicodeInit(OB_CMap base, void*) {
  auto* cmap = reinterpret_cast<NameUnicodeCMap*>(base);
  OB_Face face = base->charmap.face;
  CFF_Font* font = CFF_FontOf(face);
  if (!font->charset.sids || !font->psnames) return OB_Err_Invalid_Argument;
  cmap->psnames = font->psnames;
  return font->psnames->build_unicode_map(face->memory, &cmap->unicodes, font->num_glyphs,
                                          GlyphNameOf, FreeGlyphName, face);
}

OB_UInt32 NameUnicodeCharIndex(OB_CMap base, OB_UInt32 code) {
  auto* cmap = reinterpret_cast<NameUnicodeCMap*>(base);
  return cmap->psnames->unicode_map_lookup(&cmap->unicodes, code);
}

OB_UInt32 NameUnicodeCharNext(OB_CMap base, OB_UInt32* code) {
  auto* cmap = reinterpret_cast<NameUnicodeCMap*>(base);
  return cmap->psnames->unicode_map_next(&cmap->unicodes, code);
}

// The first field is the instance size the engine allocates, so it must be that of the derived
// struct and not of the base record. CMapInfo also compares against this object's address to
// recognise the driver's own maps.
const OB_CMap_ClassRec kCodeCMapClass = {
    static_cast<OB_Int32>(sizeof(CodeCMap)),
    CodeInit,
    CodeDone,
    CodeCharIndex,
    CodeCharNext,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
};

const OB_CMap_ClassRec kNameUnicodeCMapClass = {
    static_cast<OB_Int32>(sizeof(NameUnicodeCMap)),
    NameUnicodeInit,
    PS_CMap_Unicode_Done,
    NameUnicodeCharIndex,
    NameUnicodeCharNext,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
};

// ---- services ----------------------------------------------------------------------------

OB_Error FontInfo(OB_Face face, PS_FontInfoRec* info) {
  CFF_Font* font = CFF_FontOf(face);
  // A face without a parsed font reports success and leaves the output untouched.
  if (!font) return OB_Err_Ok;
  if (!font->font_info) {
    OB_Error error = OB_Err_Ok;
    PS_FontInfoRec* record = ob::New<PS_FontInfoRec>(font->memory, &error);
    if (error) return error;
    const CFF_TopDict& dict = font->top_font.font_dict;
    record->version = CFF_SID_String(font, dict.version);
    record->notice = CFF_SID_String(font, dict.notice);
    record->full_name = CFF_SID_String(font, dict.full_name);
    record->family_name = CFF_SID_String(font, dict.family_name);
    record->weight = CFF_SID_String(font, dict.weight);
    record->italic_angle = dict.italic_angle;
    record->is_fixed_pitch = dict.is_fixed_pitch;
    // The DICT holds 16.16 values; the shift keeps the integer part and rounds down, so -100.5
    // becomes -101.
    record->underline_position = static_cast<OB_Int16>(dict.underline_position >> 16);
    record->underline_thickness = static_cast<OB_UInt16>(dict.underline_thickness >> 16);
    font->font_info = record;
  }
  *info = *font->font_info;
  return OB_Err_Ok;
}

// Reads the flag that FillFace sets for fonts that are not CID-keyed.
OB_Int32 HasGlyphNames(OB_Face face) {
  return (face->face_flags & OB_FACE_FLAG_GLYPH_NAMES) ? 1 : 0;
}

const char* PostScriptName(OB_Face face) {
  CFF_Font* font = CFF_FontOf(face);
  return font ? font->font_name : nullptr;
}

// Writes the name into the caller's buffer, cut to buffer_max. A missing buffer, a missing charset
// or an index past the last glyph still returns success with nothing written, so success alone
// does not prove that a name was delivered.
OB_Error GlyphName(OB_Face face, OB_UInt32 glyph_index, void* buffer, OB_UInt32 buffer_max) {
  CFF_Font* font = CFF_FontOf(face);
  if (!font->psnames) return OB_Err_Unknown_File_Format;
  if (!buffer || buffer_max == 0) return OB_Err_Ok;
  if (!font->charset.sids || glyph_index >= font->num_glyphs) return OB_Err_Ok;
  char* name = CFF_SID_String(font, font->charset.sids[glyph_index]);
  if (name) {
    OB_String_CopyBounded(static_cast<char*>(buffer), name, static_cast<OB_Int32>(buffer_max));
    // The string is a fresh allocation, so it is released once copied.
    ob::Free(font->memory, name);
  }
  return OB_Err_Ok;
}

// Scans the charset in glyph order and returns the first match, so a duplicated name resolves to
// the lowest index. The result 0 also stands for "not found", which callers can't tell apart from
// a match on glyph 0.
OB_UInt32 NameIndex(OB_Face face, const char* glyph_name) {
  CFF_Font* font = CFF_FontOf(face);
  if (!font->psnames || !glyph_name || !font->charset.sids) return 0;
  for (OB_UInt32 g = 0; g < font->num_glyphs; g++) {
    OB_UInt32 sid = font->charset.sids[g];
    // Ids below the standard count come from the names module's own table and are compared in
    // place. Higher ids belong to the font and need an allocated copy, which is freed before the
    // function can return.
    if (sid < kCffStandardStringCount) {
      const char* name = font->psnames->standard_string(sid);
      if (name && strcmp(name, glyph_name) == 0) return g;
    } else {
      char* name = CFF_SID_String(font, sid);
      bool equal = name && strcmp(name, glyph_name) == 0;
      ob::Free(font->memory, name);
      if (equal) return g;
    }
  }
  return 0;
}

// Looks a service up in the "sfnt" module on behalf of this face; null means that the face has no
// such module or the module offers no lookup.
const void* SfntService(OB_Face face, const char* service_id) {
  CFF_Face cface = FaceOf(face);
  if (!cface->sfnt || !cface->sfnt->lookup_service) return nullptr;
  return cface->sfnt->lookup_service(&face->driver->root, service_id);
}

OB_Error CMapInfo(OB_CharMap charmap, SFNT_CMap_Info* info) {
  // Zeroed first, so that the driver's own maps, and faces without the service, answer with
  // language 0 and format 0.
  info->language = 0;
  info->format = 0;
  OB_CMap cmap = reinterpret_cast<OB_CMap>(charmap);
  // Maps made in this driver have no "cmap" subtable behind them and must not be handed to the
  // "sfnt" service.
  if (cmap->clazz == &kCodeCMapClass || cmap->clazz == &kNameUnicodeCMapClass) return OB_Err_Ok;
  auto* service =
      static_cast<const OB_Service_TTCMapsRec*>(SfntService(charmap->face, OB_SERVICE_ID_TT_CMAP));
  if (service && service->get_cmap_info) return service->get_cmap_info(charmap, info);
  return OB_Err_Ok;
}

// The two strings are created on demand and stay cached on the font, so callers receive borrowed
// pointers. Each output pointer may be null. A font that is not CID-keyed is refused as an invalid
// argument.
OB_Error RegistryOrdering(OB_Face face, const char** registry, const char** ordering,
                          OB_Int32* supplement) {
  CFF_Font* font = CFF_FontOf(face);
  if (!font) return OB_Err_Ok;
  if (!IsCidKeyed(font)) return OB_Err_Invalid_Argument;
  const CFF_TopDict& dict = font->top_font.font_dict;
  if (!font->registry) font->registry = CFF_SID_String(font, dict.cid_registry);
  if (!font->ordering) font->ordering = CFF_SID_String(font, dict.cid_ordering);
  if (registry) *registry = font->registry;
  if (ordering) *ordering = font->ordering;
  if (supplement) *supplement = dict.cid_supplement;
  return OB_Err_Ok;
}

OB_Error IsCid(OB_Face face, OB_Bool* is_cid) {
  CFF_Font* font = CFF_FontOf(face);
  if (is_cid) *is_cid = font && IsCidKeyed(font) ? 1 : 0;
  return OB_Err_Ok;
}

// For a CID-keyed font the charset entry of a glyph is its CID, so the conversion is a plain table
// read.
OB_Error CidFromGlyph(OB_Face face, OB_UInt32 glyph_index, OB_UInt32* cid) {
  CFF_Font* font = CFF_FontOf(face);
  if (!font) return OB_Err_Ok;
  // The charset has one entry per glyph of the CharStrings INDEX.
  if (!IsCidKeyed(font) || glyph_index >= font->num_glyphs || !font->charset.sids)
    return OB_Err_Invalid_Argument;
  if (cid) *cid = font->charset.sids[glyph_index];
  return OB_Err_Ok;
}

const OB_Service_PsInfoRec kPsInfoService = {FontInfo, nullptr, HasGlyphNames, nullptr};
const OB_Service_PsFontNameRec kPsNameService = {PostScriptName};
const OB_Service_GlyphDictRec kGlyphDictService = {GlyphName, NameIndex};
const OB_Service_TTCMapsRec kTTCMapsService = {CMapInfo};
const OB_Service_CIDRec kCidService = {RegistryOrdering, IsCid, CidFromGlyph};

// The row of nulls ends the table and has to stay last, because the lookup is given no length.
const OB_ServiceDescRec kServices[] = {
    {OB_SERVICE_ID_XF86_NAME, "CFF"},
    {OB_SERVICE_ID_POSTSCRIPT_INFO, &kPsInfoService},
    {OB_SERVICE_ID_POSTSCRIPT_FONT_NAME, &kPsNameService},
    {OB_SERVICE_ID_GLYPH_DICT, &kGlyphDictService},
    {OB_SERVICE_ID_TT_CMAP, &kTTCMapsService},
    {OB_SERVICE_ID_CID, &kCidService},
    {nullptr, nullptr},
};

// The driver's own table is asked first, so its entries take precedence over services of the same
// name in "sfnt". Without a module only the own table can answer, since the library is reached
// through it.
[[maybe_unused]] const void* CFF_Lookup_Service(OB_Module module, const char* service_id) {
  const void* result = OB_ServiceTable_Find(kServices, service_id);
  if (result || !module) return result;
  OB_Module sfnt = KZ_OB_Get_Module(module->library, "sfnt");
  if (!sfnt || !sfnt->clazz->module_interface) return nullptr;
  auto* sfnt_if = static_cast<const SFNT_Loader_Interface*>(sfnt->clazz->module_interface);
  return sfnt_if->lookup_service ? sfnt_if->lookup_service(module, service_id) : nullptr;
}

#if OMBREL_LEVEL_LEGACY
// The legacy class has no service list: interface names go to the "sfnt" module.
const void* CFF_Legacy_Get_Interface(OB_Module module, const char* name) {
  if (!module) return nullptr;
  OB_Module sfnt = KZ_OB_Get_Module(module->library, "sfnt");
  if (!sfnt || !sfnt->clazz->module_interface) return nullptr;
  auto* sfnt_if = static_cast<const SFNT_Loader_Interface*>(sfnt->clazz->module_interface);
  return sfnt_if->lookup_service ? sfnt_if->lookup_service(module, name) : nullptr;
}

// OpenType faces answer from the "sfnt" module's legacy maps; the maps a bare CFF
// font makes from its own encoding answer through their class.
OB_UInt32 CFF_Legacy_Char_Index(OB_CharMap charmap, OB_UInt32 code) {
  if (SFNT_Legacy_IsCharMap(charmap)) return TT_CharMap_MapCode(charmap, code);
  return OB_CMap_ClassCharIndex(charmap, code);
}
#endif

// ---- faces --------------------------------------------------------------------------------

// The part of the full name after the family name, or null.
char* StyleFromNames(OB_Memory memory, const char* family, const char* full) {
  // Walks both names together, skipping spaces and hyphens on either side. Family "Foo Sans" with
  // full name "Foo-Sans Bold" gives "Bold": the separators are stepped over one at a time, and the
  // copy starts where the family runs out. Identical names, or letters that differ before the
  // family ends, give null.
  const char* f = full;
  const char* m = family;
  while (*f) {
    if (*f == *m) {
      f++;
      // Separators in the full name are skipped before the end of the family is tested, which
      // keeps a leading space or hyphen out of the style.
      m++;
    } else if (*f == ' ' || *f == '-') {
      f++;
    } else if (*m == ' ' || *m == '-') {
      m++;
    } else if (!*m) {
      return CFF_Strdup(memory, f);
    } else {
      return nullptr;
    }
  }
  return nullptr;
}

bool StartsWith(const char* s, const char* prefix) {
  return s && strncmp(s, prefix, strlen(prefix)) == 0;
}

// Divides matrix and offset by |yy| so that yy becomes 1.0; a zero yy leaves
// them as they are.
OB_Fixed NormaliseMatrix(OB_Matrix* m, OB_Vector* offset) {
  // The magnitude is used so that the sign survives: a yy of -0.5 becomes -1.0 and a flipped
  // matrix stays flipped. The divisor is returned so that the caller can correct the units per EM
  // by the same factor; 1.0 means nothing changed.
  OB_Fixed t = m->yy < 0 ? -m->yy : m->yy;
  if (t == kFixedOne || t == 0) return kFixedOne;
  m->xx = KZ_OB_DivFix(m->xx, t);
  m->yx = KZ_OB_DivFix(m->yx, t);
  m->xy = KZ_OB_DivFix(m->xy, t);
  m->yy = KZ_OB_DivFix(m->yy, t);
  offset->x = KZ_OB_DivFix(offset->x, t);
  offset->y = KZ_OB_DivFix(offset->y, t);
  return t;
}

// The result of the creation is ignored, so a caller that needs the map starts *acmap at null and
// tests it afterwards.
void AddCharmap(OB_Face face, OB_CMap_Class clazz, OB_UInt32 encoding, OB_UInt16 platform,
                OB_UInt16 encoding_id, OB_CMap* acmap) {
  OB_CharMapRec charmap = {face, encoding, platform, encoding_id};
  OB_CMap_Create(clazz, nullptr, &charmap, acmap);  // a failed map is left out
}

// Settles units per EM and matrices for the top DICT first, then for the sub-fonts, which build on
// the top values. Only when pure_cff is set are metrics, names and style taken from the CFF data;
// otherwise the "sfnt" tables have already supplied them. That includes an OpenType file without a
// "head" table, so pure_cff and sfnt_face can both be true.
OB_Error FillFace(CFF_Face face, CFF_Font* cff, bool pure_cff, bool sfnt_face) {
  OB_Face root = &face->root;
  OB_Memory memory = root->memory;
  CFF_TopDict* dict = &cff->top_font.font_dict;
  bool cid_keyed = IsCidKeyed(cff);

  // Glyph names need the names module, so a name-keyed font can't be served without it; a
  // CID-keyed font can.
  if (!cid_keyed && !cff->psnames) return OB_Err_Unknown_File_Format;

  // A top DICT with its own FontMatrix has its units per EM set by it.
  bool top_has_matrix = dict->units_per_em != 0;
  // Fills in the default only after top_has_matrix has been taken, since from here on the field is
  // no longer zero and could not tell the two cases apart.
  if (dict->units_per_em == 0)
    dict->units_per_em = pure_cff ? kPureCffUnitsPerEM : face->header.unitsPerEm;
  // Dividing the matrix by t calls for dividing the units per EM by t as well, or glyphs would
  // change size. With yy at 0.5 and 1000 units, yy becomes 1.0 and the units become 2000.
  OB_Fixed t = NormaliseMatrix(&dict->font_matrix, &dict->font_offset);
  if (t != kFixedOne)
    dict->units_per_em =
        static_cast<OB_UInt32>(KZ_OB_DivFix(static_cast<OB_Int32>(dict->units_per_em), t));
  dict->font_offset.x >>= 16;
  dict->font_offset.y >>= 16;

  for (OB_UInt32 i = cff->num_subfonts; i-- > 0;) {
    CFF_TopDict* sub = &cff->subfonts[i]->font_dict;
    OB_UInt32 top_upem = dict->units_per_em;
    // Three cases follow: the sub-font has the only matrix and keeps it; both have one and the two
    // are combined; or the sub-font has none and inherits the top DICT's values.
    if (sub->units_per_em && !top_has_matrix) {
      // Without a top FontMatrix the sub-font's own matrix is the whole transform.
    } else if (sub->units_per_em) {
      // The smaller of the two unit counts serves as the common scale, or 1 if either is not above
      // 1. Top 1000 and sub-font 2000 give s = 1000 and 2000 * 1000 / 1000 = 2000 units; top 1 and
      // sub-font 1000 give s = 1 and 1000 units.
      OB_Int32 s =
          top_upem > 1 && sub->units_per_em > 1
              ? static_cast<OB_Int32>(top_upem < sub->units_per_em ? top_upem : sub->units_per_em)
              : 1;
      OB_Matrix_MultiplyScaled(&dict->font_matrix, &sub->font_matrix, s);
      // Uses the top matrix, not the product just stored in the sub-font, because the offset still
      // has to pass through the top transform only.
      OB_Vector_TransformScaled(&sub->font_offset, &dict->font_matrix, s);
      sub->units_per_em = static_cast<OB_UInt32>(KZ_OB_MulDiv(
          static_cast<OB_Int32>(sub->units_per_em), static_cast<OB_Int32>(top_upem), s));
    } else {
      sub->font_matrix = dict->font_matrix;
      sub->font_offset = dict->font_offset;
      sub->units_per_em = top_upem;
    }
    // The product of two matrices need not have a yy of 1.0, so each sub-font is normalised again
    // and its units corrected by its own factor.
    OB_Fixed ts = NormaliseMatrix(&sub->font_matrix, &sub->font_offset);
    if (ts != kFixedOne) {
      OB_UInt32 upem =
          static_cast<OB_UInt32>(KZ_OB_DivFix(static_cast<OB_Int32>(sub->units_per_em), ts));
      if (upem > kLargeUnitsPerEM) upem = (upem + 500) / 1000;
      sub->units_per_em = upem;
    }
    sub->font_offset.x >>= 16;
    sub->font_offset.y >>= 16;
  }

  if (pure_cff) {
    root->num_faces = static_cast<OB_Int32>(cff->num_faces);
    root->num_glyphs = static_cast<OB_Int32>(cid_keyed && cff->charset.cids ? cff->charset.max_cid
                                                                            : cff->num_glyphs);
    // The minimum edges round down and the maximum edges round up, so the integer box encloses the
    // fractional one: 10.25 becomes 10 as a minimum and 11 as a maximum. The sums are done in 64
    // bits because adding 0xFFFF to a large 16.16 value could overflow 32 bits.
    root->bbox.xMin = dict->font_bbox.xMin >> 16;
    root->bbox.yMin = dict->font_bbox.yMin >> 16;
    root->bbox.xMax =
        static_cast<OB_Int32>((static_cast<OB_Int64>(dict->font_bbox.xMax) + 0xFFFF) >> 16);
    root->bbox.yMax =
        static_cast<OB_Int32>((static_cast<OB_Int64>(dict->font_bbox.yMax) + 0xFFFF) >> 16);
    // Larger values do not fit the face's 16-bit field and are clamped.
    root->units_per_EM = static_cast<OB_UInt16>(
        dict->units_per_em > kMaxUnitsPerEM ? kMaxUnitsPerEM : dict->units_per_em);
    root->ascender = static_cast<OB_Int16>(root->bbox.yMax);
    root->descender = static_cast<OB_Int16>(root->bbox.yMin);
    // Line height is 1.2 em, raised to the box height if that is larger. With 1000 units the start
    // value is 1200; an ascender of 950 and a descender of -300 lift it to 1250.
    OB_Int32 height = root->units_per_EM * 12 / 10;
    if (height < root->ascender - root->descender) height = root->ascender - root->descender;
    root->height = static_cast<OB_Int16>(height);
    root->underline_position = static_cast<OB_Int16>(dict->underline_position >> 16);
    root->underline_thickness = static_cast<OB_Int16>(dict->underline_thickness >> 16);

    root->family_name = CFF_Strdup(memory, cff->font_name);
    char* style = nullptr;
    if (cff->font_name) {
      // Both strings are temporary copies. StyleFromNames returns its own allocation, so they can
      // be freed while the style lives on in the face.
      char* full = CFF_SID_String(cff, dict->full_name);
      char* family = CFF_SID_String(cff, dict->family_name);
      const char* family_or_name = family ? family : cff->font_name;
      if (full) style = StyleFromNames(memory, family_or_name, full);
      ob::Free(memory, full);
      ob::Free(memory, family);
    } else {
      root->family_name = CFF_SID_String(cff, dict->cid_font_name);
    }
    // The fallback is duplicated rather than pointed to, so that style_name is a heap string in
    // either case.
    root->style_name = style ? style : CFF_Strdup(memory, kRegular);

    root->face_flags |= OB_FACE_FLAG_SCALABLE | OB_FACE_FLAG_HORIZONTAL | OB_FACE_FLAG_HINTER;
    if (dict->is_fixed_pitch) root->face_flags |= OB_FACE_FLAG_FIXED_WIDTH;
    if (sfnt_face) root->face_flags |= OB_FACE_FLAG_SFNT;
    root->style_flags = 0;
    if (dict->italic_angle) root->style_flags |= OB_STYLE_FLAG_ITALIC;
    // The weight string has to match exactly, while the style name only has to begin with the
    // word. "Bold Italic" therefore counts as bold through its style, whereas "Semi Bold" does
    // not.
    char* weight = CFF_SID_String(cff, dict->weight);
    if (weight) {
      if (strcmp(weight, "Bold") == 0 || strcmp(weight, "Black") == 0)
        root->style_flags |= OB_STYLE_FLAG_BOLD;
      ob::Free(memory, weight);
    }
    if (!(root->style_flags & OB_STYLE_FLAG_BOLD) &&
        (StartsWith(root->style_name, "Bold") || StartsWith(root->style_name, "Black")))
      root->style_flags |= OB_STYLE_FLAG_BOLD;
  }

  // Set for OpenType faces too, since the names come from the CFF charset; HasGlyphNames reports
  // this flag.
  if (!cid_keyed) root->face_flags |= OB_FACE_FLAG_GLYPH_NAMES;
  if (pure_cff && cid_keyed) root->face_flags |= OB_FACE_FLAG_CID_KEYED;

  // Character maps. At the legacy level an OpenType face keeps the "sfnt" module's
  // maps only.
  if (cfg::kLegacy && sfnt_face) return OB_Err_Ok;
  // Looks through the maps already on the face, so that a Unicode map is synthesised from glyph
  // names only when the container brought none.
  bool has_unicode = false;
  for (OB_Int32 i = 0; i < root->num_charmaps; i++) {
    OB_CharMap cm = root->charmaps[i];
    if ((cm->platform_id == kPlatformMicrosoft && cm->encoding_id == kMicrosoftUnicode) ||
        cm->platform_id == kPlatformAppleUnicode)
      has_unicode = true;
  }
  if (!has_unicode) {
    // A bare CID-keyed font has no glyph names to derive Unicode values from, so it ends up
    // without a map.
    if (pure_cff && cid_keyed) return OB_Err_Ok;
    OB_CMap cmap = nullptr;
    AddCharmap(root, &kNameUnicodeCMapClass, OB_ENCODING_UNICODE, kPlatformMicrosoft,
               kMicrosoftUnicode, &cmap);
    // The new map becomes the active one only if nothing is selected yet.
    if (cmap && !root->charmap) root->charmap = &cmap->charmap;
  }
  // Encoding offsets 0 and 1 are the format's numbers for the predefined Standard and Expert
  // encodings; a larger value is the position of a table in the font, hence custom.
  if (cff->encoding.count > 0) {
    OB_UInt32 tag = OB_ENCODING_ADOBE_CUSTOM;
    OB_UInt16 id = kAdobeCustom;
    if (cff->encoding.offset == 0) {
      tag = OB_ENCODING_ADOBE_STANDARD;
      id = kAdobeStandard;
    } else if (cff->encoding.offset == 1) {
      tag = OB_ENCODING_ADOBE_EXPERT;
      id = kAdobeExpert;
    }
    AddCharmap(root, &kCodeCMapClass, tag, kPlatformAdobe, id, nullptr);
  }
  return OB_Err_Ok;
}

// Opens the stream as an OpenType container first and falls back to a bare CFF block. The "sfnt"
// module is required even for bare fonts, while the names and hinter modules may be absent and are
// stored as null.
OB_Error CFF_Face_Init(OB_Stream stream, OB_Face face, OB_Int32 face_index, OB_Int32 num_params,
                       OB_Parameter* params) {
  CFF_Face cface = FaceOf(face);
  OB_Library library = face->driver->root.library;
  auto* sfnt =
      static_cast<const SFNT_Loader_Interface*>(OB_Library_FindModuleInterface(library, "sfnt"));
  if (!sfnt) return OB_Err_Unknown_File_Format;
  auto* psnames = static_cast<const PS_Names_Interface*>(
      OB_Module_QueryService(&face->driver->root, PS_SERVICE_ID_POSTSCRIPT_CMAPS));
  auto* pshinter =
      static_cast<const PSH_Interface*>(OB_Library_FindModuleInterface(library, "pshinter"));

  OB_Error error = OB_Stream_SetPos(stream, 0);
  if (error) return error;
  bool pure_cff = true;
  bool sfnt_face = false;
  error = sfnt->open_face(stream, cface, face_index, num_params, params);
  // A refused allocation is reported, not taken for a file of another format.
  if (error == OB_Err_Out_Of_Memory) return error;
  // Not a container: the failed attempt may have moved the stream, so it is rewound before the CFF
  // loader reads from it.
  if (error) {
    error = OB_Stream_SetPos(stream, 0);
    if (error) return error;
  } else {
    if (cface->format_tag != kTagOTTO) return OB_Err_Unknown_File_Format;
    // A negative index only asks for information, which open_face has already supplied for a
    // container, so no CFF_Font is created.
    if (face_index < 0) return OB_Err_Ok;
    // A face of an OpenType collection is opened by its own index; the CFF
    // block of each font then holds that font alone.
    OB_Int32 num_faces = cface->ttc_header.count > 0 ? cface->ttc_header.count : 1;
    if (face_index >= num_faces) return OB_Err_Invalid_Argument;
    sfnt_face = true;
    OB_UInt32 length = 0;
    // seek_table returns an error code, so zero means that "head" exists and the full set of
    // tables is read. Without it only the character maps are read, and pure_cff stays true so that
    // FillFace takes the rest from the CFF data.
    if (!sfnt->seek_table(cface, kTagHead, stream, &length)) {
      pure_cff = false;
      error = sfnt->read_face_tables(stream, cface, face_index, num_params, params);
    } else {
      error = sfnt->read_cmap_table(cface, stream);
    }
    if (error) return error;
    // Comes after the table reads above, which use the same stream: the loader has to start at the
    // beginning of the CFF table.
    error = sfnt->seek_table(cface, kTagCFF, stream, &length);
    if (error) return error;
  }

  OB_Int32 cff_face_index = sfnt_face ? 0 : face_index;
  error = OB_Err_Ok;
  CFF_Font* cff = ob::New<CFF_Font>(face->memory, &error);
  if (error) return error;
  cff->memory = face->memory;
  // Attached before loading, so that CFF_Face_Done can find and release the font even if the load
  // stops half-way.
  cface->extra = cff;
  cff->psnames = psnames;
  cff->pshinter = pshinter;
  error = CFF_Font_Load(library, stream, cff_face_index, cff, pure_cff ? 1 : 0);
  if (error) return error;
  // An ask-only open of a bare CFF answers the face count without a parsed font.
  if (face_index < 0) {
    face->num_faces = static_cast<OB_Int32>(cff->num_faces);
    return OB_Err_Ok;
  }
  face->face_index = face_index;
  // FillFace sets this field again for fonts whose fields come from the CFF data.
  face->num_glyphs = static_cast<OB_Int32>(cff->num_glyphs);
  return FillFace(cface, cff, pure_cff, sfnt_face);
}

// Copes with a face whose set-up stopped early: each part is tested before it is released. The
// font's contents go first, then the record itself, and the pointer is cleared so that nothing can
// reach it afterwards.
void CFF_Face_Done(OB_Face face) {
  if (!face) return;
  CFF_Face cface = FaceOf(face);
  if (cface->sfnt && cface->sfnt->release_face) cface->sfnt->release_face(cface);
  CFF_Font* cff = static_cast<CFF_Font*>(cface->extra);
  if (cff) {
    CFF_Font_Release(cff);
    OB_Memory_Free(face->memory, cff);
    cface->extra = nullptr;
  }
}

// ---- sizes and slots ------------------------------------------------------------------------

void PrivateToPS(const CFF_SubFont* sub, PS_PrivateRec* priv) {
  memset(priv, 0, sizeof(*priv));
  const CFF_PrivateDict& cp = sub->private_dict;
  priv->num_blue_values = cp.num_blue_values;
  priv->num_other_blues = cp.num_other_blues;
  priv->num_family_blues = cp.num_family_blues;
  priv->num_family_other_blues = cp.num_family_other_blues;
  // Each copy loop stops at the stored count or at a fixed limit, whichever comes first: 14 for
  // blue zones, 10 for other blues and 13 for stem snaps.
  for (OB_UInt32 i = 0; i < cp.num_blue_values && i < 14; i++)
    priv->blue_values[i] = static_cast<OB_Int16>(cp.blue_values[i]);
  for (OB_UInt32 i = 0; i < cp.num_other_blues && i < 10; i++)
    priv->other_blues[i] = static_cast<OB_Int16>(cp.other_blues[i]);
  for (OB_UInt32 i = 0; i < cp.num_family_blues && i < 14; i++)
    priv->family_blues[i] = static_cast<OB_Int16>(cp.family_blues[i]);
  for (OB_UInt32 i = 0; i < cp.num_family_other_blues && i < 10; i++)
    priv->family_other_blues[i] = static_cast<OB_Int16>(cp.family_other_blues[i]);
  priv->blue_scale = cp.blue_scale;
  priv->blue_shift = cp.blue_shift;
  priv->blue_fuzz = cp.blue_fuzz;
  priv->std_hw = static_cast<OB_UInt16>(cp.standard_width);
  priv->std_vw = static_cast<OB_UInt16>(cp.standard_height);
  priv->num_stem_snap_h = cp.num_snap_widths;
  priv->num_stem_snap_v = cp.num_snap_heights;
  for (OB_UInt32 i = 0; i < cp.num_snap_widths && i < 13; i++)
    priv->stem_snap_h[i] = static_cast<OB_Int16>(cp.snap_widths[i]);
  for (OB_UInt32 i = 0; i < cp.num_snap_heights && i < 13; i++)
    priv->stem_snap_v[i] = static_cast<OB_Int16>(cp.snap_heights[i]);
  priv->force_bold = cp.force_bold;
  priv->language_group = cp.language_group;
  priv->lenIV = cp.lenIV;
}

// Creates one set of hinter globals for the top font and one per sub-font. Without a hinter it
// succeeds with no globals, and the size functions below then skip their hinting work.
OB_Error CFF_Size_Init(OB_Size size) {
  auto* csize = reinterpret_cast<CFF_SizeRec*>(size);
  csize->strike_index = kCffNoStrike;
  PSH_Globals_Ops* ops = CFF_Size_Find_Hinter_Globals(size);
  if (!ops) return OB_Err_Ok;
  CFF_Font* cff = CFF_FontOf(size->face);
  OB_Memory memory = size->face->memory;
  OB_Error error = OB_Err_Ok;
  auto* globals = ob::New<CFF_HinterGlobals>(memory, &error);
  if (error) return error;
  // Stored before the sets are made, so that CFF_Size_Done can dispose of those that exist if a
  // later one fails.
  size->internal = globals;
  PS_PrivateRec priv;
  PrivateToPS(&cff->top_font, &priv);
  error = ops->make(memory, &priv, &globals->top);
  // The error is tested before i is decremented, so the loop stops at the first failure.
  for (OB_UInt32 i = cff->num_subfonts; !error && i-- > 0;) {
    PrivateToPS(cff->subfonts[i], &priv);
    error = ops->make(memory, &priv, &globals->subs[i]);
  }
  return error;
}

// Each pointer is cleared after disposal, so a second call would find nothing left to dispose of.
void CFF_Size_Done(OB_Size size) {
  PSH_Globals_Ops* ops = CFF_Size_Find_Hinter_Globals(size);
  auto* globals = static_cast<CFF_HinterGlobals*>(size->internal);
  if (!ops || !globals) return;
  if (globals->top) ops->dispose(globals->top);
  globals->top = nullptr;
  for (PSH_Globals& sub : globals->subs) {
    if (sub) ops->dispose(sub);
    sub = nullptr;
  }
}

// Passes the current scale in size->metrics to the hinter, so it has to run after those metrics
// have been updated.
void Rescale(OB_Size size) {
  PSH_Globals_Ops* ops = CFF_Size_Find_Hinter_Globals(size);
  auto* globals = static_cast<CFF_HinterGlobals*>(size->internal);
  if (!ops || !globals) return;
  CFF_Font* cff = CFF_FontOf(size->face);
  OB_Fixed x_scale = size->metrics.x_scale;
  OB_Fixed y_scale = size->metrics.y_scale;
  if (globals->top) ops->rescale(globals->top, x_scale, y_scale, 0, 0);
  OB_UInt32 top_upem = cff->top_font.font_dict.units_per_em;
  for (OB_UInt32 i = 0; i < cff->num_subfonts; i++) {
    if (!globals->subs[i]) continue;
    OB_UInt32 sub_upem = cff->subfonts[i]->font_dict.units_per_em;
    OB_Fixed sx = x_scale, sy = y_scale;
    // The size's scale refers to the top font's units, so a sub-font with other units needs it
    // converted. Top 1000 and sub-font 2000 turn a scale of 0x10000 into 0x8000. Zero units are
    // skipped, which avoids a division by zero.
    if (sub_upem && sub_upem != top_upem) {
      sx = KZ_OB_MulDiv(sx, static_cast<OB_Int32>(top_upem), static_cast<OB_Int32>(sub_upem));
      sy = KZ_OB_MulDiv(sy, static_cast<OB_Int32>(top_upem), static_cast<OB_Int32>(sub_upem));
    }
    ops->rescale(globals->subs[i], sx, sy, 0, 0);
  }
}

OB_Error CFF_Size_Select(OB_Size size, OB_UInt32 strike_index) {
  reinterpret_cast<CFF_SizeRec*>(size)->strike_index = strike_index;
  // The strike's metrics have to be in place before Rescale reads them.
  OB_Size_UseStrike(size->face, static_cast<OB_Int32>(strike_index));
  Rescale(size);
  return OB_Err_Ok;
}

OB_Error CFF_Size_Request(OB_Size size, OB_Size_Request req) {
  auto* csize = reinterpret_cast<CFF_SizeRec*>(size);
  CFF_Face face = FaceOf(size->face);
  // With embedded bitmaps, a matching strike wins (choose_strike returns 0 on success). Otherwise
  // any earlier strike is forgotten and the request is met by scaling outlines.
  if (face->root.face_flags & OB_FACE_FLAG_FIXED_SIZES) {
    OB_UInt32 strike_index = kCffNoStrike;
    if (face->sfnt && face->sfnt->choose_strike &&
        !face->sfnt->choose_strike(face, req, &strike_index))
      return CFF_Size_Select(size, strike_index);
    csize->strike_index = kCffNoStrike;
  }
  OB_Size_ComputeRequest(size->face, req);
  Rescale(size);
  return OB_Err_Ok;
}

// Null when the face has no font or no hinter interface. A result that is not null therefore also
// proves that the font and its hinter pointer exist, and callers rely on this by testing the
// module before they touch either.
OB_Module HinterModule(OB_Face face) {
  CFF_Font* cff = CFF_FontOf(face);
  if (!cff || !cff->pshinter) return nullptr;
  return KZ_OB_Get_Module(face->driver->root.library, "pshinter");
}

OB_Error CFF_Slot_Init(OB_GlyphSlot slot) {
  OB_Module module = HinterModule(slot->face);
  CFF_Font* cff = CFF_FontOf(slot->face);
  if (module && cff->pshinter->get_t2_hint_ops)
    slot->internal->glyph_hints = cff->pshinter->get_t2_hint_ops(module);
  return OB_Err_Ok;
}

void CFF_Slot_Done(OB_GlyphSlot slot) {
  // Only the reference is dropped; the operations table came from the hinter module.
  if (slot->internal) slot->internal->glyph_hints = nullptr;
}

OB_Error CFF_Slot_Load_Glyph(OB_GlyphSlot slot, OB_Size size, OB_UInt32 glyph_index,
                             OB_Int32 load_flags) {
  if (!slot) return OB_Err_Invalid_Slot_Handle;
  // The two tests keep size and flags in agreement: no size implies unscaled and unhinted, and an
  // unscaled load ignores the size. After them, a size that is not null means a scaled load, and
  // it must belong to the slot's own face.
  if (!size) load_flags |= OB_LOAD_NO_SCALE | OB_LOAD_NO_HINTING;
  if (load_flags & OB_LOAD_NO_SCALE) size = nullptr;
  if (size && size->face != slot->face) return OB_Err_Invalid_Face_Handle;
  return CFF_Slot_Load(slot, size, glyph_index, load_flags);
}

[[maybe_unused]] OB_Error CFF_Face_Get_Kerning(OB_Face face, OB_UInt32 left, OB_UInt32 right,
                                               OB_Vector* kerning) {
  CFF_Face cface = FaceOf(face);
  // Cleared first, so a face without a kerning lookup reports zero; only the horizontal component
  // is ever filled in.
  kerning->x = 0;
  kerning->y = 0;
  if (cface->sfnt && cface->sfnt->kern_pair_value)
    kerning->x = cface->sfnt->kern_pair_value(cface, left, right);
  return OB_Err_Ok;
}

// Loads the glyphs one after another into the face's own slot, which overwrites whatever the
// caller had there. An error ends the loop, and the advances written before it stay in the array.
OB_Error CFF_Face_Get_Advances(OB_Face face, OB_UInt32 first, OB_UInt32 count, OB_Int32 flags,
                               OB_Fixed* advances) {
  OB_GlyphSlot slot = face->glyph;
  if (!slot) return OB_Err_Invalid_Slot_Handle;
  for (OB_UInt32 i = 0; i < count; i++) {
    OB_Error error = CFF_Slot_Load_Glyph(slot, face->size, first + i, flags | OB_LOAD_ADVANCE_ONLY);
    if (error) return error;
    advances[i] =
        (flags & OB_LOAD_VERTICAL_LAYOUT) ? slot->linearVertAdvance : slot->linearHoriAdvance;
  }
  return OB_Err_Ok;
}

}  // namespace

// Has external linkage, unlike the helpers above. Null means that there is no hinter or that it
// offers no globals, and the size functions treat this as hinting being unavailable.
PSH_Globals_Ops* CFF_Size_Find_Hinter_Globals(OB_Size size) {
  OB_Module module = HinterModule(size->face);
  CFF_Font* cff = CFF_FontOf(size->face);
  return module && cff->pshinter->get_globals_ops ? cff->pshinter->get_globals_ops(module)
                                                  : nullptr;
}

// ---- class record ---------------------------------------------------------------------------

extern const OB_Driver_Class cff_driver_class = {
    .root =
        {
            .module_flags =
                OB_MODULE_FONT_DRIVER | OB_MODULE_DRIVER_SCALABLE | OB_MODULE_DRIVER_HAS_HINTER,
            .module_size = sizeof(OB_DriverRec),
            .module_name = "cff",
            .module_version = 0x10000,
            .module_requires = 0x20000,
            .module_interface = nullptr,
            .module_init = nullptr,
            .module_done = nullptr,
#if OMBREL_LEVEL_LEGACY
            .get_interface = CFF_Legacy_Get_Interface,
#else
            .get_interface = CFF_Lookup_Service,
#endif
        },
    .face_object_size = sizeof(CFF_FaceRec),
    .size_object_size = sizeof(CFF_SizeRec),
    .slot_object_size = sizeof(CFF_GlyphSlotRec),
    .init_face = CFF_Face_Init,
    .done_face = CFF_Face_Done,
    .init_size = CFF_Size_Init,
    .done_size = CFF_Size_Done,
    .init_slot = CFF_Slot_Init,
    .done_slot = CFF_Slot_Done,
#if OMBREL_LEVEL_LEGACY
    .set_char_sizes = ob::CharSizesByRequest<CFF_Size_Request>,
    .set_pixel_sizes = ob::PixelSizesByRequest<CFF_Size_Request>,
#endif
    .load_glyph = CFF_Slot_Load_Glyph,
#if OMBREL_LEVEL_LEGACY
    .get_char_index = CFF_Legacy_Char_Index,
    .get_kerning = TT_Legacy_Get_Kerning,
#else
    .get_kerning = CFF_Face_Get_Kerning,
#endif
    .attach_file = nullptr,
    .get_advances = CFF_Face_Get_Advances,
#if !OMBREL_LEVEL_LEGACY
    .request_size = CFF_Size_Request,
    .select_size = CFF_Size_Select,
#endif
};
