// Glyph loader: the growable store outline drivers build a glyph in. A glyph is
// written piece by piece into `current` and committed onto `base`, which then
// holds the whole glyph. Arrays only grow between glyphs.
//
// Use for one glyph:
//   OB_GlyphLoader_Restart(loader);
//   for each piece:
//     OB_GlyphLoader_Reserve_Points(loader, n_points, n_contours);  (or _SubGlyphs)
//     write into loader->current, contour ends counted from 0 within the piece
//     OB_GlyphLoader_Commit_Current(loader);
//   the glyph is loader->base.outline (and base.subglyphs for unloaded composites).
//
// After a failed reserve only Restart or Release_Arrays may follow.
#ifndef OMBREL_ENGINE_GLYPH_LOADER_H
#define OMBREL_ENGINE_GLYPH_LOADER_H

#include "ombrel/errors.h"
#include "ombrel/glyph_slot.h"
#include "ombrel/module.h"

// Capacity limit of the point and contour arrays (a need above 32760 points fails).
// The legacy level has none: there a capacity is refused with the allocator's
// error only when its byte size exceeds what the memory routines take.
inline constexpr OB_UInt32 kGlyphLoaderMaxCapacity = 0x7FFF;
// Growth granularity of the three arrays.
inline constexpr OB_UInt32 kGlyphLoaderPointStep = 8;
inline constexpr OB_UInt32 kGlyphLoaderContourStep = 4;
inline constexpr OB_UInt32 kGlyphLoaderSubGlyphStep = 2;

// One half of the loader.
struct OB_GlyphLoadRec {
  OB_Outline outline;
  OB_Vector* extra_points;  // first per-point vector array (with use_extra)
  // Second array: the second half of the same block. The legacy level's block
  // holds one vector per point, and this stays null.
  OB_Vector* extra_points2;
  OB_UInt32 num_subglyphs;
  OB_SubGlyph subglyphs;
};
typedef OB_GlyphLoadRec* OB_GlyphLoad;

struct OB_GlyphLoaderRec_ {
  OB_Memory memory;
  OB_UInt32 max_points;  // capacity of points and tags, and of each extra-point array
  OB_UInt32 max_contours;
  OB_UInt32 max_subglyphs;
  OB_Bool use_extra;
  OB_GlyphLoadRec base;     // committed so far; its arrays are the allocated blocks
  OB_GlyphLoadRec current;  // piece under construction; cursors into base's blocks
};
typedef OB_GlyphLoaderRec_ OB_GlyphLoaderRec;

OB_Error OB_GlyphLoader_Create(OB_Memory memory, OB_GlyphLoader* aloader);
void OB_GlyphLoader_Destroy(OB_GlyphLoader loader);  // null ignored
void OB_GlyphLoader_Restart(OB_GlyphLoader loader);
void OB_GlyphLoader_Release_Arrays(OB_GlyphLoader loader);
OB_Error OB_GlyphLoader_Enable_Extra_Points(OB_GlyphLoader loader);

// Room for n_points more points and n_contours more contours in `current`;
// 10 when the point or contour capacity would pass 32767 (legacy level: no limit,
// 64 for a byte size beyond the memory routines; the cursors are re-synchronised
// after every successful reserve).
OB_Error OB_GlyphLoader_Reserve_Points(OB_GlyphLoader loader, OB_UInt32 n_points,
                                       OB_UInt32 n_contours);
OB_Error OB_GlyphLoader_Reserve_SubGlyphs(OB_GlyphLoader loader, OB_UInt32 n_subs);

void OB_GlyphLoader_Clear_Current(OB_GlyphLoader loader);
void OB_GlyphLoader_Commit_Current(OB_GlyphLoader loader);  // null ignored
OB_Error OB_GlyphLoader_Copy_Base(OB_GlyphLoader target, OB_GlyphLoader source);
void OB_GlyphLoader_Sync_Point_Cursors(OB_GlyphLoader loader);
void OB_GlyphLoader_Sync_SubGlyph_Cursor(OB_GlyphLoader loader);

#endif
