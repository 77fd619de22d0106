// Time tables of the dynamics processors, in milliseconds.
#ifndef DYN_TBL_H
#define DYN_TBL_H

#include "hlib_defs.h"

extern "C" {

extern const float gl_ReleaseTimeTbl[169];
extern const float gl_HoldTimeTbl[214];
extern const float gl_AGCResTimeTbl[59];
extern const uint32 gl_AutoLimiterReleaseTimeIndexTbl[3][8];

[[nodiscard]] const float* dynTbl_getReleaseTimeTbl();
[[nodiscard]] const float* dynTbl_getHoldTimeTbl();
[[nodiscard]] const float* dynTbl_getAGCResTimeTbl();
// Entry i; beyond the table its last entry.
[[nodiscard]] float dynTbl_getReleaseTimeVal(uint32 i);
[[nodiscard]] float dynTbl_getHoldTimeVal(uint32 i);
[[nodiscard]] float dynTbl_getAGCResTimeVal(uint32 i);
// Release-table index of an automatic limiter's row and column; 0 outside 3 × 8.
[[nodiscard]] uint32 dynTbl_getAutoLimiterRlsTimeIndex(uint32 row, uint32 column);

} // extern "C"

#endif
