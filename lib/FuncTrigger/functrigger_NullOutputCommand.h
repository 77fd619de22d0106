// The command of an empty output port.
#ifndef FUNCTRIGGER_NULLOUTPUTCOMMAND_H
#define FUNCTRIGGER_NULLOUTPUTCOMMAND_H

#include "functrigger_IOutputCommand.h"

namespace FuncTrigger {

// Accepts no receive type; every call fails (0x80000000), which the list does not report.
class NullOutputCommand : public IOutputCommand {
public:
    // Made on first use and never destroyed.
    static NullOutputCommand& singleton();

    bool acceptReceiveType(ReceiveType type) const override;
    uint32 onReceivedParameter(const OutPortInfo& port, PDB::IParameterDB& db, uint32 componentIndex,
                               uint32 parameterIndex, uint32 x, uint32 y) override;
    uint32 onReceivedEvent(const OutPortInfo& port, const char* name, const HVariant& value) override;
    uint32 reevaluate(const OutPortInfo& port) override;

private:
    NullOutputCommand() = default;
};

} // namespace FuncTrigger

#endif // FUNCTRIGGER_NULLOUTPUTCOMMAND_H
