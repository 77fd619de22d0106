/*
 * Turns a number text into 32 bits and a category that says how to read them. hlib_str2value finds
 * the text's length, picks the base from the prefix, cuts off a suffix and hands the remaining
 * range to one of three parsers. These fill a Parsed value, which is copied to the caller only
 * after success, so the outputs stay untouched on failure. Integers are not range-checked: they
 * wrap modulo 2^32.
 */
#include "hlib_str2value.h"

#include <cmath>
#include <cstring>

namespace {

enum class Base { Hex, Octal, Decimal };

inline bool isDigit(char c) { return c >= '0' && c <= '9'; }

int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

struct Parsed {
    uint32 bits;
    CATEGORY_HLIB_TYPE category;
};

// 10 to the exponent as a float. Up to 10^9 the power is the exact 32-bit integer; beyond that it
// grows in float steps and stops once it overflows, so a huge exponent costs a few dozen steps.
float powerOfTen(uint32 exponent) {
    uint32 p = 1;
    // 10^9 is the largest power of ten that fits in 32 bits.
    for (uint32 i = 0; i < exponent && i < 9; ++i) {
        p *= 10u;
    }
    float power = static_cast<float>(p);
    for (uint32 i = 9; i < exponent && std::isfinite(power); ++i) {
        power *= 10.0f;
    }
    return power;
}

uint32 parseHex(const char* text, size_t from, size_t end, Parsed& out) {
    // "0x" with no digit before the end or the terminator is not a number.
    if (from >= end || text[from] == '\0') {
        return HLIB_STR2VALUE_E_SYNTAX;
    }
    uint32 v = 0;
    // The terminator check is needed because end is n, not the text length, when no suffix was
    // cut.
    for (size_t i = from; i < end && text[i] != '\0'; ++i) {
        const int d = hexDigit(text[i]);
        if (d < 0) {
            return HLIB_STR2VALUE_E_SYNTAX;
        }
        // Digits beyond eight push out the top ones: 123456789 in hex leaves 0x23456789.
        v = v * 16u + static_cast<uint32>(d);
    }
    out = {v, CATEGORY_HLIB_UINT};
    return HLIB_OK;
}

uint32 parseOctal(const char* text, size_t from, size_t end, Parsed& out) {
    uint32 v = 0;
    for (size_t i = from; i < end && text[i] != '\0'; ++i) {
        if (text[i] < '0' || text[i] > '7') {
            return HLIB_STR2VALUE_E_SYNTAX;
        }
        v = v * 8u + static_cast<uint32>(text[i] - '0');
    }
    out = {v, CATEGORY_HLIB_UINT};
    return HLIB_OK;
}

// Reads sign, digits, point and exponent in one pass, then builds the value. The digits form one
// integer mantissa with the point left out, and fractionDigits remembers how far to scale it back:
// 1.50 gives 150 and 2, hence 1.5. Only fraction digits or a nonzero exponent make the result a
// float, so "5." stays an unsigned 5.
uint32 parseDecimal(const char* text, size_t end, Parsed& out) {
    bool negative = false;
    bool seenDigit = false;
    bool seenPoint = false;
    bool inExponent = false;
    bool exponentNegative = false;
    bool exponentSignAllowed = false;
    uint32 mantissa = 0;
    uint32 fractionDigits = 0;
    uint32 exponent = 0;

    size_t i = 0;
    for (; i < end; ++i) {
        const char c = text[i];
        if (c == '\0') {
            if (!seenDigit && !seenPoint) {
                return HLIB_STR2VALUE_E_SYNTAX;
            }
            break;
        }
        if (inExponent) {
            // A sign is accepted just after the e; the flag is cleared by the first exponent
            // character, so "1e5-2" fails.
            if (exponentSignAllowed && (c == '+' || c == '-')) {
                exponentNegative = c == '-';
            } else if (isDigit(c)) {
                const uint32 d = static_cast<uint32>(c - '0');
                // Saturates: anything this large overflows a float anyway.
                exponent = exponent > (0xFFFFFFFFu - d) / 10u ? 0xFFFFFFFFu : exponent * 10u + d;
            } else {
                return HLIB_STR2VALUE_E_SYNTAX;
            }
            exponentSignAllowed = false;
            continue;
        }
        if (c == '+' || c == '-') {
            // A sign counts only as the very first character.
            if (i != 0) {
                return HLIB_STR2VALUE_E_SYNTAX;
            }
            negative = c == '-';
        } else if (isDigit(c)) {
            seenDigit = true;
            mantissa = mantissa * 10u + static_cast<uint32>(c - '0');
            if (seenPoint) {
                ++fractionDigits;
            }
        } else if (c == '.') {
            if (seenPoint) {
                return HLIB_STR2VALUE_E_SYNTAX;
            }
            seenPoint = true;
        } else if (c == 'e' || c == 'E') {
            if ((!seenDigit && !seenPoint) || i + 1 >= end) {
                return HLIB_STR2VALUE_E_SYNTAX;
            }
            inExponent = true;
            exponentSignAllowed = true;
        } else {
            return HLIB_STR2VALUE_E_SYNTAX;
        }
    }

    // A text cut at its end without a digit or a point ("-", or a lone suffix) is not a number either.
    if (!seenDigit && !seenPoint) {
        return HLIB_STR2VALUE_E_SYNTAX;
    }

    float f = 0.0f;
    bool isFloat = false;
    if (fractionDigits > 0) {
        const float m = negative ? -static_cast<float>(mantissa) : static_cast<float>(mantissa);
        f = m / powerOfTen(fractionDigits);
        isFloat = true;
        out.category = CATEGORY_HLIB_FLOAT;
    } else if (negative) {
        // Negation modulo 2^32 gives the two's complement pattern: 5 becomes 0xFFFFFFFB, which
        // reads as -5.
        out.bits = 0u - mantissa;
        out.category = CATEGORY_HLIB_SINT;
    } else {
        out.bits = mantissa;
        out.category = CATEGORY_HLIB_UINT;
    }

    if (exponent != 0) {
        float base = f;
        if (!isFloat) {
            // A negative integer must be read back as signed first, or -2 would enter the float as
            // 4294967294.
            base = out.category == CATEGORY_HLIB_SINT ? static_cast<float>(static_cast<int32>(out.bits))
                                                      : static_cast<float>(out.bits);
        }
        const float power = powerOfTen(exponent);
        if (exponentNegative) {
            // For 1.5e-1 the base is 15 / 10 = 1.5, and dividing by 10 gives 0.15.
            f = base / power;
        } else {
            // A zero base skips the product, because zero times an infinite power would be NaN.
            f = base == 0.0f ? base : base * power;
        }
        isFloat = true;
        out.category = CATEGORY_HLIB_FLOAT;
    }
    if (isFloat) {
        std::memcpy(&out.bits, &f, sizeof f);
    }
    return HLIB_OK;
}

}  // namespace

extern "C" uint32 hlib_str2value(void* value, CATEGORY_HLIB_TYPE* category, const char* text, size_t n) {
    if (text == nullptr || category == nullptr || n == 0) {
        return HLIB_STR2VALUE_E_ARG;
    }
    // Never reads past n, as the text may lack a terminator.
    size_t len = 0;
    while (len < n && text[len] != '\0') {
        ++len;
    }
    const uint32 success = len == n ? HLIB_STR2VALUE_S_UNTERMINATED : HLIB_OK;

    Base base = Base::Decimal;
    size_t digitsFrom = 0;
    // A bare x is accepted as a hex prefix, without a leading zero.
    if (text[0] == 'x' || text[0] == 'X') {
        base = Base::Hex;
        digitsFrom = 1;
    } else if (text[0] == '0') {
        size_t i = 1;
        // Skips repeated zeros, so "0017" is octal 15 and "00x1F" is hex 31. "0" and "0.5" find
        // neither an x nor a digit 1 to 9 here and stay decimal. "09" is taken as octal, and
        // parseOctal then rejects the 9.
        while (i < n && text[i] == '0') {
            ++i;
        }
        if (i < n && (text[i] == 'x' || text[i] == 'X')) {
            base = Base::Hex;
            digitsFrom = i + 1;
        } else if (i < n && text[i] >= '1' && text[i] <= '9') {
            base = Base::Octal;
            digitsFrom = i;
        }
    }

    size_t end = n;
    if (len > 0) {
        const char last = text[len - 1];
        // In hex a final f is a digit, as in 0x1F, so it is a suffix for decimal texts only.
        if ((last == 'f' || last == 'F') && base == Base::Decimal) {
            end = len - 1;
        } else if (last == 'l' || last == 'L') {
            // "10UL" has length 4 and a U before the L, so end becomes 2; "10L" loses one
            // character. The reverse order "LU" loses just the U, and the parser rejects the L.
            end = (len >= 2 && (text[len - 2] == 'u' || text[len - 2] == 'U')) ? len - 2 : len - 1;
        } else if (last == 'u' || last == 'U') {
            end = len - 1;
        }
    }

    Parsed parsed{0, CATEGORY_HLIB_UINT};
    uint32 r;
    switch (base) {
    case Base::Hex:
        r = parseHex(text, digitsFrom, end, parsed);
        break;
    case Base::Octal:
        r = parseOctal(text, digitsFrom, end, parsed);
        break;
    default:
        r = parseDecimal(text, end, parsed);
        break;
    }
    if (r != HLIB_OK) {
        return r;
    }
    if (value != nullptr) {
        // Copying bytes lets value point to a uint32, an int32 or a float, aligned or not.
        std::memcpy(value, &parsed.bits, sizeof parsed.bits);
    }
    *category = parsed.category;
    return success;
}
