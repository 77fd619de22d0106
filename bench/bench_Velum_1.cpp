// The component plug-in on the program's start-up path: opening it, reading its descriptor, and the
// per-element default procedure.
#include "kestrel_IDataBaseAccessor.h"
#include "kestrel_IFunction.h"
#include "kestrel_VariantType.h"
#include "pdb_ComponentInfoParserJSON.h"

#include <benchmark/benchmark.h>
#include <dlfcn.h>
#include <nlohmann/json.hpp>

#include <string>

using namespace KESTREL;

namespace {

// Looks up a factory that takes no arguments and calls it. A missing symbol gives nullptr. The
// cast is unchecked, so T has to be the type the named factory really returns, and the caller has
// to release the object.
template <class T> T* create(void* handle, const char* name) {
    auto* fn = reinterpret_cast<T* (*)()>(dlsym(handle, name));
    return fn != nullptr ? fn() : nullptr;
}

// Copies the descriptor into a string of its own, because the returned pointer need not outlive
// the object or the module. The result is empty if the module does not open or has no such
// factory.
std::string descriptor() {
    void* h = dlopen(VELUM_1_MODULE_PATH, RTLD_NOW | RTLD_LOCAL);
    if (h == nullptr)
        return {};
    auto* info = create<IParamInfoFunction_V1>(h, "createParamInfoFunction");
    std::string text = info != nullptr ? info->getParamDescripterJSON() : "";
    if (info != nullptr)
        (void)info->release();
    // Comes after release(), whose code lies in the module and may be unmapped by this call.
    dlclose(h);
    return text;
}

void BM_ParseComponentInfoJSON(benchmark::State& state) {
    // Read before the loop, so that loading the module is not part of the parse time.
    std::string const text = descriptor();
    for (auto _ : state) {
        PDB::ComponentInfo info = PDB::parseComponentInfoJSON(text.c_str());
        benchmark::DoNotOptimize(info.addressNum());
    }
}
BENCHMARK(BM_ParseComponentInfoJSON);

void BM_NlohmannParse(benchmark::State& state) {
    std::string const text = descriptor();
    for (auto _ : state) {
        // Builds the complete document tree from the same text, as a general parser's time to set
        // beside parseComponentInfoJSON().
        nlohmann::json doc = nlohmann::json::parse(text);
        benchmark::DoNotOptimize(doc.size());
    }
}
BENCHMARK(BM_NlohmannParse);

void BM_LoadCycle(benchmark::State& state) {
    for (auto _ : state) {
        // Lazy binding leaves function references unresolved until their first call, so a pass
        // pays only for those it uses. The other loads in this program bind everything at once.
        void* h = dlopen(VELUM_1_MODULE_PATH, RTLD_LAZY | RTLD_LOCAL);
        if (h == nullptr) {
            state.SkipWithError("dlopen failed");
            break;
        }
        auto* info = create<IParamInfoFunction_V1>(h, "createParamInfoFunction");
        auto* logic = create<ILogicControlFunction_V1>(h, "createLogicControlFunction");
        auto* flow = create<ISignalFlowFunction_V1>(h, "createSignalFlowFunction");
        // These two factories are only looked up, not called, so there is nothing of theirs to
        // release.
        benchmark::DoNotOptimize(dlsym(h, "createCalcCoefFunction"));
        benchmark::DoNotOptimize(dlsym(h, "createAudioProcessFunction"));
        // The queried interface is released separately from info, and both releases must come
        // before dlclose().
        IUnknown* i = info->queryInterface(IID_IParamInfoFunction_V1);
        benchmark::DoNotOptimize(info->getParamDescripterJSON());
        (void)i->release();
        (void)info->release();
        (void)logic->release();
        (void)flow->release();
        dlclose(h);
    }
}
BENCHMARK(BM_LoadCycle);

// Answers every call with 0 and leaves buffers and VariantType arguments untouched, so the time
// measured belongs to the default procedure and not to a database behind it.
class NullAccessor final : public IDataBaseAccessor_V1 {
public:
    uint32 getParamUInt32(uint32, uint32, uint32) override { return 0; }
    int32 getParamSInt32(uint32, uint32, uint32) override { return 0; }
    float getParamFloat(uint32, uint32, uint32) override { return 0; }
    uint8 getParamBool(uint32, uint32, uint32) override { return 0; }
    uint32 getParamString(uint32, uint32, uint32, char*, uint32) override { return 0; }
    uint32 getParamBinary(uint32, uint32, uint32, uint8*, uint32) override { return 0; }
    uint32 setParamUInt32(uint32, uint32, uint32, uint32) override { return 0; }
    uint32 setParamSInt32(uint32, uint32, uint32, int32) override { return 0; }
    uint32 setParamFloat(uint32, uint32, uint32, float) override { return 0; }
    uint32 setParamBool(uint32, uint32, uint32, uint8) override { return 0; }
    uint32 setParamString(uint32, uint32, uint32, char const*) override { return 0; }
    uint32 setParamBinary(uint32, uint32, uint32, uint8 const*, uint32) override { return 0; }
    uint32 getParamNumX(uint32) override { return 0; }
    uint32 getParamNumY(uint32) override { return 0; }
    uint32 getParamMin(uint32, VariantType&) override { return 0; }
    uint32 getParamMax(uint32, VariantType&) override { return 0; }
    uint32 getParamDefault(uint32, VariantType&) override { return 0; }
    uint32 getParamNominal(uint32, VariantType&) override { return 0; }
    uint32 getParamStep(uint32, VariantType&) override { return 0; }
    uint32 getComponentNumX() override { return 0; }
    uint32 getComponentNumY() override { return 0; }
};

// Times getDefaultValueProc() for one parameter index over changing elements. Loading, the
// accessor and the value object are set up once outside the loop, and the same value object
// receives each result.
void defaultValue(benchmark::State& state, uint32 index) {
    void* h = dlopen(VELUM_1_MODULE_PATH, RTLD_NOW | RTLD_LOCAL);
    auto* info = h != nullptr ? create<IParamInfoFunction_V1>(h, "createParamInfoFunction") : nullptr;
    if (info == nullptr) {
        state.SkipWithError("plug-in not loaded");
        return;
    }
    NullAccessor db;
    VariantType value(128);
    uint32 x = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(info->getDefaultValueProc(db, index, x, x & 7, value));
        // Cycles x through 0 to 127, while the call's second coordinate is its low three bits: x =
        // 13 goes with 5, and after 127 both return to 0.
        x = (x + 1) & 127;
    }
    (void)info->release();
    dlclose(h);
}

void BM_DefaultValueText(benchmark::State& state) {
    defaultValue(state, 9);
}
BENCHMARK(BM_DefaultValueText);

void BM_DefaultValueNumber(benchmark::State& state) {
    defaultValue(state, 94);
}
BENCHMARK(BM_DefaultValueNumber);

} // namespace
BENCHMARK_MAIN();
