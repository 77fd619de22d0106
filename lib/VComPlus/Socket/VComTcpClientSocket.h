// A TCP connection that this side opens.
#ifndef VCOM_TCPCLIENTSOCKET_H
#define VCOM_TCPCLIENTSOCKET_H

#include "VComAbstractTcpSocket.h"

namespace VCOM {

class VComTcpClientSocket : public VComAbstractTcpSocket {
public:
    VComTcpClientSocket();
    ~VComTcpClientSocket() override;

    // 1 while connecting (completes as onConnected or onConnectionFailed), 0 when connected at
    // once, 6 when already connected.
    uint32 connect(VComSocketAddress const& local, VComSocketAddress const& remote, unsigned short port);
    uint32 onConnected(int result) override;

private:
    unsigned short m_remotePort;
    netc_addr m_remoteAddr;
};

}  // namespace VCOM

#endif  // VCOM_TCPCLIENTSOCKET_H
