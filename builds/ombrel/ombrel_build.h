// Configuration of the "ombrel" deliverable.
#ifndef OMBREL_BUILDS_OMBREL_OMBREL_BUILD_H
#define OMBREL_BUILDS_OMBREL_OMBREL_BUILD_H
// Exports that only the current level offers are compiled under this switch.
#define OMBREL_LEVEL_CURRENT 1
namespace ombrel::build {
inline constexpr const char* kDeliverable = "ombrel";
inline constexpr Level kLevel = Level::Current;
inline constexpr Allocator kAllocator = Allocator::Area;
inline constexpr bool kPrefixedExports = true;
// Version the library reports (the older level sets it in KZ_OB_Init_Ombrel).
inline constexpr int kVersionMajor = 2;
inline constexpr int kVersionMinor = 3;
inline constexpr int kVersionPatch = 12;
inline constexpr unsigned kMaxModules = 32;
inline constexpr int kMaxRequires = 0x20003;  // highest engine version a module may need
inline constexpr int kRenderPoolSize = 16384;
inline constexpr bool kHasBytecodeInterpreter = true;
}  // namespace ombrel::build
// kHasBytecodeInterpreter for the preprocessor: code compiled out where there is
// no interpreter (its exports).
#define OMBREL_HAS_BYTECODE_INTERPRETER 1
#endif
