// The "bdf" font driver: class record, face opening and closing, the strike and
// size requests, glyph loading (bitmaps lent by the font), the character map and
// the "bdf" service.
#include "bdf/driver.h"

#include <string.h>

#include "engine/face_internal.h"
#include "engine/memory.h"
#include "engine/module_classes.h"
#include "engine/objects.h"
#include "engine/service.h"
#include "ombrel/errors.h"

namespace {

constexpr BDF_Options kDriverOptions = {1, 1, 0, BDF_PROPORTIONAL};
constexpr OB_UInt16 kAdobePlatform = 7;
constexpr OB_UInt16 kMicrosoftPlatform = 3;
constexpr OB_UInt16 kUnicodeBmpEncoding = 1;
constexpr OB_UInt16 kGray8Levels = 256;

// Converts whole pixels to 26.6 fixed point, so 12 becomes 768. The product is formed in 64 bits
// and then pinned to the 32-bit limits, so an extreme value from a font saturates instead of
// changing sign.
OB_Pos Pixels26Dot6(OB_Int64 v) {
  v *= 64;
  return v > INT32_MAX ? INT32_MAX : v < INT32_MIN ? INT32_MIN : static_cast<OB_Pos>(v);
}

// Gives null both for a missing property and for one that holds a number, so callers need a single
// test. The text stays in the font's property, which is why BDF_Face_Open and SetCharmap copy what
// the face has to keep.
const char* AtomValue(BDF_Font* font, const char* name) {
  BDF_Font_Property* prop = BDF_Font_Property_By_Name(font, name);
  return prop && prop->format == BDF_ATOM ? prop->value.atom : nullptr;
}

// Atoms are reported as absent rather than read as numbers. The flag keeps a property that is
// really 0 apart from one that is missing, a difference BDF_Strike_Compute acts on.
BDF_Optional NumberValue(BDF_Font* font, const char* name) {
  BDF_Font_Property* prop = BDF_Font_Property_By_Name(font, name);
  if (!prop || prop->format == BDF_ATOM) return {false, 0};
  return {true, prop->value.l};
}

// ---- character map ---------------------------------------------------------------------

OB_Error BDF_CMap_Setup(OB_CMap cmap, void* init_data) {
  // Runs from OB_CMap_Create in SetCharmap, with the face as init_data. The map borrows en_table,
  // so that table must be built first and must outlive the map. The row count is encoded.count,
  // not the capacity: the spare rows carry code 0 and would break the ascending order the binary
  // search relies on.
  BDF_CMapRec* map = reinterpret_cast<BDF_CMapRec*>(cmap);
  BDF_Face face = static_cast<BDF_Face>(init_data);
  map->encodings = face->en_table;
  map->num_encodings = face->bdffont->encoded.count;
  return OB_Err_Ok;
}

// The result is already a glyph index for BDF_Glyph_Fetch: the table position plus 1, or 0 for a
// code the font lacks.
OB_UInt32 BDF_CMap_Lookup(OB_CMap cmap, OB_UInt32 code) {
  return BDF_CMap_Find(reinterpret_cast<BDF_CMapRec*>(cmap), code);
}

OB_UInt32 BDF_CMap_Next_Code(OB_CMap cmap, OB_UInt32* acode) {
  return BDF_CMap_Step(reinterpret_cast<BDF_CMapRec*>(cmap), acode);
}

// The setup entry borrows the face's table and the clear entry only drops the pointer, so neither
// allocates nor frees rows.
const OB_CMap_ClassRec kCMapClass = {
    sizeof(BDF_CMapRec),
    BDF_CMap_Setup,
    BDF_CMap_Clear,
    BDF_CMap_Lookup,
    BDF_CMap_Next_Code,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
};

// ---- faces ---------------------------------------------------------------------------------

void BDF_Face_Close(OB_Face root) {
  // The null checks on the face and its font let this run on a face whose opening stopped early,
  // as BDF_Face_Open itself does when the input is not BDF.
  if (!root) return;
  BDF_Face face = reinterpret_cast<BDF_Face>(root);
  OB_Memory memory = root->memory;
  // BDF_Font_Release needs the record to reach what hangs off it, so the record itself is freed
  // second. Glyph bitmaps lent to a slot belong to this font and must not be used after this
  // point.
  if (face->bdffont) {
    BDF_Font_Release(face->bdffont);
    ob::Free(memory, face->bdffont);
  }
  ob::Free(memory, face->en_table);
  ob::Free(memory, face->charset_encoding);
  ob::Free(memory, face->charset_registry);
  ob::Free(memory, root->family_name);
  ob::Free(memory, root->style_name);
  ob::Free(memory, root->available_sizes);
  // The strike array is gone, so the count drops to 0 and nobody indexes it.
  root->num_fixed_sizes = 0;
}

// Creates the face's one character map and labels it from the charset properties. Both properties
// must be atoms for the named branch; if either is missing, the map is labelled Adobe standard. It
// must run after en_table and bdffont are set, because creating the map calls BDF_CMap_Setup,
// which reads both.
OB_Error SetCharmap(BDF_Face face) {
  OB_Face root = &face->root;
  OB_Memory memory = root->memory;
  BDF_Font* font = face->bdffont;
  const char* registry = AtomValue(font, "CHARSET_REGISTRY");
  const char* encoding = AtomValue(font, "CHARSET_ENCODING");
  OB_CharMapRec charmap = {root, OB_ENCODING_NONE, 0, 0};
  OB_Error error = OB_Err_Ok;
  if (registry && encoding) {
    // The copies belong to the face and are what BDF_Service_Charset_Id hands out. The second copy
    // is tried only if the first succeeded, so one error test covers both.
    face->charset_registry = OB_Memory_CopyString(memory, registry, &error);
    if (!error) face->charset_encoding = OB_Memory_CopyString(memory, encoding, &error);
    if (error) return error;
    // "ISO10646" with "1" gives a Unicode map with platform 3 and encoding 1. A charset such as
    // "KOI8" with "R" keeps OB_ENCODING_NONE and ids 0 and 0, yet its codes can still be looked
    // up.
    if (BDF_Charset_Is_Unicode(registry, encoding)) {
      charmap.encoding = OB_ENCODING_UNICODE;
      charmap.platform_id = kMicrosoftPlatform;
      charmap.encoding_id = kUnicodeBmpEncoding;
    }
    return OB_CMap_Create(&kCMapClass, face, &charmap, nullptr);
  }
  charmap.encoding = OB_ENCODING_ADOBE_STANDARD;
  charmap.platform_id = kAdobePlatform;
  error = OB_CMap_Create(&kCMapClass, face, &charmap, nullptr);
  // Only this branch selects the new map as the active one here. The count is tested so that
  // charmaps[0] is read only when it exists.
  if (!error && root->num_charmaps > 0) root->charmap = root->charmaps[0];
  return error;
}

// Reads the whole font, then fills the face from it: flags, names, the strike, the code table and
// last the character map. The order matters at the end, since SetCharmap depends on en_table. On a
// later error the fields set so far stay on the face.
OB_Error BDF_Face_Open(OB_Stream stream, OB_Face root, OB_Int32, OB_Int32, OB_Parameter*) {
  BDF_Face face = reinterpret_cast<BDF_Face>(root);
  OB_Memory memory = root->memory;
  OB_Error error = OB_Stream_SetPos(stream, 0);
  if (error) return error;

  error = BDF_Font_Read(stream, memory, &kDriverOptions, &face->bdffont);
  // Input that does not start as BDF gets its own error code, so a caller can tell another format
  // from a damaged BDF font. The face is emptied first.
  if (error == BDF_Err_Not_Startfont) {
    BDF_Face_Close(root);
    return OB_Err_Unknown_File_Format;
  }
  if (error) return error;
  BDF_Font* font = face->bdffont;
  // Depth 16 has no pixel mode to hand glyphs out in.
  if (font->bpp != 1 && font->bpp != 2 && font->bpp != 4 && font->bpp != 8)
    return OB_Err_Invalid_File_Format;

  root->num_faces = 1;
  root->face_index = 0;
  root->face_flags = OB_FACE_FLAG_FIXED_SIZES | OB_FACE_FLAG_HORIZONTAL | OB_FACE_FLAG_FAST_GLYPHS;
  // Only the first letter counts, in either case: C (character cell) and M (monospaced) mark the
  // face as fixed width. Any other value, or no SPACING at all, leaves the flag off.
  if (const char* spacing = AtomValue(font, "SPACING")) {
    if (spacing[0] == 'C' || spacing[0] == 'c' || spacing[0] == 'M' || spacing[0] == 'm')
      root->face_flags |= OB_FACE_FLAG_FIXED_WIDTH;
  }
  if (const char* family = AtomValue(font, "FAMILY_NAME")) {
    root->family_name = OB_Memory_CopyString(memory, family, &error);
    if (error) return error;
  }
  // Missing atoms arrive as null, which BDF_Style_From_Names accepts. It allocates the style name,
  // and BDF_Face_Close frees it.
  error =
      BDF_Style_From_Names(memory, AtomValue(font, "ADD_STYLE_NAME"),
                           AtomValue(font, "WEIGHT_NAME"), AtomValue(font, "SLANT"),
                           AtomValue(font, "SETWIDTH_NAME"), &root->style_name, &root->style_flags);
  if (error) return error;

  // Glyph 0 is the default glyph; every slot of the encoded array follows.
  root->num_glyphs = static_cast<OB_Int32>(font->encoded.capacity + 1);

  root->available_sizes = ob::NewArray<OB_Bitmap_Size>(memory, 1, &error);
  if (error) return error;
  // Set only once the array exists, so the count never promises a strike that was not allocated.
  root->num_fixed_sizes = 1;
  // The last field is true, so a font without POINT_SIZE takes its strike size from the width.
  BDF_Strike_Source source = {font->font_ascent,
                              font->font_descent,
                              NumberValue(font, "AVERAGE_WIDTH"),
                              NumberValue(font, "POINT_SIZE"),
                              NumberValue(font, "PIXEL_SIZE"),
                              NumberValue(font, "RESOLUTION_X"),
                              NumberValue(font, "RESOLUTION_Y"),
                              true};
  BDF_Strike_Compute(source, root->available_sizes);

  const OB_UInt32 capacity = font->encoded.capacity;
  face->en_table = ob::NewArray<BDF_Encoding>(memory, static_cast<OB_Int32>(capacity), &error);
  if (error) return error;
  // Each row pairs a code with its position in encoded.glyphs. BDF_CMap_Find and BDF_CMap_Step add
  // 1 to that position, and BDF_Glyph_Fetch takes it off again.
  for (OB_UInt32 i = 0; i < capacity; i++) {
    face->en_table[i].enc = static_cast<OB_UInt32>(font->encoded.glyphs[i].encoding);
    face->en_table[i].glyph = static_cast<OB_UInt16>(i);
  }
  // Only glyphs read can be the default: the spare rows after them carry code 0.
  face->default_glyph = 0;
  // If no glyph has the default code, position 0 stays the default. If several have it, the last
  // one wins.
  for (OB_UInt32 i = 0; i < font->encoded.count; i++)
    if (font->encoded.glyphs[i].encoding == font->default_char) face->default_glyph = i;

  return SetCharmap(face);
}

// ---- sizes ----------------------------------------------------------------------------------

OB_Error BDF_Strike_Pick(OB_Size size, OB_UInt32) {
  // The strike index is ignored because the face has just one strike. BDF_Size_Match ends here
  // too, so both ways of choosing a size set the same metrics.
  BDF_Face face = reinterpret_cast<BDF_Face>(size->face);
  BDF_Font* font = face->bdffont;
  OB_Size_UseStrike(size->face, 0);
  // These assignments follow OB_Size_UseStrike so that the font's own values are the ones that
  // remain. Descent counts downwards as a positive number, so 3 becomes -192. It is widened before
  // the sign change because the lowest 32-bit value has no positive counterpart.
  size->metrics.ascender = Pixels26Dot6(font->font_ascent);
  size->metrics.descender = Pixels26Dot6(-static_cast<OB_Int64>(font->font_descent));
  size->metrics.max_advance = Pixels26Dot6(font->bbx.width);
  return OB_Err_Ok;
}

// Bitmaps are not scaled, so a request succeeds only if its height, rounded to whole pixels,
// equals the strike's. The requested width plays no part.
OB_Error BDF_Size_Match(OB_Size size, OB_Size_Request req) {
  BDF_Face face = reinterpret_cast<BDF_Face>(size->face);
  BDF_Font* font = face->bdffont;
  // With a resolution the height is in 26.6 points and is converted at 72 points per inch, where
  // 36 rounds to nearest. For 12 points at 100 dpi, (768 x 100 + 36) / 72 is 1067, and (1067 + 32)
  // >> 6 gives 17 pixels. Without one, the height already is in 26.6 pixels.
  OB_Int64 height = req->vertResolution
                        ? (static_cast<OB_Int64>(req->height) * req->vertResolution + 36) / 72
                        : req->height;
  height = (height + 32) >> 6;
  OB_Int64 strike;
  // A nominal request is compared with the rounded y_ppem, a real-dimension request with ascent
  // plus descent. The two can differ for one font, so the same height may match under one type and
  // fail under the other.
  switch (req->type) {
    case OB_SIZE_REQUEST_TYPE_NOMINAL:
      strike = (static_cast<OB_Int64>(size->face->available_sizes[0].y_ppem) + 32) >> 6;
      break;
    case OB_SIZE_REQUEST_TYPE_REAL_DIM:
      strike = static_cast<OB_Int64>(font->font_ascent) + font->font_descent;
      break;
    default:
      return OB_Err_Unimplemented_Feature;
  }
  if (height != strike) return OB_Err_Invalid_Pixel_Size;
  return BDF_Strike_Pick(size, 0);
}

// ---- glyphs ----------------------------------------------------------------------------------

OB_Error BDF_Glyph_Fetch(OB_GlyphSlot slot, OB_Size, OB_UInt32 glyph_index, OB_Int32) {
  // Fills the slot from an already parsed glyph; the size and load flags are not consulted. Valid
  // indices run from 0 to the capacity, because num_glyphs is the capacity plus 1.
  BDF_Face face = reinterpret_cast<BDF_Face>(slot->face);
  if (!face || glyph_index >= static_cast<OB_UInt32>(face->root.num_glyphs))
    return OB_Err_Invalid_Argument;
  BDF_Font* font = face->bdffont;
  // Index 0 shows the default glyph and index n the glyph at position n - 1. With default_glyph 5,
  // indices 0 and 6 give the same glyph.
  const BDF_Glyph& glyph =
      font->encoded.glyphs[glyph_index == 0 ? face->default_glyph : glyph_index - 1];

  OB_Bitmap& bitmap = slot->bitmap;
  bitmap.rows = glyph.bbx.height;
  bitmap.width = glyph.bbx.width;
  bitmap.pitch = static_cast<OB_Int32>(glyph.bytes_per_row);
  if (glyph.bitmap) {
    // The slot borrows the font's pixels without a copy, so they must be neither freed nor changed
    // through the slot.
    OB_GlyphSlot_AttachBitmap(slot, glyph.bitmap);
  } else if (glyph.bitmap_size) {
    // A glyph without BITMAP lines is blank over its whole box.
    OB_Error error = OB_GlyphSlot_AllocateBitmap(slot, glyph.bitmap_size);
    if (error) return error;
  } else {
    // A glyph with no pixel bytes, such as one with an empty box, gets a null bitmap, so no pixels
    // from an earlier load are left in the slot.
    OB_GlyphSlot_AttachBitmap(slot, nullptr);
  }
  // BDF_Face_Open lets only depths 1, 2, 4 and 8 through, so one of the four cases applies to an
  // opened face.
  switch (font->bpp) {
    case 1:
      bitmap.pixel_mode = OB_PIXEL_MODE_MONO;
      break;
    case 2:
      bitmap.pixel_mode = OB_PIXEL_MODE_GRAY2;
      break;
    case 4:
      bitmap.pixel_mode = OB_PIXEL_MODE_GRAY4;
      break;
    case 8:
      bitmap.pixel_mode = OB_PIXEL_MODE_GRAY;
      bitmap.num_grays = kGray8Levels;
      break;
    default:
      break;
  }
  slot->format = OB_GLYPH_FORMAT_BITMAP;
  slot->bitmap_left = glyph.bbx.x_offset;
  slot->bitmap_top = glyph.bbx.ascent;

  OB_Glyph_Metrics& m = slot->metrics;
  // The font's values are whole pixels and the metrics are 26.6, hence the factor 64: an advance
  // of 8 becomes 512. The bitmap offsets above stay in pixels.
  m.horiAdvance = glyph.dwidth * 64;
  m.horiBearingX = glyph.bbx.x_offset * 64;
  m.horiBearingY = glyph.bbx.ascent * 64;
  m.width = glyph.bbx.width * 64;
  m.height = glyph.bbx.height * 64;
  // The height passed on is that of the font's box, not of the glyph's, so it is the same for each
  // glyph of the face.
  OB_Metrics_FillVertical(&m, font->bbx.height * 64);
  return OB_Err_Ok;
}

// ---- services ----------------------------------------------------------------------------------

OB_Error BDF_Service_Charset_Id(OB_Face root, const char** encoding, const char** registry) {
  // Both strings remain the face's property and last until it is closed. They are null when
  // SetCharmap found no complete charset pair.
  BDF_Face face = reinterpret_cast<BDF_Face>(root);
  *encoding = face->charset_encoding;
  *registry = face->charset_registry;
  return OB_Err_Ok;
}

// Sets the type tag together with the matching union member, so the caller must check the type
// before reading. An atom points into the font's data and is valid only while the face is open. An
// unknown name is an error and leaves the record untouched.
OB_Error BDF_Service_Property(OB_Face root, const char* name, BDF_PropertyRec* property) {
  BDF_Face face = reinterpret_cast<BDF_Face>(root);
  BDF_Font_Property* prop = BDF_Font_Property_By_Name(face->bdffont, name);
  if (!prop) return OB_Err_Invalid_Argument;
  switch (prop->format) {
    case BDF_ATOM:
      property->type = BDF_PROPERTY_TYPE_ATOM;
      property->u.atom = prop->value.atom;
      return OB_Err_Ok;
    case BDF_INTEGER:
      property->type = BDF_PROPERTY_TYPE_INTEGER;
      property->u.integer = prop->value.l;
      return OB_Err_Ok;
    case BDF_CARDINAL:
      property->type = BDF_PROPERTY_TYPE_CARDINAL;
      property->u.cardinal = prop->value.ul;
      return OB_Err_Ok;
    default:
      return OB_Err_Invalid_Argument;
  }
}

const OB_Service_BDFRec kBdfService = {BDF_Service_Charset_Id, BDF_Service_Property};

// The pair of nulls ends the table. It must stay last, since the lookup is given no length.
const OB_ServiceDescRec kServices[] = {
    {OB_SERVICE_ID_BDF, &kBdfService},
    {OB_SERVICE_ID_XF86_NAME, "BDF"},
    {nullptr, nullptr},
};

const void* BDF_Lookup_Service(OB_Module, const char* service_id) {
  return OB_ServiceTable_Find(kServices, service_id);
}

}  // namespace

// ---- class record ---------------------------------------------------------------------------

const OB_Driver_Class bdf_driver_class = {
    .root =
        {
            .module_flags = OB_MODULE_FONT_DRIVER | OB_MODULE_DRIVER_NO_OUTLINES,
            .module_size = sizeof(OB_DriverRec),
            .module_name = "bdf",
            .module_version = 0x10000,
            .module_requires = 0x20000,
            .module_interface = nullptr,
            .module_init = nullptr,
            .module_done = nullptr,
            .get_interface = BDF_Lookup_Service,
        },
    .face_object_size = sizeof(BDF_FaceRec),
    .size_object_size = sizeof(OB_SizeRec),
    .slot_object_size = sizeof(OB_GlyphSlotRec),
    .init_face = BDF_Face_Open,
    .done_face = BDF_Face_Close,
    .init_size = nullptr,
    .done_size = nullptr,
    .init_slot = nullptr,
    .done_slot = nullptr,
#if OMBREL_LEVEL_LEGACY
    .set_char_sizes = ob::CharSizesByRequest<BDF_Size_Match>,
    .set_pixel_sizes = ob::PixelSizesByRequest<BDF_Size_Match>,
#endif
    .load_glyph = BDF_Glyph_Fetch,
#if OMBREL_LEVEL_LEGACY
    .get_char_index = OB_CMap_ClassCharIndex,
#endif
    .get_kerning = nullptr,
    .attach_file = nullptr,
    .get_advances = nullptr,
#if !OMBREL_LEVEL_LEGACY
    .request_size = BDF_Size_Match,
    .select_size = BDF_Strike_Pick,
#endif
};
