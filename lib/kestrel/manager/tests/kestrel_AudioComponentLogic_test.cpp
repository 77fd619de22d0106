// The audio component's logic node and logic accessor, and the value conversions between the
// logic layer and the component interfaces.
#include "kestrel_AudioComponent.h"

#include "hlib_TestHooks.h"
#include "kestrel_LogicControlFunctionBase.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace KESTREL;
using LogicCtrl::LogicPortInfo;

namespace {

// Debug breaks are counted by source file, so breaks raised elsewhere do not disturb the counts in
// these tests.
const char kSource[] = "lib/kestrel/manager/kestrel_AudioComponentLogic";

size_t breaks() {
    size_t n = 0;
    // The comparison adds 1 for a break from the tested source and 0 for others.
    for (const auto& b : hlib_test::debugBreaks()) n += b.file == kSource;
    return n;
}

// Puts type and value into one text, so a single comparison catches a wrong type as well as a
// wrong value: unsigned 12 is "u12" and signed -12 is "s-12". Floats have the six decimals of
// std::to_string, so 1.5 is "f1.500000".
std::string show(const VariantType& v) {
    switch (v.type()) {
    case VariantType::Invalid:
        return "invalid";
    case VariantType::UInt32:
        return "u" + std::to_string(v.toUInt32());
    case VariantType::Int32:
        return "s" + std::to_string(v.toInt32());
    case VariantType::Float:
        return "f" + std::to_string(v.toFloat());
    case VariantType::String:
        return std::string("t") + v.toString();
    default:
        // A type without a letter of its own shows its number, so an unexpected type is readable
        // in the failure message.
        return "type " + std::to_string(v.type());
    }
}

// Uses the same letters as the overload for VariantType, so a value can be followed through a
// conversion in either direction.
std::string show(const HVariant& v) {
    switch (v.getType()) {
    case HVariant::SINT:
        return "s" + std::to_string(v.toInt32());
    case HVariant::UINT:
        return "u" + std::to_string(v.toUInt32());
    case HVariant::FLT:
        return "f" + std::to_string(v.toFloat());
    case HVariant::STR:
        return "t" + v.toStdString();
    case HVariant::INVALID:
        return "invalid";
    default:
        return "binary";
    }
}

// A logic-control function that records what reaches its three hooks.
class RecordingLogic : public LogicControlFunctionBase {
public:
    std::vector<std::string> calls;
    // Returned by receiveMessage and processLogic. A value other than 0 and the error codes shows
    // that the node hands the function's own answer back.
    uint32 answer = 0x1234;
    bool paramForLogic = true;

    const IComponentInfo* getComponentInfo() const override { return nullptr; }
    // The comma expression sets both outputs and then returns its last operand, 0.
    uint32 getLogicControlInfo(uint8& has, uint32& ms) const override { return has = 1, ms = 0, 0; }
    uint32 getLogicInPortNum() const override { return 0; }
    uint32 getLogicOutPortNum() const override { return 0; }
    uint32 getLogicInPortInfo(LogicPortInfo_V1*, uint32) const override { return 0; }
    uint32 getLogicOutPortInfo(LogicPortInfo_V1*, uint32) const override { return 0; }
    uint32 receiveMessage(const char* name, uint32 a, uint32 b, VariantType const& v) override {
        calls.push_back(std::string("message ") + name + " " + std::to_string(a) + " " + std::to_string(b) + " " +
                        show(v));
        return answer;
    }
    bool isParamForLogic(uint32 a, uint32 x, uint32 y) const override {
        // The hook is const but has to record the call. Casting the const away is well defined
        // because the tests create their RecordingLogic objects as non-const.
        const_cast<RecordingLogic*>(this)->calls.push_back("param " + std::to_string(a) + " " + std::to_string(x) +
                                                           " " + std::to_string(y));
        return paramForLogic;
    }
    uint32 processLogic(uint32 now, uint32 state) override {
        calls.push_back("process " + std::to_string(now) + " " + std::to_string(state));
        return answer;
    }
};

// A node whose feeding output and triggers the test decides.
class ScriptedNode : public LogicCtrl::AbstractLogicComponent {
public:
    LogicCtrl::LogicDataType prevType = 0;
    HVariant prevMin, prevMax;
    uint32 prevResolution = 1;
    // Handed back after the outputs have been filled, so a test can combine a failing result with
    // usable port data.
    uint32 prevResult = 0;
    int triggers = 0;

    uint32 getPrevLogicOutputPortInfo(uint32, LogicCtrl::LogicDataType& type, HVariant& min, HVariant& max,
                                      uint32& resolution) override {
        type = prevType;
        min = prevMin;
        max = prevMax;
        resolution = prevResolution;
        return prevResult;
    }
    uint32 triggerLogic() override {
        ++triggers;
        // An unusual value, so the accessor's return can be recognised as coming from the node.
        return 0x77;
    }
};

// Ranged kinds get a range wide enough for the values the tests set: values are clipped into it.
std::vector<LogicPortInfo> ports(std::initializer_list<LogicCtrl::LogicDataType> kinds) {
    std::vector<LogicPortInfo> out;
    for (auto k : kinds) {
        LogicPortInfo p(("p" + std::to_string(out.size())).c_str(), k, "");
        if (k == LogicCtrl::LOGIC_DATA_UNSIGNED) {
            p.min = HVariant(0u);
            p.max = HVariant(100u);
        } else if (k == LogicCtrl::LOGIC_DATA_FLOAT) {
            // This test must come before the signed one. Kinds 3 and 6 are both signed and the
            // float kind, 4, lies between them, so the range check below would give it -100..100.
            p.min = HVariant(-10.0f);
            p.max = HVariant(10.0f);
        } else if (k >= LogicCtrl::LOGIC_DATA_SIGNED && k <= LogicCtrl::LOGIC_DATA_SIGNED_6) {
            p.min = HVariant(-100);
            p.max = HVariant(100);
        }
        out.push_back(p);
    }
    return out;
}

}  // namespace

TEST(LogicNode, HooksReachTheFunctionOnlyWithLogic) {
    RecordingLogic f;
    AudioComponent::LogicComponentImpl disabled;
    // Two ways to have no logic: a function with the enabling flag off, and the flag on with no
    // function. Both nodes initialize without error and must behave alike.
    ASSERT_EQ(disabled.initialize(5, false, {}, {}, 0, &f), 0u);
    AudioComponent::LogicComponentImpl noFunction;
    ASSERT_EQ(noFunction.initialize(6, true, {}, {}, 0, nullptr), 0u);
    for (auto* node : {&disabled, &noFunction}) {
        EXPECT_EQ(node->receiveMessage("m", 1, 2, HVariant(3u)), 0u);
        EXPECT_FALSE(node->isParamForLogic(1, 2, 3));
        EXPECT_EQ(node->processLogic(10, 2), 0u);
        // State 3 makes an enabled node fail further down. Without logic the node answers 0 before
        // the state matters.
        EXPECT_EQ(node->processLogic(10, 3), 0u);
    }
    EXPECT_TRUE(f.calls.empty());

    AudioComponent::LogicComponentImpl node;
    // The id 0xFFFFFFFF is refused with an error code of its own, even though the other arguments
    // are valid.
    EXPECT_EQ(node.initialize(0xFFFFFFFFu, true, {}, {}, 0, &f), 0x80100000u);
    AudioComponent::LogicComponentImpl enabled;
    ASSERT_EQ(enabled.initialize(7, true, ports({1}), ports({2, 8}), 200, &f), 0u);
    EXPECT_EQ(enabled.uniqID(), 7u);
    EXPECT_EQ(enabled.logicOutputPortNum(), 2u);
    EXPECT_EQ(enabled.runInterval(), 200u);
    // Clears earlier breaks, so the count below belongs to the two messages that follow.
    hlib_test::resetHooks();
    EXPECT_EQ(enabled.receiveMessage("ExtControl:GPIInput", 4, 2, HVariant(9u)), 0x1234u);
    // A text has no numeric counterpart. The message is still delivered, with an invalid value in
    // its place, and the failed conversion raises one debug break.
    EXPECT_EQ(enabled.receiveMessage("text", 0, 0, HVariant("abc", 3)), 0x1234u);
    EXPECT_EQ(breaks(), 1u);
    EXPECT_EQ(enabled.receiveMessage("float", 0, 0, HVariant(0.5f)), 0x1234u);
    EXPECT_TRUE(enabled.isParamForLogic(3, 4, 5));
    f.paramForLogic = false;
    EXPECT_FALSE(enabled.isParamForLogic(3, 4, 6));
    // Refused by the node itself: the expected calls hold no entry for this one, while states 0
    // and 2 reach the function.
    EXPECT_EQ(enabled.processLogic(1000, 3), 0x80000000u);
    EXPECT_EQ(enabled.processLogic(1000, 0), 0x1234u);
    EXPECT_EQ(enabled.processLogic(1200, 2), 0x1234u);
    // Checks the order and arguments of everything that reached the function, and by omission that
    // the call with state 3 did not.
    const std::vector<std::string> want = {"message ExtControl:GPIInput 4 2 u9", "message text 0 0 invalid",
                                           "message float 0 0 f0.500000",   "param 3 4 5",
                                           "param 3 4 6",                     "process 1000 0",
                                           "process 1200 2"};
    EXPECT_EQ(f.calls, want);
}

TEST(LogicAccessor, WithoutNodeOrAccessor) {
    // Never initialized, so it has neither a node nor access to a manager. The accessor must
    // answer each call with an error or a neutral value instead of following a null pointer.
    AudioComponent::LogicComponentAccessorAdapter a;
    unsigned int type = 9, norm = 9, res = 9;
    unsigned char dirty = 9;
    VariantType v(16), lo(0), hi(0);
    EXPECT_EQ(a.getLogicInValue(0, type, v, norm, dirty), 0x80000000u);
    EXPECT_EQ(a.getLogicOutValue(0, type, v, norm, dirty), 0x80000000u);
    EXPECT_EQ(a.setLogicOutNormValue(0, 1), 0x80000000u);
    EXPECT_EQ(a.setLogicOutUInt(0, 1), 0x80000000u);
    EXPECT_EQ(a.setLogicOutSInt(0, 1), 0x80000000u);
    EXPECT_EQ(a.setLogicOutFloat(0, 1), 0x80000000u);
    EXPECT_EQ(a.setLogicOutString(0, "x"), 0x80000000u);
    EXPECT_EQ(a.setLogicOutEvent(0), 0x80000000u);
    EXPECT_EQ(a.triggerLogic(), 0x80000000u);
    EXPECT_EQ(a.changeLogicInPortInfo(0, "n", lo, hi, 1), 0x80000000u);
    EXPECT_EQ(a.changeLogicOutPortInfo(0, "n", lo, hi, 1), 0x80000000u);
    EXPECT_EQ(a.getPrevLogicOutPortInfo(0, type, lo, hi, res), 0x80000000u);
    EXPECT_EQ(a.receivePrevLogicData(0), 0x80000000u);

    // Parameters and meters without a manager accessor.
    char text[8];
    unsigned char bytes[8];
    // These getters return the value itself and have no way to report an error, so without access
    // they answer zero. The string and binary readers below return a code and can fail openly.
    EXPECT_EQ(a.getParamUInt32(0, 0, 0), 0u);
    EXPECT_EQ(a.getParamSInt32(0, 0, 0), 0);
    EXPECT_EQ(a.getParamFloat(0, 0, 0), 0.0f);
    EXPECT_EQ(a.getParamBool(0, 0, 0), 0);
    EXPECT_EQ(a.getParamNumX(0), 0u);
    EXPECT_EQ(a.getParamNumY(0), 0u);
    EXPECT_EQ(a.getParamString(0, 0, 0, text, 8), 0x80000000u);
    EXPECT_EQ(a.getParamBinary(0, 0, 0, bytes, 8), 0x80000000u);
    using RangeRead = uint32 (AudioComponent::LogicComponentAccessorAdapter::*)(uint32, VariantType&) const;
    // The five range readers share one signature, so a member-function pointer lets the same
    // checks run over all of them.
    for (RangeRead op : {&AudioComponent::LogicComponentAccessorAdapter::getParamMin,
                         &AudioComponent::LogicComponentAccessorAdapter::getParamMax,
                         &AudioComponent::LogicComponentAccessorAdapter::getParamDefault,
                         &AudioComponent::LogicComponentAccessorAdapter::getParamNominal,
                         &AudioComponent::LogicComponentAccessorAdapter::getParamStep}) {
        // Holds a valid 5 beforehand, which shows that a failed read invalidates the output and
        // does not leave the old value standing.
        VariantType out(0);
        (void)out.setUInt32(5);
        EXPECT_EQ((a.*op)(0, out), 0x80000000u);
        EXPECT_EQ(out.type(), VariantType::Invalid);
    }
    EXPECT_EQ(a.getLevelMeter(0, 0, 0, 0), 0);
    EXPECT_EQ(a.getLevel100Meter(0, 0, 0, 0), 0);
    EXPECT_EQ(a.getHoldLevelMeter(0, 0, 0, 0), 0);
    // The neutral answer of this meter is 254, unlike the 0 of the level meters above.
    EXPECT_EQ(a.getGRMeter(0, 0, 0, 0), 254);
    EXPECT_EQ(a.setParamUInt32(0, 0, 0, 1), 0x80000000u);
    EXPECT_EQ(a.setParamSInt32(0, 0, 0, 1), 0x80000000u);
    EXPECT_EQ(a.setParamFloat(0, 0, 0, 1), 0x80000000u);
    EXPECT_EQ(a.setParamBool(0, 0, 0, 1), 0x80000000u);
    EXPECT_EQ(a.setParamString(0, 0, 0, "x"), 0x80000000u);
    EXPECT_EQ(a.setParamBinary(0, 0, 0, bytes, 1), 0x80000000u);

    unsigned int year = 0, month = 0, day = 0, weekday = 9;
    // Needs neither node nor manager, and accepts null for the fields a caller does not want.
    EXPECT_EQ(a.getLocalDateTime(&year, &month, &day, &weekday, nullptr, nullptr, nullptr), 0u);
    EXPECT_GE(year, 2000u);
    // The weekday started at 9, so a value up to 6 proves that it was written.
    EXPECT_TRUE(month >= 1 && month <= 12 && day >= 1 && day <= 31 && weekday <= 6);
}

TEST(LogicAccessor, PortValuesFromTheNode) {
    ScriptedNode node;
    // Output port i has kind i + 1, so the eight outputs cover kinds 1 to 8 once each.
    ASSERT_EQ(node.initialize(3, ports({8, 1}), ports({1, 2, 3, 4, 5, 6, 7, 8}), 0), 0u);
    AudioComponent::LogicComponentAccessorAdapter a;
    ASSERT_EQ(a.initialize(&node), 0u);
    EXPECT_EQ(a.logicComponent(), &node);

    EXPECT_EQ(a.setLogicOutNormValue(0, 250000), 0u);
    EXPECT_EQ(a.setLogicOutUInt(1, 12), 0u);
    EXPECT_EQ(a.setLogicOutSInt(2, -12), 0u);
    EXPECT_EQ(a.setLogicOutFloat(3, 1.5f), 0u);
    EXPECT_EQ(a.setLogicOutSInt(4, -5), 0u);
    EXPECT_EQ(a.setLogicOutSInt(5, 6), 0u);
    EXPECT_EQ(a.setLogicOutString(6, "txt"), 0u);
    // Events are counted: three of them make the port read 3 below.
    for (int i = 0; i < 3; ++i) EXPECT_EQ(a.setLogicOutEvent(7), 0u);
    // Setting a port past the last one gives 0x80000001, whereas reading such a port gives
    // 0x80000000 further down.
    EXPECT_EQ(a.setLogicOutEvent(8), 0x80000001u);

    struct Case {
        uint32 port;
        uint32 type;
        std::string value;
        uint32 norm;
    };
    // The normalized value is the position in the port's range times 1000000: signed -12 in
    // -100..100 is 88 / 200, so 440000, and float 1.5 in -10..10 is 11.5 / 20, so 575000. Port 4
    // reads -5 back as the unsigned 4294967291, yet its normalized value is that of -5, 95 / 200.
    // A text gives 0, and the port with three events gives 1000000.
    const Case outs[] = {
        {0, 1, "u250000", 250000},    {1, 2, "u12", 120000}, {2, 3, "s-12", 440000}, {3, 4, "f1.500000", 575000},
        {4, 5, "u4294967291", 475000}, {5, 6, "u6", 530000},  {6, 7, "ttxt", 0},      {7, 8, "u3", 1000000},
    };
    for (const auto& c : outs) {
        unsigned int type = 0, norm = 0;
        unsigned char dirty = 0;
        VariantType v(16);
        EXPECT_EQ(a.getLogicOutValue(c.port, type, v, norm, dirty), 0u) << c.port;
        EXPECT_EQ(type, c.type) << c.port;
        EXPECT_EQ(show(v), c.value) << c.port;
        EXPECT_EQ(norm, c.norm) << c.port;
        // Each port was set above, so each reports itself as changed.
        EXPECT_EQ(dirty, 1) << c.port;
    }
    // A port out of range, and an input of no known kind.
    unsigned int type = 9, norm = 9;
    unsigned char dirty = 9;
    VariantType v(16);
    (void)v.setUInt32(4);
    // A failed read still writes all its outputs: the preset 9s and the 4 are replaced by zeros
    // and an invalid value, so a caller never sees stale data.
    EXPECT_EQ(a.getLogicOutValue(8, type, v, norm, dirty), 0x80000000u);
    EXPECT_EQ(type, 0u);
    EXPECT_EQ(v.type(), VariantType::Invalid);
    EXPECT_EQ(norm, 0u);
    EXPECT_EQ(dirty, 0);
    // This input is of kind 8 and has received nothing, so it reads as an unsigned 0.
    EXPECT_EQ(a.getLogicInValue(0, type, v, norm, dirty), 0u);
    EXPECT_EQ(type, 8u);
    EXPECT_EQ(show(v), "u0");

    EXPECT_EQ(a.triggerLogic(), 0x77u);
    // The node has two inputs, so 1 is the last valid index and 2 is refused.
    EXPECT_EQ(a.receivePrevLogicData(1), 0u);
    EXPECT_EQ(a.receivePrevLogicData(2), 0x80000000u);
}

TEST(LogicAccessor, PortDescriptions) {
    ScriptedNode node;
    ASSERT_EQ(node.initialize(3, ports({3, 3}), ports({2}), 0), 0u);
    AudioComponent::LogicComponentAccessorAdapter a;
    ASSERT_EQ(a.initialize(&node), 0u);
    // The two limits have different types on purpose: they must arrive in the port as they were
    // given, not brought to the port's own kind.
    VariantType lo(0), hi(0);
    (void)lo.setInt32(-100);
    (void)hi.setFloat(2.5f);
    // The port's own result; the trigger is counted below.
    EXPECT_EQ(a.changeLogicInPortInfo(1, "Level", lo, hi, 10), 0u);
    // The new name lands in expressionName, not in the port's name.
    EXPECT_EQ(node.logicInputPortInfo(1).expressionName, "Level");
    EXPECT_EQ(show(node.logicInputPortInfo(1).min), "s-100");
    EXPECT_EQ(show(node.logicInputPortInfo(1).max), "f2.500000");
    EXPECT_EQ(node.logicInputPortInfo(1).resolution, 10u);
    EXPECT_EQ(a.changeLogicInPortInfo(2, "Level", lo, hi, 10), 0x80000000u);
    // A null name is accepted and stored as an empty one.
    EXPECT_EQ(a.changeLogicOutPortInfo(0, nullptr, lo, hi, 1), 0u);
    EXPECT_EQ(node.logicOutputPortInfo(0).expressionName, "");
    EXPECT_EQ(a.changeLogicOutPortInfo(1, "x", lo, hi, 1), 0x80000000u);
    // One trigger for each of the two successful changes. The two refused port numbers cause none.
    EXPECT_EQ(node.triggers, 2);

    struct Case {
        LogicCtrl::LogicDataType nodeType;
        uint32 nodeResult;
        uint32 type;
    };
    // Kinds 3 and 8 pass through, while 9 is reported as 0. The last case has the node fail: its
    // result is returned unchanged.
    for (const Case& c : {Case{3, 0, 3}, Case{8, 0, 8}, Case{9, 0, 0}, Case{0, 0x80000001u, 0}}) {
        node.prevType = c.nodeType;
        node.prevMin = HVariant(-7);
        node.prevMax = HVariant(70u);
        node.prevResolution = 100;
        node.prevResult = c.nodeResult;
        unsigned int type = 99, res = 0;
        VariantType min(0), max(0);
        EXPECT_EQ(a.getPrevLogicOutPortInfo(0, type, min, max, res), c.nodeResult) << c.nodeType;
        EXPECT_EQ(type, c.type) << c.nodeType;
        // The range and resolution are handed over in the failing case as well, because these
        // checks hold for all four.
        EXPECT_EQ(show(min), "s-7");
        EXPECT_EQ(show(max), "u70");
        EXPECT_EQ(res, 100u);
    }
    unsigned int type = 0, res = 0;
    VariantType min(0), max(0);
    // The accessor checks the port number itself: the scripted node would have answered
    // 0x80000001, left over from the last case.
    EXPECT_EQ(a.getPrevLogicOutPortInfo(2, type, min, max, res), 0x80000000u);
}

TEST(LogicConversions, NumericValues) {
    hlib_test::resetHooks();
    struct ToComponent {
        HVariant in;
        std::string out;
        size_t breaks;
    };
    // Signed, unsigned and float values keep their type. An invalid value stays invalid without a
    // break, since nothing was lost, but text and bytes become invalid with one break.
    const ToComponent toComponent[] = {
        {HVariant(-3), "s-3", 0},       {HVariant(3u), "u3", 0},    {HVariant(0.25f), "f0.250000", 0},
        {HVariant(), "invalid", 0},     {HVariant("ab", 2), "invalid", 1},
        {HVariant((const unsigned char*)"ab", 2), "invalid", 1},
    };
    for (const auto& c : toComponent) {
        hlib_test::resetHooks();
        // Set to a valid 1 before the conversion, so an output left untouched would show up as
        // "u1".
        VariantType out(8);
        (void)out.setUInt32(1);
        (void)convertNumericValue(out, c.in);
        EXPECT_EQ(show(out), c.out) << c.out;
        EXPECT_EQ(breaks(), c.breaks) << c.out;
    }

    struct ToHost {
        int kind;
        std::string out;
        size_t breaks;
    };
    // In this direction the 32-bit integers and the float have a counterpart. The 64-bit integers,
    // double, text and bytes are turned into an invalid value with one break each, even where the
    // number, such as 7, would have fitted.
    for (const ToHost& c : {ToHost{0, "invalid", 0}, ToHost{1, "u7", 0}, ToHost{2, "invalid", 1},
                            ToHost{3, "s-7", 0}, ToHost{4, "invalid", 1}, ToHost{5, "f0.750000", 0},
                            ToHost{6, "invalid", 1}, ToHost{7, "invalid", 1}, ToHost{8, "invalid", 1}}) {
        // Starts each case from zero breaks, since the expected counts are per case.
        hlib_test::resetHooks();
        VariantType in(8);
        const uint8 bytes[2] = {1, 2};
        switch (c.kind) {
        case 1: (void)in.setUInt32(7); break;
        case 2: (void)in.setUInt64(7); break;
        case 3: (void)in.setInt32(-7); break;
        case 4: (void)in.setInt64(-7); break;
        case 5: (void)in.setFloat(0.75f); break;
        case 6: (void)in.setDouble(0.75); break;
        case 7: (void)in.setString("x"); break;
        case 8: (void)in.setBinary(bytes, 2); break;
        default: (void)in.invalid(); break;
        }
        // Holds a valid 5, so a conversion that wrote nothing would be noticed.
        HVariant out(5u);
        (void)convertNumericValue(out, in);
        EXPECT_EQ(show(out), c.out) << c.kind;
        EXPECT_EQ(breaks(), c.breaks) << c.kind;
    }
}

TEST(LogicConversions, PortInfoTable) {
    std::vector<LogicPortInfo_V1> in;
    in.emplace_back(49, 17);  // left as the host made it
    in.emplace_back(49, 17);
    (void)in[1].name.setString("Trigger In");
    (void)in[1].kindName.setString("Logic:Norm");
    in[1].dataType = 4;
    (void)in[1].min.setFloat(-1.0f);
    (void)in[1].max.setFloat(1.0f);
    in[1].resolution = 1000;
    in.emplace_back(49, 17);
    // An unknown kind with a valid minimum, to show that the two are converted independently.
    in[2].dataType = 9;
    (void)in[2].min.setUInt32(0);
    // Larger than the table to convert, so the size of 3 afterwards proves that old entries are
    // dropped.
    std::vector<LogicPortInfo> out(5);
    EXPECT_EQ(convertLogicPortInfoTable(out, in.data(), 3), 0u);
    ASSERT_EQ(out.size(), 3u);
    EXPECT_EQ(out[0].name, "");
    EXPECT_EQ(out[0].expressionName, "");
    EXPECT_EQ(out[0].type, 0u);
    // Limits the host never set arrive as invalid values, not as zeros.
    EXPECT_FALSE(out[0].min.isValid());
    EXPECT_FALSE(out[0].max.isValid());
    EXPECT_EQ(out[0].resolution, 1u);
    EXPECT_EQ(out[1].name, "Trigger In");
    // The host's kindName ends up in expressionName.
    EXPECT_EQ(out[1].expressionName, "Logic:Norm");
    EXPECT_EQ(out[1].type, 4u);
    EXPECT_EQ(show(out[1].min), "f-1.000000");
    EXPECT_EQ(show(out[1].max), "f1.000000");
    EXPECT_EQ(out[1].resolution, 1000u);
    // Kind 9 is replaced by 0, yet the entry stays in the table and keeps its minimum.
    EXPECT_EQ(out[2].type, 0u);
    EXPECT_EQ(show(out[2].min), "u0");
    // A count of 0 is no error and empties the vector, which still held three entries.
    EXPECT_EQ(convertLogicPortInfoTable(out, in.data(), 0), 0u);
    EXPECT_TRUE(out.empty());
}
