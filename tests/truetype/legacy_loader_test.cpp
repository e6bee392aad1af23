// Hinted loading at the legacy level, whose glyph loader keeps one extra-point
// array: the glyph zone's scaled originals live in the slot's own array, which
// must follow the loader's growth through composites and survive allocation
// failures.
#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "engine/build_config.h"
#include "engine/glyph_loader.h"
#include "engine/objects.h"
#include "ombrel/ombrel.h"
#include "support/test_memory.h"
#include "truetype/driver.h"
#include "truetype/font_builder.h"

#if OMBREL_HAS_BYTECODE_INTERPRETER

namespace tttest {
namespace {

namespace cfg = ombrel::build;

constexpr OB_Int32 kHinted = OB_LOAD_NO_BITMAP;
constexpr OB_UInt32 kSimple = 1;
constexpr OB_UInt32 kComposite = 2;
constexpr int kSimplePoints = 5;
constexpr int kComponents = 40;

using XY = std::pair<OB_Pos, OB_Pos>;

// Moves point 3 up a pixel, touches point 0 and interpolates the others in y:
// IUP reads the unscaled and the scaled originals.
const Bytes kSimpleProgram = {0x00, 0xB1, 0x03, 0x40, 0x38, 0xB1, 0x00, 0x00, 0x38, 0x30};
// The composite's own program moves point 5 (the second component's first) up a pixel.
const Bytes kCompositeProgram = {0x00, 0xB1, 0x05, 0x40, 0x38};

Bytes BuildTestFont() {
  std::vector<Component> parts;
  for (int i = 0; i < kComponents; i++)
    parts.push_back({0x2 | 0x4, static_cast<uint16_t>(kSimple), 300 * i, 0, {}});
  const Contour contour = {{0, 0}, {50, 100}, {100, 200, false}, {150, 400}, {200, 300}};
  return BuildFont({{SimpleGlyph({Square(0, 0, 100)})},
                    {SimpleGlyph({contour}, kSimpleProgram)},
                    {CompositeGlyph(parts, kCompositeProgram, 0, 0, 300 * kComponents, 400)}});
}

class LegacyLoaderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if constexpr (!cfg::kLegacy) GTEST_SKIP() << "the legacy level's loader";
    KZ_OB_Add_Default_Modules(lib_.library);
    data_ = BuildTestFont();
  }
  void TearDown() override { Close(); }
  void Close() {
    if (face_) KZ_OB_Done_Face(face_);
    face_ = nullptr;
  }
  OB_Error Open() {
    Close();
    OB_Error error = KZ_OB_New_Memory_Face(lib_.library, data_.data(),
                                           static_cast<OB_Int32>(data_.size()), 0, &face_);
    if (!error) error = KZ_OB_Set_Pixel_Sizes(face_, 0, 20);
    return error;
  }
  OB_Error Load(OB_UInt32 index, OB_Int32 flags = kHinted) {
    return face_->driver->clazz->load_glyph(face_->glyph, face_->size, index, flags);
  }
  std::vector<XY> Points() {
    const OB_Outline& o = face_->glyph->outline;
    std::vector<XY> points;
    for (int i = 0; i < o.n_points; i++) points.push_back({o.points[i].x, o.points[i].y});
    return points;
  }

  obtest::TestLibrary lib_;
  Bytes data_;
  OB_Face face_ = nullptr;
};

// Each component is hinted by its own program on its own piece of the loader,
// which grows under it: its y coordinates are those of the glyph loaded alone,
// its x coordinates those shifted by one offset; then the composite's program.
TEST_F(LegacyLoaderTest, CompositeComponentsHintLikeTheGlyphAlone) {
  ASSERT_EQ(Open(), 0);
  ASSERT_EQ(Load(kSimple), 0);
  const std::vector<XY> alone = Points();
  ASSERT_EQ(alone.size(), static_cast<size_t>(kSimplePoints));
  ASSERT_EQ(Load(kSimple, kHinted | OB_LOAD_NO_HINTING), 0);
  EXPECT_NE(Points(), alone) << "the program must move points";
  ASSERT_EQ(Load(kSimple), 0);

  ASSERT_EQ(Load(kComposite), 0);
  const std::vector<XY> composite = Points();
  ASSERT_EQ(composite.size(), static_cast<size_t>(kSimplePoints * kComponents));
  for (int c = 0; c < kComponents; c++) {
    const OB_Pos dx = composite[c * kSimplePoints].first - alone[0].first;
    for (int i = 0; i < kSimplePoints; i++) {
      const XY& p = composite[c * kSimplePoints + i];
      const OB_Pos lift = (c * kSimplePoints + i == 5) ? 64 : 0;
      EXPECT_EQ(p.first, alone[i].first + dx) << c << " " << i;
      EXPECT_EQ(p.second, alone[i].second + lift) << c << " " << i;
    }
  }

  // The slot's originals follow the loader's capacity.
  const TT_GlyphSlot slot = reinterpret_cast<TT_GlyphSlot>(face_->glyph);
  const OB_GlyphLoader gloader = face_->glyph->internal->loader;
  EXPECT_GE(gloader->max_points, static_cast<OB_UInt32>(kSimplePoints * kComponents + 4));
  EXPECT_EQ(slot->max_originals, gloader->max_points);
  EXPECT_NE(slot->originals, nullptr);
  EXPECT_EQ(gloader->base.extra_points2, nullptr);

  // Nothing passes from one glyph to the next through the kept arrays.
  ASSERT_EQ(Load(kSimple), 0);
  EXPECT_EQ(Points(), alone);
  ASSERT_EQ(Load(kComposite), 0);
  EXPECT_EQ(Points(), composite);
}

// Every allocation of a first hinted composite load may fail: the load ends with
// the allocation error, nothing leaks (the test memory checks at the end), and
// the next load of the same slot gives the full result.
TEST_F(LegacyLoaderTest, AllocationFailuresDuringHintedComposite) {
  ASSERT_EQ(Open(), 0);
  ASSERT_EQ(Load(kComposite), 0);
  const std::vector<XY> expected = Points();
  bool succeeded = false;
  for (long n = 1; n < 400 && !succeeded; n++) {
    ASSERT_EQ(Open(), 0);
    const long failures_before = lib_.mem.failures;
    lib_.mem.FailNth(n);
    OB_Error error = Load(kComposite);
    const long failures = lib_.mem.failures - failures_before;
    lib_.mem.FailNth(0);
    if (!error) {
      succeeded = true;
    } else {
      EXPECT_EQ(error, OB_Err_Out_Of_Memory) << n;
      EXPECT_EQ(failures, 1) << n;
      ASSERT_EQ(Load(kComposite), 0) << n;
    }
    EXPECT_EQ(Points(), expected) << n;
  }
  EXPECT_TRUE(succeeded);
}

}  // namespace
}  // namespace tttest

#endif
