// The growable table of byte strings: every element is a copy inside one block,
// which grows by a quarter plus 1 KiB at a time and is relocated as a whole.
#include <stdint.h>
#include <string.h>

#include "engine/memory.h"
#include "psaux/psaux_internal.h"

namespace {

constexpr size_t kGrowthStep = 1024;
constexpr size_t kMaxBlock = 0x7FFFFFFF;  // the memory object takes signed 32-bit sizes

// New capacity for `needed` bytes, grown from `capacity`.
size_t GrownCapacity(size_t capacity, size_t needed) {
  size_t c = capacity;
  while (c < needed) {
    c = (c + c / 4 + kGrowthStep) & ~(kGrowthStep - 1);
    if (c > kMaxBlock) return needed;
  }
  return c;
}

// Moves the block to a new one of new_size bytes, relocating the elements.
OB_Error Relocate(PS_GrowTable table, size_t new_size) {
  OB_Error error = OB_Err_Ok;
  OB_Byte* block = static_cast<OB_Byte*>(
      OB_Memory_AllocRaw(table->memory, static_cast<OB_Int32>(new_size), &error));
  if (error) return error;
  OB_Byte* old = table->block;
  if (old) {
    memcpy(block, old, table->cursor);
    for (OB_Int32 i = 0; i < table->max_elems; i++)
      if (table->elements[i]) table->elements[i] = block + (table->elements[i] - old);
  }
  OB_Memory_Free(table->memory, old);
  table->block = block;
  table->capacity = new_size;
  return OB_Err_Ok;
}

}  // namespace

OB_Error PS_Table_New(PS_GrowTable table, OB_Int32 count, OB_Memory memory) {
  table->memory = memory;
  table->block = nullptr;
  table->capacity = 0;
  table->cursor = 0;
  table->init = 0;
  table->max_elems = 0;
  table->num_elems = 0;
  table->elements = nullptr;
  table->lengths = nullptr;
  OB_Error error = OB_Err_Ok;
  table->elements = ob::NewArray<OB_Byte*>(memory, count, &error);
  if (!error) table->lengths = ob::NewArray<size_t>(memory, count, &error);
  if (error) {
    ob::Free(memory, table->elements);
    ob::Free(memory, table->lengths);
    return error;
  }
  table->max_elems = count;
  table->init = PS_GROWTABLE_INITIALISED;
  table->funcs = PS_Table_Funcs;
  return OB_Err_Ok;
}

void PS_Table_Compact(PS_GrowTable table) {
  if (!table->block || table->cursor == 0 || table->cursor == table->capacity) return;
  Relocate(table, table->cursor);  // a failure keeps the larger block
}

OB_Error PS_Table_Append(PS_GrowTable table, OB_Int32 index, const void* data, OB_Int32 length) {
  if (index < 0 || index >= table->max_elems || length < 0) return OB_Err_Invalid_Argument;
  const size_t size = static_cast<size_t>(length);
  if (size > kMaxBlock - table->cursor) return OB_Err_Out_Of_Memory;
  const OB_Byte* source = static_cast<const OB_Byte*>(data);
  if (table->cursor + size > table->capacity) {
    // A source inside the block moves with it.
    uintptr_t at = reinterpret_cast<uintptr_t>(source);
    uintptr_t old = reinterpret_cast<uintptr_t>(table->block);
    bool inside = table->block && at >= old && at - old < table->capacity;
    size_t offset = inside ? at - old : 0;
    OB_Error error = Relocate(table, GrownCapacity(table->capacity, table->cursor + size));
    if (error) return error;
    if (inside) source = table->block + offset;
  }
  OB_Byte* element = table->block ? table->block + table->cursor : nullptr;
  table->elements[index] = element;
  table->lengths[index] = size;
  if (size) memmove(element, source, size);
  table->cursor += size;
  return OB_Err_Ok;
}

void PS_Table_Done(PS_GrowTable table) {
  if (table->init != PS_GROWTABLE_INITIALISED) return;
  ob::Free(table->memory, table->block);
  ob::Free(table->memory, table->elements);
  ob::Free(table->memory, table->lengths);
  table->capacity = 0;
  table->cursor = 0;
  table->init = 0;
}

extern const PS_GrowTable_Ops PS_Table_Funcs = {
    PS_Table_New,
    PS_Table_Compact,
    PS_Table_Append,
    PS_Table_Done,
};
