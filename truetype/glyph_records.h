// The layout of 'glyf' records: the header, the flags of a simple glyph's points
// and the component records of a composite glyph, with the one reader of those
// records that the glyph loader and the scan of glyph programs share.
#ifndef OMBREL_TRUETYPE_GLYPH_RECORDS_H
#define OMBREL_TRUETYPE_GLYPH_RECORDS_H

#include "engine/byte_view.h"
#include "ombrel/glyph_slot.h"

namespace tt {

// Contour count (s16) and the bounding box (four s16) open every record.
constexpr OB_UInt32 kGlyphHeaderSize = 10;
// The contour count of a composite glyph; other negative counts are invalid.
constexpr OB_Int16 kCompositeContours = -1;

// Flags of a simple glyph's points.
enum PointFlag : OB_Byte {
  kOnCurve = 0x01,
  kXShortVector = 0x02,  // the x delta is one byte
  kYShortVector = 0x04,
  kRepeatFlag = 0x08,  // the next byte counts further points with the same flags
  // With a short vector: the byte is positive. Without: x repeats the previous
  // point's (no bytes); when clear, the delta is a signed word.
  kXIsSameOrPositive = 0x10,
  kYIsSameOrPositive = 0x20,
};

// Flags of a component record.
enum ComponentFlag : OB_UInt16 {
  kArgsAreWords = 0x1,
  kArgsAreXYValues = 0x2,  // else point numbers: one of the base, one of the component
  kRoundXYToGrid = 0x4,
  kHaveScale = 0x8,
  kMoreComponents = 0x20,
  kHaveXYScale = 0x40,
  kHave2x2 = 0x80,
  kHaveInstructions = 0x100,  // after the last component: a program of the composite
  kUseMyMetrics = 0x200,
  kScaledComponentOffset = 0x800,
};

// Bytes of a component record with these flags: flags, glyph index, the two
// arguments and the transform.
constexpr OB_UInt32 ComponentRecordSize(OB_UInt16 flags) {
  OB_UInt32 size = 4 + ((flags & kArgsAreWords) ? 4 : 2);
  if (flags & kHaveScale)
    size += 2;
  else if (flags & kHaveXYScale)
    size += 4;
  else if (flags & kHave2x2)
    size += 8;
  return size;
}
constexpr OB_UInt32 kMaxComponentRecordSize = ComponentRecordSize(kArgsAreWords | kHave2x2);

// Reads the component record at p, of which `available` bytes are there, into
// sub; returns its size, or 0 when it does not fit. Point numbers are unsigned,
// offsets signed; the transform's 2.14 values become 16.16.
inline OB_UInt32 ReadComponentRecord(const OB_Byte* p, OB_UInt64 available, OB_SubGlyphRec* sub) {
  if (available < 4) return 0;
  const OB_UInt16 flags = ob::PeekU16(p);
  const OB_UInt32 size = ComponentRecordSize(flags);
  if (available < size) return 0;
  sub->flags = flags;
  sub->index = ob::PeekU16(p + 2);
  p += 4;

  const bool offsets = flags & kArgsAreXYValues;
  if (flags & kArgsAreWords) {
    sub->arg1 = offsets ? ob::PeekS16(p) : ob::PeekU16(p);
    sub->arg2 = offsets ? ob::PeekS16(p + 2) : ob::PeekU16(p + 2);
    p += 4;
  } else {
    sub->arg1 = offsets ? static_cast<OB_Int8>(p[0]) : p[0];
    sub->arg2 = offsets ? static_cast<OB_Int8>(p[1]) : p[1];
    p += 2;
  }

  constexpr OB_Fixed kOne = 0x10000;
  auto to_fixed = [](const OB_Byte* q) { return static_cast<OB_Fixed>(ob::PeekS16(q)) * 4; };
  OB_Matrix m = {kOne, 0, 0, kOne};
  if (flags & kHaveScale) {
    m.xx = m.yy = to_fixed(p);
  } else if (flags & kHaveXYScale) {
    m.xx = to_fixed(p);
    m.yy = to_fixed(p + 2);
  } else if (flags & kHave2x2) {
    m.xx = to_fixed(p);
    m.yx = to_fixed(p + 2);
    m.xy = to_fixed(p + 4);
    m.yy = to_fixed(p + 6);
  }
  sub->transform = m;
  return size;
}

}  // namespace tt

#endif
