// Allocation routines over the memory object.
#include "engine/memory.h"

#include <string.h>

// Wraps the callbacks of the OB_Memory object and turns their null results into error codes. Fresh
// blocks come from OB_Memory_AllocRaw, which the zeroing and copying routines build on, while
// existing arrays are resized through the realloc callback. Routines with an error parameter write
// it on success too, so the pointer must not be null. A null result with OB_Err_Ok means that no
// block was needed.
void* OB_Memory_AllocRaw(OB_Memory memory, OB_Int32 size, OB_Error* error) {
  *error = OB_Err_Ok;
  if (size < 0) {
    *error = OB_Err_Invalid_Argument;
    return nullptr;
  }
  if (size == 0) return nullptr;
  void* block = memory->alloc(memory, size);
  if (!block) *error = OB_Err_Out_Of_Memory;
  return block;
}

void* OB_Memory_AllocZeroed(OB_Memory memory, OB_Int32 size, OB_Error* error) {
  void* block = OB_Memory_AllocRaw(memory, size, error);
  if (block) memset(block, 0, static_cast<size_t>(size));
  return block;
}

void OB_Memory_Free(OB_Memory memory, const void* block) {
  if (block) memory->free(memory, const_cast<void*>(block));
}

void* OB_Memory_CopyBlock(OB_Memory memory, const void* source, OB_Int32 size, OB_Error* error) {
  void* block = OB_Memory_AllocRaw(memory, size, error);
  if (block && source) memcpy(block, source, static_cast<size_t>(size));
  return block;
}

char* OB_Memory_CopyString(OB_Memory memory, const char* string, OB_Error* error) {
  if (!string) {
    *error = OB_Err_Ok;
    return nullptr;
  }
  size_t length = strlen(string);
  // The terminator adds one byte: a length of 0x7FFFFFFE still fits as size 0x7FFFFFFF, one more
  // would overflow the signed size.
  if (length >= 0x7FFFFFFF) {
    *error = OB_Err_Array_Too_Large;
    return nullptr;
  }
  return static_cast<char*>(
      OB_Memory_CopyBlock(memory, string, static_cast<OB_Int32>(length + 1), error));
}

void* OB_Memory_ResizeArrayRaw(OB_Memory memory, OB_Int32 item_size, OB_Int32 cur_count,
                               OB_Int32 new_count, void* block, OB_Error* error) {
  *error = OB_Err_Ok;
  // Bad counts and a failed realloc return the old block, so ob::Resize can assign the result
  // straight back without losing the array.
  if (item_size < 0 || cur_count < 0 || new_count < 0) {
    *error = OB_Err_Invalid_Argument;
    return block;
  }
  if (new_count == 0 || item_size == 0) {
    OB_Memory_Free(memory, block);
    return nullptr;
  }
  // Dividing keeps the check itself from overflowing: with item_size 8 the largest count accepted
  // is 268435455.
  if (new_count > 0x7FFFFFFF / item_size) {
    *error = OB_Err_Array_Too_Large;
    return block;
  }
  if (cur_count == 0) return OB_Memory_AllocZeroed(memory, new_count * item_size, error);
  // cur_count may exceed the limit only if the caller lied; keep the product in range.
  if (cur_count > 0x7FFFFFFF / item_size) {
    *error = OB_Err_Array_Too_Large;
    return block;
  }
  void* grown = memory->realloc(memory, cur_count * item_size, new_count * item_size, block);
  if (!grown) {
    *error = OB_Err_Out_Of_Memory;
    return block;
  }
  return grown;
}

void* OB_Memory_ResizeArray(OB_Memory memory, OB_Int32 item_size, OB_Int32 cur_count,
                            OB_Int32 new_count, void* block, OB_Error* error) {
  void* result = OB_Memory_ResizeArrayRaw(memory, item_size, cur_count, new_count, block, error);
  // Clears only the added tail: growing from 4 to 6 items of 8 bytes zeroes bytes 32 to 47.
  if (*error == OB_Err_Ok && cur_count > 0 && new_count > cur_count) {
    memset(static_cast<char*>(result) + static_cast<size_t>(cur_count) * item_size, 0,
           static_cast<size_t>(new_count - cur_count) * item_size);
  }
  return result;
}

int OB_String_CopyBounded(char* destination, const char* source, OB_Int32 destination_size) {
  // A zero-sized destination has no room even for the terminator: write nothing.
  if (destination_size <= 0) return source && *source ? 1 : 0;
  OB_Int32 room = destination_size;
  // Stopping at one byte of room leaves space for the terminator: size 4 and source "abcde" give
  // "abc" and result 1.
  while (room > 1 && *source) {
    *destination++ = *source++;
    room--;
  }
  *destination = 0;
  return *source ? 1 : 0;
}
