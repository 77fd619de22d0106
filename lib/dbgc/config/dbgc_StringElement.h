// One token of a console command line: a borrowed text with case-blind comparison and number reading.
#ifndef DBGC_STRINGELEMENT_H
#define DBGC_STRINGELEMENT_H

#include "hlib_defs.h"

namespace DBGC {

// Points into a buffer it does not own; a null text means that there is no token.
class StringElement {
public:
    StringElement() : m_text(nullptr) {}
    explicit StringElement(const char* text) : m_text(text) {}
    StringElement(const StringElement&) = default;
    virtual ~StringElement() {}

    StringElement& operator=(const StringElement&) = default;
    StringElement& operator=(const char* text) {
        m_text = text;
        return *this;
    }

    // Equal ignoring ASCII case; false when either text is null.
    [[nodiscard]] bool operator==(const char* other) const;
    [[nodiscard]] bool operator!=(const char* other) const { return !(*this == other); }
    [[nodiscard]] bool isEqual(const char* other, bool caseSensitive) const;

    operator const char*() const { return m_text; }
    [[nodiscard]] const char* c_str() const { return m_text; }
    // The first character, 0 for no token.
    [[nodiscard]] char operator*() const { return m_text != nullptr ? m_text[0] : '\0'; }
    [[nodiscard]] uint32 length() const;

    // Leading digits of the base, the rest ignored; 0 for no token or no digit.
    [[nodiscard]] uint32 hex2UInt() const;
    [[nodiscard]] uint32 dec2UInt() const;
    [[nodiscard]] uint32 bit2UInt() const;
    [[nodiscard]] int32 hex2Int() const;
    [[nodiscard]] int32 dec2Int() const;
    [[nodiscard]] int32 bit2Int() const;

    // Base 0 or 2 to 36; value (may be null) receives what was read, saturated on overflow, 0 for
    // no token. 0x80000000 for no token, a bad base or an overflow.
    uint32 toUInt(int base, uint32* value) const;
    uint32 toInt(int base, int32* value) const;

private:
    const char* m_text;
};

}  // namespace DBGC

#endif  // DBGC_STRINGELEMENT_H
