// Small helpers for outline tests: build outlines from point lists and record a
// decomposition as text.
#ifndef OMBREL_TESTS_ENGINE_OUTLINE_SUPPORT_H
#define OMBREL_TESTS_ENGINE_OUTLINE_SUPPORT_H

#include <string>
#include <vector>

#include "ombrel/errors.h"
#include "ombrel/outline.h"

namespace obtest {

struct Pt {
  OB_Pos x, y;
  OB_Byte tag;  // OB_CURVE_TAG_*
};

// An outline over vectors the test owns.
struct TestOutline {
  std::vector<OB_Vector> points;
  std::vector<OB_Byte> tags;
  std::vector<OB_Int16> contours;
  OB_Outline outline{};

  TestOutline() = default;
  explicit TestOutline(const std::vector<std::vector<Pt>>& cs) {
    for (const auto& c : cs) Add(c);
  }
  TestOutline(const TestOutline&) = delete;
  TestOutline& operator=(const TestOutline&) = delete;

  void Add(const std::vector<Pt>& contour) {
    for (const Pt& p : contour) {
      points.push_back({p.x, p.y});
      tags.push_back(p.tag);
    }
    contours.push_back(static_cast<OB_Int16>(points.size() - 1));
    Sync();
  }
  void Sync() {
    outline.n_points = static_cast<OB_Int16>(points.size());
    outline.n_contours = static_cast<OB_Int16>(contours.size());
    outline.points = points.data();
    outline.tags = tags.data();
    outline.contours = contours.data();
  }
  OB_Outline* get() { return &outline; }
};

// Records segments as "M x,y L x,y Q cx,cy x,y C ... " (one space after each).
struct Recorder {
  std::string text;
  int fail_after = -1;  // return 77 from the n-th callback (0-based); -1 never
  int calls = 0;

  static OB_Outline_Funcs Funcs(OB_Int32 shift = 0, OB_Pos delta = 0) {
    return {MoveTo, LineTo, ConicTo, CubicTo, shift, delta};
  }

 private:
  static std::string P(const OB_Vector* v) {
    return std::to_string(v->x) + "," + std::to_string(v->y);
  }
  int Next(const std::string& s) {
    text += s + " ";
    return fail_after >= 0 && calls++ == fail_after ? 77 : 0;
  }
  static int MoveTo(const OB_Vector* to, void* u) {
    return static_cast<Recorder*>(u)->Next("M" + P(to));
  }
  static int LineTo(const OB_Vector* to, void* u) {
    return static_cast<Recorder*>(u)->Next("L" + P(to));
  }
  static int ConicTo(const OB_Vector* c, const OB_Vector* to, void* u) {
    return static_cast<Recorder*>(u)->Next("Q" + P(c) + " " + P(to));
  }
  static int CubicTo(const OB_Vector* c1, const OB_Vector* c2, const OB_Vector* to, void* u) {
    return static_cast<Recorder*>(u)->Next("C" + P(c1) + " " + P(c2) + " " + P(to));
  }
};

}  // namespace obtest

#endif
