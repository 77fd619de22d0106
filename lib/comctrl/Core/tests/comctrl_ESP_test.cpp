/*
 * Drives the ESP port multiplexer through a fake socket and scripted components, and checks the
 * bytes and result codes on both sides. Named ports share one byte stream: a frame is a four-byte
 * name padded with zeros, a four-byte big-endian length and the payload. The tests feed bytes to
 * the socket, call onReceived, onSent or writeRequest by hand, and then compare what the
 * components received with what the socket was given. Tests that use the fixture's multiplexer
 * call make() first, which connects the socket before it opens the ports, because a new connection
 * closes them. A hook with static state records or refuses the allocations made when the buffers
 * grow.
 */
#include "comctrl_Defs.h"
#include "comctrl_ESP.h"
#include "comctrl_RingBytes.h"
#include "comctrl_TestSupport.h"

#include <gtest/gtest.h>

#include <memory>
#include <mutex>

using namespace comctrl_test;
using ComControl::ESP;

namespace {

// Ports: 0 "EVT" (component a), 1 "M001" (component b), 2 left unregistered.
class EspTest : public ::testing::Test {
public:
    // Replaces the multiplexer but leaves sock, a and b as they are, so a test that loops over
    // cases has to reset the ones whose records it compares. A failed ASSERT in here only returns
    // from make(), not from the calling test.
    void make(unsigned bufferSize, unsigned ports = 3) {
        esp = std::make_unique<ESP>(ports, bufferSize);
        ASSERT_EQ(0u, esp->setCorePort(&sock));
        ASSERT_EQ(0u, esp->registerVPortObserver(0, "EVT", &a));
        ASSERT_EQ(0u, esp->registerVPortObserver(1, "M001", &b));
        ASSERT_EQ(0u, esp->openPort(0));
        ASSERT_EQ(0u, esp->openPort(1));
    }
    // Calls onReceived as the socket's notifications would while bytes wait; the last result.
    uint32 pump() {
        uint32 r = esp->onReceived();
        for (int i = 0; i < 100000 && sock.pendingIn() > 0 && r == 0; ++i) r = esp->onReceived();
        return r;
    }
    // Flushes until the ring is empty (each onSent sends one chunk).
    void drain() {
        // The loop stops at the first onSent that adds no send record, which means an empty ring
        // or a socket without free space. The limit has to stay above the largest number of chunks
        // a test needs: 30008 for a 30008-byte frame sent one byte at a time.
        for (int i = 0; i < 100000; ++i) {
            const size_t before = sock.sends().size();
            (void)esp->onSent();
            if (sock.sends().size() == before) return;
        }
    }

    // The multiplexer is given plain pointers to these objects. Members are destroyed in reverse
    // order, so esp has to stay declared after them to be gone before they are.
    FakeVCom sock;
    Component a, b;
    std::unique_ptr<ESP> esp;
};

// Builds a header whose length field is independent of the bytes that follow, so a test can
// announce a payload of nearly 4 GB and feed only a few bytes of it. The length occupies bytes 4
// to 7, behind the padded name.
Bytes header(const std::string& name, uint32_t length) {
    Bytes f = frame(name, {});
    const Bytes l = be32(length);
    std::copy(l.begin(), l.end(), f.begin() + 4);
    return f;
}

// Allocation sizes seen by the multiplexer, and whether they are refused.
struct Allocations {
    std::mutex mutex;
    std::vector<size_t> sizes;
    bool refuse = false;
};
// The hook is a plain function without a context argument, so its state has to be reachable
// statically. It is shared by all tests in the process, which is why AllocationHook clears it on
// construction.
Allocations& allocations() {
    static Allocations a;
    return a;
}
// Returning false makes the multiplexer treat the allocation as failed. The size is recorded
// either way, so a refused attempt still shows up in the list.
bool recordAllocation(size_t bytes) {
    Allocations& a = allocations();
    std::lock_guard<std::mutex> lock(a.mutex);
    a.sizes.push_back(bytes);
    return !a.refuse;
}
// Installs the hook for the lifetime of the object. Create it after make(), so that the list holds
// only what is requested from then on, and use one at a time, because the destructor removes the
// hook altogether instead of restoring an earlier one.
class AllocationHook {
public:
    explicit AllocationHook(bool refuse) {
        allocations().sizes.clear();
        allocations().refuse = refuse;
        ESP::setAllocationHookForTest(recordAllocation);
    }
    ~AllocationHook() { ESP::setAllocationHookForTest(nullptr); }
    std::vector<size_t> sizes() const { return allocations().sizes; }
};

}  // namespace

TEST_F(EspTest, ThreeCharacterNameTravelsPaddedAndMatches) {
    make(1024);
    a.outgoing = {text("xyz")};
    EXPECT_EQ(0u, esp->writeRequest("EVT"));
    EXPECT_EQ(cat({Bytes{0x45, 0x56, 0x54, 0x00}, be32(3), text("xyz")}), sock.sent());

    sock.feed(cat({Bytes{0x45, 0x56, 0x54, 0x00}, be32(5), text("hello")}));
    EXPECT_EQ(0u, esp->onReceived());
    ASSERT_EQ(1u, a.delivered.size());
    EXPECT_EQ(text("hello"), a.delivered[0]);
}

TEST_F(EspTest, PortTableLookups) {
    // Five ports give the valid indexes 0 to 4, so 5 is the first one out of range in the checks
    // below.
    make(64, 5);
    ASSERT_EQ(0u, esp->registerVPortObserver(2, "", nullptr));
    // Only the first four characters of a name count. "LONGNAME" is stored as "LONG", and a lookup
    // of "LONGER" is cut the same way and finds it.
    ASSERT_EQ(0u, esp->registerVPortObserver(3, "LONGNAME", nullptr));
    EXPECT_EQ(0x80000002u, esp->registerVPortObserver(5, "X", nullptr));
    EXPECT_EQ(0x80000002u, esp->registerVPortObserver(0, nullptr, nullptr));

    struct Case {
        const char* name;
        bool known;
        unsigned index;
    };
    // A shorter name is compared with its zero padding included: "EVTX" does not match "EVT"
    // because the fourth byte differs, and "EV" does not match because the third does. Case
    // matters, and a null name is simply unknown, unlike the empty name, which is a port here.
    const Case cases[] = {{"EVT", true, 0},   {"M001", true, 1},  {"", true, 2},     {"LONG", true, 3},
                          {"LONGER", true, 3}, {"EV", false, 0},   {"EVTX", false, 0}, {"M00", false, 0},
                          {"m001", false, 0},  {nullptr, false, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name ? c.name : "(null)");
        EXPECT_EQ(c.known, esp->isKnownPortName(c.name));
        // Starts at a value that is no valid index, to show that a failed lookup also writes the
        // output and sets it to 0. Callers therefore have to check the result code, since 0 is a
        // real port as well.
        unsigned index = 99;
        EXPECT_EQ(c.known ? 0u : 0x80000003u, esp->portNameToPortId(c.name, &index));
        EXPECT_EQ(c.index, index);
    }
    EXPECT_EQ(0x80000002u, esp->portNameToPortId("EVT", nullptr));

    char buffer[8];
    EXPECT_EQ(0u, esp->getPortName(3, buffer, sizeof(buffer)));
    EXPECT_STREQ("LONG", buffer);
    // A buffer that is too small shortens the name and still gets its terminator: size 3 leaves
    // room for "M0" and the zero, and the call succeeds.
    EXPECT_EQ(0u, esp->getPortName(1, buffer, 3));
    EXPECT_STREQ("M0", buffer);
    EXPECT_EQ(0x80000002u, esp->getPortName(5, buffer, sizeof(buffer)));
    EXPECT_EQ(0x80000002u, esp->getPortName(0, nullptr, 4));
    EXPECT_EQ(0x80000002u, esp->getPortName(0, buffer, 0));

    EXPECT_TRUE(esp->isPortOpened(0));
    EXPECT_FALSE(esp->isPortOpened(2));
    // An index out of range is reported as not open, while openPort and closePort answer it with
    // an error code.
    EXPECT_FALSE(esp->isPortOpened(9));
    EXPECT_EQ(0x80000002u, esp->openPort(5));
    EXPECT_EQ(0x80000002u, esp->closePort(5));

    ESP empty(0, 64);
    unsigned index = 7;
    EXPECT_EQ(0x80000003u, empty.portNameToPortId("EVT", &index));
    EXPECT_EQ(0u, index);
}

// A port with an empty name is addressed by four 0x00 bytes, both ways.
TEST_F(EspTest, EmptyNameIsAValidPort) {
    make(256);
    Component c;
    ASSERT_EQ(0u, esp->registerVPortObserver(2, "", &c));
    ASSERT_EQ(0u, esp->openPort(2));
    c.outgoing = {text("up")};
    EXPECT_EQ(0u, esp->writeRequest(""));
    EXPECT_EQ(cat({Bytes(4, 0), be32(2), text("up")}), sock.sent());
    sock.feed(cat({Bytes(4, 0), be32(4), text("down")}));
    EXPECT_EQ(0u, esp->onReceived());
    ASSERT_EQ(1u, c.delivered.size());
    EXPECT_EQ(text("down"), c.delivered[0]);
}

// The stream arrives in pieces of a fixed size, each followed by the socket's notification.
TEST_F(EspTest, FramesAcrossPieces) {
    const Bytes one = frame("EVT", text("one"));
    const Bytes two = frame("M001", pattern(40, 3));
    const Bytes empty = frame("EVT", {});
    // The payload of 50 bytes is longer than three 16-byte discard reads, so skipping it takes
    // several reads and can be interrupted at different points by the piece sizes below.
    const Bytes unknown = frame("XXXX", pattern(50, 9));
    // With 5 bytes to skip, a discard that asked for a full 16 would swallow the header of the
    // frame behind it.
    const Bytes shortUnknown = frame("ZZ", pattern(5, 1));
    struct Case {
        const char* name;
        Bytes stream;
        size_t piece;
        size_t deliveriesA;
    };
    // A piece size of 0 means the whole stream with a single notification. The sizes 15, 16 and 17
    // lie around the 16-byte discard read, so that pieces end just before, at and just after its
    // boundary.
    const std::vector<Case> cases = {
        {"whole frames", cat({one, two}), 0, 1},
        {"header byte by byte", cat({one, two}), 1, 1},
        {"zero-length payload is not delivered", cat({one, empty, two}), 0, 1},
        {"unknown port, whole", cat({one, unknown, two}), 0, 1},
        {"unknown port in pieces of 1", cat({one, unknown, two}), 1, 1},
        {"unknown port in pieces of 15", cat({one, unknown, two}), 15, 1},
        {"unknown port in pieces of 16", cat({one, unknown, two}), 16, 1},
        {"unknown port in pieces of 17", cat({one, unknown, two}), 17, 1},
        {"unknown port in pieces of 33", cat({one, unknown, two}), 33, 1},
        {"unknown payload shorter than the scratch, next frame behind it", cat({one, shortUnknown, two}), 0, 1},
        {"four-character name that only starts like a port", cat({one, frame("EVTX", text("no")), two}), 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The components collect their deliveries across cases, so they start empty each time. The
        // socket needs no reset, because each case checks that it has been read empty.
        a = Component();
        b = Component();
        make(1024);
        if (c.piece == 0) {
            sock.feed(c.stream);
            EXPECT_EQ(0u, esp->onReceived());
        } else {
            for (size_t at = 0; at < c.stream.size(); at += c.piece) {
                // The last piece is cut to what is left. The stream of 11 + 58 + 48 = 117 bytes in
                // pieces of 33 arrives as 33, 33, 33 and 18.
                sock.feed(c.stream.data() + at, std::min(c.piece, c.stream.size() - at));
                EXPECT_EQ(0u, esp->onReceived());
            }
        }
        EXPECT_EQ(0u, sock.pendingIn());
        // Counts calls and not only payloads, so that calling the component for the zero-length
        // frame would be noticed.
        EXPECT_EQ(c.deliveriesA, static_cast<size_t>(a.deliveries));
        EXPECT_EQ(std::vector<Bytes>{text("one")}, a.delivered);
        EXPECT_EQ(std::vector<Bytes>{pattern(40, 3)}, b.delivered);
    }
}

TEST_F(EspTest, DiscardNeverAsksForMoreThanRemains) {
    make(1024);
    sock.setMaxReceive(0);
    // 21 bytes are one full read of 16 and a rest of 5. Asking for 16 again would take 11 bytes
    // too many, and the EVT frame behind it is only 9 bytes long.
    sock.feed(cat({frame("ZZZZ", pattern(21, 2)), frame("EVT", text("x"))}));
    EXPECT_EQ(0u, esp->onReceived());
    EXPECT_EQ(std::vector<Bytes>{text("x")}, a.delivered);
    // 8 header, 16 + 5 discarded, 8 header, 1 payload, and the final empty header read.
    EXPECT_EQ(6u, sock.receiveCalls());
}

// A frame that cannot be delivered now is dropped with the delivery's code; the next frame is
// read on the next notification.
TEST_F(EspTest, UndeliverableFramesAreDropped) {
    struct Case {
        const char* name;
        std::function<void(EspTest&)> setUp;
        uint32 result;
    };
    const std::vector<Case> cases = {
        {"closed port", [](EspTest& t) { ASSERT_EQ(0u, t.esp->closePort(1)); }, 0x8000000Bu},
        {"no component", [](EspTest& t) { ASSERT_EQ(0u, t.esp->registerVPortObserver(1, "M001", nullptr)); },
         0x8000000Cu},
        {"component failure",
         [](EspTest& t) {
             t.b.onDelivery = [](ComControl::IWriteBuffer&, unsigned*, const unsigned char*, unsigned,
                                 unsigned char*) -> uint32 { return 0x80000005u; };
         },
         0x80000005u},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        a = Component();
        b = Component();
        make(256);
        // Runs after make(), because make() registers and opens port 1 again and would undo the
        // first two setups.
        c.setUp(*this);
        sock.feed(cat({frame("M001", text("first")), frame("EVT", text("second"))}));
        // The call stops at the dropped frame to report its code, so the EVT frame is still unread
        // although its bytes are already waiting. The second call shows that the failure left the
        // stream at a frame boundary.
        EXPECT_EQ(c.result, esp->onReceived());
        EXPECT_TRUE(a.delivered.empty());
        EXPECT_EQ(0u, esp->onReceived());
        EXPECT_EQ(std::vector<Bytes>{text("second")}, a.delivered);
    }
}

TEST_F(EspTest, NotReadyWithoutSocketOrBuffers) {
    ESP noBuffers(2, 0);
    ASSERT_EQ(0u, noBuffers.setCorePort(&sock));
    EXPECT_EQ(0x8000000Cu, noBuffers.onReceived());
    EXPECT_EQ(0x8000000Cu, noBuffers.onSent());
    EXPECT_EQ(nullptr, noBuffers.getTxBuffer());

    ESP noSocket(2, 64);
    EXPECT_EQ(0x8000000Cu, noSocket.onReceived());
    EXPECT_EQ(0x8000000Cu, noSocket.onSent());
    // No port is registered here, yet the result is the missing socket. Readiness is checked
    // before the name, since an unknown name alone gives 0 on a working multiplexer.
    EXPECT_EQ(0x8000000Cu, noSocket.writeRequest("EVT"));
}

// With fewer than 8 free transmit bytes nobody is called: a received frame is held until a
// completed send makes room, so its component can always answer.
TEST_F(EspTest, FullRingHoldsReceivedFrameUntilSent) {
    make(64);
    // Without free space in the socket, committed frames stay in the ring. Here that is 8 + 50 =
    // 58 bytes, which leaves 6 of 64, less than the 8 a header needs.
    sock.setSendSpace(0);
    b.outgoing = {pattern(50, 4)};
    ASSERT_EQ(0u, esp->writeRequest("M001"));  // 58 of 64 bytes pending
    EXPECT_TRUE(sock.sends().empty());

    sock.feed(frame("EVT", text("ping")));
    EXPECT_EQ(0x80000006u, esp->onReceived());
    EXPECT_EQ(0, a.deliveries);
    // The result 1 says that a frame is still held. Nothing is read or delivered by this call, and
    // 0x80000006 is returned only when the frame is first put on hold.
    EXPECT_EQ(1u, esp->onReceived());
    a.outgoing = {text("z")};
    EXPECT_EQ(0x80000006u, esp->writeRequest("EVT"));
    EXPECT_EQ(0, a.sendSteps);
    EXPECT_EQ(nullptr, esp->getTxBuffer());

    sock.setSendSpace(15000);
    // This one call sends the 58 old bytes, delivers the held frame and sends the component's
    // data, which must come out behind the older frame.
    EXPECT_EQ(0u, esp->onSent());
    EXPECT_EQ(std::vector<Bytes>{text("ping")}, a.delivered);
    EXPECT_EQ(cat({frame("M001", pattern(50, 4)), frame("EVT", text("z"))}), sock.sent());
}

// A component that could not consume a frame (flag bit 1) gets it again after the next send.
TEST_F(EspTest, KeptFrameIsDeliveredAgainBySent) {
    make(256);
    int calls = 0;
    a.onDelivery = [&calls](ComControl::IWriteBuffer&, unsigned*, const unsigned char*, unsigned,
                            unsigned char* flags) -> uint32 {
        if (++calls == 1) *flags |= 0x02;
        return 0;
    };
    sock.feed(cat({frame("EVT", text("first")), frame("EVT", text("second"))}));
    EXPECT_EQ(0x80000006u, esp->onReceived());
    // Another receive notification does not retry the delivery. The component sees the frame again
    // only through onSent, as the three recorded deliveries below prove.
    EXPECT_EQ(1u, esp->onReceived());
    // Once the held frame is consumed, the same call goes on reading the socket. The second frame
    // arrives without a further onReceived, which matters because no new notification may come for
    // bytes that are already waiting.
    EXPECT_EQ(0u, esp->onSent());
    EXPECT_EQ((std::vector<Bytes>{text("first"), text("first"), text("second")}), a.delivered);
    EXPECT_EQ(0u, esp->recvEvent());  // nothing held any more
}

TEST_F(EspTest, AnswersWrittenDuringDelivery) {
    make(256);
    // Through the delivery's own view, reported by size.
    a.onDelivery = [](ComControl::IWriteBuffer& view, unsigned* size, const unsigned char*, unsigned,
                      unsigned char*) { return Component::put(view, size, text("ok")); };
    // Through the shared view, committed by the component itself.
    b.onDelivery = [this](ComControl::IWriteBuffer&, unsigned* size, const unsigned char*, unsigned,
                          unsigned char*) -> uint32 {
        // The shared view is requested and committed while the multiplexer is in the middle of a
        // delivery, so both calls have to work when made from inside a component's callback.
        ComControl::IWriteBuffer* view = esp->getTxBuffer();
        if (view == nullptr) return 0x80000006u;
        unsigned n = 0;
        const uint32 r = Component::put(*view, &n, text("ans"));
        *size = 0;
        return r != 0 ? r : esp->triggerTxBuffer("M001");
    };
    // Both frames are handled in one call, and the answers have to leave in the order of the
    // questions, whichever of the two ways they were written.
    sock.feed(cat({frame("EVT", text("q1")), frame("M001", text("q2"))}));
    EXPECT_EQ(0u, esp->onReceived());
    EXPECT_EQ(cat({frame("EVT", text("ok")), frame("M001", text("ans"))}), sock.sent());
}

TEST_F(EspTest, SendStepsRepeatWhileAskedAgain) {
    make(1024);
    a.outgoing = {text("x"), text("yy"), text("zzz")};
    EXPECT_EQ(0u, esp->writeRequest("EVT"));
    // Three payloads take exactly three steps: the step that hands over the last one no longer
    // asks for another.
    EXPECT_EQ(3, a.sendSteps);
    EXPECT_EQ(cat({frame("EVT", text("x")), frame("EVT", text("yy")), frame("EVT", text("zzz"))}), sock.sent());

    sock.clearSent();
    b.outgoing = {text("p"), text("q")};
    // A completed send offers each open port with a component a send step, so b gets its data out
    // without a writeRequest of its own.
    EXPECT_EQ(0u, esp->onSent());
    EXPECT_EQ(2, b.sendSteps);
    EXPECT_EQ(4, a.sendSteps);  // one more step, with nothing to send
    EXPECT_EQ(cat({frame("M001", text("p")), frame("M001", text("q"))}), sock.sent());

    // A failing step ends the repetition with its code.
    int steps = 0;
    a.onEventStep = [&steps](ComControl::IWriteBuffer&, unsigned*, const unsigned char*, unsigned,
                             unsigned char* flags) -> uint32 {
        *flags |= 0x01;
        // The first two steps produce no data and are still repeated, because the flag alone
        // decides that. The third sets the flag too, but its error code takes precedence.
        return ++steps == 3 ? 0x80000005u : 0u;
    };
    EXPECT_EQ(0x80000005u, esp->writeRequest("EVT"));
    EXPECT_EQ(3, steps);
}

TEST_F(EspTest, SendStepOutcomes) {
    make(256);
    // Unknown and null names are ignored with result 0, whereas a known port that is closed or has
    // no component gives an error.
    EXPECT_EQ(0u, esp->writeRequest("NONE"));
    EXPECT_EQ(0u, esp->writeRequest(nullptr));
    EXPECT_EQ(0x80000002u, esp->sendEvent("EVT", 2));
    ASSERT_EQ(0u, esp->closePort(0));
    EXPECT_EQ(0x8000000Bu, esp->writeRequest("EVT"));
    ASSERT_EQ(0u, esp->registerVPortObserver(2, "NOB", nullptr));
    // The port is opened so that the result comes from the missing component and not from the
    // closed port.
    ASSERT_EQ(0u, esp->openPort(2));
    EXPECT_EQ(0x8000000Cu, esp->writeRequest("NOB"));
    EXPECT_EQ(0, a.sendSteps);
    EXPECT_TRUE(sock.sends().empty());
}

TEST_F(EspTest, TriggerCommitsOnlyWhatWasFinished) {
    make(256);
    ComControl::IWriteBuffer* view = esp->getTxBuffer();
    ASSERT_NE(nullptr, view);
    // The view has been handed out but nothing was finished in it, so triggering succeeds without
    // putting an empty frame on the wire.
    EXPECT_EQ(0u, esp->triggerTxBuffer("EVT"));
    EXPECT_TRUE(sock.sends().empty());

    view = esp->getTxBuffer();
    unsigned size = 0;
    ASSERT_EQ(0u, Component::put(*view, &size, text("push")));
    EXPECT_EQ(0u, esp->triggerTxBuffer("EVT"));
    EXPECT_EQ(frame("EVT", text("push")), sock.sent());
    // The view is now behind the ring: triggering again sends nothing.
    a.outgoing = {text("other")};
    ASSERT_EQ(0u, esp->writeRequest("EVT"));
    sock.clearSent();
    EXPECT_EQ(0u, esp->triggerTxBuffer("EVT"));
    EXPECT_TRUE(sock.sends().empty());
}

TEST_F(EspTest, CommitThatDoesNotFitLeavesTheRing) {
    make(64);
    sock.setSendSpace(0);
    a.onEventStep = [](ComControl::IWriteBuffer& view, unsigned* size, const unsigned char*, unsigned,
                       unsigned char*) -> uint32 {
        const Bytes junk = pattern(10, 0xEE);
        (void)view.write(0, junk.data(), 10, nullptr);
        (void)view.finish(10);
        *size = 57;  // 57 + 8 bytes do not fit in 64
        return 0;
    };
    EXPECT_EQ(0x80000006u, esp->writeRequest("EVT"));
    a.onEventStep = nullptr;
    a.outgoing = {text("fits")};
    // The rejected step must not have moved the ring's position. Its junk bytes lie where this
    // frame is written and have to be overwritten, so the socket finally gets this frame and
    // nothing else.
    EXPECT_EQ(0u, esp->writeRequest("EVT"));
    sock.setSendSpace(15000);
    drain();
    EXPECT_EQ(frame("EVT", text("fits")), sock.sent());
}

// Pending transmit bytes that wrap at the end of the old ring come out in order after growth.
TEST_F(EspTest, GrowthKeepsPendingBytesInOrder) {
    make(64);
    sock.setSendSpace(20);
    b.outgoing = {pattern(30, 1)};
    ASSERT_EQ(0u, esp->writeRequest("M001"));  // 38 bytes, 20 sent
    sock.setSendSpace(0);
    b.outgoing = {pattern(20, 2)};
    // 18 bytes are pending at offsets 20 to 37. These 28 run from offset 38 to the end and put
    // their last 2 bytes at the start of the storage. Growth has to move the 46 pending bytes as
    // 44 + 2; copying the storage as it lies would leave the last 2 in the wrong place.
    ASSERT_EQ(0u, esp->writeRequest("M001"));  // 28 more, wrapping at 64

    const Bytes big = pattern(64, 5);  // the receive buffer size (72) - 8
    sock.feed(frame("EVT", big));
    EXPECT_EQ(0u, esp->onReceived());
    EXPECT_EQ(std::vector<Bytes>{big}, a.delivered);

    sock.setSendSpace(15000);
    drain();
    EXPECT_EQ(cat({frame("M001", pattern(30, 1)), frame("M001", pattern(20, 2))}), sock.sent());
    // The grown ring takes a frame of the new size.
    b.outgoing = {pattern(64, 6)};
    EXPECT_EQ(0u, esp->writeRequest("M001"));
}

TEST_F(EspTest, GrowthDuringAFrameKeepsWhatArrived) {
    make(64);
    const Bytes payload = pattern(40, 8);
    const Bytes f = frame("EVT", payload);
    // The header and 12 of the 40 payload bytes have arrived. Growth has to carry over these 12
    // bytes as well as the count of 28 still to come.
    sock.feed(f.data(), 20);
    EXPECT_EQ(0u, esp->onReceived());
    EXPECT_EQ(0u, esp->expandBufferSize(4096));
    sock.feed(f.data() + 20, f.size() - 20);
    EXPECT_EQ(0u, esp->onReceived());
    EXPECT_EQ(std::vector<Bytes>{payload}, a.delivered);

    // Half-way through discarding an unknown port's payload.
    const Bytes u = cat({frame("ZZZZ", pattern(100, 1)), frame("EVT", text("after"))});
    // After the header, 42 of 100 bytes are discarded. The remaining 58 have to survive the growth
    // as a count, or payload bytes would be read as the next header.
    sock.feed(u.data(), 50);
    EXPECT_EQ(0u, esp->onReceived());
    EXPECT_EQ(0u, esp->expandBufferSize(8192));
    sock.feed(u.data() + 50, u.size() - 50);
    EXPECT_EQ(0u, esp->onReceived());
    EXPECT_EQ((std::vector<Bytes>{payload, text("after")}), a.delivered);
}

// The ring's lap counter runs through 300 laps of a 64-byte ring (255 wraps to 0) with frames
// that straddle the end of the storage.
TEST_F(EspTest, RingPositionsThroughManyLaps) {
    make(64);
    Bytes expected;
    uint64_t total = 0;
    for (int i = 0; total < 300 * 64; ++i) {
        const Bytes payload = pattern(13, static_cast<unsigned char>(i));
        a.outgoing = {payload};
        ASSERT_EQ(0u, esp->writeRequest("EVT"));
        // 13 payload bytes and the 8-byte header. The number has to follow the payload size used
        // above, since the expected position is calculated from it.
        total += 21;
        const Bytes f = frame("EVT", payload);
        expected.insert(expected.end(), f.begin(), f.end());
        auto* view = static_cast<ComControl::EspWriteBuffer*>(esp->getTxBuffer());
        ASSERT_NE(nullptr, view);
        // A position keeps the lap number in its top 8 bits and the offset in the lower 24. After
        // 4 frames, 84 bytes are lap 1, offset 20, or 0x01000014. After 781 frames, 16401 bytes
        // are lap 256, which wraps to 0, offset 17, or 0x00000011.
        const uint32_t pos = static_cast<uint32_t>(((total / 64) % 256) << 24 | (total % 64));
        ASSERT_EQ(pos, view->state().readPos) << "after " << total << " bytes";
        // The view begins writing 8 bytes behind the read position, because the space for the
        // header is kept free until the commit.
        ASSERT_EQ(ComControl::ring::advance(pos, 8, 64), view->state().writePos);
    }
    EXPECT_EQ(expected, sock.sent());
}

TEST_F(EspTest, FlushesStayWithinTheSocketsFreeSpace) {
    // The sizes cover single bytes, the values around the limit of 15000 bytes per send, and more
    // space than one send may use. With 20000 free, the 30008 bytes go out as 15000, 15000 and 8.
    for (unsigned space : {1u, 7u, 100u, 14999u, 15000u, 20000u}) {
        SCOPED_TRACE(space);
        sock = FakeVCom();
        a = Component();
        make(0x10000);
        sock.setSendSpace(0);
        const Bytes payload = pattern(30000, 3);
        a.outgoing = {payload};
        ASSERT_EQ(0u, esp->writeRequest("EVT"));
        EXPECT_EQ(0u, esp->onSent());  // no space: the data stays
        EXPECT_TRUE(sock.sends().empty());
        sock.setSendSpace(space);
        drain();
        for (const FakeVCom::SendRecord& s : sock.sends()) {
            ASSERT_LE(s.offered, std::min(space, 15000u));
            // The socket takes everything it is offered, so no send relies on a part being refused
            // and offered again.
            ASSERT_EQ(s.offered, s.taken);
        }
        EXPECT_EQ(frame("EVT", payload), sock.sent());
    }
}

TEST_F(EspTest, NewConnectionStartsAfresh) {
    make(256);
    sock.setSendSpace(0);
    a.outgoing = {text("stale")};
    ASSERT_EQ(0u, esp->writeRequest("EVT"));
    ASSERT_NE(nullptr, esp->getTxBuffer());  // an unfinished shared view
    const Bytes half = frame("EVT", pattern(30, 1));
    // This is the header and 12 of 30 payload bytes, so the old connection ends in the middle of a
    // frame.
    sock.feed(half.data(), 20);
    EXPECT_EQ(0u, esp->onReceived());

    FakeVCom next;
    // Connecting another socket closes the ports and discards the pending bytes, the half-received
    // frame and the shared view. The registered components stay, since port 0 only has to be
    // opened again below.
    EXPECT_EQ(0u, esp->setCorePort(&next));
    EXPECT_FALSE(esp->isPortOpened(0));
    EXPECT_FALSE(esp->isPortOpened(1));
    ASSERT_EQ(0u, esp->openPort(0));
    EXPECT_EQ(0u, esp->triggerTxBuffer("EVT"));
    EXPECT_EQ(0u, esp->onSent());
    EXPECT_TRUE(next.sends().empty());
    next.feed(frame("EVT", text("fresh")));
    // The frame is 13 bytes long. If the 18 missing bytes of the old frame were still expected, it
    // would be consumed as their beginning and never delivered.
    EXPECT_EQ(0u, esp->onReceived());
    EXPECT_EQ(std::vector<Bytes>{text("fresh")}, a.delivered);
}

TEST_F(EspTest, SocketFailuresWhileReceiving) {
    make(256);
    sock.feed(frame("EVT", text("abc")));
    // Nothing is taken from the socket by this failure, so the header is still there for the next
    // attempt.
    sock.failNextReceive(0x80000081u);
    EXPECT_EQ(0x8000000Bu, esp->onReceived());
    // Results 1 and 2 in a failure's low bits count as success.
    sock.failNextReceive(0x80000002u, 8);
    EXPECT_EQ(0u, esp->onReceived());
    EXPECT_EQ(std::vector<Bytes>{text("abc")}, a.delivered);

    // A payload read that fails and still completes the frame drops it.
    sock.feed(frame("EVT", text("lost")));
    sock.feed(frame("EVT", text("kept")));
    // The scripted results are used in order: the first lets the 8 header bytes through, and the
    // second hits the payload read, which takes all 4 bytes and reports a failure.
    sock.failNextReceive(0, 8);
    sock.failNextReceive(0x80000083u, 4);
    EXPECT_EQ(0x80000004u, esp->onReceived());
    EXPECT_EQ(0u, esp->onReceived());
    EXPECT_EQ((std::vector<Bytes>{text("abc"), text("kept")}), a.delivered);
}

TEST(EspMapping, SocketResults) {
    // Results without the top bit are successes. The others are compared as a whole and not by
    // their low bits: 0x80000005 has its own translation, while 0xFACE0005 falls into the general
    // 0x80000000, like every other code without an entry.
    const std::pair<uint32, uint32> cases[] = {
        {0, 0},
        {1, 0},
        {2, 0},
        {6, 0},
        {0x80000001u, 0},
        {0x80000002u, 0},
        {0x80000003u, 0x80000006u},
        {0x80000004u, 0x80000006u},
        {0x80000005u, 0x8000000Au},
        {0x80000080u, 0x80000002u},
        {0x80000081u, 0x8000000Bu},
        {0x80000082u, 0x8000000Cu},
        {0x80000083u, 0x80000004u},
        {0x80000084u, 0x8000000Cu},
        {0x80000085u, 0x8000000Cu},
        {0x80000000u, 0x80000000u},
        {0x80000006u, 0x80000000u},
        {0x80000086u, 0x80000000u},
        {0xFACE0005u, 0x80000000u},
    };
    for (const auto& c : cases) EXPECT_EQ(c.second, ESP::fromVComError(c.first)) << std::hex << c.first;
}

TEST(EspMapping, RingResults) {
    // The ring has its own numbering, so the two translations cannot be exchanged: 0x80000002 is a
    // success when it comes from the socket and becomes 0x80000006 here.
    const std::pair<uint32, uint32> cases[] = {
        {0, 0},
        {4, 0},
        {0x80000001u, 0x80000002u},
        {0x80000002u, 0x80000006u},
        {0x80000003u, 0x8000000Bu},
        {0x80000004u, 0x80000000u},
        {0x80000005u, 0x8000000Cu},
        {0x80000006u, 0x80000000u},
        {0x80000000u, 0x80000000u},
    };
    for (const auto& c : cases) EXPECT_EQ(c.second, ESP::fromRingBuffError(c.first)) << std::hex << c.first;
}

// Frame lengths that the ring cannot hold: refused once with the growth failure, nothing
// allocated, the payload skipped unread; the stream stays usable.
TEST_F(EspTest, PeerLengthsBeyondTheRingAreSkipped) {
    // Adding the 8 header bytes to the first eight lengths overflows 32 bits: 0xFFFFFFF8 becomes 0
    // and 0xFFFFFFFF becomes 7, which would look like tiny frames. The size check therefore has to
    // hold without that sum. 0x1000000 is over the limit without any overflow.
    const uint32 lengths[] = {0xFFFFFFF8u, 0xFFFFFFF9u, 0xFFFFFFFAu, 0xFFFFFFFBu, 0xFFFFFFFCu, 0xFFFFFFFDu,
                              0xFFFFFFFEu, 0xFFFFFFFFu, 0x1000000u,  0x7FFFFFFFu};
    for (uint32 length : lengths) {
        SCOPED_TRACE(length);
        sock = FakeVCom();
        a = Component();
        make(1024);
        AllocationHook hook(false);
        sock.feed(cat({header("EVT", length), pattern(1000, 1)}));
        EXPECT_EQ(0x80000002u, esp->onReceived());
        // The skipping continues here and takes all 1000 bytes that were fed, although the
        // announced payload is far from complete. Running out of input in the middle of it is not
        // an error.
        EXPECT_EQ(0u, esp->onReceived());
        EXPECT_EQ(0u, sock.pendingIn());
        // Skipped bytes go through the small discard buffer, so the announced length never turns
        // into the size of a read.
        EXPECT_LE(sock.largestReceiveAsked(), 16u);
        EXPECT_EQ(0u, esp->onReceived());  // not a held frame
        EXPECT_EQ(0u, esp->onSent());
        EXPECT_EQ(0, a.deliveries);
        EXPECT_TRUE(hook.sizes().empty());
        // The transmit side is untouched.
        a.outgoing = {text("still")};
        EXPECT_EQ(0u, esp->writeRequest("EVT"));
        EXPECT_EQ(frame("EVT", text("still")), sock.sent());
    }
}

TEST_F(EspTest, LargestFrameIsReceivedAndOneMoreIsSkipped) {
    {
        make(1024);
        AllocationHook hook(false);
        // 0xFFFFF8 + 8 is exactly 0x1000000, the largest size whose offsets still fit into the 24
        // bits of a ring position.
        const Bytes payload = pattern(0xFFFFF8, 7);
        sock.feed(frame("EVT", payload));
        EXPECT_EQ(0u, esp->onReceived());
        ASSERT_EQ(1u, a.delivered.size());
        EXPECT_TRUE(a.delivered[0] == payload);
        size_t total = 0;
        for (size_t s : hook.sizes()) total += s;
        // Growth goes to the needed size in one go, with two allocations, instead of doubling up
        // from 1024.
        EXPECT_EQ(2u, hook.sizes().size());
        EXPECT_LE(total, 2u * (0x1000000u + 8u));
    }
    {
        sock = FakeVCom();
        a = Component();
        make(1024);
        AllocationHook hook(false);
        // One byte more would need 0x1000001. The frame is refused before any allocation, and its
        // whole payload has to be skipped to find the next header.
        sock.feed(cat({frame("EVT", pattern(0xFFFFF9, 7)), frame("EVT", text("next"))}));
        EXPECT_EQ(0x80000002u, esp->onReceived());
        EXPECT_EQ(0u, esp->onReceived());
        EXPECT_EQ(std::vector<Bytes>{text("next")}, a.delivered);
        EXPECT_TRUE(hook.sizes().empty());
    }
}

TEST_F(EspTest, GrowthWithoutMemorySkipsTheFrame) {
    make(1024);
    sock.setSendSpace(0);
    b.outgoing = {text("pending")};
    ASSERT_EQ(0u, esp->writeRequest("M001"));
    {
        // The inner scope removes the hook before the pending bytes are drained below.
        AllocationHook hook(true);
        sock.feed(cat({frame("EVT", pattern(2000, 1)), frame("EVT", text("after"))}));
        // The code differs from the 0x80000002 for an impossible length: 2008 bytes are a valid
        // size, and only the memory is missing.
        EXPECT_EQ(0x80000004u, esp->onReceived());
        EXPECT_EQ(0u, esp->onReceived());
        EXPECT_EQ(std::vector<Bytes>{text("after")}, a.delivered);
        EXPECT_FALSE(hook.sizes().empty());
    }
    sock.setSendSpace(15000);
    drain();
    // The failed growth must leave the old ring in use, with the frame committed before it intact.
    EXPECT_EQ(frame("M001", text("pending")), sock.sent());
}

// A send that takes fewer bytes than left the ring puts the stream out of step: the flush says
// the port is unusable.
TEST_F(EspTest, PartialSendClosesThePort) {
    make(1024);
    a.outgoing = {pattern(100, 1)};
    // The socket takes 50 of 108 bytes. On its own 0x80000003 translates to 0x80000006, which
    // would invite a retry, so the short count has to override it: the peer would take whatever
    // comes next for the rest of this frame.
    sock.failNextSend(0x80000003u, 50);
    EXPECT_EQ(0x8000000Bu, esp->writeRequest("EVT"));
    a.outgoing = {pattern(100, 1)};
    sock.failNextSend(0x80000081u, 0);
    EXPECT_EQ(0x8000000Bu, esp->writeRequest("EVT"));
}
