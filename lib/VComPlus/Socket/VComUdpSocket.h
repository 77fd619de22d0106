// A UDP socket of VCOM: datagrams queued by the socket layer, one send of at most 1472 bytes
// in flight.
#ifndef VCOM_UDPSOCKET_H
#define VCOM_UDPSOCKET_H

#include "VComAbstractSocket.h"

namespace VCOM {

class VComUdpSocket : public VComAbstractSocket {
public:
    static constexpr uint32 kMaxDatagram = 1472;

    // The socket layer's queue of received datagrams: Large for a socket that takes bursts of
    // many small datagrams (several frames' worth queued, many read in one system call).
    enum class ReceiveQueue { Default, Large };

    VComUdpSocket();
    ~VComUdpSocket() override;

    uint32 listen(VComSocketAddress const& local, unsigned short port, ReceiveQueue queue = ReceiveQueue::Default);
    uint32 sendTo(VComSocketAddress const& address, unsigned short port);
    uint32 receiveFrom(VComSocketAddress& address, unsigned short& port) const;
    // The local port the socket listens on (the one the system chose for port 0).
    uint32 getLocalPort(unsigned short& port) const;

    unsigned int getRemainSendBuff() const override;
    uint32 receive(unsigned char* buffer, unsigned int length, unsigned int& got) override;
    uint32 send(unsigned char const* data, unsigned int length, unsigned int& sent) override;

    uint32 onConnected(int result) override;
    uint32 onDisconnected(int result) override;
    uint32 onAccepted(int value, int socketNumber) override;
    uint32 onReceived(int result) override;
    uint32 onSent(int result) override;
    uint32 runCallbackSub(IVComCallback& callback, signed char session, VComSocketCallbackParam& events) override;

private:
    uint32 sendKept();

    VComSocketAddress m_sender;
    unsigned short m_senderPort;
    uint8* m_sendBuff;
    uint32 m_sendCapacity;
    uint32 m_sendLength;
};

}  // namespace VCOM

#endif  // VCOM_UDPSOCKET_H
