// A counting heap for the text control tests: live blocks per allocation tag, and a chosen
// allocation that fails. Registered once per binary and made the protocol's heap.
#ifndef SCP_TESTHEAP_H
#define SCP_TESTHEAP_H

#include "hlib_HHeapManager.h"
#include "scp_ScpUtil.h"

#include <cstdlib>
#include <map>
#include <mutex>
#include <string>

namespace scp_test {

class CountingHeap : public HLIB::IHeapManager {
public:
    const char* getName() const override { return "ScpTestHeap"; }
    uint32 getMaxBlock() const override { return 0xFFFFFFFFu; }

    void* allocateMemory(uint32 size, bool, const char* tag) override {
        std::lock_guard<std::mutex> lock(m_mutex);
        ++m_allocations;
        if (m_failAt != 0 && m_allocations == m_failAt) return nullptr;
        void* p = std::malloc(size == 0 ? 1 : size);
        if (p != nullptr) m_live[p] = tag != nullptr ? tag : "";
        return p;
    }
    uint32 freeMemory(void* p, bool) override {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (p == nullptr) return HLIB_E_FAIL;
        m_live.erase(p);
        std::free(p);
        return HLIB_OK;
    }

    // The n-th allocation from now (1 = the next) fails; 0 fails none.
    void failAllocation(uint32 n) {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_failAt = n == 0 ? 0 : m_allocations + n;
    }
    uint32 allocations() const {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_allocations;
    }
    size_t liveBlocks() const {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_live.size();
    }
    size_t liveBlocks(const std::string& tag) const {
        std::lock_guard<std::mutex> lock(m_mutex);
        size_t n = 0;
        for (const auto& e : m_live) n += e.second == tag ? 1 : 0;
        return n;
    }
    std::string liveTags() const {
        std::lock_guard<std::mutex> lock(m_mutex);
        std::string s;
        for (const auto& e : m_live) s += e.second + " ";
        return s;
    }

private:
    mutable std::mutex m_mutex;
    std::map<void*, std::string> m_live;
    uint32 m_allocations = 0;
    uint32 m_failAt = 0;
};

const HLIB::HeapId kScpTestHeapId = 23;

// The binary's one test heap, registered on first use (registrations are never removed) and
// recorded as the protocol's heap.
inline CountingHeap& testHeap() {
    static CountingHeap heap;
    static const uint32 rc = HLIB::SubscribeHeapId(kScpTestHeapId, heap);
    (void)rc;
    SCP::setScpHeapId(kScpTestHeapId);
    return heap;
}

}  // namespace scp_test

#endif  // SCP_TESTHEAP_H
