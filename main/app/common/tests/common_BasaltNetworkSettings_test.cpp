// Network settings of the control interface (the loopback interface here): requests as sent to
// a recording "Sync" thread, the values reported afterwards, the observer and the log line.
#include "common_BasaltNetworkSettings.h"

#include "hlib_TestHooks.h"
#include "info_BasaltProductInfo.h"
#include "oswrap.h"
#include "tms_TestThread.h"
#include "tms_ThreadRepository.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

using BASALT::BasaltNetworkSettings;
using OSSUPPORT::IPv4Address;

// The code for a refused observer. Refused addresses and failed sends have codes of their own,
// which the tests below spell out.
constexpr uint32 E_FAIL = 0x80000000u;

// Records the interface name of each notification. The mutex is needed because a notification may
// come from a different thread than the one calling take, as with the writer thread in the last
// test.
class RecordingObserver : public BASALT::IBasaltNetworkSettingsObserver {
public:
    uint32 onChangeIPAddress(const char* name) override {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_names.emplace_back(name);
        return 0;
    }
    // Hands over what has been recorded and leaves the list empty, so each check sees just the
    // notifications since the previous take.
    std::vector<std::string> take() {
        std::lock_guard<std::mutex> lock(m_mutex);
        std::vector<std::string> r;
        r.swap(m_names);
        return r;
    }

private:
    std::mutex m_mutex;
    std::vector<std::string> m_names;
};

// Lives as long as the settings objects, which keep their observer for the process.
RecordingObserver& observer() {
    static RecordingObserver o;
    return o;
}

// The type is kept beside the text, since the number 1 and the text "1" would otherwise compare
// equal.
struct Sent {
    std::string key;
    HVariant::Type type;
    std::string text; // a text value, or the number in decimal
};

// A value that is not a string is read as a 32-bit integer and written in decimal, so 1 becomes
// "1" with the type of a number.
std::vector<Sent> fieldsOf(const TMS::AbstractMessage& m) {
    std::vector<Sent> out;
    for (const auto& kv : m.arguments()) {
        const HVariant& v = kv.second;
        out.push_back({kv.first, static_cast<HVariant::Type>(v.getType()),
                       v.getType() == HVariant::STR ? v.toStdString() : std::to_string(v.toInt32())});
    }
    return out;
}

// The message in key order (the map's order), as a request of these values must look.
std::vector<Sent> expected(int dhcp, const std::string& address, const std::string& mask,
                           const std::string& gateway, const std::string& dns, int dnsAuto, int noLinkLocal,
                           int apply, int unitMode) {
    auto n = [](int v) { return std::to_string(v); };
    // The order is that of a string comparison, with capitals before small letters: "Netmask"
    // comes before "isDHCP", and "noIPV4ll" is last. A new key has to go in at its sorted place,
    // because the vectors are compared element by element.
    return {{"ApplyImmediately", HVariant::SINT, n(apply)},
            {"CommandName", HVariant::STR, "ConfigNetwork"},
            {"DNSServer", HVariant::STR, dns},
            {"DNSServerAddressAuto", HVariant::SINT, n(dnsAuto)},
            {"Gateway", HVariant::STR, gateway},
            {"IPAddress", HVariant::STR, address},
            {"Interface", HVariant::STR, "lo"},
            {"Netmask", HVariant::STR, mask},
            {"isDHCP", HVariant::SINT, n(dhcp)},
            {"isUnitIDMode", HVariant::SINT, n(unitMode)},
            {"noIPV4ll", HVariant::SINT, n(noLinkLocal)}};
}

// Comparing two vectors of Sent needs this operator.
bool operator==(const Sent& a, const Sent& b) {
    return a.key == b.key && a.type == b.type && a.text == b.text;
}

// GoogleTest finds this function by its name and prints fields such as key(type)=text when a
// comparison fails, where it would otherwise show raw bytes.
void PrintTo(const Sent& s, std::ostream* os) {
    *os << s.key << "(" << s.type << ")=" << s.text;
}

// The result of one GetIPSettings call. Taking all values in one call matters for the last test,
// which looks for mixtures of two settings.
struct Reading {
    bool linkUp = false, dhcp = false, pending = false, dnsAuto = false;
    IPv4Address address, mask, gateway, dns;
};

// A failed call is reported in the test that asked, which still goes on with the default values.
Reading read(const BasaltNetworkSettings& s) {
    Reading r;
    EXPECT_EQ(0u,
              s.GetIPSettings(r.linkUp, r.dhcp, r.pending, r.address, r.mask, r.gateway, r.dns, r.dnsAuto));
    return r;
}

// The settings object is one for the whole process, so its address, flags and busy state pass from
// one test to the next. A test therefore sets what it relies on and puts the link state back. The
// "Sync" thread, in contrast, is new for each test.
class NetworkSettings : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        ASSERT_EQ(oswrap_init(), 0u);
        char folder[] = "/tmp/netsettings_XXXXXX";
        ASSERT_NE(mkdtemp(folder), nullptr);
        s_folder = folder;
        // The stream is a temporary, closed at the end of the statement, so the file is complete
        // before the product info reads it. The three ports are the interfaces for ids 0, 1 and 2.
        std::ofstream(s_folder + "/SystemSetting.ini")
            << "[Setting]\nEtherPort=lo\nEtherPortDevice=velumtest1\nEtherPortDante=velumtest2\n";
        BASALT::BasaltProductInfo& info = BASALT::BasaltProductInfo::getInstance();
        // If initialize refuses, load reads the same folder, so the port names apply in both
        // cases. This has to come before the first use of settings(), which takes its interface
        // name from here.
        if (info.initialize(s_folder.c_str()) != 0) {
            ASSERT_EQ(0u, info.load(s_folder.c_str()));
        }
        // Stops the suite if the control port is anything but the loopback interface, on which all
        // expected values rest.
        ASSERT_EQ("lo", info.etherPort(BASALT::ETHER_PORT));
        hlib_test::resetHooks();
        // Becoming the observer reads the interface again and reports it.
        s_firstObserver = settings().setObserver(observer());
    }
    static void TearDownTestSuite() {
        // The file goes first because rmdir removes empty directories only.
        std::remove((s_folder + "/SystemSetting.ini").c_str());
        (void)rmdir(s_folder.c_str());
        (void)oswrap_exit();
    }
    // The repository has to exist before the thread is created in it. Notifications and log lines
    // left from earlier are dropped, so a test counts its own.
    void SetUp() override {
        ASSERT_EQ(TMS::createThreadRepository(), 0u);
        startSync();
        (void)observer().take();
        hlib_test::resetHooks();
    }
    void TearDown() override {
        stopSync();
        (void)TMS::destroyThreadRepository();
    }
    void startSync() {
        m_sync.reset(new tms_test::TestThread(64));
        ASSERT_EQ(0u, m_sync->initialize("Sync", 0, 0, 0x4000, 0x10000, 20, 0,
                                         TMS::AbstractMessage::getNullDataMap()));
        ASSERT_EQ(0u, m_sync->waitStatus(TMS::STOP));
        ASSERT_EQ(0u, m_sync->start(TMS::AbstractMessage::getNullDataMap()));
    }
    // FailedSendClearsBusyAndKeepsTheSettings calls this itself to take the receiver away;
    // TearDown then finds no thread and returns at once.
    void stopSync() {
        if (!m_sync)
            return;
        (void)m_sync->release();
        (void)m_sync->waitForRelease();
        m_sync.reset();
    }
    static BasaltNetworkSettings& settings() { return BasaltNetworkSettings::getInstance(0); }
    // The one message sent since the last call, or none.
    std::vector<std::vector<Sent>> sent() {
        std::vector<std::vector<Sent>> out;
        // The loop also checks that each message is a user message with id 0, whatever the test
        // goes on to compare.
        for (const TMS::AbstractMessage& m : m_sync->received()) {
            EXPECT_EQ(TMS::MESSAGE_USER, m.messageType());
            EXPECT_EQ(0u, m.messageId());
            out.push_back(fieldsOf(m));
        }
        // Clearing here makes the next call return later messages only.
        m_sync->clearReceived();
        return out;
    }

    static std::string s_folder;
    // An observer can be set once per process, so the result of that one call is kept here for
    // ObjectsByIdAndName to check.
    static uint32 s_firstObserver;
    std::unique_ptr<tms_test::TestThread> m_sync;
};

std::string NetworkSettings::s_folder;
uint32 NetworkSettings::s_firstObserver = 0;

TEST_F(NetworkSettings, StaticRequests) {
    const IPv4Address gateway(192, 168, 1, 1), dns(8, 8, 4, 4);
    const struct {
        const char* address;
        const char* mask;
        uint32 result;
    } cases[] = {
        {"192.168.1.10", "255.255.255.0", 0},
        {"192.168.1.0", "255.255.255.0", 0x80000005u},   // network address
        {"192.168.1.255", "255.255.255.0", 0x80000003u}, // broadcast address
        {"169.254.3.4", "255.255.0.0", 0x80000003u},     // link-local
        {"192.168.1.10", "255.255.255.254", 0x80000004u},
        {"192.168.1.10", "255.0.255.0", 0x80000004u},
        {"10.1.2.3", "128.0.0.0", 0},                     // /1
        {"192.168.1.9", "255.255.255.252", 0},            // /30
        {"192.168.1.10", "0.0.0.0", 0x80000004u},         // /0
        {"192.168.1.10", "255.255.255.255", 0x80000004u}, // /32
        {"192.168.1.8", "255.255.255.252", 0x80000005u},
        {"192.168.1.11", "255.255.255.252", 0x80000003u},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.address) + "/" + c.mask);
        // Taken before the request, so that a refused one can be shown to have changed neither the
        // address nor the DHCP flag.
        const Reading before = read(settings());
        const IPv4Address address(c.address), mask(c.mask);
        EXPECT_EQ(c.result, settings().SetStaticIPConfig(address, mask, gateway, dns, true));
        // Delivery to the thread takes time, so an accepted request is waited for; a refused one
        // passes at once.
        ASSERT_TRUE(tms_test::eventually([&] { return c.result != 0 || !m_sync->received().empty(); }));
        const auto messages = sent();
        const Reading after = read(settings());
        if (c.result != 0) {
            EXPECT_TRUE(messages.empty());
            EXPECT_TRUE(observer().take().empty());
            EXPECT_EQ(before.address.rawData(), after.address.rawData());
            EXPECT_EQ(before.dhcp, after.dhcp);
            continue;
        }
        ASSERT_EQ(1u, messages.size());
        // The final argument of SetStaticIPConfig arrives as "ApplyImmediately" 1. A static
        // request sends 0 for DHCP, automatic DNS and unit mode.
        EXPECT_EQ(expected(0, c.address, c.mask, "192.168.1.1", "8.8.4.4", 0, 0, 1, 0), messages[0]);
        EXPECT_EQ(std::vector<std::string>{"lo"}, observer().take());
        EXPECT_FALSE(after.dhcp);
        // The requested values are reported from the moment the request is sent, while the
        // interface itself is unchanged. That difference is what pending expresses.
        EXPECT_EQ(address.rawData(), after.address.rawData());
        EXPECT_EQ(mask.rawData(), after.mask.rawData());
        EXPECT_EQ(gateway.rawData(), after.gateway.rawData());
        EXPECT_EQ(dns.rawData(), after.dns.rawData());
        EXPECT_FALSE(after.dnsAuto);
        EXPECT_TRUE(after.pending) << "the interface still has its own address";
        // Nothing completes the request here, so the object stays busy into the next case. Being
        // busy does not block a further request.
        EXPECT_TRUE(settings().isBusy());
    }
}

TEST_F(NetworkSettings, UnitIdRequests) {
    const IPv4Address gateway(192, 168, 0, 1), dns(0, 0, 0, 0);
    EXPECT_EQ(0u, settings().SetUnitIDConfig(23, gateway, dns, false));
    ASSERT_TRUE(tms_test::eventually([&] { return !m_sync->received().empty(); }));
    const auto messages = sent();
    ASSERT_EQ(1u, messages.size());
    EXPECT_EQ(expected(0, "192.168.0.23", "255.255.255.0", "192.168.0.1", "0.0.0.0", 0, 0, 0, 1),
              messages[0]);
    // Both start as true, so the false results below must have been written by the call.
    bool dhcp = true, dnsAuto = true;
    IPv4Address address, mask, gw, d;
    EXPECT_EQ(0u, settings().GetIPSettings(dhcp, address, mask, gw, d, dnsAuto));
    EXPECT_FALSE(dhcp);
    EXPECT_EQ("192.168.0.23", address.get());
    EXPECT_EQ("255.255.255.0", mask.get());
    EXPECT_EQ(std::vector<std::string>{"lo"}, observer().take());

    // 0 and 255 would be the network and the broadcast address: nothing is sent.
    EXPECT_EQ(0x80000005u, settings().SetUnitIDConfig(0, gateway, dns, true));
    EXPECT_EQ(0x80000003u, settings().SetUnitIDConfig(255, gateway, dns, true));
    // With no message to wait for, an empty function is run on the "Sync" thread before its
    // messages are looked at.
    m_sync->runOnThread([] {});
    EXPECT_TRUE(sent().empty());
    EXPECT_TRUE(observer().take().empty());
    // The refused ids 0 and 255 have left the address of unit 23 in place.
    EXPECT_EQ(0u, settings().GetIPSettings(dhcp, address, mask, gw, d, dnsAuto));
    EXPECT_EQ("192.168.0.23", address.get());
}

TEST_F(NetworkSettings, DhcpReportsNoAddressUntilTheInterfaceIsReadAgain) {
    const IPv4Address gateway(10, 0, 0, 1), dns(10, 0, 0, 2);
    // The link state is set by hand and shows up as UP:1 in the log line below. The end of the
    // test sets it back, as the object outlives the test.
    ASSERT_EQ(0u, settings().SetIsLinkUp(true));
    // The three flags are automatic DNS, no link-local address and apply at once, in this order:
    // true, true, false become 1, 1, 0 in the message.
    EXPECT_EQ(0u, settings().SetDHCPConfig(gateway, dns, true, true, false));
    ASSERT_TRUE(tms_test::eventually([&] { return !m_sync->received().empty(); }));
    const auto messages = sent();
    ASSERT_EQ(1u, messages.size());
    // With DHCP the message carries empty texts for address and mask, while the getters below
    // report the same state as 0.0.0.0.
    EXPECT_EQ(expected(1, "", "", "10.0.0.1", "10.0.0.2", 1, 1, 0, 0), messages[0]);

    Reading r = read(settings());
    EXPECT_TRUE(r.linkUp);
    EXPECT_TRUE(r.dhcp);
    // A DHCP request names no address that the interface could differ from, and it is not reported
    // as pending.
    EXPECT_FALSE(r.pending);
    EXPECT_EQ("0.0.0.0", r.address.get());
    EXPECT_EQ("0.0.0.0", r.mask.get());
    EXPECT_EQ("10.0.0.1", r.gateway.get());
    EXPECT_EQ("10.0.0.2", r.dns.get());
    EXPECT_TRUE(r.dnsAuto);
    // The seven-argument form reports the same.
    bool linkUp = false, dhcp = false, dnsAuto = false;
    IPv4Address address(1, 1, 1, 1), mask, gw, d;
    EXPECT_EQ(0u, settings().GetIPSettings(linkUp, dhcp, address, mask, gw, d, dnsAuto));
    EXPECT_TRUE(linkUp && dhcp && dnsAuto);
    EXPECT_EQ("0.0.0.0", address.get());
    EXPECT_EQ("10.0.0.1", gw.get());
    (void)observer().take();

    // Clears the log, so that the single line counted below is the one from update.
    hlib_test::resetHooks();
    // Reading the interface again replaces address and mask with those of the loopback interface,
    // and keeps the requested gateway and DHCP flag. The observer is told here too, without a new
    // request.
    EXPECT_EQ(0u, settings().update());
    r = read(settings());
    EXPECT_EQ("127.0.0.1", r.address.get());
    EXPECT_EQ("255.0.0.0", r.mask.get());
    EXPECT_EQ("10.0.0.1", r.gateway.get()) << "the host layer reports no gateway";
    EXPECT_EQ(std::vector<std::string>{"lo"}, observer().take());
    const auto lines = hlib_test::logLines();
    ASSERT_EQ(1u, lines.size());
    EXPECT_EQ("[i] BasaltNetworkSettings::update Interface:lo UP:1, isDHCP:1 IPv4Address:127.0.0.1\n",
              lines[0].message);

    // Static values equal to what the interface has are not pending.
    EXPECT_EQ(0u, settings().SetStaticIPConfig(IPv4Address(127, 0, 0, 1), IPv4Address(255, 0, 0, 0), gateway,
                                               dns, true));
    r = read(settings());
    EXPECT_FALSE(r.dhcp);
    EXPECT_FALSE(r.pending);
    // The static request has switched off the automatic DNS that the DHCP request had switched on.
    EXPECT_FALSE(r.dnsAuto);
    IPv4Address cur, curMask, curGw, curDns;
    // This getter reports what the interface has, whereas GetIPSettings reports what was last
    // requested.
    EXPECT_EQ(0u, settings().GetCurrentIPSettings(cur, curMask, curGw, curDns));
    EXPECT_EQ("127.0.0.1", cur.get());
    ASSERT_EQ(0u, settings().SetIsLinkUp(false));
}

TEST_F(NetworkSettings, FailedSendClearsBusyAndKeepsTheSettings) {
    ASSERT_EQ(0u, settings().SetStaticIPConfig(IPv4Address(192, 168, 5, 5), IPv4Address(255, 255, 255, 0),
                                               IPv4Address(), IPv4Address(), true));
    EXPECT_TRUE(settings().isBusy());
    // Without a "Sync" thread the next requests have no receiver. The notification from the
    // accepted request is dropped afterwards, so the check below sees just the failed ones.
    stopSync();
    (void)observer().take();
    EXPECT_EQ(0x80000001u,
              settings().SetStaticIPConfig(IPv4Address(192, 168, 6, 6), IPv4Address(255, 255, 255, 0),
                                           IPv4Address(), IPv4Address(), true));
    // The first request had left the object busy. The failed one clears that state, so no caller
    // goes on waiting for an answer that cannot come.
    EXPECT_FALSE(settings().isBusy());
    // All three kinds of request fail with the same code, and none of them tells the observer.
    EXPECT_EQ(0x80000001u, settings().SetDHCPConfig(IPv4Address(), IPv4Address(), false, false, true));
    EXPECT_EQ(0x80000001u, settings().SetUnitIDConfig(7, IPv4Address(), IPv4Address(), true));
    EXPECT_TRUE(observer().take().empty());
    const Reading r = read(settings());
    EXPECT_FALSE(r.dhcp);
    EXPECT_EQ("192.168.5.5", r.address.get());

    // Completing clears busy once and tells the observer once.
    ASSERT_EQ(0u, settings().SetIsLinkUp(false));
    EXPECT_EQ(0u, settings().completedSettings());
    EXPECT_TRUE(observer().take().empty()) << "not busy: nothing to complete";
}

TEST_F(NetworkSettings, CompletedSettingsEndsABusyRequest) {
    ASSERT_EQ(0u, settings().SetStaticIPConfig(IPv4Address(192, 168, 5, 5), IPv4Address(255, 255, 255, 0),
                                               IPv4Address(), IPv4Address(), true));
    (void)observer().take();
    EXPECT_TRUE(settings().isBusy());
    // Completion is tied to the busy state: this call clears it and notifies once. The second call
    // below also answers 0, but finds nothing to complete and stays silent.
    EXPECT_EQ(0u, settings().completedSettings());
    EXPECT_FALSE(settings().isBusy());
    EXPECT_EQ(std::vector<std::string>{"lo"}, observer().take());
    EXPECT_EQ(0u, settings().completedSettings());
    EXPECT_TRUE(observer().take().empty());
}

TEST_F(NetworkSettings, ObjectsByIdAndName) {
    EXPECT_EQ(0u, s_firstObserver);
    // A second observer is refused, even when it is the one already set.
    EXPECT_EQ(E_FAIL, settings().setObserver(observer()));
    EXPECT_TRUE(observer().take().empty()) << "a refused observer runs no update";

    const struct {
        uint32 id;
        const char* name;
    } objects[] = {{0, "lo"}, {1, "velumtest1"}, {2, "velumtest2"}};
    for (const auto& o : objects) {
        std::string name;
        EXPECT_EQ(0u, BasaltNetworkSettings::getInstance(o.id).GetIfName(name));
        EXPECT_EQ(o.name, name);
        // Looking up by id or by name must lead to the same object, not to an equal copy, because
        // settings and busy state live in it. Hence the comparison of addresses.
        EXPECT_EQ(&BasaltNetworkSettings::getInstance(o.id),
                  &BasaltNetworkSettings::getInstance(std::string(o.name)));
        EXPECT_TRUE(BasaltNetworkSettings::getInstance(o.id).isUserLevelPermitted());
    }
    // An interface that does not exist reads as 0.0.0.0.
    IPv4Address a(9, 9, 9, 9), m, g, d;
    EXPECT_EQ(0u, BasaltNetworkSettings::getInstance(1).GetCurrentIPSettings(a, m, g, d));
    EXPECT_EQ("0.0.0.0", a.get());
    // None of the known ids and names has raised a debug break. Each unknown one below raises one:
    // id 3, then "eth9", then 0xFFFFFFFF, three in all.
    EXPECT_TRUE(hlib_test::debugBreaks().empty());

    // Unknown ids and names all get one shared spare object, so the caller receives a usable
    // reference in any case.
    BasaltNetworkSettings& spare = BasaltNetworkSettings::getInstance(3);
    EXPECT_EQ(1u, hlib_test::debugBreaks().size());
    EXPECT_EQ(&spare, &BasaltNetworkSettings::getInstance(std::string("eth9")));
    EXPECT_EQ(&spare, &BasaltNetworkSettings::getInstance(0xFFFFFFFFu));
    EXPECT_EQ(3u, hlib_test::debugBreaks().size());
    // The spare carries the name "lo" like id 0, yet is a separate object, so a mistaken id does
    // not change the settings of the control interface.
    for (uint32 id = 0; id < 3; ++id)
        EXPECT_NE(&spare, &BasaltNetworkSettings::getInstance(id));
    std::string name;
    EXPECT_EQ(0u, spare.GetIfName(name));
    EXPECT_EQ("lo", name) << "made as for id 0";
}

// Requests on one thread, reads on another: every read is one of the two whole settings.
// Run under ThreadSanitizer as well.
TEST_F(NetworkSettings, ReadsDuringRequestsSeeWholeSettings) {
    const IPv4Address address(192, 168, 1, 10), mask(255, 255, 255, 0), gwA(192, 168, 1, 1), dnsA(8, 8, 8, 8);
    const IPv4Address gwB(10, 0, 0, 1), dnsB(10, 0, 0, 2);
    // Puts the object into the first of the two settings before the writer starts, since a state
    // left by an earlier test would count as torn.
    ASSERT_EQ(0u, settings().SetStaticIPConfig(address, mask, gwA, dnsA, true));
    std::atomic<bool> done{false};
    std::atomic<int> requests{0};
    std::thread writer([&] {
        // Even rounds ask for DHCP with the second gateway and DNS, odd rounds for the static
        // values with the first. The done flag ends the loop early once the reader has finished.
        for (int i = 0; i < 2000 && !done.load(); ++i) {
            const uint32 r = i % 2 == 0 ? settings().SetDHCPConfig(gwB, dnsB, false, false, true)
                                        : settings().SetStaticIPConfig(address, mask, gwA, dnsA, true);
            if (r == 0)
                ++requests;
            // Empties the recording thread after rounds 31, 63 and so on, so that the messages do
            // not pile up over 2000 requests.
            if (i % 32 == 31)
                m_sync->clearReceived();
        }
    });
    // Waits for the first accepted request, so that the reads do not all happen before the writer
    // has begun.
    ASSERT_TRUE(tms_test::eventually([&] { return requests.load() > 0; }));
    int torn = 0;
    for (int i = 0; i < 10000; ++i) {
        const Reading r = read(settings());
        // Here a read matches the static setting in full. Pending is left out of this comparison.
        const bool a = !r.dhcp && r.address == address && r.mask == mask && r.gateway == gwA &&
                       r.dns == dnsA && !r.dnsAuto;
        const bool b = r.dhcp && !r.address.isSet() && !r.mask.isSet() && r.gateway == gwB && r.dns == dnsB &&
                       !r.dnsAuto && !r.pending;
        torn += a || b ? 0 : 1;
    }
    // The flag is set before joining, so the writer stops after its current round. The join comes
    // before the final checks and before the locals it refers to go out of scope.
    done = true;
    writer.join();
    EXPECT_EQ(0, torn);
    EXPECT_GT(requests.load(), 0);
    (void)observer().take();
}

} // namespace
