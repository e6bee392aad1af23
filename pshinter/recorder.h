// The hint recorder: stems, hint masks and counter masks of one glyph per
// dimension, fed by the Type 1 and Type 2 charstring decoders.
#ifndef OMBREL_PSHINTER_RECORDER_H
#define OMBREL_PSHINTER_RECORDER_H

#include "pshinter/pshinter.h"

void PSH_Recorder_Init(PSH_HintRecorder* recorder, OB_Memory memory);
void PSH_Recorder_Done(PSH_HintRecorder* recorder);

void PSH_T1_Begin_Glyph(PSH_HintRecorder* recorder);
void PSH_T2_Begin_Glyph(PSH_HintRecorder* recorder);
// Opens a recording of hint type 1 or 2; any other type sets the sticky error 6.
void PSH_Recorder_Open(PSH_HintRecorder* recorder, OB_UInt32 hint_type);
OB_Error PSH_Recorder_End_Glyph(PSH_HintRecorder* recorder, OB_UInt32 end_point);

void PSH_T1_Add_Stem(PSH_HintRecorder* recorder, OB_UInt32 dimension, const OB_Fixed* coords);
void PSH_T1_Add_Stem3(PSH_HintRecorder* recorder, OB_UInt32 dimension, const OB_Fixed* coords);
void PSH_T1_New_Mask(PSH_HintRecorder* recorder, OB_UInt32 end_point);

void PSH_T2_Add_Stems(PSH_HintRecorder* recorder, OB_UInt32 dimension, OB_UInt32 count,
                      const OB_Fixed* values);
void PSH_T2_Set_Mask(PSH_HintRecorder* recorder, OB_UInt32 end_point, OB_UInt32 bit_count,
                     const OB_Byte* bytes);
void PSH_T2_Set_Counters(PSH_HintRecorder* recorder, OB_UInt32 bit_count, const OB_Byte* bytes);

// Whether a mask holds stem index.
inline bool PSH_Mask_Has(const PSH_Mask* mask, OB_UInt32 index) {
  return index < mask->num_bits && (mask->bytes[index >> 3] & (0x80 >> (index & 7))) != 0;
}

void PSH_Type1_Hint_Ops_Fill(PSH_Type1_Hint_Ops* ops, PSH_HintRecorder* recorder);
void PSH_Type2_Hint_Ops_Fill(PSH_Type2_Hint_Ops* ops, PSH_HintRecorder* recorder);

#endif
