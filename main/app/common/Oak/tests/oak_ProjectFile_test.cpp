/*
 * Tests saving configured folders into one project file and loading them back, step by step, in a
 * temporary directory that each fixture test gets for itself. A save or load starts with an
 * initialize call, runs one data block per step while the object reports that it is busy, and ends
 * with finalize. Tree snapshots taken before and after show whether a refused, failed or killed
 * operation left the folders as they were. Crafted container files, a process file size limit and
 * killed child processes produce the failures. The fixture also creates the project info database
 * that the project file writes into its first data block.
 */
#include "fcache_MBDF.h"
#include "fcache_MBDFFileBlock.h"
#include "hlib_TestHooks.h"
#include "oak_JuniperProjectFile.h"
#include "oak_OakProject.h"
#include "oak_OakValueHelpers.h"
#include "ossupport_DateTime.h"
#include "pdb_ComponentInfoParserJSON.h"
#include "pdb_ComponentInfoRepository.h"
#include "pdb_MBDFPDBBlock.h"
#include "pdb_Mutex.h"
#include "pdb_ParameterDBCollection.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <fstream>
#include <iterator>
#include <map>
#include <random>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
constexpr uint32 kFail = 0x80000000u;
typedef std::map<std::string, std::string> Tree;  // relative path -> contents

// A missing file reads as an empty string, so tests that depend on a file being present check for
// that separately.
std::string slurp(std::string const& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void spit(std::string const& path, std::string const& text) { std::ofstream(path, std::ios::binary) << text; }

// Every entry below dir (links as "->target"), relative to dir.
Tree snapshot(std::string const& dir) {
    Tree tree;
    std::error_code ec;
    // A folder that does not exist gives the same empty tree as an empty one.
    if (!fs::exists(dir, ec)) {
        return tree;
    }
    for (auto it = fs::recursive_directory_iterator(dir, ec); it != fs::recursive_directory_iterator(); ++it) {
        std::string const rel = fs::relative(it->path(), dir).string();
        // Links are tested first because is_directory follows a link and would report a linked
        // folder as a real one.
        if (it->is_symlink()) {
            tree[rel] = "->" + fs::read_symlink(it->path()).string();
        } else if (it->is_directory()) {
            // The slash makes empty folders visible and keeps them apart from files. The
            // replaced-folders test also depends on it to count folders.
            tree[rel + "/"] = "";
        } else {
            tree[rel] = slurp(it->path().string());
        }
    }
    return tree;
}

// The same size and seed give the same bytes again, so a test can recompute a file's contents
// without keeping them.
std::string bytesOf(size_t n, unsigned seed) {
    std::mt19937 gen(seed);
    std::string s(n, '\0');
    for (size_t i = 0; i < n; ++i) {
        // A backup-like mix: runs of text and noise.
        s[i] = (i / 64) % 2 == 0 ? static_cast<char>('a' + (i % 26)) : static_cast<char>(gen());
    }
    return s;
}

// Keeps the reports for later checks. The texts are copied into strings, so they do not depend on
// how long the caller's pointers stay valid, and a null pointer is kept as an empty text.
struct Recorder : FILECACHE::IMBDFObserver {
    struct Progress {
        ProgressType type;
        unsigned pos;
        unsigned total;
        std::string path;
        std::string message;
        bool final;
    };
    void onMBDFProgressChanged(ProgressType type, unsigned pos, unsigned total, const char* path, const char* message,
                               bool final) override {
        progress.push_back({type, pos, total, path != nullptr ? path : "", message != nullptr ? message : "", final});
    }
    void onMBDFErrorOccurred(ProgressType type, const char* path, unsigned error) override {
        errors.push_back({type, path != nullptr ? path : "", error});
    }
    struct Error {
        ProgressType type;
        std::string path;
        unsigned code;
    };
    std::vector<Progress> progress;
    std::vector<Error> errors;
};

// A file block whose stored name is whatever a crafted project says, and whose bytes can be spoiled.
class CraftedBlock : public FILECACHE::MBDFFileBlock {
public:
    // Builds a valid block from a harmless seed file and then replaces its option data with one
    // that carries storedName. This allows names that no file on disk could have, and the explicit
    // length keeps a NUL inside the name.
    uint32 craft(std::string const& seedDir, std::string const& seedName, std::string const& subTag,
                 std::string const& storedName) {
        uint32 rc = initialize(subTag.c_str(), false, seedDir.c_str(), seedName.c_str(), true, 6, 0, nullptr);
        if (HLIB_FAILED(rc)) {
            return rc;
        }
        unsigned const n = static_cast<unsigned>(storedName.size());
        unsigned char* option = makeOption(storedName.data(), n, 0, attribute(), FIXED_OPTION_SIZE + n);
        adoptOption(option, FIXED_OPTION_SIZE + n);
        return 0;
    }
    void spoil() {
        // The first and last four bytes stay as they are and the ones between are flipped. Adding
        // 4 to i, and not subtracting it from the size, keeps the unsigned comparison right for
        // very short data.
        for (unsigned i = 4; i + 4 < dataSize(); ++i) {
            m_data[i] = static_cast<unsigned char>(m_data[i] ^ 0x5A);
        }
    }
    // Names the base class explicitly, so the block is written from the option and data it holds
    // now and no override in between is run.
    uint32 writeRaw(FILECACHE::FileAccessor const& f) { return MBDFAbstractBlock::writeToFile(f); }
};

// Gives each test a root folder with two configured folders and the project file beside them.
// Staging folders are created next to the configured ones, so a snapshot of the root also shows
// leftovers.
class ProjectFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A writable array, because mkdtemp replaces the X characters in place.
        char base[] = "/tmp/oak_project_XXXXXX";
        ASSERT_NE(nullptr, mkdtemp(base));
        m_base = base;
        m_root = m_base + "/root";
        m_current = m_root + "/Current";
        m_snapshot = m_root + "/SnapshotNTV/3";
        fs::create_directories(m_current);
        fs::create_directories(m_snapshot);
        m_dirs = {{"Current", m_current}, {"Snapshot", m_snapshot}};
        m_project = m_root + "/p.vlmprj";

        std::string const json = slurp(VELUM_PROJECTINFO_DESCRIPTOR);
        ASSERT_FALSE(json.empty());
        (void)PDB::getComponentInfoRepository().addComponentInfo(PDB::parseComponentInfoJSON(json.c_str()));
        // The type was registered just before, as addComponent below refers to it by name only.
        ASSERT_EQ(0u, PDB::createPDB(9, "ProjectInfo", &m_lock, 0));
        ASSERT_EQ(0u, PDB::gPDBCollection[9].addComponent(PDB::UniqId(0), "ProjectInfo", 1, 0, 0, 0));
        // Done last, so that the log lines a test inspects do not include those of the setup.
        hlib_test::resetHooks();
    }
    void TearDown() override {
        (void)PDB::destroyPDB(9);
        std::error_code ec;
        fs::remove_all(m_base, ec);
    }

    // A failing ASSERT in here returns from this helper only, and the test itself goes on.
    void initialize(JUNIPER::ProjectFile& pf, uint32 version = 0) {
        ASSERT_EQ(0u, pf.initialize("Velum", version, 0, m_dirs, nullptr));
    }
    // A whole save; the last step's code.
    uint32 save(JUNIPER::ProjectFile& pf, Recorder* rec = nullptr, char const* comment = "c") {
        uint32 rc = pf.packInitialize(m_project.c_str(), comment, "owner", rec);
        for (int i = 0; !HLIB_FAILED(rc) && pf.isPacking() && i < 1000000; ++i) {
            rc = pf.packDataBlock(rec);
        }
        (void)pf.finalize();
        return rc;
    }
    // A whole load: the start's code, or the first failing step's.
    uint32 load(JUNIPER::ProjectFile& pf, Recorder* rec = nullptr) {
        uint32 rc = pf.unpackInitialize(m_project.c_str(), rec, nullptr);
        for (int i = 0; !HLIB_FAILED(rc) && pf.isUnpacking() && i < 1000000; ++i) {
            rc = pf.unpackDataBlock(rec);
        }
        (void)pf.finalize();
        return rc;
    }
    // Writes "b" before "a" in both folders, so the order of creation cannot be mistaken for the
    // sorted order. The files include a large one and an empty one.
    void fillFolders() {
        spit(m_current + "/b", "current b");
        spit(m_current + "/a", bytesOf(70000, 1));
        spit(m_snapshot + "/b", "");
        spit(m_snapshot + "/a", "snapshot a");
    }
    // A container written block by block, with the file blocks given.
    void writeCrafted(std::string const& path, std::vector<CraftedBlock>& blocks, char const* type = "ProjectFile",
                      char const* product = "Velum", uint32 version = 0) {
        // Writes the parts in the order a reader expects: top block, project info, the given file
        // blocks, end block. It goes around the save code, which would never store such names.
        FILECACHE::FileAccessor f;
        ASSERT_EQ(0u, f.open(path.c_str(), FILECACHE::FileAccessor::OPEN_CREATE_RW));
        FILECACHE::MBDF m;
        unsigned char uuid[16] = {1};
        ASSERT_EQ(0u, m.initialize(type, product, version, uuid, 16));
        ASSERT_EQ(0u, m.topBlock().writeToFile(f));
        PDB::MBDFPDBBlock info;
        ASSERT_EQ(0u, info.initialize("ProjectInfo", PDB::gPDBCollection[9], 0));
        ASSERT_EQ(0u, info.writeToFile(f));
        for (CraftedBlock& b : blocks) {
            ASSERT_EQ(0u, b.writeRaw(f));
        }
        ASSERT_EQ(0u, m.endBlock().writeToFile(f));
        ASSERT_EQ(0u, f.close());
    }

    PDB::ReadWriteMutex m_lock;
    std::string m_base;
    std::string m_root;
    std::string m_current;
    std::string m_snapshot;
    std::string m_project;
    JUNIPER::DirectoryMap m_dirs;
};

TEST(ProjectFileDefine, StateAndConfig) {
    EXPECT_FALSE(JUNIPER::ProjectFileDefine::isProjectProcessing());
    // The state is shared by the whole process, which is why the test sets it back to 0 before it
    // ends.
    EXPECT_EQ(0u, JUNIPER::ProjectFileDefine::updateProccesingState(1));
    EXPECT_TRUE(JUNIPER::ProjectFileDefine::isProjectProcessing());
    // Values other than 0 and 1 are refused, and the state set before stays in force.
    EXPECT_EQ(kFail, JUNIPER::ProjectFileDefine::updateProccesingState(2));
    EXPECT_TRUE(JUNIPER::ProjectFileDefine::isProjectProcessing());
    EXPECT_EQ(0u, JUNIPER::ProjectFileDefine::updateProccesingState(0));
    JUNIPER::DirectoryMap dirs = {{"x", "y"}};
    EXPECT_EQ(0, JUNIPER::ProjectFileDefine::getConfig(7, dirs));
    // The entry "x" that was there before must be gone. The size is checked first because the
    // lookups below would add a missing key.
    ASSERT_EQ(2u, dirs.size());
    EXPECT_TRUE(dirs["Current"].ends_with("/Current"));
    EXPECT_TRUE(dirs["Snapshot"].ends_with("/SnapshotNTV/7"));
}

// The comparison is case-sensitive, and a name made up of the extension alone counts as having
// none, so both cases get it appended.
TEST(ProjectFileExtension, Cases) {
    struct Row {
        char const* in;
        char const* out;
    } const rows[] = {{"name.vlmprj", "name.vlmprj"},
                      {"name", "name.vlmprj"},
                      {"name.VLMPRJ", "name.VLMPRJ.vlmprj"},
                      {".vlmprj", ".vlmprj.vlmprj"}};
    for (Row const& r : rows) {
        std::string p = r.in;
        EXPECT_EQ(0u, JUNIPER::ProjectFile::appendExtension(p));
        EXPECT_EQ(r.out, p);
    }
}

TEST_F(ProjectFileTest, SaveWritesBlocksInOrderAndReportsProgress) {
    fillFolders();
    // A file with a staging name must not be packed, and neither must the link made below, whose
    // target lies outside the configured folders.
    spit(m_current + "/x.tmp~abc", "temporary");
    spit(m_base + "/outside", "secret");
    ASSERT_EQ(0, symlink((m_base + "/outside").c_str(), (m_current + "/link").c_str()));
    JUNIPER::ProjectFile pf;
    initialize(pf);
    Recorder rec;
    ASSERT_EQ(0u, save(pf, &rec));

    FILECACHE::MBDF m;
    ASSERT_EQ(0u, m.readAll(m_project.c_str(), true, nullptr, nullptr, 0));
    EXPECT_TRUE(m.isSameFileType("ProjectFile"));
    EXPECT_TRUE(m.isSameProductName("Velum"));
    EXPECT_EQ(0u, m.productVersion());
    // One project info block and four file blocks; the temporary file and the link add none.
    ASSERT_EQ(5u, m.blockNum());
    auto it = m.begin();
    ASSERT_NE(nullptr, m.blockPtr<PDB::MBDFPDBBlock>(it));
    EXPECT_EQ("ProjectInfo", (*it)->blockSubTag());
    struct Expected {
        char const* entry;
        char const* name;
        std::string dir;
    } const expected[] = {{"Current", "a", m_current},
                          {"Current", "b", m_current},
                          {"Snapshot", "a", m_snapshot},
                          {"Snapshot", "b", m_snapshot}};
    // Blocks follow the configured folders in key order, "Current" before "Snapshot", and within a
    // folder the file names in sorted order.
    for (Expected const& e : expected) {
        ++it;
        auto* fb = m.blockPtr<FILECACHE::MBDFFileBlock>(it);
        ASSERT_NE(nullptr, fb);
        EXPECT_EQ(e.entry, fb->blockSubTag());
        EXPECT_EQ(e.name, fb->fileName());
        EXPECT_EQ(0u, fb->scrambleMask());
        EXPECT_TRUE(fb->isCompressed());
        // Collects the unpacked bytes in memory. It reports each piece as fully written, so that
        // outputData carries on with the next one.
        struct Sink : FILECACHE::MBDFFileBlock::IFileWriteStrategy {
            uint32 write(const void* buf, unsigned n, unsigned* written) override {
                bytes.append(static_cast<char const*>(buf), n);
                *written = n;
                return 0;
            }
            std::string bytes;
        } sink;
        ASSERT_EQ(0u, fb->outputData(sink));
        EXPECT_EQ(slurp(e.dir + "/" + e.name), sink.bytes) << e.entry << "/" << e.name;
    }
    // The link is named in a warning line.
    bool warned = false;
    for (auto const& line : hlib_test::logLines()) {
        warned |= line.message.find("[W]") == 0 && line.message.find("/link") != std::string::npos;
    }
    EXPECT_TRUE(warned);

    // total = data blocks + 2; the last step reports twice, the second time finished.
    ASSERT_EQ(8u, rec.progress.size());
    for (size_t i = 0; i < rec.progress.size(); ++i) {
        EXPECT_EQ(7u, rec.progress[i].total);
        EXPECT_EQ(FILECACHE::IMBDFObserver::PROGRESS_WRITE, rec.progress[i].type);
        EXPECT_EQ(m_project, rec.progress[i].path);
    }
    EXPECT_EQ("Writing top block...", rec.progress[0].message);
    EXPECT_EQ("Writing data blocks...", rec.progress[1].message);
    EXPECT_EQ("Writing end block...", rec.progress[6].message);
    EXPECT_EQ(7u, rec.progress[6].pos);
    EXPECT_EQ(7u, rec.progress[7].pos);
    EXPECT_EQ("Finshed.", rec.progress[7].message);
    EXPECT_TRUE(rec.progress[7].final);
    EXPECT_FALSE(rec.progress[6].final);

    // A fresh unique id per save, and a UTC time stamp.
    std::vector<unsigned char> const firstId(m.uuid(), m.uuid() + 16);
    ASSERT_EQ(0u, save(pf));
    FILECACHE::MBDF again;
    ASSERT_EQ(0u, again.readAll(m_project.c_str(), false, nullptr, nullptr, 0));
    // The content is unchanged between the two saves, so the id must come from the save itself and
    // not from the files.
    EXPECT_NE(firstId, std::vector<unsigned char>(again.uuid(), again.uuid() + 16));
    unsigned year = 0;
    (void)OSSUPPORT::GetUTCDateTime(&year, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
    HVariant v;
    (void)pf.projectInfo().getVariant(v, pf.projectInfo().getAddressId(PDB::UniqId(0), "Info/TimeStamp/Year"), 0, 0,
                                      nullptr, 0);
    bool ok = false;
    EXPECT_EQ(year, v.toUInt32(&ok));
    // After a successful save no staging file may be left beside the project.
    for (auto const& entry : fs::directory_iterator(m_root)) {
        EXPECT_EQ(std::string::npos, entry.path().filename().string().find(".tmp~"));
    }
}

TEST_F(ProjectFileTest, RoundTripRestoresExactlyTheSavedFiles) {
    fillFolders();
    JUNIPER::ProjectFile pf;
    initialize(pf);
    ASSERT_EQ(0u, save(pf, nullptr, "the comment"));
    // Taken after the save and before the changes, so it holds exactly what the load has to bring
    // back.
    Tree const savedCurrent = snapshot(m_current);
    Tree const savedSnapshot = snapshot(m_snapshot);
    // The changes cover each way a folder can differ: a file altered, one added and one removed.
    // The load must therefore replace the folder as a whole and not just copy files over it.
    spit(m_current + "/a", "changed");
    spit(m_current + "/new", "added");
    fs::remove(m_current + "/b");
    spit(m_snapshot + "/c", "added");
    fs::remove(m_snapshot + "/a");

    // A second object, so nothing remembered from the save can help the load.
    JUNIPER::ProjectFile loader;
    initialize(loader);
    Recorder rec;
    ASSERT_EQ(0u, loader.unpackInitialize(m_project.c_str(), &rec, nullptr));
    HVariant comment;
    (void)loader.projectInfo().getVariant(comment, loader.projectInfo().getAddressId(PDB::UniqId(0), "Info/Comment"),
                                          0, 0, nullptr, 0);
    // The project info can be read as soon as unpackInitialize returns, before the first block
    // step.
    EXPECT_EQ("the comment", OAK::toStr(comment));
    int steps = 0;
    while (loader.isUnpacking() && steps < 100) {
        ASSERT_EQ(0u, loader.unpackDataBlock(&rec));
        ++steps;
        if (loader.isUnpacking()) {
            // Until the last block the folders keep what they held.
            EXPECT_EQ("changed", slurp(m_current + "/a"));
        }
    }
    // One step per data block: the project info and four files. The swap of the folders is part of
    // the fifth step.
    EXPECT_EQ(5, steps);
    EXPECT_EQ(savedCurrent, snapshot(m_current));
    EXPECT_EQ(savedSnapshot, snapshot(m_snapshot));
    ASSERT_FALSE(rec.progress.empty());
    EXPECT_EQ("Finshed.", rec.progress.back().message);
    EXPECT_TRUE(rec.progress.back().final);
    bool named = false;
    for (auto const& p : rec.progress) {
        // The report names the file at its final place, although the data is first written to a
        // staging folder.
        named |= p.message == "Extracting files..." && p.path == m_current + "/a";
    }
    EXPECT_TRUE(named);
    EXPECT_EQ(0u, loader.finalize());
    for (auto const& entry : fs::directory_iterator(m_root)) {
        EXPECT_EQ(std::string::npos, entry.path().filename().string().find(".tmp~"));
    }
}

TEST_F(ProjectFileTest, RefusedFilesLeaveTheFoldersAlone) {
    fillFolders();
    // Taken before a project file exists. The project is removed again before the last comparison,
    // so an equal tree means that the folders are untouched and no staging remains.
    Tree const before = snapshot(m_root);
    {
        JUNIPER::ProjectFile newer;
        // Saved with product version 1 and loaded by an object with version 0. A newer project has
        // its own code, 0x80004000, apart from the one for a wrong type, product or format.
        initialize(newer, 1);
        ASSERT_EQ(0u, save(newer));
    }
    Tree const withProject = snapshot(m_root);
    JUNIPER::ProjectFile pf;
    initialize(pf);
    Recorder rec;
    EXPECT_EQ(0x80004000u, load(pf, &rec));
    bool logged = false;
    for (auto const& line : hlib_test::logLines()) {
        logged |= line.message.find("ProjectFile version incompatible. Application's ProductVersion: 0x00000000 <-> "
                                    "ProjectFile's ProductVersion: 0x00000001") == 0;
    }
    EXPECT_TRUE(logged);
    ASSERT_FALSE(rec.errors.empty());
    EXPECT_EQ(0x80004000u, rec.errors.back().code);

    std::vector<CraftedBlock> none;
    writeCrafted(m_project, none, "OtherFile");
    EXPECT_EQ(0x80003000u, load(pf));
    writeCrafted(m_project, none, "ProjectFile", "Other");
    EXPECT_EQ(0x80003000u, load(pf));
    spit(m_project, "no container at all, just text");
    EXPECT_EQ(0x80003000u, load(pf));
    fs::remove(m_project);
    // A missing file is reported as a file error, 0x80001000, and not as a format error.
    EXPECT_EQ(0x80001000u, load(pf));
    Tree after = snapshot(m_root);
    EXPECT_EQ(before, after);
    (void)withProject;
}

TEST_F(ProjectFileTest, FailedSaveKeepsTheOlderProject) {
    fillFolders();
    JUNIPER::ProjectFile pf;
    initialize(pf);
    ASSERT_EQ(0u, save(pf));
    std::string const older = slurp(m_project);
    // A configured folder that is missing.
    fs::remove_all(m_snapshot);
    // The save fails at the start, before any block step, and must neither stay busy nor touch the
    // project that is already there.
    EXPECT_EQ(0x80001000u, pf.packInitialize(m_project.c_str(), "", "", nullptr));
    EXPECT_FALSE(pf.isPacking());
    EXPECT_EQ(0u, pf.finalize());
    EXPECT_EQ(older, slurp(m_project));
    // A sub-folder still fails the save.
    fs::create_directories(m_snapshot + "/sub");
    EXPECT_EQ(0x80001000u, pf.packInitialize(m_project.c_str(), "", "", nullptr));
    EXPECT_EQ(0u, pf.finalize());
    EXPECT_EQ(older, slurp(m_project));
    for (auto const& entry : fs::directory_iterator(m_root)) {
        EXPECT_EQ(std::string::npos, entry.path().filename().string().find(".tmp~"));
    }
}

TEST_F(ProjectFileTest, SaveOverTheFileSizeLimitFails) {
    fillFolders();
    spit(m_current + "/big", std::string(3000, 'x'));
    JUNIPER::ProjectFile pf;
    initialize(pf);
    // Both "big" with 3000 bytes and "a" with 70000 bytes are over this limit. The refusal comes
    // from packInitialize, before a project file appears.
    pf.setMaxFileBytes(2000);
    EXPECT_EQ(0x80001000u, pf.packInitialize(m_project.c_str(), "", "", nullptr));
    EXPECT_EQ(0u, pf.finalize());
    EXPECT_FALSE(fs::exists(m_project));
}

TEST_F(ProjectFileTest, CraftedProjectsAreRefusedWithoutTouchingTheFolders) {
    fillFolders();
    std::string const seeds = m_base + "/seeds";
    fs::create_directories(seeds);
    spit(seeds + "/small", "small file");
    spit(seeds + "/big", bytesOf(5000, 2));
    // Covers the whole temporary directory and not just the root, so a file that a name such as
    // "../x" carried out of its folder would show.
    Tree const before = snapshot(m_base);

    struct Case {
        std::string name;
        std::vector<std::string> storedNames;
        // Index of the file block to damage, or -1 for none. Index 1 is the third data block, as
        // the project info comes first.
        int spoilIndex;
        // Limit for one unpacked file; 0 leaves the default in place.
        uint64 limit;
        // The start succeeds in all cases, since names and contents are judged when their block's
        // turn comes. A good first file may then already be staged, and the failure has to clear
        // it away.
        uint32 startCode;
        uint32 stepCode;
    } const cases[] = {
        {"dotdot", {"ok1", "../x"}, -1, 0, 0, kFail},
        {"nested", {"a/b"}, -1, 0, 0, kFail},
        {"absolute", {"/abs"}, -1, 0, 0, kFail},
        {"dot", {"."}, -1, 0, 0, kFail},
        {"dotdot alone", {".."}, -1, 0, 0, kFail},
        {"long", {std::string(300, 'n')}, -1, 0, 0, kFail},
        // The declared length covers both parts: the name up to the NUL would look harmless.
        {"NUL inside", {"ok1", std::string("a\0b", 3)}, -1, 0, 0, kFail},
        {"inflates past the limit", {"ok1", "big"}, -1, 1000, 0, kFail},
        {"corrupt stream in block 3 of 5", {"b1", "b2", "b3", "b4"}, 1, 0, 0, kFail},
    };
    for (Case const& c : cases) {
        std::vector<CraftedBlock> blocks(c.storedNames.size());
        for (size_t i = 0; i < blocks.size(); ++i) {
            // The "big" seed has 5000 bytes and the other one 10. With a limit of 1000 the first
            // block passes and the second one fails while being unpacked.
            std::string const seed = c.storedNames[i] == "big" ? "big" : "small";
            ASSERT_EQ(0u, blocks[i].craft(seeds, seed, "Current", c.storedNames[i])) << c.name;
        }
        if (c.spoilIndex >= 0) {
            blocks[static_cast<size_t>(c.spoilIndex)].spoil();
        }
        writeCrafted(m_project, blocks);
        JUNIPER::ProjectFile pf;
        initialize(pf);
        if (c.limit != 0) {
            pf.setMaxFileBytes(c.limit);
        }
        uint32 rc = pf.unpackInitialize(m_project.c_str(), nullptr, nullptr);
        EXPECT_EQ(c.startCode, rc) << c.name;
        int steps = 0;
        while (!HLIB_FAILED(rc) && pf.isUnpacking() && steps < 20) {
            rc = pf.unpackDataBlock(nullptr);
            ++steps;
        }
        EXPECT_EQ(c.stepCode, rc) << c.name;
        // The failing step itself must end the load; finalize has not been called yet at this
        // point.
        EXPECT_FALSE(pf.isUnpacking()) << c.name;
        (void)pf.finalize();
        fs::remove(m_project);
        EXPECT_EQ(before, snapshot(m_base)) << c.name;
    }
}

TEST_F(ProjectFileTest, TooManyBlocksAreRefusedBeforeStaging) {
    std::string const seeds = m_base + "/seeds";
    fs::create_directories(seeds);
    spit(seeds + "/empty", "");
    CraftedBlock one;
    ASSERT_EQ(0u, one.craft(seeds, "empty", "Current", "e"));
    // Copies one tiny block, which together with the project info makes 131070 data blocks. The
    // refusal is expected from unpackInitialize, before any folder is staged.
    std::vector<CraftedBlock> blocks(131069, one);
    writeCrafted(m_project, blocks);
    Tree const before = snapshot(m_root);
    JUNIPER::ProjectFile pf;
    initialize(pf);
    EXPECT_EQ(0x80003000u, pf.unpackInitialize(m_project.c_str(), nullptr, nullptr));
    EXPECT_EQ(0u, pf.finalize());
    EXPECT_EQ(before, snapshot(m_root));
}

TEST_F(ProjectFileTest, ProjectUnlinkedMidLoadEndsTheLoad) {
    fillFolders();
    JUNIPER::ProjectFile pf;
    initialize(pf);
    ASSERT_EQ(0u, save(pf));
    Tree const before = snapshot(m_current);
    Recorder rec;
    ASSERT_EQ(0u, pf.unpackInitialize(m_project.c_str(), &rec, nullptr));
    // The two steps handle the project info and the first file, so the load is under way when the
    // project disappears.
    ASSERT_EQ(0u, pf.unpackDataBlock(&rec));
    ASSERT_EQ(0u, pf.unpackDataBlock(&rec));
    fs::remove(m_project);
    uint32 rc = 0;
    // Five data blocks less the two already done leave three, so the loss must be noticed within
    // these steps.
    for (int i = 0; i < 3 && pf.isUnpacking(); ++i) {
        rc = pf.unpackDataBlock(&rec);
    }
    EXPECT_EQ(0x80000004u, rc);
    EXPECT_FALSE(pf.isUnpacking());
    ASSERT_FALSE(rec.errors.empty());
    EXPECT_EQ(0x80000004u, rec.errors.back().code);
    EXPECT_EQ(before, snapshot(m_current));
}

TEST_F(ProjectFileTest, FileSizeLimitOfTheProcessFailsTheSave) {
    fillFolders();
    spit(m_current + "/noise", bytesOf(200000, 3));
    JUNIPER::ProjectFile pf;
    initialize(pf);
    {
        // Leaves an older project without the noise file in place, so the failing save has
        // something it could damage.
        JUNIPER::ProjectFile small;
        initialize(small);
        fs::remove(m_current + "/noise");
        ASSERT_EQ(0u, save(small));
        spit(m_current + "/noise", bytesOf(200000, 3));
    }
    std::string const older = slurp(m_project);
    // The limit is set in a child because it holds for the whole process, and a lowered hard limit
    // cannot be raised again without privileges.
    pid_t const child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // By default this signal ends the process. When it is ignored, the write beyond the limit
        // returns an error that the save can handle.
        signal(SIGXFSZ, SIG_IGN);
        // The noise file has 200000 bytes, about half of them random, so even compressed it goes
        // far past 20000.
        struct rlimit limit = {20000, 20000};
        (void)setrlimit(RLIMIT_FSIZE, &limit);
        // Leaves without the test framework's cleanup, which belongs to the parent. The exit
        // status carries the verdict.
        _exit(save(pf) == 0x80001000u ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(child, waitpid(child, &status, 0));
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(0, WEXITSTATUS(status));
    EXPECT_EQ(older, slurp(m_project));
    for (auto const& entry : fs::directory_iterator(m_root)) {
        EXPECT_EQ(std::string::npos, entry.path().filename().string().find(".tmp~"));
    }
}

// The loaded folders replace the configured ones only when the staged-folder check takes them;
// the folders they replaced wait until finalize, or come back with revertLoad.
TEST_F(ProjectFileTest, ReplacedFoldersWaitUntilTheLoadIsSettled) {
    fillFolders();
    JUNIPER::ProjectFile pf;
    initialize(pf);
    ASSERT_EQ(0u, save(pf));
    spit(m_current + "/a", "changed");
    spit(m_snapshot + "/mine", "mine");
    fs::remove(m_snapshot + "/a");
    Tree const before = snapshot(m_root);
    // Works out the root as a finished load should leave it: the current tree with the saved
    // contents put back and the later addition taken out.
    Tree const saved = [&] {
        Tree t = before;
        t["Current/a"] = bytesOf(70000, 1);
        t.erase("SnapshotNTV/3/mine");
        t["SnapshotNTV/3/a"] = "snapshot a";
        return t;
    }();

    // Refused: the last step fails, nothing replaced.
    JUNIPER::DirectoryMap seen;
    // The check runs once the folders are staged and before they are swapped in. Returning false
    // makes the last step fail with kFail.
    pf.setStagedCheck([&](JUNIPER::DirectoryMap const& staged) {
        seen = staged;
        return false;
    });
    EXPECT_EQ(kFail, load(pf));
    EXPECT_EQ(before, snapshot(m_root));
    ASSERT_EQ(2u, seen.size());
    EXPECT_FALSE(fs::exists(seen["Current"]));  // the staged folders went with the load

    // Taken, then put back: the folders as before, nothing left beside them.
    pf.setStagedCheck([&](JUNIPER::DirectoryMap const& staged) {
        return fs::is_regular_file(staged.at("Current") + "/a");
    });
    // The previous folders wait beside under staging names.
    auto withoutWaiting = [](Tree t) {
        size_t folders = 0;
        for (auto it = t.begin(); it != t.end();) {
            size_t const mark = it->first.find(".tmp~");
            if (mark == std::string::npos) {
                ++it;
                continue;
            }
            // Counts the folder itself and not what it holds: in "Current.tmp~ab/" the first slash
            // after the mark is the last character, in "Current.tmp~ab/a" it is not.
            folders += it->first.find('/', mark) == it->first.size() - 1 ? 1 : 0;
            it = t.erase(it);
        }
        EXPECT_EQ(folders, 2u);
        return t;
    };
    // Steps through the load without the load helper, whose finalize call would drop the previous
    // folders before they can be looked at.
    ASSERT_EQ(0u, pf.unpackInitialize(m_project.c_str(), nullptr, nullptr));
    while (pf.isUnpacking()) {
        ASSERT_EQ(0u, pf.unpackDataBlock(nullptr));
    }
    EXPECT_EQ(saved, withoutWaiting(snapshot(m_root)));
    EXPECT_EQ(0u, pf.revertLoad());
    EXPECT_EQ(before, snapshot(m_root));
    // After a revert finalize has nothing to drop, and it must not take away the folders that were
    // just put back.
    EXPECT_EQ(0u, pf.finalize());
    EXPECT_EQ(before, snapshot(m_root));
    EXPECT_EQ(0u, pf.revertLoad());  // nothing left to put back

    // Taken and settled: finalize drops the previous folders.
    ASSERT_EQ(0u, load(pf));
    EXPECT_EQ(saved, snapshot(m_root));

    // A folder that did not exist before the load is removed again.
    fs::remove_all(m_snapshot);
    // Unlike a save, a load accepts that a configured folder is missing, and creates it.
    ASSERT_EQ(0u, pf.unpackInitialize(m_project.c_str(), nullptr, nullptr));
    while (pf.isUnpacking()) {
        ASSERT_EQ(0u, pf.unpackDataBlock(nullptr));
    }
    EXPECT_TRUE(fs::exists(m_snapshot + "/a"));
    EXPECT_EQ(0u, pf.revertLoad());
    EXPECT_FALSE(fs::exists(m_snapshot));
    EXPECT_EQ(0u, pf.finalize());
}

// Leftovers of an interrupted load are recognised by the configured folder's path followed by
// ".tmp~". The configured folder itself must survive the cleanup.
TEST_F(ProjectFileTest, StaleStagingIsRemovedByTheNextInitialize) {
    fs::create_directories(m_current + ".tmp~abcdef");
    spit(m_current + ".tmp~abcdef/x", "half");
    fs::create_directories(m_snapshot + ".tmp~ghijkl");
    JUNIPER::ProjectFile pf;
    initialize(pf);
    EXPECT_FALSE(fs::exists(m_current + ".tmp~abcdef"));
    EXPECT_FALSE(fs::exists(m_snapshot + ".tmp~ghijkl"));
    EXPECT_TRUE(fs::exists(m_current));
}

TEST_F(ProjectFileTest, ProjectHandle) {
    fillFolders();
    OAK::Project project;
    ASSERT_EQ(0u, project.initialize(0, 0, m_dirs, nullptr));
    EXPECT_EQ(OAK::Project::kNoComponent, project.componentId());
    // The null argument is refused before the component id is taken over, so the handle stays
    // unassigned.
    EXPECT_EQ(kFail, project.saveEntry(3, m_project.c_str(), nullptr, "", nullptr));
    EXPECT_EQ(OAK::Project::kNoComponent, project.componentId());
    fs::remove_all(m_snapshot);
    EXPECT_EQ(0x80001000u, project.saveEntry(3, m_project.c_str(), "", "", nullptr));
    // A save that fails later, here for a missing folder, has already taken the id. It stays set
    // until exit is called.
    EXPECT_EQ(3u, project.componentId());
    EXPECT_EQ(0u, project.exit());
    EXPECT_EQ(OAK::Project::kNoComponent, project.componentId());
    EXPECT_FALSE(project.isSaving());
    EXPECT_FALSE(project.isLoading());
    // Stepping a save that is not running is an error and not a silent success.
    EXPECT_EQ(kFail, project.saveProceeding(nullptr));
    fs::create_directories(m_snapshot);
    ASSERT_EQ(0u, project.saveEntry(4, m_project.c_str(), "", "", nullptr));
    while (project.isSaving()) {
        ASSERT_EQ(0u, project.saveProceeding(nullptr));
    }
    EXPECT_EQ(0u, project.exit());
    ASSERT_EQ(0u, project.loadEntry(4, m_project.c_str(), nullptr, nullptr));
    EXPECT_TRUE(project.isLoading());
    while (project.isLoading()) {
        ASSERT_EQ(0u, project.loadProceeding(nullptr));
    }
    EXPECT_EQ(0u, project.exit());
}

// Runs body in a child that reports each step through a pipe; the child is killed with -9 after
// the given number of reports (or when it ends first).
void runAndKill(int reports, const std::function<void(int)>& body) {
    int fds[2];
    ASSERT_EQ(0, pipe(fds));
    pid_t const child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // Each process closes the end of the pipe it does not use.
        close(fds[0]);
        body(fds[1]);
        // Keeps the child from returning into the test and running the remaining checks a second
        // time.
        _exit(0);
    }
    // While the parent held a write end, read would never see the end of the pipe, and a child
    // that finished early would leave the loop waiting forever.
    close(fds[1]);
    char byte = 0;
    // With 0 reports the child is killed at once; a read that returns anything but 1 means that
    // the child has ended.
    for (int i = 0; i < reports && read(fds[0], &byte, 1) == 1; ++i) {
    }
    // Harmless if the child has already ended: its process id stays reserved until waitpid
    // collects it.
    kill(child, SIGKILL);
    int status = 0;
    (void)waitpid(child, &status, 0);
    close(fds[0]);
}

TEST_F(ProjectFileTest, KilledSaveLeavesTheOldOrTheCompleteNewProject) {
    for (int i = 0; i < 100; ++i) {
        spit(m_current + "/f" + std::to_string(1000 + i), bytesOf(static_cast<size_t>(100 + i * 37), static_cast<unsigned>(i)));
        spit(m_snapshot + "/s" + std::to_string(1000 + i), "snapshot " + std::to_string(i));
    }
    JUNIPER::ProjectFile pf;
    initialize(pf);
    ASSERT_EQ(0u, save(pf));
    std::string const older = slurp(m_project);
    // Makes the contents of a new save differ from the older project, so the two can be told
    // apart.
    spit(m_current + "/f1000", "changed after the older save");
    // A fixed seed gives the same kill points in every run.
    std::mt19937 gen(66);
    int olds = 0;
    int news = 0;
    for (int trial = 0; trial < 100; ++trial) {
        // Yields 0 to 204. A save has 201 data blocks, so the kill points range from before the
        // first step to about the end of the save.
        int const at = static_cast<int>(gen() % 205);
        runAndKill(at, [&](int out) {
            JUNIPER::ProjectFile child;
            (void)child.initialize("Velum", 0, 0, m_dirs, nullptr);
            uint32 rc = child.packInitialize(m_project.c_str(), "", "", nullptr);
            char const tick = 1;
            while (!HLIB_FAILED(rc) && child.isPacking()) {
                rc = child.packDataBlock(nullptr);
                (void)!write(out, &tick, 1);
            }
        });
        std::string const now = slurp(m_project);
        FILECACHE::MBDF m;
        // Whichever project is found, it must read as a whole container; a half-written one would
        // fail here.
        ASSERT_EQ(0u, m.readAll(m_project.c_str(), false, nullptr, nullptr, 0)) << trial;
        ASSERT_TRUE(m.isValid()) << trial;
        if (now == older) {
            ++olds;
        } else {
            // One project info block and 200 files.
            EXPECT_EQ(201u, m.blockNum()) << trial;
            ++news;
            // Back to the older file for the next trial.
            spit(m_project, older);
        }
    }
    EXPECT_GT(olds, 0);
    JUNIPER::ProjectFile loader;
    initialize(loader);
    EXPECT_EQ(0u, load(loader));
    // File f1001 was written with i = 1, so it has 100 + 37 = 137 bytes from seed 1.
    EXPECT_EQ(slurp(m_current + "/f1001"), bytesOf(137, 1));
    EXPECT_EQ(100, olds + news);
}

TEST_F(ProjectFileTest, KilledLoadLeavesTheFoldersAsTheyWere) {
    for (int i = 0; i < 20; ++i) {
        spit(m_current + "/f" + std::to_string(i), "saved " + std::to_string(i));
    }
    spit(m_snapshot + "/s", "saved");
    JUNIPER::ProjectFile pf;
    initialize(pf);
    ASSERT_EQ(0u, save(pf));
    spit(m_current + "/f3", "changed");
    spit(m_current + "/extra", "added");
    spit(m_snapshot + "/s", "changed");
    Tree const before = snapshot(m_root);
    std::mt19937 gen(7);
    for (int trial = 0; trial < 10; ++trial) {
        // Yields 0 to 20, while the child sends up to 21 reports: one after the start and one per
        // step.
        int const at = static_cast<int>(gen() % 21);
        runAndKill(at, [&](int out) {
            JUNIPER::ProjectFile child;
            (void)child.initialize("Velum", 0, 0, m_dirs, nullptr);
            uint32 rc = child.unpackInitialize(m_project.c_str(), nullptr, nullptr);
            char const tick = 1;
            (void)!write(out, &tick, 1);
            // Never the last block: the swap is not what this trial kills.
            for (int step = 0; !HLIB_FAILED(rc) && step < 20; ++step) {
                rc = child.unpackDataBlock(nullptr);
                (void)!write(out, &tick, 1);
            }
            // Keeps the child alive with its load unfinished, so that it ends by the kill and not
            // through a normal exit.
            pause();
        });
        JUNIPER::ProjectFile next;
        // Removes the staging folders that the killed child left behind; without this the tree
        // would not equal the one taken before.
        initialize(next);
        EXPECT_EQ(before, snapshot(m_root)) << trial;
    }
}

}  // namespace
