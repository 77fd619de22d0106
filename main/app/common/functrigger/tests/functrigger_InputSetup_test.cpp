// The five input set-ups read back through their facades, and a GPI source end to end over the
// shipped "Setup" with the owner forwarding the database's changes from its loop.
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

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <typeinfo>
#include <vector>

using namespace functrigger_test;
using FuncTrigger::InputCommandFacade;

namespace {

using InputSetup = DeviceFixture;

// Compares the exact dynamic type, so a factory of a class derived from T does not pass for T. The
// null test comes first because typeid on a dereferenced null pointer to a polymorphic type
// throws, while here an unregistered name should simply fail the expectation.
template <class T> bool is(const FuncTrigger::IInputCommandFactory* f) {
    return f != nullptr && typeid(*f) == typeid(T);
}

// One table row per source. Each row runs its set-up on a new facade and reads everything back
// through the facade's own accessors, so a changed name, mode or port count shows up under the
// source's label.
TEST_F(InputSetup, FiveSourcesAndTheirFactories) {
    struct Case {
        const char* source;
        // Lets plain set-up functions and lambdas stand in the same column. The two LUX set-ups
        // also need a panel id, which their lambdas bind.
        std::function<uint32(InputCommandFacade&)> run;
        uint32 database;
        // The unit id inside the database: 0 for the rows on kSetupDB, the panel's id for the two
        // LUX rows on kComponentDB.
        uint32 uid;
        const char* base;
        FuncTrigger::TriggerMode mode;
        // Compared as a whole vector with factoryNames(), so the order of registration counts as
        // well as the names.
        std::vector<std::string> names;
        // Runs parallel to names: entry i checks the factory registered under names[i], so both
        // lists must be extended together.
        std::vector<std::function<bool(const FuncTrigger::IInputCommandFactory*)>> types;
        // The product of the port counts in X and Y, which leaves the layout of the grid open.
        uint32 ports;
    };
    const Case cases[] = {
        {"GPI",
         KRV::initializeInputCommandFacadeForGPI,
         kSetupDB,
         0,
         "GPIInput",
         FuncTrigger::TRIGGER_MODE_NONE,
         {"SnapshotRecall", "Parameter/ParamEdit", "Parameter/DirectValue", "DeviceMute", "GPILock",
          "EmergencyIn", "SDPlay/SelectPlay", "SDPlay/Pause"},
         {is<KRV::KRVInCmdSnapshotRecallFactory>, is<KRV::KRVInCmdParameterEditFactory>,
          is<KRV::KRVInCmdDirectValueFactory>, is<KRV::KRVInCmdDeviceMuteFactory>,
          is<KRV::KRVInCmdLockFactory>, is<KRV::KRVInCmdEmergencyInFactory>,
          is<KRV::KRVInCmdSDPlaySelectPlayFactory>, is<KRV::KRVInCmdSDPlayPauseFactory>},
         16},
        {"LUX switch",
         [](InputCommandFacade& f) {
             return KRV::initializeInputCommandFacadeForLUXSwitch(PDB::UniqId(kPanel), f);
         },
         kComponentDB,
         kPanel,
         "LUXSwitch",
         FuncTrigger::TRIGGER_MODE_ACTIVE_EDGE,
         {"SnapshotRecall", "Parameter/ParamEdit", "Parameter/DirectValue", "Parameter/KnobAssign",
          "SDPlay/SelectPlay", "SDPlay/Pause"},
         {is<KRV::KRVInCmdSnapshotRecallFactory>, is<KRV::KRVInCmdParameterEditLUXSwitchFactory>,
          is<KRV::KRVInCmdDirectValueLUXSwitchFactory>, is<KRV::KRVInCmdKnobAssignLUXSwitchFactory>,
          is<KRV::KRVInCmdSDPlaySelectPlayFactory>, is<KRV::KRVInCmdSDPlayPauseFactory>},
         16},
        {"LUX knob",
         [](InputCommandFacade& f) {
             return KRV::initializeInputCommandFacadeForLUXKnob(PDB::UniqId(kPanel), f);
         },
         kComponentDB,
         kPanel,
         "LUXKnob",
         FuncTrigger::TRIGGER_MODE_EVERY_REPORT,
         {"Parameter/ParamEdit"},
         {is<KRV::KRVInCmdParameterEditLUXKnobFactory>},
         1},
        {"program change",
         KRV::initializeInputCommandFacadeForProgramChange,
         kSetupDB,
         0,
         "MIDI/ProgramChange",
         FuncTrigger::TRIGGER_MODE_ACTIVE_EDGE,
         {"SnapshotRecall"},
         {is<KRV::KRVInCmdSnapshotRecallFactory>},
         128},
        {"control change",
         KRV::initializeInputCommandFacadeForControlChange,
         kSetupDB,
         0,
         "MIDI/ControlChange",
         FuncTrigger::TRIGGER_MODE_CONTINUOUS,
         {"Parameter/ParamEdit"},
         {is<KRV::KRVInCmdParameterEditFactory>},
         128},
    };
    for (const Case& c : cases) {
        InputCommandFacade facade;
        EXPECT_EQ(c.run(facade), 0u) << c.source;
        EXPECT_EQ(facade.baseAddress(), c.base) << c.source;
        EXPECT_EQ(facade.functionAddress().instanceId(), c.database) << c.source;
        EXPECT_EQ(facade.functionAddress().uniqId().value(), c.uid) << c.source;
        EXPECT_EQ(facade.defaultMode(), c.mode) << c.source;
        EXPECT_EQ(facade.attribute(), 255u) << c.source;
        EXPECT_EQ(facade.factoryNames(), c.names) << c.source;
        for (size_t i = 0; i < c.names.size(); ++i) {
            EXPECT_TRUE(c.types[i](facade.factory(c.names[i].c_str()))) << c.source << " " << c.names[i];
        }
        const FuncTrigger::InputCommandList& list = facade.commandList();
        EXPECT_EQ(list.portXNum() * list.portYNum(), c.ports) << c.source;
    }
    // A name registered before the set-up keeps its first factory.
    InputCommandFacade facade;
    // The set-up below registers "SnapshotRecall" too. It still answers 0, and the lookup
    // afterwards gives the mute factory, so an owner can put its own factory in place by adding it
    // first.
    ASSERT_EQ(facade.addFactory<KRV::KRVInCmdDeviceMuteFactory>("SnapshotRecall"), 0u);
    EXPECT_EQ(KRV::initializeInputCommandFacadeForProgramChange(facade), 0u);
    EXPECT_TRUE(is<KRV::KRVInCmdDeviceMuteFactory>(facade.factory("SnapshotRecall")));
    // A set-up over databases that are not there still answers 0; its facade has no ports.
    InputCommandFacade unbound;
    EXPECT_EQ(KRV::initializeInputCommandFacadeForLUXKnob(PDB::UniqId(12345), unbound), 0u);
    EXPECT_EQ(unbound.commandList().portXNum(), 0u);
}

// A GPI port toggles the device mute on rising edges; a lock port stops it until unlocked. The
// owner forwards every change of "Setup" from its loop.
TEST_F(InputSetup, GpiEndToEnd) {
    // Created before the writes below, so that the first ownerLoop() has them to hand on.
    ChangeCollector changes(setup(), 77);
    InputCommandFacade gpi;
    ASSERT_EQ(KRV::initializeInputCommandFacadeForGPI(gpi), 0u);
    // The facade hears of a database write when this runs, so the test keeps to the order write,
    // ownerLoop(), check. Each forwarded change must be answered with 0.
    auto ownerLoop = [&] {
        (void)changes.collect([&](PDB::IParameterDB& db, uint32 c, uint32 a, uint32 x, uint32 y) {
            EXPECT_EQ(gpi.onFoundChangedParameter(db, c, a, x, y), 0u);
        });
    };
    // Ports 3 and 5 are configured purely through the database. Their commands are looked up after
    // ownerLoop(), once the facade has been told of the new functions and input types.
    write(setup(), 0, "GPIInput/Function", 3, 0, HVariant(std::string("DeviceMute")));
    write(setup(), 0, "GPIInput/InputType", 3, 0, HVariant(2u));
    write(setup(), 0, "GPIInput/Function", 5, 0, HVariant(std::string("GPILock")));
    write(setup(), 0, "GPIInput/InputType", 5, 0, HVariant(0u));
    ownerLoop();
    FuncTrigger::InputCommandList& list = gpi.commandList();
    ASSERT_NE(dynamic_cast<KRV::KRVInCmdDeviceMute*>(list.getCommand(3, 0)), nullptr);
    ASSERT_NE(dynamic_cast<KRV::KRVInCmdLock*>(list.getCommand(5, 0)), nullptr);
    // The mute is read from serverSetup(), not from the setup() database that holds the port
    // settings.
    auto muted = [] { return read(serverSetup(), 0, "DeviceMute").toUInt32(); };

    std::vector<uint32> seen;
    // Port 3 starts without a known contact state, so the first true gives no edge. The second
    // true toggles the mute to 1, the false after it changes nothing, and the third true toggles
    // it back to 0.
    for (bool contact : {true, false, true, false, true}) {
        EXPECT_EQ(list.setTwoStateValue(3, 0, contact, false), 0u);
        ownerLoop();
        seen.push_back(muted());
    }
    EXPECT_EQ(seen, (std::vector<uint32>{0, 0, 1, 1, 0})) << "the first report is no edge";

    // The lock port follows its contact; while the source is locked the mute port ignores edges.
    EXPECT_EQ(list.setTwoStateValue(5, 0, true, false), 0u);
    ownerLoop();
    EXPECT_TRUE(list.lockFlag());
    EXPECT_EQ(read(setup(), 0, "GPIInput/Locked", 5).toUInt32(), 1u);
    // The contact was last true, so this sequence holds two rising edges. Unlocked, they would
    // take the mute to 1 and back to 0, which is why it is checked after each report and not just
    // at the end.
    for (bool contact : {false, true, false, true}) {
        EXPECT_EQ(list.setTwoStateValue(3, 0, contact, false), 0u);
        ownerLoop();
        EXPECT_EQ(muted(), 0u);
    }
    EXPECT_EQ(list.setTwoStateValue(5, 0, false, false), 0u);
    ownerLoop();
    EXPECT_FALSE(list.lockFlag());
    // The false puts the contact low again so that the true after it is a rising edge. The mute is
    // read without another ownerLoop(): the toggle is already in the database when
    // setTwoStateValue() returns.
    EXPECT_EQ(list.setTwoStateValue(3, 0, false, false), 0u);
    EXPECT_EQ(list.setTwoStateValue(3, 0, true, false), 0u);
    EXPECT_EQ(muted(), 1u);
}

} // namespace
