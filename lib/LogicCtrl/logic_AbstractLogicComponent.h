// The base of a logic node: its id, ports, links at both ends, values, test flags and run steps;
// only the node's own computation (processLogic) is left to the derived class.
#ifndef LOGIC_ABSTRACTLOGICCOMPONENT_H
#define LOGIC_ABSTRACTLOGICCOMPONENT_H

#include "hlib_defs.h"
#include "logic_ILogicComponent.h"

#include <vector>

namespace LogicCtrl {

class AbstractLogicComponent : public ILogicComponent {
public:
    static constexpr uint32 kNoId = 0xFFFFFFFFu;
    static constexpr uint32 LOGIC_E_ID = 0x80100000u;

    AbstractLogicComponent();
    // Member-wise: a copy holds its original's links, but no partner points at the copy.
    AbstractLogicComponent(const AbstractLogicComponent&) = default;
    AbstractLogicComponent& operator=(const AbstractLogicComponent&) = default;
    // Unlinks nothing: an owner finalizes a linked node before destroying it.
    ~AbstractLogicComponent() override;

    // Once: a second call gives 0x80000001, the id 0xFFFFFFFF 0x80100000. One value per port,
    // set up from the port's description; interval 0 never runs periodically.
    uint32 initialize(uint32 id, const std::vector<LogicPortInfo>& inputs, const std::vector<LogicPortInfo>& outputs,
                      uint32 runIntervalMs);

    // Id back to none, every partner unlinked, ports and values emptied.
    uint32 finalize() override;
    uint32 resetPortData() override;
    uint32 changeLogicInputPortInfo(uint32 port, const std::string& expressionName, const HVariant& min,
                                    const HVariant& max, uint32 resolution) override;
    uint32 changeLogicOutputPortInfo(uint32 port, const std::string& expressionName, const HVariant& min,
                                     const HVariant& max, uint32 resolution) override;
    uint32 getPrevLogicOutputPortInfo(uint32 inputPort, LogicDataType& type, HVariant& min, HVariant& max,
                                      uint32& resolution) override;
    uint32 uniqID() const override { return m_id; }
    uint32 logicInputPortNum() const override { return static_cast<uint32>(m_inputs.size()); }
    uint32 logicOutputPortNum() const override { return static_cast<uint32>(m_outputs.size()); }
    const LogicPortInfo& logicInputPortInfo(uint32 port) const override;
    const LogicPortInfo& logicOutputPortInfo(uint32 port) const override;
    const Connection& prevLogicComponent(uint32 inputPort) const override;
    const std::vector<Connection>& nextLogicComponents(uint32 outputPort) const override;
    // Links are recorded at both ends; each call completes the other end. A previous source of
    // the input is not told: a caller that re-routes an input disconnects it first.
    uint32 connectLogicFrom(uint32 inputPort, ILogicComponent& source, uint32 sourceOutputPort) override;
    uint32 connectLogicTo(uint32 outputPort, ILogicComponent& target, uint32 targetInputPort) override;
    uint32 disconnectLogicFrom(uint32 inputPort) override;
    uint32 disconnectLogicTo(uint32 outputPort) override;
    uint32 disconnectLogicTo(uint32 outputPort, ILogicComponent& target, uint32 targetInputPort) override;
    uint32 disconnectLogicRelatedTo() override;
    const LogicData& getLogicInValue(uint32 port) const override;
    const LogicData& getLogicOutValue(uint32 port) const override;
    // Ignored by an input holding a test value; a changed input triggers the node.
    uint32 sendLogicData(uint32 inputPort, const LogicData& data) override;
    uint32 receiveLogicData(uint32 inputPort) override;
    // Ignored (0) by an output holding a test value; nothing is delivered until postProcessLogic.
    uint32 setLogicOutNormValue(uint32 port, uint32 normValue) override;
    uint32 setLogicOutValue(uint32 port, uint32 value) override;
    uint32 setLogicOutValue(uint32 port, int value) override;
    uint32 setLogicOutValue(uint32 port, float value) override;
    uint32 setLogicOutString(uint32 port, const char* text) override;
    uint32 setLogicOutEvent(uint32 port) override;
    uint32 setLogicInTestValue(uint32 port, const LogicData& data) override;
    uint32 setLogicOutTestValue(uint32 port, const LogicData& data) override;
    bool isLogicInTestMode(uint32 port) const override;
    bool isLogicOutTestMode(uint32 port) const override;
    bool isLogicTestMode() const override;
    uint32 enterLogicTestMode() override;
    uint32 exitLogicTestMode() override;
    uint32 runLogic(uint32 nowMs, RunState state) override;
    uint32 runLogicInitPre(uint32 nowMs) override;
    uint32 runLogicInitPost(uint32 nowMs) override;
    // Sets the trigger flag and wakes the logic thread.
    uint32 triggerLogic() override;
    uint32 receiveMessage(const char* name, uint32 a, uint32 b, const HVariant& value) override;
    bool isParamForLogic(uint32 parameter, uint32 x, uint32 y) const override;
    // Yes for an initial run, a triggered run with the flag set, or a periodic run whose interval
    // has passed (wrapping); a yes clears the flag and stamps the run time.
    bool shouldProcessLogic(uint32 nowMs, RunState state) override;
    uint32 processLogic(uint32 nowMs, RunState state) override;
    // Consumes the inputs, then pushes every dirty output to its linked inputs.
    uint32 postProcessLogic(uint32 nowMs, RunState state) override;

    uint32 runInterval() const { return m_runInterval; }
    uint32 lastRunTime() const { return m_lastRunTime; }
    bool isTriggered() const { return m_trigger; }

private:
    LogicData* output(uint32 port);

    uint32 m_id;
    std::vector<LogicPortInfo> m_inputs;
    std::vector<LogicPortInfo> m_outputs;
    std::vector<Connection> m_sources;
    std::vector<std::vector<Connection>> m_links;
    std::vector<LogicData> m_inValues;
    std::vector<LogicData> m_outValues;
    std::vector<bool> m_inTest;
    std::vector<bool> m_outTest;
    uint32 m_runInterval;
    uint32 m_lastRunTime;
    bool m_trigger;
};

}  // namespace LogicCtrl

#endif  // LOGIC_ABSTRACTLOGICCOMPONENT_H
