// The hint recorder: Type 1 stems (ghosts, repeats, rounding), stem3 counter
// groups and their merging, hint replacement, Type 2 delta-coded stems and
// hintmask/cntrmask bytes, the sticky error and refused allocations.
#include <vector>

#include <gtest/gtest.h>

#include "engine/build_config.h"
#include "engine/module_classes.h"
#include "engine/objects.h"
#include "pshinter/recorder.h"
#include "support/test_memory.h"

namespace {

#if !OMBREL_LEVEL_LEGACY

constexpr OB_Fixed Fx(int v) { return static_cast<OB_Fixed>(static_cast<OB_UInt32>(v) << 16); }

struct Stem {
  OB_Int32 pos, len;
  OB_UInt32 flags;
  bool operator==(const Stem&) const = default;
};
void PrintTo(const Stem& s, std::ostream* os) {
  *os << "{" << s.pos << ", " << s.len << ", flags " << s.flags << "}";
}

std::vector<Stem> Stems(const PSH_HintRecorder& r, OB_UInt32 dim) {
  std::vector<Stem> stems;
  const PSH_Hint_List& list = r.dimension[dim].hints;
  for (OB_UInt32 i = 0; i < list.count; i++)
    stems.push_back({list.hints[i].pos, list.hints[i].len, list.hints[i].flags});
  return stems;
}

// The stem indices a mask holds.
std::vector<OB_UInt32> Bits(const PSH_Mask& m) {
  std::vector<OB_UInt32> bits;
  for (OB_UInt32 i = 0; i < m.num_bits; i++)
    if (PSH_Mask_Has(&m, i)) bits.push_back(i);
  return bits;
}
using B = std::vector<OB_UInt32>;

// A recorder over a counting memory, freed on scope exit.
struct Recorder {
  obtest::TestMemory mem;
  PSH_HintRecorder r;
  Recorder() { PSH_Recorder_Init(&r, mem.memory()); }
  ~Recorder() { PSH_Recorder_Done(&r); }
  void Stem1(OB_UInt32 dim, int pos, int len) {
    const OB_Fixed c[2] = {Fx(pos), Fx(len)};
    PSH_T1_Add_Stem(&r, dim, c);
  }
  void Stem3(OB_UInt32 dim, std::initializer_list<int> v) {
    std::vector<OB_Fixed> c;
    for (int x : v) c.push_back(Fx(x));
    PSH_T1_Add_Stem3(&r, dim, c.data());
  }
  const PSH_Mask_List& Masks(OB_UInt32 dim) { return r.dimension[dim].masks; }
  const PSH_Mask_List& Counters(OB_UInt32 dim) { return r.dimension[dim].counters; }
};

TEST(PshRecorder, Type1StemsGhostsRepeatsAndRounding) {
  Recorder t;
  PSH_T1_Begin_Glyph(&t.r);
  EXPECT_EQ(t.r.hint_type, PSH_HINT_TYPE_1);
  t.Stem1(1, 10, -21);   // ghost bottom edge: position 10 - 21 = -11, length 0, flags 1 | 2
  t.Stem1(1, 500, -20);  // ghost top edge: position kept, flags 1
  t.Stem1(1, 100, 50);
  t.Stem1(1, 100, 50);  // the same stem again: no new stem
  // 16.16 values round to whole units: 10.5 -> 11, 20.25 -> 20.
  const OB_Fixed half[2] = {Fx(10) + 0x8000, Fx(20) + 0x4000};
  PSH_T1_Add_Stem(&t.r, 0, half);
  t.Stem1(7, 300, 40);  // a dimension beyond 1 counts as 1
  EXPECT_EQ(Stems(t.r, 1),
            (std::vector<Stem>{{-11, 0, 3}, {500, 0, 1}, {100, 50, 0}, {300, 40, 0}}));
  EXPECT_EQ(Stems(t.r, 0), (std::vector<Stem>{{11, 20, 0}}));
  // Each dimension's first stem made its first hint mask; each bit is set once.
  ASSERT_EQ(t.Masks(1).count, 1u);
  EXPECT_EQ(Bits(t.Masks(1).masks[0]), (B{0, 1, 2, 3}));
  EXPECT_EQ(Bits(t.Masks(0).masks[0]), (B{0}));
  EXPECT_EQ(PSH_Recorder_End_Glyph(&t.r, 12), OB_Err_Ok);
  EXPECT_EQ(t.Masks(1).masks[0].end_point, 12u);
  EXPECT_EQ(t.Masks(0).masks[0].end_point, 12u);
}

TEST(PshRecorder, HintReplacementEndsTheMasksOfBothDimensions) {
  Recorder t;
  PSH_T1_Begin_Glyph(&t.r);
  t.Stem1(1, 0, 50);
  t.Stem1(0, 20, 60);
  PSH_T1_New_Mask(&t.r, 5);  // the first masks cover points 0..4
  t.Stem1(1, 400, 50);
  t.Stem1(1, 0, 50);  // an old stem in the new mask keeps its index
  PSH_T1_New_Mask(&t.r, 9);
  t.Stem1(0, 200, 60);
  ASSERT_EQ(PSH_Recorder_End_Glyph(&t.r, 14), OB_Err_Ok);
  ASSERT_EQ(t.Masks(1).count, 3u);
  EXPECT_EQ(Bits(t.Masks(1).masks[0]), (B{0}));
  EXPECT_EQ(Bits(t.Masks(1).masks[1]), (B{0, 1}));
  EXPECT_EQ(Bits(t.Masks(1).masks[2]), (B{}));
  ASSERT_EQ(t.Masks(0).count, 3u);
  EXPECT_EQ(Bits(t.Masks(0).masks[0]), (B{0}));
  EXPECT_EQ(Bits(t.Masks(0).masks[1]), (B{}));
  EXPECT_EQ(Bits(t.Masks(0).masks[2]), (B{1}));
  const OB_UInt32 ends[] = {5, 9, 14};
  for (int i = 0; i < 3; i++) {
    EXPECT_EQ(t.Masks(1).masks[i].end_point, ends[i]);
    EXPECT_EQ(t.Masks(0).masks[i].end_point, ends[i]);
  }
}

TEST(PshRecorder, Stem3CounterGroupsMergeWhenTheyShareAStem) {
  Recorder t;
  PSH_T1_Begin_Glyph(&t.r);
  t.Stem3(0, {100, 50, 300, 50, 500, 50});    // stems 0, 1, 2: group A
  t.Stem3(0, {700, 50, 900, 50, 1100, 50});   // stems 3, 4, 5: group B
  t.Stem3(0, {500, 50, 1300, 50, 1500, 50});  // shares stem 2 with A: joins A at once
  t.Stem3(1, {0, 40, 200, 40, 400, 40});
  EXPECT_EQ(t.Counters(0).count, 2u);
  EXPECT_EQ(Bits(t.Counters(0).masks[0]), (B{0, 1, 2, 6, 7}));
  EXPECT_EQ(Bits(t.Counters(0).masks[1]), (B{3, 4, 5}));
  EXPECT_EQ(Bits(t.Counters(1).masks[0]), (B{0, 1, 2}));
  ASSERT_EQ(PSH_Recorder_End_Glyph(&t.r, 40), OB_Err_Ok);
  EXPECT_EQ(t.Counters(0).count, 2u);  // A and B share nothing
  // Stem3 also records the stems in the hint mask.
  EXPECT_EQ(Bits(t.Masks(0).masks[0]), (B{0, 1, 2, 3, 4, 5, 6, 7}));

  // A group that links two earlier ones: it joins the first that holds one of
  // its stems (0 1 2 takes 2 5 6), and at the end the second (3 4 5) is united
  // into the first, with which it now shares stem 5.
  Recorder u;
  PSH_T1_Begin_Glyph(&u.r);
  u.Stem3(0, {100, 50, 300, 50, 500, 50});    // 0 1 2
  u.Stem3(0, {700, 50, 900, 50, 1100, 50});   // 3 4 5
  u.Stem3(0, {500, 50, 1100, 50, 1300, 50});  // 2 5 6
  EXPECT_EQ(u.Counters(0).count, 2u);
  ASSERT_EQ(PSH_Recorder_End_Glyph(&u.r, 40), OB_Err_Ok);
  ASSERT_EQ(u.Counters(0).count, 1u);
  EXPECT_EQ(Bits(u.Counters(0).masks[0]), (B{0, 1, 2, 3, 4, 5, 6}));
  // The removed record stays at the end, cleared, for the next glyph.
  EXPECT_GE(u.Counters(0).capacity, 2u);
  EXPECT_EQ(u.Counters(0).masks[1].num_bits, 0u);
}

TEST(PshRecorder, Type2StemsFollowTheRunningSum) {
  Recorder t;
  PSH_T2_Begin_Glyph(&t.r);
  EXPECT_EQ(t.r.hint_type, PSH_HINT_TYPE_2);
  // 20 stems from 40 values: (10, 5) then 19 x (10, 5): edges 10/15, 25/30, ...:
  // stem k spans 10 + 15k .. 15 + 15k; stems 16 to 19 continue the same sum.
  std::vector<OB_Fixed> values;
  for (int k = 0; k < 20; k++) {
    values.push_back(Fx(10));
    values.push_back(Fx(5));
  }
  PSH_T2_Add_Stems(&t.r, 1, 20, values.data());
  const std::vector<Stem> stems = Stems(t.r, 1);
  ASSERT_EQ(stems.size(), 20u);
  for (int k = 0; k < 20; k++) EXPECT_EQ(stems[k], (Stem{10 + 15 * k, 5, 0})) << k;
  // Fractions round on the running sum: 0.5 + 0.5 = 1.0 gives edges 1 (0.5 rounds
  // up) and 1; a width of -20 is a ghost edge, -21 a ghost bottom edge.
  const OB_Fixed v[] = {0x8000, 0x8000, Fx(100), Fx(-20), Fx(100), Fx(-21)};
  PSH_T2_Add_Stems(&t.r, 0, 3, v);
  EXPECT_EQ(Stems(t.r, 0), (std::vector<Stem>{{1, 0, 0}, {101, 0, 1}, {160, 0, 3}}));
}

TEST(PshRecorder, Type2HintmaskSplitsHorizontalStemsFirst) {
  Recorder t;
  PSH_T2_Begin_Glyph(&t.r);
  const OB_Fixed h[] = {Fx(0), Fx(50)};
  const OB_Fixed v[] = {Fx(100), Fx(60), Fx(200), Fx(60)};
  PSH_T2_Add_Stems(&t.r, 1, 1, h);
  PSH_T2_Add_Stems(&t.r, 0, 2, v);
  // 0xA0 over 3 stems: bit 0 (0x80) horizontal stem 0, bit 2 (0x20) vertical stem 1.
  const OB_Byte mask[] = {0xA0};
  PSH_T2_Set_Mask(&t.r, 4, 3, mask);
  // A bit count other than the 3 stems recorded is ignored.
  const OB_Byte wrong[] = {0xFF};
  PSH_T2_Set_Mask(&t.r, 6, 2, wrong);
  PSH_T2_Set_Mask(&t.r, 6, 4, wrong);
  ASSERT_EQ(PSH_Recorder_End_Glyph(&t.r, 10), OB_Err_Ok);
  ASSERT_EQ(t.Masks(1).count, 2u);
  ASSERT_EQ(t.Masks(0).count, 2u);
  EXPECT_EQ(Bits(t.Masks(1).masks[0]), (B{0}));  // the stems as declared, up to point 4
  EXPECT_EQ(Bits(t.Masks(0).masks[0]), (B{0, 1}));
  EXPECT_EQ(t.Masks(1).masks[0].end_point, 4u);
  EXPECT_EQ(Bits(t.Masks(1).masks[1]), (B{0}));
  EXPECT_EQ(Bits(t.Masks(0).masks[1]), (B{1}));
  EXPECT_EQ(t.Masks(0).masks[1].num_bits, 2u);
  EXPECT_EQ(t.Masks(0).masks[1].end_point, 10u);

  // cntrmask: hint masks with the split the other way (dimension 0 from bit 0),
  // each ending the previous hint mask at point 0; the counter lists stay empty.
  // 0x60 over 3 stems: bits 1 and 2 -> dimension 0 bits {1}, dimension 1 bit {0}
  // (bit 2 is the first of dimension 1, after n0 = 2 bits).
  const OB_Byte counters[] = {0x60};
  PSH_T2_Set_Counters(&t.r, 3, counters);
  ASSERT_EQ(t.Masks(0).count, 3u);
  EXPECT_EQ(t.Masks(0).masks[1].end_point, 0u);
  EXPECT_EQ(Bits(t.Masks(0).masks[2]), (B{1}));
  EXPECT_EQ(Bits(t.Masks(1).masks[2]), (B{0}));
  EXPECT_EQ(t.Counters(0).count, 0u);
  EXPECT_EQ(t.Counters(1).count, 0u);
}

TEST(PshRecorder, StickyErrorAndReopening) {
  Recorder t;
  // Type 1 operations on a Type 2 recording fail with 6, and the error sticks.
  PSH_T2_Begin_Glyph(&t.r);
  PSH_T1_New_Mask(&t.r, 3);
  EXPECT_EQ(t.r.error, OB_Err_Invalid_Argument);
  t.Stem1(1, 0, 50);
  EXPECT_EQ(t.r.dimension[1].hints.count, 0u);
  EXPECT_EQ(PSH_Recorder_End_Glyph(&t.r, 4), OB_Err_Invalid_Argument);
  EXPECT_EQ(t.Masks(1).count, 0u);

  PSH_T2_Begin_Glyph(&t.r);
  t.Stem3(0, {0, 10, 20, 10, 40, 10});
  EXPECT_EQ(PSH_Recorder_End_Glyph(&t.r, 4), OB_Err_Invalid_Argument);

  // A hint type other than 1 or 2.
  PSH_Recorder_Open(&t.r, 3);
  EXPECT_EQ(t.r.hint_type, 3u);
  EXPECT_EQ(PSH_Recorder_End_Glyph(&t.r, 0), OB_Err_Invalid_Argument);

  // begin_glyph clears the error and the counts; reused masks start clear.
  PSH_T1_Begin_Glyph(&t.r);
  t.Stem1(1, 0, 50);
  t.Stem1(1, 100, 50);
  ASSERT_EQ(PSH_Recorder_End_Glyph(&t.r, 4), OB_Err_Ok);
  PSH_T1_Begin_Glyph(&t.r);
  EXPECT_EQ(t.r.dimension[1].hints.count, 0u);
  t.Stem1(1, 300, 50);
  ASSERT_EQ(PSH_Recorder_End_Glyph(&t.r, 4), OB_Err_Ok);
  EXPECT_EQ(Bits(t.Masks(1).masks[0]), (B{0}));
  EXPECT_EQ(Stems(t.r, 1), (std::vector<Stem>{{300, 50, 0}}));
}

// A glyph's worth of recording through every operation that allocates.
OB_Error RecordGlyph(PSH_HintRecorder* r, bool type2) {
  if (type2) {
    PSH_T2_Begin_Glyph(r);
    std::vector<OB_Fixed> v;
    for (int k = 0; k < 24; k++) v.push_back(Fx(k % 2 ? 30 : 20));
    PSH_T2_Add_Stems(r, 1, 6, v.data());
    PSH_T2_Add_Stems(r, 0, 6, v.data());
    const OB_Byte mask[] = {0xAA, 0x55};
    PSH_T2_Set_Mask(r, 10, 12, mask);
    PSH_T2_Set_Counters(r, 12, mask);
    PSH_T2_Set_Mask(r, 20, 12, mask);
    return PSH_Recorder_End_Glyph(r, 30);
  }
  PSH_T1_Begin_Glyph(r);
  for (int k = 0; k < 12; k++) {
    const OB_Fixed c[2] = {Fx(k * 100), Fx(50)};
    PSH_T1_Add_Stem(r, k & 1, c);
  }
  const OB_Fixed s3a[6] = {Fx(0), Fx(50), Fx(200), Fx(50), Fx(400), Fx(50)};
  const OB_Fixed s3b[6] = {Fx(600), Fx(50), Fx(800), Fx(50), Fx(1000), Fx(50)};
  const OB_Fixed s3c[6] = {Fx(400), Fx(50), Fx(1000), Fx(50), Fx(1200), Fx(50)};
  PSH_T1_Add_Stem3(r, 0, s3a);
  PSH_T1_Add_Stem3(r, 0, s3b);
  PSH_T1_Add_Stem3(r, 0, s3c);
  PSH_T1_New_Mask(r, 8);
  const OB_Fixed c[2] = {Fx(5000), Fx(70)};
  PSH_T1_Add_Stem(r, 1, c);
  return PSH_Recorder_End_Glyph(r, 16);
}

TEST(PshRecorder, RefusedAllocationsBecomeTheStickyError) {
  for (bool type2 : {false, true}) {
    for (long n = 1;; n++) {
      SCOPED_TRACE(testing::Message() << (type2 ? "Type 2" : "Type 1") << ", allocation " << n);
      obtest::TestMemory mem;
      PSH_HintRecorder r;
      PSH_Recorder_Init(&r, mem.memory());
      mem.FailNth(n);
      const OB_Error error = RecordGlyph(&r, type2);
      const bool refused = mem.failures > 0;
      mem.FailNth(0);
      if (!refused) {
        EXPECT_EQ(error, OB_Err_Ok);
        PSH_Recorder_Done(&r);
        EXPECT_GT(n, 5);  // the sweep met several allocations
        break;
      }
      EXPECT_EQ(error, OB_Err_Out_Of_Memory);
      // The recorder stays usable: the next glyph records in full.
      EXPECT_EQ(RecordGlyph(&r, type2), OB_Err_Ok);
      PSH_Recorder_Done(&r);
      EXPECT_EQ(r.memory, nullptr);
    }
  }
}

TEST(PshModule, HintOperationsPointAtTheModuleRecorder) {
  obtest::TestLibrary lib;
  ASSERT_EQ(KZ_OB_Add_Module(lib.library, &PSH_Module_Class), OB_Err_Ok);
  OB_Module module = KZ_OB_Get_Module(lib.library, "pshinter");
  auto* iface =
      static_cast<const PSH_Interface*>(OB_Library_FindModuleInterface(lib.library, "pshinter"));
  auto* rec = reinterpret_cast<PSH_ModuleRec*>(module);
  PSH_Type1_Hint_Ops* t1 = iface->get_t1_hint_ops(module);
  PSH_Type2_Hint_Ops* t2 = iface->get_t2_hint_ops(module);
  EXPECT_EQ(t1->recorder, &rec->recorder);
  EXPECT_EQ(t2->recorder, &rec->recorder);
  // A glyph through the Type 1 record, then one through the Type 2 record; the
  // module frees the recorder's tables when it goes.
  EXPECT_EQ(RecordGlyph(t1->recorder, false), OB_Err_Ok);
  t1->begin_glyph(t1->recorder);
  const OB_Fixed c[2] = {Fx(0), Fx(40)};
  t1->add_stem(t1->recorder, 1, c);
  EXPECT_EQ(t1->end_glyph(t1->recorder, 4), OB_Err_Ok);
  t2->begin_glyph(t2->recorder);
  EXPECT_EQ(rec->recorder.hint_type, PSH_HINT_TYPE_2);
  t2->add_stems(t2->recorder, 0, 1, c);
  const OB_Byte m[] = {0x80};
  t2->set_mask(t2->recorder, 2, 1, m);
  t2->set_counters(t2->recorder, 1, m);
  EXPECT_EQ(t2->end_glyph(t2->recorder, 4), OB_Err_Ok);
  EXPECT_EQ(rec->recorder.dimension[0].masks.count, 3u);
}

#else

// The legacy deliverable has no "pshinter" module.
TEST(PshRecorder, AbsentAtTheLegacyLevel) {
  obtest::TestLibrary lib;
  KZ_OB_Add_Default_Modules(lib.library);
  EXPECT_EQ(KZ_OB_Get_Module(lib.library, "pshinter"), nullptr);
}

#endif

}  // namespace
