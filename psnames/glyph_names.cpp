// Glyph names and Unicode: the "uni" and "u" forms and the glyph-list trie, the
// sorted Unicode-to-glyph map of a font, and the standard name tables.
#include "psnames/glyph_names.h"

#include <string.h>

#include <algorithm>

#include "engine/build_config.h"
#include "engine/byte_view.h"
#include "engine/memory.h"
#include "psnames/glyph_name_tables.h"

namespace cfg = ombrel::build;

namespace {

constexpr OB_UInt32 kBaseMask = ~PS_UNIMAP_VARIANT;
constexpr OB_Byte kChainFlag = 0x80;   // node's only child is the next byte
constexpr OB_Byte kValueFlag = 0x80;   // in a node's count byte: a value follows
constexpr OB_Byte kLetterMask = 0x7F;  // letter, or child count
constexpr int kRootCountOffset = 1;
constexpr int kRootOffsets = 2;

// ---- the glyph-list trie ----------------------------------------------------------

// Node offsets come from our own generated table, but every read is still checked
// against its size so that a damaged table cannot read past it.
class GlyphListTrie {
 public:
  GlyphListTrie() : bytes_(kPsGlyphListTrie, kPsGlyphListTrieSize) {}

  // Value of the name [name, end), or 0.
  OB_UInt32 Lookup(const char* name, const char* end) const {
    if (name >= end) return 0;
    OB_UInt32 node = 0;
    if (!FindRoot(static_cast<OB_Byte>(*name), &node)) return 0;
    for (const char* p = name + 1; p < end; p++)
      if (!FindChild(node, static_cast<OB_Byte>(*p), &node)) return 0;
    OB_Byte letter = 0, count = 0;
    OB_UInt16 value = 0;
    if (!bytes_.ReadU8(node, &letter) || (letter & kChainFlag)) return 0;
    if (!bytes_.ReadU8(node + 1, &count) || !(count & kValueFlag)) return 0;
    if (!bytes_.ReadU16(node + 2, &value)) return 0;
    return value;
  }

 private:
  OB_Byte LetterAt(OB_UInt32 node) const {
    OB_Byte byte = 0;
    return bytes_.ReadU8(node, &byte) ? static_cast<OB_Byte>(byte & kLetterMask) : 0;
  }

  bool FindRoot(OB_Byte letter, OB_UInt32* node) const {
    OB_Byte count = 0;
    if (!bytes_.ReadU8(kRootCountOffset, &count)) return false;
    OB_Int32 low = 0, high = static_cast<OB_Int32>(count) - 1;
    while (low <= high) {
      OB_Int32 mid = (low + high) / 2;
      OB_UInt16 offset = 0;
      if (!bytes_.ReadU16(kRootOffsets + 2 * static_cast<OB_UInt32>(mid), &offset)) return false;
      OB_Byte here = LetterAt(offset);
      if (here == letter) {
        *node = offset;
        return true;
      }
      if (here < letter)
        low = mid + 1;
      else
        high = mid - 1;
    }
    return false;
  }

  bool FindChild(OB_UInt32 node, OB_Byte letter, OB_UInt32* child) const {
    OB_Byte first = 0, count = 0;
    if (!bytes_.ReadU8(node, &first)) return false;
    if (first & kChainFlag) {
      if (LetterAt(node + 1) != letter) return false;
      *child = node + 1;
      return true;
    }
    if (!bytes_.ReadU8(node + 1, &count)) return false;
    OB_UInt32 offsets = node + 2 + ((count & kValueFlag) ? 2 : 0);
    for (OB_UInt32 i = 0; i < (count & kLetterMask); i++) {
      OB_UInt16 offset = 0;
      if (!bytes_.ReadU16(offsets + 2 * i, &offset)) return false;
      if (LetterAt(offset) == letter) {
        *child = offset;
        return true;
      }
    }
    return false;
  }

  ob::ByteView bytes_;
};

// Value of an upper-case hexadecimal digit, or -1 (lower case ends the digits).
int UpperHexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Reads up to max_digits upper-case hexadecimal digits from p; the count read
// goes to *count, the cursor to *end.
OB_UInt32 ReadHex(const char* p, int max_digits, int* count, const char** end) {
  OB_UInt32 value = 0;
  int n = 0;
  for (; n < max_digits; n++, p++) {
    int d = UpperHexDigit(*p);
    if (d < 0) break;
    value = (value << 4) | static_cast<OB_UInt32>(d);
  }
  *count = n;
  *end = p;
  return value;
}

// ---- the extra names: values a font gets for them when nothing else maps there ----

struct ExtraName {
  const char* name;
  OB_UInt32 unicode;
};
constexpr ExtraName kExtraNames[] = {
    {"Delta", 0x0394},          {"Omega", 0x03A9},  {"fraction", 0x2215},
    {"hyphen", 0x00AD},         {"macron", 0x02C9}, {"mu", 0x03BC},
    {"periodcentered", 0x2219}, {"space", 0x00A0},  {"Tcommaaccent", 0x021A},
    {"tcommaaccent", 0x021B},
};
constexpr int kExtraCount = static_cast<int>(sizeof(kExtraNames) / sizeof(kExtraNames[0]));

// Map order: by base value, then the base glyph before its variants; equal values
// keep glyph order so the result does not depend on the sort.
bool MapBefore(const PS_UniMap& a, const PS_UniMap& b) {
  OB_UInt32 base_a = a.unicode & kBaseMask, base_b = b.unicode & kBaseMask;
  if (base_a != base_b) return base_a < base_b;
  if (a.unicode != b.unicode) return a.unicode < b.unicode;
  return a.glyph_index < b.glyph_index;
}

// ---- the legacy level: the "uni" form and a linear search of the smaller list ----

constexpr size_t kLegacyCutLimit = 64;  // longer names are looked up uncut
constexpr OB_UInt32 kLegacyNoValue = 0xFFFF;

OB_UInt32 LegacyNameToUnicode(const char* glyph_name) {
  if (glyph_name[0] == 'u' && glyph_name[1] == 'n' && glyph_name[2] == 'i') {
    const char* end = nullptr;
    int count = 0;
    OB_UInt32 value = ReadHex(glyph_name + 3, 4, &count, &end);
    if (count == 4) return value;
  }
  char cut[kLegacyCutLimit];
  const char* key = glyph_name;
  const char* dot = strchr(glyph_name, '.');
  size_t length = strlen(glyph_name);
  if (dot && length < kLegacyCutLimit) {
    size_t kept = static_cast<size_t>(dot - glyph_name);
    memcpy(cut, glyph_name, kept);
    cut[kept] = '\0';
    key = cut;
  }
  for (const PS_LegacyGlyphName& entry : kPsLegacyGlyphList)
    if (strcmp(entry.name, key) == 0) return entry.unicode;
  return 0;
}

// Every glyph whose name has a value other than 0 and 0xFFFF, sorted by value; no
// extra names; the array shrinks to the pairs found.
OB_Error LegacyBuildUnicodeMap(OB_Memory memory, PS_Unicodes map, OB_UInt32 num_glyphs,
                               PS_GetGlyphNameFunc get_glyph_name,
                               PS_FreeGlyphNameFunc free_glyph_name, void* glyph_data) {
  if (num_glyphs > 0x7FFFFFFFu) return OB_Err_Array_Too_Large;
  OB_Int32 capacity = static_cast<OB_Int32>(num_glyphs);
  OB_Error error = OB_Err_Ok;
  PS_UniMap* pairs = ob::NewArray<PS_UniMap>(memory, capacity, &error);
  if (error) return error;
  OB_Int32 count = 0;
  for (OB_UInt32 n = 0; n < num_glyphs; n++) {
    const char* name = get_glyph_name(glyph_data, n);
    if (!name) continue;
    OB_UInt32 value = LegacyNameToUnicode(name);
    if (value != 0 && value != kLegacyNoValue) {
      pairs[count].unicode = value;
      pairs[count].glyph_index = n;
      count++;
    }
    if (free_glyph_name) free_glyph_name(glyph_data, name);
  }
  if (count == 0) {
    ob::Free(memory, pairs);
    return OB_Err_Invalid_Argument;
  }
  if (count < capacity) ob::Resize(memory, pairs, capacity, count);  // a failure keeps it whole
  std::sort(pairs, pairs + count, MapBefore);
  map->maps = pairs;
  map->num_maps = static_cast<OB_UInt32>(count);
  return OB_Err_Ok;
}

}  // namespace

OB_UInt32 PS_Names_To_Unicode(const char* glyph_name) {
  if (!glyph_name) return 0;
  if constexpr (cfg::kLegacy) return LegacyNameToUnicode(glyph_name);
  const char* end = nullptr;
  int count = 0;
  if (glyph_name[0] == 'u' && glyph_name[1] == 'n' && glyph_name[2] == 'i') {
    OB_UInt32 value = ReadHex(glyph_name + 3, 4, &count, &end);
    if (count == 4) {
      if (*end == '\0') return value;
      if (*end == '.') return value | PS_UNIMAP_VARIANT;
    }
  }
  if (glyph_name[0] == 'u') {
    OB_UInt32 value = ReadHex(glyph_name + 1, 6, &count, &end);
    if (count >= 4) {
      if (*end == '\0') return value;
      if (*end == '.') return value | PS_UNIMAP_VARIANT;
    }
  }
  // A dot other than the first character starts a variant suffix.
  const char* dot = glyph_name[0] ? strchr(glyph_name + 1, '.') : nullptr;
  const char* stop = dot ? dot : glyph_name + strlen(glyph_name);
  OB_UInt32 value = GlyphListTrie().Lookup(glyph_name, stop);
  return dot ? value | PS_UNIMAP_VARIANT : value;
}

OB_Error PS_Names_Build_Unicode_Map(OB_Memory memory, PS_Unicodes map, OB_UInt32 num_glyphs,
                                    PS_GetGlyphNameFunc get_glyph_name,
                                    PS_FreeGlyphNameFunc free_glyph_name, void* glyph_data) {
  map->num_maps = 0;
  map->maps = nullptr;
  if constexpr (cfg::kLegacy)
    return LegacyBuildUnicodeMap(memory, map, num_glyphs, get_glyph_name, free_glyph_name,
                                 glyph_data);
  if (num_glyphs > static_cast<OB_UInt32>(0x7FFFFFFF - kExtraCount)) return OB_Err_Array_Too_Large;
  OB_Int32 capacity = static_cast<OB_Int32>(num_glyphs) + kExtraCount;
  OB_Error error = OB_Err_Ok;
  PS_UniMap* pairs = ob::NewArray<PS_UniMap>(memory, capacity, &error);
  if (error) return error;

  bool candidate[kExtraCount] = {};
  bool present[kExtraCount] = {};
  OB_UInt32 extra_glyph[kExtraCount] = {};
  OB_Int32 count = 0;
  for (OB_UInt32 n = 0; n < num_glyphs; n++) {
    const char* name = get_glyph_name(glyph_data, n);
    if (!name) continue;
    for (int k = 0; k < kExtraCount; k++) {
      if (!candidate[k] && strcmp(name, kExtraNames[k].name) == 0) {
        candidate[k] = true;
        extra_glyph[k] = n;
      }
    }
    OB_UInt32 value = PS_Names_To_Unicode(name);
    if (value & kBaseMask) {
      for (int k = 0; k < kExtraCount; k++)
        if (value == kExtraNames[k].unicode) present[k] = true;
      pairs[count].unicode = value;
      pairs[count].glyph_index = n;
      count++;
    }
    if (free_glyph_name) free_glyph_name(glyph_data, name);
  }
  for (int k = 0; k < kExtraCount; k++) {
    if (candidate[k] && !present[k]) {
      pairs[count].unicode = kExtraNames[k].unicode;
      pairs[count].glyph_index = extra_glyph[k];
      count++;
    }
  }
  if (count == 0) {
    ob::Free(memory, pairs);
    return OB_Err_Invalid_Argument;
  }
  if (count < static_cast<OB_Int32>(num_glyphs / 2))
    ob::Resize(memory, pairs, capacity, count);  // a failure keeps the larger array
  std::sort(pairs, pairs + count, MapBefore);
  map->maps = pairs;
  map->num_maps = static_cast<OB_UInt32>(count);
  return OB_Err_Ok;
}

OB_UInt32 PS_Names_Unicode_Map_Lookup(PS_Unicodes map, OB_UInt32 code) {
  const PS_UniMap* variant = nullptr;
  OB_Int64 low = 0, high = static_cast<OB_Int64>(map->num_maps) - 1;
  while (low <= high) {
    OB_Int64 mid = (low + high) / 2;
    const PS_UniMap* entry = &map->maps[mid];
    if (entry->unicode == code) return entry->glyph_index;
    OB_UInt32 base = entry->unicode & kBaseMask;
    if (base == code) variant = entry;
    if (base < code)
      low = mid + 1;
    else
      high = mid - 1;
  }
  return variant ? variant->glyph_index : 0;
}

OB_UInt32 PS_Names_Unicode_Map_Next(PS_Unicodes map, OB_UInt32* code) {
  OB_UInt32 wanted = *code + 1;
  const PS_UniMap* variant = nullptr;
  OB_UInt32 low = 0, high = map->num_maps;
  while (low < high) {
    OB_UInt32 mid = low + (high - low) / 2;
    const PS_UniMap* entry = &map->maps[mid];
    if (entry->unicode == wanted) {
      *code = wanted;
      return entry->glyph_index;
    }
    OB_UInt32 base = entry->unicode & kBaseMask;
    if (base == wanted) variant = entry;
    if (base < wanted)
      low = mid + 1;
    else
      high = mid;
  }
  if (variant) {
    *code = wanted;
    return variant->glyph_index;
  }
  if (low < map->num_maps) {
    *code = map->maps[low].unicode & kBaseMask;
    return map->maps[low].glyph_index;
  }
  *code = 0;
  return 0;
}

const char* PS_Names_Mac_Glyph_Name(OB_UInt32 index) {
  if (index >= PS_MAC_GLYPH_COUNT) index = 0;
  return kPsNamePool + kPsMacNameOffsets[index];
}

const char* PS_Names_Standard_String(OB_UInt32 string_number) {
  if (string_number >= PS_STANDARD_STRING_COUNT) return nullptr;
  return kPsNamePool + kPsStandardStringOffsets[string_number];
}
