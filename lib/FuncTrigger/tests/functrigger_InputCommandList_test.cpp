// The port list of an input source: trigger modes against two-state, absolute and relative
// reports, the lock, replays, basis points and port checks.
#include "functrigger_InputCommandList.h"
#include "functrigger_NullInputCommand.h"
#include "functrigger_RecordingCommand.h"
#include "hlib_TestHooks.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using namespace FuncTrigger;
using functrigger_test::Log;
using functrigger_test::RecordingCommand;

namespace {

const std::string kListSource = "lib/FuncTrigger/functrigger_InputCommandList";

// Counts the breaks recorded from the list's own source since the last reset of the hooks; breaks
// from elsewhere do not disturb the tests.
size_t listBreaks() {
    size_t n = 0;
    for (const auto& b : hlib_test::debugBreaks())
        n += b.file == kListSource;
    return n;
}

// Leaves out the none type, so a command built with it fits modes 1 to 7 and is refused for a mode
// without a type.
const std::set<TriggerType> kAllTypes = {TRIGGER_TYPE_ACTIVE_STATE, TRIGGER_TYPE_EVENT,
                                         TRIGGER_TYPE_CONTINUOUS_VALUE};

// A 1 × 1 list whose port holds a command "c" accepting every type in the given mode.
struct OnePort {
    OnePort(Log& log, TriggerMode mode) : command("c", log, kAllTypes) {
        EXPECT_EQ(list.initialize(1, 1, false), 0u);
        EXPECT_EQ(list.setCommand(0, 0, mode, command), 0u);
    }
    // New for each case, so no report from an earlier case counts as the port's previous value.
    InputCommandList list;
    RecordingCommand command;
};

class CommandList : public ::testing::Test {
protected:
    // Drops breaks recorded by earlier tests, which would falsify the counts.
    void SetUp() override { hlib_test::resetHooks(); }

    // A 1 × 1 list whose port holds a command "c" accepting every type in the given mode.
    RecordingCommand& single(TriggerMode mode, bool activeOnLock = false) {
        EXPECT_EQ(m_list.initialize(1, 1, false), 0u);
        // Commands are added and never removed during a test: the list keeps the address it was
        // given and does not own the object.
        m_commands.push_back(std::make_unique<RecordingCommand>("c", m_log, kAllTypes, activeOnLock));
        EXPECT_EQ(m_list.setCommand(0, 0, mode, *m_commands.back()), 0u);
        return *m_commands.back();
    }

    InputCommandList m_list;
    Log m_log;
    // Held by pointer so that the references handed out, and the addresses in the list, stay valid
    // when the vector grows.
    std::vector<std::unique_ptr<RecordingCommand>> m_commands;
};

// Each mode against a sequence of two-state reports; the first report of a port has no earlier
// value to change from.
TEST_F(CommandList, TwoStateReportsByMode) {
    struct Case {
        TriggerMode mode;
        std::vector<bool> reports;
        Log calls;
    };
    // A repeated state makes no call in the level modes. With an active edge, true, false, true,
    // true gives one event: the first true has nothing to rise from and the last is a repeat.
    // Every-report mode swallows its first report too, so four reports give three events, carrying
    // the state as 1 or 0. Continuous modes get two-state input as an active state, not as a
    // value.
    const Case cases[] = {
        {TRIGGER_MODE_LEVEL, {true, true, false}, {"c active 1", "c active 0"}},
        {TRIGGER_MODE_LEVEL, {false, false}, {"c active 0"}},
        {TRIGGER_MODE_INVERTED_LEVEL, {true, true, false}, {"c active 0", "c active 1"}},
        {TRIGGER_MODE_ACTIVE_EDGE, {true, false, true, true}, {"c event 0"}},
        {TRIGGER_MODE_ACTIVE_EDGE, {false, true}, {"c event 0"}},
        {TRIGGER_MODE_INACTIVE_EDGE, {true, false, true, false}, {"c event 0", "c event 0"}},
        {TRIGGER_MODE_INACTIVE_EDGE, {false, false}, {}},
        {TRIGGER_MODE_CONTINUOUS, {true, true, false}, {"c active 1", "c active 0"}},
        {TRIGGER_MODE_INVERTED_CONTINUOUS, {true, false}, {"c active 0", "c active 1"}},
        {TRIGGER_MODE_EVERY_REPORT, {true, true, false, false}, {"c event 1", "c event 0", "c event 0"}},
    };
    for (const Case& c : cases) {
        m_log.clear();
        OnePort one(m_log, c.mode);
        InputCommandList& list = one.list;
        for (bool r : c.reports)
            EXPECT_EQ(list.setTwoStateValue(0, 0, r, false), 0u);
        EXPECT_EQ(m_log, c.calls) << "mode " << c.mode;
    }
    // Two-state reports are valid in each of these modes, so none may cause a break.
    EXPECT_EQ(listBreaks(), 0u);
}

// Absolute positions become basis points of their range; level and edge modes switch at 5,000.
TEST_F(CommandList, AbsoluteReportsByMode) {
    struct Report {
        uint32 value;
        uint32 range;
    };
    struct Case {
        TriggerMode mode;
        std::vector<Report> reports;
        Log calls;
    };
    // Points are value * 10000 / (range - 1), rounded down. 64 of 128 gives 640000 / 127 = 5039,
    // active; 63 gives 4960, inactive. The inverted mode takes the result from 10000, so 5039
    // becomes 4961. Equal points in a row make one call, and going from 64 to 127 stays active, so
    // the level is not sent again. Every-report mode accepts absolute input without calling the
    // command.
    const Case cases[] = {
        {TRIGGER_MODE_LEVEL, {{64, 128}}, {"c active 1"}}, // 5,039 basis points
        {TRIGGER_MODE_LEVEL, {{63, 128}, {64, 128}, {127, 128}}, {"c active 0", "c active 1"}},
        {TRIGGER_MODE_INVERTED_LEVEL, {{0, 2}, {1, 2}}, {"c active 1", "c active 0"}},
        {TRIGGER_MODE_ACTIVE_EDGE, {{0, 128}, {127, 128}, {0, 128}}, {"c event 0"}},
        {TRIGGER_MODE_INACTIVE_EDGE, {{127, 128}, {0, 128}}, {"c event 0"}},
        {TRIGGER_MODE_CONTINUOUS, {{64, 128}, {64, 128}, {65, 128}}, {"c value 5039", "c value 5118"}},
        {TRIGGER_MODE_INVERTED_CONTINUOUS, {{64, 128}}, {"c value 4961"}},
        // Products past 32 bits and values at or beyond their range stay within 0..10,000.
        {TRIGGER_MODE_CONTINUOUS, {{1000000, 2000000}}, {"c value 5000"}},
        {TRIGGER_MODE_CONTINUOUS, {{10, 5}}, {"c value 10000"}},
        {TRIGGER_MODE_INVERTED_CONTINUOUS, {{10, 5}}, {"c value 0"}},
        {TRIGGER_MODE_INVERTED_CONTINUOUS, {{429497, 429498}}, {"c value 0"}},
        {TRIGGER_MODE_EVERY_REPORT, {{64, 128}, {0, 128}}, {}},
    };
    for (const Case& c : cases) {
        m_log.clear();
        OnePort one(m_log, c.mode);
        InputCommandList& list = one.list;
        for (const Report& r : c.reports)
            EXPECT_EQ(list.setAbsoluteValue(0, 0, r.value, r.range, false), 0u);
        EXPECT_EQ(m_log, c.calls) << "mode " << c.mode << " first " << c.reports[0].value;
    }
}

// The continuous modes hand on the command's own answer.
TEST_F(CommandList, ContinuousReportAnswersWithTheCommand) {
    RecordingCommand& c = single(TRIGGER_MODE_CONTINUOUS);
    // A failure code comes through unchanged, and so does the nonzero success code further down.
    c.answer = 0x80000123u;
    EXPECT_EQ(m_list.setAbsoluteValue(0, 0, 3, 10, false), 0x80000123u);
    c.answer = 0x20;
    // The position moves from 3 to 4 because a repeated one makes no call and so would not bring
    // the command's answer.
    EXPECT_EQ(m_list.setAbsoluteValue(0, 0, 4, 10, false), 0x20u);
}

TEST_F(CommandList, RangeOfOneIsRefusedAndChangesNothing) {
    single(TRIGGER_MODE_CONTINUOUS);
    // With a range of 1 the divisor range - 1 is zero, and with 0 it would wrap around, so both
    // are refused before anything is computed.
    for (uint32 range : {0u, 1u}) {
        EXPECT_EQ(m_list.setAbsoluteValue(0, 0, 0, range, false), 0x80000000u);
    }
    EXPECT_EQ(listBreaks(), 2u);
    EXPECT_TRUE(m_log.empty());
    EXPECT_EQ(m_list.portInfo(0, 0)->lastKind, InputCommandList::INPUT_NONE);
    // The next report is still the port's first.
    EXPECT_EQ(m_list.setAbsoluteValue(0, 0, 0, 128, false), 0u);
    // A value of 0 is delivered, so the refused reports, also 0, were not remembered; otherwise
    // this would be a repeat without a call.
    EXPECT_EQ(m_log, Log{"c value 0"});
}

// Relative steps act only on every-report ports; other modes report a debug break.
TEST_F(CommandList, RelativeStepsOnlyInEveryReportMode) {
    for (uint32 m = 1; m <= 7; ++m) {
        // Both the breaks and the log are counted per mode, so they start afresh for each.
        hlib_test::resetHooks();
        m_log.clear();
        OnePort one(m_log, static_cast<TriggerMode>(m));
        InputCommandList& list = one.list;
        // The result is 0 in every mode, even where the step is ignored with a break; the break is
        // the sole sign of a wrong mode.
        EXPECT_EQ(list.setRelativeValue(0, 0, -3, false), 0u);
        EXPECT_EQ(list.setRelativeValue(0, 0, 2, false), 0u);
        if (m == TRIGGER_MODE_EVERY_REPORT) {
            // The first step already makes an event, unlike a first two-state report: a step is a
            // change by itself and needs no earlier value.
            EXPECT_EQ(m_log, (Log{"c event -3", "c event 2"}));
            EXPECT_EQ(listBreaks(), 0u);
        } else {
            EXPECT_TRUE(m_log.empty()) << m;
            EXPECT_EQ(listBreaks(), 2u) << m;
        }
    }
}

// While locked, a command that is not active on lock sees only the first and forced reports;
// every report is still remembered.
TEST_F(CommandList, LockDropsReportsToCommandsNotActiveOnLock) {
    ASSERT_EQ(m_list.initialize(1, 2, true), 0u);
    RecordingCommand idle("idle", m_log, kAllTypes, false);
    RecordingCommand active("active", m_log, kAllTypes, true);
    // Nothing has been reported yet, so placing the commands replays nothing and the log starts
    // empty.
    ASSERT_EQ(m_list.setCommand(0, 0, TRIGGER_MODE_LEVEL, idle), 0u);
    ASSERT_EQ(m_list.setCommand(0, 1, TRIGGER_MODE_LEVEL, active), 0u);
    for (uint32 y = 0; y < 2; ++y) {
        EXPECT_EQ(m_list.setTwoStateValue(0, y, true, false), 0u);
        EXPECT_EQ(m_list.setTwoStateValue(0, y, false, false), 0u);
    }
    // The first report gets through the lock to both commands. The following false reaches the one
    // that is active on lock and is dropped for the other.
    EXPECT_EQ(m_log, (Log{"idle active 1", "active active 1", "active active 0"}));
    // The dropped false is stored all the same, so that an unlock can replay the current state.
    EXPECT_FALSE(m_list.portInfo(0, 0)->lastTwoState);

    m_log.clear();
    // The force flag passes the lock. The absolute report after it is neither forced nor the
    // first, so it is dropped and the log holds one line.
    EXPECT_EQ(m_list.setTwoStateValue(0, 0, true, true), 0u);
    EXPECT_EQ(m_list.setAbsoluteValue(0, 0, 0, 2, false), 0u);
    EXPECT_EQ(m_log, Log{"idle active 1"});
    EXPECT_TRUE(m_list.shouldRunTrigger(*m_list.portInfo(0, 0), true));
    EXPECT_FALSE(m_list.shouldRunTrigger(*m_list.portInfo(0, 0), false));
    EXPECT_TRUE(m_list.shouldRunTrigger(*m_list.portInfo(0, 1), false));
}

// Unlocking replays the current input of every level and continuous port, x outer, y inner;
// event ports are not replayed.
TEST_F(CommandList, UnlockReplaysLevelPortsInOrder) {
    ASSERT_EQ(m_list.initialize(2, 2, false), 0u);
    std::vector<std::unique_ptr<RecordingCommand>> commands;
    // Indexed by port index, which counts y fastest: 0,0 is a level, 0,1 an active edge, 1,0
    // continuous and 1,1 an inverted level.
    const TriggerMode modes[4] = {TRIGGER_MODE_LEVEL, TRIGGER_MODE_ACTIVE_EDGE, TRIGGER_MODE_CONTINUOUS,
                                  TRIGGER_MODE_INVERTED_LEVEL};
    for (uint32 x = 0; x < 2; ++x) {
        for (uint32 y = 0; y < 2; ++y) {
            commands.push_back(std::make_unique<RecordingCommand>(std::to_string(x) + "," + std::to_string(y),
                                                                  m_log, kAllTypes));
            ASSERT_EQ(m_list.setCommand(x, y, modes[m_list.getPortIndex(x, y)], *commands.back()), 0u);
            // Uses up each port's first report before the lock is set, since a first report would
            // get through it.
            ASSERT_EQ(m_list.setTwoStateValue(x, y, false, false), 0u);
        }
    }
    EXPECT_EQ(m_list.setLockFlag(true), 0u);
    for (uint32 x = 0; x < 2; ++x) {
        for (uint32 y = 0; y < 2; ++y)
            ASSERT_EQ(m_list.setTwoStateValue(x, y, true, false), 0u);
    }
    m_log.clear();
    // Setting the lock to the value it already has must not count as a change and replays nothing.
    EXPECT_EQ(m_list.setLockFlag(true), 0u);
    EXPECT_TRUE(m_log.empty());
    EXPECT_EQ(m_list.setLockFlag(false), 0u);
    // The reports made under the lock were true, so the levels come back as 1 and the inverted one
    // as 0. Port 0,1 missed its edge, and that event is not made up for.
    EXPECT_EQ(m_log, (Log{"0,0 active 1", "1,0 active 1", "1,1 active 0"}));
}

TEST_F(CommandList, ReevaluateReplaysLevelAndContinuousModesOnly) {
    // Indexed by mode; slot 0 is a filler, as the loop starts at 1.
    const Log expected[8] = {{}, {"c active 1"}, {"c active 0"}, {}, {}, {"c active 1"}, {"c active 0"}, {}};
    for (uint32 m = 1; m <= 7; ++m) {
        m_log.clear();
        OnePort one(m_log, static_cast<TriggerMode>(m));
        InputCommandList& list = one.list;
        // Without an input there is nothing to replay, and that is a success, not an error.
        EXPECT_EQ(list.reevaluate(0, 0), 0u) << "nothing reported yet";
        ASSERT_EQ(list.setTwoStateValue(0, 0, true, false), 0u);
        m_log.clear();
        EXPECT_EQ(list.reevaluate(0, 0), 0u);
        EXPECT_EQ(list.reevaluate(), 0u);
        // The replay for one port and the one for the whole list each send the input once,
        // although it has not changed since the last call.
        Log twice = expected[m];
        twice.insert(twice.end(), expected[m].begin(), expected[m].end());
        EXPECT_EQ(m_log, twice) << "mode " << m;
    }
    // An absolute input is replayed as such.
    m_log.clear();
    single(TRIGGER_MODE_INVERTED_CONTINUOUS);
    ASSERT_EQ(m_list.setAbsoluteValue(0, 0, 64, 128, false), 0u);
    EXPECT_EQ(m_list.reevaluate(0, 0), 0u);
    // The first line comes from the report and the second from the replay: 10000 - 5039 = 4961
    // both times, so the position is kept and not reduced to a state.
    EXPECT_EQ(m_log, (Log{"c value 4961", "c value 4961"}));
}

// A new command gets the port's current input at once; one that refuses the mode's type leaves
// the port as it was.
TEST_F(CommandList, SetCommandChecksTheTypeAndReplays) {
    ASSERT_EQ(m_list.initialize(1, 1, false), 0u);
    // Reported while the port has no command yet; the position is stored, and 127 of 128 is 10000
    // points, above the switching point.
    ASSERT_EQ(m_list.setAbsoluteValue(0, 0, 127, 128, false), 0u);
    RecordingCommand eventsOnly("e", m_log, {TRIGGER_TYPE_EVENT});
    RecordingCommand level("l", m_log, {TRIGGER_TYPE_ACTIVE_STATE});
    EXPECT_EQ(m_list.setCommand(0, 0, TRIGGER_MODE_LEVEL, eventsOnly), 0x80000000u);
    EXPECT_EQ(m_list.getCommand(0, 0), &NullInputCommand::singleton());
    EXPECT_EQ(m_list.portInfo(0, 0)->mode, TRIGGER_MODE_NONE);
    EXPECT_EQ(m_list.setCommand(0, 0, TRIGGER_MODE_LEVEL, level), 0u);
    // One line only: the refused command got no call, and the accepted one received the stored
    // position as an active state.
    EXPECT_EQ(m_log, Log{"l active 1"});
    // The refusal must leave both halves of the port alone, command and mode; changing the mode by
    // itself would invert the level of the command that stays.
    EXPECT_EQ(m_list.setCommand(0, 0, TRIGGER_MODE_INVERTED_LEVEL, eventsOnly), 0x80000000u);
    EXPECT_EQ(m_list.getCommand(0, 0), &level);
    EXPECT_EQ(m_list.portInfo(0, 0)->mode, TRIGGER_MODE_LEVEL);
    // A command that does not fit is an ordinary result here and causes no break, in contrast to a
    // mode without a type below.
    EXPECT_EQ(listBreaks(), 0u);

    // Modes without a type ask for type 0, after a debug break.
    for (uint32 mode : {0u, 8u}) {
        EXPECT_EQ(m_list.setCommand(0, 0, static_cast<TriggerMode>(mode), level), 0x80000000u);
    }
    EXPECT_EQ(listBreaks(), 2u);
    // Accepts the none type, so a port can be put into a mode without a type to see how reports
    // behave there.
    RecordingCommand anyType("z", m_log, {TRIGGER_TYPE_NONE});
    EXPECT_EQ(m_list.setCommand(0, 0, static_cast<TriggerMode>(8), anyType), 0u);
    m_log.clear();
    EXPECT_EQ(m_list.setTwoStateValue(0, 0, true, false), 0u);
    // In such a mode a two-state report succeeds without a call, while an absolute one fails, also
    // without a call.
    EXPECT_EQ(m_list.setAbsoluteValue(0, 0, 1, 2, false), 0x80000000u);
    EXPECT_TRUE(m_log.empty());
    EXPECT_EQ(m_list.clearCommand(0, 0), 0u);
    // The kind is that of the failed absolute report, not of the two-state one before it, so a
    // report is remembered even when the mode cannot use it.
    EXPECT_EQ(m_list.portInfo(0, 0)->lastKind, InputCommandList::INPUT_ABSOLUTE) << "the last input survives";
}

TEST_F(CommandList, IndicatorGetsThePortsPosition) {
    RecordingCommand& c = single(TRIGGER_MODE_CONTINUOUS);
    Expression::ColorFormat lamps[3] = {};
    c.answer = 0x20;
    // Before any input the position passed on is 0; the command's answer is returned as it is.
    EXPECT_EQ(m_list.toIndicator(0, 0, lamps, 3), 0x20u);
    ASSERT_EQ(m_list.setAbsoluteValue(0, 0, 64, 128, false), 0x20u);
    EXPECT_EQ(m_list.toIndicator(0, 0, lamps, 3), 0x20u);
    ASSERT_EQ(m_list.setTwoStateValue(0, 0, true, false), 0u);
    EXPECT_EQ(m_list.toIndicator(0, 0, lamps, 2), 0x20u);
    ASSERT_EQ(m_list.setTwoStateValue(0, 0, false, false), 0u);
    EXPECT_EQ(m_list.toIndicator(0, 0, lamps, 2), 0x20u);
    ASSERT_EQ(m_list.setRelativeValue(0, 0, 5, false), 0u);
    EXPECT_EQ(m_list.toIndicator(0, 0, lamps, 1), 0x20u);
    // An indicator line holds mode, position and lamp count. The position is the points of an
    // absolute input, 10000 or 0 for a two-state input, and 0 after a relative step.
    EXPECT_EQ(m_log, (Log{"c indicator 5 0 3", "c value 5039", "c indicator 5 5039 3", "c active 1",
                          "c indicator 5 10000 2", "c active 0", "c indicator 5 0 2", "c indicator 5 0 1"}));
    // The relative step above broke in this mode, so the hooks are reset before the null array's
    // break is counted.
    hlib_test::resetHooks();
    EXPECT_EQ(m_list.toIndicator(0, 0, nullptr, 1), 0x80000000u);
    EXPECT_EQ(listBreaks(), 1u);
}

TEST_F(CommandList, BasisPoints) {
    struct Case {
        uint32 value;
        uint32 range;
        uint32 points;
    };
    // The divisor is range - 1, so the last position reaches 10000: 1 of 2 and 127 of 128 both do.
    // 429497 * 10000 no longer fits 32 bits, so the product needs a wider type. 2 of 2 would give
    // 20000 and is capped. Near the top of the range, 0x7FFFFFFF is exactly half and gives 5000,
    // and one less rounds down to 4999.
    const Case cases[] = {
        {0, 2, 0},
        {1, 2, 10000},
        {64, 128, 5039},
        {127, 128, 10000},
        {5000, 10001, 5000},
        {1000000, 2000000, 5000},
        {429496, 1000000, 4294},
        {429497, 429498, 10000},
        {2, 2, 10000},
        {0xFFFFFFFFu, 0xFFFFFFFFu, 10000},
        {0x7FFFFFFFu, 0xFFFFFFFFu, 5000},
        {0x7FFFFFFEu, 0xFFFFFFFFu, 4999},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(m_list.calcBasisPoint(c.value, c.range), c.points) << c.value << " of " << c.range;
    }
    EXPECT_EQ(listBreaks(), 0u);
    // A range without a divisor gives 0 points and a break, whatever the value.
    EXPECT_EQ(m_list.calcBasisPoint(5, 1), 0u);
    EXPECT_EQ(m_list.calcBasisPoint(0, 0), 0u);
    EXPECT_EQ(listBreaks(), 2u);
}

// Every operation on a port outside the grid fails with a debug break and touches nothing.
TEST_F(CommandList, PortsOutsideTheGrid) {
    RecordingCommand& c = single(TRIGGER_MODE_LEVEL);
    // The new grid of 2 by 3 has no command in it; c merely serves as an argument for the calls
    // that must fail.
    ASSERT_EQ(m_list.initialize(2, 3, false), 0u);
    Expression::ColorFormat lamp = 0;
    // One step past x, one past y, and the largest numbers. With y counted fastest, 0,3 would have
    // the same index as the valid port 1,0, so each axis must be checked by itself and not just
    // the index.
    const std::pair<uint32, uint32> outside[] = {{2, 0}, {0, 3}, {0xFFFFFFFFu, 0xFFFFFFFFu}};
    for (auto [x, y] : outside) {
        hlib_test::resetHooks();
        EXPECT_EQ(m_list.setCommand(x, y, TRIGGER_MODE_LEVEL, c), 0x80000000u);
        EXPECT_EQ(m_list.getCommand(x, y), nullptr);
        EXPECT_EQ(m_list.clearCommand(x, y), 0x80000000u);
        EXPECT_EQ(m_list.reevaluate(x, y), 0x80000000u);
        EXPECT_EQ(m_list.setTwoStateValue(x, y, true, true), 0x80000000u);
        EXPECT_EQ(m_list.setRelativeValue(x, y, 1, true), 0x80000000u);
        EXPECT_EQ(m_list.setAbsoluteValue(x, y, 1, 2, true), 0x80000000u);
        EXPECT_EQ(m_list.toIndicator(x, y, &lamp, 1), 0x80000000u);
        // Eight operations, one break each: the port check reports once per call.
        EXPECT_EQ(listBreaks(), 8u) << x << "," << y;
    }
    // Even the forced reports reached no command.
    EXPECT_TRUE(m_log.empty());
    hlib_test::resetHooks();
    EXPECT_EQ(m_list.initialize(0, 1, false), 0x80000000u);
    EXPECT_EQ(m_list.initialize(1, 0, false), 0x80000000u);
    EXPECT_EQ(listBreaks(), 2u);
    // A grid with a zero side is refused before the old one is touched, so the size is still 2 by
    // 3.
    EXPECT_EQ(m_list.portXNum(), 2u);
    EXPECT_EQ(m_list.portYNum(), 3u);
}

TEST(NullInputCommand, RefusesEverything) {
    NullInputCommand& n = NullInputCommand::singleton();
    EXPECT_EQ(&n, &NullInputCommand::singleton());
    // Runs one past the last defined type, so an unknown number is refused as well.
    for (uint32 t = 0; t <= 4; ++t)
        EXPECT_FALSE(n.acceptTriggerType(static_cast<TriggerType>(t)));
    EXPECT_FALSE(n.isActiveOnLock());
    EXPECT_EQ(n.onTriggerActiveState(true), 0x80000000u);
    EXPECT_EQ(n.onTriggerEvent(1), 0x80000000u);
    EXPECT_EQ(n.onTriggerContinuousValue(1), 0x80000000u);
    // Filled with a nonzero value to show that the lamps are switched off even though the call
    // fails.
    Expression::ColorFormat lamps[2] = {7, 7};
    EXPECT_EQ(n.toIndicator(TRIGGER_MODE_LEVEL, 0, lamps, 2), 0x80000000u);
    EXPECT_EQ(lamps[0], 0u);
    EXPECT_EQ(lamps[1], 0u);
    // A null array with a count of 2 must fail without being written to.
    EXPECT_EQ(n.toIndicator(TRIGGER_MODE_LEVEL, 0, nullptr, 2), 0x80000000u);
}

} // namespace
