// Starting and stopping the layer, argument checks and the inert calls.
#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "vsock_sockManage.h"
#include "vsock_test_util.h"

namespace {

using namespace vsocktest;

// Exercises the layer's start and stop, its argument checks and the calls that do little more than
// check their socket number. The test bodies rely on the layer running when they begin, and those
// that stop it start it again before they finish. Sockets are named by record number, lowest free
// one first, and several tests use those numbers to show that a refused creation kept no record.
// Results share one 32-bit value with error codes, which turn negative when read as int32.
class Module : public Fixture {};

TEST_F(Module, StartsOnceStopsAndStartsAgain)
{
    // Starting a running layer succeeds and is not counted: the single end that follows stops it,
    // as the refused calls further down show.
    EXPECT_EQ(HLIB_OK, vsock_wrappedSocketInitModule());
    EXPECT_EQ(HLIB_OK, vsock_wrappedSocketEndModule());
    EXPECT_EQ(HLIB_OK, vsock_wrappedSocketEndModule());  // not running: nothing to do
    EXPECT_EQ(VSOCK_E_OBJ, (uint32)create(VSOCK_KIND_UDP));
    netc_if_addr ifs[4];
    EXPECT_EQ(VSOCK_E_OBJ, vsock_wrappedSocketGetLocalAddr(0, 4, ifs, 4));
    EXPECT_EQ(VSOCK_E_OBJ, vsock_wrappedSocketSetLocalAddr());
    EXPECT_EQ(VSOCK_E_OBJ, vsock_wrappedSocketShutdown(0, 2));
    // The module status is checked before the arguments.
    EXPECT_EQ(VSOCK_E_OBJ, vsock_wrappedSocketAddMulticastAddr(0, nullptr));
    EXPECT_EQ(VSOCK_E_OBJ, vsock_wrappedSocketDelMulticastAddr(0, nullptr));
    EXPECT_EQ(VSOCK_E_OBJ, vsock_wrappedSocketCreateSock(nullptr, nullptr));
    ASSERT_EQ(HLIB_OK, vsock_wrappedSocketInitModule());
    int32 s = create(VSOCK_KIND_UDP);
    EXPECT_GE(s, 0);
    EXPECT_EQ(HLIB_OK, vsock_wrappedSocketDeleteSock(s));
}

TEST_F(Module, FailsWithoutATaskInsteadOfWaiting)
{
    ASSERT_EQ(HLIB_OK, vsock_wrappedSocketEndModule());
    // Use up every automatic task id.
    std::vector<uint16> ids;
    T_OSW_CTSK t = {nullptr, 0, [](void*) {}, 0, 0, 4096, nullptr, "filler"};
    // Some ids may be in use already, so the loop ends at the first refusal; OSWRAP_MAX_TSK only
    // bounds it.
    for (int i = 0; i < OSWRAP_MAX_TSK; ++i) {
        uint16 id = 0;
        if (HLIB_FAILED(oswrap_AcreTsk(&id, &t))) break;
        ids.push_back(id);
    }
    EXPECT_EQ(VSOCK_E_RES, vsock_wrappedSocketInitModule());
    // The failed start must leave the layer stopped. Once the ids are given back, the start below
    // must succeed, so the failure may leave nothing behind that blocks it.
    EXPECT_EQ(VSOCK_E_OBJ, (uint32)create(VSOCK_KIND_UDP));
    for (uint16 id : ids) (void)oswrap_DelTsk(id);
    EXPECT_EQ(HLIB_OK, vsock_wrappedSocketInitModule());
}

TEST_F(Module, CreationArguments)
{
    netc_sock_cfg cfg;
    memset(&cfg, 0, sizeof(cfg));
    cfg.addr = loopback();
    netc_sock_opt opt = options();
    // The flag and the callback are needed together; each of these two records lacks one of them.
    netc_sock_opt noFlag = {0, Recorder::callback};
    netc_sock_opt noCallback = {VSOCK_OPT_CALLBACK, nullptr};
    EXPECT_EQ(VSOCK_E_PAR, vsock_wrappedSocketCreateSock(nullptr, &opt));
    EXPECT_EQ(VSOCK_E_PAR, vsock_wrappedSocketCreateSock(&cfg, nullptr));
    EXPECT_EQ(VSOCK_E_PAR, vsock_wrappedSocketCreateSock(&cfg, &noFlag));
    EXPECT_EQ(VSOCK_E_PAR, vsock_wrappedSocketCreateSock(&cfg, &noCallback));
    cfg.kind = 3;
    EXPECT_EQ(VSOCK_E_PAR, vsock_wrappedSocketCreateSock(&cfg, &opt));
    // The kind is made valid again before the family is spoiled, so that each refusal has a single
    // cause.
    cfg.kind = VSOCK_KIND_UDP;
    cfg.addr.family = 5;
    EXPECT_EQ(VSOCK_E_PAR, vsock_wrappedSocketCreateSock(&cfg, &opt));
    // Only connecting sockets accept an IPv6 local address (they are IPv4 all the same).
    cfg.addr.family = NETC_AF_INET6;
    for (uint32 kind : {VSOCK_KIND_UDP, VSOCK_KIND_TCP_LISTEN}) {
        cfg.kind = kind;
        EXPECT_EQ(VSOCK_E_PAR, vsock_wrappedSocketCreateSock(&cfg, &opt)) << kind;
    }
    cfg.kind = VSOCK_KIND_TCP_CONNECT;
    int32 s = (int32)vsock_wrappedSocketCreateSock(&cfg, &opt);
    // Record 0 is still free: none of the refused creations above took one.
    EXPECT_EQ(0, s);
    // A port in use fails and leaves the record free.
    uint16 port = freePort(SOCK_DGRAM);
    int32 a = create(VSOCK_KIND_UDP, port);
    EXPECT_EQ(1, a);
    EXPECT_EQ(VSOCK_E_OBJ, (uint32)create(VSOCK_KIND_UDP, port));
    int32 b = create(VSOCK_KIND_UDP);
    // The failed creation would have used record 2, so getting 2 here proves that it was given
    // back.
    EXPECT_EQ(2, b);
    for (int32 x : {s, a, b}) EXPECT_EQ(HLIB_OK, vsock_wrappedSocketDeleteSock(x));
}

TEST_F(Module, OptionsAndInertCalls)
{
    int32 s = create(VSOCK_KIND_UDP);
    ASSERT_GE(s, 0);
    netc_sock_opt bad = {0, nullptr};
    netc_sock_opt good = options();
    EXPECT_EQ(VSOCK_E_PAR, vsock_wrappedSocketSetSockOption(s, &bad));
    EXPECT_EQ(HLIB_OK, vsock_wrappedSocketSetSockOption(s, &good));
    EXPECT_EQ(VSOCK_E_NOEXS, vsock_wrappedSocketSetSockOption(s + 1, &good));
    struct {
        int32 sock;
        uint32 result;
    } cases[] = {{s, HLIB_OK}, {s + 1, VSOCK_E_NOEXS}, {VSOCK_NUM_RECORDS, VSOCK_E_PAR}, {-1, VSOCK_E_PAR}};
    // These five calls answer by the socket number alone: an open socket gives success even with
    // null pointers, a number in range without a socket VSOCK_E_NOEXS, and one outside 0 to
    // VSOCK_NUM_RECORDS - 1 VSOCK_E_PAR.
    for (const auto& c : cases) {
        EXPECT_EQ(c.result, vsock_wrappedSocketShutdown(c.sock, 2));
        EXPECT_EQ(c.result, vsock_wrappedSocketAbort(c.sock, 0));
        EXPECT_EQ(c.result, vsock_wrappedSocketGetSockOption(c.sock, nullptr));
        EXPECT_EQ(c.result, vsock_wrappedSocketGetSockStatus(c.sock, nullptr));
        EXPECT_EQ(c.result, vsock_wrappedSocketRecvUdpWithBuf(c.sock, nullptr));
    }
    EXPECT_EQ(HLIB_OK, vsock_wrappedSocketSetLocalAddr());
    EXPECT_EQ(HLIB_OK, vsock_wrappedSocketRslvHostAddr());
    EXPECT_EQ(HLIB_E_FAIL, vsock_wrappedSocketSendGARP());
    EXPECT_EQ(HLIB_OK, vsock_wrappedSocketDeleteSock(s));

    vsock_sock_manage* m = nullptr;
    EXPECT_EQ(VSOCK_E_PAR, vsock_wrappedSocketGetSocketManage(nullptr));
    ASSERT_EQ(HLIB_OK, vsock_wrappedSocketGetSocketManage(&m));
    EXPECT_EQ((uint32)VSOCK_NUM_RECORDS, m->count);
    EXPECT_EQ(VSOCK_E_PAR, vsock_wrappedSocketLock(1, 1));
    // A second argument of 1 takes the table lock and 0 gives it back. The two must stay paired,
    // because the end of the layer waits for this lock.
    EXPECT_EQ(HLIB_OK, vsock_wrappedSocketLock(0, 1));
    EXPECT_EQ(HLIB_OK, vsock_wrappedSocketLock(0, 0));
}

TEST_F(Module, LoopbackInterfaceAddresses)
{
    netc_if_addr ifs[8];
    memset(ifs, 0, sizeof(ifs));
    uint32 n = vsock_wrappedSocketGetLocalAddr(0, NETC_AF_INET, ifs, 8);
    // The call returns the number of addresses or an error code; the cast makes an error negative,
    // so it fails here and does not pass as a huge count.
    ASSERT_GE((int32)n, 1);
    EXPECT_EQ((uint32)NETC_AF_INET, ifs[0].addr.family);
    EXPECT_EQ(127, ifs[0].addr.addr[0]);
    const uint8 mask[4] = {255, 0, 0, 0};
    EXPECT_EQ(0, memcmp(&ifs[0].mask, mask, 4));
    // With room for one entry the count is 1, never more than the array holds.
    EXPECT_EQ(1u, vsock_wrappedSocketGetLocalAddr(0, NETC_AF_INET, ifs, 1));
    // Family 0 passes the argument check, so the answer is about the missing interface; in each of
    // the four calls below exactly one argument is bad.
    EXPECT_EQ(VSOCK_E_NOEXS, vsock_wrappedSocketGetLocalAddr(10000, 0, ifs, 8));
    EXPECT_EQ(VSOCK_E_PAR, vsock_wrappedSocketGetLocalAddr(-1, 0, ifs, 8));
    EXPECT_EQ(VSOCK_E_PAR, vsock_wrappedSocketGetLocalAddr(0, 5, ifs, 8));
    EXPECT_EQ(VSOCK_E_PAR, vsock_wrappedSocketGetLocalAddr(0, 0, nullptr, 8));
    EXPECT_EQ(VSOCK_E_PAR, vsock_wrappedSocketGetLocalAddr(0, 0, ifs, 0));
}

TEST_F(Module, EndWaitsForACallInsideTheLayerBeforeClosingTheWakeUp)
{
    // A call that holds the table lock may still wake the task; the wake-up pair must outlive it.
    ASSERT_EQ(HLIB_OK, vsock_wrappedSocketLock(0, 1));
    std::atomic<bool> ended{false};
    // The end runs on a thread of its own because it has to wait for the lock this thread holds;
    // called here, it would never return.
    std::thread end([&] {
        EXPECT_EQ(HLIB_OK, vsock_wrappedSocketEndModule());
        ended.store(true);
    });
    // The task ends within a few of the end's 10 ms steps; the end itself must then wait.
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(300);
    // Leaves early only if the end returned too soon; a correct run spends the full 300 ms here.
    while (!ended.load() && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    // Read before the lock is given back, since after that the end may finish at any moment and
    // the value would prove nothing.
    const bool endedWhileLocked = ended.load();
    ASSERT_EQ(HLIB_OK, vsock_wrappedSocketLock(0, 0));
    end.join();
    EXPECT_FALSE(endedWhileLocked);
    EXPECT_TRUE(ended.load());
    ASSERT_EQ(HLIB_OK, vsock_wrappedSocketInitModule());
    int32 s = create(VSOCK_KIND_UDP);
    EXPECT_GE(s, 0);
    EXPECT_EQ(HLIB_OK, vsock_wrappedSocketDeleteSock(s));
}

}  // namespace
