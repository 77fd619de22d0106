// Loads an arbitrary container as a project into two folders of a temporary root, step by step, and
// aborts when anything appears beside the root or outside the two folders.
#include "oak_JuniperProjectFile.h"
#include "pdb_ComponentInfoParserJSON.h"
#include "pdb_ComponentInfoRepository.h"
#include "pdb_Mutex.h"
#include "pdb_ParameterDBCollection.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>

namespace {

namespace fs = std::filesystem;

// State kept across all inputs. The database is given the address of lock, so a World must not be
// destroyed while that database exists.
struct World {
    PDB::ReadWriteMutex lock;
    std::string base;
    std::string root;
    JUNIPER::DirectoryMap dirs;
};

World& world() {
    // Built once, on the first input, and never deleted, so the lock is still there when the exit
    // handler destroys the database.
    static World* w = [] {
        auto* x = new World;
        std::ifstream in(VELUM_PROJECTINFO_DESCRIPTOR, std::ios::binary);
        std::string const json((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        (void)PDB::getComponentInfoRepository().addComponentInfo(PDB::parseComponentInfoJSON(json.c_str()));
        // Without the ProjectInfo component no input could be tested meaningfully, so a failed
        // setup aborts at once.
        if (PDB::createPDB(9, "ProjectInfo", &x->lock, 0) != 0 ||
            PDB::gPDBCollection[9].addComponent(PDB::UniqId(0), "ProjectInfo", 1, 0, 0, 0) != 0) {
            std::abort();
        }
        std::atexit([] { (void)PDB::destroyPDB(9); });
        // mkdtemp replaces the X characters in place, so this has to be a writable array.
        char dir[] = "/tmp/oak_project_fuzz_XXXXXX";
        if (mkdtemp(dir) == nullptr) {
            std::abort();
        }
        x->base = dir;
        x->root = x->base + "/root";
        x->dirs = {{"Current", x->root + "/Current"}, {"Snapshot", x->root + "/SnapshotNTV/3"}};
        return x;
    }();
    return *w;
}

// Every path below dir, relative to dir.
std::set<std::string> listing(std::string const& dir) {
    std::set<std::string> out;
    std::error_code ec;
    // Uses the error_code forms, so a missing folder or a failed step ends the walk without an
    // exception and returns what was found so far.
    for (auto it = fs::recursive_directory_iterator(dir, ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec)) {
        out.insert(fs::relative(it->path(), dir).string());
    }
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    World& w = world();
    std::error_code ec;
    // Removes what the previous input unpacked, so that each check sees only the current run.
    fs::remove_all(w.root, ec);
    fs::create_directories(w.dirs["Current"]);
    fs::create_directories(w.dirs["Snapshot"]);
    std::string const project = w.base + "/p.vlmprj";
    {
        // The inner block closes the stream, and so flushes it, before the project is opened for
        // unpacking.
        std::ofstream out(project, std::ios::binary);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    JUNIPER::ProjectFile pf;
    (void)pf.initialize("Velum", 0, 0, w.dirs, nullptr);
    pf.setMaxFileBytes(1024 * 1024);
    uint32 rc = pf.unpackInitialize(project.c_str(), nullptr, nullptr);
    // Stops on a failure code, at the end of unpacking, or after 200000 blocks, which bounds an
    // input that never finishes.
    for (int i = 0; (rc & 0x80000000u) == 0 && pf.isUnpacking() && i < 200000; ++i) {
        rc = pf.unpackDataBlock(nullptr);
    }
    (void)pf.finalize();
    // Lists from base and not from root, so that files created beside root are seen too.
    std::set<std::string> const base = listing(w.base);
    for (std::string const& p : base) {
        // 13 and 19 are the lengths of the two folder prefixes, so any further slash means a
        // subfolder: root/Current/a passes, root/Current/a/b does not.
        bool const allowed = p == "p.vlmprj" || p == "root" || p == "root/Current" || p == "root/SnapshotNTV" ||
                             p == "root/SnapshotNTV/3" ||
                             (p.rfind("root/Current/", 0) == 0 && p.find('/', 13) == std::string::npos) ||
                             (p.rfind("root/SnapshotNTV/3/", 0) == 0 && p.find('/', 19) == std::string::npos);
        if (!allowed) {
            std::fprintf(stderr, "unexpected path: %s\n", p.c_str());
            // Aborting is what makes the fuzzer record the input as a failure.
            std::abort();
        }
    }
    fs::remove(project, ec);
    return 0;
}
