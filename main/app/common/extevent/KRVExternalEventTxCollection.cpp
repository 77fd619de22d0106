#include "KRVExternalEventTxCollection.h"

#include "tms_AbstractThread.h"
#include "tms_ThreadRepository.h"

namespace KRV {

uint32 ExternalEventWakeupFunction::wakeup(unsigned short) {
    (void)TMS::getThreadByName("DeviceControl").sendEvent(kEvent);
    return HLIB_OK;
}

uint32 ExternalEventTxCollection::initialize(IExternalEventWakeupFunction* wakeup) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_entries.clear();
    m_wakeup = wakeup;
    return HLIB_OK;
}

uint32 ExternalEventTxCollection::finalize() {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_entries.clear();
    m_wakeup = nullptr;
    return HLIB_OK;
}

uint32 ExternalEventTxCollection::setOwnIPAddress(const char* address) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_ownAddress = address != nullptr ? address : "";
    return HLIB_OK;
}

std::string ExternalEventTxCollection::ownIPAddress() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_ownAddress;
}

IExternalEventWakeupFunction* ExternalEventTxCollection::wakeupFunction() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_wakeup;
}

uint32 ExternalEventTxCollection::onFoundChangedParameter(const char*, uint32, uint32, uint32, uint32) {
    return HLIB_OK;
}

ExternalEventTxCollection& ExternalEventTxCollection::singleton() {
    static ExternalEventTxCollection collection;
    return collection;
}

uint32 ExternalEventTxCollection::record(const char* operation, uint32 uniqID, uint32 port, bool active,
                                         uint32 result) {
    m_calls.push_back({operation, uniqID, port, active, result});
    return result;
}

uint32 ExternalEventTxCollection::addComponent(uint32 uniqID) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_entries[uniqID].clear();
    return record("addComponent", uniqID, 0, false, HLIB_OK);
}

uint32 ExternalEventTxCollection::removeComponent(uint32 uniqID) {
    std::lock_guard<std::mutex> lock(m_mutex);
    uint32 r = m_entries.erase(uniqID) != 0 ? HLIB_OK : HLIB_E_FAIL;
    return record("removeComponent", uniqID, 0, false, r);
}

uint32 ExternalEventTxCollection::setInputValue(uint32 uniqID, uint32 port, bool active) {
    std::lock_guard<std::mutex> lock(m_mutex);
    auto it = m_entries.find(uniqID);
    if (it == m_entries.end()) return record("setInputValue", uniqID, port, active, HLIB_E_FAIL);
    it->second[port] = active;
    return record("setInputValue", uniqID, port, active, HLIB_OK);
}

std::vector<ExternalEventTxCollection::Call> ExternalEventTxCollection::calls() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_calls;
}

void ExternalEventTxCollection::clearCalls() {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_calls.clear();
    m_entries.clear();
}

bool ExternalEventTxCollection::inputActive(uint32 uniqID, uint32 port) const {
    std::lock_guard<std::mutex> lock(m_mutex);
    auto it = m_entries.find(uniqID);
    if (it == m_entries.end()) return false;
    auto p = it->second.find(port);
    return p != it->second.end() && p->second;
}

}  // namespace KRV
