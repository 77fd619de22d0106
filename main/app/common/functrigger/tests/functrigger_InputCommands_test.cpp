// The device's input commands behind their facades: the knob with its ring, the editors, the
// direct values, the knob assignment, lock, mute, emergency, player and snapshot recall, and
// commands that were never set up.
#include "KRVInCmdDeviceMute.h"
#include "KRVInCmdDirectValue.h"
#include "KRVInCmdDirectValueLUXSwitch.h"
#include "KRVInCmdEmergencyIn.h"
#include "KRVInCmdKnobAssignLUXSwitch.h"
#include "KRVInCmdLock.h"
#include "KRVInCmdParameterEdit.h"
#include "KRVInCmdParameterEditLUXKnob.h"
#include "KRVInCmdParameterEditLUXSwitch.h"
#include "KRVInCmdSDPlayPause.h"
#include "KRVInCmdSDPlaySelectPlay.h"
#include "KRVInCmdSnapshotRecall.h"
#include "KRVInputCommandFacadeSetup.h"
#include "functrigger_DeviceFixture.h"
#include "functrigger_InputCommandFacade.h"
#include "functrigger_NullInputCommand.h"
#include "info_BasaltProductInfo.h"
#include "prmset_ParameterSetFacade.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

using namespace functrigger_test;
using FuncTrigger::InputCommandFacade;
using FuncTrigger::TriggerMode;

namespace {

// Writes an input's settings into the parameter database, has a facade build the command from
// them, drives that command through the facade's command list or by direct calls, and checks the
// target value, posted messages, lamps, log lines and debug breaks. Settings have to be written
// before the facade is initialized or the port refreshed, since the command is built from what is
// stored at that moment. Expected knob turns come from a small arithmetic model of the scale kept
// here, not from the commands themselves. Log and break counts add up within a test, so a reset of
// the hooks precedes counts that earlier steps would disturb.
const std::string kKnobSource = "main/app/common/functrigger/KRVInCmdParameterEditLUXKnob";
// Emitted when a knob event fails. KnobTurns requires a count of 0 for it and KnobFailures counts
// one for each failed event, so the text has to match the logged line in full, newline included.
const std::string kKnobFailed = "[E] KRVInCmdParameterEditLUXKnob::onTriggerEvent - Failed.\n";

// The default rule's scale of n positions over low..high: a value's position rounds half up, a
// position's value rounds half away from zero, the last position is high.
uint32 positionOf(int32 low, int32 high, uint32 n, int32 v) {
    // Adding 0.5 and taking the floor is what rounds halves up: 50 on 0..100 with 72 positions
    // gives 71 * 50 / 100 = 35.5, hence position 36. The caller must keep high above low, or the
    // division is by zero, and v at or above low, because a negative result has no meaning as
    // uint32.
    return static_cast<uint32>(std::floor(double(n - 1) * (v - low) / double(high - low) + 0.5));
}
int32 valueAt(int32 low, int32 high, uint32 n, int64_t r) {
    // Positions at or past the end become high here, so callers need not cap an upward step, and n
    // = 1 returns before the division by n - 1. A negative r is not caught; turned() clamps it
    // first. The position is 64-bit so that adding a signed step cannot wrap.
    if (r >= int64_t(n) - 1)
        return high;
    // Position 36 of 72 on 0..100 is 3600 / 71 = 50.70, so 51. Converting a value to a position
    // and back can therefore change it, which is why turned() compares the two.
    return static_cast<int32>(std::round(low + double(high - low) * double(r) / double(n - 1)));
}
// One turn of step positions on a scale of n (before any stop and clamp).
int32 turned(int32 low, int32 high, uint32 n, int32 current, int step) {
    // An integer range has no more positions than values: 0..9 asked for at 72 positions gets 10,
    // so one step moves the value by exactly 1.
    n = std::min<uint32>(n, uint32(high - low + 1));
    const uint32 r = positionOf(low, high, n, current);
    const int32 snapped = valueAt(low, high, n, r);
    // When rounding to the grid has already carried the value in the direction of the turn, that
    // counts as the whole move. For 50 on 0..100 with 48 positions, the position is 24 and its
    // value 51, so a turn of +3 ends at 51 and not at position 27.
    if ((step > 0 && current < snapped) || (step < 0 && current > snapped))
        return snapped;
    // The step is added in signed 64-bit and held at 0, so a turn of -1000 from position 36 lands
    // on the lower limit instead of wrapping. With 72 positions, 50 turned by -3 goes from
    // position 36 to 33, which is 3300 / 71 = 46.48, so 46.
    return valueAt(low, high, n, std::max<int64_t>(0, int64_t(r) + step));
}

// Flattens a message to one line so that a test can compare names, types and values in a single
// string. Arguments appear in the order in which arguments() yields them, and the expected strings
// depend on that order.
std::string describe(const TMS::AbstractMessage& m) {
    std::string out;
    for (const auto& [key, value] : m.arguments()) {
        out += std::string(out.empty() ? "" : " ") + key + "=";
        // The prefixes s and u keep signedness in the comparison: a 5 sent as SINT reads "s5" and
        // does not match an expected "u5". Strings carry no prefix, and other types become "?",
        // which no expected text contains.
        switch (value.getType()) {
        case HVariant::SINT:
            out += "s" + std::to_string(value.toInt32());
            break;
        case HVariant::UINT:
            out += "u" + std::to_string(value.toUInt32());
            break;
        case HVariant::STR:
            out += value.toStdString();
            break;
        default:
            out += "?";
            break;
        }
    }
    // The expected strings leave out the message type and id, so a message with others gets this
    // suffix and fails the comparison.
    if (m.messageType() != TMS::MESSAGE_USER || m.messageId() != 0)
        out += " (not user 0)";
    return out;
}

// Holds the facades for the three kinds of input and the helpers that store a setup and make a
// facade read it. The knob's facade is replaced on each setup, while the GPI and switch facades
// are created once and refreshed one port at a time, so that several ports can be used side by
// side in one test.
class InputCommands : public DeviceFixture {
protected:
    // Registers the shorter panel type that KnobAssignmentKeepsWhatItCopied adds as a component. A
    // derived fixture that overrides this has to call it, as SnapshotRecallCommand does.
    void addTypes() override {
        (void)PDB::getComponentInfoRepository().addComponentInfo(
            PDB::parseComponentInfoJSON(panelJson("FtPanelShort", false).c_str()));
    }

    // One knob setup with its defaults: Gain over 0..100, no mute step, no nominal stop,
    // sensitivity and acceleration 0. Tests change just the fields they are about.
    struct Knob {
        std::string target = "Component/900/Gain";
        int32 low = 0;
        int32 high = 100;
        uint32 mute = 0;
        uint32 sensitivity = 0;
        uint32 acceleration = 0;
        uint32 nominalOn = 0;
        int32 nominal = 0;
        uint32 led = 0;
    };
    // The knob's setup on the panel, read by a fresh knob facade.
    void setUpKnob(const Knob& k) {
        auto set = [&](const char* name, const HVariant& v) {
            write(component(), kPanel, std::string("LUXKnob/") + name, 0, 0, v);
        };
        set("Function", HVariant(std::string("Parameter/ParamEdit")));
        set("Parameter/Address", HVariant(k.target));
        set("Parameter/X", HVariant(0u));
        set("Parameter/Y", HVariant(0u));
        set("LowerLimit", HVariant(k.low));
        set("UpperLimit", HVariant(k.high));
        set("MuteEnable", HVariant(k.mute));
        set("Sensitivity", HVariant(k.sensitivity));
        set("Acceleration", HVariant(k.acceleration));
        set("Nominal/On", HVariant(k.nominalOn));
        set("Nominal/Value", HVariant(k.nominal));
        set("Nominal/LEDPosition", HVariant(k.led));
        // The new facade replaces the old one, so a command pointer obtained from m_knob before
        // this call must not be used afterwards; tests fetch it again.
        m_knob = std::make_unique<InputCommandFacade>();
        ASSERT_EQ(KRV::initializeInputCommandFacadeForLUXKnob(PDB::UniqId(kPanel), *m_knob), 0u);
        // A slot without a usable command holds the null command's singleton. Ruling that out here
        // keeps a test from passing merely because nothing happened.
        ASSERT_NE(m_knob->commandList().getCommand(0, 0), &FuncTrigger::NullInputCommand::singleton());
    }
    // Turns the knob through the command list, the way an input would. Tests that need the
    // command's own failure result call the command directly instead.
    uint32 turn(int step) { return m_knob->commandList().setRelativeValue(0, 0, step, false); }

    // A GPI port's setup, then the port rebuilt as the owner would after the writes.
    void setUpGpi(uint32 x, const std::string& function, uint32 inputType,
                  const std::vector<std::pair<std::string, HVariant>>& values = {}) {
        // Created on first use and then kept, so a commandList() reference taken by a test stays
        // usable while more ports are set up.
        if (!m_gpi) {
            m_gpi = std::make_unique<InputCommandFacade>();
            ASSERT_EQ(KRV::initializeInputCommandFacadeForGPI(*m_gpi), 0u);
        }
        write(setup(), 0, "GPIInput/Function", x, 0, HVariant(function));
        write(setup(), 0, "GPIInput/InputType", x, 0, HVariant(inputType));
        for (const auto& [name, v] : values)
            write(setup(), 0, "GPIInput/" + name, x, 0, v);
        // The writes above do not reach the command until the port's cached setup is read again,
        // so the refresh has to come last.
        ASSERT_EQ(m_gpi->refreshSetupCache(x, 0), 0u) << function;
    }
    // Does for a panel switch at (x, y) what setUpGpi does for a port, with the settings stored on
    // the panel component instead of in the device setup.
    void setUpSwitch(uint32 x, uint32 y, const std::string& function, uint32 inputType,
                     const std::vector<std::pair<std::string, HVariant>>& values = {}) {
        // Kept for the whole test for the same reason as m_gpi: references to its command list are
        // held across later setups.
        if (!m_switches) {
            m_switches = std::make_unique<InputCommandFacade>();
            ASSERT_EQ(KRV::initializeInputCommandFacadeForLUXSwitch(PDB::UniqId(kPanel), *m_switches), 0u);
        }
        write(component(), kPanel, "LUXSwitch/Function", x, y, HVariant(function));
        write(component(), kPanel, "LUXSwitch/InputType", x, y, HVariant(inputType));
        for (const auto& [name, v] : values)
            write(component(), kPanel, "LUXSwitch/" + name, x, y, v);
        ASSERT_EQ(m_switches->refreshSetupCache(x, y), 0u) << function;
    }

    // Each stays null until its helper has run, so a test must set up at least one input of a kind
    // before it uses that facade.
    std::unique_ptr<InputCommandFacade> m_knob;
    std::unique_ptr<InputCommandFacade> m_gpi;
    std::unique_ptr<InputCommandFacade> m_switches;
};

// Turns of the knob: positions per turn by sensitivity and acceleration, small ranges, the
// nominal stop, the mute step and the limits.
TEST_F(InputCommands, KnobTurns) {
    struct Case {
        const char* what;
        Knob knob;
        int32 start;
        int step;
        int32 expected;
    };
    // Leaves the other fields at their defaults. The table shows sensitivity 0 giving 72 positions
    // without acceleration, and 16 down or 48 up with it; sensitivity 1 gives 48 and sensitivity 2
    // gives 16.
    auto gain = [](uint32 sensitivity, uint32 acceleration) {
        Knob k;
        k.sensitivity = sensitivity;
        k.acceleration = acceleration;
        return k;
    };
    Knob small;
    small.target = "Component/900/Small";
    small.high = 9;
    // With 48 positions, 45 turned by +3 would go from position 21 to 24, which is 51. That passes
    // 50, so the knob stops there. From 55, -3 would reach position 23, or 49, and stops on 50 as
    // well.
    Knob nominal = gain(1, 0);
    nominal.nominalOn = 1;
    nominal.nominal = 50;
    Knob level;
    level.target = "Component/900/Level";
    level.low = -6000;
    level.high = 1000;
    // The same range as level with only the mute step added, so the pair shows the flag's effect:
    // one step down from -6000 lands on -13801 with it and stays at -6000 without it.
    Knob mute = level;
    mute.mute = 1;
    const Case cases[] = {
        {"72 positions down", gain(0, 0), 50, -3, turned(0, 100, 72, 50, -3)},
        {"16 positions down with acceleration", gain(0, 1), 50, -3, turned(0, 100, 16, 50, -3)},
        {"48 positions up with acceleration", gain(0, 1), 50, 3, turned(0, 100, 48, 50, 3)},
        {"48 positions at sensitivity 1", gain(1, 0), 50, 1, turned(0, 100, 48, 50, 1)},
        {"16 positions at sensitivity 2, whatever the acceleration", gain(2, 1), 50, 2,
         turned(0, 100, 16, 50, 2)},
        {"rounding already moved with the turn", gain(0, 1), 50, 1, 51},
        {"10 positions over 0..9", small, 4, 1, 5},
        {"10 positions over 0..9, down", small, 4, -3, 1},
        {"stops on the nominal value going up", nominal, 45, 3, 50},
        {"goes on past it on the next turn", nominal, 50, 3, turned(0, 100, 48, 50, 3)},
        {"stops on it going down", nominal, 55, -3, 50},
        {"mute step below the lower limit", mute, -6000, -1, -13801},
        {"no mute step without mute enable", level, -6000, -1, -6000},
        {"held at the upper limit", gain(0, 0), 100, 3, 100},
        {"held at the lower limit", gain(0, 0), 0, -3, 0},
        {"a large turn moves its positions once", gain(0, 0), 50, -1000, 0},
    };
    for (const Case& c : cases) {
        // Clears the log so that the failure count at the end of the loop belongs to this case
        // alone.
        hlib_test::resetHooks();
        setUpKnob(c.knob);
        // writeTarget() and target() take the bare parameter name, which is the part after the
        // last slash: "Component/900/Gain" becomes "Gain".
        const std::string name = c.knob.target.substr(c.knob.target.rfind('/') + 1);
        // Written after the setup and before the turn, since a turn works from the target's
        // current value.
        writeTarget(name, HVariant(c.start));
        EXPECT_EQ(turn(c.step), 0u) << c.what;
        EXPECT_EQ(target(name).toInt32(), c.expected) << c.what;
        EXPECT_EQ(loggedCount(kKnobFailed), 0u) << c.what;
    }
    // Nothing at step 0.
    setUpKnob(gain(0, 0));
    // 50 lies off the 72-position grid, where its nearest position is worth 51. Staying at 50
    // shows that step 0 does not even snap the value to the grid.
    writeTarget("Gain", HVariant(50u));
    EXPECT_EQ(turn(0), 0u);
    EXPECT_EQ(target("Gain").toUInt32(), 50u);
}

// A sensitivity the knob does not know, or a rule that cannot convert, fails without writing.
TEST_F(InputCommands, KnobFailures) {
    Knob k;
    k.sensitivity = 3;
    setUpKnob(k);
    writeTarget("Gain", HVariant(50u));
    // The cast gives access to the command itself, whose return value tells of a failure directly.
    // It also proves that the facade built a knob editor for this setup.
    KRV::KRVInCmdParameterEditLUXKnob* knob =
        dynamic_cast<KRV::KRVInCmdParameterEditLUXKnob*>(m_knob->commandList().getCommand(0, 0));
    ASSERT_NE(knob, nullptr);
    // Both directions are tried because the number of positions can depend on the direction of the
    // turn, so each has to refuse the unknown sensitivity.
    EXPECT_EQ(knob->onTriggerEvent(1), 0x80000000u);
    EXPECT_EQ(knob->onTriggerEvent(-1), 0x80000000u);
    EXPECT_EQ(loggedCount(kKnobFailed), 2u);
    EXPECT_EQ(target("Gain").toUInt32(), 50u);
    // Equal limits: the rule refuses the scale.
    k.sensitivity = 0;
    k.low = 40;
    k.high = 40;
    // Equal limits still yield a command: the setup is accepted, and the failure appears when the
    // scale is needed by a turn or by the ring.
    setUpKnob(k);
    // setUpKnob has replaced the facade, so the pointer from the previous setup is out of date.
    knob = dynamic_cast<KRV::KRVInCmdParameterEditLUXKnob*>(m_knob->commandList().getCommand(0, 0));
    hlib_test::resetHooks();
    EXPECT_EQ(knob->onTriggerEvent(1), 0x80000000u);
    EXPECT_EQ(loggedCount(kKnobFailed), 1u);
    // Four distinct values, so that a write to the ring by the failing call could be told from the
    // starting state.
    Expression::ColorFormat lamps[4] = {1, 2, 3, 4};
    EXPECT_EQ(knob->toIndicator(FuncTrigger::TRIGGER_MODE_EVERY_REPORT, 0, lamps, 4), 0x80000000u);
    EXPECT_EQ(loggedCount("[E] KRVInCmdParameterEditLUXKnob::toIndicator - Failed.\n"), 1u);
    EXPECT_EQ(lamps[3], 4u) << "the ring is left as it was";
    EXPECT_EQ(target("Gain").toUInt32(), 50u);
    // A target that does not exist: the write fails.
    k = Knob();
    k.target = "Component/900/Nothing";
    // The address is not resolved to an existing parameter as a condition of setup: the command is
    // created, and each of the three kinds of trigger fails later, when it writes.
    setUpKnob(k);
    knob = dynamic_cast<KRV::KRVInCmdParameterEditLUXKnob*>(m_knob->commandList().getCommand(0, 0));
    // Drops the lines logged by the setup and the earlier parts, so that each count below covers
    // one call.
    hlib_test::resetHooks();
    EXPECT_EQ(knob->onTriggerEvent(1), 0x80000000u);
    EXPECT_EQ(knob->onTriggerActiveState(true), 0x80000000u);
    EXPECT_EQ(knob->onTriggerContinuousValue(5000), 0x80000000u);
    EXPECT_EQ(loggedCount("[E] KRVInCmdParameterEditLUXKnob::onTriggerActiveState - Failed.\n"), 1u);
    EXPECT_EQ(loggedCount("[E] KRVInCmdParameterEditLUXKnob::onTriggerContinuousValue - Failed.\n"), 1u);
}

// Levels and positions: the knob takes an active-state port when the target's minimum is 0 or
// its maximum 1, which the other editors refuse unless both hold.
TEST_F(InputCommands, KnobLevelsAndPositions) {
    setUpKnob(Knob());
    KRV::KRVInCmdParameterEditLUXKnob* knob =
        dynamic_cast<KRV::KRVInCmdParameterEditLUXKnob*>(m_knob->commandList().getCommand(0, 0));
    ASSERT_NE(knob, nullptr);
    EXPECT_TRUE(knob->acceptTriggerType(FuncTrigger::TRIGGER_TYPE_ACTIVE_STATE));
    // An active level writes 1 and not the upper limit, although Gain accepts values up to 100.
    EXPECT_EQ(knob->onTriggerActiveState(true), 0u);
    EXPECT_EQ(target("Gain").toUInt32(), 1u);
    // Continuous values run from 0 to 10000 over the knob's limits: 5000 of 10000 on 0..100 is 50,
    // and 10000 is the upper limit.
    EXPECT_EQ(knob->onTriggerContinuousValue(5000), 0u);
    EXPECT_EQ(target("Gain").toUInt32(), 50u);
    EXPECT_EQ(knob->onTriggerContinuousValue(10000), 0u);
    EXPECT_EQ(target("Gain").toUInt32(), 100u);

    // A separate one-slot list shows the acceptance rule at the place where it takes effect, in
    // setCommand for a level port.
    FuncTrigger::InputCommandList list;
    ASSERT_EQ(list.initialize(1, 1, false), 0u);
    EXPECT_EQ(list.setCommand(0, 0, FuncTrigger::TRIGGER_MODE_LEVEL, *knob), 0u);

    // Both editors get the same target and limits as the knob, so the refusals below come from the
    // kind of command and not from its setup.
    KRV::KRVInCmdParameterEdit plain;
    KRV::KRVInCmdParameterEditLUXSwitch press;
    const PDB::AddressId gain = PDB::gPDBCollection.getAddressId("Component/900/Gain");
    (void)plain.initialize(&PDB::gPDBCollection, gain, 0, 0, HVariant(0), HVariant(100), 255,
                           &BASALT::getExpressionCollection());
    (void)press.initialize(&PDB::gPDBCollection, gain, 0, 0, HVariant(0), HVariant(100), 0, 0, 0, 0, 0, 255,
                           &BASALT::getExpressionCollection());
    EXPECT_EQ(list.setCommand(0, 0, FuncTrigger::TRIGGER_MODE_LEVEL, plain), 0x80000000u);
    EXPECT_EQ(list.setCommand(0, 0, FuncTrigger::TRIGGER_MODE_LEVEL, press), 0x80000000u);
    // A refused setCommand leaves the slot's earlier command in place instead of emptying it.
    EXPECT_EQ(list.getCommand(0, 0), knob);
    // Neither limit matches: no levels; a two-state target: levels.
    Knob k;
    // The limits in k are still 0..100, so the refusal shows that the target's own range decides,
    // not the limits set on the knob.
    k.target = "Component/900/Signed";
    setUpKnob(k);
    EXPECT_FALSE(
        m_knob->commandList().getCommand(0, 0)->acceptTriggerType(FuncTrigger::TRIGGER_TYPE_ACTIVE_STATE));
    k.target = "Component/900/Switch";
    setUpKnob(k);
    EXPECT_TRUE(
        m_knob->commandList().getCommand(0, 0)->acceptTriggerType(FuncTrigger::TRIGGER_TYPE_ACTIVE_STATE));
}

// The LED ring: lamps 0 to L − 1 lit, the others of the count darkened, other bits untouched;
// a nominal lamp outside the ring lights nothing past it.
TEST_F(InputCommands, KnobRing) {
    struct Case {
        const char* what;
        uint32 nominalOn;
        int32 nominal;
        uint32 led;
        uint32 value;
        uint32 lit;
    };
    // With a nominal value, each side of it fills its own part of the ring. For nominal 50 at lamp
    // 8, the value 25 is half way up to it and lights 4, and 75 is half way from lamp 8 to 16 and
    // lights 12. A nominal equal to the lower limit is ignored, so 50 lights 8 of 16 as on a plain
    // range. With lamp 20, the value 25 lights 10, and 75 is held at 16.
    const Case cases[] = {
        {"at the lower limit", 0, 0, 0, 0, 0},
        {"at the upper limit", 0, 0, 0, 100, 16},
        {"just above the lower limit", 0, 0, 0, 1, 1},
        {"half way", 0, 0, 0, 50, 8},
        {"on the nominal value", 1, 50, 8, 50, 8},
        {"above the nominal value", 1, 50, 8, 75, 12},
        {"below the nominal value", 1, 50, 8, 25, 4},
        {"below the nominal value on lamp 1", 1, 50, 1, 25, 0},
        {"a nominal at the limit is no nominal", 1, 0, 8, 50, 8},
        {"nominal lamp beyond the ring", 1, 50, 20, 75, 16},
        {"nominal lamp beyond the ring, below it", 1, 50, 20, 25, 10},
        {"nominal lamp 0 below it", 1, 50, 0, 25, 0},
        {"nominal lamp 0 on it", 1, 50, 0, 50, 0},
        {"nominal lamp 0 above it", 1, 50, 0, 75, 8},
    };
    // Spare lamps behind the 16 that are passed to the call; a write past the count would show up
    // in them.
    constexpr uint32 kGuard = 8;
    // Has zero in the bits that the ring changes and a pattern in the rest. Lamps start with those
    // bits at FF, so lit (01), dark (00) and untouched (FF) can all be told apart.
    constexpr Expression::ColorFormat kOther = 0xAA00BBCCu;
    for (const Case& c : cases) {
        Knob k;
        k.nominalOn = c.nominalOn;
        k.nominal = c.nominal;
        k.led = c.led;
        setUpKnob(k);
        writeTarget("Gain", HVariant(c.value));
        Expression::ColorFormat lamps[16 + kGuard];
        std::fill(std::begin(lamps), std::end(lamps), kOther | 0x00FF0000u);
        EXPECT_EQ(m_knob->commandList().toIndicator(0, 0, lamps, 16), 0u) << c.what;
        for (uint32 i = 0; i < 16; ++i) {
            // Lamp i is lit when i is below the count. For c.lit = 4, lamps 0 to 3 read 0xAA01BBCC
            // and lamps 4 to 15 read 0xAA00BBCC.
            EXPECT_EQ(lamps[i], kOther | (i < c.lit ? 0x00010000u : 0u)) << c.what << " lamp " << i;
        }
        for (uint32 i = 16; i < 16 + kGuard; ++i)
            EXPECT_EQ(lamps[i], kOther | 0x00FF0000u) << c.what << " past " << i;
    }
    // Both calls below have to break, one for a null buffer and one for a count of zero, so the
    // break count has to start from nothing.
    hlib_test::resetHooks();
    Expression::ColorFormat lamp = 0;
    EXPECT_EQ(m_knob->commandList().getCommand(0, 0)->toIndicator(FuncTrigger::TRIGGER_MODE_EVERY_REPORT, 0,
                                                                  nullptr, 4),
              0x80000000u);
    EXPECT_EQ(m_knob->commandList().getCommand(0, 0)->toIndicator(FuncTrigger::TRIGGER_MODE_EVERY_REPORT, 0,
                                                                  &lamp, 0),
              0x80000000u);
    EXPECT_EQ(breaksFrom(kKnobSource), 2u);
}

// The switch editor and the plain editor: toggles, steps by increment type, the minimum, levels
// and positions between the command's own limits.
TEST_F(InputCommands, Editors) {
    const HVariant gain(std::string("Component/900/Gain"));
    // Switch (0, 0) steps Gain up at sensitivity 1 from the minimum 10; (1, 0) steps it down; (2, 0)
    // toggles Switch.
    for (uint32 x : {0u, 1u}) {
        // The loop variable serves both as the switch's column and as its IncType: 0 steps up and
        // 1 steps down, with all other settings equal.
        setUpSwitch(x, 0, "Parameter/ParamEdit", 2,
                    {{"Parameter/Address", gain},
                     {"LowerLimit", HVariant(0)},
                     {"UpperLimit", HVariant(100)},
                     {"Minimum", HVariant(10)},
                     {"Sensitivity", HVariant(1u)},
                     {"IncType", HVariant(x)}});
    }
    setUpSwitch(2, 0, "Parameter/ParamEdit", 2,
                {{"Parameter/Address", HVariant(std::string("Component/900/Switch"))}});
    FuncTrigger::InputCommandList& switches = m_switches->commandList();
    // An event port reacts to the change to active, so each press releases first. Without that, a
    // second press would repeat the same state and show no new edge.
    auto press = [&](uint32 x) {
        EXPECT_EQ(switches.setTwoStateValue(x, 0, false, false), 0u);
        EXPECT_EQ(switches.setTwoStateValue(x, 0, true, false), 0u);
    };
    writeTarget("Gain", HVariant(3u));
    press(0);
    EXPECT_EQ(target("Gain").toUInt32(), 10u) << "from below the minimum to it in one press";
    press(0);
    // On 48 positions, 10 rounds to position 5, which is worth 500 / 47 = 10.64, so 11. That
    // already moves up, so one press gives 11.
    EXPECT_EQ(target("Gain").toInt32(), turned(0, 100, 48, 10, 1));
    writeTarget("Gain", HVariant(50u));
    press(1);
    // Going down, 50 sits on position 24, worth 51, which is no move downwards, so the step goes
    // on to position 23: 2300 / 47 = 48.94, so 49.
    EXPECT_EQ(target("Gain").toInt32(), turned(0, 100, 48, 50, -1));
    writeTarget("Gain", HVariant(0u));
    // The minimum of 10 does not lift the value on the way down: from 0 it stays 0, so the minimum
    // works on upward steps and the lower limit on downward ones.
    press(1);
    EXPECT_EQ(target("Gain").toUInt32(), 0u) << "held at the lower limit";
    press(2);
    EXPECT_EQ(target("Switch").toUInt32(), 1u);
    press(2);
    EXPECT_EQ(target("Switch").toUInt32(), 0u);
    // A level port only for a two-state target.
    setUpSwitch(3, 0, "Parameter/ParamEdit", 0,
                {{"Parameter/Address", HVariant(std::string("Component/900/Switch"))}});
    EXPECT_EQ(switches.setTwoStateValue(3, 0, true, false), 0u);
    EXPECT_EQ(target("Switch").toUInt32(), 1u);
    // Written by hand because setUpSwitch requires the refresh to succeed, and here it has to
    // fail: Gain is not a two-state parameter, so the level port may not keep its editor.
    write(component(), kPanel, "LUXSwitch/Parameter/Address", 3, 0, gain);
    EXPECT_EQ(m_switches->refreshSetupCache(3, 0), 0x80000000u);
    // A failed refresh empties the slot, so the previous command for Switch does not go on acting
    // under the new setup.
    EXPECT_EQ(switches.getCommand(3, 0), &FuncTrigger::NullInputCommand::singleton());
    // An unknown sensitivity fails without writing.
    setUpSwitch(4, 0, "Parameter/ParamEdit", 2,
                {{"Parameter/Address", gain}, {"UpperLimit", HVariant(100)}, {"Sensitivity", HVariant(5u)}});
    writeTarget("Gain", HVariant(50u));
    // press() still gets 0 from the list although the command fails. The failure shows only in the
    // unchanged target and in the log line checked below.
    press(4);
    EXPECT_EQ(target("Gain").toUInt32(), 50u);
    EXPECT_EQ(loggedCount("[E] KRVInCmdParameterEditLUXSwitch::onTriggerEvent - Failed.\n"), 1u);

    // The plain editor over its setup's minimum 10 and maximum 90.
    const std::vector<std::pair<std::string, HVariant>> plain = {{"Parameter/Address", gain},
                                                                 {"Parameter/X", HVariant(1u)},
                                                                 {"Parameter/Min", HVariant(10)},
                                                                 {"Parameter/Max", HVariant(90)}};
    setUpGpi(0, "Parameter/ParamEdit", 2, plain); // mode 3: toggles
    setUpGpi(1, "Parameter/ParamEdit", 4, plain); // mode 5: positions
    FuncTrigger::InputCommandList& gpi = m_gpi->commandList();
    // 5 lies outside 10..90. The first toggle still goes to one of the two limits, 90, and the
    // next one to 10.
    writeTarget("Gain", HVariant(5u), 1);
    EXPECT_EQ(gpi.setTwoStateValue(0, 0, false, false), 0u);
    EXPECT_EQ(gpi.setTwoStateValue(0, 0, true, false), 0u);
    EXPECT_EQ(target("Gain", 1).toUInt32(), 90u);
    EXPECT_EQ(gpi.setTwoStateValue(0, 0, false, false), 0u);
    EXPECT_EQ(gpi.setTwoStateValue(0, 0, true, false), 0u);
    EXPECT_EQ(target("Gain", 1).toUInt32(), 10u);
    EXPECT_EQ(gpi.setAbsoluteValue(1, 0, 64, 128, false), 0u);
    // Step 64 of 128 is 64 / 127 of the way, or 5039 of 10000 after dropping the fraction. On
    // 10..90 that is 10 + 80 * 0.5039 = 50.31, so 50. Step 127 is the last one and gives exactly
    // 90.
    EXPECT_EQ(target("Gain", 1).toInt32(), valueAt(10, 90, 10001, 5039));
    EXPECT_EQ(gpi.setAbsoluteValue(1, 0, 127, 128, false), 0u);
    EXPECT_EQ(target("Gain", 1).toUInt32(), 90u);
    // Increments of the plain editor at the slowest speed of the normal grid.
    KRV::KRVInCmdParameterEdit* editor = dynamic_cast<KRV::KRVInCmdParameterEdit*>(gpi.getCommand(0, 0));
    ASSERT_NE(editor, nullptr);
    writeTarget("Gain", HVariant(50u), 1);
    // Rebuilds the range and step that the editor passes to the rule, so that the rule itself
    // supplies the expected value. A change to the default rule then moves both sides together.
    Expression::PrmAttribute attr;
    attr.min = HVariant(10);
    attr.max = HVariant(90);
    attr.step = HVariant(0u);
    HVariant expected;
    ASSERT_EQ(
        BASALT::gDefaultExpression.incDec(expected, HVariant(50u), attr, -2, 1, Expression::FINENESS_NORMAL),
        0u);
    EXPECT_EQ(editor->onTriggerEvent(-2), 0u);
    EXPECT_EQ(target("Gain", 1).toInt32(), expected.toInt32());
    // Guards the comparison above: if the rule returned 50 unchanged, an editor that did nothing
    // would pass it.
    EXPECT_NE(expected.toInt32(), 50);
    // Its lamps are the rule's: the default rule clears them.
    Expression::ColorFormat lamps[2] = {0x00010000u, 0x00010000u};
    EXPECT_EQ(gpi.toIndicator(0, 0, lamps, 2), 0u);
    EXPECT_EQ(lamps[0], 0u);
    EXPECT_EQ(lamps[1], 0u);
}

// The two direct-value commands: a stored value, and on a panel switch a toggle of a two-state
// target; both write on every event.
TEST_F(InputCommands, DirectValues) {
    setUpGpi(2, "Parameter/DirectValue", 2,
             {{"Parameter/Address", HVariant(std::string("Component/900/Signed"))},
              {"Parameter/Value", HVariant(-600)}});
    FuncTrigger::InputCommandList& gpi = m_gpi->commandList();
    EXPECT_EQ(gpi.setTwoStateValue(2, 0, false, false), 0u);
    EXPECT_EQ(gpi.setTwoStateValue(2, 0, true, false), 0u);
    // The type is checked along with the value because -600 has to arrive as a signed number, not
    // as its unsigned bit pattern.
    EXPECT_EQ(target("Signed").toInt32(), -600);
    EXPECT_EQ(target("Signed").getType(), HVariant::SINT);
    // Not an active-state or continuous command: level and position ports stay empty.
    write(setup(), 0, "GPIInput/InputType", 2, 0, HVariant(0u));
    EXPECT_EQ(m_gpi->refreshSetupCache(2, 0), 0x80000000u);

    setUpSwitch(0, 1, "Parameter/DirectValue", 2,
                {{"Parameter/Address", HVariant(std::string("Component/900/Gain"))},
                 {"Parameter/DirectValue", HVariant(77)}});
    setUpSwitch(1, 1, "Parameter/DirectValue", 2,
                {{"Parameter/Address", HVariant(std::string("Component/900/Switch"))}});
    FuncTrigger::InputCommandList& switches = m_switches->commandList();
    // The complete log is compared below, so it must hold nothing from the setups.
    hlib_test::resetHooks();
    EXPECT_EQ(switches.setTwoStateValue(0, 1, false, false), 0u);
    EXPECT_EQ(switches.setTwoStateValue(0, 1, true, false), 0u);
    EXPECT_EQ(target("Gain").toUInt32(), 77u);
    // Each round is one release and one press. Switch starts at 0, so three presses read 1, 0, 1,
    // and the last state leaves its lamp lit for the check further down.
    for (uint32 expected : {1u, 0u, 1u}) {
        EXPECT_EQ(switches.setTwoStateValue(1, 1, false, false), 0u);
        EXPECT_EQ(switches.setTwoStateValue(1, 1, true, false), 0u);
        EXPECT_EQ(target("Switch").toUInt32(), expected);
    }
    // Shows which branch each press took: Gain with range 0..100 writes the stored value, while
    // Switch with 0..1 toggles. There is one pair of lines for each press and none for a release.
    EXPECT_EQ(logged(),
              (std::vector<std::string>{"direct min=0 max=100\n", "continuous value\n",
                                        "direct min=0 max=1\n", "two state value\n", "direct min=0 max=1\n",
                                        "two state value\n", "direct min=0 max=1\n", "two state value\n"}));
    // The switch's lamp: a two-state target's value, otherwise whether the switch is held.
    Expression::ColorFormat lamp = 0;
    EXPECT_EQ(switches.toIndicator(1, 1, &lamp, 1), 0u);
    EXPECT_EQ(lamp, 0x00010000u);
    EXPECT_EQ(switches.toIndicator(0, 1, &lamp, 1), 0u);
    EXPECT_EQ(lamp, 0x00010000u) << "held";
    // Releasing the switch leaves Gain at 77, yet the lamp goes dark, since for this target it
    // follows the switch and not the value.
    EXPECT_EQ(switches.setTwoStateValue(0, 1, false, false), 0u);
    EXPECT_EQ(switches.toIndicator(0, 1, &lamp, 1), 0u);
    EXPECT_EQ(lamp, 0u);
}

// The knob assignment copies the switch's twelve knob settings to the knob, makes the knob an
// editor, tells "ExtCtrl" and marks the switch's column as the knob's owner.
TEST_F(InputCommands, KnobAssignment) {
    const std::vector<std::pair<std::string, HVariant>> settings = {
        {"Parameter/Address", HVariant(std::string("Component/900/Gain"))},
        {"Parameter/X", HVariant(1u)},
        {"Parameter/Y", HVariant(0u)},
        {"LowerLimit", HVariant(5)},
        {"UpperLimit", HVariant(95)},
        {"Minimum", HVariant(7)},
        {"MuteEnable", HVariant(1u)},
        {"Sensitivity", HVariant(2u)},
        {"Acceleration", HVariant(1u)},
        {"Nominal/On", HVariant(1u)},
        {"Nominal/Value", HVariant(-3)},
        {"Nominal/LEDPosition", HVariant(9u)}};
    // Ties the table to the command's own list of names: a setting added there makes this fail
    // until the table covers it too.
    ASSERT_EQ(settings.size(), KRV::kKnobSetupNameCount);
    setUpSwitch(5, 0, "Parameter/KnobAssign", 2, settings);
    // This switch and the one at (4, 0) get no settings, because they are used only for the lamp
    // checks. They share one coordinate each with (5, 0), which separates the effect of column and
    // row.
    setUpSwitch(5, 1, "Parameter/KnobAssign", 2);
    setUpSwitch(4, 0, "Parameter/KnobAssign", 2);
    FuncTrigger::InputCommandList& switches = m_switches->commandList();
    EXPECT_EQ(switches.setTwoStateValue(5, 0, false, false), 0u);
    EXPECT_EQ(switches.setTwoStateValue(5, 0, true, false), 0u);
    // Each setting has the same name under "LUXSwitch/" and "LUXKnob/", so the table serves for
    // both the setup and the check.
    for (const auto& [name, value] : settings) {
        EXPECT_FALSE(read(component(), kPanel, "LUXKnob/" + name) != value) << name;
    }
    EXPECT_EQ(read(component(), kPanel, "LUXKnob/Function").toStdString(), "Parameter/ParamEdit");
    // Just the column is stored, 5 for switch (5, 0). The row is not kept, so the switch at (5, 1)
    // counts as the owner as well.
    EXPECT_EQ(read(component(), kPanel, "LUXKnob/TargetSwitch").toUInt32(), 5u);
    const auto messages = got(m_extCtrl, 1);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(describe(messages[0]), "CommandName=RefreshLUXSetup deviceId=u1 portX=s0 portY=s0");
    // Lamps: every switch of column 5 is lit, the others dark.
    Expression::ColorFormat lamp = 0x12000034u;
    EXPECT_EQ(switches.toIndicator(5, 0, &lamp, 1), 0u);
    EXPECT_EQ(lamp, 0x12010034u);
    EXPECT_EQ(switches.toIndicator(5, 1, &lamp, 1), 0u);
    EXPECT_EQ(lamp, 0x12010034u);
    EXPECT_EQ(switches.toIndicator(4, 0, &lamp, 1), 0u);
    EXPECT_EQ(lamp, 0x12000034u);
    // Not a level or a position.
    KRV::KRVInCmdKnobAssignLUXSwitch* assign =
        dynamic_cast<KRV::KRVInCmdKnobAssignLUXSwitch*>(switches.getCommand(5, 0));
    ASSERT_NE(assign, nullptr);
    // These calls go to the command directly, and each has to return the failure code because an
    // assignment makes sense only as an event.
    EXPECT_EQ(assign->onTriggerActiveState(true), 0x80000000u);
    EXPECT_EQ(assign->onTriggerContinuousValue(1), 0x80000000u);
    EXPECT_FALSE(assign->isActiveOnLock());
}

// A panel whose switches lack a knob setting: the copies before it stay, the rest of the
// assignment happens, and the failure of the last read is the result. A panel below the first
// panel number wraps its device number.
TEST_F(InputCommands, KnobAssignmentKeepsWhatItCopied) {
    // Component 7 is of the type registered in addTypes. The command is initialized by hand below,
    // since setUpSwitch is bound to kPanel.
    ASSERT_EQ(component().addComponent(PDB::UniqId(7), "FtPanelShort", 1, 0, 0, 0), 0u);
    // Two settings with values that differ from each other in kind, a number and a text, so that
    // each copy can be recognized on the knob afterwards.
    write(component(), 7, "LUXSwitch/Sensitivity", 2, 1, HVariant(2u));
    write(component(), 7, "LUXSwitch/Parameter/Address", 2, 1, HVariant(std::string("Component/900/Small")));
    KRV::KRVInCmdKnobAssignLUXSwitch assign;
    ASSERT_EQ(assign.initialize(&PDB::gPDBCollection, kComponentDB, PDB::UniqId(7), PDB::AddressId(), 2, 1,
                                255, &BASALT::getExpressionCollection()),
              0u);
    EXPECT_EQ(assign.onTriggerEvent(1), 0x80000000u);
    EXPECT_EQ(loggedCount("[E] KRVInCmdKnobAssignLUXSwitch::onTriggerEvent - Failed.\n"), 1u);
    EXPECT_EQ(read(component(), 7, "LUXKnob/Sensitivity").toUInt32(), 2u);
    EXPECT_EQ(read(component(), 7, "LUXKnob/Parameter/Address").toStdString(), "Component/900/Small");
    EXPECT_EQ(read(component(), 7, "LUXKnob/Function").toStdString(), "Parameter/ParamEdit");
    // Function and owner are written even though a copy failed, so the knob ends up assigned with
    // the settings that could be read.
    EXPECT_EQ(read(component(), 7, "LUXKnob/TargetSwitch").toUInt32(), 2u);
    const auto messages = got(m_extCtrl, 1);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(describe(messages[0]), "CommandName=RefreshLUXSetup deviceId=u" +
                                         std::to_string(uint32(7) - uint32(61401)) + " portX=s0 portY=s0");
}

// Lock, device mute and emergency input act on their own state; the player commands and the
// snapshot recall post their requests.
TEST_F(InputCommands, DeviceCommands) {
    setUpGpi(6, "GPILock", 2);
    setUpGpi(7, "GPILock", 0);
    FuncTrigger::InputCommandList& gpi = m_gpi->commandList();
    // Release and press, which gives an event port one edge. Port 7 is a level port and is set
    // directly instead.
    auto pulse = [&](uint32 x) {
        EXPECT_EQ(gpi.setTwoStateValue(x, 0, false, false), 0u);
        EXPECT_EQ(gpi.setTwoStateValue(x, 0, true, false), 0u);
    };
    // The lock state is stored per port, so reading it at x shows that port 6 changes its own
    // entry.
    auto locked = [&](uint32 x) { return read(setup(), 0, "GPIInput/Locked", x).toUInt32(); };
    pulse(6);
    EXPECT_EQ(locked(6), 1u) << "toggled at its own port";
    pulse(6);
    EXPECT_EQ(locked(6), 0u);
    // At a level port the state follows the input in both directions: active writes 1 and inactive
    // writes 0, whatever was stored before.
    EXPECT_EQ(gpi.setTwoStateValue(7, 0, true, false), 0u);
    EXPECT_EQ(locked(7), 1u) << "a level writes the state";
    EXPECT_EQ(gpi.setTwoStateValue(7, 0, false, false), 0u);
    EXPECT_EQ(locked(7), 0u);

    // Device mute, with the command's factor.
    auto mute = [&](uint8* factor = nullptr) {
        return read(serverSetup(), 0, "DeviceMute", 0, 0, factor).toUInt32();
    };
    KRV::KRVInCmdDeviceMute deviceMute;
    // 33 is an unusual factor compared with the 255 used elsewhere, so finding it in the database
    // proves that the command passed on its own.
    ASSERT_EQ(deviceMute.initialize(&PDB::gPDBCollection, 33), 0u);
    EXPECT_EQ(deviceMute.onTriggerEvent(0), 0u);
    uint8 factor = 0;
    EXPECT_EQ(mute(&factor), 1u);
    EXPECT_EQ(factor, 33u);
    EXPECT_EQ(deviceMute.onTriggerEvent(0), 0u);
    EXPECT_EQ(mute(), 0u);
    // The event before has put the state back to 0, so this level write has something to change.
    EXPECT_EQ(deviceMute.onTriggerActiveState(true), 0u);
    EXPECT_EQ(mute(), 1u);

    // Emergency input: requests to "DeviceControl".
    setUpGpi(8, "EmergencyIn", 0);
    // Both edges of the level matter: active asks for emergency on and inactive for off, so two
    // requests are expected, in that order.
    EXPECT_EQ(gpi.setTwoStateValue(8, 0, true, false), 0u);
    EXPECT_EQ(gpi.setTwoStateValue(8, 0, false, false), 0u);
    auto requests = got(m_deviceControl, 2);
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(describe(requests[0]), "CommandName=changeEmergencyMode Emergency=u1 FromDevice=GPI");
    EXPECT_EQ(describe(requests[1]), "CommandName=changeEmergencyMode Emergency=u0 FromDevice=GPI");

    // The player: a song of 0 plays nothing; a pause port stops without force.
    setUpGpi(9, "SDPlay/SelectPlay", 2, {{"SDPlay/Index", HVariant(0u)}});
    setUpGpi(10, "SDPlay/SelectPlay", 2, {{"SDPlay/Index", HVariant(4u)}});
    setUpGpi(11, "SDPlay/Pause", 2);
    // Called directly to see the failure code. The two messages fetched below belong to ports 10
    // and 11, so this call has posted nothing.
    EXPECT_EQ(gpi.getCommand(9, 0)->onTriggerEvent(0), 0x80000000u);
    pulse(10);
    pulse(11);
    requests = got(m_recPlay, 2);
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(describe(requests[0]), "CommandName=SetSDPlay Factor=s255 Operation=Play SongNumber=u4");
    EXPECT_EQ(describe(requests[1]), "CommandName=SetSDPlay Factor=s255 IsFource=u0 Operation=Stop");
    // An inactive level is accepted with 0 but has nothing to start, so no further message may
    // arrive.
    EXPECT_EQ(gpi.getCommand(10, 0)->onTriggerActiveState(false), 0u);
    EXPECT_TRUE(m_recPlay.received().empty());
}

// What each command answers to the calls its ports never make, and its lamps.
TEST_F(InputCommands, UnsupportedCallsAndLamps) {
    KRV::KRVInCmdLock lock;
    KRV::KRVInCmdDeviceMute mute;
    KRV::KRVInCmdEmergencyIn emergency;
    KRV::KRVInCmdSnapshotRecall recall;
    KRV::KRVInCmdSDPlaySelectPlay play;
    KRV::KRVInCmdSDPlayPause pause;
    (void)lock.initialize(&PDB::gPDBCollection, 255, PDB::AddressId(), 0);
    (void)mute.initialize(&PDB::gPDBCollection, 255);
    (void)emergency.initialize(&PDB::gPDBCollection, 255);
    (void)recall.initialize(&PDB::gPDBCollection, HVariant(), 1, 255);
    // The number of entries in lines also encodes the expected result of toIndicator: with two
    // lines the command logs and refuses lamps, with fewer it handles them and returns 0.
    struct Case {
        FuncTrigger::IInputCommand& command;
        std::vector<uint32> accepted;
        bool activeOnLock;
        std::vector<std::string> lines; // continuous value 7, then indicator of 3 lamps
    };
    const Case cases[] = {
        {lock,
         {1, 2},
         true,
         {"KRVInCmdLock::onTriggerContinuousValue[basisPoint=7]\n",
          "KRVInCmdLock::toIndicator[indicatorNum=3]\n"}},
        {mute,
         {1, 2},
         false,
         {"KRVInCmdDeviceMute::onTriggerContinuousValue[basisPoint=7]\n",
          "KRVInCmdDeviceMute::toIndicator[indicatorNum=3]\n"}},
        {emergency,
         {1},
         true,
         {"KRVInCmdEmergencyIn::onTriggerContinuousValue[basisPoint=7]\n",
          "KRVInCmdEmergencyIn::toIndicator[indicatorNum=3]\n"}},
        {recall, {2}, false, {"KRVInCmdSnapshotRecall::onTriggerContinuousValue[basisPoint=7]\n"}},
        {play, {1, 2}, false, {}},
        {pause, {2}, false, {}},
    };
    for (const Case& c : cases) {
        hlib_test::resetHooks();
        // Tries each trigger type from 0 to 3, so a type that is wrongly accepted is found as well
        // as one that is wrongly refused.
        for (uint32 t = 0; t <= 3; ++t) {
            const bool expected = std::count(c.accepted.begin(), c.accepted.end(), t) != 0;
            EXPECT_EQ(c.command.acceptTriggerType(static_cast<FuncTrigger::TriggerType>(t)), expected) << t;
        }
        EXPECT_EQ(c.command.isActiveOnLock(), c.activeOnLock);
        // All six commands refuse a continuous value, but the two player commands do so without
        // logging.
        EXPECT_EQ(c.command.onTriggerContinuousValue(7), 0x80000000u);
        Expression::ColorFormat lamps[3] = {};
        const uint32 r = c.command.toIndicator(FuncTrigger::TRIGGER_MODE_ACTIVE_EDGE, 0, lamps, 3);
        EXPECT_EQ(r, c.lines.size() == 2 ? 0x80000000u : 0u);
        EXPECT_EQ(logged(), c.lines);
    }
    // Starts the log for the next three calls and the break list for the rest of the test, where
    // six breaks are expected at the end.
    hlib_test::resetHooks();
    EXPECT_EQ(recall.onTriggerActiveState(true), 0x80000000u);
    EXPECT_EQ(pause.onTriggerActiveState(true), 0x80000000u);
    // An event is not how emergency input works: it is logged and answered with 0, not with the
    // failure code.
    EXPECT_EQ(emergency.onTriggerEvent(-4), 0u);
    EXPECT_EQ(logged(), (std::vector<std::string>{"KRVInCmdSnapshotRecall::onTriggerActiveState[active=1]\n",
                                                  "KRVInCmdEmergencyIn::onTriggerEvent[diff=-4]\n"}));

    // Player and recall lamps: held in an edge port; elsewhere the players darken theirs and the
    // recall leaves its own.
    for (FuncTrigger::IInputCommand* c :
         {static_cast<FuncTrigger::IInputCommand*>(&play), static_cast<FuncTrigger::IInputCommand*>(&pause),
          static_cast<FuncTrigger::IInputCommand*>(&recall)}) {
        // The changing byte starts at FF, which is neither lit nor dark, and the low byte at 1 has
        // to survive. A lamp left alone therefore differs from one that was darkened.
        Expression::ColorFormat lamp = 0x00FF0001u;
        // The second argument is the input's current value: 10000 stands for held and 0 for
        // released.
        EXPECT_EQ(c->toIndicator(FuncTrigger::TRIGGER_MODE_ACTIVE_EDGE, 10000, &lamp, 1), 0u);
        EXPECT_EQ(lamp, 0x00010001u);
        EXPECT_EQ(c->toIndicator(FuncTrigger::TRIGGER_MODE_ACTIVE_EDGE, 0, &lamp, 1), 0u);
        EXPECT_EQ(lamp, 0x00000001u);
        lamp = 0x00FF0001u;
        EXPECT_EQ(c->toIndicator(FuncTrigger::TRIGGER_MODE_INACTIVE_EDGE, 10000, &lamp, 1), 0u);
        EXPECT_EQ(lamp, c == &recall ? 0x00FF0001u : 0x00000001u);
        // A null buffer and a count of zero each cause a debug break. Three commands with two such
        // calls give the six breaks counted after the loop.
        EXPECT_EQ(c->toIndicator(FuncTrigger::TRIGGER_MODE_ACTIVE_EDGE, 0, nullptr, 1), 0x80000000u);
        EXPECT_EQ(c->toIndicator(FuncTrigger::TRIGGER_MODE_ACTIVE_EDGE, 0, &lamp, 0), 0x80000000u);
    }
    EXPECT_EQ(hlib_test::debugBreaks().size(), 6u);
}

// Commands that no factory set up: the editors, direct values and the knob assignment break and
// fail; lock and mute fail their levels and ignore events.
TEST_F(InputCommands, CommandsNeverSetUp) {
    KRV::KRVInCmdParameterEditLUXKnob knob;
    KRV::KRVInCmdParameterEditLUXSwitch press;
    KRV::KRVInCmdParameterEdit plain;
    KRV::KRVInCmdDirectValue direct;
    KRV::KRVInCmdDirectValueLUXSwitch directSwitch;
    KRV::KRVInCmdKnobAssignLUXSwitch assign;
    Expression::ColorFormat lamp = 0;
    for (FuncTrigger::IInputCommand* c : std::initializer_list<FuncTrigger::IInputCommand*>{
             &knob, &press, &plain, &direct, &directSwitch, &assign}) {
        // Reset for each command so that the two breaks are its own: one from the event and one
        // from the lamps.
        hlib_test::resetHooks();
        EXPECT_EQ(c->onTriggerEvent(1), 0x80000000u);
        EXPECT_EQ(c->toIndicator(FuncTrigger::TRIGGER_MODE_ACTIVE_EDGE, 0, &lamp, 1), 0x80000000u);
        EXPECT_EQ(hlib_test::debugBreaks().size(), 2u);
    }
    // Just the three parameter editors are tested here for levels and positions; each of the two
    // calls has to fail with one break.
    for (FuncTrigger::IInputCommand* c :
         std::initializer_list<FuncTrigger::IInputCommand*>{&knob, &press, &plain}) {
        hlib_test::resetHooks();
        EXPECT_EQ(c->onTriggerActiveState(true), 0x80000000u);
        EXPECT_EQ(c->onTriggerContinuousValue(1), 0x80000000u);
        EXPECT_EQ(hlib_test::debugBreaks().size(), 2u);
    }
    KRV::KRVInCmdLock lock;
    KRV::KRVInCmdDeviceMute mute;
    hlib_test::resetHooks();
    EXPECT_EQ(lock.onTriggerActiveState(true), 0x80000000u);
    EXPECT_EQ(lock.onTriggerEvent(0), 0u);
    // Without a database the level cannot be stored and fails, while the event returns 0 and
    // changes nothing. DeviceMute therefore still reads 0, and no break is raised.
    EXPECT_EQ(mute.onTriggerActiveState(true), 0x80000000u);
    EXPECT_EQ(mute.onTriggerEvent(0), 0u);
    EXPECT_EQ(read(serverSetup(), 0, "DeviceMute").toUInt32(), 0u);
    EXPECT_TRUE(hlib_test::debugBreaks().empty());
}

// The recall goes through the parameter-set facade, which hands it to "DeviceControl" when
// another thread asks.
class SnapshotRecallCommand : public InputCommands {
protected:
    // The base call keeps the short panel type registered; the parameter-set description is added
    // to it.
    void addTypes() override {
        InputCommands::addTypes();
        (void)PDB::getComponentInfoRepository().addComponentInfo(
            PDB::parseComponentInfoJSON(shippedDescriptor("ParamSetInfo_1.json").c_str()));
    }
    // The base setup has to run first because it provides m_deviceControl, on whose thread the
    // facade is then initialized.
    void SetUp() override {
        InputCommands::SetUp();
        // mkdtemp replaces the X characters in place, so this must be a writable array and not a
        // string literal. The result is a new directory for each run, so runs do not share files.
        char pattern[] = "/tmp/functrigger_sets_XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        m_dir = pattern;
        // The facade is set up and set 3 created on the thread of "DeviceControl", where the calls
        // are carried out. From the test's own thread a recall is posted as a message, which is
        // what the test observes.
        m_deviceControl.runOnThread([&] {
            EXPECT_EQ(PRMSET::ParameterSetFacade::getInstance().initialize(m_dir + "/sets", m_dir + "/snaps",
                                                                           nullptr),
                      0u);
            EXPECT_EQ(PRMSET::ParameterSetFacade::getInstance().createParameterSet(3, "Three", 255), 0u);
        });
    }
    // Undoes SetUp in reverse: the facade is finalized while its thread still exists and before
    // its directory is removed, and the base goes last. The facade is a singleton, so state left
    // in it would reach the next test.
    void TearDown() override {
        m_deviceControl.runOnThread([] { (void)PRMSET::ParameterSetFacade::getInstance().finalize(); });
        // With an error_code, remove_all reports a failure through it instead of throwing out of
        // the teardown.
        std::error_code ec;
        std::filesystem::remove_all(m_dir, ec);
        InputCommands::TearDown();
    }
    // Root of the temporary directory, empty until SetUp has created it. Sets and snapshots go to
    // separate subdirectories below it.
    std::string m_dir;
};

TEST_F(SnapshotRecallCommand, PostsTheRecallToDeviceControl) {
    // The set is looked up by its number to get its UUID, since the command's setup refers to sets
    // by UUID.
    const PRMSET::ParameterSetHandle set = PRMSET::ParameterSetFacade::getInstance().find(3);
    ASSERT_TRUE(set.isValid());
    setUpGpi(12, "SnapshotRecall", 2,
             {{"SnapshotRecall/ParamSetUuid", HVariant(set.uuid(), set.uuidSize())},
              {"SnapshotRecall/SnapshotNumber", HVariant(6u)}});
    // Drops what arrived during the setup, so the single message expected below can only be the
    // recall.
    m_deviceControl.clearReceived();
    EXPECT_EQ(m_gpi->commandList().setTwoStateValue(12, 0, false, false), 0u);
    EXPECT_EQ(m_gpi->commandList().setTwoStateValue(12, 0, true, false), 0u);
    const auto requests = got(m_deviceControl, 1);
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].data("CommandName").toStdString(), "recallSnapshot");
    // The handle in the message is turned back into an object and compared with the set, which
    // shows that the UUID from the setup was resolved to set 3.
    EXPECT_EQ(PRMSET::ParameterSetHandle(requests[0].data("Handle")), set);
    EXPECT_EQ(requests[0].data("Number").toUInt32(), 6u);
    // An edge at a two-state port reaches the command as an event with diff 0, and the release
    // before it does not count as one.
    EXPECT_EQ(loggedCount("KRVInCmdSnapshotRecall::onTriggerEvent[diff=0]\n"), 1u);
    // A set that does not exist: the facade's refusal.
    KRV::KRVInCmdSnapshotRecall unknown;
    // A UUID of the right length, first byte 1 and the rest 0, so the refusal is due to the
    // unknown set and not to a malformed value.
    const uint8 other[16] = {1};
    (void)unknown.initialize(&PDB::gPDBCollection, HVariant(other, 16u), 6, 255);
    EXPECT_EQ(unknown.onTriggerEvent(0), 0x80000000u);
}

} // namespace
