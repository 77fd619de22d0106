// How the repository wakes the communicator and the client tasks; supplied by its creator.
#ifndef TRANSFERCOMMANDS_ITRIGGER_H
#define TRANSFERCOMMANDS_ITRIGGER_H

#include "hlib_defs.h"

namespace TCM {

// Called with the repository's mutex held: signal the other side, do not call back into the
// repository on the same task unless the mutex allows re-entry. Answers are not looked at.
class ITrigger {
public:
    // A command of owner was queued or cancelled.
    virtual uint32 triggerCommunication(unsigned int owner) = 0;
    // A command of owner completed or failed.
    virtual uint32 triggerTask(unsigned int owner) = 0;

protected:
    ~ITrigger() {}
};

} // namespace TCM

#endif // TRANSFERCOMMANDS_ITRIGGER_H
