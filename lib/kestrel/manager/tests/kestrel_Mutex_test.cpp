#include "kestrel_Mutex.h"

#include "hlib_TestHooks.h"
#include "oswrap.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>
#include <vector>

using KESTREL::KESTRELMutex;

namespace {

const char* kSrc = "lib/kestrel/manager/kestrel_Mutex";

class KernelEnvironment : public ::testing::Environment {
public:
    void SetUp() override { ASSERT_EQ(oswrap_init(), 0u); }
    void TearDown() override { oswrap_exit(); }
};
[[maybe_unused]] ::testing::Environment* const kEnv =
    ::testing::AddGlobalTestEnvironment(new KernelEnvironment);

size_t breaks() {
    size_t n = 0;
    for (const auto& b : hlib_test::debugBreaks())
        n += b.file == kSrc;
    return n;
}

// A second task that takes the lock and says when it holds it.
struct Contender {
    std::atomic<bool> holds{false};
    std::atomic<bool> letGo{false};
    std::thread thread;
    explicit Contender(const KESTRELMutex& m) {
        thread = std::thread([this, &m] {
            (void)m.begin();
            holds = true;
            while (!letGo)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            (void)m.end();
        });
    }
    ~Contender() {
        letGo = true;
        thread.join();
    }
    // Still waiting after a while: a broken lock would have let it in.
    bool stillBlocked() {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        return !holds;
    }
    bool waitHolds() {
        for (int i = 0; i < 20000 && !holds; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return holds;
    }
};

} // namespace

TEST(KESTRELMutex, ContenderWaitsForTheLastEnd) {
    KESTRELMutex m;
    ASSERT_TRUE(m.isValid());
    EXPECT_EQ(m.begin(), 0u);
    EXPECT_EQ(m.begin(), 0u);
    EXPECT_EQ(m.begin(), 0u);
    Contender other(m);
    EXPECT_EQ(m.end(), 0u);
    EXPECT_EQ(m.end(), 0u);
    EXPECT_TRUE(other.stillBlocked()); // one level still held
    EXPECT_EQ(m.end(), 0u);
    EXPECT_TRUE(other.waitHolds());
}

TEST(KESTRELMutex, EndByANonOwnerIsRefusedAndReleasesNothing) {
    hlib_test::resetHooks();
    KESTRELMutex m("CmpCol");
    EXPECT_EQ(m.end(), 0x80000000u); // held by nobody
    EXPECT_EQ(breaks(), 1u);
    {
        Contender holder(m);
        ASSERT_TRUE(holder.waitHolds());
        EXPECT_EQ(m.end(), 0x80000000u);
        EXPECT_EQ(breaks(), 2u);
        // Still held by the contender: this task waits until it lets go.
        std::atomic<bool> got{false};
        std::thread late([&] {
            (void)m.begin();
            got = true;
            (void)m.end();
        });
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        EXPECT_FALSE(got);
        holder.letGo = true;
        late.join();
        EXPECT_TRUE(got);
    }
    EXPECT_EQ(m.owner(), 0xFFFF);
}

TEST(KESTRELMutex, DestroyingANestedHoldIsReported) {
    hlib_test::resetHooks();
    {
        KESTRELMutex m("held");
        (void)m.begin();
        (void)m.begin();
    }
    EXPECT_EQ(breaks(), 1u);
    // Its semaphore went with it: a lock on the reused id starts free.
    KESTRELMutex again("again");
    Contender c(again);
    EXPECT_TRUE(c.waitHolds());
}

TEST(KESTRELMutex, WithoutASemaphoreEverythingFails) {
    hlib_test::resetHooks();
    // The automatic semaphore ids run out after at most a few hundred creations.
    std::vector<std::unique_ptr<KESTRELMutex>> all;
    bool failed = false;
    for (int i = 0; i < 400 && !failed; ++i) {
        all.push_back(std::make_unique<KESTRELMutex>());
        failed = !all.back()->isValid();
    }
    ASSERT_TRUE(failed);
    const KESTRELMutex& bad = *all.back();
    EXPECT_EQ(breaks(), 1u);
    EXPECT_EQ(bad.begin(), 0x80000000u);
    EXPECT_EQ(bad.end(), 0x80000000u);
}
