// Per-socket ring of received datagrams.
#include "vsock_udpQueue.h"

#include <string.h>

namespace {

// Stores datagrams back to back in a ring of 32-bit words, each as a seven-word sender, one length
// word and the bytes rounded up to whole words. Put writes at wr and Get reads at rd; a datagram
// may run past the ring's end, and copyIn and copyOut then split the copy in two. Nothing here
// locks, so calls on one queue must not overlap.
const uint32 kHeaderWords = sizeof(netc_endpoint) / 4 + 1;
static_assert(sizeof(netc_endpoint) == 28, "the sender takes 7 words");

uint32 wordsFor(uint32 length) { return (length + 3) / 4; }

void copyIn(vsock_udp_queue* q, uint32 at, const void* src, uint32 bytes)
{
    // A zero-length datagram may have a null data pointer, and memcpy needs valid pointers even
    // for zero bytes.
    if (bytes == 0) return;
    const uint8* s = (const uint8*)src;
    uint8* ring = (uint8*)q->ring;
    const uint32 ringBytes = q->size * 4;
    uint32 pos = at * 4;
    uint32 first = bytes < ringBytes - pos ? bytes : ringBytes - pos;
    memcpy(ring + pos, s, first);
    memcpy(ring, s + first, bytes - first);
}

void copyOut(const vsock_udp_queue* q, uint32 at, void* dst, uint32 bytes)
{
    if (bytes == 0) return;
    uint8* d = (uint8*)dst;
    const uint8* ring = (const uint8*)q->ring;
    const uint32 ringBytes = q->size * 4;
    uint32 pos = at * 4;
    uint32 first = bytes < ringBytes - pos ? bytes : ringBytes - pos;
    memcpy(d, ring + pos, first);
    memcpy(d + first, ring, bytes - first);
}

}  // namespace

HLIB_EXTERN_C void vsock_udpQueueClear(vsock_udp_queue* q) { vsock_udpQueueUseRing(q, nullptr, 0); }

HLIB_EXTERN_C void vsock_udpQueueUseRing(vsock_udp_queue* q, uint32* ring, uint32 size)
{
    q->ring = ring != nullptr ? ring : q->words;
    q->size = ring != nullptr ? size : VSOCK_UDP_QUEUE_WORDS;
    q->rd = q->wr = 0;
}

HLIB_EXTERN_C bool vsock_udpQueueHasRoom(const vsock_udp_queue* q, uint32 length)
{
    // One word stays unused, so that equal indices can only mean empty. With size 100 and rd = wr
    // = 0 the subtraction wraps to 2^32 - 1, and adding 100 gives 99.
    uint32 freeWords = q->rd - q->wr - 1;
    if (q->rd <= q->wr) freeWords += q->size;
    // The first test keeps length + 3 in wordsFor from wrapping to a tiny count for a length near
    // 2^32.
    return length <= q->size * 4 && freeWords >= wordsFor(length) + kHeaderWords;
}

HLIB_EXTERN_C uint32 vsock_udpQueuePut(vsock_udp_queue* q, const netc_endpoint* from, const void* data,
                                       uint32 length)
{
    if (!vsock_udpQueueHasRoom(q, length)) return VSOCK_E_RES;
    uint32 at = q->wr;
    copyIn(q, at, from, sizeof(*from));
    at = (at + kHeaderWords - 1) % q->size;
    copyIn(q, at, &length, 4);
    at = (at + 1) % q->size;
    copyIn(q, at, data, length);
    q->wr = (q->wr + kHeaderWords + wordsFor(length)) % q->size;
    return HLIB_OK;
}

HLIB_EXTERN_C uint32 vsock_udpQueueGet(vsock_udp_queue* q, void* buffer, uint32 length, netc_endpoint* from)
{
    if (q->rd == q->wr) return VSOCK_E_NODATA;
    uint32 at = (q->rd + kHeaderWords - 1) % q->size;
    uint32 stored;
    copyOut(q, at, &stored, 4);
    uint32 next = (q->rd + kHeaderWords + wordsFor(stored)) % q->size;
    if (stored > length) {
        q->rd = next;
        return VSOCK_E_BOVR;
    }
    if (from != nullptr) copyOut(q, q->rd, from, sizeof(*from));
    copyOut(q, (at + 1) % q->size, buffer, stored);
    q->rd = next;
    return stored;
}
