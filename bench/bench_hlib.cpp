// The base library's printf engine and bounded text functions against their C library counterparts.
#include "hlib_snprintf.h"
#include "hlib_string.h"
#include "hlib_string_obsolete.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>

namespace {

// A log-line mix: file tags, counters, addresses, and fractions printed from their integer parts.
template <typename Format> void logLineMix(benchmark::State& state, Format format) {
    // Every line of the mix is well under 256 characters, so formatting is measured here and
    // truncation is not.
    char buf[256];
    int i = 0;
    for (auto _ : state) {
        // Changes some arguments on each pass, so the output is not the same text every time.
        ++i;
        format(buf, sizeof buf, "[E] %s:%d state %08X\n", "tms_ThreadBase.cpp", i, 0xBEEF0000u + i);
        // The 19-character file name is padded on the right to 23, and 1234 gets one leading space
        // to fill five columns.
        format(buf, sizeof buf, "%-23s\t[%5d]:\t%s\n", "vsock_socketTsk.cpp", 1234, "socket closed by peer");
        // The mask keeps the gain between 0 and 15: i = 21 gives 21 & 15 = 5, printed as +5. The
        // id is above the largest signed 32-bit value and therefore needs %u.
        format(buf, sizeof buf, "level %d.%03d dB, gain %+d, id %u\n", -12, 250, i & 15, 4000000000u);
        format(buf, sizeof buf, "%s: %d bytes from %u.%u.%u.%u port %u", "HSDP", 512, 192u, 168u, 0u, 10u,
               5353u);
        format(buf, sizeof buf, "block 0x%08x size %8u tag %s", 0x1000u + i, 65536u, "HLIB::HRingBuffer");
        benchmark::DoNotOptimize(buf);
        benchmark::ClobberMemory();
    }
    // Five lines per pass, so the reported rate is lines per second.
    state.SetItemsProcessed(state.iterations() * 5);
}

void BM_LogLines_hlib(benchmark::State& state) {
    // Taking the arguments by value turns string literals into plain pointers, which is what a
    // variadic call expects for %s.
    logLineMix(state, [](char* b, unsigned n, const char* f, auto... a) {
        (void)hlib_snprintf(b, n, nullptr, f, a...);
    });
}
void BM_LogLines_libc(benchmark::State& state) {
    logLineMix(state,
               [](char* b, unsigned n, const char* f, auto... a) { (void)std::snprintf(b, n, f, a...); });
}
BENCHMARK(BM_LogLines_hlib);
BENCHMARK(BM_LogLines_libc);

const char kShort[] = "GlobalHeapManager";
// 89 characters, so a 64-byte buffer cannot hold it; the 17 of kShort fit with room to spare.
const char kLong[] =
    "a directory entry name that is somewhat longer than most, as file names sometimes are.txt";

template <typename Copy> void boundedCopy(benchmark::State& state, Copy copy) {
    char dst[64];
    const char* src = state.range(0) == 0 ? kShort : kLong; // the long text is cut to the buffer
    for (auto _ : state) {
        copy(dst, sizeof dst, src);
        benchmark::DoNotOptimize(dst);
        benchmark::ClobberMemory();
    }
}

void BM_Copy_hlib_strcpy_s(benchmark::State& state) {
    boundedCopy(state, [](char* d, unsigned n, const char* s) { (void)hlib_strcpy_s(d, n, s); });
}
void BM_Copy_hlib_strncpy(benchmark::State& state) {
    // The limit comes last here and is 63, one below the buffer size.
    boundedCopy(state, [](char* d, unsigned n, const char* s) { (void)hlib_strncpy(d, s, n - 1); });
}
// The cut of the long text is what is measured.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wstringop-truncation"
#endif
void BM_Copy_libc_strncpy(benchmark::State& state) {
    boundedCopy(state, [](char* d, unsigned n, const char* s) {
        // For the short text strncpy also fills the rest of its limit with zeros: 17 characters
        // are followed by 46 zero bytes.
        std::strncpy(d, s, n - 1);
        // strncpy adds no terminator when the text reaches the limit, as the long one does, so the
        // last byte is set by hand.
        d[n - 1] = 0;
    });
}
BENCHMARK(BM_Copy_hlib_strcpy_s)->Arg(0)->Arg(1);
BENCHMARK(BM_Copy_hlib_strncpy)->Arg(0)->Arg(1);
BENCHMARK(BM_Copy_libc_strncpy)->Arg(0)->Arg(1);

template <typename Length> void boundedLength(benchmark::State& state, Length length) {
    const char* src = state.range(0) == 0 ? kShort : kLong;
    for (auto _ : state) {
        benchmark::DoNotOptimize(length(src, 64));
    }
}

void BM_Length_hlib_strnlen_s(benchmark::State& state) {
    boundedLength(state, [](const char* s, unsigned n) {
        // The length comes back through the pointer and the status is dropped; starting at 0 keeps
        // the returned value defined even if nothing is stored.
        uint32 len = 0;
        (void)hlib_strnlen_s(s, n, &len);
        return len;
    });
}
void BM_Length_libc_strnlen(benchmark::State& state) {
    boundedLength(state, [](const char* s, unsigned n) { return static_cast<uint32>(strnlen(s, n)); });
}
BENCHMARK(BM_Length_hlib_strnlen_s)->Arg(0)->Arg(1);
BENCHMARK(BM_Length_libc_strnlen)->Arg(0)->Arg(1);

} // namespace

BENCHMARK_MAIN();
