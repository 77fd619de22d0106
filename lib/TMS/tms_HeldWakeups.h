// Task wake-ups of sendEvent kept back on the raising thread until it lets go of a lock.
#ifndef TMS_HELDWAKEUPS_H
#define TMS_HELDWAKEUPS_H

#include "hlib_defs.h"

namespace TMS {

// While one is alive on a thread, sendEvent from that thread raises the event bit at once but
// keeps the wake-up of the receiving task until deliverHeldWakeups() on the same thread. A change
// made under a lock thus tells its subscribers under the lock and wakes them once it is released,
// instead of waking them only to block on it. Scopes nest; the wake-ups wait for the delivery.
class HeldWakeups {
public:
    HeldWakeups();
    ~HeldWakeups();
    HeldWakeups(const HeldWakeups&) = delete;
    HeldWakeups& operator=(const HeldWakeups&) = delete;

    // Keeps the task's wake-up while a scope is open on the calling thread; false when the
    // caller must wake it now (no scope, or no room left).
    [[nodiscard]] static bool hold(uint16 taskId);
};

// Wakes every task whose wake-up the calling thread keeps, in the order they were raised.
void deliverHeldWakeups();

}  // namespace TMS

#endif  // TMS_HELDWAKEUPS_H
