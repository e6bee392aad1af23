// Renderer registry: registration and removal, the current outline renderer,
// KZ_OB_Set_Renderer and the render dispatch with its retry on error 19.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/face_internal.h"
#include "engine/objects.h"
#include "mock_modules.h"
#include "support/test_memory.h"

namespace {

using Names = std::vector<std::string>;

const OB_UInt32 kOutline = OB_GLYPH_FORMAT_OUTLINE;
const OB_UInt32 kOther = OB_MAKE_TAG('x', 'x', 'x', 'x');

Names ListOrder(OB_Library library) {
  Names out;
  for (OB_ListNode node = library->renderers.head; node; node = node->next) {
    auto r = static_cast<OB_Renderer>(node->data);
    out.push_back(r->root.clazz->module_name);
  }
  return out;
}

std::string Name(OB_Renderer r) { return r ? r->root.clazz->module_name : "(none)"; }

class RenderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (mock::Renderer* r : {&mono_, &gray_, &lcd_, &other_}) r->behavior.log = &log_;
    ASSERT_EQ(driver_.Register(lib_.library), 0);
    ASSERT_EQ(mock::OpenMemoryFace(lib_.library, &face_), 0);
  }
  void TearDown() override {
    if (face_) {
      EXPECT_EQ(KZ_OB_Done_Face(face_), 0);
    }
  }
  void RegisterAll() {
    for (mock::Renderer* r : {&mono_, &other_, &gray_, &lcd_})
      ASSERT_EQ(r->Register(lib_.library), 0);
  }

  // The mocks' class records must outlive the library that lists them.
  std::vector<std::string> log_;
  mock::Driver driver_{"d"};
  mock::Renderer mono_{"mono", kOutline, true};
  mock::Renderer gray_{"gray", kOutline, true};
  mock::Renderer lcd_{"lcd", kOutline, true};
  mock::Renderer other_{"other", kOther};
  mock::Renderer other2_{"other2", kOther};
  obtest::TestLibrary lib_;
  OB_Face face_ = nullptr;
};

TEST_F(RenderTest, RegistrationAndCurrentRenderer) {
  EXPECT_EQ(lib_.library->cur_renderer, nullptr);
  ASSERT_EQ(other_.Register(lib_.library), 0);
  EXPECT_EQ(lib_.library->cur_renderer, nullptr);  // not an outline renderer
  EXPECT_EQ(other_.renderer->raster, nullptr);
  ASSERT_EQ(mono_.Register(lib_.library), 0);
  ASSERT_EQ(gray_.Register(lib_.library), 0);
  EXPECT_EQ(ListOrder(lib_.library), (Names{"other", "mono", "gray"}));
  EXPECT_EQ(Name(lib_.library->cur_renderer), "mono");
  // Registration copied the class's format and entries and made a scan converter.
  EXPECT_EQ(mono_.renderer->glyph_format, kOutline);
  EXPECT_EQ(mono_.renderer->clazz, &mono_.clazz.clazz);
  EXPECT_NE(mono_.renderer->raster, nullptr);
  EXPECT_EQ(mono_.behavior.raster_news, 1);
  EXPECT_EQ(Name(KZ_OB_Get_Renderer(lib_.library, kOutline)), "mono");
  EXPECT_EQ(Name(KZ_OB_Get_Renderer(lib_.library, kOther)), "other");
  EXPECT_EQ(KZ_OB_Get_Renderer(lib_.library, OB_GLYPH_FORMAT_BITMAP), nullptr);
  EXPECT_EQ(KZ_OB_Get_Renderer(nullptr, kOutline), nullptr);

  // Removing the current outline renderer makes the next one current; its scan
  // converter goes with it.
  ASSERT_EQ(KZ_OB_Remove_Module(lib_.library, &mono_.renderer->root), 0);
  EXPECT_EQ(mono_.behavior.raster_dones, 1);
  EXPECT_EQ(ListOrder(lib_.library), (Names{"other", "gray"}));
  EXPECT_EQ(Name(lib_.library->cur_renderer), "gray");
  ASSERT_EQ(KZ_OB_Remove_Module(lib_.library, &gray_.renderer->root), 0);
  EXPECT_EQ(lib_.library->cur_renderer, nullptr);
}

TEST_F(RenderTest, FailedScanConverterFailsTheRegistration) {
  long live = lib_.mem.live;
  mono_.behavior.raster_new_error = OB_Err_Out_Of_Memory;
  EXPECT_EQ(mono_.Register(lib_.library), OB_Err_Out_Of_Memory);
  EXPECT_EQ(mono_.renderer, nullptr);
  EXPECT_EQ(lib_.library->renderers.head, nullptr);
  EXPECT_EQ(lib_.library->cur_renderer, nullptr);
  EXPECT_EQ(lib_.mem.live, live);
}

TEST_F(RenderTest, SetRenderer) {
  RegisterAll();
  EXPECT_EQ(ListOrder(lib_.library), (Names{"mono", "other", "gray", "lcd"}));
  int a = 0, b = 0;
  OB_Parameter params[] = {{OB_MAKE_TAG('g', 'a', 'm', 'a'), &a},
                           {OB_MAKE_TAG('l', 'c', 'd', 'f'), &b}};
  ASSERT_EQ(KZ_OB_Set_Renderer(lib_.library, lcd_.renderer, 2, params), 0);
  EXPECT_EQ(ListOrder(lib_.library), (Names{"lcd", "mono", "other", "gray"}));
  EXPECT_EQ(Name(lib_.library->cur_renderer), "lcd");
  ASSERT_EQ(lcd_.behavior.modes.size(), 2u);  // both, in order
  EXPECT_EQ(lcd_.behavior.modes[0].first, params[0].tag);
  EXPECT_EQ(lcd_.behavior.modes[0].second, &a);
  EXPECT_EQ(lcd_.behavior.modes[1].second, &b);

  // The first failing parameter ends the call; the move has been made.
  gray_.behavior.set_mode_error = OB_Err_Invalid_Argument;
  EXPECT_EQ(KZ_OB_Set_Renderer(lib_.library, gray_.renderer, 2, params), OB_Err_Invalid_Argument);
  EXPECT_EQ(gray_.behavior.modes.size(), 1u);
  EXPECT_EQ(Name(lib_.library->cur_renderer), "gray");

  // A renderer of another format moves to the head but leaves the outline choice.
  ASSERT_EQ(KZ_OB_Set_Renderer(lib_.library, other_.renderer, 0, nullptr), 0);
  EXPECT_EQ(ListOrder(lib_.library), (Names{"other", "gray", "lcd", "mono"}));
  EXPECT_EQ(Name(lib_.library->cur_renderer), "gray");

  // A class without set_mode cannot take parameters.
  lcd_.clazz.clazz.set_mode = nullptr;
  EXPECT_EQ(KZ_OB_Set_Renderer(lib_.library, lcd_.renderer, 1, params),
            OB_Err_Unimplemented_Feature);
  EXPECT_EQ(KZ_OB_Set_Renderer(lib_.library, lcd_.renderer, 0, nullptr), 0);

  EXPECT_EQ(KZ_OB_Set_Renderer(nullptr, lcd_.renderer, 0, nullptr), OB_Err_Invalid_Library_Handle);
  EXPECT_EQ(KZ_OB_Set_Renderer(lib_.library, nullptr, 0, nullptr), OB_Err_Invalid_Argument);
  OB_RendererRec stray = {};
  EXPECT_EQ(KZ_OB_Set_Renderer(lib_.library, &stray, 0, nullptr), OB_Err_Invalid_Argument);
}

TEST_F(RenderTest, DispatchRetriesOn19AndMovesTheWinner) {
  RegisterAll();
  OB_GlyphSlot slot = face_->glyph;
  slot->format = kOutline;
  mono_.behavior.results = {OB_Err_Cannot_Render_Glyph};
  gray_.behavior.results = {0x100 | OB_Err_Cannot_Render_Glyph};  // only the low byte counts
  lcd_.behavior.results = {0};

  ASSERT_EQ(KZ_OB_Render_Glyph(slot, 0), 0);
  EXPECT_EQ(log_, (Names{"mono", "gray", "lcd"}));
  // The renderer that could do it is at the head now, and current.
  EXPECT_EQ(ListOrder(lib_.library), (Names{"lcd", "mono", "other", "gray"}));
  EXPECT_EQ(Name(lib_.library->cur_renderer), "lcd");

  log_.clear();
  ASSERT_EQ(KZ_OB_Render_Glyph(slot, 0), 0);
  EXPECT_EQ(log_, (Names{"lcd"}));

  // Every renderer answers 19: the 19 comes back and the order stays.
  lcd_.behavior.results = {OB_Err_Cannot_Render_Glyph};
  log_.clear();
  // The last renderer's answer comes back as it gave it.
  EXPECT_EQ(KZ_OB_Render_Glyph(slot, 2), 0x100 | OB_Err_Cannot_Render_Glyph);
  EXPECT_EQ(log_, (Names{"lcd", "mono", "gray"}));
  EXPECT_EQ(Name(lib_.library->cur_renderer), "lcd");

  // Any other error is reported at once.
  mono_.behavior.results = {OB_Err_Raster_Overflow};
  log_.clear();
  EXPECT_EQ(KZ_OB_Render_Glyph(slot, 0), OB_Err_Raster_Overflow);
  EXPECT_EQ(log_, (Names{"lcd", "mono"}));
  EXPECT_EQ(Name(lib_.library->cur_renderer), "lcd");
}

TEST_F(RenderTest, DispatchByFormat) {
  OB_GlyphSlot slot = face_->glyph;
  slot->format = kOutline;
  EXPECT_EQ(KZ_OB_Render_Glyph(slot, 0), OB_Err_Unimplemented_Feature);  // no renderer
  RegisterAll();
  other2_.behavior.log = &log_;
  ASSERT_EQ(other2_.Register(lib_.library), 0);

  // Bitmaps need no renderer and are left alone.
  slot->format = OB_GLYPH_FORMAT_BITMAP;
  EXPECT_EQ(KZ_OB_Render_Glyph(slot, 0), 0);
  // Composites have none.
  slot->format = OB_GLYPH_FORMAT_COMPOSITE;
  EXPECT_EQ(KZ_OB_Render_Glyph(slot, 0), OB_Err_Unimplemented_Feature);
  EXPECT_TRUE(log_.empty());

  // Another format tries the renderers of that format only.
  slot->format = kOther;
  other_.behavior.results = {OB_Err_Cannot_Render_Glyph};
  ASSERT_EQ(KZ_OB_Render_Glyph(slot, 0), 0);
  EXPECT_EQ(log_, (Names{"other", "other2"}));
  EXPECT_EQ(ListOrder(lib_.library).front(), "other2");
  EXPECT_EQ(Name(lib_.library->cur_renderer), "mono");

  EXPECT_EQ(KZ_OB_Render_Glyph(nullptr, 0), OB_Err_Invalid_Argument);
}

TEST_F(RenderTest, SlotRenderer) {
  RegisterAll();
  OB_GlyphSlot slot = face_->glyph;
  slot->format = kOutline;
  ASSERT_EQ(KZ_OB_Set_Renderer(lib_.library, other_.renderer, 0, nullptr), 0);
  ASSERT_EQ(KZ_OB_Set_Renderer(lib_.library, gray_.renderer, 0, nullptr), 0);
  EXPECT_EQ(Name(OB_GlyphSlot_FindRenderer(slot)), "gray");
  slot->format = kOther;
  EXPECT_EQ(Name(OB_GlyphSlot_FindRenderer(slot)), "other");
  slot->format = OB_GLYPH_FORMAT_COMPOSITE;
  EXPECT_EQ(OB_GlyphSlot_FindRenderer(slot), nullptr);
}

}  // namespace
