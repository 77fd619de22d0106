// Linked writes on the object component "Velum" through its 77-entry link table: a write that no
// entry names against the same write through an empty link set; one object's logical position
// (static-object check, pair rule, conversion, element writes) against a plain three-value write of
// its unclipped position, which no handler takes; and a solo switch (128 partners recomputed).
#include "kestrel_AudioComponentDLLRepository.h"
#include "oak_OakPDB.h"
#include "oak_PDBLink.h"
#include "oak_PDBLinkXw.h"
#include "pdb_Mutex.h"
#include "pdb_ParameterDBCollection.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

constexpr uint32 kVelum = 3;
constexpr uint32 kObject = 3;

struct World {
    PDB::ReadWriteMutex lock;
    OAK::PDBLinkRegistry registry;
    OAK::PDBLink empty;
    OAK::PDBLinkXw table;
};

void fail(char const* what) {
    std::fprintf(stderr, "%s\n", what);
    std::abort();
}

// The component as the start-up leaves it: the table bound and refreshed (every space the default
// 40 m square, every object in zone 1).
World& world() {
    static World* w = [] {
        auto* made = new World;
        char folder[] = "/tmp/bench_oak_links_XXXXXX";
        if (mkdtemp(folder) == nullptr) {
            fail("no library folder");
        }
        std::string const dir = folder;
        std::error_code ec;
        std::filesystem::copy_file(VELUM_1_MODULE_PATH, dir + "/libVelum_1.so", ec);
        uint32 const loaded = KESTREL::AudioComponentDLLRepository::singleton().initialize((dir + "/").c_str());
        (void)std::filesystem::remove_all(dir, ec);
        if (ec || HLIB_FAILED(loaded) || HLIB_FAILED(PDB::createPDB(10, "Component", &made->lock, 0)) ||
            HLIB_FAILED(OAK::getOakPDB().addComponent(PDB::UniqId(kVelum), "Velum", 1, 128, 64, 0))) {
            fail("no object component");
        }
        if (HLIB_FAILED(made->empty.initialize(kVelum)) || HLIB_FAILED(made->table.initialize(kVelum))) {
            fail("link set not bound");
        }
        (void)OAK::pdb_setLink(&made->registry);
        (void)OAK::pdb_lock();
        (void)made->table.update(OAK::Refresh, false);
        (void)OAK::pdb_unlock();
        return made;
    }();
    return *w;
}

void use(OAK::PDBLink& set) { world().registry[kVelum] = &set; }

void unnamedWrite(benchmark::State& state, OAK::PDBLink& set) {
    use(set);
    PDB::IParameterDB& db = OAK::getOakPDB();
    PDB::AddressId const a = db.getAddressId(PDB::UniqId(kVelum), "OBA/Label/Color");
    uint32 v = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(OAK::pdb_setParamWithLinkWithPDB(&db, a, kObject, 0, HVariant(v & 7), 1));
        ++v;
    }
    state.SetItemsProcessed(state.iterations());
}

void BM_UnnamedWrite_EmptySet(benchmark::State& state) { unnamedWrite(state, world().empty); }
BENCHMARK(BM_UnnamedWrite_EmptySet);

void BM_UnnamedWrite_Table(benchmark::State& state) { unnamedWrite(state, world().table); }
BENCHMARK(BM_UnnamedWrite_Table);

void positionWrite(benchmark::State& state, char const* name) {
    use(world().table);
    std::vector<HVariant> values(3);
    int v = 0;
    for (auto _ : state) {
        float const f = static_cast<float>(v & 255) / 256.0f;
        values[0] = f;
        values[1] = 1.0f - f;
        values[2] = 0.5f;
        benchmark::DoNotOptimize(OAK::pdb_setParams(kVelum, name, "xyz", 3, kObject, 0, values, 1));
        ++v;
    }
    state.SetItemsProcessed(state.iterations());
}

void BM_PlainUnclippedPosition(benchmark::State& state) {
    positionWrite(state, "OBA/Object/LogicalPosition_Internal");
}
BENCHMARK(BM_PlainUnclippedPosition);

void BM_LinkedLogicalPosition(benchmark::State& state) { positionWrite(state, "OBA/Object/LogicalPosition"); }
BENCHMARK(BM_LinkedLogicalPosition);

void BM_SoloSwitch(benchmark::State& state) {
    use(world().table);
    uint32 v = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(OAK::pdb_setParam(kVelum, "OBA/Solo/On", kObject, 0, HVariant(v & 1), 1));
        ++v;
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_SoloSwitch);

}  // namespace

BENCHMARK_MAIN();
