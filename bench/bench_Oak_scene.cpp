// Scenes of the object component: a scene list recall (recall-undo capture, recall-safe list with
// every switch of all 128 objects on, import, an empty completion) against the preset file's own
// load and recall of the same scene file, with the three parts of the recall on their own; the
// scene count over 1000 filled slots; a scene store with its stored notification's search at 1 and
// at 1000 scenes.
#include "bench_velum_component.h"
#include "hosc_IOscParameterCallback.h"
#include "oak_OakOscParameter.h"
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

// A scene store as the store event runs it: the list's store, then the stored notification's search
// for the new scene's index, asking the component's OSC model for index 0, 1, … until the number
// matches, as the OSC server does. The argument is the number of scenes the list holds with the new
// one; the free slot is the last of them, the search's longest walk. Its baseline is the argument 1.
void BM_SceneStoreEvent(benchmark::State& state) {
    Env& e = env();
    uint32 const scenes = static_cast<uint32>(state.range(0));
    PDB::IParameterDB& db = OAK::getOakPDB();
    PDB::AddressId const numbers = db.getAddressId(PDB::UniqId(kId), "SceneList/Bank/Info/SceneNumber");
    PDB::AddressId const files = db.getAddressId(PDB::UniqId(kId), "SceneList/Bank/Info/FileName");
    std::string const keptNumber = OAK::toStr(OAK::pdb_getParam(kId, "SceneList/Bank/Info/SceneNumber", 0, 0));
    for (uint32 s = 0; s < OAK::SceneList::kSlotNum; ++s) {
        std::string const n = s + 1 < scenes ? "s" + std::to_string(s) : "";
        (void)db.setString(numbers, s, 0, n.c_str(), 255);
        (void)db.setString(files, s, 0, "", 255);
    }
    struct Quiet : HOSC::IOscParameterCallback {
        uint32 onParameterChanged(uint8, uint32, uint32, uint32) override { return 0; }
        uint32 onFoundDirty(uint8, uint32, uint32, uint32) override { return 0; }
        uint32 onFoundDirtyWithTarget(uint8, uint32, uint32, uint32) override { return 0; }
        uint32 onSnapshotChanged(uint8, std::string const&, uint32, SSChangeReason) override { return 0; }
        uint32 onSnapshotChanged(uint8, std::string const&, std::string const&, SSChangeReason) override {
            return 0;
        }
    } quiet;
    OAK::OakOscParameter model;
    if (HLIB_FAILED(model.initialize(&quiet))) {
        state.SkipWithError("model");
        return;
    }
    std::string const category = "PROC:Component/" + std::to_string(kId) + "/";
    // The search asks index i for the i-th scene counted from 1, so the scene in the last filled slot
    // is never matched: -1 then, after the whole walk.
    int64_t found = -1;
    for (auto _ : state) {
        if (HLIB_FAILED(e.list.store("new", "t", "c", false))) {
            state.SkipWithError("store");
            break;
        }
        uint32 const count = model.getSnapshotNum(category);
        for (uint32 i = 0; i < count; ++i) {
            HOSC::OscSnapshotAttrib attrib;
            if (HLIB_SUCCEEDED(model.getSnapshotAttrib(attrib, category, i)) && attrib.numText == "new") {
                found = i;
                break;
            }
        }
        state.PauseTiming();
        (void)e.list.remove("new", false);
        (void)e.list.clearAllUndo();
        state.ResumeTiming();
    }
    state.counters["index"] = static_cast<double>(found);
    for (uint32 s = 0; s < OAK::SceneList::kSlotNum; ++s) {
        (void)db.setString(numbers, s, 0, s == 0 ? keptNumber.c_str() : "", 255);
        (void)db.setString(files, s, 0, s == 0 ? e.file.c_str() : "", 255);
    }
}
BENCHMARK(BM_SceneStoreEvent)->Arg(1)->Arg(1000)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
