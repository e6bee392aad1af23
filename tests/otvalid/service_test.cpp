// The "otvalid" module as a host reaches it: its class record and service, the
// answer of KZ_OB_OpenType_Validate without it, table selection, hand-out and
// release of the checked tables, failures releasing everything, the glyph-count
// cut at 65535, and a sweep of allocation failures.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "engine/build_config.h"
#include "engine/module_classes.h"
#include "engine/service.h"
#include "ombrel/format_queries.h"
#include "ombrel/ombrel.h"
#include "otvalid/otvalid_support.h"
#include "support/test_memory.h"

namespace {

using otvtest::Bytes;

struct Outputs {
  OB_Byte* base = nullptr;
  OB_Byte* gdef = nullptr;
  OB_Byte* gpos = nullptr;
  OB_Byte* gsub = nullptr;
  OB_Byte* jstf = nullptr;
  OB_Byte** all[5] = {&base, &gdef, &gpos, &gsub, &jstf};
};

OB_Error Validate(OB_Face face, OB_UInt32 flags, Outputs* out) {
  return KZ_OB_OpenType_Validate(face, flags, &out->base, &out->gdef, &out->gpos, &out->gsub,
                                 &out->jstf);
}

// A library with the default modules, and optionally "otvalid", over a counting
// memory object; faces are opened from memory.
struct Host {
  obtest::TestLibrary lib;
  std::vector<std::vector<OB_Byte>> files;

  explicit Host(bool with_otvalid) {
    KZ_OB_Add_Default_Modules(lib.library);
#if OMBREL_LEVEL_CURRENT
    if (with_otvalid) {
      EXPECT_EQ(KZ_OB_Add_Module(lib.library, &OTV_Module_Class), OB_Err_Ok);
    }
#else
    (void)with_otvalid;
#endif
  }
  OB_Face Open(std::vector<OB_Byte> data) {
    files.push_back(std::move(data));
    OB_Face face = nullptr;
    EXPECT_EQ(KZ_OB_New_Memory_Face(lib.library, files.back().data(), OB_Int32(files.back().size()),
                                    0, &face),
              OB_Err_Ok);
    return face;
  }
};

TEST(OtvalidService, DefaultModulesOfferNoValidator) {
  Host host(false);
  OB_Face face = host.Open(otvtest::ReadFile(otvtest::kDejaVuSans));
  ASSERT_NE(face, nullptr);
  Outputs out;
  EXPECT_EQ(Validate(face, 0x3F00, &out), OB_Err_Unimplemented_Feature);
  EXPECT_EQ(Validate(nullptr, 0x3F00, &out), OB_Err_Invalid_Face_Handle);
  EXPECT_EQ(
      KZ_OB_OpenType_Validate(face, 0x3F00, &out.base, nullptr, &out.gpos, &out.gsub, &out.jstf),
      OB_Err_Invalid_Argument);
  KZ_OB_Done_Face(face);
}

#if OMBREL_LEVEL_CURRENT

void FreeAll(OB_Face face, Outputs* out) {
  for (OB_Byte** table : out->all) {
    KZ_OB_OpenType_Free(face, *table);
    *table = nullptr;
  }
}

TEST(OtvalidService, ClassRecordAndServiceList) {
  const OB_Module_Class& c = OTV_Module_Class;
  EXPECT_STREQ(c.module_name, "otvalid");
  EXPECT_EQ(c.module_flags, 0u);
  EXPECT_EQ(c.module_version, 0x10000);
  EXPECT_EQ(c.module_requires, 0x20000);
  EXPECT_EQ(c.module_interface, nullptr);
  EXPECT_EQ(c.module_init, nullptr);
  EXPECT_EQ(c.module_done, nullptr);
  if (sizeof(void*) == 8) {
    EXPECT_EQ(c.module_size, 40);
  }
  ASSERT_NE(c.get_interface, nullptr);
  auto service = static_cast<const OB_Service_OTvalidateRec*>(
      c.get_interface(nullptr, OB_SERVICE_ID_OPENTYPE_VALIDATE));
  ASSERT_NE(service, nullptr);
  EXPECT_NE(service->validate, nullptr);
  EXPECT_EQ(c.get_interface(nullptr, OB_SERVICE_ID_GX_VALIDATE), nullptr);
}

TEST(OtvalidService, SelectsHandsOutAndReleasesTables) {
  Host host(true);
  OB_Face face = host.Open(otvtest::ReadFile(otvtest::kDejaVuSans));
  ASSERT_NE(face, nullptr);
  long live = host.lib.mem.live;
  Outputs out;

  EXPECT_EQ(Validate(face, 0, &out), OB_Err_Ok);
  for (OB_Byte** table : out.all) EXPECT_EQ(*table, nullptr);
  EXPECT_EQ(host.lib.mem.live, live);

  // Every table: GDEF, GPOS and GSUB come back; DejaVu Sans has no BASE or JSTF,
  // and its MATH is checked and released inside the call.
  EXPECT_EQ(Validate(face, 0x3F00, &out), OB_Err_Ok);
  EXPECT_EQ(out.base, nullptr);
  EXPECT_EQ(out.jstf, nullptr);
  ASSERT_NE(out.gdef, nullptr);
  ASSERT_NE(out.gpos, nullptr);
  ASSERT_NE(out.gsub, nullptr);
  EXPECT_EQ(out.gsub[0] << 8 | out.gsub[1], 1);
  EXPECT_EQ(host.lib.mem.live, live + 3);
  FreeAll(face, &out);
  EXPECT_EQ(host.lib.mem.live, live);

  // One flag, one table.
  EXPECT_EQ(Validate(face, 0x400, &out), OB_Err_Ok);
  EXPECT_NE(out.gpos, nullptr);
  EXPECT_EQ(out.gdef, nullptr);
  EXPECT_EQ(out.gsub, nullptr);
  FreeAll(face, &out);
  EXPECT_EQ(host.lib.mem.live, live);
  KZ_OB_Done_Face(face);
}

// GSUB with one single substitution (format 2) of glyph 1 by `substitute`.
Bytes GsubSubstituting(OB_UInt16 substitute) {
  Bytes gsub = Bytes{1, 0, 10, 12, 14};                // header: lists at 10, 12, 14
  gsub.Words({0});                                     // ScriptList: none
  gsub.Words({0});                                     // FeatureList: none
  gsub.Words({1, 4});                                  // LookupList: one Lookup at +4
  gsub.Words({1, 0, 1, 8});                            // Lookup: type 1, subtable at +8
  gsub.Words({2, 8, 1, substitute}).Words({1, 1, 1});  // single format 2, Coverage {1}
  return gsub;
}

TEST(OtvalidService, FailureReleasesEveryTable) {
  Host host(true);
  Bytes gdef = Bytes{1, 0, 0, 0, 0};
  gdef.Words({0});  // 12 bytes, nothing in it
  OB_Face face = host.Open(otvtest::SfntWith({{"GDEF", gdef}, {"GSUB", GsubSubstituting(0xFFF0)}}));
  ASSERT_NE(face, nullptr);
  long live = host.lib.mem.live;
  Outputs out;
  out.gdef = reinterpret_cast<OB_Byte*>(&out);  // overwritten by the call
  EXPECT_EQ(Validate(face, 0x3F00, &out), OB_Err_Invalid_Glyph_Index);
  for (OB_Byte** table : out.all) EXPECT_EQ(*table, nullptr);
  EXPECT_EQ(host.lib.mem.live, live);
  // GDEF alone is fine.
  EXPECT_EQ(Validate(face, 0x200, &out), OB_Err_Ok);
  EXPECT_NE(out.gdef, nullptr);
  FreeAll(face, &out);
  KZ_OB_Done_Face(face);
}

TEST(OtvalidService, GlyphCountIsCutAt65535) {
  Host host(true);
  for (OB_UInt16 substitute : {OB_UInt16(65534), OB_UInt16(65535)}) {
    OB_Face face = host.Open(otvtest::SfntWith({{"GSUB", GsubSubstituting(substitute)}}));
    ASSERT_NE(face, nullptr);
    face->num_glyphs = 70000;
    Outputs out;
    EXPECT_EQ(Validate(face, 0x800, &out),
              substitute < 65535 ? OB_Err_Ok : OB_Err_Invalid_Glyph_Index)
        << substitute;
    FreeAll(face, &out);
    KZ_OB_Done_Face(face);
  }
}

TEST(OtvalidService, AllocationFailuresUnwind) {
  Host host(true);
  OB_Face face = host.Open(otvtest::ReadFile(otvtest::kDejaVuSans));
  ASSERT_NE(face, nullptr);
  long live = host.lib.mem.live;
  bool completed = false;
  for (long n = 1; n < 20 && !completed; n++) {
    Outputs out;
    host.lib.mem.FailNth(n);
    OB_Error error = Validate(face, 0x3F00, &out);
    host.lib.mem.FailNth(0);
    if (error == OB_Err_Ok) {
      completed = true;
      FreeAll(face, &out);
    } else {
      EXPECT_EQ(error, OB_Err_Out_Of_Memory) << n;
      for (OB_Byte** table : out.all) EXPECT_EQ(*table, nullptr);
    }
    EXPECT_EQ(host.lib.mem.live, live) << n;
  }
  EXPECT_TRUE(completed);
  KZ_OB_Done_Face(face);
}

#endif

}  // namespace
