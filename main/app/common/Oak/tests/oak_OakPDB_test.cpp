/*
 * Checks reads, writes, locking and file storage of named parameters against a small test
 * database. Most tests run on the ComponentDatabase fixture and judge a call twice: by its return
 * code and by reading the stored cell back with number() or value(). Linked writes go through a
 * registry given to pdb_setLink, where a link set may take over, refuse or leave a write before it
 * reaches the database. Registry entries are raw pointers to link sets local to a test, so those
 * tests clear the registry before they end. The last tests add a temporary directory for saving
 * and loading whole images.
 */
#include "oak_OakPDB.h"

#include "fsw.h"
#include "hlib_TestHooks.h"
#include "oak_TestDatabase.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sys/mount.h>
#include <thread>

namespace {

using namespace oak_test;
using OAK::PDBLink;
using OAK::T_LINK_PRM;

// Refusals by the access functions themselves are compared with this exact code, while failures
// that come from the database are mostly checked with HLIB_FAILED.
constexpr uint32 kFail = 0x80000000u;

TEST(OakElementAddress, WithPostFix) {
    struct Row {
        char const* postFix;
        unsigned long e;
        char const* expected;
    } const rows[] = {
        {"LMH", 0, "OBA/Space/Height@LMH@L"}, {"LMH", 2, "OBA/Space/Height@LMH@H"}, {"LMH", 3, ""},
        {"", 0, "OBA/Space/Height"},          {nullptr, 5, "OBA/Space/Height"},
    };
    // The number picks one letter of the postfix: 2 in "LMH" gives H, and 3 lies past the end and
    // gives an empty address. An empty or null postfix returns the address unchanged whatever the
    // number, as the row with 5 shows.
    for (Row const& r : rows) {
        EXPECT_EQ(r.expected, OAK::getPdbAddressWithPostFix("OBA/Space/Height", r.postFix, r.e)) << r.e;
    }
}

TEST(OakElementAddress, ArgNoOfAddress) {
    struct Row {
        char const* address;
        uint32 result;
        unsigned long argNo;
        unsigned long argNum;
    } const rows[] = {
        {"OBA/Object/LogicalPosition@xyz@z", 1, 2, 3},
        {"OBA/Space/Height@LMH@L", 1, 0, 3},
        {"OBA/Object/Visible", 0, 0, 0},
        {"A@xyz", kFail, 9, 9},
        {"A@xyz@", kFail, 9, 9},
        {"A@xyz@w", kFail, 9, 9},
        {"A@@x", kFail, 9, 9},
    };
    // Result 1 means a part was found, 0 a plain address, kFail a malformed one. In "@xyz@z" the
    // letter z has index 2 among 3 letters.
    for (Row const& r : rows) {
        // Both outputs start at 9, a value no good row expects, so the malformed rows prove that a
        // failure leaves them untouched and the plain address proves that they are set to 0.
        unsigned long argNo = 9;
        unsigned long argNum = 9;
        EXPECT_EQ(r.result, OAK::getArgNoFromPdbAddressWithPostFix(r.address, argNo, argNum)) << r.address;
        EXPECT_EQ(r.argNo, argNo) << r.address;
        EXPECT_EQ(r.argNum, argNum) << r.address;
    }
    // The two helpers undo each other: part 2 at address 57 means the vector starts at 55, and
    // start 55 plus part 2 leads back to 57.
    EXPECT_EQ(55u, OAK::getFirstAddressIndexOfAtomicParameter(3, 57, 2));
    EXPECT_EQ(57u, OAK::getAddressIndexOfAtomicParameter(3, 55, 2));
}

// Without a "Component" database the null one stands in: writes did nothing and say so.
TEST(OakNullDatabase, WritesFailReadsAreInvalid) {
    OAK::PDBLinkRegistry registry;
    // Without a registry the linked setters would stop at kFail and never reach the null database,
    // whose own answer is kState. The registry is a local, hence the reset to null at the end of
    // the test.
    ASSERT_EQ(0u, OAK::pdb_setLink(&registry));
    uint32 const kState = PDB::PDB_E_STATE;
    PDB::AddressId const a("Component", PDB::UniqId(kUid), "T/Level");
    EXPECT_FALSE(OAK::getOakPDB().isValid());
    EXPECT_EQ(kState, OAK::pdb_setParam(kUid, "T/Level", 0, 0, HVariant(3), 255));
    EXPECT_EQ(kState, OAK::pdb_setParams(kUid, "T/Pos", "xyz", 3, 0, 0, {HVariant(1), HVariant(2), HVariant(3)}, 255));
    EXPECT_EQ(kState, OAK::pdb_setParamWithLink(a, 0, 0, {HVariant(3)}, 255));
    EXPECT_EQ(kState, OAK::pdb_setParamWithLinkWithPDB(&OAK::getOakPDB(), a, 0, 0, HVariant(3), 255));
    EXPECT_EQ(kState, OAK::pdb_setParamWithNoLink(a, 0, 0, HVariant(3), 255));
    EXPECT_FALSE(OAK::pdb_getParam(kUid, "T/Level", 0, 0).isValid());
    EXPECT_EQ(kFail, OAK::isValidComponentID(kUid));
    // Locking works without a database too, so callers can pair lock and unlock without asking
    // isValid() first.
    EXPECT_EQ(0u, OAK::pdb_lock());
    EXPECT_EQ(0u, OAK::pdb_unlock());
    (void)OAK::pdb_setLink(nullptr);
}

TEST_F(ComponentDatabase, EveryLinkedSetterFailsBeforeTheRegistryIsSet) {
    (void)OAK::pdb_setLink(nullptr);
    PDB::AddressId const a = address("T/Level");
    EXPECT_EQ(kFail, OAK::pdb_setParam(kUid, "T/Level", 0, 0, HVariant(3), 255));
    EXPECT_EQ(kFail, OAK::pdb_setParams(kUid, "T/Pos", "xyz", 3, 0, 0, {HVariant(1), HVariant(2), HVariant(3)}, 255));
    EXPECT_EQ(kFail, OAK::pdb_setParamWithLink(a, 0, 0, {HVariant(3)}, 255));
    EXPECT_EQ(kFail, OAK::pdb_setParamWithLinkWithPDB(&db(), a, 0, 0, HVariant(3), 255));
    EXPECT_EQ(kFail, OAK::pdb_setParamWithLinkWithPDB(nullptr, a, 0, 0, HVariant(3), 255));
    // The refused calls must leave neither a value nor a dirty mark. This has to be checked before
    // the plain write below, which does store something.
    EXPECT_EQ(0, number(kLevel));
    EXPECT_TRUE(dirty().empty());
    // Plain writes work from the start.
    EXPECT_EQ(0u, OAK::pdb_setParamWithNoLink(a, 1, 0, HVariant(4), 255));
    EXPECT_EQ(4, number(kLevel, 1));
}

TEST_F(ComponentDatabase, LinkedWritesWithoutLinkSetStoreWhatTheParameterHolds) {
    EXPECT_EQ(0u, OAK::isValidComponentID(kUid));
    EXPECT_EQ(kFail, OAK::isValidComponentID(kUid + 1));

    EXPECT_EQ(0u, OAK::pdb_setParam(kUid, "T/Level", 2, 0, HVariant(-7), 9));
    EXPECT_EQ(-7, number(kLevel, 2));
    // Clamped by the database: no failure, and the outcome is not passed on.
    EXPECT_EQ(0u, OAK::pdb_setParam(kUid, "T/Level", 0, 0, HVariant(500), 9));
    EXPECT_EQ(100, number(kLevel));

    // One call spreads its three values over the three parts of the vector, all at the same x of
    // 1.
    EXPECT_EQ(0u, OAK::pdb_setParams(kUid, "T/Pos", "xyz", 3, 1, 0, {HVariant(1), HVariant(2), HVariant(3)}, 9));
    EXPECT_EQ(1, number(kPosX, 1));
    EXPECT_EQ(2, number(kPosY, 1));
    EXPECT_EQ(3, number(kPosZ, 1));

    // A pair flag that no handler takes is never stored.
    EXPECT_EQ(0u, OAK::pdb_setParamWithLink(address("T/Solo_Internal"), 0, 0, {HVariant(1), HVariant(55)}, 9));
    EXPECT_EQ(1, number(kSoloInternal));
    EXPECT_EQ(0, number(kFader));
    EXPECT_EQ(0u, OAK::pdb_setParamWithLink(address("T/Pos@xyz@x"), 2, 0,
                                            {HVariant(4), HVariant(5), HVariant(6), HVariant(1)}, 9));
    // The first three of the four values fill x, y and z, so z becomes 6. The fourth is the pair
    // flag and must not spill into another parameter.
    EXPECT_EQ(6, number(kPosZ, 2));
    EXPECT_EQ("", value(kName, 2).toStdString());

    // Count and list must agree; a null name is refused.
    EXPECT_EQ(kFail, OAK::pdb_setParams(kUid, "T/Pos", "xyz", 3, 3, 0, {HVariant(1), HVariant(2)}, 9));
    EXPECT_EQ(kFail, OAK::pdb_setParams(kUid, nullptr, "xyz", 1, 3, 0, {HVariant(1)}, 9));
    // The mismatched call is refused as a whole: even x, for which a value was given, stays 0.
    EXPECT_EQ(0, number(kPosX, 3));
    // An unknown address reports the database's failure.
    EXPECT_TRUE(HLIB_FAILED(OAK::pdb_setParam(kUid, "T/Nope", 0, 0, HVariant(1), 9)));
    EXPECT_TRUE(HLIB_FAILED(OAK::pdb_setParam(kUid, "T/Level", 9, 0, HVariant(1), 9)));
}

// A name is taken by its characters on every call, also when its buffer held another name before.
TEST_F(ComponentDatabase, ByNameWritesReadTheNameEachTime) {
    // One buffer is reused on purpose, so the pointer stays the same while the characters change.
    // A lookup remembered by pointer alone would send the later "T/Fader" write to T/Level.
    std::unique_ptr<char[]> const name(new char[8]);
    std::strcpy(name.get(), "T/Level");
    EXPECT_EQ(0u, OAK::pdb_setParam(kUid, name.get(), 0, 0, HVariant(-5), 9)); // miss, then
    EXPECT_EQ(0u, OAK::pdb_setParam(kUid, name.get(), 1, 0, HVariant(-6), 9)); // hit
    std::strcpy(name.get(), "T/Fader");
    EXPECT_EQ(0u, OAK::pdb_setParam(kUid, name.get(), 1, 0, HVariant(7), 9));
    EXPECT_EQ(-5, number(kLevel, 0));
    EXPECT_EQ(-6, number(kLevel, 1));
    EXPECT_EQ(7, number(kFader, 1));
    // "T/Lev" is the beginning of a name used before. It must fail, which a comparison that stops
    // at the shorter length would miss.
    std::strcpy(name.get(), "T/Lev");
    EXPECT_TRUE(HLIB_FAILED(OAK::pdb_setParam(kUid, name.get(), 1, 0, HVariant(8), 9)));
    std::strcpy(name.get(), "T/Name");
    EXPECT_EQ(0u, OAK::pdb_setParam(kUid, name.get(), 1, 0, HVariant(std::string("abcdefgh")), 9));
    EXPECT_EQ("abcdef", value(kName, 1).toStdString());
    std::strcpy(name.get(), "T/Level");
    EXPECT_EQ(0u, OAK::pdb_setParam(kUid, name.get(), 1, 0, HVariant(9), 9));
    EXPECT_EQ(9, number(kLevel, 1));
    EXPECT_EQ(7, number(kFader, 1));
}

TEST_F(ComponentDatabase, TextsAreCutAtCharacterBoundaries) {
    struct Row {
        char const* text;
        char const* stored;
    } const rows[] = {
        {"abc", "abc"},
        {"abcdefgh", "abcdef"},
        {"abcd\xC3\xA9\xE2\x82\xAC", "abcd\xC3\xA9"},
        {"a\xC3\xA9\xE2\x82\xAC", "a\xC3\xA9\xE2\x82\xAC"},
        {"abc\xF0\x9D\x84\x9E", "abc"},
    };
    // The stored text holds at most six bytes, and a character that does not fit goes entirely.
    // "abcd" plus a two-byte character makes six, so the three-byte one after it is dropped; "abc"
    // plus a four-byte character would make seven, so only "abc" stays.
    for (Row const& r : rows) {
        EXPECT_EQ(0u, OAK::pdb_setParam(kUid, "T/Name", 1, 0, HVariant(std::string(r.text)), 9)) << r.text;
        EXPECT_EQ(r.stored, value(kName, 1).toStdString()) << r.text;
    }
    // An integer for a text writes nothing and reports success.
    EXPECT_EQ(0u, OAK::pdb_setParam(kUid, "T/Name", 1, 0, HVariant(12), 9));
    EXPECT_EQ("abc", value(kName, 1).toStdString());
}

TEST_F(ComponentDatabase, AtomicSetMarksTheWholeVector) {
    // Writing the value that is already stored succeeds but marks nothing as changed.
    EXPECT_EQ(0u, OAK::oakpdb_setVariantWithAtomic(m_c, kPosY, 1, 0, HVariant(0), 255));
    EXPECT_TRUE(dirty().empty());

    EXPECT_EQ(0u, OAK::oakpdb_setVariantWithAtomic(m_c, kPosY, 1, 0, HVariant(12), 255));
    EXPECT_EQ(12, number(kPosY, 1));
    // Only y changed, yet all three parts at x 1 are marked, so whoever handles the marks gets a
    // complete vector.
    std::vector<Position> const expected = {{m_c, kPosX, 1, 0}, {m_c, kPosY, 1, 0}, {m_c, kPosZ, 1, 0}};
    EXPECT_EQ(expected, dirty());

    EXPECT_EQ(0u, OAK::oakpdb_setVariantWithAtomic(address("T/Fader"), 3, 0, HVariant(5), 255));
    // A parameter outside a vector marks just itself. The marks of the previous write are gone, so
    // each dirty() call here sees only what came after the one before.
    EXPECT_EQ((std::vector<Position>{{m_c, kFader, 3, 0}}), dirty());
    EXPECT_TRUE(HLIB_FAILED(OAK::oakpdb_setVariantWithAtomic(m_c, kFader, 9, 0, HVariant(5), 255)));
}

TEST_F(ComponentDatabase, ReadsByNameAndWholeVectors) {
    ASSERT_EQ(0u, OAK::pdb_setParams(kUid, "T/Pos", "xyz", 3, 0, 0, {HVariant(7), HVariant(8), HVariant(9)}, 9));
    HVariant v;
    EXPECT_EQ(0u, OAK::pdb_getParam(kUid, "T/Pos@xyz@y", 0, 0, v));
    EXPECT_EQ(8, v.toInt32());
    EXPECT_FALSE(OAK::pdb_getParam(kUid, "T/Nope", 0, 0).isValid());

    // The list starts with one value to show that a read appends: 1 + 3 gives 4 entries, and z is
    // found at index 3. Callers that reuse a list must clear it themselves.
    std::vector<HVariant> out{HVariant(1)};
    EXPECT_EQ(0u, OAK::pdb_getParams(kUid, "T/Pos", "xyz", 3, 0, 0, out));
    ASSERT_EQ(4u, out.size());
    EXPECT_EQ(9, out[3].toInt32());
    out.clear();
    // A count of 0 is a valid request that succeeds and adds nothing.
    EXPECT_EQ(0u, OAK::pdb_getParams(kUid, "T/Pos", "xyz", 0, 0, 0, out));
    EXPECT_TRUE(out.empty());
    EXPECT_EQ(kFail, OAK::pdb_getParams(kUid, nullptr, "xyz", 3, 0, 0, out));
    EXPECT_TRUE(HLIB_FAILED(OAK::pdb_getParams(kUid, "T/Pos", "xyz", 3, 7, 0, out)));
    // Failed reads add no partial values to the list.
    EXPECT_TRUE(out.empty());
}

// A link set with one entry on name whose handler answers result (and may write on its own).
struct OneEntryLink : PDBLink {
    OneEntryLink(char const* name, OAK::LinkHandler handler) {
        T_LINK_PRM e;
        e.name = name;
        e.linkHandler = std::move(handler);
        links[OAK::CATEGORY_OF_LinkPrm(0)] = e;
    }
};

TEST_F(ComponentDatabase, LinkSetRefusesCarriesOutOrLeavesTheWrite) {
    // The handler captures both variables by reference, so the test can switch its answer between
    // writes and count how often it was asked.
    uint32 answer = 0;
    int calls = 0;
    OneEntryLink link("T/Level", [&](auto const&, auto const&, PDB::AddressId const&, uint32 x, uint32,
                                     std::vector<HVariant> const& values, uint8) {
        ++calls;
        // Answer 1 claims that the handler carried out the write, so it stores the value itself,
        // here in the fader at the same x.
        if (answer == 1) {
            (void)OAK::oakpdb_setVariantWithAtomic(0, kFader, x, 0, values[0], 255);
        }
        return answer;
    });
    ASSERT_EQ(0u, link.initialize(kUid));
    m_registry[kUid] = &link;

    // With answer 0 the write continues as if no link existed, and the level becomes 10.
    EXPECT_EQ(0u, OAK::pdb_setParam(kUid, "T/Level", 0, 0, HVariant(10), 9));
    EXPECT_EQ(10, number(kLevel));
    answer = 1;
    EXPECT_EQ(0u, OAK::pdb_setParam(kUid, "T/Level", 0, 0, HVariant(20), 9));
    // With answer 1 the caller still gets success, but the level keeps 10 and only the fader
    // receives 20.
    EXPECT_EQ(10, number(kLevel));
    EXPECT_EQ(20, number(kFader));
    answer = kFail;
    // A failing answer is passed to the caller as it is, and the value 30 is stored nowhere.
    EXPECT_EQ(kFail, OAK::pdb_setParam(kUid, "T/Level", 0, 0, HVariant(30), 9));
    EXPECT_EQ(10, number(kLevel));
    EXPECT_EQ(3, calls);
    // Other parameters of the component pass through.
    EXPECT_EQ(0u, OAK::pdb_setParam(kUid, "T/Fader", 1, 0, HVariant(1), 9));
    EXPECT_EQ(3, calls);
    m_registry.clear();
}

TEST_F(ComponentDatabase, HandlerMayTakeTheLockAgain) {
    std::atomic<bool> inHandler{false};
    std::atomic<bool> release{false};
    OneEntryLink link("T/Level", [&](auto const&, auto const&, PDB::AddressId const&, uint32, uint32,
                                     std::vector<HVariant> const&, uint8) {
        // The handler runs while the write already holds the lock, so the same thread must be able
        // to take it twice. Otherwise this call would block forever.
        EXPECT_EQ(0u, OAK::pdb_lock());
        inHandler = true;
        // Holds the first write open inside its handler until the main thread has looked at the
        // second one.
        while (!release) {
            std::this_thread::yield();
        }
        EXPECT_EQ(0u, OAK::pdb_unlock());
        return 0u;
    });
    ASSERT_EQ(0u, link.initialize(kUid));
    m_registry[kUid] = &link;

    std::thread first([&] { EXPECT_EQ(0u, OAK::pdb_setParam(kUid, "T/Level", 0, 0, HVariant(1), 9)); });
    // The second writer may start only after the handler has been entered; otherwise it could
    // finish before the lock is contended.
    while (!inHandler) {
        std::this_thread::yield();
    }
    // A second writer waits for the first: it runs only once the first has written.
    std::atomic<bool> secondDone{false};
    std::thread second([&] {
        EXPECT_EQ(0u, OAK::pdb_setParam(kUid, "T/Fader", 0, 0, HVariant(2), 9));
        secondDone = true;
    });
    // Gives the second writer many chances to get through. A slow machine cannot make the check
    // below fail; only a writer that really passed the lock can.
    for (int i = 0; i < 1000; ++i) {
        std::this_thread::yield();
    }
    EXPECT_FALSE(secondDone.load());
    // Must come before the joins, because both threads wait on this flag, the second one through
    // the lock.
    release = true;
    first.join();
    second.join();
    EXPECT_EQ(1, number(kLevel));
    EXPECT_EQ(2, number(kFader));
    m_registry.clear();
}

TEST_F(ComponentDatabase, ReadersNeverSeeHalfWrittenVectors) {
    std::atomic<bool> stop{false};
    std::atomic<int> torn{0};
    // Each write puts the same number in all three parts, so unequal parts in one read reveal a
    // mixture. The ranges 0 to 299 and 500 to 799 do not overlap, so mixing the two writers shows
    // as well.
    auto writer = [&](int base) {
        for (int i = 0; i < 300; ++i) {
            int const v = base + i;
            EXPECT_EQ(0u, OAK::pdb_setParams(kUid, "T/Pos", "xyz", 3, 0, 0, {HVariant(v), HVariant(v), HVariant(v)},
                                             9));
        }
    };
    std::thread reader([&] {
        while (!stop) {
            std::vector<HVariant> out;
            EXPECT_EQ(0u, OAK::pdb_getParams(kUid, "T/Pos", "xyz", 3, 0, 0, out));
            // The size is tested first because the comparisons index the list.
            if (out.size() != 3 || out[0].toInt32() != out[1].toInt32() || out[1].toInt32() != out[2].toInt32()) {
                ++torn;
            }
        }
    });
    std::thread w1(writer, 0);
    std::thread w2(writer, 500);
    w1.join();
    w2.join();
    // The reader stops only after both writers are done, so it runs alongside all of their writes.
    stop = true;
    reader.join();
    EXPECT_EQ(0, torn.load());
}

class ComponentDatabaseFiles : public ComponentDatabase {
protected:
    // The read hook is a lambda without captures, so it cannot see the test's locals and gets the
    // path through this static instead.
    static std::string& shrinkingFile() {
        static std::string path;
        return path;
    }
    void SetUp() override {
        ComponentDatabase::SetUp();
        // mkdtemp replaces the X characters in place, so this must be a writable array.
        char dir[] = "/tmp/oak_pdb_XXXXXX";
        ASSERT_NE(nullptr, mkdtemp(dir));
        m_dir = dir;
    }
    void TearDown() override {
        // The mount has to go before the directory tree is removed, since a mount point cannot be
        // deleted. MNT_DETACH works even while a file in it is still open.
        if (!m_mounted.empty()) {
            umount2(m_mounted.c_str(), MNT_DETACH);
        }
        std::error_code ec;
        std::filesystem::remove_all(m_dir, ec);
        ComponentDatabase::TearDown();
    }
    static std::string contents(std::string const& path) {
        std::ifstream f(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
    }
    static size_t entries(std::string const& dir) {
        size_t n = 0;
        for (auto const& e : std::filesystem::directory_iterator(dir)) {
            (void)e;
            ++n;
        }
        return n;
    }
    std::string m_dir;
    std::string m_mounted;
};

TEST_F(ComponentDatabaseFiles, SaveAndLoadRoundTrip) {
    std::string const path = m_dir + "/component.bin";
    ASSERT_EQ(0u, OAK::pdb_setParam(kUid, "T/Level", 1, 0, HVariant(42), 9));
    ASSERT_EQ(0u, OAK::pdb_save(path.c_str()));
    ASSERT_EQ(0u, OAK::pdb_setParam(kUid, "T/Level", 1, 0, HVariant(-1), 9));
    EXPECT_EQ(0u, OAK::pdb_load(path.c_str()));
    EXPECT_EQ(42, number(kLevel, 1));
    // Only the saved file remains, so the save left no helper file beside it.
    EXPECT_EQ(1u, entries(m_dir));

    // A file that ends early while it is read (it shrank after its size was taken) imports nothing.
    std::string const image = contents(path);
    shrinkingFile() = path;
    FSW_CALLBACK hooks{};
    // Runs after the load has taken the file's size but before it reads, and cuts the file to 8
    // bytes in between.
    hooks.preRead = [](int*, FSW_HANDLE*) -> uint32 {
        std::filesystem::resize_file(shrinkingFile(), 8);
        return 0;
    };
    ASSERT_EQ(0u, fsw_setCallback(&hooks));
    ASSERT_EQ(0u, OAK::pdb_setParam(kUid, "T/Level", 1, 0, HVariant(-2), 9));
    // The result is kept until the empty callbacks are back in place, so the hook does not stay
    // active for later file access.
    uint32 const r = OAK::pdb_load(path.c_str());
    FSW_CALLBACK const none{};
    ASSERT_EQ(0u, fsw_setCallback(&none));
    EXPECT_EQ(kFail, r);
    EXPECT_EQ(-2, number(kLevel, 1));
    // Confirms that cutting to 8 bytes really shortened the image.
    EXPECT_GT(image.size(), 8u);
    EXPECT_TRUE(HLIB_FAILED(OAK::pdb_load((m_dir + "/missing.bin").c_str())));
}

TEST_F(ComponentDatabaseFiles, FailedSaveKeepsTheOldFile) {
    std::string const small = m_dir + "/small";
    std::filesystem::create_directory(small);
    if (mount("tmpfs", small.c_str(), "tmpfs", 0, "size=4k") != 0) {
        GTEST_SKIP() << "this process may not mount a tmpfs";
    }
    // Recorded only once the mount has succeeded, so TearDown unmounts nothing that was never
    // mounted.
    m_mounted = small;
    std::string const path = small + "/component.bin";
    std::string const old = "old image";
    // The temporary stream is closed at the end of the statement, so the old image is in the file
    // before the space is filled.
    std::ofstream(path, std::ios::binary) << old;
    // Fill the rest so the new image cannot fit.
    std::ofstream(small + "/filler", std::ios::binary) << std::string(4096, 'f');

    EXPECT_TRUE(HLIB_FAILED(OAK::pdb_save(path.c_str())));
    EXPECT_EQ(old, contents(path));
    // The two entries are the old image and the filler; a third would be a leftover of the failed
    // save.
    EXPECT_EQ(2u, entries(small));
}

}  // namespace
