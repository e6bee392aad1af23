// Small TrueType fonts assembled in the test: the fixture font's tables with a
// 'glyf', 'loca' and 'hmtx' of the test's own glyph records.
#ifndef OMBREL_TESTS_TRUETYPE_FONT_BUILDER_H
#define OMBREL_TESTS_TRUETYPE_FONT_BUILDER_H

#include <algorithm>
#include <functional>
#include <vector>

#include "sfnt/sfnt_builder.h"

namespace tttest {

using sfnttest::Bytes;
using sfnttest::Put16;
using sfnttest::Set16;
using sfnttest::Set32;
using sfnttest::Sfnt;
using sfnttest::Tag;

struct Point {
  int x, y;
  bool on = true;
};
using Contour = std::vector<Point>;

// A simple glyph record; coordinates are written as 16-bit deltas.
inline Bytes SimpleGlyph(const std::vector<Contour>& contours, const Bytes& instructions = {}) {
  int x_min = 0x7FFF, y_min = 0x7FFF, x_max = -0x8000, y_max = -0x8000;
  std::vector<Point> points;
  for (const Contour& c : contours)
    for (const Point& p : c) {
      points.push_back(p);
      x_min = std::min(x_min, p.x), y_min = std::min(y_min, p.y);
      x_max = std::max(x_max, p.x), y_max = std::max(y_max, p.y);
    }
  Bytes b;
  Put16(b, uint32_t(contours.size()));
  Put16(b, uint32_t(x_min)), Put16(b, uint32_t(y_min)), Put16(b, uint32_t(x_max)),
      Put16(b, uint32_t(y_max));
  uint32_t end = 0;
  for (const Contour& c : contours) Put16(b, (end += uint32_t(c.size())) - 1);
  Put16(b, uint32_t(instructions.size()));
  b.insert(b.end(), instructions.begin(), instructions.end());
  for (const Point& p : points) b.push_back(p.on ? 1 : 0);
  int last = 0;
  for (const Point& p : points) Put16(b, uint32_t(p.x - last)), last = p.x;
  last = 0;
  for (const Point& p : points) Put16(b, uint32_t(p.y - last)), last = p.y;
  return b;
}

// One component of a composite glyph: flags as in the file (0x20 "more
// components" is set by CompositeGlyph), word arguments, optional scale words.
struct Component {
  uint16_t flags;
  uint16_t glyph;
  int arg1, arg2;
  std::vector<uint16_t> scale;  // F2Dot14 words in file order
};

inline Bytes CompositeGlyph(const std::vector<Component>& components,
                            const Bytes& instructions = {}, int x_min = 0, int y_min = 0,
                            int x_max = 100, int y_max = 100) {
  Bytes b;
  Put16(b, 0xFFFF);
  Put16(b, uint32_t(x_min)), Put16(b, uint32_t(y_min)), Put16(b, uint32_t(x_max)),
      Put16(b, uint32_t(y_max));
  for (size_t i = 0; i < components.size(); i++) {
    const Component& c = components[i];
    uint16_t flags = c.flags | 1;  // word arguments
    if (i + 1 < components.size()) flags |= 0x20;
    if (i + 1 == components.size() && !instructions.empty()) flags |= 0x100;
    Put16(b, flags);
    Put16(b, c.glyph);
    Put16(b, uint32_t(c.arg1));
    Put16(b, uint32_t(c.arg2));
    for (uint16_t s : c.scale) Put16(b, s);
  }
  if (!instructions.empty()) {
    Put16(b, uint32_t(instructions.size()));
    b.insert(b.end(), instructions.begin(), instructions.end());
  }
  return b;
}

struct Glyph {
  Bytes data;
  uint16_t advance = 500;
  int16_t lsb = 0;
};

struct FontOptions {
  bool long_loca = false;
  uint16_t head_flags = 0x000B;  // baseline at y 0, lsb at x 0, integer ppem
  uint16_t max_component_depth = 1;
  uint16_t max_instructions = 200;
  uint16_t max_storage = 8;
  uint16_t max_twilight = 4;
  uint16_t max_functions = 8;
  uint16_t max_stack = 64;
  std::function<void(Sfnt&)> edit;  // last changes before packing
};

// 'loca' entries for glyph records laid end to end (short format keeps them even).
inline Bytes Loca(const std::vector<uint32_t>& offsets, bool long_format) {
  Bytes b;
  for (uint32_t o : offsets) long_format ? sfnttest::Put32(b, o) : Put16(b, o / 2);
  return b;
}

inline Bytes BuildFont(const std::vector<Glyph>& glyphs, const FontOptions& opt = {}) {
  Sfnt s = Sfnt::Parse(sfnttest::Fixture("base.ttf"));
  Bytes glyf;
  std::vector<uint32_t> offsets;
  for (const Glyph& g : glyphs) {
    offsets.push_back(uint32_t(glyf.size()));
    glyf.insert(glyf.end(), g.data.begin(), g.data.end());
    while (glyf.size() % (opt.long_loca ? 4 : 2)) glyf.push_back(0);
  }
  offsets.push_back(uint32_t(glyf.size()));
  s[Tag("glyf")] = glyf;
  s[Tag("loca")] = Loca(offsets, opt.long_loca);

  Bytes hmtx;
  uint16_t widest = 0;
  for (const Glyph& g : glyphs) {
    Put16(hmtx, g.advance);
    Put16(hmtx, uint16_t(g.lsb));
    widest = std::max(widest, g.advance);
  }
  s[Tag("hmtx")] = hmtx;

  Bytes& head = s[Tag("head")];
  Set16(head, 16, opt.head_flags);
  Set16(head, 50, opt.long_loca ? 1 : 0);
  Bytes& hhea = s[Tag("hhea")];
  Set16(hhea, 10, widest);
  Set16(hhea, 34, uint32_t(glyphs.size()));
  Bytes& maxp = s[Tag("maxp")];
  Set16(maxp, 4, uint32_t(glyphs.size()));
  Set16(maxp, 16, opt.max_twilight);
  Set16(maxp, 18, opt.max_storage);
  Set16(maxp, 20, opt.max_functions);
  Set16(maxp, 24, opt.max_stack);
  Set16(maxp, 26, opt.max_instructions);
  Set16(maxp, 30, opt.max_component_depth);
  if (opt.edit) opt.edit(s);
  return s.Build();
}

// A square of side `size` at (x, y), one contour of four on-curve points.
inline Contour Square(int x, int y, int size) {
  return {{x, y}, {x, y + size}, {x + size, y + size}, {x + size, y}};
}

}  // namespace tttest

#endif
