// The OpenType layout validators on arbitrary bytes, in two modes chosen by the
// first byte:
//   even: the rest is a font file, opened with the "otvalid" module registered,
//         and every layout table validated through KZ_OB_OpenType_Validate;
//   odd:  the next two bytes are a glyph count and the rest is one table, checked
//         as each of BASE, GDEF, GPOS, GSUB, JSTF and MATH (GDEF and JSTF with
//         the same bytes as their GSUB and GPOS).
// Tables are copied into blocks of exactly their size, so that any read past a
// table shows under the address sanitizer.
#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include "engine/module_classes.h"
#include "fuzz/fuzz_host.h"
#include "ombrel/format_queries.h"
#include "ombrel/ombrel.h"
#include "otvalid/validator.h"

namespace {

constexpr OB_UInt32 kAllTables = OTV_VALIDATE_BASE | OTV_VALIDATE_GDEF | OTV_VALIDATE_GPOS |
                                 OTV_VALIDATE_GSUB | OTV_VALIDATE_JSTF | OTV_VALIDATE_MATH;

void ValidateFont(const OB_Byte* data, size_t size) {
  OB_Library library = nullptr;
  if (KZ_OB_New_Library(fuzz_host::Memory(), &library)) return;
  KZ_OB_Add_Default_Modules(library);
  KZ_OB_Add_Module(library, &OTV_Module_Class);
  fuzz_host::ForEachFace(library, nullptr, data, size, 1, [](OB_Face face) {
    OB_Byte* tables[5] = {};
    if (!KZ_OB_OpenType_Validate(face, kAllTables, &tables[0], &tables[1], &tables[2], &tables[3],
                                 &tables[4]))
      for (OB_Byte* table : tables) KZ_OB_OpenType_Free(face, table);
  });
  KZ_OB_Done_Library(library);
}

struct TableCheck {
  int kind;
  const OB_Byte* other;  // the table's bytes again, as GSUB and GPOS of GDEF and JSTF
  OB_UInt64 size;
};

OB_Error Check(OB_Validator root, void* data) {
  auto valid = reinterpret_cast<OTV_Validator>(root);
  auto check = static_cast<const TableCheck*>(data);
  switch (check->kind) {
    case 0:
      OTV_Check_BASE_Table(valid);
      break;
    case 1:
      OTV_Check_GDEF_Table(valid, check->other, check->size, check->other, check->size);
      break;
    case 2:
      OTV_Check_GPOS_Table(valid);
      break;
    case 3:
      OTV_Check_GSUB_Table(valid);
      break;
    case 4:
      OTV_Check_JSTF_Table(valid, check->other, check->size, check->other, check->size);
      break;
    default:
      OTV_Check_MATH_Table(valid);
      break;
  }
  return OB_Err_Ok;
}

void CheckTable(const OB_Byte* data, size_t size, OB_UInt32 glyph_count) {
  constexpr int kKinds = 6;
  OB_Byte* other = static_cast<OB_Byte*>(malloc(size ? size : 1));
  if (!other) return;
  if (size) memcpy(other, data, size);
  for (int kind = 0; kind < kKinds; kind++) {
    OB_Byte* table = static_cast<OB_Byte*>(malloc(size ? size : 1));
    if (!table) break;
    if (size) memcpy(table, data, size);
    OTV_ValidatorRec valid;
    OTV_Validator_Init(&valid, table, size, glyph_count);
    TableCheck check = {kind, other, size};
    OB_Validator_Run(&valid.root, Check, &check);
    free(table);
  }
  free(other);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > 0x7FFFFFFF) return 0;
  if ((data[0] & 1) == 0) {
    fuzz_host::ExactCopy copy(data + 1, size - 1);
    if (copy.ok()) ValidateFont(copy.data(), copy.size());
    return 0;
  }
  if (size < 3) return 0;
  CheckTable(data + 3, size - 3, OB_UInt32(data[1]) << 8 | data[2]);
  return 0;
}
