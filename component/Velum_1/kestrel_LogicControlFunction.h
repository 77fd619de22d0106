// Logic-control function of "Velum" 1: the component has no logic ports and no logic processing.
#ifndef KESTREL_VELUM_1_LOGICCONTROLFUNCTION_H
#define KESTREL_VELUM_1_LOGICCONTROLFUNCTION_H

#include "hlib_defs.h"
#include "kestrel_ComponentInfo.h"
#include "kestrel_LogicControlFunctionBase.h"

namespace KESTREL {
namespace Velum_1 {

// Empties the first count port descriptions; 0 only when count is the port number, 0.
uint32 resetLogicPortInfo(LogicPortInfo_V1* infos, uint32 count);

class LogicControlFunction : public LogicControlFunctionBase {
public:
    const IComponentInfo* getComponentInfo() const override { return &m_info; }
    uint32 getLogicControlInfo(uint8& hasLogic, uint32& intervalMs) const override;
    uint32 getLogicInPortNum() const override { return 0; }
    uint32 getLogicOutPortNum() const override { return 0; }
    uint32 getLogicInPortInfo(LogicPortInfo_V1* infos, uint32 count) const override {
        return resetLogicPortInfo(infos, count);
    }
    uint32 getLogicOutPortInfo(LogicPortInfo_V1* infos, uint32 count) const override {
        return resetLogicPortInfo(infos, count);
    }
    uint32 receiveMessage(const char*, uint32, uint32, VariantType const&) override { return HLIB_OK; }
    bool isParamForLogic(uint32, uint32, uint32) const override { return false; }
    uint32 processLogic(uint32, uint32) override { return HLIB_OK; }

private:
    ComponentInfo m_info;
};

ILogicControlFunction_V1* createLogicControlFunction();

} // namespace Velum_1
} // namespace KESTREL

#endif // KESTREL_VELUM_1_LOGICCONTROLFUNCTION_H
