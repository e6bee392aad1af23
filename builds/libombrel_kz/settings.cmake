# Settings of the "libombrel_kz" deliverable; builds/ombrel_build.h.in turns them into its
# ombrel_build.h.
set(OMBREL_LEVEL Older)
set(OMBREL_ALLOCATOR Area)
set(OMBREL_PREFIXED_EXPORTS true)
set(OMBREL_VERSION_MAJOR 2)
set(OMBREL_VERSION_MINOR 3)
set(OMBREL_VERSION_PATCH 4)
set(OMBREL_MAX_MODULES 32)
set(OMBREL_MAX_REQUIRES 0x20003)
set(OMBREL_RENDER_POOL_SIZE 16384)
set(OMBREL_HAS_BYTECODE_INTERPRETER 0)
