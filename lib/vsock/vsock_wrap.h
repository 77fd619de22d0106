// One system call each on a socket descriptor, with the system's error mapped to the layer's codes.
#ifndef VSOCK_WRAP_H
#define VSOCK_WRAP_H

#include <stdbool.h>
#include <stddef.h>
#include <sys/socket.h>

#include "hlib_defs.h"
#include "vsock_wrappedSocket.h"

// Which system call an errno value came from; each maps it with its own table.
typedef enum vsock_call {
    VSOCK_CALL_SOCKET,
    VSOCK_CALL_FCNTL,
    VSOCK_CALL_SOCKOPT,
    VSOCK_CALL_BIND,
    VSOCK_CALL_LISTEN,
    VSOCK_CALL_ACCEPT,
    VSOCK_CALL_CONNECT,
    VSOCK_CALL_SEND,
    VSOCK_CALL_RECV,
    VSOCK_CALL_CLOSE
} vsock_call;

HLIB_EXTERN_C_BEGIN

HLIB_NODISCARD uint32 vsock_wrapMapErrno(vsock_call call, int err);

// Each returns HLIB_OK (or a non-negative count / descriptor) or a mapped code.
HLIB_NODISCARD uint32 vsock_wrapSocket(int type, int* fd);
HLIB_NODISCARD uint32 vsock_wrapSetNonBlocking(int fd);
HLIB_NODISCARD uint32 vsock_wrapSetIntOption(int fd, int level, int name, int value);
HLIB_NODISCARD uint32 vsock_wrapBindIPv4(int fd, const uint8 addr[4], uint16 port);
HLIB_NODISCARD uint32 vsock_wrapListen(int fd, int backlog);
HLIB_NODISCARD uint32 vsock_wrapAccept(int fd, int* newFd, netc_endpoint* peer);
HLIB_NODISCARD uint32 vsock_wrapConnect(int fd, const netc_endpoint* remote);
HLIB_NODISCARD uint32 vsock_wrapPendingError(int fd);
HLIB_NODISCARD uint32 vsock_wrapSend(int fd, const void* data, uint32 length);
HLIB_NODISCARD uint32 vsock_wrapRecv(int fd, void* buffer, uint32 length);
// The length of the next datagram, left in the socket; VSOCK_E_WBLK when there is none.
HLIB_NODISCARD uint32 vsock_wrapPeekLength(int fd, uint32* fullLength);
// Receives one datagram; *fullLength gets its real length even when it was longer than the buffer.
HLIB_NODISCARD uint32 vsock_wrapRecvFrom(int fd, void* buffer, uint32 length, netc_endpoint* from,
                                         uint32* fullLength);
// Receives up to count datagrams in one call, each into its buffer of length bytes, with their
// senders and real lengths: the number received (fewer once the socket had no more),
// VSOCK_E_WBLK when there was none, or the mapped error. At most VSOCK_UDP_LARGE_READ_AT_ONCE.
HLIB_NODISCARD uint32 vsock_wrapRecvFromMany(int fd, void* const* buffers, uint32 length, netc_endpoint* from,
                                             uint32* fullLength, uint32 count);
HLIB_NODISCARD uint32 vsock_wrapSendTo(int fd, const void* data, uint32 length, const netc_endpoint* dest,
                                       const uint8 source[4]);
uint32 vsock_wrapClose(int fd);

// Socket addresses to and from endpoint records; false for a family the layer cannot express.
bool vsock_wrapToSockaddr(const netc_endpoint* ep, struct sockaddr_storage* sa, socklen_t* len);
void vsock_wrapFromSockaddr(const struct sockaddr* sa, netc_endpoint* ep);

HLIB_EXTERN_C_END

#endif  // VSOCK_WRAP_H
