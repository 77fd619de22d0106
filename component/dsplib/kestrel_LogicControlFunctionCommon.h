// Logic ports of a component derived from a table of control-port descriptions, and the exchange of
// values between those ports and the component's parameters.
#ifndef KESTREL_LOGICCONTROLFUNCTIONCOMMON_H
#define KESTREL_LOGICCONTROLFUNCTIONCOMMON_H

#include "controlPortUtil.h"
#include "hlib_defs.h"
#include "kestrel_LogicControlFunctionBase.h"

namespace KESTREL {
namespace Velum_1 {

// Every failure answers 0x80000000. The table is the component's own constant: a group size that
// runs past n or a divisor of 0 is a fault of the table, not of input.
class LogicControlFunctionCommon : public LogicControlFunctionBase {
public:
    uint32 getIndexNumForRooms(uint32 n) const { return roomPairCount(n); }
    uint32 getLogicPortsX(uint32 param, uint32 xMode, uint32 xFactor) const;
    uint32 getLogicPortsY(uint32 param, uint32 yMode, uint32 yFactor) const;
    uint32 getPBdIx(uint32& a, uint32& b, const cptParInfo* table, uint32 entry, uint32 x, uint32 y) const;
    uint32 calcPortIndex(uint32& index, const cptParInfo* table, uint32 entry, uint32 x, uint32 y,
                         bool isIn) const;
    uint32 getGrpType(const cptParInfo* table, uint32 i) const { return table[i].group & kGroupTypeMask; }
    uint32 getGrpSize(const cptParInfo* table, uint32 i) const { return table[i].group & 0xFFu; }
    uint32 isTargetInGroup(const cptParInfo* record, uint32 start, uint32 target) const;
    uint32 isTargetCapable(const cptParInfo* table, uint32 i, uint32 mask) const;
    uint32 getGroupDimX(const cptParInfo* record, uint32 mask) const;
    uint32 getParGroupOffset(const cptParInfo* table, uint32 start, uint32 target, uint32 mask) const;
    uint32 getCapableGrpSize(const cptParInfo* table, uint32 start, uint32 mask) const;
    uint32 getNumControlPorts(uint32& count, const cptParInfo* table, uint32 n, bool isIn) const;
    uint32 hasLogicPorts(uint8& flag, uint32 param, const cptParInfo* table, uint32 n) const;
    uint32 getLogicPortInfo(LogicPortInfo_V1* infos, const cptParInfo* table, uint32 n, uint32 count,
                            bool isIn) const;
    uint32 updatePars(const cptParInfo* table, uint32 n, bool onlyOnChange) const;
    uint32 setMaxSpecial(VariantType& value, const char* text, uint32 unused) const;

private:
    uint32 paramNumX(uint32 param) const;
    uint32 paramNumY(uint32 param) const;
    uint32 portsX(cptParInfo const& r) const { return getLogicPortsX(r.paramIndex, r.xMode, r.xFactor); }
    uint32 portsY(cptParInfo const& r) const { return getLogicPortsY(r.paramIndex, r.yMode, r.yFactor); }
    uint32 fillPort(LogicPortInfo_V1& info, cptParInfo const& r, uint32 x, uint32 y) const;
};

} // namespace Velum_1
} // namespace KESTREL

#endif // KESTREL_LOGICCONTROLFUNCTIONCOMMON_H
