/*
 * Checks the meter client with hand-built datagrams and with ones a real HMDPServer sends over
 * loopback, by comparing the blocks its accessor receives. Some tests hand bytes straight to
 * readDatagram; the others go through UDP sockets, so they wait for the arrival callback before
 * they call receive(). Filler is the server's data source, and its count of completed sends paces
 * the ring test. Arrival and send counts are running totals, so a later wait in the same test
 * names the sum so far.
 */
#include "hlib_TestHooks.h"
#include "hmdp_Client.h"
#include "hmdp_Server.h"
#include "hmdp_TestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using namespace hmdp_test;
using HMDP::HMDPClient;

namespace {

class HmdpClientTest : public SocketFixture {};

}  // namespace

TEST_F(HmdpClientTest, OneBlockDatagram) {
    HMDPClient client;
    ASSERT_NE(0, open(client));
    const Bytes values = {1, 2, 3, 4, 5, 6, 7, 8};
    // 20 bytes of packet header, 8 of block header and 8 one-byte values make the 36 checked
    // below.
    const Bytes datagram = cat({packetHeader(), block(0x20, 0x10, 8, values)});
    ASSERT_EQ(36u, datagram.size());
    EXPECT_EQ(0u, client.readDatagram(datagram.data(), static_cast<unsigned>(datagram.size())));
    ASSERT_EQ(1u, accessor.blocks.size());
    EXPECT_EQ(0x10u, accessor.blocks[0].offset);
    EXPECT_EQ(8u, accessor.blocks[0].count);
    // The last four bytes are the offset 0x0010 and the count 0x0008, high byte first.
    EXPECT_EQ((Bytes{0x20, 0x41, 0x9C, 0x42, 0x00, 0x10, 0x00, 0x08}), accessor.blocks[0].header);
    EXPECT_EQ(values, accessor.blocks[0].values);
}

// Each case: a datagram and the blocks (by offset) the accessor must have seen, refused or not.
TEST_F(HmdpClientTest, DatagramChecks) {
    // Builds an extended area: a two-byte length, high byte first, two zero bytes and then filler.
    // The length counts its own four bytes, so six goes with two bytes of filler and 1024 with
    // 1020.
    auto ext = [](unsigned length, size_t dataBytes) {
        return cat({{static_cast<unsigned char>(length >> 8), static_cast<unsigned char>(length), 0, 0},
                    Bytes(dataBytes, 0x5A)});
    };
    const Bytes two = {9, 9};
    const Bytes header = packetHeader();
    // The header without its first four bytes, for the case that puts a different magic in front.
    const Bytes afterMagic(header.begin() + 4, header.end());
    struct Case {
        const char* name;
        Bytes datagram;
        bool accepted;
        std::vector<unsigned> offsets;
    };
    // In a block's first byte, 0x80 announces another block and 0x40 an extended area. Blocks are
    // handed over as they are read, so a datagram refused at its second block has still delivered
    // the first: offset 1 is expected in those refused cases. Format 6 takes two bytes for a
    // value, which is why a count of 1 fits the two bytes there, while format 0 with a count of 3
    // runs past them. The 1025 case carries all its bytes, so it is the length limit that refuses
    // it.
    const std::vector<Case> cases = {
        {"header without blocks", packetHeader(), false, {}},
        {"shorter than a header", Bytes(header.begin(), header.end() - 1), false, {}},
        {"wrong magic", cat({{'H', 'M', 'D', 'Q'}, afterMagic, block(0x20, 1, 2, two)}), false, {}},
        {"other identity", cat({packetHeader({'P', 'R', 'O', 'C'}, {0x7F, 0, 0, 3, 0, 0, 0, 0}), block(0x20, 1, 2, two)}), false, {}},
        {"code PRO with a fourth byte 0x00", cat({packetHeader({'P', 'R', 'O', 0}), block(0x20, 1, 2, two)}), false, {}},
        {"other fourth character", cat({packetHeader({'P', 'R', 'O', 'X'}), block(0x20, 1, 2, two)}), false, {}},
        {"two blocks, the first with bit 7", cat({packetHeader(), block(0xA0, 1, 2, two), block(0x24, 0x300, 1, two)}), true, {1, 0x300}},
        {"bit 7 on the last block", cat({packetHeader(), block(0xA0, 1, 2, two)}), false, {1}},
        {"values beyond the end", cat({packetHeader(), block(0xA0, 1, 2, two), block(0x20, 2, 3, two)}), false, {1}},
        {"format 8", cat({packetHeader(), block(0xA0, 1, 2, two), block(0x28, 2, 2, two)}), false, {1}},
        {"two-byte format", cat({packetHeader(), block(0x26, 7, 1, two)}), true, {7}},
        {"extended area", cat({packetHeader(), block(0x60, 4, 2, cat({ext(6, 2), two}))}), true, {4}},
        {"extended length 1024", cat({packetHeader(), block(0x60, 4, 1, cat({ext(1024, 1020), {1}}))}), true, {4}},
        {"extended length 1025", cat({packetHeader(), block(0x60, 4, 1, cat({ext(1025, 1021), {1}}))}), false, {}},
        {"extended bit 15 is ignored", cat({packetHeader(), block(0x60, 4, 1, cat({ext(0x8006, 2), {1}}))}), true, {4}},
        {"area ending at the end", cat({packetHeader(), block(0x60, 4, 0, ext(6, 2))}), false, {}},
        {"area length cut off", cat({packetHeader(), block(0x60, 4, 0, {0})}), false, {}},
        {"block header cut off", cat({packetHeader(), Bytes{0x20, 0x41, 0x9C}}), false, {}},
        {"empty block", cat({packetHeader(), block(0x20, 5, 0, {})}), true, {5}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HMDPClient client;
        // The accessor belongs to the fixture and outlives each client, so blocks of the previous
        // case have to go first.
        accessor.blocks.clear();
        ASSERT_NE(0, open(client));
        EXPECT_EQ(c.accepted ? 0u : 0x80000000u, client.readDatagram(c.datagram.data(), static_cast<unsigned>(c.datagram.size())));
        std::vector<unsigned> offsets;
        for (const Block& b : accessor.blocks) offsets.push_back(b.offset);
        EXPECT_EQ(c.offsets, offsets);
    }
}

// All four code bytes are compared, with a shorter expected code filled up with zeros. "PRO"
// therefore takes a zero fourth byte but not 'C', and "P" refuses an 'X' in the fourth place even
// though zeros stand before it.
TEST_F(HmdpClientTest, ExpectedCodes) {
    struct Case {
        const char* expected;
        Bytes sent;
        bool accepted;
    };
    const Case cases[] = {
        {"PROC", {'P', 'R', 'O', 'C'}, true}, {"PROC", {'P', 'R', 'O', 0}, false}, {"PRO", {'P', 'R', 'O', 0}, true},
        {"PRO", {'P', 'R', 'O', 'C'}, false}, {"", {0, 0, 0, 0}, true},          {"P", {'P', 0, 0, 'X'}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected);
        HMDPClient client;
        ASSERT_NE(0, open(client, unitId(), c.expected));
        const Bytes d = cat({packetHeader(c.sent), block(0x20, 0, 1, {1})});
        EXPECT_EQ(c.accepted ? 0u : 0x80000000u, client.readDatagram(d.data(), static_cast<unsigned>(d.size())));
    }
}

TEST_F(HmdpClientTest, InitializeAndFinalize) {
    // Only this test's own breaks count, whatever ran before it.
    hlib_test::resetHooks();
    HMDPClient client;
    EXPECT_EQ(0x80000000u, client.finalize());
    EXPECT_EQ(0x80000000u, client.initialize(accessor, callback, nullptr, unitId(), "PROC", "127.0.0.1", 0));
    EXPECT_EQ(0x80000000u, client.initialize(accessor, callback, "127.0.0.1", unitId(), nullptr, "127.0.0.1", 0));
    EXPECT_EQ(0x80000000u, client.initialize(accessor, callback, "not an address", unitId(), "PROC", "127.0.0.1", 0));
    const uint16_t port = open(client);
    ASSERT_NE(0, port);
    // The port is taken: a second client cannot have it.
    HMDPClient other;
    EXPECT_EQ(0x80000000u, other.initialize(accessor, callback, "127.0.0.1", unitId(), "PROC", "127.0.0.1", port));
    EXPECT_EQ(0u, client.finalize());
    // Succeeds only if finalize() gave the port back and the refused attempt above left this
    // client fit for another try.
    EXPECT_EQ(0u, other.initialize(accessor, callback, "127.0.0.1", unitId(), "PROC", "127.0.0.1", port));
    EXPECT_TRUE(hlib_test::debugBreaks().empty());

    netc_addr a{};
    a.family = NETC_AF_INET;
    // Both sides of each bound: 223 and 240 are outside the IPv4 multicast range, 224 and 239 are
    // its first and last leading bytes.
    for (unsigned first : {223u, 224u, 239u, 240u}) {
        a.addr[0] = static_cast<unsigned char>(first);
        EXPECT_EQ(first >= 224 && first <= 239, HMDPClient::IsMulticastAddr(a)) << first;
    }
}

// Datagrams from any host: one that is refused, or too long for the buffer, does not keep the
// ones behind it waiting.
TEST_F(HmdpClientTest, RefusedDatagramsDoNotStopThePass) {
    HMDPClient client;
    const uint16_t port = open(client);
    ASSERT_NE(0, port);
    const Bytes good = cat({packetHeader(), block(0x20, 0x10, 2, {7, 7})});
    // The block claims nine values but carries two, so it reaches beyond the end of the datagram.
    const Bytes bad = cat({packetHeader(), block(0x20, 0x11, 9, {7, 7})});
    ASSERT_TRUE(sendTo(port, bad));
    ASSERT_TRUE(sendTo(port, Bytes(1500, 0x48)));
    ASSERT_TRUE(sendTo(port, cat({packetHeader({'X', 'X', 'X', 'X'}), block(0x20, 0x12, 2, {7, 7})})));
    ASSERT_TRUE(sendTo(port, good));
    ASSERT_TRUE(callback.waitFor(4));
    // One call takes all four datagrams. The failure code tells that some were refused, yet the
    // good one sent last has been delivered.
    EXPECT_EQ(0x80000000u, client.receive());
    ASSERT_EQ(1u, accessor.blocks.size());
    EXPECT_EQ(0x10u, accessor.blocks[0].offset);
    EXPECT_EQ(0u, client.receive());  // nothing left

    ASSERT_TRUE(sendTo(port, good));
    ASSERT_TRUE(callback.waitFor(5));
    EXPECT_EQ(0u, client.receive());
    // The list was not cleared in between, so this is one block from each of the two passes.
    EXPECT_EQ(2u, accessor.blocks.size());
}

namespace {

// Fills every meter with count one-byte values, its offset as the value.
class Filler : public HMDP::IServerMeterDataAccessor {
public:
    // The cast turns a result with its top bit set into a negative number, which is how run()
    // recognises a failed fill. fills needs no lock, as run() calls this on the test's own thread.
    int32 fillMeter(HMDP::IMeterBuffer& buffer, const HMDP::MeterId& id, unsigned offset, unsigned count) override {
        const Bytes values(count, static_cast<unsigned char>(offset));
        ++fills;
        return static_cast<int32>(buffer.addBlock(0, id, values.data(), offset, count, true));
    }
    // Can be called from the socket layer's polling task, through the server's socketEvent, while
    // the test thread waits; hence the mutex around sent.
    uint32 onMeterSent(unsigned) override {
        std::lock_guard<std::mutex> lock(mutex);
        ++sent;
        cv.notify_all();
        return 0;
    }
    // Waits until n sends in total are done, not n more; false after 20 seconds, so a lost
    // completion fails the test instead of hanging it.
    bool waitSent(int n) {
        std::unique_lock<std::mutex> lock(mutex);
        return cv.wait_for(lock, std::chrono::seconds(20), [&] { return sent >= n; });
    }
    int fills = 0;
    std::mutex mutex;
    std::condition_variable cv;
    int sent = 0;
};

// Another process can take the free port between the query and the bind, so up to 50 ports are
// tried; 0 means that none worked.
uint16_t openServer(HMDP::HMDPServer& server, Filler& filler, const HMDP::SendProductId& id, const char* code,
                    uint16_t destination) {
    for (int i = 0; i < 50; ++i) {
        const uint16_t port = freeUdpPort();
        if (port != 0 && server.initialize(filler, "127.0.0.1", id, code, "127.0.0.1", port, destination, 60) == 0)
            return port;
    }
    return 0;
}

}  // namespace

TEST_F(HmdpClientTest, ServerToClientOverLoopback) {
    struct Case {
        const char* name;
        HMDP::SendProductId id;
        const char* code;
        bool delivered;
    };
    const Case cases[] = {
        {"matching", unitId(), "PROC", true},
        {"wrong identity", HMDP::SendProductId(0x7F, 0, 0, 1, 0, 0, 0, 0), "PROC", false},
        {"wrong code", unitId(), "PRO", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HMDPClient client;
        accessor.blocks.clear();
        // A new counter for each case, so that waitFor(1) can't be satisfied by the datagram of
        // the case before.
        CountingCallback arrivals;
        uint16_t port = 0;
        for (int i = 0; i < 50 && port == 0; ++i) {
            const uint16_t p = freeUdpPort();
            if (client.initialize(accessor, arrivals, "127.0.0.1", unitId(), "PROC", "127.0.0.1", p) == 0) port = p;
        }
        ASSERT_NE(0, port);
        HMDP::HMDPServer server;
        Filler filler;
        ASSERT_NE(0, openServer(server, filler, c.id, c.code, port));
        // Interval 0 makes the meter due at the first run. Filler repeats the offset as the value,
        // so eight bytes of 0x10 are expected; the id bytes 0x42, 0x9C, 0x41 appear in reverse
        // order in the block header.
        ASSERT_EQ(0u, server.startMeter(HMDP::MeterId(0x42, 0x9C, 0x41), 0, 0x10, 8));
        ASSERT_EQ(0u, server.run(HMDP::HMDPServer::kRunFill));
        EXPECT_EQ(1, filler.fills);
        ASSERT_TRUE(filler.waitSent(1));
        // The datagram arrives in the refused cases too; it is receive() that turns it away, so an
        // empty block list is not just a lost datagram.
        ASSERT_TRUE(arrivals.waitFor(1));
        EXPECT_EQ(c.delivered ? 0u : 0x80000000u, client.receive());
        if (c.delivered) {
            ASSERT_EQ(1u, accessor.blocks.size());
            EXPECT_EQ((Bytes{0x20, 0x41, 0x9C, 0x42, 0x00, 0x10, 0x00, 0x08}), accessor.blocks[0].header);
            EXPECT_EQ(Bytes(8, 0x10), accessor.blocks[0].values);
        } else {
            EXPECT_TRUE(accessor.blocks.empty());
        }
    }
}

// A datagram of 150 one-byte blocks, as large as the builder makes them, read back whole.
TEST_F(HmdpClientTest, ManySmallBlocksRoundTrip) {
    HMDP::MeterBuffer buffer;
    ASSERT_EQ(0u, buffer.initialize(unitId(), "PROC", HMDP::kMaxDatagramSize));
    // Offset and value both carry i, which would show a lost or swapped block. The formats 0 to 3
    // all take one byte for a value.
    for (unsigned i = 0; i < 150; ++i) {
        const unsigned char value = static_cast<unsigned char>(i);
        ASSERT_EQ(0u, buffer.addBlock(i % 4, HMDP::MeterId(1, 2, 3), &value, i, 1, true)) << i;
    }
    EXPECT_EQ(150u, buffer.blockCount());
    // Each block is 8 bytes of header and one value: 20 + 150 * 9 = 1370.
    EXPECT_EQ(20u + 150u * 9u, buffer.length());
    HMDPClient client;
    ASSERT_NE(0, open(client));
    EXPECT_EQ(0u, client.readDatagram(buffer.data(), buffer.length()));
    ASSERT_EQ(150u, accessor.blocks.size());
    for (unsigned i = 0; i < 150; ++i) {
        EXPECT_EQ(i, accessor.blocks[i].offset);
        EXPECT_EQ(Bytes{static_cast<unsigned char>(i)}, accessor.blocks[i].values);
        // Bit 7 says that another block follows, so it is set on blocks 0 to 148 and clear on 149.
        EXPECT_EQ(i < 149, (accessor.blocks[i].header[0] & 0x80) != 0);
    }
}

TEST_F(HmdpClientTest, ServerRingIndexesWrap) {
    HMDPClient client;
    const uint16_t port = open(client);
    ASSERT_NE(0, port);
    HMDP::HMDPServer server;
    Filler filler;
    ASSERT_NE(0, openServer(server, filler, unitId(), "PROC", port));
    ASSERT_EQ(0u, server.startMeter(HMDP::MeterId(1, 0, 0), 0, 0, 4));
    ASSERT_EQ(0u, server.run(HMDP::HMDPServer::kRunFill));
    // The fill index has moved on to slot 1, while the send index stays at 0 until run() is told
    // that the send completed.
    EXPECT_EQ(1u, server.fillIndex());
    EXPECT_EQ(0u, server.sendIndex());
    EXPECT_EQ(HMDP::HMDP_BLOCKED, server.sendMeter(0));  // until the send completes
    for (int k = 2; k <= 23; ++k) {
        // kRunSent releases the slot at the send index, so the completion of the previous datagram
        // has to be in first.
        ASSERT_TRUE(filler.waitSent(k - 1));
        ASSERT_EQ(0u, server.run(HMDP::HMDPServer::kRunSent | HMDP::HMDPServer::kRunFill));
        // One datagram goes out in each run. At k = 10 the fill index is back at 0 with the send
        // index at 9; after the last run, k = 23, they are 3 and 2.
        EXPECT_EQ(static_cast<unsigned>(k % 10), server.fillIndex()) << k;
        EXPECT_EQ(static_cast<unsigned>((k - 1) % 10), server.sendIndex()) << k;
    }
    ASSERT_TRUE(callback.waitFor(23));
    // A single pass reads all 23 waiting datagrams, one block each.
    EXPECT_EQ(0u, client.receive());
    EXPECT_EQ(23u, accessor.blocks.size());

    // A meter with no values is never filled; a stopped one neither.
    filler.fills = 0;
    // The zero count keeps this meter pending at each run without a call to the accessor.
    ASSERT_EQ(0u, server.startMeter(HMDP::MeterId(2, 0, 0), 0, 0, 0));
    ASSERT_EQ(0u, server.stopMeter(HMDP::MeterId(1, 0, 0)));
    ASSERT_TRUE(filler.waitSent(23));
    ASSERT_EQ(0u, server.run(HMDP::HMDPServer::kRunSent | HMDP::HMDPServer::kRunFill));
    EXPECT_EQ(0, filler.fills);

    EXPECT_EQ(0u, server.incWritePointer(false));
    EXPECT_EQ(0u, server.finalize());
    EXPECT_EQ(0x80000000u, server.run(HMDP::HMDPServer::kRunFill));
    EXPECT_EQ(0x80000000u, server.startMeter(HMDP::MeterId(1, 0, 0), 0, 0, 4));
}

// Clients and servers made at the same moment on several threads share the one map of each
// kind, whose semaphore the first of them creates.
TEST_F(HmdpClientTest, ConstructedOnSeveralThreadsAtOnce) {
    std::vector<std::thread> threads;
    std::atomic<int> opened{0};
    for (int t = 0; t < 6; ++t) {
        threads.emplace_back([&] {
            // The server is only constructed, which is enough to create its semaphore; its
            // destructor then finds nothing to close.
            HMDPClient client;
            HMDP::HMDPServer server;
            RecordingAccessor records;
            CountingCallback calls;
            // Two threads may be offered the same free port, and the loser tries again. The break
            // lets each thread count once, which gives the six expected below.
            for (int i = 0; i < 20; ++i) {
                if (client.initialize(records, calls, "127.0.0.1", unitId(), "PROC", "127.0.0.1", freeUdpPort()) == 0) {
                    ++opened;
                    break;
                }
            }
        });
    }
    for (std::thread& t : threads) t.join();
    EXPECT_EQ(6, opened.load());
    uint16 id = 0;
    // A look-up by name succeeds only if the semaphore was really created under that name.
    EXPECT_EQ(0u, oswrap_VinqSem(&id, "HMDPClient"));
    EXPECT_EQ(0u, oswrap_VinqSem(&id, "HMDPServer"));
}
