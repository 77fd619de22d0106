// Shared fixture and task helpers of the kernel-object layer tests.
#ifndef OSWRAP_TEST_UTIL_H
#define OSWRAP_TEST_UTIL_H

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <thread>
#include <vector>

#include "oswrap.h"

namespace oswrap_test {

// Every test starts with a freshly initialised layer and ends it.
class Layer : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(oswrap_init(), OSWRAP_E_OK); }
    void TearDown() override { EXPECT_EQ(oswrap_exit(), OSWRAP_E_OK); }
};

// Runs body as a task of the layer; the object must outlive the task.
struct TaskBody {
    std::function<void()> body;
    static void entry(void* self) { static_cast<TaskBody*>(self)->body(); }
};

inline uint16 startTask(TaskBody& task, char const* name) {
    T_OSW_CTSK ctsk = {};
    ctsk.task = &TaskBody::entry;
    ctsk.name = name;
    uint16 id = 0;
    EXPECT_EQ(oswrap_AcreTsk(&id, &ctsk), OSWRAP_E_OK);
    EXPECT_EQ(oswrap_StaTsk(id, &task), OSWRAP_E_OK);
    return id;
}

inline long long msSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
}

// Kernel thread ids of threads that are about to block in a wait of the layer. Each thread
// calls announce() just before its wait; allAsleep() then tells when all of them sleep in it,
// so a test that deletes or ends the awaited object does not race with a late waiter.
class Sleepers {
public:
    explicit Sleepers(size_t count) : m_tids(count) {}

    void announce(size_t index) { m_tids[index] = gettid(); }

    // True once every announced thread is in the kernel's sleeping state; false after about
    // 20 s. A thread that waits for the layer's internal lock shows the same state only while
    // the holder sleeps, which the layer never does with that lock held.
    bool allAsleep() const {
        for (int i = 0; i < 20000; ++i) {
            bool all = true;
            for (auto const& tid : m_tids) all = all && isSleeping(tid.load());
            if (all) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return false;
    }

private:
    static bool isSleeping(pid_t tid) {
        if (tid == 0) return false;
        char path[64];
        std::snprintf(path, sizeof path, "/proc/self/task/%d/stat", static_cast<int>(tid));
        FILE* f = std::fopen(path, "r");
        if (f == nullptr) return false;
        char line[512] = {};
        size_t const n = std::fread(line, 1, sizeof line - 1, f);
        std::fclose(f);
        line[n] = '\0';
        char const* close = std::strrchr(line, ')');  // the name may hold spaces and parentheses
        return close != nullptr && close[1] == ' ' && close[2] == 'S';
    }

    std::vector<std::atomic<pid_t>> m_tids;
};

}  // namespace oswrap_test

#endif  // OSWRAP_TEST_UTIL_H
