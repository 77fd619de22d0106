// The OSC thread's change fan-out of one scan (128 object positions written whole, 384 element
// changes, and 128 fader levels) with the network half against the same scan without it.
#include "common_BasaltHSDPListener.h"
#include "kestrel_IFunction.h"
#include "oak_OakOscServerThread.h"
#include "oak_OakPDB.h"
#include "oak_OakXwProtoMemory.h"
#include "oak_PDBLink.h"
#include "oswrap.h"
#include "pdb_ComponentInfoParserJSON.h"
#include "pdb_ComponentInfoRepository.h"
#include "pdb_Mutex.h"
#include "pdb_ParameterDBCollection.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <dlfcn.h>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

namespace {

// Doubles as the component's unique id in the database and the key for its address lookups; the
// scan itself works with the index the database assigns to it.
constexpr uint32 kVelum = 7;

// The database is created with this lock's address and the link registry below is handed over the
// same way, so both sit at namespace scope and outlive every benchmark run.
PDB::ReadWriteMutex gLock;
OAK::PDBLinkRegistry gRegistry;

// The discovery service is not started: the thread's listener talks to nothing.
BASALT::HSDPFunctions const kQuietDiscovery = {
    [] { return 0u; },
    [] { return 0u; },
    [](HSDP_CALLBACK) { return 0u; },
    [](int* handle, _T_HSDP_NETWORK_SETUP_PROPERTY const*) { return *handle = 1, 0u; },
    [](int) { return 0u; },
    [](int, uint8) { return 0u; },
    [](uint32* count) { return *count = 0, 0u; },
    [](uint32, _HSDP_HOST_INFO*) { return 0x80000000u; },
};

// Loads the plug-in just long enough to ask it for its parameter description as JSON. A module
// that does not load, a missing factory symbol or a factory that returns null all give an empty
// string instead of an error.
std::string velumDescriptor() {
    std::string json;
    void* handle = dlopen(VELUM_1_MODULE_PATH, RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
        return json;
    }
    auto* create =
        reinterpret_cast<KESTREL::IParamInfoFunction_V1* (*)()>(dlsym(handle, "createParamInfoFunction"));
    if (KESTREL::IParamInfoFunction_V1* info = create != nullptr ? create() : nullptr) {
        // The text is held in a string of its own before the info object is released and the
        // module unloaded, because memory inside the module is gone after dlclose.
        json = info->getParamDescripterJSON();
        (void)info->release();
    }
    dlclose(handle);
    return json;
}

using Change = std::tuple<uint32, uint32, uint32>;  // address index, x, y

// What the timed loop needs ready beforehand: the thread object whose callbacks are called
// directly, the component's database index and the prepared list of changes.
struct Fixture {
    std::unique_ptr<OAK::OakOscServerThread> thread;
    uint32 component = 0;
    std::vector<Change> changes;
};

// Built once, on the first call, and then shared by both benchmark arguments, as the database and
// the memory service are set up for the whole process.
Fixture& fixture() {
    static Fixture f = [] {
        Fixture out;
        BASALT::BasaltHSDPAbstract::setFunctions(kQuietDiscovery);
        PDB::ComponentInfo const info = PDB::parseComponentInfoJSON(velumDescriptor().c_str());
        (void)PDB::getComponentInfoRepository().addComponentInfo(info);
        // The chain stops at the first failure, so each step runs only when those before it
        // succeeded: the database must exist before the component is added, and the memory service
        // comes last.
        if (oswrap_init() != 0 || HLIB_FAILED(PDB::createPDB(10, "Component", &gLock, 0)) ||
            HLIB_FAILED(OAK::getOakPDB().addComponent(PDB::UniqId(kVelum), "Velum", 1, 128, 64, 0)) ||
            HLIB_FAILED(OAK::OakXwProtoMemory::getInstance()->initialize())) {
            std::fprintf(stderr, "no object component\n");
            std::abort();
        }
        (void)OAK::pdb_setLink(&gRegistry);
        PDB::IParameterDB& db = OAK::getOakPDB();
        out.component = db.getComponentIndex(PDB::UniqId(kVelum));
        out.thread = std::make_unique<OAK::OakOscServerThread>();
        // Each element adds 128 entries, 512 in all, grouped by element and not by object. Object
        // 5, for example, has its x, y and z at entries 5, 133 and 261 and its fader level at 389.
        for (char const* element : {"OBA/Object/PhysicalPosition@xyz@x", "OBA/Object/PhysicalPosition@xyz@y",
                                    "OBA/Object/PhysicalPosition@xyz@z", "OBA/Object/Fader/Level"}) {
            uint32 const a = db.getAddressIndex(PDB::UniqId(kVelum), element);
            for (uint32 x = 0; x < 128; ++x) {
                out.changes.emplace_back(a, x, 0);
            }
        }
        return out;
    }();
    return f;
}

// Arg 1: with the network half; 0: without it.
void BM_ChangeFanOut(benchmark::State& state) {
    // Fetched before the loop so that the one-time setup stays out of the measured time.
    Fixture& f = fixture();
    PDB::IParameterDB& db = OAK::getOakPDB();
    OAK::OakOscServerThread::setNetworkChangesFollowed(state.range(0) != 0);
    // One iteration is one complete scan: the opening call, the 512 changes, then the closing
    // call.
    for (auto _ : state) {
        (void)f.thread->willOnFoundChangedParameterForSubscriber(db, 0);
        for (auto const& [a, x, y] : f.changes) {
            (void)f.thread->onFoundChangedParameter(db, f.component, a, x, y, 0);
        }
        (void)f.thread->didOnFoundChangedParameterForSubscriber(db, 0);
    }
    // The switch is static, so it is put back on; otherwise the run with argument 0 would leave it
    // off for whatever follows.
    OAK::OakOscServerThread::setNetworkChangesFollowed(true);
    // Counts single changes, not scans, so the reported rate is changes per second.
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(f.changes.size()));
}
BENCHMARK(BM_ChangeFanOut)->Arg(0)->Arg(1);

} // namespace

BENCHMARK_MAIN();
