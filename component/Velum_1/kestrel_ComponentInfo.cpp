/*
 * Answers questions about the component from fixed limits and static tables; it keeps no state, so
 * calls may come in any order. The size check accepts every pair within the limits, while the
 * per-size resource figures exist for just three exact pairs. Callers read the tables through the
 * returned pointers and do not own them.
 */
#include "kestrel_ComponentInfo.h"

#include "parray_ArrayFactory.h"

#include <cstring>

extern "C" {
const char* const BackendVersion[4] = {"1", "0", "0", "19"};
const char* const AvailableComponentName[3] = {"32/16/4", "64/32/8", "128/64/16"};
const char* const AvailableComponentDisplayName[3] = {
    "32 Object, 16 Speaker out, 4 Sub Speaker out, 1 AUX out, 1 Reference out",
    "64 Object, 32 Speaker out, 8 Sub Speaker out, 1 AUX out, 1 Reference out",
    "128 Object, 64 Speaker out, 16 Sub Speaker out, 1 AUX out, 1 Reference out",
};
}

namespace KESTREL {

// Meter counts are the maxima of the largest configuration, whatever the instance's size.
const MeterArrayInfo g_MeterArrayInfoTable[4] = {
    {{PARRAY::kTypeFLOAT, 128, 0, 0}, "level", "In", 0, 0},
    {{PARRAY::kTypeFLOAT, 64, 0, 0}, "level", "OBAOut", 0, 0},
    {{PARRAY::kTypeFLOAT, 16, 0, 0}, "level", "SwfrOut", 0, 0},
    {{PARRAY::kTypeFLOAT, 1, 0, 0}, "level", "AUXOut", 0, 0},
};

namespace Velum_1 {

const CoefArrayInfo g_CoefArrayInfoTable[1] = {{PARRAY::kTypeFLOAT, 1, 0, 0}};

bool ComponentInfo::isNumXYValid(uint32 numX, uint32 numY) const {
    return getMinX() <= numX && numX <= getMaxX() && getMinY() <= numY && numY <= getMaxY();
}

uint32 ComponentInfo::getCoefArrayInfoTable(CoefArrayInfo const*& table, uint32& count) const {
    table = nullptr;
    count = 0;
    return HLIB_OK;
}

uint32 ComponentInfo::getMeterArrayInfoTable(MeterArrayInfo const*& table, uint32& count) const {
    table = g_MeterArrayInfoTable;
    // Has to match the array's length, since the pointer alone carries no bound.
    count = 4;
    return HLIB_OK;
}

// A result of 0 covers bad arguments, other keys and requests without a figure alike. Worked case:
// "KRVb CPU", 64 by 32, 96000 Hz and 32 samples select size 1 and return 353999.
uint32 ComponentInfo::calcResourceUsage(uint32, uint32 numX, uint32 numY, const char* dspName, uint32 fsHz,
                                        uint32 numSamplePerFrame, const char* key) const {
    if (!isNumXYValid(numX, numY) || dspName == nullptr || fsHz == 0 || numSamplePerFrame == 0 ||
        key == nullptr)
        return 0;
    if (std::strcmp(key, "step") != 0)
        return 0; // memory and sub-thread figures are not modelled
    // Tested before rate and size, so these two names give 1 for any pair that passed the check
    // above.
    if (std::strcmp(dspName, "KRVb CPU:Special") == 0 || std::strcmp(dspName, "KRVa CPU:Special") == 0)
        return 1;
    if (fsHz != 96000 || numSamplePerFrame != 32)
        return 0;
    int size = -1;
    if (numX == 32 && numY == 16)
        size = 0;
    else if (numX == 64 && numY == 32)
        size = 1;
    else if (numX == 128 && numY == 64)
        size = 2;
    if (size < 0)
        return 0;
    static constexpr uint32 kKRVb[3] = {173999, 353999, 683999};
    // The 0 entry makes 128 by 64 here indistinguishable from an unknown processor name.
    static constexpr uint32 kKRVa[3] = {347999, 659999, 0};
    if (std::strcmp(dspName, "KRVb CPU") == 0)
        return kKRVb[size];
    if (std::strcmp(dspName, "KRVa CPU") == 0)
        return kKRVa[size];
    return 0;
}

} // namespace Velum_1
} // namespace KESTREL
