// Packing and unpacking 64 MiB through a "#FILE" block at level 6, against one-shot zlib calls; the
// change watcher's poll on an idle and a changed tree of 10,000 files; archives of 2,000 files.
#include "fcache_ArchiveFile.h"
#include "fcache_FileWatcher.h"
#include "fcache_MBDFFileBlock.h"
#include "fcache_VDir.h"

#include <benchmark/benchmark.h>
#include <zlib.h>

#include <cstdio>
#include <dirent.h>
#include <fcntl.h>
#include <filesystem>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <random>
#include <set>
#include <string>
#include <unistd.h>
#include <vector>

using namespace FILECACHE;

namespace {

// 64 * 1048576 = 67108864 bytes. The pack and unpack benchmarks also report this as the
// uncompressed bytes per iteration, so the size of sample() and the reported rates change
// together.
constexpr size_t kSize = 64u << 20;

// Text-like bytes: words from a small vocabulary, so deflate has work of a realistic kind.
const std::vector<unsigned char>& sample() {
    // Built once, on the first call, and then shared by reference. The fixed seed gives the same
    // bytes on each run, which keeps compression ratios and timings comparable.
    static const std::vector<unsigned char> bytes = [] {
        static const char* words[] = {"gain ", "mute ", "channel ", "bus ", "-12.5 ", "0.0 ", "preset ",
                                      "scene ", "fader\n", "eq ", "dyn ", "send ", "48000 ", "on ", "off\n"};
        std::mt19937 rng(42);
        std::vector<unsigned char> out;
        out.reserve(kSize);
        while (out.size() < kSize) {
            const char* w = words[rng() % (sizeof words / sizeof words[0])];
            // The size is tested for each byte, not for each word, so the last word is cut short
            // and the buffer ends at exactly kSize.
            for (; *w != '\0' && out.size() < kSize; ++w) {
                out.push_back(static_cast<unsigned char>(*w));
            }
        }
        return out;
    }();
    return bytes;
}

// Holds the sample as data.bin in a folder of its own from construction until the static object is
// destroyed at exit.
struct SourceFile {
    SourceFile() {
        // The process id keeps two runs at the same time from writing to each other's folder.
        dir = "/tmp/bench_FileCache_" + std::to_string(::getpid());
        (void)FileAccessor::makeDir(dir.c_str());
        FILE* f = std::fopen((dir + "/data.bin").c_str(), "wb");
        std::fwrite(sample().data(), 1, sample().size(), f);
        std::fclose(f);
    }
    ~SourceFile() { (void)FileAccessor::remove(dir.c_str(), true); }
    std::string dir;
};

SourceFile& source() {
    // The file is written on the first call, which both users make ahead of their timed loops; a
    // run that selects neither never creates it.
    static SourceFile s;
    return s;
}

// Claims every byte as written and returns 0, the value treated as success here, so unpacking is
// timed without the cost of storing its output.
class NullSink : public MBDFFileBlock::IFileWriteStrategy {
public:
    uint32 write(const void*, unsigned n, unsigned* written) override {
        *written = n;
        return 0;
    }
};

void BM_PackFileBlock(benchmark::State& state) {
    const std::string& dir = source().dir;
    for (auto _ : state) {
        // A new block per iteration makes construction, packing and destruction all part of the
        // time, and no iteration starts from an earlier one's state.
        MBDFFileBlock b;
        if (b.initialize(nullptr, false, dir.c_str(), "data.bin", true, 6, 0x5A, nullptr) != 0) {
            state.SkipWithError("pack failed");
            break;
        }
        benchmark::DoNotOptimize(b.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kSize);
}

void BM_Compress2(benchmark::State& state) {
    const auto& in = sample();
    // compressBound gives the worst-case size, so compress2 cannot run out of room. The buffer is
    // allocated once, outside the timed loop.
    std::vector<unsigned char> out(compressBound(in.size()));
    for (auto _ : state) {
        // len is the capacity going in and the compressed size coming out, so it must start from
        // the full capacity in each iteration.
        uLongf len = out.size();
        if (compress2(out.data(), &len, in.data(), in.size(), 6) != Z_OK) {
            state.SkipWithError("compress2 failed");
            break;
        }
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kSize);
}

// Packs once, untimed, then unpacks the same block in every iteration; this relies on outputData
// leaving the block fit for another call.
void BM_UnpackFileBlock(benchmark::State& state) {
    MBDFFileBlock b;
    if (b.initialize(nullptr, false, source().dir.c_str(), "data.bin", true, 6, 0x5A, nullptr) != 0) {
        state.SkipWithError("pack failed");
        return;
    }
    NullSink sink;
    for (auto _ : state) {
        if (b.outputData(sink) != 0) {
            state.SkipWithError("unpack failed");
            break;
        }
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kSize);
}

void BM_Uncompress(benchmark::State& state) {
    const auto& in = sample();
    std::vector<unsigned char> packed(compressBound(in.size()));
    // After compress2 this holds the real compressed length. uncompress gets it instead of
    // packed.size(), which is still the worst-case capacity.
    uLongf packedLen = packed.size();
    if (compress2(packed.data(), &packedLen, in.data(), in.size(), 6) != Z_OK) {
        state.SkipWithError("compress2 failed");
        return;
    }
    std::vector<unsigned char> out(in.size());
    for (auto _ : state) {
        // uncompress overwrites len with the unpacked size, so the capacity is set afresh for each
        // call.
        uLongf len = out.size();
        if (uncompress(out.data(), &len, packed.data(), packedLen) != Z_OK) {
            state.SkipWithError("uncompress failed");
            break;
        }
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kSize);
}

// ---- change watcher over 10,000 files in 100 folders

class NullListener : public FW::FileWatchListener {
public:
    void handleFileAction(FW::WatchID, const std::string&, const std::string&, FW::Actions::Action) override {
        ++reports;
    }
    unsigned long reports = 0;
};

// Builds 100 folders of 100 one-byte files and removes them at exit. The static instance is shared
// by the watcher benchmarks and their references, so they all work on the same tree.
struct Tree {
    Tree() {
        root = "/tmp/bench_FileCache_tree_" + std::to_string(::getpid());
        for (int d = 0; d < 100; ++d) {
            const std::string dir = root + "/d" + std::to_string(d);
            std::filesystem::create_directories(dir);
            for (int f = 0; f < 100; ++f) {
                FILE* out = std::fopen((dir + "/file" + std::to_string(f) + ".dat").c_str(), "wb");
                std::fputs("x", out);
                std::fclose(out);
            }
        }
        // Must name a file the loops above created, since touch() changes an existing file and
        // does not create one.
        touched = root + "/d50/file50.dat";
    }
    ~Tree() { std::filesystem::remove_all(root); }
    // Moves the one file's modification time forward, as an edit would.
    void touch() {
        struct timespec ts[2];
        // Each call sets a time one second later than the last: 2000000001, then 2000000002.
        // Because stamp lives in the shared tree, the time keeps rising when a benchmark function
        // is entered again, and even a comparison in whole seconds sees each change.
        ts[0].tv_sec = 2000000000 + (++stamp);
        ts[0].tv_nsec = 0;
        // Entry 0 is the access time and entry 1 the modification time; both are set alike.
        ts[1] = ts[0];
        ::utimensat(AT_FDCWD, touched.c_str(), ts, 0);
    }
    std::string root;
    std::string touched;
    long stamp = 0;
};

Tree& tree() {
    static Tree t;
    return t;
}

void BM_WatcherIdleUpdate(benchmark::State& state) {
    // The switch is static, so it is set before the watcher is built and put back to false after
    // the loop; otherwise the later watcher benchmark would inherit the forced mode.
    FW::FileWatcher::forcePolling(state.range(0) != 0);
    NullListener listener;
    FW::FileWatcher watcher;
    watcher.addWatch(tree().root, &listener);
    for (auto _ : state) {
        watcher.update();
    }
    FW::FileWatcher::forcePolling(false);
    // Checked after the loop, so the test adds nothing to the measured time.
    if (listener.reports != 0) {
        state.SkipWithError("an idle tree reported changes");
    }
}

// The reference of the idle poll: one non-blocking read of an inotify descriptor with nothing queued.
void BM_IdleInotifyRead(benchmark::State& state) {
    // Without IN_NONBLOCK the read would wait for an event that does not come; with it, read
    // returns at once with an error when the queue is empty.
    const int fd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    // An inotify watch on a folder does not reach into its subfolders, so this one covers only the
    // root's direct entries.
    inotify_add_watch(fd, tree().root.c_str(), IN_CREATE | IN_DELETE | IN_MODIFY);
    char buf[4096];
    for (auto _ : state) {
        benchmark::DoNotOptimize(::read(fd, buf, sizeof buf));
    }
    ::close(fd);
}

void BM_WatcherUpdateOneChanged(benchmark::State& state) {
    NullListener listener;
    FW::FileWatcher watcher;
    watcher.addWatch(tree().root, &listener);
    for (auto _ : state) {
        // The touch is timed together with the update, and BM_ReaddirLstatWalk does the same, so
        // the two results can be compared.
        tree().touch();
        watcher.update();
    }
    // Requires exactly one report per iteration in total, so missed changes and doubled reports
    // both fail the run.
    if (listener.reports != static_cast<unsigned long>(state.iterations())) {
        state.SkipWithError("a change went unreported");
    }
}

// Goes depth first and adds to the caller's count, which must be set to 0 before the outermost
// call. A folder that cannot be opened adds nothing.
void walk(const std::string& dir, unsigned long& count) {
    DIR* d = ::opendir(dir.c_str());
    if (d == nullptr) {
        return;
    }
    while (const struct dirent* e = ::readdir(d)) {
        // Skips only "." and "..", which would otherwise make the recursion circle; a name such as
        // ".x" is still counted.
        if (e->d_name[0] == '.' && (e->d_name[1] == 0 || (e->d_name[1] == '.' && e->d_name[2] == 0))) {
            continue;
        }
        const std::string path = dir + "/" + e->d_name;
        struct stat st;
        // lstat does not follow symbolic links, so a link to a folder counts as a file and is not
        // entered. An entry that has gone since readdir is passed over.
        if (::lstat(path.c_str(), &st) != 0) {
            continue;
        }
        if (S_ISDIR(st.st_mode)) {
            walk(path, count);
        } else {
            // Adds 1 or 2 depending on the lowest bit of the time, so the result depends on what
            // lstat returned. The sum is therefore not a file count: 10,000 files give anything
            // from 10,000 to 20,000.
            count += static_cast<unsigned long>(st.st_mtim.tv_nsec & 1) + 1;
        }
    }
    ::closedir(d);
}

// The reference of a poll after a change: the same touch, then a bare recursive readdir + lstat walk.
void BM_ReaddirLstatWalk(benchmark::State& state) {
    for (auto _ : state) {
        tree().touch();
        unsigned long count = 0;
        walk(tree().root, count);
        benchmark::DoNotOptimize(count);
    }
}

// ---- listing one folder of 10,000 files (a synchronised directory's limit)

struct FlatFolder {
    FlatFolder() {
        root = "/tmp/bench_FileCache_flat_" + std::to_string(::getpid());
        std::filesystem::create_directories(root);
        for (int f = 0; f < 10000; ++f) {
            FILE* out = std::fopen((root + "/s" + std::to_string(f) + ".vlms").c_str(), "wb");
            std::fputs("x", out);
            std::fclose(out);
        }
    }
    ~FlatFolder() { std::filesystem::remove_all(root); }
    std::string root;
};

FlatFolder& flatFolder() {
    static FlatFolder f;
    return f;
}

// A fresh directory view reading the folder, as a synchronizer's registration does.
void BM_VDirListFlat(benchmark::State& state) {
    for (auto _ : state) {
        FILECACHE::VDir dir(false, true, true);
        (void)dir.setBasePath(flatFolder().root.c_str(), 10000, false);
        // Must match the number of files FlatFolder creates. A short listing would look fast, so
        // it fails the run instead.
        if (dir.itemNum() != 10000) {
            state.SkipWithError("the view does not list every file");
            break;
        }
    }
}

// The reference: a bare readdir + lstat walk of the same folder.
void BM_FlatReaddirLstat(benchmark::State& state) {
    for (auto _ : state) {
        unsigned long count = 0;
        walk(flatFolder().root, count);
        benchmark::DoNotOptimize(count);
    }
}

// ---- archives of 2,000 files of 1 to 64 KiB at level 6

struct ArchiveSource {
    // Spreads the files over folders d0 to d19, 100 in each, with contents cut one after another
    // from sample(). The fixed seed gives the same sizes on each run.
    ArchiveSource() {
        base = "/tmp/bench_FileCache_arc_" + std::to_string(::getpid());
        src = base + "/src";
        std::mt19937 rng(7);
        size_t offset = 0;
        for (int i = 0; i < 2000; ++i) {
            const std::string dir = src + "/d" + std::to_string(i / 100);
            std::filesystem::create_directories(dir);
            // The remainder is 0 to 64512, so n runs from 1024 to 65536. The unpacking references
            // use buffers of 64 * 1024 bytes and depend on this upper limit.
            const size_t n = 1024 + rng() % (63 * 1024 + 1);
            // Starts again at the front when the next slice would run past the end of the sample.
            if (offset + n > sample().size()) {
                offset = 0;
            }
            std::string name = "d";
            name += std::to_string(i / 100);
            name += "/f";
            name += std::to_string(i);
            name += ".dat";
            FILE* out = std::fopen((src + "/" + name).c_str(), "wb");
            std::fwrite(sample().data() + offset, 1, n, out);
            std::fclose(out);
            offset += n;
            // Paths are kept relative to src, so the same name can be joined to any destination;
            // file 1234 is "d12/f1234.dat".
            names.push_back(name);
            // The uncompressed sum, used as the bytes per iteration by all the archive benchmarks
            // and their references.
            total += n;
        }
    }
    ~ArchiveSource() { std::filesystem::remove_all(base); }
    // The sources, the archives and the unpacked copies all lie below base, so one removal clears
    // them. Keeping sources in src stops the outputs from becoming input to the next pack.
    std::string base;
    std::string src;
    std::vector<std::string> names;
    size_t total = 0;
};

ArchiveSource& archiveSource() {
    static ArchiveSource s;
    return s;
}

// Appends chunks of up to 64 KiB until fread returns 0; an empty file gives an empty vector.
std::vector<unsigned char> readAll(const std::string& path) {
    std::vector<unsigned char> out;
    FILE* in = std::fopen(path.c_str(), "rb");
    unsigned char buf[65536];
    size_t n = 0;
    while ((n = std::fread(buf, 1, sizeof buf, in)) > 0) {
        out.insert(out.end(), buf, buf + n);
    }
    std::fclose(in);
    return out;
}

void BM_ArchivePack(benchmark::State& state) {
    ArchiveSource& s = archiveSource();
    for (auto _ : state) {
        // A fresh archive object per iteration means that collecting the children is timed along
        // with packing. The order is base folder, then children, then pack.
        ArchiveFile a;
        (void)a.initialize(s.src.c_str());
        (void)a.addAllChildren();
        if (a.pack(s.base.c_str(), "bench.arc", "Bench", 1, 6, 0x5A, nullptr, nullptr) != 0) {
            state.SkipWithError("pack failed");
            break;
        }
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(s.total));
}

// Plain reads, compress2 per file, one output file written with plain writes.
void BM_Compress2Files(benchmark::State& state) {
    ArchiveSource& s = archiveSource();
    std::vector<unsigned char> out;
    for (auto _ : state) {
        // Mode "wb" empties the file on opening, so the output does not grow from one iteration to
        // the next.
        FILE* arc = std::fopen((s.base + "/bench.z").c_str(), "wb");
        for (const std::string& name : s.names) {
            const std::vector<unsigned char> in = readAll(s.src + "/" + name);
            // The buffer is kept across files, so resize allocates only when a file needs more
            // room than any before it.
            out.resize(compressBound(in.size()));
            uLongf len = out.size();
            compress2(out.data(), &len, in.data(), in.size(), 6);
            // Writes just the len bytes produced, not the whole worst-case buffer. No names or
            // lengths are stored, so the output serves only to measure the cost.
            std::fwrite(out.data(), 1, len, arc);
        }
        std::fclose(arc);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(s.total));
}

void BM_ArchiveUnpack(benchmark::State& state) {
    ArchiveSource& s = archiveSource();
    {
        // Makes its own archive, so the benchmark also works when BM_ArchivePack is not selected.
        // The scope ends the packing object before the timed loop starts.
        ArchiveFile a;
        (void)a.initialize(s.src.c_str());
        (void)a.addAllChildren();
        (void)a.pack(s.base.c_str(), "bench.arc", "Bench", 1, 6, 0x5A, nullptr, nullptr);
    }
    const std::string dest = s.base + "/unpacked";
    for (auto _ : state) {
        // Clearing the destination is not timed, and each iteration unpacks into an empty folder
        // instead of over earlier files.
        state.PauseTiming();
        std::filesystem::remove_all(dest);
        std::filesystem::create_directories(dest);
        state.ResumeTiming();
        ArchiveFile a;
        (void)a.initialize(s.src.c_str());
        // The name and number given to load match those given to pack. If load fails, the || skips
        // unpack and the run ends with an error.
        if (a.load(s.base.c_str(), "bench.arc", "Bench", 1) != 0 || a.unpack(dest.c_str(), nullptr, nullptr) != 0) {
            state.SkipWithError("unpack failed");
            break;
        }
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(s.total));
}

// The same files compressed one by one in memory, each uncompressed and written with plain writes.
void BM_UncompressFiles(benchmark::State& state) {
    ArchiveSource& s = archiveSource();
    std::vector<std::vector<unsigned char>> packed;
    std::vector<size_t> sizes;
    for (const std::string& name : s.names) {
        const std::vector<unsigned char> in = readAll(s.src + "/" + name);
        std::vector<unsigned char> out(compressBound(in.size()));
        uLongf len = out.size();
        compress2(out.data(), &len, in.data(), in.size(), 6);
        // Trims the worst-case buffer to the compressed length, because packed[i].size() is later
        // passed to uncompress as the input length.
        out.resize(len);
        packed.push_back(std::move(out));
        sizes.push_back(in.size());
    }
    const std::string dest = s.base + "/plain";
    // Large enough for the biggest source file, 65536 bytes; it has to grow if ArchiveSource is
    // given larger files.
    std::vector<unsigned char> buf(64 * 1024);
    for (auto _ : state) {
        state.PauseTiming();
        std::filesystem::remove_all(dest);
        // fopen does not create folders, so all 20 must exist first: 2000 files at 100 per folder.
        for (int d = 0; d < 20; ++d) {
            std::filesystem::create_directories(dest + "/d" + std::to_string(d));
        }
        state.ResumeTiming();
        for (size_t i = 0; i < packed.size(); ++i) {
            // Set back to the full capacity for each file; otherwise a small file would leave too
            // little room recorded for a larger one after it.
            uLongf len = buf.size();
            uncompress(buf.data(), &len, packed[i].data(), packed[i].size());
            FILE* out = std::fopen((dest + "/" + s.names[i]).c_str(), "wb");
            std::fwrite(buf.data(), 1, len, out);
            std::fclose(out);
        }
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(s.total));
}

// As above, but each file written the way a state file is: a temporary beside the target, synced
// and renamed over it; each folder synced once after its files. The like-for-like reference of the
// archive's extraction.
void BM_UncompressFilesSynced(benchmark::State& state) {
    ArchiveSource& s = archiveSource();
    std::vector<std::vector<unsigned char>> packed;
    for (const std::string& name : s.names) {
        const std::vector<unsigned char> in = readAll(s.src + "/" + name);
        std::vector<unsigned char> out(compressBound(in.size()));
        uLongf len = out.size();
        compress2(out.data(), &len, in.data(), in.size(), 6);
        out.resize(len);
        packed.push_back(std::move(out));
    }
    const std::string dest = s.base + "/synced";
    std::vector<unsigned char> buf(64 * 1024);
    // A set keeps one entry per folder, so 2000 files lead to 20 folder syncs rather than 2000.
    std::set<std::string> written;
    for (auto _ : state) {
        state.PauseTiming();
        std::filesystem::remove_all(dest);
        for (int d = 0; d < 20; ++d) {
            std::filesystem::create_directories(dest + "/d" + std::to_string(d));
        }
        state.ResumeTiming();
        for (size_t i = 0; i < packed.size(); ++i) {
            uLongf len = buf.size();
            uncompress(buf.data(), &len, packed[i].data(), packed[i].size());
            const std::string target = dest + "/" + s.names[i];
            // mkstemp needs the six trailing X characters and replaces them in place, so temp then
            // holds the real name that rename uses. Staying in the target's folder keeps the
            // rename within one file system.
            std::string temp = target + ".tmp~XXXXXX";
            const int fd = ::mkstemp(temp.data());
            // The stream takes over the descriptor, so fclose closes it and no separate close
            // follows.
            FILE* out = ::fdopen(fd, "wb");
            std::fwrite(buf.data(), 1, len, out);
            // fsync sees only what the kernel has, so the stream's own buffer must be flushed
            // first. Both steps come before fclose, after which fd is no longer valid.
            std::fflush(out);
            ::fsync(fd);
            std::fclose(out);
            // The rename comes after the data is synced, so the final name never refers to
            // contents that were not yet synced.
            std::rename(temp.c_str(), target.c_str());
            written.insert(target.substr(0, target.find_last_of('/')));
        }
        for (const std::string& folder : written) {
            // Syncing a file does not cover its directory entry, so each folder is opened and
            // synced to make the renames last.
            const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY);
            ::fsync(fd);
            ::close(fd);
        }
        // Emptied so that each iteration collects its folders again and pays the same cost.
        written.clear();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(s.total));
}

}  // namespace

BENCHMARK(BM_PackFileBlock)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Compress2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_UnpackFileBlock)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Uncompress)->Unit(benchmark::kMillisecond);
// Runs twice: polling 0 leaves the watcher's mode unforced and polling 1 forces it to poll.
// ArgName puts the label in the result's name.
BENCHMARK(BM_WatcherIdleUpdate)->Arg(0)->Arg(1)->ArgName("polling")->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_IdleInotifyRead)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_WatcherUpdateOneChanged)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReaddirLstatWalk)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_VDirListFlat)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FlatReaddirLstat)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ArchivePack)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Compress2Files)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ArchiveUnpack)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_UncompressFiles)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_UncompressFilesSynced)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
