// Configuration of the "ombrel_legacy" deliverable.
#ifndef OMBREL_BUILDS_OMBREL_LEGACY_OMBREL_BUILD_H
#define OMBREL_BUILDS_OMBREL_LEGACY_OMBREL_BUILD_H
// Exports that only the current level offers are compiled under this switch.
#define OMBREL_LEVEL_CURRENT 0
namespace ombrel::build {
inline constexpr const char* kDeliverable = "ombrel_legacy";
inline constexpr Level kLevel = Level::Legacy;
inline constexpr Allocator kAllocator = Allocator::Malloc;
inline constexpr bool kPrefixedExports = false;
// Version the library reports (the older level sets it in KZ_OB_Init_Ombrel).
inline constexpr int kVersionMajor = 0;
inline constexpr int kVersionMinor = 0;
inline constexpr int kVersionPatch = 0;
inline constexpr unsigned kMaxModules = 16;
inline constexpr int kMaxRequires = 0x20000;  // highest engine version a module may need
inline constexpr int kRenderPoolSize = 32768;
inline constexpr bool kHasBytecodeInterpreter = true;
}  // namespace ombrel::build
// kHasBytecodeInterpreter for the preprocessor: code compiled out where there is
// no interpreter (its exports).
#define OMBREL_HAS_BYTECODE_INTERPRETER 1
#endif
