/*
 * Fills the message fields that makeNotification in the base class copies out. The value messages
 * ask an OscParameter for address, values and texts, the meter message asks an OscMeter, and the
 * rest build their arguments from what the caller passes. Setters empty the fields they don't
 * fill, so one object can carry message after message. Callers must look at the return code first,
 * since a failed set can leave the fields half filled.
 */
#include "hosc_OscServerNotifications.h"

#include "hosc_OscErrorId.h"

#include <cstring>

namespace HOSC {

namespace {

const char kNotify[] = "notify";

// At most max characters of a text.
HVariant cutText(const char* text, unsigned int max) { return HVariant(text != nullptr ? text : "", max); }

// Shared body of set and setn. x and y go to the parameter as numbers and into the message as
// text, so x 0 and y 3 become "0" and "3".
uint32 valueSet(OscServerNotification& n, const char* word, uint8 source, const OscParameter& parameter,
                const OscSessionData& session, uint32 index, uint32 x, uint32 y, bool normalized) {
    const uint32 r = parameter.getAddress(n.address, index, x, y, session.getScpSessionParam());
    // Leaves before kind, command and args change. 2 isn't a failure code, so it needs its own
    // test.
    if (r == 2 || HLIB_FAILED(r)) return r;
    n.kind = kNotify;
    n.command = word;
    n.x = std::to_string(x);
    n.y = std::to_string(y);
    n.args.clear();
    const uint32 v = normalized ? parameter.getRatio(n.args, session.getResolution(), source, index, x, y)
                                : parameter.getValue(n.args, source, index, x, y);
    if (HLIB_FAILED(v)) return v;
    // The texts go behind the values already in args, so args must not be cleared between the two
    // calls.
    const uint32 t = parameter.getText(n.args, source, index, x, y);
    // setn turns a success code such as 2 into 0, so the message still goes out; set passes the 2
    // on, which means send nothing.
    return normalized && HLIB_SUCCEEDED(t) ? HLIB_OK : t;
}

// The category becomes the first argument. It must not refer to an element of n.args, which is
// emptied before the copy.
void snapshotHead(OscServerNotification& n, const char* word, const HVariant& category) {
    n.kind = kNotify;
    n.command = word;
    n.address.clear();
    n.x.clear();
    n.y.clear();
    n.args.clear();
    n.args.push_back(category);
}

}  // namespace

uint32 OscServerNotificationSET::set(uint8 source, const OscParameter& parameter, const OscSessionData& session,
                                     uint32 index, uint32 x, uint32 y) {
    return valueSet(*this, "set", source, parameter, session, index, x, y, false);
}

uint32 OscServerNotificationSETN::set(uint8 source, const OscParameter& parameter, const OscSessionData& session,
                                      uint32 index, uint32 x, uint32 y) {
    return valueSet(*this, "setn", source, parameter, session, index, x, y, true);
}

uint32 OscServerNotificationMTR::set(const OscMeter& meter, uint32 index) {
    kind = kNotify;
    command = "mtr";
    x.clear();
    y.clear();
    args.clear();
    // A failure from here on leaves kind and command set but args empty.
    uint32 r = meter.getAddress(address, index);
    if (HLIB_FAILED(r)) return r;
    OscMeterAttrib attrib;
    r = meter.getAttrib(attrib, index);
    if (HLIB_FAILED(r)) return r;
    const uint8* bytes = nullptr;
    uint32 length = 0;
    r = meter.getMeters(bytes, length, index);
    if (HLIB_FAILED(r)) return r;
    args.push_back(cutText(attrib.typeToString(), 10));
    // No bytes: an invalid value, which the encoder leaves out.
    if (bytes != nullptr && length != 0) {
        args.emplace_back(bytes, length);
    } else {
        // Keeps the argument count at two with or without meter bytes.
        args.emplace_back();
    }
    return HLIB_OK;
}

uint32 OscServerNotificationDEVSTATUS::set(const char* status, const char* value) {
    // Tested before any field changes, so a refused call keeps the previous message whole.
    if (status == nullptr || value == nullptr) return OSC_E_INVALID_ARGUMENT;
    kind = kNotify;
    command = "devstatus";
    address.clear();
    x.clear();
    y.clear();
    args.clear();
    args.push_back(cutText(status, 32));
    args.push_back(cutText(value, 200));
    return HLIB_OK;
}

uint32 OscServerNotificationEVENT::set(const char* event, const std::vector<std::string>& values) {
    // An event needs at least one value; two values give three arguments, the event word first.
    if (event == nullptr || values.empty()) return OSC_E_INVALID_ARGUMENT;
    kind = kNotify;
    command = "event";
    address.clear();
    x.clear();
    y.clear();
    args.clear();
    args.push_back(cutText(event, 32));
    for (const std::string& v : values) args.push_back(cutText(v.c_str(), 32));
    return HLIB_OK;
}

uint32 OscServerNotificationSSCURRENT_EX::set(const HVariant& category, uint32 index) {
    snapshotHead(*this, "sscurrent_ex", category);
    args.emplace_back(static_cast<int>(index));
    args.emplace_back("unmodified", 10u);
    return HLIB_OK;
}

// Like the category, numText must not refer into this object's args, because snapshotHead clears
// them before the copy.
uint32 OscServerNotificationSSCURRENTT_EX::set(const HVariant& category, const HVariant& numText) {
    snapshotHead(*this, "sscurrentt_ex", category);
    args.push_back(numText);
    args.emplace_back("unmodified", 10u);
    return HLIB_OK;
}

uint32 OscServerNotificationSSRECALL_EX::set(const HVariant& category, uint32 index) {
    snapshotHead(*this, "ssrecall_ex", category);
    args.emplace_back(static_cast<int>(index));
    return HLIB_OK;
}

uint32 OscServerNotificationSSRECALLT_EX::set(const HVariant& category, const HVariant& numText) {
    snapshotHead(*this, "ssrecallt_ex", category);
    args.push_back(numText);
    return HLIB_OK;
}

// Index 5 gives two arguments, the category and the integer 5.
uint32 OscServerNotificationSSUPDATE_EX::set(const HVariant& category, uint32 index) {
    snapshotHead(*this, "ssupdate_ex", category);
    args.emplace_back(static_cast<int>(index));
    return HLIB_OK;
}

uint32 OscServerNotificationSSUPDATET_EX::set(const HVariant& category, const HVariant& numText) {
    snapshotHead(*this, "ssupdatet_ex", category);
    args.push_back(numText);
    return HLIB_OK;
}

}  // namespace HOSC
