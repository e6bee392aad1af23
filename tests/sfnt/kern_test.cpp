// Classic kerning: which subtables are used, how their values combine, and the
// limits of the subtable walk, on crafted 'kern' tables in a small real face.
// Every pair of the Debian fonts and the fixtures is compared with fontTools in
// kern_crosscheck.py.
#include <gtest/gtest.h>

#include <map>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "ombrel/ombrel.h"
#include "sfnt/sfnt_builder.h"

namespace sfnttest {
namespace {

using PairList = std::vector<std::pair<std::pair<uint16_t, uint16_t>, int16_t>>;

Bytes Subtable(uint16_t coverage, const PairList& pairs, int declared = -1) {
  Bytes b;
  Put16(b, 0);
  Put16(b, uint32_t(14 + 6 * pairs.size()));
  Put16(b, coverage);
  Put16(b, declared < 0 ? uint32_t(pairs.size()) : uint32_t(declared));
  Put16(b, 0);
  Put16(b, 0);
  Put16(b, 0);
  for (const auto& p : pairs) {
    Put16(b, p.first.first);
    Put16(b, p.first.second);
    Put16(b, uint16_t(p.second));
  }
  return b;
}

Bytes Kern(const std::vector<Bytes>& subtables, int count = -1) {
  Bytes b;
  Put16(b, 0);
  Put16(b, count < 0 ? uint32_t(subtables.size()) : uint32_t(count));
  for (const Bytes& s : subtables) b.insert(b.end(), s.begin(), s.end());
  return b;
}

class KernTest : public ::testing::Test {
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
  // base.ttf (or another font file) with the given 'kern' table (none when empty).
  OB_Error Open(const Bytes& kern, const Bytes& file = Fixture("base.ttf")) {
    Close();
    Sfnt font = Sfnt::Parse(file);
    font.Remove(Tag("kern"));
    if (!kern.empty()) font[Tag("kern")] = kern;
    data_ = font.Build();
    return KZ_OB_New_Memory_Face(library_, data_.data(), OB_Int32(data_.size()), 0, &face_);
  }
  long Value(OB_UInt32 left, OB_UInt32 right) {
    OB_Vector v = {123, 456};
    EXPECT_EQ(KZ_OB_Get_Kerning(face_, left, right, OB_KERNING_UNSCALED, &v), 0);
    EXPECT_EQ(v.y, 0);
    return v.x;
  }
  bool HasKerning() { return (face_->face_flags & OB_FACE_FLAG_KERNING) != 0; }

  OB_Library library_ = nullptr;
  OB_Face face_ = nullptr;
  Bytes data_;
};

TEST_F(KernTest, WhichSubtablesAreUsed) {
  struct {
    uint16_t coverage;
    bool used;
  } cases[] = {
      {0x0001, true},   // horizontal
      {0x0009, true},   // horizontal, override
      {0x0003, false},  // minimum values
      {0x0005, false},  // cross-stream
      {0x0011, false},  // a bit nothing defines
      {0x0000, false},  // vertical
      {0x0101, false},  // format 1
      {0x0201, false},  // format 2
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.coverage);
    ASSERT_EQ(Open(Kern({Subtable(c.coverage, {{{1, 2}, -50}})})), 0);
    EXPECT_EQ(Value(1, 2), c.used ? -50 : 0);
    EXPECT_EQ(HasKerning(), c.used);
  }
}

TEST_F(KernTest, ValuesAddUpOrAreOverridden) {
  const PairList first = {{{1, 2}, -20}, {{1, 3}, 5}};
  const PairList second = {{{1, 2}, -10}, {{2, 1}, 7}};
  ASSERT_EQ(Open(Kern({Subtable(0x0001, first), Subtable(0x0001, second)})), 0);
  EXPECT_EQ(Value(1, 2), -30);
  EXPECT_EQ(Value(1, 3), 5);
  EXPECT_EQ(Value(2, 1), 7);
  EXPECT_EQ(Value(2, 2), 0);
  ASSERT_EQ(Open(Kern({Subtable(0x0001, first), Subtable(0x0009, second)})), 0);
  EXPECT_EQ(Value(1, 2), -10);
  EXPECT_EQ(Value(1, 3), 5);
  // An override replaces what came before it, not what follows.
  ASSERT_EQ(Open(Kern({Subtable(0x0009, second), Subtable(0x0001, first)})), 0);
  EXPECT_EQ(Value(1, 2), -30);
}

// Sorted subtables are binary-searched, others searched in order: both find every
// pair, and glyph indices beyond 16 bits match nothing.
TEST_F(KernTest, SortedAndUnsortedSubtables) {
  PairList sorted, unsorted;
  for (uint16_t l = 1; l < 5; l++)
    for (uint16_t r = 0; r < 5; r++) sorted.push_back({{l, r}, int16_t(l * 10 + r)});
  unsorted.assign(sorted.rbegin(), sorted.rend());
  for (const PairList* list : {&sorted, &unsorted}) {
    ASSERT_EQ(Open(Kern({Subtable(0x0001, *list)})), 0);
    for (const auto& p : sorted) EXPECT_EQ(Value(p.first.first, p.first.second), p.second);
    EXPECT_EQ(Value(0, 1), 0);
    EXPECT_EQ(Value(0x10001, 0x10002), 0);
    EXPECT_EQ(Value(1, 0x10000), 0);
  }
}

// The TrueType driver and the CFF driver (an OpenType-CFF font given a 'kern'
// table) answer every pair of a large sorted subtable, and pairs around them,
// as a model of the pairs does.
TEST_F(KernTest, BinarySearchMatchesAModelInBothDrivers) {
  const std::string cff_font = "/usr/share/fonts/opentype/freefont/FreeSans.otf";
  std::mt19937 random(29);
  std::map<uint32_t, int16_t> model;
  while (model.size() < 3000)
    model[(uint32_t(random() % 300) << 16) | uint32_t(random() % 300)] =
        int16_t(int(random() % 2001) - 1000);
  PairList pairs;
  for (const auto& [key, value] : model)
    pairs.push_back({{uint16_t(key >> 16), uint16_t(key)}, value});
  const Bytes kern = Kern({Subtable(0x0001, pairs)});
  struct Font {
    const char* driver;
    Bytes file;
  } fonts[] = {{"truetype", Fixture("base.ttf")}, {"cff", ReadFile(cff_font)}};
  for (const Font& font : fonts) {
    SCOPED_TRACE(font.driver);
    if (font.file.empty()) {
      ADD_FAILURE() << cff_font << " is missing (fonts-freefont-otf)";
      continue;
    }
    ASSERT_EQ(Open(kern, font.file), 0);
    ASSERT_STREQ(face_->driver->root.clazz->module_name, font.driver);
    ASSERT_TRUE(HasKerning());
    for (const auto& [key, value] : model) {
      ASSERT_EQ(Value(key >> 16, key & 0xFFFF), value) << key;
      const uint32_t next = key + 1;
      if (!model.count(next)) {
        ASSERT_EQ(Value(next >> 16, next & 0xFFFF), 0) << next;
      }
    }
    EXPECT_EQ(Value(300, 0), 0);
    EXPECT_EQ(Value(0x10000, 0), 0);
  }
}

TEST_F(KernTest, TheWalkStopsAt32Subtables) {
  std::vector<Bytes> subs;
  for (uint16_t i = 0; i < 40; i++) subs.push_back(Subtable(0x0001, {{{1, uint16_t(i)}, -1}}));
  ASSERT_EQ(Open(Kern(subs)), 0);
  for (uint16_t i = 0; i < 40; i++) EXPECT_EQ(Value(1, i), i < 32 ? -1 : 0) << i;
}

TEST_F(KernTest, DamagedTables) {
  const PairList pairs = {{{1, 2}, -20}, {{1, 3}, -30}, {{1, 4}, -40}};
  // More pairs declared than the table holds: the whole records are used.
  Bytes cut = Kern({Subtable(0x0001, pairs, 1000)});
  cut.resize(cut.size() - 3);
  ASSERT_EQ(Open(cut), 0);
  EXPECT_EQ(Value(1, 2), -20);
  EXPECT_EQ(Value(1, 3), -30);
  EXPECT_EQ(Value(1, 4), 0);
  EXPECT_TRUE(HasKerning());

  // A subtable length of 6 or less ends the walk.
  Bytes short_length = Kern(
      {Subtable(0x0001, pairs), Subtable(0x0001, {{{2, 2}, 9}}), Subtable(0x0001, {{{3, 3}, 9}})});
  Set16(short_length, 4 + Get16(short_length, 6) + 2, 6);
  ASSERT_EQ(Open(short_length), 0);
  EXPECT_EQ(Value(1, 2), -20);
  EXPECT_EQ(Value(2, 2), 0);
  EXPECT_EQ(Value(3, 3), 0);

  // More subtables declared than present: the walk ends with the table.
  ASSERT_EQ(Open(Kern({Subtable(0x0001, pairs)}, 5)), 0);
  EXPECT_EQ(Value(1, 4), -40);

  // A table too short for its header, or with no subtables, kerns nothing.
  for (const Bytes& t : {Bytes{0, 0}, Kern({})}) {
    ASSERT_EQ(Open(t), 0);
    EXPECT_EQ(Value(1, 2), 0);
    EXPECT_FALSE(HasKerning());
  }
  // A horizontal subtable without pairs is still a usable one.
  ASSERT_EQ(Open(Kern({Subtable(0x0001, {})})), 0);
  EXPECT_EQ(Value(1, 2), 0);
  EXPECT_TRUE(HasKerning());
}

// A subtable with more pairs than its 16-bit length can describe stores the length
// modulo 65536; its pair count bounds it instead, and a subtable after it is found.
TEST_F(KernTest, MorePairsThanTheLengthDescribes) {
  PairList many;
  for (uint32_t i = 0; i < 11000; i++)
    many.push_back({{uint16_t(1 + i / 200), uint16_t(i % 200)}, int16_t(-(i % 100))});
  Bytes big = Subtable(0x0001, many);
  ASSERT_GT(14 + 6 * many.size(), 0xFFFFu);
  ASSERT_EQ(Open(Kern({big, Subtable(0x0001, {{{1, 0}, -1000}})})), 0);
  EXPECT_EQ(Value(1, 0), -1000);
  EXPECT_EQ(Value(1, 199), -99);
  EXPECT_EQ(Value(55, 199), -99);
  EXPECT_EQ(Value(55, 150), -50);
}

}  // namespace
}  // namespace sfnttest
