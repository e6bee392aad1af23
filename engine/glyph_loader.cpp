// Glyph loader: growable point, tag, contour, extra-point and sub-glyph arrays.
#include "engine/glyph_loader.h"

#include <string.h>

#include "engine/build_config.h"
#include "engine/memory.h"

namespace cfg = ombrel::build;

namespace {

// Collects the pieces of a glyph in arrays that grow on demand. One set of arrays is shared by two
// records: base counts what is finished, and current describes the piece being loaded, its
// pointers set just past base's data. A caller reserves room, writes through current and raises
// its counts, then commits, which adds them to base and moves the cursors on. Growing can move the
// arrays, so the reserve functions set the cursors again, and pointers a caller kept from before
// are no longer valid.
OB_UInt64 RoundUp(OB_UInt64 value, OB_UInt32 step) { return (value + step - 1) / step * step; }

// Largest byte count the memory routines take (a signed 32-bit size).
constexpr OB_UInt64 kMaxBlockBytes = 0x7FFFFFFF;

// Legacy level: without a capacity limit, a block the memory routines cannot
// hand out is refused as an allocation failure.
constexpr bool BlockTooLarge(OB_UInt64 count, OB_UInt64 item_size) {
  // Dividing the limit avoids a product that could overflow. With 8-byte items the largest count
  // accepted is 0x0FFFFFFF.
  return count > kMaxBlockBytes / item_size;
}

// Vectors in the extra-point block per point: two arrays, one at the legacy level.
constexpr OB_Int32 kExtraPerPoint = cfg::kLegacy ? 1 : 2;

// Grows an array of `old_count` items. A block left behind by an earlier failed
// reserve while the capacity was still 0 holds nothing: free it, not leak it.
template <class T>
OB_Error Grow(OB_Memory memory, T*& array, OB_Int32 old_count, OB_Int32 new_count) {
  if (old_count == 0) ob::Free(memory, array);
  return ob::Resize(memory, array, old_count, new_count);
}

// Resets counts only; the arrays and their capacities stay for the next glyph.
void ClearLoad(OB_GlyphLoadRec& load) {
  load.outline.n_points = 0;
  load.outline.n_contours = 0;
  load.num_subglyphs = 0;
}

}  // namespace

OB_Error OB_GlyphLoader_Create(OB_Memory memory, OB_GlyphLoader* aloader) {
  OB_Error error = 0;
  OB_GlyphLoader loader = ob::New<OB_GlyphLoaderRec>(memory, &error);
  if (error) return error;
  loader->memory = memory;
  *aloader = loader;
  return OB_Err_Ok;
}

void OB_GlyphLoader_Restart(OB_GlyphLoader loader) {
  ClearLoad(loader->base);
  // With base empty, its array starts are the right cursors for current, so a plain copy of the
  // record is enough.
  loader->current = loader->base;
}

void OB_GlyphLoader_Release_Arrays(OB_GlyphLoader loader) {
  OB_Memory memory = loader->memory;
  ob::Free(memory, loader->base.outline.points);
  ob::Free(memory, loader->base.outline.tags);
  ob::Free(memory, loader->base.outline.contours);
  ob::Free(memory, loader->base.extra_points);
  ob::Free(memory, loader->base.subglyphs);
  // This points into the extra_points block freed above, so it is cleared and not freed.
  loader->base.extra_points2 = nullptr;
  loader->max_points = 0;
  loader->max_contours = 0;
  loader->max_subglyphs = 0;
  // Comes last so that current takes over base's pointers as they now stand and drops its old
  // cursors. use_extra is kept, so a later reserve builds the extra block again.
  OB_GlyphLoader_Restart(loader);
}

void OB_GlyphLoader_Destroy(OB_GlyphLoader loader) {
  if (!loader) return;
  OB_Memory memory = loader->memory;
  OB_GlyphLoader_Release_Arrays(loader);
  OB_Memory_Free(memory, loader);
}

void OB_GlyphLoader_Sync_Point_Cursors(OB_GlyphLoader loader) {
  OB_GlyphLoadRec& base = loader->base;
  OB_GlyphLoadRec& current = loader->current;
  // With 10 points in base, current's point 0 is base's point 10. Each array is offset by its own
  // count, tags by points and contours by contours.
  current.outline.points = base.outline.points + base.outline.n_points;
  current.outline.tags = base.outline.tags + base.outline.n_points;
  current.outline.contours = base.outline.contours + base.outline.n_contours;
  if (loader->use_extra) {
    current.extra_points = base.extra_points + base.outline.n_points;
    if constexpr (!cfg::kLegacy) current.extra_points2 = base.extra_points2 + base.outline.n_points;
  }
}

void OB_GlyphLoader_Sync_SubGlyph_Cursor(OB_GlyphLoader loader) {
  loader->current.subglyphs = loader->base.subglyphs + loader->base.num_subglyphs;
}

OB_Error OB_GlyphLoader_Enable_Extra_Points(OB_GlyphLoader loader) {
  OB_Error error = 0;
  OB_Int32 count = static_cast<OB_Int32>(kExtraPerPoint * loader->max_points);
  // The new block is made before the old one is freed, so a failure leaves the earlier block in
  // use. Its contents are not carried over.
  OB_Vector* block = ob::NewArray<OB_Vector>(loader->memory, count, &error);
  if (error) return error;
  // A second call replaces the block instead of losing the first one.
  OB_Memory_Free(loader->memory, loader->base.extra_points);
  loader->base.extra_points = block;
  if constexpr (!cfg::kLegacy)
    loader->base.extra_points2 = block ? block + loader->max_points : nullptr;
  // Must be set before the sync, which skips the extra cursors while the flag is 0.
  loader->use_extra = 1;
  OB_GlyphLoader_Sync_Point_Cursors(loader);
  return OB_Err_Ok;
}

OB_Error OB_GlyphLoader_Reserve_Points(OB_GlyphLoader loader, OB_UInt32 n_points,
                                       OB_UInt32 n_contours) {
  OB_Memory memory = loader->memory;
  OB_GlyphLoadRec& base = loader->base;
  OB_GlyphLoadRec& current = loader->current;
  bool moved = false;
  OB_Error error = 0;

  // Sums in 64 bits: a huge request must fail, not wrap to a small one.
  OB_UInt64 need = static_cast<OB_UInt64>(static_cast<OB_UInt16>(base.outline.n_points)) +
                   static_cast<OB_UInt16>(current.outline.n_points) + n_points;
  if (need > loader->max_points) {
    // Rounding up keeps small requests from growing the arrays each time: with a step of 8, a need
    // of 13 would reserve 16.
    OB_UInt64 wanted = RoundUp(need, kGlyphLoaderPointStep);
    if constexpr (!cfg::kLegacy) {
      if (wanted > kGlyphLoaderMaxCapacity) return OB_Err_Array_Too_Large;
    } else {
      // OB_Vector is the largest item stored per point at this level, where the extra block also
      // has one per point, so one test covers all the arrays.
      if (BlockTooLarge(wanted, sizeof(OB_Vector))) return OB_Err_Out_Of_Memory;
    }
    OB_Int32 old_max = static_cast<OB_Int32>(loader->max_points);
    OB_Int32 new_max = static_cast<OB_Int32>(wanted);
    error = Grow(memory, base.outline.points, old_max, new_max);
    if (error) return error;
    error = Grow(memory, base.outline.tags, old_max, new_max);
    if (error) return error;
    if (loader->use_extra && cfg::kLegacy) {
      error = Grow(memory, base.extra_points, old_max, new_max);
      if (error) return error;
    } else if (loader->use_extra) {
      // Both extra arrays share a block, split at the capacity. Going from 16 to 24 points, the
      // second array moves from index 16 to 24; source and target overlap there, which is why
      // memmove is used.
      error = Grow(memory, base.extra_points, 2 * old_max, 2 * new_max);
      if (error) return error;
      // The second half moves up to start at the new capacity.
      memmove(base.extra_points + new_max, base.extra_points + old_max,
              static_cast<size_t>(old_max) * sizeof(OB_Vector));
      // Clears the gap between the first array's old end and its new one, where the second array's
      // old values remain.
      memset(base.extra_points + old_max, 0,
             static_cast<size_t>(new_max - old_max) * sizeof(OB_Vector));
      base.extra_points2 = base.extra_points + new_max;
    }
    // Raised only after every point array has grown, so the recorded capacity does not exceed what
    // any of them holds.
    loader->max_points = static_cast<OB_UInt32>(new_max);
    moved = true;
  }

  OB_UInt64 needc = static_cast<OB_UInt64>(static_cast<OB_UInt16>(base.outline.n_contours)) +
                    static_cast<OB_UInt16>(current.outline.n_contours) + n_contours;
  // Contours have a capacity of their own, so either part can grow without the other.
  if (needc > loader->max_contours) {
    OB_UInt64 wanted = RoundUp(needc, kGlyphLoaderContourStep);
    if constexpr (!cfg::kLegacy) {
      if (wanted > kGlyphLoaderMaxCapacity) return OB_Err_Array_Too_Large;
    } else {
      if (BlockTooLarge(wanted, sizeof(OB_Int16))) return OB_Err_Out_Of_Memory;
    }
    OB_Int32 new_max = static_cast<OB_Int32>(wanted);
    error =
        Grow(memory, base.outline.contours, static_cast<OB_Int32>(loader->max_contours), new_max);
    if (error) return error;
    loader->max_contours = static_cast<OB_UInt32>(new_max);
    moved = true;
  }

  // A sync is needed when an array may have moved; the legacy level repeats it on every call.
  if (moved || cfg::kLegacy) OB_GlyphLoader_Sync_Point_Cursors(loader);
  return OB_Err_Ok;
}

OB_Error OB_GlyphLoader_Reserve_SubGlyphs(OB_GlyphLoader loader, OB_UInt32 n_subs) {
  OB_UInt64 need =
      static_cast<OB_UInt64>(loader->base.num_subglyphs) + loader->current.num_subglyphs + n_subs;
  if (need > loader->max_subglyphs) {
    OB_UInt64 wanted = RoundUp(need, kGlyphLoaderSubGlyphStep);
    // Both levels share this byte limit and differ only in the error they report.
    if (BlockTooLarge(wanted, sizeof(OB_SubGlyphRec)))
      return cfg::kLegacy ? OB_Err_Out_Of_Memory : OB_Err_Array_Too_Large;
    OB_Error error =
        Grow(loader->memory, loader->base.subglyphs, static_cast<OB_Int32>(loader->max_subglyphs),
             static_cast<OB_Int32>(wanted));
    if (error) return error;
    loader->max_subglyphs = static_cast<OB_UInt32>(wanted);
    OB_GlyphLoader_Sync_SubGlyph_Cursor(loader);
  }
  // At the legacy level a sub-glyph reserve sets the point cursors again too, even if nothing
  // grew.
  if constexpr (cfg::kLegacy) OB_GlyphLoader_Sync_Point_Cursors(loader);
  return OB_Err_Ok;
}

void OB_GlyphLoader_Clear_Current(OB_GlyphLoader loader) {
  ClearLoad(loader->current);
  OB_GlyphLoader_Sync_Point_Cursors(loader);
  OB_GlyphLoader_Sync_SubGlyph_Cursor(loader);
}

void OB_GlyphLoader_Commit_Current(OB_GlyphLoader loader) {
  if (!loader) return;
  OB_GlyphLoadRec& base = loader->base;
  OB_GlyphLoadRec& current = loader->current;
  // Saved before the count changes, because the contour ends below are rebased by the old value.
  OB_Int16 old = base.outline.n_points;
  base.outline.n_points = static_cast<OB_Int16>(base.outline.n_points + current.outline.n_points);
  base.outline.n_contours =
      static_cast<OB_Int16>(base.outline.n_contours + current.outline.n_contours);
  base.num_subglyphs += current.num_subglyphs;
  // Contour ends in current count from its own first point. With 10 points already in base, an end
  // of 3 becomes 13. The cursor still points into base's array, so the values are changed in place
  // and nothing is copied.
  for (OB_Int32 n = 0; n < current.outline.n_contours; n++)
    current.outline.contours[n] = static_cast<OB_Int16>(current.outline.contours[n] + old);
  // Has to follow the loop: it zeroes the counts the loop reads and moves the cursors past the new
  // data.
  OB_GlyphLoader_Clear_Current(loader);
}

OB_Error OB_GlyphLoader_Copy_Base(OB_GlyphLoader target, OB_GlyphLoader source) {
  OB_Int32 n = source->base.outline.n_points;
  OB_Int32 c = source->base.outline.n_contours;
  // The counts are signed 16-bit; a negative one would become a huge size in the casts below.
  if (n < 0 || c < 0) return OB_Err_Invalid_Outline;
  OB_Error error =
      OB_GlyphLoader_Reserve_Points(target, static_cast<OB_UInt32>(n), static_cast<OB_UInt32>(c));
  if (error) return error;
  OB_Outline& out = target->base.outline;
  const OB_Outline& in = source->base.outline;
  // Empty outlines skip the copies, since their arrays may be null.
  if (n > 0) {
    memcpy(out.points, in.points, static_cast<size_t>(n) * sizeof(OB_Vector));
    memcpy(out.tags, in.tags, static_cast<size_t>(n));
  }
  if (c > 0) memcpy(out.contours, in.contours, static_cast<size_t>(c) * sizeof(OB_Int16));
  // Extra points are copied only if both loaders keep them; otherwise the target's stay as they
  // are.
  if (target->use_extra && source->use_extra && n > 0) {
    memcpy(target->base.extra_points, source->base.extra_points,
           static_cast<size_t>(n) * sizeof(OB_Vector));
    if constexpr (!cfg::kLegacy)
      memcpy(target->base.extra_points2, source->base.extra_points2,
             static_cast<size_t>(n) * sizeof(OB_Vector));
  }
  out.n_points = static_cast<OB_Int16>(n);
  out.n_contours = static_cast<OB_Int16>(c);
  // The copy starts at index 0 and replaces base's outline, so the cursors must move to the new
  // end. Sub-glyphs are not copied.
  OB_GlyphLoader_Sync_Point_Cursors(target);
  return OB_Err_Ok;
}
