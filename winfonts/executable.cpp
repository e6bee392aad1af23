// Font resources of Windows executables: the MZ header, then either the NE
// resource table (16-bit images, FON files) or the PE resource tree (32-bit x86
// images). Every position and length read from the file is checked against the
// table or section it points into before it is used.
#include "engine/byte_view.h"
#include "engine/memory.h"
#include "engine/stream_internal.h"
#include "ombrel/errors.h"
#include "winfonts/driver.h"

namespace {

// ---- layouts ---------------------------------------------------------------------------

constexpr OB_UInt16 kMzMagic = 0x5A4D;  // "MZ"
constexpr OB_UInt32 kMzHeaderSize = 64;
constexpr OB_UInt32 kMzNewHeaderOffset = 60;

constexpr OB_UInt16 kNeMagic = 0x454E;  // "NE"
constexpr OB_UInt32 kNeHeaderSize = 40;
constexpr OB_UInt32 kNeResourceTable = 36;
constexpr OB_UInt32 kNeResidentNames = 38;
constexpr OB_UInt16 kNeFontType = 0x8008;   // resource type of fonts
constexpr OB_UInt32 kNeTypeRecordSize = 8;  // type id, count, 4 reserved bytes
constexpr OB_UInt32 kNeResourceEntrySize = 12;
constexpr OB_UInt16 kMaxAlignmentShift = 31;

constexpr OB_UInt32 kPeSignature = 0x4550;  // "PE\0\0"
constexpr OB_UInt32 kPeHeaderSize = 248;    // signature, file header, 32-bit optional header
constexpr OB_UInt32 kPeMachine = 4;
constexpr OB_UInt32 kPeSectionCount = 6;
constexpr OB_UInt32 kPeOptionalHeaderSize = 20;
constexpr OB_UInt32 kPeOptionalMagic = 24;
constexpr OB_UInt32 kPeResourceAddress = 136;
constexpr OB_UInt16 kPeMachineI386 = 0x14C;
constexpr OB_UInt16 kPeOptionalSize32 = 224;
constexpr OB_UInt16 kPeOptionalMagic32 = 0x10B;

constexpr OB_UInt32 kSectionHeaderSize = 40;
constexpr OB_UInt32 kSectionAddress = 12;
constexpr OB_UInt32 kSectionRawSize = 16;
constexpr OB_UInt32 kSectionRawPointer = 20;

constexpr OB_UInt32 kDirectorySize = 16;
constexpr OB_UInt32 kDirectoryNamedCount = 12;
constexpr OB_UInt32 kDirectoryIdCount = 14;
constexpr OB_UInt32 kDirectoryEntrySize = 8;
constexpr OB_UInt32 kSubdirectoryBit = 0x80000000u;
constexpr OB_UInt32 kDataEntrySize = 16;
constexpr OB_UInt32 kPeFontType = 8;  // resource id of fonts

// ---- reading -----------------------------------------------------------------------------

OB_Error ReadAt(OB_Stream stream, OB_UInt64 pos, OB_Byte* buffer, OB_UInt32 count) {
  if (pos > 0xFFFFFFFFu) return OB_Err_Invalid_Stream_Operation;
  return OB_Stream_ReadBytesAt(stream, static_cast<OB_UInt32>(pos), buffer, count);
}

// Makes the font record at `offset` and reads its header; an error releases it.
OB_Error OpenFont(FNT_Face face, OB_UInt64 offset, OB_UInt64 size) {
  OB_Memory memory = face->root.memory;
  OB_Stream stream = face->root.stream;
  if (offset > 0xFFFFFFFFu || size > 0xFFFFFFFFu) return OB_Err_Invalid_File_Format;
  OB_Error error = OB_Err_Ok;
  FNT_Font font = ob::New<FNT_FontRec>(memory, &error);
  if (error) return error;
  font->offset = static_cast<OB_UInt32>(offset);
  font->fnt_size = static_cast<OB_UInt32>(size);
  error = FNT_Font_Read_Header(font, stream);
  if (error) {
    FNT_Font_Done(memory, stream, &font);
    return error;
  }
  face->font = font;
  return OB_Err_Ok;
}

// ---- NE ------------------------------------------------------------------------------------

OB_Error FindInNe(FNT_Face face, OB_Int32 face_index, OB_UInt32 ne_offset, const OB_Byte* ne) {
  OB_Stream stream = face->root.stream;
  const OB_UInt32 table_start = ob::PeekU16LE(ne + kNeResourceTable);
  const OB_UInt32 table_end = ob::PeekU16LE(ne + kNeResidentNames);
  if (table_end <= table_start) return OB_Err_Invalid_File_Format;

  OB_Error error = OB_Stream_SetPos(stream, ne_offset + table_start);
  if (!error) error = OB_Stream_OpenFrame(stream, table_end - table_start);
  if (error) return error;
  const ob::ByteView table(stream->cursor, table_end - table_start);

  // The frame is closed on every path out of the scan.
  OB_UInt16 shift = 0;
  OB_UInt64 list = 0;
  OB_UInt16 count = 0;
  bool found = false;
  if (table.Has(0, 2)) {
    shift = ob::PeekU16LE(table.data);
    OB_UInt64 pos = 2;
    while (table.Has(pos, 4)) {
      const OB_UInt16 type_id = ob::PeekU16LE(table.data + pos);
      if (type_id == 0) break;
      count = ob::PeekU16LE(table.data + pos + 2);
      if (type_id == kNeFontType) {
        list = pos + kNeTypeRecordSize;
        found = true;
        break;
      }
      pos += kNeTypeRecordSize + static_cast<OB_UInt64>(count) * kNeResourceEntrySize;
    }
  }
  OB_Byte entry[kNeResourceEntrySize] = {};
  const OB_UInt64 entry_pos =
      list + static_cast<OB_UInt64>(face_index < 0 ? 0 : face_index) * kNeResourceEntrySize;
  const bool have_entry = found && table.Has(entry_pos, kNeResourceEntrySize);
  if (have_entry)
    for (OB_UInt32 i = 0; i < kNeResourceEntrySize; i++) entry[i] = table.data[entry_pos + i];
  OB_Stream_CloseFrame(stream);

  if (!found || count == 0 || stream->size < static_cast<OB_UInt64>(count) * FNT_HEADER_SIZE_2)
    return OB_Err_Invalid_File_Format;
  face->root.num_faces = count;
  if (face_index >= count) return OB_Err_Invalid_Argument;
  if (face_index < 0) return OB_Err_Ok;
  if (!have_entry || shift > kMaxAlignmentShift) return OB_Err_Invalid_File_Format;

  const OB_UInt64 offset = static_cast<OB_UInt64>(ob::PeekU16LE(entry)) << shift;
  const OB_UInt64 size = static_cast<OB_UInt64>(ob::PeekU16LE(entry + 2)) << shift;
  return OpenFont(face, offset, size);
}

// ---- PE ------------------------------------------------------------------------------------

struct ResourceSection {
  OB_UInt64 raw_pointer;  // file position of the section's bytes
  OB_UInt64 raw_size;     // bytes of it inside the file
  OB_UInt64 address;      // its virtual address
};

// Reads `count` bytes at `offset` inside the section.
OB_Error ReadInSection(OB_Stream stream, const ResourceSection& section, OB_UInt64 offset,
                       OB_Byte* buffer, OB_UInt32 count) {
  if (!ob::FitsIn(section.raw_size, offset, count)) return OB_Err_Invalid_File_Format;
  OB_Error error = ReadAt(stream, section.raw_pointer + offset, buffer, count);
  return error ? OB_Err_Invalid_File_Format : OB_Err_Ok;
}

// A directory's entry count and the offset of its first entry.
OB_Error ReadDirectory(OB_Stream stream, const ResourceSection& section, OB_UInt64 offset,
                       OB_UInt32* acount) {
  OB_Byte dir[kDirectorySize];
  OB_Error error = ReadInSection(stream, section, offset, dir, sizeof dir);
  if (error) return error;
  *acount = static_cast<OB_UInt32>(ob::PeekU16LE(dir + kDirectoryNamedCount)) +
            ob::PeekU16LE(dir + kDirectoryIdCount);
  if (!ob::FitsIn(section.raw_size, offset + kDirectorySize,
                  static_cast<OB_UInt64>(*acount) * kDirectoryEntrySize))
    return OB_Err_Invalid_File_Format;
  return OB_Err_Ok;
}

// Entry i of the directory at `offset`: its name or id and its offset field.
OB_Error ReadEntry(OB_Stream stream, const ResourceSection& section, OB_UInt64 offset, OB_UInt32 i,
                   OB_UInt32* aname, OB_UInt32* aoffset) {
  OB_Byte entry[kDirectoryEntrySize];
  OB_Error error = ReadInSection(
      stream, section, offset + kDirectorySize + static_cast<OB_UInt64>(i) * kDirectoryEntrySize,
      entry, sizeof entry);
  if (error) return error;
  *aname = ob::PeekU32LE(entry);
  *aoffset = ob::PeekU32LE(entry + 4);
  return OB_Err_Ok;
}

// Walks root, name and language directories. In a real tree every entry has its
// own eight bytes of the section, so a walk that visits more entries than fit in
// it has met directories that share entries or point back at themselves.
OB_Error WalkPeResources(FNT_Face face, OB_Int32 face_index, const ResourceSection& section,
                         OB_UInt32* afont_count) {
  OB_Stream stream = face->root.stream;
  OB_UInt64 budget = section.raw_size / kDirectoryEntrySize;
  OB_UInt32 fonts = 0;

  OB_UInt32 root_count = 0;
  OB_Error error = ReadDirectory(stream, section, 0, &root_count);
  if (error) return error;
  for (OB_UInt32 r = 0; r < root_count; r++) {
    if (budget-- == 0) return OB_Err_Invalid_File_Format;
    OB_UInt32 type_id = 0, type_offset = 0;
    error = ReadEntry(stream, section, 0, r, &type_id, &type_offset);
    if (error) return error;
    if (!(type_offset & kSubdirectoryBit)) return OB_Err_Invalid_File_Format;
    const OB_UInt64 name_dir = type_offset & ~kSubdirectoryBit;

    OB_UInt32 name_count = 0;
    error = ReadDirectory(stream, section, name_dir, &name_count);
    if (error) return error;
    for (OB_UInt32 n = 0; n < name_count; n++) {
      if (budget-- == 0) return OB_Err_Invalid_File_Format;
      OB_UInt32 name_id = 0, name_offset = 0;
      error = ReadEntry(stream, section, name_dir, n, &name_id, &name_offset);
      if (error) return error;
      if (!(name_offset & kSubdirectoryBit)) return OB_Err_Invalid_File_Format;
      const OB_UInt64 language_dir = name_offset & ~kSubdirectoryBit;

      OB_UInt32 language_count = 0;
      error = ReadDirectory(stream, section, language_dir, &language_count);
      if (error) return error;
      for (OB_UInt32 l = 0; l < language_count; l++) {
        if (budget-- == 0) return OB_Err_Invalid_File_Format;
        OB_UInt32 language_id = 0, data_offset = 0;
        error = ReadEntry(stream, section, language_dir, l, &language_id, &data_offset);
        if (error) return error;
        if (data_offset & kSubdirectoryBit) return OB_Err_Invalid_File_Format;
        if (type_id != kPeFontType) continue;

        if (static_cast<OB_Int64>(fonts) == face_index) {
          OB_Byte data[kDataEntrySize];
          error = ReadInSection(stream, section, data_offset, data, sizeof data);
          if (error) return error;
          const OB_Int64 position = static_cast<OB_Int64>(ob::PeekU32LE(data)) +
                                    static_cast<OB_Int64>(section.raw_pointer) -
                                    static_cast<OB_Int64>(section.address);
          if (position < 0) return OB_Err_Invalid_File_Format;
          error = OpenFont(face, static_cast<OB_UInt64>(position), ob::PeekU32LE(data + 4));
          if (error) return error;
        }
        fonts++;
      }
    }
  }
  *afont_count = fonts;
  return OB_Err_Ok;
}

OB_Error FindInPe(FNT_Face face, OB_Int32 face_index, OB_UInt32 pe_offset, const OB_Byte* pe) {
  OB_Stream stream = face->root.stream;
  if (ob::PeekU16LE(pe + kPeMachine) != kPeMachineI386 ||
      ob::PeekU16LE(pe + kPeOptionalHeaderSize) != kPeOptionalSize32 ||
      ob::PeekU16LE(pe + kPeOptionalMagic) != kPeOptionalMagic32)
    return OB_Err_Invalid_File_Format;

  const OB_UInt16 section_count = ob::PeekU16LE(pe + kPeSectionCount);
  const OB_UInt32 resource_address = ob::PeekU32LE(pe + kPeResourceAddress);
  ResourceSection section = {};
  bool found = false;
  for (OB_UInt32 i = 0; i < section_count && !found; i++) {
    OB_Byte header[kSectionHeaderSize];
    OB_Error error = ReadAt(stream,
                            static_cast<OB_UInt64>(pe_offset) + kPeHeaderSize +
                                static_cast<OB_UInt64>(i) * kSectionHeaderSize,
                            header, sizeof header);
    if (error) return error;
    if (ob::PeekU32LE(header + kSectionAddress) != resource_address) continue;
    section.address = resource_address;
    section.raw_pointer = ob::PeekU32LE(header + kSectionRawPointer);
    section.raw_size = ob::PeekU32LE(header + kSectionRawSize);
    found = true;
  }
  if (!found) return OB_Err_Invalid_File_Format;
  // Only the part of the section that the file holds can be read.
  const OB_UInt64 in_file =
      section.raw_pointer < stream->size ? stream->size - section.raw_pointer : 0;
  if (section.raw_size > in_file) section.raw_size = in_file;

  OB_UInt32 fonts = 0;
  OB_Error error = WalkPeResources(face, face_index, section, &fonts);
  if (error) {
    FNT_Font_Done(face->root.memory, stream, &face->font);
    return error;
  }
  face->root.num_faces = static_cast<OB_Int32>(fonts);
  if (fonts == 0) return OB_Err_Invalid_File_Format;
  if (face_index >= static_cast<OB_Int64>(fonts)) return OB_Err_Invalid_Argument;
  return OB_Err_Ok;
}

}  // namespace

OB_Error FNT_Face_Find_Font(FNT_Face face, OB_Int32 face_index) {
  OB_Stream stream = face->root.stream;
  OB_Byte mz[kMzHeaderSize];
  OB_Error error = OB_Stream_ReadBytesAt(stream, 0, mz, sizeof mz);
  if (error) return error;
  if (ob::PeekU16LE(mz) != kMzMagic) return OB_Err_Unknown_File_Format;

  const OB_UInt32 new_offset = static_cast<OB_UInt16>(ob::PeekU32LE(mz + kMzNewHeaderOffset));
  OB_Byte magic[2];
  error = OB_Stream_ReadBytesAt(stream, new_offset, magic, sizeof magic);
  if (error) return error;

  if (ob::PeekU16LE(magic) == kNeMagic) {
    OB_Byte ne[kNeHeaderSize];
    error = OB_Stream_ReadBytesAt(stream, new_offset, ne, sizeof ne);
    if (error) return error;
    return FindInNe(face, face_index, new_offset, ne);
  }
  if (ob::PeekU16LE(magic) == static_cast<OB_UInt16>(kPeSignature)) {
    OB_Byte pe[kPeHeaderSize];
    error = OB_Stream_ReadBytesAt(stream, new_offset, pe, sizeof pe);
    if (error) return error;
    if (ob::PeekU32LE(pe) == kPeSignature) return FindInPe(face, face_index, new_offset, pe);
  }
  return OB_Err_Unknown_File_Format;
}
