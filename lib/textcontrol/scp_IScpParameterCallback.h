// How parameter models report changes and snapshots to the text control protocol's server.
#ifndef SCP_ISCPPARAMETERCALLBACK_H
#define SCP_ISCPPARAMETERCALLBACK_H

#include "hlib_defs.h"
#include "scp_ScpUtil.h"

namespace SCP {

// session: the session that caused the change, left out of the fan-out; for
// onFoundDirtyWithTarget the one session to tell.
class IScpParameterCallback {
public:
    enum SSChangeReason {
        SS_RECALLED = 0,
        SS_CURRENT_CHANGED = 1,
        SS_UPDATED = 2,
        SS_UPDATED2 = 3,
        SS_NUMBER_CHANGED = 4
    };

    virtual uint32 onParameterChanged(unsigned char session, unsigned int index, unsigned int x, unsigned int y) = 0;
    virtual uint32 onFoundDirty(unsigned char session, unsigned int index, unsigned int x, unsigned int y) = 0;
    virtual uint32 onFoundDirtyWithTarget(unsigned char session, unsigned int index, unsigned int x,
                                          unsigned int y) = 0;
    virtual uint32 onSnapshotChanged(unsigned char session, const UnicodeString& category, unsigned int index,
                                     SSChangeReason reason) = 0;
    virtual ~IScpParameterCallback() {}
};

}  // namespace SCP

#endif  // SCP_ISCPPARAMETERCALLBACK_H
