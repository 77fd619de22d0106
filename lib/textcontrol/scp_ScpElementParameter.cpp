/*
 * Carries a variant that goes over the wire as either a number or a quoted string. decode picks
 * the kind from the token's first code point, and encode picks the form from the variant's type.
 * set and get let through the same three types that encode can write, so a value of another type
 * is not stored.
 */
#include "scp_ScpElementParameter.h"

#include "hlib_snprintf.h"
#include "scp_ScpElementCodec.h"

namespace SCP {

using namespace elementcodec;

namespace {

bool holdsWireType(const HVariant& v) {
    const int t = v.getType();
    return t == HVariant::SINT || t == HVariant::UINT || t == HVariant::STR;
}

}  // namespace

uint32 ScpElementParameter::clear() {
    (void)m_value.clear();
    return ScpElement::clear();
}

uint32 ScpElementParameter::decode(const UnicodeJointString& tokens) {
    (void)m_value.clear();
    if (tokens.empty()) return SCP_ELEMENT_E_NOTHING;
    const Token token = currentToken(tokens);
    // The quote alone decides the type: "12" in quotes becomes a string, and a bare 12 an integer.
    if (!token.empty() && token.first->get() == '"') {
        UnicodeString text(getScpHeapId(), "UnicodeString", kTextCapacity);
        readQuotedText(token, text);
        // Room for four UTF-8 bytes per code point and a terminator.
        unsigned char utf8[kTextCapacity * 4 + 1];
        unsigned int written = 0;
        utf8[0] = 0;
        const uint32 r = text.toUTF8(utf8, sizeof utf8, &written);
        // An empty quoted text lands here and is stored as an empty string.
        if (r == HLIB_HSTRING_E_ARG) utf8[0] = 0;
        if (m_value.setString(reinterpret_cast<const char*>(utf8), sizeof utf8) != HLIB_OK) {
            setFlag(false);
            return SCP_ELEMENT_E_NO_MEMORY;
        }
        setFlag(true);
        return HLIB_OK;
    }
    int32 v = 0;
    const uint32 r = readInteger(tokens, 20, 10, v);
    // Stored whatever the result: 12x keeps 12 and is set, while the caller gets
    // SCP_ELEMENT_E_TRAILING.
    m_value.setInt32(v);
    setFlag(true);
    return r;
}

uint32 ScpElementParameter::encode(ScpFormat, ScpEncoding, ScpOutputStream& stream) const {
    const int t = m_value.getType();
    if (t == HVariant::SINT || t == HVariant::UINT) {
        char text[16];
        (void)hlib_snprintf(text, sizeof text, nullptr, "%d", m_value.toInt32());
        return putText(stream, text);
    }
    if (t == HVariant::STR) {
        const char* s = m_value.toString();
        return putQuotedBytes(stream, s, s != nullptr ? m_value.getStringLength() : 0);
    }
    return SCP_ELEMENT_E_NO_WIRE_FORM;
}

uint32 ScpElementParameter::set(const HVariant& value) {
    // An unsupported type empties the element and still counts as success.
    if (!holdsWireType(value)) {
        (void)clear();
        return HLIB_OK;
    }
    m_value = value;
    setFlag(true);
    return HLIB_OK;
}

uint32 ScpElementParameter::get(HVariant& out) const {
    // Emptying out keeps the caller from reading its previous content as the result.
    if (!holdsWireType(m_value)) {
        (void)out.clear();
        return SCP_ELEMENT_E_NO_WIRE_FORM;
    }
    out = m_value;
    return HLIB_OK;
}

}  // namespace SCP
