/*
 * Maps parameter values onto a sorted table and back: clicks step through its entries, while
 * degrees and ratios are computed from a position in the table instead of from the value itself.
 * Apart from text parsing and the plain read and write, each operation first picks a ladder and
 * hands over to DefaultExpression when no ladder has entries. Clicks ask for the ladder of the
 * given fineness; degrees and ratios prefer the fine one. Degrees span the whole ladder, ratios
 * the stretch between the parameter's minimum and maximum.
 */
#include "expr_NumericTableExpression.h"

#include "expr_Parse.h"
#include "expr_TableSearch.h"
#include "expr_Utilities.h"

#include <algorithm>
#include <cmath>
#include <type_traits>

namespace Expression {

namespace {

// The ladder searches, inlined: a ratio needs three of them.
template <typename T>
uint32 nearest(T const* t, uint32 n, T v) {
    return ParameterProc::TableSearch::nearestIndex(t, n, v);
}

template <typename T>
double position(T const* t, uint32 n, T v) {
    return ParameterProc::TableSearch::fractionalIndex(t, n, v);
}

// Whole part of x, kept inside [0, last]; x is never NaN here.
uint32 indexWithin(double x, uint32 last) {
    // The range tests come first because casting a negative or too large double to uint32 is
    // undefined.
    if (!(x > 0)) return 0;
    if (x >= static_cast<double>(last)) return last;
    return static_cast<uint32>(x);
}

}  // namespace

// The tables are kept by pointer, not copied, so they must outlive the object. A null table gets
// count 0, which lets later checks look at the count alone.
template <typename T>
NumericTableExpressionT<T>::NumericTableExpressionT(T const* normal, uint32 normalCount, T const* fine,
                                                    uint32 fineCount, uint32 lowestDegree, uint32 highestDegree)
    : DefaultExpression(lowestDegree, highestDegree),
      m_normal(normal),
      m_normalCount(normal == nullptr ? 0 : normalCount),
      m_fine(fine),
      m_fineCount(fine == nullptr ? 0 : fineCount) {}

// Both branches go through a 32-bit accessor and narrow with a plain cast, so the value must
// already fit T.
template <typename T>
T NumericTableExpressionT<T>::read(HVariant const& v) {
    if constexpr (std::is_signed_v<T>) {
        return static_cast<T>(v.toInt32());
    } else {
        return static_cast<T>(v.toUInt32());
    }
}

template <typename T>
void NumericTableExpressionT<T>::write(HVariant& out, T v) {
    if constexpr (std::is_signed_v<T>) {
        out.setInt32(v);
    } else {
        out.setUInt32(v);
    }
}

// Falls back to the other ladder when the requested one is empty; the count comes out as 0 only
// when both are.
template <typename T>
void NumericTableExpressionT<T>::ladderFor(FinenessOption fineness, T const*& table, uint32& count) const {
    const bool fine = fineness == FINENESS_FINE ? m_fineCount != 0 : m_normalCount == 0;
    table = fine ? m_fine : m_normal;
    count = fine ? m_fineCount : m_normalCount;
}

template <typename T>
void NumericTableExpressionT<T>::positionLadder(T const*& table, uint32& count) const {
    ladderFor(FINENESS_FINE, table, count);
}

template <typename T>
uint32 NumericTableExpressionT<T>::incDec(HVariant& out, HVariant const& value, PrmAttribute const& attr, int delta,
                                          uint32 speed, FinenessOption fineness) const {
    T const* t;
    uint32 n;
    ladderFor(fineness, t, n);
    if (n == 0) return DefaultExpression::incDec(out, value, attr, delta, speed, fineness);
    if (delta == 0) {
        out = value;
        return 0;
    }
    const T v = read(value);
    uint32 start;
    // With one or two entries the value is ignored: a click up counts from the first entry, a
    // click down from the last.
    if (n < 3) {
        start = delta > 0 ? 0 : n - 1;
    } else if (v <= t[0]) {
        start = 0;
    } else if (v >= t[n - 1]) {
        start = n - 1;
    } else {
        // An off-ladder value first moves to its neighbour in the click's direction.
        const uint32 i = static_cast<uint32>(std::lower_bound(t, t + n, v) - t);
        // Ladder 10, 20, 30 and value 14: lower_bound gives i = 1. Upwards the start is 0, so one
        // step lands on 20; downwards it is 1, so one step lands on 10.
        start = t[i] == v || delta < 0 ? i : i - 1;
    }
    const uint32 d = speedToDelta(attr, speed == 0 ? 1 : speed, fineness);
    // The product can need nearly 64 bits, so the sum is taken in 128 and clamped to the ladder
    // before it is narrowed.
    __int128 index = static_cast<__int128>(start) + static_cast<__int128>(d) * delta;
    if (index < 0) index = 0;
    if (index > n - 1) index = n - 1;
    T entry = t[static_cast<uint32>(index)];
    const T mn = read(attr.min);
    const T mx = read(attr.max);
    // The parameter's limits apply after the ladder's, so the result may be a limit that is no
    // entry. The minimum comes last and wins if the two cross.
    if (entry > mx) entry = mx;
    if (entry < mn) entry = mn;
    write(out, entry);
    return 0;
}

template <typename T>
uint32 NumericTableExpressionT<T>::fromText(HVariant& out, char const* text, uint32 length,
                                            PrmAttribute const& attr) const {
    if constexpr (std::is_same_v<T, unsigned int>) {
        double number = 0;
        const uint32 code = parseNumber(text, length, number);
        if (code != 0) return code;
        if (scalesToNaN(number, attr.scaling)) return EXPR_E_ARG;
        // This virtual call applies the concrete rule's own rounding. At scaling 10, a typed
        // 440.06 enters it as 4401, and a negative number as 0.
        return rounding(out, HVariant(roundToUInt32(number * attr.scaling)), attr, FINENESS_FINE);
    } else {
        return DefaultExpression::fromText(out, text, length, attr);
    }
}

template <typename T>
uint32 NumericTableExpressionT<T>::toDegree(uint32& degree, HVariant const& value, PrmAttribute const& attr) const {
    T const* t;
    uint32 n;
    positionLadder(t, n);
    if (n == 0) return DefaultExpression::toDegree(degree, value, attr);
    const uint32 lo = lowestDegree();
    const uint32 hi = highestDegree();
    const int32 v = value.toInt32();
    if (v < attr.min.toInt32()) {
        degree = lo;
    } else if (v > attr.max.toInt32()) {
        degree = hi;
    } else if (n == 1) {
        degree = lo;
    } else {
        const double p = position(t, n, read(value));
        // With degrees 0 to 100, five entries and p = 2 this is 50.5, cut to 50. The single-entry
        // branch above keeps the divisor from being 0.
        degree = static_cast<uint32>(lo + (hi - lo) * p / (n - 1) + 0.5);
    }
    return 0;
}

template <typename T>
uint32 NumericTableExpressionT<T>::fromDegree(HVariant& out, uint32 const& degree, PrmAttribute const& attr) const {
    T const* t;
    uint32 n;
    positionLadder(t, n);
    if (n == 0) return DefaultExpression::fromDegree(out, degree, attr);
    const uint32 lo = lowestDegree();
    const uint32 hi = highestDegree();
    // Tested against lo before subtracting, as the unsigned difference would otherwise wrap.
    const uint32 d = degree < lo ? 0 : (degree < hi ? degree : hi) - lo;
    uint32 index = 0;
    if (hi != lo) {
        const float x = static_cast<float>(n - 1) * (static_cast<float>(d) / static_cast<float>(hi - lo)) + 0.5f;
        index = indexWithin(x, n - 1);
    }
    write(out, t[index]);
    return 0;
}

template <typename T>
uint32 NumericTableExpressionT<T>::toRatio(uint32& ratio, uint32 steps, HVariant const& value,
                                           PrmAttribute const& attr) const {
    T const* t;
    uint32 n;
    positionLadder(t, n);
    if (n == 0) return DefaultExpression::toRatio(ratio, steps, value, attr);
    if (steps == 0) {
        ratio = 0;
        return EXPR_E_ARG;
    }
    const double p0 = position(t, n, read(attr.min));
    const double p1 = position(t, n, read(attr.max));
    const double span = p1 - p0 + 1;
    const double i = nearest(t, n, read(value));
    // If minimum and maximum share a position the divisor becomes 1 instead of 0. With p0 = 2, p1
    // = 6 and i = 3, r is 0.25, which 101 steps turn into ratio 25.
    const double r = (i > p0 ? i - p0 : 0.0) / (span <= 1 ? 1.0 : span - 1);
    // r is at most n - 1, so the product stays far inside 64 bits; the cast takes the whole part.
    const uint64 x = static_cast<uint64>((steps - 1.0) * r + 0.5);
    ratio = x >= steps ? steps : static_cast<uint32>(x);
    return 0;
}

template <typename T>
uint32 NumericTableExpressionT<T>::fromRatio(HVariant& out, uint32 const& ratio, uint32 steps,
                                             PrmAttribute const& attr) const {
    T const* t;
    uint32 n;
    positionLadder(t, n);
    if (n == 0) return DefaultExpression::fromRatio(out, ratio, steps, attr);
    // The scale runs from 0 to steps - 1, so fewer than two steps would leave nothing to divide
    // by.
    if (steps < 2) return EXPR_E_ARG;
    const double p0 = position(t, n, read(attr.min));
    const double p1 = position(t, n, read(attr.max));
    // Reverses toRatio: ratio 25 of 101 steps between positions 2 and 6 gives 1 + 2 + 0.5, so
    // entry 3.
    const double x = (p1 - p0) * ratio / (steps - 1.0) + p0 + 0.5;
    write(out, t[indexWithin(x, n - 1)]);
    return 0;
}

template <typename T>
uint32 NumericTableExpressionT<T>::getResolution(PrmAttribute const& attr, FinenessOption fineness) const {
    T const* t;
    uint32 n;
    ladderFor(fineness, t, n);
    return n == 0 ? DefaultExpression::getResolution(attr, fineness) : n;
}

// The members are defined in this source file and the header declares these instances extern, so a
// new element type needs a line in both places to link.
template class NumericTableExpressionT<int>;
template class NumericTableExpressionT<unsigned int>;
template class NumericTableExpressionT<unsigned short>;
template class NumericTableExpressionT<short>;

}  // namespace Expression
