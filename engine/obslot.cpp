// Glyph slots: creation and destruction (glyph loading comes with the glyph road).
#include "engine/obface.h"
#include "engine/obgloadr.h"
#include "engine/obmem.h"
#include "engine/obobjs.h"

namespace {

// Builds glyph slots for a face and takes them down again. A slot gets its memory object and class
// from the face's driver, and a finished slot sits in the face's glyph list. DestructSlot empties
// a slot but leaves the record to its caller; it serves both OB_GlyphSlot_Destroy and the failure
// path of OB_GlyphSlot_Create, so it accepts a slot without an internal record.
void DestructSlot(OB_GlyphSlot slot) {
  OB_Face face = slot->face;
  OB_Driver driver = face->driver;
  OB_Memory memory = driver->root.memory;
  if (driver->clazz->done_slot) driver->clazz->done_slot(slot);
  if (slot->internal) {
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
  // A class may ask for a larger record, but never gets less than the base fields written below.
  if (object_size < static_cast<OB_Int32>(sizeof(OB_GlyphSlotRec)))
    object_size = static_cast<OB_Int32>(sizeof(OB_GlyphSlotRec));
  OB_GlyphSlot slot =
      static_cast<OB_GlyphSlot>(OB_Memory_AllocZeroed(memory, object_size, &error));
  if (error) {
    if (aslot) *aslot = nullptr;
    return error;
  }
  // Set before the later steps can fail, because DestructSlot finds the driver through slot->face.
  slot->face = face;
  slot->library = driver->root.library;
  slot->internal = ob::New<OB_Slot_InternalRec>(memory, &error);
  if (!error && !(clazz->root.module_flags & OB_MODULE_DRIVER_NO_OUTLINES))
    error = OB_GlyphLoader_Create(memory, &slot->internal->loader);
  if (!error && clazz->init_slot) error = clazz->init_slot(slot);
  if (error) {
    DestructSlot(slot);
    OB_Memory_Free(memory, slot);
    return error;
  }
  // Linked only once everything succeeded, so the failure path has no list entry to undo.
  slot->next = face->glyph;
  face->glyph = slot;
  if (aslot) *aslot = slot;
  return OB_Err_Ok;
}

void OB_GlyphSlot_Destroy(OB_GlyphSlot slot) {
  if (!slot) return;
  OB_Face face = slot->face;
  // Walking the links themselves lets one assignment unlink the head or a later slot.
  for (OB_GlyphSlot* link = &face->glyph; *link; link = &(*link)->next) {
    if (*link == slot) {
      *link = slot->next;
      break;
    }
  }
  OB_Memory memory = face->driver->root.memory;
  DestructSlot(slot);
  OB_Memory_Free(memory, slot);
}
