// The device control thread's reaction to changed parameters: one collection pass over a burst of
// changed "Component" elements (an object's three coordinates per change, as an editor moving 64
// objects sends them every 10 ms) with the thread's real hook and collaborators (the parameter-set
// facade without a running fade, no link group, logic control off, no external-event session, no
// trace). Baseline: the same pass of a subscriber whose hook only counts and makes one checked
// write of the same element into "ComponentFT". Both subscribe to the same databases and are fed
// the same burst; per change is reported, and the share of a core that 20,000 changes a second
// would take. Also the 50 ms fade tick with no fade running.
#include "devicecontrol_BasaltDeviceControlThread.h"
#include "info_BasaltProductInfo.h"
#include "kestrel_AudioComponentCollection.h"
#include "oswrap.h"
#include "pdb_ParameterDBCollection.h"
#include "prmset_ParameterSetFacade.h"
#include "tms_ThreadRepository.h"

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

constexpr uint32 kObjectUid = 7;
constexpr uint32 kComponentDb = 10;
constexpr uint32 kFadeTimeDb = 11;

// The device control thread with its collection pass of one database open to the benchmark.
class DeviceControl : public BASALT::BasaltDeviceControlThread {
public:
    uint32 collect(PDB::IParameterDB& db) { return collectChangedParameters(db); }
};

// The baseline subscriber: counts and writes the element into the fade copy.
class Counter : public BASALT::BasaltAppThread {
public:
    Counter() : BASALT::BasaltAppThread(5) {}
    uint32 onFoundChangedParameter(PDB::IParameterDB& db, unsigned int c, unsigned int a, unsigned int x,
                                   unsigned int y, unsigned int) override {
        ++count;
        HVariant v;
        (void)db.getVariant(v, c, a, x, y, nullptr, 0);
        (void)PDB::gPDBCollection[kFadeTimeDb].setVariant(m_ftComponent, a, x, y, v, 255);
        return 0;
    }
    uint32 collect(PDB::IParameterDB& db) { return collectChangedParameters(db); }
    void bind() {
        m_ftComponent = PDB::gPDBCollection[kFadeTimeDb].getComponentIndex(PDB::UniqId(kObjectUid));
    }
    uint64_t count = 0;

private:
    unsigned int m_ftComponent = 0;
};

// One process-wide set-up: the databases as the thread makes them at start, the object component
// from the shipped library, both subscribers registered.
struct World {
    DeviceControl dc;
    Counter counter;
    PDB::AddressId position;
    bool ok = false;

    World() {
        char pattern[] = "/tmp/bench_devicecontrol_changes_XXXXXX";
        const char* dir = mkdtemp(pattern);
        if (dir == nullptr || oswrap_init() != 0 || TMS::createThreadRepository() != 0 || chdir(dir) != 0)
            return;
        std::ofstream(std::string(dir) + "/SystemSetting.ini")
            << "[Setting]\nSystemDataPath=" << VELUM_SYSTEM_DATA
            << "\n[ProductInfo]\nApplicationType=EDITOR\n";
        if (BASALT::BasaltProductInfo::getInstance().initialize(dir) != 0)
            return;
        (void)dc.onInitialize(TMS::AbstractMessage::getNullDataMap());
        if (KESTREL::AudioComponentCollection::singleton().addComponent("Velum", 1, kObjectUid, 128, 64) != 0)
            return;
        (void)dc.registerSubscribeId(0, PDB::SubscribeAttr(0));
        (void)counter.registerSubscribeId(1, PDB::SubscribeAttr(0));
        counter.bind();
        PDB::IParameterDB& component = PDB::gPDBCollection[kComponentDb];
        position = component.getAddressId(PDB::UniqId(kObjectUid), "OBA/Object/PhysicalPosition@xyz@x");
        ok = position.isCached() && !dc.logicControlEnabled();
        // Nothing of the set-up is left to collect.
        for (uint32 i = 0; i < PDB::gPDBCollection.size(); ++i)
            if (PDB::gPDBCollection[i].isValid()) {
                (void)dc.collect(PDB::gPDBCollection[i]);
                (void)counter.collect(PDB::gPDBCollection[i]);
            }
    }
};

World& world() {
    static World w;
    return w;
}

// A burst: objects × three coordinates, every value new.
void writeBurst(uint32 objects, uint32 round) {
    PDB::IParameterDB& component = PDB::gPDBCollection[kComponentDb];
    const PDB::AddressId& x = world().position;
    for (uint32 o = 0; o < objects; ++o)
        for (uint32 axis = 0; axis < 3; ++axis)
            (void)component.setVariant(x.componentIndex(), x.addressIndex() + axis, o, 0,
                                       HVariant(static_cast<int32>((round + o + axis) % 1000)), 255);
}

template <typename Subscriber> void collectBurst(benchmark::State& state, Subscriber& subscriber) {
    World& w = world();
    if (!w.ok) {
        state.SkipWithError("set-up failed");
        return;
    }
    const uint32 objects = static_cast<uint32>(state.range(0));
    PDB::IParameterDB& component = PDB::gPDBCollection[kComponentDb];
    uint32 round = 0;
    for (auto _ : state) {
        state.PauseTiming();
        writeBurst(objects, ++round);
        state.ResumeTiming();
        (void)subscriber.collect(component);
    }
    // The other subscriber's marks of this run are dropped unread.
    if (static_cast<void*>(&subscriber) == static_cast<void*>(&w.dc))
        (void)w.counter.collect(component);
    else
        (void)w.dc.collect(component);
    const double changes = static_cast<double>(state.iterations()) * objects * 3;
    state.counters["per_change"] =
        benchmark::Counter(changes, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    // The share of a core, in percent, that 20,000 changes a second take: 100 * 20000 * time per change.
    state.counters["core_pct_at_20k"] =
        benchmark::Counter(changes / 2e6, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_DeviceControlReaction(benchmark::State& state) {
    collectBurst(state, world().dc);
}
void BM_Baseline_CountAndFadeCopyWrite(benchmark::State& state) {
    collectBurst(state, world().counter);
}

void BM_FadeTickWithoutFade(benchmark::State& state) {
    if (!world().ok) {
        state.SkipWithError("set-up failed");
        return;
    }
    PRMSET::ParameterSetFacade& facade = PRMSET::ParameterSetFacade::getInstance();
    for (auto _ : state)
        benchmark::DoNotOptimize(facade.runFading());
    // The share of a core, in percent, that 20 ticks a second take.
    state.counters["core_pct_at_20Hz"] =
        benchmark::Counter(static_cast<double>(state.iterations()) / 2000.0,
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// 64 objects, three coordinates each: one editor tick. The two rows of one size alternate so that
// a drifting machine reaches both alike.
BENCHMARK(BM_DeviceControlReaction)->Arg(64)->Arg(8)->Repetitions(5)->ReportAggregatesOnly(false);
BENCHMARK(BM_Baseline_CountAndFadeCopyWrite)->Arg(64)->Arg(8)->Repetitions(5)->ReportAggregatesOnly(false);
BENCHMARK(BM_FadeTickWithoutFade);

} // namespace

BENCHMARK_MAIN();
