// SFNT character map format 14: Unicode variation sequences. The map gives no glyph
// of its own; its queries answer for (code, selector) pairs.
#include "engine/byte_view.h"
#include "engine/memory.h"
#include "sfnt/cmap_internal.h"

using ob::Fits;
using ob::PeekU16;
using ob::PeekU24;
using ob::PeekU32;

namespace {

// The header before them holds the subtable length at offset 2 and the record count at offset 6. A
// record is a 24-bit selector, then the 32-bit offset of its default ranges at +3 and that of its
// mappings at +7.
constexpr OB_UInt32 kRecords = 10;  // selector records of 11 bytes each
// One past the last Unicode code point, 0x10FFFF.
constexpr OB_UInt32 kCodeLimit = 0x110000;

// A list at `offset` from the subtable start: a u32 count of items of `size` bytes.
// Offset 0 means the record has no such list.
struct UvsList {
  // Points just past the count word, into the subtable bytes. It is null only together with a
  // count of 0, so loops over the list do not touch it.
  const OB_Byte* items;
  OB_UInt32 count;
};

// Reads the count without a bounds check of its own; SFNT_CMap14_Validate runs CheckListBounds on
// every non-zero offset first.
UvsList ListAt(const OB_Byte* table, OB_UInt32 offset) {
  if (offset == 0) return {nullptr, 0};
  return {table + offset + 4, PeekU32(table + offset)};
}

// Proves that the list at offset ends by the limit.
void CheckListBounds(const OB_Byte* table, OB_UInt32 offset, OB_UInt32 item_size,
                     OB_Validator valid) {
  // The count word must be proved readable before the second test uses it. The list size is
  // computed in 64 bits so that a huge count cannot wrap to a small one.
  if (!Fits(table, offset, 4, valid->limit) ||
      !Fits(table, offset + 4ull, static_cast<OB_UInt64>(item_size) * PeekU32(table + offset),
            valid->limit))
    SFNT_CMap_Invalid(valid);
}

// Establishes what the queries rely on: records and lists lie within the limit, and each is in
// ascending order, which the binary searches and the merge need.
OB_Error SFNT_CMap14_Validate(const OB_Byte* table, OB_Validator valid) {
  SFNT_CMap_NeedHeader(table, kRecords, valid);
  OB_UInt64 length = PeekU32(table + 2);
  OB_UInt32 num_selectors = PeekU32(table + 6);
  if (length > ob::BytesLeft(table, valid->limit) || length < kRecords + 11ull * num_selectors)
    SFNT_CMap_Invalid(valid);

  OB_UInt32 last_selector = 0;
  for (OB_UInt32 n = 0; n < num_selectors; n++) {
    const OB_Byte* record = table + kRecords + 11 * n;
    OB_UInt32 selector = PeekU24(record);
    OB_UInt32 defaults = PeekU32(record + 3), mappings = PeekU32(record + 7);
    if (defaults >= length || mappings >= length) SFNT_CMap_Invalid(valid);
    // A selector of 0 would also read as the end of the zero-terminated selector lists.
    if (selector <= last_selector) SFNT_CMap_Invalid(valid);  // ascending, never 0
    last_selector = selector;

    if (defaults) {
      CheckListBounds(table, defaults, 4, valid);
      UvsList list = ListAt(table, defaults);
      OB_UInt32 last_end = 0;
      for (OB_UInt32 i = 0; i < list.count; i++) {
        // A range is a 24-bit start and a byte that counts the further codes: 0x4E00 with byte 2
        // covers 0x4E00-0x4E02. Start 0x10FFFF with byte 1 would end at 0x110000 and is rejected.
        OB_UInt32 start = PeekU24(list.items + 4 * i);
        OB_UInt32 end = start + list.items[4 * i + 3];
        if (end >= kCodeLimit || (i > 0 && start <= last_end)) SFNT_CMap_Invalid(valid);
        last_end = end;
      }
    }
    if (mappings) {
      CheckListBounds(table, mappings, 5, valid);
      UvsList list = ListAt(table, mappings);
      OB_UInt32 last_code = 0;
      for (OB_UInt32 i = 0; i < list.count; i++) {
        // A mapping takes 5 bytes: the 24-bit code, then its 16-bit glyph.
        OB_UInt32 code = PeekU24(list.items + 5 * i);
        if (code >= kCodeLimit || (i > 0 && code <= last_code)) SFNT_CMap_Invalid(valid);
        last_code = code;
      }
    }
  }
  return 0;
}

// No result array exists until a list query asks for one; a null memory tells SFNT_CMap14_Done
// that there is nothing to free.
OB_Error SFNT_CMap14_Init(OB_CMap cmap, void* init_data) {
  SFNT_CMap_InitBase(cmap, init_data);
  auto* map = reinterpret_cast<SFNT_CMap14Rec*>(cmap);
  map->num_selectors = PeekU32(map->cmap.data + 6);
  map->max_results = 0;
  map->results = nullptr;
  map->memory = nullptr;
  return OB_Err_Ok;
}

void SFNT_CMap14_Done(OB_CMap cmap) {
  auto* map = reinterpret_cast<SFNT_CMap14Rec*>(cmap);
  if (map->memory) ob::Free(map->memory, map->results);
  map->max_results = 0;
}

OB_UInt32 SFNT_CMap14_No_Glyph(OB_CMap, OB_UInt32) { return 0; }

// Ends a walk at once, since no code is mapped without a selector.
OB_UInt32 SFNT_CMap14_No_Next(OB_CMap, OB_UInt32* acode) {
  *acode = 0;
  return 0;
}

// The selector record for selector, or null.
const OB_Byte* FindSelector(const SFNT_CMap14Rec* map, OB_UInt32 selector) {
  // Halves the range [lo, hi) of records; this works because the check has proved the selectors
  // strictly ascending.
  const OB_Byte* records = map->cmap.data + kRecords;
  OB_UInt32 lo = 0, hi = map->num_selectors;
  while (lo < hi) {
    OB_UInt32 mid = lo + (hi - lo) / 2;
    OB_UInt32 value = PeekU24(records + 11 * mid);
    if (selector < value)
      hi = mid;
    else if (selector > value)
      lo = mid + 1;
    else
      return records + 11 * mid;
  }
  return nullptr;
}

// True when a default range of the list holds code.
bool DefaultsHold(const OB_Byte* table, OB_UInt32 offset, OB_UInt32 code) {
  // A record without default ranges yields an empty list, so the loop is skipped and the answer is
  // false.
  UvsList list = ListAt(table, offset);
  OB_UInt32 lo = 0, hi = list.count;
  while (lo < hi) {
    OB_UInt32 mid = lo + (hi - lo) / 2;
    const OB_Byte* range = list.items + 4 * mid;
    OB_UInt32 start = PeekU24(range);
    if (code < start)
      hi = mid;
    else if (code > start + range[3])
      lo = mid + 1;
    else
      return true;
  }
  return false;
}

// The mapping of code in the list, or null.
const OB_Byte* FindMapping(const OB_Byte* table, OB_UInt32 offset, OB_UInt32 code) {
  UvsList list = ListAt(table, offset);
  OB_UInt32 lo = 0, hi = list.count;
  while (lo < hi) {
    OB_UInt32 mid = lo + (hi - lo) / 2;
    const OB_Byte* mapping = list.items + 5 * mid;
    OB_UInt32 value = PeekU24(mapping);
    if (code < value)
      hi = mid;
    else if (code > value)
      lo = mid + 1;
    else
      return mapping;
  }
  return nullptr;
}

// A default pair takes the glyph that unicode_map gives for the plain code, or 0 without such a
// map. Otherwise the glyph comes from the record's own mappings. The default ranges are asked
// first, so they win when both lists hold the code.
OB_UInt32 SFNT_CMap14_Glyph_For_Variant(OB_CMap cmap, OB_CMap unicode_map, OB_UInt32 code,
                                        OB_UInt32 selector) {
  auto* map = reinterpret_cast<SFNT_CMap14Rec*>(cmap);
  const OB_Byte* table = map->cmap.data;
  const OB_Byte* record = FindSelector(map, selector);
  if (!record) return 0;
  if (DefaultsHold(table, PeekU32(record + 3), code))
    return unicode_map ? unicode_map->clazz->char_index(unicode_map, code) : 0;
  const OB_Byte* mapping = FindMapping(table, PeekU32(record + 7), code);
  return mapping ? PeekU16(mapping + 3) : 0;
}

// Returns 1 for a default pair, 0 for one with its own non-zero glyph, and -1 when the selector or
// code is unknown or the mapping gives glyph 0.
OB_Int32 SFNT_CMap14_Variant_Is_Default(OB_CMap cmap, OB_UInt32 code, OB_UInt32 selector) {
  auto* map = reinterpret_cast<SFNT_CMap14Rec*>(cmap);
  const OB_Byte* table = map->cmap.data;
  const OB_Byte* record = FindSelector(map, selector);
  if (!record) return -1;
  if (DefaultsHold(table, PeekU32(record + 3), code)) return 1;
  const OB_Byte* mapping = FindMapping(table, PeekU32(record + 7), code);
  return mapping && PeekU16(mapping + 3) ? 0 : -1;
}

// Grows the result array to hold count items; false when it cannot.
bool Reserve(SFNT_CMap14Rec* map, OB_Memory memory, OB_UInt64 count) {
  if (count <= map->max_results) return true;
  // Both counts are passed on as OB_Int32, and this bound also keeps the size in bytes within
  // 0x7FFFFFFF.
  if (count > 0x7FFFFFFF / sizeof(OB_UInt32)) return false;
  // A block has to go back to the memory it came from, so a call with another memory releases the
  // old array through map->memory first.
  if (map->memory && map->memory != memory) {
    ob::Free(map->memory, map->results);
    map->max_results = 0;
  }
  // Resize works on a local pointer; the three fields are updated together only after it succeeds,
  // so that memory keeps naming the owner of results.
  OB_UInt32* results = map->results;
  if (ob::Resize(memory, results, static_cast<OB_Int32>(map->max_results),
                 static_cast<OB_Int32>(count)))
    return false;
  map->results = results;
  map->max_results = static_cast<OB_UInt32>(count);
  map->memory = memory;
  return true;
}

// The array belongs to the map and is shared by its three list queries: a later one overwrites or
// moves it, so a caller must copy what it wants to keep. One extra item holds the closing 0.
OB_UInt32* SFNT_CMap14_List_Selectors(OB_CMap cmap, OB_Memory memory) {
  auto* map = reinterpret_cast<SFNT_CMap14Rec*>(cmap);
  if (!Reserve(map, memory, map->num_selectors + 1ull)) return nullptr;
  const OB_Byte* record = map->cmap.data + kRecords;
  for (OB_UInt32 n = 0; n < map->num_selectors; n++, record += 11)
    map->results[n] = PeekU24(record);
  map->results[map->num_selectors] = 0;
  return map->results;
}

OB_UInt32* SFNT_CMap14_List_Selectors_For_Char(OB_CMap cmap, OB_Memory memory, OB_UInt32 code) {
  auto* map = reinterpret_cast<SFNT_CMap14Rec*>(cmap);
  if (!Reserve(map, memory, map->num_selectors + 1ull)) return nullptr;
  const OB_Byte* table = map->cmap.data;
  const OB_Byte* record = table + kRecords;
  OB_UInt32 found = 0;
  for (OB_UInt32 n = 0; n < map->num_selectors; n++, record += 11) {
    const OB_Byte* mapping = nullptr;
    // The mappings are searched only if the default ranges do not hold the code. Each record adds
    // its selector at most once, so the space reserved for all selectors plus the 0 is enough.
    if (DefaultsHold(table, PeekU32(record + 3), code) ||
        ((mapping = FindMapping(table, PeekU32(record + 7), code)) && PeekU16(mapping + 3)))
      map->results[found++] = PeekU24(record);
  }
  map->results[found] = 0;
  return map->results;
}

// Null means either an unknown selector or a failed allocation; a known selector with two empty
// lists gives an array holding just the 0.
OB_UInt32* SFNT_CMap14_List_Chars_For_Selector(OB_CMap cmap, OB_Memory memory, OB_UInt32 selector) {
  auto* map = reinterpret_cast<SFNT_CMap14Rec*>(cmap);
  const OB_Byte* table = map->cmap.data;
  const OB_Byte* record = FindSelector(map, selector);
  if (!record) return nullptr;
  UvsList defaults = ListAt(table, PeekU32(record + 3));
  UvsList mappings = ListAt(table, PeekU32(record + 7));

  // Ranges and codes ascend below 0x110000, so the sum stays small; it is still
  // summed in 64 bits.
  OB_UInt64 total = mappings.count + 1ull;
  // Each range adds its extra count plus one. The total is an upper bound, as codes present in
  // both lists are counted twice here.
  for (OB_UInt32 i = 0; i < defaults.count; i++) total += defaults.items[4 * i + 3] + 1ull;
  if (!Reserve(map, memory, total)) return nullptr;

  // Merge the two ascending lists; a mapped code inside a default range counts once.
  OB_UInt32* out = map->results;
  // Example: the range 0x4E00-0x4E02 and mappings 0x4DFF, 0x4E01, 0x4E10 reserve 7 items. Written
  // are 0x4DFF, the three codes of the range, 0x4E10 and the 0; 0x4E01 is passed over as already
  // listed. m never moves back, so each mapping is handled once.
  OB_UInt32 m = 0;
  for (OB_UInt32 i = 0; i < defaults.count; i++) {
    OB_UInt32 start = PeekU24(defaults.items + 4 * i);
    OB_UInt32 end = start + defaults.items[4 * i + 3];
    for (; m < mappings.count && PeekU24(mappings.items + 5 * m) < start; m++)
      *out++ = PeekU24(mappings.items + 5 * m);
    for (OB_UInt32 code = start; code <= end; code++) *out++ = code;
    while (m < mappings.count && PeekU24(mappings.items + 5 * m) <= end) m++;
  }
  // Mappings above the last range, or all of them when there are no ranges.
  for (; m < mappings.count; m++) *out++ = PeekU24(mappings.items + 5 * m);
  *out = 0;
  return map->results;
}

OB_Error SFNT_CMap14_Info(OB_CharMap, SFNT_CMap_Info* info) {
  // This format's header has no language field, so a fixed value is reported.
  info->language = 0xFFFFFFFF;
  info->format = 14;
  return OB_Err_Ok;
}

}  // namespace

// Spelled out in full because SFNT_CMAP_CLASS_BASE sets the five variation entries to null. The
// size must cover SFNT_CMap14Rec, to which the init and the queries cast the map.
const SFNT_CMap_ClassRec sfnt_cmap14_class_rec = {
    {static_cast<OB_Int32>(sizeof(SFNT_CMap14Rec)), SFNT_CMap14_Init, SFNT_CMap14_Done,
     SFNT_CMap14_No_Glyph, SFNT_CMap14_No_Next, SFNT_CMap14_Glyph_For_Variant,
     SFNT_CMap14_Variant_Is_Default, SFNT_CMap14_List_Selectors,
     SFNT_CMap14_List_Selectors_For_Char, SFNT_CMap14_List_Chars_For_Selector},
    14,
    SFNT_CMap14_Validate,
    SFNT_CMap14_Info};
