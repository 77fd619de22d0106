/*
 * Translates a request for one filter section into the raw parameters of the coefficient
 * generator. The kind selects a table row that gives the generator's type and says which inputs to
 * override, then the precision selects the double or float generator. Coefficients reach the
 * caller's buffer only after success.
 */
#include "dsp_iir.h"

#include "eq_coef.h"

#include <cstring>

namespace {

struct KindRow {
    int16 type; // −1: not a kind
    // The caller's Q is replaced by 0.
    bool noQ;
    // The caller's gain is replaced by −1.
    bool notch;
    // freqFactor is honoured; for other kinds it reads as 1.
    bool factor;
};

// Indexed by kind 0..22.
constexpr KindRow kKinds[23] = {
    {-1, false, false, false}, {-1, false, false, false}, {7, false, false, false}, {5, false, false, false},
    {6, false, false, false},  {4, false, false, false},  {1, false, false, false}, {12, false, false, false},
    {8, true, false, false},   {2, true, false, false},   {9, true, false, false},  {3, true, false, false},
    {1, false, true, false},   {12, false, true, false},  {-1, false, false, false}, {0, false, false, false},
    {7, false, false, true},   {5, false, false, true},   {6, false, false, true},  {4, false, false, true},
    {13, false, false, false}, {14, false, false, false}, {11, false, false, false},
};

} // namespace

extern "C" {

uint32 getCoefIIR(getCoefIIRParam* param) {
    if (param == nullptr || param->out == nullptr || param->kind < 0 || param->kind > 22)
        return HLIB_E_FAIL;
    KindRow const& row = kKinds[param->kind];
    // The table has gaps at kinds 0, 1 and 14, so the range test alone isn't enough.
    if (row.type < 0 || param->precision > 1)
        return HLIB_E_FAIL;
    bool const dbl = param->precision == 1;
    // Counted in 32-bit words: 12 for double coefficients, 6 for float.
    if (param->capacity < (dbl ? 12 : 6))
        return HLIB_E_FAIL;

    EQ_PARAM_RAW raw{};
    raw.q = row.noQ ? 0.0 : param->q;
    raw.freqHz = param->freqHz;
    raw.gain = row.notch ? int16{-1} : static_cast<int16>(param->gain & 0xFFFFu);
    raw.type = static_cast<uint16>(row.type);
    raw.freqFactor = row.factor ? param->freqFactor : 1.0;
    // Flat overrides the type last, so the kind must be valid even for a flat section.
    if (param->flat == 1) {
        raw.type = 15;
        raw.q = 0.0;
    }
    // The output lies in a buffer of 32-bit words: copy rather than store through a double pointer.
    if (dbl) {
        EQ_DCOEF c{};
        uint32 const r = eq_coegenRaw(&raw, &c, param->fsHz);
        if (r == HLIB_OK)
            std::memcpy(param->out, &c, sizeof c);
        return r;
    }
    EQ_FCOEF c{};
    uint32 const r = eq_fcoegenRaw(&raw, &c, param->fsHz);
    if (r == HLIB_OK)
        std::memcpy(param->out, &c, sizeof c);
    return r;
}

} // extern "C"
