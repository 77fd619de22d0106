// The shipped descriptor files, checked as JSON documents: every key the database reader takes
// must be present with its type and a value it can convert, since the reader silently defaults a
// mistyped key and stops at the first numeric text it cannot convert.
#include "descriptor_Expected.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstdint>
#include <filesystem>
#include <map>
#include <ostream>
#include <set>
#include <string>
#include <vector>

namespace DESCRIPTOR_TEST {
// Failures name the file, not the row's bytes.
void PrintTo(const ExpectedDescriptor& d, std::ostream* os) { *os << d.fileName; }
}  // namespace DESCRIPTOR_TEST

using namespace DESCRIPTOR_TEST;
using json = nlohmann::json;

namespace {

// A whole text of decimal digits, with a leading minus sign when signed; nothing else.
bool readDecimal(const json& value, bool isSigned, int64_t& out) {
    if (!value.is_string()) {
        return false;
    }
    const std::string& s = value.get_ref<const std::string&>();
    size_t i = (isSigned && !s.empty() && s[0] == '-') ? 1 : 0;
    if (i == s.size() || s.size() - i > 10) {
        return false;
    }
    int64_t v = 0;
    for (; i < s.size(); ++i) {
        if (s[i] < '0' || s[i] > '9') {
            return false;
        }
        v = v * 10 + (s[i] - '0');
    }
    out = s[0] == '-' ? -v : v;
    return true;
}

struct Range {
    bool isSigned;
    int64_t lo;
    int64_t hi;
};

// The values an element of each numeric type can hold; false for texts and binaries.
bool numericRange(uint8_t type, Range& r) {
    switch (type) {
        case UINT8: r = {false, 0, 0xFF}; return true;
        case UINT16: r = {false, 0, 0xFFFF}; return true;
        case UINT32: r = {false, 0, 0xFFFFFFFFll}; return true;
        case SINT8: r = {true, -0x80, 0x7F}; return true;
        case SINT16: r = {true, -0x8000, 0x7FFF}; return true;
        case SINT32: r = {true, -0x80000000ll, 0x7FFFFFFF}; return true;
        case BOOL: r = {false, 0, 1}; return true;
        default: return false;
    }
}

const std::set<std::string> kComponentKeys = {"name", "majorVer", "minorVer", "minX",     "minY",      "maxX",
                                              "maxY", "commentX", "commentY", "parameters"};
const std::set<std::string> kElementKeys = {"strAddress", "type", "patternX", "patternY", "commentX", "commentY",
                                            "min",        "max",  "def",      "nominal",  "step",     "scaling",
                                            "unit",       "kind", "defUI"};

class Descriptor : public ::testing::TestWithParam<ExpectedDescriptor> {
protected:
    void SetUp() override {
        std::string text;
        ASSERT_TRUE(readDescriptor(GetParam().fileName, text)) << descriptorFolder() << "/" << GetParam().fileName;
        m_doc = json::parse(text, nullptr, false);
        ASSERT_FALSE(m_doc.is_discarded()) << GetParam().fileName << " is not JSON";
        ASSERT_TRUE(m_doc.is_object());
        ASSERT_TRUE(m_doc.contains("component") && m_doc["component"].is_object());
        m_component = m_doc["component"];
        ASSERT_TRUE(m_component.contains("parameters") && m_component["parameters"].is_array());
    }

    const json& parameters() const { return m_component["parameters"]; }

    json m_doc;
    json m_component;
};

TEST(DescriptorFolder, HoldsExactlyTheFilesOfTheFactoryTable) {
    std::set<std::string> expected;
    uint32_t id = 0;
    for (const ExpectedDescriptor& d : expectedDescriptors()) {
        EXPECT_EQ(d.pdbId, id++);
        EXPECT_EQ(d.fileName, d.name + "_" + std::to_string(d.version) + ".json");
        expected.insert(d.fileName);
    }
    EXPECT_EQ(expected.size(), 10u);

    std::set<std::string> found;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(descriptorFolder(), ec)) {
        if (entry.path().extension() == ".json") {
            found.insert(entry.path().filename().string());
        }
    }
    ASSERT_FALSE(ec) << descriptorFolder() << ": " << ec.message();
    EXPECT_EQ(found, expected);
}

// "name" and "majorVer" must match the factory row, or the database finds no type; the device
// components are added with sizes 0, so their ranges are 1..1.
TEST_P(Descriptor, ComponentMatchesItsFactoryRow) {
    const ExpectedDescriptor& row = GetParam();
    for (const auto& [key, value] : m_component.items()) {
        EXPECT_TRUE(kComponentKeys.count(key)) << "unknown component key " << key;
    }
    ASSERT_TRUE(m_component.contains("name") && m_component["name"].is_string());
    EXPECT_EQ(m_component["name"].get<std::string>(), row.name);
    ASSERT_TRUE(m_component.contains("majorVer") && m_component["majorVer"].is_number_unsigned());
    EXPECT_EQ(m_component["majorVer"].get<uint32_t>(), row.version);
    for (const char* key : {"minX", "minY", "maxX", "maxY"}) {
        ASSERT_TRUE(m_component.contains(key) && m_component[key].is_number_unsigned()) << key;
        EXPECT_EQ(m_component[key].get<uint32_t>(), 1u) << key;
    }
}

// Every element must be added whole: a missing or mistyped value would fall back to a default,
// and an empty or non-numeric numeric text would end the reading and drop every later address.
TEST_P(Descriptor, EveryElementIsComplete) {
    std::set<std::string> names;
    for (size_t i = 0; i < parameters().size(); ++i) {
        const json& e = parameters()[i];
        ASSERT_TRUE(e.is_object()) << "element " << i;
        SCOPED_TRACE(e.dump());
        for (const auto& [key, value] : e.items()) {
            EXPECT_TRUE(kElementKeys.count(key)) << "unknown or unwanted key " << key;
        }
        ASSERT_TRUE(e.contains("strAddress") && e["strAddress"].is_string());
        const std::string name = e["strAddress"].get<std::string>();
        EXPECT_FALSE(name.empty());
        EXPECT_TRUE(names.insert(name).second) << "second definition of " << name;

        ASSERT_TRUE(e.contains("type") && e["type"].is_string());
        const uint8_t type = typeCodeOf(e["type"].get<std::string>());
        ASSERT_NE(type, 0) << "unknown type";

        // Plain counts: a scaled pattern would follow the component's size of 1 and hide the count.
        int64_t count = 0;
        ASSERT_TRUE(e.contains("patternX") && readDecimal(e["patternX"], false, count));
        EXPECT_GE(count, 1);
        EXPECT_LE(count, 0xFFFF);
        ASSERT_TRUE(e.contains("patternY") && readDecimal(e["patternY"], false, count));
        EXPECT_EQ(count, 1);

        if (e.contains("kind")) {
            EXPECT_EQ(e["kind"], "");
        }
        Range range{};
        if (numericRange(type, range)) {
            int64_t lo = 0, hi = 0, def = 0;
            ASSERT_TRUE(e.contains("min") && readDecimal(e["min"], range.isSigned, lo));
            ASSERT_TRUE(e.contains("max") && readDecimal(e["max"], range.isSigned, hi));
            ASSERT_TRUE(e.contains("def") && readDecimal(e["def"], range.isSigned, def));
            EXPECT_LE(range.lo, lo);
            EXPECT_LE(lo, def);
            EXPECT_LE(def, hi);
            EXPECT_LE(hi, range.hi);
            if (e.contains("step")) {
                int64_t step = 0;
                EXPECT_TRUE(readDecimal(e["step"], range.isSigned, step));
            }
            if (e.contains("nominal") && e["nominal"] != "") {
                int64_t nominal = 0;
                EXPECT_TRUE(readDecimal(e["nominal"], range.isSigned, nominal));
            }
        } else {
            ASSERT_TRUE(type == STRING || type == BINARY) << "float elements are not expected here";
            int64_t size = 0;
            ASSERT_TRUE(e.contains("max") && readDecimal(e["max"], false, size));
            EXPECT_GE(size, 1);
            if (type == STRING) {
                ASSERT_TRUE(e.contains("def") && e["def"].is_string());
                EXPECT_LE(e["def"].get<std::string>().size(), static_cast<size_t>(size)) << "default cut";
            } else {
                EXPECT_FALSE(e.contains("def")) << "a binary default is never read";
            }
        }
        // Without "attr" every address is recallable, non-volatile, syncable and leaves the edit
        // flag alone; backups restore only non-volatile parameters.
        EXPECT_FALSE(e.contains("attr"));
    }
}

// Every address the rest of the system looks up is there, with its type, X count and item size,
// and nothing else is.
TEST_P(Descriptor, AddressesAreThoseTheDeviceUses) {
    struct Seen {
        uint8_t type;
        uint32_t numX;
        uint32_t itemSize;
    };
    std::map<std::string, Seen> seen;
    for (const json& e : parameters()) {
        if (!e.is_object() || !e.contains("strAddress") || !e["strAddress"].is_string() || !e.contains("type") ||
            !e["type"].is_string()) {
            ADD_FAILURE() << "incomplete element " << e.dump();
            continue;
        }
        Seen s{typeCodeOf(e["type"].get<std::string>()), 0, 0};
        int64_t v = 0;
        if (e.contains("patternX") && readDecimal(e["patternX"], false, v)) {
            s.numX = static_cast<uint32_t>(v);
        }
        if ((s.type & 0x0F) != 0) {
            s.itemSize = s.type & 0x0F;
        } else if (e.contains("max") && readDecimal(e["max"], false, v)) {
            s.itemSize = static_cast<uint32_t>(v);
        }
        seen[e["strAddress"].get<std::string>()] = s;
    }
    std::set<std::string> expectedNames;
    for (const ExpectedAddress& a : GetParam().addresses) {
        expectedNames.insert(a.name);
        auto it = seen.find(a.name);
        if (it == seen.end()) {
            ADD_FAILURE() << "missing " << a.name;
            continue;
        }
        EXPECT_EQ(it->second.type, a.type) << a.name;
        EXPECT_EQ(it->second.numX, a.numX) << a.name;
        EXPECT_EQ(it->second.itemSize, a.itemSize) << a.name;
    }
    for (const auto& [name, s] : seen) {
        EXPECT_TRUE(expectedNames.count(name)) << "not expected: " << name;
    }
    EXPECT_EQ(parameters().size(), GetParam().addresses.size());
}

INSTANTIATE_TEST_SUITE_P(Files, Descriptor, ::testing::ValuesIn(expectedDescriptors()),
                         [](const ::testing::TestParamInfo<ExpectedDescriptor>& info) { return info.param.name; });

class DescriptorSet : public ::testing::Test {
protected:
    void SetUp() override {
        for (const ExpectedDescriptor& d : expectedDescriptors()) {
            std::string text;
            ASSERT_TRUE(readDescriptor(d.fileName, text)) << d.fileName;
            json doc = json::parse(text, nullptr, false);
            ASSERT_FALSE(doc.is_discarded()) << d.fileName;
            for (const json& e : doc["component"]["parameters"]) {
                m_elements[d.name][e["strAddress"].get<std::string>()] = e;
            }
        }
    }

    const json& element(const std::string& db, const std::string& address) {
        static const json kNone;
        auto d = m_elements.find(db);
        if (d == m_elements.end()) {
            return kNone;
        }
        auto a = d->second.find(address);
        return a == d->second.end() ? kNone : a->second;
    }

    std::map<std::string, std::map<std::string, json>> m_elements;
};

// Start-up copies these from "Setup" and "DLocalSetup" into "Status" element by element, and the
// clock and daylight-saving requests write both: the two sides must agree, or a copy is cut or
// clamped.
TEST_F(DescriptorSet, CopiedAddressesHaveTheSameShapeOnBothSides) {
    std::vector<std::pair<std::string, std::string>> copies;
    for (const char* a : {"DeviceName", "ExtComponent/Name", "ExtComponent/ID", "ExtComponent/UserLabel"}) {
        copies.emplace_back("Setup", a);
    }
    std::vector<std::string> local = {"UnitID"};
    for (const char* port : {"KRVControlPort", "DeviceControlPort", "DanteControlPort"}) {
        for (const char* s : {"IPSetting", "StaticIPAddress", "SubnetMask", "Gateway", "DNSServer", "GatewayAuto"}) {
            local.push_back(std::string("Network/") + port + "/" + s);
        }
    }
    for (const char* a : {"Clock/NTP/On", "Clock/NTP/Type", "Clock/NTP/HostAddress", "Clock/NTP/IPAddress",
                          "Clock/TimeZone", "Clock/CityName", "DST/Enable", "DST/Type", "DST/StartMonth",
                          "DST/StartDay", "DST/StartDayOfWeek", "DST/StartWeek", "DST/StartHour", "DST/StartMinute",
                          "DST/EndMonth", "DST/EndDay", "DST/EndDayOfWeek", "DST/EndWeek", "DST/EndHour",
                          "DST/EndMinute", "DST/OffsetHour", "DST/OffsetMinute"}) {
        local.push_back(a);
    }
    EXPECT_EQ(local.size(), 41u);
    for (const std::string& a : local) {
        copies.emplace_back("DLocalSetup", a);
    }
    for (const auto& [from, address] : copies) {
        const json& src = element(from, address);
        const json& dst = element("Status", address);
        ASSERT_TRUE(src.is_object()) << from << " " << address;
        ASSERT_TRUE(dst.is_object()) << "Status " << address;
        for (const char* key : {"type", "patternX", "patternY", "min", "max", "def"}) {
            EXPECT_EQ(src.value(key, json()), dst.value(key, json())) << address << " " << key;
        }
    }
}

// Defaults other parts of the device act on before anything is written.
TEST_F(DescriptorSet, DefaultsTheDeviceReliesOn) {
    struct Case {
        const char* db;
        const char* address;
        const char* def;
    };
    const Case cases[] = {
        {"Profile", "Specification/ProductName", "KRVa"},  // the build's model
        {"Profile", "Specification/ProtocolVersion", "0"},  // non-zero makes a unit link refuse
        {"Profile", "Specification/CompilerVersion", "1"},
        {"Profile", "Specification/SyncVersion", "4"},
        {"VDLocalSetup", "Specification/SyncVersion", "4"},
        {"Profile", "Specification/SessionKey", ""},
        {"DLocalSetup", "AdminLockLevel", "Unlocked"},
        {"DLocalSetup", "UnitID", "1"},
        {"DLocalSetup", "Network/KRVControlPort/IPSetting", "U"},
        {"DLocalSetup", "Network/DeviceControlPort/IPSetting", "D"},
        {"DLocalSetup", "Network/DanteControlPort/IPSetting", "D"},
        {"Setup", "Config/DesiredFs", "48000"},
        {"Status", "CommSession/ClientType", ""},  // no "Editor" registered: standalone
        {"Status", "DeviceBusyFlag", "0"},
        // A port's trigger mode is its input type + 1: program changes recall on the rising edge,
        // control changes drive a continuous value.
        {"Setup", "GPIInput/InputType", "0"},
        {"Setup", "MIDI/ProgramChange/InputType", "2"},
        {"Setup", "MIDI/ControlChange/InputType", "4"},
        {"Setup", "GPIInput/Function", ""},  // an empty port
        // Program changes are event outputs; control changes level outputs, sent when set up.
        {"Setup", "MIDI/ProgramChange/OutputType", "2"},
        {"Setup", "MIDI/ControlChange/OutputType", "0"},
        {"Setup", "GPIOutput/Function", ""},
    };
    for (const Case& c : cases) {
        const json& e = element(c.db, c.address);
        ASSERT_TRUE(e.is_object()) << c.db << " " << c.address;
        EXPECT_EQ(e.value("def", json()), c.def) << c.db << " " << c.address;
    }
    // No built-in administrator PIN.
    EXPECT_FALSE(element("DLocalSetup", "AdminPin").contains("def"));
}

}  // namespace
