// Library object and module registry, with mock module classes: registration,
// replacement by version, the full table, removal and destruction order, the
// auto-hinter, debug hooks and the version each engine level reports.
#include <string.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/build_config.h"
#include "engine/memory.h"
#include "engine/objects.h"
#include "ombrel/errors.h"
#include "ombrel/module.h"
#include "support/test_memory.h"

namespace {

namespace cfg = ombrel::build;

// Runs the module registry through mock classes whose callbacks append to this shared log, so
// tests can check the order of calls as well as the resulting table. Helpers build class records,
// a test registers them, and the library calls back through init, finalizer and done. Entries read
// as an event, a space and the module name, such as "init sfnt". The log is global because the
// callbacks receive just a module pointer, so a test that checks it has to start from a cleared
// log.
std::vector<std::string> g_log;

// Reads the name through the class pointer the module keeps, so the class record and its name
// string must outlive the module.
const char* NameOf(OB_Module module) { return module->clazz->module_name; }

// The finalizer gets the module itself as its untyped object. It needs the class pointer intact,
// which holds because finalizers run before module_done.
void LogFinalizer(void* object) {
  g_log.push_back(std::string("final ") + NameOf(static_cast<OB_Module>(object)));
}

// The finalizer is installed here, not in the class record, so a module gets a "final" entry in
// the log only after this init has run on it.
OB_Error LoggingInit(OB_Module module) {
  g_log.push_back(std::string("init ") + NameOf(module));
  module->generic.finalizer = LogFinalizer;
  return 0;
}

void LoggingDone(OB_Module module) { g_log.push_back(std::string("done ") + NameOf(module)); }

// Logs the attempt and then fails without installing a finalizer. Tests look for this exact error
// code to show that the registry passes an init error through unchanged.
OB_Error FailingInit(OB_Module module) {
  g_log.push_back(std::string("init ") + NameOf(module));
  return OB_Err_Invalid_File_Format;
}

// The service is handed out as a pointer to this value, not as the value itself, so it needs
// static storage.
const OB_Int32 kEngineType = 1;
const void* TrueTypeInterface(OB_Module, const char* id) {
  return strcmp(id, "truetype-engine") == 0 ? &kEngineType : nullptr;
}

// Versions are 16.16 numbers: 0x10000 is 1.0 and 0x8000 is 0.5. The record starts zeroed, so
// flags, module_interface and get_interface stay empty unless a test sets them. The name pointer
// is stored as given, without a copy.
OB_Module_Class Plain(const char* name, OB_Fixed version = 0x10000,
                      OB_Module_Constructor init = LoggingInit) {
  OB_Module_Class c = {};
  c.module_size = sizeof(OB_ModuleRec);
  c.module_name = name;
  c.module_version = version;
  // Requires 2.0, which every engine level accepts, so the version check does not get in the way
  // of other tests.
  c.module_requires = 0x20000;
  c.module_init = init;
  c.module_done = LoggingDone;
  return c;
}

OB_Module_Class Hinter(const char* name, OB_Module_Constructor init = LoggingInit) {
  OB_Module_Class c = Plain(name, 0x10000, init);
  c.module_flags = OB_MODULE_HINTER;
  return c;
}

// The object size is raised from the plain module record to the driver record, because
// registration refuses a driver class whose object is smaller. Extra flags are added to the driver
// and scalable bits, and do not replace them.
OB_Driver_Class Driver(const char* name, OB_Fixed version = 0x10000, OB_UInt32 flags = 0,
                       OB_Module_Constructor init = LoggingInit) {
  OB_Driver_Class c = {};
  c.root = Plain(name, version, init);
  c.root.module_flags = OB_MODULE_FONT_DRIVER | OB_MODULE_DRIVER_SCALABLE | flags;
  c.root.module_size = sizeof(OB_DriverRec);
  return c;
}

// Lists the names in table order, reading num_modules entries and no further, so cleared slots
// after the last module are not touched.
std::vector<std::string> TableNames(OB_Library library) {
  std::vector<std::string> names;
  for (OB_UInt32 i = 0; i < library->num_modules; i++) names.push_back(NameOf(library->modules[i]));
  return names;
}

using Names = std::vector<std::string>;

// Gives each test a fresh library of its own. It is a fixture member, so it is still alive when
// the test body's locals are destroyed; class records left registered must therefore be static.
class LibraryTest : public testing::Test {
 protected:
  void SetUp() override { g_log.clear(); }
  obtest::TestLibrary lib;
  OB_Library library() { return lib.library; }
};

TEST(Library, NewLibraryAndVersion) {
  obtest::TestMemory mem;
  OB_Library library = nullptr;
  EXPECT_EQ(KZ_OB_New_Library(nullptr, &library), OB_Err_Invalid_Argument);
  ASSERT_EQ(KZ_OB_New_Library(mem.memory(), &library), 0);
  EXPECT_EQ(library->memory, mem.memory());
  EXPECT_EQ(library->num_modules, 0u);
  // The pool is twice as large at the legacy level: 32768 bytes against 16384.
  const int pool_size = cfg::kLegacy ? 32768 : 16384;
  EXPECT_EQ(library->raster_pool_size, pool_size);
  ASSERT_NE(library->raster_pool, nullptr);
  // The new pool must be zeroed from end to end; ASSERT stops at the first non-zero byte and
  // reports its index.
  for (int i = 0; i < pool_size; i++) ASSERT_EQ(library->raster_pool[i], 0) << i;
  EXPECT_EQ(mem.live, 2);  // the record and its pool

#if !OMBREL_LEVEL_LEGACY  // the legacy level has no version export
  // The current level reports its version from the start; the older levels leave
  // it 0.0.0 here (their start-up sets it).
  OB_Int32 major = -1, minor = -1, patch = -1;
  KZ_OB_Library_Version(library, &major, &minor, &patch);
  if constexpr (cfg::kCurrent) {
    EXPECT_EQ(major, 2);
    EXPECT_EQ(minor, 3);
    EXPECT_EQ(patch, 12);
  } else {
    EXPECT_EQ(major, 0);
    EXPECT_EQ(minor, 0);
    EXPECT_EQ(patch, 0);
  }
  KZ_OB_Library_Version(library, nullptr, &minor, nullptr);  // null out-pointers are skipped
  // A null library still writes its outputs. At the current level they held 2, 3 and 12 before
  // this call, so the zeros below come from it.
  KZ_OB_Library_Version(nullptr, &major, &minor, &patch);
  EXPECT_EQ(major, 0);
  EXPECT_EQ(minor, 0);
  EXPECT_EQ(patch, 0);
#endif

  EXPECT_EQ(KZ_OB_Done_Library(library), 0);
  EXPECT_EQ(KZ_OB_Done_Library(nullptr), OB_Err_Invalid_Library_Handle);
}

TEST(Library, NewLibraryOutOfMemoryLeaksNothing) {
  // Creating a library leaves two live blocks, so n covers a failure of either. With n = 2 the
  // first block already exists and has to be released for the live count to return to 0.
  for (long n = 1; n <= 2; n++) {
    obtest::TestMemory mem;
    OB_Library library = nullptr;
    mem.FailNth(n);
    EXPECT_EQ(KZ_OB_New_Library(mem.memory(), &library), OB_Err_Out_Of_Memory) << n;
    EXPECT_EQ(mem.live, 0) << n;
  }
}

TEST(Library, FinalizerRunsFirst) {
  obtest::TestMemory mem;
  OB_Library library = nullptr;
  ASSERT_EQ(KZ_OB_New_Library(mem.memory(), &library), 0);
  // Static so that the lambda can use it without a capture; a capturing lambda would not convert
  // to the finalizer's function pointer.
  static int modules_at_finalizer;
  // Set on every run, since a static is initialised once. The -1 tells a finalizer that did not
  // run from one that saw no modules.
  modules_at_finalizer = -1;
  library->generic.finalizer = [](void* object) {
    modules_at_finalizer = static_cast<int>(static_cast<OB_Library>(object)->num_modules);
  };
  static const OB_Module_Class a = Plain("a");
  ASSERT_EQ(KZ_OB_Add_Module(library, &a), 0);
  EXPECT_EQ(KZ_OB_Done_Library(library), 0);
  // A count of 1 shows that the module was still registered when the library's finalizer ran.
  EXPECT_EQ(modules_at_finalizer, 1);
}

TEST_F(LibraryTest, AddModuleArguments) {
  static const OB_Module_Class ok = Plain("ok");
  EXPECT_EQ(KZ_OB_Add_Module(nullptr, &ok), OB_Err_Invalid_Library_Handle);
  EXPECT_EQ(KZ_OB_Add_Module(library(), nullptr), OB_Err_Invalid_Argument);

  // The version rows bracket the limit of each level: 0x20000 passes everywhere, 0x20001 and
  // 0x20003 are refused by the legacy level alone, and 0x20004 is refused by all. The size rows
  // cover zero, a negative size and one byte less than a module record.
  struct Case {
    const char* name;
    OB_Fixed needs;
    OB_Int32 size;
    OB_Error expect;
  } cases[] = {
      {"needs 2.3", 0x20003, sizeof(OB_ModuleRec), cfg::kLegacy ? OB_Err_Invalid_Version : 0},
      {"needs newer", 0x20004, sizeof(OB_ModuleRec), OB_Err_Invalid_Version},
      {"needs 2.0", 0x20000, sizeof(OB_ModuleRec), 0},
      {"needs 2.0.1", 0x20001, sizeof(OB_ModuleRec), cfg::kLegacy ? OB_Err_Invalid_Version : 0},
      {"empty object", 0, 0, OB_Err_Invalid_Argument},
      {"negative object", 0, -8, OB_Err_Invalid_Argument},
      {"object smaller than a module", 0, sizeof(OB_ModuleRec) - 1, OB_Err_Invalid_Argument},
  };
  for (const Case& c : cases) {
    OB_Module_Class clazz = Plain(c.name);
    clazz.module_requires = c.needs;
    clazz.module_size = c.size;
    EXPECT_EQ(KZ_OB_Add_Module(library(), &clazz), c.expect) << c.name;
    // A refused class must not be findable, and an accepted one must be.
    EXPECT_EQ(KZ_OB_Get_Module(library(), c.name) != nullptr, c.expect == 0) << c.name;
    // The class record is local to this loop pass and the module points to it, so the module has
    // to go before the record does.
    if (c.expect == 0) KZ_OB_Remove_Module(library(), KZ_OB_Get_Module(library(), c.name));
  }
  // A driver object must hold the driver record, a renderer the renderer record.
  static OB_Driver_Class small = Driver("small");
  // Undoes the size that Driver set: enough for a plain module, too small for a driver.
  small.root.module_size = sizeof(OB_ModuleRec);
  EXPECT_EQ(KZ_OB_Add_Module(library(), &small.root), OB_Err_Invalid_Argument);
  OB_Renderer_Class tiny = {};
  tiny.root = Plain("tiny");
  tiny.root.module_flags = OB_MODULE_RENDERER;
  tiny.root.module_size = sizeof(OB_ModuleRec);
  EXPECT_EQ(KZ_OB_Add_Module(library(), &tiny.root), OB_Err_Invalid_Argument);
  EXPECT_EQ(library()->num_modules, 0u);
  // The library record and its pool are all that remains, so neither the refusals nor the removed
  // modules left a block behind.
  EXPECT_EQ(lib.mem.live, 2);
}

TEST_F(LibraryTest, RegistrationAndLookup) {
  static const OB_Driver_Class tt = Driver("truetype");
  static const OB_Driver_Class bitmaps = Driver("bdf", 0x10000, OB_MODULE_DRIVER_NO_OUTLINES);
  static const OB_Module_Class sfnt = Plain("sfnt");
  ASSERT_EQ(KZ_OB_Add_Module(library(), &tt.root), 0);
  ASSERT_EQ(KZ_OB_Add_Module(library(), &sfnt), 0);
  ASSERT_EQ(KZ_OB_Add_Module(library(), &bitmaps.root), 0);
  EXPECT_EQ(TableNames(library()), (Names{"truetype", "sfnt", "bdf"}));
  EXPECT_EQ(g_log, (Names{"init truetype", "init sfnt", "init bdf"}));

  OB_Module m = KZ_OB_Get_Module(library(), "truetype");
  ASSERT_NE(m, nullptr);
  // The module refers to the caller's own class record, not to a copy of it.
  EXPECT_EQ(m->clazz, &tt.root);
  EXPECT_EQ(m->library, library());
  EXPECT_EQ(m->memory, library()->memory);
  // A driver gets its class and a glyph loader, unless it has no outlines.
  OB_Driver driver = reinterpret_cast<OB_Driver>(m);
  // The cast treats the module record as the start of the driver record. The driver's own class
  // pointer leads to the whole driver class, not just its root.
  EXPECT_EQ(driver->clazz, &tt);
  EXPECT_NE(driver->glyph_loader, nullptr);
  EXPECT_EQ(reinterpret_cast<OB_Driver>(KZ_OB_Get_Module(library(), "bdf"))->glyph_loader, nullptr);

  // Lookup is case-sensitive and compares whole names, so a prefix does not match.
  EXPECT_EQ(KZ_OB_Get_Module(library(), "Truetype"), nullptr);
  EXPECT_EQ(KZ_OB_Get_Module(library(), "truetyp"), nullptr);
  EXPECT_EQ(KZ_OB_Get_Module(library(), nullptr), nullptr);
  EXPECT_EQ(KZ_OB_Get_Module(nullptr, "truetype"), nullptr);
}

TEST_F(LibraryTest, ReplacementByVersion) {
  static const OB_Driver_Class v1 = Driver("truetype", 0x10000);
  static const OB_Driver_Class v1_again = Driver("truetype", 0x10000);
  static const OB_Driver_Class v0 = Driver("truetype", 0x8000);
  static const OB_Driver_Class v2 = Driver("truetype", 0x20000);
  static const OB_Module_Class sfnt = Plain("sfnt");
  ASSERT_EQ(KZ_OB_Add_Module(library(), &v1.root), 0);
  ASSERT_EQ(KZ_OB_Add_Module(library(), &sfnt), 0);
  // Kept to prove by address that refused classes leave this very object in place. The handle is
  // dead once v2 replaces the module below.
  OB_Module first = KZ_OB_Get_Module(library(), "truetype");

  // An equal or older version is refused and the installed one stays.
  EXPECT_EQ(KZ_OB_Add_Module(library(), &v1_again.root), OB_Err_Lower_Module_Version);
  EXPECT_EQ(KZ_OB_Add_Module(library(), &v0.root), OB_Err_Lower_Module_Version);
  EXPECT_EQ(KZ_OB_Get_Module(library(), "truetype"), first);
  EXPECT_EQ(first->clazz, &v1.root);

  // A newer version destroys the installed module and goes to the end.
  g_log.clear();
  ASSERT_EQ(KZ_OB_Add_Module(library(), &v2.root), 0);
  EXPECT_EQ(TableNames(library()), (Names{"sfnt", "truetype"}));
  EXPECT_EQ(library()->modules[1]->clazz, &v2.root);
  // The new module's init comes before the old one's finalizer and done. The installed module is
  // given up only after its replacement has started successfully.
  EXPECT_EQ(g_log, (Names{"init truetype", "final truetype", "done truetype"}));
  EXPECT_EQ(library()->num_modules, 2u);
}

TEST_F(LibraryTest, FailedReplacementKeepsTheInstalledModule) {
  static const OB_Driver_Class v1 = Driver("truetype", 0x10000);
  // The 0 stands for no extra flags and is there just to reach the init parameter.
  static const OB_Driver_Class v2 = Driver("truetype", 0x20000, 0, FailingInit);
  ASSERT_EQ(KZ_OB_Add_Module(library(), &v1.root), 0);
  OB_Module first = KZ_OB_Get_Module(library(), "truetype");
  // Taken with v1 installed, so an equal count later means the half-built replacement was freed
  // and v1 was not.
  const long live = lib.mem.live;
  EXPECT_EQ(KZ_OB_Add_Module(library(), &v2.root), OB_Err_Invalid_File_Format);
  EXPECT_EQ(KZ_OB_Get_Module(library(), "truetype"), first);
  EXPECT_EQ(library()->num_modules, 1u);
  EXPECT_EQ(lib.mem.live, live);

  // Out of memory while building the replacement: the same.
  static const OB_Driver_Class v3 = Driver("truetype", 0x30000);
  // Fails the first allocation of the next registration, before any init can run.
  lib.mem.FailNth(1);
  EXPECT_EQ(KZ_OB_Add_Module(library(), &v3.root), OB_Err_Out_Of_Memory);
  EXPECT_EQ(KZ_OB_Get_Module(library(), "truetype"), first);
  EXPECT_EQ(lib.mem.live, live);
}

TEST_F(LibraryTest, FullTable) {
  // Static because the library outlives this body and its modules point to these records, which in
  // turn point to these strings.
  static std::vector<std::string> names;
  static std::vector<OB_Module_Class> classes;
  // Statics keep their contents if the test is repeated in one process.
  names.clear();
  classes.clear();
  // 32 modules at most, 16 at the legacy level.
  const int full = static_cast<int>(cfg::kMaxModules);
  ASSERT_EQ(full, cfg::kLegacy ? 16 : 32);
  // One more name than the table holds: for 32 slots, module0 to module32. All names are in place
  // before any c_str() is taken, since a growing vector moves its strings and would leave the
  // class records with dangling pointers.
  for (int i = 0; i <= full; i++) names.push_back("module" + std::to_string(i));
  for (int i = 0; i <= full; i++) classes.push_back(Plain(names[i].c_str()));
  // Registration starts once the class vector has stopped growing, for the same reason: modules
  // keep the address of their element.
  for (int i = 0; i < full; i++) ASSERT_EQ(KZ_OB_Add_Module(library(), &classes[i]), 0) << i;
  EXPECT_EQ(library()->num_modules, static_cast<OB_UInt32>(full));
  EXPECT_EQ(KZ_OB_Add_Module(library(), &classes[full]), OB_Err_Too_Many_Drivers);
  EXPECT_EQ(KZ_OB_Get_Module(library(), names[full].c_str()), nullptr);

  // Replacing a module of a full table succeeds.
  static const OB_Module_Class newer = Plain("module5", 0x20000);
  EXPECT_EQ(KZ_OB_Add_Module(library(), &newer), 0);
  EXPECT_EQ(library()->num_modules, static_cast<OB_UInt32>(full));
  // The replacement takes the last slot. The modules after module5 each move down by one, which
  // puts module6 at index 5.
  EXPECT_EQ(library()->modules[full - 1]->clazz, &newer);
  EXPECT_EQ(NameOf(library()->modules[5]), std::string("module6"));
}

TEST_F(LibraryTest, RemovalKeepsTheOrder) {
  static const OB_Module_Class a = Plain("a"), b = Plain("b"), c = Plain("c"), d = Plain("d");
  for (const OB_Module_Class* clazz : {&a, &b, &c, &d})
    ASSERT_EQ(KZ_OB_Add_Module(library(), clazz), 0);
  g_log.clear();
  OB_Module mb = KZ_OB_Get_Module(library(), "b");
  EXPECT_EQ(KZ_OB_Remove_Module(library(), mb), 0);
  EXPECT_EQ(TableNames(library()), (Names{"a", "c", "d"}));
  // The table closes the gap and clears the slot that falls free: three modules remain, so index 3
  // is null.
  EXPECT_EQ(library()->modules[3], nullptr);
  EXPECT_EQ(g_log, (Names{"final b", "done b"}));

  // Null library, null module, a module of another library.
  obtest::TestLibrary other;
  ASSERT_EQ(KZ_OB_Add_Module(other.library, &a), 0);
  EXPECT_EQ(KZ_OB_Remove_Module(nullptr, KZ_OB_Get_Module(library(), "a")),
            OB_Err_Invalid_Library_Handle);
  EXPECT_EQ(KZ_OB_Remove_Module(library(), nullptr), OB_Err_Invalid_Driver_Handle);
  // Both libraries hold a module built from the same class and with the same name, so this refusal
  // must depend on the module object itself.
  EXPECT_EQ(KZ_OB_Remove_Module(library(), KZ_OB_Get_Module(other.library, "a")),
            OB_Err_Invalid_Driver_Handle);
  EXPECT_EQ(TableNames(library()), (Names{"a", "c", "d"}));
}

// Clears the log itself because it does not use the fixture, and closes the library in the body so
// that the order can be checked.
TEST(Library, DestructionOrder) {
  g_log.clear();
  obtest::TestMemory mem;
  OB_Library library = nullptr;
  ASSERT_EQ(KZ_OB_New_Library(mem.memory(), &library), 0);
  library->generic.finalizer = [](void*) { g_log.push_back("final library"); };
  static const OB_Driver_Class tt = Driver("truetype");
  static const OB_Module_Class hinter = Hinter("pshinter");
  static const OB_Module_Class sfnt = Plain("sfnt");
  for (const OB_Module_Class* clazz : {&tt.root, &hinter, &sfnt})
    ASSERT_EQ(KZ_OB_Add_Module(library, clazz), 0);
  g_log.clear();
  EXPECT_EQ(KZ_OB_Done_Library(library), 0);
  // The library's finalizer comes first, then the modules in reverse order of registration, each
  // finalized and closed before the next.
  EXPECT_EQ(g_log, (Names{"final library", "final sfnt", "done sfnt", "final pshinter",
                          "done pshinter", "final truetype", "done truetype"}));
  EXPECT_EQ(mem.live, 0);
}

TEST_F(LibraryTest, AutoHinter) {
  static const OB_Module_Class first = Hinter("autofitter");
  static const OB_Module_Class second = Hinter("pshinter");
  static const OB_Module_Class broken = Hinter("broken", FailingInit);
  static const OB_Module_Class plain = Plain("psnames");
  EXPECT_EQ(library()->auto_hinter, nullptr);
  ASSERT_EQ(KZ_OB_Add_Module(library(), &first), 0);
  ASSERT_EQ(KZ_OB_Add_Module(library(), &plain), 0);
  // Registering a module without the hinter flag leaves the current auto-hinter alone.
  EXPECT_EQ(library()->auto_hinter, KZ_OB_Get_Module(library(), "autofitter"));
  ASSERT_EQ(KZ_OB_Add_Module(library(), &second), 0);
  // The hinter registered last takes over from the earlier one.
  EXPECT_EQ(library()->auto_hinter, KZ_OB_Get_Module(library(), "pshinter"));
  // A hinter whose init fails never becomes the auto-hinter.
  EXPECT_EQ(KZ_OB_Add_Module(library(), &broken), OB_Err_Invalid_File_Format);
  EXPECT_EQ(library()->auto_hinter, KZ_OB_Get_Module(library(), "pshinter"));
  // Removing the auto-hinter clears it; removing another hinter does not.
  EXPECT_EQ(KZ_OB_Remove_Module(library(), KZ_OB_Get_Module(library(), "autofitter")), 0);
  EXPECT_EQ(library()->auto_hinter, KZ_OB_Get_Module(library(), "pshinter"));
  EXPECT_EQ(KZ_OB_Remove_Module(library(), KZ_OB_Get_Module(library(), "pshinter")), 0);
  EXPECT_EQ(library()->auto_hinter, nullptr);
}

TEST_F(LibraryTest, FailuresLeakNothing) {
  // Every allocation of a driver's registration fails in turn; each failure
  // returns its error, registers nothing and leaks nothing.
  static const OB_Driver_Class tt = Driver("truetype");
  const long live = lib.mem.live;
  long n = 1;
  for (;; n++) {
    lib.mem.FailNth(n);
    OB_Error error = KZ_OB_Add_Module(library(), &tt.root);
    // Disarms the failure. In the pass that succeeds, the nth allocation was not reached and the
    // failure would still be waiting for a later one.
    lib.mem.FailNth(0);
    if (error == 0) break;
    EXPECT_EQ(error, OB_Err_Out_Of_Memory) << n;
    EXPECT_EQ(library()->num_modules, 0u) << n;
    EXPECT_EQ(lib.mem.live, live) << n;
    // Ends the loop if registration keeps failing.
    ASSERT_LT(n, 10);
  }
  // The loop ends at the first n that succeeds, so n = 3 means that allocations 1 and 2 each had
  // their turn to fail.
  EXPECT_GE(n, 3);  // the object and its glyph loader
  // An init failure unwinds the glyph loader too.
  static const OB_Driver_Class broken = Driver("broken", 0x10000, 0, FailingInit);
  // A new baseline, since truetype is now registered and holds memory.
  const long before = lib.mem.live;
  EXPECT_EQ(KZ_OB_Add_Module(library(), &broken.root), OB_Err_Invalid_File_Format);
  EXPECT_EQ(lib.mem.live, before);
}

TEST_F(LibraryTest, DebugHooks) {
  auto hook_a = [](void*) -> OB_Error { return 1; };
  auto hook_b = [](void*) -> OB_Error { return 2; };
  // Fills all four slots first, so that a later call that changes nothing can be told from one
  // that clears or overwrites a slot.
  for (OB_UInt32 i = 0; i < 4; i++) KZ_OB_Set_Debug_Hook(library(), i, hook_a);
  KZ_OB_Set_Debug_Hook(library(), 2, hook_b);
  KZ_OB_Set_Debug_Hook(library(), 1, nullptr);  // cannot be cleared this way
  KZ_OB_Set_Debug_Hook(library(), 4, hook_b);   // out of range: nothing changes
  // The largest index also has to fail the range check; read as a signed number it would be -1.
  KZ_OB_Set_Debug_Hook(library(), 0xFFFFFFFFu, hook_b);
  KZ_OB_Set_Debug_Hook(nullptr, 0, hook_b);
  const OB_DebugHook_Func expect[4] = {hook_a, hook_a, hook_b, hook_a};
  for (int i = 0; i < 4; i++) EXPECT_EQ(library()->debug_hooks[i], expect[i]) << i;
}

TEST_F(LibraryTest, ModuleInterfaceAndEngineType) {
  EXPECT_EQ(KZ_OB_Get_TrueType_Engine_Type(nullptr), 0);
  EXPECT_EQ(KZ_OB_Get_TrueType_Engine_Type(library()), 0);  // no "truetype"
  static const int sfnt_interface = 42;
  static OB_Module_Class sfnt = Plain("sfnt");
  // The interface pointer is set before registration and must come back unchanged from the lookup
  // by module name.
  sfnt.module_interface = &sfnt_interface;
  ASSERT_EQ(KZ_OB_Add_Module(library(), &sfnt), 0);
  EXPECT_EQ(OB_Library_FindModuleInterface(library(), "sfnt"), &sfnt_interface);
  EXPECT_EQ(OB_Library_FindModuleInterface(library(), "psaux"), nullptr);

  // A "truetype" module without the service answers 0; with it, its value.
  static const OB_Driver_Class silent = Driver("truetype", 0x10000);
  ASSERT_EQ(KZ_OB_Add_Module(library(), &silent.root), 0);
  EXPECT_EQ(KZ_OB_Get_TrueType_Engine_Type(library()), 0);
  // Needs a higher version than the silent module, or registration would refuse it and the old
  // answer would stay.
  static OB_Driver_Class answering = Driver("truetype", 0x20000);
  answering.root.get_interface = TrueTypeInterface;
  ASSERT_EQ(KZ_OB_Add_Module(library(), &answering.root), 0);
  // The 1 is read through the pointer that TrueTypeInterface returns for the "truetype-engine" id.
  EXPECT_EQ(KZ_OB_Get_TrueType_Engine_Type(library()), 1);
}

}  // namespace
