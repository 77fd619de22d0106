/*
 * Turns typed text into doubles and doubles into 32-bit integers, reporting bad text by error code
 * and saturating numbers that don't fit.
 */
#include "expr_Parse.h"

#include "expr_IExpression.h"
#include "expr_Utilities.h"
#include "hlib_string.h"

#include <cmath>

namespace Expression {

std::string boundedText(char const* text, uint32 length) {
    if (text == nullptr) return std::string();
    return std::string(text, hlib_strlen(text, length));
}

// Writes number only on success, so on failure the caller's value survives.
uint32 parseNumber(char const* text, uint32 length, double& number) {
    if (text == nullptr) return EXPR_E_ARG;
    const std::string copy = boundedText(text, length);
    uint32 error = 0;
    // The copy is terminated, so the parser never looks past the caller's length.
    const double x = ParameterProc::Utilities::textToDouble(copy.c_str(), length, &error);
    if (HLIB_FAILED(error) || std::isnan(x)) return EXPR_E_ARG;
    number = x;
    return 0;
}

// Passes the buffer on without copying it, so the caller must supply the terminator.
uint32 parseKeptCharacters(char const* terminated, uint32 n, double& number) {
    if (terminated == nullptr) return EXPR_E_ARG;
    uint32 error = 0;
    const double x = ParameterProc::Utilities::textToDouble(terminated, n, &error);
    if (HLIB_FAILED(error) || std::isnan(x)) return EXPR_E_ARG;
    number = x;
    return 0;
}

// Infinity times 0 is NaN although neither factor is.
bool scalesToNaN(double number, double factor) { return std::isnan(number * factor); }

// Halves round away from zero: 2.5 gives 3, -2.5 gives -3. NaN gives 0, and the limits are tested
// before the cast because an out-of-range conversion is undefined.
int32 roundToInt32(double x) {
    if (std::isnan(x)) return 0;
    x = std::round(x);
    if (x <= static_cast<double>(INT32_MIN)) return INT32_MIN;
    if (x >= static_cast<double>(INT32_MAX)) return INT32_MAX;
    return static_cast<int32>(x);
}

uint32 roundToUInt32(double x) { return truncToUInt32(std::round(x)); }

// Drops the fraction, so 2.9 gives 2; roundToUInt32 rounds first and relies on the limits here.
uint32 truncToUInt32(double x) {
    // NaN fails every comparison: it would reach the cast.
    if (std::isnan(x) || x <= 0) return 0;
    if (x >= static_cast<double>(UINT32_MAX)) return UINT32_MAX;
    return static_cast<uint32>(x);
}

}  // namespace Expression
