// Link groups and snapshots. A group fader move: one master write of a relative "Gain" group of 16
// members, each also in two other groups, on the 65 x 256 link-group type, against 17 plain writes
// on the same database. A snapshot of one object-shaped component: store, save and recall against
// the #CT1 export and import of the same component.
#include "bench_PDB_objectType.h"
#include "linkgroup_LinkGroupAPI.h"
#include "pdb_ComponentInfoRepository.h"
#include "pdb_LinkGroupTypes.h"
#include "pdb_Mutex.h"
#include "pdb_ParameterDBCollection.h"
#include "pdb_SnapshotFile.h"
#include "pdb_SnapshotInfoType.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <list>
#include <string>
#include <vector>

using namespace PDB;

namespace {

constexpr unsigned kComponent = 10;
// A database id, as is kComponent. kObjectUid has the same value 7 but names a component inside a
// database, so the two are not interchangeable.
constexpr unsigned kInfo = 7;
constexpr unsigned kMembers = 16;
constexpr unsigned kMemberUid = 500;
constexpr unsigned kObjectUid = 7;

// The databases shared by all benchmarks here: link groups, their members and the object component
// in one, the snapshot information in the other. They live in the global collection, so a second
// World at the same time would clear the first one's.
struct World {
    // Both databases are given this one lock by pointer. It outlives them because the destructor
    // body destroys them before the members go.
    ReadWriteMutex lock;
    AddressId master;
    AddressId member;

    // Types are registered first, then the databases created, then the components added; the
    // object component is added by name and relies on objectType() having registered it. The link
    // groups come last, since they need the components that hold them and their members.
    World() {
        (void)gPDBCollection.clear();
        (void)getComponentInfoRepository().addComponentInfo(pdb_test::linkGroupType(65, 256));
        (void)getComponentInfoRepository().addComponentInfo(pdb_test::memberType(kMembers));
        (void)getComponentInfoRepository().addComponentInfo(pdb_test::snapshotInfoType());
        (void)bench_pdb::objectType();
        (void)createPDB(kComponent, "Component", &lock, 0);
        (void)createPDB(kInfo, "SnapshotInfo", &lock, 0);
        IParameterDB& db = gPDBCollection[kComponent];
        (void)db.addComponent(UniqId(pdb_test::kLinkGroupUid), pdb_test::linkGroupType(65, 256));
        (void)db.addComponent(UniqId(kMemberUid), pdb_test::memberType(kMembers));
        (void)db.addComponent(UniqId(kObjectUid), "BenchObject", 1, bench_pdb::kObjects, bench_pdb::kOutputs, 0);
        (void)gPDBCollection[kInfo].addComponent(UniqId(0), pdb_test::snapshotInfoType());
        KRV::LinkGroupAPI& api = KRV::LinkGroupAPI::getInstance();
        (void)api.onLinkGroupComponentAdded();
        // Groups 0 to 2 hold the same 16 members; group 0 is the fader that moves.
        for (unsigned g = 0; g < 3; ++g) {
            (void)api.createLinkGroup(g);
            (void)db.setString(api.addressRef(KRV::LINKGROUP_TYPE), g, 0, "Gain", 255);
            (void)db.setUInt32(api.addressRef(KRV::LINKGROUP_MODE), g, 0, 1, 255);
            (void)db.setBool(api.addressRef(KRV::LINKGROUP_ACTIVE), g, 0, true, 255);
            // The members are the elements x = 0 to 15, y = 0, of the member component's "Gain",
            // so each of them ends up in three groups.
            for (unsigned x = 0; x < kMembers; ++x) {
                (void)api.addLinkParameter(g, kMemberUid, "Gain", x, 0);
            }
        }
        // Resolved once here, so that the timed writes don't include a lookup by name.
        master = db.getAddressId(UniqId(pdb_test::kLinkGroupUid), "Gain");
        member = db.getAddressId(UniqId(kMemberUid), "Gain");
    }
    ~World() {
        (void)KRV::LinkGroupAPI::getInstance().clear();
        (void)destroyPDB(kComponent);
        (void)destroyPDB(kInfo);
        (void)gPDBCollection.clear();
    }
    // Looks the database up on each call, so the timed loops include that lookup once per write.
    IParameterDB& db() { return gPDBCollection[kComponent]; }
};

// Built by the first benchmark that needs it and kept until the program ends, so values written by
// one benchmark are still there for the next.
World& world() {
    static World w;
    return w;
}

void BM_MasterWriteRelative(benchmark::State& state) {
    World& w = world();
    int32 v = 0;
    for (auto _ : state) {
        // Alternates 1, 2, 1, 2, so that each write differs from the one before it and is not a
        // repeat of the stored value.
        v = v == 1 ? 2 : 1;
        benchmark::DoNotOptimize(w.db().setSInt32(w.master, 0, 0, v, 255));
    }
}
BENCHMARK(BM_MasterWriteRelative);

void BM_SeventeenPlainWrites(benchmark::State& state) {
    World& w = world();
    int32 v = 0;
    for (auto _ : state) {
        v = v == 1 ? 2 : 1;
        // Runs 17 times, once for the master and once for each of the 16 members. Rounds i = 0 to
        // 15 write v to members 0 to 15; at i = 16 the remainder is 0 and the quotient 1, so
        // member 0 gets v + 1, a value different from its first.
        for (unsigned i = 0; i <= kMembers; ++i) {
            benchmark::DoNotOptimize(w.db().setSInt32(w.member, i % kMembers, 0, v + int32(i / kMembers), 255));
        }
    }
}
BENCHMARK(BM_SeventeenPlainWrites);

// The snapshot shared by the three snapshot benchmarks. Its constructor calls world() first, so
// the World is complete before it and, as statics are destroyed in reverse order, is destroyed
// after it.
struct Snapshot {
    std::string dir;
    SnapshotData data;

    Snapshot() {
        (void)world();
        // mkdtemp() replaces the X characters in place, so the pattern must be a writable string.
        // /dev/shm is held in memory, which keeps disk time out of the save.
        std::string pattern = "/dev/shm/bench_snapshot_XXXXXX";
        dir = mkdtemp(pattern.data()) != nullptr ? pattern : std::string("/tmp");
        // Only the object component is listed, which leaves the link groups and members out and
        // makes the result comparable with the image benchmarks below.
        SnapshotContentsList list;
        (void)list.addComponent(world().db(), UniqId(kObjectUid));
        (void)data.initialize("Bench", 1, 0, list, ImportAttr(0), dir.c_str(), nullptr);
        (void)data.update();
    }
    ~Snapshot() { (void)std::system(("rm -rf '" + dir + "'").c_str()); }
};

Snapshot& snapshot() {
    static Snapshot s;
    return s;
}

void BM_SnapshotStore(benchmark::State& state) {
    Snapshot& s = snapshot();
    for (auto _ : state) {
        benchmark::DoNotOptimize(s.data.update());
    }
}
BENCHMARK(BM_SnapshotStore);

// Saves what the last update() captured; the constructor ran one, so this also works when the
// benchmark is run alone.
void BM_SnapshotSave(benchmark::State& state) {
    Snapshot& s = snapshot();
    for (auto _ : state) {
        benchmark::DoNotOptimize(s.data.saveAs("bench.krvs"));
    }
}
BENCHMARK(BM_SnapshotSave);

// Nothing here changes the object component's values after the capture, so each recall brings back
// values already present, just as BM_ComponentImageImport does.
void BM_SnapshotRecall(benchmark::State& state) {
    Snapshot& s = snapshot();
    for (auto _ : state) {
        benchmark::DoNotOptimize(s.data.recall());
    }
}
BENCHMARK(BM_SnapshotRecall);

void BM_ComponentImageExport(benchmark::State& state) {
    World& w = world();
    // Limits the image to the object component. The size and the export must be given the same
    // list, or the buffer would not fit the image.
    std::list<UniqId> const uids{UniqId(kObjectUid)};
    std::vector<uint8> image(w.db().exportBinarySize(uids));
    for (auto _ : state) {
        benchmark::DoNotOptimize(w.db().exportBinary(image.data(), static_cast<uint32>(image.size()), 0, uids));
    }
}
BENCHMARK(BM_ComponentImageExport);

void BM_ComponentImageImport(benchmark::State& state) {
    World& w = world();
    std::list<UniqId> const uids{UniqId(kObjectUid)};
    std::vector<uint8> image(w.db().exportBinarySize(uids));
    (void)w.db().exportBinary(image.data(), static_cast<uint32>(image.size()), 0, uids);
    for (auto _ : state) {
        benchmark::DoNotOptimize(w.db().importBinary(image.data(), static_cast<uint32>(image.size()), ImportAttr(0), 255));
    }
}
BENCHMARK(BM_ComponentImageImport);

}  // namespace

BENCHMARK_MAIN();
