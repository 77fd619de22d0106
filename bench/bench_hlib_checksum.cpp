// CRC-32 and MD5 throughput on 1 MiB against zlib's crc32 and OpenSSL's MD5.
#include <benchmark/benchmark.h>
#include <zlib.h>
#if HLIB_BENCH_WITH_OPENSSL
#include <openssl/evp.h>
#endif

#include <random>
#include <vector>

#include "hlib_crc32.h"
#include "hlib_md5.h"

namespace {

// Hashes one shared block of pseudo-random bytes with each implementation and reports bytes per
// second. The block is built on the first call and then reused, and each benchmark fetches it
// before its timed loop, so generating it is not measured. Every iteration computes a complete
// checksum or digest from a fresh start, and the result is handed to DoNotOptimize so the work is
// kept.
const std::vector<uint8>& buffer() {
    static const std::vector<uint8> data = [] {
        std::vector<uint8> d(1u << 20);
        // The fixed seed gives the same bytes in every run, so results can be compared.
        std::mt19937 rng(7);
        for (auto& b : d) b = static_cast<uint8>(rng());
        return d;
    }();
    return data;
}

void BM_Crc32_hlib(benchmark::State& state) {
    const auto& d = buffer();
    for (auto _ : state) {
        benchmark::DoNotOptimize(hlib_getCRC32(d.data(), static_cast<int32>(d.size())));
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(d.size()));
}

void BM_Crc32_zlib(benchmark::State& state) {
    const auto& d = buffer();
    for (auto _ : state) {
        // 0 is the starting value for a new zlib checksum.
        benchmark::DoNotOptimize(crc32(0L, d.data(), static_cast<uInt>(d.size())));
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(d.size()));
}

void BM_Md5_hlib(benchmark::State& state) {
    const auto& d = buffer();
    uint8 digest[16];
    for (auto _ : state) {
        // The context is set up anew for each digest, so Init and Final are part of the measured
        // time.
        T_MD5_CTX ctx;
        hlib_MD5Init(&ctx);
        hlib_MD5Update(&ctx, d.data(), static_cast<uint32>(d.size()));
        hlib_MD5Final(digest, &ctx);
        benchmark::DoNotOptimize(digest);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(d.size()));
}

#if HLIB_BENCH_WITH_OPENSSL
void BM_Md5_openssl(benchmark::State& state) {
    const auto& d = buffer();
    // Sized for the longest digest EVP can produce; MD5 fills 16 bytes of it.
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int len = 0;
    for (auto _ : state) {
        EVP_Digest(d.data(), d.size(), digest, &len, EVP_md5(), nullptr);
        benchmark::DoNotOptimize(digest);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(d.size()));
}
#endif

}  // namespace

BENCHMARK(BM_Crc32_hlib);
BENCHMARK(BM_Crc32_zlib);
BENCHMARK(BM_Md5_hlib);
#if HLIB_BENCH_WITH_OPENSSL
BENCHMARK(BM_Md5_openssl);
#endif

BENCHMARK_MAIN();
