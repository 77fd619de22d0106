/*
 * Runs the OSSUPPORT calls on the machine at hand: the network and clock tests read its real
 * state, while the system and process tests check that calls report success and still leave the
 * host as it was. Outputs are preset with recognisable values, so that one left alone can be told
 * from one that was written. The process test also reads the debug breaks recorded by hlib_test,
 * which outlive a single call and are therefore cleared first.
 */
#include <gtest/gtest.h>

#include <time.h>
#include <unistd.h>

#include <string.h>

#include "hlib_TestHooks.h"
#include "ossupport_DateTime.h"
#include "ossupport_DeviceWatcher.h"
#include "ossupport_IPAddressWatcher.h"
#include "ossupport_Network.h"
#include "ossupport_Process.h"
#include "ossupport_System.h"

namespace {

using namespace OSSUPPORT;

TEST(OssupNetwork, InterfaceListHoldsEthernetInterfacesWithAddresses) {
    std::vector<NetworkInterface> list;
    list.push_back(NetworkInterface{"kept", "kept"});
    ASSERT_EQ(GetNetworkInterfaces(list), HLIB_OK);
    // Fatal on failure, because the next check reads element 0.
    ASSERT_GE(list.size(), 1u);
    EXPECT_EQ(list[0].name, "kept") << "the list is appended to";
    // Starts behind the preset entry; on a machine with no such interface the body does not run
    // and the test passes.
    for (size_t i = 1; i < list.size(); ++i) {
        EXPECT_EQ(list[i].name, list[i].displayName);
        EXPECT_NE(list[i].name, "lo");
        bool dhcp = false;
        IPv4Address address, mask, gateway(1, 2, 3, 4);
        EXPECT_EQ(GetIPSettings(list[i].name.c_str(), dhcp, address, mask, gateway, true), HLIB_OK);
        EXPECT_TRUE(address.isSet()) << list[i].name;
        EXPECT_EQ(gateway.get(), "1.2.3.4");
    }
}

TEST(OssupNetwork, SettingsOfAMissingInterfaceAreNotSet) {
    bool dhcp = false;
    IPv4Address address(1, 1, 1, 1), mask(2, 2, 2, 2), gateway(3, 3, 3, 3);
    EXPECT_EQ(GetIPSettings("nosuchif0", dhcp, address, mask, gateway, false), HLIB_OK);
    EXPECT_TRUE(dhcp);
    EXPECT_FALSE(address.isSet());
    EXPECT_FALSE(mask.isSet());
    EXPECT_EQ(gateway.get(), "3.3.3.3");
    // Loopback is no Ethernet interface, but its settings can be read.
    EXPECT_EQ(GetIPSettings("lo", dhcp, address, mask, gateway, true), HLIB_OK);
    EXPECT_EQ(address.get(), "127.0.0.1");
    EXPECT_EQ(mask.get(), "255.0.0.0");
}

TEST(OssupNetwork, HardwareAddressNeedsTheWholeName) {
    unsigned char mac[6] = {1, 2, 3, 4, 5, 6};
    unsigned char const untouched[6] = {1, 2, 3, 4, 5, 6};
    EXPECT_EQ(GetMacAddress("lo", mac, 6), HLIB_OK);
    EXPECT_EQ(memcmp(mac, untouched, 6), 0) << "loopback is no Ethernet interface";
    // A buffer too small for the address is refused whatever the name, never overrun.
    unsigned char small[5] = {1, 2, 3, 4, 5};
    EXPECT_EQ(GetMacAddress("lo", small, sizeof small), HLIB_E_FAIL);
    EXPECT_EQ(memcmp(small, untouched, sizeof small), 0);
    std::vector<NetworkInterface> list;
    ASSERT_EQ(GetNetworkInterfaces(list), HLIB_OK);
    // Leaves the test here, since list[0] below needs an entry; the loopback and small-buffer
    // checks above have already run.
    if (list.empty()) GTEST_SKIP() << "no Ethernet interface with an address here";
    // With eth0, for example, the names probed below are eth00 and eth, so a comparison by prefix
    // in either direction would be caught.
    std::string const name = list[0].name;
    EXPECT_EQ(GetMacAddress(name.c_str(), mac, 6), HLIB_OK);
    EXPECT_NE(memcmp(mac, untouched, 6), 0);
    // A longer name that starts with it, or a shorter prefix of it, is another interface.
    for (std::string const& other : {name + "0", name.substr(0, name.size() - 1)}) {
        // Made afresh for each name, so that bytes written for one cannot affect the check of the
        // next.
        unsigned char probe[6] = {1, 2, 3, 4, 5, 6};
        EXPECT_EQ(GetMacAddress(other.c_str(), probe, 6), HLIB_OK);
        EXPECT_EQ(memcmp(probe, untouched, 6), 0) << other;
    }
}

TEST(OssupDateTime, LocalAndUtcMatchTheClock) {
    time_t const now = time(nullptr);
    struct tm utc;
    gmtime_r(&now, &utc);
    // The weekday, hour and second start above their upper limits, so the range checks below fail
    // if the call does not write them.
    unsigned int y = 0, mo = 0, d = 0, wd = 9, h = 99, mi = 99, s = 99;
    EXPECT_EQ(GetUTCDateTime(&y, &mo, &d, &wd, &h, &mi, &s), HLIB_OK);
    // struct tm counts years from 1900 and months from 0: a tm_year of 100 is the year 2000, and a
    // tm_mon of 0 is month 1.
    EXPECT_EQ(y, static_cast<unsigned int>(utc.tm_year + 1900));
    EXPECT_EQ(mo, static_cast<unsigned int>(utc.tm_mon + 1));
    EXPECT_LE(wd, 6u);
    EXPECT_LE(h, 23u);
    // 60 is allowed because a leap second can be reported that way.
    EXPECT_LE(s, 60u);
    // Each output pointer may be null; only the wanted parts are written.
    EXPECT_EQ(GetLocalDateTime(&y, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr), HLIB_OK);
    EXPECT_GE(y, 2000u);
    EXPECT_EQ(GetLocalDateTime(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr), HLIB_OK);
    EXPECT_EQ(GetTimeZone(), 540);
}

TEST(OssupSystem, HostControlsChangeNothing) {
    std::string command = "touch /tmp/ossupport_must_not_exist", output = "before";
    EXPECT_EQ(ExecuteSystemCommand(command, output), HLIB_OK);
    EXPECT_EQ(output, "before");
    // access fails only as long as the file is absent, which shows that the command was accepted
    // but not run.
    EXPECT_NE(access("/tmp/ossupport_must_not_exist", F_OK), 0);
    EXPECT_EQ(SetTimeZone(60), HLIB_OK);
    EXPECT_EQ(SetDST(DstInfo()), HLIB_OK);
    EXPECT_EQ(SetNTPConfig(nullptr), HLIB_OK);
    EXPECT_EQ(SetUTCDateTime(2000, 1, 1, 0, 0, 0), HLIB_OK);
    IPv4Address dns(8, 8, 8, 8);
    EXPECT_EQ(GetDNSServer("eth0", dns), HLIB_OK);
    EXPECT_EQ(dns.get(), "8.8.8.8");
    EXPECT_EQ(DeviceWatcher::getInstance().initialize(), HLIB_OK);
    EXPECT_TRUE(IPAddressWatcher::getInstance().isLinkUp("anything"));
}

TEST(OssupProcess, OnlyBookkeeping) {
    hlib_test::resetHooks();
    Process p;
    EXPECT_EQ(p.start("/bin/true", "", PROC_PRIORITY_NORMAL), HLIB_OK);
    EXPECT_FALSE(p.isRunning());
    EXPECT_EQ(p.restart(), HLIB_E_FAIL) << "nothing was stored";
    // The failed restart must leave no debug break, so the single one counted below comes from the
    // start with null arguments.
    EXPECT_TRUE(hlib_test::debugBreaks().empty());
    EXPECT_EQ(p.start(nullptr, nullptr, PROC_PRIORITY_NORMAL), HLIB_E_FAIL);
    auto const breaks = hlib_test::debugBreaks();
    // Fatal on failure, because breaks[0] is read next.
    ASSERT_EQ(breaks.size(), 1u);
    EXPECT_EQ(breaks[0].file, "lib/ossupport/ossupport_Process_forLinux");
    // File and line are compared exactly, so a change to the reported position has to be repeated
    // here.
    EXPECT_EQ(breaks[0].line, 38u);
    EXPECT_EQ(p.stop(), HLIB_OK);
    EXPECT_EQ(p.waitLoop(), HLIB_OK);
}

}  // namespace
