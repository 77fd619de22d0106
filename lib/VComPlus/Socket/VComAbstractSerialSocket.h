// Serial base of VCOM: a serial port behind the IVCom face of a TCP connection, with streams
// filled from the port by its reader thread's reports.
#ifndef VCOM_ABSTRACTSERIALSOCKET_H
#define VCOM_ABSTRACTSERIALSOCKET_H

#include "IComPort.h"
#include "VComAbstractSocket.h"

namespace VCOM {

class VComAbstractSerialSocket : public VComAbstractSocket, public COMPORT::IComPortObserver {
public:
    static constexpr uint32 kBuffer = 100000;        // one port read; the send chunk buffer
    static constexpr uint32 kStream = 150000;        // each stream
    static constexpr int kSocketNumberBase = 0x1000;  // a serial socket's number is this + its port index

    VComAbstractSerialSocket();
    ~VComAbstractSerialSocket() override;

    int getComPortNo() const { return m_portNo; }
    uint32 send(unsigned char const* data, unsigned int length, unsigned int& sent) override;
    uint32 disconnect() override;
    // Releases the port before the socket's own teardown.
    uint32 stop() override;
    uint32 requestSend();
    uint32 requestReceive(bool log);
    uint32 resetComPort();

    void onComPortSent(unsigned int index) override;
    void onComPortReceived(unsigned int index) override;
    void onComPortTriggered(unsigned int index, unsigned int trigger) override;
    void onComPortError(unsigned int index, ErrorCode code) override;

    uint32 onConnected(int result) override;
    uint32 onDisconnected(int result) override;
    uint32 onAccepted(int value, int socketNumber) override;
    uint32 onReceived(int result) override;
    uint32 onSent(int result) override;
    uint32 runCallbackSub(IVComCallback& callback, signed char session, VComSocketCallbackParam& events) override;

protected:
    // Opens the port of index, reusing a present port object; 0x80000083 when none can be made,
    // 0x80000084 (port object deleted) when it cannot be opened, else the result of open.
    uint32 openPort(unsigned int index);
    // Stops the reader's calls, closes the port (joining the reader) and deletes it.
    void releasePort();

    COMPORT::IComPort* m_port;
    int m_portNo;
    uint8* m_receiveBuff;
    uint8* m_sendBuff;
    uint8* m_sendPos;
    uint32 m_unconfirmed;

private:
    // Appends up to n bytes of the receive buffer to the stream; the rest is dropped.
    void appendReceived(uint32 n);
    // Hands the unconfirmed rest to the port; a refusal raises a sent event to retry.
    uint32 sendUnconfirmed();
};

}  // namespace VCOM

#endif  // VCOM_ABSTRACTSERIALSOCKET_H
