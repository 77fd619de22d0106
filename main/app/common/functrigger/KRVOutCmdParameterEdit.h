// A GPI output that follows a parameter against a threshold: a level while the value is at or
// above it, or an edge in the port's direction.
#ifndef KRVOUTCMDPARAMETEREDIT_H
#define KRVOUTCMDPARAMETEREDIT_H

#include "KRVOutCmdValueWatch.h"

namespace KRV {

class KRVOutCmdParameterEdit : public KRVOutCmdValueWatch {
public:
    KRVOutCmdParameterEdit();

    // A two-state watched parameter makes the threshold 1; the element's present value becomes
    // the last value. 0.
    uint32 initialize(PDB::ParameterDBCollection* collection, const PDB::AddressId& watched, uint32 x,
                      uint32 y, int32 threshold, Expression::IExpressionCollection* expressions,
                      FuncTrigger::IOutputCommandEventListener* listener);

    int32 threshold() const { return m_threshold; }

protected:
    // Signed: threshold ≤ v; unsigned: a threshold that is not negative and ≤ v; float: v ≥ it.
    bool holdsSigned(int32 value) const override;
    bool holdsUnsigned(uint32 value) const override;
    bool holdsFloat(float value) const override;
    // Reaching the threshold, or with the direction set, falling below it.
    bool fires(bool was, bool now, const FuncTrigger::OutPortInfo& port) const override;

private:
    int32 m_threshold;
};

class KRVOutCmdParameterEditFactory : public KRVOutCmdValueWatchFactory<KRVOutCmdParameterEdit> {};

} // namespace KRV

#endif // KRVOUTCMDPARAMETEREDIT_H
