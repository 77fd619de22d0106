// Backup files of a database shaped like the object component: the export into a container file
// against writing the same image bytes to a temporary file and renaming it, the read lock's share,
// and the import against reading the file and importing the raw image.
#include "bench_PDB_objectType.h"
#include "pdb_BackupFile.h"
#include "pdb_MBDFPDBBlock.h"
#include "pdb_Mutex.h"
#include "pdb_ParameterDBCollection.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <unistd.h>
#include <vector>

using namespace PDB;
using bench_pdb::kObjects;
using bench_pdb::kOutputs;
using bench_pdb::objectType;

namespace {

constexpr unsigned kId = 10;

// /dev/shm makes the sync nearly free, so that only the work of the two paths is compared.
std::string folder(bool onDisk) {
    std::string pattern = onDisk ? "/tmp/bench_backup_XXXXXX" : "/dev/shm/bench_backup_XXXXXX";
    return mkdtemp(pattern.data()) != nullptr ? pattern : std::string("/tmp");
}

struct Bench {
    ReadWriteMutex lock;
    std::string dir;
    BackupFile file;
    std::vector<uint8> image;

    explicit Bench(bool onDisk) : dir(folder(onDisk)) {
        (void)objectType();
        (void)gPDBCollection.clear();
        (void)createPDB(kId, "Component", &lock, 0);
        IParameterDB& db = gPDBCollection[kId];
        (void)db.addComponent(UniqId(7), "BenchObject", 1, kObjects, kOutputs, 0);
        std::vector<PDBTableItem> const list{PDBTableItem{&db, 0}};
        (void)file.initialize("Bench", 0, list, dir.c_str());
        image.resize(db.exportBinarySize());
        (void)db.exportBinary(image.data(), static_cast<uint32>(image.size()), 0);
    }
    ~Bench() {
        (void)destroyPDB(kId);
        (void)gPDBCollection.clear();
        (void)std::system(("rm -rf '" + dir + "'").c_str());
    }
    IParameterDB& db() { return gPDBCollection[kId]; }
};

// The export's syncs when asked: the file before its rename, the folder after it.
void rawWrite(std::string const& dir, std::vector<uint8> const& bytes, bool sync) {
    std::string const tmp = dir + "/raw.tmp";
    int const fd = open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0) {
        return;
    }
    benchmark::DoNotOptimize(write(fd, bytes.data(), bytes.size()));
    if (sync) {
        (void)fsync(fd);
    }
    (void)close(fd);
    (void)std::rename(tmp.c_str(), (dir + "/raw.bup").c_str());
    if (sync) {
        int const folder = open(dir.c_str(), O_RDONLY | O_DIRECTORY);
        (void)fsync(folder);
        (void)close(folder);
    }
}

void BM_Backup_ExportToFile(benchmark::State& state) {
    Bench b(state.range(0) != 0);
    for (auto _ : state) {
        benchmark::DoNotOptimize(b.file.exportToFile("B.bup"));
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(b.image.size()));
}
BENCHMARK(BM_Backup_ExportToFile)->Arg(0)->Arg(1)->ArgName("disk")->Unit(benchmark::kMicrosecond);

// The export's floor: the image captured under the read lock into a buffer kept between rounds,
// then written and renamed.
void BM_Backup_RawWriteRename(benchmark::State& state) {
    Bench b(state.range(0) != 0);
    for (auto _ : state) {
        {
            MutexReadLocker lock(b.db());
            benchmark::DoNotOptimize(b.db().exportBinary(b.image.data(), static_cast<uint32>(b.image.size()), 0));
        }
        rawWrite(b.dir, b.image, state.range(0) != 0);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(b.image.size()));
}
BENCHMARK(BM_Backup_RawWriteRename)->Arg(0)->Arg(1)->ArgName("disk")->Unit(benchmark::kMicrosecond);

// What the export holds the shared read lock for: the database's image into its block.
void BM_Backup_ReadLockHeld(benchmark::State& state) {
    Bench b(false);
    for (auto _ : state) {
        MBDFPDBBlock block;
        benchmark::DoNotOptimize(block.initialize("Component", b.db(), 0));
    }
}
BENCHMARK(BM_Backup_ReadLockHeld)->Unit(benchmark::kMicrosecond);

void BM_Backup_ImportFromFile(benchmark::State& state) {
    Bench b(false);
    (void)b.file.exportToFile("B.bup");
    for (auto _ : state) {
        benchmark::DoNotOptimize(b.file.importFromFile("B.bup"));
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(b.image.size()));
}
BENCHMARK(BM_Backup_ImportFromFile)->Unit(benchmark::kMicrosecond);

void BM_Backup_RawReadImport(benchmark::State& state) {
    Bench b(false);
    rawWrite(b.dir, b.image, false);
    std::string const path = b.dir + "/raw.bup";
    std::vector<uint8> bytes(b.image.size());
    ImportAttr const attr(ImportAttr::NON_RECALLABLE | ImportAttr::NON_VOLATILE_ONLY);
    for (auto _ : state) {
        int const fd = open(path.c_str(), O_RDONLY);
        benchmark::DoNotOptimize(read(fd, bytes.data(), bytes.size()));
        (void)close(fd);
        benchmark::DoNotOptimize(b.db().importBinary(bytes.data(), static_cast<uint32>(bytes.size()), attr, 255));
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(b.image.size()));
}
BENCHMARK(BM_Backup_RawReadImport)->Unit(benchmark::kMicrosecond);

}  // namespace
BENCHMARK_MAIN();
