// The head of an OSC request, answer or notification, one OSC message as the server holds it,
// and what a command may use while it runs.
#ifndef HOSC_OSCCOMMANDDATA_H
#define HOSC_OSCCOMMANDDATA_H

#include "hlib_HVariant.h"
#include "hlib_defs.h"

#include <string>
#include <string_view>
#include <vector>

namespace HOSC {

class OscDeviceController;
class OscParameter;
class OscMeter;
class OscSessionData;

struct OscCommandData {
    std::string kind;     // "req"; "ok", "okm" or "error"; "notify"
    std::string command;  // the command word
    std::string address;  // parameter, meter or event address
    std::string x;        // decimal coordinates, 0-origin; may be empty
    std::string y;
    // x and y hold the texts a request carried because one of them did not convert: an answer
    // echoes them as they are.
    bool xyAsReceived = false;

    void clear();
};

// A request head as views into the address pattern it was read from, valid while that text is;
// the same texts OscCommandData would hold. Shifted coordinates and an address joined over
// empty elements live in the view itself, so it is neither copied nor moved.
struct OscCommandView {
    std::string_view kind;
    std::string_view command;
    std::string_view address;
    std::string_view x;
    std::string_view y;
    bool xyAsReceived = false;

    OscCommandView() = default;
    OscCommandView(const OscCommandView&) = delete;
    OscCommandView& operator=(const OscCommandView&) = delete;

    // One store per field: a chained assignment reads back what it just stored.
    void clear() {
        kind = {};
        command = {};
        address = {};
        x = {};
        y = {};
        xyAsReceived = false;
    }
    // The head a command takes.
    void copyTo(OscCommandData& head) const;

    char xText[12];
    char yText[12];
    std::string joined;
};

struct OscMessageData {
    std::string address;  // the OSC address pattern
    std::vector<HVariant> args;
    // Arguments the message carried but args leaves out (kinds the server does not take).
    uint32 leftOut = 0;
    // Waiting in a client's queue as a change or meter notification: the first kind to go when
    // the queue is full. Answers and event reports are never marked.
    bool droppable = false;

    // Bytes the message takes when encoded; never less than what the encoder writes.
    uint32 size() const;
    void clear();
};

// What the server hands to a command for one request; the command never keeps it.
class OscInfoAccessor {
public:
    OscInfoAccessor(OscDeviceController* device, OscParameter* parameter, OscMeter* meter, OscSessionData* session,
                    bool flag = false, uint32 leftOutArgs = 0)
        : device(device), parameter(parameter), meter(meter), session(session), flag(flag),
          leftOutArgs(leftOutArgs) {}
    virtual ~OscInfoAccessor() {}

    OscDeviceController* device;
    OscParameter* parameter;
    OscMeter* meter;
    OscSessionData* session;
    bool flag;
    // The request's arguments that its argument list leaves out: a write refuses them.
    uint32 leftOutArgs;
};

}  // namespace HOSC

#endif  // HOSC_OSCCOMMANDDATA_H
