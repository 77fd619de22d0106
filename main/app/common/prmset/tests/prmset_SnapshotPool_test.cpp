// The snapshot pool: fade items from the info, store and re-store, recall with related presets and
// after a partial failure, delete, duplicate, info updates, refused names, failed writes and the
// folder's changes.
#include "prmset_SnapshotPool.h"

#include "fcache_FileAccessor.h"
#include "prmset_SnapshotFixture.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace PRMSET {

// Passes a folder change straight to the pool, without waiting for a real file system event. It
// stands in PRMSET and not in the unnamed namespace below, where a friend declaration in
// SnapshotPool could not name it.
class SnapshotPoolTestAccess {
public:
    static uint32 change(SnapshotPool& pool, uint32 reason, const char* name) {
        // The cast lets the test tables give the reason as a plain number.
        return pool.handleDirChange(static_cast<FILECACHE::IVDirTreeCallback::ChangeReason>(reason), name);
    }
};

}  // namespace PRMSET

using namespace PRMSET;
using namespace prmset_test;

namespace {

// Records each report in order of arrival, so a test can check both that a change was passed on
// and with which reason and name.
class DirObserver : public ISnapshotDirObserver {
public:
    uint32 onSnapshotDirStatusChanged(FILECACHE::IVDirTreeCallback::ChangeReason reason, const char* name) override {
        // A null name is recorded as an empty string, because a std::string must not be built from
        // null.
        reports.emplace_back(reason, name != nullptr ? name : "");
        return 0;
    }
    std::vector<std::pair<uint32, std::string>> reports;
};

// Runs a pool on the scratch "Snapshot" folder with a recording observer. Tests store through
// store(), edit settings through the pool's info database and move the fade on with tickAt().
class SnapshotPoolTest : public SnapshotFixture {
protected:
    // The base comes first: it fills m_snaps and creates the folder that the pool is opened on.
    void SetUp() override {
        SnapshotFixture::SetUp();
        ASSERT_EQ(m_pool.initialize("Snapshot", m_snaps.c_str(), &m_lock, &m_observer), 0u);
    }
    // The pool is finalized before the base destroys the databases and releases the threads it
    // works with.
    void TearDown() override {
        (void)m_pool.finalize();
        SnapshotFixture::TearDown();
    }

    std::string file(const std::string& name) const { return m_snaps + "/" + name; }
    // Returns the pool's answer unchecked, so that the same helper serves the tests that expect a
    // refusal.
    uint32 store(const std::string& name, const PDB::SnapshotContentsList& contents, const std::string& title = "T",
                 const std::vector<uint32>& groups = {}) {
        return m_pool.storeSnapshot(name, title, contents, groups, 255, false);
    }
    // Fading settings written through the info and applied, as an editor does.
    void setFading(const std::string& name, bool on, uint32 delay, uint32 fadeTime) {
        PDB::IParameterDB& i = m_pool.snapshotInfo(name);
        setInfo(i, "Fading/On", HVariant(static_cast<uint32>(on ? 1 : 0)));
        setInfo(i, "Fading/InitialDelay", HVariant(delay));
        // FadeTime counts tenths of a second: 25 gives a fade of 2500 ms.
        setInfo(i, "Fading/FadeTime", HVariant(fadeTime));
        ASSERT_EQ(m_pool.updateSnapshotInfo(name, 255), 0u);
    }
    // The argument is the time since the recall, not since the last tick, and assumes the recall
    // took place at 1000. tickAt(1250) sets the clock to 2250, and a following tickAt(2500) sets
    // it to 3500.
    void tickAt(uint32 sinceRecall) {
        gFadeNow = 1000 + sinceRecall;
        (void)m_pool.runFading();
    }

    // The lock and the observer are declared before the pool, which is given their addresses, so
    // they are destroyed after it.
    PDB::ReadWriteMutex m_lock;
    DirObserver m_observer;
    SnapshotPool m_pool;
};

// Recalls one stored value, 100, under different fade settings. The original has to jump to 100 at
// once in every case, while the fade copy travels there from -100 and so passes 0 halfway.
TEST_F(SnapshotPoolTest, FadeItemFollowsTheInfo) {
    setGain(original(), kComp9, 0, 100);
    ASSERT_EQ(store("A.krvs", element(kComp9, 0)), 0u);
    struct Case {
        const char* name;
        bool on;
        uint32 fadeTime;
        uint32 halfway;    // elapsed ms at which the fade is half done; 0: none
        uint32 arrivedAt;  // elapsed ms at which the fade copy holds the recalled value; 0: at the recall
    };
    // The longest fade comes last: it is still running when the test ends.
    const Case cases[] = {
        {"fading off jumps", false, 25, 0, 0},
        {"25 is 2500 ms", true, 25, 1250, 2500},
        {"fading on over no time still reaches the fade copy", true, 0, 0, 0},
        {"the longest fade is 0x7FFFFFFF ms", true, 0xFFFFFFFFu, 0x3FFFFFFFu, 0x7FFFFFFEu},
    };
    // In the last case 0xFFFFFFFF tenths of a second would exceed the limit, so the fade lasts
    // 0x7FFFFFFF ms. At 0x7FFFFFFE, one ms before its end, less than a millionth of the 200 units
    // is left and the copy is expected to read 100 already.
    for (const Case& c : cases) {
        setFading("A.krvs", c.on, 0, c.fadeTime);
        setGain(original(), kComp9, 0, -100);
        // Brings the fade copy to -100 as well. Without this it would still hold 100 from the case
        // before, and the checks after the recall would prove nothing.
        ASSERT_EQ(m_pool.reflectAllToFadingParameters(), 0u) << c.name;
        ASSERT_EQ(gain(shadow(), kComp9, 0), -100) << c.name;
        // Drops what the preparation recorded, so the check for debug breaks covers just this
        // recall and its ticks.
        hlib_test::resetHooks();
        // tickAt measures from 1000, so the recall has to happen at that time in each round.
        gFadeNow = 1000;
        ASSERT_EQ(m_pool.recallSnapshot("A.krvs", 255), 0u) << c.name;
        EXPECT_EQ(gain(original(), kComp9, 0), 100) << c.name;
        if (c.halfway != 0) {
            tickAt(c.halfway);
            // The tolerance allows for rounding: over 2500 ms the value moves 200 units, so 2
            // units are 25 ms.
            EXPECT_NEAR(gain(shadow(), kComp9, 0), 0, 2) << c.name;
        }
        // Cases with 0 get no tick before the check, so the recall itself must have written the
        // fade copy.
        if (c.arrivedAt != 0) tickAt(c.arrivedAt);
        EXPECT_EQ(gain(shadow(), kComp9, 0), 100) << c.name;
        EXPECT_TRUE(hlib_test::debugBreaks().empty()) << c.name;
        // One more tick ends the item, so the next settings replace it at once.
        if (c.arrivedAt < 0x10000000u) tickAt(c.arrivedAt + 50);
    }
}

TEST_F(SnapshotPoolTest, StoreRefusalsAndReStore) {
    // 0x80000000 is the failure code the tests in this file expect; 0 is success.
    EXPECT_EQ(store("E.krvs", PDB::SnapshotContentsList()), 0x80000000u) << "nothing to hold";
    EXPECT_EQ(m_pool.find("E.krvs"), nullptr);
    (void)store("G.krvs", PDB::SnapshotContentsList(), "T", {1});
    EXPECT_NE(m_pool.find("G.krvs"), nullptr) << "one link group is not refused for emptiness";

    // Names that are not plain file names never reach the disk.
    for (const char* bad : {"../x.krvs", "/tmp/x.krvs", "a/b.krvs", "..", ""}) {
        // The list covers a parent path, an absolute path, a subfolder, the parent folder itself
        // and an empty name. A refused name must not leave an entry in memory either.
        EXPECT_EQ(store(bad, element(kComp9, 0)), 0x80000000u) << bad;
        EXPECT_EQ(m_pool.find(bad), nullptr) << bad;
    }
    // From the snapshot folder "../x.krvs" would end up here, one level higher.
    EXPECT_FALSE(std::filesystem::exists(m_dir.path() + "/x.krvs"));
    EXPECT_FALSE(std::filesystem::exists("/tmp/x.krvs"));

    ASSERT_EQ(store("R.krvs", element(kComp9, 0), "first"), 0u);
    PDB::IParameterDB& i = m_pool.snapshotInfo("R.krvs");
    // The second argument is the length of the text and has to match it.
    setInfo(i, "Info/Comment", HVariant("kept", 4));
    setInfo(i, "Fading/On", HVariant(1u));
    setInfo(i, "Fading/FadeTime", HVariant(7u));
    ASSERT_EQ(m_pool.updateSnapshotInfo("R.krvs", 255), 0u);
    // Storing again under the same name replaces the title, but the comment and the fading
    // settings edited above have to survive.
    ASSERT_EQ(store("R.krvs", element(kComp9, 0), "second"), 0u);
    const PDB::IParameterDB& after = m_pool.snapshotInfo("R.krvs");
    EXPECT_EQ(info(after, "Info/Title").toStdString(), "second");
    EXPECT_EQ(info(after, "Info/Comment").toStdString(), "kept");
    EXPECT_EQ(info(after, "Fading/FadeTime").toUInt32(), 7u);
    // The flag may come back as a signed or an unsigned number, so a non-zero value in either
    // reading counts.
    EXPECT_TRUE(info(after, "Fading/On").toUInt32() != 0 || info(after, "Fading/On").toInt32() != 0);

    // The file holds the same.
    SnapshotPool reread;
    PDB::ReadWriteMutex lock;
    // A second pool on the same folder has just the files to go by, so a match proves that the
    // values were written and not merely kept in m_pool. It runs without an observer.
    ASSERT_EQ(reread.initialize("Snapshot", m_snaps.c_str(), &lock, nullptr), 0u);
    EXPECT_EQ(info(reread.snapshotInfo("R.krvs"), "Info/Comment").toStdString(), "kept");
    (void)reread.finalize();
}

TEST_F(SnapshotPoolTest, AFailedWriteIsAnswered) {
    // A folder where the file should go: the write cannot replace it.
    std::filesystem::create_directories(file("W.krvs"));
    // Clears the log so that the line searched for below can come only from this store.
    hlib_test::resetHooks();
    const uint32 r = store("W.krvs", element(kComp9, 0));
    // Tests just the top bit, which marks a failure, and leaves the exact code open.
    EXPECT_NE(r & 0x80000000u, 0u);
    bool logged = false;
    for (const hlib_test::LogLine& l : hlib_test::logLines()) {
        // rfind with position 0 is a test for a prefix: the line has to begin with "[E]" and also
        // name the file.
        logged = logged || (l.message.rfind("[E]", 0) == 0 && l.message.find("W.krvs") != std::string::npos);
    }
    EXPECT_TRUE(logged);
    EXPECT_NE(m_pool.find("W.krvs"), nullptr) << "the snapshot in memory stays current";
}

// Three of the six rows must lead to a message. Row 1 drops out for preset number 0, row 3 for
// component 0 and row 4 because it is not enabled; components 5, 7 and 6 remain, in row order.
TEST_F(SnapshotPoolTest, RelatedPresets) {
    PDB::IParameterDB& live = PDB::gPDBCollection[kSnapshotInfoDB];
    struct Row {
        unsigned x;
        bool enabled;
        uint32 component;
        uint32 number;
    };
    const Row rows[] = {
        {0, true, 5, 100}, {1, true, 3, 0}, {2, true, 7, 1234}, {3, true, 0, 5}, {4, false, 4, 5}, {5, true, 6, 5},
    };
    for (const Row& r : rows) {
        setInfo(live, "NTVLibrary/RecallEnabled", HVariant(static_cast<uint32>(r.enabled ? 1 : 0)), r.x);
        setInfo(live, "NTVLibrary/ComponentID", HVariant(r.component), r.x);
        setInfo(live, "NTVLibrary/PresetNo", HVariant(r.number), r.x);
    }
    // Works on the info database directly, without the pool. The 17 has to arrive in each message
    // as its Factor.
    EXPECT_EQ(recallRelatedPreset(live, 17), 0u);
    std::vector<std::string> seen;
    for (const TMS::AbstractMessage& m : got(m_osc, 3)) {
        seen.push_back(describeScene(m));
        EXPECT_EQ(m.messageType(), TMS::MESSAGE_USER);
        EXPECT_EQ(m.messageId(), 0u);
        // Seven is the number of arguments describeScene prints, so this catches an additional one
        // that the text would not show.
        EXPECT_EQ(m.arguments().size(), 7u);
    }
    // The preset number is written as hundredths with two decimals: 100 becomes 1.00, 1234 becomes
    // 12.34 and 5 becomes 0.05.
    EXPECT_EQ(seen, (std::vector<std::string>{"VelumScene Recall Start 5 PROC:Component/5/ 1.00 17",
                                              "VelumScene Recall Start 7 PROC:Component/7/ 12.34 17",
                                              "VelumScene Recall Start 6 PROC:Component/6/ 0.05 17"}));
}

// Stores two components and removes one of them before the recall, so that one value can be
// restored and the other cannot. The recall has to report failure and still carry the restored
// value to the fade copy.
TEST_F(SnapshotPoolTest, APartialRecallStillStartsTheFade) {
    setGain(original(), kComp9, 0, 100);
    setGain(original(), kComp8, 0, 200);
    PDB::SnapshotContentsList both = element(kComp9, 0);
    ASSERT_EQ(both.addParameter(original(), PDB::UniqId(kComp8), "Gain", 0, 0), 0u);
    ASSERT_EQ(store("P.krvs", both), 0u);
    PDB::IParameterDB& i = m_pool.snapshotInfo("P.krvs");
    // The same settings as the first row of RelatedPresets, which does send a message. The silence
    // checked at the end is therefore due to the failed recall and not to an unsuitable preset.
    setInfo(i, "NTVLibrary/RecallEnabled", HVariant(1u), 0);
    setInfo(i, "NTVLibrary/ComponentID", HVariant(5u), 0);
    setInfo(i, "NTVLibrary/PresetNo", HVariant(100u), 0);
    ASSERT_EQ(m_pool.updateSnapshotInfo("P.krvs", 255), 0u);
    // Both databases leave the stored 100, so finding it again later shows that the recall and the
    // fade wrote it.
    setGain(original(), kComp9, 0, -100);
    ASSERT_EQ(m_pool.reflectAllToFadingParameters(), 0u);
    ASSERT_EQ(original().reqRemoveComponent(PDB::UniqId(kComp8)), 0u);

    EXPECT_EQ(m_pool.recallSnapshot("P.krvs", 255), 0x80000000u);
    tickAt(50);
    EXPECT_EQ(gain(original(), kComp9, 0), 100);
    EXPECT_EQ(gain(shadow(), kComp9, 0), 100) << "the fade copy follows what was recalled";
    // Waits out the limit and expects that no message comes, so a passing run takes the full wait.
    EXPECT_FALSE(tms_test::eventually([&] { return !m_osc.received().empty(); }, 100))
        << "related presets only after a success";
}

TEST_F(SnapshotPoolTest, InfoUpdateOfAnUncachedSnapshotKeepsTheStoredValues) {
    setGain(original(), kComp9, 0, 100);
    ASSERT_EQ(store("U.krvs", element(kComp9, 0)), 0u);
    setInfo(m_pool.snapshotInfo("U.krvs"), "Info/Protect", HVariant(1u));
    ASSERT_EQ(m_pool.updateSnapshotInfo("U.krvs", 255), 0u);
    // Differs from the stored 100, so the recall at the end tells whether the update kept the
    // stored value or picked up the current one.
    setGain(original(), kComp9, 0, -300);
    // Protected: the store fails after the snapshot was emptied.
    EXPECT_EQ(store("U.krvs", element(kComp9, 0)), 0x80000000u);
    // The precondition of the test: with the contents no longer in memory, the update below can
    // keep them only by taking them from the file.
    ASSERT_FALSE(m_pool.find("U.krvs")->isCached());

    // Protection is lifted and the comment changed in the same update, so one call has to apply
    // both.
    setInfo(m_pool.snapshotInfo("U.krvs"), "Info/Protect", HVariant(0u));
    setInfo(m_pool.snapshotInfo("U.krvs"), "Info/Comment", HVariant("edited", 6));
    ASSERT_EQ(m_pool.updateSnapshotInfo("U.krvs", 255), 0u);

    SnapshotPool reread;
    PDB::ReadWriteMutex lock;
    ASSERT_EQ(reread.initialize("Snapshot", m_snaps.c_str(), &lock, nullptr), 0u);
    EXPECT_EQ(info(reread.snapshotInfo("U.krvs"), "Info/Comment").toStdString(), "edited");
    // Recalled through the fresh pool, so the value comes from the file as the update left it.
    EXPECT_EQ(reread.recallSnapshot("U.krvs", 255), 0u);
    EXPECT_EQ(gain(original(), kComp9, 0), 100) << "the stored value, not the one present at the update";
    (void)reread.finalize();
}

TEST_F(SnapshotPoolTest, DeleteAndDuplicate) {
    // Written directly to the folder; three bytes are no valid snapshot, and the pool meets them
    // only at the refresh.
    prmset_test::writeBytes(file("Z.krvs"), {1, 2, 3});
    hlib_test::resetHooks();
    ASSERT_EQ(m_pool.refresh(), 0u);
    EXPECT_EQ(m_pool.find("Z.krvs"), nullptr) << "a damaged file is not entered";
    bool reported = false;
    for (const hlib_test::LogLine& l : hlib_test::logLines()) {
        reported = reported || (l.message.rfind("[W]", 0) == 0 && l.message.find("/Z.krvs") != std::string::npos);
    }
    EXPECT_TRUE(reported);
    // A name the pool does not hold cannot be deleted, even though such a file exists, and the
    // file stays.
    EXPECT_EQ(m_pool.deleteSnapshot("Z.krvs", 255), 0x80000000u);
    EXPECT_TRUE(std::filesystem::exists(file("Z.krvs")));

    ASSERT_EQ(store("S.krvs", element(kComp9, 0), "source"), 0u);
    ASSERT_EQ(m_pool.duplicateSnapshot("S.krvs", "C.krvs"), 0u);
    EXPECT_EQ(info(m_pool.snapshotInfo("C.krvs"), "Info/Title").toStdString(), "source");
    // Equal bytes show that the duplicate has the same contents as the source file, title
    // included.
    EXPECT_EQ(prmset_test::readBytes(file("C.krvs")), prmset_test::readBytes(file("S.krvs")));
    for (const char* bad : {"../C2.krvs", "x/C2.krvs"}) {
        EXPECT_EQ(m_pool.duplicateSnapshot("S.krvs", bad), 0x80000000u) << bad;
    }
    EXPECT_FALSE(std::filesystem::exists(m_dir.path() + "/C2.krvs"));
    // The source's file was damaged behind the pool's back: the copy cannot load and goes.
    prmset_test::writeBytes(file("S.krvs"), {9, 9, 9, 9});
    // The source is still entered in the pool, but the duplicate depends on the file. After the
    // failure neither the copied file nor an entry for it may remain.
    EXPECT_EQ(m_pool.duplicateSnapshot("S.krvs", "D.krvs"), 0x80000000u);
    EXPECT_FALSE(std::filesystem::exists(file("D.krvs")));
    EXPECT_EQ(m_pool.find("D.krvs"), nullptr);

    EXPECT_EQ(m_pool.deleteSnapshot("C.krvs", 255), 0u);
    EXPECT_FALSE(std::filesystem::exists(file("C.krvs")));
    EXPECT_EQ(m_pool.find("C.krvs"), nullptr);
    // Unlike deleteSnapshot, which removes both the file and the entry, this removes the entry
    // alone.
    EXPECT_EQ(m_pool.eraseSnapshotData("S.krvs"), 0u);
    EXPECT_TRUE(std::filesystem::exists(file("S.krvs"))) << "forgetting keeps the file";
}

// Feeds single folder changes to the pool and checks its answer, the observer's report and the
// pool's entries. The rows share one pool and build on each other: N.krvs has to be entered by an
// earlier row before a later one can remove it.
TEST_F(SnapshotPoolTest, FolderChanges) {
    ASSERT_EQ(store("K.krvs", element(kComp9, 0), "known"), 0u);
    std::filesystem::copy_file(file("K.krvs"), file("N.krvs"));
    prmset_test::writeBytes(file("note.txt"), {'h', 'i'});
    // A valid snapshot under another extension, so it is the name and not the contents that keeps
    // it out when its change is handled.
    std::filesystem::copy_file(file("K.krvs"), file("copy.txt"));
    ASSERT_EQ(m_pool.refresh(), 0u);
    // The entries go but the files stay, so N.krvs can come back only through the change passed in
    // below.
    ASSERT_EQ(m_pool.eraseSnapshotData("N.krvs"), 0u);
    ASSERT_EQ(m_pool.eraseSnapshotData("copy.txt"), 0u);
    // Drops any reports made during the preparation, so the rows start from an empty list.
    m_observer.reports.clear();
    struct Case {
        uint32 reason;
        const char* name;
        uint32 result;
        // Changes that leave the pool as it is are still passed on to the observer; only the null
        // name is refused without a report.
        bool reported;
        const char* entered;  // the name that must be in the pool afterwards, or null
        const char* absent;   // the name that must not be
    };
    const Case cases[] = {
        {1, "note.txt", 0, true, nullptr, "note.txt"},
        {1, "copy.txt", 0, true, nullptr, "copy.txt"},
        {1, "N.krvs", 0, true, "N.krvs", nullptr},
        {3, "unknown.krvs", 0, true, nullptr, "unknown.krvs"},
        {3, "K.krvs", 0, true, "K.krvs", nullptr},
        {4, "K.krvs", 0, true, "K.krvs", nullptr},
        {2, "N.krvs", 0, true, nullptr, "N.krvs"},
        {1, nullptr, 0x80000000u, false, nullptr, nullptr},
    };
    for (const Case& c : cases) {
        const size_t before = m_observer.reports.size();
        EXPECT_EQ(SnapshotPoolTestAccess::change(m_pool, c.reason, c.name), c.result) << c.reason;
        EXPECT_EQ(m_observer.reports.size(), before + (c.reported ? 1 : 0)) << c.reason;
        // back() needs a non-empty list, and the string is built from the name only for reported
        // rows, all of which have one.
        if (c.reported && !m_observer.reports.empty()) {
            EXPECT_EQ(m_observer.reports.back(), std::make_pair(c.reason, std::string(c.name)));
        }
        if (c.entered != nullptr) {
            EXPECT_NE(m_pool.find(c.entered), nullptr) << c.entered;
        }
        if (c.absent != nullptr) {
            EXPECT_EQ(m_pool.find(c.absent), nullptr) << c.absent;
        }
    }
}

TEST_F(SnapshotPoolTest, FileNamesAreFreshUuids) {
    std::string a;
    std::string b;
    ASSERT_EQ(SnapshotPool::makeFileName(a), 0u);
    ASSERT_EQ(SnapshotPool::makeFileName(b), 0u);
    EXPECT_NE(a, b);
    // 32 digits and the five characters of ".krvs" make 37. This has to stop the test on failure,
    // because substr(32) throws on a shorter name.
    ASSERT_EQ(a.size(), 37u);
    EXPECT_EQ(a.substr(32), ".krvs");
    // The first other character is the dot at position 32, so the digits are upper-case hex
    // without hyphens.
    EXPECT_EQ(a.find_first_not_of("0123456789ABCDEF"), 32u);
}

}  // namespace
