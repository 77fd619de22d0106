/*
 * Turns levels into gains, as floats or as scaled 32-bit integers. The float converters for level
 * records share one routine and differ in the bounds they pass, and the integer ones share another
 * and differ in their scale. Head-amp levels pick a step from a table instead, and the decay
 * coefficient is worked out from a time. Nothing is kept between calls.
 */
#include "dsp_level.h"

#include "dsp_math.h"
#include "dsp_saturate.h"

#include <cmath>
#include <cstdint>

namespace {

// The bounds are 64-bit so that a DCA maximum multiplied by 1000 cannot overflow.
uint32 toLin(const T_LEVEL_PRM* prm, float* gain, int64_t max, int64_t min) {
    if (prm == nullptr || gain == nullptr)
        return HLIB_E_FAIL;
    // Tested before the range check: an off record succeeds whatever its level.
    if (prm->on == 0 || prm->level == min) {
        *gain = 0.0f;
        return HLIB_OK;
    }
    if (prm->level < min || prm->level > max) {
        *gain = 0.0f;
        return HLIB_E_FAIL;
    }
    // 0.0005 is 1/2000, so -600 (-6 dB) gives 10^-0.3, about 0.501.
    auto const g = static_cast<float>(calPow(prm->level * 0.0005));
    *gain = prm->invert != 0 ? -g : g;
    return HLIB_OK;
}

// The product is positive, so adding 0.5 before truncation rounds to nearest. With scale 2^28,
// level 0 gives 268435456, while level 200 (ten times) saturates at INT32_MAX.
int32 fixedGain(int32 level, double scale) { return dsplib::saturateS32(calPow(level / 200.0) * scale + 0.5); }

} // namespace

extern "C" {

const float gl_HAStepTbl[6] = {1.0f, 1.12201845f, 1.25892541f, 1.41253754f, 1.58489319f, 1.77827941f};

uint32 dsp_cnvDbValToLin(const T_LEVEL_PRM* prm, float* gain) { return toLin(prm, gain, 1000, -13801); }

uint32 dsp_cnvDbValToLinEx(const T_LEVEL_PRM* prm, float* gain, int32 max, int32 min) {
    return toLin(prm, gain, max, min);
}

uint32 dsp_cnvDGainDbValToLin(const T_LEVEL_PRM* prm, float* gain) { return toLin(prm, gain, 2400, -9600); }

uint32 dsp_cnvDATTGainDbValToLin(const T_LEVEL_PRM* prm, float* gain) { return toLin(prm, gain, 1700, -10000); }

uint32 dsp_cnvDCAGainDbValToLin(const T_LEVEL_PRM* prm, int32 maxTens, float* gain) {
    return toLin(prm, gain, int64_t{maxTens} * 1000, -13801);
}

uint32 dsp_cnvHADbValToLin(const T_LEVEL_PRM* prm, float* gain) {
    if (prm == nullptr || gain == nullptr)
        return HLIB_E_FAIL;
    if (prm->on == 0) {
        *gain = 0.0f;
        return HLIB_OK;
    }
    // As unsigned, a negative level becomes huge and fails the limit of 72 below.
    auto const level = static_cast<uint32>(prm->level);
    if (level == 0) {
        *gain = 1.0f;
        return HLIB_OK;
    }
    if (level > 72) {
        *gain = 1.0f;
        return HLIB_E_FAIL;
    }
    *gain = gl_HAStepTbl[level % 6];
    return HLIB_OK;
}

uint32 dsp_calcHADecayCoef(double ms, double fsHz, uint32 blockSamples, float* coef) {
    if (coef == nullptr || !(fsHz > 0.0))
        return HLIB_E_FAIL;
    // Tested apart, since NaN would otherwise pass for a time of zero below.
    if (std::isnan(ms))
        return HLIB_E_FAIL;
    if (!(ms > 0.0)) {
        *coef = 1.0f;
        return HLIB_OK;
    }
    // 0.001^x = 10^(−3x)
    double const x = blockSamples / (ms * fsHz * 0.001);
    *coef = static_cast<float>(1.0 - calPow(-3.0 * x));
    return HLIB_OK;
}

int32 dbtbl(int32 level) { return fixedGain(level, 268435456.0); }

int32 getDbtbl(int32 level) { return dbtbl(level); }

int32 dbtbl18dB(int32 level) { return fixedGain(level, 33554432.0); }

int32 dbtbl_plus(int32 level) { return fixedGain(level, 524288.0); }

} // extern "C"
