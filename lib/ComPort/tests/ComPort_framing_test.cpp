// Frame building and extraction, the byte queue, the send ring and the converter control frames.
#include "CQueBuf.h"
#include "ComPortFactory.h"
#include "ComPortMac.h"
#include "ComPortSendRing.h"
#include "ComPort_test_util.h"
#include "hlib_TestHooks.h"
#include "u2s_handler.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

using comport_test::Bytes;
using comport_test::ExactBuffer;

namespace {

// Feeds bytes through the queue, the frame handlers and the send ring, and compares the results
// with frames worked out by hand, without opening a device. The frames share one layout: 0x55 0x32
// 0x53, a port byte, a big-endian 16-bit length, the payload and a checksum. The length counts the
// payload plus the checksum byte. Several tests build on state left by their earlier steps, so the
// order of calls inside a test matters.
TEST(CQueBuf, HoldsAtMost8191BytesAndRefusesWhole) {
    CQueBuf q(10000, 32);
    Bytes block(8191, 0x5A);
    EXPECT_TRUE(q.Que(block.data(), 8191));
    EXPECT_EQ(q.GetQueCount(), 8191u);
    const unsigned char one = 1;
    EXPECT_FALSE(q.Que(&one, 1));
    EXPECT_EQ(q.GetQueCount(), 8191u);

    Bytes out(8192);
    int count = 0;
    EXPECT_TRUE(q.Deque(out.data(), count, 8186)); // 5 left free after this: 8186 + 5 queued
    EXPECT_EQ(count, 8186);
    Bytes ten(10, 7);
    EXPECT_TRUE(q.Que(ten.data(), 5)); // now 10 queued, 8181 free
    // One byte more than the 8181 free. The refusal must leave the 10 queued bytes alone, with no
    // partial write.
    Bytes big(8182, 1);
    EXPECT_FALSE(q.Que(big.data(), 8182));
    EXPECT_EQ(q.GetQueCount(), 10u);
    // Zero and negative sizes count as success and queue nothing; with size zero even a null
    // pointer is accepted.
    EXPECT_TRUE(q.Que(nullptr, 0));
    EXPECT_TRUE(q.Que(ten.data(), -3));
    EXPECT_EQ(q.GetQueCount(), 10u);
}

TEST(CQueBuf, PositionsWrapAndContentsDoNotConsume) {
    // Zero constructor arguments still give a queue that takes 700 bytes, just as 10000 above did
    // not lift the limit over 8191.
    CQueBuf q(0, 0);
    // Both counters wrap at 256. As 700 is not a multiple of 256, each round starts on a different
    // value (0, then 188), so stale bytes from the round before would show up.
    unsigned char next = 0;
    unsigned char expect = 0;
    Bytes chunk(700);
    Bytes out(8192);
    for (int round = 0; round < 40; ++round) { // 28000 bytes: the positions wrap three times
        for (auto& b : chunk) {
            b = next++;
        }
        ASSERT_TRUE(q.Que(chunk.data(), static_cast<int>(chunk.size())));
        int count = 0;
        // Reading the contents copies three bytes but leaves the count at 700, and expect is not
        // advanced until the real Deque below.
        ASSERT_TRUE(q.GetQueContents(out.data(), count, 3));
        EXPECT_EQ(count, 3);
        EXPECT_EQ(out[0], expect);
        EXPECT_EQ(q.GetQueCount(), 700u);
        ASSERT_TRUE(q.Deque(out.data(), count));
        ASSERT_EQ(count, 700);
        for (int i = 0; i < count; ++i) {
            ASSERT_EQ(out[i], expect++) << "round " << round << " byte " << i;
        }
    }
    // Starts at 5 to show that a failed Deque writes 0. On an empty queue a request for a set
    // number of bytes fails, while one without a size succeeds with a count of 0.
    int count = 5;
    EXPECT_FALSE(q.Deque(out.data(), count, 4));
    EXPECT_EQ(count, 0);
    EXPECT_TRUE(q.Deque(out.data(), count));
    EXPECT_EQ(count, 0);
    EXPECT_FALSE(q.GetQueContents(out.data(), count, 4));
}

TEST(U2sHandler, CheckSumAndCompare) {
    const struct {
        Bytes in;
        unsigned char sum;
    } cases[] = {
        {{}, 0x00}, {{0x01, 0x02, 0x03}, 0xFA}, {{0x0A, 0x0B}, 0xEB}, {{0x80, 0x80}, 0x00}, {{0xFF}, 0x01}};
    // The checksum is the two's complement of the byte sum, so data plus checksum adds up to 0
    // modulo 256: 1 + 2 + 3 = 6 gives 0xFA, and 0x80 + 0x80 wraps to 0 and gives 0.
    for (const auto& c : cases) {
        ExactBuffer b(c.in);
        EXPECT_EQ(u2s_handler::calcCheckSum(b.data(), c.in.size()), c.sum);
    }
    const unsigned char a[] = {1, 2, 3, 4};
    const unsigned char b[] = {1, 2, 3, 5};
    // The result is 0 for equal and 1 for different, with no ordering. The arrays differ in the
    // fourth byte, so comparing three finds them equal, as does comparing none.
    EXPECT_EQ(u2s_handler::stringComp(a, b, 3), 0u);
    EXPECT_EQ(u2s_handler::stringComp(a, b, 4), 1u);
    EXPECT_EQ(u2s_handler::stringComp(a, b, 0), 0u);
}

TEST(U2sComHandler, ExchangePacketToU2S) {
    const struct {
        Bytes payload;
        unsigned short roomExtra; // room = payload + 7 - roomExtra
        unsigned char port;
        unsigned int rc;
        // Three payload bytes give the length 00 04, because the checksum is counted too; an empty
        // payload gives 00 01 and a checksum of 00.
        Bytes frame;
    } cases[] = {
        {{}, 0, 9, 0, {0x55, 0x32, 0x53, 0x09, 0x00, 0x01, 0x00}},
        {{0x01, 0x02, 0x03}, 0, 3, 0, {0x55, 0x32, 0x53, 0x03, 0x00, 0x04, 0x01, 0x02, 0x03, 0xFA}},
        {{0x01, 0x02, 0x03}, 1, 3, COMPORT::kComPortNoRoom, {}},
        {{}, 1, 3, COMPORT::kComPortNoRoom, {}},
    };
    COMPORT::u2s_ComHandler h;
    for (const auto& c : cases) {
        ExactBuffer in(c.payload);
        const unsigned short room = static_cast<unsigned short>(c.payload.size() + 7 - c.roomExtra);
        // The four spare bytes lie beyond the room passed in. For three payload bytes the frame
        // fills all 10 bytes of room, so out[10] must still be 0xEE.
        Bytes out(room + 4, 0xEE);
        // A marker value: a refused call must leave the caller's length untouched.
        unsigned short frameLength = 0xBEEF;
        EXPECT_EQ(h.exchangePacketToU2S(in.data(), static_cast<unsigned short>(c.payload.size()), out.data(),
                                        room, &frameLength, c.port),
                  c.rc);
        if (c.rc == 0) {
            EXPECT_EQ(frameLength, c.frame.size());
            EXPECT_EQ(Bytes(out.begin(), out.begin() + c.frame.size()), c.frame);
            EXPECT_EQ(out[c.frame.size()], 0xEE);
        } else {
            EXPECT_EQ(frameLength, 0xBEEF);
        }
    }
    // A length field of 65536 does not fit its 16 bits.
    ExactBuffer big(Bytes(65535, 1));
    Bytes out(65535);
    unsigned short frameLength = 0;
    EXPECT_EQ(h.exchangePacketToU2S(big.data(), 65535, out.data(), 65535, &frameLength, 3),
              COMPORT::kComPortNoRoom);
    // 65528 + 7 = 65535 is the largest frame whose size still fits the unsigned short frameLength.
    EXPECT_EQ(h.exchangePacketToU2S(big.data(), 65528, out.data(), 65535, &frameLength, 3), 0u);
    EXPECT_EQ(frameLength, 65535);
}

TEST(U2sComHandler, ExchangePacketToRaw) {
    const Bytes noise = {0x01, 0x02, 0x03, 0x04, 0x05, 0x06};
    const Bytes frameA = {0x55, 0x32, 0x53, 0x03, 0x00, 0x03, 0x0A, 0x0B, 0xEB};
    const Bytes frameB = {0x55, 0x32, 0x53, 0x02, 0x00, 0x02, 0x0C, 0xF4};
    auto cat = [](std::initializer_list<Bytes> parts) {
        Bytes all;
        for (const auto& p : parts) {
            all.insert(all.end(), p.begin(), p.end());
        }
        return all;
    };
    Bytes badB = frameB;
    // 0x0C + 0xF4 = 0x100, so 0xF4 is the right checksum and 0xF5 breaks it by one.
    badB[7] = 0xF5;
    const struct {
        const char* name;
        Bytes in;
        unsigned short roomLess; // room = in.size() - roomLess
        unsigned int rc;
        // Payloads of successive frames are joined, so frames A and B give 2 + 1 = 3 bytes. One
        // bad checksum brings the length to 0 for the whole call, even though frame A was good,
        // and the return code stays 0.
        unsigned short outLength;
        Bytes out;
        // The port of the last header read. In "frame past the end" it becomes 4 although that
        // frame claims 9 bytes, has one, and adds no payload.
        int port; // -1: untouched
    } cases[] = {
        {"under seven bytes", {0x55, 0x32, 0x53, 0x01, 0x00, 0x01}, 0, 0, 0, {}, -1},
        {"input above room", frameA, 1, COMPORT::kComPortFail, 0, {}, -1},
        {"two frames", cat({frameA, frameB}), 0, 0, 3, {0x0A, 0x0B, 0x0C, 0x00}, 2},
        {"bad checksum", cat({frameA, badB}), 0, 0, 0, {0x0A, 0x0B, 0x0C, 0x00}, 2},
        {"lone U at the end", cat({noise, frameA, {0x55}}), 0, 0, 2, {0x0A, 0x0B}, 3},
        {"frame past the end",
         cat({frameA, {0x55, 0x32, 0x53, 0x04, 0x00, 0x09, 0x01}}),
         0,
         0,
         2,
         {0x0A, 0x0B},
         4},
        {"no header at all", {1, 2, 3, 4, 5, 6, 7, 8}, 0, 0, 0, {}, -1},
        {"empty length then frame",
         cat({{0x55, 0x32, 0x53, 0x01, 0x00, 0x00}, frameB}),
         0,
         0,
         1,
         {0x0C, 0x00},
         2},
    };
    COMPORT::u2s_ComHandler h;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ExactBuffer in(c.in);
        const unsigned short room = static_cast<unsigned short>(c.in.size() - c.roomLess);
        ExactBuffer out(Bytes(room, 0xEE));
        // Unlike exchangePacketToU2S, this call sets the length to 0 even when it fails, so the
        // marker must be gone in each case.
        unsigned short outLength = 0xBEEF;
        unsigned char port = 0xAA;
        EXPECT_EQ(h.exchangePacketToRaw(in.data(), static_cast<unsigned short>(c.in.size()), out.data(), room,
                                        &outLength, &port),
                  c.rc);
        EXPECT_EQ(outLength, c.outLength);
        // The expected bytes can run past outLength: after a bad checksum four bytes are compared
        // although the length is 0. A caller has to go by the length, not by what the buffer
        // holds.
        EXPECT_EQ(Bytes(out.data(), out.data() + c.out.size()), c.out);
        EXPECT_EQ(port, c.port < 0 ? 0xAA : c.port);
    }
}

TEST(ComPortMacScanner, HeaderSearchInBuffer) {
    COMPORT::ComPortMac port(0);
    // Result 1 does not require an exact "U2S": "22S", "S2S" and "2SS" match as well, while "USS"
    // and "UUS" do not. Fewer than three bytes give 2.
    const struct {
        Bytes in;
        unsigned int result;
    } cases[] = {
        {{'U', '2', 'S'}, 1}, {{'2', '2', 'S'}, 1}, {{'S', '2', 'S'}, 1}, {{'2', 'S', 'S'}, 1},
        {{'U', '2', 'X'}, 2}, {{'U', 'S', 'S'}, 2}, {{'S', 'S', 'S'}, 2}, {{'U', 'U', 'S'}, 2},
        {{'X', '2', 'S'}, 2}, {{'U', '2'}, 2},      {{'U'}, 2},           {{}, 2},
    };
    for (const auto& c : cases) {
        ExactBuffer b(c.in);
        EXPECT_EQ(port.headerSearchInBuffer(b.data(), static_cast<unsigned short>(c.in.size())), c.result)
            << std::string(c.in.begin(), c.in.end());
    }
}

class RecordingHandler : public u2s_handler {
public:
    unsigned int txComPort(unsigned char* data, unsigned short length) override {
        // Copies the bytes, so the later checks do not depend on data staying valid after the
        // call.
        frames.emplace_back(data, data + length);
        // txMessage takes 0 as a failed send and the full length as success. portReset and
        // setPortAll return 0 below even while this hook answers 0.
        return answerLength ? length : 0;
    }
    std::vector<Bytes> frames;
    bool answerLength = false;
};

TEST(U2sHandler, ControlFramesReachTheHook) {
    RecordingHandler h;
    EXPECT_EQ(h.portReset(5), 0u);
    ASSERT_EQ(h.frames.size(), 1u);
    // The port byte in the header is 0 and the 5 travels in the payload; 4 + 5 = 9 gives the
    // checksum 0xF7.
    EXPECT_EQ(h.frames[0], (Bytes{0x55, 0x32, 0x53, 0x00, 0x00, 0x03, 0x04, 0x05, 0xF7}));

    u2s_control_setting_t records[3] = {
        {{1, 2, 3, 4}, 1, {9, 9, 9}}, {{5, 6, 7, 8}, 2, {8, 8, 8}}, {{9, 10, 11, 12}, 3, {7, 7, 7}}};
    EXPECT_EQ(h.setPortAll(records, 3), 0u);
    ASSERT_EQ(h.frames.size(), 2u);
    const Bytes& all = h.frames[1];
    // The payload is the byte 0x03 plus three records of 8 bytes, 25 in total. With the checksum
    // the length field is 26 (0x1A), and six leading bytes make 32.
    ASSERT_EQ(all.size(), 32u);
    EXPECT_EQ(Bytes(all.begin(), all.begin() + 7), (Bytes{0x55, 0x32, 0x53, 0x00, 0x00, 0x1A, 0x03}));
    EXPECT_EQ(std::memcmp(all.data() + 7, records, 24), 0);
    // The checksum starts at offset 6, so it leaves out the header, port and length bytes.
    EXPECT_EQ(u2s_handler::calcCheckSum(all.data() + 6, 25), all[31]);

    const unsigned char data[] = {0x0A, 0x0B};
    EXPECT_EQ(h.txMessage(7, data, 2), COMPORT::kComPortFail); // hook answers 0
    h.answerLength = true;
    EXPECT_EQ(h.txMessage(7, data, 2), 0u);
    EXPECT_EQ(h.frames.back(), (Bytes{0x55, 0x32, 0x53, 0x07, 0x00, 0x03, 0x0A, 0x0B, 0xEB}));
    // An oversized message must be refused before the hook is called, so the number of recorded
    // frames may not change.
    const size_t before = h.frames.size();
    Bytes big(65535, 1);
    EXPECT_EQ(h.txMessage(7, big.data(), 65535), COMPORT::kComPortFail);
    EXPECT_EQ(h.frames.size(), before);

    // Without an overridden txComPort, txMessage reports failure.
    u2s_handler plain;
    EXPECT_EQ(plain.txMessage(7, data, 2), COMPORT::kComPortFail);
}

TEST(U2sHandler, PortRecords) {
    u2s_handler h;
    u2s_control_setting_t got[3];
    // Filled with 0xEE so that the zeros checked below must have come from the handler.
    std::memset(got, 0xEE, sizeof(got));
    EXPECT_EQ(h.getPortAll(got, 3), 0u);
    const unsigned char zero[24] = {};
    EXPECT_EQ(std::memcmp(got, zero, 24), 0); // records start zeroed

    // The first and third records share an id and a port but differ in their settings, which shows
    // which one a lookup picks.
    u2s_control_setting_t records[3] = {
        {{1, 1, 1, 1}, 5, {1, 1, 1}}, {{2, 2, 2, 2}, 6, {2, 2, 2}}, {{1, 1, 1, 1}, 5, {3, 3, 3}}};
    // Returns 0 and stores the records even though this plain handler's txMessage fails.
    EXPECT_EQ(h.setPortAll(records, 3), 0u);
    EXPECT_EQ(h.getPortInfo(5)->setting[0], 3); // the last match
    EXPECT_EQ(h.getPortInfo(9), nullptr);

    const unsigned char id[4] = {1, 1, 1, 1};
    // Matching goes by id and changes one record: the first moves from port 5 to port 8, while the
    // third keeps port 5.
    EXPECT_EQ(h.setPortIndiv(id, 8, 4, 5, 6), 0u); // the first match
    std::memset(got, 0, sizeof(got));
    EXPECT_EQ(h.getPortAll(got, 2), 0u);
    EXPECT_EQ(got[0].port, 8);
    EXPECT_EQ(got[0].setting[2], 6);
    EXPECT_EQ(got[2].port, 0); // count 2 copies two

    unsigned char out[24];
    unsigned long length = 0;
    // Three records need 3 * 8 = 24 bytes; with room for 23 the call fails.
    EXPECT_EQ(h.getPortAllInformation(out, 23, &length), COMPORT::kComPortFail);
    EXPECT_EQ(h.getPortAllInformation(out, 24, &length), 0u);
    EXPECT_EQ(length, 24u);
    EXPECT_EQ(h.getPortInformation(6, out, 7, &length), COMPORT::kComPortFail);
    // The room is enough here; the call fails because no record has port 4.
    EXPECT_EQ(h.getPortInformation(4, out, 8, &length), COMPORT::kComPortFail);
    EXPECT_EQ(h.getPortInformation(6, out, 8, &length), 0u);
    EXPECT_EQ(length, 8u);
    EXPECT_EQ(out[0], 2);

    const unsigned char replace[8] = {2, 2, 2, 2, 7, 7, 7, 7};
    // The first four bytes select the record by id and the rest replace its port and settings, so
    // the record for port 6 now answers to port 7.
    EXPECT_EQ(h.setPortInformation(replace, 8), 0u);
    EXPECT_EQ(h.getPortInfo(7)->setting[1], 7);
    const unsigned char unknown[8] = {9, 9, 9, 9, 1, 1, 1, 1};
    // An unknown id still returns 0 but adds no record, so success does not prove that something
    // was changed.
    EXPECT_EQ(h.setPortInformation(unknown, 8), 0u);
    EXPECT_EQ(h.getPortInfo(1), nullptr);
}

TEST(ComPortSendRing, TakesOnlyWholeBlocksAndDrainsInSlices) {
    // Has to come before the first ring, whose constructor already initialises its stream.
    comport_test::ensureHeap0();
    {
        COMPORT::ComPortSendRing ring;
        ASSERT_EQ(ring.capacity(), 1024u);
        Bytes block(1025, 3);
        EXPECT_FALSE(ring.queue(block.data(), 1025));
        EXPECT_EQ(ring.count(), 0u);
        // The full 1024 bytes fit.
        EXPECT_TRUE(ring.queue(block.data(), 1024));
        Bytes scratch(1024);
        EXPECT_EQ(ring.drain(scratch.data(), 1024), 1024u); // a full ring in one pass
        EXPECT_EQ(ring.count(), 0u);
    }
    {
        COMPORT::ComPortSendRing ring;
        Bytes block(600, 1);
        EXPECT_TRUE(ring.queue(block.data(), 600));
        // 1024 - 600 leaves 424 free, so the second block is refused and none of it is stored.
        EXPECT_FALSE(ring.queue(block.data(), 600));
        EXPECT_EQ(ring.count(), 600u);
    }
    {
        COMPORT::ComPortSendRing ring;
        Bytes a(500, 0xA1);
        Bytes b(500, 0xB2);
        EXPECT_TRUE(ring.queue(a.data(), 500));
        EXPECT_TRUE(ring.queue(b.data(), 500));
        Bytes scratch(1024);
        // Draining ignores block boundaries: both blocks come out in one pass, in order, and the
        // 1000 bytes present end it short of the 1024 asked for.
        EXPECT_EQ(ring.drain(scratch.data(), 1024), 1000u);
        EXPECT_EQ(scratch[499], 0xA1);
        EXPECT_EQ(scratch[500], 0xB2);
    }
    {
        COMPORT::ComPortSendRing ring;
        unsigned char next = 0;
        unsigned char expect = 0;
        Bytes block(700);
        Bytes scratch(1024);
        for (int round = 0; round < 6; ++round) { // the positions wrap
            for (auto& x : block) {
                x = next++;
            }
            ASSERT_TRUE(ring.queue(block.data(), 700));
            ASSERT_EQ(ring.drain(scratch.data(), 1024), 700u);
            for (int i = 0; i < 700; ++i) {
                ASSERT_EQ(scratch[i], expect++);
            }
        }
    }
}

TEST(ComPortFactory, IndexAndDeviceNode) {
    // Clears earlier log lines, so the count of exactly one below belongs to this call.
    hlib_test::resetHooks();
    EXPECT_EQ(COMPORT::makeComPort(7), nullptr);
    const auto lines = hlib_test::logLines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].file, "lib/ComPort/ComPortFactory");
    EXPECT_EQ(lines[0].message, "[E] makeComPort - index error.(index 7)\n");

    std::unique_ptr<COMPORT::IComPort> port(COMPORT::makeComPort(6));
    ASSERT_NE(port, nullptr);
    EXPECT_FALSE(port->isOpened());
    // A marker value: a failed send on a closed port must not write the count.
    unsigned int sent = 77;
    const unsigned char b = 1;
    EXPECT_EQ(port->sendRaw(&b, 1, sent), COMPORT::kComPortFail);
    EXPECT_EQ(sent, 77u);
    // Closing a port that was never opened counts as success.
    EXPECT_EQ(port->close(), 0u);

    // 31 characters are accepted and 32 refused; with the terminating null the longest name takes
    // 32 bytes.
    const std::string longest(31, 'x');
    EXPECT_EQ(COMPORT::setComPortDeviceNode(6, ("/" + longest).c_str()), COMPORT::kComPortFail);
    EXPECT_EQ(COMPORT::setComPortDeviceNode(7, "/dev/null"), COMPORT::kComPortFail);
    EXPECT_EQ(COMPORT::setComPortDeviceNode(6, ""), COMPORT::kComPortFail);
    EXPECT_EQ(COMPORT::setComPortDeviceNode(6, longest.c_str()), COMPORT::kComPortOk);
    EXPECT_STREQ(COMPORT::gComPortConfig[6].deviceNode, longest.c_str());
    // The configuration table is global, so the 31-character name would otherwise stay in place
    // after this test.
    EXPECT_EQ(COMPORT::setComPortDeviceNode(6, "/dev/ttyUSB6"), COMPORT::kComPortOk);
}

} // namespace
