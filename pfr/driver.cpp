// The "pfr" driver: class record, services, the metrics service, and face
// opening and closing.
#include "pfr/driver.h"

#include "engine/build_config.h"
#if OMBREL_LEVEL_CURRENT
#include "engine/face_internal.h"
#include "engine/memory.h"
#include "engine/module_classes.h"
#include "engine/service.h"
#include "ombrel/errors.h"
#include "ombrel/fixed_point.h"

namespace {

// Sizes and distances handed to the engine are in 1/64 pixel.
constexpr OB_Int32 kPixel = 64;
constexpr OB_UInt16 kPlatformMicrosoft = 3, kEncodingUnicodeBmp = 1;

PFR_Face AsPfrFace(OB_Face face) { return reinterpret_cast<PFR_Face>(face); }

// ---- services ------------------------------------------------------------------------

OB_Error PFR_Service_Metrics(OB_Face root, OB_UInt32* outline_resolution,
                             OB_UInt32* metrics_resolution, OB_Fixed* x_scale, OB_Fixed* y_scale) {
  // Each output pointer may be null when the caller doesn't want that value.
  const PFR_PhyFontRec& phy = AsPfrFace(root)->phy_font;
  if (outline_resolution) *outline_resolution = phy.outline_resolution;
  if (metrics_resolution) *metrics_resolution = phy.metrics_resolution;
  // 1.0 in 16.16, reported when the face has no size yet.
  OB_Fixed xs = 0x10000, ys = 0x10000;
  if (root->size) {
    // The scale takes metric units to 1/64 pixel: 12 ppem with a resolution of 1000 gives 768 /
    // 1000, as a 16.16 number.
    xs = KZ_OB_DivFix(root->size->metrics.x_ppem * kPixel, phy.metrics_resolution);
    ys = KZ_OB_DivFix(root->size->metrics.y_ppem * kPixel, phy.metrics_resolution);
  }
  if (x_scale) *x_scale = xs;
  if (y_scale) *y_scale = ys;
  return OB_Err_Ok;
}

// Reports the advance in the font's own metric units, unscaled. Glyph numbers start at 1 for the
// first record, the same numbering the character map returns; glyph 0 has no record and is
// refused, with the advance left at 0.
OB_Error PFR_Service_Advance(OB_Face root, OB_UInt32 glyph_index, OB_Pos* advance) {
  const PFR_PhyFontRec& phy = AsPfrFace(root)->phy_font;
  *advance = 0;
  if (glyph_index >= 1 && glyph_index - 1 < phy.num_chars) {
    *advance = phy.chars[glyph_index - 1].advance;
    return OB_Err_Ok;
  }
  return OB_Err_Invalid_Argument;
}

// Filled by position, so the order must follow the members of the service struct.
const OB_Service_PfrMetricsRec PFR_Metrics_Service = {
    PFR_Service_Metrics,
    PFR_Face_Pair_Kerning,
    PFR_Service_Advance,
};

// The null pair marks the end of the list and must stay last.
const OB_ServiceDescRec kServices[] = {
    {OB_SERVICE_ID_PFR_METRICS, &PFR_Metrics_Service},
    {OB_SERVICE_ID_XF86_NAME, "PFR"},
    {nullptr, nullptr},
};

const void* PFR_Lookup_Service(OB_Module /*module*/, const char* service_id) {
  return OB_ServiceTable_Find(kServices, service_id);
}

// ---- faces ---------------------------------------------------------------------------

void PFR_Face_Close(OB_Face root) {
  if (!root) return;
  PFR_Face face = AsPfrFace(root);
  OB_Memory memory = root->memory;
  // The names are borrowed from phy_font, so they are only cleared here, and PFR_Phys_Font_Done
  // deals with the strings.
  root->family_name = nullptr;
  root->style_name = nullptr;
  PFR_Phys_Font_Done(&face->phy_font, memory);
  ob::Free(memory, root->available_sizes);
  root->num_fixed_sizes = 0;
}

// Derives the generic face fields from phy_font, which must be fully read by now. If it fails, the
// caller closes the face.
OB_Error SetUpFace(PFR_Face face, OB_Int32 face_index) {
  OB_Face root = &face->root;
  PFR_PhyFontRec& phy = face->phy_font;
  root->face_index = face_index;
  // One more than the records, because glyph 0 stands for a missing character.
  root->num_glyphs = static_cast<OB_Int32>(phy.num_chars + 1);

  root->face_flags = 0;
  // One character with an outline is enough to make the face scalable. A font in which no record
  // has a gps_offset offers only its strikes.
  for (OB_UInt32 n = 0; n < phy.num_chars; n++)
    if (phy.chars[n].gps_offset) {
      root->face_flags |= OB_FACE_FLAG_SCALABLE;
      break;
    }
  if (!(phy.flags & PFR_PHY_PROPORTIONAL)) root->face_flags |= OB_FACE_FLAG_FIXED_WIDTH;
  root->face_flags |=
      phy.flags & PFR_PHY_VERTICAL ? OB_FACE_FLAG_VERTICAL : OB_FACE_FLAG_HORIZONTAL;
  if (phy.num_strikes) root->face_flags |= OB_FACE_FLAG_FIXED_SIZES;
  if (phy.num_kern_pairs) root->face_flags |= OB_FACE_FLAG_KERNING;

  // A font without a family name shows its font id. Neither string is copied.
  root->family_name = phy.family_name ? phy.family_name : phy.font_id;
  root->style_name = phy.style_name;
  root->bbox = phy.bbox;
  root->units_per_EM = phy.outline_resolution;
  root->ascender = static_cast<OB_Int16>(phy.bbox.yMax);
  root->descender = static_cast<OB_Int16>(phy.bbox.yMin);
  // 1.2 times the em, raised to the height of the bounding box if that is larger. For an em of
  // 1000 the start is 1200; a box from -300 to 950 makes it 1250.
  OB_Int32 height = static_cast<OB_Int32>(root->units_per_EM) * 12 / 10;
  if (height < root->ascender - root->descender) height = root->ascender - root->descender;
  root->height = static_cast<OB_Int16>(height);

  if (phy.num_strikes) {
    OB_Error error = OB_Err_Ok;
    root->available_sizes =
        ob::NewArray<OB_Bitmap_Size>(root->memory, static_cast<OB_Int32>(phy.num_strikes), &error);
    if (error) return error;
    for (OB_UInt32 n = 0; n < phy.num_strikes; n++) {
      OB_Bitmap_Size* s = &root->available_sizes[n];
      s->height = static_cast<OB_Int16>(phy.strikes[n].y_ppem);
      s->width = static_cast<OB_Int16>(phy.strikes[n].x_ppem);
      // Width and height above are in whole pixels, while size and the ppem fields are in 1/64: a
      // 12 ppem strike gets 768.
      s->size = static_cast<OB_Pos>(phy.strikes[n].y_ppem) * kPixel;
      s->x_ppem = static_cast<OB_Pos>(phy.strikes[n].x_ppem) * kPixel;
      s->y_ppem = static_cast<OB_Pos>(phy.strikes[n].y_ppem) * kPixel;
    }
    // Set after the array is filled, so the count never promises entries that could not be
    // allocated.
    root->num_fixed_sizes = static_cast<OB_Int32>(phy.num_strikes);
  }

  // The standard advance is the answer for a fixed-width font. A proportional one is searched for
  // its largest advance, starting from 0, so negative advances don't count.
  OB_Int32 max_advance = phy.standard_advance;
  if (phy.flags & PFR_PHY_PROPORTIONAL) {
    max_advance = 0;
    for (OB_UInt32 n = 0; n < phy.num_chars; n++)
      if (phy.chars[n].advance > max_advance) max_advance = phy.chars[n].advance;
  }
  root->max_advance_width = static_cast<OB_Int16>(max_advance);
  root->max_advance_height = root->height;
  // A tenth of the em below the baseline and a thirtieth thick: for 1000 units, -100 and 33.
  root->underline_position = static_cast<OB_Int16>(-(root->units_per_EM / 10));
  root->underline_thickness = static_cast<OB_Int16>(root->units_per_EM / 30);

  // Comes last because PFR_CMap_Setup reads the character records through the face. Its result is
  // dropped on purpose: a font whose codes are out of order still opens, just without a character
  // map, and its glyphs stay reachable by index.
  OB_CharMapRec charmap = {};
  charmap.face = root;
  charmap.encoding = OB_ENCODING_UNICODE;
  charmap.platform_id = kPlatformMicrosoft;
  charmap.encoding_id = kEncodingUnicodeBmp;
  (void)OB_CMap_Create(&PFR_CMap_Class, nullptr, &charmap, nullptr);
  return OB_Err_Ok;
}

OB_Error PFR_Face_Open(OB_Stream stream, OB_Face root, OB_Int32 face_index, OB_Int32 /*num_params*/,
                       OB_Parameter* /*params*/) {
  PFR_Face face = AsPfrFace(root);
  // Both fields must be set before the physical font is read.
  face->phy_font.memory = root->memory;
  // The tail of an empty list points at its own head, so the first item can be appended like the
  // others. The pointer leads into the face itself, which therefore must not be moved in memory.
  face->phy_font.kern_items_tail = &face->phy_font.kern_items;
  OB_Error error = PFR_Header_Read(stream, &face->header);
  if (error) return error;
  OB_UInt32 count = 0;
  error = PFR_Log_Font_Count(stream, face->header.log_dir_offset, &count);
  if (error) return error;
  // Set before the index is looked at, so a caller can learn the number of faces from a negative
  // index, which stops here without loading a font.
  root->num_faces = static_cast<OB_Int32>(count);
  if (face_index < 0) return OB_Err_Ok;
  // The cast can't turn a negative index into a large number, as those have already returned.
  if (static_cast<OB_UInt32>(face_index) >= count) return OB_Err_Invalid_Argument;

  // Each step finds its place through the one before: the header gives the log directory, the
  // logical font gives the position and size of the physical font, and SetUpFace works on what was
  // read from there.
  error = PFR_Log_Font_Read(&face->log_font, stream, static_cast<OB_UInt32>(face_index),
                            face->header.log_dir_offset, face->header.phy_font_max_size_high != 0);
  if (!error)
    error = PFR_Phys_Font_Read(&face->phy_font, stream, face->log_font.phys_offset,
                               face->log_font.phys_size);
  if (!error) error = SetUpFace(face, face_index);
  // Releases whatever the failed step left behind, and keeps the original error as the result.
  if (error) PFR_Face_Close(root);
  return error;
}

}  // namespace

// ---- class record ----------------------------------------------------------------------

const OB_Driver_Class PFR_Driver_Class = {
    .root =
        {
            .module_flags = OB_MODULE_FONT_DRIVER | OB_MODULE_DRIVER_SCALABLE,
            .module_size = sizeof(OB_DriverRec),
            .module_name = "pfr",
            .module_version = 0x10000,
            .module_requires = 0x20000,
            .module_interface = nullptr,
            .module_init = nullptr,
            .module_done = nullptr,
            .get_interface = PFR_Lookup_Service,
        },
    .face_object_size = sizeof(PFR_FaceRec),
    .size_object_size = sizeof(OB_SizeRec),
    .slot_object_size = sizeof(PFR_SlotRec),
    .init_face = PFR_Face_Open,
    .done_face = PFR_Face_Close,
    .init_size = nullptr,
    .done_size = nullptr,
    .init_slot = PFR_Slot_Setup,
    .done_slot = PFR_Slot_Release,
    .load_glyph = PFR_Glyph_Fetch,
    .get_kerning = PFR_Driver_Kerning,
    .attach_file = nullptr,
    .get_advances = nullptr,
    .request_size = nullptr,
    .select_size = nullptr,
};
#endif
