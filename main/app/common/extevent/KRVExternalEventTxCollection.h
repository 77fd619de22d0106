// The external-event transmitters: one entry per component whose input ports send commands.
// Stand-in: it keeps the entries and each input's last state, and records every call with its
// result; it opens no socket and sends nothing. For the device control thread it keeps the wake-up
// hook and the own address it is given. The full transmitter, with its sessions, settings and
// TCP/UDP commands, replaces it.
#ifndef KRVEXTERNALEVENTTXCOLLECTION_H
#define KRVEXTERNALEVENTTXCOLLECTION_H

#include "hlib_defs.h"

#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace KRV {

// Called when a transmitter's socket has events; the owner then runs the callbacks on its thread.
class IExternalEventWakeupFunction {
public:
    virtual uint32 wakeup(unsigned short userId) = 0;
    virtual ~IExternalEventWakeupFunction() {}
};

// Raises local event 18 in the thread "DeviceControl".
class ExternalEventWakeupFunction : public IExternalEventWakeupFunction {
public:
    static constexpr uint32 kEvent = 18;
    uint32 wakeup(unsigned short userId) override;
};

class ExternalEventTxCollection {
public:
    // One call as it was made, for the tests.
    struct Call {
        std::string operation;  // "addComponent", "removeComponent" or "setInputValue"
        uint32 uniqID;
        uint32 port;
        bool active;
        uint32 result;
    };

    static ExternalEventTxCollection& singleton();
    ExternalEventTxCollection(const ExternalEventTxCollection&) = delete;
    ExternalEventTxCollection& operator=(const ExternalEventTxCollection&) = delete;

    // Keeps the wake-up hook; 0.
    uint32 initialize(IExternalEventWakeupFunction* wakeup);
    // Forgets the hook and every entry; 0.
    uint32 finalize();
    uint32 setOwnIPAddress(const char* address);
    std::string ownIPAddress() const;
    IExternalEventWakeupFunction* wakeupFunction() const;
    // A changed database element; no transmitter follows parameters yet: 0.
    uint32 onFoundChangedParameter(const char* database, uint32 component, uint32 address, uint32 x, uint32 y);

    // Creates the component's entry (a present one starts afresh); 0.
    uint32 addComponent(uint32 uniqID);
    // 0x80000000 when the component has no entry.
    uint32 removeComponent(uint32 uniqID);
    uint32 setInputValue(uint32 uniqID, uint32 port, bool active);

    std::vector<Call> calls() const;
    // Forgets the recorded calls and every entry.
    void clearCalls();
    // The input's last state; false for an unknown component or input.
    bool inputActive(uint32 uniqID, uint32 port) const;

private:
    ExternalEventTxCollection() = default;
    uint32 record(const char* operation, uint32 uniqID, uint32 port, bool active, uint32 result);

    mutable std::mutex m_mutex;
    std::map<uint32, std::map<uint32, bool>> m_entries;
    std::vector<Call> m_calls;
    IExternalEventWakeupFunction* m_wakeup = nullptr;
    std::string m_ownAddress;
};

}  // namespace KRV

#endif  // KRVEXTERNALEVENTTXCOLLECTION_H
