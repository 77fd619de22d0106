// The data accessor's single-value read of a leaf at depth 3 (49 siblings passed at every level)
// in a 64 KiB blob, against the live root's read of the same leaf; and orFilters of two 64 KiB
// filters against a plain byte-OR loop.
#include "hlib_HVariant.h"
#include "mms_DataAccessor.h"
#include "mms_FilterDataModifier.h"
#include "mms_Result.h"
#include "mms_Root.h"
#include "mms_TestSharedMemory.h"
#include "mms_Utility.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

// Measures how long it takes to pull one value out of an exported blob without a root, and to
// merge two filters of the blob's size. AccessorTree writes one known value deep inside a tree,
// exports it and keeps both the root and the blob. The two read benchmarks use the same leaf
// address, one on the blob and one on the root, and check the known value once timing is over. The
// two filter benchmarks work on copies of the blob. A failed setup leaves the root null, which
// every benchmark tests first.
constexpr uint32 kSubscriber = 5;
constexpr uint32 kSiblings = 50;
constexpr uint32 kElements = 94; // u32 elements per parameter: 148 parameters, a 64 KiB blob

// "c0".."c49" under the root, "d0".."d49" under "c49", 50 parameters under "d49"; every other
// collection holds one parameter.
struct AccessorTree {
    // The memories come before the wrappers that point to them, and root comes after both. Members
    // are destroyed in reverse order, so the root goes while its memory still exists.
    MMS_test::TestSharedMemory treeMem, dataMem, taskMem;
    MMS::SharedMemWrapper tree{&treeMem}, data{&dataMem}, task{&taskMem};
    std::unique_ptr<MMS::Root> root;
    std::vector<uint8> blob;

    AccessorTree() {
        uint32 rc = 1;
        // The sizes cover what the loops add: 2 * 50 + 1 = 101 for the 100 collections and the
        // root, and room for 150 parameters where 49 + 49 + 50 = 148 are added. The loops run only
        // if rc is MMS_OK after the constructor.
        root = std::make_unique<MMS::Root>(&rc, &tree, &data, &task, "Bench", 2 * kSiblings + 1,
                                           3 * kSiblings, 4096);
        HVariant const def(0u);
        auto addPrm = [&](std::string const& parent, std::string const& name) {
            uint32 index = 0;
            return root->addPrm(&index, parent.c_str(), uint32(parent.size()), name.c_str(), kElements,
                                MMS::MMS_TYPE_U32, nullptr, nullptr, &def, nullptr, nullptr, nullptr, 0, 1, 0,
                                nullptr, 0);
        };
        auto addCollection = [&](std::string const& parent, std::string const& name) {
            uint32 index = 0;
            return root->addCollection(&index, parent.c_str(), uint32(parent.size()), name.c_str(), 1);
        };
        for (uint32 i = 0; i < kSiblings && rc == MMS::MMS_OK; ++i) {
            std::string const c = "c" + std::to_string(i);
            rc = addCollection("", c);
            if (rc == MMS::MMS_OK && i + 1 < kSiblings) {
                rc = addPrm(c, "p");
            }
        }
        for (uint32 i = 0; i < kSiblings && rc == MMS::MMS_OK; ++i) {
            std::string const d = "d" + std::to_string(i);
            rc = addCollection("c49", d);
            if (rc == MMS::MMS_OK && i + 1 < kSiblings) {
                rc = addPrm("c49/" + d, "p");
            }
        }
        for (uint32 i = 0; i < kSiblings && rc == MMS::MMS_OK; ++i) {
            rc = addPrm("c49/d49", "p" + std::to_string(i));
        }
        if (rc == MMS::MMS_OK) {
            rc = root->finishBuild(1);
        }
        if (rc == MMS::MMS_OK) {
            rc = root->subscribe(0, kSubscriber, 1, 0, 0);
        }
        // Child 49 at each level leads to c49, d49 and p49, and the channels pick element 3 of
        // p49's 94. kLeaf and kLeafChannels must name the same element, or the checks for 1234
        // fail.
        uint32 const idx[3] = {49, 49, 49};
        uint32 const ch[3] = {0, 0, 3};
        if (rc == MMS::MMS_OK) {
            rc = root->setPrmFast(HVariant(1234u), idx, ch, 3, 0, 0, 0, 0, 0, nullptr, 0, nullptr);
        }
        uint32 size = 0;
        // Tests for failure rather than for MMS_OK, so a write that reports some other non-failing
        // status still goes on to the export.
        if (!MMS::mmsFailed(rc)) {
            rc = root->getExportDataSizeFast(&size, nullptr, 0, 0);
        }
        if (rc == MMS::MMS_OK) {
            blob.resize(size);
            uint32 written = 0;
            rc = root->exportDataFast(blob.data(), &written, nullptr, size, nullptr, 0, 0, 0, 0, 0,
                                      kSubscriber);
        }
        if (rc != MMS::MMS_OK) {
            root.reset();
        }
    }
};

uint32 const kLeaf[3] = {49, 49, 49};
uint32 const kLeafChannels[3] = {0, 0, 3};

void BM_AccessorGetPrmFastDepth3(benchmark::State& state) {
    AccessorTree t;
    if (t.root == nullptr) {
        state.SkipWithError("tree");
        return;
    }
    HVariant value;
    for (auto _ : state) {
        uint32 const rc = MMS::DataAccessor::getPrmFast(&value, t.blob.data(), uint32(t.blob.size()), nullptr,
                                                        kLeaf, kLeafChannels, 3);
        benchmark::DoNotOptimize(rc);
    }
    state.counters["blob"] = double(t.blob.size());
    // The loop does not look at the return code, so a read that failed would show up here as a
    // value other than 1234.
    if (value.toUInt32() != 1234u) {
        state.SkipWithError("value");
    }
}
BENCHMARK(BM_AccessorGetPrmFastDepth3);

void BM_AccessorBaselineRootGetPrmFast(benchmark::State& state) {
    AccessorTree t;
    if (t.root == nullptr) {
        state.SkipWithError("tree");
        return;
    }
    HVariant value;
    for (auto _ : state) {
        uint32 const rc = t.root->getPrmFast(&value, nullptr, kLeaf, kLeafChannels, 3, 0, kSubscriber);
        benchmark::DoNotOptimize(rc);
    }
    if (value.toUInt32() != 1234u) {
        state.SkipWithError("value");
    }
}
BENCHMARK(BM_AccessorBaselineRootGetPrmFast);

void BM_FilterOrFilters(benchmark::State& state) {
    AccessorTree t;
    if (t.root == nullptr) {
        state.SkipWithError("tree");
        return;
    }
    std::vector<uint8> a = t.blob, b = t.blob;
    (void)MMS::FilterDataModifier::allSet(b.data(), uint32(b.size()), nullptr);
    for (auto _ : state) {
        uint32 const rc =
            MMS::FilterDataModifier::orFilters(a.data(), uint32(a.size()), b.data(), uint32(b.size()));
        benchmark::DoNotOptimize(rc);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(t.blob.size()));
}
BENCHMARK(BM_FilterOrFilters);

void BM_FilterBaselineByteOr(benchmark::State& state) {
    AccessorTree t;
    if (t.root == nullptr) {
        state.SkipWithError("tree");
        return;
    }
    uint32 tags = 0;
    // The u32 at offset 80 is the size of the tag area that follows the 88-byte header, so with
    // 1000 bytes of tags the data would start at 1088. The blob must be at least that long, or the
    // unsigned subtraction below wraps to a huge count.
    std::memcpy(&tags, t.blob.data() + 80, 4);
    size_t const start = 88 + size_t(tags);
    size_t const bytes = t.blob.size() - start;
    std::vector<uint8> a = t.blob, b = t.blob;
    std::memset(b.data() + start, 0xFF, bytes);
    for (auto _ : state) {
        uint8* d = a.data() + start;
        uint8 const* s = b.data() + start;
        for (size_t i = 0; i < bytes; ++i) {
            d[i] = uint8(d[i] | s[i]);
        }
        benchmark::ClobberMemory();
    }
    // Counts the whole blob, as BM_FilterOrFilters does, so that the two rates compare directly
    // although this loop skips the header and tags.
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(t.blob.size()));
}
BENCHMARK(BM_FilterBaselineByteOr);

} // namespace
