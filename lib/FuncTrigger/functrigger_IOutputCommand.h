// What a port of an output source runs: a command that watches parameter changes or named events
// and reports its output's changes to the facade's listener.
#ifndef FUNCTRIGGER_IOUTPUTCOMMAND_H
#define FUNCTRIGGER_IOUTPUTCOMMAND_H

#include "functrigger_OutPortInfo.h"
#include "hlib_HVariant.h"
#include "hlib_defs.h"
#include "pdb_IParameterDB.h"

namespace FuncTrigger {

// The slot order is fixed. Every command receives every change and every event and filters.
class IOutputCommand {
public:
    virtual ~IOutputCommand() {}

    virtual bool acceptReceiveType(ReceiveType type) const = 0;
    virtual uint32 onReceivedParameter(const OutPortInfo& port, PDB::IParameterDB& db, uint32 componentIndex,
                                       uint32 parameterIndex, uint32 x, uint32 y) = 0;
    virtual uint32 onReceivedEvent(const OutPortInfo& port, const char* name, const HVariant& value) = 0;
    // Sends the present state again.
    virtual uint32 reevaluate(const OutPortInfo& port) = 0;
};

} // namespace FuncTrigger

#endif // FUNCTRIGGER_IOUTPUTCOMMAND_H
