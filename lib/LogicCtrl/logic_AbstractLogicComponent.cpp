#include "logic_AbstractLogicComponent.h"

#include "hlib_cfg.h"

namespace LogicCtrl {

namespace {

constexpr const char* kSource = "lib/LogicCtrl/logic_AbstractLogicComponent";

const LogicPortInfo& emptyPort() {
    static const LogicPortInfo empty;
    return empty;
}

const LogicData& emptyData() {
    static const LogicData empty;
    return empty;
}

void setUpValues(std::vector<LogicData>& values, const std::vector<LogicPortInfo>& ports) {
    values.assign(ports.size(), LogicData());
    for (size_t i = 0; i < ports.size(); ++i) {
        const LogicPortInfo& p = ports[i];
        // A port of an unknown kind keeps a value of no kind.
        (void)values[i].initialize(p.type, p.expressionName.c_str(), p.min, p.max, p.resolution);
    }
}

// Stores the description's new attributes; false when they are the stored ones.
bool changePortInfo(LogicPortInfo& p, const std::string& expressionName, const HVariant& min, const HVariant& max,
                    uint32 resolution) {
    if (p.expressionName == expressionName && p.min == min && p.max == max && p.resolution == resolution)
        return false;
    p.expressionName = expressionName;
    p.min = min;
    p.max = max;
    p.resolution = resolution;
    return true;
}

}  // namespace

LogicPortInfo::LogicPortInfo() : type(LOGIC_DATA_NONE), resolution(1) {}

LogicPortInfo::LogicPortInfo(const char* n, LogicDataType t, const char* e)
    : name(n ? n : ""), type(t), expressionName(e ? e : ""), resolution(1) {}

AbstractLogicComponent::AbstractLogicComponent() : m_id(kNoId), m_runInterval(0), m_trigger(false) {}

AbstractLogicComponent::~AbstractLogicComponent() = default;

uint32 AbstractLogicComponent::initialize(uint32 id, const std::vector<LogicPortInfo>& inputs,
                                          const std::vector<LogicPortInfo>& outputs, uint32 runIntervalMs) {
    if (m_id != kNoId) {
        (void)hlib_cfg_dbgbrk(kSource, __LINE__);
        return HLIB_E_ARG;
    }
    if (id == kNoId) return LOGIC_E_ID;
    m_id = id;
    m_inputs = inputs;
    m_outputs = outputs;
    setUpValues(m_inValues, m_inputs);
    setUpValues(m_outValues, m_outputs);
    m_runInterval = runIntervalMs;
    m_trigger = false;
    return HLIB_OK;
}

uint32 AbstractLogicComponent::finalize() {
    m_id = kNoId;
    m_inputs.clear();
    m_outputs.clear();
    m_inValues.clear();
    m_outValues.clear();
    m_trigger = false;
    return HLIB_OK;
}

uint32 AbstractLogicComponent::changeLogicInputPortInfo(uint32 port, const std::string& expressionName,
                                                        const HVariant& min, const HVariant& max,
                                                        uint32 resolution) {
    if (port >= m_inputs.size()) return HLIB_E_FAIL;
    return changePortInfo(m_inputs[port], expressionName, min, max, resolution) ? triggerLogic() : HLIB_OK;
}

uint32 AbstractLogicComponent::changeLogicOutputPortInfo(uint32 port, const std::string& expressionName,
                                                         const HVariant& min, const HVariant& max,
                                                         uint32 resolution) {
    if (port >= m_outputs.size()) return HLIB_E_FAIL;
    return changePortInfo(m_outputs[port], expressionName, min, max, resolution) ? triggerLogic() : HLIB_OK;
}

uint32 AbstractLogicComponent::getPrevLogicOutputPortInfo(uint32 inputPort, LogicDataType& type, HVariant& min,
                                                          HVariant& max, uint32& resolution) {
    if (inputPort >= m_inputs.size()) return HLIB_E_FAIL;
    type = LOGIC_DATA_NONE;
    min = 0;
    max = 0;
    resolution = 1;
    return HLIB_OK;
}

const LogicPortInfo& AbstractLogicComponent::logicInputPortInfo(uint32 port) const {
    return port < m_inputs.size() ? m_inputs[port] : emptyPort();
}

const LogicPortInfo& AbstractLogicComponent::logicOutputPortInfo(uint32 port) const {
    return port < m_outputs.size() ? m_outputs[port] : emptyPort();
}

const Connection& AbstractLogicComponent::prevLogicComponent(uint32) const {
    static const Connection none;
    return none;
}

const std::vector<Connection>& AbstractLogicComponent::nextLogicComponents(uint32) const {
    static const std::vector<Connection> none;
    return none;
}

const LogicData& AbstractLogicComponent::getLogicInValue(uint32 port) const {
    return port < m_inValues.size() ? m_inValues[port] : emptyData();
}

const LogicData& AbstractLogicComponent::getLogicOutValue(uint32 port) const {
    return port < m_outValues.size() ? m_outValues[port] : emptyData();
}

uint32 AbstractLogicComponent::receiveLogicData(uint32 inputPort) {
    return inputPort < m_inValues.size() ? HLIB_OK : HLIB_E_ARG;
}

LogicData* AbstractLogicComponent::output(uint32 port) { return port < m_outValues.size() ? &m_outValues[port] : nullptr; }

uint32 AbstractLogicComponent::setLogicOutNormValue(uint32 port, uint32 normValue) {
    LogicData* d = output(port);
    return d ? d->setNormValue(normValue) : HLIB_E_ARG;
}

uint32 AbstractLogicComponent::setLogicOutValue(uint32 port, uint32 value) {
    LogicData* d = output(port);
    return d ? d->setValue(HVariant(value)) : HLIB_E_ARG;
}

uint32 AbstractLogicComponent::setLogicOutValue(uint32 port, int value) {
    LogicData* d = output(port);
    return d ? d->setValue(HVariant(value)) : HLIB_E_ARG;
}

uint32 AbstractLogicComponent::setLogicOutValue(uint32 port, float value) {
    LogicData* d = output(port);
    return d ? d->setValue(HVariant(value)) : HLIB_E_ARG;
}

uint32 AbstractLogicComponent::setLogicOutString(uint32 port, const char* text) {
    LogicData* d = output(port);
    return d ? d->setString(text ? text : "") : HLIB_E_ARG;
}

uint32 AbstractLogicComponent::setLogicOutEvent(uint32 port) {
    LogicData* d = output(port);
    return d ? d->setEvent() : HLIB_E_ARG;
}

uint32 AbstractLogicComponent::triggerLogic() {
    m_trigger = true;
    return HLIB_OK;
}

uint32 AbstractLogicComponent::receiveMessage(const char*, uint32, uint32, const HVariant&) { return HLIB_OK; }

bool AbstractLogicComponent::isParamForLogic(uint32, uint32, uint32) const { return false; }

uint32 AbstractLogicComponent::processLogic(uint32, RunState) { return HLIB_OK; }

}  // namespace LogicCtrl
