// Sizes of the "truetype" driver: requests, strike selection, the metrics reset
// and the lazy set-up of the bytecode data (font program, scaled cvt, control
// value program).
#include "engine/face_internal.h"
#include "engine/fixed_point_internal.h"
#include "engine/memory.h"
#include "ombrel/errors.h"
#include "ombrel/fixed_point.h"
#include "truetype/driver.h"
#include "truetype/interpreter_internal.h"
#include "truetype/level_errors.h"
#if OMBREL_LEVEL_LEGACY
#include "sfnt/legacy_loader.h"
#endif

namespace {

inline SFNT_Face FaceOf(TT_Size size) { return reinterpret_cast<SFNT_Face>(size->root.face); }
inline OB_Pos RoundToPixel(OB_Pos v) {
  return static_cast<OB_Pos>((static_cast<OB_UInt32>(v) + 32) & ~63u);
}

#if OMBREL_HAS_BYTECODE_INTERPRETER
OB_Error SetupBytecode(TT_Size size);
#endif

}  // namespace

OB_Error TT_Size_Create(OB_Size osize) {
  TT_Size size = reinterpret_cast<TT_Size>(osize);
  size->bytecode_ready = 0;
  size->cvt_error = OB_Err_Ok;
  size->ttmetrics.valid = 0;
  size->strike_index = tt::kNoStrike;
#if OMBREL_LEVEL_LEGACY
  // The legacy level sets a size's bytecode up when the size is made: the
  // definitions, cvt, storage and twilight zone are allocated and the font
  // program runs at once (a failure releases them and fails the size).
  return tt::LevelError(SetupBytecode(size));
#else
  return OB_Err_Ok;
#endif
}

void TT_Size_Destroy(OB_Size osize) {
  TT_Size size = reinterpret_cast<TT_Size>(osize);
  if (size->bytecode_ready) TT_Size_Release_Bytecode(size);
  size->ttmetrics.valid = 0;
}

OB_Error TT_Size_Compute_Metrics(TT_Size size) {
  SFNT_Face face = FaceOf(size);
  size->ttmetrics.valid = 0;
  size->metrics = size->root.metrics;
  OB_Size_Metrics* m = &size->metrics;
  if (m->x_ppem == 0 || m->y_ppem == 0) return OB_Err_Invalid_PPem;

  // The legacy level always works from whole pixels: its core's scales already
  // come from the rounded pixel sizes, and the metrics go on the grid whatever
  // the 'head' flags say.
  if (ombrel::build::kLegacy || (face->header.flags & tt::kHeadIntegerPpem)) {
    // Integer ppem: scales from the rounded pixel sizes, metrics on the grid.
    OB_Int32 upem = face->root.units_per_EM;
    m->x_scale = KZ_OB_DivFix(m->x_ppem * 64, upem);
    m->y_scale = KZ_OB_DivFix(m->y_ppem * 64, upem);
    m->ascender = RoundToPixel(KZ_OB_MulFix(face->root.ascender, m->y_scale));
    m->descender = RoundToPixel(KZ_OB_MulFix(face->root.descender, m->y_scale));
    m->height = RoundToPixel(KZ_OB_MulFix(face->root.height, m->y_scale));
    m->max_advance = RoundToPixel(KZ_OB_MulFix(face->root.max_advance_width, m->x_scale));
  }

  TT_Size_Metrics* tm = &size->ttmetrics;
  if (m->x_ppem >= m->y_ppem) {
    tm->scale = m->x_scale;
    tm->ppem = m->x_ppem;
    tm->x_ratio = 0x10000;
    tm->y_ratio = KZ_OB_MulDiv(m->y_ppem, 0x10000, m->x_ppem);
  } else {
    tm->scale = m->y_scale;
    tm->ppem = m->y_ppem;
    tm->x_ratio = KZ_OB_MulDiv(m->x_ppem, 0x10000, m->y_ppem);
    tm->y_ratio = 0x10000;
  }
  size->cvt_ready = 0;
  size->cvt_error = OB_Err_Ok;
  tm->valid = 1;
  return OB_Err_Ok;
}

OB_Error TT_Size_Select(OB_Size osize, OB_UInt32 strike_index) {
  TT_Size size = reinterpret_cast<TT_Size>(osize);
  SFNT_Face face = FaceOf(size);
  size->strike_index = strike_index;
  if (face->root.face_flags & OB_FACE_FLAG_SCALABLE) {
    OB_Size_UseStrike(&face->root, static_cast<OB_Int32>(strike_index));
    TT_Size_Compute_Metrics(size);
    return OB_Err_Ok;
  }
  OB_Error error = OB_Err_Unimplemented_Feature;
  if (face->sfnt && face->sfnt->strike_size_metrics)
    error = face->sfnt->strike_size_metrics(face, strike_index, &osize->metrics);
  if (error) size->strike_index = tt::kNoStrike;
  return error;
}

OB_Error TT_Size_Request(OB_Size osize, OB_Size_Request req) {
  TT_Size size = reinterpret_cast<TT_Size>(osize);
  SFNT_Face face = FaceOf(size);
  OB_Error strike_error = OB_Err_Ok;
  if (face->root.face_flags & OB_FACE_FLAG_FIXED_SIZES) {
    OB_UInt32 strike_index = tt::kNoStrike;
    strike_error = face->sfnt && face->sfnt->choose_strike
                       ? face->sfnt->choose_strike(face, req, &strike_index)
                       : OB_Err_Unimplemented_Feature;
    if (!strike_error) return TT_Size_Select(osize, strike_index);
    size->strike_index = tt::kNoStrike;
  }
  OB_Size_ComputeRequest(&face->root, req);
  if (face->root.face_flags & OB_FACE_FLAG_SCALABLE) return TT_Size_Compute_Metrics(size);
  return strike_error;
}

#if OMBREL_LEVEL_LEGACY

namespace {

// A size the core has just scaled: the embedded-bitmap strike of its pixel sizes,
// the driver's metrics and the interpreter's, then the cvt scaled and the control
// value program run, after which the size is ready to hint.
OB_Error ScaleLegacySize(TT_Size size) {
  SFNT_Face face = FaceOf(size);
  size->strike_index = tt::kNoStrike;
  OB_Error strike_error = OB_Err_Ok;
  if (face->root.face_flags & OB_FACE_FLAG_FIXED_SIZES) {
    const SFNT_Legacy_Loader_Interface* sfnt = face->sfnt ? SFNT_Legacy_Interface(face) : nullptr;
    OB_UInt32 strike_index = tt::kNoStrike;
    strike_error = sfnt && sfnt->pick_strike
                       ? sfnt->pick_strike(face, size->root.metrics.x_ppem,
                                           size->root.metrics.y_ppem, &strike_index)
                       : OB_Err_Unimplemented_Feature;
    if (!strike_error) size->strike_index = strike_index;
  }
  if (!(face->root.face_flags & OB_FACE_FLAG_SCALABLE)) {
    size->metrics = size->root.metrics;
    return strike_error;
  }
  OB_Error error = TT_Size_Compute_Metrics(size);
  if (error) return error;
  return TT_Size_Prepare_Bytecode(size);
}

}  // namespace

// The older class's size entries, with this level's error numbers.
OB_Error TT_Size_SetCharSizes(OB_Size size, OB_F26Dot6 /*char_width*/, OB_F26Dot6 /*char_height*/,
                              OB_UInt32 /*horz_resolution*/, OB_UInt32 /*vert_resolution*/) {
  return tt::LevelError(ScaleLegacySize(reinterpret_cast<TT_Size>(size)));
}

OB_Error TT_Size_SetPixelSizes(OB_Size size, OB_UInt32 /*pixel_width*/,
                               OB_UInt32 /*pixel_height*/) {
  return tt::LevelError(ScaleLegacySize(reinterpret_cast<TT_Size>(size)));
}

#endif

#if OMBREL_HAS_BYTECODE_INTERPRETER

TT_ExecContext TT_Size_Context(TT_Size size) {
  if (size->debug) return size->context;
  TT_Driver driver = reinterpret_cast<TT_Driver>(size->root.face->driver);
  return driver->context;
}

void TT_Size_Release_Bytecode(TT_Size size) {
  OB_Memory memory = size->root.face->memory;
  size->context = nullptr;
  size->debug = 0;
  ob::Free(memory, size->function_defs);
  ob::Free(memory, size->instruction_defs);
  ob::Free(memory, size->cvt);
  ob::Free(memory, size->storage);
  TT_Zone_Free(&size->twilight);
  size->num_function_defs = size->max_function_defs = 0;
  size->num_instruction_defs = size->max_instruction_defs = 0;
  size->max_func = size->max_ins = 0;
  size->cvt_size = 0;
  size->storage_size = 0;
  size->bytecode_ready = 0;
  size->cvt_ready = 0;
  size->cvt_error = OB_Err_Ok;
}

namespace {

OB_Error RunFontProgram(TT_Size size) {
  SFNT_Face face = FaceOf(size);
  TT_ExecContext exec = TT_Size_Context(size);
  if (!exec) return OB_Err_Could_Not_Find_Context;
  OB_Error error = TT_Context_Load(exec, face, size);
  if (error) return error;

  // The font program runs unscaled, and never pedantic: what it does must not
  // depend on the flags of the glyph load that set the size up.
  exec->pedantic_hinting = 0;
  exec->call_top = 0;
  exec->top = 0;
  exec->GS.period = 64;
  exec->GS.phase = 0;
  exec->GS.threshold = 0;
  exec->period = 64;
  exec->phase = 0;
  exec->threshold = 0;
  exec->single_step = 0;
  exec->metrics.x_ppem = 0;
  exec->metrics.y_ppem = 0;
  exec->metrics.x_scale = 0;
  exec->metrics.y_scale = 0;
  exec->tt_metrics.ppem = 0;
  exec->tt_metrics.ratio = 0x10000;
  exec->tt_metrics.scale = 0;

  TT_Set_Range(exec, TT_CODERANGE_FONT, face->font_program,
               static_cast<OB_Int32>(face->font_program_size));
  TT_Clear_Range(exec, TT_CODERANGE_CVT);
  TT_Clear_Range(exec, TT_CODERANGE_GLYPH);
  if (face->font_program_size > 0) {
    TT_Goto_Range(exec, TT_CODERANGE_FONT, 0);
    tt::StartWork(exec, tt::FontProgramBudget(face, size));
    error = face->interpreter(exec);
    if (error) return error;
  }
  TT_Context_Store(exec, size);
  return OB_Err_Ok;
}

OB_Error SetupBytecode(TT_Size size) {
  SFNT_Face face = FaceOf(size);
  OB_Memory memory = face->root.memory;
  const TT_MaxProfile& maxp = face->max_profile;

  size->bytecode_ready = 1;
  size->cvt_ready = 0;
  size->cvt_error = OB_Err_Ok;
  size->max_function_defs = maxp.maxFunctionDefs;
  size->max_instruction_defs = maxp.maxInstructionDefs;
  size->num_function_defs = size->num_instruction_defs = 0;
  size->max_func = size->max_ins = 0;
  size->cvt_size = face->cvt_size;
  size->storage_size = maxp.maxStorage;
  size->ttmetrics.rotated = 0;
  size->ttmetrics.stretched = 0;
  for (OB_F26Dot6& c : size->ttmetrics.compensations) c = 0;

  OB_Error error = OB_Err_Ok;
  size->function_defs =
      ob::NewArray<TT_Def_Record>(memory, static_cast<OB_Int32>(size->max_function_defs), &error);
  if (!error)
    size->instruction_defs = ob::NewArray<TT_Def_Record>(
        memory, static_cast<OB_Int32>(size->max_instruction_defs), &error);
  if (!error)
    size->cvt = ob::NewArray<OB_F26Dot6>(memory, static_cast<OB_Int32>(size->cvt_size), &error);
  if (!error) size->storage = ob::NewArray<OB_Int32>(memory, size->storage_size, &error);
  if (!error) {
    // The twilight zone holds maxTwilightPoints + 4 points (at most 0xFFFF).
    OB_UInt32 twilight = static_cast<OB_UInt32>(maxp.maxTwilightPoints) + 4;
    if (twilight > 0xFFFF) twilight = 0xFFFF;
    error = TT_Zone_New(memory, static_cast<OB_UInt16>(twilight), 0, &size->twilight);
    if (!error) size->twilight.n_points = static_cast<OB_UInt16>(twilight);
  }
  if (!error) {
    TT_Default_Graphics_State(&size->GS);
    OB_Library library = face->root.driver->root.library;
    face->interpreter = library->debug_hooks[0]
                            ? reinterpret_cast<TT_Interpreter>(library->debug_hooks[0])
                            : KZ_TT_RunIns;
    error = RunFontProgram(size);
  }
  if (error) TT_Size_Release_Bytecode(size);
  return error;
}

}  // namespace

OB_Error TT_Size_Run_Control_Program(TT_Size size) {
  SFNT_Face face = FaceOf(size);
  TT_ExecContext exec = TT_Size_Context(size);
  if (!exec) return OB_Err_Could_Not_Find_Context;
  OB_Error error = TT_Context_Load(exec, face, size);
  if (error) return error;
  exec->call_top = 0;
  exec->top = 0;
  exec->single_step = 0;
  exec->pedantic_hinting = 0;  // as for the font program

  TT_Set_Range(exec, TT_CODERANGE_CVT, face->cvt_program,
               static_cast<OB_Int32>(face->cvt_program_size));
  TT_Clear_Range(exec, TT_CODERANGE_GLYPH);
  if (face->cvt_program_size > 0) {
    // Going to a range cannot fail; the context's error field still holds the
    // outcome of the previous run, which must not stop this one.
    TT_Goto_Range(exec, TT_CODERANGE_CVT, 0);
    exec->error = OB_Err_Ok;
    tt::StartWork(exec, tt::ControlProgramBudget(face, size));
    if (!size->debug) error = face->interpreter(exec);
  }
  size->GS = exec->GS;
  TT_Context_Store(exec, size);
  return error;
}

OB_Error TT_Size_Prepare_Bytecode(TT_Size size) {
  if (!size->bytecode_ready) {
    OB_Error error = SetupBytecode(size);
    if (error) return error;
  }
  if (size->cvt_ready) return OB_Err_Ok;
  // A control value program that failed fails again the same way, until the
  // size is requested anew or it would see another grayscale setting: the
  // failure is remembered instead of being run again on every load.
  TT_ExecContext exec = TT_Size_Context(size);
  if (size->cvt_error && exec && exec->grayscale == size->cvt_error_grayscale)
    return size->cvt_error;

  SFNT_Face face = FaceOf(size);
  for (OB_UInt32 i = 0; i < size->cvt_size; i++)
    size->cvt[i] = KZ_OB_MulFix(face->cvt[i], size->ttmetrics.scale);
  for (OB_UInt32 i = 0; i < size->twilight.n_points; i++) {
    size->twilight.org[i] = OB_Vector{0, 0};
    size->twilight.cur[i] = OB_Vector{0, 0};
  }
  for (OB_UInt32 i = 0; i < size->storage_size; i++) size->storage[i] = 0;
  TT_Default_Graphics_State(&size->GS);

  OB_Error error = TT_Size_Run_Control_Program(size);
  if (!error) size->cvt_ready = 1;
  if (error && exec) {
    size->cvt_error = error;
    size->cvt_error_grayscale = exec->grayscale;
  }
  return error;
}

#endif  // OMBREL_HAS_BYTECODE_INTERPRETER
