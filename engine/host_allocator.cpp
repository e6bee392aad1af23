// The memory object's binding to the host allocator of this deliverable.
#include <stdlib.h>

#include "engine/build_config.h"
#include "engine/memory.h"
#include "platform/libmerid/merid.h"

namespace {

using ombrel::build::Allocator;
using ombrel::build::kAllocator;

#if OMBREL_AREA_ALLOCATOR
// The area id is asked for on each call. Blocks from here must go back through AreaRealloc or
// AreaFree, which name the same area.
void* AreaAlloc(OB_Memory, OB_Int32 size) {
  return SM_alloc_in_area(OMBREL_SM_GetOmbrelAreaId(), static_cast<size_t>(size));
}
// The unnamed size is the block's old one; the host call needs only the new size.
void* AreaRealloc(OB_Memory, OB_Int32, OB_Int32 new_size, void* block) {
  return SM_realloc_in_area(OMBREL_SM_GetOmbrelAreaId(), block, static_cast<size_t>(new_size));
}
void AreaFree(OB_Memory, void* block) { SM_free_in_area(OMBREL_SM_GetOmbrelAreaId(), block); }

#else
// Pairs with PersistentRealloc and PersistentFree; these blocks must not reach the C heap's free.
void* PersistentAlloc(OB_Memory, OB_Int32 size) {
  return SM_alloc_persistent(static_cast<size_t>(size));
}
void* PersistentRealloc(OB_Memory, OB_Int32, OB_Int32 new_size, void* block) {
  return SM_realloc_persistent(block, static_cast<size_t>(new_size));
}
void PersistentFree(OB_Memory, void* block) { SM_free(block); }

void* HeapAlloc(OB_Memory, OB_Int32 size) { return malloc(static_cast<size_t>(size)); }
void* HeapRealloc(OB_Memory, OB_Int32, OB_Int32 new_size, void* block) {
  return realloc(block, static_cast<size_t>(new_size));
}
void HeapFree(OB_Memory, void* block) { free(block); }
#endif

}  // namespace

// The record comes straight from the host, since its own callbacks do not exist yet, and from the
// same allocator that they use. Returns null when that allocation fails.
OB_Memory OB_New_Memory() {
  OB_Memory memory = nullptr;
#if OMBREL_AREA_ALLOCATOR
  memory =
      static_cast<OB_Memory>(SM_alloc_in_area(OMBREL_SM_GetOmbrelAreaId(), sizeof(OB_MemoryRec_)));
  if (!memory) return nullptr;
  memory->alloc = AreaAlloc;
  memory->realloc = AreaRealloc;
  memory->free = AreaFree;
#else
  // The choice is fixed at build time, and OB_Done_Memory has to make the same one.
  if constexpr (kAllocator == Allocator::Persistent) {
    memory = static_cast<OB_Memory>(SM_alloc_persistent(sizeof(OB_MemoryRec_)));
    if (!memory) return nullptr;
    memory->alloc = PersistentAlloc;
    memory->realloc = PersistentRealloc;
    memory->free = PersistentFree;
  } else {
    memory = static_cast<OB_Memory>(malloc(sizeof(OB_MemoryRec_)));
    if (!memory) return nullptr;
    memory->alloc = HeapAlloc;
    memory->realloc = HeapRealloc;
    memory->free = HeapFree;
  }
#endif
  // malloc leaves the block's contents undefined, so this field is set explicitly.
  memory->user = nullptr;
  return memory;
}

// Frees the record directly with the host call that matches OB_New_Memory. Blocks obtained through
// the record are not tracked or released here.
void OB_Done_Memory(OB_Memory memory) {
  if (!memory) return;
#if OMBREL_AREA_ALLOCATOR
  SM_free_in_area(OMBREL_SM_GetOmbrelAreaId(), memory);
#else
  if constexpr (kAllocator == Allocator::Persistent)
    SM_free(memory);
  else
    free(memory);
#endif
}
