/*
 * Builds a crossover filter as four biquad sections in a row, taking each section's Q, and for
 * Bessel a frequency factor, from tables by slope and section number. getCoefFilter4 looks up one
 * section at a time, turns family and pass into a section kind and lets getCoefIIR write the
 * coefficients into the caller's buffer. Slopes that need fewer than four sections fill the rest
 * with flat ones, so the output size is constant. The small getters expose the same tables and map
 * a single user-interface code to a slope and a type.
 */
#include "dsp_filter4.h"

#include "dsp_iir.h"

namespace {

// Read together with kUiType at the same index: code 4 is slope code 1 (12 dB) with type 3,
// Bessel. Code 0 is the off entry, and type 4 appears only with 12, 24 and 48 dB.
constexpr uint16 kUiSlope[20] = {0, 0, 1, 1, 1, 1, 2, 2, 2, 3, 3, 3, 3, 4, 4, 4, 5, 5, 5, 5};
constexpr uint16 kUiType[20] = {0, 2, 1, 2, 3, 4, 1, 2, 3, 1, 2, 3, 4, 1, 2, 3, 1, 2, 3, 4};
// Slope codes have no entry for 0 dB, so code k belongs to table row k + 1: code 3 is 24 dB, row
// 4.
constexpr uint32 kSlopeDb[6] = {6, 12, 18, 24, 36, 48};

// Row of a slope in dB per octave; 7 when it has none.
uint32 slopeRow(uint32 slopeDb) {
    // The order must match the first dimension of both Q tables. The result 7 for an unknown slope
    // lies just past their last row, and the getters reject it.
    constexpr uint32 rows[7] = {0, 6, 12, 18, 24, 36, 48};
    for (uint32 i = 0; i < 7; ++i)
        if (rows[i] == slopeDb)
            return i;
    return 7;
}

} // namespace

extern "C" {

// The second index is g + 6, so entry 3 is −3 dB and entry 0 is −6 dB. At −6 dB the steep rows are
// a filter of half the slope applied twice: 48 dB holds 0.541196 and 1.306563 two times each, the
// same pair as 24 dB at −3 dB.
const double Bw_sloptbl[7][13][4] = {
    // 0 dB
    {{0.0, 0.0, 0.0, 0.0}, {0.0, 0.0, 0.0, 0.0}, {0.0, 0.0, 0.0, 0.0}, {0.0, 0.0, 0.0, 0.0}, {0.0, 0.0, 0.0, 0.0}, {0.0, 0.0, 0.0, 0.0}, {0.0, 0.0, 0.0, 0.0}, {0.0, 0.0, 0.0, 0.0}, {0.0, 0.0, 0.0, 0.0}, {0.0, 0.0, 0.0, 0.0}, {0.0, 0.0, 0.0, 0.0}, {0.0, 0.0, 0.0, 0.0}, {0.0, 0.0, 0.0, 0.0}},
    // 6 dB
    {{-1.0, 0.0, 0.0, 0.0}, {-1.0, 0.0, 0.0, 0.0}, {-1.0, 0.0, 0.0, 0.0}, {-1.0, 0.0, 0.0, 0.0}, {-1.0, 0.0, 0.0, 0.0}, {-1.0, 0.0, 0.0, 0.0}, {-1.0, 0.0, 0.0, 0.0}, {-1.0, 0.0, 0.0, 0.0}, {-1.0, 0.0, 0.0, 0.0}, {-1.0, 0.0, 0.0, 0.0}, {-1.0, 0.0, 0.0, 0.0}, {-1.0, 0.0, 0.0, 0.0}, {-1.0, 0.0, 0.0, 0.0}},
    // 12 dB: 2^(g/6)
    {{0.5, 0.0, 0.0, 0.0}, {0.5612310241546865, 0.0, 0.0, 0.0}, {0.6299605249474366, 0.0, 0.0, 0.0}, {0.7071067811865476, 0.0, 0.0, 0.0}, {0.7937005259840998, 0.0, 0.0, 0.0}, {0.8908987181403393, 0.0, 0.0, 0.0}, {1.0, 0.0, 0.0, 0.0}, {1.122462048309373, 0.0, 0.0, 0.0}, {1.2599210498948732, 0.0, 0.0, 0.0}, {1.4142135623730951, 0.0, 0.0, 0.0}, {1.5874010519681994, 0.0, 0.0, 0.0}, {1.7817974362806785, 0.0, 0.0, 0.0}, {2.0, 0.0, 0.0, 0.0}},
    // 18 dB: 2^((g+3)/6)
    {{-1.0, 0.7071067811865476, 0.0, 0.0}, {-1.0, 0.7937005259840998, 0.0, 0.0}, {-1.0, 0.8908987181403393, 0.0, 0.0}, {-1.0, 1.0, 0.0, 0.0}, {-1.0, 1.122462048309373, 0.0, 0.0}, {-1.0, 1.2599210498948732, 0.0, 0.0}, {-1.0, 1.4142135623730951, 0.0, 0.0}, {-1.0, 1.5874010519681994, 0.0, 0.0}, {-1.0, 1.7817974362806785, 0.0, 0.0}, {-1.0, 2.0, 0.0, 0.0}, {-1.0, 2.244924096618746, 0.0, 0.0}, {-1.0, 2.5198420997897464, 0.0, 0.0}, {-1.0, 2.8284271247461903, 0.0, 0.0}},
    // 24 dB
    {
        {0.707107, 0.707107, 0.0, 0.0},
        {0.586371, 0.957126, 0.0, 0.0},
        {0.557571, 1.12983, 0.0, 0.0},
        {0.541196, 1.306563, 0.0, 0.0},
        {0.530502, 1.496132, 0.0, 0.0},
        {0.523043, 1.703299, 0.0, 0.0},
        {0.517638, 1.931852, 0.0, 0.0},
        {0.513624, 2.185377, 0.0, 0.0},
        {0.510592, 2.46757, 0.0, 0.0},
        {0.508274, 2.782383, 0.0, 0.0},
        {0.506487, 3.134141, 0.0, 0.0},
        {0.505099, 3.527617, 0.0, 0.0},
        {0.504017, 3.968119, 0.0, 0.0},
    },
    // 36 dB
    {
        {0.5, 1.0, 1.0, 0.0},
        {0.506239, 0.79443, 1.395502, 0.0},
        {0.512118, 0.740247, 1.661752, 0.0},
        {0.517638, 0.707107, 1.931852, 0.0},
        {0.522802, 0.683839, 2.220065, 0.0},
        {0.527616, 0.666366, 2.533946, 0.0},
        {0.532089, 0.652704, 2.879385, 0.0},
        {0.536231, 0.641727, 3.261891, 0.0},
        {0.540056, 0.632734, 3.687085, 0.0},
        {0.543577, 0.62526, 4.160958, 0.0},
        {0.54681, 0.618976, 4.690037, 0.0},
        {0.54977, 0.613647, 5.281516, 0.0},
        {0.552475, 0.609094, 5.943381, 0.0},
    },
    // 48 dB
    {
        {0.541196, 0.541196, 1.306563, 1.306563},
        {0.519496, 0.573088, 1.023179, 1.842412},
        {0.513429, 0.588736, 0.947065, 2.200557},
        {0.509796, 0.601345, 0.899976, 2.562915},
        {0.507346, 0.612175, 0.866586, 2.948939},
        {0.5056, 0.621718, 0.841286, 3.36887},
        {0.504314, 0.630236, 0.82134, 3.830649},
        {0.503349, 0.63789, 0.805192, 4.341675},
        {0.502613, 0.644791, 0.791871, 4.909479},
        {0.502047, 0.651027, 0.780727, 5.542073},
        {0.501609, 0.656664, 0.771303, 6.248179},
        {0.501267, 0.661762, 0.763265, 7.037405},
        {0.500999, 0.666369, 0.756363, 7.920408},
    },
};

// In the sections a slope uses, the high-pass factor is the reciprocal of the low-pass one, as in
// 1 / 1.2742 = 0.784806. Entries left out of the initialiser are zero, and their Q of 0 marks the
// section as unused.
const double Be_sloptbl[7][4][3] = {
    {},
    {{1.0, 1.0, -1.0}, {1.0, 1.0, 0.0}, {1.0, 1.0, 0.0}, {1.0, 1.0, 0.0}},
    {{1.2742, 0.784806, 0.57735}},
    {{1.32475, 0.754859, -1.0}, {1.44993, 0.689688, 0.69104}},
    {{1.43241, 0.698124, 0.52133}, {1.60594, 0.622688, 0.80554}},
    {{1.60653, 0.62246, 0.51032}, {1.69186, 0.591065, 0.6112}, {1.90782, 0.524158, 1.0233}},
    {{1.78143, 0.561347, 0.50599}, {1.83514, 0.544918, 0.55961}, {1.95645, 0.51113, 0.71085},
     {2.19237, 0.456127, 1.2257}},
};

uint32 getBw_sloptbl(uint32 slopeDb, int32 g, uint32 section, double* q) {
    uint32 const row = slopeRow(slopeDb);
    // Checking g before adding 6 keeps the index within 0..12. On failure *q is left as it was.
    if (q == nullptr || row > 6 || g < -6 || g > 6 || section > 3)
        return HLIB_E_FAIL;
    *q = Bw_sloptbl[row][g + 6][section];
    return HLIB_OK;
}

uint32 getBe_sloptbl(uint32 slopeDb, uint32 section, uint32 pass, double* q, double* factor) {
    uint32 const row = slopeRow(slopeDb);
    // pass selects column 0 or 1 directly, so it has to be bounded: a 2 would return the Q column
    // as a frequency factor.
    if (q == nullptr || factor == nullptr || row > 6 || section > 3 || pass > 1)
        return HLIB_E_FAIL;
    *q = Be_sloptbl[row][section][2];
    *factor = Be_sloptbl[row][section][pass];
    return HLIB_OK;
}

double getBw_sloptblFromDbPerOctCode(uint32 slopeIndex, uint32 gIndex, uint32 section, uint32* error) {
    // Here gIndex is already shifted, so 6 means 0 dB. The returned 0.0 also stands for an unused
    // section; only the error output tells the two apart.
    if (slopeIndex > 6 || gIndex > 12 || section > 3) {
        if (error != nullptr)
            *error = HLIB_E_FAIL;
        return 0.0;
    }
    if (error != nullptr)
        *error = HLIB_OK;
    return Bw_sloptbl[slopeIndex][gIndex][section];
}

uint32 cnvFilter4UIcodeToDbPerOctCode(uint32 uiCode, uint16* slopeCode) {
    if (slopeCode == nullptr || uiCode > 19)
        return HLIB_E_FAIL;
    *slopeCode = kUiSlope[uiCode];
    return HLIB_OK;
}

uint32 cnvFilter4UIcodeToFilterType(uint32 uiCode, uint16* type) {
    if (type == nullptr || uiCode > 19)
        return HLIB_E_FAIL;
    *type = kUiType[uiCode];
    return HLIB_OK;
}

uint32 getCoefFilter4(getCoefFilter4Param* param) {
    // The capacity covers four sections of 12 words each, so the writes in the loop need no
    // further check.
    if (param == nullptr || param->buffer == nullptr || param->capacity < 48 || param->slopeCode > 5)
        return HLIB_E_FAIL;
    uint32 const slopeDb = kSlopeDb[param->slopeCode];
    int32 const g = param->gain;
    uint32 result = HLIB_OK;
    for (uint32 k = 0; k < 4; ++k) {
        double q = 0.0;
        double factor = 1.0;
        uint32 r = HLIB_OK;
        // Type 0 reads the 0 dB row, whose Q values are all 0, so the four sections come out flat.
        // The gain is still range-checked on this path.
        if (param->type == 0) {
            r = getBw_sloptbl(0, g, k, &q);
        } else if (param->slopeCode == 0) {
            r = getBw_sloptbl(6, g, k, &q);
        } else if (param->type == 1) {
            r = getBw_sloptbl(slopeDb, g, k, &q);
        } else if (param->type == 2) {
            r = getBw_sloptbl(slopeDb, -3, k, &q);
        } else if (param->type == 4) {
            r = getBw_sloptbl(slopeDb, -6, k, &q);
        } else if (param->type == 3) {
            r = getBe_sloptbl(slopeDb, k, param->pass, &q, &factor);
        } else {
            return HLIB_E_FAIL;
        }
        if (r != HLIB_OK)
            return r;
        if (param->pass > 1)
            return HLIB_E_FAIL;
        bool const bessel = param->type == 3;
        // A Q of −1 is a marker for a first-order section, not a real Q; it selects the kind
        // below.
        bool const firstOrder = q < 0.0;
        int16 kind = 0;
        if (param->pass == 0)
            kind = bessel ? (firstOrder ? 18 : 19) : (firstOrder ? 4 : 5);
        else
            kind = bessel ? (firstOrder ? 16 : 17) : (firstOrder ? 2 : 3);
        getCoefIIRParam section{};
        section.precision = 1;
        // An unused section is forced flat so that it passes the signal on; the others follow the
        // caller's flag.
        section.flat = q == 0.0 ? uint16{1} : param->flat;
        section.fsHz = param->fsHz;
        section.kind = kind;
        section.freqHz = param->freqHz;
        section.gain = 1;
        section.q = q;
        // Offsets count 32-bit words, so section 2 starts at word 24.
        section.out = static_cast<uint32*>(param->buffer) + 12 * k;
        section.capacity = 12;
        section.freqFactor = factor;
        result = getCoefIIR(&section);
        // Error codes have the top bit set, which makes them negative here. Stopping leaves
        // `written` unchanged, though earlier sections are already in the buffer.
        if (static_cast<int32>(result) < 0)
            return result;
    }
    param->written = 48;
    return result;
}

} // extern "C"
