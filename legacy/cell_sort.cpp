// The cell sort of the legacy anti-aliased scan converter: a quicksort with a
// median of three and an explicit stack, insertion sort for short runs.
#include "engine/build_config.h"
#include "legacy/outline_tools.h"

#if OMBREL_LEVEL_LEGACY

namespace {

constexpr OB_Int32 kInsertionLimit = 10;  // partitions shorter than this are sorted by insertion
// The larger part is pushed and the smaller one sorted first, so the stack holds
// at most log2(count) partitions.
constexpr int kStackDepth = 64;
constexpr int kRowShift = 16;

// The level's key: row and column in one 32-bit value, wrapping.
struct NarrowKey {
  OB_Int32 operator()(const OB_Gray_Cell& c) const {
    return static_cast<OB_Int32>((static_cast<OB_UInt32>(c.y) << kRowShift) +
                                 static_cast<OB_UInt32>(c.x));
  }
};

// Row, then column, for any 32-bit values: each biased to an unsigned value,
// the row in the high word.
struct WideKey {
  static OB_UInt64 Biased(OB_Int32 v) {
    return static_cast<OB_UInt32>(v) ^ static_cast<OB_UInt32>(0x80000000u);
  }
  OB_UInt64 operator()(const OB_Gray_Cell& c) const { return (Biased(c.y) << 32) | Biased(c.x); }
};

inline void Swap(OB_Gray_Cell& a, OB_Gray_Cell& b) {
  const OB_Gray_Cell t = a;
  a = b;
  b = t;
}

template <class KeyOf>
void SortCells(OB_Gray_Cell* cells, OB_Int32 count, KeyOf key) {
  if (!cells || count < 2) return;
  OB_Gray_Cell* stack[kStackDepth];
  int depth = 0;
  OB_Gray_Cell* base = cells;
  OB_Gray_Cell* limit = cells + count;
  for (;;) {
    const OB_Int32 length = static_cast<OB_Int32>(limit - base);
    if (length >= kInsertionLimit) {
      Swap(base[0], base[length / 2]);
      OB_Gray_Cell* i = base + 1;
      OB_Gray_Cell* j = limit - 1;
      // The median of the second, first and last cells goes first; the second
      // and last then stop the scans.
      if (key(*j) < key(*i)) Swap(*i, *j);
      if (key(*base) < key(*i)) Swap(*base, *i);
      if (key(*j) < key(*base)) Swap(*base, *j);
      const auto pivot = key(*base);
      for (;;) {
        do i++;
        while (key(*i) < pivot);
        do j--;
        while (pivot < key(*j));
        if (i > j) break;
        Swap(*i, *j);
      }
      Swap(*base, *j);
      // The pivot now sits at j: [base, j) holds no larger key, [j + 1, limit)
      // no smaller one.
      OB_Gray_Cell* upper = j + 1;
      if (j - base > limit - upper) {
        stack[depth++] = base;
        stack[depth++] = j;
        base = upper;
      } else {
        stack[depth++] = upper;
        stack[depth++] = limit;
        limit = j;
      }
      continue;
    }
    for (OB_Gray_Cell* i = base + 1; i < limit; i++)
      for (OB_Gray_Cell* k = i; k > base && key(k[0]) < key(k[-1]); k--) Swap(k[0], k[-1]);
    if (depth == 0) break;
    limit = stack[--depth];
    base = stack[--depth];
  }
}

}  // namespace

void OB_Gray_SortCells(OB_Gray_Cell* cells, OB_Int32 count) {
  SortCells(cells, count, NarrowKey{});
}

void OB_Gray_SortCellsWide(OB_Gray_Cell* cells, OB_Int32 count) {
  SortCells(cells, count, WideKey{});
}

#endif
