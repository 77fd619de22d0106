/*
 * Serves a console's bytes through a TCP listener, guarding the socket with one lock. A wake-up
 * from the socket layer is passed to the callback without that lock; the owner then calls
 * runCallback, which gathers the socket's events in a record under the lock and reports them after
 * releasing it. The callback is thereby free to call receive and send, which take the lock
 * themselves. initialize has to succeed before data can flow, and finalize deletes the socket.
 */
#include "dbgc_LowIOEtherServer.h"

#include <new>

#include "VComTcpServerSocket.h"
#include "hlib_cfg.h"
#include "oswrap.h"

namespace DBGC {

namespace {

const char kSourceFile[] = "lib/dbgc/config/dbgc_LowIOEtherServer";
constexpr unsigned int kStartFailLine = 49;
constexpr signed char kSession = 1;
constexpr int kSendAttempts = 10;

// Takes the lock for one scope.
class Hold {
public:
    // Takes a const reference, so that const methods such as localPort can lock too.
    explicit Hold(const TMS::TMSMutex& lock) : m_lock(lock) { (void)m_lock.begin(); }
    ~Hold() { (void)m_lock.end(); }
    Hold(const Hold&) = delete;
    Hold& operator=(const Hold&) = delete;

private:
    const TMS::TMSMutex& m_lock;
};

}  // namespace

// Merges only neighbours: received, received, prepared, received is stored as received, prepared,
// received. Once eight events are held, further ones are ignored.
void LowIOEtherServer::EventRecord::add(Event e) {
    if (count > 0 && events[count - 1] == e) return;
    if (count < kCapacity) events[count++] = e;
}

// m_bindAddress must stay declared before m_bindAddressValid in the class: members are built in
// declaration order, and the flag's initializer already calls set on the address.
LowIOEtherServer::LowIOEtherServer(uint16 port, const char* bindAddress)
    : m_port(port),
      m_callback(nullptr),
      m_socket(nullptr),
      m_lock("LowIOEtherServer"),
      m_bindAddressValid(bindAddress != nullptr && m_bindAddress.set(NETC_AF_INET, bindAddress) == HLIB_OK),
      m_record(nullptr) {}

LowIOEtherServer::~LowIOEtherServer() { (void)finalize(); }

uint32 LowIOEtherServer::initialize(IDebugConsoleLowIOCallback& callback) {
    (void)finalize();
    // Before the socket exists, so that no wake-up of a first client finds nobody to tell.
    m_callback.store(&callback);
    bool listening = false;
    {
        Hold hold(m_lock);
        m_socket = new (std::nothrow) VCOM::VComTcpServerSocket(1);
        if (m_socket == nullptr) return HLIB_E_FAIL;
        // The chain stops at the first failure, so an address that did not parse leaves the socket
        // unstarted.
        listening = m_bindAddressValid && HLIB_SUCCEEDED(m_socket->start(0, *this)) &&
                    HLIB_SUCCEEDED(m_socket->listen(m_bindAddress, m_port));
    }
    if (!listening) {
        // After the lock: the debug break prints.
        (void)hlib_cfg_dbgbrk(kSourceFile, kStartFailLine);
        return HLIB_E_FAIL;
    }
    return HLIB_OK;
}

uint32 LowIOEtherServer::finalize() {
    // Waits for a send, receive or dispatch in progress before the socket goes away. The null
    // pointer makes later calls fail cleanly and a second finalize harmless.
    Hold hold(m_lock);
    delete m_socket;
    m_socket = nullptr;
    return HLIB_OK;
}

uint32 LowIOEtherServer::pollChar() { return HLIB_OK; }

uint32 LowIOEtherServer::receive(unsigned char* buffer, unsigned int size, unsigned int* received) {
    if (received != nullptr) *received = 0;
    if (buffer == nullptr || size == 0 || received == nullptr) return HLIB_E_FAIL;
    Hold hold(m_lock);
    VCOM::IVCom* session = m_socket != nullptr ? m_socket->getSession(kSession) : nullptr;
    if (session == nullptr) return HLIB_E_FAIL;
    unsigned int got = 0;
    uint32 r = session->receive(buffer, size, got);
    *received = got;
    // Reduces the result to the failure bit: 0x80002002 becomes 0x80000000, and any success code
    // becomes 0.
    return r & HLIB_E_FAIL;
}

uint32 LowIOEtherServer::send(const unsigned char* data, unsigned int size, unsigned int* sent) {
    if (sent != nullptr) *sent = 0;
    if (data == nullptr || size == 0) return HLIB_E_FAIL;
    Hold hold(m_lock);
    VCOM::IVCom* session = m_socket != nullptr ? m_socket->getSession(kSession) : nullptr;
    if (session == nullptr) return HLIB_E_FAIL;
    bool partial = false;
    for (int attempt = 0; attempt < kSendAttempts; ++attempt) {
        // Data is offered only when the free space holds all of it: 100 bytes against 60 free are
        // not offered but wait for the next try. If that never changes, the result after ten tries
        // is HLIB_E_FAIL.
        if (session->getRemainSendBuff() >= size) {
            unsigned int taken = 0;
            uint32 r = session->send(data, size, taken);
            if (sent != nullptr) *sent = taken;
            if (HLIB_SUCCEEDED(r)) return HLIB_OK;
            if (r != VCOM::VCOM_E_PARTIAL) return r;
            partial = true;
        }
        (void)oswrap_WaiTsk(0);
    }
    return partial ? VCOM::VCOM_E_PARTIAL : HLIB_E_FAIL;
}

uint32 LowIOEtherServer::flush() { return HLIB_OK; }

uint32 LowIOEtherServer::runCallback() {
    EventRecord record;
    {
        Hold hold(m_lock);
        if (m_socket != nullptr) {
            // The socket's runCallback calls onAccepted and onReceived, which write through this
            // pointer. It is reset before the lock is released because the record lives on this
            // stack frame.
            m_record = &record;
            (void)m_socket->runCallback(*this);
            m_record = nullptr;
        }
    }
    IDebugConsoleLowIOCallback* callback = m_callback.load();
    if (callback == nullptr) return HLIB_OK;
    for (uint32 i = 0; i < record.count; ++i) {
        if (record.events[i] == EVENT_PREPARED) {
            (void)callback->onLowIOPrepared(*this);
        } else {
            (void)callback->onLowIOReceived(*this);
        }
    }
    return HLIB_OK;
}

uint32 LowIOEtherServer::wakeup(unsigned short, VCOM::IVCom&) {
    // Takes no lock, so the socket layer's thread does not wait here for a holder such as send;
    // the atomic pointer makes the read valid.
    if (IDebugConsoleLowIOCallback* callback = m_callback.load()) (void)callback->onLowIOWakeup(*this);
    return HLIB_OK;
}

uint32 LowIOEtherServer::onConnected(unsigned int, signed char) { return HLIB_OK; }

uint32 LowIOEtherServer::onConnectionFailed(unsigned int, signed char, VCOM::ConnectionError) { return HLIB_OK; }

uint32 LowIOEtherServer::onDisconnected(unsigned int, signed char) { return HLIB_OK; }

uint32 LowIOEtherServer::onAccepted(unsigned int, signed char, signed char) {
    // Null outside a dispatch; an event arriving then is not recorded.
    if (m_record != nullptr) m_record->add(EVENT_PREPARED);
    return HLIB_OK;
}

uint32 LowIOEtherServer::onReceived(unsigned int, signed char) {
    if (m_record != nullptr) m_record->add(EVENT_RECEIVED);
    return HLIB_OK;
}

uint32 LowIOEtherServer::onSent(unsigned int, signed char) { return HLIB_OK; }

uint32 LowIOEtherServer::onCommunicationFailed(unsigned int, signed char, VCOM::CommError) { return HLIB_OK; }

uint16 LowIOEtherServer::localPort() const {
    Hold hold(m_lock);
    unsigned short port = 0;
    if (m_socket != nullptr && HLIB_FAILED(m_socket->getLocalPort(port))) port = 0;
    return port;
}

}  // namespace DBGC
