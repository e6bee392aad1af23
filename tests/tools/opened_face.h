// The opening sequence the dump programs share: a library with the deliverable's
// default modules and one face opened from a path, both closed when the object
// goes out of scope.
#ifndef OMBREL_TESTS_TOOLS_OPENED_FACE_H
#define OMBREL_TESTS_TOOLS_OPENED_FACE_H

#include <stdio.h>

#include "ombrel/ombrel.h"

namespace dump {

class OpenedFace {
 public:
  // On a failed opening prints "<tag> open <error>" (the line the comparing scripts
  // read) and leaves face() null.
  explicit OpenedFace(const char* path, const char* tag = "E") {
    if (KZ_OB_Init_Ombrel(&library_)) {
      library_ = nullptr;
      return;
    }
    OB_Error error = KZ_OB_New_Face(library_, path, 0, &face_);
    if (error) {
      printf("%s open %d\n", tag, error);
      face_ = nullptr;
    }
  }
  ~OpenedFace() {
    if (face_) KZ_OB_Done_Face(face_);
    if (library_) KZ_OB_Done_Ombrel(library_);
  }
  OpenedFace(const OpenedFace&) = delete;
  OpenedFace& operator=(const OpenedFace&) = delete;

  bool ok() const { return face_ != nullptr; }
  OB_Face face() const { return face_; }
  OB_Library library() const { return library_; }

 private:
  OB_Library library_ = nullptr;
  OB_Face face_ = nullptr;
};

}  // namespace dump

#endif
