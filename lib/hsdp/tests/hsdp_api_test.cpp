/*
 * Drives the public discovery API against a running service task and real loopback sockets, and
 * checks return codes together with the shared gl_manage state. The fixture starts the service for
 * each test, waits until the task has reached state 2 and picks a free port; afterwards it cleans
 * up until the start count is used up. Because the task works in parallel, its effects are awaited
 * by polling, and tests that inspect or plant internal records mostly hold the API lock while
 * doing so. Several tests depend on their order of calls, since a set-up, a failure or a clear
 * moves the state that decides what the next call may do.
 */
#include "hsdp_test_util.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdarg>
#include <cstdio>

namespace {

using namespace hsdptest;
using HSDP::gl_manage;

const netc_addr kLocal2 = ipv4(127, 0, 0, 2);

// Socket state of the holder of the first active network (call under the lock).
uint32 firstSockState() {
    // Gives 99 when there is no active network or it has no holder, so a polling test can ask
    // before the set-up has taken effect.
    return gl_manage.networksActive.empty() || gl_manage.networksActive[0]->comm == nullptr
               ? 99u
               : gl_manage.networksActive[0]->comm->sockState;
}

// The address stays zero, meaning every local address, so a socket bound to the port on just one
// address makes the bind fail too.
bool portBindable(uint16 port) {
    int s = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_port = htons(port);
    const bool ok = bind(s, reinterpret_cast<sockaddr*>(&sa), sizeof sa) == 0;
    close(s);
    return ok;
}

class HsdpApi : public ::testing::Test {
protected:
    // Start-up returns before the task has done its own set-up. Configuring earlier would give
    // HSDP_E_NOT_READY, hence the wait for state 2. The subscriber is shared by the tests and is
    // cleared of earlier notifications.
    void SetUp() override {
        startLayers();
        ASSERT_EQ(hsdp_startup(), HLIB_OK);
        ASSERT_TRUE(waitFor([] { return gl_manage.state == 2; })) << "service task not ready";
        Subscriber::get().clear();
        m_port = freePort();
        ASSERT_NE(m_port, 0);
    }
    void TearDown() override {
        // Each call takes back one start, so a test that started the service again still ends with
        // it fully stopped.
        while (hsdp_cleanup() == HSDP_S_IN_USE) {
        }
    }
    // Reads under the API lock, because the service task changes the state on its own thread.
    uint8 state() {
        (void)hsdp_waiSemForLocal();
        const uint8 s = gl_manage.state;
        (void)hsdp_sigSemForLocal();
        return s;
    }
    uint16 m_port = 0;
};

// Uses no fixture, because the start count itself is under test. The second start returns
// HSDP_E_EXISTS but still counts: the first clean-up then reports HSDP_S_IN_USE, the second really
// stops the service, and a third finds nothing to stop.
TEST(HsdpStart, StartCountAndCleanUp) {
    startLayers();
    EXPECT_EQ(hsdp_cleanup(), HSDP_E_EXISTS);
    ASSERT_EQ(hsdp_startup(), HLIB_OK);
    EXPECT_EQ(hsdp_startup(), HSDP_E_EXISTS);
    EXPECT_EQ(hsdp_cleanup(), HSDP_S_IN_USE);
    EXPECT_EQ(hsdp_cleanup(), HLIB_OK);
    EXPECT_EQ(hsdp_cleanup(), HSDP_E_EXISTS);
    // Initialised, but no service task has done its set-up yet: nothing can be configured.
    ASSERT_EQ(hsdp_initialize(nullptr, nullptr, 0, 0), HLIB_OK);
    EXPECT_EQ(gl_manage.state, 1);
    ServiceSetup s(1, "svc", kLocal2, 1);
    int handle = 0;
    EXPECT_EQ(hsdp2_setup(&handle, s.get()), HSDP_E_NOT_READY);
    EXPECT_EQ(hsdp_setup(s.get(), 1), HSDP_E_NOT_READY);
    EXPECT_EQ(gl_manage.state, 1);
    ASSERT_EQ(hsdp_finalize(), HLIB_OK);
    // After the last clean-up the service starts again from scratch.
    ASSERT_EQ(hsdp_startup(), HLIB_OK);
    EXPECT_TRUE(waitFor([] { return gl_manage.state == 2; }));
    EXPECT_EQ(hsdp_cleanup(), HLIB_OK);
}

TEST_F(HsdpApi, SetupArguments) {
    struct Case {
        const char* what;
        uint8 role;
        uint32 interval;
        uint16 dataLength;
        bool unspecifiedLocal;
        uint32 rc;
    };
    // The failing cases come first on purpose: the state is expected to stay 2 until the first
    // success moves it to 5.
    const Case cases[] = {
        {"listener without interval", 2, 0, 0, false, HSDP_E_PARAM},
        {"both without interval", 3, 0, 0, false, HSDP_E_PARAM},
        {"data 1025", 1, 0, 1025, false, HSDP_E_PARAM},
        {"unspecified local address", 1, 0, 0, true, HSDP_E_PARAM},
        {"responder without interval", 1, 0, 0, false, HLIB_OK},
        {"data 1024", 7, 0, 1024, false, HLIB_OK}, // role 7 becomes a responder
    };
    int n = 0;
    for (const Case& c : cases) {
        ServiceSetup s(c.role, "svc" + std::to_string(n++), c.unspecifiedLocal ? none() : kLocal2, m_port,
                       c.interval);
        s.data.assign(c.dataLength, 0x5A);
        // Starts at 99 so that the expected -1 proves the failed call wrote the handle.
        int handle = 99;
        EXPECT_EQ(hsdp2_setup(&handle, s.get()), c.rc) << c.what;
        if (c.rc != HLIB_OK) {
            EXPECT_EQ(handle, -1) << c.what;
            EXPECT_EQ(state(), 2) << c.what;
        } else {
            EXPECT_GE(handle, 0) << c.what;
            EXPECT_EQ(state(), 5) << c.what;
        }
    }
    int handle = 0;
    EXPECT_EQ(hsdp2_setup(nullptr, ServiceSetup(1, "x", kLocal2, m_port).get()), HSDP_E_PARAM);
    EXPECT_EQ(hsdp2_setup(&handle, nullptr), HSDP_E_PARAM);
    (void)hsdp_waiSemForLocal();
    // Failed set-ups use up no handle, so the two successes got 0 and 1, and 1 is the case with
    // role 7.
    EXPECT_EQ(gl_manage.findService(1)->role, HSDP_ROLE_RESPONDER);
    (void)hsdp_sigSemForLocal();
}

// A name has a listener part and a responder part on each network. Roles 2 and 1 take one part
// each, so both fit once and a repeat of either is refused.
TEST_F(HsdpApi, OneNameTwiceOnANetworkAsListenerAndResponder) {
    int h0 = -1, h1 = -1, h2 = -1;
    ASSERT_EQ(hsdp2_setup(&h0, ServiceSetup(2, "svc", kLocal2, m_port).get()), HLIB_OK);
    ASSERT_EQ(hsdp2_setup(&h1, ServiceSetup(1, "svc", kLocal2, m_port).get()), HLIB_OK);
    EXPECT_EQ(h0, 0);
    EXPECT_EQ(h1, 1);
    EXPECT_EQ(hsdp2_setup(&h2, ServiceSetup(2, "svc", kLocal2, m_port).get()), HSDP_E_EXISTS);
    EXPECT_EQ(hsdp2_setup(&h2, ServiceSetup(1, "svc", kLocal2, m_port).get()), HSDP_E_EXISTS);
    // The refused set-ups leave state 2 although two services are in place. In that state the host
    // query fails and writes 0 over the 99; the next successful set-up makes it work again.
    EXPECT_EQ(state(), 2);
    uint32 count = 99;
    EXPECT_EQ(hsdp_getNumOfHost(&count), HSDP_E_NOT_INIT);
    EXPECT_EQ(count, 0u);
    ASSERT_EQ(hsdp2_setup(&h2, ServiceSetup(3, "other", kLocal2, m_port).get()), HLIB_OK);
    EXPECT_EQ(hsdp_getNumOfHost(&count), HLIB_OK);
    // A role-3 service takes both parts of its name.
    int h3 = -1;
    EXPECT_EQ(hsdp2_setup(&h3, ServiceSetup(1, "other", kLocal2, m_port).get()), HSDP_E_EXISTS);
}

// Two networks and five services fit. The third address and port pair is refused although services
// are still free, and "c" then fits on the first network, so the refusal used nothing up. "f"
// would be the sixth service.
TEST_F(HsdpApi, TableLimits) {
    const uint16 p2 = freePort(), p3 = freePort();
    int h = -1;
    ASSERT_EQ(hsdp2_setup(&h, ServiceSetup(1, "a", kLocal2, m_port).get()), HLIB_OK);
    ASSERT_EQ(hsdp2_setup(&h, ServiceSetup(1, "b", ipv4(127, 0, 0, 3), p2).get()), HLIB_OK);
    EXPECT_EQ(hsdp2_setup(&h, ServiceSetup(1, "c", ipv4(127, 0, 0, 4), p3).get()), HSDP_E_NO_ENTRY);
    ASSERT_EQ(hsdp2_setup(&h, ServiceSetup(1, "c", kLocal2, m_port).get()), HLIB_OK);
    ASSERT_EQ(hsdp2_setup(&h, ServiceSetup(1, "d", kLocal2, m_port).get()), HLIB_OK);
    ASSERT_EQ(hsdp2_setup(&h, ServiceSetup(1, "e", kLocal2, m_port).get()), HLIB_OK);
    EXPECT_EQ(hsdp2_setup(&h, ServiceSetup(1, "f", kLocal2, m_port).get()), HSDP_E_NO_ENTRY);
}

TEST_F(HsdpApi, StatusIntervalAndStatusQueries) {
    int h = -1;
    ASSERT_EQ(hsdp2_setup(&h, ServiceSetup(2, "svc", kLocal2, m_port).get()), HLIB_OK);
    // The API accepts a narrower status than HsdpService::setStatus, which takes values up to 15.
    // Handle 4 belongs to no service here.
    EXPECT_EQ(hsdp2_changeStatus(h, 2), HSDP_E_PARAM);
    EXPECT_EQ(hsdp2_changeStatus(-1, 1), HSDP_E_PARAM);
    EXPECT_EQ(hsdp2_changeStatus(4, 1), HSDP_E_PARAM);
    EXPECT_EQ(hsdp2_changeStatus(h, 1), HLIB_OK);
    (void)hsdp_waiSemForLocal();
    // Byte 6 holds the flags. The listener's packet has bit 0x80 clear and the status in the low
    // bits, so status 1 gives exactly 0x01.
    EXPECT_EQ(gl_manage.findService(h)->packet[6], 0x01);
    (void)hsdp_sigSemForLocal();

    struct TimeCase {
        uint32 interval;
        uint32 limit;
        uint32 rc;
    };
    // The interval must lie between 100 and 0x10000000, the limit must not be 0, and the interval
    // must also fit the limit: with limit 1, 700 passes below and 2000 is refused.
    const TimeCase times[] = {{100, 0, HSDP_E_PARAM},
                              {100, 1, HLIB_OK},
                              {99, 10, HSDP_E_PARAM},
                              {0x10000000, 0x7FFFFFFF, HLIB_OK},
                              {0x10000001, 0x7FFFF, HSDP_E_PARAM},
                              {2000, 1, HSDP_E_PARAM}};
    for (const TimeCase& c : times) {
        EXPECT_EQ(hsdp2_changeTime(h, c.interval, c.limit), c.rc) << c.interval << "/" << c.limit;
    }
    EXPECT_EQ(hsdp2_changeTime(h, 700, 1), HLIB_OK);
    (void)hsdp_waiSemForLocal();
    EXPECT_EQ(gl_manage.findService(h)->interval, 700u);
    (void)hsdp_sigSemForLocal();

    EXPECT_EQ(hsdp2_getStatus(h), HSDP_E_NOT_READY);
    EXPECT_EQ(hsdp2_getStatus(-1), HSDP_E_PARAM);
    EXPECT_EQ(hsdp_getStatus(0), HSDP_E_PARAM); // nothing configured through the index API
    EXPECT_EQ(hsdp_changeStatus(0, 1), HSDP_E_PARAM);
    EXPECT_EQ(hsdp_changeTime(0, 1000, 10), HSDP_E_NOT_READY);
}

TEST_F(HsdpApi, ClearingTheLastServiceClosesTheSocket) {
    int h = -1;
    ASSERT_EQ(hsdp2_setup(&h, ServiceSetup(1, "svc", kLocal2, m_port).get()), HLIB_OK);
    // Waits for a real socket, so that the clear has one to close.
    ASSERT_TRUE(waitFor([] { return firstSockState() == HSDP::HsdpComm::kCreated; }));
    EXPECT_EQ(hsdp2_clear(h), HLIB_OK);
    EXPECT_EQ(hsdp2_clear(h), HSDP_E_PARAM);
    // Clearing by handle keeps state 5 even with no service left, unlike hsdp_clear, which leads
    // back to state 2.
    EXPECT_EQ(state(), 5);
    (void)hsdp_waiSemForLocal();
    EXPECT_EQ(gl_manage.networksActive.size(), 0u);
    EXPECT_EQ(gl_manage.comms[0].sock, -1);
    (void)hsdp_sigSemForLocal();
    // The port is free again (the polling task lets go of the closed socket a moment later).
    const uint16 port = m_port;
    EXPECT_TRUE(waitFor([port] { return portBindable(port); }));
}

TEST_F(HsdpApi, SocketThatCannotBeCreatedStaysSilentUntilSetUpAgain) {
    // Another socket holds the port, so the discovery socket cannot bind it.
    int blocker = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_port = htons(m_port);
    ASSERT_EQ(bind(blocker, reinterpret_cast<sockaddr*>(&sa), sizeof sa), 0);
    int h = -1;
    ASSERT_EQ(hsdp2_setup(&h, ServiceSetup(1, "svc", kLocal2, m_port).get()), HLIB_OK);
    // A failed holder is not tried again by the interval pass, so closing the blocker alone would
    // change nothing. Clearing the last service and setting up again gives the network a fresh
    // start.
    EXPECT_TRUE(waitFor([] { return firstSockState() == HSDP::HsdpComm::kFailed; }));
    close(blocker);
    ASSERT_EQ(hsdp2_clear(h), HLIB_OK);
    ASSERT_EQ(hsdp2_setup(&h, ServiceSetup(1, "svc", kLocal2, m_port).get()), HLIB_OK);
    EXPECT_TRUE(waitFor([] { return firstSockState() == HSDP::HsdpComm::kCreated; }));
}

TEST_F(HsdpApi, SubscribeRules) {
    EXPECT_EQ(hsdp_subscribe(nullptr), HSDP_E_PARAM);
    ASSERT_EQ(hsdp_subscribe(Subscriber::callback), HLIB_OK);
    EXPECT_EQ(hsdp_subscribe(Subscriber::callback), HSDP_E_EXISTS);
    // Five more threads, alive together so that each keeps its own task id.
    std::vector<uint32> results(5, 0);
    std::atomic<int> done{0};
    std::vector<std::thread> threads;
    for (int i = 0; i < 5; ++i) {
        threads.emplace_back([&, i] {
            results[i] = hsdp_subscribe(Subscriber::callback);
            ++done;
            while (done.load() < 5) {
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        });
    }
    for (std::thread& t : threads) {
        t.join();
    }
    EXPECT_EQ(std::count(results.begin(), results.end(), HLIB_OK), 4);
    EXPECT_EQ(std::count(results.begin(), results.end(), HSDP_E_NO_ENTRY), 1);
}

TEST_F(HsdpApi, ResetHolderJoinsAndAnnouncesAgain) {
    int h = -1;
    ASSERT_EQ(hsdp2_setup(&h, ServiceSetup(2, "svc", kLocal2, m_port, 60000).get()), HLIB_OK);
    ASSERT_TRUE(waitFor([&] { return gl_manage.findService(h)->started == 1; }));
    (void)hsdp_waiSemForLocal();
    // Does directly what a socket error in runReceive or runSend leads to. Under the lock, the
    // task cannot start the service again before the next check.
    gl_manage.resetNetworkComm(*gl_manage.networksActive[0]);
    EXPECT_EQ(gl_manage.findService(h)->started, 0);
    (void)hsdp_sigSemForLocal();
    // The next interval pass makes a new socket and sends the packet at once, not after the minute.
    EXPECT_TRUE(waitFor([&] {
        const HSDP::HsdpService* s = gl_manage.findService(h);
        // A running timer shows that the packet was queued: runCommActive starts the full interval
        // only after requestSend succeeded.
        return s->started == 1 && firstSockState() == HSDP::HsdpComm::kCreated &&
               oswrap_svcIsActiveTimerMs(&s->timer) == OSWRAP_E_OK;
    }));
}

TEST_F(HsdpApi, IndexApi) {
    ServiceSetup a(1, "a", kLocal2, m_port), b(2, "b", kLocal2, m_port);
    _T_HSDP_NETWORK_SETUP_PROPERTY both[2] = {*a.get(), *b.get()};
    EXPECT_EQ(hsdp_setup(nullptr, 0), HSDP_E_PARAM);
    EXPECT_EQ(hsdp_setup(both, 6), HSDP_E_PARAM);
    // A count of 0 is accepted and moves to state 5 without adding a service; 6 is above the table
    // size.
    ASSERT_EQ(hsdp_setup(both, 0), HLIB_OK);
    EXPECT_EQ(state(), 5);
    EXPECT_EQ(hsdp_setup(both, 2), HSDP_E_EXISTS); // only from states 1 and 2
    EXPECT_EQ(hsdp_clear(), HLIB_OK);
    // hsdp_clear returns before the work is finished; the task closes the sockets and then sets
    // state 2, which the next set-up needs.
    EXPECT_TRUE(waitFor([] { return gl_manage.state == 2; }));

    // A failing second record removes the first again.
    ServiceSetup bad(2, "bad", kLocal2, m_port, 0);
    _T_HSDP_NETWORK_SETUP_PROPERTY failing[2] = {*a.get(), *bad.get()};
    // The second record is a listener with interval 0. After the roll-back, index 0 must map to no
    // service and the free list must be complete, or the set-up below would run short.
    EXPECT_EQ(hsdp_setup(failing, 2), HSDP_E_PARAM);
    (void)hsdp_waiSemForLocal();
    EXPECT_EQ(gl_manage.idMap[0], -1);
    EXPECT_EQ(gl_manage.servicesFree.size(), HSDP::kMaxServices);
    (void)hsdp_sigSemForLocal();

    ASSERT_EQ(hsdp_setup(both, 2), HLIB_OK);
    EXPECT_EQ(hsdp_getStatus(0), 0u);
    EXPECT_EQ(hsdp_changeStatus(1, 1), HLIB_OK);
    EXPECT_EQ(hsdp_getStatus(1), 1u);
    EXPECT_EQ(hsdp_getStatus(5), HSDP_E_PARAM);
    // With services set up by index, the handle call is refused even though handle 0 may exist.
    EXPECT_EQ(hsdp2_changeStatus(0, 1), HSDP_E_NOT_READY);
    EXPECT_EQ(hsdp_changeTime(1, 1000, 1), HLIB_OK);
    EXPECT_EQ(hsdp_clear(), HLIB_OK);
    EXPECT_TRUE(waitFor([] { return gl_manage.state == 2; }));
    EXPECT_EQ(hsdp_clear(), HSDP_E_NOT_READY);
}

TEST_F(HsdpApi, UnlockedBodiesRunUnderTheCallersLock) {
    ServiceSetup a(1, "a", kLocal2, m_port);
    // One hold of the lock covers all the calls, so the task cannot change the state between them.
    // These variants take no lock themselves and rely on the caller for it.
    ASSERT_EQ(hsdp_waiSemForLocal(), HLIB_OK);
    int h = -1;
    EXPECT_EQ(hsdp2_manageSetup(&h, a.get()), HLIB_OK);
    EXPECT_EQ(gl_manage.state, 5);
    EXPECT_EQ(hsdp2_manageClear(h), HLIB_OK);
    EXPECT_EQ(hsdp2_manageClear(h), HSDP_E_PARAM);
    EXPECT_EQ(hsdp_manageSetup(a.get(), 1), HSDP_E_EXISTS); // state 5
    EXPECT_EQ(hsdp_manageClear(), HSDP_E_NOT_READY);          // nothing set up through the index API
    ASSERT_EQ(hsdp_sigSemForLocal(), HLIB_OK);
}

TEST_F(HsdpApi, HostQueriesSkipEntriesGoneSilent) {
    int h = -1;
    ASSERT_EQ(hsdp2_setup(&h, ServiceSetup(1, "svc", kLocal2, m_port).get()), HLIB_OK);
    // Three entries in list order: valid, gone silent but not yet removed, valid.
    const bool valid[3] = {true, false, true};
    (void)hsdp_waiSemForLocal();
    // Entries are taken from the free list and planted directly, which gives a fixed order and a
    // silent entry without waiting for a real host to time out.
    for (int i = 0; i < 3; ++i) {
        HSDP::HsdpLocalHost* e = gl_manage.hostsFree.takeFirst();
        _HSDP_HOST_INFO info{};
        info.role = 2;
        info.nameLength = 1;
        info.name[0] = static_cast<uint8>('a' + i);
        (void)e->setHost(info);
        e->valid = valid[i] ? 1 : 0;
        e->changed = 0; // nothing for the notification pass
        (void)gl_manage.hostsActive.append(e);
    }
    (void)hsdp_sigSemForLocal();
    uint32 count = 0;
    EXPECT_EQ(hsdp_getNumOfHost(&count), HLIB_OK);
    EXPECT_EQ(count, 2u);
    struct Case {
        uint32 index;
        uint32 rc;
        char name;
    };
    // The index counts valid entries only, so "c" in the third slot is found at index 1 and index
    // 2 is already past the end.
    const Case cases[] = {{0, HLIB_OK, 'a'}, {1, HLIB_OK, 'c'}, {2, HSDP_E_PARAM, 0}};
    for (const Case& c : cases) {
        _HSDP_HOST_INFO info{};
        EXPECT_EQ(hsdp_getHostInfo(c.index, &info), c.rc) << c.index;
        if (c.rc == HLIB_OK) {
            EXPECT_EQ(info.name[0], c.name) << c.index;
        }
    }
    (void)hsdp_waiSemForLocal();
    EXPECT_EQ(gl_manage.getNumOfHost(), 3u); // every active entry, valid or not
    // Returns the planted entries to the free list, emptied, so the host table is whole again.
    while (HSDP::HsdpLocalHost* e = gl_manage.hostsActive.takeFirst()) {
        e->initialize();
        (void)gl_manage.hostsFree.append(e);
    }
    (void)hsdp_sigSemForLocal();
}

std::string gPrinted;
// Has the shape of printf, and with no context argument it must collect into a global. A single
// call is cut to 255 characters, while the return value is the full length.
int record(const char* format, ...) {
    char buf[256];
    va_list args;
    va_start(args, format);
    const int n = std::vsnprintf(buf, sizeof buf, format, args);
    va_end(args);
    gPrinted += buf;
    return n;
}

TEST_F(HsdpApi, DebugPrints) {
    EXPECT_EQ(hsdp_debugPrintStatus(nullptr), HSDP_E_PARAM);
    EXPECT_EQ(hsdp_debugPrintHostList(nullptr), HSDP_E_PARAM);
    int h = -1;
    ASSERT_EQ(hsdp2_setup(&h, ServiceSetup(1, "svc", kLocal2, m_port).get()), HLIB_OK);
    gPrinted.clear();
    EXPECT_EQ(hsdp_debugPrintStatus(record), HLIB_OK);
    EXPECT_EQ(gPrinted, "[\n< 0:IP:127.0.0.2, ]\n");

    // One host heard and one gone silent, not yet removed.
    (void)hsdp_waiSemForLocal();
    for (const uint8 valid : {uint8(1), uint8(0)}) {
        HSDP::HsdpLocalHost* e = gl_manage.hostsFree.takeFirst();
        _HSDP_HOST_INFO info{};
        info.nameLength = 3;
        std::memcpy(info.name, valid ? "svc" : "old", 3);
        info.addr = ipv4(10, 0, 0, 5);
        info.srcAddr = ipv4(10, 0, 0, 6);
        (void)e->setHost(info);
        e->valid = valid;
        e->changed = 0;
        (void)gl_manage.hostsActive.append(e);
    }
    (void)hsdp_sigSemForLocal();
    gPrinted.clear();
    EXPECT_EQ(hsdp_debugPrintHostList(record), HLIB_OK);
    // Both entries are listed, the valid one with O and the silent one with X, whereas the host
    // queries skip the latter. Names and addresses are padded to fixed widths, so the spaces in
    // the expected text matter.
    EXPECT_EQ(gPrinted, " 0:(O) [ SERVICE:svc             , CPU IP:10.0.0.5            , COM IP:10.0.0.6            , ]\n"
                        " 1:(X) [ SERVICE:old             , CPU IP:10.0.0.5            , COM IP:10.0.0.6            , ]\n");
    (void)hsdp_waiSemForLocal();
    while (HSDP::HsdpLocalHost* e = gl_manage.hostsActive.takeFirst()) {
        e->initialize();
        (void)gl_manage.hostsFree.append(e);
    }
    (void)hsdp_sigSemForLocal();
}

} // namespace
