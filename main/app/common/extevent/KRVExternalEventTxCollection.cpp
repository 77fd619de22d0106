/*
 * Keeps one transmitter session per component id and passes calls on to one session or to the
 * whole set. A session's socket raises wakeup, which only posts an event to the "DeviceControl"
 * thread; the socket callbacks run when runCallback goes through the sessions. The wake-up
 * function has to be given to initialize before addComponent, since a session takes the pointer
 * held at that moment. The own address outlives initialize and finalize and is given to sessions
 * added later.
 */
#include "KRVExternalEventTxCollection.h"

#include "tms_AbstractThread.h"
#include "tms_ThreadRepository.h"

#include <new>

namespace KRV {

uint32 ExternalEventWakeupFunction::wakeup(unsigned short) {
    (void)TMS::getThreadByName("DeviceControl").sendEvent(kEvent);
    return HLIB_OK;
}

ExternalEventTxCollection& ExternalEventTxCollection::singleton() {
    static ExternalEventTxCollection collection;
    return collection;
}

ExternalEventTxCollection::~ExternalEventTxCollection() {
    // After the owner's teardown nothing is left, so an exit touches no socket.
    if (!m_sessions.empty()) (void)finalize();
}

uint32 ExternalEventTxCollection::initialize(IExternalEventWakeupFunction* wakeup) {
    // Sessions go before the pointer changes, because each one holds the old pointer as its
    // target.
    m_sessions.clear();
    m_wakeup = wakeup;
    return HLIB_OK;
}

uint32 ExternalEventTxCollection::finalize() {
    m_sessions.clear();
    m_wakeup = nullptr;
    return HLIB_OK;
}

uint32 ExternalEventTxCollection::setOwnIPAddress(const char* address) {
    m_ownAddress = address != nullptr ? address : "";
    uint32 r = HLIB_OK;
    // A failing session does not end the loop, so the others still get the address.
    for (auto& [id, s] : m_sessions)
        if (HLIB_FAILED(s->setOwnIPAddress(m_ownAddress.c_str()))) r = HLIB_E_FAIL;
    return r;
}

ExternalEventTxSession* ExternalEventTxCollection::session(uint32 uniqID) const {
    auto it = m_sessions.find(uniqID);
    return it != m_sessions.end() ? it->second.get() : nullptr;
}

uint32 ExternalEventTxCollection::addComponent(uint32 uniqID) {
    // Indexing inserts an empty slot for a new id. It is erased again when the allocation fails,
    // because the loops over m_sessions use the pointers without a null check. An existing session
    // is restarted in place, so a pointer from session() stays valid.
    std::unique_ptr<ExternalEventTxSession>& slot = m_sessions[uniqID];
    if (!slot) slot.reset(new (std::nothrow) ExternalEventTxSession());
    if (!slot) {
        m_sessions.erase(uniqID);
        return HLIB_E_FAIL;
    }
    (void)slot->initialize(uniqID, m_wakeup);
    // Has to follow initialize, which resets the session's local address.
    if (!m_ownAddress.empty()) (void)slot->setOwnIPAddress(m_ownAddress.c_str());
    return HLIB_OK;
}

uint32 ExternalEventTxCollection::removeComponent(uint32 uniqID) {
    return m_sessions.erase(uniqID) != 0 ? HLIB_OK : HLIB_E_FAIL;
}

uint32 ExternalEventTxCollection::refreshCache(uint32 uniqID) {
    ExternalEventTxSession* s = session(uniqID);
    return s != nullptr ? s->refreshCache() : HLIB_E_FAIL;
}

uint32 ExternalEventTxCollection::disconnect(uint32 uniqID) {
    ExternalEventTxSession* s = session(uniqID);
    return s != nullptr ? s->disconnect() : HLIB_E_FAIL;
}

uint32 ExternalEventTxCollection::isConnected(uint32 uniqID) const {
    ExternalEventTxSession* s = session(uniqID);
    return s != nullptr ? s->isConnected() : 2;
}

uint32 ExternalEventTxCollection::setInputValue(uint32 uniqID, uint32 port, bool on) {
    ExternalEventTxSession* s = session(uniqID);
    return s != nullptr ? s->setInputValue(port, on) : HLIB_E_FAIL;
}

uint32 ExternalEventTxCollection::testTrigger(uint32 uniqID, uint32 port, bool on) {
    ExternalEventTxSession* s = session(uniqID);
    return s != nullptr ? s->testTrigger(port, on) : HLIB_E_FAIL;
}

uint32 ExternalEventTxCollection::checkPendingEvent() {
    for (auto& [id, s] : m_sessions) (void)s->checkPendingEvent();
    return HLIB_OK;
}

uint32 ExternalEventTxCollection::runCallback() {
    for (auto& [id, s] : m_sessions) (void)s->runCallback();
    return HLIB_OK;
}

uint32 ExternalEventTxCollection::onFoundChangedParameter(PDB::IParameterDB& db, uint32 c, uint32 a, uint32 x,
                                                          uint32 y) {
    for (auto& [id, s] : m_sessions) (void)s->onFoundChangedParameter(db, c, a, x, y);
    return HLIB_OK;
}

}  // namespace KRV
