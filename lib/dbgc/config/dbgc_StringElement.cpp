/*
 * Compares and converts one borrowed token without copying or changing its text. The short readers
 * go through readUnsigned and readSigned, which drop the status, while toUInt and toInt report it.
 * A null text is accepted everywhere: it has length 0, reads as 0 and equals nothing.
 */
#include "dbgc_StringElement.h"

#include "hlib_ctype.h"
#include "hlib_strntol.h"

namespace DBGC {

namespace {

constexpr uint32 kWhole = 0xFFFFFFFFu;  // read up to the terminator

uint32 readUnsigned(const char* text, int base) {
    uint32 value = 0;
    if (text != nullptr) (void)hlib_strntoul(&value, text, nullptr, base, kWhole);
    return value;
}

int32 readSigned(const char* text, int base) {
    int32 value = 0;
    if (text != nullptr) (void)hlib_strntol(&value, text, nullptr, base, kWhole);
    return value;
}

}  // namespace

bool StringElement::operator==(const char* other) const { return isEqual(other, false); }

bool StringElement::isEqual(const char* other, bool caseSensitive) const {
    if (m_text == nullptr || other == nullptr) return false;
    const char* a = m_text;
    const char* b = other;
    for (;; ++a, ++b) {
        // The cast keeps characters above 0x7F from turning negative before hlib_toupper gets
        // them.
        int ca = static_cast<unsigned char>(*a);
        int cb = static_cast<unsigned char>(*b);
        if (!caseSensitive) {
            ca = hlib_toupper(ca);
            cb = hlib_toupper(cb);
        }
        // Also settles different lengths: for ab against abc the terminator meets C and the texts
        // differ, so neither is read past its end.
        if (ca != cb) return false;
        if (ca == 0) return true;
    }
}

uint32 StringElement::length() const {
    uint32 n = 0;
    if (m_text != nullptr) {
        while (m_text[n] != '\0') ++n;
    }
    return n;
}

uint32 StringElement::hex2UInt() const { return readUnsigned(m_text, 16); }
uint32 StringElement::dec2UInt() const { return readUnsigned(m_text, 10); }
uint32 StringElement::bit2UInt() const { return readUnsigned(m_text, 2); }
int32 StringElement::hex2Int() const { return readSigned(m_text, 16); }
int32 StringElement::dec2Int() const { return readSigned(m_text, 10); }
int32 StringElement::bit2Int() const { return readSigned(m_text, 2); }

// A bad base leaves the value 0; an overflow stores the saturated value.
uint32 StringElement::toUInt(int base, uint32* value) const {
    uint32 read = 0;
    uint32 r = m_text != nullptr ? hlib_strntoul(&read, m_text, nullptr, base, kWhole) : HLIB_E_FAIL;
    // Written on failure too, so a caller must look at the result to tell a real 0 from a missing
    // token.
    if (value != nullptr) *value = read;
    return HLIB_FAILED(r) ? HLIB_E_FAIL : HLIB_OK;
}

uint32 StringElement::toInt(int base, int32* value) const {
    int32 read = 0;
    uint32 r = m_text != nullptr ? hlib_strntol(&read, m_text, nullptr, base, kWhole) : HLIB_E_FAIL;
    if (value != nullptr) *value = read;
    // Every failure of the reader is reported as the same HLIB_E_FAIL.
    return HLIB_FAILED(r) ? HLIB_E_FAIL : HLIB_OK;
}

}  // namespace DBGC
