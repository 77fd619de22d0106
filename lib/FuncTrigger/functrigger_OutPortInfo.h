// What an output command is told about its port, and the kinds of news a command acts on.
#ifndef FUNCTRIGGER_OUTPORTINFO_H
#define FUNCTRIGGER_OUTPORTINFO_H

#include "hlib_defs.h"

namespace FuncTrigger {

enum ReceiveType : uint32 {
    RECEIVE_TYPE_NONE = 0,
    RECEIVE_TYPE_PARAMETER = 1, // onReceivedParameter
    RECEIVE_TYPE_EVENT = 2,     // onReceivedEvent
};

// Output types 1 and 2 are state outputs, re-sent when their command is set; 3 and 4 are event
// outputs.
struct OutPortInfo {
    OutPortInfo() : portX(0), portY(0), outputType(0), direction(false) {}
    OutPortInfo(uint32 x, uint32 y, uint32 type, bool dir)
        : portX(x), portY(y), outputType(type), direction(dir) {}
    void clear() { *this = OutPortInfo(); }
    bool isStateOutput() const { return outputType == 1 || outputType == 2; }

    uint32 portX;
    uint32 portY;
    // The port's "/OutputType" + 1; 0 when empty.
    uint32 outputType;
    // The port's "/Direction" is not 0.
    bool direction;
};

} // namespace FuncTrigger

#endif // FUNCTRIGGER_OUTPORTINFO_H
