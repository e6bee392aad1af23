// The PostScript scanner: number readers, tokens and their limits, and the field
// stores. Every text sits in an exact-size heap copy, so a read one byte past
// the end shows under the sanitizers.
#include <gtest/gtest.h>
#include <string.h>

#include <string>
#include <vector>

#include "engine/memory.h"
#include "ombrel/fixed_point.h"
#include "psaux/psaux_internal.h"
#include "support/test_memory.h"

namespace {

// Unlike a std::string, the vector holds no terminator after the text. begin and end give the
// range the scanner takes; for an empty text they are equal.
struct Text {
  std::vector<OB_Byte> bytes;
  explicit Text(const std::string& s) : bytes(s.begin(), s.end()) {}
  OB_Byte* begin() { return bytes.data(); }
  OB_Byte* end() { return bytes.data() + bytes.size(); }
};

// Every Start reuses the one scanner_ and replaces text_, so the returned pointer is the same each
// time, while token spans taken from an earlier text dangle after the next Start.
class ScannerTest : public ::testing::Test {
 protected:
  // Starts the scanner over a copy of s.
  PS_Scanner Start(const std::string& s) {
    // Frees the previous text. The scanner's old cursor is stale until start sets it again on the
    // next line.
    text_ = std::make_unique<Text>(s);
    PS_Scanner_Funcs.start(&scanner_, text_->begin(), text_->end(), mem_.memory());
    return &scanner_;
  }
  size_t Consumed() const { return static_cast<size_t>(scanner_.cursor - scanner_.base); }
  std::string Token(const PS_TokenSpan& t) const {
    // A null start marks a token that was not found, which this keeps apart from an empty one.
    return t.start ? std::string(t.start, t.limit) : std::string("<none>");
  }

  obtest::TestMemory mem_;
  std::unique_ptr<Text> text_;
  PS_ScannerRec scanner_ = {};
};

// A number before '#' is the radix, and 2 to 36 are accepted: "8#777" is 7 * 64 + 7 * 8 + 7 = 511.
// Reading stops at the first character that is no digit in that radix, so "2#102" gives 2 and
// leaves the last '2' unread. With radix 1 or 37 the result is 0 and the cursor stays right after
// the '#'. A lone sign consumes nothing.
TEST_F(ScannerTest, IntegersInEveryRadix) {
  struct Case {
    const char* text;
    OB_Int32 value;
    size_t consumed;
  } cases[] = {
      {"16#ff", 255, 5},   {"8#777", 511, 5}, {"36#Z", 35, 4},       {"2#102", 2, 4},
      {"  -12 x", -12, 5}, {"+7", 7, 2},      {"-", 0, 0},           {"1#5", 0, 2},
      {"37#1", 0, 3},      {"12abc", 12, 2},  {"4294967297", 1, 10},  // wraps in 32 bits
      {"16#", 0, 3},       {"%c\n 9", 9, 5},
  };
  for (const Case& c : cases) {
    PS_Scanner s = Start(c.text);
    EXPECT_EQ(s->funcs.read_int(s), c.value) << c.text;
    EXPECT_EQ(Consumed(), c.consumed) << c.text;
  }
}

// power_ten shifts the decimal point before the conversion to 16.16: 0.039625 with 3 is 39.625,
// and 39.625 * 65536 = 2596864. Doing it afterwards would lose digits that 16 fractional bits
// cannot hold.
TEST_F(ScannerTest, FixedNumbers) {
  struct Case {
    const char* text;
    OB_Int32 power_ten;
    OB_Fixed value;
  } cases[] = {
      {"0.5", 0, 0x8000},
      {"-1.25", 0, -0x14000},
      {"0.039625", 3, 2596864},  // 39.625
      {"1e2", 0, 100 << 16},
      {".5", 0, 0x8000},
      {"2.5e-1", 0, 0x4000},
      {"1.5E+1", 0, 15 << 16},
      {"0.123456789012345", 0, KZ_OB_DivFix(1234567, 10000000)},  // seven decimals kept
      {"250e-3", 0, 0x4000},
      {"12", 0, 12 << 16},
      {"-", 0, 0},
      {"3.", 0, 3 << 16},
      // Exponents far out of range saturate or vanish at once, in either sign.
      {"1e2000000000", 0, 0x7FFFFFFF},
      {"-1e99999999999999", 0, -0x7FFFFFFF},
      {"1e-2000000000", 0, 0},
      {"0.5e-30", 0, 0},
      {"0.0000001e9", 0, 100 << 16},  // decimals grow into the integer part exactly
      {"0e5000", 0, 0},
  };
  for (const Case& c : cases) {
    PS_Scanner s = Start(c.text);
    EXPECT_EQ(s->funcs.read_fixed(s, c.power_ten), c.value) << c.text;
    // Checked for the malformed numbers too: the cursor must not pass the limit.
    EXPECT_LE(s->cursor, s->limit) << c.text;
  }
}

TEST_F(ScannerTest, ExponentNeedsTwoCharacters) {
  // "1e" at the end of the text: the 'e' is no exponent and stays unread.
  PS_Scanner s = Start("1e");
  EXPECT_EQ(s->funcs.read_fixed(s, 0), 1 << 16);
  EXPECT_EQ(Consumed(), 1u);
}

// With delimiters the text must start with '<', and the closing '>' must come before max bytes are
// full. That is why "<41424344>" with max 2 fails, while the bare "41424344" just stops after two
// bytes.
TEST_F(ScannerTest, HexBytes) {
  struct Case {
    const char* text;
    OB_Bool delimiters;
    OB_UInt32 max;
    OB_Error error;
    std::vector<OB_Byte> bytes;
  } cases[] = {
      {"<4142 43>", 1, 16, 0, {0x41, 0x42, 0x43}},
      {"<414>", 1, 16, 0, {0x41, 0x40}},  // an odd last digit is a high nibble
      {"<4142", 1, 16, 0, {0x41, 0x42}},  // the limit ends the string
      {"<41x>", 1, 16, OB_Err_Invalid_File_Format, {}},
      {"4142", 1, 16, OB_Err_Invalid_File_Format, {}},
      {"  aBcD", 0, 16, 0, {0xAB, 0xCD}},
      {"41424344", 0, 2, 0, {0x41, 0x42}},  // at most 2 x max characters
      {"<41424344>", 1, 2, OB_Err_Invalid_File_Format, {}},
  };
  for (const Case& c : cases) {
    PS_Scanner s = Start(c.text);
    // Sixteen is also the largest max in the table, so no case can write past the buffer.
    OB_Byte buffer[16] = {};
    // A value no case expects, so a length that was not written is noticed.
    OB_UInt32 length = 99;
    EXPECT_EQ(s->funcs.read_hex_bytes(s, buffer, c.max, &length, c.delimiters), c.error) << c.text;
    if (!c.error) {
      ASSERT_EQ(length, c.bytes.size()) << c.text;
      EXPECT_EQ(std::vector<OB_Byte>(buffer, buffer + length), c.bytes) << c.text;
    }
    EXPECT_LE(s->cursor, s->limit);
  }
  // An empty remainder leaves the length alone.
  PS_Scanner s = Start("   ");
  OB_UInt32 length = 99;
  OB_Byte buffer[1];
  EXPECT_EQ(s->funcs.read_hex_bytes(s, buffer, 1, &length, 1), 0);
  // Success does not imply that the length was set: a caller has to give it a value before the
  // call.
  EXPECT_EQ(length, 99u);
}

// A span includes its delimiters, and nested brackets or parentheses stay inside the outer token.
// Delimiters inside a string or a comment do not count, so the '}' in "{ (}) }" does not close the
// procedure. A token that is not closed before the limit is given back as kind none with a null
// span.
TEST_F(ScannerTest, TokensAndTheirEnds) {
  struct Case {
    const char* text;
    OB_UInt32 kind;
    const char* token;
  } cases[] = {
      {"  (a(b)c) rest", PS_TOKEN_STRING, "(a(b)c)"},
      {"(a\\)b) x", PS_TOKEN_STRING, "(a\\)b)"},
      {"(a\\101) x", PS_TOKEN_STRING, "(a\\101)"},
      {"{ (}) } x", PS_TOKEN_ARRAY, "{ (}) }"},
      // The brace right after an inner string is stepped over.
      {"{ (x)} } x", PS_TOKEN_ARRAY, "{ (x)} }"},
      {"{ <41>} }", PS_TOKEN_ARRAY, "{ <41>} }"},
      {"{ % } comment\n }", PS_TOKEN_ARRAY, "{ % } comment\n }"},
      {"[1 2 [3 4] 5] x", PS_TOKEN_ARRAY, "[1 2 [3 4] 5]"},
      {"/Name def", PS_TOKEN_KEY, "/Name"},
      {"name", PS_TOKEN_ANY, "name"},
      {"12.5]", PS_TOKEN_ANY, "12.5"},
      {"<< /a 1 >>", PS_TOKEN_ANY, "<<"},
      {"(unclosed", PS_TOKEN_NONE, nullptr},
      {"(ends in a backslash\\", PS_TOKEN_NONE, nullptr},
      {"[1 2", PS_TOKEN_NONE, nullptr},
      {"{ {", PS_TOKEN_NONE, nullptr},
      {"{ << }", PS_TOKEN_NONE, nullptr},  // "<<" inside a procedure is a bad hex string
      {")", PS_TOKEN_NONE, nullptr},
      {"   ", PS_TOKEN_NONE, nullptr},
  };
  for (const Case& c : cases) {
    PS_Scanner s = Start(c.text);
    PS_TokenSpan token;
    s->funcs.next_token(s, &token);
    EXPECT_EQ(token.kind, c.kind) << c.text;
    EXPECT_EQ(Token(token), c.token ? c.token : "<none>") << c.text;
    EXPECT_LE(s->cursor, s->limit) << c.text;
  }
}

// skip_token reports through s->error. The consumed count shows where the cursor is left: "<4g>"
// stops at the 'g' after 2 characters, and a stray ')' is not consumed at all, while a stray '>'
// is. White space alone is skipped and then counts as an error, because no token follows.
TEST_F(ScannerTest, SkipTokenErrors) {
  struct Case {
    const char* text;
    OB_Error error;
    size_t consumed;
  } cases[] = {
      {"abc", 0, 3},
      {"/abc", 0, 4},
      {"/", 0, 1},
      {"[", 0, 1},
      {"<<", 0, 2},
      {">>", 0, 2},
      {">", OB_Err_Invalid_File_Format, 1},
      {")", OB_Err_Invalid_File_Format, 0},
      {"}", OB_Err_Invalid_File_Format, 0},
      {"  ", OB_Err_Invalid_File_Format, 2},
      {"<41", 0, 3},
      {"<4g>", OB_Err_Invalid_File_Format, 2},
  };
  for (const Case& c : cases) {
    PS_Scanner s = Start(c.text);
    s->funcs.skip_token(s);
    EXPECT_EQ(s->error, c.error) << c.text;
    EXPECT_EQ(Consumed(), c.consumed) << c.text;
  }
}

TEST_F(ScannerTest, TokenList) {
  PS_Scanner s = Start("[1 2 [3 4] 5] next");
  PS_TokenSpan tokens[8];
  OB_Int32 count = 0;
  s->funcs.read_token_list(s, tokens, 8, &count);
  // The nested array counts as one token, hence 4 and not 5.
  ASSERT_EQ(count, 4);
  EXPECT_EQ(Token(tokens[2]), "[3 4]");
  EXPECT_EQ(Token(tokens[3]), "5");
  EXPECT_EQ(Consumed(), 13u);  // after the array, with the old limit
  // The list is read with the limit drawn in to the array, so it has to be put back for whatever
  // follows.
  EXPECT_EQ(s->limit, text_->end());

  // Every token is counted, only max are copied.
  s = Start("{a b c d e}");
  // Only the first two entries are rewritten; the later ones still point into the text that the
  // last Start freed and must not be read.
  s->funcs.read_token_list(s, tokens, 2, &count);
  EXPECT_EQ(count, 5);
  EXPECT_EQ(Token(tokens[1]), "b");

  s = Start("notarray");
  s->funcs.read_token_list(s, tokens, 8, &count);
  // -1 tells a caller that there was no array, which a count of 0 could not.
  EXPECT_EQ(count, -1);
}

TEST_F(ScannerTest, CoordinateAndFixedArrays) {
  OB_Int16 coords[4] = {};
  PS_Scanner s = Start("[1 2.7 -3.5] x");
  EXPECT_EQ(s->funcs.read_coords(s, 4, coords), 3);
  EXPECT_EQ(coords[1], 2);
  // -3.5 is -229376 in 16.16. The shift right by 16 rounds down, giving -4, where cutting off the
  // fraction would give -3.
  EXPECT_EQ(coords[2], -4);  // the integer part of -3.5 in 16.16, shifted
  EXPECT_EQ(Consumed(), 12u);

  OB_Fixed values[4] = {};
  s = Start("{0.5 1} ");
  EXPECT_EQ(s->funcs.read_fixeds(s, 4, values, 0), 2);
  EXPECT_EQ(values[0], 0x8000);

  s = Start("7 8");
  EXPECT_EQ(s->funcs.read_fixeds(s, 4, values, 0), 1);  // no bracket: one number
  EXPECT_EQ(values[0], 7 << 16);

  s = Start("[1 x]");
  // One element that is no number fails the whole call, although the 1 before it was good.
  EXPECT_EQ(s->funcs.read_fixeds(s, 4, values, 0), -1);

  s = Start("[1 2 3 4 5 6]");
  EXPECT_EQ(s->funcs.read_fixeds(s, 2, values, 0), 2);  // a full array stops the reading
  s = Start("[1 2 3 4 5 6]");
  EXPECT_EQ(s->funcs.read_fixeds(s, 0, nullptr, 0), 6);  // without output: counted
  s = Start("[1 2");
  // An array cut off by the limit still yields its numbers here, whereas next_token refuses "[1
  // 2".
  EXPECT_EQ(s->funcs.read_coords(s, 4, coords), 2);
  EXPECT_EQ(s->cursor, s->limit);
}

// A record like the loaders' targets.
struct Record {
  OB_Byte flag;
  // Receives the number of stored elements, through the descriptor's count_offset.
  OB_Byte count;
  OB_Int16 small;
  OB_Int32 number;
  char* name;
  OB_BBox box;
  // Longer than the 32 tokens that are read at most, so a store that goes too far lands in
  // elements 32 to 39, where the test sees it.
  OB_Int16 array[40];
  OB_Fixed fixeds[40];
};

// The store functions write at a raw offset with the given width, so both have to fit the member:
// 2 for small, 4 for number. The compiler cannot check this.
PS_Field_Desc Field(OB_UInt32 kind, size_t offset, OB_Byte width, OB_UInt32 array_max = 0,
                    size_t count_offset = 0) {
  PS_Field_Desc d = {};
  d.ident = "test";
  // Any name will do, since the tests pass the descriptor directly and no lookup by name takes
  // place.
  d.kind = kind;
  d.offset = static_cast<OB_UInt32>(offset);
  d.width = width;
  d.array_max = array_max;
  d.count_offset = static_cast<OB_UInt32>(count_offset);
  return d;
}

TEST_F(ScannerTest, StoreFieldValues) {
  Record r = {};
  // The last argument of store_field is the number of designs. With 0 the value goes to
  // objects[0].
  void* objects[1] = {&r};
  PS_Field_Desc flag = Field(PS_FIELD_BOOL, offsetof(Record, flag), 1);
  PS_Field_Desc small = Field(PS_FIELD_INTEGER, offsetof(Record, small), 2);
  PS_Field_Desc number = Field(PS_FIELD_FIXED_1000, offsetof(Record, number), 4);
  PS_Field_Desc name = Field(PS_FIELD_STRING, offsetof(Record, name), 4);
  PS_Field_Desc box = Field(PS_FIELD_BBOX, offsetof(Record, box), 4);

  PS_Scanner s = Start("true");  // the word ends the text: the cursor stops at the limit
  EXPECT_EQ(s->funcs.store_field(s, &flag, objects, 0), 0);
  EXPECT_EQ(r.flag, 1);
  EXPECT_EQ(s->cursor, s->limit);

  s = Start(" 16#7fff ");
  EXPECT_EQ(s->funcs.store_field(s, &small, objects, 0), 0);
  EXPECT_EQ(r.small, 0x7FFF);

  s = Start("0.039625");
  EXPECT_EQ(s->funcs.store_field(s, &number, objects, 0), 0);
  // This kind multiplies by 1000 on the way in, the same as read_fixed with power_ten 3.
  EXPECT_EQ(r.number, 2596864);

  s = Start("(Hello World) def");
  EXPECT_EQ(s->funcs.store_field(s, &name, objects, 0), 0);
  EXPECT_STREQ(r.name, "Hello World");
  // The cursor stops after the closing parenthesis, though the stored string has neither one.
  EXPECT_EQ(Consumed(), 13u);

  // One string is live before and after the replacement. A higher count would mean that the old
  // one leaked.
  const long live = mem_.live;
  s = Start("/Bold");  // replaces the stored string, freeing it
  EXPECT_EQ(s->funcs.store_field(s, &name, objects, 0), 0);
  EXPECT_STREQ(r.name, "Bold");
  EXPECT_EQ(mem_.live, live);

  s = Start("()");  // empty: nothing stored
  EXPECT_EQ(s->funcs.store_field(s, &name, objects, 0), 0);
  EXPECT_STREQ(r.name, "Bold");

  s = Start("42");
  // A number is neither a string nor a name; r.name keeps "Bold".
  EXPECT_EQ(s->funcs.store_field(s, &name, objects, 0), OB_Err_Invalid_File_Format);

  s = Start("[1.4 -2.6 3 4.5]");
  EXPECT_EQ(s->funcs.store_field(s, &box, objects, 0), 0);
  // Box values are rounded to whole units: 1.4 becomes 1, -2.6 becomes -3 and 4.5 goes up to 5.
  // The coordinate reader rounds down instead.
  EXPECT_EQ(r.box.xMin, 1 << 16);
  EXPECT_EQ(r.box.yMin, -3 << 16);
  EXPECT_EQ(r.box.xMax, 3 << 16);
  EXPECT_EQ(r.box.yMax, 5 << 16);

  s = Start("[1 2 3]");
  // A box needs four numbers.
  EXPECT_EQ(s->funcs.store_field(s, &box, objects, 0), OB_Err_Invalid_File_Format);

  s = Start("");
  EXPECT_EQ(s->funcs.store_field(s, &small, objects, 0), OB_Err_Invalid_File_Format);

  PS_Field_Desc callback = Field(PS_FIELD_CALLBACK, 0, 4);
  s = Start("1");
  // store_field has no value to write for a callback field, so it refuses the kind.
  EXPECT_EQ(s->funcs.store_field(s, &callback, objects, 0), OB_Err_Invalid_File_Format);
  // The stored string belongs to the record, and its owner has to free it.
  ob::Free(mem_.memory(), r.name);
}

TEST_F(ScannerTest, StoreFieldPerDesign) {
  Record normal = {}, d1 = {}, d2 = {};
  void* objects[3] = {&normal, &d1, &d2};
  PS_Field_Desc number = Field(PS_FIELD_INTEGER, offsetof(Record, number), 4);
  PS_Field_Desc box = Field(PS_FIELD_BBOX, offsetof(Record, box), 4);

  // An array where one value is expected: one value per design, objects[1] first.
  PS_Scanner s = Start("[10 20]");
  EXPECT_EQ(s->funcs.store_field(s, &number, objects, 2), 0);
  // objects[0] is left alone when the values go to the designs.
  EXPECT_EQ(normal.number, 0);
  EXPECT_EQ(d1.number, 10);
  EXPECT_EQ(d2.number, 20);

  // The same text without designs has no place for a second value, so the array is refused.
  s = Start("[10 20]");
  EXPECT_EQ(s->funcs.store_field(s, &number, objects, 0), OB_Err_Invalid_File_Format);

  // One inner array per design, each holding a complete box: the first fills d1 with 0 0 1 1 and
  // the second d2 with 2 2 3 3.
  s = Start("[[0 0 1 1] [2 2 3 3]]");
  EXPECT_EQ(s->funcs.store_field(s, &box, objects, 2), 0);
  EXPECT_EQ(d1.box.xMax, 1 << 16);
  EXPECT_EQ(d2.box.xMin, 2 << 16);
}

TEST_F(ScannerTest, StoreFieldArrayKeepsOnlyWhatItRead) {
  std::string forty = "[";
  for (int i = 1; i <= 40; i++) forty += std::to_string(i) + " ";
  forty += "] rest";
  Record r = {};
  void* objects[1] = {&r};

  PS_Field_Desc ten =
      Field(PS_FIELD_INTEGER_ARRAY, offsetof(Record, array), 2, 10, offsetof(Record, count));
  PS_Scanner s = Start(forty);
  EXPECT_EQ(s->funcs.store_field_array(s, &ten, objects, 0), 0);
  EXPECT_EQ(r.count, 10);
  EXPECT_EQ(r.array[9], 10);
  // The eleventh element must stay as it was; a store that ignored array_max would put 11 here.
  EXPECT_EQ(r.array[10], 0);
  EXPECT_EQ(s->limit, text_->end());
  // The cursor passes the whole array, including the 30 elements that were not stored, so the next
  // read starts at the following token.
  EXPECT_EQ(*s->cursor, ' ');  // right after the array

  // A maximum above the 32 tokens read stores 32, not 40.
  r = {};
  PS_Field_Desc all =
      Field(PS_FIELD_INTEGER_ARRAY, offsetof(Record, array), 2, 40, offsetof(Record, count));
  s = Start(forty);
  EXPECT_EQ(s->funcs.store_field_array(s, &all, objects, 0), 0);
  EXPECT_EQ(r.count, PS_FIELD_ARRAY_TOKENS);
  EXPECT_EQ(r.array[31], 32);
  EXPECT_EQ(r.array[32], 0);

  PS_Field_Desc fixeds = Field(PS_FIELD_FIXED_ARRAY, offsetof(Record, fixeds), 4, 4);
  s = Start("[0.5 1.5]");
  EXPECT_EQ(s->funcs.store_field_array(s, &fixeds, objects, 0), 0);
  EXPECT_EQ(r.fixeds[0], 0x8000);
  EXPECT_EQ(r.fixeds[1], 0x18000);

  s = Start("12");
  // A separate error for a value that is no array lets a caller pass over the field instead of
  // giving up the file.
  EXPECT_EQ(s->funcs.store_field_array(s, &ten, objects, 0), OB_Err_Ignore);
}

TEST_F(ScannerTest, StringStoreUnderAllocationFailure) {
  Record r = {};
  void* objects[1] = {&r};
  PS_Field_Desc name = Field(PS_FIELD_KEY, offsetof(Record, name), 4);
  PS_Scanner s = Start("/Name");
  // Storing the name makes one allocation, for the string, and this refuses it.
  mem_.FailNth(1);
  EXPECT_EQ(s->funcs.store_field(s, &name, objects, 0), OB_Err_Out_Of_Memory);
  mem_.FailNth(0);
  // The record must not be left with a pointer to a block it never got.
  EXPECT_EQ(r.name, nullptr);
  EXPECT_EQ(mem_.live, 0);
}

TEST(Decryption, KnownBytes) {
  // Encrypting with the same cipher and decrypting gives the text back; the
  // first cipher byte of a zero plain byte with seed 55665 is 55665 >> 8.
  OB_Byte plain[] = {0, 1, 2, 3, 'd', 'u', 'p'};
  OB_Byte cipher[sizeof plain];
  OB_UInt32 r = PS_EEXEC_SEED;
  for (size_t i = 0; i < sizeof plain; i++) {
    cipher[i] = static_cast<OB_Byte>(plain[i] ^ (r >> 8));
    // The key moves on with the cipher byte, not the plain one, because that is what the
    // decrypting side has. First step: 217 is written, r becomes ((217 + 55665) * 52845 + 22719) &
    // 0xFFFF = 54849, and the plain byte 1 is then mixed with 54849 >> 8 = 214 to give 215.
    r = ((cipher[i] + r) * 52845u + 22719u) & 0xFFFF;
  }
  EXPECT_EQ(cipher[0], 55665 >> 8);
  // Works in place and returns the whole block. The comparison covers all bytes, so leading ones
  // must not be dropped here.
  PS_Decrypt_Block(cipher, sizeof cipher, PS_EEXEC_SEED);
  EXPECT_EQ(memcmp(cipher, plain, sizeof plain), 0);
}

}  // namespace
