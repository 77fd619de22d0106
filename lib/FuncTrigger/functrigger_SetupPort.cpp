/*
 * Keeps the context of one port, taken by bind, for the reads that follow. A read joins the base
 * address and a name from the table, resolves the result in the bound database and component, and
 * fetches the value at the bound port. Until bind succeeds the instance number is all ones and
 * names no real database, so bind comes first.
 */
#include "functrigger_SetupPort.h"

#include "pdb_IParameterDB.h"
#include "pdb_ParameterDBCollection.h"

namespace FuncTrigger {

SetupPort::SetupPort(const char* const* names_, uint32 nameCount_)
    : names(names_), nameCount(nameCount_), instanceId(0xFFFFFFFFu), component(), baseAddress(nullptr),
      portX(0), portY(0) {}

bool SetupPort::bind(uint32 instanceId_, const PDB::UniqId& component_, const char* baseAddress_,
                     uint32 portX_, uint32 portY_) {
    if (baseAddress_ == nullptr)
        return false;
    instanceId = instanceId_;
    component = component_;
    baseAddress = baseAddress_;
    portX = portX_;
    portY = portY_;
    return true;
}

bool SetupPort::address(uint32 i, std::string& out) const {
    out.clear();
    if (names == nullptr || i >= nameCount || names[i] == nullptr)
        return false;
    // An empty base gives the bare name: "GPIInput" makes "GPIInput/Parameter/X", "" makes
    // "Parameter/X" without a leading slash.
    if (baseAddress != nullptr && baseAddress[0] != '\0') {
        out = baseAddress;
        out += '/';
    }
    out += names[i];
    return true;
}

bool SetupPort::read(uint32 i, HVariant& out) const {
    out.clear();
    PDB::AddressId id;
    if (!addressId(i, id))
        return false;
    const uint32 r = PDB::gPDBCollection[instanceId].getVariant(out, id, portX, portY, nullptr, 0);
    if (HLIB_FAILED(r)) {
        out.clear();
        return false;
    }
    return true;
}

bool SetupPort::addressId(uint32 i, PDB::AddressId& out) const {
    std::string name;
    if (!address(i, name)) {
        out = PDB::AddressId();
        return false;
    }
    out = PDB::gPDBCollection[instanceId].getAddressId(component, name.c_str());
    return true;
}

} // namespace FuncTrigger
