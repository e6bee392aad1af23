// Engine side of streams: opening memory and file streams, positions, frames,
// typed readers and the field tables that fill a record from a frame.
#ifndef OMBREL_ENGINE_STREAM_INTERNAL_H
#define OMBREL_ENGINE_STREAM_INTERNAL_H

#include <stddef.h>

#include "engine/build_config.h"
#include "ombrel/stream.h"

// ---- field tables --------------------------------------------------------------
// A constant table of 4-byte entries describes a record read from a frame; it ends
// at the first entry whose operation is not one of those below.

enum {
  OB_FRAME_OP_END = 0,
  OB_FRAME_OP_START = 4, /* opens a frame of `offset` bytes at the position */
  OB_FRAME_OP_BYTE = 8,
  OB_FRAME_OP_CHAR = 9,
  OB_FRAME_OP_USHORT_BE = 12,
  OB_FRAME_OP_SHORT_BE = 13,
  OB_FRAME_OP_USHORT_LE = 14,
  OB_FRAME_OP_SHORT_LE = 15,
  OB_FRAME_OP_ULONG_BE = 16,
  OB_FRAME_OP_LONG_BE = 17,
  OB_FRAME_OP_ULONG_LE = 18,
  OB_FRAME_OP_LONG_LE = 19,
  OB_FRAME_OP_UOFF3_BE = 20,
  OB_FRAME_OP_OFF3_BE = 21,
  OB_FRAME_OP_UOFF3_LE = 22,
  OB_FRAME_OP_OFF3_LE = 23,
  OB_FRAME_OP_BYTES = 24, /* copies `width` bytes to the destination */
  OB_FRAME_OP_SKIP = 25   /* passes over `width` bytes */
};

typedef struct OB_Frame_Field_ {
  OB_Byte op;       /* one of OB_FRAME_OP_* */
  OB_Byte width;    /* destination width 1, 2 or 4 (other values store 4); run length */
  OB_UInt16 offset; /* destination offset in the record; frame length for START */
} OB_Frame_Field;

/* Table-building helpers: OB_FRAME_FIELD(OB_FRAME_OP_USHORT_BE, TT_Header, flags). */
#define OB_FRAME_START(length) \
  { OB_FRAME_OP_START, 0, (OB_UInt16)(length) }
#define OB_FRAME_FIELD(op, type, field) \
  { (OB_Byte)(op), (OB_Byte)sizeof(((type*)0)->field), (OB_UInt16)offsetof(type, field) }
#define OB_FRAME_BYTES(type, field) \
  { OB_FRAME_OP_BYTES, (OB_Byte)sizeof(((type*)0)->field), (OB_UInt16)offsetof(type, field) }
#define OB_FRAME_SKIP(count) \
  { OB_FRAME_OP_SKIP, (OB_Byte)(count), 0 }
#define OB_FRAME_END \
  { OB_FRAME_OP_END, 0, 0 }

// ---- routines ---------------------------------------------------------------------
/* Every failure is OB_Err_Invalid_Stream_Operation unless noted. */

/* A memory stream over size bytes at data: no read, no close, no frame. */
void OB_Stream_InitMemory(OB_Stream stream, const OB_Byte* data, OB_UInt32 size);
/* Opens path for reading: null stream -> 40, cannot open -> 1. Leaves memory alone. */
OB_Error OB_New_Stream(OB_Stream stream, const char* path);
OB_UInt32 OB_FileStream_Read(OB_Stream stream, OB_UInt32 offset, OB_Byte* buffer, OB_UInt32 count);
void OB_FileStream_Close(OB_Stream stream);

/* A file stream with a small block cache behind its read entry, for the streams the
   engine opens for faces by path: glyph loading reads metrics, locations and glyph
   data in small pieces at scattered offsets, and the cache turns most of them into
   copies. The record is a file stream as above (the runtime FILE as descriptor, the
   close entry OB_FileStream_Close); only its read entry is OB_CachedFileStream_Read,
   which returns exactly the bytes OB_FileStream_Read would. The cache is a fixed
   OB_FILE_CACHE_BLOCKS blocks of OB_FILE_CACHE_BLOCK_SIZE bytes (128 KB whatever the
   file's size); reads of a block or more go to the file directly. */
enum { OB_FILE_CACHE_BLOCK_SIZE = 8192, OB_FILE_CACHE_BLOCKS = 16 };
/* Offset of a block that holds nothing (not a block boundary). */
#define OB_FILE_CACHE_NO_BLOCK 0xFFFFFFFFu

typedef struct OB_FileCacheBlock_ {
  OB_UInt32 offset; /* file offset of the first byte, a multiple of the block size */
  OB_UInt32 valid;  /* bytes the file delivered (short only at its end) */
  OB_UInt32 used;   /* tick of the last use, for replacement */
} OB_FileCacheBlock;

typedef struct OB_CachedFileStreamRec_ {
  OB_StreamRec stream; /* first, so that the stream pointer is the record's */
  OB_UInt32 tick;
  OB_UInt32 recent; /* index of the block found last */
  OB_FileCacheBlock blocks[OB_FILE_CACHE_BLOCKS];
  OB_Byte data[OB_FILE_CACHE_BLOCKS][OB_FILE_CACHE_BLOCK_SIZE];
} OB_CachedFileStreamRec;

/* OB_New_Stream on the record's stream, with the cached read entry and an empty
   cache. */
OB_Error OB_New_CachedFileStream(OB_CachedFileStreamRec* cached, const char* path);
/* The read entry of such a stream; the stream must be the record's. */
OB_UInt32 OB_CachedFileStream_Read(OB_Stream stream, OB_UInt32 offset, OB_Byte* buffer,
                                   OB_UInt32 count);
/* Runs the close entry, if any; the record stays. The legacy deliverable exports
 * it, and a file-stream constructor taking the path first (ombrel/legacy_objects.h). */
#if OMBREL_LEVEL_LEGACY
OB_BEGIN_HEADER
OB_EXPORT void OB_Done_Stream(OB_Stream stream);
OB_EXPORT OB_Error OB_New_Stream(const char* path, OB_Stream stream);
OB_END_HEADER
#else
void OB_Done_Stream(OB_Stream stream);
#endif

OB_Error OB_Stream_SetPos(OB_Stream stream, OB_UInt32 pos);
OB_Error OB_Stream_Advance(OB_Stream stream, OB_Int32 distance);
OB_UInt32 OB_Stream_GetPos(OB_Stream stream);
OB_Error OB_Stream_ReadBytesAt(OB_Stream stream, OB_UInt32 pos, OB_Byte* buffer, OB_UInt32 count);
OB_Error OB_Stream_ReadBytes(OB_Stream stream, OB_Byte* buffer, OB_UInt32 count);
/* Reads what there is, up to count bytes; returns how many (no error). */
OB_UInt32 OB_Stream_ReadUpTo(OB_Stream stream, OB_Byte* buffer, OB_UInt32 count);

/* Frames: count bytes at the position made addressable between cursor and limit.
   Frames do not nest. A memory stream's frame points into its data; a file stream's
   frame is a buffer from the stream's memory object (no memory -> 64). */
OB_Error OB_Stream_OpenFrame(OB_Stream stream, OB_UInt32 count);
void OB_Stream_CloseFrame(OB_Stream stream);
/* Opens a frame and hands its bytes to the caller, who releases them with
   OB_Stream_FreeExtracted; the stream keeps no frame. */
OB_Error OB_Stream_TakeFrame(OB_Stream stream, OB_UInt32 count, OB_Byte** abytes);
void OB_Stream_FreeExtracted(OB_Stream stream, OB_Byte** abytes);

/* Values from the open frame. Without enough bytes left they return 0 and leave the
   cursor where it is. */
OB_Byte OB_Frame_TakeByte(OB_Stream stream);
OB_UInt16 OB_Frame_TakeBE16(OB_Stream stream);
OB_UInt16 OB_Frame_TakeLE16(OB_Stream stream);
OB_UInt32 OB_Frame_TakeBE24(OB_Stream stream);
OB_UInt32 OB_Frame_TakeLE24(OB_Stream stream);
OB_UInt32 OB_Frame_TakeBE32(OB_Stream stream);
OB_UInt32 OB_Frame_TakeLE32(OB_Stream stream);

/* Values at the position, without a frame. On failure 0 and *error = 85; on success
 *error = 0 and the position moves past the value. The 24-bit readers sign-extend. */
OB_Byte OB_Stream_FetchByte(OB_Stream stream, OB_Error* error);
OB_UInt16 OB_Stream_FetchBE16(OB_Stream stream, OB_Error* error);
OB_UInt16 OB_Stream_FetchLE16(OB_Stream stream, OB_Error* error);
OB_Int32 OB_Stream_FetchBE24(OB_Stream stream, OB_Error* error);
OB_Int32 OB_Stream_FetchLE24(OB_Stream stream, OB_Error* error);
OB_UInt32 OB_Stream_FetchBE32(OB_Stream stream, OB_Error* error);
OB_UInt32 OB_Stream_FetchLE32(OB_Stream stream, OB_Error* error);

/* Fills record from the stream as the field table describes: null table or stream
   -> 6. Reading starts at the open frame's cursor, if any; a frame that the table
   opens is closed again before the call returns. */
OB_Error OB_Stream_ReadFieldTable(OB_Stream stream, const OB_Frame_Field* fields, void* record);
#endif
