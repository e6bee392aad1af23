/* Stand-in for the host's system-services library: the calls the engine imports,
   plus controls that tests use to steer it. */
#ifndef MERID_H
#define MERID_H

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

#define MERID_API __attribute__((visibility("default")))

/* Host interface used by the engine. */
MERID_API int SM_create_area(const char* name, int size);
MERID_API void* SM_alloc_in_area(int area, size_t size);
MERID_API void* SM_realloc_in_area(int area, void* block, size_t new_size);
MERID_API void SM_free_in_area(int area, void* block);
MERID_API void* SM_alloc_persistent(size_t size);
MERID_API void* SM_realloc_persistent(void* block, size_t new_size);
MERID_API void SM_free(void* block);
MERID_API __attribute__((noreturn)) void ERROR_internal(const char* file, int line,
                                                        const char* format, ...);
MERID_API extern int MACH__checking_level;

#define SM_INVALID_AREA_ID (-1)
#define SM_NULL_AREA_ID (-2)

/* Test controls (not part of the host's interface). */
MERID_API void merid_test_reset(void);
/* Result of every later SM_create_area; 0 restores the normal answer. */
MERID_API void merid_test_set_create_result(int area_id);
MERID_API int merid_test_create_calls(void);
MERID_API const char* merid_test_last_area_name(void);
MERID_API int merid_test_last_area_size(void);
MERID_API int merid_test_last_alloc_area(void);
/* Fail the n-th allocation or reallocation from now on (1 = the next); 0 disables. */
MERID_API void merid_test_fail_nth_alloc(long n);
MERID_API long merid_test_alloc_calls(void);
MERID_API long merid_test_live_blocks(void);

#ifdef __cplusplus
}
#endif

#endif
