// Streams: the same bytes read through a memory stream, a file stream and a
// host-filled stream give the same results; bounds are refused with the stream
// error, without wrapping; frame buffers are neither leaked nor freed twice.
#include <stdio.h>
#include <string.h>
#include <unistd.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/build_config.h"
#include "engine/stream_internal.h"
#include "ombrel/errors.h"
#include "ombrel/ombrel.h"
#include "support/test_memory.h"

namespace {

constexpr OB_Error kBad = OB_Err_Invalid_Stream_Operation;

enum class Kind { Memory, File, CachedFile, Host };

std::string KindName(const testing::TestParamInfo<Kind>& info) {
  switch (info.param) {
    case Kind::Memory:
      return "Memory";
    case Kind::File:
      return "File";
    case Kind::CachedFile:
      return "CachedFile";
    case Kind::Host:
      return "Host";
  }
  return "?";
}

std::string WriteTempFile(const std::vector<OB_Byte>& bytes) {
  static int serial = 0;
  std::string path = testing::TempDir() + "ombrel_stream_" + std::to_string(getpid()) + "_" +
                     std::to_string(serial++);
  FILE* f = fopen(path.c_str(), "wb");
  EXPECT_NE(f, nullptr);
  if (f) {
    if (!bytes.empty()) fwrite(bytes.data(), 1, bytes.size(), f);
    fclose(f);
  }
  return path;
}

// A host's own stream: reads from a vector held in descriptor.
OB_UInt32 HostRead(OB_Stream stream, OB_UInt32 offset, OB_Byte* buffer, OB_UInt32 count) {
  auto* data = static_cast<std::vector<OB_Byte>*>(stream->descriptor);
  if (count == 0) return 0;
  if (offset >= data->size()) return 0;
  OB_UInt32 n = static_cast<OB_UInt32>(data->size()) - offset;
  if (n > count) n = count;
  memcpy(buffer, data->data() + offset, n);
  return n;
}
int g_host_closed = 0;
void HostClose(OB_Stream) { g_host_closed++; }

// One stream of the chosen kind over bytes, with a counting memory object for the
// frame buffers (leaks fail the test).
class StreamOver {
 public:
  StreamOver(Kind kind, std::vector<OB_Byte> bytes) : kind_(kind), bytes_(std::move(bytes)) {
    memset(&cached_, 0, sizeof cached_);
    switch (kind) {
      case Kind::Memory:
        OB_Stream_InitMemory(&stream_, bytes_.data(), static_cast<OB_UInt32>(bytes_.size()));
        break;
      case Kind::File:
        path_ = WriteTempFile(bytes_);
        EXPECT_EQ(OB_New_Stream(&stream_, path_.c_str()), 0);
        break;
      case Kind::CachedFile:
        path_ = WriteTempFile(bytes_);
        EXPECT_EQ(OB_New_CachedFileStream(&cached_, path_.c_str()), 0);
        break;
      case Kind::Host:
        stream_.size = static_cast<OB_UInt32>(bytes_.size());
        stream_.descriptor = &bytes_;
        stream_.read = HostRead;
        stream_.close = HostClose;
        break;
    }
    stream_.memory = mem_.memory();
  }
  ~StreamOver() {
    OB_Stream_CloseFrame(&stream_);
    OB_Done_Stream(&stream_);
    if (!path_.empty()) unlink(path_.c_str());
  }
  OB_Stream get() { return &stream_; }
  obtest::TestMemory& mem() { return mem_; }
  Kind kind() const { return kind_; }

 private:
  Kind kind_;
  std::vector<OB_Byte> bytes_;
  std::string path_;
  obtest::TestMemory mem_;
  OB_CachedFileStreamRec cached_;  // the stream record leads it
  OB_StreamRec& stream_ = cached_.stream;
};

std::vector<OB_Byte> Pattern(size_t n) {
  std::vector<OB_Byte> bytes(n);
  for (size_t i = 0; i < n; i++) bytes[i] = static_cast<OB_Byte>(i * 37 + 0x81);
  return bytes;
}

void PrintTo(Kind kind, std::ostream* os) {
  *os << KindName(testing::TestParamInfo<Kind>(kind, 0));
}

class StreamTest : public testing::TestWithParam<Kind> {};

INSTANTIATE_TEST_SUITE_P(Kinds, StreamTest,
                         testing::Values(Kind::Memory, Kind::File, Kind::CachedFile, Kind::Host),
                         KindName);

TEST_P(StreamTest, PositionsWithinAndPastTheEnd) {
  StreamOver s(GetParam(), Pattern(10));
  OB_Stream st = s.get();
  EXPECT_EQ(st->size, 10u);
  EXPECT_EQ(OB_Stream_SetPos(st, 10), 0);
  EXPECT_EQ(OB_Stream_GetPos(st), 10u);
  // A memory stream refuses a position past its end; a read entry may position
  // anywhere, and the first read there fails.
  const bool memory = GetParam() == Kind::Memory;
  EXPECT_EQ(OB_Stream_SetPos(st, 11), memory ? kBad : 0);
  OB_Error error = -1;
  EXPECT_EQ(OB_Stream_FetchByte(st, &error), 0);
  EXPECT_EQ(error, kBad);

  EXPECT_EQ(OB_Stream_SetPos(st, 4), 0);
  EXPECT_EQ(OB_Stream_Advance(st, -1), kBad);
  EXPECT_EQ(OB_Stream_SetPos(st, 4), 0);
  EXPECT_EQ(OB_Stream_Advance(st, 6), 0);
  EXPECT_EQ(OB_Stream_GetPos(st), 10u);
  EXPECT_EQ(OB_Stream_Advance(st, 0x7FFFFFFF), memory ? kBad : 0);
}

TEST_P(StreamTest, SkipDoesNotWrapThePosition) {
  StreamOver s(GetParam(), Pattern(10));
  OB_Stream st = s.get();
  if (GetParam() == Kind::Memory) {
    EXPECT_EQ(OB_Stream_SetPos(st, 8), 0);
    EXPECT_EQ(OB_Stream_Advance(st, 0x7FFFFFFF), kBad);
    return;
  }
  // Far past the end of a file is a valid position; a skip from there that would
  // pass 4 GB is refused instead of landing back at the start.
  ASSERT_EQ(OB_Stream_SetPos(st, 0xFFFFFFF0u), 0);
  EXPECT_EQ(OB_Stream_Advance(st, 0x20), kBad);
  EXPECT_EQ(OB_Stream_GetPos(st), 0xFFFFFFF0u);
}

TEST_P(StreamTest, ReadBytesAtBounds) {
  const std::vector<OB_Byte> bytes = Pattern(10);
  StreamOver s(GetParam(), bytes);
  OB_Stream st = s.get();
  OB_Byte buf[16];
  EXPECT_EQ(OB_Stream_ReadBytesAt(st, 10, buf, 0), kBad);  // at the end, even for 0 bytes
  EXPECT_EQ(OB_Stream_ReadBytesAt(st, 3, buf, 4), 0);
  EXPECT_EQ(memcmp(buf, bytes.data() + 3, 4), 0);
  EXPECT_EQ(OB_Stream_GetPos(st), 7u);
  // A short read delivers what there is, moves past it and still fails.
  memset(buf, 0, sizeof buf);
  EXPECT_EQ(OB_Stream_ReadBytesAt(st, 8, buf, 4), kBad);
  EXPECT_EQ(memcmp(buf, bytes.data() + 8, 2), 0);
  EXPECT_EQ(OB_Stream_GetPos(st), 10u);
  EXPECT_EQ(OB_Stream_SetPos(st, 6), 0);
  EXPECT_EQ(OB_Stream_ReadBytes(st, buf, 4), 0);
  EXPECT_EQ(memcmp(buf, bytes.data() + 6, 4), 0);
}

TEST_P(StreamTest, ReadUpToReadsWhatIsThere) {
  const std::vector<OB_Byte> bytes = Pattern(10);
  StreamOver s(GetParam(), bytes);
  OB_Stream st = s.get();
  OB_Byte buf[16];
  ASSERT_EQ(OB_Stream_SetPos(st, 7), 0);
  EXPECT_EQ(OB_Stream_ReadUpTo(st, buf, 16), 3u);
  EXPECT_EQ(memcmp(buf, bytes.data() + 7, 3), 0);
  EXPECT_EQ(OB_Stream_GetPos(st), 10u);
  EXPECT_EQ(OB_Stream_ReadUpTo(st, buf, 16), 0u);
}

TEST_P(StreamTest, FetchReaders) {
  const std::vector<OB_Byte> bytes = {0x12, 0x34, 0x56, 0x78, 0xFF, 0xFF, 0xFE, 0x80, 0x01};
  StreamOver s(GetParam(), bytes);
  OB_Stream st = s.get();
  struct Case {
    const char* name;
    OB_UInt32 pos;
    OB_Int64 expect;  // as the reader returns it
    OB_Int64 (*read)(OB_Stream, OB_Error*);
  } cases[] = {
      {"Byte", 0, 0x12,
       [](OB_Stream t, OB_Error* e) -> OB_Int64 { return OB_Stream_FetchByte(t, e); }},
      {"BE16", 0, 0x1234,
       [](OB_Stream t, OB_Error* e) -> OB_Int64 { return OB_Stream_FetchBE16(t, e); }},
      {"LE16", 0, 0x3412,
       [](OB_Stream t, OB_Error* e) -> OB_Int64 { return OB_Stream_FetchLE16(t, e); }},
      {"BE24", 0, 0x123456,
       [](OB_Stream t, OB_Error* e) -> OB_Int64 { return OB_Stream_FetchBE24(t, e); }},
      {"BE24 negative", 4, -2,
       [](OB_Stream t, OB_Error* e) -> OB_Int64 { return OB_Stream_FetchBE24(t, e); }},
      {"LE24 negative", 5, -0x7F0101,
       [](OB_Stream t, OB_Error* e) -> OB_Int64 { return OB_Stream_FetchLE24(t, e); }},
      {"BE32", 0, 0x12345678,
       [](OB_Stream t, OB_Error* e) -> OB_Int64 { return OB_Stream_FetchBE32(t, e); }},
      {"LE32", 0, 0x78563412,
       [](OB_Stream t, OB_Error* e) -> OB_Int64 { return OB_Stream_FetchLE32(t, e); }},
      {"BE32 high", 4, 0xFFFFFE80,
       [](OB_Stream t, OB_Error* e) -> OB_Int64 { return OB_Stream_FetchBE32(t, e); }},
  };
  const OB_Byte widths[] = {1, 2, 2, 3, 3, 3, 4, 4, 4};
  int i = 0;
  for (const Case& c : cases) {
    ASSERT_EQ(OB_Stream_SetPos(st, c.pos), 0);
    OB_Error error = -1;
    EXPECT_EQ(c.read(st, &error), c.expect) << c.name;
    EXPECT_EQ(error, 0) << c.name;
    EXPECT_EQ(OB_Stream_GetPos(st), c.pos + widths[i++]) << c.name;
  }
  // Each reader needs its whole width before the end: one byte short fails with
  // 0, and exactly enough succeeds.
  struct Edge {
    OB_UInt32 width;
    OB_Int64 (*read)(OB_Stream, OB_Error*);
  } edges[] = {{1, cases[0].read}, {2, cases[1].read}, {2, cases[2].read}, {3, cases[3].read},
               {3, cases[5].read}, {4, cases[6].read}, {4, cases[7].read}};
  const OB_UInt32 size = static_cast<OB_UInt32>(bytes.size());
  for (const Edge& e : edges) {
    OB_Error error = -1;
    ASSERT_EQ(OB_Stream_SetPos(st, size - e.width + 1), 0);
    EXPECT_EQ(e.read(st, &error), 0) << e.width;
    EXPECT_EQ(error, kBad) << e.width;
    ASSERT_EQ(OB_Stream_SetPos(st, size - e.width), 0);
    e.read(st, &error);
    EXPECT_EQ(error, 0) << e.width;
    EXPECT_EQ(OB_Stream_GetPos(st), size);
  }
}

TEST_P(StreamTest, FramesAndTakeReaders) {
  const std::vector<OB_Byte> bytes = {0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09, 0x0A};
  StreamOver s(GetParam(), bytes);
  OB_Stream st = s.get();
  ASSERT_EQ(OB_Stream_SetPos(st, 1), 0);
  ASSERT_EQ(OB_Stream_OpenFrame(st, 8), 0);
  EXPECT_EQ(OB_Stream_GetPos(st), 9u);
  EXPECT_EQ(st->limit - st->cursor, 8);
  EXPECT_EQ(OB_Frame_TakeBE16(st), 0x0203);
  EXPECT_EQ(OB_Frame_TakeLE16(st), 0x0504);
  EXPECT_EQ(OB_Frame_TakeByte(st), 0x06);
  // Three bytes left: a 32-bit read gives 0 and leaves the cursor.
  OB_Byte* before = st->cursor;
  EXPECT_EQ(OB_Frame_TakeBE32(st), 0u);
  EXPECT_EQ(OB_Frame_TakeLE32(st), 0u);
  EXPECT_EQ(st->cursor, before);
  EXPECT_EQ(OB_Frame_TakeLE24(st), 0x090807u);
  EXPECT_EQ(OB_Frame_TakeByte(st), 0);
  EXPECT_EQ(OB_Frame_TakeBE16(st), 0);
  OB_Stream_CloseFrame(st);
  EXPECT_EQ(st->cursor, nullptr);
  EXPECT_EQ(st->limit, nullptr);
  EXPECT_EQ(s.mem().live, 0);
  // Without a frame the take readers answer 0.
  EXPECT_EQ(OB_Frame_TakeBE32(st), 0u);

  ASSERT_EQ(OB_Stream_SetPos(st, 0), 0);
  ASSERT_EQ(OB_Stream_OpenFrame(st, 10), 0);
  EXPECT_EQ(OB_Frame_TakeBE24(st), 0x010203u);
  EXPECT_EQ(OB_Frame_TakeBE32(st), 0x04050607u);
  OB_Stream_CloseFrame(st);
}

TEST_P(StreamTest, FrameBounds) {
  StreamOver s(GetParam(), Pattern(10));
  OB_Stream st = s.get();
  struct Case {
    OB_UInt32 pos, count;
    OB_Error expect;
  } cases[] = {
      {0, 10, 0},
      {4, 6, 0},
      {10, 0, kBad},           // at the end, even for 0 bytes
      {4, 7, kBad},            // one byte too many
      {4, 0xFFFFFFFFu, kBad},  // pos + count wraps to 3
      {4, 0xFFFFFFFDu, kBad},  // pos + count wraps to 1
  };
  for (const Case& c : cases) {
    ASSERT_EQ(OB_Stream_SetPos(st, c.pos), 0);
    const long calls = s.mem().calls;
    EXPECT_EQ(OB_Stream_OpenFrame(st, c.count), c.expect) << c.pos << "+" << c.count;
    if (c.expect) {
      EXPECT_EQ(st->cursor, nullptr);
      // Refused before any buffer is asked for.
      EXPECT_EQ(s.mem().calls, calls);
    }
    OB_Stream_CloseFrame(st);
  }
}

TEST_P(StreamTest, TakeFrameHandsTheBlockOver) {
  const std::vector<OB_Byte> bytes = Pattern(10);
  StreamOver s(GetParam(), bytes);
  OB_Stream st = s.get();
  OB_Byte* block = nullptr;
  ASSERT_EQ(OB_Stream_SetPos(st, 2), 0);
  ASSERT_EQ(OB_Stream_TakeFrame(st, 5, &block), 0);
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(memcmp(block, bytes.data() + 2, 5), 0);
  EXPECT_EQ(st->cursor, nullptr);
  EXPECT_EQ(st->limit, nullptr);
  if (GetParam() != Kind::Memory) {
    EXPECT_EQ(st->base, nullptr);  // the stream no longer holds the block
    EXPECT_EQ(s.mem().live, 1);
  }
  // Closing a frame afterwards must not free the block the caller holds.
  OB_Stream_CloseFrame(st);
  EXPECT_EQ(memcmp(block, bytes.data() + 2, 5), 0);
  OB_Stream_FreeExtracted(st, &block);
  EXPECT_EQ(block, nullptr);
  EXPECT_EQ(s.mem().live, 0);

  block = reinterpret_cast<OB_Byte*>(1);
  EXPECT_EQ(OB_Stream_TakeFrame(st, 20, &block), kBad);
  EXPECT_EQ(block, nullptr);
}

TEST(Stream, FileFrameOutOfMemory) {
  StreamOver s(Kind::File, Pattern(10));
  OB_Stream st = s.get();
  s.mem().FailNth(1);
  EXPECT_EQ(OB_Stream_OpenFrame(st, 4), OB_Err_Out_Of_Memory);
  EXPECT_EQ(st->cursor, nullptr);
  EXPECT_EQ(OB_Stream_GetPos(st), 0u);
  EXPECT_EQ(OB_Stream_OpenFrame(st, 4), 0);
  OB_Stream_CloseFrame(st);
}

// The record of the field-table tests: every destination width.
struct Fields {
  OB_Int16 s16;
  OB_UInt16 u16;
  OB_Int32 s32;
  OB_UInt32 u32;
  OB_Byte u8;
  OB_Int8 s8;
  OB_Byte run[3];
  OB_Int32 s24;
  OB_UInt32 u24;
  OB_Int16 narrowed;  // a 32-bit value stored in 16 bits
  OB_Int32 widened;   // a 16-bit signed value stored in 32 bits
};

TEST_P(StreamTest, FieldTableStoresEachOperation) {
  const std::vector<OB_Byte> bytes = {
      0x80, 0x00,              // SHORT_BE -> -32768
      0x34, 0x12,              // USHORT_LE -> 0x1234
      0xFE, 0xFF, 0xFF, 0xFF,  // LONG_LE -> -2
      0x89, 0xAB, 0xCD, 0xEF,  // ULONG_BE
      0xF0,                    // BYTE
      0xF0,                    // CHAR -> -16
      'a',  'b',  'c',         // BYTES
      0xEE, 0xEE,              // SKIP 2
      0xFF, 0xFF, 0xFE,        // OFF3_BE -> -2
      0x01, 0x02, 0x83,        // UOFF3_LE -> 0x830201
      0x00, 0x01, 0x23, 0x45,  // ULONG_BE into 16 bits -> 0x2345
      0xFF, 0x9C,              // SHORT_BE into 32 bits -> -100
  };
  const OB_Frame_Field table[] = {
      OB_FRAME_START(31),
      OB_FRAME_FIELD(OB_FRAME_OP_SHORT_BE, Fields, s16),
      OB_FRAME_FIELD(OB_FRAME_OP_USHORT_LE, Fields, u16),
      OB_FRAME_FIELD(OB_FRAME_OP_LONG_LE, Fields, s32),
      OB_FRAME_FIELD(OB_FRAME_OP_ULONG_BE, Fields, u32),
      OB_FRAME_FIELD(OB_FRAME_OP_BYTE, Fields, u8),
      OB_FRAME_FIELD(OB_FRAME_OP_CHAR, Fields, s8),
      OB_FRAME_BYTES(Fields, run),
      OB_FRAME_SKIP(2),
      OB_FRAME_FIELD(OB_FRAME_OP_OFF3_BE, Fields, s24),
      OB_FRAME_FIELD(OB_FRAME_OP_UOFF3_LE, Fields, u24),
      OB_FRAME_FIELD(OB_FRAME_OP_ULONG_BE, Fields, narrowed),
      OB_FRAME_FIELD(OB_FRAME_OP_SHORT_BE, Fields, widened),
      OB_FRAME_END,
  };
  StreamOver s(GetParam(), bytes);
  Fields f;
  memset(&f, 0x55, sizeof f);
  ASSERT_EQ(OB_Stream_ReadFieldTable(s.get(), table, &f), 0);
  EXPECT_EQ(f.s16, -32768);
  EXPECT_EQ(f.u16, 0x1234);
  EXPECT_EQ(f.s32, -2);
  EXPECT_EQ(f.u32, 0x89ABCDEFu);
  EXPECT_EQ(f.u8, 0xF0);
  EXPECT_EQ(f.s8, -16);
  EXPECT_EQ(memcmp(f.run, "abc", 3), 0);
  EXPECT_EQ(f.s24, -2);
  EXPECT_EQ(f.u24, 0x830201u);
  EXPECT_EQ(f.narrowed, 0x2345);
  EXPECT_EQ(f.widened, -100);
  // The table's own frame is closed again.
  EXPECT_EQ(s.get()->cursor, nullptr);
  EXPECT_EQ(OB_Stream_GetPos(s.get()), 31u);
  EXPECT_EQ(s.mem().live, 0);
}

TEST_P(StreamTest, FieldTableSmallRecordAndEnds) {
  // {start 6}, {signed BE16 -> 16 bits at 0}, {BE32 -> 32 bits at 4}, {end}.
  const std::vector<OB_Byte> bytes = {0x80, 0x00, 0x00, 0x00, 0x00, 0x01, 0x77};
  StreamOver s(GetParam(), bytes);
  OB_Stream st = s.get();
  struct {
    OB_Int16 a;
    OB_Int16 pad;
    OB_UInt32 b;
  } rec = {0, 0x5555, 0};
  const OB_Frame_Field table[] = {{4, 0, 6}, {13, 2, 0}, {16, 4, 4}, {0, 0, 0}};
  ASSERT_EQ(OB_Stream_ReadFieldTable(st, table, &rec), 0);
  EXPECT_EQ(rec.a, -32768);
  EXPECT_EQ(rec.pad, 0x5555);
  EXPECT_EQ(rec.b, 1u);
  EXPECT_EQ(st->cursor, nullptr);
  EXPECT_EQ(s.mem().live, 0);

  // Every operation outside the table's set ends it, 0 included.
  for (OB_Byte op : {0, 1, 3, 5, 6, 7, 10, 11, 26, 255}) {
    rec.a = 7;
    const OB_Frame_Field ends[] = {{4, 0, 2}, {op, 2, 0}, {13, 2, 0}, {0, 0, 0}};
    ASSERT_EQ(OB_Stream_SetPos(st, 0), 0);
    EXPECT_EQ(OB_Stream_ReadFieldTable(st, ends, &rec), 0) << int(op);
    EXPECT_EQ(rec.a, 7) << int(op);
    EXPECT_EQ(st->cursor, nullptr);
  }
  EXPECT_EQ(OB_Stream_ReadFieldTable(st, nullptr, &rec), OB_Err_Invalid_Argument);
  EXPECT_EQ(OB_Stream_ReadFieldTable(nullptr, table, &rec), OB_Err_Invalid_Argument);
}

TEST_P(StreamTest, FieldTableFailuresCloseTheirFrame) {
  StreamOver s(GetParam(), Pattern(10));
  OB_Stream st = s.get();
  OB_Byte rec[16] = {};
  struct Case {
    const char* name;
    OB_Frame_Field table[4];
  } cases[] = {
      {"byte run past the frame", {{4, 0, 4}, {24, 5, 0}, {0, 0, 0}}},
      {"skip past the frame", {{4, 0, 4}, {25, 5, 0}, {0, 0, 0}}},
      {"value past the frame", {{4, 0, 3}, {16, 4, 0}, {0, 0, 0}}},
      {"frame past the end", {{4, 0, 11}, {8, 1, 0}, {0, 0, 0}}},
      {"second frame past the end", {{4, 0, 4}, {4, 0, 7}, {0, 0, 0}}},
  };
  for (const Case& c : cases) {
    ASSERT_EQ(OB_Stream_SetPos(st, 0), 0);
    EXPECT_EQ(OB_Stream_ReadFieldTable(st, c.table, rec), kBad) << c.name;
    EXPECT_EQ(st->cursor, nullptr) << c.name;
    EXPECT_EQ(s.mem().live, 0) << c.name;
  }
}

TEST_P(StreamTest, FieldTableReadsOnInTheCallersFrame) {
  const std::vector<OB_Byte> bytes = {0x00, 0x05, 0x00, 0x07, 0x09};
  StreamOver s(GetParam(), bytes);
  OB_Stream st = s.get();
  ASSERT_EQ(OB_Stream_OpenFrame(st, 5), 0);
  EXPECT_EQ(OB_Frame_TakeBE16(st), 5);
  OB_UInt16 v = 0;
  const OB_Frame_Field table[] = {{12, 2, 0}, {0, 0, 0}};
  ASSERT_EQ(OB_Stream_ReadFieldTable(st, table, &v), 0);
  EXPECT_EQ(v, 7);
  // The caller's frame stays open, its cursor past what the table read.
  ASSERT_NE(st->cursor, nullptr);
  EXPECT_EQ(OB_Frame_TakeByte(st), 9);
  OB_Stream_CloseFrame(st);
  EXPECT_EQ(s.mem().live, 0);
}

// Memory, file and host streams replay one sequence of reads over a real font and
// log every answer; the logs must be equal.
std::vector<OB_Byte> ReadFile(const char* path) {
  std::vector<OB_Byte> bytes;
  FILE* f = fopen(path, "rb");
  if (!f) return bytes;
  OB_Byte buf[65536];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, f)) > 0) bytes.insert(bytes.end(), buf, buf + n);
  fclose(f);
  return bytes;
}

struct TableRecord {
  OB_UInt32 tag, checksum, offset, length;
};

std::vector<OB_Int64> ReplayDirectory(Kind kind, const std::vector<OB_Byte>& bytes) {
  static const OB_Frame_Field kHeader[] = {OB_FRAME_START(12),
                                           {OB_FRAME_OP_ULONG_BE, 4, 0},
                                           {OB_FRAME_OP_USHORT_BE, 4, 4},
                                           OB_FRAME_SKIP(6),
                                           OB_FRAME_END};
  static const OB_Frame_Field kRecord[] = {
      OB_FRAME_START(16),
      OB_FRAME_FIELD(OB_FRAME_OP_ULONG_BE, TableRecord, tag),
      OB_FRAME_FIELD(OB_FRAME_OP_ULONG_BE, TableRecord, checksum),
      OB_FRAME_FIELD(OB_FRAME_OP_ULONG_BE, TableRecord, offset),
      OB_FRAME_FIELD(OB_FRAME_OP_ULONG_BE, TableRecord, length),
      OB_FRAME_END};
  StreamOver s(kind, bytes);
  OB_Stream st = s.get();
  std::vector<OB_Int64> log;
  OB_UInt32 header[2] = {};
  log.push_back(OB_Stream_ReadFieldTable(st, kHeader, header));
  log.push_back(header[0]);
  log.push_back(header[1]);
  std::vector<TableRecord> records;
  for (OB_UInt32 i = 0; i < header[1]; i++) {
    TableRecord r = {};
    log.push_back(OB_Stream_ReadFieldTable(st, kRecord, &r));
    log.insert(log.end(), {r.tag, r.checksum, r.offset, r.length});
    records.push_back(r);
  }
  // Into every table: its first 32-bit value by fetch and by frame, and the
  // frame over the whole table (refused when it runs past the file).
  for (const TableRecord& r : records) {
    OB_Error error = -1;
    log.push_back(OB_Stream_SetPos(st, r.offset));
    log.push_back(OB_Stream_FetchBE32(st, &error));
    log.push_back(error);
    log.push_back(OB_Stream_SetPos(st, r.offset));
    log.push_back(OB_Stream_OpenFrame(st, r.length));
    OB_UInt32 sum = 0;
    while (st->cursor && st->limit - st->cursor >= 4) sum += OB_Frame_TakeBE32(st);
    log.push_back(sum);
    OB_Stream_CloseFrame(st);
    log.push_back(OB_Stream_GetPos(st));
  }
  // Past the end.
  log.push_back(OB_Stream_SetPos(st, st->size - 1));
  OB_Error error = -1;
  log.push_back(OB_Stream_FetchBE16(st, &error));
  log.push_back(error);
  log.push_back(OB_Stream_OpenFrame(st, 2));
  OB_Stream_CloseFrame(st);
  EXPECT_EQ(s.mem().live, 0);
  return log;
}

TEST(Stream, MemoryFileAndHostStreamsAgreeOnARealFont) {
  const char* path = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
  const std::vector<OB_Byte> bytes = ReadFile(path);
  ASSERT_GT(bytes.size(), 12u) << path;
  const std::vector<OB_Int64> memory = ReplayDirectory(Kind::Memory, bytes);
  EXPECT_EQ(ReplayDirectory(Kind::File, bytes), memory);
  EXPECT_EQ(ReplayDirectory(Kind::CachedFile, bytes), memory);
  EXPECT_EQ(ReplayDirectory(Kind::Host, bytes), memory);

  // Against a plain decode of the bytes: version, table count and the records.
  auto be32 = [&](size_t at) {
    return OB_UInt32(bytes[at]) << 24 | OB_UInt32(bytes[at + 1]) << 16 |
           OB_UInt32(bytes[at + 2]) << 8 | bytes[at + 3];
  };
  const OB_UInt32 num_tables = OB_UInt32(bytes[4]) << 8 | bytes[5];
  ASSERT_GE(memory.size(), 3 + 5 * size_t(num_tables));
  EXPECT_EQ(memory[0], 0);
  EXPECT_EQ(memory[1], be32(0));
  EXPECT_EQ(memory[2], num_tables);
  for (OB_UInt32 i = 0; i < num_tables; i++) {
    for (int k = 0; k < 4; k++)
      EXPECT_EQ(memory[3 + 5 * i + 1 + k], be32(12 + 16 * i + 4 * k)) << i;
  }
  // The last entries: a 16-bit fetch and a 2-byte frame at size - 1 both fail.
  EXPECT_EQ(memory.end()[-3], 0);
  EXPECT_EQ(memory.end()[-1], kBad);
  EXPECT_EQ(memory.end()[-2], kBad);
}

TEST(Stream, NewStreamOpensAndCloses) {
  EXPECT_EQ(OB_New_Stream(nullptr, "x"), OB_Err_Invalid_Stream_Handle);
  OB_StreamRec st;
  memset(&st, 0, sizeof st);
  EXPECT_EQ(OB_New_Stream(&st, "/nonexistent/ombrel/font.ttf"), OB_Err_Cannot_Open_Resource);
  EXPECT_EQ(OB_New_Stream(&st, nullptr), OB_Err_Cannot_Open_Resource);

  const std::vector<OB_Byte> bytes = Pattern(1000);
  const std::string path = WriteTempFile(bytes);
  ASSERT_EQ(OB_New_Stream(&st, path.c_str()), 0);
  EXPECT_EQ(st.size, 1000u);
  EXPECT_EQ(st.pos, 0u);
  EXPECT_EQ(st.pathname, path.c_str());
  EXPECT_NE(st.descriptor, nullptr);
  EXPECT_EQ(st.base, nullptr);
  EXPECT_EQ(st.read, OB_FileStream_Read);
  EXPECT_EQ(st.close, OB_FileStream_Close);
  OB_Done_Stream(&st);
  EXPECT_EQ(st.descriptor, nullptr);
  EXPECT_EQ(st.size, 0u);
  unlink(path.c_str());

  // A memory stream has no close entry: done leaves it as it is.
  OB_Stream_InitMemory(&st, bytes.data(), 10);
  OB_Done_Stream(&st);
  EXPECT_EQ(st.size, 10u);
  OB_Done_Stream(nullptr);

  // A host stream's own close entry runs.
  g_host_closed = 0;
  { StreamOver host(Kind::Host, Pattern(4)); }
  EXPECT_EQ(g_host_closed, 1);
}

TEST(Stream, FileReadSeeksAsTheLevelDoes) {
  // Move the file behind the stream's back: the current level trusts the stream
  // position and reads on from where the file is; the older levels always seek.
  const std::vector<OB_Byte> bytes = Pattern(16);
  StreamOver s(Kind::File, bytes);
  OB_Stream st = s.get();
  ASSERT_EQ(fseek(static_cast<FILE*>(st->descriptor), 5, SEEK_SET), 0);
  OB_Byte b = 0;
  EXPECT_EQ(OB_FileStream_Read(st, 0, &b, 1), 1u);
  EXPECT_EQ(b, ombrel::build::kCurrent ? bytes[5] : bytes[0]);
  // A different offset always seeks.
  EXPECT_EQ(OB_FileStream_Read(st, 9, &b, 1), 1u);
  EXPECT_EQ(b, bytes[9]);
}

// ---- the cached file stream ----------------------------------------------------------

constexpr OB_UInt32 kBlock = OB_FILE_CACHE_BLOCK_SIZE;

TEST(CachedFileStream, OpensAsAFileStreamWithItsOwnReadEntry) {
  OB_CachedFileStreamRec cached;
  memset(&cached, 0, sizeof cached);
  EXPECT_EQ(OB_New_CachedFileStream(nullptr, "x"), OB_Err_Invalid_Stream_Handle);
  EXPECT_EQ(OB_New_CachedFileStream(&cached, "/nonexistent/ombrel/font.ttf"),
            OB_Err_Cannot_Open_Resource);
  const std::string path = WriteTempFile(Pattern(1000));
  ASSERT_EQ(OB_New_CachedFileStream(&cached, path.c_str()), 0);
  EXPECT_EQ(cached.stream.size, 1000u);
  EXPECT_NE(cached.stream.descriptor, nullptr);
  EXPECT_EQ(cached.stream.pathname, path.c_str());
  EXPECT_EQ(cached.stream.read, OB_CachedFileStream_Read);
  EXPECT_EQ(cached.stream.close, OB_FileStream_Close);
  OB_Done_Stream(&cached.stream);
  EXPECT_EQ(cached.stream.descriptor, nullptr);
  OB_Byte b = 0;
  EXPECT_EQ(OB_CachedFileStream_Read(&cached.stream, 0, &b, 1), 0u);
  unlink(path.c_str());
}

// Every read, at offsets and lengths around block boundaries and the end of the
// file, returns what the plain file read entry returns. Files shorter than a block,
// of whole blocks and of blocks and a piece; reads in a scattered order so that
// blocks are replaced.
TEST(CachedFileStream, ReadsTheSameBytesAsThePlainEntry) {
  for (size_t size : {size_t{1}, size_t{100}, size_t{kBlock}, size_t{3 * kBlock + 17},
                      size_t{(OB_FILE_CACHE_BLOCKS + 3) * kBlock + 5}}) {
    const std::vector<OB_Byte> bytes = Pattern(size);
    StreamOver plain(Kind::File, bytes);
    StreamOver cached(Kind::CachedFile, bytes);
    std::vector<OB_UInt32> offsets;
    for (OB_UInt64 at = 0; at <= size + kBlock; at += kBlock)
      for (OB_Int64 d : {-3, -1, 0, 1, 2})
        if (OB_Int64(at) + d >= 0) offsets.push_back(static_cast<OB_UInt32>(OB_Int64(at) + d));
    offsets.push_back(static_cast<OB_UInt32>(size - 1));
    offsets.push_back(0xFFFFFFF0u);
    // Scatter: every offset from both ends of the list in turn, twice over.
    std::vector<OB_UInt32> order;
    for (int pass = 0; pass < 2; pass++)
      for (size_t i = 0, j = offsets.size(); i < j; i++) {
        order.push_back(offsets[i]);
        if (i != --j) order.push_back(offsets[j]);
      }
    for (OB_UInt32 offset : order)
      for (OB_UInt32 count :
           {1u, 2u, 3u, 4u, 100u, kBlock - 1, kBlock, kBlock + 1, 2 * kBlock + 3}) {
        std::vector<OB_Byte> want(count, 0xEE), got(count, 0xEE);
        const OB_UInt32 n_want = OB_FileStream_Read(plain.get(), offset, want.data(), count);
        plain.get()->pos = offset + n_want;
        const OB_UInt32 n_got = OB_CachedFileStream_Read(cached.get(), offset, got.data(), count);
        ASSERT_EQ(n_got, n_want) << "size " << size << " offset " << offset << " count " << count;
        ASSERT_EQ(got, want) << "size " << size << " offset " << offset << " count " << count;
      }
    // Positioning only.
    EXPECT_EQ(OB_CachedFileStream_Read(cached.get(), 5, nullptr, 0), 0u);
  }
}

// A failed read of the file gives what the plain entry gives and leaves nothing in
// the cache: once the file can be read again, the right bytes come back.
TEST(CachedFileStream, AFailedReadIsNotKept) {
  const std::vector<OB_Byte> bytes = Pattern(2 * kBlock);
  StreamOver s(Kind::CachedFile, bytes);
  OB_Stream st = s.get();
  const std::string other = WriteTempFile(bytes);
  // A file open for writing only: every read of it fails.
  FILE* unreadable = fopen(other.c_str(), "ab");
  ASSERT_NE(unreadable, nullptr);
  void* good = st->descriptor;
  st->descriptor = unreadable;
  OB_Byte b[4] = {};
  EXPECT_EQ(OB_CachedFileStream_Read(st, 10, b, 4), 0u);
  EXPECT_EQ(OB_Stream_ReadBytesAt(st, 10, b, 4), kBad);
  EXPECT_EQ(OB_Stream_OpenFrame(st, 4), kBad);
  EXPECT_EQ(s.mem().live, 0);
  st->descriptor = good;
  fclose(unreadable);
  unlink(other.c_str());
  ASSERT_EQ(OB_CachedFileStream_Read(st, 10, b, 4), 4u);
  EXPECT_EQ(0, memcmp(b, bytes.data() + 10, 4));
}

// Faces opened by path read through the cache, and their glyphs are those of the
// same face from memory.
TEST(CachedFileStream, FaceByPathMatchesFaceFromMemory) {
  const char* path = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
  const std::vector<OB_Byte> bytes = ReadFile(path);
  ASSERT_FALSE(bytes.empty()) << path;
  obtest::TestLibrary lib;
  ASSERT_NE(lib.library, nullptr);
  KZ_OB_Add_Default_Modules(lib.library);
  OB_Face by_path = nullptr, in_memory = nullptr;
  ASSERT_EQ(KZ_OB_New_Face(lib.library, path, 0, &by_path), 0);
  ASSERT_EQ(KZ_OB_New_Memory_Face(lib.library, bytes.data(), static_cast<OB_Int32>(bytes.size()), 0,
                                  &in_memory),
            0);
  if (ombrel::build::kCurrent) {
    EXPECT_EQ(by_path->stream->read, OB_CachedFileStream_Read);
  }
  ASSERT_EQ(KZ_OB_Set_Pixel_Sizes(by_path, 0, 16), 0);
  ASSERT_EQ(KZ_OB_Set_Pixel_Sizes(in_memory, 0, 16), 0);
  // Every 7th glyph, backwards: reads jump around the file.
  for (OB_Int32 g = by_path->num_glyphs - 1; g >= 0; g -= 7) {
    ASSERT_EQ(KZ_OB_Load_Glyph(by_path, static_cast<OB_UInt32>(g), OB_LOAD_NO_HINTING), 0) << g;
    ASSERT_EQ(KZ_OB_Load_Glyph(in_memory, static_cast<OB_UInt32>(g), OB_LOAD_NO_HINTING), 0) << g;
    const OB_Outline& a = by_path->glyph->outline;
    const OB_Outline& b = in_memory->glyph->outline;
    ASSERT_EQ(a.n_points, b.n_points) << g;
    ASSERT_EQ(a.n_contours, b.n_contours) << g;
    EXPECT_EQ(0, memcmp(a.points, b.points, sizeof(OB_Vector) * size_t(a.n_points))) << g;
    EXPECT_EQ(by_path->glyph->metrics.horiAdvance, in_memory->glyph->metrics.horiAdvance) << g;
  }
  KZ_OB_Done_Face(by_path);
  KZ_OB_Done_Face(in_memory);
}

// Opening by path under failing allocations: every failure is reported and
// nothing leaks (the library's memory object counts the blocks).
TEST(CachedFileStream, FaceByPathUnderAllocationFailures) {
  const char* path = "/usr/share/fonts/truetype/liberation/LiberationSerif-Regular.ttf";
  for (long n = 1;; n++) {
    obtest::TestLibrary lib;
    ASSERT_NE(lib.library, nullptr);
    KZ_OB_Add_Default_Modules(lib.library);
    lib.mem.FailNth(n);
    OB_Face face = nullptr;
    const OB_Error error = KZ_OB_New_Face(lib.library, path, 0, &face);
    if (!error) {
      EXPECT_EQ(lib.mem.failures, 0) << n;
      lib.mem.FailNth(0);
      EXPECT_EQ(KZ_OB_Load_Glyph(face, 36, OB_LOAD_NO_SCALE), 0);
      KZ_OB_Done_Face(face);
      break;
    }
    EXPECT_EQ(error, OB_Err_Out_Of_Memory) << n;
    EXPECT_EQ(face, nullptr);
    ASSERT_LT(n, 10000);
  }
}

}  // namespace
