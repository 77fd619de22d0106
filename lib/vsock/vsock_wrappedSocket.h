// The C socket layer: address records, socket creation and the non-blocking operations that
// the "VSOCK" polling task completes through each socket's callback.
#ifndef VSOCK_WRAPPEDSOCKET_H
#define VSOCK_WRAPPEDSOCKET_H

#include "hlib_defs.h"

#define VSOCK_E_ERR ((uint32)0xFACE0000u)
#define VSOCK_E_PAR ((uint32)0xFACE0001u)
#define VSOCK_E_NOEXS ((uint32)0xFACE0002u)
#define VSOCK_E_OBJ ((uint32)0xFACE0003u)
#define VSOCK_E_RES ((uint32)0xFACE0004u)
#define VSOCK_E_WBLK ((uint32)0xFACE0005u)
#define VSOCK_E_TIMEOUT ((uint32)0xFACE0006u)
#define VSOCK_E_BOVR ((uint32)0xFACE0007u)
#define VSOCK_E_NODATA ((uint32)0xFACE0008u)

// Socket kinds of netc_sock_cfg.kind.
#define VSOCK_KIND_UDP 0u
#define VSOCK_KIND_TCP_LISTEN 1u
#define VSOCK_KIND_TCP_CONNECT 2u

// netc_sock_opt.flags: the callback field is valid.
#define VSOCK_OPT_CALLBACK 0x40u
// netc_sock_opt.flags: the callback may also run on a thread that sends a UDP datagram. A datagram
// that goes out at once is then reported there, with the table lock held, before the send call
// returns, and the polling task is not woken for it. The same holds for a TCP send that is
// written whole at once.
#define VSOCK_OPT_SENDER_REPORTS 0x80u
// netc_sock_opt.flags, UDP: the task that creates the socket takes its datagrams itself whenever
// it waits on its own task flag (oswrap_VtwaiTfl): the kernel wakes that task, not the polling
// task, and the datagrams are queued and reported on its thread, in the order and under the
// locks the polling task would use. While the task does not wait there the polling task takes
// them as usual. Ignored for other kinds and for threads that are no task.
#define VSOCK_OPT_TASK_RECEIVES 0x100u
// netc_sock_opt.flags, streams (a listener passes it to its connections): the task that creates
// the socket (the listener) completes its armed receives itself, inside its waits on its own task
// flag: the kernel wakes that task, the polling task is neither woken to watch the input nor
// woken by it, and the receive is reported on the task's thread, in the order and under the locks
// the polling task would use. The input waits for the task's next such wait, so only a socket
// whose creator waits there whenever it is idle asks for it. Ignored for threads that are no task.
#define VSOCK_OPT_OWNER_READS 0x200u
// netc_sock_opt.flags, UDP, at creation only: the socket queues its datagrams in a ring of
// VSOCK_UDP_LARGE_QUEUE_WORDS instead of VSOCK_UDP_QUEUE_WORDS, a read takes up to
// VSOCK_UDP_LARGE_READ_AT_ONCE datagrams in one system call, so that a controller's burst of
// small datagrams is taken in a few calls, and the kernel is asked to hold up to
// VSOCK_UDP_LARGE_KERNEL_BYTES for it (as far as the system allows), so that a burst that comes
// while the task is busy waits instead of being dropped. Ignored for other kinds and by later
// option changes.
#define VSOCK_OPT_LARGE_QUEUE 0x400u

// Callback kinds of netc_sock_cb_prm.kind.
#define VSOCK_CB_ACCEPT 0u
#define VSOCK_CB_CONNECT 1u
#define VSOCK_CB_TCP_SEND 2u
#define VSOCK_CB_TCP_RECV 3u
#define VSOCK_CB_UDP_SEND 4u
#define VSOCK_CB_UDP_RECV 5u

// Number of sockets (records) and of operating-system descriptors the layer manages.
#define VSOCK_NUM_RECORDS 224
#define VSOCK_NUM_DESCRIPTORS 112
#define VSOCK_UDP_BUF_SIZE 2048
#define VSOCK_UDP_QUEUE_WORDS 2048
#define VSOCK_UDP_LARGE_QUEUE_WORDS 16384
#define VSOCK_UDP_LARGE_READ_AT_ONCE 32
#define VSOCK_UDP_LARGE_KERNEL_BYTES (2u * 1024u * 1024u)

typedef enum _E_NETC_AF {
    NETC_AF_NONE = 0,
    NETC_AF_INET = 4,
    NETC_AF_INET6 = 6
} _E_NETC_AF;

typedef struct netc_addr {
    uint32 family;   // _E_NETC_AF
    uint8 addr[16];  // network byte order; IPv4 in the first 4 bytes
    uint32 scope_id; // IPv6 only
} netc_addr;

typedef struct netc_endpoint {
    uint16 port;
    netc_addr addr;
} netc_endpoint;

typedef struct netc_if_addr {
    netc_addr addr;
    uint32 mask;  // IPv4: net mask in network order; IPv6: prefix length
} netc_if_addr;

typedef struct netc_sock_cfg {
    uint32 kind;
    uint32 port;  // low 16 bits used
    netc_addr addr;
    uint32 reserved;
} netc_sock_cfg;

typedef struct netc_sock_cb_prm {
    uint32 kind;
    int32 value;
} netc_sock_cb_prm;

typedef void (*netc_sock_cb)(int32 sock, netc_sock_cb_prm* prm);

typedef struct netc_sock_opt {
    uint32 flags;
    netc_sock_cb callback;
} netc_sock_opt;

typedef void (*vsock_state_cb)(uint32 state);

struct vsock_sock_rec;
struct vsock_sock_manage;

HLIB_EXTERN_C_BEGIN

HLIB_NODISCARD uint32 vsock_wrappedSocketInitModule(void);
uint32 vsock_wrappedSocketEndModule(void);

HLIB_NODISCARD uint32 vsock_wrappedSocketCreateSock(const netc_sock_cfg* cfg, const netc_sock_opt* opt);
uint32 vsock_wrappedSocketDeleteSock(int32 sock);
HLIB_NODISCARD uint32 vsock_wrappedSocketConnect(int32 sock, const netc_endpoint* remote, int32 timeoutMs);
HLIB_NODISCARD uint32 vsock_wrappedSocketAccept(int32 sock, netc_endpoint* peer, int32 timeoutMs);
HLIB_NODISCARD uint32 vsock_wrappedSocketSendTcp(int32 sock, const void* data, uint32 length, int32 timeoutMs);
HLIB_NODISCARD uint32 vsock_wrappedSocketRecvTcp(int32 sock, void* buffer, uint32 length, int32 timeoutMs);
HLIB_NODISCARD uint32 vsock_wrappedSocketSendUdp(int32 sock, const void* data, uint32 length,
                                                 const netc_endpoint* dest, int32 timeoutMs);
HLIB_NODISCARD uint32 vsock_wrappedSocketRecvUdp(int32 sock, void* buffer, uint32 length, netc_endpoint* from,
                                                 int32 timeoutMs);
uint32 vsock_wrappedSocketAddMulticastAddr(int32 sock, const netc_addr* group);
uint32 vsock_wrappedSocketDelMulticastAddr(int32 sock, const netc_addr* group);
HLIB_NODISCARD uint32 vsock_wrappedSocketGetLocalAddr(int32 ifNo, uint32 family, netc_if_addr* out, uint32 capacity);
HLIB_NODISCARD uint32 vsock_wrappedSocketSetSockOption(int32 sock, const netc_sock_opt* opt);
// The address and port a socket is bound to (the port the system chose for port 0).
HLIB_NODISCARD uint32 vsock_wrappedSocketGetSockName(int32 sock, netc_endpoint* out);

// These report only whether the socket is active; they change nothing.
uint32 vsock_wrappedSocketShutdown(int32 sock, int32 how);
uint32 vsock_wrappedSocketAbort(int32 sock, int32 unused);
uint32 vsock_wrappedSocketGetSockOption(int32 sock, netc_sock_opt* unused);
uint32 vsock_wrappedSocketGetSockStatus(int32 sock, uint32* unused);
uint32 vsock_wrappedSocketRecvUdpWithBuf(int32 sock, void* unused);

// Network settings are the system's business; these do nothing.
uint32 vsock_wrappedSocketSetLocalAddr(void);
uint32 vsock_wrappedSocketGetDnsServAddr(void);
uint32 vsock_wrappedSocketSetDnsServAddr(void);
uint32 vsock_wrappedSocketGetDefaultGwAddr(void);
uint32 vsock_wrappedSocketSetDefaultGwAddr(void);
uint32 vsock_wrappedSocketRslvHostAddr(void);

uint32 vsock_wrappedSocketCanSendMulticast(void);
uint32 vsock_wrappedSocketSendGARP(void);
uint32 vsock_wrappedSocketSetStateCallback(vsock_state_cb cb);
HLIB_NODISCARD uint32 vsock_wrappedSocketGetSocketManage(struct vsock_sock_manage** out);
HLIB_NODISCARD uint32 vsock_wrappedSocketLock(uint16 lockNo, uint16 take);

HLIB_NODISCARD uint32 vsock_ntop(const netc_addr* addr, char* text, uint32 size);
HLIB_NODISCARD uint32 vsock_pton(_E_NETC_AF family, const char* text, netc_addr* out);

HLIB_EXTERN_C_END

#endif  // VSOCK_WRAPPEDSOCKET_H
