// A heap manager for tests: counts calls, can be told to fail, records trace lines.
#ifndef HLIB_TESTHEAP_H
#define HLIB_TESTHEAP_H

#include "hlib_HHeapManager.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace hlib_test {

class TestHeap : public HLIB::IHeapManager {
public:
    const char* getName() const override { return "TestHeap"; }
    uint32 getMaxBlock() const override { return maxBlock; }
    void* allocateMemory(uint32 size, bool trace, const char* tag) override {
        ++allocations;
        lastSize = size;
        lastTrace = trace;
        lastTag = tag != nullptr ? tag : "";
        return fail ? nullptr : std::malloc(size);
    }
    uint32 freeMemory(void* p, bool trace) override {
        ++frees;
        lastTrace = trace;
        if (p == nullptr) {
            return HLIB_E_FAIL;
        }
        std::free(p);
        return HLIB_OK;
    }
    void reset() {
        allocations = frees = 0;
        lastSize = 0;
        lastTag.clear();
        fail = false;
        maxBlock = 0xFFFFFFFFu;
    }

    int allocations = 0;
    int frees = 0;
    uint32 lastSize = 0;
    bool lastTrace = false;
    std::string lastTag;
    bool fail = false;
    uint32 maxBlock = 0xFFFFFFFFu;
};

// The process heap's behaviour with a trace sink that keeps its lines.
class TracingGlobalHeap : public HLIB::GlobalHeapManagerBase {
public:
    int debugOutput(const char* format, ...) override {
        char line[256];
        va_list args;
        va_start(args, format);
        std::vsnprintf(line, sizeof line, format, args);
        va_end(args);
        lines.push_back(line);
        return 0;
    }
    std::vector<std::string> lines;
};

// Heap ids these tests own; registered once for the whole test binary.
const HLIB::HeapId kTestHeapId = 20;
const HLIB::HeapId kTracingHeapId = 21;
const HLIB::HeapId kUnusedHeapId = 22;

inline TestHeap& testHeap() {
    static TestHeap heap;
    static const uint32 rc = HLIB::SubscribeHeapId(kTestHeapId, heap);
    (void)rc;
    return heap;
}

inline TracingGlobalHeap& tracingHeap() {
    static TracingGlobalHeap heap;
    static const uint32 rc = HLIB::SubscribeHeapId(kTracingHeapId, heap);
    (void)rc;
    return heap;
}

} // namespace hlib_test

#endif // HLIB_TESTHEAP_H
