// Equaliser Q ladder, codes 0..112.
#ifndef EQ_TABLE_H
#define EQ_TABLE_H

#include "hlib_defs.h"

extern "C" {

extern const float gl_EqQTbl[113];

// Q of a code; 0x80000000 above 112 or for a null q.
[[nodiscard]] uint32 dsp_cnvNewEQQfromCode(uint16 code, float* q);

} // extern "C"

#endif
