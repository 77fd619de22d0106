/*
 * Carries out the commands for events, device texts and modes, session settings, list queries and
 * maintenance. Each constructor fixes the arguments' order, keys and roles; run() hands their
 * values to the device controller, stores what comes back in the reply elements and returns a
 * status, with trace output around the work. The scpmode command differs in that it changes the
 * requesting session's data and does not call the controller. The run() overloads with plain
 * values fill the elements and go through runChecked(), so they end in the same run() as a decoded
 * request.
 */
#include "scp_ScpServerCommandDevice.h"

#include "hlib_snprintf.h"
#include "hlib_strntol.h"

namespace SCP {

namespace {

// Room, in characters, for the text the controller returns: 200 for devstatus and 64 for devinfo.
const unsigned int kStatusChars = 200;
const unsigned int kInfoChars = 64;
// "%d" and a number text of scpmode: 14 characters and the terminator.
const unsigned int kNumberBuffer = 15;

bool isError(uint32 r) { return (r & 0x80000000u) != 0; }

bool is(const ScpElementAlNum& e, const char* word) { return e.get().compare(word, HLIB::CompareExact); }

}  // namespace

// --- event ---------------------------------------------------------------------------------

ScpServerCommandEVENT::ScpServerCommandEVENT() : ScpServerCommand(getCommandName()), m_eventid(), m_data(kMaxData) {
    addElement(m_eventid, "eventid", kBoth);
    // Must stay the last element: in RAW it takes every token from index 2 on, so an argument
    // added behind it would read tokens that already belong to the data.
    addElement(m_data, "data", kBoth | kAllRemaining);
}

// Differs from the base check only in letting m_data be unset, so an event without data passes
// both the request check and the reply check. A missing event id still fails.
bool ScpServerCommandEVENT::isOK(unsigned char mask) const {
    for (unsigned int i = 0; i < m_elements.size(); ++i) {
        const ScpElement* e = m_elements.at(i);
        if (!m_elements.checkType(i, mask) || e->isSet() || e == &m_data) continue;
        return false;
    }
    return true;
}

uint32 ScpServerCommandEVENT::run(unsigned char session, ScpInfoAccessor& info) {
    traceHead(session);
    ScpUnicodeStringTable table;
    // When the table cannot be set up the controller is not called, and the helper's own code is
    // replaced below by a protocol error.
    uint32 r = table.initialize(kMaxData, kDataChars);
    if (r == HLIB_OK) {
        // The texts keep their request order, so entry 0 is the first token after the event id.
        // The controller gets them in this table and also gets the element itself.
        for (unsigned int i = 0; i < m_data.size(); ++i) (void)table.append(m_data.at(i)->get());
        r = info.getDeviceController().runEvent(m_eventid.get(), table, info.getSessionData().getSessionParam(),
                                                m_data, session);
    } else {
        r = SCP_E_INTERNAL_ERROR;
    }
    traceEnd(r);
    return r;
}

// --- device texts --------------------------------------------------------------------------

ScpServerCommandDeviceText::ScpServerCommandDeviceText(const char* word, unsigned int dataChars)
    : ScpServerCommand(word), m_tag(), m_text(), m_dataChars(dataChars) {
    addElement(m_tag, "tag", kBoth);
    // Only part of the reply: a RAW request is the word and the tag, and decode() empties this
    // element so that an old text cannot be repeated.
    addElement(m_text, "data", kReply);
}

// The tag is lowered in place before the query, so the reply echoes the lower-case form. The
// query's text lands in a local string and is copied to the reply element only on success.
uint32 ScpServerCommandDeviceText::runText(unsigned char session, ScpInfoAccessor& info) {
    traceHead(session);
    (void)m_tag.toLower();
    UnicodeString data(getScpHeapId(), "UnicodeString", m_dataChars);
    uint32 r = ask(info.getDeviceController(), data, m_tag.get());
    // Controller errors are folded into one invalid-argument answer, and its successes, whatever
    // their value, into a plain OK.
    if (isError(r)) {
        r = SCP_E_INVALID_ARGUMENT;
    } else {
        r = SCP_S_OK;
        (void)m_text.set(data);
    }
    traceEnd(r);
    return r;
}

uint32 ScpServerCommandDeviceText::run(unsigned char session, ScpInfoAccessor& info, const char* tag,
                                       const char* data) {
    (void)m_tag.set(tag);
    // The request check does not look at the text, so null is allowed here. A successful query
    // replaces whatever was set.
    if (data != nullptr) {
        (void)m_text.set(data);
    } else {
        (void)m_text.clear();
    }
    // Leads to the two-argument run() of the actual command, since that call is virtual.
    return runChecked(session, info);
}

ScpServerCommandDEVSTATUS::ScpServerCommandDEVSTATUS() : ScpServerCommandDeviceText(getCommandName(), kStatusChars) {}

ScpServerCommandDEVINFO::ScpServerCommandDEVINFO() : ScpServerCommandDeviceText(getCommandName(), kInfoChars) {}

ScpServerCommandDEVMODE::ScpServerCommandDEVMODE() : ScpServerCommand(getCommandName()), m_mode() {
    addElement(m_mode, "mode", kBoth);
}

uint32 ScpServerCommandDEVMODE::run(unsigned char session, ScpInfoAccessor& info) {
    traceHead(session);
    (void)m_mode.toLower();
    // The controller's own error code is not passed on, so a client sees any refusal as an invalid
    // argument.
    const uint32 r = isError(info.getDeviceController().changeDeviceMode(m_mode.get())) ? SCP_E_INVALID_ARGUMENT
                                                                                         : SCP_S_OK;
    traceEnd(r);
    return r;
}

// --- scpmode -------------------------------------------------------------------------------

ScpServerCommandSCPMODE::ScpServerCommandSCPMODE() : ScpServerCommand(getCommandName()), m_tag(), m_data() {
    addElement(m_tag, "tag", kBoth);
    // Sent in both directions so that the reply states the value taken over; for numbers
    // setNumber() rewrites it first.
    addElement(m_data, "data", kBoth);
}

// Reads the data text as a decimal number. Only the 0x80000002 result of the conversion to ASCII
// is a failure of its own; other unreadable texts count as 0, which the caller's lower limits then
// refuse.
uint32 ScpServerCommandSCPMODE::readNumber(int32& value) const {
    char buffer[kNumberBuffer] = {};
    unsigned int written = 0;
    const uint32 r = m_data.get().toAscii(buffer, sizeof buffer, &written, ' ');
    if (r == 0x80000002u) return SCP_E_INTERNAL_ERROR;
    if (isError(r)) buffer[0] = '\0';  // an empty text reads as 0
    const char* text = buffer;
    // A leading quote is stepped over, so a quoted "200" reads as 200 just like the bare digits.
    if (*text == '"') ++text;
    value = 0;
    (void)hlib_strntol(&value, text, nullptr, 10, 0xFFFFFFFFu);
    return SCP_S_OK;
}

// The longest output, "-2147483648", has 11 characters and fits the buffer. If formatting failed,
// the old text would stay.
void ScpServerCommandSCPMODE::setNumber(int32 value) {
    char buffer[kNumberBuffer];
    if (!isError(hlib_snprintf(buffer, sizeof buffer, nullptr, "%d", value))) (void)m_data.set(buffer);
}

uint32 ScpServerCommandSCPMODE::run(unsigned char session, ScpInfoAccessor& info) {
    traceHead(session);
    ScpSessionData& data = info.getSessionData();
    (void)m_tag.toLower();
    (void)m_data.toLower();
    // The starting result covers an unknown tag as well as an unknown word for a known tag; in
    // both cases the session keeps its settings.
    uint32 r = SCP_E_INVALID_ARGUMENT;
    // The setters' own limits are met by every value passed here.
    if (is(m_tag, "format")) {
        // Matching relies on the lowering above: "JSON" arrives here as "json".
        if (is(m_data, "raw") || is(m_data, "json")) {
            (void)data.changeScpFormat(is(m_data, "json") ? SCP_FORMAT_JSON : SCP_FORMAT_RAW);
            r = SCP_S_OK;
        }
    } else if (is(m_tag, "encoding")) {
        if (is(m_data, "ascii") || is(m_data, "utf8")) {
            (void)data.setEncoding(is(m_data, "utf8") ? SCP_ENCODING_UTF8 : SCP_ENCODING_ASCII);
            r = SCP_S_OK;
        }
    } else if (is(m_tag, "valuetype")) {
        if (is(m_data, "raw") || is(m_data, "normalized")) {
            (void)data.setValueType(is(m_data, "normalized") ? SCP_VALUE_TYPE_NORMALIZED : SCP_VALUE_TYPE_RAW);
            r = SCP_S_OK;
        }
    } else if (is(m_tag, "resolution") || is(m_tag, "keepalive")) {
        // The two numeric settings share the parsing and differ in the lower limit and the setter.
        const bool resolution = is(m_tag, "resolution");
        int32 value = 0;
        r = readNumber(value);
        // Signed comparison, so negative numbers are refused too and the unsigned casts below are
        // exact. A resolution of 99 fails and 100 passes; for keepalive the border lies between
        // 999 and 1000.
        if (r == SCP_S_OK && value < (resolution ? 100 : 1000)) r = SCP_E_INVALID_ARGUMENT;
        if (r == SCP_S_OK) {
            if (resolution) {
                (void)data.setResolution(static_cast<unsigned int>(value));
            } else {
                // At most 2 x 2147483647: unsigned arithmetic never overflows here.
                (void)data.setKeepAliveInterval(2u * static_cast<unsigned int>(value));
            }
            // Puts the requested number in the reply, not the doubled one: keepalive 1000 stores
            // an interval of 2000 and answers 1000. It also drops quotes and leading zeros the
            // client sent.
            setNumber(value);
        }
    }
    traceEnd(r);
    return r;
}

uint32 ScpServerCommandSCPMODE::run(unsigned char session, ScpInfoAccessor& info, const char* tag,
                                    const char* data) {
    (void)m_tag.set(tag);
    (void)m_data.set(data);
    // Takes the same path as a client's request, so the values set above are lowered and checked
    // against the same limits.
    return runChecked(session, info);
}

// --- lists ---------------------------------------------------------------------------------

ScpServerCommandLISTITEMNUM::ScpServerCommandLISTITEMNUM()
    : ScpServerCommand(getCommandName()), m_category(), m_number(), m_head(), m_tail() {
    addElement(m_category, "category", kBoth);
    addElement(m_number, "number", kReply);
    addElement(m_head, "head", kReply);
    addElement(m_tail, "tail", kReply);
}

uint32 ScpServerCommandLISTITEMNUM::run(unsigned char session, ScpInfoAccessor& info) {
    traceHead(session);
    // Zeroed because the three values are copied to the reply elements even when the query fails.
    unsigned int number = 0, head = 0, tail = 0;
    const uint32 r = info.getDeviceController().getListItemNum(m_category.get(), number, head, tail);
    (void)m_number.set(static_cast<int>(number));
    (void)m_head.set(static_cast<int>(head));
    (void)m_tail.set(static_cast<int>(tail));
    traceEnd(r);
    return r;
}

ScpServerCommandLISTITEM::ScpServerCommandLISTITEM()
    : ScpServerCommand(getCommandName()), m_category(), m_index(), m_data() {
    addElement(m_category, "category", kBoth);
    addElement(m_index, "index", kBoth);
    addElement(m_data, "data", kReply);
}

uint32 ScpServerCommandLISTITEM::run(unsigned char session, ScpInfoAccessor& info) {
    traceHead(session);
    HVariant value;
    // Starts false, so the result becomes SCP_S_MODIFIED only if the controller raises the flag.
    bool flag = false;
    uint32 r = info.getDeviceController().getListItem(m_category.get(), static_cast<unsigned int>(m_index.get()),
                                                      value, flag);
    (void)m_data.set(value);
    // The flag marks a success; a controller error stays the answer.
    if (flag) r = overrideError(r, SCP_S_MODIFIED);
    traceEnd(r);
    return r;
}

// --- maintenance ---------------------------------------------------------------------------

ScpServerCommandModeDelay::ScpServerCommandModeDelay(const char* word)
    : ScpServerCommand(word), m_mode(), m_delay() {
    // In RAW the mode is token 1 and the delay token 2; applyupdate and initialize both read these
    // two elements.
    addElement(m_mode, "mode", kBoth);
    addElement(m_delay, "delay", kBoth);
}

// Serves both commands: runChecked() calls the virtual run(), which picks the controller function.
uint32 ScpServerCommandModeDelay::run(unsigned char session, ScpInfoAccessor& info, const char* mode,
                                      unsigned int delay) {
    (void)m_mode.set(mode);
    (void)m_delay.set(static_cast<int>(delay));
    return runChecked(session, info);
}

// Unlike devmode, the mode text is passed on in the case it was sent, and the controller's code is
// returned unchanged.
uint32 ScpServerCommandAPPLYUPDATE::run(unsigned char session, ScpInfoAccessor& info) {
    traceHead(session);
    const uint32 r =
        info.getDeviceController().runApplyUpdate(m_mode.get(), static_cast<unsigned int>(m_delay.get()));
    traceEnd(r);
    return r;
}

// Differs from applyupdate only in the controller function called.
uint32 ScpServerCommandINITIALIZE::run(unsigned char session, ScpInfoAccessor& info) {
    traceHead(session);
    const uint32 r =
        info.getDeviceController().runInitialize(m_mode.get(), static_cast<unsigned int>(m_delay.get()));
    traceEnd(r);
    return r;
}

ScpServerCommandIDENTIFY::ScpServerCommandIDENTIFY() : ScpServerCommand(getCommandName()), m_duration() {
    addElement(m_duration, "duration", kBoth);
}

uint32 ScpServerCommandIDENTIFY::run(unsigned char session, ScpInfoAccessor& info) {
    traceHead(session);
    // The duration is handed over as it is; nothing waits here, and the controller's code is the
    // command's result.
    const uint32 r = info.getDeviceController().runIdentify(static_cast<unsigned int>(m_duration.get()));
    traceEnd(r);
    return r;
}

uint32 ScpServerCommandIDENTIFY::run(unsigned char session, ScpInfoAccessor& info, unsigned int duration) {
    (void)m_duration.set(static_cast<int>(duration));
    // The element was set just above, so the request check passes and a reply can echo the
    // duration.
    return runChecked(session, info);
}

ScpServerCommandREBOOT::ScpServerCommandREBOOT() : ScpServerCommand(getCommandName()), m_delay() {
    addElement(m_delay, "delay", kBoth);
}

uint32 ScpServerCommandREBOOT::run(unsigned char session, ScpInfoAccessor& info) {
    traceHead(session);
    // The delay goes to the controller as an argument; this method does not wait for it.
    const uint32 r = info.getDeviceController().runReboot(static_cast<unsigned int>(m_delay.get()));
    traceEnd(r);
    return r;
}

uint32 ScpServerCommandREBOOT::run(unsigned char session, ScpInfoAccessor& info, unsigned int delay) {
    (void)m_delay.set(static_cast<int>(delay));
    return runChecked(session, info);
}

ScpServerCommandTIMESYNC::ScpServerCommandTIMESYNC() : ScpServerCommand(getCommandName()), m_values() {
    static const char* const kTags[6] = {"year", "month", "day", "hour", "minute", "second"};
    // The tag order fixes three things at once: the RAW positions 1 to 6, the JSON keys, and the
    // index run() uses for each field. Token 4, for example, is the hour and lands in m_values[3].
    for (unsigned int i = 0; i < 6; ++i) addElement(m_values[i], kTags[i], kBoth);
}

uint32 ScpServerCommandTIMESYNC::run(unsigned char session, ScpInfoAccessor& info) {
    traceHead(session);
    unsigned int v[6];
    for (unsigned int i = 0; i < 6; ++i) v[i] = static_cast<unsigned int>(m_values[i].get());
    // The fields go in the order of the tags, so changing one without the other would silently
    // swap values. No calendar ranges are applied here; the controller's answer is the result.
    const uint32 r = info.getDeviceController().runTimeSync(v[0], v[1], v[2], v[3], v[4], v[5]);
    traceEnd(r);
    return r;
}

uint32 ScpServerCommandTIMESYNC::run(unsigned char session, ScpInfoAccessor& info, unsigned int year,
                                     unsigned int month, unsigned int day, unsigned int hour, unsigned int minute,
                                     unsigned int second) {
    // Same order as the tags in the constructor, so that index i means the same field in both
    // arrays.
    const unsigned int v[6] = {year, month, day, hour, minute, second};
    for (unsigned int i = 0; i < 6; ++i) (void)m_values[i].set(static_cast<int>(v[i]));
    return runChecked(session, info);
}

}  // namespace SCP
