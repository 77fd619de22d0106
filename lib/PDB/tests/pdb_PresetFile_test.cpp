// Preset files: storing, protection, info changes, the file's layout, loading, recalling whole and
// with kept parameters, memory images, refused names and damaged files.
#include "fcache_MBDF.h"
#include "hlib_TestHooks.h"
#include "pdb_ComponentInfoParserJSON.h"
#include "pdb_ComponentInfoRepository.h"
#include "pdb_Defs.h"
#include "pdb_ParameterDB.h"
#include "pdb_PresetFile.h"
#include "pdb_RecordFixture.h"

#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

using namespace PDB;
using namespace pdb_test;

namespace {

// SetUp() creates the info database under this instance number, and liveInfo() looks it up by the
// same one.
constexpr unsigned kInfoInstance = 7;
char const kProduct[] = "VirtualVelum";

// A file that cannot be opened reads as no bytes at all, not as an error, so callers that need
// contents check the size themselves.
std::vector<uint8> readFile(std::string const& path) {
    std::ifstream f(path, std::ios::binary);
    return std::vector<uint8>(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

// Replaces whatever the file held, so a shorter image leaves no tail of a longer one behind.
void writeFile(std::string const& path, std::vector<uint8> const& bytes) {
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    f.write(reinterpret_cast<char const*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// The id is raw bytes that may include zeros, so it is copied by length. The result is for
// comparing, not for printing.
std::string uuidOf(FILECACHE::MBDF const& c) {
    return std::string(reinterpret_cast<char const*>(c.uuid()), c.uuidSize());
}

// Entry 0 describes the container itself, so the first block is entry 1. The end block is not part
// of the iteration and does not appear.
std::vector<std::string> layout(FILECACHE::MBDF const& c) {
    std::vector<std::string> out{"top " + c.fileType() + " " + c.productName()};
    for (FILECACHE::MBDF::const_iterator it = c.begin(); it != c.end(); ++it) {
        out.push_back(c.block(it).blockTag() + "/" + c.block(it).blockSubTag());
    }
    return out;
}

// The data of every contents block, in order.
std::vector<std::vector<uint8>> contentBlocks(FILECACHE::MBDF const& c) {
    std::vector<std::vector<uint8>> out;
    for (FILECACHE::MBDF::const_iterator it = c.begin(); it != c.end(); ++it) {
        if (c.block(it).blockTag() == "#PDB PS") {
            uint8 const* d = static_cast<uint8 const*>(c.block(it).data());
            out.emplace_back(d, d + c.block(it).dataSize(false));
        }
    }
    return out;
}

// A missing file gives an empty text here; the address count checked in SetUp() is what stops the
// test then.
ComponentInfo shippedPresetInfo() {
    std::ifstream f(VELUM_PRESETINFO_JSON);
    std::stringstream text;
    text << f.rdbuf();
    return parseComponentInfoJSON(text.str().c_str());
}

// Every test starts with an info database and a database "Comp" that has components 10 and 20 of
// one type and 30 of type "T2". The preset files go to a temporary directory. The info values sit
// in a component with the unique id 0, which the static helpers use to find them.
class PresetFile : public RecordFixture {
protected:
    void SetUp() override {
        RecordFixture::SetUp();
        ComponentInfo const type = shippedPresetInfo();
        ASSERT_EQ(13u, type.addressNum());
        (void)getComponentInfoRepository().addComponentInfo(type);
        ASSERT_EQ(0u, createPDB(kInfoInstance, "PresetInfo", &m_lock, 0));
        m_ids.push_back(kInfoInstance);
        ASSERT_EQ(0u, liveInfo().addComponent(UniqId(0), type));
        m_db = &makeDB("Comp", {10, 20});
        ASSERT_EQ(0u, m_db->addComponent(UniqId(30), "T2", kRecordTypeVersion, 0, 0, 0));
        // Comes last, so log lines caused by the setup are not counted by a test that compares the
        // log.
        hlib_test::resetHooks();
    }

    static IParameterDB& liveInfo() { return gPDBCollection[kInfoInstance]; }
    // Sets the flag in the given info database only. A preset takes it over when it is next stored
    // with that info.
    static void setProtect(IParameterDB& info, bool on) {
        UniqId const uid(0);
        ASSERT_FALSE(HLIB_FAILED(
            info.setBool(info.getComponentIndex(uid), info.getAddressIndex(uid, "Info/Protect"), 0, 0, on, 255)));
    }
    static uint32 infoU32(IParameterDB const& info, char const* address) {
        HVariant v;
        UniqId const uid(0);
        (void)info.getVariant(v, info.getComponentIndex(uid), info.getAddressIndex(uid, address), 0, 0, nullptr, 0);
        return v.toUInt32();
    }
    static std::string infoText(IParameterDB const& info, char const* address) {
        HVariant v;
        UniqId const uid(0);
        (void)info.getVariant(v, info.getComponentIndex(uid), info.getAddressIndex(uid, address), 0, 0, nullptr, 0);
        return v.toStdString();
    }

    // An array, one element and a second array of component 10.
    PresetContentsList contents(unsigned uid = 10) const {
        PresetContentsList list;
        EXPECT_EQ(0u, list.addParameterArray(*m_db, UniqId(uid), "U32"));
        EXPECT_EQ(0u, list.addParameter(*m_db, UniqId(uid), "S32", 1, 0));
        EXPECT_EQ(0u, list.addParameterArray(*m_db, UniqId(uid), "A"));
        return list;
    }
    // Returns void because ASSERT_EQ needs that. A failure leaves only this helper, not the test
    // that called it.
    void init(PresetData& p, PresetContentsList const& list) {
        ASSERT_EQ(0u, p.initialize(kProduct, 3, 0, "T", list, ImportAttr(8), m_dir.path().c_str()));
    }
    void init(PresetData& p) { init(p, contents()); }
    // Makes values that differ by base, so a later check can tell which write is in the database.
    // With base 1000, U32 at (3,1) is 1007, A at x = 3 is 1103 and S32 at (1,0) is 1007. A depends
    // on x alone, so both writes for one x agree.
    void setValues(unsigned uid, uint32 base) {
        for (unsigned x = 0; x < 4; ++x) {
            for (unsigned y = 0; y < 2; ++y) {
                setU32(*m_db, uid, "U32", x, y, base + x * 2 + y);
                setU32(*m_db, uid, "A", x, y, base + 100 + x);
            }
        }
        setS32(uid, 1, 0, int32(base) + 7);
    }
    // Mirrors setValues(); the two formulas have to change together.
    void expectValues(unsigned uid, uint32 base) {
        for (unsigned x = 0; x < 4; ++x) {
            for (unsigned y = 0; y < 2; ++y) {
                EXPECT_EQ(base + x * 2 + y, u32(*m_db, uid, "U32", x, y)) << x << "," << y;
                EXPECT_EQ(base + 100 + x, u32(*m_db, uid, "A", x, y)) << x << "," << y;
            }
        }
        EXPECT_EQ(int32(base) + 7, s32(uid, 1, 0));
    }
    void setS32(unsigned uid, unsigned x, unsigned y, int32 v) {
        ASSERT_FALSE(HLIB_FAILED(m_db->setSInt32(m_db->getComponentIndex(UniqId(uid)),
                                                 m_db->getAddressIndex(UniqId(uid), "S32"), x, y, v, 255)));
    }
    int32 s32(unsigned uid, unsigned x, unsigned y) const {
        HVariant v;
        (void)m_db->getVariant(v, m_db->getComponentIndex(UniqId(uid)), m_db->getAddressIndex(UniqId(uid), "S32"), x,
                               y, nullptr, 0);
        return v.toInt32();
    }

    IParameterDB* m_db = nullptr;
    TempDir m_dir;
};

TEST_F(PresetFile, StoreProtectionAndInfo) {
    PresetData p;
    init(p);
    // After initialize() the preset is usable but holds no values: it is valid, yet not cached
    // until the first store.
    EXPECT_TRUE(p.isValid());
    EXPECT_FALSE(p.isCached());
    EXPECT_EQ("T", infoText(p.info(), "Info/PresetType"));
    EXPECT_EQ(kProduct, infoText(p.info(), "Info/ProductName"));

    // Two stores, two unique ids; the time stamp is written.
    ASSERT_EQ(0u, p.store(liveInfo()));
    EXPECT_TRUE(p.isCached());
    std::string const first = uuidOf(p.container());
    ASSERT_EQ(0u, p.update());
    EXPECT_NE(first, uuidOf(p.container()));
    EXPECT_GE(infoU32(p.info(), "Info/TimeStamp/Year"), 2020u);

    // A new info: new unique id, same contents blocks, same time stamp.
    std::string const stored = uuidOf(p.container());
    std::vector<std::vector<uint8>> const blocks = contentBlocks(p.container());
    uint32 const second = infoU32(p.info(), "Info/TimeStamp/Second");
    // Works on a copy, so the new title reaches the preset only through applyPresetInfo().
    LocalParameterDB edited(p.info());
    UniqId const uid(0);
    ASSERT_FALSE(HLIB_FAILED(edited.setString(0, edited.getAddressIndex(uid, "Info/Title"), 0, 0, "new", 255)));
    ASSERT_EQ(0u, p.applyPresetInfo(edited));
    EXPECT_NE(stored, uuidOf(p.container()));
    // Only the info block is rebuilt. The parameter values are not read from the database again,
    // which is why these blocks match byte for byte.
    EXPECT_EQ(blocks, contentBlocks(p.container()));
    EXPECT_EQ(second, infoU32(p.info(), "Info/TimeStamp/Second"));
    EXPECT_EQ("new", infoText(p.info(), "Info/Title"));
    EXPECT_EQ(layout(p.container())[1], "#PDB DB/PresetInfo");

    // An info of another name changes nothing.
    std::string const before = uuidOf(p.container());
    // The database passed here is "Comp", not "PresetInfo", so both calls refuse it before
    // anything is replaced.
    EXPECT_EQ(0x80080000u, p.store(*m_db));
    EXPECT_EQ(0x80080000u, p.applyPresetInfo(*m_db));
    EXPECT_EQ(before, uuidOf(p.container()));
    EXPECT_EQ("new", infoText(p.info(), "Info/Title"));

    // Protect 1 over 1 refused; 0 over 1 stores and clears it.
    setProtect(liveInfo(), true);
    // The preset is not protected yet, so this store goes through and brings the flag with it. The
    // next one meets a protected preset.
    ASSERT_EQ(0u, p.store(liveInfo()));
    EXPECT_TRUE(p.isProtected());
    std::string const protectedId = uuidOf(p.container());
    EXPECT_EQ(0x80000008u, p.store(liveInfo()));
    // The refused store kept the old container, id included.
    EXPECT_EQ(protectedId, uuidOf(p.container()));
    setProtect(liveInfo(), false);
    EXPECT_EQ(0u, p.store(liveInfo()));
    EXPECT_FALSE(p.isProtected());
}

TEST_F(PresetFile, EmptyContentsAndMissingInfo) {
    PresetData p;
    // An empty list is accepted by initialize() but leaves the preset invalid, and storing, saving
    // and exporting then all answer 0x80080000.
    init(p, PresetContentsList());
    EXPECT_FALSE(p.isValid());
    EXPECT_EQ(0x80080000u, p.store(liveInfo()));
    EXPECT_EQ(0x80080000u, p.saveAs("a.dat"));
    // Large enough that the refusal below comes from the preset's state and not from the buffer
    // size.
    std::vector<uint8> buffer(4096);
    EXPECT_EQ(0x80080000u, p.exportBinary(buffer.data(), static_cast<uint32>(buffer.size())));
    EXPECT_TRUE(m_dir.names().empty());

    PresetData never;
    // saveAs() answers with the state code even for a null name, while the calls after it report
    // the null argument with 0x80000001.
    EXPECT_EQ(0x80080000u, never.saveAs(nullptr));
    EXPECT_EQ(0x80000001u, never.copyTo(nullptr));
    EXPECT_EQ(0x80000001u, never.load(nullptr));
    EXPECT_EQ(0x80000001u, never.initialize(nullptr, 0, 0, nullptr, contents(), ImportAttr(0), nullptr));
    EXPECT_FALSE(never.isProtected());
}

TEST_F(PresetFile, LayoutOfAStoredPreset) {
    PresetData p;
    init(p);
    ASSERT_EQ(0u, p.saveAs("a.dat"));
    PresetData back;
    // Starts with no contents, so the three items found later can only come from the file.
    // initialize() is still needed for the product name and the directory.
    init(back, PresetContentsList());
    ASSERT_EQ(0u, back.load("a.dat"));
    // The info block comes first, then one block per contents item in the order of the list.
    EXPECT_EQ((std::vector<std::string>{"top Preset VirtualVelum", "#PDB DB/PresetInfo", "#PDB PS/", "#PDB PS/",
                                        "#PDB PS/"}),
              layout(back.container()));
    ASSERT_EQ(3u, back.contents().itemNum());
    EXPECT_EQ("U32", back.contents().item(0).address());
    EXPECT_EQ("S32", back.contents().item(1).address());
    EXPECT_EQ("A", back.contents().item(2).address());
    EXPECT_EQ(std::string("#END"), back.container().endBlock().blockTag());
    EXPECT_EQ("a.dat", back.fileName());
}

TEST_F(PresetFile, LoadOfAnotherProduct) {
    PresetData other;
    ASSERT_EQ(0u, other.initialize("Other", 1, 0, "T", contents(), ImportAttr(8), m_dir.path().c_str()));
    ASSERT_EQ(0u, other.saveAs("o.dat"));
    PresetData p;
    init(p);
    ASSERT_EQ(0u, p.saveAs("mine.dat"));
    // The file belongs to another product. The load fails and leaves the contents list empty, but
    // the preset keeps its earlier file name.
    EXPECT_EQ(0x80020000u, p.load("o.dat"));
    EXPECT_EQ(0u, p.contents().itemNum());
    EXPECT_EQ("mine.dat", p.fileName());
    // A missing file has its own code, different from the one for a foreign product.
    EXPECT_EQ(0x80000000u, p.load("missing.dat"));
}

TEST_F(PresetFile, RecallWholeUncachedAndIntoOtherComponents) {
    setValues(10, 1000);
    PresetData p;
    init(p);
    ASSERT_EQ(0u, p.store(liveInfo()));
    // Overwrites what was stored, so the values checked next must come from the preset.
    setValues(10, 5000);
    ASSERT_EQ(0u, p.recall(*m_db, UniqId(10), false));
    expectValues(10, 1000);
    // The recalling mark has to be down again once the call is over.
    EXPECT_FALSE(m_db->_IsRecalling());

    // Into component 20 of the same type.
    setValues(20, 3000);
    // The records were taken from component 10, yet they fit any component of that type: 20 ends
    // up with base 1000 instead of its own 3000.
    ASSERT_EQ(0u, p.recall(*m_db, UniqId(20), false));
    expectValues(20, 1000);
    // Another type takes no record.
    EXPECT_EQ(0x80010000u, p.recall(*m_db, UniqId(30), false));

    // Uncached: no recall; a save stores the current values first.
    ASSERT_EQ(0u, p.unCache());
    EXPECT_FALSE(p.isCached());
    EXPECT_EQ(0x80080000u, p.recall(*m_db, UniqId(10), false));
    setValues(10, 2000);
    ASSERT_EQ(0u, p.saveAs("a.dat"));
    // Changed after the save, so base 2000 can only come out of the file.
    setValues(10, 9000);
    PresetData back;
    init(back, PresetContentsList());
    ASSERT_EQ(0u, back.load("a.dat"));
    ASSERT_EQ(0u, back.recall(*m_db, UniqId(10), true));
    expectValues(10, 2000);
}

TEST_F(PresetFile, RecallKeepsListedParameters) {
    setValues(10, 1000);
    PresetData p;
    init(p);
    ASSERT_EQ(0u, p.store(liveInfo()));
    setValues(10, 4000);
    PresetContentsList keep;
    // Keeps a single element of an array, the hardest case: the rest of the same array must still
    // be recalled.
    ASSERT_EQ(0u, keep.addParameter(*m_db, UniqId(10), "U32", 2, 1));
    ASSERT_EQ(0u, p.recall(*m_db, UniqId(10), keep, false));
    for (unsigned x = 0; x < 4; ++x) {
        for (unsigned y = 0; y < 2; ++y) {
            // The kept element stays at 4000 + 2 × 2 + 1 = 4005, while its neighbour at (2,0)
            // returns to 1004.
            uint32 const base = x == 2 && y == 1 ? 4000u : 1000u;
            EXPECT_EQ(base + x * 2 + y, u32(*m_db, 10, "U32", x, y)) << x << "," << y;
            EXPECT_EQ(1100u + x, u32(*m_db, 10, "A", x, y));
        }
    }
    EXPECT_EQ(1007, s32(10, 1, 0));
    EXPECT_FALSE(m_db->_IsRecalling());
    // An empty keep list is the plain recall.
    setValues(10, 4000);
    ASSERT_EQ(0u, p.recall(*m_db, UniqId(10), PresetContentsList(), false));
    expectValues(10, 1000);
    // Without cached values a recall with a keep list is refused just like the plain one.
    ASSERT_EQ(0u, p.unCache());
    EXPECT_EQ(0x80080000u, p.recall(*m_db, UniqId(10), keep, false));
}

TEST_F(PresetFile, MakeFileName) {
    std::string a;
    std::string b;
    ASSERT_EQ(0u, PresetData::makeFileName(a));
    ASSERT_EQ(0u, PresetData::makeFileName(b));
    EXPECT_NE(a, b);
    // 32 hex digits and the four characters of ".dat".
    ASSERT_EQ(36u, a.size());
    EXPECT_EQ(".dat", a.substr(32));
    for (char c : a.substr(0, 32)) {
        // isxdigit() accepts both cases, so lower-case letters are ruled out separately. The cast
        // is needed because these functions take no negative values.
        EXPECT_TRUE(std::isxdigit(static_cast<unsigned char>(c)) && !std::islower(static_cast<unsigned char>(c))) << a;
    }
    PresetData p;
    init(p);
    // save() without an earlier name makes one of the same form and remembers it.
    ASSERT_EQ(0u, p.save());
    EXPECT_EQ(36u, p.fileName().size());
    EXPECT_EQ(std::vector<std::string>{p.fileName()}, m_dir.names());
    ASSERT_EQ(0u, p.remove());
    EXPECT_TRUE(m_dir.names().empty());
    // The file is already gone, which gives the same code as loading a missing one.
    EXPECT_EQ(0x80000000u, p.remove());
}

TEST_F(PresetFile, ARemovedComponentIsSkipped) {
    // The full list is U32, S32 and A of component 10, U32 of component 20, then B of component
    // 10. Item 3, counted from 0, loses its component before the store.
    PresetContentsList list = contents();
    ASSERT_EQ(0u, list.addParameterArray(*m_db, UniqId(20), "U32"));
    ASSERT_EQ(0u, list.addParameterArray(*m_db, UniqId(10), "B"));
    ASSERT_EQ(0u, m_db->reqRemoveComponent(UniqId(20)));
    PresetData p;
    init(p, list);
    // A missing component does not fail the store: its item is left out, the one after it is still
    // written, and five items give four contents blocks.
    ASSERT_EQ(0u, p.store(liveInfo()));
    EXPECT_EQ((std::vector<std::string>{"top Preset VirtualVelum", "#PDB DB/PresetInfo", "#PDB PS/", "#PDB PS/",
                                        "#PDB PS/", "#PDB PS/"}),
              layout(p.container()));
    std::vector<std::string> logged;
    for (hlib_test::LogLine const& l : hlib_test::logLines()) {
        logged.push_back(l.message);
    }
    // The skip shows only in the log, which names the item by its index in the list.
    EXPECT_EQ(std::vector<std::string>{"[E] PresetData::store - cannot add #3 block!\n"}, logged);
}

// A database whose elements cannot be read: a store that would leave them out fails whole.
class RefusingDB : public ParameterDB {
public:
    using ParameterDB::getVariant;
    // Overriding one overload hides the others of that name, so the using line above brings them
    // back.
    uint32 getVariant(HVariant&, unsigned int, unsigned int, unsigned int, unsigned int, unsigned char*,
                      unsigned int) const override {
        return PDB_E_FAIL;
    }
};

TEST_F(PresetFile, AFailedStoreLeavesThePreviousFile) {
    // A local object, so it has to be taken out of the collection again before the test ends.
    RefusingDB refusing;
    ASSERT_EQ(0u, refusing.initialize(12, "Refusing", &m_lock));
    ASSERT_EQ(0u, refusing.addComponent(UniqId(1), "T", kRecordTypeVersion, 0, 0, 0));
    ASSERT_EQ(0u, gPDBCollection.addPDB(refusing));

    PresetData good;
    init(good);
    ASSERT_EQ(0u, good.saveAs("a.dat"));
    std::vector<uint8> const previous = readFile(m_dir.file("a.dat"));

    PresetContentsList list = contents();
    // The element that cannot be read comes last, after three good items, so the store has already
    // collected data when it fails.
    ASSERT_EQ(0u, list.addParameter(refusing, UniqId(1), "U32", 0, 0));
    PresetData p;
    init(p, list);
    EXPECT_TRUE(HLIB_FAILED(p.update()));
    EXPECT_FALSE(p.isCached());
    // Nothing is cached, so saveAs() has to store first. That fails before the file is touched:
    // the bytes stay as they were and the preset takes no file name.
    EXPECT_TRUE(HLIB_FAILED(p.saveAs("a.dat")));
    EXPECT_EQ(previous, readFile(m_dir.file("a.dat")));
    EXPECT_EQ("", p.fileName());
    (void)gPDBCollection.removePDB(12);
}

TEST_F(PresetFile, NamesThatAreNotPlainFileNamesAreRefused) {
    PresetData p;
    init(p);
    ASSERT_EQ(0u, p.saveAs("a.dat"));
    // The place where "../x" would end up if the name were simply joined to the directory.
    std::filesystem::path const outside = std::filesystem::path(m_dir.path()).parent_path() / "x";
    bool const outsideExisted = std::filesystem::exists(outside);
    std::vector<std::string> const before = m_dir.names();
    // Covers a step upwards, both kinds of separator, the two dot names and the empty name.
    // saveAs() reports them with another code than copyTo() and load().
    for (char const* name : {"../x", "a/b", "..", "", ".", "a\\b"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(0x80080000u, p.saveAs(name));
        EXPECT_EQ(0x80000001u, p.copyTo(name));
        EXPECT_EQ(0x80000001u, p.load(name));
        EXPECT_EQ(before, m_dir.names());
    }
    // The parent is shared with other programs: only a change there counts.
    EXPECT_EQ(outsideExisted, std::filesystem::exists(outside));
    // The refused names did no harm to the preset or its file.
    EXPECT_EQ(0u, p.load("a.dat"));
}

TEST_F(PresetFile, MemoryImageRoundTrip) {
    setValues(10, 1000);
    PresetData p;
    init(p);
    ASSERT_EQ(0u, p.store(liveInfo()));
    std::vector<uint8> image(p.exportBinarySize());
    ASSERT_FALSE(image.empty());
    ASSERT_EQ(0u, p.exportBinary(image.data(), static_cast<uint32>(image.size())));
    // The buffer must hold the whole image; a single byte less is refused.
    EXPECT_EQ(0x80000001u, p.exportBinary(image.data(), static_cast<uint32>(image.size() - 1)));
    EXPECT_EQ(0x80000001u, p.exportBinary(nullptr, 100));

    setValues(10, 3000);
    PresetData back;
    init(back, PresetContentsList());
    // Taken before the import to compare with afterwards.
    LocalParameterDB const infoBefore(back.info());
    ASSERT_EQ(0u, back.importBinary(image.data(), static_cast<uint32>(image.size())));
    EXPECT_EQ(layout(p.container()), layout(back.container()));
    // The import keeps the id of the image instead of making a new one.
    EXPECT_EQ(uuidOf(p.container()), uuidOf(back.container()));
    EXPECT_EQ(3u, back.contents().itemNum());
    // The container and contents are replaced, but the year in the preset's own info stays as it
    // was before the import.
    EXPECT_EQ(infoU32(infoBefore, "Info/TimeStamp/Year"), infoU32(back.info(), "Info/TimeStamp/Year"));
    ASSERT_EQ(0u, back.recall(*m_db, UniqId(10), false));
    expectValues(10, 1000);
    EXPECT_EQ(0x80000001u, back.importBinary(nullptr, 10));
}

// Every shorter image and file and every image with a byte flipped: answers, never a read outside.
TEST_F(PresetFile, DamagedImagesAndFilesGiveResults) {
    PresetData p;
    init(p);
    ASSERT_EQ(0u, p.saveAs("a.dat"));
    std::vector<uint8> const good = readFile(m_dir.file("a.dat"));
    ASSERT_GT(good.size(), 100u);
    PresetData back;
    init(back, PresetContentsList());
    // Counts the damaged images that importBinary() still accepts.
    int accepted = 0;
    // Imports the bytes and then recalls whatever the preset holds, even after a failed import.
    // Besides success, two answers are allowed: 0x80010000 when no record was taken and 0x80080000
    // when there is nothing to recall.
    auto attempt = [&](std::vector<uint8> const& bytes, bool asFile) {
        uint32 r = back.importBinary(bytes.data(), static_cast<uint32>(bytes.size()));
        accepted += HLIB_SUCCEEDED(r) ? 1 : 0;
        r = back.recall(*m_db, UniqId(10), false);
        EXPECT_TRUE(r == 0 || r == 0x80010000u || r == 0x80080000u) << std::hex << r;
        // The shortened images also go through a file and load(); the flipped ones stay in memory.
        if (!asFile) {
            return;
        }
        writeFile(m_dir.file("d.dat"), bytes);
        (void)back.load("d.dat");
        r = back.recall(*m_db, UniqId(10), false);
        EXPECT_TRUE(r == 0 || r == 0x80010000u || r == 0x80080000u) << std::hex << r;
        EXPECT_FALSE(m_db->_IsRecalling());
    };
    // Runs from the empty image, whose data pointer may be null, up to one byte short of the full
    // length.
    for (size_t n = 0; n < good.size(); ++n) {
        attempt(std::vector<uint8>(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(n)), true);
    }
    for (size_t i = 0; i < good.size(); ++i) {
        // A fresh copy each time, so exactly one byte differs, with all eight of its bits
        // inverted.
        std::vector<uint8> flipped = good;
        flipped[i] ^= 0xFF;
        attempt(flipped, false);
    }
    // The undamaged image is never tried, so this shows that some damaged ones got past the import
    // and the recall really ran on their data.
    EXPECT_GT(accepted, 0);
}

}  // namespace
