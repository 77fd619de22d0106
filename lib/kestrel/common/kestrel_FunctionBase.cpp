/*
 * Tests the values that a function is to be bound with in one else-if chain, so that a single
 * report names the first failure.
 */
#include "kestrel_FunctionBase.h"

namespace KESTREL {

uint32 checkProcessBinding(const IComponentFunction& function, uint32 numX, uint32 numY, uint32 dspType,
                           uint32 sampleType, uint32 numSamplePerFrame, uint32 fsHz, const char* source) {
    // Keeps the line of the failed test; 0 can mean "none" because line numbers start at 1.
    unsigned int line = 0;
    if (!function.isNumXYValid(numX, numY))
        line = __LINE__;
    else if (dspType != 0)
        line = __LINE__;
    else if (sampleType != 0)
        line = __LINE__;
    else if (numSamplePerFrame % 8 != 0)
        line = __LINE__;
    else if (fsHz == 0)
        line = __LINE__;
    if (line == 0)
        return HLIB_OK;
    (void)hlib_cfg_dbgbrk(source, line);
    return HLIB_E_FAIL;
}

} // namespace KESTREL
