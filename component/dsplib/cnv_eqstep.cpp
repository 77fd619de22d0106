/*
 * Converts between hertz and step numbers with two rising tables, one of 256 entries and one of
 * 60. Going to a step picks the nearest entry, by bisection in the long table and by a linear scan
 * in the short one; going back is a bounds-checked read. Both directions clamp input beyond a
 * table's ends, write the end value and report 1. A null output or a NaN frequency fails before
 * anything is written.
 */
#include "cnv_eqstep.h"

#include <cmath>

extern "C" {

// Three significant digits, 80 steps a decade; step 144 is 1 kHz.
const float gl_fEqStepFqValTbl[256] = {
    16.0f, 16.5f, 17.0f, 17.5f, 18.0f, 18.5f, 19.0f, 19.5f, 20.0f, 20.6f,
    21.2f, 21.8f, 22.4f, 23.0f, 23.6f, 24.3f, 25.0f, 25.8f, 26.5f, 27.2f,
    28.0f, 29.0f, 30.0f, 30.7f, 31.5f, 32.5f, 33.5f, 34.5f, 35.5f, 36.5f,
    37.5f, 38.7f, 40.0f, 41.2f, 42.5f, 43.7f, 45.0f, 46.2f, 47.5f, 48.7f,
    50.0f, 51.5f, 53.0f, 54.5f, 56.0f, 58.0f, 60.0f, 61.5f, 63.0f, 65.0f,
    67.0f, 69.0f, 71.0f, 73.0f, 75.0f, 77.5f, 80.0f, 82.5f, 85.0f, 87.5f,
    90.0f, 92.5f, 95.0f, 97.5f, 100.0f, 103.0f, 106.0f, 109.0f, 112.0f, 115.0f,
    118.0f, 122.0f, 125.0f, 128.0f, 132.0f, 136.0f, 140.0f, 145.0f, 150.0f, 155.0f,
    160.0f, 165.0f, 170.0f, 175.0f, 180.0f, 185.0f, 190.0f, 195.0f, 200.0f, 206.0f,
    212.0f, 218.0f, 224.0f, 230.0f, 236.0f, 243.0f, 250.0f, 258.0f, 265.0f, 272.0f,
    280.0f, 290.0f, 300.0f, 307.0f, 315.0f, 325.0f, 335.0f, 345.0f, 355.0f, 365.0f,
    375.0f, 387.0f, 400.0f, 412.0f, 425.0f, 437.0f, 450.0f, 462.0f, 475.0f, 487.0f,
    500.0f, 515.0f, 530.0f, 545.0f, 560.0f, 580.0f, 600.0f, 615.0f, 630.0f, 650.0f,
    670.0f, 690.0f, 710.0f, 730.0f, 750.0f, 775.0f, 800.0f, 825.0f, 850.0f, 875.0f,
    900.0f, 925.0f, 950.0f, 975.0f, 1000.0f, 1030.0f, 1060.0f, 1090.0f, 1120.0f, 1150.0f,
    1180.0f, 1220.0f, 1250.0f, 1280.0f, 1320.0f, 1360.0f, 1400.0f, 1450.0f, 1500.0f, 1550.0f,
    1600.0f, 1650.0f, 1700.0f, 1750.0f, 1800.0f, 1850.0f, 1900.0f, 1950.0f, 2000.0f, 2060.0f,
    2120.0f, 2180.0f, 2240.0f, 2300.0f, 2360.0f, 2430.0f, 2500.0f, 2580.0f, 2650.0f, 2720.0f,
    2800.0f, 2900.0f, 3000.0f, 3070.0f, 3150.0f, 3250.0f, 3350.0f, 3450.0f, 3550.0f, 3650.0f,
    3750.0f, 3870.0f, 4000.0f, 4120.0f, 4250.0f, 4370.0f, 4500.0f, 4620.0f, 4750.0f, 4870.0f,
    5000.0f, 5150.0f, 5300.0f, 5450.0f, 5600.0f, 5800.0f, 6000.0f, 6150.0f, 6300.0f, 6500.0f,
    6700.0f, 6900.0f, 7100.0f, 7300.0f, 7500.0f, 7750.0f, 8000.0f, 8250.0f, 8500.0f, 8750.0f,
    9000.0f, 9250.0f, 9500.0f, 9750.0f, 10000.0f, 10300.0f, 10600.0f, 10900.0f, 11200.0f, 11500.0f,
    11800.0f, 12200.0f, 12500.0f, 12800.0f, 13200.0f, 13600.0f, 14000.0f, 14500.0f, 15000.0f, 15500.0f,
    16000.0f, 16500.0f, 17000.0f, 17500.0f, 18000.0f, 18500.0f, 19000.0f, 19500.0f, 20000.0f, 20600.0f,
    21200.0f, 21800.0f, 22400.0f, 23000.0f, 23600.0f, 24300.0f,
};

// Three significant digits, 40 steps a decade.
const float gl_fMixerIoFqValTbl[60] = {
    20.0f, 21.2f, 22.4f, 23.6f, 25.0f, 26.5f, 28.0f, 30.0f, 31.5f, 33.5f,
    35.5f, 37.5f, 40.0f, 42.5f, 45.0f, 47.5f, 50.0f, 53.0f, 56.0f, 60.0f,
    63.0f, 67.0f, 71.0f, 75.0f, 80.0f, 85.0f, 90.0f, 95.0f, 100.0f, 106.0f,
    112.0f, 118.0f, 125.0f, 132.0f, 140.0f, 150.0f, 160.0f, 170.0f, 180.0f, 190.0f,
    200.0f, 212.0f, 224.0f, 236.0f, 250.0f, 265.0f, 280.0f, 300.0f, 315.0f, 335.0f,
    355.0f, 375.0f, 400.0f, 425.0f, 450.0f, 475.0f, 500.0f, 530.0f, 560.0f, 600.0f,
};

uint32 libCnvFreqToEqStep(uint32* step, double freqHz) {
    // Comparisons with NaN are false, so without this test the bisection would keep moving hi down
    // and report step 0.
    if (step == nullptr || std::isnan(freqHz))
        return HLIB_E_FAIL;
    // Equality belongs here, so exactly 16 Hz returns 1 like anything lower. Past both end tests
    // the frequency lies strictly inside the table, which the bisection relies on.
    if (freqHz <= gl_fEqStepFqValTbl[0]) {
        *step = 0;
        return 1;
    }
    if (freqHz >= gl_fEqStepFqValTbl[255]) {
        *step = 255;
        return 1;
    }
    uint32 lo = 0;
    uint32 hi = 255;
    // The frequency stays strictly between entries lo and hi, so the loop ends with its two
    // neighbours, after at most eight halvings of the 255-step span.
    while (hi - lo > 1) {
        uint32 const mid = (lo + hi) / 2;
        double const f = gl_fEqStepFqValTbl[mid];
        // An exact hit needs equal doubles: 1000 matches, while 20.6 differs from the widened
        // 20.6f and is settled by the midpoint test.
        if (f == freqHz) {
            *step = mid;
            return HLIB_OK;
        }
        if (f < freqHz)
            lo = mid;
        else
            hi = mid;
    }
    // Widening before the sum keeps float rounding out of the midpoint. A tie goes down: 16.25
    // lies halfway between 16 and 16.5 and gives step 0.
    double const mean = (double{gl_fEqStepFqValTbl[lo]} + double{gl_fEqStepFqValTbl[hi]}) / 2.0;
    *step = freqHz > mean ? hi : lo;
    return HLIB_OK;
}

uint32 libCnvEqStepToFreq(double* freqHz, uint32 step) {
    if (freqHz == nullptr)
        return HLIB_E_FAIL;
    if (step > 255) {
        *freqHz = gl_fEqStepFqValTbl[255];
        return 1;
    }
    *freqHz = gl_fEqStepFqValTbl[step];
    return HLIB_OK;
}

uint32 libCnvMixerIoFreqToEqStep(uint16* step, double freqHz) {
    if (step == nullptr || std::isnan(freqHz))
        return HLIB_E_FAIL;
    uint32 result = HLIB_OK;
    // The bounds are strict here, so exactly 20 or 600 Hz keeps result at 0. Clamping the value
    // itself lets the scan find an end entry by equality.
    if (freqHz < gl_fMixerIoFqValTbl[0]) {
        freqHz = gl_fMixerIoFqValTbl[0];
        result = 1;
    } else if (freqHz > gl_fMixerIoFqValTbl[59]) {
        freqHz = gl_fMixerIoFqValTbl[59];
        result = 1;
    }
    for (uint16 i = 0; i < 60; ++i) {
        double const f = gl_fMixerIoFqValTbl[i];
        if (f == freqHz) {
            *step = i;
            return result;
        }
        if (f > freqHz) { // i > 0: the first entry is the lower clamp
            // The first entry above the frequency and the one before it are its neighbours. The
            // strict comparison sends a tie up: 25.75 is 0.75 from both 25 and 26.5 and gives step
            // 5.
            double const below = gl_fMixerIoFqValTbl[i - 1];
            *step = freqHz - below < f - freqHz ? static_cast<uint16>(i - 1) : i;
            return result;
        }
    }
    return HLIB_E_FAIL; // not reached: the clamp keeps the frequency inside the table
}

uint32 libCnvMixerIoEqStepToFreq(double* freqHz, uint32 step) {
    if (freqHz == nullptr)
        return HLIB_E_FAIL;
    if (step > 59) {
        *freqHz = gl_fMixerIoFqValTbl[59];
        return 1;
    }
    *freqHz = gl_fMixerIoFqValTbl[step];
    return HLIB_OK;
}

} // extern "C"
