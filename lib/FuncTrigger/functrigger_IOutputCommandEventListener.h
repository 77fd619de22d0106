// The facade owner's side of an output: told when a port's state changes, when it fires, and the
// value a control-change port sends.
#ifndef FUNCTRIGGER_IOUTPUTCOMMANDEVENTLISTENER_H
#define FUNCTRIGGER_IOUTPUTCOMMANDEVENTLISTENER_H

#include "hlib_HVariant.h"
#include "hlib_defs.h"

namespace FuncTrigger {

// The slot order is fixed. It must outlive every command of the facades it is given to.
class IOutputCommandEventListener {
public:
    virtual ~IOutputCommandEventListener() {}

    // A state output (type 1 or 2) takes the state.
    virtual bool onOutputActiveState(uint32 portX, uint32 portY, uint32 outputType, bool active) = 0;
    // An event output (type 3 or 4) fires.
    virtual uint32 onOutputEvent(uint32 portX, uint32 portY, uint32 outputType) = 0;
    // A value output sends value, whatever its type.
    virtual uint32 onOutputValue(uint32 portX, uint32 portY, uint32 outputType, const HVariant& value) = 0;
};

} // namespace FuncTrigger

#endif // FUNCTRIGGER_IOUTPUTCOMMANDEVENTLISTENER_H
