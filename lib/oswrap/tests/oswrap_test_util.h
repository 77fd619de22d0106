// Shared fixture and task helpers of the kernel-object layer tests.
#ifndef OSWRAP_TEST_UTIL_H
#define OSWRAP_TEST_UTIL_H

#include <gtest/gtest.h>

#include <chrono>
#include <functional>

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

}  // namespace oswrap_test

#endif  // OSWRAP_TEST_UTIL_H
