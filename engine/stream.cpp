// Memory and file streams, frames, typed readers and the field-table reader.
#include "engine/stream_internal.h"

#include <stdio.h>
#include <string.h>

#include "engine/build_config.h"
#include "engine/byte_view.h"
#include "engine/memory.h"

namespace {

constexpr OB_Error kStreamError = OB_Err_Invalid_Stream_Operation;

// True when count bytes starting at pos lie inside the stream. Compared against
// the room left so that a huge count from font data cannot wrap.
bool Fits(OB_Stream stream, OB_UInt32 pos, OB_UInt32 count) {
  return pos < stream->size && count <= stream->size - pos;
}

// Bytes left in the open frame (0 without a frame).
size_t FrameLeft(OB_Stream stream) {
  return stream->cursor ? static_cast<size_t>(stream->limit - stream->cursor) : 0;
}

OB_Int32 SignExtend(OB_UInt32 value, int bytes) {
  const int shift = 32 - 8 * bytes;
  return static_cast<OB_Int32>(value << shift) >> shift;
}

// Takes n bytes from the open frame, or 0 when fewer are left.
OB_UInt32 Take(OB_Stream stream, int n, bool big_endian) {
  if (FrameLeft(stream) < static_cast<size_t>(n)) return 0;
  const OB_Byte* p = stream->cursor;
  stream->cursor += n;
  return big_endian ? ob::PeekBE(p, n) : ob::PeekLE(p, n);
}

// Reads n (at most 4) bytes at the position without a frame.
OB_UInt32 Fetch(OB_Stream stream, int n, bool big_endian, OB_Error* error) {
  const OB_UInt32 count = static_cast<OB_UInt32>(n);
  OB_Byte bytes[4];
  const OB_Byte* p = bytes;
  *error = kStreamError;
  if (!Fits(stream, stream->pos, count)) return 0;
  if (stream->read) {
    OB_UInt32 got = stream->read(stream, stream->pos, bytes, count);
    if (got != count) {
      // Keep the position where the reader left the file.
      if (got < count) stream->pos += got;
      return 0;
    }
  } else {
    p = stream->base + stream->pos;
  }
  stream->pos += count;
  *error = OB_Err_Ok;
  return big_endian ? ob::PeekBE(p, n) : ob::PeekLE(p, n);
}

// Reads up to count bytes at pos (< size) and moves the position past them;
// returns how many there were.
OB_UInt32 ReadAt(OB_Stream stream, OB_UInt32 pos, OB_Byte* buffer, OB_UInt32 count) {
  OB_UInt32 got;
  if (stream->read) {
    got = stream->read(stream, pos, buffer, count);
    if (got > count) got = count;
  } else {
    got = count < stream->size - pos ? count : stream->size - pos;
    if (got) memcpy(buffer, stream->base + pos, got);
  }
  stream->pos = pos + got;
  return got;
}

}  // namespace

// ---- opening and closing -----------------------------------------------------------

void OB_Stream_InitMemory(OB_Stream stream, const OB_Byte* data, OB_UInt32 size) {
  stream->base = const_cast<OB_Byte*>(data);
  stream->size = size;
  stream->pos = 0;
  stream->read = nullptr;
  stream->close = nullptr;
  stream->cursor = nullptr;
  stream->limit = nullptr;
}

OB_Error OB_New_Stream(OB_Stream stream, const char* path) {
  if (!stream) return OB_Err_Invalid_Stream_Handle;
  if (!path) return OB_Err_Cannot_Open_Resource;
  FILE* file = fopen(path, "rb");
  if (!file) return OB_Err_Cannot_Open_Resource;
  long end = -1;
  if (fseek(file, 0, SEEK_END) == 0) end = ftell(file);
  if (end < 0 || fseek(file, 0, SEEK_SET) != 0) {
    fclose(file);
    return OB_Err_Cannot_Open_Resource;
  }
  // Positions are 32-bit: a larger file is read up to the first 4 GB.
  OB_Stream_InitMemory(
      stream, nullptr,
      static_cast<OB_UInt64>(end) > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<OB_UInt32>(end));
  stream->descriptor = file;
  stream->pathname = path;
  stream->read = OB_FileStream_Read;
  stream->close = OB_FileStream_Close;
  return OB_Err_Ok;
}

OB_UInt32 OB_FileStream_Read(OB_Stream stream, OB_UInt32 offset, OB_Byte* buffer, OB_UInt32 count) {
  FILE* file = static_cast<FILE*>(stream->descriptor);
  if (!file) return 0;
  // The current level trusts the file position to follow the stream position and
  // saves the seek on sequential reads; the older levels always seek.
  bool seek = true;
  if constexpr (ombrel::build::kCurrent) seek = offset != stream->pos;
  if (seek && fseek(file, static_cast<long>(offset), SEEK_SET) != 0) return 0;
  if (count == 0) return 0;
  return static_cast<OB_UInt32>(fread(buffer, 1, count, file));
}

// ---- the cached file stream ----------------------------------------------------------

namespace {

// Seeks and reads as an older-level file read does (always seeking: the file's own
// position no longer follows the stream's once the cache answers reads).
OB_UInt32 ReadFileAt(FILE* file, OB_UInt32 offset, OB_Byte* buffer, OB_UInt32 count) {
  if (fseek(file, static_cast<long>(offset), SEEK_SET) != 0) return 0;
  return static_cast<OB_UInt32>(fread(buffer, 1, count, file));
}

// The block holding the bytes from start (a block boundary) on, read from the file
// into the least recently used block when no block holds it. A read that fails
// leaves the block empty, so that a later read tries the file again; *keep is false
// then and the bytes it did deliver are good for this call only.
int FindBlock(OB_CachedFileStreamRec* cached, FILE* file, OB_UInt32 start, bool* keep) {
  *keep = true;
  for (int i = 0; i < OB_FILE_CACHE_BLOCKS; i++)
    if (cached->blocks[i].offset == start) {
      cached->blocks[i].used = ++cached->tick;
      cached->recent = static_cast<OB_UInt32>(i);
      return i;
    }
  int victim = 0;
  for (int i = 1;
       i < OB_FILE_CACHE_BLOCKS && cached->blocks[victim].offset != OB_FILE_CACHE_NO_BLOCK; i++) {
    const OB_FileCacheBlock& block = cached->blocks[i];
    if (block.offset == OB_FILE_CACHE_NO_BLOCK || block.used < cached->blocks[victim].used)
      victim = i;
  }
  OB_FileCacheBlock& block = cached->blocks[victim];
  block.valid = ReadFileAt(file, start, cached->data[victim], OB_FILE_CACHE_BLOCK_SIZE);
  block.offset = start;
  block.used = ++cached->tick;
  cached->recent = static_cast<OB_UInt32>(victim);
  if (ferror(file)) {
    clearerr(file);
    *keep = false;
  }
  return victim;
}

}  // namespace

OB_Error OB_New_CachedFileStream(OB_CachedFileStreamRec* cached, const char* path) {
  if (!cached) return OB_Err_Invalid_Stream_Handle;
  OB_Error error = OB_New_Stream(&cached->stream, path);
  if (error) return error;
  cached->stream.read = OB_CachedFileStream_Read;
  cached->tick = 0;
  cached->recent = 0;
  for (OB_FileCacheBlock& block : cached->blocks) block = {OB_FILE_CACHE_NO_BLOCK, 0, 0};
  return OB_Err_Ok;
}

OB_UInt32 OB_CachedFileStream_Read(OB_Stream stream, OB_UInt32 offset, OB_Byte* buffer,
                                   OB_UInt32 count) {
  FILE* file = static_cast<FILE*>(stream->descriptor);
  // A call with count 0 only positions, and every read below seeks for itself; the
  // runtime's seek on a file opened for reading does not fail for any 32-bit offset
  // where the plain entry's seek would succeed, and both answer 0.
  if (!file || count == 0) return 0;
  if (count >= OB_FILE_CACHE_BLOCK_SIZE) return ReadFileAt(file, offset, buffer, count);

  auto* cached = reinterpret_cast<OB_CachedFileStreamRec*>(stream);
  constexpr OB_UInt32 kBlockMask = OB_FILE_CACHE_BLOCK_SIZE - 1;
  static_assert((OB_FILE_CACHE_BLOCK_SIZE & kBlockMask) == 0, "the block size is a power of two");
  // Most reads lie inside the block found last: copied without a search.
  const OB_UInt32 first = offset & ~kBlockMask;
  OB_FileCacheBlock& recent = cached->blocks[cached->recent];
  if (recent.offset == first && offset - first + count <= recent.valid) {
    const OB_Byte* from = cached->data[cached->recent] + (offset - first);
    // The sizes of table fields are copied in line.
    if (count == 2)
      memcpy(buffer, from, 2);
    else if (count == 4)
      memcpy(buffer, from, 4);
    else
      memcpy(buffer, from, count);
    recent.used = ++cached->tick;
    return count;
  }
  OB_UInt32 done = 0;
  while (done < count) {
    const OB_UInt64 at = static_cast<OB_UInt64>(offset) + done;
    if (at > 0xFFFFFFFFu) break;
    const OB_UInt32 start = static_cast<OB_UInt32>(at) & ~kBlockMask;
    bool keep = true;
    const int index = FindBlock(cached, file, start, &keep);
    OB_FileCacheBlock& block = cached->blocks[index];
    const OB_UInt32 inside = static_cast<OB_UInt32>(at) - start;
    OB_UInt32 n = 0;
    if (inside < block.valid) {
      n = block.valid - inside;
      if (n > count - done) n = count - done;
      memcpy(buffer + done, cached->data[index] + inside, n);
      done += n;
    }
    if (!keep) block.offset = OB_FILE_CACHE_NO_BLOCK;
    // A short block is the end of the file (or a failed read): nothing follows it.
    if (block.valid < OB_FILE_CACHE_BLOCK_SIZE && inside + n >= block.valid) break;
  }
  return done;
}

void OB_FileStream_Close(OB_Stream stream) {
  if (stream->descriptor) fclose(static_cast<FILE*>(stream->descriptor));
  stream->descriptor = nullptr;
  stream->size = 0;
  stream->base = nullptr;
}

#if OMBREL_LEVEL_LEGACY
OB_Error OB_New_Stream(const char* path, OB_Stream stream) { return OB_New_Stream(stream, path); }
#endif

void OB_Done_Stream(OB_Stream stream) {
  if (stream && stream->close) stream->close(stream);
}

// ---- positioning and reading ----------------------------------------------------------

OB_Error OB_Stream_SetPos(OB_Stream stream, OB_UInt32 pos) {
  if (stream->read) {
    if (stream->read(stream, pos, nullptr, 0) != 0) return kStreamError;
  } else if (pos > stream->size) {
    return kStreamError;
  }
  stream->pos = pos;
  return OB_Err_Ok;
}

OB_Error OB_Stream_Advance(OB_Stream stream, OB_Int32 distance) {
  if (distance < 0) return kStreamError;
  OB_UInt64 target = static_cast<OB_UInt64>(stream->pos) + static_cast<OB_UInt64>(distance);
  if (target > 0xFFFFFFFFu) return kStreamError;
  return OB_Stream_SetPos(stream, static_cast<OB_UInt32>(target));
}

OB_UInt32 OB_Stream_GetPos(OB_Stream stream) { return stream->pos; }

OB_Error OB_Stream_ReadBytesAt(OB_Stream stream, OB_UInt32 pos, OB_Byte* buffer, OB_UInt32 count) {
  if (pos >= stream->size) return kStreamError;
  OB_UInt32 got = ReadAt(stream, pos, buffer, count);
  return got < count ? kStreamError : OB_Err_Ok;
}

OB_Error OB_Stream_ReadBytes(OB_Stream stream, OB_Byte* buffer, OB_UInt32 count) {
  return OB_Stream_ReadBytesAt(stream, stream->pos, buffer, count);
}

OB_UInt32 OB_Stream_ReadUpTo(OB_Stream stream, OB_Byte* buffer, OB_UInt32 count) {
  if (stream->pos >= stream->size) return 0;
  return ReadAt(stream, stream->pos, buffer, count);
}

// ---- frames --------------------------------------------------------------------------

OB_Error OB_Stream_OpenFrame(OB_Stream stream, OB_UInt32 count) {
  // Checked against the room left before anything is allocated or read, so a count
  // from font data can neither wrap nor ask for a buffer the file cannot fill. File
  // and memory streams refuse the same frames.
  if (!Fits(stream, stream->pos, count)) return kStreamError;
  if (!stream->read) {
    stream->cursor = stream->base + stream->pos;
    stream->limit = stream->cursor + count;
    stream->pos += count;
    return OB_Err_Ok;
  }
  if (!stream->memory) return OB_Err_Out_Of_Memory;
  if (count > 0x7FFFFFFFu) return OB_Err_Array_Too_Large;
  OB_Error error = OB_Err_Ok;
  OB_Byte* buffer = static_cast<OB_Byte*>(
      OB_Memory_AllocRaw(stream->memory, static_cast<OB_Int32>(count), &error));
  if (error) return error;
  OB_UInt32 got = stream->read(stream, stream->pos, buffer, count);
  if (got > count) got = count;
  stream->pos += got;
  if (got < count) {
    OB_Memory_Free(stream->memory, buffer);
    stream->base = nullptr;
    return kStreamError;
  }
  stream->base = buffer;
  stream->cursor = buffer;
  stream->limit = buffer + count;
  return OB_Err_Ok;
}

void OB_Stream_CloseFrame(OB_Stream stream) {
  if (stream->read) {
    OB_Memory_Free(stream->memory, stream->base);
    stream->base = nullptr;
  }
  stream->cursor = nullptr;
  stream->limit = nullptr;
}

OB_Error OB_Stream_TakeFrame(OB_Stream stream, OB_UInt32 count, OB_Byte** abytes) {
  *abytes = nullptr;
  OB_Error error = OB_Stream_OpenFrame(stream, count);
  if (error) return error;
  *abytes = stream->cursor;
  // The block now belongs to the caller: a file stream forgets it, so that a later
  // CloseFrame cannot free it a second time.
  if (stream->read) stream->base = nullptr;
  stream->cursor = nullptr;
  stream->limit = nullptr;
  return OB_Err_Ok;
}

void OB_Stream_FreeExtracted(OB_Stream stream, OB_Byte** abytes) {
  if (!abytes) return;
  if (stream->read) OB_Memory_Free(stream->memory, *abytes);
  *abytes = nullptr;
}

// ---- typed readers ---------------------------------------------------------------------

OB_Byte OB_Frame_TakeByte(OB_Stream stream) { return static_cast<OB_Byte>(Take(stream, 1, true)); }
OB_UInt16 OB_Frame_TakeBE16(OB_Stream stream) {
  return static_cast<OB_UInt16>(Take(stream, 2, true));
}
OB_UInt16 OB_Frame_TakeLE16(OB_Stream stream) {
  return static_cast<OB_UInt16>(Take(stream, 2, false));
}
OB_UInt32 OB_Frame_TakeBE24(OB_Stream stream) { return Take(stream, 3, true); }
OB_UInt32 OB_Frame_TakeLE24(OB_Stream stream) { return Take(stream, 3, false); }
OB_UInt32 OB_Frame_TakeBE32(OB_Stream stream) { return Take(stream, 4, true); }
OB_UInt32 OB_Frame_TakeLE32(OB_Stream stream) { return Take(stream, 4, false); }

OB_Byte OB_Stream_FetchByte(OB_Stream stream, OB_Error* error) {
  return static_cast<OB_Byte>(Fetch(stream, 1, true, error));
}
OB_UInt16 OB_Stream_FetchBE16(OB_Stream stream, OB_Error* error) {
  return static_cast<OB_UInt16>(Fetch(stream, 2, true, error));
}
OB_UInt16 OB_Stream_FetchLE16(OB_Stream stream, OB_Error* error) {
  return static_cast<OB_UInt16>(Fetch(stream, 2, false, error));
}
OB_Int32 OB_Stream_FetchBE24(OB_Stream stream, OB_Error* error) {
  return SignExtend(Fetch(stream, 3, true, error), 3);
}
OB_Int32 OB_Stream_FetchLE24(OB_Stream stream, OB_Error* error) {
  return SignExtend(Fetch(stream, 3, false, error), 3);
}
OB_UInt32 OB_Stream_FetchBE32(OB_Stream stream, OB_Error* error) {
  return Fetch(stream, 4, true, error);
}
OB_UInt32 OB_Stream_FetchLE32(OB_Stream stream, OB_Error* error) {
  return Fetch(stream, 4, false, error);
}

// ---- field tables ----------------------------------------------------------------------

namespace {

// How a value operation reads: byte count, byte order, signedness. Zero bytes marks
// an operation that ends the table.
struct FieldRead {
  OB_Byte bytes;
  bool big_endian;
  bool is_signed;
};

FieldRead DescribeField(OB_Byte op) {
  switch (op) {
    case OB_FRAME_OP_BYTE:
      return {1, true, false};
    case OB_FRAME_OP_CHAR:
      return {1, true, true};
    case OB_FRAME_OP_USHORT_BE:
      return {2, true, false};
    case OB_FRAME_OP_SHORT_BE:
      return {2, true, true};
    case OB_FRAME_OP_USHORT_LE:
      return {2, false, false};
    case OB_FRAME_OP_SHORT_LE:
      return {2, false, true};
    case OB_FRAME_OP_ULONG_BE:
      return {4, true, false};
    case OB_FRAME_OP_LONG_BE:
      return {4, true, true};
    case OB_FRAME_OP_ULONG_LE:
      return {4, false, false};
    case OB_FRAME_OP_LONG_LE:
      return {4, false, true};
    case OB_FRAME_OP_UOFF3_BE:
      return {3, true, false};
    case OB_FRAME_OP_OFF3_BE:
      return {3, true, true};
    case OB_FRAME_OP_UOFF3_LE:
      return {3, false, false};
    case OB_FRAME_OP_OFF3_LE:
      return {3, false, true};
    default:
      return {0, false, false};
  }
}

void StoreField(void* record, const OB_Frame_Field& field, OB_UInt32 value) {
  OB_Byte* target = static_cast<OB_Byte*>(record) + field.offset;
  if (field.width == 1) {
    OB_Byte v = static_cast<OB_Byte>(value);
    memcpy(target, &v, 1);
  } else if (field.width == 2) {
    OB_UInt16 v = static_cast<OB_UInt16>(value);
    memcpy(target, &v, 2);
  } else {
    memcpy(target, &value, 4);
  }
}

}  // namespace

OB_Error OB_Stream_ReadFieldTable(OB_Stream stream, const OB_Frame_Field* fields, void* record) {
  if (!fields || !stream) return OB_Err_Invalid_Argument;
  bool own_frame = false;
  OB_Error error = OB_Err_Ok;
  OB_Byte* cursor = stream->cursor;

  for (;; fields++) {
    const OB_Byte op = fields->op;
    if (op == OB_FRAME_OP_START) {
      // A second start in one table ends the first frame rather than leaking it.
      if (own_frame) OB_Stream_CloseFrame(stream);
      own_frame = false;
      error = OB_Stream_OpenFrame(stream, fields->offset);
      if (error) return error;
      own_frame = true;
      cursor = stream->cursor;
      continue;
    }
    const size_t left = cursor ? static_cast<size_t>(stream->limit - cursor) : 0;
    if (op == OB_FRAME_OP_BYTES || op == OB_FRAME_OP_SKIP) {
      if (fields->width > left) {
        error = kStreamError;
        break;
      }
      if (op == OB_FRAME_OP_BYTES)
        memcpy(static_cast<OB_Byte*>(record) + fields->offset, cursor, fields->width);
      cursor += fields->width;
      continue;
    }
    const FieldRead read = DescribeField(op);
    if (read.bytes == 0) break;  // end of the table
    // The table's frame sizes cover its fields; a table that overruns its frame is
    // refused rather than read past the frame.
    if (read.bytes > left) {
      error = kStreamError;
      break;
    }
    OB_UInt32 value =
        read.big_endian ? ob::PeekBE(cursor, read.bytes) : ob::PeekLE(cursor, read.bytes);
    if (read.is_signed) value = static_cast<OB_UInt32>(SignExtend(value, read.bytes));
    StoreField(record, *fields, value);
    cursor += read.bytes;
  }

  if (own_frame) {
    OB_Stream_CloseFrame(stream);
  } else if (!error) {
    stream->cursor = cursor;
  }
  return error;
}
