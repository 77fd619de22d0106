// Seeds a working folder's parameter-set and snapshot folders for the program's start-up test:
// a good set with one snapshot, a truncated set file, a set whose list leads out of the snapshot
// folder, a damaged snapshot file and a text file. Prints "good <path>" for each good file and
// "badset <name>" for the set with the escaping entry, "badsnapshot <name>" for the damaged snapshot.
// Usage: prmset_seed <working folder>
#include "info_BasaltProductInfo.h"
#include "oswrap.h"
#include "pdb_ComponentInfoParserJSON.h"
#include "pdb_ComponentInfoRepository.h"
#include "pdb_Mutex.h"
#include "pdb_ParameterDBCollection.h"
#include "pdb_SnapshotFile.h"
#include "prmset_ParameterSet.h"
#include "prmset_ParameterSetList.h"
#include "prmset_SnapshotPool.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

// Binary mode keeps the bytes as they are on disk. A file that cannot be opened reads as an empty
// string, with no error reported.
std::string slurp(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

// The stream is a temporary, so the file is flushed and closed when the statement ends, and a
// later slurp of the same path sees all of it.
void spill(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

int fail(const char* what) {
    std::fprintf(stderr, "prmset_seed: %s\n", what);
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) return fail("usage: prmset_seed <working folder>");
    const std::string dir = argv[1];
    const std::string sets = dir + "/UserData/ParameterSet";
    const std::string snaps = dir + "/UserData/Snapshot";
    // Folders that already exist are accepted, so the program can run again on the same working
    // folder.
    std::filesystem::create_directories(sets);
    std::filesystem::create_directories(snaps);
    // Comes before the mutex and the databases are made; oswrap_exit at the end is its
    // counterpart.
    if (oswrap_init() != 0) return fail("no kernel-object layer");
    BASALT::BasaltProductInfo& product = BASALT::BasaltProductInfo::getInstance();
    if (HLIB_FAILED(product.initialize(dir.c_str()))) return fail("no product information");

    PDB::ComponentInfoRepository& repo = PDB::getComponentInfoRepository();
    // The descriptors go into the repository first because addComponent below names its component
    // only by type name and version.
    for (const char* file : {"ParamSetInfo_1.json", "SnapshotInfo_1.json"}) {
        (void)repo.addComponentInfo(
            PDB::parseComponentInfoJSON(slurp(std::string(VELUM_DESCRIPTOR_SRC_DIR) + "/" + file).c_str()));
    }
    // One lock serves both databases and the set list, so it is declared before all of them.
    PDB::ReadWriteMutex lock;
    if (PDB::createPDB(7, "SnapshotInfo", &lock, 0) != 0 || PDB::createPDB(10, "Component", &lock, 0) != 0 ||
        PDB::gPDBCollection[7].addComponent(PDB::UniqId(0), "SnapshotInfo", 1, 0, 0, 0) != 0) {
        return fail("no databases");
    }
    PDB::IParameterDB& component = PDB::gPDBCollection[10];

    // The snapshot: the whole "Component" database.
    PDB::SnapshotContentsList whole;
    (void)whole.addParameterDB(component);
    std::string snapshotName;
    if (HLIB_FAILED(PRMSET::SnapshotPool::makeFileName(snapshotName))) return fail("no snapshot name");
    PDB::SnapshotData snapshot;
    // The || chain fixes the order: initialize, then update, then saveAs, and the first failure
    // skips the rest.
    if (HLIB_FAILED(snapshot.initialize(product.productName(BASALT::PRODUCT_CURRENT),
                                        product.version(BASALT::BasaltVersionInfo::VERSION_MAIN),
                                        PRMSET::snapshotDataVersion(), whole, PRMSET::SnapshotPool::m_ImportAttr,
                                        snaps.c_str(), nullptr)) ||
        HLIB_FAILED(snapshot.update()) || HLIB_FAILED(snapshot.saveAs(snapshotName.c_str()))) {
        return fail("the snapshot cannot be written");
    }

    PRMSET::ParameterSetList list;
    if (HLIB_FAILED(list.initialize("ParameterSet", sets.c_str(), component, &lock, nullptr))) return fail("no list");
    const PRMSET::ParameterSetHandle good(std::string("5EED0001000000000000000000000001"));
    const PRMSET::ParameterSetHandle escape(std::string("5EED0002000000000000000000000002"));
    const PRMSET::ParameterSetHandle cut(std::string("5EED0003000000000000000000000003"));
    // handle is a reference, so the three handle objects above must outlive the array built from
    // them.
    struct Set {
        const PRMSET::ParameterSetHandle& handle;
        uint32 id;
        const char* name;
        std::string snapshot;
    };
    // Seen from the snapshot folder, "../../escape.krvs" climbs over Snapshot and UserData and
    // names <working folder>/escape.krvs. The other two sets list the snapshot saved above.
    const Set made[] = {{good, 1, "Good", snapshotName}, {escape, 2, "Escape", "../../escape.krvs"},
                        {cut, 3, "Cut", snapshotName}};
    // All three sets are written whole through the list itself, so the one to be truncated starts
    // as a regular file and differs from the good one only by the later cut.
    for (const Set& s : made) {
        if (HLIB_FAILED(list.add(s.handle, s.id, s.name)) ||
            HLIB_FAILED(list.editContents(s.handle, PRMSET::ParameterSetList::DeviceAddition, PDB::UniqId(0), "", 0, 0)) ||
            HLIB_FAILED(list.addSnapshot(s.handle, 1, s.snapshot)) || HLIB_FAILED(list.save(s.handle))) {
            return fail("a set cannot be written");
        }
    }
    (void)list.finalize();

    const std::string cutFile = sets + "/" + cut.uuidString() + ".krvp";
    const std::string cutBytes = slurp(cutFile);
    // Keeps the first half, rounded down: a file of 101 bytes would keep 50.
    spill(cutFile, cutBytes.substr(0, cutBytes.size() / 2));
    std::string flipped = slurp(snaps + "/" + snapshotName);
    // Changes bytes 40, 47, 54 and so on. XOR with a non-zero value alters every byte it touches,
    // while the length and the first 40 bytes stay. Only the copy in memory is changed, so the
    // good snapshot on disk remains intact.
    for (size_t i = 40; i < flipped.size(); i += 7) flipped[i] = static_cast<char>(flipped[i] ^ 0x5A);
    spill(snaps + "/BAD0000000000000000000000000000D.krvs", flipped);
    spill(snaps + "/readme.txt", "not a snapshot\n");

    // The result lines come after all files are written, and fail() writes to stderr, so a failed
    // run prints none of them. Good files are given with their path, the others by file name
    // alone.
    std::printf("good %s/%s.krvp\n", sets.c_str(), good.uuidString().c_str());
    std::printf("good %s/%s\n", snaps.c_str(), snapshotName.c_str());
    std::printf("badset %s.krvp\n", escape.uuidString().c_str());
    std::printf("badsnapshot BAD0000000000000000000000000000D.krvs\n");
    (void)PDB::destroyPDB(10);
    (void)PDB::destroyPDB(7);
    oswrap_exit();
    return 0;
}
