// Functions over the DSP system's configuration: the components every configuration keeps.
// Stand-in: this system's DSP system has no everlasting component yet, so nothing is added;
// the capacity checks and the everlasting components replace it here.
#ifndef COMMON_KRVCONFIGFUNC_H
#define COMMON_KRVCONFIGFUNC_H

#include "hlib_defs.h"

namespace KRVConfigFunc {

// Adds nothing; 0.
uint32 addEverlastingComponent();

}  // namespace KRVConfigFunc

#endif  // COMMON_KRVCONFIGFUNC_H
