// The "truetype" driver on fonts assembled in the test: face tables, sizes,
// glyph records, composites, phantom points and slot metrics.
#include <gtest/gtest.h>
#include <string.h>

#include <map>
#include <string>

#include "engine/build_config.h"
#include "engine/face_internal.h"
#include "engine/objects.h"
#include "ombrel/ombrel.h"
#include "support/test_memory.h"
#include "truetype/driver.h"
#include "truetype/font_builder.h"

namespace tttest {
namespace {

namespace cfg = ombrel::build;

class TTDriverTest : public ::testing::Test {
 protected:
  void SetUp() override { KZ_OB_Add_Default_Modules(lib_.library); }
  void TearDown() override {
    if (face_) KZ_OB_Done_Face(face_);
  }

  OB_Error Open(Bytes data, OB_Int32 index = 0, OB_Int32 num_params = 0,
                OB_Parameter* params = nullptr) {
    if (face_) KZ_OB_Done_Face(face_);
    face_ = nullptr;
    data_ = std::move(data);
    OB_Open_Args args = {};
    args.flags = OB_OPEN_MEMORY | (num_params ? unsigned(OB_OPEN_PARAMS) : 0u);
    args.memory_base = data_.data();
    args.memory_size = static_cast<OB_Int32>(data_.size());
    args.num_params = num_params;
    args.params = params;
    return KZ_OB_Open_Face(lib_.library, &args, index, &face_);
  }
  OB_Error OpenGlyphs(const std::vector<Glyph>& glyphs, const FontOptions& opt = {}) {
    return Open(BuildFont(glyphs, opt));
  }

  // Loads through the driver's own entry, so that only the driver's work shows.
  OB_Error Load(OB_UInt32 index, OB_Int32 flags) {
    return face_->driver->clazz->load_glyph(face_->glyph, face_->size, index, flags);
  }

  SFNT_Face sface() { return reinterpret_cast<SFNT_Face>(face_); }
  TT_Size ttsize() { return reinterpret_cast<TT_Size>(face_->size); }
  const OB_Outline& outline() { return face_->glyph->outline; }

  obtest::TestLibrary lib_;
  Bytes data_;
  OB_Face face_ = nullptr;
};

const Glyph kSquare = {SimpleGlyph({Square(100, 0, 400)}), 600, 100};

// ---- class record, services, face tables -------------------------------------------------------

TEST_F(TTDriverTest, ClassRecordAndServicesFollowTheEngineLevel) {
  OB_Module module = KZ_OB_Get_Module(lib_.library, "truetype");
  ASSERT_NE(module, nullptr);
  const OB_Driver_Class* clazz = reinterpret_cast<const OB_Driver_Class*>(module->clazz);
  EXPECT_EQ(clazz->root.module_flags, cfg::kCurrent || cfg::kLegacy ? 0x501u : 0x101u);
  EXPECT_EQ(clazz->root.module_version, 0x10000);
  EXPECT_EQ(clazz->root.module_requires, 0x20000);
  EXPECT_EQ(clazz->get_advances != nullptr, cfg::kCurrent);
  EXPECT_EQ(KZ_OB_Get_TrueType_Engine_Type(lib_.library), cfg::kHasBytecodeInterpreter ? 1u : 0u);
  const char* name =
      static_cast<const char*>(clazz->root.get_interface(module, "xf86-driver-name"));
  ASSERT_NE(name, nullptr);
  EXPECT_STREQ(name, "TrueType");
  EXPECT_NE(clazz->root.get_interface(module, "tt-glyf"), nullptr);
  // Unknown to the driver, answered by the "sfnt" module.
  EXPECT_NE(clazz->root.get_interface(module, "sfnt-table"), nullptr);
  EXPECT_EQ(clazz->root.get_interface(module, "no-such-service"), nullptr);
}

TEST_F(TTDriverTest, FaceFlagsTrickyNamesAndAskOnlyOpen) {
  // The legacy level has neither the flag 0x800, nor the list of names, nor the
  // auto-hinter preference.
  const bool current = !cfg::kLegacy;
  ASSERT_EQ(OpenGlyphs({kSquare}), 0);
  EXPECT_EQ((face_->face_flags & 0x800) != 0, current);
  EXPECT_FALSE(face_->face_flags & 0x2000);
  EXPECT_EQ(face_->internal->prefer_autohinter, current ? 1 : 0);

  // The family name holding a listed name as a substring marks the face.
  for (const char* family : {"PMingLiU", "MingLiU", "DFKai-SB Bold", "HuaTianSongTi?"}) {
    FontOptions opt;
    opt.edit = [&](Sfnt& s) {
      s[Tag("name")] = sfnttest::NameTable(
          {{3, 1, 0x409, 1, sfnttest::Utf16(std::u16string(family, family + strlen(family)))}});
    };
    ASSERT_EQ(OpenGlyphs({kSquare}, opt), 0) << family;
    EXPECT_EQ((face_->face_flags & 0x2000) != 0, current) << family;
  }
  FontOptions unnamed;
  unnamed.edit = [](Sfnt& s) { s[Tag("name")] = sfnttest::NameTable({}); };
  ASSERT_EQ(OpenGlyphs({kSquare}, unnamed), 0);
  EXPECT_FALSE(face_->face_flags & 0x2000);

  // An 'unpa' parameter keeps the driver's own hinting first.
  OB_Parameter param = {OB_MAKE_TAG('u', 'n', 'p', 'a'), nullptr};
  ASSERT_EQ(Open(BuildFont({kSquare}), 0, 1, &param), 0);
  EXPECT_EQ(face_->internal->prefer_autohinter, 0);

  // Face index -1 only asks whether the format is known; the legacy level opens
  // the first face instead.
  ASSERT_EQ(Open(BuildFont({kSquare}), -1), 0);
  EXPECT_EQ((face_->face_flags & 0x800) != 0, current);
  EXPECT_EQ(sface()->num_locations == 0, !cfg::kLegacy);
}

TEST_F(TTDriverTest, OtherSfntFlavoursAreLeftToOtherDrivers) {
  Sfnt s = Sfnt::Parse(BuildFont({kSquare}));
  s.version = Tag("OTTO");
  // The "cff" driver takes it and finds no 'CFF ' table in it.
  EXPECT_EQ(Open(s.Build()), OB_Err_Table_Missing);
  s.version = Tag("true");
  EXPECT_EQ(Open(s.Build()), 0);
  // The 0x00020000 tag is TrueType too, except at the legacy level.
  s.version = 0x00020000;
  const OB_Error error = Open(s.Build());
  EXPECT_EQ(error == OB_Err_Ok, !cfg::kLegacy) << error;
}

TEST_F(TTDriverTest, LocationTableSizes) {
  struct Case {
    bool long_format;
    uint32_t bytes;
    OB_Error error;
  } cases[] = {
      // 65536 entries (65535 glyphs and the end) is the largest table a font needs.
      {false, 0x20000, 0}, {false, 0x1FFFE, 0}, {false, 0x20002, OB_Err_Invalid_Table},
      {true, 0x40000, 0},  {true, 0x3FFFC, 0},  {true, 0x40004, OB_Err_Invalid_Table},
  };
  for (const Case& c : cases) {
    FontOptions opt;
    opt.long_loca = c.long_format;
    opt.edit = [&](Sfnt& s) { s[Tag("loca")].resize(c.bytes); };
    EXPECT_EQ(OpenGlyphs({kSquare}, opt), c.error) << c.long_format << " " << c.bytes;
    if (!c.error) {
      EXPECT_EQ(sface()->num_locations, c.bytes / (c.long_format ? 4 : 2));
    }
  }
  FontOptions missing;
  missing.edit = [](Sfnt& s) { s.Remove(Tag("loca")); };
  EXPECT_EQ(OpenGlyphs({kSquare}, missing), OB_Err_Locations_Missing);
}

TEST_F(TTDriverTest, ShortLocationTableGrowsOnlyIntoFreeBytes) {
  const std::vector<Glyph> five(5, kSquare);
  auto with_loca_entries = [](uint32_t entries, uint32_t declared, bool last) {
    FontOptions opt;
    opt.edit = [=](Sfnt& s) {
      Bytes& loca = s[Tag("loca")];
      loca.resize(entries * 2);
      Bytes moved = loca;
      s.Remove(Tag("loca"));
      if (last)
        s.tables.emplace_back(Tag("loca"), moved);
      else
        s.tables.emplace(s.tables.begin(), Tag("loca"), moved);
    };
    Bytes font = BuildFont(std::vector<Glyph>(5, kSquare), opt);
    // Declare fewer bytes than the table has room for.
    for (uint32_t i = 0; i < sfnttest::Get16(font, 4); i++)
      if (sfnttest::Get32(font, Sfnt::EntryAt(i)) == Tag("loca"))
        Set32(font, Sfnt::EntryAt(i) + 12, declared);
    return font;
  };
  // Three entries declared, room for six before the next table: grows to five.
  ASSERT_EQ(Open(with_loca_entries(6, 6, false)), 0);
  EXPECT_EQ(sface()->num_locations, 5u);
  // Three entries and only the padding to the next table: stays at three.
  ASSERT_EQ(Open(with_loca_entries(3, 6, false)), 0);
  EXPECT_EQ(sface()->num_locations, 3u);
  // The last table of the file cannot grow past the end of the file.
  ASSERT_EQ(Open(with_loca_entries(3, 6, true)), 0);
  EXPECT_EQ(sface()->num_locations, 3u);
  (void)five;
}

Bytes Hdmx(uint16_t version, uint16_t records, uint32_t record_size, const Bytes& body) {
  Bytes b;
  Put16(b, version);
  Put16(b, records);
  sfnttest::Put32(b, record_size);
  b.insert(b.end(), body.begin(), body.end());
  return b;
}

TEST_F(TTDriverTest, DeviceMetricsTable) {
  // Two records of 4 bytes for two glyphs: ppem, max width, widths.
  const Bytes body = {10, 9, 7, 8, 20, 19, 13, 15};
  struct Case {
    Bytes table;
    OB_Error error;
    uint32_t records;
  } cases[] = {
      {Hdmx(0, 2, 4, body), 0, 2},
      {Hdmx(0, 2, 0xFFFF0004u, body), 0, 2},  // high half ignored
      {Hdmx(0, 3, 4, body), 0, 2},            // records beyond the table are dropped
      {Hdmx(1, 2, 4, body), OB_Err_Invalid_File_Format, 0},
      {Hdmx(0, 256, 4, body), OB_Err_Invalid_File_Format, 0},
      {Hdmx(0, 2, 0x10002, body), OB_Err_Invalid_File_Format, 0},
      {Hdmx(0, 3, 0, {}), 0, 0},    // empty records have no pixel size to read
      {Hdmx(0, 3, 0, body), 0, 0},  // nor when the table has bytes after its header
      {Bytes{0, 0, 0, 1}, 0, 0},    // too short: ignored
  };
  for (const Case& c : cases) {
    FontOptions opt;
    opt.edit = [&](Sfnt& s) { s[Tag("hdmx")] = c.table; };
    EXPECT_EQ(OpenGlyphs({kSquare, kSquare}, opt), c.error);
    if (!c.error) {
      EXPECT_EQ(sface()->hdmx_record_count, c.records);
    }
  }

  // A proportional font's hinted advance comes from the record for the ppem.
  FontOptions opt;
  opt.edit = [&](Sfnt& s) { s[Tag("hdmx")] = Hdmx(0, 2, 4, body); };
  ASSERT_EQ(OpenGlyphs({kSquare, kSquare}, opt), 0);
  ASSERT_EQ(KZ_OB_Set_Pixel_Sizes(face_, 0, 20), 0);
  ASSERT_EQ(Load(1, OB_LOAD_DEFAULT), 0);
  EXPECT_EQ(face_->glyph->metrics.horiAdvance, 15 * 64);
  ASSERT_EQ(Load(1, OB_LOAD_NO_HINTING), 0);
  EXPECT_EQ(face_->glyph->metrics.horiAdvance, 12 * 64);  // 600 units at 20 ppem
  ASSERT_EQ(KZ_OB_Set_Pixel_Sizes(face_, 0, 21), 0);
  ASSERT_EQ(Load(1, OB_LOAD_DEFAULT), 0);
  EXPECT_NE(face_->glyph->metrics.horiAdvance, 15 * 64);
}

// ---- sizes ------------------------------------------------------------------------------------

TEST_F(TTDriverTest, SizeMetricsAndRatios) {
  ASSERT_EQ(OpenGlyphs({kSquare}), 0);
  ASSERT_EQ(KZ_OB_Set_Pixel_Sizes(face_, 12, 16), 0);
  const TT_Size_Metrics& m = ttsize()->ttmetrics;
  EXPECT_EQ(m.ppem, 16);
  EXPECT_EQ(m.scale, ttsize()->metrics.y_scale);
  EXPECT_EQ(m.x_ratio, 0xC000);
  EXPECT_EQ(m.y_ratio, 0x10000);
  EXPECT_TRUE(m.valid);
  // Integer ppem: 16 px over 1000 units, metrics on whole pixels.
  EXPECT_EQ(ttsize()->metrics.y_scale, KZ_OB_DivFix(16 * 64, 1000));
  EXPECT_EQ(ttsize()->metrics.ascender % 64, 0);
  EXPECT_EQ(ttsize()->metrics.max_advance % 64, 0);

  ASSERT_EQ(KZ_OB_Set_Pixel_Sizes(face_, 20, 10), 0);
  EXPECT_EQ(m.ppem, 20);
  EXPECT_EQ(m.x_ratio, 0x10000);
  EXPECT_EQ(m.y_ratio, 0x8000);
}

TEST_F(TTDriverTest, HighPrecisionBelowTwentyFourPixels) {
  ASSERT_EQ(OpenGlyphs({kSquare}), 0);
  for (OB_UInt32 ppem : {23u, 24u}) {
    ASSERT_EQ(KZ_OB_Set_Pixel_Sizes(face_, 0, ppem), 0);
    ASSERT_EQ(Load(0, OB_LOAD_NO_HINTING), 0);
    EXPECT_EQ((outline().flags & OB_OUTLINE_HIGH_PRECISION) != 0, ppem < 24) << ppem;
  }
  ASSERT_EQ(Load(0, OB_LOAD_NO_SCALE), 0);
  EXPECT_FALSE(outline().flags & OB_OUTLINE_HIGH_PRECISION);
}

// ---- glyph records ------------------------------------------------------------------------------

TEST_F(TTDriverTest, EntryChecks) {
  ASSERT_EQ(OpenGlyphs({kSquare}), 0);
  EXPECT_EQ(face_->driver->clazz->load_glyph(face_->glyph, nullptr, 0, OB_LOAD_NO_SCALE),
            OB_Err_Invalid_Size_Handle);
  EXPECT_EQ(Load(1, OB_LOAD_NO_SCALE), OB_Err_Invalid_Argument);
  // A scaled load needs a size whose metrics were set.
  EXPECT_EQ(Load(0, OB_LOAD_NO_HINTING), OB_Err_Invalid_Size_Handle);
  EXPECT_EQ(Load(0, OB_LOAD_NO_SCALE), 0);
}

TEST_F(TTDriverTest, EmptyGlyphHasPhantomPointsOnly) {
  ASSERT_EQ(OpenGlyphs({kSquare, {{}, 300, 0}}), 0);
  ASSERT_EQ(Load(1, OB_LOAD_NO_SCALE), 0);
  EXPECT_EQ(outline().n_points, 0);
  EXPECT_EQ(outline().n_contours, 0);
  EXPECT_EQ(face_->glyph->metrics.horiAdvance, 300);
  EXPECT_EQ(face_->glyph->linearHoriAdvance, 300);
  ASSERT_EQ(KZ_OB_Set_Pixel_Sizes(face_, 0, 10), 0);
  ASSERT_EQ(Load(1, OB_LOAD_NO_HINTING), 0);
  EXPECT_EQ(face_->glyph->metrics.horiAdvance, 192);  // 300 units at 10 px / 1000 units
}

TEST_F(TTDriverTest, MalformedRecords) {
  Bytes ends_equal = SimpleGlyph({Square(0, 0, 10), {}});
  Set16(ends_equal, 12, 3);  // second end index equals the first
  Bytes short_header = {0, 1, 0, 0, 0, 0};
  Bytes bad_count = SimpleGlyph({Square(0, 0, 10)});
  Set16(bad_count, 0, 0xFFFE);
  Bytes no_flags = SimpleGlyph({Square(0, 0, 10)});
  no_flags.resize(10 + 2 + 2);  // header, end index, instruction length
  Bytes long_program = SimpleGlyph({Square(0, 0, 10)}, Bytes(201, 0));
  Bytes repeat_past_end = SimpleGlyph({Square(0, 0, 10)});
  repeat_past_end[14] = 0x09;  // on-curve, repeated
  repeat_past_end[15] = 9;     // nine more than the four points
  Bytes truncated_composite = CompositeGlyph({{0x2, 0, 0, 0, {}}});
  truncated_composite.resize(10 + 2);
  Bytes bad_match = CompositeGlyph({{0x2, 0, 0, 0, {}}, {0x0, 0, 255, 0, {}}});
  Bytes bad_component = CompositeGlyph({{0x2, 7, 0, 0, {}}});
  struct Case {
    const char* what;
    Bytes record;
    OB_Error error;
  } cases[] = {
      {"contour ends not increasing", ends_equal, OB_Err_Invalid_Table},
      {"header shorter than ten bytes", short_header, OB_Err_Invalid_Outline},
      {"contour count below -1", bad_count, OB_Err_Invalid_Outline},
      {"flags missing", no_flags, OB_Err_Invalid_Outline},
      {"program above the maximum", long_program, OB_Err_Too_Many_Hints},
      {"flag repeat past the points", repeat_past_end, OB_Err_Invalid_Outline},
      {"component cut short", truncated_composite, OB_Err_Invalid_Composite},
      {"matched point out of range", bad_match, OB_Err_Invalid_Composite},
      {"component glyph out of range", bad_component, OB_Err_Invalid_Glyph_Index},
  };
  for (const Case& c : cases) {
    ASSERT_EQ(OpenGlyphs({kSquare, {c.record, 500, 0}}), 0) << c.what;
    EXPECT_EQ(Load(1, OB_LOAD_NO_SCALE), c.error) << c.what;
    // The slot and face stay usable.
    EXPECT_EQ(Load(0, OB_LOAD_NO_SCALE), 0) << c.what;
    EXPECT_EQ(outline().n_points, 4) << c.what;
  }
}

TEST_F(TTDriverTest, PackedCoordinatesAndCutShortRecords) {
  // A square of side 10 with one-byte deltas of both signs and repeated values.
  const Bytes mixed = {0,    1,    0,    0,    0, 0, 0, 10, 0, 10,  // one contour, box
                       0,    3,    0,    0,                         // last point 3, no program
                       0x31, 0x33, 0x35, 0x23,                      // same/same, +x, +y, -x
                       10,   10,   10};                             // x: +10, -10; y: +10
  // Five points along x from one flag and its repeat count.
  const Bytes repeated = {0, 1, 0, 5, 0, 0, 0, 25, 0, 0, 0, 4, 0, 0, 0x3B, 4, 5, 5, 5, 5, 5};
  struct Case {
    const char* what;
    Bytes record;
    std::vector<OB_Vector> points;
  } cases[] = {
      {"mixed", mixed, {{0, 0}, {10, 0}, {10, 10}, {0, 10}}},
      {"repeated", repeated, {{5, 0}, {10, 0}, {15, 0}, {20, 0}, {25, 0}}},
  };
  for (const Case& c : cases) {
    ASSERT_EQ(OpenGlyphs({kSquare, {c.record, 500, static_cast<int16_t>(c.points[0].x)}}), 0)
        << c.what;
    ASSERT_EQ(Load(1, OB_LOAD_NO_SCALE), 0) << c.what;
    ASSERT_EQ(outline().n_points, static_cast<OB_Int16>(c.points.size())) << c.what;
    for (size_t i = 0; i < c.points.size(); i++) {
      EXPECT_EQ(outline().points[i].x, c.points[i].x) << c.what << " " << i;
      EXPECT_EQ(outline().points[i].y, c.points[i].y) << c.what << " " << i;
      EXPECT_EQ(outline().tags[i], 1) << c.what << " " << i;
    }
    // One coordinate byte short (an even length, so the table adds no padding).
    Bytes cut(c.record.begin(), c.record.end() - 1);
    ASSERT_EQ(OpenGlyphs({kSquare, {cut, 500, 0}}), 0) << c.what;
    EXPECT_EQ(Load(1, OB_LOAD_NO_SCALE), OB_Err_Invalid_Outline) << c.what;
  }
}

TEST_F(TTDriverTest, GlyphLocations) {
  ASSERT_EQ(OpenGlyphs({kSquare, kSquare, kSquare}), 0);
  SFNT_Face f = sface();
  const OB_UInt32 record = static_cast<OB_UInt32>(kSquare.data.size());
  OB_UInt32 length = 0;
  EXPECT_EQ(TT_Glyph_Location(f, 1, &length), record);
  EXPECT_EQ(length, record);
  EXPECT_EQ(TT_Glyph_Location(f, 4, &length), 0u);  // past the table
  EXPECT_EQ(length, 0u);
  // A next offset below the current one reaches to the end of 'glyf'.
  OB_Byte* loca = f->glyph_locations;
  loca[4] = 0, loca[5] = 0;  // entry 2 (end of glyph 1) becomes 0
  EXPECT_EQ(TT_Glyph_Location(f, 1, &length), record);
  EXPECT_EQ(length, f->glyf_len - record);
  // An offset past the table gives an empty record.
  loca[2] = 0x7F, loca[3] = 0xFF;
  TT_Glyph_Location(f, 1, &length);
  EXPECT_EQ(length, 0u);
}

// ---- composites -------------------------------------------------------------------------------

TEST_F(TTDriverTest, CompositePlacementAndMetrics) {
  const Glyph small = {SimpleGlyph({Square(0, 0, 100)}), 400, 0};
  // Offsets, a scaled component, and point matching (point 2 of the first copy
  // onto point 0 of the second).
  const Glyph composite = {CompositeGlyph({{0x2, 1, 10, 20, {}},
                                           {0x2 | 0x8, 1, 300, 0, {0x2000}},  // scale 0.5
                                           {0x0, 1, 2, 0, {}}}),
                           999, 0};
  ASSERT_EQ(OpenGlyphs({kSquare, small, composite}), 0);
  ASSERT_EQ(Load(2, OB_LOAD_NO_SCALE), 0);
  ASSERT_EQ(outline().n_points, 12);
  ASSERT_EQ(outline().n_contours, 3);
  EXPECT_EQ(outline().contours[2], 11);
  const OB_Vector* p = outline().points;
  EXPECT_EQ(p[0].x, 10);
  EXPECT_EQ(p[0].y, 20);
  EXPECT_EQ(p[6].x, 350);  // (100, 100) scaled to (50, 50), moved by 300
  EXPECT_EQ(p[6].y, 50);
  EXPECT_EQ(p[8].x, p[2].x);  // matched points coincide
  EXPECT_EQ(p[8].y, p[2].y);
  EXPECT_EQ(face_->glyph->metrics.horiAdvance, 999);

  // No recurse hands the components to the caller.
  ASSERT_EQ(Load(2, OB_LOAD_NO_RECURSE), 0);
  EXPECT_EQ(face_->glyph->format, OB_GLYPH_FORMAT_COMPOSITE);
  EXPECT_EQ(face_->glyph->num_subglyphs, 3u);
}

TEST_F(TTDriverTest, UseMyMetricsTakesTheComponentAdvance) {
  const Glyph narrow = {SimpleGlyph({Square(0, 0, 100)}), 250, 0};
  const Glyph plain = {CompositeGlyph({{0x2, 1, 0, 0, {}}, {0x2, 0, 0, 0, {}}}), 999, 0};
  const Glyph mine = {CompositeGlyph({{0x2 | 0x200, 1, 0, 0, {}}, {0x2, 0, 0, 0, {}}}), 999, 0};
  ASSERT_EQ(OpenGlyphs({kSquare, narrow, plain, mine}), 0);
  ASSERT_EQ(Load(2, OB_LOAD_NO_SCALE), 0);
  EXPECT_EQ(face_->glyph->metrics.horiAdvance, 999);
  ASSERT_EQ(Load(3, OB_LOAD_NO_SCALE), 0);
  EXPECT_EQ(face_->glyph->metrics.horiAdvance, 250);
  EXPECT_EQ(face_->glyph->linearHoriAdvance, 999);  // the first glyph read
}

TEST_F(TTDriverTest, ComponentDepth) {
  const Glyph inner = {CompositeGlyph({{0x2, 0, 0, 0, {}}}), 500, 0};
  const Glyph outer = {CompositeGlyph({{0x2, 1, 0, 0, {}}}), 500, 0};
  const Glyph self = {CompositeGlyph({{0x2, 3, 0, 0, {}}}), 500, 0};
  for (uint16_t depth : {0, 1, 2}) {
    FontOptions opt;
    opt.max_component_depth = depth;
    ASSERT_EQ(OpenGlyphs({kSquare, inner, outer, self}, opt), 0);
    EXPECT_EQ(Load(1, OB_LOAD_NO_SCALE), 0) << "depth 1 is always allowed";
    EXPECT_EQ(Load(2, OB_LOAD_NO_SCALE), depth >= 2 ? 0 : OB_Err_Invalid_Composite) << depth;
  }
  // A glyph made of itself ends with an error even when the font allows any depth.
  FontOptions deep;
  deep.max_component_depth = 0xFFFF;
  ASSERT_EQ(OpenGlyphs({kSquare, inner, outer, self}, deep), 0);
  EXPECT_EQ(Load(3, OB_LOAD_NO_SCALE), OB_Err_Invalid_Composite);
}

// ---- phantom points and hinting ----------------------------------------------------------------

TEST_F(TTDriverTest, LeftSideBearingShift) {
  // xMin 100 with lsb 40: pp1.x = 60 units. With 'head' bit 1 clear the outline
  // is moved so that pp1 lands on x = 0.
  const Glyph g = {SimpleGlyph({Square(100, 0, 400)}), 600, 40};
  FontOptions opt;
  opt.head_flags = 0x9;
  ASSERT_EQ(OpenGlyphs({kSquare, g}, opt), 0);
  ASSERT_EQ(Load(1, OB_LOAD_NO_SCALE), 0);
  EXPECT_EQ(outline().points[0].x, 40);
  EXPECT_EQ(face_->glyph->metrics.horiBearingX, 40);
  EXPECT_EQ(face_->glyph->metrics.horiAdvance, 600);
  opt.head_flags = 0xB;
  ASSERT_EQ(OpenGlyphs({kSquare, g}, opt), 0);
  ASSERT_EQ(Load(1, OB_LOAD_NO_SCALE), 0);
  EXPECT_EQ(outline().points[0].x, 100);
}

TEST_F(TTDriverTest, HintedLoadPutsTheOriginOnTheGrid) {
  if constexpr (!cfg::kHasBytecodeInterpreter) GTEST_SKIP() << "no interpreter at this level";
  if constexpr (cfg::kLegacy) GTEST_SKIP() << "the legacy level has no fractional pixel sizes";
  // 1000 units at 15.625 px: scale 1.0 in 26.6, so pp1.x = 37 (xMin 137 - lsb 100).
  const Glyph g = {SimpleGlyph({Square(137, 0, 400)}), 600, 100};
  FontOptions opt;
  opt.head_flags = 0x3;  // fractional ppem
  ASSERT_EQ(OpenGlyphs({kSquare, g}, opt), 0);
  ASSERT_EQ(KZ_OB_Set_Char_Size(face_, 0, 1000, 72, 72), 0);
  ASSERT_EQ(ttsize()->metrics.x_scale, 0x10000);
  ASSERT_EQ(Load(1, OB_LOAD_NO_HINTING), 0);
  EXPECT_EQ(outline().points[0].x, 137);
  ASSERT_EQ(Load(1, OB_LOAD_DEFAULT), 0);
  EXPECT_EQ(outline().points[0].x, 137 + 27);  // pp1.x 37 rounds to 64
  // pp2.x 637 moves to 664 and rounds to 640; the advance is pp2.x - pp1.x.
  EXPECT_EQ(face_->glyph->metrics.horiAdvance, 576);
}

TEST_F(TTDriverTest, ProgramSetUpPerSize) {
  if constexpr (!cfg::kHasBytecodeInterpreter) GTEST_SKIP() << "no interpreter at this level";
  // The legacy level sets the bytecode up with the size and runs the control
  // value program whenever the size is scaled; the others wait for a hinted load.
  const bool lazy = !cfg::kLegacy;
  ASSERT_EQ(OpenGlyphs({kSquare}), 0);
  ASSERT_EQ(KZ_OB_Set_Pixel_Sizes(face_, 0, 12), 0);
  EXPECT_EQ(ttsize()->bytecode_ready, !lazy);
  ASSERT_EQ(Load(0, OB_LOAD_DEFAULT), 0);
  EXPECT_TRUE(ttsize()->bytecode_ready);
  EXPECT_TRUE(ttsize()->cvt_ready);
  ASSERT_EQ(KZ_OB_Set_Pixel_Sizes(face_, 0, 14), 0);
  EXPECT_TRUE(ttsize()->bytecode_ready);
  EXPECT_EQ(ttsize()->cvt_ready, !lazy);
  ASSERT_EQ(Load(0, OB_LOAD_DEFAULT), 0);
  EXPECT_TRUE(ttsize()->cvt_ready);
}

TEST_F(TTDriverTest, FailingFontProgramFailsEveryHintedLoad) {
  if constexpr (!cfg::kHasBytecodeInterpreter) GTEST_SKIP() << "no interpreter at this level";
  FontOptions opt;
  opt.edit = [](Sfnt& s) {
    s[Tag("fpgm")] = Bytes{0x2B}; /* CALL on an empty stack */
  };
  if constexpr (cfg::kLegacy) {
    // The font program runs when the face's size is made: the face does not open.
    EXPECT_EQ(OpenGlyphs({kSquare}, opt), 0x401);
    return;
  }
  ASSERT_EQ(OpenGlyphs({kSquare}, opt), 0);
  ASSERT_EQ(KZ_OB_Set_Pixel_Sizes(face_, 0, 12), 0);
  OB_Error first = Load(0, OB_LOAD_DEFAULT);
  EXPECT_NE(first, 0);
  EXPECT_FALSE(ttsize()->bytecode_ready);
  EXPECT_EQ(Load(0, OB_LOAD_DEFAULT), first);
  EXPECT_EQ(Load(0, OB_LOAD_NO_HINTING), 0);
}

TEST_F(TTDriverTest, CompositeProgramErrors) {
  if constexpr (!cfg::kHasBytecodeInterpreter) GTEST_SKIP() << "no interpreter at this level";
  const std::vector<Component> parts = {{0x2, 0, 0, 0, {}}, {0x2, 0, 500, 0, {}}};
  struct Case {
    const char* what;
    Bytes program;
    OB_Int32 flags;
    bool fails;
  } cases[] = {
      {"valid program", {0xB0, 1, 0x21}, OB_LOAD_DEFAULT, false},  // PUSHB 1, POP
      {"bytecode error", {0x21}, OB_LOAD_DEFAULT, false},          // POP on an empty stack
      {"bytecode error, pedantic", {0x21}, OB_LOAD_PEDANTIC, false},
      {"program above the maximum", Bytes(201, 0), OB_LOAD_DEFAULT, true},
  };
  for (const Case& c : cases) {
    ASSERT_EQ(OpenGlyphs({kSquare, {CompositeGlyph(parts, c.program), 1000, 0}}), 0) << c.what;
    ASSERT_EQ(KZ_OB_Set_Pixel_Sizes(face_, 0, 12), 0);
    const OB_Error error = Load(1, c.flags);
    EXPECT_EQ(error != 0, c.fails) << c.what << ": " << error;
    if (!c.fails) {
      EXPECT_EQ(outline().n_points, 8) << c.what;
    }
  }
  ASSERT_EQ(OpenGlyphs({kSquare, {CompositeGlyph(parts, Bytes(201, 0)), 1000, 0}}), 0);
  ASSERT_EQ(KZ_OB_Set_Pixel_Sizes(face_, 0, 12), 0);
  EXPECT_EQ(Load(1, OB_LOAD_DEFAULT), OB_Err_Too_Many_Hints);
  EXPECT_EQ(Load(1, OB_LOAD_NO_HINTING), 0);
}

TEST_F(TTDriverTest, TargetChangeRerunsTheControlProgram) {
  if constexpr (!cfg::kHasBytecodeInterpreter) GTEST_SKIP() << "no interpreter at this level";
  // prep: cvt[0] += 64 (PUSHB 0 0, RCVT, PUSHB 64, ADD, WCVTP).
  const Bytes prep = {0xB1, 0, 0, 0x45, 0xB0, 64, 0x60, 0x44};
  FontOptions opt;
  opt.edit = [&](Sfnt& s) {
    s[Tag("cvt ")] = Bytes{0x01, 0xF4};  // 500 units
    s[Tag("prep")] = prep;
  };
  ASSERT_EQ(OpenGlyphs({kSquare}, opt), 0);
  ASSERT_EQ(KZ_OB_Set_Pixel_Sizes(face_, 0, 16), 0);
  const OB_F26Dot6 scaled = KZ_OB_MulFix(500, ttsize()->ttmetrics.scale);
  ASSERT_EQ(Load(0, OB_LOAD_DEFAULT), 0);
  EXPECT_EQ(ttsize()->cvt[0], scaled + 64);
  ASSERT_EQ(Load(0, OB_LOAD_DEFAULT), 0);
  EXPECT_EQ(ttsize()->cvt[0], scaled + 64) << "the program runs once per size";
  ASSERT_EQ(Load(0, OB_LOAD_TARGET_MONO), 0);
  EXPECT_EQ(ttsize()->cvt[0], scaled + 64) << "rescaled, then run again";
  EXPECT_FALSE(reinterpret_cast<TT_Driver>(face_->driver)->context->grayscale);
}

TEST_F(TTDriverTest, DropOutFlagsAndScanTypeMarker) {
  if constexpr (!cfg::kHasBytecodeInterpreter) GTEST_SKIP() << "no interpreter at this level";
  // The glyph program turns scan control on and sets the scan type.
  struct Case {
    uint8_t type;
    int flags;
  } cases[] = {{0, 0x20}, {1, 0}, {4, 0x30}, {5, 0x10}, {2, 0x8}};
  for (const Case& c : cases) {
    // PUSHW 0x01FF (scan control on at every size), SCANCTRL, PUSHB type, SCANTYPE
    const Bytes program = {0xB8, 0x01, 0xFF, 0x85, 0xB0, c.type, 0x8D};
    const Glyph g = {SimpleGlyph({Square(0, 0, 400)}, program), 500, 0};
    ASSERT_EQ(OpenGlyphs({kSquare, g}), 0);
    ASSERT_EQ(KZ_OB_Set_Pixel_Sizes(face_, 0, 16), 0);
    ASSERT_EQ(Load(1, OB_LOAD_DEFAULT), 0);
    EXPECT_EQ(outline().flags & 0x38, c.flags) << int(c.type);
    EXPECT_EQ(outline().tags[0] & 0xE4, (c.type << 5) | 4) << int(c.type);
  }
  // Without a program scan control stays off.
  ASSERT_EQ(OpenGlyphs({kSquare}), 0);
  ASSERT_EQ(KZ_OB_Set_Pixel_Sizes(face_, 0, 16), 0);
  ASSERT_EQ(Load(0, OB_LOAD_DEFAULT), 0);
  EXPECT_EQ(outline().flags & 0x38, 0x8);
}

// ---- advances ---------------------------------------------------------------------------------

TEST_F(TTDriverTest, UnscaledAdvances) {
  if constexpr (!cfg::kCurrent) GTEST_SKIP() << "no advances entry at this level";
  const Glyph narrow = {SimpleGlyph({Square(0, 0, 100)}), 250, 0};
  ASSERT_EQ(OpenGlyphs({kSquare, narrow}), 0);
  OB_Fixed adv[2] = {};
  ASSERT_EQ(face_->driver->clazz->get_advances(face_, 0, 2, 0, adv), 0);
  EXPECT_EQ(adv[0], 600);
  EXPECT_EQ(adv[1], 250);
  ASSERT_EQ(face_->driver->clazz->get_advances(face_, 0, 2, OB_LOAD_VERTICAL_LAYOUT, adv), 0);
  EXPECT_EQ(adv[0], face_->units_per_EM);  // no vertical metrics

  // A fixed-pitch font advances by the widest glyph unless told otherwise.
  FontOptions mono;
  mono.edit = [](Sfnt& s) { Set32(s[Tag("post")], 12, 1); };
  ASSERT_EQ(OpenGlyphs({kSquare, narrow}, mono), 0);
  ASSERT_EQ(face_->driver->clazz->get_advances(face_, 1, 1, 0, adv), 0);
  EXPECT_EQ(adv[0], 600);
  ASSERT_EQ(face_->driver->clazz->get_advances(face_, 1, 1, 0x200, adv), 0);
  EXPECT_EQ(adv[0], 250);
  ASSERT_EQ(Load(1, OB_LOAD_NO_SCALE), 0);
  EXPECT_EQ(face_->glyph->linearHoriAdvance, 600);
}

// ---- glyph data supplied by the host -------------------------------------------------------

// A host that serves glyph records and metrics from memory and counts the calls.
struct IncrementalHost {
  std::map<OB_UInt32, Bytes> glyphs;
  int gets = 0, frees = 0, horizontal = 0, vertical = 0;
  OB_Int32 advance = -1;  // replaces the horizontal advance when >= 0

  static OB_Error Get(void* object, OB_UInt32 index, OB_Data* data) {
    auto* self = static_cast<IncrementalHost*>(object);
    auto it = self->glyphs.find(index);
    if (it == self->glyphs.end()) return OB_Err_Cannot_Open_Resource;
    self->gets++;
    data->pointer = it->second.data();
    data->length = static_cast<OB_Int32>(it->second.size());
    return 0;
  }
  static void Free(void* object, OB_Data*) { static_cast<IncrementalHost*>(object)->frees++; }
  static OB_Error Metrics(void* object, OB_UInt32, OB_Bool vertical, OB_Incremental_MetricsRec* m) {
    auto* self = static_cast<IncrementalHost*>(object);
    (vertical ? self->vertical : self->horizontal)++;
    if (!vertical && self->advance >= 0) m->advance = self->advance;
    return 0;
  }
};

TEST_F(TTDriverTest, IncrementalGlyphData) {
  IncrementalHost host;
  host.glyphs[1] = SimpleGlyph({Square(100, 0, 400)});
  host.glyphs[0] = SimpleGlyph({Square(0, 0, 200)});
  host.glyphs[2] = Bytes{0, 1, 0, 0};                 // truncated header
  host.glyphs[7] = SimpleGlyph({Square(0, 0, 200)});  // beyond the font's glyph count
  const OB_Incremental_FuncsRec funcs = {IncrementalHost::Get, IncrementalHost::Free,
                                         IncrementalHost::Metrics};
  const OB_Incremental_InterfaceRec iface = {&funcs, &host};
  OB_Parameter param = {OB_PARAM_TAG_INCREMENTAL, const_cast<OB_Incremental_InterfaceRec*>(&iface)};
  // The font itself has no glyph data: with the interface neither table is needed.
  FontOptions opt;
  opt.edit = [](Sfnt& s) {
    s.Remove(Tag("loca"));
    s.Remove(Tag("glyf"));
  };
  const OB_Error opened = Open(BuildFont({kSquare, kSquare, kSquare, kSquare}, opt), 0, 1, &param);
  if constexpr (!cfg::kCurrent) {
    // Older levels read no open parameters: a face without glyph data has no
    // outlines, and without a strike table it is refused.
    EXPECT_EQ(opened, OB_Err_Table_Missing);
    return;
  }
  ASSERT_EQ(opened, 0);

  ASSERT_EQ(Load(1, OB_LOAD_NO_SCALE), 0);
  ASSERT_EQ(outline().n_points, 4);
  EXPECT_EQ(outline().points[2].x, 500);
  EXPECT_EQ(face_->glyph->metrics.horiAdvance, 600);  // from 'hmtx'
  EXPECT_GT(host.horizontal, 0);

  host.advance = 777;
  ASSERT_EQ(Load(0, OB_LOAD_NO_SCALE), 0);
  EXPECT_EQ(outline().points[2].x, 200);
  EXPECT_EQ(face_->glyph->metrics.horiAdvance, 777);

  // The glyph count still bounds the records asked for.
  EXPECT_EQ(Load(7, OB_LOAD_NO_SCALE), OB_Err_Invalid_Glyph_Index);

  EXPECT_EQ(Load(2, OB_LOAD_NO_SCALE), OB_Err_Invalid_Outline);
  EXPECT_EQ(Load(3, OB_LOAD_NO_SCALE), OB_Err_Cannot_Open_Resource);  // the host's own error
  // Every record handed out was given back, failures included.
  EXPECT_EQ(host.gets, 3);
  EXPECT_EQ(host.frees, host.gets);
}

// ---- real fonts: every glyph of a large font, and memory on every failure --------------------

TEST_F(TTDriverTest, AllocationFailuresUnwind) {
  const Glyph composite = {CompositeGlyph({{0x2, 0, 0, 0, {}}, {0x2, 0, 500, 0, {}}}), 999, 0};
  const Bytes font = BuildFont({kSquare, composite});
  // Opening: every refused allocation unwinds without a leak (some tables are
  // optional, so not every refusal fails the open).
  for (long n = 1;; n++) {
    lib_.mem.FailNth(n);
    lib_.mem.failures = 0;
    const OB_Error error = Open(font);
    const bool refused = lib_.mem.failures > 0;
    lib_.mem.FailNth(0);
    if (face_) KZ_OB_Done_Face(face_), face_ = nullptr;
    if (!refused) {
      EXPECT_EQ(error, 0);
      break;
    }
    ASSERT_LT(n, 10000);
  }
  // Sizing and loading: every refusal is reported, and the next attempt works.
  ASSERT_EQ(Open(font), 0);
  for (long n = 1;; n++) {
    lib_.mem.FailNth(n);
    lib_.mem.failures = 0;
    OB_Error error = KZ_OB_Set_Pixel_Sizes(face_, 0, 16 + OB_UInt32(n % 2));
    if (!error) error = Load(1, OB_LOAD_DEFAULT);
    if (!error) error = Load(1, OB_LOAD_TARGET_MONO);
    if (!error) error = Load(1, OB_LOAD_NO_SCALE);
    const bool refused = lib_.mem.failures > 0;
    lib_.mem.FailNth(0);
    if (!refused) {
      EXPECT_EQ(error, 0);
      break;
    }
    EXPECT_NE(error, 0) << "allocation " << n;
    ASSERT_LT(n, 10000);
  }
  EXPECT_EQ(Load(1, OB_LOAD_DEFAULT), 0);
}

}  // namespace
}  // namespace tttest
