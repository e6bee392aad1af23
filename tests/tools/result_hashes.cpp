// Hashes what the engine answers over many fonts, sizes and load modes, so that a
// change meant to keep every result the same can be checked by a diff of two runs:
//   result_hashes [--jobs N] [FONT...]
// Without fonts it takes every font file of fonts-dejavu-core, fonts-liberation and
// fonts-wine, then the fixtures of tests/fixtures/sfnt and tests/fixtures/truetype.
//
// One line per group of results: "LABEL GROUP HASH counts"; LABEL is the font (a
// fixture relative to the source tree) with "#face" appended, GROUP one of
//   open                 the error of opening face 0 (only when it fails)
//   face                 the face record, the strikes, the glyph names and gasp
//   unscaled             every glyph loaded in font units, and unrecursed
//   SIZE metrics         the size request's error, the size metrics, scaled
//                        kerning and the advance queries
//   SIZE MODE            every glyph loaded in MODE at SIZE: the error, the slot
//                        (format, metrics, advances, outline points, tags,
//                        contours and flags, a loaded bitmap), then each render
//                        mode (gray, mono, LCD, vertical LCD) on a fresh load:
//                        the error and the bitmap
//                        (every SIZE group runs on a new size object, so that
//                        no hinting state passes from one group to the next)
//   kerning              unscaled kerning of the pairs of a sample of glyphs
//   cmaps                every character map: its identity, the walk of first
//                        and next char, the lookups, the variation selectors
// and a final "total" line that hashes every line before it. Bitmaps are hashed
// row by row from the top, over the bytes that hold pixels (unused bits of the
// last byte of a 1-bit row masked), so the pitch's padding does not count.
// 64-bit FNV-1a over little-endian fields; nothing depends on the machine or run.
//
// Fonts run in forked workers (--jobs, default: the processors, at most 8); a
// worker that dies is reported as that font's result. Built against the ombrel
// deliverable (result_hashes) and against libombrel_kz (result_hashes_kz); the
// current level also hashes the queries only it exports.
#include <dirent.h>
#include <poll.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "ombrel/ombrel.h"

#ifndef OMBREL_HASH_CURRENT_LEVEL
#define OMBREL_HASH_CURRENT_LEVEL 0
#endif

namespace {

// 64-bit FNV-1a.
class Hash {
 public:
  void Bytes(const void* data, size_t size) {
    const unsigned char* p = static_cast<const unsigned char*>(data);
    for (size_t i = 0; i < size; i++) {
      value_ ^= p[i];
      value_ *= kPrime;
    }
  }
  void Byte(uint32_t v) {
    value_ ^= v & 0xFF;
    value_ *= kPrime;
  }
  void U32(uint32_t v) {
    for (int i = 0; i < 4; i++) Byte(v >> (8 * i));
  }
  void I32(int32_t v) { U32(static_cast<uint32_t>(v)); }
  // Length first, so that no two different lists of strings feed the same bytes.
  void Str(const char* s) {
    if (!s) {
      U32(0xFFFFFFFFu);
      return;
    }
    const size_t n = strlen(s);
    U32(static_cast<uint32_t>(n));
    Bytes(s, n);
  }
  uint64_t value() const { return value_; }

 private:
  static constexpr uint64_t kOffset = 0xcbf29ce484222325ull;
  static constexpr uint64_t kPrime = 0x100000001b3ull;
  uint64_t value_ = kOffset;
};

// One output line: a hash and how many items and errors went into it.
struct Group {
  Hash hash;
  uint32_t items = 0;
  uint32_t errors = 0;
  uint32_t render_errors = 0;
};

void Appendf(std::string* out, const char* format, ...) __attribute__((format(printf, 2, 3)));
void Appendf(std::string* out, const char* format, ...) {
  char line[1024];
  va_list args;
  va_start(args, format);
  vsnprintf(line, sizeof line, format, args);
  va_end(args);
  *out += line;
}

void Emit(std::string* out, const std::string& label, const char* group, const Group& g) {
  Appendf(out, "%s %s %016llx n=%u err=%u", label.c_str(), group,
          static_cast<unsigned long long>(g.hash.value()), g.items, g.errors);
  if (g.render_errors) Appendf(out, " render_err=%u", g.render_errors);
  *out += '\n';
}

// ---- sizes and modes ------------------------------------------------------------------------

struct SizeSpec {
  const char* label;
  bool pixels;  // KZ_OB_Set_Pixel_Sizes, else KZ_OB_Set_Char_Size
  OB_Int32 width, height;
  OB_UInt32 hres, vres;
};

// Whole pixel sizes, a char size of other width and height at other resolutions,
// and a char size with a fraction of 26.6.
constexpr SizeSpec kSizes[] = {
    {"px7", true, 7, 7, 0, 0},
    {"px12", true, 12, 12, 0, 0},
    {"px16", true, 16, 16, 0, 0},
    {"px23", true, 23, 23, 0, 0},
    {"px40", true, 40, 40, 0, 0},
    {"char12x9@96x120", false, 12 * 64, 9 * 64, 96, 120},
    {"char13.578@72", false, 0, 13 * 64 + 37, 72, 72},
};

struct LoadMode {
  const char* label;
  OB_Int32 flags;
  bool transform;  // with the face transform below set
  bool render;     // render in every render mode
};

constexpr LoadMode kModes[] = {
    {"hinted", OB_LOAD_DEFAULT, false, true},
    {"unhinted", OB_LOAD_NO_HINTING, false, true},
    {"mono", OB_LOAD_TARGET_MONO, false, true},
    {"light", OB_LOAD_TARGET_LIGHT, false, true},
    {"nobitmap", OB_LOAD_NO_BITMAP, false, true},
    {"transform", OB_LOAD_DEFAULT, true, true},
    // Load-only modes: the loader's own render, pedantic hinting, vertical layout.
    {"render-on-load", OB_LOAD_RENDER, false, false},
    {"pedantic", OB_LOAD_PEDANTIC, false, false},
    {"vertical", OB_LOAD_VERTICAL_LAYOUT, false, false},
};

constexpr OB_UInt32 kRenderModes[] = {OB_RENDER_MODE_NORMAL, OB_RENDER_MODE_MONO,
                                      OB_RENDER_MODE_LCD, OB_RENDER_MODE_LCD_V};

// A rotation of about 14 degrees with some shear, and a delta off the pixel grid.
OB_Matrix TransformMatrix() { return OB_Matrix{0xF800, -0x4400, 0x3C00, 0x10400}; }
OB_Vector TransformDelta() { return OB_Vector{37, -21}; }

// ---- slots and bitmaps ----------------------------------------------------------------------

void HashBitmap(Hash& h, const OB_Bitmap& b) {
  h.I32(b.rows);
  h.I32(b.width);
  h.I32(b.pitch);
  h.U32(b.num_grays);
  h.U32(b.pixel_mode);
  h.U32(b.palette_mode);
  if (!b.buffer || b.rows <= 0 || b.width <= 0) return;
  const uint64_t stride = b.pitch < 0 ? 0 - static_cast<uint64_t>(static_cast<int64_t>(b.pitch))
                                      : static_cast<uint64_t>(b.pitch);
  uint64_t bits = static_cast<uint64_t>(b.width);  // bits of pixel data per row
  switch (b.pixel_mode) {
    case OB_PIXEL_MODE_MONO:
      break;
    case OB_PIXEL_MODE_GRAY2:
      bits *= 2;
      break;
    case OB_PIXEL_MODE_GRAY4:
      bits *= 4;
      break;
    case OB_PIXEL_MODE_GRAY:
    case OB_PIXEL_MODE_LCD:
    case OB_PIXEL_MODE_LCD_V:
      bits *= 8;
      break;
    default:
      bits = stride * 8;
      break;
  }
  uint64_t row_bytes = (bits + 7) / 8;
  if (row_bytes > stride) {
    h.Str("row wider than pitch");
    row_bytes = stride;
    bits = row_bytes * 8;
  }
  // Pixels fill each byte from its high bit; the bits after the last are padding.
  const unsigned tail_bits = static_cast<unsigned>(bits % 8);
  const unsigned char tail_mask =
      tail_bits ? static_cast<unsigned char>(0xFF00u >> tail_bits) : 0xFF;
  for (int32_t row = 0; row < b.rows; row++) {
    // Row 0 is the top row; a negative pitch stores the rows from the bottom up.
    const uint64_t index =
        b.pitch < 0 ? static_cast<uint64_t>(b.rows - 1 - row) : static_cast<uint64_t>(row);
    const unsigned char* p = b.buffer + index * stride;
    if (row_bytes == 0) continue;
    h.Bytes(p, row_bytes - 1);
    h.Byte(p[row_bytes - 1] & tail_mask);
  }
}

void HashOutline(Hash& h, const OB_Outline& o) {
  h.I32(o.n_contours);
  h.I32(o.n_points);
  h.I32(o.flags);
  if (o.n_points > 0 && o.points && o.tags) {
    for (int32_t i = 0; i < o.n_points; i++) {
      h.I32(o.points[i].x);
      h.I32(o.points[i].y);
    }
    h.Bytes(o.tags, static_cast<size_t>(o.n_points));
  }
  if (o.n_contours > 0 && o.contours) {
    for (int32_t i = 0; i < o.n_contours; i++) h.I32(o.contours[i]);
  }
}

// The loader's output in the face's slot.
void HashLoad(Hash& h, OB_Error error, OB_GlyphSlot slot) {
  h.I32(error);
  if (error) return;
  h.U32(slot->format);
  const OB_Glyph_Metrics& m = slot->metrics;
  for (OB_Pos v : {m.width, m.height, m.horiBearingX, m.horiBearingY, m.horiAdvance, m.vertBearingX,
                   m.vertBearingY, m.vertAdvance})
    h.I32(v);
  h.I32(slot->linearHoriAdvance);
  h.I32(slot->linearVertAdvance);
  h.I32(slot->advance.x);
  h.I32(slot->advance.y);
  h.I32(slot->lsb_delta);
  h.I32(slot->rsb_delta);
  h.U32(slot->num_subglyphs);
  HashOutline(h, slot->outline);
  h.I32(slot->bitmap_left);
  h.I32(slot->bitmap_top);
  // A slot holds a bitmap of its own only in the bitmap format.
  if (slot->format == OB_GLYPH_FORMAT_BITMAP) HashBitmap(h, slot->bitmap);
}

void HashRender(Hash& h, OB_Error error, OB_GlyphSlot slot) {
  h.I32(error);
  h.U32(slot->format);
  h.I32(slot->bitmap_left);
  h.I32(slot->bitmap_top);
  if (!error && slot->format == OB_GLYPH_FORMAT_BITMAP) HashBitmap(h, slot->bitmap);
}

// ---- one face ---------------------------------------------------------------------------------

// Every glyph, and the first index past the last (an error is a result too).
OB_UInt32 GlyphsToLoad(OB_Face face) {
  return face->num_glyphs > 0 ? static_cast<OB_UInt32>(face->num_glyphs) + 1 : 1;
}

// The counts of a line leave out the index past the last.
void Count(OB_Face face, OB_UInt32 index, OB_Error error, Group* g) {
  if (static_cast<OB_Int32>(index) >= face->num_glyphs) return;
  g->items++;
  if (error) g->errors++;
}

void HashFaceRecord(OB_Face face, Group* g) {
  Hash& h = g->hash;
  for (OB_Int32 v : {face->num_faces, face->face_index, face->face_flags, face->style_flags,
                     face->num_glyphs, face->num_fixed_sizes, face->num_charmaps})
    h.I32(v);
  h.Str(face->family_name);
  h.Str(face->style_name);
  for (OB_Int32 i = 0; i < face->num_fixed_sizes && face->available_sizes; i++) {
    const OB_Bitmap_Size& s = face->available_sizes[i];
    for (OB_Int32 v : {OB_Int32{s.height}, OB_Int32{s.width}, s.size, s.x_ppem, s.y_ppem}) h.I32(v);
  }
  for (OB_Pos v : {face->bbox.xMin, face->bbox.yMin, face->bbox.xMax, face->bbox.yMax}) h.I32(v);
  h.U32(face->units_per_EM);
  for (OB_Int16 v : {face->ascender, face->descender, face->height, face->max_advance_width,
                     face->max_advance_height, face->underline_position, face->underline_thickness})
    h.I32(v);
  h.I32(face->charmap ? KZ_OB_Get_Charmap_Index(face->charmap) : -1);

  // Glyph names, and the index of every 16th name.
  const OB_UInt32 n = GlyphsToLoad(face);
  for (OB_UInt32 i = 0; i < n; i++) {
    char name[256];
    memset(name, 0, sizeof name);
    const OB_Error error = KZ_OB_Get_Glyph_Name(face, i, name, sizeof name);
    h.I32(error);
    if (error) continue;
    name[sizeof name - 1] = 0;
    h.Str(name);
    if (i % 16 == 0) h.U32(KZ_OB_Get_Name_Index(face, name));
  }
  g->items = static_cast<uint32_t>(std::max(face->num_glyphs, 0));
#if OMBREL_HASH_CURRENT_LEVEL
  for (OB_UInt32 ppem = 0; ppem <= 100; ppem++) h.I32(KZ_OB_Get_Gasp(face, ppem));
#endif
}

// Every glyph in font units, then without recursion with the components.
void HashUnscaled(OB_Face face, Group* g) {
  Hash& h = g->hash;
  const OB_UInt32 n = GlyphsToLoad(face);
  for (OB_UInt32 i = 0; i < n; i++) {
    OB_Error error = KZ_OB_Load_Glyph(face, i, OB_LOAD_NO_SCALE);
    HashLoad(h, error, face->glyph);
    Count(face, i, error, g);
    error = KZ_OB_Load_Glyph(face, i, OB_LOAD_NO_SCALE | OB_LOAD_NO_RECURSE);
    HashLoad(h, error, face->glyph);
    if (error) continue;
    for (OB_UInt32 s = 0; s <= face->glyph->num_subglyphs; s++) {
      OB_Int32 index = 0, arg1 = 0, arg2 = 0;
      OB_UInt32 flags = 0;
      OB_Matrix m{};
      h.I32(KZ_OB_Get_SubGlyph_Info(face->glyph, s, &index, &flags, &arg1, &arg2, &m));
      for (OB_Int32 v : {index, static_cast<OB_Int32>(flags), arg1, arg2, m.xx, m.xy, m.yx, m.yy})
        h.I32(v);
    }
  }
}

// Glyphs of the printable ASCII characters through the active map, or the first
// glyphs when the map gives too few.
std::vector<OB_UInt32> KerningSample(OB_Face face) {
  std::vector<OB_UInt32> sample;
  if (face->charmap) {
    for (OB_UInt32 c = 32; c < 127; c++) {
      const OB_UInt32 gi = KZ_OB_Get_Char_Index(face, c);
      if (gi) sample.push_back(gi);
    }
  }
  if (sample.size() < 16) {
    sample.clear();
    for (OB_UInt32 i = 0; i < 96 && i < static_cast<OB_UInt32>(std::max(face->num_glyphs, 0)); i++)
      sample.push_back(i);
  }
  return sample;
}

void HashKerning(OB_Face face, const std::vector<OB_UInt32>& sample, OB_UInt32 mode, Group* g) {
  Hash& h = g->hash;
  for (OB_UInt32 left : sample) {
    for (OB_UInt32 right : sample) {
      OB_Vector k{0, 0};
      const OB_Error error = KZ_OB_Get_Kerning(face, left, right, mode, &k);
      h.I32(error);
      h.I32(k.x);
      h.I32(k.y);
      if (error) g->errors++;
      g->items++;
    }
  }
  // A glyph index past the last.
  OB_Vector k{0, 0};
  h.I32(
      KZ_OB_Get_Kerning(face, static_cast<OB_UInt32>(std::max(face->num_glyphs, 0)), 1, mode, &k));
  h.I32(k.x);
  h.I32(k.y);
}

void HashSizeMetrics(OB_Face face, OB_Error size_error, const std::vector<OB_UInt32>& sample,
                     Group* g) {
  Hash& h = g->hash;
  h.I32(size_error);
  if (size_error) {
    g->errors++;
    return;
  }
  const OB_Size_Metrics& m = face->size->metrics;
  for (OB_Int32 v : {OB_Int32{m.x_ppem}, OB_Int32{m.y_ppem}, m.x_scale, m.y_scale, m.ascender,
                     m.descender, m.height, m.max_advance})
    h.I32(v);
  HashKerning(face, sample, OB_KERNING_DEFAULT, g);
  HashKerning(face, sample, OB_KERNING_UNFITTED, g);
#if OMBREL_HASH_CURRENT_LEVEL
  const OB_UInt32 n = GlyphsToLoad(face);
  std::vector<OB_Fixed> advances(n);
  for (OB_Int32 flags :
       {OB_LOAD_NO_HINTING, OB_LOAD_DEFAULT, OB_LOAD_NO_HINTING | OB_LOAD_VERTICAL_LAYOUT}) {
    const OB_UInt32 count = n - 1;  // the run query over every glyph
    std::fill(advances.begin(), advances.end(), 0);
    const OB_Error error = KZ_OB_Get_Advances(face, 0, count, flags, advances.data());
    h.I32(error);
    for (OB_UInt32 i = 0; i < count; i++) h.I32(advances[i]);
    for (OB_UInt32 i = 0; i < n; i += 7) {
      OB_Fixed one = 0;
      h.I32(KZ_OB_Get_Advance(face, i, flags, &one));
      h.I32(one);
    }
  }
#endif
}

void HashLoads(OB_Face face, const LoadMode& mode, Group* g) {
  Hash& h = g->hash;
  if (mode.transform) {
    OB_Matrix matrix = TransformMatrix();
    OB_Vector delta = TransformDelta();
    KZ_OB_Set_Transform(face, &matrix, &delta);
  }
  const OB_UInt32 n = GlyphsToLoad(face);
  for (OB_UInt32 i = 0; i < n; i++) {
    OB_Error error = KZ_OB_Load_Glyph(face, i, mode.flags);
    HashLoad(h, error, face->glyph);
    Count(face, i, error, g);
    if (!mode.render) continue;
    bool first = true;
    for (OB_UInt32 render_mode : kRenderModes) {
      // Rendering replaces the outline: every mode after the first loads afresh.
      if (!first) {
        error = KZ_OB_Load_Glyph(face, i, mode.flags);
        h.I32(error);
      }
      first = false;
      if (error) continue;
      const OB_Error render_error = KZ_OB_Render_Glyph(face->glyph, render_mode);
      h.U32(render_mode);
      HashRender(h, render_error, face->glyph);
      if (render_error) g->render_errors++;
    }
  }
  if (mode.transform) KZ_OB_Set_Transform(face, nullptr, nullptr);
}

#if OMBREL_HASH_CURRENT_LEVEL
// A zero-terminated list the engine keeps, copied before the next query.
std::vector<OB_UInt32> CopyList(const OB_UInt32* list) {
  std::vector<OB_UInt32> out;
  for (; list && *list; list++) out.push_back(*list);
  return out;
}
#endif

// Codes looked up in every map besides the walk: the low planes' edges and a few
// far ones.
std::vector<OB_UInt32> ProbeCodes() {
  std::vector<OB_UInt32> codes;
  for (OB_UInt32 c = 0; c < 0x400; c++) codes.push_back(c);
  for (OB_UInt32 c = 0xF000; c < 0xF100; c++) codes.push_back(c);
  for (OB_UInt32 c : {0xFFFDu, 0xFFFEu, 0xFFFFu, 0x10000u, 0x1F600u, 0x10FFFFu, 0x110000u,
                      0x7FFFFFFFu, 0xFFFFFFFFu})
    codes.push_back(c);
  return codes;
}

void HashCharmaps(OB_Face face, Group* g) {
  Hash& h = g->hash;
  const std::vector<OB_UInt32> probes = ProbeCodes();
  for (OB_Int32 i = 0; i < face->num_charmaps; i++) {
    OB_CharMap charmap = face->charmaps[i];
    h.U32(charmap->encoding);
    h.U32(charmap->platform_id);
    h.U32(charmap->encoding_id);
    h.I32(KZ_OB_Get_Charmap_Index(charmap));
    h.I32(KZ_OB_Get_CMap_Format(charmap));
    h.U32(KZ_OB_Get_CMap_Language_ID(charmap));
    const OB_Error error = KZ_OB_Set_Charmap(face, charmap);
    h.I32(error);
    if (error) {
      g->errors++;
      continue;
    }
    OB_UInt32 gindex = 0;
    OB_UInt32 code = KZ_OB_Get_First_Char(face, &gindex);
    uint64_t steps = 0;
    while (gindex != 0) {
      h.U32(code);
      h.U32(gindex);
      h.U32(KZ_OB_Get_Char_Index(face, code));
      g->items++;
      if (++steps > 0x120000) {
        h.Str("walk does not end");
        break;
      }
      const OB_UInt32 next = KZ_OB_Get_Next_Char(face, code, &gindex);
      if (gindex != 0 && next <= code) {
        h.Str("walk goes back");
        h.U32(next);
        break;
      }
      code = next;
    }
    h.U32(code);
    for (OB_UInt32 c : probes) h.U32(KZ_OB_Get_Char_Index(face, c));
  }
  h.I32(KZ_OB_Select_Charmap(face, OB_ENCODING_UNICODE));
  h.I32(KZ_OB_Select_Charmap(face, OB_ENCODING_MS_SYMBOL));
  h.I32(face->charmap ? KZ_OB_Get_Charmap_Index(face->charmap) : -1);
#if OMBREL_HASH_CURRENT_LEVEL
  for (OB_UInt32 selector : CopyList(KZ_OB_Face_GetVariantSelectors(face))) {
    h.U32(selector);
    for (OB_UInt32 c : CopyList(KZ_OB_Face_GetCharsOfVariant(face, selector))) {
      h.U32(c);
      h.U32(KZ_OB_Face_GetCharVariantIndex(face, c, selector));
      h.I32(KZ_OB_Face_GetCharVariantIsDefault(face, c, selector));
      for (OB_UInt32 v : CopyList(KZ_OB_Face_GetVariantsOfChar(face, c))) h.U32(v);
      g->items++;
    }
  }
#endif
}

void HashFace(OB_Face face, const std::string& label, std::string* out) {
  Group record;
  HashFaceRecord(face, &record);
  Emit(out, label, "face", record);

  Group unscaled;
  HashUnscaled(face, &unscaled);
  Emit(out, label, "unscaled", unscaled);

  const std::vector<OB_UInt32> sample = KerningSample(face);
  struct Request {
    std::string label;
    OB_Int32 strike;  // -1 for the entries of kSizes
    const SizeSpec* spec;
  };
  std::vector<Request> requests;
  for (const SizeSpec& s : kSizes) requests.push_back({s.label, -1, &s});
  for (OB_Int32 i = 0; i < face->num_fixed_sizes; i++)
    requests.push_back({"strike" + std::to_string(i), i, nullptr});

  auto apply = [face](const Request& r) {
    if (r.strike >= 0) return KZ_OB_Select_Size(face, r.strike);
    if (r.spec->pixels)
      return KZ_OB_Set_Pixel_Sizes(face, static_cast<OB_UInt32>(r.spec->width),
                                   static_cast<OB_UInt32>(r.spec->height));
    return KZ_OB_Set_Char_Size(face, r.spec->width, r.spec->height, r.spec->hres, r.spec->vres);
  };
  // Hinted loads can leave state in their size (glyph programs may write the
  // control values and the storage): every group runs on a size of its own, so
  // that its hash depends on nothing that ran before it.
  OB_Size base_size = face->size;
  auto with_size = [&](const Request& r, auto&& body) {
    OB_Size size = nullptr;
    OB_Error error = KZ_OB_New_Size(face, &size);
    if (!error) error = KZ_OB_Activate_Size(size);
    if (!error) error = apply(r);
    body(error);
    if (size) KZ_OB_Done_Size(size);
    KZ_OB_Activate_Size(base_size);
    return error;
  };
  for (const Request& r : requests) {
    Group metrics;
    const OB_Error error =
        with_size(r, [&](OB_Error e) { HashSizeMetrics(face, e, sample, &metrics); });
    Emit(out, label, (r.label + " metrics").c_str(), metrics);
    if (error) continue;
    for (const LoadMode& mode : kModes) {
      Group loads;
      with_size(r, [&](OB_Error e) {
        loads.hash.I32(e);
        if (!e) HashLoads(face, mode, &loads);
      });
      Emit(out, label, (r.label + " " + mode.label).c_str(), loads);
    }
  }

  Group kerning;
  HashKerning(face, sample, OB_KERNING_UNSCALED, &kerning);
  Emit(out, label, "kerning", kerning);

  Group charmaps;
  HashCharmaps(face, &charmaps);
  Emit(out, label, "cmaps", charmaps);
}

// Every face of one font file, with a library of its own.
std::string HashFont(const std::string& path, const std::string& label) {
  std::string out;
  OB_Library library = nullptr;
  OB_Error error = KZ_OB_Init_Ombrel(&library);
  if (error) {
    Appendf(&out, "%s init error=%d\n", label.c_str(), error);
    return out;
  }
  OB_Int32 num_faces = 1;
  for (OB_Int32 index = 0; index < num_faces; index++) {
    const std::string face_label = label + "#" + std::to_string(index);
    OB_Face face = nullptr;
    error = KZ_OB_New_Face(library, path.c_str(), index, &face);
    if (error) {
      Group open;
      open.hash.I32(error);
      open.errors = 1;
      Emit(&out, face_label, "open", open);
      continue;
    }
    if (index == 0) num_faces = face->num_faces;
    HashFace(face, face_label, &out);
    KZ_OB_Done_Face(face);
  }
  KZ_OB_Done_Ombrel(library);
  return out;
}

// ---- the font list and the workers ----------------------------------------------------------

bool HasFontExtension(const std::string& path) {
  for (const char* ext : {".ttf", ".otf", ".ttc", ".fon", ".fnt"}) {
    const size_t n = strlen(ext);
    if (path.size() > n && path.compare(path.size() - n, n, ext) == 0) return true;
  }
  return false;
}

struct Font {
  std::string path;
  std::string label;  // fixtures relative to the source tree, so any checkout compares
};

std::vector<Font> DefaultFonts() {
  std::vector<Font> fonts;
  std::vector<std::string> packaged;
  FILE* list = popen("dpkg -L fonts-dejavu-core fonts-liberation fonts-wine", "r");
  if (list) {
    char line[4096];
    while (fgets(line, sizeof line, list)) {
      std::string path(line);
      while (!path.empty() && (path.back() == '\n' || path.back() == '\r')) path.pop_back();
      if (HasFontExtension(path) && access(path.c_str(), R_OK) == 0) packaged.push_back(path);
    }
    pclose(list);
  }
  std::sort(packaged.begin(), packaged.end());
  packaged.erase(std::unique(packaged.begin(), packaged.end()), packaged.end());
  for (const std::string& p : packaged) fonts.push_back({p, p});

  for (const char* folder : {"tests/fixtures/sfnt", "tests/fixtures/truetype"}) {
    const std::string dir = std::string(OMBREL_SOURCE_DIR) + "/" + folder;
    std::vector<std::string> names;
    if (DIR* d = opendir(dir.c_str())) {
      while (dirent* e = readdir(d)) {
        if (HasFontExtension(e->d_name)) names.push_back(e->d_name);
      }
      closedir(d);
    }
    std::sort(names.begin(), names.end());
    for (const std::string& name : names)
      fonts.push_back({dir + "/" + name, std::string(folder) + "/" + name});
  }
  return fonts;
}

std::string LabelOf(const std::string& path) {
  const std::string root = std::string(OMBREL_SOURCE_DIR) + "/";
  if (path.compare(0, root.size(), root) == 0) return path.substr(root.size());
  return path;
}

void WriteAll(int fd, const std::string& text) {
  size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = write(fd, text.data() + done, text.size() - done);
    if (n <= 0) return;
    done += static_cast<size_t>(n);
  }
}

// Runs every font in a forked worker, at most `jobs` at a time, and returns the
// outputs in the fonts' order.
std::vector<std::string> RunWorkers(const std::vector<Font>& fonts, unsigned jobs, bool* failed) {
  struct Worker {
    pid_t pid;
    int fd;
    size_t font;
  };
  std::vector<std::string> outputs(fonts.size());
  std::vector<Worker> running;
  size_t next = 0;
  while (next < fonts.size() || !running.empty()) {
    while (next < fonts.size() && running.size() < jobs) {
      int fds[2];
      if (pipe(fds) != 0) {
        perror("pipe");
        exit(1);
      }
      fflush(nullptr);
      const pid_t pid = fork();
      if (pid < 0) {
        perror("fork");
        exit(1);
      }
      if (pid == 0) {
        close(fds[0]);
        WriteAll(fds[1], HashFont(fonts[next].path, fonts[next].label));
        close(fds[1]);
        _exit(0);
      }
      close(fds[1]);
      running.push_back({pid, fds[0], next});
      next++;
    }
    std::vector<pollfd> polls;
    for (const Worker& w : running) polls.push_back({w.fd, POLLIN, 0});
    if (poll(polls.data(), polls.size(), -1) < 0) continue;
    for (size_t i = running.size(); i-- > 0;) {
      if (!(polls[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
      Worker& w = running[i];
      char buffer[65536];
      const ssize_t n = read(w.fd, buffer, sizeof buffer);
      if (n > 0) {
        outputs[w.font].append(buffer, static_cast<size_t>(n));
        continue;
      }
      close(w.fd);
      int status = 0;
      waitpid(w.pid, &status, 0);
      if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        // The lines before the fault stay; the way the worker ended is the result.
        *failed = true;
        if (WIFSIGNALED(status))
          Appendf(&outputs[w.font], "%s worker died signal=%d\n", fonts[w.font].label.c_str(),
                  WTERMSIG(status));
        else
          Appendf(&outputs[w.font], "%s worker failed status=%d\n", fonts[w.font].label.c_str(),
                  WEXITSTATUS(status));
      }
      running.erase(running.begin() + static_cast<std::ptrdiff_t>(i));
    }
  }
  return outputs;
}

}  // namespace

int main(int argc, char** argv) {
  long cpus = sysconf(_SC_NPROCESSORS_ONLN);
  unsigned jobs = static_cast<unsigned>(std::clamp(cpus, 1L, 8L));
  std::vector<Font> fonts;
  for (int i = 1; i < argc; i++) {
    if (strcmp(argv[i], "--jobs") == 0 && i + 1 < argc) {
      jobs = static_cast<unsigned>(std::max(1, atoi(argv[++i])));
    } else if (argv[i][0] == '-') {
      fprintf(stderr, "usage: %s [--jobs N] [FONT...]\n", argv[0]);
      return 2;
    } else {
      fonts.push_back({argv[i], LabelOf(argv[i])});
    }
  }
  if (fonts.empty()) fonts = DefaultFonts();
  if (fonts.empty()) {
    fprintf(stderr, "no fonts\n");
    return 1;
  }

  timespec start{}, end{};
  clock_gettime(CLOCK_MONOTONIC, &start);
  std::vector<std::string> outputs;
  bool failed = false;
  if (jobs == 1) {
    for (const Font& f : fonts) outputs.push_back(HashFont(f.path, f.label));
  } else {
    outputs = RunWorkers(fonts, jobs, &failed);
  }
  clock_gettime(CLOCK_MONOTONIC, &end);

  Hash total;
  unsigned lines = 0;
  for (const std::string& text : outputs) {
    fputs(text.c_str(), stdout);
    total.Bytes(text.data(), text.size());
    for (char c : text) lines += c == '\n';
  }
  printf("total %016llx fonts=%zu lines=%u\n", static_cast<unsigned long long>(total.value()),
         fonts.size(), lines);
  fprintf(stderr, "%zu fonts in %.1f s\n", fonts.size(),
          static_cast<double>(end.tv_sec - start.tv_sec) +
              static_cast<double>(end.tv_nsec - start.tv_nsec) * 1e-9);
  return failed ? 1 : 0;
}
