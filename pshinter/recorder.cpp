// The hint recorder. Every list keeps its arrays between glyphs; a refused
// allocation becomes the sticky error, which end_glyph reports.
#include "pshinter/recorder.h"

#include <string.h>

#include "engine/fixed_point_internal.h"
#include "engine/memory.h"
#include "pshinter/fitting.h"

namespace {

// Array growth granularity: hint records, mask records, mask bytes.
constexpr OB_UInt32 kGrowthStep = 8;
// The largest item count the allocation helpers take.
constexpr OB_UInt32 kMaxItems = 0x7FFFFFF0u;
// Stem length a Type 1 charstring gives a ghost top edge and a ghost bottom edge.
constexpr OB_Int32 kGhostBottomLength = -21;
// PSH_T2_Add_Stems walks its stems in runs of this size, 20 stems as 16 and then 4. The running
// sum carries over, so the size does not change the result.
constexpr OB_UInt32 kStemsPerGroup = 16;

// The bit trick needs kGrowthStep to be a power of two: 8 stays 8, 9 becomes 16.
OB_UInt32 RoundUp(OB_UInt32 n) { return (n + kGrowthStep - 1) & ~(kGrowthStep - 1); }

// A nonzero dimension counts as y, so the index stays within the two-entry array.
PSH_Record_Dimension& DimensionOf(PSH_HintRecorder* recorder, OB_UInt32 dimension) {
  return recorder->dimension[dimension ? kPshDimensionY : kPshDimensionX];
}

// Grows an array of T with a u32 capacity to hold `needed` items.
template <class T>
OB_Error Grow(OB_Memory memory, T*& array, OB_UInt32& capacity, OB_UInt32 needed) {
  if (needed <= capacity) return OB_Err_Ok;
  // Tested before rounding: kMaxItems is itself a multiple of 8, so the rounded count neither
  // wraps nor exceeds a signed 32-bit size.
  if (needed > kMaxItems) return OB_Err_Array_Too_Large;
  const OB_UInt32 grown = RoundUp(needed);
  OB_Error error =
      ob::Resize(memory, array, static_cast<OB_Int32>(capacity), static_cast<OB_Int32>(grown));
  if (!error) capacity = grown;
  return error;
}

// ---- masks -----------------------------------------------------------------------------

// Makes room for bit_count bits; new bits are clear.
OB_Error MaskGrow(OB_Memory memory, PSH_Mask* mask, OB_UInt32 bit_count) {
  if (bit_count <= mask->max_bits) return OB_Err_Ok;
  if (bit_count > kMaxItems) return OB_Err_Array_Too_Large;
  // max_bits is kept as whole bytes times 8, so the shift is exact. For 70 bits, 9 bytes are
  // needed, 16 are requested and max_bits becomes 128.
  const OB_UInt32 have = mask->max_bits >> 3;
  const OB_UInt32 need = RoundUp((bit_count + 7) >> 3);
  OB_Error error =
      ob::Resize(memory, mask->bytes, static_cast<OB_Int32>(have), static_cast<OB_Int32>(need));
  if (!error) mask->max_bits = need << 3;
  return error;
}

OB_Error MaskSet(OB_Memory memory, PSH_Mask* mask, OB_UInt32 index) {
  // Tested first because index + 1 would wrap to 0 for the largest index, and MaskGrow would then
  // accept it without making room.
  if (index >= kMaxItems) return OB_Err_Array_Too_Large;
  OB_Error error = MaskGrow(memory, mask, index + 1);
  if (error) return error;
  // Index 10 lands in byte 1 as 0x20, and num_bits becomes at least 11.
  mask->bytes[index >> 3] |= static_cast<OB_Byte>(0x80 >> (index & 7));
  if (index >= mask->num_bits) mask->num_bits = index + 1;
  return OB_Err_Ok;
}

// Clears a record for reuse; its bytes stay allocated.
void MaskClear(PSH_Mask* mask) {
  // The whole capacity is cleared, not only num_bits, because later writers OR their bits in and
  // rely on starting from zero.
  if (mask->bytes) memset(mask->bytes, 0, mask->max_bits >> 3);
  mask->num_bits = 0;
  mask->end_point = 0;
}

// Appends an empty mask, reusing a record left from an earlier glyph.
OB_Error MaskListAppend(OB_Memory memory, PSH_Mask_List* list, PSH_Mask** amask) {
  // Growing may move the array, so a mask pointer taken earlier from this list must not be used
  // after an append.
  OB_Error error = Grow(memory, list->masks, list->capacity, list->count + 1);
  if (error) return error;
  PSH_Mask* mask = &list->masks[list->count++];
  MaskClear(mask);
  *amask = mask;
  return OB_Err_Ok;
}

void MaskListEnd(PSH_Mask_List* list, OB_UInt32 end_point) {
  if (list->count) list->masks[list->count - 1].end_point = end_point;
}

// The last mask of the list, made when the list is empty.
OB_Error MaskListLast(OB_Memory memory, PSH_Mask_List* list, PSH_Mask** amask) {
  // A glyph may record stems without opening a mask first; its first stem then creates one.
  if (list->count) {
    *amask = &list->masks[list->count - 1];
    return OB_Err_Ok;
  }
  return MaskListAppend(memory, list, amask);
}

bool MasksIntersect(const PSH_Mask& a, const PSH_Mask& b) {
  const OB_UInt32 bits = a.num_bits < b.num_bits ? a.num_bits : b.num_bits;
  // Bits past num_bits in a mask's last byte are clear, so comparing whole bytes finds no false
  // match. An empty mask meets nothing.
  for (OB_UInt32 i = 0; i < (bits + 7) >> 3; i++)
    if (a.bytes[i] & b.bytes[i]) return true;
  return false;
}

// The target grows first when it is the shorter one, and it keeps its own end_point.
OB_Error MaskUnite(OB_Memory memory, PSH_Mask* into, const PSH_Mask& from) {
  OB_Error error = MaskGrow(memory, into, from.num_bits);
  if (error) return error;
  for (OB_UInt32 i = 0; i < (from.num_bits + 7) >> 3; i++) into->bytes[i] |= from.bytes[i];
  if (from.num_bits > into->num_bits) into->num_bits = from.num_bits;
  return OB_Err_Ok;
}

// Unites every mask with the nearest earlier one it shares a stem with, from the
// last mask down; a united mask leaves the list (cleared, kept at its end).
OB_Error MergeCounters(OB_Memory memory, PSH_Mask_List* list) {
  // Going down lets unions chain. With {0,1}, {2,3} and {1,2}, the last joins the second through
  // stem 2 to give {1,2,3}, which then joins the first through stem 1, leaving {0,1,2,3}.
  for (OB_UInt32 i = list->count; i-- > 1;) {
    for (OB_UInt32 j = i; j-- > 0;) {
      if (!MasksIntersect(list->masks[i], list->masks[j])) continue;
      OB_Error error = MaskUnite(memory, &list->masks[j], list->masks[i]);
      if (error) return error;
      // The record is copied because the shift overwrites its slot. Putting the copy back at the
      // end keeps each bytes array owned by one record, so that PSH_Recorder_Done frees it once.
      PSH_Mask removed = list->masks[i];
      for (OB_UInt32 k = i; k + 1 < list->count; k++) list->masks[k] = list->masks[k + 1];
      MaskClear(&removed);
      list->masks[--list->count] = removed;
      break;
    }
  }
  return OB_Err_Ok;
}

// A new hint mask after ending the last one at end_point, with `count` bits read
// from bytes starting at bit `first`, most significant bit first.
OB_Error AppendMaskFromBits(OB_Memory memory, PSH_Mask_List* list, OB_UInt32 end_point,
                            const OB_Byte* bytes, OB_UInt32 first, OB_UInt32 count) {
  // This must precede the append, which makes the new mask the last one.
  MaskListEnd(list, end_point);
  PSH_Mask* mask = nullptr;
  OB_Error error = MaskListAppend(memory, list, &mask);
  if (!error) error = MaskGrow(memory, mask, count);
  if (error) return error;
  mask->num_bits = count;
  for (OB_UInt32 i = 0; i < count; i++) {
    // The offset applies to the source only; the new mask numbers its bits from 0, as stems are
    // numbered within their dimension.
    const OB_UInt32 bit = first + i;
    if (bytes[bit >> 3] & (0x80 >> (bit & 7)))
      mask->bytes[i >> 3] |= static_cast<OB_Byte>(0x80 >> (i & 7));
  }
  return OB_Err_Ok;
}

// ---- stems -----------------------------------------------------------------------------

// Records a stem (or finds the same one) and sets its bit in the last hint mask.
OB_Error AddStem(PSH_HintRecorder* recorder, PSH_Record_Dimension& dim, OB_Int32 pos, OB_Int32 len,
                 OB_UInt32* aindex) {
  OB_UInt32 flags = 0;
  // A negative length marks a ghost stem, stored with length 0. With pos 100 and len -21 the
  // stored position is 79 and both ghost flags are set; with len -20 the position stays 100 and
  // only PSH_HINT_GHOST is set.
  if (len < 0) {
    flags = PSH_HINT_GHOST;
    if (len == kGhostBottomLength) {
      flags |= PSH_HINT_GHOST_BOTTOM;
      pos += kGhostBottomLength;
    }
    len = 0;
  }
  PSH_Hint_List& hints = dim.hints;
  OB_UInt32 index = 0;
  // A stem's index is its order of first appearance, which is what mask bits refer to. Flags are
  // not compared, so a match keeps those of the earlier record.
  while (index < hints.count && !(hints.hints[index].pos == pos && hints.hints[index].len == len))
    index++;
  if (index == hints.count) {
    OB_Error error = Grow(recorder->memory, hints.hints, hints.capacity, hints.count + 1);
    if (error) return error;
    hints.hints[hints.count++] = PSH_Hint{pos, len, flags};
  }
  // A stem found again still needs its bit set here, since a newer mask may not hold it yet.
  PSH_Mask* mask = nullptr;
  OB_Error error = MaskListLast(recorder->memory, &dim.masks, &mask);
  if (!error) error = MaskSet(recorder->memory, mask, index);
  if (!error && aindex) *aindex = index;
  return error;
}

// A 16.16 value rounded to whole font units.
OB_Int32 Units(OB_Fixed v) { return KZ_OB_RoundFix(v) >> 16; }

// The first error wins, and a zero error is ignored, so callers can pass results in unchecked.
void Fail(PSH_HintRecorder* recorder, OB_Error error) {
  if (error && !recorder->error) recorder->error = error;
}

}  // namespace

void PSH_Recorder_Init(PSH_HintRecorder* recorder, OB_Memory memory) {
  *recorder = PSH_HintRecorder{};
  recorder->memory = memory;
}

void PSH_Recorder_Done(PSH_HintRecorder* recorder) {
  OB_Memory memory = recorder->memory;
  for (PSH_Record_Dimension& dim : recorder->dimension) {
    PSH_Mask_List* lists[] = {&dim.masks, &dim.counters};
    for (PSH_Mask_List* list : lists) {
      // Runs to capacity, not count, because records beyond count still own bytes from earlier
      // glyphs or merged counters.
      for (OB_UInt32 i = 0; i < list->capacity; i++) ob::Free(memory, list->masks[i].bytes);
      ob::Free(memory, list->masks);
      *list = PSH_Mask_List{};
    }
    ob::Free(memory, dim.hints.hints);
    dim.hints = PSH_Hint_List{};
  }
  recorder->error = OB_Err_Ok;
  recorder->memory = nullptr;
}

void PSH_Recorder_Open(PSH_HintRecorder* recorder, OB_UInt32 hint_type) {
  recorder->hint_type = hint_type;
  // On a refused type the list counts keep their old values; the sticky error turns the recording
  // calls away until a valid opening.
  if (hint_type != PSH_HINT_TYPE_1 && hint_type != PSH_HINT_TYPE_2) {
    recorder->error = OB_Err_Invalid_Argument;
    return;
  }
  recorder->error = OB_Err_Ok;
  for (PSH_Record_Dimension& dim : recorder->dimension) {
    // Zero counts are enough to empty the lists, because MaskListAppend clears an old record when
    // it hands it out again.
    dim.hints.count = 0;
    dim.masks.count = 0;
    dim.counters.count = 0;
  }
}

void PSH_T1_Begin_Glyph(PSH_HintRecorder* recorder) {
  PSH_Recorder_Open(recorder, PSH_HINT_TYPE_1);
}
void PSH_T2_Begin_Glyph(PSH_HintRecorder* recorder) {
  PSH_Recorder_Open(recorder, PSH_HINT_TYPE_2);
}

OB_Error PSH_Recorder_End_Glyph(PSH_HintRecorder* recorder, OB_UInt32 end_point) {
  if (recorder->error) return recorder->error;
  for (PSH_Record_Dimension& dim : recorder->dimension) {
    // No later mask follows to close the last one, so it gets its end point here.
    MaskListEnd(&dim.masks, end_point);
    // Groups can come to overlap during recording. With counters {0,1,2} and {3,4,5}, a stem3 of
    // 2, 3 and 6 joins only the first, which then shares stem 3 with the second; this call unites
    // them.
    OB_Error error = MergeCounters(recorder->memory, &dim.counters);
    if (error) {
      recorder->error = error;
      return error;
    }
  }
  return OB_Err_Ok;
}

void PSH_T1_Add_Stem(PSH_HintRecorder* recorder, OB_UInt32 dimension, const OB_Fixed* coords) {
  if (recorder->error) return;
  // Position and length are rounded separately here, unlike the Type 2 stems, whose two edges are
  // rounded.
  Fail(recorder, AddStem(recorder, DimensionOf(recorder, dimension), Units(coords[0]),
                         Units(coords[1]), nullptr));
}

void PSH_T1_Add_Stem3(PSH_HintRecorder* recorder, OB_UInt32 dimension, const OB_Fixed* coords) {
  if (recorder->error) return;
  if (recorder->hint_type == PSH_HINT_TYPE_2) {
    recorder->error = OB_Err_Invalid_Argument;
    return;
  }
  PSH_Record_Dimension& dim = DimensionOf(recorder, dimension);
  OB_UInt32 index[3] = {};
  for (int i = 0; i < 3; i++) {
    // The stems are recorded before the counter search, which needs their indices. AddStem also
    // puts them in the current hint mask.
    OB_Error error =
        AddStem(recorder, dim, Units(coords[2 * i]), Units(coords[2 * i + 1]), &index[i]);
    if (error) return Fail(recorder, error);
  }
  // The counter group joins the first one that holds one of its stems.
  PSH_Mask* counter = nullptr;
  for (OB_UInt32 m = 0; m < dim.counters.count && !counter; m++) {
    PSH_Mask* candidate = &dim.counters.masks[m];
    for (OB_UInt32 i : index)
      if (PSH_Mask_Has(candidate, i)) counter = candidate;
  }
  OB_Error error = counter ? OB_Err_Ok : MaskListAppend(recorder->memory, &dim.counters, &counter);
  for (int i = 0; i < 3 && !error; i++) error = MaskSet(recorder->memory, counter, index[i]);
  Fail(recorder, error);
}

void PSH_T1_New_Mask(PSH_HintRecorder* recorder, OB_UInt32 end_point) {
  if (recorder->error) return;
  if (recorder->hint_type == PSH_HINT_TYPE_2) {
    recorder->error = OB_Err_Invalid_Argument;
    return;
  }
  // Both dimensions change masks at the same point. The new masks start empty, and stems added
  // afterwards set their bits in them.
  for (PSH_Record_Dimension& dim : recorder->dimension) {
    MaskListEnd(&dim.masks, end_point);
    PSH_Mask* mask = nullptr;
    OB_Error error = MaskListAppend(recorder->memory, &dim.masks, &mask);
    if (error) return Fail(recorder, error);
  }
}

void PSH_T2_Add_Stems(PSH_HintRecorder* recorder, OB_UInt32 dimension, OB_UInt32 count,
                      const OB_Fixed* values) {
  if (recorder->error) return;
  PSH_Record_Dimension& dim = DimensionOf(recorder, dimension);
  // The values are deltas: each edge is the running sum of all values so far.
  OB_Fixed y = 0;
  for (OB_UInt32 first = 0; first < count; first += kStemsPerGroup) {
    const OB_UInt32 group = count - first < kStemsPerGroup ? count - first : kStemsPerGroup;
    for (OB_UInt32 n = 0; n < group; n++) {
      // Widened because twice the stem number can exceed 32 bits.
      const OB_UInt64 at = 2 * static_cast<OB_UInt64>(first + n);
      y = ob::WrapAdd(y, values[at]);
      // Edges are rounded, not the deltas, so rounding errors do not add up. Deltas 10.4 and 20.4
      // give edges 10 and 31 (from 30.8), hence length 21, where the rounded delta alone would
      // give 20.
      const OB_Int32 bottom = Units(y);
      y = ob::WrapAdd(y, values[at + 1]);
      const OB_Int32 top = Units(y);
      OB_Error error = AddStem(recorder, dim, bottom, top - bottom, nullptr);
      if (error) return Fail(recorder, error);
    }
  }
}

void PSH_T2_Set_Mask(PSH_HintRecorder* recorder, OB_UInt32 end_point, OB_UInt32 bit_count,
                     const OB_Byte* bytes) {
  if (recorder->error) return;
  PSH_Record_Dimension& x = recorder->dimension[kPshDimensionX];
  PSH_Record_Dimension& y = recorder->dimension[kPshDimensionY];
  const OB_UInt32 n0 = x.hints.count, n1 = y.hints.count;
  // A mask must cover exactly the stems recorded so far; another size is dropped without setting
  // an error. The 64-bit sum cannot wrap into a false match.
  if (bit_count != static_cast<OB_UInt64>(n0) + n1) return;
  // Type 2 numbers the horizontal stems first.
  OB_Error error = AppendMaskFromBits(recorder->memory, &x.masks, end_point, bytes, n1, n0);
  // With 2 vertical and 3 horizontal stems, byte 0xA8 has bits 0, 2 and 4 set. Bits 0 to 2 select
  // horizontal stems 0 and 2 here; bits 3 and 4, read by the call above, select vertical stem 1.
  if (!error) error = AppendMaskFromBits(recorder->memory, &y.masks, end_point, bytes, 0, n1);
  Fail(recorder, error);
}

void PSH_T2_Set_Counters(PSH_HintRecorder* recorder, OB_UInt32 bit_count, const OB_Byte* bytes) {
  if (recorder->error) return;
  PSH_Record_Dimension& x = recorder->dimension[kPshDimensionX];
  PSH_Record_Dimension& y = recorder->dimension[kPshDimensionY];
  const OB_UInt32 n0 = x.hints.count, n1 = y.hints.count;
  if (bit_count != static_cast<OB_UInt64>(n0) + n1) return;
  OB_Error error = AppendMaskFromBits(recorder->memory, &x.masks, 0, bytes, 0, n0);
  if (!error) error = AppendMaskFromBits(recorder->memory, &y.masks, 0, bytes, n0, n1);
  Fail(recorder, error);
}

void PSH_Type1_Hint_Ops_Fill(PSH_Type1_Hint_Ops* ops, PSH_HintRecorder* recorder) {
  ops->recorder = recorder;
  ops->begin_glyph = PSH_T1_Begin_Glyph;
  // Both records share this function and the fitting, since the two hint types fill the same
  // recorder lists.
  ops->end_glyph = PSH_Recorder_End_Glyph;
  ops->add_stem = PSH_T1_Add_Stem;
  ops->add_stem3 = PSH_T1_Add_Stem3;
  ops->new_mask = PSH_T1_New_Mask;
  ops->fit_outline = PSH_Fit_Outline;
}

void PSH_Type2_Hint_Ops_Fill(PSH_Type2_Hint_Ops* ops, PSH_HintRecorder* recorder) {
  ops->recorder = recorder;
  // This has to be the first call for a glyph: it sets the hint type, clears the sticky error and
  // empties the lists.
  ops->begin_glyph = PSH_T2_Begin_Glyph;
  ops->end_glyph = PSH_Recorder_End_Glyph;
  ops->add_stems = PSH_T2_Add_Stems;
  ops->set_mask = PSH_T2_Set_Mask;
  ops->set_counters = PSH_T2_Set_Counters;
  ops->fit_outline = PSH_Fit_Outline;
}
