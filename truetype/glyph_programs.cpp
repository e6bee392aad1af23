// The glyph loader's steps that need the bytecode interpreter (see
// glyph_programs.h); built where the level has one.
#include "truetype/glyph_programs.h"

#if OMBREL_HAS_BYTECODE_INTERPRETER

#include <string.h>

#include "engine/fixed_point_internal.h"
#include "engine/outline_internal.h"
#include "engine/stream_internal.h"
#include "ombrel/glyph_slot.h"
#include "ombrel/outline.h"
#include "truetype/driver.h"
#include "truetype/interpreter_internal.h"

namespace tt {

OB_Error StartGlyphContext(TT_Loader loader, SFNT_Face face, TT_Size size, OB_UInt32* load_flags) {
  OB_Error error = TT_Size_Prepare_Bytecode(size);
  if (error) return error;
  TT_ExecContext exec = TT_Size_Context(size);
  if (!exec) return OB_Err_Could_Not_Find_Context;
  error = TT_Context_Load(exec, face, size);
  if (error) return error;

  // A change between mono and gray targets reruns the control value program.
  OB_Bool grayscale = OB_LOAD_TARGET_MODE(*load_flags) != OB_RENDER_MODE_MONO;
  if (grayscale != exec->grayscale) {
    exec->grayscale = grayscale;
    for (OB_UInt32 i = 0; i < size->cvt_size; i++)
      size->cvt[i] = ob::MulFix(face->cvt[i], size->ttmetrics.scale);
    (void)TT_Size_Run_Control_Program(size);
    error = TT_Context_Load(exec, face, size);
    if (error) return error;
    exec->grayscale = grayscale;
  }
  if (exec->GS.instruct_control & TT_INSTCTRL_SKIP_GLYPH_PROGRAMS)
    *load_flags |= OB_LOAD_NO_HINTING;
  if (exec->GS.instruct_control & TT_INSTCTRL_DEFAULT_STATE) TT_Default_Graphics_State(&exec->GS);
  exec->pedantic_hinting = (*load_flags & OB_LOAD_PEDANTIC) != 0;
  // One budget for every program of the load: a composite's and its components'.
  StartWork(exec, GlyphLoadBudget());
  loader->exec = exec;
  loader->instructions = exec->glyph_ins;
  return OB_Err_Ok;
}

void PrepareGlyphProgram(TT_Loader loader, bool composite) {
  TT_ExecContext exec = loader->exec;
  if (!exec) return;
  TT_Point_Zone* zone = &loader->zone;
  if (loader->glyph->control_len > 0 && zone->org)
    memcpy(zone->org, zone->cur, zone->n_points * sizeof(OB_Vector));
  // Instruction control 2 makes glyph programs ignore the graphics state the
  // control value program left: they start from the default one.
  if (loader->size->GS.instruct_control & TT_INSTCTRL_DEFAULT_STATE)
    TT_Default_Graphics_State(&exec->GS);
  else
    exec->GS = loader->size->GS;
  if (composite) {
    // A composite's points are already scaled: its "unscaled" originals are them.
    exec->metrics.x_scale = 0x10000;
    exec->metrics.y_scale = 0x10000;
    if (zone->orus) memcpy(zone->orus, zone->cur, zone->n_points * sizeof(OB_Vector));
  } else {
    exec->metrics.x_scale = loader->size->metrics.x_scale;
    exec->metrics.y_scale = loader->size->metrics.y_scale;
  }
}

OB_Error RunGlyphProgram(TT_Loader loader, bool composite) {
  TT_ExecContext exec = loader->exec;
  const OB_Int32 n_ins = loader->glyph->control_len;
  if (!exec || n_ins <= 0) return OB_Err_Ok;
  TT_Point_Zone* zone = &loader->zone;
  TT_Set_Range(exec, TT_CODERANGE_GLYPH, loader->instructions, n_ins);
  exec->is_composite = composite;
  exec->pts = *zone;
  AddWork(exec, GlyphProgramBudget(*zone, static_cast<OB_UInt32>(n_ins)));
  OB_Error error = TT_Context_Run_Glyph(exec, loader->face->interpreter);
  // A composite's own program never fails the glyph: it stays as far as the
  // program got.
  if (error && exec->pedantic_hinting && !composite) return error;
  // The first point's tag carries the drop-out mode the program left for the scan converter.
  zone->tags[0] = static_cast<OB_Byte>(
      zone->tags[0] | (exec->GS.scan_type << ob::kTagDropoutModeShift) | ob::kTagHasDropoutMode);
  return OB_Err_Ok;
}

OB_Error ReadCompositeProgram(TT_Loader loader, OB_UInt32* length) {
  *length = 0;
  OB_Stream stream = loader->stream;
  OB_Error error = OB_Stream_SetPos(stream, loader->ins_pos);
  if (error) return error;
  OB_UInt32 n_ins = OB_Stream_FetchBE16(stream, &error);
  if (error) return error;
  if (n_ins > loader->face->max_profile.maxSizeOfInstructions) return OB_Err_Too_Many_Hints;
  if (n_ins == 0) return OB_Err_Ok;
  if (!loader->exec || n_ins > loader->exec->glyph_size) return OB_Err_Too_Many_Hints;
  error = OB_Stream_ReadBytes(stream, loader->instructions, n_ins);
  if (error) return error;
  loader->glyph->control_data = loader->instructions;
  loader->glyph->control_len = static_cast<OB_Int32>(n_ins);
  *length = n_ins;
  return OB_Err_Ok;
}

OB_Int32 DropoutFlags(const TT_LoaderRec& loader) {
  if (!loader.exec) return 0;
  const TT_Hint_State& gs = loader.exec->GS;
  if (!gs.scan_control) return OB_OUTLINE_IGNORE_DROPOUTS;
  switch (gs.scan_type) {
    case kScanDropoutsWithStubs:
      return OB_OUTLINE_INCLUDE_STUBS;
    case kScanDropouts:
      return 0;
    case kScanSmartDropoutsWithStubs:
      return OB_OUTLINE_SMART_DROPOUTS | OB_OUTLINE_INCLUDE_STUBS;
    case kScanSmartDropouts:
      return OB_OUTLINE_SMART_DROPOUTS;
    default:
      return OB_OUTLINE_IGNORE_DROPOUTS;
  }
}

}  // namespace tt

#endif  // OMBREL_HAS_BYTECODE_INTERPRETER
