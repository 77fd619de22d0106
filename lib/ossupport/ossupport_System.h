// Host control calls that are inert on this platform: the process runs as a guest of a desktop
// system and must not act on it.
#ifndef OSSUPPORT_SYSTEM_H
#define OSSUPPORT_SYSTEM_H

#include <string>

#include "hlib_defs.h"

namespace OSSUPPORT {

// Runs nothing: callers pass host commands (shutdown, writes under /sys, name look-ups built
// from settings) that must neither act on the host nor reach a shell. Returns 0; output untouched.
uint32 ExecuteSystemCommand(std::string& command, std::string& output);
// Tests see each command passed to ExecuteSystemCommand here (null: nobody); it still runs nothing.
using SystemCommandObserver = void (*)(const std::string& command);
void SetSystemCommandObserver(SystemCommandObserver observer);
// Does nothing; returns 0.
uint32 Reboot();

}  // namespace OSSUPPORT

#endif  // OSSUPPORT_SYSTEM_H
