// The device's output commands behind a GPI and a MIDI output facade over the shipped "Setup":
// thresholds, equality, the lock and player states, control-change values, alerts and snapshot
// recalls, each reported to a recording listener; then the three set-ups and a GPI output end to
// end.
#include "KRVOutCmdAlert.h"
#include "KRVOutCmdDirectValue.h"
#include "KRVOutCmdLocked.h"
#include "KRVOutCmdParameterEdit.h"
#include "KRVOutCmdParameterEditForControlChange.h"
#include "KRVOutCmdSDSongPlay.h"
#include "KRVOutCmdSnapshotRecall.h"
#include "KRVOutputCommandFacadeSetup.h"
#include "functrigger_DeviceFixture.h"
#include "functrigger_NullOutputCommand.h"
#include "functrigger_OutputCommandFacade.h"
#include "functrigger_RecordingOutput.h"
#include "prmset_ParameterSetHandle.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <typeinfo>
#include <vector>

using namespace functrigger_test;
using FuncTrigger::OutputCommandFacade;
using Calls = std::vector<std::string>;

namespace {

// Holds one GPI and one MIDI facade, each built by the tests that need it, both reporting to
// m_listener. A recorded call names its kind, the port as x,y, the output type and the value. The
// number after t is one more than the "OutputType" written: 0 and 1 are levels, recorded as t1 and
// t2, while 2 and 3 are events, t3 and t4. Each take() is compared with just the calls made since
// the one before.
class OutputCommands : public DeviceFixture {
protected:
    void TearDown() override {
        // The facades work on the fixture's databases, so they go before the base class tears
        // those down. Left to the destructor, they would outlive TearDown().
        m_gpi.reset();
        m_midi.reset();
        DeviceFixture::TearDown();
    }

    // A GPI output port's setup; the port is rebuilt as the owner would after the writes.
    void setUpGpi(uint32 x, const std::string& function, uint32 outputType, uint32 direction,
                  const std::vector<std::pair<std::string, HVariant>>& values = {}) {
        // Built on first use, and again after a test resets m_gpi. The port settings live in the
        // database, so a new facade is no clean slate for them.
        if (!m_gpi) {
            m_gpi = std::make_unique<OutputCommandFacade>();
            ASSERT_EQ(KRV::initializeOutputCommandFacadeForGPI(*m_gpi, &m_listener), 0u);
        }
        // These writes are not forwarded, so the facade does not act on them until the refresh
        // below. All settings must be written before it, because a level port evaluates itself as
        // soon as it is set.
        write(setup(), 0, "GPIOutput/Function", x, 0, HVariant(function));
        write(setup(), 0, "GPIOutput/OutputType", x, 0, HVariant(outputType));
        write(setup(), 0, "GPIOutput/Direction", x, 0, HVariant(direction));
        for (const auto& [name, v] : values)
            write(setup(), 0, "GPIOutput/" + name, x, 0, v);
        ASSERT_EQ(m_gpi->refreshSetupCache(x, 0), 0u) << function;
    }
    // A parameter-edit or direct-value port on a target element.
    void watch(uint32 x, const char* function, const char* target, uint32 outputType, uint32 direction,
               const HVariant& value, uint32 element = 0) {
        // The address text has to lead to the same component that change() forwards as kTargets,
        // otherwise a port set here would not see the changes.
        setUpGpi(x, function, outputType, direction,
                 {{"Parameter/Address", HVariant(std::string("Component/900/") + target)},
                  {"Parameter/X", HVariant(element)},
                  {"Parameter/Value", value}});
    }
    // Writes a target element and forwards the change to the output facades.
    void change(const std::string& target, const HVariant& value, uint32 x = 0) {
        // The value is written before the notice goes out. The notice carries the database and the
        // indices but no value, so a command has to read the new value itself.
        writeTarget(target, value, x);
        forward(component(), kTargets, target, x);
    }
    // Turns a readable address into the component and address indices that a change notice
    // consists of, then plays the owner's part for both facades.
    void forward(PDB::IParameterDB& db, uint32 uid, const std::string& address, uint32 x, uint32 y = 0) {
        const PDB::AddressId id = db.getAddressId(PDB::UniqId(uid), address.c_str());
        // Either pointer may be null, as most tests build one of the two facades.
        for (OutputCommandFacade* f : {m_gpi.get(), m_midi.get()}) {
            if (f != nullptr) {
                EXPECT_EQ(f->onFoundChangedParameter(db, id.componentIndex(), id.addressIndex(), x, y), 0u);
            }
        }
    }
    // This and port() dereference m_gpi, so setUpGpi() must have run first, or the test must have
    // created the facade itself. Ports are addressed with y fixed at 0.
    FuncTrigger::IOutputCommand* gpi(uint32 x) { return m_gpi->commandList().getCommand(x, 0); }
    const FuncTrigger::OutPortInfo& port(uint32 x) { return *m_gpi->commandList().portInfo(x, 0); }

    // Declared ahead of the facades, which are given its address, so that it is destroyed after
    // them.
    RecordingListener m_listener;
    std::unique_ptr<OutputCommandFacade> m_gpi;
    std::unique_ptr<OutputCommandFacade> m_midi;
};

// The threshold test by the watched value's type; a level output reports every change of its
// element and its re-evaluation.
TEST_F(OutputCommands, ParameterEditLevels) {
    struct Case {
        const char* what;
        const char* target;
        HVariant setting; // "Parameter/Value" as written
        std::vector<HVariant> values;
        Calls calls;
    };
    // The threshold itself counts as reached: with a setting of 5, a value of 4 is off and 5 is
    // on. A level port reports each change even if its state stays the same, as the unsigned row
    // shows with on for both 5 and 100.
    const Case cases[] = {
        {"signed",
         "Signed",
         HVariant(5),
         {HVariant(4), HVariant(5), HVariant(-3), HVariant(900)},
         {"state 0,0 t1 off", "state 0,0 t1 on", "state 0,0 t1 off", "state 0,0 t1 on"}},
        {"4294967295 is -1 for a signed value",
         "Signed",
         HVariant(-1),
         {HVariant(-1), HVariant(-2), HVariant(0)},
         {"state 0,0 t1 on", "state 0,0 t1 off", "state 0,0 t1 on"}},
        {"unsigned",
         "Gain",
         HVariant(5),
         {HVariant(4u), HVariant(5u), HVariant(100u)},
         {"state 0,0 t1 off", "state 0,0 t1 on", "state 0,0 t1 on"}},
        {"-1 is never reached by an unsigned value",
         "Gain",
         HVariant(-1),
         {HVariant(100u), HVariant(0u)},
         {"state 0,0 t1 off", "state 0,0 t1 off"}},
        {"float",
         "Real",
         HVariant(2),
         {HVariant(1.5f), HVariant(2.0f), HVariant(-9.0f)},
         {"state 0,0 t1 off", "state 0,0 t1 on", "state 0,0 t1 off"}},
        {"a two-state value takes threshold 1",
         "Switch",
         HVariant(5),
         {HVariant(1u), HVariant(0u)},
         {"state 0,0 t1 on", "state 0,0 t1 off"}},
    };
    for (const Case& c : cases) {
        // Every row reuses port 0, so the facade of the row before is dropped first.
        m_gpi.reset();
        writeTarget(c.target, HVariant(0u));
        watch(0, "Parameter/ParamEdit", c.target, 0, 0, c.setting);
        // Setting a level port already reports its state once. That call is discarded here so that
        // the rows list just the answers to their own values.
        m_listener.take();
        for (const HVariant& v : c.values)
            change(c.target, v);
        EXPECT_EQ(m_listener.take(), c.calls) << c.what;
    }
    // The threshold as read: 4294967295 written into the setup's signed value is -1.
    auto* edit = dynamic_cast<KRV::KRVOutCmdParameterEdit*>(gpi(0));
    ASSERT_NE(edit, nullptr);
    EXPECT_EQ(edit->threshold(), 1);
    watch(1, "Parameter/ParamEdit", "Signed", 1, 0, HVariant(4294967295u));
    EXPECT_EQ(dynamic_cast<KRV::KRVOutCmdParameterEdit*>(gpi(1))->threshold(), -1);
    // Set in a state port, re-evaluated at once; the listener's answer is the result.
    writeTarget("Signed", HVariant(7));
    // Discards what port 1 reported when it was set. The 7 above was written without a notice, so
    // the single call expected next comes from port 2 being set: 7 is past its threshold of 5.
    m_listener.take();
    watch(2, "Parameter/ParamEdit", "Signed", 1, 0, HVariant(5));
    EXPECT_EQ(m_listener.take(), Calls{"state 2,0 t2 on"});
    // For a level port the result is the listener's yes or no given as 1 or 0, so 1 is no error
    // code here.
    EXPECT_EQ(gpi(2)->reevaluate(port(2)), 1u);
    m_listener.stateAnswer = false;
    EXPECT_EQ(gpi(2)->reevaluate(port(2)), 0u);
    // Another element, another parameter: nothing.
    m_listener.take();
    change("Gain", HVariant(9u), 1);
    change("Small", HVariant(3u));
    EXPECT_EQ(m_listener.take(), Calls{});
}

// Event outputs fire on the edge their direction names, never on re-evaluation; a text value
// reports nothing but becomes the last value.
TEST_F(OutputCommands, ParameterEditEvents) {
    // The starting value lies below the threshold and is known to both ports from their set-up, so
    // the first step to 7 counts as a rise. Port 0, with direction 0, fires on reaching 5, and
    // port 1, with direction 1, fires on falling below it.
    writeTarget("Signed", HVariant(3));
    watch(0, "Parameter/ParamEdit", "Signed", 2, 0, HVariant(5));
    watch(1, "Parameter/ParamEdit", "Signed", 3, 1, HVariant(5));
    EXPECT_EQ(m_listener.take(), Calls{}) << "event ports are not re-evaluated when set";
    // From 3 to 7 the threshold is crossed upwards, and 8 stays above it. The step to 2 crosses
    // downwards and 1 stays below. The final 5 fires port 0 again because the threshold is
    // inclusive.
    const std::pair<int, Calls> steps[] = {
        {7, {"event 0,0 t3"}}, {8, {}}, {2, {"event 1,0 t4"}}, {1, {}}, {5, {"event 0,0 t3"}}};
    for (const auto& [value, calls] : steps) {
        change("Signed", HVariant(value));
        EXPECT_EQ(m_listener.take(), calls) << value;
    }
    EXPECT_EQ(gpi(0)->reevaluate(port(0)), 0u);
    EXPECT_EQ(m_listener.take(), Calls{});
    // The event's answer is the command's result; a failure is logged.
    m_listener.eventAnswer = 0x80000005u;
    // Going from 5 to 0 fires port 1 alone, hence a single log line. change() still expects 0 from
    // the facade, so the event's failure code shows in the log and not in the facade's answer.
    change("Signed", HVariant(0));
    EXPECT_EQ(m_listener.take(), Calls{"event 1,0 t4"});
    EXPECT_EQ(loggedCount("[E] KRVOutCmdParameterEdit::onTriggerEvent - Failed.\n"), 1u);

    watch(2, "Parameter/ParamEdit", "Text", 1, 0, HVariant(1));
    watch(3, "Parameter/ParamEdit", "Text", 3, 0, HVariant(1));
    // Clears the log of the failed event above and of whatever setting the two text ports left
    // there, so that the count below belongs to one change: one line for the level port and one
    // for the event port.
    hlib_test::resetHooks();
    change("Text", HVariant(std::string("abc")));
    EXPECT_EQ(m_listener.take(), Calls{});
    EXPECT_EQ(loggedCount("[E] KRVOutCmdParameterEdit::onTriggerEvent - Failed.\n"), 2u);
    // The text is kept as the last value although its evaluation failed.
    EXPECT_EQ(dynamic_cast<KRV::KRVOutCmdParameterEdit*>(gpi(3))->lastValue().toStdString(), "abc");
}

// Equality with the stored value: a level while equal; an event when it becomes equal, not when
// it leaves, whatever the direction.
TEST_F(OutputCommands, DirectValue) {
    // Starts away from -4, so port 0 reports off when set and the first step to -4 is a real
    // transition for port 1.
    writeTarget("Signed", HVariant(3));
    watch(0, "Parameter/DirectValue", "Signed", 0, 0, HVariant(-4));
    watch(1, "Parameter/DirectValue", "Signed", 2, 1, HVariant(-4));
    watch(2, "Parameter/DirectValue", "Real", 3, 0, HVariant(2));
    EXPECT_EQ(m_listener.take(), Calls{"state 0,0 t1 off"});
    // The repeated -4 makes the level port report again, but port 1 stays quiet because the value
    // was equal already. Leaving for 5 fires nothing even though port 1 has direction 1, and
    // coming back to -4 fires once more.
    const std::pair<int, Calls> steps[] = {{-4, {"state 0,0 t1 on", "event 1,0 t3"}},
                                           {-4, {"state 0,0 t1 on"}},
                                           {5, {"state 0,0 t1 off"}},
                                           {-4, {"state 0,0 t1 on", "event 1,0 t3"}}};
    for (const auto& [value, calls] : steps) {
        change("Signed", HVariant(value));
        EXPECT_EQ(m_listener.take(), calls) << value;
    }
    // The setting was written as the integer 2 and still matches the float 2.0. One event for two
    // changes: 2.5 merely leaves the match.
    change("Real", HVariant(2.0f));
    change("Real", HVariant(2.5f));
    EXPECT_EQ(m_listener.take(), Calls{"event 2,0 t4"});
}

// The lock output is set while any GPI input port is locked.
TEST_F(OutputCommands, Locked) {
    setUpGpi(0, "GPILock", 0, 0);
    setUpGpi(1, "GPILock", 2, 0);
    EXPECT_EQ(m_listener.take(), Calls{"state 0,0 t1 off"});
    // Each step is an input port and its new lock value. Locking 9 while 5 is held gives no second
    // event, and releasing 5 leaves the output on because 9 still holds it. It goes off with the
    // last release, without an event. Port 15 is the last of the sixteen inputs, so the search
    // must reach the end of the range.
    const std::pair<std::pair<uint32, uint32>, Calls> steps[] = {
        {{5, 1}, {"state 0,0 t1 on", "event 1,0 t3"}},
        {{9, 1}, {"state 0,0 t1 on"}},
        {{5, 0}, {"state 0,0 t1 on"}},
        {{9, 0}, {"state 0,0 t1 off"}},
        {{15, 1}, {"state 0,0 t1 on", "event 1,0 t3"}},
    };
    for (const auto& [lock, calls] : steps) {
        // The locks are in "Setup" itself, so the notice goes out for that database and not for
        // the component one that change() uses.
        write(setup(), 0, "GPIInput/Locked", lock.first, 0, HVariant(lock.second));
        forward(setup(), 0, "GPIInput/Locked", lock.first);
        EXPECT_EQ(m_listener.take(), calls) << lock.first << "=" << lock.second;
    }
    // Input 15 is still locked at this point, yet an event port has nothing to repeat and answers
    // 0.
    EXPECT_EQ(gpi(1)->reevaluate(port(1)), 0u);
    EXPECT_EQ(m_listener.take(), Calls{});
}

// Playing is a status of 1; an event output fires on start, or with its direction on stop.
TEST_F(OutputCommands, SongPlay) {
    setUpGpi(0, "SDSong Play", 1, 0);
    setUpGpi(1, "SDSong Play", 2, 0);
    setUpGpi(2, "SDSong Play", 3, 1);
    EXPECT_EQ(m_listener.take(), Calls{"state 0,0 t2 off"});
    // Any status other than 1 counts as not playing. The step from 2 to 3 is therefore no second
    // stop: port 0 repeats its off and port 2 stays quiet. Both 2 and 0 end playing and fire port
    // 2, when they follow a 1.
    const std::pair<uint32, Calls> steps[] = {{1, {"state 0,0 t2 on", "event 1,0 t3"}},
                                              {2, {"state 0,0 t2 off", "event 2,0 t4"}},
                                              {3, {"state 0,0 t2 off"}},
                                              {1, {"state 0,0 t2 on", "event 1,0 t3"}},
                                              {0, {"state 0,0 t2 off", "event 2,0 t4"}}};
    for (const auto& [status, calls] : steps) {
        write(component(), kSongPlayer, "Status", 0, 0, HVariant(status));
        forward(component(), kSongPlayer, "Status", 0);
        EXPECT_EQ(m_listener.take(), calls) << status;
    }
    // The song number is another parameter.
    write(component(), kSongPlayer, "SongNumber", 0, 0, HVariant(4u));
    forward(component(), kSongPlayer, "SongNumber", 0);
    EXPECT_EQ(m_listener.take(), Calls{});
}

// A controller value of 0 to 127 for any output type: the limits, conversions that fail, and a
// string-table value at its count, held at 127.
TEST_F(OutputCommands, ControlChange) {
    // This test builds the MIDI facade and leaves m_gpi null, so change() reaches m_midi alone and
    // gpi() must not be used.
    m_midi = std::make_unique<OutputCommandFacade>();
    ASSERT_EQ(KRV::initializeOutputCommandFacadeForControlChange(*m_midi, &m_listener), 0u);
    // The counterpart of setUpGpi() for control change. It writes a range of Min and Max in place
    // of a threshold and refreshes the port last, once its settings are complete.
    auto setUpPort = [&](uint32 x, const char* target, int32 low, int32 high, uint32 outputType) {
        write(setup(), 0, "MIDI/ControlChange/Function", x, 0, HVariant(std::string("Parameter/ParamEdit")));
        write(setup(), 0, "MIDI/ControlChange/OutputType", x, 0, HVariant(outputType));
        write(setup(), 0, "MIDI/ControlChange/Parameter/Address", x, 0,
              HVariant(std::string("Component/900/") + target));
        write(setup(), 0, "MIDI/ControlChange/Parameter/Min", x, 0, HVariant(low));
        write(setup(), 0, "MIDI/ControlChange/Parameter/Max", x, 0, HVariant(high));
        ASSERT_EQ(m_midi->refreshSetupCache(x, 0), 0u);
    };
    writeTarget("Signed", HVariant(0));
    // Zero is halfway between -100 and 100, which is 63.5 of 127 and goes out as 64. Port 8 has an
    // event type and sends nothing when set.
    setUpPort(7, "Signed", -100, 100, 0);
    setUpPort(8, "Signed", -100, 100, 3);
    EXPECT_EQ(m_listener.take(), Calls{"value 7,0 t1 u64"}) << "a level port sends when set";
    // Values outside the limits are held at 0 or 127. A 50 is 150 of the 200 steps, 95.25 of 127,
    // sent as 95. Port 8 sends on every change here, even from 100 to 500 where the controller
    // value stays at 127: no edge is looked for.
    const std::pair<int, Calls> steps[] = {{100, {"value 7,0 t1 u127", "value 8,0 t4 u127"}},
                                           {500, {"value 7,0 t1 u127", "value 8,0 t4 u127"}},
                                           {-100, {"value 7,0 t1 u0", "value 8,0 t4 u0"}},
                                           {-1000, {"value 7,0 t1 u0", "value 8,0 t4 u0"}},
                                           {50, {"value 7,0 t1 u95", "value 8,0 t4 u95"}}};
    for (const auto& [value, calls] : steps) {
        change("Signed", HVariant(value));
        EXPECT_EQ(m_listener.take(), calls) << value;
    }
    // An enumeration of six entries whose maximum is its count: the rule places the count past the
    // last position.
    writeTarget("Wave", HVariant(6u));
    setUpPort(9, "Wave", 0, 6, 0);
    change("Wave", HVariant(3u));
    // The first call comes from setting the port and the second from the change. Six entries have
    // positions 0 to 5, so 3 gives 3/5 of 127, about 76, while the count 6 would land at 152 and
    // is held at 127.
    EXPECT_EQ(m_listener.take(), (Calls{"value 9,0 t1 u127", "value 9,0 t1 u76"}));
    // Equal limits: the rule cannot place the value; logged, nothing sent.
    setUpPort(10, "Signed", 5, 5, 0);
    EXPECT_EQ(m_listener.take(), Calls{});
    EXPECT_EQ(loggedCount("[E] KRVOutCmdParameterEditForControlChange::onTriggerEvent - Failed.\n"), 1u);
    // A watched address that does not exist cannot be read.
    setUpPort(11, "Nothing", 0, 10, 0);
    EXPECT_EQ(m_listener.take(), Calls{});
    EXPECT_EQ(loggedCount("[E] KRVOutCmdParameterEditForControlChange::onTriggerEvent - Failed.\n"), 2u);
    EXPECT_EQ(m_midi->commandList().reevaluate(11, 0), 0u);
    // The listener's failure is logged; the result stays 0.
    m_listener.valueAnswer = 0x80000001u;
    EXPECT_EQ(m_midi->commandList().reevaluate(7, 0), 0u);
    // Two more than before: one from re-evaluating port 11, whose value still cannot be read, and
    // one from port 7, where the listener answered with a failure.
    EXPECT_EQ(loggedCount("[E] KRVOutCmdParameterEditForControlChange::onTriggerEvent - Failed.\n"), 4u);

    // Without a listener the command fails.
    KRV::KRVOutCmdParameterEditForControlChange alone;
    const PDB::AddressId signedValue = PDB::gPDBCollection.getAddressId("Component/900/Signed");
    // Initialised by hand with a valid address and range, so the null listener at the end is the
    // one thing lacking in the calls below.
    ASSERT_EQ(alone.initialize(&PDB::gPDBCollection, signedValue, 0, 0, HVariant(0), HVariant(10),
                               &BASALT::getExpressionCollection(), nullptr),
              0u);
    hlib_test::resetHooks();
    EXPECT_EQ(alone.reevaluate(FuncTrigger::OutPortInfo(0, 0, 1, false)), 0x80000000u);
    EXPECT_EQ(alone.onReceivedParameter(FuncTrigger::OutPortInfo(0, 0, 1, false), component(),
                                        signedValue.componentIndex(), signedValue.addressIndex(), 0, 0),
              0x80000000u);
    // One debug break for each of the two calls above. The hooks were reset after initialize(), so
    // nothing from the set-up is counted.
    EXPECT_EQ(breaksFrom("main/app/common/functrigger/KRVOutCmdParameterEditForControlChange"), 2u);
}

// The alert filter by type; state outputs take the value, event outputs fire for a value that is
// not 0.
TEST_F(OutputCommands, Alert) {
    // Ports 0 and 1 share filter 1, once as a level and once as an event. Port 2 has filter 3,
    // which none of the names below pass. Port 3 has filter 0, which lets the warning, error and
    // fault names through.
    setUpGpi(0, "Alert", 0, 0, {{"Parameter/AlertType", HVariant(1u)}});
    setUpGpi(1, "Alert", 2, 0, {{"Parameter/AlertType", HVariant(1u)}});
    setUpGpi(2, "Alert", 0, 0, {{"Parameter/AlertType", HVariant(3u)}});
    setUpGpi(3, "Alert", 2, 0, {{"Parameter/AlertType", HVariant(0u)}});
    EXPECT_EQ(m_listener.take(), Calls{}) << "nothing to re-send";
    struct Step {
        const char* name;
        uint32 value;
        Calls calls;
    };
    // Filter 1 takes errors and faults but not warnings. A value of 0 turns the level off and
    // fires no event, while 2 counts as on just like 1. Names are matched with their case, and
    // "AlertInfo" does not even pass filter 0.
    const Step steps[] = {
        {"AlertWarning", 1, {"event 3,0 t3"}},
        {"AlertError", 1, {"state 0,0 t1 on", "event 1,0 t3", "event 3,0 t3"}},
        {"AlertFault", 0, {"state 0,0 t1 off"}},
        {"AlertFault", 2, {"state 0,0 t1 on", "event 1,0 t3", "event 3,0 t3"}},
        {"alertfault", 1, {}},
        {"AlertInfo", 1, {}},
    };
    for (const Step& s : steps) {
        // The facade answers 0 whether or not a port takes the alert.
        EXPECT_EQ(m_gpi->onReceivedEvent(s.name, HVariant(s.value)), 0u);
        EXPECT_EQ(m_listener.take(), s.calls) << s.name << " " << s.value;
    }
    // Port 0 last reported on, but it does not repeat that state when asked: it answers 0 and
    // stays quiet.
    EXPECT_EQ(gpi(0)->reevaluate(port(0)), 0u);
    EXPECT_EQ(m_listener.take(), Calls{});
}

// A snapshot recall fires the port whose set id and number match, whatever its output type.
TEST_F(OutputCommands, SnapshotRecall) {
    m_midi = std::make_unique<OutputCommandFacade>();
    ASSERT_EQ(KRV::initializeOutputCommandFacadeForProgramChange(*m_midi, &m_listener), 0u);
    const uint8 uuid[16] = {0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF,
                            0xFE, 0xDC, 0xBA, 0x98, 0x76, 0x54, 0x32, 0x10};
    // Both ports name the same parameter set and differ in the snapshot number, 3 on port 4 and 9
    // on port 5, so the set id alone cannot decide which one fires.
    for (uint32 x : {4u, 5u}) {
        write(setup(), 0, "MIDI/ProgramChange/Function", x, 0, HVariant(std::string("SnapshotRecall")));
        write(setup(), 0, "MIDI/ProgramChange/SnapshotRecall/ParamSetUuid", x, 0, HVariant(uuid, 16u));
        write(setup(), 0, "MIDI/ProgramChange/SnapshotRecall/SnapshotNumber", x, 0,
              HVariant(x == 4 ? 3u : 9u));
    }
    // Gives port 5 a level type. It still gets an event call, recorded with t1, and reports
    // nothing during the refresh. Port 4 keeps the type it has in the shipped setup.
    write(setup(), 0, "MIDI/ProgramChange/OutputType", 5, 0, HVariant(0u));
    ASSERT_EQ(m_midi->refreshAllSetupCache(), 0u);
    EXPECT_EQ(m_listener.take(), Calls{});
    // The event's name carries the set id as text, so the steps need the exact spelling the handle
    // produces: upper-case digits without separators.
    const std::string id = PRMSET::ParameterSetHandle(uuid, 16).uuidString();
    ASSERT_EQ(id, "0123456789ABCDEFFEDCBA9876543210");
    struct Step {
        std::string name;
        HVariant value;
        Calls calls;
    };
    // The first two steps show the number choosing the port. After that come a number no port has,
    // the id in lower case, the id with one character too many, and the number as text. None of
    // these fires, so neither the id nor the type of the value is matched loosely.
    const Step steps[] = {
        {id, HVariant(3u), {"event 4,0 t3"}},
        {id, HVariant(9u), {"event 5,0 t1"}},
        {id, HVariant(4u), {}},
        {"0123456789abcdeffedcba9876543210", HVariant(3u), {}},
        {id + "0", HVariant(3u), {}},
        {id, HVariant(std::string("3")), {}},
    };
    for (const Step& s : steps) {
        EXPECT_EQ(m_midi->onReceivedEvent(s.name.c_str(), s.value), 0u);
        EXPECT_EQ(m_listener.take(), s.calls) << s.name << " " << s.value.toStdString();
    }
    m_listener.eventAnswer = 0x80000009u;
    KRV::KRVOutCmdSnapshotRecall* recall =
        dynamic_cast<KRV::KRVOutCmdSnapshotRecall*>(m_midi->commandList().getCommand(4, 0));
    ASSERT_NE(recall, nullptr);
    // Called on the command itself, because its own result is what passes on the listener's
    // answer.
    EXPECT_EQ(recall->onReceivedEvent(*m_midi->commandList().portInfo(4, 0), id.c_str(), HVariant(3u)),
              0x80000009u);
}

// Commands without a listener report nothing and give 0, but the control change; commands no
// factory set up break where their Part says.
TEST_F(OutputCommands, WithoutListenerOrSetUp) {
    m_gpi = std::make_unique<OutputCommandFacade>();
    // A null listener is accepted by the set-up. The commands built from this facade then have
    // nobody to report to.
    ASSERT_EQ(KRV::initializeOutputCommandFacadeForGPI(*m_gpi, nullptr), 0u);
    write(setup(), 0, "GPIOutput/Function", 0, 0, HVariant(std::string("Parameter/ParamEdit")));
    write(setup(), 0, "GPIOutput/Parameter/Address", 0, 0, HVariant(std::string("Component/900/Signed")));
    write(setup(), 0, "GPIOutput/Function", 1, 0, HVariant(std::string("GPILock")));
    write(setup(), 0, "GPIOutput/Function", 2, 0, HVariant(std::string("Alert")));
    ASSERT_EQ(m_gpi->refreshAllSetupCache(), 0u);
    EXPECT_EQ(gpi(0)->reevaluate(port(0)), 0u);
    EXPECT_EQ(gpi(1)->reevaluate(port(1)), 0u);
    EXPECT_EQ(gpi(2)->onReceivedEvent(port(2), "AlertFault", HVariant(1u)), 0u);
    // Goes through the whole path from notice to command, where forward() expects the facade to
    // answer 0 even without a listener.
    change("Signed", HVariant(50));
    EXPECT_EQ(m_listener.take(), Calls{});

    const FuncTrigger::OutPortInfo level(0, 0, 1, false);
    // Constructed directly and never initialised, so these commands have neither an address nor a
    // database to evaluate.
    KRV::KRVOutCmdParameterEdit edit;
    KRV::KRVOutCmdDirectValue direct;
    KRV::KRVOutCmdLocked locked;
    KRV::KRVOutCmdSDSongPlay song;
    hlib_test::resetHooks();
    EXPECT_EQ(edit.reevaluate(level), 0x80000000u);
    EXPECT_EQ(direct.reevaluate(level), 0x80000000u);
    EXPECT_EQ(locked.reevaluate(level), 0x80000000u);
    // The breaks add up from the reset above, one for each of the three commands. The song output
    // returns the same code without adding a fourth.
    EXPECT_EQ(hlib_test::debugBreaks().size(), 3u);
    EXPECT_EQ(song.reevaluate(level), 0x80000000u);
    EXPECT_EQ(hlib_test::debugBreaks().size(), 3u) << "the song output fails silently";
    // Which news each command takes.
    KRV::KRVOutCmdAlert alert;
    KRV::KRVOutCmdSnapshotRecall recall;
    KRV::KRVOutCmdParameterEditForControlChange control;
    struct Case {
        // A reference, so that typeid in the failure messages names the concrete command and not
        // the interface.
        FuncTrigger::IOutputCommand& command;
        FuncTrigger::ReceiveType type;
    };
    const Case cases[] = {
        {edit, FuncTrigger::RECEIVE_TYPE_PARAMETER},    {direct, FuncTrigger::RECEIVE_TYPE_PARAMETER},
        {locked, FuncTrigger::RECEIVE_TYPE_PARAMETER},  {song, FuncTrigger::RECEIVE_TYPE_PARAMETER},
        {control, FuncTrigger::RECEIVE_TYPE_PARAMETER}, {alert, FuncTrigger::RECEIVE_TYPE_EVENT},
        {recall, FuncTrigger::RECEIVE_TYPE_EVENT}};
    for (const Case& c : cases) {
        // Each command must take exactly one of the two kinds, so both are asked: its own must
        // give true and the other false.
        EXPECT_EQ(c.command.acceptReceiveType(c.type), true) << typeid(c.command).name();
        EXPECT_EQ(c.command.acceptReceiveType(c.type == FuncTrigger::RECEIVE_TYPE_EVENT
                                                  ? FuncTrigger::RECEIVE_TYPE_PARAMETER
                                                  : FuncTrigger::RECEIVE_TYPE_EVENT),
                  false)
            << typeid(c.command).name();
    }
}

// Exact type match, with null giving false. This matters for "Parameter/ParamEdit", a name that
// the GPI and the control-change set-ups register with different factories.
template <class T> bool is(const FuncTrigger::IOutputCommandFactory* f) {
    return f != nullptr && typeid(*f) == typeid(T);
}

TEST_F(OutputCommands, ThreeSourcesAndTheirFactories) {
    struct Case {
        const char* source;
        // Both arguments stay open, so that each row can be run on its own facade and the listener
        // it stored can be compared by address afterwards.
        std::function<uint32(OutputCommandFacade&, FuncTrigger::IOutputCommandEventListener*)> run;
        const char* base;
        std::vector<std::string> names;
        std::vector<std::function<bool(const FuncTrigger::IOutputCommandFactory*)>> types;
        uint32 ports;
    };
    const Case cases[] = {
        {"GPI",
         KRV::initializeOutputCommandFacadeForGPI,
         "GPIOutput",
         {"Parameter/ParamEdit", "Parameter/DirectValue", "GPILock", "Alert", "SDSong Play"},
         {is<KRV::KRVOutCmdParameterEditFactory>, is<KRV::KRVOutCmdDirectValueFactory>,
          is<KRV::KRVOutCmdLockedFactory>, is<KRV::KRVOutCmdAlertFactory>,
          is<KRV::KRVOutCmdSDSongPlayFactory>},
         16},
        {"program change",
         KRV::initializeOutputCommandFacadeForProgramChange,
         "MIDI/ProgramChange",
         {"SnapshotRecall"},
         {is<KRV::KRVOutCmdSnapshotRecallFactory>},
         128},
        {"control change",
         KRV::initializeOutputCommandFacadeForControlChange,
         "MIDI/ControlChange",
         {"Parameter/ParamEdit"},
         {is<KRV::KRVOutCmdParameterEditForControlChangeFactory>},
         128},
    };
    for (const Case& c : cases) {
        OutputCommandFacade facade;
        EXPECT_EQ(c.run(facade, &m_listener), 0u) << c.source;
        EXPECT_EQ(facade.baseAddress(), c.base) << c.source;
        EXPECT_EQ(facade.functionAddress().instanceId(), kSetupDB) << c.source;
        EXPECT_EQ(facade.functionAddress().uniqId().value(), 0u) << c.source;
        EXPECT_EQ(facade.attribute(), 255u) << c.source;
        EXPECT_EQ(facade.listener(), &m_listener) << c.source;
        EXPECT_EQ(facade.factoryNames(), c.names) << c.source;
        // The index ties the two lists of a row together, so a new name in the table needs its
        // type check at the same position.
        for (size_t i = 0; i < c.names.size(); ++i) {
            EXPECT_TRUE(c.types[i](facade.factory(c.names[i].c_str()))) << c.source << " " << c.names[i];
        }
        EXPECT_EQ(facade.commandList().portXNum() * facade.commandList().portYNum(), c.ports) << c.source;
    }
}

// A GPI output port showing the lock of the GPI inputs, with the owner forwarding every change of
// "Setup" from its loop.
TEST_F(OutputCommands, GpiLockOutputEndToEnd) {
    // Set up before the facade and the writes, so that the loop below has the port's own settings
    // to forward as well as the lock changes.
    ChangeCollector changes(setup(), 78);
    OutputCommandFacade facade;
    ASSERT_EQ(KRV::initializeOutputCommandFacadeForGPI(facade, &m_listener), 0u);
    // The port settings and the input locks are both in "Setup", so this one loop both rebuilds
    // the port and feeds its command.
    auto ownerLoop = [&] {
        (void)changes.collect([&](PDB::IParameterDB& db, uint32 c, uint32 a, uint32 x, uint32 y) {
            EXPECT_EQ(facade.onFoundChangedParameter(db, c, a, x, y), 0u);
        });
    };
    write(setup(), 0, "GPIOutput/Function", 0, 0, HVariant(std::string("GPILock")));
    // Writing the function is enough: the facade sets the port while handling the notice, and the
    // new level command reports the current lock state within the same loop.
    ownerLoop();
    EXPECT_EQ(m_listener.take(), Calls{"state 0,0 t1 off"}) << "re-evaluated when set";
    write(setup(), 0, "GPIInput/Locked", 5, 0, HVariant(1u));
    ownerLoop();
    EXPECT_EQ(m_listener.take(), Calls{"state 0,0 t1 on"});
    write(setup(), 0, "GPIInput/Locked", 5, 0, HVariant(0u));
    ownerLoop();
    EXPECT_EQ(m_listener.take(), Calls{"state 0,0 t1 off"});
    // Emptying the port ends the reports.
    write(setup(), 0, "GPIOutput/Function", 0, 0, HVariant(std::string("")));
    // Written before the loop runs, so the emptied function and a new lock arrive in one pass. No
    // report may come out of it.
    write(setup(), 0, "GPIInput/Locked", 2, 0, HVariant(1u));
    ownerLoop();
    EXPECT_EQ(m_listener.take(), Calls{});
    // An emptied port holds the shared null command and not a null pointer, so callers of
    // getCommand() can still call through the result.
    EXPECT_EQ(facade.commandList().getCommand(0, 0), &FuncTrigger::NullOutputCommand::singleton());
}

} // namespace
