#include "tms_HeldWakeups.h"

#include "oswrap.h"
#include "tms_AbstractThread.h"

namespace TMS {

namespace {

// The calling thread's kept wake-ups, each task once.
struct Held {
    uint32 scopes = 0;
    uint32 count = 0;
    uint16 tasks[32];
};
thread_local Held tHeld;

}  // namespace

HeldWakeups::HeldWakeups() { ++tHeld.scopes; }

HeldWakeups::~HeldWakeups() { --tHeld.scopes; }

bool HeldWakeups::hold(uint16 taskId) {
    Held& h = tHeld;
    if (h.scopes == 0) return false;
    for (uint32 i = 0; i < h.count; ++i)
        if (h.tasks[i] == taskId) return true;
    if (h.count == sizeof h.tasks / sizeof h.tasks[0]) return false;
    h.tasks[h.count++] = taskId;
    return true;
}

void deliverHeldWakeups() {
    Held& h = tHeld;
    // A task whose thread ended meanwhile refuses the wake-up, and one that took its id over
    // finds no event bit of its own set: neither needs more than that.
    for (uint32 i = 0; i < h.count; ++i) (void)oswrap_VsetTfl(h.tasks[i], TASKBIT_EVENT);
    h.count = 0;
}

}  // namespace TMS
