// The audio component as a DSP thread uses it: the probe library's coefficient function, its
// timer and the coefficient arrays sent to a recording player strategy.
#include "kestrel_AudioComponentCollectionFixture.h"

#include "kestrel_IPlayerCommunicationStrategy.h"

#include <dlfcn.h>

#include <cstring>

namespace {

using namespace kestrel_test;
using KESTREL::AudioComponent;

constexpr char const* kDSPSource = "lib/kestrel/manager/kestrel_AudioComponentDSPThread";

// Everything an instance sends, as short texts; coefficient bytes are kept per array.
class RecordingStrategy : public KESTREL::IPlayerCommunicationStrategy {
public:
    unsigned sendStart(SendType type) override { return note("start " + std::to_string(type)); }
    unsigned sendCoef(unsigned uniqID, unsigned arrayID, unsigned offset, void const* data, unsigned size) override {
        std::vector<unsigned char>& bytes = coefs[arrayID];
        bytes.assign(static_cast<unsigned char const*>(data), static_cast<unsigned char const*>(data) + size);
        return note("coef " + std::to_string(uniqID) + " " + std::to_string(arrayID) + " " + std::to_string(offset) +
                    " " + std::to_string(size));
    }
    unsigned sendEnd() override { return note("end"); }
    unsigned sendAddComponentCommand(char const* name, unsigned majorVersion, unsigned uniqID, unsigned numX,
                                     unsigned numY) override {
        return note("add " + std::string(name) + " " + std::to_string(majorVersion) + " " + std::to_string(uniqID) +
                    " " + std::to_string(numX) + " " + std::to_string(numY));
    }
    std::string take() {
        std::string out;
        for (std::string const& c : calls) {
            out += c + "|";
        }
        calls.clear();
        return out;
    }

    std::vector<std::string> calls;
    std::map<unsigned, std::vector<unsigned char>> coefs;

private:
    unsigned note(std::string const& s) {
        calls.push_back(s);
        return 0;
    }
};

// The probe library's count of coefficient-function timer runs.
int probeTimerRuns() {
    void* const module = dlopen((pluginDir() + "libProbe_1.so").c_str(), RTLD_NOW | RTLD_NOLOAD);
    if (module == nullptr) {
        return -1;
    }
    auto runs = reinterpret_cast<int (*)()>(dlsym(module, "testComponentTimerRuns"));
    int const n = runs != nullptr ? runs() : -1;
    dlclose(module);
    return n;
}

class DSPThreadTest : public CollectionTest {
protected:
    void SetUp() override {
        CollectionTest::SetUp();
        KESTREL::AudioConfig config;
        config.dspSystem.name = "Test";
        config.dspSystem.fsHz = 96000;
        config.dspSystem.numSamplePerFrame = 64;
        ASSERT_EQ(KESTREL::AudioConfigDB::singleton().setAudioConfig(config), 0u);
        // Made before this thread begins: the DSP use takes them.
        ASSERT_EQ(collection().addComponent("Probe", 1, 1, 2, 2), 0u);
        ASSERT_EQ(collection().addComponent("T", 1, 2, 1, 1), 0u);
    }

    AudioComponent* begin() {
        EXPECT_EQ(collection().beginByDSPThread(&cb, &strategy), 0u);
        return collection().component(1);
    }

    CountingCallback cb;
    RecordingStrategy strategy;
};

TEST_F(DSPThreadTest, NothingRunsOrIsSentOutsideDSPUse) {
    ASSERT_EQ(collection().beginByThread(&cb), 0u);
    AudioComponent* const p = collection().component(1);
    ASSERT_NE(p, nullptr);
    EXPECT_FALSE(p->inUseByDSPThread);
    EXPECT_EQ(p->timerRun(0), kFail);
    size_t const breaks = breaksIn(kDSPSource);
    EXPECT_EQ(p->sendChangedCoefs(), kFail);
    EXPECT_EQ(breaksIn(kDSPSource), breaks);
    EXPECT_EQ(p->sendAllCoefs(), kFail);
    EXPECT_EQ(p->sendAddComponentCommand(), kFail);
    EXPECT_EQ(breaksIn(kDSPSource), breaks + 2);
    EXPECT_EQ(collection().endByThread(), 0u);
}

TEST_F(DSPThreadTest, BeginningRecordsTheStrategyAndStartsTheCoefficientFunction) {
    AudioComponent* const p = begin();
    ASSERT_NE(p, nullptr);
    for (AudioComponent* c : collection().componentList()) {
        EXPECT_TRUE(c->inUseByDSPThread) << c->uniqID;
        EXPECT_EQ(c->playerStrategy, &strategy);
    }
    EXPECT_TRUE(logged("[i] AudioComponent::beginUseByDSPThread - AudioComponent[uid:1].\n"));
    ASSERT_NE(p->calcCoefFunction, nullptr);
    EXPECT_EQ(p->calcCoefFunction->getFsHz(), 96000u);
    EXPECT_EQ(p->calcCoefFunction->getNumSamplePerFrame(), 64u);
    EXPECT_EQ(p->timerIntervalMs, 100u);

    // A second begin keeps the first strategy.
    RecordingStrategy other;
    EXPECT_EQ(p->beginUseByDSPThread(other), 0u);
    EXPECT_EQ(p->playerStrategy, &strategy);
    EXPECT_EQ(countLogged("beginUseByDSPThread - AudioComponent[uid:1]"), 1u);

    // While in DSP use the instance refuses to lose its size-dependent half.
    EXPECT_EQ(p->finalizePartially(), kFail);
    EXPECT_TRUE(HLIB_FAILED(p->resize(3, 2, true)));
    EXPECT_EQ(p->numX, 2u);
    EXPECT_EQ(p->finalize(), kFail);
    EXPECT_EQ(p->uniqID, 1u);

    EXPECT_EQ(p->sendAddComponentCommand(), 0u);
    EXPECT_EQ(strategy.take(), "add Probe 1 1 2 2|");

    // Ending the thread's use ends the DSP use, and the coefficient function with it.
    EXPECT_EQ(collection().endByThread(), 0u);
    EXPECT_FALSE(p->inUseByDSPThread);
    EXPECT_EQ(p->playerStrategy, nullptr);
    EXPECT_EQ(p->calcCoefFunction->getFsHz(), 0u);
    EXPECT_TRUE(logged("[i] AudioComponent::endUseByDSPThread - AudioComponent[uid:1].\n"));
    EXPECT_EQ(p->timerRun(1000), kFail);
    EXPECT_EQ(p->finalizePartially(), 0u);
}

TEST_F(DSPThreadTest, TheTimerRunsTheCoefficientFunctionOncePerInterval) {
    AudioComponent* const p = begin();
    int const runs = probeTimerRuns();
    ASSERT_GE(runs, 0);
    struct Tick {
        uint32 now;
        int runs;
        uint32 last;
    } const ticks[] = {
        {0, 1, 0}, {50, 1, 0}, {99, 1, 0}, {100, 2, 100}, {150, 2, 100},
    };
    for (Tick const& t : ticks) {
        EXPECT_EQ(p->timerRun(t.now), 0u) << t.now;
        EXPECT_EQ(probeTimerRuns() - runs, t.runs) << t.now;
        EXPECT_EQ(p->lastTimerRunMs, t.last) << t.now;
    }
    EXPECT_TRUE(p->timerStarted);
    // Across the counter's wrap: 0xFFFFFFC0 + 0x50 is 16 ms on, 0x24 100 ms on.
    p->lastTimerRunMs = 0xFFFFFFC0u;
    EXPECT_EQ(p->timerRun(0x10), 0u);
    EXPECT_EQ(probeTimerRuns() - runs, 2);
    EXPECT_EQ(p->timerRun(0x24), 0u);
    EXPECT_EQ(probeTimerRuns() - runs, 3);
    EXPECT_EQ(p->lastTimerRunMs, 0x24u);

    // A later DSP use goes on from the first run: the timer is not started again.
    EXPECT_EQ(collection().endByThread(), 0u);
    EXPECT_TRUE(p->timerStarted);
    ASSERT_EQ(collection().beginByDSPThread(&cb, &strategy), 0u);
    EXPECT_EQ(p->timerRun(0x24 + 100), 0u);
    EXPECT_EQ(probeTimerRuns() - runs, 4);
    EXPECT_EQ(collection().endByThread(), 0u);
}

TEST_F(DSPThreadTest, ChangedArraysAreSentInOrderAndOnlyOnce) {
    AudioComponent* const p = begin();
    EXPECT_EQ(p->sendChangedCoefs(), 0u);
    EXPECT_EQ(strategy.take(), "");

    p->coefArrays.setParam<uint32>(1, 2, 0, 0, 7u);
    p->coefArrays.setParam<float>(0, 1, 0, 0, 2.5f);
    EXPECT_EQ(p->sendChangedCoefs(), 0u);
    EXPECT_EQ(strategy.take(), "start 1|coef 1 0 0 8|coef 1 1 0 16|end|");
    EXPECT_FALSE(p->coefArrays.hasDirty());
    uint32 word = 0;
    std::memcpy(&word, strategy.coefs[1].data() + 8, 4);
    EXPECT_EQ(word, 7u);
    EXPECT_EQ(p->sendChangedCoefs(), 0u);
    EXPECT_EQ(strategy.take(), "");

    // All arrays, dirty or not; the marks stay as they are.
    p->coefArrays.setParam<uint32>(1, 0, 0, 0, 1u);
    EXPECT_EQ(p->sendAllCoefs(), 0u);
    EXPECT_EQ(strategy.take(), "start 0|coef 1 0 0 8|coef 1 1 0 16|end|");
    EXPECT_TRUE(p->coefArrays.hasDirty());

    // A parameter change reaches the coefficient function, whose coefficients go out with
    // the next tick (before the interval has passed, only changed arrays are sent).
    EXPECT_EQ(p->timerRun(0), 0u);
    (void)strategy.take();
    uint32 const c = dbFT().getComponentIndex(PDB::UniqId(1));
    ASSERT_EQ(dbFT().setUInt32(c, 0, 1, 0, 321, 255), 0u);
    EXPECT_EQ(p->onParamChangeForDSPThread(0, 1, 0), 0u);
    EXPECT_EQ(p->timerRun(10), 0u);
    EXPECT_EQ(strategy.take(), "start 1|coef 1 0 0 8|end|");
    float level = 0;
    std::memcpy(&level, strategy.coefs[0].data() + 4, 4);
    EXPECT_EQ(level, 321.0f);

    EXPECT_EQ(p->receiveMessageForDSPThread("anything", 0, 0, HVariant(5u)), 0u);
    EXPECT_EQ(collection().endByThread(), 0u);
}

// A type without a coefficient function has no timer and no arrays, but can be used all the same.
TEST_F(DSPThreadTest, AnInstanceWithoutCoefficientFunction) {
    (void)begin();
    AudioComponent* const t = collection().component(2);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->calcCoefFunction, nullptr);
    EXPECT_TRUE(t->inUseByDSPThread);
    EXPECT_EQ(t->timerIntervalMs, 0xFFFFFFFFu);
    EXPECT_EQ(t->timerRun(0), 0u);
    EXPECT_EQ(t->timerRun(1000), 0u);
    EXPECT_FALSE(t->timerStarted);
    EXPECT_EQ(strategy.take(), "");
    EXPECT_EQ(t->sendAllCoefs(), 0u);
    EXPECT_EQ(strategy.take(), "start 0|end|");
    EXPECT_EQ(t->onParamChangeForDSPThread(0, 0, 0), 0u);
    EXPECT_EQ(t->receiveMessageForDSPThread("x", 1, 2, HVariant(1u)), 0u);
    EXPECT_EQ(collection().endByThread(), 0u);
}

} // namespace
