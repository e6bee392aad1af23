// The legacy level's Type 1 reader on fonts written by the test: the older keyword
// table with its FontName, FontBBox and "shareddict" callbacks, the stricter
// charstring decoder, the character index of the old driver class and the
// "KP"/"KPX" metrics attach. Fonts are plain text with lenIV -1 (unencrypted
// charstrings) and a binary eexec part.
#include <gtest/gtest.h>
#include <stdint.h>

#include <initializer_list>
#include <string>
#include <vector>

#include "cid/cid_objects.h"
#include "engine/build_config.h"
#include "ombrel/ombrel.h"
#include "support/test_memory.h"
#include "type1/type1_objects.h"

namespace {

namespace cfg = ombrel::build;

// ---- writing fonts ------------------------------------------------------------------------

// Charstring bytes: numbers and operators.
struct Charstring {
  // Raw, unencrypted charstring bytes. They may include zeros and bytes above 127, so the length
  // has to come from size() and not from a terminator.
  std::string bytes;
  // Writes a number in the shortest Type 1 form for its range, then returns the object so that
  // calls can be chained. From -107 to 107 a single byte, v + 139, is enough.
  Charstring& n(int32_t v) {
    if (v >= -107 && v <= 107) {
      bytes += static_cast<char>(v + 139);
    } else if (v >= 108 && v <= 1131) {
      // Two-byte form: 600 gives 600 - 108 = 492, so the bytes are 1 + 247 = 248 and 236. Decoding
      // gives 1 x 256 + 236 + 108 = 600.
      bytes += static_cast<char>((v - 108) / 256 + 247);
      bytes += static_cast<char>((v - 108) % 256);
    } else if (v <= -108 && v >= -1131) {
      // The negative form mirrors the positive one on the magnitude: -300 gives 300 - 108 = 192,
      // so the bytes are 251 and 192.
      bytes += static_cast<char>((-v - 108) / 256 + 251);
      bytes += static_cast<char>((-v - 108) % 256);
    } else {
      // Anything beyond 1131 in magnitude takes the prefix 255 and four bytes, highest first. The
      // cast to unsigned makes the shift of a negative value yield its two's complement bytes.
      bytes += static_cast<char>(255);
      for (int shift = 24; shift >= 0; shift -= 8)
        bytes += static_cast<char>((static_cast<uint32_t>(v) >> shift) & 0xFF);
    }
    return *this;
  }
  Charstring& op(int code) {
    bytes += static_cast<char>(code);
    return *this;
  }
  // Two-byte operators are the escape code 12 followed by their own code.
  Charstring& esc(int code) { return op(12).op(code); }
  Charstring& hsbw(int sb, int w) { return n(sb).n(w).op(13); }
  Charstring& rmoveto(int dx, int dy) { return n(dx).n(dy).op(21); }
  Charstring& rlineto(int dx, int dy) { return n(dx).n(dy).op(5); }
  // Pushes the arguments in order, then their count, then the routine number, and ends with
  // callothersubr (12 16). So other({2}, 3) writes 2 1 3 callothersubr.
  Charstring& other(std::initializer_list<int> args, int subr) {
    for (int a : args) n(a);
    return n(static_cast<int32_t>(args.size())).n(subr).esc(16);
  }
  Charstring& pop() { return esc(17); }
  Charstring& setcurrentpoint() { return esc(33); }
  Charstring& closepath() { return op(9); }
  Charstring& endchar() { return op(14); }
};

// The flex sequence from (100, 100): two curves to (400, 100), then a box edge.
Charstring FlexGlyph(bool with_tail) {
  Charstring c;
  c.hsbw(0, 600).rmoveto(100, 100).other({}, 1);
  // The first move sets the flex reference point, here equal to the start, and adds no outline
  // point. The other six are the control and end points of the two curves; their sum is (300, 0),
  // which leads from (100, 100) to (400, 100).
  const int moves[7][2] = {{0, 0}, {50, 20}, {50, 0}, {50, -20}, {50, -20}, {50, 0}, {50, 20}};
  for (const auto& m : moves) c.rmoveto(m[0], m[1]).other({}, 2);
  // Ends the flex with its height, 50, and the absolute end point. The two pops and
  // setcurrentpoint normally fetch that point back; a caller passes false to leave them out and
  // test a decoder that insists on them.
  c.other({50, 400, 100}, 0);
  if (with_tail) c.pop().pop().setcurrentpoint();
  return c.rlineto(0, 200).rlineto(-300, 0).closepath().endchar();
}

// The eexec cipher: each byte is XORed with the high byte of a 16-bit key, and the cipher byte
// just made feeds the next key. A changed plain byte therefore alters everything after it, so the
// private part must be encrypted in one call.
std::string Encrypt(const std::string& plain) {
  uint16_t r = 55665;
  std::string out;
  for (unsigned char p : plain) {
    unsigned char c = static_cast<unsigned char>(p ^ (r >> 8));
    // The unsigned factors matter: the product can reach about 3.4 thousand million, which would
    // overflow a 32-bit int. The cast then keeps the low 16 bits.
    r = static_cast<uint16_t>((c + r) * 52845u + 22719u);
    out += static_cast<char>(c);
  }
  return out;
}

// The name is given without its slash, which MakeFont adds.
struct GlyphDef {
  std::string name;
  Charstring code;
};

// A whole font: `clear` goes into the font dictionary, `priv` into the private one.
std::vector<unsigned char> MakeFont(const std::vector<GlyphDef>& glyphs, const std::string& clear,
                                    const std::string& priv = "",
                                    const std::string& encoding = "StandardEncoding") {
  std::string text =
      "%!PS-AdobeFont-1.0: Test-Regular 001.000\n12 dict begin\n"
      "/FontInfo 2 dict dup begin /FamilyName (Test) readonly def end readonly def\n"
      "/PaintType 0 def\n/FontType 1 def\n/FontMatrix [0.001 0 0 0.001 0 0] readonly def\n"
      "/Encoding " +
      encoding + " def\n" + clear + "currentdict end\ncurrentfile eexec\n";
  // A reader throws away the first four decrypted bytes, hence the "xxxx". The first one encrypts
  // to 0x78 ^ 0xD9 = 0xA1, which is no hexadecimal digit, so the part is recognised as binary. Of
  // the three Subrs slots only number 2 is filled, with the single byte 11 (return).
  std::string p =
      "xxxx dup /Private 8 dict dup begin\n/RD{string currentfile exch readstring pop}def\n"
      "/ND{noaccess def}def\n/NP{noaccess put}def\n/lenIV -1 def\n" +
      priv + "/Subrs 3 array\ndup 2 1 RD \x0B NP\nND\n2 index /CharStrings " +
      std::to_string(glyphs.size()) + " dict dup begin\n";
  // The length counts the plain bytes alone, because lenIV -1 means no leading filler bytes.
  // Exactly one space must stand between RD and the data, since the data may itself begin with a
  // byte that looks like white space.
  for (const GlyphDef& g : glyphs)
    p += "/" + g.name + " " + std::to_string(g.code.bytes.size()) + " RD " + g.code.bytes + " ND\n";
  p += "end\nend\nmark currentfile closefile\n";
  text += Encrypt(p);
  return std::vector<unsigned char>(text.begin(), text.end());
}

// Three points, (100, 0), (400, 0) and (400, 400), closed into a triangle. Only the advance
// varies, so it can tell which glyph was loaded.
Charstring Box(int width) {
  Charstring c;
  return c.hsbw(0, width).rmoveto(100, 0).rlineto(300, 0).rlineto(0, 400).closepath().endchar();
}

class LegacyType1Test : public ::testing::Test {
 protected:
  void SetUp() override { KZ_OB_Add_Default_Modules(lib_.library); }
  // Closes the face while the library and the font bytes, both members, still exist.
  void TearDown() override {
    if (face_) KZ_OB_Done_Face(face_);
  }
  OB_Error Open(const std::vector<unsigned char>& data) {
    data_ = data;
    if (face_) KZ_OB_Done_Face(face_);
    // Cleared so that a failed open does not leave a closed face for TearDown to close again.
    face_ = nullptr;
    return KZ_OB_New_Memory_Face(lib_.library, data_.data(), static_cast<OB_Int32>(data_.size()), 0,
                                 &face_);
  }
  OB_UInt32 Glyph(const char* name) { return KZ_OB_Get_Name_Index(face_, const_cast<char*>(name)); }
  // The stream is given the characters of the string in place, with an explicit size, so an empty
  // text or one without a terminator works too.
  OB_Error Attach(const std::string& text) {
    OB_Open_Args args = {};
    args.flags = OB_OPEN_MEMORY;
    args.memory_base = reinterpret_cast<const OB_Byte*>(text.data());
    args.memory_size = static_cast<OB_Int32>(text.size());
    return KZ_OB_Attach_Stream(face_, &args);
  }
  // Unscaled kerning is in font units, so no pixel size has to be set first. A pair without an
  // entry gives (0, 0).
  OB_Vector Kern(const char* left, const char* right) {
    OB_Vector k = {};
    EXPECT_EQ(KZ_OB_Get_Kerning(face_, Glyph(left), Glyph(right), OB_KERNING_UNSCALED, &k), 0);
    return k;
  }

  obtest::TestLibrary lib_;
  // A memory face reads from this block instead of a copy of its own, so the bytes must live as
  // long as face_.
  std::vector<unsigned char> data_;
  OB_Face face_ = nullptr;
};

// With .notdef already first, nothing is moved on opening and the indices follow this order: A is
// 1, V is 2, W is 3 and exclamsmall is 4. The sorted kerning pairs below depend on it.
std::vector<GlyphDef> BasicGlyphs() {
  return {{".notdef", Box(250)},
          {"A", Box(600)},
          {"V", Box(610)},
          {"W", Box(620)},
          {"exclamsmall", Box(300)}};
}

// ---- keyword table --------------------------------------------------------------------------

TEST_F(LegacyType1Test, KeywordTableOfEachLevel) {
  ASSERT_EQ(Open(MakeFont(BasicGlyphs(),
                          "/FontName /Test_1.x-Regular def\n/FSType 4 def\n"
                          "/FontBBox {-10 -20 500 700} readonly def\n",
                          "/ForceBold true def\n/ExpansionFactor 0.25 def\n/BlueValues [-10 0 500 "
                          "510] def\n")),
            0);
  // FontName: the leading run of letters, digits, '.' and '_' at the legacy level.
  EXPECT_STREQ(KZ_OB_Get_Postscript_Name(face_), cfg::kLegacy ? "Test_1.x" : "Test_1.x-Regular");
  EXPECT_EQ(face_->bbox.xMin, -10);
  EXPECT_EQ(face_->bbox.yMin, -20);
  EXPECT_EQ(face_->bbox.xMax, 500);
  EXPECT_EQ(face_->bbox.yMax, 700);
  PS_PrivateRec priv;
  ASSERT_EQ(KZ_OB_Get_PS_Font_Private(face_, &priv), 0);
  // Neither ForceBold nor ExpansionFactor are rows of the legacy table (ForceBold
  // is none of the older level either); BlueValues are read everywhere.
  EXPECT_EQ(priv.force_bold, cfg::kCurrent ? 1 : 0);
  // Values are 16.16 fixed point: 0.25 x 65536 = 0x4000 when the keyword is read, and the default
  // 0.06 x 65536 = 3932 = 0xF5C when it is not.
  EXPECT_EQ(priv.expansion_factor, cfg::kLegacy ? 0xF5C : 0x4000);
  ASSERT_EQ(priv.num_blue_values, 4);
  EXPECT_EQ(priv.blue_values[3], 510);
  EXPECT_EQ(KZ_OB_Get_FSType_Flags(face_), cfg::kCurrent ? 4 : 0);
}

TEST_F(LegacyType1Test, SharedDictEndsTheText) {
  // The box comes after "shareddict" on purpose: whether it was read shows where the reader of the
  // clear text stopped.
  ASSERT_EQ(Open(MakeFont(BasicGlyphs(),
                          "/FontName /Test def\n/shareddict where {pop} if\n"
                          "/FontBBox {-10 -20 500 700} readonly def\n")),
            0);
  // The legacy reader stops at "shareddict": no box; the private part is still read.
  EXPECT_EQ(face_->bbox.yMax, cfg::kLegacy ? 0 : 700);
  EXPECT_EQ(face_->num_glyphs, 5);
  ASSERT_EQ(KZ_OB_Load_Glyph(face_, Glyph("A"), OB_LOAD_NO_SCALE), 0);
  EXPECT_EQ(face_->glyph->metrics.horiAdvance, 600);
}

TEST(LegacyType1Characters, NameAndWhiteSpaceTests) {
  // Runs through all byte values, so that characters above 127 are checked as well as the ASCII
  // ones.
  for (int c = 0; c < 256; c++) {
    bool name = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                c == '.' || c == '_';
    EXPECT_EQ(T1_Is_NameChar(c), name ? 1 : 0) << c;
#if OMBREL_LEVEL_CURRENT || OMBREL_LEVEL_LEGACY
    EXPECT_EQ(CID_Is_NameChar(c), name ? 1 : 0) << c;
#endif
    // Form feed and the null byte are not white space for this test, although PostScript itself
    // counts them.
    EXPECT_EQ(T1_Is_WhiteSpace(c), c == '\t' || c == '\n' || c == '\r' || c == ' ' ? 1 : 0) << c;
  }
}

// ---- charstrings ----------------------------------------------------------------------------

TEST_F(LegacyType1Test, FlexAndHintReplacementLoadAlike) {
  Charstring hint;
  // The popped number 2 selects the Subrs entry that only returns, so the call leaves the path
  // alone. The outline is (100, 100), (400, 100), (400, 300).
  hint.hsbw(0, 600).rmoveto(100, 100).other({2}, 3).pop().op(
      10);  // 2 1 3 callothersubr pop callsubr
  hint.rlineto(300, 0).rlineto(0, 200).closepath().endchar();
  std::vector<GlyphDef> glyphs = {{".notdef", Box(250)}, {"F", FlexGlyph(true)}, {"H", hint}};
  ASSERT_EQ(Open(MakeFont(glyphs, "/FontName /Test def\n")), 0);

  ASSERT_EQ(KZ_OB_Load_Glyph(face_, Glyph("F"), OB_LOAD_NO_SCALE), 0);
  // This refers to the glyph slot, which the next load overwrites, so the checks on F have to come
  // before H is loaded.
  const OB_Outline& f = face_->glyph->outline;
  // Each row is x, y and the point kind: 1 for on the curve, 2 for a cubic control point. The rows
  // are running sums of the flex moves: (100, 100) + (50, 20) = (150, 120), and so on. Nine points
  // are the start, six from the flex and two from the lines.
  const int expected[9][3] = {{100, 100, 1}, {150, 120, 2}, {200, 120, 2},
                              {250, 100, 1}, {300, 80, 2},  {350, 80, 2},
                              {400, 100, 1}, {400, 300, 1}, {100, 300, 1}};
  ASSERT_EQ(f.n_points, 9);
  ASSERT_EQ(f.n_contours, 1);
  for (int i = 0; i < 9; i++) {
    EXPECT_EQ(f.points[i].x, expected[i][0]) << i;
    EXPECT_EQ(f.points[i].y, expected[i][1]) << i;
    EXPECT_EQ(f.tags[i] & 3, expected[i][2]) << i;
  }
  ASSERT_EQ(KZ_OB_Load_Glyph(face_, Glyph("H"), OB_LOAD_NO_SCALE), 0);
  EXPECT_EQ(face_->glyph->outline.n_points, 3);
  EXPECT_EQ(face_->glyph->outline.points[2].y, 300);
}

// What the legacy decoder refuses, each as an invalid file (3).
TEST_F(LegacyType1Test, StricterDecoderErrors) {
  if constexpr (!cfg::kLegacy) GTEST_SKIP() << "the legacy decoder only";
  // A valid beginning with a current point, so that a case built on it fails for its own operator
  // and not for a missing start.
  auto start = [] {
    Charstring c;
    c.hsbw(0, 500).rmoveto(10, 10);
    return c;
  };
  struct Case {
    const char* name;
    Charstring code;
  };
  std::vector<Case> cases = {
      {"flex_end_without_its_pops", FlexGlyph(false)},
      {"hint_replacement_without_pop", start().other({2}, 3).op(10).endchar()},
      {"othersubr_19", start().other({}, 19).endchar()},
      {"othersubr_24", start().other({1, 2}, 24).endchar()},
      {"othersubr_27", start().other({1, 2, 3, 4}, 27).endchar()},
      {"othersubr_7", start().other({}, 7).endchar()},
      {"operator_15", start().n(1).n(2).op(15).endchar()},
      {"stack_underflow", start().n(5).op(5).endchar()},
      {"line_before_move", Charstring().hsbw(0, 500).rlineto(10, 0).endchar()},
      {"unknown_escape", start().esc(40).endchar()},
  };
  std::vector<GlyphDef> glyphs = {{".notdef", Box(250)}};
  for (const Case& c : cases) glyphs.push_back({c.name, c.code});
  // The font opens in spite of its broken glyphs; the faults appear when each glyph is loaded.
  ASSERT_EQ(Open(MakeFont(glyphs, "/FontName /Test def\n")), 0);
  for (const Case& c : cases) {
    OB_UInt32 g = Glyph(c.name);
    // Index 0 would load the sound .notdef glyph and hide the case under test.
    ASSERT_NE(g, 0u) << c.name;
    EXPECT_EQ(KZ_OB_Load_Glyph(face_, g, OB_LOAD_NO_SCALE), OB_Err_Invalid_File_Format) << c.name;
  }
  // Counter control (12, 13) is known and clears the stack.
  Charstring counters = start();
  // The three arguments of routine 12 must be gone before the lines are drawn. The path is then
  // (10, 10), (30, 10), (30, 30).
  counters.other({1, 2, 3}, 12).other({}, 13).rlineto(20, 0).rlineto(0, 20).closepath().endchar();
  glyphs.push_back({"counters", counters});
  ASSERT_EQ(Open(MakeFont(glyphs, "/FontName /Test def\n")), 0);
  EXPECT_EQ(KZ_OB_Load_Glyph(face_, Glyph("counters"), OB_LOAD_NO_SCALE), 0);
  EXPECT_EQ(face_->glyph->outline.n_points, 3);
}

// ---- character index ------------------------------------------------------------------------

TEST_F(LegacyType1Test, CharacterIndexByEncoding) {
  if constexpr (!cfg::kLegacy) GTEST_SKIP() << "the legacy class's character index";
  ASSERT_EQ(Open(MakeFont(BasicGlyphs(), "/FontName /Test def\n")), 0);
  // Hand-made map records let the lookup be called with a chosen encoding, without going through
  // the face's active map.
  OB_CharMapRec standard = {face_, OB_ENCODING_ADOBE_STANDARD, 7, 0};
  OB_CharMapRec expert = {face_, OB_ENCODING_ADOBE_EXPERT, 7, 1};
  OB_CharMapRec unicode = {face_, OB_ENCODING_UNICODE, 3, 1};
  // The codes probe the edges. 'B' is in the standard encoding but not in the font; 256 and 300
  // lie past a 256-entry table; 0x10041 would turn into 'A' if cut to 16 bits. 0xF721 is the
  // private-use code of exclamsmall, which the font has, yet the Unicode lookup gives 0.
  struct Case {
    OB_CharMap map;
    OB_UInt32 code;
    const char* glyph;  // null: 0
  } cases[] = {
      {&standard, 'A', "A"},       {&standard, 'V', "V"},     {&standard, 'B', nullptr},
      {&standard, 300, nullptr},   {&standard, 256, nullptr}, {&expert, 0x21, "exclamsmall"},
      {&expert, 'A', nullptr},     {&unicode, 'W', "W"},      {&unicode, 0x10041, nullptr},
      {&unicode, 0xF721, nullptr},
  };
  for (const Case& c : cases)
    EXPECT_EQ(T1_Encoding_MapCode(c.map, c.code), c.glyph ? Glyph(c.glyph) : 0u)
        << c.code << " in " << c.map->encoding;

  // The core asks the class's character-index entry with the active map.
  ASSERT_EQ(KZ_OB_Select_Charmap(face_, OB_ENCODING_ADOBE_STANDARD), 0);
  EXPECT_EQ(KZ_OB_Get_Char_Index(face_, 'V'), Glyph("V"));
  EXPECT_EQ(KZ_OB_Get_Char_Index(face_, 300), 0u);
  ASSERT_EQ(KZ_OB_Select_Charmap(face_, OB_ENCODING_UNICODE), 0);
  EXPECT_EQ(KZ_OB_Get_Char_Index(face_, 'W'), Glyph("W"));

  // A custom encoding: codes of its table only.
  ASSERT_EQ(Open(MakeFont(BasicGlyphs(), "/FontName /Test def\n", "",
                          "256 array\n0 1 255 {1 index exch /.notdef put} for\n"
                          "dup 66 /A put\ndup 90 /W put\nreadonly")),
            0);
  // Made after the second Open, because the three records above still point to the face that Open
  // closed.
  OB_CharMapRec custom = {face_, OB_ENCODING_ADOBE_CUSTOM, 7, 2};
  EXPECT_EQ(T1_Encoding_MapCode(&custom, 66), Glyph("A"));
  EXPECT_EQ(T1_Encoding_MapCode(&custom, 90), Glyph("W"));
  // 65 is 'A' in the standard encoding but .notdef in this table, so a result of 0 shows that the
  // font's own table is used.
  EXPECT_EQ(T1_Encoding_MapCode(&custom, 65), 0u);
  EXPECT_EQ(T1_Encoding_MapCode(&custom, 91), 0u);
  // Taken as a signed number this code is -1, which a check of the upper bound alone would let
  // through.
  EXPECT_EQ(T1_Encoding_MapCode(&custom, 0xFFFFFFFFu), 0u);
  EXPECT_EQ(T1_Encoding_MapCode(nullptr, 66), 0u);
}

// ---- the "KP" metrics attach ----------------------------------------------------------------

TEST_F(LegacyType1Test, KerningPairsFromKPLines) {
  if constexpr (!cfg::kLegacy) GTEST_SKIP() << "the legacy class's attach";
  ASSERT_EQ(Open(MakeFont(BasicGlyphs(), "/FontName /Test def\n")), 0);
  // The pairs are sorted by glyph indices whatever their order in the file.
  ASSERT_EQ(Attach("StartKernPairs 3\nKP A W -40 0\nKPX A V -80\nKPX A Nothing 25\n"
                   "EndKernPairs\n"),
            0);
  EXPECT_EQ(Kern("A", "V").x, -80);
  EXPECT_EQ(Kern("A", "W").x, -40);
  EXPECT_EQ(Kern("A", "W").y, 0);
  EXPECT_EQ(Kern("V", "A").x, 0);
  auto* metrics = static_cast<const PS_MetricsFile*>(reinterpret_cast<T1_Face>(face_)->afm_data);
  ASSERT_NE(metrics, nullptr);
  // Sorted by left and then right index, the pairs are (1, 0), (1, 2) and (1, 3), although the
  // file lists W first and the unknown name last.
  ASSERT_EQ(metrics->NumKernPair, 3u);
  // The unknown name is kept as glyph 0.
  EXPECT_EQ(metrics->KernPairs[0].index1, Glyph("A"));
  EXPECT_EQ(metrics->KernPairs[0].index2, 0u);
  EXPECT_EQ(metrics->KernPairs[0].x, 25);
  EXPECT_EQ(metrics->KernPairs[1].index2, Glyph("V"));
  EXPECT_EQ(metrics->KernPairs[2].index2, Glyph("W"));

  // A "KP" line with its y; separators and signs as the scan reads them.
  ASSERT_EQ(Attach("KP V;A:\t12 -7\nKPX W A x-3\n"), 0);
  EXPECT_EQ(Kern("V", "A").x, 12);
  EXPECT_EQ(Kern("V", "A").y, -7);
  EXPECT_EQ(Kern("W", "A").x, -3);
  EXPECT_EQ(Kern("A", "V").x, 0);  // the new file replaced the old pairs
}

TEST_F(LegacyType1Test, KerningScanBoundsAndShortFiles) {
  if constexpr (!cfg::kLegacy) GTEST_SKIP() << "the legacy class's attach";
  ASSERT_EQ(Open(MakeFont(BasicGlyphs(), "/FontName /Test def\n")), 0);
  // Fetches the record anew on each call, since an attach may replace it. No record counts as no
  // pairs.
  auto pairs = [&]() -> OB_UInt32 {
    auto* m = static_cast<const PS_MetricsFile*>(reinterpret_cast<T1_Face>(face_)->afm_data);
    return m ? m->NumKernPair : 0;
  };
  // Files under four bytes, and a "KP" in the last three bytes, attach nothing.
  for (const char* text : {"", "K", "KP", "KPX", "xKPX", "abcKP"}) {
    EXPECT_EQ(Attach(text), 0) << text;
    EXPECT_EQ(pairs(), 0u) << text;
  }
  // "KP" at the fourth-last byte counts; the values end at the file's end.
  ASSERT_EQ(Attach("KPXA"), 0);
  EXPECT_EQ(pairs(), 1u);
  // Any file with the letters attaches; a name that swallows a counted "KP"
  // leaves fewer pairs than were counted.
  ASSERT_EQ(Attach("KPX KPA A 5  \n"), 0);
  // "KP" occurs twice, so two pairs are counted, but the second is read as the name "KPA" of the
  // first line and one pair remains.
  EXPECT_EQ(pairs(), 1u);
  ASSERT_EQ(Attach("no pairs here\n"), 0);
  EXPECT_EQ(pairs(), 1u);  // nothing found: the face keeps what it had
  // A number too long for 32 bits wraps instead of overflowing.
  ASSERT_EQ(Attach("KPX A V 99999999999999999999\n"), 0);
  EXPECT_EQ(pairs(), 1u);
}

TEST_F(LegacyType1Test, KerningAttachUnderRefusedMemory) {
  if constexpr (!cfg::kLegacy) GTEST_SKIP() << "the legacy class's attach";
  ASSERT_EQ(Open(MakeFont(BasicGlyphs(), "/FontName /Test def\n")), 0);
  const std::string afm = "KPX A V -80\nKPX A W -40\n";
  // Each round refuses a later allocation on the same face, until the attach succeeds. A failed
  // attach must therefore leave the face fit for another try.
  for (long n = 1; n < 20; n++) {
    lib_.mem.FailNth(n);
    OB_Error error = Attach(afm);
    // Ends the refusals before the kerning lookup and the closing of the face, which are not under
    // test.
    lib_.mem.FailNth(0);
    if (!error) {
      EXPECT_EQ(Kern("A", "V").x, -80);
      break;
    }
    EXPECT_EQ(error, OB_Err_Out_Of_Memory) << n;
  }
}

}  // namespace
