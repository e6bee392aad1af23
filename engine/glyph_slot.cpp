// Glyph slots: creation and destruction, bitmap ownership, reset between loads
// and metric snapping. Glyph loading itself is in load_glyph.cpp.
#include "engine/face_internal.h"
#include "engine/fixed_point_internal.h"
#include "engine/glyph_loader.h"
#include "engine/memory.h"
#include "engine/objects.h"
#include "engine/record_layout.h"

#include <stddef.h>

namespace {

// Hosts and drivers read these records by field: keep the order they are declared in.
using ob::Ascending;
static_assert(
    Ascending<offsetof(OB_GlyphSlotRec, library), offsetof(OB_GlyphSlotRec, face),
              offsetof(OB_GlyphSlotRec, next), offsetof(OB_GlyphSlotRec, reserved),
              offsetof(OB_GlyphSlotRec, generic), offsetof(OB_GlyphSlotRec, metrics),
              offsetof(OB_GlyphSlotRec, linearHoriAdvance),
              offsetof(OB_GlyphSlotRec, linearVertAdvance), offsetof(OB_GlyphSlotRec, advance),
              offsetof(OB_GlyphSlotRec, format), offsetof(OB_GlyphSlotRec, bitmap),
              offsetof(OB_GlyphSlotRec, bitmap_left), offsetof(OB_GlyphSlotRec, bitmap_top),
              offsetof(OB_GlyphSlotRec, outline), offsetof(OB_GlyphSlotRec, num_subglyphs),
              offsetof(OB_GlyphSlotRec, subglyphs), offsetof(OB_GlyphSlotRec, control_data),
              offsetof(OB_GlyphSlotRec, control_len), offsetof(OB_GlyphSlotRec, lsb_delta),
              offsetof(OB_GlyphSlotRec, rsb_delta), offsetof(OB_GlyphSlotRec, other),
              offsetof(OB_GlyphSlotRec, internal)>());
// Eight metrics of 4 bytes each make 8 x 4 = 32 bytes. A position type of 8 bytes would give 64
// and stop the build here.
static_assert(sizeof(OB_Glyph_Metrics) == 32 && sizeof(OB_GlyphSlotRec{}.linearHoriAdvance) == 4 &&
              sizeof(OB_GlyphSlotRec{}.lsb_delta) == 4);
static_assert(Ascending<offsetof(OB_SubGlyphRec, index), offsetof(OB_SubGlyphRec, flags),
                        offsetof(OB_SubGlyphRec, arg1), offsetof(OB_SubGlyphRec, arg2),
                        offsetof(OB_SubGlyphRec, transform)>());
static_assert(Ascending<offsetof(OB_Slot_InternalRec, loader), offsetof(OB_Slot_InternalRec, flags),
                        offsetof(OB_Slot_InternalRec, glyph_transformed),
                        offsetof(OB_Slot_InternalRec, glyph_matrix),
                        offsetof(OB_Slot_InternalRec, glyph_delta),
                        offsetof(OB_Slot_InternalRec, glyph_hints)>());

// Goes through face and driver, so slot->face has to be set before this can be called.
inline OB_Memory SlotMemory(OB_GlyphSlot slot) { return slot->face->driver->root.memory; }

// Releases what the slot holds but not the slot record, which the caller frees afterwards. It also
// cleans up after a failed OB_GlyphSlot_Create, so done_slot can run for a slot whose init_slot
// failed or was not reached.
void DestructSlot(OB_GlyphSlot slot) {
  OB_Face face = slot->face;
  OB_Driver driver = face->driver;
  OB_Memory memory = driver->root.memory;
  // The driver goes first, while the bitmap and the glyph loader still exist.
  if (driver->clazz->done_slot) driver->clazz->done_slot(slot);
  // Null when creation failed before the internal record was made.
  if (slot->internal) {
    // A buffer without the flag was attached from elsewhere and is only forgotten, not freed.
    if (slot->internal->flags & OB_GLYPH_OWN_BITMAP) OB_Memory_Free(memory, slot->bitmap.buffer);
    slot->bitmap.buffer = nullptr;
    OB_GlyphLoader_Destroy(slot->internal->loader);
    slot->internal->loader = nullptr;
    ob::Free(memory, slot->internal);
  }
}

}  // namespace

OB_Error OB_GlyphSlot_Create(OB_Face face, OB_GlyphSlot* aslot) {
  if (!face || !face->driver) return OB_Err_Invalid_Argument;
  OB_Driver driver = face->driver;
  const OB_Driver_Class* clazz = driver->clazz;
  OB_Memory memory = driver->root.memory;
  OB_Error error = OB_Err_Ok;

  OB_Int32 object_size = clazz->slot_object_size;
  // A driver may ask for a larger object that begins with the engine's record. A smaller request,
  // such as 0, is raised to the size of that record.
  if (object_size < static_cast<OB_Int32>(sizeof(OB_GlyphSlotRec)))
    object_size = static_cast<OB_Int32>(sizeof(OB_GlyphSlotRec));
  OB_GlyphSlot slot = static_cast<OB_GlyphSlot>(OB_Memory_AllocZeroed(memory, object_size, &error));
  if (error) {
    if (aslot) *aslot = nullptr;
    return error;
  }
  // Set before the first step that can fail, because DestructSlot finds the driver and its memory
  // through the face.
  slot->face = face;
  slot->library = driver->root.library;
  slot->internal = ob::New<OB_Slot_InternalRec>(memory, &error);
  // Each step runs only if the ones before it succeeded, so internal is valid here. Drivers
  // without outlines get no loader.
  if (!error && !(clazz->root.module_flags & OB_MODULE_DRIVER_NO_OUTLINES))
    error = OB_GlyphLoader_Create(memory, &slot->internal->loader);
  if (!error && clazz->init_slot) error = clazz->init_slot(slot);
  // The slot is not linked into the face yet, so there is nothing to unlink on this path.
  if (error) {
    DestructSlot(slot);
    OB_Memory_Free(memory, slot);
    return error;
  }
  // New slots go to the head of the list. face->glyph is therefore the newest one, and it is the
  // slot KZ_OB_Load_Glyph fills.
  slot->next = face->glyph;
  face->glyph = slot;
  if (aslot) *aslot = slot;
  return OB_Err_Ok;
}

void OB_GlyphSlot_Destroy(OB_GlyphSlot slot) {
  if (!slot) return;
  OB_Face face = slot->face;
  // Walks the links rather than the slots, so the head and a later slot are unlinked the same way.
  for (OB_GlyphSlot* link = &face->glyph; *link; link = &(*link)->next) {
    if (*link == slot) {
      *link = slot->next;
      break;
    }
  }
  // Fetched while the face is at hand, since the slot record is freed last with it.
  OB_Memory memory = face->driver->root.memory;
  DestructSlot(slot);
  OB_Memory_Free(memory, slot);
}

// ---- bitmap ownership ------------------------------------------------------------

OB_Error OB_GlyphSlot_AllocateBitmap(OB_GlyphSlot slot, OB_Int32 size) {
  OB_Memory memory = SlotMemory(slot);
  // An owned buffer is released before it is replaced, while an attached one is just overwritten.
  // Either way the slot owns its buffer from here on. The bitmap's rows, width and pitch are left
  // to the caller.
  if (slot->internal->flags & OB_GLYPH_OWN_BITMAP)
    ob::Free(memory, slot->bitmap.buffer);
  else
    slot->internal->flags |= OB_GLYPH_OWN_BITMAP;
  OB_Error error = 0;
  slot->bitmap.buffer = static_cast<OB_Byte*>(OB_Memory_AllocZeroed(memory, size, &error));
  return error;
}

// Leaves the slot with no buffer and no ownership, so a second call finds nothing to free.
void OB_GlyphSlot_DropBitmap(OB_GlyphSlot slot) {
  if (slot->internal->flags & OB_GLYPH_OWN_BITMAP) {
    OB_Memory_Free(SlotMemory(slot), slot->bitmap.buffer);
    slot->internal->flags &= ~OB_GLYPH_OWN_BITMAP;
  }
  slot->bitmap.buffer = nullptr;
}

// The slot does not take ownership: the buffer has to outlive its use here and is freed by its
// owner. It must not be the block the slot owns now, because that one is released first.
void OB_GlyphSlot_AttachBitmap(OB_GlyphSlot slot, OB_Byte* buffer) {
  OB_GlyphSlot_DropBitmap(slot);
  slot->bitmap.buffer = buffer;
}

// ---- between loads ---------------------------------------------------------------

void OB_GlyphSlot_Reset(OB_GlyphSlot slot) {
  OB_GlyphSlot_DropBitmap(slot);
  slot->metrics = OB_Glyph_Metrics{};
  // Only the references are cleared here and for the sub-glyphs below; the arrays behind them are
  // not freed.
  slot->outline = OB_Outline{};
  slot->bitmap.rows = 0;
  slot->bitmap.width = 0;
  slot->bitmap.pitch = 0;
  slot->bitmap.pixel_mode = 0;
  slot->bitmap_left = 0;
  slot->bitmap_top = 0;
  slot->num_subglyphs = 0;
  slot->subglyphs = nullptr;
  slot->control_data = nullptr;
  slot->control_len = 0;
  slot->other = nullptr;
  // slot->advance is not touched in this function; KZ_OB_Load_Glyph sets it from the metrics once
  // the glyph is loaded.
  slot->format = OB_GLYPH_FORMAT_NONE;
  slot->linearHoriAdvance = 0;
  slot->linearVertAdvance = 0;
  slot->lsb_delta = 0;
  slot->rsb_delta = 0;
}

namespace {

// Whole pixels of 26.6 values; the sums wrap as 32-bit values would.
inline OB_Pos Floor(OB_Pos v) { return static_cast<OB_Pos>(static_cast<OB_UInt32>(v) & ~63u); }
// A pixel is 64 units: 65 gives 128, 64 stays 64, and -1 gives 0.
inline OB_Pos Ceil(OB_Pos v) { return Floor(ob::WrapAdd(v, 63)); }
// Halves go up: 32 gives 64, 31 gives 0, and -32 gives 0.
inline OB_Pos Round(OB_Pos v) { return Floor(ob::WrapAdd(v, 32)); }

}  // namespace

// Widens the box of the chosen layout to whole pixels so that it still covers the original one.
// The bearings of the other layout are only snapped, without affecting width or height.
void OB_GlyphSlot_SnapMetrics(OB_GlyphSlot slot, bool vertical) {
  OB_Glyph_Metrics& m = slot->metrics;
  if (!vertical) {
    m.vertBearingX = Floor(m.vertBearingX);
    m.vertBearingY = Floor(m.vertBearingY);
    // The far edges are taken from the unsnapped bearings, so they must come before the bearings
    // change. With horiBearingX 10 and width 100, right is Ceil(110) = 128, the bearing becomes 0
    // and the width 128.
    OB_Pos right = Ceil(ob::WrapAdd(m.horiBearingX, m.width));
    OB_Pos bottom = Floor(ob::WrapSub(m.horiBearingY, m.height));
    m.horiBearingX = Floor(m.horiBearingX);
    m.horiBearingY = Ceil(m.horiBearingY);
    m.width = ob::WrapSub(right, m.horiBearingX);
    m.height = ob::WrapSub(m.horiBearingY, bottom);
  } else {
    m.horiBearingX = Floor(m.horiBearingX);
    m.horiBearingY = Ceil(m.horiBearingY);
    // In vertical layout y grows downwards, so the bottom is bearing plus height and is rounded
    // up. With vertBearingY 10 and height 100, the bottom is 128, the bearing 0 and the height
    // 128.
    OB_Pos right = Ceil(ob::WrapAdd(m.vertBearingX, m.width));
    OB_Pos bottom = Ceil(ob::WrapAdd(m.vertBearingY, m.height));
    m.vertBearingX = Floor(m.vertBearingX);
    m.vertBearingY = Floor(m.vertBearingY);
    m.width = ob::WrapSub(right, m.vertBearingX);
    m.height = ob::WrapSub(bottom, m.vertBearingY);
  }
  // Advances go to the nearest pixel instead of outwards: 600 units (9.375 pixels) become 576,
  // which is 9 pixels.
  m.horiAdvance = Round(m.horiAdvance);
  m.vertAdvance = Round(m.vertAdvance);
}
