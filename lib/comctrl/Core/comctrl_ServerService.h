// The listening side: hands every accepted connection to the first free client unit.
#ifndef COMCTRL_SERVERSERVICE_H
#define COMCTRL_SERVERSERVICE_H

#include "VComTcpServerSocket.h"
#include "comctrl_ClientUnit.h"

namespace ComControl {

class ServerService : protected VCOM::IVComCallback {
public:
    ServerService();
    ~ServerService() override;
    ServerService(const ServerService&) = delete;
    ServerService& operator=(const ServerService&) = delete;

    uint32 initialize(unsigned sessions, VCOM::IVComWakeupFunction& wakeup);
    // The table from that many consecutive units, or from that many pointers.
    uint32 initialize(ClientUnit* units);
    uint32 initialize(ClientUnit** units);
    uint32 listen(const char* address, unsigned short port);
    uint32 runCallback();
    uint32 notifyPrmChanged();
    uint32 periodicHandle(unsigned elapsedMs);
    uint32 disconnect();
    // The port the listener is bound to.
    uint32 getLocalPort(unsigned short& port) const;

protected:
    uint32 onConnectionFailed(unsigned int userId, signed char session, VCOM::ConnectionError error) override;
    uint32 onConnected(unsigned int userId, signed char session) override;
    uint32 onDisconnected(unsigned int userId, signed char session) override;
    uint32 onAccepted(unsigned int userId, signed char session, signed char child) override;
    uint32 onReceived(unsigned int userId, signed char session) override;
    uint32 onSent(unsigned int userId, signed char session) override;
    uint32 onCommunicationFailed(unsigned int userId, signed char session, VCOM::CommError error) override;

private:
    // The table index of the unit on session, or -1.
    [[nodiscard]] int findUnit(signed char session) const;

    bool m_initialized;
    VCOM::VComTcpServerSocket* m_socket;
    ClientUnit** m_units;
    uint32 m_unitCount;
};

}  // namespace ComControl

#endif  // COMCTRL_SERVERSERVICE_H
