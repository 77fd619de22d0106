// How a parameter model reports changes to the OSC server it serves.
#ifndef HOSC_IOSCPARAMETERCALLBACK_H
#define HOSC_IOSCPARAMETERCALLBACK_H

#include "hlib_defs.h"

#include <string>

namespace HOSC {

class IOscParameterCallback {
public:
    enum SSChangeReason : uint32 { Recall = 0, Current = 1, Update = 2 };

    // The one entry that may be called from any thread: it only wakes the server's owner.
    virtual uint32 onParameterChanged(uint8 source, uint32 index, uint32 x, uint32 y) = 0;
    virtual uint32 onFoundDirty(uint8 source, uint32 index, uint32 x, uint32 y) = 0;
    virtual uint32 onFoundDirtyWithTarget(uint8 source, uint32 index, uint32 x, uint32 y) = 0;
    virtual uint32 onSnapshotChanged(uint8 source, const std::string& category, uint32 index,
                                     SSChangeReason reason) = 0;
    virtual uint32 onSnapshotChanged(uint8 source, const std::string& category, const std::string& numText,
                                     SSChangeReason reason) = 0;
    // Whether a change found now would reach anybody; false lets a model skip reading and naming it.
    // Asked on the server's own thread. A callback that cannot tell answers true.
    virtual bool hasChangeListener() const { return true; }
    virtual ~IOscParameterCallback() {}
};

}  // namespace HOSC

#endif  // HOSC_IOSCPARAMETERCALLBACK_H
