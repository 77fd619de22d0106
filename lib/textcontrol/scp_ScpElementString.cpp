/*
 * Holds one protocol text element in a buffer of fixed capacity on the protocol's heap. decode and
 * the two set calls empty or replace the buffer and raise the set flag on success, encode writes
 * it back as quoted text, and the case and debug helpers work on the stored code points directly.
 */
#include "scp_ScpElementString.h"

#include "scp_ScpElementCodec.h"

#include <wchar.h>

namespace SCP {

using namespace elementcodec;

ScpElementString::ScpElementString() : ScpElement(), m_value(getScpHeapId(), "UnicodeString", kDefaultCapacity) {}

ScpElementString::ScpElementString(unsigned int capacity)
    : ScpElement(), m_value(getScpHeapId(), "UnicodeString", capacity) {}

ScpElementString::ScpElementString(const char* tag, const UnicodeString& value)
    : ScpElement(tag, false), m_value(getScpHeapId(), "UnicodeString", kDefaultCapacity) {
    (void)set(value);
}

uint32 ScpElementString::clear() {
    (void)m_value.clear();
    return ScpElement::clear();
}

// Only the current token is read, and the caller moves on to the next one.
uint32 ScpElementString::decode(const UnicodeJointString& tokens) {
    (void)m_value.clear();
    if (tokens.empty()) return SCP_ELEMENT_E_NOTHING;
    readQuotedText(currentToken(tokens), m_value);
    setFlag(true);
    return HLIB_OK;
}

// The format argument is unused because the text looks the same in both formats; only the encoding
// matters.
uint32 ScpElementString::encode(ScpFormat, ScpEncoding encoding, ScpOutputStream& stream) const {
    return putQuotedText(stream, m_value, encoding);
}

// The buffer is emptied before the copy, so value must not be this element's own text as returned
// by get(). With capacity 200, a text of 250 code points keeps its first 200 and still returns 0.
uint32 ScpElementString::set(const UnicodeString& value) {
    (void)m_value.clear();
    for (const HLIB::HUnicode& c : value) {
        if (m_value.push_back(c) != HLIB_OK) break;
    }
    setFlag(true);
    return HLIB_OK;
}

uint32 ScpElementString::set(const char* value) {
    if (value == nullptr || m_value.fromLatin1(value, 0xFFFFFFFFu) != HLIB_OK) {
        (void)clear();
        return SCP_ELEMENT_E_NOTHING;
    }
    setFlag(true);
    return HLIB_OK;
}

uint32 ScpElementString::get(UnicodeString& out) const {
    (void)out.clear();
    for (const HLIB::HUnicode& c : m_value) {
        if (out.push_back(c) != HLIB_OK) break;
    }
    return HLIB_OK;
}

// Conversion is in place and stops at the first null code point; whatever follows it keeps its
// case.
uint32 ScpElementString::toUpper() {
    for (HLIB::HUnicode& c : m_value) {
        if (c.isNull()) break;
        (void)c.toUpper();
    }
    return HLIB_OK;
}

uint32 ScpElementString::toLower() {
    for (HLIB::HUnicode& c : m_value) {
        if (c.isNull()) break;
        (void)c.toLower();
    }
    return HLIB_OK;
}

uint32 ScpElementString::debugOutput() const {
    for (const HLIB::HUnicode& c : m_value) (void)ScpWDebugOutput(L"%lc", static_cast<wint_t>(c.get()));
    return HLIB_OK;
}

}  // namespace SCP
