// The legacy level's 64-bit arithmetic from 32-bit words against exact integers,
// its extension registry, the sample exports and the exported memory and stream
// objects. The other levels have none of these exports.
#include <math.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>

#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "engine/build_config.h"
#include "engine/memory.h"
#include "ombrel/errors.h"
#include "ombrel/legacy.h"
#include "support/test_memory.h"

#if OMBREL_LEVEL_LEGACY
#include "legacy/word64_internal.h"
#include "ombrel/legacy_objects.h"
#endif

namespace {

#if OMBREL_LEVEL_LEGACY

// Runs the 64-bit arithmetic exports, which work on pairs of 32-bit words, against native 64-bit
// integers. W splits an int64_t into the two words, the export runs on them, and V joins the
// result for comparison with an exact value, a model or a literal. Operand lists join edge values
// to random ones from fixed seeds, so a failure can be repeated. The later tests leave arithmetic:
// they drive the extension registry on records built on the stack, then the memory object, then a
// stream over an installed font.
OB_Word64 W(int64_t v) {
  OB_Word64 w;
  w.low = static_cast<OB_UInt32>(static_cast<uint64_t>(v));
  w.high = static_cast<OB_Int32>(static_cast<uint64_t>(v) >> 32);
  return w;
}
// Inverse of W. The shift is done on unsigned values so that a negative high word never has its
// sign bit shifted: -10 is stored as high -1 and low 0xFFFFFFF6, and joins back to -10.
int64_t V(const OB_Word64& w) {
  return static_cast<int64_t>((static_cast<uint64_t>(static_cast<OB_UInt32>(w.high)) << 32) |
                              w.low);
}

constexpr OB_Int32 kSat = 0x7FFFFFFF;

// Signs, zero, the 16-bit half boundaries and the 32-bit limits, and random values.
std::vector<OB_Int32> Operands32() {
  // 46340 and 46341 straddle the 32-bit limit for squares: 46340 squared is 2147395600, which fits
  // in a signed word, and 46341 squared is 2147488281, which does not.
  std::vector<OB_Int32> v = {0,
                             1,
                             -1,
                             2,
                             3,
                             7,
                             0xFFFF,
                             0x10000,
                             0x10001,
                             46340,
                             46341,
                             176095,
                             0x7FFF,
                             0x8000,
                             -0x8000,
                             0x12345678,
                             INT32_MAX,
                             INT32_MIN,
                             INT32_MIN + 1,
                             -46341};
  std::mt19937 rng(1234);
  std::uniform_int_distribution<OB_Int32> any(INT32_MIN, INT32_MAX);
  for (int i = 0; i < 60; i++) v.push_back(any(rng));
  // Growing shifts add operands of ever smaller magnitude, which full-range random values would
  // hardly ever supply.
  for (int i = 0; i < 20; i++) v.push_back(any(rng) >> (i % 31));
  return v;
}

std::vector<int64_t> Operands64() {
  std::vector<int64_t> v = {0,
                            1,
                            -1,
                            10,
                            -10,
                            int64_t{1} << 32,
                            -(int64_t{1} << 32),
                            (int64_t{1} << 32) - 1,
                            int64_t{1} << 31,
                            INT64_MAX,
                            INT64_MIN,
                            INT64_MIN + 1,
                            1000000000000LL,
                            0x7FFFFFFF,
                            -0x80000000LL};
  std::mt19937_64 rng(99);
  // Shifts of 0 to 62 cover all magnitudes; at 62 only values from -2 to 1 remain.
  for (int i = 0; i < 80; i++) v.push_back(static_cast<int64_t>(rng()) >> (i % 63));
  return v;
}

TEST(Word64, SumsAndProductsAreExact) {
  for (int64_t a : Operands64())
    for (int64_t b : Operands64()) {
      OB_Word64 wa = W(a), wb = W(b), r;
      OB_Add64(&wa, &wb, &r);
      // The expected sum is formed in unsigned arithmetic because signed overflow is undefined.
      // The export must wrap the same way: INT64_MAX + 1 gives INT64_MIN.
      ASSERT_EQ(V(r), static_cast<int64_t>(static_cast<uint64_t>(a) + static_cast<uint64_t>(b)))
          << a << " + " << b;
      OB_Sub64(&wa, &wb, &r);
      ASSERT_EQ(V(r), static_cast<int64_t>(static_cast<uint64_t>(a) - static_cast<uint64_t>(b)))
          << a << " - " << b;
    }
  for (OB_Int32 a : Operands32())
    for (OB_Int32 b : Operands32()) {
      OB_Word64 r;
      OB_MulTo64(a, b, &r);
      ASSERT_EQ(V(r), static_cast<int64_t>(a) * b) << a << " * " << b;
    }
}

// The exact quotient of magnitudes with the result's sign; quotients that need
// more than 31 bits saturate to +-0x7FFFFFFF, as do a zero divisor and (the
// level's own rule) a divisor of -2^31 when the dividend fits in 32 bits.
OB_Int32 ModelDiv(int64_t x, OB_Int32 y) {
  // A zero divisor counts as positive here, so -5 / 0 gives -0x7FFFFFFF and 5 / 0 gives
  // 0x7FFFFFFF.
  const bool negative = (x < 0) != (y < 0);
  // Negating after the cast to unsigned keeps INT64_MIN valid; its magnitude, 2^63, has no int64_t
  // form.
  const uint64_t ux = x < 0 ? 0 - static_cast<uint64_t>(x) : static_cast<uint64_t>(x);
  const uint64_t uy =
      y < 0 ? 0 - static_cast<uint64_t>(static_cast<int64_t>(y)) : static_cast<uint64_t>(y);
  uint64_t q;
  // With divisor -2^31, a dividend of 5 yields -0x7FFFFFFF instead of 0, while 2^32 needs a 33rd
  // bit and is divided normally, giving -2.
  if (uy == 0 || (y == INT32_MIN && ux >> 32 == 0))
    q = kSat;
  else
    q = ux / uy;
  if (q > static_cast<uint64_t>(kSat)) q = kSat;
  return negative ? -static_cast<OB_Int32>(q) : static_cast<OB_Int32>(q);
}

TEST(Word64, QuotientsMatchExactModel) {
  for (int64_t x : Operands64())
    for (OB_Int32 y : Operands32()) {
      // Built afresh for each divisor, because the division overwrites its dividend.
      OB_Word64 w = W(x);
      ASSERT_EQ(OB_Div64by32(&w, y), ModelDiv(x, y)) << x << " / " << y;
      // The dividend is left as its magnitude.
      ASSERT_EQ(static_cast<uint64_t>(V(w)),
                x < 0 ? 0 - static_cast<uint64_t>(x) : static_cast<uint64_t>(x));
    }
}

TEST(Word64, GivenQuotientsAndRoots) {
  OB_Word64 x = W(-10);
  // Division truncates toward zero: -3, not -4.
  EXPECT_EQ(OB_Div64by32(&x, 3), -3);
  EXPECT_EQ(V(x), 10);
  struct Case {
    int64_t x;
    OB_Int32 y, q;
  } cases[] = {
      {int64_t{1} << 32, 1, kSat},
      {-(int64_t{1} << 32), 1, -kSat},
      {(int64_t{1} << 32) - 1, 1, kSat},  // fits 32 bits unsigned, not as a result
      {int64_t{1} << 31, 1, kSat},
      {int64_t{1} << 32, 2, kSat},
      {(int64_t{1} << 32) + 6, 3, 1431655767},
      {5, 0, kSat},
      {-5, 0, -kSat},
  };
  // 2^32 / 2 is 2^31, one more than the largest result, so it saturates; (2^32 + 6) / 3 fits, and
  // its remainder of 1 is dropped.
  for (const Case& c : cases) {
    OB_Word64 w = W(c.x);
    EXPECT_EQ(OB_Div64by32(&w, c.y), c.q) << c.x << " / " << c.y;
  }

  OB_Word64 product;
  OB_MulTo64(-3, 5, &product);
  EXPECT_EQ(V(product), -15);

  OB_Word64 million_squared = W(1000000000000LL);
  // 10^12 lies between 2^39 and 2^40, so its highest set bit is 39; zero has no set bit and
  // reports -1.
  EXPECT_EQ(OB_Word64_TopBit(&million_squared), 39);
  EXPECT_EQ(OB_Sqrt64(&million_squared), 1000000);
  OB_Word64 zero = W(0), one = W(1), negative = W(-4);
  EXPECT_EQ(OB_Word64_TopBit(&zero), -1);
  EXPECT_EQ(OB_Sqrt64(&zero), 0);
  EXPECT_EQ(OB_Sqrt64(&one), 1);
  EXPECT_EQ(OB_Sqrt64(&negative), 0);
}

// The floating-point root is only an estimate; the two loops move it down or up until r is the
// largest integer whose square does not exceed x.
uint64_t ExactRoot(uint64_t x) {
  uint64_t r = static_cast<uint64_t>(sqrtl(static_cast<long double>(x)));
  while (r * r > x) r--;
  while ((r + 1) * (r + 1) <= x) r++;
  return r;
}

TEST(Word64, RootsMatchExactRoots) {
  std::vector<int64_t> values;
  for (int b = 1; b < 62; b++) {
    values.push_back(int64_t{1} << b);
    values.push_back((int64_t{1} << b) - 1);
    values.push_back((int64_t{1} << b) + 1);
  }
  std::mt19937_64 rng(7);
  // A shift of at least 2 keeps every value below 2^62, and therefore non-negative after the cast.
  for (int i = 0; i < 5000; i++) values.push_back(static_cast<int64_t>(rng() >> (2 + i % 61)));
  for (int64_t k : {2LL, 3LL, 46340LL, 46341LL, 65535LL, 65536LL, 1000003LL, 2147483646LL}) {
    // The root steps exactly at a square: 65536 * 65536 must give 65536, and one less must give
    // 65535.
    values.push_back(k * k);
    values.push_back(k * k - 1);
  }
  for (int64_t x : values) {
    // Random values shifted far right can be 0, which is tested elsewhere; 2^62 - 1 is left out
    // because its result differs from the exact root.
    if (x <= 0 || x >= (int64_t{1} << 62) - 1) continue;
    OB_Word64 w = W(x);
    ASSERT_EQ(static_cast<uint64_t>(OB_Sqrt64(&w)), ExactRoot(static_cast<uint64_t>(x))) << x;
  }
  // The level's own rounding at the top of the range: 2^62 - 1 gives one less.
  OB_Word64 top = W((int64_t{1} << 62) - 1);
  EXPECT_EQ(OB_Sqrt64(&top), 2147483646);
}

TEST(Word64, ExtensionRegistry) {
  OB_Extension_Class clazz = {"sample", 12, nullptr, nullptr, &clazz, -1};
  EXPECT_EQ(OB_Register_Extension(nullptr, &clazz), OB_Err_Invalid_Driver_Handle);

  // A driver of this deliverable has no registry: registration succeeds without
  // effect and lookups answer null.
  OB_DriverRec driver{};
  EXPECT_EQ(OB_Register_Extension(&driver, nullptr), OB_Err_Invalid_Argument);
  EXPECT_EQ(OB_Register_Extension(&driver, &clazz), 0);
  OB_FaceRec face{};
  face.driver = &driver;
  // Preset to a non-null address, so that a null afterwards proves the lookup wrote it.
  void* interface_ = &face;
  EXPECT_EQ(OB_Get_Extension(&face, "sample", &interface_), nullptr);
  EXPECT_EQ(interface_, nullptr);
  interface_ = &face;
  EXPECT_EQ(OB_Get_Extension(nullptr, "sample", &interface_), nullptr);
  EXPECT_EQ(interface_, &face);  // nothing written for a null argument
  EXPECT_EQ(OB_Get_Extension(&face, nullptr, &interface_), nullptr);
  EXPECT_EQ(OB_Get_Extension(&face, "sample", nullptr), nullptr);

  // With a registry: offsets advance by sizes rounded up to 8, at most 8 entries.
  OB_Extension_Registry registry{};
  driver.extensions = &registry;
  // Rounded up, these sizes put the entries at 0, 16, 24, 32, 32, 48, 64 and 72, ending at 96. The
  // zero-sized "d" takes no room and shares its offset with "e".
  static OB_Int32 sizes[] = {12, 1, 8, 0, 9, 16, 3, 24};
  const char* ids[] = {"a", "b", "c", "d", "e", "f", "g", "h"};
  OB_Int32 expected_offset = 0;
  for (int i = 0; i < OB_MAX_EXTENSIONS; i++) {
    // This record dies at the end of each pass, yet "b" is looked up later, so the registry must
    // hold its own entry.
    OB_Extension_Class c = {ids[i], sizes[i], nullptr, nullptr, &sizes[i], -1};
    ASSERT_EQ(OB_Register_Extension(&driver, &c), 0) << i;
    EXPECT_EQ(registry.classes[i].offset, expected_offset) << i;
    expected_offset += (sizes[i] + 7) / 8 * 8;
  }
  EXPECT_EQ(registry.num_extensions, OB_MAX_EXTENSIONS);
  EXPECT_EQ(registry.cur_offset, expected_offset);
  EXPECT_EQ(OB_Register_Extension(&driver, &clazz), OB_Err_Too_Many_Extensions);

  // A face without an extension block still answers null.
  EXPECT_EQ(OB_Get_Extension(&face, "b", &interface_), nullptr);
  EXPECT_EQ(interface_, nullptr);
  // Larger than the 96 bytes the registered entries occupy.
  OB_Byte block[128] = {};
  face.extensions = block;
  EXPECT_EQ(OB_Get_Extension(&face, "b", &interface_), block + 16);
  EXPECT_EQ(interface_, &sizes[1]);
  // Shares its first letter with a registered id, so a prefix comparison would be caught.
  EXPECT_EQ(OB_Get_Extension(&face, "bb", &interface_), nullptr);
  EXPECT_EQ(interface_, nullptr);
}

TEST(Word64, SampleExports) {
  EXPECT_EQ(fnOmbrel(), 42);
  EXPECT_EQ(nOmbrel, 0);
  COmbrel a, b;
  a.value = 17;
  b.value = 3;
  COmbrel* same = &(b = a);
  EXPECT_EQ(same, &b);
  EXPECT_EQ(b.value, 17);
}

// The memory object of this level allocates from the C runtime heap.
TEST(Word64, MemoryObjectUsesTheRuntimeHeap) {
  OB_Memory memory = OB_New_Memory();
  ASSERT_NE(memory, nullptr);
  // Starts nonzero so that the checks for 0 show the call stored a result.
  OB_Error error = -1;
  void* block = OB_Memory_AllocZeroed(memory, 32, &error);
  ASSERT_EQ(error, 0);
  // Grows 4 items of 8 bytes to 16, from 32 to 128 bytes. The block may move, so the returned
  // pointer replaces the old one; the write to byte 127 touches the last byte.
  block = OB_Memory_ResizeArray(memory, 8, 4, 16, block, &error);
  ASSERT_EQ(error, 0);
  static_cast<OB_Byte*>(block)[127] = 1;
  OB_Memory_Free(memory, block);
  OB_Done_Memory(memory);
  OB_Done_Memory(nullptr);
  static_assert(sizeof(OB_MemoryRec_) == 4 * sizeof(void*), "four words");
}

// The exported file-stream constructor takes the path first.
TEST(Word64, FileStreamsOpenByPath) {
  OB_StreamRec stream{};
  const char* font = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
  EXPECT_EQ(OB_New_Stream(font, nullptr), OB_Err_Invalid_Stream_Handle);
  EXPECT_EQ(OB_New_Stream("/nonexistent/font.ttf", &stream), OB_Err_Cannot_Open_Resource);
  EXPECT_EQ(OB_New_Stream(nullptr, &stream), OB_Err_Cannot_Open_Resource);
  ASSERT_EQ(OB_New_Stream(font, &stream), 0);
  // Measures the file independently through the C library to check the size the stream reports.
  FILE* f = fopen(font, "rb");
  ASSERT_NE(f, nullptr);
  fseek(f, 0, SEEK_END);
  EXPECT_EQ(static_cast<long>(stream.size), ftell(f));
  fclose(f);
  OB_Byte head[4] = {};
  EXPECT_EQ(stream.read(&stream, 0, head, 4), 4u);
  EXPECT_EQ(head[0], 0);
  EXPECT_EQ(head[1], 1);  // the 0x00010000 tag of a TrueType font
  OB_Done_Stream(&stream);
}

#else

// Keeps the suite visible at other levels, where it reports a skip.
TEST(Word64, OnlyAtTheLegacyLevel) { GTEST_SKIP() << "the legacy level's own arithmetic"; }

#endif

}  // namespace
