// The 'BDF ' property table: the table checks, the strike chosen by the active
// size, and which records a query may return, on crafted tables in a small face.
#include <gtest/gtest.h>

#include <string.h>

#include <string>
#include <vector>

#include "ombrel/format_queries.h"
#include "ombrel/ombrel.h"
#include "sfnt/sfnt_builder.h"

namespace sfnttest {
namespace {

struct Prop {
  std::string name;
  uint16_t type;  // 0x10 marks a record in use
  uint32_t value;
  std::string atom;  // for atoms: the string the value points at
};

struct StrikeProps {
  uint16_t ppem;
  std::vector<Prop> props;
};

// Builds the table; `strings_tail` is appended to the string area as it stands.
Bytes BdfTable(const std::vector<StrikeProps>& strikes, const std::string& strings_tail = "") {
  std::string strings;
  auto intern = [&](const std::string& s) {
    uint32_t at = uint32_t(strings.size());
    strings += s;
    strings.push_back('\0');
    return at;
  };
  Bytes records;
  for (const auto& s : strikes)
    for (const Prop& p : s.props) {
      Put32(records, intern(p.name));
      Put16(records, p.type);
      Put32(records, p.atom.empty() ? p.value : intern(p.atom));
    }
  strings += strings_tail;
  Bytes b;
  Put16(b, 1);
  Put16(b, uint32_t(strikes.size()));
  Put32(b, uint32_t(8 + 4 * strikes.size() + records.size()));
  for (const auto& s : strikes) {
    Put16(b, s.ppem);
    Put16(b, uint32_t(s.props.size()));
  }
  b.insert(b.end(), records.begin(), records.end());
  b.insert(b.end(), strings.begin(), strings.end());
  return b;
}

constexpr uint16_t kAtom = 0x11, kInteger = 0x12, kCardinal = 0x13;

class BdfTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(KZ_OB_Init_Ombrel(&library_), 0); }
  void TearDown() override {
    Close();
    KZ_OB_Done_Ombrel(library_);
  }
  void Close() {
    if (face_) KZ_OB_Done_Face(face_);
    face_ = nullptr;
  }
  // base.ttf with the table, sized to `ppem` pixels (no size when 0).
  void Open(const Bytes& bdf, OB_UInt32 ppem = 16) {
    Close();
    Sfnt font = Sfnt::Parse(Fixture("base.ttf"));
    font[Tag("BDF ")] = bdf;
    data_ = font.Build();
    ASSERT_EQ(KZ_OB_New_Memory_Face(library_, data_.data(), OB_Int32(data_.size()), 0, &face_), 0);
    if (ppem) {
      ASSERT_EQ(KZ_OB_Set_Pixel_Sizes(face_, 0, ppem), 0);
    }
  }
  OB_Error Get(const char* name) {
    prop_.type = BDF_PROPERTY_TYPE_INTEGER;
    return KZ_OB_Get_BDF_Property(face_, name, &prop_);
  }

  OB_Library library_ = nullptr;
  OB_Face face_ = nullptr;
  Bytes data_;
  BDF_PropertyRec prop_;
};

const std::vector<StrikeProps> kTwoStrikes = {
    {12, {{"PIXEL_SIZE", kInteger, 12, ""}, {"FOUNDRY", kAtom, 0, "Small"}}},
    {16,
     {{"PIXEL_SIZE", kInteger, 16, ""},
      {"FOUNDRY", kAtom, 0, "Large"},
      {"POINT_SIZE", kCardinal, 0xFFFFFFF0u, ""},
      {"DESCENT", kInteger, 0xFFFFFFFDu, ""},
      {"CHARSET_REGISTRY", kAtom, 0, "ISO10646"},
      {"CHARSET_ENCODING", kAtom, 0, "1"},
      {"UNUSED", 0x02, 5, ""},
      {"WEIGHT_NAME", 0x14, 1, ""}}},
};

TEST_F(BdfTest, PropertiesOfTheActiveStrike) {
  Open(BdfTable(kTwoStrikes), 16);
  ASSERT_EQ(Get("PIXEL_SIZE"), 0);
  EXPECT_EQ(prop_.type, BDF_PROPERTY_TYPE_INTEGER);
  EXPECT_EQ(prop_.u.integer, 16);
  ASSERT_EQ(Get("FOUNDRY"), 0);
  EXPECT_EQ(prop_.type, BDF_PROPERTY_TYPE_ATOM);
  EXPECT_STREQ(prop_.u.atom, "Large");
  ASSERT_EQ(Get("POINT_SIZE"), 0);
  EXPECT_EQ(prop_.type, BDF_PROPERTY_TYPE_CARDINAL);
  EXPECT_EQ(prop_.u.cardinal, 0xFFFFFFF0u);
  ASSERT_EQ(Get("DESCENT"), 0);
  EXPECT_EQ(prop_.u.integer, -3);
  const char* encoding = nullptr;
  const char* registry = nullptr;
  ASSERT_EQ(KZ_OB_Get_BDF_Charset_ID(face_, &encoding, &registry), 0);
  EXPECT_STREQ(encoding, "1");
  EXPECT_STREQ(registry, "ISO10646");

  // What is never found: records not in use, unknown types, other names, names
  // that only begin like a stored one.
  for (const char* name : {"UNUSED", "WEIGHT_NAME", "NOPE", "PIXEL", "PIXEL_SIZE_X", ""}) {
    EXPECT_EQ(Get(name), OB_Err_Invalid_Argument) << name;
    EXPECT_EQ(prop_.type, BDF_PROPERTY_TYPE_NONE) << name;
  }

  ASSERT_EQ(KZ_OB_Set_Pixel_Sizes(face_, 0, 12), 0);
  ASSERT_EQ(Get("FOUNDRY"), 0);
  EXPECT_STREQ(prop_.u.atom, "Small");
  EXPECT_EQ(Get("POINT_SIZE"), OB_Err_Invalid_Argument);
  EXPECT_EQ(KZ_OB_Get_BDF_Charset_ID(face_, &encoding, &registry), OB_Err_Invalid_Argument);

  // No strike of 14 pixels: nothing is answered.
  ASSERT_EQ(KZ_OB_Set_Pixel_Sizes(face_, 0, 14), 0);
  for (const char* name : {"PIXEL_SIZE", "FOUNDRY"}) EXPECT_EQ(Get(name), OB_Err_Invalid_Argument);
}

TEST_F(BdfTest, WithoutAnActiveSize) {
  Open(BdfTable(kTwoStrikes), 16);
  ASSERT_EQ(KZ_OB_Done_Size(face_->size), 0);
  ASSERT_EQ(face_->size, nullptr);
  EXPECT_EQ(Get("PIXEL_SIZE"), OB_Err_Invalid_Argument);
}

TEST_F(BdfTest, CharsetIdNeedsTwoAtoms) {
  Open(BdfTable(
      {{16, {{"CHARSET_REGISTRY", kAtom, 0, "ISO8859"}, {"CHARSET_ENCODING", kInteger, 1, ""}}}}));
  const char* encoding = "x";
  const char* registry = "x";
  EXPECT_EQ(KZ_OB_Get_BDF_Charset_ID(face_, &encoding, &registry), OB_Err_Invalid_Argument);
}

// An atom is returned only when its string ends inside the table; a name is matched
// only when it does too.
TEST_F(BdfTest, StringsMustEndInsideTheTable) {
  Bytes t = BdfTable({{16, {{"FOUNDRY", kAtom, 0, ""}, {"FAMILY", kAtom, 0, ""}}}}, "Unended");
  // Point FOUNDRY's value at the unterminated tail; FAMILY's past the table.
  const uint32_t strings = Get32(t, 4);
  const uint32_t tail = uint32_t(t.size()) - strings - 7;
  Set32(t, 8 + 4 + 6, tail);
  Set32(t, 8 + 4 + 10 + 6, 0xFFFFFFFFu);
  Open(t);
  EXPECT_EQ(Get("FOUNDRY"), OB_Err_Invalid_Argument);
  EXPECT_EQ(Get("FAMILY"), OB_Err_Invalid_Argument);
  // A name offset past the string area matches nothing either.
  Set32(t, 8 + 4, 0xFFFFFFF0u);
  Open(t);
  EXPECT_EQ(Get("FOUNDRY"), OB_Err_Invalid_Argument);
}

// A table that fails its check gives OB_Err_Invalid_Table, and the face has no
// properties.
TEST_F(BdfTest, TableChecks) {
  const Bytes good = BdfTable(kTwoStrikes);
  const uint32_t strings = Get32(good, 4);
  struct {
    const char* what;
    size_t at;
    uint32_t value;
    bool wide;
  } cases[] = {
      {"version 2", 0, 2, false},
      {"string area at 7", 4, 7, true},
      {"string area at the table's end", 4, uint32_t(good.size()), true},
      {"string area at 0xFFFFFFFF", 4, 0xFFFFFFFFu, true},
      {"more strikes than fit before the strings", 2, (strings - 8) / 4 + 1, false},
      {"records that pass the string area", 8 + 2, 60000, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Bytes t = good;
    if (c.wide)
      Set32(t, c.at, c.value);
    else
      Set16(t, c.at, c.value);
    Open(t);
    EXPECT_EQ(Get("PIXEL_SIZE"), OB_Err_Invalid_Table);
    EXPECT_EQ(prop_.type, BDF_PROPERTY_TYPE_NONE);
    // The next query tries again, with the same result.
    EXPECT_EQ(Get("FOUNDRY"), OB_Err_Invalid_Table);
  }
  Open(Bytes(good.begin(), good.begin() + 7));
  EXPECT_EQ(Get("PIXEL_SIZE"), OB_Err_Invalid_Table);
}

TEST_F(BdfTest, FacesWithoutTheTable) {
  Close();
  Sfnt font = Sfnt::Parse(Fixture("base.ttf"));
  data_ = font.Build();
  ASSERT_EQ(KZ_OB_New_Memory_Face(library_, data_.data(), OB_Int32(data_.size()), 0, &face_), 0);
  ASSERT_EQ(KZ_OB_Set_Pixel_Sizes(face_, 0, 16), 0);
  EXPECT_EQ(Get("PIXEL_SIZE"), OB_Err_Invalid_Table);
}

}  // namespace
}  // namespace sfnttest
