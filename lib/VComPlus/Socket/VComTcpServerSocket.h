// A listening TCP server with a fixed number of children, one per accepted connection.
#ifndef VCOM_TCPSERVERSOCKET_H
#define VCOM_TCPSERVERSOCKET_H

#include "VComAbstractTcpSocket.h"

namespace VCOM {

class VComTcpServerChildSocket : public VComAbstractTcpSocket {
public:
    VComTcpServerChildSocket();
    ~VComTcpServerChildSocket() override;

    // Opens the child on an accepted socket and raises its connected event.
    uint32 startChild(unsigned int userId, IVComWakeupFunction& wakeup, int socketNumber,
                      VComSocketAddress const& peer, unsigned short port);
    uint32 runCallbackChild(IVComCallback& callback, signed char session);
};

class VComTcpServerSocket : public VComAbstractTcpSocket {
public:
    explicit VComTcpServerSocket(unsigned int children);
    ~VComTcpServerSocket() override;

    uint32 listen(VComSocketAddress const& local, unsigned short port);
    uint32 accept();
    // The port the listener is bound to (the system's choice after port 0).
    uint32 getLocalPort(unsigned short& port) const;

    uint32 stop() override;
    unsigned int numOfConnection() const override;
    unsigned int capacityOfConnection() const override { return m_count; }
    IVCom* getSession(signed char session) override;
    uint32 disconnect() override;
    uint32 disconnect(signed char session);
    uint32 runCallback(IVComCallback& callback) override;
    uint32 onAccepted(int value, int socketNumber) override;

    int SessionIdToChildId(signed char session) const;
    static signed char ChildIdToSessionId(unsigned int child) { return (signed char)(child + 1); }
    HLIB_NODISCARD uint32 getChildDestination(signed char session, VComSocketAddress& address, unsigned short& port);

private:
    // Arms the next accept; its outcome as the result of listen/accept.
    uint32 armAccept();
    // Leaves the listener with no accept armed and closes every accepted connection that was
    // reported but not handed to a child, so that the listener can be deleted.
    void dropPendingAccepts();
    // Takes the accept event out of the pending events, leaving the others.
    void takeAccepted(VComSocketCallbackParam& out);
    static void closeAccepted(VComSocketCallbackParam const& events);

    VComTcpServerChildSocket* m_children;
    uint32 m_count;
    netc_endpoint m_acceptPeer;
    bool m_acceptFailing;  // an accept failure was logged; cleared by the next success
};

}  // namespace VCOM

#endif  // VCOM_TCPSERVERSOCKET_H
