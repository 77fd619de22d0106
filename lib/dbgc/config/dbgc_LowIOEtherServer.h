// A console byte channel over a TCP server socket that serves one client at a time.
#ifndef DBGC_LOWIOETHERSERVER_H
#define DBGC_LOWIOETHERSERVER_H

#include <atomic>

#include "VComDefs.h"
#include "VComSocketAddress.h"
#include "dbgc_stdapi.h"
#include "hlib_defs.h"
#include "tms_TMSMutex.h"

namespace VCOM {
class VComTcpServerSocket;
}

namespace DBGC {

// Sends come from the owner's thread and from every thread that makes a debug print (which holds
// the print lock first); everything else runs on the owner's thread, except wakeup, which the
// socket layer's thread calls. The lock "LowIOEtherServer" guards every use of the socket.
class LowIOEtherServer : public IDebugConsoleLowIO,
                         public VCOM::IVComWakeupFunction,
                         public VCOM::IVComCallback {
public:
    // An IPv4 address text; one that does not parse makes every initialize fail.
    LowIOEtherServer(uint16 port, const char* bindAddress);
    ~LowIOEtherServer() override;
    LowIOEtherServer(const LowIOEtherServer&) = delete;
    LowIOEtherServer& operator=(const LowIOEtherServer&) = delete;

    // Listens on the bind address and port; 0x80000000 when the socket cannot be made, started
    // or bound (the socket is then kept until finalize).
    uint32 initialize(IDebugConsoleLowIOCallback& callback) override;
    uint32 finalize() override;
    uint32 pollChar() override;
    uint32 receive(unsigned char* buffer, unsigned int size, unsigned int* received) override;
    // All or nothing: the data is never split, so a text larger than the free send space is lost.
    uint32 send(const unsigned char* data, unsigned int size, unsigned int* sent) override;
    uint32 flush() override;
    // Collects the socket's events under the lock, then tells the callback of each without it:
    // what the callback runs prints, and a print takes the print lock before this one.
    uint32 runCallback() override;

    uint32 wakeup(unsigned short ownerTaskId, VCOM::IVCom& socket) override;

    uint32 onConnected(unsigned int userId, signed char session) override;
    uint32 onConnectionFailed(unsigned int userId, signed char session, VCOM::ConnectionError error) override;
    uint32 onDisconnected(unsigned int userId, signed char session) override;
    uint32 onAccepted(unsigned int userId, signed char session, signed char child) override;
    uint32 onReceived(unsigned int userId, signed char session) override;
    uint32 onSent(unsigned int userId, signed char session) override;
    uint32 onCommunicationFailed(unsigned int userId, signed char session, VCOM::CommError error) override;

    // The port the listener is bound to (the system's choice for port 0); 0 while not listening.
    [[nodiscard]] uint16 localPort() const;

private:
    enum Event : uint8 { EVENT_PREPARED, EVENT_RECEIVED };
    // The events of one dispatch, in order; a receive right after a receive adds nothing, since
    // the console reads everything that waits.
    struct EventRecord {
        static constexpr uint32 kCapacity = 8;
        Event events[kCapacity];
        uint32 count = 0;
        void add(Event e);
    };

    uint16 m_port;
    // Read by the socket layer's thread.
    std::atomic<IDebugConsoleLowIOCallback*> m_callback;
    VCOM::VComTcpServerSocket* m_socket;
    TMS::TMSMutex m_lock;
    VCOM::VComSocketAddress m_bindAddress;
    bool m_bindAddressValid;
    EventRecord* m_record;  // the dispatch in progress, under the lock
};

}  // namespace DBGC

#endif  // DBGC_LOWIOETHERSERVER_H
