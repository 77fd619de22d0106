// Q of a graphic-equaliser band for its gain.
#ifndef CNV_GEQQ_H
#define CNV_GEQQ_H

#include "hlib_defs.h"

extern "C" {

// Q for |gainDb| on a 7-, 15- or 31-band equaliser; other band counts give 0x80000001, a null q or
// a gain that is not a number 0x80000000.
[[nodiscard]] uint32 geq_cnvGain2Q(uint32 bands, double gainDb, float* q);

} // extern "C"

#endif
