// Object layer: a linked write of one scalar (by name, and with a resolved address) against the
// database's own checked write of the same element; the parameter memory service's write and read
// of the object component's fader level against the database's own; the OSC model's set above
// the service; name to memory index.
#include "kestrel_IFunction.h"
#include "oak_OakOscParameter.h"
#include "oak_OakPDB.h"
#include "oak_OakXwProtoMemory.h"
#include "oak_PDBLink.h"
#include "oswrap.h"
#include "pdb_ComponentInfoRepository.h"
#include "pdb_ComponentInfoParserJSON.h"
#include "pdb_Mutex.h"
#include "pdb_ParameterDBCollection.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <string>
#include <vector>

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

// The object component "Velum" (id 3, 128 x 64) beside the small one, its type read from the
// built plug-in, and the memory service initialised.
constexpr uint32 kVelum = 3;
constexpr OAK::MemoryIndex kFaderLevel = OAK::MemoryIndex(16);
char const kFaderLevelName[] = "OBA/Object/Fader/Level";

std::string velumDescriptor() {
    std::string json;
    void* handle = dlopen(VELUM_1_MODULE_PATH, RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
        return json;
    }
    auto* create =
        reinterpret_cast<KESTREL::IParamInfoFunction_V1* (*)()>(dlsym(handle, "createParamInfoFunction"));
    if (KESTREL::IParamInfoFunction_V1* info = create != nullptr ? create() : nullptr) {
        json = info->getParamDescripterJSON();
        (void)info->release();
    }
    dlclose(handle);
    return json;
}

PDB::IParameterDB& setUpVelum() {
    static bool done = false;
    PDB::IParameterDB& db = setUp();
    if (!done) {
        done = true;
        PDB::ComponentInfo const info = PDB::parseComponentInfoJSON(velumDescriptor().c_str());
        (void)PDB::getComponentInfoRepository().addComponentInfo(info);
        if (oswrap_init() != 0 || HLIB_FAILED(db.addComponent(PDB::UniqId(kVelum), "Velum", 1, 128, 64, 0)) ||
            HLIB_FAILED(OAK::OakXwProtoMemory::getInstance()->initialize())) {
            std::fprintf(stderr, "no object component\n");
            std::abort();
        }
    }
    return db;
}

// The service's name argument: 0, the row's own text, as the OSC model passes it; 1, a text of the
// caller's own with the same characters.
char const* nameArgument(benchmark::State const& state) {
    static std::string const own(kFaderLevelName);
    return state.range(0) == 0 ? OAK::sParameterItemTable[static_cast<uint32>(kFaderLevel)].name : own.c_str();
}

// Rule, pair flag, linked write, read-back and comparison. The caller's list is kept and its value
// replaced, so that only the service's own work is timed.
void BM_ProtoMemorySetValues(benchmark::State& state) {
    (void)setUpVelum();
    OAK::OakXwProtoMemory* memory = OAK::OakXwProtoMemory::getInstance();
    OAK::IExpression const* rule = OAK::getExpression(kFaderLevel);
    char const* const name = nameArgument(state);
    std::vector<HVariant> values(1);
    int v = 0;
    for (auto _ : state) {
        values[0] = HVariant(-600 - (v & 63));
        benchmark::DoNotOptimize(memory->setValues(9, kFaderLevel, kVelum, name, 3, 0, values, rule));
        ++v;
    }
}
BENCHMARK(BM_ProtoMemorySetValues)->Arg(0)->Arg(1);

// The OSC model's set above the service: address check, the kind check of every value, then the
// service's write. Argument 0: the fader level (one integer); 1: a logical position (three floats).
void BM_ModelSetValue(benchmark::State& state) {
    (void)setUpVelum();
    OAK::OakOscParameter model;
    bool const position = state.range(0) == 1;
    uint32 index = 0;
    (void)model.getIndexFromAddress(index, "PROC:Component/" + std::to_string(kVelum) +
                                               (position ? "/OBA/Object/LogicalPosition" : "/OBA/Object/Fader/Level"));
    int v = 0;
    for (auto _ : state) {
        std::vector<HVariant> values;
        if (position) {
            float const f = 0.005f * static_cast<float>(v & 63);
            values = {HVariant(f), HVariant(f), HVariant(f)};
        } else {
            values = {HVariant(-600 - (v & 63))};
        }
        benchmark::DoNotOptimize(model.setValue(9, index, 3, 0, values));
        ++v;
    }
}
BENCHMARK(BM_ModelSetValue)->Arg(0)->Arg(1);

void BM_VelumDatabaseSetVariant(benchmark::State& state) {
    PDB::IParameterDB& db = setUpVelum();
    PDB::AddressId const a = db.getAddressId(PDB::UniqId(kVelum), kFaderLevelName);
    int v = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(
            db.setVariant(a.componentIndex(), a.addressIndex(), 3, 0, HVariant(-600 - (v & 63)), 9));
        ++v;
    }
}
BENCHMARK(BM_VelumDatabaseSetVariant);

void BM_ProtoMemoryGetValues(benchmark::State& state) {
    (void)setUpVelum();
    OAK::OakXwProtoMemory* memory = OAK::OakXwProtoMemory::getInstance();
    char const* const name = nameArgument(state);
    std::vector<HVariant> out;
    out.reserve(4);
    for (auto _ : state) {
        out.clear();
        benchmark::DoNotOptimize(memory->getValues(out, 0, kFaderLevel, kVelum, name, 3, 0));
    }
}
BENCHMARK(BM_ProtoMemoryGetValues)->Arg(0)->Arg(1);

void BM_VelumDatabaseGetVariant(benchmark::State& state) {
    PDB::IParameterDB& db = setUpVelum();
    PDB::AddressId const a = db.getAddressId(PDB::UniqId(kVelum), kFaderLevelName);
    HVariant v;
    for (auto _ : state) {
        benchmark::DoNotOptimize(db.getVariant(v, a.componentIndex(), a.addressIndex(), 3, 0, nullptr, 0));
    }
}
BENCHMARK(BM_VelumDatabaseGetVariant);

// Name to memory index: the walk over the table rows against the prebuilt hash table; argument 0
// looks up the first row, 208 the last.
void BM_NameToIndexLinear(benchmark::State& state) {
    std::string const name = OAK::getParameterName(OAK::MemoryIndex(state.range(0)));
    for (auto _ : state) {
        uint32 found = ~0u;
        for (OAK::ParameterItem const& row : OAK::sParameterItemTable) {
            if (std::strcmp(row.name, name.c_str()) == 0) {
                found = row.index;
                break;
            }
        }
        benchmark::DoNotOptimize(found);
    }
}
BENCHMARK(BM_NameToIndexLinear)->Arg(0)->Arg(208);

void BM_NameToIndexHash(benchmark::State& state) {
    std::string const name = OAK::getParameterName(OAK::MemoryIndex(state.range(0)));
    for (auto _ : state) {
        OAK::MemoryIndex found = OAK::MemoryIndex(0);
        benchmark::DoNotOptimize(OAK::findMemoryIndexByName(name, found));
        benchmark::DoNotOptimize(found);
    }
}
BENCHMARK(BM_NameToIndexHash)->Arg(0)->Arg(208);

}  // namespace

BENCHMARK_MAIN();
