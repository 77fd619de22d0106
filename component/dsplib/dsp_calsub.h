// Pan law tables: cosine over 127 steps from centre to one side, the last entry silent.
#ifndef DSP_CALSUB_H
#define DSP_CALSUB_H

#include "hlib_defs.h"

extern "C" {

extern const float gl_panTable_LRNominal[128];
extern const float gl_panTable_CNominal[128];

// Table entry i; 0x80000000 for i above 127 or a null value, which is left untouched.
[[nodiscard]] uint32 getPan_Table_C(uint32 i, float* value);
[[nodiscard]] uint32 getPan_Table_LR(uint32 i, float* value);

} // extern "C"

#endif
