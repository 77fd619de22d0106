// Checked parameter writes and reads against the same work written inline on plain arrays.
#include "hlib_HVariant.h"
#include "mms_DirtyFlagHolder.h"
#include "mms_HVariantWrapper.h"
#include "mms_Parameter.h"
#include "mms_TaskItemList.h"
#include "mms_TestSharedMemory.h"
#include "mms_Utility.h"
#include "pdb_ParameterArray.h"
#include "pdb_ParameterDBNULL.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

namespace {

using namespace MMS;

// Compares one parameter's checked write and read with hand-written loops and with the database's
// own write. Bench sets up a u16 parameter, its data pool, its factor bytes and a list of
// subscribers, so that setPrm and getPrm can be called without a root. The inline write baseline
// goes through its steps on local arrays, and the argument of both write benchmarks is the number
// of subscribers.
constexpr uint32 kCount = 16;
constexpr uint32 kDirtyBytes = 64;

// A u16 parameter with minimum, maximum and step in a data pool, marked for n subscribers.
struct Bench {
    // The factors get one byte per dirty bit, 64 * 8 = 512. param starts as the placeholder given
    // at its declaration and is replaced in the body once the limits exist.
    explicit Bench(uint32 subscribers) : mem(1 << 20, false), pool(256, 0), factors(kDirtyBytes * 8, 0) {
        HVariant const min(10u), max(60000u), def(10u), step(5u);
        uint32 rc = 0;
        param = Parameter(&rc, "gain", kCount, MMS_TYPE_U16, &min, &max, &def, &step, nullptr, 0, 0, 1, 0, 0, 0);
        uint32 d = 0, di = 0, s = 0, t = 0, sc = 0, b = 0;
        (void)param.setMemAddrInfo(&d, &di, &s, &t, &sc, &b);
        (void)list.createMemoryArea(&mem);
        (void)list.setDirtySize(kDirtyBytes);
        (void)list.setImportFlagSize(4);
        // Ids run from 1 up to and including subscribers, so Arg(1) gives id 1 and Arg(8) gives
        // ids 1 to 8. The list's memory and sizes are set before the first append.
        for (uint32 id = 1; id <= subscribers; ++id) {
            (void)list.append(&mem, 0, id, 1, 0, 0);
        }
    }
    // Clearing the list needs mem, which is still alive here because members are destroyed after
    // the destructor body.
    ~Bench() { (void)list.clear(&mem); }
    MMS_test::TestSharedMemory mem;
    TaskItemList list;
    Parameter param{nullptr, "x", 1, MMS_TYPE_U8, nullptr, nullptr, nullptr, nullptr, nullptr, 0, 0, 1, 0, 0, 0};
    std::vector<uint8> pool;
    std::vector<uint8> factors;
};

void BM_ParameterSetPrm(benchmark::State& state) {
    Bench bench(uint32(state.range(0)));
    DirtyFlagHolder holder(&bench.list, uint8(1), 1u);
    HVariant const values[2] = {HVariant(1003u), HVariant(2007u)};
    uint32 channel[1] = {3};
    uint32 index[1] = {0};
    T_FAST_ADDRESS const addr{index, channel, 1};
    uint32 i = 0;
    for (auto _ : state) {
        uint32 const rc = bench.param.setPrm(nullptr, values[i & 1], &addr, 1, 7, 0, nullptr, bench.pool.data(),
                                             &holder, 0, bench.factors.data(), nullptr, 0);
        benchmark::DoNotOptimize(rc);
        ++i;
    }
}
BENCHMARK(BM_ParameterSetPrm)->Arg(1)->Arg(8);

// The same work on plain arrays: clamp, round, compare, store, one bit per subscriber, the factor.
void BM_InlineSetBaseline(benchmark::State& state) {
    uint32 const subscribers = uint32(state.range(0));
    std::vector<uint8> pool(256, 0);
    std::vector<uint8> factors(kDirtyBytes * 8, 0);
    std::vector<std::vector<uint8>> dirty(subscribers, std::vector<uint8>(kDirtyBytes, 0));
    uint32 const values[2] = {1003u, 2007u};
    // Limits and step come from data, as the node's do: no constant folding of the division.
    uint32 min = 10, max = 60000, origin = 10, step = 5, channel = 3;
    benchmark::DoNotOptimize(min);
    benchmark::DoNotOptimize(max);
    benchmark::DoNotOptimize(origin);
    benchmark::DoNotOptimize(step);
    benchmark::DoNotOptimize(channel);
    uint32 i = 0;
    for (auto _ : state) {
        uint32 v = values[i & 1];
        benchmark::DoNotOptimize(v);
        uint32 rc = 0;
        if (v > max) {
            v = max;
            rc = 0x200;
        } else if (v < min) {
            v = min;
            rc = 0x200;
        } else {
            // With origin 10 and step 5, 1003 gives 993 % 5 = 3 and becomes 1000, while 2007 gives
            // 1997 % 5 = 2 and becomes 2005. In this branch v is at least min, which equals
            // origin, so the subtraction cannot wrap.
            uint32 const r = (v - origin) % step;
            if (r != 0) {
                v -= r;
                rc = 0x200;
            }
        }
        // The clamp has kept v at or below 60000, so the cast to 16 bits loses nothing.
        uint16 const next = uint16(v);
        uint16 stored;
        std::memcpy(&stored, pool.data() + channel * 2, 2);
        if (stored != next) {
            std::memcpy(pool.data() + channel * 2, &next, 2);
            for (auto& area : dirty) {
                // Bits count from the top of a byte: channel 3 sets 0x80 >> 3 = 0x10 in byte 0 of
                // each subscriber's area.
                area[channel >> 3] |= uint8(0x80u >> (channel & 7u));
            }
            factors[channel] = 7;
            rc |= 0x100;
        }
        benchmark::DoNotOptimize(rc);
        benchmark::ClobberMemory();
        ++i;
    }
}
BENCHMARK(BM_InlineSetBaseline)->Arg(1)->Arg(8);

// The database's checked write of the same kind of element: a u16 with the same limits, both
// values outside them so every write clamps and changes the element.
void BM_PdbSetVariantClampedU16(benchmark::State& state) {
    PDB::ParameterInfo info;
    info.setName("gain");
    info.setType(PDB::PDB_TYPE_UINT16);
    info.setItemSize(2);
    info.setSize(kCount, 1);
    info.setMinValue(HVariant(10u));
    info.setMaxValue(HVariant(60000u));
    info.setDefaultValue(HVariant(10u));
    info.setStepValue(HVariant(5u));
    PDB::ParameterArray a;
    if (a.initialize(PDB::ParameterDBNULL::getNullObject(), 0, 0, info, nullptr, nullptr, 0) != 0) {
        state.SkipWithError("initialize");
        return;
    }
    // The limits turn 70000 into 60000 and 2 into 10, so the element alternates between those two.
    // 70000 does not even fit a u16: cut to 16 bits before the check it would be 4464, inside the
    // limits.
    HVariant const values[2] = {HVariant(70000u), HVariant(2u)};
    uint32 i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(a.setVariant(3, 0, values[i & 1], 7));
        ++i;
    }
}
BENCHMARK(BM_PdbSetVariantClampedU16);

void BM_ParameterGetPrm(benchmark::State& state) {
    Bench bench(1);
    uint32 channel[1] = {3};
    uint32 index[1] = {0};
    T_FAST_ADDRESS const addr{index, channel, 1};
    HVariant out;
    for (auto _ : state) {
        HVariantWrapper w(&out, nullptr, 0);
        uint32 const rc =
            bench.param.getPrm(&w, nullptr, &addr, 1, 0, bench.pool.data(), nullptr, 0, bench.factors.data());
        benchmark::DoNotOptimize(rc);
        benchmark::DoNotOptimize(out);
    }
}
BENCHMARK(BM_ParameterGetPrm);

void BM_PlainGetBaseline(benchmark::State& state) {
    std::vector<uint8> pool(256, 0);
    HVariant out;
    for (auto _ : state) {
        uint16 v;
        // Offset 6 is element 3 of an array of two-byte values, the same channel that
        // BM_ParameterGetPrm reads.
        std::memcpy(&v, pool.data() + 6, 2);
        out = HVariant(static_cast<unsigned short>(v));
        benchmark::DoNotOptimize(out);
        // Makes the compiler assume the pool may have changed, so the value is loaded again on
        // each pass.
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_PlainGetBaseline);

} // namespace
