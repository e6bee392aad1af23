// Work budgets of the driver's bytecode runs: how much a font, control value or
// glyph program may do, from the sizes of what it works on.
#include "truetype/interpreter_internal.h"

#if OMBREL_HAS_BYTECODE_INTERPRETER

namespace tt {
namespace {

// What every glyph load may do whatever the font: several times what the
// packaged fonts spend on their costliest glyph.
constexpr OB_Int64 kWorkFloor = 25000;
// A glyph program's share: per point, contour and program byte of its zone.
constexpr OB_Int64 kWorkPerPoint = 64;
constexpr OB_Int64 kWorkPerContour = 64;
constexpr OB_Int64 kWorkPerGlyphByte = 32;

// The size programs' budgets leave at least four times what the packaged fonts
// spend on them at any size (tests/tools/size_program_work.cpp measures it),
// and no more: a size program that runs to its budget does so on the first
// hinted load of every size.
// Both get a share per entry of the cvt, storage and twilight zone they set up.
constexpr OB_Int64 kWorkPerEntry = 16;
// The font program mostly defines functions, and the costliest ones also run
// code once: a floor and a share per byte of its own.
constexpr OB_Int64 kFontProgramFloor = 10000;
constexpr OB_Int64 kFontProgramPerByte = 10;
// The control value program runs straight through its own code and calls the
// font program's functions, most of them once or once per entry: a small
// floor, a share per byte of its own and a smaller one per font program byte.
constexpr OB_Int64 kControlProgramFloor = 2000;
constexpr OB_Int64 kControlProgramPerByte = 16;
constexpr OB_Int64 kControlProgramPerFontByte = 1;

// The instruction limit stays the ceiling.
OB_Int64 Ceiling(OB_Int64 budget) {
  return budget < TT_MAX_INSTRUCTIONS_PER_RUN ? budget : TT_MAX_INSTRUCTIONS_PER_RUN;
}

OB_Int64 Entries(TT_Size size) {
  return OB_Int64{size->cvt_size} + size->storage_size + size->twilight.n_points;
}

}  // namespace

OB_Int64 FontProgramBudget(SFNT_Face face, TT_Size size) {
  return Ceiling(kFontProgramFloor + kWorkPerEntry * Entries(size) +
                 kFontProgramPerByte * OB_Int64{face->font_program_size});
}

OB_Int64 ControlProgramBudget(SFNT_Face face, TT_Size size) {
  return Ceiling(kControlProgramFloor + kWorkPerEntry * Entries(size) +
                 kControlProgramPerByte * OB_Int64{face->cvt_program_size} +
                 kControlProgramPerFontByte * OB_Int64{face->font_program_size});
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
