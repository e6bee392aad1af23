// The hinter's global values: blue zones built from hand-made private
// dictionaries, the scaled standard widths, the overshoot rule, the blue
// threshold, family zones, stem alignment to the zones, and the module record.
#include <vector>

#include <gtest/gtest.h>

#include "engine/module_classes.h"
#include "engine/objects.h"
#include "pshinter/globals.h"
#include "pshinter/private_dict.h"
#include "support/test_memory.h"

namespace {

using pshtest::PrivateDict;
using pshtest::ScaleAt;

struct Zone {
  OB_Int32 ref, delta, bottom, top;
  bool operator==(const Zone&) const = default;
};

std::vector<Zone> Zones(const PSH_Blue_Table& t) {
  std::vector<Zone> zones;
  for (OB_UInt32 i = 0; i < t.count; i++)
    zones.push_back(
        {t.zones[i].org_ref, t.zones[i].org_delta, t.zones[i].org_bottom, t.zones[i].org_top});
  return zones;
}

void PrintTo(const Zone& z, std::ostream* os) {
  *os << "{ref " << z.ref << " delta " << z.delta << " " << z.bottom << ".." << z.top << "}";
}

// Globals made from a dictionary, freed on scope exit.
struct Globals {
  obtest::TestMemory mem;
  PSH_Globals g = nullptr;
  explicit Globals(const PS_PrivateRec& priv) {
    EXPECT_EQ(PSH_Globals_Make(mem.memory(), &priv, &g), OB_Err_Ok);
  }
  ~Globals() { PSH_Globals_Dispose(g); }
  PSH_Globals operator->() { return g; }
};

struct ZoneCase {
  const char* name;
  PrivateDict priv;
  std::vector<Zone> top, bottom;
};

TEST(PshGlobals, BlueZonesFromPrivateDictionaries) {
  const ZoneCase cases[] = {
      // The first pair is a bottom zone (reference 0, delta -15 - 0), the next a top
      // zone (683, 698 - 683); the fuzz of 1 widens both ends: -16..1 and 682..699.
      {"one bottom and one top zone",
       PrivateDict().Blues({-15, 0, 683, 698}).Fuzz(1),
       {{683, 15, 682, 699}},
       {{0, -15, -16, 1}}},
      // Top zones 400..410 and 420..430 with fuzz 6: the gap 420 - 410 = 10 is below
      // 2 x 6, so both meet at 410 + 10 / 2 = 415; the outer ends move by 6.
      {"close zones meet in the middle",
       PrivateDict().Blues({-10, 0, 400, 410, 420, 430}).Fuzz(6),
       {{400, 10, 394, 415}, {420, 10, 415, 436}},
       {{0, -10, -16, 6}}},
      // OtherBlues are all bottom zones: (-250, -240) gives reference -240, delta -10,
      // sorted before 0; (-20, 0) repeats reference 0 with a delta reaching further
      // (-20 < -15) and replaces it. Top zone 500 (delta 30) is cut at the next
      // reference: min(30, 520 - 500) = 20.
      {"others, a repeated reference and a cut top zone",
       PrivateDict().Blues({-15, 0, 500, 530, 520, 540}).Others({-250, -240, -20, 0}).Fuzz(0),
       {{500, 20, 500, 520}, {520, 20, 520, 540}},
       {{-240, -10, -250, -240}, {0, -20, -20, 0}}},
      // A repeated top reference keeps the larger delta (20 > 10); a repeated one
      // with a smaller delta (5) changes nothing.
      {"repeated top references",
       PrivateDict().Blues({0, 0, 500, 510, 500, 520, 500, 505}).Fuzz(0),
       {{500, 20, 500, 520}},
       {{0, 0, 0, 0}}},
      // An odd last value is ignored.
      {"odd count",
       PrivateDict().Blues({-15, 0, 683, 698, 800}).Fuzz(1),
       {{683, 15, 682, 699}},
       {{0, -15, -16, 1}}},
      {"no blues", PrivateDict(), {}, {}},
  };
  for (const ZoneCase& c : cases) {
    SCOPED_TRACE(c.name);
    Globals g(c.priv);
    EXPECT_EQ(Zones(g->blues.normal_top), c.top);
    EXPECT_EQ(Zones(g->blues.normal_bottom), c.bottom);
    EXPECT_EQ(g->blues.family_top.count, 0u);
    EXPECT_EQ(g->blues.family_bottom.count, 0u);
  }
}

TEST(PshGlobals, FamilyZonesAndCountsBeyondTheArrays) {
  // Family blues are built the same way, into their own tables.
  Globals family(PrivateDict().FamilyBlues({-15, 0, 683, 698}).FamilyOthers({-250, -240}).Fuzz(1));
  EXPECT_EQ(Zones(family->blues.family_top), (std::vector<Zone>{{683, 15, 682, 699}}));
  EXPECT_EQ(Zones(family->blues.family_bottom),
            (std::vector<Zone>{{-240, -10, -251, -239}, {0, -15, -16, 1}}));
  EXPECT_EQ(family->blues.normal_top.count, 0u);

  // A count larger than its array reads the array only.
  PrivateDict full;
  full.Blues({-15, 0, 100, 110, 200, 210, 300, 310, 400, 410, 500, 510, 600, 610});
  full.Others({-100, -90, -200, -190, -300, -290, -400, -390, -500, -490});
  full.StemsH(50, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13});
  PrivateDict over = full;
  over.num_blue_values = over.num_other_blues = over.num_stem_snap_h = 255;
  Globals a(full), b(over);
  EXPECT_EQ(Zones(a->blues.normal_top).size(), 6u);
  EXPECT_EQ(Zones(a->blues.normal_bottom).size(), 6u);
  EXPECT_EQ(Zones(b->blues.normal_top), Zones(a->blues.normal_top));
  EXPECT_EQ(Zones(b->blues.normal_bottom), Zones(a->blues.normal_bottom));
  EXPECT_EQ(b->dimension[kPshDimensionY].stdw.count, 14u);  // StdHW + 13 snaps
}

TEST(PshGlobals, StandardWidthsAndTheirSnaps) {
  Globals g(PrivateDict().StemsH(50, {52, 70, 80}).StemsV(80, {}));
  const PSH_Widths& h = g->dimension[kPshDimensionY].stdw;
  const PSH_Widths& v = g->dimension[kPshDimensionX].stdw;
  ASSERT_EQ(h.count, 4u);
  ASSERT_EQ(v.count, 1u);
  EXPECT_EQ(h.widths[0].org, 50);
  EXPECT_EQ(v.widths[0].org, 80);

  // Scale 6.4 (419430): 50 -> (50 x 419430 + 0x8000) >> 16 = 320; 52 -> 333, within
  // 128 of 320, takes 320; 70 -> 448, exactly 128 away, takes 320; 80 -> 512 keeps it.
  ASSERT_EQ(PSH_Globals_Rescale(g.g, 419430, 419430, 0, 0), OB_Err_Ok);
  const OB_Pos cur[] = {320, 320, 320, 512};
  for (int i = 0; i < 4; i++) {
    EXPECT_EQ(h.widths[i].cur, cur[i]) << i;
    EXPECT_EQ(h.widths[i].fit, cur[i]) << i;  // already whole pixels
  }
  EXPECT_EQ(v.widths[0].cur, 512);

  // 10 ppem (41943): 50 -> (2097150 + 32768) >> 16 = 32, fitted (32 + 32) & ~63 = 64;
  // 80 -> 51, within 128 of 32: 32, fitted 64.
  PSH_Globals_Rescale(g.g, ScaleAt(10), ScaleAt(10), 0, 0);
  EXPECT_EQ(h.widths[0].cur, 32);
  EXPECT_EQ(h.widths[0].fit, 64);
  EXPECT_EQ(h.widths[3].cur, 32);
  EXPECT_EQ(h.widths[3].fit, 64);
  EXPECT_EQ(v.widths[0].cur, 51);  // (80 x 41943 + 0x8000) >> 16
  EXPECT_EQ(v.widths[0].fit, 64);
}

struct OvershootCase {
  OB_Fixed blue_scale;
  OB_Int32 blue_shift;
  OB_Fixed scale;
  int no_overshoots;
  OB_Int32 threshold;
};

TEST(PshGlobals, OvershootRuleAndBlueThreshold) {
  const OvershootCase cases[] = {
      // 10 ppem: 41943 x 125 = 5242875 < 2596864 x 8 = 20774912: overshoots suppressed.
      // Threshold: 7 x 41943 rounds to 4 <= 32, so the whole shift.
      {pshtest::kDefaultBlueScale, 7, ScaleAt(10), 1, 7},
      // 40 ppem: 167772 x 125 = 20971500 >= 20774912: overshoots kept.
      {pshtest::kDefaultBlueScale, 7, ScaleAt(40), 0, 7},
      // Scale 6.4: 5 x 419430 -> (2097150 + 0x8000) >> 16 = 32 <= 32, 6 -> 38: 5.
      {pshtest::kDefaultBlueScale, 7, 419430, 0, 5},
      {pshtest::kDefaultBlueScale, 0, 419430, 0, 0},
      {pshtest::kDefaultBlueScale, -3, 419430, 0, 0},
      // A shift of 2^31 - 1 at 10 ppem: 50 x 41943 -> 32, 51 x 41943 -> 33: 50, found
      // without counting down from the shift.
      {pshtest::kDefaultBlueScale, 0x7FFFFFFF, ScaleAt(10), 1, 50},
      // Scales from 0x20C49BA compare with blue scale x 8 / 125, in 64 bits:
      // 0x7FFFFFFF x 8 / 125 = 137438953 > 34359738.
      {0x7FFFFFFF, 7, 0x20C49BA, 1, 0},
      {100 << 16, 7, 0x20C49BA, 0, 0},
  };
  for (const OvershootCase& c : cases) {
    SCOPED_TRACE(testing::Message() << "blue scale " << c.blue_scale << " shift " << c.blue_shift
                                    << " scale " << c.scale);
    Globals g(PrivateDict().Scale(c.blue_scale).Shift(c.blue_shift));
    PSH_Globals_Rescale(g.g, c.scale, c.scale, 0, 0);
    EXPECT_EQ(g->blues.no_overshoots, c.no_overshoots);
    EXPECT_EQ(g->blues.blue_threshold, c.threshold);
  }
}

TEST(PshGlobals, ZoneScalingFamilyZonesAndRescaleOnChange) {
  // 10 ppem (41943) with a y delta of 10. Bottom zone -16..1 (reference 0, delta -15):
  // top 1 -> 1 + 10 = 11, bottom -16 -> -10 + 10 = 0, reference round(0 + 10) = 0,
  // delta -15 -> -10. Top zone 682..699 (683, 15): top 699 -> 447 + 10 = 457, bottom
  // 682 -> 436 + 10 = 446, reference 683 -> 437 + 10 = 447, rounded 448; delta 10.
  Globals g(PrivateDict().Blues({-15, 0, 683, 698}).Fuzz(1));
  PSH_Globals_Rescale(g.g, ScaleAt(10), ScaleAt(10), 0, 10);
  const PSH_Blue_Zone& b = g->blues.normal_bottom.zones[0];
  EXPECT_EQ(b.cur_top, 11);
  EXPECT_EQ(b.cur_bottom, 0);
  EXPECT_EQ(b.cur_ref, 0);
  EXPECT_EQ(b.cur_delta, -10);
  const PSH_Blue_Zone& t = g->blues.normal_top.zones[0];
  EXPECT_EQ(t.cur_top, 457);
  EXPECT_EQ(t.cur_bottom, 446);
  EXPECT_EQ(t.cur_ref, 448);
  EXPECT_EQ(t.cur_delta, 10);
  EXPECT_EQ(g->dimension[kPshDimensionY].delta, 10);

  // The same scale and delta again recompute nothing; a new x scale leaves y alone.
  g->blues.normal_top.zones[0].cur_top = 1;
  PSH_Globals_Rescale(g.g, ScaleAt(10), ScaleAt(10), 0, 10);
  EXPECT_EQ(g->blues.normal_top.zones[0].cur_top, 1);
  PSH_Globals_Rescale(g.g, ScaleAt(12), ScaleAt(10), 0, 10);
  EXPECT_EQ(g->blues.normal_top.zones[0].cur_top, 1);
  EXPECT_EQ(g->dimension[kPshDimensionX].scale, ScaleAt(12));
  PSH_Globals_Rescale(g.g, ScaleAt(12), ScaleAt(10), 0, 0);
  EXPECT_EQ(g->blues.normal_top.zones[0].cur_top, 447);

  // A family zone 7 units away (7 x 41943 -> 4, under a pixel) lends its scaled
  // values: family top zone 689..706 scales its top to 452 (not the normal 447).
  // At 16 per unit (0x100000) 7 units are 112, a pixel or more: the normal values stay.
  Globals f(PrivateDict().Blues({-15, 0, 683, 698}).FamilyBlues({-15, 0, 690, 705}).Fuzz(1));
  PSH_Globals_Rescale(f.g, ScaleAt(10), ScaleAt(10), 0, 0);
  EXPECT_EQ(f->blues.normal_top.zones[0].cur_top, 452);
  EXPECT_EQ(f->blues.normal_top.zones[0].org_top, 699);
  PSH_Globals_Rescale(f.g, 0x100000, 0x100000, 0, 0);
  EXPECT_EQ(f->blues.normal_top.zones[0].cur_top, 699 * 16);
}

struct SnapCase {
  const char* name;
  OB_Int32 top, bottom;
  OB_Int32 kind;
};

TEST(PshGlobals, BluesSnap) {
  // Zones -15..0 and 683..698 (fuzz 0), BlueShift 7 at 40 ppem (167772): overshoots
  // kept, threshold min(7, 12) = 7. Top reference 683 -> 1748, rounded 1728; bottom 0.
  Globals g(PrivateDict().Blues({-15, 0, 683, 698}).Fuzz(0).Shift(7));
  PSH_Globals_Rescale(g.g, ScaleAt(40), ScaleAt(40), 0, 0);
  ASSERT_EQ(g->blues.no_overshoots, 0);
  ASSERT_EQ(g->blues.blue_threshold, 7);
  const SnapCase cases[] = {
      {"top exactly threshold above the zone bottom: 690 - 683 = 7 <= 7", 690, 300, 1},
      {"top one unit further: 8 > 7, not aligned, search stops", 691, 300, 0},
      {"top above the zone", 699, 300, 0},
      {"top below the zone: 682 - 683 < -0", 682, 300, 0},
      {"bottom exactly threshold below the zone top: 0 - (-7) = 7, not < 7", 750, -7, 0},
      {"bottom 6 below the zone top: aligned", 750, -6, 2},
      {"bottom below the zone", 750, -16, 0},
      {"both", 690, -5, 3},
  };
  for (const SnapCase& c : cases) {
    SCOPED_TRACE(c.name);
    PSH_Alignment a{};
    PSH_Blues_Snap(&g->blues, c.top, c.bottom, &a);
    EXPECT_EQ(a.kind, c.kind);
    if (a.kind & PSH_BLUE_ALIGN_TOP) {
      EXPECT_EQ(a.align_top, 1728);
    }
    if (a.kind & PSH_BLUE_ALIGN_BOTTOM) {
      EXPECT_EQ(a.align_bottom, 0);
    }
  }

  // Below the BlueScale size (10 ppem) overshoots go: a top 15 units into the zone
  // aligns; reference 683 -> 437, rounded 448.
  PSH_Globals_Rescale(g.g, ScaleAt(10), ScaleAt(10), 0, 0);
  PSH_Alignment a{};
  PSH_Blues_Snap(&g->blues, 698, 300, &a);
  EXPECT_EQ(a.kind, PSH_BLUE_ALIGN_TOP);
  EXPECT_EQ(a.align_top, 448);

  // The fuzz widens what counts as inside: zone 682..699 with fuzz 1 takes a top at
  // 700 (<= 699 + 1).
  Globals fuzzy(PrivateDict().Blues({-15, 0, 683, 698}).Fuzz(1));
  PSH_Globals_Rescale(fuzzy.g, ScaleAt(10), ScaleAt(10), 0, 0);
  PSH_Blues_Snap(&fuzzy->blues, 700, 300, &a);
  EXPECT_EQ(a.kind, PSH_BLUE_ALIGN_TOP);
  PSH_Blues_Snap(&fuzzy->blues, 701, 300, &a);
  EXPECT_EQ(a.kind, PSH_BLUE_ALIGN_NONE);
}

TEST(PshGlobals, MakeFailsCleanly) {
  obtest::TestMemory mem;
  PrivateDict priv;
  PSH_Globals g = reinterpret_cast<PSH_Globals>(&priv);  // overwritten on failure
  mem.FailNth(1);
  EXPECT_EQ(PSH_Globals_Make(mem.memory(), &priv, &g), OB_Err_Out_Of_Memory);
  EXPECT_EQ(g, nullptr);
  EXPECT_EQ(mem.live, 0);
  PSH_Globals_Dispose(nullptr);
}

TEST(PshModule, RegisteredInterfaceAndGlobalsOps) {
  obtest::TestLibrary lib;
  ASSERT_EQ(KZ_OB_Add_Module(lib.library, &PSH_Module_Class), OB_Err_Ok);
  OB_Module module = KZ_OB_Get_Module(lib.library, "pshinter");
  ASSERT_NE(module, nullptr);
  EXPECT_EQ(module->clazz->module_version, 0x10000);
  EXPECT_EQ(module->clazz->module_requires, 0x20000);
  auto* iface =
      static_cast<const PSH_Interface*>(OB_Library_FindModuleInterface(lib.library, "pshinter"));
  ASSERT_NE(iface, nullptr);
  auto* rec = reinterpret_cast<PSH_ModuleRec*>(module);
  PSH_Globals_Ops* ops = iface->get_globals_ops(module);
  EXPECT_EQ(ops, &rec->globals_ops);
  EXPECT_EQ(iface->get_t1_hint_ops(module), &rec->t1_hint_ops);
  EXPECT_EQ(iface->get_t2_hint_ops(module), &rec->t2_hint_ops);
  EXPECT_EQ(rec->recorder.memory, module->memory);

  PSH_Globals g = nullptr;
  PrivateDict priv = PrivateDict().Blues({-15, 0, 683, 698});
  ASSERT_EQ(ops->make(module->memory, &priv, &g), OB_Err_Ok);
  EXPECT_EQ(ops->rescale(g, ScaleAt(10), ScaleAt(10), 0, 0), OB_Err_Ok);
  EXPECT_EQ(g->blues.normal_top.zones[0].cur_ref, 448);
  ops->dispose(g);
}

TEST(PshModule, InTheDefaultListAfterTheDrivers) {
  obtest::TestLibrary lib;
  KZ_OB_Add_Default_Modules(lib.library);
  OB_Module module = KZ_OB_Get_Module(lib.library, "pshinter");
  ASSERT_NE(module, nullptr);
  // Registered before the renderers and "sfnt", after "truetype", "psaux" and "psnames".
  OB_UInt32 at = 0;
  while (lib.library->modules[at] != module) at++;
  ASSERT_GT(at, 0u);
  EXPECT_STREQ(lib.library->modules[at - 1]->clazz->module_name, "psnames");
  EXPECT_STREQ(lib.library->modules[at + 1]->clazz->module_name, "raster1");
}

}  // namespace
