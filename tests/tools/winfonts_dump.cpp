// Prints what the "winfonts" driver reads from Windows font files, for
// tests/winfonts/winfonts_crosscheck.py:
//   F file-error face-count                 (opening with face index -1)
//   E face error                            (the face does not open)
//   H face field value                      (every field of the FNT header)
//   A face glyph-count family-in-hex
//   W face code glyph                       (the character walk, first to last)
//   M face code glyph                       (lookups of codes 0..511 that map)
//   G face glyph width rows pitch top rows-in-hex
//   N face glyph error                      (the glyph does not load)
#include <stdio.h>
#include <string.h>

#include "engine/module_classes.h"
#include "ombrel/format_queries.h"
#include "ombrel/ombrel.h"

namespace {

constexpr OB_UInt32 kLookupLimit = 512;

OB_Error Open(OB_Library library, OB_Module driver, const char* path, OB_Int32 index,
              OB_Face* aface) {
  OB_Open_Args args = {};
  args.flags = OB_OPEN_PATHNAME | OB_OPEN_DRIVER;
  args.pathname = path;
  args.driver = driver;
  return KZ_OB_Open_Face(library, &args, index, aface);
}

void PrintHeader(OB_Int32 f, const FNT_Header& h) {
#define FIELD(name) printf("H %d " #name " %lu\n", f, static_cast<unsigned long>(h.name))
  FIELD(version);
  FIELD(file_size);
  printf("H %d copyright ", f);
  for (OB_Byte b : h.copyright) printf("%02x", b);
  printf("\n");
  FIELD(file_type);
  FIELD(nominal_point_size);
  FIELD(vertical_resolution);
  FIELD(horizontal_resolution);
  FIELD(ascent);
  FIELD(internal_leading);
  FIELD(external_leading);
  FIELD(italic);
  FIELD(underline);
  FIELD(strike_out);
  FIELD(weight);
  FIELD(charset);
  FIELD(pixel_width);
  FIELD(pixel_height);
  FIELD(pitch_and_family);
  FIELD(avg_width);
  FIELD(max_width);
  FIELD(first_char);
  FIELD(last_char);
  FIELD(default_char);
  FIELD(break_char);
  FIELD(bytes_per_row);
  FIELD(device_offset);
  FIELD(face_name_offset);
  FIELD(bits_pointer);
  FIELD(bits_offset);
  FIELD(reserved);
  FIELD(flags);
  FIELD(A_space);
  FIELD(B_space);
  FIELD(C_space);
  FIELD(color_table_offset);
  FIELD(reserved1[0]);
  FIELD(reserved1[1]);
  FIELD(reserved1[2]);
  FIELD(reserved1[3]);
#undef FIELD
}

void DumpFace(OB_Library library, OB_Module driver, const char* path, OB_Int32 f) {
  OB_Face face = nullptr;
  OB_Error error = Open(library, driver, path, f, &face);
  if (error) {
    printf("E %d %d\n", f, error);
    return;
  }
  FNT_Header header = {};
  error = KZ_OB_Get_WinFNT_Header(face, &header);
  if (error)
    printf("E %d header %d\n", f, error);
  else
    PrintHeader(f, header);

  printf("A %d %d ", f, face->num_glyphs);
  for (const char* p = face->family_name; p && *p; p++)
    printf("%02x", static_cast<unsigned>(static_cast<unsigned char>(*p)));
  printf("\n");

  OB_UInt32 glyph = 0;
  OB_UInt32 code = KZ_OB_Get_First_Char(face, &glyph);
  while (glyph) {
    printf("W %d %u %u\n", f, code, glyph);
    code = KZ_OB_Get_Next_Char(face, code, &glyph);
  }
  for (OB_UInt32 c = 0; c < kLookupLimit; c++) {
    OB_UInt32 g = KZ_OB_Get_Char_Index(face, c);
    if (g) printf("M %d %u %u\n", f, c, g);
  }

  for (OB_Int32 g = 0; g < face->num_glyphs; g++) {
    error = KZ_OB_Load_Glyph(face, static_cast<OB_UInt32>(g), OB_LOAD_DEFAULT);
    if (error) {
      printf("N %d %d %d\n", f, g, error);
      continue;
    }
    const OB_Bitmap& b = face->glyph->bitmap;
    printf("G %d %d %d %d %d %d", f, g, b.width, b.rows, b.pitch, face->glyph->bitmap_top);
    for (OB_Int32 r = 0; r < b.rows; r++) {
      printf(" ");
      for (OB_Int32 k = 0; k < b.pitch; k++) printf("%02x", b.buffer[r * b.pitch + k]);
    }
    printf("\n");
  }
  KZ_OB_Done_Face(face);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    fprintf(stderr, "usage: %s FONT\n", argv[0]);
    return 2;
  }
  OB_Library library = nullptr;
  if (KZ_OB_Init_Ombrel(&library)) return 1;
  // The legacy deliverable lists the driver by default.
  OB_Module driver = KZ_OB_Get_Module(library, "winfonts");
  if (!driver && KZ_OB_Add_Module(library, &FNT_Driver_Class.root)) return 1;
  driver = KZ_OB_Get_Module(library, "winfonts");

  OB_Face probe = nullptr;
  OB_Error error = Open(library, driver, argv[1], -1, &probe);
  OB_Int32 count = probe ? probe->num_faces : 0;
  printf("F %d %d\n", error, count);
  if (probe) KZ_OB_Done_Face(probe);
  for (OB_Int32 f = 0; f < count; f++) DumpFace(library, driver, argv[1], f);
  KZ_OB_Done_Ombrel(library);
  return 0;
}
