// CID-keyed glyphs: a CID's charstring found through the CID map (or supplied by an
// incremental interface), decoded with its font dictionary's subroutines, matrix
// and hinting zones through the psaux decoder, scaled or hinted, with its metrics.
#include "engine/build_config.h"
#if OMBREL_LEVEL_CURRENT || OMBREL_LEVEL_LEGACY
#include <string.h>

#include "cid/cid_objects.h"
#include "engine/build_config.h"
#include "engine/face_internal.h"
#include "engine/glyph_loader.h"
#include "engine/memory.h"
#include "ombrel/fixed_point.h"
#include "ombrel/incremental.h"
#include "ombrel/outline.h"

namespace cfg = ombrel::build;

namespace {

// 1.0 in 16.16, the scale used when a glyph is loaded without a size.
constexpr OB_Fixed kFixedOne = 0x10000;
constexpr OB_UInt16 kHighPrecisionPpem = 24;
constexpr OB_UInt16 kCharstringSeed = PS_CHARSTRING_SEED;
constexpr OB_UInt32 kMaxEntryBytes = 8;
constexpr OB_UInt32 kMaxBlock = 0x7FFFFFFF;  // the largest block the memory object hands out  //
                                             // FDBytes + GDBytes, four each at most

CID_Face FaceOf(OB_Face face) { return reinterpret_cast<CID_Face>(face); }

const OB_Incremental_InterfaceRec* Incremental(OB_Face face) {
  // Builds other than the current one get null here, so the loader below takes its stream path in
  // them.
  if constexpr (!cfg::kCurrent) return nullptr;
  return face->internal ? static_cast<const OB_Incremental_InterfaceRec*>(
                              face->internal->incremental_interface)
                        : nullptr;
}

// Brings a decoder value to 16.16. The current build's decoder already works in that form;
// otherwise values are whole units, so 500 becomes 500 * 65536. The shift goes through unsigned
// because left-shifting a negative signed value is not portable.
OB_Fixed DecodedToFixed(OB_Int32 value) {
  if constexpr (cfg::kCurrent) return value;
  return static_cast<OB_Fixed>(static_cast<OB_UInt32>(value) << 16);
}

// Whole font units from a decoder value in either build: a 16.16 value of 500.75 gives 501, and a
// legacy 500 comes back as 500.
OB_Int32 RoundedUnits(OB_Int32 value) { return KZ_OB_RoundFix(DecodedToFixed(value)) >> 16; }

// Hands the decoder the subroutines, matrix, lenIV and hinting zones of font
// dictionary `fd` (checked by the caller).
void UseDict(PS_CharstringDecoder* decoder, CID_Face face, OB_UInt32 fd) {
  CID_FontDict* dict = &face->cid.font_dicts[fd];
  // A face without subroutine lists gets a count of zero and a null table, so nothing is left over
  // from a dictionary used before.
  CID_SubrList* subrs = face->subrs ? &face->subrs[fd] : nullptr;
  decoder->num_subrs = subrs ? subrs->num_subrs : 0;
  decoder->subrs = subrs ? subrs->code : nullptr;
  decoder->subrs_len = nullptr;
  decoder->font_matrix = dict->font_matrix;
  decoder->font_offset = dict->font_offset;
  decoder->lenIV = dict->private_dict.lenIV;
  // Each dictionary hints with its own zones.
  auto* slot = reinterpret_cast<CID_GlyphSlotRec*>(decoder->builder.glyph);
  // The zones are swapped only when a hinter is attached and the slot carries the per-dictionary
  // table that CID_Slot_Load_Glyph lends it for the decode.
  if (decoder->builder.hints_funcs && slot && slot->dict_globals)
    decoder->builder.hints_globals = slot->dict_globals[fd];
}

}  // namespace

// Reads the charstring of `cid` and decodes it with its dictionary's data.
OB_Error CID_Load_Glyph_Data(PS_CharstringDecoder* decoder, OB_UInt32 cid) {
  OB_Face root = decoder->builder.face;
  CID_Face face = FaceOf(root);
  CID_FontRecord* font = &face->cid;
  OB_Memory memory = root->memory;
  const OB_Incremental_InterfaceRec* inc = Incremental(root);
  OB_Error error = OB_Err_Ok;
  OB_Byte* charstring = nullptr;
  OB_UInt32 length = 0;
  OB_UInt32 fd = 0;

  if (inc) {
    OB_Data data = {};
    error = inc->funcs->get_glyph_data(inc->object, cid, &data);
    if (error) return error;
    // The data starts with the dictionary index, fd_bytes long. Anything shorter is refused here,
    // since the unsigned subtraction for the length below would wrap.
    if (!data.pointer || data.length < 0 || static_cast<OB_UInt32>(data.length) < font->fd_bytes) {
      inc->funcs->free_glyph_data(inc->object, &data);
      return OB_Err_Invalid_File_Format;
    }
    const OB_Byte* p = data.pointer;
    fd = CID_Read_Offset(&p, font->fd_bytes);
    length = static_cast<OB_UInt32>(data.length) - font->fd_bytes;
    if (fd < static_cast<OB_UInt32>(font->num_dicts) && length > 0) {
      // The charstring is copied because decryption works in place and the interface's block is
      // released just below. With a bad index or no bytes after it, nothing is copied and
      // charstring stays null.
      charstring = static_cast<OB_Byte*>(
          OB_Memory_CopyBlock(memory, p, static_cast<OB_Int32>(length), &error));
    }
    inc->funcs->free_glyph_data(inc->object, &data);
    if (error) return error;
    if (fd >= static_cast<OB_UInt32>(font->num_dicts)) return OB_Err_Invalid_Offset;
    UseDict(decoder, face, fd);
    if (length == 0) return OB_Err_Ok;
  } else {
    OB_Stream stream = face->cid_stream;
    OB_UInt32 entry = font->fd_bytes + font->gd_bytes;
    // Room for two neighbouring map entries, as a charstring ends where the next CID's begins.
    OB_Byte map[2 * kMaxEntryBytes];
    // Summed in 64 bits so that a large CID cannot wrap past the size check. With fd_bytes 1 and
    // gd_bytes 2 an entry takes 3 bytes, so CID 10 lies 30 bytes into the map and 6 bytes are
    // read, covering entries 10 and 11.
    OB_UInt64 pos = static_cast<OB_UInt64>(font->cidmap_offset) +
                    static_cast<OB_UInt64>(cid) * entry + font->data_offset;
    if (pos + 2 * entry > stream->size) return OB_Err_Invalid_Offset;
    error = OB_Stream_ReadBytesAt(stream, static_cast<OB_UInt32>(pos), map, 2 * entry);
    if (error) return error;
    const OB_Byte* p = map;
    fd = CID_Read_Offset(&p, font->fd_bytes);
    OB_UInt32 start = CID_Read_Offset(&p, font->gd_bytes);
    // The next entry's dictionary index is skipped; only its offset matters here. Offsets 256 and
    // 320 make a charstring of 64 bytes.
    p += font->fd_bytes;
    OB_UInt32 end = CID_Read_Offset(&p, font->gd_bytes);
    if (fd >= static_cast<OB_UInt32>(font->num_dicts)) return OB_Err_Invalid_Offset;
    UseDict(decoder, face, fd);
    // Equal offsets mean an empty glyph: success with no outline, though the dictionary's matrix
    // is already set for the caller.
    if (end == start) return OB_Err_Ok;
    // A glyph range that goes back or leaves the data.
    OB_UInt64 data_pos = static_cast<OB_UInt64>(start) + font->data_offset;
    // The order of the tests matters: each of the first two keeps a later unsigned subtraction
    // from wrapping. The block limit keeps the length within the signed count that the allocator
    // takes.
    if (end < start || data_pos > stream->size || end - start > stream->size - data_pos ||
        end - start > kMaxBlock)
      return OB_Err_Invalid_Offset;
    length = end - start;
    charstring =
        static_cast<OB_Byte*>(OB_Memory_AllocRaw(memory, static_cast<OB_Int32>(length), &error));
    if (error) return error;
    error = OB_Stream_ReadBytesAt(stream, static_cast<OB_UInt32>(data_pos), charstring, length);
    if (error) {
      ob::Free(memory, charstring);
      return error;
    }
  }

  CID_FontDict* dict = &font->font_dicts[fd];
  OB_Int32 lenIV = dict->private_dict.lenIV;
  OB_UInt32 skip = 0;
  // A negative lenIV marks charstrings stored without encryption, which are run from their first
  // byte.
  if (lenIV >= 0) {
    // The leading bytes of an encrypted charstring are not part of the glyph.
    if (length <= static_cast<OB_UInt32>(lenIV)) {
      ob::Free(memory, charstring);
      return OB_Err_Invalid_File_Format;
    }
    // The whole block is decrypted, leading bytes included, because the key for each byte depends
    // on the encrypted bytes before it. With lenIV 4, a 20-byte block leaves 16 bytes to run.
    face->psaux->decrypt_block(charstring, length, kCharstringSeed);
    skip = static_cast<OB_UInt32>(lenIV);
  }
  error = decoder->funcs.run_charstring(decoder, charstring + skip, length - skip);
  ob::Free(memory, charstring);

  // The interface may replace the metrics the charstring gave. It is handed them in whole units,
  // and its answers are shifted back to the decoder's form, so an advance of 600 is stored as 600
  // * 65536 in the current build.
  if (!error && inc && inc->funcs->get_glyph_metrics) {
    PS_OutlineBuilder* builder = &decoder->builder;
    OB_Incremental_MetricsRec metrics = {};
    metrics.bearing_x = RoundedUnits(builder->left_bearing.x);
    metrics.bearing_y = 0;
    metrics.advance = RoundedUnits(builder->advance.x);
    metrics.advance_v = RoundedUnits(builder->advance.y);
    error = inc->funcs->get_glyph_metrics(inc->object, cid, 0, &metrics);
    if (!error) {
      OB_Int32 shift = cfg::kCurrent ? 16 : 0;
      builder->left_bearing.x =
          static_cast<OB_Int32>(static_cast<OB_UInt32>(metrics.bearing_x) << shift);
      builder->advance.x = static_cast<OB_Int32>(static_cast<OB_UInt32>(metrics.advance) << shift);
      builder->advance.y =
          static_cast<OB_Int32>(static_cast<OB_UInt32>(metrics.advance_v) << shift);
    }
  }
  return error;
}

OB_Error CID_Slot_Load_Glyph(OB_GlyphSlot slot, OB_Size size, OB_UInt32 glyph_index,
                             OB_Int32 load_flags) {
  OB_Face root = slot->face;
  CID_Face face = FaceOf(root);
  CID_FontRecord* font = &face->cid;
  auto* cid_slot = reinterpret_cast<CID_GlyphSlotRec*>(slot);
  if (glyph_index >= font->cid_count) return OB_Err_Invalid_Argument;

  // An unrecursed load reports raw font units, so it rules out scaling and hinting as well.
  if (load_flags & OB_LOAD_NO_RECURSE) load_flags |= OB_LOAD_NO_SCALE | OB_LOAD_NO_HINTING;
  cid_slot->x_scale = size ? size->metrics.x_scale : kFixedOne;
  cid_slot->y_scale = size ? size->metrics.y_scale : kFixedOne;
  // Lent to the slot before decoding starts, since UseDict finds the table through the builder's
  // glyph; it is cleared again after the decoder finishes.
  cid_slot->dict_globals = size ? reinterpret_cast<CID_SizeRec*>(size)->dict_globals : nullptr;
  bool hinting = !(load_flags & (OB_LOAD_NO_SCALE | OB_LOAD_NO_HINTING));

  slot->outline.n_points = 0;
  slot->outline.n_contours = 0;
  slot->num_subglyphs = 0;
  slot->format = OB_GLYPH_FORMAT_OUTLINE;

  // The loader calls decrypt_block through face->psaux without a test of its own and relies on
  // this one.
  const PS_Decoder_Ops* ops = face->psaux ? face->psaux->decoder_ops : nullptr;
  if (!ops) return OB_Err_Unimplemented_Feature;
  PS_CharstringDecoder decoder;
  OB_Error error =
      ops->begin(&decoder, root, size, slot, nullptr, nullptr, hinting,
                 static_cast<OB_UInt32>(OB_LOAD_TARGET_MODE(load_flags)), CID_Load_Glyph_Data);
  if (error) return error;
  decoder.builder.no_recurse = (load_flags & OB_LOAD_NO_RECURSE) ? 1 : 0;
  error = CID_Load_Glyph_Data(&decoder, glyph_index);
  // Runs before the error is looked at, so a failed decode is finished too.
  decoder.funcs.finish(&decoder);
  cid_slot->dict_globals = nullptr;
  if (error) return error;
  // Only the ownership bit survives from the slot's previous glyph.
  slot->outline.flags &= OB_OUTLINE_OWNER;
  slot->outline.flags |= OB_OUTLINE_REVERSE_FILL;

  PS_OutlineBuilder* builder = &decoder.builder;
  OB_Glyph_Metrics* metrics = &slot->metrics;
  if (!(load_flags & OB_LOAD_NO_RECURSE)) {
    OB_Int32 x_advance = RoundedUnits(builder->advance.x);
    metrics->horiAdvance = x_advance;
    slot->linearHoriAdvance = x_advance;
    slot->internal->glyph_transformed = 0;

    // The vertical advance is the height of the font's box.
    OB_Int32 y_advance = (font->font_bbox.yMax - font->font_bbox.yMin) >> (cfg::kLegacy ? 0 : 16);
    // The shift drops the fraction where the box is kept in 16.16. A box from -120 to 880 gives
    // 1000.
    metrics->vertAdvance = y_advance;
    slot->linearVertAdvance = y_advance;

    if (size && size->metrics.y_ppem < kHighPrecisionPpem)
      slot->outline.flags |= OB_OUTLINE_HIGH_PRECISION;

    const OB_Matrix& matrix = decoder.font_matrix;
    const OB_Vector& offset = decoder.font_offset;
    // The advances go through the glyph's dictionary matrix as vectors, and only the component
    // along each one's own axis is kept. A matrix that halves x turns 1000 into 500 before the
    // offset is added.
    OB_Vector h_advance = {metrics->horiAdvance, 0};
    OB_Vector v_advance = {0, metrics->vertAdvance};
    KZ_OB_Outline_Transform(&slot->outline, &matrix);
    KZ_OB_Vector_Transform(&h_advance, &matrix);
    KZ_OB_Vector_Transform(&v_advance, &matrix);
    KZ_OB_Outline_Translate(&slot->outline, offset.x, offset.y);
    h_advance.x += offset.x;
    v_advance.y += offset.y;
    metrics->horiAdvance = h_advance.x;
    metrics->vertAdvance = v_advance.y;

    if (!(load_flags & OB_LOAD_NO_SCALE)) {
      OB_Fixed x_scale = cid_slot->x_scale;
      OB_Fixed y_scale = cid_slot->y_scale;
      // With a hinter attached the points arrive already scaled, and scaling them here would apply
      // the factor twice. The advances come from the builder unscaled, so they are scaled either
      // way.
      if (!hinting || !builder->hints_funcs) {
        OB_Vector* point = slot->outline.points;
        for (OB_Int32 i = 0; i < slot->outline.n_points; i++, point++) {
          point->x = KZ_OB_MulFix(point->x, x_scale);
          point->y = KZ_OB_MulFix(point->y, y_scale);
        }
      }
      metrics->horiAdvance = KZ_OB_MulFix(metrics->horiAdvance, x_scale);
      metrics->vertAdvance = KZ_OB_MulFix(metrics->vertAdvance, y_scale);
    }

    OB_BBox cbox;
    // Taken after the transform and scaling, so box and outline share units. A control box also
    // covers off-curve points and can exceed the drawn shape.
    KZ_OB_Outline_Get_CBox(&slot->outline, &cbox);
    metrics->horiBearingX = cbox.xMin;
    metrics->horiBearingY = cbox.yMax;
    metrics->width = cbox.xMax - cbox.xMin;
    metrics->height = cbox.yMax - cbox.yMin;
    if (load_flags & OB_LOAD_VERTICAL_LAYOUT)
      OB_Metrics_FillVertical(metrics, metrics->vertAdvance);
  } else {
    metrics->horiBearingX = RoundedUnits(builder->left_bearing.x);
    metrics->horiAdvance = RoundedUnits(builder->advance.x);
    // Here the matrix and offset are not applied but handed on, with glyph_transformed telling the
    // caller that they are still due.
    slot->internal->glyph_matrix = decoder.font_matrix;
    slot->internal->glyph_delta = decoder.font_offset;
    slot->internal->glyph_transformed = 1;
  }
  // The loader has freed its charstring buffer, so the slot has no data to point at.
  slot->control_data = nullptr;
  slot->control_len = 0;
  return OB_Err_Ok;
}

#endif
