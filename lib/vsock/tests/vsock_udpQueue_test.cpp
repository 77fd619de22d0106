// The per-socket datagram ring.
#include <gtest/gtest.h>
#include <string.h>

#include <vector>

#include "vsock_udpQueue.h"

namespace {

// Zeroes the whole struct first because the order test compares endpoints with memcmp, which also
// sees padding and unused address bytes.
netc_endpoint sender(uint16 port)
{
    netc_endpoint e;
    memset(&e, 0, sizeof(e));
    e.port = port;
    e.addr.family = NETC_AF_INET;
    e.addr.addr[0] = 127;
    e.addr.addr[3] = 1;
    return e;
}

class UdpQueue : public ::testing::Test {
protected:
    // gtest builds a new fixture object for each test and q has no initializer here, so this clear
    // is what gives every test an empty queue on the default ring.
    void SetUp() override { vsock_udpQueueClear(&q); }
    vsock_udp_queue q;
};

TEST_F(UdpQueue, KeepsOrderSenderAndBytesAcrossTheWrap)
{
    // Datagrams of uneven lengths so that headers and bodies straddle the end of the ring.
    uint8 out[2048];
    uint32 seq = 0;
    // One round takes 9 + 520 + 92 + 8 + 9 = 638 words, so 50 rounds push 31,900 words through a
    // ring with 2047 usable ones.
    for (int round = 0; round < 50; ++round) {
        for (uint32 len : {1u, 2047u, 333u, 0u, 4u}) {
            // The extra byte keeps data() pointing at real storage when len is 0.
            std::vector<uint8> data(len + 1);
            // The pattern shifts with seq, so bytes left over from an earlier datagram would not
            // match.
            for (uint32 i = 0; i < len; ++i) data[i] = (uint8)(seq + i);
            netc_endpoint from = sender((uint16)seq);
            ASSERT_EQ(HLIB_OK, vsock_udpQueuePut(&q, &from, data.data(), len));
            netc_endpoint got;
            ASSERT_EQ(len, vsock_udpQueueGet(&q, out, sizeof(out), &got));
            EXPECT_EQ(0, memcmp(&got, &from, sizeof(got)));
            EXPECT_EQ(0, memcmp(out, data.data(), len));
            ++seq;
        }
    }
    EXPECT_EQ(VSOCK_E_NODATA, vsock_udpQueueGet(&q, out, sizeof(out), nullptr));
}

TEST_F(UdpQueue, RefusesWhatDoesNotFitButTakesASmallerOne)
{
    // 2047 usable words: three datagrams of 2000 bytes take 3 * (500 + 8) = 1524 words.
    static uint8 data[2048];
    netc_endpoint from = sender(1);
    for (int i = 0; i < 3; ++i) ASSERT_EQ(HLIB_OK, vsock_udpQueuePut(&q, &from, data, 2000));
    // 523 words free: 2048 bytes need 520.
    EXPECT_EQ(HLIB_OK, vsock_udpQueuePut(&q, &from, data, 2048));
    // 3 free: a 1-byte datagram needs 9.
    EXPECT_EQ(VSOCK_E_RES, vsock_udpQueuePut(&q, &from, data, 1));
    uint8 out[2048];
    // The oldest datagram leaves first and gives back its 508 words; with the 3 left over, 511 are
    // free and the 9-word datagram now fits.
    EXPECT_EQ(2000u, vsock_udpQueueGet(&q, out, sizeof(out), nullptr));
    EXPECT_EQ(HLIB_OK, vsock_udpQueuePut(&q, &from, data, 1));
}

TEST_F(UdpQueue, ExactFitBoundary)
{
    // Free = 2047 words; a datagram needs ceil(n/4) + 8 of them.
    static uint8 data[8192];
    netc_endpoint from = sender(1);
    // 8157 bytes round up to 2040 words, and with the 8 extra that is 2048, one too many; 8156
    // bytes take exactly 2047.
    EXPECT_EQ(VSOCK_E_RES, vsock_udpQueuePut(&q, &from, data, (2047 - 8) * 4 + 1));
    EXPECT_EQ(HLIB_OK, vsock_udpQueuePut(&q, &from, data, (2047 - 8) * 4));
    // Even an empty datagram needs its 8 words, so a full ring refuses it.
    EXPECT_EQ(VSOCK_E_RES, vsock_udpQueuePut(&q, &from, data, 0));
}

TEST_F(UdpQueue, AnOwnersRingHoldsItsOwnSizeKeepsOrderAcrossItsWrapAndClearGivesTheDefaultBack)
{
    static uint32 ring[VSOCK_UDP_LARGE_QUEUE_WORDS];
    static uint8 data[VSOCK_UDP_LARGE_QUEUE_WORDS * 4];
    vsock_udpQueueUseRing(&q, ring, VSOCK_UDP_LARGE_QUEUE_WORDS);
    netc_endpoint from = sender(3);
    // One word is always kept free; a datagram needs ceil(n/4) + 8 words.
    const uint32 most = (VSOCK_UDP_LARGE_QUEUE_WORDS - 1 - 8) * 4;
    EXPECT_EQ(VSOCK_E_RES, vsock_udpQueuePut(&q, &from, data, most + 1));
    ASSERT_EQ(HLIB_OK, vsock_udpQueuePut(&q, &from, data, most));
    EXPECT_FALSE(vsock_udpQueueHasRoom(&q, 0));
    static uint8 out[VSOCK_UDP_LARGE_QUEUE_WORDS * 4];
    ASSERT_EQ(most, vsock_udpQueueGet(&q, out, sizeof(out), nullptr));

    // Small datagrams, many more than the default ring holds, wrapping the large one twice.
    uint32 put = 0, got = 0;
    // Each 4-byte datagram takes 9 words, so the W / 4 puts required for a ring of W words write
    // at least 2.25 W.
    while (put < 3 * VSOCK_UDP_LARGE_QUEUE_WORDS / 12) {
        while (vsock_udpQueuePut(&q, &from, &put, sizeof put) == HLIB_OK) ++put;
        // Taking out 500 at a time frees 4500 words for the next fill, and got checks that the
        // numbers continue without a gap.
        for (int i = 0; i < 500; ++i) {
            uint32 v = 0;
            ASSERT_EQ(sizeof v, vsock_udpQueueGet(&q, &v, sizeof v, nullptr));
            ASSERT_EQ(got++, v);
        }
    }
    EXPECT_GT(put - got, (uint32)VSOCK_UDP_QUEUE_WORDS / 12) << "held no more than the default ring";

    // Datagrams are still queued here: the clear must discard them as well as return to the
    // default ring, whose 8156-byte limit is checked below.
    vsock_udpQueueClear(&q);
    EXPECT_EQ(VSOCK_E_NODATA, vsock_udpQueueGet(&q, out, sizeof(out), nullptr));
    EXPECT_EQ(VSOCK_E_RES, vsock_udpQueuePut(&q, &from, data, (2047 - 8) * 4 + 1));
    EXPECT_EQ(HLIB_OK, vsock_udpQueuePut(&q, &from, data, (2047 - 8) * 4));
}

TEST_F(UdpQueue, ShortBufferDropsTheDatagramOnceAndThenDeliversTheNext)
{
    netc_endpoint from = sender(7);
    uint8 big[100] = {}, small[3] = {1, 2, 3};
    ASSERT_EQ(HLIB_OK, vsock_udpQueuePut(&q, &from, big, sizeof(big)));
    ASSERT_EQ(HLIB_OK, vsock_udpQueuePut(&q, &from, small, sizeof(small)));
    uint8 out[10];
    // The datagram is removed although nothing was delivered, so a retry with a larger buffer
    // would get the next one instead.
    EXPECT_EQ(VSOCK_E_BOVR, vsock_udpQueueGet(&q, out, sizeof(out), nullptr));
    EXPECT_EQ(3u, vsock_udpQueueGet(&q, out, sizeof(out), nullptr));
    EXPECT_EQ(0, memcmp(out, small, 3));
    EXPECT_EQ(VSOCK_E_NODATA, vsock_udpQueueGet(&q, out, sizeof(out), nullptr));
}

}  // namespace
