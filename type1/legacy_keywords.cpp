// The keyword callbacks and character tests of the legacy level's Type 1 reader:
// FontName kept as its leading run of name characters, FontBBox as four whole
// font units, and "shareddict", which ends the reading of its text.
#include <string.h>

#include "engine/memory.h"
#include "type1/type1_objects.h"

namespace {

constexpr OB_Int32 kBBoxCoordinates = 4;

PS_Scanner ScannerOf(void* loader) { return &static_cast<T1_ReadState*>(loader)->parser.root; }

}  // namespace

int T1_Is_NameChar(int c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
         c == '_';
}

int T1_Is_WhiteSpace(int c) { return c == '\t' || c == '\n' || c == '\r' || c == ' '; }

void T1_Keyword_FontName(OB_Face face, void* loader) {
  PS_Scanner scanner = ScannerOf(loader);
  OB_Byte* cur = scanner->cursor;
  OB_Byte* limit = scanner->limit;
  while (cur < limit && T1_Is_WhiteSpace(*cur)) cur++;
  scanner->cursor = cur;
  if (limit - cur < 2 || *cur != '/') return;
  OB_Byte* name = cur + 1;
  OB_Byte* end = name;
  while (end < limit && T1_Is_NameChar(*end)) end++;
  OB_Int32 length = static_cast<OB_Int32>(end - name);
  if (length == 0) return;

  OB_Error error = OB_Err_Ok;
  char* copy = ob::NewArray<char>(face->memory, length + 1, &error);
  if (error) {
    scanner->error = error;
    return;
  }
  memcpy(copy, name, static_cast<size_t>(length));
  copy[length] = '\0';
  T1_FontProgram* font = &reinterpret_cast<T1_Face>(face)->type1;
  ob::Free(face->memory, font->font_name);  // a second FontName replaces the first
  font->font_name = copy;
  scanner->cursor = end;
}

void T1_Keyword_FontBBox(OB_Face face, void* loader) {
  PS_Scanner scanner = ScannerOf(loader);
  OB_Int16 coords[kBBoxCoordinates] = {};
  scanner->funcs.read_coords(scanner, kBBoxCoordinates, coords);
  OB_BBox* bbox = &reinterpret_cast<T1_Face>(face)->type1.font_bbox;
  bbox->xMin = coords[0];
  bbox->yMin = coords[1];
  bbox->xMax = coords[2];
  bbox->yMax = coords[3];
}

void T1_Keyword_SharedDict(OB_Face, void* loader) {
  PS_Scanner scanner = ScannerOf(loader);
  scanner->cursor = scanner->limit;
  scanner->error = OB_Err_Ok;
}
