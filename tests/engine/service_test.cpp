// Services: the constant lists and their search, the direct, per-face cached and
// global lookups, and the format-specific queries with and without their services.
#include <string.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/build_config.h"
#include "engine/face_internal.h"
#include "engine/memory.h"
#include "engine/service.h"
#include "engine/stream_internal.h"
#include "mock_modules.h"
#include "support/test_memory.h"

namespace cfg = ombrel::build;

namespace {

// ---- service lists ----------------------------------------------------------------------

TEST(ServiceTable, FindByExactId) {
  // The values are never read. Three distinct addresses are what matter, because they show which
  // row a search stopped at.
  static const int a = 1, b = 2, c = 3;
  // The id "glyph-dict" appears twice with different addresses, so a search that kept the last
  // match would return &c instead of &a. The row with a null id closes the list.
  const OB_ServiceDescRec table[] = {
      {"glyph-dict", &a}, {"bdf", &b}, {"glyph-dict", &c}, {nullptr, nullptr}};
  EXPECT_EQ(OB_ServiceTable_Find(table, "glyph-dict"), &a);  // the first row
  EXPECT_EQ(OB_ServiceTable_Find(table, "bdf"), &b);
  EXPECT_EQ(OB_ServiceTable_Find(table, "BDF"), nullptr);  // case matters
  // "bd" is a prefix of a listed id and "bdf-x" extends one, so neither may match: the whole
  // string has to be equal.
  EXPECT_EQ(OB_ServiceTable_Find(table, "bd"), nullptr);
  EXPECT_EQ(OB_ServiceTable_Find(table, "bdf-x"), nullptr);
  EXPECT_EQ(OB_ServiceTable_Find(table, ""), nullptr);
  // The closing row's id is null as well, so a null id must not be taken as a match for it. A null
  // list behaves like an empty one.
  EXPECT_EQ(OB_ServiceTable_Find(table, nullptr), nullptr);
  EXPECT_EQ(OB_ServiceTable_Find(nullptr, "bdf"), nullptr);
}

// ---- the face's lookups --------------------------------------------------------------------

class ServiceTest : public ::testing::Test {
 protected:
  // Tests call this themselves instead of having it run in SetUp, so they can fill
  // driver_.behavior, or add modules that must come earlier in the table, before the driver is
  // registered and the face exists.
  void Open() {
    ASSERT_EQ(driver_.Register(lib_.library), 0);
    ASSERT_EQ(mock::OpenMemoryFace(lib_.library, &face_), 0);
  }
  // Runs after the test body but before the members are destroyed, so the face is closed while the
  // library and the driver still exist. A test that closes the face itself must set face_ back to
  // null, or it would be closed twice.
  void TearDown() override {
    if (face_) {
      EXPECT_EQ(KZ_OB_Done_Face(face_), 0);
    }
  }
  // Counts how often the mock driver was asked for a service id, which is separate from how often
  // an entry of that service was called.
  int Queries(const char* id) { return driver_.behavior.service_queries[id]; }

  // Members are destroyed in reverse order, so lib_ goes first and the driver with its class
  // record is still there while the library shuts down. Keep driver_ declared before lib_.
  mock::Driver driver_{"d"};
  obtest::TestLibrary lib_;
  // Owned by the fixture. Null means there is nothing to close.
  OB_Face face_ = nullptr;
};

// Counts calls of the entry itself, so a test can tell a cached lookup (one query) from a cached
// answer (one call). The members are static because the service record holds a plain function
// pointer with no context argument.
struct PsName {
  static inline int calls = 0;
  static const char* Get(OB_Face) {
    calls++;
    return "Mock-Regular";
  }
};

TEST_F(ServiceTest, CachedLookupsAskTheDriverOnce) {
  // Static because the face keeps this address in its cache until TearDown closes it, which is
  // after the test body's locals are gone.
  static const OB_Service_PsFontNameRec ps_name = {PsName::Get};
  driver_.behavior.services[OB_SERVICE_ID_POSTSCRIPT_FONT_NAME] = &ps_name;
  Open();
  // The counter is static and would carry over from an earlier run in the same process.
  PsName::calls = 0;
  for (int i = 0; i < 3; i++) EXPECT_STREQ(KZ_OB_Get_Postscript_Name(face_), "Mock-Regular");
  EXPECT_EQ(Queries(OB_SERVICE_ID_POSTSCRIPT_FONT_NAME), 1);
  EXPECT_EQ(PsName::calls, 3);  // the entry answers every time
  EXPECT_EQ(face_->internal->services.postscript_font_name, &ps_name);

  // Absent services are remembered as absent, each in its own slot.
  face_->face_flags |= OB_FACE_FLAG_MULTIPLE_MASTERS;
  // This and the pointer made from it below serve as non-null output arguments. Nothing is written
  // through them, because the services are absent and the later WinFNT entry ignores its argument.
  OB_Vector v;
  OB_Pos advance;
  FNT_Header* header = reinterpret_cast<FNT_Header*>(&v);
  // The second round is the real check: if a failed lookup were not remembered, the query counts
  // below would be 2 instead of 1.
  for (int i = 0; i < 2; i++) {
    EXPECT_EQ(KZ_OB_Get_Multi_Master(face_, reinterpret_cast<OB_Multi_Master*>(&v)),
              OB_Err_Invalid_Argument);
    EXPECT_EQ(KZ_OB_Get_PFR_Advance(face_, 1, &advance), OB_Err_Invalid_Argument);
    EXPECT_EQ(KZ_OB_Get_WinFNT_Header(face_, header), OB_Err_Invalid_Argument);
  }
  EXPECT_EQ(Queries(OB_SERVICE_ID_MULTI_MASTERS), 1);
  EXPECT_EQ(Queries(OB_SERVICE_ID_PFR_METRICS), 1);
  EXPECT_EQ(Queries(OB_SERVICE_ID_WINFNT), 1);
  // A cache slot has three states: null before the first lookup, OB_SERVICE_ABSENT after a lookup
  // that found nothing, and otherwise the service pointer. Absent and null must stay distinct, or
  // a missing service would be asked for again on each call.
  const OB_ServiceCacheRec& cache = face_->internal->services;
  EXPECT_EQ(cache.multi_masters, OB_SERVICE_ABSENT);
  EXPECT_EQ(cache.pfr_metrics, OB_SERVICE_ABSENT);
  EXPECT_EQ(cache.winfonts, OB_SERVICE_ABSENT);
  EXPECT_EQ(cache.glyph_dict, nullptr);  // not asked yet

  // The cache belongs to the face: a service that turns up later is not seen,
  // and a face opened afterwards asks again.
  static const OB_Service_WinFntRec winfnt = {
      [](OB_Face, FNT_Header*) -> OB_Error { return OB_Err_Ok; }};
  driver_.behavior.services[OB_SERVICE_ID_WINFNT] = &winfnt;
  // The slot already holds OB_SERVICE_ABSENT, so the driver is not asked and the newly added entry
  // is not reached.
  EXPECT_EQ(KZ_OB_Get_WinFNT_Header(face_, header), OB_Err_Invalid_Argument);
  // Closing and reopening replaces face_ with a face whose cache is empty. The driver stays
  // registered, and TearDown closes the second face.
  ASSERT_EQ(KZ_OB_Done_Face(face_), 0);
  ASSERT_EQ(mock::OpenMemoryFace(lib_.library, &face_), 0);
  EXPECT_EQ(KZ_OB_Get_WinFNT_Header(face_, header), OB_Err_Ok);
  // One query came from the first face and one from the second. The refused call in between added
  // none.
  EXPECT_EQ(Queries(OB_SERVICE_ID_WINFNT), 2);
}

// The counterpart of the cached test: these lookups keep nothing on the face, so two calls make
// two queries even though the service is absent both times.
TEST_F(ServiceTest, DirectLookupsAskEveryTime) {
  Open();
  EXPECT_EQ(KZ_OB_Has_PS_Glyph_Names(face_), 0);
  EXPECT_EQ(KZ_OB_Has_PS_Glyph_Names(face_), 0);
  EXPECT_EQ(Queries(OB_SERVICE_ID_POSTSCRIPT_INFO), 2);
  // A driver class without get_interface has no services at all.
  driver_.clazz.clazz.root.get_interface = nullptr;
  EXPECT_EQ(KZ_OB_Get_X11_Font_Format(face_), nullptr);
  // This query goes through the cache, so the absence is stored in the slot even though there was
  // no get_interface to call.
  EXPECT_EQ(KZ_OB_Get_Postscript_Name(face_), nullptr);
  EXPECT_EQ(face_->internal->services.postscript_font_name, OB_SERVICE_ABSENT);
}

// A plain module whose get_interface answers the services of a table.
struct ServiceModule {
  // Must stay the first member. The library is given the address of this record, and GetInterface
  // casts module->clazz back to the enclosing ServiceModule.
  OB_Module_Class clazz;
  // clazz.module_name points into this string, so the object must stay alive and in place for as
  // long as the module is registered.
  std::string name;
  // Shared by all instances, so the order of questions across modules shows up in one list. Not
  // owned; null turns logging off.
  static inline std::vector<std::string>* log = nullptr;
  static const void* GetInterface(OB_Module module, const char* id);
  // Not owned. It must end with a row whose id is null, since it is handed to
  // OB_ServiceTable_Find.
  const OB_ServiceDescRec* table;
  ServiceModule(const char* n, const OB_ServiceDescRec* t) : name(n), table(t) {
    // Leaves each class field that is not set below at zero or null.
    memset(&clazz, 0, sizeof clazz);
    // The module needs no state of its own beyond the plain record, because GetInterface reaches
    // the table through the class.
    clazz.module_size = sizeof(OB_ModuleRec);
    clazz.module_name = name.c_str();
    clazz.module_version = 0x10000;
    clazz.module_requires = 0x20000;
    clazz.get_interface = GetInterface;
  }
};

// Logs "name:id" before searching, so a module that was asked and had no answer is recorded too.
// The order checks in the global lookup test depend on that.
const void* ServiceModule::GetInterface(OB_Module module, const char* id) {
  auto self = reinterpret_cast<const ServiceModule*>(module->clazz);
  if (log) log->push_back(self->name + ":" + id);
  return OB_ServiceTable_Find(self->table, id);
}

// Validator entries that note their flags in one string. Each call overwrites it, so a test has to
// read it before triggering the next validator.
struct Validators {
  static inline std::string seen;
  // Also records the length, to show that the caller's table count reaches the entry.
  static OB_Error Gx(OB_Face, OB_UInt32 flags, OB_Byte** tables, OB_UInt32 length) {
    seen = "gx " + std::to_string(flags) + " " + std::to_string(length);
    tables[0] = nullptr;
    return OB_Err_Ok;
  }
  // Fails on purpose, so the test can see that the entry's own error code comes back through the
  // public query unchanged.
  static OB_Error Kern(OB_Face, OB_UInt32 flags, OB_Byte** table) {
    seen = "kern " + std::to_string(flags);
    *table = nullptr;
    return OB_Err_Invalid_Table;
  }
  // Leaves the five outputs untouched. The caller checks the return code and the recorded flags,
  // not the tables.
  static OB_Error Ot(OB_Face, OB_UInt32 flags, OB_Byte**, OB_Byte**, OB_Byte**, OB_Byte**,
                     OB_Byte**) {
    seen = "ot " + std::to_string(flags);
    return OB_Err_Ok;
  }
};

TEST_F(ServiceTest, GlobalLookupAsksEveryOtherModuleInTableOrder) {
  static const OB_Service_GXvalidateRec gx = {Validators::Gx};
  static const OB_Service_CKERNvalidateRec kern = {Validators::Kern};
  // Both records hold the same function and differ in address alone, so the pointer a lookup
  // returns tells which module answered.
  static const OB_Service_OTvalidateRec ot_first = {Validators::Ot};
  static const OB_Service_OTvalidateRec ot_second = {Validators::Ot};
  static const OB_ServiceDescRec first[] = {{OB_SERVICE_ID_OPENTYPE_VALIDATE, &ot_first},
                                            {nullptr, nullptr}};
  static const OB_ServiceDescRec second[] = {{OB_SERVICE_ID_OPENTYPE_VALIDATE, &ot_second},
                                             {OB_SERVICE_ID_GX_VALIDATE, &gx},
                                             {nullptr, nullptr}};
  // Local to the test, while ServiceModule::log is static. The pointer has to be cleared before
  // this vector goes away.
  std::vector<std::string> log;
  ServiceModule::log = &log;
  ServiceModule a("validate-a", first), b("validate-b", second);
  driver_.behavior.services[OB_SERVICE_ID_CLASSICKERN_VALIDATE] = &kern;
  // The order of the calls here fixes the module table: validate-a, then the driver registered by
  // Open, then validate-b.
  ASSERT_EQ(KZ_OB_Add_Module(lib_.library, &a.clazz), 0);
  Open();
  ASSERT_EQ(KZ_OB_Add_Module(lib_.library, &b.clazz), 0);
  OB_Module ma = KZ_OB_Get_Module(lib_.library, "validate-a");
  OB_Module mb = KZ_OB_Get_Module(lib_.library, "validate-b");

  // Without a module there is no library to search, so the answer is null.
  EXPECT_EQ(OB_Module_QueryService(nullptr, OB_SERVICE_ID_GX_VALIDATE), nullptr);
  // The module's own answer comes first.
  EXPECT_EQ(OB_Module_QueryService(mb, OB_SERVICE_ID_OPENTYPE_VALIDATE), &ot_second);
  // Otherwise the other modules in table order, the first answer winning.
  log.clear();
  // The driver has no such service itself. validate-a comes first in the table and answers, so the
  // search stops there and validate-b does not appear in the log.
  EXPECT_EQ(OB_Module_QueryService(&driver_.driver()->root, OB_SERVICE_ID_OPENTYPE_VALIDATE),
            &ot_first);
  EXPECT_EQ(log, (std::vector<std::string>{"validate-a:opentype-validate"}));
  // The asking module is not asked twice.
  log.clear();
  // Resets the driver's counters so that the count below covers this one lookup.
  driver_.behavior.service_queries.clear();
  // validate-a is asked first as the starting module and has no GX entry. The walk then passes
  // over it, asks the driver, and finds the answer in validate-b.
  EXPECT_EQ(OB_Module_QueryService(ma, OB_SERVICE_ID_GX_VALIDATE), &gx);
  EXPECT_EQ(log, (std::vector<std::string>{"validate-a:truetypegx-validate",
                                           "validate-b:truetypegx-validate"}));
  // The driver does not write to the log, so its place in the walk shows up here: asked once,
  // without an answer.
  EXPECT_EQ(Queries(OB_SERVICE_ID_GX_VALIDATE), 1);
  EXPECT_EQ(OB_Module_QueryService(ma, "no-such-service"), nullptr);

  // The validators are found that way from the face's driver.
  OB_Byte* tables[OB_VALIDATE_GX_LENGTH];
  // The face's driver has no GX service, so this reaches validate-b. The recorded "gx 5 10" is the
  // flags followed by OB_VALIDATE_GX_LENGTH.
  ASSERT_EQ(KZ_OB_TrueTypeGX_Validate(face_, 5, tables, OB_VALIDATE_GX_LENGTH), 0);
  EXPECT_EQ(Validators::seen, "gx 5 10");
  // The address is not dereferenced. Kern replaces the pointer itself, so the starting value is
  // free.
  OB_Byte* table = reinterpret_cast<OB_Byte*>(1);
  // Here the driver itself has the service, so its own answer is used. The error from
  // Validators::Kern is passed on as it is.
  EXPECT_EQ(KZ_OB_ClassicKern_Validate(face_, 3, &table), OB_Err_Invalid_Table);
  EXPECT_EQ(Validators::seen, "kern 3");
  OB_Byte *base, *gdef, *gpos, *gsub, *jstf;
  ASSERT_EQ(KZ_OB_OpenType_Validate(face_, 7, &base, &gdef, &gpos, &gsub, &jstf), 0);
  EXPECT_EQ(Validators::seen, "ot 7");
  // Null out-pointers are refused before any lookup.
  EXPECT_EQ(KZ_OB_TrueTypeGX_Validate(face_, 0, nullptr, 0), OB_Err_Invalid_Argument);
  EXPECT_EQ(KZ_OB_ClassicKern_Validate(face_, 0, nullptr), OB_Err_Invalid_Argument);
  EXPECT_EQ(KZ_OB_OpenType_Validate(face_, 0, &base, &gdef, nullptr, &gsub, &jstf),
            OB_Err_Invalid_Argument);
  // The last output is checked as well as those in the middle, so one null among five valid
  // pointers is enough to refuse the call.
  EXPECT_EQ(KZ_OB_OpenType_Validate(face_, 0, &base, &gdef, &gpos, &gsub, nullptr),
            OB_Err_Invalid_Argument);
  ServiceModule::log = nullptr;
  // The modules a and b are locals of this test while lib_ is a fixture member that outlives them,
  // so both must be removed before the body ends. The face is closed first.
  ASSERT_EQ(KZ_OB_Done_Face(face_), 0);
  // Keeps TearDown from closing the face a second time.
  face_ = nullptr;
  ASSERT_EQ(KZ_OB_Remove_Module(lib_.library, ma), 0);
  ASSERT_EQ(KZ_OB_Remove_Module(lib_.library, mb), 0);
}

// ---- answers without services ------------------------------------------------------------------

TEST_F(ServiceTest, AnswersWithoutServices) {
  // No services are put in the mock driver, so each query below shows its answer for a face that
  // has none.
  Open();
  // Both passes use the same face. The one without the flag has to come first, because the SFNT
  // flag is set in the second pass and not cleared.
  for (bool sfnt : {false, true}) {
    SCOPED_TRACE(sfnt ? "sfnt flag" : "no sfnt flag");
    if (sfnt) face_->face_flags |= OB_FACE_FLAG_SFNT;
    // Non-null storage for the casts below. With no service to fill them in, the structures are
    // not written.
    int dummy[8] = {};
    auto* info = reinterpret_cast<PS_FontInfoRec*>(dummy);
    auto* priv = reinterpret_cast<PS_PrivateRec*>(dummy);
    EXPECT_EQ(KZ_OB_Get_Postscript_Name(face_), nullptr);
    EXPECT_EQ(KZ_OB_Get_PS_Font_Info(face_, info), OB_Err_Invalid_Argument);
    EXPECT_EQ(KZ_OB_Get_PS_Font_Private(face_, priv), OB_Err_Invalid_Argument);
    EXPECT_EQ(KZ_OB_Has_PS_Glyph_Names(face_), 0);
    EXPECT_EQ(KZ_OB_Get_FSType_Flags(face_), 0);

    EXPECT_EQ(KZ_OB_Get_Sfnt_Table(face_, OB_SFNT_OS2), nullptr);
    OB_Byte buffer[4];
    OB_UInt32 tag = 9, length = 9;
    // The two errors tell the causes apart: a face without the SFNT flag is the wrong kind of
    // handle, while a flagged face without the service lacks the feature.
    const OB_Error tables_absent = sfnt ? OB_Err_Unimplemented_Feature : OB_Err_Invalid_Face_Handle;
    EXPECT_EQ(KZ_OB_Load_Sfnt_Table(face_, 0, 0, buffer, &length), tables_absent);
    EXPECT_EQ(KZ_OB_Sfnt_Table_Info(face_, 0, &tag, &length), tables_absent);
    if (!sfnt) {
      EXPECT_EQ(KZ_OB_Get_Sfnt_Name_Count(face_), 0u);
      OB_SfntName name;
      EXPECT_EQ(KZ_OB_Get_Sfnt_Name(face_, 0, &name), OB_Err_Invalid_Argument);
    }

    OB_Fixed kerning = 5;
    EXPECT_EQ(KZ_OB_Get_Track_Kerning(face_, 0x10000, 1, &kerning), OB_Err_Unimplemented_Feature);
    // The null output is reported ahead of the missing service, otherwise this would be the same
    // Unimplemented_Feature as above.
    EXPECT_EQ(KZ_OB_Get_Track_Kerning(face_, 0x10000, 1, nullptr), OB_Err_Invalid_Argument);

    // The BDF and CID queries write every output they are given, answered or not.
    const char* encoding = "x";
    // The outputs start with values that the query would not produce, so finding null, zero or
    // NONE afterwards proves that they were written on failure.
    const char* registry = "x";
    EXPECT_EQ(KZ_OB_Get_BDF_Charset_ID(face_, &encoding, &registry), OB_Err_Invalid_Argument);
    EXPECT_EQ(encoding, nullptr);
    EXPECT_EQ(registry, nullptr);
    BDF_PropertyRec prop;
    prop.type = BDF_PROPERTY_TYPE_INTEGER;
    EXPECT_EQ(KZ_OB_Get_BDF_Property(face_, "POINT_SIZE", &prop), OB_Err_Invalid_Argument);
    EXPECT_EQ(prop.type, BDF_PROPERTY_TYPE_NONE);
    const char* ordering = "x";
    OB_Int32 supplement = 5;
    // Set again because the charset query above has already cleared it; otherwise the null check
    // below would prove nothing.
    registry = "x";
    EXPECT_EQ(KZ_OB_Get_CID_Registry_Ordering_Supplement(face_, &registry, &ordering, &supplement),
              OB_Err_Invalid_Argument);
    EXPECT_EQ(registry, nullptr);
    EXPECT_EQ(ordering, nullptr);
    EXPECT_EQ(supplement, 0);
    OB_Bool is_cid = 5;
    EXPECT_EQ(KZ_OB_Get_CID_Is_Internally_CID_Keyed(face_, &is_cid), OB_Err_Invalid_Argument);
    EXPECT_EQ(is_cid, 0);
    OB_UInt32 cid = 5;
    EXPECT_EQ(KZ_OB_Get_CID_From_Glyph_Index(face_, 3, &cid), OB_Err_Invalid_Argument);
    EXPECT_EQ(cid, 0u);

    OB_Pos advance = 0;
    EXPECT_EQ(KZ_OB_Get_PFR_Advance(face_, 1, &advance), OB_Err_Invalid_Argument);
    EXPECT_EQ(KZ_OB_Get_WinFNT_Header(face_, reinterpret_cast<FNT_Header*>(dummy)),
              OB_Err_Invalid_Argument);
    EXPECT_EQ(KZ_OB_Get_X11_Font_Format(face_), nullptr);

    OB_Byte* tables[OB_VALIDATE_GX_LENGTH];
    OB_Byte *base, *gdef, *gpos, *gsub, *jstf;
    EXPECT_EQ(KZ_OB_TrueTypeGX_Validate(face_, 0, tables, OB_VALIDATE_GX_LENGTH),
              OB_Err_Unimplemented_Feature);
    // The array decays to OB_Byte**, so its first element serves as the single output pointer.
    EXPECT_EQ(KZ_OB_ClassicKern_Validate(face_, 0, tables), OB_Err_Unimplemented_Feature);
    EXPECT_EQ(KZ_OB_OpenType_Validate(face_, 0, &base, &gdef, &gpos, &gsub, &jstf),
              OB_Err_Unimplemented_Feature);
    // No programs to scan without the services.
    EXPECT_EQ(KZ_OB_Face_CheckTrueTypePatents(face_), 0);

    // With the flag set, the missing service is what these queries run into, not a face that lacks
    // the flag.
    face_->face_flags |= OB_FACE_FLAG_MULTIPLE_MASTERS;
    OB_Fixed coords[2] = {0, 0};
    OB_Int32 design[2] = {0, 0};
    // Used only inside the #if below. The cast to void further down keeps builds without that
    // section free of an unused variable.
    OB_MM_Var* var = nullptr;
    EXPECT_EQ(KZ_OB_Get_Multi_Master(face_, reinterpret_cast<OB_Multi_Master*>(dummy)),
              OB_Err_Invalid_Argument);
    EXPECT_EQ(KZ_OB_Set_MM_Design_Coordinates(face_, 2, design), OB_Err_Invalid_Argument);
    EXPECT_EQ(KZ_OB_Set_MM_Blend_Coordinates(face_, 2, coords), OB_Err_Invalid_Argument);
#if OMBREL_LEVEL_CURRENT
    EXPECT_EQ(KZ_OB_Get_MM_Var(face_, &var), OB_Err_Invalid_Argument);
    EXPECT_EQ(KZ_OB_Set_Var_Design_Coordinates(face_, 2, coords), OB_Err_Invalid_Argument);
    EXPECT_EQ(KZ_OB_Set_Var_Blend_Coordinates(face_, 2, coords), OB_Err_Invalid_Argument);
#endif
    (void)var;
    // Clears the flag so that the second pass starts without it. The SFNT flag is meant to stay.
    face_->face_flags &= ~OB_FACE_FLAG_MULTIPLE_MASTERS;
  }
}

// Without a PFR service the metrics query derives its values from the face and still returns an
// error, while the kerning query falls back to the driver and succeeds.
TEST_F(ServiceTest, PfrQueriesFallBackToTheFace) {
  driver_.behavior.kerning = [](OB_Face, OB_UInt32, OB_UInt32, OB_Vector* v) {
    v->x = -120;
    v->y = 7;
    return OB_Err_Ok;
  };
  Open();  // 1000 units per EM
  ASSERT_EQ(KZ_OB_Set_Pixel_Sizes(face_, 12, 12), 0);
  OB_UInt32 outline_res = 0, metrics_res = 0;
  OB_Fixed xs = 0, ys = 0;
  // The error code says that the face has no PFR metrics. The outputs are filled in regardless, so
  // a caller can use them together with this code.
  EXPECT_EQ(KZ_OB_Get_PFR_Metrics(face_, &outline_res, &metrics_res, &xs, &ys),
            OB_Err_Unknown_File_Format);
  EXPECT_EQ(outline_res, 1000u);
  EXPECT_EQ(metrics_res, 1000u);
  EXPECT_EQ(xs, face_->size->metrics.x_scale);
  EXPECT_EQ(ys, face_->size->metrics.y_scale);
  // 12 pixels are 12 * 64 = 768 units of 1/64 pixel. Spread over 1000 font units that gives 0.768,
  // or about 50332 as a 16.16 number.
  EXPECT_EQ(xs, KZ_OB_DivFix(12 * 64, 1000));
  // Each output is optional.
  EXPECT_EQ(KZ_OB_Get_PFR_Metrics(face_, nullptr, &metrics_res, nullptr, nullptr),
            OB_Err_Unknown_File_Format);
  // Without an active size the scales are one.
  ASSERT_EQ(KZ_OB_Done_Size(face_->size), 0);
  EXPECT_EQ(KZ_OB_Get_PFR_Metrics(face_, &outline_res, &metrics_res, &xs, &ys),
            OB_Err_Unknown_File_Format);
  // 0x10000 is 1.0 in 16.16, which also differs from the values left in xs and ys by the earlier
  // call.
  EXPECT_EQ(xs, 0x10000);
  EXPECT_EQ(ys, 0x10000);
  // Kerning comes unscaled, in font units, from the face's driver.
  OB_Vector v = {1, 1};
  // The numbers set in the kerning hook arrive unchanged. The active size was closed above, so no
  // scale from it can play a part.
  EXPECT_EQ(KZ_OB_Get_PFR_Kerning(face_, 1, 2, &v), 0);
  EXPECT_EQ(v.x, -120);
  EXPECT_EQ(v.y, 7);
  EXPECT_EQ(KZ_OB_Get_PFR_Kerning(face_, 1, 2, nullptr), OB_Err_Invalid_Argument);
}

// Pins down which error each query gives for a null face. Some report Invalid_Face_Handle and
// others Invalid_Argument, and callers may compare the codes, so the two groups must not be
// merged.
TEST(ServiceNullFace, AnswersForANullFace) {
  OB_Vector v;
  OB_Pos advance;
  OB_Fixed f;
  OB_UInt32 u;
  OB_Bool b;
  OB_Int32 i;
  const char* s;
  OB_Byte* table;
  OB_SfntName name;
  BDF_PropertyRec prop;
  // Starts as ATOM so that the change to NONE is visible. The property type is reset even when
  // there is no face to ask.
  prop.type = BDF_PROPERTY_TYPE_ATOM;
  EXPECT_EQ(KZ_OB_Get_Postscript_Name(nullptr), nullptr);
  EXPECT_EQ(KZ_OB_Get_PS_Font_Info(nullptr, reinterpret_cast<PS_FontInfoRec*>(&v)),
            OB_Err_Invalid_Argument);
  EXPECT_EQ(KZ_OB_Has_PS_Glyph_Names(nullptr), 0);
  EXPECT_EQ(KZ_OB_Get_FSType_Flags(nullptr), 0);
  EXPECT_EQ(KZ_OB_Get_Multi_Master(nullptr, reinterpret_cast<OB_Multi_Master*>(&v)),
            OB_Err_Invalid_Face_Handle);
  EXPECT_EQ(KZ_OB_Set_MM_Blend_Coordinates(nullptr, 1, &f), OB_Err_Invalid_Face_Handle);
  EXPECT_EQ(KZ_OB_Get_Sfnt_Table(nullptr, 0), nullptr);
  EXPECT_EQ(KZ_OB_Load_Sfnt_Table(nullptr, 0, 0, nullptr, &u), OB_Err_Invalid_Face_Handle);
  EXPECT_EQ(KZ_OB_Sfnt_Table_Info(nullptr, 0, &u, &u), OB_Err_Invalid_Face_Handle);
  EXPECT_EQ(KZ_OB_Get_Sfnt_Name_Count(nullptr), 0u);
  EXPECT_EQ(KZ_OB_Get_Sfnt_Name(nullptr, 0, &name), OB_Err_Invalid_Argument);
  EXPECT_EQ(KZ_OB_Get_Track_Kerning(nullptr, 0, 0, &f), OB_Err_Invalid_Face_Handle);
  // Mixes a real output with a null one, so clearing the outputs on failure must skip those that
  // were not given.
  EXPECT_EQ(KZ_OB_Get_BDF_Charset_ID(nullptr, &s, nullptr), OB_Err_Invalid_Argument);
  EXPECT_EQ(KZ_OB_Get_BDF_Property(nullptr, "X", &prop), OB_Err_Invalid_Argument);
  EXPECT_EQ(prop.type, BDF_PROPERTY_TYPE_NONE);
  EXPECT_EQ(KZ_OB_Get_BDF_Property(nullptr, "X", nullptr), OB_Err_Invalid_Argument);
  EXPECT_EQ(KZ_OB_Get_CID_Registry_Ordering_Supplement(nullptr, &s, nullptr, &i),
            OB_Err_Invalid_Argument);
  EXPECT_EQ(KZ_OB_Get_CID_Is_Internally_CID_Keyed(nullptr, &b), OB_Err_Invalid_Argument);
  EXPECT_EQ(KZ_OB_Get_CID_From_Glyph_Index(nullptr, 0, &u), OB_Err_Invalid_Argument);
  EXPECT_EQ(KZ_OB_Get_PFR_Metrics(nullptr, &u, &u, &f, &f), OB_Err_Invalid_Argument);
  EXPECT_EQ(KZ_OB_Get_PFR_Kerning(nullptr, 0, 0, &v), OB_Err_Invalid_Argument);
  EXPECT_EQ(KZ_OB_Get_PFR_Advance(nullptr, 0, &advance), OB_Err_Invalid_Argument);
  EXPECT_EQ(KZ_OB_Get_WinFNT_Header(nullptr, reinterpret_cast<FNT_Header*>(&v)),
            OB_Err_Invalid_Argument);
  EXPECT_EQ(KZ_OB_Get_X11_Font_Format(nullptr), nullptr);
  EXPECT_EQ(KZ_OB_TrueTypeGX_Validate(nullptr, 0, &table, 1), OB_Err_Invalid_Face_Handle);
  EXPECT_EQ(KZ_OB_ClassicKern_Validate(nullptr, 0, &table), OB_Err_Invalid_Face_Handle);
  // One variable can stand in all five places because the call is refused before any table is
  // produced.
  EXPECT_EQ(KZ_OB_OpenType_Validate(nullptr, 0, &table, &table, &table, &table, &table),
            OB_Err_Invalid_Face_Handle);
  // The release functions return nothing, so the check is simply that they return when both the
  // face and the block are null.
  KZ_OB_TrueTypeGX_Free(nullptr, nullptr);
  KZ_OB_ClassicKern_Free(nullptr, nullptr);
  KZ_OB_OpenType_Free(nullptr, nullptr);
  EXPECT_EQ(KZ_OB_Face_CheckTrueTypePatents(nullptr), 0);
  EXPECT_EQ(KZ_OB_Face_SetUnpatentedHinting(nullptr, 1), 0);
}

// ---- answers with services ---------------------------------------------------------------------

// Every entry records what it was called with, in one log.
struct Calls {
  // Static, so it keeps entries from earlier tests. A test that compares it must clear it first.
  static inline std::vector<std::string> log;
  static void Add(const std::string& s) { log.push_back(s); }
};

// Entries that fail return numbers of their own (11, 12, 21 to 25, 31), so the result shows which
// entry was reached and that its code was not altered. The others succeed and write values the
// test can recognise.
struct Entries {
  static OB_Error FontInfo(OB_Face, PS_FontInfoRec*) {
    Calls::Add("font-info");
    return 11;
  }
  // Writes the one field that the embedding flags query needs, taken from Entries::fs_type so that
  // a test can change the answer between calls.
  static OB_Error FontExtra(OB_Face, PS_FontExtraRec* extra) {
    Calls::Add("font-extra");
    extra->fs_type = fs_type;
    return OB_Err_Ok;
  }
  static OB_Int32 HasNames(OB_Face) {
    Calls::Add("has-names");
    return 1;
  }
  static OB_Error Private(OB_Face, PS_PrivateRec*) {
    Calls::Add("private");
    return 12;
  }
  static inline OB_UInt16 fs_type = 0;

  static OB_Error GetMM(OB_Face, OB_Multi_Master*) {
    Calls::Add("mm1");
    return 21;
  }
  static OB_Error SetDesign(OB_Face, OB_UInt32 n, OB_Int32*) {
    Calls::Add("mm2 " + std::to_string(n));
    return 22;
  }
  // Serves both blend queries, MM and Var, so "mm3" can show up in the log for either of them.
  static OB_Error SetBlend(OB_Face, OB_UInt32 n, OB_Fixed*) {
    Calls::Add("mm3 " + std::to_string(n));
    return 23;
  }
  static OB_Error GetVar(OB_Face, OB_MM_Var**) {
    Calls::Add("mm4");
    return 24;
  }
  static OB_Error SetVarDesign(OB_Face, OB_UInt32 n, OB_Fixed*) {
    Calls::Add("mm5 " + std::to_string(n));
    return 25;
  }

  // Handed out by address and not copied, so a test that changes its fields changes what the next
  // query reads.
  static inline TT_OS2 os2 = {};
  static OB_Error LoadTable(OB_Face, OB_UInt32 tag, OB_Int32 offset, OB_Byte*, OB_UInt32*) {
    Calls::Add("load " + std::to_string(tag) + " " + std::to_string(offset));
    return 31;
  }
  // Answers for the OS/2 index alone and gives null for the others, which is how a missing table
  // is reported.
  static void* GetTable(OB_Face, OB_UInt32 index) {
    Calls::Add("table " + std::to_string(index));
    return index == OB_SFNT_OS2 ? &os2 : nullptr;
  }
  // Writes all three outputs without checking for null. The public query has no offset parameter,
  // so it has to supply storage for that value itself.
  static OB_Error TableInfo(OB_Face, OB_UInt32 index, OB_UInt32* tag, OB_UInt32* offset,
                            OB_UInt32* length) {
    Calls::Add("info " + std::to_string(index));
    *tag = 0x74657374;
    *offset = 1234;
    *length = 56;
    return OB_Err_Ok;
  }

  static OB_Error Track(OB_Face, OB_Fixed size, OB_Int32 degree, OB_Fixed* kerning) {
    Calls::Add("track " + std::to_string(size) + " " + std::to_string(degree));
    *kerning = -3;
    return OB_Err_Ok;
  }
  // Writes both outputs without a null check. The call with two null pointers in the test below
  // therefore works only if the query passes storage of its own.
  static OB_Error Charset(OB_Face, const char** encoding, const char** registry) {
    Calls::Add("charset");
    *encoding = "1";
    *registry = "ISO8859";
    return OB_Err_Ok;
  }
  static OB_Error Property(OB_Face, const char* name, BDF_PropertyRec* p) {
    Calls::Add(std::string("property ") + name);
    p->type = BDF_PROPERTY_TYPE_INTEGER;
    p->u.integer = 120;
    return OB_Err_Ok;
  }
  static OB_Error Ros(OB_Face, const char** r, const char** o, OB_Int32* s) {
    Calls::Add("ros");
    *r = "Adobe";
    *o = "Japan1";
    *s = 6;
    return OB_Err_Ok;
  }
  static OB_Error IsCid(OB_Face, OB_Bool* v) {
    Calls::Add("is-cid");
    *v = 1;
    return OB_Err_Ok;
  }
  // The offset of 1000 ties the result to the glyph index: 7 gives 1007. The output is written
  // unchecked, so a null from the caller must not reach this entry.
  static OB_Error CidOf(OB_Face, OB_UInt32 g, OB_UInt32* cid) {
    Calls::Add("cid " + std::to_string(g));
    *cid = g + 1000;
    return OB_Err_Ok;
  }
  // Unlike most of the other entries, this one checks its outputs for null and fills in those that
  // were given.
  static OB_Error PfrMetrics(OB_Face, OB_UInt32* a, OB_UInt32* b, OB_Fixed* x, OB_Fixed* y) {
    Calls::Add("pfr-metrics");
    if (a) *a = 2048;
    if (b) *b = 1024;
    if (x) *x = 3;
    if (y) *y = 4;
    return OB_Err_Ok;
  }
  static OB_Error PfrKerning(OB_Face, OB_UInt32 l, OB_UInt32 r, OB_Vector* v) {
    Calls::Add("pfr-kerning " + std::to_string(l) + " " + std::to_string(r));
    v->x = -50;
    v->y = 0;
    return OB_Err_Ok;
  }
  // Writes unconditionally, so the query has to refuse a null output before it gets here.
  static OB_Error PfrAdvance(OB_Face, OB_UInt32 g, OB_Pos* a) {
    Calls::Add("pfr-advance " + std::to_string(g));
    *a = 600;
    return OB_Err_Ok;
  }
};

// Gives the driver every service these queries use, calls each query, and compares the complete
// log at the end. Anything refused early must leave no trace there, so the order of the calls
// below and the expected list have to be changed together.
TEST_F(ServiceTest, EntriesTheQueriesCall) {
  static const OB_Service_PsInfoRec ps_info = {Entries::FontInfo, Entries::FontExtra,
                                               Entries::HasNames, Entries::Private};
  // There is no sixth entry for the Var blend coordinates. That query shares the MM blend entry.
  static const OB_Service_MultiMastersRec mm = {Entries::GetMM, Entries::SetDesign,
                                                Entries::SetBlend, Entries::GetVar,
                                                Entries::SetVarDesign};
  static const OB_Service_SfntTableRec tables = {Entries::LoadTable, Entries::GetTable,
                                                 Entries::TableInfo};
  static const OB_Service_KerningRec kerning = {Entries::Track};
  static const OB_Service_BDFRec bdf = {Entries::Charset, Entries::Property};
  static const OB_Service_CIDRec cid = {Entries::Ros, Entries::IsCid, Entries::CidOf};
  static const OB_Service_PfrMetricsRec pfr = {Entries::PfrMetrics, Entries::PfrKerning,
                                               Entries::PfrAdvance};
  std::map<std::string, const void*>& services = driver_.behavior.services;
  services[OB_SERVICE_ID_POSTSCRIPT_INFO] = &ps_info;
  services[OB_SERVICE_ID_MULTI_MASTERS] = &mm;
  services[OB_SERVICE_ID_SFNT_TABLE] = &tables;
  services[OB_SERVICE_ID_KERNING] = &kerning;
  services[OB_SERVICE_ID_BDF] = &bdf;
  services[OB_SERVICE_ID_CID] = &cid;
  services[OB_SERVICE_ID_PFR_METRICS] = &pfr;
  // This service is the format string itself, not a record of function pointers.
  services[OB_SERVICE_ID_XF86_NAME] = "Mock";
  Open();
  // Set by hand, because the SFNT and Multiple Masters queries are to be tested on a face that
  // carries these flags.
  face_->face_flags |= OB_FACE_FLAG_SFNT | OB_FACE_FLAG_MULTIPLE_MASTERS;
  // Drops whatever earlier tests or the opening of the face recorded, so the log begins with the
  // first query below.
  Calls::log.clear();
  int dummy[8] = {};

  EXPECT_EQ(KZ_OB_Get_PS_Font_Info(face_, reinterpret_cast<PS_FontInfoRec*>(dummy)), 11);
  EXPECT_EQ(KZ_OB_Get_PS_Font_Private(face_, reinterpret_cast<PS_PrivateRec*>(dummy)), 12);
  EXPECT_EQ(KZ_OB_Has_PS_Glyph_Names(face_), 1);
  // Refused before the entry is called, which is why "font-info" stands only once in the expected
  // log.
  EXPECT_EQ(KZ_OB_Get_PS_Font_Info(face_, nullptr), OB_Err_Invalid_Argument);

  EXPECT_EQ(KZ_OB_Get_Multi_Master(face_, reinterpret_cast<OB_Multi_Master*>(dummy)), 21);
  OB_Int32 design[3] = {};
  OB_Fixed blend[3] = {};
  // The counts vary from call to call (3, 2, 1, 3) so that the log shows each was passed on rather
  // than fixed.
  EXPECT_EQ(KZ_OB_Set_MM_Design_Coordinates(face_, 3, design), 22);
  EXPECT_EQ(KZ_OB_Set_MM_Blend_Coordinates(face_, 2, blend), 23);
#if OMBREL_LEVEL_CURRENT
  OB_MM_Var* var = nullptr;
  EXPECT_EQ(KZ_OB_Get_MM_Var(face_, &var), 24);
  EXPECT_EQ(KZ_OB_Set_Var_Design_Coordinates(face_, 1, blend), 25);
  EXPECT_EQ(KZ_OB_Set_Var_Blend_Coordinates(face_, 3, blend), 23);  // the blend entry
#endif

  OB_Byte buffer[4];
  OB_UInt32 tag = 0, length = 0;
  const OB_UInt32 glyf = OB_MAKE_TAG('g', 'l', 'y', 'f');
  EXPECT_EQ(KZ_OB_Load_Sfnt_Table(face_, glyf, 16, buffer, &length), 31);
  ASSERT_EQ(KZ_OB_Sfnt_Table_Info(face_, 4, &tag, &length), 0);
  EXPECT_EQ(tag, 0x74657374u);
  EXPECT_EQ(length, 56u);  // the offset is not handed out
  EXPECT_EQ(KZ_OB_Get_Sfnt_Table(face_, OB_SFNT_OS2), &Entries::os2);

  OB_Fixed track = 0;
  // 12 << 16 is 786432, the number that appears in the expected "track 786432 -1". The negative
  // degree must keep its sign.
  ASSERT_EQ(KZ_OB_Get_Track_Kerning(face_, 12 << 16, -1, &track), 0);
  EXPECT_EQ(track, -3);
  const char *encoding = nullptr, *registry = nullptr;
  ASSERT_EQ(KZ_OB_Get_BDF_Charset_ID(face_, &encoding, &registry), 0);
  EXPECT_STREQ(encoding, "1");
  EXPECT_STREQ(registry, "ISO8859");
  // Both outputs are optional, but the entry is still called, so "charset" is logged a second
  // time.
  EXPECT_EQ(KZ_OB_Get_BDF_Charset_ID(face_, nullptr, nullptr), 0);
  BDF_PropertyRec prop;
  ASSERT_EQ(KZ_OB_Get_BDF_Property(face_, "PIXEL_SIZE", &prop), 0);
  EXPECT_EQ(prop.type, BDF_PROPERTY_TYPE_INTEGER);
  EXPECT_EQ(prop.u.integer, 120);
  // A null name is refused without asking the entry, so no second property line is logged.
  EXPECT_EQ(KZ_OB_Get_BDF_Property(face_, nullptr, &prop), OB_Err_Invalid_Argument);
  const char *r = nullptr, *o = nullptr;
  OB_Int32 s = 0;
  ASSERT_EQ(KZ_OB_Get_CID_Registry_Ordering_Supplement(face_, &r, &o, &s), 0);
  EXPECT_STREQ(r, "Adobe");
  EXPECT_STREQ(o, "Japan1");
  EXPECT_EQ(s, 6);
  OB_Bool is_cid = 0;
  ASSERT_EQ(KZ_OB_Get_CID_Is_Internally_CID_Keyed(face_, &is_cid), 0);
  EXPECT_EQ(is_cid, 1);
  OB_UInt32 cid_value = 0;
  ASSERT_EQ(KZ_OB_Get_CID_From_Glyph_Index(face_, 7, &cid_value), 0);
  EXPECT_EQ(cid_value, 1007u);
  EXPECT_EQ(KZ_OB_Get_CID_From_Glyph_Index(face_, 7, nullptr), 0);  // answered, not written

  OB_UInt32 a = 0, b = 0;
  OB_Fixed x = 0, y = 0;
  ASSERT_EQ(KZ_OB_Get_PFR_Metrics(face_, &a, &b, &x, &y), 0);
  EXPECT_EQ(a, 2048u);
  EXPECT_EQ(y, 4);
  OB_Vector v;
  ASSERT_EQ(KZ_OB_Get_PFR_Kerning(face_, 3, 4, &v), 0);
  EXPECT_EQ(v.x, -50);
  OB_Pos advance = 0;
  ASSERT_EQ(KZ_OB_Get_PFR_Advance(face_, 9, &advance), 0);
  EXPECT_EQ(advance, 600);
  // The null output is caught by the query. The expected log has a single "pfr-advance 9", from
  // the call before.
  EXPECT_EQ(KZ_OB_Get_PFR_Advance(face_, 9, nullptr), OB_Err_Invalid_Argument);
  EXPECT_STREQ(KZ_OB_Get_X11_Font_Format(face_), "Mock");

  std::vector<std::string> expected = {"font-info", "private", "has-names",
                                       "mm1",       "mm2 3",   "mm3 2"};
  // Has to agree with the #if section above: the three extra calls are logged only when that
  // section is compiled in.
  if (cfg::kCurrent) {
    for (const char* e : {"mm4", "mm5 1", "mm3 3"}) expected.push_back(e);
  }
  // The tag is logged as a decimal number, so the expected text is built from the same constant
  // instead of being written out.
  expected.push_back("load " + std::to_string(glyf) + " 16");
  for (const char* e :
       {"info 4", "table 2", "track 786432 -1", "charset", "charset", "property PIXEL_SIZE", "ros",
        "is-cid", "cid 7", "cid 7", "pfr-metrics", "pfr-kerning 3 4", "pfr-advance 9"})
    expected.push_back(e);
  // Compares the whole sequence, so a missing call, an extra call or a changed order fails here.
  EXPECT_EQ(Calls::log, expected);
}

// The lookups succeed in this test, but the records hold null function pointers. The answers must
// be the same as with no service at all, including the cleared outputs.
TEST_F(ServiceTest, NullEntriesCountAsAbsent) {
  static const OB_Service_PsInfoRec ps_info = {nullptr, nullptr, nullptr, nullptr};
  static const OB_Service_MultiMastersRec mm = {nullptr, nullptr, nullptr, nullptr, nullptr};
  static const OB_Service_BDFRec bdf = {nullptr, nullptr};
  static const OB_Service_CIDRec cid = {nullptr, nullptr, nullptr};
  static const OB_Service_PsFontNameRec ps_name = {nullptr};
  std::map<std::string, const void*>& services = driver_.behavior.services;
  services[OB_SERVICE_ID_POSTSCRIPT_INFO] = &ps_info;
  services[OB_SERVICE_ID_MULTI_MASTERS] = &mm;
  services[OB_SERVICE_ID_BDF] = &bdf;
  services[OB_SERVICE_ID_CID] = &cid;
  services[OB_SERVICE_ID_POSTSCRIPT_FONT_NAME] = &ps_name;
  Open();
  face_->face_flags |= OB_FACE_FLAG_MULTIPLE_MASTERS;
  int dummy[8] = {};
  EXPECT_EQ(KZ_OB_Get_PS_Font_Info(face_, reinterpret_cast<PS_FontInfoRec*>(dummy)),
            OB_Err_Invalid_Argument);
  EXPECT_EQ(KZ_OB_Get_PS_Font_Private(face_, reinterpret_cast<PS_PrivateRec*>(dummy)),
            OB_Err_Invalid_Argument);
  EXPECT_EQ(KZ_OB_Has_PS_Glyph_Names(face_), 0);
  // The null font-extra entry is skipped, and without the SFNT flag there is no OS/2 table to fall
  // back on, so the result is 0.
  EXPECT_EQ(KZ_OB_Get_FSType_Flags(face_), 0);
  EXPECT_EQ(KZ_OB_Get_Postscript_Name(face_), nullptr);
  OB_Fixed coords[1] = {};
  EXPECT_EQ(KZ_OB_Set_MM_Blend_Coordinates(face_, 1, coords), OB_Err_Invalid_Argument);
  const char* e = "x";
  EXPECT_EQ(KZ_OB_Get_BDF_Charset_ID(face_, &e, nullptr), OB_Err_Invalid_Argument);
  // The output is cleared even though the service was found, just as it is when the service is
  // missing.
  EXPECT_EQ(e, nullptr);
  BDF_PropertyRec prop;
  EXPECT_EQ(KZ_OB_Get_BDF_Property(face_, "X", &prop), OB_Err_Invalid_Argument);
  OB_Bool is_cid = 3;
  EXPECT_EQ(KZ_OB_Get_CID_Is_Internally_CID_Keyed(face_, &is_cid), OB_Err_Invalid_Argument);
  EXPECT_EQ(is_cid, 0);
}

TEST_F(ServiceTest, FSTypeFromFontExtrasThenOS2) {
  // Only the font-extra entry is present, which is enough: the query must not depend on the other
  // three.
  static const OB_Service_PsInfoRec ps_info = {nullptr, Entries::FontExtra, nullptr, nullptr};
  static const OB_Service_SfntTableRec tables = {Entries::LoadTable, Entries::GetTable,
                                                 Entries::TableInfo};
  driver_.behavior.services[OB_SERVICE_ID_POSTSCRIPT_INFO] = &ps_info;
  driver_.behavior.services[OB_SERVICE_ID_SFNT_TABLE] = &tables;
  Open();
  // One row sets the value from the font extras, whether the face counts as SFNT, and the OS/2
  // version and value. In the fifth row the extras give 0 and version 0xFFFF marks the table as
  // absent, so its 0x0004 is ignored and 0 is expected.
  struct Case {
    OB_UInt16 extra;
    bool sfnt;
    OB_UInt16 os2_version, os2_fs_type;
    OB_UInt16 expect;
  } cases[] = {
      {0x0008, false, 4, 0x0004, 0x0008},  // the font extras answer first
      {0x0008, true, 4, 0x0004, 0x0008},
      {0, true, 4, 0x0004, 0x0004},  // zero there: the OS/2 value
      {0, true, 0, 0x0002, 0x0002},
      {0, true, 0xFFFF, 0x0004, 0},  // no OS/2 table
      {0, false, 4, 0x0004, 0},      // not an SFNT face: no tables
  };
  // All rows share one open face. This works because the entries read the static values on each
  // call, so changing them is enough.
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.extra << " " << c.sfnt << " " << c.os2_version);
    Entries::fs_type = c.extra;
    Entries::os2.version = c.os2_version;
    Entries::os2.fsType = c.os2_fs_type;
    if (c.sfnt)
      face_->face_flags |= OB_FACE_FLAG_SFNT;
    else
      face_->face_flags &= ~OB_FACE_FLAG_SFNT;
    EXPECT_EQ(KZ_OB_Get_FSType_Flags(face_), c.expect);
  }
}

// The function returns the previous setting and stores the new one inverted in prefer_autohinter.
// Starting from 1 (off), switching on returns 0, on again returns 1, off returns 1, and off again
// returns 0.
TEST_F(ServiceTest, UnpatentedHintingSwitch) {
  Open();
  EXPECT_EQ(KZ_OB_Face_SetUnpatentedHinting(face_, 1), 0);  // not an SFNT face
  face_->face_flags |= OB_FACE_FLAG_SFNT;
  face_->internal->prefer_autohinter = 1;
  EXPECT_EQ(KZ_OB_Face_SetUnpatentedHinting(face_, 1), 0);
  EXPECT_EQ(face_->internal->prefer_autohinter, 0);
  EXPECT_EQ(KZ_OB_Face_SetUnpatentedHinting(face_, 1), 1);
  EXPECT_EQ(KZ_OB_Face_SetUnpatentedHinting(face_, 0), 1);
  EXPECT_EQ(face_->internal->prefer_autohinter, 1);
  EXPECT_EQ(KZ_OB_Face_SetUnpatentedHinting(face_, 0), 0);
}

TEST_F(ServiceTest, ValidatorBlocksAreFreedThroughTheFace) {
  Open();
  // Taken after Open, so the blocks that belong to the face itself are part of the baseline.
  long live = lib_.mem.live;
  OB_Error error = 0;
  // The three functions share one signature, so a single loop covers them.
  for (auto release : {KZ_OB_TrueTypeGX_Free, KZ_OB_ClassicKern_Free, KZ_OB_OpenType_Free}) {
    // Allocated from the face's own memory, because that is where the release functions give the
    // block back.
    auto block = static_cast<OB_Byte*>(OB_Memory_AllocZeroed(face_->memory, 32, &error));
    ASSERT_EQ(error, 0);
    release(face_, block);
    EXPECT_EQ(lib_.mem.live, live);
    release(face_, nullptr);
  }
}

// ---- TrueType programs -------------------------------------------------------------------------

bool Scan(const std::vector<OB_Byte>& program, OB_UInt32 length) {
  // The stream reads the caller's bytes, so program must outlive it. The length is passed
  // separately so that a test can scan less than the whole program.
  OB_StreamRec stream = {};
  OB_Stream_InitMemory(&stream, program.data(), static_cast<OB_UInt32>(program.size()));
  return OB_Bytecode_UsesPatentedOps(&stream, length);
}

TEST(PatentedOps, BytecodeScan) {
  // The first rows probe the edges of two opcode ranges: 0x06 to 0x0B and 0x71 to 0x75 are
  // flagged, while the neighbours 0x05, 0x0C, 0x70 and 0x76 are not.
  struct Case {
    // Push sizes follow the TrueType encoding: 0xB0 + n carries n + 1 bytes, 0xB8 + n carries n +
    // 1 words, and 0x40 and 0x41 take a count byte followed by that many bytes or words. In {0xB0,
    // 0x06, 0x07} the 0x06 is data and the 0x07 is an instruction, hence true. In {0x40, 0x00,
    // 0x0A} nothing is skipped and 0x0A is read.
    std::vector<OB_Byte> program;
    bool expect;
  } cases[] = {
      {{}, false},
      {{0x06}, true},
      {{0x0B}, true},
      {{0x05, 0x0C, 0x70, 0x76}, false},
      {{0x71}, true},
      {{0x75}, true},
      {{0x20, 0x21, 0x73}, true},
      // Pushed data is skipped, not read as instructions.
      {{0xB0, 0x06}, false},
      {{0xB0, 0x06, 0x07}, true},
      {{0xB2, 0x71, 0x72, 0x73}, false},
      {{0xB8, 0x07, 0x07}, false},
      {{0xBA, 0x06, 0x06, 0x06, 0x06, 0x06, 0x06}, false},
      {{0x40, 0x02, 0x06, 0x07}, false},
      {{0x40, 0x02, 0x06, 0x07, 0x08}, true},
      {{0x40, 0x00, 0x0A}, true},
      // One push of two words: the four bytes after the count.
      {{0x41, 0x02, 0x06, 0x07, 0x71, 0x72}, false},
      {{0x41, 0x02, 0x06, 0x07, 0x71, 0x72, 0x74}, true},
      // A count byte beyond the end ends the walk.
      {{0x20, 0x40}, false},
      {{0x20, 0x41}, false},
      // A push running past the end ends it too.
      {{0x40, 0xFF, 0x06}, false},
      {{0xBF, 0x06}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.program));
    EXPECT_EQ(Scan(c.program, static_cast<OB_UInt32>(c.program.size())), c.expect);
  }
  // Only the given length is scanned, from the stream's position.
  EXPECT_FALSE(Scan({0x20, 0x20, 0x06}, 2));
  // The one flagged byte is at index 0, so starting at position 1 must miss it. A scan that went
  // back to the start of the stream would return true.
  OB_StreamRec stream = {};
  const OB_Byte bytes[] = {0x06, 0x20, 0x20};
  OB_Stream_InitMemory(&stream, bytes, sizeof bytes);
  ASSERT_EQ(OB_Stream_SetPos(&stream, 1), 0);
  EXPECT_FALSE(OB_Bytecode_UsesPatentedOps(&stream, 2));
  // A frame that does not fit answers false.
  ASSERT_EQ(OB_Stream_SetPos(&stream, 1), 0);
  // Three bytes from position 1 would end at 4, but the stream holds 3.
  EXPECT_FALSE(OB_Bytecode_UsesPatentedOps(&stream, 3));
}

// A font file image with 'fpgm', 'prep' and 'glyf' tables at chosen places, for the
// whole-face check; glyph locations are offsets inside 'glyf'.
struct ProgramFont {
  // Static because the service entries get no context argument. Put and assign may move or resize
  // the buffer, so Check opens a new face on it each time.
  static inline std::vector<OB_Byte> data;
  // Offsets count from the start of the file image, unlike the glyph offsets below.
  struct Table {
    OB_UInt32 tag, offset, length;
  };
  static inline std::vector<Table> tables;
  static inline std::vector<std::pair<OB_UInt32, OB_UInt32>> glyphs;  // offset, length

  // The error past the last table gives a caller that counts the index upwards its point to stop.
  static OB_Error TableInfo(OB_Face, OB_UInt32 index, OB_UInt32* tag, OB_UInt32* offset,
                            OB_UInt32* length) {
    if (index >= tables.size()) return OB_Err_Table_Missing;
    *tag = tables[index].tag;
    *offset = tables[index].offset;
    *length = tables[index].length;
    return OB_Err_Ok;
  }
  // An index beyond the list yields offset 0 and length 0, the same answer as for an empty glyph.
  static OB_UInt32 Location(OB_Face, OB_UInt32 gindex, OB_UInt32* length) {
    *length = gindex < glyphs.size() ? glyphs[gindex].second : 0;
    return gindex < glyphs.size() ? glyphs[gindex].first : 0;
  }
  // Overwrites in place and grows the image with zeros where needed. It does not shrink it, so a
  // shorter image has to be set with assign.
  static void Put(OB_UInt32 at, const std::vector<OB_Byte>& bytes) {
    if (data.size() < at + bytes.size()) data.resize(at + bytes.size());
    memcpy(data.data() + at, bytes.data(), bytes.size());
  }
};

class PatentScanTest : public ServiceTest {
 protected:
  static constexpr OB_UInt32 kFpgm = OB_MAKE_TAG('f', 'p', 'g', 'm');
  static constexpr OB_UInt32 kPrep = OB_MAKE_TAG('p', 'r', 'e', 'p');
  static constexpr OB_UInt32 kGlyf = OB_MAKE_TAG('g', 'l', 'y', 'f');
  // Placed well away from the start, so an offset taken from the file start by mistake lands on
  // different bytes than one taken from the table.
  static constexpr OB_UInt32 kGlyfAt = 200;

  // Resets the static font image, which would otherwise keep the previous test's contents, and
  // installs the services before any face is opened.
  void SetUp() override {
    // The scan needs nothing but the table list from this service, so the load and get entries
    // stay null.
    static const OB_Service_SfntTableRec tables = {nullptr, nullptr, ProgramFont::TableInfo};
    static const OB_Service_TTGlyfRec glyf = {ProgramFont::Location};
    driver_.behavior.services[OB_SERVICE_ID_SFNT_TABLE] = &tables;
    driver_.behavior.services[OB_SERVICE_ID_TT_GLYF] = &glyf;
    ProgramFont::data.assign(400, 0);
    // 'head' stands first as a table without a program, so the wanted tables must be found by tag
    // and not by position.
    ProgramFont::tables = {{OB_MAKE_TAG('h', 'e', 'a', 'd'), 0, 54},
                           {kFpgm, 100, 4},
                           {kPrep, 120, 4},
                           {kGlyf, kGlyfAt, 200}};
    ProgramFont::glyphs.clear();
  }
  // Opens a new face on the current image and runs the whole-face check. The SFNT flag and the
  // glyph count are set by hand after opening, so the test controls how many glyphs are looked at.
  bool Check(OB_Int32 num_glyphs) {
    if (face_) KZ_OB_Done_Face(face_);
    face_ = nullptr;
    // The driver is registered on the first call only. Later calls in the same test reuse it with
    // a new face.
    if (!driver_.module) {
      EXPECT_EQ(driver_.Register(lib_.library), 0);
    }
    EXPECT_EQ(KZ_OB_New_Memory_Face(lib_.library, ProgramFont::data.data(),
                                    static_cast<OB_Int32>(ProgramFont::data.size()), 0, &face_),
              0);
    face_->face_flags |= OB_FACE_FLAG_SFNT;
    face_->num_glyphs = num_glyphs;
    return KZ_OB_Face_CheckTrueTypePatents(face_) != 0;
  }
  // A simple glyph of one contour whose instructions are `program`.
  static std::vector<OB_Byte> Simple(const std::vector<OB_Byte>& program) {
    // Big-endian 16-bit values: contour count 1, a bounding box from 0,0 to 10,10, and 0 as the
    // last point of the contour. With the two length bytes that follow, the header is 14 bytes, so
    // a two-byte program makes a 16-byte glyph.
    std::vector<OB_Byte> g = {0, 1, 0, 0, 0, 0, 0, 10, 0, 10, 0, 0};
    // High byte of the instruction count. It is fixed at zero, so a program may have at most 255
    // bytes.
    g.push_back(0);
    g.push_back(static_cast<OB_Byte>(program.size()));
    g.insert(g.end(), program.begin(), program.end());
    return g;
  }
};

TEST_F(PatentScanTest, GlobalProgramsAndGlyphPrograms) {
  // Nothing flagged anywhere.
  ProgramFont::Put(100, {0x20, 0x20, 0x20, 0x20});
  // The 0x06 is the operand of a one-byte push, so 'prep' contains a flagged value but no flagged
  // instruction.
  ProgramFont::Put(120, {0xB0, 0x06, 0x20, 0x20});
  ProgramFont::Put(kGlyfAt, Simple({0x20, 0x21}));
  ProgramFont::glyphs = {{0, 16}};
  EXPECT_FALSE(Check(1));

  // 'fpgm' or 'prep' alone decide.
  ProgramFont::Put(102, {0x07});
  EXPECT_TRUE(Check(1));
  // Put back so that the next check depends on 'prep' alone.
  ProgramFont::Put(102, {0x20});
  // The last byte of 'prep', which covers 120 to 123. It follows the push and its operand, so it
  // is read as an instruction.
  ProgramFont::Put(123, {0x72});
  EXPECT_TRUE(Check(1));
  ProgramFont::Put(123, {0x20});

  // A glyph program, found at the 'glyf' table's position plus the glyph's offset.
  // At the glyph's offset from the start of the file lies something else.
  ProgramFont::Put(kGlyfAt + 40, Simple({0xB0, 0x00, 0x08}));
  // A program without flagged opcodes at file offset 40. If the scan forgot to add the 'glyf'
  // position it would read this one and Check(3) below would fail.
  ProgramFont::Put(40, Simple({0x20}));
  // The middle glyph is empty. It must be passed over without ending the scan, since the flagged
  // program belongs to the third.
  ProgramFont::glyphs = {{0, 16}, {0, 0}, {40, 17}};
  EXPECT_FALSE(Check(2));  // the flagged glyph is beyond the glyph count
  EXPECT_TRUE(Check(3));
}

TEST_F(PatentScanTest, CompositeGlyphs) {
  // Component records: flags, glyph index, arguments and an optional transform.
  auto composite = [](std::vector<std::vector<OB_Byte>> components,
                      const std::vector<OB_Byte>& program) {
    // A contour count of -1 marks a composite glyph. The bounding box after it completes the
    // ten-byte header.
    std::vector<OB_Byte> g = {0xFF, 0xFF, 0, 0, 0, 0, 0, 10, 0, 10};
    for (auto& c : components) g.insert(g.end(), c.begin(), c.end());
    // The instruction count and program are appended to every record, even when no component
    // announces them. That lets the second row check that the mark decides, not the presence of
    // the bytes.
    g.push_back(0);
    g.push_back(static_cast<OB_Byte>(program.size()));
    g.insert(g.end(), program.begin(), program.end());
    return g;
  };
  // In the first row, flag 0x0020 announces another component and its two byte arguments make a
  // 6-byte record. The next has 0x0109: word arguments (0x0001), one scale (0x0008) and
  // instructions (0x0100), which makes 10 bytes. A wrong size for any component would make the
  // scan look for the program in the wrong place.
  struct Case {
    std::vector<std::vector<OB_Byte>> components;
    bool expect;
  } cases[] = {
      // byte arguments, then word arguments and a scale; the last one marks instructions
      {{{0x00, 0x20, 0, 1, 5, 5}, {0x01, 0x09, 0, 2, 0, 5, 0, 5, 0x40, 0}}, true},
      // the same without the instruction mark: the program is not looked at
      {{{0x00, 0x20, 0, 1, 5, 5}, {0x00, 0x08, 0, 2, 5, 5, 0x40, 0}}, false},
      // x and y scales, then a two-by-two matrix
      {{{0x01, 0x61, 0, 1, 0, 5, 0, 5, 0x40, 0, 0x40, 0},
        {0x01, 0x81, 0, 2, 0, 5, 0, 5, 0x40, 0, 0, 0, 0, 0, 0x40, 0}},
       true},
  };
  for (const Case& c : cases) {
    // Clears the image for each row, so bytes left by a longer record cannot affect the next one.
    ProgramFont::data.assign(400, 0);
    // 0x74 is a flagged opcode, so the result depends only on whether the scan reaches this
    // program.
    ProgramFont::Put(kGlyfAt + 20, composite(c.components, {0x20, 0x74}));
    ProgramFont::glyphs = {{0, 0}, {20, 40}};
    EXPECT_EQ(Check(2), c.expect);
  }
  // A glyph record cut short is passed over.
  ProgramFont::data.assign(kGlyfAt + 24, 0);
  // Only four bytes remain up to the end of the image at 224, while the location below claims 40.
  // The record cannot be read in full, and the check must go on and answer false.
  ProgramFont::Put(kGlyfAt + 20, {0xFF, 0xFF, 0, 0});
  ProgramFont::glyphs = {{0, 0}, {20, 40}};
  EXPECT_FALSE(Check(2));
}

}  // namespace
