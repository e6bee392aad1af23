// The "cff" driver: DICT operands and dictionaries, the loader and the Type 2
// interpreter on small CFF blocks built here (malformed ones included), and the
// face fields, character maps and CID queries on the fixtures and real fonts.
#include <gtest/gtest.h>
#include <stdio.h>
#include <string.h>

#include <string>
#include <vector>

#include "cff/cff_objects.h"
#include "engine/build_config.h"
#include "ombrel/ombrel.h"
#include "support/test_memory.h"

namespace {

using Bytes = std::vector<OB_Byte>;

// Paths start from the compile-time source directory, so the tests find their fixtures whatever
// the working directory is.
std::string Fixture(const char* name) {
  return std::string(OMBREL_SOURCE_DIR) + "/tests/fixtures/cff/" + name;
}

// ---- writing CFF data ------------------------------------------------------------------

void Append(Bytes& out, const Bytes& more) { out.insert(out.end(), more.begin(), more.end()); }

// A DICT or charstring integer in its shortest form (charstrings have no 29).
Bytes Int(OB_Int32 v, bool dict = true) {
  // One byte covers -107..107, biased by 139: 0 becomes 139 and 100 becomes 239. Literal 139s and
  // 140s in the tests below are therefore the numbers 0 and 1.
  if (v >= -107 && v <= 107) return {static_cast<OB_Byte>(v + 139)};
  if (v >= 108 && v <= 1131) {
    // Two bytes hold the distance above 108: 500 leaves 392, which is 1 * 256 + 136, so the bytes
    // are 248 and 136.
    v -= 108;
    return {static_cast<OB_Byte>((v >> 8) + 247), static_cast<OB_Byte>(v & 0xFF)};
  }
  if (v >= -1131 && v <= -108) {
    // Negative values mirror the positive range from lead byte 251: -1000 leaves 892, or 3 * 256 +
    // 124, giving 254 and 124.
    v = -v - 108;
    return {static_cast<OB_Byte>((v >> 8) + 251), static_cast<OB_Byte>(v & 0xFF)};
  }
  // Only charstrings use the three-byte form; a DICT integer beyond 1131 in either direction goes
  // straight to the five-byte one. Charstring values must fit 16 bits, because in a charstring the
  // lead byte 29 is the callgsubr operator.
  if (v >= -32768 && v <= 32767 && !dict)
    return {28, static_cast<OB_Byte>(v >> 8), static_cast<OB_Byte>(v)};
  return Bytes{29, static_cast<OB_Byte>(v >> 24), static_cast<OB_Byte>(v >> 16),
               static_cast<OB_Byte>(v >> 8), static_cast<OB_Byte>(v)};
}

// A 5-byte DICT integer, so that offsets can be patched in place.
Bytes Long(OB_Int32 v) {
  // The length is five bytes whatever the value, zero included. Build relies on that: a DICT
  // written with zero offsets is as long as the one with the real offsets.
  return {29, static_cast<OB_Byte>(v >> 24), static_cast<OB_Byte>(v >> 16),
          static_cast<OB_Byte>(v >> 8), static_cast<OB_Byte>(v)};
}

// Layout is a two-byte count, the offset size, count + 1 offsets, then the item data. Offsets
// count from the byte before the data, so the first is 1: items of 3 and 2 bytes get offsets 1, 4
// and 6. With the default two-byte offsets the items together must stay below 65535 bytes.
Bytes Index(const std::vector<Bytes>& items, OB_Byte off_size = 2) {
  Bytes out = {static_cast<OB_Byte>(items.size() >> 8), static_cast<OB_Byte>(items.size())};
  // An empty INDEX is just its zero count, two bytes long, with no offset size and no offsets.
  if (items.empty()) return out;
  out.push_back(off_size);
  OB_UInt32 offset = 1;
  // Writes the low off_size bytes of the offset, most significant first.
  auto put = [&](OB_UInt32 v) {
    for (int i = off_size - 1; i >= 0; i--) out.push_back(static_cast<OB_Byte>(v >> (8 * i)));
  };
  put(offset);
  // The running sum is advanced before it is written, so each value is the end of one item and the
  // start of the next.
  for (const Bytes& item : items) put(offset += static_cast<OB_UInt32>(item.size()));
  for (const Bytes& item : items) Append(out, item);
  return out;
}

// A charstring from tokens: numbers, and operators as O(byte) (escaped ones
// as O(0x100 + second byte)).
Bytes Charstring(std::initializer_list<long> tokens) {
  Bytes out;
  for (long t : tokens) {
    // Operators sit above the 16-bit range, so a number token can't be mistaken for one. For
    // example kRMoveTo is 0x10015 and emits 21, while kIndex is 0x1011D and emits 12 then 29.
    if (t >= 0x10000) {  // operator: 0x10000 + code
      OB_UInt32 code = static_cast<OB_UInt32>(t - 0x10000);
      if (code >= 0x100) out.push_back(12);
      out.push_back(static_cast<OB_Byte>(code & 0xFF));
    } else {
      Append(out, Int(static_cast<OB_Int32>(t), false));
    }
  }
  return out;
}
constexpr long O(OB_UInt32 code) { return 0x10000 + code; }
constexpr long kRMoveTo = O(21), kRLineTo = O(5), kEndChar = O(14), kCallSubr = O(10),
               kCallGSubr = O(29), kReturn = O(11), kHintMask = O(19), kHStem = O(1),
               kIndex = O(0x11D), kSqrt = O(0x11A), kRoll = O(0x11E), kPut = O(0x114),
               kGet = O(0x115), kHMoveTo = O(22), kBlend = O(16);

// A bare CFF font: one face of glyphs with a custom charset, optional local and
// global subroutines, optionally CID-keyed with an FDArray and FDSelect.
struct CffFont {
  std::string name = "TestFont";
  // Inserted as raw bytes, operands and operators together, after any ROS and before the offset
  // entries.
  Bytes top_extra;  // more top DICT entries
  std::vector<Bytes> strings;
  std::vector<Bytes> glyphs;
  // Entry 0 belongs to glyph 1, since glyph 0 is never listed in a charset. Glyphs past the end of
  // the list get 390 + glyph, and 391 is the first SID that refers to the font's own strings.
  std::vector<OB_UInt16> sids;  // charset SIDs of glyphs 1..n-1; default 391.. or CIDs
  std::vector<Bytes> subrs;
  std::vector<Bytes> gsubrs;
  // Goes in front of the width operators in the Private DICT.
  Bytes private_extra;
  // Sizes above 4 pad the header with zero bytes, which moves everything after it.
  OB_Byte header_size = 4;
  OB_Byte major = 1;
  // CID-keyed: font DICT count and the FDSelect bytes (format byte included).
  int fd_count = 0;
  // Appended untouched at the end of the block, so a test can give it wrong values. It needs to
  // agree with glyphs and fd_count only when the test wants a valid font.
  Bytes fdselect;
  // An encoding read from the data, or a predefined one (0 or 1) when >= 0.
  Bytes encoding;
  // Ignored when encoding has bytes; at -1 no Encoding operator is written.
  int predefined_encoding = -1;

  // Lays the block out as header, Name, Top DICT, String and Global Subr INDEXes, charset,
  // encoding, CharStrings, Private DICT, local subroutines, FDArray and FDSelect. The top DICT
  // holds offsets to parts that come after it, so it is built twice: once with zeros to measure
  // it, then with the real positions. At least one glyph is needed, because the charset size is
  // computed as 2n - 1.
  Bytes Build() const {
    Bytes priv = private_extra;
    Append(priv, Int(0));
    priv.push_back(20);  // defaultWidthX 0
    Append(priv, Int(500));
    priv.push_back(21);  // nominalWidthX 500
    // Remembers where the five operand bytes of Subrs start, so the value can be filled in once
    // the Private DICT has its final length.
    size_t subrs_operand = 0;
    if (!subrs.empty()) {
      subrs_operand = priv.size();
      Append(priv, Long(0));
      priv.push_back(19);
    }
    // Top DICT with 5-byte offsets: charset, CharStrings, Private (size, offset).
    size_t charset_size = 2 * glyphs.size() - 1;
    // Every argument is an offset from the start of the block and is written with Long, so the
    // result has the same length for any offsets. The encoding has no argument of its own: it
    // directly follows the charset, a format byte plus two bytes per glyph after the first, which
    // is 5 bytes for 3 glyphs.
    auto make_top = [&](OB_Int32 charset, OB_Int32 charstrings, OB_Int32 priv_off, OB_Int32 fdarray,
                        OB_Int32 fdselect_off) {
      Bytes top;
      // ROS has to be the first operator of a CID-keyed top DICT. Its operands are SIDs 391 and
      // 392, the first two entries of the String INDEX, and supplement 0.
      if (fd_count) {
        Append(top, Int(391));
        Append(top, Int(392));
        Append(top, Int(0));
        top.push_back(12);
        top.push_back(30);  // ROS
      }
      Append(top, top_extra);
      Append(top, Long(charset));
      top.push_back(15);
      if (!encoding.empty()) {
        Append(top, Long(charset + static_cast<OB_Int32>(charset_size)));
        top.push_back(16);
      } else if (predefined_encoding >= 0) {
        // 0 selects the Standard encoding and 1 the Expert one; neither is an offset. Both take
        // one byte, so the measured length still holds.
        Append(top, Int(predefined_encoding));
        top.push_back(16);
      }
      Append(top, Long(charstrings));
      top.push_back(17);
      // A CID-keyed font reaches its Private DICT through the font DICTs, so the top DICT names
      // FDArray and FDSelect in place of Private.
      if (fd_count) {
        Append(top, Long(fdarray));
        top.push_back(12);
        top.push_back(36);
        Append(top, Long(fdselect_off));
        top.push_back(12);
        top.push_back(37);
      } else {
        // Private takes its size first and its offset second. The size is already final here, as
        // the later Subrs patch overwrites bytes without adding any.
        Append(top, Long(static_cast<OB_Int32>(priv.size())));
        Append(top, Long(priv_off));
        top.push_back(18);
      }
      return top;
    };
    std::vector<Bytes> all_strings = strings;
    // The ROS entry needs two strings to refer to, so a CID font without its own gets these as
    // registry and ordering.
    if (fd_count && all_strings.empty()) all_strings = {{'A', 'd', 'o', 'b', 'e'}, {'I', 'd'}};
    // Major and minor version, header size, then an offset size of 2.
    Bytes head = {major, 0, header_size, 2};
    head.resize(header_size, 0);
    Bytes name_index = Index({Bytes(name.begin(), name.end())});
    Bytes string_index = Index(all_strings);
    Bytes gsubr_index = Index(gsubrs);
    // Measuring pass: only the length of this DICT is used.
    Bytes top0 = make_top(0, 0, 0, 0, 0);
    size_t fixed = head.size() + name_index.size() + Index({top0}).size() + string_index.size() +
                   gsubr_index.size();
    // Charset format 0: one format byte, then a two-byte SID, or CID in a CID-keyed font, for each
    // glyph from 1 on.
    Bytes charset = {0};
    for (size_t g = 1; g < glyphs.size(); g++) {
      OB_UInt16 sid = g - 1 < sids.size() ? sids[g - 1] : static_cast<OB_UInt16>(390 + g);
      charset.push_back(static_cast<OB_Byte>(sid >> 8));
      charset.push_back(static_cast<OB_Byte>(sid));
    }
    Bytes charstrings = Index(glyphs);
    OB_Int32 charset_off = static_cast<OB_Int32>(fixed);
    // The encoding joins the charset buffer here, so charset.size() below covers both and the
    // CharStrings offset lands after them.
    Append(charset, encoding);
    OB_Int32 cs_off = charset_off + static_cast<OB_Int32>(charset.size());
    OB_Int32 priv_off = cs_off + static_cast<OB_Int32>(charstrings.size());
    // Without subroutines this is still the two-byte empty INDEX. It is both counted in after_priv
    // and written out, so the offsets after it stay right.
    Bytes subr_index = Index(subrs);
    if (!subrs.empty()) {
      // Subrs is relative to the start of the Private DICT, not of the block. The subroutines
      // follow that DICT directly, so the offset equals its size.
      Bytes v = Long(static_cast<OB_Int32>(priv.size()));
      std::copy(v.begin(), v.end(), priv.begin() + static_cast<long>(subrs_operand));
    }
    OB_Int32 after_priv = priv_off + static_cast<OB_Int32>(priv.size() + subr_index.size());
    // CID-keyed: FDArray of fd_count font DICTs, each pointing at the one Private.
    Bytes fdarray;
    if (fd_count) {
      std::vector<Bytes> fds;
      for (int i = 0; i < fd_count; i++) {
        // Each font DICT holds just a Private entry, size then offset. All of them share one
        // Private DICT, so which one FDSelect picks makes no difference to the outline.
        Bytes fd = Long(static_cast<OB_Int32>(priv.size()));
        Append(fd, Long(priv_off));
        fd.push_back(18);
        fds.push_back(fd);
      }
      fdarray = Index(fds);
    }
    OB_Int32 fdselect_off = after_priv + static_cast<OB_Int32>(fdarray.size());
    // Same length as top0, so the offsets computed from the measuring pass are valid for this
    // DICT.
    Bytes top = make_top(charset_off, cs_off, priv_off, after_priv, fdselect_off);
    // The order of these appends must match the order in which the offsets were summed above.
    Bytes out = head;
    Append(out, name_index);
    Append(out, Index({top}));
    Append(out, string_index);
    Append(out, gsubr_index);
    Append(out, charset);
    Append(out, charstrings);
    Append(out, priv);
    Append(out, subr_index);
    Append(out, fdarray);
    Append(out, fdselect);
    return out;
  }
};

// Draws three points, (100,100), (400,100) and (400,400), and endchar closes the contour. The
// first move has no spare operand, so the glyph takes the default width of 0.
Bytes Square() {
  return Charstring({100, 100, kRMoveTo, 300, 0, kRLineTo, 0, 300, kRLineTo, kEndChar});
}

// Holds one library, at most one open face and the bytes a memory face reads from. Both open
// helpers close the previous face first, so a test can reopen as often as it likes and TearDown
// has only the last one to close.
class CffTest : public ::testing::Test {
 protected:
  void SetUp() override { KZ_OB_Add_Default_Modules(lib_.library); }
  // Runs before the members are destroyed, so the face is closed while lib_ still exists.
  void TearDown() override {
    if (face_) KZ_OB_Done_Face(face_);
  }
  // Opened by the "cff" driver alone, so that its own error comes back.
  OB_Error OpenBytes(const Bytes& data, OB_Int32 index = 0) {
    // The old face was opened on the buffer of data_, so it has to be closed before data_ is
    // overwritten.
    if (face_) KZ_OB_Done_Face(face_);
    // Cleared so that a failed open leaves no closed face behind for TearDown to close again.
    face_ = nullptr;
    // The bytes are copied into the fixture because callers pass temporaries such as font.Build(),
    // while the face is opened on a pointer to them.
    data_ = data;
    OB_Open_Args args = {};
    args.flags = OB_OPEN_MEMORY | OB_OPEN_DRIVER;
    args.memory_base = data_.data();
    args.memory_size = static_cast<OB_Int32>(data_.size());
    args.driver = KZ_OB_Get_Module(lib_.library, "cff");
    return KZ_OB_Open_Face(lib_.library, &args, index, &face_);
  }
  // No driver is forced here, so the library chooses one among its modules.
  OB_Error OpenPath(const std::string& path, OB_Int32 index = 0) {
    if (face_) KZ_OB_Done_Face(face_);
    face_ = nullptr;
    return KZ_OB_New_Face(lib_.library, path.c_str(), index, &face_);
  }
  // By default glyphs load unscaled, so the tests compare points and advances in font units.
  OB_Error Load(OB_UInt32 glyph, OB_Int32 flags = OB_LOAD_NO_SCALE) {
    return KZ_OB_Load_Glyph(face_, glyph, flags);
  }
  obtest::TestLibrary lib_;
  OB_Face face_ = nullptr;
  Bytes data_;
};

// ---- DICT operands -------------------------------------------------------------------------

TEST(CffDict, OperandConversions) {
  // Values of kinds 1 to 3 are 16.16: 39.625 * 65536 is 2596864. For kind 3 the number is value *
  // 10^scale, so 100000 comes back as 10000.0 with scale 1 and 0.001 as 1.0 with scale -3.
  struct Case {
    Bytes operand;
    int kind;  // 0 integer, 1 fixed, 2 fixed x 1000, 3 fixed with scale
    OB_Int32 value;
    OB_Int32 scale;
  } cases[] = {
      {{30, 0x0A, 0x03, 0x96, 0x25, 0xFF}, 2, 2596864, 0},  // 0.039625 x 1000
      {Long(100000), 3, 10000 << 16, 1},
      {{255, 0x10}, 0, -(4 * 256) - 0x10 - 108, 0},            // 255 reads like 251..254
      {{30, 0xE2, 0xA2, 0x5F}, 1, -(2 << 16) - (1 << 14), 0},  // -2.25
      {{30, 0x1B, 0x10, 0xF0}, 1, 0, 0},                       // 1E10: beyond 16.16, 0
      {{30, 0x1B, 0x99, 0x99, 0x99, 0x9F}, 1, 0, 0},           // exponent past 1000, 0
      {Long(40000), 1, 0, 0},                                  // integer beyond 16.16, 0
      {Long(-40000), 2, 0, 0},
      {{30, 0x2A, 0x5F}, 0, 2, 0},               // 2.5 as integer: floor
      {{30, 0x0A, 0x00, 0x1F}, 3, 1 << 16, -3},  // 0.001
      {{28, 0x01}, 0, 0, 0},                     // truncated operand reads 0
  };
  for (const Case& c : cases) {
    const OB_Byte* p = c.operand.data();
    // The limit is one past the operand's last byte, which is what lets the truncated case stop
    // instead of reading on.
    const OB_Byte* limit = p + c.operand.size();
    OB_Int32 scale = 0;
    OB_Int32 got = 0;
    switch (c.kind) {
      case 0:
        got = CFF_Dict_Operand_Int(p, limit);
        break;
      case 1:
        got = CFF_Dict_Operand_Fixed(p, limit);
        break;
      case 2:
        // The last argument is a power of ten: 3 multiplies by 1000.
        got = CFF_Dict_Operand_Fixed_Scaled(p, limit, 3);
        break;
      default:
        got = CFF_Dict_Operand_Fixed_Auto(p, limit, &scale);
        break;
    }
    EXPECT_EQ(got, c.value) << "operand byte " << int(c.operand[0]) << " kind " << c.kind;
    // Only the automatic conversion sets a scale; for the other kinds it just stays 0.
    if (c.kind == 3) {
      EXPECT_EQ(scale, c.scale);
    }
  }
}

TEST(CffDict, Dictionaries) {
  // Each call starts a new parser, but the target object is the caller's and keeps its values from
  // one run to the next. The code selects whether the operators are read as those of a top or of a
  // Private DICT.
  auto run = [](const Bytes& bytes, OB_UInt32 code, void* object) {
    CFF_DictParser parser;
    CFF_DictParser_Start(&parser, code, object, nullptr);
    return CFF_DictParser_Run(&parser, bytes.data(), bytes.data() + bytes.size());
  };
  CFF_PrivateDict priv;
  CFF_PrivateDict_Defaults(&priv);
  // BlueValues are delta-coded: the operands 1, 2, 3 are stored as the running sums 1, 3, 6.
  Bytes blues = {140, 141, 142, 6};  // 1 2 3 BlueValues
  EXPECT_EQ(run(blues, kCffCodePrivateDict, &priv), OB_Err_Ok);
  EXPECT_EQ(priv.num_blue_values, 3);
  EXPECT_EQ(priv.blue_values[0], 1);
  EXPECT_EQ(priv.blue_values[1], 3);
  EXPECT_EQ(priv.blue_values[2], 6);

  CFF_TopDict top;
  CFF_TopDict_Defaults(&top);
  // The same bytes run as a top DICT, where operator 6 means nothing. It is skipped without an
  // error, and the checks below see the defaults still in place.
  EXPECT_EQ(run(blues, kCffCodeTopDict, &top), OB_Err_Ok);  // no such top operator
  EXPECT_EQ(top.charstring_type, 2);
  EXPECT_EQ(top.cid_count, 8720);
  EXPECT_EQ(top.underline_position, -100 << 16);

  Bytes twenty;
  // Twenty operands for an array of fourteen: the surplus is dropped and the run still succeeds.
  for (int i = 0; i < 20; i++) twenty.push_back(140);
  twenty.push_back(6);
  EXPECT_EQ(run(twenty, kCffCodePrivateDict, &priv), OB_Err_Ok);
  EXPECT_EQ(priv.num_blue_values, 14);

  // Two operands for an operator that takes one: the first, 500, is the one kept.
  Bytes stdhw = Int(500);
  Append(stdhw, Int(600));
  stdhw.push_back(10);
  EXPECT_EQ(run(stdhw, kCffCodePrivateDict, &priv), OB_Err_Ok);
  EXPECT_EQ(priv.standard_width, 500);

  struct Case {
    Bytes bytes;
    OB_Error error;
  } errors[] = {
      // FontMatrix of five; the legacy level reports a short DICT operator as an
      // invalid argument.
      {{139, 139, 139, 139, 139, 12, 7},
       ombrel::build::kLegacy ? OB_Err_Invalid_Argument : OB_Err_Stack_Underflow},
      {{139, 12}, OB_Err_Invalid_Argument},  // escape at the end
      {{13}, OB_Err_Invalid_Argument},       // UniqueID without operand
      {{139, 139, 18}, OB_Err_Ok},
      {{}, OB_Err_Ok},
  };
  for (const Case& c : errors) {
    // Defaults are restored before each case, so nothing from an earlier dictionary carries over.
    CFF_TopDict_Defaults(&top);
    EXPECT_EQ(run(c.bytes, kCffCodeTopDict, &top), c.error) << c.bytes.size();
  }
  // The operand limit is 96: the 97th fails the run, while 96 followed by the same operator pass.
  Bytes many(97, 139);
  many.push_back(14);
  EXPECT_EQ(run(many, kCffCodeTopDict, &top), OB_Err_Invalid_Argument);
  Bytes ninety_six(96, 139);
  ninety_six.push_back(14);
  EXPECT_EQ(run(ninety_six, kCffCodeTopDict, &top), OB_Err_Ok);

  // FontMatrix 0.001 0 0 0.001 0 0 is identity at 1000 units per EM.
  Bytes matrix = {30, 0x0A, 0x00, 0x1F, 139, 139, 30, 0x0A, 0x00, 0x1F, 139, 139, 12, 7};
  CFF_TopDict_Defaults(&top);
  EXPECT_EQ(run(matrix, kCffCodeTopDict, &top), OB_Err_Ok);
  // The factor 10^-3 is taken out of the matrix and kept as units_per_em = 1000, which leaves 1.0
  // in 16.16.
  EXPECT_EQ(top.font_matrix.xx, 1 << 16);
  EXPECT_EQ(top.font_matrix.yy, 1 << 16);
  EXPECT_EQ(top.units_per_em, 1000u);
}

// ---- loader and interpreter ------------------------------------------------------------------

TEST_F(CffTest, BareFontOpensAndLoads) {
  CffFont font;
  font.glyphs = {Charstring({kEndChar}), Square()};
  ASSERT_EQ(OpenBytes(font.Build()), OB_Err_Ok);
  EXPECT_EQ(face_->num_glyphs, 2);
  EXPECT_EQ(face_->units_per_EM, 1000);
  // The legacy class has no service list: a bare block answers no name there.
  if constexpr (ombrel::build::kLegacy)
    EXPECT_EQ(KZ_OB_Get_Postscript_Name(face_), nullptr);
  else
    EXPECT_STREQ(KZ_OB_Get_Postscript_Name(face_), "TestFont");
  ASSERT_EQ(Load(1), OB_Err_Ok);
  // The three points of Square; the closing line adds none.
  EXPECT_EQ(face_->glyph->outline.n_points, 3);
  EXPECT_EQ(face_->glyph->metrics.horiAdvance, 0);  // default width 0

  // One padding byte after the header: the Name INDEX is found only if the loader uses the stored
  // header size and not a fixed 4.
  font.header_size = 5;
  ASSERT_EQ(OpenBytes(font.Build()), OB_Err_Ok);
  font.header_size = 4;
  font.major = 2;
  EXPECT_EQ(OpenBytes(font.Build()), OB_Err_Unknown_File_Format);
  font.major = 1;
  // A bare block with one name has face 0 only.
  EXPECT_EQ(OpenBytes(font.Build(), 1), OB_Err_Invalid_Argument);
  // An ask-only open answers the face count.
  ASSERT_EQ(OpenBytes(font.Build(), -1), OB_Err_Ok);
  EXPECT_EQ(face_->num_faces, 1);
}

// A spare operand before the first move is the width, stored as a difference from nominalWidthX
// 500. Glyph 1 has three operands for rmoveto, so 100 gives 600; glyph 3 has two for hmoveto, so
// 30 gives 530. Glyphs 2 and 4 have none to spare and get the default 0. The first x is 10
// throughout, which shows that the width isn't taken as a coordinate.
TEST_F(CffTest, WidthsFromTheFirstOperator) {
  CffFont font;
  font.glyphs = {Charstring({kEndChar}),
                 Charstring({100, 10, 20, kRMoveTo, 5, 0, kRLineTo, 0, 5, kRLineTo, kEndChar}),
                 Charstring({10, 20, kRMoveTo, 5, 0, kRLineTo, 0, 5, kRLineTo, kEndChar}),
                 Charstring({30, 10, kHMoveTo, 5, 0, kRLineTo, 0, 5, kRLineTo, kEndChar}),
                 Charstring({10, kHMoveTo, 5, 0, kRLineTo, 0, 5, kRLineTo, kEndChar})};
  ASSERT_EQ(OpenBytes(font.Build()), OB_Err_Ok);
  struct Case {
    OB_UInt32 glyph;
    OB_Pos advance;
    OB_Pos first_x;
  } cases[] = {{1, 600, 10}, {2, 0, 10}, {3, 530, 10}, {4, 0, 10}};
  for (const Case& c : cases) {
    ASSERT_EQ(Load(c.glyph, OB_LOAD_NO_SCALE | OB_LOAD_LINEAR_DESIGN), OB_Err_Ok) << c.glyph;
    EXPECT_EQ(face_->glyph->metrics.horiAdvance, c.advance) << c.glyph;
    EXPECT_EQ(face_->glyph->outline.points[0].x, c.first_x) << c.glyph;
  }
#if OMBREL_LEVEL_CURRENT
  // The range starts at glyph 1, so entry 0 is glyph 1 and entry 2 is glyph 3.
  OB_Fixed advances[4];
  ASSERT_EQ(KZ_OB_Get_Advances(face_, 1, 4, OB_LOAD_NO_SCALE, advances), OB_Err_Ok);
  EXPECT_EQ(advances[0], 600);
  EXPECT_EQ(advances[2], 530);
#endif
}

// With fewer than 1240 subroutines the bias added to a number is 107, so -107 calls subroutine 0,
// 30000 asks for 30107 and -1000 ends at -893. In the mask case, hstem declares two stems and the
// operands before hintmask a third, so one mask byte is due where the charstring ends. In the roll
// case, five elements are to be rolled with just one on the stack.
TEST_F(CffTest, MalformedCharstringsFail) {
  struct Case {
    const char* what;
    Bytes glyph;
    std::vector<Bytes> subrs;
    OB_Error error;
  } cases[] = {
      {"self-calling subroutine",
       Charstring({-107, kCallSubr, kEndChar}),
       {Charstring({-107, kCallSubr, kReturn})},
       OB_Err_Invalid_File_Format},
      {"huge subroutine number",
       Charstring({30000, kCallSubr, kEndChar}),
       {Charstring({kReturn})},
       OB_Err_Invalid_File_Format},
      {"negative after the bias",
       Charstring({-1000, kCallSubr, kEndChar}),
       {Charstring({kReturn})},
       OB_Err_Invalid_File_Format},
      {"global without globals",
       Charstring({0, kCallGSubr, kEndChar}),
       {},
       OB_Err_Invalid_File_Format},
      {"return at glyph level", Charstring({kReturn}), {}, OB_Err_Invalid_File_Format},
      {"mask past the end",
       Charstring({0, 10, 20, 10, kHStem, 0, 10, kHintMask}),
       {},
       OB_Err_Invalid_File_Format},
      {"blend", Charstring({1, kBlend}), {}, OB_Err_Unimplemented_Feature},
      {"too few for rlineto",
       Charstring({0, 0, kRMoveTo, 5, kRLineTo, kEndChar}),
       {},
       OB_Err_Too_Few_Arguments},
      {"roll beyond the stack",
       Charstring({1, 5, 1, kRoll, kEndChar}),
       {},
       OB_Err_Too_Few_Arguments},
      {"index without element", Charstring({0, kIndex, kEndChar}), {}, OB_Err_Too_Few_Arguments},
      {"truncated operand", Bytes{28, 1}, {}, OB_Err_Invalid_File_Format},
      {"undefined operator", Bytes{2}, {}, OB_Err_Invalid_File_Format},
      {"escape at the end", Bytes{12}, {}, OB_Err_Invalid_File_Format},
  };
  for (const Case& c : cases) {
    CffFont font;
    font.glyphs = {Charstring({kEndChar}), c.glyph};
    font.subrs = c.subrs;
    // The font must open in spite of its bad glyph: the charstring is interpreted at load time,
    // and that is where the error belongs.
    ASSERT_EQ(OpenBytes(font.Build()), OB_Err_Ok) << c.what;
    EXPECT_EQ(Load(1), c.error) << c.what;
    // The error has to be the same for a default load as for an unscaled one.
    EXPECT_EQ(Load(1, OB_LOAD_DEFAULT), c.error) << c.what;
  }

  // 48 numbers fit, 49 do not.
  CffFont font;
  Bytes forty_eight, forty_nine;
  // Each 139 is the number 0, and 14 is endchar, which here accepts a full stack of leftover
  // operands.
  for (int i = 0; i < 48; i++) forty_eight.push_back(139);
  forty_nine = forty_eight;
  forty_nine.push_back(139);
  forty_eight.push_back(14);
  forty_nine.push_back(14);
  font.glyphs = {Charstring({kEndChar}), forty_eight, forty_nine};
  ASSERT_EQ(OpenBytes(font.Build()), OB_Err_Ok);
  EXPECT_EQ(Load(1), OB_Err_Ok);
  EXPECT_EQ(Load(2), OB_Err_Stack_Overflow);
}

TEST_F(CffTest, SubroutineNestingLimit) {
  // Subroutine i calls i + 1; the glyph enters at 0, so n subroutines nest n deep.
  for (int depth : {32, 33}) {
    CffFont font;
    // Taking 107 off cancels the bias, so the operand i + 1 - 107 reaches subroutine i + 1. The
    // last subroutine only returns, which unwinds the chain.
    for (int i = 0; i < depth; i++)
      font.subrs.push_back(i + 1 < depth ? Charstring({i + 1 - 107, kCallSubr, kReturn})
                                         : Charstring({kReturn}));
    font.glyphs = {Charstring({kEndChar}), Charstring({-107, kCallSubr, kEndChar})};
    ASSERT_EQ(OpenBytes(font.Build()), OB_Err_Ok);
    // Nesting 32 deep is allowed and 33 is refused.
    EXPECT_EQ(Load(1), depth == 32 ? OB_Err_Ok : OB_Err_Invalid_File_Format) << depth;
  }
}

TEST_F(CffTest, ArithmeticAndTransients) {
  // The results become the move's operands: 1 2 3 2 index copies the 1; sqrt of
  // 16 is 4; put and get round-trip; get out of range gives 0.
  CffFont font;
  // rmoveto takes the top two values, so the first point shows the result. Glyph 1: index 2 counts
  // down from the top past 3 and 2, leaving 1 2 3 1 and a move to (3,1). Glyph 3: 7 is stored in
  // slot 3 and read back, and slot 40 reads as 0, giving (7,0). Glyph 4: the root of 32767 is
  // about 181.02, seen as 181 in whole font units.
  font.glyphs = {
      Charstring({kEndChar}),
      Charstring({1, 2, 3, 2, kIndex, kRMoveTo, 5, 0, kRLineTo, 0, 5, kRLineTo, kEndChar}),
      Charstring({16, kSqrt, 0, kRMoveTo, 5, 0, kRLineTo, 0, 5, kRLineTo, kEndChar}),
      Charstring(
          {7, 3, kPut, 3, kGet, 40, kGet, kRMoveTo, 5, 0, kRLineTo, 0, 5, kRLineTo, kEndChar}),
      Charstring({32767, kSqrt, 0, kRMoveTo, 5, 0, kRLineTo, 0, 5, kRLineTo, kEndChar}),
  };
  ASSERT_EQ(OpenBytes(font.Build()), OB_Err_Ok);
  struct Case {
    OB_UInt32 glyph;
    OB_Pos x, y;
  } cases[] = {{1, 3, 1}, {2, 4, 0}, {3, 7, 0}, {4, 181, 0}};
  for (const Case& c : cases) {
    ASSERT_EQ(Load(c.glyph), OB_Err_Ok) << c.glyph;
    EXPECT_EQ(face_->glyph->outline.points[0].x, c.x) << c.glyph;
    EXPECT_EQ(face_->glyph->outline.points[0].y, c.y) << c.glyph;
  }
}

TEST_F(CffTest, AccentedCharacters) {
  // Glyph 1 is "A" (SID 34), glyph 2 "acute" (SID 125); glyph 3 composes them,
  // glyph 4 names itself as the base through code 65 of the standard encoding.
  CffFont font;
  // With four operands, endchar composes an accent: x and y shift, base code, accent code. Each
  // code goes through the standard encoding to a SID and through the charset to a glyph, so 65
  // leads to SID 34 and glyph 1, and 194 to SID 125 and glyph 2.
  font.glyphs = {Charstring({kEndChar}),
                 Square(),
                 Square(),
                 Charstring({100, 200, 65, 194, kEndChar}),
                 Charstring({0, 0, 66, 65, kEndChar}),
                 Charstring({0, 0, 67, 65, kEndChar})};
  font.sids = {34, 125, 391, 35, 392};
  font.strings = {{'x'}, {'y'}};
  ASSERT_EQ(OpenBytes(font.Build()), OB_Err_Ok);
  ASSERT_EQ(Load(3), OB_Err_Ok);
  EXPECT_EQ(face_->glyph->outline.n_contours, 2);
  // Points 0 to 2 are the base, so point 3 is the accent's first: (100,100) shifted by (100,200).
  EXPECT_EQ(face_->glyph->outline.points[3].x, 200);
  EXPECT_EQ(face_->glyph->outline.points[3].y, 300);
  // "B" (code 66) is glyph 4 itself: a nested accent.
  EXPECT_EQ(Load(4), OB_Err_Syntax_Error);
  // Code 67 ("C") has no glyph.
  EXPECT_EQ(Load(5), OB_Err_Syntax_Error);
  // Without recursion the slot describes the two parts, base and accent, and doesn't merge their
  // outlines.
  ASSERT_EQ(Load(3, OB_LOAD_NO_RECURSE), OB_Err_Ok);
  EXPECT_EQ(face_->glyph->format, OB_GLYPH_FORMAT_COMPOSITE);
  EXPECT_EQ(face_->glyph->num_subglyphs, 2u);
}

TEST_F(CffTest, CidKeyedFonts) {
  CffFont font;
  // In this test the numbers given to Load are CIDs, not glyph indices: glyph 1 is CID 65100 and
  // glyph 2 is CID 7.
  font.glyphs = {Charstring({kEndChar}), Square(), Square()};
  font.sids = {65100, 7};  // CIDs above 65000 are kept
  font.fd_count = 2;
  font.fdselect = {3, 0, 2, 0, 0, 0, 0, 1, 1, 0, 3};  // format 3: glyph 0 -> FD 0, 1-2 -> FD 1
  ASSERT_EQ(OpenBytes(font.Build()), OB_Err_Ok);
  EXPECT_TRUE(face_->face_flags & OB_FACE_FLAG_CID_KEYED);
  // The public count is the highest CID plus one, though the font holds just three glyphs.
  EXPECT_EQ(face_->num_glyphs, 65101);
  EXPECT_EQ(face_->num_charmaps, 0);
  EXPECT_EQ(Load(0), OB_Err_Ok);
  EXPECT_EQ(Load(65100), OB_Err_Ok);
  EXPECT_EQ(Load(7), OB_Err_Ok);
  EXPECT_EQ(Load(8), OB_Err_Invalid_Argument);  // a CID without glyph
  const char* registry = nullptr;
  const char* ordering = nullptr;
  OB_Int32 supplement = -1;
  // No CID service in the legacy class.
  if constexpr (ombrel::build::kLegacy) {
    EXPECT_EQ(KZ_OB_Get_CID_Registry_Ordering_Supplement(face_, &registry, &ordering, &supplement),
              OB_Err_Invalid_Argument);
    return;
  }
  ASSERT_EQ(KZ_OB_Get_CID_Registry_Ordering_Supplement(face_, &registry, &ordering, &supplement),
            OB_Err_Ok);
  EXPECT_STREQ(registry, "Adobe");
  EXPECT_STREQ(ordering, "Id");
  EXPECT_EQ(supplement, 0);
  OB_UInt32 cid = 0;
  // This call goes the other way, from a position in the font to its CID, so 1 yields 65100.
  ASSERT_EQ(KZ_OB_Get_CID_From_Glyph_Index(face_, 1, &cid), OB_Err_Ok);
  EXPECT_EQ(cid, 65100u);
  // Glyph indices past the charset are refused, whatever the public count says.
  EXPECT_EQ(KZ_OB_Get_CID_From_Glyph_Index(face_, 3, &cid), OB_Err_Invalid_Argument);

  // An FDSelect value past the font DICT count fails the glyph, not the reader.
  font.fdselect = {0, 0, 5, 0};
  // This FDSelect is format 0, one byte per glyph after the format byte. Glyph 1, CID 65100, gets
  // font DICT 5 where only 0 and 1 exist, while glyph 0 is still valid.
  ASSERT_EQ(OpenBytes(font.Build()), OB_Err_Ok);
  EXPECT_EQ(Load(0), OB_Err_Ok);
  EXPECT_EQ(Load(65100), OB_Err_Invalid_File_Format);

  // 33 font DICTs: the FDArray is ignored and every glyph uses the top font.
  font.fd_count = 33;
  ASSERT_EQ(OpenBytes(font.Build()), OB_Err_Ok);
  EXPECT_EQ(Load(65100), OB_Err_Ok);
}

TEST_F(CffTest, MalformedBlocksFail) {
  CffFont font;
  font.glyphs = {Charstring({kEndChar}), Square()};
  const Bytes good = font.Build();
  ASSERT_EQ(OpenBytes(good), OB_Err_Ok);
  // Header 4, Name INDEX: count 2 bytes, offSize at 6, offsets at 7..10.
  struct Case {
    const char* what;
    size_t at;
    OB_Byte value;
  } cases[] = {
      {"offSize 0", 6, 0},
      {"offSize 5", 6, 5},
      {"last offset past the data", 9, 0xF0},
      {"count past the data", 4, 0xFF},
  };
  for (const Case& c : cases) {
    // Each case starts from the good block again, so exactly one byte is wrong at a time.
    Bytes bad = good;
    bad[c.at] = c.value;
    EXPECT_NE(OpenBytes(bad), OB_Err_Ok) << c.what;
  }
  // Every truncation fails cleanly or opens a face whose glyphs load or fail.
  for (size_t size = 0; size < good.size(); size++) {
    Bytes cut(good.begin(), good.begin() + static_cast<long>(size));
    // Nothing is asserted about either result; a cut passes as long as opening and loading return.
    if (OpenBytes(cut) == OB_Err_Ok) Load(1);
  }
}

TEST_F(CffTest, Encodings) {
  // Glyph 1 is "A" (SID 34), glyph 2 "exclamsmall" (SID 229, code 33 of the
  // Expert encoding).
  struct Case {
    const char* what;
    // Format 0 lists one code per glyph from glyph 1. Format 1 lists ranges: first code 40 with 1
    // more covers 40 and 41. The 0x80 bit announces supplements, each a code and a two-byte SID:
    // 66, 0, 34 maps code 66 to SID 34, which is glyph 1. Codes that lead to no glyph answer 0.
    Bytes encoding;
    int predefined;
    // 0 for the Standard encoding, 1 for Expert and 2 for one read from the font.
    OB_UInt16 encoding_id;
    std::vector<std::pair<OB_UInt32, OB_UInt32>> codes;  // code, glyph
  } cases[] = {
      {"format 0", {0, 2, 70, 71}, -1, 2, {{70, 1}, {71, 2}, {72, 0}, {65, 0}}},
      {"format 1", {1, 1, 40, 1}, -1, 2, {{40, 1}, {41, 2}, {42, 0}}},
      {"supplement only", {0x80, 0, 1, 66, 0, 34}, -1, 2, {{66, 1}, {65, 0}}},
      {"format 0 with supplement", {0x80, 1, 70, 1, 90, 0, 229}, -1, 2, {{70, 1}, {90, 2}}},
      {"standard", {}, 0, 0, {{65, 1}, {33, 0}}},
      {"expert", {}, 1, 1, {{33, 2}, {65, 0}}},
  };
  for (const Case& c : cases) {
    CffFont font;
    font.glyphs = {Charstring({kEndChar}), Square(), Square()};
    font.sids = {34, 229};
    font.encoding = c.encoding;
    font.predefined_encoding = c.predefined;
    ASSERT_EQ(OpenBytes(font.Build()), OB_Err_Ok) << c.what;
    OB_CharMap code_map = nullptr;
    // Platform 7 is Adobe, which picks out the map made from the font's own encoding and passes
    // over a Unicode one.
    for (OB_Int32 i = 0; i < face_->num_charmaps; i++)
      if (face_->charmaps[i]->platform_id == 7) code_map = face_->charmaps[i];
    ASSERT_NE(code_map, nullptr) << c.what;
    EXPECT_EQ(code_map->encoding_id, c.encoding_id) << c.what;
    ASSERT_EQ(KZ_OB_Set_Charmap(face_, code_map), OB_Err_Ok);
    for (const auto& [code, glyph] : c.codes)
      EXPECT_EQ(KZ_OB_Get_Char_Index(face_, code), glyph) << c.what << " code " << code;
  }
}

// ---- faces -------------------------------------------------------------------------------

TEST_F(CffTest, FaceFieldsAndNames) {
  ASSERT_EQ(OpenPath(Fixture("shapes.otf")), OB_Err_Ok);
  EXPECT_TRUE(face_->face_flags & OB_FACE_FLAG_SFNT);
  EXPECT_TRUE(face_->face_flags & OB_FACE_FLAG_GLYPH_NAMES);
  char name[32];
  PS_FontInfoRec info;
  // The legacy class has no service list: names and font information are asked
  // of "sfnt" (its 'post' table), the PostScript and CID services are absent.
  if constexpr (ombrel::build::kLegacy) {
    EXPECT_EQ(KZ_OB_Get_PS_Font_Info(face_, &info), OB_Err_Invalid_Argument);
    const char* registry = nullptr;
    EXPECT_EQ(KZ_OB_Get_CID_Registry_Ordering_Supplement(face_, &registry, nullptr, nullptr),
              OB_Err_Invalid_Argument);
    return;
  }
  ASSERT_EQ(KZ_OB_Get_Glyph_Name(face_, 34, name, sizeof name), OB_Err_Ok);
  EXPECT_STREQ(name, "A");
  EXPECT_EQ(KZ_OB_Get_Name_Index(face_, const_cast<char*>("A")), 34u);
  // An unknown name answers 0, the same index as the first glyph.
  EXPECT_EQ(KZ_OB_Get_Name_Index(face_, const_cast<char*>("nosuch")), 0u);
  ASSERT_EQ(KZ_OB_Get_PS_Font_Info(face_, &info), OB_Err_Ok);
  EXPECT_STREQ(info.weight, "Bold");
  // Starts at 1 so that the 0 checked below can only come from the call.
  OB_Bool is_cid = 1;
  EXPECT_EQ(KZ_OB_Get_CID_Is_Internally_CID_Keyed(face_, &is_cid), OB_Err_Ok);
  EXPECT_EQ(is_cid, 0);
  // The font is name-keyed, so it has no registry, ordering or supplement to report.
  EXPECT_EQ(KZ_OB_Get_CID_Registry_Ordering_Supplement(face_, nullptr, nullptr, nullptr),
            OB_Err_Invalid_Argument);
  EXPECT_EQ(OpenPath(Fixture("shapes.otf"), 1), OB_Err_Invalid_Argument);
  ASSERT_EQ(OpenPath(Fixture("shapes.otf"), -1), OB_Err_Ok);

  // The bare block: names from the DICT, style from FullName after FamilyName.
  ASSERT_EQ(OpenPath(Fixture("nimbus_sans.cff")), OB_Err_Ok);
  EXPECT_STREQ(face_->family_name, "NimbusSans-Regular");
  EXPECT_STREQ(face_->style_name, "Regular");
  EXPECT_FALSE(face_->face_flags & OB_FACE_FLAG_SFNT);
  // The standard encoding's code 65 maps to the glyph named A.
  bool found = false;
  for (OB_Int32 i = 0; i < face_->num_charmaps; i++) {
    if (face_->charmaps[i]->platform_id != 7) continue;
    ASSERT_EQ(KZ_OB_Set_Charmap(face_, face_->charmaps[i]), OB_Err_Ok);
    OB_UInt32 glyph = KZ_OB_Get_Char_Index(face_, 65);
    ASSERT_EQ(KZ_OB_Get_Glyph_Name(face_, glyph, name, sizeof name), OB_Err_Ok);
    EXPECT_STREQ(name, "A");
    found = true;
  }
  EXPECT_TRUE(found);
  // The driver's own maps carry no SFNT map record: at the legacy level, where the
  // driver forwards every interface name to "sfnt", their format is unknown (-1);
  // elsewhere the driver's own service answers 0.
  for (OB_Int32 i = 0; i < face_->num_charmaps; i++)
    EXPECT_EQ(KZ_OB_Get_CMap_Format(face_->charmaps[i]), ombrel::build::kLegacy ? -1 : 0);
  OB_UInt32 unicode_a = 0;
  ASSERT_EQ(KZ_OB_Select_Charmap(face_, OB_ENCODING_UNICODE), OB_Err_Ok);
  unicode_a = KZ_OB_Get_Char_Index(face_, 'A');
  ASSERT_EQ(KZ_OB_Get_Glyph_Name(face_, unicode_a, name, sizeof name), OB_Err_Ok);
  EXPECT_STREQ(name, "A");
}

TEST_F(CffTest, StyleNamesAndMatrices) {
  // The style is what remains of the full name after the family name, with spaces ignored in the
  // match: "Sample Serif Bold Italic" less "SampleSerif" leaves "Bold Italic". When nothing
  // remains, or the names don't match, it is "Regular".
  struct Case {
    const char* full;
    const char* family;
    const char* style;
    bool bold;
  } cases[] = {
      {"Sample Serif Bold Italic", "SampleSerif", "Bold Italic", true},
      {"SampleSerif", "SampleSerif", "Regular", false},
      {"Other Name", "SampleSerif", "Regular", false},
  };
  for (const Case& c : cases) {
    CffFont font;
    font.glyphs = {Charstring({kEndChar}), Square()};
    // The two names become SIDs 391 and 392, which the FullName and FamilyName entries below refer
    // to.
    font.strings = {Bytes(c.full, c.full + strlen(c.full)),
                    Bytes(c.family, c.family + strlen(c.family))};
    font.sids = {393};
    Append(font.top_extra, Int(391));
    font.top_extra.push_back(2);  // FullName
    Append(font.top_extra, Int(392));
    font.top_extra.push_back(3);  // FamilyName
    ASSERT_EQ(OpenBytes(font.Build()), OB_Err_Ok) << c.full;
    EXPECT_STREQ(face_->style_name, c.style) << c.full;
    EXPECT_EQ((face_->style_flags & OB_STYLE_FLAG_BOLD) != 0, c.bold) << c.full;
  }
  // FontMatrix 0.0005 0 0 0.0005 0 0 makes 2000 units per EM.
  CffFont font;
  font.glyphs = {Charstring({kEndChar}), Square()};
  Bytes half = {30, 0x0A, 0x00, 0x05, 0xFF};
  // Positions 0 and 3 are xx and yy, the two scale factors; the others are 0. One divided by
  // 0.0005 gives the 2000 units.
  for (int i = 0; i < 6; i++) Append(font.top_extra, (i == 0 || i == 3) ? half : Bytes{139});
  font.top_extra.push_back(12);
  font.top_extra.push_back(7);
  ASSERT_EQ(OpenBytes(font.Build()), OB_Err_Ok);
  EXPECT_EQ(face_->units_per_EM, 2000);
  // A zero yy leaves the matrix alone instead of dividing by it.
  font.top_extra.clear();
  // Only xx is set this time, so yy is 0.
  for (int i = 0; i < 6; i++) Append(font.top_extra, i == 0 ? half : Bytes{139});
  font.top_extra.push_back(12);
  font.top_extra.push_back(7);
  ASSERT_EQ(OpenBytes(font.Build()), OB_Err_Ok);
  EXPECT_EQ(Load(1), OB_Err_Ok);
}

TEST_F(CffTest, TrueTypeFontsAreNotTaken) {
  OB_Module cff = KZ_OB_Get_Module(lib_.library, "cff");
  ASSERT_NE(cff, nullptr);
  std::string path = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
  // Probes for the font first, so that a machine without it skips the test and doesn't fail it.
  FILE* f = fopen(path.c_str(), "rb");
  if (!f) GTEST_SKIP() << "fonts-dejavu-core is not installed";
  fclose(f);
  OB_Open_Args args = {};
  args.flags = OB_OPEN_PATHNAME | OB_OPEN_DRIVER;
  args.pathname = const_cast<char*>(path.c_str());
  // Naming the driver keeps others from opening the file, so the error is the "cff" driver's own
  // answer.
  args.driver = cff;
  OB_Face face = nullptr;
  EXPECT_EQ(KZ_OB_Open_Face(lib_.library, &args, 0, &face), OB_Err_Unknown_File_Format);
}

TEST_F(CffTest, HintedLoadsOfRealFonts) {
  const char* fonts[] = {"/usr/share/fonts/opentype/freefont/FreeSerif.otf",
                         "/usr/share/fonts/opentype/urw-base35/NimbusRoman-Regular.otf"};
  for (const char* path : fonts) {
    // A font that can't be opened is passed over, so the test checks whichever of the two are
    // installed.
    if (OpenPath(path) != OB_Err_Ok) continue;
    ASSERT_EQ(KZ_OB_Set_Pixel_Sizes(face_, 0, 14), OB_Err_Ok);
    OB_UInt32 glyph = KZ_OB_Get_Char_Index(face_, 'H');
    ASSERT_NE(glyph, 0u) << path;
    ASSERT_EQ(Load(glyph, OB_LOAD_DEFAULT), OB_Err_Ok) << path;
    // Hinted stems sit on whole pixels.
    const OB_Outline& o = face_->glyph->outline;
    ASSERT_GT(o.n_points, 0);
    // Advances are in 26.6 pixels, so a multiple of 64 is a whole number of pixels.
    EXPECT_EQ(face_->glyph->metrics.horiAdvance % 64, 0) << path;
    ASSERT_EQ(KZ_OB_Render_Glyph(face_->glyph, OB_RENDER_MODE_NORMAL), OB_Err_Ok) << path;
    // A loose lower bound: an H at 14 pixels per EM should cover more than 5 rows, and an empty
    // bitmap would fail.
    EXPECT_GT(face_->glyph->bitmap.rows, 5u) << path;
  }
}

}  // namespace
