// Fader positions 0..1023 and their levels in 0.01 dB.
#ifndef CNV_FADERSTEP_H
#define CNV_FADERSTEP_H

#include "hlib_defs.h"

extern "C" {

// Levels of positions 0..510 (0 is off, −13801); the positions above continue in 0.05 dB steps.
extern const int32 gl_FaderLevelTbl[511];

// Smallest position whose level is at or above `level`; 0 below −13800, 1023 above 995.
[[nodiscard]] uint32 cnvDBToFader10Index(uint32* index, int32 level);
// Level of a position; positions above 1023 read as 1023.
[[nodiscard]] uint32 cnvFader10IndexToDB(int32* level, uint32 index);

} // extern "C"

#endif
