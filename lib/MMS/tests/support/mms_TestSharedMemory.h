// A memory area for tests: blocks from the heap (each exactly its size) or from a fixed arena,
// which can hand out later blocks below earlier ones, both under a byte budget.
#ifndef MMS_TESTSHAREDMEMORY_H
#define MMS_TESTSHAREDMEMORY_H

#include "mms_ISharedMemory.h"

#include <cstdint>
#include <map>
#include <vector>

namespace MMS_test {

class TestSharedMemory : public MMS::ISharedMemory {
public:
    // Heap blocks.
    TestSharedMemory() = default;
    // An arena of arenaBytes; downward places every block below the one before.
    TestSharedMemory(uint32 arenaBytes, bool downward);
    ~TestSharedMemory() override;

    // Size 0 is counted and answered with null.
    void* allocate(uint32 size) override;
    void free(void* block) override;

    void setBudget(uint64_t bytes) { m_budget = bytes; }
    // The n-th allocation from now answers null; 0 turns this off.
    void failAllocation(uint32 n) { m_failIn = n; }

    uint32 allocations() const { return m_allocations; }
    uint32 frees() const { return m_frees; }
    uint32 lastSize() const { return m_lastSize; }
    uint64_t liveBytes() const { return m_live; }
    bool inArena(void const* p) const;

private:
    std::vector<unsigned char> m_arena;
    bool m_downward = false;
    uint64_t m_low = 0;   // next free byte from below
    uint64_t m_high = 0;  // end of the free bytes from above
    std::map<void*, uint32> m_sizes;
    uint64_t m_budget = ~uint64_t(0);
    uint64_t m_live = 0;
    uint32 m_failIn = 0;
    uint32 m_allocations = 0;
    uint32 m_frees = 0;
    uint32 m_lastSize = 0;
};

} // namespace MMS_test

#endif // MMS_TESTSHAREDMEMORY_H
