/*
 * Shows each command to an optional observer, then reports success without running it.
 */
#include "ossupport_System.h"

#include <atomic>

namespace OSSUPPORT {

namespace {
std::atomic<SystemCommandObserver> g_observer{nullptr};
}  // namespace

void SetSystemCommandObserver(SystemCommandObserver observer) { g_observer.store(observer); }

uint32 ExecuteSystemCommand(std::string& command, std::string& output) {
    // Loaded once into a local, so a concurrent reset to null cannot fall between test and call.
    if (SystemCommandObserver observer = g_observer.load()) observer(command);
    (void)output;
    return HLIB_OK;
}

uint32 Reboot() { return HLIB_OK; }

}  // namespace OSSUPPORT
