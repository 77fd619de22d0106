/*
 * Hands out memory blocks from malloc or from a fixed arena, with an empty m_arena meaning heap
 * mode. Both modes share the budget, the failure countdown and the map of live block sizes.
 */
#include "mms_TestSharedMemory.h"

#include <cstdlib>

namespace MMS_test {

// arenaBytes 0 leaves the arena empty and so selects heap blocks.
TestSharedMemory::TestSharedMemory(uint32 arenaBytes, bool downward)
    : m_arena(arenaBytes), m_downward(downward), m_low(0), m_high(arenaBytes) {}

TestSharedMemory::~TestSharedMemory() {
    if (m_arena.empty()) {
        // Releases heap blocks that were never freed; arena blocks go with the vector.
        for (auto& entry : m_sizes) {
            std::free(entry.first);
        }
    }
}

void* TestSharedMemory::allocate(uint32 size) {
    ++m_allocations;
    m_lastSize = size;
    // The countdown comes first, so a request of size 0 uses up a step.
    if (m_failIn != 0 && --m_failIn == 0) {
        return nullptr;
    }
    if (size == 0 || m_live + size > m_budget) {
        return nullptr;
    }
    void* block = nullptr;
    if (m_arena.empty()) {
        block = std::malloc(size);
    } else {
        // Rounds up to a multiple of 8, so 13 takes 16 bytes; m_live still grows by 13.
        const uint64_t rounded = (static_cast<uint64_t>(size) + 7) & ~uint64_t(7);
        if (m_high - m_low < rounded) {
            return nullptr;
        }
        if (m_downward) {
            m_high -= rounded;
            block = m_arena.data() + m_high;
        } else {
            block = m_arena.data() + m_low;
            m_low += rounded;
        }
    }
    if (block == nullptr) {
        return nullptr;
    }
    m_sizes[block] = size;
    m_live += size;
    return block;
}

void TestSharedMemory::free(void* block) {
    ++m_frees;
    auto found = m_sizes.find(block);
    // Null, foreign or already freed blocks are counted and otherwise ignored.
    if (found == m_sizes.end()) {
        return;
    }
    m_live -= found->second;
    m_sizes.erase(found);
    // Arena bytes are not reused: a block freed too early still reads as what it was.
    if (m_arena.empty()) {
        std::free(block);
    }
}

bool TestSharedMemory::inArena(void const* p) const {
    unsigned char const* b = static_cast<unsigned char const*>(p);
    return !m_arena.empty() && b >= m_arena.data() && b < m_arena.data() + m_arena.size();
}

} // namespace MMS_test
