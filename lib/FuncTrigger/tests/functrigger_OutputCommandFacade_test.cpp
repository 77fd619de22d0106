// The output side: the port list handing every change and event to every port, the facade
// building ports from the shipped "Setup" and a test type, rebuilds, factories and ownership.
#include "functrigger_AbstractOutputCommandFactory.h"
#include "functrigger_IParameterWatcher.h"
#include "functrigger_NullOutputCommand.h"
#include "functrigger_OutputCommandFacade.h"
#include "functrigger_RecordingOutput.h"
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
using functrigger_test::OutputLog;
using functrigger_test::RecordingListener;
using functrigger_test::RecordingOutputCommand;
using functrigger_test::TestDatabases;

namespace {

// Drives an output facade through a fixture that owns test databases, a listener and the facade
// itself. Tests write parameters, then either forward the change or ask for a refresh, and the
// facade has its registered factories build one command per port. Factories and commands append to
// one shared log, so comparing that log checks both what was called and in which order. Counters
// of live commands and factories show ownership, and counted breaks and log lines show refused
// input. Factories must be registered before the facade is initialised, because initialising
// already builds the commands.
constexpr uint32 kTestUid = 6;
const std::string kListSource = "lib/FuncTrigger/functrigger_OutputCommandList";
const std::string kFacadeSource = "lib/FuncTrigger/functrigger_OutputCommandFacade";
const std::string kFacadeHeader = "lib/FuncTrigger/functrigger_OutputCommandFacade.h";
const std::string kFactorySource = "lib/FuncTrigger/functrigger_AbstractOutputCommandFactory";
// The trailing newline belongs to the text, because lines() compares whole messages.
const std::string kUnknownType = "[E] OutputCommandFacade::refreshSetupCache - Unknown output type.\n";

// Global because the facade creates the factories by type, which leaves no argument through which
// a test could pass its own log. SetUp empties it for each test.
OutputLog gLog;

// Counts logged messages equal to the whole text, adding each comparison as 0 or 1. Counts add up
// within a test: a second refusal of the same kind makes 2.
size_t lines(const std::string& message) {
    size_t n = 0;
    for (const auto& l : hlib_test::logLines())
        n += l.message == message;
    return n;
}

// TestFactory raises the count in its constructor and lowers it in its destructor. OtherFactory is
// counted through that base.
struct FactoryCount {
    static int& live() {
        static int n = 0;
        return n;
    }
};

// Names are relative to the port's base address. The test type declares no "Out/Parameter/X", so
// creations in the "Out" area log "X 0".
const char* kProbeNames[] = {"Parameter/X"};

// Makes a recording command labelled "<name>@x,y" and logs what the base gave it.
class TestFactory : public AbstractOutputCommandFactory {
public:
    // Keeps only the pointer, so the name must outlive the factory; string literals do.
    explicit TestFactory(const char* name = "cmd")
        : AbstractOutputCommandFactory(kProbeNames, 1), m_name(name) {
        ++FactoryCount::live();
    }
    ~TestFactory() override { --FactoryCount::live(); }
    // Logs before it constructs, so a "create" entry stands ahead of anything the new command
    // writes. Port (1, 0) gives the label "cmd@1,0". The command is returned as a raw pointer that
    // the caller must own.
    IOutputCommand* createInstanceImpl(uint32 x, uint32 y, IOutputCommandEventListener* listener) override {
        const std::string label = std::string(m_name) + "@" + std::to_string(x) + "," + std::to_string(y);
        gLog.push_back("create " + label + " db " + std::to_string(instanceId()) + " uid " +
                       std::to_string(component().value()) + " base " + baseAddress() +
                       (listener != nullptr ? " listener" : " none") + " X " +
                       std::to_string(getValue(0).toUInt32()));
        return new RecordingOutputCommand(label, gLog);
    }

private:
    const char* m_name;
};
// Differs from its base only in the label, which lets the log tell which factory built a command.
class OtherFactory : public TestFactory {
public:
    OtherFactory() : TestFactory("other") {}
};
// Asks for no parameters and makes no command, to show that a null result leaves an empty port
// while the refresh still returns 0.
class RefusingFactory : public AbstractOutputCommandFactory {
public:
    RefusingFactory() : AbstractOutputCommandFactory(nullptr, 0) {}
    IOutputCommand* createInstanceImpl(uint32, uint32, IOutputCommandEventListener*) override {
        return nullptr;
    }
};
// Publishes the base's accessors with using declarations, so a test can call them directly after
// createInstance().
class ProbeFactory : public AbstractOutputCommandFactory {
public:
    ProbeFactory(const char* const* names, uint32 count) : AbstractOutputCommandFactory(names, count) {}
    IOutputCommand* createInstanceImpl(uint32, uint32, IOutputCommandEventListener* l) override {
        listener = l;
        ++built;
        return nullptr;
    }
    using AbstractOutputCommandFactory::getAddressId;
    using AbstractOutputCommandFactory::getValue;
    IOutputCommandEventListener* listener = nullptr;
    // Counts calls that got through to the implementation; it stays 0 when the base refuses the
    // arguments first.
    int built = 0;
};

// "Out" is a 2 × 2 grid with a wider output type than "Setup" allows; "Bare" has no output type.
const char* kTestType =
    R"({"component": {"name": "FtOutputTest", "majorVer": 1, "minX": 1, "minY": 1, "maxX": 1, "maxY": 1,
  "parameters": [
    {"strAddress": "Out/Function", "type": "STRING", "patternX": "2", "patternY": "2", "max": "32", "def": ""},
    {"strAddress": "Out/OutputType", "type": "UINT32", "patternX": "2", "patternY": "2", "min": "0", "max": "9", "def": "0"},
    {"strAddress": "Out/Direction", "type": "UINT32", "patternX": "2", "patternY": "2", "min": "0", "max": "9", "def": "0"},
    {"strAddress": "Watched", "type": "UINT32", "patternX": "1", "patternY": "1", "min": "0", "max": "9", "def": "0"},
    {"strAddress": "Bare/Function", "type": "STRING", "patternX": "3", "patternY": "1", "max": "32", "def": ""}
  ]}})";

class OutputFacade : public TestDatabases {
protected:
    OutputFacade() : TestDatabases(kTestType, "FtOutputTest", kTestUid) {}
    void SetUp() override {
        TestDatabases::SetUp();
        gLog.clear();
    }
    // The facade goes first: its commands and factories must be gone before the counts are read,
    // and the databases are torn down only after that.
    void TearDown() override {
        m_facade.reset();
        EXPECT_EQ(RecordingOutputCommand::live(), 0);
        EXPECT_EQ(FactoryCount::live(), 0);
        TestDatabases::TearDown();
    }

    // Writes one element and, if asked, hands the change to the facade as a found change. Pass
    // false to prepare values before initialising, or to test an explicit refresh. A failed ASSERT
    // here leaves only this helper, not the calling test.
    void set(PDB::IParameterDB& db, uint32 uid, const std::string& address, uint32 x, uint32 y,
             const HVariant& v, bool forward = true) {
        const PDB::AddressId id = db.getAddressId(PDB::UniqId(uid), address.c_str());
        ASSERT_FALSE(HLIB_FAILED(db.setVariant(id, x, y, v, 255))) << address;
        if (forward) {
            EXPECT_EQ(m_facade->onFoundChangedParameter(db, id.componentIndex(), id.addressIndex(), x, y),
                      0u);
        }
    }
    // Unlike set(), does not forward by default, so a test that changes a port afterwards must
    // refresh it itself.
    void setOut(const char* name, uint32 x, uint32 y, const HVariant& v, bool forward = false) {
        set(component(), kTestUid, std::string("Out/") + name, x, y, v, forward);
    }
    // The 2 × 2 test area with every port holding "cmd".
    void outArea() {
        // Both factories are registered before initialize(), which looks them up by the "Function"
        // value of each port.
        ASSERT_EQ(m_facade->addFactory<TestFactory>("cmd"), 0u);
        ASSERT_EQ(m_facade->addFactory<OtherFactory>("other"), 0u);
        for (uint32 x = 0; x < 2; ++x) {
            for (uint32 y = 0; y < 2; ++y)
                setOut("Function", x, y, HVariant(std::string("cmd")));
        }
        ASSERT_EQ(m_facade->initialize("Component", PDB::UniqId(kTestUid), "Out", &m_listener, 255), 0u);
    }
    // The pointer is borrowed. Rebuilding or clearing the port deletes the command behind it, so
    // fetch it again afterwards.
    IOutputCommand* command(uint32 x, uint32 y = 0) { return m_facade->commandList().getCommand(x, y); }

    // Declared before the facade, so it is destroyed after the facade that holds a pointer to it.
    RecordingListener m_listener;
    std::unique_ptr<OutputCommandFacade> m_facade = std::make_unique<OutputCommandFacade>();
};

TEST_F(OutputFacade, ShippedSetupGivesEmptyPorts) {
    struct Case {
        const char* base;
        uint32 ports;
    };
    // The same facade is initialised again for each area, so the grid must also change size
    // correctly, from 16 to 128 ports.
    for (const Case& c :
         {Case{"GPIOutput", 16}, Case{"MIDI/ProgramChange", 128}, Case{"MIDI/ControlChange", 128}}) {
        ASSERT_EQ(m_facade->initialize("Setup", PDB::UniqId(0), c.base, &m_listener, 255), 0u) << c.base;
        const OutputCommandList& list = m_facade->commandList();
        EXPECT_EQ(list.portXNum(), c.ports);
        EXPECT_EQ(list.portYNum(), 1u);
        // No factory is registered here. An empty port holds the shared null command rather than a
        // null pointer, hence the comparison by address.
        for (uint32 x = 0; x < c.ports; ++x)
            EXPECT_EQ(list.getCommand(x, 0), &NullOutputCommand::singleton());
    }
    // The loop ended on "MIDI/ControlChange", so that area is still loaded. A port stores its
    // setup value plus one, which leaves 0 to mark an empty port.
    EXPECT_EQ(m_facade->commandList().portInfo(5, 0)->outputType, 1u)
        << "control changes default to type 0 + 1";
    ASSERT_EQ(m_facade->initialize("Setup", PDB::UniqId(0), "MIDI/ProgramChange", &m_listener, 255), 0u);
    EXPECT_EQ(m_facade->commandList().portInfo(5, 0)->outputType, 3u)
        << "program changes default to type 2 + 1";
    EXPECT_EQ(m_facade->listener(), &m_listener);
    EXPECT_EQ(breaksFrom(kFacadeSource), 0u);
    EXPECT_TRUE(m_listener.calls.empty());
}

// Each port's information comes from its setup; a state output's new command re-sends its state
// once, an event output's does not; an output type of 4 or more leaves the port empty.
TEST_F(OutputFacade, PortsAreBuiltFromTheirSetup) {
    // Stored types become 0 + 1 = 1 for (0, 0), 1 + 1 = 2 for (0, 1) and 2 + 1 = 3 for (1, 0). The
    // value 4 at (1, 1) is refused.
    setOut("OutputType", 0, 1, HVariant(1u));
    setOut("OutputType", 1, 0, HVariant(2u));
    setOut("Direction", 1, 0, HVariant(7u));
    setOut("OutputType", 1, 1, HVariant(4u));
    set(component(), kTestUid, "Out/Function", 0, 0, HVariant(std::string("cmd")), false);
    outArea();
    // Ports are built with y running fastest. Types 1 and 2 are state outputs and are re-evaluated
    // right after creation; type 3 is not. Port (1, 1) has no "create" entry, so its type was
    // refused before any factory ran.
    EXPECT_EQ(gLog,
              (OutputLog{"create cmd@0,0 db 10 uid 6 base Out listener X 0", "cmd@0,0 reevaluate (0,0 t1)",
                         "create cmd@0,1 db 10 uid 6 base Out listener X 0", "cmd@0,1 reevaluate (0,1 t2)",
                         "create cmd@1,0 db 10 uid 6 base Out listener X 0"}));
    // outArea() has already required initialize() to return 0, so one refused port does not fail
    // the whole area.
    EXPECT_EQ(lines(kUnknownType), 1u);
    EXPECT_EQ(command(1, 1), &NullOutputCommand::singleton());
    const OutPortInfo* info = m_facade->commandList().portInfo(1, 0);
    EXPECT_EQ(info->portX, 1u);
    EXPECT_EQ(info->portY, 0u);
    EXPECT_EQ(info->outputType, 3u);
    EXPECT_TRUE(info->direction);
    EXPECT_EQ(m_facade->commandList().portInfo(1, 1)->outputType, 0u) << "an empty port";
    // Refreshing the single port does report the failure that initialize() passed over, and logs
    // it a second time.
    EXPECT_EQ(m_facade->refreshSetupCache(1, 1), 0x80000000u);
    EXPECT_EQ(lines(kUnknownType), 2u);
    // Re-evaluation asks state outputs only.
    gLog.clear();
    // Port (1, 0) also returns 0, although its command is not asked.
    EXPECT_EQ(m_facade->commandList().reevaluate(0, 1), 0u);
    EXPECT_EQ(m_facade->commandList().reevaluate(1, 0), 0u);
    EXPECT_EQ(gLog, OutputLog{"cmd@0,1 reevaluate (0,1 t2)"});
    // The cast holds because TestFactory built this command. The list must return the command's
    // own code unchanged.
    static_cast<RecordingOutputCommand*>(command(0, 1))->answer = 0x80000042u;
    EXPECT_EQ(m_facade->commandList().reevaluate(0, 1), 0x80000042u);
}

// Every port gets every change and every event in index order, empty ports and failing commands
// included; a setup change rebuilds its port first and the new command gets the same change.
TEST_F(OutputFacade, EveryPortReceivesEverything) {
    setOut("OutputType", 1, 0, HVariant(2u));
    outArea();
    // Written without forwarding, so the explicit refresh is what deletes the old command and
    // empties the port.
    setOut("Function", 1, 1, HVariant(std::string("nobody")));
    ASSERT_EQ(m_facade->refreshSetupCache(1, 1), 0u);
    // This port now fails every call. Port (1, 0) comes after it and must still be reached, and
    // set() itself expects the facade to return 0.
    static_cast<RecordingOutputCommand*>(command(0, 1))->answer = 0x80000000u;
    gLog.clear();
    set(component(), kTestUid, "Watched", 0, 0, HVariant(3u));
    const PDB::AddressId watched = component().getAddressId(PDB::UniqId(kTestUid), "Watched");
    const std::string change = " Component " + std::to_string(watched.componentIndex()) + " " +
                               std::to_string(watched.addressIndex()) + " 0,0";
    EXPECT_EQ(gLog, (OutputLog{"cmd@0,0 parameter (0,0 t1)" + change, "cmd@0,1 parameter (0,1 t1)" + change,
                               "cmd@1,0 parameter (1,0 t3)" + change}));
    gLog.clear();
    EXPECT_EQ(m_facade->onReceivedEvent("AlertError", HVariant(1u)), 0u);
    EXPECT_EQ(gLog, (OutputLog{"cmd@0,0 event (0,0 t1) AlertError u1", "cmd@0,1 event (0,1 t1) AlertError u1",
                               "cmd@1,0 event (1,0 t3) AlertError u1"}));
    gLog.clear();
    // A null event name is refused before any port is called.
    EXPECT_EQ(m_facade->onReceivedEvent(nullptr, HVariant(1u)), 0x80000000u);
    EXPECT_TRUE(gLog.empty());

    // Port (1, 0)'s setup changes: rebuilt, and the new command hears the change that did it.
    set(component(), kTestUid, "Out/Function", 1, 0, HVariant(std::string("other")));
    const PDB::AddressId function = component().getAddressId(PDB::UniqId(kTestUid), "Out/Function");
    const std::string setupChange = " Component " + std::to_string(function.componentIndex()) + " " +
                                    std::to_string(function.addressIndex()) + " 1,0";
    // The rebuild comes first, yet the new command hears the change last, since (1, 0) keeps its
    // place in the index order. Its type is 3, so no "reevaluate" entry follows the creation.
    EXPECT_EQ(gLog, (OutputLog{"create other@1,0 db 10 uid 6 base Out listener X 0",
                               "cmd@0,0 parameter (0,0 t1)" + setupChange,
                               "cmd@0,1 parameter (0,1 t1)" + setupChange,
                               "other@1,0 parameter (1,0 t3)" + setupChange}));
    // Four ports less the empty (1, 1) make 3, so the replaced command was deleted.
    EXPECT_EQ(RecordingOutputCommand::live(), 3);
}

// A command that declares the parameter it watches gets only that parameter's changes (one
// element, or any); the others still get every change.
TEST_F(OutputFacade, DeclaredWatchesNarrowTheChanges) {
    // Adds a fixed watch to a recording command, so one object offers both interfaces to the list.
    class Watcher : public RecordingOutputCommand, public IParameterWatcher {
    public:
        Watcher(std::string label, OutputLog& log, ParameterWatch w)
            : RecordingOutputCommand(label, log), m_w(w) {}
        ParameterWatch watchedParameter() const override { return m_w; }

    private:
        ParameterWatch m_w;
    };
    const PDB::AddressId watched = component().getAddressId(PDB::UniqId(kTestUid), "Watched");
    ParameterWatch element;
    element.instanceId = kComponentDB;
    element.componentIndex = watched.componentIndex();
    element.parameterIndex = watched.addressIndex();
    ParameterWatch any = element;
    any.anyElement = true;
    // The list does not own its commands: these live on the stack and, being declared later, are
    // destroyed before it.
    OutputCommandList list;
    ASSERT_EQ(list.initialize(4, 1), 0u);
    OutputLog log;
    Watcher one("one", log, element);
    Watcher all("all", log, any);
    // A default watch matches none of the changes tried here, which differs from declaring no
    // watch at all, as "plain" does.
    Watcher none("none", log, ParameterWatch());
    RecordingOutputCommand plain("plain", log);
    ASSERT_EQ(list.setCommand(OutPortInfo(0, 0, 3, false), one), 0u);
    ASSERT_EQ(list.setCommand(OutPortInfo(1, 0, 3, false), all), 0u);
    ASSERT_EQ(list.setCommand(OutPortInfo(2, 0, 3, false), none), 0u);
    ASSERT_EQ(list.setCommand(OutPortInfo(3, 0, 3, false), plain), 0u);
    // Sends one change and returns the labels that logged it, in port order, each followed by a
    // space. Labels must contain no space, because the text up to the first one is taken.
    auto heard = [&](uint32 c, uint32 a, uint32 x) {
        log.clear();
        EXPECT_EQ(list.onReceivedParameter(component(), c, a, x, 0), 0u);
        std::string who;
        for (const std::string& line : log)
            who += line.substr(0, line.find(' ')) + " ";
        return who;
    };
    EXPECT_EQ(heard(watched.componentIndex(), watched.addressIndex(), 0), "one all plain ");
    // Element 1 passes only the watch with anyElement set; the next two cases show that both
    // indices must still match.
    EXPECT_EQ(heard(watched.componentIndex(), watched.addressIndex(), 1), "all plain ");
    EXPECT_EQ(heard(watched.componentIndex(), watched.addressIndex() + 1, 0), "plain ");
    EXPECT_EQ(heard(watched.componentIndex() + 1, watched.addressIndex(), 0), "plain ");
    log.clear();
    // The indices match but the database does not, so only "plain" hears it.
    EXPECT_EQ(list.onReceivedParameter(setup(), watched.componentIndex(), watched.addressIndex(), 0, 0), 0u);
    EXPECT_EQ(log.size(), 1u) << "another database";
    // An emptied port forgets the watch.
    ASSERT_EQ(list.clearCommand(0, 0), 0u);
    ASSERT_EQ(list.setCommand(OutPortInfo(0, 0, 3, false), plain), 0u);
    // The same command now sits in ports 0 and 3 and so is heard twice. A leftover watch on port 0
    // would have blocked this component index.
    EXPECT_EQ(heard(watched.componentIndex() + 1, watched.addressIndex(), 0), "plain plain ");
}

TEST_F(OutputFacade, RefusedSetups) {
    ASSERT_EQ(m_facade->addFactory<TestFactory>("cmd"), 0u);
    EXPECT_EQ(m_facade->initialize(nullptr, PDB::UniqId(0), "GPIOutput", &m_listener, 255), 0x80000000u);
    EXPECT_EQ(m_facade->listener(), &m_listener) << "kept before anything is checked";
    EXPECT_EQ(m_facade->initialize("Setup", PDB::UniqId(0), nullptr, nullptr, 255), 0x80000000u);
    EXPECT_EQ(m_facade->listener(), nullptr);
    EXPECT_EQ(breaksFrom(kFacadeSource), 2u);
    EXPECT_EQ(m_facade->initialize("Setup", PDB::UniqId(9), "GPIOutput", &m_listener, 255), 0x80000000u);
    EXPECT_EQ(breaksFrom(kFacadeSource), 3u) << "an unknown component breaks on the output side";
    // No "/Function": a grid of zero.
    EXPECT_EQ(m_facade->initialize("Setup", PDB::UniqId(0), "GPIInputX", &m_listener, 255), 0x80000000u);
    EXPECT_EQ(breaksFrom(kFacadeSource), 4u);
    // No "/OutputType": every port breaks and stays empty.
    for (uint32 x = 0; x < 3; ++x)
        set(component(), kTestUid, "Bare/Function", x, 0, HVariant(std::string("cmd")), false);
    // Restarts the break count, so the three breaks below belong to the three "Bare" ports alone.
    hlib_test::resetHooks();
    ASSERT_EQ(m_facade->initialize("Component", PDB::UniqId(kTestUid), "Bare", &m_listener, 255), 0u);
    EXPECT_EQ(breaksFrom(kFacadeSource), 3u);
    // Port 2 exists but lacks an output type, while port 3 lies outside the 3 × 1 grid. Each adds
    // one break: 3 + 2 = 5.
    EXPECT_EQ(m_facade->refreshSetupCache(2, 0), 0x80000000u);
    EXPECT_EQ(m_facade->refreshSetupCache(3, 0), 0x80000000u);
    EXPECT_EQ(breaksFrom(kFacadeSource), 5u);
    EXPECT_EQ(RecordingOutputCommand::live(), 0);
    // A name no factory has, or a factory that makes nothing: an empty port, not a failure.
    ASSERT_EQ(m_facade->addFactory<RefusingFactory>("refusing"), 0u);
    ASSERT_EQ(m_facade->initialize("Setup", PDB::UniqId(0), "GPIOutput", &m_listener, 255), 0u);
    // Unlike a refused output type, a missing command keeps the port's information, so the stored
    // type stays 1.
    for (const char* name : {"nobody", "refusing", ""}) {
        set(setup(), 0, "GPIOutput/Function", 4, 0, HVariant(std::string(name)), false);
        EXPECT_EQ(m_facade->refreshSetupCache(4, 0), 0u) << name;
        EXPECT_EQ(command(4), &NullOutputCommand::singleton()) << name;
        EXPECT_EQ(m_facade->commandList().portInfo(4, 0)->outputType, 1u) << name;
    }
}

TEST_F(OutputFacade, AddFactoryKeepsTheFirstAndRefusesANullName) {
    EXPECT_EQ(m_facade->addFactory<TestFactory>(nullptr), 0x80000000u);
    EXPECT_EQ(breaksFrom(kFacadeHeader), 1u);
    EXPECT_EQ(m_facade->addFactory<TestFactory>("x"), 0u);
    IOutputCommandFactory* first = m_facade->factory("x");
    // A duplicate name reports success, but the first factory stays registered and only one
    // remains alive.
    EXPECT_EQ(m_facade->addFactory<OtherFactory>("x"), 0u);
    EXPECT_EQ(m_facade->factory("x"), first);
    EXPECT_EQ(FactoryCount::live(), 1);
}

// The facade owns its commands and factories; re-initialising deletes the old commands first.
TEST_F(OutputFacade, OwnsCommandsAndFactories) {
    outArea();
    EXPECT_EQ(RecordingOutputCommand::live(), 4);
    EXPECT_EQ(FactoryCount::live(), 2);
    // Four alive, not eight: the previous commands were deleted.
    ASSERT_EQ(m_facade->initialize("Component", PDB::UniqId(kTestUid), "Out", &m_listener, 255), 0u);
    EXPECT_EQ(RecordingOutputCommand::live(), 4);
    EXPECT_EQ(m_facade->clearSetupCache(1, 1), 0u);
    EXPECT_EQ(m_facade->commandList().portInfo(1, 1)->outputType, 0u);
    EXPECT_EQ(RecordingOutputCommand::live(), 3);
    // Refreshing everything also refills the port cleared just before, bringing 3 back to 4.
    EXPECT_EQ(m_facade->refreshAllSetupCache(), 0u);
    EXPECT_EQ(RecordingOutputCommand::live(), 4);
    EXPECT_EQ(m_facade->clear(), 0u);
    EXPECT_EQ(RecordingOutputCommand::live(), 0);
    EXPECT_EQ(m_facade->refreshAllSetupCache(), 0u);
    m_facade.reset();
    EXPECT_EQ(RecordingOutputCommand::live(), 0);
    EXPECT_EQ(FactoryCount::live(), 0);
}

TEST_F(OutputFacade, ListChecksItsPorts) {
    OutputCommandList list;
    OutputLog log;
    RecordingOutputCommand c("c", log);
    EXPECT_EQ(list.initialize(0, 2), 0x80000000u);
    EXPECT_EQ(list.initialize(2, 0), 0x80000000u);
    EXPECT_EQ(breaksFrom(kListSource), 2u);
    ASSERT_EQ(list.initialize(2, 3), 0u);
    // The last of 2 × 3 = 6 ports, so its index is 5.
    EXPECT_EQ(list.getPortIndex(1, 2), 5u);
    hlib_test::resetHooks();
    EXPECT_EQ(list.setCommand(OutPortInfo(2, 0, 1, false), c), 0x80000000u);
    EXPECT_EQ(list.setCommand(OutPortInfo(0, 3, 1, false), c), 0x80000000u);
    EXPECT_EQ(list.getCommand(2, 0), nullptr);
    EXPECT_EQ(list.portInfo(0, 3), nullptr);
    EXPECT_EQ(list.clearCommand(2, 0), 0x80000000u);
    EXPECT_EQ(list.reevaluate(0, 3), 0x80000000u);
    // Six calls outside the grid, counting both lookups that return null, give one break each.
    EXPECT_EQ(breaksFrom(kListSource), 6u);
    EXPECT_TRUE(log.empty());
    EXPECT_EQ(list.setCommand(OutPortInfo(1, 2, 3, true), c), 0u);
    EXPECT_EQ(list.getCommand(1, 2), &c);
    // Clearing resets the port's information as well as its command: type 3 becomes 0 and the
    // direction becomes false.
    EXPECT_EQ(list.clearCommand(1, 2), 0u);
    EXPECT_EQ(list.getCommand(1, 2), &NullOutputCommand::singleton());
    EXPECT_EQ(list.portInfo(1, 2)->outputType, 0u);
    EXPECT_FALSE(list.portInfo(1, 2)->direction);

    // Called directly, the null command accepts neither kind of input and fails every call,
    // although the list's own calls succeed with empty ports.
    NullOutputCommand& n = NullOutputCommand::singleton();
    EXPECT_FALSE(n.acceptReceiveType(RECEIVE_TYPE_PARAMETER));
    EXPECT_FALSE(n.acceptReceiveType(RECEIVE_TYPE_EVENT));
    EXPECT_EQ(n.reevaluate(OutPortInfo()), 0x80000000u);
    EXPECT_EQ(n.onReceivedEvent(OutPortInfo(), "x", HVariant()), 0x80000000u);
    EXPECT_EQ(n.onReceivedParameter(OutPortInfo(), setup(), 0, 0, 0, 0), 0x80000000u);
}

TEST_F(OutputFacade, FactoryBaseReadsThePortsSetup) {
    set(setup(), 0, "GPIOutput/Parameter/X", 6, 0, HVariant(41u), false);
    // Index 0 is declared under "GPIOutput", index 1 is not, and index 2 lies past the end.
    const char* names[] = {"Parameter/X", "Missing"};
    ProbeFactory probe(names, 2);
    EXPECT_EQ(probe.createInstance(kSetupDB, PDB::UniqId(0), nullptr, 6, 0, &m_listener), nullptr);
    EXPECT_EQ(probe.built, 0);
    EXPECT_EQ(breaksFrom(kFactorySource), 1u);
    // Null here is the probe's own result, not a refusal: the listener was passed on. The base
    // keeps the address and port, so the reads below refer to element (6, 0).
    EXPECT_EQ(probe.createInstance(kSetupDB, PDB::UniqId(0), "GPIOutput", 6, 0, &m_listener), nullptr);
    EXPECT_EQ(probe.listener, &m_listener);
    EXPECT_EQ(probe.getValue(0).toUInt32(), 41u);
    EXPECT_EQ(probe.getAddressId(0).address(), "GPIOutput/Parameter/X");
    EXPECT_FALSE(probe.getValue(1).isValid());
    EXPECT_FALSE(probe.getValue(2).isValid());
    EXPECT_EQ(probe.getAddressId(2).address(), "");
    // One break came from the null base address; the other three come from the undeclared name and
    // the reads at index 2.
    EXPECT_EQ(breaksFrom(kFactorySource), 4u);
}

} // namespace
