#include "hsdp_test_util.h"

#include <gtest/gtest.h>

#include <chrono>

namespace {

using namespace hsdptest;
using HSDP::gl_manage;

const netc_addr kLoopback = ipv4(127, 0, 0, 1);
const netc_addr kPeerAddr = ipv4(127, 0, 0, 5);

// Answers go out through the host entry's send slot, which is busy until the send is reported done.
bool sendsSettled() {
    for (unsigned i = 0; i < gl_manage.hostsActive.size(); ++i) {
        if (gl_manage.hostsActive[i]->tx.busy != 0) {
            return false;
        }
    }
    return true;
}

uint32 hostCount() {
    uint32 n = 0;
    return hsdp_getNumOfHost(&n) == HLIB_OK ? n : 999u;
}

// A responder on loopback answers listeners, records them, and forgets them when they fall silent,
// also while other datagrams keep arriving.
TEST(HsdpTraffic, ResponderAnswersRecordsAndAgesOut) {
    startLayers();
    ASSERT_EQ(hsdp_startup(), HLIB_OK);
    ASSERT_TRUE(waitFor([] { return gl_manage.state == 2; }));
    Subscriber& sub = Subscriber::get();
    sub.clear();
    ASSERT_EQ(hsdp_subscribe(Subscriber::callback), HLIB_OK);
    const uint16 port = freePort();
    Peer peer("127.0.0.5");
    ASSERT_TRUE(peer.ok());

    int svc = -1, both = -1;
    ASSERT_EQ(hsdp2_setup(&svc, ServiceSetup(1, "svc", kLoopback, port).get()), HLIB_OK);
    ASSERT_EQ(hsdp2_setup(&both, ServiceSetup(3, "both", kLoopback, port, 60000).get()), HLIB_OK);
    ASSERT_TRUE(
        waitFor([] { return gl_manage.networksActive[0]->comm->sockState == HSDP::HsdpComm::kCreated; }));
    std::vector<uint8> own;
    (void)hsdp_waiSemForLocal();
    const HSDP::HsdpService* service = gl_manage.findService(svc);
    own.assign(service->packet, service->packet + service->packetLength);
    const int32 sock = gl_manage.networksActive[0]->comm->sock;
    (void)hsdp_sigSemForLocal();
    ASSERT_EQ(own[6], 0x80);

    // A listener is answered by unicast with the responder's packet and recorded.
    peer.send(packet(0x00, kPeerAddr, "svc", {1}), "127.0.0.1", port);
    EXPECT_EQ(peer.receive(20000), own);
    EXPECT_TRUE(waitFor([&] { return gl_manage.getNumOfActiveHost() == 1; }));
    _HSDP_HOST_INFO info;
    ASSERT_EQ(hsdp_getHostInfo(0, &info), HLIB_OK);
    EXPECT_EQ(info.role, 2);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(info.name), info.nameLength), "svc");
    EXPECT_TRUE(HSDP::addrEqual(info.srcAddr, kPeerAddr));
    EXPECT_TRUE(HSDP::addrEqual(info.localAddr, kLoopback));
    EXPECT_EQ(info.dataLength, 1);
    EXPECT_EQ(hsdp_getHostInfo(1, &info), HSDP_E_PARAM);
    EXPECT_EQ(hsdp_getHostInfo(0x10000, &info), HSDP_E_PARAM);

    // Only the data changes: the same entry, one more call with valid 1.
    ASSERT_TRUE(waitFor(sendsSettled));
    peer.send(packet(0x00, kPeerAddr, "svc", {2}), "127.0.0.1", port);
    EXPECT_EQ(peer.receive(20000), own);
    EXPECT_TRUE(waitFor([&] { return sub.count(1) == 2; }));
    EXPECT_EQ(hostCount(), 1u);

    // A role-3 service records a listener but does not answer it.
    ASSERT_TRUE(waitFor(sendsSettled));
    peer.send(packet(0x00, kPeerAddr, "both", {}), "127.0.0.1", port);
    EXPECT_TRUE(waitFor([&] { return gl_manage.getNumOfActiveHost() == 2; }));
    EXPECT_TRUE(peer.receive(300).empty());

    // A responder's packet finds no listener of that name here; an unknown name finds nobody.
    peer.send(packet(0x80, kPeerAddr, "svc", {}), "127.0.0.1", port);
    peer.send(packet(0x00, kPeerAddr, "nobody", {}), "127.0.0.1", port);

    // A datagram longer than any packet is dropped and the socket stays: the packet behind it is answered.
    std::vector<uint8> huge = packet(0x00, kPeerAddr, "svc", std::vector<uint8>(1000, 9));
    huge.resize(1700, 0);
    ASSERT_TRUE(waitFor(sendsSettled));
    peer.send(huge, "127.0.0.1", port);
    // Taken before the send: the host cannot have been heard earlier, however late the answer is read.
    const auto lastHeard = std::chrono::steady_clock::now();
    peer.send(packet(0x00, kPeerAddr, "svc", {2}), "127.0.0.1", port);
    EXPECT_EQ(peer.receive(20000), own);
    EXPECT_TRUE(peer.receive(300).empty());
    (void)hsdp_waiSemForLocal();
    EXPECT_EQ(gl_manage.networksActive[0]->comm->sock, sock);
    EXPECT_EQ(gl_manage.getNumOfActiveHost(), 2u);
    // Our own announcement, looped back, was not recorded.
    for (unsigned i = 0; i < gl_manage.hostsActive.size(); ++i) {
        EXPECT_FALSE(HSDP::addrEqual(gl_manage.hostsActive[i]->info.srcAddr, kLoopback));
    }
    (void)hsdp_sigSemForLocal();

    // Junk every 50 ms keeps waking the task; both hosts still expire about 7 s after they were last heard
    // (not before; the limit only leaves room for an ageing pass that runs late on a loaded machine).
    const std::vector<uint8> junk = {'J', 'U', 'N', 'K'};
    const auto limit = lastHeard + std::chrono::milliseconds(20000);
    while (sub.count(0) < 2 && std::chrono::steady_clock::now() < limit) {
        peer.send(junk, "127.0.0.1", port);
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    const auto waited =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - lastHeard)
            .count();
    EXPECT_EQ(sub.count(0), 2u);
    EXPECT_GE(waited, 6900);
    EXPECT_EQ(hostCount(), 0u);

    while (hsdp_cleanup() == HSDP_S_IN_USE) {
    }
}

} // namespace

namespace {

// Hosts present at subscription are reported to the new subscriber at once; the clear of the index API
// empties the host table without telling anyone.
TEST(HsdpTraffic, SubscriptionSnapshotAndSilentClear) {
    startLayers();
    ASSERT_EQ(hsdp_startup(), HLIB_OK);
    ASSERT_TRUE(waitFor([] { return gl_manage.state == 2; }));
    const uint16 port = freePort();
    ServiceSetup s(1, "svc", kLoopback, port);
    ASSERT_EQ(hsdp_setup(s.get(), 1), HLIB_OK);
    ASSERT_TRUE(
        waitFor([] { return gl_manage.networksActive[0]->comm->sockState == HSDP::HsdpComm::kCreated; }));
    const char* addresses[] = {"127.0.0.5", "127.0.0.6", "127.0.0.7"};
    for (const char* a : addresses) {
        Peer peer(a);
        ASSERT_TRUE(peer.ok());
        netc_addr from = none();
        ASSERT_EQ(vsock_pton(NETC_AF_INET, a, &from), HLIB_OK);
        peer.send(packet(0x00, from, "svc", {}), "127.0.0.1", port);
        ASSERT_FALSE(peer.receive(20000).empty()) << a;
    }
    EXPECT_TRUE(waitFor([] { return gl_manage.getNumOfActiveHost() == 3; }));
    // A new host is reported on the task's next notify pass; a subscriber that came before that
    // pass would hear it from the snapshot and again from the pass.
    EXPECT_TRUE(waitFor([] {
        for (unsigned i = 0; i < gl_manage.hostsActive.size(); ++i) {
            if (gl_manage.hostsActive[i]->changed != 0)
                return false;
        }
        return true;
    }));

    Subscriber& sub = Subscriber::get();
    sub.clear();
    uint32 rc = 0;
    size_t seenBeforeReturn = 0;
    std::thread t([&] {
        rc = hsdp_subscribe(Subscriber::callback);
        seenBeforeReturn = sub.count(1);
    });
    t.join();
    EXPECT_EQ(rc, HLIB_OK);
    EXPECT_EQ(seenBeforeReturn, 3u);
    _HSDP_HOST_INFO info;
    EXPECT_EQ(hsdp_getHostInfo(2, &info), HLIB_OK);
    EXPECT_EQ(hsdp_getHostInfo(3, &info), HSDP_E_PARAM);

    EXPECT_EQ(hsdp_clear(), HLIB_OK);
    EXPECT_TRUE(waitFor([] { return gl_manage.state == 2 && gl_manage.hostsActive.empty(); }));
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_EQ(sub.count(0), 0u);
    EXPECT_EQ(sub.calls().size(), 3u);
    while (hsdp_cleanup() == HSDP_S_IN_USE) {
    }
}

} // namespace
