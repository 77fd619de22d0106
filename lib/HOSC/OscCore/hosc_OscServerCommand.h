// Base of the OSC server's request commands.
#ifndef HOSC_OSCSERVERCOMMAND_H
#define HOSC_OSCSERVERCOMMAND_H

#include "hlib_HVariant.h"
#include "hlib_defs.h"
#include "hosc_OscCommandData.h"

#include <vector>

namespace HOSC {

class OscServerCommand {
public:
    virtual ~OscServerCommand() {}

    // The command word on the wire.
    virtual const char* getCommandName() const;
    // Whether a client without keep-alive gets the successful answer.
    virtual bool shouldReply() const;
    // 0, 1 or 2 on success (1 and 2: carried out with a changed value), else an OscErrorId. The
    // answer's arguments are appended to reply when it is given.
    virtual uint32 run(uint8 clientId, const OscCommandData& command, const std::vector<HVariant>& args,
                       OscInfoAccessor& info, std::vector<HVariant>* reply);
};

}  // namespace HOSC

#endif  // HOSC_OSCSERVERCOMMAND_H
