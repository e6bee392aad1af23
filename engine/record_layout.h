// Compile-time checks of the records hosts and drivers read by field.
#ifndef OMBREL_ENGINE_RECORD_LAYOUT_H
#define OMBREL_ENGINE_RECORD_LAYOUT_H

#include <stddef.h>

namespace ob {

// True when the offsets, given in declaration order, strictly increase: the fields
// are laid out in the order the record is documented with.
template <size_t... offsets>
constexpr bool Ascending() {
  constexpr size_t at[] = {offsets...};
  for (size_t i = 1; i < sizeof at / sizeof at[0]; i++)
    if (at[i] <= at[i - 1]) return false;
  return true;
}

}  // namespace ob

#endif
