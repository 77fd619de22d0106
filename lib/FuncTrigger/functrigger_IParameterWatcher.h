// What an output command may tell its list: the one parameter whose changes it acts on, so that
// the list need not hand it the changes of every other parameter.
#ifndef FUNCTRIGGER_IPARAMETERWATCHER_H
#define FUNCTRIGGER_IPARAMETERWATCHER_H

#include "hlib_defs.h"

namespace FuncTrigger {

// A parameter by database instance, component index and parameter index, with one element or
// all of them. The default watch matches nothing: an address that never resolved.
struct ParameterWatch {
    static constexpr uint32 kNone = 0xFFFFFFFFu;

    bool matches(uint32 instance, uint32 component, uint32 parameter, uint32 changedX,
                 uint32 changedY) const {
        return parameter == parameterIndex && component == componentIndex && instance == instanceId &&
               (anyElement || (changedX == x && changedY == y));
    }

    uint32 instanceId = kNone;
    uint32 componentIndex = kNone;
    uint32 parameterIndex = kNone;
    uint32 x = 0;
    uint32 y = 0;
    bool anyElement = false;
};

// Implemented beside IOutputCommand by commands whose onReceivedParameter does nothing (and
// answers 0) for a change outside their watch; the watch must not change while the command sits
// in a port. Commands without it are handed every change.
class IParameterWatcher {
public:
    virtual ~IParameterWatcher() {}
    virtual ParameterWatch watchedParameter() const = 0;
};

} // namespace FuncTrigger

#endif // FUNCTRIGGER_IPARAMETERWATCHER_H
