// Configuration of the "libombrel" deliverable.
#ifndef OMBREL_BUILDS_LIBOMBREL_OMBREL_BUILD_H
#define OMBREL_BUILDS_LIBOMBREL_OMBREL_BUILD_H
// Exports that only the current level offers are compiled under this switch.
#define OMBREL_LEVEL_CURRENT 0
namespace ombrel::build {
inline constexpr const char* kDeliverable = "libombrel";
inline constexpr Level kLevel = Level::Older;
inline constexpr Allocator kAllocator = Allocator::Persistent;
inline constexpr bool kPrefixedExports = false;
// Version the library reports (the older level sets it in KZ_OB_Init_Ombrel).
inline constexpr int kVersionMajor = 2;
inline constexpr int kVersionMinor = 3;
inline constexpr int kVersionPatch = 4;
inline constexpr unsigned kMaxModules = 32;
inline constexpr int kMaxRequires = 0x20003;  // highest engine version a module may need
inline constexpr int kRenderPoolSize = 16384;
inline constexpr bool kHasBytecodeInterpreter = false;
}  // namespace ombrel::build
// kHasBytecodeInterpreter for the preprocessor: code compiled out where there is
// no interpreter (its exports).
#define OMBREL_HAS_BYTECODE_INTERPRETER 0
#endif
