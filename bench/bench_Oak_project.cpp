// Project files: one pack step and one unpack step of a 1 MiB file at level 6 against zlib's own
// compress2/uncompress of the same bytes; and the slowest step of a 200-file save and of its load,
// each of which runs inside one 10 ms tick of the component's OSC thread.
#include "oak_JuniperProjectFile.h"
#include "pdb_ComponentInfoParserJSON.h"
#include "pdb_ComponentInfoRepository.h"
#include "pdb_Mutex.h"
#include "pdb_ParameterDBCollection.h"

#include <benchmark/benchmark.h>
#include <zlib.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Ends the process, so code after a failed check never runs and callers need no error path of
// their own.
void fail(char const* what) {
    std::fprintf(stderr, "%s\n", what);
    std::abort();
}

// A backup-like mix: structured records with counters, names and noise.
std::string backupLike(size_t n, unsigned seed) {
    std::mt19937 gen(seed);
    std::string s;
    s.reserve(n);
    // A record is 24 mixed bytes plus its text, so the last one usually runs past n and the resize
    // below cuts it. With n = 0 the loop does not run and the result is empty.
    for (uint32 record = 0; s.size() < n; ++record) {
        s += "Param/" + std::to_string(record % 97) + "/Value";
        for (int i = 0; i < 24; ++i) {
            // Eight of the 24 bytes (i = 0, 3, … 21) come from the generator and 16 from the
            // counter, each cut to its low 8 bits. For record 8, i = 1 gives 8 >> 1 = 4 and i = 7
            // gives 8 >> 3 = 1. A fixed seed gives the same bytes on each run.
            s.push_back(static_cast<char>(i % 3 == 0 ? gen() : record >> (i % 4)));
        }
    }
    s.resize(n);
    return s;
}

// State shared by all benchmarks of the program. The database is given the address of lock, so an
// Env has to outlive it and must not be copied or moved once set up.
struct Env {
    PDB::ReadWriteMutex lock;
    std::string base;
    std::string current;
    std::string snapshot;
    JUNIPER::DirectoryMap dirs;
    std::string data;
};

// The first call builds the Env and later calls return the same one. It is never deleted, so the
// lock and the paths stay valid until the process ends.
Env& env() {
    static Env* e = [] {
        auto* w = new Env;
        std::ifstream in(VELUM_PROJECTINFO_DESCRIPTOR, std::ios::binary);
        // The parentheses around the first iterator keep this from being parsed as a function
        // declaration.
        std::string const json((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        (void)PDB::getComponentInfoRepository().addComponentInfo(PDB::parseComponentInfoJSON(json.c_str()));
        // The parsed description is registered before the component that refers to it by name, and
        // database 9 is created before the component is added to it. The || stops at the first
        // failure.
        if (HLIB_FAILED(PDB::createPDB(9, "ProjectInfo", &w->lock, 0)) ||
            HLIB_FAILED(PDB::gPDBCollection[9].addComponent(PDB::UniqId(0), "ProjectInfo", 1, 0, 0, 0))) {
            fail("ProjectInfo");
        }
        // mkdtemp writes the chosen name over the six X's, so this must be a writable array and
        // not a pointer to a literal.
        char dir[] = "/tmp/bench_oak_project_XXXXXX";
        if (mkdtemp(dir) == nullptr) {
            fail("mkdtemp");
        }
        w->base = dir;
        w->current = w->base + "/Current";
        w->snapshot = w->base + "/Snapshot";
        w->dirs = {{"Current", w->current}, {"Snapshot", w->snapshot}};
        // Seed 1 is kept for this block; resetFolders counts its seeds up from 2, so its files
        // hold other bytes.
        w->data = backupLike(1024 * 1024, 1);
        return w;
    }();
    return *e;
}

// The benchmarks share the two folders, so each project benchmark calls this before it writes its
// own input; files left by an earlier one would otherwise be there for the next save. An empty
// list leaves two empty folders.
void resetFolders(std::vector<std::pair<std::string, size_t>> const& files) {
    Env& e = env();
    fs::remove_all(e.current);
    fs::remove_all(e.snapshot);
    fs::create_directories(e.current);
    fs::create_directories(e.snapshot);
    unsigned seed = 2;
    for (auto const& f : files) {
        // The stream is a temporary that closes at the end of the statement, so the file is
        // complete on disk before anything packs it.
        std::ofstream(e.current + "/" + f.first, std::ios::binary) << backupLike(f.second, seed++);
    }
}

void BM_ProjectPackStep1MiB(benchmark::State& state) {
    Env& e = env();
    resetFolders({});
    std::ofstream(e.current + "/backup", std::ios::binary) << e.data;
    std::string const project = e.base + "/pack.vlmprj";
    JUNIPER::ProjectFile pf;
    (void)pf.initialize("Velum", 0, 0, e.dirs, nullptr);
    for (auto _ : state) {
        state.PauseTiming();
        // The start and the first two blocks run with the timer stopped, so the timed call is the
        // third block. That count fits a Current folder with one file and an empty Snapshot
        // folder; other contents could move the file to another step.
        if (HLIB_FAILED(pf.packInitialize(project.c_str(), "", "", nullptr)) ||
            HLIB_FAILED(pf.packDataBlock(nullptr)) || HLIB_FAILED(pf.packDataBlock(nullptr))) {
            fail("pack start");
        }
        state.ResumeTiming();
        // The file block.
        if (HLIB_FAILED(pf.packDataBlock(nullptr))) {
            fail("pack step");
        }
        state.PauseTiming();
        (void)pf.finalize();
        state.ResumeTiming();
    }
    // Counts the unpacked size, as the zlib benchmarks do, so the rates can be compared directly.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(e.data.size()));
}
BENCHMARK(BM_ProjectPackStep1MiB)->Unit(benchmark::kMillisecond);

void BM_ZlibCompress2_1MiB(benchmark::State& state) {
    Env& e = env();
    // compressBound is the worst case for this input size, so compress2 cannot run out of room.
    std::vector<unsigned char> out(compressBound(static_cast<uLong>(e.data.size())));
    for (auto _ : state) {
        // n is the capacity on entry and the packed length on return. It is set again on each
        // pass, or the second call would take the first result's length as its capacity.
        uLongf n = static_cast<uLongf>(out.size());
        if (compress2(out.data(), &n, reinterpret_cast<Bytef const*>(e.data.data()),
                      static_cast<uLong>(e.data.size()), 6) != Z_OK) {
            fail("compress2");
        }
        benchmark::DoNotOptimize(n);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(e.data.size()));
}
BENCHMARK(BM_ZlibCompress2_1MiB)->Unit(benchmark::kMillisecond);

void BM_ProjectUnpackStep1MiB(benchmark::State& state) {
    Env& e = env();
    resetFolders({});
    std::ofstream(e.current + "/backup", std::ios::binary) << e.data;
    std::string const project = e.base + "/unpack.vlmprj";
    JUNIPER::ProjectFile pf;
    (void)pf.initialize("Velum", 0, 0, e.dirs, nullptr);
    uint32 rc = pf.packInitialize(project.c_str(), "", "", nullptr);
    // Drives one whole save outside the timing. The loop also ends on an error, and rc is tested
    // only after finalize, so the file is finalized on both paths.
    while (!HLIB_FAILED(rc) && pf.isPacking()) {
        rc = pf.packDataBlock(nullptr);
    }
    (void)pf.finalize();
    if (HLIB_FAILED(rc)) {
        fail("save");
    }
    for (auto _ : state) {
        state.PauseTiming();
        // The information block first.
        if (HLIB_FAILED(pf.unpackInitialize(project.c_str(), nullptr, nullptr)) ||
            HLIB_FAILED(pf.unpackDataBlock(nullptr))) {
            fail("unpack start");
        }
        state.ResumeTiming();
        // The second block holds the one file, so this call alone is timed.
        if (HLIB_FAILED(pf.unpackDataBlock(nullptr))) {
            fail("unpack step");
        }
        state.PauseTiming();
        (void)pf.finalize();
        state.ResumeTiming();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(e.data.size()));
}
BENCHMARK(BM_ProjectUnpackStep1MiB)->Unit(benchmark::kMillisecond);

void BM_ZlibUncompress1MiB(benchmark::State& state) {
    Env& e = env();
    std::vector<unsigned char> packed(compressBound(static_cast<uLong>(e.data.size())));
    // Capacity before the call, packed length after it; that length is the input size of each
    // uncompress below.
    uLongf n = static_cast<uLongf>(packed.size());
    if (compress2(packed.data(), &n, reinterpret_cast<Bytef const*>(e.data.data()), static_cast<uLong>(e.data.size()),
                  6) != Z_OK) {
        fail("compress2");
    }
    std::vector<unsigned char> out(e.data.size());
    for (auto _ : state) {
        uLongf got = static_cast<uLongf>(out.size());
        if (uncompress(out.data(), &got, packed.data(), n) != Z_OK) {
            fail("uncompress");
        }
        benchmark::DoNotOptimize(got);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(e.data.size()));
}
BENCHMARK(BM_ZlibUncompress1MiB)->Unit(benchmark::kMillisecond);

// 200 files of 1 KiB to 256 KiB and one of 1 MiB; counters give the slowest step of each pass.
void BM_Project200FilesSlowestStep(benchmark::State& state) {
    Env& e = env();
    std::vector<std::pair<std::string, size_t>> files;
    for (int i = 0; i < 199; ++i) {
        std::string name = "f";
        name += std::to_string(1000 + i);
        // Sizes rise by 1297 bytes from 1024 for i = 0 to 1024 + 198 * 1297 = 257830 for i = 198.
        // The largest product, 256806, is below 261120, so the modulus never wraps.
        files.emplace_back(name, static_cast<size_t>(1024 + (i * 1297) % (255 * 1024)));
    }
    files.emplace_back("big", 1024 * 1024);
    resetFolders(files);
    std::string const project = e.base + "/p200.vlmprj";
    JUNIPER::ProjectFile pf;
    (void)pf.initialize("Velum", 0, 0, e.dirs, nullptr);
    // Declared outside the loop, so the maxima span all passes and not just the last.
    double saveMax = 0;
    double loadMax = 0;
    // Which step was the slowest: 0 the start, n the n-th step call.
    double saveAt = 0;
    double loadAt = 0;
    using Clock = std::chrono::steady_clock;
    for (auto _ : state) {
        // Reads the clock when called, so it must directly follow the step it measures. The strict
        // comparison keeps the earliest of equally slow steps.
        auto note = [](Clock::time_point t0, double& max, double& at, int step) {
            double const ms = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
            if (ms > max) {
                max = ms;
                at = step;
            }
        };
        auto t0 = Clock::now();
        uint32 rc = pf.packInitialize(project.c_str(), "", "", nullptr);
        note(t0, saveMax, saveAt, 0);
        for (int step = 1; !HLIB_FAILED(rc) && pf.isPacking(); ++step) {
            t0 = Clock::now();
            rc = pf.packDataBlock(nullptr);
            note(t0, saveMax, saveAt, step);
        }
        (void)pf.finalize();
        t0 = Clock::now();
        // The |= carries the bits of a save error into the check at the end. The load loop may
        // then assign rc plainly, since it is entered only while rc is no failure.
        rc |= pf.unpackInitialize(project.c_str(), nullptr, nullptr);
        note(t0, loadMax, loadAt, 0);
        for (int step = 1; !HLIB_FAILED(rc) && pf.isUnpacking(); ++step) {
            t0 = Clock::now();
            rc = pf.unpackDataBlock(nullptr);
            note(t0, loadMax, loadAt, step);
        }
        (void)pf.finalize();
        if (HLIB_FAILED(rc)) {
            fail("200 files");
        }
    }
    state.counters["save_slowest_ms"] = saveMax;
    state.counters["load_slowest_ms"] = loadMax;
    state.counters["save_slowest_at"] = saveAt;
    state.counters["load_slowest_at"] = loadAt;
}
// Fixed at three passes. The timer is never paused, so the reported time is a whole save and load
// with both finalize calls, while the counters hold single steps.
BENCHMARK(BM_Project200FilesSlowestStep)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
