// Test host for the bytecode interpreter: a context loaded from a small face and
// size (cvt, storage, definitions, twilight zone), a glyph zone filled by the
// test, and a tiny assembler for the programs.
#ifndef OMBREL_TESTS_TRUETYPE_INTERPRETER_FIXTURE_H
#define OMBREL_TESTS_TRUETYPE_INTERPRETER_FIXTURE_H

#include <stdint.h>

#include <initializer_list>
#include <vector>

#include <gtest/gtest.h>

#include "support/test_memory.h"
#include "truetype/interpreter_internal.h"

#if OMBREL_HAS_BYTECODE_INTERPRETER

namespace ttest {

// Opcodes used by the tests.
enum Op : uint8_t {
  SVTCA_Y = 0x00,
  SVTCA_X = 0x01,
  SPVTCA_Y = 0x02,
  SPVTCA_X = 0x03,
  SFVTCA_Y = 0x04,
  SFVTCA_X = 0x05,
  SPVTL = 0x06,
  SPVTL_PERP = 0x07,
  SFVTL = 0x08,
  SPVFS = 0x0A,
  SFVFS = 0x0B,
  GPV = 0x0C,
  GFV = 0x0D,
  SFVTPV = 0x0E,
  ISECT = 0x0F,
  SRP0 = 0x10,
  SRP1 = 0x11,
  SRP2 = 0x12,
  SZP0 = 0x13,
  SZP1 = 0x14,
  SZP2 = 0x15,
  SZPS = 0x16,
  SLOOP = 0x17,
  RTG = 0x18,
  RTHG = 0x19,
  SMD = 0x1A,
  ELSE = 0x1B,
  JMPR = 0x1C,
  SCVTCI = 0x1D,
  SSWCI = 0x1E,
  SSW = 0x1F,
  DUP = 0x20,
  POP = 0x21,
  CLEAR = 0x22,
  SWAP = 0x23,
  DEPTH = 0x24,
  CINDEX = 0x25,
  MINDEX = 0x26,
  ALIGNPTS = 0x27,
  UTP = 0x29,
  LOOPCALL = 0x2A,
  CALL = 0x2B,
  FDEF = 0x2C,
  ENDF = 0x2D,
  MDAP0 = 0x2E,
  MDAP1 = 0x2F,
  IUP_Y = 0x30,
  IUP_X = 0x31,
  SHP0 = 0x32,
  SHP1 = 0x33,
  SHC0 = 0x34,
  SHC1 = 0x35,
  SHZ0 = 0x36,
  SHZ1 = 0x37,
  SHPIX = 0x38,
  IP = 0x39,
  MSIRP0 = 0x3A,
  MSIRP1 = 0x3B,
  ALIGNRP = 0x3C,
  RTDG = 0x3D,
  MIAP0 = 0x3E,
  MIAP1 = 0x3F,
  NPUSHB = 0x40,
  NPUSHW = 0x41,
  WS = 0x42,
  RS = 0x43,
  WCVTP = 0x44,
  RCVT = 0x45,
  GC0 = 0x46,
  GC1 = 0x47,
  SCFS = 0x48,
  MD0 = 0x49,
  MD1 = 0x4A,
  MPPEM = 0x4B,
  MPS = 0x4C,
  FLIPON = 0x4D,
  FLIPOFF = 0x4E,
  DEBUG = 0x4F,
  LT = 0x50,
  LTEQ = 0x51,
  GT = 0x52,
  GTEQ = 0x53,
  EQ = 0x54,
  NEQ = 0x55,
  ODD = 0x56,
  EVEN = 0x57,
  IF = 0x58,
  EIF = 0x59,
  AND = 0x5A,
  OR = 0x5B,
  NOT = 0x5C,
  DELTAP1 = 0x5D,
  SDB = 0x5E,
  SDS = 0x5F,
  ADD = 0x60,
  SUB = 0x61,
  DIV = 0x62,
  MUL = 0x63,
  ABS = 0x64,
  NEG = 0x65,
  FLOOR = 0x66,
  CEILING = 0x67,
  ROUND0 = 0x68,
  ROUND1 = 0x69,
  NROUND0 = 0x6C,
  NROUND1 = 0x6D,
  WCVTF = 0x70,
  DELTAP2 = 0x71,
  DELTAP3 = 0x72,
  DELTAC1 = 0x73,
  DELTAC2 = 0x74,
  DELTAC3 = 0x75,
  SROUND = 0x76,
  S45ROUND = 0x77,
  JROT = 0x78,
  JROF = 0x79,
  ROFF = 0x7A,
  RUTG = 0x7C,
  RDTG = 0x7D,
  SANGW = 0x7E,
  AA = 0x7F,
  FLIPPT = 0x80,
  FLIPRGON = 0x81,
  FLIPRGOFF = 0x82,
  SCANCTRL = 0x85,
  SDPVTL = 0x86,
  SDPVTL_PERP = 0x87,
  GETINFO = 0x88,
  IDEF = 0x89,
  ROLL = 0x8A,
  MAX = 0x8B,
  MIN = 0x8C,
  SCANTYPE = 0x8D,
  INSTCTRL = 0x8E,
  PUSHB = 0xB0,
  PUSHW = 0xB8,
  MDRP = 0xC0,
  MIRP = 0xE0
};
// MDRP/MIRP flag bits.
constexpr uint8_t kSetRp0 = 0x10, kMinDist = 0x08, kRound = 0x04;

// Programs: values are pushed with the shortest push instruction that holds them.
struct Code {
  std::vector<uint8_t> bytes;
  Code() = default;
  Code(std::initializer_list<uint8_t> ops) : bytes(ops) {}
  Code& push(std::initializer_list<int32_t> values);
  Code& op(uint8_t opcode) {
    bytes.push_back(opcode);
    return *this;
  }
  Code& ops(std::initializer_list<uint8_t> opcodes) {
    bytes.insert(bytes.end(), opcodes);
    return *this;
  }
  Code& raw(std::initializer_list<uint8_t> data) { return ops(data); }
};

struct Point {
  int32_t x, y;
};

// A context on a 12-ppem size (scale 1.0, font units = 26.6 pixels) with 8 cvt
// entries, 8 storage cells, 16 function and 4 instruction definitions, a twilight
// zone of 8 points and a glyph zone the test fills.
class InterpTest : public ::testing::Test {
 protected:
  obtest::TestMemory mem;
  TT_DriverRec driver{};
  SFNT_FaceRec face{};
  TT_SizeRec size{};
  TT_ExecContext exec = nullptr;
  TT_Point_Zone glyph{};
  std::vector<OB_F26Dot6> cvt = std::vector<OB_F26Dot6>(8, 0);
  std::vector<OB_Int32> storage = std::vector<OB_Int32>(8, 0);
  std::vector<TT_Def_Record> fdefs = std::vector<TT_Def_Record>(16);
  std::vector<TT_Def_Record> idefs = std::vector<TT_Def_Record>(4);
  std::vector<uint8_t> programs[TT_MAX_CODE_RANGES];

  void SetUp() override;
  void TearDown() override;

  // The glyph zone: points (org = cur = orus) and contour ends; four more
  // points of room are always there.
  void SetGlyph(std::initializer_list<Point> points, std::initializer_list<uint16_t> ends = {});
  void SetTwilight(std::initializer_list<Point> points);
  // Sizes with x ppem != y ppem read and write the cvt stretched.
  void SetPpem(uint16_t x_ppem, uint16_t y_ppem);

  // Loads the context from the size and runs the code in a range (the glyph
  // program by default) straight through KZ_TT_RunIns, keeping the graphics
  // state the test set in size.GS.
  OB_Error Run(const Code& code, int range = TT_CODERANGE_GLYPH);
  // Runs without reloading: the context keeps what the previous run left.
  OB_Error RunAgain(const Code& code, int range = TT_CODERANGE_GLYPH);

  std::vector<int32_t> Values() const {
    return std::vector<int32_t>(exec->stack, exec->stack + exec->top);
  }
  int32_t Top() const { return exec->stack[exec->top - 1]; }
};

}  // namespace ttest

#endif  // OMBREL_HAS_BYTECODE_INTERPRETER

#endif
