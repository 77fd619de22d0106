/*
 * Splits a JSON object into key and value tokens one character at a time, without building a tree.
 * Characters gather in m_text until a structural character outside quotes decides what they were:
 * a colon makes them a key, a comma or closing brace a value. Nested content is scanned only to
 * keep the depths right, then dropped. The end of a command resets the character state but leaves
 * the tokens for the reader, so clearAll has to run before the next command.
 */
#include "scp_ScpDecoderJSON.h"

namespace SCP {

// Both depths start at -1, so the first opening brace brings the object depth to 0, the level
// whose members are stored.
ScpDecoderJSON::ScpDecoderJSON()
    : m_state(OUTSIDE),
      m_objectDepth(-1),
      m_arrayDepth(-1),
      m_text(getScpHeapId(), "UnicodeString", kMaxText),
      m_pendingKey(ScpUnicodeStringTable::kNone) {
    // Without a key table every command reads as RAW and its members find no values.
    (void)m_keyTable.initialize(kMaxKeys, kMaxKeyLength);
}

ScpDecoderJSON::~ScpDecoderJSON() {}

uint32 ScpDecoderJSON::clearAll() {
    const uint32 r = ScpAbstractDecoder::clearAll();
    m_pendingKey = ScpUnicodeStringTable::kNone;
    return r;
}

uint32 ScpDecoderJSON::clear() {
    m_state = OUTSIDE;
    m_objectDepth = -1;
    m_arrayDepth = -1;
    m_pendingKey = ScpUnicodeStringTable::kNone;
    (void)m_text.clear();
    return HLIB_OK;
}

uint32 ScpDecoderJSON::clearTextBuffer(UnicodeString& text) {
    (void)text.clear();
    return HLIB_E_FAIL;
}

// For {"a":1,"b":2} the comma stores 1 as token 0 and pairs it with "a"; the closing brace stores
// 2 as token 1 for "b". Once the token limit is reached, completeToken gives kNone and the key
// stays without a value.
uint32 ScpDecoderJSON::addDataElement(const UnicodeString& text) {
    if (!atTopLevel() || text.empty()) return HLIB_E_FAIL;
    for (const HLIB::HUnicode& c : text) storeChar(c.get());
    const uint32 index = completeToken();
    if (m_pendingKey != ScpUnicodeStringTable::kNone) {
        m_keyTable.setValueIndex(m_pendingKey, index);
        m_pendingKey = ScpUnicodeStringTable::kNone;
    }
    return HLIB_OK;
}

uint32 ScpDecoderJSON::addKeyElement(const UnicodeString& text) {
    if (!atTopLevel() || text.empty()) return HLIB_E_FAIL;
    // A key without its value keeps none.
    m_pendingKey = ScpUnicodeStringTable::kNone;
    // If the table refuses the key, no key is pending, so the value that follows is still stored
    // as a token but belongs to no key.
    if (m_keyTable.append(text) != HLIB_OK) return HLIB_E_FAIL;
    const uint32 key = m_keyTable.size() - 1;
    m_keyTable.setValueIndex(key, ScpUnicodeStringTable::kNone);
    m_pendingKey = key;
    return HLIB_OK;
}

uint32 ScpDecoderJSON::decode1Char(unsigned int c) {
    if (m_state != OUTSIDE) {
        // The character after a backslash is taken as it is, so an escaped quote does not end the
        // string.
        if (m_state == ESCAPED) {
            m_state = INSIDE;
        } else if (c == '"') {
            m_state = OUTSIDE;
        } else if (c == '\\') {
            m_state = ESCAPED;
        }
        (void)m_text.push_back(HLIB::HUnicode(c));
        return kGoOn;
    }
    switch (c) {
        case '{':
            ++m_objectDepth;
            m_pendingKey = ScpUnicodeStringTable::kNone;
            (void)clearTextBuffer(m_text);
            return kGoOn;
        case '}':
            (void)addDataElement(m_text);
            if (m_objectDepth == 0) {
                (void)clear();
                return kComplete;
            }
            if (m_objectDepth < 0) {
                (void)clear();
                return kStructureError;
            }
            (void)clearTextBuffer(m_text);
            --m_objectDepth;
            return kGoOn;
        case '[': {
            ++m_arrayDepth;
            // Without this, in "a":[1],5 the 5 would be paired with "a".
            m_pendingKey = ScpUnicodeStringTable::kNone;
            (void)clearTextBuffer(m_text);
            return kGoOn;
        }
        case ']': {
            (void)addDataElement(m_text);
            uint32 r = kGoOn;
            if (m_arrayDepth < 0) {
                // The decrement below then brings the depth back to -1, so an unmatched bracket
                // does not push it further down.
                m_arrayDepth = 0;
                r = kStructureError;
            }
            (void)clearTextBuffer(m_text);
            --m_arrayDepth;
            return r;
        }
        case ',':
            if (addDataElement(m_text) != HLIB_OK && atTopLevel()) {
                m_pendingKey = ScpUnicodeStringTable::kNone;
            }
            (void)clearTextBuffer(m_text);
            return kGoOn;
        case ':':
            (void)addKeyElement(m_text);
            (void)clearTextBuffer(m_text);
            return kGoOn;
        // Text gathered before the opening quote is discarded; the quote itself is kept as part of
        // the token.
        case '"':
            (void)clearTextBuffer(m_text);
            (void)m_text.push_back(HLIB::HUnicode(c));
            m_state = INSIDE;
            return kGoOn;
        case ' ':
        case '\t':
            return kGoOn;
        default:
            (void)m_text.push_back(HLIB::HUnicode(c));
            return kGoOn;
    }
}

}  // namespace SCP
