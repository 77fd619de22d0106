// System calls on socket descriptors and the mapping of their errors.
#include "vsock_wrap.h"

#include <errno.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <string.h>
#include <unistd.h>

namespace {

// Wraps the socket calls so that callers get the layer's codes instead of -1 and errno. A wrapper
// makes its call and, on failure, hands errno and the kind of call to vsock_wrapMapErrno, which
// searches that call's table; one errno can thus give different codes, as EINVAL does for socket
// and bind. On success it returns HLIB_OK or, where data moves, a count of bytes or messages in
// the same uint32. Two helpers convert endpoints to and from sockaddr. No state is kept between
// calls, and descriptors stay the caller's to close.
struct ErrMap {
    int err;
    uint32 code;
};

// Taking the array by reference lets N follow each table's length, so the tables need no end
// marker. An errno without an entry gives VSOCK_E_ERR.
template <size_t N>
uint32 lookup(const ErrMap (&table)[N], int err)
{
    for (const ErrMap& e : table)
        if (e.err == err) return e.code;
    return VSOCK_E_ERR;
}

const ErrMap kSocket[] = {{EINVAL, VSOCK_E_PAR},  {EPROTONOSUPPORT, VSOCK_E_PAR}, {EAFNOSUPPORT, VSOCK_E_PAR},
                          {EACCES, VSOCK_E_OBJ},  {ENOMEM, VSOCK_E_RES},          {ENFILE, VSOCK_E_RES},
                          {EMFILE, VSOCK_E_RES},  {ENOBUFS, VSOCK_E_RES}};
const ErrMap kFcntl[] = {{EPERM, VSOCK_E_PAR},   {EBADF, VSOCK_E_PAR},   {EFAULT, VSOCK_E_PAR},
                         {EINVAL, VSOCK_E_PAR},  {EINTR, VSOCK_E_OBJ},   {EDEADLK, VSOCK_E_OBJ},
                         {EACCES, VSOCK_E_OBJ},  {EAGAIN, VSOCK_E_OBJ},  {EMFILE, VSOCK_E_RES},
                         {ENOLCK, VSOCK_E_RES}};
const ErrMap kSockopt[] = {{EBADF, VSOCK_E_PAR},
                           {EFAULT, VSOCK_E_PAR},
                           {EINVAL, VSOCK_E_PAR},
                           {ENOTSOCK, VSOCK_E_PAR},
                           {ENOPROTOOPT, VSOCK_E_PAR}};
// EINVAL is a state error here, not a parameter error as in the socket table: bind also reports it
// for a socket that is already bound.
const ErrMap kBind[] = {{ENOENT, VSOCK_E_PAR},        {EBADF, VSOCK_E_PAR},  {EFAULT, VSOCK_E_PAR},
                        {ENOTDIR, VSOCK_E_PAR},       {ENOTSOCK, VSOCK_E_PAR}, {EADDRNOTAVAIL, VSOCK_E_PAR},
                        {ENAMETOOLONG, VSOCK_E_PAR},  {EACCES, VSOCK_E_OBJ}, {EINVAL, VSOCK_E_OBJ},
                        {EROFS, VSOCK_E_OBJ},         {EADDRINUSE, VSOCK_E_OBJ}, {ELOOP, VSOCK_E_OBJ},
                        {ENOMEM, VSOCK_E_RES}};
const ErrMap kListen[] = {
    {EBADF, VSOCK_E_PAR}, {ENOTSOCK, VSOCK_E_PAR}, {EADDRINUSE, VSOCK_E_OBJ}, {EOPNOTSUPP, VSOCK_E_OBJ}};
// When descriptors run out (EMFILE, ENFILE) the connection stays in the listen queue and keeps the
// listening socket readable, so a poll loop would spin unless the connection is taken out.
const ErrMap kAccept[] = {{EBADF, VSOCK_E_PAR},  {EFAULT, VSOCK_E_PAR},       {ENOTSOCK, VSOCK_E_PAR},
                          {EPERM, VSOCK_E_OBJ},  {EINTR, VSOCK_E_OBJ},        {EINVAL, VSOCK_E_OBJ},
                          {ECONNABORTED, VSOCK_E_OBJ}, {EPROTO, VSOCK_E_OBJ}, {EOPNOTSUPP, VSOCK_E_OBJ},
                          {ENOMEM, VSOCK_E_RES}, {ENFILE, VSOCK_E_RES},       {EMFILE, VSOCK_E_RES},
                          {ENOBUFS, VSOCK_E_RES}, {EAGAIN, VSOCK_E_WBLK}};
// The entry for 0 serves vsock_wrapPendingError, which looks up SO_ERROR in this table.
// EINPROGRESS is the usual first answer of a non-blocking connect, hence would-block and not a
// failure. EAGAIN means a lack of resources here, while accept, send and receive map it to
// would-block.
const ErrMap kConnect[] = {{0, HLIB_OK},
                           {EBADF, VSOCK_E_PAR},
                           {EFAULT, VSOCK_E_PAR},
                           {ENOTSOCK, VSOCK_E_PAR},
                           {EAFNOSUPPORT, VSOCK_E_PAR},
                           {ENETUNREACH, VSOCK_E_PAR},
                           {EPERM, VSOCK_E_OBJ},
                           {EACCES, VSOCK_E_OBJ},
                           {EALREADY, VSOCK_E_OBJ},
                           {EADDRINUSE, VSOCK_E_OBJ},
                           {EISCONN, VSOCK_E_OBJ},
                           {ECONNREFUSED, VSOCK_E_OBJ},
                           {EAGAIN, VSOCK_E_RES},
                           {EINPROGRESS, VSOCK_E_WBLK},
                           {ETIMEDOUT, VSOCK_E_TIMEOUT}};
const ErrMap kSend[] = {{EBADF, VSOCK_E_PAR},     {EINVAL, VSOCK_E_PAR},     {ENOTSOCK, VSOCK_E_PAR},
                        {EMSGSIZE, VSOCK_E_PAR},  {EOPNOTSUPP, VSOCK_E_PAR}, {EINTR, VSOCK_E_OBJ},
                        {EACCES, VSOCK_E_OBJ},    {EFAULT, VSOCK_E_OBJ},     {EPIPE, VSOCK_E_OBJ},
                        {ECONNRESET, VSOCK_E_OBJ}, {EISCONN, VSOCK_E_OBJ},   {ENOTCONN, VSOCK_E_OBJ},
                        {ENOMEM, VSOCK_E_RES},    {ENOBUFS, VSOCK_E_RES},    {EAGAIN, VSOCK_E_WBLK}};
const ErrMap kRecv[] = {{EBADF, VSOCK_E_PAR},   {EINVAL, VSOCK_E_PAR},    {ENOTSOCK, VSOCK_E_PAR},
                        {EINTR, VSOCK_E_OBJ},   {EFAULT, VSOCK_E_OBJ},    {ENOTCONN, VSOCK_E_OBJ},
                        {ECONNREFUSED, VSOCK_E_OBJ}, {ENOMEM, VSOCK_E_RES}, {EAGAIN, VSOCK_E_WBLK}};
const ErrMap kClose[] = {{EBADF, VSOCK_E_PAR}, {EINTR, VSOCK_E_OBJ}, {EIO, VSOCK_E_OBJ}};

}  // namespace

HLIB_EXTERN_C uint32 vsock_wrapMapErrno(vsock_call call, int err)
{
    // EWOULDBLOCK may differ from EAGAIN on some systems.
    if (err == EWOULDBLOCK) err = EAGAIN;
    switch (call) {
        case VSOCK_CALL_SOCKET: return lookup(kSocket, err);
        case VSOCK_CALL_FCNTL: return lookup(kFcntl, err);
        case VSOCK_CALL_SOCKOPT: return lookup(kSockopt, err);
        case VSOCK_CALL_BIND: return lookup(kBind, err);
        case VSOCK_CALL_LISTEN: return lookup(kListen, err);
        case VSOCK_CALL_ACCEPT: return lookup(kAccept, err);
        case VSOCK_CALL_CONNECT: return lookup(kConnect, err);
        case VSOCK_CALL_SEND: return lookup(kSend, err);
        case VSOCK_CALL_RECV: return lookup(kRecv, err);
        case VSOCK_CALL_CLOSE: return lookup(kClose, err);
    }
    return VSOCK_E_ERR;
}

// Ports are in host order in netc_endpoint and in network order in sockaddr; address bytes are in
// network order in both, so they are copied unchanged. For a family other than the two handled it
// returns false and leaves len unset.
HLIB_EXTERN_C bool vsock_wrapToSockaddr(const netc_endpoint* ep, struct sockaddr_storage* sa, socklen_t* len)
{
    memset(sa, 0, sizeof(*sa));
    if (ep->addr.family == NETC_AF_INET6) {
        sockaddr_in6* s6 = (sockaddr_in6*)sa;
        s6->sin6_family = AF_INET6;
        s6->sin6_port = htons(ep->port);
        memcpy(&s6->sin6_addr, ep->addr.addr, 16);
        s6->sin6_scope_id = ep->addr.scope_id;
        *len = sizeof(*s6);
        return true;
    }
    if (ep->addr.family == NETC_AF_INET) {
        sockaddr_in* s4 = (sockaddr_in*)sa;
        s4->sin_family = AF_INET;
        s4->sin_port = htons(ep->port);
        memcpy(&s4->sin_addr, ep->addr.addr, 4);
        *len = sizeof(*s4);
        return true;
    }
    return false;
}

// Reports no failure: for a family other than IPv4 or IPv6 the endpoint is left all zero. Clearing
// it first also zeroes the address bytes and the scope that IPv4 does not fill.
HLIB_EXTERN_C void vsock_wrapFromSockaddr(const struct sockaddr* sa, netc_endpoint* ep)
{
    memset(ep, 0, sizeof(*ep));
    if (sa->sa_family == AF_INET) {
        const sockaddr_in* s4 = (const sockaddr_in*)sa;
        ep->port = ntohs(s4->sin_port);
        ep->addr.family = NETC_AF_INET;
        memcpy(ep->addr.addr, &s4->sin_addr, 4);
    } else if (sa->sa_family == AF_INET6) {
        const sockaddr_in6* s6 = (const sockaddr_in6*)sa;
        ep->port = ntohs(s6->sin6_port);
        ep->addr.family = NETC_AF_INET6;
        memcpy(ep->addr.addr, &s6->sin6_addr, 16);
        ep->addr.scope_id = s6->sin6_scope_id;
    }
}

// Protocol 0 lets the type decide: SOCK_STREAM gives TCP, SOCK_DGRAM gives UDP. fd is written only
// on success.
HLIB_EXTERN_C uint32 vsock_wrapSocket(int type, int* fd)
{
    int s = socket(AF_INET, type, 0);
    if (s < 0) return vsock_wrapMapErrno(VSOCK_CALL_SOCKET, errno);
    *fd = s;
    return HLIB_OK;
}

HLIB_EXTERN_C uint32 vsock_wrapSetNonBlocking(int fd)
{
    // The current flags are read first because F_SETFL replaces the whole set; writing O_NONBLOCK
    // alone would clear the others, such as O_APPEND.
    int flags = fcntl(fd, F_GETFL, 0);
    if (flags < 0 || fcntl(fd, F_SETFL, flags | O_NONBLOCK) < 0) return vsock_wrapMapErrno(VSOCK_CALL_FCNTL, errno);
    return HLIB_OK;
}

HLIB_EXTERN_C uint32 vsock_wrapSetIntOption(int fd, int level, int name, int value)
{
    if (setsockopt(fd, level, name, &value, sizeof(value)) < 0) return vsock_wrapMapErrno(VSOCK_CALL_SOCKOPT, errno);
    return HLIB_OK;
}

HLIB_EXTERN_C uint32 vsock_wrapBindIPv4(int fd, const uint8 addr[4], uint16 port)
{
    sockaddr_in sa;
    memset(&sa, 0, sizeof(sa));
    sa.sin_family = AF_INET;
    sa.sin_port = htons(port);
    // With a null addr the zeroed field stays INADDR_ANY, which binds to all local addresses. Port
    // 0 makes the kernel pick a free port.
    if (addr != nullptr) memcpy(&sa.sin_addr, addr, 4);
    if (bind(fd, (const sockaddr*)&sa, sizeof(sa)) < 0) return vsock_wrapMapErrno(VSOCK_CALL_BIND, errno);
    return HLIB_OK;
}

HLIB_EXTERN_C uint32 vsock_wrapListen(int fd, int backlog)
{
    if (listen(fd, backlog) < 0) return vsock_wrapMapErrno(VSOCK_CALL_LISTEN, errno);
    return HLIB_OK;
}

// newFd and peer are written only on success. On Linux the new socket does not inherit O_NONBLOCK
// from the listening one, so it needs vsock_wrapSetNonBlocking of its own.
HLIB_EXTERN_C uint32 vsock_wrapAccept(int fd, int* newFd, netc_endpoint* peer)
{
    sockaddr_storage sa;
    socklen_t len = sizeof(sa);
    int s = accept(fd, (sockaddr*)&sa, &len);
    if (s < 0) return vsock_wrapMapErrno(VSOCK_CALL_ACCEPT, errno);
    vsock_wrapFromSockaddr((const sockaddr*)&sa, peer);
    *newFd = s;
    return HLIB_OK;
}

// On a non-blocking socket VSOCK_E_WBLK means the handshake is under way; its outcome is read with
// vsock_wrapPendingError once the socket becomes writable.
HLIB_EXTERN_C uint32 vsock_wrapConnect(int fd, const netc_endpoint* remote)
{
    sockaddr_storage sa;
    socklen_t len = 0;
    if (!vsock_wrapToSockaddr(remote, &sa, &len)) return vsock_wrapMapErrno(VSOCK_CALL_CONNECT, EAFNOSUPPORT);
    if (connect(fd, (const sockaddr*)&sa, len) < 0) return vsock_wrapMapErrno(VSOCK_CALL_CONNECT, errno);
    return HLIB_OK;
}

// Reading SO_ERROR also clears it, so the outcome of a connect can be fetched only once; a second
// call would report HLIB_OK.
HLIB_EXTERN_C uint32 vsock_wrapPendingError(int fd)
{
    int err = 0;
    socklen_t len = sizeof(err);
    if (getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &len) < 0) return vsock_wrapMapErrno(VSOCK_CALL_SOCKOPT, errno);
    // The value read is the outcome of the connect, so it goes through the connect table; only a
    // failure of getsockopt itself uses the option table.
    return vsock_wrapMapErrno(VSOCK_CALL_CONNECT, err);
}

HLIB_EXTERN_C uint32 vsock_wrapSend(int fd, const void* data, uint32 length)
{
    // MSG_NOSIGNAL: a write to a closed connection must not raise SIGPIPE.
    ssize_t n = send(fd, data, length, MSG_NOSIGNAL);
    if (n < 0) return vsock_wrapMapErrno(VSOCK_CALL_SEND, errno);
    // May be less than length on a non-blocking stream socket: of 1000 bytes perhaps 600 are
    // taken, and the caller has to send the other 400.
    return (uint32)n;
}

HLIB_EXTERN_C uint32 vsock_wrapRecv(int fd, void* buffer, uint32 length)
{
    ssize_t n;
    do {
        n = recv(fd, buffer, length, 0);
    } while (n < 0 && errno == EINTR);
    if (n < 0) return vsock_wrapMapErrno(VSOCK_CALL_RECV, errno);
    // On a stream socket, 0 for a non-zero length means that the peer has closed its side.
    return (uint32)n;
}

HLIB_EXTERN_C uint32 vsock_wrapPeekLength(int fd, uint32* fullLength)
{
    char none;
    ssize_t n;
    do {
        // MSG_TRUNC makes recv return the datagram's real length although no byte is copied, and
        // MSG_PEEK leaves it queued: a waiting datagram of 1200 bytes gives 1200 and can still be
        // read. This holds for datagram sockets, not for TCP.
        n = recv(fd, &none, 0, MSG_PEEK | MSG_TRUNC);
    } while (n < 0 && errno == EINTR);
    if (n < 0) return vsock_wrapMapErrno(VSOCK_CALL_RECV, errno);
    *fullLength = (uint32)n;
    return HLIB_OK;
}

HLIB_EXTERN_C uint32 vsock_wrapRecvFrom(int fd, void* buffer, uint32 length, netc_endpoint* from,
                                        uint32* fullLength)
{
    sockaddr_storage sa;
    socklen_t len;
    ssize_t n;
    do {
        // recvfrom overwrites len with the address's size, so it is set again for each try.
        len = sizeof(sa);
        memset(&sa, 0, sizeof(sa));
        n = recvfrom(fd, buffer, length, MSG_TRUNC, (sockaddr*)&sa, &len);
    } while (n < 0 && errno == EINTR);
    if (n < 0) return vsock_wrapMapErrno(VSOCK_CALL_RECV, errno);
    vsock_wrapFromSockaddr((const sockaddr*)&sa, from);
    *fullLength = (uint32)n;
    // Returns the bytes stored, while fullLength keeps the real size. A 1200-byte datagram read
    // into 512 bytes returns 512 with fullLength 1200, and the rest is lost.
    return n > (ssize_t)length ? length : (uint32)n;
}

// Reads up to count datagrams with one system call. buffers, from and fullLength each need count
// entries, and each buffer length bytes; only the first entries, as many as the return value, are
// filled. A fullLength above length marks a datagram that was cut.
HLIB_EXTERN_C uint32 vsock_wrapRecvFromMany(int fd, void* const* buffers, uint32 length, netc_endpoint* from,
                                            uint32* fullLength, uint32 count)
{
    const uint32 kMost = VSOCK_UDP_LARGE_READ_AT_ONCE;
    // The arrays below have kMost entries, so a larger count would run past them.
    if (count == 0 || count > kMost) return VSOCK_E_PAR;
    sockaddr_storage sa[kMost];
    iovec iov[kMost];
    mmsghdr msgs[kMost];
    memset(sa, 0, count * sizeof(sa[0]));
    memset(msgs, 0, count * sizeof(msgs[0]));
    for (uint32 i = 0; i < count; ++i) {
        iov[i].iov_base = buffers[i];
        iov[i].iov_len = length;
        msgs[i].msg_hdr.msg_name = &sa[i];
        msgs[i].msg_hdr.msg_namelen = sizeof(sa[i]);
        msgs[i].msg_hdr.msg_iov = &iov[i];
        msgs[i].msg_hdr.msg_iovlen = 1;
    }
    int n;
    do {
        // Without a timeout or MSG_WAITFORONE a blocking socket would wait until all count
        // datagrams have come; a non-blocking one returns with those already queued.
        n = recvmmsg(fd, msgs, count, MSG_TRUNC, nullptr);
    } while (n < 0 && errno == EINTR);
    if (n < 0) return vsock_wrapMapErrno(VSOCK_CALL_RECV, errno);
    if (n == 0) return VSOCK_E_WBLK;
    for (int i = 0; i < n; ++i) {
        vsock_wrapFromSockaddr((const sockaddr*)&sa[i], &from[i]);
        fullLength[i] = msgs[i].msg_len;
    }
    return (uint32)n;
}

// source must point to four bytes when dest is IPv4 and is not read for IPv6.
HLIB_EXTERN_C uint32 vsock_wrapSendTo(int fd, const void* data, uint32 length, const netc_endpoint* dest,
                                      const uint8 source[4])
{
    sockaddr_storage sa;
    socklen_t saLen = 0;
    if (!vsock_wrapToSockaddr(dest, &sa, &saLen)) return vsock_wrapMapErrno(VSOCK_CALL_SEND, EAFNOSUPPORT);
    iovec iov;
    iov.iov_base = const_cast<void*>(data);
    iov.iov_len = length;
    alignas(cmsghdr) uint8 control[CMSG_SPACE(sizeof(in_pktinfo))];
    memset(control, 0, sizeof(control));
    msghdr msg;
    memset(&msg, 0, sizeof(msg));
    msg.msg_name = &sa;
    msg.msg_namelen = saLen;
    msg.msg_iov = &iov;
    msg.msg_iovlen = 1;
    if (dest->addr.family == NETC_AF_INET) {
        // The socket's local address is the datagram's source.
        msg.msg_control = control;
        // Set before CMSG_FIRSTHDR, which returns null when the control length is too small for a
        // header.
        msg.msg_controllen = sizeof(control);
        cmsghdr* c = CMSG_FIRSTHDR(&msg);
        c->cmsg_level = IPPROTO_IP;
        c->cmsg_type = IP_PKTINFO;
        c->cmsg_len = CMSG_LEN(sizeof(in_pktinfo));
        in_pktinfo info;
        // The zero interface index leaves the choice of interface to routing; only the source
        // address is imposed.
        memset(&info, 0, sizeof(info));
        memcpy(&info.ipi_spec_dst, source, 4);
        memcpy(CMSG_DATA(c), &info, sizeof(info));
    }
    ssize_t n = sendmsg(fd, &msg, MSG_NOSIGNAL);
    if (n < 0) return vsock_wrapMapErrno(VSOCK_CALL_SEND, errno);
    return (uint32)n;
}

HLIB_EXTERN_C uint32 vsock_wrapClose(int fd)
{
    // Not repeated on EINTR: Linux has released the descriptor by then, and a second close could
    // hit another thread's new descriptor with the same number.
    if (close(fd) < 0) return vsock_wrapMapErrno(VSOCK_CALL_CLOSE, errno);
    return HLIB_OK;
}
