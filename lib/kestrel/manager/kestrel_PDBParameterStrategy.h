// The parameter strategy of a component type from a component library: the database's procedures
// answered by the component's own, for those it declares supported.
#ifndef KESTREL_PDBPARAMETERSTRATEGY_H
#define KESTREL_PDBPARAMETERSTRATEGY_H

#include "hlib_defs.h"
#include "kestrel_IFunction.h"
#include "pdb_ParameterStrategy.h"

namespace KESTREL {

// Never reports a failure to the database: the component's results are ignored except the check's
// disabled and access-denied patterns. One instance serves every database that holds the type, so
// the procedures keep no state of their own.
class PDBParameterStrategy : public PDB::ParameterStrategy {
public:
    PDBParameterStrategy() = default;
    // The function object belongs to the loader and is not released here.
    ~PDBParameterStrategy() override {}

    PDB::ParameterInfo const& getParameterInfoProxyProc(PDB::IParameterDB& db, uint32 componentIndex,
                                                        uint32 addressIndex, uint32 x, uint32 y,
                                                        PDB::ParameterInfo const& info,
                                                        PDB::ParameterInfo& proxy) const override;
    uint32 getDefaultValueProc(PDB::IParameterDB& db, uint32 componentIndex, uint32 addressIndex, uint32 x,
                               uint32 y, PDB::ParameterInfo const& info, HVariant& value) const override;
    CheckResult checkSetParameterProc(PDB::IParameterDB& db, uint32 componentIndex, uint32 addressIndex,
                                      uint32 x, uint32 y, PDB::ParameterInfo const& info,
                                      HVariant const& newValue, HVariant const& currentValue, uint8 factor,
                                      uint8 currentFactor) const override;
    uint32 linkParameterProc(PDB::IParameterDB& db, uint32 componentIndex, uint32 addressIndex, uint32 x,
                             uint32 y, PDB::ParameterInfo const& info, HVariant const& newValue,
                             HVariant const& oldValue, uint8 factor) const override;

    // Takes the five support answers once; a null object gives the neutral strategy and 0x80000000.
    uint32 initialize(IParamInfoFunction_V1* paramInfo);
    uint32 clear();

    IParamInfoFunction_V1* paramInfo() const { return m_paramInfo; }

private:
    IParamInfoFunction_V1* m_paramInfo = nullptr;
    bool m_supportAttrProxy = false;
    bool m_supportValueRange = false;
    bool m_supportDefaultValue = false;
    bool m_supportCheck = false;
    bool m_supportLink = false;
};

} // namespace KESTREL

#endif // KESTREL_PDBPARAMETERSTRATEGY_H
