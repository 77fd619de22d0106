#include "logic_LogicComponentCollection.h"

#include "hlib_cfg.h"

namespace LogicCtrl {

namespace {

constexpr const char* kSource = "lib/LogicCtrl/logic_LogicComponentCollection";
constexpr uint32 kIdTaken = 0x80100000u;

}  // namespace

LogicComponentCollection& LogicComponentCollection::singleton() {
    static LogicComponentCollection collection;
    return collection;
}

LogicComponentCollection::LogicComponentCollection() : m_initialized(false), m_running(false) {}

LogicComponentCollection::~LogicComponentCollection() { (void)finalize(); }

uint32 LogicComponentCollection::initialize() {
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    if (m_initialized) return LOGIC_E_KIND;
    m_initialized = true;
    m_components.clear();
    hlib_cfg_devicelog_head(kSource, __LINE__);
    hlib_cfg_devicelog_msg("[i] LogicComponentCollection::initialize - LOGICCOMPO_DB() initialized.\n");
    return HLIB_OK;
}

uint32 LogicComponentCollection::finalize() {
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    m_components.clear();
    m_initialized = false;
    m_running = false;
    return HLIB_OK;
}

uint32 LogicComponentCollection::addComponent(ILogicComponent* component) {
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    if (!m_initialized) return HLIB_E_FAIL;
    if (component == nullptr) {
        (void)hlib_cfg_dbgbrk(kSource, __LINE__);
        return HLIB_E_ARG;
    }
    if (!m_components.emplace(component->uniqID(), component).second) return kIdTaken;
    return HLIB_OK;
}

uint32 LogicComponentCollection::removeComponent(ILogicComponent* component, bool /*disconnect*/) {
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    if (!m_initialized) return HLIB_E_FAIL;
    if (component == nullptr) {
        (void)hlib_cfg_dbgbrk(kSource, __LINE__);
        return HLIB_E_ARG;
    }
    // Only this node's own entry: another node may hold the id.
    auto it = m_components.find(component->uniqID());
    if (it == m_components.end() || it->second != component) return HLIB_E_ARG;
    m_components.erase(it);
    return HLIB_OK;
}

uint32 LogicComponentCollection::connectLogic(uint32, uint32, uint32, uint32) { return HLIB_E_FAIL; }

uint32 LogicComponentCollection::connectLogicByPortName(uint32, const std::string&, uint32, const std::string&) {
    return HLIB_E_FAIL;
}

uint32 LogicComponentCollection::disconnectLogic(uint32, uint32, uint32, uint32) { return HLIB_E_FAIL; }

uint32 LogicComponentCollection::disconnectLogicByPortName(uint32, const std::string&, uint32,
                                                           const std::string&) {
    return HLIB_E_FAIL;
}

uint32 LogicComponentCollection::disconnectLogicRelatedTo(uint32) { return HLIB_E_FAIL; }

uint32 LogicComponentCollection::run(RunState) { return HLIB_OK; }

uint32 LogicComponentCollection::start() {
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    m_running = true;
    return HLIB_OK;
}

uint32 LogicComponentCollection::stop() {
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    m_running = false;
    return HLIB_OK;
}

bool LogicComponentCollection::isRunning() const {
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    return m_running;
}

uint32 LogicComponentCollection::onFoundChangedParameter(uint32, uint32, uint32, uint32) { return HLIB_OK; }

}  // namespace LogicCtrl
