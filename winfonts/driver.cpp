// The "winfonts" driver: class record, services, face opening and closing, the
// character map, strike selection and size requests.
#include "winfonts/driver.h"

#include <stdint.h>

#include "engine/face_internal.h"
#include "engine/memory.h"
#include "engine/module_classes.h"
#include "engine/record_layout.h"
#include "engine/service.h"
#include "engine/stream_internal.h"
#include "ombrel/errors.h"

static_assert(ob::Ascending<
              offsetof(FNT_Header, version), offsetof(FNT_Header, file_size),
              offsetof(FNT_Header, copyright), offsetof(FNT_Header, file_type),
              offsetof(FNT_Header, nominal_point_size), offsetof(FNT_Header, vertical_resolution),
              offsetof(FNT_Header, horizontal_resolution), offsetof(FNT_Header, ascent),
              offsetof(FNT_Header, internal_leading), offsetof(FNT_Header, external_leading),
              offsetof(FNT_Header, italic), offsetof(FNT_Header, underline),
              offsetof(FNT_Header, strike_out), offsetof(FNT_Header, weight),
              offsetof(FNT_Header, charset), offsetof(FNT_Header, pixel_width),
              offsetof(FNT_Header, pixel_height), offsetof(FNT_Header, pitch_and_family),
              offsetof(FNT_Header, avg_width), offsetof(FNT_Header, max_width),
              offsetof(FNT_Header, first_char), offsetof(FNT_Header, last_char),
              offsetof(FNT_Header, default_char), offsetof(FNT_Header, break_char),
              offsetof(FNT_Header, bytes_per_row), offsetof(FNT_Header, device_offset),
              offsetof(FNT_Header, face_name_offset), offsetof(FNT_Header, bits_pointer),
              offsetof(FNT_Header, bits_offset), offsetof(FNT_Header, reserved),
              offsetof(FNT_Header, flags), offsetof(FNT_Header, A_space),
              offsetof(FNT_Header, B_space), offsetof(FNT_Header, C_space),
              offsetof(FNT_Header, color_table_offset), offsetof(FNT_Header, reserved1)>());

namespace {

constexpr OB_UInt32 kDefaultResolution = 72;  // dots per inch of a resolution of 0
constexpr OB_Int32 kPixel = 64;               // one pixel in 26.6

FNT_Face AsFntFace(OB_Face face) { return reinterpret_cast<FNT_Face>(face); }

// a * b / c rounded, as KZ_OB_MulDiv computes it for non-negative values, and the
// result rounded to whole 26.6 pixels; both kept inside the 32-bit range, which
// header values near their limits would leave.
OB_Int64 MulDivRound(OB_Int64 a, OB_Int64 b, OB_Int64 c) { return (a * b + c / 2) / c; }
OB_Int32 RoundToPixel(OB_Int64 v) {
  const OB_Int64 rounded = (v + kPixel / 2) & -static_cast<OB_Int64>(kPixel);
  return static_cast<OB_Int32>(rounded > INT32_MAX ? INT32_MAX & -kPixel : rounded);
}

// ---- services ----------------------------------------------------------------------------

OB_Error FNT_Service_Header(OB_Face face, FNT_Header* header) {
  FNT_Font font = AsFntFace(face)->font;
  if (!font) return OB_Err_Invalid_Argument;
  *header = font->header;
  return OB_Err_Ok;
}

const OB_Service_WinFntRec FNT_Header_Service = {FNT_Service_Header};

const OB_ServiceDescRec kServices[] = {
    {OB_SERVICE_ID_XF86_NAME, "Windows FNT"},
    {OB_SERVICE_ID_WINFNT, &FNT_Header_Service},
    {nullptr, nullptr},
};

const void* FNT_Lookup_Service(OB_Module /*module*/, const char* service_id) {
  return OB_ServiceTable_Find(kServices, service_id);
}

// ---- character map -----------------------------------------------------------------------

OB_Error FNT_CMap_Setup(OB_CMap cmap, void* /*init_data*/) {
  FNT_CMap fcmap = reinterpret_cast<FNT_CMap>(cmap);
  const FNT_Header& header = AsFntFace(cmap->charmap.face)->font->header;
  fcmap->first = header.first_char;
  fcmap->count = static_cast<OB_UInt32>(header.last_char - header.first_char + 1);
  return OB_Err_Ok;
}

OB_UInt32 FNT_CMap_Lookup(OB_CMap cmap, OB_UInt32 char_code) {
  FNT_CMap fcmap = reinterpret_cast<FNT_CMap>(cmap);
  OB_UInt32 index = char_code - fcmap->first;
  return index < fcmap->count ? index + 1 : 0;
}

OB_UInt32 FNT_CMap_Next_Code(OB_CMap cmap, OB_UInt32* achar_code) {
  FNT_CMap fcmap = reinterpret_cast<FNT_CMap>(cmap);
  const OB_UInt64 next = static_cast<OB_UInt64>(*achar_code) + 1;
  if (next <= fcmap->first) {
    *achar_code = fcmap->first;
    return 1;
  }
  const OB_UInt64 index = next - fcmap->first;
  if (index < fcmap->count) {
    *achar_code = static_cast<OB_UInt32>(next);
    return static_cast<OB_UInt32>(index + 1);
  }
  *achar_code = 0;
  return 0;
}

}  // namespace

const OB_CMap_ClassRec FNT_CMap_Class = {
    .size = sizeof(FNT_CMapRec),
    .init = FNT_CMap_Setup,
    .done = nullptr,
    .char_index = FNT_CMap_Lookup,
    .char_next = FNT_CMap_Next_Code,
    .char_var_index = nullptr,
    .char_var_default = nullptr,
    .variant_list = nullptr,
    .charvariant_list = nullptr,
    .variantchar_list = nullptr,
};

namespace {

// ---- faces --------------------------------------------------------------------------------

void FNT_Face_Close(OB_Face root) {
  if (!root) return;
  FNT_Face face = AsFntFace(root);
  OB_Memory memory = root->memory;
  FNT_Font_Done(memory, root->stream, &face->font);
  root->family_name = nullptr;
  ob::Free(memory, root->available_sizes);
  root->num_fixed_sizes = 0;
}

// The family name: the NUL-terminated string at the face name offset, bounded by
// the font's bytes.
OB_Error ReadFamilyName(OB_Memory memory, FNT_Font font) {
  const FNT_Header& header = font->header;
  if (header.face_name_offset >= header.file_size) return OB_Err_Invalid_File_Format;
  const OB_Byte* name = font->fnt_frame + header.face_name_offset;
  const OB_UInt32 room = header.file_size - header.face_name_offset;
  OB_UInt32 length = 0;
  while (length < room && name[length]) length++;
  OB_Error error = OB_Err_Ok;
  char* copy =
      static_cast<char*>(OB_Memory_AllocRaw(memory, static_cast<OB_Int32>(length + 1), &error));
  if (error) return error;
  for (OB_UInt32 i = 0; i < length; i++) copy[i] = static_cast<char>(name[i]);
  copy[length] = '\0';
  font->family_name = copy;
  return OB_Err_Ok;
}

// The one strike of the face, from the header's sizes and resolutions.
void FillStrike(const FNT_Header& header, OB_Bitmap_Size* strike) {
  const OB_Int32 y_resolution =
      header.vertical_resolution ? header.vertical_resolution : kDefaultResolution;
  const OB_Int32 x_resolution =
      header.horizontal_resolution ? header.horizontal_resolution : kDefaultResolution;
  strike->width = static_cast<OB_Int16>(header.avg_width);
  strike->height = static_cast<OB_Int16>(header.pixel_height + header.external_leading);

  OB_Int64 size = static_cast<OB_Int64>(header.nominal_point_size) * kPixel;
  OB_Int32 y_ppem = RoundToPixel(MulDivRound(size, y_resolution, kDefaultResolution));
  const OB_Int32 pixel_height = static_cast<OB_Int32>(header.pixel_height) * kPixel;
  if (pixel_height < y_ppem) {
    y_ppem = pixel_height;
    size = MulDivRound(y_ppem, kDefaultResolution, y_resolution);
  }
  strike->size = static_cast<OB_Pos>(size);
  strike->y_ppem = y_ppem;
  strike->x_ppem = RoundToPixel(MulDivRound(size, x_resolution, kDefaultResolution));
}

OB_Error SetUpFace(FNT_Face face) {
  OB_Face root = &face->root;
  OB_Memory memory = root->memory;
  FNT_Font font = face->font;
  const FNT_Header& header = font->header;

  // A range of characters that ends before it starts has no glyphs to count.
  if (header.last_char < header.first_char) return OB_Err_Invalid_File_Format;

  root->face_flags = OB_FACE_FLAG_FIXED_SIZES | OB_FACE_FLAG_HORIZONTAL;
  if (header.avg_width == header.max_width) root->face_flags |= OB_FACE_FLAG_FIXED_WIDTH;
  root->style_flags = 0;
  if (header.italic) root->style_flags |= OB_STYLE_FLAG_ITALIC;
  if (header.weight >= FNT_WEIGHT_BOLD) root->style_flags |= OB_STYLE_FLAG_BOLD;

  OB_Error error = OB_Err_Ok;
  root->available_sizes = ob::NewArray<OB_Bitmap_Size>(memory, 1, &error);
  if (error) return error;
  root->num_fixed_sizes = 1;
  FillStrike(header, root->available_sizes);

  OB_CharMapRec charmap = {};
  charmap.face = root;
  if (header.charset == FNT_CHARSET_MAC) {
    charmap.encoding = OB_ENCODING_APPLE_ROMAN;
    charmap.platform_id = 1;
  } else {
    charmap.encoding = OB_ENCODING_NONE;
    charmap.platform_id = 0;
  }
  charmap.encoding_id = 0;
  error = OB_CMap_Create(&FNT_CMap_Class, nullptr, &charmap, nullptr);
  if (error) return error;
  if (root->num_charmaps) root->charmap = root->charmaps[0];

  root->num_glyphs = header.last_char - header.first_char + 2;

  error = ReadFamilyName(memory, font);
  if (error) return error;
  root->family_name = font->family_name;

  const bool bold = root->style_flags & OB_STYLE_FLAG_BOLD;
  const bool italic = root->style_flags & OB_STYLE_FLAG_ITALIC;
  const char* style = bold && italic ? "Bold Italic"
                      : bold         ? "Bold"
                      : italic       ? "Italic"
                                     : "Regular";
  root->style_name = const_cast<char*>(style);
  return OB_Err_Ok;
}

OB_Error FNT_Face_Open(OB_Stream stream, OB_Face root, OB_Int32 face_index, OB_Int32 /*num_params*/,
                       OB_Parameter* /*params*/) {
  FNT_Face face = AsFntFace(root);
  OB_Memory memory = root->memory;

  OB_Error error = FNT_Face_Find_Font(face, face_index);
  if (error == OB_Err_Unknown_File_Format) {
    // Not an executable: perhaps a bare FNT font.
    FNT_Font font = ob::New<FNT_FontRec>(memory, &error);
    if (error) return error;
    font->offset = 0;
    font->fnt_size = stream->size;
    face->font = font;
    root->num_faces = 1;
    error = FNT_Font_Read_Header(font, stream);
    if (!error && face_index > 0) error = OB_Err_Invalid_Argument;
  }
  if (error) {
    FNT_Face_Close(root);
    return error;
  }
  if (face_index < 0) return OB_Err_Ok;

  root->face_index = face_index;
  error = SetUpFace(face);
  if (error) FNT_Face_Close(root);
  return error;
}

// ---- sizes ---------------------------------------------------------------------------------

OB_Error FNT_Strike_Pick(OB_Size size, OB_UInt32 /*strike_index*/) {
  OB_Face root = size->face;
  const FNT_Header& header = AsFntFace(root)->font->header;
  OB_Size_UseStrike(root, 0);
  size->metrics.ascender = static_cast<OB_Pos>(header.ascent) * kPixel;
  size->metrics.descender =
      (static_cast<OB_Pos>(header.ascent) - static_cast<OB_Pos>(header.pixel_height)) * kPixel;
  size->metrics.max_advance = static_cast<OB_Pos>(header.max_width) * kPixel;
  return OB_Err_Ok;
}

OB_Error FNT_Size_Match(OB_Size size, OB_Size_Request req) {
  OB_Face root = size->face;
  FNT_Font font = AsFntFace(root)->font;
  if (!font || !root->available_sizes) return OB_Err_Invalid_Face_Handle;
  const OB_Int32 height = OB_Size_RequestedDimension(req->height, req->vertResolution);
  const OB_Int32 pixels = static_cast<OB_Int32>((static_cast<OB_Int64>(height) + 32) >> 6);

  bool match = false;
  switch (req->type) {
    case OB_SIZE_REQUEST_TYPE_NOMINAL:
      match = pixels == (root->available_sizes[0].y_ppem + 32) / kPixel;
      break;
    case OB_SIZE_REQUEST_TYPE_REAL_DIM:
      match = pixels == font->header.pixel_height;
      break;
    default:
      return OB_Err_Unimplemented_Feature;
  }
  if (!match) return OB_Err_Invalid_Pixel_Size;
  return FNT_Strike_Pick(size, 0);
}

}  // namespace

// ---- class record ------------------------------------------------------------------------

const OB_Driver_Class FNT_Driver_Class = {
    .root =
        {
            .module_flags = OB_MODULE_FONT_DRIVER | OB_MODULE_DRIVER_NO_OUTLINES,
            .module_size = sizeof(OB_DriverRec),
            .module_name = "winfonts",
            .module_version = 0x10000,
            .module_requires = 0x20000,
            .module_interface = nullptr,
            .module_init = nullptr,
            .module_done = nullptr,
            .get_interface = FNT_Lookup_Service,
        },
    .face_object_size = sizeof(FNT_FaceRec),
    .size_object_size = sizeof(OB_SizeRec),
    .slot_object_size = sizeof(OB_GlyphSlotRec),
    .init_face = FNT_Face_Open,
    .done_face = FNT_Face_Close,
    .init_size = nullptr,
    .done_size = nullptr,
    .init_slot = nullptr,
    .done_slot = nullptr,
#if OMBREL_LEVEL_LEGACY
    .set_char_sizes = ob::CharSizesByRequest<FNT_Size_Match>,
    .set_pixel_sizes = ob::PixelSizesByRequest<FNT_Size_Match>,
#endif
    .load_glyph = FNT_Glyph_Fetch,
#if OMBREL_LEVEL_LEGACY
    .get_char_index = OB_CMap_ClassCharIndex,
#endif
    .get_kerning = nullptr,
    .attach_file = nullptr,
    .get_advances = nullptr,
#if !OMBREL_LEVEL_LEGACY
    .request_size = FNT_Size_Match,
    .select_size = FNT_Strike_Pick,
#endif
};
