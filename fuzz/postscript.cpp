// Feeds arbitrary bytes as a Type 1 font program through the PostScript scanner:
// the clear text and the private part after "eexec" (decrypted as the format
// says) are walked token by token; after each key the value is stored through the
// field stores of every kind, and the number, array and hexadecimal readers run
// over it. The text sits in a block of exactly its size, so that a read past
// the scanner's limit shows under the address sanitizer.
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include "engine/module_classes.h"
#include "fuzz/fuzz_host.h"
#include "psaux/psaux_internal.h"

namespace {

struct Target {
  OB_Byte flag;
  OB_Byte count;
  OB_Int16 small;
  OB_Int32 number;
  char* text;
  OB_BBox box;
  OB_Int16 shorts[PS_FIELD_ARRAY_TOKENS];
  OB_Fixed fixeds[PS_FIELD_ARRAY_TOKENS];
};

constexpr int kMaxTokens = 20000;

void StoreEveryKind(PS_Scanner scanner, Target* records) {
  static const struct {
    OB_UInt32 kind;
    OB_UInt32 offset;
    OB_Byte width;
  } kFields[] = {
      {PS_FIELD_BOOL, offsetof(Target, flag), 1},
      {PS_FIELD_INTEGER, offsetof(Target, small), 2},
      {PS_FIELD_FIXED, offsetof(Target, number), 4},
      {PS_FIELD_FIXED_1000, offsetof(Target, number), 4},
      {PS_FIELD_STRING, offsetof(Target, text), sizeof(char*)},
      {PS_FIELD_KEY, offsetof(Target, text), sizeof(char*)},
      {PS_FIELD_BBOX, offsetof(Target, box), 4},
      {PS_FIELD_INTEGER_ARRAY, offsetof(Target, shorts), 2},
      {PS_FIELD_FIXED_ARRAY, offsetof(Target, fixeds), 4},
  };
  void* objects[3] = {&records[0], &records[1], &records[2]};
  OB_Byte* start = scanner->cursor;
  for (const auto& f : kFields) {
    PS_Field_Desc field = {};
    field.ident = "fuzz";
    field.kind = f.kind;
    field.offset = f.offset;
    field.width = f.width;
    field.array_max = PS_FIELD_ARRAY_TOKENS;
    field.count_offset = offsetof(Target, count);
    for (OB_UInt32 designs = 0; designs < 3; designs += 2) {
      scanner->cursor = start;
      if (f.kind == PS_FIELD_INTEGER_ARRAY || f.kind == PS_FIELD_FIXED_ARRAY)
        scanner->funcs.store_field_array(scanner, &field, objects, designs);
      else
        scanner->funcs.store_field(scanner, &field, objects, designs);
    }
  }
  OB_Int16 coords[8];
  OB_Fixed fixeds[8];
  OB_Byte bytes[16];
  OB_UInt32 length = 0;
  scanner->cursor = start;
  scanner->funcs.read_coords(scanner, 8, coords);
  scanner->cursor = start;
  scanner->funcs.read_fixeds(scanner, 8, fixeds, 3);
  scanner->cursor = start;
  scanner->funcs.read_fixeds(scanner, 0, nullptr, 0);
  scanner->cursor = start;
  scanner->funcs.read_hex_bytes(scanner, bytes, sizeof bytes, &length, 1);
  scanner->cursor = start;
  PS_TokenSpan tokens[4];
  OB_Int32 count = 0;
  scanner->funcs.read_token_list(scanner, tokens, 4, &count);
  scanner->cursor = start;
  scanner->funcs.read_int(scanner);
  scanner->cursor = start;
}

void Walk(OB_Byte* base, OB_Byte* limit) {
  const PS_Aux_Interface* aux =
      static_cast<const PS_Aux_Interface*>(PS_Aux_Module_Class.module_interface);
  PS_ScannerRec scanner;
  aux->scanner_ops->start(&scanner, base, limit, fuzz_host::Memory());
  Target records[3] = {};
  for (int n = 0; n < kMaxTokens; n++) {
    PS_TokenSpan token;
    scanner.funcs.next_token(&scanner, &token);
    if (token.kind == PS_TOKEN_NONE) {
      // Step over what stopped the walk, as a loader skips a bad token.
      scanner.funcs.skip_token(&scanner);
      if (scanner.cursor >= scanner.limit) break;
      if (scanner.error) scanner.cursor++;
      continue;
    }
    if (token.kind == PS_TOKEN_KEY) StoreEveryKind(&scanner, records);
    if (scanner.cursor > scanner.limit) abort();
  }
  for (Target& r : records) free(r.text);
  aux->scanner_ops->finish(&scanner);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  OB_Byte* text = static_cast<OB_Byte*>(malloc(size ? size : 1));
  memcpy(text, data, size);
  Walk(text, text + size);

  // The private part: after "eexec", binary or hexadecimal, decrypted.
  const uint8_t* eexec =
      size >= 5 ? static_cast<const uint8_t*>(memmem(data, size, "eexec", 5)) : nullptr;
  if (eexec) {
    size_t at = static_cast<size_t>(eexec - data) + 5;
    size_t length = size - at;
    OB_Byte* priv = static_cast<OB_Byte*>(malloc(length ? length : 1));
    OB_Byte* cursor = text + at;
    OB_UInt32 n =
        PS_Conv_ASCIIHexDecode(&cursor, text + size, priv, static_cast<OB_UInt32>(length));
    if (n < PS_EEXEC_LEADING_BYTES) {
      memcpy(priv, data + at, length);
      n = static_cast<OB_UInt32>(length);
    }
    PS_Decrypt_Block(priv, n, PS_EEXEC_SEED);
    if (n >= PS_EEXEC_LEADING_BYTES) Walk(priv + PS_EEXEC_LEADING_BYTES, priv + n);
    free(priv);
  }
  free(text);
  return 0;
}
