// Hand-made private dictionaries for the hinter's tests.
#ifndef OMBREL_TESTS_PSHINTER_PRIVATE_DICT_H
#define OMBREL_TESTS_PSHINTER_PRIVATE_DICT_H

#include <initializer_list>

#include "ombrel/type1_tables.h"

namespace pshtest {

// 1000 x 0.039625 (the BlueScale default) in 16.16.
constexpr OB_Fixed kDefaultBlueScale = 2596864;

// The 16.16 scale of a 1000-unit font at ppem pixels: ppem x 64 / 1000 (26.6 per unit).
constexpr OB_Fixed ScaleAt(int ppem) {
  // Adding 500 before the division rounds to the nearest unit: ppem 10 gives 41943040 / 1000,
  // which is 41943. The product is taken in long long because a 32-bit int would overflow from
  // ppem 512 on.
  return static_cast<OB_Fixed>((static_cast<long long>(ppem) * 64 * 65536 + 500) / 1000);
}

template <int N>
OB_Byte Fill(OB_Int16 (&array)[N], std::initializer_list<int> values) {
  // Counts only the values stored, so a list longer than the array is cut and the result never
  // exceeds N. Elements past the count keep their old contents.
  int n = 0;
  for (int v : values)
    if (n < N) array[n++] = static_cast<OB_Int16>(v);
  return static_cast<OB_Byte>(n);
}

struct PrivateDict : PS_PrivateRec {
  // Value-initialising the base zeroes every count, width and table, so a test sets only what it
  // needs. Each setter returns the object for chaining.
  PrivateDict() : PS_PrivateRec{} {
    blue_scale = kDefaultBlueScale;
    blue_shift = 7;
    blue_fuzz = 1;
  }
  PrivateDict& Blues(std::initializer_list<int> v) {
    num_blue_values = Fill(blue_values, v);
    return *this;
  }
  PrivateDict& Others(std::initializer_list<int> v) {
    num_other_blues = Fill(other_blues, v);
    return *this;
  }
  PrivateDict& FamilyBlues(std::initializer_list<int> v) {
    num_family_blues = Fill(family_blues, v);
    return *this;
  }
  PrivateDict& FamilyOthers(std::initializer_list<int> v) {
    num_family_other_blues = Fill(family_other_blues, v);
    return *this;
  }
  PrivateDict& Fuzz(int f) {
    blue_fuzz = f;
    return *this;
  }
  PrivateDict& Shift(int s) {
    blue_shift = s;
    return *this;
  }
  PrivateDict& Scale(OB_Fixed s) {
    blue_scale = s;
    return *this;
  }
  // The standard width is kept apart from the snap list and isn't added to it.
  PrivateDict& StemsH(int standard, std::initializer_list<int> snaps) {
    std_hw = static_cast<OB_UInt16>(standard);
    num_stem_snap_h = Fill(stem_snap_h, snaps);
    return *this;
  }
  PrivateDict& StemsV(int standard, std::initializer_list<int> snaps) {
    std_vw = static_cast<OB_UInt16>(standard);
    num_stem_snap_v = Fill(stem_snap_v, snaps);
    return *this;
  }
};

}  // namespace pshtest

#endif
