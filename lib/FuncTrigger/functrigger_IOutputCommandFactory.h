// Makes the command of one output port from the port's setup values.
#ifndef FUNCTRIGGER_IOUTPUTCOMMANDFACTORY_H
#define FUNCTRIGGER_IOUTPUTCOMMANDFACTORY_H

#include "functrigger_IOutputCommand.h"
#include "functrigger_IOutputCommandEventListener.h"
#include "hlib_defs.h"
#include "pdb_UniqId.h"

namespace FuncTrigger {

// The slot order is fixed. Both operations give a new command the caller owns, or null.
class IOutputCommandFactory {
public:
    virtual ~IOutputCommandFactory() {}

    virtual IOutputCommand* createInstance(uint32 instanceId, const PDB::UniqId& component,
                                           const char* baseAddress, uint32 portX, uint32 portY,
                                           IOutputCommandEventListener* listener) = 0;
    virtual IOutputCommand* createInstanceImpl(uint32 portX, uint32 portY,
                                               IOutputCommandEventListener* listener) = 0;
};

} // namespace FuncTrigger

#endif // FUNCTRIGGER_IOUTPUTCOMMANDFACTORY_H
