/* Stand-in for the host's system-services library, backed by the C runtime. */
#include "merid.h"

#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

/* Serves area and persistent allocations from the C heap while recording what callers asked for.
   Requests for memory pass through should_fail, which counts them and can inject one failure, and
   the shared do_ helpers keep the number of live blocks. Area ids are only recorded; they do not
   separate memory. */
int MACH__checking_level = 0;

static int g_create_result = 0;
static int g_create_calls = 0;
static int g_next_area = 1;
static char g_last_name[64];
static int g_last_size = -1;
static int g_last_alloc_area = 0;
static long g_fail_nth = 0;
static long g_alloc_calls = 0;
static long g_live = 0;

/* The live-block count and the next area id carry on, since blocks allocated earlier can still be
   freed after a reset. */
void merid_test_reset(void) {
  g_create_result = 0;
  g_create_calls = 0;
  g_last_name[0] = 0;
  g_last_size = -1;
  g_fail_nth = 0;
  g_alloc_calls = 0;
}

void merid_test_set_create_result(int area_id) { g_create_result = area_id; }
int merid_test_create_calls(void) { return g_create_calls; }
const char* merid_test_last_area_name(void) { return g_last_name; }
int merid_test_last_area_size(void) { return g_last_size; }
int merid_test_last_alloc_area(void) { return g_last_alloc_area; }
void merid_test_fail_nth_alloc(long n) { g_fail_nth = n; }
long merid_test_alloc_calls(void) { return g_alloc_calls; }
long merid_test_live_blocks(void) { return g_live; }

static int should_fail(void) {
  g_alloc_calls++;
  if (g_fail_nth > 0) {
    /* With 3 set, two requests pass and the third fails; the counter is then 0, which turns
       injection off. */
    if (--g_fail_nth == 0) return 1;
  }
  return 0;
}

int SM_create_area(const char* name, int size) {
  g_create_calls++;
  snprintf(g_last_name, sizeof g_last_name, "%s", name ? name : "");
  g_last_size = size;
  if (g_create_result != 0) return g_create_result;
  return g_next_area++;
}

static void* do_alloc(size_t size) {
  if (should_fail()) return NULL;
  /* malloc(0) may return null, which a caller would take for a failure. */
  void* p = malloc(size ? size : 1);
  if (p) g_live++;
  return p;
}

static void* do_realloc(void* block, size_t size) {
  if (should_fail()) return NULL;
  if (!block) return do_alloc(size);
  /* Resizing leaves the live count as it was, and a failed realloc keeps the old block valid. */
  return realloc(block, size ? size : 1);
}

static void do_free(void* block) {
  if (!block) return;
  g_live--;
  free(block);
}

void* SM_alloc_in_area(int area, size_t size) {
  g_last_alloc_area = area;
  return do_alloc(size);
}
void* SM_realloc_in_area(int area, void* block, size_t new_size) {
  g_last_alloc_area = area;
  return do_realloc(block, new_size);
}
void SM_free_in_area(int area, void* block) {
  (void)area;
  do_free(block);
}
void* SM_alloc_persistent(size_t size) { return do_alloc(size); }
void* SM_realloc_persistent(void* block, size_t new_size) { return do_realloc(block, new_size); }
void SM_free(void* block) { do_free(block); }

void ERROR_internal(const char* file, int line, const char* format, ...) {
  va_list ap;
  fprintf(stderr, "ERROR_internal %s:%d: ", file ? file : "?", line);
  va_start(ap, format);
  vfprintf(stderr, format, ap);
  va_end(ap);
  fflush(stderr);
  abort();
}
