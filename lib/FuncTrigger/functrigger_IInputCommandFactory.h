// Makes the command of one input port from the port's setup values.
#ifndef FUNCTRIGGER_IINPUTCOMMANDFACTORY_H
#define FUNCTRIGGER_IINPUTCOMMANDFACTORY_H

#include "functrigger_IInputCommand.h"
#include "hlib_defs.h"
#include "pdb_UniqId.h"

namespace FuncTrigger {

// The slot order is fixed. Both operations give a new command the caller owns, or null.
class IInputCommandFactory {
public:
    virtual ~IInputCommandFactory() {}

    virtual IInputCommand* createInstance(uint32 instanceId, const PDB::UniqId& component,
                                          const char* baseAddress, uint32 portX, uint32 portY,
                                          uint8 attribute) = 0;
    virtual IInputCommand* createInstanceImpl(uint32 portX, uint32 portY, uint8 attribute) = 0;
};

} // namespace FuncTrigger

#endif // FUNCTRIGGER_IINPUTCOMMANDFACTORY_H
