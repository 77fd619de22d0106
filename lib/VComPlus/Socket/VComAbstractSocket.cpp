// Common base of VCOM sockets.
#include "VComAbstractSocket.h"

#include <string.h>

#include "VComPlatform.h"
#include "VComSocketMapper.h"
#include "hlib_cfg.h"

namespace VCOM {

namespace {

// "SEM_SOCK", one lock for every socket object: 0 not created, 1 being created, 2 created.
std::atomic<int> s_semStatus{0};
unsigned short s_sem = 0;

// How many runCallback calls the thread is inside.
thread_local int t_callbackDepth = 0;

// Owners to wake once the thread has left the mapper's lock (see holdWakeups).
struct HeldWakeups {
    bool holding = false;
    int count = 0;
    VComAbstractSocket* sockets[4] = {};
};
thread_local HeldWakeups t_held;

const char kSourceFile[] = "lib/VComPlus/Socket/VComAbstractSocket";
const unsigned int kSemFailLine = 51;

// Creates "SEM_SOCK" once. A failed creation returns the status to 0 so that a later socket
// tries again rather than waiting on a creation that never finishes.
bool ensureSocketLock()
{
    for (;;) {
        int status = s_semStatus.load();
        if (status == 2) return true;
        if (status == 0) {
            int expected = 0;
            if (!s_semStatus.compare_exchange_strong(expected, 1)) continue;
            unsigned short id = 0;
            if (HLIB_FAILED(VComACreSem(&id, "SEM_SOCK"))) {
                s_semStatus.store(0);
                return false;
            }
            s_sem = id;
            s_semStatus.store(2);
            return true;
        }
        (void)VComSpinLock();
    }
}

}  // namespace

bool VComAbstractSocket::socketLockReady() { return ensureSocketLock(); }

VComAbstractSocket::VComAbstractSocket()
    : m_userId(0),
      m_wakeup(nullptr),
      m_ownerTaskId(0),
      m_mapperSlot(-1),
      m_socket(-1),
      m_type(TYPE_NONE),
      m_state(STATE_IDLE),
      m_heldBack(0),
      m_sendInProgress(0),
      m_sentHere(false),
      m_sentHereResult(0),
      m_peerPort(0)
{
    memset(&m_events, 0, sizeof(m_events));
    if (!ensureSocketLock()) (void)hlib_cfg_dbgbrk(kSourceFile, kSemFailLine);
    (void)VComGetTaskId(&m_ownerTaskId);
}

VComAbstractSocket::~VComAbstractSocket()
{
    (void)runDisconnect();
    (void)VComAbstractSocket::stop();
}

uint32 VComAbstractSocket::enterCriticalSection() const
{
    if (s_semStatus.load() != 2) {
        VComDebugOutput("VComAbstractSocket::enterCriticalSection - failed.\n");
        return VCOM_E_NOTCONN;
    }
    return VComWaiSem(s_sem);
}

uint32 VComAbstractSocket::leaveCriticalSection() const
{
    if (s_semStatus.load() != 2) {
        VComDebugOutput("VComAbstractSocket::leaveCriticalSection - failed.\n");
        return VCOM_E_NOTCONN;
    }
    return VComSigSem(s_sem);
}

uint32 VComAbstractSocket::start(unsigned int userId, IVComWakeupFunction& wakeup)
{
    reset();
    m_userId = userId;
    m_wakeup = &wakeup;
    return VCOM_OK;
}

uint32 VComAbstractSocket::stop()
{
    (void)getSocketMapper().removeSocket(*this);
    (void)runDisconnect();
    reset();
    m_userId = 0;
    m_wakeup = nullptr;
    return VCOM_OK;
}

unsigned int VComAbstractSocket::numOfConnection() const { return m_state == STATE_CONNECTED ? 1 : 0; }

IVCom* VComAbstractSocket::getSession(signed char) { return this; }

unsigned int VComAbstractSocket::getRemainSendBuff() const { return m_txStream.freeSpace(); }

uint32 VComAbstractSocket::getDestination(VComSocketAddress& address, unsigned short& port) const
{
    if (m_state != STATE_CONNECTED) return VCOM_E_NOTCONN;
    (void)enterCriticalSection();
    netc_addr a;
    (void)m_peer.get(a);
    (void)address.set(a);
    port = m_peerPort;
    (void)leaveCriticalSection();
    return VCOM_OK;
}

uint32 VComAbstractSocket::receive(unsigned char* buffer, unsigned int length, unsigned int& got)
{
    got = 0;
    if (buffer == nullptr) return VCOM_E_ARG;
    if (!isConnected()) return VCOM_E_NOTCONN;
    if (m_rxStream.count() == 0 || length == 0) return VCOM_OK;
    got = m_rxStream.pop(buffer, length);
    if (m_rxStream.count() == 0) return VCOM_OK;
    (void)raiseEvent(EV_MORE);
    return VCOM_MORE;
}

uint32 VComAbstractSocket::raiseConnected(int result, netc_addr const& address, unsigned short port)
{
    (void)enterCriticalSection();
    if ((uint32)result == VSOCK_E_TIMEOUT) {
        m_events.pending |= EV_CONNECT_FAILED;
        m_events.connectFailKind = CONNECTION_ERROR_TIMEOUT;
    } else if (result < 0) {
        m_events.pending |= EV_CONNECT_FAILED;
        m_events.connectFailKind = CONNECTION_ERROR_FAILED;
    } else {
        (void)m_peer.set(address);
        m_peerPort = port;
        m_events.pending |= EV_CONNECTED;
    }
    (void)leaveCriticalSection();
    (void)notify();
    return VCOM_OK;
}

uint32 VComAbstractSocket::raiseSent(int result, uint8*& position, uint32& unconfirmed)
{
    (void)enterCriticalSection();
    if (result >= 0) {
        uint32 n = (uint32)result <= unconfirmed ? (uint32)result : unconfirmed;
        position += n;
        unconfirmed -= n;
    }
    m_events.pending |= EV_SENT;
    m_events.sendResult = result;
    (void)leaveCriticalSection();
    (void)notify();
    return VCOM_OK;
}

uint32 VComAbstractSocket::raiseSentHere(int result, uint8** position, uint32* unconfirmed)
{
    (void)enterCriticalSection();
    if (result >= 0 && position != nullptr && unconfirmed != nullptr) {
        uint32 n = (uint32)result <= *unconfirmed ? (uint32)result : *unconfirmed;
        *position += n;
        *unconfirmed -= n;
    }
    m_sentHere = true;
    m_sentHereResult = result;
    (void)leaveCriticalSection();
    (void)notify();
    return VCOM_OK;
}

uint32 VComAbstractSocket::disconnect()
{
    if (m_state == STATE_IDLE) return VCOM_ALREADY;
    return onDisconnected(0);
}

// Every handler wakes the owner after leaving "SEM_SOCK": the owner's first step is to take it,
// and would otherwise wait for the thread that woke it.
uint32 VComAbstractSocket::raiseEvent(uint32 bit, int32* field, int value)
{
    (void)enterCriticalSection();
    m_events.pending |= bit;
    if (field != nullptr) *field = value;
    (void)leaveCriticalSection();
    (void)notify();
    return VCOM_OK;
}

void VComAbstractSocket::takeEvents(VComSocketCallbackParam& out)
{
    (void)enterCriticalSection();
    out = m_events;
    memset(&m_events, 0, sizeof(m_events));
    if (m_sentHere && t_callbackDepth == 0) {
        out.pending |= EV_SENT;
        out.sendResult = m_sentHereResult;
        m_sentHere = false;
    }
    (void)leaveCriticalSection();
}

uint32 VComAbstractSocket::runCallback(IVComCallback& callback)
{
    if (m_mapperSlot.load() < 0) return VCOM_E_NOTCONN;
    VComSocketCallbackParam events;
    takeEvents(events);
    ++t_callbackDepth;
    uint32 r = runCallbackSub(callback, 0, events);
    --t_callbackDepth;
    return r;
}

uint32 VComAbstractSocket::notify()
{
    if (m_wakeup == nullptr) return VCOM_E_NOTCONN;
    if (t_held.holding) {
        for (int i = 0; i < t_held.count; ++i) {
            if (t_held.sockets[i] == this) return VCOM_OK;
        }
        if (t_held.count < 4) {
            t_held.sockets[t_held.count++] = this;
            return VCOM_OK;
        }
    }
    return m_wakeup->wakeup(m_ownerTaskId, *this);
}

void VComAbstractSocket::holdWakeups() { t_held.holding = true; }

void VComAbstractSocket::releaseWakeups()
{
    t_held.holding = false;
    for (int i = 0; i < t_held.count; ++i) (void)t_held.sockets[i]->notify();
    t_held.count = 0;
}

netc_sock_cb VComAbstractSocket::getVSockCallback() { return vsockCallback; }

uint32 VComAbstractSocket::errorOccurred(SockErrType type, int code)
{
    switch ((uint32)code) {
        case 0: return VCOM_OK;
        case VSOCK_E_PAR: return VCOM_E_ARG;
        case VSOCK_E_NOEXS: return VCOM_E_NOTCONN;
        case VSOCK_E_OBJ: return VCOM_E_STATE;
        case VSOCK_E_RES: return type == SOCK_ERR_UDP_RECEIVE ? VCOM_E_RXRES : VCOM_E_RES;
        case VSOCK_E_WBLK: return VCOM_STARTED;
        case VSOCK_E_TIMEOUT: return VCOM_E_TIMEOUT;
        case VSOCK_E_BOVR: return VCOM_E_OTHER;
        case VSOCK_E_NODATA: return VCOM_OK;
        default: return VCOM_E_OTHER;
    }
}

uint32 VComAbstractSocket::runDisconnect()
{
    uint32 closed = 0;
    int s = m_socket.load();
    if (s >= 0) {
        // Unregistered first: once deleted, the number may go at once to a socket another thread
        // opens, and the mapper hands an event to the first slot that holds the number.
        (void)getSocketMapper().removeSocket(*this);
        (void)vsock_wrappedSocketShutdown(s, 2);
        closed = vsock_wrappedSocketDeleteSock(s);
    }
    // Also discards anything reported before the socket was unregistered.
    reset();
    return errorOccurred(SOCK_ERR_CREATE, (int)closed);
}

void VComAbstractSocket::reset()
{
    m_mapperSlot.store(-1);
    m_socket.store(-1);
    m_type = TYPE_NONE;
    m_state = STATE_IDLE;
    m_rxStream.clear();
    m_txStream.clear();
    m_heldBack = 0;
    m_sendInProgress = 0;
    (void)enterCriticalSection();
    memset(&m_events, 0, sizeof(m_events));
    m_sentHere = false;
    (void)m_peer.initialize();
    m_peerPort = 0;
    (void)leaveCriticalSection();
}

uint32 VComAbstractSocket::createLayerSocket(uint32 kind, VComSocketAddress const& local, unsigned short port,
                                             uint32 moreFlags)
{
    netc_sock_cfg cfg;
    memset(&cfg, 0, sizeof(cfg));
    cfg.kind = kind;
    cfg.port = port;
    (void)local.get(cfg.addr);
    // VCOM's callback only records and wakes, so a datagram's report may come on the sending
    // thread: the owner that sent it hears of it without a wake-up of its own. For the same
    // reason the task that opens a UDP socket may take its datagrams itself while it waits: the
    // kernel then wakes that task alone instead of the polling task, which would wake it in turn.
    netc_sock_opt opt = {VSOCK_OPT_CALLBACK | VSOCK_OPT_SENDER_REPORTS | VSOCK_OPT_TASK_RECEIVES | moreFlags,
                         vsockCallback};
    return vsock_wrappedSocketCreateSock(&cfg, &opt);
}

uint32 VComAbstractSocket::openRegistered(int socketNumber)
{
    m_socket.store(socketNumber);
    uint32 slot = getSocketMapper().addSocket(*this);
    if (HLIB_FAILED(slot)) {
        (void)runDisconnect();
        return VCOM_E_RES;
    }
    m_mapperSlot.store((int)slot);
    return VCOM_OK;
}

unsigned short VComAbstractSocket::peerText(char* text, unsigned int size) const
{
    text[0] = '\0';
    _E_NETC_AF family;
    (void)enterCriticalSection();
    VComSocketAddress peer = m_peer;
    unsigned short port = m_peerPort;
    (void)leaveCriticalSection();
    (void)peer.get(family, text, size);
    return port;
}

}  // namespace VCOM
