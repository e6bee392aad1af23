// Measures the work units the font program and the control value program of
// TrueType faces spend when a size is set up, to check their work budgets
// against real fonts. For every face of every file given (faces the "truetype"
// driver does not open are passed over), for every ppem of the range, a new size
// is set up and glyph 0 loaded hinted, once grayscale and once monochrome (which
// runs the control value program again). One line per face:
//   FILE#INDEX entries E bytes B font WORK/BUDGET cvt WORK/BUDGET @PPEM
// where E is the cvt, storage and twilight entries and B the bytes of the two
// size programs, WORK the largest use over the sizes, BUDGET what those runs
// were given, PPEM where the control value program spent most. A run that ends
// by its budget or in an error is reported on a line of its own, starting with
// "error". The last line gives the largest share of a budget any run used.
//   size_program_work [--ppem FIRST LAST] FILE...
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "engine/objects.h"
#include "ombrel/ombrel.h"
#include "truetype/interpreter_internal.h"

namespace {

constexpr OB_Int32 kHinted = OB_LOAD_NO_BITMAP;
constexpr OB_Int32 kMono = kHinted | OB_LOAD_TARGET_MONO;

// The largest use of one program over the sizes of a face.
struct Use {
  OB_Int64 work = 0, budget = 0;
  int ppem = 0;
  void Add(OB_Int64 w, OB_Int64 b, int at) {
    if (w > work) {
      work = w;
      budget = b;
      ppem = at;
    }
  }
};

// What the interpreter hook records for the face being measured.
struct Recorder {
  Use font, cvt;
  int ppem = 0;
  const char* face_name = "";
  long errors = 0;
  double largest_share = 0;
  const char* largest_at = "";
};

OB_Library g_library = nullptr;
Recorder* g_recorder = nullptr;  // the hook has no argument of its own

OB_Error RecordingRun(void* arg) {
  TT_ExecContext exec = static_cast<TT_ExecContext>(arg);
  const OB_Int32 range = exec->cur_range;
  OB_Error error = KZ_TT_RunIns(exec);
  Recorder* rec = g_recorder;
  if (!rec || (range != TT_CODERANGE_FONT && range != TT_CODERANGE_CVT)) return error;
  (range == TT_CODERANGE_FONT ? rec->font : rec->cvt)
      .Add(exec->work_done, exec->work_budget, rec->ppem);
  if (exec->work_budget > 0) {
    const double share =
        static_cast<double>(exec->work_done) / static_cast<double>(exec->work_budget);
    if (share > rec->largest_share) {
      rec->largest_share = share;
      rec->largest_at = rec->face_name;
    }
  }
  if (error) {
    rec->errors++;
    printf("error %s ppem %d %s program: error %d after %lld of %lld units\n", rec->face_name,
           rec->ppem, range == TT_CODERANGE_FONT ? "font" : "control value",
           static_cast<int>(error), static_cast<long long>(exec->work_done),
           static_cast<long long>(exec->work_budget));
  }
  return error;
}

bool IsTrueType(OB_Face face) {
  return face->driver && strcmp(face->driver->root.clazz->module_name, "truetype") == 0;
}

void MeasureFace(const char* path, OB_Int32 index, int first, int last, Recorder* all) {
  OB_Face face = nullptr;
  if (KZ_OB_New_Face(g_library, path, index, &face)) return;
  if (!IsTrueType(face)) {
    KZ_OB_Done_Face(face);
    return;
  }
  char name[1024];
  snprintf(name, sizeof(name), "%s#%ld", path, static_cast<long>(index));
  Recorder rec;
  rec.face_name = name;
  long long entries = 0;  // of the last size set up
  g_recorder = &rec;
  for (int ppem = first; ppem <= last; ppem++) {
    rec.ppem = ppem;
    // A size of its own for each ppem, so that the font program runs again.
    OB_Size size = nullptr;
    if (KZ_OB_New_Size(face, &size) || KZ_OB_Activate_Size(size) ||
        KZ_OB_Set_Pixel_Sizes(face, 0, static_cast<OB_UInt32>(ppem))) {
      printf("error %s ppem %d: cannot set the size up\n", name, ppem);
      rec.errors++;
      if (size) KZ_OB_Done_Size(size);
      continue;
    }
    KZ_OB_Load_Glyph(face, 0, kHinted);
    KZ_OB_Load_Glyph(face, 0, kMono);
    const TT_SizeRec* tt_size = reinterpret_cast<const TT_SizeRec*>(size);
    entries = static_cast<long long>(tt_size->cvt_size) + tt_size->storage_size +
              tt_size->twilight.n_points;
    KZ_OB_Done_Size(size);
  }
  g_recorder = nullptr;
  SFNT_Face sfnt = reinterpret_cast<SFNT_Face>(face);
  printf("%s entries %lld bytes %lu font %lld/%lld cvt %lld/%lld @%d\n", name, entries,
         static_cast<unsigned long>(sfnt->font_program_size) + sfnt->cvt_program_size,
         static_cast<long long>(rec.font.work), static_cast<long long>(rec.font.budget),
         static_cast<long long>(rec.cvt.work), static_cast<long long>(rec.cvt.budget),
         rec.cvt.ppem);
  all->errors += rec.errors;
  if (rec.largest_share > all->largest_share) {
    all->largest_share = rec.largest_share;
    static char largest[1024];
    snprintf(largest, sizeof(largest), "%s", name);
    all->largest_at = largest;
  }
  KZ_OB_Done_Face(face);
}

}  // namespace

int main(int argc, char** argv) {
  int first = 7, last = 50, arg = 1;
  if (argc > 3 && strcmp(argv[1], "--ppem") == 0) {
    first = atoi(argv[2]);
    last = atoi(argv[3]);
    arg = 4;
  }
  if (arg >= argc || first < 1 || last < first) {
    fprintf(stderr, "usage: size_program_work [--ppem FIRST LAST] FILE...\n");
    return 2;
  }
  if (KZ_OB_Init_Ombrel(&g_library)) return 1;
  KZ_OB_Set_Debug_Hook(g_library, 0, RecordingRun);
  Recorder all;
  for (; arg < argc; arg++) {
    OB_Face probe = nullptr;
    if (KZ_OB_New_Face(g_library, argv[arg], -1, &probe)) continue;
    const OB_Int32 faces = probe->num_faces;
    KZ_OB_Done_Face(probe);
    for (OB_Int32 i = 0; i < faces; i++) MeasureFace(argv[arg], i, first, last, &all);
  }
  printf("largest share of a budget: %.3f (%s); runs ending in an error: %ld\n", all.largest_share,
         all.largest_at, all.errors);
  KZ_OB_Done_Ombrel(g_library);
  return 0;
}
