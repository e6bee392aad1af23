// The sample exports of the deliverable: a class, a function and a variable.
#include "engine/build_config.h"
#include "ombrel/legacy.h"

#if OMBREL_LEVEL_LEGACY

namespace {
constexpr OB_Int32 kSampleAnswer = 42;
}  // namespace

OB_Int32 nOmbrel = 0;

OB_Int32 fnOmbrel(void) { return kSampleAnswer; }

// The field is left as it is.
COmbrel::COmbrel() {}

COmbrel& COmbrel::operator=(const COmbrel& other) {
  value = other.value;
  return *this;
}

#endif
