/*
 * Reads a decimal number from a token and writes it back as plain text, the same way in both
 * formats. A refused token leaves the value 0 and unset.
 */
#include "scp_ScpElementDecimal.h"

#include "scp_ScpElementCodec.h"

#include <stdio.h>

namespace SCP {

using namespace elementcodec;

uint32 ScpElementDecimal::clear() {
    m_value = 0;
    return ScpElement::clear();
}

uint32 ScpElementDecimal::decode(const UnicodeJointString& tokens) {
    double v = 0;
    const uint32 r = readDecimal(tokens, 20, v);
    if (r == SCP_ELEMENT_E_TRAILING) {
        m_value = 0;
        setFlag(false);
        return r;
    }
    m_value = v;
    setFlag(true);
    return r;
}

uint32 ScpElementDecimal::encode(ScpFormat, ScpEncoding, ScpOutputStream& stream) const {
    // The project's own formatter has no %f.
    char text[12];
    (void)snprintf(text, sizeof text, "%f", m_value);
    // Eleven characters fit before the terminator: 1234567.5 formats as "1234567.500000" and goes
    // out as "1234567.500".
    return putText(stream, text);
}

uint32 ScpElementDecimal::set(double value) {
    m_value = value;
    setFlag(true);
    return HLIB_OK;
}

}  // namespace SCP
