/*
 * Fills the elements of the notification lines from the parameter and meter models, or from values
 * handed in. The constructors fix the order in which elements join the line, and each set method
 * then replaces their contents, so one object can serve for line after line. The parameter lines
 * go through fillAddress, then their own value, then fillText; a step that does not succeed ends
 * the chain and its code goes back to the caller. The event line rebuilds its element list on each
 * set, because the number of arguments varies.
 */
#include "scp_ScpServerNotification.h"

#include "scp_ScpServerCommandParameter.h"

#include <cstring>

namespace SCP {

namespace {

// The top bit marks a failure: 0x80000005 is one, while 2 is not. Callers for whom 2 means
// "nothing to send" have to test for it separately.
bool isError(uint32 r) { return (r & 0x80000000u) != 0; }

}  // namespace

// m_text is left out of the list here: set and setn add it themselves, after their value element.
ScpServerNotificationValue::ScpServerNotificationValue(const char* word)
    : ScpServerNotification(word),
      m_address(),
      m_x(),
      m_y(),
      m_text(),
      m_readAddress(getScpHeapId(), "UnicodeString", kScpAddressChars + 1),
      m_readText(getScpHeapId(), "UnicodeString", kScpValueTextChars + 1) {
    addElement(m_address, "address");
    addElement(m_x, "x");
    addElement(m_y, "y");
}

// Everything is cleared before the model is asked, so an early return leaves no address or text of
// the previous parameter behind.
uint32 ScpServerNotificationValue::fillAddress(const ScpParameter& model, const ScpSessionData& session,
                                               unsigned int index, unsigned int x, unsigned int y) {
    (void)m_address.clear();
    (void)m_x.clear();
    (void)m_y.clear();
    (void)m_text.clear();
    (void)m_readAddress.clear();
    const uint32 a = model.getAddress(m_readAddress, index, x, y, session.getSessionParam());
    // 2 passes isError, so it needs its own test to stop the line here.
    if (a == 2 || isError(a)) return a;
    (void)m_address.set(m_readAddress);
    (void)m_x.set(static_cast<int>(x));
    (void)m_y.set(static_cast<int>(y));
    // Other success codes of the model become SCP_S_OK, the one value the set methods go on with.
    return SCP_S_OK;
}

uint32 ScpServerNotificationValue::fillText(unsigned char client, const ScpParameter& model, unsigned int index,
                                            unsigned int x, unsigned int y) {
    (void)m_readText.clear();
    const uint32 t = model.getText(m_readText, client, index, x, y);
    // Here 2 has no special meaning and counts as success. After a failure m_text is still empty,
    // since fillAddress cleared it.
    if (isError(t)) return t;
    (void)m_text.set(m_readText);
    return SCP_S_OK;
}

ScpServerNotificationSET::ScpServerNotificationSET() : ScpServerNotificationValue(getCommandName()), m_param() {
    addElement(m_param, "param");
    addElement(m_text, "text");
}

// m_param is cleared separately because fillAddress knows only the shared elements. If the value
// or the text fails, address, x and y are already set, so the caller must go by the return code
// and not by the contents.
uint32 ScpServerNotificationSET::set(unsigned char client, const ScpParameter& model, const ScpSessionData& session,
                                     unsigned int index, unsigned int x, unsigned int y) {
    (void)m_param.clear();
    const uint32 a = fillAddress(model, session, index, x, y);
    if (a != SCP_S_OK) return a;
    HVariant value;
    const uint32 v = model.getValue(value, client, index, x, y);
    if (isError(v)) return v;
    (void)m_param.set(value);
    return fillText(client, model, index, x, y);
}

ScpServerNotificationSETN::ScpServerNotificationSETN() : ScpServerNotificationValue(getCommandName()), m_nparam() {
    addElement(m_nparam, "nparam");
    addElement(m_text, "text");
}

uint32 ScpServerNotificationSETN::set(unsigned char client, const ScpParameter& model, const ScpSessionData& session,
                                      unsigned int index, unsigned int x, unsigned int y) {
    (void)m_nparam.clear();
    const uint32 a = fillAddress(model, session, index, x, y);
    if (a != SCP_S_OK) return a;
    unsigned int ratio = 0;
    // The session's resolution goes to the model, so the same parameter can yield a different
    // number for clients with different resolutions.
    const uint32 v = model.getRatio(ratio, session.getResolution(), client, index, x, y);
    if (isError(v)) return v;
    (void)m_nparam.set(static_cast<int>(ratio));
    return fillText(client, model, index, x, y);
}

ScpServerNotificationMTR::ScpServerNotificationMTR()
    : ScpServerNotification(getCommandName()),
      m_address(),
      m_type(),
      m_meter(kMaxValues),
      m_readAddress(getScpHeapId(), "UnicodeString", kScpAddressChars + 1) {
    addElement(m_address, "address");
    addElement(m_type, "type");
    addElement(m_meter, "meter");
}

// All three model queries come before the first element is set, so a failure leaves the line
// cleared and not half filled. A type of 7 or more is sent as "?".
uint32 ScpServerNotificationMTR::set(const ScpMeter& model, unsigned int index) {
    (void)m_address.clear();
    (void)m_type.clear();
    (void)m_meter.clear();
    (void)m_readAddress.clear();
    uint32 r = model.getAddress(m_readAddress, index);
    if (isError(r)) return r;
    ScpMeterAttrib attrib;
    r = model.getAttrib(attrib, index);
    if (isError(r)) return r;
    const unsigned char* bytes = nullptr;
    unsigned int count = 0;
    r = model.getMeters(bytes, count, index);
    if (isError(r)) return r;
    (void)m_address.set(m_readAddress);
    (void)m_type.set(attrib.type < 7 ? ScpMeterAttrib::typeToString(attrib.type) : "?");
    // Without values the line is still valid: it carries address and type and no meter element.
    if (bytes == nullptr) return SCP_S_OK;
    // Whatever count the model gives, no more than the line holds is read.
    const unsigned int n = count < kMaxValues ? count : kMaxValues;
    // The model's count is in values, not bytes, so for two-byte meters its buffer must hold twice
    // that many bytes. A count of 300 is cut to 256 values, read from 512 bytes.
    const bool wide = attrib.meterSize() == 2;
    for (unsigned int i = 0; i < n; ++i) {
        if (wide) {
            short v = 0;
            // Copied because the byte buffer need not be aligned for a short; value 3 comes from
            // bytes 6 and 7, in the machine's byte order. Wide values are signed, single bytes run
            // from 0 to 255.
            memcpy(&v, bytes + 2 * i, sizeof v);
            (void)m_meter.append(ScpElementMeter("meter", v));
        } else {
            (void)m_meter.append(ScpElementMeter("meter", bytes[i]));
        }
    }
    return SCP_S_OK;
}

ScpServerNotificationDEVSTATUS::ScpServerNotificationDEVSTATUS()
    : ScpServerNotification(getCommandName()), m_tag(), m_data(200) {
    addElement(m_tag, "tag");
    addElement(m_data, "data");
}

// A null tag or data is sent as empty text.
uint32 ScpServerNotificationDEVSTATUS::set(const wchar_t* tag, const wchar_t* data) {
    (void)m_tag.set(tag != nullptr ? tag : L"");
    UnicodeString text(getScpHeapId(), "UnicodeString", 201);
    (void)text.fromWChar(data != nullptr ? data : L"", 0xFFFFFFFFu);
    (void)m_data.set(text);
    return SCP_S_OK;
}

// The data elements get their name only in set, when an argument needs them.
ScpServerNotificationEVENT::ScpServerNotificationEVENT() : ScpServerNotification(getCommandName()), m_eventId() {
    addElement(m_eventId, "eventid");
}

uint32 ScpServerNotificationEVENT::set(const UnicodeString& eventId, const std::vector<UnicodeString>& arguments) {
    // The list cannot drop elements: build a fresh one (clearing it would clear the word too).
    m_elements = ScpElementList();
    (void)m_command.set(getCommandName());
    (void)m_elements.append(m_command, ScpElementList::kNotification);
    (void)m_eventId.set(eventId);
    (void)m_elements.append(m_eventId, ScpElementList::kNotification);
    // At the limit of 62 arguments the list holds 64 elements: the command word, the event id and
    // the data elements, all named "data".
    for (size_t i = 0; i < arguments.size() && i < kMaxArguments; ++i) {
        (void)m_data[i].initialize("data");
        (void)m_data[i].set(arguments[i]);
        (void)m_elements.append(m_data[i], ScpElementList::kNotification);
    }
    return SCP_S_OK;
}

// numberTag names the number on the line, so the subclasses can call it "index" or "num" while
// sharing set.
ScpServerNotificationSnapshot::ScpServerNotificationSnapshot(const char* word, const char* numberTag)
    : ScpServerNotification(word), m_category(), m_number() {
    addElement(m_category, "category");
    addElement(m_number, numberTag);
}

uint32 ScpServerNotificationSnapshot::set(const UnicodeString& category, unsigned int n) {
    (void)m_category.set(category);
    (void)m_number.set(static_cast<int>(n));
    return SCP_S_OK;
}

}  // namespace SCP
