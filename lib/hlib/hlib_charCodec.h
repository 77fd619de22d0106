// Shared encoding steps of the single-character types HUnicode and HChar.
#ifndef HLIB_CHARCODEC_H
#define HLIB_CHARCODEC_H

#include <stddef.h>

#include "hlib_ctype.h"
#include "hlib_defs.h"

// Result codes of the character types.
#define HLIB_CHR_E_NULL ((uint32)0x80000001u)       // null input or output pointer
#define HLIB_CHR_E_SPACE ((uint32)0x80000002u)      // the output does not fit
#define HLIB_CHR_E_NOTREPR ((uint32)0x80000003u)    // not representable in ASCII or Latin-1
#define HLIB_CHR_E_SHORT ((uint32)0x80000004u)      // input too short for the character
#define HLIB_CHR_E_MALFORMED ((uint32)0x80000005u)  // malformed input
#define HLIB_CHR_E_RANGE ((uint32)0x80000007u)      // value outside the type's range
#define HLIB_CHR_E_MBCS ((uint32)0x80000008u)       // multi-byte code pages are not supported
#define HLIB_CHR_S_PAIR ((uint32)6u)                // two UTF-16 units were consumed

namespace HLIB {
namespace charcodec {

// Outcome of decoding one character; value is meaningful when 'valueSet'.
struct Decoded {
    uint32 result;
    unsigned int used;
    uint32 value;
    bool valueSet;
};

// One character from UTF-8; values at or above 'limit' give the substitute and the range code.
Decoded fromUTF8(unsigned char const* p, unsigned int n, uint32 limit, uint32 substitute);
// One code point from UTF-16 (big-endian unless 'little'); surrogate pairs combined.
Decoded fromUTF16(unsigned char const* p, unsigned int n, bool little);

uint32 toUTF8(uint32 cp, unsigned char* p, unsigned int n, unsigned int* used);
uint32 toUTF16(uint32 cp, unsigned char* p, unsigned int n, unsigned int* used, bool little);

inline void setUsed(unsigned int* used, unsigned int v) {
    if (used != nullptr) {
        *used = v;
    }
}

inline bool isHighSurrogateUnit(uint32 u) { return (u & ~0x3FFu) == 0xD800u; }
inline bool isLowSurrogateUnit(uint32 u) { return (u & ~0x3FFu) == 0xDC00u; }
inline bool isSurrogateUnit(uint32 u) { return (u & ~0x7FFu) == 0xD800u; }

inline uint32 combineSurrogates(uint32 hi, uint32 lo) { return 0x10000u + ((hi & 0x3FFu) << 10) + (lo & 0x3FFu); }

// The ASCII classes: false above 0x7F.
inline bool inClass(uint32 cp, int (*cls)(int)) { return cp < 0x80u && cls(static_cast<int>(cp)) != 0; }
inline uint32 asciiUpper(uint32 cp) { return cp < 0x80u ? static_cast<uint32>(hlib_toupper(static_cast<int>(cp))) : cp; }
inline uint32 asciiLower(uint32 cp) { return cp < 0x80u ? static_cast<uint32>(hlib_tolower(static_cast<int>(cp))) : cp; }


// One character of type V below Limit, with Substitute for what it cannot hold: the operations
// that HUnicode and HChar share.
template <typename V, uint32 Limit, uint32 Substitute> class HCharacter {
public:
    static constexpr uint32 kSubstitute = Substitute;
    static constexpr uint32 kLimit = Limit;

    HCharacter() : m_value(0) {}
    HCharacter(char c) : m_value(asciiOrSubstitute(c)) {}
    HCharacter(wchar_t w) : m_value(clamp(static_cast<uint32>(w))) {}
    HCharacter(unsigned int u) : m_value(clamp(u)) {}

    void set(unsigned int u) { m_value = clamp(u); }

    HLIB_NODISCARD uint32 fromAscii(char c) {
        m_value = asciiOrSubstitute(c);
        return static_cast<unsigned char>(c) < 0x80u ? HLIB_OK : HLIB_CHR_E_NOTREPR;
    }
    HLIB_NODISCARD uint32 fromLatin1(char c) {
        m_value = asciiOrSubstitute(c);
        return static_cast<unsigned char>(c) < 0x80u ? HLIB_OK : HLIB_CHR_E_RANGE;
    }
    HLIB_NODISCARD uint32 fromWChar(wchar_t w) {
        m_value = clamp(static_cast<uint32>(w));
        return static_cast<uint32>(w) < Limit ? HLIB_OK : HLIB_CHR_E_RANGE;
    }
    // A surrogate pair counts as one character (the substitute when it is beyond the range).
    HLIB_NODISCARD uint32 fromWChar(wchar_t w1, wchar_t w2, unsigned int* used) {
        const uint32 u1 = static_cast<uint32>(w1), u2 = static_cast<uint32>(w2);
        if (isHighSurrogateUnit(u1) && isLowSurrogateUnit(u2)) {
            m_value = clamp(combineSurrogates(u1, u2));
            setUsed(used, 2);
            return HLIB_CHR_S_PAIR;
        }
        setUsed(used, 1);
        return fromWChar(w1);
    }
    HLIB_NODISCARD uint32 fromMBCS(unsigned char const*, unsigned int) { return HLIB_CHR_E_MBCS; }
    HLIB_NODISCARD uint32 fromUTF8(unsigned char const* p, unsigned int n, unsigned int* used) {
        const Decoded d = charcodec::fromUTF8(p, n, Limit, Substitute);
        if (d.valueSet) {
            m_value = static_cast<V>(d.value);
        }
        setUsed(used, d.used);
        return d.result;
    }
    HLIB_NODISCARD uint32 fromUTF16BE(unsigned char const* p, unsigned int n, unsigned int* used) {
        return fromUTF16(p, n, used, false);
    }
    HLIB_NODISCARD uint32 fromUTF16LE(unsigned char const* p, unsigned int n, unsigned int* used) {
        return fromUTF16(p, n, used, true);
    }

    HLIB_NODISCARD uint32 toAscii(char& out, char substitute) const { return toByte(out, substitute, 0x80u); }
    HLIB_NODISCARD uint32 toLatin1(char& out, char substitute) const { return toByte(out, substitute, 0x100u); }
    HLIB_NODISCARD uint32 toMBCS(unsigned char*, unsigned int, unsigned int* used) const {
        setUsed(used, 0);
        return HLIB_CHR_E_MBCS;
    }
    HLIB_NODISCARD uint32 toWChar(wchar_t& out) const {
        out = static_cast<wchar_t>(m_value);
        return HLIB_OK;
    }
    // Wide characters are 32 bits: one is always enough.
    HLIB_NODISCARD uint32 toWChar(wchar_t& w1, wchar_t& w2, unsigned int* used) const {
        w1 = static_cast<wchar_t>(m_value);
        w2 = 0;
        setUsed(used, 1);
        return HLIB_OK;
    }
    HLIB_NODISCARD uint32 toUTF8(unsigned char* p, unsigned int n, unsigned int* used) const {
        return charcodec::toUTF8(m_value, p, n, used);
    }
    HLIB_NODISCARD uint32 toUTF16BE(unsigned char* p, unsigned int n, unsigned int* used) const {
        return charcodec::toUTF16(m_value, p, n, used, false);
    }
    HLIB_NODISCARD uint32 toUTF16LE(unsigned char* p, unsigned int n, unsigned int* used) const {
        return charcodec::toUTF16(m_value, p, n, used, true);
    }

    bool isNull() const { return m_value == 0; }
    bool isBlank() const { return inClass(m_value, hlib_isblank); }
    bool isSpace() const { return inClass(m_value, hlib_isspace); }
    bool isPunct() const { return inClass(m_value, hlib_ispunct); }
    bool isDigit() const { return inClass(m_value, hlib_isdigit); }
    bool isHexDigit() const { return inClass(m_value, hlib_isxdigit); }
    bool isAlNum() const { return inClass(m_value, hlib_isalnum); }
    bool isAlphabet() const { return inClass(m_value, hlib_isalpha); }
    bool isUpper() const { return inClass(m_value, hlib_isupper); }
    bool isLower() const { return inClass(m_value, hlib_islower); }
    bool isPrint() const { return m_value > 0x7Fu || inClass(m_value, hlib_isprint); }

    uint32 toUpper() {
        m_value = static_cast<V>(asciiUpper(m_value));
        return HLIB_OK;
    }
    uint32 toLower() {
        m_value = static_cast<V>(asciiLower(m_value));
        return HLIB_OK;
    }
    unsigned int get() const { return m_value; }
    unsigned int getUpperChar() const { return asciiUpper(m_value); }
    unsigned int getLowerChar() const { return asciiLower(m_value); }

    // Values below 0x100 are never surrogates, so these are always false for 8-bit characters.
    bool isHighSurrogate() const { return isHighSurrogateUnit(m_value); }
    bool isLowSurrogate() const { return isLowSurrogateUnit(m_value); }
    bool isSurrogate() const { return isSurrogateUnit(m_value); }
    bool isHighSurrogate(unsigned short u) const { return isHighSurrogateUnit(u); }
    bool isLowSurrogate(unsigned short u) const { return isLowSurrogateUnit(u); }
    bool isSurrogate(unsigned short u) const { return isSurrogateUnit(u); }

    bool operator==(HCharacter const& o) const { return m_value == o.m_value; }
    bool operator!=(HCharacter const& o) const { return m_value != o.m_value; }
    bool operator<(HCharacter const& o) const { return m_value < o.m_value; }
    bool operator>(HCharacter const& o) const { return m_value > o.m_value; }

protected:
    static constexpr V clamp(uint32 u) { return static_cast<V>(u < Limit ? u : Substitute); }
    static constexpr V asciiOrSubstitute(char c) {
        return static_cast<V>(static_cast<unsigned char>(c) < 0x80u ? static_cast<unsigned char>(c) : Substitute);
    }

    // Whatever the decoder gives beyond the range (a wide unit, a pair, or the U+FFFD of a lone
    // low surrogate) becomes the substitute with the range code.
    uint32 fromUTF16(unsigned char const* p, unsigned int n, unsigned int* used, bool little) {
        const Decoded d = charcodec::fromUTF16(p, n, little);
        if (!d.valueSet || d.value < Limit) {
            if (d.valueSet) {
                m_value = static_cast<V>(d.value);
            }
            setUsed(used, d.used);
            return d.result;
        }
        m_value = static_cast<V>(Substitute);
        setUsed(used, d.result == HLIB_OK ? d.used : 2);
        return HLIB_CHR_E_RANGE;
    }

    uint32 toByte(char& out, char substitute, uint32 limit) const {
        if (m_value < limit) {
            out = static_cast<char>(m_value);
            return HLIB_OK;
        }
        out = substitute;
        return HLIB_CHR_E_NOTREPR;
    }

    V m_value;
};

}  // namespace charcodec
}  // namespace HLIB

#endif  // HLIB_CHARCODEC_H
