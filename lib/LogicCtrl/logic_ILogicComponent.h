// A node of the logic graph: numbered, named and typed input and output ports with their values,
// the links between them, test values and the run steps.
#ifndef LOGIC_ILOGICCOMPONENT_H
#define LOGIC_ILOGICCOMPONENT_H

#include "hlib_HVariant.h"
#include "hlib_defs.h"
#include "logic_LogicData.h"

#include <string>
#include <vector>

namespace LogicCtrl {

// The description of one port. Built from (name, kind, expression name): a null text becomes
// empty, the limits start empty and the resolution at 1.
struct LogicPortInfo {
    LogicPortInfo();
    LogicPortInfo(const char* name, LogicDataType type, const char* expressionName);

    std::string name;
    LogicDataType type;
    std::string expressionName;
    HVariant min;
    HVariant max;
    uint32 resolution;
};

class ILogicComponent;

// One end of a link; no component means none.
struct Connection {
    ILogicComponent* component = nullptr;
    uint32 port = 0;
};

// Slot order is fixed: component adapters derive from the implementation. Ports out of range give
// 0x80000001 (0x80000000 for the three port-information operations); the reference look-ups give
// shared empty objects instead.
class ILogicComponent {
public:
    virtual ~ILogicComponent() {}

    virtual uint32 finalize() = 0;
    virtual uint32 resetPortData() = 0;
    virtual uint32 changeLogicInputPortInfo(uint32 port, const std::string& expressionName, const HVariant& min,
                                            const HVariant& max, uint32 resolution) = 0;
    virtual uint32 changeLogicOutputPortInfo(uint32 port, const std::string& expressionName, const HVariant& min,
                                             const HVariant& max, uint32 resolution) = 0;
    // The description of the output that feeds the input.
    virtual uint32 getPrevLogicOutputPortInfo(uint32 inputPort, LogicDataType& type, HVariant& min, HVariant& max,
                                              uint32& resolution) = 0;
    virtual uint32 uniqID() const = 0;
    virtual uint32 logicInputPortNum() const = 0;
    virtual uint32 logicOutputPortNum() const = 0;
    virtual const LogicPortInfo& logicInputPortInfo(uint32 port) const = 0;
    virtual const LogicPortInfo& logicOutputPortInfo(uint32 port) const = 0;
    virtual const Connection& prevLogicComponent(uint32 inputPort) const = 0;
    virtual const std::vector<Connection>& nextLogicComponents(uint32 outputPort) const = 0;
    virtual uint32 connectLogicFrom(uint32 inputPort, ILogicComponent& source, uint32 sourceOutputPort) = 0;
    virtual uint32 connectLogicTo(uint32 outputPort, ILogicComponent& target, uint32 targetInputPort) = 0;
    virtual uint32 disconnectLogicFrom(uint32 inputPort) = 0;
    virtual uint32 disconnectLogicTo(uint32 outputPort) = 0;
    virtual uint32 disconnectLogicTo(uint32 outputPort, ILogicComponent& target, uint32 targetInputPort) = 0;
    virtual uint32 disconnectLogicRelatedTo() = 0;
    virtual const LogicData& getLogicInValue(uint32 port) const = 0;
    virtual const LogicData& getLogicOutValue(uint32 port) const = 0;
    virtual uint32 sendLogicData(uint32 inputPort, const LogicData& data) = 0;
    virtual uint32 receiveLogicData(uint32 inputPort) = 0;
    virtual uint32 setLogicOutNormValue(uint32 port, uint32 normValue) = 0;
    virtual uint32 setLogicOutValue(uint32 port, uint32 value) = 0;
    virtual uint32 setLogicOutValue(uint32 port, int value) = 0;
    virtual uint32 setLogicOutValue(uint32 port, float value) = 0;
    virtual uint32 setLogicOutString(uint32 port, const char* text) = 0;
    virtual uint32 setLogicOutEvent(uint32 port) = 0;
    virtual uint32 setLogicInTestValue(uint32 port, const LogicData& data) = 0;
    virtual uint32 setLogicOutTestValue(uint32 port, const LogicData& data) = 0;
    virtual bool isLogicInTestMode(uint32 port) const = 0;
    virtual bool isLogicOutTestMode(uint32 port) const = 0;
    virtual bool isLogicTestMode() const = 0;
    virtual uint32 enterLogicTestMode() = 0;
    virtual uint32 exitLogicTestMode() = 0;
    virtual uint32 runLogic(uint32 nowMs, RunState state) = 0;
    virtual uint32 runLogicInitPre(uint32 nowMs) = 0;
    virtual uint32 runLogicInitPost(uint32 nowMs) = 0;
    virtual uint32 triggerLogic() = 0;
    // The node's own behaviour.
    virtual uint32 receiveMessage(const char* name, uint32 a, uint32 b, const HVariant& value) = 0;
    virtual bool isParamForLogic(uint32 parameter, uint32 x, uint32 y) const = 0;
    virtual bool shouldProcessLogic(uint32 nowMs, RunState state) = 0;
    virtual uint32 processLogic(uint32 nowMs, RunState state) = 0;
    virtual uint32 postProcessLogic(uint32 nowMs, RunState state) = 0;
};

}  // namespace LogicCtrl

#endif  // LOGIC_ILOGICCOMPONENT_H
