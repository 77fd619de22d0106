/*
 * Converts single characters between code points and UTF-8 or UTF-16 bytes. Decoders return a
 * result code, the bytes consumed and a value with a flag telling whether to use it; encoders
 * check the space before writing, so a failed call leaves the output bytes alone. Only the UTF-8
 * decoder applies a caller's limit; the UTF-16 one leaves range checks to its caller.
 */
#include "hlib_charCodec.h"

namespace HLIB {
namespace charcodec {

Decoded fromUTF8(unsigned char const* p, unsigned int n, uint32 limit, uint32 substitute) {
    if (p == nullptr) {
        return {HLIB_CHR_E_NULL, 0, 0, false};
    }
    if (n == 0) {
        return {HLIB_CHR_E_SHORT, 0, substitute, true};
    }
    const uint32 b0 = p[0];
    if (b0 < 0x80u) {
        return {HLIB_OK, 1, b0 < limit ? b0 : substitute, true};
    }
    // 0x80 to 0xBF are continuation bytes, 0xC0 and 0xC1 could only start overlong forms of ASCII,
    // and 0xFE and 0xFF start nothing. One byte is consumed so that a scan can move on.
    if (b0 <= 0xC1u || b0 >= 0xFEu) {
        return {HLIB_CHR_E_MALFORMED, 1, substitute, true};
    }
    unsigned int len;
    uint32 value;
    if (b0 <= 0xDFu) {
        len = 2;
        value = b0 & 0x1Fu;
    } else if (b0 <= 0xEFu) {
        len = 3;
        value = b0 & 0x0Fu;
    } else if (b0 <= 0xF7u) {
        len = 4;
        value = b0 & 0x07u;
    } else if (b0 <= 0xFBu) {
        len = 5;
        value = b0 & 0x03u;
    } else {
        len = 6;
        value = b0 & 0x01u;
    }
    // Nothing is consumed, so the caller can retry from the same byte with more input.
    if (len > n) {
        return {HLIB_CHR_E_SHORT, 0, substitute, true};
    }
    for (unsigned int i = 1; i < len; ++i) {
        // Only the lead byte is consumed, so a scan that resumes after it still meets the zero.
        if (p[i] == 0) {
            return {HLIB_CHR_E_MALFORMED, 1, substitute, true};
        }
        // Each further byte adds six bits: E2 82 AC goes 0x2, 0x82, 0x20AC. The longest form
        // yields 1 + 5 * 6 = 31 bits, which fits.
        value = (value << 6) | (p[i] & 0x3Fu);
    }
    // The whole sequence is consumed, so the next read starts after it.
    if (value >= limit) {
        return {HLIB_CHR_E_RANGE, len, substitute, true};
    }
    return {HLIB_OK, len, value, true};
}

namespace {

// Built from single bytes, so neither the host's byte order nor the alignment of p matters.
inline uint32 readUnit(unsigned char const* p, bool little) {
    return little ? (uint32(p[1]) << 8 | p[0]) : (uint32(p[0]) << 8 | p[1]);
}

inline void writeUnit(unsigned char* p, uint32 u, bool little) {
    const unsigned char hi = static_cast<unsigned char>(u >> 8);
    const unsigned char lo = static_cast<unsigned char>(u);
    p[0] = little ? lo : hi;
    p[1] = little ? hi : lo;
}

}  // namespace

Decoded fromUTF16(unsigned char const* p, unsigned int n, bool little) {
    if (p == nullptr) {
        return {HLIB_CHR_E_NULL, 0, 0, false};
    }
    // Short input leaves the value unset, unlike in fromUTF8, so HCharacter keeps its old
    // character.
    if (n < 2) {
        return {HLIB_CHR_E_SHORT, 0, 0, false};
    }
    const uint32 first = readUnit(p, little);
    if (!isSurrogateUnit(first)) {
        return {HLIB_OK, 2, first, true};
    }
    if (isLowSurrogateUnit(first)) {
        return {HLIB_CHR_E_MALFORMED, 1, 0xFFFDu, true};
    }
    if (n < 4) {
        return {HLIB_CHR_E_SHORT, 0, 0, false};
    }
    // D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
    return {HLIB_OK, 4, combineSurrogates(first, readUnit(p + 2, little)), true};
}

uint32 toUTF8(uint32 cp, unsigned char* p, unsigned int n, unsigned int* used) {
    if (p == nullptr) {
        return HLIB_CHR_E_NULL;
    }
    // The length follows from the value alone. cp must stay below 0x200000, or its top bits would
    // spill into the marker of the four-byte lead.
    const unsigned int len = cp < 0x80u ? 1 : cp < 0x800u ? 2 : cp < 0x10000u ? 3 : 4;
    if (n < len) {
        setUsed(used, 0);
        return HLIB_CHR_E_SPACE;
    }
    switch (len) {
    case 1:
        p[0] = static_cast<unsigned char>(cp);
        break;
    case 2:
        p[0] = static_cast<unsigned char>(0xC0u | (cp >> 6));
        p[1] = static_cast<unsigned char>(0x80u | (cp & 0x3Fu));
        break;
    case 3:
        p[0] = static_cast<unsigned char>(0xE0u | (cp >> 12));
        p[1] = static_cast<unsigned char>(0x80u | ((cp >> 6) & 0x3Fu));
        p[2] = static_cast<unsigned char>(0x80u | (cp & 0x3Fu));
        break;
    default:
        p[0] = static_cast<unsigned char>(0xF0u | (cp >> 18));
        p[1] = static_cast<unsigned char>(0x80u | ((cp >> 12) & 0x3Fu));
        p[2] = static_cast<unsigned char>(0x80u | ((cp >> 6) & 0x3Fu));
        p[3] = static_cast<unsigned char>(0x80u | (cp & 0x3Fu));
        break;
    }
    setUsed(used, len);
    return HLIB_OK;
}

uint32 toUTF16(uint32 cp, unsigned char* p, unsigned int n, unsigned int* used, bool little) {
    if (p == nullptr) {
        return HLIB_CHR_E_NULL;
    }
    if (cp < 0x10000u) {
        if (n < 2) {
            setUsed(used, 0);
            return HLIB_CHR_E_SPACE;
        }
        writeUnit(p, cp, little);
        setUsed(used, 2);
        return HLIB_OK;
    }
    if (n < 4) {
        setUsed(used, 0);
        return HLIB_CHR_E_SPACE;
    }
    // 0x1F600 gives 0xF600 >> 10 = 0x3D, hence D83D, then DE00. The low half needs no subtraction
    // because the low ten bits of 0x10000 are zero.
    writeUnit(p, 0xD800u | ((cp - 0x10000u) >> 10), little);
    writeUnit(p + 2, 0xDC00u | (cp & 0x3FFu), little);
    setUsed(used, 4);
    return HLIB_OK;
}

}  // namespace charcodec
}  // namespace HLIB
