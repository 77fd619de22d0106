// A thread system with a recording thread under a chosen name: it keeps every message it receives
// (type, id and fields as text) and runs jobs on its own task.
#ifndef OAK_TESTRECORDER_H
#define OAK_TESTRECORDER_H

#include "hlib_HVariant.h"
#include "tms_AbstractThread.h"
#include "tms_SystemThread.h"
#include "tms_ThreadRepository.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <map>
#include <mutex>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

namespace oak_test {

// A test starts a RecorderSystem, makes calls that post messages to the recorder's thread name,
// and compares what arrived as text fields. Messages come in on the recorder's task while the test
// reads from its own, so the list and the pending job are guarded by one mutex. Since delivery is
// asynchronous, waits go through this polling helper: it tests cond up to limitMs times with a
// sleep of at least 1 ms between, then once more, so a failing wait takes 20 seconds or longer by
// default.
inline bool eventually(std::function<bool()> const& cond, int limitMs = 20000) {
    for (int i = 0; i < limitMs; ++i) {
        if (cond())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return cond();
}

// A message field as the receiver sees it: type code and value as text.
struct Field {
    int type;
    std::string value;
    // The type code counts too: u32(5) and s32(5) both hold "5" but are not equal.
    bool operator==(Field const& o) const { return type == o.type && value == o.value; }
};
inline void PrintTo(Field const& f, std::ostream* os) {
    *os << "{" << f.type << ", \"" << f.value << "\"}";
}
using Fields = std::map<std::string, Field>;

inline Field text(std::string const& v) {
    return {HVariant::STR, v};
}
inline Field u32(uint32 v) {
    return {HVariant::UINT, std::to_string(v)};
}
inline Field s32(int32 v) {
    return {HVariant::SINT, std::to_string(v)};
}

struct Received {
    uint32 type = 0;
    uint32 id = 0;
    Fields fields;
};

// Messages with this id carry a job and are never recorded, so count() and last() don't see them.
constexpr uint32 kJobId = 0x4A0B;

class Recorder : public TMS::AbstractThread {
public:
    Recorder() : TMS::AbstractThread(64) {}
    // Released here, while the mutex and the list that onReceiveMessage uses still exist; the base
    // destructor would run after they are gone.
    ~Recorder() override { (void)release(); }

    uint32 onReceiveMessage(TMS::AbstractMessage const& m) override {
        if (m.messageId() == kJobId) {
            std::function<void()> job;
            {
                // The job is taken out under the lock but run after it is dropped. A job that
                // calls count() or all() would otherwise lock the same non-recursive mutex twice.
                std::lock_guard<std::mutex> lock(m_mutex);
                job.swap(m_job);
            }
            if (job)
                job();
            m_jobDone = true;
            return 0;
        }
        Received r;
        r.type = m.messageType();
        r.id = m.messageId();
        for (auto const& e : m.arguments()) {
            HVariant const& v = e.second;
            std::string value;
            switch (v.getType()) {
            case HVariant::STR:
                value = v.toStdString();
                break;
            case HVariant::SINT:
                value = std::to_string(v.toInt32());
                break;
            case HVariant::UINT:
                value = std::to_string(v.toUInt32());
                break;
            default:
                // Other types keep their type code and get a placeholder text, so the field still
                // shows up in a comparison.
                value = "?";
                break;
            }
            r.fields[e.first] = {v.getType(), value};
        }
        std::lock_guard<std::mutex> lock(m_mutex);
        m_received.push_back(r);
        return 0;
    }
    // Runs fn on the recorder's own task and waits for it.
    void runOnThread(std::function<void()> const& fn) {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_job = fn;
        }
        // Cleared before the message goes out; clearing it afterwards could wipe the mark of a job
        // that had already finished, and the wait below would run into its limit.
        m_jobDone = false;
        TMS::AbstractMessage m(kJobId);
        ASSERT_EQ(sendMessageWithWaiting(m), 0u);
        ASSERT_TRUE(eventually([this] { return m_jobDone.load(); }));
    }
    size_t count() const {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_received.size();
    }
    std::vector<Received> all() const {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_received;
    }
    Received last() const {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_received.empty() ? Received() : m_received.back();
    }

private:
    mutable std::mutex m_mutex;
    // There is room for one job only, so runOnThread calls from several threads must not overlap.
    std::function<void()> m_job;
    std::atomic<bool> m_jobDone{false};
    std::vector<Received> m_received;
};

// A root and one recorder named name, both running.
class RecorderSystem {
public:
    void start(char const* name, std::function<void(TMS::SystemThread&)> const& beforeStart = {}) {
        ASSERT_EQ(TMS::createThreadRepository(), 0u);
        TMS::DataMap const& none = TMS::AbstractMessage::getNullDataMap();
        ASSERT_EQ(root.initialize("Root", 0, 0, 0x4000, 0x10000, 50, 10, none), 0u);
        ASSERT_EQ(root.waitStatus(TMS::STOP), 0u);
        // The hook runs when root has reached STOP but before the recorder is initialized, so
        // threads it adds to root come ahead of the recorder.
        if (beforeStart)
            beforeStart(root);
        ASSERT_EQ(recorder.initialize(name, 0, 1, 0x4000, 0x10000, 50, 10, none), 0u);
        ASSERT_EQ(recorder.waitStatus(TMS::STOP), 0u);
        ASSERT_EQ(root.addThread(recorder), 0u);
        ASSERT_EQ(root.start(none), 0u);
        // Set before the wait for RUN, so that stop() still releases root when that wait fails.
        m_started = true;
        ASSERT_TRUE(eventually([this] { return recorder.status() == TMS::RUN; })) << recorder.status();
    }
    void stop() {
        if (!m_started)
            return;
        // Cleared first, so the destructor does nothing after an explicit stop().
        m_started = false;
        EXPECT_EQ(root.release(), 0u);
        (void)TMS::destroyThreadRepository();
    }
    ~RecorderSystem() { stop(); }

    // Runs the call and returns the one message it posted (an empty record when none came).
    Received posted(std::function<uint32()> const& call, uint32 expected = 0) {
        size_t const before = recorder.count();
        EXPECT_EQ(call(), expected);
        // Waits for exactly one more message: with 4 recorded before, the count must be seen at 5.
        // A call that posts two at once can jump to 6 and fail after the full wait.
        EXPECT_TRUE(eventually([&] { return recorder.count() == before + 1; }));
        return recorder.last();
    }

    TMS::SystemThread root{5};
    Recorder recorder;

private:
    bool m_started = false;
};

} // namespace oak_test

#endif // OAK_TESTRECORDER_H
