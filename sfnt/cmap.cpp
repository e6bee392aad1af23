// SFNT character maps: the building loop, the class list, and formats 0, 2, 4, 6.
#include "sfnt/cmap.h"

#include "engine/build_config.h"
#include "engine/byte_view.h"
#include "engine/face_internal.h"
#include "sfnt/cmap_internal.h"
#include "sfnt/legacy_cmap.h"

namespace cfg = ombrel::build;
using ob::Fits;
using ob::PeekS16;
using ob::PeekU16;
using ob::PeekU32;

// ---- shared by every class ----------------------------------------------------------

OB_Error SFNT_CMap_InitBase(OB_CMap cmap, void* init_data) {
  auto* init = static_cast<const SFNT_CMap_InitData*>(init_data);
  SFNT_CMap map = sfnt::AsSfnt(cmap);
  map->data = init->table;
  map->limit = init->limit;
  return OB_Err_Ok;
}

[[noreturn]] void SFNT_CMap_Invalid(OB_Validator valid) {
  OB_Validator_Fail(valid, OB_Err_Invalid_Table);
}

// Proves that the first `count` bytes of the subtable lie before the limit.
void SFNT_CMap_NeedHeader(const OB_Byte* table, OB_UInt32 count, OB_Validator valid) {
  if (!Fits(table, 0, count, valid->limit)) SFNT_CMap_Invalid(valid);
}

// Formats 0, 2, 4 and 6 keep a 16-bit language at offset 4.
OB_Error SFNT_CMap_Info16(OB_CharMap charmap, SFNT_CMap_Info* info) {
  SFNT_CMap map = sfnt::AsSfnt(reinterpret_cast<OB_CMap>(charmap));
  info->language = PeekU16(map->data + 4);
  info->format = PeekU16(map->data);
  return OB_Err_Ok;
}

// Formats 8, 10, 12 and 13 keep a 32-bit language at offset 8.
OB_Error SFNT_CMap_Info32(OB_CharMap charmap, SFNT_CMap_Info* info) {
  SFNT_CMap map = sfnt::AsSfnt(reinterpret_cast<OB_CMap>(charmap));
  info->language = PeekU32(map->data + 8);
  info->format = PeekU16(map->data);
  return OB_Err_Ok;
}

// ---- format 0: byte encoding table ----------------------------------------------------

namespace {

OB_Error SFNT_CMap0_Validate(const OB_Byte* table, OB_Validator valid) {
  SFNT_CMap_NeedHeader(table, 4, valid);
  OB_UInt32 length = PeekU16(table + 2);
  if (length < 262 || !Fits(table, 0, length, valid->limit)) SFNT_CMap_Invalid(valid);
  return 0;
}

OB_UInt32 SFNT_CMap0_Glyph_For_Char(OB_CMap cmap, OB_UInt32 code) {
  const OB_Byte* table = sfnt::AsSfnt(cmap)->data;
  return code < 256 ? table[6 + code] : 0;
}

OB_UInt32 SFNT_CMap0_Following_Char(OB_CMap cmap, OB_UInt32* acode) {
  const OB_Byte* table = sfnt::AsSfnt(cmap)->data;
  for (OB_UInt32 code = *acode; code < 255;) {
    code++;
    if (OB_UInt32 glyph = table[6 + code]) {
      *acode = code;
      return glyph;
    }
  }
  return 0;
}

// ---- format 2: high-byte mapping through sub-headers -----------------------------------

constexpr OB_UInt32 kCMap2Keys = 6;          // 256 sub-header keys
constexpr OB_UInt32 kCMap2SubHeaders = 518;  // sub-headers of 8 bytes each

OB_Error SFNT_CMap2_Validate(const OB_Byte* table, OB_Validator valid) {
  SFNT_CMap_NeedHeader(table, 4, valid);
  OB_UInt32 length = PeekU16(table + 2);
  if (length < kCMap2SubHeaders || !Fits(table, 0, length, valid->limit)) SFNT_CMap_Invalid(valid);

  OB_UInt32 max_index = 0;
  for (OB_UInt32 i = 0; i < 256; i++) {
    OB_UInt32 index = PeekU16(table + kCMap2Keys + 2 * i) / 8;
    if (index > max_index) max_index = index;
  }
  OB_UInt64 headers_end = kCMap2SubHeaders + 8ull * (max_index + 1);
  if (!Fits(table, 0, headers_end, valid->limit)) SFNT_CMap_Invalid(valid);

  for (OB_UInt32 n = 0; n <= max_index; n++) {
    const OB_Byte* sub = table + kCMap2SubHeaders + 8 * n;
    OB_UInt32 count = PeekU16(sub + 2);
    OB_UInt32 range_offset = PeekU16(sub + 6);
    if (count == 0 || range_offset == 0) continue;
    // The glyph words begin range_offset bytes after the idRangeOffset field.
    OB_UInt64 words = kCMap2SubHeaders + 8ull * n + 6 + range_offset;
    if (words < headers_end || words + 2ull * count > length)
      OB_Validator_Fail(valid, OB_Err_Invalid_Offset);
  }
  return 0;
}

// The sub-header that maps code, or null: code < 256 uses sub-header 0 unless it is a
// lead byte; longer codes use the sub-header of their high byte, if it is a lead byte.
const OB_Byte* SFNT_CMap2_SubHeader(const OB_Byte* table, OB_UInt32 code) {
  if (code >= 0x10000) return nullptr;
  const OB_Byte* keys = table + kCMap2Keys;
  const OB_Byte* subs = table + kCMap2SubHeaders;
  if (code < 256) return PeekU16(keys + 2 * code) == 0 ? subs : nullptr;
  OB_UInt32 key = PeekU16(keys + 2 * (code >> 8)) & ~7u;
  return key ? subs + key : nullptr;
}

// Glyph of the low byte `low` through a sub-header (checked words only).
OB_UInt32 SFNT_CMap2_Map(const OB_Byte* sub, OB_UInt32 low) {
  OB_UInt32 index = low - PeekU16(sub);
  OB_UInt32 range_offset = PeekU16(sub + 6);
  if (index >= PeekU16(sub + 2) || range_offset == 0) return 0;
  OB_UInt32 word = PeekU16(sub + 6 + range_offset + 2 * index);
  if (word == 0) return 0;
  return (word + static_cast<OB_UInt32>(PeekS16(sub + 4))) & 0xFFFF;
}

OB_UInt32 SFNT_CMap2_Glyph_For_Char(OB_CMap cmap, OB_UInt32 code) {
  const OB_Byte* sub = SFNT_CMap2_SubHeader(sfnt::AsSfnt(cmap)->data, code);
  return sub ? SFNT_CMap2_Map(sub, code & 0xFF) : 0;
}

// Next mapped code, with the same rules as the lookup: single-byte codes one by one
// (lead bytes among them map nothing), two-byte codes one high byte at a time.
OB_UInt32 SFNT_CMap2_Following_Char(OB_CMap cmap, OB_UInt32* acode) {
  const OB_Byte* table = sfnt::AsSfnt(cmap)->data;
  if (*acode >= 0xFFFF) return 0;
  OB_UInt32 code = *acode + 1;
  while (code < 256) {
    if (OB_UInt32 glyph = SFNT_CMap2_Glyph_For_Char(cmap, code)) {
      *acode = code;
      return glyph;
    }
    code++;
  }
  for (; code <= 0xFFFF; code = (code & 0xFF00) + 256) {
    const OB_Byte* sub = SFNT_CMap2_SubHeader(table, code);
    if (!sub) continue;
    OB_UInt32 first = PeekU16(sub);
    OB_UInt32 end = first + PeekU16(sub + 2);
    if (end > 256) end = 256;
    OB_UInt32 low = code & 0xFF;
    for (OB_UInt32 byte = low > first ? low : first; byte < end; byte++) {
      if (OB_UInt32 glyph = SFNT_CMap2_Map(sub, byte)) {
        *acode = (code & 0xFF00) + byte;
        return glyph;
      }
    }
  }
  return 0;
}

// ---- format 4: segment mapping to delta values --------------------------------------------

// Arrays of a format-4 subtable with n segments.
struct CMap4View {
  const OB_Byte* ends;
  const OB_Byte* starts;
  const OB_Byte* deltas;
  const OB_Byte* offsets;
  OB_UInt32 n;

  explicit CMap4View(const OB_Byte* table) {
    n = PeekU16(table + 6) / 2;
    ends = table + 14;
    starts = ends + 2 * n + 2;
    deltas = starts + 2 * n;
    offsets = deltas + 2 * n;
  }
  OB_UInt32 Start(OB_UInt32 i) const { return PeekU16(starts + 2 * i); }
  OB_UInt32 End(OB_UInt32 i) const { return PeekU16(ends + 2 * i); }
  OB_UInt32 Delta(OB_UInt32 i) const { return static_cast<OB_UInt32>(PeekS16(deltas + 2 * i)); }
  OB_UInt32 RangeOffset(OB_UInt32 i) const { return PeekU16(offsets + 2 * i); }
  // The closing segment 0xFFFF-0xFFFF, whose glyph words the check does not bound.
  bool IsFinalSegment(OB_UInt32 i) const {
    return i + 1 == n && Start(i) == 0xFFFF && End(i) == 0xFFFF;
  }
  // First segment whose end is >= code (segment ends ascend in sorted tables).
  OB_UInt32 FirstEndingAtOrAfter(OB_UInt32 code) const {
    OB_UInt32 lo = 0, hi = n;
    while (lo < hi) {
      OB_UInt32 mid = (lo + hi) / 2;
      if (End(mid) < code)
        lo = mid + 1;
      else
        hi = mid;
    }
    return lo;
  }
};

constexpr OB_UInt32 kNoRange = 0xFFFF;  // idRangeOffset of a segment that maps nothing

// How segment i maps: its glyph words (null when it maps by delta) and its delta. A
// final segment whose words lie past the 'cmap' bytes maps by delta 1 (to glyph 0).
struct CMap4Segment {
  const OB_Byte* words;
  OB_UInt32 start;
  OB_UInt32 end;
  OB_UInt32 delta;
};

CMap4Segment SFNT_CMap4_Segment(const CMap4View& v, OB_UInt32 i, const OB_Byte* limit) {
  CMap4Segment seg = {nullptr, v.Start(i), v.End(i), v.Delta(i)};
  if (OB_UInt32 range_offset = v.RangeOffset(i)) {
    OB_UInt32 at = 2 * i + range_offset;
    if (v.IsFinalSegment(i) && !Fits(v.offsets, at, 2, limit))
      seg.delta = 1;
    else
      seg.words = v.offsets + at;
  }
  return seg;
}

OB_UInt32 SFNT_CMap4_SegmentGlyph(const CMap4Segment& seg, OB_UInt32 code) {
  if (!seg.words) return (code + seg.delta) & 0xFFFF;
  OB_UInt32 word = PeekU16(seg.words + 2 * (code - seg.start));
  return word ? (word + seg.delta) & 0xFFFF : 0;
}

OB_Error SFNT_CMap4_Validate(const OB_Byte* table, OB_Validator valid) {
  // A subtable with fewer than 16 bytes before the limit cannot hold even an empty
  // segment list: refuse it before reading its header.
  SFNT_CMap_NeedHeader(table, 16, valid);
  OB_UInt64 length = PeekU16(table + 2);
  if (length < 16) SFNT_CMap_Invalid(valid);
  if (!Fits(table, 0, length, valid->limit)) length = ob::BytesLeft(table, valid->limit);

  CMap4View v(table);
  OB_UInt64 arrays_end = 16 + 8ull * v.n;
  if (length < arrays_end) SFNT_CMap_Invalid(valid);

  OB_Int32 result = 0;
  OB_UInt32 last_start = 0, last_end = 0;
  for (OB_UInt32 i = 0; i < v.n; i++) {
    OB_UInt32 start = v.Start(i), end = v.End(i);
    if (start > end) SFNT_CMap_Invalid(valid);
    if (i > 0 && start <= last_end) {
      if (start < last_start || end < last_end)
        result |= SFNT_CMAP_UNSORTED;
      else
        result |= SFNT_CMAP_OVERLAPPING;
    }
    OB_UInt32 range_offset = v.RangeOffset(i);
    if (range_offset == kNoRange) {
      if (!v.IsFinalSegment(i)) SFNT_CMap_Invalid(valid);
    } else if (range_offset != 0 && !v.IsFinalSegment(i)) {
      OB_UInt64 words = static_cast<OB_UInt64>(v.offsets - table) + 2 * i + range_offset;
      if (words < arrays_end || !Fits(table, words, 2ull * (end - start + 1), valid->limit))
        SFNT_CMap_Invalid(valid);
    }
    last_start = start;
    last_end = end;
  }
  return result;
}

OB_Error SFNT_CMap4_Init(OB_CMap cmap, void* init_data) {
  SFNT_CMap_InitBase(cmap, init_data);
  auto* map = reinterpret_cast<SFNT_CMap4Rec*>(cmap);
  map->num_ranges = PeekU16(map->cmap.data + 6) / 2;
  map->cur_charcode = 0xFFFFFFFF;
  map->cur_gindex = 0;
  return OB_Err_Ok;
}

// The segment that maps code, or n when none does.
OB_UInt32 SFNT_CMap4_FindSegment(const CMap4View& v, OB_UInt32 code, OB_Int32 flags) {
  if (flags & SFNT_CMAP_UNSORTED) {
    for (OB_UInt32 i = 0; i < v.n; i++)
      if (v.Start(i) <= code && code <= v.End(i) && v.RangeOffset(i) != kNoRange) return i;
    return v.n;
  }
  OB_UInt32 lo = 0, hi = v.n, hit = v.n;
  while (lo < hi) {
    OB_UInt32 mid = (lo + hi) / 2;
    if (code < v.Start(mid))
      hi = mid;
    else if (code > v.End(mid))
      lo = mid + 1;
    else {
      hit = mid;
      break;
    }
  }
  if (hit == v.n) return v.n;
  if (!(flags & SFNT_CMAP_OVERLAPPING)) return v.RangeOffset(hit) == kNoRange ? v.n : hit;

  // Overlapping segments: the lowest segment holding the code that maps something.
  OB_UInt32 best = v.RangeOffset(hit) != kNoRange ? hit : v.n;
  for (OB_UInt32 i = hit; i > 0 && v.End(i - 1) >= code; i--)
    if (v.RangeOffset(i - 1) != kNoRange) best = i - 1;
  if (best == v.n)
    for (OB_UInt32 i = hit + 1; i < v.n && v.Start(i) <= code; i++)
      if (v.RangeOffset(i) != kNoRange) best = i;
  return best;
}

OB_UInt32 SFNT_CMap4_Glyph_For_Char(OB_CMap cmap, OB_UInt32 code) {
  SFNT_CMap map = sfnt::AsSfnt(cmap);
  if (code > 0xFFFF) return 0;
  CMap4View v(map->data);
  OB_UInt32 i = SFNT_CMap4_FindSegment(v, code, map->flags);
  return i < v.n ? SFNT_CMap4_SegmentGlyph(SFNT_CMap4_Segment(v, i, map->limit), code) : 0;
}

// Makes segment i the iterator's one; false when it maps nothing.
bool SFNT_CMap4_SetRange(SFNT_CMap4Rec* map, const CMap4View& v, OB_UInt32 i) {
  if (v.RangeOffset(i) == kNoRange) return false;
  CMap4Segment seg = SFNT_CMap4_Segment(v, i, map->cmap.limit);
  map->cur_range = i;
  map->cur_start = seg.start;
  map->cur_end = seg.end;
  map->cur_delta = static_cast<OB_Int32>(seg.delta);
  map->cur_values = seg.words;
  return true;
}

// Moves the iterator to the first mapped code >= from, in the current segment or a
// later one. Overlapping tables take each code's glyph from the full lookup, so that
// the codes ascend and every glyph is the one the lookup gives.
void SFNT_CMap4_Step(SFNT_CMap4Rec* map, const CMap4View& v, OB_UInt32 from) {
  for (;;) {
    CMap4Segment seg = {map->cur_values, map->cur_start, map->cur_end,
                        static_cast<OB_UInt32>(map->cur_delta)};
    for (OB_UInt32 code = from > seg.start ? from : seg.start; code <= seg.end; code++) {
      OB_UInt32 glyph = (map->cmap.flags & SFNT_CMAP_OVERLAPPING)
                            ? SFNT_CMap4_Glyph_For_Char(&map->cmap.cmap, code)
                            : SFNT_CMap4_SegmentGlyph(seg, code);
      if (glyph) {
        map->cur_charcode = code;
        map->cur_gindex = glyph;
        return;
      }
    }
    if (seg.end >= from) from = seg.end + 1;
    OB_UInt32 i = map->cur_range + 1;
    while (i < v.n && !SFNT_CMap4_SetRange(map, v, i)) i++;
    if (i >= v.n || from > 0xFFFF) break;
  }
  map->cur_charcode = 0xFFFFFFFF;
  map->cur_gindex = 0;
}

// Unsorted tables: the first mapped code after `code` by the linear rule (the first
// segment in table order that holds a code and maps something decides it). Codes
// are walked in runs that one segment decides: such a run ends with that segment
// or where an earlier segment starts. Codes no segment holds are skipped at once.
OB_UInt32 SFNT_CMap4_NextUnsorted(const CMap4View& v, const OB_Byte* limit, OB_UInt32* acode) {
  for (OB_UInt32 code = *acode + 1; code <= 0xFFFF;) {
    OB_UInt32 winner = v.n, next_start = 0x10000;
    for (OB_UInt32 i = 0; i < v.n; i++) {
      if (v.RangeOffset(i) == kNoRange) continue;
      OB_UInt32 start = v.Start(i);
      if (start <= code && code <= v.End(i)) {
        winner = i;
        break;
      }
      if (start > code && start < next_start) next_start = start;
    }
    if (winner == v.n) {
      code = next_start;
      continue;
    }
    OB_UInt32 run_end = v.End(winner);
    if (next_start - 1 < run_end) run_end = next_start - 1;
    CMap4Segment seg = SFNT_CMap4_Segment(v, winner, limit);
    for (; code <= run_end; code++) {
      if (OB_UInt32 glyph = SFNT_CMap4_SegmentGlyph(seg, code)) {
        *acode = code;
        return glyph;
      }
    }
  }
  return 0;
}

OB_UInt32 SFNT_CMap4_Following_Char(OB_CMap cmap, OB_UInt32* acode) {
  auto* map = reinterpret_cast<SFNT_CMap4Rec*>(cmap);
  OB_UInt32 code = *acode;
  if (code >= 0xFFFF) return 0;

  CMap4View v(map->cmap.data);
  if (map->cmap.flags & SFNT_CMAP_UNSORTED)
    return SFNT_CMap4_NextUnsorted(v, map->cmap.limit, acode);

  if (code == map->cur_charcode) {
    SFNT_CMap4_Step(map, v, code + 1);
  } else {
    OB_UInt32 i = v.FirstEndingAtOrAfter(code + 1);
    while (i < v.n && !SFNT_CMap4_SetRange(map, v, i)) i++;
    if (i >= v.n) {
      map->cur_charcode = 0xFFFFFFFF;
      map->cur_gindex = 0;
      return 0;
    }
    SFNT_CMap4_Step(map, v, code + 1);
  }
  if (map->cur_gindex) *acode = map->cur_charcode;
  return map->cur_gindex;
}

// ---- format 6: trimmed table ------------------------------------------------------------------

OB_Error SFNT_CMap6_Validate(const OB_Byte* table, OB_Validator valid) {
  SFNT_CMap_NeedHeader(table, 10, valid);
  OB_UInt32 length = PeekU16(table + 2);
  OB_UInt32 count = PeekU16(table + 8);
  if (!Fits(table, 0, length, valid->limit) || length < 10 + 2 * count) SFNT_CMap_Invalid(valid);
  return 0;
}

OB_UInt32 SFNT_CMap6_Glyph_For_Char(OB_CMap cmap, OB_UInt32 code) {
  const OB_Byte* table = sfnt::AsSfnt(cmap)->data;
  OB_UInt32 index = code - PeekU16(table + 6);
  return index < PeekU16(table + 8) ? PeekU16(table + 10 + 2 * index) : 0;
}

OB_UInt32 SFNT_CMap6_Following_Char(OB_CMap cmap, OB_UInt32* acode) {
  const OB_Byte* table = sfnt::AsSfnt(cmap)->data;
  OB_UInt32 first = PeekU16(table + 6), count = PeekU16(table + 8);
  if (*acode >= 0xFFFF) return 0;
  OB_UInt32 code = *acode + 1;
  if (code < first) code = first;
  for (; code < 0x10000 && code - first < count; code++) {
    if (OB_UInt32 glyph = PeekU16(table + 10 + 2 * (code - first))) {
      *acode = code;
      return glyph;
    }
  }
  return 0;
}

}  // namespace

// ---- class records ---------------------------------------------------------------------------

const SFNT_CMap_ClassRec sfnt_cmap0_class_rec = {
    SFNT_CMAP_CLASS_BASE(sizeof(SFNT_CMapRec), SFNT_CMap_InitBase, nullptr,
                         SFNT_CMap0_Glyph_For_Char, SFNT_CMap0_Following_Char),
    0, SFNT_CMap0_Validate, SFNT_CMap_Info16};

const SFNT_CMap_ClassRec sfnt_cmap2_class_rec = {
    SFNT_CMAP_CLASS_BASE(sizeof(SFNT_CMapRec), SFNT_CMap_InitBase, nullptr,
                         SFNT_CMap2_Glyph_For_Char, SFNT_CMap2_Following_Char),
    2, SFNT_CMap2_Validate, SFNT_CMap_Info16};

const SFNT_CMap_ClassRec sfnt_cmap4_class_rec = {
    SFNT_CMAP_CLASS_BASE(sizeof(SFNT_CMap4Rec), SFNT_CMap4_Init, nullptr, SFNT_CMap4_Glyph_For_Char,
                         SFNT_CMap4_Following_Char),
    4, SFNT_CMap4_Validate, SFNT_CMap_Info16};

const SFNT_CMap_ClassRec sfnt_cmap6_class_rec = {
    SFNT_CMAP_CLASS_BASE(sizeof(SFNT_CMapRec), SFNT_CMap_InitBase, nullptr,
                         SFNT_CMap6_Glyph_For_Char, SFNT_CMap6_Following_Char),
    6, SFNT_CMap6_Validate, SFNT_CMap_Info16};

// The older deliverables have no formats 13 and 14: their list ends after 12.
const SFNT_CMap_Class sfnt_cmap_classes[] = {&sfnt_cmap0_class_rec,
                                             &sfnt_cmap2_class_rec,
                                             &sfnt_cmap4_class_rec,
                                             &sfnt_cmap6_class_rec,
                                             &sfnt_cmap8_class_rec,
                                             &sfnt_cmap10_class_rec,
                                             &sfnt_cmap12_class_rec,
                                             cfg::kCurrent ? &sfnt_cmap13_class_rec : nullptr,
                                             cfg::kCurrent ? &sfnt_cmap14_class_rec : nullptr,
                                             nullptr};

SFNT_CMap_Class SFNT_CMap_FindClass(OB_UInt32 format) {
  for (const SFNT_CMap_Class* c = sfnt_cmap_classes; *c; c++)
    if ((*c)->format == format) return *c;
  return nullptr;
}

// ---- checking and building ------------------------------------------------------------------

namespace {

struct CheckJob {
  SFNT_CMap_Class clazz;
  const OB_Byte* table;
};

OB_Error RunCheck(OB_Validator valid, void* data) {
  auto* job = static_cast<CheckJob*>(data);
  return job->clazz->validate(job->table, valid);
}

}  // namespace

OB_Int32 SFNT_CMap_Check(SFNT_CMap_Class clazz, const OB_Byte* table, const OB_Byte* limit,
                         OB_UInt32 num_glyphs) {
  SFNT_ValidatorRec valid;
  OB_Validator_Setup(&valid.validator, table, limit, OB_VALIDATE_DEFAULT);
  valid.num_glyphs = num_glyphs;
  CheckJob job = {clazz, table};
  OB_Error result = OB_Validator_Run(&valid.validator, RunCheck, &job);
  if (valid.validator.error) return -valid.validator.error;
  return result;
}

OB_Error SFNT_CMap_BuildFromTable(OB_Face face, const OB_Byte* table, OB_UInt32 length,
                                  OB_UInt32 num_glyphs) {
  if (!table || length < 4 || PeekU16(table) != 0) return OB_Err_Invalid_Table;
  const OB_Byte* limit = table + length;
  OB_UInt32 num_tables = PeekU16(table + 2);
  for (OB_UInt32 i = 0; i < num_tables; i++) {
    const OB_Byte* record = table + 4 + 8 * i;
    if (!Fits(record, 0, 8, limit)) break;
    OB_UInt32 offset = PeekU32(record + 4);
    if (offset == 0 || offset > length - 2) continue;
    const OB_Byte* subtable = table + offset;
    SFNT_CMap_Class clazz = SFNT_CMap_FindClass(PeekU16(subtable));
    if (!clazz) continue;
    OB_Int32 flags = SFNT_CMap_Check(clazz, subtable, limit, num_glyphs);
    if (flags < 0) continue;

    OB_CharMapRec charmap = {face, OB_ENCODING_NONE, PeekU16(record), PeekU16(record + 2)};
    SFNT_CMap_InitData init = {subtable, limit};
    OB_CMap cmap = nullptr;
    OB_Error error = OB_CMap_Create(&clazz->clazz, &init, &charmap, &cmap);
    if (error == OB_Err_Out_Of_Memory) return error;
    if (!error) sfnt::AsSfnt(cmap)->flags = flags;
  }
  return OB_Err_Ok;
}

OB_Error SFNT_Build_Charmaps(SFNT_Face face) {
  return SFNT_CMap_BuildFromTable(&face->root, face->cmap_table, face->cmap_size,
                                  face->max_profile.numGlyphs);
}

OB_Error SFNT_Service_CMap_Info(OB_CharMap charmap, SFNT_CMap_Info* info) {
  if (!charmap || !info) return OB_Err_Invalid_Argument;
  OB_CMap cmap = reinterpret_cast<OB_CMap>(charmap);
  // Drivers that forward every interface name here (the legacy "cff") also hand
  // in maps of their own classes, which carry no SFNT map record.
  bool sfnt_class = false;
  for (const SFNT_CMap_Class* c = sfnt_cmap_classes; *c && !sfnt_class; c++)
    sfnt_class = &(*c)->clazz == cmap->clazz;
#if OMBREL_LEVEL_LEGACY
  if (!sfnt_class) sfnt_class = SFNT_Legacy_IsCharMap(charmap);
#endif
  if (!sfnt_class) return OB_Err_Invalid_Argument;
  auto clazz = reinterpret_cast<SFNT_CMap_Class>(cmap->clazz);
  return clazz->get_cmap_info(charmap, info);
}
