// The component's OSC parameter model against the real object component (id 3) in the
// component database, through the parameter memory service.
#include "hosc_IOscParameterCallback.h"
#include "oak_OakOscParameter.h"
#include "oak_VelumDatabase.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

namespace {

using oak_test::kVelum;

class Recording : public HOSC::IOscParameterCallback {
public:
    uint32 onParameterChanged(uint8 source, uint32 index, uint32 x, uint32 y) override {
        changed.push_back({source, index, x, y});
        return 0;
    }
    uint32 onFoundDirty(uint8 source, uint32 index, uint32 x, uint32 y) override {
        dirty.push_back({source, index, x, y});
        return 0;
    }
    uint32 onFoundDirtyWithTarget(uint8, uint32, uint32, uint32) override { return 0; }
    uint32 onSnapshotChanged(uint8, std::string const&, uint32, SSChangeReason) override { return 0; }
    uint32 onSnapshotChanged(uint8, std::string const&, std::string const&, SSChangeReason) override {
        return 0;
    }

    struct Call {
        uint32 source, index, x, y;
        bool operator==(Call const& o) const {
            return source == o.source && index == o.index && x == o.x && y == o.y;
        }
    };
    std::vector<Call> changed;
    std::vector<Call> dirty;
};

std::vector<HVariant> ints(std::initializer_list<int> v) {
    std::vector<HVariant> out;
    for (int i : v)
        out.emplace_back(i);
    return out;
}
std::vector<HVariant> texts(std::initializer_list<char const*> v) {
    std::vector<HVariant> out;
    for (char const* t : v)
        out.emplace_back(std::string(t));
    return out;
}

class OakOscParameterModel : public oak_test::VelumDatabase {
protected:
    void SetUp() override {
        VelumDatabase::SetUp();
        ASSERT_EQ(model.initialize(&cb), 0u);
    }
    uint32 index(char const* name, uint32 id = kVelum) const {
        uint32 i = 0;
        EXPECT_EQ(model.getIndexFromAddress(i, "PROC:Component/" + std::to_string(id) + "/" + name), 0u)
            << name;
        return i;
    }
    std::vector<HVariant> get(char const* name, uint32 x = 0) const {
        std::vector<HVariant> out;
        EXPECT_EQ(model.getValue(out, 0, index(name), x, 0), 0u) << name;
        return out;
    }
    std::string text(char const* name, uint32 x = 0) const {
        std::vector<HVariant> out;
        EXPECT_EQ(model.getText(out, 0, index(name), x, 0), 0u) << name;
        return out.size() == 1 ? out[0].toStdString() : "(" + std::to_string(out.size()) + " values)";
    }
    int32 storedInt(char const* name, uint32 x = 0) const { return stored(name, x).toInt32(); }

    OAK::OakOscParameter model;
    Recording cb;
};

TEST_F(OakOscParameterModel, AddressesAndIndexes) {
    uint32 i = 7;
    EXPECT_EQ(model.getIndexFromAddress(i, "PROC:Component/3/OBA/Object/Fader/Level"), 0u);
    EXPECT_EQ(i, 0x00030010u);
    EXPECT_EQ(model.getIndexFromAddress(i, "PROC:Component/9/OBA/Object/Fader/Level"), 0u);
    EXPECT_EQ(i, 0x00090010u); // the component is not looked at
    EXPECT_EQ(model.setValue(0, i, 0, 0, ints({-600})), 0x80000005u);
    EXPECT_EQ(model.getIndexFromAddress(i, "PROC:Component/3/OBA/Object/fader/level"), 0x80000005u);
    EXPECT_EQ(i, 0u);
    EXPECT_EQ(model.getIndexFromAddress(i, "PROC:Component/3/"), 0x80000005u);

    std::vector<uint32> group{42};
    EXPECT_EQ(model.getIndexListFromAddress(group, "PROC:Component/3/@LogicalPositionControl"), 0u);
    ASSERT_EQ(group.size(), 18u); // appended to what was there
    for (size_t k = 1; k < group.size(); ++k)
        EXPECT_EQ(group[k] >> 16, 3u);
    EXPECT_EQ(group[1], index("OBA/Object/AuxSend/On"));
    EXPECT_EQ(group[17], index("OBA/Object/SizeV"));
    std::vector<uint32> none;
    EXPECT_EQ(model.getIndexListFromAddress(none, "PROC:Component/3/@LogicalPositionControl/"), 0x80000005u);
    EXPECT_EQ(model.getIndexListFromAddress(none, "PROC:Component/3/OBA/Object/Fader/Level"), 0x80000005u);
    EXPECT_TRUE(none.empty());

    std::string address = "old";
    EXPECT_EQ(model.getAddress(address, 0x000300D1u), 0x80000005u);
    EXPECT_EQ(address, "old");
    EXPECT_EQ(model.getAddress(address, 0x00030000u), 0u);
    EXPECT_EQ(address, "PROC:Component/3/AuxOut/Source");
    EXPECT_EQ(model.getAddressNum(), 209u);
}

TEST_F(OakOscParameterModel, SetAndGetWithTheirResults) {
    uint32 const level = index("OBA/Object/Fader/Level");
    EXPECT_EQ(model.setValue(5, level, 2, 0, ints({-600})), 0u);
    EXPECT_EQ(storedInt("OBA/Object/Fader/Level", 2), -600);
    ASSERT_EQ(cb.changed.size(), 1u);
    EXPECT_EQ(cb.changed[0], (Recording::Call{5, 16, 2, 0})); // the row alone
    EXPECT_EQ(text("OBA/Object/Fader/Level", 2), "-6.00");
    EXPECT_EQ(model.setValue(5, level, 2, 0, ints({2000})), 1u); // clamped: okm
    EXPECT_EQ(storedInt("OBA/Object/Fader/Level", 2), 1000);

    struct Refused {
        char const* what;
        uint32 index;
        uint32 x;
        std::vector<HVariant> values;
        uint32 result;
    } const refused[] = {
        {"x past the objects", level, 128, ints({0}), 0x80000005u},
        {"read-only", index("Scene/Current/EditFlag"), 0, ints({1}), 0x80000009u},
        {"row above the table", 0x000300D1u, 0, ints({0}), 0x80000005u},
        {"unused row 190", 0x000300BEu, 0, ints({0}), 0x80000005u},
        {"unknown component", 0x00090010u, 0, ints({0}), 0x80000005u},
        {"pair parameter with three values", level, 0, ints({1, 2, 3}), 0x80000004u},
    };
    for (auto const& r : refused) {
        EXPECT_EQ(model.setValue(0, r.index, r.x, 0, r.values), r.result) << r.what;
    }
    EXPECT_EQ(cb.changed.size(), 2u); // refusals tell nobody

    // By memory index: the row is found by its index field, the component in the upper bits.
    EXPECT_EQ(model.setValueByMemoryIndex(0, 0x00030010u, 1, 0, ints({-1200})), 0u);
    EXPECT_EQ(storedInt("OBA/Object/Fader/Level", 1), -1200);
    std::vector<HVariant> out;
    EXPECT_EQ(model.getValueByMemoryIndex(out, 0, 0x00030010u, 1, 0), 0u);
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].toInt32(), -1200);
    EXPECT_EQ(model.setValueByMemoryIndex(0, 0x000900D1u, 0, 0, ints({0})), 0x80000005u);
    EXPECT_EQ(model.getValueByMemoryIndex(out, 0, 0x00090010u, 0, 0), 0x80000005u);
}

TEST_F(OakOscParameterModel, RatiosAndSteps) {
    // The level's range is -13801 (minus infinity) to 1000.
    uint32 const level = index("OBA/Object/Fader/Level");
    struct {
        uint32 ratio;
        uint32 resolution;
        int32 stored;
    } const ratios[] = {{50, 101, -6401}, {100, 101, 1000}, {7000, 101, 1000}, {0, 101, -13801}, {5, 1, 0}};
    for (auto const& r : ratios) {
        EXPECT_GE(static_cast<int32>(
                      model.setRatio(0, level, 0, 0, ints({static_cast<int>(r.ratio)}), r.resolution)),
                  0);
        EXPECT_EQ(storedInt("OBA/Object/Fader/Level"), r.stored) << r.ratio << "/" << r.resolution;
    }
    struct {
        int value;
        uint32 resolution;
        int32 ratio;
    } const back[] = {{1000, 101, 100}, {-13801, 101, 0}, {-6401, 101, 50}, {1000, 0, 0}};
    for (auto const& b : back) {
        ASSERT_GE(static_cast<int32>(model.setValue(0, level, 0, 0, ints({b.value}))), 0);
        std::vector<HVariant> out;
        EXPECT_EQ(model.getRatio(out, b.resolution, 0, level, 0, 0), 0u);
        ASSERT_EQ(out.size(), 1u);
        EXPECT_EQ(out[0].toInt32(), b.ratio) << b.value;
    }

    // Steps are hundredths of the range (14801), signed, truncated toward zero; the database
    // clamps what leaves the range.
    ASSERT_EQ(model.setValue(0, level, 0, 0, ints({0})), 0u);
    EXPECT_EQ(model.incDec(0, level, 0, 0, ints({-10}), 0, 0), 0u);
    EXPECT_EQ(storedInt("OBA/Object/Fader/Level"), -1480);
    EXPECT_EQ(model.incDec(0, level, 0, 0, ints({5, 99}), 0, 0), 0u); // cut to one step
    EXPECT_EQ(storedInt("OBA/Object/Fader/Level"), -739);
    EXPECT_EQ(model.incDec(0, level, 0, 0, ints({2147483647}), 0, 0), 1u);
    EXPECT_EQ(storedInt("OBA/Object/Fader/Level"), 1000);
    EXPECT_EQ(model.incDec(0, level, 0, 0, ints({-2147483647 - 1}), 0, 0), 1u);
    EXPECT_EQ(storedInt("OBA/Object/Fader/Level"), -13801);
    EXPECT_EQ(model.incDec(0, level, 0, 0, {}, 0, 0), 0x80000004u);
    EXPECT_EQ(model.incDec(0, index("OBA/Label/Name"), 0, 0, ints({1}), 0, 0), 0x80000002u);
    std::vector<HVariant> none;
    EXPECT_EQ(model.getRatio(none, 101, 0, index("OBA/Label/Name"), 0, 0), 0x80000002u);
    EXPECT_EQ(model.incDec(0, index("OBA/Object/PhysicalPosition"), 0, 0, ints({1}), 0, 0), 0x80000004u);
    EXPECT_EQ(model.setValue(0, index("OBA/Object/PhysicalPosition"), 0, 0, ints({1, 1, 1})), 0x80000003u);
    // Centimetre results of steps, ratios and texts are no metres: refused as the wrong format.
    EXPECT_EQ(model.incDec(0, index("OBA/Object/PhysicalPosition"), 0, 0, ints({1, 1, 1}), 0, 0),
              0x80000003u);
    EXPECT_EQ(model.setRatio(0, index("OBA/Object/PhysicalPosition"), 0, 0, ints({1, 1, 1}), 101),
              0x80000003u);
    EXPECT_EQ(model.setText(0, index("OBA/Object/PhysicalPosition"), 0, 0, texts({"1.25", "0", "0"})),
              0x80000003u);
}

TEST_F(OakOscParameterModel, Texts) {
    EXPECT_EQ(model.setText(0, index("OBA/Object/Fader/On"), 4, 0, texts({"ON"})), 0u);
    EXPECT_EQ(storedInt("OBA/Object/Fader/On", 4), 1);
    EXPECT_EQ(text("OBA/Object/Fader/On", 4), "ON");
    EXPECT_EQ(model.setText(0, index("OBA/Object/Fader/Level"), 4, 0, texts({"-INF"})), 0u);
    EXPECT_EQ(storedInt("OBA/Object/Fader/Level", 4), -13801);
    EXPECT_EQ(text("OBA/Object/Fader/Level", 4), "-INF");
    EXPECT_EQ(model.setText(0, index("OBA/Label/Name"), 4, 0, texts({"Vocal"})), 0u);
    EXPECT_EQ(stored("OBA/Label/Name", 4).toStdString(), "Vocal");
    EXPECT_EQ(text("OBA/Label/Name", 4), "Vocal");
    // A text the rule refuses leaves an invalid value, which is not written.
    EXPECT_EQ(model.setText(0, index("OBA/Object/Fader/On"), 4, 0, texts({"on"})), 0x80000003u);
    EXPECT_EQ(model.setValue(0, index("OBA/Object/Fader/On"), 4, 0, {HVariant()}), 0x80000003u);
    EXPECT_EQ(storedInt("OBA/Object/Fader/On", 4), 1);
    EXPECT_TRUE(cb.changed.size() == 3u);

    ASSERT_EQ(model.setValue(0, index("OBA/Object/Zone"), 4, 0, ints({5})), 0u);
    EXPECT_EQ(text("OBA/Object/Zone", 4), "5");
}

TEST_F(OakOscParameterModel, PositionsTravelInMetres) {
    uint32 const pos = index("OBA/Object/PhysicalPosition");
    std::vector<HVariant> metres{HVariant(1.25f), HVariant(-2.5f), HVariant(0.5f)};
    EXPECT_EQ(model.setValue(0, pos, 6, 0, metres), 0u);
    EXPECT_EQ(stored("OBA/Object/PhysicalPosition@xyz@x", 6).toInt32(), 125);
    EXPECT_EQ(stored("OBA/Object/PhysicalPosition@xyz@y", 6).toInt32(), -250);
    std::vector<HVariant> out = get("OBA/Object/PhysicalPosition", 6);
    ASSERT_EQ(out.size(), 3u);
    EXPECT_FLOAT_EQ(out[0].toFloat(), 1.25f);
    EXPECT_FLOAT_EQ(out[1].toFloat(), -2.5f);
    EXPECT_FLOAT_EQ(out[2].toFloat(), 0.5f);
}

TEST_F(OakOscParameterModel, Attributes) {
    std::vector<HOSC::OscAddressAttrib> attribs;
    EXPECT_EQ(model.getAttrib(attribs, index("Scene/Current/EditFlag")), 0u);
    ASSERT_EQ(attribs.size(), 1u);
    EXPECT_EQ(attribs[0].name, "Scene/Current/EditFlag");
    EXPECT_EQ(attribs[0].access, HOSC::OscAddressAttrib::ACCESS_R);
    EXPECT_EQ(attribs[0].defaultValue.getType(), HVariant::SINT);
    EXPECT_EQ(attribs[0].defaultValue.toInt32(), 0);
    EXPECT_STREQ(attribs[0].unit, "");
    attribs.clear();
    EXPECT_EQ(model.getAttrib(attribs, index("OBA/Object/PhysicalPosition")), 0u);
    ASSERT_EQ(attribs.size(), 3u); // one per element, each from element 0
    EXPECT_EQ(attribs[2].name, "OBA/Object/PhysicalPosition");
    EXPECT_EQ(attribs[2].xNum, 128u);
    EXPECT_EQ(attribs[2].access, HOSC::OscAddressAttrib::ACCESS_RW);
    attribs.clear();
    EXPECT_EQ(model.getAttrib(attribs, index("OBA/Label/Name")), 0u);
    ASSERT_EQ(attribs.size(), 1u);
    EXPECT_EQ(attribs[0].type, HOSC::OscAddressAttrib::TYPE_STRING);
    EXPECT_EQ(model.getAttrib(attribs, 0x000300D1u), 0x80000005u);
    EXPECT_EQ(model.getAttrib(attribs, 0x00090010u), 0x80000005u);
    EXPECT_EQ(model.setAttrib(attribs, index("OBA/Label/Name")), 0x80000002u);
}

TEST_F(OakOscParameterModel, ChangesReachTheServerByParameterIndex) {
    EXPECT_EQ(model.parameterChanged(kVelum, "OBA/Object/PhysicalPosition@xyz@y", 7, 0, 9), 0u);
    ASSERT_EQ(cb.dirty.size(), 1u);
    EXPECT_EQ(cb.dirty[0], (Recording::Call{9, index("OBA/Object/PhysicalPosition"), 7, 0}));
    EXPECT_EQ(model.parameterChanged(kVelum, "OBA/Solo/On_Internal", 0, 0, 9), 0u);
    EXPECT_EQ(model.parameterChanged(kVelum, "No/Such/Name", 0, 0, 9), 0x80000005u);
    EXPECT_EQ(cb.dirty.size(), 1u);
    enterSettingsDirectory("EmitAllHOSCNotify=1\n");
    EXPECT_EQ(model.parameterChanged(kVelum, "OBA/Solo/On_Internal", 0, 0, 9), 0u);
    EXPECT_EQ(cb.dirty.size(), 2u);
}

TEST_F(OakOscParameterModel, ThePinCanBeWrittenButIsNeverRead) {
    uint32 const pin = index("Network/Security/PIN");
    EXPECT_EQ(model.setValue(0, pin, 0, 0, texts({"1234"})), 0u);
    EXPECT_EQ(stored("Network/Security/PIN", 0).toStdString(), "1234");
    EXPECT_EQ(model.setText(0, pin, 0, 0, texts({"4321"})), 0u);
    EXPECT_EQ(stored("Network/Security/PIN", 0).toStdString(), "4321");

    std::vector<HVariant> values{HVariant(7)};
    EXPECT_EQ(model.getValue(values, 0, pin, 0, 0), 0u);
    ASSERT_EQ(values.size(), 2u); // appended after what was there
    EXPECT_EQ(values[1].getType(), HVariant::STR);
    EXPECT_EQ(values[1].toStdString(), "");
    EXPECT_EQ(text("Network/Security/PIN"), "");
    values.clear();
    EXPECT_EQ(model.getValueByMemoryIndex(values, 0, 0x000300A6u, 0, 0), 0u);
    ASSERT_EQ(values.size(), 1u);
    EXPECT_EQ(values[0].toStdString(), "");
    std::vector<HVariant> ratios;
    EXPECT_EQ(model.getRatio(ratios, 101, 0, pin, 0, 0), 0x80000002u);
    EXPECT_TRUE(ratios.empty());
    // Its description stays as it is.
    std::vector<HOSC::OscAddressAttrib> attribs;
    EXPECT_EQ(model.getAttrib(attribs, pin), 0u);
    ASSERT_EQ(attribs.size(), 1u);
    EXPECT_EQ(attribs[0].name, "Network/Security/PIN");
}

TEST_F(OakOscParameterModel, ScenesOfAComponentWithoutScenes) {
    HOSC::OscSnapshotAttrib attrib;
    attrib.title = "old";
    std::string name = "old";
    bool modified = true;
    EXPECT_EQ(model.getSnapshotNum("PROC:Component/0/"), 0u);
    EXPECT_EQ(model.getSnapshotAttrib(attrib, "PROC:Component/0/", 1u), 0x80000004u);
    EXPECT_EQ(model.getSnapshotAttrib(attrib, "PROC:Component/0/", std::string("1")), 0x80000004u);
    EXPECT_EQ(model.getCurrentSnapshot(name, modified, "PROC:Component/0/"), 0x80000004u);
    EXPECT_EQ(model.recallSnapshot(0, "PROC:Component/0/", std::string("1")), 0x80000004u);
    EXPECT_EQ(model.updateSnapshot(0, "PROC:Component/0/", std::string("1")), 0x80000004u);

    EXPECT_EQ(model.getSnapshotNum("PROC:Component/3/"), 0u);
    EXPECT_EQ(model.getSnapshotAttrib(attrib, "PROC:Component/3/", 5u), 0u);
    EXPECT_EQ(attrib.attrib, HOSC::OscSnapshotAttrib::ATTRIB_EMPTY);
    EXPECT_EQ(attrib.title, "");
    EXPECT_EQ(model.getCurrentSnapshot(name, modified, "PROC:Component/3/"), 0u);
    EXPECT_EQ(name, "");
    EXPECT_FALSE(modified);
}

// A value the parameter cannot take as it is would reach the database as 0 (a fader at 0 dB, a
// channel switched off) or be refused there and answered as a change: it is refused, nothing is
// written and nobody is told.
TEST_F(OakOscParameterModel, ValuesOfTheWrongKindAreRefused) {
    float const nan = std::numeric_limits<float>::quiet_NaN();
    unsigned char const blob[4] = {1, 2, 3, 4};
    ASSERT_EQ(model.setValue(0, index("OBA/Object/Fader/Level"), 0, 0, ints({-3000})), 0u);
    ASSERT_EQ(model.setValue(0, index("OBA/Object/Fader/On"), 0, 0, ints({1})), 0u);
    ASSERT_EQ(model.setValue(0, index("OBA/MainFader/Level"), 0, 0, ints({-1200})), 0u);
    ASSERT_EQ(model.setValue(0, index("SpeakerOut/Delay/Time"), 0, 0, ints({1500})), 0u);
    ASSERT_EQ(model.setValue(0, index("OBA/Object/Zone"), 0, 0, ints({3})), 0u);
    ASSERT_EQ(model.setValue(0, index("OBA/Label/Name"), 0, 0, texts({"Vocal"})), 0u);
    std::vector<HVariant> const quarter{HVariant(0.25f), HVariant(0.5f), HVariant(0.75f)};
    ASSERT_EQ(model.setValue(0, index("OBA/Object/LogicalPosition"), 0, 0, quarter), 0u);
    cb.changed.clear();

    struct Row {
        char const* what;
        char const* name;
        bool asText; // through setText instead of setValue
        std::vector<HVariant> values;
    };
    std::vector<Row> const rows = {
        {"float to a level", "OBA/Object/Fader/Level", false, {HVariant(-10.0f)}},
        {"float to a switch", "OBA/Object/Fader/On", false, {HVariant(1.0f)}},
        {"text to a level", "OBA/Object/Fader/Level", false, texts({"-10"})},
        {"blob to a level", "OBA/Object/Fader/Level", false, {HVariant(blob, 4u)}},
        {"number to a name", "OBA/Label/Name", false, ints({5})},
        {"NaN to a position", "OBA/Object/LogicalPosition", false, {HVariant(0.1f), HVariant(nan), HVariant(0.1f)}},
        {"text to a position", "OBA/Object/LogicalPosition", false, {HVariant(0.1f), HVariant(0.1f), HVariant("x")}},
        {"text without a rule to a number", "OBA/Object/Zone", true, texts({"5"})},
        {"level text without a number", "OBA/MainFader/Level", true, texts({"loud"})},
        {"level text of a sign alone", "OBA/MainFader/Level", true, texts({"-"})},
        {"delay text without a number", "SpeakerOut/Delay/Time", true, texts({"soon"})},
    };
    for (Row const& r : rows) {
        uint32 const i = index(r.name);
        std::vector<HVariant> const before = get(r.name);
        uint32 const result = r.asText ? model.setText(0, i, 0, 0, r.values) : model.setValue(0, i, 0, 0, r.values);
        EXPECT_EQ(result, 0x80000003u) << r.what;
        std::vector<HVariant> const after = get(r.name);
        ASSERT_EQ(after.size(), before.size()) << r.what;
        for (size_t k = 0; k < after.size(); ++k)
            EXPECT_TRUE(after[k] == before[k]) << r.what << " element " << k;
    }
    EXPECT_TRUE(cb.changed.empty());

    // What the parameter takes as it is still goes through: a whole number to a float, a pair
    // flag after the elements, a leading number of a text.
    EXPECT_EQ(model.setValue(0, index("OBA/Object/LogicalPosition"), 1, 0, ints({1, 0, 1})), 0u);
    EXPECT_FLOAT_EQ(stored("OBA/Object/LogicalPosition@xyz@x", 1).toFloat(), 1.0f);
    EXPECT_EQ(model.setValue(0, index("OBA/Object/Fader/Level"), 0, 0, {HVariant(-600), HVariant("None")}), 0u);
    EXPECT_EQ(storedInt("OBA/Object/Fader/Level"), -600);
    EXPECT_EQ(model.setText(0, index("OBA/MainFader/Level"), 0, 0, texts({"-6.5dB"})), 0u);
    EXPECT_EQ(storedInt("OBA/MainFader/Level"), -600);
}

// A float parameter's range read as integers is 0..0: ratios and steps work on its real range.
TEST_F(OakOscParameterModel, RatiosAndStepsOfAFloatParameter) {
    uint32 const pos = index("OBA/Object/LogicalPosition"); // 0..1
    auto const at = [&](uint32 e) {
        char const* const names[3] = {"OBA/Object/LogicalPosition@xyz@x", "OBA/Object/LogicalPosition@xyz@y",
                                      "OBA/Object/LogicalPosition@xyz@z"};
        return stored(names[e], 2).toFloat();
    };
    ASSERT_EQ(model.setValue(0, pos, 2, 0, {HVariant(0.5f), HVariant(0.25f), HVariant(1.0f)}), 0u);
    std::vector<HVariant> ratios;
    EXPECT_EQ(model.getRatio(ratios, 101, 0, pos, 2, 0), 0u);
    ASSERT_EQ(ratios.size(), 3u);
    EXPECT_EQ(ratios[0].toInt32(), 50);
    EXPECT_EQ(ratios[1].toInt32(), 25);
    EXPECT_EQ(ratios[2].toInt32(), 100);

    struct {
        std::vector<int> ratios;
        uint32 resolution;
        float x, y, z;
    } const sets[] = {
        {{100, 100, 100}, 101, 1.0f, 1.0f, 1.0f},
        {{0, 50, 7000}, 101, 0.0f, 0.5f, 1.0f},
        {{250, 500, 999}, 1000, 0.25f, 0.5f, 1.0f},
    };
    for (auto const& r : sets) {
        std::vector<HVariant> values;
        for (int v : r.ratios)
            values.emplace_back(static_cast<unsigned>(v));
        EXPECT_EQ(model.setRatio(0, pos, 2, 0, values, r.resolution), 0u);
        EXPECT_NEAR(at(0), r.x, 0.0051f);
        EXPECT_NEAR(at(1), r.y, 0.0051f);
        EXPECT_NEAR(at(2), r.z, 0.0051f);
    }

    // Steps are hundredths of the range; what leaves the range is clamped (and answered okm).
    ASSERT_EQ(model.setValue(0, pos, 2, 0, {HVariant(0.5f), HVariant(0.5f), HVariant(0.5f)}), 0u);
    EXPECT_EQ(model.incDec(0, pos, 2, 0, ints({10, -10, 0}), 0, 0), 0u);
    EXPECT_NEAR(at(0), 0.6f, 0.0051f);
    EXPECT_NEAR(at(1), 0.4f, 0.0051f);
    EXPECT_NEAR(at(2), 0.5f, 0.0051f);
    EXPECT_EQ(model.incDec(0, pos, 2, 0, ints({100, -100, 0}), 0, 0), 1u);
    EXPECT_FLOAT_EQ(at(0), 1.0f);
    EXPECT_FLOAT_EQ(at(1), 0.0f);
    // A step is a whole number: anything else is refused, nothing written.
    EXPECT_EQ(model.incDec(0, pos, 2, 0, {HVariant(0.5f), HVariant(1), HVariant(1)}, 0, 0), 0x80000003u);
    EXPECT_EQ(model.incDec(0, index("OBA/Object/Fader/Level"), 0, 0, texts({"1"}), 0, 0), 0x80000003u);
    EXPECT_FLOAT_EQ(at(0), 1.0f);
}

// A text answer is cut to its length limit at a character boundary, never inside one.
TEST_F(OakOscParameterModel, TextAnswersAreCutBetweenCharacters) {
    std::string name = "a";
    for (int i = 0; i < 20; ++i)
        name += "\xC3\xA9"; // é
    ASSERT_EQ(model.setValue(0, index("OBA/Label/Name"), 5, 0, texts({name.c_str()})), 0u);
    std::string const answer = text("OBA/Label/Name", 5);
    EXPECT_EQ(answer.size(), 31u);
    EXPECT_EQ(name.compare(0, answer.size(), answer), 0);
    EXPECT_EQ(answer.substr(answer.size() - 2), "\xC3\xA9");
    ASSERT_EQ(model.setValue(0, index("OBA/Label/Name"), 5, 0, texts({std::string(40, 'n').c_str()})), 0u);
    EXPECT_EQ(text("OBA/Label/Name", 5), std::string(32, 'n'));
}

} // namespace

// What a write reads before it merges its own elements in: the elements it keeps as a whole read
// gives them, those it replaces in the type a read gives them in; where a read fails, the same
// failure. Each asked twice, so that what the first kept serves the second; and again after a
// resize, which drops what was kept.
TEST_F(OakOscParameterModel, AWriteReadsTheElementsItKeepsAsAWholeReadDoes) {
    ASSERT_EQ(model.setValueByMemoryIndex(0, 0x00030027u, 5, 0, {HVariant(0.75f), HVariant(0.25f), HVariant(0.5f)}),
              0u);
    ASSERT_EQ(model.setValueByMemoryIndex(0, 0x00030009u, 5, 0, texts({"Lead"})), 0u);
    ASSERT_EQ(model.setValueByMemoryIndex(0, 0x00030010u, 5, 0, ints({-600})), 0u);
    struct Row {
        char const* what;
        uint32 packed;
        uint32 x;
        uint32 first;
        uint32 count;
    };
    Row const rows[] = {
        {"logical position, whole", 0x00030027u, 5, 0, 3},
        {"logical x", 0x00030027u, 5, 0, 1},
        {"logical y", 0x00030027u, 5, 1, 1},
        {"logical z", 0x00030027u, 5, 2, 1},
        {"logical x and y", 0x00030027u, 5, 0, 2},
        {"physical position, in metres", 0x00030026u, 5, 0, 3},
        {"physical y", 0x00030026u, 5, 1, 1},
        {"level", 0x00030010u, 5, 0, 1},
        {"on", 0x00030011u, 5, 0, 1},
        {"name", 0x00030009u, 5, 0, 1},
        {"size", 0x00030029u, 5, 0, 1},
        {"past the objects", 0x00030027u, 128, 0, 3},
        {"past the objects, two kept", 0x00030027u, 128, 0, 1},
        {"unknown component", 0x00090027u, 5, 0, 3},
        {"row above the table", 0x000300D1u, 0, 0, 1},
        {"the PIN", 0x000300A6u, 0, 0, 1},
    };
    auto compare = [&](Row const& row) {
        SCOPED_TRACE(row.what);
        for (int pass = 0; pass < 2; ++pass) {
            // Both append after what is there.
            std::vector<HVariant> whole{HVariant(7)};
            std::vector<HVariant> forWrite{HVariant(7)};
            uint32 const r = model.getValueByMemoryIndex(whole, 0, row.packed, row.x, 0);
            ASSERT_EQ(model.getValueForWriteByMemoryIndex(forWrite, 0, row.packed, row.x, 0, row.first, row.count),
                      r);
            if (r != 0) {
                continue;
            }
            ASSERT_EQ(forWrite.size(), whole.size());
            for (size_t k = 0; k < whole.size(); ++k) {
                EXPECT_EQ(forWrite[k].getType(), whole[k].getType()) << k;
                bool const replaced = k >= 1 + row.first && k < 1 + row.first + row.count;
                if (!replaced) {
                    EXPECT_TRUE(forWrite[k] == whole[k]) << k;
                }
            }
        }
    };
    for (Row const& row : rows) {
        compare(row);
    }
    ASSERT_EQ(db().resizeComponent(db().getComponentIndex(PDB::UniqId(kVelum)), 4, 64, true, 255), 0u);
    compare({"object 5 of 4", 0x00030027u, 5, 0, 3});
    compare({"object 4 of 4", 0x00030027u, 3, 0, 1});
}

// A write that fills its own elements into what it read answers, stores and notifies as the
// separate steps do (read for the write, fill, write), whether it takes them in one hold of the
// database or not: filled as asked, refused by the fill (nothing written), a NaN or a whole
// number put into a float element, and every address the read refuses.
TEST_F(OakOscParameterModel, AFilledWriteAnswersAsTheSeparateStepsDo) {
    enum Fill { kPut, kRefuse, kNaN, kWholeNumber };
    struct Row {
        char const* what;
        uint32 packed;
        uint32 x;
        uint32 first;
        uint32 count;
        Fill fill;
    };
    Row const rows[] = {
        {"logical position, whole", 0x00030027u, 5, 0, 3, kPut},
        {"logical x", 0x00030027u, 5, 0, 1, kPut},
        {"logical z", 0x00030027u, 5, 2, 1, kPut},
        {"logical x and y", 0x00030027u, 5, 0, 2, kPut},
        {"logical y, refused after the fill touched it", 0x00030027u, 5, 1, 1, kRefuse},
        {"logical position, a NaN", 0x00030027u, 5, 0, 3, kNaN},
        {"logical x, a whole number", 0x00030027u, 5, 0, 1, kWholeNumber},
        {"physical position, in metres", 0x00030026u, 5, 0, 3, kPut},
        {"physical y, a whole number", 0x00030026u, 5, 1, 1, kWholeNumber},
        {"level", 0x00030010u, 5, 0, 1, kPut},
        {"on", 0x00030011u, 5, 0, 1, kPut},
        {"name", 0x00030009u, 5, 0, 1, kPut},
        {"size", 0x00030029u, 5, 0, 1, kPut},
        {"past the objects", 0x00030027u, 128, 0, 3, kPut},
        {"unknown component", 0x00090027u, 5, 0, 3, kPut},
        {"row above the table", 0x000300D1u, 0, 0, 1, kPut},
        {"the PIN", 0x000300A6u, 0, 0, 1, kPut},
    };
    struct Context {
        Row const* row;
        uint32 calls;
    };
    auto fillOf = [](void* c, std::vector<HVariant>& values) -> uint32 {
        auto& context = *static_cast<Context*>(c);
        Row const& row = *context.row;
        ++context.calls;
        for (uint32 k = row.first; k < row.first + row.count && k < values.size(); ++k) {
            HVariant& v = values[k];
            if (row.fill == kNaN) {
                v = HVariant(std::numeric_limits<float>::quiet_NaN());
            } else if (row.fill == kWholeNumber) {
                v = HVariant(0);
            } else if (v.getType() == HVariant::FLT) {
                v = HVariant(0.125f * static_cast<float>(k + 1));
            } else if (v.getType() == HVariant::STR) {
                v = HVariant(std::string("Filled"));
            } else if (v.getType() == HVariant::SINT) {
                v = HVariant(-300);
            } else {
                v = HVariant(1u);
            }
        }
        return row.fill == kRefuse ? 0x80000000u : 0u;
    };
    ASSERT_EQ(model.setValueByMemoryIndex(0, 0x00030027u, 5, 0, {HVariant(0.75f), HVariant(0.25f), HVariant(0.5f)}),
              0u);
    for (Row const& row : rows) {
        SCOPED_TRACE(row.what);
        std::vector<HVariant> before;
        bool const readable = model.getValueByMemoryIndex(before, 0, row.packed, row.x, 0) == 0;
        struct Outcome {
            uint32 answer;
            size_t notified;
            std::vector<HVariant> after;
        } outcome[2];
        for (int held = 0; held < 2; ++held) {
            Context context{&row, 0};
            OAK::OakOscParameter::ValueFill const fill{fillOf, &context};
            size_t const notified = cb.changed.size();
            std::vector<HVariant> list;
            if (held != 0) {
                outcome[held].answer =
                    model.setValueFilledByMemoryIndex(list, 0, row.packed, row.x, 0, row.first, row.count, fill);
            } else {
                uint32 r = model.getValueForWriteByMemoryIndex(list, 0, row.packed, row.x, 0, row.first, row.count);
                if (!HLIB_FAILED(r)) {
                    uint32 const f = fill.call(fill.context, list);
                    r = f != 0 ? f : model.setValueByMemoryIndex(0, row.packed, row.x, 0, list);
                }
                outcome[held].answer = r;
            }
            EXPECT_LE(context.calls, 1u);
            outcome[held].notified = cb.changed.size() - notified;
            if (readable) {
                EXPECT_EQ(model.getValueByMemoryIndex(outcome[held].after, 0, row.packed, row.x, 0), 0u);
                // Back to where it stood, for the other way to start from the same values.
                ASSERT_EQ(model.setValueByMemoryIndex(0, row.packed, row.x, 0, before), 0u);
            }
        }
        EXPECT_EQ(outcome[1].answer, outcome[0].answer);
        EXPECT_EQ(outcome[1].notified, outcome[0].notified);
        ASSERT_EQ(outcome[1].after.size(), outcome[0].after.size());
        for (size_t k = 0; k < outcome[0].after.size(); ++k) {
            EXPECT_TRUE(outcome[1].after[k] == outcome[0].after[k]) << k;
        }
        if (row.fill == kRefuse || row.fill == kNaN) {
            EXPECT_NE(outcome[1].answer, 0u);
            for (size_t k = 0; k < before.size() && k < outcome[1].after.size(); ++k) {
                EXPECT_TRUE(outcome[1].after[k] == before[k]) << k;
            }
        }
    }
}
