// Object layer: a linked write of one scalar (by name, and with a resolved address) against the
// database's own checked write of the same element.
#include "oak_OakPDB.h"
#include "oak_PDBLink.h"
#include "pdb_ComponentInfoParserJSON.h"
#include "pdb_Mutex.h"
#include "pdb_ParameterDBCollection.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstdio>

namespace {

constexpr uint32 kUid = 0x51;

// One component of eight scalars, like a small slice of the object component.
char const kComponent[] =
    "{\"component\": {\"name\": \"OakBench\", \"majorVer\": 1, \"minorVer\": 0, \"minX\": 1, \"minY\": 1, "
    "\"maxX\": 128, \"maxY\": 1, \"parameters\": ["
    "{\"strAddress\": \"B/A\", \"type\": \"SINT32\", \"patternX\": \"128\", \"patternY\": \"1\", \"min\": \"-100\", "
    "\"max\": \"100\", \"def\": \"0\", \"step\": \"1\"},"
    "{\"strAddress\": \"B/B\", \"type\": \"SINT32\", \"patternX\": \"128\", \"patternY\": \"1\", \"min\": \"-100\", "
    "\"max\": \"100\", \"def\": \"0\", \"step\": \"1\"},"
    "{\"strAddress\": \"B/Level\", \"type\": \"SINT32\", \"patternX\": \"128\", \"patternY\": \"1\", \"min\": "
    "\"-100\", \"max\": \"100\", \"def\": \"0\", \"step\": \"1\"},"
    "{\"strAddress\": \"B/C\", \"type\": \"FLOAT\", \"patternX\": \"128\", \"patternY\": \"1\", \"min\": \"0\", "
    "\"max\": \"1\", \"def\": \"0\", \"step\": \"1\"}"
    "]}}";

PDB::ReadWriteMutex gLock;
OAK::PDBLinkRegistry gRegistry;

PDB::IParameterDB& setUp() {
    static bool done = false;
    if (!done) {
        done = true;
        PDB::ComponentInfo const info = PDB::parseComponentInfoJSON(kComponent);
        if (HLIB_FAILED(PDB::createPDB(10, "Component", &gLock, 0)) ||
            HLIB_FAILED(OAK::getOakPDB().addComponent(PDB::UniqId(kUid), info))) {
            std::fprintf(stderr, "no component database\n");
            std::abort();
        }
        (void)OAK::pdb_setLink(&gRegistry);
    }
    return OAK::getOakPDB();
}

void BM_DatabaseSetVariant(benchmark::State& state) {
    PDB::IParameterDB& db = setUp();
    PDB::AddressId const a = db.getAddressId(PDB::UniqId(kUid), "B/Level");
    int v = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(db.setVariant(a.componentIndex(), a.addressIndex(), 3, 0, HVariant(v & 63), 9));
        ++v;
    }
}
BENCHMARK(BM_DatabaseSetVariant);

void BM_LinkedSetParamByName(benchmark::State& state) {
    (void)setUp();
    int v = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(OAK::pdb_setParam(kUid, "B/Level", 3, 0, HVariant(v & 63), 9));
        ++v;
    }
}
BENCHMARK(BM_LinkedSetParamByName);

void BM_LinkedSetParamResolved(benchmark::State& state) {
    PDB::IParameterDB& db = setUp();
    PDB::AddressId const a = db.getAddressId(PDB::UniqId(kUid), "B/Level");
    int v = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(OAK::pdb_setParamWithLinkWithPDB(&db, a, 3, 0, HVariant(v & 63), 9));
        ++v;
    }
}
BENCHMARK(BM_LinkedSetParamResolved);

}  // namespace

BENCHMARK_MAIN();
