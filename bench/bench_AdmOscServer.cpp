// ADM-OSC: the hand-written address reader against the standard regular-expression engine with
// the three patterns, and one set from datagram bytes to the component database (walk, address,
// command, binding, memory service) against the same write through the object layer's model, each
// with the heap allocations it makes.
#include "admosc_AdmOscAddress.h"
#include "admosc_AdmOscPacket.h"
#include "admosc_AdmOscServerCommandBasic.h"
#include "admosc_AdmOscSessionData.h"
#include "bench_velum_component.h"
#include "oak_KRVAdmOscParameter.h"
#include "oak_OakOscAddress.h"
#include "oswrap.h"

#include <benchmark/benchmark.h>
#include <oscpack/osc/OscOutboundPacketStream.h>

#include <cstdlib>
#include <new>
#include <regex>
#include <string>
#include <vector>

using namespace ADMOSC;

namespace {

// Allocations made by this thread, counted by the replaced global operator new below.
thread_local uint64 t_allocations = 0;

// Counts the request before malloc runs, so a failed one counts too. Null goes back to the caller:
// the throwing forms of operator new turn it into std::bad_alloc, the nothrow forms hand it on.
void* counted(std::size_t n) {
    ++t_allocations;
    // malloc(0) may return null, which operator new would take for exhausted memory, so a request
    // for 0 bytes asks for 1.
    return std::malloc(n != 0 ? n : 1);
}

} // namespace

// Out of line, so that the compiler pairs these with the library's delete and not with malloc.
__attribute__((noinline)) void* operator new(std::size_t n) {
    if (void* p = counted(n))
        return p;
    throw std::bad_alloc();
}
__attribute__((noinline)) void* operator new[](std::size_t n) {
    if (void* p = counted(n))
        return p;
    throw std::bad_alloc();
}
__attribute__((noinline)) void* operator new(std::size_t n, const std::nothrow_t&) noexcept {
    return counted(n);
}
__attribute__((noinline)) void* operator new[](std::size_t n, const std::nothrow_t&) noexcept {
    return counted(n);
}
// Every replaced operator new gets its memory from malloc, so each delete form must release it
// with free. Releases leave the count alone: it is a total of allocations made, not of blocks
// still held.
__attribute__((noinline)) void operator delete(void* p) noexcept {
    std::free(p);
}
__attribute__((noinline)) void operator delete[](void* p) noexcept {
    std::free(p);
}
__attribute__((noinline)) void operator delete(void* p, std::size_t) noexcept {
    std::free(p);
}
__attribute__((noinline)) void operator delete[](void* p, std::size_t) noexcept {
    std::free(p);
}

namespace {

// Call this after the benchmark loop, with before read just ahead of it, so that setup stays out
// of the figure. The total is divided by the iterations: 300 allocations over 100 sets report 3.
void reportAllocations(benchmark::State& state, uint64 before) {
    state.counters["allocs/set"] =
        static_cast<double>(t_allocations - before) / static_cast<double>(state.iterations());
}

const std::string kHit = "/adm/obj/12/xyz";
// No pattern fits, since "obj" must be followed by a slash, so the regex side tries all three
// before giving up, while kHit matches on the first.
const std::string kMiss = "/adm/object/12/xyz";

// The same three patterns, tried in order, each on the whole address.
bool regexParse(const std::string& address, uint32& number, std::string& name) {
    // Static, so each pattern is compiled once, on the first call, and later calls measure
    // matching alone.
    static const std::regex obj("^/adm/obj/(\\d+)/(.*)$");
    static const std::regex env("^/adm/env/(.*)$");
    static const std::regex lis("^/adm/lis/(.*)$");
    std::smatch m;
    if (std::regex_match(address, m, obj)) {
        // For "/adm/obj/12/xyz" group 1 gives 12 and group 2 gives "xyz".
        number = static_cast<uint32>(std::stoul(m[1].str()));
        name = m[2].str();
        return true;
    }
    // The second match runs only if the first fails, so m holds the groups of the pattern that
    // matched. These addresses carry no object number, and number keeps its earlier value.
    if (std::regex_match(address, m, env) || std::regex_match(address, m, lis)) {
        name = m[1].str();
        return true;
    }
    return false;
}

void BM_AddressParse_Regex(benchmark::State& state, const std::string& address) {
    uint32 number = 0;
    std::string name;
    for (auto _ : state) {
        // Result and name both go through DoNotOptimize, so the compiler cannot drop the parse as
        // unused work.
        benchmark::DoNotOptimize(regexParse(address, number, name));
        benchmark::DoNotOptimize(name.data());
    }
}
void BM_AddressParse_Hand(benchmark::State& state, const std::string& address) {
    AdmOscAddress a{};
    for (auto _ : state) {
        benchmark::DoNotOptimize(parseAdmOscAddress(address, a));
        benchmark::DoNotOptimize(a.name.data());
    }
}
BENCHMARK_CAPTURE(BM_AddressParse_Regex, hit, kHit);
BENCHMARK_CAPTURE(BM_AddressParse_Hand, hit, kHit);
BENCHMARK_CAPTURE(BM_AddressParse_Regex, miss, kMiss);
BENCHMARK_CAPTURE(BM_AddressParse_Hand, miss, kMiss);

std::vector<uint8> setDatagram(float x) {
    std::vector<char> buffer(128);
    osc::OutboundPacketStream s(buffer.data(), buffer.size());
    s << osc::BeginMessage("/adm/obj/5/xyz") << x << -0.5f << 0.0f << osc::EndMessage;
    // Copies just the bytes written, not the whole buffer: 16 for the padded address, 8 for the
    // type tags and 12 for three floats, 36 in all.
    return std::vector<uint8>(s.Data(), s.Data() + s.Size());
}

// Ties oswrap_exit to scope and calls it only when oswrap_init succeeded. Users must check ok
// before going on.
struct Kernel {
    Kernel() { ok = oswrap_init() == 0; }
    ~Kernel() {
        if (ok)
            oswrap_exit();
    }
    bool ok = false;
};

// Two datagrams whose values alternate, so that every write changes the stored position.
void BM_Set_AdmOsc(benchmark::State& state) {
    // Declared before the component so that it is destroyed after it.
    Kernel kernel;
    VelumComponent velum;
    if (!kernel.ok || !velum.ok)
        return state.SkipWithError("the object component could not be added");
    BASALT::KRVAdmOscFactorConverter converter;
    BASALT::KRVAdmOscParameter binding(converter);
    (void)binding.initialize(nullptr);
    AdmOscSessionData session;
    // Holds pointers to binding and session, so both must outlive it.
    AdmOscInfoAccessor accessor{&binding, &session, 0};
    const std::vector<uint8> datagrams[2] = {setDatagram(0.5f), setDatagram(-0.5f)};
    uint64 failures = 0;
    size_t k = 0;
    // As the server keeps it: one list for the arguments of every message.
    AdmOscVariantList args;
    // Bundles the three pointers so that the lambda below captures a single one and its closure
    // stays pointer-sized.
    struct Context {
        AdmOscInfoAccessor* accessor;
        AdmOscVariantList* args;
        uint64* failures;
    } context{&accessor, &args, &failures};
    // Read after the datagrams and the binding are built, so their allocations are not counted.
    const uint64 before = t_allocations;
    for (auto _ : state) {
        // The low bit of k picks datagram 0, 1, 0, 1 and so on.
        const std::vector<uint8>& d = datagrams[k++ & 1];
        const uint32 r = walkAdmOscPacket(
            d.data(), static_cast<uint32>(d.size()),
            [c = &context](std::string_view address, const std::vector<OscArgument>& received) -> uint32 {
                AdmOscInfoAccessor& accessor = *c->accessor;
                AdmOscVariantList& args = *c->args;
                AdmOscAddress parsed{};
                if (parseAdmOscAddress(address, parsed) != 0)
                    return HLIB_E_FAIL;
                const CommandInfo* info = getServerCommandInfo(parsed.category, parsed.name);
                // The order matters: info is tested before it is dereferenced, and
                // convertArguments fills args before validArguments looks at them.
                if (info == nullptr || HLIB_FAILED(info->command->convertArguments(received, args)) ||
                    !info->command->validArguments(args)) {
                    return HLIB_E_FAIL;
                }
                bool changed = false;
                // Addresses number objects from 1 and the index starts at 0: "/adm/obj/5/xyz"
                // gives number 5 and index 4, the index BM_Set_OakOscParameter writes to as well.
                if (info->command->setParameter(144, parsed.number - 1, 0, args, accessor, changed) != 0)
                    ++*c->failures;
                return HLIB_OK;
            });
        benchmark::DoNotOptimize(r);
    }
    reportAllocations(state, before);
    if (failures != 0)
        state.SkipWithError("a set failed");
}
BENCHMARK(BM_Set_AdmOsc);

void BM_Set_OakOscParameter(benchmark::State& state) {
    Kernel kernel;
    VelumComponent velum;
    if (!kernel.ok || !velum.ok)
        return state.SkipWithError("the object component could not be added");
    const uint32 packed = OAK::toMemoryIndexWithComponentId(39, 1);
    // The positions of BM_Set_AdmOsc moved from -1..1 to 0..1 by (v + 1) / 2: 0.5, -0.5, 0 become
    // 0.75, 0.25, 0.5. Only the first value differs between the two sets, so each write changes
    // the position. Building them here keeps their allocations out of the count.
    const std::vector<HVariant> values[2] = {{HVariant(0.75f), HVariant(0.25f), HVariant(0.5f)},
                                             {HVariant(0.25f), HVariant(0.25f), HVariant(0.5f)}};
    uint64 failures = 0;
    size_t k = 0;
    const uint64 before = t_allocations;
    for (auto _ : state) {
        if (HLIB_FAILED(velum.model.setValueByMemoryIndex(144, packed, 4, 0, values[k++ & 1])))
            ++failures;
    }
    reportAllocations(state, before);
    // A failed write marks the run as an error, so that its time is not taken for that of a
    // successful set.
    if (failures != 0)
        state.SkipWithError("a set failed");
}
BENCHMARK(BM_Set_OakOscParameter);

} // namespace

BENCHMARK_MAIN();
