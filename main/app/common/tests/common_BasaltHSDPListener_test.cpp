// The discovery wrapper over a recording stand-in of the discovery service: every setup field,
// the extra information, the subscription and its retries, the callback list and the host list.
#include "common_BasaltHSDPListener.h"

#include "hlib_TestHooks.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <deque>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace {

using BASALT::BasaltHSDPAbstract;
using BASALT::BasaltHSDPListener;

// Just the top bit. The wrapper reduces service answers to it: 0x80000005 comes back as
// 0x80000000, while 9, with that bit clear, comes back as 0.
constexpr uint32 E_FAIL = 0x80000000u;

// Holds copies of what one setup call was given, so the checks do not depend on the caller's
// buffers after the call has returned.
struct SetupRecord {
    uint8 role;
    std::vector<uint8> mac;
    uint8 reserved;
    std::vector<uint8> local, mask, group;
    uint32 localFamily, maskFamily, groupFamily;
    uint16 port;
    std::string name;
    uint32 interval;
    std::vector<uint8> data;
    // The handle's value on entry, before the service has answered; -1 stands for a service not
    // yet set up.
    int handleIn;
};

// The discovery service as the tests script it; every call is recorded.
struct Fake {
    // Scripted answers, used from the front, one per call. Once a queue is empty, startup and
    // setup answer 0 and subscribe answers subscribeOtherwise.
    std::deque<uint32> startup, subscribe, setup;
    uint32 subscribeOtherwise = 0;
    uint32 cleanupAnswer = 0, statusAnswer = 0;
    int startups = 0, cleanups = 0, subscribes = 0;
    // Changes only when a subscription is accepted, so a test can call it in the role of the
    // discovery service.
    HSDP_CALLBACK subscriber = nullptr;
    std::vector<SetupRecord> setups;
    std::vector<int> cleared;
    std::vector<std::pair<int, uint8>> statuses;
    // Successful setups get 10, 11, 12 and so on; a refused one uses up no number, which lets
    // tests tell services apart by handle.
    int nextHandle = 10;
    std::vector<_HSDP_HOST_INFO> hosts;
    // Indexes into hosts whose information cannot be read, although they still count in the host
    // total.
    std::set<uint32> failingHosts;
    bool hostCountFails = false;
};
// Global because the lambdas in kFake capture nothing and can only reach shared state this way.
// Assigning a fresh Fake clears both the script and the records.
Fake gFake;

// Takes the next scripted answer off the queue, or gives the fallback when nothing is left.
uint32 next(std::deque<uint32>& q, uint32 otherwise = 0) {
    if (q.empty())
        return otherwise;
    const uint32 r = q.front();
    q.pop_front();
    return r;
}
std::vector<uint8> bytes(const netc_addr& a) {
    return std::vector<uint8>(a.addr, a.addr + 4);
}

// The entries are matched to the members of HSDPFunctions by position: startup, cleanup,
// subscribe, setup, clear, status, host count, host information. Swapping two of the same
// signature would compile and mislead the tests.
const BASALT::HSDPFunctions kFake = {
    [] { return ++gFake.startups, next(gFake.startup); },
    [] { return ++gFake.cleanups, gFake.cleanupAnswer; },
    [](HSDP_CALLBACK cb) {
        // Counted before the answer is chosen, so refused attempts are included; the retry test
        // depends on that.
        ++gFake.subscribes;
        const uint32 r = next(gFake.subscribe, gFake.subscribeOtherwise);
        if (r == 0)
            gFake.subscriber = cb;
        return r;
    },
    [](int* handle, const _T_HSDP_NETWORK_SETUP_PROPERTY* s) {
        // Recorded before the answer, so refused setups are listed too. Values follow the field
        // order of SetupRecord, and *handle is read here before a success overwrites it. Name and
        // data are copied by their stated lengths, so a wrong length shows in the checks.
        gFake.setups.push_back({s->role, std::vector<uint8>(s->mac, s->mac + 6), s->reserved,
                                bytes(s->localAddr), bytes(s->mask), bytes(s->multicastAddr),
                                s->localAddr.family, s->mask.family, s->multicastAddr.family, s->port,
                                std::string(reinterpret_cast<const char*>(s->name), s->nameLength),
                                s->interval, std::vector<uint8>(s->data, s->data + s->dataLength), *handle});
        // On failure the caller's handle is left as it was.
        const uint32 r = next(gFake.setup);
        if (r == 0)
            *handle = gFake.nextHandle++;
        return r;
    },
    [](int handle) { return gFake.cleared.push_back(handle), 0u; },
    [](int handle, uint8 status) { return gFake.statuses.emplace_back(handle, status), gFake.statusAnswer; },
    [](uint32* count) {
        *count = gFake.hostCountFails ? 0 : static_cast<uint32>(gFake.hosts.size());
        return gFake.hostCountFails ? 0x80000004u : 0u;
    },
    [](uint32 index, _HSDP_HOST_INFO* info) {
        if (index >= gFake.hosts.size() || gFake.failingHosts.count(index) != 0)
            return 0x80000002u;
        *info = gFake.hosts[index];
        return 0u;
    },
};

// Builds one host entry at 10.1.2.last with MAC A0 to A5. The name length goes into one byte and
// the copies are unchecked, so name and data must fit the arrays of _HSDP_HOST_INFO.
_HSDP_HOST_INFO host(const std::string& service, const std::vector<uint8>& data, uint8 last,
                     uint8 status = 0) {
    _HSDP_HOST_INFO h;
    std::memset(&h, 0, sizeof h);
    h.role = 1;
    h.status = status;
    h.addr.family = NETC_AF_INET;
    const uint8 a[4] = {10, 1, 2, last};
    std::memcpy(h.addr.addr, a, 4);
    for (int i = 0; i < 6; ++i)
        h.mac[i] = static_cast<uint8>(0xA0 + i);
    h.nameLength = static_cast<uint8>(service.size());
    std::memcpy(h.name, service.data(), service.size());
    h.dataLength = static_cast<uint16>(data.size());
    // Skipped for empty data because data() of an empty vector may be null, which memcpy does not
    // permit even for zero bytes.
    if (!data.empty())
        std::memcpy(h.data, data.data(), data.size());
    return h;
}

// Encodes the texts with the wrapper's own addExInfo: a length byte and then the characters, so
// "AB" becomes 02 41 42.
std::vector<uint8> exInfo(const std::vector<std::string>& texts) {
    std::vector<uint8> out;
    for (const std::string& t : texts)
        (void)BasaltHSDPAbstract::addExInfo(out, t);
    return out;
}

// Writes its id into a list owned by the test, which shows who was called and in what order. The
// list must outlive the callback, and it has no lock, so these callbacks are run on the test's own
// thread.
class Callback : public BASALT::IBasaltHSDPCallback {
public:
    explicit Callback(std::vector<int>& calls, int id) : m_calls(calls), m_id(id) {}
    uint32 onHSDPCallback() override {
        m_calls.push_back(m_id);
        return 0;
    }

private:
    std::vector<int>& m_calls;
    int m_id;
};

class Discovery : public ::testing::Test {
protected:
    // The fake has to be installed before a test initializes a listener, otherwise that call would
    // go to the real service.
    void SetUp() override {
        gFake = Fake();
        BasaltHSDPAbstract::setFunctions(kFake);
        BasaltHSDPAbstract::setSubscribeRetry(50, 1);
        hlib_test::resetHooks();
    }
    // The listener is a singleton and would carry its services into the next test. It is finalized
    // while the fake is still installed, so the cleanup does not reach the real service.
    void TearDown() override {
        (void)BasaltHSDPListener::getInstance().finalize();
        for (const char* name : {"_hpa-scp", "_other"})
            (void)BasaltHSDPListener::getInstance().removeService(name, nullptr);
        BasaltHSDPAbstract::setFunctions(BasaltHSDPAbstract::realFunctions());
        BasaltHSDPAbstract::setSubscribeRetry(50, 100);
    }
    // Gives the logged messages alone, in order, so a test can compare the whole log at once.
    static std::vector<std::string> lines() {
        std::vector<std::string> out;
        for (const auto& l : hlib_test::logLines())
            out.push_back(l.message);
        return out;
    }
};

TEST_F(Discovery, EverySetupFieldOfAListenerAnnouncement) {
    BasaltHSDPListener& l = BasaltHSDPListener::getInstance();
    ASSERT_EQ(0u, l.initialize("AB", "C", nullptr));
    const unsigned char mac[6] = {1, 2, 3, 4, 5, 6};
    ASSERT_EQ(0u, l.setMACAddress(mac, 6));
    ASSERT_EQ(0u, l.setIPAddress("192.168.0.10", "255.255.255.0"));
    ASSERT_EQ(0u, l.addService("_hpa-scp", ""));
    ASSERT_EQ(0u, l.start());
    ASSERT_EQ(1u, gFake.setups.size());
    const SetupRecord& s = gFake.setups[0];
    // The listener announces role 2; the plain BasaltHSDPAbstract further down announces role 1.
    EXPECT_EQ(2u, s.role);
    EXPECT_EQ(std::vector<uint8>({1, 2, 3, 4, 5, 6}), s.mac);
    EXPECT_EQ(4u, s.reserved);
    EXPECT_EQ(std::vector<uint8>({192, 168, 0, 10}), s.local);
    EXPECT_EQ(std::vector<uint8>({255, 255, 255, 0}), s.mask);
    EXPECT_EQ(std::vector<uint8>({239, 192, 0, 64}), s.group);
    EXPECT_EQ(static_cast<uint32>(NETC_AF_INET), s.localFamily);
    EXPECT_EQ(static_cast<uint32>(NETC_AF_INET), s.groupFamily);
    EXPECT_EQ(54330u, s.port);
    EXPECT_EQ("_hpa-scp", s.name) << "the length counts no terminator";
    EXPECT_EQ(5000u, s.interval);
    // Manufacturer, product and host name, each after its length: 02 "AB", 01 "C", and 00 for the
    // host name that was not set.
    EXPECT_EQ(std::vector<uint8>({0x02, 0x41, 0x42, 0x01, 0x43, 0x00}), s.data);
    EXPECT_EQ(-1, s.handleIn);
    EXPECT_EQ(10, l.services()[0].handle);

    // The responder role, a short MAC, a long host name and texts that are no address.
    BasaltHSDPAbstract r;
    ASSERT_EQ(0u, r.initialize("M", "P", nullptr));
    const unsigned char shortMac[4] = {9, 9, 9, 9};
    // Four bytes are accepted and the remaining two are sent as zero.
    ASSERT_EQ(0u, r.setMACAddress(shortMac, 4));
    // A length byte can state at most 255, so of the 300 characters 255 are sent, as the expected
    // data below shows.
    ASSERT_EQ(0u, r.setHostName(std::string(300, 'h').c_str()));
    // Answers 0 although the text is no address and the mask is null; both then go out as 0.0.0.0.
    ASSERT_EQ(0u, r.setIPAddress("not an address", nullptr));
    ASSERT_EQ(0u, r.addService("_x", "d"));
    ASSERT_EQ(0u, r.start());
    ASSERT_EQ(2u, gFake.setups.size());
    const SetupRecord& t = gFake.setups[1];
    EXPECT_EQ(1u, t.role);
    EXPECT_EQ(std::vector<uint8>({9, 9, 9, 9, 0, 0}), t.mac);
    EXPECT_EQ(std::vector<uint8>({0, 0, 0, 0}), t.local);
    EXPECT_EQ(std::vector<uint8>({0, 0, 0, 0}), t.mask);
    // The "d" given to addService is missing here: it tells listed services apart and is not
    // announced.
    std::vector<uint8> data = {1, 'M', 1, 'P', 255};
    data.insert(data.end(), 255, 'h');
    EXPECT_EQ(data, t.data);
    (void)r.finalize();
}

TEST_F(Discovery, ExtraInformationIsReadAsCompleteTexts) {
    BasaltHSDPAbstract a;
    const struct {
        std::vector<uint8> in;
        std::vector<std::string> texts;
    } cases[] = {
        {{0x00, 0x02, 0x78, 0x79, 0x01}, {"", "xy"}},
        {{0x02, 0x41, 0x42, 0x01, 0x43, 0x00}, {"AB", "C", ""}},
        {{0x03, 0x41}, {}},
        {{0x00}, {""}},
    };
    // In the first case 00 gives "", 02 78 79 gives "xy", and the last 01 promises a character
    // that does not follow, so it is dropped. In the third, 03 promises three characters but one
    // follows, so no text results. An incomplete end still answers 0.
    for (const auto& c : cases) {
        std::vector<std::string> out;
        EXPECT_EQ(0u, a.getExInfo(out, c.in.data(), static_cast<unsigned>(c.in.size())));
        EXPECT_EQ(c.texts, out);
    }
    std::vector<std::string> out;
    const unsigned char one = 1;
    // Null data or a length of zero is a failure, unlike an incomplete text, and leaves the output
    // list alone.
    EXPECT_EQ(E_FAIL, a.getExInfo(out, nullptr, 3));
    EXPECT_EQ(E_FAIL, a.getExInfo(out, &one, 0));
    EXPECT_TRUE(out.empty());
}

TEST_F(Discovery, InitializeOnceUntilFinalized) {
    BasaltHSDPAbstract a;
    EXPECT_EQ(E_FAIL, a.initialize(nullptr, "P", nullptr));
    EXPECT_EQ(E_FAIL, a.initialize("M", nullptr, nullptr));
    // Null names are refused before the service is started, so there is nothing to undo.
    EXPECT_EQ(0, gFake.startups);
    EXPECT_EQ(0u, a.initialize("M", "P", nullptr));
    // The second call is refused without another startup, so one cleanup stays enough.
    EXPECT_EQ(E_FAIL, a.initialize("M", "P", nullptr));
    EXPECT_EQ(1, gFake.startups);
    EXPECT_EQ(0u, a.finalize());
    EXPECT_EQ(1, gFake.cleanups);
    EXPECT_TRUE(a.product().empty() && a.manufacturer().empty());
    EXPECT_EQ(0u, a.initialize("M", "P", nullptr));
    // The service's answer to a cleanup is reduced to its failure bit.
    gFake.cleanupAnswer = 9;
    // 9 has the top bit clear, so it counts as success.
    EXPECT_EQ(0u, a.finalize());
    gFake.cleanupAnswer = 0x80000005u;
    EXPECT_EQ(E_FAIL, a.finalize());
}

TEST_F(Discovery, ServiceStartedByAnotherUserIsNoError) {
    BasaltHSDPAbstract a, b;
    // The first answer goes to a, the second to b. 0x80000005 means the service is already running
    // and is accepted; 0x80000001 is a real failure.
    gFake.startup = {0x80000005u, 0x80000001u};
    EXPECT_EQ(0u, a.initialize("M", "P", nullptr));
    EXPECT_EQ(0, gFake.subscribes) << "the first user subscribed";
    EXPECT_EQ(E_FAIL, b.initialize("M", "P", nullptr));
    EXPECT_EQ(0, gFake.subscribes);
}

TEST_F(Discovery, SubscriptionIsRetriedOnlyWhileTheServiceIsNotReady) {
    std::vector<int> calls;
    Callback one(calls, 1), two(calls, 2);
    {
        BasaltHSDPAbstract a;
        // 0x80000004 is the one answer that is retried: three of them and then 0 make four calls,
        // with nothing logged.
        gFake.subscribe = {0x80000004u, 0x80000004u, 0x80000004u, 0};
        EXPECT_EQ(0u, a.initialize("M", "P", &one));
        EXPECT_EQ(4, gFake.subscribes);
        EXPECT_EQ("P", a.product());
        EXPECT_TRUE(lines().empty());
        (void)a.finalize();
    }
    // A final refusal is answered at once, logged once and undone.
    for (uint32 code : {0x80000005u, 0x80000001u, 0x80000002u, 0x80000007u}) {
        SCOPED_TRACE(code);
        gFake = Fake();
        hlib_test::resetHooks();
        BasaltHSDPAbstract a;
        gFake.subscribe = {code};
        EXPECT_EQ(E_FAIL, a.initialize("M", "P", &one));
        EXPECT_EQ(1, gFake.subscribes);
        // The startup had succeeded, so a refused subscription has to be balanced by one cleanup.
        EXPECT_EQ(1, gFake.cleanups);
        EXPECT_TRUE(a.product().empty() && a.manufacturer().empty());
        char expected[80];
        std::snprintf(expected, sizeof expected,
                      "[E] BasaltHSDPAbstract::initialize - hsdp_subscribe error 0x%08x\n", code);
        EXPECT_EQ(std::vector<std::string>{expected}, lines());
    }
    // A service that never gets ready is given up at the limit.
    gFake = Fake();
    // The limit counts retries after the first attempt, so 5 leads to six calls below.
    BasaltHSDPAbstract::setSubscribeRetry(5, 1);
    gFake.subscribeOtherwise = 0x80000004u;
    BasaltHSDPAbstract a;
    EXPECT_EQ(E_FAIL, a.initialize("M", "P", &one));
    EXPECT_EQ(6, gFake.subscribes);
    EXPECT_EQ(1, gFake.cleanups);

    // None of the undone callbacks is called any more; a later one is.
    gFake = Fake();
    // The same object can be initialized after its failed attempt, which shows that the failure
    // left no half-initialized state.
    EXPECT_EQ(0u, a.initialize("M", "P", &two));
    ASSERT_NE(nullptr, gFake.subscriber);
    calls.clear();
    EXPECT_EQ(0u, gFake.subscriber(nullptr, 1));
    EXPECT_EQ(std::vector<int>{2}, calls);
    (void)a.finalize();
}

TEST_F(Discovery, CallbacksRunInListOrderUntilFinalized) {
    std::vector<int> calls;
    Callback one(calls, 1), two(calls, 2);
    BasaltHSDPAbstract a, b, c;
    ASSERT_EQ(0u, a.initialize("M", "P", &one));
    // One function serves all listeners and passes the call on to the shared callback list, so the
    // pointer from the first subscription is enough for the rest of the test.
    const HSDP_CALLBACK subscriber = gFake.subscriber;
    ASSERT_NE(nullptr, subscriber);
    ASSERT_EQ(0u, b.initialize("M", "P", &two));
    // The list holds a callback once: the call below gives 1, 2 and not 1, 2, 1.
    ASSERT_EQ(0u, c.initialize("M", "P", &one)); // listed once
    EXPECT_EQ(0u, subscriber(nullptr, 1));
    EXPECT_EQ(std::vector<int>({1, 2}), calls);
    calls.clear();
    (void)a.finalize();
    // Finalizing a removes callback 1 although c was initialized with the same object and is still
    // active, so only 2 is left.
    EXPECT_EQ(0u, subscriber(nullptr, 0));
    EXPECT_EQ(std::vector<int>{2}, calls);
    (void)b.finalize();
    (void)c.finalize();
    calls.clear();
    // The service may still call after the last finalize; with an empty list the function answers
    // 0 and calls nobody.
    EXPECT_EQ(0u, subscriber(nullptr, 1));
    EXPECT_TRUE(calls.empty());
}

// A callback held on the discovery task keeps finalize from returning: its owner may be gone after.
TEST_F(Discovery, FinalizeWaitsForACallbackInFlight) {
    // Stays inside the callback until the test releases it. The flags are atomic because they are
    // written and read on different threads.
    struct Held : BASALT::IBasaltHSDPCallback {
        std::atomic<bool> entered{false};
        std::atomic<bool> release{false};
        std::atomic<bool> finished{false};
        uint32 onHSDPCallback() override {
            entered = true;
            while (!release)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            finished = true;
            return 0;
        }
    } held;
    // A callback that finalizes its own listener does not wait for itself.
    struct SelfFinalizing : BASALT::IBasaltHSDPCallback {
        // Must be set before the callback can run, since onHSDPCallback uses it unchecked.
        BasaltHSDPAbstract* owner = nullptr;
        uint32 onHSDPCallback() override { return owner->finalize(); }
    } self;

    BasaltHSDPAbstract a;
    ASSERT_EQ(0u, a.initialize("M", "P", &held));
    const HSDP_CALLBACK subscriber = gFake.subscriber;
    ASSERT_NE(nullptr, subscriber);
    // Plays the discovery task: the callback runs here while another thread finalizes the
    // listener.
    std::thread task([&] { (void)subscriber(nullptr, 1); });
    // Without this wait, finalize could remove the callback before it was entered and would have
    // nothing to wait for.
    while (!held.entered)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    std::atomic<bool> finalized{false};
    // A plain bool is enough because it is read only after the owner thread has been joined.
    bool finishedFirst = false;
    std::thread owner([&] {
        (void)a.finalize();
        // Read straight after finalize returns: true means the callback had ended by then.
        finishedFirst = held.finished.load();
        finalized = true;
    });
    // Gives a finalize that does not wait enough time to return and be noticed by the next check.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(finalized.load());
    // Has to come before the joins, because both threads are stuck until the callback is released.
    held.release = true;
    owner.join();
    task.join();
    EXPECT_TRUE(finishedFirst);

    BasaltHSDPAbstract b;
    self.owner = &b;
    ASSERT_EQ(0u, b.initialize("M", "P", &self));
    // Here finalize runs inside the callback on the same thread. If it waited for that callback,
    // this call would not return.
    EXPECT_EQ(0u, gFake.subscriber(nullptr, 1));
    std::vector<int> calls;
    Callback later(calls, 3);
    // Initializing again is only accepted after a completed finalize, so this also proves that the
    // call from inside the callback did its work.
    ASSERT_EQ(0u, b.initialize("M", "P", &later));
    EXPECT_EQ(0u, gFake.subscriber(nullptr, 1));
    EXPECT_EQ(std::vector<int>{3}, calls) << "the finalized callback is not called again";
    (void)b.finalize();
}

TEST_F(Discovery, StartCombinesResultsAndStopsWhenTheServiceIsFull) {
    BasaltHSDPAbstract a;
    ASSERT_EQ(0u, a.initialize("M", "P", nullptr));
    for (const char* name : {"_a", "_b", "_c"})
        ASSERT_EQ(0u, a.addService(name, ""));
    // The second answer, 0x80000007, means the service is full, so "_c" is not tried and two
    // setups are recorded.
    gFake.setup = {0, 0x80000007u, 0};
    EXPECT_EQ(E_FAIL, a.start());
    EXPECT_EQ(2u, gFake.setups.size());
    gFake.setups.clear();
    // 0x80000002 concerns one service only: the other two are still set up, but the combined
    // result is a failure.
    gFake.setup = {0x80000002u, 0, 0};
    EXPECT_EQ(E_FAIL, a.start());
    EXPECT_EQ(3u, gFake.setups.size());
    gFake.setups.clear();
    // The script is used up, so all setups now succeed.
    EXPECT_EQ(0u, a.refresh());
    EXPECT_EQ(3u, gFake.setups.size());
    EXPECT_EQ(3u, gFake.cleared.size());

    // One service: "already set up" counts as success, another failure is logged.
    hlib_test::resetHooks();
    gFake.setups.clear();
    gFake.setup = {0x80000005u, 0x80000002u};
    EXPECT_EQ(0u, a.start("_a", ""));
    EXPECT_EQ(E_FAIL, a.start("_a", ""));
    EXPECT_EQ(std::vector<std::string>({"[i] BasaltHSDPAbstract::start - hsdp2_setup already 0x80000005\n",
                                        "[E] BasaltHSDPAbstract::start - hsdp2_setup error 0x80000002\n"}),
              lines());
    // An unlisted service counts as nothing to do, while a null argument is a failure. Neither
    // reaches the service, so the setup count stays at two.
    EXPECT_EQ(0u, a.start("_none", ""));
    EXPECT_EQ(E_FAIL, a.start(nullptr, ""));
    EXPECT_EQ(E_FAIL, a.start("_a", nullptr));
    EXPECT_EQ(2u, gFake.setups.size());
    (void)a.finalize();
}

TEST_F(Discovery, ServiceListAddStopAndRemove) {
    BasaltHSDPAbstract a;
    // The list can be filled, and start called, without initialize. A name with a different second
    // text is a separate entry.
    ASSERT_EQ(0u, a.addService("_hpa-scp", "1"));
    ASSERT_EQ(0u, a.addService("_hpa-scp", "2"));
    ASSERT_EQ(0u, a.addService("_other", "1"));
    EXPECT_EQ(E_FAIL, a.addService(nullptr, "1"));
    EXPECT_EQ(E_FAIL, a.addService("_x", nullptr));
    ASSERT_EQ(0u, a.start());
    ASSERT_EQ(3u, a.services().size());
    // Handles follow list order: 10 and 11 for the two "_hpa-scp" entries, 12 for "_other".
    EXPECT_EQ(11, a.find("_hpa-scp", "2")->handle);
    // A null second text matches on the name alone and gives the first such entry.
    EXPECT_EQ(10, a.find("_hpa-scp", nullptr)->handle);
    EXPECT_EQ(a.services().end(), a.find("_hpa-scp", "3"));
    EXPECT_EQ(a.services().end(), a.find(nullptr, "1"));

    // Listing it again forgets the setup without clearing it.
    ASSERT_EQ(0u, a.addService("_hpa-scp", "2"));
    EXPECT_EQ(3u, a.services().size());
    EXPECT_EQ(-1, a.find("_hpa-scp", "2")->handle);
    EXPECT_TRUE(gFake.cleared.empty());

    EXPECT_EQ(0u, a.stop("_other", "1"));
    EXPECT_EQ(std::vector<int>{12}, gFake.cleared);
    EXPECT_EQ(-1, a.find("_other", nullptr)->handle);
    EXPECT_EQ(E_FAIL, a.stop(nullptr, "1"));
    EXPECT_EQ(0u, a.stop("_none", ""));

    // With a null second text both "_hpa-scp" entries go at once, which leaves one service.
    EXPECT_EQ(0u, a.removeService("_hpa-scp", nullptr));
    ASSERT_EQ(1u, a.services().size());
    EXPECT_EQ("_other", a.services()[0].name);
    EXPECT_EQ(std::vector<int>{12}, gFake.cleared) << "removing clears no setup";
    EXPECT_EQ(E_FAIL, a.removeService(nullptr, nullptr));
    EXPECT_EQ(0u, a.removeService("_none", nullptr));
}

TEST_F(Discovery, SessionEmptyStatusOfAListedService) {
    BasaltHSDPAbstract a;
    ASSERT_EQ(0u, a.addService("_s", "d"));
    ASSERT_EQ(0u, a.start());
    EXPECT_EQ(0u, a.setSessionEmpty("_s", "d", true));
    EXPECT_EQ(0u, a.setSessionEmpty("_s", nullptr, false));
    EXPECT_EQ((std::vector<std::pair<int, uint8>>{{10, 1}, {10, 0}}), gFake.statuses);
    // An unlisted service is a failure here, unlike in stop, which answers 0 for it.
    EXPECT_EQ(E_FAIL, a.setSessionEmpty("_t", "d", true));
    EXPECT_EQ(E_FAIL, a.setSessionEmpty(nullptr, "d", true));
    gFake.statusAnswer = 0x80000002u;
    EXPECT_EQ(E_FAIL, a.setSessionEmpty("_s", "d", true));
}

TEST_F(Discovery, ServicesOfOtherHosts) {
    BasaltHSDPListener& l = BasaltHSDPListener::getInstance();
    // Only the first entry can match "_hpa-scp" in full. The second has a shorter name, the third
    // lacks its host name text, the fourth cannot be read, the fifth has a longer name, and the
    // sixth carries no texts at all.
    gFake.hosts = {
        host("_hpa-scp", exInfo({"Maker", "KRVa", "unit-1"}), 1, 3),
        host("_hpa", exInfo({"Maker", "KRVa", "short-name"}), 2),
        host("_hpa-scp", exInfo({"Maker", "KRVa"}), 3),
        host("_hpa-scp", exInfo({"Maker", "KRVb", "unit-4"}), 4),
        host("_hpa-scpx", exInfo({"Maker", "KRVa", "unit-5"}), 5),
        host("_hpa-scp", {}, 6),
    };
    gFake.failingHosts = {3};
    // Starts with two entries, so the size of one afterwards shows that the list is replaced and
    // not extended.
    std::vector<BasaltHSDPListener::ServiceRecord> out(2);
    EXPECT_EQ(0u, l.getServices(out, "_hpa-scp"));
    ASSERT_EQ(1u, out.size());
    const BasaltHSDPListener::ServiceRecord& r = out[0];
    EXPECT_EQ("_hpa-scp", r.serviceName);
    EXPECT_EQ("10.1.2.1", r.ipAddress);
    EXPECT_EQ(0, std::memcmp(r.macAddress, "\xA0\xA1\xA2\xA3\xA4\xA5", 6));
    EXPECT_EQ("Maker", r.manufacturer);
    EXPECT_EQ("KRVa", r.product);
    EXPECT_EQ("unit-1", r.hostName);
    EXPECT_EQ(3u, r.status);

    // A null name switches the name filter off: entries one, two and five are returned, while
    // those with missing texts or a failed read still drop out.
    EXPECT_EQ(0u, l.getServices(out, nullptr));
    ASSERT_EQ(3u, out.size());
    EXPECT_EQ("_hpa", out[1].serviceName);
    EXPECT_EQ("_hpa-scpx", out[2].serviceName);

    gFake.hostCountFails = true;
    // A failed host count is reported as success with an empty list, so old results do not remain.
    EXPECT_EQ(0u, l.getServices(out, nullptr));
    EXPECT_TRUE(out.empty());
}

} // namespace
