// The server as its application drives it: owned by a thread of the thread system whose socket
// wake-up raises event 16 (runSocketCallback(0)) and whose 10 ms timer calls onTimer; clients
// are raw UDP sockets on 127.0.0.1.
#include "hosc_FakeModels.h"
#include "hosc_OscServer.h"
#include "hosc_OscServerCommands.h"
#include "hosc_OscScpAdapters.h"
#include "hosc_OscTestClient.h"

#include "../../../textcontrol/tests/scp_CommandTestSupport.h"

#include "hlib_TestHooks.h"
#include "tms_AbstractThread.h"
#include "tms_SystemThread.h"
#include "tms_ThreadRepository.h"
#include "vsock_wrappedSocket.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <functional>
#include <deque>
#include <map>
#include <mutex>
#include <random>
#include <thread>

using namespace HOSC;
using namespace hosc_test;

namespace {

// Two separate event bits: the owner runs the socket callback for the first, while the second just
// wakes its task.
constexpr uint32 kSocketEvent = 16;
constexpr uint32 kChangeEvent = 17;
constexpr uint32 kJob = 0x5C1;

// Polls about every millisecond, up to 20000 times, then once more, so a wait gives up after 20
// seconds or somewhat more. The condition is called many times and must tolerate that; several
// callers start a job on the owner's task in it.
bool eventually(const std::function<bool()>& cond) {
    for (int i = 0; i < 20000; ++i) {
        if (cond()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return cond();
}

// Atomic because changes are reported from a test's own thread while the main thread reads the
// count.
std::atomic<int> gNotified{0};

// Handed to the server as its way to announce changes. It runs on the reporting thread, so it only
// counts and sends an event; work on the server stays with the owner's task.
uint32 notifyOwner(uint16 task, uint8, uint32, uint32, uint32) {
    ++gNotified;
    return TMS::getThreadByTaskId(task).sendEvent(kChangeEvent);
}

// The thread that owns the server; jobs run on its task.
class ServerOwner : public TMS::AbstractThread, public VCOM::IVComWakeupFunction {
public:
    ServerOwner() : TMS::AbstractThread(8) {}
    ~ServerOwner() override { (void)release(); }

    // Called by the socket layer with the id of the owning task. It turns the wake-up into an
    // event, so the socket is read later in onReceiveEvent rather than inside this call.
    uint32 wakeup(unsigned short ownerTaskId, VCOM::IVCom&) override {
        return TMS::getThreadByTaskId(ownerTaskId).sendEvent(kSocketEvent);
    }

    // Runs a job on the owner's task and waits for its end, so a job can capture the caller's
    // locals by reference. There is room for one job at a time, and calling this from within a job
    // would wait for a task that is busy waiting.
    void run(const std::function<void()>& job) {
        {
            std::lock_guard<std::mutex> l(m_mutex);
            m_job = job;
        }
        // Cleared before the message leaves. Done afterwards, it could overwrite the true of a job
        // that had already finished, and the wait below would run out.
        m_done = false;
        TMS::AbstractMessage m(kJob);
        // A failure leaves run alone, not the test that called it; callers check their results
        // separately.
        ASSERT_EQ(0u, sendMessageWithWaiting(m));
        ASSERT_TRUE(eventually([this] { return m_done.load(); }));
    }
    // Takes messages of the user type with the job's id and ignores the rest.
    uint32 onReceiveMessage(const TMS::AbstractMessage& m) override {
        if (m.messageType() != TMS::MESSAGE_USER || m.messageId() != kJob) return 0;
        std::function<void()> job;
        {
            std::lock_guard<std::mutex> l(m_mutex);
            // Moves the job out under the lock, so the lock is not held while the job runs.
            job.swap(m_job);
        }
        if (job) job();
        // Set last: the waiting thread may go on at once, and what the job wrote must be visible
        // to it by then.
        m_done = true;
        return 0;
    }
    uint32 onReceiveEvent(uint32 bit) override {
        if (server != nullptr && bit == kSocketEvent) (void)server->runSocketCallback(0);
        return 0;
    }
    // The thread's 10 ms timer.
    uint32 onTimer(uint32 id, uint32) override {
        // The pointer is null before SetUp has created the server and after TearDown has destroyed
        // it; ticks in those times do nothing.
        if (server != nullptr && id == kTimerId) (void)server->onTimer();
        return 0;
    }

    static constexpr uint32 kTimerId = 1;
    IOscServer* server = nullptr;  // used on the owner's task only

private:
    // Guards m_job alone; m_done is atomic and needs no lock.
    std::mutex m_mutex;
    std::function<void()> m_job;
    std::atomic<bool> m_done{false};
};

// Learns the server's port from its log line, which must keep this exact wording. The last
// matching line counts; 0 means that none was found, and SetUp then fails.
uint16 listenPortFromLog() {
    uint16 port = 0;
    for (const hlib_test::LogLine& l : hlib_test::logLines()) {
        unsigned p = 0;
        if (std::sscanf(l.message.c_str(), "[i] OscServer::updateInterfase - listening on 0.0.0.0 port %u.", &p) == 1) {
            port = static_cast<uint16>(p);
        }
    }
    return port;
}

class OscServerOnThread : public ::testing::Test {
protected:
    // Set up once per process and deliberately not torn down: the statics outlive all suites.
    // Calling it again does nothing more, which OscServerSending relies on when it calls this from
    // its own SetUp.
    static void SetUpTestSuite() {
        static TMS::TMSystem* system = new TMS::TMSystem;
        static bool started = false;
        ASSERT_TRUE(system->isUp());
        if (!started) {
            ASSERT_EQ(0u, vsock_wrappedSocketInitModule());
            started = true;
        }
    }

    // Brings things up in dependency order: the owner thread, then on its task the server, then
    // the timer that drives the server. The port can be read only after initialize has logged it.
    void SetUp() override {
        hlib_test::resetHooks();
        gNotified = 0;
        ASSERT_EQ(0u, owner.initialize("OscOwner", 0, 0, 0x4000, 0x10000, 20, 10,
                                       TMS::AbstractMessage::getNullDataMap()));
        ASSERT_EQ(0u, owner.waitStatus(TMS::STOP));
        ASSERT_EQ(0u, owner.start(TMS::AbstractMessage::getNullDataMap()));
        // Starts as a failure. An ASSERT inside the job leaves just the job, so a server that was
        // not created still shows up as rc 1 below.
        uint32 rc = 1;
        owner.run([&] {
            owner.server = createOscServer(0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr, nullptr, NETWORK_ORIGIN_1,
                                           true, false);
            ASSERT_NE(owner.server, nullptr);
            // The models come from virtual functions. This works because SetUp runs after
            // construction, so a derived fixture's overrides are in effect.
            rc = owner.server->initialize(10, VCOM::VComSocketAddress(NETC_AF_INET, "0.0.0.0"), 0, 0, &owner,
                                          notifyOwner, deviceModel(), parameterModel(), meterModel(), NETWORK_ORIGIN_1,
                                          true, true, 0);
            // The timer needs the same id that onTimer compares against; the server then gets a
            // tick every 10 ms.
            ASSERT_EQ(owner.timers().addTimer(ServerOwner::kTimerId, 10, false, owner), 0u);
            ASSERT_EQ(owner.timers().getTimer(ServerOwner::kTimerId).start(), 0u);
        });
        ASSERT_EQ(rc, 0u);
        listenPort = listenPortFromLog();
        for (auto& l : hlib_test::logLines()) printf("LOG[%s]\n", l.message.c_str());
        ASSERT_NE(listenPort, 0u);
    }

    void TearDown() override {
        // The server is destroyed on the task that uses it, and before the thread ends. Clearing
        // the pointer in the same job means that no event or tick can come in between and reach a
        // destroyed server.
        owner.run([this] {
            (void)destroyOscServer(owner.server);
            owner.server = nullptr;
        });
        (void)owner.release();
        (void)owner.waitForRelease();
    }

    // Gives access to the concrete class for the client list. Use it inside owner.run, since the
    // owner's task changes that list.
    OscServer& server() { return *static_cast<OscServer*>(owner.server); }
    // The models the server is initialised with.
    virtual OscDeviceController& deviceModel() { return device; }
    virtual OscParameter& parameterModel() { return parameter; }
    virtual OscMeter& meterModel() { return meter; }

    // Starts keep-alive for a client and reads its answer.
    void keepAlive(RawClient& c, int interval = 60000) {
        c.send(listenPort, request("/hosc:req/keepalive", {HVariant(interval)}));
        const std::vector<std::string> answer = c.take();
        ASSERT_EQ(answer.size(), 1u);
        // Compares just the start of the answer, because the port and the session number that
        // follow differ between clients.
        ASSERT_EQ(answer[0].rfind("/hosc:ok/keepalive i" + std::to_string(interval), 0), 0u) << answer[0];
    }

    // Finds the server's id for a test client by its UDP port, which is enough as all clients
    // share one host address. Without a match it gives 255, the number other tests pass as the
    // source of a change that no client made.
    uint8 clientIdOf(const RawClient& c) {
        uint8 id = 255;
        owner.run([&] {
            for (OscServer::SendSocketData* d : server().activeClients()) {
                if (d->peerPort == c.port) id = d->clientId;
            }
        });
        return id;
    }

    ServerOwner owner;
    ArrayParameter parameter;
    FakeMeter meter;
    FakeDevice device;
    uint16 listenPort = 0;
};

}  // namespace

TEST_F(OscServerOnThread, KeepAliveAnswersFromTheClientsOwnSocket) {
    RawClient c;
    // Makes the first session number 1, as the answers below expect.
    testhooks::setSessionNoCounter(0);
    c.send(listenPort, request("/hosc:req/keepalive", {HVariant(3000), HVariant(static_cast<int>(c.port))}));
    uint16 from = 0;
    EXPECT_EQ(c.next(20000, nullptr, &from),
              std::vector<std::string>{"/hosc:ok/keepalive i3000,i" + std::to_string(c.port) + ",i1"});
    EXPECT_NE(from, 0u);
    // Requests go to the listening port, but answers leave from a socket of the client's own. The
    // later get must come from that same port again.
    EXPECT_NE(from, listenPort);

    c.send(listenPort, request("/hosc:req/set/P1/1", {HVariant(150)}));
    // 150 exceeds the model's maximum of 100, so the answer reads okm instead of ok and carries
    // the value actually stored.
    EXPECT_EQ(c.take(), std::vector<std::string>{"/hosc:okm/set/P1/1 i100,sv100"});
    c.send(listenPort, request("/hosc:req/get/P1"));
    uint16 again = 0;
    EXPECT_EQ(c.next(20000, nullptr, &again), std::vector<std::string>{"/hosc:ok/get/P1 i100"});
    EXPECT_EQ(again, from);
    // The session number stays on every later keep-alive.
    c.send(listenPort, request("/hosc:req/keepalive", {HVariant(-1)}));
    // -1 is adjusted to 0, hence okm. Port and session number remain those of the first
    // keep-alive.
    EXPECT_EQ(c.take(), std::vector<std::string>{"/hosc:okm/keepalive i0,i" + std::to_string(c.port) + ",i1"});
}

TEST_F(OscServerOnThread, WithoutKeepAliveOnlySuccessfulQueriesAreAnswered) {
    RawClient c;
    // Each answer that does not come is shown by the next one that does.
    c.send(listenPort, request("/hosc:req/set/P2", {HVariant(7)}));
    c.send(listenPort, request("/hosc:req/get/Q1"));
    c.send(listenPort, request("/hosc:req/bogus"));
    c.send(listenPort, request("/hosc:req/get/P2"));
    // The set, the unknown address and the unknown command before it got no answer; otherwise one
    // of theirs would arrive here first.
    EXPECT_EQ(c.take(), std::vector<std::string>{"/hosc:ok/get/P2 i7"});
    // A sender without keep-alive is let go once its answers left; it is served again later.
    ASSERT_TRUE(eventually([&] {
        // Starts at 1 so that a job that did not run cannot look like an empty client list.
        size_t n = 1;
        owner.run([&] { n = server().activeClients().size(); });
        return n == 0;
    }));
    c.send(listenPort, request("/hosc:req/prmnum"));
    EXPECT_EQ(c.take(), std::vector<std::string>{"/hosc:ok/prmnum i8"});

    // From here on, the same kinds of request that went unanswered above get their error or
    // success.
    keepAlive(c);
    c.send(listenPort, request("/hosc:req/get/Q1"));
    EXPECT_EQ(c.take(), std::vector<std::string>{"/hosc:error/get/Q1 sUnknownAddress"});
    c.send(listenPort, request("/hosc:req/bogus/P1"));
    // The unknown word is not repeated: the command part becomes "unknown", while the address
    // stays. A known word under notify instead of req is treated the same way.
    EXPECT_EQ(c.take(), std::vector<std::string>{"/hosc:error/unknown/P1 sUnknownCommand"});
    c.send(listenPort, request("/hosc:notify/get/P1"));
    EXPECT_EQ(c.take(), std::vector<std::string>{"/hosc:error/unknown/P1 sUnknownCommand"});
    c.send(listenPort, request("/hosc:req/set/P1/0/2", {HVariant(1)}));
    EXPECT_EQ(c.take(), std::vector<std::string>{"/hosc:error/set/P1/0/2 sInvalidArgument"});
    c.send(listenPort, request("/hosc:req/set/P1"));
    EXPECT_EQ(c.take(), std::vector<std::string>{"/hosc:error/set/P1 sInvalidArgument"});
    c.send(listenPort, request("/hosc:req/event", {HVariant(std::string("e")), HVariant(2)}));
    EXPECT_EQ(c.take(), std::vector<std::string>{"/hosc:ok/event se,i2"});
}

TEST_F(OscServerOnThread, MalformedDatagramsAreDroppedWithoutAnAnswer) {
    RawClient c;
    keepAlive(c);
    // A complete address and type tag for one blob; each case below adds its own length and data.
    const Bytes blobHead = cat({str("/hosc:req/get/P1"), str(",b")});
    // In turn: a blob length far beyond the data, a length of 5 with 4 bytes present, a bundle
    // element whose size is -4 when read as signed, plain text, and three integers announced with
    // none present.
    for (const Bytes& bad : {cat({blobHead, be32(0xFFFFFFFFu), raw("abcd")}), cat({blobHead, be32(5), raw("abcd")}),
                             cat({bundleHead(), be32(0xFFFFFFFCu), raw("/ab\0"), raw(",\0\0\0")}),
                             raw("hello world\n"), cat({str("/hosc:req/get/P1"), raw(",iii")})}) {
        c.send(listenPort, bad);
    }
    c.send(listenPort, request("/hosc:req/get/P3"));
    // The first answer to arrive belongs to this request, so the five datagrams before it produced
    // none.
    EXPECT_EQ(c.take(), std::vector<std::string>{"/hosc:ok/get/P3 i0"});
}

TEST_F(OscServerOnThread, AnOversizedDatagramCostsNoRequestOfItsPass) {
    RawClient c;
    keepAlive(c);
    std::atomic<bool> hold{true};
    std::atomic<bool> started{false};
    std::atomic<int> passes{0};
    // Counts the server's receive passes. The count is atomic because the callback runs on the
    // owner's task and the test reads it elsewhere.
    class Counter : public IPostReceiveCallback {
    public:
        explicit Counter(std::atomic<int>& n) : m_n(n) {}
        uint32 onPostReceive() override {
            ++m_n;
            return 0;
        }
        std::atomic<int>& m_n;
    } counter(passes);
    owner.run([&] { (void)owner.server->registerPostReceiveCallback(&counter); });
    // Keep the owner busy while the three datagrams arrive, so that one pass reads them all.
    std::thread busy([&] {
        // Called from a second thread because run blocks its caller. The job occupies the owner's
        // task until hold is cleared, and so keeps it from reading the socket.
        owner.run([&] {
            started = true;
            (void)eventually([&] { return !hold.load(); });
        });
    });
    // Without this wait the datagrams could be read one by one before the owner is blocked.
    ASSERT_TRUE(eventually([&] { return started.load(); }));
    c.send(listenPort, request("/hosc:req/get/P1"));
    c.send(listenPort, Bytes(2000, 'x'));
    c.send(listenPort, request("/hosc:req/get/P2"));
    // Gives the socket layer time to take in all three; the outcome below holds either way.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    hold = false;
    // The blocking job must be finished before the next owner.run, since there is one slot for a
    // job.
    busy.join();
    // Both requests around the 2000 byte datagram are answered, in order.
    EXPECT_EQ(c.take(2), (std::vector<std::string>{"/hosc:ok/get/P1 i0", "/hosc:ok/get/P2 i0"}));
    EXPECT_GE(passes.load(), 1);
    // The counter is a local object and ends with this test, before TearDown destroys the server,
    // so it has to be unregistered here.
    owner.run([&] { (void)owner.server->registerPostReceiveCallback(nullptr); });
}

TEST_F(OscServerOnThread, ChangesReachTheOtherKeptAliveClientsThatSubscribed) {
    // Four kinds of client: a makes a change, b subscribes to P2 alone, n wants normalized values,
    // and quiet has no keep-alive.
    RawClient a, b, n, quiet;
    keepAlive(a);
    keepAlive(b);
    keepAlive(n);
    n.send(listenPort, request("/hosc:req/scpmode", {HVariant(std::string("valuetype")), HVariant(std::string("normalized"))}));
    EXPECT_EQ(n.take(), std::vector<std::string>{"/hosc:ok/scpmode svaluetype,snormalized"});
    b.send(listenPort, request("/hosc:req/subscribe/P2"));
    EXPECT_EQ(b.take(), std::vector<std::string>{"/hosc:ok/subscribe/P2"});
    quiet.send(listenPort, request("/hosc:req/mtrstop/M1"));  // no keep-alive: nothing, never notified
    const uint8 idA = clientIdOf(a);
    parameter.values[1] = 30;
    parameter.values[7] = 4;
    owner.run([&] {
        // With a's id as the source, a is passed over when the change is sent out. 255 in the next
        // calls is no client, so nobody is passed over.
        EXPECT_EQ(owner.server->onFoundDirty(idA, 1, 0, 0), 0u);
        EXPECT_EQ(owner.server->onFoundDirty(255, 7, 2, 0), 0u);
        EXPECT_EQ(owner.server->onFoundDirty(255, 2, 0, 0), 0u);
    });
    // 30 on the range 0 to 100 is 300 at resolution 1000. The client with normalized values gets
    // setn; the others get set with the plain value.
    EXPECT_EQ(n.take(), std::vector<std::string>{"/hosc:notify/setn/P1/1/1 h300,sv30"});
    EXPECT_EQ(n.take(), std::vector<std::string>{"/hosc:notify/set/P7/3/1 i4,sv4"});
    EXPECT_EQ(n.take(), std::vector<std::string>{"/hosc:notify/setn/P2/1/1 h0,sv0"});
    // For a the first notification is P7, as its own change of P1 was left out. The indices 2 and
    // 0 passed to onFoundDirty appear as 3 and 1 in the address.
    EXPECT_EQ(a.take(), std::vector<std::string>{"/hosc:notify/set/P7/3/1 i4,sv4"});
    EXPECT_EQ(a.take(), std::vector<std::string>{"/hosc:notify/set/P2/1/1 i0,sv0"});
    // b subscribed to P2 and therefore sees neither P1 nor P7.
    EXPECT_EQ(b.take(), std::vector<std::string>{"/hosc:notify/set/P2/1/1 i0,sv0"});

    // A builder answer of 2 ends the fan-out; a change nobody may see is not sent at all.
    owner.run([&] {
        EXPECT_EQ(owner.server->onFoundDirty(255, 6, 0, 0), 0u);
        EXPECT_EQ(owner.server->onFoundDirtyWithTarget(255, 1, 0, 0), 0x80000000u);
        EXPECT_EQ(owner.server->onDeviceStatusChanged("power", std::string(300, 'v').c_str()), 0u);
        EXPECT_EQ(owner.server->onEventExecuted(idA, "Sync/GoOffline", {std::string(40, 'e'), "executed=OK"}), 0u);
    });
    // The status of 300 characters is cut to 200. It also reaches b, whose subscription concerns
    // parameters and not the device's status.
    const std::string status = "/hosc:notify/devstatus spower,s" + std::string(200, 'v');
    EXPECT_EQ(a.take(), std::vector<std::string>{status});
    EXPECT_EQ(b.take(), std::vector<std::string>{status});
    // A text argument of an event is cut to 32 characters: 32 of the 40 remain.
    EXPECT_EQ(b.take(), std::vector<std::string>{"/hosc:notify/event sSync/GoOffline,s" + std::string(32, 'e') +
                                                 ",sexecuted=OK"});
    // The client that ran the event gets no notification of it: its next datagram is its answer.
    a.send(listenPort, request("/hosc:req/prmnum"));
    EXPECT_EQ(a.take(), std::vector<std::string>{"/hosc:ok/prmnum i8"});
    Bytes none;
    EXPECT_FALSE(quiet.receive(none, nullptr, 100));
}

// Changes have a listener exactly while a connected client holds a keep-alive: not for a client that
// only asked something, nor once the keep-alive is stopped.
TEST_F(OscServerOnThread, ChangesHaveAListenerOnlyWhileAClientIsKeptAlive) {
    // Asks on the owner's task. The true it starts with would make the first check fail if the job
    // did not run.
    auto listening = [&] {
        bool on = true;
        owner.run([&] { on = owner.server->hasChangeListener(); });
        return on;
    };
    EXPECT_FALSE(listening());
    RawClient asking, kept;
    asking.send(listenPort, request("/hosc:req/get/P2"));
    ASSERT_EQ(asking.take().size(), 1u);
    EXPECT_FALSE(listening());
    keepAlive(kept);
    EXPECT_TRUE(listening());
    // An interval of 0 stops the keep-alive.
    kept.send(listenPort, request("/hosc:req/keepalive", {HVariant(0)}));
    ASSERT_EQ(kept.take().size(), 1u);
    // Polled, because the answer to the stopping request can arrive before the server has let the
    // client go.
    EXPECT_TRUE(eventually([&] { return !listening(); }));
}

TEST_F(OscServerOnThread, SnapshotChangesInTheClientsForm) {
    RawClient byIndex, byText;
    keepAlive(byIndex);
    keepAlive(byText);
    byText.send(listenPort, request("/hosc:req/scpmode", {HVariant(std::string("sstype")), HVariant(std::string("text"))}));
    EXPECT_EQ(byText.take(), std::vector<std::string>{"/hosc:ok/scpmode ssstype,stext"});
    owner.run([&] {
        // The change is reported by index 1; the text client must get the name S1 instead. The
        // next call goes the other way, from the name S2 to index 2.
        EXPECT_EQ(owner.server->onSnapshotChanged(255, "scene", 1u, IOscParameterCallback::Recall), 0u);
        EXPECT_EQ(owner.server->onSnapshotChanged(255, "scene", std::string("S2"), IOscParameterCallback::Current), 0u);
        // A name that is not in the list cannot be turned into an index, so the report is refused
        // and neither client hears of it. The index report for the list "other" is refused
        // likewise.
        EXPECT_EQ(owner.server->onSnapshotChanged(255, "scene", std::string("S9"), IOscParameterCallback::Update),
                  0x80000000u);
        EXPECT_EQ(owner.server->onSnapshotChanged(255, "scene", 0u, IOscParameterCallback::Update), 0u);
        EXPECT_EQ(owner.server->onSnapshotChanged(255, "other", 0u, IOscParameterCallback::Update), 0x80000000u);
    });
    // Three notifications per client, in the order of the calls; the refused ones would show up as
    // extra datagrams in between.
    EXPECT_EQ(byIndex.take(), std::vector<std::string>{"/hosc:notify/ssrecall_ex sscene,i1"});
    EXPECT_EQ(byIndex.take(), std::vector<std::string>{"/hosc:notify/sscurrent_ex sscene,i2,sunmodified"});
    EXPECT_EQ(byIndex.take(), std::vector<std::string>{"/hosc:notify/ssupdate_ex sscene,i0"});
    EXPECT_EQ(byText.take(), std::vector<std::string>{"/hosc:notify/ssrecallt_ex sscene,sS1"});
    EXPECT_EQ(byText.take(), std::vector<std::string>{"/hosc:notify/sscurrentt_ex sscene,sS2,sunmodified"});
    EXPECT_EQ(byText.take(), std::vector<std::string>{"/hosc:notify/ssupdatet_ex sscene,sS0"});
}

TEST_F(OscServerOnThread, MetersReachAClientWithoutKeepAlive) {
    RawClient c;
    c.send(listenPort, request("/hosc:req/mtrstart/M1", {HVariant(50)}));
    // The first datagram is already a meter notification, since the mtrstart answer itself is
    // withheld without keep-alive. The second shows that the meter repeats.
    EXPECT_EQ(c.take(), std::vector<std::string>{"/hosc:notify/mtr/M1 svu,b4"});
    EXPECT_EQ(c.take(), std::vector<std::string>{"/hosc:notify/mtr/M1 svu,b4"});
    c.send(listenPort, request("/hosc:req/mtrstop/M1"));
    // Once stopped the client is let go.
    ASSERT_TRUE(eventually([&] {
        size_t n = 1;
        owner.run([&] { n = server().activeClients().size(); });
        return n == 0;
    }));
}

TEST_F(OscServerOnThread, AKeepAliveMayMoveTheAnswersToAnotherPort) {
    RawClient c, elsewhere;
    testhooks::setSessionNoCounter(0);
    // The keep-alive leaves c's socket but names the port of another one, and even the answer to
    // this request goes there.
    c.send(listenPort, request("/hosc:req/keepalive", {HVariant(60000), HVariant(static_cast<int>(elsewhere.port))}));
    EXPECT_EQ(elsewhere.take(),
              std::vector<std::string>{"/hosc:ok/keepalive i60000,i" + std::to_string(elsewhere.port) + ",i1"});
    c.send(listenPort, request("/hosc:req/get/P1"));
    EXPECT_EQ(elsewhere.take(), std::vector<std::string>{"/hosc:ok/get/P1 i0"});
    Bytes none;
    // The requesting socket itself must stay silent.
    EXPECT_FALSE(c.receive(none, nullptr, 50));
}

TEST_F(OscServerOnThread, AnEleventhSenderWaitsForAFreeSlot) {
    std::vector<std::unique_ptr<RawClient>> clients;
    // Fills ten places. The first client gets a short interval of 1000 ms, so that exactly one
    // place becomes free while the test runs.
    for (int i = 0; i < 10; ++i) {
        clients.emplace_back(new RawClient);
        // Long enough that the ten are in before the first one's runs out, also on a loaded machine.
        keepAlive(*clients.back(), i == 0 ? 1000 : 60000);
    }
    RawClient eleventh;
    eleventh.send(listenPort, request("/hosc:req/prmnum"));
    Bytes none;
    EXPECT_FALSE(eleventh.receive(none, nullptr, 100));
    // The first client's keep-alive runs out and frees its slot.
    ASSERT_TRUE(eventually([&] {
        // Sent again on each try, because requests that arrive while the places are taken get no
        // answer.
        eleventh.send(listenPort, request("/hosc:req/prmnum"));
        return !eleventh.take(1, 20).empty();
    }));
    uint32 interfaceOf = 0;
    owner.run([&] {
        OscServer::SendSocketData* d = server().activeClients().front();
        interfaceOf = owner.server->getServerIndexByUserId(d->socket.getUserId());
        // User id 0 belongs to interface 0, as does the client's own id above, whereas the unknown
        // id 999 gives 65535.
        EXPECT_EQ(owner.server->getServerIndexByUserId(0), 0u);
        EXPECT_EQ(owner.server->getServerIndexByUserId(999), 65535u);
    });
    EXPECT_EQ(interfaceOf, 0u);
}

TEST_F(OscServerOnThread, ParameterChangesFromAnotherThreadOnlyWakeTheOwner) {
    RawClient c;
    keepAlive(c);
    std::atomic<bool> stop{false};
    std::thread changer([&] {
        // Called directly from this thread, unlike onFoundDirty, which the tests run on the
        // owner's task. The server may only notify the owner from here.
        for (int i = 0; i < 2000 && !stop; ++i) (void)owner.server->onParameterChanged(1, 2, 0, 0);
    });
    // Requests go on until the changer has been heard at least once: fast round trips can finish
    // fifty before the other thread makes its first call.
    for (int i = 0; i < 50 || (gNotified.load() == 0 && i < 2000); ++i) {
        c.send(listenPort, request("/hosc:req/get/P4"));
        ASSERT_EQ(c.take(), std::vector<std::string>{"/hosc:ok/get/P4 i0"});
    }
    stop = true;
    changer.join();
    // Shows that the changes really went through notifyOwner while requests were being served.
    EXPECT_GT(gNotified.load(), 0);
}

namespace {

// Wake-up for a server without an owner thread; sendOne runs the socket callback itself instead.
class NoWakeup : public VCOM::IVComWakeupFunction {
public:
    uint32 wakeup(unsigned short, VCOM::IVCom&) override { return 0; }
};

uint32 noNotify(uint16, uint8, uint32, uint32, uint32) { return 0; }

// A message of exactly size bytes (a multiple of 4 from 16 up): "/t", one blob.
OscMessageData sized(uint32 size, uint8 mark = 0) {
    OscMessageData m;
    m.address = "/t";
    std::vector<uint8> bytes(size - 12, mark);
    m.args.emplace_back(bytes.data(), static_cast<unsigned int>(bytes.size()));
    EXPECT_EQ(m.size(), size);
    return m;
}

// The sending rules, driven from the test thread on one client record.
class OscServerSending : public OscServerOnThread {
protected:
    // Replaces the base SetUp entirely: no owner thread, no timer and no listening port, just a
    // server object and one client registered by hand. That keeps the sending steps under the
    // test's control.
    void SetUp() override {
        SetUpTestSuite();
        hlib_test::resetHooks();
        srv.reset(static_cast<OscServer*>(createOscServer(0, 0, 1, 2, &wake, noNotify, &device, &parameter, &meter,
                                                          NETWORK_ORIGIN_1, true, true)));
        ASSERT_NE(srv, nullptr);
        client = srv->registerSendSocketData(0, VCOM::VComSocketAddress(NETC_AF_INET, "127.0.0.1"), peer.port);
        ASSERT_NE(client, nullptr);
    }
    // The base TearDown must not run, as the owner thread was never started here.
    void TearDown() override { srv.reset(); }

    // Sends one datagram and returns it, with the socket free again afterwards.
    Bytes sendOne() {
        EXPECT_EQ(srv->sendToClient(client), 0u);
        Bytes d;
        EXPECT_TRUE(peer.receive(d, nullptr, 20000));
        // Runs the socket callback until there is room in the send buffer again. Without that, the
        // next sendToClient could find the socket still busy and leave its message in the queue.
        EXPECT_TRUE(eventually([&] {
            (void)client->socket.runCallback(*srv);
            return client->socket.getRemainSendBuff() != 0;
        }));
        return d;
    }

    // Declared before srv, so it is destroyed after the server that holds its address.
    NoWakeup wake;
    std::unique_ptr<OscServer> srv;
    // Owned by the server and valid until srv is reset.
    OscServer::SendSocketData* client = nullptr;
    RawClient peer;
};

}  // namespace

TEST_F(OscServerSending, BundlesWhatFitsAndNeverAnEmptyBundle) {
    struct Case {
        const char* what;
        std::vector<uint32> queued;
        std::vector<std::vector<uint32>> datagrams;  // message sizes per datagram; a bundle when several or marked
        // Says for each datagram whether it must be a bundle; a bundle may contain a single
        // message.
        std::vector<bool> bundle;
    };
    // A bundle costs 16 bytes plus 4 per message, within 1472. So 1452 just fits (1452 + 20 =
    // 1472) and 1456 does not. A bundle is begun when more than one message is queued, even if the
    // second then has to wait: 1000 and 1000 would need 2024 bytes. The last message in a queue
    // goes out plain.
    const std::vector<Case> cases = {
        {"two of 1000 bytes", {1000, 1000}, {{1000}, {1000}}, {true, false}},
        {"three small ones", {20, 24, 28}, {{20, 24, 28}}, {true}},
        {"1460 bytes before a small one", {1460, 20}, {{1460}, {20}}, {false, false}},
        {"1452 bytes still fit a bundle", {1452, 20}, {{1452}, {20}}, {true, false}},
        {"1456 bytes go alone", {1456, 20}, {{1456}, {20}}, {false, false}},
        {"the second waits, then the third", {20, 1448, 20}, {{20}, {1448}, {20}}, {true, true, false}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (uint32 size : c.queued) ASSERT_EQ(srv->pushMessage(sized(size), client), 0u);
        for (size_t i = 0; i < c.datagrams.size(); ++i) {
            const Bytes d = sendOne();
            ASSERT_FALSE(d.empty());
            // A bundle starts with "#bundle", a plain message with the slash of its address.
            EXPECT_EQ(d[0] == '#', c.bundle[i]) << i;
            Collector got;
            OscMessageData scratch;
            ASSERT_EQ(OscPacketDecoder::decodePacket(d.data(), static_cast<uint32>(d.size()), scratch, got), 0u);
            std::vector<uint32> sizes;
            for (const OscMessageData& m : got.messages) sizes.push_back(m.size());
            EXPECT_EQ(sizes, c.datagrams[i]) << i;
            EXPECT_LE(d.size(), 1472u);
        }
        EXPECT_TRUE(client->queue.empty());
    }
}

// Bundles and lone messages leave with the bytes oscpack's stream writes for them.
TEST_F(OscServerSending, DatagramsAreTheStreamsBytes) {
    std::vector<OscMessageData> messages(3);
    messages[0].address = "/hosc:ok/set/PROC:Component/1/OBA/Object/Fader/Level/1";
    messages[0].args = {HVariant(-120), HVariant("-12.0", 5u)};
    messages[1].address = "/hosc:notify/set/A";
    messages[1].args = {HVariant(7u), HVariant(0.5f), HVariant(std::string())};
    messages[2] = sized(40, 9);
    // Three messages leave as a bundle, a single one without.
    for (size_t count : {size_t(3), size_t(1)}) {
        SCOPED_TRACE(count);
        std::vector<char> buffer(1472);
        osc::OutboundPacketStream s(buffer.data(), buffer.size());
        if (count > 1) s << osc::BeginBundleImmediate;
        for (size_t i = 0; i < count; ++i) {
            // The same message goes into the server's queue and into the reference stream, so the
            // two results can be compared byte for byte.
            ASSERT_EQ(srv->pushMessage(messages[i], client), 0u);
            ASSERT_EQ(OscWireFormat::addMessageToPacket(messages[i], s), HLIB_OK);
        }
        if (count > 1) s << osc::EndBundle;
        EXPECT_EQ(sendOne(), Bytes(s.Data(), s.Data() + s.Size()));
        EXPECT_TRUE(client->queue.empty());
    }
}

TEST_F(OscServerSending, AMessageLargerThanADatagramIsDroppedNotKeptAtTheFront) {
    ASSERT_EQ(srv->pushMessage(sized(1500), client), 0u);
    ASSERT_EQ(srv->pushMessage(sized(20), client), 0u);
    // The 1500 byte message at the front is discarded during this call, and the small one behind
    // it leaves at once.
    const Bytes d = sendOne();
    EXPECT_EQ(d.size(), 20u);
    EXPECT_TRUE(client->queue.empty());
    EXPECT_EQ(hlib_test::debugBreaks().size(), 1u);
    // Alone in the queue: dropped the same way, nothing sent.
    ASSERT_EQ(srv->pushMessage(sized(1476), client), 0u);
    // Reports success although nothing is sent; the drop shows in the empty queue and the second
    // debug break.
    EXPECT_EQ(srv->sendToClient(client), 0u);
    Bytes none;
    EXPECT_FALSE(peer.receive(none, nullptr, 50));
    EXPECT_TRUE(client->queue.empty());
    EXPECT_EQ(hlib_test::debugBreaks().size(), 2u);
}

TEST_F(OscServerSending, TheQueueKeepsTheNewest3100) {
    for (uint32 i = 0; i < 3101; ++i) {
        OscMessageData m;
        m.address = "/q";
        m.args.emplace_back(static_cast<int>(i));
        ASSERT_EQ(srv->pushMessage(m, client), 0u);
    }
    ASSERT_EQ(client->queue.size(), 3100u);
    // Of the values 0 to 3100 the oldest, 0, was pushed out by the last push.
    EXPECT_EQ(client->queue.front().args[0].toInt32(), 1);
    EXPECT_EQ(client->queue.back().args[0].toInt32(), 3100);
    EXPECT_EQ(srv->pushMessage(OscMessageData(), nullptr), 0x80000000u);
}

// Under a flood of changes a client's full queue loses change and meter notifications first: the
// answer to its own request and an event report (the end of a project save) stay. Only a queue of
// nothing but answers and reports drops its oldest, as ever.
TEST_F(OscServerSending, AFullQueueDropsNotificationsBeforeAnswersAndReports) {
    (void)client->session.startKeepAlive();
    (void)client->session.setMaxMessageNum(0);  // nothing leaves: the queue only fills
    OscMessageData answer;
    answer.address = "/hosc:ok/get/P1/1/1";
    answer.args.emplace_back(1);
    ASSERT_EQ(srv->pushMessage(answer, client), 0u);
    // Gives parameter 7 a value to report, so the queue fills through the same path that real
    // changes take.
    parameter.values[7] = 4;
    while (client->queue.size() < OscServer::kQueueLimit) ASSERT_EQ(srv->onFoundDirty(255, 7, 2, 0), 0u);
    EXPECT_EQ(srv->onEventExecuted(255, "Project/Save", {"executed=OK", "Progress=100"}), 0u);
    OscMessageData meter;
    meter.address = "/hosc:notify/mtr/M1";
    meter.args.emplace_back(std::string("vu"));
    for (int i = 0; i < 50; ++i) {
        ASSERT_EQ(srv->onFoundDirty(255, 7, 2, 0), 0u);
        // The third argument marks the message as a notification that may be lost, unlike the
        // answer pushed above.
        ASSERT_EQ(srv->pushMessage(meter, client, true), 0u);
    }
    ASSERT_EQ(client->queue.size(), OscServer::kQueueLimit);
    // The answer is the oldest entry and still at the front, although more than a hundred messages
    // came after the queue was full.
    EXPECT_EQ(client->queue.front().address, answer.address);
    size_t reports = 0;
    size_t changes = 0;
    for (const OscMessageData& m : client->queue) {
        reports += m.address == "/hosc:notify/event" ? 1 : 0;
        changes += m.address == "/hosc:notify/set/P7/3/1" ? 1 : 0;
    }
    EXPECT_EQ(reports, 1u);
    // Apart from the answer, the report and the 50 meter messages, the queue holds changes. The
    // meters all remain because each push removes the oldest notification, and those are changes.
    EXPECT_EQ(changes, OscServer::kQueueLimit - 2 - 50);

    client->queue.clear();
    for (uint32 i = 0; i < OscServer::kQueueLimit; ++i) {
        answer.args[0] = HVariant(static_cast<int>(i));
        ASSERT_EQ(srv->pushMessage(answer, client), 0u);
    }
    // With nothing droppable in the queue, the report displaces the oldest answer, number 0, and
    // number 1 becomes the front.
    EXPECT_EQ(srv->onEventExecuted(255, "Project/Save", {"executed=OK"}), 0u);
    ASSERT_EQ(client->queue.size(), OscServer::kQueueLimit);
    EXPECT_EQ(client->queue.front().args[0].toInt32(), 1);
    EXPECT_EQ(client->queue.back().address, "/hosc:notify/event");
}

TEST_F(OscServerSending, MaxMsgOneAllowsOneDatagramPerSecond) {
    (void)client->session.setMaxMessageNum(1);
    ASSERT_EQ(srv->pushMessage(sized(20), client), 0u);
    (void)sendOne();
    ASSERT_EQ(srv->pushMessage(sized(24), client), 0u);
    // The second send within the same second returns 0 but sends nothing. The message stays in the
    // queue, which the last check confirms.
    EXPECT_EQ(srv->sendToClient(client), 0u);
    Bytes none;
    EXPECT_FALSE(peer.receive(none, nullptr, 50));
    EXPECT_EQ(client->queue.size(), 1u);
}

namespace {

// The server over text control models, through the adapters.
class OscServerOverScpModels : public OscServerOnThread {
protected:
    // The last argument is the starting value: P2 answers 9 below. eventAppend is what the device
    // adds to an event's answer, seen later as "sdone".
    OscServerOverScpModels() {
        (void)scpParameter.add("P1", 1, 1, 5);
        (void)scpParameter.add("P2", 1, 1, 9);
        scpDevice.eventAppend = "done";
    }
    // These replace the plain models when the base SetUp initialises the server.
    OscDeviceController& deviceModel() override { return deviceAdapter; }
    OscParameter& parameterModel() override { return parameterAdapter; }
    OscMeter& meterModel() override { return meterAdapter; }

    scp_test::ArrayParameter scpParameter;
    scp_test::RecordingDevice scpDevice;
    SCP::ScpMeter scpMeter;
    // Each adapter takes the address of its model, so the models are declared first: they are
    // built before the adapters and destroyed after them.
    OscScpParameterWrapper parameterAdapter{&scpParameter};
    OscScpDeviceControllerWrapper deviceAdapter{&scpDevice};
    OscScpMeterWrapper meterAdapter{&scpMeter};
};

}  // namespace

TEST_F(OscServerOverScpModels, RequestsReachTheScpModels) {
    RawClient c;
    keepAlive(c);
    c.send(listenPort, request("/hosc:req/set/P1/1", {HVariant(150)}));
    // This model accepts 150 unchanged and the answer is ok, whereas the array model of the other
    // tests stops at 100 and gives okm.
    EXPECT_EQ(c.take(), std::vector<std::string>{"/hosc:ok/set/P1/1 i150,s150.00"});
    // The models live on the server's thread: read them there.
    owner.run([&] { EXPECT_EQ(scpParameter.entries[0].values[0], 150); });
    c.send(listenPort, request("/hosc:req/get/P2"));
    EXPECT_EQ(c.take(), std::vector<std::string>{"/hosc:ok/get/P2 i9"});
    c.send(listenPort, request("/hosc:req/prminfo", {HVariant(1)}));
    // Index 1 names P2, so indices count from 0 here.
    EXPECT_EQ(c.take(), std::vector<std::string>{"/hosc:ok/prminfo i1,sP2,i1,i1,i-100,i100,i0,sdB,sinteger,sfader,srw,i100"});
    c.send(listenPort, request("/hosc:req/event", {HVariant(std::string("e")), HVariant(std::string("a"))}));
    EXPECT_EQ(c.take(), std::vector<std::string>{"/hosc:ok/event se,sdone"});
    // The client's id reaches the device as the source of the event, here written after the letter
    // s.
    const std::string expected = "event e s" + std::to_string(clientIdOf(c)) + " [a]";
    owner.run([&] { EXPECT_EQ(scpDevice.calls.back(), expected); });
}

TEST_F(OscServerOverScpModels, ScpChangeReportsReachTheOtherKeptAliveClients) {
    RawClient a, b;
    keepAlive(a);
    keepAlive(b);
    const uint8 idA = clientIdOf(a);
    scpParameter.entries[1].values[0] = 33;
    owner.run([&] {
        ASSERT_NE(scpParameter.getCallback(), nullptr);
        // The server registers its callback through the adapter, and the model must hold the
        // adapter's object, not the server itself.
        EXPECT_EQ(scpParameter.getCallback(), parameterAdapter.callbackAdapter());
        EXPECT_EQ(scpParameter.getCallback()->onFoundDirty(idA, 1, 0, 0), 0u);
    });
    // The change travels from the model through the adapter to the server and comes out in the
    // usual notification form.
    EXPECT_EQ(b.take(), std::vector<std::string>{"/hosc:notify/set/P2/1/1 i33,s33.00"});
    // The client that made the change is not told: its next datagram is its own answer.
    a.send(listenPort, request("/hosc:req/prmnum"));
    EXPECT_EQ(a.take(), std::vector<std::string>{"/hosc:ok/prmnum i2"});
}

// Every command word finds its command; words near them (cut, grown, one letter changed, other
// case) find what the command map holds for them, mostly nothing.
TEST_F(OscServerSending, CommandWordsFindTheirCommands) {
    // The plain map built from the command table serves as the reference for the server's own
    // lookup.
    std::map<std::string, OscServerCommand*> table;
    for (OscServerCommand* command : sServerCommmandTable) table.emplace(command->getCommandName(), command);
    auto expected = [&table](const std::string& word) {
        const auto it = table.find(word);
        return it != table.end() ? it->second : nullptr;
    };
    // Includes "get" followed by a zero byte with its length of 4, which must not be taken for
    // "get".
    std::vector<std::string> words = {"", "x", "unknown", "req", "GET", "Set", "keepalive\n", std::string("get\0", 4)};
    for (const auto& [name, command] : table) {
        EXPECT_EQ(srv->getServerCommand(name), command) << name;
        words.push_back(name + "x");
        words.push_back(name.substr(0, name.size() - 1));
        words.push_back(name.substr(1));
        for (size_t i = 0; i < name.size(); ++i) {
            std::string changed = name;
            changed[i] = static_cast<char>(changed[i] + 1);
            words.push_back(changed);
        }
    }
    // Compared with the reference rather than with nullptr, since a cut word can be another
    // command: "gett" without its last letter is "get".
    for (const std::string& word : words) EXPECT_EQ(srv->getServerCommand(word), expected(word)) << word;
}

// The rate window against the plain rule (drop every count more than 1000 ms before now), over
// sends whose clock runs on, stalls, jumps back and forth and wraps.
TEST(OscServerRate, SendTimesDropAsThePlainRule) {
    // The fixed seed makes each run use the same sequence, so a failure can be repeated.
    std::mt19937 random(1472);
    for (int round = 0; round < 200; ++round) {
        std::deque<uint32> times;
        std::vector<uint32> plain;
        // Each fourth round starts within the last 4096 ms before the counter wraps, so that
        // stepping over the wrap is covered.
        uint32 now = round % 4 == 0 ? 0xFFFFF000u + static_cast<uint32>(random() % 4096) : static_cast<uint32>(random());
        const uint32 limit = 1 + static_cast<uint32>(random() % 40);
        for (int step = 0; step < 300; ++step) {
            switch (random() % 10) {
                case 0: now -= static_cast<uint32>(random() % 3000); break;   // back
                case 1: now += static_cast<uint32>(random() % 5000); break;   // far ahead
                case 2: break;                                               // the same ms
                default: now += static_cast<uint32>(random() % 40); break;
            }
            OscServer::dropOldSendTimes(times, now);
            // Unsigned subtraction gives the right age across the wrap: with now 5, a send at
            // 0xFFFFFFFB is 10 ms old. A time ahead of now, left after a jump back, gives a huge
            // age and is dropped too. An age equal to the window stays.
            std::erase_if(plain, [now](uint32 t) { return now - t > OscServer::kRateWindowMs; });
            ASSERT_EQ(std::vector<uint32>(times.begin(), times.end()), plain) << round << " " << step;
            // Records a send only below the limit, so both lists stay as short as under a real
            // rate limit and receive the same times.
            if (times.size() < limit) {
                times.push_back(now);
                plain.push_back(now);
            }
        }
    }
}
