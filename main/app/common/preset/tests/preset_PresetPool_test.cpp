// The preset pool over real preset files: storing, recalling, copying, deleting, refused names,
// failed writes and the directory's changes.
#include "hlib_HVariant.h"
#include "hlib_TestHooks.h"
#include "pdb_ComponentInfoParserJSON.h"
#include "pdb_ComponentInfoRepository.h"
#include "pdb_Mutex.h"
#include "pdb_ParameterDBCollection.h"
#include "pdb_PresetFile.h"
#include "preset_PresetPool.h"
#include "preset_TestEnv.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <sys/resource.h>
#include <vector>

using namespace KRV;
using preset_test::WorkingDirectory;
namespace fs = std::filesystem;

namespace {

constexpr uint32 E_FAIL = 0x80000000u;
// One id names the "PoolT" component in databases 10 and 11 and is the target of each recall, so
// what setGain writes is what store saves and recall brings back.
constexpr uint32 kUid = 3;
// Relative on purpose: it resolves inside the fixture's temporary working directory, so no test
// touches a real user folder.
char const kDir[] = "UserData/3/Scene";

// A file that cannot be opened gives an empty vector, so a comparison proves something only when
// one side is known to hold data.
std::vector<char> bytesOf(fs::path const& p) {
    std::ifstream f(p, std::ios::binary);
    return std::vector<char>(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

PDB::ComponentInfo typeFromJson(std::string const& text) {
    return PDB::parseComponentInfoJSON(text.c_str());
}

std::string fileText(char const* path) {
    std::ifstream f(path);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

// "PresetInfo" from the shipped descriptor, "Component" and "ComponentFT" with one small type.
struct PresetPoolTest : ::testing::Test {
    // Declared first, so it is constructed before the pool and destroyed after it; the relative
    // folder stays valid for the pool's whole life.
    WorkingDirectory wd;
    // The three databases are given its address, so it has to outlive them: TearDown destroys them
    // before the members go.
    PDB::ReadWriteMutex lock;
    PresetPool pool;

    void SetUp() override {
        // Moves into a directory of its own and back again, so it runs before anything is created
        // below the current directory.
        preset_test::setApplicationType("");
        PDB::ComponentInfoRepository& types = PDB::getComponentInfoRepository();
        (void)types.addComponentInfo(typeFromJson(fileText(VELUM_PRESETINFO_JSON)));
        (void)types.addComponentInfo(typeFromJson(
            R"({"component": {"name": "PoolT", "majorVer": 1, "minX": 1, "minY": 1, "maxX": 1, "maxY": 1,
                "parameters": [
                  {"strAddress": "Gain", "type": "SINT32", "patternX": "4", "patternY": "1", "min": "-100",
                   "max": "100", "def": "0"},
                  {"strAddress": "Name", "type": "STRING", "patternX": "1", "patternY": "1", "max": "16",
                   "def": ""}]}})"));
        // The order matters: types are registered first, then the databases are created, then
        // components are added by type name, and the pool comes last.
        ASSERT_EQ(0u, PDB::createPDB(8, "PresetInfo", &lock, 0));
        ASSERT_EQ(0u, PDB::createPDB(10, "Component", &lock, 0));
        ASSERT_EQ(0u, PDB::createPDB(11, "ComponentFT", &lock, 0));
        ASSERT_EQ(0u, info().addComponent(PDB::UniqId(0), "PresetInfo", 1, 0, 0, 0));
        ASSERT_EQ(0u, db().addComponent(PDB::UniqId(kUid), "PoolT", 1, 0, 0, 0));
        ASSERT_EQ(0u, PDB::gPDBCollection[11].addComponent(PDB::UniqId(kUid), "PoolT", 1, 0, 0, 0));
        ASSERT_EQ(0u, pool.initialize("Scene", kDir, 1000));
        // Done at the end, so that each test starts with hooks that set-up has not marked.
        hlib_test::resetHooks();
    }
    // The reverse of SetUp: the pool is finalised while its databases still exist, and they go
    // before the lock they were given.
    void TearDown() override {
        (void)pool.finalize();
        for (unsigned id : {8u, 10u, 11u}) {
            (void)PDB::destroyPDB(id);
        }
        (void)PDB::gPDBCollection.clear();
    }

    static PDB::IParameterDB& info() { return PDB::gPDBCollection[8]; }
    static PDB::IParameterDB& db() { return PDB::gPDBCollection[10]; }
    // EXPECT instead of ASSERT, because a fatal assertion returns without a value and so compiles
    // only in a void function.
    static PDB::PresetContentsList contents() {
        PDB::PresetContentsList list;
        EXPECT_EQ(0u, list.addParameterArray(db(), PDB::UniqId(kUid), "Gain"));
        EXPECT_EQ(0u, list.addParameterArray(db(), PDB::UniqId(kUid), "Name"));
        return list;
    }
    // Writes base, base + 1, base + 2 and base + 3, so setGain(10) leaves 10 to 13 and a mixed-up
    // index shows. The type allows -100 to 100. A failed ASSERT here leaves only this helper; the
    // calling test goes on.
    static void setGain(int32 base) {
        for (unsigned x = 0; x < 4; ++x) {
            ASSERT_FALSE(HLIB_FAILED(db().setSInt32(db().getAddressId(PDB::UniqId(kUid), "Gain"), x, 0,
                                                    base + int32(x), 255)));
        }
    }
    static int32 gain(unsigned x) {
        HVariant v;
        (void)db().getVariant(v, db().getAddressId(PDB::UniqId(kUid), "Gain"), x, 0, nullptr, 0);
        return v.toInt32();
    }
    // Reads the information the pool holds in memory, which can differ from the file's; the
    // duplicate test rereads the file through a separate PresetData for that reason.
    std::string text(std::string const& file, char const* address) const {
        PDB::IParameterDB const& i = pool.presetInfo(file);
        HVariant v;
        (void)i.getVariant(v, i.getComponentIndex(PDB::UniqId(0)), i.getAddressIndex(PDB::UniqId(0), address), 0, 0,
                           nullptr, 0);
        return v.toStdString();
    }
    // Changes the pool's copy in memory only. The file keeps its old text until updatePresetInfo
    // or another store writes it.
    uint32 setText(std::string const& file, char const* address, char const* value) {
        PDB::IParameterDB& i = pool.presetInfo(file);
        return i.setString(i.getComponentIndex(PDB::UniqId(0)), i.getAddressIndex(PDB::UniqId(0), address), 0, 0,
                           value, 255);
    }
    uint32 setProtect(std::string const& file, bool on) {
        PDB::IParameterDB& i = pool.presetInfo(file);
        return i.setBool(i.getComponentIndex(PDB::UniqId(0)), i.getAddressIndex(PDB::UniqId(0), "Info/Protect"), 0,
                         0, on, 255);
    }
    // Sorted, because directory iteration has no defined order. Every entry counts, so comparing
    // this list also shows that no temporary file was left behind.
    std::vector<std::string> names() const {
        std::vector<std::string> out;
        for (auto const& e : fs::directory_iterator(kDir)) {
            out.push_back(e.path().filename().string());
        }
        std::sort(out.begin(), out.end());
        return out;
    }
    uint32 store(char const* file, char const* title = "T", char const* comment = "C") {
        return pool.store(file, contents(), "Scene", title, comment, 255);
    }
};

TEST_F(PresetPoolTest, StoreRecallAndRefresh) {
    // The working directory starts empty, so only the pool's initialize can have made this folder.
    EXPECT_TRUE(fs::is_directory(kDir));
    // Empty contents are refused before a file is made, which the empty listing on the next line
    // confirms.
    EXPECT_EQ(E_FAIL, pool.store("1.krvps", PDB::PresetContentsList(), "Scene", "", "", 255));
    EXPECT_TRUE(names().empty());

    setGain(10);
    ASSERT_EQ(0u, store("12.krvps", "Title", "Comment"));
    EXPECT_TRUE(fs::exists(fs::path(kDir) / "12.krvps"));
    EXPECT_TRUE(pool.isExist("12.krvps"));
    EXPECT_EQ("Scene", text("12.krvps", "Info/PresetType"));
    EXPECT_EQ("Title", text("12.krvps", "Info/Title"));
    EXPECT_EQ("Comment", text("12.krvps", "Info/Comment"));
    ASSERT_NE(nullptr, pool.find("12.krvps"));
    EXPECT_EQ(0u, pool.find("12.krvps")->dataVersion());

    // Stored again: information of the preset stays, type, title and comment are replaced.
    ASSERT_EQ(0u, setText("12.krvps", "Info/OwnerName", "me"));
    ASSERT_EQ(0u, pool.store("12.krvps", contents(), "Other", "T2", "C2", 255));
    EXPECT_EQ("me", text("12.krvps", "Info/OwnerName"));
    EXPECT_EQ("Other", text("12.krvps", "Info/PresetType"));
    EXPECT_EQ("T2", text("12.krvps", "Info/Title"));
    EXPECT_EQ("C2", text("12.krvps", "Info/Comment"));

    // Moves the values to -50 to -47, so the 10 and 13 read below can only come from the preset.
    setGain(-50);
    ASSERT_EQ(0u, pool.recall("12.krvps", PDB::UniqId(kUid), 255));
    EXPECT_EQ(10, gain(0));
    EXPECT_EQ(13, gain(3));
    // The recalling mark on the database must not outlast the recall.
    EXPECT_FALSE(db()._IsRecalling());
    EXPECT_EQ(E_FAIL, pool.recall("missing.krvps", PDB::UniqId(kUid), 255));

    // Files of any extension are tried; what does not load is dropped; temporary files are skipped.
    { std::ofstream(fs::path(kDir) / "notes.txt") << "not a preset"; }
    // A byte-for-byte copy of a good preset, so only its name can keep it out. Of the four files
    // now in the folder, 12.krvps and copy.bin remain, hence the count of 2.
    fs::copy_file(fs::path(kDir) / "12.krvps", fs::path(kDir) / "12.krvps.tmp~abcdef");
    fs::copy_file(fs::path(kDir) / "12.krvps", fs::path(kDir) / "copy.bin");
    ASSERT_EQ(0u, pool.refresh());
    EXPECT_EQ(2u, pool.itemNum());
    EXPECT_TRUE(pool.isExist("copy.bin"));
    EXPECT_FALSE(pool.isExist("notes.txt"));
    // The second store wrote this title to the file, so it survives the reread.
    EXPECT_EQ("T2", text("12.krvps", "Info/Title"));

    // An uncached entry is loaded before it is recalled.
    ASSERT_EQ(0u, pool.find("12.krvps")->unCache());
    setGain(-50);
    ASSERT_EQ(0u, pool.recall("12.krvps", PDB::UniqId(kUid), 255));
    EXPECT_EQ(10, gain(0));

    // The copy was made after the second store, so both entries print the title T2.
    testing::internal::CaptureStdout();
    EXPECT_EQ(0u, pool.printDebugInfo());
    EXPECT_EQ("- PresetNum  : 2\n    12.krvps : T2\n    copy.bin : T2\n",
              testing::internal::GetCapturedStdout());
}

TEST_F(PresetPoolTest, ProtectedPresetsAreNotStoredOver) {
    ASSERT_EQ(0u, store("1.krvps"));
    ASSERT_EQ(0u, setProtect("1.krvps", true));
    // Writes the flag to the file as well. The bytes are taken after this step, since the update
    // itself changes the file.
    ASSERT_EQ(0u, pool.updatePresetInfo("1.krvps", 255));
    std::vector<char> const before = bytesOf(fs::path(kDir) / "1.krvps");
    EXPECT_EQ(E_FAIL, store("1.krvps", "X", "Y"));
    EXPECT_EQ(before, bytesOf(fs::path(kDir) / "1.krvps"));
}

TEST_F(PresetPoolTest, DuplicateDeleteAndInformation) {
    setGain(20);
    ASSERT_EQ(0u, store("12.krvps"));
    EXPECT_EQ(E_FAIL, pool.duplicate("9.krvps", "13.krvps", "t", "c", 255));
    ASSERT_EQ(0u, pool.duplicate("12.krvps", "13.krvps", "Copy", "Of 12", 255));
    EXPECT_EQ("Copy", text("13.krvps", "Info/Title"));
    EXPECT_EQ(std::vector<std::string>({"12.krvps", "13.krvps"}), names());

    // The file keeps the source's information until it is updated.
    PDB::PresetData reread;
    // A reader independent of the pool: it loads from the same folder under the product name of
    // the pool's own entry, so it shows what is on disk and not what the pool remembers.
    ASSERT_EQ(0u, reread.initialize(pool.find("12.krvps")->productName().c_str(), 0, 0, nullptr, PDB::PresetContentsList(), PDB::ImportAttr(8), kDir));
    // Captures reread by reference, so each call gives the title of the latest load.
    auto readTitle = [&] {
        HVariant v;
        (void)reread.info().getVariant(v, 0, reread.info().getAddressIndex(PDB::UniqId(0), "Info/Title"), 0, 0,
                                       nullptr, 0);
        return v.toStdString();
    };
    ASSERT_EQ(0u, reread.load("13.krvps"));
    EXPECT_EQ("T", readTitle());
    ASSERT_EQ(0u, pool.updatePresetInfo("13.krvps", 255));
    ASSERT_EQ(0u, reread.load("13.krvps"));
    EXPECT_EQ("Copy", readTitle());

    // Onto a number in the map: the file is copied, the old entry stays.
    ASSERT_EQ(0u, pool.duplicate("12.krvps", "13.krvps", "Again", "", 255));
    EXPECT_EQ("Copy", text("13.krvps", "Info/Title"));
    // The update above had put "Copy" into 13.krvps, so equal bytes prove the file was copied
    // anew, and that "Again" reached neither the file nor the entry.
    EXPECT_EQ(bytesOf(fs::path(kDir) / "12.krvps"), bytesOf(fs::path(kDir) / "13.krvps"));

    ASSERT_EQ(0u, pool.deletePreset("13.krvps", 255));
    EXPECT_FALSE(pool.isExist("13.krvps"));
    EXPECT_EQ(std::vector<std::string>({"12.krvps"}), names());
    // Once the entry is gone, deleting, updating and erasing each answer a failure; none of them
    // passes as a silent success.
    EXPECT_EQ(E_FAIL, pool.deletePreset("13.krvps", 255));
    EXPECT_EQ(E_FAIL, pool.updatePresetInfo("13.krvps", 255));
    EXPECT_EQ(E_FAIL, pool.erasePresetData("13.krvps"));
}

// A copy that cannot be written whole leaves the existing destination as it was.
TEST_F(PresetPoolTest, AFailedDuplicateLeavesTheDestinationWhole) {
    setGain(1);
    ASSERT_EQ(0u, store("12.krvps", "twelve"));
    ASSERT_EQ(0u, store("13.krvps", "thirteen"));
    fs::path const dest = fs::path(kDir) / "13.krvps";
    std::vector<char> const before = bytesOf(dest);
    // Makes sure the copy really crosses the 100-byte limit set below; a smaller file could be
    // copied whole and the test would show nothing.
    ASSERT_GT(before.size(), 200u);

    // Files may grow to 100 bytes only: the copy fails part way.
    struct rlimit saved {};
    ASSERT_EQ(0, getrlimit(RLIMIT_FSIZE, &saved));
    // Writing past the limit raises SIGXFSZ, whose default action ends the process. With the
    // signal ignored, the write fails with an error the pool can report.
    void (*previous)(int) = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = saved;
    // Only the soft limit is lowered. An unprivileged process may raise it again up to the hard
    // limit, which the restore below relies on.
    small.rlim_cur = 100;
    ASSERT_EQ(0, setrlimit(RLIMIT_FSIZE, &small));
    // The result is kept and checked later: the limit holds for the whole process, including a
    // test log sent to a file, so it is lifted before anything is reported.
    uint32 const r = pool.duplicate("12.krvps", "13.krvps", "t", "c", 255);
    ASSERT_EQ(0, setrlimit(RLIMIT_FSIZE, &saved));
    std::signal(SIGXFSZ, previous);

    EXPECT_EQ(E_FAIL, r);
    EXPECT_EQ(before, bytesOf(dest));
    // Exactly the two presets remain, so the broken copy left no partial file under another name.
    EXPECT_EQ(std::vector<std::string>({"12.krvps", "13.krvps"}), names());
    EXPECT_EQ("thirteen", text("13.krvps", "Info/Title"));
}

TEST_F(PresetPoolTest, NamesThatAreNotPlainFileNamesAreRefused) {
    ASSERT_EQ(0u, store("12.krvps"));
    std::vector<std::string> const before = names();
    // A step upwards, a subfolder, the parent itself, an empty name and an absolute path. Each
    // must be refused by store, duplicate and delete alike, with the folder unchanged after every
    // round.
    for (char const* name : {"../x.krvps", "a/b", "..", "", "/tmp/x.krvps"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(E_FAIL, store(name));
        EXPECT_EQ(E_FAIL, pool.duplicate("12.krvps", name, "", "", 255));
        EXPECT_EQ(E_FAIL, pool.deletePreset(name, 255));
        EXPECT_FALSE(pool.isExist(name));
        EXPECT_EQ(before, names());
    }
    // Where "../x.krvps" would land when joined to UserData/3/Scene.
    EXPECT_FALSE(fs::exists("UserData/3/x.krvps"));
    EXPECT_FALSE(fs::exists("/tmp/x.krvps"));
}

TEST_F(PresetPoolTest, AStoreWhoseSaveFailsAnswersTheFailure) {
    // A directory occupies the preset's name, so the save cannot put its file there although the
    // name itself is acceptable.
    fs::create_directory(fs::path(kDir) / "12.krvps");
    hlib_test::resetHooks();
    // Not E_FAIL: the failure of the save is passed on, which tells it apart from a refused
    // request.
    EXPECT_EQ(0x80000080u, store("12.krvps", "Title"));
    // The entry and the preset in memory stay current.
    EXPECT_TRUE(pool.isExist("12.krvps"));
    EXPECT_EQ("Title", text("12.krvps", "Info/Title"));
    bool logged = false;
    for (hlib_test::LogLine const& l : hlib_test::logLines()) {
        // rfind with position 0 matches only at the start, so this asks for an error line that
        // also names the file; an earlier hit is kept.
        logged = logged || (l.message.rfind("[E] ", 0) == 0 && l.message.find("12.krvps") != std::string::npos);
    }
    EXPECT_TRUE(logged);
}

// Reasons 1 to 3 as the watcher reports them, called directly.
TEST_F(PresetPoolTest, ChangeReasons) {
    setGain(5);
    ASSERT_EQ(0u, store("1.krvps", "one"));
    fs::copy_file(fs::path(kDir) / "1.krvps", fs::path(kDir) / "2.krvps");
    fs::copy_file(fs::path(kDir) / "1.krvps", fs::path(kDir) / "3.dat");
    // Takes all three files in; the two erases then drop 2.krvps and 3.dat from the pool while the
    // files stay on disk. That gives the rows files that exist but are unknown.
    ASSERT_EQ(0u, pool.refresh());
    ASSERT_EQ(0u, pool.erasePresetData("2.krvps"));
    ASSERT_EQ(0u, pool.erasePresetData("3.dat"));
    // Differs from the "one" in the file, so the first row shows whether the entry was really
    // reloaded.
    ASSERT_EQ(0u, setText("1.krvps", "Info/Title", "changed in memory"));

    using R = FILECACHE::IVDirTreeCallback;
    struct Row {
        R::ChangeReason reason;
        char const* name;
        uint32 result;
        char const* title1; // "Info/Title" of 1.krvps afterwards
        bool has2;
        bool has3;
    } const rows[] = {
        {R::REASON_ADDED, "1.krvps", 0, "one", false, false},         // known: reloaded
        {R::REASON_ADDED, "2.krvps", 0, "one", true, false},          // unknown ".krvps": taken
        {R::REASON_ADDED, "3.dat", 0, "one", true, false},            // other extension: left out
        {R::REASON_ADDED, "gone.krvps", 0, "one", true, false},       // not in the folder
        {R::REASON_DELETED, "2.krvps", 0, "one", false, false},       // erased
        {R::REASON_MODIFIED, "1.krvps", 0, "one", false, false},      // reloaded
        {R::REASON_DIR_CHANGED, "1.krvps", 0, "one", false, false},   // ignored
    };
    // The rows share one pool and build on each other: 2.krvps enters in the second row, stays
    // through the next two and leaves in the fifth, though its file is still in the folder.
    for (Row const& row : rows) {
        SCOPED_TRACE(row.name);
        // The earlier reload has already restored "one", so the title is changed again; otherwise
        // a modification that did nothing would pass.
        if (row.reason == R::REASON_MODIFIED) {
            ASSERT_EQ(0u, setText("1.krvps", "Info/Title", "changed again"));
        }
        EXPECT_EQ(row.result, pool.dirStatusChanged(row.reason, row.name));
        EXPECT_EQ(row.title1, text("1.krvps", "Info/Title"));
        EXPECT_EQ(row.has2, pool.isExist("2.krvps"));
        EXPECT_EQ(row.has3, pool.isExist("3.dat"));
    }
    EXPECT_EQ(E_FAIL, pool.dirStatusChanged(R::REASON_ADDED, nullptr));
    // A ".krvps" that does not load.
    { std::ofstream(fs::path(kDir) / "bad.krvps") << "garbage"; }
    // A file that does not load does not make refresh fail, whereas reporting that same file as
    // added does.
    ASSERT_EQ(0u, pool.refresh());
    EXPECT_EQ(E_FAIL, pool.dirStatusChanged(R::REASON_ADDED, "bad.krvps"));
}

// Changes in the folder reach the pool through the watcher within three checks.
TEST_F(PresetPoolTest, WatchedFolderChanges) {
    ASSERT_EQ(0u, store("1.krvps"));
    ASSERT_EQ(0u, pool.startCheck());
    // Runs a check before each look and stops at the first success. A condition that must stay
    // false gets all three checks.
    auto within3 = [&](auto cond) {
        for (int i = 0; i < 3; ++i) {
            (void)pool.cyclicCheck();
            if (cond()) {
                return true;
            }
        }
        return false;
    };
    fs::copy_file(fs::path(kDir) / "1.krvps", fs::path(kDir) / "7.krvps");
    EXPECT_TRUE(within3([&] { return pool.isExist("7.krvps"); }));
    { std::ofstream(fs::path(kDir) / "8.txt") << "x"; }
    fs::copy_file(fs::path(kDir) / "1.krvps", fs::path(kDir) / "9.dat");
    // Neither the unrelated text file nor a good preset with another extension is taken in by the
    // watcher, although refresh would try both.
    EXPECT_FALSE(within3([&] { return pool.isExist("8.txt") || pool.isExist("9.dat"); }));
    fs::remove(fs::path(kDir) / "7.krvps");
    EXPECT_TRUE(within3([&] { return !pool.isExist("7.krvps"); }));
    ASSERT_EQ(0u, pool.stopCheck());
}

} // namespace
