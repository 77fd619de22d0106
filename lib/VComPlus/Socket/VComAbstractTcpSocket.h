// TCP base of VCOM: a send stream written in chunks and a receive stream filled by one armed
// receive at a time.
#ifndef VCOM_ABSTRACTTCPSOCKET_H
#define VCOM_ABSTRACTTCPSOCKET_H

#include "VComAbstractSocket.h"

namespace VCOM {

class VComAbstractTcpSocket : public VComAbstractSocket {
public:
    static constexpr uint32 kChunk = 10000;   // one send or receive of the socket layer
    static constexpr uint32 kStream = 15000;  // each stream

    VComAbstractTcpSocket();
    ~VComAbstractTcpSocket() override;

    uint32 send(unsigned char const* data, unsigned int length, unsigned int& sent) override;
    uint32 requestSend();
    uint32 requestReceive();

    uint32 onConnected(int result) override;
    uint32 onDisconnected(int result) override;
    uint32 onAccepted(int value, int socketNumber) override;
    uint32 onReceived(int result) override;
    uint32 onSent(int result) override;
    uint32 runCallbackSub(IVComCallback& callback, signed char session, VComSocketCallbackParam& events) override;

    void receiveErrorOccurred(uint32 code, IVComCallback& callback, signed char session,
                              VComSocketCallbackParam& events);
    void sendErrorOccurred(int code, IVComCallback& callback, signed char session, VComSocketCallbackParam& events);

protected:
    // Hands bytes to the socket layer; a report it makes during the call (a chunk written whole)
    // reaches the owner on its next turn.
    uint32 sendToLayer(const uint8* data, uint32 length);
    // Arms a receive from the owner's pass; failures are reported through the callback.
    void armReceive(IVComCallback& callback, signed char session, VComSocketCallbackParam& events);

    uint8* m_receiveBuff;
    uint8* m_sendBuff;
    uint8* m_sendPos;
    uint32 m_unconfirmed;
};

}  // namespace VCOM

#endif  // VCOM_ABSTRACTTCPSOCKET_H
