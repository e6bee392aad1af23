// Prints what the PostScript services read, for the cross-check scripts of
// tests/psaux and tests/psnames:
//   postscript_dump eexec FONT.t1    the decrypted private part (binary, after its
//                                    four leading bytes) on stdout
//   postscript_dump fields FONT.t1   dictionary values stored through the scanner
//   postscript_dump afm FILE.afm     the AFM reader's metrics and kerning
//   postscript_dump names < NAMES    Unicode values of glyph names, the Unicode map
//                                    of a font with those glyph names, its lookups
#include <stdio.h>
#include <string.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "engine/memory.h"
#include "engine/module_classes.h"
#include "psaux/psaux_internal.h"
#include "psnames/interface.h"
#include "support/test_memory.h"

namespace {

using Bytes = std::vector<OB_Byte>;

// Appends to whatever out already holds, so callers pass an empty vector. The result is false only
// when the file cannot be opened; an empty file gives true and no bytes.
bool ReadFile(const char* path, Bytes* out) {
  FILE* f = fopen(path, "rb");
  if (!f) return false;
  OB_Byte buf[65536];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, f)) > 0) out->insert(out->end(), buf, buf + n);
  fclose(f);
  return true;
}

// The interface is read straight from the static module class, so no library has to be created and
// no module registered before the services are used.
const PS_Aux_Interface* Aux() {
  return static_cast<const PS_Aux_Interface*>(PS_Aux_Module_Class.module_interface);
}
const PS_Names_Interface* Names() {
  return static_cast<const PS_Names_Interface*>(PS_Names_Module_Class.module_interface);
}

// Splits a Type 1 font (PFA, binary or hexadecimal eexec part) into its clear
// text and its decrypted private part (without the four leading bytes).
bool SplitFont(Bytes& file, Bytes* clear, Bytes* priv) {
  static const char kEexec[] = "eexec";
  // The end pointer is kEexec + 5, which leaves the terminating zero out of the search. The first
  // occurrence in the file wins.
  auto it = std::search(file.begin(), file.end(), kEexec, kEexec + 5);
  if (it == file.end()) return false;
  // This is the offset just past the word, so the clear text still ends in "eexec", the token at
  // which DumpFields stops the walk of that part.
  size_t at = static_cast<size_t>(it - file.begin()) + 5;
  clear->assign(file.begin(), file.begin() + static_cast<long>(at));
  while (at < file.size() &&
         (file[at] == ' ' || file[at] == '\r' || file[at] == '\n' || file[at] == '\t'))
    at++;
  Bytes cipher(file.begin() + static_cast<long>(at), file.end());
  // The encrypted part counts as hexadecimal only if its first four bytes are all hex digits, so
  // "D9d6" does and one other byte among them makes it binary. Setting bit 0x20 folds A-F onto
  // a-f. Fewer than four bytes count as binary.
  bool hex = cipher.size() >= 4;
  for (size_t i = 0; i < 4 && i < cipher.size(); i++)
    hex = hex && ((cipher[i] >= '0' && cipher[i] <= '9') ||
                  ((cipher[i] | 0x20) >= 'a' && (cipher[i] | 0x20) <= 'f'));
  if (hex) {
    // Two digits make one byte, and the extra slot leaves room for an odd last digit: 5 characters
    // get 5 / 2 + 1 = 3 bytes. The resize below then cuts the buffer to the count the decoder
    // returns.
    Bytes binary(cipher.size() / 2 + 1);
    OB_Byte* cursor = cipher.data();
    OB_UInt32 n = PS_Conv_ASCIIHexDecode(&cursor, cipher.data() + cipher.size(), binary.data(),
                                         static_cast<OB_UInt32>(binary.size()));
    binary.resize(n);
    cipher.swap(binary);
  }
  // Decryption overwrites cipher in place. The leading bytes must go through it with the rest and
  // are dropped only afterwards.
  Aux()->decrypt_block(cipher.data(), static_cast<OB_UInt32>(cipher.size()), PS_EEXEC_SEED);
  // Without this test, begin() plus the leading bytes could lie beyond end() in the assign below.
  if (cipher.size() < PS_EEXEC_LEADING_BYTES) return false;
  priv->assign(cipher.begin() + PS_EEXEC_LEADING_BYTES, cipher.end());
  return true;
}

int DumpEexec(const char* path) {
  Bytes file, clear, priv;
  if (!ReadFile(path, &file) || !SplitFont(file, &clear, &priv)) return 1;
  fwrite(priv.data(), 1, priv.size(), stdout);
  return 0;
}

// A record for the keywords the cross-check compares.
struct Values {
  char* name;
  // Filled by store_field with memory from the walk's allocator; WalkDictionary frees it after
  // printing.
  char* string;
  OB_Int32 number;
  // The size must agree with the array_max that WalkDictionary sets, as that is the bound handed
  // to the scanner.
  OB_Int16 array[32];
  OB_Byte count;
  OB_BBox box;
};

// Selects both the member of Values that receives the value and the way it is printed, so it has
// to suit the field kind beside it in kKeywords.
enum Shown { kShowKey, kShowString, kShowNumber, kShowBox, kShowArray };

struct Keyword {
  const char* ident;
  OB_UInt32 kind;
  Shown shown;
};

const Keyword kKeywords[] = {
    {"FontName", PS_FIELD_KEY, kShowKey},
    {"FullName", PS_FIELD_STRING, kShowString},
    {"FamilyName", PS_FIELD_STRING, kShowString},
    {"Weight", PS_FIELD_STRING, kShowString},
    {"Notice", PS_FIELD_STRING, kShowString},
    {"FontBBox", PS_FIELD_BBOX, kShowBox},
    {"ItalicAngle", PS_FIELD_FIXED, kShowNumber},
    {"isFixedPitch", PS_FIELD_BOOL, kShowNumber},
    {"UnderlinePosition", PS_FIELD_INTEGER, kShowNumber},
    {"UnderlineThickness", PS_FIELD_INTEGER, kShowNumber},
    {"PaintType", PS_FIELD_INTEGER, kShowNumber},
    {"FontType", PS_FIELD_INTEGER, kShowNumber},
    {"UniqueID", PS_FIELD_INTEGER, kShowNumber},
    {"BlueValues", PS_FIELD_INTEGER_ARRAY, kShowArray},
    {"OtherBlues", PS_FIELD_INTEGER_ARRAY, kShowArray},
    {"StdHW", PS_FIELD_INTEGER_ARRAY, kShowArray},
    {"StdVW", PS_FIELD_INTEGER_ARRAY, kShowArray},
    {"StemSnapH", PS_FIELD_INTEGER_ARRAY, kShowArray},
    {"StemSnapV", PS_FIELD_INTEGER_ARRAY, kShowArray},
    {"MinFeature", PS_FIELD_INTEGER_ARRAY, kShowArray},
    {"BlueScale", PS_FIELD_FIXED_1000, kShowNumber},
    {"BlueShift", PS_FIELD_INTEGER, kShowNumber},
    {"BlueFuzz", PS_FIELD_INTEGER, kShowNumber},
    {"ForceBold", PS_FIELD_BOOL, kShowNumber},
    {"password", PS_FIELD_INTEGER, kShowNumber},
    {"lenIV", PS_FIELD_INTEGER, kShowNumber},
};

// Walks the tokens of [base, limit) and stores the value after every keyword of
// the table; the walk stops at `stop` (binary data follows it).
void WalkDictionary(Bytes& text, const char* part, const char* stop, OB_Memory memory) {
  PS_ScannerRec scanner;
  Aux()->scanner_ops->start(&scanner, text.data(), text.data() + text.size(), memory);
  long tokens = 0;
  for (;;) {
    PS_TokenSpan token;
    scanner.funcs.next_token(&scanner, &token);
    if (token.kind == PS_TOKEN_NONE) break;
    // Counted before the stop test, so the total includes the stop word itself.
    tokens++;
    std::string word(token.start, token.limit);
    // Compares the whole token, slash included: a key is given as "/Subrs", a plain word as
    // "eexec".
    if (word == stop) break;
    if (token.kind != PS_TOKEN_KEY) continue;
    for (const Keyword& k : kKeywords) {
      // Position 1 skips the slash, and the rest must match in full: "/BlueShift" matches
      // BlueShift but "/BlueShift2" does not.
      if (word.compare(1, std::string::npos, k.ident) != 0) continue;
      // A fresh zeroed record for each match, so a store that writes nothing prints as empty or 0
      // instead of showing an earlier value.
      Values v = {};
      void* objects[1] = {&v};
      PS_Field_Desc field = {};
      field.ident = k.ident;
      field.kind = k.kind;
      OB_Error error = 0;
      switch (k.shown) {
        case kShowKey:
        case kShowString:
          field.offset = offsetof(Values, string);
          field.width = sizeof(char*);
          error = scanner.funcs.store_field(&scanner, &field, objects, 0);
          printf("%s %s %s\n", part, k.ident, v.string ? v.string : "");
          OB_Memory_Free(memory, v.string);
          break;
        case kShowNumber:
          field.offset = offsetof(Values, number);
          field.width = 4;
          error = scanner.funcs.store_field(&scanner, &field, objects, 0);
          printf("%s %s %d\n", part, k.ident, v.number);
          break;
        case kShowBox:
          field.offset = offsetof(Values, box);
          error = scanner.funcs.store_field(&scanner, &field, objects, 0);
          // The box holds 16.16 values. The shift rounds down, not towards zero: -168.5 prints as
          // -169.
          printf("%s %s %d %d %d %d\n", part, k.ident, v.box.xMin >> 16, v.box.yMin >> 16,
                 v.box.xMax >> 16, v.box.yMax >> 16);
          break;
        case kShowArray:
          field.offset = offsetof(Values, array);
          field.width = 2;
          field.array_max = 32;
          // The number of elements goes to its own member, which bounds the print loop below.
          field.count_offset = offsetof(Values, count);
          error = scanner.funcs.store_field_array(&scanner, &field, objects, 0);
          printf("%s %s", part, k.ident);
          for (int i = 0; i < v.count; i++) printf(" %d", v.array[i]);
          printf("\n");
          break;
      }
      // The value line has been printed by now even on failure, so an error shows up as a second
      // line for the same keyword.
      if (error) printf("%s %s E%d\n", part, k.ident, error);
      // Leaves only the keyword loop. The next token is read from where the store left the
      // scanner, and a keyword that occurs again is printed again.
      break;
    }
  }
  printf("%s tokens %ld end %s\n", part, tokens,
         scanner.cursor <= scanner.limit ? "inside" : "PAST");
}

int DumpFields(const char* path) {
  Bytes file, clear, priv;
  if (!ReadFile(path, &file) || !SplitFont(file, &clear, &priv)) return 1;
  obtest::TestMemory memory;
  WalkDictionary(clear, "font", "eexec", memory.memory());
  WalkDictionary(priv, "private", "/Subrs", memory.memory());
  // Status 3 means that blocks taken from the test allocator were still held after both walks.
  return memory.live == 0 ? 0 : 3;
}

// Glyph indices for the AFM reader: each new name gets the next number.
struct NameIds {
  std::map<std::string, OB_Int32> ids;
  std::vector<std::string> names;
  // Callback for the AFM parser; data is the NameIds set as user_data. The names A, V, A give 0,
  // 1, 0.
  static OB_Int32 Get(const char* text, OB_UInt32 length, void* data) {
    auto* self = static_cast<NameIds*>(data);
    std::string name(text, length);
    auto it = self->ids.find(name);
    if (it != self->ids.end()) return it->second;
    // Taking the size before the push keeps names[id] the inverse of ids, which DumpAfm relies on
    // to print kerning pairs by name.
    OB_Int32 id = static_cast<OB_Int32>(self->names.size());
    self->ids[name] = id;
    self->names.push_back(name);
    return id;
  }
};

int DumpAfm(const char* path) {
  Bytes file;
  if (!ReadFile(path, &file)) return 1;
  obtest::TestMemory memory;
  PS_AFM_Parser parser = {};
  PS_MetricsFile metrics = {};
  NameIds ids;
  OB_Error error =
      Aux()->afm_ops->begin(&parser, memory.memory(), file.data(), file.data() + file.size());
  if (!error) {
    // The callback and its data must be in place before read_metrics. Finish runs even if reading
    // fails, but not if begin failed; the zeroed metrics then print as zeros with no kerning
    // lines.
    parser.metrics = &metrics;
    parser.get_index = NameIds::Get;
    parser.user_data = &ids;
    error = Aux()->afm_ops->read_metrics(&parser);
    Aux()->afm_ops->finish(&parser);
  }
  printf("E %d\n", error);
  printf("C %d\n", metrics.IsCIDFont);
  printf("B %d %d %d %d\n", metrics.FontBBox.xMin, metrics.FontBBox.yMin, metrics.FontBBox.xMax,
         metrics.FontBBox.yMax);
  printf("A %d\nD %d\n", metrics.Ascender, metrics.Descender);
  for (OB_UInt32 i = 0; i < metrics.NumTrackKern; i++) {
    const PS_TrackKernEntry& t = metrics.TrackKerns[i];
    printf("T %d %d %d %d %d\n", t.degree, t.min_ptsize, t.min_kern, t.max_ptsize, t.max_kern);
  }
  OB_UInt32 previous = 0;
  for (OB_UInt32 i = 0; i < metrics.NumKernPair; i++) {
    const PS_KernPairEntry& k = metrics.KernPairs[i];
    // Orders pairs by first glyph, then second: (0, 5) gives 5 and (1, 2) gives 65538. Equal keys
    // are not reported as unsorted.
    OB_UInt32 key = (k.index1 << 16) | k.index2;
    if (i > 0 && key < previous) printf("UNSORTED %u\n", i);
    previous = key;
    printf("K %s %s %d %d\n", ids.names[k.index1].c_str(), ids.names[k.index2].c_str(), k.x, k.y);
  }
  // Both arrays come from the test allocator and are released here, before the live count decides
  // the exit status.
  OB_Memory_Free(memory.memory(), metrics.KernPairs);
  OB_Memory_Free(memory.memory(), metrics.TrackKerns);
  return memory.live == 0 ? 0 : 3;
}

// The returned pointer belongs to the vector's string, so the vector must stay unchanged while the
// map is built. The index is not checked against its size.
const char* GlyphName(void* data, OB_UInt32 index) {
  return (*static_cast<std::vector<std::string>*>(data))[index].c_str();
}

int DumpNames() {
  std::vector<std::string> names;
  char line[512];
  while (fgets(line, sizeof line, stdin)) {
    // Cuts the line ending. A blank line still adds an empty name, so a glyph index equals the
    // zero-based input line.
    line[strcspn(line, "\r\n")] = 0;
    names.push_back(line);
  }
  const PS_Names_Interface* psnames = Names();
  for (const std::string& n : names)
    printf("U %s %X\n", n.c_str(), psnames->name_to_unicode(n.c_str()));
  obtest::TestMemory memory;
  PS_UnicodesRec map = {};
  OB_Error error = psnames->build_unicode_map(
      memory.memory(), &map, static_cast<OB_UInt32>(names.size()), GlyphName, nullptr, &names);
  printf("E %d\n", error);
  for (OB_UInt32 i = 0; i < map.num_maps; i++)
    printf("M %X %u\n", map.maps[i].unicode, map.maps[i].glyph_index);
  // Lookups and steps for every base value in the map and its neighbours.
  for (OB_UInt32 i = 0; i < map.num_maps; i++) {
    // With the variant flag cleared, a variant entry is probed at its plain code.
    OB_UInt32 base = map.maps[i].unicode & ~PS_UNIMAP_VARIANT;
    // Base 0x41 probes 0x40, 0x41 and 0x42, which also tests codes in the gaps between entries.
    // For base 0 the first probe wraps to the largest unsigned value.
    for (OB_UInt32 code : {base - 1, base, base + 1}) {
      OB_UInt32 next = code;
      // The call replaces next with the code it finds. It stands apart from the printf because the
      // evaluation order of arguments is unspecified, and next could be read too early.
      OB_UInt32 glyph = psnames->unicode_map_next(&map, &next);
      printf("L %X %u %X %u\n", code, psnames->unicode_map_lookup(&map, code), next, glyph);
    }
  }
  OB_Memory_Free(memory.memory(), map.maps);
  return 0;
}

}  // namespace

// The argument count must match exactly; names takes no path because it reads standard input.
// Status 1 means an unreadable or unsplittable file, 2 wrong usage, 3 memory still held.
int main(int argc, char** argv) {
  if (argc == 3 && strcmp(argv[1], "eexec") == 0) return DumpEexec(argv[2]);
  if (argc == 3 && strcmp(argv[1], "fields") == 0) return DumpFields(argv[2]);
  if (argc == 3 && strcmp(argv[1], "afm") == 0) return DumpAfm(argv[2]);
  if (argc == 2 && strcmp(argv[1], "names") == 0) return DumpNames();
  fprintf(stderr, "usage: %s (eexec FONT | fields FONT | afm FILE | names < NAMES)\n", argv[0]);
  return 2;
}
