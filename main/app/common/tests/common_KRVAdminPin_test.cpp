// The administrator PIN and lock level on a "DLocalSetup" database made from the shipped
// descriptor (or a test variant of it), and the secret-parameter rule.
#include "common_KRVAdminPin.h"

#include "hlib_TestHooks.h"
#include "pdb_ComponentInfoParserJSON.h"
#include "pdb_ComponentInfoRepository.h"
#include "pdb_Mutex.h"
#include "pdb_ParameterDBCollection.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>

namespace {

using KRV::KRVAdminPin;

// The collection slot that make fills, db() reads and drop destroys; the three must agree on it.
constexpr unsigned kDb = 4;
constexpr uint32 E_FAIL = 0x80000000u;
// The PIN that make stores. It shares no byte with kOther, so a value mixed from halves of both
// equals neither.
const unsigned char kDigest[16] = {0xA1, 0xB2, 0xC3, 0xD4, 0xE5, 0xF6, 0x17, 0x28,
                                   0x39, 0x4A, 0x5B, 0x6C, 0x7D, 0x8E, 0x9F, 0x10};
const unsigned char kOther[16] = {0x5A, 0x5A, 0x5A, 0x5A, 0x5A, 0x5A, 0x5A, 0x5A,
                                  0x5A, 0x5A, 0x5A, 0x5A, 0x5A, 0x5A, 0x5A, 0x5A};

// A descriptor that cannot be opened gives an empty string here, not an error; make checks the
// parsed result before using it.
std::string shippedDescriptor() {
    std::ifstream in(std::string(VELUM_DESCRIPTOR_SOURCE_DIR) + "/DLocalSetup_1.json", std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Test variants: the lock level as a number, and neither address at all.
std::string variant(const char* rows) {
    // The rows go straight into the JSON array, so they must be separated by commas and must not
    // end with one.
    return std::string(
               "{\"component\": {\"name\": \"DLocalSetup\", \"majorVer\": 1, \"minX\": 1, \"minY\": 1, "
               "\"maxX\": 1, \"maxY\": 1, \"parameters\": [") +
           rows + "]}}";
}
// The level is a UINT32 here, so make is called without a level text and the stored level is the
// descriptor's default, the number 2.
const char* const kNumberLevelRows =
    "{\"strAddress\": \"AdminPin\", \"type\": \"BINARY\", \"patternX\": \"1\", \"patternY\": \"1\", \"max\": "
    "\"16\"}, "
    "{\"strAddress\": \"AdminLockLevel\", \"type\": \"UINT32\", \"patternX\": \"1\", \"patternY\": \"1\", "
    "\"min\": \"0\", \"max\": \"9\", \"def\": \"2\"}";
const char* const kMissingRows = "{\"strAddress\": \"UnitID\", \"type\": \"UINT32\", \"patternX\": \"1\", "
                                 "\"patternY\": \"1\", \"min\": \"1\", "
                                 "\"max\": \"254\", \"def\": \"1\"}";

// Gives each test a private "DLocalSetup" database. The database is created with a pointer to
// m_lock, so it has to be destroyed while the fixture still exists, which TearDown sees to.
class AdminPin : public ::testing::Test {
protected:
    void TearDown() override { drop(); }

    // A "DLocalSetup" of this descriptor holding the known digest and the level (when a text).
    void make(const std::string& json, const char* level = nullptr) {
        // Dropping first lets one test call make repeatedly, as the table test does for each of
        // its levels.
        drop();
        // The descriptors used here share one component name, so clearing the repository leaves
        // only the one added next for addComponent to find.
        ASSERT_EQ(0u, PDB::getComponentInfoRepository().clear());
        PDB::ComponentInfo const info = PDB::parseComponentInfoJSON(json.c_str());
        // A failed ASSERT returns from make alone, and the calling test carries on with whatever
        // was set up by then.
        ASSERT_TRUE(info.isValid());
        ASSERT_EQ(0u, PDB::getComponentInfoRepository().addComponentInfo(info));
        ASSERT_EQ(0u, PDB::createPDB(kDb, "DLocalSetup", &m_lock, 0));
        ASSERT_EQ(0u, db().addComponent(PDB::UniqId(0), "DLocalSetup", 1, 0, 0, 0));
        m_made = true;
        // An index of 0xFFFFFFFF means that the descriptor has no such address. With kMissingRows
        // the write is skipped, and the test runs without a stored PIN.
        if (db().getAddressIndex(PDB::UniqId(0), "AdminPin") != 0xFFFFFFFFu) {
            ASSERT_EQ(0u, db().setVariant(address("AdminPin"), 0, 0, HVariant(kDigest, 16), 0));
        }
        if (level != nullptr) {
            ASSERT_EQ(0u, db().setString(address("AdminLockLevel"), 0, 0, level, 0));
        }
    }
    // The m_made flag makes a second call harmless, so a test can drop the database halfway and
    // TearDown can still call this again.
    void drop() {
        if (m_made)
            (void)PDB::destroyPDB(kDb);
        m_made = false;
    }
    static PDB::IParameterDB& db() { return PDB::gPDBCollection[kDb]; }
    static PDB::AddressId address(const char* name) { return db().getAddressId(PDB::UniqId(0), name); }
    // The result code is dropped on purpose: an address the descriptor lacks shows up as a variant
    // that is not valid, which the table test checks for.
    static HVariant stored(const char* name) {
        HVariant v;
        (void)db().getVariant(v, address(name), 0, 0, nullptr, 0);
        return v;
    }

    PDB::ReadWriteMutex m_lock;
    bool m_made = false;
};

// Every lock level against every operation and every kind of PIN. 'P': the PIN is needed.
TEST_F(AdminPin, LockLevelOperationAndPinTable) {
    // The order is tied to the letters in each "needs" string, so a new operation needs a new
    // letter in every row. The last entry is a number, which no operation name can match.
    const HVariant operations[] = {HVariant("Synchro"),  HVariant("Initialize"), HVariant("FirmwareUpdate"),
                                   HVariant("LogClear"), HVariant("AdminPin"),   HVariant("Reboot"),
                                   HVariant(3u)};
    // A level that is a number, an unlisted text or absent must protect as much as
    // "FullProtection". Only the two known weaker texts free any operation: "--PPPPP" frees
    // "Synchro" and "Initialize" and nothing after them.
    const struct {
        const char* what;
        std::string json;
        const char* level;
        const char* needs; // per operation above
        bool storedPin;    // a PIN can be given that matches
    } levels[] = {
        {"Unlocked", shippedDescriptor(), "Unlocked", "-------", true},
        {"PartialProtection", shippedDescriptor(), "PartialProtection", "--PPPPP", true},
        {"FullProtection", shippedDescriptor(), "FullProtection", "PPPPPPP", true},
        {"number", variant(kNumberLevelRows), nullptr, "PPPPPPP", true},
        {"unlisted text", shippedDescriptor(), "Maintenance", "PPPPPPP", true},
        {"missing", variant(kMissingRows), nullptr, "PPPPPPP", false},
    };
    // The last entry has the right sixteen bytes but is built as text, so the check must compare
    // the type of the variant as well as its content.
    const struct {
        const char* what;
        HVariant pin;
        bool right;
    } pins[] = {
        {"right digest", HVariant(kDigest, 16), true},
        {"wrong digest", HVariant(kOther, 16), false},
        {"invalid", HVariant(), false},
        {"right bytes as text", HVariant(reinterpret_cast<const char*>(kDigest), 16), false},
    };
    // The hooks are reset once, before the loops, so that the log lines of all levels are still
    // there for the search at the end.
    hlib_test::resetHooks();
    for (const auto& l : levels) {
        SCOPED_TRACE(l.what);
        make(l.json, l.level);
        // Confirms that the database matches the table row before any expectation is derived from
        // it.
        ASSERT_EQ(l.storedPin, stored("AdminPin").isValid());
        for (size_t o = 0; o < std::size(operations); ++o) {
            SCOPED_TRACE(o);
            const bool needs = l.needs[o] == 'P';
            EXPECT_EQ(needs, KRVAdminPin::isEnableSecurity(operations[o]));
            for (const auto& p : pins) {
                SCOPED_TRACE(p.what);
                // An operation that is free accepts even a wrong or invalid PIN; a protected one
                // needs the right PIN and a stored one to match. For "missing", the right digest
                // meets a 'P' but storedPin is false, so false is expected.
                EXPECT_EQ(!needs || (p.right && l.storedPin),
                          KRVAdminPin::pincodeCheck(p.pin, operations[o]));
            }
        }
        // The level is given out for the right PIN only, and only where "AdminPin" needs it.
        HVariant out("untouched");
        // Index 4 is "AdminPin" in the operations array, the operation that guards reading the
        // level. Moving that entry means changing this index.
        const bool open = l.needs[4] == '-';
        EXPECT_EQ(l.storedPin || open ? 0u : E_FAIL,
                  KRVAdminPin::getSecurityLevel(HVariant(kDigest, 16), out));
        if (l.storedPin || open) {
            EXPECT_TRUE(out == stored("AdminLockLevel"));
        }
        // The marker is set again because the call before may have replaced it; a refused call
        // must leave the caller's variant as it was.
        out = HVariant("untouched");
        EXPECT_EQ(open ? 0u : E_FAIL, KRVAdminPin::getSecurityLevel(HVariant(kOther, 16), out));
        if (!open) {
            EXPECT_TRUE(out == HVariant("untouched"));
        }
    }

    // No line of the whole table shows the digest, in hex of either case or as its bytes.
    std::string lower, upper;
    for (unsigned char b : kDigest) {
        // Two hex digits and the terminating zero; the byte 0xA1 becomes "a1".
        char hex[3];
        std::snprintf(hex, sizeof hex, "%02x", b);
        lower += hex;
    }
    std::transform(lower.begin(), lower.end(), std::back_inserter(upper),
                   [](char c) { return std::toupper(c); });
    const std::string raw(reinterpret_cast<const char*>(kDigest), 16);
    for (const auto& line : hlib_test::logLines()) {
        EXPECT_EQ(std::string::npos, line.message.find(lower)) << line.message;
        EXPECT_EQ(std::string::npos, line.message.find(upper)) << line.message;
        // Half of the raw bytes is enough for a hit, so a line that shows only the front of the
        // digest is caught too.
        EXPECT_EQ(std::string::npos, line.message.find(raw.substr(0, 8))) << line.message;
    }
}

TEST_F(AdminPin, NewSecurityNeedsTheCurrentPinUnlessUnlocked) {
    make(shippedDescriptor(), "FullProtection");
    // The current PIN is wrong, so neither the new PIN nor the new level may be stored; both are
    // read back to show it.
    EXPECT_EQ(E_FAIL,
              KRVAdminPin::setNewSecurity(HVariant(kOther, 16), HVariant(kOther, 16), HVariant("Unlocked")));
    EXPECT_TRUE(stored("AdminPin") == HVariant(kDigest, 16));
    EXPECT_TRUE(stored("AdminLockLevel") == HVariant("FullProtection"));

    // The new PIN equals the old one, so this step changes the level alone and leaves the known
    // digest in place for the next step.
    EXPECT_EQ(
        0u, KRVAdminPin::setNewSecurity(HVariant(kDigest, 16), HVariant(kDigest, 16), HVariant("Unlocked")));
    EXPECT_TRUE(stored("AdminLockLevel") == HVariant("Unlocked"));

    // From "Unlocked" a level is set without a PIN.
    EXPECT_EQ(0u,
              KRVAdminPin::setNewSecurity(HVariant(), HVariant(kOther, 16), HVariant("PartialProtection")));
    EXPECT_TRUE(stored("AdminPin") == HVariant(kOther, 16));
    EXPECT_TRUE(stored("AdminLockLevel") == HVariant("PartialProtection"));
}

// Under "PartialProtection" the unprotected operation names must not serve as a new level: a
// peer without the PIN would store its own PIN and lock the device.
TEST_F(AdminPin, OnlyTheThreeLevelsCanBeSet) {
    make(shippedDescriptor(), "PartialProtection");
    // The list holds two operations that "PartialProtection" leaves free, a level in the wrong
    // case, an empty text, a number and an invalid variant.
    const HVariant refused[] = {HVariant("Synchro"), HVariant("Initialize"), HVariant("unlocked"),
                                HVariant(""),        HVariant(0u),           HVariant()};
    for (const HVariant& level : refused) {
        SCOPED_TRACE(level.toStdString());
        // Both a wrong and the right current PIN are tried, so the refusal has to come from the
        // level and not from the PIN check.
        EXPECT_EQ(E_FAIL, KRVAdminPin::setNewSecurity(HVariant(kOther, 16), HVariant(kOther, 16), level));
        EXPECT_EQ(E_FAIL, KRVAdminPin::setNewSecurity(HVariant(kDigest, 16), HVariant(kOther, 16), level));
        EXPECT_TRUE(stored("AdminPin") == HVariant(kDigest, 16));
        EXPECT_TRUE(stored("AdminLockLevel") == HVariant("PartialProtection"));
    }
}

// A write the database refuses leaves both values as they were and is reported.
TEST_F(AdminPin, RefusedWriteRestoresBothAndFails) {
    make(shippedDescriptor(), "Unlocked");
    // Neither value is binary, while "AdminPin" is checked elsewhere as a binary digest, so the
    // refusal comes when the new PIN is written.
    const HVariant badPins[] = {HVariant("text pin"), HVariant(5u)};
    for (const HVariant& bad : badPins) {
        SCOPED_TRACE(bad.getType());
        // At "Unlocked" the absent current PIN passes, so the call gets as far as the writes. The
        // test asks only for a failure code, not for one particular value.
        const uint32 r = KRVAdminPin::setNewSecurity(HVariant(), bad, HVariant("FullProtection"));
        EXPECT_TRUE(HLIB_FAILED(r)) << std::hex << r;
        EXPECT_TRUE(stored("AdminPin") == HVariant(kDigest, 16));
        EXPECT_TRUE(stored("AdminLockLevel") == HVariant("Unlocked"));
    }
    // Without the database every write fails.
    drop();
    EXPECT_TRUE(
        HLIB_FAILED(KRVAdminPin::setNewSecurity(HVariant(), HVariant(kOther, 16), HVariant("Unlocked"))));
}

// No database is made here, so m_made stays false and TearDown has nothing to destroy.
TEST_F(AdminPin, ComponentPinCheck) {
    // No "Component" database: nothing matches, not even an absent PIN.
    EXPECT_FALSE(KRVAdminPin::additionalPincodeCheck(1, HVariant("1234")));
    EXPECT_FALSE(KRVAdminPin::additionalPincodeCheck(1, HVariant()));
}

// Database and address must match as a pair, letter for letter. The rows near a match differ in
// case, in a trailing space, in a prefix or by pairing the address with the other database, and a
// null on either side gives false.
TEST(SecretParameter, ExactlyThePinParameters) {
    const struct {
        const char* database;
        const char* address;
        bool secret;
    } cases[] = {
        {"DLocalSetup", "AdminPin", true},
        {"Component", "Network/Security/PIN", true},
        {"ComponentFT", "Network/Security/PIN", true},
        {"dlocalsetup", "AdminPin", false},
        {"DLocalSetup", "adminpin", false},
        {"Component", "Network/Security/Pin", false},
        {"COMPONENT", "Network/Security/PIN", false},
        {"Status", "AdminPin", false},
        {"DLocalSetup", "AdminLockLevel", false},
        {"VDLocalSetup", "AdminPin", false},
        {"Component", "Network/Security/PIN ", false},
        {"Component", "Network/Security", false},
        {"DLocalSetup", "Network/Security/PIN", false},
        {nullptr, "AdminPin", false},
        {"DLocalSetup", nullptr, false},
    };
    for (const auto& c : cases) {
        // Building a std::string from a null pointer is undefined, so the trace text replaces
        // nulls first.
        SCOPED_TRACE(std::string(c.database ? c.database : "(null)") + " " +
                     (c.address ? c.address : "(null)"));
        EXPECT_EQ(c.secret, KRVAdminPin::isSecretParameter(c.database, c.address));
        // The overload that takes an AddressId must agree with the one for plain texts; it is
        // tried only where both texts exist.
        if (c.database != nullptr && c.address != nullptr) {
            EXPECT_EQ(c.secret,
                      KRVAdminPin::isSecretParameter(PDB::AddressId(c.database, PDB::UniqId(0), c.address)));
        }
    }
    // The mask is a fixed text of eight characters, so it says nothing about the length of the PIN
    // it replaces.
    EXPECT_STREQ("********", KRVAdminPin::kMaskedValue);
}

// A reader never sees a PIN made of two stored ones: each read takes the whole value under the
// database's lock. Run under ThreadSanitizer as well.
TEST_F(AdminPin, ChecksDuringChangesSeeWholeValues) {
    make(shippedDescriptor(), "FullProtection");
    // Eight bytes of kDigest followed by eight of kOther: what a reader would see if it caught a
    // change halfway. It is never stored whole, so accepting it even once proves a torn read.
    unsigned char mixed[16];
    std::copy(kDigest, kDigest + 8, mixed);
    std::copy(kOther + 8, kOther + 16, mixed + 8);
    std::atomic<bool> done{false};
    // The writer counts its failures and the main thread judges them after the join, which keeps
    // the assertions on one thread.
    std::atomic<int> failures{0};
    std::thread writer([&] {
        bool digest = true;
        while (!done.load()) {
            // The flag tells which PIN is stored now. Each round offers that one as current and
            // swaps to the other, so with no second writer every change should succeed.
            const HVariant current(digest ? kDigest : kOther, 16), next(digest ? kOther : kDigest, 16);
            if (KRVAdminPin::setNewSecurity(current, next, HVariant("FullProtection")) != 0)
                ++failures;
            digest = !digest;
        }
    });
    int mixedAccepted = 0;
    // "LogClear" needs a PIN at "FullProtection", and the writer stores that same level each time,
    // so these checks do compare the PIN.
    for (int i = 0; i < 10000; ++i)
        if (KRVAdminPin::pincodeCheck(HVariant(mixed, 16), HVariant("LogClear")))
            ++mixedAccepted;
    // The flag must be set before the join, as the writer loops until it sees it.
    done = true;
    writer.join();
    EXPECT_EQ(0, mixedAccepted);
    EXPECT_EQ(0, failures.load());
}

} // namespace
