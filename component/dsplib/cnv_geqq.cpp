/*
 * Picks a Q from one of three rows by the size of the gain, so boost and cut of equal size share a
 * value.
 */
#include "cnv_geqq.h"

#include <cmath>

namespace {

constexpr double kThreshold[7] = {1.0, 3.5, 6.0, 8.5, 16.0, 17.0, 18.0};
constexpr float kQ31[8] = {4.5f, 5.0f, 5.6f, 6.3f, 7.1f, 7.9f, 8.9f, 10.0f};
constexpr float kQ15[8] = {2.2f, 2.5f, 2.8f, 3.2f, 3.5f, 4.0f, 4.5f, 5.0f};
constexpr float kQ7[8] = {1.1f, 1.3f, 1.4f, 1.6f, 1.8f, 2.0f, 2.2f, 2.5f};

} // namespace

extern "C" {

uint32 geq_cnvGain2Q(uint32 bands, double gainDb, float* q) {
    float const* row = bands == 31 ? kQ31 : bands == 15 ? kQ15 : bands == 7 ? kQ7 : nullptr;
    if (row == nullptr)
        return HLIB_E_ARG;
    if (q == nullptr || std::isnan(gainDb))
        return HLIB_E_FAIL;
    double const g = std::fabs(gainDb);
    uint32 i = 0;
    // Thresholds are inclusive: 3.5 dB stops at entry 1, Q 5.0 for 31 bands, and anything above 18
    // dB takes entry 7.
    while (i < 7 && g > kThreshold[i])
        ++i;
    *q = row[i];
    return HLIB_OK;
}

} // extern "C"
