/* A host as a host is built: only include/ on the include path, only the umbrella
   header, compiled as C and as C++ and linked against the shared deliverable. */
#include "ombrel/ombrel.h"

int main(void) {
  OB_Library library = 0;
  OB_Int32 major = 0, minor = 0, patch = 0;
  if (KZ_OB_Init_Ombrel(&library) != OB_Err_Ok) return 1;
  KZ_OB_Library_Version(library, &major, &minor, &patch);
  if (major != 2) return 2;
  return KZ_OB_Done_Ombrel(library) == OB_Err_Ok ? 0 : 3;
}
