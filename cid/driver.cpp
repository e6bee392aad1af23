// The "t1cid" font driver: class record, services (PostScript name and info, the
// CID service), face set-up and release, sizes with the hinter's globals of every
// font dictionary, and slots with the hinter's Type 1 operations.
#include <string.h>

#include "cid/cid_objects.h"
#include "engine/build_config.h"
#if OMBREL_LEVEL_CURRENT || OMBREL_LEVEL_LEGACY
#include "engine/face_internal.h"
#include "engine/memory.h"
#include "engine/module_classes.h"
#include "engine/objects.h"
#include "engine/service.h"
#include "ombrel/fixed_point.h"
#include "type1/type1_objects.h"

namespace cfg = ombrel::build;

namespace {

constexpr char kRegular[] = "Regular";
// Applies when no font dictionary's FontMatrix has set the face's units.
constexpr OB_UInt16 kDefaultUnitsPerEM = 1000;

// The cast works because `root` is the first member of CID_FontFace; it has to stay there.
CID_Face FaceOf(OB_Face face) { return reinterpret_cast<CID_Face>(face); }

// ---- services ------------------------------------------------------------------------

const char* CID_Service_PostScript_Name(OB_Face face) {
  // The returned name points into the face's own string, past a leading slash if there is one. It
  // lives as long as the face, and a font without a name yields null.
  const char* name = FaceOf(face)->cid.cid_font_name;
  if (name && name[0] == '/') name++;
  return name;
}

// The copy is shallow: its strings still belong to the face and are released by
// CID_Face_Free_Font.
OB_Error CID_Service_Font_Info(OB_Face face, PS_FontInfoRec* info) {
  *info = FaceOf(face)->cid.font_info;
  return OB_Err_Ok;
}

OB_Error CID_Service_Font_Extra(OB_Face face, PS_FontExtraRec* extra) {
  *extra = FaceOf(face)->cid.font_extra;
  return OB_Err_Ok;
}

OB_Error CID_Service_Registry_Ordering(OB_Face face, const char** registry, const char** ordering,
                                       OB_Int32* supplement) {
  // A caller may pass null for each value it does not need. The two strings stay owned by the
  // face.
  const CID_FontRecord& cid = FaceOf(face)->cid;
  if (registry) *registry = cid.registry;
  if (ordering) *ordering = cid.ordering;
  if (supplement) *supplement = cid.supplement;
  return OB_Err_Ok;
}

OB_Error CID_Service_Is_CID_Keyed(OB_Face, OB_Bool* is_cid) {
  *is_cid = 1;
  return OB_Err_Ok;
}

// Glyphs of this format are numbered by CID, so the index is the answer: glyph 37 is CID 37.
OB_Error CID_Service_CID_From_Glyph(OB_Face, OB_UInt32 glyph_index, OB_UInt32* cid) {
  *cid = glyph_index;
  return OB_Err_Ok;
}

const OB_Service_PsFontNameRec kPsNameService = {CID_Service_PostScript_Name};
const OB_Service_PsInfoRec kPsInfoService = {CID_Service_Font_Info, CID_Service_Font_Extra, nullptr,
                                             nullptr};
const OB_Service_CIDRec kCidService = {CID_Service_Registry_Ordering, CID_Service_Is_CID_Keyed,
                                       CID_Service_CID_From_Glyph};

// The row of nulls ends the table, so new services go in front of it.
const OB_ServiceDescRec CID_Services[] = {
    {OB_SERVICE_ID_XF86_NAME, "CID Type 1"},
    {OB_SERVICE_ID_POSTSCRIPT_FONT_NAME, &kPsNameService},
    {OB_SERVICE_ID_POSTSCRIPT_INFO, &kPsInfoService},
    {OB_SERVICE_ID_CID, &kCidService},
    {nullptr, nullptr},
};

const void* CID_Lookup_Service(OB_Module, const char* service_id) {
  return OB_ServiceTable_Find(CID_Services, service_id);
}

// ---- faces ----------------------------------------------------------------------------

// The part of the full name after the family name, or null when the family name
// is not used up at the first difference.
const char* StyleFromNames(const char* family, const char* full) {
  // Blanks and hyphens are skipped on either side, so "FooSans" matches "Foo Sans". For "Foo" and
  // "Foo-Bold" the family ends at the hyphen and the result points at "Bold" inside `full`. "Foo
  // Sans" against "Foo Serif" differ while family letters are left, which gives null. A full name
  // that runs out gives "Regular".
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

// A negative index only asks whether the font can be read: the header and dictionaries are parsed,
// `num_faces` is set, and the face's other public fields stay unfilled.
OB_Error CID_Face_Init(OB_Stream stream, OB_Face face, OB_Int32 face_index, OB_Int32,
                       OB_Parameter*) {
  CID_Face cface = FaceOf(face);
  OB_Library library = face->driver->root.library;
  face->num_faces = 1;
  // Both interfaces are looked up only once per face. A missing "psaux" ends the set-up below,
  // while a missing "pshinter" only means that sizes and slots go without hinting data.
  if (!cface->psaux)
    cface->psaux =
        static_cast<const PS_Aux_Interface*>(OB_Library_FindModuleInterface(library, "psaux"));
  if (!cface->pshinter)
    cface->pshinter =
        static_cast<const PSH_Interface*>(OB_Library_FindModuleInterface(library, "pshinter"));
  // Without the PostScript toolbox there is no reading the font's text.
  if (!cface->psaux || !cface->psaux->scanner_ops || !cface->psaux->decoder_ops)
    return OB_Err_Unknown_File_Format;
  OB_Error error = OB_Stream_SetPos(stream, 0);
  if (error) return error;
  error = CID_Face_Load_Font(cface, face_index);
  if (error) return error;
  if (face_index < 0) return OB_Err_Ok;
  // The file holds a single face, so 0 is the one index that can be opened.
  if (face_index > 0) return OB_Err_Invalid_Argument;

  CID_FontRecord* cid = &cface->cid;
  const PS_FontInfoRec& info = cid->font_info;
  face->face_flags |= OB_FACE_FLAG_SCALABLE | OB_FACE_FLAG_HORIZONTAL | OB_FACE_FLAG_HINTER;
  if (info.is_fixed_pitch) face->face_flags |= OB_FACE_FLAG_FIXED_WIDTH;
  // The cast cannot turn negative, because CID_Face_Load_Font refuses counts above 0x7FFFFFFF.
  face->num_glyphs = static_cast<OB_Int32>(cid->cid_count);
  face->face_index = 0;

  const char* style = nullptr;
  // The face borrows this string from the font record, as it does the CID font name when there is
  // no family name.
  face->family_name = info.family_name;
  if (info.family_name) {
    if (info.full_name) style = StyleFromNames(info.family_name, info.full_name);
  } else {
    face->family_name = cid->cid_font_name;
  }
  // A null style covers missing names and names that do not match; an empty one is replaced as
  // well.
  if (!style || !*style) style = kRegular;
  // The style points at a constant or into the middle of the full name, so it must never be freed
  // through the face.
  face->style_name = const_cast<char*>(style);

  face->style_flags = 0;
  if (info.italic_angle) face->style_flags |= OB_STYLE_FLAG_ITALIC;
  // The weight has to match in full: "Semibold" sets no bold flag.
  if (info.weight && (strcmp(info.weight, "Bold") == 0 || strcmp(info.weight, "Black") == 0))
    face->style_flags |= OB_STYLE_FLAG_BOLD;

  face->num_fixed_sizes = 0;
  face->available_sizes = nullptr;
  if constexpr (cfg::kLegacy) {
    face->bbox = cid->font_bbox;  // already whole units
  } else {
    // The box is rounded outwards: a minimum of -0.5 (-0x8000) becomes -1, a maximum of 1.5
    // (0x18000) becomes 2. The maxima are added in 64 bits because 0xFFFF on top of a large 32-bit
    // value would overflow.
    face->bbox.xMin = cid->font_bbox.xMin >> 16;
    face->bbox.yMin = cid->font_bbox.yMin >> 16;
    face->bbox.xMax =
        static_cast<OB_Int32>((static_cast<OB_Int64>(cid->font_bbox.xMax) + 0xFFFF) >> 16);
    face->bbox.yMax =
        static_cast<OB_Int32>((static_cast<OB_Int64>(cid->font_bbox.yMax) + 0xFFFF) >> 16);
  }
  if (!face->units_per_EM) face->units_per_EM = kDefaultUnitsPerEM;
  face->ascender = static_cast<OB_Int16>(face->bbox.yMax);
  face->descender = static_cast<OB_Int16>(face->bbox.yMin);
  // The line height is 1.2 em, or the box's height if that is larger: 1000 units give 1200, but an
  // ascender of 900 with a descender of -400 gives 1300.
  OB_Int32 height = face->units_per_EM * 12 / 10;
  if (face->ascender - face->descender > height) height = face->ascender - face->descender;
  face->height = static_cast<OB_Int16>(height);
  face->underline_position = info.underline_position;
  face->underline_thickness = static_cast<OB_Int16>(info.underline_thickness);
  return OB_Err_Ok;
}

void CID_Face_Done(OB_Face face) {
  if (!face) return;
  CID_Face_Free_Font(FaceOf(face));
  // Both names pointed into strings that were just released or at a constant, so they are only
  // cleared.
  face->family_name = nullptr;
  face->style_name = nullptr;
}

// ---- sizes and slots ------------------------------------------------------------------

OB_Module HinterModule(CID_Face face) {
  // The interface is tested before the module is looked up; a null result tells the callers to
  // work without a hinter.
  if (!face->pshinter) return nullptr;
  return KZ_OB_Get_Module(face->root.driver->root.library, "pshinter");
}

PSH_Globals_Ops* HinterGlobals(CID_Face face) {
  OB_Module module = HinterModule(face);
  return module && face->pshinter->get_globals_ops ? face->pshinter->get_globals_ops(module)
                                                   : nullptr;
}

// CID_Size_Init also calls this after a failure partway, which is why null entries are skipped.
// The loop counts by the face's `num_dicts`, which CID_Face_Free_Font sets to 0, so sizes have to
// be released before their face.
void CID_Size_Done(OB_Size size) {
  auto* cid_size = reinterpret_cast<CID_SizeRec*>(size);
  CID_Face face = FaceOf(size->face);
  PSH_Globals_Ops* ops = HinterGlobals(face);
  if (cid_size->dict_globals) {
    for (OB_Int32 i = 0; i < face->cid.num_dicts; i++)
      if (ops && cid_size->dict_globals[i]) ops->dispose(cid_size->dict_globals[i]);
    ob::Free(size->face->memory, cid_size->dict_globals);
  }
  // This was a second pointer to entry 0, which has been disposed of already, so it is cleared and
  // not released again.
  size->internal = nullptr;
}

// The hinter's globals of every font dictionary: a CIDFont's dictionaries may
// hold different zones and stems (a Latin and an ideographic one, say), and a
// glyph is hinted with those of its own dictionary.
OB_Error CID_Size_Init(OB_Size size) {
  auto* cid_size = reinterpret_cast<CID_SizeRec*>(size);
  CID_Face face = FaceOf(size->face);
  PSH_Globals_Ops* ops = HinterGlobals(face);
  // No hinter or no dictionaries is not an error: the size works with `dict_globals` left null.
  if (!ops || face->cid.num_dicts <= 0) return OB_Err_Ok;
  OB_Error error = OB_Err_Ok;
  cid_size->dict_globals =
      ob::NewArray<PSH_Globals>(size->face->memory, face->cid.num_dicts, &error);
  for (OB_Int32 i = 0; !error && i < face->cid.num_dicts; i++)
    error = ops->make(size->face->memory, &face->cid.font_dicts[i].private_dict,
                      &cid_size->dict_globals[i]);
  if (error) {
    CID_Size_Done(size);
    return error;
  }
  size->internal = cid_size->dict_globals[0];
  return OB_Err_Ok;
}

OB_Error CID_Size_Request(OB_Size size, OB_Size_Request req) {
  // The request is worked out first, because the rescaling below reads the scales from the size's
  // metrics.
  OB_Size_ComputeRequest(size->face, req);
  auto* cid_size = reinterpret_cast<CID_SizeRec*>(size);
  CID_Face face = FaceOf(size->face);
  PSH_Globals_Ops* ops = HinterGlobals(face);
  if (ops && cid_size->dict_globals)
    for (OB_Int32 i = 0; i < face->cid.num_dicts; i++)
      ops->rescale(cid_size->dict_globals[i], size->metrics.x_scale, size->metrics.y_scale, 0, 0);
  return OB_Err_Ok;
}

// Without a hinter `glyph_hints` is left as it was and the slot is still usable.
OB_Error CID_Slot_Init(OB_GlyphSlot slot) {
  CID_Face face = FaceOf(slot->face);
  OB_Module module = HinterModule(face);
  if (module && face->pshinter->get_t1_hint_ops)
    slot->internal->glyph_hints = face->pshinter->get_t1_hint_ops(module);
  return OB_Err_Ok;
}

// The operations were obtained from the hinter module, so the slot drops its pointer and frees
// nothing.
void PS_Slot_Done(OB_GlyphSlot slot) {
  if (slot->internal) slot->internal->glyph_hints = nullptr;
}

}  // namespace

// ---- class record ---------------------------------------------------------------------------

extern const OB_Driver_Class CID_Driver_Class = {
    .root =
        {
            .module_flags =
                OB_MODULE_FONT_DRIVER | OB_MODULE_DRIVER_SCALABLE | OB_MODULE_DRIVER_HAS_HINTER,
            .module_size = sizeof(OB_DriverRec),
            .module_name = "t1cid",
            .module_version = 0x10000,
            .module_requires = 0x20000,
            .module_interface = nullptr,
            .module_init = nullptr,
            .module_done = nullptr,
            .get_interface = CID_Lookup_Service,
        },
    .face_object_size = sizeof(CID_FontFace),
    .size_object_size = sizeof(CID_SizeRec),
    .slot_object_size = sizeof(CID_GlyphSlotRec),
    .init_face = CID_Face_Init,
    .done_face = CID_Face_Done,
    .init_size = CID_Size_Init,
    .done_size = CID_Size_Done,
    .init_slot = CID_Slot_Init,
    .done_slot = PS_Slot_Done,
#if OMBREL_LEVEL_LEGACY
    .set_char_sizes = ob::CharSizesByRequest<CID_Size_Request>,
    .set_pixel_sizes = ob::PixelSizesByRequest<CID_Size_Request>,
#endif
    .load_glyph = CID_Slot_Load_Glyph,
#if OMBREL_LEVEL_LEGACY
    // Shared with "type1"; a CID-keyed face has no character maps to ask.
    .get_char_index = T1_Encoding_MapCode,
#endif
    .get_kerning = nullptr,
    .attach_file = nullptr,
    .get_advances = nullptr,
#if !OMBREL_LEVEL_LEGACY
    .request_size = CID_Size_Request,
    .select_size = nullptr,
#endif
};

#endif
