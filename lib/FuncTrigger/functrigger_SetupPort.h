// The setup values of the port a factory is building a command for, read at the facade's base
// address; shared by the input and output factories.
#ifndef FUNCTRIGGER_SETUPPORT_H
#define FUNCTRIGGER_SETUPPORT_H

#include "hlib_HVariant.h"
#include "hlib_defs.h"
#include "pdb_AddressId.h"
#include "pdb_UniqId.h"

#include <string>

namespace FuncTrigger {

// The names and the base address are not owned: the names are the factory's table, the base
// address the facade's string, which outlives every createInstance call.
struct SetupPort {
    SetupPort(const char* const* names, uint32 nameCount);

    // Takes the facade's database, component, base address and port; false, nothing taken, for a
    // null base address.
    bool bind(uint32 instanceId, const PDB::UniqId& component, const char* baseAddress, uint32 portX,
              uint32 portY);
    // False without a name array or for an index at or beyond the name count.
    bool address(uint32 i, std::string& out) const;
    // False, out empty, where address() is, or when the database refuses the read.
    bool read(uint32 i, HVariant& out) const;
    // False, out the default address, where address() is.
    bool addressId(uint32 i, PDB::AddressId& out) const;

    const char* const* names;
    uint32 nameCount;
    uint32 instanceId;
    PDB::UniqId component;
    const char* baseAddress;
    uint32 portX;
    uint32 portY;
};

} // namespace FuncTrigger

#endif // FUNCTRIGGER_SETUPPORT_H
