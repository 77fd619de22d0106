// Discovered units into the component's parameters, the connected unit's components and
// sessions, the target device, and the unit and component names.
#include "common_BasaltHSDPListener.h"
#include "oak_OakPDB.h"
#include "oak_OakTargetDevice.h"
#include "oak_VelumDatabase.h"
#include "pdb_ComponentInfoParserJSON.h"
#include "pdb_ComponentInfoRepository.h"
#include "pdb_Mutex.h"
#include "pdb_ParameterDBCollection.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace oak_test;

constexpr uint32 kFail = 0x80000000u;
// The id differs from the component's position, which is 1, so code that mixes up the two reads
// the wrong component and fails here.
constexpr uint32 kId = 7;

// After the U the text is read as strtoul does in base 16: spaces, a sign and 0x are taken, and
// reading stops at the first other character, so U00Bxyz gives 11 and U-01 wraps to 0xFFFFFFFF. A
// result of 0 is refused, as is U0A, although xU0A, one character longer, gives 10.
TEST(UnitIdFromHostName, MarkerFirstOrSecondThenHexadecimal) {
    struct Case {
        char const* host;
        uint32 result;
        uint32 unitId;
    } const cases[] = {
        {"U00A", 0, 10},          {"xU0A", 0, 10},          {"U0x0A", 0, 10},        {"U-01", 0, 0xFFFFFFFFu},
        {"U1FF", 0, 511},         {"U 0B", 0, 11},          {"U00Bxyz", 0, 11},      {"U0A", kFail, 0},
        {"U000", kFail, 0},       {"xyU0A", kFail, 0},      {"u00A", kFail, 0},      {"UZZ9", kFail, 0},
        {"", kFail, 0},           {"abcdef", kFail, 0},
    };
    for (auto const& c : cases) {
        uint32 id = 0;
        EXPECT_EQ(OAK::convertHostNameToUnitID(id, c.host), c.result) << c.host;
        // After a refusal the output is not compared, so callers should go by the result.
        if (c.result == 0) {
            EXPECT_EQ(id, c.unitId) << c.host;
        }
    }
}

// The whole name has to match: another case, an added space or a shorter name is refused, and null
// is answered with false.
TEST(ModelTest, ExactlyTheHostingModels) {
    EXPECT_TRUE(OAK::isVelumDevice("KRVa"));
    EXPECT_TRUE(OAK::isVelumDevice("KRVb"));
    for (char const* other : {"krva", "KRVa ", "KRV", "KRVc", "", " KRVb"}) {
        EXPECT_FALSE(OAK::isVelumDevice(other)) << '"' << other << '"';
    }
    EXPECT_FALSE(OAK::isVelumDevice(nullptr));
}

// A name has exactly three fields separated by colons, the last one being X, an x and Y. The
// fourth number is not in the text but comes with the size: 64x32 gives 8, 128x64 gives 16 and
// 32x18 gives 4.
TEST(ComponentNames, FieldsAndSizes) {
    struct Case {
        char const* name;
        uint32 result;
        uint32 version, x, y, z;
    } const cases[] = {
        {"Velum:1:64x32", 0, 1, 64, 32, 8},
        {"Velum:2:128x64", 0, 2, 128, 64, 16},
        {"Velum:v:32x18", 0, 0, 32, 18, 4},           // no number reads 0
        {"Velum:1:64x32:extra", kFail, 0, 0, 0, 0},    // four fields
        {"Velum:1", kFail, 0, 0, 0, 0},
        {"Velum:1:64", kFail, 0, 0, 0, 0},
        {"Velum:1:64x32x2", kFail, 0, 0, 0, 0},
        {"Velum:1:99999999999x32", kFail, 0, 0, 0, 0}, // outside 32 bits
        {"Velum:99999999999:64x32", kFail, 0, 0, 0, 0},
    };
    for (auto const& c : cases) {
        // The four outputs are compared only after success, so this test says nothing about what
        // they hold after a refusal.
        uint32 v = 0xEE, x = 0xEE, y = 0xEE, z = 0xEE;
        EXPECT_EQ(OAK::toChNums(c.name, v, x, y, z), c.result) << c.name;
        if (c.result == 0) {
            EXPECT_EQ(std::vector<uint32>({v, x, y, z}), std::vector<uint32>({c.version, c.x, c.y, c.z})) << c.name;
        }
    }
}

// X is stored before Y is read, so a failed call can leave the pair half changed: 64xq returns the
// failure code with x at 64 and y still at the marker 0xEE. A caller must go by the result and not
// by a changed x.
TEST(ComponentNames, TextFormKeepsXWhenYIsBad) {
    struct Case {
        char const* name;
        uint32 result;
        uint32 x, y;
    } const cases[] = {
        {"Velum:1:64x32", 0, 64, 32},
        {"a:b:c:7x9", kFail, 0xEE, 0xEE},      // after the second colon: "c:7" has no leading number
        {"Velum:1:64xq", kFail, 64, 0xEE},      // X stored, Y bad
        {"Velum:1:64x99999999999", kFail, 64, 0xEE},
        {"Velum:1:99999999999x3", kFail, 0xEE, 0xEE},
        {"Velum:1:64", kFail, 0xEE, 0xEE},
        {"Velum:64x32", kFail, 0xEE, 0xEE},
    };
    for (auto const& c : cases) {
        uint32 x = 0xEE, y = 0xEE;
        EXPECT_EQ(OAK::getChNum(c.name, x, y), c.result) << c.name;
        EXPECT_EQ(x, c.x) << c.name;
        EXPECT_EQ(y, c.y) << c.name;
    }
}

// Discovery records as the discovery service hands them out.
std::vector<_HSDP_HOST_INFO> gHosts;

// Builds one record with the address 10.1.2.last. The texts are packed one after another as extra
// info, and their order matters: the second is taken as the product and the third as the host
// name.
_HSDP_HOST_INFO host(char const* service, std::vector<std::string> const& texts, uint8 last) {
    _HSDP_HOST_INFO h;
    // Zero bytes everywhere first, so that the name and data arrays have nothing random behind the
    // copied part.
    std::memset(&h, 0, sizeof h);
    h.role = 1;
    h.addr.family = NETC_AF_INET;
    uint8 const a[4] = {10, 1, 2, last};
    std::memcpy(h.addr.addr, a, 4);
    h.nameLength = static_cast<uint8>(std::strlen(service));
    std::memcpy(h.name, service, h.nameLength);
    std::vector<uint8> data;
    for (auto const& t : texts) {
        (void)BASALT::BasaltHSDPAbstract::addExInfo(data, t);
    }
    // The copy takes the full length, so the texts passed in must be short enough together for the
    // record's data array.
    h.dataLength = static_cast<uint16>(data.size());
    std::memcpy(h.data, data.data(), data.size());
    return h;
}

// A record under the service name that the device search accepts. The same product under "_other"
// is passed over in the test below.
_HSDP_HOST_INFO unit(char const* product, char const* hostName, uint8 last) {
    return host("_hpa-scp", {"X", product, hostName}, last);
}

// The entries are matched to the table's members by position, so their order must follow its
// declaration. The last two serve the records in gHosts; the others just report success. Where a
// value is handed out, the comma expression stores it first and then returns 0.
BASALT::HSDPFunctions const kFakeDiscovery = {
    [] { return 0u; },
    [] { return 0u; },
    [](HSDP_CALLBACK) { return 0u; },
    [](int* handle, _T_HSDP_NETWORK_SETUP_PROPERTY const*) { return *handle = 1, 0u; },
    [](int) { return 0u; },
    [](int, uint8) { return 0u; },
    [](uint32* count) { return *count = static_cast<uint32>(gHosts.size()), 0u; },
    [](uint32 index, _HSDP_HOST_INFO* info) {
        // An index past the end is refused, as the list can be shorter than a caller expects.
        if (index >= gHosts.size()) {
            return 0x80000000u;
        }
        *info = gHosts[index];
        return 0u;
    },
};

// Replaces the discovery functions, which are shared by the whole program, for the length of one
// test.
class DiscoveredUnits : public ::testing::Test {
protected:
    void SetUp() override {
        gHosts.clear();
        BASALT::BasaltHSDPAbstract::setFunctions(kFakeDiscovery);
    }
    void TearDown() override {
        gHosts.clear();
        // The real table has to come back, or tests that run later in the same program would still
        // read gHosts.
        BASALT::BasaltHSDPAbstract::setFunctions(BASALT::BasaltHSDPAbstract::realFunctions());
    }
};

// A hosting unit with a bad host name is left out of the list, and the result is that of the last
// hosting record. So a bad name followed by a good unit gives 0, but followed by another model it
// still fails. The list can hold usable entries when the call fails, as in the second case.
TEST_F(DiscoveredUnits, HostingModelsInOrderTheLastHostingRecordDecides) {
    struct Case {
        char const* what;
        std::vector<_HSDP_HOST_INFO> hosts;
        uint32 result;
        std::vector<std::string> ips;
        std::vector<uint32> unitIds;
    } const cases[] = {
        {"none", {}, 0, {}, {}},
        {"mixed products and services",
         {unit("KRVa", "U00B", 1), unit("Other", "U001", 2), host("_other", {"X", "KRVb", "U002"}, 3),
          unit("KRVb", "xU0C", 4)},
         0,
         {"10.1.2.1", "10.1.2.4"},
         {11, 12}},
        {"a bad host name last", {unit("KRVa", "U00B", 1), unit("KRVb", "U000", 2)}, kFail, {"10.1.2.1"}, {11}},
        {"a bad host name, then a good one", {unit("KRVa", "bad", 1), unit("KRVb", "U002", 2)}, 0, {"10.1.2.2"},
         {2}},
        {"a bad name followed only by other models", {unit("KRVa", "bad", 1), unit("Other", "U002", 2)}, kFail,
         {},
         {}},
    };
    for (auto const& c : cases) {
        gHosts = c.hosts;
        std::vector<OAK::DiscoveredDevice> list;
        EXPECT_EQ(OAK::getDiscoveredDevices(list), c.result) << c.what;
        std::vector<std::string> ips;
        std::vector<uint32> ids;
        for (auto const& d : list) {
            ips.push_back(d.ipAddress);
            ids.push_back(d.unitId);
            EXPECT_TRUE(OAK::isVelumDevice(d.modelName.c_str())) << c.what;
        }
        EXPECT_EQ(ips, c.ips) << c.what;
        EXPECT_EQ(ids, c.unitIds) << c.what;
    }
}

TEST_F(DiscoveredUnits, AtMost254) {
    // The last address byte wraps after 255, so later records repeat addresses. The list is full
    // before that, and a full list is no error.
    for (uint32 i = 0; i < 300; ++i) {
        gHosts.push_back(unit("KRVa", "U001", static_cast<uint8>(i)));
    }
    std::vector<OAK::DiscoveredDevice> list;
    EXPECT_EQ(OAK::getDiscoveredDevices(list), 0u);
    EXPECT_EQ(list.size(), 254u);
}

// The object component at id 7 (the second one, position 1), and a connected unit's Status database.
class TargetDevice : public VelumDatabase {
protected:
    // The base set-up brings the first component; this adds the second one and checks that it sits
    // at position 1. The connected unit is played by a second database, number 1 in the
    // collection, with a component of its own at id 0.
    void SetUp() override {
        VelumDatabase::SetUp();
        ASSERT_EQ(0u, db().addComponent(PDB::UniqId(kId), "Velum", 1, 128, 64, 0));
        ASSERT_EQ(1u, db().getComponentIndex(PDB::UniqId(kId)));
        ASSERT_EQ(0u, PDB::createPDB(1, "Status", &m_statusLock, 0));
        PDB::ComponentInfo const info = PDB::parseComponentInfoJSON(statusJSON().c_str());
        // A slip in the JSON text would show here as a wrong number of addresses, before a test
        // fails for a less clear reason.
        ASSERT_EQ(4u, info.addressNum());
        ASSERT_EQ(0u, status().addComponent(PDB::UniqId(0), info));
    }
    void TearDown() override {
        (void)PDB::destroyPDB(1);
        VelumDatabase::TearDown();
    }

    // Describes the parts of a unit's status that the tests fill: 12 component slots with name,
    // label and id, and 8 session slots with the client type. The slot counts are the patternX
    // values, and the loops that fill them must agree.
    static std::string statusJSON() {
        return "{\"component\": {\"name\": \"StatusT\", \"majorVer\": 1, \"minX\": 1, \"minY\": 1, \"maxX\": 1, "
               "\"maxY\": 1, \"parameters\": ["
               "{\"strAddress\": \"ExtComponent/Name\", \"type\": \"STRING\", \"patternX\": \"12\", "
               "\"patternY\": \"1\", \"max\": \"32\", \"def\": \"\"},"
               "{\"strAddress\": \"ExtComponent/UserLabel\", \"type\": \"STRING\", \"patternX\": \"12\", "
               "\"patternY\": \"1\", \"max\": \"32\", \"def\": \"\"},"
               "{\"strAddress\": \"ExtComponent/ID\", \"type\": \"UINT32\", \"patternX\": \"12\", "
               "\"patternY\": \"1\", \"min\": \"0\", \"max\": \"4294967295\", \"def\": \"0\"},"
               "{\"strAddress\": \"CommSession/ClientType\", \"type\": \"STRING\", \"patternX\": \"8\", "
               "\"patternY\": \"1\", \"max\": \"16\", \"def\": \"\"}]}}";
    }
    // Looked up on each call, since the database exists only between SetUp and TearDown.
    static PDB::IParameterDB& status() { return PDB::gPDBCollection[1]; }

    void setStatus(char const* address, uint32 x, HVariant const& v) {
        ASSERT_EQ(0u, status().setVariant(status().getAddressId(PDB::UniqId(0), address), x, 0, v, 1)) << address;
    }
    // Writes all 12 slots and blanks those behind the given list. Otherwise a shorter list would
    // leave components of an earlier case in place.
    void setUnitComponents(std::vector<OAK::SelectedDeviceComponent> const& components) {
        for (uint32 x = 0; x < 12; ++x) {
            OAK::SelectedDeviceComponent const c = x < components.size() ? components[x] : OAK::SelectedDeviceComponent{};
            setStatus("ExtComponent/Name", x, HVariant(c.componentName));
            setStatus("ExtComponent/UserLabel", x, HVariant(c.userLabel));
            setStatus("ExtComponent/ID", x, HVariant(c.componentId));
        }
    }
    // Reads from the component at id 7 in the main database, where the functions under test write.
    // Values of the unit are set through setStatus.
    static HVariant at(char const* address, uint32 x = 0) {
        HVariant v;
        (void)db().getVariant(v, db().getAddressId(PDB::UniqId(kId), address), x, 0, nullptr, 0);
        return v;
    }

    // Handed to createPDB by address, so it has to outlive that database. TearDown destroys the
    // database while this member still exists.
    PDB::ReadWriteMutex m_statusLock;
};

std::vector<OAK::DiscoveredDevice> devices(uint32 n, char const* prefix) {
    std::vector<OAK::DiscoveredDevice> out;
    for (uint32 i = 0; i < n; ++i) {
        out.push_back({i % 2 == 0 ? "KRVa" : "KRVb", std::string(prefix) + std::to_string(i), i + 1});
    }
    return out;
}

// Writing a list replaces as many elements as it has and sets the count; elements behind it keep
// their old values. After three devices and then one, element 0 is new and element 2 still reads
// 10.0.0.2. Readers therefore have to stop at DeviceNum.
TEST_F(TargetDevice, ShorterListKeepsOldElementsManualGoesTo254) {
    EXPECT_EQ(OAK::setDiscoveredDevicesToPDB(kId, devices(3, "10.0.0.")), 0u);
    EXPECT_EQ(OAK::setDiscoveredDevicesToPDB(kId, devices(1, "10.9.9.")), 0u);
    EXPECT_EQ(at("Discovery/DiscoveredDevices/DeviceNum").toUInt32(), 1u);
    EXPECT_EQ(at("Discovery/DiscoveredDevices/IPAddress", 0).toStdString(), "10.9.9.0");
    EXPECT_EQ(at("Discovery/DiscoveredDevices/IPAddress", 2).toStdString(), "10.0.0.2");
    EXPECT_EQ(at("Discovery/DiscoveredDevices/DeviceName", 1).toStdString(), "KRVb");
    EXPECT_EQ(at("Discovery/DiscoveredDevices/UnitID", 2).toUInt32(), 3u);

    EXPECT_EQ(OAK::setDiscoveredDeviceByManualIPToPDB(kId, {"KRVb", "192.0.2.7", 44}), 0u);
    // The device entered by hand has a fixed slot behind the 254 discovered ones, which use 0 to
    // 253.
    EXPECT_EQ(at("Discovery/DiscoveredDevices/IPAddress", 254).toStdString(), "192.0.2.7");
    EXPECT_EQ(at("Discovery/DiscoveredDevices/UnitID", 254).toUInt32(), 44u);
    EXPECT_EQ(at("Discovery/DiscoveredDevices/DeviceNum").toUInt32(), 1u) << "the manual slot is not counted";

    // An empty list just sets the count to 0; element 0 keeps its address.
    EXPECT_EQ(OAK::setDiscoveredDevicesToPDB(kId, {}), 0u);
    EXPECT_EQ(at("Discovery/DiscoveredDevices/DeviceNum").toUInt32(), 0u);
    EXPECT_EQ(at("Discovery/DiscoveredDevices/IPAddress", 0).toStdString(), "10.9.9.0");
}

// The number is compared with the current count, so the limit moves with each new list: after five
// devices 4 is valid and 5 is not, although old elements are still stored there.
TEST_F(TargetDevice, ValidDeviceNumbersAreBelowTheCount) {
    EXPECT_EQ(OAK::isValidDiscoveredDeviceNo(kId, 0), kFail) << "nothing discovered";
    EXPECT_EQ(OAK::setDiscoveredDevicesToPDB(kId, devices(254, "10.0.1.")), 0u);
    EXPECT_EQ(at("Discovery/DiscoveredDevices/DeviceNum").toUInt32(), 254u);
    EXPECT_EQ(OAK::setDiscoveredDeviceByManualIPToPDB(kId, {"KRVa", "192.0.2.1", 1}), 0u);
    EXPECT_EQ(OAK::isValidDiscoveredDeviceNo(kId, 253), 0u);
    // The slot is filled by hand just above, but it lies outside the count and so is no valid
    // number.
    EXPECT_EQ(OAK::isValidDiscoveredDeviceNo(kId, 254), kFail);
    EXPECT_EQ(OAK::setDiscoveredDevicesToPDB(kId, devices(5, "10.0.2.")), 0u);
    EXPECT_EQ(OAK::isValidDiscoveredDeviceNo(kId, 4), 0u);
    EXPECT_EQ(OAK::isValidDiscoveredDeviceNo(kId, 5), kFail);
    EXPECT_EQ(OAK::isValidDiscoveredDeviceNo(99, 0), kFail) << "no such component";
}

TEST_F(TargetDevice, TwelveUnitComponentsFillTenElementsAndFail) {
    std::vector<OAK::SelectedDeviceComponent> twelve;
    for (uint32 i = 0; i < 12; ++i) {
        twelve.push_back({"Velum:1:64x32", "Label" + std::to_string(i), 100 + i});
    }
    // An empty name marks a free slot even when label and id are set.
    twelve[3].componentName.clear();  // no component there
    setUnitComponents(twelve);
    std::vector<OAK::SelectedDeviceComponent> read;
    EXPECT_EQ(OAK::getSelectedDeviceComponents(read), 0u);
    ASSERT_EQ(read.size(), 11u);
    // The free slot is left out and the rest move up, so index 3 in the list is slot 4 of the
    // unit.
    EXPECT_EQ(read[3].userLabel, "Label4");
    EXPECT_EQ(read[3].componentId, 104u);

    // Eleven entries meet ten elements, so the call reports a failure. It still stores the first
    // ten and the remaining values such as the user name and the number of editors, so a failure
    // does not mean that nothing was written.
    uint32 const r = OAK::setSelectedDeviceComponentsToPDB(kId, read, -1, "Stage Left", 2);
    EXPECT_TRUE(HLIB_FAILED(r)) << std::hex << r;
    // Element 9 holds Label10 because the gap at slot 3 moved the later entries by one.
    EXPECT_EQ(at("Discovery/SelectedDevice/ComponentUserName", 9).toStdString(), "Label10");
    EXPECT_EQ(at("Discovery/SelectedDevice/ComponentID", 0).toUInt32(), 100u);
    EXPECT_EQ(at("Discovery/SelectedDevice/IsCompatible").toInt32(), -1);
    EXPECT_EQ(at("Discovery/SelectedDevice/DeviceUserName").toStdString(), "Stage Left");
    EXPECT_EQ(at("Discovery/SelectedDevice/ConnectedEditorNum").toUInt32(), 2u);

    read.resize(2);
    EXPECT_EQ(OAK::setSelectedDeviceComponentsToPDB(kId, read, 0, "", 0), 0u);
    EXPECT_EQ(at("Discovery/SelectedDevice/ComponentNum").toUInt32(), 2u);

    std::string name, label;
    // Searches the unit's slots by component id, not by position. Id 103 belongs to the slot
    // without a name and is not found.
    EXPECT_EQ(OAK::getComponenInfo(105, name, label), 0u);
    EXPECT_EQ(label, "Label5");
    EXPECT_EQ(OAK::getComponenInfo(103, name, label), kFail) << "the nameless one is no component";
}

// Reads the components from the status database and stores them under id 7 in one call. The
// compatibility, the name and the number of editors are passed in by the caller and stored as
// given.
TEST_F(TargetDevice, UpdateSelectedDeviceWritesTheUnitsComponents) {
    setUnitComponents({{"Velum:1:64x32", "Main", 7}, {"Velum:1:32x16", "Side", 9}});
    EXPECT_EQ(OAK::updateSelectedDevice(kId, 1, "Unit A", 3), 0u);
    EXPECT_EQ(at("Discovery/SelectedDevice/ComponentNum").toUInt32(), 2u);
    EXPECT_EQ(at("Discovery/SelectedDevice/ComponentName", 1).toStdString(), "Velum:1:32x16");
    EXPECT_EQ(at("Discovery/SelectedDevice/IsCompatible").toInt32(), 1);
}

// The component at id 7 sits at position 1 and has version 1: its id is turned into its position.
TEST_F(TargetDevice, CompatibilityOfTheComponentAtId7) {
    // The local version 1 is compared with the unit's: equal gives 0, a newer unit -1, an older
    // one 1. With no component, or a name that cannot be read, the answer is also 0, so 0 does not
    // prove that a matching component was found. "Velum:2" lacks the size field, and its 2 is
    // therefore not used.
    struct Case {
        std::vector<OAK::SelectedDeviceComponent> unit;
        int32 compatible;
    } const cases[] = {
        {{{"Velum:1:64x32", "", 1}}, 0},
        {{{"Velum:2:64x32", "", 1}}, -1},
        {{{"Velum:0:64x32", "", 1}}, 1},
        {{}, 0},
        {{{"Velum:2", "", 1}}, 0},  // unreadable remote version
    };
    for (auto const& c : cases) {
        setUnitComponents(c.unit);
        EXPECT_EQ(OAK::getCompatible(kId), c.compatible) << (c.unit.empty() ? "" : c.unit[0].componentName);
    }
    uint32 v = 0xEE;
    EXPECT_EQ(OAK::getLocalVersion(kId, v), 0u);
    EXPECT_EQ(v, 1u);
    // The variable still holds 1 from the call before, so the 0 checked next has really been
    // written.
    EXPECT_EQ(OAK::getLocalVersion(99, v), 0u) << "no component reads version 0";
    EXPECT_EQ(v, 0u);
}

// Client types are compared as whole text, with case and spaces. Eight slots exist; once all of
// them are held by Velum, going online is refused, while seven or fewer allow it.
TEST_F(TargetDevice, EditorSessionsCountExactlyVelum) {
    struct Case {
        std::vector<char const*> sessions;
        uint32 count;
    } const cases[] = {
        {{}, 0},
        {{"Velum", "Velum2", "velum", "Velum "}, 1},
        {{"Velum", "Other", "Velum"}, 2},
        {{"Velum", "Velum", "Velum", "Velum", "Velum", "Velum", "Velum", "Velum"}, 8},
    };
    for (auto const& c : cases) {
        // All eight slots are written for each case, the unused ones with empty text, so sessions
        // of the case before are not counted again.
        for (uint32 x = 0; x < 8; ++x) {
            setStatus("CommSession/ClientType", x, HVariant(std::string(x < c.sessions.size() ? c.sessions[x] : "")));
        }
        EXPECT_EQ(OAK::getConnectedEditorNum(), c.count);
        EXPECT_EQ(OAK::canGoOnline(), c.count < 8);
    }
}

TEST_F(TargetDevice, TheNineTargetValues) {
    // Filled by position, so the order of the values must follow the members of the structure.
    OAK::TargetDeviceInfo const info{"Unit A", "Velum:1:64x32", "Main", 11, 7, 64, 32, 8, "Online"};
    EXPECT_EQ(OAK::setTargetDeviceParameter(kId, info), 0u);
    EXPECT_EQ(at("TargetDevice/DeviceName").toStdString(), "Unit A");
    EXPECT_EQ(at("TargetDevice/ComponentName").toStdString(), "Velum:1:64x32");
    EXPECT_EQ(at("TargetDevice/ComponentUserName").toStdString(), "Main");
    EXPECT_EQ(at("TargetDevice/UnitID").toUInt32(), 11u);
    EXPECT_EQ(at("TargetDevice/ComponentID").toUInt32(), 7u);
    EXPECT_EQ(at("TargetDevice/Specs/OBANum").toUInt32(), 64u);
    EXPECT_EQ(at("TargetDevice/Specs/SpeakerNum").toUInt32(), 32u);
    EXPECT_EQ(at("TargetDevice/Specs/SubwooferNum").toUInt32(), 8u);
    EXPECT_EQ(at("TargetDevice/Status/ModelStatus").toStdString(), "Online");
    // Changes the status alone; the device name written before is checked again to show that the
    // other values stay.
    EXPECT_EQ(OAK::setModelStatus(kId, "LOST"), 0u);
    EXPECT_EQ(at("TargetDevice/Status/ModelStatus").toStdString(), "LOST");
    EXPECT_EQ(at("TargetDevice/DeviceName").toStdString(), "Unit A");
}

// A reader holding the component lock sees the count and the elements of one list.
TEST_F(TargetDevice, CountAndElementsChangeTogether) {
    // Atomic because the writer thread sets it while this thread polls it.
    std::atomic<bool> stop{false};
    std::thread writer([&] {
        for (uint32 round = 0; round < 200; ++round) {
            // The lists alternate between three and five devices with different address prefixes,
            // so the count tells which first address belongs to it.
            uint32 const n = round % 2 == 0 ? 3 : 5;
            (void)OAK::setDiscoveredDevicesToPDB(kId, devices(n, n == 3 ? "10.3." : "10.5."));
        }
        stop = true;
    });
    uint32 checks = 0;
    while (!stop) {
        (void)OAK::pdb_lock();
        // Count and address are read under one hold of the lock. If the writer released it between
        // the elements and the count, a 3 could meet an address that starts with 10.5.
        uint32 const n = at("Discovery/DiscoveredDevices/DeviceNum").toUInt32();
        std::string const first = at("Discovery/DiscoveredDevices/IPAddress", 0).toStdString();
        (void)OAK::pdb_unlock();
        // Before the first list is written the count is 0 and there is no address to compare.
        if (n != 0) {
            EXPECT_EQ(first, (n == 3 ? "10.3.0" : "10.5.0"));
            ++checks;
        }
    }
    writer.join();
    // Reported but not checked: how many reads fall between the writes depends on the scheduling
    // of the threads and may be 0.
    RecordProperty("consistentReads", static_cast<int>(checks));
}

}  // namespace
