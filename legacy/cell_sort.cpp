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

inline OB_Int32 Key(const OB_Gray_Cell& c) {
  return static_cast<OB_Int32>((static_cast<OB_UInt32>(c.y) << 16) + static_cast<OB_UInt32>(c.x));
}

inline void Swap(OB_Gray_Cell& a, OB_Gray_Cell& b) {
  const OB_Gray_Cell t = a;
  a = b;
  b = t;
}

}  // namespace

void OB_Gray_SortCells(OB_Gray_Cell* cells, OB_Int32 count) {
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
      if (Key(*j) < Key(*i)) Swap(*i, *j);
      if (Key(*base) < Key(*i)) Swap(*base, *i);
      if (Key(*j) < Key(*base)) Swap(*base, *j);
      const OB_Int32 pivot = Key(*base);
      for (;;) {
        do i++;
        while (Key(*i) < pivot);
        do j--;
        while (pivot < Key(*j));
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
      for (OB_Gray_Cell* k = i; k > base && Key(k[0]) < Key(k[-1]); k--) Swap(k[0], k[-1]);
    if (depth == 0) break;
    limit = stack[--depth];
    base = stack[--depth];
  }
}

#endif
