// The process's table from socket-layer socket numbers to VCOM socket objects.
#ifndef VCOM_SOCKETMAPPER_H
#define VCOM_SOCKETMAPPER_H

#include "hlib_defs.h"
#include "vsock_wrappedSocket.h"

namespace VCOM {

class VComAbstractSocket;

class VComSocketMapper {
public:
    static constexpr int kSlots = 112;

    VComSocketMapper();
    virtual ~VComSocketMapper();
    VComSocketMapper(const VComSocketMapper&) = delete;
    VComSocketMapper& operator=(const VComSocketMapper&) = delete;

    // The lowest free slot, or 0x80000000 when all are used.
    HLIB_NODISCARD uint32 addSocket(VComAbstractSocket& socket);
    uint32 deleteSocket(int socketNumber);
    // Clears the slot of this very object (a socket number may already belong to a newer one).
    uint32 removeSocket(VComAbstractSocket& socket);
    VComAbstractSocket* getSocket(int socketNumber);
    // As getSocket, for a caller that holds the mapper's lock for as long as it uses the socket.
    VComAbstractSocket* getSocketLocked(int socketNumber) const;
    int SocketIdToHandle(int socketNumber) const;  // without the lock
    // Hands one socket-layer event to the socket that has this number.
    uint32 runCallback(int socketNumber, netc_sock_cb_prm const& event);
    uint32 enterCriticalSection();
    uint32 leaveCriticalSection();

private:
    int findLocked(int socketNumber) const;

    VComAbstractSocket* m_slots[kSlots];
    unsigned short m_sem;
    bool m_semCreated;
};

VComSocketMapper& getSocketMapper();

// The callback that VCOM sockets give to the socket layer.
void vsockCallback(int32 socketNumber, netc_sock_cb_prm* event);

}  // namespace VCOM

#endif  // VCOM_SOCKETMAPPER_H
