// Two discovery services in two network namespaces joined by a veth pair talk over real multicast.
// The test builds the namespaces itself (as root) and runs each service in its own process, a copy of
// this binary started with the filter HsdpPeer.Run.
#include "hsdp_netns_test_util.h"
#include "hsdp_test_util.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>

namespace {

using namespace hsdptest;

const char kGroup[] = "239.192.0.64";
const uint16 kPort = 54330;
const char kName[] = "velum";

netc_addr parse(const std::string& text) {
    netc_addr a = none();
    (void)vsock_pton(NETC_AF_INET, text.c_str(), &a);
    return a;
}

std::string text(const netc_addr& a) {
    char buf[64] = "";
    (void)vsock_ntop(&a, buf, sizeof buf);
    return buf;
}

// The peer side: runs one service for a while and writes every subscriber call to a file.
TEST(HsdpPeer, Run) {
    const std::string role = env("HSDP_PEER_ROLE");
    if (role.empty()) {
        GTEST_SKIP() << "runs only as a peer process of HsdpMulticast";
    }
    // Multicast from here must never reach the machine's own networks: the starting test names its own
    // network namespace, and this one must differ.
    const std::string here = netnsId();
    if (here.empty() || env("HSDP_PEER_HOST_NS").empty() || here == env("HSDP_PEER_HOST_NS") ||
        env("HSDP_PEER_LOCAL").rfind(kNet, 0) != 0) {
        GTEST_SKIP() << "a peer runs only inside a network namespace made by the test";
    }
    const auto start = std::chrono::steady_clock::now();
    startLayers();
    ASSERT_EQ(hsdp_startup(), HLIB_OK);
    ASSERT_TRUE(waitFor([] { return HSDP::gl_manage.state == 2; }));
    ASSERT_EQ(hsdp_subscribe(Subscriber::callback), HLIB_OK);
    ServiceSetup s(role == "responder" ? 1 : 2, kName, parse(env("HSDP_PEER_LOCAL")), kPort, 500);
    s.prop.multicastAddr = parse(kGroup);
    s.data = {3, 'a', 'b', 'c'};
    int handle = -1;
    ASSERT_EQ(hsdp2_setup(&handle, s.get()), HLIB_OK);
    // Stays its time, and on (bounded) until it has seen what the test looks for: the responder the
    // listener, the listener the responder's expiry. Either process may start late on a loaded machine.
    const auto stay = std::chrono::steady_clock::now() + std::chrono::milliseconds(std::atoi(env("HSDP_PEER_MS").c_str()));
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(40);
    const uint8 awaited = role == "responder" ? 1 : 0;
    while (std::chrono::steady_clock::now() < limit &&
           (std::chrono::steady_clock::now() < stay || Subscriber::get().count(awaited) == 0)) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    while (hsdp_cleanup() == HSDP_S_IN_USE) {
    }
    std::ofstream out(env("HSDP_PEER_OUT"));
    for (const Call& c : Subscriber::get().calls()) {
        out << "valid=" << int(c.valid) << " role=" << int(c.host.role)
            << " name=" << std::string(reinterpret_cast<const char*>(c.host.name), c.host.nameLength)
            << " from=" << text(c.host.srcAddr) << " addr=" << text(c.host.addr)
            << " data=" << c.host.dataLength << "\n";
    }
    const auto ms =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
    out << "end=" << ms.count() << "\n";
}

TEST(HsdpMulticast, ListenerAndResponderAcrossNamespaces) {
    if (!env("HSDP_PEER_ROLE").empty()) {
        GTEST_SKIP() << "peer process";
    }
    if (geteuid() != 0) {
        GTEST_SKIP() << "needs root to create network namespaces and a veth pair";
    }
    Namespaces ns;
    if (!ns.ok) {
        GTEST_SKIP() << "network namespaces or veth pairs cannot be created here";
    }
    char dir[] = "/tmp/hsdp_mcXXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    struct RemoveDir {
        const char* path;
        ~RemoveDir() { (void)std::system((std::string("rm -rf ") + path).c_str()); }
    } removeDir{dir};
    const std::string outR = std::string(dir) + "/responder", outL = std::string(dir) + "/listener";
    // The responder stops after 3 s; the listener stays long enough to see it expire 7 s later.
    const pid_t responder = startPeer(ns.a, "responder", "10.213.7.1", 3000, outR);
    const pid_t listener = startPeer(ns.b, "listener", "10.213.7.2", 12000, outL);
    EXPECT_GT(responder, 0);
    EXPECT_GT(listener, 0);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(90);
    EXPECT_EQ(reap(responder, deadline), 0) << slurp(outR + ".log");
    EXPECT_EQ(reap(listener, deadline), 0) << slurp(outL + ".log");
    const std::string r = slurp(outR), l = slurp(outL);

    // The responder heard the listener's multicast announcement and recorded it once.
    EXPECT_TRUE(has(r, "valid=1 role=2 name=velum from=10.213.7.2 addr=10.213.7.2 data=4\n")) << r;
    // The listener recorded the responder's unicast answer, and its expiry after the responder stopped.
    EXPECT_TRUE(has(l, "valid=1 role=1 name=velum from=10.213.7.1 addr=10.213.7.1 data=4\n")) << l;
    EXPECT_TRUE(has(l, "valid=0 role=1 name=velum from=10.213.7.1")) << l;
    EXPECT_FALSE(has(l, "from=10.213.7.2")) << "own announcements were recorded:\n" << l;
}

} // namespace
