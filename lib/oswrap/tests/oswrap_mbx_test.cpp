/*
 * Exercises the mailboxes of the layer: order of delivery, timeouts, a send that wakes a receiver,
 * and deletion under blocked receivers. A message is a Message whose header is queued by address,
 * and valueOf gets back from the received header to the value behind it. The messages live on the
 * tests' stacks, so each must stay in scope until it has been received or its box is gone.
 */
#include <thread>

#include "oswrap_test_util.h"

using oswrap_test::Layer;
using oswrap_test::msSince;
using oswrap_test::Sleepers;

namespace {

// head has to stay the first member: valueOf casts a header pointer straight back to the Message.
struct Message {
    T_OSW_MSG head;
    int value;
};

uint16 makeMailbox() {
    T_OSW_CMBX cmbx = {nullptr, 0, "mbx"};
    uint16 id = 0;
    EXPECT_EQ(oswrap_AcreMbx(&id, &cmbx), OSWRAP_E_OK);
    return id;
}

// m must be the head of a Message and not null.
int valueOf(T_OSW_MSG* m) { return reinterpret_cast<Message*>(m)->value; }

TEST_F(Layer, MessagesArriveInOrder) {
    uint16 const id = makeMailbox();
    EXPECT_EQ(id, 200);
    EXPECT_EQ(oswrap_IsMsgBoxEmpty(id), OSWRAP_E_OK);
    // The bogus next pointer in a must not survive: it has to read null on receipt, even with b
    // queued behind it.
    Message a{{reinterpret_cast<T_OSW_MSG*>(0x1)}, 1}, b{{nullptr}, 2};
    ASSERT_EQ(oswrap_SndMsg(id, &a.head), OSWRAP_E_OK);
    ASSERT_EQ(oswrap_SndMsg(id, &b.head), OSWRAP_E_OK);
    EXPECT_EQ(oswrap_IsMsgBoxEmpty(id), OSWRAP_E_OBJ);
    T_OSW_MSG* out = nullptr;
    ASSERT_EQ(oswrap_TrcvMsg(&out, id, 100), OSWRAP_E_OK);
    EXPECT_EQ(valueOf(out), 1);
    EXPECT_EQ(out->next, nullptr);
    ASSERT_EQ(oswrap_RcvMsg(&out, id), OSWRAP_E_OK) << "a remaining message is handed out at once";
    EXPECT_EQ(valueOf(out), 2);
    // Timeout 0 doesn't block; on the empty box it also sets out to null, replacing the pointer to
    // b.
    EXPECT_EQ(oswrap_TrcvMsg(&out, id, 0), OSWRAP_E_TMOUT);
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(oswrap_IsMsgBoxEmpty(id), OSWRAP_E_OK);
    EXPECT_EQ(oswrap_SndMsgFromISR(id, &a.head), OSWRAP_E_NOSPT);
}

TEST_F(Layer, ReceiveRunsOut) {
    uint16 const id = makeMailbox();
    // An invalid non-null start value, so the null check below proves that a timeout writes the
    // pointer.
    T_OSW_MSG* out = reinterpret_cast<T_OSW_MSG*>(0x1);
    auto const start = std::chrono::steady_clock::now();
    EXPECT_EQ(oswrap_TrcvMsg(&out, id, 1500), OSWRAP_E_TMOUT);
    long long const ms = msSince(start);
    EXPECT_GE(ms, 1490);
    EXPECT_LT(ms, 15000);
    EXPECT_EQ(out, nullptr);
}

TEST_F(Layer, SendWakesAWaitingReceiver) {
    uint16 const id = makeMailbox();
    Message m{{nullptr}, 42};
    std::thread sender([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        EXPECT_EQ(oswrap_SndMsg(id, &m.head), OSWRAP_E_OK);
    });
    T_OSW_MSG* out = nullptr;
    EXPECT_EQ(oswrap_RcvMsg(&out, id), OSWRAP_E_OK);
    // valueOf would dereference a null pointer, so stop here if none came.
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(valueOf(out), 42);
    sender.join();
}

TEST_F(Layer, DeletionWakesWaitingReceivers) {
    uint16 const id = makeMailbox();
    std::vector<std::thread> receivers;
    Sleepers sleepers(2);
    size_t index = 0;
    for (uint32 timeout : {OSWRAP_TMO_FEVR, 60000u}) {
        receivers.emplace_back([id, timeout, index, &sleepers] {
            T_OSW_MSG* out = reinterpret_cast<T_OSW_MSG*>(0x1);
            sleepers.announce(index);
            EXPECT_EQ(oswrap_TrcvMsg(&out, id, timeout), OSWRAP_E_NOEXS);
            EXPECT_EQ(out, nullptr);
        });
        ++index;
    }
    ASSERT_TRUE(sleepers.allAsleep());
    auto const start = std::chrono::steady_clock::now();
    Message queued{{nullptr}, 1};
    ASSERT_EQ(oswrap_DelMbx(id), OSWRAP_E_OK);
    EXPECT_EQ(oswrap_DelMbx(id), OSWRAP_E_OBJ);
    uint16 again = makeMailbox();  // same id at once: the sleepers must still see theirs gone
    EXPECT_EQ(again, id);
    // A sleeper that mistook the new box for its own would take this message and return OK instead
    // of the not-existing code.
    ASSERT_EQ(oswrap_SndMsg(again, &queued.head), OSWRAP_E_OK);
    for (std::thread& t : receivers) t.join();
    EXPECT_LT(msSince(start), 30000);
    T_OSW_MSG* out = nullptr;
    EXPECT_EQ(oswrap_TrcvMsg(&out, again, 0), OSWRAP_E_OK) << "the new box keeps its message";
}

}  // namespace
