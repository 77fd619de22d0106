// The serial port over a pseudo-terminal: settings, raw and framed paths, reader-thread behaviour.
#include "ComPortFactory.h"
#include "ComPortMac.h"
#include "ComPort_test_util.h"
#include "hlib_TestHooks.h"

#include <gtest/gtest.h>

#include <atomic>
#include <csignal>
#include <cstdio>
#include <dirent.h>
#include <fstream>
#include <termios.h>
#include <thread>

using COMPORT::ComPortMac;
using COMPORT::ComPortMacTestPeer;
using comport_test::Bytes;
using comport_test::PtyLine;
using comport_test::RecordingObserver;
using comport_test::waitUntil;

namespace {

// Gives each test a fresh pseudo-terminal, an observer and a closed port. The table row kIndex
// names the slave path, so what a test writes to line arrives at the port as serial input, and
// what the port sends comes back from line.read.
class PortOnPty : public ::testing::Test {
protected:
    static constexpr unsigned int kIndex = 2;

    void SetUp() override {
        // Heap 0 has to be there before the port is made, because the send ring lives on it, and
        // the row must name the slave before an open. If an ASSERT stops SetUp, gtest skips the
        // test body but still runs TearDown, where resetting an empty port does nothing.
        comport_test::ensureHeap0();
        ASSERT_TRUE(line.ok());
        ASSERT_EQ(COMPORT::setComPortDeviceNode(kIndex, line.slave().c_str()), COMPORT::kComPortOk);
        port = std::make_unique<ComPortMac>(kIndex);
    }
    void TearDown() override {
        port.reset();
        (void)COMPORT::setComPortDeviceNode(kIndex, "/dev/ttyUSB2");
    }
    void openWithObserver() {
        // The observer goes in before open, since a port opened without one does not watch the
        // device.
        port->setObserver(observer);
        ASSERT_EQ(port->open(kIndex), 0u);
    }
    unsigned int received() { return observer.count(observer.received); }

    // Framed receive until want bytes were delivered, each call after a readable report.
    Bytes receiveFrames(size_t want, unsigned int room = 512) {
        // Results add up over the polls, as the predicate appends what each call delivered. The
        // outcome can exceed want, or fall short after a timeout; the callers' exact comparison
        // catches both.
        Bytes out;
        Bytes buf(room);
        waitUntil([&] {
            unsigned int got = 0;
            EXPECT_EQ(port->receive(buf.data(), room, got), 0u);
            out.insert(out.end(), buf.begin(), buf.begin() + got);
            return out.size() >= want;
        });
        return out;
    }
    // Feeds bytes and waits until the port has read them all into its queue.
    void feed(const Bytes& bytes) {
        // The count is taken before the write, or a quick report could be missed. Unread input is
        // reported only once, so the tests receive between two feeds.
        const unsigned int before = received();
        line.write(bytes);
        ASSERT_TRUE(waitUntil([&] { return received() > before; }));
    }

    // Members are destroyed in reverse order, so port goes before the observer and the line that
    // its reader thread uses.
    PtyLine line;
    RecordingObserver observer;
    std::unique_ptr<ComPortMac> port;
};

TEST_F(PortOnPty, OpenAppliesRawSettingsAndRefusesBadRequests) {
    // 600 baud is refused and leaves the port closed. The open without a speed picks 921600, as
    // the checks below show, and a second open fails without disturbing the open port.
    EXPECT_EQ(port->open(kIndex, 600), COMPORT::kComPortFail);
    EXPECT_FALSE(port->isOpened());
    ASSERT_EQ(port->open(kIndex), 0u);
    EXPECT_TRUE(port->isOpened());
    EXPECT_EQ(port->open(kIndex), COMPORT::kComPortFail);
    EXPECT_TRUE(port->isOpened());

    struct termios t;
    ASSERT_EQ(tcgetattr(ComPortMacTestPeer::device(*port), &t), 0);
    // Compared whole, so a stray flag such as ICRNL, which would turn 0x0D into 0x0A in binary
    // data, fails the test.
    EXPECT_EQ(t.c_iflag, static_cast<tcflag_t>(IGNBRK | IGNPAR));
    EXPECT_EQ(t.c_oflag, 0u);
    EXPECT_EQ(t.c_lflag, 0u);
    // Masked because on Linux c_cflag also carries the baud bits. What remains means 8 data bits,
    // no parity, one stop bit and no hardware flow control.
    EXPECT_EQ(t.c_cflag & (CSIZE | CREAD | CLOCAL | PARENB | CSTOPB | CRTSCTS),
              static_cast<tcflag_t>(CS8 | CREAD | CLOCAL));
    // With VMIN and VTIME both 0, a read returns at once with whatever is there, even nothing.
    EXPECT_EQ(t.c_cc[VMIN], 0);
    EXPECT_EQ(t.c_cc[VTIME], 0);
    EXPECT_EQ(cfgetospeed(&t), static_cast<speed_t>(B921600));
    EXPECT_EQ(cfgetispeed(&t), static_cast<speed_t>(B921600));

    EXPECT_EQ(port->close(), 0u);
    EXPECT_FALSE(port->isOpened());
    EXPECT_EQ(port->close(), 0u);
    ASSERT_EQ(port->open(kIndex, 9600), 0u); // opens again
    EXPECT_EQ(port->userTrigger(4), COMPORT::kComPortFail);
}

// Two ways to fail: a regular file can be opened but is refused by the terminal calls, and a
// missing path cannot be opened at all. Either way the descriptor must end as -1 and nothing may
// be logged.
TEST_F(PortOnPty, NodesThatAreNoTerminalFailToOpen) {
    char path[] = "/tmp/comport_regular_XXXXXX";
    const int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    ::close(fd);
    const struct { const char* node; } cases[] = {{path}, {"/nonexistent/ttyX"}};
    for (const auto& c : cases) {
        hlib_test::resetHooks();
        ASSERT_EQ(COMPORT::setComPortDeviceNode(kIndex, c.node), COMPORT::kComPortOk);
        EXPECT_EQ(port->open(kIndex), COMPORT::kComPortFail) << c.node;
        EXPECT_FALSE(port->isOpened());
        EXPECT_EQ(ComPortMacTestPeer::device(*port), -1);
        EXPECT_TRUE(hlib_test::logLines().empty());
    }
    ::unlink(path);
}

TEST_F(PortOnPty, RawSendArrivesWholeAndInOrder) {
    openWithObserver();
    Bytes data(3000);
    for (size_t i = 0; i < data.size(); ++i) {
        // i * 7 alone repeats every 256 bytes, so i / 256 shifts each block: index 0 holds 0 and
        // index 256 holds 1. A lost or swapped block therefore shows up in the comparison.
        data[i] = static_cast<unsigned char>(i * 7 + i / 256);
    }
    for (size_t off = 0; off < data.size(); off += 1000) {
        unsigned int sent = 0;
        // A send can be refused while earlier data still fills the queue, so it is retried until
        // it is taken.
        ASSERT_TRUE(waitUntil([&] { return port->sendRaw(data.data() + off, 1000, sent) == 0; }));
        EXPECT_EQ(sent, 1000u);
    }
    EXPECT_EQ(line.read(data.size()), data);
    EXPECT_TRUE(waitUntil([&] { return observer.count(observer.sent) > 0; }));
    EXPECT_EQ(observer.lastIndex, kIndex);

    // The refusals differ: an oversized send clears the count, while a null pointer or a zero
    // length leaves it alone, here at 99.
    unsigned int sent = 99;
    Bytes tooBig(1025, 1);
    EXPECT_EQ(port->sendRaw(tooBig.data(), 1025, sent), COMPORT::kComPortFail);
    EXPECT_EQ(sent, 0u);
    sent = 99;
    EXPECT_EQ(port->sendRaw(nullptr, 4, sent), COMPORT::kComPortFail);
    EXPECT_EQ(port->sendRaw(tooBig.data(), 0, sent), COMPORT::kComPortFail);
    EXPECT_EQ(sent, 99u);
}

TEST_F(PortOnPty, FramedSendQueuesTheFrameAndReportsThePayload) {
    openWithObserver();
    const unsigned char payload[] = {0x01, 0x02, 0x03};
    unsigned int sent = 0;
    ASSERT_EQ(port->send(payload, 3, sent, 0), 0u);
    EXPECT_EQ(sent, 3u);
    // The length field is 4, three payload bytes plus the checksum. The payload sums to 6, and
    // 0xFA brings that to 0x100, which is 0 in 8 bits.
    EXPECT_EQ(line.read(10), (Bytes{0x55, 0x32, 0x53, 0x03, 0x00, 0x04, 0x01, 0x02, 0x03, 0xFA}));

    // Framing adds 7 bytes, so 505 gives a 512-byte frame and passes, while 506 would need 513 and
    // is refused.
    Bytes big(506, 0x11);
    sent = 9;
    EXPECT_EQ(port->send(big.data(), 506, sent, 0), COMPORT::kComPortFail);
    EXPECT_EQ(sent, 0u);
    ASSERT_EQ(port->send(big.data(), 505, sent, 0), 0u);
    EXPECT_EQ(sent, 505u);
    EXPECT_EQ(line.read(512).size(), 512u);
}

TEST_F(PortOnPty, FramedReceiveDecodesDeliversAndDrops) {
    openWithObserver();
    // 0x0A + 0x0B + 0xEB is 0x100, so the checksum holds. The 9 bytes come out as 3: the channel,
    // then the two payload bytes.
    feed({0x55, 0x32, 0x53, 0x05, 0x00, 0x03, 0x0A, 0x0B, 0xEB});
    EXPECT_EQ(receiveFrames(3), (Bytes{0x05, 0x0A, 0x0B}));

    // A bad checksum is consumed; the good frame after it comes through; 22S is a header too.
    feed({0x55, 0x32, 0x53, 0x05, 0x00, 0x03, 0x0A, 0x0B, 0xEC, 0x32, 0x32, 0x53, 0x06, 0x00, 0x02, 0x0C,
          0xF4});
    // With 0xEC the first frame sums to 0x101 and delivers nothing; 0x0C + 0xF4 is 0x100, so the
    // second one counts.
    EXPECT_EQ(receiveFrames(2), (Bytes{0x06, 0x0C}));

    // Channel 0 is printed, not delivered.
    testing::internal::CaptureStdout();
    feed({0x55, 0x32, 0x53, 0x00, 0x00, 0x03, 0x0A, 0x0B, 0xEB});
    Bytes buf(64);
    unsigned int got = 0;
    ASSERT_EQ(port->receive(buf.data(), 64, got), 0u);
    std::fflush(stdout);
    const std::string printed = testing::internal::GetCapturedStdout();
    EXPECT_EQ(got, 0u);
    EXPECT_EQ(printed, "P-U2S Command.[  0x00  0x0a]\n");

    got = 5;
    EXPECT_EQ(port->receive(nullptr, 4, got), COMPORT::kComPortFail);
    EXPECT_EQ(port->receive(buf.data(), 0, got), COMPORT::kComPortFail);
    EXPECT_EQ(got, 5u);
}

TEST_F(PortOnPty, FramesSplitAcrossReadsDecodeLater) {
    openWithObserver();
    const Bytes frame = {0x55, 0x32, 0x53, 0x05, 0x00, 0x03, 0x0A, 0x0B, 0xEB};
    const size_t cuts[] = {3, 4, 5, 6, 8}; // after the header, channel, length bytes, inside the payload
    // The cuts run on one port, so state left from one round would spoil the next. Cut 5 splits
    // the two length bytes, and cut 8 holds back only the checksum.
    for (size_t cut : cuts) {
        SCOPED_TRACE(cut);
        feed(Bytes(frame.begin(), frame.begin() + cut));
        Bytes buf(64);
        unsigned int got = 9;
        ASSERT_EQ(port->receive(buf.data(), 64, got), 0u);
        // An unfinished frame is no error: the call succeeds and sets the count from 9 to 0.
        EXPECT_EQ(got, 0u);
        feed(Bytes(frame.begin() + cut, frame.end()));
        EXPECT_EQ(receiveFrames(3), (Bytes{0x05, 0x0A, 0x0B}));
    }
}

TEST_F(PortOnPty, FrameWithoutRoomIsKeptWholeForTheNextReceive) {
    openWithObserver();
    feed({0x55, 0x32, 0x53, 0x05, 0x00, 0x03, 0x0A, 0x0B, 0xEB, 0x55, 0x32, 0x53, 0x06, 0x00, 0x02, 0x0C,
          0xF4});
    Bytes first(8);
    unsigned int got = 9;
    ASSERT_EQ(port->receive(first.data(), 8, got), 0u); // the frame lacks its checksum
    EXPECT_EQ(got, 0u);
    // The room also limits how much is read. The first call took 8 bytes, up to 0x0B; this one
    // takes 0xEB and the 0x55 that opens the next frame.
    Bytes small(2, 0xEE);
    ASSERT_EQ(port->receive(small.data(), 2, got), 0u); // completes a 3-byte frame with room for 2
    EXPECT_EQ(got, 0u);
    EXPECT_EQ(small[1], 0x55); // the bytes read, not a byte of the decoded frame
    Bytes room(16);
    // With enough room both frames come out of one call in order, 3 bytes for channel 5 and 2 for
    // channel 6.
    ASSERT_TRUE(waitUntil([&] {
        EXPECT_EQ(port->receive(room.data(), 16, got), 0u);
        return got != 0;
    }));
    ASSERT_EQ(got, 5u);
    EXPECT_EQ(Bytes(room.begin(), room.begin() + 5), (Bytes{0x05, 0x0A, 0x0B, 0x06, 0x0C}));
}

TEST_F(PortOnPty, EmptyLengthFieldSwallowsTheWindow) {
    openWithObserver();
    // The length counts the checksum, so even an empty payload needs 1 and a 0 is invalid. The
    // good frame starts at offset 512, the first byte past the window, and is lost if the decoder
    // skips any further.
    Bytes stream = {0x55, 0x32, 0x53, 0x05, 0x00, 0x00};
    stream.resize(512, 0x01); // the window's end
    const Bytes good = {0x55, 0x32, 0x53, 0x07, 0x00, 0x02, 0x0C, 0xF4};
    stream.insert(stream.end(), good.begin(), good.end());
    line.write(stream);
    EXPECT_EQ(receiveFrames(2), (Bytes{0x07, 0x0C}));
}

TEST_F(PortOnPty, UnreadDataIsReportedOnceUntilRead) {
    openWithObserver();
    line.write({0x42});
    ASSERT_TRUE(waitUntil([&] { return received() == 1; }));
    // Each delivered trigger proves that the reader went round again while 0x42 was still unread,
    // so the count of 1 afterwards is not just a matter of timing.
    for (unsigned int i = 1; i <= 3; ++i) {
        ASSERT_EQ(port->userTrigger(0), 0u);
        ASSERT_TRUE(waitUntil([&] { return observer.triggerCount() == i; }));
    }
    EXPECT_EQ(received(), 1u);
    unsigned char b = 0;
    unsigned int got = 0;
    ASSERT_TRUE(waitUntil([&] { return port->receiveRaw(&b, 1, got) == 0 && got == 1; }));
    EXPECT_EQ(b, 0x42);
    line.write({0x43});
    EXPECT_TRUE(waitUntil([&] { return received() >= 2; }));
}

TEST_F(PortOnPty, WithoutObserverTheDeviceIsNotWatched) {
    ASSERT_EQ(port->open(kIndex), 0u);
    line.write({0x42, 0x43});
    const uint32 start = ComPortMacTestPeer::passCount(*port);
    for (uint32 i = 1; i <= 3; ++i) {
        ASSERT_EQ(port->userTrigger(1), 0u);
        ASSERT_TRUE(waitUntil([&] { return ComPortMacTestPeer::passCount(*port) >= start + i; }));
        // Exactly one pass per trigger: if the two unread bytes woke the reader as well, the count
        // would run ahead.
        EXPECT_EQ(ComPortMacTestPeer::passCount(*port), start + i);
    }
    Bytes buf(4);
    unsigned int got = 0;
    ASSERT_TRUE(waitUntil([&] { return port->receiveRaw(buf.data(), 4, got) == 0 && got == 2; }));
}

TEST_F(PortOnPty, TriggersAreDeliveredOncePerFlag) {
    port->setObserver(observer);
    // Set before the reader runs: both requests fold into one report.
    ASSERT_EQ(port->open(kIndex), 0u);
    ASSERT_EQ(port->userTrigger(2), 0u);
    ASSERT_EQ(port->userTrigger(2), 0u);
    ASSERT_EQ(port->userTrigger(3), 0u);
    ASSERT_TRUE(waitUntil([&] { return observer.triggerCount() >= 2; }));
    const auto list = observer.triggerList();
    EXPECT_EQ(std::count(list.begin(), list.end(), 3u), 1);
    // The second request for 2 folds into the first if the reader has not yet taken the flag, and
    // gives a report of its own otherwise. Both outcomes are allowed.
    EXPECT_GE(std::count(list.begin(), list.end(), 2u), 1);
    EXPECT_LE(std::count(list.begin(), list.end(), 2u), 2);
}

// Atomic because the handler runs on the reader thread while the test thread polls the count.
std::atomic<int> gSignals{0};
void noopHandler(int) {
    gSignals.fetch_add(1);
}

// True when the thread named "ComPortMac" of this process sleeps in the kernel.
bool readerIsSleeping() {
    DIR* dir = opendir("/proc/self/task");
    if (dir == nullptr) {
        return false;
    }
    bool sleeping = false;
    while (struct dirent* e = readdir(dir)) {
        const std::string base = std::string("/proc/self/task/") + e->d_name;
        std::ifstream comm(base + "/comm");
        std::string name;
        if (!std::getline(comm, name) || name != "ComPortMac") {
            continue;
        }
        std::ifstream stat(base + "/stat");
        std::string line;
        std::getline(stat, line);
        // The stat line reads like "12 (ComPortMac) S 1". The name may itself hold spaces or
        // brackets, so the last ')' is searched, here at index 14, and the state letter is two
        // further on, at 16.
        const size_t close = line.rfind(')');
        sleeping = close != std::string::npos && close + 2 < line.size() && line[close + 2] == 'S';
    }
    closedir(dir);
    return sleeping;
}

TEST_F(PortOnPty, ASignalDoesNotEndTheReader) {
    struct sigaction action = {};
    struct sigaction previous = {};
    action.sa_handler = noopHandler;
    sigemptyset(&action.sa_mask);
    action.sa_flags = 0; // no restart: the wait sees EINTR
    ASSERT_EQ(sigaction(SIGUSR1, &action, &previous), 0);
    openWithObserver();
    hlib_test::resetHooks();
    // The signal must find the reader asleep in its wait.
    ASSERT_TRUE(waitUntil([] { return readerIsSleeping(); }));
    // Taken once the reader sleeps, so that a later increase can only come from the signal or the
    // trigger.
    const uint32 start = ComPortMacTestPeer::passCount(*port);
    const int signalsBefore = gSignals.load();
    // Aimed at the reader thread itself; a signal to the process could be handled by another
    // thread.
    ASSERT_EQ(pthread_kill(ComPortMacTestPeer::reader(*port), SIGUSR1), 0);
    ASSERT_TRUE(waitUntil([&] { return gSignals.load() > signalsBefore; }));
    ASSERT_EQ(port->userTrigger(0), 0u);
    ASSERT_TRUE(waitUntil([&] { return ComPortMacTestPeer::passCount(*port) > start; }));
    line.write({0x42});
    EXPECT_TRUE(waitUntil([&] { return received() == 1; }));
    // An interrupted wait is an ordinary event and must not be logged as an error.
    EXPECT_TRUE(hlib_test::logLines().empty());
    port.reset();
    ASSERT_EQ(sigaction(SIGUSR1, &previous, nullptr), 0);
}

// Guards against decoder state shared between ports: each port holds half a frame while the other
// one is fed.
TEST(ComPortTwoPorts, InterleavedHalfFramesDecodeOnEachPort) {
    comport_test::ensureHeap0();
    PtyLine lines[2];
    std::unique_ptr<ComPortMac> ports[2];
    RecordingObserver observers[2];
    for (unsigned int p = 0; p < 2; ++p) {
        ASSERT_TRUE(lines[p].ok());
        ASSERT_EQ(COMPORT::setComPortDeviceNode(4 + p, lines[p].slave().c_str()), 0u);
        ports[p] = std::make_unique<ComPortMac>(4 + p);
        ports[p]->setObserver(observers[p]);
        // The index given to the constructor has to select the row, as open gets 0 for both ports.
        ASSERT_EQ(ports[p]->open(0), 0u);
    }
    const int kFrames = 30;
    // Even turns belong to port 0 and odd ones to port 1, so the order is first half on 0, first
    // half on 1, second half on 0, second half on 1.
    std::atomic<int> halfTurn{0};
    // Also ends the other thread's wait for its turn, which would otherwise run to the full
    // timeout.
    std::atomic<bool> failed{false};
    int decoded[2] = {0, 0};
    auto run = [&](unsigned int p) {
        for (int k = 0; k < kFrames && !failed; ++k) {
            // For k = 1 and p = 1 the value is 0x11 and the checksum 0xEF, so port 1 must deliver
            // 0x02, 0x11.
            const unsigned char v = static_cast<unsigned char>(k + 16 * p);
            const Bytes frame = {0x55, 0x32, 0x53, static_cast<unsigned char>(p + 1),
                                 0x00, 0x02, v,    static_cast<unsigned char>(0u - v)};
            for (int half = 0; half < 2; ++half) {
                // Both threads feed and read their halves turn by turn.
                if (!waitUntil([&] { return halfTurn.load() % 2 == static_cast<int>(p) || failed; })) {
                    failed = true;
                    return;
                }
                const unsigned int before = observers[p].count(observers[p].received);
                lines[p].write(half == 0 ? Bytes(frame.begin(), frame.begin() + 4)
                                         : Bytes(frame.begin() + 4, frame.end()));
                if (!waitUntil([&] { return observers[p].count(observers[p].received) > before; })) {
                    failed = true;
                    return;
                }
                // The turn passes on before the receive, so one port can decode while the other is
                // being fed.
                halfTurn.fetch_add(1);
                Bytes buf(16);
                unsigned int got = 0;
                if (half == 1) {
                    Bytes out;
                    (void)waitUntil([&] {
                        if (ports[p]->receive(buf.data(), 16, got) != 0) {
                            return true;
                        }
                        out.insert(out.end(), buf.begin(), buf.begin() + got);
                        return out.size() >= 2;
                    });
                    if (out == Bytes{static_cast<unsigned char>(p + 1), v}) {
                        ++decoded[p];
                    } else {
                        failed = true;
                    }
                } else if (ports[p]->receive(buf.data(), 16, got) != 0 || got != 0) {
                    // The first half ends after the channel byte, so it must succeed and deliver
                    // nothing.
                    failed = true;
                }
            }
        }
    };
    std::thread a(run, 0u);
    std::thread b(run, 1u);
    a.join();
    b.join();
    EXPECT_FALSE(failed);
    EXPECT_EQ(decoded[0], kFrames);
    EXPECT_EQ(decoded[1], kFrames);
    for (unsigned int p = 0; p < 2; ++p) {
        ports[p].reset();
        (void)COMPORT::setComPortDeviceNode(4 + p, p == 0 ? "/dev/ttyUSB4" : "/dev/ttyUSB5");
    }
}

TEST_F(PortOnPty, DestroyingAnOpenPortEndsTheReader) {
    openWithObserver();
    std::atomic<bool> stop{false};
    std::thread writer([&] {
        while (!stop) {
            line.write({0x01, 0x02});
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
    });
    ASSERT_TRUE(waitUntil([&] { return received() >= 1; }));
    // The writer is stopped only after this, so the port is torn down with input still arriving. A
    // reader that failed to end would hang the test or call the observer later.
    port.reset();
    stop = true;
    writer.join();
}

} // namespace
