// Nearest entry and fractional position of a value in a table sorted in increasing order; shared by
// the utilities and, inlined, by the ladder rules.
#ifndef EXPR_TABLESEARCH_H
#define EXPR_TABLESEARCH_H

#include "hlib_defs.h"

#include <type_traits>

namespace ParameterProc {
namespace TableSearch {

// Binary search that keeps t[lo] < value < t[hi]; true with lo set when an entry equals the value.
// Called with t[0] < value < t[count - 1] (count >= 2), or a NaN value, which ends at lo 0, hi 1.
template <typename T>
inline bool enclose(T const* t, uint32 count, T value, uint32& lo, uint32& hi) {
    if (count < 2) {
        lo = hi = 0;
        return false;
    }
    // The first entry not below the value among t[1] .. t[count - 1]; a fixed number of halvings
    // with a conditional move, so a knob sweep costs no mispredicted branches.
    T const* base = t + 1;
    uint32 n = count - 1;
    while (n > 1) {
        const uint32 half = n / 2;
        base = base[half - 1] < value ? base + half : base;
        n -= half;
    }
    const uint32 i = static_cast<uint32>(base - t);
    if (t[i] == value) {
        lo = i;
        return true;
    }
    lo = i - 1;
    hi = i;
    return false;
}

template <typename T>
inline uint32 nearestIndex(T const* t, uint32 count, T value) {
    if (t == nullptr || count == 0) return 0;
    if (value <= t[0]) return 0;
    if (value >= t[count - 1]) return count - 1;
    uint32 lo, hi;
    if (enclose(t, count, value, lo, hi)) return lo;
    if constexpr (std::is_integral_v<T>) {
        // value > (t[lo] + t[hi]) / 2, exact in 64 bits as it is in double for 32-bit entries.
        return 2 * static_cast<int64>(value) > static_cast<int64>(t[lo]) + static_cast<int64>(t[hi]) ? hi : lo;
    } else {
        const double mean = (static_cast<double>(t[lo]) + static_cast<double>(t[hi])) / 2.0;
        return static_cast<double>(value) > mean ? hi : lo;
    }
}

template <typename T>
inline double fractionalIndex(T const* t, uint32 count, T value) {
    if (t == nullptr || count == 0) return 0.0;
    if (value <= t[0]) return 0.0;
    if (value >= t[count - 1]) return static_cast<double>(count - 1);
    uint32 lo, hi;
    if (enclose(t, count, value, lo, hi)) return static_cast<double>(lo);
    if (hi <= lo) return static_cast<double>(lo);
    const double below = static_cast<double>(value) - static_cast<double>(t[lo]);
    const double span = static_cast<double>(t[hi]) - static_cast<double>(t[lo]);
    return static_cast<double>(lo) + below / span;
}
}  // namespace TableSearch
}  // namespace ParameterProc

#endif  // EXPR_TABLESEARCH_H
