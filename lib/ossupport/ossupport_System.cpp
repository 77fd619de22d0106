#include "ossupport_System.h"

namespace OSSUPPORT {

uint32 ExecuteSystemCommand(std::string& command, std::string& output) {
    (void)command;
    (void)output;
    return HLIB_OK;
}

uint32 Reboot() { return HLIB_OK; }

}  // namespace OSSUPPORT
