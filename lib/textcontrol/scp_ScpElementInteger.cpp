/*
 * Decodes and writes the whole-number elements, which share one value and one decoding path.
 * decodeNumber parses and then updates the value and the set flag together; the derived classes
 * choose the base and buffer, or handle their special word first. The meter adds a width that
 * affects writing alone, and the sub-address adds an all flag that replaces the number on output.
 */
#include "scp_ScpElementInteger.h"

#include "hlib_snprintf.h"
#include "scp_ScpElementCodec.h"

namespace SCP {

using namespace elementcodec;

namespace {

const unsigned int kIntegerBuffer = 256;
const unsigned int kShortBuffer = 20;

uint32 putInteger(ScpOutputStream& stream, int value) {
    // The longest text, "-2147483648", needs 12 bytes with its terminator.
    char text[16];
    (void)hlib_snprintf(text, sizeof text, nullptr, "%d", value);
    return putText(stream, text);
}

}  // namespace

uint32 ScpElementInteger::clear() {
    m_value = 0;
    return ScpElement::clear();
}

uint32 ScpElementInteger::decodeNumber(const UnicodeJointString& tokens, unsigned int bufferSize, int base) {
    int32 v = 0;
    const uint32 r = readInteger(tokens, bufferSize, base, v);
    // The partial number is discarded, so "12x" leaves 0 and unset; a cut or clamped number is
    // kept and set, with the warning returned.
    if (r == SCP_ELEMENT_E_TRAILING) {
        m_value = 0;
        setFlag(false);
        return r;
    }
    m_value = v;
    setFlag(true);
    return r;
}

uint32 ScpElementInteger::decode(const UnicodeJointString& tokens) {
    return decodeNumber(tokens, kIntegerBuffer, 10);
}

uint32 ScpElementInteger::encode(ScpFormat, ScpEncoding, ScpOutputStream& stream) const {
    return putInteger(stream, m_value);
}

uint32 ScpElementInteger::set(int value) {
    m_value = value;
    setFlag(true);
    return HLIB_OK;
}

// The width is left as it was, so a later encode uses the one from the constructor or the last
// set.
uint32 ScpElementMeter::decode(const UnicodeJointString& tokens) { return decodeNumber(tokens, kShortBuffer, 16); }

uint32 ScpElementMeter::encode(ScpFormat, ScpEncoding, ScpOutputStream& stream) const {
    char text[8];
    const uint32 bits = static_cast<uint32>(m_value);
    // The mask removes the sign extension: a short of -1 becomes 0xffff and prints as "ffff", not
    // eight digits.
    if (m_width == 2) {
        (void)hlib_snprintf(text, sizeof text, nullptr, "%04x", bits & 0xFFFFu);
    } else {
        (void)hlib_snprintf(text, sizeof text, nullptr, "%02x", bits & 0xFFu);
    }
    return putText(stream, text);
}

uint32 ScpElementMeter::set(unsigned char value) {
    m_width = 1;
    return ScpElementInteger::set(value);
}

uint32 ScpElementMeter::set(short value) {
    m_width = 2;
    return ScpElementInteger::set(value);
}

uint32 ScpElementMeter::debugOutput() const { return static_cast<uint32>(ScpDebugOutput("%x", m_value)); }

uint32 ScpElementSubAddress::clear() {
    m_all = false;
    return ScpElementInteger::clear();
}

uint32 ScpElementSubAddress::decode(const UnicodeJointString& tokens) {
    // The word must be tested before the number parser, which would refuse it as trailing text.
    if (tokens.compare("all", HLIB::CompareNoCase) || tokens.compare("\"all\"", HLIB::CompareNoCase)) {
        return setAll();
    }
    // Cleared before parsing, so a refused number does not leave an earlier "all" in force.
    m_all = false;
    return decodeNumber(tokens, kIntegerBuffer, 10);
}

uint32 ScpElementSubAddress::encode(ScpFormat format, ScpEncoding encoding, ScpOutputStream& stream) const {
    if (m_all) return putText(stream, format == SCP_FORMAT_JSON ? "\"all\"" : "all");
    return ScpElementInteger::encode(format, encoding, stream);
}

uint32 ScpElementSubAddress::set(int value) {
    m_all = false;
    return ScpElementInteger::set(value);
}

uint32 ScpElementSubAddress::setAll() {
    m_all = true;
    // get returns 0 for "all" as well as for a real 0; isAll tells them apart.
    m_value = 0;
    setFlag(true);
    return HLIB_OK;
}

uint32 ScpElementSubAddress::debugOutput() const {
    return static_cast<uint32>(m_all ? ScpDebugOutput("all") : ScpDebugOutput("%d", m_value));
}

}  // namespace SCP
