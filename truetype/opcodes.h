// The bytecode's opcodes: for each of the 256 values its mnemonic, its byte length
// with inline data, and the values it pops and pushes. The interpreter's run loop,
// its skipping of instructions and the scan of programs for flagged instructions
// all read this one table. Available at every engine level: the scan runs where
// there is no interpreter.
#ifndef OMBREL_TRUETYPE_OPCODES_H
#define OMBREL_TRUETYPE_OPCODES_H

#include "ombrel/types.h"

namespace tt {

struct Opcode {
  const char* name;  // the mnemonic without its bits; null for an undefined opcode
  // Byte length with inline data. Negative for NPUSHB and NPUSHW: the count byte
  // follows the opcode and the length is 2 - length x count.
  OB_Int8 length;
  // Values taken from and put on the stack. Instructions with a variable operand
  // count (NPUSHB/W, CLEAR, FLIPPT, SHP, IP, ALIGNRP, IUP) are 0/0 and MINDEX,
  // SHPIX and the DELTAs 1/0: they handle the rest of the stack themselves.
  OB_Byte pops;
  OB_Byte pushes;
};

// Opcodes named outside the decode table.
enum : OB_Byte {
  kOpSPVTL = 0x06,  // SPVTL[0], SPVTL[1], SFVTL[0], SFVTL[1], SPVFS, SFVFS follow
  kOpSFVFS = 0x0B,
  kOpELSE = 0x1B,
  kOpFDEF = 0x2C,
  kOpENDF = 0x2D,
  kOpNPUSHB = 0x40,
  kOpNPUSHW = 0x41,
  kOpMD0 = 0x49,  // MD[0]: on the current points
  kOpMD1 = 0x4A,  // MD[1]: on the original outline
  kOpIF = 0x58,
  kOpEIF = 0x59,
  kOpDELTAP2 = 0x71,  // DELTAP2, DELTAP3, DELTAC1, DELTAC2, DELTAC3 follow
  kOpDELTAC3 = 0x75,
  kOpIDEF = 0x89,
  kOpPUSHB = 0xB0,  // PUSHB[0..7]: 1 to 8 bytes
  kOpPUSHW = 0xB8,  // PUSHW[0..7]: 1 to 8 words
};

namespace opcode_table {

// A run of `count` opcodes from `first` that share a mnemonic and stack effect.
struct Run {
  OB_Byte first;
  OB_Byte count;
  const char* name;
  OB_Byte pops;
  OB_Byte pushes;
};

// clang-format off
inline constexpr Run kRuns[] = {
    {0x00, 2, "SVTCA", 0, 0},     {0x02, 2, "SPVTCA", 0, 0},   {0x04, 2, "SFVTCA", 0, 0},
    {0x06, 2, "SPVTL", 2, 0},     {0x08, 2, "SFVTL", 2, 0},    {0x0A, 1, "SPVFS", 2, 0},
    {0x0B, 1, "SFVFS", 2, 0},     {0x0C, 1, "GPV", 0, 2},      {0x0D, 1, "GFV", 0, 2},
    {0x0E, 1, "SFVTPV", 0, 0},    {0x0F, 1, "ISECT", 5, 0},
    {0x10, 1, "SRP0", 1, 0},      {0x11, 1, "SRP1", 1, 0},     {0x12, 1, "SRP2", 1, 0},
    {0x13, 1, "SZP0", 1, 0},      {0x14, 1, "SZP1", 1, 0},     {0x15, 1, "SZP2", 1, 0},
    {0x16, 1, "SZPS", 1, 0},      {0x17, 1, "SLOOP", 1, 0},    {0x18, 1, "RTG", 0, 0},
    {0x19, 1, "RTHG", 0, 0},      {0x1A, 1, "SMD", 1, 0},      {0x1B, 1, "ELSE", 0, 0},
    {0x1C, 1, "JMPR", 1, 0},      {0x1D, 1, "SCVTCI", 1, 0},   {0x1E, 1, "SSWCI", 1, 0},
    {0x1F, 1, "SSW", 1, 0},
    {0x20, 1, "DUP", 1, 2},       {0x21, 1, "POP", 1, 0},      {0x22, 1, "CLEAR", 0, 0},
    {0x23, 1, "SWAP", 2, 2},      {0x24, 1, "DEPTH", 0, 1},    {0x25, 1, "CINDEX", 1, 1},
    {0x26, 1, "MINDEX", 1, 0},    {0x27, 1, "ALIGNPTS", 2, 0}, {0x29, 1, "UTP", 1, 0},
    {0x2A, 1, "LOOPCALL", 2, 0},  {0x2B, 1, "CALL", 1, 0},     {0x2C, 1, "FDEF", 1, 0},
    {0x2D, 1, "ENDF", 0, 0},      {0x2E, 2, "MDAP", 1, 0},
    {0x30, 2, "IUP", 0, 0},       {0x32, 2, "SHP", 0, 0},      {0x34, 2, "SHC", 1, 0},
    {0x36, 2, "SHZ", 1, 0},       {0x38, 1, "SHPIX", 1, 0},    {0x39, 1, "IP", 0, 0},
    {0x3A, 2, "MSIRP", 2, 0},     {0x3C, 1, "ALIGNRP", 0, 0},  {0x3D, 1, "RTDG", 0, 0},
    {0x3E, 2, "MIAP", 2, 0},
    {0x40, 1, "NPUSHB", 0, 0},    {0x41, 1, "NPUSHW", 0, 0},   {0x42, 1, "WS", 2, 0},
    {0x43, 1, "RS", 1, 1},        {0x44, 1, "WCVTP", 2, 0},    {0x45, 1, "RCVT", 1, 1},
    {0x46, 2, "GC", 1, 1},        {0x48, 1, "SCFS", 2, 0},     {0x49, 2, "MD", 2, 1},
    {0x4B, 1, "MPPEM", 0, 1},     {0x4C, 1, "MPS", 0, 1},      {0x4D, 1, "FLIPON", 0, 0},
    {0x4E, 1, "FLIPOFF", 0, 0},   {0x4F, 1, "DEBUG", 1, 0},
    {0x50, 1, "LT", 2, 1},        {0x51, 1, "LTEQ", 2, 1},     {0x52, 1, "GT", 2, 1},
    {0x53, 1, "GTEQ", 2, 1},      {0x54, 1, "EQ", 2, 1},       {0x55, 1, "NEQ", 2, 1},
    {0x56, 1, "ODD", 1, 1},       {0x57, 1, "EVEN", 1, 1},     {0x58, 1, "IF", 1, 0},
    {0x59, 1, "EIF", 0, 0},       {0x5A, 1, "AND", 2, 1},      {0x5B, 1, "OR", 2, 1},
    {0x5C, 1, "NOT", 1, 1},       {0x5D, 1, "DELTAP1", 1, 0},  {0x5E, 1, "SDB", 1, 0},
    {0x5F, 1, "SDS", 1, 0},
    {0x60, 1, "ADD", 2, 1},       {0x61, 1, "SUB", 2, 1},      {0x62, 1, "DIV", 2, 1},
    {0x63, 1, "MUL", 2, 1},       {0x64, 1, "ABS", 1, 1},      {0x65, 1, "NEG", 1, 1},
    {0x66, 1, "FLOOR", 1, 1},     {0x67, 1, "CEILING", 1, 1},  {0x68, 4, "ROUND", 1, 1},
    {0x6C, 4, "NROUND", 1, 1},
    {0x70, 1, "WCVTF", 2, 0},     {0x71, 1, "DELTAP2", 1, 0},  {0x72, 1, "DELTAP3", 1, 0},
    {0x73, 1, "DELTAC1", 1, 0},   {0x74, 1, "DELTAC2", 1, 0},  {0x75, 1, "DELTAC3", 1, 0},
    {0x76, 1, "SROUND", 1, 0},    {0x77, 1, "S45ROUND", 1, 0}, {0x78, 1, "JROT", 2, 0},
    {0x79, 1, "JROF", 2, 0},      {0x7A, 1, "ROFF", 0, 0},     {0x7C, 1, "RUTG", 0, 0},
    {0x7D, 1, "RDTG", 0, 0},      {0x7E, 1, "SANGW", 1, 0},    {0x7F, 1, "AA", 1, 0},
    {0x80, 1, "FLIPPT", 0, 0},    {0x81, 1, "FLIPRGON", 2, 0}, {0x82, 1, "FLIPRGOFF", 2, 0},
    {0x85, 1, "SCANCTRL", 1, 0},  {0x86, 2, "SDPVTL", 2, 0},   {0x88, 1, "GETINFO", 1, 1},
    {0x89, 1, "IDEF", 1, 0},      {0x8A, 1, "ROLL", 3, 3},     {0x8B, 1, "MAX", 2, 1},
    {0x8C, 1, "MIN", 2, 1},       {0x8D, 1, "SCANTYPE", 1, 0}, {0x8E, 1, "INSTCTRL", 2, 0},
    // 0x90 - 0xAF: undefined
    {0xB0, 1, "PUSHB", 0, 1},     {0xB1, 1, "PUSHB", 0, 2},    {0xB2, 1, "PUSHB", 0, 3},
    {0xB3, 1, "PUSHB", 0, 4},     {0xB4, 1, "PUSHB", 0, 5},    {0xB5, 1, "PUSHB", 0, 6},
    {0xB6, 1, "PUSHB", 0, 7},     {0xB7, 1, "PUSHB", 0, 8},
    {0xB8, 1, "PUSHW", 0, 1},     {0xB9, 1, "PUSHW", 0, 2},    {0xBA, 1, "PUSHW", 0, 3},
    {0xBB, 1, "PUSHW", 0, 4},     {0xBC, 1, "PUSHW", 0, 5},    {0xBD, 1, "PUSHW", 0, 6},
    {0xBE, 1, "PUSHW", 0, 7},     {0xBF, 1, "PUSHW", 0, 8},
    {0xC0, 32, "MDRP", 1, 0},     {0xE0, 32, "MIRP", 2, 0},
};
// clang-format on

// Inline data: NPUSHB and NPUSHW read their count, PUSHB[n] n + 1 bytes and
// PUSHW[n] n + 1 words.
constexpr OB_Int8 Length(int op) {
  if (op == kOpNPUSHB) return -1;
  if (op == kOpNPUSHW) return -2;
  if (op >= kOpPUSHB && op < kOpPUSHW) return static_cast<OB_Int8>(op - kOpPUSHB + 2);
  if (op >= kOpPUSHW && op < kOpPUSHW + 8) return static_cast<OB_Int8>(2 * (op - kOpPUSHW) + 3);
  return 1;
}

struct Table {
  Opcode entries[256];
};

constexpr Table Make() {
  Table table{};
  for (int op = 0; op < 256; op++) table.entries[op] = Opcode{nullptr, Length(op), 0, 0};
  for (const Run& run : kRuns)
    for (int op = run.first; op < run.first + run.count; op++) {
      table.entries[op].name = run.name;
      table.entries[op].pops = run.pops;
      table.entries[op].pushes = run.pushes;
    }
  return table;
}

inline constexpr Table kTable = Make();

}  // namespace opcode_table

inline constexpr const Opcode (&kOpcodes)[256] = opcode_table::kTable.entries;

constexpr bool IsDefined(OB_Byte op) { return kOpcodes[op].name != nullptr; }

// Byte length of the instruction at code[0] with its inline data, where
// `available` bytes start at code[0] (at least 1); 0 when the count byte of
// NPUSHB or NPUSHW lies beyond them. The length may exceed `available`.
constexpr OB_UInt32 InstructionLength(const OB_Byte* code, OB_UInt64 available) {
  const OB_Int8 length = kOpcodes[code[0]].length;
  if (length > 0) return static_cast<OB_UInt32>(length);
  if (available < 2) return 0;
  return 2 + static_cast<OB_UInt32>(-length) * code[1];
}

}  // namespace tt

#endif
