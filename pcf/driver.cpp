// The "pcf" font driver: class record, face opening and closing, strike and size
// requests, glyph loading (rows converted to the engine's mono layout), the
// character map and the "bdf" service. Only the current level has it.
#include "engine/build_config.h"

#if OMBREL_LEVEL_CURRENT

#include <string.h>

#include "engine/face_internal.h"
#include "engine/memory.h"
#include "engine/module_classes.h"
#include "engine/objects.h"
#include "engine/service.h"
#include "ombrel/errors.h"
#include "pcf/pcf.h"

namespace {

// Turns the tables read by PCF_Font_Parse into an engine face with a single strike, and serves
// glyphs, sizes, character codes and properties from them. Opening parses the stream, fills the
// face fields from the accelerators and properties, and then adds one character map that borrows
// the face's encodings. Glyph bitmaps are not kept in the face: each load reads the rows from the
// stream at the position the metric gives and converts their bit and byte order. Closing releases
// both the parsed tables and the strings copied from them.
constexpr OB_UInt16 kMicrosoftPlatform = 3;
constexpr OB_UInt16 kUnicodeBmpEncoding = 1;

// Converts whole pixels to 26.6 units and saturates instead of wrapping: 12 gives 768, while
// 40000000 would give 2560000000 and is held at INT32_MAX.
OB_Pos Pixels26Dot6(OB_Int64 v) {
  v *= 64;
  return v > INT32_MAX ? INT32_MAX : v < INT32_MIN ? INT32_MIN : static_cast<OB_Pos>(v);
}

// A property of the integer kind counts as missing here. The string returned still belongs to the
// face's property table, so callers that keep it make a copy.
const char* StringValue(PCF_Face face, const char* name) {
  PCF_Property* prop = PCF_Property_Lookup(face, name);
  return prop && prop->isString ? prop->value.atom : nullptr;
}

// The flag keeps a missing or string property apart from one whose value really is 0.
BDF_Optional NumberValue(PCF_Face face, const char* name) {
  PCF_Property* prop = PCF_Property_Lookup(face, name);
  if (!prop || prop->isString) return {false, 0};
  return {true, prop->value.l};
}

// ---- character map ---------------------------------------------------------------------

OB_Error PCF_CMap_Setup(OB_CMap cmap, void* init_data) {
  BDF_CMapRec* map = reinterpret_cast<BDF_CMapRec*>(cmap);
  // `init_data` is the face that PCF_Face_Open passes to OB_CMap_Create. The map only points at
  // its encodings, so it is of no use once the face's tables are released.
  PCF_Face face = static_cast<PCF_Face>(init_data);
  map->encodings = face->encodings;
  map->num_encodings = static_cast<OB_UInt32>(face->nencodings);
  return OB_Err_Ok;
}

OB_UInt32 PCF_CMap_Lookup(OB_CMap cmap, OB_UInt32 code) {
  return BDF_CMap_Find(reinterpret_cast<BDF_CMapRec*>(cmap), code);
}

OB_UInt32 PCF_CMap_Next_Code(OB_CMap cmap, OB_UInt32* acode) {
  return BDF_CMap_Step(reinterpret_cast<BDF_CMapRec*>(cmap), acode);
}

const OB_CMap_ClassRec kCMapClass = {
    sizeof(BDF_CMapRec),
    PCF_CMap_Setup,
    BDF_CMap_Clear,
    PCF_CMap_Lookup,
    PCF_CMap_Next_Code,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
};

// ---- faces ---------------------------------------------------------------------------------

void PCF_Face_Close(OB_Face root) {
  if (!root) return;
  // Also runs when opening fails halfway, so it has to cope with a face that has only some of its
  // fields filled in.
  PCF_Face face = reinterpret_cast<PCF_Face>(root);
  OB_Memory memory = root->memory;
  PCF_Tables_Release(face);
  ob::Free(memory, root->family_name);
  ob::Free(memory, root->style_name);
  ob::Free(memory, root->available_sizes);
  root->num_fixed_sizes = 0;
  ob::Free(memory, face->charset_encoding);
  ob::Free(memory, face->charset_registry);
}

OB_Error SetFaceFields(PCF_Face face) {
  OB_Face root = &face->root;
  OB_Memory memory = root->memory;
  OB_Error error = OB_Err_Ok;
  root->num_faces = 1;
  root->face_index = 0;
  root->face_flags = OB_FACE_FLAG_FIXED_SIZES | OB_FACE_FLAG_HORIZONTAL | OB_FACE_FLAG_FAST_GLYPHS;
  if (face->accel.constantWidth) root->face_flags |= OB_FACE_FLAG_FIXED_WIDTH;

  error = BDF_Style_From_Names(memory, StringValue(face, "ADD_STYLE_NAME"),
                               StringValue(face, "WEIGHT_NAME"), StringValue(face, "SLANT"),
                               StringValue(face, "SETWIDTH_NAME"), &root->style_name,
                               &root->style_flags);
  if (error) return error;
  // The name is copied because the property table and the face's own strings are released
  // separately on closing.
  if (const char* family = StringValue(face, "FAMILY_NAME")) {
    root->family_name = OB_Memory_CopyString(memory, family, &error);
    if (error) return error;
  }

  // Index 0 is an extra glyph that shows the first metric, so the real glyphs start at 1. With 256
  // metrics the valid indices are 0 to 256.
  root->num_glyphs = face->nmetrics + 1;
  root->available_sizes = ob::NewArray<OB_Bitmap_Size>(memory, 1, &error);
  if (error) return error;
  root->num_fixed_sizes = 1;
  // The numeric properties go in as optionals, so the strike computation can tell which ones the
  // font lacks.
  BDF_Strike_Source source = {face->accel.fontAscent,
                              face->accel.fontDescent,
                              NumberValue(face, "AVERAGE_WIDTH"),
                              NumberValue(face, "POINT_SIZE"),
                              NumberValue(face, "PIXEL_SIZE"),
                              NumberValue(face, "RESOLUTION_X"),
                              NumberValue(face, "RESOLUTION_Y"),
                              false};
  BDF_Strike_Compute(source, root->available_sizes);

  const char* registry = StringValue(face, "CHARSET_REGISTRY");
  const char* encoding = StringValue(face, "CHARSET_ENCODING");
  // The charset is recorded only when both halves are present. If the second copy fails, the first
  // stays in the face and PCF_Face_Close, called by PCF_Face_Open on error, frees it.
  if (registry && encoding) {
    face->charset_registry = OB_Memory_CopyString(memory, registry, &error);
    if (!error) face->charset_encoding = OB_Memory_CopyString(memory, encoding, &error);
  }
  return error;
}

OB_Error PCF_Face_Open(OB_Stream stream, OB_Face root, OB_Int32, OB_Int32, OB_Parameter*) {
  PCF_Face face = reinterpret_cast<PCF_Face>(root);
  OB_Error error = PCF_Font_Parse(stream, face);
  if (!error) error = SetFaceFields(face);
  if (error) {
    // Releases whatever the parser and SetFaceFields had stored before the failure.
    PCF_Face_Close(root);
    // Only a refused allocation is not a question of the file's format.
    return error == OB_Err_Out_Of_Memory ? error : OB_Err_Unknown_File_Format;
  }

  // The map is created for any charset; without a Unicode one it keeps OB_ENCODING_NONE, and the
  // codes it looks up are the font's own.
  OB_CharMapRec charmap = {root, OB_ENCODING_NONE, 0, 0};
  if (BDF_Charset_Is_Unicode(face->charset_registry, face->charset_encoding)) {
    charmap.encoding = OB_ENCODING_UNICODE;
    charmap.platform_id = kMicrosoftPlatform;
    charmap.encoding_id = kUnicodeBmpEncoding;
  }
  return OB_CMap_Create(&kCMapClass, face, &charmap, nullptr);
}

// ---- sizes ----------------------------------------------------------------------------------

OB_Error PCF_Strike_Pick(OB_Size size, OB_UInt32) {
  PCF_Face face = reinterpret_cast<PCF_Face>(size->face);
  // The strike index is ignored because the face has just one. The font's own values are written
  // after this call so that they are the ones that remain.
  OB_Size_UseStrike(size->face, 0);
  size->metrics.ascender = Pixels26Dot6(face->accel.fontAscent);
  // The font stores the descent as a positive distance below the baseline, while the engine's
  // descender is negative there: 3 becomes -192. Widening before the negation keeps the smallest
  // 32-bit value from overflowing.
  size->metrics.descender = Pixels26Dot6(-static_cast<OB_Int64>(face->accel.fontDescent));
  size->metrics.max_advance = Pixels26Dot6(face->accel.maxbounds.characterWidth);
  return OB_Err_Ok;
}

OB_Error PCF_Size_Match(OB_Size size, OB_Size_Request req) {
  PCF_Face face = reinterpret_cast<PCF_Face>(size->face);
  // With a resolution the height is in 26.6 points and is converted to 26.6 pixels at 72 points
  // per inch; adding 36 rounds the division. A 12-point request (768) at 96 dpi gives 73764 / 72 =
  // 1024, which the next step rounds to 16 pixels. Without a resolution the height is already in
  // pixels.
  OB_Int64 height = req->vertResolution
                        ? (static_cast<OB_Int64>(req->height) * req->vertResolution + 36) / 72
                        : req->height;
  height = (height + 32) >> 6;
  OB_Int64 strike;
  // A nominal request is compared with the strike's rounded y_ppem, a real-dimension request with
  // ascent plus descent. Other request types are refused.
  switch (req->type) {
    case OB_SIZE_REQUEST_TYPE_NOMINAL:
      strike = (static_cast<OB_Int64>(size->face->available_sizes[0].y_ppem) + 32) >> 6;
      break;
    case OB_SIZE_REQUEST_TYPE_REAL_DIM:
      strike = static_cast<OB_Int64>(face->accel.fontAscent) + face->accel.fontDescent;
      break;
    default:
      return OB_Err_Unimplemented_Feature;
  }
  // Bitmaps are not scaled, so the rounded height must match exactly; one pixel off is an error.
  if (height != strike) return OB_Err_Invalid_Pixel_Size;
  return PCF_Strike_Pick(size, 0);
}

// ---- glyphs ----------------------------------------------------------------------------------

OB_Error PCF_Glyph_Fetch(OB_GlyphSlot slot, OB_Size, OB_UInt32 glyph_index, OB_Int32) {
  PCF_Face face = reinterpret_cast<PCF_Face>(slot->face);
  // The test for no metrics is needed on its own: num_glyphs is then still 1, so index 0 would
  // pass the range test and read an empty array.
  if (!face || glyph_index >= static_cast<OB_UInt32>(face->root.num_glyphs) || face->nmetrics == 0)
    return OB_Err_Invalid_Argument;
  // Undoes the shift made for the extra glyph: indices 0 and 1 both use metrics[0], and index 5
  // uses metrics[4].
  const PCF_Metric& metric = face->metrics[glyph_index > 0 ? glyph_index - 1 : 0];

  // The 16-bit fields are widened to int before the arithmetic, so it cannot overflow. One
  // negative field is acceptable, as ascent 10 with descent -2 gives 8 rows, but a negative total
  // is not.
  const OB_Int32 rows = metric.ascent + metric.descent;
  const OB_Int32 width = metric.rightSideBearing - metric.leftSideBearing;
  if (rows < 0 || width < 0) return OB_Err_Invalid_File_Format;
  OB_Int32 pitch;
  // The row length is rounded up to the padding stored in the file, because the rows are read as
  // they lie there. A width of 10 pixels takes 2 bytes with padding 1 or 2, 4 with padding 4, and
  // 8 with padding 8, which is the default case.
  switch (PCF_Glyph_Pad(face->bitmapsFormat)) {
    case 1:
      pitch = (width + 7) >> 3;
      break;
    case 2:
      pitch = ((width + 15) >> 3) & ~1;
      break;
    case 4:
      pitch = ((width + 31) >> 3) & ~3;
      break;
    default:
      pitch = ((width + 63) >> 3) & ~7;
      break;
  }
  // Width and rows come from 16-bit fields, so the pitch is at most 8192 and the product stays
  // near 537 million, which fits the signed size passed to the allocator below.
  const OB_UInt32 bytes = static_cast<OB_UInt32>(pitch) * static_cast<OB_UInt32>(rows);

  OB_Bitmap& bitmap = slot->bitmap;
  bitmap.rows = rows;
  bitmap.width = width;
  bitmap.pitch = pitch;
  bitmap.pixel_mode = OB_PIXEL_MODE_MONO;
  bitmap.num_grays = 1;
  if (bytes > 0) {
    // The rows lie inside the bitmap table, checked before anything is reserved.
    if (metric.bits == 0 ||
        static_cast<OB_UInt64>(metric.bits) + bytes > static_cast<OB_UInt64>(face->bitmaps_end))
      return OB_Err_Invalid_Offset;
    // Allocation comes first since the read fills `bitmap.buffer`; the seek and the read are
    // skipped once a step has failed.
    OB_Error error = OB_GlyphSlot_AllocateBitmap(slot, static_cast<OB_Int32>(bytes));
    if (!error) error = OB_Stream_SetPos(face->root.stream, metric.bits);
    if (!error) error = OB_Stream_ReadBytes(face->root.stream, bitmap.buffer, bytes);
    if (error) return error;
    const OB_UInt32 format = face->bitmapsFormat;
    // The engine's mono rows keep the leftmost pixel in the highest bit, so bytes stored with the
    // least significant bit first are mirrored.
    if (!(format & PCF_BIT_MASK)) PCF_Bits_Reverse(bitmap.buffer, bytes);
    // Bytes need reordering only if the byte order and the bit order of the file differ. A format
    // of 0x18 has the bit flag set, the byte flag clear and a scan unit of 2, so each pair of
    // bytes is swapped; a scan unit of 1 has nothing to swap.
    if (((format & PCF_BYTE_MASK) != 0) != ((format & PCF_BIT_MASK) != 0)) {
      switch (PCF_Scan_Unit(format)) {
        case 2:
          PCF_Bytes_Swap16(bitmap.buffer, bytes);
          break;
        case 4:
          PCF_Bytes_Swap32(bitmap.buffer, bytes);
          break;
        default:
          break;
      }
    }
  } else {
    // A glyph without pixels, such as a space, is not an error: it gets no buffer and still
    // receives its metrics below.
    OB_GlyphSlot_AttachBitmap(slot, nullptr);
  }

  slot->format = OB_GLYPH_FORMAT_BITMAP;
  slot->bitmap_left = metric.leftSideBearing;
  slot->bitmap_top = metric.ascent;
  OB_Glyph_Metrics& m = slot->metrics;
  // The factor 64 turns whole pixels into 26.6 units. The 16-bit sources keep these products well
  // inside 32 bits, so they need no saturation.
  m.horiAdvance = metric.characterWidth * 64;
  m.horiBearingX = metric.leftSideBearing * 64;
  m.horiBearingY = metric.ascent * 64;
  m.width = width * 64;
  m.height = rows * 64;
  // The vertical advance handed over is the font's line height. Its two parts are 32-bit values,
  // so they are added in 64 bits and then saturated.
  OB_Metrics_FillVertical(
      &m, Pixels26Dot6(static_cast<OB_Int64>(face->accel.fontAscent) + face->accel.fontDescent));
  return OB_Err_Ok;
}

// ---- services ----------------------------------------------------------------------------------

OB_Error PCF_Service_Charset_Id(OB_Face root, const char** encoding, const char** registry) {
  // Both strings stay the property of the face and are freed when it closes.
  PCF_Face face = reinterpret_cast<PCF_Face>(root);
  *encoding = face->charset_encoding;
  *registry = face->charset_registry;
  return OB_Err_Ok;
}

OB_Error PCF_Service_Property(OB_Face root, const char* name, BDF_PropertyRec* property) {
  PCF_Property* prop = PCF_Property_Lookup(reinterpret_cast<PCF_Face>(root), name);
  if (!prop) return OB_Err_Invalid_Argument;
  // Numbers are reported as signed integers. An atom points into the face's property table, so it
  // lasts only as long as the face.
  if (prop->isString) {
    property->type = BDF_PROPERTY_TYPE_ATOM;
    property->u.atom = prop->value.atom;
  } else {
    property->type = BDF_PROPERTY_TYPE_INTEGER;
    property->u.integer = prop->value.l;
  }
  return OB_Err_Ok;
}

const OB_Service_BDFRec kBdfService = {PCF_Service_Charset_Id, PCF_Service_Property};

// The lookup gets no length, so the null entry has to stay last. The second entry gives the format
// name itself as its data, not a record of functions.
const OB_ServiceDescRec kServices[] = {
    {OB_SERVICE_ID_BDF, &kBdfService},
    {OB_SERVICE_ID_XF86_NAME, "PCF"},
    {nullptr, nullptr},
};

const void* PCF_Lookup_Service(OB_Module, const char* service_id) {
  return OB_ServiceTable_Find(kServices, service_id);
}

}  // namespace

// ---- class record ---------------------------------------------------------------------------

const OB_Driver_Class pcf_driver_class = {
    .root =
        {
            .module_flags = OB_MODULE_FONT_DRIVER | OB_MODULE_DRIVER_NO_OUTLINES,
            .module_size = sizeof(OB_DriverRec),
            .module_name = "pcf",
            .module_version = 0x10000,
            .module_requires = 0x20000,
            .module_interface = nullptr,
            .module_init = nullptr,
            .module_done = nullptr,
            .get_interface = PCF_Lookup_Service,
        },
    .face_object_size = sizeof(PCF_FaceRec),
    .size_object_size = sizeof(OB_SizeRec),
    .slot_object_size = sizeof(OB_GlyphSlotRec),
    .init_face = PCF_Face_Open,
    .done_face = PCF_Face_Close,
    .init_size = nullptr,
    .done_size = nullptr,
    .init_slot = nullptr,
    .done_slot = nullptr,
    .load_glyph = PCF_Glyph_Fetch,
    .get_kerning = nullptr,
    .attach_file = nullptr,
    .get_advances = nullptr,
    .request_size = PCF_Size_Match,
    .select_size = PCF_Strike_Pick,
};

#endif
