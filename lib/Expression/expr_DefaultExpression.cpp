/*
 * Converts a parameter's stored 32-bit value to and from text, a control's angle and a position
 * among a number of steps, and moves it by clicks. The limits, step, scaling and unit come with
 * each call in a PrmAttribute; the object itself holds only the two ends of its angle sweep. A
 * click goes from getResolution through speedToDelta into incDec, whose target then passes through
 * rounding to be clamped and snapped. The conversions return 0 or an EXPR_E code, and several
 * write a usable fallback along with the error. Value tables are not supported here, and colours
 * come out as 0.
 */
#include "expr_DefaultExpression.h"

#include "expr_Parse.h"
#include "expr_Prefix.h"
#include "expr_Utilities.h"
#include "hlib_string.h"

#include <cmath>
#include <cstdio>
#include <cstring>

namespace Expression {

// Indexed by speed minus one in speedToDelta. Larger entries pull the divisor from the full
// resolution down towards 10, which makes a click bigger.
double const resolutionRateTable[10] = {
    0.0,         0.516251755, 0.635580464, 0.717790849, 0.782491337,
    0.836666812, 0.883704193, 0.925530964, 0.963359838, 0.998008623,
};

namespace {

using ParameterProc::Utilities;
typedef __int128 int128;

// Arithmetic on stored values runs in 64 bits (128 where two 32-bit spans multiply), so wide ranges
// never overflow; results that leave 32 bits wrap through a signed 64-bit integer.
inline int64 reading(HVariant const& v) { return v.toInt32(); }

inline uint32 wrapToU32(int128 x) { return static_cast<uint32>(static_cast<int64>(x)); }

// Operands this small keep 2 * num + den inside 64 bits, where the quotient is the same and the
// division is a single instruction instead of a library call (a fade tick makes three per element).
inline bool fitsNarrow(int128 num, int128 den) {
    // With both operands below 2^61 in size, 2 * num + den stays below 3 * 2^61, which is less
    // than 2^63.
    constexpr int128 kLimit = int128(1) << 61;
    return num < kLimit && num > -kLimit && den < kLimit && den > -kLimit;
}

// The whole part (toward zero) of num / den + 1/2; den != 0.
inline int128 wholePartOfHalfUp(int128 num, int128 den) {
    // Because the division truncates, this differs from roundHalfAway below zero: -7/4 is -1.75,
    // plus 1/2 is -1.25, and the result is -1, not -2.
    if (fitsNarrow(num, den)) {
        auto const n = static_cast<int64>(num);
        auto const d = static_cast<int64>(den);
        return (2 * n + d) / (2 * d);
    }
    return (2 * num + den) / (2 * den);
}

// num / den rounded half away from zero; den > 0.
inline int128 roundHalfAway(int128 num, int128 den) {
    if (fitsNarrow(num, den)) {
        auto const n = static_cast<int64>(num);
        auto const d = static_cast<int64>(den);
        // Negative numbers are mirrored, rounded as positive ones and negated again: -5/2 gives
        // (10 + 2) / 4 = 3, so -3.
        return n >= 0 ? (2 * n + d) / (2 * d) : -((-2 * n + d) / (2 * d));
    }
    return num >= 0 ? (2 * num + den) / (2 * den) : -((-2 * num + den) / (2 * den));
}

// Only the first unitLength characters of the unit count, so a prefix longer than that cannot
// match.
bool startsWith(PrmAttribute const& attr, char const* prefix) {
    const size_t n = std::strlen(prefix);
    return attr.unitLength >= n && std::strncmp(attr.unit, prefix, n) == 0;
}

// Only the start of the unit is looked at, so "ms" selects MODE_MILLI just as "m" does. fromText
// tests the same prefixes and has to stay in step.
uint32 modeOf(PrmAttribute const& attr) {
    if (startsWith(attr, ":1")) return DefaultExpression::MODE_RATIO;
    if (startsWith(attr, "m")) return DefaultExpression::MODE_MILLI;
    return DefaultExpression::MODE_PLAIN;
}

}  // namespace

// The ends may come in either order. Sorting them keeps the unsigned difference highest - lowest
// from wrapping in the angle conversions.
DefaultExpression::DefaultExpression(uint32 a, uint32 b)
    : m_lowestDegree(a < b ? a : b), m_highestDegree(a < b ? b : a) {}

DefaultExpression::~DefaultExpression() = default;

// Snaps a value to the nearest multiple of the step. Outside the range, out still receives the
// nearer limit, together with EXPR_E_RANGE.
uint32 DefaultExpression::rounding(HVariant& out, HVariant const& value, PrmAttribute const& attr,
                                   FinenessOption) const {
    const int64 v = reading(value);
    const int64 mn = reading(attr.min);
    const int64 mx = reading(attr.max);
    if (v < mn) {
        out.setInt32(static_cast<int32>(mn));
        return EXPR_E_RANGE;
    }
    if (v > mx) {
        out.setInt32(static_cast<int32>(mx));
        return EXPR_E_RANGE;
    }
    int64 s = reading(attr.step);
    if (s < 0) s = -s;
    if (s == 0) s = 1;
    // The grid counts from zero, not from min.
    int64 lower, upper;
    // The remainder truncates toward zero, so each sign needs its own branch: -7 with step 5 lies
    // between -10 and -5.
    if (v >= 0) {
        lower = v - v % s;
        upper = lower + s;
    } else {
        upper = v + (-v) % s;
        lower = upper - s;
    }
    // The limits act as grid points of their own, and a tie goes up. With max 12 and step 5, the
    // value 11 lies between 10 and 12 and becomes 12.
    if (lower < mn) lower = mn;
    if (upper > mx) upper = mx;
    out.setInt32(static_cast<int32>(v - lower < upper - v ? lower : upper));
    return 0;
}

uint32 DefaultExpression::incDec(HVariant& out, HVariant const& value, PrmAttribute const& attr, int delta,
                                 uint32 speed, FinenessOption fineness) const {
    const int64 v = reading(value);
    const int64 mn = reading(attr.min);
    int64 s = reading(attr.step);
    if (s == 0) s = 1;
    // An off-grid value first moves to the neighbouring grid point in the click's direction.
    double p = static_cast<double>(v - mn) / static_cast<double>(s);
    // With min 0 and step 5, the value 7 is at 1.4. One click up starts from 1 and reaches 10; one
    // click down starts from 2 and reaches 5. This position counts from min, whereas rounding
    // afterwards snaps to multiples counted from zero.
    p = delta > 0 ? std::floor(p) : std::ceil(p);
    const uint32 d = speedToDelta(attr, speed, fineness);
    // 128 bits, because delta, d and the step multiplied together can exceed 64.
    const int128 moved = (static_cast<int128>(delta) * d + static_cast<int64>(p)) * s + mn;
    int32 target;
    bool beyond = true;
    if (moved > INT32_MAX) {
        target = INT32_MAX;
    } else if (moved < INT32_MIN) {
        target = INT32_MIN;
    } else {
        target = static_cast<int32>(moved);
        beyond = false;
    }
    const uint32 result = rounding(out, HVariant(target), attr, fineness);
    // A target past every 32-bit value lies outside any range, even one that ends at that limit.
    return beyond && result == 0 ? EXPR_E_RANGE : result;
}

uint32 DefaultExpression::getLength(uint32& length, HVariant const& value, PrmAttribute const& attr,
                                    uint16 format) const {
    // The length comes from a full conversion into a scratch buffer, so toText's errors and the
    // 255-byte limit apply here as well.
    char buffer[255];
    return toText(buffer, length, sizeof buffer, value, attr, format);
}

uint32 DefaultExpression::toText(char* buffer, uint32& length, uint32 capacity, HVariant const& value,
                                 PrmAttribute const& attr, uint16 format) const {
    length = 0;
    const int64 v = reading(value);
    // Checked before the buffer and the value's type, so a range error takes precedence over the
    // others.
    if (v < reading(attr.min) || v > reading(attr.max)) return EXPR_E_RANGE;
    if (buffer == nullptr) return EXPR_E_BUFFER;
    if (value.getType() == HVariant::STR) {
        // Without this check, capacity - 1 below would wrap to a huge limit.
        if (capacity == 0) return EXPR_E_BUFFER;
        char const* text = value.toString();
        const uint32 n = text == nullptr ? 0 : hlib_strlen(text, capacity - 1);
        std::memcpy(buffer, text == nullptr ? "" : text, n);
        buffer[n] = '\0';
        return 0;
    }
    if (value.getType() == HVariant::BIN) return EXPR_E_RANGE;

    uint32 decimals = 0;
    // Counts how often the scaling divides by ten: 100 gives 2 decimals, while 0 and 1 give none.
    for (uint32 scaling = attr.scaling; scaling >= 10; scaling /= 10) ++decimals;
    length = sintToText(buffer, capacity, static_cast<int>(v), decimals, modeOf(attr));
    if (length == 0) return EXPR_E_BUFFER;

    if (format & FORMAT_WITH_UNIT) {
        const uint32 unitLength =
            attr.unitLength < PrmAttribute::kUnitCapacity ? attr.unitLength : PrmAttribute::kUnitCapacity - 1;
        // One byte must stay free after the unit: a 5-byte number, NUL included, with a 2-byte
        // unit needs a capacity of 8.
        if (length + unitLength >= capacity) return EXPR_E_BUFFER;
        // The unit follows the number's NUL without one of its own; length covers both.
        std::memcpy(buffer + length, attr.unit, unitLength);
        length += unitLength;
    }
    return 0;
}

uint32 DefaultExpression::fromText(HVariant& out, char const* text, uint32 length, PrmAttribute const& attr) const {
    if (text == nullptr) return EXPR_E_ARG;
    // A terminated copy: the parser, whose count skips blanks, never reads past the given length.
    const std::string typed = boundedText(text, length);
    char const* start = Utilities::removeHeadSpace(typed.c_str(), static_cast<uint32>(typed.size()));
    if (start == nullptr) return EXPR_E_ARG;
    uint32 n = static_cast<uint32>(std::strlen(start));
    if (n == 0) return EXPR_E_ARG;
    const bool ratio = startsWith(attr, ":1");
    if (ratio) {
        char const* colon = static_cast<char const*>(std::memchr(start, ':', n));
        // Only the part before the colon is parsed, so "4:1" reads as 4.
        if (colon != nullptr) n = static_cast<uint32>(colon - start);
    }
    double number = 0;
    if (parseKeptCharacters(start, n, number) != 0) return EXPR_E_ARG;
    // A NaN would pass both comparisons of the clamp below and reach the integer cast, which is
    // undefined for it.
    if (scalesToNaN(number, attr.scaling)) return EXPR_E_ARG;

    // The text is multiplied up to the stored integer: "1.5" with scaling 10 gives 15, and with a
    // unit starting with "m" 15000. A number beyond the limits is clamped and still returns 0,
    // unlike in rounding.
    double x = number * attr.scaling;
    if (startsWith(attr, "m")) x *= 1000;
    x = std::round(x);
    // Clamped in double, so an infinity lands on a bound.
    const double mn = static_cast<double>(reading(attr.min));
    const double mx = static_cast<double>(reading(attr.max));
    if (x < mn) x = mn;
    if (x > mx) x = mx;
    out.setInt32(static_cast<int32>(x));
    return 0;
}

uint32 DefaultExpression::toDegree(uint32& degree, HVariant const& value, PrmAttribute const& attr) const {
    const int64 mn = reading(attr.min);
    const int64 mx = reading(attr.max);
    if (mx == mn) return EXPR_E_ARG;
    // The unsigned difference holds even the full 32-bit range, 4294967295, without a sign.
    const int128 span = static_cast<uint32>(static_cast<uint32>(mx) - static_cast<uint32>(mn));
    // With a sweep of 30 to 330 and a range of 0 to 100, the value 50 gives (30 * 100 + 300 * 50)
    // / 100 = 180. The value is not clamped, so one outside the range lands outside the sweep.
    const int128 num = static_cast<int128>(m_lowestDegree) * span +
                       static_cast<int128>(m_highestDegree - m_lowestDegree) * (reading(value) - mn);
    degree = wrapToU32(wholePartOfHalfUp(num, span));
    return 0;
}

uint32 DefaultExpression::fromDegree(HVariant& out, uint32 const& degree, PrmAttribute const& attr) const {
    const int64 mn = reading(attr.min);
    const int64 mx = reading(attr.max);
    if (degree < m_lowestDegree) {
        out.setInt32(static_cast<int32>(mn));
        return 0;
    }
    if (degree > m_highestDegree) {
        out.setInt32(static_cast<int32>(mx));
        return 0;
    }
    // Only a degree equal to both ends gets this far when they coincide, and the sweep of 0 could
    // not divide.
    if (m_highestDegree == m_lowestDegree) return EXPR_E_ARG;
    const int128 sweep = m_highestDegree - m_lowestDegree;
    const int128 num = static_cast<int128>(mn) * sweep + static_cast<int128>(mx - mn) * (degree - m_lowestDegree);
    // The whole signed result is truncated, not its distance from min: with a sweep of 30 to 330
    // and a range of -100 to 100, degree 32 gives -98.67 and so -98.
    out.setInt32(static_cast<int32>(num / sweep));  // toward zero
    return 0;
}

uint32 DefaultExpression::toRatio(uint32& ratio, uint32 steps, HVariant const& value, PrmAttribute const& attr) const {
    const int64 mn = reading(attr.min);
    const int64 mx = reading(attr.max);
    if (mx == mn || steps == 0) {
        ratio = 0;
        return EXPR_E_ARG;
    }
    // steps counts positions, so the result runs from 0 to steps - 1: with 11 steps over 0 to 100,
    // the value 50 gives 5.
    const int128 num = static_cast<int128>(steps - 1) * (reading(value) - mn);
    ratio = wrapToU32(wholePartOfHalfUp(num, mx - mn));
    return 0;
}

uint32 DefaultExpression::fromRatio(HVariant& out, uint32 const& ratio, uint32 steps, PrmAttribute const& attr) const {
    // Fewer than two positions leave no interval to divide by, and 0 steps would wrap steps - 1.
    if (steps < 2) {
        out.setInt32(0);
        return EXPR_E_ARG;
    }
    const int64 mn = reading(attr.min);
    const int64 mx = reading(attr.max);
    // A position at or past the last one answers max exactly, so only inner positions are
    // interpolated: position 1 of 3 over 0 to 5 is 2.5, which becomes 3.
    if (ratio >= steps - 1) {
        out.setInt32(static_cast<int32>(mx));
        return 0;
    }
    const int128 last = steps - 1;
    const int128 num = static_cast<int128>(mn) * last + static_cast<int128>(mx - mn) * ratio;
    out.setInt32(static_cast<int32>(roundHalfAway(num, last)));
    return 0;
}

uint32 DefaultExpression::toIndicator(ColorFormat* colours, uint32 count, HVariant const&) const {
    // An empty request succeeds even with a null array, so this has to come before the pointer
    // check.
    if (count == 0) return 0;
    if (colours == nullptr) return EXPR_E_ARG;
    for (uint32 i = 0; i < count; ++i) colours[i] = 0;
    return 0;
}

uint32 DefaultExpression::toColor(ColorFormat& colour, HVariant const&) const {
    colour = 0;
    return 0;
}

// Like the three table methods after it, this sets its result to zero before refusing, so a caller
// that ignores the error reads a defined value.
uint32 DefaultExpression::getTableNum(uint32& count, uint32*, uint16) const {
    count = 0;
    return EXPR_E_UNSUPPORTED;
}

uint32 DefaultExpression::getTableText(char*, uint32& length, uint32, uint32, uint16) const {
    length = 0;
    return EXPR_E_UNSUPPORTED;
}

uint32 DefaultExpression::indexToValue(HVariant& out, uint32, PrmAttribute const&) const {
    out.setInt32(0);
    return EXPR_E_UNSUPPORTED;
}

uint32 DefaultExpression::valueToIndex(uint32& index, HVariant const&, PrmAttribute const&) const {
    index = 0;
    return EXPR_E_UNSUPPORTED;
}

// The number of whole steps between min and max, at least 1, so callers can divide by it. A step
// of 0 also answers 1.
uint32 DefaultExpression::getResolution(PrmAttribute const& attr, FinenessOption) const {
    const int64 s = reading(attr.step);
    if (s == 0) return 1;
    int64 n = (reading(attr.max) - reading(attr.min)) / s;
    if (n < 0) n = -n;
    return n == 0 ? 1 : static_cast<uint32>(n);
}

uint32 DefaultExpression::speedToDelta(PrmAttribute const& attr, uint32 speed, FinenessOption fineness) const {
    const uint32 i = (speed == 0 ? 1 : speed > 10 ? 10 : speed) - 1;
    const uint32 res = getResolution(attr, fineness);
    // Below 11 steps even the fastest click moves one step; beyond this point res - 10 is
    // positive.
    if (res < 11) return 1;
    // With 1000 steps, speed 1 keeps the divisor at 1000 and moves 1 step; speed 5 gives 225 and 4
    // steps; speed 10 gives 12 and 83 steps.
    const double x = std::trunc(res - (res - 10.0) * resolutionRateTable[i] + 0.5);
    // Keeping the divisor between 10 and res limits a click to at least one step and at most a
    // tenth of the range.
    const uint64 divisor = x < 10 ? 10 : (x > res ? res : static_cast<uint64>(x));
    return static_cast<uint32>(res / divisor);
}

uint32 DefaultExpression::sintToText(char* buffer, uint32 capacity, int v, uint32 decimals, uint32 mode) {
    uint32 length = Utilities::sintToText(buffer, capacity, v, decimals);
    // The two extreme integers keep the text from Utilities without a suffix.
    if (length == 0 || v == INT32_MIN || v == INT32_MAX) return length;
    char const* suffix = mode == MODE_MILLI ? "m" : mode == MODE_RATIO ? ":1" : "";
    const uint32 extra = static_cast<uint32>(std::strlen(suffix));
    if (extra == 0) return length;
    if (length + extra > capacity) {
        buffer[0] = '\0';
        return 0;
    }
    // The length counts the NUL, so the suffix starts on top of it and brings its own: "1.5" has
    // length 4, and "1.5m" has 5.
    std::memcpy(buffer + length - 1, suffix, extra + 1);
    return length + extra;
}

uint32 DefaultExpression::doubleToText(char* buffer, uint32 capacity, double v, uint32 noPrefix) {
    if (buffer == nullptr || capacity < 7) return 0;
    int index = PREFIX_NONE;
    double a = std::fabs(v);
    if (v != 0 && noPrefix == 0) {
        a = selectPrefix(a, index);
        // A negative index means the magnitude is below the prefixes, and the sign is dropped with
        // it.
        if (index < 0) return putText(buffer, capacity, "0.00", 4);
    }
    char text[64];
    size_t n = 0;
    if (v < 0) text[n++] = '-';
    if (index >= PREFIX_INFINITE) {
        std::memcpy(text + n, Infty, sizeof Infty - 1);
        n += sizeof Infty - 1;
    } else {
        char const* format = "%3.1f";
        // Shows as many decimals as the value needs, from one to three: 1.5 prints "1.5", 1.25
        // prints "1.25" and 1.234 prints "1.234".
        if (std::fmod(std::round(1000 * a), 10) != 0) {
            format = "%3.3f";
        } else if (std::fmod(std::round(100 * a), 10) != 0) {
            format = "%3.2f";
        }
        const int w = std::snprintf(text + n, sizeof text - n, format, a);
        // Leaves room for a prefix character. A huge value printed without a prefix, such as
        // 1e100, does not fit and gives an empty text and 0.
        if (w < 0 || static_cast<size_t>(w) + 2 >= sizeof text - n) {
            buffer[0] = '\0';
            return 0;
        }
        n += static_cast<size_t>(w);
        if (index != PREFIX_NONE) text[n++] = unit[index];
    }
    return putText(buffer, capacity, text, n);
}

}  // namespace Expression
