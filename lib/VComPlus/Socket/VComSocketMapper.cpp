// The process's table from socket numbers to VCOM socket objects.
#include "VComSocketMapper.h"

#include "VComAbstractSocket.h"
#include "VComPlatform.h"

namespace VCOM {

// Routes events of the socket layer to the socket objects. vsockCallback passes a socket number
// and an event to runCallback, which finds the object and calls the matching handler, all under
// one semaphore. The slots hold plain pointers that the table does not own, so a socket has to be
// taken out before it is destroyed.
VComSocketMapper::VComSocketMapper() : m_sem(0), m_semCreated(false)
{
    for (VComAbstractSocket*& s : m_slots) s = nullptr;
    if (HLIB_FAILED(VComACreSem(&m_sem, "SEM_SMAP")))
        VComDebugOutput("VComSocketMapper::VComACreSem - failed.\n");
    else
        m_semCreated = true;
}

VComSocketMapper::~VComSocketMapper()
{
    for (VComAbstractSocket*& s : m_slots) s = nullptr;
}

uint32 VComSocketMapper::enterCriticalSection()
{
    if (!m_semCreated) {
        VComDebugOutput("VComSocketMapper::enterCriticalSection - failed.\n");
        return HLIB_E_FAIL;
    }
    return VComWaiSem(m_sem);
}

uint32 VComSocketMapper::leaveCriticalSection()
{
    if (!m_semCreated) {
        VComDebugOutput("VComSocketMapper::leaveCriticalSection - failed.\n");
        return HLIB_E_FAIL;
    }
    return VComSigSem(m_sem);
}

// The caller must hold the semaphore. The number is asked from each object at search time, so the
// table stores no copy that could go stale.
int VComSocketMapper::findLocked(int socketNumber) const
{
    // An idle socket may have the number -1, so a search for -1 could otherwise match a registered
    // object that has no socket.
    if (socketNumber < 0) return -1;
    for (int i = 0; i < kSlots; ++i)
        if (m_slots[i] != nullptr && m_slots[i]->getSocketId() == socketNumber) return i;
    return -1;
}

uint32 VComSocketMapper::addSocket(VComAbstractSocket& socket)
{
    (void)enterCriticalSection();
    uint32 result = VCOM_E_MAPPER;
    for (int i = 0; i < kSlots; ++i) {
        if (m_slots[i] == nullptr) {
            m_slots[i] = &socket;
            // The result is the slot index, so 0 is a success. A full table keeps the failure
            // code, whose top bit is set.
            result = (uint32)i;
            break;
        }
    }
    (void)leaveCriticalSection();
    return result;
}

uint32 VComSocketMapper::deleteSocket(int socketNumber)
{
    (void)enterCriticalSection();
    int slot = findLocked(socketNumber);
    if (slot >= 0) m_slots[slot] = nullptr;
    (void)leaveCriticalSection();
    VComAbstractSocket::releaseWakeups();
    return slot >= 0 ? HLIB_OK : VCOM_E_MAPPER;
}

uint32 VComSocketMapper::removeSocket(VComAbstractSocket& socket)
{
    (void)enterCriticalSection();
    uint32 result = VCOM_E_MAPPER;
    // Compares the object and not its number, so this works even when the number is already -1.
    // There is no break, so each slot that holds the object is cleared.
    for (VComAbstractSocket*& s : m_slots) {
        if (s == &socket) {
            s = nullptr;
            result = HLIB_OK;
        }
    }
    (void)leaveCriticalSection();
    return result;
}

VComAbstractSocket* VComSocketMapper::getSocket(int socketNumber)
{
    (void)enterCriticalSection();
    int slot = findLocked(socketNumber);
    VComAbstractSocket* s = slot >= 0 ? m_slots[slot] : nullptr;
    (void)leaveCriticalSection();
    return s;
}

// For callers that already hold the semaphore. The object cannot leave the table until they give
// it back.
VComAbstractSocket* VComSocketMapper::getSocketLocked(int socketNumber) const
{
    int slot = findLocked(socketNumber);
    return slot >= 0 ? m_slots[slot] : nullptr;
}

int VComSocketMapper::SocketIdToHandle(int socketNumber) const { return findLocked(socketNumber); }

uint32 VComSocketMapper::runCallback(int socketNumber, netc_sock_cb_prm const& event)
{
    // Wake-ups are held before the semaphore is taken and released after it is given back, so the
    // two are strictly nested.
    VComAbstractSocket::holdWakeups();
    (void)enterCriticalSection();
    int slot = findLocked(socketNumber);
    if (slot >= 0) {
        // The handler runs with the semaphore held, so deleteSocket and removeSocket on another
        // task wait until it has returned.
        VComAbstractSocket& s = *m_slots[slot];
        int value = event.value;
        switch (event.kind) {
            // An accept has a single value that serves as both outcome and new socket number: 12
            // becomes onAccepted(12, 12), while a negative value reports a failure.
            case VSOCK_CB_ACCEPT: (void)s.onAccepted(value, value); break;
            case VSOCK_CB_CONNECT: (void)s.onConnected(value); break;
            case VSOCK_CB_TCP_SEND:
            case VSOCK_CB_UDP_SEND: (void)s.onSent(value); break;
            case VSOCK_CB_TCP_RECV:
            case VSOCK_CB_UDP_RECV: (void)s.onReceived(value); break;
            default: break;
        }
    }
    (void)leaveCriticalSection();
    VComAbstractSocket::releaseWakeups();
    // Tells only whether the number was found. The handlers' results are dropped, and an unknown
    // event kind still gives HLIB_OK.
    return slot >= 0 ? HLIB_OK : VCOM_E_MAPPER;
}

VComSocketMapper& getSocketMapper()
{
    // Built on the first call, so it is ready for sockets created during static initialization.
    static VComSocketMapper mapper;
    return mapper;
}

void vsockCallback(int32 socketNumber, netc_sock_cb_prm* event)
{
    if (event == nullptr) return;
    (void)getSocketMapper().runCallback(socketNumber, *event);
}

}  // namespace VCOM
