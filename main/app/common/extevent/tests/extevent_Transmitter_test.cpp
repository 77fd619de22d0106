// External-event transmitters over loopback: the bytes that arrive for each input change,
// pending commands, idle closing, setting changes, refusals and the wake-up path.
#include "KRVExternalEventTxCollection.h"
#include "extevent_testclock.h"
#include "hlib_TestHooks.h"
#include "oswrap.h"
#include "pdb_ComponentInfoParserJSON.h"
#include "pdb_ComponentInfoRepository.h"
#include "pdb_Mutex.h"
#include "pdb_ParameterDBCollection.h"
#include "tms_TestThread.h"
#include "vsock_wrappedSocket.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <fstream>
#include <functional>
#include <future>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;

constexpr uint32 kUid = 0x300;
constexpr uint32 kComponentDb = 10;
// breaks() compares a break's file with this text exactly, so breaks raised by other sources do
// not disturb the expected counts.
const std::string kSource = "main/app/common/extevent/KRVExternalEventTxSession";

// Polls cond every 2 ms for up to limit.
bool within(std::chrono::milliseconds limit, const std::function<bool()>& cond) {
    // The steady clock keeps the limit right even when the system time is set during a test.
    const auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
        if (cond()) return true;
        std::this_thread::sleep_for(2ms);
    }
    // One last look after the deadline: a condition that came true during the final sleep still
    // counts, and a limit of 0 still evaluates cond once.
    return cond();
}

sockaddr_in loopbackAddress(uint16 port) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(port);
    return a;
}

// A socket bound to 127.0.0.1 with a port of the system's choice, and a thread that records what
// arrives; every wait is bounded.
class Peer {
public:
    // If a socket call fails, the constructor returns with port 0 and no thread; the test then
    // fails at one of its bounded waits. The thread starts in the body, after the port is known
    // and after the members declared below m_thread exist, because loop() uses them.
    explicit Peer(int type) : m_type(type) {
        m_fd = socket(AF_INET, type, 0);
        sockaddr_in a = loopbackAddress(0);
        socklen_t len = sizeof(a);
        if (m_fd < 0 || bind(m_fd, reinterpret_cast<sockaddr*>(&a), sizeof(a)) != 0 ||
            getsockname(m_fd, reinterpret_cast<sockaddr*>(&a), &len) != 0 || (type == SOCK_STREAM && listen(m_fd, 4) != 0))
            return;
        m_port = ntohs(a.sin_port);
        m_thread = std::thread([this] { loop(); });
    }
    // The thread has to be joined before the descriptors are closed, since it polls them and
    // changes m_clients. It sees m_stop at the latest after one 20 ms poll timeout, or after
    // handling what that poll returned.
    ~Peer() {
        m_stop = true;
        if (m_thread.joinable()) m_thread.join();
        for (int c : m_clients) close(c);
        if (m_fd >= 0) close(m_fd);
    }
    uint16 port() const { return m_port; }
    // TCP: everything received, all connections in order; UDP: the datagrams joined.
    std::string bytes() const {
        std::lock_guard<std::mutex> l(m_mutex);
        return m_bytes;
    }
    std::vector<std::string> datagrams() const {
        std::lock_guard<std::mutex> l(m_mutex);
        return m_datagrams;
    }
    int accepted() const { return m_accepted.load(); }
    int closedByPeer() const { return m_closed.load(); }
    // Compares everything received so far, not a tail, so tests append to one expected string as
    // they go. A surplus or misplaced byte makes the wait run to its limit and fail.
    bool waitBytes(const std::string& expected, std::chrono::milliseconds limit = 20000ms) const {
        return within(limit, [&] { return bytes() == expected; });
    }

private:
    void loop() {
        while (!m_stop.load()) {
            // Rebuilt on each pass: entry 0 is the listening or datagram socket, the accepted
            // connections follow. The 20 ms timeout below bounds how long a stop request goes
            // unseen.
            std::vector<pollfd> fds{{m_fd, POLLIN, 0}};
            for (int c : m_clients) fds.push_back({c, POLLIN, 0});
            if (poll(fds.data(), fds.size(), 20) <= 0) continue;
            if (fds[0].revents & POLLIN) {
                if (m_type == SOCK_STREAM) {
                    int c = accept(m_fd, nullptr, nullptr);
                    if (c >= 0) {
                        m_clients.push_back(c);
                        ++m_accepted;
                    }
                } else {
                    // Larger than the biggest UDP payload over IPv4 (65507 bytes), so a datagram
                    // is recorded uncut.
                    char buf[70000];
                    ssize_t n = recv(m_fd, buf, sizeof(buf), 0);
                    // A length of 0 is a valid empty datagram: it adds an entry to m_datagrams but
                    // nothing to m_bytes.
                    if (n >= 0) {
                        std::lock_guard<std::mutex> l(m_mutex);
                        m_datagrams.emplace_back(buf, static_cast<size_t>(n));
                        m_bytes.append(buf, static_cast<size_t>(n));
                    }
                }
            }
            // fds was filled before the accept above, so a connection accepted in this pass is
            // first read in the next one.
            for (size_t i = 1; i < fds.size(); ++i) {
                if (!(fds[i].revents & (POLLIN | POLLHUP))) continue;
                char buf[20000];
                ssize_t n = recv(fds[i].fd, buf, sizeof(buf), 0);
                if (n > 0) {
                    std::lock_guard<std::mutex> l(m_mutex);
                    m_bytes.append(buf, static_cast<size_t>(n));
                } else {
                    // Both an orderly close (0) and a receive error (-1) count as closed by the
                    // other side.
                    ++m_closed;
                    close(fds[i].fd);
                    m_clients.erase(std::find(m_clients.begin(), m_clients.end(), fds[i].fd));
                    // One removal per pass is enough: the remaining connections are polled again
                    // with a freshly built list.
                    break;
                }
            }
        }
    }

    int m_type;
    int m_fd = -1;
    uint16 m_port = 0;
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
    // Used by the recording thread alone until the destructor has joined it, hence no lock.
    // m_bytes and m_datagrams are read by the test thread too and need m_mutex.
    std::vector<int> m_clients;
    mutable std::mutex m_mutex;
    std::string m_bytes;
    std::vector<std::string> m_datagrams;
    std::atomic<int> m_accepted{0}, m_closed{0};
};

// The owner thread of the transmitters: on every wake-up or 10 ms tick it runs the queued jobs,
// the socket callbacks and (unless turned off) the pending check, all on this one thread.
class Driver : public KRV::IExternalEventWakeupFunction {
public:
    Driver() : m_thread([this] { loop(); }) {}
    // The pass in progress is completed before the thread ends. A job still queued when m_stop is
    // seen is dropped, so nobody may be waiting in run() at this point.
    ~Driver() override {
        {
            std::lock_guard<std::mutex> l(m_mutex);
            m_stop = true;
        }
        m_cv.notify_all();
        m_thread.join();
    }
    // Called by the transmitters to ask for a pass. It does no work on the collection itself; it
    // just counts and wakes the loop, so the callbacks still run on the owner thread whichever
    // thread calls this.
    uint32 wakeup(unsigned short) override {
        ++m_wakeups;
        m_cv.notify_all();
        return 0;
    }
    // Runs fn on the owner thread and waits for it.
    template <class F>
    auto run(F fn) -> decltype(fn()) {
        using R = decltype(fn());
        // The job refers to fn and done on the caller's stack, which is why run() has to block
        // until the result is there. Calling run() from inside a job would wait forever, because
        // the thread that should run the new job is the one waiting.
        std::promise<R> done;
        auto result = done.get_future();
        {
            std::lock_guard<std::mutex> l(m_mutex);
            m_jobs.push_back([&] {
                // A promise of void takes no value, so the two cases cannot share one set_value
                // call.
                if constexpr (std::is_void_v<R>) {
                    fn();
                    done.set_value();
                } else {
                    done.set_value(fn());
                }
            });
        }
        m_cv.notify_all();
        return result.get();
    }
    // Waits until two full passes have run after this call.
    void settle() {
        // The pass already under way may be beyond runCallback() and still adds one to the
        // counter. With m_passes at 5 the target is 7: the first increment may belong to that old
        // pass, the second to one that began after this call.
        const int target = m_passes.load() + 2;
        (void)within(20000ms, [&] { return m_passes.load() >= target; });
    }
    // Tests switch this off to decide themselves when checkPendingEvent() runs. runCallback() goes
    // on in every pass, so connections and sends still complete.
    std::atomic<bool> autoCheck{true};
    int wakeups() const { return m_wakeups.load(); }

private:
    void loop() {
        std::unique_lock<std::mutex> l(m_mutex);
        while (!m_stop) {
            // No predicate is needed: a spurious wake-up costs one extra pass, and a notification
            // sent while the thread was busy is made up for by the 10 ms timeout.
            m_cv.wait_for(l, 10ms);
            std::deque<std::function<void()>> jobs;
            // The jobs are taken out under the lock and run without it, so other threads can queue
            // further jobs meanwhile; those wait for the next pass.
            jobs.swap(m_jobs);
            l.unlock();
            for (auto& j : jobs) j();
            KRV::ExternalEventTxCollection& c = KRV::ExternalEventTxCollection::singleton();
            (void)c.runCallback();
            if (autoCheck.load()) (void)c.checkPendingEvent();
            // Counted after the callbacks and the check, so an increment seen by settle() stands
            // for a finished pass.
            ++m_passes;
            l.lock();
        }
    }

    std::mutex m_mutex;
    std::condition_variable m_cv;
    std::deque<std::function<void()>> m_jobs;
    bool m_stop = false;
    std::atomic<int> m_passes{0}, m_wakeups{0};
    // Has to stay the last member: the constructor starts loop() from its initialiser list, and
    // the mutex, queue and counters must be constructed by then.
    std::thread m_thread;
};

std::string descriptor() {
    std::ifstream f(EXTEVENT_DESCRIPTOR);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

// Atomic because the test thread moves the time while the transmitters read it on the owner
// thread. It stands still unless a test sets it, which makes limits testable to the millisecond.
std::atomic<uint32> gNow{1000};
uint32 fakeNow() { return gNow.load(); }

class Transmitter : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // Keeps the module initialisation to one run per process, even when the suite is set up
        // again, as with --gtest_repeat.
        static bool started = false;
        if (!started) {
            (void)oswrap_init();
            ASSERT_EQ(vsock_wrappedSocketInitModule(), 0u);
            started = true;
        }
    }
    // The hooks are cleared and the real clock restored first, so recorded breaks and fake time do
    // not leak in from an earlier test. The component type has to be registered before a test adds
    // a component of it.
    void SetUp() override {
        hlib_test::resetHooks();
        extevent_detail::clock = nullptr;
        registerType("ExtEventTx", descriptor());
        ASSERT_EQ(PDB::createPDB(kComponentDb, "Component", &m_lock, 0), 0u);
    }
    // The order matters: the sessions are finalized on their owner thread, then that thread is
    // stopped, and just then is the database destroyed, which the transmitters' passes could
    // otherwise still use. m_driver is null when a test ended before creating it.
    void TearDown() override {
        if (m_driver) m_driver->run([] { (void)tx().finalize(); });
        m_driver.reset();
        extevent_detail::clock = nullptr;
        (void)PDB::destroyPDB(kComponentDb);
        (void)PDB::gPDBCollection.clear();
    }
    static void registerType(const char* name, std::string json, uint32 addresses = 9) {
        // The descriptor must contain this text with exactly this spacing; otherwise find()
        // returns npos and replace() throws.
        const std::string key = "\"name\": \"ExtEventTx\"";
        json.replace(json.find(key), key.size(), std::string("\"name\": \"") + name + "\"");
        const PDB::ComponentInfo info = PDB::parseComponentInfoJSON(json.c_str());
        // The address count serves as the check that the descriptor was parsed in full. On a
        // mismatch the log messages collected by the hooks are printed as the reason.
        ASSERT_EQ(info.addressNum(), addresses) << [] {
            std::string all;
            for (const auto& l : hlib_test::logLines()) all += l.message;
            return all;
        }();
        (void)PDB::getComponentInfoRepository().addComponentInfo(info);
    }
    static KRV::ExternalEventTxCollection& tx() { return KRV::ExternalEventTxCollection::singleton(); }
    static PDB::IParameterDB& db() { return PDB::gPDBCollection[kComponentDb]; }
    static PDB::AddressId addr(const char* name, uint32 uid = kUid) { return db().getAddressId(PDB::UniqId(uid), name); }

    // Writes a setting and reports it as DeviceControl would, on the owner thread.
    void set(const char* name, uint32 x, uint32 y, const HVariant& v, uint32 uid = kUid) {
        // Write and report form one job, so no pass of the loop can run between them with the new
        // value stored but not yet reported.
        m_driver->run([&] {
            const PDB::AddressId id = addr(name, uid);
            uint32 r = v.getType() == HVariant::BIN
                           ? db().setBinary(id, x, y, v.toBinary(), v.getBinaryLength(), 255)
                           : db().setVariant(id, x, y, v, 255);
            EXPECT_FALSE(HLIB_FAILED(r)) << name << " " << std::hex << r;
            const uint32 c = db().getComponentIndex(PDB::UniqId(uid));
            (void)tx().onFoundChangedParameter(db(), c, db().getAddressIndex(PDB::UniqId(uid), name), x, y);
        });
    }
    static HVariant bin(const std::string& s) {
        return HVariant(reinterpret_cast<const unsigned char*>(s.data()), static_cast<unsigned>(s.size()));
    }
    // The two texts differ in length, so a mix-up of the on and off sizes shows: port 1 gives
    // "P1-on" with 5 bytes and "P1-off!" with 7.
    static std::string on(uint32 port) { return "P" + std::to_string(port) + "-on"; }
    static std::string off(uint32 port) { return "P" + std::to_string(port) + "-off!"; }

    // One component with four ports, "on" and "off" commands per port, aimed at port.
    void start(const char* commType, uint16 port, const char* type = "ExtEventTx", uint32 xSize = 4) {
        ASSERT_EQ(db().addComponent(PDB::UniqId(kUid), type, 1, xSize, 1, 0), 0u);
        auto write = [&](const char* name, uint32 x, uint32 y, const HVariant& v) {
            const PDB::AddressId id = addr(name);
            // Skips a setting the type does not have, which lets the type without "Command" go
            // through the same start.
            if (db().paramInfo(id).xSize() == 0) return;
            uint32 r = v.getType() == HVariant::BIN ? db().setBinary(id, x, y, v.toBinary(), v.getBinaryLength(), 255)
                                                     : db().setVariant(id, x, y, v, 255);
            ASSERT_FALSE(HLIB_FAILED(r)) << name;
        };
        // These writes are not reported as changes. They come before addComponent() below, where
        // the session first takes up its settings.
        write("CommType", 0, 0, HVariant(std::string(commType)));
        write("IPAddress", 0, 0, HVariant(std::string("127.0.0.1")));
        write("PortNo", 0, 0, HVariant(static_cast<uint32>(port)));
        for (uint32 p = 0; p < xSize; ++p) {
            // x selects the port and y the input value: y 1 holds the command for on, y 0 the one
            // for off.
            write("Command", p, 1, bin(on(p)));
            write("CommandSize", p, 1, HVariant(static_cast<uint32>(on(p).size())));
            write("Command", p, 0, bin(off(p)));
            write("CommandSize", p, 0, HVariant(static_cast<uint32>(off(p).size())));
        }
        m_driver = std::make_unique<Driver>();
        // initialize() and addComponent() run on the owner thread, like every later call these
        // helpers make. Just the result of addComponent() is checked.
        EXPECT_EQ(m_driver->run([this] {
            (void)tx().initialize(m_driver.get());
            (void)tx().setOwnIPAddress("127.0.0.1");
            return tx().addComponent(kUid);
        }),
                  0u);
    }
    // The tests expect 0 when nothing is left waiting, 1 when the command waits for a later check,
    // and 0x80000000 when it is refused or the port is unknown.
    uint32 input(uint32 port, bool value) { return m_driver->run([&] { return tx().setInputValue(kUid, port, value); }); }
    // The tests expect 0 for no link, 1 for an open TCP link and 2 for UDP.
    uint32 connected() { return m_driver->run([] { return tx().isConnected(kUid); }); }
    bool pending(uint32 port) {
        // Neither the session nor the event is tested for null, so the component must have been
        // added and the port must exist.
        return m_driver->run([&] { return tx().session(kUid)->event(port)->isPending(); });
    }
    size_t breaks() {
        size_t n = 0;
        // The comparison adds 1 or 0. The count runs from the last resetHooks(), which SetUp calls
        // and a test may repeat.
        for (const auto& b : hlib_test::debugBreaks()) n += b.file == kSource;
        return n;
    }

    PDB::ReadWriteMutex m_lock;
    std::unique_ptr<Driver> m_driver;
};

}  // namespace

TEST_F(Transmitter, TcpSendsOnChangesOnly) {
    Peer listener(SOCK_STREAM);
    start("TCP", listener.port());
    // Not connected yet: the command waits, the first check after connecting sends it.
    EXPECT_EQ(input(1, true), 1u);
    std::string expected = on(1);
    ASSERT_TRUE(listener.waitBytes(expected));
    EXPECT_EQ(connected(), 1u);
    EXPECT_EQ(input(1, true), 0u);  // unchanged: nothing
    EXPECT_EQ(input(1, false), 0u);
    expected += off(1);
    ASSERT_TRUE(listener.waitBytes(expected));
    // testTrigger sends whatever the state.
    EXPECT_EQ(m_driver->run([] { return tx().testTrigger(kUid, 1, false); }), 0u);
    expected += off(1);
    ASSERT_TRUE(listener.waitBytes(expected));
    // A changed "CommandSize" makes the next value go out even when it is the same.
    set("CommandSize", 1, 0, HVariant(3u));
    EXPECT_EQ(input(1, false), 0u);
    // The stored command is still "P1-off!"; with a size of 3 just "P1-" goes out.
    expected += off(1).substr(0, 3);
    ASSERT_TRUE(listener.waitBytes(expected));
    // A count beyond the stored bytes is cut to them.
    set("CommandSize", 2, 1, HVariant(9000u));
    EXPECT_EQ(input(2, true), 0u);
    ASSERT_TRUE(within(20000ms, [&] { return listener.bytes().size() >= expected.size() + on(2).size(); }));
    // Checked by position instead of with waitBytes: the stretch right after the earlier bytes has
    // to be "P2-on".
    const std::string got = listener.bytes();
    ASSERT_GE(got.size(), expected.size() + on(2).size());
    EXPECT_EQ(got.substr(expected.size(), on(2).size()), on(2));
    // All commands went over a single connection; neither the resend nor the size changes reopened
    // it.
    EXPECT_EQ(listener.accepted(), 1);
}

TEST_F(Transmitter, ThreePendingPortsGoOutInOneCheck) {
    Peer listener(SOCK_STREAM);
    start("TCP", listener.port());
    m_driver->autoCheck = false;
    // In one pass, before the connection can complete.
    m_driver->run([] {
        // All three inputs share one job, so runCallback() cannot report the connection between
        // them and each has to answer 1.
        EXPECT_EQ(tx().setInputValue(kUid, 0, true), 1u);
        EXPECT_EQ(tx().setInputValue(kUid, 2, true), 1u);
        // The first value of a port counts as a change even when it is false, so the off command
        // is queued.
        EXPECT_EQ(tx().setInputValue(kUid, 3, false), 1u);
    });
    ASSERT_TRUE(within(20000ms, [&] { return connected() == 1u; }));
    EXPECT_TRUE(pending(0) && pending(2) && pending(3));
    m_driver->run([] { (void)tx().checkPendingEvent(); });
    EXPECT_FALSE(pending(0) || pending(2) || pending(3));
    // Port order decides the byte order: 0, 2, 3.
    EXPECT_TRUE(listener.waitBytes(on(0) + on(2) + off(3)));
}

TEST_F(Transmitter, NothingToSendLeavesNothingPending) {
    // "Command" stored as text rather than bytes.
    std::string json = descriptor();
    // Has to match the descriptor's text and spacing exactly, or the replace below throws.
    const std::string binary = "\"strAddress\": \"Command\", \"type\": \"BINARY\"";
    json.replace(json.find(binary), binary.size(), "\"strAddress\": \"Command\", \"type\": \"STRING\"");
    registerType("ExtEventTxText", json);
    Peer receiver(SOCK_DGRAM);
    // Set up by hand because start() writes "Command" as binary, which this type declares as text.
    ASSERT_EQ(db().addComponent(PDB::UniqId(kUid), "ExtEventTxText", 1, 4, 1, 0), 0u);
    ASSERT_EQ(db().setString(addr("CommType"), 0, 0, "UDP", 255), 0u);
    ASSERT_EQ(db().setUInt32(addr("PortNo"), 0, 0, receiver.port(), 255), 0u);
    ASSERT_EQ(db().setString(addr("Command"), 0, 1, "text", 255), 0u);
    ASSERT_EQ(db().setUInt32(addr("CommandSize"), 0, 1, 4, 255), 0u);
    m_driver = std::make_unique<Driver>();
    ASSERT_EQ(m_driver->run([this] {
        (void)tx().initialize(m_driver.get());
        return tx().addComponent(kUid);
    }),
              0u);
    EXPECT_EQ(input(0, true), 0u);
    EXPECT_FALSE(pending(0));
    // "CommandSize" 0 on a port whose "Command" holds bytes: nothing either.
    EXPECT_EQ(input(1, true), 0u);
    EXPECT_FALSE(pending(1));
    // Gives checkPendingEvent() a complete pass, in which a command wrongly kept would be sent.
    m_driver->settle();
    EXPECT_TRUE(receiver.datagrams().empty());
}

TEST_F(Transmitter, IdleTcpClosesAfterDisconnectTimeByTheTestClock) {
    Peer listener(SOCK_STREAM);
    // Set before the clock is installed, so the session's first reading is already 1000.
    gNow = 1000;
    extevent_detail::clock = fakeNow;
    start("TCP", listener.port());
    set("DisconnectTime", 0, 0, HVariant(50u));
    // With the automatic check on, a pass of the loop could close the link before the test has
    // looked at it.
    m_driver->autoCheck = false;
    EXPECT_EQ(input(0, true), 1u);
    ASSERT_TRUE(within(20000ms, [&] { return connected() == 1u; }));
    m_driver->run([] { (void)tx().checkPendingEvent(); });
    ASSERT_TRUE(listener.waitBytes(on(0)));
    m_driver->settle();  // the completed send stamps the time
    // The send was stamped at 1000 and "DisconnectTime" is 50: at 1049 only 49 ms have passed and
    // the link stays.
    gNow = 1049;
    m_driver->run([] { (void)tx().checkPendingEvent(); });
    EXPECT_EQ(connected(), 1u);
    // 1050 - 1000 = 50 reaches the limit, so equality already closes the link.
    gNow = 1050;
    m_driver->run([] { (void)tx().checkPendingEvent(); });
    EXPECT_EQ(connected(), 0u);
    EXPECT_TRUE(within(20000ms, [&] { return listener.closedByPeer() == 1; }));
    // The destination is kept: the next change reconnects.
    m_driver->autoCheck = true;
    EXPECT_EQ(input(0, false), 1u);
    EXPECT_TRUE(listener.waitBytes(on(0) + off(0)));
    EXPECT_EQ(listener.accepted(), 2);
}

// Idle time counts from the link's opening, not from a send of long ago: a check that runs
// before the first send has completed leaves the new link open.
TEST_F(Transmitter, ANewLinkIsNotIdle) {
    Peer listener(SOCK_STREAM);
    // Far from 0 on purpose: measured from a send time never set, the idle time would be 100000
    // ms, well over the limit of 50, and the second check would close the link.
    gNow = 100000;
    extevent_detail::clock = fakeNow;
    start("TCP", listener.port());
    set("DisconnectTime", 0, 0, HVariant(50u));
    m_driver->autoCheck = false;
    EXPECT_EQ(input(0, true), 1u);
    ASSERT_TRUE(within(20000ms, [&] { return connected() == 1u; }));
    // Both checks are in one job so that no runCallback() comes between them and reports the send
    // as complete.
    m_driver->run([] {
        (void)tx().checkPendingEvent();  // sends
        (void)tx().checkPendingEvent();  // nothing pending, the send not yet completed
    });
    EXPECT_EQ(connected(), 1u);
    EXPECT_TRUE(listener.waitBytes(on(0)));
}

TEST_F(Transmitter, UdpIsNeverClosedForIdleness) {
    Peer receiver(SOCK_DGRAM);
    gNow = 1000;
    extevent_detail::clock = fakeNow;
    start("UDP", receiver.port());
    set("DisconnectTime", 0, 0, HVariant(50u));
    EXPECT_EQ(input(3, true), 0u);
    ASSERT_TRUE(receiver.waitBytes(on(3)));
    // One command makes one datagram, neither split nor joined with another.
    EXPECT_EQ(receiver.datagrams(), std::vector<std::string>{on(3)});
    // 99000 ms after the start, against a limit of 50; settle() then lets the automatic check
    // judge the session at this time.
    gNow = 100000;
    m_driver->settle();
    EXPECT_EQ(connected(), 2u);
    // Either answer is right: 0 when the datagram went out at once, 1 when it waits for the
    // previous one to complete.
    EXPECT_LE(input(3, false), 1u);
    EXPECT_TRUE(receiver.waitBytes(on(3) + off(3)));
}

TEST_F(Transmitter, PortChangesCloseTcpAndReaimUdp) {
    Peer first(SOCK_STREAM), second(SOCK_STREAM);
    start("TCP", first.port());
    EXPECT_EQ(input(0, true), 1u);
    ASSERT_TRUE(first.waitBytes(on(0)));
    set("PortNo", 0, 0, HVariant(static_cast<uint32>(second.port())));
    // The change closes the link and nothing is waiting, so no new connection is opened until the
    // next input.
    EXPECT_EQ(connected(), 0u);
    EXPECT_TRUE(within(20000ms, [&] { return first.closedByPeer() == 1; }));
    EXPECT_EQ(input(0, false), 1u);
    EXPECT_TRUE(second.waitBytes(off(0)));
    // The new command went to the second listener alone; the first got nothing after the change.
    EXPECT_EQ(first.bytes(), on(0));

    // "TCP" -> "UDP": the TCP socket goes, a UDP socket takes over.
    Peer udpA(SOCK_DGRAM), udpB(SOCK_DGRAM);
    set("PortNo", 0, 0, HVariant(static_cast<uint32>(udpA.port())));
    set("CommType", 0, 0, HVariant(std::string("UDP")));
    EXPECT_EQ(connected(), 2u);
    EXPECT_TRUE(within(20000ms, [&] { return second.closedByPeer() == 1; }));
    // UDP has no connection to wait for, so the first command goes out at once instead of
    // answering 1.
    EXPECT_EQ(input(1, true), 0u);
    EXPECT_TRUE(udpA.waitBytes(on(1)));
    set("PortNo", 0, 0, HVariant(static_cast<uint32>(udpB.port())));
    EXPECT_LE(input(1, false), 1u);  // pending while the last datagram is on its way
    EXPECT_TRUE(udpB.waitBytes(off(1)));
    EXPECT_EQ(udpA.bytes(), on(1));
}

TEST_F(Transmitter, UnknownComponentsAndPorts) {
    Peer receiver(SOCK_DGRAM);
    start("UDP", receiver.port());
    EXPECT_EQ(connected(), 2u);
    m_driver->run([] {
        // An unknown component answers 2, the same as a UDP one, so 2 alone does not show that the
        // component exists.
        EXPECT_EQ(tx().isConnected(kUid + 1), 2u);
        EXPECT_EQ(tx().setInputValue(kUid + 1, 0, true), 0x80000000u);
        EXPECT_EQ(tx().testTrigger(kUid + 1, 0, true), 0x80000000u);
        EXPECT_EQ(tx().refreshCache(kUid + 1), 0x80000000u);
        EXPECT_EQ(tx().disconnect(kUid + 1), 0x80000000u);
        EXPECT_EQ(tx().removeComponent(kUid + 1), 0x80000000u);
        // start() made four ports, 0 to 3, so 4 is the first number out of range.
        EXPECT_EQ(tx().setInputValue(kUid, 4, true), 0x80000000u);
        EXPECT_EQ(tx().componentNum(), 1u);
        EXPECT_EQ(tx().setOwnIPAddress("127.0.0.1"), 0u);
        EXPECT_EQ(tx().setOwnIPAddress("not an address"), 0x80000000u);
        EXPECT_EQ(tx().removeComponent(kUid), 0u);
        EXPECT_EQ(tx().componentNum(), 0u);
    });
}

TEST_F(Transmitter, TcpBeforeConnectingAndWhenRefused) {
    Peer listener(SOCK_STREAM);
    start("TCP", listener.port());
    // Adding a TCP component does not open the link; the first input does, and its command waits
    // for it.
    EXPECT_EQ(connected(), 0u);
    EXPECT_EQ(input(0, true), 1u);
    EXPECT_TRUE(listener.waitBytes(on(0)));
}

TEST_F(Transmitter, OtherCommTypesHaveNoSocket) {
    start("SERIAL", 1234);
    // Raised while the component is added. The count is still 1 at the end, so the refused calls
    // in between report nothing further.
    EXPECT_EQ(breaks(), 1u);
    EXPECT_EQ(connected(), 0u);
    EXPECT_EQ(input(0, true), 0x80000000u);
    EXPECT_EQ(m_driver->run([] { return tx().testTrigger(kUid, 0, true); }), 0x80000000u);
    EXPECT_EQ(m_driver->run([] { return tx().disconnect(kUid); }), 0x80000000u);
    EXPECT_EQ(breaks(), 1u);
}

TEST_F(Transmitter, ACommandWithoutPortsIsReported) {
    // A type whose "Command" has no elements at all.
    std::string json = descriptor();
    const size_t at = json.find("{\"strAddress\": \"Command\",");
    // Removes the entry up to and including its line break, so the descriptor has to keep this
    // entry on one line. The remaining type has 8 addresses instead of 9.
    json.erase(at, json.find('\n', at) - at + 1);
    registerType("ExtEventTxNoCmd", json, 8);
    start("UDP", 1234, "ExtEventTxNoCmd", 1);
    EXPECT_EQ(breaks(), 1u);
    // The component stays registered although its commands could not be loaded; the refresh below
    // fails for the same reason and adds the second break.
    EXPECT_EQ(m_driver->run([] { return tx().componentNum(); }), 1u);
    EXPECT_EQ(m_driver->run([] { return tx().refreshCache(kUid); }), 0x80000000u);
    EXPECT_EQ(breaks(), 2u);
    EXPECT_EQ(input(0, true), 0x80000000u);
}

// A command longer than the socket can ever take is refused instead of blocking its session.
TEST_F(Transmitter, OversizedCommandsAreRefused) {
    Peer receiver(SOCK_DGRAM);
    start("UDP", receiver.port());
    set("Command", 0, 1, bin(std::string(1500, 'u')));
    set("CommandSize", 0, 1, HVariant(1500u));
    EXPECT_EQ(input(0, true), 0x80000000u);
    EXPECT_EQ(breaks(), 1u);
    // The refused command is not kept, so it cannot hold up the other ports; port 2 sends right
    // after it.
    EXPECT_FALSE(pending(0));
    EXPECT_LE(input(2, true), 1u);
    EXPECT_TRUE(receiver.waitBytes(on(2)));

    Peer listener(SOCK_STREAM);
    set("CommType", 0, 0, HVariant(std::string("TCP")));
    set("PortNo", 0, 0, HVariant(static_cast<uint32>(listener.port())));
    set("Command", 1, 1, bin(std::string(16000, 't')));
    set("CommandSize", 1, 1, HVariant(16000u));
    // Starts the count afresh, so the single break expected next belongs to the TCP command and
    // not to the UDP one above.
    hlib_test::resetHooks();
    // Refused at the input itself, whether or not the new link is already up.
    EXPECT_EQ(input(1, true), 0x80000000u);
    EXPECT_EQ(breaks(), 1u);
    EXPECT_FALSE(pending(1));
    // Pending until the link is up, or sent at once when it already is.
    EXPECT_LE(input(3, true), 1u);
    EXPECT_TRUE(listener.waitBytes(on(3)));
    // The largest command each socket takes still goes out.
    set("Command", 2, 0, bin(std::string(15000, 'x')));
    set("CommandSize", 2, 0, HVariant(15000u));
    EXPECT_LE(input(2, false), 1u);
    // Together with the refusal above this brackets the TCP limit: 15000 bytes pass, 16000 do not.
    // The text may arrive in several reads, which Peer joins.
    EXPECT_TRUE(listener.waitBytes(on(3) + std::string(15000, 'x')));
}

// After disconnect the destination is empty: nothing may be sent to this host instead.
TEST_F(Transmitter, AnEmptyDestinationConnectsNowhere) {
    Peer listener(SOCK_STREAM);
    start("TCP", listener.port());
    EXPECT_EQ(input(0, true), 1u);
    ASSERT_TRUE(listener.waitBytes(on(0)));
    EXPECT_EQ(m_driver->run([] { return tx().disconnect(kUid); }), 0u);
    EXPECT_TRUE(within(20000ms, [&] { return listener.closedByPeer() == 1; }));
    // The command is accepted and waits, although there is no destination to connect to.
    EXPECT_EQ(input(0, false), 1u);
    m_driver->run([] { (void)tx().checkPendingEvent(); });
    // That nothing happens cannot be polled for, so this waits a fixed time, about five 10 ms
    // ticks of the loop with its automatic check.
    std::this_thread::sleep_for(50ms);
    EXPECT_EQ(listener.accepted(), 1);
    EXPECT_TRUE(pending(0));
    // A setup refresh brings the destination back and the command goes out.
    set("IPAddress", 0, 0, HVariant(std::string("127.0.0.1")));
    EXPECT_TRUE(listener.waitBytes(on(0) + off(0)));
    EXPECT_EQ(listener.accepted(), 2);
}

TEST_F(Transmitter, BadSettingsLeaveTheSessionUnableToSend) {
    Peer receiver(SOCK_DGRAM);
    start("UDP", receiver.port());
    EXPECT_EQ(input(0, true), 0u);
    ASSERT_TRUE(receiver.waitBytes(on(0)));
    set("IPAddress", 0, 0, HVariant(std::string("nowhere")));
    // With an unusable address the command is kept, not refused and not sent to the earlier
    // destination, as the unchanged bytes below show.
    EXPECT_EQ(input(0, false), 1u);
    m_driver->settle();
    EXPECT_EQ(receiver.bytes(), on(0));
    set("IPAddress", 0, 0, HVariant(std::string("127.0.0.1")));
    // No new input is needed: the waiting command goes out once the address is usable again.
    EXPECT_TRUE(receiver.waitBytes(on(0) + off(0)));
}

class WakeUp : public tms_test::ThreadFixture {
protected:
    static void SetUpTestSuite() { (void)oswrap_init(); }
};

TEST_F(WakeUp, ACompletedConnectionRaisesEvent18) {
    (void)vsock_wrappedSocketInitModule();
    // Stands under the name "DeviceControl" and records the events it receives, so the test can
    // see what the real wake-up function posts.
    tms_test::TestThread deviceControl(10);
    init(deviceControl, "DeviceControl");
    ASSERT_EQ(deviceControl.start(TMS::AbstractMessage::getNullDataMap()), 0u);
    PDB::ReadWriteMutex lock;
    ASSERT_EQ(PDB::createPDB(kComponentDb, "Component", &lock, 0), 0u);
    std::string json = descriptor();
    const PDB::ComponentInfo info = PDB::parseComponentInfoJSON(json.c_str());
    (void)PDB::getComponentInfoRepository().addComponentInfo(info);
    PDB::IParameterDB& db = PDB::gPDBCollection[kComponentDb];
    ASSERT_EQ(db.addComponent(PDB::UniqId(kUid), "ExtEventTx", 1, 1, 1, 0), 0u);
    Peer listener(SOCK_STREAM);
    // "CommType" and "IPAddress" are not written here, so the descriptor's defaults have to lead
    // to a TCP listener on 127.0.0.1.
    ASSERT_EQ(db.setUInt32(db.getAddressId(PDB::UniqId(kUid), "PortNo"), 0, 0, listener.port(), 255), 0u);
    ASSERT_EQ(db.setBinary(db.getAddressId(PDB::UniqId(kUid), "Command"), 0, 1,
                           reinterpret_cast<const unsigned char*>("go"), 2, 255),
              0u);
    ASSERT_EQ(db.setUInt32(db.getAddressId(PDB::UniqId(kUid), "CommandSize"), 0, 1, 2, 255), 0u);
    KRV::ExternalEventWakeupFunction wakeup;
    KRV::ExternalEventTxCollection& tx = KRV::ExternalEventTxCollection::singleton();
    // This thread stands in for DeviceControl's handling of the event.
    ASSERT_EQ(tx.initialize(&wakeup), 0u);
    ASSERT_EQ(tx.addComponent(kUid), 0u);
    // There is no Driver in this test: nothing calls runCallback() until the event has been seen,
    // so event 18 cannot be a result of polling.
    EXPECT_EQ(tx.setInputValue(kUid, 0, true), 1u);
    auto count18 = [&] {
        const auto e = deviceControl.events();
        return std::count(e.begin(), e.end(), 18u);
    };
    EXPECT_TRUE(within(20000ms, [&] { return count18() >= 1; }));
    // The condition drives the transmitter itself: each try runs the callbacks and the check,
    // until the waiting command has arrived.
    EXPECT_TRUE(within(20000ms, [&] {
        (void)tx.runCallback();
        (void)tx.checkPendingEvent();
        return listener.bytes() == "go";
    }));
    // Has to come before the database is destroyed and before wakeup, a local object known to the
    // collection, goes out of scope.
    EXPECT_EQ(tx.finalize(), 0u);
    (void)deviceControl.release();
    (void)PDB::destroyPDB(kComponentDb);
    (void)PDB::gPDBCollection.clear();
}
