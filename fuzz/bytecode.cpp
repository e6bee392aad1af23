// Arbitrary bytes run as glyph programs on a real font: DejaVu Sans (its font and
// control value programs, cvt and functions), opened with the incremental glyph
// interface so that the glyph records come from here. Each input gets a fresh
// size and is loaded hinted through the whole glyph loader:
//   byte 0     ppem (6 to 69)
//   byte 1     bit 0 pedantic, bit 1 monochrome target, bit 2 the program is
//              that of a composite of two glyphs, bit 3 load a second time
//   bytes 2-3  which glyph's outline the program hints
//   the rest   the program
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <string.h>

#include <vector>

#include "ombrel/format_queries.h"
#include "ombrel/incremental.h"
#include "ombrel/ombrel.h"

namespace {

const char* const kFonts[] = {
    "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf",
    "fuzz/corpus/face/dejavu-sans-subset.ttf",
};

// The real font and its glyph records, read once.
struct Font {
  std::vector<OB_Byte> file;
  std::vector<OB_Byte> glyf;
  std::vector<uint32_t> offsets;  // num_glyphs + 1 entries
  size_t max_program = 0;         // 'maxp' maxSizeOfInstructions
  OB_Library library = nullptr;
  OB_Face face = nullptr;
};

// The record served for the glyph being fuzzed, and which glyph that is.
struct Served {
  OB_UInt32 glyph = 0;
  std::vector<OB_Byte> record;
};

Font* g_font = nullptr;
Served g_served;

uint32_t Get16(const OB_Byte* p) { return uint32_t(p[0]) << 8 | p[1]; }
uint32_t Get32(const OB_Byte* p) { return Get16(p) << 16 | Get16(p + 2); }
void Put16(std::vector<OB_Byte>& b, uint32_t v) {
  b.push_back(OB_Byte(v >> 8));
  b.push_back(OB_Byte(v));
}

bool ReadFile(const char* path, std::vector<OB_Byte>* out) {
  FILE* f = fopen(path, "rb");
  if (!f) return false;
  OB_Byte buf[65536];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, f)) > 0) out->insert(out->end(), buf, buf + n);
  fclose(f);
  return !out->empty();
}

bool LoadTable(OB_Face face, const char* tag, std::vector<OB_Byte>* out) {
  OB_UInt32 t = OB_MAKE_TAG(tag[0], tag[1], tag[2], tag[3]);
  OB_UInt32 length = 0;
  if (KZ_OB_Load_Sfnt_Table(face, t, 0, nullptr, &length) || length == 0) return false;
  out->resize(length);
  return KZ_OB_Load_Sfnt_Table(face, t, 0, out->data(), &length) == 0;
}

// The font's own record of a glyph (empty for an empty glyph).
std::vector<OB_Byte> Record(OB_UInt32 glyph) {
  const Font& f = *g_font;
  if (glyph + 1 >= f.offsets.size()) return {};
  uint32_t start = f.offsets[glyph], end = f.offsets[glyph + 1];
  if (start >= end || end > f.glyf.size()) return {};
  return std::vector<OB_Byte>(f.glyf.begin() + start, f.glyf.begin() + end);
}

// A simple glyph's record with its instructions replaced by the program.
std::vector<OB_Byte> WithProgram(const std::vector<OB_Byte>& record, const OB_Byte* code,
                                 size_t code_size) {
  if (record.size() < 12) return record;
  int32_t contours = int16_t(Get16(record.data()));
  if (contours <= 0) return record;
  size_t at = 10 + 2 * size_t(contours);
  if (at + 2 > record.size()) return record;
  size_t old = Get16(record.data() + at);
  if (at + 2 + old > record.size()) return record;
  std::vector<OB_Byte> out(record.begin(), record.begin() + at);
  Put16(out, uint32_t(code_size));
  out.insert(out.end(), code, code + code_size);
  out.insert(out.end(), record.begin() + at + 2 + old, record.end());
  return out;
}

// A composite of two glyphs, the second moved right, with the program as its own.
std::vector<OB_Byte> CompositeWithProgram(OB_UInt32 a, OB_UInt32 b, const OB_Byte* code,
                                          size_t code_size) {
  std::vector<OB_Byte> out;
  Put16(out, 0xFFFF);
  for (int i = 0; i < 4; i++) Put16(out, 0);
  Put16(out, 0x0023);  // word x/y offsets, more components
  Put16(out, a);
  Put16(out, 0);
  Put16(out, 0);
  Put16(out, 0x0103);  // word x/y offsets, instructions
  Put16(out, b);
  Put16(out, 600);
  Put16(out, 0);
  Put16(out, uint32_t(code_size));
  out.insert(out.end(), code, code + code_size);
  return out;
}

OB_Error GetGlyphData(void*, OB_UInt32 glyph, OB_Data* data) {
  std::vector<OB_Byte> record = glyph == g_served.glyph ? g_served.record : Record(glyph);
  data->length = static_cast<OB_Int32>(record.size());
  data->pointer = nullptr;
  if (record.empty()) return OB_Err_Ok;
  OB_Byte* copy = new OB_Byte[record.size()];
  memcpy(copy, record.data(), record.size());
  data->pointer = copy;
  return OB_Err_Ok;
}

void FreeGlyphData(void*, OB_Data* data) { delete[] data->pointer; }

const OB_Incremental_FuncsRec kFuncs = {GetGlyphData, FreeGlyphData, nullptr};
OB_Incremental_InterfaceRec g_incremental = {&kFuncs, nullptr};

Font* OpenFont() {
  Font* f = new Font;
  for (const char* path : kFonts)
    if (ReadFile(path, &f->file)) break;
  if (f->file.empty() || KZ_OB_Init_Ombrel(&f->library)) return nullptr;

  // The glyph records, through a plain face of the same file.
  OB_Face plain = nullptr;
  if (KZ_OB_New_Memory_Face(f->library, f->file.data(), OB_Int32(f->file.size()), 0, &plain))
    return nullptr;
  std::vector<OB_Byte> head, loca, maxp;
  bool ok = LoadTable(plain, "head", &head) && LoadTable(plain, "loca", &loca) &&
            LoadTable(plain, "glyf", &f->glyf) && LoadTable(plain, "maxp", &maxp) &&
            head.size() >= 54 && maxp.size() >= 32;
  OB_Int32 glyphs = plain->num_glyphs;
  KZ_OB_Done_Face(plain);
  if (!ok) return nullptr;
  bool long_loca = Get16(head.data() + 50) != 0;
  f->max_program = Get16(maxp.data() + 26);
  for (OB_Int32 i = 0; i <= glyphs; i++) {
    size_t at = long_loca ? 4 * size_t(i) : 2 * size_t(i);
    if (at + (long_loca ? 4 : 2) > loca.size()) break;
    f->offsets.push_back(long_loca ? Get32(loca.data() + at) : 2 * Get16(loca.data() + at));
  }

  // The face the programs run on: bytecode kept, records served from here.
  OB_Parameter params[2] = {{OB_MAKE_TAG('i', 'n', 'c', 'r'), &g_incremental},
                            {OB_MAKE_TAG('u', 'n', 'p', 'a'), nullptr}};
  OB_Open_Args args = {};
  args.flags = OB_OPEN_MEMORY | OB_OPEN_PARAMS;
  args.memory_base = f->file.data();
  args.memory_size = OB_Int32(f->file.size());
  args.num_params = 2;
  args.params = params;
  if (KZ_OB_Open_Face(f->library, &args, 0, &f->face)) return nullptr;
  return f;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (!g_font) g_font = OpenFont();
  if (!g_font || size < 4) return 0;
  OB_Face face = g_font->face;
  const OB_UInt32 glyphs = OB_UInt32(g_font->offsets.size() > 1 ? g_font->offsets.size() - 1 : 1);

  OB_UInt32 ppem = 6 + data[0] % 64;
  OB_Byte mode = data[1];
  OB_UInt32 outline = (Get16(data + 2) % (glyphs > 1 ? glyphs - 1 : 1)) + 1;
  const OB_Byte* code = data + 4;
  // Longer programs are refused before they run.
  size_t code_size = size - 4 > g_font->max_program ? g_font->max_program : size - 4;

  if (mode & 4) {
    // Glyph 0 becomes the composite of the chosen glyph and the next one.
    g_served.glyph = 0;
    g_served.record = CompositeWithProgram(outline, (outline + 1) % glyphs, code, code_size);
  } else {
    g_served.glyph = outline;
    g_served.record = WithProgram(Record(outline), code, code_size);
  }

  OB_Size osize = nullptr;
  if (KZ_OB_New_Size(face, &osize)) return 0;
  KZ_OB_Activate_Size(osize);
  if (!KZ_OB_Set_Pixel_Sizes(face, 0, ppem)) {
    OB_Int32 flags = OB_LOAD_NO_BITMAP;
    if (mode & 1) flags |= OB_LOAD_PEDANTIC;
    if (mode & 2) flags |= OB_LOAD_TARGET_MONO;
    for (int pass = 0; pass < ((mode & 8) ? 2 : 1); pass++)
      KZ_OB_Load_Glyph(face, g_served.glyph, flags);
  }
  KZ_OB_Done_Size(osize);
  g_served.record.clear();
  return 0;
}
