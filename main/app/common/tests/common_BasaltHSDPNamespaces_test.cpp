// The discovery wrapper on the real discovery service: a listener and a responder in two network
// namespaces joined by a veth pair, each a copy of this binary running DiscoveryPeer.Run.
#include "common_BasaltHSDPListener.h"

#include "hsdp_netns_test_util.h"
#include "oswrap.h"
#include "vsock_wrappedSocket.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace hsdptest;
using BASALT::BasaltHSDPAbstract;
using BASALT::BasaltHSDPListener;
using BASALT::BasaltHSDPResponder;

// Both peers announce this one name, the listener asks getServices for it, and the parent test
// expects it back in both result files.
const char kService[] = "_hpa-scp";

// Being able to open the file is the test. A peer's result file gets its final name by a rename,
// so once it exists it is complete.
bool exists(const std::string& path) {
    return std::ifstream(path).good();
}

// The hosts the service knows, as "name=… role=… texts=a|b|c from=…" lines.
std::vector<std::string> knownHosts(const BasaltHSDPAbstract& decoder) {
    std::vector<std::string> out;
    uint32 n = 0;
    // A failed count gives an empty list, which the polling loop in Run treats as nothing found
    // yet and tries again.
    if (HLIB_FAILED(hsdp_getNumOfHost(&n)))
        return out;
    for (uint32 i = 0; i < n; ++i) {
        _HSDP_HOST_INFO h;
        // A host that cannot be read is left out, and the rest are still listed.
        if (HLIB_FAILED(hsdp_getHostInfo(i, &h)))
            continue;
        std::vector<std::string> texts;
        (void)decoder.getExInfo(texts, h.data, h.dataLength);
        std::string joined;
        for (const std::string& t : texts)
            joined += (joined.empty() ? "" : "|") + t;
        // Starts as an empty string, so a conversion that writes nothing leaves "from=" empty. 40
        // bytes hold an IPv4 text, at most 15 characters and its terminator.
        char from[40] = "";
        (void)vsock_ntop(&h.srcAddr, from, sizeof from);
        out.push_back("name=" + std::string(reinterpret_cast<const char*>(h.name), h.nameLength) +
                      " role=" + std::to_string(h.role) + " texts=" + joined + " from=" + from);
    }
    return out;
}

// The peer side: announces "_hpa-scp" through the wrapper and writes what it found.
TEST(DiscoveryPeer, Run) {
    // In an ordinary run of the binary the variable is empty and the test skips itself.
    // DiscoveryNamespaces tests the same variable the other way round, so a peer never starts
    // peers of its own.
    const std::string role = env("HSDP_PEER_ROLE");
    if (role.empty())
        GTEST_SKIP() << "runs only as a peer process of DiscoveryNamespaces";
    const std::string here = netnsId();
    // The wrapper is configured only when the current namespace is known, differs from the host's,
    // and the local address begins with kNet. rfind with position 0 looks at the start of the text
    // alone, so it is a prefix test.
    if (here.empty() || env("HSDP_PEER_HOST_NS").empty() || here == env("HSDP_PEER_HOST_NS") ||
        env("HSDP_PEER_LOCAL").rfind(kNet, 0) != 0) {
        GTEST_SKIP() << "a peer runs only inside a network namespace made by the test";
    }
    ASSERT_EQ(0u, oswrap_init());
    ASSERT_EQ(0u, vsock_wrappedSocketInitModule());
    const bool listener = role == "listener";
    // The cast gives both arms of the conditional a common type, and the rest of the test works
    // through the base class.
    BasaltHSDPAbstract& w = listener ? static_cast<BasaltHSDPAbstract&>(BasaltHSDPListener::getInstance())
                                     : BasaltHSDPResponder::getInstance();
    ASSERT_EQ(0u, w.initialize("Orvell", listener ? "KRVa" : "KRVb", nullptr));
    const unsigned char mac[6] = {2, 0, 0, 0, 0, static_cast<unsigned char>(listener ? 2 : 1)};
    ASSERT_EQ(0u, w.setMACAddress(mac, 6));
    ASSERT_EQ(0u, w.setIPAddress(env("HSDP_PEER_LOCAL").c_str(), "255.255.255.0"));
    ASSERT_EQ(0u, w.setHostName(listener ? "velum-b" : "velum-a"));
    ASSERT_EQ(0u, w.addService(kService, ""));
    // The service takes setups once its task has come up.
    uint32 started = w.start();
    // Up to 100 tries, 20 ms apart, give the service about two seconds to come up.
    for (int i = 0; i < 100 && started != 0; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        started = w.start("_hpa-scp", "");
    }
    ASSERT_EQ(0u, started);

    const std::string out = env("HSDP_PEER_OUT");
    // The other peer's file lies beside this one: "/tmp/x/listener" is cut after its last slash
    // and becomes "/tmp/x/responder". This works because the parent names the files after the
    // roles.
    const std::string otherOut = out.substr(0, out.rfind('/') + 1) + (listener ? "responder" : "listener");
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(std::atoi(env("HSDP_PEER_MS").c_str()));
    std::vector<std::string> lines;
    while (std::chrono::steady_clock::now() < deadline) {
        if (listener) {
            std::vector<BasaltHSDPListener::ServiceRecord> found;
            EXPECT_EQ(0u, BasaltHSDPListener::getInstance().getServices(found, kService));
            lines.clear();
            for (const auto& r : found)
                lines.push_back("service=" + r.serviceName + " ip=" + r.ipAddress +
                                " maker=" + r.manufacturer + " product=" + r.product + " host=" + r.hostName);
            if (!lines.empty())
                break;
        } else {
            // Stays until the listener has its answer.
            lines = knownHosts(w);
            // Leaving as soon as a host is known could take the responder away before the listener
            // has heard its answer, so it also waits for the listener's file.
            if (!lines.empty() && exists(otherOut))
                break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    (void)w.stop();
    (void)w.finalize();
    // The lines go to a temporary name first and are renamed after closing, so the peer polling
    // for the file never meets a half-written one. After a timeout an empty file is written, and
    // the parent's comparisons show it.
    std::ofstream f(out + ".tmp");
    for (const std::string& l : lines)
        f << l << "\n";
    f.close();
    ASSERT_EQ(0, std::rename((out + ".tmp").c_str(), out.c_str()));
}

TEST(DiscoveryNamespaces, ListenerFindsTheResponderWithItsTexts) {
    if (!env("HSDP_PEER_ROLE").empty())
        GTEST_SKIP() << "peer process";
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root to create network namespaces and a veth pair";
    Namespaces ns;
    if (!ns.ok)
        GTEST_SKIP() << "network namespaces or veth pairs cannot be created here";
    char dir[] = "/tmp/velum_discoveryXXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    // As a destructor this also runs when an assertion leaves the test early. It keeps a pointer
    // into dir, which is declared first and so outlives it.
    struct RemoveDir {
        const char* path;
        ~RemoveDir() { (void)std::system((std::string("rm -rf ") + path).c_str()); }
    } removeDir{dir};
    const std::string outR = std::string(dir) + "/responder", outL = std::string(dir) + "/listener";
    // Limits each child to the peer test; without it the child would run the other tests of this
    // binary too.
    const char* filter = "--gtest_filter=DiscoveryPeer.Run";
    const pid_t responder = startPeer(ns.a, "responder", "10.213.7.1", 30000, outR, "common_tests", filter);
    const pid_t listener = startPeer(ns.b, "listener", "10.213.7.2", 30000, outL, "common_tests", filter);
    EXPECT_GT(responder, 0);
    EXPECT_GT(listener, 0);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    // The listener is waited for first because the responder stays until the listener's file
    // exists. Both waits share one deadline.
    EXPECT_EQ(reap(listener, deadline), 0) << slurp(outL + ".log");
    EXPECT_EQ(reap(responder, deadline), 0) << slurp(outR + ".log");
    const std::string r = slurp(outR), l = slurp(outL);

    // The responder heard the listener's announcement with its three texts.
    EXPECT_TRUE(has(r, "name=_hpa-scp role=2 texts=Orvell|KRVa|velum-b from=10.213.7.2\n")) << r;
    // The listener lists the responder's answer with the responder's texts.
    EXPECT_EQ("service=_hpa-scp ip=10.213.7.1 maker=Orvell product=KRVb host=velum-a\n", l);
}

} // namespace
