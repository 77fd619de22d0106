// The external-event transmitters: one entry per component whose input ports send commands.
// Stand-in: it keeps the entries and each input's last state, and records every call with its
// result; it opens no socket and sends nothing. The full transmitter, with its sessions, settings
// and TCP/UDP commands, replaces it.
#ifndef KRVEXTERNALEVENTTXCOLLECTION_H
#define KRVEXTERNALEVENTTXCOLLECTION_H

#include "hlib_defs.h"

#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace KRV {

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
};

}  // namespace KRV

#endif  // KRVEXTERNALEVENTTXCOLLECTION_H
