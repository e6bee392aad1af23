// Glyph loading of the "truetype" driver: glyph records from 'glyf', phantom
// points, scaling, component placement, glyph programs, embedded bitmaps and the
// slot metrics.
#include <string.h>

#include <array>

#include "engine/byte_view.h"
#include "engine/fixed_point_internal.h"
#include "engine/glyph_loader.h"
#include "engine/memory.h"
#include "engine/stream_internal.h"
#include "ombrel/errors.h"
#include "ombrel/fixed_point.h"
#include "ombrel/glyph_slot.h"
#include "ombrel/outline.h"
#include "sfnt/sfnt_internal.h"
#include "truetype/driver.h"
#include "truetype/glyph_programs.h"
#include "truetype/glyph_records.h"
#include "truetype/level_errors.h"
#include "truetype/loader_record.h"

namespace {

// Composite nesting that any font needs stays far below this; a deeper chain is a
// loop in the data.
constexpr OB_UInt32 kMaxCompositeDepth = 16;

// Rounds a 26.6 value to the nearest whole pixel, halves upward: 95 becomes 64, 96 becomes 128 and
// -32 becomes 0. The sum is done unsigned so that it wraps at the top of the range instead of
// overflowing a signed type.
inline OB_Pos PixRound(OB_Pos v) {
  return static_cast<OB_Pos>((static_cast<OB_UInt32>(v) + 32) & ~63u);
}

using ob::PeekS16;
using ob::PeekU16;

// Bytes of the coordinates that follow for a point with flags f, x in the low
// and y in the high half: a short vector takes one, a repeated value none, any
// other two. Halves of 16 bits hold the sums over a glyph's 32767 points at most.
constexpr OB_UInt32 CoordBytes(OB_UInt32 f) {
  // For a short vector the "same or positive" bit is the sign, so it affects the byte count only
  // when the short bit is clear. A flag with none of the four bits set gives 0x20002, two bytes
  // for x and two for y.
  const OB_UInt32 x = (f & tt::kXShortVector) ? 1 : (f & tt::kXIsSameOrPositive) ? 0 : 2;
  const OB_UInt32 y = (f & tt::kYShortVector) ? 1 : (f & tt::kYIsSameOrPositive) ? 0 : 2;
  return x | (y << 16);
}
// Built at compile time and indexed by the whole flag byte, so no flag value can fall outside it.
constexpr auto kCoordBytes = [] {
  std::array<OB_UInt32, 256> table{};
  for (OB_UInt32 f = 0; f < 256; f++) table[f] = CoordBytes(f);
  return table;
}();

inline bool Hinting(const TT_Loader loader) { return !(loader->load_flags & OB_LOAD_NO_HINTING); }
inline bool Scaling(const TT_Loader loader) { return !(loader->load_flags & OB_LOAD_NO_SCALE); }

// Both old coordinates are read before either is written, because the new y still needs the old x.
// Sums wrap instead of overflowing on extreme font data.
void TransformPoints(OB_Vector* points, OB_Int32 count, const OB_Matrix& m) {
  for (OB_Int32 i = 0; i < count; i++) {
    OB_Pos x = points[i].x, y = points[i].y;
    points[i].x = ob::WrapAdd(ob::MulFix(x, m.xx), ob::MulFix(y, m.xy));
    points[i].y = ob::WrapAdd(ob::MulFix(x, m.yx), ob::MulFix(y, m.yy));
  }
}

void TranslatePoints(OB_Vector* points, OB_Int32 count, OB_Pos dx, OB_Pos dy) {
  for (OB_Int32 i = 0; i < count; i++) {
    points[i].x = ob::WrapAdd(points[i].x, dx);
    points[i].y = ob::WrapAdd(points[i].y, dy);
  }
}

// ---- glyph record readers --------------------------------------------------------------

// The glyph index is the readers' interface; this reader needs only the place.
OB_Error AccessGlyphFrame(TT_Loader loader, OB_UInt32 /* glyph_index */, OB_UInt32 offset,
                          OB_UInt32 byte_count) {
  // Positions the stream and opens one frame over the record. The readers then work only between
  // cursor and limit, which stay valid until ForgetGlyphFrame closes the frame.
  OB_Stream stream = loader->stream;
  OB_Error error = OB_Stream_SetPos(stream, offset);
  if (!error) error = OB_Stream_OpenFrame(stream, byte_count);
  if (error) return error;
  loader->cursor = stream->cursor;
  loader->limit = stream->limit;
  return OB_Err_Ok;
}

void ForgetGlyphFrame(TT_Loader loader) {
  OB_Stream_CloseFrame(loader->stream);
  loader->cursor = loader->limit = nullptr;
}

// The contour count decides how LoadRecursive goes on: positive for a simple glyph, zero for an
// empty one, and one negative value for a composite. The box is in font units and feeds the
// phantom points.
OB_Error ReadGlyphHeader(TT_Loader loader) {
  const OB_Byte* p = loader->cursor;
  if (loader->limit - p < static_cast<OB_Int64>(tt::kGlyphHeaderSize))
    return OB_Err_Invalid_Outline;
  loader->n_contours = PeekS16(p);
  loader->bbox.xMin = PeekS16(p + 2);
  loader->bbox.yMin = PeekS16(p + 4);
  loader->bbox.xMax = PeekS16(p + 6);
  loader->bbox.yMax = PeekS16(p + 8);
  loader->cursor += tt::kGlyphHeaderSize;
  return OB_Err_Ok;
}

// Contour counts from this on are not a glyph; end indices must fit the 16-bit
// signed point counts of outlines.
constexpr OB_Int32 kContourCountLimit = 0xFFF;
// The largest end index gives 0x7FFF points, the most a signed 16-bit count can hold.
constexpr OB_Int32 kMaxEndIndex = 0x7FFE;

// The contours' end indices, strictly increasing (2 bytes each, proven there);
// the glyph's point count is the last one + 1.
OB_Error ReadContourEnds(const OB_Byte*& p, OB_Int32 n_contours, OB_Int16* contours,
                         OB_Int32* n_points) {
  // Starting at -1 lets the first contour end at point 0 and makes the point count come out as 0
  // when there are no contours.
  OB_Int32 prev_end = -1;
  for (OB_Int32 i = 0; i < n_contours; i++) {
    OB_Int32 end = PeekU16(p);
    p += 2;
    // Equal ends are refused as well, since they would describe a contour without points.
    if (end <= prev_end) return OB_Err_Invalid_Table;
    if (end > kMaxEndIndex) return OB_Err_Invalid_Outline;
    contours[i] = static_cast<OB_Int16>(end);
    prev_end = end;
  }
  *n_points = prev_end + 1;
  return OB_Err_Ok;
}

// The glyph program after its length (2 bytes, proven there): copied to the
// context's buffer when hinting, skipped otherwise.
OB_Error ReadGlyphProgram(TT_Loader loader, const OB_Byte*& p, const OB_Byte* limit) {
  OB_UInt32 n_ins = PeekU16(p);
  p += 2;
  // The font's declared maximum is enforced even when hinting is off, and so is the space left in
  // the record, because the program must be skipped correctly to reach the flags.
  if (n_ins > loader->face->max_profile.maxSizeOfInstructions ||
      static_cast<OB_UInt32>(limit - p) < n_ins)
    return OB_Err_Too_Many_Hints;
  if (Hinting(loader) && loader->instructions) {
    // The copy goes into the context's buffer, so its capacity is checked apart from the declared
    // maximum. Without a context the room is 0 and only an empty program passes.
    OB_UInt32 room = loader->exec ? loader->exec->glyph_size : 0;
    if (n_ins > room) return OB_Err_Too_Many_Hints;
    if (n_ins) memcpy(loader->instructions, p, n_ins);
    loader->glyph->control_len = static_cast<OB_Int32>(n_ins);
    loader->glyph->control_data = loader->instructions;
  }
  p += n_ins;
  return OB_Err_Ok;
}

// The points' flags, with repeats, into tags. The bytes of the x and y
// coordinates are counted on the way, so that one check then covers every
// coordinate read.
OB_Error ReadPointFlags(const OB_Byte*& p, const OB_Byte* limit, OB_Byte* tags, OB_Int32 n_points,
                        OB_UInt32* x_bytes, OB_UInt32* y_bytes) {
  OB_Byte* const tags_end = tags + n_points;
  OB_UInt32 coord_bytes = 0;
  for (OB_Byte* t = tags; t < tags_end;) {
    if (p >= limit) return OB_Err_Invalid_Outline;
    const OB_Byte c = *p++;
    *t++ = c;
    // Adds to both halves at once: x bytes collect in the low 16 bits and y bytes in the high 16.
    coord_bytes += kCoordBytes[c];
    if (c & tt::kRepeatFlag) {
      if (p >= limit) return OB_Err_Invalid_Outline;
      OB_UInt32 count = *p++;
      // A repeat run may not go past the last point. This protects the tags array and also keeps
      // the byte sums within their halves, at most 2 * 32767 = 65534 in each.
      if (count > static_cast<OB_UInt32>(tags_end - t)) return OB_Err_Invalid_Outline;
      coord_bytes += count * kCoordBytes[c];
      for (; count > 0; count--) *t++ = c;
    }
  }
  *x_bytes = coord_bytes & 0xFFFF;
  *y_bytes = coord_bytes >> 16;
  return OB_Err_Ok;
}

// Coordinates, x from px and y from py (their bytes proven there), as deltas from
// the previous point; then only the on-curve flag stays in the tags.
void ReadCoordinates(const OB_Byte* px, const OB_Byte* py, OB_Byte* tags, OB_Int32 n_points,
                     OB_Vector* v) {
  OB_Byte* const tags_end = tags + n_points;
  // The running position is kept in 32 bits. Each step moves it by at most 32768, so 32767 points
  // can't overflow it.
  OB_Int32 x = 0, y = 0;
  for (OB_Byte* t = tags; t < tags_end; t++, v++) {
    const OB_Byte f = *t;
    // A short vector is an unsigned byte whose sign sits in the flag. Without the short bit, a set
    // flag means the coordinate repeats and no byte is read. These cases must match CoordBytes
    // exactly, because no bounds are checked here.
    if (f & tt::kXShortVector) {
      x += (f & tt::kXIsSameOrPositive) ? px[0] : -px[0];
      px++;
    } else if (!(f & tt::kXIsSameOrPositive)) {
      x += PeekS16(px);
      px += 2;
    }
    if (f & tt::kYShortVector) {
      y += (f & tt::kYIsSameOrPositive) ? py[0] : -py[0];
      py++;
    } else if (!(f & tt::kYIsSameOrPositive)) {
      y += PeekS16(py);
      py += 2;
    }
    v->x = x;
    v->y = y;
    *t = static_cast<OB_Byte>(f & tt::kOnCurve);
  }
}

// Decodes a record into the loader's current piece in file order: contour ends, program, flags, x
// coordinates, y coordinates. The points stay in font units; ProcessSimple adds the phantom points
// and scales them.
OB_Error ReadSimpleGlyph(TT_Loader loader) {
  OB_GlyphLoader gloader = loader->gloader;
  const OB_Byte* p = loader->cursor;
  const OB_Byte* limit = loader->limit;
  const OB_Int32 n_contours = loader->n_contours;

  // The end indices and the program's length.
  OB_Error error = OB_GlyphLoader_Reserve_Points(gloader, 0, static_cast<OB_UInt32>(n_contours));
  if (error) return error;
  // Covers the end indices and the two bytes of the program length together, which is why the next
  // two helpers read those without a check of their own. With 3 contours at least 8 bytes must
  // remain.
  if (n_contours >= kContourCountLimit || limit - p < 2 * n_contours + 2)
    return OB_Err_Invalid_Outline;
  OB_Int32 n_points = 0;
  error = ReadContourEnds(p, n_contours, gloader->current.outline.contours, &n_points);
  // The point count is known only now. Four more places are reserved because ProcessSimple writes
  // the phantom points directly behind the outline's own.
  if (!error)
    error = OB_GlyphLoader_Reserve_Points(gloader, static_cast<OB_UInt32>(n_points) + 4, 0);
  if (!error) error = ReadGlyphProgram(loader, p, limit);
  if (error) return error;

  OB_Outline& outline = gloader->current.outline;
  OB_UInt32 x_bytes = 0, y_bytes = 0;
  error = ReadPointFlags(p, limit, outline.tags, n_points, &x_bytes, &y_bytes);
  if (error) return error;
  // The y coordinates start where the x coordinates end, and that place is known only from the
  // byte sums. This single comparison covers both blocks before any coordinate is read.
  if (static_cast<OB_UInt32>(limit - p) < x_bytes + y_bytes) return OB_Err_Invalid_Outline;
  ReadCoordinates(p, p + x_bytes, outline.tags, n_points, outline.points);
  p += x_bytes + y_bytes;

  // The counts are set only after all reads have succeeded, so a damaged record doesn't leave a
  // point count without its points.
  outline.n_points = static_cast<OB_Int16>(n_points);
  outline.n_contours = static_cast<OB_Int16>(n_contours);
  loader->cursor = const_cast<OB_Byte*>(p);
  return OB_Err_Ok;
}

// Collects the component records into the current piece without loading any of them. The position
// behind the last one is kept in ins_pos, since the frame is closed long before the composite's
// program is read.
OB_Error ReadCompositeGlyph(TT_Loader loader) {
  OB_GlyphLoader gloader = loader->gloader;
  const OB_Byte* p = loader->cursor;
  const OB_Byte* limit = loader->limit;
  OB_UInt32 count = 0;
  OB_UInt16 flags;
  do {
    // Room is made for one component at a time because the record gives no count, only a "more"
    // flag. The element's address is taken after the reservation, which may have moved the array.
    OB_Error error = OB_GlyphLoader_Reserve_SubGlyphs(gloader, count + 1);
    if (error) return error;
    OB_SubGlyph sub = gloader->current.subglyphs + count;
    const OB_UInt32 size = tt::ReadComponentRecord(p, ob::BytesLeft(p, limit), sub);
    if (!size) return OB_Err_Invalid_Composite;
    p += size;
    flags = sub->flags;
    count++;
  } while (flags & tt::kMoreComponents);

  // Stored once the whole list has been read, so an invalid component leaves the earlier count in
  // place.
  gloader->current.num_subglyphs = count;
  loader->cursor = const_cast<OB_Byte*>(p);
  // File position of the first byte after the last component.
  loader->ins_pos = loader->stream->pos - static_cast<OB_UInt32>(loader->limit - p);
  return OB_Err_Ok;
}

// ---- metrics -----------------------------------------------------------------------------

void PhantomSetup(TT_Loader loader, OB_UInt32 glyph_index) {
  SFNT_Face face = loader->face;
  OB_Int16 lsb = 0, tsb = 0;
  OB_UInt16 adv = 0, vadv = 0;
  TT_Horizontal_Metrics(face, glyph_index, loader->load_flags, &lsb, &adv);
  TT_Vertical_Metrics(face, glyph_index, &tsb, &vadv);
  OB_Int32 left = lsb, advance = adv;

  const OB_Incremental_InterfaceRec* inc = loader->incremental;
  if (inc && inc->funcs->get_glyph_metrics) {
    OB_Incremental_MetricsRec m = {left, 0, advance, 0};
    // The host starts from the font's own values and may change them. If it reports an error those
    // values are kept and the load goes on.
    if (!inc->funcs->get_glyph_metrics(inc->object, glyph_index, 0, &m)) {
      left = m.bearing_x;
      advance = m.advance;
    }
  }
  loader->left_bearing = left;
  loader->advance = static_cast<OB_UInt32>(advance);
  loader->top_bearing = tsb;
  loader->vadvance = vadv;
  // Only the first call of a load records the linear advance. That call is for the requested
  // glyph, so the components loaded after it can't replace its advance with theirs.
  if (!loader->linear_def) {
    loader->linear_def = 1;
    loader->linear = static_cast<OB_UInt32>(advance);
  }
}

void ComputePhantoms(TT_Loader loader, OB_Pos x_min, OB_Pos y_max) {
  // The origin is the box edge less the bearing. With xMin 50, a bearing of 40 and an advance of
  // 600, pp1 lies at x = 10 and pp2 at x = 610.
  loader->pp1.x = x_min - loader->left_bearing;
  loader->pp1.y = 0;
  loader->pp2.x = loader->pp1.x + static_cast<OB_Int32>(loader->advance);
  loader->pp2.y = 0;
  loader->pp3.x = 0;
  // The vertical pair works downward from the top: yMax 700, a top bearing of 100 and an advance
  // of 1000 put pp3 at y = 800 and pp4 at y = -200.
  loader->pp3.y = loader->top_bearing + y_max;
  loader->pp4.x = 0;
  loader->pp4.y = loader->pp3.y - static_cast<OB_Int32>(loader->vadvance);
}

// The phantom points of a glyph without points of its own: x of pp1 and pp2 by
// the x scale, y of pp3 and pp4 by the y scale.
void ScalePhantoms(TT_Loader loader) {
  const OB_Fixed xs = loader->size->metrics.x_scale, ys = loader->size->metrics.y_scale;
  loader->pp1.x = ob::MulFix(loader->pp1.x, xs);
  loader->pp2.x = ob::MulFix(loader->pp2.x, xs);
  loader->pp3.y = ob::MulFix(loader->pp3.y, ys);
  loader->pp4.y = ob::MulFix(loader->pp4.y, ys);
}

// ---- hinting -----------------------------------------------------------------------------

// Where the zone's scaled original points live for the base half (from_base) or
// the current piece; null when the slot did not switch on extra points. The
// loader's second extra-point array holds them; the legacy loader has one array
// only (the unscaled originals), so there the slot holds them, in an array grown
// here to the loader's point capacity.
OB_Error ZoneOriginals(TT_Loader loader, bool from_base, OB_Vector** originals) {
  OB_GlyphLoader gloader = loader->gloader;
  if constexpr (!ombrel::build::kLegacy) {
    *originals = from_base ? gloader->base.extra_points2 : gloader->current.extra_points2;
  } else {
    *originals = nullptr;
    // A null result is not an error; ZoneFromLoader passes it on as a zone without original
    // points.
    if (!gloader->use_extra) return OB_Err_Ok;
    TT_GlyphSlot slot = reinterpret_cast<TT_GlyphSlot>(loader->glyph);
    if (slot->max_originals < gloader->max_points) {
      OB_Error error =
          ob::Resize(gloader->memory, slot->originals, static_cast<OB_Int32>(slot->max_originals),
                     static_cast<OB_Int32>(gloader->max_points));
      if (error) return error;
      // The capacity is raised only after the resize has succeeded, so a failed one is tried again
      // on the next load.
      slot->max_originals = gloader->max_points;
    }
    // The piece under construction starts after the committed points.
    *originals = slot->originals + (from_base ? 0 : gloader->base.outline.n_points);
  }
  return OB_Err_Ok;
}

// A view of the glyph loader's arrays as the loader's point zone: the current
// piece (simple glyphs) or the base outline from a start point (composites).
OB_Error ZoneFromLoader(TT_Loader loader, bool from_base, OB_UInt32 start_point,
                        OB_UInt32 start_contour) {
  OB_Vector* originals = nullptr;
  OB_Error error = ZoneOriginals(loader, from_base, &originals);
  if (error) return error;
  TT_Point_Zone* zone = &loader->zone;
  OB_GlyphLoader gloader = loader->gloader;
  OB_GlyphLoadRec& load = from_base ? gloader->base : gloader->current;
  OB_UInt32 offset = from_base ? start_point : 0;
  OB_UInt32 coffset = from_base ? start_contour : 0;
  // The zone owns no arrays. It only points into the loader's, so it must be built again after a
  // reservation that may move them, which is why HintComposite reserves before it builds one.
  memset(zone, 0, sizeof(*zone));
  zone->memory = gloader->memory;
  zone->max_points = static_cast<OB_UInt16>(gloader->max_points);
  zone->max_contours = static_cast<OB_Int16>(gloader->max_contours);
  // The phantom points are not counted yet: both callers add four before HintGlyph, which takes
  // the last four points of the zone as phantoms.
  zone->n_points = static_cast<OB_UInt16>(load.outline.n_points - static_cast<OB_Int32>(offset));
  zone->n_contours =
      static_cast<OB_Int16>(load.outline.n_contours - static_cast<OB_Int32>(coffset));
  zone->cur = load.outline.points + offset;
  zone->org = originals ? originals + offset : nullptr;
  zone->orus = load.extra_points ? load.extra_points + offset : nullptr;
  zone->tags = load.outline.tags + offset;
  zone->contours = reinterpret_cast<OB_UInt16*>(load.outline.contours + coffset);
  zone->first_point = static_cast<OB_UInt16>(offset);
  return OB_Err_Ok;
}

// Expects a zone whose last four points are the phantom points, already scaled when scaling is on.
// The program may move them, so they are copied back to the loader at the end and the hinted
// advance follows from them.
OB_Error HintGlyph(TT_Loader loader, bool composite) {
  TT_Point_Zone* zone = &loader->zone;
  OB_Int32 n = zone->n_points - 4;

  // Put pp1 on the grid, moving the whole glyph with it.
  OB_Pos origin = zone->cur[n].x;
  if (origin & 63) {
    // An origin at 70 rounds to 64, so every point, phantoms included, moves by -6 and the outline
    // keeps its shape.
    OB_Pos dx = PixRound(origin) - origin;
    for (OB_Int32 i = 0; i < zone->n_points; i++) zone->cur[i].x = ob::WrapAdd(zone->cur[i].x, dx);
  }

  tt::PrepareGlyphProgram(loader, composite);
  // Only the advance points are rounded here, and this happens between the preparation and the
  // run. The program thus starts from whole-pixel advances.
  zone->cur[n + 1].x = PixRound(zone->cur[n + 1].x);
  zone->cur[n + 3].y = PixRound(zone->cur[n + 3].y);
  OB_Error error = tt::RunGlyphProgram(loader, composite);
  if (error) return error;

  loader->pp1 = zone->cur[n];
  loader->pp2 = zone->cur[n + 1];
  loader->pp3 = zone->cur[n + 2];
  loader->pp4 = zone->cur[n + 3];
  return OB_Err_Ok;
}

// Turns the freshly read piece into its final form: phantom points appended, unscaled copy kept
// for the interpreter, points scaled, program run. The outline's own count stays at n, so the
// phantoms never become part of the committed glyph.
OB_Error ProcessSimple(TT_Loader loader) {
  OB_GlyphLoader gloader = loader->gloader;
  OB_Outline* outline = &gloader->current.outline;
  OB_Int32 n = outline->n_points;

  OB_Vector* pts = outline->points;
  pts[n] = loader->pp1;
  pts[n + 1] = loader->pp2;
  pts[n + 2] = loader->pp3;
  pts[n + 3] = loader->pp4;
  // The phantom points need clean tags, since the reader filled only the first n.
  memset(outline->tags + n, 0, 4);

  const bool hinting = Hinting(loader);
  if (hinting) {
    OB_Error error = ZoneFromLoader(loader, false, 0, 0);
    if (error) return error;
    loader->zone.n_points = static_cast<OB_UInt16>(n + 4);
    // This copy must be made before the scaling below, which overwrites the same points; it is the
    // interpreter's only view of the font-unit positions.
    if (loader->zone.orus) memcpy(loader->zone.orus, pts, (n + 4) * sizeof(OB_Vector));
  }
  if (Scaling(loader)) {
    OB_Fixed xs = loader->size->metrics.x_scale, ys = loader->size->metrics.y_scale;
    for (OB_Int32 i = 0; i < n + 4; i++) {
      pts[i].x = ob::MulFix(pts[i].x, xs);
      pts[i].y = ob::MulFix(pts[i].y, ys);
    }
    // The scaled phantoms are handed back here because without hinting nothing else would update
    // them, and the metrics are computed from them.
    loader->pp1 = pts[n];
    loader->pp2 = pts[n + 1];
    loader->pp3 = pts[n + 2];
    loader->pp4 = pts[n + 3];
  }
  if (hinting) return HintGlyph(loader, false);
  return OB_Err_Ok;
}

// Runs after the components have been placed in the base outline. The phantom points are written
// behind the base's points without raising its count, so they vanish once the program is done.
OB_Error HintComposite(TT_Loader loader, OB_UInt32 start_point, OB_UInt32 start_contour) {
  OB_GlyphLoader gloader = loader->gloader;
  OB_Error error = OB_GlyphLoader_Reserve_Points(gloader, 4, 0);
  if (error) return error;
  OB_Outline* outline = &gloader->base.outline;
  OB_Int32 n = outline->n_points;
  outline->points[n] = loader->pp1;
  outline->points[n + 1] = loader->pp2;
  outline->points[n + 2] = loader->pp3;
  outline->points[n + 3] = loader->pp4;
  memset(outline->tags + n, 0, 4);

  // The composite's own program, when it has one, refines the placed components.
  OB_UInt32 n_ins = 0;
  error = tt::ReadCompositeProgram(loader, &n_ins);
  // With no instructions the placed components stand as they are and the phantom points keep their
  // unrounded values.
  if (error || n_ins == 0) return error;
  error = ZoneFromLoader(loader, true, start_point, start_contour);
  if (error) return error;
  // Programs of the components may have left their touch marks on these points. The marks are
  // cleared so that the composite's program starts with untouched points; the phantoms need no
  // clearing and are added to the count afterwards.
  for (OB_UInt32 i = 0; i < loader->zone.n_points; i++)
    loader->zone.tags[i] &= static_cast<OB_Byte>(~TT_TAG_TOUCHED_BOTH);
  loader->zone.n_points = static_cast<OB_UInt16>(loader->zone.n_points + 4);
  return HintGlyph(loader, true);
}

// ---- components -----------------------------------------------------------------------------

OB_Error PlaceComponent(TT_Loader loader, const OB_SubGlyphRec& sub, OB_UInt32 start_point,
                        OB_UInt32 num_base_points) {
  OB_Outline* outline = &loader->gloader->base.outline;
  OB_Vector* points = outline->points;
  OB_UInt32 n_points = static_cast<OB_UInt16>(outline->n_points);
  OB_Int32 added = static_cast<OB_Int32>(n_points - num_base_points);
  const bool has_matrix = sub.flags & (tt::kHaveScale | tt::kHaveXYScale | tt::kHave2x2);

  // The transform is applied first because point matching below has to measure the component in
  // its final shape.
  if (has_matrix) TransformPoints(points + num_base_points, added, sub.transform);

  OB_Pos x, y;
  if (!(sub.flags & tt::kArgsAreXYValues)) {
    // Here the arguments are point numbers: arg1 counts from the composite's first point and arg2
    // from the component's first point. The offset brings the second onto the first. With start
    // 10, base 30, arg1 5 and arg2 2, point 32 is moved onto point 15.
    OB_UInt64 k = static_cast<OB_UInt64>(start_point) + static_cast<OB_UInt32>(sub.arg1);
    OB_UInt64 l = static_cast<OB_UInt64>(num_base_points) + static_cast<OB_UInt32>(sub.arg2);
    // The anchor must belong to the components placed earlier and the other point must exist. The
    // 64-bit sums keep a huge or negative argument from wrapping into range.
    if (k >= num_base_points || l >= n_points) return OB_Err_Invalid_Composite;
    // The points are already in the outline's scale, so this offset is not scaled again, unlike
    // the one in the other branch.
    x = ob::WrapSub(points[k].x, points[l].x);
    y = ob::WrapSub(points[k].y, points[l].y);
  } else {
    x = sub.arg1;
    y = sub.arg2;
    if (!x && !y) return OB_Err_Ok;
    if (has_matrix && (sub.flags & tt::kScaledComponentOffset)) {
      const OB_Matrix& m = sub.transform;
      // The offset is stretched by the lengths of the matrix rows. For a plain scale of 0.5 both
      // lengths are 0.5, so an offset of 200 becomes 100.
      OB_Fixed sx = OB_SqrtFixed(ob::WrapAdd(ob::MulFix(m.xx, m.xx), ob::MulFix(m.xy, m.xy)));
      OB_Fixed sy = OB_SqrtFixed(ob::WrapAdd(ob::MulFix(m.yx, m.yx), ob::MulFix(m.yy, m.yy)));
      x = ob::MulFix(x, sx);
      y = ob::MulFix(y, sy);
    }
    if (Scaling(loader)) {
      x = ob::MulFix(x, loader->size->metrics.x_scale);
      y = ob::MulFix(y, loader->size->metrics.y_scale);
      // Rounding makes sense only after scaling, when the values are in 1/64 pixel; in font units
      // it would distort the placement.
      if (sub.flags & tt::kRoundXYToGrid) {
        x = PixRound(x);
        y = PixRound(y);
      }
    }
  }
  if (x || y) TranslatePoints(points + num_base_points, added, x, y);
  return OB_Err_Ok;
}

// Where a glyph's record comes from: the host's data through a memory stream
// when the face loads glyphs incrementally, else its place in 'glyf'. The host's
// data is handed back and the loader's stream restored when it goes.
class GlyphRecordSource {
 public:
  explicit GlyphRecordSource(TT_Loader loader)
      : loader_(loader), incremental_(loader->incremental), saved_stream_(loader->stream) {}
  // Acts only when Locate took host data, so each successful get_glyph_data is matched by one
  // release, also on error returns.
  ~GlyphRecordSource() {
    if (!holding_data_) return;
    incremental_->funcs->free_glyph_data(incremental_->object, &data_);
    loader_->stream = saved_stream_;
  }
  GlyphRecordSource(const GlyphRecordSource&) = delete;
  GlyphRecordSource& operator=(const GlyphRecordSource&) = delete;

  bool incremental() const { return incremental_ != nullptr; }

  // The record's offset inside 'glyf' (0 for host data) and its length.
  OB_Error Locate(OB_UInt32 glyph_index, OB_UInt32* offset, OB_Int32* length) {
    if (!incremental_) {
      OB_UInt32 len = 0;
      *offset = TT_Glyph_Location(loader_->face, glyph_index, &len);
      *length = static_cast<OB_Int32>(len);
      return OB_Err_Ok;
    }
    OB_Error error = incremental_->funcs->get_glyph_data(incremental_->object, glyph_index, &data_);
    if (error) return error;
    // Set right after the host has delivered, so that the destructor returns the data whatever
    // happens next.
    holding_data_ = true;
    *offset = 0;
    *length = data_.length;
    OB_Stream_InitMemory(&stream_, data_.pointer,
                         data_.length > 0 ? static_cast<OB_UInt32>(data_.length) : 0);
    stream_.memory = loader_->face->root.memory;
    // The loader now reads from a stream that lives inside this object, so the object must outlast
    // all reads of the record. A nested load saves this stream as its own predecessor and puts it
    // back when it ends.
    loader_->stream = &stream_;
    return OB_Err_Ok;
  }

 private:
  TT_Loader loader_;
  const OB_Incremental_InterfaceRec* incremental_;
  OB_Stream saved_stream_;
  bool holding_data_ = false;
  OB_StreamRec stream_;
  OB_Data data_ = {nullptr, 0};
};

// The frame over a glyph's record: closed when it goes, unless closed before.
class GlyphFrame {
 public:
  explicit GlyphFrame(TT_Loader loader) : loader_(loader) {}
  ~GlyphFrame() { Close(); }
  GlyphFrame(const GlyphFrame&) = delete;
  GlyphFrame& operator=(const GlyphFrame&) = delete;

  OB_Error Open(OB_UInt32 glyph_index, OB_UInt32 position, OB_UInt32 length) {
    OB_Error error = loader_->face->access_glyph_frame(loader_, glyph_index, position, length);
    // Only a frame that was really opened is closed later. Clearing the mark in Close makes a
    // second call, such as the destructor's, do nothing.
    open_ = !error;
    return error;
  }
  void Close() {
    if (open_) loader_->face->forget_glyph_frame(loader_);
    open_ = false;
  }

 private:
  TT_Loader loader_;
  bool open_ = false;
};

OB_Error LoadRecursive(TT_Loader loader, OB_UInt32 glyph_index, OB_UInt32 depth, bool header_only);

// Reads the component list, then loads the components one after another, each appended to the base
// outline and moved into place. Finally the composite's own program runs over all of them
// together.
OB_Error LoadComposite(TT_Loader loader, GlyphFrame& frame, OB_UInt32 depth) {
  OB_GlyphLoader gloader = loader->gloader;
  SFNT_Face face = loader->face;
  // Everything before this index belongs to outer composites. Point matching and the program work
  // only from here on.
  OB_UInt32 start_point = static_cast<OB_UInt16>(gloader->base.outline.n_points);
  OB_UInt32 start_contour = static_cast<OB_UInt16>(gloader->base.outline.n_contours);

  OB_Error error = face->read_composite_glyph(loader);
  OB_UInt32 ins_pos = loader->ins_pos;
  // The frame must go before the components are loaded, because they open frames of their own
  // through the same loader. The program's place was saved just above, as nested composites
  // overwrite ins_pos.
  frame.Close();
  if (error) return error;

  if (Scaling(loader)) ScalePhantoms(loader);

  // The components sit at these indices of the base's sub-glyph array; nested
  // loads may move the array, so it is indexed afresh for each one.
  OB_UInt32 first_sub = gloader->base.num_subglyphs;
  OB_UInt32 num_subs = gloader->current.num_subglyphs;
  // Committing moves the component list into the base, so the current piece is free for the nested
  // loads. The two indices had to be read before this.
  OB_GlyphLoader_Commit_Current(gloader);

  // The caller wants the parts and not the outline, so the list is left in the base, from where
  // GlyphLoad hands it to the slot.
  if (loader->load_flags & OB_LOAD_NO_RECURSE) {
    loader->glyph->format = OB_GLYPH_FORMAT_COMPOSITE;
    return OB_Err_Ok;
  }

  OB_UInt16 last_flags = 0;
  for (OB_UInt32 i = 0; i < num_subs; i++) {
    OB_SubGlyphRec sub = gloader->base.subglyphs[first_sub + i];
    last_flags = sub.flags;
    OB_UInt32 num_base_points = static_cast<OB_UInt16>(gloader->base.outline.n_points);
    // A nested load replaces the phantom points with the component's. They are put back unless the
    // component is marked to lend its metrics; when several are marked, the last one wins.
    OB_Vector pp[4] = {loader->pp1, loader->pp2, loader->pp3, loader->pp4};

    error = LoadRecursive(loader, static_cast<OB_UInt32>(sub.index), depth + 1, false);
    if (error) return error;

    if (!(sub.flags & tt::kUseMyMetrics)) {
      loader->pp1 = pp[0];
      loader->pp2 = pp[1];
      loader->pp3 = pp[2];
      loader->pp4 = pp[3];
    }
    // A component that added no points, such as a blank glyph, has nothing to move and can't serve
    // for point matching.
    if (static_cast<OB_UInt16>(gloader->base.outline.n_points) != num_base_points) {
      error = PlaceComponent(loader, sub, start_point, num_base_points);
      if (error) return error;
    }
  }

  // Nested loads have changed this field. Their sources have also restored the loader's stream, so
  // the position once more refers to this composite's record.
  loader->ins_pos = ins_pos;
  // Whether a program follows is taken from the last component's flags, since the program comes
  // after the final record.
  if (Hinting(loader) && (last_flags & tt::kHaveInstructions) &&
      static_cast<OB_UInt16>(gloader->base.outline.n_points) > start_point) {
    // The composite's own program refines the glyph. Its bytecode errors are
    // dropped; a program that cannot be read or set up (memory, stream, length)
    // fails the load instead of passing for success.
    return HintComposite(loader, start_point, start_contour);
  }
  return OB_Err_Ok;
}

// A glyph without a record or without contours: no points, the phantom points
// from the metrics alone.
void LoadEmptyGlyph(TT_Loader loader, bool header_only) {
  loader->bbox = OB_BBox{0, 0, 0, 0};
  if (header_only) return;
  ComputePhantoms(loader, 0, 0);
  if (Scaling(loader)) ScalePhantoms(loader);
}

// The frame is closed as soon as the record is decoded, because the glyph program was copied out
// by then. The commit comes last, so only a finished piece joins the base outline.
OB_Error LoadSimple(TT_Loader loader, GlyphFrame& frame) {
  OB_Error error = loader->face->read_simple_glyph(loader);
  frame.Close();
  if (!error) error = ProcessSimple(loader);
  if (!error) OB_GlyphLoader_Commit_Current(loader->gloader);
  return error;
}

// Loads one glyph or component and appends its points to the base outline. With header_only it
// stops after the metrics and the bounding box, which is enough for linear advances and needs no
// glyph loader.
OB_Error LoadRecursive(TT_Loader loader, OB_UInt32 glyph_index, OB_UInt32 depth, bool header_only) {
  SFNT_Face face = loader->face;
  // The requested glyph has depth 0 and its components depth 1, which is let through even if the
  // font declares no nesting. With a declared depth of 2, a component at depth 3 is refused.
  if (depth > 1 && (depth > face->max_profile.maxComponentDepth || depth > kMaxCompositeDepth))
    return OB_Err_Invalid_Composite;
  if (glyph_index >= static_cast<OB_UInt32>(face->root.num_glyphs))
    return OB_Err_Invalid_Glyph_Index;

  loader->glyph_index = glyph_index;
  PhantomSetup(loader, glyph_index);

  GlyphRecordSource source(loader);
  OB_UInt32 offset = 0;
  OB_Int32 length = 0;
  OB_Error error = source.Locate(glyph_index, &offset, &length);
  if (error) return error;
  loader->byte_len = length;

  // Declared after the source so that it is destroyed first: the frame has to be closed on the
  // record's stream before the source puts the old stream back.
  GlyphFrame frame(loader);
  if (length > 0) {
    // An offset of 0 stands for a font without 'glyf', so a glyph that claims data there can't be
    // read.
    if (!source.incremental() && loader->glyf_offset == 0) return OB_Err_Invalid_Table;
    error = frame.Open(glyph_index, loader->glyf_offset + offset, static_cast<OB_UInt32>(length));
    if (!error) error = face->read_glyph_header(loader);
    if (error || header_only) return error;
  }
  // The length is tested first because without a record no header was read, and n_contours would
  // still hold the value of an earlier glyph.
  if (length <= 0 || loader->n_contours == 0) {
    frame.Close();
    LoadEmptyGlyph(loader, header_only);
    return OB_Err_Ok;
  }

  ComputePhantoms(loader, loader->bbox.xMin, loader->bbox.yMax);
  if (loader->n_contours > 0) return LoadSimple(loader, frame);
  if (loader->n_contours == tt::kCompositeContours) return LoadComposite(loader, frame, depth);
  // Negative contour counts other than the composite mark are refused.
  return OB_Err_Invalid_Outline;
}

// ---- set-up, bitmaps and metrics ----------------------------------------------------------

OB_Error LoaderSetup(TT_Loader loader, TT_Size size, OB_GlyphSlot glyph, OB_UInt32 load_flags,
                     bool table_only) {
  SFNT_Face face = reinterpret_cast<SFNT_Face>(glyph->face);
  // Clearing the record also clears linear_def, which PhantomSetup needs to recognise the
  // requested glyph.
  memset(loader, 0, sizeof(*loader));
  loader->stream = face->root.stream;
  loader->incremental = TT_Face_Incremental(face);

  // The call gets the address of the flags and may change them, so they are stored in the loader
  // only further down, and later steps read the loader's copy.
  if (!(load_flags & OB_LOAD_NO_HINTING) && !table_only) {
    OB_Error error = tt::StartGlyphContext(loader, face, size, &load_flags);
    if (error) return error;
  }

  if (!loader->incremental) {
    OB_UInt32 length = 0;
    OB_Error error =
        face->goto_table(face, OB_MAKE_TAG('g', 'l', 'y', 'f'), loader->stream, &length);
    if (error == OB_Err_Table_Missing)
      loader->glyf_offset = 0;
    else if (error)
      return error;
    else
      loader->glyf_offset = OB_Stream_GetPos(loader->stream);
  }

  // A table-only loader has a null gloader. It may be used only for header-only loads, which
  // return before touching it.
  if (!table_only) {
    OB_GlyphLoader_Restart(glyph->internal->loader);
    loader->gloader = glyph->internal->loader;
  }
  loader->load_flags = load_flags;
  loader->face = face;
  loader->size = size;
  loader->glyph = glyph;
  return OB_Err_Ok;
}

OB_Error LoadBitmap(TT_Size size, OB_GlyphSlot glyph, OB_UInt32 glyph_index, OB_UInt32 load_flags) {
  SFNT_Face face = reinterpret_cast<SFNT_Face>(glyph->face);
  if (!face->sfnt || !face->sfnt->read_sbit_glyph) return OB_Err_Invalid_Argument;
  SFNT_Sbit_Metrics m;
  // Fields the bitmap reader leaves alone then count as zero.
  memset(&m, 0, sizeof(m));
  OB_Error error = face->sfnt->read_sbit_glyph(face, size->strike_index, glyph_index, load_flags,
                                               face->root.stream, &glyph->bitmap, &m);
  if (error) return error;
  glyph->outline.n_points = 0;
  glyph->outline.n_contours = 0;
  // Bitmap metrics come in whole pixels and the slot keeps 1/64 pixels: a width of 12 is stored as
  // 768.
  glyph->metrics.width = static_cast<OB_Pos>(m.width) * 64;
  glyph->metrics.height = static_cast<OB_Pos>(m.height) * 64;
  glyph->metrics.horiBearingX = static_cast<OB_Pos>(m.horiBearingX) * 64;
  glyph->metrics.horiBearingY = static_cast<OB_Pos>(m.horiBearingY) * 64;
  glyph->metrics.horiAdvance = static_cast<OB_Pos>(m.horiAdvance) * 64;
  glyph->metrics.vertBearingX = static_cast<OB_Pos>(m.vertBearingX) * 64;
  glyph->metrics.vertBearingY = static_cast<OB_Pos>(m.vertBearingY) * 64;
  glyph->metrics.vertAdvance = static_cast<OB_Pos>(m.vertAdvance) * 64;
  glyph->format = OB_GLYPH_FORMAT_BITMAP;
  if (load_flags & OB_LOAD_VERTICAL_LAYOUT) {
    // The bitmap's position stays in whole pixels, taken from the vertical or the horizontal
    // bearings according to the requested layout.
    glyph->bitmap_left = m.vertBearingX;
    glyph->bitmap_top = m.vertBearingY;
  } else {
    glyph->bitmap_left = m.horiBearingX;
    glyph->bitmap_top = m.horiBearingY;
  }
  return OB_Err_Ok;
}

bool FixedPitch(const SFNT_Face face, OB_UInt32 load_flags) {
  return !(load_flags & tt::kLoadIgnoreGlobalAdvanceWidth) && face->postscript.isFixedPitch != 0;
}

OB_Error ComputeMetrics(TT_Loader loader, OB_UInt32 glyph_index) {
  SFNT_Face face = loader->face;
  OB_GlyphSlot glyph = loader->glyph;
  TT_Size size = loader->size;
  // The value 0x10000 is 1.0 in 16.16, so for unscaled loads the divisions below change nothing.
  OB_Fixed y_scale = Scaling(loader) ? size->root.metrics.y_scale : 0x10000;

  OB_BBox bbox;
  if (glyph->format == OB_GLYPH_FORMAT_COMPOSITE) {
    // No outline was built for an unresolved composite, so the box from its header has to do.
    bbox = loader->bbox;
  } else {
    KZ_OB_Outline_Get_CBox(&glyph->outline, &bbox);
  }

  glyph->linearHoriAdvance = FixedPitch(face, loader->load_flags)
                                 ? face->horizontal.advanceWidthMax
                                 : static_cast<OB_Fixed>(loader->linear);

  glyph->metrics.horiBearingX = bbox.xMin;
  glyph->metrics.horiBearingY = bbox.yMax;
  // The advance is the distance between the phantom points, so it includes whatever hinting did to
  // them. Moving the whole outline doesn't change it.
  glyph->metrics.horiAdvance = ob::WrapSub(loader->pp2.x, loader->pp1.x);

  if (face->postscript.isFixedPitch == 0 && Hinting(loader)) {
    const OB_Byte* widths = TT_Hdmx_Find_Record(face, size->root.metrics.x_ppem);
    // Two bytes come before the widths, so glyph 5 is read at index 7 and the record must be at
    // least 8 bytes long. The device width, in whole pixels, then replaces the hinted advance.
    if (widths && glyph_index + 2 < face->hdmx_record_size)
      glyph->metrics.horiAdvance = static_cast<OB_Pos>(widths[2 + glyph_index]) * 64;
  }
  glyph->metrics.width = ob::WrapSub(bbox.xMax, bbox.xMin);
  glyph->metrics.height = ob::WrapSub(bbox.yMax, bbox.yMin);

  OB_Pos top, advance;
  if (face->vertical_info && face->vertical.numberOfVMetrics > 0) {
    // Scaling is undone here so that the vertical values are in font units, as the linear advance
    // and the host's interface expect. They are scaled again at the end.
    top = KZ_OB_DivFix(ob::WrapSub(loader->pp3.y, bbox.yMax), y_scale);
    advance = loader->pp3.y > loader->pp4.y
                  ? KZ_OB_DivFix(ob::WrapSub(loader->pp3.y, loader->pp4.y), y_scale)
                  : 0;
  } else {
    OB_Pos height = KZ_OB_DivFix(ob::WrapSub(bbox.yMax, bbox.yMin), y_scale);
    if (ob::sfnt::HasOs2(*face))
      advance = face->os2.sTypoAscender - face->os2.sTypoDescender;
    else
      advance = face->horizontal.ascender - face->horizontal.descender;
    // Without vertical metrics the glyph is centred in the line height: an advance of 1000 and a
    // glyph 700 high leave 150 above it.
    top = ob::WrapSub(advance, height) / 2;
  }

  const OB_Incremental_InterfaceRec* inc = loader->incremental;
  if (inc && inc->funcs->get_glyph_metrics) {
    OB_Incremental_MetricsRec m = {0, top, 0, advance};
    OB_Error error = inc->funcs->get_glyph_metrics(inc->object, glyph_index, 1, &m);
    // Unlike the horizontal query in PhantomSetup, a failure here ends the load.
    if (error) return error;
    top = m.bearing_y;
    advance = m.advance;
  }

  // Stored before the scaling below, so it remains in font units.
  glyph->linearVertAdvance = advance;
  if (Scaling(loader)) {
    top = ob::MulFix(top, y_scale);
    advance = ob::MulFix(advance, y_scale);
  }
  glyph->metrics.vertBearingY = top;
  glyph->metrics.vertAdvance = advance;
  // Centres the glyph on the vertical line through the middle of its horizontal advance. This has
  // to come after a device width may have replaced that advance.
  glyph->metrics.vertBearingX =
      ob::WrapSub(glyph->metrics.horiBearingX, glyph->metrics.horiAdvance / 2);
  return OB_Err_Ok;
}

// Tries the embedded bitmap first and falls back to the outline. The outline path sets up the
// loader, loads the glyph tree and then hands the finished arrays to the slot with their metrics.
OB_Error GlyphLoad(TT_Size size, OB_GlyphSlot glyph, OB_UInt32 glyph_index, OB_UInt32 load_flags) {
  SFNT_Face face = reinterpret_cast<SFNT_Face>(glyph->face);
  TT_LoaderRec loader;

  if (size->strike_index != tt::kNoStrike && !(load_flags & OB_LOAD_NO_BITMAP)) {
    OB_Error error = LoadBitmap(size, glyph, glyph_index, load_flags);
    if (!error) {
      // The bitmap is complete already, so errors from the outline side are ignored and can't
      // spoil the result.
      if (face->root.face_flags & OB_FACE_FLAG_SCALABLE) {
        // Only the advances are wanted from the outline side.
        if (!LoaderSetup(&loader, size, glyph, load_flags, true)) {
          (void)LoadRecursive(&loader, glyph_index, 0, true);
          glyph->linearHoriAdvance = FixedPitch(face, load_flags)
                                         ? face->horizontal.advanceWidthMax
                                         : static_cast<OB_Fixed>(loader.linear);
          glyph->linearVertAdvance =
              loader.top_bearing + loader.bbox.yMax - static_cast<OB_Int32>(loader.vadvance);
        }
      }
      return OB_Err_Ok;
    }
  }

  // Scaled loads need valid size metrics; unscaled ones never read the scales and may go on
  // without them.
  if (!(load_flags & OB_LOAD_NO_SCALE) && !size->ttmetrics.valid) return OB_Err_Invalid_Size_Handle;
  // Reached only when no bitmap was delivered, so a request for bitmaps alone has to fail instead
  // of returning an outline.
  if (load_flags & OB_LOAD_SBITS_ONLY) return OB_Err_Invalid_Argument;

  OB_Error error = LoaderSetup(&loader, size, glyph, load_flags, false);
  if (error) return error;

  // Assumes an outline; LoadComposite changes the format when it leaves the components unresolved,
  // and the code below chooses by it.
  glyph->format = OB_GLYPH_FORMAT_OUTLINE;
  glyph->num_subglyphs = 0;
  glyph->outline.flags = 0;
  error = LoadRecursive(&loader, glyph_index, 0, false);

  if (!error) {
    OB_GlyphLoader gloader = loader.gloader;
    if (glyph->format == OB_GLYPH_FORMAT_COMPOSITE) {
      glyph->num_subglyphs = gloader->base.num_subglyphs;
      glyph->subglyphs = gloader->base.subglyphs;
    } else {
      glyph->outline = gloader->base.outline;
      glyph->outline.flags &= ~OB_OUTLINE_SINGLE_PASS;
      // Moves the glyph so that its origin lies at x = 0: with pp1 at 64, all points move left by
      // one pixel. This happens before ComputeMetrics, whose bearings come from the moved outline.
      if (!(face->header.flags & tt::kHeadLeftSideBearingAtZero) && loader.pp1.x != 0)
        TranslatePoints(glyph->outline.points, glyph->outline.n_points, -loader.pp1.x, 0);
    }

    // Reads the loader's flags and not the argument, because the set-up may have changed them.
    if (!(loader.load_flags & OB_LOAD_NO_HINTING)) glyph->outline.flags |= tt::DropoutFlags(loader);
    error = ComputeMetrics(&loader, glyph_index);
  }

  if (!(load_flags & OB_LOAD_NO_SCALE) && size->root.metrics.y_ppem < 24)
    glyph->outline.flags |= OB_OUTLINE_HIGH_PRECISION;
  return error;
}

}  // namespace

void TT_Horizontal_Metrics(SFNT_Face face, OB_UInt32 glyph_index, OB_UInt32 load_flags,
                           OB_Int16* bearing, OB_UInt16* advance) {
  *bearing = 0;
  *advance = 0;
  if (face->sfnt && face->sfnt->glyph_metrics)
    face->sfnt->glyph_metrics(face, 0, glyph_index, bearing, advance);
  // Done last so that the common width overrides the glyph's own entry; the bearing is still the
  // glyph's.
  if (FixedPitch(face, load_flags)) *advance = face->horizontal.advanceWidthMax;
}

void TT_Vertical_Metrics(SFNT_Face face, OB_UInt32 glyph_index, OB_Int16* bearing,
                         OB_UInt16* advance) {
  // Without vertical tables the advance is one em and the bearing 0, so the phantom points are
  // still defined.
  if (face->vertical_info && face->sfnt && face->sfnt->glyph_metrics) {
    *bearing = 0;
    *advance = 0;
    face->sfnt->glyph_metrics(face, 1, glyph_index, bearing, advance);
  } else {
    *bearing = 0;
    *advance = face->root.units_per_EM;
  }
}

// LoadRecursive and its helpers call the readers only through these pointers, so they must be
// installed before the first glyph is loaded.
void TT_Init_Glyph_Readers(SFNT_Face face) {
  face->access_glyph_frame = AccessGlyphFrame;
  face->forget_glyph_frame = ForgetGlyphFrame;
  face->read_glyph_header = ReadGlyphHeader;
  face->read_simple_glyph = ReadSimpleGlyph;
  face->read_composite_glyph = ReadCompositeGlyph;
}

OB_Error TT_Load_Glyph_Slot(OB_GlyphSlot slot, OB_Size osize, OB_UInt32 glyph_index,
                            OB_Int32 load_flags) {
  TT_Size size = reinterpret_cast<TT_Size>(osize);
  if (!size) return OB_Err_Invalid_Size_Handle;
  SFNT_Face face = slot ? reinterpret_cast<SFNT_Face>(slot->face) : nullptr;
  if (!face) return OB_Err_Invalid_Argument;
  if (glyph_index >= static_cast<OB_UInt32>(face->root.num_glyphs) && !TT_Face_Incremental(face))
    return OB_Err_Invalid_Argument;

  OB_UInt32 flags = static_cast<OB_UInt32>(load_flags);
  const bool tricky = face->root.face_flags & OB_FACE_FLAG_TRICKY;
  // Fonts marked tricky depend on their programs for correct shapes, so a plain request for no
  // hinting is ignored for them. It is honoured only when auto-hinting is switched off as well.
  if ((flags & OB_LOAD_NO_HINTING) && tricky && !(flags & OB_LOAD_NO_AUTOHINT))
    flags &= ~static_cast<OB_UInt32>(OB_LOAD_NO_HINTING);
  if (flags & (OB_LOAD_NO_RECURSE | OB_LOAD_NO_SCALE)) {
    // Unresolved components are delivered in font units, so no-recurse implies no-scale, and
    // neither goes with a bitmap. Hinting is dropped too, except for tricky fonts, whose programs
    // then run on unscaled points.
    flags |= OB_LOAD_NO_BITMAP | OB_LOAD_NO_SCALE;
    if (!tricky) flags |= OB_LOAD_NO_HINTING;
  }
  return tt::LevelError(GlyphLoad(size, slot, glyph_index, flags));
}
