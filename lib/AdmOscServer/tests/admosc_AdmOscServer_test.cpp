// The server as its thread drives it: owned by a thread of the thread system whose socket wake-up
// raises event 16 (runSocketCallback(0)) and whose 30 ms timer calls onTimer; peers are raw UDP
// sockets on loopback; the model is array-backed, the ranges are the object component's.
#include "admosc_AdmOscServer.h"
#include "admosc_RecordingModel.h"
#include "hosc_OscTestClient.h"
#include "oak_VelumDatabase.h"

#include "hlib_TestHooks.h"
#include "tms_AbstractThread.h"
#include "tms_ThreadRepository.h"

#include <gtest/gtest.h>

#include <oscpack/osc/OscOutboundPacketStream.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <functional>
#include <limits>
#include <mutex>
#include <set>
#include <sstream>
#include <thread>

using namespace ADMOSC;
using namespace admosc_test;
using hosc_test::Bytes;
using hosc_test::RawClient;

namespace {

constexpr uint32 kSocketEvent = 16;
constexpr uint32 kJob = 0xAD0;

bool eventually(const std::function<bool()>& cond) {
    for (int i = 0; i < 20000; ++i) {
        if (cond())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return cond();
}

// One OSC datagram of any argument kinds, built with oscpack.
struct Message {
    std::string address;
    std::function<void(osc::OutboundPacketStream&)> args = [](osc::OutboundPacketStream&) {};
};

Bytes datagram(const Message& m) {
    std::vector<char> buffer(4096);
    osc::OutboundPacketStream s(buffer.data(), buffer.size());
    s << osc::BeginMessage(m.address.c_str());
    m.args(s);
    s << osc::EndMessage;
    return Bytes(s.Data(), s.Data() + s.Size());
}

Bytes bundle(const std::vector<Message>& messages) {
    std::vector<char> buffer(65536);
    osc::OutboundPacketStream s(buffer.data(), buffer.size());
    s << osc::BeginBundleImmediate;
    for (const Message& m : messages) {
        s << osc::BeginMessage(m.address.c_str());
        m.args(s);
        s << osc::EndMessage;
    }
    s << osc::EndBundle;
    return Bytes(s.Data(), s.Data() + s.Size());
}

Message query(const std::string& address) {
    return {address};
}
Message setF(const std::string& address, float v) {
    return {address, [v](osc::OutboundPacketStream& s) { s << v; }};
}

// A UDP peer bound to a given loopback address and port.
class BoundPeer {
public:
    BoundPeer(const char* ip, uint16 port) {
        m_fd = ::socket(AF_INET, SOCK_DGRAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        (void)inet_pton(AF_INET, ip, &a.sin_addr);
        a.sin_port = htons(port);
        socklen_t len = sizeof a;
        ok = m_fd >= 0 && ::bind(m_fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
             ::getsockname(m_fd, reinterpret_cast<sockaddr*>(&a), &len) == 0;
        this->port = ntohs(a.sin_port);
    }
    ~BoundPeer() {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    void send(uint16 to, const Bytes& d) const {
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        a.sin_port = htons(to);
        (void)::sendto(m_fd, d.data(), d.size(), 0, reinterpret_cast<sockaddr*>(&a), sizeof a);
    }
    bool answered(int ms) const {
        pollfd p{m_fd, POLLIN, 0};
        return ::poll(&p, 1, ms) == 1;
    }
    bool ok = false;
    uint16 port = 0;

private:
    int m_fd = -1;
};

// The thread that owns the server; jobs run on its task.
class ServerOwner : public TMS::AbstractThread, public VCOM::IVComWakeupFunction {
public:
    ServerOwner() : TMS::AbstractThread(8) {}
    ~ServerOwner() override { (void)release(); }

    uint32 wakeup(unsigned short ownerTaskId, VCOM::IVCom& socket) override {
        IAdmOscServer* s = server.load();
        if (s != nullptr) {
            const uint32 index = s->getServerIndexByUserId(socket.getUserId());
            std::lock_guard<std::mutex> l(m_mutex);
            wakeups.insert({socket.getUserId(), index});
        }
        return TMS::getThreadByTaskId(ownerTaskId).sendEvent(kSocketEvent);
    }

    void run(const std::function<void()>& job) {
        {
            std::lock_guard<std::mutex> l(m_mutex);
            m_job = job;
        }
        m_done = false;
        TMS::AbstractMessage m(kJob);
        ASSERT_EQ(0u, sendMessageWithWaiting(m));
        ASSERT_TRUE(eventually([this] { return m_done.load(); }));
    }
    uint32 onReceiveMessage(const TMS::AbstractMessage& m) override {
        if (m.messageType() != TMS::MESSAGE_USER || m.messageId() != kJob)
            return 0;
        std::function<void()> job;
        {
            std::lock_guard<std::mutex> l(m_mutex);
            job.swap(m_job);
        }
        if (job)
            job();
        m_done = true;
        return 0;
    }
    uint32 onReceiveEvent(uint32 bit) override {
        if (server.load() != nullptr && bit == kSocketEvent)
            (void)server.load()->runSocketCallback(0);
        return 0;
    }
    uint32 onTimer(uint32 id, uint32) override {
        if (server.load() != nullptr && id == kTimerId)
            (void)server.load()->onTimer();
        return 0;
    }

    std::set<std::pair<uint32, uint32>> seenWakeups() {
        std::lock_guard<std::mutex> l(m_mutex);
        return wakeups;
    }

    static constexpr uint32 kTimerId = 1;
    std::atomic<IAdmOscServer*> server{nullptr};

private:
    std::mutex m_mutex;
    std::function<void()> m_job;
    std::atomic<bool> m_done{false};
    std::set<std::pair<uint32, uint32>> wakeups;
};

class AdmOscServerOnThread : public oak_test::VelumDatabase {
protected:
    void SetUp() override {
        VelumDatabase::SetUp();
        hlib_test::resetHooks();
        ASSERT_EQ(0u, owner.initialize("AdmOscOwner", 0, 0, 0x4000, 0x10000, 20, 10,
                                       TMS::AbstractMessage::getNullDataMap()));
        ASSERT_EQ(0u, owner.waitStatus(TMS::STOP));
        ASSERT_EQ(0u, owner.start(TMS::AbstractMessage::getNullDataMap()));
        open(0);
    }

    void TearDown() override {
        owner.run([this] { (void)destroyAdmOscServer(owner.server.exchange(nullptr)); });
        (void)owner.release();
        (void)owner.waitForRelease();
        VelumDatabase::TearDown();
    }

    // A fresh server with two interfaces and eight clients; interface 0 listens on a port the
    // system chooses and replies go to transmitPort (the sender's own port when 0).
    void open(uint16 transmitPort) {
        uint32 rc = 1;
        owner.run([&] {
            (void)destroyAdmOscServer(owner.server.exchange(nullptr));
            IAdmOscServer* s = createAdmOscServer(0, 144, 2, 8, model, &owner);
            ASSERT_NE(s, nullptr);
            rc = s->updateInterface(0, VCOM::VComSocketAddress(NETC_AF_INET, "0.0.0.0"), transmitPort, 0);
            ASSERT_EQ(s->getLocalPort(0, listenPort), 0u);
            owner.server = s;
            if (!timerAdded) {
                ASSERT_EQ(owner.timers().addTimer(ServerOwner::kTimerId, 30, false, owner), 0u);
                ASSERT_EQ(owner.timers().getTimer(ServerOwner::kTimerId).start(), 0u);
                timerAdded = true;
            }
        });
        ASSERT_EQ(rc, 0u);
        ASSERT_NE(listenPort, 0u);
    }

    RecordingModel model{oak_test::kVelum};
    ServerOwner owner;
    uint16 listenPort = 0;
    bool timerAdded = false;
};

TEST_F(AdmOscServerOnThread, QueryIsAnsweredAndSetIsNot) {
    RawClient c;
    model.put(kPosition, 0, {HVariant(0.75f), HVariant(0.5f), HVariant(0.5f)});
    c.send(listenPort, datagram(query("/adm/obj/1/x")));
    uint16 from = 0;
    EXPECT_EQ(c.next(20000, nullptr, &from), std::vector<std::string>{"/adm/obj/1/x f0.500000"});
    // From the client's own socket.
    EXPECT_NE(from, listenPort);
    c.send(listenPort, datagram(setF("/adm/obj/1/x", 0.5f)));
    c.send(listenPort, datagram(query("/adm/obj/1/xyz")));
    // The set left no answer: the next one is the query's.
    EXPECT_EQ(c.take(), std::vector<std::string>{"/adm/obj/1/xyz f0.500000,f0.000000,f0.000000"});
    ASSERT_EQ(model.writes().size(), 1u);
    EXPECT_EQ(model.writes()[0].clientNo, 144);
    EXPECT_EQ(model.writes()[0].index, kPosition);
}

TEST_F(AdmOscServerOnThread, AddressesThatFindNoCommandAreNotAnswered) {
    RawClient c;
    for (const char* a : {"/adm/obj/0/x", "/adm/obj/129/x", "/adm/env/x", "/adm/lis/x", "/adm/obj/1/X",
                          "/adm/obj/2147483647/x", "/adm/obj/1/polar", "/other"}) {
        c.send(listenPort, datagram(query(a)));
        c.send(listenPort, datagram(setF(a, 0.25f)));
    }
    // Object 128 is the last one; its answer is the first thing that comes back.
    c.send(listenPort, datagram(query("/adm/obj/128/mute")));
    EXPECT_EQ(c.take(), std::vector<std::string>{"/adm/obj/128/mute F"});
    EXPECT_TRUE(model.writes().empty());
    c.send(listenPort, datagram(setF("/adm/obj/128/mute", 1.0f)));
    ASSERT_TRUE(eventually([&] { return model.writes().size() == 1; }));
    EXPECT_EQ(model.writes()[0].x, 127u);
}

// Taken apart before anything is read: none of these is answered, none stops the next query.
TEST_F(AdmOscServerOnThread, MalformedDatagramsAreDroppedAndServingGoesOn) {
    using namespace hosc_test;
    const std::vector<Bytes> malformed = {
        // A bundle element sized 0xFFFFFFFC: oscpack would loop on it for ever.
        cat({bundleHead(), be32(0xFFFFFFFCu), be32(0)}),
        // A blob sized past the end of the packet.
        cat({str("/adm/obj/1/name"), str(",b"), be32(4000), be32(0)}),
        // A tag nobody knows.
        cat({str("/adm/obj/1/x"), str(",q"), be32(0)}),
        // Unterminated address, short sizes, a bundle of garbage.
        raw("/adm/obj/1/x"),
        raw("/adm"),
        cat({bundleHead(), be32(7), raw("abcdefg")}),
        cat({str("/adm/obj/1/x"), str(",f")}),
        Bytes(64, 0xFF),
        // Padding that is not zero: oscpack would read the tags as a longer string.
        cat({raw("/adm/z\0\0"), raw(",FFccccccccccccbbb\0c"), Bytes(64, 0)}),
        Bytes{0, 0, 0, 0},
        Bytes{},
    };
    RawClient c;
    for (size_t i = 0; i < malformed.size(); ++i) {
        SCOPED_TRACE(i);
        c.send(listenPort, malformed[i]);
        c.send(listenPort, datagram(query("/adm/obj/2/gain")));
        EXPECT_EQ(c.take(), std::vector<std::string>{"/adm/obj/2/gain f1.000000"});
    }
    EXPECT_TRUE(model.writes().empty());
}

TEST_F(AdmOscServerOnThread, OversizedDatagramAmongGoodOnes) {
    RawClient c;
    c.send(listenPort, datagram(setF("/adm/obj/3/x", 1.0f)));
    c.send(listenPort, Bytes(2000, 'x'));
    c.send(listenPort, datagram(setF("/adm/obj/4/x", 1.0f)));
    c.send(listenPort, datagram(query("/adm/obj/4/x")));
    EXPECT_EQ(c.take(), std::vector<std::string>{"/adm/obj/4/x f1.000000"});
    EXPECT_EQ(model.writes().size(), 2u);
}

TEST_F(AdmOscServerOnThread, AddressOnlyMessageIsAQuery) {
    RawClient c;
    c.send(listenPort, hosc_test::str("/adm/obj/6/gain"));
    EXPECT_EQ(c.take(), std::vector<std::string>{"/adm/obj/6/gain f1.000000"});
}

TEST_F(AdmOscServerOnThread, BundlesAreAnsweredInBundles) {
    RawClient c;
    c.send(listenPort, bundle({query("/adm/obj/1/x"), query("/adm/obj/2/y"), query("/adm/obj/3/mute")}));
    bool isBundle = false;
    EXPECT_EQ(
        c.next(20000, &isBundle),
        (std::vector<std::string>{"/adm/obj/1/x f0.000000", "/adm/obj/2/y f0.000000", "/adm/obj/3/mute F"}));
    EXPECT_TRUE(isBundle);

    // 37 replies of 40 bytes: 36 fill one bundle, the 37th leaves alone; never an empty bundle.
    std::vector<Message> many;
    for (int i = 1; i <= 37; ++i)
        many.push_back(query("/adm/obj/" + std::to_string(i % 9 + 1) + "/xyz"));
    c.send(listenPort, bundle(many));
    std::vector<std::string> first = c.next(20000, &isBundle);
    EXPECT_TRUE(isBundle);
    EXPECT_EQ(first.size(), 36u);
    std::vector<std::string> second = c.next(20000, &isBundle);
    EXPECT_FALSE(isBundle);
    EXPECT_EQ(second.size(), 1u);
    EXPECT_TRUE(c.next(200).empty());
}

TEST_F(AdmOscServerOnThread, OverlongObjectNumberDropsTheRestOfTheDatagram) {
    RawClient c;
    c.send(listenPort, bundle({setF("/adm/obj/1/x", 1.0f), setF("/adm/obj/12345678901/x", 1.0f),
                               setF("/adm/obj/2/x", 1.0f)}));
    c.send(listenPort, datagram(query("/adm/obj/2/x")));
    EXPECT_EQ(c.take(), std::vector<std::string>{"/adm/obj/2/x f0.000000"});
    ASSERT_EQ(model.writes().size(), 1u);
    EXPECT_EQ(model.writes()[0].x, 0u);
}

// The object sets of a receive pass run under one hold of the model; a query or a set of another
// kind ends the run first, and every run ends with its pass.
TEST_F(AdmOscServerOnThread, ObjectSetsOfAPassRunUnderOneHold) {
    RawClient c;
    c.send(listenPort, bundle({setF("/adm/obj/1/x", 0.5f), setF("/adm/obj/2/y", 0.5f), query("/adm/obj/1/x"),
                               setF("/adm/obj/3/z", 0.5f), setF("/adm/nothing/here", 1.0f),
                               setF("/adm/obj/4/gain", 0.5f)}));
    EXPECT_EQ(c.take(), std::vector<std::string>{"/adm/obj/1/x f0.500000"});
    ASSERT_TRUE(eventually([&] { return model.writes().size() >= 4u && !model.held(); }));
    const std::vector<Write> writes = model.writes();
    ASSERT_EQ(writes.size(), 4u);
    for (const Write& w : writes)
        EXPECT_TRUE(w.held) << "object " << w.x + 1;
    EXPECT_EQ(model.runs.load(), 2);
    c.send(listenPort, datagram(setF("/adm/obj/5/x", 0.25f)));
    ASSERT_TRUE(eventually([&] { return model.writes().size() >= 5u && !model.held(); }));
    EXPECT_TRUE(model.writes()[4].held);
    EXPECT_EQ(model.runs.load(), 3);
    EXPECT_EQ(model.nestedRuns.load(), 0);
    EXPECT_EQ(model.unmatchedEnds.load(), 0);
}

// Keeps the owner's thread busy from construction to release(): what arrives meanwhile waits
// in the socket layer and is then taken in one pass.
class BusyOwner {
public:
    explicit BusyOwner(ServerOwner& owner)
        : m_thread([this, &owner] {
              owner.run([this] {
                  m_busy = true;
                  EXPECT_TRUE(eventually([this] { return m_release.load(); }));
              });
          }) {
        EXPECT_TRUE(eventually([this] { return m_busy.load(); }));
    }
    ~BusyOwner() { release(); }
    void release() {
        m_release = true;
        if (m_thread.joinable())
            m_thread.join();
    }

private:
    std::atomic<bool> m_busy{false};
    std::atomic<bool> m_release{false};
    std::thread m_thread;
};

// Bytes the kernel still holds for this process's UDP sockets on port.
uint64 kernelQueued(uint16 port) {
    std::ifstream in("/proc/self/net/udp");
    std::string line;
    char tail[8];
    std::snprintf(tail, sizeof tail, ":%04X", port);
    uint64 queued = 0;
    while (std::getline(in, line)) {
        std::istringstream f(line);
        std::string sl, local, remote, st, queues;
        f >> sl >> local >> remote >> st >> queues;
        const size_t colon = queues.find(':');
        if (local.size() >= 5 && local.compare(local.size() - 5, 5, tail) == 0 && colon != std::string::npos)
            queued += std::stoull(queues.substr(colon + 1), nullptr, 16);
    }
    return queued;
}

// While the owner is busy, the socket layer queues far more small datagrams than one receive
// pass takes; once free, the owner applies all of them, in order, with nothing more arriving.
TEST_F(AdmOscServerOnThread, ABacklogLongerThanOnePassIsAppliedWholeAndInOrder) {
    constexpr int kObjects = 128, kRounds = 6, kChunk = 64;
    std::atomic<bool> release{false};
    std::thread busy([&] { owner.run([&] { ASSERT_TRUE(eventually([&] { return release.load(); })); }); });
    RawClient c;
    int sent = 0;
    while (sent < kObjects * kRounds) {
        for (int k = 0; k < kChunk; ++k, ++sent)
            c.send(listenPort, datagram(setF("/adm/obj/" + std::to_string(sent % kObjects + 1) + "/x",
                                             static_cast<float>(sent / kObjects) / kRounds)));
        // In the socket layer's queue, not the kernel's, before the next chunk.
        ASSERT_TRUE(eventually([&] { return kernelQueued(listenPort) == 0; }));
    }
    release = true;
    busy.join();
    ASSERT_TRUE(eventually([&] { return model.writes().size() >= static_cast<size_t>(sent); }))
        << model.writes().size() << " of " << sent;
    const std::vector<Write> writes = model.writes();
    ASSERT_EQ(writes.size(), static_cast<size_t>(sent));
    for (int i = 0; i < sent; ++i)
        ASSERT_EQ(writes[static_cast<size_t>(i)].x, static_cast<uint32>(i % kObjects)) << i;
}

// Datagrams of one set each, queued while the owner is busy, are applied in one pass under one
// run: a controller that sends one message a datagram is served as one that sends bundles.
TEST_F(AdmOscServerOnThread, OneSetDatagramsTakenInOnePassShareOneRun) {
    BusyOwner busy(owner);
    RawClient c;
    constexpr int kSent = 10;
    for (int i = 0; i < kSent; ++i)
        c.send(listenPort, datagram(setF("/adm/obj/" + std::to_string(i + 1) + "/x", 0.25f)));
    ASSERT_TRUE(eventually([&] { return kernelQueued(listenPort) == 0; }));
    const int before = model.runs.load();
    busy.release();
    ASSERT_TRUE(eventually([&] { return model.writes().size() >= kSent && !model.held(); }));
    for (const Write& w : model.writes())
        EXPECT_TRUE(w.held) << "object " << w.x + 1;
    EXPECT_EQ(model.runs.load() - before, 1);
    EXPECT_EQ(model.unmatchedEnds.load(), 0);
}

// Sets to one object's position that follow each other share one write, which leaves what the
// sets one by one would leave; a set that would fail alone fails alone.
TEST_F(AdmOscServerOnThread, NeighbouringSetsOfOnePositionShareOneWrite) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    auto setFF = [](const std::string& address, float a, float b) {
        return Message{address, [a, b](osc::OutboundPacketStream& s) { s << a << b; }};
    };
    struct Case {
        const char* what;
        std::vector<Message> messages;
        size_t positionWrites;
        std::vector<float> position; // object 1 afterwards, stored 0 … 1 for OSC -1 … 1
    };
    const std::vector<Case> cases = {
        {"x, y, z", {setF("/adm/obj/1/x", 0.5f), setF("/adm/obj/1/y", -0.5f), setF("/adm/obj/1/z", 0.0f)}, 1,
         {0.75f, 0.25f, 0.5f}},
        {"xy, then z", {setFF("/adm/obj/1/xy", 1.0f, -1.0f), setF("/adm/obj/1/z", 1.0f)}, 1, {1.0f, 0.0f, 1.0f}},
        {"the later of two x", {setF("/adm/obj/1/x", 1.0f), setF("/adm/obj/1/x", -1.0f)}, 1, {0.0f, 0.5f, 0.5f}},
        {"x and z leave y between", {setF("/adm/obj/1/x", 1.0f), setF("/adm/obj/1/z", 1.0f)}, 2,
         {1.0f, 0.5f, 1.0f}},
        {"another object between",
         {setF("/adm/obj/1/x", 1.0f), setF("/adm/obj/2/x", 1.0f), setF("/adm/obj/1/y", 1.0f)}, 3,
         {1.0f, 1.0f, 0.5f}},
        {"a gain between", {setF("/adm/obj/1/x", 1.0f), setF("/adm/obj/1/gain", 0.5f), setF("/adm/obj/1/y", 1.0f)},
         2, {1.0f, 1.0f, 0.5f}},
        {"a NaN y fails alone",
         {setF("/adm/obj/1/x", 1.0f), setF("/adm/obj/1/y", nan), setF("/adm/obj/1/z", 1.0f)}, 2,
         {1.0f, 0.5f, 1.0f}},
    };
    RawClient c;
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        model.put(kPosition, 0, {HVariant(0.5f), HVariant(0.5f), HVariant(0.5f)});
        model.put(kPosition, 1, {HVariant(0.5f), HVariant(0.5f), HVariant(0.5f)});
        const size_t before = model.writes().size();
        std::vector<Message> messages = k.messages;
        // The answer marks the end of the sets.
        messages.push_back(query("/adm/obj/1/name"));
        c.send(listenPort, bundle(messages));
        ASSERT_EQ(c.take().size(), 1u);
        const std::vector<Write> writes = model.writes();
        size_t positionWrites = 0;
        for (size_t i = before; i < writes.size(); ++i)
            positionWrites += writes[i].index == kPosition ? 1 : 0;
        EXPECT_EQ(positionWrites, k.positionWrites);
        const std::vector<HVariant> stored = model.values(kPosition, 0);
        ASSERT_EQ(stored.size(), 3u);
        for (size_t e = 0; e < 3; ++e)
            EXPECT_FLOAT_EQ(stored[e].toFloat(), k.position[e]) << "element " << e;
    }
}

// A controller that sends one message a datagram has its x, y and z written as one when a pass
// takes them together.
TEST_F(AdmOscServerOnThread, OneSetDatagramsOfOnePositionShareOneWrite) {
    BusyOwner busy(owner);
    RawClient c;
    for (int object = 1; object <= 4; ++object) {
        const std::string prefix = "/adm/obj/" + std::to_string(object) + "/";
        c.send(listenPort, datagram(setF(prefix + "x", 1.0f)));
        c.send(listenPort, datagram(setF(prefix + "y", -1.0f)));
        c.send(listenPort, datagram(setF(prefix + "z", 0.0f)));
        c.send(listenPort, datagram(setF(prefix + "gain", 0.5f)));
    }
    ASSERT_TRUE(eventually([&] { return kernelQueued(listenPort) == 0; }));
    busy.release();
    ASSERT_TRUE(eventually([&] { return model.writes().size() >= 8u && !model.held(); }));
    const std::vector<Write> writes = model.writes();
    ASSERT_EQ(writes.size(), 8u);
    for (size_t i = 0; i < writes.size(); ++i) {
        EXPECT_EQ(writes[i].x, i / 2) << i;
        EXPECT_EQ(writes[i].index, i % 2 == 0 ? kPosition : kLevel) << i;
        EXPECT_TRUE(writes[i].held) << i;
    }
    for (uint32 object = 0; object < 4; ++object) {
        const std::vector<HVariant> stored = model.values(kPosition, object);
        ASSERT_EQ(stored.size(), 3u);
        EXPECT_FLOAT_EQ(stored[0].toFloat(), 1.0f);
        EXPECT_FLOAT_EQ(stored[1].toFloat(), 0.0f);
        EXPECT_FLOAT_EQ(stored[2].toFloat(), 0.5f);
    }
}

TEST_F(AdmOscServerOnThread, RepliesGoToTheTransmitPort) {
    RawClient target;
    open(target.port);
    RawClient sender;
    sender.send(listenPort, datagram(query("/adm/obj/1/w")));
    EXPECT_EQ(target.take(), std::vector<std::string>{"/adm/obj/1/w f0.000000"});
    EXPECT_TRUE(sender.next(200).empty());
}

TEST_F(AdmOscServerOnThread, NinthPeerIsIgnoredWhileEightWait) {
    // The port of the replies: a free one, shared by nine loopback addresses.
    uint16 shared = 0;
    {
        RawClient probe;
        shared = probe.port;
    }
    std::vector<std::unique_ptr<BoundPeer>> peers;
    for (int i = 1; i <= 9; ++i) {
        const std::string ip = "127.0.0." + std::to_string(i);
        peers.push_back(std::make_unique<BoundPeer>(ip.c_str(), shared));
        ASSERT_TRUE(peers.back()->ok) << ip;
    }
    open(shared);
    // All nine datagrams wait in the socket before the owner takes any: one receive pass.
    owner.run([&] {
        for (auto& p : peers)
            p->send(listenPort, datagram(query("/adm/obj/1/x")));
        std::this_thread::sleep_for(std::chrono::milliseconds(150));
    });
    // The eight are answered in the pass that drops the ninth: once they have their answers, the
    // ninth would have had its own.
    int answered = 0;
    for (size_t i = 0; i < 8; ++i)
        answered += peers[i]->answered(20000) ? 1 : 0;
    EXPECT_EQ(answered, 8);
    EXPECT_FALSE(peers[8]->answered(200));
}

// With transmit port = listening port, a reply to this host would come back as a set.
TEST_F(AdmOscServerOnThread, RepliesToOwnPortAreNotSent) {
    uint32 rc = 1;
    owner.run([&] {
        rc = owner.server.load()->updateInterface(0, VCOM::VComSocketAddress(NETC_AF_INET, "0.0.0.0"),
                                                  listenPort, listenPort);
        uint16 again = 0;
        EXPECT_EQ(owner.server.load()->getLocalPort(0, again), 0u);
        EXPECT_EQ(again, listenPort);
    });
    ASSERT_EQ(rc, 0u);
    model.put(kSizeH, 0, {HVariant(100)});
    model.put(kSizeV, 0, {HVariant(300)});
    RawClient c;
    c.send(listenPort, datagram(query("/adm/obj/1/w")));
    c.send(listenPort, datagram(query("/adm/obj/1/w")));
    c.send(listenPort, datagram(query("/adm/obj/1/gain")));
    ASSERT_TRUE(eventually([] {
        int n = 0;
        for (const hlib_test::LogLine& l : hlib_test::logLines())
            n += l.message.rfind("[W] AdmOscServer", 0) == 0;
        return n > 0;
    }));
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    int warnings = 0;
    for (const hlib_test::LogLine& l : hlib_test::logLines())
        warnings += l.message.rfind("[W] AdmOscServer", 0) == 0;
    EXPECT_EQ(warnings, 1);
    EXPECT_TRUE(model.writes().empty());
    EXPECT_EQ(model.values(kSizeH, 0)[0].toInt32(), 100);
    EXPECT_EQ(model.values(kSizeV, 0)[0].toInt32(), 300);
}

TEST_F(AdmOscServerOnThread, InterfacesAndUserIds) {
    owner.run([&] {
        IAdmOscServer& s = *owner.server.load();
        const VCOM::VComSocketAddress any(NETC_AF_INET, "0.0.0.0");
        EXPECT_EQ(s.updateInterface(2, any, 0, 0), 0x80000000u);
        // Reopened twice: each time on a new port, serving.
        EXPECT_EQ(s.updateInterface(0, any, 0, 0), 0u);
        EXPECT_EQ(s.updateInterface(0, any, 0, 0), 0u);
        EXPECT_EQ(s.getLocalPort(0, listenPort), 0u);
        // The same port for the second interface cannot be bound.
        EXPECT_EQ(s.updateInterface(1, any, 0, listenPort), 0x80000000u);
        uint16 none = 0;
        EXPECT_EQ(s.getLocalPort(1, none), 0x80000000u);
        EXPECT_EQ(s.runSocketCallback(2), 0x80000000u);
        for (uint32 id : {0u, 1u})
            EXPECT_EQ(s.getServerIndexByUserId(id), id);
        for (uint32 id : {2u, 9u, 10u, 17u, 18u, 65535u})
            EXPECT_EQ(s.getServerIndexByUserId(id), 65535u) << id;
        EXPECT_EQ(s.onChangeAudioComponentConfig(), 0u);
        model.configResult = 0x80000007u;
        EXPECT_EQ(s.onChangeAudioComponentConfig(), 0x80000000u);
    });
    EXPECT_EQ(model.configChanges.load(), 2);
    RawClient c;
    c.send(listenPort, datagram(query("/adm/obj/1/z")));
    EXPECT_EQ(c.take(), std::vector<std::string>{"/adm/obj/1/z f0.000000"});
    // A reply socket's events map to interface 0 while its client is active, and to nothing once
    // it was let go (its last event may come after that).
    for (const auto& w : owner.seenWakeups()) {
        if (w.first < 2) {
            EXPECT_EQ(w.second, w.first);
        } else {
            EXPECT_TRUE(w.first <= 9 && (w.second == 0 || w.second == 65535u)) << w.first << " " << w.second;
        }
    }
}

TEST(AdmOscServerSizes, EncodedSizeIsExact) {
    struct Row {
        AdmOscServer::AdmOscMessageData m;
        uint32 size;
    };
    const Row rows[] = {
        {{"/adm/obj/1/xyz", {AdmOscVariant(1.0f), AdmOscVariant(1.0f), AdmOscVariant(1.0f)}}, 36},
        {{"/adm/obj/1/x", {AdmOscVariant(1.0f)}}, 16 + 4 + 4},
        {{"/adm/obj/128/mute", {AdmOscVariant(true)}}, 20 + 4},
        {{"/adm/obj/1/name", {AdmOscVariant("abc")}}, 16 + 4 + 4},
        {{"/adm/obj/1/name", {AdmOscVariant("")}}, 16 + 4 + 4},
        {{"/a", {AdmOscVariant(int64{1}), AdmOscVariant(2.0), AdmOscVariant('c')}}, 4 + 8 + 8 + 8 + 4},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(AdmOscServer::encodedSize(row.m), row.size) << row.m.address;
    }
}

} // namespace
