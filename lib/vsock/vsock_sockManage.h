// The socket layer's tables: socket records, operating-system descriptors and the table handle
// that vsock_wrappedSocketGetSocketManage gives out.
#ifndef VSOCK_SOCKMANAGE_H
#define VSOCK_SOCKMANAGE_H

#include <atomic>
#include <memory>

#include "hlib_defs.h"
#include "oswrap.h"
#include "vsock_udpQueue.h"
#include "vsock_wrappedSocket.h"

// Fields marked "polled" are read by the polling task without the table lock while it builds
// its wait set; they are atomics and written only under the lock.

#define VSOCK_REC_FREE 0u
#define VSOCK_REC_RESERVED 1u
#define VSOCK_REC_ACTIVE 3u

#define VSOCK_TYPE_NONE 0u
#define VSOCK_TYPE_UDP 1u
#define VSOCK_TYPE_CONNECT 2u
#define VSOCK_TYPE_LISTEN 3u
#define VSOCK_TYPE_CHILD 4u

#define VSOCK_SEND_IDLE 0u
#define VSOCK_SEND_SENDING 2u
#define VSOCK_SEND_REPORT 3u
#define VSOCK_SEND_DONE 4u
// The sending thread is handing the datagram to the system outside the table lock.
#define VSOCK_SEND_CALLER 5u

#define VSOCK_RECV_IDLE 0u
#define VSOCK_RECV_WAITING 2u
#define VSOCK_RECV_DONE 3u

#define VSOCK_ACCEPT_IDLE 0u
#define VSOCK_ACCEPT_WAITING 1u
#define VSOCK_ACCEPT_DONE 2u

#define VSOCK_CONN_IDLE 0u
#define VSOCK_CONN_CONNECTING 2u
#define VSOCK_CONN_CONNECTED 3u
#define VSOCK_CONN_FAILED 4u

#define VSOCK_UDP_RECV_ARMED 2u
// Armed, but the next datagram waits in the kernel's buffer until the owner takes datagrams out of the ring.
#define VSOCK_UDP_RECV_NOROOM 3u

struct vsock_sock_manage;

struct vsock_desc_entry {
    std::atomic<int32> inUse;                  // polled
    std::atomic<int32> fd;                     // polled
    std::atomic<vsock_sock_manage*> owner;     // polled
    std::atomic<int32> ownerRec;               // polled
    // The number of the last poll pass the polling task took the descriptor into (odd).
    std::atomic<uint32> polledPass;
    netc_addr local;                           // source address of sent datagrams
};

struct vsock_op_timer {
    uint32 on;
    T_OSW_TIMER_MS timer;
};

struct vsock_send_op {
    std::atomic<uint32> state;  // polled
    // Threads using the descriptor outside the table lock; a deletion closes it only at 0.
    std::atomic<uint32> pins;
    const uint8* data;
    uint32 length;
    uint32 sent;
    vsock_op_timer timer;
    uint64 tag;
};

struct vsock_recv_op {
    std::atomic<uint32> state;  // polled
    // The epoll of the task that completes this stream's receives itself, -1 when the polling
    // task does (VSOCK_OPT_OWNER_READS); the descriptor is in it, one-shot, once armed.
    std::atomic<int> ownerPoll;  // polled
    bool inOwnerPoll;
    uint8* buffer;
    uint32 length;
    int32 result;
    vsock_op_timer timer;
    uint64 tag;
};

struct vsock_accept_op {
    std::atomic<uint32> state;  // polled
    netc_endpoint peer;
    int32 acceptedDesc;
    netc_endpoint* callerPeer;
    uint64 tag;
    vsock_op_timer timer;
    uint32 children;
};

struct vsock_udp_part {
    netc_endpoint dest;
    std::atomic<uint32> recvState;  // polled
    // The epoll of the task that takes this socket's datagrams itself while it waits, -1 when
    // only the polling task does (VSOCK_OPT_TASK_RECEIVES).
    std::atomic<int> ownerPoll;     // polled
    vsock_udp_queue queue;
    std::unique_ptr<uint32[]> largeRing;  // the queue's ring of a VSOCK_OPT_LARGE_QUEUE socket
    uint8 buffer[VSOCK_UDP_BUF_SIZE];
};

struct vsock_connect_part {
    std::atomic<uint32> state;  // polled
    int32 result;
    vsock_op_timer timer;
};

struct vsock_sock_rec {
    std::atomic<uint32> state;  // polled
    netc_sock_cfg cfg;
    netc_sock_opt opt;
    std::atomic<int32> desc;  // polled
    uint64 user;
    std::atomic<uint32> type;  // polled
    vsock_send_op send;
    vsock_accept_op accept;
    vsock_udp_part udp;
    vsock_recv_op recv;
    vsock_connect_part conn;
    int32 parent;  // a child's listening socket
    uint32 serial;  // tells a socket from a later one in the same record
};

// Handlers and record access, in the layer's fixed order.
struct vsock_sock_funcs {
    vsock_sock_rec* (*getRecord)(int32 sock);
    uint32 (*deleteRecord)(int32 sock);
    void (*udpRead)(int32 sock);
    void (*udpWrite)(int32 sock);
    void (*listenRead)(int32 sock);
    void (*childRead)(int32 sock);
    void (*childWrite)(int32 sock);
    void (*connectRead)(int32 sock);
    void (*connectWrite)(int32 sock);
    void (*connectException)(int32 sock);
};

struct vsock_sock_manage {
    std::atomic<uint32> initialised;
    uint32 count;
    vsock_sock_rec* records;
    uint32 (*lock)(uint16 lockNo, uint16 take);
    vsock_sock_funcs funcs;
};

#endif  // VSOCK_SOCKMANAGE_H
