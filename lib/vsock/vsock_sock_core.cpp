// Per-socket state machines: creation, deletion, starting operations and the task's handlers.
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <string.h>
#include <sys/socket.h>

#include <new>
#include <thread>

#include "oswrap.h"
#include "vsock_internal.h"
#include "vsock_wrap.h"

namespace VSOCK {

namespace {

const uint32 kTypeOfKind[] = {VSOCK_TYPE_UDP, VSOCK_TYPE_LISTEN, VSOCK_TYPE_CONNECT};

vsock_sock_rec& rec(int32 sock) { return manage().records[sock]; }

// Creates and configures the system socket for a kind; *fd stays -1 on failure.
uint32 openSystemSocket(const netc_sock_cfg& cfg, int* fd)
{
    *fd = -1;
    if (cfg.kind != VSOCK_KIND_TCP_CONNECT && cfg.addr.family != NETC_AF_INET) return VSOCK_E_PAR;
    int s = -1;
    uint32 r = vsock_wrapSocket(cfg.kind == VSOCK_KIND_UDP ? SOCK_DGRAM : SOCK_STREAM, &s);
    if (HLIB_FAILED(r)) return r;
    r = vsock_wrapSetNonBlocking(s);
    if (HLIB_SUCCEEDED(r)) {
        switch (cfg.kind) {
            case VSOCK_KIND_UDP:
                // Port 0 is bound too, so the socket has the port the system chose (and can be
                // sent to) before it first sends.
                r = vsock_wrapBindIPv4(s, nullptr, (uint16)cfg.port);
                if (HLIB_SUCCEEDED(r)) r = vsock_wrapSetIntOption(s, SOL_SOCKET, SO_BROADCAST, 1);
                if (HLIB_SUCCEEDED(r)) r = vsock_wrapSetIntOption(s, IPPROTO_IP, IP_PKTINFO, 1);
                break;
            case VSOCK_KIND_TCP_LISTEN:
                r = vsock_wrapSetIntOption(s, SOL_SOCKET, SO_REUSEADDR, 1);
                if (HLIB_SUCCEEDED(r)) r = vsock_wrapBindIPv4(s, cfg.addr.addr, (uint16)cfg.port);
                if (HLIB_SUCCEEDED(r)) r = vsock_wrapListen(s, 0);
                break;
            default:
                r = vsock_wrapSetIntOption(s, IPPROTO_TCP, TCP_NODELAY, 1);
                break;
        }
    }
    if (HLIB_FAILED(r)) {
        (void)vsock_wrapClose(s);
        return r;
    }
    *fd = s;
    return HLIB_OK;
}

void finishSend(int32 sock, uint32 kind, int32 value)
{
    rec(sock).send.state.store(VSOCK_SEND_IDLE);
    report(sock, kind, value);
}

void finishRecv(int32 sock, int32 value)
{
    vsock_sock_rec& r = rec(sock);
    r.recv.result = value;
    r.recv.state.store(VSOCK_RECV_IDLE);
    report(sock, VSOCK_CB_TCP_RECV, value);
}

void finishAccept(int32 sock, int32 value)
{
    rec(sock).accept.state.store(VSOCK_ACCEPT_IDLE);
    report(sock, VSOCK_CB_ACCEPT, value);
}

// Write event on a connected stream socket.
void tcpWrite(int32 sock)
{
    vsock_sock_rec& r = rec(sock);
    uint32 state = r.send.state.load();
    if (state == VSOCK_SEND_REPORT) {
        finishSend(sock, VSOCK_CB_TCP_SEND, (int32)r.send.sent);
        return;
    }
    if (state != VSOCK_SEND_SENDING) return;
    uint32 n = vsock_wrapSend(recordFd(r), r.send.data + r.send.sent, r.send.length - r.send.sent);
    if (n == VSOCK_E_WBLK) return;
    if (HLIB_FAILED(n)) {
        finishSend(sock, VSOCK_CB_TCP_SEND, (int32)n);
        return;
    }
    r.send.sent += n;
    if (r.send.sent >= r.send.length) r.send.state.store(VSOCK_SEND_REPORT);
}

void tcpRead(int32 sock)
{
    vsock_sock_rec& r = rec(sock);
    if (r.recv.state.load() != VSOCK_RECV_WAITING) return;
    uint32 n = vsock_wrapRecv(recordFd(r), r.recv.buffer, r.recv.length);
    if (n == VSOCK_E_WBLK) {
        // The one-shot watch has fired; it watches again for the receive still armed.
        if (r.recv.ownerPoll.load() >= 0 && !armOwnerRead(sock)) wakeTask();
        return;
    }
    finishRecv(sock, (int32)n);
}

}  // namespace

namespace {

uint32 nextSerial()
{
    static uint32 serials = 0;
    return ++serials;
}

}  // namespace

uint32 createSocket(const netc_sock_cfg* cfg, const netc_sock_opt* opt)
{
    int32 sock = lowestFreeRecord();
    if (sock < 0) return VSOCK_E_RES;
    vsock_sock_rec& r = rec(sock);
    resetRecord(r);
    r.serial = nextSerial();
    r.state.store(VSOCK_REC_RESERVED);
    r.cfg = *cfg;
    r.opt = *opt;
    r.type.store(kTypeOfKind[cfg->kind]);
    if (cfg->kind == VSOCK_KIND_UDP && (opt->flags & VSOCK_OPT_LARGE_QUEUE) != 0) {
        r.udp.largeRing.reset(new (std::nothrow) uint32[VSOCK_UDP_LARGE_QUEUE_WORDS]);
        if (!r.udp.largeRing) {
            resetRecord(r);
            return VSOCK_E_RES;
        }
        vsock_udpQueueUseRing(&r.udp.queue, r.udp.largeRing.get(), VSOCK_UDP_LARGE_QUEUE_WORDS);
    }
    int fd = -1;
    uint32 res = openSystemSocket(*cfg, &fd);
    if (HLIB_FAILED(res)) {
        resetRecord(r);
        return res;
    }
    if (r.udp.largeRing) {
        // Best effort: the system caps the size, and the default still works.
        (void)vsock_wrapSetIntOption(fd, SOL_SOCKET, SO_RCVBUF, (int)VSOCK_UDP_LARGE_KERNEL_BYTES);
    }
    int32 d = allocDescriptor(fd, &cfg->addr, sock);
    if (d < 0) {
        (void)vsock_wrapClose(fd);
        resetRecord(r);
        return VSOCK_E_RES;
    }
    r.desc.store(d);
    if (cfg->kind == VSOCK_KIND_UDP) r.udp.recvState.store(VSOCK_UDP_RECV_ARMED);
    r.state.store(VSOCK_REC_ACTIVE);
    if (cfg->kind != VSOCK_KIND_UDP && (opt->flags & VSOCK_OPT_OWNER_READS) != 0) watchStreamByCreator(sock);
    if (cfg->kind == VSOCK_KIND_UDP) {
        if ((opt->flags & VSOCK_OPT_TASK_RECEIVES) != 0) watchByCreator(sock);
        // A socket whose creating task takes its datagrams is no business of the task's poll.
        if (r.udp.ownerPoll.load() < 0) wakeTask();
    }
    return (uint32)sock;
}

uint32 deleteSocket(int32 sock)
{
    vsock_sock_rec& r = rec(sock);
    // A sender's system call on the descriptor ends soon (it never blocks); the descriptor's
    // number must not go to another socket before.
    while (r.send.pins.load() != 0) std::this_thread::yield();
    uint32 type = r.type.load();
    if (type == VSOCK_TYPE_LISTEN && r.accept.children != 0) return VSOCK_E_OBJ;
    int32 d = r.desc.load();
    int fd = recordFd(r);
    // Out of the epolls first: a copy of the descriptor (a forked child's) would keep it there.
    if (type == VSOCK_TYPE_UDP) unwatchInput(sock);
    if (type == VSOCK_TYPE_CONNECT || type == VSOCK_TYPE_CHILD) dropOwnerRead(sock);
    uint32 res = fd >= 0 ? vsock_wrapClose(fd) : VSOCK_E_NOEXS;
    freeDescriptor(d);
    r.desc.store(-1);
    const int32 gone = (int32)VSOCK_E_NOEXS;
    switch (type) {
        case VSOCK_TYPE_UDP:
            if (r.send.state.load() != VSOCK_SEND_IDLE) finishSend(sock, VSOCK_CB_UDP_SEND, gone);
            if (r.udp.recvState.load() == VSOCK_UDP_RECV_ARMED || r.udp.recvState.load() == VSOCK_UDP_RECV_NOROOM) {
                r.udp.recvState.store(0);
                report(sock, VSOCK_CB_UDP_RECV, gone);
            }
            break;
        case VSOCK_TYPE_CONNECT:
            if (r.conn.state.load() == VSOCK_CONN_CONNECTING) {
                r.conn.state.store(VSOCK_CONN_IDLE);
                report(sock, VSOCK_CB_CONNECT, gone);
            } else if (r.conn.state.load() == VSOCK_CONN_CONNECTED) {
                if (r.send.state.load() != VSOCK_SEND_IDLE) finishSend(sock, VSOCK_CB_TCP_SEND, gone);
                if (r.recv.state.load() == VSOCK_RECV_WAITING) finishRecv(sock, gone);
            }
            r.conn.state.store(VSOCK_CONN_IDLE);
            break;
        case VSOCK_TYPE_CHILD:
            if (HLIB_SUCCEEDED(res) && r.parent >= 0) {
                vsock_sock_rec& p = rec(r.parent);
                if (p.accept.children > 0) --p.accept.children;
            }
            if (r.send.state.load() != VSOCK_SEND_IDLE) finishSend(sock, VSOCK_CB_TCP_SEND, gone);
            if (r.recv.state.load() == VSOCK_RECV_WAITING) finishRecv(sock, gone);
            break;
        default:
            break;
    }
    resetRecord(r);
    return res;
}

namespace {

// Queues one received datagram and reports it.
void takeDatagram(int32 sock, const uint8* data, uint32 full, const netc_endpoint& from)
{
    vsock_sock_rec& r = rec(sock);
    if (full == 0) return;
    // A datagram that does not fit the receive buffer is dropped, never queued cut.
    if (full > sizeof(r.udp.buffer)) {
        report(sock, VSOCK_CB_UDP_RECV, (int32)VSOCK_E_RES);
        return;
    }
    uint32 q = vsock_udpQueuePut(&r.udp.queue, &from, data, full);
    report(sock, VSOCK_CB_UDP_RECV, HLIB_FAILED(q) ? (int32)q : (int32)full);
}

// Reads one datagram into the ring and reports it; false when reading stops for now.
bool udpReadOne(int32 sock)
{
    vsock_sock_rec& r = rec(sock);
    if (r.udp.recvState.load() != VSOCK_UDP_RECV_ARMED) return false;
    // With the ring nearly full, the next datagram is measured first: one that does not fit stays in
    // the kernel's buffer, and reading stops until the owner takes datagrams out.
    if (!vsock_udpQueueHasRoom(&r.udp.queue, sizeof(r.udp.buffer))) {
        uint32 next = 0;
        uint32 p = vsock_wrapPeekLength(recordFd(r), &next);
        if (p == VSOCK_E_WBLK) return false;
        if (HLIB_SUCCEEDED(p) && next <= sizeof(r.udp.buffer) && !vsock_udpQueueHasRoom(&r.udp.queue, next)) {
            r.udp.recvState.store(VSOCK_UDP_RECV_NOROOM);
            unwatchInput(sock);
            return false;
        }
    }
    netc_endpoint from;
    uint32 full = 0;
    uint32 n = vsock_wrapRecvFrom(recordFd(r), r.udp.buffer, sizeof(r.udp.buffer), &from, &full);
    if (n == VSOCK_E_WBLK) return false;
    if (HLIB_FAILED(n)) {
        report(sock, VSOCK_CB_UDP_RECV, (int32)n);
        return false;
    }
    takeDatagram(sock, r.udp.buffer, full, from);
    return true;
}

// The most datagrams one read takes, by the socket's ring; the buffers after the record's own are
// shared (reads run under the table lock).
const uint32 kReadAtOnce = 3;
const uint32 kLargeReadAtOnce = VSOCK_UDP_LARGE_READ_AT_ONCE;
uint8 g_moreBuffers[kLargeReadAtOnce - 1][VSOCK_UDP_BUF_SIZE];

uint32 readAtOnce(const vsock_sock_rec& r) { return r.udp.largeRing ? kLargeReadAtOnce : kReadAtOnce; }

// How many datagrams of any size the ring has room for now, at most readAtOnce.
uint32 roomFor(const vsock_sock_rec& r)
{
    const uint32 most = readAtOnce(r);
    uint32 n = 0;
    // n records of the largest size: the queue's room test counts one header per call.
    while (n < most &&
           vsock_udpQueueHasRoom(&r.udp.queue, (n + 1) * sizeof(r.udp.buffer) + n * (sizeof(netc_endpoint) + 4)))
        ++n;
    return n;
}

// With room in the ring for count (at least two) datagrams of any size, that many are read in one
// call, which also tells when the socket has no more (a single read would need a second, empty
// one to know). Returns the number read; *drained tells that the socket had no more.
uint32 udpReadMany(int32 sock, uint32 count, bool* drained)
{
    vsock_sock_rec& r = rec(sock);
    void* buffers[kLargeReadAtOnce] = {r.udp.buffer};
    for (uint32 i = 1; i < count; ++i) buffers[i] = g_moreBuffers[i - 1];
    netc_endpoint from[kLargeReadAtOnce];
    uint32 full[kLargeReadAtOnce] = {};
    *drained = false;
    uint32 n = vsock_wrapRecvFromMany(recordFd(r), buffers, sizeof(r.udp.buffer), from, full, count);
    if (n == VSOCK_E_WBLK) {
        *drained = true;
        return 0;
    }
    if (HLIB_FAILED(n)) {
        report(sock, VSOCK_CB_UDP_RECV, (int32)n);
        return 0;
    }
    for (uint32 i = 0; i < n; ++i) takeDatagram(sock, (const uint8*)buffers[i], full[i], from[i]);
    *drained = n < count;
    return n;
}

// A task that took a few datagrams and found no more is reading a stream as fast as its sender,
// on another core, sends it: a wake-up for every few. It leaves the socket for this long, then
// takes what came meanwhile in one read. One datagram (a request) sets no hold, and a change of
// the task's flag ends it. On one core the sender cannot run while the task reads, so bursts
// come whole anyway, and a hold only adds the polling task's wake-ups for input it leaves.
const uint32 kStreamHoldMs = 2;
const uint32 kStreamLeast = 2;

bool holdsStreams()
{
    static const bool holds = !onOneCore();
    return holds;
}

}  // namespace

// A burst is taken in one wake-up, bounded so that other sockets are served in between: the
// kernel's buffer holds fewer small datagrams than a controller sends in one tick.
void udpRead(int32 sock)
{
    const int kReadsPerWake = 64;
    vsock_sock_rec& r = rec(sock);
    int i = 0;
    bool drained = false;
    while (i < kReadsPerWake && r.state.load() == VSOCK_REC_ACTIVE) {
        const uint32 room = r.udp.recvState.load() == VSOCK_UDP_RECV_ARMED ? roomFor(r) : 0;
        if (room >= 2) {
            const uint32 n = udpReadMany(sock, room, &drained);
            i += (int)n;
            if (drained) break;
            if (n == 0) return;
        } else {
            if (!udpReadOne(sock)) return;
            ++i;
        }
    }
    if (drained && i >= (int)kStreamLeast && r.udp.ownerPoll.load() >= 0 && holdsStreams())
        oswrap_VholdWatch(kStreamHoldMs);
}

namespace {

uint32 udpSendOnce(int32 sock)
{
    vsock_sock_rec& r = rec(sock);
    uint8 source[4] = {0, 0, 0, 0};
    const vsock_desc_entry& d = descEntry(r.desc.load());
    if (d.local.family == NETC_AF_INET) memcpy(source, d.local.addr, 4);
    return vsock_wrapSendTo(recordFd(r), r.send.data, r.send.length, &r.udp.dest, source);
}

}  // namespace

void udpSendAtOnce(int32 sock)
{
    vsock_sock_rec& r = rec(sock);
    uint32 n = udpSendOnce(sock);
    if (n == VSOCK_E_WBLK) return;
    // A byte count or a failure; either is reported as a send of the task's own would be.
    r.send.sent = n;
    r.send.state.store(VSOCK_SEND_REPORT);
}

void udpSendBegin(int32 sock, UdpSendTicket& t)
{
    vsock_sock_rec& r = rec(sock);
    t.rec = &r;
    t.fd = recordFd(r);
    t.data = r.send.data;
    t.length = r.send.length;
    t.dest = r.udp.dest;
    memset(t.source, 0, sizeof(t.source));
    const vsock_desc_entry& d = descEntry(r.desc.load());
    if (d.local.family == NETC_AF_INET) memcpy(t.source, d.local.addr, 4);
    t.serial = r.serial;
    r.send.pins.fetch_add(1);
    r.send.state.store(VSOCK_SEND_CALLER);
}

uint32 udpSendCall(const UdpSendTicket& t)
{
    uint32 n = vsock_wrapSendTo(t.fd, t.data, t.length, &t.dest, t.source);
    t.rec->send.pins.fetch_sub(1);
    return n;
}

void udpSendEnd(int32 sock, const UdpSendTicket& t, uint32 result)
{
    vsock_sock_rec& r = rec(sock);
    if (r.state.load() != VSOCK_REC_ACTIVE || r.serial != t.serial || r.send.state.load() != VSOCK_SEND_CALLER)
        return;
    if (result == VSOCK_E_WBLK) {
        r.send.state.store(VSOCK_SEND_SENDING);
        wakeTask();
        return;
    }
    finishSend(sock, VSOCK_CB_UDP_SEND, (int32)result);
}

void udpWrite(int32 sock)
{
    vsock_sock_rec& r = rec(sock);
    uint32 state = r.send.state.load();
    if (state == VSOCK_SEND_REPORT) {
        finishSend(sock, VSOCK_CB_UDP_SEND, (int32)r.send.sent);
        return;
    }
    if (state != VSOCK_SEND_SENDING) return;
    uint32 n = udpSendOnce(sock);
    if (HLIB_FAILED(n)) {
        finishSend(sock, VSOCK_CB_UDP_SEND, (int32)n);
        return;
    }
    r.send.sent = n;
    r.send.state.store(VSOCK_SEND_REPORT);
}

void tcpSendBegin(int32 sock, TcpSendTicket& t)
{
    vsock_sock_rec& r = rec(sock);
    t.rec = &r;
    t.fd = recordFd(r);
    t.data = r.send.data;
    t.length = r.send.length;
    t.serial = r.serial;
    r.send.pins.fetch_add(1);
    r.send.state.store(VSOCK_SEND_CALLER);
}

uint32 tcpSendCall(const TcpSendTicket& t)
{
    uint32 n = vsock_wrapSend(t.fd, t.data, t.length);
    t.rec->send.pins.fetch_sub(1);
    return n;
}

uint32 tcpSendEnd(int32 sock, const TcpSendTicket& t, uint32 n, int32 timeoutMs)
{
    vsock_sock_rec& r = rec(sock);
    // A deletion in between has reported the send.
    if (r.state.load() != VSOCK_REC_ACTIVE || r.serial != t.serial || r.send.state.load() != VSOCK_SEND_CALLER)
        return VSOCK_E_WBLK;
    if (n == VSOCK_E_WBLK) {
        n = 0;
    } else if (HLIB_FAILED(n)) {
        r.send.state.store(VSOCK_SEND_IDLE);
        return n;
    }
    r.send.sent = n;
    startTimer(r.send.timer, timeoutMs);
    if (t.length > 0 && n >= t.length && (r.opt.flags & VSOCK_OPT_SENDER_REPORTS) != 0) {
        // Written whole: reported here, as a datagram that went out at once is; the task has
        // nothing to wait for and is not woken.
        finishSend(sock, VSOCK_CB_TCP_SEND, (int32)n);
        return VSOCK_E_WBLK;
    }
    // A send that would block is reported with 0 bytes once writable; the caller sends again.
    r.send.state.store(n == 0 || n >= t.length ? VSOCK_SEND_REPORT : VSOCK_SEND_SENDING);
    wakeTask();
    return VSOCK_E_WBLK;
}

void listenRead(int32 sock)
{
    vsock_sock_rec& l = rec(sock);
    if (l.accept.state.load() != VSOCK_ACCEPT_WAITING) return;
    int nfd = -1;
    netc_endpoint peer;
    uint32 res = vsock_wrapAccept(recordFd(l), &nfd, &peer);
    if (res == VSOCK_E_WBLK) return;
    if (HLIB_FAILED(res)) {
        // Out of descriptors the connection stays queued and the listener readable, and every
        // re-armed accept would fail at once: it is closed, as one beyond the table is.
        if (res == VSOCK_E_RES) (void)dropQueuedConnection(recordFd(l));
        finishAccept(sock, (int32)res);
        return;
    }
    const vsock_desc_entry& ld = descEntry(l.desc.load());
    int32 d = allocDescriptor(nfd, &ld.local, -1);
    if (d < 0) {
        (void)vsock_wrapClose(nfd);
        finishAccept(sock, (int32)VSOCK_E_RES);
        return;
    }
    res = vsock_wrapSetNonBlocking(nfd);
    if (HLIB_SUCCEEDED(res)) res = vsock_wrapSetIntOption(nfd, IPPROTO_TCP, TCP_NODELAY, 1);
    if (HLIB_FAILED(res)) {
        (void)vsock_wrapClose(nfd);
        freeDescriptor(d);
        finishAccept(sock, (int32)res);
        return;
    }
    l.accept.peer = peer;
    l.accept.acceptedDesc = d;
    ++l.accept.children;
    int32 child = highestFreeRecord();
    if (child < 0) {
        (void)vsock_wrapClose(nfd);
        freeDescriptor(d);
        --l.accept.children;
        finishAccept(sock, (int32)VSOCK_E_RES);
        return;
    }
    vsock_sock_rec& c = rec(child);
    resetRecord(c);
    c.serial = nextSerial();
    c.cfg = l.cfg;
    c.cfg.port = peer.port;
    c.cfg.addr = peer.addr;
    c.opt = l.opt;
    c.recv.ownerPoll.store(l.recv.ownerPoll.load());
    c.parent = sock;
    c.desc.store(d);
    c.type.store(VSOCK_TYPE_CHILD);
    c.state.store(VSOCK_REC_ACTIVE);
    descEntry(d).ownerRec.store(child);
    descEntry(d).owner.store(&manage());
    if (l.accept.callerPeer != nullptr) *l.accept.callerPeer = peer;
    finishAccept(sock, child);
}

void childRead(int32 sock) { tcpRead(sock); }
void childWrite(int32 sock) { tcpWrite(sock); }
void connectRead(int32 sock) { tcpRead(sock); }

void connectWrite(int32 sock)
{
    vsock_sock_rec& r = rec(sock);
    uint32 state = r.conn.state.load();
    if (state == VSOCK_CONN_CONNECTING) {
        uint32 res = vsock_wrapPendingError(recordFd(r));
        r.conn.result = (int32)res;
        r.conn.state.store(res == HLIB_OK ? VSOCK_CONN_CONNECTED : VSOCK_CONN_IDLE);
        report(sock, VSOCK_CB_CONNECT, (int32)res);
    } else if (state == VSOCK_CONN_CONNECTED) {
        tcpWrite(sock);
    }
}

void connectException(int32 sock)
{
    vsock_sock_rec& r = rec(sock);
    if (r.conn.state.load() != VSOCK_CONN_CONNECTING) return;
    uint32 res = vsock_wrapPendingError(recordFd(r));
    if (!HLIB_FAILED(res) || res == VSOCK_E_WBLK) return;
    r.conn.result = (int32)res;
    r.conn.state.store(VSOCK_CONN_IDLE);
    report(sock, VSOCK_CB_CONNECT, (int32)res);
}

}  // namespace VSOCK
