/*
 * Splits a parameter strategy between two helpers: a member strategy that answers queries and
 * checks, and the shared VelumParameterProc instance that carries stored values onward. The link
 * processor follows this object's lifetime, while the member strategy is filled and emptied
 * separately through initialize() and clear().
 */
#include "velum_PDBParameterStrategyForVelum.h"

#include "velum_VelumParameterProc.h"

namespace KRV {

// The status is discarded because a constructor has no return value, so a failed set-up isn't
// visible to the caller.
PDBParameterStrategyForVelum::PDBParameterStrategyForVelum() {
    (void)VelumParameterProc::getInstance().initialize();
}

// The processor is shared, so with two strategy objects alive, destroying either one finalizes it
// for both.
PDBParameterStrategyForVelum::~PDBParameterStrategyForVelum() {
    (void)VelumParameterProc::getInstance().finalize();
}

PDB::ParameterInfo const& PDBParameterStrategyForVelum::getParameterInfoProxyProc(
    PDB::IParameterDB& db, uint32 componentIndex, uint32 addressIndex, uint32 x, uint32 y,
    PDB::ParameterInfo const& info, PDB::ParameterInfo& work) const {
    return m_strategy.getParameterInfoProxyProc(db, componentIndex, addressIndex, x, y, info, work);
}

uint32 PDBParameterStrategyForVelum::getDefaultValueProc(PDB::IParameterDB& db, uint32 componentIndex,
                                                         uint32 addressIndex, uint32 x, uint32 y,
                                                         PDB::ParameterInfo const& info,
                                                         HVariant& value) const {
    return m_strategy.getDefaultValueProc(db, componentIndex, addressIndex, x, y, info, value);
}

PDB::ParameterStrategy::CheckResult PDBParameterStrategyForVelum::checkSetParameterProc(
    PDB::IParameterDB& db, uint32 componentIndex, uint32 addressIndex, uint32 x, uint32 y,
    PDB::ParameterInfo const& info, HVariant const& newValue, HVariant const& oldValue, uint8 factor,
    uint8 oldFactor) const {
    return m_strategy.checkSetParameterProc(db, componentIndex, addressIndex, x, y, info, newValue, oldValue,
                                            factor, oldFactor);
}

uint32 PDBParameterStrategyForVelum::linkParameterProc(PDB::IParameterDB& db, uint32 componentIndex,
                                                       uint32 addressIndex, uint32 x, uint32 y,
                                                       PDB::ParameterInfo const&, HVariant const& newValue,
                                                       HVariant const&, uint8 factor) const {
    // Writes to a database of another name return 0 here and never reach the link processor.
    if (db.name() != "Component") {
        return 0;
    }
    // The old value and the parameter info aren't forwarded, so links work from the position, new
    // value and factor.
    return VelumParameterProc::getInstance().linkParameterProc(componentIndex, addressIndex, x, y, newValue,
                                                               factor);
}

uint32 PDBParameterStrategyForVelum::initialize(KESTREL::IParamInfoFunction_V1* paramInfo) {
    return m_strategy.initialize(paramInfo);
}

// Empties the member strategy only; the links stay until destruction.
uint32 PDBParameterStrategyForVelum::clear() {
    return m_strategy.clear();
}

} // namespace KRV
