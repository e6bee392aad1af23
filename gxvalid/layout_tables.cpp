// Checks of the GX/AAT layout tables 'feat', 'bsln', 'trak', 'just', 'opbd', 'prop'
// and 'lcar'.
#include "engine/build_config.h"
#if OMBREL_LEVEL_CURRENT
#include "engine/byte_view.h"
#include "gxvalid/table_checks.h"
#include "ombrel/glyph_slot.h"

namespace {

// Versions are 16.16 fixed-point numbers, so 0x00010000 is 1.0.
constexpr OB_UInt32 kVersion1 = 0x00010000;
constexpr OB_UInt32 kVersion2 = 0x00020000;
constexpr OB_UInt32 kVersion3 = 0x00030000;
// Marks an absent control point. The 'bsln' and 'opbd' checks pass over it, while 'lcar' checks
// each number as a real point.
constexpr OB_UInt16 kNoPoint = 0xFFFF;

// ---- 'feat' -------------------------------------------------------------------------------

constexpr OB_UInt32 kFeatHeaderSize = 12, kFeatNameSize = 12, kFeatSettingSize = 4;
constexpr OB_UInt16 kFeatExclusive = 0x8000;
constexpr OB_UInt16 kFeatNameMin = 255, kFeatNameMax = 32768;

// Checks one feature's settings, 4 bytes each, with the offset counted from the table start. In an
// exclusive feature each setting number must be odd: 3 passes, 2 fails.
void FeatCheckSettings(const OB_Byte* table, const OB_Byte* limit, OB_UInt32 offset,
                       OB_UInt16 count, bool exclusive, GXV_Validator gxvalid) {
  // The whole array is tested against the limit before the pointer is formed; the 64-bit product
  // cannot overflow for a 16-bit count.
  if (!ob::Fits(table, offset, static_cast<OB_UInt64>(count) * kFeatSettingSize, limit))
    GXV_Fail(gxvalid, OB_Err_Invalid_Table);
  const OB_Byte* p = table + offset;
  for (OB_UInt32 i = 0; i < count; i++, p += kFeatSettingSize) {
    OB_UInt16 setting = ob::PeekU16(p), name = ob::PeekU16(p + 2);
    GXV_Check_Name_Record(name, kFeatNameMin, kFeatNameMax, gxvalid);
    if (exclusive && setting % 2 == 0) GXV_Fail(gxvalid, OB_Err_Invalid_Table);
  }
}

// ---- 'bsln' -------------------------------------------------------------------------------

constexpr OB_UInt32 kBslnHeaderSize = 8;
constexpr OB_UInt16 kBaselines = 32;
constexpr OB_UInt32 kBslnDeltasSize = 2 * kBaselines;
// A glyph index followed by 32 point numbers, 66 bytes in all. The delta form has no glyph index
// and takes 64.
constexpr OB_UInt32 kBslnPointsSize = 2 + 2 * kBaselines;

// Carries the point array to BslnCheckValue, which gets nothing but the validator. It stays null
// for the distance formats and so switches the point test off.
struct BslnData {
  const OB_Byte* points;  // the 32 control points of formats 2 and 3
};

void BslnCheckValue(OB_UInt16 /*glyph*/, GXV_LookupValueDesc value, GXV_Validator gxvalid) {
  // The range test must come first, since the value then indexes the 32 points. Baseline 3 reads
  // the word at points + 6, and a glyph may not be mapped to a baseline whose point is absent.
  if (value.u >= kBaselines) GXV_Fail(gxvalid, OB_Err_Invalid_Table);
  const BslnData* data = static_cast<const BslnData*>(gxvalid->table_data);
  if (data->points && ob::PeekU16(data->points + 2 * value.u) == kNoPoint)
    GXV_Fail(gxvalid, OB_Err_Invalid_Table);
}

// Points that are present must exist on the reference glyph, and the default baseline must have
// one. The caller has already made sure that default_baseline is below 32; without that the last
// read could leave the array.
void BslnCheckPoints(const OB_Byte* p, const OB_Byte* limit, OB_UInt16 default_baseline,
                     GXV_Validator gxvalid) {
  GXV_Limit_Check(p, kBslnPointsSize, limit, gxvalid);
  OB_UInt16 glyph = ob::PeekU16(p);
  GXV_Check_Glyph(glyph, gxvalid);
  for (OB_UInt32 i = 0; i < kBaselines; i++) {
    OB_UInt16 point = ob::PeekU16(p + 2 + 2 * i);
    if (point != kNoPoint) GXV_Check_Contour_Point(glyph, point, gxvalid);
  }
  if (ob::PeekU16(p + 2 + 2 * default_baseline) == kNoPoint)
    GXV_Fail(gxvalid, OB_Err_Invalid_Table);
}

// ---- 'trak' -------------------------------------------------------------------------------

constexpr OB_UInt32 kTrakHeaderSize = 12, kTrakDataHeaderSize = 8, kTrakEntrySize = 8;
constexpr OB_UInt16 kTrakNameMin = 256, kTrakNameMax = 32767;

// One direction's track data; answers the end of its furthest part.
const OB_Byte* TrakCheckData(const OB_Byte* table, const OB_Byte* data, const OB_Byte* limit,
                             GXV_Validator gxvalid) {
  GXV_Limit_Check(data, kTrakDataHeaderSize, limit, gxvalid);
  OB_UInt16 n_tracks = ob::PeekU16(data), n_sizes = ob::PeekU16(data + 2);
  // Both this offset and those of the track values count from the start of the table, not from
  // this direction's data.
  OB_UInt32 size_offset = ob::PeekU32(data + 4);
  const OB_Byte* tracks = data + kTrakDataHeaderSize;
  const OB_UInt64 tracks_size = static_cast<OB_UInt64>(n_tracks) * kTrakEntrySize;
  GXV_Limit_Check(tracks, tracks_size, limit, gxvalid);
  // Tracks the lowest and highest value offset, so that the value rows can be registered as one
  // block. Each row has one 16-bit value per size.
  OB_UInt16 min_offset = 0xFFFF, max_offset = 0;
  for (OB_UInt32 i = 0; i < n_tracks; i++) {
    const OB_Byte* p = tracks + i * kTrakEntrySize;
    GXV_Check_Name_Record(ob::PeekU16(p + 4), kTrakNameMin, kTrakNameMax, gxvalid);
    OB_UInt16 offset = ob::PeekU16(p + 6);
    if (offset < min_offset) min_offset = offset;
    if (offset > max_offset) max_offset = offset;
  }
  const OB_UInt64 sizes_size = static_cast<OB_UInt64>(n_sizes) * 4;
  if (!ob::Fits(table, size_offset, sizes_size, limit)) GXV_Fail(gxvalid, OB_Err_Invalid_Table);
  GXV_Range_Set ranges = {};
  GXV_Range_Register(&ranges, data, kTrakDataHeaderSize, "trackData header");
  GXV_Range_Register(&ranges, tracks, static_cast<OB_UInt32>(tracks_size), "trackTable");
  GXV_Range_Register(&ranges, table + size_offset, static_cast<OB_UInt32>(sizes_size), "sizeTable");
  const OB_Byte* end = tracks + tracks_size;
  if (table + size_offset + sizes_size > end) end = table + size_offset + sizes_size;
  // Without tracks min_offset is still 0xFFFF, and the subtraction below would wrap. With 2 sizes
  // and row offsets 60, 64 and 68, the block runs from 60 to 68 + 4 = 72.
  if (n_tracks != 0) {
    const OB_UInt64 values_end = static_cast<OB_UInt64>(max_offset) + 2 * n_sizes;
    if (!ob::Fits(table, 0, values_end, limit)) GXV_Fail(gxvalid, OB_Err_Invalid_Table);
    GXV_Range_Register(&ranges, table + min_offset, static_cast<OB_UInt32>(values_end - min_offset),
                       "trackValues");
    if (table + values_end > end) end = table + values_end;
  }
  // The header, tracks, sizes and values of this direction may not overlap. The end returned
  // afterwards lets the caller compare the two directions as whole blocks.
  GXV_Ranges_Check_Disjoint(&ranges, gxvalid);
  return end;
}

// ---- 'just' -------------------------------------------------------------------------------

constexpr OB_UInt32 kJustHeaderSize = 10, kJustDirectionHeaderSize = 6;
constexpr OB_UInt32 kJustClusterRecordSize = 24, kJustActionHeaderSize = 8;
constexpr OB_UInt32 kJustClassHeaderSize = 8;

// Collects the largest value of the glyph lookup, which JustCheckDirection uses as the offset of
// the last cluster to visit.
struct JustData {
  OB_UInt16 max_value;
};

void JustKeepMax(OB_UInt16 /*glyph*/, GXV_LookupValueDesc value, GXV_Validator gxvalid) {
  JustData* data = static_cast<JustData*>(gxvalid->table_data);
  if (value.u > data->max_value) data->max_value = value.u;
}

// Puts no rule on the entries of the class table; the state machine check still needs an entry
// callback for it.
void JustAcceptEntry(OB_UInt16, OB_UInt16, GXV_StateTable_GlyphOffsetDesc, const OB_Byte*,
                     const OB_Byte*, GXV_Validator) {}

// Size of each action type's data; -1 for an unknown type.
OB_Int32 JustActionDataSize(OB_UInt16 type) {
  enum : OB_UInt16 {
    kDecomposition = 0,
    kUnconditionalAdd = 1,
    kConditionalAdd = 2,
    kStretch = 3,
    kDuctile = 4,
    kRepeatedAdd = 5,
  };
  switch (type) {
    case kDecomposition:
      // The last 2 of these 12 bytes are the glyph count that JustCheckPostCompensation reads at
      // body + 10.
      return 12;
    case kUnconditionalAdd:
      return 2;
    case kConditionalAdd:
      return 8;
    case kStretch:
      return 0;
    case kDuctile:
      return 16;
    case kRepeatedAdd:
      return 4;
  }
  return -1;
}

// The post-compensation table: a lookup, then an action list. Answers its size.
OB_UInt64 JustCheckPostCompensation(const OB_Byte* start, const OB_Byte* limit,
                                    GXV_Validator gxvalid) {
  // Takes out JustKeepMax, which JustCheckDirection has set: the values of this lookup are not
  // cluster offsets. The sign setting is kept from there.
  gxvalid->lookupval_func = nullptr;
  gxvalid->lookupfmt4_trans = GXV_Lookup_Fmt4_Value;
  GXV_Check_Lookup(start, limit, gxvalid);
  // The action list follows the lookup directly, so its place is known only from the length the
  // lookup check has just stored.
  const OB_Byte* p = start + gxvalid->subtable_length;
  GXV_Limit_Check(p, 4, limit, gxvalid);
  OB_UInt32 count = ob::PeekU32(p);
  p += 4;
  for (OB_UInt32 i = 0; i < count; i++) {
    GXV_Limit_Check(p, kJustActionHeaderSize, limit, gxvalid);
    OB_UInt16 type = ob::PeekU16(p + 2);
    OB_UInt32 length = ob::PeekU32(p + 4);
    // A record holds at least its own header, so every step moves on.
    if (length < kJustActionHeaderSize) GXV_Fail(gxvalid, OB_Err_Invalid_Table);
    OB_Int32 size = JustActionDataSize(type);
    if (size < 0) GXV_Fail(gxvalid, OB_Err_Invalid_Table);
    const OB_Byte* body = p + kJustActionHeaderSize;
    GXV_Limit_Check(body, static_cast<OB_UInt64>(size), limit, gxvalid);
    // A decomposition is the one action here with a variable tail: its fixed data ends in a glyph
    // count, and that many 16-bit glyphs follow.
    if (type == 0) {
      OB_UInt16 glyphs = ob::PeekU16(body + size - 2);
      GXV_Limit_Check(body + size, static_cast<OB_UInt64>(glyphs) * 2, limit, gxvalid);
    }
    GXV_Limit_Check(p, length, limit, gxvalid);
    p += length;
  }
  return static_cast<OB_UInt64>(p - start);
}

// One direction's justification data; answers the size of its own header and lookup.
OB_UInt32 JustCheckDirection(const OB_Byte* table, const OB_Byte* data, const OB_Byte* limit,
                             GXV_Validator gxvalid) {
  GXV_Limit_Check(data, kJustDirectionHeaderSize, limit, gxvalid);
  OB_UInt16 class_offset = ob::PeekU16(data), wdc_offset = ob::PeekU16(data + 2),
            pc_offset = ob::PeekU16(data + 4);
  JustData just = {0};
  gxvalid->table_data = &just;
  gxvalid->lookupval_sign = GXV_LOOKUPVALUE_UNSIGNED;
  gxvalid->lookupval_func = JustKeepMax;
  gxvalid->lookupfmt4_trans = GXV_Lookup_Fmt4_Value;
  GXV_Check_Lookup(data + kJustDirectionHeaderSize, limit, gxvalid);
  // Kept in a local because the post-compensation lookup overwrites subtable_length, and the
  // return value still needs it.
  const OB_UInt32 lookup_length = gxvalid->subtable_length;
  GXV_Range_Set ranges = {};
  GXV_Range_Register(&ranges, data + kJustDirectionHeaderSize, lookup_length, "lookup");

  if (wdc_offset != 0) {
    const OB_Byte* start = table + wdc_offset;
    // Makes sure that the last cluster starts inside the table, so that end is a usable pointer.
    if (!ob::Fits(table, static_cast<OB_UInt64>(wdc_offset) + just.max_value, 1, limit))
      GXV_Fail(gxvalid, OB_Err_Invalid_Offset);
    const OB_Byte* end = start + just.max_value;
    const OB_Byte* p = start;
    // Clusters follow one another, and the one starting at end is still included. With a largest
    // offset of 52, a first cluster of 2 records takes 4 + 48 = 52 bytes, so the one at 52 is read
    // too; with 1 record it ends at 80 and the walk stops. An empty cluster still moves p by 4, so
    // the loop ends.
    while (p <= end) {
      GXV_Limit_Check(p, 4, limit, gxvalid);
      OB_UInt32 count = ob::PeekU32(p);
      p += 4;
      const OB_UInt64 size = static_cast<OB_UInt64>(count) * kJustClusterRecordSize;
      GXV_Limit_Check(p, size, limit, gxvalid);
      p += size;
    }
    GXV_Range_Register(&ranges, start, static_cast<OB_UInt32>(p - start), "widthDeltaClusters");
  }
  if (pc_offset != 0) {
    if (!ob::Fits(table, pc_offset, 0, limit)) GXV_Fail(gxvalid, OB_Err_Invalid_Table);
    OB_UInt64 size = JustCheckPostCompensation(table + pc_offset, limit, gxvalid);
    GXV_Range_Register(&ranges, table + pc_offset, static_cast<OB_UInt32>(size),
                       "postCompensation");
  }
  if (class_offset != 0) {
    const OB_Byte* start = table + class_offset;
    if (!ob::Fits(table, class_offset, kJustClassHeaderSize, limit))
      GXV_Fail(gxvalid, OB_Err_Invalid_Table);
    OB_UInt16 length = ob::PeekU16(start);
    // The length covers the 8-byte header: a shorter one would end before the body.
    if (length < kJustClassHeaderSize) GXV_Fail(gxvalid, OB_Err_Invalid_Table);
    GXV_Limit_Check(start, length, limit, gxvalid);
    // Replaces the whole callback set, so no hook or optdata of an earlier state table check stays
    // active.
    gxvalid->statetable =
        GXV_StateTable_Callbacks{GXV_GLYPHOFFSET_NONE, nullptr, nullptr, nullptr, JustAcceptEntry};
    GXV_Check_State_Machine(start + kJustClassHeaderSize, start + length, gxvalid);
    GXV_Range_Register(&ranges, start, length, "classTable");
  }
  GXV_Ranges_Check_Disjoint(&ranges, gxvalid);
  // The pointer refers to a local of this function and must not outlive it.
  gxvalid->table_data = nullptr;
  return kJustDirectionHeaderSize + lookup_length;
}

// ---- 'opbd' and 'lcar' --------------------------------------------------------------------

constexpr OB_UInt32 kOpbdHeaderSize = 6, kOpbdRecordSize = 8;
constexpr OB_UInt32 kLcarHeaderSize = 6;
// Shared by 'opbd' and 'lcar': the same record layout holds either distances, which are checked
// for space alone, or point numbers, which must exist on the glyph.
enum : OB_UInt16 { kFormatDistances = 0, kFormatControlPoints = 1 };

// State shared by the 'opbd' and 'lcar' callbacks. Lookup values are offsets from table;
// min_offset is used by 'opbd' alone.
struct OffsetTableData {
  const OB_Byte* table;
  OB_UInt16 format;
  OB_UInt16 min_offset;
};

void OpbdCheckValue(OB_UInt16 glyph, GXV_LookupValueDesc value, GXV_Validator gxvalid) {
  OffsetTableData* data = static_cast<OffsetTableData*>(gxvalid->table_data);
  // The callback is given no limit, so the end of the table comes from the validator's root. The
  // record is four 16-bit values, one per side.
  if (!ob::Fits(data->table, value.u, kOpbdRecordSize, gxvalid->root.limit))
    GXV_Fail(gxvalid, OB_Err_Invalid_Table);
  if (data->format == kFormatControlPoints) {
    for (OB_UInt32 i = 0; i < 4; i++) {
      OB_UInt16 point = ob::PeekU16(data->table + value.u + 2 * i);
      if (point != kNoPoint) GXV_Check_Contour_Point(glyph, point, gxvalid);
    }
  }
  // Kept so that GXV_Check_Opbd_Table can tell, once the lookup is done, whether a record starts
  // too early.
  if (value.u < data->min_offset) data->min_offset = value.u;
}

// Works out the value for a glyph inside a format 4 segment. Records lie 8 bytes apart, so the
// result is itself the record's offset and nothing is read: offset 40 and the fourth glyph
// (relative 3) give 64.
GXV_LookupValueDesc OpbdValueOffset(OB_UInt16 relative, OB_UInt16 offset, const OB_Byte*,
                                    GXV_Validator) {
  GXV_LookupValueDesc v;
  v.u = static_cast<OB_UInt16>(offset + kOpbdRecordSize * relative);
  v.s = static_cast<OB_Int16>(v.u);
  return v;
}

void LcarCheckValue(OB_UInt16 glyph, GXV_LookupValueDesc value, GXV_Validator gxvalid) {
  OffsetTableData* data = static_cast<OffsetTableData*>(gxvalid->table_data);
  if (!ob::Fits(data->table, value.u, 2, gxvalid->root.limit))
    GXV_Fail(gxvalid, OB_Err_Invalid_Table);
  const OB_Byte* p = data->table + value.u;
  // The count must fit before it is read, and the values it announces before the loop reads them.
  OB_UInt16 count = ob::PeekU16(p);
  GXV_Limit_Check(p + 2, static_cast<OB_UInt64>(count) * 2, gxvalid->root.limit, gxvalid);
  if (data->format == kFormatControlPoints)
    for (OB_UInt32 i = 0; i < count; i++)
      GXV_Check_Contour_Point(glyph, ob::PeekU16(p + 2 + 2 * i), gxvalid);
}

// Unlike OpbdValueOffset, this reads the value from the table, since caret records vary in length
// and can't be found by multiplying. Offset 30 and relative 2 read the word at 34, which is the
// offset of that glyph's caret record. The word is checked here, the record later in
// LcarCheckValue.
GXV_LookupValueDesc LcarValueOffset(OB_UInt16 relative, OB_UInt16 offset, const OB_Byte*,
                                    GXV_Validator gxvalid) {
  const OffsetTableData* data = static_cast<const OffsetTableData*>(gxvalid->table_data);
  const OB_UInt64 at = static_cast<OB_UInt64>(offset) + 2 * static_cast<OB_UInt64>(relative);
  if (!ob::Fits(data->table, at, 2, gxvalid->root.limit)) GXV_Fail(gxvalid, OB_Err_Invalid_Table);
  GXV_LookupValueDesc v;
  v.u = ob::PeekU16(data->table + at);
  v.s = static_cast<OB_Int16>(v.u);
  return v;
}

// ---- 'prop' -------------------------------------------------------------------------------

constexpr OB_UInt32 kPropHeaderSize = 8;
constexpr OB_UInt16 kPropFloater = 0x8000, kPropComplementBracket = 0x1000;
constexpr OB_UInt16 kPropBracketOffsetShift = 8, kPropBracketOffsetMask = 0xF;
constexpr OB_UInt16 kPropBracketSign = 0x8, kPropBracketMagnitude = 0x7;
constexpr OB_UInt16 kPropAttachRight = 0x80, kPropReserved = 0x60, kPropDirectionMask = 0x1F;
constexpr OB_UInt16 kPropMaxDirection = 11;

// Hands the table version to PropCheckValue, as some property bits are allowed in later versions
// alone.
struct PropData {
  OB_UInt32 version;
};

// Checks one property word, either a glyph's own or the table default, which is passed with glyph
// 0.
void PropCheckProperty(OB_UInt16 glyph, OB_UInt16 property, OB_UInt32 version,
                       GXV_Validator gxvalid) {
  // A floater must have no advance, which can be seen only by loading the glyph, so a missing face
  // or a failed load is an error too. Glyph 0 is left out, which also exempts the default
  // properties.
  if ((property & kPropFloater) && glyph != 0) {
    OB_Face face = gxvalid->face;
    if (!face || KZ_OB_Load_Glyph(face, glyph, OB_LOAD_IGNORE_TRANSFORM) != OB_Err_Ok ||
        !face->glyph)
      GXV_Fail(gxvalid, OB_Err_Invalid_Glyph_Index);
    if (face->glyph->advance.x != 0 || face->glyph->advance.y != 0)
      GXV_Fail(gxvalid, OB_Err_Invalid_Table);
  }
  if (property & kPropComplementBracket) {
    // The mask also drops the flag bit itself, which the shift brings down to 0x10. Property
    // 0x1300 on glyph 40 gives offset 3, so glyph 43 must exist. An offset of 0 would make the
    // glyph its own complement and fails.
    OB_UInt16 offset = (property >> kPropBracketOffsetShift) & kPropBracketOffsetMask;
    if (offset == 0) GXV_Fail(gxvalid, OB_Err_Invalid_Table);
    if (!(offset & kPropBracketSign))
      GXV_Check_Glyph(static_cast<OB_UInt16>(glyph + offset), gxvalid);
    else if (glyph <= (offset & kPropBracketMagnitude) + 1)
      GXV_Fail(gxvalid, OB_Err_Invalid_Table);
  }
  // Attaching on the right needs version 2 or later: 0x0080 fails in version 1.
  if ((property & kPropAttachRight) && version == kVersion1)
    GXV_Fail(gxvalid, OB_Err_Invalid_Table);
  if (property & kPropReserved) GXV_Fail(gxvalid, OB_Err_Invalid_Table);
  // Directions above 11 are refused in versions 1 and 2 but left open in version 3, so property
  // 0x000C passes there alone.
  if ((property & kPropDirectionMask) > kPropMaxDirection &&
      (version == kVersion1 || version == kVersion2))
    GXV_Fail(gxvalid, OB_Err_Invalid_Table);
}

void PropCheckValue(OB_UInt16 glyph, GXV_LookupValueDesc value, GXV_Validator gxvalid) {
  const PropData* data = static_cast<const PropData*>(gxvalid->table_data);
  PropCheckProperty(glyph, value.u, data->version, gxvalid);
}

}  // namespace

void GXV_Check_Feat_Table(const OB_Byte* table, const OB_Byte* limit, GXV_Validator gxvalid) {
  GXV_Limit_Check(table, kFeatHeaderSize, limit, gxvalid);
  if (ob::PeekU32(table) != kVersion1) GXV_Fail(gxvalid, OB_Err_Invalid_Table);
  OB_UInt16 count = ob::PeekU16(table + 4);
  // Settings may not start inside the feature names. With 3 features the names end at 12 + 36 =
  // 48, so a setting offset of 44 fails.
  const OB_UInt64 names_end = kFeatHeaderSize + static_cast<OB_UInt64>(count) * kFeatNameSize;
  for (OB_UInt32 i = 0; i < count; i++) {
    const OB_Byte* p = table + kFeatHeaderSize + static_cast<OB_UInt64>(i) * kFeatNameSize;
    GXV_Limit_Check(p, kFeatNameSize, limit, gxvalid);
    OB_UInt16 n_settings = ob::PeekU16(p + 2);
    OB_UInt32 setting_offset = ob::PeekU32(p + 4);
    OB_UInt16 flags = ob::PeekU16(p + 8), name = ob::PeekU16(p + 10);
    if (setting_offset < names_end) GXV_Fail(gxvalid, OB_Err_Invalid_Offset);
    GXV_Check_Name_Record(name, kFeatNameMin, kFeatNameMax, gxvalid);
    FeatCheckSettings(table, limit, setting_offset, n_settings, (flags & kFeatExclusive) != 0,
                      gxvalid);
  }
  // Reports the whole table as used, not the end of the furthest settings array.
  gxvalid->subtable_length = static_cast<OB_UInt32>(limit - table);
}

void GXV_Check_Bsln_Table(const OB_Byte* table, const OB_Byte* limit, GXV_Validator gxvalid) {
  enum : OB_UInt16 { kDistanceNoMap = 0, kDistanceMap = 1, kPointNoMap = 2, kPointMap = 3 };
  GXV_Limit_Check(table, kBslnHeaderSize, limit, gxvalid);
  OB_UInt32 version = ob::PeekU32(table);
  OB_UInt16 format = ob::PeekU16(table + 4), default_baseline = ob::PeekU16(table + 6);
  // The baseline test has to come before BslnCheckPoints, which uses the number as an index.
  if (version != kVersion1 || format > kPointMap || default_baseline >= kBaselines)
    GXV_Fail(gxvalid, OB_Err_Invalid_Table);
  const OB_Byte* p = table + kBslnHeaderSize;
  BslnData data = {nullptr};
  gxvalid->table_data = &data;
  if (format == kDistanceNoMap || format == kDistanceMap) {
    GXV_Limit_Check(p, kBslnDeltasSize, limit, gxvalid);
    p += kBslnDeltasSize;
  } else {
    BslnCheckPoints(p, limit, default_baseline, gxvalid);
    // Skips the glyph index, so that BslnCheckValue can index the points directly by baseline.
    data.points = p + 2;
    p += kBslnPointsSize;
  }
  if (format == kDistanceMap || format == kPointMap) {
    // GXV_Check_Lookup takes its rules from these validator fields and from table_data. They keep
    // the settings of the previous table, so each caller must set them before the call.
    gxvalid->lookupval_sign = GXV_LOOKUPVALUE_UNSIGNED;
    gxvalid->lookupval_func = BslnCheckValue;
    gxvalid->lookupfmt4_trans = GXV_Lookup_Fmt4_Value;
    GXV_Check_Lookup(p, limit, gxvalid);
  }
  gxvalid->table_data = nullptr;
}

void GXV_Check_Trak_Table(const OB_Byte* table, const OB_Byte* limit, GXV_Validator gxvalid) {
  GXV_Limit_Check(table, kTrakHeaderSize, limit, gxvalid);
  OB_UInt32 version = ob::PeekU32(table);
  OB_UInt16 format = ob::PeekU16(table + 4),
            offsets[2] = {ob::PeekU16(table + 6), ob::PeekU16(table + 8)};
  OB_UInt16 reserved = ob::PeekU16(table + 10);
  if (version != kVersion1 || format != 0 || reserved != 0) GXV_Fail(gxvalid, OB_Err_Invalid_Table);
  // Both offsets must be multiples of 4; 0, for an absent direction, passes as well.
  for (OB_UInt16 offset : offsets)
    if (offset % 4 != 0) GXV_Fail(gxvalid, OB_Err_Invalid_Offset);
  GXV_Range_Set blocks = {};
  const char* names[2] = {"horizData", "vertData"};
  for (int i = 0; i < 2; i++) {
    if (offsets[i] == 0) continue;
    // A size of 0 tests just the starting point; TrakCheckData then checks the header and what
    // follows.
    if (!ob::Fits(table, offsets[i], 0, limit)) GXV_Fail(gxvalid, OB_Err_Invalid_Table);
    const OB_Byte* data = table + offsets[i];
    const OB_Byte* end = TrakCheckData(table, data, limit, gxvalid);
    GXV_Range_Register(&blocks, data, static_cast<OB_UInt32>(end - data), names[i]);
  }
  GXV_Ranges_Check_Disjoint(&blocks, gxvalid);
}

void GXV_Check_Just_Table(const OB_Byte* table, const OB_Byte* limit, GXV_Validator gxvalid) {
  GXV_Limit_Check(table, kJustHeaderSize, limit, gxvalid);
  OB_UInt32 version = ob::PeekU32(table);
  OB_UInt16 format = ob::PeekU16(table + 4),
            offsets[2] = {ob::PeekU16(table + 6), ob::PeekU16(table + 8)};
  if (version != kVersion1 || format != 0) GXV_Fail(gxvalid, OB_Err_Invalid_Table);
  GXV_Range_Set blocks = {};
  // Registering the header catches offsets that point back into it: a direction at 8 would overlap
  // bytes 0 to 9.
  GXV_Range_Register(&blocks, table, kJustHeaderSize, "header");
  const char* names[2] = {"horizData", "vertData"};
  for (int i = 0; i < 2; i++) {
    if (offsets[i] == 0) continue;
    if (!ob::Fits(table, offsets[i], 0, limit)) GXV_Fail(gxvalid, OB_Err_Invalid_Table);
    OB_UInt32 size = JustCheckDirection(table, table + offsets[i], limit, gxvalid);
    GXV_Range_Register(&blocks, table + offsets[i], size, names[i]);
  }
  GXV_Ranges_Check_Disjoint(&blocks, gxvalid);
}

void GXV_Check_Opbd_Table(const OB_Byte* table, const OB_Byte* limit, GXV_Validator gxvalid) {
  GXV_Limit_Check(table, kOpbdHeaderSize, limit, gxvalid);
  OB_UInt32 version = ob::PeekU32(table);
  OB_UInt16 format = ob::PeekU16(table + 4);
  if (version != kVersion1 || format > kFormatControlPoints)
    GXV_Fail(gxvalid, OB_Err_Invalid_Table);
  // The minimum starts at the highest 16-bit value so that the first record seen replaces it.
  OffsetTableData data = {table, format, 0xFFFF};
  gxvalid->table_data = &data;
  gxvalid->lookupval_sign = GXV_LOOKUPVALUE_UNSIGNED;
  gxvalid->lookupval_func = OpbdCheckValue;
  gxvalid->lookupfmt4_trans = OpbdValueOffset;
  GXV_Check_Lookup(table + kOpbdHeaderSize, limit, gxvalid);
  // Records must lie behind the header and the lookup: with a 30-byte lookup none may start before
  // 36. This uses the length the lookup check has just stored, so no other check may come between.
  if (data.min_offset < kOpbdHeaderSize + gxvalid->subtable_length)
    GXV_Fail(gxvalid, OB_Err_Invalid_Offset);
  gxvalid->table_data = nullptr;
}

void GXV_Check_Prop_Table(const OB_Byte* table, const OB_Byte* limit, GXV_Validator gxvalid) {
  GXV_Limit_Check(table, kPropHeaderSize, limit, gxvalid);
  OB_UInt32 version = ob::PeekU32(table);
  OB_UInt16 format = ob::PeekU16(table + 4), default_properties = ob::PeekU16(table + 6);
  if ((version != kVersion1 && version != kVersion2 && version != kVersion3) || format > 1)
    GXV_Fail(gxvalid, OB_Err_Invalid_Table);
  // Checked in both formats, as format 0 has no lookup and consists of this word alone.
  PropCheckProperty(0, default_properties, version, gxvalid);
  if (format == 1) {
    PropData data = {version};
    gxvalid->table_data = &data;
    gxvalid->lookupval_sign = GXV_LOOKUPVALUE_UNSIGNED;
    gxvalid->lookupval_func = PropCheckValue;
    gxvalid->lookupfmt4_trans = GXV_Lookup_Fmt4_Value;
    GXV_Check_Lookup(table + kPropHeaderSize, limit, gxvalid);
    gxvalid->table_data = nullptr;
  }
}

void GXV_Check_Lcar_Table(const OB_Byte* table, const OB_Byte* limit, GXV_Validator gxvalid) {
  GXV_Limit_Check(table, kLcarHeaderSize, limit, gxvalid);
  OB_UInt32 version = ob::PeekU32(table);
  OB_UInt16 format = ob::PeekU16(table + 4);
  if (version != kVersion1 || format > kFormatControlPoints)
    GXV_Fail(gxvalid, OB_Err_Invalid_Table);
  OffsetTableData data = {table, format, 0};
  // Must be set before the lookup runs: LcarValueOffset reads the table pointer through it while
  // values are still being worked out, even before LcarCheckValue is called.
  gxvalid->table_data = &data;
  gxvalid->lookupval_sign = GXV_LOOKUPVALUE_UNSIGNED;
  gxvalid->lookupval_func = LcarCheckValue;
  gxvalid->lookupfmt4_trans = LcarValueOffset;
  GXV_Check_Lookup(table + kLcarHeaderSize, limit, gxvalid);
  gxvalid->table_data = nullptr;
}

#endif
