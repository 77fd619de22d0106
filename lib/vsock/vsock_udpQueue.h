// Per-socket ring of received datagrams: sender, length and bytes, in 32-bit words.
#ifndef VSOCK_UDPQUEUE_H
#define VSOCK_UDPQUEUE_H

#include "hlib_defs.h"
#include "vsock_wrappedSocket.h"

typedef struct vsock_udp_queue {
    uint32 words[VSOCK_UDP_QUEUE_WORDS];  // the default ring
    uint32* ring;                         // words, or a larger ring of the owner's
    uint32 size;                          // the ring's length in words
    uint32 rd;                            // equal indices: empty
    uint32 wr;
} vsock_udp_queue;

HLIB_EXTERN_C_BEGIN

// Empties the queue and gives it its default ring.
void vsock_udpQueueClear(vsock_udp_queue* q);
// Empties the queue and makes it use ring (size words, kept by the caller while in use), or
// the default ring when ring is null.
void vsock_udpQueueUseRing(vsock_udp_queue* q, uint32* ring, uint32 size);
// HLIB_OK, or VSOCK_E_RES when there is no room (the datagram is not stored).
HLIB_NODISCARD uint32 vsock_udpQueuePut(vsock_udp_queue* q, const netc_endpoint* from, const void* data,
                                        uint32 length);
// Whether a datagram of length bytes would be stored now.
HLIB_NODISCARD bool vsock_udpQueueHasRoom(const vsock_udp_queue* q, uint32 length);
// The datagram's length; VSOCK_E_NODATA when empty; VSOCK_E_BOVR when it is longer than the
// buffer, in which case it is taken out and dropped so that later datagrams still get through.
HLIB_NODISCARD uint32 vsock_udpQueueGet(vsock_udp_queue* q, void* buffer, uint32 length, netc_endpoint* from);

HLIB_EXTERN_C_END

#endif  // VSOCK_UDPQUEUE_H
