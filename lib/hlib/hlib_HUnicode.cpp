/*
 * Moves a single code point between m_code and the supported encodings, and answers
 * character-class questions about it. The from... methods fill m_code and return a status;
 * byte-sequence input goes through the charcodec decoders and then applyDecoded, which stores the
 * outcome. The to... encoders read m_code and write to the caller's character or buffer, and the
 * class tests hand m_code to an hlib_ctype function. toUpper and toLower differ from the encoders:
 * they take no output argument and rewrite m_code in place.
 */
#include "hlib_HUnicode.h"

#include "hlib_ctype.h"

namespace HLIB {

using namespace charcodec;

uint32 HUnicode::applyDecoded(Decoded const& d, unsigned int* used) {
    // A decode may come back without a value, and then the previous code point stays in m_code.
    // The byte count and the status are passed on in both cases, so callers must check the result
    // before using the code point.
    if (d.valueSet) {
        m_code = d.value;
    }
    setUsed(used, d.used);
    return d.result;
}

uint32 HUnicode::fromAscii(char c) {
    const uint32 b = static_cast<unsigned char>(c);
    m_code = b < 0x80u ? b : kSubstitute;
    return b < 0x80u ? HLIB_OK : HLIB_CHR_E_NOTREPR;
}

uint32 HUnicode::fromLatin1(char c) {
    const uint32 b = static_cast<unsigned char>(c);
    m_code = b < 0x80u ? b : kSubstitute;
    return b < 0x80u ? HLIB_OK : HLIB_CHR_E_RANGE;
}

uint32 HUnicode::fromWChar(wchar_t w) {
    // Where wchar_t is signed, a negative value turns into a large unsigned one here, so the
    // kLimit test below rejects it as well.
    const uint32 u = static_cast<uint32>(w);
    m_code = clamp(u);
    return u < kLimit ? HLIB_OK : HLIB_CHR_E_RANGE;
}

uint32 HUnicode::fromWChar(wchar_t w1, wchar_t w2, unsigned int* used) {
    const uint32 u1 = static_cast<uint32>(w1);
    const uint32 u2 = static_cast<uint32>(w2);
    if (isHighSurrogateUnit(u1) && isLowSurrogateUnit(u2)) {
        m_code = combineSurrogates(u1, u2);
        setUsed(used, 2);
        return HLIB_CHR_S_PAIR;
    }
    // Without a full high-low pair, w1 is converted alone and w2 is left for the caller to handle,
    // which is why one unit is reported.
    setUsed(used, 1);
    return fromWChar(w1);
}

uint32 HUnicode::fromMBCS(unsigned char const*, unsigned int) { return HLIB_CHR_E_MBCS; }

uint32 HUnicode::fromUTF8(unsigned char const* p, unsigned int n, unsigned int* used) {
    return applyDecoded(charcodec::fromUTF8(p, n, kLimit, kSubstitute), used);
}

uint32 HUnicode::fromUTF16BE(unsigned char const* p, unsigned int n, unsigned int* used) {
    return applyDecoded(charcodec::fromUTF16(p, n, false), used);
}

uint32 HUnicode::fromUTF16LE(unsigned char const* p, unsigned int n, unsigned int* used) {
    return applyDecoded(charcodec::fromUTF16(p, n, true), used);
}

uint32 HUnicode::toAscii(char& out, char substitute) const {
    if (m_code < 0x80u) {
        out = static_cast<char>(m_code);
        return HLIB_OK;
    }
    // The output is written on failure too, so out holds a defined character whatever the status;
    // U+00E9 gives the substitute here but the byte 0xE9 in toLatin1.
    out = substitute;
    return HLIB_CHR_E_NOTREPR;
}

uint32 HUnicode::toLatin1(char& out, char substitute) const {
    if (m_code < 0x100u) {
        out = static_cast<char>(m_code);
        return HLIB_OK;
    }
    out = substitute;
    return HLIB_CHR_E_NOTREPR;
}

uint32 HUnicode::toMBCS(unsigned char*, unsigned int, unsigned int* used) const {
    setUsed(used, 0);
    return HLIB_CHR_E_MBCS;
}

uint32 HUnicode::toWChar(wchar_t& out) const {
    out = static_cast<wchar_t>(m_code);
    return HLIB_OK;
}

uint32 HUnicode::toWChar(wchar_t& w1, wchar_t& w2, unsigned int* used) const {
    w1 = static_cast<wchar_t>(m_code);
    w2 = 0;
    setUsed(used, 1);
    return HLIB_OK;
}

uint32 HUnicode::toUTF8(unsigned char* p, unsigned int n, unsigned int* used) const {
    return charcodec::toUTF8(m_code, p, n, used);
}

uint32 HUnicode::toUTF16BE(unsigned char* p, unsigned int n, unsigned int* used) const {
    return charcodec::toUTF16(m_code, p, n, used, false);
}

uint32 HUnicode::toUTF16LE(unsigned char* p, unsigned int n, unsigned int* used) const {
    return charcodec::toUTF16(m_code, p, n, used, true);
}

bool HUnicode::isBlank() const { return inClass(m_code, hlib_isblank); }
bool HUnicode::isSpace() const { return inClass(m_code, hlib_isspace); }
bool HUnicode::isPunct() const { return inClass(m_code, hlib_ispunct); }
bool HUnicode::isDigit() const { return inClass(m_code, hlib_isdigit); }
bool HUnicode::isHexDigit() const { return inClass(m_code, hlib_isxdigit); }
bool HUnicode::isAlNum() const { return inClass(m_code, hlib_isalnum); }
bool HUnicode::isAlphabet() const { return inClass(m_code, hlib_isalpha); }
bool HUnicode::isUpper() const { return inClass(m_code, hlib_isupper); }
bool HUnicode::isLower() const { return inClass(m_code, hlib_islower); }
// Code points above 0x7F count as printable outright; up to 0x7F hlib_isprint decides.
bool HUnicode::isPrint() const { return m_code > 0x7Fu || inClass(m_code, hlib_isprint); }

uint32 HUnicode::toUpper() {
    m_code = asciiUpper(m_code);
    return HLIB_OK;
}

uint32 HUnicode::toLower() {
    m_code = asciiLower(m_code);
    return HLIB_OK;
}

}  // namespace HLIB
