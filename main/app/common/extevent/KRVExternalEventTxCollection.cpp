#include "KRVExternalEventTxCollection.h"

namespace KRV {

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
