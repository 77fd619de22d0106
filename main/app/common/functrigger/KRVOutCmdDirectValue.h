// A GPI output that follows whether a parameter equals a stored value: a level while it does, or
// an event when it becomes equal.
#ifndef KRVOUTCMDDIRECTVALUE_H
#define KRVOUTCMDDIRECTVALUE_H

#include "KRVOutCmdValueWatch.h"

namespace KRV {

class KRVOutCmdDirectValue : public KRVOutCmdValueWatch {
public:
    KRVOutCmdDirectValue();

    // The last value starts empty. 0.
    uint32 initialize(PDB::ParameterDBCollection* collection, const PDB::AddressId& watched, uint32 x,
                      uint32 y, int32 value, Expression::IExpressionCollection* expressions,
                      FuncTrigger::IOutputCommandEventListener* listener);

protected:
    // Equal as signed, unsigned or float numbers.
    bool holdsSigned(int32 value) const override;
    bool holdsUnsigned(uint32 value) const override;
    bool holdsFloat(float value) const override;
    // Becoming equal; the direction takes no part.
    bool fires(bool was, bool now, const FuncTrigger::OutPortInfo& port) const override;

private:
    int32 m_value;
};

class KRVOutCmdDirectValueFactory : public KRVOutCmdValueWatchFactory<KRVOutCmdDirectValue> {};

} // namespace KRV

#endif // KRVOUTCMDDIRECTVALUE_H
