/*
 * Provides a malloc-backed heap that counts its calls and can be made to run out of memory on
 * demand. Allocation writes the block's size into a hidden prefix and freeing reads it back, which
 * keeps the live total right although callers pass no size on free. One mutex guards the counters,
 * limits and last-call data. registerTestHeap installs the single shared instance under the MMS
 * heap id.
 */
#include "mms_TestHeapManager.h"

#include "mms_MmsHeapManager.h"

#include <cstdlib>
#include <cstring>

namespace MMS_test {

namespace {

// Each block carries its size in front, so the budget can give bytes back on free. The block
// still ends exactly where the caller's bytes end, so reads past it stay visible to ASan.
constexpr size_t kPrefix = 16;

} // namespace

void* TestHeapManager::allocateMemory(uint32 size, bool trace, const char* tag) {
    std::lock_guard<std::mutex> guard(m_lock);
    // Counted and noted before the checks below, so refused requests show up too.
    ++m_allocations;
    m_lastTrace = trace;
    m_lastTag = tag;
    // After failAllocation(3) the counter goes 2, 1, 0: two requests pass this check, the third
    // answers null, and the 0 left behind switches the failure off.
    if (m_failIn != 0 && --m_failIn == 0) {
        return nullptr;
    }
    // Reaching the budget exactly is allowed: with 60 bytes live and a budget of 100, 40 more fit
    // and 41 do not. The sum is 64 bits wide.
    if (m_live + size > m_budget) {
        return nullptr;
    }
    unsigned char* block = static_cast<unsigned char*>(std::malloc(kPrefix + size));
    if (block == nullptr) {
        return nullptr;
    }
    std::memcpy(block, &size, sizeof size);
    // Only the caller's bytes count as live, not the prefix.
    m_live += size;
    return block + kPrefix;
}

uint32 TestHeapManager::freeMemory(void* p, bool trace) {
    std::lock_guard<std::mutex> guard(m_lock);
    ++m_frees;
    m_lastTrace = trace;
    // A null pointer still counts as a free, but has no prefix to read.
    if (p == nullptr) {
        return HLIB_E_FAIL;
    }
    // p must come from allocateMemory, since the size is read from the 16 bytes in front of it.
    unsigned char* block = static_cast<unsigned char*>(p) - kPrefix;
    uint32 size = 0;
    std::memcpy(&size, block, sizeof size);
    m_live -= size;
    std::free(block);
    return HLIB_OK;
}

void TestHeapManager::failAllocation(uint32 n) {
    std::lock_guard<std::mutex> guard(m_lock);
    m_failIn = n;
}

void TestHeapManager::setBudget(uint64_t bytes) {
    std::lock_guard<std::mutex> guard(m_lock);
    m_budget = bytes;
}

void TestHeapManager::reset() {
    // m_live is left alone: blocks still out are subtracted when freed, and a zeroed total would
    // then wrap.
    std::lock_guard<std::mutex> guard(m_lock);
    m_failIn = 0;
    m_budget = ~uint64_t(0);
    m_allocations = 0;
    m_frees = 0;
    m_lastTrace = false;
    m_lastTag = nullptr;
}

uint64_t TestHeapManager::liveBytes() const {
    std::lock_guard<std::mutex> guard(m_lock);
    return m_live;
}

uint32 TestHeapManager::allocations() const {
    std::lock_guard<std::mutex> guard(m_lock);
    return m_allocations;
}

uint32 TestHeapManager::frees() const {
    std::lock_guard<std::mutex> guard(m_lock);
    return m_frees;
}

bool TestHeapManager::lastTrace() const {
    std::lock_guard<std::mutex> guard(m_lock);
    return m_lastTrace;
}

const char* TestHeapManager::lastTag() const {
    std::lock_guard<std::mutex> guard(m_lock);
    return m_lastTag;
}

TestHeapManager& TestHeapManager::instance() {
    // Never deleted, so blocks released by static destructors at exit still find the heap.
    static TestHeapManager* heap = new TestHeapManager();
    return *heap;
}

bool registerTestHeap() {
    (void)HLIB::SubscribeHeapId(MMS::kMmsHeapId, TestHeapManager::instance());
    return HLIB::GetHeapManager(MMS::kMmsHeapId) == &TestHeapManager::instance();
}

} // namespace MMS_test
