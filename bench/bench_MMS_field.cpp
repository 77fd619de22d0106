// The field engine against the live parameter database: one checked u16 write and one read with one
// subscriber; the same write through the locking field against the engine; and a dump of three
// roots (about 200 KiB) against memcpy plus the MD5 of each tag area.
#include "hlib_HVariant.h"
#include "hlib_md5.h"
#include "mms_Base.h"
#include "mms_Field.h"
#include "mms_Result.h"
#include "mms_Root.h"
#include "mms_TestMutex.h"
#include "mms_Utility.h"
#include "pdb_ComponentInfo.h"
#include "pdb_ComponentInfoRepository.h"
#include "pdb_Mutex.h"
#include "pdb_ParameterDB.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <type_traits>
#include <vector>

namespace {

// Times single writes, single reads and whole dumps of the engine, with the database and a plain
// copy as yardsticks. OneValueRoot builds a small tree in either field type, and one templated
// loop drives both, so the two write benchmarks differ only in the field class. OneValueDB plays
// the same part for the database, and DumpField builds three larger roots for the dump pair. Setup
// keeps a fixed order: start the build, create roots, add collections and parameters, finish,
// subscribe, and only then write, read or dump.
constexpr uint32 kSubscriber = 5;

// Does nothing and returns 0, so a write pays for the notification call but for no event handling.
class QuietTrigger : public MMS::IEventFlagTrigger {
public:
    uint32 trigger(uint8, uint32, MMS::T_TASK_LIST*) override { return 0; }
};

// "Bench" / "L1" / "L2" / "Value": a u16 of 0..1000, three levels down, in the engine alone or in
// a locking field over plain mutexes.
template <class F> struct OneValueRoot {
    // The field is initialised from make(), which takes the addresses of trigger and mutex, so
    // these two must stay declared above it. They are then built before the field and destroyed
    // after it.
    QuietTrigger trigger;
    MMS_test::StdMutex mutex;
    F field = make();
    bool ok = false;

    // Only the locking field takes a mutex. The discarded branch is not instantiated, so its
    // different argument count does no harm, and the returned temporary is built directly in the
    // member, so F needs no copy or move constructor.
    F make() {
        if constexpr (std::is_same_v<F, MMS::Field>) {
            return F(&trigger, &mutex, nullptr, nullptr, nullptr);
        } else {
            return F(&trigger, nullptr, nullptr, nullptr);
        }
    }

    OneValueRoot() {
        HVariant const min(0u), max(1000u), def(100u);
        uint32 index = 0;
        // Result codes are ORed together, so a code from an early step stays in rc until the final
        // comparison and a later success cannot hide it.
        uint32 rc = field.startBuild();
        // The 3 matches the root, L1 and L2, and the 1 the single parameter. The calls below pass
        // nullptr as the root name, where DumpField with its three roots passes a real one.
        rc |= field.createRoot("Bench", "Bench", 3, 1, 64);
        rc |= field.addCollection(&index, nullptr, "", 0, "L1", 1);
        rc |= field.addCollection(&index, nullptr, "L1", 2, "L2", 1);
        rc |= field.addPrm(&index, nullptr, "L1/L2", 5, "Value", 1, MMS::MMS_TYPE_U16, &min, &max, &def,
                           nullptr, nullptr, nullptr, 0, 1, 0, nullptr, 0);
        rc |= field.finishBuild(1);
        rc |= field.subscribe(0, kSubscriber, 1, false);
        ok = rc == MMS::MMS_OK;
    }
};

using OneValueField = OneValueRoot<MMS::Base>;

// Alternating values, so that every write changes the value and calls the trigger.
template <class F> void setPrmFastLoop(benchmark::State& state) {
    OneValueRoot<F> b;
    if (!b.ok) {
        state.SkipWithError("field");
        return;
    }
    uint32 const fast[3] = {0, 0, 0}, channels[3] = {0, 0, 0};
    // Both values lie within 0..1000 and differ from the default 100, so the stored value runs
    // 100, 200, 300, 200 and even the first write is a change.
    HVariant const values[2] = {HVariant(200u), HVariant(300u)};
    uint32 i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(
            b.field.setPrmFast(values[i], nullptr, fast, channels, 3, 1, 0, 0, 0, 0, nullptr, 0, nullptr));
        i ^= 1;
    }
    state.SetItemsProcessed(state.iterations());
}

void BM_FieldSetPrmFast(benchmark::State& state) {
    setPrmFastLoop<MMS::Base>(state);
}
BENCHMARK(BM_FieldSetPrmFast);

// The same write through the locking field: the control and set locks around the engine's write.
// Baseline: BM_FieldSetPrmFast.
void BM_LockingFieldSetPrmFast(benchmark::State& state) {
    setPrmFastLoop<MMS::Field>(state);
}
BENCHMARK(BM_LockingFieldSetPrmFast);

void BM_FieldGetPrmFast(benchmark::State& state) {
    OneValueField b;
    if (!b.ok) {
        state.SkipWithError("field");
        return;
    }
    uint32 const fast[3] = {0, 0, 0}, channels[3] = {0, 0, 0};
    HVariant out;
    for (auto _ : state) {
        benchmark::DoNotOptimize(
            b.field.getPrmFast(&out, nullptr, nullptr, fast, channels, 3, 0, kSubscriber));
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_FieldGetPrmFast);

// The database baseline: one component with one UINT16 element of 0..1000 and one subscriber.
class NullCallback : public PDB::IParameterDBCallback {
public:
    uint32 rawCallbackChangePDBConfig() override { return 0; }
    uint32 rawCallbackSetPDBParameter() override { return 0; }
};

PDB::ComponentInfo const& oneValueType() {
    // The static creates and registers the type once, however often the benchmarks run. It is not
    // freed, so the returned reference stays valid until the process ends.
    static PDB::ComponentInfo const* const type = [] {
        auto* t = new PDB::ComponentInfo();
        PDB::ParamAttr const attr(PDB::ParamAttr::RECALLABLE, 0);
        (void)t->initialize("BenchU16", 1, 1, 1, 1, 1, "X", "Y", nullptr);
        (void)t->addAddressUINT16("Value", 1, 1, nullptr, nullptr, 0, 1000, 100, 0, 1, 1, attr, nullptr,
                                  nullptr, nullptr);
        (void)PDB::getComponentInfoRepository().addComponentInfo(*t);
        (void)t->setUniqId(PDB::UniqId(9));
        return t;
    }();
    return *type;
}

struct OneValueDB {
    // The database is given the address of lock, so lock is declared first and destroyed after db.
    PDB::ReadWriteMutex lock;
    PDB::ParameterDB db;
    NullCallback subscriber;
    bool ok = false;
    OneValueDB() {
        uint32 rc = db.initialize(11, "BenchDB", &lock);
        // Uses the same id, 9, that oneValueType() gives the type.
        rc |= db.addComponent(PDB::UniqId(9), oneValueType());
        rc |= db.addDirtyFlag(1u << 16, &subscriber, PDB::SubscribeAttr(0));
        ok = rc == 0;
    }
};

void BM_BaselinePdbSetUInt32(benchmark::State& state) {
    OneValueDB b;
    if (!b.ok) {
        state.SkipWithError("database");
        return;
    }
    PDB::IParameterDB& db = b.db;
    // The same two values as in setPrmFastLoop, so both sides of the comparison make the same
    // change on each pass.
    uint32 const values[2] = {200, 300};
    uint32 i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(db.setUInt32(0, 0, 0, 0, values[i], 255));
        i ^= 1;
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_BaselinePdbSetUInt32);

void BM_BaselinePdbGetVariant(benchmark::State& state) {
    OneValueDB b;
    if (!b.ok) {
        state.SkipWithError("database");
        return;
    }
    PDB::IParameterDB& db = b.db;
    HVariant out;
    for (auto _ : state) {
        benchmark::DoNotOptimize(db.getVariant(out, 0, 0, 0, 0, nullptr, 0));
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_BaselinePdbGetVariant);

// Three roots of 10 collections by 100 u32 parameters of 10 elements: about 70 KiB each with tags.
constexpr uint32 kCollections = 10;
// One root holds 10 * 100 * 10 = 10,000 elements of 4 bytes, which is 40,000 bytes of data before
// the tags.
constexpr uint32 kPerCollection = 100;
constexpr uint32 kElements = 10;

struct DumpField {
    MMS::Base field{nullptr, nullptr, nullptr, nullptr};
    bool ok = false;
    DumpField() {
        HVariant const def(0u);
        uint32 rc = field.startBuild();
        for (char const* root : {"R0", "R1", "R2"}) {
            rc |= field.createRoot(root, root, kCollections + 1, kCollections * kPerCollection, 1024);
            // Nothing resets rc, so a failure stops the two inner loops for this root and for the
            // roots after it.
            for (uint32 c = 0; c < kCollections && rc == MMS::MMS_OK; ++c) {
                char name[8];
                std::snprintf(name, sizeof name, "C%u", c);
                uint32 index = 0;
                rc |= field.addCollection(&index, root, "", 0, name, 1);
                for (uint32 p = 0; p < kPerCollection && rc == MMS::MMS_OK; ++p) {
                    char prm[8];
                    std::snprintf(prm, sizeof prm, "p%u", p);
                    rc |= field.addPrm(&index, root, name, uint32(std::strlen(name)), prm, kElements,
                                       MMS::MMS_TYPE_U32, nullptr, nullptr, &def, nullptr, nullptr, nullptr,
                                       0, 1, 0, nullptr, 0);
                }
            }
        }
        rc |= field.finishBuild(1);
        rc |= field.subscribe(0, kSubscriber, 1, false);
        ok = rc == MMS::MMS_OK;
    }
};

void BM_FieldGetDumpFast(benchmark::State& state) {
    DumpField b;
    uint32 size = 0;
    if (!b.ok || b.field.getDumpSizeFast(&size) != MMS::MMS_OK) {
        state.SkipWithError("field");
        return;
    }
    // The buffer is allocated before timing starts, and its size is passed to each dump as the
    // limit.
    std::vector<uint8> dump(size);
    for (auto _ : state) {
        uint32 written = 0;
        benchmark::DoNotOptimize(b.field.getDumpFast(dump.data(), &written, size, 0, 0, kSubscriber));
        benchmark::ClobberMemory();
    }
    state.counters["dump_bytes"] = double(size);
    state.SetBytesProcessed(int64_t(state.iterations()) * size);
}
BENCHMARK(BM_FieldGetDumpFast);

void BM_BaselineDumpMemcpyMd5(benchmark::State& state) {
    DumpField b;
    uint32 size = 0;
    if (!b.ok || b.field.getDumpSizeFast(&size) != MMS::MMS_OK) {
        state.SkipWithError("field");
        return;
    }
    std::vector<uint8> source(size), out(size);
    // One real dump fills source, so the memcpy below moves the same number of bytes as the dump
    // it is compared with.
    uint32 written = 0;
    (void)b.field.getDumpFast(source.data(), &written, size, 0, 0, kSubscriber);
    std::vector<MMS::sharedRootInfo> roots(3);
    for (uint32 r = 0; r < 3; ++r) {
        // Builds "R0", "R1" and "R2", which must match the names DumpField uses. The single digit
        // works for up to ten roots.
        char const name[3] = {'R', char('0' + r), '\0'};
        (void)b.field.copyPrm(&roots[r], name);
    }
    for (auto _ : state) {
        std::memcpy(out.data(), source.data(), size);
        for (MMS::sharedRootInfo const& info : roots) {
            // A fresh context per root gives three separate digests instead of one over all the
            // tag areas. Handing the digest to DoNotOptimize keeps the hashing from being dropped
            // as unused.
            T_MD5_CTX ctx;
            uint8 digest[16];
            hlib_MD5Init(&ctx);
            hlib_MD5Update(&ctx, static_cast<uint8 const*>(info.tagTable), info.tagTableSize);
            hlib_MD5Final(digest, &ctx);
            benchmark::DoNotOptimize(digest);
        }
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * size);
}
BENCHMARK(BM_BaselineDumpMemcpyMd5);

} // namespace
