// Heap 1 for tests: malloc underneath, with a failure n allocations from now and a byte budget.
#ifndef MMS_TESTHEAPMANAGER_H
#define MMS_TESTHEAPMANAGER_H

#include "hlib_HHeapManager.h"

#include <cstdint>
#include <mutex>

namespace MMS_test {

class TestHeapManager : public HLIB::IHeapManager {
public:
    const char* getName() const override { return "MMS test heap"; }
    uint32 getMaxBlock() const override { return 0xFFFFFFFFu; }
    void* allocateMemory(uint32 size, bool trace, const char* tag) override;
    uint32 freeMemory(void* p, bool trace) override;

    // The n-th allocation from now (1 = the next) answers null; 0 turns this off.
    void failAllocation(uint32 n);
    // Allocations that would bring the live bytes above budget answer null; ~0 turns this off.
    void setBudget(uint64_t bytes);
    // Back to no failure and no budget; the counters restart.
    void reset();

    uint64_t liveBytes() const;
    uint32 allocations() const;
    uint32 frees() const;
    bool lastTrace() const;
    const char* lastTag() const;

    static TestHeapManager& instance();

private:
    mutable std::mutex m_lock;
    uint32 m_failIn = 0;
    uint64_t m_budget = ~uint64_t(0);
    uint64_t m_live = 0;
    uint32 m_allocations = 0;
    uint32 m_frees = 0;
    bool m_lastTrace = false;
    const char* m_lastTag = nullptr;
};

// Registers TestHeapManager::instance() as heap 1; true when it is heap 1 afterwards.
bool registerTestHeap();

} // namespace MMS_test

#endif // MMS_TESTHEAPMANAGER_H
