// The unit that opens the TCP connection itself, standing for the server it connects to.
#ifndef COMCTRL_SERVERUNIT_H
#define COMCTRL_SERVERUNIT_H

#include "VComTcpClientSocket.h"
#include "comctrl_AbstractUnit.h"

namespace ComControl {

// Combines a unit with the callback interface of a TCP client socket. An owner calls initialize
// with the local address, wakeup function and observer, then connect with a peer and port, and
// later disconnect; runCallback is the public entry for callback work. The interface is inherited
// as protected, so outside code cannot convert a ServerUnit to IVComCallback or call the seven
// handlers on it.
class ServerUnit : public AbstractUnit, protected VCOM::IVComCallback {
public:
    ServerUnit();
    ~ServerUnit() override;

    [[nodiscard]] bool isServerUnit() const override { return true; }
    uint32 initialize(int unitId, unsigned events, unsigned databases, unsigned files, unsigned directories,
                      const VCOM::VComSocketAddress& local, VCOM::IVComWakeupFunction& wakeup,
                      IUnitConnectObserver& observer, unsigned bufferSize);
    uint32 connect(const VCOM::VComSocketAddress& peer, unsigned short port);
    [[nodiscard]] bool isConnected() const;
    uint32 disconnect() override;
    uint32 runCallback();
    // Identity mapping: unit id 7 is also user id 7, so a userId taken from here needs no table to
    // find its unit.
    [[nodiscard]] static int makeClientUserId(int id) { return id; }

protected:
    uint32 onConnectionFailed(unsigned int userId, signed char session, VCOM::ConnectionError error) override;
    uint32 onConnected(unsigned int userId, signed char session) override;
    uint32 onDisconnected(unsigned int userId, signed char session) override;
    uint32 onAccepted(unsigned int userId, signed char session, signed char child) override;
    uint32 onReceived(unsigned int userId, signed char session) override;
    uint32 onSent(unsigned int userId, signed char session) override;
    uint32 onCommunicationFailed(unsigned int userId, signed char session, VCOM::CommError error) override;

private:
    VCOM::VComSocketAddress m_local;
    VCOM::VComTcpClientSocket* m_socket;
};

}  // namespace ComControl

#endif  // COMCTRL_SERVERUNIT_H
