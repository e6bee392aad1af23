// A library with the "winfonts" driver registered, and the fixtures of
// tests/fixtures/make_winfonts_fixtures.py opened as memory faces through it.
#ifndef OMBREL_TESTS_WINFONTS_WINFONTS_SUPPORT_H
#define OMBREL_TESTS_WINFONTS_WINFONTS_SUPPORT_H

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "engine/module_classes.h"
#include "ombrel/ombrel.h"
#include "support/test_memory.h"

namespace wftest {

inline std::vector<OB_Byte> ReadFixture(const std::string& name) {
  std::ifstream in(std::string(OMBREL_SOURCE_DIR) + "/tests/fixtures/winfonts/" + name,
                   std::ios::binary);
  EXPECT_TRUE(in.good()) << name;
  return std::vector<OB_Byte>(std::istreambuf_iterator<char>(in), {});
}

struct WinfontsLibrary {
  obtest::TestLibrary lib;
  OB_Module driver = nullptr;
  std::vector<std::vector<OB_Byte>> files;  // kept while faces read them

  WinfontsLibrary() {
    EXPECT_EQ(KZ_OB_Add_Module(lib.library, &FNT_Driver_Class.root), OB_Err_Ok);
    driver = KZ_OB_Get_Module(lib.library, "winfonts");
  }

  // Opens face `index` of the fixture with the "winfonts" driver only, so that its
  // own error comes back unchanged.
  OB_Error Open(const std::string& name, OB_Int32 index, OB_Face* aface) {
    files.push_back(ReadFixture(name));
    const std::vector<OB_Byte>& data = files.back();
    OB_Open_Args args = {};
    args.flags = OB_OPEN_MEMORY | OB_OPEN_DRIVER;
    args.memory_base = data.data();
    args.memory_size = static_cast<OB_Int32>(data.size());
    args.driver = driver;
    return KZ_OB_Open_Face(lib.library, &args, index, aface);
  }

  // The face count reported for a face index of -1, or -1 when that fails.
  OB_Int32 CountFaces(const std::string& name) {
    OB_Face face = nullptr;
    if (Open(name, -1, &face) || !face) return -1;
    OB_Int32 count = face->num_faces;
    KZ_OB_Done_Face(face);
    return count;
  }
};

}  // namespace wftest

#endif
