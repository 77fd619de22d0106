/*
 * Funnels every show and withdraw request into one helper, which hands the id and an on/off flag
 * to an optional observer and reports success. The HVariant and text arguments are never read, so
 * the overloads differ only in signature. The observer pointer is the sole shared state; it is
 * atomic, so it can be set while other threads make requests.
 */
#include "hlib_WMSG.h"

#include <atomic>

// This process has no display: every request is accepted and dropped.
namespace WMSG {

namespace {

std::atomic<RequestObserver> g_observer{nullptr};

uint32 seen(char const* id, bool on) {
    // Loaded once, so the null test and the call use the same pointer even if another thread
    // clears the observer in between. A null id reaches the observer as an empty string.
    const RequestObserver observer = g_observer.load();
    if (observer != nullptr) observer(id != nullptr ? id : "", on);
    return HLIB_OK;
}

}  // namespace

void setRequestObserver(RequestObserver observer) { g_observer.store(observer); }

uint32 requestWarningMessage(char const* id) { return seen(id, true); }
uint32 requestWarningMessage(char const* id, HVariant const&) { return seen(id, true); }
uint32 requestWarningMessage(char const* id, HVariant const&, HVariant const&) { return seen(id, true); }
uint32 requestWarningMessage(char const* id, HVariant const&, HVariant const&, HVariant const&) {
    return seen(id, true);
}
uint32 requestWarningMessage(char const* id, HVariant const&, HVariant const&, HVariant const&, HVariant const&) {
    return seen(id, true);
}

uint32 requestWarningMessageOff(char const* id) { return seen(id, false); }
uint32 requestWarningMessageOff(char const* id, HVariant const&) { return seen(id, false); }
uint32 requestWarningMessageOff(char const* id, HVariant const&, HVariant const&) { return seen(id, false); }
uint32 requestWarningMessageOff(char const* id, HVariant const&, HVariant const&, HVariant const&) {
    return seen(id, false);
}
uint32 requestWarningMessageOff(char const* id, HVariant const&, HVariant const&, HVariant const&, HVariant const&) {
    return seen(id, false);
}

uint32 requestWarningString(char const* id, char const*) { return seen(id, true); }
uint32 requestWarningStringOff(char const* id, char const*) { return seen(id, false); }

}  // namespace WMSG
