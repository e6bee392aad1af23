// Face loading as the public face shows it: flags, style flags, strikes and
// metrics; the tables through the exports; binding to the "sfnt" module; and
// real fonts cut short or with overlapping tables.
#include <algorithm>

#include "engine/stream_internal.h"
#include "sfnt/sfnt_test_common.h"

#include "ombrel/format_queries.h"

namespace sfnttest {
namespace {

namespace cfg = ombrel::build;
using FacesTest = SfntTest;

// base.ttf after an edit.
template <class Edit>
Bytes Edited(const char* fixture, Edit edit) {
  // The edit sees parsed tables, so its offsets count from the start of a table and not of the
  // file. Build then writes the font out again, and a table that was removed or changed in length
  // needs no directory repair by the caller.
  Sfnt s = Sfnt::Parse(Fixture(fixture));
  edit(s);
  return s.Build();
}

// Each case changes one font property and lists the full flag words, so a flag that appears by
// mistake fails as surely as one that is missing. The tag lookups use the raw table bytes, so the
// numbers in the edits are byte offsets within a table.
TEST_F(FacesTest, FaceAndStyleFlags) {
  constexpr OB_Int32 kBase = OB_FACE_FLAG_SCALABLE | OB_FACE_FLAG_SFNT | OB_FACE_FLAG_HORIZONTAL;
  constexpr OB_Int32 kNames = OB_FACE_FLAG_GLYPH_NAMES;
  constexpr OB_Int32 kItalic = OB_STYLE_FLAG_ITALIC, kBold = OB_STYLE_FLAG_BOLD;
  struct Case {
    const char* what;
    Bytes font;
    // older_style_flags is what every level except the current one must answer. The two columns
    // differ only where bit 9 of fsSelection is set, because the older levels do not take that bit
    // as italic.
    OB_Int32 face_flags, style_flags, older_style_flags;
  } cases[] = {
      {"base", Fixture("base.ttf"), kBase | kNames, 0, 0},
      {"vertical, OS/2 bold", Fixture("vertical.ttf"), kBase | kNames | OB_FACE_FLAG_VERTICAL,
       kBold, kBold},
      {"post format 3", Edited("base.ttf", [](Sfnt& s) { Set32(s[Tag("post")], 0, 0x30000); }),
       kBase, 0, 0},
      {"no post", Edited("base.ttf", [](Sfnt& s) { s.Remove(Tag("post")); }), kBase, 0, 0},
      {"fixed pitch", Edited("base.ttf", [](Sfnt& s) { Set32(s[Tag("post")], 12, 1); }),
       kBase | kNames | OB_FACE_FLAG_FIXED_WIDTH, 0, 0},
      {"vhea without vmtx", Edited("vertical.ttf", [](Sfnt& s) { s.Remove(Tag("vmtx")); }),
       kBase | kNames, kBold, kBold},
      {"fsSelection bit 0", Edited("base.ttf", [](Sfnt& s) { Set16(s[Tag("OS/2")], 62, 0x1); }),
       kBase | kNames, kItalic, kItalic},
      {"fsSelection bit 9", Edited("base.ttf", [](Sfnt& s) { Set16(s[Tag("OS/2")], 62, 0x200); }),
       kBase | kNames, kItalic, 0},
      {"fsSelection bits 5 and 9, macStyle ignored",
       Edited("base.ttf",
              [](Sfnt& s) {
                // 0x220 is 0x200 + 0x20, that is bit 9 (italic at the current level) and bit 5
                // (bold).
                Set16(s[Tag("OS/2")], 62, 0x220);
                // macStyle 0x2 asks for italic. The older levels must still answer bold alone,
                // which shows that macStyle is not consulted while OS/2 is present.
                Set16(s[Tag("head")], 44, 0x2);
              }),
       kBase | kNames, kItalic | kBold, kBold},
      {"OS/2 absent: macStyle",
       Edited("base.ttf",
              [](Sfnt& s) {
                s.Remove(Tag("OS/2"));
                // With OS/2 gone, macStyle decides: 0x3 sets bit 0 for bold and bit 1 for italic.
                Set16(s[Tag("head")], 44, 0x3);
              }),
       kBase | kNames, kItalic | kBold, kItalic | kBold},
      {"OS/2 version 0xFFFF counts as absent",
       Edited("base.ttf",
              [](Sfnt& s) {
                Set16(s[Tag("OS/2")], 0, 0xFFFF);
                // 0x21 would give italic and bold if this table counted. macStyle below says
                // italic only, so the expected plain italic proves which of the two was read.
                Set16(s[Tag("OS/2")], 62, 0x21);
                Set16(s[Tag("head")], 44, 0x2);
              }),
       kBase | kNames, kItalic, kItalic},
  };
  for (const Case& c : cases) {
    Face face(library());
    const OB_Error error = Open(face, c.font);
    // Only a missing-table error is forgiven here, and only for the two cases that remove a table.
    // Any other error at the legacy level falls through to the assertion below.
    if (cfg::kLegacy && error == OB_Err_Table_Missing) {
      // The legacy level requires 'post' and 'OS/2' (tested with its own rules).
      EXPECT_TRUE(strstr(c.what, "no post") || strstr(c.what, "OS/2 absent")) << c.what;
      continue;
    }
    ASSERT_EQ(error, 0) << c.what;
    // The legacy level claims glyph names for every face.
    EXPECT_EQ(face->root.face_flags, c.face_flags | (cfg::kLegacy ? kNames : 0)) << c.what;
    // There is no third column for the legacy level: it shares the older answers.
    EXPECT_EQ(face->root.style_flags, cfg::kCurrent ? c.style_flags : c.older_style_flags)
        << c.what;
    EXPECT_EQ(face->root.num_glyphs, 5) << c.what;
  }
}

// The values come from base.ttf first, then from vertical.ttf, and then from edited copies that
// bring out rounding and overflow in the derived metrics.
TEST_F(FacesTest, PublicMetrics) {
  {
    const Bytes font = Fixture("base.ttf");
    Face face(library());
    ASSERT_EQ(Open(face, font), 0);
    const OB_FaceRec& r = face->root;
    EXPECT_EQ(r.units_per_EM, 1000);
    EXPECT_EQ(r.bbox.xMin, face->header.xMin);
    EXPECT_EQ(r.bbox.yMin, face->header.yMin);
    EXPECT_EQ(r.bbox.xMax, face->header.xMax);
    EXPECT_EQ(r.bbox.yMax, face->header.yMax);
    EXPECT_EQ(r.ascender, 800);
    EXPECT_EQ(r.descender, -200);
    // The height is ascender minus descender plus line gap: 800 - (-200) + 90 = 1090.
    EXPECT_EQ(r.height, 800 + 200 + 90);
    EXPECT_EQ(r.max_advance_width, face->horizontal.advanceWidthMax);
    // base.ttf has no vertical metrics, so the line height stands in for the largest vertical
    // advance. The vertical.ttf block below shows the other case, where the face has a value of
    // its own.
    EXPECT_EQ(r.max_advance_height, r.height);
    EXPECT_EQ(r.underline_thickness, 50);
    // The legacy level keeps the 'post' value.
    EXPECT_EQ(r.underline_position, cfg::kLegacy ? -100 : -100 - 25);
  }
  {
    const Bytes font = Fixture("vertical.ttf");
    Face face(library());
    ASSERT_EQ(Open(face, font), 0);
    EXPECT_EQ(face->root.max_advance_height, 1100);
  }
  // Above the legacy level the public position is the 'post' position minus half the thickness,
  // and the halving truncates towards zero. For -100 and -3 the half is -1, which gives -99;
  // rounding down would take -2 and give -98. A thickness of 1 has a half of 0 and leaves -75 as
  // it is.
  struct Case {
    int16_t position, thickness, expected;
  } cases[] = {{-100, -3, -99}, {-100, 3, -101}, {-100, -4, -98}, {0, 0, 0}, {-75, 1, -75}};
  for (const Case& c : cases) {
    const Bytes font = Edited("base.ttf", [&](Sfnt& s) {
      // The cast to uint16_t keeps the two's complement bits, so the loader reads the negative
      // number back from the big-endian field.
      Set16(s[Tag("post")], 8, uint16_t(c.position));
      Set16(s[Tag("post")], 10, uint16_t(c.thickness));
    });
    Face face(library());
    ASSERT_EQ(Open(face, font), 0);
    EXPECT_EQ(face->root.underline_position, cfg::kLegacy ? c.position : c.expected)
        << c.position << " " << c.thickness;
  }
  {
    // The height wraps in 16 bits.
    const Bytes font = Edited("base.ttf", [](Sfnt& s) {
      // Ascender 30000, descender -30000 and line gap 10000 add up to 70000. Each fits its own
      // field, but the sum does not fit 16 bits: 70000 - 65536 = 4464 is the height the face must
      // show.
      Set16(s[Tag("hhea")], 4, 30000);
      Set16(s[Tag("hhea")], 6, uint16_t(-30000));
      Set16(s[Tag("hhea")], 8, 10000);
    });
    Face face(library());
    ASSERT_EQ(Open(face, font), 0);
    EXPECT_EQ(face->root.height, int16_t(uint16_t(70000)));
  }
}

// A loader interface whose strike slots report fixed strikes.
struct FakeStrikes {
  // The slots are plain function pointers with no user data, so the answers live in statics. They
  // outlast a test: set them before Open and put the errors back to 0 afterwards. count must stay
  // within the four entries of ppem, because Metrics indexes the array unchecked.
  static inline OB_UInt16 ppem[4];
  static inline OB_UInt32 count = 0;
  static inline OB_Error table_error = 0, metrics_error = 0;

  static OB_Error ReadTable(SFNT_Face face, OB_Stream) {
    // On an error the strike count is left untouched, so the loader has to decide from the error
    // code alone.
    if (table_error) return table_error;
    face->sbit_num_strikes = count;
    return 0;
  }
  static OB_Error Metrics(SFNT_Face, OB_UInt32 strike, OB_Size_Metrics* metrics) {
    if (metrics_error) return metrics_error;
    metrics->x_ppem = ppem[strike];
    // y is one more than x so that a loader that swaps the two is caught.
    metrics->y_ppem = OB_UInt16(ppem[strike] + 1);
    // The height is in 1/64 pixel with the largest possible fraction. For ppem 12 it is 15 * 64 +
    // 63 = 1023, which is 15 when cut to whole pixels and 16 when rounded. The tests expect ppem +
    // 3, so the loader must cut.
    metrics->height = (ppem[strike] + 3) * 64 + 63;
    return 0;
  }
  // The copy keeps the real functions in all other slots, so the face still loads through the
  // production code. ReadTable allocates nothing, hence the release slot can be null.
  static SFNT_Loader_Interface Make(const SFNT_Loader_Interface* real) {
    SFNT_Loader_Interface sfnt = *real;
    sfnt.read_strike_table = ReadTable;
    sfnt.strike_size_metrics = Metrics;
    sfnt.release_strike_table = nullptr;
    return sfnt;
  }
};

TEST_F(FacesTest, Strikes) {
  // The faces below are given the address of this copy, so it has to outlive them.
  const SFNT_Loader_Interface sfnt = FakeStrikes::Make(Interface(library()));
  FakeStrikes::ppem[0] = 12;
  FakeStrikes::ppem[1] = 16;
  FakeStrikes::count = 2;
  FakeStrikes::table_error = FakeStrikes::metrics_error = 0;
  // Only the two inputs of the strike width change: the units per em in 'head' and the average
  // character width in 'OS/2'.
  const auto with_em = [](uint16_t em, int16_t avg) {
    return Edited("base.ttf", [&](Sfnt& s) {
      Set16(s[Tag("head")], 18, em);
      Set16(s[Tag("OS/2")], 2, uint16_t(avg));
    });
  };
  // The expected widths fit (average * ppem + em / 2) / em with division that truncates towards
  // zero. For 1000 at 12 of 2048 that is (12000 + 1024) / 2048 = 6. For -1000 it is (-12000 +
  // 1024) / 2048, about -5.4, which truncates to -5 although -5.86 is nearer to -6. Without OS/2
  // the average counts as 0.
  struct Case {
    const char* what;
    Bytes font;
    OB_Int16 width0, width1;
  } cases[] = {
      {"2048 units, average 1000", with_em(2048, 1000), 6, 8},
      {"rounding half up", with_em(1000, 125), 2, 2},
      {"negative average", with_em(2048, -1000), -5, -7},
      {"OS/2 absent", Edited("base.ttf", [](Sfnt& s) { s.Remove(Tag("OS/2")); }), 0, 0},
  };
  for (const Case& c : cases) {
    Face face(library());
    face.UseInterface(&sfnt);
    const OB_Error error = Open(face, c.font);
    if (cfg::kLegacy && strstr(c.what, "OS/2 absent")) {
      EXPECT_EQ(error, OB_Err_Table_Missing) << "the legacy level requires 'OS/2'";
      continue;
    }
    ASSERT_EQ(error, 0) << c.what;
    const OB_FaceRec& r = face->root;
    // Both flags are expected together: strikes add fixed sizes to an outline font and do not take
    // its scalable flag away.
    EXPECT_EQ(r.face_flags & (OB_FACE_FLAG_FIXED_SIZES | OB_FACE_FLAG_SCALABLE),
              OB_FACE_FLAG_FIXED_SIZES | OB_FACE_FLAG_SCALABLE)
        << c.what;
    ASSERT_EQ(r.num_fixed_sizes, 2) << c.what;
    if (cfg::kLegacy) {
      // The legacy level gives each strike as its ppemX by ppemY pixels.
      for (int i = 0; i < 2; i++) {
        const OB_Bitmap_Size& b = r.available_sizes[i];
        EXPECT_EQ(b.width, FakeStrikes::ppem[i]) << c.what;
        EXPECT_EQ(b.height, FakeStrikes::ppem[i] + 1) << c.what;
        EXPECT_EQ(b.size, 0) << c.what;
        EXPECT_EQ(b.x_ppem, 0) << c.what;
        EXPECT_EQ(b.y_ppem, 0) << c.what;
      }
      continue;
    }
    EXPECT_EQ(r.available_sizes[0].width, c.width0) << c.what;
    EXPECT_EQ(r.available_sizes[1].width, c.width1) << c.what;
    for (int i = 0; i < 2; i++) {
      const OB_Bitmap_Size& b = r.available_sizes[i];
      EXPECT_EQ(b.height, FakeStrikes::ppem[i] + 3);
      // The ppem fields of a size are in 1/64 pixel, so 12 becomes 768, while width and height are
      // whole pixels.
      EXPECT_EQ(b.x_ppem, FakeStrikes::ppem[i] << 6);
      EXPECT_EQ(b.y_ppem, (FakeStrikes::ppem[i] + 1) << 6);
      EXPECT_EQ(b.size, b.y_ppem);
    }
  }
  {
    // A 'true' font without 'hhea' has no outlines; with strikes it is not scalable.
    const Bytes font = Edited("base.ttf", [](Sfnt& s) {
      // The version tag matters here: it is what lets a font at this level open without 'hhea'.
      // The strikes then are the only glyph source that the face reports.
      s.version = Tag("true");
      s.Remove(Tag("hhea"));
    });
    Face face(library());
    face.UseInterface(&sfnt);
    if (cfg::kLegacy) {
      EXPECT_EQ(Open(face, font), OB_Err_Horiz_Header_Missing)
          << "the legacy level requires 'hhea' of every font";
    } else {
      ASSERT_EQ(Open(face, font), 0);
      EXPECT_EQ(face->root.face_flags & (OB_FACE_FLAG_FIXED_SIZES | OB_FACE_FLAG_SCALABLE),
                OB_FACE_FLAG_FIXED_SIZES);
      EXPECT_EQ(face->root.units_per_EM, 0) << "the metrics are for scalable faces only";
      EXPECT_EQ(face->root.ascender, 0);
    }
  }
  {
    const Bytes font = Fixture("base.ttf");
    Face face(library());
    face.UseInterface(&sfnt);
    // The two errors are raised one at a time, and the first is cleared before the second is set,
    // so each result can come from one slot only. Both have to reach the caller unchanged, unlike
    // the missing table in the next block.
    FakeStrikes::metrics_error = OB_Err_Invalid_Table;
    EXPECT_EQ(Open(face, font), OB_Err_Invalid_Table);
    FakeStrikes::metrics_error = 0;
    FakeStrikes::table_error = OB_Err_Invalid_File_Format;
    EXPECT_EQ(Open(face, font), OB_Err_Invalid_File_Format);
  }
  {
    // No strike table: ignored for outline fonts; a bitmap-only font opens at
    // this level and fails at the older ones.
    FakeStrikes::table_error = OB_Err_Table_Missing;
    const Bytes base = Fixture("base.ttf"), bhed = Fixture("bhed.ttf");
    Face face(library());
    face.UseInterface(&sfnt);
    EXPECT_EQ(Open(face, base), 0);
    EXPECT_EQ(face->root.num_fixed_sizes, 0);
    EXPECT_EQ(Open(face, bhed), cfg::kCurrent ? 0 : OB_Err_Table_Missing);
    if (cfg::kCurrent) {
      // With neither outlines nor strikes the face still reports itself as scalable, in contrast
      // to the 'true' font above, where the strikes made the flag go away.
      EXPECT_EQ(face->root.face_flags & OB_FACE_FLAG_SCALABLE, OB_FACE_FLAG_SCALABLE);
      EXPECT_EQ(face->os2.version, 0xFFFF);
    }
    // The statics are shared by the whole program, so the error must not stay set for a later user
    // of FakeStrikes.
    FakeStrikes::table_error = 0;
  }
}

TEST_F(FacesTest, TablesThroughTheExports) {
  const Bytes base = Fixture("base.ttf"), vertical = Fixture("vertical.ttf");
  const Bytes no_os2 = Edited("base.ttf", [](Sfnt& s) { s.Remove(Tag("OS/2")); });
  struct Case {
    const Bytes* font;
    // These say which of the optional tables the export must find. A table that is absent has to
    // give null, although its struct still exists inside the face.
    bool os2, vhea, pclt;
  } cases[] = {
      {&base, true, false, false}, {&vertical, true, true, true}, {&no_os2, false, false, false}};
  for (const Case& c : cases) {
    OB_Face face = nullptr;
    const OB_Error error =
        KZ_OB_New_Memory_Face(library(), c.font->data(), OB_Int32(c.font->size()), 0, &face);
    if (cfg::kLegacy && !c.os2) {
      EXPECT_EQ(error, OB_Err_Table_Missing) << "the legacy level requires 'OS/2'";
      continue;
    }
    ASSERT_EQ(error, 0);
    // The cast depends on the public face record standing at the start of the SFNT face record.
    SFNT_Face sface = reinterpret_cast<SFNT_Face>(face);
    // The export hands out the address of the struct inside the face, not a copy, so the
    // comparisons are on pointers. Such a pointer is good only until the face is closed.
    EXPECT_EQ(KZ_OB_Get_Sfnt_Table(face, OB_SFNT_HEAD), &sface->header);
    EXPECT_EQ(KZ_OB_Get_Sfnt_Table(face, OB_SFNT_MAXP), &sface->max_profile);
    EXPECT_EQ(KZ_OB_Get_Sfnt_Table(face, OB_SFNT_OS2), c.os2 ? &sface->os2 : nullptr);
    EXPECT_EQ(KZ_OB_Get_Sfnt_Table(face, OB_SFNT_HHEA), &sface->horizontal);
    EXPECT_EQ(KZ_OB_Get_Sfnt_Table(face, OB_SFNT_VHEA), c.vhea ? &sface->vertical : nullptr);
    EXPECT_EQ(KZ_OB_Get_Sfnt_Table(face, OB_SFNT_POST), &sface->postscript);
    EXPECT_EQ(KZ_OB_Get_Sfnt_Table(face, OB_SFNT_PCLT), c.pclt ? &sface->pclt : nullptr);
    EXPECT_EQ(KZ_OB_Get_Sfnt_Table(face, 7), nullptr);
    EXPECT_EQ(KZ_OB_Get_FSType_Flags(face), c.os2 ? sface->os2.fsType : 0);

    // Every kept entry, then 142 at the count; its bytes through the load entry.
    const uint32_t count = Get16(*c.font, 4);
    // i is declared outside the loop because its final value is the number of entries the face
    // kept, which is compared with the directory's count afterwards.
    OB_UInt32 i = 0;
    for (;; i++) {
      OB_UInt32 tag = 0, length = 0;
      const OB_Error error = KZ_OB_Sfnt_Table_Info(face, i, &tag, &length);
      if (error) {
        EXPECT_EQ(error, OB_Err_Table_Missing);
        break;
      }
      // A directory entry holds the tag, a checksum at +4, the offset at +8 and the length at +12.
      // The expected values are read straight from the font bytes, without the loader.
      const size_t e = Sfnt::EntryAt(i);
      EXPECT_EQ(tag, Get32(*c.font, e));
      EXPECT_EQ(length, Get32(*c.font, e + 12));
      OB_UInt32 size = 0;
      // A null buffer with size 0 only asks for the length. The second call passes a buffer of
      // that size and gets the bytes.
      ASSERT_EQ(KZ_OB_Load_Sfnt_Table(face, tag, 0, nullptr, &size), 0);
      EXPECT_EQ(size, length);
      Bytes bytes(size);
      ASSERT_EQ(KZ_OB_Load_Sfnt_Table(face, tag, 0, bytes.data(), &size), 0);
      const size_t offset = Get32(*c.font, e + 8);
      EXPECT_TRUE(std::equal(bytes.begin(), bytes.end(), c.font->begin() + offset));
    }
    EXPECT_EQ(i, count);
    OB_UInt32 tag = 0;
    // The tag pointer is null and the length pointer is valid, so the refusal is due to the tag
    // pointer alone.
    EXPECT_EQ(KZ_OB_Sfnt_Table_Info(face, 0, nullptr, &tag), OB_Err_Invalid_Argument);
    OB_UInt32 size = 0;
    EXPECT_EQ(KZ_OB_Load_Sfnt_Table(face, Tag("zzzz"), 0, nullptr, &size), OB_Err_Table_Missing);
    EXPECT_EQ(KZ_OB_Done_Face(face), 0);
  }
  OB_UInt32 tag = 0, length = 0;
  EXPECT_EQ(KZ_OB_Get_Sfnt_Table(nullptr, 0), nullptr);
  EXPECT_EQ(KZ_OB_Sfnt_Table_Info(nullptr, 0, &tag, &length), OB_Err_Invalid_Face_Handle);
  EXPECT_EQ(KZ_OB_Load_Sfnt_Table(nullptr, 0, 0, nullptr, &length), OB_Err_Invalid_Face_Handle);
}

// The two family names differ, so opening the wrong member of the collection shows up even when
// the index is reported correctly.
TEST_F(FacesTest, CollectionThroughTheExports) {
  const Bytes ttc = Fixture("collection.ttc");
  const char* families[] = {"Fixture", "Vertical"};
  for (OB_Int32 i = 0; i < 2; i++) {
    OB_Face face = nullptr;
    ASSERT_EQ(KZ_OB_New_Memory_Face(library(), ttc.data(), OB_Int32(ttc.size()), i, &face), 0);
    EXPECT_EQ(face->num_faces, 2);
    EXPECT_EQ(face->face_index, i);
    EXPECT_STREQ(face->family_name, families[i]);
    EXPECT_EQ(KZ_OB_Done_Face(face), 0);
  }
  OB_Face face = nullptr;
  // Index 2 is the first one past the end. The failed call must also leave the caller's handle
  // null.
  EXPECT_EQ(KZ_OB_New_Memory_Face(library(), ttc.data(), OB_Int32(ttc.size()), 2, &face),
            OB_Err_Invalid_Argument);
  EXPECT_EQ(face, nullptr);
}

TEST_F(FacesTest, WithoutTheSfntModule) {
  // A library with the driver but no "sfnt" module: the face fails with
  // OB_Err_Invalid_File_Format.
  obtest::TestLibrary lib;
  // Only the driver is added. The face below is then built by hand, with just the driver, memory
  // and stream that open_face needs to start.
  ASSERT_EQ(KZ_OB_Add_Module(lib.library, &kDriverClass.root), 0);
  const Bytes font = Fixture("base.ttf");
  OB_StreamRec stream = {};
  OB_Stream_InitMemory(&stream, font.data(), OB_UInt32(font.size()));
  SFNT_FaceRec face = {};
  face.root.driver = reinterpret_cast<OB_Driver>(KZ_OB_Get_Module(lib.library, "sfnt-test"));
  face.root.memory = lib.library->memory;
  face.root.stream = &stream;
  ASSERT_NE(face.root.driver, nullptr);
  EXPECT_EQ(sfnt_module_class.module_interface, Interface(library()));
  const auto* sfnt = static_cast<const SFNT_Loader_Interface*>(sfnt_module_class.module_interface);
  // The function is called through the static module record, since this library has no module to
  // find it by. open_face looks for the module in the face's own library and must fail there,
  // leaving face.sfnt null.
  EXPECT_EQ(sfnt->open_face(&stream, &face, 0, 0, nullptr), OB_Err_Invalid_File_Format);
  EXPECT_EQ(face.sfnt, nullptr);
  // Release has to cope with a face whose opening stopped this early: the record was zeroed, and
  // nothing beyond the fields set above can be relied on.
  sfnt->release_face(&face);
}

TEST_F(FacesTest, ModuleRecord) {
  const OB_Module_Class& c = sfnt_module_class;
  EXPECT_EQ(c.module_flags, 0);
  EXPECT_STREQ(c.module_name, "sfnt");
  EXPECT_EQ(c.module_version, 0x10000);
  EXPECT_EQ(c.module_requires, 0x20000);
  // The size is that of the plain module record, and both hooks are null: the module keeps no
  // state of its own for a library.
  EXPECT_EQ(c.module_size, OB_Int32(sizeof(OB_ModuleRec)));
  EXPECT_EQ(c.module_init, nullptr);
  EXPECT_EQ(c.module_done, nullptr);
  const auto* sfnt = static_cast<const SFNT_Loader_Interface*>(c.module_interface);
  // The slots these files fill, in their places.
  EXPECT_EQ(sfnt->seek_table, &SFNT_Seek_Table);
  EXPECT_EQ(sfnt->open_face, &SFNT_Open_Face);
  EXPECT_EQ(sfnt->read_face_tables, &SFNT_Read_Face_Tables);
  EXPECT_EQ(sfnt->release_face, &SFNT_Release_Face);
  EXPECT_EQ(sfnt->lookup_service, c.get_interface);
  EXPECT_EQ(sfnt->read_table, &SFNT_Read_Table);
  EXPECT_EQ(sfnt->read_head, &SFNT_Read_Head);
  EXPECT_EQ(sfnt->read_metrics_header, &SFNT_Read_Metrics_Header);
  EXPECT_EQ(sfnt->read_cmap_table, &SFNT_Read_Cmap_Table);
  EXPECT_EQ(sfnt->read_maxp, &SFNT_Read_Maxp);
  EXPECT_EQ(sfnt->read_os2, &SFNT_Read_OS2);
  EXPECT_EQ(sfnt->read_post, &SFNT_Read_Post_Header);
  EXPECT_EQ(sfnt->read_names, &SFNT_Read_Names);
  EXPECT_EQ(sfnt->release_names, &SFNT_Release_Names);
  EXPECT_EQ(sfnt->read_gasp, &SFNT_Read_Gasp);
  EXPECT_EQ(sfnt->read_pclt, &SFNT_Read_PCLT);
  EXPECT_EQ(sfnt->read_bhed, &SFNT_Read_Bhed);
  EXPECT_EQ(sfnt->read_table_directory, &SFNT_Read_Table_Directory);
  EXPECT_EQ(sfnt->locate_metrics_table, &SFNT_Locate_Metrics_Table);
  EXPECT_EQ(sfnt->glyph_metrics, &SFNT_Glyph_Metrics);
}

TEST_F(FacesTest, OverlappingTables) {
  // 'vhea'/'vmtx' entries that point at the bytes of 'hhea'/'hmtx', and a
  // 'post' entry that runs on into the table after it: each reads what its
  // entry covers.
  Sfnt s = Sfnt::Parse(Fixture("base.ttf"));
  s.Remove(Tag("vhea"));
  s.Remove(Tag("vmtx"));
  Bytes font = s.Build();
  // n is counted before the vertical tables are added, so that the face can be checked for exactly
  // two entries more.
  const uint32_t n = Get16(font, 4);
  Sfnt extra = s;
  // Naming a tag that is not there creates an empty table. That is enough to get a directory
  // entry, which is then pointed elsewhere.
  extra[Tag("vhea")];
  extra[Tag("vmtx")];
  Bytes over = extra.Build();
  // Copy the horizontal entries' offset and length into the vertical ones.
  auto entry_of = [&](const Bytes& f, uint32_t tag) {
    for (uint32_t i = 0; i < Get16(f, 4); i++)
      if (Get32(f, Sfnt::EntryAt(i)) == tag) return Sfnt::EntryAt(i);
    return size_t(0);
  };
  for (auto [from, to] : {std::pair{Tag("hhea"), Tag("vhea")}, {Tag("hmtx"), Tag("vmtx")}}) {
    // Only the offset at +8 and the length at +12 are copied. The checksums stay as Build wrote
    // them, so opening must not depend on them.
    Set32(over, entry_of(over, to) + 8, Get32(over, entry_of(over, from) + 8));
    Set32(over, entry_of(over, to) + 12, Get32(over, entry_of(over, from) + 12));
  }
  Face face(library());
  ASSERT_EQ(Open(face, over), 0);
  EXPECT_EQ(face->num_tables, n + 2);
  ASSERT_TRUE(face->vertical_info);
  EXPECT_EQ(face->vertical.ascender, face->horizontal.ascender);
  EXPECT_EQ(face->vertical.numberOfVMetrics, face->horizontal.numberOfHMetrics);
  // With shared bytes, the vertical lookup (second argument 1) must agree with the horizontal one
  // (0) for each of the five glyphs.
  for (OB_UInt32 g = 0; g < 5; g++) {
    OB_Int16 hb, vb;
    OB_UInt16 ha, va;
    face->sfnt->glyph_metrics(face.get(), 0, g, &hb, &ha);
    face->sfnt->glyph_metrics(face.get(), 1, g, &vb, &va);
    EXPECT_EQ(ha, va);
    EXPECT_EQ(hb, vb);
  }
  EXPECT_EQ(face->root.face_flags & OB_FACE_FLAG_VERTICAL, OB_FACE_FLAG_VERTICAL);
}

// Every cut of a real font opens or fails with one of the loader's errors, and
// never reads past the data (the sanitized build checks the reads: the copy is
// exactly as long as the cut).
TEST_F(FacesTest, RealFontCutShort) {
  const Bytes font = ReadFile("/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf");
  ASSERT_GT(font.size(), 1000u) << "fonts-dejavu-core is needed";
  const uint32_t n = Get16(font, 4);
  // These cut inside and right after the four-byte version, just before and at the end of the
  // 12-byte header, and one byte into the first entry.
  std::vector<size_t> cuts = {0, 3, 4, 11, 12, 13};
  for (uint32_t i = 0; i < n; i++) {
    const size_t e = Sfnt::EntryAt(i);
    // The first cut falls in the middle of an entry, after its tag and checksum, and the second
    // right after the entry.
    cuts.push_back(e + 8);
    cuts.push_back(e + 16);
    const size_t off = Get32(font, e + 8), len = Get32(font, e + 12);
    // For each table the cuts leave none of it, its first byte, about half, all but the last byte,
    // and all of it. The size check keeps the slice inside the font and skips the uncut length.
    // Adjacent tables give some cuts twice, which only repeats work.
    for (size_t at : {off, off + 1, off + len / 2, off + len - 1, off + len})
      if (at < font.size()) cuts.push_back(at);
  }
  std::sort(cuts.begin(), cuts.end());
  const OB_Error allowed[] = {0,
                              OB_Err_Unknown_File_Format,
                              OB_Err_Invalid_Table,
                              OB_Err_Invalid_Stream_Operation,
                              OB_Err_Table_Missing,
                              OB_Err_Horiz_Header_Missing,
                              OB_Err_Hmtx_Table_Missing};
  int opened = 0;
  for (size_t cut : cuts) {
    const Bytes part(font.begin(), font.begin() + cut);
    Face face(library());
    const OB_Error error = Open(face, part);
    EXPECT_NE(std::find(std::begin(allowed), std::end(allowed), error), std::end(allowed))
        << "cut at " << cut << ": error " << error;
    if (error) continue;
    opened++;
    // What opened reads only what is there.
    for (OB_UInt32 g = 0; g < OB_UInt32(face->root.num_glyphs); g += 7) {
      OB_Int16 bearing;
      OB_UInt16 advance;
      face->sfnt->glyph_metrics(face.get(), 0, g, &bearing, &advance);
    }
    // A record whose string lies beyond the cut must have been dropped while the table was read,
    // so each one that remains has to load.
    for (OB_UInt32 i = 0; i < face->num_names; i++)
      EXPECT_EQ(SFNT_Name_Load_String(face.get(), &face->name_table.names[i]), 0);
    (void)SFNT_Service_PostScript_Name(face.root());
  }
  // Without at least one cut that opens, the reads in the loop would never run and the test would
  // pass without checking them.
  EXPECT_GT(opened, 0);
}

// Every allocation of opening a real font, refused in turn, is reported and
// unwound: also those of the loaders whose table errors the face forgives (the
// naming table, 'gasp', the names chosen) and, over a file, every frame.
TEST_F(FacesTest, RefusedAllocationsOfARealFont) {
  const char* path = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
  const Bytes font = ReadFile(path);
  ASSERT_GT(font.size(), 1000u) << "fonts-dejavu-core is needed";
  // The face is created inside the lambda, so each run starts afresh and tears down whatever a
  // refused allocation left half built.
  SweepAllocations("from memory", [&] {
    Face face(library());
    return Open(face, font);
  });
  SweepAllocations("from the file", [&] {
    Face face(library());
    const OB_Error error = face.OpenFile(path, 0);
    if (!error) {
      // Success must mean a complete face. If a refusal were swallowed with other name errors, the
      // face would open with the family name missing, and this check would catch it.
      EXPECT_STREQ(face->root.family_name, "DejaVu Sans");
    }
    return error;
  });
  SweepAllocations("through the exports", [&] {
    OB_Face face = nullptr;
    OB_Error error = KZ_OB_New_Face(library(), path, 0, &face);
    if (!error) {
      EXPECT_STREQ(face->family_name, "DejaVu Sans");
      // The result of closing becomes the result of the run, so a failure to close is not lost.
      error = KZ_OB_Done_Face(face);
    }
    return error;
  });
  // The PostScript name service cannot report a refusal: it answers null and
  // builds the name on the next call.
  OB_Face face = nullptr;
  ASSERT_EQ(KZ_OB_New_Face(library(), path, 0, &face), 0);
  // The refusal is armed only after the face is open, so the next allocation is the one for the
  // name. FailNth(0) switches it off again, and the second call must then succeed: the null answer
  // may not be remembered.
  memory().FailNth(1);
  EXPECT_EQ(KZ_OB_Get_Postscript_Name(face), nullptr);
  memory().FailNth(0);
  EXPECT_STREQ(KZ_OB_Get_Postscript_Name(face), "DejaVuSans");
  EXPECT_EQ(KZ_OB_Done_Face(face), 0);
}

}  // namespace
}  // namespace sfnttest
