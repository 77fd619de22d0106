// HUnicode: one Unicode code point (at most U+10FFFF) with classification and encodings.
#ifndef HLIB_HUNICODE_H
#define HLIB_HUNICODE_H

#include <stddef.h>

#include "hlib_charCodec.h"
#include "hlib_defs.h"

namespace HLIB {

class HUnicode {
public:
    static constexpr uint32 kSubstitute = 0xFFFDu;
    static constexpr uint32 kLimit = 0x110000u;

    HUnicode() : m_code(0) {}
    HUnicode(char c) : m_code(static_cast<unsigned char>(c) < 0x80u ? static_cast<unsigned char>(c) : kSubstitute) {}
    HUnicode(wchar_t w) : m_code(clamp(static_cast<uint32>(w))) {}
    HUnicode(unsigned int u) : m_code(clamp(u)) {}

    void set(unsigned int u) { m_code = clamp(u); }

    HLIB_NODISCARD uint32 fromAscii(char c);
    HLIB_NODISCARD uint32 fromLatin1(char c);
    HLIB_NODISCARD uint32 fromWChar(wchar_t w);
    HLIB_NODISCARD uint32 fromWChar(wchar_t w1, wchar_t w2, unsigned int* used);
    HLIB_NODISCARD uint32 fromMBCS(unsigned char const* p, unsigned int n);
    HLIB_NODISCARD uint32 fromUTF8(unsigned char const* p, unsigned int n, unsigned int* used);
    HLIB_NODISCARD uint32 fromUTF16BE(unsigned char const* p, unsigned int n, unsigned int* used);
    HLIB_NODISCARD uint32 fromUTF16LE(unsigned char const* p, unsigned int n, unsigned int* used);

    HLIB_NODISCARD uint32 toAscii(char& out, char substitute) const;
    HLIB_NODISCARD uint32 toLatin1(char& out, char substitute) const;
    HLIB_NODISCARD uint32 toMBCS(unsigned char* p, unsigned int n, unsigned int* used) const;
    HLIB_NODISCARD uint32 toWChar(wchar_t& out) const;
    HLIB_NODISCARD uint32 toWChar(wchar_t& w1, wchar_t& w2, unsigned int* used) const;
    HLIB_NODISCARD uint32 toUTF8(unsigned char* p, unsigned int n, unsigned int* used) const;
    HLIB_NODISCARD uint32 toUTF16BE(unsigned char* p, unsigned int n, unsigned int* used) const;
    HLIB_NODISCARD uint32 toUTF16LE(unsigned char* p, unsigned int n, unsigned int* used) const;

    bool isNull() const { return m_code == 0; }
    bool isBlank() const;
    bool isSpace() const;
    bool isPunct() const;
    bool isDigit() const;
    bool isHexDigit() const;
    bool isAlNum() const;
    bool isAlphabet() const;
    bool isUpper() const;
    bool isLower() const;
    bool isPrint() const;

    uint32 toUpper();
    uint32 toLower();
    unsigned int get() const { return m_code; }
    unsigned int getUpperChar() const { return charcodec::asciiUpper(m_code); }
    unsigned int getLowerChar() const { return charcodec::asciiLower(m_code); }

    bool isHighSurrogate() const { return charcodec::isHighSurrogateUnit(m_code); }
    bool isLowSurrogate() const { return charcodec::isLowSurrogateUnit(m_code); }
    bool isSurrogate() const { return charcodec::isSurrogateUnit(m_code); }
    bool isHighSurrogate(unsigned short u) const { return charcodec::isHighSurrogateUnit(u); }
    bool isLowSurrogate(unsigned short u) const { return charcodec::isLowSurrogateUnit(u); }
    bool isSurrogate(unsigned short u) const { return charcodec::isSurrogateUnit(u); }

    bool operator==(HUnicode const& o) const { return m_code == o.m_code; }
    bool operator!=(HUnicode const& o) const { return m_code != o.m_code; }
    bool operator<(HUnicode const& o) const { return m_code < o.m_code; }
    bool operator>(HUnicode const& o) const { return m_code > o.m_code; }

private:
    static constexpr uint32 clamp(uint32 u) { return u < kLimit ? u : kSubstitute; }
    uint32 applyDecoded(charcodec::Decoded const& d, unsigned int* used);

    uint32 m_code;
};

}  // namespace HLIB

#endif  // HLIB_HUNICODE_H
