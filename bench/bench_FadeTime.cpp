// The fade engine: a tick over N fading SINT32 elements against writing the same elements into the
// shadow (the write path's floor), mirroring one change against one write, and the start of a
// whole-component item over the object-component-shaped type.
#include "bench_PDB_objectType.h"
#include "expr_DefaultExpression.h"
#include "expr_ExpressionCollection.h"
#include "fadetime_FadeTimeExecutor.h"
#include "fadetime_LinearFadingItem.h"
#include "fadetime_testclock.h"
#include "pdb_Mutex.h"
#include "pdb_ParameterDBCollection.h"

#include <benchmark/benchmark.h>

#include <chrono>

namespace {

using namespace PDB;

uint32 gNow = 0;
uint32 benchClock() { return gNow; }

void registerFadeType() {
    static bool const done = [] {
        ComponentInfo t;
        (void)t.initialize("BenchFade", 1, 1, 1, 200, 200, "X", "Y", nullptr);
        ParamAttr const attr(ParamAttr::RECALLABLE | ParamAttr::FADING_TARGET, 0);
        (void)t.addAddressSINT32("Level", ParameterInfo::PATTERN_MULTIPLE | 1, ParameterInfo::PATTERN_MULTIPLE | 1,
                                 nullptr, nullptr, 0, 100, 0, 0, 1, 1, attr, nullptr, "", nullptr);
        (void)getComponentInfoRepository().addComponentInfo(t);
        return true;
    }();
    (void)done;
}

// The pair (10, 11) with one component of typeName at (nx, ny), the executor set up on it.
struct Pair {
    ReadWriteMutex shared;
    ReadWriteMutex fadeLock;
    Expression::DefaultExpression rule{30, 330};
    Expression::ExpressionCollection rules;
    FADETIME::FadeTimeExecutor executor;

    Pair(char const* typeName, uint32 nx, uint32 ny, uint32 uid) {
        fadetime_detail::clock.store(benchClock);
        (void)createPDB(10, "Component", &shared, 0);
        (void)createPDB(11, "ComponentFT", &fadeLock, 0);
        (void)gPDBCollection[10].addComponent(UniqId(uid), typeName, 1, nx, ny, 0);
        (void)gPDBCollection[11].addComponent(UniqId(uid), typeName, 1, nx, ny, 0);
        (void)rules.add(0, rule);
        (void)executor.initialize({{10, 11}}, SnapshotContentsList(), rules);
    }
    ~Pair() {
        (void)executor.finalize();
        (void)destroyPDB(10);
        (void)destroyPDB(11);
        (void)gPDBCollection.clear();
        fadetime_detail::clock.store(nullptr);
    }
    IParameterDB& original() { return gPDBCollection[10]; }
    IParameterDB& shadow() { return gPDBCollection[11]; }
};

struct Shape {
    uint32 nx, ny;
};
Shape shapeOf(int64_t elements) {
    switch (elements) {
        case 100: return {10, 10};
        case 1000: return {40, 25};
        default: return {154, 150};
    }
}

void fillAll(IParameterDB& db, uint32 nx, uint32 ny, int value) {
    for (uint32 x = 0; x < nx; ++x) {
        for (uint32 y = 0; y < ny; ++y) (void)db.setSInt32(0, 0, x, y, value, 255);
    }
}

// One step per tick: a fade over 100 steps with the clock moved a hundredth of it per tick.
void BM_FadeTick(benchmark::State& state) {
    registerFadeType();
    Shape const s = shapeOf(state.range(0));
    Pair p("BenchFade", s.nx, s.ny, 1);
    SnapshotContentsList list;
    (void)list.addComponent(p.original(), UniqId(1));
    constexpr uint32 kFade = 100000;
    (void)p.executor.requestAddData<FADETIME::LinearFadingItem>("b", list, 0, kFade);
    int target = 100;
    auto restart = [&] {
        fillAll(p.original(), s.nx, s.ny, target);
        gNow = 1000;
        (void)p.executor.onRecalled("b", 255);
        target = 100 - target;
    };
    restart();
    double maxTick = 0;
    for (auto _ : state) {
        gNow += kFade / 100;
        auto const t0 = std::chrono::steady_clock::now();
        (void)p.executor.onTimer();
        double const took = std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - t0).count();
        maxTick = std::max(maxTick, took);
        if (p.executor.getState("b") == 0) {
            state.PauseTiming();
            restart();
            state.ResumeTiming();
        }
    }
    state.SetItemsProcessed(state.iterations() * int64_t(s.nx) * s.ny);
    state.counters["max_tick_us"] = maxTick;
}
BENCHMARK(BM_FadeTick)->Arg(100)->Arg(1000)->Arg(23100);

// The floor: the same elements written into the shadow under its write lock, one step apart.
void BM_FadeTick_Floor_SetSInt32(benchmark::State& state) {
    registerFadeType();
    Shape const s = shapeOf(state.range(0));
    Pair p("BenchFade", s.nx, s.ny, 1);
    int value = 0;
    int dir = 1;
    for (auto _ : state) {
        (void)p.shadow().writeLock();
        for (uint32 x = 0; x < s.nx; ++x) {
            for (uint32 y = 0; y < s.ny; ++y) (void)p.shadow().setSInt32(0, 0, x, y, value, 240);
        }
        (void)p.shadow().writeUnlock();
        if (value == 100) dir = -1;
        if (value == 0) dir = 1;
        value += dir;
    }
    state.SetItemsProcessed(state.iterations() * int64_t(s.nx) * s.ny);
}
BENCHMARK(BM_FadeTick_Floor_SetSInt32)->Arg(100)->Arg(1000)->Arg(23100);

// A change of the shadow mirrored into the original.
void BM_MirrorOneChange(benchmark::State& state) {
    registerFadeType();
    Pair p("BenchFade", 10, 10, 1);
    int value = 0;
    for (auto _ : state) {
        (void)p.shadow().setSInt32(0, 0, 3, 3, value, 7);
        (void)p.executor.onFoundChangedParameter(p.shadow(), 0, 0, 3, 3);
        value = (value + 1) % 100;
    }
}
BENCHMARK(BM_MirrorOneChange);

// The baseline: the change itself plus one setVariant into the original.
void BM_MirrorOneChange_Floor_SetVariant(benchmark::State& state) {
    registerFadeType();
    Pair p("BenchFade", 10, 10, 1);
    int value = 0;
    for (auto _ : state) {
        (void)p.shadow().setSInt32(0, 0, 3, 3, value, 7);
        (void)p.original().setVariant(0, 0, 3, 3, HVariant(value), 241);
        value = (value + 1) % 100;
    }
}
BENCHMARK(BM_MirrorOneChange_Floor_SetVariant);

// A whole-component linear item over the object-shaped type: nothing fades there, so every
// address is copied into the shadow at once.
void BM_RecallObjectComponent(benchmark::State& state) {
    (void)bench_pdb::objectType();
    Pair p("BenchObject", bench_pdb::kObjects, bench_pdb::kOutputs, 7);
    SnapshotContentsList list;
    (void)list.addComponent(p.original(), UniqId(7));
    (void)p.executor.requestAddData<FADETIME::LinearFadingItem>("o", list, 0, 1000);
    for (auto _ : state) (void)p.executor.onRecalled("o", 255);
}
BENCHMARK(BM_RecallObjectComponent)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
