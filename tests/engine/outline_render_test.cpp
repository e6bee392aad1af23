// Outline rendering through the library's outline renderers: which scan converter
// is asked, the fallback past converters that cannot render, and the parameters
// that Get_Bitmap builds.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "mock_modules.h"
#include "ombrel/outline.h"
#include "ombrel/raster.h"
#include "outline_support.h"

namespace {

constexpr OB_Byte ON = OB_CURVE_TAG_ON;

// What the scan converters were handed, in call order.
struct RasterCall {
  std::string renderer;
  const OB_Bitmap* target;
  const void* source;
  OB_Int32 flags;
};
std::vector<RasterCall>* g_calls = nullptr;

OB_Error RecordRaster(OB_Raster raster, const OB_Raster_Params* params) {
  mock::RendererBehavior* b = reinterpret_cast<mock::MockRaster*>(raster)->behavior;
  size_t i = static_cast<size_t>(b->renders++);
  g_calls->push_back(
      {b->log ? b->log->front() : "", params->target, params->source, params->flags});
  if (b->results.empty()) return 0;
  return b->results[i < b->results.size() ? i : b->results.size() - 1];
}

// A library with two outline renderers "first" and "second" (registered in that
// order, so "first" is current) and one bitmap-format renderer between them.
struct Rig {
  obtest::TestLibrary lib;
  std::vector<RasterCall> calls;
  std::vector<std::string> name_first{"first"}, name_second{"second"};
  mock::Renderer first{"first", OB_GLYPH_FORMAT_OUTLINE, true};
  mock::Renderer other{"bits", OB_GLYPH_FORMAT_BITMAP, true};
  mock::Renderer second{"second", OB_GLYPH_FORMAT_OUTLINE, true};
  obtest::TestOutline square{{{{0, 0, ON}, {0, 640, ON}, {640, 640, ON}, {640, 0, ON}}}};

  Rig() {
    g_calls = &calls;
    first.behavior.log = &name_first;
    second.behavior.log = &name_second;
    first.clazz.raster.render = RecordRaster;
    second.clazz.raster.render = RecordRaster;
    EXPECT_EQ(first.Register(lib.library), 0);
    EXPECT_EQ(other.Register(lib.library), 0);
    EXPECT_EQ(second.Register(lib.library), 0);
  }
};

TEST(OutlineRender, Arguments) {
  Rig r;
  OB_Raster_Params params{};
  EXPECT_EQ(KZ_OB_Outline_Render(nullptr, r.square.get(), &params), OB_Err_Invalid_Library_Handle);
  EXPECT_EQ(KZ_OB_Outline_Render(r.lib.library, nullptr, &params), OB_Err_Invalid_Argument);
  EXPECT_EQ(KZ_OB_Outline_Render(r.lib.library, r.square.get(), nullptr), OB_Err_Invalid_Argument);
  EXPECT_EQ(KZ_OB_Outline_Get_Bitmap(r.lib.library, r.square.get(), nullptr),
            OB_Err_Invalid_Argument);
  // Contour ends past the points never reach a scan converter.
  r.square.contours = {4};
  r.square.Sync();
  EXPECT_EQ(KZ_OB_Outline_Render(r.lib.library, r.square.get(), &params), OB_Err_Invalid_Outline);
  EXPECT_TRUE(r.calls.empty());

  // Without an outline renderer nothing can render.
  obtest::TestLibrary bare;
  obtest::TestOutline square({{{0, 0, ON}, {0, 64, ON}, {64, 0, ON}}});
  EXPECT_EQ(KZ_OB_Outline_Render(bare.library, square.get(), &params), OB_Err_Cannot_Render_Glyph);
}

// The current converter is tried first; one that cannot render (low byte 19) hands
// on to the next outline converter of the list, which then becomes current; any
// other error ends the call.
TEST(OutlineRender, Fallback) {
  const OB_Error cannot = OB_Err_Cannot_Render_Glyph;
  const OB_Error cannot_module = 0x100 | OB_Err_Cannot_Render_Glyph;  // a module's own 19
  struct Case {
    const char* name;
    std::vector<OB_Error> first, second;
    OB_Error result;
    std::vector<std::string> asked;
    const char* current_after;
  } cases[] = {
      {"first renders", {0}, {0}, 0, {"first"}, "first"},
      {"first cannot", {cannot}, {0}, 0, {"first", "second"}, "second"},
      {"module error 19", {cannot_module}, {0}, 0, {"first", "second"}, "second"},
      {"none can", {cannot}, {cannot_module}, cannot_module, {"first", "second"}, "first"},
      {"other error stops", {OB_Err_Out_Of_Memory}, {0}, OB_Err_Out_Of_Memory, {"first"}, "first"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Rig r;
    r.first.behavior.results = c.first;
    r.second.behavior.results = c.second;
    OB_Raster_Params params{};
    params.flags = OB_RASTER_FLAG_AA;
    EXPECT_EQ(KZ_OB_Outline_Render(r.lib.library, r.square.get(), &params), c.result);
    EXPECT_EQ(params.source, r.square.get());
    std::vector<std::string> asked;
    for (const RasterCall& call : r.calls) {
      asked.push_back(call.renderer);
      EXPECT_EQ(call.source, r.square.get());
      EXPECT_EQ(call.flags, OB_RASTER_FLAG_AA);
    }
    EXPECT_EQ(asked, c.asked);
    ASSERT_NE(r.lib.library->cur_renderer, nullptr);
    EXPECT_STREQ(r.lib.library->cur_renderer->root.clazz->module_name, c.current_after);
  }
}

TEST(OutlineRender, GetBitmapFlags) {
  struct Case {
    OB_Byte pixel_mode;
    OB_Int32 flags;
  } cases[] = {
      {OB_PIXEL_MODE_NONE, 0},
      {OB_PIXEL_MODE_MONO, 0},
      {OB_PIXEL_MODE_GRAY, OB_RASTER_FLAG_AA},
      {OB_PIXEL_MODE_GRAY2, 0},
      {OB_PIXEL_MODE_GRAY4, 0},
      {OB_PIXEL_MODE_LCD, OB_RASTER_FLAG_AA},
      {OB_PIXEL_MODE_LCD_V, OB_RASTER_FLAG_AA},
  };
  Rig r;
  for (const Case& c : cases) {
    OB_Bitmap bitmap{};
    bitmap.pixel_mode = c.pixel_mode;
    r.calls.clear();
    EXPECT_EQ(KZ_OB_Outline_Get_Bitmap(r.lib.library, r.square.get(), &bitmap), 0);
    ASSERT_EQ(r.calls.size(), 1u);
    EXPECT_EQ(r.calls[0].target, &bitmap);
    EXPECT_EQ(r.calls[0].flags, c.flags) << int(c.pixel_mode);
  }
}

}  // namespace
