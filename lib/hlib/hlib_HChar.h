// HChar: one 8-bit character with the operations of HUnicode; the space stands in for what it cannot hold.
#ifndef HLIB_HCHAR_H
#define HLIB_HCHAR_H

#include <stddef.h>

#include "hlib_charCodec.h"
#include "hlib_defs.h"

namespace HLIB {

class HChar {
public:
    static constexpr uint8 kSubstitute = 0x20;
    static constexpr uint32 kLimit = 0x100u;

    HChar() : m_char(0) {}
    HChar(char c) : m_char(static_cast<unsigned char>(c) < 0x80u ? static_cast<uint8>(c) : kSubstitute) {}
    HChar(wchar_t w) : m_char(clamp(static_cast<uint32>(w))) {}
    HChar(unsigned int u) : m_char(clamp(u)) {}

    void set(unsigned int u) { m_char = clamp(u); }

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

    bool isNull() const { return m_char == 0; }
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
    unsigned int get() const { return m_char; }
    unsigned int getUpperChar() const { return charcodec::asciiUpper(m_char); }
    unsigned int getLowerChar() const { return charcodec::asciiLower(m_char); }

    // An 8-bit character is never a surrogate.
    bool isHighSurrogate() const { return false; }
    bool isLowSurrogate() const { return false; }
    bool isSurrogate() const { return false; }
    bool isHighSurrogate(unsigned short u) const { return charcodec::isHighSurrogateUnit(u); }
    bool isLowSurrogate(unsigned short u) const { return charcodec::isLowSurrogateUnit(u); }
    bool isSurrogate(unsigned short u) const { return charcodec::isSurrogateUnit(u); }

    bool operator==(HChar const& o) const { return m_char == o.m_char; }
    bool operator!=(HChar const& o) const { return m_char != o.m_char; }
    bool operator<(HChar const& o) const { return m_char < o.m_char; }
    bool operator>(HChar const& o) const { return m_char > o.m_char; }

private:
    static constexpr uint8 clamp(uint32 u) { return u < kLimit ? static_cast<uint8>(u) : kSubstitute; }
    uint32 fromUTF16(unsigned char const* p, unsigned int n, unsigned int* used, bool little);

    uint8 m_char;
};

}  // namespace HLIB

#endif  // HLIB_HCHAR_H
