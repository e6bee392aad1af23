// ombrel-render: a sample host. It opens a font with the engine, sets a pixel
// size, lays out one line of UTF-8 text with the face's advances and kerning,
// renders every glyph and writes the line as a PNG image (dark ink on white).
//
//   ombrel-render [options] [TEXT]
//     -f, --font FILE     font file (default: DejaVu Sans)
//     -s, --size PIXELS   pixel size (default: 48)
//     -m, --mode MODE     gray, light, mono, lcd or lcdv (default: gray)
//     -n, --no-hinting    load the outlines unhinted
//     -a, --autohint      force the auto-hinter (the build that registers one)
//     -o, --output FILE   PNG file to write (default: ombrel-render.png)
//
// Built as ombrel-render-autofit (tools/CMakeLists.txt), the same host links the
// engine's static core and registers the "autofitter" module, which no default
// list holds.
#include <png.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <string>
#include <vector>

#include "ombrel/ombrel.h"
#ifdef OMBREL_RENDER_AUTOFITTER
#include "engine/module_classes.h"
#endif

namespace {

constexpr const char* kDefaultFont = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
constexpr const char* kDefaultText = "Ombrel renders text: Sphinx of black quartz, judge my vow!";

struct Options {
  std::string font = kDefaultFont;
  int size = 48;
  OB_UInt32 mode = OB_RENDER_MODE_NORMAL;
  bool hinting = true;
  bool light = false;
  bool autohint = false;
  std::string output = "ombrel-render.png";
  std::string text = kDefaultText;
};

void Usage(FILE* out) {
  fprintf(out,
          "usage: ombrel-render [options] [TEXT]\n"
          "  -f, --font FILE     font file (default: %s)\n"
          "  -s, --size PIXELS   pixel size (default: 48)\n"
          "  -m, --mode MODE     gray, light, mono, lcd or lcdv (default: gray)\n"
          "  -n, --no-hinting    load the outlines unhinted\n"
          "  -a, --autohint      force the auto-hinter (the build that registers one)\n"
          "  -o, --output FILE   PNG file to write (default: ombrel-render.png)\n",
          kDefaultFont);
}

bool ParseArgs(int argc, char** argv, Options* o) {
  bool have_text = false;
  for (int i = 1; i < argc; i++) {
    std::string a = argv[i];
    auto value = [&](const char* name) -> const char* {
      if (i + 1 >= argc) {
        fprintf(stderr, "ombrel-render: %s needs a value\n", name);
        return nullptr;
      }
      return argv[++i];
    };
    if (a == "-h" || a == "--help") {
      Usage(stdout);
      exit(0);
    } else if (a == "-f" || a == "--font") {
      const char* v = value("--font");
      if (!v) return false;
      o->font = v;
    } else if (a == "-s" || a == "--size") {
      const char* v = value("--size");
      if (!v) return false;
      char* end = nullptr;
      long n = strtol(v, &end, 10);
      if (*end || n < 1 || n > 2000) {
        fprintf(stderr, "ombrel-render: size must be 1 to 2000 pixels\n");
        return false;
      }
      o->size = static_cast<int>(n);
    } else if (a == "-m" || a == "--mode") {
      const char* v = value("--mode");
      if (!v) return false;
      std::string m = v;
      o->light = m == "light";
      if (m == "gray" || m == "light")
        o->mode = OB_RENDER_MODE_NORMAL;
      else if (m == "mono")
        o->mode = OB_RENDER_MODE_MONO;
      else if (m == "lcd")
        o->mode = OB_RENDER_MODE_LCD;
      else if (m == "lcdv")
        o->mode = OB_RENDER_MODE_LCD_V;
      else {
        fprintf(stderr, "ombrel-render: unknown mode '%s'\n", v);
        return false;
      }
    } else if (a == "-n" || a == "--no-hinting") {
      o->hinting = false;
    } else if (a == "-a" || a == "--autohint") {
      o->autohint = true;
    } else if (a == "-o" || a == "--output") {
      const char* v = value("--output");
      if (!v) return false;
      o->output = v;
    } else if (a.size() > 1 && a[0] == '-' && !have_text) {
      fprintf(stderr, "ombrel-render: unknown option '%s'\n", a.c_str());
      return false;
    } else if (!have_text) {
      o->text = a;
      have_text = true;
    } else {
      fprintf(stderr, "ombrel-render: more than one text given\n");
      return false;
    }
  }
  return true;
}

// Decodes UTF-8; a malformed sequence gives U+FFFD and resumes at the next byte.
std::vector<OB_UInt32> DecodeUtf8(const std::string& s) {
  static const OB_UInt32 kMin[] = {0, 0x80, 0x800, 0x10000};
  std::vector<OB_UInt32> out;
  const unsigned char* p = reinterpret_cast<const unsigned char*>(s.data());
  const size_t n = s.size();
  size_t i = 0;
  while (i < n) {
    const unsigned c = p[i];
    int extra;
    OB_UInt32 cp;
    if (c < 0x80) {
      extra = 0, cp = c;
    } else if ((c & 0xE0) == 0xC0) {
      extra = 1, cp = c & 0x1F;
    } else if ((c & 0xF0) == 0xE0) {
      extra = 2, cp = c & 0x0F;
    } else if ((c & 0xF8) == 0xF0) {
      extra = 3, cp = c & 0x07;
    } else {
      extra = -1, cp = 0;
    }
    bool ok = extra >= 0 && i + static_cast<size_t>(extra) < n;
    for (int k = 1; ok && k <= extra; k++) {
      if ((p[i + k] & 0xC0) != 0x80) ok = false;
      cp = (cp << 6) | (p[i + k] & 0x3F);
    }
    if (ok && (cp < kMin[extra] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))) ok = false;
    out.push_back(ok ? cp : 0xFFFD);
    i += ok ? static_cast<size_t>(extra) + 1 : 1;
  }
  return out;
}

// A rendered glyph placed on the line: coverage per pixel (0..255), its top-left
// corner in pixels relative to the pen origin on the baseline (y downwards).
struct Placed {
  int x, y, width, rows;
  std::vector<OB_Byte> coverage;  // rows x width, or x 3 channels for LCD
};

// Copies the slot's bitmap into 8-bit coverage (three channels per pixel for LCD
// modes).
Placed Capture(const OB_GlyphSlot slot, int pen_x, int channels) {
  const OB_Bitmap& b = slot->bitmap;
  Placed g;
  g.x = pen_x + slot->bitmap_left;
  g.y = -slot->bitmap_top;
  g.width = b.pixel_mode == OB_PIXEL_MODE_LCD ? b.width / 3 : b.width;
  g.rows = b.pixel_mode == OB_PIXEL_MODE_LCD_V ? b.rows / 3 : b.rows;
  g.coverage.assign(static_cast<size_t>(g.width) * g.rows * channels, 0);
  for (int y = 0; y < g.rows; y++)
    for (int x = 0; x < g.width; x++)
      for (int c = 0; c < channels; c++) {
        int bx = x, by = y;
        if (b.pixel_mode == OB_PIXEL_MODE_LCD) bx = 3 * x + c;
        if (b.pixel_mode == OB_PIXEL_MODE_LCD_V) by = 3 * y + c;
        const OB_Byte* row =
            b.buffer + (b.pitch >= 0 ? by * b.pitch : (b.rows - 1 - by) * -b.pitch);
        int v = b.pixel_mode == OB_PIXEL_MODE_MONO ? ((row[bx >> 3] >> (7 - (bx & 7))) & 1) * 255
                                                   : row[bx];
        g.coverage[(static_cast<size_t>(y) * g.width + x) * channels + c] = static_cast<OB_Byte>(v);
      }
  return g;
}

bool WritePng(const std::string& path, int width, int height, int channels,
              const std::vector<OB_Byte>& pixels) {
  FILE* f = fopen(path.c_str(), "wb");
  if (!f) {
    perror(path.c_str());
    return false;
  }
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  if (!png || !info || setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    fclose(f);
    fprintf(stderr, "ombrel-render: cannot write %s\n", path.c_str());
    return false;
  }
  png_init_io(png, f);
  png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8,
               channels == 3 ? PNG_COLOR_TYPE_RGB : PNG_COLOR_TYPE_GRAY, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  for (int y = 0; y < height; y++)
    png_write_row(png, const_cast<png_bytep>(&pixels[static_cast<size_t>(y) * width * channels]));
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return fclose(f) == 0;
}

int Run(const Options& o) {
  OB_Library library = nullptr;
  OB_Error error = KZ_OB_Init_Ombrel(&library);
  if (error) {
    fprintf(stderr, "ombrel-render: cannot start the engine (error %d)\n", error);
    return 1;
  }
#ifdef OMBREL_RENDER_AUTOFITTER
  error = KZ_OB_Add_Module(library, &af_autofitter_module_class);
  if (error) {
    fprintf(stderr, "ombrel-render: cannot register the auto-fitter (error %d)\n", error);
    KZ_OB_Done_Ombrel(library);
    return 1;
  }
#endif
  OB_Face face = nullptr;
  error = KZ_OB_New_Face(library, o.font.c_str(), 0, &face);
  if (error) {
    fprintf(stderr, "ombrel-render: cannot open %s (error %d)\n", o.font.c_str(), error);
    KZ_OB_Done_Ombrel(library);
    return 1;
  }
  error = KZ_OB_Set_Pixel_Sizes(face, 0, static_cast<OB_UInt32>(o.size));
  if (error) {
    fprintf(stderr, "ombrel-render: cannot set size %d (error %d)\n", o.size, error);
    KZ_OB_Done_Face(face);
    KZ_OB_Done_Ombrel(library);
    return 1;
  }

  const int channels = o.mode == OB_RENDER_MODE_LCD || o.mode == OB_RENDER_MODE_LCD_V ? 3 : 1;
  OB_Int32 load_flags = o.hinting ? OB_LOAD_DEFAULT : OB_LOAD_NO_HINTING;
  if (o.mode == OB_RENDER_MODE_MONO) load_flags |= OB_LOAD_TARGET_MONO;
  if (o.light) load_flags |= OB_LOAD_TARGET_LIGHT;
  if (o.autohint) {
    // The auto-hinter fits the outline for the target it is rendered in.
    load_flags |= OB_LOAD_FORCE_AUTOHINT;
    if (o.mode == OB_RENDER_MODE_LCD) load_flags |= OB_LOAD_TARGET_LCD;
    if (o.mode == OB_RENDER_MODE_LCD_V) load_flags |= OB_LOAD_TARGET_LCD_V;
  }
  const bool kerning = (face->face_flags & OB_FACE_FLAG_KERNING) != 0;

  std::vector<Placed> glyphs;
  OB_Pos pen = 0;  // 26.6
  OB_UInt32 previous = 0;
  int failures = 0;
  for (OB_UInt32 code : DecodeUtf8(o.text)) {
    OB_UInt32 index = KZ_OB_Get_Char_Index(face, code);
    if (kerning && previous && index) {
      OB_Vector delta{0, 0};
      if (!KZ_OB_Get_Kerning(face, previous, index, OB_KERNING_DEFAULT, &delta)) pen += delta.x;
    }
    error = KZ_OB_Load_Glyph(face, index, load_flags);
    if (!error) error = KZ_OB_Render_Glyph(face->glyph, o.mode);
    if (error) {
      if (failures++ == 0)
        fprintf(stderr, "ombrel-render: glyph of U+%04X not rendered (error %d)\n", code, error);
      previous = index;
      continue;
    }
    glyphs.push_back(Capture(face->glyph, static_cast<int>((pen + 32) >> 6), channels));
    pen += face->glyph->advance.x;
    previous = index;
  }

  // The image spans the line's advance and the size's ascender and descender,
  // widened to every glyph's ink, with a margin.
  const int margin = o.size / 4 + 2;
  int ascent = static_cast<int>((face->size->metrics.ascender + 63) >> 6);
  int descent = static_cast<int>((-face->size->metrics.descender + 63) >> 6);
  int left = 0, right = static_cast<int>((pen + 63) >> 6);
  for (const Placed& g : glyphs) {
    if (g.x < left) left = g.x;
    if (g.x + g.width > right) right = g.x + g.width;
    if (-g.y > ascent) ascent = -g.y;
    if (g.y + g.rows > descent) descent = g.y + g.rows;
  }
  const int width = right - left + 2 * margin;
  const int height = ascent + descent + 2 * margin;
  std::vector<OB_Byte> image(static_cast<size_t>(width) * height * channels, 255);
  for (const Placed& g : glyphs)
    for (int y = 0; y < g.rows; y++)
      for (int x = 0; x < g.width; x++) {
        const int ix = g.x + x - left + margin, iy = g.y + y + ascent + margin;
        for (int c = 0; c < channels; c++) {
          OB_Byte& dst = image[(static_cast<size_t>(iy) * width + ix) * channels + c];
          const int cov = g.coverage[(static_cast<size_t>(y) * g.width + x) * channels + c];
          // Ink over what is there: coverage adds darkness.
          dst = static_cast<OB_Byte>(dst * (255 - cov) / 255);
        }
      }

  KZ_OB_Done_Face(face);
  KZ_OB_Done_Ombrel(library);
  if (!WritePng(o.output, width, height, channels, image)) return 1;
  printf("%s: %d x %d, %zu glyphs, baseline origin at (%d, %d)\n", o.output.c_str(), width, height,
         glyphs.size(), margin - left, ascent + margin);
  return failures ? 1 : 0;
}

}  // namespace

int main(int argc, char** argv) {
  Options o;
  if (!ParseArgs(argc, argv, &o)) {
    Usage(stderr);
    return 2;
  }
  return Run(o);
}
