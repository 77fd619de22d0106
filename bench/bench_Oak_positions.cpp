// Object positions on the object component "Velum": one object's logical to physical conversion
// (zone read, sector walk, height, centimetre rounding) against one checked write of one element
// of the same component; and the rebuild of one space.
#include "kestrel_AudioComponentDLLRepository.h"
#include "oak_OakPDB.h"
#include "oak_PDBLink.h"
#include "oak_PDBLinkCoordinateTransformation.h"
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

// The component's id; the object below has the same number but is a position on the component's x
// axis.
constexpr uint32 kVelum = 3;
constexpr uint32 kObject = 3;
namespace C = OAK::PositionCategory;

// The transformation keeps the address of the list declared before it, so the list is constructed
// first and destroyed last. The conversion benchmark passes that same list to toPhysical.
struct World {
    PDB::ReadWriteMutex lock;
    OAK::PDBLinkConverterList list;
    OAK::PDBLinkCoordinateTransformation transformation{&list};
    OAK::PDBLink set;
};

// Does not return, so the setup code goes straight on after its checks.
void fail(char const* what) {
    std::fprintf(stderr, "%s\n", what);
    std::abort();
}

// Space 0 is a 10 m square (heights 0, 150, 400) and the object is in zone 1.
World& world() {
    // Made once and never deleted: the database keeps working with the lock inside it until the
    // process ends.
    static World* w = [] {
        auto* made = new World;
        // The type, its defaults and its parameter strategy come through the component-library
        // loader, from a folder holding the built plug-in.
        char folder[] = "/tmp/bench_oak_positions_XXXXXX";
        if (mkdtemp(folder) == nullptr) {
            fail("no library folder");
        }
        std::string const dir = folder;
        std::error_code ec;
        std::filesystem::copy_file(VELUM_1_MODULE_PATH, dir + "/libVelum_1.so", ec);
        // The folder can be removed right after loading, as a mapped module no longer needs its
        // file name on Linux.
        uint32 const loaded = KESTREL::AudioComponentDLLRepository::singleton().initialize((dir + "/").c_str());
        (void)std::filesystem::remove_all(dir, ec);
        if (ec || HLIB_FAILED(loaded) || HLIB_FAILED(PDB::createPDB(10, "Component", &made->lock, 0)) ||
            HLIB_FAILED(OAK::getOakPDB().addComponent(PDB::UniqId(kVelum), "Velum", 1, 128, 64, 0))) {
            fail("no object component");
        }
        // Vector parameters are entered by the name of their first element, such as x of xyz or L
        // of LMH; the zone is a single value and has no element suffix.
        OAK::LinkPrmMap map;
        map[C::PhysicalPosition].name = "OBA/Object/PhysicalPosition@xyz@x";
        map[C::LogicalPosition].name = "OBA/Object/LogicalPosition@xyz@x";
        map[C::LogicalPositionInternal].name = "OBA/Object/LogicalPosition_Internal@xyz@x";
        map[C::SpacePosition].name = "OBA/Space/Position@xy@x";
        map[C::SpaceCenter].name = "OBA/Space/Center@xy@x";
        map[C::SpaceHeight].name = "OBA/Space/Height@LMH@L";
        map[C::ObjectZone].name = "OBA/Object/Zone";
        (void)made->set.setLinks(map);
        if (HLIB_FAILED(made->set.initialize(kVelum))) {
            fail("link set not bound");
        }
        PDB::IParameterDB& db = OAK::getOakPDB();
        PDB::AddressId const x = db.getAddressId(PDB::UniqId(kVelum), "OBA/Space/Position@xy@x");
        // Stretches the normalised outline to centimetres around the origin: a coordinate of 0
        // becomes -500, 0.5 becomes 0 and 1 becomes 500. The y element is written through the
        // address index right after x.
        for (uint32 i = 0; i < OAK::kSpaceOutlinePoints; ++i) {
            xw::Vector2 const n = OAK::NormalizedPoint[i];
            (void)db.setVariant(x.componentIndex(), x.addressIndex(), 0, i, HVariant(static_cast<int>(1000 * n.x) - 500),
                                255);
            (void)db.setVariant(x.componentIndex(), x.addressIndex() + 1, 0, i,
                                HVariant(static_cast<int>(1000 * n.y) - 500), 255);
        }
        // Comes after the links are bound and the outline is stored, so that space 0 is built from
        // the 10 m square and not from the defaults.
        if (HLIB_FAILED(made->transformation.linkPrmSpaceInternal(made->set.links, 0))) {
            fail("space not built");
        }
        return made;
    }();
    return *w;
}

// The yardstick for the conversion: one element written through the database alone, with its
// address resolved before the loop. The values run from -128 to 127 and then repeat, so successive
// writes always differ.
void BM_VelumCheckedSetVariant(benchmark::State& state) {
    (void)world();
    PDB::IParameterDB& db = OAK::getOakPDB();
    PDB::AddressId const a = db.getAddressId(PDB::UniqId(kVelum), "OBA/Object/PhysicalPosition@xyz@x");
    int v = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(
            db.setVariant(a.componentIndex(), a.addressIndex(), kObject, 0, HVariant((v & 255) - 128), 9));
        ++v;
    }
}
BENCHMARK(BM_VelumCheckedSetVariant);

void BM_ToPhysicalWithCentimetres(benchmark::State& state) {
    World& w = world();
    // The vectors live outside the loop and have room for three values, which keeps their first
    // allocation out of the timing.
    std::vector<HVariant> physical;
    std::vector<HVariant> cm;
    physical.reserve(3);
    cm.reserve(3);
    std::vector<HVariant> logical(3);
    int v = 0;
    for (auto _ : state) {
        // Steps through 256 points in 1/256 strides. At v = 64 the input is 0.25, 0.75, 0.25; f
        // stays below 1, and x and y always add up to 1, so the point moves along a diagonal.
        float const f = static_cast<float>(v & 255) / 256.0f;
        logical[0] = f;
        logical[1] = 1.0f - f;
        logical[2] = f;
        benchmark::DoNotOptimize(OAK::toPhysical(&w.list, w.set.links, logical, physical, kObject));
        // Uses the result of the line above, so the measured time covers the conversion and the
        // rounding together.
        benchmark::DoNotOptimize(OAK::floatm_to_intcm(physical, cm));
        ++v;
    }
}
BENCHMARK(BM_ToPhysicalWithCentimetres);

// Rebuilds space 0 from the same stored outline each time, as nothing in the loop changes it.
void BM_LinkPrmSpaceInternal(benchmark::State& state) {
    World& w = world();
    for (auto _ : state) {
        benchmark::DoNotOptimize(w.transformation.linkPrmSpaceInternal(w.set.links, 0));
    }
}
BENCHMARK(BM_LinkPrmSpaceInternal);

}  // namespace

BENCHMARK_MAIN();
