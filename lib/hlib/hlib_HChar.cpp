/*
 * Converts one 8-bit character from and to ASCII, Latin-1, wide characters, UTF-8 and UTF-16, and
 * answers classification and case questions about it. Input that decodes to something the
 * character can't hold stores the substitute and returns a status that says so, while input that
 * yields no value leaves the old character in place. The Unicode forms delegate to charcodec and
 * report through used how much input or output they took.
 */
#include "hlib_HChar.h"

#include "hlib_ctype.h"

namespace HLIB {

using namespace charcodec;

uint32 HChar::fromAscii(char c) {
    const uint32 b = static_cast<unsigned char>(c);
    m_char = b < 0x80u ? static_cast<uint8>(b) : kSubstitute;
    return b < 0x80u ? HLIB_OK : HLIB_CHR_E_NOTREPR;
}

uint32 HChar::fromLatin1(char c) {
    const uint32 b = static_cast<unsigned char>(c);
    m_char = b < 0x80u ? static_cast<uint8>(b) : kSubstitute;
    return b < 0x80u ? HLIB_OK : HLIB_CHR_E_RANGE;
}

uint32 HChar::fromWChar(wchar_t w) {
    const uint32 u = static_cast<uint32>(w);
    // The value is stored even on failure: 0x20AC is beyond the limit, so the character becomes
    // the substitute and the result is HLIB_CHR_E_RANGE.
    m_char = clamp(u);
    return u < kLimit ? HLIB_OK : HLIB_CHR_E_RANGE;
}

uint32 HChar::fromWChar(wchar_t w1, wchar_t w2, unsigned int* used) {
    // A full pair such as 0xD83D 0xDE00 is consumed as two units, so that a caller stepping by
    // used doesn't meet its second half again. In any other case w2 is ignored and only w1 counts.
    if (isHighSurrogateUnit(static_cast<uint32>(w1)) && isLowSurrogateUnit(static_cast<uint32>(w2))) {
        m_char = kSubstitute;
        setUsed(used, 2);
        return HLIB_CHR_S_PAIR;
    }
    setUsed(used, 1);
    return fromWChar(w1);
}

// Multibyte input is refused whatever it holds, and the character keeps its value.
uint32 HChar::fromMBCS(unsigned char const*, unsigned int) { return HLIB_CHR_E_MBCS; }

uint32 HChar::fromUTF8(unsigned char const* p, unsigned int n, unsigned int* used) {
    // The charcodec qualifier is needed, because inside the class the plain name finds the member
    // function and hides the codec's.
    const Decoded d = charcodec::fromUTF8(p, n, kLimit, kSubstitute);
    if (d.valueSet) {
        m_char = static_cast<uint8>(d.value);
    }
    setUsed(used, d.used);
    return d.result;
}

uint32 HChar::fromUTF16(unsigned char const* p, unsigned int n, unsigned int* used, bool little) {
    const Decoded d = charcodec::fromUTF16(p, n, little);
    // Without a decoded value the character is unchanged and the codec's own result goes back to
    // the caller.
    if (!d.valueSet) {
        setUsed(used, d.used);
        return d.result;
    }
    if (d.result == HLIB_OK && d.value < kLimit) {
        m_char = static_cast<uint8>(d.value);
        setUsed(used, 2);
        return HLIB_OK;
    }
    // A wider unit, a lone low surrogate or a surrogate pair.
    m_char = kSubstitute;
    // A successful decode that is merely too wide skips all it used, so a pair is passed over
    // whole; a failed one skips a single 2-byte unit.
    setUsed(used, d.result == HLIB_OK ? d.used : 2);
    return HLIB_CHR_E_RANGE;
}

uint32 HChar::fromUTF16BE(unsigned char const* p, unsigned int n, unsigned int* used) {
    return fromUTF16(p, n, used, false);
}

uint32 HChar::fromUTF16LE(unsigned char const* p, unsigned int n, unsigned int* used) {
    return fromUTF16(p, n, used, true);
}

uint32 HChar::toAscii(char& out, char substitute) const {
    if (m_char < 0x80u) {
        out = static_cast<char>(m_char);
        return HLIB_OK;
    }
    out = substitute;
    return HLIB_CHR_E_NOTREPR;
}

// The substitute parameter has no name because it can't be needed: each 8-bit value is itself a
// Latin-1 code.
uint32 HChar::toLatin1(char& out, char) const {
    out = static_cast<char>(m_char);
    return HLIB_OK;
}

uint32 HChar::toMBCS(unsigned char*, unsigned int, unsigned int* used) const {
    setUsed(used, 0);
    return HLIB_CHR_E_MBCS;
}

uint32 HChar::toWChar(wchar_t& out) const {
    out = static_cast<wchar_t>(m_char);
    return HLIB_OK;
}

uint32 HChar::toWChar(wchar_t& w1, wchar_t& w2, unsigned int* used) const {
    w1 = static_cast<wchar_t>(m_char);
    // One unit is enough for an 8-bit value, so the second is cleared and used is 1.
    w2 = 0;
    setUsed(used, 1);
    return HLIB_OK;
}

uint32 HChar::toUTF8(unsigned char* p, unsigned int n, unsigned int* used) const {
    return charcodec::toUTF8(m_char, p, n, used);
}

uint32 HChar::toUTF16BE(unsigned char* p, unsigned int n, unsigned int* used) const {
    return charcodec::toUTF16(m_char, p, n, used, false);
}

uint32 HChar::toUTF16LE(unsigned char* p, unsigned int n, unsigned int* used) const {
    return charcodec::toUTF16(m_char, p, n, used, true);
}

bool HChar::isBlank() const { return inClass(m_char, hlib_isblank); }
bool HChar::isSpace() const { return inClass(m_char, hlib_isspace); }
bool HChar::isPunct() const { return inClass(m_char, hlib_ispunct); }
bool HChar::isDigit() const { return inClass(m_char, hlib_isdigit); }
bool HChar::isHexDigit() const { return inClass(m_char, hlib_isxdigit); }
bool HChar::isAlNum() const { return inClass(m_char, hlib_isalnum); }
bool HChar::isAlphabet() const { return inClass(m_char, hlib_isalpha); }
bool HChar::isUpper() const { return inClass(m_char, hlib_isupper); }
bool HChar::isLower() const { return inClass(m_char, hlib_islower); }
// Values above 0x7F count as printable without asking the classification function.
bool HChar::isPrint() const { return m_char > 0x7Fu || inClass(m_char, hlib_isprint); }

// Returns HLIB_OK whatever the character is.
uint32 HChar::toUpper() {
    m_char = static_cast<uint8>(asciiUpper(m_char));
    return HLIB_OK;
}

uint32 HChar::toLower() {
    m_char = static_cast<uint8>(asciiLower(m_char));
    return HLIB_OK;
}

}  // namespace HLIB
