// The parameter area that configures a facade's ports: the database and component, the base
// address, the sub-parameters the facade reads and the range of parameter indexes whose changes
// rebuild a port. Shared by the input and output facades.
#ifndef FUNCTRIGGER_SETUPAREA_H
#define FUNCTRIGGER_SETUPAREA_H

#include "hlib_HVariant.h"
#include "hlib_defs.h"
#include "pdb_AddressId.h"
#include "pdb_IParameterDB.h"
#include "pdb_UniqId.h"

#include <string>

namespace FuncTrigger {

class SetupArea {
public:
    static constexpr uint32 kSubCount = 3;

    // subNames: the three sub-parameters, each read at base + "/" + name; index kFunction is the
    // port's function name, whose dimensions are the port grid.
    SetupArea(const char* const (&subNames)[kSubCount], uint32 functionIndex);

    // FT_E_FAIL, nothing changed, for a component the named database does not hold; otherwise the
    // base address is taken, the sub-parameters resolved and the setup range found: 0.
    uint32 bind(const char* databaseName, const PDB::UniqId& component, const char* baseAddress);

    const std::string& baseAddress() const { return m_base; }
    // Resolved when the parameter exists.
    const PDB::AddressId& address(uint32 sub) const { return m_ids[sub]; }
    const PDB::AddressId& functionAddress() const { return m_ids[m_functionIndex]; }
    PDB::IParameterDB& database(uint32 sub) const;
    uint32 firstSetupIndex() const { return m_first; }
    uint32 endSetupIndex() const { return m_end; }

    // The change is in the database, component and parameter of the sub-parameter.
    bool isParameter(uint32 sub, const PDB::IParameterDB& db, uint32 componentIndex,
                     uint32 parameterIndex) const;
    // The change is in the function's database and component, inside the setup range.
    bool isSetupChange(const PDB::IParameterDB& db, uint32 componentIndex, uint32 parameterIndex) const;
    // The function name's value at the port; false when it cannot be read.
    bool readFunction(uint32 x, uint32 y, HVariant& out) const;

private:
    const char* const (&m_subNames)[kSubCount];
    uint32 m_functionIndex;
    std::string m_base;
    PDB::AddressId m_ids[kSubCount];
    uint32 m_first;
    uint32 m_end;
};

} // namespace FuncTrigger

#endif // FUNCTRIGGER_SETUPAREA_H
