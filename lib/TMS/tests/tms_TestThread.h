// A thread for the tests: records its hooks and runs jobs on its own task.
#ifndef TMS_TESTTHREAD_H
#define TMS_TESTTHREAD_H

#include "tms_AbstractThread.h"
#include "tms_SystemThread.h"
#include "tms_ThreadRepository.h"

#include "oswrap.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace tms_test {

// User message id that runs the thread's pending job.
constexpr uint32 kJobId = 0x4A0B;

// Orders hook calls across threads.
inline std::atomic<int>& sequence() {
    static std::atomic<int> s{0};
    return s;
}

// Polls cond every millisecond for up to limitMs; true when it came.
inline bool eventually(const std::function<bool()>& cond, int limitMs = 20000) {
    for (int i = 0; i < limitMs; ++i) {
        if (cond()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return cond();
}

template <class Base>
class Recording : public Base {
public:
    struct StatusChange {
        TMS::ThreadStatus status;
        int seq;
    };

    explicit Recording(uint32 queueCapacity = 5) : Base(queueCapacity) {}
    ~Recording() override { (void)this->release(); }

    // Runs fn on the thread's own task and waits until it has run.
    void runOnThread(const std::function<void()>& fn) {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_job = fn;
        }
        m_jobDone = false;
        TMS::AbstractMessage m(kJobId);
        ASSERT_EQ(this->sendMessageWithWaiting(m), 0u);
        ASSERT_TRUE(eventually([this] { return m_jobDone.load(); }));
    }
    // Starts object timer 1, periodic, on the thread's own task; its calls land in timerCounts().
    void startObjectTimer(uint32 periodMs) {
        runOnThread([this, periodMs] {
            (void)this->timers().addTimer(1, periodMs, false, *this);
            (void)this->timers().getTimer(1).start();
        });
    }
    // Hands fn to the thread's own task without waiting for it.
    uint32 postJob(const std::function<void()>& fn) {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_job = fn;
        }
        m_jobDone = false;
        return this->sendMessage(TMS::AbstractMessage(kJobId));
    }
    // Ends the loop after the current pass, as a thread that finishes by itself; call on the
    // thread's own task.
    void endLoopFromOwnTask() { this->setStatusDirect(TMS::CLOSING); }
    // Holds the thread inside a hook until open() is called.
    void block() { m_gate = true; }
    void open() { m_gate = false; }
    bool isBlocked() const { return m_inGate.load(); }

    std::vector<StatusChange> statuses() const {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_statuses;
    }
    std::vector<uint32> events() const {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_events;
    }
    std::vector<uint32> messages() const {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_messages;
    }
    // Copies of the messages other than jobs, in the order received.
    std::vector<TMS::AbstractMessage> received() const {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_received;
    }
    void clearReceived() {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_messages.clear();
        m_received.clear();
    }
    std::vector<uint32> timerCounts() const {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_timerCounts;
    }
    int wakeups() const { return m_wakeups.load(); }
    int sysInfoChanges() const { return m_sysInfoChanges.load(); }
    int seqOf(TMS::ThreadStatus s) const {
        for (const StatusChange& c : statuses())
            if (c.status == s) return c.seq;
        return -1;
    }

    std::function<void()> onInit;  // runs in onInitialize, before the base hook

    uint32 onInitialize(const TMS::DataMap& args) override {
        if (onInit) onInit();
        return Base::onInitialize(args);
    }
    uint32 onChangeStatus(TMS::ThreadStatus s, const TMS::DataMap& args) override {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_statuses.push_back({s, sequence()++});
        }
        return Base::onChangeStatus(s, args);
    }
    uint32 onReceiveEvent(uint32 bit) override {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_events.push_back(bit);
        return 0;
    }
    uint32 onReceiveMessage(const TMS::AbstractMessage& m) override {
        if (m.messageType() == TMS::MESSAGE_USER && m.messageId() == kJobId) {
            std::function<void()> job;
            {
                std::lock_guard<std::mutex> lock(m_mutex);
                job.swap(m_job);
            }
            if (job) job();
            m_jobDone = true;
            return 0;
        }
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_messages.push_back(m.messageId());
            m_received.push_back(m);
        }
        waitAtGate();
        return Base::onReceiveMessage(m);
    }
    uint32 onWakeup() override {
        ++m_wakeups;
        return 0;
    }
    uint32 onChangeSystemInfo() override {
        ++m_sysInfoChanges;
        return Base::onChangeSystemInfo();
    }
    uint32 onTimer(uint32 id, uint32 count) override {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_timerCounts.push_back(count);
        (void)id;
        return 0;
    }

private:
    void waitAtGate() {
        m_inGate = true;
        while (m_gate) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        m_inGate = false;
    }

    mutable std::mutex m_mutex;
    std::function<void()> m_job;
    std::atomic<bool> m_jobDone{false};
    std::atomic<bool> m_gate{false};
    std::atomic<bool> m_inGate{false};
    std::vector<StatusChange> m_statuses;
    std::vector<uint32> m_events;
    std::vector<uint32> m_messages;
    std::vector<TMS::AbstractMessage> m_received;
    std::vector<uint32> m_timerCounts;
    std::atomic<int> m_wakeups{0};
    std::atomic<int> m_sysInfoChanges{0};
};

typedef Recording<TMS::AbstractThread> TestThread;
typedef Recording<TMS::SystemThread> TestSystemThread;

// Every thread test runs with a fresh repository and tick source.
class ThreadFixture : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(TMS::createThreadRepository(), 0u); }
    void TearDown() override { (void)TMS::destroyThreadRepository(); }

    // Initialises t with a 10 ms timer period unless told otherwise, and waits for STOP.
    template <class T>
    static void init(T& t, const char* name, uint8 stage = 0, uint32 timerMs = 10, uint32 logLines = 50) {
        ASSERT_EQ(t.initialize(name, 0, stage, 0x4000, 0x10000, logLines, timerMs, TMS::AbstractMessage::getNullDataMap()),
                  0u);
        ASSERT_EQ(t.waitStatus(TMS::STOP), 0u);
    }
};

}  // namespace tms_test

#endif  // TMS_TESTTHREAD_H
