/*
 * Supplies the number-to-text, text-to-number, table lookup and grid rounding helpers that the
 * expression classes build on. The typed public functions are mostly thin wrappers: they pass
 * their type's limits to one shared template or function, so a change in the shared part reaches
 * several types. Text writers return 0 when they refuse a call, whereas textToDouble reports
 * through an optional error word. Nothing is kept between calls.
 */
#include "expr_Utilities.h"

#include "expr_Prefix.h"
#include "expr_TableSearch.h"
#include "hlib_ctype.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <type_traits>

namespace ParameterProc {

// The sign takes three bytes, so text lengths count bytes and not visible characters.
char const Utilities::Infty[] = "\xE2\x88\x9E";
char const Utilities::PlusMinus[] = "\xC2\xB1";
// The order must match the index that selectPrefix returns, because doubleToText uses it directly
// as a subscript. The blank holds the place between m and k, where the factor is 1.
char const Utilities::unit[] = "yzafpnum kMGTPEZY";

namespace {

// Exact powers of ten for the decimal counts the text functions accept.
constexpr double kPow10[] = {1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8, 1e9};

using Expression::putText;
using TableSearch::fractionalIndex;
using TableSearch::nearestIndex;

// Common writer for the four integer widths; int64 holds the full range of each. The decimals
// shift the point instead of adding precision: 1234 with 2 decimals prints "12.34".
uint32 intToText(char* buffer, uint32 capacity, int64 value, uint32 decimals, uint32 minCapacity,
                 uint32 maxDecimals, bool negInfinite, bool posInfinite) {
    // maxDecimals also guards the subscript into kPow10, whose last entry is for 9. A buffer below
    // minCapacity is refused even if this particular number would fit.
    if (buffer == nullptr || capacity < minCapacity || decimals > maxDecimals) return 0;
    char text[48];
    int n;
    if (negInfinite) {
        n = std::snprintf(text, sizeof text, "-%s", Utilities::Infty);
    } else if (posInfinite) {
        n = std::snprintf(text, sizeof text, "%s", Utilities::Infty);
    } else if (decimals == 0) {
        n = std::snprintf(text, sizeof text, "%lld", static_cast<long long>(value));
    } else {
        n = std::snprintf(text, sizeof text, "%.*f", static_cast<int>(decimals),
                          static_cast<double>(value) / kPow10[decimals]);
    }
    return putText(buffer, capacity, text, static_cast<size_t>(n));
}

// Case matters: m is a thousandth and M a million. 0.0 marks a letter that is no prefix, which
// textToDouble treats as an error.
double prefixFactor(char c) {
    switch (c) {
        case 'y': return 1e-24;
        case 'z': return 1e-21;
        case 'a': return 1e-18;
        case 'f': return 1e-15;
        case 'p': return 1e-12;
        case 'n': return 1e-9;
        case 'u': return 1e-6;
        case 'm': return 1e-3;
        case 'k': return 1e3;
        case 'M': return 1e6;
        case 'G': return 1e9;
        case 'T': return 1e12;
        case 'P': return 1e15;
        case 'E': return 1e18;
        case 'Z': return 1e21;
        case 'Y': return 1e24;
        default: return 0.0;
    }
}

inline bool isBlank(char c) { return c == ' ' || c == '\t'; }

int compareUpper(char const* a, char const* b, uint32 n) {
    // Unlike strcmp, a null argument, a zero count and two empty strings all answer 1, so "equal"
    // implies that something was compared.
    if (a == nullptr || b == nullptr || n == 0) return 1;
    if (*a == '\0' && *b == '\0') return 1;
    for (uint32 i = 0; i < n; ++i) {
        const int ca = hlib_toupper(static_cast<unsigned char>(a[i]));
        const int cb = hlib_toupper(static_cast<unsigned char>(b[i]));
        if (ca != cb) return ca < cb ? -1 : 1;
        // Both characters are the same here, so a NUL ends both strings. Stopping keeps the loop
        // from reading past them when n is larger, as in _strcmpi.
        if (ca == 0) break;
    }
    return 0;
}

// Returns the table entry nearest to the value. An empty or null table gives 0, which need not be
// an entry of the caller's table.
template <typename T>
T roundToTable(T const* t, uint32 count, T value) {
    if (t == nullptr || count == 0) return T(0);
    return t[nearestIndex(t, count, value)];
}

// Grid points are multiples of the step counted from 0, not from minimum, and the two limits are
// valid results even off the grid. With 5 to 100 in steps of 10, 12 gives 10, 15 is a tie and
// gives 20, and 7 gives 5, because the limit replaces the grid point 0.
template <typename T>
T roundToGrid(T minimum, T maximum, T step, T value) {
    if (value <= minimum) return minimum;
    if (value >= maximum) return maximum;
    // The work is done in 64 bits because grid + s can pass the largest value of T before it is
    // cut to maximum.
    const int64 v = value;
    const int64 s = step == 0 ? 1 : static_cast<int64>(step);
    const int64 grid = v - v % s;
    const int64 lower = grid < minimum ? static_cast<int64>(minimum) : grid;
    const int64 upper = grid + s > maximum ? static_cast<int64>(maximum) : grid + s;
    return static_cast<T>(v - lower < upper - v ? lower : upper);
}

}  // namespace

int Utilities::_strcmpi(char const* a, char const* b) { return compareUpper(a, b, 0xFFFFFFFFu); }

int Utilities::_strncmpi(char const* a, char const* b, uint32 n) { return compareUpper(a, b, n); }

char const* Utilities::removeHeadSpace(char const* text, uint32 length) {
    if (text == nullptr || length == 0) return nullptr;
    for (uint32 i = 0; i < length; ++i) {
        if (text[i] == '\0') return nullptr;
        if (!hlib_isspace(static_cast<unsigned char>(text[i]))) return text + i;
    }
    // Reached when the whole length is blank without a NUL. The pointer is one past the given
    // range, so a caller may read it only if its text continues there.
    return text + length;
}

// 13 bytes fit the longest result, such as "-2.147483647" with its NUL. The two extreme ints stand
// for minus and plus infinity, so they never appear as digits.
uint32 Utilities::sintToText(char* buffer, uint32 capacity, int value, uint32 decimals) {
    return intToText(buffer, capacity, value, decimals, 13, 9, value == INT32_MIN, value == INT32_MAX);
}

// Without a sign one byte less is enough: "4.294967294" and the NUL make 12. The largest value
// prints as infinity.
uint32 Utilities::uintToText(char* buffer, uint32 capacity, unsigned value, uint32 decimals) {
    return intToText(buffer, capacity, value, decimals, 12, 9, false, value == UINT32_MAX);
}

// The 16-bit versions allow at most 4 decimals, which keeps their buffers small: "-3.2767" needs 8
// bytes, and the unsigned "6.5534" needs 7.
uint32 Utilities::sint16ToText(char* buffer, uint32 capacity, short value, uint32 decimals) {
    return intToText(buffer, capacity, value, decimals, 8, 4, value == INT16_MIN, value == INT16_MAX);
}

uint32 Utilities::uint16ToText(char* buffer, uint32 capacity, unsigned short value, uint32 decimals) {
    return intToText(buffer, capacity, value, decimals, 7, 4, false, value == UINT16_MAX);
}

// Prints about three significant digits with a prefix letter. The format follows the scaled
// magnitude: 12.345 with prefix k becomes "12.3k", while 1.2345 would become "1.23k". A magnitude
// for which selectPrefix gives a negative index is shown as zero, without a sign.
uint32 Utilities::doubleToText(char* buffer, uint32 capacity, double value) {
    if (buffer == nullptr || capacity < 7) return 0;
    static constexpr char kZero[] = "0.00";
    if (value == 0) return putText(buffer, capacity, kZero, sizeof kZero - 1);
    int index;
    const double a = Expression::selectPrefix(std::fabs(value), index);
    if (index < 0) return putText(buffer, capacity, kZero, sizeof kZero - 1);
    char text[64];
    size_t n = 0;
    if (value < 0) text[n++] = '-';
    if (index >= Expression::PREFIX_INFINITE) {
        std::memcpy(text + n, Infty, sizeof Infty);
        n += sizeof Infty - 1;
    } else {
        char const* format = a >= 100 ? "%3.0f" : a >= 10 ? "%4.1f" : "%4.2f";
        n += static_cast<size_t>(std::snprintf(text + n, sizeof text - n, format, a));
        if (index != Expression::PREFIX_NONE) text[n++] = unit[index];
        text[n] = '\0';
    }
    return putText(buffer, capacity, text, n);
}

// Reads a number with an optional prefix letter, ignoring blanks: "2.5 k" gives 2500. The error
// word is written on a parse failure and not cleared on success, so the caller must preset it. A
// null text, or one holding nothing but blanks, gives 0 without setting it.
double Utilities::textToDouble(char const* text, uint32 length, uint32* error) {
    if (text == nullptr) return 0.0;
    if (length == 0) {
        if (error != nullptr) *error = TEXT_E_PARSE;
        return 0.0;
    }
    // The work buffer holds the non-blank characters that will be copied, never more than the text has.
    uint64 kept = 0;
    // The count is tested first, so a text of exactly length kept characters is never read past.
    for (char const* p = text; kept < length && *p != '\0'; ++p) {
        if (!isBlank(*p)) ++kept;
    }
    char small[64];
    std::string large;
    char* work = small;
    // Up to 63 characters and the NUL fit on the stack; longer texts go to the string, sized with
    // one extra byte for the NUL.
    if (kept >= sizeof small) {
        large.assign(static_cast<size_t>(kept) + 1, '\0');
        work = large.data();
    }
    uint64 n = 0;
    for (char const* p = text; n < kept && *p != '\0'; ++p) {
        if (!isBlank(*p)) work[n++] = *p;
    }
    work[n] = '\0';

    double number = 0.0;
    char letter = 0;
    char extra = 0;
    const int converted = std::sscanf(work, "%lf %c %c", &number, &letter, &extra);
    if (converted == EOF) return 0.0;
    if (converted == 1) return number;
    if (converted == 2) {
        const double factor = prefixFactor(letter);
        if (factor != 0.0) return number * factor;
    }
    // Three cases end here: no leading number, an unknown letter, or something after the letter.
    if (error != nullptr) *error = TEXT_E_PARSE;
    return 0.0;
}

uint32 Utilities::indexOfUInt16(unsigned short const* t, uint32 count, unsigned short v) { return nearestIndex(t, count, v); }
uint32 Utilities::indexOfSInt16(short const* t, uint32 count, short v) { return nearestIndex(t, count, v); }
uint32 Utilities::indexOfUInt(unsigned const* t, uint32 count, unsigned v) { return nearestIndex(t, count, v); }
uint32 Utilities::indexOfSInt(int const* t, uint32 count, int v) { return nearestIndex(t, count, v); }

uint32 Utilities::indexOfFloat(float const* t, uint32 count, float v) {
    const double p = fractionalIndex(t, count, v);
    // Written as a negated test because a comparison with NaN is false; p < 0 would let NaN reach
    // the cast.
    if (!(p >= 0.0)) return 0;  // NaN
    // Halves round up, so position 2.5 gives 3. The limit to the last index is applied before the
    // cast, and an empty table gives 0.
    const double whole = std::trunc(p + 0.5);
    const double last = count == 0 ? 0.0 : static_cast<double>(count - 1);
    return static_cast<uint32>(whole > last ? last : whole);
}

double Utilities::indexOfUInt16DP(unsigned short const* t, uint32 count, unsigned short v) { return fractionalIndex(t, count, v); }
double Utilities::indexOfSInt16DP(short const* t, uint32 count, short v) { return fractionalIndex(t, count, v); }
double Utilities::indexOfUIntDP(unsigned const* t, uint32 count, unsigned v) { return fractionalIndex(t, count, v); }
double Utilities::indexOfSIntDP(int const* t, uint32 count, int v) { return fractionalIndex(t, count, v); }
double Utilities::indexOfFloatDP(float const* t, uint32 count, float v) { return fractionalIndex(t, count, v); }

unsigned short Utilities::roundUInt16(unsigned short const* t, uint32 count, unsigned short v) { return roundToTable(t, count, v); }
short Utilities::roundSInt16(short const* t, uint32 count, short v) { return roundToTable(t, count, v); }
unsigned Utilities::roundUInt(unsigned const* t, uint32 count, unsigned v) { return roundToTable(t, count, v); }
int Utilities::roundSInt(int const* t, uint32 count, int v) { return roundToTable(t, count, v); }

float Utilities::roundFloat(float const* t, uint32 count, float v) {
    if (t == nullptr || count == 0) return 0.0f;
    return t[indexOfFloat(t, count, v)];
}

// These overloads take minimum, maximum, step and value, in contrast to the table versions of the
// same name, and use the zero-based grid of roundToGrid.
unsigned short Utilities::roundUInt16(unsigned short mn, unsigned short mx, unsigned short s, unsigned short v) {
    return roundToGrid(mn, mx, s, v);
}
short Utilities::roundSInt16(short mn, short mx, short s, short v) { return roundToGrid(mn, mx, s, v); }
unsigned Utilities::roundUInt(unsigned mn, unsigned mx, unsigned s, unsigned v) { return roundToGrid(mn, mx, s, v); }
int Utilities::roundSInt(int mn, int mx, int s, int v) { return roundToGrid(mn, mx, s, v); }

// Same scheme as roundToGrid in single precision: from 0 to 1 in steps of 0.25, 0.3 gives 0.25 and
// 0.9 gives 1. A step of 0 counts as 1 to avoid dividing by zero.
float Utilities::roundFloat(float mn, float mx, float s, float v) {
    if (v <= mn) return mn;
    if (v >= mx) return mx;
    const float step = s == 0.0f ? 1.0f : s;
    const float grid = std::trunc(v / step) * step;
    const float lower = grid < mn ? mn : grid;
    const float upper = grid + step > mx ? mx : grid + step;
    return v - lower < upper - v ? lower : upper;
}

}  // namespace ParameterProc
