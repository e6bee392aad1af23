// The BDF parser on small texts: every error, the corrections it makes, the
// line reader's buffer and line ends, and unwinding after refused allocations.
#include "bdf/parser.h"

#include <gtest/gtest.h>
#include <string.h>

#include <string>
#include <vector>

#include "bdf/bdf_text.h"
#include "engine/memory.h"
#include "support/test_memory.h"

using bdftest::Font;
using bdftest::Glyph;
using bdftest::Header;

namespace {

// Runs the BDF parser alone, without a driver, and compares the font record it builds. Parsed
// reads a text through a memory stream with an allocator of its own, and its destructor frees the
// font and checks that nothing is left, so each test that uses it is a leak test as well. The
// field tests call the line splitter and number readers directly, and the last test refuses one
// allocation after another. Tests must check error before they touch font, which is null after a
// failure.
struct Parsed {
  obtest::TestMemory mem;
  BDF_Font* font = nullptr;
  OB_Error error = 0;

  // The stream lives only inside this constructor and the text is often a temporary, so the font
  // must own its strings and bitmaps by the time this returns. Null options select the parser's
  // defaults, under which metrics are corrected and unencoded glyphs are kept.
  explicit Parsed(const std::string& text, const BDF_Options* options = nullptr) {
    OB_StreamRec stream;
    OB_Stream_InitMemory(&stream, reinterpret_cast<const OB_Byte*>(text.data()),
                         static_cast<OB_UInt32>(text.size()));
    error = BDF_Font_Read(&stream, mem.memory(), options, &font);
  }
  // BDF_Font_Release frees what the font holds but not the record, which is freed after it. The
  // count is checked for failed parses too, where font is null and the parser must have cleaned up
  // by itself.
  ~Parsed() {
    if (font) {
      BDF_Font_Release(font);
      OB_Memory_Free(mem.memory(), font);
    }
    EXPECT_EQ(mem.live, 0);
  }
  // Searches only the encoded glyphs and returns null if the code is not there. Duplicates and
  // glyphs with encoding -1 have to be read from font->unencoded.
  const BDF_Glyph* Encoded(OB_Int32 encoding) const {
    for (OB_UInt32 i = 0; i < font->encoded.count; i++)
      if (font->encoded.glyphs[i].encoding == encoding) return &font->encoded.glyphs[i];
    return nullptr;
  }
  // Needs a glyph with a buffer: one without a BITMAP line has a null bitmap but a bitmap_size
  // above 0.
  std::vector<OB_Byte> Bitmap(const BDF_Glyph* g) const {
    return std::vector<OB_Byte>(g->bitmap, g->bitmap + g->bitmap_size);
  }
};

// Each text is correct up to the one thing that its case names, so the error can only come from
// there. In the case above 65535 bytes, 1000 pixels take 125 bytes a row, and 600 rows make 75000.
TEST(BdfParser, Errors) {
  // Stops inside a glyph that has no ENCODING yet, so that a case can add the lines it needs.
  const std::string glyph_start = Header() + "CHARS 1\nSTARTCHAR a\n";
  struct Case {
    const char* what;
    std::string text;
    OB_Error error;
  } cases[] = {
      {"no STARTFONT", "FONT x\n", BDF_Err_Not_Startfont},
      {"comments, then no STARTFONT", "COMMENT a\nCOMMENT b\nSIZE 1 2 3\n", BDF_Err_Not_Startfont},
      {"SIZE before FONT", "STARTFONT 2.1\nSIZE 10 75 75\n", BDF_Err_Size_Before_Font},
      {"box before SIZE", "STARTFONT 2.1\nFONT x\nFONTBOUNDINGBOX 8 8 0 0\n",
       BDF_Err_Box_Before_Size},
      {"glyph section without CHARS", Header() + "STARTCHAR a\n", BDF_Err_Chars_Expected},
      {"ENCODING outside a glyph", Header() + "CHARS 1\nENCODING 65\n",
       BDF_Err_Encoding_Outside_Glyph},
      {"SWIDTH before ENCODING", glyph_start + "SWIDTH 500 0\n", BDF_Err_Metrics_Before_Encoding},
      {"BITMAP before BBX", glyph_start + "ENCODING 65\nBITMAP\n", BDF_Err_Bitmap_Before_Box},
      {"bitmap above 65535 bytes", glyph_start + "ENCODING 65\nBBX 1000 600 0 0\nBITMAP\n",
       BDF_Err_Bitmap_Too_Big},
      // 131070 bytes a row times 32769 rows is 65534 modulo 2^32.
      {"bitmap size that wraps in 32 bits",
       Header("", "10 75 75 16") +
           "CHARS 1\nSTARTCHAR a\nENCODING 1\nBBX 65535 32769 0 0\nBITMAP\n",
       BDF_Err_Bitmap_Too_Big},
      {"end inside the header", "STARTFONT 2.1\nFONT x\n", BDF_Err_End_In_Header},
      {"end inside the properties",
       "STARTFONT 2.1\nFONT x\nSIZE 1 2 3\nSTARTPROPERTIES 1\nFOO \"x\"\n", BDF_Err_End_In_Header},
      {"end inside the glyphs", Header() + "CHARS 1\n" + Glyph(65), BDF_Err_End_In_Glyphs},
      {"unknown header keyword", "STARTFONT 2.1\nFOO\n", OB_Err_Invalid_File_Format},
      {"FONT without a name", "STARTFONT 2.1\nFONT\n", OB_Err_Invalid_File_Format},
      {"STARTCHAR without a name", Header() + "CHARS 1\nSTARTCHAR\n", OB_Err_Invalid_File_Format},
      {"encoding of 65536 or more", glyph_start + "ENCODING 70000\n", OB_Err_Invalid_File_Format},
      {"SPACING without value", "STARTFONT 2.1\nFONT x\nSIZE 1 2 3\nSTARTPROPERTIES 1\nSPACING\n",
       OB_Err_Invalid_File_Format},
      {"no line at all", "", OB_Err_Invalid_File_Format},
      {"only comments", "COMMENT a\n# b\n\n", OB_Err_Invalid_File_Format},
      {"unknown glyph keyword", glyph_start + "ENCODING 65\nFOO\n", OB_Err_Invalid_File_Format},
      {"CHARS too large", Header() + "CHARS 1114112\n", OB_Err_Invalid_Argument},
      {"font name of 255 characters", "STARTFONT 2.1\nFONT " + std::string(255, 'a') + "\n",
       OB_Err_Invalid_Argument},
      {"line beyond the largest buffer", "STARTFONT 2.1\nCOMMENT " + std::string(70000, 'a'),
       OB_Err_Invalid_Argument},
      // Too few fields are malformed rather than read past the field list.
      {"short FONTBOUNDINGBOX", "STARTFONT 2.1\nFONT x\nSIZE 1 2 3\nFONTBOUNDINGBOX 8 8\n",
       OB_Err_Invalid_File_Format},
      {"short SIZE", "STARTFONT 2.1\nFONT x\nSIZE 10\n", OB_Err_Invalid_File_Format},
      {"short BBX", glyph_start + "ENCODING 65\nBBX 8 8 0\n", OB_Err_Invalid_File_Format},
      // A glyph's data lines need its ENCODING: they never reach the previous glyph.
      {"DWIDTH without ENCODING", Header() + "CHARS 2\n" + Glyph(65) + "STARTCHAR b\nDWIDTH 9 0\n",
       BDF_Err_Metrics_Before_Encoding},
      {"BBX without ENCODING", Header() + "CHARS 2\n" + Glyph(65) + "STARTCHAR b\nBBX 99 99 0 0\n",
       BDF_Err_Metrics_Before_Encoding},
      {"BITMAP without ENCODING", glyph_start + "BITMAP\n", BDF_Err_Metrics_Before_Encoding},
      {"data lines between glyphs", Header() + "CHARS 2\n" + Glyph(65) + "BBX 99 99 0 0\n",
       BDF_Err_Metrics_Before_Encoding},
  };
  for (const Case& c : cases) {
    Parsed p(c.text);
    EXPECT_EQ(p.error, c.error) << c.what;
    // The caller gets either an error or a font, never a partly filled one.
    EXPECT_EQ(p.font, nullptr) << c.what;
  }
}

TEST(BdfParser, HeaderFieldsAndProperties) {
  // There is no SPACING, FONT_ASCENT or FONT_DESCENT here on purpose, as the checks below look at
  // what the parser puts in their place.
  std::string props =
      "POINT_SIZE 120\n"
      "DEFAULT_CHAR 65\n"
      "COPYRIGHT \"Public domain\"  \n"
      "_MY_OWN \"quoted value\"\n"
      "_MY_NUMBER 42\n"
      "COMMENT first\n"
      "COMMENT second\n"
      "_XFREE86_GLYPH_RANGES 0_127\n"
      "RESOLUTION_X   75\n";
  Parsed p(Font(Glyph(66) + Glyph(65), 2, props));
  ASSERT_EQ(p.error, 0);
  BDF_Font* f = p.font;
  EXPECT_STREQ(f->name, "-Test-Fixed-Medium-R-Normal--12-120-75-75-C-80-ISO10646-1");
  EXPECT_EQ(f->spacing, BDF_CHARCELL);  // from the name's spacing field
  EXPECT_EQ(f->monowidth, f->bbx.width);
  // Taken from the SIZE line; the POINT_SIZE property of 120 does not change it.
  EXPECT_EQ(f->point_size, 10);
  EXPECT_EQ(f->resolution_x, 75);
  EXPECT_EQ(f->bpp, 1);
  EXPECT_EQ(f->default_char, 65);

  BDF_Font_Property* point = BDF_Font_Property_By_Name(f, "POINT_SIZE");
  ASSERT_NE(point, nullptr);
  // The format comes from the parser's table of known properties, not from the look of the value:
  // POINT_SIZE and DEFAULT_CHAR are both plain numbers, yet one is signed and the other is not.
  EXPECT_EQ(point->format, BDF_INTEGER);
  EXPECT_EQ(point->value.l, 120);
  BDF_Font_Property* dc = BDF_Font_Property_By_Name(f, "DEFAULT_CHAR");
  ASSERT_NE(dc, nullptr);
  EXPECT_EQ(dc->format, BDF_CARDINAL);
  BDF_Font_Property* copyright = BDF_Font_Property_By_Name(f, "COPYRIGHT");
  ASSERT_NE(copyright, nullptr);
  // The quotes are removed, and so are the spaces after the closing one.
  EXPECT_STREQ(copyright->value.atom, "Public domain");
  // Properties the table does not know are atoms, numbers included.
  BDF_Font_Property* own = BDF_Font_Property_By_Name(f, "_MY_OWN");
  ASSERT_NE(own, nullptr);
  EXPECT_EQ(own->format, BDF_ATOM);
  EXPECT_EQ(own->builtin, 0);
  EXPECT_STREQ(own->value.atom, "quoted value");
  BDF_Font_Property* number = BDF_Font_Property_By_Name(f, "_MY_NUMBER");
  ASSERT_NE(number, nullptr);
  EXPECT_STREQ(number->value.atom, "42");
  // This property is dropped while reading, so it is not even kept as an unknown one.
  EXPECT_EQ(BDF_Font_Property_By_Name(f, "_XFREE86_GLYPH_RANGES"), nullptr);
  // The run of spaces between name and value counts as one separator.
  EXPECT_EQ(BDF_Font_Property_By_Name(f, "RESOLUTION_X")->value.ul, 75u);
  EXPECT_EQ(BDF_Font_Property_By_Name(f, ""), nullptr);
  EXPECT_EQ(BDF_Font_Property_By_Name(f, nullptr), nullptr);
  EXPECT_EQ(BDF_Font_Property_By_Name(f, "NOT_THERE"), nullptr);
  // Every COMMENT has a record of its own and none is indexed.
  int comments = 0;
  // The records are searched directly because a lookup by name does not find comments.
  for (OB_UInt32 i = 0; i < f->props_used; i++)
    if (strcmp(f->props[i].name, "COMMENT") == 0) comments++;
  EXPECT_EQ(comments, 2);
  EXPECT_EQ(BDF_Font_Property_By_Name(f, "COMMENT"), nullptr);

  // FONT_ASCENT and FONT_DESCENT come from the box when missing.
  EXPECT_EQ(f->font_ascent, 10);
  EXPECT_EQ(f->font_descent, 2);
  EXPECT_EQ(BDF_Font_Property_By_Name(f, "FONT_ASCENT")->value.l, 10);
  EXPECT_EQ(BDF_Font_Property_By_Name(f, "FONT_DESCENT")->value.l, 2);
  EXPECT_TRUE(f->modified);

  // Glyphs are sorted by encoding.
  ASSERT_EQ(f->encoded.count, 2u);
  // The text has 66 before 65.
  EXPECT_EQ(f->encoded.glyphs[0].encoding, 65);
  EXPECT_STREQ(f->encoded.glyphs[0].name, "g65");
  EXPECT_EQ(f->encoded.glyphs[1].encoding, 66);
}

// Holds for strings and numbers alike. The replaced string must also be freed, which the
// destructor's count would show.
TEST(BdfParser, RepeatedPropertyReplacesItsValue) {
  Parsed p(
      Font(Glyph(65), 1, "FAMILY_NAME \"One\"\nFAMILY_NAME \"Two\"\nPOINT_SIZE 1\nPOINT_SIZE 2\n"));
  ASSERT_EQ(p.error, 0);
  EXPECT_STREQ(BDF_Font_Property_By_Name(p.font, "FAMILY_NAME")->value.atom, "Two");
  EXPECT_EQ(BDF_Font_Property_By_Name(p.font, "POINT_SIZE")->value.l, 2);
}

TEST(BdfParser, ManyUserPropertiesGrowTheTables) {
  std::string props;
  for (int i = 0; i < 400; i++)
    props += "_P" + std::to_string(i) + " \"v" + std::to_string(i) + "\"\n";
  // Announce fewer than there are: the array grows.
  std::string text = Font(Glyph(65), 1, props);
  // 19 is the length of "STARTPROPERTIES 400". Font counted the lines itself, so the number has to
  // be changed afterwards.
  text.replace(text.find("STARTPROPERTIES 400"), 19, "STARTPROPERTIES 3");
  Parsed p(text);
  ASSERT_EQ(p.error, 0);
  EXPECT_EQ(p.font->nuser_props, 400u);
  // Looks up each property after all the growing, since an entry lost or moved on the way would
  // show only here.
  for (int i = 0; i < 400; i++) {
    BDF_Font_Property* prop = BDF_Font_Property_By_Name(p.font, ("_P" + std::to_string(i)).c_str());
    ASSERT_NE(prop, nullptr) << i;
    EXPECT_EQ(std::string(prop->value.atom), "v" + std::to_string(i));
  }
}

TEST(BdfParser, BitmapRows) {
  // The glyph is 9 pixels wide, so a row has 2 bytes and only the top bit of the second one
  // counts. FFFF is cut to FF80, and the single digit F fills the high half of the first byte.
  const std::string rows9 = "FF80\nFFFF\nF\n";
  Parsed p(Font(Glyph(65, "9 3 0 0", rows9) + Glyph(66, "16 2 0 0", "") +
                    Glyph(67, "4 1 0 0", "F0\nF0\nF0\n"),
                3));
  ASSERT_EQ(p.error, 0);
  const BDF_Glyph* g = p.Encoded(65);
  ASSERT_NE(g, nullptr);
  EXPECT_EQ(g->bytes_per_row, 2u);
  // Extra columns are masked off; a short row ends in zeros.
  EXPECT_EQ(p.Bitmap(g), (std::vector<OB_Byte>{0xFF, 0x80, 0xFF, 0x80, 0xF0, 0x00}));
  // A glyph without rows stays blank at its full size.
  const BDF_Glyph* blank = p.Encoded(66);
  ASSERT_NE(blank, nullptr);
  EXPECT_EQ(p.Bitmap(blank), (std::vector<OB_Byte>{0, 0, 0, 0}));
  // Rows beyond the height are dropped.
  EXPECT_EQ(p.Bitmap(p.Encoded(67)), (std::vector<OB_Byte>{0xF0}));
  EXPECT_TRUE(p.font->modified);
}

// Here the BITMAP line itself is missing, unlike a BITMAP with no rows after it, which gets a
// zeroed buffer. The size is still worked out from the box, 2 bytes x 3 rows, so that users of the
// font can make a blank of the right size.
TEST(BdfParser, GlyphWithoutBitmapHasItsSizeButNoBuffer) {
  Parsed p(Font("STARTCHAR a\nENCODING 65\nBBX 12 3 0 0\nENDCHAR\n", 1));
  ASSERT_EQ(p.error, 0);
  const BDF_Glyph* g = p.Encoded(65);
  EXPECT_EQ(g->bitmap, nullptr);
  EXPECT_EQ(g->bytes_per_row, 2u);
  EXPECT_EQ(g->bitmap_size, 6);
  // Such a glyph is bounded like any other.
  Parsed big(Font("STARTCHAR a\nENCODING 65\nBBX 1000 600 0 0\nENDCHAR\n", 1));
  // 125 bytes x 600 rows = 75000, above the limit of 65535, although no bitmap is stored.
  EXPECT_EQ(big.error, BDF_Err_Bitmap_Too_Big);
}

// The glyphs carry the bytes 01, 02 and 03, which show where each one ended up. A second glyph
// with a code already taken is moved to the unencoded list and not lost.
TEST(BdfParser, EncodingsDuplicatesAndUnencoded) {
  Parsed p(Font(
      Glyph(65, "8 1 0 0", "01\n") + Glyph(65, "8 1 0 0", "02\n") + Glyph(-1, "8 1 0 0", "03\n"),
      3));
  ASSERT_EQ(p.error, 0);
  ASSERT_EQ(p.font->encoded.count, 1u);
  EXPECT_EQ(p.font->encoded.glyphs[0].bitmap[0], 0x01);  // the first keeps the code
  ASSERT_EQ(p.font->unencoded.count, 2u);
  EXPECT_EQ(p.font->unencoded.glyphs[0].bitmap[0], 0x02);
  EXPECT_EQ(p.font->unencoded.glyphs[0].encoding, 0);  // its position
  EXPECT_EQ(p.font->unencoded.glyphs[1].encoding, 1);
  EXPECT_TRUE(p.font->modified);

  // Without keep_unencoded, the lines of an unencoded glyph are passed over.
  const BDF_Options options = {1, 0, 0, BDF_PROPORTIONAL};
  // FOO is not a keyword, yet it does no harm, because the glyph's lines are skipped up to its
  // end.
  Parsed q(Font(Glyph(-1, "8 1 0 0", "03\nFOO\n") + Glyph(66), 2), &options);
  ASSERT_EQ(q.error, 0);
  EXPECT_EQ(q.font->unencoded.count, 0u);
  EXPECT_EQ(q.font->encoded.count, 1u);
}

// Capacity follows the CHARS count, with 64 in place of 0 and a ceiling of 65536. The count of
// 1000000 is accepted but does not lead to a table of that size.
TEST(BdfParser, GlyphCapacity) {
  Parsed none(Font(Glyph(65), 0));
  ASSERT_EQ(none.error, 0);
  EXPECT_EQ(none.font->encoded.capacity, 64u);
  EXPECT_TRUE(none.font->modified);  // the count differs from CHARS

  Parsed spare(Font(Glyph(65), 5));
  ASSERT_EQ(spare.error, 0);
  // One glyph is read, but the four spare rows stay. The driver counts its glyphs from this
  // number, not from those read.
  EXPECT_EQ(spare.font->encoded.capacity, 5u);
  // Encodings are unique and below 65536: no more rows are ever needed.
  Parsed huge(Font(Glyph(65), 1000000));
  ASSERT_EQ(huge.error, 0);
  EXPECT_EQ(huge.font->encoded.capacity, 65536u);
}

// The depth is rounded up to 2, 4, 8 or 16, and anything above 16 becomes 16. Only an exact 1 or a
// missing depth gives 1, which is why 0 ends up as 2.
TEST(BdfParser, DepthRounding) {
  struct Case {
    const char* size;
    OB_UInt16 bpp;
  } cases[] = {{"10 75 75", 1},   {"10 75 75 0", 2},  {"10 75 75 1", 1},  {"10 75 75 2", 2},
               {"10 75 75 3", 4}, {"10 75 75 4", 4},  {"10 75 75 5", 8},  {"10 75 75 7", 8},
               {"10 75 75 8", 8}, {"10 75 75 9", 16}, {"10 75 75 32", 16}};
  for (const Case& c : cases) {
    Parsed p(Font(Glyph(65), 1, "", c.size));
    ASSERT_EQ(p.error, 0) << c.size;
    EXPECT_EQ(p.font->bpp, c.bpp) << c.size;
  }
  // Depth 2: four pixels a byte, the last byte masked to its pixels.
  Parsed p(Font(Glyph(65, "3 1 0 0", "FF\n"), 1, "", "10 75 75 2"));
  ASSERT_EQ(p.error, 0);
  // Three pixels of 2 bits fill 6 bits, so FF loses its two lowest bits and becomes FC.
  EXPECT_EQ(p.Bitmap(p.Encoded(65)), (std::vector<OB_Byte>{0xFC}));
}

TEST(BdfParser, WidthsAndFontBox) {
  // DWIDTH without SWIDTH: dwidth x 72000 / (10 x 75), before any correction.
  const BDF_Options keep = {0, 1, 0, BDF_PROPORTIONAL};
  // Has no SWIDTH line: 9 x 72000 / 750 = 864 is filled in even without corrections.
  Parsed p(Font("STARTCHAR a\nENCODING 65\nDWIDTH 9 0\nBBX 8 2 0 0\nBITMAP\nFF\nFF\nENDCHAR\n", 1),
           &keep);
  ASSERT_EQ(p.error, 0);
  EXPECT_EQ(p.Encoded(65)->swidth, 864);
  EXPECT_EQ(p.font->bbx.width, 8);  // box kept as written

  // With corrections, SWIDTH is recomputed and the box comes from the glyphs.
  Parsed c(Font(Glyph(65, "6 9 -1 -3", "") + Glyph(66, "4 5 3 2", ""), 2));
  ASSERT_EQ(c.error, 0);
  const BDF_Glyph* g = c.Encoded(65);
  EXPECT_EQ(g->swidth, 768);  // 8 x 72000 / 750, SWIDTH 500 replaced
  // One bit for each code marks the glyphs that were changed: 65 is bit 1 of word 2.
  EXPECT_TRUE(c.font->nmod[65 / 32] & (1u << (65 % 32)));
  EXPECT_EQ(c.font->bbx.x_offset, -1);
  EXPECT_EQ(c.font->bbx.width, 8);  // max right bearing 7 - min left bearing -1
  // Glyph 65 reaches from -3 to -3 + 9 = 6 and glyph 66 from 2 to 2 + 5 = 7. The box takes the
  // highest top, 7, and the lowest bottom, -3, so its height is 10 and not the larger of the two
  // glyph heights.
  EXPECT_EQ(c.font->bbx.ascent, 7);
  EXPECT_EQ(c.font->bbx.descent, 3);
  EXPECT_EQ(c.font->bbx.y_offset, -3);
  EXPECT_EQ(c.font->bbx.height, 10);
}

// The same font must come out whether lines end in CR LF, LF CR or CR alone. The pairs have to
// count as one line end each, also where a pair is split between two buffer fills.
TEST(BdfParser, LineEndsAndLongLines) {
  const std::string text = Font(Glyph(65) + Glyph(66), 2, "FAMILY_NAME \"Lines\"\n");
  std::string crlf, lfcr, cr;
  for (char ch : text) {
    crlf += ch == '\n' ? std::string("\r\n") : std::string(1, ch);
    lfcr += ch == '\n' ? std::string("\n\r") : std::string(1, ch);
    cr += ch == '\n' ? '\r' : ch;
  }
  // A comment far longer than the first buffer, in the middle.
  std::string longline = text;
  // 20000 characters make the line buffer grow but stay below its largest size; the error table
  // covers 70000, which does not fit.
  longline.insert(longline.find("CHARS"), "COMMENT " + std::string(20000, 'x') + "\n");
  // A last line without a line end is not read: here that is ENDFONT.
  std::string unterminated = text.substr(0, text.size() - 1);
  for (const std::string& t : {crlf, lfcr, cr, longline}) {
    Parsed p(t);
    ASSERT_EQ(p.error, 0);
    ASSERT_EQ(p.font->encoded.count, 2u);
    EXPECT_EQ(p.Bitmap(p.Encoded(66)), (std::vector<OB_Byte>{0xFF, 0x81}));
    EXPECT_STREQ(BDF_Font_Property_By_Name(p.font, "FAMILY_NAME")->value.atom, "Lines");
  }
  // The glyphs were complete, but without ENDFONT the text counts as cut short.
  EXPECT_EQ(Parsed(unterminated).error, BDF_Err_End_In_Glyphs);
}

TEST(BdfParser, CommentsKeptOnRequest) {
  const BDF_Options options = {1, 1, 1, BDF_PROPORTIONAL};
  std::string text = Font(Glyph(65), 1);
  // The search includes the line end and the space, as "FONT" alone would first be found inside
  // STARTFONT. The + 1 puts the comment after that line end, at the start of a line.
  text.insert(text.find("\nFONT ") + 1, "COMMENT hello\n");
  text.insert(text.find("CHARS"), "COMMENT glyphs\n");
  Parsed p(text, &options);
  ASSERT_EQ(p.error, 0);
  ASSERT_NE(p.font->comments, nullptr);
  // Comments from the header and from just before CHARS are joined in file order. Each loses its
  // keyword and ends in a line end.
  EXPECT_STREQ(p.font->comments, "hello\nglyphs\n");
}

TEST(BdfFields, SplitConcatAndNumbers) {
  obtest::TestMemory mem;
  BDF_Field_List list;
  BDF_Fields_Setup(&list, mem.memory());
  char line[] = "  A  B C  ";
  // The plus sign makes a run of separators count as one; without it, as in the dash case below,
  // each separator ends a field. The length leaves out the closing null.
  ASSERT_EQ(BDF_Line_Split(&list, " +", line, sizeof line - 1), 0);
  // A leading run gives an empty first field, a trailing run an empty last one.
  ASSERT_EQ(list.count, 5u);
  EXPECT_STREQ(list.items[0], "");
  EXPECT_STREQ(list.items[1], "A");
  EXPECT_STREQ(list.items[3], "C");
  EXPECT_STREQ(list.items[4], "");
  // A null follows the last field.
  EXPECT_EQ(list.items[5], nullptr);
  BDF_Fields_Drop(&list, 1);
  OB_UInt32 length = 0;
  // Dropping the first field leaves A, B, C and the empty last one. That one adds nothing but its
  // separator, hence the space at the end and a length of 6.
  EXPECT_STREQ(BDF_Fields_Concat(&list, ' ', &length), "A B C ");
  EXPECT_EQ(length, 6u);
  char dashes[] = "-a--b";
  ASSERT_EQ(BDF_Line_Split(&list, "-", dashes, sizeof dashes - 1), 0);
  EXPECT_EQ(list.count, 4u);  // "", "a", "", "b"
  char other[] = "a b";
  EXPECT_EQ(BDF_Line_Split(&list, "", other, sizeof other - 1), OB_Err_Invalid_Argument);
  BDF_Fields_Release(&list);
  EXPECT_EQ(mem.live, 0);

  // The 0x prefix overrides the base that is passed in.
  EXPECT_EQ(BDF_Parse_Unsigned("0x1F", nullptr, 10), 31u);
  // 1 x 8 + 7 = 15.
  EXPECT_EQ(BDF_Parse_Unsigned("17", nullptr, 8), 15u);
  EXPECT_EQ(BDF_Parse_Unsigned("19z", nullptr, 12), 19u);  // other bases read as 10
  EXPECT_EQ(BDF_Parse_Signed("-42abc", nullptr, 10), -42);
  // The value is cut to 16 bits and not clamped, so 65535 becomes -1.
  EXPECT_EQ(BDF_Parse_Short("65535", nullptr, 10), -1);
  EXPECT_EQ(BDF_Parse_Unsigned(nullptr, nullptr, 10), 0u);
  EXPECT_EQ(BDF_Parse_Signed("", nullptr, 10), 0);
  const char* end = nullptr;
  EXPECT_EQ(BDF_Parse_Unsigned("12 3", &end, 10), 12u);
  // end is left at the first character that is not part of the number, here the space. The calls
  // above pass null for it, which is allowed.
  EXPECT_STREQ(end, " 3");
}

// The hundred user properties and the unencoded glyph bring in allocations that a plain font does
// not need, so failures in those places are tried too.
TEST(BdfParser, RefusedAllocationsUnwind) {
  std::string props;
  for (int i = 0; i < 100; i++) props += "_P" + std::to_string(i) + " \"v\"\n";
  const std::string text = Font(Glyph(65) + Glyph(66) + Glyph(-1), 3, props);
  for (long n = 1;; n++) {
    // A new allocator for each round starts from zero, so live and failures can be compared with 0
    // directly.
    obtest::TestMemory mem;
    OB_StreamRec stream;
    OB_Stream_InitMemory(&stream, reinterpret_cast<const OB_Byte*>(text.data()),
                         static_cast<OB_UInt32>(text.size()));
    mem.FailNth(n);
    BDF_Font* font = nullptr;
    OB_Error error = BDF_Font_Read(&stream, mem.memory(), nullptr, &font);
    // No failure means that n is past the last allocation. Every earlier one has then been refused
    // once, and the loop can end.
    if (mem.failures == 0) {
      ASSERT_EQ(error, 0);
      BDF_Font_Release(font);
      OB_Memory_Free(mem.memory(), font);
      EXPECT_EQ(mem.live, 0);
      break;
    }
    EXPECT_EQ(error, OB_Err_Out_Of_Memory) << n;
    EXPECT_EQ(font, nullptr);
    EXPECT_EQ(mem.live, 0) << n;
  }
}

}  // namespace
