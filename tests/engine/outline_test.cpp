// Outline operations: creation, check, copy, transforms, decomposition,
// orientation, reversal and emboldening.
#include <gtest/gtest.h>

#include <random>

#include "engine/build_config.h"
#include "engine/outline_internal.h"
#include "outline_support.h"
#include "support/test_memory.h"

namespace {

using obtest::Pt;
using obtest::Recorder;
using obtest::TestOutline;

constexpr OB_Byte ON = OB_CURVE_TAG_ON, Q = OB_CURVE_TAG_CONIC, C = OB_CURVE_TAG_CUBIC;

// On an error the text still holds the segments reported up to that point, which lets tests check
// how far the walk got.
std::string Walk(TestOutline& o, OB_Error* error, OB_Int32 shift = 0, OB_Pos delta = 0) {
  Recorder r;
  OB_Outline_Funcs f = Recorder::Funcs(shift, delta);
  *error = KZ_OB_Outline_Decompose(o.get(), &f, &r);
  return r.text;
}

TEST(Outline, NewAndDone) {
  obtest::TestLibrary lib;
  OB_Outline o;
  ASSERT_EQ(KZ_OB_Outline_New(lib.library, 10, 2, &o), 0);
  EXPECT_EQ(o.n_points, 10);
  EXPECT_EQ(o.n_contours, 2);
  EXPECT_EQ(o.flags, OB_OUTLINE_OWNER);
  // The or of the three values is 0 only if all of them are 0.
  for (int i = 0; i < 10; i++) EXPECT_EQ(o.points[i].x | o.points[i].y | o.tags[i], 0);
  EXPECT_EQ(KZ_OB_Outline_Done(lib.library, &o), 0);
  EXPECT_EQ(o.points, nullptr);
  EXPECT_EQ(o.n_points, 0);

  EXPECT_EQ(KZ_OB_Outline_New(nullptr, 1, 1, &o), OB_Err_Invalid_Library_Handle);
  EXPECT_EQ(KZ_OB_Outline_New(lib.library, 1, 1, nullptr), OB_Err_Invalid_Argument);
  EXPECT_EQ(KZ_OB_Outline_New(lib.library, -1, 1, &o), OB_Err_Invalid_Argument);
  // A refused call must leave no stale pointer behind in the record.
  EXPECT_EQ(o.points, nullptr);
  // Counts beyond the 16-bit fields are refused instead of being stored wrapped.
  EXPECT_EQ(KZ_OB_Outline_New(lib.library, 40000, 1, &o), OB_Err_Array_Too_Large);
  // 32768 is one past the largest signed 16-bit value; the next call shows that 32767 itself is
  // accepted for both counts.
  EXPECT_EQ(KZ_OB_Outline_New(lib.library, 1, 32768, &o), OB_Err_Array_Too_Large);
  ASSERT_EQ(KZ_OB_Outline_New(lib.library, 32767, 32767, &o), 0);
  EXPECT_EQ(KZ_OB_Outline_Done(lib.library, &o), 0);
  EXPECT_EQ(KZ_OB_Outline_Done(nullptr, &o), OB_Err_Invalid_Library_Handle);
  EXPECT_EQ(KZ_OB_Outline_Done_Internal(lib.library->memory, nullptr), OB_Err_Invalid_Argument);

  // Each of the three allocations may fail: nothing leaks, the record is zero.
  for (int n = 1; n <= 3; n++) {
    // Re-armed in every round, so that the first, second and third allocation fail in turn and the
    // ones made before it have to be given back.
    lib.mem.FailNth(n);
    EXPECT_EQ(KZ_OB_Outline_New(lib.library, 4, 1, &o), OB_Err_Out_Of_Memory) << n;
    EXPECT_EQ(o.points, nullptr);
    EXPECT_EQ(o.contours, nullptr);
    EXPECT_EQ(o.n_points, 0);
  }
  lib.mem.FailNth(0);
}

TEST(Outline, DoneLeavesBorrowedArrays) {
  obtest::TestLibrary lib;
  TestOutline t({{{0, 0, ON}}});
  // The arrays belong to vectors of the test, so returning them to the library's memory object
  // would be a release of foreign memory. The record is cleared all the same.
  EXPECT_EQ(KZ_OB_Outline_Done(lib.library, t.get()), 0);  // no owner flag: nothing freed
  EXPECT_EQ(t.outline.points, nullptr);
}

// Valid ends rise strictly from 0 or more, and the last one equals n_points - 1: six points with
// ends {2, 5} form contours 0-2 and 3-5. An outline with neither points nor contours is valid too.
TEST(Outline, Check) {
  struct Case {
    OB_Int16 n_points;
    std::vector<OB_Int16> ends;
    OB_Error expected;
  } cases[] = {
      {0, {}, 0},
      {3, {2}, 0},
      {6, {2, 5}, 0},
      {3, {3}, OB_Err_Invalid_Argument},        // end = n_points
      {0, {0}, OB_Err_Invalid_Argument},        // no points, one contour
      {3, {}, OB_Err_Invalid_Argument},         // points but no contour
      {6, {3, 2, 5}, OB_Err_Invalid_Argument},  // descending
      {6, {2, 2, 5}, OB_Err_Invalid_Argument},  // repeated
      {6, {-1, 5}, OB_Err_Invalid_Argument},
      {6, {2, 4}, OB_Err_Invalid_Argument},  // last end short of the last point
  };
  for (const Case& c : cases) {
    std::vector<OB_Vector> pts(c.n_points);
    std::vector<OB_Byte> tags(c.n_points, ON);
    std::vector<OB_Int16> ends = c.ends;
    // The contour count comes before the point count in this record.
    OB_Outline o = {
        static_cast<OB_Int16>(ends.size()), c.n_points, pts.data(), tags.data(), ends.data(), 0};
    EXPECT_EQ(KZ_OB_Outline_Check(&o), c.expected) << c.n_points << " points";
  }
  EXPECT_EQ(KZ_OB_Outline_Check(nullptr), OB_Err_Invalid_Argument);
}

// Outlines whose contour ends would make a walk leave the arrays are refused by
// every operation that follows contours, before anything is read or written.
TEST(Outline, BadContourEndsAreRefused) {
  // The outline below has points 0 to 3. The lists cover an end past the points, a first end past
  // them followed by a descent, a repeated end, a negative end, and a good first contour followed
  // by a far end.
  const std::vector<std::vector<OB_Int16>> bad_ends = {{5}, {4, 2}, {1, 1, 3}, {-3}, {2, 7000}};
  for (const auto& ends : bad_ends) {
    TestOutline t({{{0, 0, ON}, {100, 0, ON}, {100, 100, Q}, {0, 100, ON}}});
    t.contours = ends;
    // Needed after replacing the vector, because the outline holds its own count and a raw pointer
    // to the ends.
    t.Sync();
    const std::vector<OB_Vector> before = t.points;
    OB_Error error;
    // Not even a move is reported for {2, 7000}, whose first contour is sound, so the ends must be
    // checked as a whole before the walk begins.
    EXPECT_EQ(Walk(t, &error), "");
    EXPECT_EQ(error, OB_Err_Invalid_Outline);
    OB_BBox box{};
    EXPECT_EQ(KZ_OB_Outline_Get_BBox(t.get(), &box), OB_Err_Invalid_Outline);
#if !OMBREL_LEVEL_LEGACY
    EXPECT_EQ(KZ_OB_Outline_Embolden(t.get(), 64), OB_Err_Invalid_Outline);
#endif
    // Orientation has no error value to return, so a refused outline reads as TrueType.
    EXPECT_EQ(KZ_OB_Outline_Get_Orientation(t.get()), OB_ORIENTATION_TRUETYPE);
    // Reversal reports nothing either; the unchanged flag and the unchanged coordinates are the
    // evidence that it was refused.
    KZ_OB_Outline_Reverse(t.get());
    EXPECT_EQ(t.outline.flags, 0);
    for (size_t i = 0; i < before.size(); i++) {
      EXPECT_EQ(t.points[i].x, before[i].x);
      EXPECT_EQ(t.points[i].y, before[i].y);
    }
  }
}

TEST(Outline, Copy) {
  obtest::TestLibrary lib;
  TestOutline src({{{1, 2, ON}, {3, 4, Q}, {5, 6, ON}}});
  // The source claims ownership while the destination borrows vectors. Were the owner bit copied,
  // a later Done on the destination would try to free storage it does not own.
  src.outline.flags = OB_OUTLINE_OWNER | OB_OUTLINE_EVEN_ODD_FILL;
  TestOutline dst({{{0, 0, ON}, {0, 0, ON}, {0, 0, ON}}});
  ASSERT_EQ(KZ_OB_Outline_Copy(src.get(), dst.get()), 0);
  EXPECT_EQ(dst.outline.flags, OB_OUTLINE_EVEN_ODD_FILL);  // keeps its own owner bit
  EXPECT_EQ(dst.points[1].y, 4);
  EXPECT_EQ(dst.tags[1], Q);
  EXPECT_EQ(dst.contours[0], 2);

  OB_Outline owned;
  ASSERT_EQ(KZ_OB_Outline_New(lib.library, 3, 1, &owned), 0);
  src.outline.flags = OB_OUTLINE_REVERSE_FILL;
  ASSERT_EQ(KZ_OB_Outline_Copy(src.get(), &owned), 0);
  // The opposite case: the source has no owner bit, and losing it on the destination would leak
  // the arrays made by New.
  EXPECT_EQ(owned.flags, OB_OUTLINE_OWNER | OB_OUTLINE_REVERSE_FILL);
  EXPECT_EQ(KZ_OB_Outline_Done(lib.library, &owned), 0);

  TestOutline other({{{0, 0, ON}, {0, 0, ON}}});
  // Three points against two: copying requires equal counts and does not resize the destination.
  EXPECT_EQ(KZ_OB_Outline_Copy(src.get(), other.get()), OB_Err_Invalid_Argument);
  EXPECT_EQ(KZ_OB_Outline_Copy(nullptr, other.get()), OB_Err_Invalid_Argument);
  EXPECT_EQ(KZ_OB_Outline_Copy(src.get(), src.get()), 0);
}

TEST(Outline, TranslateTransformCBox) {
  TestOutline t({{{0, 0, ON}, {100, -50, Q}, {-30, 200, C}, {8, 9, C}}});
  KZ_OB_Outline_Translate(t.get(), 10, -20);
  EXPECT_EQ(t.points[1].x, 110);
  EXPECT_EQ(t.points[1].y, -70);
  OB_BBox box;
  // The control box covers control points as well. After the move the conic control (110, -70)
  // sets xMax and yMin, and the cubic control (-20, 180) sets xMin and yMax.
  KZ_OB_Outline_Get_CBox(t.get(), &box);
  EXPECT_EQ(box.xMin, -20);
  EXPECT_EQ(box.yMin, -70);
  EXPECT_EQ(box.xMax, 110);
  EXPECT_EQ(box.yMax, 180);

  // x' = 2x - y, y' = x / 2 + 3y: exact on these integers.
  OB_Matrix m = {0x20000, -0x10000, 0x8000, 0x30000};
  // 0x10000 is 1.0 in 16.16 fixed point. The first point is (10, -20) after the translation: x =
  // 20 + 20 = 40 and y = 5 - 60 = -55.
  KZ_OB_Outline_Transform(t.get(), &m);
  const OB_Vector expected[] = {{40, -55}, {290, -155}, {-220, 530}, {47, -24}};
  for (int i = 0; i < 4; i++) {
    EXPECT_EQ(t.points[i].x, expected[i].x) << i;
    EXPECT_EQ(t.points[i].y, expected[i].y) << i;
  }
  OB_Vector v = {-64, 128};
  OB_Matrix rot = {0, -0x10000, 0x10000, 0};  // 90 degrees
  // This matrix gives x' = -y and y' = x, so (-64, 128) becomes (-128, -64).
  KZ_OB_Vector_Transform(&v, &rot);
  EXPECT_EQ(v.x, -128);
  EXPECT_EQ(v.y, -64);
  // Null arguments to these functions must simply return; there is no result to compare, so
  // getting past the calls is the test.
  KZ_OB_Vector_Transform(nullptr, &rot);
  KZ_OB_Vector_Transform(&v, nullptr);
  KZ_OB_Outline_Translate(nullptr, 1, 1);
  KZ_OB_Outline_Transform(nullptr, &m);

  TestOutline empty;
  empty.Sync();
  // Filled with non-zero values first, so that the zeros checked below must have been written by
  // the call.
  box = {1, 2, 3, 4};
  KZ_OB_Outline_Get_CBox(empty.get(), &box);
  EXPECT_EQ(box.xMin | box.yMin | box.xMax | box.yMax, 0);
}

// Between two conic controls the walk inserts their midpoint: (50,100) and (100,100) give 75,100.
// A contour that opens with a conic control starts at its last point if that is on the curve,
// otherwise at the midpoint of last and first: (0,100) and (0,0) give 0,50. Midpoints divide
// toward zero, so -3 and 0 give -1, where an arithmetic shift would give -2.
TEST(Outline, DecomposeSegments) {
  struct Case {
    const char* name;
    std::vector<std::vector<Pt>> contours;
    // Contours are closed explicitly: the last segment returns to the start point, as a line when
    // the contour ends on the curve and otherwise as the curve still open.
    std::string segments;
  } cases[] = {
      {"lines", {{{0, 0, ON}, {100, 0, ON}, {0, 100, ON}}}, "M0,0 L100,0 L0,100 L0,0 "},
      {"conics with an implied on-point",
       {{{0, 0, ON}, {50, 100, Q}, {100, 100, Q}, {150, 0, ON}}},
       "M0,0 Q50,100 75,100 Q100,100 150,0 L0,0 "},
      {"all conic controls",
       {{{0, 0, Q}, {100, 0, Q}, {100, 100, Q}, {0, 100, Q}}},
       "M0,50 Q0,0 50,0 Q100,0 100,50 Q100,100 50,100 Q0,100 0,50 "},
      {"conic first, last on-curve",
       {{{50, 100, Q}, {100, 0, ON}, {0, 0, ON}}},
       "M0,0 Q50,100 100,0 L0,0 "},
      {"conic closing the contour",
       {{{0, 0, ON}, {100, 0, ON}, {50, 80, Q}}},
       "M0,0 L100,0 Q50,80 0,0 "},
      {"cubic",
       {{{0, 0, ON}, {0, 100, C}, {100, 100, C}, {100, 0, ON}}},
       "M0,0 C0,100 100,100 100,0 L0,0 "},
      {"cubic closing the contour",
       {{{0, 0, ON}, {0, 100, C}, {100, 100, C}}},
       "M0,0 C0,100 100,100 0,0 "},
      {"single on-curve point", {{{5, 5, ON}}}, "M5,5 L5,5 "},
      {"single conic control", {{{5, 5, Q}}}, "M5,5 Q5,5 5,5 "},
      {"tag 3 opens as on-curve", {{{1, 1, 3}, {9, 1, ON}, {9, 9, ON}}}, "M1,1 L9,1 L9,9 L1,1 "},
      {"tag 3 later is a cubic control",
       {{{0, 0, ON}, {0, 9, 3}, {9, 9, C}, {9, 0, ON}}},
       "M0,0 C0,9 9,9 9,0 L0,0 "},
      {"midpoints round toward zero",
       {{{-3, -3, Q}, {0, 0, Q}}},
       "M-1,-1 Q-3,-3 -1,-1 Q0,0 -1,-1 "},
      {"two contours",
       {{{0, 0, ON}, {10, 0, ON}, {10, 10, ON}}, {{20, 20, Q}, {30, 20, ON}, {30, 30, ON}}},
       "M0,0 L10,0 L10,10 L0,0 M30,30 Q20,20 30,20 L30,30 "},
  };
  for (const Case& c : cases) {
    TestOutline t(c.contours);
    OB_Error error;
    EXPECT_EQ(Walk(t, &error), c.segments) << c.name;
    EXPECT_EQ(error, 0) << c.name;
  }
}

TEST(Outline, DecomposeErrors) {
  struct Case {
    const char* name;
    std::vector<Pt> contour;
    std::string prefix;  // what was reported before the fault
  } cases[] = {
      {"cubic first", {{0, 0, C}, {1, 1, C}, {2, 2, ON}}, ""},
      {"cubic then conic", {{0, 0, ON}, {10, 10, C}, {20, 20, Q}, {30, 0, ON}}, "M0,0 "},
      {"conic then cubic", {{0, 0, ON}, {10, 10, Q}, {20, 20, C}, {30, 0, C}}, "M0,0 "},
      {"lone cubic at the end", {{0, 0, ON}, {5, 0, ON}, {10, 10, C}}, "M0,0 L5,0 "},
  };
  // Cubic controls must come in pairs and cannot open a contour. Segments completed before the
  // fault have already been reported and are not taken back, hence "M0,0 L5,0 " for the cubic
  // control left alone at the end.
  for (const Case& c : cases) {
    TestOutline t({c.contour});
    OB_Error error;
    EXPECT_EQ(Walk(t, &error), c.prefix) << c.name;
    EXPECT_EQ(error, OB_Err_Invalid_Outline) << c.name;
  }
  TestOutline t({{{0, 0, ON}}});
  OB_Outline_Funcs f = Recorder::Funcs();
  EXPECT_EQ(KZ_OB_Outline_Decompose(nullptr, &f, nullptr), OB_Err_Invalid_Argument);
  EXPECT_EQ(KZ_OB_Outline_Decompose(t.get(), nullptr, nullptr), OB_Err_Invalid_Argument);
  TestOutline none;
  none.Sync();
  OB_Error error;
  // An outline without contours is a successful walk with no callbacks, not an error.
  EXPECT_EQ(Walk(none, &error), "");
  EXPECT_EQ(error, 0);
}

TEST(Outline, DecomposeShiftDeltaAndCallbackError) {
  TestOutline t({{{0, 0, ON}, {10, 0, ON}, {5, 5, Q}, {0, 5, ON}}});
  OB_Error error;
  // Coordinates are scaled by 2^shift and then reduced by delta: with 2 and 3, 0 becomes -3, 10
  // becomes 40 - 3 = 37 and 5 becomes 20 - 3 = 17.
  EXPECT_EQ(Walk(t, &error, 2, 3), "M-3,-3 L37,-3 Q17,17 -3,17 L-3,-3 ");
  Recorder r;
  // The move is callback 0 and the first line is callback 1. Recorder adds the text before it
  // returns 77, so the failing line still appears, and Decompose hands the callback's value back
  // unchanged.
  r.fail_after = 1;
  OB_Outline_Funcs f = Recorder::Funcs();
  EXPECT_EQ(KZ_OB_Outline_Decompose(t.get(), &f, &r), 77);
  EXPECT_EQ(r.text, "M0,0 L10,0 ");
}

// A star-shaped polygon around (cx, cy), counter-clockwise when ccw.
std::vector<Pt> Star(std::mt19937& rng, int n, OB_Pos cx, OB_Pos cy, OB_Pos r, bool ccw) {
  std::uniform_real_distribution<double> radius(0.3 * r, r);
  std::vector<Pt> pts;
  for (int i = 0; i < n; i++) {
    // The random part is less than half a step, so the angles rise strictly and the outline does
    // not cross itself. With n = 4, point 1 lies between 90 and 135 degrees.
    double a = 2 * M_PI * (i + 0.5 * std::uniform_real_distribution<double>(0, 1)(rng)) / n;
    // Negating the angles mirrors the shape, which turns its direction round.
    if (!ccw) a = -a;
    double rr = radius(rng);
    pts.push_back(
        {cx + static_cast<OB_Pos>(rr * cos(a)), cy + static_cast<OB_Pos>(rr * sin(a)), ON});
  }
  return pts;
}

// The shoelace sum, positive for counter-clockwise points with y upward. The unit square (0,0),
// (1,0), (1,1), (0,1) sums to 2 and gives 1. The index wraps so that the closing edge is included,
// and the products are taken in double to keep large coordinates from overflowing.
double SignedArea(const std::vector<Pt>& p) {
  double a = 0;
  for (size_t i = 0; i < p.size(); i++) {
    const Pt& q = p[(i + 1) % p.size()];
    a += static_cast<double>(p[i].x) * q.y - static_cast<double>(q.x) * p[i].y;
  }
  return a / 2;
}

TEST(Outline, OrientationMatchesSignedArea) {
  // A fixed seed repeats the same shapes on every run, so a failing index can be reproduced.
  std::mt19937 rng(7);
  int checked = 0;
  for (int i = 0; i < 400; i++) {
    bool ccw = i % 2;
    // The stars have 3 to 19 points and outer radii from 50 to 12020, with even rounds clockwise
    // and odd ones counter-clockwise. The expected result comes from the area of the rounded
    // points, not from ccw.
    std::vector<Pt> star = Star(rng, 3 + i % 17, 0, 0, 50 + i * 30, ccw);
    double area = SignedArea(star);
    // Rounding to integers may flatten a thin shape until it has no clear direction.
    if (std::abs(area) < 1) continue;
    TestOutline t({star});
    // Counter-clockwise (positive area) is the PostScript direction.
    EXPECT_EQ(KZ_OB_Outline_Get_Orientation(t.get()),
              area > 0 ? OB_ORIENTATION_POSTSCRIPT : OB_ORIENTATION_TRUETYPE)
        << i;
    KZ_OB_Outline_Reverse(t.get());
    EXPECT_EQ(KZ_OB_Outline_Get_Orientation(t.get()),
              area > 0 ? OB_ORIENTATION_TRUETYPE : OB_ORIENTATION_POSTSCRIPT)
        << i;
    checked++;
  }
  // Guards against the test passing because most shapes were skipped.
  EXPECT_GT(checked, 300);
}

TEST(Outline, OrientationDecidedByLeftmostContour) {
  // A clockwise outer square with a counter-clockwise hole: the outer one decides.
  std::vector<Pt> outer = {{0, 0, ON}, {0, 100, ON}, {100, 100, ON}, {100, 0, ON}};
  std::vector<Pt> hole = {{20, 20, ON}, {80, 20, ON}, {80, 80, ON}, {20, 80, ON}};
  // The hole is listed first, so an answer taken from the first contour would be PostScript. The
  // outer square reaches x = 0 and the hole only x = 20.
  TestOutline t({hole, outer});
  EXPECT_EQ(KZ_OB_Outline_Get_Orientation(t.get()), OB_ORIENTATION_TRUETYPE);

  struct Case {
    const char* name;
    std::vector<std::vector<Pt>> contours;
  } zero_cases[] = {
      {"two-point contours", {{{0, 0, ON}, {10, 10, ON}}}},
      {"zero width", {{{5, 0, ON}, {5, 10, ON}, {5, 20, ON}}}},
      {"zero height", {{{0, 5, ON}, {10, 5, ON}, {20, 5, ON}}}},
      {"one unit tall", {{{0, 1, ON}, {10, 0, ON}, {20, 1, ON}}}},
      {"only far coordinates", {{{40000, 0, ON}, {40100, 0, ON}, {40100, 100, ON}}}},
  };
  // Shapes without any width or height enclose no area and so have no direction; TrueType is the
  // answer for them.
  for (const Case& c : zero_cases) {
    TestOutline z(c.contours);
    KZ_OB_Outline_Reverse(z.get());  // either direction
    EXPECT_EQ(KZ_OB_Outline_Get_Orientation(z.get()), OB_ORIENTATION_TRUETYPE) << c.name;
  }
  EXPECT_EQ(KZ_OB_Outline_Get_Orientation(nullptr), OB_ORIENTATION_TRUETYPE);
}

TEST(Outline, ReverseContoursAndFlag) {
  TestOutline t(
      {{{0, 0, ON}, {1, 0, Q}, {2, 0, ON}}, {{5, 5, ON}, {6, 5, C}, {7, 5, C}, {8, 5, ON}}});
  KZ_OB_Outline_Reverse(t.get());
  // Points are reversed inside their own contour, indices 0-2 and 3-6, while the contours keep
  // their order and their ends. Tags move with their points.
  const int xs[] = {2, 1, 0, 8, 7, 6, 5};
  const OB_Byte tags[] = {ON, Q, ON, ON, C, C, ON};
  for (int i = 0; i < 7; i++) {
    EXPECT_EQ(t.points[i].x, xs[i]) << i;
    EXPECT_EQ(t.tags[i], tags[i]) << i;
  }
  EXPECT_EQ(t.outline.flags, OB_OUTLINE_REVERSE_FILL);
  // The fill flag is toggled, not set, so a second reversal restores both the flag and the points.
  KZ_OB_Outline_Reverse(t.get());
  EXPECT_EQ(t.outline.flags, 0);
  EXPECT_EQ(t.points[0].x, 0);
  KZ_OB_Outline_Reverse(nullptr);
}

// The legacy level has an emboldening export of its own (tests/legacy).
#if !OMBREL_LEVEL_LEGACY
TEST(Outline, EmboldenSquareBothDirections) {
  for (bool reversed : {false, true}) {
    // Clockwise square (TrueType direction), or its reverse.
    TestOutline t({{{0, 0, ON}, {0, 100, ON}, {100, 100, ON}, {100, 0, ON}}});
    // The expected box is the same for both directions, so outward has to follow from the
    // orientation and not from a fixed side of the edges.
    if (reversed) KZ_OB_Outline_Reverse(t.get());
    ASSERT_EQ(KZ_OB_Outline_Embolden(t.get(), 20), 0);
    // Every side moves out by 10 and the whole shifts by (10, 10): [0, 120]^2.
    OB_BBox box;
    KZ_OB_Outline_Get_CBox(t.get(), &box);
    // The tolerance of one unit leaves room for fixed-point rounding.
    EXPECT_NEAR(box.xMin, 0, 1) << reversed;
    EXPECT_NEAR(box.yMin, 0, 1) << reversed;
    EXPECT_NEAR(box.xMax, 120, 1) << reversed;
    EXPECT_NEAR(box.yMax, 120, 1) << reversed;
  }
  // A hole shrinks while its outer contour grows.
  TestOutline ring({{{0, 0, ON}, {0, 100, ON}, {100, 100, ON}, {100, 0, ON}},
                    {{30, 30, ON}, {70, 30, ON}, {70, 70, ON}, {30, 70, ON}}});
  ASSERT_EQ(KZ_OB_Outline_Embolden(ring.get(), 20), 0);
  // Index 4 is the first hole point, after the four outer ones. It moves 10 into the hole and then
  // shifts by 10, from 30 to 50, while the opposite corner at index 6 stays at 70: the hole's side
  // goes from 40 to 20.
  EXPECT_NEAR(ring.points[4].x, 30 + 10 + 10, 1);
  EXPECT_NEAR(ring.points[4].y, 30 + 10 + 10, 1);
  EXPECT_NEAR(ring.points[6].x, 70 - 10 + 10, 1);
}

TEST(Outline, EmboldenEdgeCases) {
  TestOutline t({{{0, 0, ON}, {0, 100, ON}, {100, 100, ON}, {100, 0, ON}}});
  EXPECT_EQ(KZ_OB_Outline_Embolden(t.get(), 1), 0);  // halved to 0: nothing changes
  EXPECT_EQ(t.points[2].x, 100);
  EXPECT_EQ(KZ_OB_Outline_Embolden(nullptr, 64), OB_Err_Invalid_Argument);

  // A needle turning back on itself at (200, 50) (cosine of half the turn is 0):
  // that point gets only the (s, s) shift.
  TestOutline spike({{{0, 0, ON},
                      {0, 100, ON},
                      {100, 100, ON},
                      {100, 50, ON},
                      {200, 50, ON},
                      {150, 50, ON},
                      {100, 0, ON}}});
  ASSERT_EQ(KZ_OB_Outline_Embolden(spike.get(), 8), 0);
  // Strength 8 is halved to s = 4, and with no offset along the edges (200, 50) ends at (204, 54).
  EXPECT_EQ(spike.points[4].x, 204);
  EXPECT_EQ(spike.points[4].y, 54);
}
#endif

}  // namespace
