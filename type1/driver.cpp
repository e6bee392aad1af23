// The "type1" font driver: class record, services, face set-up (names, metrics,
// character maps) and release, sizes with the hinter's globals, and slots with
// the hinter's Type 1 operations.
#include <string.h>

#include "engine/build_config.h"
#include "engine/face_internal.h"
#include "engine/memory.h"
#include "engine/objects.h"
#include "engine/service.h"
#include "ombrel/fixed_point.h"
#include "type1/type1_objects.h"

namespace cfg = ombrel::build;

namespace {

constexpr char kRegular[] = "Regular";
// Applied in T1_Face_Init when the load left units_per_EM at zero, which is the case when no
// FontMatrix was read.
constexpr OB_UInt16 kDefaultUnitsPerEM = 1000;
constexpr OB_UInt16 kPlatformMicrosoft = 3;
constexpr OB_UInt16 kMicrosoftUnicode = 1;
constexpr OB_UInt16 kPlatformAdobe = 7;
// Encoding ids that go with kPlatformAdobe; MakeCharmaps picks at most one of them, after the
// encoding type the loader found.
enum : OB_UInt16 {
  kAdobeStandard = 0,
  kAdobeExpert = 1,
  kAdobeCustom = 2,
  kAdobeLatin1 = 3,
};

// The cast holds because root, the generic face record, sits at the start of the Type 1 face; a
// member placed before it would break this and the way back through &face->root.
T1_Face FaceOf(OB_Face face) { return reinterpret_cast<T1_Face>(face); }

// ---- services ------------------------------------------------------------------------

const char* PostScriptName(OB_Face face) { return FaceOf(face)->type1.font_name; }

// Copies the glyph's name into the caller's buffer, cut to buffer_max - 1 bytes so that the NUL
// fits: "ampersand" with buffer_max 4 gives "amp". An index out of range or a missing name gives
// an empty string and still returns OB_Err_Ok, so the caller has to look at the text, not at the
// error.
OB_Error GlyphName(OB_Face face, OB_UInt32 glyph_index, void* buffer, OB_UInt32 buffer_max) {
  T1_FontProgram* font = &FaceOf(face)->type1;
  // With no room even for the NUL, nothing is written.
  if (!buffer || buffer_max == 0) return OB_Err_Ok;
  const char* name = glyph_index < static_cast<OB_UInt32>(font->num_glyphs) && font->glyph_names
                         ? font->glyph_names[glyph_index]
                         : nullptr;
  char* out = static_cast<char*>(buffer);
  if (!name) {
    out[0] = '\0';
    return OB_Err_Ok;
  }
  size_t length = strlen(name);
  if (length >= buffer_max) length = buffer_max - 1;
  memcpy(out, name, length);
  out[length] = '\0';
  return OB_Err_Ok;
}

// Linear search through the glyph names; the first match wins. 0 stands both for glyph 0 and for
// "not found", so a caller that must tell them apart has to compare the name with that of glyph 0.
OB_UInt32 NameIndex(OB_Face face, const char* glyph_name) {
  T1_FontProgram* font = &FaceOf(face)->type1;
  if (!glyph_name || !font->glyph_names) return 0;
  for (OB_Int32 g = 0; g < font->num_glyphs; g++) {
    const char* name = font->glyph_names[g];
    if (name && strcmp(name, glyph_name) == 0) return static_cast<OB_UInt32>(g);
  }
  return 0;
}

// Copies the record as it stands: the strings in it are still the face's own and are released by
// T1_Face_Done, so the copy must not outlive the face.
OB_Error FontInfo(OB_Face face, PS_FontInfoRec* info) {
  *info = FaceOf(face)->type1.font_info;
  return OB_Err_Ok;
}

OB_Error FontExtra(OB_Face face, PS_FontExtraRec* extra) {
  *extra = FaceOf(face)->type1.font_extra;
  return OB_Err_Ok;
}

// Answers 1 without looking at the face, in line with OB_FACE_FLAG_GLYPH_NAMES, which T1_Face_Init
// sets on each face it completes.
OB_Int32 HasGlyphNames(OB_Face) { return 1; }

OB_Error FontPrivate(OB_Face face, PS_PrivateRec* priv) {
  *priv = FaceOf(face)->type1.private_dict;
  return OB_Err_Ok;
}

const OB_Service_PsFontNameRec kPsNameService = {PostScriptName};
const OB_Service_GlyphDictRec kGlyphDictService = {GlyphName, NameIndex};
const OB_Service_PsInfoRec kPsInfoService = {FontInfo, FontExtra, HasGlyphNames, FontPrivate};
const OB_Service_KerningRec kKerningService = {T1_Service_Track_Kerning};
// The order of the entries must follow the members of the service record. The last two functions
// are offered at the current level alone, so users of the service must expect null there.
const OB_Service_MultiMastersRec kMultiMastersService = {
    T1_MM_Get_Master_Info,
    T1_MM_Set_Design_Coords,
    T1_MM_Set_Blend_Coords,
    cfg::kCurrent ? T1_MM_Get_Var_Info : nullptr,
    cfg::kCurrent ? T1_MM_Set_Var_Design_Coords : nullptr,
};

// Pairs of service id and interface, ended by the null pair, as the lookup gets no count. The XF86
// entry's interface is the string itself, not a record. The legacy level also answers to an older
// id for the glyph dictionary.
const OB_ServiceDescRec kServices[] = {
    {OB_SERVICE_ID_POSTSCRIPT_FONT_NAME, &kPsNameService},
    {OB_SERVICE_ID_GLYPH_DICT, &kGlyphDictService},
    {OB_SERVICE_ID_XF86_NAME, "Type 1"},
    {OB_SERVICE_ID_POSTSCRIPT_INFO, &kPsInfoService},
    {OB_SERVICE_ID_KERNING, &kKerningService},
    {OB_SERVICE_ID_MULTI_MASTERS, &kMultiMastersService},
#if OMBREL_LEVEL_LEGACY
    {OB_INTERFACE_GLYPH_NAME, &kGlyphDictService},
#endif
    {nullptr, nullptr},
};

const void* T1_Lookup_Service(OB_Module, const char* service_id) {
  return OB_ServiceTable_Find(kServices, service_id);
}

// ---- faces ----------------------------------------------------------------------------

// The style name from the family and full names, as the part of the full name
// after the family name.
const char* StyleFromNames(const char* family, const char* full) {
  // Walks both names together, passing over blanks and hyphens that only one of them has. For "Foo
  // Sans" and "Foo-Sans Bold" the blank and the hyphen are skipped in turn, the family name ends,
  // and the result points at "Bold".
  const char* f = full;
  const char* m = family;
  while (*f) {
    if (*f == *m) {
      f++;
      m++;
    } else if (*f == ' ' || *f == '-') {
      f++;
    } else if (*m == ' ' || *m == '-') {
      m++;
    } else {
      // At a real difference, letters left in the family name mean that the full name does not
      // start with it: the result is null and the caller falls back on the weight. Otherwise f
      // points into the full name, so the result lives only as long as that string.
      return *m ? nullptr : f;
    }
  }
  // The full name ran out first, so it adds nothing to the family name.
  return kRegular;
}

// Callback for build_unicode_map, which gets the font program as its data pointer; null tells it
// that the index has no name.
const char* GlyphNameOf(void* data, OB_UInt32 index) {
  auto* font = static_cast<const T1_FontProgram*>(data);
  return font->glyph_names && index < static_cast<OB_UInt32>(font->num_glyphs)
             ? font->glyph_names[index]
             : nullptr;
}

void AddCharmap(T1_Face face, OB_CMap_Class clazz, OB_UInt32 encoding, OB_UInt16 platform,
                OB_UInt16 encoding_id) {
  // A toolbox without this map class costs the face that one map and nothing else.
  if (!clazz) return;
  OB_CharMapRec charmap = {&face->root, encoding, platform, encoding_id};
  OB_CMap_Create(clazz, &face->cmap_source, &charmap, nullptr);  // a failed map is left out
}

// Fills the one source record that all maps of the face are made from, then adds a Unicode map
// and, if the encoding type is known, an Adobe one. The source borrows the font's arrays, so it
// must be filled after the loader has handed them over and before the first AddCharmap.
void MakeCharmaps(T1_Face face) {
  const PS_Encoding_CMap_List* classes = face->psaux->encoding_cmaps;
  if (!classes) return;
  T1_FontProgram* font = &face->type1;
  PS_CMap_Source* source = &face->cmap_source;
  source->num_glyphs = static_cast<OB_UInt32>(font->num_glyphs);
  source->glyph_names = font->glyph_names;
  source->first_code = font->encoding.code_first;
  source->last_code = font->encoding.code_last;
  source->code_to_glyph = font->encoding.char_index;
  source->psnames = face->psnames;

  AddCharmap(face, classes->unicode, OB_ENCODING_UNICODE, kPlatformMicrosoft, kMicrosoftUnicode);
  switch (font->encoding_type) {
    case T1_ENCODING_TYPE_ARRAY:
      AddCharmap(face, classes->custom, OB_ENCODING_ADOBE_CUSTOM, kPlatformAdobe, kAdobeCustom);
      break;
    case T1_ENCODING_TYPE_STANDARD:
      AddCharmap(face, classes->standard, OB_ENCODING_ADOBE_STANDARD, kPlatformAdobe,
                 kAdobeStandard);
      break;
    case T1_ENCODING_TYPE_ISOLATIN1:
      // Latin 1 has no class of its own here: the Unicode class serves it under the Adobe platform
      // and encoding ids.
      AddCharmap(face, classes->unicode, OB_ENCODING_ADOBE_LATIN_1, kPlatformAdobe, kAdobeLatin1);
      break;
    case T1_ENCODING_TYPE_EXPERT:
      AddCharmap(face, classes->expert, OB_ENCODING_ADOBE_EXPERT, kPlatformAdobe, kAdobeExpert);
      break;
    default:
      break;
  }
}

// Finds the helper modules, loads the whole font, then derives the generic face fields from what
// the loader read. The modules come first, since T1_Face_Load_Font works through psaux. psnames
// and pshinter may be missing: without them the face has no character maps or no hinting, but
// still opens.
OB_Error T1_Face_Init(OB_Stream stream, OB_Face face, OB_Int32 face_index, OB_Int32,
                      OB_Parameter*) {
  T1_Face t1 = FaceOf(face);
  OB_Library library = face->driver->root.library;
  face->num_faces = 1;
  t1->psnames = static_cast<const PS_Names_Interface*>(
      OB_Module_QueryService(&face->driver->root, PS_SERVICE_ID_POSTSCRIPT_CMAPS));
  t1->psaux =
      static_cast<const PS_Aux_Interface*>(OB_Library_FindModuleInterface(library, "psaux"));
  t1->pshinter =
      static_cast<const PSH_Interface*>(OB_Library_FindModuleInterface(library, "pshinter"));
  // Without the PostScript toolbox there is no reading Type 1 text.
  if (!t1->psaux || !t1->psaux->scanner_ops || !t1->psaux->table_ops)
    return OB_Err_Unknown_File_Format;
  (void)stream;

  OB_Error error = T1_Face_Load_Font(t1);
  if (error) return error;
  // A negative index only asks what the file holds: the font has been parsed and num_faces is 1,
  // but the remaining fields stay unset. An index above 0 is refused, as there is one face per
  // file, yet only after the load, so a broken file reports its own error first.
  if (face_index < 0) return OB_Err_Ok;
  if (face_index > 0) return OB_Err_Invalid_Argument;

  T1_FontProgram* font = &t1->type1;
  const PS_FontInfoRec& info = font->font_info;
  face->face_flags |= OB_FACE_FLAG_SCALABLE | OB_FACE_FLAG_HORIZONTAL | OB_FACE_FLAG_GLYPH_NAMES |
                      OB_FACE_FLAG_HINTER;
  if (info.is_fixed_pitch) face->face_flags |= OB_FACE_FLAG_FIXED_WIDTH;
  if (t1->blend) face->face_flags |= OB_FACE_FLAG_MULTIPLE_MASTERS;
  face->num_glyphs = font->num_glyphs;
  face->face_index = 0;

  // The style is taken from the full name if it extends the family name, else from the weight,
  // else it is "Regular". Family and style names are borrowed pointers into the font's strings,
  // not copies.
  const char* style = nullptr;
  face->family_name = info.family_name;
  if (info.family_name) {
    if (info.full_name) style = StyleFromNames(info.family_name, info.full_name);
  } else if (font->font_name) {
    face->family_name = font->font_name;
  }
  if (!style || !*style) style = info.weight ? info.weight : kRegular;
  face->style_name = const_cast<char*>(style);

  face->style_flags = 0;
  if (info.italic_angle) face->style_flags |= OB_STYLE_FLAG_ITALIC;
  if (info.weight && (strcmp(info.weight, "Bold") == 0 || strcmp(info.weight, "Black") == 0))
    face->style_flags |= OB_STYLE_FLAG_BOLD;

  face->num_fixed_sizes = 0;
  face->available_sizes = nullptr;
  if constexpr (cfg::kLegacy) {
    face->bbox = font->font_bbox;  // already whole units
  } else {
    // Minima round down and maxima round up, so the whole-unit box encloses the 16.16 one: an xMax
    // of 900.5 becomes 901, a yMin of -200.5 becomes -201. The sum is done in 64 bits because
    // adding 0xFFFF to a large maximum could overflow 32.
    face->bbox.xMin = font->font_bbox.xMin >> 16;
    face->bbox.yMin = font->font_bbox.yMin >> 16;
    face->bbox.xMax =
        static_cast<OB_Int32>((static_cast<OB_Int64>(font->font_bbox.xMax) + 0xFFFF) >> 16);
    face->bbox.yMax =
        static_cast<OB_Int32>((static_cast<OB_Int64>(font->font_bbox.yMax) + 0xFFFF) >> 16);
  }
  if (!face->units_per_EM) face->units_per_EM = kDefaultUnitsPerEM;
  face->ascender = static_cast<OB_Int16>(face->bbox.yMax);
  face->descender = static_cast<OB_Int16>(face->bbox.yMin);
  // Line height is 1.2 em, or the full extent of the box if that is larger: with 1000 units,
  // ascender 950 and descender -300 give 1250 rather than 1200.
  OB_Int32 height = face->units_per_EM * 12 / 10;
  if (face->ascender - face->descender > height) height = face->ascender - face->descender;
  face->height = static_cast<OB_Int16>(height);
  face->max_advance_width = static_cast<OB_Int16>(face->bbox.xMax);
  OB_Fixed max_advance = 0;
  // Zero means success here. The box's right edge, set just above, stays as the estimate when the
  // advances can't be computed.
  if (!T1_Compute_Max_Advance(t1, &max_advance))
    face->max_advance_width = static_cast<OB_Int16>(KZ_OB_RoundFix(max_advance) >> 16);
  face->max_advance_height = face->height;
  face->underline_position = info.underline_position;
  face->underline_thickness = static_cast<OB_Int16>(info.underline_thickness);

  if constexpr (cfg::kLegacy) {
    // The Unicode map the legacy character index searches; a font of which no
    // name maps simply has none.
    if (t1->psnames) {
      error = t1->psnames->build_unicode_map(face->memory, &t1->unicode_map,
                                             static_cast<OB_UInt32>(font->num_glyphs), GlyphNameOf,
                                             nullptr, font);
      // The map builder's answer for a font without a single mappable name; the face opens with an
      // empty map. Other errors end the set-up.
      if (error == OB_Err_Invalid_Argument) error = OB_Err_Ok;
      if (error) return error;
    }
  }
  if (t1->psnames && t1->psaux) MakeCharmaps(t1);
  return OB_Err_Ok;
}

// The function pointers in a table are good only once it has been set up, so the marker is checked
// before the call.
void FreeTable(PS_GrowTableRec* table) {
  if (table->init == PS_GROWTABLE_INITIALISED) table->funcs.free(table);
}

// Releases what the loader and the set-up stored in the face. It must also cope with a face whose
// load stopped halfway, hence the marker check in FreeTable.
void T1_Face_Done(OB_Face face) {
  if (!face) return;
  T1_Face t1 = FaceOf(face);
  OB_Memory memory = face->memory;
  T1_FontProgram* font = &t1->type1;
  ob::Free(memory, t1->buildchar);
  t1->len_buildchar = 0;
  T1_Blend_Free(t1);
  PS_FontInfoRec* info = &font->font_info;
  ob::Free(memory, info->version);
  ob::Free(memory, info->notice);
  ob::Free(memory, info->full_name);
  ob::Free(memory, info->family_name);
  ob::Free(memory, info->weight);
  FreeTable(&font->charstrings_table);
  FreeTable(&font->glyph_names_table);
  FreeTable(&font->subrs_table);
  // These were views into the tables just freed, so they are cleared and not freed themselves.
  font->charstrings = nullptr;
  font->charstrings_len = nullptr;
  font->glyph_names = nullptr;
  font->subrs = nullptr;
  font->subrs_len = nullptr;
  // Only the two arrays are freed: the names char_name points to belong to the glyph name table or
  // are the constant ".notdef".
  ob::Free(memory, font->encoding.char_index);
  ob::Free(memory, font->encoding.char_name);
  ob::Free(memory, font->font_name);
  if (t1->afm_data) T1_Metrics_Free(memory, static_cast<PS_MetricsFile*>(t1->afm_data));
  t1->afm_data = nullptr;
  ob::Free(memory, t1->unicode_map.maps);
  t1->unicode_map.num_maps = 0;
  // Both pointed into strings freed above, or at a constant, so clearing them is all that is left
  // to do.
  face->family_name = nullptr;
  face->style_name = nullptr;
}

// ---- sizes and slots ------------------------------------------------------------------

OB_Module HinterModule(T1_Face face) {
  if (!face->pshinter) return nullptr;
  return KZ_OB_Get_Module(face->root.driver->root.library, "pshinter");
}

// Null if the hinter module is missing or offers no globals; the size functions take that as "no
// hinting", not as an error.
PSH_Globals_Ops* HinterGlobals(T1_Face face) {
  OB_Module module = HinterModule(face);
  return module && face->pshinter->get_globals_ops ? face->pshinter->get_globals_ops(module)
                                                   : nullptr;
}

// Builds the hinter's globals from the private dictionary, so the face must be loaded before a
// size is made. They are kept in size->internal, which stays untouched if there is no hinter or
// the call fails.
OB_Error T1_Size_Init(OB_Size size) {
  T1_Face face = FaceOf(size->face);
  PSH_Globals_Ops* ops = HinterGlobals(face);
  if (!ops) return OB_Err_Ok;
  PSH_Globals globals = nullptr;
  OB_Error error = ops->make(size->face->memory, &face->type1.private_dict, &globals);
  if (!error) size->internal = globals;
  return error;
}

void T1_Size_Done(OB_Size size) {
  if (!size->internal) return;
  PSH_Globals_Ops* ops = HinterGlobals(FaceOf(size->face));
  if (ops) ops->dispose(static_cast<PSH_Globals>(size->internal));
  size->internal = nullptr;
}

// The scales have to be computed first, since the hinter's globals are rescaled from the metrics
// that this leaves in the size.
OB_Error T1_Size_Request(OB_Size size, OB_Size_Request req) {
  OB_Size_ComputeRequest(size->face, req);
  PSH_Globals_Ops* ops = HinterGlobals(FaceOf(size->face));
  if (ops && size->internal)
    ops->rescale(static_cast<PSH_Globals>(size->internal), size->metrics.x_scale,
                 size->metrics.y_scale, 0, 0);
  return OB_Err_Ok;
}

// Stores the hinter's Type 1 operations in the slot for glyph loading. Without the hinter the
// field is left as it was.
OB_Error T1_Slot_Init(OB_GlyphSlot slot) {
  T1_Face face = FaceOf(slot->face);
  OB_Module module = HinterModule(face);
  if (module && face->pshinter->get_t1_hint_ops)
    slot->internal->glyph_hints = face->pshinter->get_t1_hint_ops(module);
  return OB_Err_Ok;
}

// The operations belong to the hinter, so the slot just drops its pointer. The check covers a slot
// whose internal part was not made.
void PS_Slot_Done(OB_GlyphSlot slot) {
  if (slot->internal) slot->internal->glyph_hints = nullptr;
}

}  // namespace

// ---- class record ---------------------------------------------------------------------------

extern const OB_Driver_Class t1_driver_class = {
    .root =
        {
            .module_flags =
                OB_MODULE_FONT_DRIVER | OB_MODULE_DRIVER_SCALABLE | OB_MODULE_DRIVER_HAS_HINTER,
            .module_size = sizeof(OB_DriverRec),
            .module_name = "type1",
            .module_version = 0x10000,
            .module_requires = 0x20000,
            .module_interface = nullptr,
            .module_init = nullptr,
            .module_done = nullptr,
            .get_interface = T1_Lookup_Service,
        },
    .face_object_size = sizeof(T1_FontFace),
    .size_object_size = sizeof(OB_SizeRec),
    .slot_object_size = sizeof(T1_GlyphSlotRec),
    .init_face = T1_Face_Init,
    .done_face = T1_Face_Done,
    .init_size = T1_Size_Init,
    .done_size = T1_Size_Done,
    .init_slot = T1_Slot_Init,
    .done_slot = PS_Slot_Done,
#if OMBREL_LEVEL_LEGACY
    .set_char_sizes = ob::CharSizesByRequest<T1_Size_Request>,
    .set_pixel_sizes = ob::PixelSizesByRequest<T1_Size_Request>,
#endif
    .load_glyph = T1_Slot_Load_Glyph,
#if OMBREL_LEVEL_LEGACY
    .get_char_index = T1_Encoding_MapCode,
#endif
    .get_kerning = T1_Face_Get_Kerning,
    .attach_file = cfg::kLegacy ? T1_AFM_ReadKerning : T1_Face_Attach_Metrics,
    .get_advances = cfg::kCurrent ? T1_Face_Get_Advances : nullptr,
#if !OMBREL_LEVEL_LEGACY
    .request_size = T1_Size_Request,
    .select_size = nullptr,
#endif
};
