// Glyph objects: the caller's own copies of a slot's image, driven by a glyph
// class. The engine has two built-in classes, for outlines and for bitmaps.
#include "engine/glyph_internal.h"

#include <string.h>

#include "engine/fixed_point_internal.h"
#include "engine/memory.h"
#include "engine/objects.h"
#include "ombrel/bitmap.h"
#include "ombrel/errors.h"
#include "ombrel/glyph_slot.h"
#include "ombrel/outline.h"

namespace {

// Turns glyph slots into standalone glyph objects and works on those through a table of function
// pointers, the glyph class. Each object starts with a common header holding library, class,
// format and advance, and the casts here reach the image stored behind it. The public functions
// handle the header and the allocation, while the class entries fill, copy, move, measure and
// release the image. Conversion to a bitmap runs an outline through a temporary slot and a
// renderer, then builds a bitmap glyph from that slot. A class entry that fails must clean up its
// own image, because the callers then free just the object.
inline OB_BitmapGlyph AsBitmap(OB_Glyph glyph) { return reinterpret_cast<OB_BitmapGlyph>(glyph); }
inline OB_OutlineGlyph AsOutline(OB_Glyph glyph) {
  return reinterpret_cast<OB_OutlineGlyph>(glyph);
}

// ---- bitmap glyphs ----------------------------------------------------------------

OB_Error OB_BitmapGlyph_From_Slot(OB_Glyph root, OB_GlyphSlot slot) {
  OB_BitmapGlyph glyph = AsBitmap(root);
  if (slot->format != OB_GLYPH_FORMAT_BITMAP) return OB_Err_Invalid_Glyph_Format;
  glyph->left = slot->bitmap_left;
  glyph->top = slot->bitmap_top;
  if (slot->internal && (slot->internal->flags & OB_GLYPH_OWN_BITMAP)) {
    // The buffer passes over; the slot keeps pointing at it without owning it.
    glyph->bitmap = slot->bitmap;
    // Ownership must have one holder: with the flag left set, both the slot and the glyph would
    // free the same buffer.
    slot->internal->flags &= ~OB_GLYPH_OWN_BITMAP;
    return OB_Err_Ok;
  }
  // The slot does not own its pixels, so the glyph needs its own copy, made into an empty bitmap.
  glyph->bitmap = OB_Bitmap{};
  return KZ_OB_Bitmap_Copy(root->library, &slot->bitmap, &glyph->bitmap);
}

OB_Error OB_BitmapGlyph_Clone(OB_Glyph source, OB_Glyph target) {
  OB_BitmapGlyph from = AsBitmap(source);
  OB_BitmapGlyph to = AsBitmap(target);
  to->left = from->left;
  to->top = from->top;
  // The target comes zeroed from OB_Glyph_Allocate, so the copy starts from an empty bitmap here
  // as well.
  return KZ_OB_Bitmap_Copy(source->library, &from->bitmap, &to->bitmap);
}

void OB_BitmapGlyph_Release(OB_Glyph root) {
  KZ_OB_Bitmap_Done(root->library, &AsBitmap(root)->bitmap);
}

void OB_BitmapGlyph_Box(OB_Glyph root, OB_BBox* box) {
  OB_BitmapGlyph glyph = AsBitmap(root);
  // Whole pixels become 26.6 units by a shift of 6. With left 2, width 10, top 8 and rows 12 the
  // box is x 128 to 768 and y -256 to 512; y grows upward, so the bottom is top minus rows.
  box->xMin = ob::WrapShl(glyph->left, 6);
  box->xMax = ob::WrapShl(ob::WrapAdd(glyph->left, glyph->bitmap.width), 6);
  box->yMax = ob::WrapShl(glyph->top, 6);
  box->yMin = ob::WrapShl(ob::WrapSub(glyph->top, glyph->bitmap.rows), 6);
}

// ---- outline glyphs ----------------------------------------------------------------

OB_Error CopyOutline(OB_Library library, const OB_Outline* source, OB_Outline* target) {
  OB_Error error = KZ_OB_Outline_New(library, source->n_points, source->n_contours, target);
  if (!error) error = KZ_OB_Outline_Copy(source, target);
  // Covers a failure of either step, so that a half-made outline is not left behind when the
  // caller frees the object.
  if (error) KZ_OB_Outline_Done(library, target);
  return error;
}

OB_Error OB_OutlineGlyph_From_Slot(OB_Glyph root, OB_GlyphSlot slot) {
  if (slot->format != OB_GLYPH_FORMAT_OUTLINE) return OB_Err_Invalid_Glyph_Format;
  return CopyOutline(root->library, &slot->outline, &AsOutline(root)->outline);
}

OB_Error OB_OutlineGlyph_Clone(OB_Glyph source, OB_Glyph target) {
  return CopyOutline(source->library, &AsOutline(source)->outline, &AsOutline(target)->outline);
}

void OB_OutlineGlyph_Release(OB_Glyph root) {
  KZ_OB_Outline_Done(root->library, &AsOutline(root)->outline);
}

void OB_OutlineGlyph_Apply_Transform(OB_Glyph root, const OB_Matrix* matrix,
                                     const OB_Vector* delta) {
  OB_Outline* outline = &AsOutline(root)->outline;
  // The matrix goes first, so delta is applied in the transformed space and is not itself scaled
  // or rotated. Either pointer may be null to skip its step.
  if (matrix) KZ_OB_Outline_Transform(outline, matrix);
  if (delta) KZ_OB_Outline_Translate(outline, delta->x, delta->y);
}

void OB_OutlineGlyph_Box(OB_Glyph root, OB_BBox* box) {
  KZ_OB_Outline_Get_CBox(&AsOutline(root)->outline, box);
}

OB_Error OB_OutlineGlyph_To_Slot(OB_Glyph root, OB_GlyphSlot slot) {
  slot->format = OB_GLYPH_FORMAT_OUTLINE;
  // A shallow copy: the slot sees the glyph's own points and is valid only as long as the glyph
  // is.
  slot->outline = AsOutline(root)->outline;
  slot->outline.flags &= ~OB_OUTLINE_OWNER;  // the slot borrows the arrays
  return OB_Err_Ok;
}

// Frees the object alone, not the image it holds; KZ_OB_Done_Glyph releases the image first.
void FreeObject(OB_Glyph glyph) { OB_Memory_Free(glyph->library->memory, glyph); }

}  // namespace

// The null transform makes KZ_OB_Glyph_Transform refuse bitmaps. The null prepare is not reached
// in KZ_OB_Glyph_To_Bitmap, which returns early for this class.
const OB_Glyph_Class OB_BitmapGlyph_Class = {
    .object_size = sizeof(OB_BitmapGlyphRec),
    .glyph_format = OB_GLYPH_FORMAT_BITMAP,
    .init = OB_BitmapGlyph_From_Slot,
    .done = OB_BitmapGlyph_Release,
    .copy = OB_BitmapGlyph_Clone,
    .transform = nullptr,
    .bbox = OB_BitmapGlyph_Box,
    .prepare = nullptr,
};

const OB_Glyph_Class OB_OutlineGlyph_Class = {
    .object_size = sizeof(OB_OutlineGlyphRec),
    .glyph_format = OB_GLYPH_FORMAT_OUTLINE,
    .init = OB_OutlineGlyph_From_Slot,
    .done = OB_OutlineGlyph_Release,
    .copy = OB_OutlineGlyph_Clone,
    .transform = OB_OutlineGlyph_Apply_Transform,
    .bbox = OB_OutlineGlyph_Box,
    .prepare = OB_OutlineGlyph_To_Slot,
};

OB_Error OB_Glyph_Allocate(OB_Library library, const OB_Glyph_Class* clazz, OB_Glyph* aglyph) {
  *aglyph = nullptr;
  // The upper size limit below exists because the allocator takes a signed 32-bit size; a larger
  // object_size would turn negative in the cast.
  if (!library || !clazz) return OB_Err_Invalid_Argument;
  // A class smaller than the glyph header (a renderer's class left empty) has no
  // glyph objects to offer.
  if (clazz->object_size < sizeof(OB_GlyphRec) || clazz->object_size > 0x7FFFFFFF)
    return OB_Err_Invalid_Glyph_Format;
  OB_Error error = OB_Err_Ok;
  OB_Glyph glyph = static_cast<OB_Glyph>(
      OB_Memory_AllocZeroed(library->memory, static_cast<OB_Int32>(clazz->object_size), &error));
  if (error) return error;
  glyph->library = library;
  glyph->glyph_class = clazz;
  glyph->format = clazz->glyph_format;
  *aglyph = glyph;
  return OB_Err_Ok;
}

OB_Error KZ_OB_Get_Glyph(OB_GlyphSlot slot, OB_Glyph* aglyph) {
  if (!slot) return OB_Err_Invalid_Slot_Handle;
  if (!aglyph) return OB_Err_Invalid_Argument;
  const OB_Glyph_Class* clazz = nullptr;
  if (slot->format == OB_GLYPH_FORMAT_BITMAP) {
    clazz = &OB_BitmapGlyph_Class;
  } else if (slot->format == OB_GLYPH_FORMAT_OUTLINE) {
    clazz = &OB_OutlineGlyph_Class;
  } else {
    // Formats beyond the two built-in ones belong to a renderer, which brings its own glyph class
    // along.
    OB_Renderer render = OB_Renderer_FindByFormat(slot->library, slot->format, nullptr);
    if (render) clazz = &render->glyph_class;
  }
  if (!clazz || !clazz->init) return OB_Err_Invalid_Glyph_Format;

  OB_Glyph glyph = nullptr;
  OB_Error error = OB_Glyph_Allocate(slot->library, clazz, &glyph);
  if (error) return error;
  // The slot's 26.6 advance becomes 16.16 by ten more fraction bits: 64, one pixel, becomes
  // 0x10000.
  glyph->advance.x = ob::WrapShl(slot->advance.x, 10);
  glyph->advance.y = ob::WrapShl(slot->advance.y, 10);
  error = clazz->init(glyph, slot);
  if (error) {
    // The class's done entry is not called, since init did not complete.
    FreeObject(glyph);
    return error;
  }
  *aglyph = glyph;
  return OB_Err_Ok;
}

OB_Error KZ_OB_Glyph_Copy(OB_Glyph source, OB_Glyph* target) {
  if (!target) return OB_Err_Invalid_Argument;
  *target = nullptr;
  if (!source || !source->glyph_class) return OB_Err_Invalid_Argument;
  const OB_Glyph_Class* clazz = source->glyph_class;
  OB_Glyph copy = nullptr;
  OB_Error error = OB_Glyph_Allocate(source->library, clazz, &copy);
  if (error) return error;
  copy->advance = source->advance;
  copy->format = source->format;
  // A class without a copy entry gives an object whose header is set and whose remaining fields
  // are zero.
  if (clazz->copy) error = clazz->copy(source, copy);
  if (error) {
    FreeObject(copy);
    return error;
  }
  *target = copy;
  return OB_Err_Ok;
}

OB_Error KZ_OB_Glyph_Transform(OB_Glyph glyph, OB_Matrix* matrix, OB_Vector* delta) {
  if (!glyph || !glyph->glyph_class) return OB_Err_Invalid_Argument;
  const OB_Glyph_Class* clazz = glyph->glyph_class;
  if (!clazz->transform) return OB_Err_Invalid_Glyph_Format;
  clazz->transform(glyph, matrix, delta);
  // The advance is a distance, not a position, so the matrix changes it and delta does not.
  if (matrix) KZ_OB_Vector_Transform(&glyph->advance, matrix);
  return OB_Err_Ok;
}

void KZ_OB_Glyph_Get_CBox(OB_Glyph glyph, OB_UInt32 bbox_mode, OB_BBox* acbox) {
  if (!acbox) return;
  *acbox = OB_BBox{};
  if (!glyph || !glyph->glyph_class || !glyph->glyph_class->bbox) return;
  OB_BBox box{};
  glyph->glyph_class->bbox(glyph, &box);
  if (bbox_mode == OB_GLYPH_BBOX_GRIDFIT || bbox_mode == OB_GLYPH_BBOX_PIXELS) {
    // Minima round down and maxima round up to whole pixels, so the box can only grow: -10 becomes
    // -64 and 70 becomes 128. PIXELS then also takes the shift below, giving -1 and 2.
    box.xMin = box.xMin & ~63;
    box.yMin = box.yMin & ~63;
    box.xMax = ob::WrapAdd(box.xMax, 63) & ~63;
    box.yMax = ob::WrapAdd(box.yMax, 63) & ~63;
  }
  if (bbox_mode == OB_GLYPH_BBOX_TRUNCATE || bbox_mode == OB_GLYPH_BBOX_PIXELS) {
    // In TRUNCATE mode this shift works on the unrounded box, so a maximum of 70 gives 1, not 2.
    box.xMin >>= 6;
    box.yMin >>= 6;
    box.xMax >>= 6;
    box.yMax >>= 6;
  }
  *acbox = box;
}

OB_Error KZ_OB_Glyph_To_Bitmap(OB_Glyph* the_glyph, OB_UInt32 render_mode, OB_Vector* origin,
                               OB_Bool destroy) {
  if (!the_glyph || !*the_glyph) return OB_Err_Invalid_Argument;
  OB_Glyph glyph = *the_glyph;
  const OB_Glyph_Class* clazz = glyph->glyph_class;
  // Already a bitmap: success, with the glyph left in place and origin and destroy ignored.
  if (clazz == &OB_BitmapGlyph_Class) return OB_Err_Ok;
  if (!clazz || !clazz->prepare) return OB_Err_Invalid_Argument;

  OB_Library library = glyph->library;
  // The temporary slot needs this record because the flag for bitmap ownership lives in it.
  OB_Slot_InternalRec internal{};
  OB_GlyphSlotRec slot{};
  slot.internal = &internal;
  slot.library = library;
  slot.format = clazz->glyph_format;

  OB_Glyph result = nullptr;
  // Allocated before the glyph is moved, so running out of memory here leaves the source
  // untouched.
  OB_Error error = OB_Glyph_Allocate(library, &OB_BitmapGlyph_Class, &result);
  if (error) return error;

  if (origin) error = KZ_OB_Glyph_Transform(glyph, nullptr, origin);
  if (!error) error = clazz->prepare(glyph, &slot);
  if (!error) error = OB_Library_RenderSlot(library, &slot, render_mode);
  // A glyph the caller keeps is moved back, even after a failed render. Moving by a vector leaves
  // the advance alone, so only the outline needs restoring.
  if (origin && !destroy) {
    OB_Vector back = {ob::WrapNeg(origin->x), ob::WrapNeg(origin->y)};
    KZ_OB_Glyph_Transform(glyph, nullptr, &back);
  }
  // If the renderer's buffer is owned by the slot, it passes to the result without a copy.
  if (!error) error = OB_BitmapGlyph_Class.init(result, &slot);
  if (error) {
    // A buffer the renderer made for the temporary slot goes with it.
    if (internal.flags & OB_GLYPH_OWN_BITMAP) OB_Memory_Free(library->memory, slot.bitmap.buffer);
    FreeObject(result);
    return error;
  }
  // Both advances are 16.16 already, so no shift is applied here.
  result->advance = glyph->advance;
  // The source is released on success only; after an error *the_glyph still refers to it.
  if (destroy) KZ_OB_Done_Glyph(glyph);
  *the_glyph = result;
  return OB_Err_Ok;
}

void KZ_OB_Done_Glyph(OB_Glyph glyph) {
  if (!glyph) return;
  // The image must go first, because the done entries read the library from the object.
  if (glyph->glyph_class && glyph->glyph_class->done) glyph->glyph_class->done(glyph);
  FreeObject(glyph);
}
