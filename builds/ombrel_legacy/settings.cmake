# Settings of the "ombrel_legacy" deliverable; builds/ombrel_build.h.in turns them into its
# ombrel_build.h.
set(OMBREL_LEVEL Legacy)
set(OMBREL_ALLOCATOR Malloc)
set(OMBREL_PREFIXED_EXPORTS false)
set(OMBREL_VERSION_MAJOR 0)
set(OMBREL_VERSION_MINOR 0)
set(OMBREL_VERSION_PATCH 0)
set(OMBREL_MAX_MODULES 16)
set(OMBREL_MAX_REQUIRES 0x20000)
set(OMBREL_RENDER_POOL_SIZE 32768)
set(OMBREL_HAS_BYTECODE_INTERPRETER 1)
