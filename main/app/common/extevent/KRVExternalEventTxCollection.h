// The external-event transmitters of the process: one session per component whose input ports
// send commands, all driven from the thread "DeviceControl" (no lock).
#ifndef KRVEXTERNALEVENTTXCOLLECTION_H
#define KRVEXTERNALEVENTTXCOLLECTION_H

#include "KRVExternalEventTxSession.h"
#include "hlib_defs.h"
#include "pdb_IParameterDB.h"

#include <memory>
#include <string>
#include <unordered_map>

namespace KRV {

// Raises local event 18 in the thread "DeviceControl".
class ExternalEventWakeupFunction : public IExternalEventWakeupFunction {
public:
    static constexpr uint32 kEvent = 18;
    uint32 wakeup(unsigned short userId) override;
};

// Per-component operations answer 0x80000000 for a component without a session (isConnected 2).
class ExternalEventTxCollection {
public:
    static ExternalEventTxCollection& singleton();
    ~ExternalEventTxCollection();
    ExternalEventTxCollection(const ExternalEventTxCollection&) = delete;
    ExternalEventTxCollection& operator=(const ExternalEventTxCollection&) = delete;

    // Drops every session and keeps the wake-up function; 0.
    uint32 initialize(IExternalEventWakeupFunction* wakeup);
    // Drops every session (each closes its socket) and forgets the wake-up function; 0.
    uint32 finalize();
    // Also sets every session's local address; 0x80000000 when any could not take it.
    uint32 setOwnIPAddress(const char* address);

    // Creates (or restarts) the component's session; 0 even when its settings cannot be read.
    uint32 addComponent(uint32 uniqID);
    uint32 removeComponent(uint32 uniqID);
    uint32 refreshCache(uint32 uniqID);
    uint32 disconnect(uint32 uniqID);
    uint32 isConnected(uint32 uniqID) const;
    uint32 setInputValue(uint32 uniqID, uint32 port, bool on);
    uint32 testTrigger(uint32 uniqID, uint32 port, bool on);
    uint32 componentNum() const { return static_cast<uint32>(m_sessions.size()); }

    // Each forwarded to every session; 0.
    uint32 checkPendingEvent();
    uint32 runCallback();
    uint32 onFoundChangedParameter(PDB::IParameterDB& db, uint32 c, uint32 a, uint32 x, uint32 y);

    // The component's session, or null.
    ExternalEventTxSession* session(uint32 uniqID) const;

private:
    ExternalEventTxCollection() = default;

    std::unordered_map<uint32, std::unique_ptr<ExternalEventTxSession>> m_sessions;
    std::string m_ownAddress;
    IExternalEventWakeupFunction* m_wakeup = nullptr;
};

}  // namespace KRV

#endif  // KRVEXTERNALEVENTTXCOLLECTION_H
