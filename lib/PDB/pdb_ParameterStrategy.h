// Hooks through which a component type takes part in every read and write of its parameters.
#ifndef PDB_PARAMETERSTRATEGY_H
#define PDB_PARAMETERSTRATEGY_H

#include "hlib_HVariant.h"
#include "hlib_defs.h"
#include "pdb_ParameterInfo.h"

namespace PDB {

class IParameterDB;

// The base class is the strategy of every component type that has none. Strategies are also
// implemented across the plug-in boundary: the hook order is fixed.
class ParameterStrategy {
public:
    // The write check's answer: 0 allows; a refusal carries bit 31 with disabled (bit 0) and/or
    // access denied (bit 1).
    class CheckResult {
    public:
        CheckResult() : m_value(0) {}

        CheckResult disabled() {
            m_value |= 0x80000001u;
            return *this;
        }
        CheckResult accessDenied() {
            m_value |= 0x80000002u;
            return *this;
        }
        bool canSet() const { return (m_value & 0x80000000u) == 0; }
        bool isDisabled() const { return (m_value & 0x80000001u) == 0x80000001u; }
        bool isAccessDenied() const { return (m_value & 0x80000002u) == 0x80000002u; }
        // 0, 0x80000100 disabled, 0x80000004 access denied, 0x80000104 both.
        uint32 toHERR() const;
        uint32 value() const { return m_value; }

    private:
        uint32 m_value;
    };

    static ParameterStrategy const* getNullObject();

    ParameterStrategy() {}
    virtual ~ParameterStrategy() {}

    // After every read; may replace the value; its result is the read's result.
    virtual uint32 getParameterProxyProc(IParameterDB& db, uint32 componentIndex, uint32 addressIndex, uint32 x,
                                         uint32 y, ParameterInfo const& info, HVariant& value, uint32 option) const;
    // The description whose min and max are in force for this element: info, or work once filled.
    virtual ParameterInfo const& getParameterInfoProxyProc(IParameterDB& db, uint32 componentIndex,
                                                           uint32 addressIndex, uint32 x, uint32 y,
                                                           ParameterInfo const& info, ParameterInfo& work) const;
    // The element's default, preset to the description's; callers ignore the result.
    virtual uint32 getDefaultValueProc(IParameterDB& db, uint32 componentIndex, uint32 addressIndex, uint32 x,
                                       uint32 y, ParameterInfo const& info, HVariant& value) const;
    // Every write of a changed value asks here before it is stored.
    virtual CheckResult checkSetParameterProc(IParameterDB& db, uint32 componentIndex, uint32 addressIndex,
                                              uint32 x, uint32 y, ParameterInfo const& info,
                                              HVariant const& newValue, HVariant const& oldValue, uint8 factor,
                                              uint8 oldFactor) const;
    // After a stored write, with the database's link procedures suppressed; the result is ignored.
    virtual uint32 linkParameterProc(IParameterDB& db, uint32 componentIndex, uint32 addressIndex, uint32 x,
                                     uint32 y, ParameterInfo const& info, HVariant const& newValue,
                                     HVariant const& oldValue, uint8 factor) const;
};

}  // namespace PDB

#endif  // PDB_PARAMETERSTRATEGY_H
