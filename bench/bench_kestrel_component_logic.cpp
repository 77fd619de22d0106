// The least logic-control function for the audio component's benchmarks: it counts its runs.
#include "kestrel_LogicControlFunctionBase.h"

namespace KESTREL {

namespace {

// Counts its runs and reports no ports, parameters or component info, so a timed run costs little
// beyond the call that reaches it.
class CountingLogic : public LogicControlFunctionBase {
public:
    uint32 runs = 0;
    const IComponentInfo* getComponentInfo() const override { return nullptr; }
    // The comma expression sets has to 1 and ms to 0, then returns 0.
    uint32 getLogicControlInfo(uint8& has, uint32& ms) const override { return has = 1, ms = 0, 0; }
    uint32 getLogicInPortNum() const override { return 0; }
    uint32 getLogicOutPortNum() const override { return 0; }
    uint32 getLogicInPortInfo(LogicPortInfo_V1*, uint32) const override { return 0; }
    uint32 getLogicOutPortInfo(LogicPortInfo_V1*, uint32) const override { return 0; }
    uint32 receiveMessage(const char*, uint32, uint32, VariantType const&) override { return 0; }
    bool isParamForLogic(uint32, uint32, uint32) const override { return false; }
    // Returns the new count's low bit: 1 on the first run, 0 on the second.
    uint32 processLogic(uint32, uint32) override { return ++runs & 1; }
};

} // namespace

ILogicControlFunction_V1* makeCountingLogic() { return new CountingLogic(); }

} // namespace KESTREL
