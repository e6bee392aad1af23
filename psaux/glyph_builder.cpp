// The outline builder of the PostScript glyph code: points and contours appended
// to the glyph slot's loader, in whole font units, with the closing point of a
// contour dropped where it repeats the first.
#include "engine/build_config.h"
#include "engine/glyph_loader.h"
#include "ombrel/fixed_point.h"
#include "psaux/charstring_decoder.h"

namespace cfg = ombrel::build;

namespace {

enum : OB_Byte { kTagOnCurve = 1, kTagCubic = 2 };

// Without a slot, loader, base and current keep their earlier values. Later steps test loader and
// current for null, so the record has to be zeroed first when no outline is wanted.
void BuilderBegin(PS_OutlineBuilder* builder, OB_Face face, OB_Size size, OB_GlyphSlot slot,
                  OB_Bool hinting) {
  builder->parse_state = PS_BUILDER_STATE_START;
  builder->load_points = 1;
  builder->face = face;
  builder->glyph = slot;
  builder->memory = face->memory;
  if (slot) {
    OB_GlyphLoader loader = slot->internal->loader;
    builder->loader = loader;
    builder->base = &loader->base.outline;
    builder->current = &loader->current.outline;
    OB_GlyphLoader_Restart(loader);
    builder->hints_globals = size ? static_cast<PSH_Globals>(size->internal) : nullptr;
    builder->hints_funcs =
        hinting ? static_cast<const PSH_Type1_Hint_Ops*>(slot->internal->glyph_hints) : nullptr;
  }
  builder->pos_x = 0;
  builder->pos_y = 0;
  builder->left_bearing = {0, 0};
  builder->advance = {0, 0};
  builder->funcs = PS_Builder_Funcs;
}

void BuilderFinish(PS_OutlineBuilder* builder) { PS_Builder_Finish(builder); }

// Has to run before PutPoint, which stores without checking for room. The sum is taken in 64 bits
// so that a large count cannot wrap and pass the test.
OB_Error ReservePoints(PS_OutlineBuilder* builder, OB_UInt32 count) {
  if (count == 0 || !builder->loader) return OB_Err_Ok;
  OB_GlyphLoader loader = builder->loader;
  OB_UInt64 need = static_cast<OB_UInt64>(builder->base->n_points) +
                   static_cast<OB_UInt64>(builder->current->n_points) + count;
  if (need <= loader->max_points) return OB_Err_Ok;
  return OB_GlyphLoader_Reserve_Points(loader, count, 0);
}

// Expects room for one more point, and coordinates that already include pos_x and pos_y. n_points
// grows even when load_points is off, so such a run still yields the point count.
void PutPoint(PS_OutlineBuilder* builder, OB_Fixed x, OB_Fixed y, OB_Bool on_curve) {
  OB_Outline* outline = builder->current;
  if (!outline) return;  // counting without a slot
  if (builder->load_points) {
    OB_Vector* point = outline->points + outline->n_points;
    // The older engine decodes whole font units.
    point->x = cfg::kCurrent ? KZ_OB_RoundFix(x) >> 16 : x;
    point->y = cfg::kCurrent ? KZ_OB_RoundFix(y) >> 16 : y;
    outline->tags[outline->n_points] = on_curve ? kTagOnCurve : kTagCubic;
  }
  outline->n_points++;
}

OB_Error AppendPoint(PS_OutlineBuilder* builder, OB_Fixed x, OB_Fixed y) {
  OB_Error error = builder->funcs.reserve_points(builder, 1);
  if (!error) PutPoint(builder, x, y, 1);
  return error;
}

OB_Error OpenContour(PS_OutlineBuilder* builder) {
  OB_Outline* outline = builder->current;
  if (!outline) return OB_Err_Ok;
  if (!builder->load_points) {
    outline->n_contours++;
    return OB_Err_Ok;
  }
  OB_Error error = OB_GlyphLoader_Reserve_Points(builder->loader, 0, 1);
  if (error) return error;
  // The previous contour is closed here as well: with 4 points stored, opening the second contour
  // writes contours[0] = 3.
  if (outline->n_contours > 0)
    outline->contours[outline->n_contours - 1] = static_cast<OB_Int16>(outline->n_points - 1);
  outline->n_contours++;
  return OB_Err_Ok;
}

// Opens a contour on the first drawing step after a move; later steps find the PATH state and
// return at once. A path begun without a move is an error. The contour is opened before its first
// point is added, because OpenContour counts the points so far as belonging to the previous one.
OB_Error BeginPath(PS_OutlineBuilder* builder, OB_Fixed x, OB_Fixed y) {
  if (builder->parse_state == PS_BUILDER_STATE_PATH) return OB_Err_Ok;
  if (builder->parse_state != PS_BUILDER_STATE_MOVE) return OB_Err_Invalid_File_Format;
  builder->parse_state = PS_BUILDER_STATE_PATH;
  OB_Error error = builder->funcs.open_contour(builder);
  if (!error) error = builder->funcs.append_point(builder, x, y);
  return error;
}

void EndContour(PS_OutlineBuilder* builder) {
  OB_Outline* outline = builder->current;
  if (!outline) return;
  // An empty glyph (a width and endchar only) has no contour to end.
  if (outline->n_contours <= 0) return;
  if (!builder->load_points) return;
  // The contour before this one ends at contours[n_contours - 2]; if that holds 3, this one starts
  // at point 4.
  OB_Int32 first = outline->n_contours == 1 ? 0 : outline->contours[outline->n_contours - 2] + 1;
  OB_Int32 last = outline->n_points - 1;
  if (last > first) {
    const OB_Vector& p1 = outline->points[first];
    const OB_Vector& pl = outline->points[last];
    // An off-curve point at the start position is a control point of the closing curve and has to
    // stay.
    if (p1.x == pl.x && p1.y == pl.y && outline->tags[last] == kTagOnCurve) {
      outline->n_points--;
      last--;
    }
  }
  // A contour of one point draws nothing, so point and contour are both taken back. Two equal
  // on-curve points end up here too.
  if (first == last) {
    outline->n_contours--;
    outline->n_points--;
  } else if (last >= first) {
    outline->contours[outline->n_contours - 1] = static_cast<OB_Int16>(last);
  } else {
    // A contour opened with no point of its own.
    outline->n_contours--;
  }
}

}  // namespace

void PS_Builder_Finish(PS_OutlineBuilder* builder) {
  // The record is copied by value, so the slot's outline refers to the loader's point arrays.
  if (builder->glyph) builder->glyph->outline = *builder->base;
}

extern const PS_Builder_Ops PS_Builder_Funcs = {
    BuilderBegin, BuilderFinish, ReservePoints, PutPoint,
    AppendPoint,  OpenContour,   BeginPath,     EndContour,
};
