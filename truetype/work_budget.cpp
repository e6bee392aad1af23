// Work budgets of the driver's bytecode runs: how much a font, control value or
// glyph program may do, from the sizes of what it works on.
#include "truetype/interpreter_internal.h"

#if OMBREL_HAS_BYTECODE_INTERPRETER

namespace tt {
namespace {

// What every run and every glyph load may do whatever the font: several times
// what the packaged fonts spend on their costliest glyph or size set-up.
constexpr OB_Int64 kWorkFloor = 25000;
// A glyph program's share: per point, contour and program byte of its zone.
constexpr OB_Int64 kWorkPerPoint = 64;
constexpr OB_Int64 kWorkPerContour = 64;
constexpr OB_Int64 kWorkPerGlyphByte = 32;
// A size program's (font or control value program): per entry of the cvt,
// storage and twilight zone and per byte of the font's two size programs,
// which the control value program calls into.
constexpr OB_Int64 kWorkPerEntry = 16;
constexpr OB_Int64 kWorkPerSizeByte = 8;

// The instruction limit stays the ceiling.
OB_Int64 Ceiling(OB_Int64 budget) {
  return budget < TT_MAX_INSTRUCTIONS_PER_RUN ? budget : TT_MAX_INSTRUCTIONS_PER_RUN;
}

}  // namespace

OB_Int64 SizeProgramBudget(SFNT_Face face, TT_Size size) {
  const OB_Int64 entries = OB_Int64{size->cvt_size} + size->storage_size + size->twilight.n_points;
  const OB_Int64 bytes = OB_Int64{face->font_program_size} + face->cvt_program_size;
  return Ceiling(kWorkFloor + kWorkPerEntry * entries + kWorkPerSizeByte * bytes);
}

OB_Int64 GlyphLoadBudget() { return kWorkFloor; }

OB_Int64 GlyphProgramBudget(const TT_Point_Zone& zone, OB_UInt32 program_size) {
  const OB_Int64 contours = zone.n_contours > 0 ? zone.n_contours : 0;
  return kWorkPerPoint * zone.n_points + kWorkPerContour * contours +
         kWorkPerGlyphByte * OB_Int64{program_size};
}

void StartWork(TT_ExecContext exec, OB_Int64 budget) {
  exec->work_budget = Ceiling(budget);
  exec->work_done = 0;
}

void AddWork(TT_ExecContext exec, OB_Int64 allowance) {
  exec->work_budget = Ceiling(exec->work_budget + allowance);
}

}  // namespace tt

#endif  // OMBREL_HAS_BYTECODE_INTERPRETER
