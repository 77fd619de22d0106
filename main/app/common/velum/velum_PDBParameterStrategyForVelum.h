// The parameter strategy of the object-audio component type: the component library answers
// descriptions, defaults and checks; every stored write of a "Component" parameter runs the link
// table into the internal DSP components.
#ifndef VELUM_PDBPARAMETERSTRATEGYFORVELUM_H
#define VELUM_PDBPARAMETERSTRATEGYFORVELUM_H

#include "hlib_defs.h"
#include "kestrel_IFunction.h"
#include "kestrel_PDBParameterStrategy.h"
#include "pdb_ParameterStrategy.h"

namespace KRV {

// Refuses no value of its own. Destroying it clears the links of every object component.
class PDBParameterStrategyForVelum : public PDB::ParameterStrategy {
public:
    PDBParameterStrategyForVelum();
    ~PDBParameterStrategyForVelum() override;
    PDBParameterStrategyForVelum(PDBParameterStrategyForVelum const&) = delete;
    PDBParameterStrategyForVelum& operator=(PDBParameterStrategyForVelum const&) = delete;

    PDB::ParameterInfo const& getParameterInfoProxyProc(PDB::IParameterDB& db, uint32 componentIndex,
                                                        uint32 addressIndex, uint32 x, uint32 y,
                                                        PDB::ParameterInfo const& info,
                                                        PDB::ParameterInfo& work) const override;
    uint32 getDefaultValueProc(PDB::IParameterDB& db, uint32 componentIndex, uint32 addressIndex, uint32 x,
                               uint32 y, PDB::ParameterInfo const& info, HVariant& value) const override;
    CheckResult checkSetParameterProc(PDB::IParameterDB& db, uint32 componentIndex, uint32 addressIndex,
                                      uint32 x, uint32 y, PDB::ParameterInfo const& info,
                                      HVariant const& newValue, HVariant const& oldValue, uint8 factor,
                                      uint8 oldFactor) const override;
    // Links run for the database "Component" only: its fade-time shadow has no internal components.
    uint32 linkParameterProc(PDB::IParameterDB& db, uint32 componentIndex, uint32 addressIndex, uint32 x,
                             uint32 y, PDB::ParameterInfo const& info, HVariant const& newValue,
                             HVariant const& oldValue, uint8 factor) const override;

    // 0x80000000 for a null function object.
    uint32 initialize(KESTREL::IParamInfoFunction_V1* paramInfo);
    uint32 clear();

private:
    KESTREL::PDBParameterStrategy m_strategy;
};

} // namespace KRV

#endif // VELUM_PDBPARAMETERSTRATEGYFORVELUM_H
