// The remote-control setup list over a test database: a setup component (uniq id 0) holding the
// seven setup arrays under "Remote/Setup" and a target component with the parameter "Level".
#include "remote_KRVRemoteControlSetupList.h"

#include "hlib_TestHooks.h"
#include "pdb_ComponentInfoParserJSON.h"
#include "pdb_ComponentInfoRepository.h"
#include "pdb_Mutex.h"
#include "pdb_ParameterDBCollection.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using KRV::KRVRemoteControlSetupList;
using List = KRVRemoteControlSetupList;

constexpr unsigned kDb = 10;
constexpr const char* kDbName = "RemoteTest";
constexpr uint32 kTarget = 23;
constexpr uint32 kItems = 8;
constexpr uint32 E_FAIL = 0x80000000u;

// Builds one parameter entry of a component descriptor. Texts are inserted without escaping, so
// they must not contain quotes or backslashes.
std::string row(const char* name, const char* type, const char* x, const char* y, const char* min,
                const char* max, const char* def) {
    std::string r = std::string("{\"strAddress\": \"") + name + "\", \"type\": \"" + type +
                    "\", \"patternX\": \"" + x + "\", \"patternY\": \"" + y + "\"";
    // An empty text leaves the key out altogether instead of writing an empty value; the same goes
    // for max and def.
    if (*min != '\0')
        r += std::string(", \"min\": \"") + min + "\"";
    if (*max != '\0')
        r += std::string(", \"max\": \"") + max + "\"";
    if (*def != '\0')
        r += std::string(", \"def\": \"") + def + "\"";
    return r + "}";
}

// rows must already be joined by commas. The version is fixed at 1.0, which the addComponent calls
// in SetUp have to repeat.
std::string component(const char* name, const std::string& rows) {
    return std::string("{\"component\": {\"name\": \"") + name +
           "\", \"majorVer\": 1, \"minorVer\": 0, \"minX\": 1, \"minY\": 1, \"maxX\": 1, \"maxY\": 1, "
           "\"parameters\": [" +
           rows + "]}}";
}

// The width of 8 in the "Remote/Setup" rows must equal kItems. X and Y allow 4294967295 so that
// kAny can be stored, and Min and Max default to 0, which the class reads as a given limit. The
// "Remote/Bare" rows are 2 wide.
std::string setupJSON() {
    return component("RemoteSetupT",
                     row("Remote/Setup/Alias", "STRING", "8", "1", "", "16", "") + ", " +
                         row("Remote/Setup/Function", "STRING", "8", "1", "", "16", "") + ", " +
                         row("Remote/Setup/Parameter/Address", "STRING", "8", "1", "", "64", "") + ", " +
                         row("Remote/Setup/Parameter/X", "UINT32", "8", "1", "0", "4294967295", "0") + ", " +
                         row("Remote/Setup/Parameter/Y", "UINT32", "8", "1", "0", "4294967295", "0") + ", " +
                         row("Remote/Setup/Parameter/Min", "SINT32", "8", "1", "-1000", "1000", "0") + ", " +
                         row("Remote/Setup/Parameter/Max", "SINT32", "8", "1", "-1000", "1000", "0") +
                         // A setup without range arrays.
                         ", " + row("Remote/Bare/Alias", "STRING", "2", "1", "", "16", "") + ", " +
                         row("Remote/Bare/Function", "STRING", "2", "1", "", "16", "") + ", " +
                         row("Remote/Bare/Parameter/Address", "STRING", "2", "1", "", "64", "") + ", " +
                         row("Remote/Bare/Parameter/X", "UINT32", "2", "1", "0", "4294967295", "0") + ", " +
                         row("Remote/Bare/Parameter/Y", "UINT32", "2", "1", "0", "4294967295", "0"));
}

// The range of -60 to 10 is what an item without its own limits must report. "Other" provides a
// second address in the same component.
std::string targetJSON() {
    return component("RemoteTargetT", row("Level", "SINT32", "4", "3", "-60", "10", "0") + ", " +
                                          row("Other", "SINT32", "1", "1", "0", "1", "0"));
}

// SetUp builds the database but leaves m_list uninitialized, so that each test can fill the setup
// arrays before initialize reads them.
class RemoteSetupList : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(0u, PDB::createPDB(kDb, kDbName, &m_lock, 0));
        // Both descriptors must be in the repository before addComponent asks for them by name
        // below.
        for (const std::string& json : {setupJSON(), targetJSON()}) {
            PDB::ComponentInfo const info = PDB::parseComponentInfoJSON(json.c_str());
            ASSERT_TRUE(info.isValid());
            (void)PDB::getComponentInfoRepository().addComponentInfo(info);
        }
        ASSERT_EQ(0u, db().addComponent(PDB::UniqId(0), "RemoteSetupT", 1, 0, 0, 0));
        ASSERT_EQ(0u, db().addComponent(PDB::UniqId(kTarget), "RemoteTargetT", 1, 0, 0, 0));
        // Clears the recorded debug breaks, so a test can count just its own.
        hlib_test::resetHooks();
    }
    // Runs before the fixture's members are destroyed, so the database is gone before the lock it
    // was given.
    void TearDown() override { (void)PDB::destroyPDB(kDb); }

    static PDB::IParameterDB& db() { return PDB::gPDBCollection[kDb]; }
    // Uses the class's own postfix table, so the enum values mean the same arrays here as in the
    // code under test.
    static PDB::AddressId setup(uint32 k) {
        return db().getAddressId(PDB::UniqId(0),
                                 (std::string("Remote/Setup/") + List::m_AddressPostFix[k]).c_str());
    }
    // An ASSERT macro needs a function returning void, and a failure leaves only this helper; the
    // calling test carries on.
    static void put(uint32 k, uint32 x, const HVariant& v) {
        ASSERT_EQ(0u, db().setVariant(setup(k), x, 0, v, 0));
    }
    static void putText(uint32 k, uint32 x, const std::string& text) {
        ASSERT_FALSE(HLIB_FAILED(db().setString(setup(k), x, 0, text.c_str(), 0)));
    }
    // One item of the setup as the database holds it.
    static void putItem(uint32 x, const std::string& alias, const std::string& function,
                        const std::string& address, uint32 px = 0, uint32 py = 0) {
        putText(List::ALIAS, x, alias);
        putText(List::FUNCTION, x, function);
        putText(List::PARAMETER_ADDRESS, x, address);
        // Min and Max are not written here, so they keep their default of 0 unless a test sets
        // them with put.
        ASSERT_FALSE(HLIB_FAILED(db().setUInt32(setup(List::PARAMETER_X), x, 0, px, 0)));
        ASSERT_FALSE(HLIB_FAILED(db().setUInt32(setup(List::PARAMETER_Y), x, 0, py, 0)));
    }
    // Gives "RemoteTest/23/Level", the three-part form that setParameterAddress takes apart.
    static std::string level() { return std::string(kDbName) + "/" + std::to_string(kTarget) + "/Level"; }
    // The class looks parameters up by component index, not by uniq id, so the id 23 has to be
    // translated first.
    static uint32 targetComponent() { return db().getComponentIndex(PDB::UniqId(kTarget)); }
    static uint32 levelIndex() { return db().getAddressIndex(PDB::UniqId(kTarget), "Level"); }

    PDB::ReadWriteMutex m_lock;
    List m_list;
};

// With nothing written, each function text is neither "Parameter" nor "Meter", so every item takes
// the clearing branch of refreshSetupCache. An index beyond the items also has type 0.
TEST_F(RemoteSetupList, EmptySetupReadsAsClearedItems) {
    ASSERT_EQ(0u, m_list.initialize(kDbName, "Remote/Setup"));
    EXPECT_EQ(kItems, m_list.numOfSetupList());
    for (uint32 i = 0; i < kItems; ++i)
        EXPECT_EQ(0u, m_list.getTypeByIndex(i)) << i;
    EXPECT_EQ(0u, m_list.getTypeByIndex(kItems));
    EXPECT_EQ(List::kNoIndex, m_list.getIndexFromTag(""));
}

TEST_F(RemoteSetupList, MeterItemIsFoundByTagAndAddress) {
    putItem(3, "vu", "Meter", "Meter/Out/Level");
    ASSERT_EQ(0u, m_list.initialize(kDbName, "Remote/Setup"));
    EXPECT_EQ(2u, m_list.getTypeByIndex(3));
    // Starts at a value that is no item number, so the checks show that findMeter writes index on
    // a hit and sets it to 0 on a miss.
    uint32 index = 99;
    EXPECT_TRUE(m_list.findMeter(index, "Meter/Out/Level"));
    EXPECT_EQ(3u, index);
    // The text lacks only its last letter: a meter address has to match in full.
    EXPECT_FALSE(m_list.findMeter(index, "Meter/Out/Leve"));
    EXPECT_EQ(0u, index);
    std::string meter;
    EXPECT_EQ(0u, m_list.getDirectMeterAddressByIndex(meter, 3));
    EXPECT_EQ("Meter/Out/Level", meter);
    EXPECT_EQ(3u, m_list.getIndexFromTag("vu"));
    EXPECT_EQ(List::kNoIndex, m_list.getIndexFromTag("VU"));

    // A meter item has no parameter: the outputs are zeroed and the answer is a failure.
    PDB::AddressId address = db().getAddressId(PDB::UniqId(kTarget), "Level");
    // Non-zero start values make the zeroing of the outputs visible.
    uint32 x = 7, y = 7;
    HVariant min(5), max(6);
    EXPECT_EQ(E_FAIL, m_list.getDirectParamAddressByIndex(address, x, y, min, max, 3));
    EXPECT_TRUE(address.address().empty());
    EXPECT_EQ(0u, x);
    EXPECT_EQ(0u, y);
    EXPECT_TRUE(min == HVariant(0) && max == HVariant(0));
    // Beyond the items: min and max become invalid.
    EXPECT_EQ(E_FAIL, m_list.getDirectParamAddressByIndex(address, x, y, min, max, kItems));
    EXPECT_FALSE(min.isValid() || max.isValid());
    // Item 0 was never filled, so it is not a meter item, and the call must also empty the text
    // left from item 3.
    EXPECT_EQ(E_FAIL, m_list.getDirectMeterAddressByIndex(meter, 0));
    EXPECT_TRUE(meter.empty());
}

TEST_F(RemoteSetupList, ParameterItemWithAnyXIsFoundForItsYOnly) {
    putItem(2, "fader", "Parameter", level(), List::kAny, 2);
    ASSERT_EQ(0u, m_list.initialize(kDbName, "Remote/Setup"));
    EXPECT_EQ(1u, m_list.getTypeByIndex(2));
    // The item has any x and y = 2, so the first three cases match whatever x is asked for, and
    // the last two fail on y alone.
    const struct {
        uint32 x, y;
        bool found;
    } cases[] = {{0, 2, true}, {3, 2, true}, {List::kAny, 2, true}, {1, 3, false}, {0, 0, false}};
    for (const auto& c : cases) {
        uint32 index = 77;
        EXPECT_EQ(c.found, m_list.findParameter(index, db(), targetComponent(), levelIndex(), c.x, c.y))
            << c.x << "," << c.y;
        // A miss must overwrite the 77 with 0; a hit gives item 2.
        EXPECT_EQ(c.found ? 2u : 0u, index);
    }
    // Another parameter of the same component is not this item's.
    uint32 index = 0;
    EXPECT_FALSE(m_list.findParameter(index, db(), targetComponent(), levelIndex() + 1, 0, 2));

    // Min and max left empty in the setup take the parameter's own range.
    PDB::AddressId address;
    uint32 x = 0, y = 0;
    HVariant min, max;
    ASSERT_EQ(0u, m_list.getDirectParamAddressByIndex(address, x, y, min, max, 2));
    EXPECT_EQ("Level", address.address());
    EXPECT_EQ(PDB::UniqId(kTarget).value(), address.uniqId().value());
    // The wildcard comes back as stored; it is not turned into a real element.
    EXPECT_EQ(List::kAny, x);
    EXPECT_EQ(2u, y);
}

TEST_F(RemoteSetupList, MissingRangeTakesTheParametersOwn) {
    // Hides the fixture's put, which resolves names under "Remote/Setup" only. This one takes the
    // full address, as the bare setup needs.
    const auto put = [](const char* name, uint32 x, const std::string& text) {
        ASSERT_EQ(0u, db().setString(db().getAddressId(PDB::UniqId(0), name), x, 0, text.c_str(), 0));
    };
    put("Remote/Bare/Function", 1, "Parameter");
    put("Remote/Bare/Parameter/Address", 1, level());
    // The bare setup has no Min and Max arrays, so those two variants stay invalid during the read
    // and the item takes -60 and 10 from "Level".
    ASSERT_EQ(0u, m_list.initialize(kDbName, "Remote/Bare"));
    ASSERT_EQ(2u, m_list.numOfSetupList());
    PDB::AddressId address;
    uint32 x = 0, y = 0;
    HVariant min, max;
    ASSERT_EQ(0u, m_list.getDirectParamAddressByIndex(address, x, y, min, max, 1));
    EXPECT_TRUE(min == HVariant(-60)) << min.toInt32();
    EXPECT_TRUE(max == HVariant(10)) << max.toInt32();
}

// -20 and 5 differ from the parameter's own -60 and 10 as well as from the array default 0, so a
// pass can only come from the values put here.
TEST_F(RemoteSetupList, RangeGivenInTheSetupIsKept) {
    putItem(1, "a", "Parameter", level(), 1, 1);
    put(List::PARAMETER_MIN, 1, HVariant(-20));
    put(List::PARAMETER_MAX, 1, HVariant(5));
    ASSERT_EQ(0u, m_list.initialize(kDbName, "Remote/Setup"));
    PDB::AddressId address;
    uint32 x = 0, y = 0;
    HVariant min, max;
    ASSERT_EQ(0u, m_list.getDirectParamAddressByIndex(address, x, y, min, max, 1));
    EXPECT_TRUE(min == HVariant(-20));
    EXPECT_TRUE(max == HVariant(5));
}

TEST_F(RemoteSetupList, UnknownFunctionClearsTheItemAndItsEntries) {
    putItem(4, "m", "Meter", "Meter/A");
    putItem(5, "p", "Parameter", level(), 0, 0);
    ASSERT_EQ(0u, m_list.initialize(kDbName, "Remote/Setup"));
    uint32 index = 0;
    ASSERT_TRUE(m_list.findMeter(index, "Meter/A"));
    ASSERT_TRUE(m_list.findParameter(index, db(), targetComponent(), levelIndex(), 0, 0));

    // One item of each kind loses its function, so the entries of both the meter and the parameter
    // map are covered.
    for (uint32 x : {4u, 5u}) {
        putText(List::FUNCTION, x, "parameter"); // letter case counts
        ASSERT_EQ(0u, m_list.refreshSetupCache(x));
        EXPECT_EQ(0u, m_list.getTypeByIndex(x));
    }
    EXPECT_FALSE(m_list.findMeter(index, "Meter/A"));
    EXPECT_FALSE(m_list.findParameter(index, db(), targetComponent(), levelIndex(), 0, 0));
    // The aliases are still in the database. Each refresh indexes its alias again before clearing
    // the item, so this shows that the clearing removes that entry too.
    EXPECT_EQ(List::kNoIndex, m_list.getIndexFromTag("m"));
    EXPECT_EQ(List::kNoIndex, m_list.getIndexFromTag("p"));
    EXPECT_EQ(E_FAIL, m_list.refreshSetupCache(kItems));
}

TEST_F(RemoteSetupList, ChangeOfOneSetupElementRefreshesThatItemOnly) {
    putItem(5, "five", "Parameter", level(), 0, 0);
    putItem(6, "six", "Parameter", level(), 1, 0);
    ASSERT_EQ(0u, m_list.initialize(kDbName, "Remote/Setup"));
    // Both elements change in the database, but only item 5 is reported as changed, so item 6 must
    // keep what initialize read.
    put(List::PARAMETER_MIN, 5, HVariant(-7));
    put(List::PARAMETER_MIN, 6, HVariant(-7));
    const PDB::AddressId min = setup(List::PARAMETER_MIN);
    // onFoundChangedParameter skips setup addresses that are not cached, so without this the next
    // call could pass without refreshing anything.
    ASSERT_TRUE(min.isCached());
    ASSERT_EQ(0u, m_list.onFoundChangedParameter(db(), min.componentIndex(), min.addressIndex(), 5, 0));

    PDB::AddressId address;
    uint32 x = 0, y = 0;
    HVariant lo, hi;
    ASSERT_EQ(0u, m_list.getDirectParamAddressByIndex(address, x, y, lo, hi, 5));
    EXPECT_TRUE(lo == HVariant(-7));
    ASSERT_EQ(0u, m_list.getDirectParamAddressByIndex(address, x, y, lo, hi, 6));
    // 0 is the array default that initialize read; -7 would mean that the refresh went beyond the
    // reported item.
    EXPECT_TRUE(lo == HVariant(0)) << "item 6 was read again";

    // A change of a parameter that is not a setup array refreshes nothing.
    ASSERT_EQ(0u, m_list.onFoundChangedParameter(db(), targetComponent(), levelIndex(), 6, 0));
    ASSERT_EQ(0u, m_list.getDirectParamAddressByIndex(address, x, y, lo, hi, 6));
    EXPECT_TRUE(lo == HVariant(0));
}

TEST_F(RemoteSetupList, InitializeRefusesMissingSetups) {
    // An unknown database and an unknown prefix end the same way: the alias array has size 0,
    // which causes one debug break each.
    EXPECT_EQ(E_FAIL, m_list.initialize("NoSuchDatabase", "Remote/Setup"));
    EXPECT_EQ(E_FAIL, m_list.initialize(kDbName, "Remote/Other"));
    // Counted before the two null calls, since those break as well.
    EXPECT_EQ(2u, hlib_test::debugBreaks().size());
    EXPECT_EQ(E_FAIL, m_list.initialize(nullptr, "Remote/Setup"));
    EXPECT_EQ(E_FAIL, m_list.initialize(kDbName, nullptr));
    EXPECT_EQ(0u, m_list.numOfSetupList());
}

// Address texts that cannot name a parameter leave the item as it was.
TEST_F(RemoteSetupList, MalformedAddressTextsLeaveTheItem) {
    putItem(0, "keep", "Parameter", level(), 2, 1);
    ASSERT_EQ(0u, m_list.initialize(kDbName, "Remote/Setup"));
    const std::string prefix = std::string(kDbName) + "/";
    // In order: only one slash, no text, an unknown database, then ids with a letter, a minus,
    // nothing at all, a blank and a plus. The last two are numeric but too large: eleven digits
    // fail on length, and 4294967296 is one above the 32-bit maximum.
    const std::string cases[] = {"Setup/1",
                                 "",
                                 "NoSuchDatabase/23/Level",
                                 prefix + "12x/Level",
                                 prefix + "-1/Level",
                                 prefix + "/Level",
                                 prefix + " 23/Level",
                                 prefix + "+23/Level",
                                 prefix + "99999999999/Level",
                                 prefix + "4294967296/Level"};
    for (const std::string& text : cases) {
        SCOPED_TRACE(text);
        // The alias and position offered here differ from the stored ones, so a partly applied
        // change would show in the checks below.
        EXPECT_EQ(E_FAIL, m_list.setParameterAddress(0, "new", text.c_str(), 0, 0, HVariant(), HVariant()));
        PDB::AddressId address;
        uint32 x = 0, y = 0;
        HVariant min, max;
        ASSERT_EQ(0u, m_list.getDirectParamAddressByIndex(address, x, y, min, max, 0));
        EXPECT_EQ("Level", address.address());
        EXPECT_EQ(2u, x);
        EXPECT_EQ(1u, y);
        EXPECT_EQ(0u, m_list.getIndexFromTag("keep"));
    }
    // The largest uniq id still parses.
    EXPECT_EQ(0u, m_list.setParameterAddress(0, "new", (prefix + "4294967295/Level").c_str(), 0, 0,
                                             HVariant(), HVariant()));
    // kItems is the first number beyond the last item, and both setters refuse it even with an
    // otherwise usable address.
    EXPECT_EQ(E_FAIL, m_list.setParameterAddress(kItems, "x", level().c_str(), 0, 0, HVariant(), HVariant()));
    EXPECT_EQ(E_FAIL, m_list.setMeterAddress(kItems, "x", "M"));
}

// An item that turns from parameter to meter keeps its parameter entry.
TEST_F(RemoteSetupList, ParameterTurnedMeterIsStillFoundByItsFormerAddress) {
    putItem(1, "p", "Parameter", level(), 0, 0);
    ASSERT_EQ(0u, m_list.initialize(kDbName, "Remote/Setup"));
    putItem(1, "p", "Meter", "Meter/B");
    // The refresh goes through setMeterAddress, which replaces only the entry in the meter map.
    ASSERT_EQ(0u, m_list.refreshSetupCache(1));
    EXPECT_EQ(2u, m_list.getTypeByIndex(1));
    uint32 index = 0;
    // The match needs the old entry and the old position: setMeterAddress leaves x and y of the
    // item at 0, so (0, 0) still fits.
    EXPECT_TRUE(m_list.findParameter(index, db(), targetComponent(), levelIndex(), 0, 0));
    EXPECT_EQ(1u, index);
    EXPECT_TRUE(m_list.findMeter(index, "Meter/B"));
}

// Equal addresses only: items on two parameters each find their own.
TEST_F(RemoteSetupList, ParameterIndexSeparatesAddresses) {
    putItem(0, "l", "Parameter", level(), 0, 0);
    // Same component and same position (0, 0) as item 0, so only the address part can tell the two
    // items apart.
    putItem(7, "o", "Parameter", std::string(kDbName) + "/" + std::to_string(kTarget) + "/Other", 0, 0);
    ASSERT_EQ(0u, m_list.initialize(kDbName, "Remote/Setup"));
    const uint32 other = db().getAddressIndex(PDB::UniqId(kTarget), "Other");
    uint32 index = 0;
    EXPECT_TRUE(m_list.findParameter(index, db(), targetComponent(), levelIndex(), 0, 0));
    EXPECT_EQ(0u, index);
    EXPECT_TRUE(m_list.findParameter(index, db(), targetComponent(), other, 0, 0));
    // 7 is the last item, which also shows that the read covers the whole width of the arrays.
    EXPECT_EQ(7u, index);
    EXPECT_EQ(7u, m_list.getIndexFromTag("o"));
}

} // namespace
