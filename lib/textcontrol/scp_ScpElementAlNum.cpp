/*
 * Holds a text value and carries it between a command token and the output stream. decode removes
 * the quotes the tokenizers keep, and encode adds them again for JSON only. encode writes whatever
 * the value holds without looking at the set flag, so an empty value becomes a pair of quotes in
 * JSON and nothing in RAW.
 */
#include "scp_ScpElementAlNum.h"

#include "scp_ScpElementCodec.h"

#include <wchar.h>

namespace SCP {

using namespace elementcodec;

ScpElementAlNum::ScpElementAlNum() : ScpElement(), m_value(getScpHeapId(), "UnicodeString", kCapacity) {}

// The base starts with the flag down and set raises it, so the element counts as set even when the
// given text is empty.
ScpElementAlNum::ScpElementAlNum(const char* tag, const UnicodeString& value)
    : ScpElement(tag, false), m_value(getScpHeapId(), "UnicodeString", kCapacity) {
    (void)set(value);
}

uint32 ScpElementAlNum::clear() {
    (void)m_value.clear();
    return ScpElement::clear();
}

uint32 ScpElementAlNum::decode(const UnicodeJointString& tokens) {
    (void)m_value.clear();
    const Token token = currentToken(tokens);
    bool quoted = false;
    for (const HLIB::HUnicode* p = token.first; p != token.last; ++p) {
        if (p->get() == '"') {
            // An opening quote discards what came before it: ab"cd" gives cd.
            if (!quoted) (void)m_value.clear();
            quoted = !quoted;
            continue;
        }
        (void)m_value.push_back(*p);
    }
    // An empty token counts as set as well, with an empty value.
    setFlag(true);
    return HLIB_OK;
}

uint32 ScpElementAlNum::encode(ScpFormat format, ScpEncoding encoding, ScpOutputStream& stream) const {
    const bool json = format == SCP_FORMAT_JSON;
    if (json && !stream.push('"')) return SCP_ELEMENT_E_STREAM_FULL;
    for (const HLIB::HUnicode& c : m_value) {
        if (c.isNull()) break;
        const uint32 v = c.get();
        uint32 r;
        // A raw line break would end the command for a line-based reader such as the RAW
        // tokenizer, so a question mark takes its place.
        if (v == '\n' || v == '\r') {
            r = putByte(stream, '?');
        } else if (json && v == '\\') {
            r = stream.push('\\') ? putByte(stream, '\\') : SCP_ELEMENT_E_STREAM_FULL;
        } else {
            r = putCodePoint(stream, v, encoding);
        }
        // Bytes written before the failure stay in the stream, so the caller has to deal with a
        // partial value.
        if (r != HLIB_OK) return r;
    }
    return json ? putByte(stream, '"') : HLIB_OK;
}

uint32 ScpElementAlNum::set(const UnicodeString& value) {
    (void)m_value.clear();
    for (const HLIB::HUnicode& c : value) {
        // Text beyond the capacity is cut off and the call still answers 0.
        if (m_value.push_back(c) != HLIB_OK) break;
    }
    setFlag(true);
    return HLIB_OK;
}

// A null or failed conversion leaves the element empty and unset, so no earlier value survives.
uint32 ScpElementAlNum::set(const char* value) {
    if (value == nullptr || m_value.fromLatin1(value, 0xFFFFFFFFu) != HLIB_OK) {
        (void)clear();
        return SCP_ELEMENT_E_NOTHING;
    }
    setFlag(true);
    return HLIB_OK;
}

uint32 ScpElementAlNum::set(const wchar_t* value) {
    if (value == nullptr || m_value.fromWChar(value, 0xFFFFFFFFu) != HLIB_OK) {
        (void)clear();
        return SCP_ELEMENT_E_NOTHING;
    }
    setFlag(true);
    return HLIB_OK;
}

uint32 ScpElementAlNum::get(char* buffer, unsigned int size) const {
    if (buffer == nullptr || size == 0) return SCP_ELEMENT_E_NOTHING;
    // Makes the buffer a valid empty string before the conversion runs.
    buffer[0] = '\0';
    unsigned int written = 0;
    const uint32 r = m_value.toLatin1(buffer, size, &written, ' ');
    if (r == HLIB_HSTRING_E_ARG) buffer[0] = '\0';
    // 3 tells the caller the text did not fit; the other outcomes answer 0.
    return r == HLIB_HSTRING_E_FULL ? 3u : HLIB_OK;
}

// Changes the value in place up to the first null and leaves the set flag alone.
uint32 ScpElementAlNum::toUpper() {
    for (HLIB::HUnicode& c : m_value) {
        if (c.isNull()) break;
        (void)c.toUpper();
    }
    return HLIB_OK;
}

uint32 ScpElementAlNum::toLower() {
    for (HLIB::HUnicode& c : m_value) {
        if (c.isNull()) break;
        (void)c.toLower();
    }
    return HLIB_OK;
}

uint32 ScpElementAlNum::debugOutput() const {
    // The hook formats nothing, so this has no visible output. The cast gives the argument the
    // type %lc expects.
    for (const HLIB::HUnicode& c : m_value) (void)ScpWDebugOutput(L"%lc", static_cast<wint_t>(c.get()));
    return HLIB_OK;
}

}  // namespace SCP
