// A serial line opened by this side: connected once the first bytes arrive.
#ifndef VCOM_SERIALCLIENTSOCKET_H
#define VCOM_SERIALCLIENTSOCKET_H

#include "VComAbstractSerialSocket.h"

namespace VCOM {

class VComSerialClientSocket : public VComAbstractSerialSocket {
public:
    VComSerialClientSocket();
    ~VComSerialClientSocket() override;

    // 1 while connecting, 6 when connected; the addresses are not used, index names the port.
    uint32 connect(VComSocketAddress const& local, VComSocketAddress const& remote, unsigned short index);
    uint32 onConnected(int result) override;
    uint32 disconnect() override;

private:
    unsigned short m_remotePort;
    netc_addr m_remoteAddr;
};

}  // namespace VCOM

#endif  // VCOM_SERIALCLIENTSOCKET_H
