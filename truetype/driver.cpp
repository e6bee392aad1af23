// The "truetype" font driver: class record, services, face set-up and release,
// kerning and unscaled advances.
#include "truetype/driver.h"

#include <string.h>

#include "engine/face_internal.h"
#include "engine/glyph_loader.h"
#include "engine/memory.h"
#include "engine/objects.h"
#include "engine/service.h"
#include "engine/stream_internal.h"
#include "ombrel/errors.h"
#include "truetype/interpreter_internal.h"

namespace cfg = ombrel::build;

namespace {

// ---- services ------------------------------------------------------------------------

OB_UInt32 GlyfLocation(OB_Face face, OB_UInt32 glyph_index, OB_UInt32* length) {
  // The class record sets face_object_size to sizeof(SFNT_FaceRec), so a face of this driver can
  // be cast to SFNT_Face here and in the functions below. A face of another driver must not be
  // passed in.
  return TT_Glyph_Location(reinterpret_cast<SFNT_Face>(face), glyph_index, length);
}

// Holds 1 when the build has the bytecode interpreter and 0 when it does not, so a caller can ask
// for the service in either build and read the answer from it.
const OB_Service_TrueTypeEngineRec kEngineService = {cfg::kHasBytecodeInterpreter ? 1 : 0};
const OB_Service_TTGlyfRec kGlyfService = {GlyfLocation};

// The null pair closes the table, so new services go above it. An id listed here hides the same id
// in the "sfnt" module, because this table is searched first.
const OB_ServiceDescRec kServices[] = {
    {"xf86-driver-name", "TrueType"},
    {"truetype-engine", &kEngineService},
    {"tt-glyf", &kGlyfService},
    {nullptr, nullptr},
};

// Looks in the driver's own table, then hands ids it does not know to the "sfnt" module. A null
// module still finds the driver's own services, but an unknown id then gives null, since there is
// no library to search for "sfnt".
const void* TT_Lookup_Service(OB_Module module, const char* service_id) {
  const void* result = OB_ServiceTable_Find(kServices, service_id);
  if (result || !module) return result;
  OB_Module sfnt = KZ_OB_Get_Module(module->library, "sfnt");
  if (!sfnt || !sfnt->clazz->module_interface) return nullptr;
  auto* sfnt_if = static_cast<const SFNT_Loader_Interface*>(sfnt->clazz->module_interface);
  // The module passed on is this driver's, not "sfnt" itself.
  return sfnt_if->lookup_service ? sfnt_if->lookup_service(module, service_id) : nullptr;
}

// ---- module init and done ------------------------------------------------------------------

OB_Error TT_Driver_Create(OB_Module module) {
  return TT_Driver_Init_Context(reinterpret_cast<TT_Driver>(module));
}

void TT_Driver_Destroy(OB_Module module) {
  TT_Driver_Done_Context(reinterpret_cast<TT_Driver>(module));
}

// Runs as init_slot and needs slot->internal and its loader to be in place already. A failure goes
// back to the caller as the result of the slot's set-up.
OB_Error TT_Slot_Create(OB_GlyphSlot slot) {
  return OB_GlyphLoader_Enable_Extra_Points(slot->internal->loader);
}

// The class record installs this at the legacy level only, where slots are allocated as
// TT_GlyphSlotRec. At other levels a slot is a plain OB_GlyphSlotRec and has no originals to reach
// through this cast.
void TT_Slot_Destroy(OB_GlyphSlot slot) {
  TT_GlyphSlot ttslot = reinterpret_cast<TT_GlyphSlot>(slot);
  ob::Free(slot->face->driver->root.memory, ttslot->originals);
  ttslot->max_originals = 0;
}

// ---- fonts that need their own hinting ---------------------------------------------------

// Names in fixed 17-byte slots; a family name containing one of them matches.
const char kTrickyNames[][17] = {
    "DFKaiSho-SB", "DFKaiShu", "DFKai-SB", "HuaTianSongTi?", "MingLiU", "PMingLiU", "MingLi43",
};

// The match is a case-sensitive substring search, so "PMingLiU" already matches at "MingLiU". The
// '?' in the table is an ordinary character to strstr, not a wildcard. A face without a family
// name never matches.
bool IsTrickyFamily(const char* family) {
  if (!family) return false;
  for (const char* name : kTrickyNames)
    if (strstr(family, name)) return true;
  return false;
}

// ---- kerning and advances --------------------------------------------------------------------

#if !OMBREL_LEVEL_LEGACY
OB_Error TT_Kerning(OB_Face face, OB_UInt32 left_glyph, OB_UInt32 right_glyph, OB_Vector* kerning) {
  SFNT_Face sface = reinterpret_cast<SFNT_Face>(face);
  // Both parts are cleared first, so a face without a pair lookup reports zero kerning and
  // success. Only x is ever filled in, in whatever unit kern_pair_value returns.
  kerning->x = 0;
  kerning->y = 0;
  if (sface->sfnt && sface->sfnt->kern_pair_value)
    kerning->x = sface->sfnt->kern_pair_value(sface, left_glyph, right_glyph);
  return OB_Err_Ok;
}
#endif

// Fills advances[0] to advances[count - 1] for glyphs first to first + count - 1; a count of 0
// writes nothing. Bearings are read but dropped.
OB_Error TT_Advances(OB_Face face, OB_UInt32 first, OB_UInt32 count, OB_Int32 flags,
                     OB_Fixed* advances) {
  SFNT_Face sface = reinterpret_cast<SFNT_Face>(face);
  for (OB_UInt32 i = 0; i < count; i++) {
    OB_Int16 bearing;
    OB_UInt16 advance;
    if (flags & OB_LOAD_VERTICAL_LAYOUT)
      TT_Vertical_Metrics(sface, first + i, &bearing, &advance);
    else
      TT_Horizontal_Metrics(sface, first + i, static_cast<OB_UInt32>(flags), &bearing, &advance);
    // The 16-bit advance is stored as it is, without a shift to 16.16: an advance of 1229 is
    // stored as 1229, not 1229 * 65536.
    advances[i] = advance;
  }
  return OB_Err_Ok;
}

}  // namespace

// ---- faces ----------------------------------------------------------------------------------

const OB_Incremental_InterfaceRec* TT_Face_Incremental(SFNT_Face face) {
  // Where kCurrent is false the answer is always null, so TT_Face_Create reads the glyph locations
  // from the font for every scalable face.
  if constexpr (!cfg::kCurrent) return nullptr;
  OB_Face_Internal internal = face->root.internal;
  return internal ? static_cast<const OB_Incremental_InterfaceRec*>(internal->incremental_interface)
                  : nullptr;
}

OB_Error TT_Face_Create(OB_Stream stream, OB_Face face, OB_Int32 face_index, OB_Int32 num_params,
                        OB_Parameter* params) {
  SFNT_Face sface = reinterpret_cast<SFNT_Face>(face);
  OB_Library library = face->driver->root.library;
  auto* sfnt =
      static_cast<const SFNT_Loader_Interface*>(OB_Library_FindModuleInterface(library, "sfnt"));
  if (!sfnt) return OB_Err_Unknown_File_Format;

  // Rewinds the stream, so open_face starts at the font's first byte wherever an earlier reader
  // stopped.
  OB_Error error = OB_Stream_SetPos(stream, 0);
  if (error) return error;
  // Must come before the tag check, which reads the format_tag of the opened face.
  error = sfnt->open_face(stream, sface, face_index, num_params, params);
  if (error) return error;

  // The legacy level does not take the 0x00020000 tag.
  if (sface->format_tag != 0x00010000 && (cfg::kLegacy || sface->format_tag != 0x00020000) &&
      sface->format_tag != OB_MAKE_TAG('t', 'r', 'u', 'e'))
    return OB_Err_Unknown_File_Format;

  // The legacy level has no face flag for a face hinted by its own driver.
  if constexpr (!cfg::kLegacy) face->face_flags |= OB_FACE_FLAG_HINTER;
  // A negative index only asks about the file, so the face succeeds here with none of the later
  // tables read and no glyph readers set.
  if (face_index < 0) return OB_Err_Ok;

  error = sfnt->read_face_tables(stream, sface, face_index, num_params, params);
  if (error) return error;

  // Nor a list of fonts that need their own hinting.
  if (!cfg::kLegacy && IsTrickyFamily(face->family_name)) face->face_flags |= OB_FACE_FLAG_TRICKY;

  // Read for scalable and bitmap-only faces alike, and an error ends the set-up at once, unlike
  // the errors gathered in table_error below.
  error = TT_Read_Hdmx(sface, stream);
  if (error) return error;

  OB_Error table_error = OB_Err_Ok;
  if (face->face_flags & OB_FACE_FLAG_SCALABLE) {
    // A host that supplies glyphs incrementally needs no glyph locations from the font, so that
    // step is skipped. The remaining reads run in order and stop at the first failure, whose code
    // is kept.
    if (!TT_Face_Incremental(sface)) table_error = TT_Read_Loca(sface, stream);
    if (!table_error) table_error = TT_Read_Cvt(sface, stream);
    if (!table_error) table_error = TT_Read_Fpgm(sface, stream);
    if (!table_error) table_error = TT_Read_Prep(sface, stream);
  }

  // Our own hinting gives way to a registered auto-hinter unless the host asked
  // for the bytecode ('unpa') or debugs it (hook 1). The legacy core decides that
  // from the class flags alone.
  if constexpr (!cfg::kLegacy) {
    bool keep_bytecode = library->debug_hooks[1] != nullptr;
    for (OB_Int32 i = 0; i < num_params && params; i++)
      if (params[i].tag == OB_MAKE_TAG('u', 'n', 'p', 'a')) keep_bytecode = true;
    // This is only a preference on the face, set whether or not an auto-hinter is registered.
    if (!keep_bytecode && face->internal) face->internal->prefer_autohinter = 1;
  }

  // Runs even when a table above failed; the kept error is returned afterwards.
  TT_Init_Glyph_Readers(sface);
  return table_error;
}

void TT_Face_Release(OB_Face face) {
  if (!face) return;
  SFNT_Face sface = reinterpret_cast<SFNT_Face>(face);
  // The sfnt pointer may be null, as when set-up stopped before the font was opened, so it is
  // tested first. The driver's own tables are released in either case.
  if (sface->sfnt && sface->sfnt->release_face) sface->sfnt->release_face(sface);
  TT_Release_Tables(sface);
}

// ---- class record ---------------------------------------------------------------------------

const OB_Driver_Class tt_driver_class = {
    .root =
        {
            .module_flags =
                OB_MODULE_FONT_DRIVER | OB_MODULE_DRIVER_SCALABLE |
                (cfg::kCurrent || cfg::kLegacy ? unsigned(OB_MODULE_DRIVER_HAS_HINTER) : 0u),
            .module_size = sizeof(TT_DriverRec),
            .module_name = "truetype",
            .module_version = 0x10000,
            .module_requires = 0x20000,
            .module_interface = nullptr,
            .module_init = TT_Driver_Create,
            .module_done = TT_Driver_Destroy,
            .get_interface = TT_Lookup_Service,
        },
    .face_object_size = sizeof(SFNT_FaceRec),
    .size_object_size = sizeof(TT_SizeRec),
    .slot_object_size = cfg::kLegacy ? sizeof(TT_GlyphSlotRec) : sizeof(OB_GlyphSlotRec),
    .init_face = TT_Face_Create,
    .done_face = TT_Face_Release,
    .init_size = TT_Size_Create,
    .done_size = TT_Size_Destroy,
    .init_slot = TT_Slot_Create,
    .done_slot = cfg::kLegacy ? TT_Slot_Destroy : nullptr,
#if OMBREL_LEVEL_LEGACY
    .set_char_sizes = TT_Size_SetCharSizes,
    .set_pixel_sizes = TT_Size_SetPixelSizes,
#endif
    .load_glyph = TT_Load_Glyph_Slot,
#if OMBREL_LEVEL_LEGACY
    .get_char_index = TT_CharMap_MapCode,
    .get_kerning = TT_Legacy_Get_Kerning,
#else
    .get_kerning = TT_Kerning,
#endif
    .attach_file = nullptr,
    .get_advances = cfg::kCurrent ? TT_Advances : nullptr,
#if !OMBREL_LEVEL_LEGACY
    .request_size = TT_Size_Request,
    .select_size = TT_Size_Select,
#endif
};
