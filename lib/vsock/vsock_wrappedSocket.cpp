// The socket layer's public entry points.
#include <errno.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>
#include <stdlib.h>
#include <string.h>

#include <mutex>

#include "vsock_internal.h"
#include "vsock_wrap.h"

namespace {

using namespace VSOCK;

// Holds the table lock for one API call on one socket.
class RecordCall {
public:
    explicit RecordCall(int32 sock) : m_sock(sock)
    {
        holdWakes();
        m_result = takeLock();
        if (HLIB_FAILED(m_result)) return;
        m_locked = true;
        m_result = checkSocket(sock);
    }
    ~RecordCall()
    {
        if (m_locked) releaseLock();
        releaseWakes();
    }
    RecordCall(const RecordCall&) = delete;
    RecordCall& operator=(const RecordCall&) = delete;
    bool ok() const { return m_result == HLIB_OK; }
    uint32 result() const { return m_result; }
    vsock_sock_rec& rec() const { return manage().records[m_sock]; }
    int fd() const { return recordFd(rec()); }

private:
    int32 m_sock;
    bool m_locked = false;
    uint32 m_result;
};

struct ReportLock {
    void lock() { takeReportLock(); }
    void unlock() { releaseReportLock(); }
} g_reportLock;

bool validOptions(const netc_sock_opt* opt)
{
    return opt != nullptr && (opt->flags & VSOCK_OPT_CALLBACK) != 0 && opt->callback != nullptr;
}

bool isStream(const vsock_sock_rec& r)
{
    uint32 t = r.type.load();
    return t == VSOCK_TYPE_CONNECT || t == VSOCK_TYPE_CHILD;
}

uint64 tagOf(const void* p) { return (uint64)(uintptr_t)p; }

uint32 membership(const netc_addr* group, bool join)
{
    if (!isRunning()) return VSOCK_E_OBJ;
    if (group == nullptr) return VSOCK_E_PAR;
    if (HLIB_FAILED(takeLock())) return VSOCK_E_RES;
    uint32 result = join ? HLIB_OK : VSOCK_E_OBJ;
    vsock_sock_manage& m = manage();
    for (int32 i = 0; i < VSOCK_NUM_RECORDS; ++i) {
        vsock_sock_rec& r = m.records[i];
        if (r.state.load() != VSOCK_REC_ACTIVE || r.type.load() != VSOCK_TYPE_UDP) continue;
        int fd = recordFd(r);
        if (fd < 0) continue;
        if (group->family != NETC_AF_INET || r.cfg.addr.family != NETC_AF_INET) {
            result = HLIB_OK;
            continue;
        }
        ip_mreq mreq;
        memset(&mreq, 0, sizeof(mreq));
        memcpy(&mreq.imr_multiaddr, group->addr, 4);
        // Leave on the interface that joined: the wildcard picks the group's route, which
        // need not be that interface, and the membership would stay.
        memcpy(&mreq.imr_interface, r.cfg.addr.addr, 4);
        int rc = setsockopt(fd, IPPROTO_IP, join ? IP_ADD_MEMBERSHIP : IP_DROP_MEMBERSHIP, &mreq, sizeof(mreq));
        result = rc == 0 ? HLIB_OK : vsock_wrapMapErrno(VSOCK_CALL_SOCKOPT, errno);
    }
    releaseLock();
    return result;
}

uint32 leadingOnes(const uint8* bytes, int n)
{
    uint32 count = 0;
    for (int i = 0; i < n; ++i) {
        for (int b = 7; b >= 0; --b) {
            if (!(bytes[i] & (1u << b))) return count;
            ++count;
        }
    }
    return count;
}

// Interface 0 is the first loopback name; n >= 1 the n-th distinct other name.
uint32 findInterface(ifaddrs* list, int32 ifNo, const char** name)
{
    if (ifNo == 0) {
        for (ifaddrs* a = list; a != nullptr; a = a->ifa_next) {
            if ((a->ifa_flags & IFF_UP) && (a->ifa_flags & IFF_LOOPBACK)) {
                *name = a->ifa_name;
                return HLIB_OK;
            }
        }
        return VSOCK_E_NOEXS;
    }
    const char** names = nullptr;
    uint32 count = 0, capacity = 0;
    uint32 result = VSOCK_E_NOEXS;
    for (ifaddrs* a = list; a != nullptr; a = a->ifa_next) {
        if (!(a->ifa_flags & IFF_UP) || (a->ifa_flags & IFF_LOOPBACK)) continue;
        bool seen = false;
        for (uint32 i = 0; i < count && !seen; ++i) seen = strcmp(names[i], a->ifa_name) == 0;
        if (seen) continue;
        if (count == capacity) {
            const char** grown = (const char**)realloc(names, (capacity + 16) * sizeof(*names));
            if (grown == nullptr) {
                result = HLIB_E_FAIL;
                break;
            }
            names = grown;
            capacity += 16;
        }
        names[count++] = a->ifa_name;
        if (count == (uint32)ifNo) {
            *name = a->ifa_name;
            result = HLIB_OK;
            break;
        }
    }
    free(names);
    return result;
}

}  // namespace

HLIB_EXTERN_C uint32 vsock_wrappedSocketCreateSock(const netc_sock_cfg* cfg, const netc_sock_opt* opt)
{
    if (!isRunning()) return VSOCK_E_OBJ;
    if (cfg == nullptr || cfg->kind > VSOCK_KIND_TCP_CONNECT ||
        (cfg->addr.family != NETC_AF_INET && cfg->addr.family != NETC_AF_INET6) || !validOptions(opt))
        return VSOCK_E_PAR;
    if (HLIB_FAILED(takeLock())) return VSOCK_E_RES;
    uint32 r = createSocket(cfg, opt);
    releaseLock();
    return r;
}

HLIB_EXTERN_C uint32 vsock_wrappedSocketDeleteSock(int32 sock)
{
    if (!isRunning()) return VSOCK_E_OBJ;
    uint32 result, pass = 0;
    {
        // Reports the task holds are delivered before the socket goes; later ones see it gone.
        std::lock_guard<ReportLock> reports(g_reportLock);
        RecordCall call(sock);
        if (!call.ok()) return call.result();
        const int32 desc = call.rec().desc.load();
        result = deleteSocket(sock);
        // The task may still be waiting on the closed descriptor, which keeps the socket and its
        // port; the pass is read after the close and before the wake-up that ends that wait.
        // A descriptor the task never took into a poll still running or to come needs neither
        // (a socket whose creating task takes its datagrams, and that never sent).
        if (mayBePolled(desc)) pass = wakeTaskPass();
    }
    // The caller may bind the port again as soon as this returns.
    awaitPollLeft(pass);
    return result;
}

HLIB_EXTERN_C uint32 vsock_wrappedSocketConnect(int32 sock, const netc_endpoint* remote, int32 timeoutMs)
{
    if (!isRunning()) return VSOCK_E_OBJ;
    if (remote == nullptr) return VSOCK_E_PAR;
    RecordCall call(sock);
    if (!call.ok()) return call.result();
    vsock_sock_rec& r = call.rec();
    if (r.type.load() != VSOCK_TYPE_CONNECT) return VSOCK_E_OBJ;
    if (call.fd() < 0) return VSOCK_E_NOEXS;
    uint32 state = r.conn.state.load();
    if (state == VSOCK_CONN_CONNECTED) return (uint32)r.conn.result;
    if (state == VSOCK_CONN_CONNECTING) {
        uint32 again = repeatedCall(r.conn.timer, true, timeoutMs);
        if (again == VSOCK_E_TIMEOUT) r.conn.state.store(VSOCK_CONN_IDLE);
        return again;
    }
    uint32 res = vsock_wrapConnect(call.fd(), remote);
    if (res == VSOCK_E_WBLK) {
        startTimer(r.conn.timer, timeoutMs);
        r.conn.state.store(VSOCK_CONN_CONNECTING);
        wakeTask();
        return VSOCK_E_WBLK;
    }
    r.conn.result = (int32)res;
    r.conn.state.store(res == HLIB_OK ? VSOCK_CONN_CONNECTED : VSOCK_CONN_IDLE);
    return res;
}

HLIB_EXTERN_C uint32 vsock_wrappedSocketAccept(int32 sock, netc_endpoint* peer, int32 timeoutMs)
{
    if (!isRunning()) return VSOCK_E_OBJ;
    RecordCall call(sock);
    if (!call.ok()) return call.result();
    vsock_sock_rec& r = call.rec();
    if (r.type.load() != VSOCK_TYPE_LISTEN) return VSOCK_E_OBJ;
    if (call.fd() < 0) return VSOCK_E_NOEXS;
    if (r.accept.state.load() == VSOCK_ACCEPT_WAITING) {
        uint32 again = repeatedCall(r.accept.timer, r.accept.tag == tagOf(peer), timeoutMs);
        if (again == VSOCK_E_TIMEOUT) r.accept.state.store(VSOCK_ACCEPT_IDLE);
        return again;
    }
    r.accept.callerPeer = peer;
    r.accept.tag = tagOf(peer);
    startTimer(r.accept.timer, timeoutMs);
    r.accept.state.store(VSOCK_ACCEPT_WAITING);
    wakeTask();
    return VSOCK_E_WBLK;
}

namespace {

// Starts a stream send under the lock; outside becomes true when the caller is to hand the bytes
// to the system itself, without the lock, with the ticket.
uint32 sendTcpLocked(int32 sock, const void* data, uint32 length, int32 timeoutMs, TcpSendTicket& ticket,
                     bool& outside)
{
    outside = false;
    RecordCall call(sock);
    if (!call.ok()) return call.result();
    vsock_sock_rec& r = call.rec();
    if (!isStream(r)) return VSOCK_E_OBJ;
    if (call.fd() < 0) return VSOCK_E_NOEXS;
    if (r.send.state.load() != VSOCK_SEND_IDLE) {
        uint32 again = repeatedCall(r.send.timer, r.send.tag == tagOf(data), timeoutMs);
        if (again == VSOCK_E_TIMEOUT) r.send.state.store(VSOCK_SEND_IDLE);
        return again;
    }
    r.send.data = (const uint8*)data;
    r.send.length = length;
    r.send.sent = 0;
    r.send.tag = tagOf(data);
    tcpSendBegin(sock, ticket);
    outside = true;
    return VSOCK_E_WBLK;
}

}  // namespace

HLIB_EXTERN_C uint32 vsock_wrappedSocketSendTcp(int32 sock, const void* data, uint32 length, int32 timeoutMs)
{
    if (!isRunning()) return VSOCK_E_OBJ;
    if (data == nullptr) return VSOCK_E_PAR;
    // The system call runs without the table lock: it wakes the polling task when the peer is a
    // socket of this process, and the task's first step is to take that lock.
    TcpSendTicket ticket;
    bool outside = false;
    uint32 r = sendTcpLocked(sock, data, length, timeoutMs, ticket, outside);
    if (!outside) return r;
    uint32 n = tcpSendCall(ticket);
    RecordCall call(sock);
    if (!call.ok()) return VSOCK_E_WBLK;
    return tcpSendEnd(sock, ticket, n, timeoutMs);
}

HLIB_EXTERN_C uint32 vsock_wrappedSocketRecvTcp(int32 sock, void* buffer, uint32 length, int32 timeoutMs)
{
    if (!isRunning()) return VSOCK_E_OBJ;
    if (buffer == nullptr) return VSOCK_E_PAR;
    RecordCall call(sock);
    if (!call.ok()) return call.result();
    vsock_sock_rec& r = call.rec();
    if (!isStream(r)) return VSOCK_E_OBJ;
    if (call.fd() < 0) return VSOCK_E_NOEXS;
    if (r.recv.state.load() == VSOCK_RECV_WAITING) {
        uint32 again = repeatedCall(r.recv.timer, r.recv.tag == tagOf(buffer), timeoutMs);
        if (again == VSOCK_E_TIMEOUT) r.recv.state.store(VSOCK_RECV_IDLE);
        return again;
    }
    r.recv.buffer = (uint8*)buffer;
    r.recv.length = length;
    r.recv.result = 0;
    r.recv.tag = tagOf(buffer);
    startTimer(r.recv.timer, timeoutMs);
    r.recv.state.store(VSOCK_RECV_WAITING);
    // A receive its owner completes is no business of the polling task's.
    if (r.recv.ownerPoll.load() < 0 || !armOwnerRead(sock)) wakeTask();
    return VSOCK_E_WBLK;
}

namespace {

// Starts the send under the lock; outside becomes true when the caller is to hand the datagram to
// the system itself, without the lock, with the ticket.
uint32 sendUdpLocked(int32 sock, const void* data, uint32 length, const netc_endpoint* dest, int32 timeoutMs,
                     UdpSendTicket& ticket, bool& outside)
{
    outside = false;
    RecordCall call(sock);
    if (!call.ok()) return call.result();
    vsock_sock_rec& r = call.rec();
    if (call.fd() < 0) return VSOCK_E_NOEXS;
    if (r.type.load() != VSOCK_TYPE_UDP || r.send.state.load() != VSOCK_SEND_IDLE) return VSOCK_E_OBJ;
    r.udp.dest = *dest;
    r.send.data = (const uint8*)data;
    r.send.length = length;
    r.send.sent = 0;
    r.send.tag = tagOf(data);
    startTimer(r.send.timer, timeoutMs);
    if ((r.opt.flags & VSOCK_OPT_SENDER_REPORTS) != 0) {
        udpSendBegin(sock, ticket);
        outside = true;
        return VSOCK_E_WBLK;
    }
    r.send.state.store(VSOCK_SEND_SENDING);
    udpSendAtOnce(sock);
    wakeTask();
    return VSOCK_E_WBLK;
}

}  // namespace

HLIB_EXTERN_C uint32 vsock_wrappedSocketSendUdp(int32 sock, const void* data, uint32 length,
                                                const netc_endpoint* dest, int32 timeoutMs)
{
    if (!isRunning()) return VSOCK_E_OBJ;
    if (data == nullptr || dest == nullptr) return VSOCK_E_PAR;
    // A report made on this thread comes with the table lock held, as a deletion's does: the
    // report lock, which the task holds while it wakes owners, stays off the sending path. The
    // system call itself runs without the lock: it wakes the receiver, whose first step is to
    // take it.
    UdpSendTicket ticket;
    bool outside = false;
    uint32 r = sendUdpLocked(sock, data, length, dest, timeoutMs, ticket, outside);
    if (!outside) return r;
    uint32 n = udpSendCall(ticket);
    RecordCall call(sock);
    if (call.ok()) udpSendEnd(sock, ticket, n);
    return VSOCK_E_WBLK;
}

HLIB_EXTERN_C uint32 vsock_wrappedSocketRecvUdp(int32 sock, void* buffer, uint32 length, netc_endpoint* from,
                                                int32 /*timeoutMs*/)
{
    if (!isRunning()) return VSOCK_E_OBJ;
    if (buffer == nullptr) return VSOCK_E_PAR;
    RecordCall call(sock);
    if (!call.ok()) return call.result();
    vsock_sock_rec& r = call.rec();
    if (call.fd() < 0) return VSOCK_E_NOEXS;
    if (r.type.load() != VSOCK_TYPE_UDP) return VSOCK_E_OBJ;
    uint32 got = vsock_udpQueueGet(&r.udp.queue, buffer, length, from);
    // Room was made: the datagram held back in the kernel's buffer can come in now.
    if (got != VSOCK_E_NODATA && r.udp.recvState.load() == VSOCK_UDP_RECV_NOROOM) {
        r.udp.recvState.store(VSOCK_UDP_RECV_ARMED);
        if (r.udp.ownerPoll.load() >= 0)
            rewatchInput(sock);
        else
            wakeTask();
    }
    return got;
}

HLIB_EXTERN_C uint32 vsock_wrappedSocketAddMulticastAddr(int32, const netc_addr* group)
{
    return membership(group, true);
}

HLIB_EXTERN_C uint32 vsock_wrappedSocketDelMulticastAddr(int32, const netc_addr* group)
{
    return membership(group, false);
}

HLIB_EXTERN_C uint32 vsock_wrappedSocketGetLocalAddr(int32 ifNo, uint32 family, netc_if_addr* out, uint32 capacity)
{
    if (!isRunning()) return VSOCK_E_OBJ;
    if (ifNo < 0 || (family != 0 && family != NETC_AF_INET && family != NETC_AF_INET6) || out == nullptr ||
        capacity == 0)
        return VSOCK_E_PAR;
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0) return HLIB_E_FAIL;
    const char* name = nullptr;
    uint32 r = findInterface(list, ifNo, &name);
    if (HLIB_FAILED(r)) {
        freeifaddrs(list);
        return r;
    }
    uint32 n = 0;
    if (family == 0 || family == NETC_AF_INET) {
        for (ifaddrs* a = list; a != nullptr && n < capacity; a = a->ifa_next) {
            if (a->ifa_addr == nullptr || a->ifa_addr->sa_family != AF_INET || !(a->ifa_flags & IFF_UP) ||
                strcmp(a->ifa_name, name) != 0)
                continue;
            netc_if_addr& o = out[n++];
            o.addr.family = NETC_AF_INET;
            memcpy(o.addr.addr, &((const sockaddr_in*)a->ifa_addr)->sin_addr, 4);
            o.mask = 0;
            if (a->ifa_netmask != nullptr)
                memcpy(&o.mask, &((const sockaddr_in*)a->ifa_netmask)->sin_addr, 4);
        }
    }
    if (family == 0 || family == NETC_AF_INET6) {
        for (ifaddrs* a = list; a != nullptr && n < capacity; a = a->ifa_next) {
            if (a->ifa_addr == nullptr || a->ifa_addr->sa_family != AF_INET6 || !(a->ifa_flags & IFF_UP) ||
                strcmp(a->ifa_name, name) != 0)
                continue;
            const sockaddr_in6* s6 = (const sockaddr_in6*)a->ifa_addr;
            netc_if_addr& o = out[n++];
            o.addr.family = NETC_AF_INET6;
            memcpy(o.addr.addr, &s6->sin6_addr, 16);
            bool linkLocal = o.addr.addr[0] == 0xFE && (o.addr.addr[1] & 0xC0) == 0x80;
            o.addr.scope_id = linkLocal ? s6->sin6_scope_id : 0;
            o.mask = a->ifa_netmask != nullptr
                         ? leadingOnes((const uint8*)&((const sockaddr_in6*)a->ifa_netmask)->sin6_addr, 16)
                         : 0;
        }
    }
    freeifaddrs(list);
    return n;
}

HLIB_EXTERN_C uint32 vsock_wrappedSocketSetSockOption(int32 sock, const netc_sock_opt* opt)
{
    if (!isRunning()) return VSOCK_E_OBJ;
    if (!validOptions(opt)) return VSOCK_E_PAR;
    RecordCall call(sock);
    if (!call.ok()) return call.result();
    call.rec().opt = *opt;
    return HLIB_OK;
}

HLIB_EXTERN_C uint32 vsock_wrappedSocketGetSockName(int32 sock, netc_endpoint* out)
{
    if (!isRunning()) return VSOCK_E_OBJ;
    if (out == nullptr) return VSOCK_E_PAR;
    RecordCall call(sock);
    if (!call.ok()) return call.result();
    sockaddr_storage sa;
    socklen_t len = sizeof(sa);
    memset(&sa, 0, sizeof(sa));
    if (getsockname(call.fd(), (sockaddr*)&sa, &len) != 0) return HLIB_E_FAIL;
    memset(out, 0, sizeof(*out));
    vsock_wrapFromSockaddr((const sockaddr*)&sa, out);
    return HLIB_OK;
}

namespace {

uint32 activeOnly(int32 sock)
{
    if (!isRunning()) return VSOCK_E_OBJ;
    RecordCall call(sock);
    return call.result();
}

uint32 runningOnly() { return isRunning() ? HLIB_OK : VSOCK_E_OBJ; }

}  // namespace

HLIB_EXTERN_C uint32 vsock_wrappedSocketShutdown(int32 sock, int32) { return activeOnly(sock); }
HLIB_EXTERN_C uint32 vsock_wrappedSocketAbort(int32 sock, int32) { return activeOnly(sock); }
HLIB_EXTERN_C uint32 vsock_wrappedSocketGetSockOption(int32 sock, netc_sock_opt*) { return activeOnly(sock); }
HLIB_EXTERN_C uint32 vsock_wrappedSocketGetSockStatus(int32 sock, uint32*) { return activeOnly(sock); }
HLIB_EXTERN_C uint32 vsock_wrappedSocketRecvUdpWithBuf(int32 sock, void*) { return activeOnly(sock); }

HLIB_EXTERN_C uint32 vsock_wrappedSocketSetLocalAddr(void) { return runningOnly(); }
HLIB_EXTERN_C uint32 vsock_wrappedSocketGetDnsServAddr(void) { return runningOnly(); }
HLIB_EXTERN_C uint32 vsock_wrappedSocketSetDnsServAddr(void) { return runningOnly(); }
HLIB_EXTERN_C uint32 vsock_wrappedSocketGetDefaultGwAddr(void) { return runningOnly(); }
HLIB_EXTERN_C uint32 vsock_wrappedSocketSetDefaultGwAddr(void) { return runningOnly(); }
HLIB_EXTERN_C uint32 vsock_wrappedSocketRslvHostAddr(void) { return runningOnly(); }

// No platform version here falls into the range that cannot send multicast.
HLIB_EXTERN_C uint32 vsock_wrappedSocketCanSendMulticast(void) { return 1; }

HLIB_EXTERN_C uint32 vsock_wrappedSocketSendGARP(void) { return HLIB_E_FAIL; }
