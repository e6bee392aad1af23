// What the fuzz targets share: the host's memory with a block budget, an exactly
// sized copy of the input, opening faces through one driver, the walk over every
// face of an input, and the character-map walk.
#ifndef OMBREL_FUZZ_FUZZ_HOST_H_
#define OMBREL_FUZZ_FUZZ_HOST_H_

#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include <initializer_list>

#include "ombrel/ombrel.h"

namespace fuzz_host {

// A glyph may legitimately ask for a bitmap of hundreds of megabytes; like a host
// with a budget, this one refuses single blocks above 32 MB, which also exercises
// the engine's out-of-memory paths.
inline constexpr OB_Int32 kMaxBlock = 32 << 20;

inline void* BudgetAlloc(OB_Memory, OB_Int32 size) {
  return size > kMaxBlock ? nullptr : malloc(static_cast<size_t>(size));
}
inline void BudgetFree(OB_Memory, void* block) { free(block); }
inline void* BudgetRealloc(OB_Memory, OB_Int32, OB_Int32 new_size, void* block) {
  return new_size > kMaxBlock ? nullptr : realloc(block, static_cast<size_t>(new_size));
}

// The memory object every target hands the engine.
inline OB_Memory Memory() {
  static OB_MemoryRec_ memory = {nullptr, BudgetAlloc, BudgetFree, BudgetRealloc};
  return &memory;
}

// The input in a block of exactly its size, so that a read past its end shows
// under the address sanitizer (libFuzzer's own buffer may be larger).
class ExactCopy {
 public:
  ExactCopy(const uint8_t* data, size_t size) : size_(size) {
    if (size > 0x7FFFFFFF) return;
    bytes_ = static_cast<OB_Byte*>(malloc(size ? size : 1));
    if (bytes_ && size) memcpy(bytes_, data, size);
  }
  ~ExactCopy() { free(bytes_); }
  ExactCopy(const ExactCopy&) = delete;
  ExactCopy& operator=(const ExactCopy&) = delete;

  bool ok() const { return bytes_ != nullptr; }
  const OB_Byte* data() const { return bytes_; }
  size_t size() const { return size_; }

 private:
  OB_Byte* bytes_ = nullptr;
  size_t size_;
};

// Opens face `index` of the bytes through `driver` alone, or through every
// registered driver when `driver` is null.
inline OB_Error OpenMemoryFace(OB_Library library, OB_Module driver, const OB_Byte* data,
                               size_t size, OB_Int32 index, OB_Face* aface) {
  OB_Open_Args args = {};
  args.flags = OB_OPEN_MEMORY | (driver ? OB_OPEN_DRIVER : 0);
  args.memory_base = data;
  args.memory_size = static_cast<OB_Int32>(size);
  args.driver = driver;
  return KZ_OB_Open_Face(library, &args, index, aface);
}

// Asks for the face count (index -1), then opens the first `max_faces` faces in
// turn and hands each to `exercise`, closing it afterwards.
template <typename Exercise>
void ForEachFace(OB_Library library, OB_Module driver, const OB_Byte* data, size_t size,
                 OB_Int32 max_faces, Exercise exercise) {
  OB_Face face = nullptr;
  OB_Int32 faces = 1;
  if (!OpenMemoryFace(library, driver, data, size, -1, &face)) {
    faces = face->num_faces;
    KZ_OB_Done_Face(face);
  }
  for (OB_Int32 index = 0; index < faces && index < max_faces; index++) {
    if (OpenMemoryFace(library, driver, data, size, index, &face)) continue;
    exercise(face);
    KZ_OB_Done_Face(face);
  }
}

// Walks the selected character map for at most `max_steps` codes, then looks up
// a few codes at the edges of the code ranges.
inline void WalkCharacters(OB_Face face, int max_steps) {
  OB_UInt32 gindex = 0;
  OB_UInt32 code = KZ_OB_Get_First_Char(face, &gindex);
  for (int step = 0; gindex != 0 && step < max_steps; step++) {
    KZ_OB_Get_Char_Index(face, code);
    code = KZ_OB_Get_Next_Char(face, code, &gindex);
  }
  for (OB_UInt32 c : {0u, 0x20u, 0x41u, 0xFFu, 0x100u, 0xFFFFu, 0x10000u, 0x10FFFFu, 0xFFFFFFFFu})
    KZ_OB_Get_Char_Index(face, c);
}

}  // namespace fuzz_host

#endif  // OMBREL_FUZZ_FUZZ_HOST_H_
