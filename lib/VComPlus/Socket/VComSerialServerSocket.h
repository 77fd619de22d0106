// A serial server: N children, each listening on one serial port.
#ifndef VCOM_SERIALSERVERSOCKET_H
#define VCOM_SERIALSERVERSOCKET_H

#include "VComAbstractSerialSocket.h"

namespace VCOM {

// Models a serial server as a fixed array of children, where the server is session 0 and child i
// is session i + 1. A child takes its port in startListen and becomes a connection in startChild.
// The owner calls runCallback on the server only, which starts waiting children and hands each
// child in use its session number.
class VComSerialServerChildSocket : public VComAbstractSerialSocket {
public:
    VComSerialServerChildSocket();
    ~VComSerialServerChildSocket() override;

    uint32 startListen(unsigned int index);
    // Opens the child on its port and raises its connected event.
    uint32 startChild(unsigned int userId, IVComWakeupFunction& wakeup, int index, VComSocketAddress const& peer,
                      unsigned short port);
    uint32 runCallbackChild(IVComCallback& callback, signed char session);
};

class VComSerialServerSocket : public VComAbstractSerialSocket {
public:
    explicit VComSerialServerSocket(unsigned int children);
    ~VComSerialServerSocket() override;

    uint32 listen(VComSocketAddress const& local, unsigned short index);
    // Returns VCOM_E_NOTCONN in every case, since listen already raises the accept event.
    uint32 accept();

    uint32 stop() override;
    unsigned int numOfConnection() const override;
    unsigned int capacityOfConnection() const override { return m_count; }
    IVCom* getSession(signed char session) override;
    uint32 disconnect() override;
    uint32 disconnect(signed char session);
    uint32 runCallback(IVComCallback& callback) override;
    uint32 onAccepted(int value, int index) override;

    int SessionIdToChildId(signed char session) const;
    // Child 0 is session 1. The largest child whose session fits a signed char is 126, which gives
    // 127.
    static signed char ChildIdToSessionId(unsigned int child) { return (signed char)(child + 1); }
    HLIB_NODISCARD uint32 getChildDestination(signed char session, VComSocketAddress& address, unsigned short& port);

private:
    // Owned by the server: allocated in the constructor, and deleted in the destructor after stop.
    VComSerialServerChildSocket* m_children;
    uint32 m_count;
    netc_endpoint m_acceptPeer;  // stays zero on a serial line
};

}  // namespace VCOM

#endif  // VCOM_SERIALSERVERSOCKET_H
