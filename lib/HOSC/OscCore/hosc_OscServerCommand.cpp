/*
 * Supplies the fallbacks a command inherits: one that overrides nothing fails with HLIB_E_FAIL and
 * asks for no successful answer.
 */
#include "hosc_OscServerCommand.h"

namespace HOSC {

const char* OscServerCommand::getCommandName() const { return ""; }

bool OscServerCommand::shouldReply() const { return false; }

uint32 OscServerCommand::run(uint8, const OscCommandData&, const std::vector<HVariant>&, OscInfoAccessor&,
                             std::vector<HVariant>*) {
    return HLIB_E_FAIL;
}

}  // namespace HOSC
