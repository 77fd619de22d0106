// The linked field's write path against the locking field's: one write to a member of an active
// link of 8 against the 8 plain writes it stands for, and one write to an unlinked parameter of a
// 4096-element root, which still asks the root for changed elements afterwards.
#include "hlib_HVariant.h"
#include "mms_Field.h"
#include "mms_LinkField.h"
#include "mms_Result.h"
#include "mms_TestMutex.h"
#include "mms_Utility.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <type_traits>

namespace {

constexpr uint32 kSubscriber = 5;

class QuietTrigger : public MMS::IEventFlagTrigger {
public:
    uint32 trigger(uint8, uint32, MMS::T_TASK_LIST*) override { return 0; }
};

// Root "Bench": "Ch" of channels channels holding parameters s16 parameters "p0", "p1", ... of
// -1000..1000 step 1, in a locking field or a linked field over plain mutexes; with a linked
// field, a link of p1 over the first linked channels (0 for none).
template <class F> struct BenchRoot {
    QuietTrigger trigger;
    MMS_test::StdMutex mutex;
    F field = make();
    bool ok = false;

    F make() {
        if constexpr (std::is_same_v<F, MMS::LinkField>) {
            return F(&trigger, &trigger, &mutex, nullptr, nullptr, nullptr);
        } else {
            return F(&trigger, &mutex, nullptr, nullptr, nullptr);
        }
    }

    BenchRoot(uint32 channels, uint32 parameters, uint32 linked, uint32 linkedParameter) {
        HVariant const min(-1000), max(1000), def(0), step(1);
        uint32 index = 0;
        uint32 rc = field.startBuild();
        rc |= field.createRoot("Bench", "Bench", 2, parameters, 64);
        rc |= field.addCollection(&index, "Bench", "", 0, "Ch", channels);
        for (uint32 p = 0; p < parameters && rc == MMS::MMS_OK; ++p) {
            char name[16];
            std::snprintf(name, sizeof name, "p%u", p);
            rc |= field.addPrm(&index, "Bench", "Ch", 2, name, 1, MMS::MMS_TYPE_S16, &min, &max, &def, &step,
                               nullptr, nullptr, 0, 1, 0, nullptr, 0);
        }
        rc |= field.finishBuild(1);
        rc |= field.subscribe(0, kSubscriber, 1, false);
        if constexpr (std::is_same_v<F, MMS::LinkField>) {
            uint32 handle = 0, id = 0;
            rc |= field.linkHndlOpen(&handle);
            rc |= field.createLink(&id, "Bench", handle, 0, 0);
            for (uint32 c = 0; c < linked && rc == MMS::MMS_OK; ++c) {
                uint32 const fast[2] = {0, linkedParameter}, ch[2] = {c, 0};
                rc |= field.addLinkPrm("Bench", id, fast, ch, 2, handle, 0, 0);
            }
        }
        ok = rc == MMS::MMS_OK;
    }
};

HVariant const kValues[2] = {HVariant(200), HVariant(300)};

// Writes of channel channel of "Ch/p0", alternating, so that every write changes the value.
void writeLoop(benchmark::State& state, MMS::IField& field, uint32 channel) {
    uint32 const fast[2] = {0, 0}, channels[2] = {channel, 0};
    uint32 i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(
            field.setPrmFast(kValues[i], "Bench", fast, channels, 2, 1, 0, 0, 0, 0, nullptr, 0, nullptr));
        i ^= 1;
    }
    state.SetItemsProcessed(state.iterations());
}

// One write to channel 0 of the link's parameter: the other 7 members follow.
void BM_LinkFieldSetPrmFastLinkOf8(benchmark::State& state) {
    BenchRoot<MMS::LinkField> b(8, 1, 8, 0);
    if (!b.ok) {
        state.SkipWithError("field");
        return;
    }
    writeLoop(state, b.field, 0);
}
BENCHMARK(BM_LinkFieldSetPrmFastLinkOf8);

// Baseline of BM_LinkFieldSetPrmFastLinkOf8: the 8 writes one by one through a locking field.
void BM_LinkBaselineFieldSetPrmFastEight(benchmark::State& state) {
    BenchRoot<MMS::Field> b(8, 1, 0, 0);
    if (!b.ok) {
        state.SkipWithError("field");
        return;
    }
    uint32 i = 0;
    for (auto _ : state) {
        for (uint32 c = 0; c < 8; ++c) {
            uint32 const fast[2] = {0, 0}, channels[2] = {c, 0};
            benchmark::DoNotOptimize(b.field.setPrmFast(kValues[i], "Bench", fast, channels, 2, 1, 0, 0, 0, 0,
                                                        nullptr, 0, nullptr));
        }
        i ^= 1;
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_LinkBaselineFieldSetPrmFastEight);

// 64 channels of 64 parameters; "p1" of channels 0..7 linked, "p0" of channel 5 written.
template <class F> void unlinkedWrite(benchmark::State& state) {
    BenchRoot<F> b(64, 64, 8, 1);
    if (!b.ok) {
        state.SkipWithError("field");
        return;
    }
    writeLoop(state, b.field, 5);
}

void BM_LinkFieldSetPrmFastUnlinked4096(benchmark::State& state) {
    unlinkedWrite<MMS::LinkField>(state);
}
BENCHMARK(BM_LinkFieldSetPrmFastUnlinked4096);

// Baseline of BM_LinkFieldSetPrmFastUnlinked4096: the same write through a locking field.
void BM_LinkBaselineFieldSetPrmFast4096(benchmark::State& state) {
    unlinkedWrite<MMS::Field>(state);
}
BENCHMARK(BM_LinkBaselineFieldSetPrmFast4096);

} // namespace
