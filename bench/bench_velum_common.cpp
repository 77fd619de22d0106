// The object-audio links on the write path: a linked write against an unlinked one on the same
// database, the widest link row, and the full re-run after a component build or backup restore.
#include "kestrel_IFunction.h"
#include "pdb_ComponentInfoParserJSON.h"
#include "pdb_ComponentInfoRepository.h"
#include "pdb_Mutex.h"
#include "pdb_ParameterDBCollection.h"
#include "velum_InternalType.h"
#include "velum_PDBParameterStrategyForVelum.h"
#include "velum_VelumParameterProc.h"

#include <benchmark/benchmark.h>
#include <dlfcn.h>

#include <cstdio>
#include <filesystem>
#include <string>

namespace {

constexpr uint32 U = 1000;
// "Component" with the object component U (128 x 64) and every internal component U+3 ... U+345.
struct World {
    PDB::ReadWriteMutex lock;
    KRV::PDBParameterStrategyForVelum* strategy = nullptr;
    bool ready = false;

    World() {
        std::filesystem::path const dir = std::filesystem::temp_directory_path() / "velum_bench_common";
        std::filesystem::create_directories(dir);
        std::filesystem::current_path(dir); // the scene facades' directories land here
        void* module = dlopen(VELUM_1_MODULE_PATH, RTLD_NOW | RTLD_LOCAL);
        if (module == nullptr) {
            return;
        }
        auto create =
            reinterpret_cast<KESTREL::IParamInfoFunction_V1* (*)()>(dlsym(module, "createParamInfoFunction"));
        KESTREL::IParamInfoFunction_V1* info = create != nullptr ? create() : nullptr;
        if (info == nullptr) {
            return;
        }
        strategy = new KRV::PDBParameterStrategyForVelum;
        (void)strategy->initialize(info);
        PDB::ComponentInfo velum = PDB::parseComponentInfoJSON(info->getParamDescripterJSON());
        (void)velum.setParameterStrategy(strategy);
        (void)PDB::getComponentInfoRepository().addComponentInfo(velum);

        PDB::ComponentInfo internal;
        if (!velum_test::makeInternalType(internal, 0)) {
            return;
        }
        (void)PDB::getComponentInfoRepository().addComponentInfo(internal);
        if (PDB::createPDB(10, "Component", &lock, 0) != 0) {
            return;
        }
        PDB::IParameterDB& db = PDB::gPDBCollection[10];
        ready = db.addComponent(PDB::UniqId(U), "Velum", 1, 128, 64, 0) == 0;
        for (uint32 o = 3; o <= 345 && ready; ++o) {
            ready = db.addComponent(PDB::UniqId(U + o), "VelumInternal", 1, 32, 16, 0) == 0;
        }
        ready = ready && KRV::VelumParameterProc::getInstance().update() == 0;
    }
};

World& world() {
    static World w;
    return w;
}

// Writes alternate between two values so that every write changes the parameter.
void writeLoop(benchmark::State& state, char const* address, uint32 x) {
    if (!world().ready) {
        state.SkipWithError("no world");
        return;
    }
    PDB::IParameterDB& db = PDB::gPDBCollection[10];
    PDB::AddressId const id = db.getAddressId(PDB::UniqId(U), address);
    int32 v = 0;
    for (auto _ : state) {
        v = v == 1 ? 0 : 1;
        benchmark::DoNotOptimize(db.setSInt32(id, x, 0, v, 255));
    }
}

void BM_LinkedWrite_ObjectFader(benchmark::State& state) {
    writeLoop(state, "OBA/Object/Fader/Level", 40);
}
BENCHMARK(BM_LinkedWrite_ObjectFader);

void BM_UnlinkedWrite_ShowOn(benchmark::State& state) {
    writeLoop(state, "Show/On", 0);
}
BENCHMARK(BM_UnlinkedWrite_ShowOn);

// 18 internal writes per source write.
void BM_WidestRow_SpeakerPositionX(benchmark::State& state) {
    writeLoop(state, "OBA/Speaker/Position@xyz@x", 1);
}
BENCHMARK(BM_WidestRow_SpeakerPositionX);

void BM_ReflectParameterAll(benchmark::State& state) {
    if (!world().ready) {
        state.SkipWithError("no world");
        return;
    }
    for (auto _ : state) {
        benchmark::DoNotOptimize(KRV::VelumParameterProc::getInstance().reflectParameterAll(U));
    }
}
BENCHMARK(BM_ReflectParameterAll)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
