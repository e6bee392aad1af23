// Build-time configuration of the deliverable being compiled. Each deliverable's
// builds/<name>/ombrel_build.h fills these in; behaviour that differs between
// engine levels reads them with `if constexpr` at the one place it differs.
#ifndef OMBREL_ENGINE_BUILD_CONFIG_H
#define OMBREL_ENGINE_BUILD_CONFIG_H

namespace ombrel::build {
enum class Level { Legacy = 0, Older = 1, Current = 2 };
enum class Allocator { Area, Persistent, Malloc };
}  // namespace ombrel::build

#include "ombrel_build.h"

namespace ombrel::build {
inline constexpr bool kCurrent = kLevel == Level::Current;
inline constexpr bool kOlder = kLevel == Level::Older;
inline constexpr bool kLegacy = kLevel == Level::Legacy;
}  // namespace ombrel::build

#endif
