/*
 * Keeps a table of subscribed meters, has the accessor write the values that are due into a ring
 * of datagram buffers, and sends these one at a time over UDP. startMeter enters a meter; run()
 * drops lapsed ones, fills at m_fill and lets sendMeter send the slot at m_send. A send still
 * under way sets m_blocked, and run() needs kRunSent after its completion before the next slot can
 * go out. Completions come in through socketEvent, which finds the server by socket id in a
 * registry shared by the servers of the process.
 */
#include "hmdp_Server.h"

#include "hlib_cfg.h"
#include "hmdp_SocketRegistry.h"
#include "oswrap.h"

#include <cstring>

namespace HMDP {

namespace {

constexpr const char* kSourceFile = "lib/HMDP/hmdp_Server";

// Allocated once and never deleted, so a server destroyed late in process exit still finds a live
// registry.
SocketRegistry& registry() {
    static SocketRegistry* r = new SocketRegistry("HMDPServer");
    return *r;
}

unsigned nowMs() {
    uint32 ms = 0;
    (void)oswrap_Get1msCount(&ms);
    return ms;
}

}  // namespace

HMDPServer::HMDPServer()
    : m_initialized(false), m_accessor(nullptr), m_destination{}, m_socket(-1), m_timeout(0), m_fill(0), m_send(0),
      m_blocked(false) {
    registry().ensureSemaphore();
}

HMDPServer::~HMDPServer() { (void)finalize(); }

uint32 HMDPServer::initialize(IServerMeterDataAccessor& accessor, const char* localAddress,
                              const SendProductId& sender, const char* code, const char* destinationAddress,
                              unsigned short localPort, unsigned short destinationPort, unsigned timeoutSeconds) {
    if (localAddress == nullptr || code == nullptr || timeoutSeconds == 0) return HMDP_E_FAIL;
    // A call refused above leaves a running server as it was; from here on the old socket is gone
    // even if the new set-up fails.
    if (m_initialized) (void)finalize();
    netc_sock_cfg cfg;
    std::memset(&cfg, 0, sizeof(cfg));
    cfg.kind = VSOCK_KIND_UDP;
    cfg.port = localPort;
    if (HLIB_FAILED(vsock_pton(NETC_AF_INET, localAddress, &cfg.addr))) return HMDP_E_FAIL;
    // socketEvent reads m_accessor under this lock. An event that comes before add() below finds
    // no owner and is dropped.
    registry().locked([&] { m_accessor = &accessor; });
    const netc_sock_opt opt = {VSOCK_OPT_CALLBACK, &HMDPServer::socketEvent};
    const uint32 sock = vsock_wrappedSocketCreateSock(&cfg, &opt);
    if (HLIB_FAILED(sock)) return HMDP_E_FAIL;
    m_socket = static_cast<int32>(sock);
    registry().add(m_socket, this);
    for (MeterBuffer& b : m_buffers) {
        if (HLIB_FAILED(b.initialize(sender, code, kMaxDatagramSize))) {
            // finalize() does nothing unless this is set; here it has to delete the socket and its
            // registry entry.
            m_initialized = true;
            (void)finalize();
            return HMDP_E_FAIL;
        }
    }
    std::memset(&m_destination, 0, sizeof(m_destination));
    if (destinationAddress != nullptr) (void)vsock_pton(NETC_AF_INET, destinationAddress, &m_destination.addr);
    m_destination.port = destinationPort;
    // Saturates instead of wrapping: 4294968 seconds times 1000 would come out as 704 ms. With
    // 0xFFFFFFFF the lapse test in run() can't be true.
    m_timeout = timeoutSeconds >= 4294967u ? 0xFFFFFFFFu : timeoutSeconds * 1000u;
    m_fill = m_send = 0;
    m_initialized = true;
    m_blocked = false;
    return HMDP_OK;
}

uint32 HMDPServer::finalize() {
    if (!m_initialized) return HMDP_E_FAIL;
    if (m_socket >= 0) {
        (void)vsock_wrappedSocketDeleteSock(m_socket);
        if (!registry().remove(m_socket, this)) hlib_cfg_dbgbrk(kSourceFile, __LINE__);
        // sendMeter does not look at m_initialized; this keeps it off the closed socket until the
        // next initialize.
        m_blocked = true;
        m_fill = 0;
        m_socket = -1;
    }
    m_initialized = false;
    return HMDP_OK;
}

// A renewal replaces the whole record, so lastFillTime falls back to 0 and the interval no longer
// counts from the previous fill.
uint32 HMDPServer::startMeter(const MeterId& id, unsigned interval, unsigned offset, unsigned count) {
    if (!m_initialized) return HMDP_E_FAIL;
    MeterInfo info;
    info.id = id;
    info.offset = offset;
    info.count = count;
    info.startTime = nowMs();
    info.interval = interval;
    info.active = true;
    m_meters[id] = info;
    return HMDP_OK;
}

uint32 HMDPServer::stopMeter(const MeterId& id) {
    auto it = m_meters.find(id);
    // The entry stays in the map with its defaults, inactive; an unknown id is not an error.
    if (it != m_meters.end()) it->second = MeterInfo{id};
    return HMDP_OK;
}

uint32 HMDPServer::stopMeter() {
    for (auto& entry : m_meters) entry.second = MeterInfo{entry.first};
    return HMDP_OK;
}

uint32 HMDPServer::run(unsigned flags) {
    if (!m_initialized) return HMDP_E_FAIL;
    const unsigned now = nowMs();
    if ((flags & kRunSent) != 0) {
        m_blocked = false;
        // Only a slot that was really being sent is emptied and passed; a stray kRunSent leaves
        // m_send in place.
        if (m_buffers[m_send].status() == MeterBuffer::BUFF_SENDING) {
            (void)m_buffers[m_send].clearAllBlocks(true);
            m_send = next(m_send);
        }
    }
    if ((flags & (kRunSent | kRunFill)) == 0) {
        (void)sendMeter(now);
        return HMDP_OK;
    }
    for (auto& entry : m_meters) {
        MeterInfo& m = entry.second;
        if (!m.active) continue;
        // The unsigned difference stays right when the count wraps: from 0xFFFFFF00 to 0x100 is
        // 0x200, or 512 ms.
        if (now - m.startTime > m_timeout) {
            m = MeterInfo{m.id};  // the subscriber did not renew it in time
            continue;
        }
        if (now - m.lastFillTime < m.interval && !m.pending) continue;
        m.pending = false;
        MeterBuffer& buffer = m_buffers[m_fill];
        // Writing into a buffer being sent would change the datagram under way, so the meter
        // waits, pending, whatever its interval.
        if (m.count == 0 || buffer.status() == MeterBuffer::BUFF_SENDING) {
            m.pending = true;
            continue;
        }
        const int32 filled = m_accessor->fillMeter(buffer, m.id, m.offset, m.count);
        // The meter that found the buffer full is tried again at the next run, while the meters
        // after it go on in the next slot unless that one is m_send.
        if (buffer.isFull()) {
            if (buffer.blockCount() > 0) {
                if (next(m_fill) != m_send) m_fill = next(m_fill);
            } else {
                hlib_cfg_dbgbrk(kSourceFile, __LINE__);
            }
            m.pending = true;
        } else if (filled < 0) {
            m.pending = true;
        } else {
            m.lastFillTime = now;
        }
    }
    if (m_buffers[m_fill].blockCount() > 0) m_fill = next(m_fill);
    (void)sendMeter(now);
    return HMDP_OK;
}

uint32 HMDPServer::sendMeter(unsigned now) {
    if (m_blocked) return HMDP_BLOCKED;
    MeterBuffer& buffer = m_buffers[m_send];
    if (buffer.blockCount() == 0) return HMDP_OK;
    (void)buffer.setStatus(MeterBuffer::BUFF_SENDING);
    (void)buffer.setCurrentTime(now);
    const uint32 r = vsock_wrappedSocketSendUdp(m_socket, buffer.data(), buffer.length(), &m_destination, 0);
    // The datagram is on its way (or waits for room): the next send waits for its completion.
    if (r == VSOCK_E_WBLK) {
        m_blocked = true;
        return HMDP_OK;
    }
    if (HLIB_FAILED(r)) {
        (void)buffer.clearAllBlocks(true);
        (void)m_accessor->onMeterSent(0);
        return HMDP_E_FAIL;
    }
    (void)m_accessor->onMeterSent(0);
    return HMDP_OK;
}

// Fills one slot directly, outside the subscriptions and their intervals; the failure codes tell a
// slot being sent, a refused fill and a full buffer apart.
uint32 HMDPServer::addMeter(const MeterInfo& info, unsigned index) {
    if (info.count == 0 || index >= kBufferCount || m_accessor == nullptr) return HMDP_E_FAIL;
    MeterBuffer& buffer = m_buffers[index];
    if (buffer.status() == MeterBuffer::BUFF_SENDING) return 0x80000001u;
    if (m_accessor->fillMeter(buffer, info.id, info.offset, info.count) < 0 && !buffer.isFull()) return 0x80000002u;
    if (buffer.isFull()) {
        if (buffer.blockCount() > 0) return 0x80000008u;
        hlib_cfg_dbgbrk(kSourceFile, __LINE__);
        return 0x80000010u;
    }
    return HMDP_OK;
}

// With m_fill at 9 and m_send at 0 the next index is 0: check refuses and leaves 9, without check
// m_fill becomes 0.
uint32 HMDPServer::incWritePointer(bool check) {
    const unsigned n = m_fill < kBufferCount ? next(m_fill) : 0;
    if (check && n == m_send) return 0x80000001u;
    m_fill = n;
    return HMDP_OK;
}

uint32 HMDPServer::onSent(int result) {
    if (m_accessor != nullptr) (void)m_accessor->onMeterSent(0);
    return result < 0 ? HMDP_E_FAIL : HMDP_OK;
}

void HMDPServer::socketEvent(int32 sock, netc_sock_cb_prm* prm) {
    if (prm == nullptr || prm->kind != VSOCK_CB_UDP_SEND) return;
    // The lock is held during the accessor's call, so finalize() on another thread can't finish in
    // the middle of it. An accessor that called finalize() from here would enter the same lock
    // again.
    registry().locked([&] {
        HMDPServer* server = static_cast<HMDPServer*>(registry().find(sock));
        if (server != nullptr && server->m_accessor != nullptr) (void)server->m_accessor->onMeterSent(0);
    });
}

}  // namespace HMDP
