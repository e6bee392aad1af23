/* Ombrel: the stream record a host may fill itself to open a face from its own
   data (a memory block, or bytes delivered through a read entry). */
#ifndef OMBREL_OMBREL_STREAM_H
#define OMBREL_OMBREL_STREAM_H

#include "ombrel/types.h"

OB_BEGIN_HEADER

/* Reads count bytes at offset into buffer and returns how many it delivered. A call
   with count 0 only positions the stream; it answers 0 on success. */
typedef OB_UInt32 (*OB_Stream_IoFunc)(OB_Stream stream, OB_UInt32 offset, OB_Byte* buffer,
                                      OB_UInt32 count);
/* Releases what the stream holds (the record itself stays). */
typedef void (*OB_Stream_CloseFunc)(OB_Stream stream);

/* A stream. A host may fill one itself: a null read entry makes it a memory stream
   over base/size; otherwise every byte comes through read. */
struct OB_StreamRec_ {
  OB_Byte* base;         /* memory: the data; file: the open frame's buffer or null */
  OB_UInt32 size;        /* total bytes */
  OB_UInt32 pos;         /* current read position */
  void* descriptor;      /* file stream: the runtime FILE */
  const char* pathname;  /* file stream: the path it was opened with (not owned) */
  OB_Stream_IoFunc read; /* null for a memory stream */
  OB_Stream_CloseFunc close;
  OB_Memory memory; /* allocates frame buffers; set by the opener */
  OB_Byte* cursor;  /* next byte of the open frame, null without a frame */
  OB_Byte* limit;   /* end of the open frame */
};
typedef struct OB_StreamRec_ OB_StreamRec;

OB_END_HEADER

#endif
