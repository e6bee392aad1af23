// Glyph program strings: the outline builder, simple strings (control value
// tables and line, move and cubic instructions with their format nibbles),
// compound strings of scaled and offset components, and the glyph load.
#include "engine/build_config.h"
#if OMBREL_LEVEL_CURRENT
#include "engine/memory.h"
#include "engine/objects.h"
#include "engine/stream_internal.h"
#include "ombrel/errors.h"
#include "ombrel/fixed_point.h"
#include "ombrel/outline.h"
#include "pfr/driver.h"

namespace {

// Builds a glyph's outline from its program string and fills the slot's metrics. PFR_Glyph_Fetch
// tries a bitmap first, then restarts the glyph loader and calls ParseNested, which opens the
// string's frame and picks ParseSimple or ParseCompound by the top bit of the first byte.
// ParseSimple writes contours into the loader's current outline and commits them to its base;
// ParseNested then scales and shifts the base points that each component added. PFR_Slot_Setup
// must run before the first load, since it supplies the loader.
constexpr OB_Fixed kOne = 0x10000;
constexpr OB_Byte kCompound = 0x80;  // first byte of a compound string
constexpr OB_Byte kCurveTag = 2;     // cubic control point
constexpr OB_Byte kOnTag = 1;
// Nesting of compound strings, and all components of one glyph together.
constexpr int kMaxCompoundDepth = 8;
// Counted over a whole load, since nested strings add to num_subs and do not lower it. The depth
// limit alone would still let components multiply at each level.
constexpr OB_UInt32 kMaxComponents = 256;
constexpr OB_Int32 kHighPrecisionPpem = 24;

// Simple string flags.
enum : OB_Byte {
  kSimpleYCount = 0x1,
  kSimpleXCount = 0x2,
  kSimpleOneByteCounts = 0x4,
  kSimpleExtraItems = 0x8
};
// Compound string flags.
enum : OB_Byte { kCompoundExtraItems = 0x8, kCompoundCountMask = 0x3F };
// Component format bits.
enum : OB_Byte {
  kCompXScale = 0x10,
  kCompYScale = 0x20,
  kComp2ByteSize = 0x40,
  kComp3ByteOffset = 0x80
};

// ---- builder ---------------------------------------------------------------------------

OB_Error EndContour(PFR_Outline_Builder* b) {
  if (!b->path_begun) return OB_Err_Ok;
  OB_Outline* outline = &b->loader->current.outline;
  b->path_begun = 0;
  // Contours store the index of their last point, so a new one starts just after the previous end,
  // or at 0 when there is none.
  const OB_Int32 first =
      outline->n_contours > 0 ? outline->contours[outline->n_contours - 1] + 1 : 0;
  OB_Int32 last = outline->n_points - 1;
  // A closing point equal to the first is dropped, as contours are closed implicitly. With first 0
  // and five points, point 4 equal to point 0 leaves four points and a contour ending at 3. A
  // contour of one point is kept.
  if (last > first && outline->points[last].x == outline->points[first].x &&
      outline->points[last].y == outline->points[first].y) {
    last--;
    outline->n_points--;
  }
  if (last >= first) outline->contours[outline->n_contours++] = static_cast<OB_Int16>(last);
  return OB_Err_Ok;
}

OB_Error NewContour(PFR_Outline_Builder* b, OB_Vector to) {
  // The previous contour has to be ended before the new point is stored, or that point would be
  // counted as part of it.
  EndContour(b);
  OB_Error error = OB_GlyphLoader_Reserve_Points(b->loader, 1, 1);
  if (error) return error;
  OB_Outline* outline = &b->loader->current.outline;
  b->path_begun = 1;
  outline->points[outline->n_points] = to;
  outline->tags[outline->n_points++] = kOnTag;
  return OB_Err_Ok;
}

// Points are reserved before they are written.
OB_Error AddPoints(PFR_Outline_Builder* b, const OB_Vector* points, const OB_Byte* tags, int n) {
  // A line or curve before any move has no contour to join and makes the string invalid.
  if (!b->path_begun) return OB_Err_Invalid_Table;
  OB_Error error = OB_GlyphLoader_Reserve_Points(b->loader, static_cast<OB_UInt32>(n), 0);
  if (error) return error;
  OB_Outline* outline = &b->loader->current.outline;
  for (int i = 0; i < n; i++) {
    outline->points[outline->n_points] = points[i];
    outline->tags[outline->n_points++] = tags[i];
  }
  return OB_Err_Ok;
}

// The commit moves the finished contours from the loader's current outline to its base, which is
// where ParseNested looks for a component's points.
OB_Error Finish(PFR_Outline_Builder* b) {
  EndContour(b);
  OB_GlyphLoader_Commit_Current(b->loader);
  return OB_Err_Ok;
}

// ---- simple strings ----------------------------------------------------------------------

OB_Error GrowControls(PFR_Outline_Builder* b, OB_Memory memory, OB_UInt32 total) {
  if (total <= b->max_xy_control) return OB_Err_Ok;
  // Rounded up to a multiple of eight: 13 values give room for 16. The array only grows and is
  // reused by later strings.
  const OB_UInt32 capacity = (total + 7) & ~7u;
  OB_Error error = ob::Resize(memory, b->x_control, static_cast<OB_Int32>(b->max_xy_control),
                              static_cast<OB_Int32>(capacity));
  if (error) return error;
  b->max_xy_control = capacity;
  return OB_Err_Ok;
}

OB_Error ParseSimple(PFR_Outline_Builder* b, OB_Memory memory, ob::ByteView data) {
  PFR_Reader r{data};
  const OB_Byte flags = r.U8();
  if (!r.ok || flags & kCompound) return OB_Err_Invalid_Table;
  OB_UInt32 x_count = 0, y_count = 0;
  if (flags & kSimpleOneByteCounts) {
    const OB_Byte counts = r.U8();
    // One byte holds both counts: 0x23 means 3 x controls and 2 y controls.
    x_count = counts & 0xF;
    y_count = counts >> 4;
  } else {
    if (flags & kSimpleXCount) x_count = r.U8();
    if (flags & kSimpleYCount) y_count = r.U8();
  }
  if (!r.ok) return OB_Err_Invalid_Table;
  OB_Error error = GrowControls(b, memory, x_count + y_count);
  if (error) return error;
  OB_Int32* const x_control = b->x_control;
  // The y values follow the x values directly in one block. The pointer is taken after
  // GrowControls because resizing may move that block.
  OB_Int32* const y_control = b->x_control + x_count;

  // Control values: a mask byte before every eighth; a set bit an absolute s16,
  // a clear one a byte added to the previous value.
  OB_Byte mask = 0;
  // The running value is not reset between the axes, so a first y control stored as a byte adds to
  // the last x control. For example, a mask of 0x01, then 0x0064 and 0x0A, gives 100 and 110.
  OB_Int32 previous = 0;
  for (OB_UInt32 i = 0; i < x_count + y_count; i++) {
    if (i % 8 == 0) mask = r.U8();
    if (mask & 1)
      previous = r.S16();
    else
      previous += r.U8();
    mask >>= 1;
    b->x_control[i] = previous;
  }
  if (!r.ok) return OB_Err_Invalid_Table;
  if (flags & kSimpleExtraItems) {
    error = PFR_Extra_Items_Pass(data, &r.pos);
    if (error) return error;
  }

  // An earlier string that failed may have left a contour open; the flag is cleared so that this
  // string has to begin with its own move.
  b->path_begun = 0;
  OB_Vector prev = {0, 0};
  while (r.Left()) {
    const OB_Byte v = r.U8();
    const OB_UInt32 n = v & 0xF;
    const OB_UInt32 h = v >> 4;
    OB_Vector pts[3] = {};
    int point_count = 1;
    OB_UInt32 formats = 0;
    switch (h) {
      // The end instruction is the only successful way out, and bytes after it are ignored.
      case 0:
        return Finish(b);
      case 1:
      case 4:
      case 5:
        formats = n;
        break;
      case 2:
        if (n >= x_count) return OB_Err_Invalid_Table;
        // Only x comes from the table and y is kept, which draws a horizontal line. A point_count
        // of 0 skips the coordinate loop, as no more bytes belong to this instruction.
        pts[0] = {x_control[n], prev.y};
        point_count = 0;
        break;
      case 3:
        if (n >= y_count) return OB_Err_Invalid_Table;
        pts[0] = {prev.x, y_control[n]};
        point_count = 0;
        break;
      case 6:
        // Nibbles are used from the lowest up. E moves x by a signed byte and keeps y, 8 takes x
        // from the table and moves y, and B keeps x and moves y: the curve leaves horizontally and
        // arrives vertically.
        formats = 0xB8E;
        point_count = 3;
        break;
      case 7:
        // The mirror case: B moves only y, 2 moves x and takes y from the table, and E moves only
        // x, so the curve leaves vertically and arrives horizontally.
        formats = 0xE2B;
        point_count = 3;
        break;
      default:
        // The first point's nibble, then one byte for the other two.
        formats = n | (static_cast<OB_UInt32>(r.U8()) << 4);
        point_count = 3;
        break;
    }
    for (int i = 0; i < point_count; i++) {
      OB_Vector p = prev;
      for (int axis = 0; axis < 2; axis++) {
        // The low two bits of a nibble describe x and the next two y. Nibble 0x9 reads x as an
        // absolute 16-bit value and y as a signed byte added to the last y.
        const OB_UInt32 format = (formats >> (2 * axis)) & 3;
        const OB_UInt32 count = axis ? y_count : x_count;
        const OB_Int32* controls = axis ? y_control : x_control;
        OB_Pos* coord = axis ? &p.y : &p.x;
        const OB_Pos last = axis ? prev.y : prev.x;
        switch (format) {
          case 0: {
            const OB_UInt32 index = r.U8();
            if (!r.ok) break;
            if (index >= count) return OB_Err_Invalid_Table;
            *coord = controls[index];
            break;
          }
          case 1:
            *coord = r.S16();
            break;
          case 2:
            *coord = last + r.S8();
            break;
          default:
            *coord = last;
            break;
        }
      }
      if (!r.ok) return OB_Err_Invalid_Table;
      formats >>= 4;
      pts[i] = p;
      // Each point is relative to the one before it, so the second control point of a curve builds
      // on the first.
      prev = p;
    }
    // The coordinate loop did not run for these lines, so the current position is updated here.
    if (point_count == 0) prev = pts[0];
    if (h <= 3) {
      const OB_Byte tag = kOnTag;
      error = AddPoints(b, pts, &tag, 1);
    } else if (h <= 5) {
      error = NewContour(b, pts[0]);
    } else {
      const OB_Byte tags[3] = {kCurveTag, kCurveTag, kOnTag};
      error = AddPoints(b, pts, tags, 3);
    }
    if (error) return error;
  }
  // The data ended without an end instruction.
  return OB_Err_Invalid_Table;
}

// ---- compound strings --------------------------------------------------------------------

OB_Error ParseCompound(PFR_Outline_Builder* b, OB_Memory memory, ob::ByteView data) {
  PFR_Reader r{data};
  const OB_Byte flags = r.U8();
  if (!r.ok || !(flags & kCompound)) return OB_Err_Invalid_Table;
  if (flags & kCompoundExtraItems) {
    OB_Error error = PFR_Extra_Items_Pass(data, &r.pos);
    if (error) return error;
  }
  const OB_UInt32 count = flags & kCompoundCountMask;
  const OB_UInt32 total = b->num_subs + count;
  if (total > kMaxComponents) return OB_Err_Invalid_Table;
  if (total > b->max_subs) {
    const OB_UInt32 capacity = (total + 3) & ~3u;
    OB_Error error = ob::Resize(memory, b->subs, static_cast<OB_Int32>(b->max_subs),
                                static_cast<OB_Int32>(capacity));
    if (error) return error;
    b->max_subs = capacity;
  }
  for (OB_UInt32 i = 0; i < count; i++) {
    PFR_Subglyph* sub = &b->subs[b->num_subs + i];
    const OB_Byte f = r.U8();
    // A stored scale has 12 fraction bits and the factor 16 turns it into 16.16: 4096 * 16 =
    // 0x10000 is 1.0, and 2048 gives one half.
    sub->x_scale = f & kCompXScale ? r.S16() * 16 : kOne;
    sub->y_scale = f & kCompYScale ? r.S16() * 16 : kOne;
    // With f = 0x06, xf is 2 and yf is 1: x_delta is one signed byte and y_delta two bytes.
    // Formats 0 and 3 consume nothing and give 0.
    const OB_UInt32 xf = f & 3, yf = (f >> 2) & 3;
    sub->x_delta = xf == 1 ? r.S16() : xf == 2 ? r.S8() : 0;
    sub->y_delta = yf == 1 ? r.S16() : yf == 2 ? r.S8() : 0;
    sub->gps_size = f & kComp2ByteSize ? r.U16() : r.U8();
    sub->gps_offset = f & kComp3ByteOffset ? static_cast<OB_UInt32>(r.S24()) : r.U16();
  }
  if (!r.ok) return OB_Err_Invalid_Table;
  // The new records count only once all of them were read in full.
  b->num_subs = total;
  return OB_Err_Ok;
}

OB_Error ParseNested(PFR_Outline_Builder* b, OB_Stream stream, OB_Memory memory,
                     OB_UInt32 section_offset, OB_UInt32 offset, OB_UInt32 size, int depth) {
  if (depth > kMaxCompoundDepth) return OB_Err_Invalid_Table;
  // The sum is made in 64 bits so that a large offset is rejected instead of wrapping round to a
  // low file position.
  const OB_UInt64 pos = static_cast<OB_UInt64>(section_offset) + offset;
  if (pos > 0xFFFFFFFFu) return OB_Err_Invalid_Table;
  ob::ByteView v;
  OB_Error error = PFR_Frame_At(stream, static_cast<OB_UInt32>(pos), size, &v);
  if (error) return error;
  // The size is tested first because an empty string has no first byte; it goes to ParseSimple,
  // which rejects it.
  if (size == 0 || !(v.data[0] & kCompound)) {
    error = ParseSimple(b, memory, v);
    OB_Stream_CloseFrame(stream);
    return error;
  }
  const OB_UInt32 first = b->num_subs;
  error = ParseCompound(b, memory, v);
  // The component records are already in b->subs, so the frame can be closed before the recursion
  // opens others on the same stream.
  OB_Stream_CloseFrame(stream);
  if (error) return error;
  const OB_UInt32 last = b->num_subs;
  for (OB_UInt32 i = first; i < last; i++) {
    // A copy, not a reference: a nested compound string may resize b->subs and move the array.
    const PFR_Subglyph sub = b->subs[i];
    const OB_Int32 base = b->loader->base.outline.n_points;
    error = ParseNested(b, stream, memory, section_offset, sub.gps_offset, sub.gps_size, depth + 1);
    if (error) return error;
    OB_Outline* outline = &b->loader->base.outline;
    // The range covers all points this component added, nested ones included, so transforms apply
    // from the inside out. A point at 100 with an inner scale of one half and delta 10 becomes 60,
    // and an outer delta of 20 makes it 80.
    for (OB_Int32 p = base; p < outline->n_points; p++) {
      OB_Vector* v2 = &outline->points[p];
      if (sub.x_scale != kOne || sub.y_scale != kOne) {
        v2->x = KZ_OB_MulFix(static_cast<OB_Int32>(v2->x), sub.x_scale);
        v2->y = KZ_OB_MulFix(static_cast<OB_Int32>(v2->y), sub.y_scale);
      }
      v2->x += sub.x_delta;
      v2->y += sub.y_delta;
    }
  }
  return OB_Err_Ok;
}

}  // namespace

// Converts from metrics to outline resolution: an advance of 500 with outline resolution 1000 and
// metrics resolution 2000 becomes 250. The metrics resolution is never 0 in a physical font that
// was read successfully.
OB_Int32 PFR_Outline_Advance(const PFR_PhyFontRec& phy, const PFR_Char& ch) {
  if (phy.outline_resolution == phy.metrics_resolution) return ch.advance;
  return KZ_OB_MulDiv(ch.advance, phy.outline_resolution, phy.metrics_resolution);
}

OB_Error PFR_Slot_Setup(OB_GlyphSlot slot) {
  PFR_Outline_Builder* b = &reinterpret_cast<PFR_Slot>(slot)->builder;
  *b = {};
  // The loader is borrowed from the slot, so PFR_Slot_Release frees only the control and component
  // arrays.
  b->loader = slot->internal->loader;
  OB_GlyphLoader_Restart(b->loader);
  return OB_Err_Ok;
}

void PFR_Slot_Release(OB_GlyphSlot slot) {
  PFR_Outline_Builder* b = &reinterpret_cast<PFR_Slot>(slot)->builder;
  OB_Memory memory = slot->face->memory;
  ob::Free(memory, b->x_control);
  ob::Free(memory, b->subs);
  b->max_xy_control = b->max_subs = b->num_subs = 0;
}

OB_Error PFR_Glyph_Fetch(OB_GlyphSlot root_slot, OB_Size size, OB_UInt32 glyph_index,
                         OB_Int32 load_flags) {
  PFR_Slot slot = reinterpret_cast<PFR_Slot>(root_slot);
  PFR_Face face = reinterpret_cast<PFR_Face>(root_slot->face);
  if (!face) return OB_Err_Invalid_Argument;
  const PFR_PhyFontRec& phy = face->phy_font;
  // Glyph indices are one higher than character indices: glyph 1 is character 0. Glyph 0 also
  // shows character 0.
  const OB_UInt32 char_index = glyph_index > 0 ? glyph_index - 1 : 0;
  if (char_index >= phy.num_chars) return OB_Err_Invalid_Argument;
  const PFR_Char& ch = phy.chars[char_index];

  if (!(load_flags & (OB_LOAD_NO_SCALE | OB_LOAD_NO_BITMAP)) && size) {
    // Zero means that a bitmap was loaded and the work is done. Any error here, not just a missing
    // strike, falls through to the outline.
    if (!PFR_Glyph_Fetch_Bitmap(slot, size, char_index)) return OB_Err_Ok;
  }
  if (load_flags & OB_LOAD_SBITS_ONLY) return OB_Err_Invalid_Argument;

  root_slot->format = OB_GLYPH_FORMAT_OUTLINE;
  PFR_Outline_Builder* b = &slot->builder;
  OB_GlyphLoader_Restart(b->loader);
  b->num_subs = 0;
  OB_Error error = ParseNested(b, face->root.stream, face->root.memory,
                               face->header.gps_section_offset, ch.gps_offset, ch.gps_size, 0);
  if (error) return error;

  OB_Outline* outline = &root_slot->outline;
  *outline = b->loader->base.outline;
  // The assignment above copies pointers, so the slot's outline shares the loader's arrays;
  // without the owner flag it does not claim them for freeing.
  outline->flags &= ~OB_OUTLINE_OWNER;
  outline->flags |= OB_OUTLINE_REVERSE_FILL;
  if (size && size->metrics.y_ppem < kHighPrecisionPpem)
    outline->flags |= OB_OUTLINE_HIGH_PRECISION;

  OB_Glyph_Metrics* metrics = &root_slot->metrics;
  const OB_Int32 advance = PFR_Outline_Advance(phy, ch);
  const bool vertical = phy.flags & PFR_PHY_VERTICAL;
  metrics->horiAdvance = vertical ? 0 : advance;
  metrics->vertAdvance = vertical ? advance : 0;
  // The linear advances are taken before scaling and so stay in outline units.
  root_slot->linearHoriAdvance = static_cast<OB_Fixed>(metrics->horiAdvance);
  root_slot->linearVertAdvance = static_cast<OB_Fixed>(metrics->vertAdvance);
  metrics->vertBearingX = metrics->vertBearingY = 0;

  if (!(load_flags & OB_LOAD_NO_SCALE) && size) {
    const OB_Fixed x_scale = size->metrics.x_scale, y_scale = size->metrics.y_scale;
    // Scaling changes the loader's points in place, as the arrays are shared; the restart at the
    // next load discards them.
    for (OB_Int32 p = 0; p < outline->n_points; p++) {
      outline->points[p].x = KZ_OB_MulFix(static_cast<OB_Int32>(outline->points[p].x), x_scale);
      outline->points[p].y = KZ_OB_MulFix(static_cast<OB_Int32>(outline->points[p].y), y_scale);
    }
    metrics->horiAdvance = KZ_OB_MulFix(static_cast<OB_Int32>(metrics->horiAdvance), x_scale);
    metrics->vertAdvance = KZ_OB_MulFix(static_cast<OB_Int32>(metrics->vertAdvance), y_scale);
  }
  OB_BBox cbox;
  // The box is measured after scaling, so bearings and size use the same units as the points. It
  // encloses control points too and can be larger than the drawn curve.
  KZ_OB_Outline_Get_CBox(outline, &cbox);
  metrics->horiBearingX = cbox.xMin;
  metrics->horiBearingY = cbox.yMax;
  metrics->width = cbox.xMax - cbox.xMin;
  metrics->height = cbox.yMax - cbox.yMin;
  return OB_Err_Ok;
}
#endif
