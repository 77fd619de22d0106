// The object-audio links on the write path: a linked write against an unlinked one on the same
// database, the widest link row, and the full re-run after a component build or backup restore;
// the recall of a stored scene, whole and with kept parameters, against writing the same arrays.
#include "kestrel_IFunction.h"
#include "pdb_ComponentInfoParserJSON.h"
#include "pdb_ComponentInfoRepository.h"
#include "pdb_LocalParameterArray.h"
#include "pdb_LocalParameterDB.h"
#include "pdb_Mutex.h"
#include "pdb_ParameterDBCollection.h"
#include "pdb_PresetFile.h"
#include "preset_PresetFacade.h"
#include "preset_PresetFacadeFactory.h"
#include "velum_InternalType.h"
#include "velum_PDBParameterStrategyForVelum.h"
#include "velum_VelumParameterProc.h"

#include <benchmark/benchmark.h>
#include <dlfcn.h>

#include <cstdio>
#include <fstream>
#include <memory>
#include <sstream>
#include <vector>
#include <filesystem>
#include <string>

namespace {

constexpr uint32 U = 1000;
// "Component" with the object component U (128 x 64) and every internal component U+3 ... U+345.
struct World {
    // createPDB() is given this lock's address, so the lock must outlive the use of the database.
    // World is a function-local static, which keeps it in place until the process exits.
    PDB::ReadWriteMutex lock;
    KRV::PDBParameterStrategyForVelum* strategy = nullptr;
    // Stays false after every early return of the constructor and turns true only when all
    // components were added and the link update returned 0. The benchmarks test it and skip
    // themselves with an error instead of writing to a half-built database.
    bool ready = false;

    World() {
        // The working directory is changed for the whole process, and before the module is loaded.
        // A relative VELUM_1_MODULE_PATH, or a relative VELUM_PRESETINFO_JSON opened later by
        // Scene, would therefore be looked up under this temporary folder.
        std::filesystem::path const dir = std::filesystem::temp_directory_path() / "velum_bench_common";
        std::filesystem::create_directories(dir);
        std::filesystem::current_path(dir); // the scene facades' directories land here
        void* module = dlopen(VELUM_1_MODULE_PATH, RTLD_NOW | RTLD_LOCAL);
        if (module == nullptr) {
            return;
        }
        auto create =
            reinterpret_cast<KESTREL::IParamInfoFunction_V1* (*)()>(dlsym(module, "createParamInfoFunction"));
        // A missing symbol makes dlsym() return null, so the factory is called only after a check.
        // The object is not released and the module is not closed here: the strategy is
        // initialized from the object and goes into the repository with the component type.
        KESTREL::IParamInfoFunction_V1* info = create != nullptr ? create() : nullptr;
        if (info == nullptr) {
            return;
        }
        strategy = new KRV::PDBParameterStrategyForVelum;
        (void)strategy->initialize(info);
        // The strategy is attached before the type is registered, and both types are registered
        // before addComponent() asks for them by nothing more than type name and version.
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
        // Adds 343 components with the ids 1003 to 1345. The test of ready in the loop condition
        // ends it at the first one that fails, so a later success cannot hide the failure.
        for (uint32 o = 3; o <= 345 && ready; ++o) {
            ready = db.addComponent(PDB::UniqId(U + o), "VelumInternal", 1, 32, 16, 0) == 0;
        }
        // The update runs last and, through the short circuit, only if every component was added.
        ready = ready && KRV::VelumParameterProc::getInstance().update() == 0;
    }
};

World& world() {
    // Built on first use and only once, so a failed build is not tried again. The benchmarks share
    // this one database, and values written by one are still there when the next begins.
    static World w;
    return w;
}

// Writes alternate between two values so that every write changes the parameter.
void writeLoop(benchmark::State& state, char const* address, uint32 x) {
    // The first call of world() builds everything, which happens here, ahead of the timed loop.
    if (!world().ready) {
        state.SkipWithError("no world");
        return;
    }
    PDB::IParameterDB& db = PDB::gPDBCollection[10];
    // The address text is resolved once, outside the loop, so that the timing covers the write and
    // not the lookup.
    PDB::AddressId const id = db.getAddressId(PDB::UniqId(U), address);
    int32 v = 0;
    for (auto _ : state) {
        // Starting from 0, the values written are 1, 0, 1, 0 and so on.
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
        // Nothing is written between iterations, so the time is that of the re-run alone, from the
        // second iteration on over the values the previous one left behind.
        benchmark::DoNotOptimize(KRV::VelumParameterProc::getInstance().reflectParameterAll(U));
    }
}
BENCHMARK(BM_ReflectParameterAll)->Unit(benchmark::kMillisecond);

// A scene of U stored once: the 59 arrays of the "Scene" facade, with "PresetInfo" beside.
struct Scene {
    PDB::ReadWriteMutex infoLock;
    PDB::PresetData preset;
    // Kept beyond the set-up because BM_SceneSetVariantsFloor takes its addresses from it; that
    // way both benchmarks cover the same arrays.
    PDB::PresetContentsList contents;
    bool ready = false;

    Scene() {
        if (!world().ready) {
            return;
        }
        std::ifstream f(VELUM_PRESETINFO_JSON);
        std::stringstream text;
        text << f.rdbuf();
        PDB::ComponentInfo const type = PDB::parseComponentInfoJSON(text.str().c_str());
        (void)PDB::getComponentInfoRepository().addComponentInfo(type);
        if (PDB::createPDB(8, "PresetInfo", &infoLock, 0) != 0 ||
            PDB::gPDBCollection[8].addComponent(PDB::UniqId(0), type) != 0) {
            return;
        }
        KRV::IPresetFacade* facade = KRV::PresetFacadeFactory::create(U, "Scene");
        if (facade == nullptr) {
            return;
        }
        // The list is copied into the member before the facade goes back to the factory that made
        // it, so nothing here refers to the facade afterwards.
        contents = facade->contentsList();
        (void)KRV::PresetFacadeFactory::destroy(facade);
        // Both calls must return 0, and update() is reached only if initialize() succeeded.
        ready = preset.initialize("bench", 0, 0, "Scene", contents, PDB::ImportAttr(8), "") == 0 &&
                preset.update() == 0;
    }
};

Scene& scene() {
    // The constructor of Scene calls world(), so World is complete before Scene is. Statics are
    // destroyed in reverse order, so at exit the scene goes first, while the component database's
    // lock still exists.
    static Scene s;
    return s;
}

void BM_SceneRecall(benchmark::State& state) {
    if (!scene().ready) {
        state.SkipWithError("no scene");
        return;
    }
    PDB::IParameterDB& db = PDB::gPDBCollection[10];
    for (auto _ : state) {
        benchmark::DoNotOptimize(scene().preset.recall(db, PDB::UniqId(U), false));
    }
}
BENCHMARK(BM_SceneRecall)->Unit(benchmark::kMicrosecond);

// The write-path floor: the same 59 arrays set from detached copies.
void BM_SceneSetVariantsFloor(benchmark::State& state) {
    if (!scene().ready) {
        state.SkipWithError("no scene");
        return;
    }
    PDB::IParameterDB& db = PDB::gPDBCollection[10];
    // Component index, address indices and value copies are all fetched before timing starts,
    // which leaves only the array writes and the recall bracket in the loop.
    uint32 const c = db.getComponentIndex(PDB::UniqId(U));
    std::vector<uint32> addresses;
    std::vector<std::unique_ptr<PDB::LocalParameterArray>> arrays;
    for (uint32 i = 0; i < scene().contents.itemNum(); ++i) {
        uint32 const a = db.getAddressIndex(PDB::UniqId(U), scene().contents.item(i).address().c_str());
        auto values = std::make_unique<PDB::LocalParameterArray>();
        // Each array is copied from the very place it is written back to later, so the loop puts
        // back the values found here.
        if (db.getVariants(*values, c, a, 0) != 0) {
            state.SkipWithError("no copy");
            return;
        }
        addresses.push_back(a);
        arrays.push_back(std::move(values));
    }
    // The begin and end calls surround each full pass over the arrays, not each array, and their
    // cost is part of the measured time.
    for (auto _ : state) {
        (void)db._BeginRecall();
        for (size_t i = 0; i < addresses.size(); ++i) {
            benchmark::DoNotOptimize(db.setVariants(c, addresses[i], *arrays[i], 255));
        }
        (void)db._EndRecall();
    }
}
BENCHMARK(BM_SceneSetVariantsFloor)->Unit(benchmark::kMicrosecond);

// 128 kept elements: the staging copy of the whole database is made on every such recall.
void BM_SceneRecallKeep128(benchmark::State& state) {
    if (!scene().ready) {
        state.SkipWithError("no scene");
        return;
    }
    PDB::IParameterDB& db = PDB::gPDBCollection[10];
    PDB::PresetContentsList keep;
    // Keeps x = 0 to 127 of one parameter, as many elements as the 128 that World gives the object
    // component. The list is built once, outside the timing.
    for (uint32 x = 0; x < 128; ++x) {
        (void)keep.addParameter(db, PDB::UniqId(U), "OBA/Object/Fader/Level", x, 0);
    }
    for (auto _ : state) {
        benchmark::DoNotOptimize(scene().preset.recall(db, PDB::UniqId(U), keep, false));
    }
}
BENCHMARK(BM_SceneRecallKeep128)->Unit(benchmark::kMillisecond);

void BM_SceneStagingCopy(benchmark::State& state) {
    if (!scene().ready) {
        state.SkipWithError("no scene");
        return;
    }
    PDB::IParameterDB& db = PDB::gPDBCollection[10];
    for (auto _ : state) {
        // The copy is made and destroyed within the iteration, so both are timed. This gives the
        // share of BM_SceneRecallKeep128 that the staging copy accounts for.
        PDB::LocalParameterDB staging(db);
        benchmark::DoNotOptimize(staging.componentNum());
    }
}
BENCHMARK(BM_SceneStagingCopy)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
