// The input facade over the shipped "Setup" and a small test type: building ports from their
// setup, the lock, rebuilds on setup changes, factories and their base, and ownership.
#include "functrigger_AbstractInputCommandFactory.h"
#include "functrigger_InputCommandFacade.h"
#include "functrigger_NullInputCommand.h"
#include "functrigger_RecordingCommand.h"
#include "functrigger_TestDatabases.h"
#include "hlib_TestHooks.h"
#include "pdb_ComponentInfoParserJSON.h"
#include "pdb_ComponentInfoRepository.h"
#include "pdb_Mutex.h"
#include "pdb_ParameterDBCollection.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

using namespace FuncTrigger;
using functrigger_test::breaksFrom;
using functrigger_test::linesWith;
using functrigger_test::Log;
using functrigger_test::RecordingCommand;
using functrigger_test::TestDatabases;

namespace {

// Component number of the small test type; the shipped setup is addressed with 0.
constexpr uint32 kTestUid = 5;
// Breaks are counted by source path, here without an extension. The header has its own entry
// because the addFactory template reports its null name from there.
const std::string kFacadeSource = "lib/FuncTrigger/functrigger_InputCommandFacade";
const std::string kFacadeHeader = "lib/FuncTrigger/functrigger_InputCommandFacade.h";
const std::string kFactorySource = "lib/FuncTrigger/functrigger_AbstractInputCommandFactory";

// Factories and the commands they make write to this one log, so a test can compare creations and
// trigger calls as a single ordered sequence.
Log gLog;

// Test factories: each makes a command labelled "<name>@x,y" and logs what the base gave it.
struct FactoryCount {
    // Sits outside the template on purpose: a static inside TestFactory would give each
    // instantiation its own counter, and the total across Level, Event and Other factories would
    // be lost.
    static int& live() {
        static int n = 0;
        return n;
    }
};

const char* kProbeNames[] = {"Parameter/X"};

// Types becomes the set of trigger types the made command accepts, which decides whether the list
// takes it for the port's mode.
template <TriggerType... Types> class TestFactory : public AbstractInputCommandFactory {
public:
    explicit TestFactory(const char* name = "cmd")
        : AbstractInputCommandFactory(kProbeNames, 1), m_name(name) {
        ++FactoryCount::live();
    }
    ~TestFactory() override { --FactoryCount::live(); }
    IInputCommand* createInstanceImpl(uint32 x, uint32 y, uint8 attribute) override {
        // Logs what the base class bound before this call: database, component, base address and
        // the value of the first probe name at this port. A wrong port or address therefore shows
        // up as a different X.
        gLog.push_back("create " + std::string(m_name) + "@" + std::to_string(x) + "," + std::to_string(y) +
                       " db " + std::to_string(instanceId()) + " uid " + std::to_string(component().value()) +
                       " base " + baseAddress() + " attr " + std::to_string(attribute) + " X " +
                       std::to_string(getValue(0).toUInt32()));
        // Ownership passes to the facade; the live count in TearDown fails if a command is not
        // deleted, including one the list refused.
        return new RecordingCommand(std::string(m_name) + "@" + std::to_string(x) + "," + std::to_string(y),
                                    gLog, {Types...});
    }

private:
    // Not copied, so the string must outlive the factory; the tests pass literals.
    const char* m_name;
};

using LevelFactory = TestFactory<TRIGGER_TYPE_ACTIVE_STATE>;
using EventFactory = TestFactory<TRIGGER_TYPE_EVENT>;
// Accepts the same type as LevelFactory but labels its commands "other", so a test can tell which
// of the two factories built a port.
class OtherLevelFactory : public TestFactory<TRIGGER_TYPE_ACTIVE_STATE> {
public:
    OtherLevelFactory() : TestFactory("other") {}
};
// Stands for a factory that is found by name yet declines to make a command.
class RefusingFactory : public AbstractInputCommandFactory {
public:
    RefusingFactory() : AbstractInputCommandFactory(nullptr, 0) {}
    IInputCommand* createInstanceImpl(uint32, uint32, uint8) override { return nullptr; }
};

// The base factory's reads, opened up.
class ProbeFactory : public AbstractInputCommandFactory {
public:
    ProbeFactory(const char** names, uint32 count) : AbstractInputCommandFactory(names, count) {}
    // Returns null so that nothing has to be owned; the count alone shows whether createInstance
    // got as far as this call.
    IInputCommand* createInstanceImpl(uint32, uint32, uint8) override {
        ++built;
        return nullptr;
    }
    using AbstractInputCommandFactory::getAddressId;
    using AbstractInputCommandFactory::getValue;
    int built = 0;
};

// "Area" has a wider input type than "Setup" allows; "Plain" has no input type or lock.
const char* kTestType =
    R"({"component": {"name": "FtInputTest", "majorVer": 1, "minX": 1, "minY": 1, "maxX": 1, "maxY": 1,
  "parameters": [
    {"strAddress": "Area/Locked", "type": "BOOL", "patternX": "2", "patternY": "2", "min": "0", "max": "1", "def": "0"},
    {"strAddress": "Area/Function", "type": "STRING", "patternX": "2", "patternY": "2", "max": "32", "def": ""},
    {"strAddress": "Area/InputType", "type": "UINT32", "patternX": "2", "patternY": "2", "min": "0", "max": "9", "def": "0"},
    {"strAddress": "Other", "type": "UINT32", "patternX": "1", "patternY": "1", "min": "0", "max": "9", "def": "0"},
    {"strAddress": "Plain/Function", "type": "STRING", "patternX": "3", "patternY": "1", "max": "32", "def": ""}
  ]}})";

class InputFacade : public TestDatabases {
protected:
    InputFacade() : TestDatabases(kTestType, "FtInputTest", kTestUid) {}
    void SetUp() override {
        TestDatabases::SetUp();
        // The log is global and would otherwise carry lines over from the previous test.
        gLog.clear();
    }
    void TearDown() override {
        // The facade goes first: its commands and factories must be gone before the counts are
        // checked, and it must not outlive the databases that the base class tears down next.
        m_facade.reset();
        EXPECT_EQ(RecordingCommand::live(), 0);
        EXPECT_EQ(FactoryCount::live(), 0);
        TestDatabases::TearDown();
    }

    // Factories are registered before initialize because that call already builds the ports,
    // looking each function name up among them. Values a test wants in the first build must be
    // written beforehand with forward false.
    InputCommandFacade& gpi() {
        EXPECT_EQ(m_facade->addFactory<LevelFactory>("Level"), 0u);
        EXPECT_EQ(m_facade->addFactory<EventFactory>("Event"), 0u);
        EXPECT_EQ(m_facade->initialize("Setup", PDB::UniqId(0), "GPIInput", 255, TRIGGER_MODE_NONE), 0u);
        return *m_facade;
    }
    // Writes a value and forwards the change as the owner's loop would.
    void set(PDB::IParameterDB& db, uint32 uid, const std::string& address, uint32 x, uint32 y,
             const HVariant& v, bool forward = true) {
        // The change is reported by component and address index, as the facade compares indexes
        // and not strings; the resolved id supplies both.
        const PDB::AddressId id = db.getAddressId(PDB::UniqId(uid), address.c_str());
        // A failed assertion leaves this helper only, and the calling test goes on; the address in
        // the message tells which write it was.
        ASSERT_FALSE(HLIB_FAILED(db.setVariant(id, x, y, v, 255))) << address;
        if (forward) {
            EXPECT_EQ(m_facade->onFoundChangedParameter(db, id.componentIndex(), id.addressIndex(), x, y),
                      0u);
        }
    }
    // The GPI area is a single row, so y is fixed at 0, and it belongs to component 0 of the setup
    // database.
    void setGpi(const std::string& name, uint32 x, const HVariant& v, bool forward = true) {
        set(setup(), 0, "GPIInput/" + name, x, 0, v, forward);
    }
    IInputCommand* command(uint32 x, uint32 y = 0) { return m_facade->commandList().getCommand(x, y); }
    // Gives an empty string for the null command as well as for a port outside the grid, since the
    // cast yields null in both cases.
    std::string label(uint32 x, uint32 y = 0) {
        auto* c = dynamic_cast<RecordingCommand*>(command(x, y));
        return c == nullptr ? "" : c->label();
    }

    // Held by pointer so that a test or TearDown can destroy the facade at a chosen moment and
    // then check the counts.
    std::unique_ptr<InputCommandFacade> m_facade = std::make_unique<InputCommandFacade>();
};

TEST_F(InputFacade, ShippedSetupGivesSixteenEmptyGpiPorts) {
    // Succeeds without a single factory: a port that gets no command does not fail the
    // initialisation as a whole.
    ASSERT_EQ(m_facade->initialize("Setup", PDB::UniqId(0), "GPIInput", 255, TRIGGER_MODE_NONE), 0u);
    // The reference stays in use across the later initialize calls, so the facade must refill this
    // list and not replace it.
    const InputCommandList& list = m_facade->commandList();
    EXPECT_EQ(list.portXNum(), 16u);
    EXPECT_EQ(list.portYNum(), 1u);
    for (uint32 x = 0; x < 16; ++x) {
        EXPECT_EQ(list.getCommand(x, 0), &NullInputCommand::singleton());
        EXPECT_EQ(list.portInfo(x, 0)->mode, TRIGGER_MODE_NONE);
    }
    EXPECT_FALSE(list.lockFlag());
    EXPECT_EQ(m_facade->baseAddress(), "GPIInput");
    EXPECT_EQ(breaksFrom(kFacadeSource), 0u);
    // The MIDI areas: 128 ports each.
    for (const char* base : {"MIDI/ProgramChange", "MIDI/ControlChange"}) {
        ASSERT_EQ(m_facade->initialize("Setup", PDB::UniqId(0), base, 255, TRIGGER_MODE_ACTIVE_EDGE), 0u)
            << base;
        EXPECT_EQ(list.portXNum(), 128u);
    }
}

// A port's mode is its input type + 1; its command comes from the factory its function names.
TEST_F(InputFacade, PortsAreBuiltFromTheirSetup) {
    // Written before the facade is initialised, hence not forwarded. Port 1 leaves its input type
    // at the default 0, which gives mode 1, a level.
    setGpi("Function", 1, HVariant(std::string("Level")), false);
    setGpi("Function", 2, HVariant(std::string("Event")), false);
    setGpi("InputType", 2, HVariant(6u), false); // clamped to 5 by the type: mode 6
    // Input type 2 gives mode 3, the active edge, which asks for the event type that the "Event"
    // factory's commands accept.
    setGpi("InputType", 3, HVariant(2u), false);
    setGpi("Function", 3, HVariant(std::string("Event")), false);
    setGpi("Parameter/X", 3, HVariant(77u), false);
    gpi();
    EXPECT_EQ(label(1), "cmd@1,0");
    EXPECT_EQ(m_facade->commandList().portInfo(1, 0)->mode, TRIGGER_MODE_LEVEL);
    EXPECT_EQ(command(2), &NullInputCommand::singleton()) << "an event command refuses mode 6";
    EXPECT_EQ(label(3), "cmd@3,0");
    EXPECT_EQ(m_facade->commandList().portInfo(3, 0)->mode, TRIGGER_MODE_ACTIVE_EDGE);
    // Port 2 is in the log although it ends up empty: the command is created first and checked
    // against the mode afterwards. X is 77 at port 3 alone, which shows that values are read at
    // the port being built.
    EXPECT_EQ(gLog, (Log{"create cmd@1,0 db 2 uid 0 base GPIInput attr 255 X 0",
                         "create cmd@2,0 db 2 uid 0 base GPIInput attr 255 X 0",
                         "create cmd@3,0 db 2 uid 0 base GPIInput attr 255 X 77"}));
    EXPECT_EQ(breaksFrom(kFactorySource), 0u);
}

TEST_F(InputFacade, FunctionsThatMakeNoCommandLeaveThePortEmpty) {
    ASSERT_EQ(m_facade->addFactory<RefusingFactory>("Refusing"), 0u);
    gpi();
    // Four ways to get no command: an unregistered name, no name, a factory that returns null, and
    // a registered name in the wrong case, as lookup is case-sensitive.
    for (const char* name : {"Nobody", "", "Refusing", "level"}) {
        setGpi("Function", 4, HVariant(std::string(name)), false);
        // Called directly, not through a forwarded change, because set() expects 0 from the change
        // handler while the failure shows in this result.
        EXPECT_EQ(m_facade->refreshSetupCache(4, 0), 0x80000000u) << name;
        EXPECT_EQ(command(4), &NullInputCommand::singleton()) << name;
        EXPECT_EQ(m_facade->commandList().portInfo(4, 0)->mode, TRIGGER_MODE_NONE) << name;
    }
    EXPECT_EQ(RecordingCommand::live(), 0);
}

// Input types of 6 or more name no mode: the port stays empty with a log line; without an
// input type parameter the default mode holds.
TEST_F(InputFacade, InputTypeOutOfRangeAndDefaultMode) {
    ASSERT_EQ(m_facade->addFactory<LevelFactory>("Level"), 0u);
    // Fills the whole 2 by 2 grid with a working function, so that the input type alone decides
    // which ports stay empty.
    for (uint32 x = 0; x < 2; ++x) {
        for (uint32 y = 0; y < 2; ++y)
            set(component(), kTestUid, "Area/Function", x, y, HVariant(std::string("Level")), false);
    }
    set(component(), kTestUid, "Area/InputType", 1, 0, HVariant(6u), false);
    set(component(), kTestUid, "Area/InputType", 1, 1, HVariant(9u), false);
    // The default mode passed here asks for events, which a level command refuses. Ports 0,0 and
    // 0,1 still get commands, so their stored input type 0, a level, must win over the default.
    ASSERT_EQ(m_facade->initialize("Component", PDB::UniqId(kTestUid), "Area", 3, TRIGGER_MODE_EVERY_REPORT),
              0u);
    // Input type 6 plus 1 would be the every-report mode, 7, yet it is refused: that mode can be
    // had through the default alone. Ports 1,0 and 1,1 log one line each.
    EXPECT_EQ(linesWith("[E] InputCommandFacade::refreshSetupCache - Unknown input type.\n"), 2u);
    EXPECT_EQ(label(0, 0), "cmd@0,0");
    EXPECT_EQ(label(0, 1), "cmd@0,1");
    EXPECT_EQ(command(1, 0), &NullInputCommand::singleton());
    EXPECT_EQ(command(1, 1), &NullInputCommand::singleton());
    EXPECT_EQ(m_facade->refreshSetupCache(1, 0), 0x80000000u);
    EXPECT_EQ(linesWith("Unknown input type"), 3u);

    // A factory added after an initialisation serves the next one; "Level" stays registered from
    // before.
    ASSERT_EQ(m_facade->addFactory<EventFactory>("Event"), 0u);
    for (uint32 x = 0; x < 3; ++x)
        set(component(), kTestUid, "Plain/Function", x, 0, HVariant(std::string("Event")), false);
    ASSERT_EQ(m_facade->initialize("Component", PDB::UniqId(kTestUid), "Plain", 3, TRIGGER_MODE_EVERY_REPORT),
              0u);
    for (uint32 x = 0; x < 3; ++x)
        EXPECT_EQ(m_facade->commandList().portInfo(x, 0)->mode, TRIGGER_MODE_EVERY_REPORT);
    // The test type has no "Plain/Locked", and a missing lock parameter counts as unlocked.
    EXPECT_FALSE(m_facade->checkLockFlag()) << "no lock parameter";
}

TEST_F(InputFacade, LockFollowsAnyLockedElement) {
    // Set before the facade exists as initialised, so the flag must be read during initialize and
    // not just on later changes.
    setGpi("Locked", 7, HVariant(1u), false);
    gpi();
    EXPECT_TRUE(m_facade->commandList().lockFlag());
    // Now 3 and 7 are both locked. Clearing 7 alone must keep the flag, so the facade has to look
    // at the whole parameter again and not copy the changed element.
    setGpi("Locked", 3, HVariant(1u));
    setGpi("Locked", 7, HVariant(0u));
    EXPECT_TRUE(m_facade->commandList().lockFlag());
    setGpi("Locked", 3, HVariant(0u));
    EXPECT_FALSE(m_facade->commandList().lockFlag());
    // The grid of the lock need not be the ports': any element counts.
    set(component(), kTestUid, "Area/Locked", 1, 1, HVariant(1u), false);
    ASSERT_EQ(m_facade->initialize("Component", PDB::UniqId(kTestUid), "Area", 3, TRIGGER_MODE_LEVEL), 0u);
    EXPECT_TRUE(m_facade->checkLockFlag());
    EXPECT_TRUE(m_facade->commandList().lockFlag());
}

// A setup change rebuilds its own port only, and the new command gets the port's input at once;
// changes outside the area rebuild nothing.
TEST_F(InputFacade, SetupChangeRebuildsItsPortOnly) {
    for (uint32 x : {2u, 3u, 4u})
        setGpi("Function", x, HVariant(std::string("Level")), false);
    ASSERT_EQ(m_facade->addFactory<OtherLevelFactory>("Other"), 0u);
    gpi();
    InputCommandList& list = m_facade->commandList();
    for (uint32 x : {2u, 3u, 4u})
        ASSERT_EQ(list.setTwoStateValue(x, 0, true, false), 0u);
    // Addresses taken before the change; ports 2 and 4 must still hold the same objects
    // afterwards, not equal replacements.
    IInputCommand* before[5] = {command(0), command(1), command(2), command(3), command(4)};
    gLog.clear();
    setGpi("Function", 3, HVariant(std::string("Other")));
    // The second line is the replay: the active state reported to the old command survives in the
    // port and reaches the new one without a fresh report.
    EXPECT_EQ(gLog, (Log{"create other@3,0 db 2 uid 0 base GPIInput attr 255 X 0", "other@3,0 active 1"}));
    EXPECT_EQ(command(2), before[2]);
    EXPECT_EQ(command(4), before[4]);
    EXPECT_EQ(label(3), "other@3,0");
    // Still three commands, so the one replaced at port 3 was deleted.
    EXPECT_EQ(RecordingCommand::live(), 3);

    // Any setup element of the port, also one no command reads.
    gLog.clear();
    // The test factory reads "Parameter/X" and not this value, but the parameter lies inside the
    // setup range, and that range is what triggers the rebuild.
    setGpi("Parameter/Max", 4, HVariant(5));
    EXPECT_EQ(gLog, (Log{"create cmd@4,0 db 2 uid 0 base GPIInput attr 255 X 0", "cmd@4,0 active 1"}));
    gLog.clear();
    set(setup(), 0, "DeviceName", 0, 0, HVariant(std::string("x")));
    set(setup(), 0, "SDPlay/Type", 3, 0, HVariant(1u));
    set(setup(), 0, "MIDI/ProgramChange/Function", 3, 0, HVariant(std::string("Level")));
    // The three changes lie outside the "GPIInput" area. The last one also ends in "/Function" and
    // hits port 3, so the name or port alone must not be enough to match.
    EXPECT_TRUE(gLog.empty());
    EXPECT_EQ(RecordingCommand::live(), 3);
}

TEST_F(InputFacade, RefusedSetups) {
    ASSERT_EQ(m_facade->addFactory<LevelFactory>("Level"), 0u);
    EXPECT_EQ(m_facade->initialize(nullptr, PDB::UniqId(0), "GPIInput", 255, TRIGGER_MODE_NONE), 0x80000000u);
    EXPECT_EQ(m_facade->initialize("Setup", PDB::UniqId(0), nullptr, 255, TRIGGER_MODE_NONE), 0x80000000u);
    // One break for each null argument. The unknown component and database that follow fail with
    // the same code but add no break, as the count checked after them is still 2.
    EXPECT_EQ(breaksFrom(kFacadeSource), 2u);
    EXPECT_EQ(m_facade->initialize("Setup", PDB::UniqId(9), "GPIInput", 255, TRIGGER_MODE_NONE), 0x80000000u);
    EXPECT_EQ(m_facade->initialize("Nowhere", PDB::UniqId(0), "GPIInput", 255, TRIGGER_MODE_NONE),
              0x80000000u);
    EXPECT_EQ(breaksFrom(kFacadeSource), 2u);
    // No "/Function": a grid of zero.
    EXPECT_EQ(m_facade->initialize("Setup", PDB::UniqId(0), "SDPlay", 255, TRIGGER_MODE_NONE), 0x80000000u);
    EXPECT_EQ(breaksFrom(kFacadeSource), 3u);
    EXPECT_EQ(m_facade->commandList().portXNum(), 0u);
    // With a grid of zero even port 0,0 is outside, so the refresh fails and breaks.
    EXPECT_EQ(m_facade->refreshSetupCache(0, 0), 0x80000000u);
    EXPECT_EQ(breaksFrom(kFacadeSource), 4u);

    // A failed initialisation of a working facade keeps its ports empty.
    setGpi("Function", 0, HVariant(std::string("Level")), false);
    ASSERT_EQ(m_facade->initialize("Setup", PDB::UniqId(0), "GPIInput", 255, TRIGGER_MODE_NONE), 0u);
    ASSERT_EQ(RecordingCommand::live(), 1);
    // "SDPlay" binds but has no function grid, and by then the old commands are already released.
    EXPECT_EQ(m_facade->initialize("Setup", PDB::UniqId(0), "SDPlay", 255, TRIGGER_MODE_NONE), 0x80000000u);
    EXPECT_EQ(RecordingCommand::live(), 0);
    // The list answers null for a port outside its grid, so getting the null command here shows
    // that the former grid is kept, with its ports emptied.
    EXPECT_EQ(command(0), &NullInputCommand::singleton());
}

TEST_F(InputFacade, AddFactoryKeepsTheFirstAndRefusesANullName) {
    EXPECT_EQ(m_facade->addFactory<LevelFactory>(nullptr), 0x80000000u);
    EXPECT_EQ(breaksFrom(kFacadeHeader), 1u);
    EXPECT_EQ(m_facade->addFactory<LevelFactory>("Level"), 0u);
    IInputCommandFactory* first = m_facade->factory("Level");
    // A duplicate name is reported as success although the new factory is not kept; the pointer
    // comparison and the live count of 1 show that the first one stays.
    EXPECT_EQ(m_facade->addFactory<OtherLevelFactory>("Level"), 0u);
    EXPECT_EQ(m_facade->factory("Level"), first);
    EXPECT_EQ(FactoryCount::live(), 1);
    EXPECT_EQ(m_facade->factoryNames(), std::vector<std::string>{"Level"});
    EXPECT_EQ(m_facade->factory(nullptr), nullptr);
}

// The facade owns its commands and factories, re-initialisation deletes the old commands first
// and clear empties every port.
TEST_F(InputFacade, OwnsCommandsAndFactories) {
    for (uint32 x = 0; x < 16; ++x)
        setGpi("Function", x, HVariant(std::string(x % 2 ? "Level" : "Event")), false);
    // Matches the mode to the function: odd ports get 0, a level, for "Level", even ports 2, an
    // active edge, for "Event". A mismatch would be refused and the count of 16 missed.
    for (uint32 x = 0; x < 16; ++x)
        setGpi("InputType", x, HVariant(x % 2 ? 0u : 2u), false);
    gpi();
    EXPECT_EQ(RecordingCommand::live(), 16);
    EXPECT_EQ(FactoryCount::live(), 2);
    ASSERT_EQ(m_facade->initialize("Setup", PDB::UniqId(0), "GPIInput", 255, TRIGGER_MODE_NONE), 0u);
    // 16 and not 32: the commands of the first initialisation are gone.
    EXPECT_EQ(RecordingCommand::live(), 16);
    EXPECT_EQ(m_facade->clearSetupCache(5, 0), 0u);
    EXPECT_EQ(command(5), &NullInputCommand::singleton());
    EXPECT_EQ(RecordingCommand::live(), 15);
    // Rebuilds from the stored setup, so port 5 gets its command back although nothing in the
    // database changed.
    EXPECT_EQ(m_facade->refreshAllSetupCache(), 0u);
    EXPECT_EQ(RecordingCommand::live(), 16);
    EXPECT_EQ(m_facade->clear(), 0u);
    EXPECT_EQ(RecordingCommand::live(), 0);
    EXPECT_EQ(m_facade->refreshAllSetupCache(), 0u);
    // Destroying the facade must also release its factories and whatever the refresh after clear
    // may have built.
    m_facade.reset();
    EXPECT_EQ(RecordingCommand::live(), 0);
    EXPECT_EQ(FactoryCount::live(), 0);
}

// The base factory: a null base address makes nothing; reads outside its names, of missing
// parameters or without a name array break and give empty values.
TEST_F(InputFacade, FactoryBaseReadsThePortsSetup) {
    setGpi("Parameter/X", 6, HVariant(41u), false);
    // The second name has no parameter behind it; index 2, used below, is beyond the table.
    const char* names[] = {"Parameter/X", "Missing"};
    ProbeFactory probe(names, 2);
    // The null base address stops the call before the implementation runs, so the built count
    // stays 0 and one break is recorded.
    EXPECT_EQ(probe.createInstance(kSetupDB, PDB::UniqId(0), nullptr, 6, 0, 255), nullptr);
    EXPECT_EQ(probe.built, 0);
    EXPECT_EQ(breaksFrom(kFactorySource), 1u);
    // The null result comes from the probe itself. The binding stays in the base class after the
    // call, which is what lets the reads below work from outside.
    EXPECT_EQ(probe.createInstance(kSetupDB, PDB::UniqId(0), "GPIInput", 6, 0, 255), nullptr);
    EXPECT_EQ(probe.built, 1);
    EXPECT_EQ(probe.getValue(0).toUInt32(), 41u);
    EXPECT_EQ(probe.getValue(0).getType(), HVariant::UINT);
    const PDB::AddressId id = probe.getAddressId(0);
    EXPECT_EQ(id.address(), "GPIInput/Parameter/X");
    EXPECT_EQ(id.instanceId(), kSetupDB);
    EXPECT_EQ(breaksFrom(kFactorySource), 1u);
    EXPECT_FALSE(probe.getValue(1).isValid());
    EXPECT_FALSE(probe.getValue(2).isValid());
    // Two more breaks, one for the missing parameter and one for the index beyond the names.
    EXPECT_EQ(breaksFrom(kFactorySource), 3u);
    EXPECT_FALSE(probe.getAddressId(1).isCached()) << "a missing parameter resolves to nothing";
    EXPECT_EQ(probe.getAddressId(2).address(), "");
    // One break more, for index 2. Resolving the missing parameter at index 1 is silent, whereas
    // reading its value was not.
    EXPECT_EQ(breaksFrom(kFactorySource), 4u);
    // A port outside the parameter: the database refuses.
    EXPECT_EQ(probe.createInstance(kSetupDB, PDB::UniqId(0), "GPIInput", 16, 0, 255), nullptr);
    EXPECT_FALSE(probe.getValue(0).isValid());
    EXPECT_EQ(breaksFrom(kFactorySource), 5u);
    // An empty base address reads the names alone.
    EXPECT_EQ(probe.createInstance(kSetupDB, PDB::UniqId(0), "", 0, 0, 255), nullptr);
    EXPECT_EQ(probe.getAddressId(0).address(), "Parameter/X");

    // The count of 3 claims that index 0 is valid, so it is the null array itself that must be
    // caught.
    ProbeFactory nameless(nullptr, 3);
    EXPECT_EQ(nameless.createInstance(kSetupDB, PDB::UniqId(0), "GPIInput", 6, 0, 255), nullptr);
    // Restarts the break count, so the 2 at the end stands for one break per read below.
    hlib_test::resetHooks();
    EXPECT_FALSE(nameless.getValue(0).isValid());
    EXPECT_EQ(nameless.getAddressId(0).address(), "");
    EXPECT_EQ(breaksFrom(kFactorySource), 2u);
}

} // namespace
