// Scenes of the object component: a scene list recall (recall-undo capture, recall-safe list with
// every switch of all 128 objects on, import, an empty completion) against the preset file's own
// load and recall of the same scene file, with the three parts of the recall on their own; the
// scene count over 1000 filled slots.
#include "bench_velum_component.h"
#include "oak_OakValueHelpers.h"
#include "oak_OakXwSceneRecallSafe.h"
#include "oswrap.h"
#include "pdb_PresetFile.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace {

constexpr uint32 kId = 1;

void fail(char const* what) {
    std::fprintf(stderr, "%s\n", what);
    std::abort();
}

struct Env {
    VelumComponent component;
    PDB::ReadWriteMutex infoLock;
    std::string root;
    std::string scenes;
    OAK::SceneList list;
    std::string file;
};

Env& env() {
    static Env* e = [] {
        // The memory service's mutex needs the OS layer.
        if (HLIB_FAILED(oswrap_init())) {
            fail("oswrap");
        }
        auto* w = new Env;
        if (!w->component.ok) {
            fail("component");
        }
        std::ifstream in(VELUM_PRESETINFO_DESCRIPTOR, std::ios::binary);
        std::string const json((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        PDB::ComponentInfo const type = PDB::parseComponentInfoJSON(json.c_str());
        (void)PDB::getComponentInfoRepository().addComponentInfo(type);
        if (HLIB_FAILED(PDB::createPDB(8, "PresetInfo", &w->infoLock, 0)) ||
            HLIB_FAILED(OAK::getSnapshotInfoPDB().addComponent(PDB::UniqId(0), type))) {
            fail("PresetInfo");
        }
        char dir[] = "/tmp/bench_oak_scene_XXXXXX";
        if (mkdtemp(dir) == nullptr) {
            fail("mkdtemp");
        }
        w->root = dir;
        w->scenes = w->root + "/SnapshotNTV/1";
        std::filesystem::create_directories(w->scenes);
        std::filesystem::create_directories(w->root + "/Backup/1");
        if (HLIB_FAILED(w->list.initialize(kId, w->scenes.c_str(), (w->root + "/Backup/1").c_str())) ||
            HLIB_FAILED(w->list.store("1.00", "bench", "", false))) {
            fail("scene");
        }
        w->file = OAK::toStr(OAK::pdb_getParam(kId, "SceneList/Bank/Info/FileName", 0, 0));
        (void)OAK::setRecallSafe(kId, 1);
        return w;
    }();
    return *e;
}

void BM_SceneListRecall(benchmark::State& state) {
    Env& e = env();
    OAK::SceneList::Done const done = [] { return 0u; };
    for (auto _ : state) {
        if (HLIB_FAILED(e.list.recall("1.00", false, done))) {
            state.SkipWithError("recall");
            break;
        }
    }
}
BENCHMARK(BM_SceneListRecall)->Unit(benchmark::kMillisecond);

// Baseline: the preset file's load and plain recall of the same file.
void BM_PresetDataRecall(benchmark::State& state) {
    Env& e = env();
    PDB::PresetData preset;
    if (HLIB_FAILED(preset.initialize("Velum", 0, 0, "", PDB::PresetContentsList(), PDB::ImportAttr(2),
                                      e.scenes.c_str()))) {
        state.SkipWithError("initialize");
        return;
    }
    for (auto _ : state) {
        uint32 r = preset.load(e.file.c_str());
        r |= OAK::pdb_lock();
        r |= preset.recall(OAK::getOakPDB(), PDB::UniqId(kId), true);
        r |= OAK::pdb_unlock();
        if (HLIB_FAILED(r)) {
            state.SkipWithError("recall");
            break;
        }
    }
}
BENCHMARK(BM_PresetDataRecall)->Unit(benchmark::kMillisecond);

// The parts of the scene list's recall.
void BM_RecallPartCapture(benchmark::State& state) {
    Env& e = env();
    for (auto _ : state) {
        if (HLIB_FAILED(e.list.recallUndoBuffers()->store())) {
            state.SkipWithError("capture");
            break;
        }
    }
}
BENCHMARK(BM_RecallPartCapture)->Unit(benchmark::kMillisecond);

void BM_RecallPartList(benchmark::State& state) {
    Env& e = env();
    for (auto _ : state) {
        PDB::PresetContentsList keep;
        if (HLIB_FAILED(e.list.recallSafe()->getRecallSafeList(keep))) {
            state.SkipWithError("list");
            break;
        }
        benchmark::DoNotOptimize(keep.itemNum());
    }
}
BENCHMARK(BM_RecallPartList)->Unit(benchmark::kMillisecond);

void BM_RecallPartImport(benchmark::State& state) {
    Env& e = env();
    PDB::PresetData scene;
    PDB::PresetContentsList keep;
    if (HLIB_FAILED(scene.initialize("Velum", 0, 0, "", PDB::PresetContentsList(), PDB::ImportAttr(2),
                                     e.scenes.c_str())) ||
        HLIB_FAILED(scene.load(e.file.c_str())) ||
        HLIB_FAILED(e.list.recallSafe()->getRecallSafeList(keep))) {
        state.SkipWithError("set-up");
        return;
    }
    for (auto _ : state) {
        uint32 r = OAK::pdb_lock();
        r |= scene.recall(OAK::getOakPDB(), PDB::UniqId(kId), keep, true);
        r |= OAK::pdb_unlock();
        if (HLIB_FAILED(r)) {
            state.SkipWithError("import");
            break;
        }
    }
}
BENCHMARK(BM_RecallPartImport)->Unit(benchmark::kMillisecond);

void BM_ValidSceneNumOf1000(benchmark::State& state) {
    (void)env();
    static bool const filled = [] {
        PDB::IParameterDB& db = OAK::getOakPDB();
        PDB::AddressId const n = db.getAddressId(PDB::UniqId(kId), "SceneList/Bank/Info/SceneNumber");
        for (uint32 s = 1; s < OAK::SceneList::kSlotNum; ++s) {
            (void)db.setString(n, s, 0, std::to_string(s).c_str(), 255);
        }
        return true;
    }();
    benchmark::DoNotOptimize(filled);
    for (auto _ : state) {
        benchmark::DoNotOptimize(OAK::getValidSceneNum(kId));
    }
}
BENCHMARK(BM_ValidSceneNumOf1000)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
