// The socket collection: its limits and look-ups, the marked-only dispatch, an owner that removes
// sockets from its own callback, and adding and removing while events keep coming.
#include <atomic>
#include <memory>
#include <thread>
#include <vector>

#include "VComCollection.h"
#include "VComUdpSocket.h"
#include "vcom_test_util.h"

namespace {

using namespace vcomtest;
using VCOM::VComCollection;

// An IVCom that counts what the collection does with it.
class FakeVCom : public VCOM::IVCom {
public:
    uint32 start(unsigned int userId, VCOM::IVComWakeupFunction& w) override
    {
        ++starts;
        user = userId;
        wakeup = &w;
        return 0;
    }
    uint32 stop() override
    {
        ++stops;
        return 0;
    }
    unsigned int getUserId() const override { return user; }
    unsigned int numOfConnection() const override { return 0; }
    unsigned int capacityOfConnection() const override { return 1; }
    VCOM::IVCom* getSession(signed char) override { return this; }
    unsigned int getRemainSendBuff() const override { return 0; }
    bool isConnected() const override { return false; }
    uint32 receive(unsigned char*, unsigned int, unsigned int& got) override
    {
        got = 0;
        return 0;
    }
    uint32 send(unsigned char const*, unsigned int, unsigned int& sent) override
    {
        sent = 0;
        return 0;
    }
    uint32 disconnect() override { return 0; }
    uint32 runCallback(VCOM::IVComCallback&) override
    {
        ++runs;
        // A copy: the action may delete this object, and with it onRun.
        std::function<void()> action = onRun;
        if (action) action();
        return 0;
    }
    void raise() { (void)wakeup->wakeup(7, *this); }

    int starts = 0, stops = 0, runs = 0;
    unsigned int user = 0;
    VCOM::IVComWakeupFunction* wakeup = nullptr;
    std::function<void()> onRun;
};

TEST(VComCollection, LimitsDuplicatesAndLookUps)
{
    // Sockets outlive the collection that holds them: it stops them when it goes.
    std::vector<std::unique_ptr<FakeVCom>> fakes;
    for (unsigned i = 0; i < VComCollection::kMaxInstances + 1; ++i) fakes.push_back(std::make_unique<FakeVCom>());
    VComCollection c;
    for (unsigned i = 0; i < VComCollection::kMaxInstances; ++i)
        ASSERT_EQ(0u, c.addInstance(i % 3, *fakes[i])) << i;
    EXPECT_EQ(VCOM::VCOM_E_MAPPER, c.addInstance(1, *fakes.back()));  // the 113th
    EXPECT_EQ(0, fakes.back()->starts);
    EXPECT_EQ(VComCollection::kMaxInstances, c.size());
    ASSERT_EQ(0u, c.removeInstance(*fakes[0]));
    EXPECT_EQ(1, fakes[0]->stops);
    EXPECT_EQ(VCOM::VCOM_E_MAPPER, c.addInstance(0, *fakes[1]));  // already held
    EXPECT_EQ(1, fakes[1]->starts);
    EXPECT_EQ(VCOM::VCOM_E_MAPPER, c.removeInstance(*fakes.back()));  // never held: nothing stopped
    EXPECT_EQ(0, fakes.back()->stops);
    // Each instance was started with the collection as its wake-up function.
    EXPECT_EQ(&c, fakes[5]->wakeup);
    // User ids 0, 1, 2 in turn: id 1 holds 1, 4, 7, ... in insertion order.
    EXPECT_EQ(37u, c.getInstanceCountByUserId(1));
    EXPECT_EQ(fakes[1].get(), c.getInstanceByUserId(1, 0));
    EXPECT_EQ(fakes[4].get(), c.getInstanceByUserId(1, 1));
    EXPECT_EQ(nullptr, c.getInstanceByUserId(1, 37));
    EXPECT_EQ(0u, c.getInstanceCountByUserId(9));
    EXPECT_EQ(fakes[1].get(), c.getInstance(0));
    EXPECT_EQ(nullptr, c.getInstance(VComCollection::kMaxInstances));
}

TEST(VComCollection, OnlyMarkedInstancesRunAndTheOwnerIsWoken)
{
    Wakeup owner;
    Callback cb;
    FakeVCom a, b, stranger;
    VComCollection c;
    ASSERT_EQ(0u, c.addInstance(1, a));
    ASSERT_EQ(0u, c.addInstance(2, b));
    EXPECT_EQ(0u, c.runCallback(cb));
    EXPECT_EQ(0, a.runs + b.runs);
    // Without an owner the mark is still kept.
    a.raise();
    EXPECT_EQ(0u, owner.count());
    ASSERT_EQ(0u, c.start(owner));
    b.raise();
    EXPECT_EQ(1u, owner.count());
    EXPECT_EQ(7, owner.lastTask());
    EXPECT_EQ(VCOM::VCOM_E_MAPPER, c.wakeup(7, stranger));
    EXPECT_EQ(0u, c.runCallback(cb));
    EXPECT_EQ(1, a.runs);
    EXPECT_EQ(1, b.runs);
    EXPECT_EQ(0u, c.runCallback(cb));
    EXPECT_EQ(2, a.runs + b.runs);
    ASSERT_EQ(0u, c.stop());
    a.raise();
    EXPECT_EQ(1u, owner.count());
}

TEST(VComCollection, AnOwnerMayRemoveAndDeleteSocketsFromTheirCallbacks)
{
    auto* first = new FakeVCom;
    auto* second = new FakeVCom;
    FakeVCom survivor, unmarked;
    VComCollection c;
    ASSERT_EQ(0u, c.addInstance(1, *first));
    ASSERT_EQ(0u, c.addInstance(1, *second));
    ASSERT_EQ(0u, c.addInstance(1, survivor));
    ASSERT_EQ(0u, c.addInstance(1, unmarked));
    // Each of the two removes and deletes both of them: whichever runs first, the other is gone
    // before its turn.
    auto removeBoth = [&] {
        for (FakeVCom** p : {&first, &second}) {
            if (*p == nullptr) continue;
            EXPECT_EQ(0u, c.removeInstance(**p));
            delete *p;
            *p = nullptr;
        }
    };
    first->onRun = removeBoth;
    second->onRun = removeBoth;
    first->raise();
    second->raise();
    survivor.raise();
    Callback cb;
    EXPECT_EQ(0u, c.runCallback(cb));
    EXPECT_EQ(1, survivor.runs);
    EXPECT_EQ(0, unmarked.runs);
    EXPECT_EQ(2u, c.size());
}

class VComCollectionSockets : public Fixture {};

TEST_F(VComCollectionSockets, AddingAndRemovingWhileDatagramsKeepRaisingEvents)
{
    VComCollection c;
    Wakeup owner;
    ASSERT_EQ(0u, c.start(owner));
    const uint16 port = freePort(SOCK_DGRAM);
    int raw = socket(AF_INET, SOCK_DGRAM, 0);
    ASSERT_GE(raw, 0);
    const sockaddr_in to = loopbackTo(port);
    std::atomic<bool> sending{true};
    std::thread sender([&] {
        while (sending.load()) {
            (void)sendto(raw, "e", 1, 0, (sockaddr*)&to, sizeof(to));
            std::this_thread::sleep_for(std::chrono::microseconds(50));
        }
    });
    Callback cb;
    // The listening socket's events take the socket locks and then the collection's, while this
    // thread adds and removes sockets: a fixed number of rounds, each bounded.
    for (int round = 0; round < 200; ++round) {
        VCOM::VComUdpSocket s;
        ASSERT_EQ(0u, c.addInstance(1, s));
        ASSERT_EQ(0u, s.listen(loopback(), port));
        VCOM::VComUdpSocket extra;
        ASSERT_EQ(0u, c.addInstance(2, extra));
        owner.wait(5);
        EXPECT_EQ(0u, c.runCallback(cb));
        ASSERT_EQ(0u, c.removeInstance(extra));
        ASSERT_EQ(0u, c.removeInstance(s));
    }
    sending = false;
    sender.join();
    close(raw);
    EXPECT_EQ(0u, c.size());
}

}  // namespace
