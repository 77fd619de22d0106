/*
 * Tests the command sender against a fake connection that records the bytes it takes and can be
 * scripted with free space and result codes. Some tests compare raw bytes, which pins the framing;
 * others read the frames back with the test reader and compare address, tags and arguments.
 * Time-outs run on a replaced millisecond clock, so they finish without real waiting. Together
 * they also fix when a failed send may keep the connection and when it must drop it.
 */
#include "hlib_TestHooks.h"
#include "kpcp_CommandSender.h"
#include "kpcp_TestOsc.h"
#include "oswrap_testclock.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>

using namespace kpcp_test;

namespace {

class KpcpCommandSender : public testing::Test {
protected:
    // Clears the recorded log lines first, as the tests count exact numbers of them.
    void SetUp() override {
        hlib_test::resetHooks();
        ASSERT_EQ(sender.initialize(conn), 0u);
    }
    // Puts the clock back even after a failed assertion, so a test that installed fastClock does
    // not affect the next one.
    void TearDown() override { oswrap_detail::timerClock = nullptr; }

    // Counts lines that contain the text anywhere, so a short text such as "Blocking" covers the
    // messages of different seconds.
    size_t countLogs(const std::string& text) const {
        size_t n = 0;
        for (const auto& l : hlib_test::logLines())
            if (l.message.find(text) != std::string::npos) ++n;
        return n;
    }

    // Declared before the sender, so it is destroyed after the sender that was initialized with
    // it.
    FakeConnection conn;
    KPCP::CommandSender sender;
};

// Every read of the millisecond clock moves it on by 100 ms: time-outs come without waiting.
std::atomic<uint32> fastClockMs{0};
// fetch_add returns the old value, so adding 100 gives the new one: 100, 200 and so on. The
// counter is not reset between tests; only differences between readings matter.
uint32 fastClock() { return fastClockMs.fetch_add(100) + 100; }

}  // namespace

TEST_F(KpcpCommandSender, RefusedWithoutConnection) {
    KPCP::CommandSender idle;
    EXPECT_EQ(idle.muteOn(), 0x80000000u);
    conn.connected = false;
    EXPECT_EQ(sender.muteOn(), 0x80000000u);
    EXPECT_TRUE(conn.taken.empty());
    // After finalize the sender must refuse even though the connection is up again: it has let go
    // of it.
    ASSERT_EQ(sender.finalize(), 0u);
    conn.connected = true;
    EXPECT_EQ(sender.muteOn(), 0x80000000u);
    EXPECT_TRUE(conn.taken.empty());
}

TEST_F(KpcpCommandSender, FrameIsLengthThenPacket) {
    const Bytes packet = message("/KESTREL/x", ",", {});
    ASSERT_EQ(packet.size(), 16u);
    // The first 12 bytes are the address of 10 characters padded with two zeros. sendPacket does
    // not need a complete OSC message; it frames whatever bytes it gets.
    Bytes twelve(packet.begin(), packet.begin() + 12);
    EXPECT_EQ(sender.sendPacket(twelve.data(), twelve.size()), 0u);
    Bytes expected = {0x0C, 0, 0, 0};
    append(expected, twelve);
    EXPECT_EQ(conn.taken, expected);
}

TEST_F(KpcpCommandSender, OddSizedPacketIsPaddedWithTheSendersOwnZeros) {
    // Exactly 13 bytes: reading a 14th would be caught by the address sanitizer.
    std::unique_ptr<unsigned char[]> packet(new unsigned char[13]);
    for (int i = 0; i < 13; ++i) packet[i] = static_cast<unsigned char>(0xA0 + i);
    EXPECT_EQ(sender.sendPacket(packet.get(), 13), 0u);
    // 4 bytes of length field, 13 of packet and 3 of padding. The length field holds the true 13,
    // not the padded 16.
    ASSERT_EQ(conn.taken.size(), 20u);
    EXPECT_EQ(Bytes(conn.taken.begin(), conn.taken.begin() + 4), (Bytes{13, 0, 0, 0}));
    // The last packet byte, index 12, is 0xA0 + 12 = 0xAC and sits at 4 + 12 = 16 in the frame.
    EXPECT_EQ(conn.taken[16], 0xAC);
    EXPECT_EQ(Bytes(conn.taken.begin() + 17, conn.taken.end()), (Bytes{0, 0, 0}));
}

TEST_F(KpcpCommandSender, FrameSizeLimit) {
    // The largest packet that fits: 65788 + 4 = 65792 bytes. In hex 65788 is 0x000100FC, hence FC
    // 00 01 00 with the low byte first.
    Bytes big(65788, 0x11);
    EXPECT_EQ(sender.sendPacket(big.data(), big.size()), 0u);
    EXPECT_EQ(conn.taken.size(), 65792u);
    EXPECT_EQ(Bytes(conn.taken.begin(), conn.taken.begin() + 4), (Bytes{0xFC, 0x00, 0x01, 0x00}));
    conn.taken.clear();
    // One byte more would be padded to 65792, making a frame of 65796 bytes.
    Bytes over(65789, 0x11);
    EXPECT_EQ(sender.sendPacket(over.data(), over.size()), 0x80000000u);
    // Sizes whose length field plus 4 would wrap in 32 bits; never read.
    EXPECT_EQ(sender.sendPacket(over.data(), 0xFFFFFFFDu), 0x80000000u);
    // In 32 bits 0xFFFFFFFF + 4 wraps to 3, which would pass a limit check made after the
    // addition.
    EXPECT_EQ(sender.sendPacket(over.data(), 0xFFFFFFFFu), 0x80000000u);
    EXPECT_EQ(sender.sendPacket(nullptr, 16), 0x80000000u);
    EXPECT_EQ(sender.sendPacket(over.data(), 0), 0x80000000u);
    EXPECT_TRUE(conn.taken.empty());
    // Refused arguments put nothing on the stream, so there is no reason to drop the connection.
    EXPECT_EQ(conn.disconnects, 0u);
}

TEST_F(KpcpCommandSender, PendingResultsRetryTheSameChunk) {
    // Both codes mean "try again": each is logged as pending, and the following attempt succeeds.
    // One intact frame at the end shows that the retries neither lost nor repeated bytes.
    conn.resultScript = {0x80000080u, 0x80000003u};
    EXPECT_EQ(sender.muteOn(), 0u);
    EXPECT_EQ(countLogs("------------ pending"), 2u);
    auto frames = readFrames(conn.taken);
    ASSERT_TRUE(frames);
    ASSERT_EQ(frames->size(), 1u);
    EXPECT_EQ((*frames)[0].address, "/KESTREL/muteon");
}

TEST_F(KpcpCommandSender, SendErrorIsReturned) {
    // This code is not retried and reaches the caller unchanged.
    conn.resultScript = {0x80000081u};
    EXPECT_EQ(sender.muteOn(), 0x80000081u);
    EXPECT_EQ(countLogs("[E] CommandSender::sendPacket - Send Error err=80000081"), 1u);
    // Nothing went out, so the connection stays.
    EXPECT_EQ(conn.disconnects, 0u);
}

TEST_F(KpcpCommandSender, FullConnectionTimesOutAndStaysUp) {
    oswrap_detail::timerClock = fastClock;
    // No free space at all, so blockSend can only wait until its limit of 2 seconds runs out.
    conn.room = 0;
    const unsigned char bytes[8] = {};
    EXPECT_EQ(sender.blockSend(bytes, sizeof bytes, 2), 0x80000005u);
    EXPECT_EQ(countLogs("[I] CommandSender::blockSend() Blocking 1sec"), 1u);
    // With a limit of 2 only the first second is logged as blocking; the second one is reported as
    // the time-out.
    EXPECT_EQ(countLogs("Blocking"), 1u);
    EXPECT_EQ(countLogs("[E] CommandSender::blockSend() Timeout 2sec"), 1u);
    EXPECT_GT(conn.pushes, 0u);
    EXPECT_EQ(conn.disconnects, 0u);
    EXPECT_TRUE(conn.connected);
    // A null buffer or a zero length is refused with a code of its own, distinct from the
    // time-out.
    EXPECT_EQ(sender.blockSend(nullptr, 4, 2), 0x80000080u);
    EXPECT_EQ(sender.blockSend(bytes, 0, 2), 0x80000080u);
}

TEST_F(KpcpCommandSender, ThirtySecondTimeOutLogsEachSecond) {
    oswrap_detail::timerClock = fastClock;
    conn.roomScript = {4};  // the length field goes, then nothing more
    conn.room = 0;
    EXPECT_EQ(sender.changeFs(48000), 0x80000005u);
    // Seconds 1 to 29 are logged as blocking, and second 30 is the time-out.
    EXPECT_EQ(countLogs("Blocking"), 29u);
    EXPECT_EQ(countLogs("[I] CommandSender::blockSend() Blocking 29sec"), 1u);
    EXPECT_EQ(countLogs("[E] CommandSender::blockSend() Timeout 30sec"), 1u);
    // Part of the frame went out: the stream cannot carry another command.
    EXPECT_EQ(conn.taken.size(), 4u);
    // Unlike the full connection above, 4 bytes are already out. The peer would take the next
    // command as the rest of this frame, so the sender disconnects.
    EXPECT_EQ(conn.disconnects, 1u);
    // Free space alone must not revive the sender; the next command is refused and adds no bytes.
    conn.room = 100000;
    EXPECT_EQ(sender.muteOn(), 0x80000000u);
    EXPECT_EQ(conn.taken.size(), 4u);
}

TEST_F(KpcpCommandSender, SmallFreeSpaceSendsInChunks) {
    // The frame has 36 bytes: 4 of length, 24 of padded address, 4 of tags and 4 of integer. With
    // 5 bytes free it takes at least eight sends.
    conn.room = 5;
    EXPECT_EQ(sender.setupBuffer(256), 0u);
    auto frames = readFrames(conn.taken);
    ASSERT_TRUE(frames);
    ASSERT_EQ(frames->size(), 1u);
    EXPECT_EQ((*frames)[0].args[0].i, 256);
}

TEST_F(KpcpCommandSender, ByteExactFixtures) {
    ASSERT_EQ(sender.changeFs(96000), 0u);
    // 0x1C is 28: 20 bytes of padded address, 4 of tags and 4 of argument. The length field is
    // little-endian while the OSC integer is big-endian, so 96000 = 0x00017700 appears as 00 01 77
    // 00.
    Bytes changeFs = {0x1C, 0, 0, 0};
    append(changeFs, Bytes{'/', 'K', 'E', 'S', 'T', 'R', 'E', 'L', '/', 'c', 'h', 'a', 'n', 'g', 'e', 'f', 's', 0, 0, 0});
    append(changeFs, Bytes{',', 'i', 0, 0, 0x00, 0x01, 0x77, 0x00});
    EXPECT_EQ(conn.taken, changeFs);

    conn.taken.clear();
    ASSERT_EQ(sender.muteOn(), 0u);
    Bytes muteOn = {0x14, 0, 0, 0};
    // The address has 15 characters, so a single zero completes 16; with the 4 tag bytes that
    // makes the 0x14 = 20 above.
    append(muteOn, Bytes{'/', 'K', 'E', 'S', 'T', 'R', 'E', 'L', '/', 'm', 'u', 't', 'e', 'o', 'n', 0});
    append(muteOn, Bytes{',', 0, 0, 0});
    EXPECT_EQ(conn.taken, muteOn);
}

TEST_F(KpcpCommandSender, LoopbackTextIsCutTo255) {
    const std::string longText(300, 'L');
    ASSERT_EQ(sender.loopbackTest(longText.c_str()), 0u);
    auto frames = readFrames(conn.taken);
    ASSERT_TRUE(frames);
    EXPECT_EQ((*frames)[0].args[0].s, std::string(255, 'L'));
}

TEST_F(KpcpCommandSender, EveryCommandAddressAndArguments) {
    const unsigned char coef[6] = {1, 2, 3, 4, 5, 6};
    // One row per call, with the expected integers and texts listed apart by kind; their relative
    // order is covered by comparing the tag string. Blobs have no column, as the rows that send
    // one use the same coef bytes.
    struct Case {
        std::function<uint32()> send;
        const char* address;
        const char* tags;
        std::vector<int32_t> ints;
        std::vector<std::string> texts;
    };
    KPCP::CommandSender& s = sender;
    const Case cases[] = {
        {[&] { return s.muteOn(); }, "/KESTREL/muteon", ",", {}, {}},
        {[&] { return s.muteOff(); }, "/KESTREL/muteoff", ",", {}, {}},
        {[&] { return s.changeFs(96000); }, "/KESTREL/changefs", ",i", {96000}, {}},
        {[&] { return s.setupBuffer(512); }, "/KESTREL/setupbuffer", ",i", {512}, {}},
        {[&] { return s.changeIOMode(3); }, "/KESTREL/changeiomode", ",i", {3}, {}},
        {[&] { return s.startProcessing(); }, "/KESTREL/startprocessing", ",", {}, {}},
        {[&] { return s.stopProcessing(); }, "/KESTREL/stopprocessing", ",", {}, {}},
        {[&] { return s.beginConfig(); }, "/KESTREL/beginconfig", ",", {}, {}},
        {[&] { return s.endConfig(); }, "/KESTREL/endconfig", ",", {}, {}},
        {[&] { return s.setCoef(true, 7, 2, 65536, coef, 6); }, "/KESTREL/setcoef", ",iiiib", {1, 7, 2, 65536}, {}},
        {[&] { return s.setCoef(false, 7, 2, 0, coef, 6); }, "/KESTREL/setcoef", ",iiiib", {0, 7, 2, 0}, {}},
        {[&] { return s.startMeter(30); }, "/KESTREL/startmeter", ",i", {30}, {}},
        {[&] { return s.stopMeter(); }, "/KESTREL/stopmeter", ",", {}, {}},
        {[&] { return s.resetCpuInfo(); }, "/KESTREL/resetcpuinfo", ",", {}, {}},
        {[&] { return s.shutdown(); }, "/KESTREL/shutdown", ",", {}, {}},
        {[&] { return s.loopbackTest("Clear"); }, "/KESTREL/loopbacktest", ",s", {}, {"Clear"}},
        {[&] { return s.clearConfig(32); }, "/KESTREL/clearconfig", ",i", {32}, {}},
        {[&] { return s.setCoreMap("0,1,2", "3"); }, "/KESTREL/setcoremap", ",ss", {}, {"0,1,2", "3"}},
        {[&] { return s.addComponent("Mixer", 2, 11, 4, 1); }, "/KESTREL/addcomponent", ",siiii", {2, 11, 4, 1},
         {"Mixer"}},
        {[&] { return s.addToPlayList(1, 11, 10); }, "/KESTREL/addtoplaylist", ",iii", {1, 11, 10}, {}},
        {[&] { return s.connect(10, 0, 11, 1); }, "/KESTREL/connect", ",iiii", {10, 0, 11, 1}, {}},
        {[&] { return s.connect(0xFFFFFFFFu, 0, 0, 0); }, "/KESTREL/connect", ",iiii", {-1, 0, 0, 0}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.address);
        // Starts each row with an empty record, so exactly one frame is expected after the call.
        conn.taken.clear();
        ASSERT_EQ(c.send(), 0u);
        auto frames = readFrames(conn.taken);
        ASSERT_TRUE(frames);
        ASSERT_EQ(frames->size(), 1u);
        const Msg& m = (*frames)[0];
        EXPECT_EQ(m.address, c.address);
        EXPECT_EQ(m.tags, c.tags);
        std::vector<int32_t> ints;
        std::vector<std::string> texts;
        for (const Arg& a : m.args) {
            if (a.tag == 'i') ints.push_back(a.i);
            if (a.tag == 's') texts.push_back(a.s);
            if (a.tag == 'b') {
                EXPECT_EQ(a.b, Bytes(coef, coef + 6));
            }
        }
        // Arguments are compared as signed values: 0xFFFFFFFF passed to connect comes back as -1,
        // the same 32 bits, and the bool of setCoef as 1 or 0.
        EXPECT_EQ(ints, c.ints);
        EXPECT_EQ(texts, c.texts);
    }
}
