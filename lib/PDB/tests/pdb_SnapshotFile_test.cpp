// Snapshot files: storing, protection, in-place edits, the file's layout, loading, recalling with
// and without recall-safe parameters, memory images, refused names and damaged files.
#include "fcache_MBDF.h"
#include "hlib_TestHooks.h"
#include "pdb_Defs.h"
#include "pdb_LinkGroupFixture.h"
#include "pdb_MBDFPDBBlock.h"
#include "pdb_MBDFPDBSSBlock.h"
#include "pdb_MBDFSSLINKGROUPBlock.h"
#include "pdb_ComponentInfoRepository.h"
#include "pdb_ParameterDB.h"
#include "pdb_RecordFixture.h"
#include "pdb_SnapshotFile.h"
#include "pdb_SnapshotInfoType.h"

#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

using namespace PDB;
using namespace pdb_test;

namespace {

// Instance number of the live info database. SetUp creates it, liveInfo() looks it up and TearDown
// destroys it, so the three have to agree.
constexpr unsigned kInfoInstance = 7;
constexpr unsigned kDataVersion = 5;
char const kProduct[] = "VirtualVelum";

// A file that cannot be opened gives an empty vector, the same as an empty file, so a test that
// depends on real content checks the size first.
std::vector<uint8> readFile(std::string const& path) {
    std::ifstream f(path, std::ios::binary);
    return std::vector<uint8>(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

// Truncation leaves exactly these bytes even when the name held a longer file before. The stream
// closes on return, so the file can be loaded straight afterwards.
void writeFile(std::string const& path, std::vector<uint8> const& bytes) {
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    f.write(reinterpret_cast<char const*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// The raw bytes of the id, taken with their length because they may contain zeros. The tests use
// it as a change mark: a container that was stored anew or edited has another uuid, an untouched
// one keeps it.
std::string uuidOf(FILECACHE::MBDF const& c) {
    return std::string(reinterpret_cast<char const*>(c.uuid()), c.uuidSize());
}

// Tag and sub-tag of every data block, in order.
std::vector<std::string> layout(FILECACHE::MBDF const& c) {
    // Entry 0 describes the container itself, so the first block is entry 1 and the size is the
    // number of blocks plus one. The standard snapshot gives 1 + 1 info + 3 contents + 1 link
    // group = 6.
    std::vector<std::string> out{"top " + c.fileType() + " " + c.productName()};
    for (FILECACHE::MBDF::const_iterator it = c.begin(); it != c.end(); ++it) {
        out.push_back(c.block(it).blockTag() + "/" + c.block(it).blockSubTag());
    }
    return out;
}

// Adds a live info database and a temporary directory to the link group fixture. Tests start from
// Gain[x] = x * 10 and one active link group, store that state, change it with scramble() and
// check with expectRestored() that a recall brings it back.
class SnapshotFile : public LinkGroupFixture {
protected:
    void SetUp() override {
        // The base goes first, since the lock and the database used below come from it.
        LinkGroupFixture::SetUp();
        (void)getComponentInfoRepository().addComponentInfo(snapshotInfoType());
        ASSERT_EQ(0u, createPDB(kInfoInstance, "SnapshotInfo", &m_lock, 0));
        ASSERT_EQ(0u, liveInfo().addComponent(UniqId(0), snapshotInfoType()));
        // A different value for each element, so a value recalled into the wrong place is noticed:
        // element 3 holds 30, element 4 holds 40.
        for (unsigned x = 0; x < 8; ++x) {
            setMemberGain(x, int32(x) * 10);
        }
        // Group 1: "Gain", relative, active, over Gain[0] and Gain[1], master 0.
        makeGroup(1, "Gain", true, 1);
        ASSERT_EQ(0u, api().addLinkParameter(1, kMemberUid, "Gain", 0, 0));
        ASSERT_EQ(0u, api().addLinkParameter(1, kMemberUid, "Gain", 1, 0));
    }
    void TearDown() override {
        (void)destroyPDB(kInfoInstance);
        // The info database was created with the inherited lock, so it is destroyed before the
        // base is taken down.
        LinkGroupFixture::TearDown();
    }

    static IParameterDB& liveInfo() { return gPDBCollection[kInfoInstance]; }
    // Works on either side: the live info or the copy a snapshot holds. A failed ASSERT here ends
    // only this helper, not the test that called it.
    static void setProtect(IParameterDB& info, bool on) {
        ASSERT_FALSE(HLIB_FAILED(info.setBool(info.getAddressId(UniqId(0), "Info/Protect"), 0, 0, on, 255)));
    }
    // Uses EXPECT because gtest's ASSERT macros cannot be used in a function that returns a value.
    static std::string title(IParameterDB const& info) {
        HVariant v;
        EXPECT_EQ(0u, info.getVariant(v, info.getAddressId(UniqId(0), "Info/Title"), 0, 0, nullptr, 0));
        return v.toStdString();
    }

    // A component, one element and one array of "M".
    static SnapshotContentsList contents() {
        SnapshotContentsList list;
        // The order of adding gives the item numbers: 0 is Gain[2], 1 is the array On, 2 is the
        // whole component. The clean test picks items by these numbers.
        EXPECT_EQ(0u, list.addParameter(db(), UniqId(kMemberUid), "Gain", 2, 0));
        EXPECT_EQ(0u, list.addParameterArray(db(), UniqId(kMemberUid), "On"));
        EXPECT_EQ(0u, list.addComponent(db(), UniqId(kMemberUid)));
        return list;
    }
    // Prepares a snapshot without storing any values yet. File names given to it later are
    // relative to m_dir. Passing an empty list and no groups gives an object whose contents can
    // only come from the file or image it loads.
    void init(SnapshotData& s, SnapshotContentsList const& list = contents(), std::vector<unsigned> groups = {1}) {
        ASSERT_EQ(0u, s.initialize(kProduct, 3, kDataVersion, list, ImportAttr(0), m_dir.path().c_str(), nullptr));
        ASSERT_EQ(0u, s.setLinkGroupList(groups));
    }
    // Changes every value the standard snapshot holds.
    static void scramble() {
        // -100 - x never equals x * 10 in this range: element 0 goes from 0 to -100 and element 3
        // from 30 to -103. Each element that a recall misses therefore shows.
        for (unsigned x = 0; x < 8; ++x) {
            setMemberGain(x, -100 - int32(x));
            setMemberOn(x, true);
        }
        // The group's own values change too, so a recall that restored only the members would fail
        // expectRestored().
        ASSERT_EQ(0u, setGroupBool("Active", 1, false));
        ASSERT_EQ(0u, setGroupSInt("Gain", 1, 9));
    }
    // The counterpart of SetUp: the gains and the group as they were made there, and On still
    // false because only scramble() sets it.
    static void expectRestored() {
        for (unsigned x = 0; x < 8; ++x) {
            EXPECT_EQ(int32(x) * 10, memberGain(x)) << x;
            EXPECT_FALSE(memberOn(x)) << x;
        }
        EXPECT_TRUE(db().getBool(group("Active"), 1, 0, nullptr, 0, nullptr));
        EXPECT_EQ(0, db().getSInt32(group("Gain"), 1, 0, nullptr, 0, nullptr));
    }

    // Directory that init() hands to the snapshots. Tests also reach into it directly, to read or
    // plant files without going through SnapshotData.
    TempDir m_dir;
};

TEST_F(SnapshotFile, StoreAndItsRefusals) {
    {
        SnapshotData fresh;
        hlib_test::resetHooks();
        EXPECT_EQ(0x80080000u, fresh.store(liveInfo())) << "never initialised";
        EXPECT_EQ(0x80080000u, fresh.recall()) << "nothing cached";
        EXPECT_EQ(0x80080000u, fresh.saveAs(nullptr));
    }
    SnapshotData s;
    init(s);
    // initialize() sets up the lists but caches no values, so recall gives the same code as on a
    // fresh object.
    EXPECT_EQ(0x80080000u, s.recall()) << "only initialised";
    EXPECT_EQ(0x80080000u, s.store(db())) << "an info of another name";

    ASSERT_EQ(0u, s.store(liveInfo()));
    EXPECT_TRUE(s.isCached());
    std::string const first = uuidOf(s.container());
    // No value changed between the two stores, yet the uuid differs: it marks the act of storing,
    // not the content.
    ASSERT_EQ(0u, s.update());
    EXPECT_NE(first, uuidOf(s.container()));

    // Protected both ways: refused, nothing changed; an info that lifts the protection stores.
    setProtect(s.info(), true);
    EXPECT_TRUE(s.isProtected());
    setProtect(liveInfo(), true);
    // Taken after both flags are set, so the equality below shows that the refused store left the
    // cached container alone.
    std::string const before = uuidOf(s.container());
    EXPECT_EQ(0x80000008u, s.store(liveInfo()));
    EXPECT_EQ(before, uuidOf(s.container()));
    EXPECT_EQ(0x80000008u, s.update());
    // Only the live info is released; the snapshot's own flag is still on. The store is accepted
    // all the same and the snapshot ends unprotected, because it now holds the info it was given.
    setProtect(liveInfo(), false);
    EXPECT_EQ(0u, s.store(liveInfo()));
    EXPECT_FALSE(s.isProtected());
    EXPECT_NE(before, uuidOf(s.container()));
}

TEST_F(SnapshotFile, FileLayoutInBlockOrder) {
    SnapshotData s;
    init(s);
    // Nothing was stored beforehand: saveAs on a snapshot that is only initialised stores the
    // current values itself.
    ASSERT_EQ(0u, s.saveAs("a.krvs"));
    EXPECT_EQ("a.krvs", s.fileName());
    // Read back with the container class instead of SnapshotData, so the layout is checked
    // independently of the snapshot's own loading code.
    FILECACHE::MBDF file;
    ASSERT_EQ(0u, file.readAll(m_dir.file("a.krvs").c_str(), true, nullptr, nullptr, 0));
    // One info block first, then one block for each of the three content items, and the link group
    // last.
    EXPECT_EQ((std::vector<std::string>{"top Snapshot VirtualVelum", "#PDB DB/SnapshotInfo", "#PDB SS/", "#PDB SS/",
                                        "#PDB SS/", "#Snapshot/LinkGroup"}),
              layout(file));
    EXPECT_EQ(3u, file.productVersion());
    EXPECT_EQ(16u, file.uuidSize());
    EXPECT_EQ(uuidOf(s.container()), uuidOf(file));
    EXPECT_TRUE(file.endBlock().isValid());
}

TEST_F(SnapshotFile, SaveLoadRecall) {
    SnapshotData s;
    init(s);
    ASSERT_EQ(0u, liveInfo().setString(liveInfo().getAddressId(UniqId(0), "Info/Title"), 0, 0, "Scene", 255));
    ASSERT_EQ(0u, s.store(liveInfo()));
    ASSERT_EQ(0u, s.saveAs("a.krvs"));
    // Runs after the save, so the old values exist only in the file and the recall below has to
    // bring them from there.
    scramble();

    SnapshotData back;
    // Starts with empty lists, so the items and groups counted below must have been read from the
    // file.
    init(back, SnapshotContentsList(), {});
    ASSERT_EQ(0u, back.load("a.krvs"));
    EXPECT_EQ(3u, back.contents().itemNum());
    EXPECT_EQ(std::vector<unsigned>{1}, back.linkGroupList());
    EXPECT_EQ(5u, back.linkGroupContents().itemNum()) << "Active, Mode, Gain and two members";
    // The 3 content items plus the 5 that belong to the link group.
    EXPECT_EQ(8u, back.contentsListWithLinkGroup().itemNum());
    EXPECT_EQ("Scene", title(back.info()));
    EXPECT_EQ(0u, back.recall());
    expectRestored();
    EXPECT_FALSE(db()._IsRecalling());

    // save() names the file itself; copyTo keeps the name.
    ASSERT_EQ(0u, back.save());
    std::string const saved = back.fileName();
    // 32 hexadecimal digits and the 4 characters of ".pst".
    ASSERT_EQ(36u, saved.size());
    for (size_t i = 0; i < 32; ++i) {
        // The cast is needed because the character functions are undefined for negative char
        // values. Together the two tests accept only 0-9 and A-F.
        EXPECT_TRUE(std::isxdigit(static_cast<unsigned char>(saved[i])) && !std::islower(static_cast<unsigned char>(saved[i])));
    }
    EXPECT_EQ(".pst", saved.substr(32));
    ASSERT_EQ(0u, back.copyTo("b.krvs"));
    EXPECT_EQ(saved, back.fileName());
    EXPECT_EQ(readFile(m_dir.file(saved)), readFile(m_dir.file("b.krvs")));
    EXPECT_EQ(0u, back.remove());
    EXPECT_FALSE(std::filesystem::exists(m_dir.file(saved)));
    // The first remove already deleted the file, so the second one has nothing to delete and
    // fails.
    EXPECT_EQ(0x80000000u, back.remove());
}

TEST_F(SnapshotFile, UuidFileNames) {
    std::string a, b, plain;
    ASSERT_EQ(0u, makeUuidFileName(a, "krvs"));
    ASSERT_EQ(0u, makeUuidFileName(b, "krvs"));
    ASSERT_EQ(0u, makeUuidFileName(plain, ""));
    // 32 digits, the dot and the 4 letters of the extension. With an empty extension the dot is
    // left out as well, which gives the 32 of the plain name.
    EXPECT_EQ(37u, a.size());
    EXPECT_EQ(".krvs", a.substr(32));
    EXPECT_NE(a, b);
    EXPECT_EQ(32u, plain.size());
    for (char c : a.substr(0, 32) + plain) {
        EXPECT_NE(std::string::npos, std::string("0123456789ABCDEF").find(c)) << c;
    }
    // Filled beforehand, so the empty string below shows that a refused extension clears the
    // output instead of leaving the old name in it.
    std::string bad = "kept";
    EXPECT_EQ(0x80000000u, makeUuidFileName(bad, "k?"));
    EXPECT_EQ("", bad);
}

TEST_F(SnapshotFile, CleanDropsExactlyWhatLeftTheLists) {
    SnapshotData s;
    init(s);
    ASSERT_EQ(0u, s.update());
    // Starts as true so that clean() has to write false itself. With unchanged lists it drops
    // nothing and keeps the uuid.
    bool changed = true;
    std::string const uuid = uuidOf(s.container());
    EXPECT_EQ(0u, s.clean(contents(), {1}, &changed));
    EXPECT_FALSE(changed);
    EXPECT_EQ(uuid, uuidOf(s.container()));

    // Items 0 and 2 stay and item 1, the array On, goes: one of the three content blocks
    // disappears and the link group block remains.
    SnapshotContentsList fewer;
    ASSERT_EQ(0u, fewer.addItem(contents().item(0)));
    ASSERT_EQ(0u, fewer.addItem(contents().item(2)));
    EXPECT_EQ(0u, s.clean(fewer, {1}, &changed));
    EXPECT_TRUE(changed);
    EXPECT_NE(uuid, uuidOf(s.container()));
    EXPECT_EQ((std::vector<std::string>{"top Snapshot VirtualVelum", "#PDB DB/SnapshotInfo", "#PDB SS/", "#PDB SS/",
                                        "#Snapshot/LinkGroup"}),
              layout(s.container()));
    EXPECT_EQ(0u, s.clean(fewer, {}, &changed));
    EXPECT_TRUE(changed);
    // Without groups the link group block goes too, leaving the top entry, the info block and two
    // content blocks.
    EXPECT_EQ(4u, layout(s.container()).size());
    s.unCache();
    // changed still holds true from the call before, so the check below shows that it is reset
    // even when clean() fails for lack of a cached container.
    EXPECT_EQ(0x80000000u, s.clean(fewer, {}, &changed));
    EXPECT_FALSE(changed);
}

TEST_F(SnapshotFile, ApplySnapshotInfoReplacesTheBlockInPlace) {
    SnapshotData s;
    init(s);
    ASSERT_EQ(0u, s.update());
    std::string const uuid = uuidOf(s.container());
    // Only the live info gets the new title. The snapshot still holds the old one until
    // applySnapshotInfo carries it over.
    ASSERT_EQ(0u, liveInfo().setString(liveInfo().getAddressId(UniqId(0), "Info/Title"), 0, 0, "New", 255));
    EXPECT_EQ(0u, s.applySnapshotInfo(liveInfo()));
    EXPECT_NE(uuid, uuidOf(s.container()));
    std::vector<std::string> const blocks = layout(s.container());
    EXPECT_EQ("#PDB DB/SnapshotInfo", blocks[1]);
    // Still six entries with the info first: the block was exchanged, not added a second time at
    // the end.
    EXPECT_EQ(6u, blocks.size());
    ASSERT_EQ(0u, s.saveAs("a.krvs"));
    SnapshotData back;
    init(back, SnapshotContentsList(), {});
    ASSERT_EQ(0u, back.load("a.krvs"));
    EXPECT_EQ("New", title(back.info()));
}

TEST_F(SnapshotFile, LoadRefusesOtherTypesAndReadsFilesWithoutInfo) {
    // A "Preset" container.
    {
        FILECACHE::MBDF preset;
        unsigned char uuid[16] = {1};
        ASSERT_EQ(0u, preset.initialize("Preset", kProduct, 1, uuid, 16));
        MBDFPDBBlock block;
        // The container holds a SnapshotInfo block like a real snapshot, so it is its type that
        // gets it refused.
        ASSERT_EQ(0u, block.initialize("SnapshotInfo", liveInfo(), 1));
        ASSERT_EQ(0u, preset.addBlock(0, block));
        ASSERT_EQ(0u, preset.writeAll(m_dir.file("p.krvs").c_str(), nullptr, nullptr, false));
    }
    SnapshotData s;
    init(s);
    EXPECT_EQ(0x80020000u, s.load("p.krvs"));
    // A refused load does not keep the earlier state: the three items from init() are gone and
    // nothing is cached.
    EXPECT_EQ(0u, s.contents().itemNum());
    EXPECT_FALSE(s.isCached());
    EXPECT_EQ(0x80000000u, s.load("missing.krvs"));

    // The info block taken out of a stored file.
    init(s);
    // The init above gives back the contents that the refused load had emptied; without it this
    // file would hold no items.
    ASSERT_EQ(0u, s.saveAs("a.krvs"));
    FILECACHE::MBDF file;
    ASSERT_EQ(0u, file.readAll(m_dir.file("a.krvs").c_str(), true, nullptr, nullptr, 0));
    // Only the info block is removed. The content and group blocks stay, and they are enough for a
    // full recall.
    ASSERT_EQ(0u, file.removeBlock(file.find<MBDFPDBBlock>(file.begin(), "SnapshotInfo")));
    ASSERT_EQ(0u, file.writeAll(m_dir.file("noinfo.krvs").c_str(), nullptr, nullptr, false));
    scramble();
    SnapshotData back;
    init(back, SnapshotContentsList(), {});
    ASSERT_EQ(0u, back.load("noinfo.krvs"));
    EXPECT_EQ(0u, back.recall());
    expectRestored();
}

TEST_F(SnapshotFile, RecallSafeParametersKeepTheirValues) {
    SnapshotData s;
    SnapshotContentsList list;
    // The snapshot holds the whole Gain array, while the safe list below names a single element of
    // it.
    ASSERT_EQ(0u, list.addParameterArray(db(), UniqId(kMemberUid), "Gain"));
    init(s, list, {1});
    ASSERT_EQ(0u, s.update());
    scramble();
    SnapshotContentsList safe;
    ASSERT_EQ(0u, safe.addParameter(db(), UniqId(kMemberUid), "Gain", 3, 0));
    EXPECT_EQ(0u, s.recall(safe));
    for (unsigned x = 0; x < 8; ++x) {
        // Element 3 keeps its scrambled -103, while its neighbours return to their stored values,
        // such as 40 for element 4.
        EXPECT_EQ(x == 3 ? -103 : int32(x) * 10, memberGain(x)) << x;
    }
    EXPECT_EQ(9, db().getSInt32(group("Gain"), 1, 0, nullptr, 0, nullptr)) << "link groups are not recalled here";
}

TEST_F(SnapshotFile, WhatNoLongerExistsIsSkippedAndLaterItemsStored) {
    ASSERT_EQ(0u, db().addComponent(UniqId(501), memberType()));
    SnapshotContentsList list;
    // The component is listed while it exists and removed afterwards, so item 0 points at nothing
    // when the snapshot is stored. Item 2, Gain[9], lies beyond the eight elements the fixture
    // uses. Items 1 and 3 can be stored and give the two content blocks expected below.
    ASSERT_EQ(0u, list.addComponent(db(), UniqId(501)));
    ASSERT_EQ(0u, list.addParameter(db(), UniqId(kMemberUid), "Gain", 2, 0));
    ASSERT_EQ(0u, list.addParameter(db(), UniqId(kMemberUid), "Gain", 9, 0));
    ASSERT_EQ(0u, list.addParameterArray(db(), UniqId(kMemberUid), "On"));
    ASSERT_EQ(0u, db().reqRemoveComponent(UniqId(501)));
    SnapshotData s;
    init(s, list, {0, 1});
    // Clears the log right before the store, so the exact comparison below sees only the lines
    // this store writes.
    hlib_test::resetHooks();
    // Items that cannot be found are logged and skipped, and the store still counts as a success.
    ASSERT_EQ(0u, s.update());
    EXPECT_EQ((std::vector<std::string>{"top Snapshot VirtualVelum", "#PDB DB/SnapshotInfo", "#PDB SS/", "#PDB SS/",
                                        "#Snapshot/LinkGroup"}),
              layout(s.container()));
    std::vector<std::string> logged;
    for (hlib_test::LogLine const& l : hlib_test::logLines()) {
        logged.push_back(l.message);
    }
    EXPECT_EQ((std::vector<std::string>{"[E] SnapshotData::store - cannot add #0 block!\n",
                                        "[E] SnapshotData::store - cannot add #2 block!\n",
                                        "[E] SnapshotData::store - cannot add linkgroup #0 block!\n"}),
              logged);
}

// A database whose image cannot be written: a store that would leave it out fails whole.
class RefusingDB : public ParameterDB {
public:
    // Fails whatever buffer it is given, so the database exists and can be listed but its content
    // can never be written.
    uint32 exportBinary(void*, unsigned int, unsigned int) const override { return PDB_E_FAIL; }
};

TEST_F(SnapshotFile, AFailedStoreLeavesNothingToSave) {
    // Lives in this test, so it is taken out of the collection again at the end, before it goes
    // out of scope.
    RefusingDB refusing;
    ASSERT_EQ(0u, refusing.initialize(12, "Refusing", &m_lock));
    ASSERT_EQ(0u, refusing.addComponent(UniqId(1), memberType()));
    ASSERT_EQ(0u, gPDBCollection.addPDB(refusing));

    SnapshotData good;
    init(good);
    ASSERT_EQ(0u, good.saveAs("a.krvs"));
    // The earlier good file under the same name. The failed save below must not touch it.
    std::vector<uint8> const previous = readFile(m_dir.file("a.krvs"));

    SnapshotContentsList list = contents();
    // Added after three items that can be stored, so the failure comes when part of the container
    // could already be built. Nothing of it may stay cached.
    ASSERT_EQ(0u, list.addParameterDB(refusing));
    SnapshotData s;
    init(s, list);
    EXPECT_TRUE(HLIB_FAILED(s.update()));
    EXPECT_FALSE(s.isCached());
    EXPECT_EQ(0x80000080u, s.saveAs("a.krvs"));
    EXPECT_EQ(previous, readFile(m_dir.file("a.krvs")));
    EXPECT_EQ("", s.fileName());
    (void)gPDBCollection.removePDB(12);
}

TEST_F(SnapshotFile, NamesThatAreNotPlainFileNamesAreRefused) {
    SnapshotData s;
    init(s);
    ASSERT_EQ(0u, s.saveAs("a.krvs"));
    std::filesystem::path const outside = std::filesystem::path(m_dir.path()).parent_path() / "x";
    bool const outsideExisted = std::filesystem::exists(outside);
    // Taken after a.krvs was saved. Comparing the whole listing for each name also catches a file
    // created under an unexpected name.
    std::vector<std::string> const before = m_dir.names();
    // Covers paths that leave the directory, names that mean a directory, the empty name, and the
    // backslash, which is an ordinary character in file names on some systems but is refused here
    // too.
    for (char const* name : {"../x", "a/b", "..", "", ".", "a\\b"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(0x80080000u, s.saveAs(name));
        EXPECT_EQ(0x80000001u, s.copyTo(name));
        EXPECT_EQ(0x80000001u, s.load(name));
        EXPECT_EQ(before, m_dir.names());
    }
    EXPECT_EQ(0x80000001u, s.copyTo(nullptr));
    EXPECT_EQ(0x80000001u, s.load(nullptr));
    // The parent is shared with other programs: only a change there counts.
    EXPECT_EQ(outsideExisted, std::filesystem::exists(outside));
    // The refused names leave the object usable: a plain name still loads.
    EXPECT_EQ(0u, s.load("a.krvs"));
}

TEST_F(SnapshotFile, MemoryImageKeepsTheBlockKinds) {
    SnapshotData s;
    init(s);
    ASSERT_EQ(0u, s.update());
    std::vector<uint8> image(s.exportBinarySize());
    ASSERT_FALSE(image.empty());
    ASSERT_EQ(0u, s.exportBinary(image.data(), static_cast<uint32>(image.size())));
    // The size is exact: a buffer one byte shorter is refused.
    EXPECT_EQ(0x80000001u, s.exportBinary(image.data(), static_cast<uint32>(image.size() - 1)));
    EXPECT_EQ(0x80000001u, s.exportBinary(nullptr, 100));

    scramble();
    SnapshotData back;
    init(back, SnapshotContentsList(), {});
    ASSERT_EQ(0u, back.importBinary(image.data(), static_cast<uint32>(image.size())));
    // The import rebuilds the same blocks in the same order and keeps the uuid, since loading an
    // image is not a new store.
    EXPECT_EQ(layout(s.container()), layout(back.container()));
    EXPECT_EQ(uuidOf(s.container()), uuidOf(back.container()));
    EXPECT_EQ(3u, back.contents().itemNum());
    EXPECT_EQ(std::vector<unsigned>{1}, back.linkGroupList());
    EXPECT_EQ(0u, back.recall());
    expectRestored();

    // Without the end block the image is not whole.
    std::vector<uint8> cut(image.begin(), image.end() - 36);
    EXPECT_EQ(0x80000000u, back.importBinary(cut.data(), static_cast<uint32>(cut.size())));
    // back held a complete snapshot from the import before. A failed import drops it instead of
    // leaving the old one in place.
    EXPECT_FALSE(back.isCached());
    EXPECT_EQ(0x80000001u, back.importBinary(nullptr, 10));
}

// Every shorter file and every file with one byte changed: load and recall answer, and never read
// outside what they were given (the sanitizers watch).
TEST_F(SnapshotFile, DamagedFilesGiveResults) {
    SnapshotData s;
    init(s);
    ASSERT_EQ(0u, s.saveAs("a.krvs"));
    std::vector<uint8> const good = readFile(m_dir.file("a.krvs"));
    ASSERT_GT(good.size(), 100u);
    // One object serves for all attempts, so each load also has to cope with what the previous
    // damaged file left behind.
    SnapshotData back;
    init(back, SnapshotContentsList(), {});
    int loaded = 0;
    // Recall runs even when the load failed. It may succeed, report 0x80010000, or report
    // 0x80080000 as for a snapshot with nothing cached; in each case the database must have left
    // its recalling state.
    auto attempt = [&](std::vector<uint8> const& bytes) {
        writeFile(m_dir.file("d.krvs"), bytes);
        loaded += HLIB_SUCCEEDED(back.load("d.krvs")) ? 1 : 0;
        uint32 const r = back.recall();
        EXPECT_TRUE(r == 0 || r == 0x80010000u || r == 0x80080000u) << std::hex << r;
        EXPECT_FALSE(db()._IsRecalling());
    };
    // From the empty file up to one byte short of the whole.
    for (size_t n = 0; n < good.size(); ++n) {
        attempt(std::vector<uint8>(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(n)));
    }
    for (size_t i = 0; i < good.size(); ++i) {
        std::vector<uint8> flipped = good;
        // Inverting all eight bits changes the byte whatever its value: 0x00 becomes 0xFF and 0x41
        // becomes 0xBE.
        flipped[i] ^= 0xFF;
        attempt(flipped);
    }
    // Some damaged files must still load. Otherwise recall would only ever have run with nothing
    // cached, and damaged values would go untested.
    EXPECT_GT(loaded, 0);
}

}  // namespace
