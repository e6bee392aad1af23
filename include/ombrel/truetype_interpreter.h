/* Ombrel: the TrueType bytecode interpreter as hosts see it: point zones, the
 * graphics state, definitions, code ranges, the bytecode part of a TrueType size
 * and the execution context. Plain C.
 *
 * A host-side bytecode debugger may fill a context itself and run it with
 * KZ_TT_RunIns; the engine runs the driver's context the same way. Only the
 * "ombrel" deliverable contains the interpreter: the others export neither
 * function. */
#ifndef OMBREL_OMBREL_TRUETYPE_INTERPRETER_H
#define OMBREL_OMBREL_TRUETYPE_INTERPRETER_H

#include "ombrel/face.h"
#include "ombrel/module.h"
#include "ombrel/sfnt.h"
#include "ombrel/types.h"

OB_BEGIN_HEADER

/* Code ranges. */
enum {
  TT_CODERANGE_NONE = 0,
  TT_CODERANGE_FONT = 1, /* 'fpgm' */
  TT_CODERANGE_CVT = 2,  /* 'prep' */
  TT_CODERANGE_GLYPH = 3 /* glyph and composite programs */
};
#define TT_MAX_CODE_RANGES 3
#define TT_CALL_STACK_SIZE 32
#define TT_MAX_INSTRUCTIONS_PER_RUN 1000000L

/* Point tags written by the interpreter. */
#define TT_TAG_ON_CURVE 0x01
#define TT_TAG_TOUCHED_X 0x08
#define TT_TAG_TOUCHED_Y 0x10
#define TT_TAG_TOUCHED_BOTH 0x18

/* Instruction-control values set by INSTCTRL. */
#define TT_INSTCTRL_SKIP_GLYPH_PROGRAMS 1
#define TT_INSTCTRL_DEFAULT_STATE 2

/* Round states. */
enum {
  TT_ROUND_TO_HALF_GRID = 0,
  TT_ROUND_TO_GRID = 1,
  TT_ROUND_TO_DOUBLE_GRID = 2,
  TT_ROUND_DOWN_TO_GRID = 3,
  TT_ROUND_UP_TO_GRID = 4,
  TT_ROUND_OFF = 5,
  TT_ROUND_SUPER = 6,
  TT_ROUND_SUPER_45 = 7
};

typedef struct TT_ExecContextRec_ TT_ExecContextRec;
typedef TT_ExecContextRec TT_Context;
typedef struct TT_SizeRec_* TT_Size;
typedef struct TT_DriverRec_* TT_Driver;
typedef SFNT_Face TT_Face;

/* A unit vector in 2.14 (0x4000 = 1.0). */
typedef struct TT_UnitVector_ {
  OB_F2Dot14 x;
  OB_F2Dot14 y;
} TT_UnitVector;

/* Scaling of a size as the interpreter sees it. */
typedef struct TT_Size_Metrics_ {
  OB_Fixed x_ratio;
  OB_Fixed y_ratio;
  OB_UInt16 ppem;
  OB_Fixed ratio; /* current axis ratio, 0 = to be computed */
  OB_Fixed scale;
  OB_F26Dot6 compensations[4];
  OB_Bool valid;
  OB_Bool rotated;
  OB_Bool stretched;
} TT_Size_Metrics;

/* A set of points the instructions work on: a glyph's outline or the twilight
 * zone. Coordinates are 26.6 pixels, the unscaled originals font units. */
typedef struct TT_Point_Zone_ {
  OB_Memory memory;
  OB_UInt16 max_points;
  OB_Int16 max_contours;
  OB_UInt16 n_points;
  OB_Int16 n_contours;
  OB_Vector* org;  /* original (scaled) coordinates */
  OB_Vector* cur;  /* current coordinates */
  OB_Vector* orus; /* unscaled originals */
  OB_Byte* tags;
  OB_UInt16* contours; /* end point of each contour */
  OB_UInt16 first_point;
} TT_Point_Zone;

/* A function (FDEF) or instruction (IDEF) definition. */
typedef struct TT_Def_Record_ {
  OB_Int32 range; /* code range 1 to 3 */
  OB_Int32 start; /* offset of the byte after the defining instruction */
  OB_UInt32 opc;  /* function number, or opcode of an instruction definition */
  OB_Bool active;
} TT_Def_Record;

/* One level of the call stack. */
typedef struct TT_Call_Record_ {
  OB_Int32 caller_range;
  OB_Int32 caller_ip; /* the byte after the calling instruction */
  OB_Int32 count;     /* remaining repetitions */
  OB_Int32 restart;   /* start offset of the called body */
} TT_Call_Record;

typedef struct TT_Code_Range_ {
  OB_Byte* base; /* null when the range is empty */
  OB_Int32 size;
} TT_Code_Range;

/* The graphics state. The super-rounding parameters (26.6) travel with it, so
 * that a state saved by a control value program rounds the same way whatever
 * ran on the context before. */
typedef struct TT_Hint_State_ {
  OB_UInt16 rp0;
  OB_UInt16 rp1;
  OB_UInt16 rp2;
  TT_UnitVector dual_vector;
  TT_UnitVector projection_vector;
  TT_UnitVector freedom_vector;
  OB_Int32 loop;
  OB_F26Dot6 minimum_distance;
  OB_Int32 round_state;
  OB_Bool auto_flip;
  OB_F26Dot6 control_value_cutin;
  OB_F26Dot6 single_width_cutin;
  OB_F26Dot6 single_width_value;
  OB_Int16 delta_base;
  OB_Int16 delta_shift;
  OB_Byte instruct_control;
  OB_Byte scan_control;
  OB_Int32 scan_type;
  OB_UInt16 gep0;
  OB_UInt16 gep1;
  OB_UInt16 gep2;
  OB_F26Dot6 period;
  OB_F26Dot6 phase;
  OB_F26Dot6 threshold;
} TT_Hint_State;

/* A TrueType size: the core size, the scaling and everything the bytecode keeps
 * per scale (definitions of the font program, scaled cvt, storage, twilight
 * zone, graphics state left by the control value program). */
typedef struct TT_SizeRec_ {
  OB_SizeRec root;
  OB_Size_Metrics metrics; /* the driver's copy used for glyph scaling */
  TT_Size_Metrics ttmetrics;
  OB_UInt32 strike_index; /* 0xFFFFFFFF when none */

  OB_UInt32 num_function_defs;
  OB_UInt32 max_function_defs;
  TT_Def_Record* function_defs;
  OB_UInt32 num_instruction_defs;
  OB_UInt32 max_instruction_defs;
  TT_Def_Record* instruction_defs;
  OB_UInt32 max_func; /* highest function number defined */
  OB_UInt32 max_ins;  /* highest opcode given an instruction definition */

  TT_Code_Range code_ranges[TT_MAX_CODE_RANGES];
  TT_Hint_State GS; /* as the control value program left it */

  OB_UInt32 cvt_size;
  OB_F26Dot6* cvt;
  OB_UInt16 storage_size;
  OB_Int32* storage;
  TT_Point_Zone twilight;

  OB_Bool debug;          /* run on the own context below (set by a host debugger) */
  TT_ExecContext context; /* the size's own context when debug is set */
  OB_Bool bytecode_ready;
  OB_Bool cvt_ready;
  /* The error of the control value program's last run while cvt_ready is 0
   * (0: none), and the context's grayscale setting it ran with: hinted loads
   * return that error without running the program again until the size is
   * requested anew or the setting changes. */
  OB_Error cvt_error;
  OB_Bool cvt_error_grayscale;
} TT_SizeRec;

/* The "truetype" driver record: the core driver and its shared context. */
typedef struct TT_DriverRec_ {
  OB_DriverRec root;
  TT_ExecContext context;
} TT_DriverRec;

/* Entries chosen once per vector or round-state change. */
typedef OB_F26Dot6 (*TT_Round_Func)(TT_ExecContext exec, OB_F26Dot6 distance,
                                    OB_F26Dot6 compensation);
typedef OB_F26Dot6 (*TT_Project_Func)(TT_ExecContext exec, OB_Pos dx, OB_Pos dy);
typedef void (*TT_Move_Func)(TT_ExecContext exec, TT_Point_Zone* zone, OB_UInt16 point,
                             OB_F26Dot6 distance);
typedef OB_F26Dot6 (*TT_Get_CVT_Func)(TT_ExecContext exec, OB_UInt32 index);
typedef void (*TT_Set_CVT_Func)(TT_ExecContext exec, OB_UInt32 index, OB_F26Dot6 value);

/* The execution context. */
struct TT_ExecContextRec_ {
  TT_Face face;
  TT_Size size;
  OB_Memory memory;

  OB_Error error;
  OB_Int32 top; /* values on the stack before the current instruction */
  OB_UInt32 stack_size;
  OB_Int32* stack;
  OB_Int32 args;    /* stack index of the current instruction's first argument */
  OB_Int32 new_top; /* top after the current instruction */

  TT_Point_Zone zp0;
  TT_Point_Zone zp1;
  TT_Point_Zone zp2;
  TT_Point_Zone pts;      /* the glyph zone */
  TT_Point_Zone twilight; /* the size's twilight zone */

  OB_Size_Metrics metrics;
  TT_Size_Metrics tt_metrics;
  TT_Hint_State GS;

  OB_Int32 cur_range;
  OB_Byte* code;
  OB_Int32 IP;
  OB_Int32 code_size;
  OB_Byte opcode;
  OB_Int32 length;
  OB_Bool step_ins; /* advance IP by length after the instruction */

  OB_UInt32 cvt_size;
  OB_F26Dot6* cvt;

  OB_UInt32 glyph_size; /* capacity of the glyph program buffer */
  OB_Byte* glyph_ins;

  OB_UInt32 num_function_defs;
  OB_UInt32 max_function_defs;
  TT_Def_Record* function_defs;
  OB_UInt32 num_instruction_defs;
  OB_UInt32 max_instruction_defs;
  TT_Def_Record* instruction_defs;
  OB_UInt32 max_func;
  OB_UInt32 max_ins;

  OB_Int32 call_top;
  OB_Int32 call_size;
  TT_Call_Record* call_stack;

  TT_Code_Range code_ranges[TT_MAX_CODE_RANGES];

  OB_UInt16 storage_size;
  OB_Int32* storage;

  OB_F26Dot6 period; /* super rounding, 26.6 */
  OB_F26Dot6 phase;
  OB_F26Dot6 threshold;

  OB_Bool single_step;
  OB_Bool is_composite;
  OB_Bool pedantic_hinting;

  OB_Int32 F_dot_P; /* freedom . projection in 2.30 */

  TT_Round_Func func_round;
  TT_Project_Func func_project;
  TT_Project_Func func_dualproj;
  TT_Move_Func func_move;
  TT_Move_Func func_move_orig;
  TT_Get_CVT_Func func_read_cvt;
  TT_Set_CVT_Func func_write_cvt;
  TT_Set_CVT_Func func_move_cvt;

  OB_Bool grayscale;

  /* Work budget of the driver's runs, in work units: one an instruction, one
   * more for each point an instruction walks, each instruction it skips and
   * each definition a call searches, and a few more for each call, repetition
   * and backward jump. A run whose work_done goes above a non-zero
   * work_budget ends as if it had run too many instructions. The driver sets
   * both before each program run of a size and before the programs of a glyph
   * load, which share one budget; 0 leaves a run bounded by the instruction
   * limit alone. */
  OB_Int64 work_budget;
  OB_Int64 work_done;
};

/* The driver's context, created (from the driver's memory) on the first call;
 * null when an allocation fails. */
OB_EXPORT TT_ExecContext KZ_TT_New_Context(TT_Driver driver);
/* Runs the context's current code range to its end; returns the first error. */
OB_EXPORT OB_Error KZ_TT_RunIns(TT_ExecContext exec);

OB_END_HEADER

#endif
