// The base of every output factory: keeps the facade's database, component, base address and
// port for the concrete factory, which reads the port's setup values while it builds the command.
#ifndef FUNCTRIGGER_ABSTRACTOUTPUTCOMMANDFACTORY_H
#define FUNCTRIGGER_ABSTRACTOUTPUTCOMMANDFACTORY_H

#include "functrigger_IOutputCommandFactory.h"
#include "functrigger_SetupPort.h"
#include "hlib_HVariant.h"
#include "hlib_defs.h"
#include "pdb_AddressId.h"
#include "pdb_UniqId.h"

namespace FuncTrigger {

class AbstractOutputCommandFactory : public IOutputCommandFactory {
public:
    // names: the setup names the command reads, in index order; not owned.
    AbstractOutputCommandFactory(const char* const* names, uint32 count);

    // A null base address gives null after a debug break. The listener is handed on, not kept.
    IOutputCommand* createInstance(uint32 instanceId, const PDB::UniqId& component, const char* baseAddress,
                                   uint32 portX, uint32 portY,
                                   IOutputCommandEventListener* listener) override;

protected:
    // Base address + "/" + names[i] at the port. Without a name array, for i at or beyond the name
    // count, or when the database refuses the read: a debug break and an empty value.
    HVariant getValue(uint32 i) const;
    // The same address; a debug break and the default address where getValue breaks for the name.
    PDB::AddressId getAddressId(uint32 i) const;

    uint32 instanceId() const { return m_port.instanceId; }
    const PDB::UniqId& component() const { return m_port.component; }
    const char* baseAddress() const { return m_port.baseAddress; }

private:
    SetupPort m_port;
};

} // namespace FuncTrigger

#endif // FUNCTRIGGER_ABSTRACTOUTPUTCOMMANDFACTORY_H
