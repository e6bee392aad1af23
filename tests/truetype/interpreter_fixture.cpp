/*
 * Assembles small bytecode programs and runs them against a context, a size and a glyph zone owned
 * by the test. SetUp points the size at the fixture's own vectors, the setters fill the zones and
 * the ppem, and Run loads the context from the size, installs the glyph zone and passes on to
 * RunAgain, which executes the bytes and stores the context back into the size. Definitions and
 * storage therefore carry over between runs of one test.
 */
#include "truetype/interpreter_fixture.h"

#if OMBREL_HAS_BYTECODE_INTERPRETER

namespace ttest {

Code& Code::push(std::initializer_list<int32_t> values) {
  bool bytes_only = true;
  for (int32_t v : values) bytes_only &= v >= 0 && v <= 255;
  size_t n = values.size();
  if (n <= 8)
    bytes.push_back(static_cast<uint8_t>((bytes_only ? PUSHB : PUSHW) + n - 1));
  else
    bytes.insert(bytes.end(), {bytes_only ? NPUSHB : NPUSHW, static_cast<uint8_t>(n)});
  for (int32_t v : values) {
    // Words go high byte first, and one value outside 0..255 turns the whole list into words:
    // push({256, 0}) emits PUSHW + 1, 01 00 00 00.
    if (!bytes_only) bytes.push_back(static_cast<uint8_t>((v >> 8) & 0xFF));
    bytes.push_back(static_cast<uint8_t>(v & 0xFF));
  }
  return *this;
}

void InterpTest::SetUp() {
  driver.root.root.memory = mem.memory();
  exec = KZ_TT_New_Context(&driver);
  ASSERT_NE(exec, nullptr);

  face.max_profile.maxStackElements = 64;
  face.max_profile.maxSizeOfInstructions = 512;

  size.metrics.x_ppem = size.metrics.y_ppem = 12;
  size.metrics.x_scale = size.metrics.y_scale = 0x10000;
  size.ttmetrics.x_ratio = size.ttmetrics.y_ratio = 0x10000;
  size.ttmetrics.ppem = 12;
  size.ttmetrics.scale = 0x10000;
  size.ttmetrics.valid = 1;
  // The size borrows the buffers of the vectors, so a test must not resize them after SetUp.
  size.cvt_size = static_cast<OB_UInt32>(cvt.size());
  size.cvt = cvt.data();
  size.storage_size = static_cast<OB_UInt16>(storage.size());
  size.storage = storage.data();
  size.max_function_defs = static_cast<OB_UInt32>(fdefs.size());
  size.function_defs = fdefs.data();
  size.max_instruction_defs = static_cast<OB_UInt32>(idefs.size());
  size.instruction_defs = idefs.data();
  TT_Default_Graphics_State(&size.GS);
  ASSERT_EQ(TT_Zone_New(mem.memory(), 8, 0, &size.twilight), 0);
  // A new zone reports no points, so the count is set by hand.
  size.twilight.n_points = 8;
  ASSERT_EQ(TT_Zone_New(mem.memory(), 36, 8, &glyph), 0);
}

void InterpTest::TearDown() {
  TT_Zone_Free(&glyph);
  TT_Zone_Free(&size.twilight);
  TT_Context_Free(driver.context);
}

void InterpTest::SetGlyph(std::initializer_list<Point> points,
                          std::initializer_list<uint16_t> ends) {
  OB_UInt16 i = 0;
  for (const Point& p : points) {
    glyph.org[i] = glyph.cur[i] = glyph.orus[i] = OB_Vector{p.x, p.y};
    glyph.tags[i] = TT_TAG_ON_CURVE;
    i++;
  }
  glyph.n_points = i;
  OB_Int16 c = 0;
  for (uint16_t e : ends) glyph.contours[c++] = e;
  glyph.n_contours = c;
}

void InterpTest::SetTwilight(std::initializer_list<Point> points) {
  OB_UInt16 i = 0;
  for (const Point& p : points) {
    size.twilight.org[i] = size.twilight.cur[i] = OB_Vector{p.x, p.y};
    i++;
  }
}

void InterpTest::SetPpem(uint16_t x_ppem, uint16_t y_ppem) {
  size.metrics.x_ppem = x_ppem;
  size.metrics.y_ppem = y_ppem;
  if (x_ppem >= y_ppem) {
    size.ttmetrics.ppem = x_ppem;
    size.ttmetrics.x_ratio = 0x10000;
    // 24 by 12 ppem gives ppem 24, x_ratio 0x10000 and y_ratio 0x8000; the scales stay as they
    // are.
    size.ttmetrics.y_ratio = KZ_OB_MulDiv(y_ppem, 0x10000, x_ppem);
  } else {
    size.ttmetrics.ppem = y_ppem;
    size.ttmetrics.x_ratio = KZ_OB_MulDiv(x_ppem, 0x10000, y_ppem);
    size.ttmetrics.y_ratio = 0x10000;
  }
}

OB_Error InterpTest::Run(const Code& code, int range) {
  OB_Error error = TT_Context_Load(exec, &face, &size);
  if (error) return error;
  // The glyph zone as the glyph loader hands it over.
  exec->pts = glyph;
  exec->zp0 = exec->zp1 = exec->zp2 = glyph;
  return RunAgain(code, range);
}

OB_Error InterpTest::RunAgain(const Code& code, int range) {
  std::vector<uint8_t>& bytes = programs[range - 1];
  // Copied because the range keeps a pointer to the bytes, while the caller's Code is often a
  // temporary.
  bytes = code.bytes;
  TT_Set_Range(exec, range, bytes.data(), static_cast<OB_Int32>(bytes.size()));
  TT_Goto_Range(exec, range, 0);
  exec->top = 0;
  exec->call_top = 0;
  OB_Error error = KZ_TT_RunIns(exec);
  // Stored after a failed run as well, so the size sees definitions made before the error.
  TT_Context_Store(exec, &size);
  return error;
}

}  // namespace ttest

#endif  // OMBREL_HAS_BYTECODE_INTERPRETER
