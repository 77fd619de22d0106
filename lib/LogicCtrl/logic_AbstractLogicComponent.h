// The base of a logic node: its id, its ports and one value per port.
// Stand-in: no links (every input reads as unfed), and a trigger only sets the node's flag; the
// full logic library, which links nodes and wakes the logic thread, replaces it.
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
    AbstractLogicComponent(const AbstractLogicComponent&) = default;
    AbstractLogicComponent& operator=(const AbstractLogicComponent&) = default;
    ~AbstractLogicComponent() override;

    // Once: a second call gives 0x80000001, the id 0xFFFFFFFF 0x80100000. One value per port,
    // set up from the port's description.
    uint32 initialize(uint32 id, const std::vector<LogicPortInfo>& inputs, const std::vector<LogicPortInfo>& outputs,
                      uint32 runIntervalMs);

    uint32 finalize() override;
    uint32 changeLogicInputPortInfo(uint32 port, const std::string& expressionName, const HVariant& min,
                                    const HVariant& max, uint32 resolution) override;
    uint32 changeLogicOutputPortInfo(uint32 port, const std::string& expressionName, const HVariant& min,
                                     const HVariant& max, uint32 resolution) override;
    // No input is fed: kind 0, limits signed 0, resolution 1.
    uint32 getPrevLogicOutputPortInfo(uint32 inputPort, LogicDataType& type, HVariant& min, HVariant& max,
                                      uint32& resolution) override;
    uint32 uniqID() const override { return m_id; }
    uint32 logicInputPortNum() const override { return static_cast<uint32>(m_inputs.size()); }
    uint32 logicOutputPortNum() const override { return static_cast<uint32>(m_outputs.size()); }
    const LogicPortInfo& logicInputPortInfo(uint32 port) const override;
    const LogicPortInfo& logicOutputPortInfo(uint32 port) const override;
    const Connection& prevLogicComponent(uint32 inputPort) const override;
    const std::vector<Connection>& nextLogicComponents(uint32 outputPort) const override;
    const LogicData& getLogicInValue(uint32 port) const override;
    const LogicData& getLogicOutValue(uint32 port) const override;
    // Nothing feeds an input: 0 and nothing changes.
    uint32 receiveLogicData(uint32 inputPort) override;
    uint32 setLogicOutNormValue(uint32 port, uint32 normValue) override;
    uint32 setLogicOutValue(uint32 port, uint32 value) override;
    uint32 setLogicOutValue(uint32 port, int value) override;
    uint32 setLogicOutValue(uint32 port, float value) override;
    uint32 setLogicOutString(uint32 port, const char* text) override;
    uint32 setLogicOutEvent(uint32 port) override;
    uint32 triggerLogic() override;
    uint32 receiveMessage(const char* name, uint32 a, uint32 b, const HVariant& value) override;
    bool isParamForLogic(uint32 parameter, uint32 x, uint32 y) const override;
    uint32 processLogic(uint32 nowMs, RunState state) override;

    uint32 runInterval() const { return m_runInterval; }

private:
    LogicData* output(uint32 port);

    uint32 m_id;
    std::vector<LogicPortInfo> m_inputs;
    std::vector<LogicPortInfo> m_outputs;
    std::vector<LogicData> m_inValues;
    std::vector<LogicData> m_outValues;
    uint32 m_runInterval;
    bool m_trigger;
};

}  // namespace LogicCtrl

#endif  // LOGIC_ABSTRACTLOGICCOMPONENT_H
