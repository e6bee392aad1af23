// The "type42" font driver: class record, services from the PostScript part, face
// set-up over an inner face that the "truetype" driver opens on the assembled sfnt
// data, and sizes, slots and glyph loading forwarded to that face.
#include "engine/build_config.h"
#if OMBREL_LEVEL_CURRENT
#include <string.h>

#include "engine/face_internal.h"
#include "engine/glyph_loader.h"
#include "engine/memory.h"
#include "engine/module_classes.h"
#include "engine/objects.h"
#include "engine/service.h"
#include "type42/t42_objects.h"

namespace {

// Presents a PostScript-wrapped TrueType font as one face made of two halves. T42_Face_Init parses
// the PostScript part for names, encoding and CharStrings, turns the CharStrings values into
// TrueType glyph indices, then opens an inner face on the sfnt bytes and copies its global
// metrics. Each outer size and slot owns a partner in that inner face, so a request goes to the
// partner first and its results are copied back. Glyph numbers seen by callers follow the
// CharStrings order and pass through glyph_ids just before the inner load. Closing runs inner face
// first, then the font program.
constexpr char kRegular[] = "Regular";
constexpr OB_UInt16 kPlatformMicrosoft = 3;
constexpr OB_UInt16 kMicrosoftUnicode = 1;
constexpr OB_UInt16 kPlatformAdobe = 7;
// Encoding ids that go with kPlatformAdobe; the Unicode map is registered under the Microsoft
// platform instead.
enum : OB_UInt16 {
  kAdobeStandard = 0,
  kAdobeExpert = 1,
  kAdobeCustom = 2,
  kAdobeLatin1 = 3,
};

// These casts rely on the generic record sitting at the start of the driver's own, and on the
// class record at the end of the file giving the library the full sizes to allocate.
T42_Face FaceOf(OB_Face face) { return reinterpret_cast<T42_Face>(face); }
T42_DriverRec* DriverOf(OB_Face face) { return reinterpret_cast<T42_DriverRec*>(face->driver); }

// ---- services ------------------------------------------------------------------------

const char* T1_Service_PostScript_Name(OB_Face face) { return FaceOf(face)->type1.font_name; }

// An index out of range or a glyph without a name gives an empty string and still succeeds. A null
// or zero-sized buffer is left untouched, also with success.
OB_Error T1_Service_Glyph_Name(OB_Face face, OB_UInt32 glyph_index, void* buffer,
                               OB_UInt32 buffer_max) {
  T1_FontProgram* font = &FaceOf(face)->type1;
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
  // One byte is kept for the terminator, so a long name is cut: "space" into a buffer of 4 becomes
  // "spa".
  if (length >= buffer_max) length = buffer_max - 1;
  memcpy(out, name, length);
  out[length] = '\0';
  return OB_Err_Ok;
}

// The glyph of that name, as the face's glyph index (the CharStrings order, which
// is also the order of the character maps and of load_glyph).
OB_UInt32 T42_Service_Name_Index(OB_Face face, const char* glyph_name) {
  T1_FontProgram* font = &FaceOf(face)->type1;
  if (!glyph_name || !font->glyph_names) return 0;
  // Linear search in which the first of several equal names wins. The result 0 is ambiguous: it
  // means either glyph 0 or no match.
  for (OB_Int32 g = 0; g < font->num_glyphs; g++) {
    const char* name = font->glyph_names[g];
    if (name && strcmp(name, glyph_name) == 0) return static_cast<OB_UInt32>(g);
  }
  return 0;
}

// A plain structure copy: the strings it points to still belong to the face and last no longer
// than it does.
OB_Error T1_Service_Font_Info(OB_Face face, PS_FontInfoRec* info) {
  *info = FaceOf(face)->type1.font_info;
  return OB_Err_Ok;
}

OB_Error T1_Service_Font_Extra(OB_Face face, PS_FontExtraRec* extra) {
  *extra = FaceOf(face)->type1.font_extra;
  return OB_Err_Ok;
}

// Answers 1 without looking at the face; a glyph that lacks a name shows up as an empty string in
// T1_Service_Glyph_Name.
OB_Int32 T1_Service_Has_Glyph_Names(OB_Face) { return 1; }

OB_Error T1_Service_Font_Private(OB_Face face, PS_PrivateRec* priv) {
  *priv = FaceOf(face)->type1.private_dict;
  return OB_Err_Ok;
}

const OB_Service_GlyphDictRec kGlyphDictService = {T1_Service_Glyph_Name, T42_Service_Name_Index};
const OB_Service_PsFontNameRec kPsNameService = {T1_Service_PostScript_Name};
const OB_Service_PsInfoRec kPsInfoService = {T1_Service_Font_Info, T1_Service_Font_Extra,
                                             T1_Service_Has_Glyph_Names, T1_Service_Font_Private};

// The null pair ends the table and has to stay last. The XF86 entry is the format string itself,
// where the others point to a record of functions.
const OB_ServiceDescRec T42_Services[] = {
    {OB_SERVICE_ID_GLYPH_DICT, &kGlyphDictService},
    {OB_SERVICE_ID_POSTSCRIPT_FONT_NAME, &kPsNameService},
    {OB_SERVICE_ID_POSTSCRIPT_INFO, &kPsInfoService},
    {OB_SERVICE_ID_XF86_NAME, "Type 42"},
    {nullptr, nullptr},
};

const void* T42_Lookup_Service(OB_Module, const char* service_id) {
  return OB_ServiceTable_Find(T42_Services, service_id);
}

// ---- driver -----------------------------------------------------------------------------

const OB_Driver_Class* TrueTypeClass(OB_Library library) {
  // The flag is tested before the cast because only a font driver's class record extends the
  // module class with the driver fields read later.
  OB_Module module = KZ_OB_Get_Module(library, "truetype");
  if (!module || !(module->clazz->module_flags & OB_MODULE_FONT_DRIVER)) return nullptr;
  return reinterpret_cast<const OB_Driver_Class*>(module->clazz);
}

OB_Error T42_Driver_Init(OB_Module module) {
  // A missing "truetype" module is no error here: ttclazz stays null and T42_Face_Init looks
  // again, so the two modules may be registered in either order.
  reinterpret_cast<T42_DriverRec*>(module)->ttclazz = TrueTypeClass(module->library);
  return OB_Err_Ok;
}

// ---- faces ----------------------------------------------------------------------------

const char* StyleFromNames(const char* family, const char* full) {
  // Walks both names together, skipping spaces and hyphens on either side, and returns the rest of
  // the full name once the family is used up. Family "Foo Sans" with full name "FooSans-Bold"
  // gives "Bold". If the letters differ before the family ends the result is null, and if the full
  // name ends first it is "Regular". The result can point into `full`, so it must not be freed or
  // outlive that string.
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
      return *m ? nullptr : f;
    }
  }
  return kRegular;
}

void AddCharmap(T42_Face face, OB_CMap_Class clazz, OB_UInt32 encoding, OB_UInt16 platform,
                OB_UInt16 encoding_id) {
  // A class that the "psaux" list does not provide just means one map fewer.
  if (!clazz) return;
  OB_CharMapRec charmap = {&face->root, encoding, platform, encoding_id};
  OB_CMap_Create(clazz, &face->cmap_source, &charmap, nullptr);  // a failed map is left out
}

void MakeCharmaps(T42_Face face) {
  const PS_Encoding_CMap_List* classes = face->psaux->encoding_cmaps;
  if (!classes) return;
  T1_FontProgram* font = &face->type1;
  // The source sits in the face because the maps are built on it, and its pointers lead to the
  // font program's own arrays. Those arrays have to stay in place while the maps are in use.
  PS_CMap_Source* source = &face->cmap_source;
  source->num_glyphs = static_cast<OB_UInt32>(font->num_glyphs);
  source->glyph_names = font->glyph_names;
  source->first_code = font->encoding.code_first;
  source->last_code = font->encoding.code_last;
  source->code_to_glyph = font->encoding.char_index;
  source->psnames = face->psnames;

  // The Unicode map is tried for each font, whatever its encoding; the switch then adds at most
  // one map for the font's own encoding.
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
      // Latin-1 codes equal the first 256 Unicode code points, so the Unicode class serves here
      // under another encoding tag.
      AddCharmap(face, classes->unicode, OB_ENCODING_ADOBE_LATIN_1, kPlatformAdobe, kAdobeLatin1);
      break;
    case T1_ENCODING_TYPE_EXPERT:
      AddCharmap(face, classes->expert, OB_ENCODING_ADOBE_EXPERT, kPlatformAdobe, kAdobeExpert);
      break;
    default:
      break;
  }
}

// The TrueType glyph index each glyph's CharStrings value names.
OB_Error MakeGlyphIds(T42_Face face) {
  T1_FontProgram* font = &face->type1;
  OB_Error error = OB_Err_Ok;
  face->glyph_ids = ob::NewArray<OB_UInt32>(face->root.memory, font->num_glyphs, &error);
  if (error) return error;
  for (OB_Int32 g = 0; g < font->num_glyphs; g++) {
    // The value is decimal text: "36" is read as 3, then 3 * 10 + 6 = 36. A null entry, or one
    // that does not start with a digit, gives glyph 0.
    const OB_Byte* p = font->charstrings[g];
    OB_UInt64 value = 0;
    for (; p && *p >= '0' && *p <= '9'; p++) {
      value = value * 10 + (*p - '0');
      // Clamping after each digit keeps the next multiplication far inside 64 bits, so a long run
      // of digits settles at 0xFFFFFFFF instead of wrapping round to a valid index.
      if (value > 0xFFFFFFFFu) value = 0xFFFFFFFFu;  // no such glyph
    }
    face->glyph_ids[g] = static_cast<OB_UInt32>(value);
  }
  return OB_Err_Ok;
}

OB_Error T42_Face_Init(OB_Stream, OB_Face face, OB_Int32 face_index, OB_Int32 num_params,
                       OB_Parameter* params) {
  T42_Face t42 = FaceOf(face);
  OB_Library library = face->driver->root.library;
  // Cleared before anything can fail, so T42_Face_Done can tell whether an inner face was opened.
  t42->ttf_face = nullptr;
  face->num_faces = 1;
  t42->psnames = static_cast<const PS_Names_Interface*>(
      OB_Module_QueryService(&face->driver->root, PS_SERVICE_ID_POSTSCRIPT_CMAPS));
  t42->psaux =
      static_cast<const PS_Aux_Interface*>(OB_Library_FindModuleInterface(library, "psaux"));
  // The font program cannot be read without the scanner and table functions. A missing psnames is
  // tolerated and only costs the character maps.
  if (!t42->psaux || !t42->psaux->scanner_ops || !t42->psaux->table_ops)
    return OB_Err_Unknown_File_Format;

  OB_Error error = T42_Face_Load_Font(t42);
  if (error) return error;
  // A negative index only asks for the number of faces, so the call succeeds here with no inner
  // face; T42_Size_Init and T42_Slot_Init refuse such a face. The font has a single face, hence
  // the error for an index above 0.
  if (face_index < 0) return OB_Err_Ok;
  if (face_index > 0) return OB_Err_Invalid_Argument;

  T1_FontProgram* font = &t42->type1;
  const PS_FontInfoRec& info = font->font_info;
  face->num_glyphs = font->num_glyphs;
  face->face_index = 0;
  face->face_flags |= OB_FACE_FLAG_SCALABLE | OB_FACE_FLAG_HORIZONTAL | OB_FACE_FLAG_GLYPH_NAMES;
  if (info.is_fixed_pitch) face->face_flags |= OB_FACE_FLAG_FIXED_WIDTH;

  const char* style = nullptr;
  face->family_name = info.family_name;
  if (info.family_name) {
    if (info.full_name) style = StyleFromNames(info.family_name, info.full_name);
  } else {
    // Without a family name the PostScript font name stands in, and the style falls back to
    // "Regular".
    face->family_name = font->font_name;
  }
  if (!style || !*style) style = kRegular;
  // Points at the constant or into full_name, never at memory of its own, which is why
  // T42_Face_Done clears it without freeing.
  face->style_name = const_cast<char*>(style);

  error = MakeGlyphIds(t42);
  if (error) return error;

  // The inner face: the "truetype" driver alone reads the sfnt data, since sizes,
  // slots and glyphs go through its class.
  T42_DriverRec* driver = DriverOf(face);
  // Second attempt, for a "truetype" module added after this driver was initialised.
  if (!driver->ttclazz) driver->ttclazz = TrueTypeClass(library);
  OB_Module truetype = KZ_OB_Get_Module(library, "truetype");
  if (!driver->ttclazz || !truetype) return OB_Err_Unimplemented_Feature;
  OB_Open_Args args = {};
  args.flags = OB_OPEN_MEMORY | OB_OPEN_DRIVER;
  // The inner face is opened on memory that the outer face holds, so ttf_data must stay in place
  // until the inner face is closed.
  args.memory_base = t42->ttf_data;
  args.memory_size = static_cast<OB_Int32>(t42->ttf_size);
  args.driver = truetype;
  if (num_params > 0) {
    args.flags |= OB_OPEN_PARAMS;
    args.num_params = num_params;
    args.params = params;
  }
  error = KZ_OB_Open_Face(library, &args, 0, &t42->ttf_face);
  if (error) {
    // Keeps T42_Face_Done from closing a face that failed to open.
    t42->ttf_face = nullptr;
    return error;
  }
  OB_Face ttface = t42->ttf_face;
  // The size that came with the inner face is dropped; T42_Size_Init creates one for each outer
  // size.
  if (ttface->size) KZ_OB_Done_Size(ttface->size);

  // Extents and line metrics come from the sfnt data, but the underline and the italic flag come
  // from the PostScript dictionary. Boldness and vertical layout are again taken from the inner
  // face.
  face->bbox = ttface->bbox;
  face->units_per_EM = ttface->units_per_EM;
  face->ascender = ttface->ascender;
  face->descender = ttface->descender;
  face->height = ttface->height;
  face->max_advance_width = ttface->max_advance_width;
  face->max_advance_height = ttface->max_advance_height;
  face->underline_position = info.underline_position;
  face->underline_thickness = static_cast<OB_Int16>(info.underline_thickness);
  face->style_flags = 0;
  if (info.italic_angle) face->style_flags |= OB_STYLE_FLAG_ITALIC;
  if (ttface->style_flags & OB_STYLE_FLAG_BOLD) face->style_flags |= OB_STYLE_FLAG_BOLD;
  if (ttface->face_flags & OB_FACE_FLAG_VERTICAL) face->face_flags |= OB_FACE_FLAG_VERTICAL;

  // Runs last, as the maps need the glyph names and encoding already loaded. Without psnames the
  // face still opens, with no character maps, and glyphs are reached by index or name.
  if (t42->psnames) MakeCharmaps(t42);
  return OB_Err_Ok;
}

void T42_Face_Done(OB_Face face) {
  if (!face) return;
  T42_Face t42 = FaceOf(face);
  // The inner face goes first because it was opened on data held by the outer one.
  if (t42->ttf_face) KZ_OB_Done_Face(t42->ttf_face);
  t42->ttf_face = nullptr;
  T42_Face_Free_Font(t42);
  face->family_name = nullptr;
  face->style_name = nullptr;
}

// ---- sizes ------------------------------------------------------------------------------

T42_SizeRec* SizeOf(OB_Size size) { return reinterpret_cast<T42_SizeRec*>(size); }

OB_Error T42_Size_Init(OB_Size size) {
  OB_Face ttface = FaceOf(size->face)->ttf_face;
  if (!ttface) return OB_Err_Invalid_Face_Handle;
  OB_Size ttsize = nullptr;
  OB_Error error = KZ_OB_New_Size(ttface, &ttsize);
  if (error) return error;
  // Stored before activation, so T42_Size_Done can still find the inner size if activating it
  // fails.
  SizeOf(size)->ttsize = ttsize;
  return KZ_OB_Activate_Size(ttsize);
}

void T42_Size_Done(OB_Size size) {
  OB_Face ttface = FaceOf(size->face)->ttf_face;
  OB_Size ttsize = SizeOf(size)->ttsize;
  SizeOf(size)->ttsize = nullptr;
  if (!ttface || !ttsize) return;
  // The inner size is destroyed only if the inner face still lists it. Until then the pointer is
  // just compared, not followed, so a size already released along with its face does no harm.
  for (OB_ListNode node = ttface->sizes_list.head; node; node = node->next) {
    if (node->data == ttsize) {
      KZ_OB_Done_Size(ttsize);
      return;
    }
  }
}

// Callers read the metrics from the outer size, so the inner results are mirrored after each
// successful request or strike selection.
void CopySizeMetrics(OB_Size size, OB_Size ttsize) {
  size->metrics.x_ppem = ttsize->metrics.x_ppem;
  size->metrics.y_ppem = ttsize->metrics.y_ppem;
  size->metrics.x_scale = ttsize->metrics.x_scale;
  size->metrics.y_scale = ttsize->metrics.y_scale;
  size->metrics.ascender = ttsize->metrics.ascender;
  size->metrics.descender = ttsize->metrics.descender;
  size->metrics.height = ttsize->metrics.height;
  size->metrics.max_advance = ttsize->metrics.max_advance;
}

OB_Error T42_Size_Request(OB_Size size, OB_Size_Request req) {
  OB_Face ttface = FaceOf(size->face)->ttf_face;
  OB_Size ttsize = SizeOf(size)->ttsize;
  if (!ttface || !ttsize) return OB_Err_Invalid_Size_Handle;
  // The request below names a face, not a size, and acts on its active size. Several outer sizes
  // share the one inner face, so the partner has to be made active first. On failure the outer
  // metrics keep their old values.
  OB_Error error = KZ_OB_Activate_Size(ttsize);
  if (!error) error = KZ_OB_Request_Size(ttface, req);
  if (!error) CopySizeMetrics(size, ttsize);
  return error;
}

OB_Error T42_Size_Select(OB_Size size, OB_UInt32 strike_index) {
  OB_Face ttface = FaceOf(size->face)->ttf_face;
  OB_Size ttsize = SizeOf(size)->ttsize;
  if (!ttface || !ttsize) return OB_Err_Invalid_Size_Handle;
  OB_Error error = KZ_OB_Activate_Size(ttsize);
  // As in T42_Size_Request, the strike applies to the active size of the inner face, which is why
  // activation comes first.
  if (!error) error = KZ_OB_Select_Size(ttface, static_cast<OB_Int32>(strike_index));
  if (!error) CopySizeMetrics(size, ttsize);
  return error;
}

// ---- slots and glyphs ---------------------------------------------------------------------

T42_GlyphSlotRec* SlotOf(OB_GlyphSlot slot) { return reinterpret_cast<T42_GlyphSlotRec*>(slot); }

OB_Error T42_Slot_Init(OB_GlyphSlot slot) {
  OB_Face ttface = FaceOf(slot->face)->ttf_face;
  if (!ttface) return OB_Err_Invalid_Face_Handle;
  // The face's first slot uses the inner face's own; any further one a new one.
  if (!slot->face->glyph) {
    SlotOf(slot)->ttslot = ttface->glyph;
    return OB_Err_Ok;
  }
  return OB_GlyphSlot_Create(ttface, &SlotOf(slot)->ttslot);
}

void T42_Slot_Done(OB_GlyphSlot slot) {
  OB_Face ttface = FaceOf(slot->face)->ttf_face;
  OB_GlyphSlot ttslot = SlotOf(slot)->ttslot;
  SlotOf(slot)->ttslot = nullptr;
  if (!ttface || !ttslot) return;
  // Same precaution as in T42_Size_Done: the slot is destroyed only while it is still in the inner
  // face's list, compared by address alone.
  for (OB_GlyphSlot s = ttface->glyph; s; s = s->next) {
    if (s == ttslot) {
      OB_GlyphSlot_Destroy(ttslot);
      return;
    }
  }
}

// Prepares the inner slot for another load. T42_Slot_Load_Glyph calls the inner driver's class
// directly, so outlines gathered by the previous load have to be discarded here.
void T42_Slot_Clear(OB_GlyphSlot slot) {
  if (slot->internal && slot->internal->loader) OB_GlyphLoader_Restart(slot->internal->loader);
  OB_GlyphSlot_Reset(slot);
}

OB_Error T42_Slot_Load_Glyph(OB_GlyphSlot slot, OB_Size size, OB_UInt32 glyph_index,
                             OB_Int32 load_flags) {
  T42_Face t42 = FaceOf(slot->face);
  const OB_Driver_Class* ttclazz = DriverOf(slot->face)->ttclazz;
  OB_GlyphSlot ttslot = SlotOf(slot)->ttslot;
  OB_Size ttsize = size ? SizeOf(size)->ttsize : nullptr;
  // A size is required: a null one ends here with the slot error rather than as an unscaled load.
  if (!ttclazz || !ttslot || !ttsize) return OB_Err_Invalid_Slot_Handle;
  // Glyph indices follow the CharStrings order; each names its TrueType glyph.
  if (glyph_index >= static_cast<OB_UInt32>(t42->type1.num_glyphs) || !t42->glyph_ids)
    return OB_Err_Invalid_Argument;
  // With glyph_ids[5] = 36, a request for glyph 5 loads TrueType glyph 36. An index the sfnt data
  // does not have is left to the inner driver to judge.
  OB_UInt32 ttindex = t42->glyph_ids[glyph_index];

  T42_Slot_Clear(ttslot);
  // Embedded bitmaps are ruled out whatever the caller's flags say. On failure the outer slot's
  // fields are left as they were.
  OB_Error error = ttclazz->load_glyph(ttslot, ttsize, ttindex, load_flags | OB_LOAD_NO_BITMAP);
  if (error) return error;
  // Only the structures are copied; the outline points, subglyphs and control data they refer to
  // remain the inner slot's. They are valid until that slot is loaded again or destroyed, and the
  // outer slot must not free them.
  slot->metrics = ttslot->metrics;
  slot->linearHoriAdvance = ttslot->linearHoriAdvance;
  slot->linearVertAdvance = ttslot->linearVertAdvance;
  slot->format = ttslot->format;
  slot->bitmap = ttslot->bitmap;
  slot->bitmap_left = ttslot->bitmap_left;
  slot->bitmap_top = ttslot->bitmap_top;
  slot->outline = ttslot->outline;
  slot->num_subglyphs = ttslot->num_subglyphs;
  slot->subglyphs = ttslot->subglyphs;
  slot->control_data = ttslot->control_data;
  slot->control_len = ttslot->control_len;
  return OB_Err_Ok;
}

}  // namespace

// ---- class record ---------------------------------------------------------------------------

extern const OB_Driver_Class T42_Driver_Class = {
    .root =
        {
            .module_flags =
                OB_MODULE_FONT_DRIVER | OB_MODULE_DRIVER_SCALABLE | OB_MODULE_DRIVER_HAS_HINTER,
            .module_size = sizeof(T42_DriverRec),
            .module_name = "type42",
            .module_version = 0x10000,
            .module_requires = 0x20000,
            .module_interface = nullptr,
            .module_init = T42_Driver_Init,
            .module_done = nullptr,
            .get_interface = T42_Lookup_Service,
        },
    .face_object_size = sizeof(T42_FontFace),
    .size_object_size = sizeof(T42_SizeRec),
    .slot_object_size = sizeof(T42_GlyphSlotRec),
    .init_face = T42_Face_Init,
    .done_face = T42_Face_Done,
    .init_size = T42_Size_Init,
    .done_size = T42_Size_Done,
    .init_slot = T42_Slot_Init,
    .done_slot = T42_Slot_Done,
    .load_glyph = T42_Slot_Load_Glyph,
    .get_kerning = nullptr,
    .attach_file = nullptr,
    .get_advances = nullptr,
    .request_size = T42_Size_Request,
    .select_size = T42_Size_Select,
};

#endif
