// A whole-root import of 1,000 parameters (64 KiB of data) of the same structure with 1 % or
// 100 % of the elements changed, against memcmp plus memcpy of the data area; and the root's
// export against memcpy of tags and data plus the MD5 of the tags.
#include "hlib_HVariant.h"
#include "hlib_md5.h"
#include "mms_Result.h"
#include "mms_Root.h"
#include "mms_TestSharedMemory.h"
#include "mms_Utility.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

namespace {

// Times moving a whole root's contents in and out as one blob. BenchRoot builds the parameters in
// test memory, and its helpers export everything or overwrite a regular selection of elements. The
// import benchmark exports one root before and after such a change, then feeds the two blobs in
// turn to a second root of the same structure, so that each import finds the same elements to
// change. The baselines do bare copying, comparing and hashing on blobs from the same helper.
constexpr uint32 kSubscriber = 5;
constexpr uint32 kCollections = 10;
constexpr uint32 kPerCollection = 100;
// In all 10 * 100 * 16 = 16,000 elements, or 64,000 bytes of data.
constexpr uint32 kElements = 16;  // u32 elements per parameter: 64 bytes

struct BenchRoot {
    // Declared before the wrappers and the root, so that on destruction the root goes first and
    // its memory last.
    MMS_test::TestSharedMemory treeMem, dataMem, taskMem;
    MMS::SharedMemWrapper tree{&treeMem}, data{&dataMem}, task{&taskMem};
    std::unique_ptr<MMS::Root> root;

    BenchRoot() {
        uint32 rc = 1;
        root = std::make_unique<MMS::Root>(&rc, &tree, &data, &task, "Bench", kCollections + 1,
                                           kCollections * kPerCollection, 1024);
        HVariant const def(0u);
        for (uint32 c = 0; c < kCollections && rc == MMS::MMS_OK; ++c) {
            char name[8];
            std::snprintf(name, sizeof name, "C%u", c);
            uint32 index = 0;
            rc = root->addCollection(&index, "", 0, name, 1);
            for (uint32 p = 0; p < kPerCollection && rc == MMS::MMS_OK; ++p) {
                char prm[8];
                std::snprintf(prm, sizeof prm, "p%u", p);
                rc = root->addPrm(&index, name, uint32(std::strlen(name)), prm, kElements, MMS::MMS_TYPE_U32,
                                  nullptr, nullptr, &def, nullptr, nullptr, nullptr, 0, 1, 0, nullptr, 0);
            }
        }
        if (rc == MMS::MMS_OK) {
            rc = root->finishBuild(1);
        }
        if (rc == MMS::MMS_OK) {
            rc = root->subscribe(0, kSubscriber, 1, 0, 0);
        }
        // An empty root is the sign of a failed setup. exportAll and setEvery dereference it, so a
        // caller must test it for null first.
        if (rc != MMS::MMS_OK) {
            root.reset();
        }
    }
    std::vector<uint8> exportAll() {
        uint32 size = 0;
        (void)root->getExportDataSizeFast(&size, nullptr, 0, 0);
        std::vector<uint8> blob(size);
        uint32 written = 0;
        (void)root->exportDataFast(blob.data(), &written, nullptr, size, nullptr, 0, 0, 0, 0, 0, kSubscriber);
        return blob;
    }
    // Every step-th element set to value.
    void setEvery(uint32 step, uint32 value) {
        // n runs on across parameters and collections, so elements are picked by their position in
        // the whole root. Step 100 hits 0, 100, 200 and so on, 160 of 16,000 or 1 %. Position 100
        // is c 0, p 6, e 4, since 6 * 16 + 4 = 100. A step of 0 would divide by zero.
        uint32 n = 0;
        for (uint32 c = 0; c < kCollections; ++c) {
            for (uint32 p = 0; p < kPerCollection; ++p) {
                for (uint32 e = 0; e < kElements; ++e, ++n) {
                    if (n % step == 0) {
                        uint32 const idx[2] = {c, p};
                        uint32 const ch[2] = {0, e};
                        (void)root->setPrmFast(HVariant(value), idx, ch, 2, 0, 0, 0, 0, 0, nullptr, 0, nullptr);
                    }
                }
            }
        }
    }
};

// Arg: percent of elements that differ between the two blobs imported in turn.
void BM_RootImportSameStructure(benchmark::State& state) {
    BenchRoot source;
    if (source.root == nullptr) {
        state.SkipWithError("root");
        return;
    }
    std::vector<uint8> const base = source.exportAll();
    // Only 100 selects every element; any other argument gives step 100 and so 1 %. The 7 differs
    // from the default 0, so a selected element really changes.
    source.setEvery(state.range(0) == 100 ? 1 : 100, 7);
    std::vector<uint8> const changed = source.exportAll();
    BenchRoot target;
    std::vector<uint8> a = base, b = changed;
    for (auto _ : state) {
        // The target starts out with the same values as base, so the changed blob goes in first.
        // Base then puts the old values back, and the next pass meets the same differences.
        uint32 const r1 = target.root->importDataFast(b.data(), uint32(b.size()), nullptr, 0, nullptr, nullptr, 0,
                                                      1, 1, 0, 0, nullptr, 0, nullptr);
        uint32 const r2 = target.root->importDataFast(a.data(), uint32(a.size()), nullptr, 0, nullptr, nullptr, 0,
                                                      1, 1, 0, 0, nullptr, 0, nullptr);
        benchmark::DoNotOptimize(r1 + r2);
    }
    state.SetItemsProcessed(state.iterations() * 2);
}
BENCHMARK(BM_RootImportSameStructure)->Arg(1)->Arg(100);

void BM_RootImportBaselineMemcmpMemcpy(benchmark::State& state) {
    BenchRoot source;
    if (source.root == nullptr) {
        state.SkipWithError("root");
        return;
    }
    std::vector<uint8> const a = source.exportAll();
    source.setEvery(state.range(0) == 100 ? 1 : 100, 7);
    std::vector<uint8> const b = source.exportAll();
    uint32 tags = 0;
    // Offset 80 holds the size of the tag area, which starts at 88 with the data right behind it.
    // With 2000 bytes of tags the data would start at 2088.
    std::memcpy(&tags, a.data() + 80, 4);
    size_t const start = 88 + size_t(tags);
    size_t const bytes = a.size() - start;
    std::vector<uint8> pool(bytes);
    for (auto _ : state) {
        for (std::vector<uint8> const* blob : {&b, &a}) {
            int const same = std::memcmp(pool.data(), blob->data() + start, bytes);
            benchmark::DoNotOptimize(same);
            // The copy runs whatever memcmp returned, so its cost is the same for both arguments.
            std::memcpy(pool.data(), blob->data() + start, bytes);
            benchmark::ClobberMemory();
        }
    }
    state.SetItemsProcessed(state.iterations() * 2);
}
BENCHMARK(BM_RootImportBaselineMemcmpMemcpy)->Arg(1)->Arg(100);

void BM_RootExport(benchmark::State& state) {
    BenchRoot source;
    if (source.root == nullptr) {
        state.SkipWithError("root");
        return;
    }
    uint32 size = 0;
    (void)source.root->getExportDataSizeFast(&size, nullptr, 0, 0);
    // Sized once before timing, since nothing in the loop alters the root's structure and one
    // buffer serves each pass.
    std::vector<uint8> blob(size);
    for (auto _ : state) {
        uint32 written = 0;
        uint32 const rc = source.root->exportDataFast(blob.data(), &written, nullptr, size, nullptr, 0, 0, 0, 0, 0,
                                                      kSubscriber);
        benchmark::DoNotOptimize(rc);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_RootExport);

void BM_RootExportBaselineMemcpyMd5(benchmark::State& state) {
    BenchRoot source;
    if (source.root == nullptr) {
        state.SkipWithError("root");
        return;
    }
    std::vector<uint8> const blob = source.exportAll();
    uint32 tags = 0;
    std::memcpy(&tags, blob.data() + 80, 4);
    std::vector<uint8> out(blob.size());
    for (auto _ : state) {
        // Leaves out the 88 header bytes and copies tags and data in one go.
        std::memcpy(out.data() + 88, blob.data() + 88, blob.size() - 88);
        T_MD5_CTX ctx;
        uint8 digest[16];
        hlib_MD5Init(&ctx);
        // Hashes the copied tags, from byte 88 up to 88 + tags, and not the data after them.
        hlib_MD5Update(&ctx, out.data() + 88, tags);
        hlib_MD5Final(digest, &ctx);
        benchmark::DoNotOptimize(digest);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_RootExportBaselineMemcpyMd5);

} // namespace
