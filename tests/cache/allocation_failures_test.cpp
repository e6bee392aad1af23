// Allocation failures over a road of cache calls: the host refuses allocation
// 1, 2, 3 ... in turn (manager and caches made inside the sweep, three faces
// with room for two, a budget small enough to evict). Every call must end with
// an error or the direct answer, the same road must then succeed whole on the
// same manager, and nothing may leak.
#include <vector>

#include "cache/cache_host.h"

#if OMBREL_LEVEL_OLDER

namespace {

using obtest::FontEntry;
using obtest::TestMemory;

constexpr const char kText[] = "Ag&W.";
constexpr OB_Int32 kPixels = 14;

struct Direct {
  TestMemory mem;
  OB_Library library = nullptr;
  std::vector<OB_Face> faces;
  explicit Direct(const std::vector<const char*>& paths) {
    EXPECT_EQ(KZ_OB_New_Library(mem.memory(), &library), 0);
    KZ_OB_Add_Default_Modules(library);
    for (const char* path : paths) {
      OB_Face face = nullptr;
      EXPECT_EQ(KZ_OB_New_Face(library, path, 0, &face), 0);
      EXPECT_EQ(KZ_OB_Set_Pixel_Sizes(face, kPixels, kPixels), 0);
      faces.push_back(face);
    }
  }
  ~Direct() { KZ_OB_Done_Library(library); }
};

struct Outcome {
  int calls = 0;
  int errors = 0;
};

// One road over every face and character; checks each answer that is not an
// error against the direct face.
void Road(OBC_Cache* const caches[3], std::vector<FontEntry>& fonts, Direct& direct, Outcome& out) {
  const OB_Int32 flag_sets[] = {OB_LOAD_DEFAULT, OB_LOAD_RENDER};
  for (size_t f = 0; f < fonts.size(); f++) {
    OB_Face face = direct.faces[f];
    for (const char* c = kText; *c; c++) {
      const OB_UInt32 expected = KZ_OB_Get_Char_Index(face, static_cast<OB_Byte>(*c));
      out.calls++;
      const OB_UInt32 gindex =
          caches[2] ? KZ_OBC_CMapCache_Lookup(caches[2], &fonts[f], 0, static_cast<OB_Byte>(*c))
                    : 0;
      if (gindex == 0) {
        out.errors++;
      } else {
        EXPECT_EQ(gindex, expected) << *c;
      }
      for (const OB_Int32 flags : flag_sets) {
        const OBC_ImageSpec spec = obtest::Spec(&fonts[f], kPixels, flags);
        if (caches[0]) {
          out.calls++;
          OB_Glyph glyph = nullptr;
          OBC_Node* node = nullptr;
          const OB_Error error =
              KZ_OBC_ImageCache_Lookup(caches[0], &spec, expected, &glyph, &node);
          if (error) {
            out.errors++;
            EXPECT_EQ(glyph, nullptr);
          } else {
            EXPECT_EQ(KZ_OB_Load_Glyph(face, expected, flags), 0);
            OB_Glyph own = nullptr;
            EXPECT_EQ(KZ_OB_Get_Glyph(face->glyph, &own), 0);
            obtest::ExpectSameGlyph(glyph, own, expected);
            KZ_OB_Done_Glyph(own);
            KZ_OBC_Node_Unref(node, caches[0]->manager);
          }
        }
        if (caches[1]) {
          out.calls++;
          OBC_SBitGlyph* sbit = nullptr;
          const OB_Error error =
              KZ_OBC_SBitCache_Lookup(caches[1], &spec, expected, &sbit, nullptr);
          if (error) {
            out.errors++;
            EXPECT_EQ(sbit, nullptr);
          } else {
            EXPECT_EQ(KZ_OB_Load_Glyph(face, expected, flags | OB_LOAD_RENDER), 0);
            obtest::ExpectSameSBit(sbit, face->glyph, expected);
          }
        }
      }
    }
  }
}

TEST(CacheAllocationFailures, EveryRefusalEndsInAnErrorOrTheRightAnswer) {
  const std::vector<const char*> paths = {obtest::kDejaVuSans, obtest::kLiberationSerif,
                                          obtest::kDejaVuSerif};
  for (const char* path : paths)
    if (!obtest::Installed(path)) GTEST_SKIP() << path << " is not installed";
  Direct direct(paths);
  long n = 1;
  for (;; n++) {
    std::vector<FontEntry> fonts;
    for (const char* path : paths) fonts.push_back(FontEntry{path});
    TestMemory mem;
    OB_Library library = nullptr;
    ASSERT_EQ(KZ_OB_New_Library(mem.memory(), &library), 0);
    KZ_OB_Add_Default_Modules(library);
    const long baseline = mem.live;

    mem.FailNth(n);
    OBC_Manager* manager = nullptr;
    OBC_Cache* caches[3] = {};
    const OB_Error made =
        KZ_OBC_Manager_New(library, 2, 2, 6000, obtest::OpenFontEntry, nullptr, &manager);
    if (!made) {
      KZ_OBC_ImageCache_New(manager, &caches[0]);
      KZ_OBC_SBitCache_New(manager, &caches[1]);
      KZ_OBC_CMapCache_New(manager, &caches[2]);
    }
    Outcome failing;
    Road(caches, fonts, direct, failing);
    const bool refused = mem.failures > 0;
    mem.FailNth(0);
    if (!refused) {
      EXPECT_EQ(failing.errors, 0);
    }

    if (!made) {
      // The manager is still usable: caches that could not be made are made
      // now, and the whole road succeeds.
      if (!caches[0]) {
        EXPECT_EQ(KZ_OBC_ImageCache_New(manager, &caches[0]), 0);
      }
      if (!caches[1]) {
        EXPECT_EQ(KZ_OBC_SBitCache_New(manager, &caches[1]), 0);
      }
      if (!caches[2]) {
        EXPECT_EQ(KZ_OBC_CMapCache_New(manager, &caches[2]), 0);
      }
      Outcome after;
      Road(caches, fonts, direct, after);
      EXPECT_EQ(after.errors, 0) << "after refusing allocation " << n;
      EXPECT_LE(manager->cur_weight, manager->max_weight);
      KZ_OBC_Manager_Done(manager);
    } else {
      EXPECT_EQ(manager, nullptr);
    }
    EXPECT_EQ(mem.live, baseline) << "leak after refusing allocation " << n;
    KZ_OB_Done_Library(library);
    if (HasFailure()) {
      ADD_FAILURE() << "while refusing allocation " << n;
      return;
    }
    if (!refused) break;
    ASSERT_LT(n, 20000);
  }
  EXPECT_GT(n, 100) << "the road allocates";
}

}  // namespace

#endif
