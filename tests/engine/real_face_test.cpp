// Faces of real fonts through the default modules: unwinding of every allocation
// failure while opening, sizing and closing, stream ownership, the name records and
// the answers of the format-specific queries on TrueType faces.
#include <stdio.h>
#include <unistd.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/build_config.h"
#include "engine/face_internal.h"
#include "engine/service.h"
#include "engine/stream_internal.h"
#include "ombrel/format_queries.h"
#include "ombrel/ombrel.h"
#include "ombrel/render.h"
#include "ombrel/sfnt.h"
#include "support/test_memory.h"

namespace {

const char kDejaVu[] = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
const char kLiberation[] = "/usr/share/fonts/truetype/liberation/LiberationSerif-Regular.ttf";

std::string Fixture(const char* name) {
  return std::string(OMBREL_SOURCE_DIR) + "/tests/fixtures/sfnt/" + name;
}

std::vector<OB_Byte> ReadFile(const std::string& path) {
  std::vector<OB_Byte> data;
  FILE* f = fopen(path.c_str(), "rb");
  if (!f) return data;
  OB_Byte buffer[65536];
  size_t n;
  while ((n = fread(buffer, 1, sizeof buffer, f)) > 0) data.insert(data.end(), buffer, buffer + n);
  fclose(f);
  return data;
}

// A library with the default modules over a counting, failing memory object.
struct DefaultLibrary {
  obtest::TestMemory mem;
  OB_Library library = nullptr;
  DefaultLibrary() {
    EXPECT_EQ(KZ_OB_New_Library(mem.memory(), &library), 0);
    KZ_OB_Add_Default_Modules(library);
  }
  ~DefaultLibrary() { EXPECT_EQ(KZ_OB_Done_Library(library), 0); }
};

// Opens a face one way, sizes it twice, adds and drops a size and closes it.
OB_Error OpenSizeClose(OB_Library library, const std::string& path,
                       const std::vector<OB_Byte>& data, bool from_memory) {
  OB_Face face = nullptr;
  OB_Error error = from_memory ? KZ_OB_New_Memory_Face(library, data.data(),
                                                       static_cast<OB_Int32>(data.size()), 0, &face)
                               : KZ_OB_New_Face(library, path.c_str(), 0, &face);
  if (error) return error;
  OB_Size extra = nullptr;
  error = KZ_OB_Set_Char_Size(face, 0, 12 * 64, 96, 96);
  if (!error) error = KZ_OB_New_Size(face, &extra);
  if (!error) error = KZ_OB_Activate_Size(extra);
  if (!error) error = KZ_OB_Set_Pixel_Sizes(face, 0, 33);
  if (!error) error = KZ_OB_Done_Size(extra);
  OB_Error done = KZ_OB_Done_Face(face);
  return error ? error : done;
}

TEST(RealFace, AllocationFailureSweep) {
  struct Font {
    std::string path;
    bool from_memory;
  } fonts[] = {
      {Fixture("base.ttf"), false},
      {Fixture("base.ttf"), true},
      {kDejaVu, false},
      {kLiberation, true},
  };
  for (const Font& font : fonts) {
    SCOPED_TRACE(font.path + (font.from_memory ? " (memory)" : " (file)"));
    std::vector<OB_Byte> data = ReadFile(font.path);
    if (data.empty()) {
      ADD_FAILURE() << "missing font";
      continue;
    }
    DefaultLibrary lib;
    ASSERT_EQ(OpenSizeClose(lib.library, font.path, data, font.from_memory), 0);
    long refused = 0;
    for (long n = 1;; n++) {
      const long live = lib.mem.live;
      const long failures = lib.mem.failures;
      lib.mem.FailNth(n);
      OB_Error error = OpenSizeClose(lib.library, font.path, data, font.from_memory);
      lib.mem.FailNth(0);
      EXPECT_EQ(lib.mem.live, live) << "allocation " << n;
      if (lib.mem.failures == failures) {
        EXPECT_EQ(error, 0);
        break;
      }
      refused++;
      EXPECT_EQ(error, OB_Err_Out_Of_Memory) << "allocation " << n;
      ASSERT_LT(n, 100000);
    }
    EXPECT_GT(refused, 10);
    // The library is as usable as before.
    EXPECT_EQ(OpenSizeClose(lib.library, font.path, data, font.from_memory), 0);
  }
}

TEST(RealFace, StreamsOfEveryOpenPath) {
  const std::string path = Fixture("base.ttf");
  std::vector<OB_Byte> data = ReadFile(path);
  ASSERT_FALSE(data.empty());
  DefaultLibrary lib;
  struct CallerStream {
    OB_StreamRec rec = {};
    int closes = 0;
    static void Close(OB_Stream s) { reinterpret_cast<CallerStream*>(s)->closes++; }
  };
  const OB_UInt32 flag_sets[] = {OB_OPEN_PATHNAME, OB_OPEN_MEMORY, OB_OPEN_STREAM,
                                 OB_OPEN_MEMORY | OB_OPEN_STREAM,
                                 OB_OPEN_PATHNAME | OB_OPEN_STREAM};
  {
    // The first face of the library grows the TrueType driver's shared context
    // (the legacy level runs the font program when the face's size is made);
    // the faces below reuse it.
    OB_Face face = nullptr;
    ASSERT_EQ(KZ_OB_New_Face(lib.library, path.c_str(), 0, &face), 0);
    ASSERT_EQ(KZ_OB_Done_Face(face), 0);
  }
  for (OB_UInt32 flags : flag_sets) {
    SCOPED_TRACE(flags);
    CallerStream caller;
    OB_Stream_InitMemory(&caller.rec, data.data(), static_cast<OB_UInt32>(data.size()));
    caller.rec.close = CallerStream::Close;
    OB_Open_Args args = {};
    args.flags = flags;
    args.pathname = path.c_str();
    args.memory_base = data.data();
    args.memory_size = static_cast<OB_Int32>(data.size());
    args.stream = &caller.rec;
    const long live = lib.mem.live;
    OB_Face face = nullptr;
    ASSERT_EQ(KZ_OB_Open_Face(lib.library, &args, 0, &face), 0);
    EXPECT_EQ(face->num_glyphs, 5);
    EXPECT_EQ(face->stream == &caller.rec, flags == OB_OPEN_STREAM);
    ASSERT_EQ(KZ_OB_Done_Face(face), 0);
    EXPECT_EQ(lib.mem.live, live);
    EXPECT_EQ(caller.closes, flags == OB_OPEN_STREAM ? 1 : 0);
    // Asking only whether the font opens leaves nothing behind either.
    // (The legacy level has no such question: a null face pointer is refused.)
    caller.closes = 0;
    EXPECT_EQ(KZ_OB_Open_Face(lib.library, &args, -1, nullptr),
              ombrel::build::kLegacy ? OB_Err_Invalid_Argument : OB_Err_Ok);
    EXPECT_EQ(lib.mem.live, live);
    EXPECT_EQ(caller.closes, flags == OB_OPEN_STREAM && !ombrel::build::kLegacy ? 1 : 0);
  }
  // Data no driver reads, and a truncated font, reach the last default driver,
  // "bdf", which finds no text line in either: a malformed file. The legacy
  // list ends with "winfonts", which cannot read the header it looks for there;
  // the legacy level returns that 85 as it is.
  const OB_Error unread =
      ombrel::build::kLegacy ? OB_Err_Invalid_Stream_Operation : OB_Err_Invalid_File_Format;
  const OB_Byte junk[64] = {1, 2, 3};
  OB_Face face = nullptr;
  EXPECT_EQ(KZ_OB_New_Memory_Face(lib.library, junk, sizeof junk, 0, &face), unread);
  EXPECT_EQ(KZ_OB_New_Memory_Face(lib.library, data.data(), 40, 0, &face), unread);
  EXPECT_EQ(face, nullptr);
}

TEST(RealFace, NameRecordsLoadOnDemand) {
  DefaultLibrary lib;
  OB_Face face = nullptr;
  ASSERT_EQ(KZ_OB_New_Face(lib.library, Fixture("base.ttf").c_str(), 0, &face), 0);
  const OB_UInt32 count = KZ_OB_Get_Sfnt_Name_Count(face);
  ASSERT_GT(count, 0u);
  OB_SfntName name = {};
  EXPECT_EQ(KZ_OB_Get_Sfnt_Name(face, count, &name), OB_Err_Invalid_Argument);
  EXPECT_EQ(KZ_OB_Get_Sfnt_Name(face, 0, nullptr), OB_Err_Invalid_Argument);

  // A record whose string lies outside the file reports the failure and stays as
  // it was, so a later call can still read it.
  SFNT_Name_Entry* entry = &reinterpret_cast<SFNT_Face>(face)->name_table.names[0];
  ASSERT_GT(entry->stringLength, 0u);
  ASSERT_EQ(entry->string, nullptr);
  const OB_UInt32 offset = entry->stringOffset;
  const OB_UInt16 length = entry->stringLength;
  const long live = lib.mem.live;
  entry->stringOffset = 0x7FFFFFF0;
  EXPECT_NE(KZ_OB_Get_Sfnt_Name(face, 0, &name), 0);
  EXPECT_EQ(entry->string, nullptr);
  EXPECT_EQ(entry->stringLength, length);
  EXPECT_EQ(lib.mem.live, live);
  entry->stringOffset = offset;
  ASSERT_EQ(KZ_OB_Get_Sfnt_Name(face, 0, &name), 0);
  EXPECT_NE(name.string, nullptr);
  EXPECT_EQ(name.string_len, length);
  EXPECT_EQ(name.string, entry->string);  // loaded once, kept by the face
  ASSERT_EQ(KZ_OB_Get_Sfnt_Name(face, 0, &name), 0);
  EXPECT_EQ(name.string, entry->string);
  EXPECT_EQ(KZ_OB_Done_Face(face), 0);
}

TEST(RealFace, QueriesOnATrueTypeFace) {
  DefaultLibrary lib;
  OB_Face face = nullptr;
  ASSERT_EQ(KZ_OB_New_Face(lib.library, kDejaVu, 0, &face), 0);
  EXPECT_STREQ(KZ_OB_Get_X11_Font_Format(face), "TrueType");

  // No module of the default list validates tables.
  OB_Byte* tables[OB_VALIDATE_GX_LENGTH];
  OB_Byte *base, *gdef, *gpos, *gsub, *jstf;
  EXPECT_EQ(KZ_OB_OpenType_Validate(face, 0, &base, &gdef, &gpos, &gsub, &jstf),
            OB_Err_Unimplemented_Feature);
  EXPECT_EQ(KZ_OB_TrueTypeGX_Validate(face, 0, tables, OB_VALIDATE_GX_LENGTH),
            OB_Err_Unimplemented_Feature);
  EXPECT_EQ(KZ_OB_ClassicKern_Validate(face, 0, tables), OB_Err_Unimplemented_Feature);

  // Not a PFR face: font units and the active size's scales, answered with 2.
  ASSERT_EQ(KZ_OB_Set_Pixel_Sizes(face, 0, 12), 0);
  OB_UInt32 outline_res = 0, metrics_res = 0;
  OB_Fixed xs = 0, ys = 0;
  EXPECT_EQ(KZ_OB_Get_PFR_Metrics(face, &outline_res, &metrics_res, &xs, &ys),
            OB_Err_Unknown_File_Format);
  EXPECT_EQ(outline_res, face->units_per_EM);
  EXPECT_EQ(metrics_res, face->units_per_EM);
  EXPECT_EQ(xs, face->size->metrics.x_scale);
  EXPECT_EQ(ys, face->size->metrics.y_scale);
  EXPECT_EQ(face->size->metrics.y_ppem, 12);

  // Faces opened without asking for the bytecode prefer the auto-hinter (not at
  // the legacy level, whose driver leaves that choice to the class flags).
  EXPECT_EQ(KZ_OB_Face_SetUnpatentedHinting(face, 1), ombrel::build::kLegacy ? 1 : 0);
  EXPECT_EQ(face->internal->prefer_autohinter, 0);
  EXPECT_EQ(KZ_OB_Face_SetUnpatentedHinting(face, 1), 1);

  // The TrueType driver reads no extra metrics files; the stream is still released.
  const long live = lib.mem.live;
  EXPECT_EQ(KZ_OB_Attach_File(face, kLiberation), OB_Err_Unimplemented_Feature);
  EXPECT_EQ(lib.mem.live, live);

  // The PostScript name is asked of the driver once and then kept.
  const char* ps_name = KZ_OB_Get_Postscript_Name(face);
  ASSERT_NE(ps_name, nullptr);
  EXPECT_STREQ(ps_name, "DejaVuSans");
  const void* cached = face->internal->services.postscript_font_name;
  EXPECT_NE(cached, nullptr);
  EXPECT_NE(cached, OB_SERVICE_ABSENT);
  EXPECT_STREQ(KZ_OB_Get_Postscript_Name(face), "DejaVuSans");
  EXPECT_EQ(face->internal->services.postscript_font_name, cached);
  // Services the driver lacks are remembered as absent.
  OB_Pos advance = 0;
  EXPECT_EQ(KZ_OB_Get_PFR_Advance(face, 3, &advance), OB_Err_Invalid_Argument);
  EXPECT_EQ(face->internal->services.pfr_metrics, OB_SERVICE_ABSENT);
  EXPECT_EQ(KZ_OB_Get_WinFNT_Header(face, reinterpret_cast<FNT_Header*>(&advance)),
            OB_Err_Invalid_Argument);
  EXPECT_EQ(face->internal->services.winfonts, OB_SERVICE_ABSENT);
  EXPECT_EQ(KZ_OB_Done_Face(face), 0);

  // Asking for the bytecode when opening keeps the driver's own hinting.
  OB_Parameter unpatented = {OB_MAKE_TAG('u', 'n', 'p', 'a'), nullptr};
  OB_Open_Args args = {};
  args.flags = OB_OPEN_PATHNAME | OB_OPEN_PARAMS;
  args.pathname = kDejaVu;
  args.num_params = 1;
  args.params = &unpatented;
  ASSERT_EQ(KZ_OB_Open_Face(lib.library, &args, 0, &face), 0);
  EXPECT_EQ(face->internal->prefer_autohinter, 0);
  EXPECT_EQ(KZ_OB_Face_SetUnpatentedHinting(face, 1), 1);
  EXPECT_EQ(KZ_OB_Done_Face(face), 0);
}

}  // namespace

namespace {

// The default map of faces whose last Unicode-tagged map is a variation-selector
// map (fixtures made by tests/fixtures/make_face_fixtures.py).
TEST(RealFace, VariationMapNeverBecomesTheDefault) {
  DefaultLibrary lib;
  OB_Face face = nullptr;
  ASSERT_EQ(KZ_OB_New_Face(lib.library, Fixture("uvs-last.ttf").c_str(), 0, &face), 0);
  // The older level reads no variation-selector maps; the legacy level lists every
  // encoding record as a map and selects the first Unicode one itself.
  const bool variations = ombrel::build::kCurrent;
  const bool legacy = ombrel::build::kLegacy;
  ASSERT_EQ(face->num_charmaps, variations || legacy ? 3 : 2);
  ASSERT_NE(face->charmap, nullptr);
  EXPECT_EQ(face->charmap->platform_id, 0);
  EXPECT_EQ(face->charmap->encoding_id, 3);
  EXPECT_EQ(KZ_OB_Get_Char_Index(face, 0x41), 1u);  // "A"
  if (variations) {
    EXPECT_EQ(KZ_OB_Get_CMap_Format(face->charmaps[1]), 14);
    EXPECT_EQ(KZ_OB_Set_Charmap(face, face->charmaps[1]), OB_Err_Invalid_Argument);
  }
  EXPECT_EQ(KZ_OB_Select_Charmap(face, OB_ENCODING_UNICODE), 0);
  EXPECT_EQ(face->charmap, face->charmaps[0]);
  EXPECT_EQ(KZ_OB_Done_Face(face), 0);

  ASSERT_EQ(KZ_OB_New_Face(lib.library, Fixture("uvs-only.ttf").c_str(), 0, &face), 0);
  if (legacy) {
    // The variation map is the first Unicode one; this level cannot read it.
    EXPECT_EQ(face->charmap, face->charmaps[0]);
    EXPECT_EQ(KZ_OB_Get_Char_Index(face, 0x41), 0u);
  } else {
    EXPECT_EQ(face->charmap, nullptr);
    EXPECT_EQ(KZ_OB_Get_Char_Index(face, 0x41), 0u);
    EXPECT_EQ(KZ_OB_Select_Charmap(face, OB_ENCODING_UNICODE), OB_Err_Invalid_CharMap_Handle);
    EXPECT_EQ(face->charmap, nullptr);
  }
  ASSERT_EQ(KZ_OB_Select_Charmap(face, OB_ENCODING_APPLE_ROMAN), 0);
  EXPECT_EQ(KZ_OB_Get_Char_Index(face, 0x42), 2u);  // "B"
  EXPECT_EQ(KZ_OB_Done_Face(face), 0);
}

}  // namespace

namespace {

std::vector<std::string> RendererOrder(OB_Library library) {
  std::vector<std::string> names;
  for (OB_ListNode node = library->renderers.head; node; node = node->next)
    names.push_back(static_cast<OB_Renderer>(node->data)->root.clazz->module_name);
  return names;
}

std::string CurrentRenderer(OB_Library library) {
  return library->cur_renderer ? library->cur_renderer->root.clazz->module_name : "(none)";
}

// The default renderers in dispatch: a renderer that cannot make the mode answers 19,
// the next one of the format makes it and moves to the head of the list.
TEST(RealFace, DefaultRenderersTakeTheModesTheyMake) {
  DefaultLibrary lib;
  if (!KZ_OB_Get_Module(lib.library, "raster1") || !KZ_OB_Get_Module(lib.library, "smooth"))
    GTEST_SKIP() << "the renderer modules are not in the default list yet";
  using Names = std::vector<std::string>;
  EXPECT_EQ(RendererOrder(lib.library),
            ombrel::build::kLegacy ? (Names{"raster1", "smooth"})
                                   : (Names{"raster1", "smooth", "smooth-lcd", "smooth-lcdv"}));
  EXPECT_EQ(CurrentRenderer(lib.library), "raster1");

  OB_Face face = nullptr;
  ASSERT_EQ(KZ_OB_New_Face(lib.library, kDejaVu, 0, &face), 0);
  ASSERT_EQ(KZ_OB_Set_Pixel_Sizes(face, 0, 24), 0);
  const OB_UInt32 glyph = KZ_OB_Get_Char_Index(face, 0x41);
  ASSERT_NE(glyph, 0u);
  struct Step {
    OB_UInt32 mode;
    OB_Byte pixel_mode;
    Names order;
  } steps[] = {
      {0, OB_PIXEL_MODE_GRAY, {"smooth", "raster1", "smooth-lcd", "smooth-lcdv"}},
      {2, OB_PIXEL_MODE_MONO, {"raster1", "smooth", "smooth-lcd", "smooth-lcdv"}},
      {3, OB_PIXEL_MODE_LCD, {"smooth-lcd", "raster1", "smooth", "smooth-lcdv"}},
      {3, OB_PIXEL_MODE_LCD, {"smooth-lcd", "raster1", "smooth", "smooth-lcdv"}},
  };
  if constexpr (ombrel::build::kLegacy) {
    // Only "raster1" and "smooth" at this level: the LCD mode finds no renderer.
    const Step legacy_steps[] = {{0, OB_PIXEL_MODE_GRAY, {"smooth", "raster1"}},
                                 {2, OB_PIXEL_MODE_MONO, {"raster1", "smooth"}}};
    for (const Step& step : legacy_steps) {
      SCOPED_TRACE(step.mode);
      ASSERT_EQ(KZ_OB_Load_Glyph(face, glyph, OB_LOAD_NO_HINTING), 0);
      ASSERT_EQ(KZ_OB_Render_Glyph(face->glyph, step.mode), 0);
      EXPECT_EQ(face->glyph->bitmap.pixel_mode, step.pixel_mode);
      EXPECT_EQ(RendererOrder(lib.library), step.order);
    }
    ASSERT_EQ(KZ_OB_Load_Glyph(face, glyph, OB_LOAD_NO_HINTING), 0);
    EXPECT_EQ(KZ_OB_Render_Glyph(face->glyph, 3), OB_Err_Cannot_Render_Glyph);
    EXPECT_EQ(face->glyph->format, OB_GLYPH_FORMAT_OUTLINE);
    EXPECT_EQ(KZ_OB_Done_Face(face), 0);
    return;
  }
  for (const Step& step : steps) {
    SCOPED_TRACE(step.mode);
    ASSERT_EQ(KZ_OB_Load_Glyph(face, glyph, OB_LOAD_NO_HINTING), 0);
    ASSERT_EQ(face->glyph->format, OB_GLYPH_FORMAT_OUTLINE);
    ASSERT_EQ(KZ_OB_Render_Glyph(face->glyph, step.mode), 0);
    EXPECT_EQ(face->glyph->format, OB_GLYPH_FORMAT_BITMAP);
    EXPECT_EQ(face->glyph->bitmap.pixel_mode, step.pixel_mode);
    EXPECT_EQ(RendererOrder(lib.library), step.order);
    EXPECT_EQ(CurrentRenderer(lib.library), step.order.front());
  }
  // A bitmap is left as it is.
  EXPECT_EQ(KZ_OB_Render_Glyph(face->glyph, 0), 0);
  EXPECT_EQ(face->glyph->bitmap.pixel_mode, OB_PIXEL_MODE_LCD);
  EXPECT_EQ(KZ_OB_Done_Face(face), 0);
}

}  // namespace
