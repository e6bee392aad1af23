// The auto-fitter's loader: binds the face's globals, loads the glyph unscaled
// through the face's driver (composites piece by piece), fits it with its
// script's hinter, and computes hinted side bearings, advances and metrics.
#include "autofit/loader.h"

#include <string.h>

#include "engine/fixed_point_internal.h"
#include "engine/memory.h"
#include "ombrel/glyph_slot.h"
#include "ombrel/outline.h"

namespace {

// Sub-glyph flags read by the loader.
enum : OB_UInt16 {
  // With this flag arg1 and arg2 are an offset in font units; without it they are point numbers to
  // be matched.
  kSubGlyphArgsAreXYValues = 0x2,
  kSubGlyphScale = 0x8,
  kSubGlyphXYScale = 0x40,
  kSubGlyphTwoByTwo = 0x80,
  kSubGlyphUseMyMetrics = 0x200
};

// Side bearings below this (26.6) get an extra nudge away from the ink.
constexpr OB_Pos kSmallBearing = 24;

// A pixel is 64 units, so adding 32 and clearing the low six bits rounds to the nearest pixel,
// halves going up: 31 gives 0, 32 gives 64, -32 gives 0.
inline OB_Pos PixRound(OB_Pos x) { return ob::WrapAdd(x, 32) & ~63; }
inline OB_Pos PixFloor(OB_Pos x) { return x & ~63; }
inline OB_Pos PixCeil(OB_Pos x) { return ob::WrapAdd(x, 63) & ~63; }

// Hinted side bearings of an outline glyph after fitting.
void AdjustSideBearings(AF_Loader loader, OB_GlyphSlot slot, OB_UInt32 render_mode) {
  AF_GlyphHints hints = &loader->hints;
  AF_AxisHints axis = &hints->axis[AF_DIMENSION_HORZ];
  if (render_mode == OB_RENDER_MODE_LIGHT) {
    // The old positions are taken before the hinter's deltas go in, so lsb_delta and rsb_delta
    // hold that shift as well as the rounding: pp1.x 0 with xmin_delta 40 gives 64 for both pp1.x
    // and lsb_delta.
    const OB_Pos old1 = loader->pp1.x, old2 = loader->pp2.x;
    loader->pp1.x = PixRound(ob::WrapAdd(loader->pp1.x, hints->xmin_delta));
    loader->pp2.x = PixRound(ob::WrapAdd(loader->pp2.x, hints->xmax_delta));
    slot->lsb_delta = ob::WrapSub(loader->pp1.x, old1);
    slot->rsb_delta = ob::WrapSub(loader->pp2.x, old2);
  } else if (axis->num_edges > 1 && !(hints->scaler_flags & AF_SCALER_FLAG_NO_ADVANCE)) {
    AF_Edge e1 = axis->edges;
    AF_Edge e2 = axis->edges + axis->num_edges - 1;
    const OB_Pos old_lsb = e1->opos;
    const OB_Pos old_rsb = ob::WrapSub(loader->pp2.x, e2->opos);
    const OB_Pos new_lsb = e1->pos;
    // The targets put the unfitted bearings back around the fitted edges. A first edge moved from
    // 70 to 64 gives -6, which rounds to 0 and leaves lsb_delta at 6.
    OB_Pos lsb_target = ob::WrapSub(new_lsb, old_lsb);
    if (old_lsb < kSmallBearing) lsb_target = ob::WrapSub(lsb_target, 8);
    OB_Pos rsb_target = ob::WrapAdd(e2->pos, old_rsb);
    if (old_rsb < kSmallBearing) rsb_target = ob::WrapAdd(rsb_target, 8);
    loader->pp1.x = PixRound(lsb_target);
    loader->pp2.x = PixRound(rsb_target);
    // Rounding can land pp1 on or past the edge and swallow a bearing that was there, so one pixel
    // is given back. With old_lsb 20 and new_lsb 0 the target is -28, which rounds to 0, touches
    // the edge and becomes -64.
    if (loader->pp1.x >= new_lsb && old_lsb > 0) loader->pp1.x = ob::WrapSub(loader->pp1.x, 64);
    if (loader->pp2.x <= e2->pos && old_rsb > 0) loader->pp2.x = ob::WrapAdd(loader->pp2.x, 64);
    slot->lsb_delta = ob::WrapSub(loader->pp1.x, lsb_target);
    slot->rsb_delta = ob::WrapSub(loader->pp2.x, rsb_target);
  } else {
    const OB_Pos old1 = loader->pp1.x, old2 = loader->pp2.x;
    loader->pp1.x = PixRound(loader->pp1.x);
    loader->pp2.x = PixRound(loader->pp2.x);
    slot->lsb_delta = ob::WrapSub(loader->pp1.x, old1);
    slot->rsb_delta = ob::WrapSub(loader->pp2.x, old2);
  }
}

// Copies the slot's outline into the loader's current piece and fits it.
OB_Error LoadOutlinePiece(AF_Loader loader, AF_Scaler scaler, OB_GlyphSlot slot, bool* aspacing) {
  OB_GlyphLoader gloader = loader->gloader;
  AF_Script_Metrics metrics = loader->metrics;
  OB_Outline* source = &slot->outline;
  // The shift goes in before the matrix, which FinishGlyph applies to the assembled outline; that
  // is why AF_Loader_Fit_Recursive passes trans_delta through the inverse matrix first.
  if (loader->transformed)
    KZ_OB_Outline_Translate(source, loader->trans_delta.x, loader->trans_delta.y);

  // Negative counts become zero, since the unsigned casts below would turn them into huge sizes.
  const OB_Int32 n_points = source->n_points > 0 ? source->n_points : 0;
  const OB_Int32 n_contours = source->n_contours > 0 ? source->n_contours : 0;
  OB_Error error = OB_GlyphLoader_Reserve_Points(gloader, static_cast<OB_UInt32>(n_points) + 4,
                                                 static_cast<OB_UInt32>(n_contours));
  if (error) return error;
  OB_Outline& current = gloader->current.outline;
  if (n_points > 0) {
    memcpy(current.points, source->points, static_cast<size_t>(n_points) * sizeof(OB_Vector));
    memcpy(current.tags, source->tags, static_cast<size_t>(n_points));
  }
  if (n_contours > 0)
    memcpy(current.contours, source->contours, static_cast<size_t>(n_contours) * sizeof(OB_Int16));
  current.n_points = static_cast<OB_Int16>(n_points);
  current.n_contours = static_cast<OB_Int16>(n_contours);
  current.flags = source->flags;

  const AF_ScalerRec& scaled = metrics->scaler;
  loader->pp1 = {scaled.x_delta, scaled.y_delta};
  loader->pp2 = {ob::WrapAdd(ob::MulFix(slot->metrics.horiAdvance, scaled.x_scale), scaled.x_delta),
                 scaled.y_delta};

  *aspacing = n_points == 0;
  // An empty glyph such as a space has nothing to fit or commit; pp1 and pp2 are already set, so
  // FinishGlyph can still work out its advance.
  if (*aspacing) return OB_Err_Ok;

  if (metrics->clazz->script_hints_apply) {
    error = metrics->clazz->script_hints_apply(&loader->hints, &current, metrics);
    if (error) return error;
  }
  // Must follow the hinter, whose edges and deltas in hints it reads. The commit comes last, so a
  // piece whose fitting failed never joins the base outline.
  AdjustSideBearings(loader, slot, scaler->render_mode);
  OB_GlyphLoader_Commit_Current(gloader);
  return OB_Err_Ok;
}

// Loads the components of a composite one by one and places them.
OB_Error LoadComposite(AF_Loader loader, AF_Scaler scaler, OB_GlyphSlot slot, OB_Int32 load_flags,
                       OB_Int32 depth) {
  OB_GlyphLoader gloader = loader->gloader;
  const AF_ScalerRec& scaled = loader->metrics->scaler;
  const OB_UInt32 num_subglyphs = slot->num_subglyphs;
  if (num_subglyphs > 0 && !slot->subglyphs) return OB_Err_Invalid_Composite;

  // The composite's own phantom points, which components restore unless one
  // lends its metrics; left unset they would be the previous glyph's.
  loader->pp1 = {scaled.x_delta, scaled.y_delta};
  loader->pp2 = {ob::WrapAdd(ob::MulFix(slot->metrics.horiAdvance, scaled.x_scale), scaled.x_delta),
                 scaled.y_delta};

  OB_Error error = OB_GlyphLoader_Reserve_SubGlyphs(gloader, num_subglyphs);
  if (error) return error;
  if (num_subglyphs > 0)
    memcpy(gloader->current.subglyphs, slot->subglyphs, num_subglyphs * sizeof(OB_SubGlyphRec));
  gloader->current.num_subglyphs = num_subglyphs;
  // Both marks are taken before the commit appends this composite's records to the base; they tell
  // where its own records and points begin when it is nested in another composite.
  const OB_UInt32 first_sub = gloader->base.num_subglyphs;
  const OB_Int32 num_base_points = gloader->base.outline.n_points;
  OB_GlyphLoader_Commit_Current(gloader);

  for (OB_UInt32 nn = 0; nn < num_subglyphs; nn++) {
    // The records may move as nested composites add theirs: copy this one.
    const OB_SubGlyphRec sub = gloader->base.subglyphs[first_sub + nn];
    const OB_Vector pp1 = loader->pp1, pp2 = loader->pp2;
    const OB_Int32 num_points = gloader->base.outline.n_points;

    // The call loads the component into the same face slot, so slot no longer describes this
    // composite afterwards; the count and the records were copied out beforehand for that reason.
    error = AF_Loader_Fit_Recursive(loader, scaler, static_cast<OB_UInt32>(sub.index), load_flags,
                                    depth + 1);
    if (error) return error;
    // Only a flagged component may change the phantom points; if several are flagged, the last one
    // wins.
    if (!(sub.flags & kSubGlyphUseMyMetrics)) {
      loader->pp1 = pp1;
      loader->pp2 = pp2;
    }

    // Growth of the base outline is what the component added, nested pieces included: 40 points
    // becoming 65 means 25 new ones from index 40. The added outline only borrows them, and its
    // pointer is taken after the recursion because the array may have moved.
    const OB_Int32 num_new_points = gloader->base.outline.n_points - num_points;
    OB_Outline added = {};
    added.n_points = static_cast<OB_Int16>(num_new_points);
    added.points = gloader->base.outline.points + num_points;
    if (sub.flags & (kSubGlyphScale | kSubGlyphXYScale | kSubGlyphTwoByTwo))
      KZ_OB_Outline_Transform(&added, &sub.transform);

    OB_Pos x, y;
    if (sub.flags & kSubGlyphArgsAreXYValues) {
      // Whole-pixel offsets keep the fitted piece on the grid: arg1 100 at x_scale 0x8000 (one
      // half) gives 50, rounded to 64.
      x = PixRound(ob::WrapAdd(ob::MulFix(sub.arg1, scaled.x_scale), scaled.x_delta));
      y = PixRound(ob::WrapAdd(ob::MulFix(sub.arg2, scaled.y_scale), scaled.y_delta));
    } else {
      // Point matching: a point of the composite so far onto one of the new piece.
      const OB_Int32 parent_points = num_points - num_base_points;
      // arg1 counts from this composite's first point, so it cannot reach into an enclosing
      // composite, and arg2 from the new piece's. A first component has no earlier points to match
      // and is refused.
      if (sub.arg1 < 0 || sub.arg1 >= parent_points || sub.arg2 < 0 || sub.arg2 >= num_new_points)
        return OB_Err_Invalid_Composite;
      const OB_Vector& p1 = gloader->base.outline.points[num_base_points + sub.arg1];
      const OB_Vector& p2 = gloader->base.outline.points[num_points + sub.arg2];
      x = ob::WrapSub(p1.x, p2.x);
      y = ob::WrapSub(p1.y, p2.y);
    }
    if (x != 0 || y != 0) KZ_OB_Outline_Translate(&added, x, y);
  }
  return OB_Err_Ok;
}

// Metrics of the finished glyph and its outline handed to the slot.
OB_Error FinishGlyph(AF_Loader loader, OB_GlyphSlot slot, OB_UInt32 glyph_index) {
  OB_GlyphLoader gloader = loader->gloader;
  OB_Face face = loader->face;
  AF_Script_Metrics metrics = loader->metrics;
  const AF_ScalerRec& scaled = metrics->scaler;
  OB_Outline* outline = &gloader->base.outline;

  // The offset between horizontal and vertical bearings has to be read here, before the box
  // results overwrite them in slot->metrics.
  OB_Vector vvector = {
      ob::MulFix(ob::WrapSub(slot->metrics.vertBearingX, slot->metrics.horiBearingX),
                 scaled.x_scale),
      ob::MulFix(ob::WrapSub(slot->metrics.vertBearingY, slot->metrics.horiBearingY),
                 scaled.y_scale)};
  if (loader->transformed) {
    KZ_OB_Outline_Transform(outline, &loader->trans_matrix);
    KZ_OB_Vector_Transform(&vvector, &loader->trans_matrix);
  }
  // Brings the left phantom point to x 0. pp1 and pp2 themselves stay, since the advance is their
  // difference: -64 and 576 move the outline by 64 and give 640.
  if (loader->pp1.x != 0) KZ_OB_Outline_Translate(outline, ob::WrapNeg(loader->pp1.x), 0);

  OB_BBox box;
  KZ_OB_Outline_Get_CBox(outline, &box);
  box.xMin = PixFloor(box.xMin);
  box.yMin = PixFloor(box.yMin);
  box.xMax = PixCeil(box.xMax);
  box.yMax = PixCeil(box.yMax);
  OB_Glyph_Metrics& m = slot->metrics;
  m.width = ob::WrapSub(box.xMax, box.xMin);
  m.height = ob::WrapSub(box.yMax, box.yMin);
  m.horiBearingX = box.xMin;
  m.horiBearingY = box.yMax;
  m.vertBearingX = PixFloor(ob::WrapAdd(box.xMin, vvector.x));
  m.vertBearingY = PixFloor(ob::WrapAdd(box.yMax, vvector.y));

  if ((face->face_flags & OB_FACE_FLAG_FIXED_WIDTH) ||
      (AF_Globals_Glyph_Is_Digit(loader->globals, glyph_index) &&
       metrics->digits_have_same_width)) {
    // Equal-width glyphs would lose their common advance if each followed its own fitted edges, so
    // the linear one is scaled instead: 1100 at x_scale 0x8000 is 550, rounded below to 576. The
    // deltas describe phantom points not used here, hence zero.
    m.horiAdvance = ob::MulFix(slot->linearHoriAdvance, scaled.x_scale);
    slot->lsb_delta = slot->rsb_delta = 0;
  } else if (m.horiAdvance != 0) {
    // A glyph with no advance, such as a combining mark, skips this and keeps zero whatever its
    // fitted edges say.
    m.horiAdvance = ob::WrapSub(loader->pp2.x, loader->pp1.x);
  }
  m.vertAdvance = ob::MulFix(slot->linearVertAdvance, scaled.y_scale);
  m.horiAdvance = PixRound(m.horiAdvance);
  m.vertAdvance = PixRound(m.vertAdvance);

  OB_GlyphLoader slot_loader = slot->internal ? slot->internal->loader : nullptr;
  if (!slot_loader) return OB_Err_Invalid_Argument;
  // The slot gets its own copy, because AF_Loader_Bind_Face restarts the auto-fitter's glyph
  // loader for the next glyph. slot->outline shares its arrays with slot_loader.
  OB_GlyphLoader_Restart(slot_loader);
  OB_Error error = OB_GlyphLoader_Copy_Base(slot_loader, gloader);
  if (error) return error;
  slot->outline = slot_loader->base.outline;
  slot->format = OB_GLYPH_FORMAT_OUTLINE;
  return OB_Err_Ok;
}

}  // namespace

OB_Error AF_Loader_Setup(AF_Loader loader, OB_Memory memory) {
  memset(loader, 0, sizeof(*loader));
  AF_Hints_Setup(&loader->hints, memory);
  return OB_GlyphLoader_Create(memory, &loader->gloader);
}

void AF_Loader_Release(AF_Loader loader) {
  AF_Hints_Release(&loader->hints);
  // The globals are only forgotten here, not freed: the face keeps them and their finaliser in
  // autohint.
  loader->face = nullptr;
  loader->globals = nullptr;
  OB_GlyphLoader_Destroy(loader->gloader);
  loader->gloader = nullptr;
}

OB_Error AF_Loader_Bind_Face(AF_Loader loader, OB_Face face) {
  loader->face = face;
  // Globals left by another hinter are not ours: let their finaliser have them.
  if (face->autohint.data && face->autohint.finalizer != AF_Globals_Release) {
    if (face->autohint.finalizer) face->autohint.finalizer(face->autohint.data);
    face->autohint.data = nullptr;
    face->autohint.finalizer = nullptr;
  }
  // The finaliser serves as a type tag: data is by now either null or marked with
  // AF_Globals_Release, so the cast holds.
  loader->globals = static_cast<AF_FaceGlobals>(face->autohint.data);
  OB_GlyphLoader_Restart(loader->gloader);
  if (!loader->globals) {
    AF_FaceGlobals globals = nullptr;
    OB_Error error = AF_Globals_Create(face, &globals);
    if (error) return error;
    // Stored only after success, so a failed creation leaves the face without globals and the next
    // bind tries again.
    face->autohint.data = globals;
    face->autohint.finalizer = AF_Globals_Release;
    loader->globals = globals;
  }
  return OB_Err_Ok;
}

OB_Error AF_Loader_Fit_Recursive(AF_Loader loader, AF_Scaler scaler, OB_UInt32 glyph_index,
                                 OB_Int32 load_flags, OB_Int32 depth) {
  // Depth 0 is the glyph itself; components are accepted at depths 1 to 16 and refused at 17,
  // which also ends a composite that contains itself.
  if (depth > kAFMaxCompositeDepth) return OB_Err_Invalid_Composite;
  OB_Face face = loader->face;
  OB_GlyphSlot slot = face->glyph;

  OB_Error error = KZ_OB_Load_Glyph(face, glyph_index, load_flags);
  if (error) return error;

  OB_GlyphSlot_Internal internal = slot->internal;
  loader->transformed = internal ? internal->glyph_transformed : 0;
  if (loader->transformed) {
    loader->trans_matrix = internal->glyph_matrix;
    loader->trans_delta = internal->glyph_delta;
    OB_Matrix inverse = loader->trans_matrix;
    if (KZ_OB_Matrix_Invert(&inverse) == OB_Err_Ok)
      KZ_OB_Vector_Transform(&loader->trans_delta, &inverse);
  }

  // Unscaled advances; the core scales them after the load.
  slot->linearHoriAdvance = slot->metrics.horiAdvance;
  slot->linearVertAdvance = slot->metrics.vertAdvance;

  if (slot->format == OB_GLYPH_FORMAT_OUTLINE) {
    bool spacing = false;
    error = LoadOutlinePiece(loader, scaler, slot, &spacing);
    if (error) return error;
  } else if (slot->format == OB_GLYPH_FORMAT_COMPOSITE) {
    error = LoadComposite(loader, scaler, slot, load_flags, depth);
    if (error) return error;
  } else {
    return OB_Err_Unimplemented_Feature;
  }

  // Only the outermost call computes metrics; nested calls leave their points in the base outline
  // for LoadComposite to place.
  if (depth == 0) return FinishGlyph(loader, slot, glyph_index);
  return OB_Err_Ok;
}

OB_Error AF_Loader_Fit(AF_Loader loader, OB_Face face, OB_UInt32 glyph_index, OB_Int32 load_flags) {
  OB_Size size = face->size;
  if (!size) return OB_Err_Invalid_Argument;

  AF_ScalerRec scaler = {};
  scaler.face = face;
  scaler.x_scale = size->metrics.x_scale;
  scaler.y_scale = size->metrics.y_scale;
  scaler.render_mode = static_cast<OB_UInt32>(OB_LOAD_TARGET_MODE(load_flags));
  scaler.flags = 0;

  OB_Error error = AF_Loader_Bind_Face(loader, face);
  if (error) return error;
  AF_Script_Metrics metrics = nullptr;
  error = AF_Globals_Script_Metrics(loader->globals, glyph_index, 0, &metrics);
  if (error) return error;
  // Components are fitted with these metrics too, whatever script their own glyphs belong to.
  loader->metrics = metrics;

  // Scaling has to come before the hints are initialised from the same metrics.
  if (metrics->clazz->script_metrics_scale)
    metrics->clazz->script_metrics_scale(metrics, &scaler);
  else
    metrics->scaler = scaler;
  if (metrics->clazz->script_hints_init) {
    error = metrics->clazz->script_hints_init(&loader->hints, metrics);
    if (error) return error;
  }

  // Rendering is dropped because the outline is not fitted yet. The driver must deliver font units
  // without the transform, as the loader applies scale and matrix itself; components are loaded
  // with the same flags.
  const OB_Int32 flags =
      (load_flags & ~OB_LOAD_RENDER) | OB_LOAD_NO_SCALE | OB_LOAD_IGNORE_TRANSFORM;
  return AF_Loader_Fit_Recursive(loader, &scaler, glyph_index, flags, 0);
}
