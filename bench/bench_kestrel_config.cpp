// The manager accessor's copy against the database it mirrors: reads with and without a writer
// on the database, reflecting one change, and building an accessor for the object component.
#include "kestrel_AudioComponentDLLRepository.h"
#include "kestrel_Config.h"
#include "kestrel_KRVDManagerAccessor.h"
#include "pdb_Mutex.h"
#include "pdb_ParameterDBCollection.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <string>
#include <thread>

namespace {

constexpr uint32 kUniq = 1;
constexpr uint32 kX = 5;

// "Component" and "ComponentFT" holding the 128 x 64 object component, made once.
struct Databases {
    PDB::ReadWriteMutex lock;
    PDB::ReadWriteMutex lockFT;
    uint32 component = 0;
    uint32 level = 0; // "OBA/Object/Fader/Level", one signed value per object

    Databases() {
        // The plug-in's own folder of the build tree, which holds only the plug-in.
        std::string const path = VELUM_1_MODULE_PATH;
        std::string const folder = path.substr(0, path.rfind('/') + 1);
        if (KESTREL::AudioComponentDLLRepository::singleton().initialize(folder.c_str()) != 0)
            std::abort();
        if (PDB::createPDB(KESTREL::kComponentPDBInstance, "Component", &lock, 0) != 0 ||
            PDB::createPDB(KESTREL::kComponentFTPDBInstance, "ComponentFT", &lockFT, 0) != 0 ||
            KESTREL::createComponentParameterDB(kUniq, "Velum", 1, 128, 64, 0) != 0)
            std::abort();
        component = db().getComponentIndex(PDB::UniqId(kUniq));
        level = db().getAddressIndex(PDB::UniqId(kUniq), "OBA/Object/Fader/Level");
        if (level == 0xFFFFFFFFu || db().setSInt32(component, level, kX, 0, -600, 255) != 0)
            std::abort();
    }
    static PDB::IParameterDB& db() { return PDB::gPDBCollection[KESTREL::kComponentPDBInstance]; }
};

Databases& databases() {
    static Databases d;
    return d;
}

// Writes the measured element over and over until stopped.
class Writer {
public:
    explicit Writer(bool run) {
        if (run)
            m_thread = std::thread([this] {
                Databases& d = databases();
                for (int v = 0; !m_stop.load(std::memory_order_relaxed); ++v)
                    (void)Databases::db().setSInt32(d.component, d.level, kX, 0, -(v & 1023), 255);
            });
    }
    ~Writer() {
        m_stop = true;
        if (m_thread.joinable())
            m_thread.join();
    }

private:
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

struct Accessor {
    PARRAY::ArrayAccessorForServer coef, raw, current, hold;
    KESTREL::KRVDManagerAccessor accessor;
    Accessor() {
        if (accessor.initialize(kUniq, 128, 64, coef, raw, current, hold, Databases::db()) != 0)
            std::abort();
    }
};

void BM_AccessorGetParamSInt32(benchmark::State& state) {
    Databases& d = databases();
    Accessor a;
    Writer writer(state.range(0) != 0);
    for (auto _ : state)
        benchmark::DoNotOptimize(a.accessor.getParamSInt32(d.level, kX, 0));
}
BENCHMARK(BM_AccessorGetParamSInt32)->ArgName("writer")->Arg(0)->Arg(1);

void BM_ParameterDBGetSInt32(benchmark::State& state) {
    Databases& d = databases();
    Writer writer(state.range(0) != 0);
    for (auto _ : state)
        benchmark::DoNotOptimize(Databases::db().getSInt32(d.component, d.level, kX, 0, nullptr, 0, nullptr));
}
BENCHMARK(BM_ParameterDBGetSInt32)->ArgName("writer")->Arg(0)->Arg(1);

void BM_ReflectChangedParameter(benchmark::State& state) {
    Databases& d = databases();
    Accessor a;
    for (auto _ : state)
        benchmark::DoNotOptimize(a.accessor.reflectChangedParameter(d.level, kX, 0));
}
BENCHMARK(BM_ReflectChangedParameter);

void BM_ParameterDBGetVariant(benchmark::State& state) {
    Databases& d = databases();
    for (auto _ : state) {
        HVariant value;
        uint8 factor = 0;
        benchmark::DoNotOptimize(Databases::db().getVariant(value, d.component, d.level, kX, 0, &factor, 0));
        benchmark::DoNotOptimize(value);
    }
}
BENCHMARK(BM_ParameterDBGetVariant);

// The deep copy of the whole component that each build or resize of the component pays.
void BM_CreateManagerAccessor(benchmark::State& state) {
    (void)databases();
    PARRAY::ArrayAccessorForServer coef, raw, current, hold;
    for (auto _ : state) {
        KESTREL::IManagerAccessor_V1* accessor =
            KESTREL::createManagerAccessor(kUniq, 128, 64, coef, raw, current, hold, false);
        benchmark::DoNotOptimize(accessor);
        (void)KESTREL::destroyManagerAccessor(accessor);
    }
}
BENCHMARK(BM_CreateManagerAccessor)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
