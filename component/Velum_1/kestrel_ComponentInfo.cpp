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

const char* const dcaChStr[8] = {"A", "B", "C", "D", "E", "F", "G", "H"};
const char* const autoMixGroupStr[8] = {"a", "b", "c", "d", "e", "f", "g", "h"};
const char* const spWayStr[10] = {"", "LF", "HF", "LF", "MF", "HF", "LF", "LMF", "HMF", "HF"};
const char* const roomCombineRoom2_Str[1] = {"1+2"};
const char* const roomCombineRoom3_Str[3] = {"1+2", "1+3", "2+3"};
const char* const roomCombineRoom4_Str[6] = {"1+2", "1+3", "1+4", "2+3", "2+4", "3+4"};
const char* const roomCombineRoom5_Str[10] = {"1+2", "1+3", "1+4", "1+5", "2+3",
                                              "2+4", "2+5", "3+4", "3+5", "4+5"};
const char* const roomCombineRoom6_Str[15] = {"1+2", "1+3", "1+4", "1+5", "1+6", "2+3", "2+4", "2+5",
                                              "2+6", "3+4", "3+5", "3+6", "4+5", "4+6", "5+6"};
const char* const roomCombineRoom7_Str[21] = {"1+2", "1+3", "1+4", "1+5", "1+6", "1+7", "2+3",
                                              "2+4", "2+5", "2+6", "2+7", "3+4", "3+5", "3+6",
                                              "3+7", "4+5", "4+6", "4+7", "5+6", "5+7", "6+7"};
const char* const roomCombineRoom8_Str[28] = {"1+2", "1+3", "1+4", "1+5", "1+6", "1+7", "1+8",
                                              "2+3", "2+4", "2+5", "2+6", "2+7", "2+8", "3+4",
                                              "3+5", "3+6", "3+7", "3+8", "4+5", "4+6", "4+7",
                                              "4+8", "5+6", "5+7", "5+8", "6+7", "6+8", "7+8"};
const char* const roomCombineStr[28] = {"1+2", "1+3", "1+4", "1+5", "1+6", "1+7", "1+8", "2+3", "2+4", "2+5",
                                        "2+6", "2+7", "2+8", "3+4", "3+5", "3+6", "3+7", "3+8", "4+5", "4+6",
                                        "4+7", "4+8", "5+6", "5+7", "5+8", "6+7", "6+8", "7+8"};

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
    count = 4;
    return HLIB_OK;
}

uint32 ComponentInfo::calcResourceUsage(uint32, uint32 numX, uint32 numY, const char* dspName, uint32 fsHz,
                                        uint32 numSamplePerFrame, const char* key) const {
    if (!isNumXYValid(numX, numY) || dspName == nullptr || fsHz == 0 || numSamplePerFrame == 0 ||
        key == nullptr)
        return 0;
    if (std::strcmp(key, "step") != 0)
        return 0; // memory and sub-thread figures are not modelled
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
    static constexpr uint32 kKRVa[3] = {347999, 659999, 0};
    if (std::strcmp(dspName, "KRVb CPU") == 0)
        return kKRVb[size];
    if (std::strcmp(dspName, "KRVa CPU") == 0)
        return kKRVa[size];
    return 0;
}

} // namespace Velum_1
} // namespace KESTREL
