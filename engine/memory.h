// Allocation routines over the library's memory object. Every allocation of the
// engine goes through these; sizes are signed 32-bit byte counts.
#ifndef OMBREL_ENGINE_MEMORY_H
#define OMBREL_ENGINE_MEMORY_H

#include "engine/build_config.h"
#include "ombrel/errors.h"
#include "ombrel/module.h"

// Host binding of the deliverable (area, persistent heap or C runtime). The
// legacy deliverable exports the pair (ombrel/legacy_objects.h).
#if OMBREL_LEVEL_LEGACY
OB_BEGIN_HEADER
OB_EXPORT OB_Memory OB_New_Memory(void);
OB_EXPORT void OB_Done_Memory(OB_Memory memory);
OB_END_HEADER
#else
OB_Memory OB_New_Memory();
void OB_Done_Memory(OB_Memory memory);
#endif

void* OB_Memory_AllocRaw(OB_Memory memory, OB_Int32 size, OB_Error* error);
void* OB_Memory_AllocZeroed(OB_Memory memory, OB_Int32 size, OB_Error* error);
void OB_Memory_Free(OB_Memory memory, const void* block);
void* OB_Memory_CopyBlock(OB_Memory memory, const void* source, OB_Int32 size, OB_Error* error);
char* OB_Memory_CopyString(OB_Memory memory, const char* string, OB_Error* error);
void* OB_Memory_ResizeArrayRaw(OB_Memory memory, OB_Int32 item_size, OB_Int32 cur_count,
                               OB_Int32 new_count, void* block, OB_Error* error);
void* OB_Memory_ResizeArray(OB_Memory memory, OB_Int32 item_size, OB_Int32 cur_count,
                            OB_Int32 new_count, void* block, OB_Error* error);
// Copies while more than one byte of room remains; returns 1 when truncated.
int OB_String_CopyBounded(char* destination, const char* source, OB_Int32 destination_size);

namespace ob {

// Zero-filled allocation of one record of type T.
template <class T>
inline T* New(OB_Memory memory, OB_Error* error) {
  return static_cast<T*>(OB_Memory_AllocZeroed(memory, static_cast<OB_Int32>(sizeof(T)), error));
}

// Zero-filled allocation of an array of n items of type T; n > 0x7FFFFFFF / sizeof(T) -> 10.
template <class T>
inline T* NewArray(OB_Memory memory, OB_Int32 n, OB_Error* error) {
  return static_cast<T*>(
      OB_Memory_ResizeArray(memory, static_cast<OB_Int32>(sizeof(T)), 0, n, nullptr, error));
}

// Grows or shrinks an array in place; on failure the array is left as it was.
template <class T>
inline OB_Error Resize(OB_Memory memory, T*& array, OB_Int32 cur_count, OB_Int32 new_count) {
  OB_Error error = 0;
  array = static_cast<T*>(OB_Memory_ResizeArray(memory, static_cast<OB_Int32>(sizeof(T)), cur_count,
                                                new_count, array, &error));
  return error;
}

// Frees and clears a pointer.
template <class T>
inline void Free(OB_Memory memory, T*& block) {
  OB_Memory_Free(memory, block);
  block = nullptr;
}

// Frees a block on scope exit unless released: keeps error paths short.
template <class T>
class FreeGuard {
 public:
  FreeGuard(OB_Memory memory, T*& block) : memory_(memory), block_(block) {}
  ~FreeGuard() {
    if (armed_) Free(memory_, block_);
  }
  void release() { armed_ = false; }
  FreeGuard(const FreeGuard&) = delete;
  FreeGuard& operator=(const FreeGuard&) = delete;

 private:
  OB_Memory memory_;
  T*& block_;
  bool armed_ = true;
};

}  // namespace ob

#endif
