// SFNT character maps with 32-bit codes: formats 8, 10, 12 and 13.
#include "engine/byte_view.h"
#include "sfnt/cmap_internal.h"

using ob::Fits;
using ob::PeekU16;
using ob::PeekU32;

namespace {

// Groups of 12 bytes (start, end, glyph): each must have end >= start and start
// above the previous group's end.
void CheckGroups(const OB_Byte* groups, OB_UInt32 count, OB_Validator valid) {
  // The last_end test is skipped for the first group, so that one may start at code 0. Ascending
  // groups without overlap are what let the lookups stop early or search by halves. For example,
  // 10-20 followed by 20-30 fails because 20 <= 20, and nothing can follow a group that ends at
  // 0xFFFFFFFF.
  OB_UInt32 last_end = 0;
  for (OB_UInt32 i = 0; i < count; i++, groups += 12) {
    OB_UInt32 start = PeekU32(groups), end = PeekU32(groups + 4);
    if (end < start || (i > 0 && start <= last_end)) SFNT_CMap_Invalid(valid);
    last_end = end;
  }
}

// The 32-bit length at offset 4 must not pass the limit; returns it.
OB_UInt64 CheckLength32(const OB_Byte* table, OB_Validator valid) {
  OB_UInt64 length = PeekU32(table + 4);
  if (length > ob::BytesLeft(table, valid->limit)) SFNT_CMap_Invalid(valid);
  return length;
}

// ---- format 8: mixed 16/32-bit coverage --------------------------------------------------

constexpr OB_UInt32 kCMap8Groups = 8208;

// The group count is the word just before the groups, at offset 8204, so the header check must
// come before it is read. SFNT_CMap_Invalid does not return, hence each test can rely on the ones
// above it.
OB_Error SFNT_CMap8_Validate(const OB_Byte* table, OB_Validator valid) {
  SFNT_CMap_NeedHeader(table, kCMap8Groups, valid);
  if (CheckLength32(table, valid) < kCMap8Groups) SFNT_CMap_Invalid(valid);
  OB_UInt32 count = PeekU32(table + kCMap8Groups - 4);
  // 12ull keeps the product in 64 bits: a count of 0x40000000 gives 0x300000000, which in 32 bits
  // would wrap to 0 and pass.
  if (!Fits(table, kCMap8Groups, 12ull * count, valid->limit)) SFNT_CMap_Invalid(valid);
  CheckGroups(table + kCMap8Groups, count, valid);
  return 0;
}

// Scans the groups in order; since they ascend, the first start above code proves that no later
// group holds it.
OB_UInt32 SFNT_CMap8_Glyph_For_Char(OB_CMap cmap, OB_UInt32 code) {
  const OB_Byte* table = sfnt::AsSfnt(cmap)->data;
  OB_UInt32 count = PeekU32(table + kCMap8Groups - 4);
  const OB_Byte* group = table + kCMap8Groups;
  for (OB_UInt32 i = 0; i < count; i++, group += 12) {
    OB_UInt32 start = PeekU32(group);
    if (start > code) break;
    if (PeekU32(group + 4) >= code) return PeekU32(group + 8) + (code - start);
  }
  return 0;
}

// First non-zero glyph of a group of consecutive glyphs at or after code (which lies
// in [start, end]); 0 when there is none.
OB_UInt32 FirstInRun(const OB_Byte* group, OB_UInt32* acode) {
  // Example: in a group that starts at 0x20 with glyph 0, code 0x20 sums to 0, so the code moves
  // to 0x21 and glyph 1 is returned. With glyph 0xFFFFFFFF it is the second code that sums to 0.
  // One step is enough because the next sum is 1. If the zero falls on the group's last code,
  // *acode stays unchanged.
  OB_UInt32 start = PeekU32(group), end = PeekU32(group + 4), glyph = PeekU32(group + 8);
  OB_UInt32 code = *acode;
  // Consecutive glyphs are zero at most once in a group (where the sum wraps).
  if (glyph + (code - start) == 0) {
    if (code == end) return 0;
    code++;
  }
  *acode = code;
  return glyph + (code - start);
}

OB_UInt32 SFNT_CMap8_Following_Char(OB_CMap cmap, OB_UInt32* acode) {
  const OB_Byte* table = sfnt::AsSfnt(cmap)->data;
  // 0xFFFFFFFF has no successor: the + 1 below would wrap to 0 and start the walk again.
  if (*acode == 0xFFFFFFFF) return 0;
  OB_UInt32 code = *acode + 1;
  OB_UInt32 count = PeekU32(table + kCMap8Groups - 4);
  const OB_Byte* group = table + kCMap8Groups;
  for (OB_UInt32 i = 0; i < count; i++, group += 12) {
    if (PeekU32(group + 4) < code) continue;
    OB_UInt32 start = PeekU32(group);
    // A code in the gap before this group moves up to its start. The work is done on a copy, so
    // *acode changes only when a glyph is found.
    OB_UInt32 at = code < start ? start : code;
    if (OB_UInt32 glyph = FirstInRun(group, &at)) {
      *acode = at;
      return glyph;
    }
  }
  return 0;
}

// ---- format 10: trimmed array ------------------------------------------------------------

OB_Error SFNT_CMap10_Validate(const OB_Byte* table, OB_Validator valid) {
  SFNT_CMap_NeedHeader(table, 20, valid);
  OB_UInt64 length = CheckLength32(table, valid);
  // The glyph array is held against the subtable's own length, which CheckLength32 has already
  // held against the limit.
  if (length < 20 + 2ull * PeekU32(table + 16)) SFNT_CMap_Invalid(valid);
  return 0;
}

OB_UInt32 SFNT_CMap10_Glyph_For_Char(OB_CMap cmap, OB_UInt32 code) {
  const OB_Byte* table = sfnt::AsSfnt(cmap)->data;
  // With first code 100 and count 5, code 102 gives index 2, while code 99 wraps to 0xFFFFFFFF and
  // fails the one comparison with the count.
  OB_UInt32 index = code - PeekU32(table + 12);
  return index < PeekU32(table + 16) ? PeekU16(table + 20 + 2ull * index) : 0;
}

OB_UInt32 SFNT_CMap10_Following_Char(OB_CMap cmap, OB_UInt32* acode) {
  const OB_Byte* table = sfnt::AsSfnt(cmap)->data;
  OB_UInt32 first = PeekU32(table + 12), count = PeekU32(table + 16);
  if (*acode == 0xFFFFFFFF) return 0;
  OB_UInt32 code = *acode + 1;
  // A walk that begins below the array jumps to its first code, which also keeps code - first from
  // wrapping.
  if (code < first) code = first;
  // Indices past the array, or codes that would wrap, end the walk.
  for (OB_UInt64 index = code - first; index < count && first + index <= 0xFFFFFFFFull; index++) {
    if (OB_UInt32 glyph = PeekU16(table + 20 + 2 * index)) {
      *acode = static_cast<OB_UInt32>(first + index);
      return glyph;
    }
  }
  return 0;
}

// ---- formats 12 and 13: groups of codes -----------------------------------------------------

constexpr OB_UInt32 kGroups = 16;

// Serves formats 12 and 13, which differ only in the meaning of a group's third word. Once 16 + 12
// * count fits in the 32-bit length, the 32-bit products 12 * i in the lookups cannot wrap.
OB_Error SFNT_CMapGroups_Validate(const OB_Byte* table, OB_Validator valid) {
  SFNT_CMap_NeedHeader(table, kGroups, valid);
  OB_UInt64 length = CheckLength32(table, valid);
  OB_UInt32 count = PeekU32(table + 12);
  if (length < kGroups + 12ull * count) SFNT_CMap_Invalid(valid);
  CheckGroups(table + kGroups, count, valid);
  return 0;
}

// The base init comes first because the count is read through cmap.data. With valid at 0 the walk
// does not look at cur_charcode or cur_group before it has set them.
OB_Error SFNT_CMapGroups_Init(OB_CMap cmap, void* init_data) {
  SFNT_CMap_InitBase(cmap, init_data);
  auto* map = reinterpret_cast<SFNT_CMapGroupsRec*>(cmap);
  map->num_groups = PeekU32(map->cmap.data + 12);
  map->valid = 0;
  return OB_Err_Ok;
}

// First group whose end is >= code (groups ascend), or the group count.
OB_UInt32 FirstGroupEndingAtOrAfter(const OB_Byte* groups, OB_UInt32 count, OB_UInt32 code) {
  // Groups below lo end before code, groups from hi on end at or after it. With ends 20, 40, 60
  // and code 41 the result is 2.
  OB_UInt32 lo = 0, hi = count;
  while (lo < hi) {
    OB_UInt32 mid = lo + (hi - lo) / 2;
    if (PeekU32(groups + 12 * mid + 4) < code)
      lo = mid + 1;
    else
      hi = mid;
  }
  return lo;
}

// The group holding code, or null.
const OB_Byte* FindGroup(SFNT_CMap map, OB_UInt32 code) {
  const OB_Byte* groups = map->data + kGroups;
  OB_UInt32 count = PeekU32(map->data + 12);
  OB_UInt32 i = FirstGroupEndingAtOrAfter(groups, count, code);
  // The search compares ends only, so the start needs its own test: with groups 10-20 and 30-40,
  // code 25 selects the second group but lies before it.
  if (i >= count || PeekU32(groups + 12 * i) > code) return nullptr;
  return groups + 12 * i;
}

// Codes of a group map to consecutive glyphs: in the group 0x41-0x5A with glyph 36, code 0x43
// gives 38.
OB_UInt32 SFNT_CMap12_Glyph_For_Char(OB_CMap cmap, OB_UInt32 code) {
  const OB_Byte* group = FindGroup(sfnt::AsSfnt(cmap), code);
  return group ? PeekU32(group + 8) + (code - PeekU32(group)) : 0;
}

// The whole group shares one glyph: in the group 0x41-0x5A with glyph 36, code 0x43 gives 36.
OB_UInt32 SFNT_CMap13_Glyph_For_Char(OB_CMap cmap, OB_UInt32 code) {
  const OB_Byte* group = FindGroup(sfnt::AsSfnt(cmap), code);
  return group ? PeekU32(group + 8) : 0;
}

// Moves the iterator to the first mapped code >= from, starting in its current group;
// it becomes invalid past the last group.
template <bool kConstant>
void SFNT_CMapGroups_Step(SFNT_CMapGroupsRec* map, OB_UInt32 from) {
  const OB_Byte* groups = map->cmap.data + kGroups;
  for (; map->cur_group < map->num_groups; map->cur_group++) {
    const OB_Byte* group = groups + 12 * map->cur_group;
    OB_UInt32 start = PeekU32(group), end = PeekU32(group + 4);
    if (end < from) continue;
    OB_UInt32 code = from > start ? from : start;
    OB_UInt32 glyph;
    if constexpr (kConstant)
      glyph = PeekU32(group + 8);
    else
      glyph = FirstInRun(group, &code);
    // Glyph 0 counts as unmapped, so the loop goes on to the next group.
    if (glyph) {
      map->valid = 1;
      map->cur_charcode = code;
      map->cur_gindex = glyph;
      return;
    }
  }
  // cur_group now equals num_groups; clearing valid makes the next call search afresh instead of
  // resuming there.
  map->valid = 0;
  map->cur_gindex = 0;
}

template <bool kConstant>
OB_UInt32 SFNT_CMapGroups_Following_Char(OB_CMap cmap, OB_UInt32* acode) {
  auto* map = reinterpret_cast<SFNT_CMapGroupsRec*>(cmap);
  OB_UInt32 code = *acode;
  if (code == 0xFFFFFFFF) return 0;
  // When the caller hands back the code of the last step, cur_group is still right and the search
  // is saved. It is not advanced, since the same group may also hold code + 1.
  if (!(map->valid && map->cur_charcode == code))
    map->cur_group = FirstGroupEndingAtOrAfter(map->cmap.data + kGroups, map->num_groups, code + 1);
  SFNT_CMapGroups_Step<kConstant>(map, code + 1);
  if (!map->valid) return 0;
  *acode = map->cur_charcode;
  return map->cur_gindex;
}

OB_UInt32 SFNT_CMap12_Following_Char(OB_CMap cmap, OB_UInt32* acode) {
  return SFNT_CMapGroups_Following_Char<false>(cmap, acode);
}

OB_UInt32 SFNT_CMap13_Following_Char(OB_CMap cmap, OB_UInt32* acode) {
  return SFNT_CMapGroups_Following_Char<true>(cmap, acode);
}

}  // namespace

const SFNT_CMap_ClassRec sfnt_cmap8_class_rec = {
    SFNT_CMAP_CLASS_BASE(sizeof(SFNT_CMapRec), SFNT_CMap_InitBase, nullptr,
                         SFNT_CMap8_Glyph_For_Char, SFNT_CMap8_Following_Char),
    8, SFNT_CMap8_Validate, SFNT_CMap_Info32};

const SFNT_CMap_ClassRec sfnt_cmap10_class_rec = {
    SFNT_CMAP_CLASS_BASE(sizeof(SFNT_CMapRec), SFNT_CMap_InitBase, nullptr,
                         SFNT_CMap10_Glyph_For_Char, SFNT_CMap10_Following_Char),
    10, SFNT_CMap10_Validate, SFNT_CMap_Info32};

// The size must be that of SFNT_CMapGroupsRec, because the init and the walk cast the map to it
// and write fields behind the base record.
const SFNT_CMap_ClassRec sfnt_cmap12_class_rec = {
    SFNT_CMAP_CLASS_BASE(sizeof(SFNT_CMapGroupsRec), SFNT_CMapGroups_Init, nullptr,
                         SFNT_CMap12_Glyph_For_Char, SFNT_CMap12_Following_Char),
    12, SFNT_CMapGroups_Validate, SFNT_CMap_Info32};

const SFNT_CMap_ClassRec sfnt_cmap13_class_rec = {
    SFNT_CMAP_CLASS_BASE(sizeof(SFNT_CMapGroupsRec), SFNT_CMapGroups_Init, nullptr,
                         SFNT_CMap13_Glyph_For_Char, SFNT_CMap13_Following_Char),
    13, SFNT_CMapGroups_Validate, SFNT_CMap_Info32};
