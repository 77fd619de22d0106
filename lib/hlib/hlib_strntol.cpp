/*
 * Parses integers and decimals from text bounded by both a character count and a NUL. Each entry
 * point walks a Cursor past blanks and one sign and then over the digits; the two integer
 * functions share readInteger, which works in 64 bits and clamps to the limits they pass. The
 * position where reading stopped goes to end, also after an overflow.
 */
#include "hlib_strntol.h"

#include "hlib_ctype.h"

#include <cstdint>

namespace {

struct Cursor {
    const char* p;
    uint32 left;

    // left is tested first, so *p is not read once the n characters are used up.
    bool more() const { return left != 0 && *p != 0; }
    void take() {
        ++p;
        --left;
    }
};

// Blanks, then one sign; returns true for '-'.
bool skipBlanksAndSign(Cursor& c) {
    while (c.more() && hlib_isblank(*c.p)) {
        c.take();
    }
    bool negative = false;
    if (c.more() && (*c.p == '+' || *c.p == '-')) {
        negative = *c.p == '-';
        c.take();
    }
    return negative;
}

int resolveBase(Cursor& c, int base) {
    if (base != 0) {
        return base;
    }
    // With two characters left and '0' first, p[1] is readable: it is at worst the NUL. A lone "0"
    // stays decimal, and "017" skips its zero and reads 17 in base 8, giving 15.
    if (c.left >= 2 && c.p[0] == '0') {
        if (c.p[1] == 'x' || c.p[1] == 'X') {
            c.take();
            c.take();
            return 16;
        }
        if (hlib_isdigit(c.p[1])) {
            c.take();
            return 8;
        }
    }
    return 10;
}

int digitValue(char ch) {
    const int lower = hlib_tolower(static_cast<unsigned char>(ch));
    if (hlib_isdigit(lower)) {
        return lower - '0';
    }
    if (hlib_islower(lower)) {
        return lower - 'a' + 10;
    }
    // Above the highest base, 36, so a foreign character ends the digit loop in any base.
    return 99;
}

bool badBase(int base) {
    return base != 0 && (base < 2 || base > 36);
}

} // namespace

namespace {

// Blanks, sign, base prefix and digits; the value saturates at lo or hi (HLIB_E_NULL below,
// HLIB_E_RANGE_HIGH above) and the remaining digits are still consumed. towardSign accumulates
// negative values directly; otherwise the magnitude is read and the sign is left to the caller.
uint32 readInteger(const char* s, const char** end, int base, uint32 n, bool towardSign, int64_t lo,
                   int64_t hi, int64_t* value, bool* negative) {
    Cursor c{s, n};
    *negative = skipBlanksAndSign(c);
    const int b = resolveBase(c, base);
    const bool down = towardSign && *negative;
    int64_t v = 0;
    uint32 rc = HLIB_OK;
    for (; c.more(); c.take()) {
        const int d = digitValue(*c.p);
        if (d >= b) {
            break;
        }
        // After an overflow the loop only moves the cursor, so end still lands behind the last
        // digit.
        if (rc != HLIB_OK) {
            continue;
        }
        // v lies within lo and hi before each step, so even v * 36 + 35 fits in 64 bits. Going
        // down lets "-2147483648" reach INT32_MIN exactly, where its magnitude would already pass
        // INT32_MAX.
        v = down ? v * b - d : v * b + d;
        if (v > hi) {
            v = hi;
            rc = HLIB_E_RANGE_HIGH;
        } else if (v < lo) {
            v = lo;
            rc = HLIB_E_NULL;
        }
    }
    *value = v;
    if (end != nullptr) {
        *end = c.p;
    }
    return rc;
}

} // namespace

extern "C" uint32 hlib_strntol(int32* out, const char* s, const char** end, int base, uint32 n) {
    if (out == nullptr || s == nullptr || badBase(base)) {
        return HLIB_E_ARG;
    }
    int64_t value = 0;
    bool negative = false;
    const uint32 rc = readInteger(s, end, base, n, true, INT32_MIN, INT32_MAX, &value, &negative);
    *out = static_cast<int32>(value);
    return rc;
}

extern "C" uint32 hlib_strntoul(uint32* out, const char* s, const char** end, int base, uint32 n) {
    if (out == nullptr || s == nullptr || badBase(base)) {
        return HLIB_E_ARG;
    }
    int64_t value = 0;
    bool negative = false;
    const uint32 rc = readInteger(s, end, base, n, false, 0, UINT32_MAX, &value, &negative);
    // "-1" reads the magnitude 1 and stores 0 - 1 = 0xFFFFFFFF.
    const uint32 v = static_cast<uint32>(value);
    *out = negative ? 0u - v : v;
    return rc;
}

extern "C" uint32 hlib_strntod(double* out, const char* s, const char** end, uint32 n) {
    if (out == nullptr || s == nullptr) {
        return HLIB_E_ARG;
    }
    Cursor c{s, n};
    const bool negative = skipBlanksAndSign(c);
    double value = 0.0;
    double scale = 1.0;
    bool fraction = false;
    for (; c.more(); c.take()) {
        const char ch = *c.p;
        if (ch == '.') {
            fraction = true;
        } else if (hlib_isdigit(ch)) {
            if (fraction) {
                // For "3.25" scale goes 0.1, 0.01 and value goes 3, 3.2, 3.25.
                scale /= 10.0;
                value += (ch - '0') * scale;
            } else {
                value = value * 10.0 + (ch - '0');
            }
        } else {
            break;
        }
    }
    *out = negative ? -value : value;
    if (end != nullptr) {
        *end = c.p;
    }
    return HLIB_OK;
}
