// The repository's slot life cycle from both sides, its refusals and limits, and a client and a
// communicator on two threads.
#include "transfercommands_CommandRepository.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace TCM;

// A std::mutex that tells whether it is held, so that a trigger can see it is called inside.
class TestMutex : public TCM::IMutex {
public:
    // The flag is set after the mutex is acquired, so this write happens while holding it and
    // needs no atomic.
    void lock() override {
        m_mutex.lock();
        held = true;
    }
    // The flag is cleared before the mutex is released. In the other order, another thread could
    // lock and set it in between, and the late write here would wipe out that thread's true.
    void unlock() override {
        held = false;
        m_mutex.unlock();
    }
    bool held = false;  // read only by the holder

private:
    std::mutex m_mutex;
};

// Counts each side's wake-ups and lets a thread wait for the next one.
class CvTrigger : public ITrigger {
public:
    // Without a mutex the check in raise is switched off and callsOutsideTheMutex stays 0.
    explicit CvTrigger(TestMutex* mutex = nullptr) : m_repositoryMutex(mutex) {}

    // Both triggers share raise and differ only in the counter they pass by reference; the owners
    // from both end up in one list, in call order.
    uint32 triggerCommunication(unsigned int owner) override { return raise(m_communication, owner); }
    uint32 triggerTask(unsigned int owner) override { return raise(m_task, owner); }

    unsigned int communication() {
        std::lock_guard<std::mutex> g(m_mutex);
        return m_communication;
    }
    unsigned int task() {
        std::lock_guard<std::mutex> g(m_mutex);
        return m_task;
    }
    // Returns a copy made under the lock, so the caller can compare it while other threads go on
    // appending.
    std::vector<unsigned int> owners() {
        std::lock_guard<std::mutex> g(m_mutex);
        return m_owners;
    }
    unsigned int callsOutsideTheMutex() {
        std::lock_guard<std::mutex> g(m_mutex);
        return m_outside;
    }
    // Waits until the count has gone past seen, at most 20 s; the count then.
    unsigned int waitCommunication(unsigned int seen) { return waitPast(m_communication, seen); }
    // The client's counterpart: this count moves when a command completes or fails, as the Wakes
    // steps below show.
    unsigned int waitTask(unsigned int seen) { return waitPast(m_task, seen); }

private:
    // Runs on the thread that called the repository, normally with the repository's mutex held,
    // and then takes m_mutex. The lock order is therefore repository first, m_mutex second; code
    // holding m_mutex must not call the repository, or two threads could deadlock.
    uint32 raise(unsigned int& counter, unsigned int owner) {
        std::lock_guard<std::mutex> g(m_mutex);
        // A call made without the mutex is counted instead of failing on the spot, so a test can
        // check the total once at its end.
        if (m_repositoryMutex != nullptr && !m_repositoryMutex->held) {
            ++m_outside;
        }
        ++counter;
        m_owners.push_back(owner);
        // Both sides wait on the same condition variable. With notify_one the wake-up could go to
        // a thread watching the other counter, which would go back to sleep and leave the right
        // one waiting.
        m_cv.notify_all();
        return 0;
    }
    unsigned int waitPast(unsigned int& counter, unsigned int seen) {
        std::unique_lock<std::mutex> g(m_mutex);
        // A raise that came before this call is not lost: if the counter already differs from
        // seen, the wait ends at once. With seen 3 and a counter of 5 it returns 5, so two
        // wake-ups merge into one and callers must drain whatever is ready, not one item per
        // return. After the time limit the unchanged count comes back.
        m_cv.wait_for(g, std::chrono::seconds(20), [&] { return counter != seen; });
        return counter;
    }

    // Not owned; it must outlive the trigger. Null means there is no mutex to check.
    TestMutex* m_repositoryMutex;
    std::mutex m_mutex;
    std::condition_variable m_cv;
    unsigned int m_communication = 0;
    unsigned int m_task = 0;
    unsigned int m_outside = 0;
    std::vector<unsigned int> m_owners;
};

// Two different nonzero owners, because owner 0 is refused with TCM_E_PARAM and is used below as
// the bad value.
constexpr unsigned int kOwner = 7;
constexpr unsigned int kOther = 9;
// Nonzero, so that a placement by port can be told from one by address, which stores port 0.
constexpr unsigned short kPort = 2020;

// The member order matters: the trigger and the repository are given raw pointers to members
// declared before them, so those exist first and are destroyed last.
struct Repository {
    explicit Repository(unsigned int slots) : trigger(&mutex) {
        EXPECT_EQ(repo.initialize(slots, &trigger, &mutex), TCM_OK);
    }
    // Answers ~0u when watch gives no pointer, so a failed lookup shows up as a mismatch instead
    // of a crash. The state is read after watch has returned, so call this only while no other
    // thread is changing the slot.
    uint32 state(unsigned int index) {
        T_COMMAND_PROGRESS const* p = nullptr;
        EXPECT_EQ(repo.watch(&p, index), TCM_OK);
        return p != nullptr ? p->state : ~0u;
    }
    TestMutex mutex;
    CvTrigger trigger;
    CommandRepository repo;
};

// One table for the slot's life cycle. Each step calls one operation and checks its answer;
// 'x', 'y', 'z' are the step's arguments as noted at each kind.
enum class Op {
    Send,     // sendFile(value 0, "/p", owner x, port) → result, index y when 0
    Take,     // takeContents(owner x) → result, index y when 0
    Drive,    // drive(action z, index x, owner y)
    Abort,    // abort(index x, owner y)
    Cancel,   // cancel(index x, owner y)
    Search,   // search(owner x) → result, index y when 0
    Next,     // next() → result, index x when 0
    Start,    // start(index x, total y)
    Update,   // update(index x, amount y, last z)
    Fail,     // fail(index x, code y)
    Finish,   // the communicator's release(index x)
    Release,  // the client's release(index x, owner y)
    Expect,   // slot x: state y, action z, result code = result
    Done,     // slot x: units done y, total z
    Wakes,    // the communicator was woken x times and clients y times so far
};

// Depending on the kind, a field is an input or an expected output. {Op::Drive, 0, kOwner, send,
// 0} drives slot 0 as owner 7 and expects 0, while in {Op::Next, 1, 0, 0, 0} the 1 is the slot
// that next must deliver. Fields a kind does not use are 0.
struct Step {
    Op op;
    uint32 x;
    uint32 y;
    uint32 z;
    uint32 result;
};

// Every case runs on a new repository, so slot numbers and wake-up counts start from zero and no
// case depends on an earlier one.
TEST(CommandRepository, SlotLifeCycle) {
    struct Case {
        char const* name;
        unsigned int slots;
        std::vector<Step> steps;
    };
    // Being constants, these can stand in the brace lists below, where they convert to the uint32
    // fields without counting as narrowing.
    auto const send = TCM_ACTION_SEND_FILE;
    auto const cancelled = TCM_ACTION_CANCEL;
    // The queue order is the least obvious part. In the case that cancels before next, slots 0 and
    // 1 are queued in that order; cancelling 0 gives up its first turn and puts it behind 1. So
    // next delivers 1, then 0 as a cancel, then TCM_E_NOENT, and slot 0 is not delivered twice.
    Case const cases[] = {
        {"with two slots a third placement finds none",
         2,
         {{Op::Send, kOwner, 0, 0, 0}, {Op::Send, kOwner, 1, 0, 0}, {Op::Send, kOwner, 0, 0, TCM_E_NOENT},
          {Op::Wakes, 2, 0, 0, 0}}},
        {"owner 0 places nothing, wakes nobody, queues nothing",
         2,
         {{Op::Send, 0, 0, 0, TCM_E_PARAM}, {Op::Expect, 0, TCM_STATE_EMPTY, 0, 0}, {Op::Wakes, 0, 0, 0, 0},
          {Op::Next, 0, 0, 0, TCM_E_NOENT}, {Op::Send, kOwner, 0, 0, 0}, {Op::Next, 0, 0, 0, 0},
          {Op::Next, 0, 0, 0, TCM_E_NOENT}}},
        {"a taken slot is driven only by its owner",
         2,
         {{Op::Take, kOwner, 0, 0, 0}, {Op::Expect, 0, TCM_STATE_TAKEN, 0, 0}, {Op::Drive, 0, kOther, send, TCM_E_SLOT},
          {Op::Next, 0, 0, 0, TCM_E_NOENT}, {Op::Drive, 0, kOwner, 0, TCM_E_PARAM},
          {Op::Drive, 0, kOwner, 6, TCM_E_PARAM}, {Op::Drive, 2, kOwner, send, TCM_E_PARAM},
          {Op::Drive, 0, 0, send, TCM_E_PARAM}, {Op::Wakes, 0, 0, 0, 0}, {Op::Drive, 0, kOwner, send, 0},
          {Op::Expect, 0, TCM_STATE_QUEUED, send, 0}, {Op::Wakes, 1, 0, 0, 0}, {Op::Next, 0, 0, 0, 0},
          {Op::Expect, 0, TCM_STATE_RUNNING, send, 0}, {Op::Drive, 0, kOwner, send, TCM_E_SLOT}}},
        {"abort empties only the owner's taken slot",
         2,
         {{Op::Take, kOwner, 0, 0, 0}, {Op::Abort, 0, kOther, 0, TCM_E_SLOT}, {Op::Abort, 0, 0, 0, TCM_E_PARAM},
          {Op::Abort, 0, kOwner, 0, 0}, {Op::Expect, 0, TCM_STATE_EMPTY, 0, 0}, {Op::Take, kOther, 0, 0, 0},
          {Op::Drive, 0, kOther, send, 0}, {Op::Abort, 0, kOther, 0, TCM_E_SLOT}}},
        {"a running command cancelled comes back from next as a cancel",
         2,
         {{Op::Send, kOwner, 0, 0, 0}, {Op::Next, 0, 0, 0, 0}, {Op::Cancel, 0, kOther, 0, TCM_E_SLOT},
          {Op::Cancel, 0, kOwner, 0, 0}, {Op::Expect, 0, TCM_STATE_QUEUED, cancelled, 0}, {Op::Wakes, 2, 0, 0, 0},
          {Op::Cancel, 0, kOwner, 0, TCM_E_SLOT}, {Op::Next, 0, 0, 0, 0},
          {Op::Expect, 0, TCM_STATE_RUNNING, cancelled, 0}, {Op::Next, 0, 0, 0, TCM_E_NOENT}}},
        {"placed then cancelled before next: delivered once, at the cancel's place",
         3,
         {{Op::Send, kOwner, 0, 0, 0}, {Op::Send, kOther, 1, 0, 0}, {Op::Cancel, 0, kOwner, 0, 0},
          {Op::Next, 1, 0, 0, 0}, {Op::Next, 0, 0, 0, 0}, {Op::Expect, 0, TCM_STATE_RUNNING, cancelled, 0},
          {Op::Next, 0, 0, 0, TCM_E_NOENT}}},
        {"update with last before start completes at once",
         2,
         {{Op::Send, kOwner, 0, 0, 0}, {Op::Next, 0, 0, 0, 0}, {Op::Update, 0, 5, 1, TCM_S_COMPLETE},
          {Op::Expect, 0, TCM_STATE_COMPLETE, send, 0}, {Op::Wakes, 1, 1, 0, 0}, {Op::Start, 0, 3, 0, TCM_E_SLOT},
          {Op::Update, 0, 1, 1, TCM_E_SLOT}}},
        {"progress up to the total",
         2,
         {{Op::Send, kOwner, 0, 0, 0}, {Op::Start, 0, 10, 0, TCM_E_SLOT}, {Op::Update, 0, 1, 0, TCM_E_SLOT},
          {Op::Next, 0, 0, 0, 0}, {Op::Start, 0, 10, 0, 0}, {Op::Start, 0, 20, 0, TCM_E_SLOT},
          {Op::Update, 0, 4, 0, 0}, {Op::Update, 0, 4, 1, 0}, {Op::Expect, 0, TCM_STATE_RUNNING, send, 0},
          {Op::Done, 0, 8, 10, 0}, {Op::Wakes, 1, 0, 0, 0}, {Op::Update, 0, 2, 1, TCM_S_COMPLETE},
          {Op::Done, 0, 10, 10, 0}, {Op::Wakes, 1, 1, 0, 0}}},
        {"a progress count wraps in 32 bits",
         2,
         {{Op::Send, kOwner, 0, 0, 0}, {Op::Next, 0, 0, 0, 0}, {Op::Update, 0, 0xFFFFFFFFu, 0, 0},
          {Op::Update, 0, 3, 0, 0}, {Op::Done, 0, 2, 0, 0}}},
        {"fail keeps codes up to 22 and stores 3 for larger ones",
         3,
         {{Op::Send, kOwner, 0, 0, 0}, {Op::Send, kOwner, 1, 0, 0}, {Op::Take, kOwner, 2, 0, 0},
          {Op::Fail, 0, 40, 0, 0}, {Op::Expect, 0, TCM_STATE_FAILED, send, 3}, {Op::Next, 0, 0, 0, TCM_E_SLOT},
          {Op::Next, 1, 0, 0, 0},
          {Op::Fail, 1, 7, 0, 0}, {Op::Expect, 1, TCM_STATE_FAILED, send, 7}, {Op::Fail, 1, 22, 0, 0},
          {Op::Expect, 1, TCM_STATE_FAILED, send, 22}, {Op::Fail, 1, 23, 0, 0},
          {Op::Expect, 1, TCM_STATE_FAILED, send, 3}, {Op::Fail, 2, 1, 0, 0},
          {Op::Expect, 2, TCM_STATE_FAILED, 0, 1}, {Op::Wakes, 2, 5, 0, 0}}},
        {"a failed command's notification is dropped by next",
         2,
         {{Op::Send, kOwner, 0, 0, 0}, {Op::Fail, 0, 2, 0, 0}, {Op::Next, 0, 0, 0, TCM_E_SLOT},
          {Op::Next, 0, 0, 0, TCM_E_NOENT}, {Op::Expect, 0, TCM_STATE_FAILED, send, 2}}},
        {"fail refuses empty and completed slots",
         2,
         {{Op::Fail, 0, 1, 0, TCM_E_SLOT}, {Op::Send, kOwner, 0, 0, 0}, {Op::Next, 0, 0, 0, 0},
          {Op::Update, 0, 0, 1, TCM_S_COMPLETE}, {Op::Fail, 0, 1, 0, TCM_E_SLOT},
          {Op::Expect, 0, TCM_STATE_COMPLETE, send, 0}}},
        {"the client's release leaves a running slot running",
         2,
         {{Op::Send, kOwner, 0, 0, 0}, {Op::Next, 0, 0, 0, 0}, {Op::Release, 0, kOwner, 0, 0},
          {Op::Expect, 0, TCM_STATE_RUNNING, send, 0}, {Op::Release, 0, 0, 0, TCM_E_PARAM},
          {Op::Release, 2, kOwner, 0, TCM_E_PARAM}}},
        {"search finds the lower completed slot first; release empties only the owner's",
         3,
         {{Op::Send, kOwner, 0, 0, 0}, {Op::Send, kOwner, 1, 0, 0}, {Op::Send, kOther, 2, 0, 0},
          {Op::Search, kOwner, 0, 0, TCM_E_NOENT}, {Op::Next, 0, 0, 0, 0}, {Op::Next, 1, 0, 0, 0},
          {Op::Next, 2, 0, 0, 0}, {Op::Update, 2, 0, 1, TCM_S_COMPLETE}, {Op::Fail, 1, 4, 0, 0},
          {Op::Update, 0, 0, 1, TCM_S_COMPLETE}, {Op::Search, kOwner, 0, 0, 0}, {Op::Search, kOther, 2, 0, 0},
          {Op::Search, 0, 0, 0, TCM_E_PARAM}, {Op::Release, 0, kOther, 0, 0},
          {Op::Expect, 0, TCM_STATE_COMPLETE, send, 0}, {Op::Release, 0, kOwner, 0, 0},
          {Op::Expect, 0, TCM_STATE_EMPTY, 0, 0}, {Op::Search, kOwner, 1, 0, 0}, {Op::Release, 1, kOwner, 0, 0},
          {Op::Search, kOwner, 0, 0, TCM_E_NOENT}, {Op::Send, kOwner, 0, 0, 0}}},
        {"the communicator's release empties only a running slot",
         2,
         {{Op::Send, kOwner, 0, 0, 0}, {Op::Finish, 0, 0, 0, TCM_E_SLOT}, {Op::Next, 0, 0, 0, 0},
          {Op::Finish, 0, 0, 0, 0}, {Op::Expect, 0, TCM_STATE_EMPTY, 0, 0}, {Op::Finish, 0, 0, 0, TCM_E_SLOT},
          {Op::Finish, 5, 0, 0, TCM_E_PARAM}, {Op::Wakes, 1, 0, 0, 0}}},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        Repository r(c.slots);
        CommandRepository& repo = r.repo;
        for (size_t i = 0; i < c.steps.size(); ++i) {
            Step const& s = c.steps[i];
            // The cases are plain data on shared check lines, so without the case name and step
            // number a failure would not tell which step broke.
            SCOPED_TRACE("step " + std::to_string(i));
            // No case has more than three slots, so 99 cannot be a real index; a call that
            // succeeds without writing the index fails the comparison.
            unsigned int index = 99;
            switch (s.op) {
            case Op::Send:
                EXPECT_EQ(repo.sendFile(0, "/p", s.x, kPort, &index), s.result);
                // The index is compared only after a success; what a refused call leaves in it is
                // not part of the contract tested here.
                if (s.result == TCM_OK) {
                    EXPECT_EQ(index, s.y);
                }
                break;
            case Op::Take: {
                T_COMMAND_CONTENTS* contents = nullptr;
                // Taking a slot queues nothing and wakes nobody; that comes with drive. The
                // contents are left alone here, as these cases follow only the slot's state.
                EXPECT_EQ(repo.takeContents(&index, &contents, s.x), s.result);
                if (s.result == TCM_OK) {
                    EXPECT_EQ(index, s.y);
                    EXPECT_NE(contents, nullptr);
                }
                break;
            }
            case Op::Drive:
                // The table keeps the action as a number, which lets it pass 0 and 6 as well;
                // drive refuses both with TCM_E_PARAM. A refused drive leaves the slot taken, so
                // the owner can still drive it afterwards.
                EXPECT_EQ(repo.drive(static_cast<CATEGORY_TCM_ACTION>(s.z), s.x, s.y, false), s.result);
                break;
            case Op::Abort:
                // Works only before drive. Once the slot is queued, abort answers TCM_E_SLOT even
                // to the owner, who has to use cancel instead.
                EXPECT_EQ(repo.abort(s.x, s.y), s.result);
                break;
            case Op::Cancel:
                // Accepts a queued or a running command of the same owner and queues it again with
                // the cancel action, which wakes the communicator a second time. A repeated cancel
                // is refused while the first one is still queued.
                EXPECT_EQ(repo.cancel(s.x, s.y), s.result);
                break;
            case Op::Search:
                // Finds completed and failed slots alike, lowest index first, and does not empty
                // them. The same slot would be found again until the client releases it.
                EXPECT_EQ(repo.search(&index, s.x), s.result);
                if (s.result == TCM_OK) {
                    EXPECT_EQ(index, s.y);
                }
                break;
            case Op::Next:
                // There are three outcomes: a slot to run, TCM_E_SLOT for a notification whose
                // command has failed in the meantime, and TCM_E_NOENT for an empty queue. Only the
                // last one means there is nothing more to fetch.
                EXPECT_EQ(repo.next(&index), s.result);
                if (s.result == TCM_OK) {
                    EXPECT_EQ(index, s.x);
                }
                break;
            case Op::Start:
                // Needs a running slot and is accepted once. The second call with 20 is refused,
                // and the later Done step still shows a total of 10.
                EXPECT_EQ(repo.start(s.x, s.y), s.result);
                break;
            case Op::Update:
                // Completion takes both the last flag and a count that reaches the total. With a
                // total of 10, adding 4 and then 4 with last gives 8 and the slot keeps running; 2
                // more with last gives 10 and TCM_S_COMPLETE. Without a start the total is 0, so
                // the first update with last completes.
                EXPECT_EQ(repo.update(s.x, s.y, nullptr, 0, s.z != 0), s.result);
                break;
            case Op::Fail:
                // Codes up to 22 are kept, so 40 and 23 are both stored as 3. A failed slot can
                // fail again with a new code, and a slot that is merely taken can fail too. Each
                // accepted call wakes the client: slot 0 once, slot 1 three times and slot 2 once
                // make the 5 in the Wakes step.
                EXPECT_EQ(repo.fail(s.x, s.y), s.result);
                break;
            case Op::Finish:
                // The number of arguments picks the side. This one empties only a running slot,
                // answers TCM_E_SLOT for any other state tried here, and does not wake the client.
                EXPECT_EQ(repo.release(s.x), s.result);
                break;
            case Op::Release:
                // The owner argument makes this the client's version. It answers TCM_OK even when
                // it changes nothing, as for a running slot or another owner's, so its result does
                // not prove that the slot is empty.
                EXPECT_EQ(repo.release(s.x, s.y), s.result);
                break;
            case Op::Expect: {
                T_COMMAND_PROGRESS const* progress = nullptr;
                T_COMMAND_INFO const* info = nullptr;
                // ASSERT rather than EXPECT, because the pointers are dereferenced right below. In
                // this kind of step, result is the stored failure code, not a return value.
                ASSERT_EQ(repo.watch(&progress, s.x), TCM_OK);
                ASSERT_EQ(repo.refer(&info, s.x), TCM_OK);
                EXPECT_EQ(progress->state, s.y);
                EXPECT_EQ(static_cast<uint32>(info->action), s.z);
                EXPECT_EQ(progress->code, s.result);
                break;
            }
            case Op::Done: {
                T_COMMAND_PROGRESS const* progress = nullptr;
                ASSERT_EQ(repo.watch(&progress, s.x), TCM_OK);
                // The count is 32 bits wide and wraps: 0xFFFFFFFF plus 3 is stored as 2.
                EXPECT_EQ(progress->done, s.y);
                EXPECT_EQ(progress->total, s.z);
                break;
            }
            case Op::Wakes:
                // Totals since the start of the case, compared exactly, so a surplus wake-up fails
                // as well. No waiting is needed, since the trigger is called on this same thread
                // before the operation returns.
                EXPECT_EQ(r.trigger.communication(), s.x);
                EXPECT_EQ(r.trigger.task(), s.y);
                break;
            }
        }
        EXPECT_EQ(r.trigger.callsOutsideTheMutex(), 0u);
    }
}

// A refused initialize must not use up the one allowed. Zero slots gives TCM_E_NOMEM and leaves
// the repository uninitialized, as the TCM_E_INIT from sendFile shows; two slots then succeed, and
// a further attempt is refused.
TEST(CommandRepository, InitializeOnceWithSlots) {
    CommandRepository repo;
    EXPECT_EQ(repo.initialize(0, nullptr, nullptr), TCM_E_NOMEM);
    EXPECT_EQ(repo.sendFile(0, "/p", kOwner, kPort, nullptr), TCM_E_INIT);
    EXPECT_EQ(repo.initialize(2, nullptr, nullptr), TCM_OK);
    EXPECT_EQ(repo.initialize(2, nullptr, nullptr), TCM_E_INIT);
    // No trigger and no mutex: the repository works on its own.
    unsigned int index = 9;
    EXPECT_EQ(repo.sendFile(0, "/p", kOwner, kPort, &index), TCM_OK);
    EXPECT_EQ(repo.next(&index), TCM_OK);
    // Nothing called start, so the total is 0 and an update of 0 units with last already reaches
    // it.
    EXPECT_EQ(repo.update(index, 0, nullptr, 0, true), TCM_S_COMPLETE);
}

TEST(CommandRepository, EveryOperationWaitsForInitialize) {
    CommandRepository repo;
    netc_addr const address = {};
    unsigned int index = 0;
    T_COMMAND_CONTENTS* contents = nullptr;
    T_COMMAND_INFO const* info = nullptr;
    T_COMMAND_PROGRESS const* progress = nullptr;
    // The calls in a brace list run from top to bottom, and their answers are checked afterwards
    // by position. The numbers count from 0, so "operation 11" is drive.
    uint32 const answers[] = {
        repo.sendFile(0, "/p", kOwner, kPort, &index),
        repo.sendHash(0, "/p", kOwner, kPort, &index),
        repo.receiveFile(0, "/p", kOwner, kPort, &index),
        repo.receiveHash(0, "/p", kOwner, kPort, &index),
        repo.sendFile(0, "/p", kOwner, address, &index),
        repo.sendHash(0, "/p", kOwner, address, &index),
        repo.receiveFile(0, "/p", kOwner, address, &index),
        repo.receiveHash(0, "/p", kOwner, address, &index),
        repo.sendEvent(0, "n", "/p", kOwner, kPort),
        repo.sendEvent(0, "n", "/p", kOwner, address),
        repo.takeContents(&index, &contents, kOwner),
        repo.drive(TCM_ACTION_SEND_FILE, 0, kOwner, false),
        repo.abort(0, kOwner),
        repo.cancel(0, kOwner),
        repo.search(&index, kOwner),
        repo.watch(&progress, 0),
        repo.refer(&info, 0),
        repo.release(0, kOwner),
        repo.next(&index),
        repo.start(0, 1),
        repo.update(0, 1, nullptr, 0, true),
        repo.fail(0, 1),
        repo.release(0),
    };
    for (size_t i = 0; i < std::size(answers); ++i) {
        EXPECT_EQ(answers[i], TCM_E_INIT) << "operation " << i;
    }
    // A null path is reported before the missing initialize, so the arguments are checked first.
    EXPECT_EQ(repo.sendFile(0, nullptr, kOwner, kPort, &index), TCM_E_PARAM);
}

// With two slots, index 2 is the first one past the end, which tests the upper bound exactly.
TEST(CommandRepository, RefusedArguments) {
    Repository r(2);
    CommandRepository& repo = r.repo;
    unsigned int index = 0;
    T_COMMAND_CONTENTS* contents = nullptr;
    T_COMMAND_INFO const* info = nullptr;
    T_COMMAND_PROGRESS const* progress = nullptr;
    netc_addr const address = {};
    // Each call has just one bad argument, so the refusal can only come from that one. The cancel
    // with owner 0 targets an empty slot and still expects TCM_E_PARAM, which fixes that arguments
    // are judged before the slot's state.
    uint32 const answers[] = {
        repo.sendFile(0, nullptr, kOwner, kPort, &index),
        repo.receiveHash(0, nullptr, kOwner, address, &index),
        repo.sendEvent(0, "n", nullptr, kOwner, kPort),
        repo.sendHash(0, "/p", 0, kPort, &index),
        repo.takeContents(nullptr, &contents, kOwner),
        repo.takeContents(&index, nullptr, kOwner),
        repo.takeContents(&index, &contents, 0),
        repo.cancel(2, kOwner),
        repo.cancel(0, 0),
        repo.search(nullptr, kOwner),
        repo.watch(nullptr, 0),
        repo.watch(&progress, 2),
        repo.refer(nullptr, 0),
        repo.refer(&info, 2),
        repo.next(nullptr),
        repo.start(2, 1),
        repo.update(2, 1, nullptr, 0, true),
        repo.fail(2, 1),
    };
    for (size_t i = 0; i < std::size(answers); ++i) {
        EXPECT_EQ(answers[i], TCM_E_PARAM) << "operation " << i;
    }
    // Together with the next checks this shows that a refusal has no side effects: nobody was
    // woken, nothing was queued and no slot was used up.
    EXPECT_EQ(r.trigger.communication(), 0u);
    EXPECT_EQ(repo.next(&index), TCM_E_NOENT);
    for (unsigned int slot = 0; slot < 2; ++slot) {
        EXPECT_EQ(r.state(slot), TCM_STATE_EMPTY);
    }
}

// What a placement stores: action, peer, texts (cut to their fields), value and whether the
// caller asked for the index.
TEST(CommandRepository, PlacementsStoreTheCommand) {
    // The lengths sit around the limit of the path field. 254 characters give TCM_OK; 255 are
    // stored whole but still answer TCM_S_CUT because they fill the field; of 300 the first 255
    // are kept, with the same answer.
    std::string const path300(300, 'p');
    std::string const path255(255, 'q');
    std::string const path254(254, 'r');
    std::string const name30(30, 'n');
    std::string const name22(22, 'm');
    // Zeroed first, so the bytes not set below have a known value when the whole structure is
    // compared.
    netc_addr peer = {};
    peer.family = NETC_AF_INET;
    peer.addr[0] = 192;
    peer.addr[1] = 168;
    peer.addr[3] = 9;
    // Chooses the call and whether an index pointer is passed. The event calls have no index
    // argument, so they count as not having asked for one.
    enum Form { PortWithIndex, PortNoIndex, Address, EventPort, EventAddress };
    struct Case {
        char const* name;
        Form form;
        // sendFile and its siblings have a port and an address overload under one name; the
        // parameter list of each member pointer selects the right one. A row sets at most one of
        // the two, and event rows set neither.
        uint32 (CommandRepository::*portOp)(unsigned int, char const*, unsigned int, unsigned short, unsigned int*);
        uint32 (CommandRepository::*addressOp)(unsigned int, char const*, unsigned int, netc_addr const&,
                                               unsigned int*);
        char const* eventName;
        std::string const* path;
        CATEGORY_TCM_ACTION action;
        uint32 result;
        char const* storedName;
        size_t storedPath;
    };
    Case const cases[] = {
        {"send file, port", PortWithIndex, &CommandRepository::sendFile, nullptr, nullptr, &path254,
         TCM_ACTION_SEND_FILE, TCM_OK, "", 254},
        {"receive file, port, no index", PortNoIndex, &CommandRepository::receiveFile, nullptr, nullptr, &path254,
         TCM_ACTION_RECEIVE_FILE, TCM_OK, "", 254},
        {"send hash, port, 300-character path", PortWithIndex, &CommandRepository::sendHash, nullptr, nullptr,
         &path300, TCM_ACTION_SEND_HASH, TCM_S_CUT, "", 255},
        {"receive hash, port, path that fills its field", PortWithIndex, &CommandRepository::receiveHash, nullptr,
         nullptr, &path255, TCM_ACTION_RECEIVE_HASH, TCM_S_CUT, "", 255},
        {"send file, address", Address, nullptr, &CommandRepository::sendFile, nullptr, &path254,
         TCM_ACTION_SEND_FILE, TCM_OK, "", 254},
        {"receive file, address", Address, nullptr, &CommandRepository::receiveFile, nullptr, &path254,
         TCM_ACTION_RECEIVE_FILE, TCM_OK, "", 254},
        {"send hash, address", Address, nullptr, &CommandRepository::sendHash, nullptr, &path254,
         TCM_ACTION_SEND_HASH, TCM_OK, "", 254},
        {"receive hash, address, 300-character path", Address, nullptr, &CommandRepository::receiveHash, nullptr,
         &path300, TCM_ACTION_RECEIVE_HASH, TCM_S_CUT, "", 255},
        {"event, port", EventPort, nullptr, nullptr, name22.c_str(), &path254, TCM_ACTION_SEND_FILE, TCM_OK,
         name22.c_str(), 254},
        {"event, address, 30-character name", EventAddress, nullptr, nullptr, name30.c_str(), &path254,
         TCM_ACTION_SEND_FILE, TCM_S_CUT, "nnnnnnnnnnnnnnnnnnnnnnn", 254},
        {"event without name", EventPort, nullptr, nullptr, nullptr, &path254, TCM_ACTION_SEND_FILE, TCM_OK, "",
         254},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        // A single slot means the command must land in slot 0, so the checks can look there even
        // when no index was returned.
        Repository r(1);
        unsigned int index = 99;
        uint32 rc = 0;
        char const* path = c.path->c_str();
        switch (c.form) {
        case PortWithIndex:
            rc = (r.repo.*c.portOp)(1234, path, kOwner, kPort, &index);
            EXPECT_EQ(index, 0u);
            break;
        case PortNoIndex:
            // Null is accepted for the index: the command is placed all the same, and only the
            // stored flag differs.
            rc = (r.repo.*c.portOp)(1234, path, kOwner, kPort, nullptr);
            break;
        case Address:
            rc = (r.repo.*c.addressOp)(1234, path, kOwner, peer, &index);
            EXPECT_EQ(index, 0u);
            break;
        case EventPort:
            // Events are stored with the send-file action, so the name is what tells them from a
            // plain file; a null name is stored as an empty text.
            rc = r.repo.sendEvent(1234, c.eventName, path, kOwner, kPort);
            break;
        case EventAddress:
            rc = r.repo.sendEvent(1234, c.eventName, path, kOwner, peer);
            break;
        }
        EXPECT_EQ(rc, c.result);
        T_COMMAND_INFO const* info = nullptr;
        ASSERT_EQ(r.repo.refer(&info, 0), TCM_OK);
        bool const byAddress = c.form == Address || c.form == EventAddress;
        // Only one kind of peer is filled in: a placement by port leaves the address zeroed, and
        // one by address leaves the port 0.
        EXPECT_EQ(info->port, byAddress ? 0 : kPort);
        netc_addr const expectedPeer = byAddress ? peer : netc_addr{};
        // Compares the structure byte by byte, so a field that was not copied shows up too. The
        // static_assert after the loop stops the build when the size changes.
        EXPECT_EQ(std::memcmp(&info->address, &expectedPeer, sizeof(netc_addr)), 0);
        EXPECT_EQ(info->action, c.action);
        EXPECT_EQ(info->flag, c.form == PortWithIndex || c.form == Address ? 1 : 0);
        EXPECT_EQ(info->contents.value, 1234u);
        EXPECT_STREQ(info->contents.name, c.storedName);
        // Building a string from the field reads up to its terminator, so this also proves that a
        // cut path is still terminated.
        EXPECT_EQ(std::string(info->contents.path), c.path->substr(0, c.storedPath));
        EXPECT_EQ(r.state(0), TCM_STATE_QUEUED);
        // Exactly one wake-up, for the placing owner. This holds for TCM_S_CUT as well: a cut
        // command is queued like any other.
        EXPECT_EQ(r.trigger.owners(), std::vector<unsigned int>{kOwner});
    }
    static_assert(sizeof(netc_addr) == 24);
}

// A client filling the contents of a taken slot, then driving it with a flag.
TEST(CommandRepository, TakenContentsAreFilledBeforeDrive) {
    Repository r(2);
    unsigned int index = 9;
    T_COMMAND_CONTENTS* contents = nullptr;
    ASSERT_EQ(r.repo.takeContents(&index, &contents, kOwner), TCM_OK);
    ASSERT_EQ(index, 0u);
    // Writes straight into the slot without the repository's mutex. That works because a taken
    // slot is not queued, so the communicator does not get it before drive; after drive the client
    // must no longer write here.
    contents->value = 77;
    std::strcpy(contents->path, "/filled");
    ASSERT_EQ(r.repo.drive(TCM_ACTION_RECEIVE_HASH, index, kOwner, true), TCM_OK);
    unsigned int running = 9;
    ASSERT_EQ(r.repo.next(&running), TCM_OK);
    EXPECT_EQ(running, 0u);
    T_COMMAND_INFO const* info = nullptr;
    ASSERT_EQ(r.repo.refer(&info, running), TCM_OK);
    EXPECT_EQ(info->action, TCM_ACTION_RECEIVE_HASH);
    EXPECT_EQ(info->flag, 1);
    EXPECT_EQ(info->contents.value, 77u);
    EXPECT_STREQ(info->contents.path, "/filled");
    // The taken slot is no longer free for a placement.
    unsigned int placed = 9;
    EXPECT_EQ(r.repo.sendFile(0, "/p", kOther, kPort, &placed), TCM_OK);
    EXPECT_EQ(placed, 1u);
}

// A client places 50 commands through 4 slots and collects them; a communicator on another
// thread serves them and fails every seventh.
TEST(CommandRepository, ClientAndCommunicatorOnTwoThreads) {
    // Far more commands than slots, so placements run into TCM_E_NOENT and the client has to
    // collect results before it can go on.
    constexpr unsigned int kSlots = 4;
    constexpr unsigned int kCommands = 50;
    Repository r(kSlots);
    CommandRepository& repo = r.repo;
    // Lets the communicator end when the client gives up at its time limit before all commands
    // were served.
    std::atomic<bool> stop{false};

    std::thread communicator([&] {
        unsigned int seen = 0;
        unsigned int served = 0;
        while (served < kCommands && !stop.load()) {
            unsigned int index = 0;
            uint32 rc = 0;
            // Not one more: the client's last placement only wakes this thread to end.
            while (served < kCommands && (rc = repo.next(&index)) != TCM_E_NOENT) {
                // A dropped notification is not a command, so it is not counted, but the queue may
                // hold more behind it.
                if (rc != TCM_OK) {
                    continue;
                }
                T_COMMAND_INFO const* info = nullptr;
                ASSERT_EQ(repo.refer(&info, index), TCM_OK);
                // Read before the command is failed or completed. From then on the client may
                // release the slot and place another command in it, which would change the
                // contents.
                unsigned int const command = info->contents.value;
                ++served;
                // Hits 0, 7, 14 and so on up to 49, eight of the fifty commands. Their code 40 is
                // stored as 3, which the client checks at the end.
                if (command % 7 == 0) {
                    EXPECT_EQ(repo.fail(index, 40), TCM_OK);
                    continue;
                }
                EXPECT_EQ(repo.start(index, 3), TCM_OK);
                EXPECT_EQ(repo.update(index, 1, nullptr, 0, false), TCM_OK);
                // 1 + 2 reaches the total of 3, so this update completes the command and wakes the
                // client.
                EXPECT_EQ(repo.update(index, 2, nullptr, 0, true), TCM_S_COMPLETE);
            }
            // seen dates from before the queue was drained. A placement made during draining has
            // moved the count past it, so the wait returns at once; the price is at most an extra
            // pass over an empty queue.
            seen = r.trigger.waitCommunication(seen);
        }
        EXPECT_EQ(served, kCommands);
    });

    // ~0u marks a command that was never collected, so a lost one fails the final comparison.
    std::vector<uint32> outcome(kCommands, ~0u);
    std::vector<uint32> codes(kCommands, ~0u);
    unsigned int collected = 0;
    unsigned int taskSeen = 0;
    // Empties every finished slot it finds and returns how many there were, so the callers wait
    // only when there was nothing to collect.
    auto collect = [&] {
        unsigned int found = 0;
        unsigned int any = 0;
        while (repo.search(&found, kOwner) == TCM_OK) {
            T_COMMAND_PROGRESS const* progress = nullptr;
            T_COMMAND_INFO const* info = nullptr;
            EXPECT_EQ(repo.watch(&progress, found), TCM_OK);
            EXPECT_EQ(repo.refer(&info, found), TCM_OK);
            unsigned int const command = info->contents.value;
            EXPECT_LT(command, kCommands);
            // The EXPECT above only records a failure; this check keeps a wrong number from
            // writing outside the vectors.
            if (command < kCommands) {
                outcome[command] = progress->state;
                codes[command] = progress->code;
            }
            // Comes after state and code have been copied, because the release empties the slot
            // that both pointers refer to.
            EXPECT_EQ(repo.release(found, kOwner), TCM_OK);
            ++collected;
            ++any;
        }
        return any;
    };
    auto const until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    // The header does not advance the command: that happens only after a successful placement, so
    // a refused one is tried again with the same number.
    for (unsigned int command = 0; command < kCommands && std::chrono::steady_clock::now() < until;) {
        uint32 const rc = repo.sendFile(command, "/transfer", kOwner, kPort, nullptr);
        if (rc == TCM_OK) {
            ++command;
            continue;
        }
        // A full set of slots is the only refusal expected here.
        ASSERT_EQ(rc, TCM_E_NOENT);
        if (collect() == 0) {
            taskSeen = r.trigger.waitTask(taskSeen);
        }
    }
    // After the last placement up to four commands may still be queued, running or finished but
    // not collected.
    while (collected < kCommands && std::chrono::steady_clock::now() < until) {
        if (collect() == 0) {
            taskSeen = r.trigger.waitTask(taskSeen);
        }
    }
    // Set before the wake-up placement below, so that a communicator woken by it already sees the
    // flag.
    stop = true;
    (void)repo.sendFile(0, "/wake", kOther, kPort, nullptr);  // wakes a communicator that waits
    // The slots and counters are read without a lock from here on, which is sound only once the
    // other thread has ended.
    communicator.join();

    EXPECT_EQ(collected, kCommands);
    for (unsigned int command = 0; command < kCommands; ++command) {
        SCOPED_TRACE(command);
        EXPECT_EQ(outcome[command], command % 7 == 0 ? TCM_STATE_FAILED : TCM_STATE_COMPLETE);
        EXPECT_EQ(codes[command], command % 7 == 0 ? 3u : 0u);
    }
    // No slot leaked: only the wake-up command (if it was placed) is left.
    unsigned int used = 0;
    for (unsigned int slot = 0; slot < kSlots; ++slot) {
        used += r.state(slot) != TCM_STATE_EMPTY ? 1 : 0;
    }
    // The wake-up command belongs to another owner and nobody serves or collects it, so it may
    // still occupy one slot.
    EXPECT_LE(used, 1u);
    EXPECT_EQ(r.trigger.callsOutsideTheMutex(), 0u);
}

} // namespace
