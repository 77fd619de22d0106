// The Thread and Component modules: thread table and logs, component requests, direct reads and
// writes of the target database, the player status, and no PIN ever shown.
#include <gtest/gtest.h>

#include <bit>
#include <cstdio>
#include <regex>
#include <string>
#include <vector>

#include "dbgc_ModuleFixture.h"
#include "info_BasaltProductInfo.h"
#include "kestrel_PlayerStatusDB.h"

namespace {

using dbgc_test::errorLine;
using dbgc_test::Items;
using dbgc_test::itemsOf;
using dbgc_test::ModuleFixture;
using tms_test::eventually;
using tms_test::TestThread;

// Used in two ways: as the exact result code expected in error lines, and as a mask. A result
// tested with "& kFail" counts as a failure when its top bit is set, so other nonzero codes still
// pass.
const uint32 kFail = 0x80000000u;

// Adds nothing to ModuleFixture; it exists to give these tests a suite name of their own.
class ThreadModule : public ModuleFixture {};

// The expected text ends in "Top>" because run() returns the printed output together with the
// prompt that follows it. A successful command without output therefore yields exactly "Top>".
TEST_F(ThreadModule, HelpAndUnknownCommands) {
    EXPECT_EQ(run("/Thread help"), dbgc_test::golden("thread_help.txt") + "Top>");
    EXPECT_EQ(run("/Thread ?"), dbgc_test::golden("thread_help.txt") + "Top>");
    // Unknown words are silent and succeed.
    EXPECT_EQ(run("/Thread nothing"), "Top>");
}

// Runs tlog and tlogc against two logs of known content: one that has overflowed its ring and one
// that has not. The threads are initialised but not started, since the log can be read without a
// running task.
TEST_F(ThreadModule, LogRangesAndThreadLookup) {
    TestThread ring10, byId;
    init(ring10, "Ring", 0, 10, 10);
    init(byId, "ById");
    for (int i = 0; i < 14; ++i) (void)ring10.logger().add("ring line %d\n", i);
    (void)byId.logger().clear();
    // The log was cleared just before, so these lines get the indexes 0 to 2 whatever was logged
    // earlier.
    for (int i = 0; i < 3; ++i) (void)byId.logger().add("id line %d\n", i);
    // The same thread is addressed by number as well as by name; both forms must find the same
    // log.
    const std::string id = std::to_string(byId.taskId());

    std::string all = "[THREAD:Ring]\n";
    for (int i = 0; i < 10; ++i) {
        char line[32];
        snprintf(line, sizeof line, "%02d)ring line %d\n", i, i + 4);
        all += line;
    }
    const std::string idLines = "[THREAD:ById]\n00)id line 0\n01)id line 1\n02)id line 2\n";
    struct Case {
        std::string line;
        std::string out;
    };
    // Without an end the range runs to the last line, and without a start it begins at 0. A start
    // behind the end fails, as 5 and 2 do. The two commands treat an unknown name differently:
    // tlog fails, while tlogc clears the log of the null thread and succeeds.
    const Case cases[] = {
        {"/Thread tlog Ring", all},
        {"/Thread tlog Ring 0 99", all},  // an end past the ring is its last line
        {"/Thread tlog " + id + " 0 2", idLines},
        {"/Thread tlog ById 1 1", "[THREAD:ById]\n01)id line 1\n"},
        {"/Thread tlog ById 2", "[THREAD:ById]\n02)id line 2\n"},
        // Five tokens: the end is not read.
        {"/Thread tlog ById 1 1 x", "[THREAD:ById]\n01)id line 1\n02)id line 2\n"},
        {"/Thread tlog Ring 5 2", errorLine("Thread", kFail)},
        // A reading that overflows fails; a text without digits reads as 0.
        {"/Thread tlog Ring 99999999999", errorLine("Thread", kFail)},
        {"/Thread tlog Ring 0 99999999999", errorLine("Thread", kFail)},
        {"/Thread tlog ById x 0", "[THREAD:ById]\n00)id line 0\n"},
        {"/Thread tlog", errorLine("Thread", kFail)},
        {"/Thread tlog nobody", errorLine("Thread", kFail)},
        {"/Thread tlog 65535", errorLine("Thread", kFail)},
        {"/Thread tlogc", errorLine("Thread", kFail)},
        {"/Thread tlogc nobody", "[THREAD:NullThread] logs clear\n"},
    };
    for (const Case& c : cases) EXPECT_EQ(run(c.line), c.out + "Top>") << c.line;

    // The low 16 bits of the id select the thread.
    EXPECT_EQ(run("/Thread tlog " + std::to_string(byId.taskId() + 65536) + " 0 0"), "[THREAD:ById]\n00)id line 0\nTop>");
    // The command word is matched without regard to case. Clearing must touch the named thread
    // alone, which the size of the other log shows below.
    EXPECT_EQ(run("/Thread TLOGC ById"), "[THREAD:ById] logs clear\nTop>");
    EXPECT_EQ(byId.logger().size(), 0u);
    // After the clear there is no line left to list, and an empty log gives the same failure as a
    // thread that does not exist.
    EXPECT_EQ(run("/Thread tlog ById"), errorLine("Thread", kFail) + "Top>");
    EXPECT_EQ(ring10.logger().size(), 10u);
}

// The ElapseCount column of one thread's row, -1 when the row is missing.
long long elapsedOf(const std::string& listing, const std::string& name) {
    // Skips the task id and log size columns and captures the third number, which must be followed
    // by an upper-case status. The name goes into the pattern unescaped, so it must not contain
    // characters with a meaning in a regular expression.
    const std::regex row("  " + name + " +\\d+ +\\d+ +(\\d+)   [A-Z]+\n");
    std::smatch m;
    return std::regex_search(listing, m, row) ? std::stoll(m[1]) : -1;
}

// Each listing shows the passes a thread made since the listing before it. As the running thread
// keeps counting meanwhile, its exact number is unknown; the test reads the counter around both
// listings and checks that the columns lie within those bounds.
TEST_F(ThreadModule, ListCountsRoundsSinceThePreviousListing) {
    startThreads();
    // This thread is initialised but never started, so its status must be STOP and its row can be
    // predicted apart from the count.
    TestThread idle;
    init(idle, "Idle", 0, 10, 10);
    (void)idle.logger().add("one\n");
    (void)idle.logger().add("two\n");
    // Waits for some passes first, so that the first listing has a count above zero to report.
    ASSERT_TRUE(eventually([&] { return deviceControl.passCounter() > 5; }));

    // The counter is read before, between and after the listings. If it reads 8, then 11, the
    // first listing must show 8 to 11. If that was 9 and the last reading is 15, the second may
    // show at most 15 - 9 = 6.
    const uint32 before = deviceControl.passCounter();
    const std::string first = run("/Thread tlist");
    const uint32 after = deviceControl.passCounter();
    const std::string second = run("/Thread tlist");
    const uint32 last = deviceControl.passCounter();

    const std::string header = "  [ ThreadName ] [TaskID] [LogSize] [ElapseCount] [Status]\n";
    ASSERT_EQ(first.substr(0, header.size()), header);
    // Ordered by name; a thread that never ran shows its exact row.
    char idleRow[128];
    // The result is itself a regular expression: the id and log size are filled in exactly, while
    // the ElapseCount column stays open as ten blanks or digits. The leading newline ties the
    // match to the start of a row.
    snprintf(idleRow, sizeof idleRow, "\n  Idle             %4d        %2d     [ 0-9]{10}   STOP\n", (int)idle.taskId(),
             (int)idle.logger().size());
    EXPECT_TRUE(std::regex_search(first, std::regex(idleRow))) << first;
    // The order is by character code, not alphabetical without case: "DSP" precedes
    // "DeviceControl" because an upper-case S sorts before a lower-case e. The blanks around each
    // name keep it from matching inside a longer one.
    EXPECT_LT(first.find("  DSP "), first.find("  DeviceControl "));
    EXPECT_LT(first.find("  DeviceControl "), first.find("  Idle "));
    EXPECT_LT(first.find("  Idle "), first.find("  Sync "));
    EXPECT_NE(first.find("   RUN\n"), std::string::npos);

    const long long firstCount = elapsedOf(first, "DeviceControl");
    const long long secondCount = elapsedOf(second, "DeviceControl");
    EXPECT_GE(firstCount, (long long)before);
    EXPECT_LE(firstCount, (long long)after);
    EXPECT_GE(secondCount, 0);
    EXPECT_LE(secondCount, (long long)last - firstCount);
    EXPECT_LE(elapsedOf(second, "Idle"), (long long)idle.passCounter());
    // The thread remembers the counter value of its latest listing. The two differences must add
    // up to it; a pass lost or counted twice between the listings would break the sum.
    EXPECT_EQ(deviceControl.listedPassCounter(), (uint32)(firstCount + secondCount));
}

// Like ThreadModule, a plain alias of the shared fixture that names the suite.
class ComponentModule : public ModuleFixture {};

// Types each command at the console and checks the message that arrives: the right thread, the
// exact set of items with their kinds, and no message at any other receiver.
TEST_F(ComponentModule, CommandsBecomeMessages) {
    startThreads();
    TestThread compiler, meter, protocol;
    // These receivers are not among the threads startThreads() provides, so they are made here
    // under the names the module sends to. Only the first entry spells out std::pair; the others
    // take their type from it.
    for (auto [t, name] : {std::pair{&compiler, "Compiler"}, {&meter, "DSPMeter"}, {&protocol, "VDProtocol"}}) {
        init(*t, name);
        ASSERT_EQ(t->start(TMS::AbstractMessage::getNullDataMap()), 0u);
    }
    // The expected items carry the kind of a value as well as the value: texts stand in quotes,
    // numbers follow a letter such as u. A number sent as text would therefore not match.
    struct Case {
        const char* line;
        TestThread* target;
        Items items;
    };
    // Item names must match to the letter, and they differ between commands: add2 sends UniqID,
    // add sends UniqId. An id of 4294967295 must survive the full 32-bit range. The core lists of
    // setcoremap travel as texts, so "0,1" is not split. setupbuffer and loopbacktest work without
    // an argument and send 0 or an empty text instead.
    const Case cases[] = {
        {"add2 7 Mixer 2 4 1", &deviceControl,
         {{"CommandName", "'addAudioComponent'"}, {"UniqID", "u7"}, {"ComponentName", "'Mixer'"},
          {"MajorVersion", "u2"}, {"NumX", "u4"}, {"NumY", "u1"}}},
        {"del2 7", &deviceControl, {{"CommandName", "'removeAudioComponent'"}, {"UniqID", "u7"}}},
        {"add 8 Eq 1 2 3", &deviceControl,
         {{"CommandName", "'AddComponent'"}, {"UniqId", "u8"}, {"ComponentName", "'Eq'"}, {"Version", "u1"},
          {"NumX", "u2"}, {"NumY", "u3"}}},
        {"del 4294967295", &deviceControl, {{"CommandName", "'DelComponent'"}, {"UniqId", "u4294967295"}}},
        {"resize 9 2 3", &deviceControl,
         {{"CommandName", "'ResizeComponent'"}, {"UniqId", "u9"}, {"NumX", "u2"}, {"NumY", "u3"}, {"KeepData", "s1"}}},
        {"addconnection 1 2 3 4", &deviceControl,
         {{"CommandName", "'addConnection'"}, {"fromUniqId", "u1"}, {"fromPortNo", "u2"}, {"toUniqId", "u3"},
          {"toPortNo", "u4"}}},
        {"removeconnection 1 2 3 4", &deviceControl,
         {{"CommandName", "'removeConnection'"}, {"fromUniqId", "u1"}, {"fromPortNo", "u2"}, {"toUniqId", "u3"},
          {"toPortNo", "u4"}}},
        {"compile", &compiler, {{"CommandName", "'startCompile'"}}},
        {"setupprocessing 48000 64 128", &dsp,
         {{"CommandName", "'[Debug]setupProcessing'"}, {"FsHz", "u48000"}, {"NumSamplePerFrame", "u64"},
          {"RenderSamples", "u128"}}},
        {"setupbuffer", &dsp, {{"CommandName", "'[Debug]setupBuffer'"}, {"RenderSamples", "u0"}}},
        {"changefs 96000", &dsp, {{"CommandName", "'[Debug]changeFs'"}, {"FsHz", "u96000"}}},
        {"setcoremap 0,1 2", &dsp,
         {{"CommandName", "'[Debug]setCoreMap'"}, {"AudioProcessCore", "'0,1'"}, {"CalcProcessCore", "'2'"}}},
        {"addcomponent 5", &dsp, {{"CommandName", "'[Debug]addComponent'"}, {"UniqID", "u5"}}},
        {"addtoplaylist 1 2 3", &dsp,
         {{"CommandName", "'[Debug]addToPlayList'"}, {"PlayListNo", "u1"}, {"UniqID", "u2"}, {"PreUniqID", "u3"}}},
        {"connect 1 2 3 4", &dsp,
         {{"CommandName", "'[Debug]connect'"}, {"FromUniqID", "u1"}, {"FromOutputPortNo", "u2"}, {"ToUniqID", "u3"},
          {"ToInputPortNo", "u4"}}},
        {"startprocessing", &dsp, {{"CommandName", "'[Debug]startProcessing'"}}},
        {"stopprocessing", &dsp, {{"CommandName", "'[Debug]stopProcessing'"}}},
        {"resetcpuinfo", &dsp, {{"CommandName", "'[Debug]resetCpuInfo'"}}},
        {"shutdown", &dsp, {{"CommandName", "'[Debug]shutdown'"}}},
        {"beginconfig", &dsp, {{"CommandName", "'[Debug]beginconfig'"}}},
        {"clearconfig 32", &dsp, {{"CommandName", "'[Debug]clearconfig'"}, {"NumSamplePerFrame", "u32"}}},
        {"endconfig", &dsp, {{"CommandName", "'[Debug]endconfig'"}}},
        {"muteon", &dsp, {{"CommandName", "'[Debug]muteon'"}}},
        {"muteoff", &dsp, {{"CommandName", "'[Debug]muteoff'"}}},
        {"startmeter 100", &dsp, {{"CommandName", "'[Debug]startmeter'"}, {"Interval", "u100"}}},
        {"stopmeter", &dsp, {{"CommandName", "'[Debug]stopmeter'"}}},
        {"getcoef 1 2 3 4 5", &dsp,
         {{"CommandName", "'[Debug]printCoef'"}, {"UniqID", "u1"}, {"CoefID", "u2"}, {"Pos1", "u3"}, {"Pos2", "u4"},
          {"Pos3", "u5"}}},
        {"getrawmeter 1 2 3 4 5", &meter,
         {{"CommandName", "'[Debug]printRawMeter'"}, {"UniqID", "u1"}, {"MeterID", "u2"}, {"Pos1", "u3"},
          {"Pos2", "u4"}, {"Pos3", "u5"}}},
        {"loopbacktest SLOT_AUDIO", &dsp, {{"CommandName", "'[Debug]loopbackTest'"}, {"CheckDevice", "'SLOT_AUDIO'"}}},
        {"loopbacktest", &dsp, {{"CommandName", "'[Debug]loopbackTest'"}, {"CheckDevice", "''"}}},
        {"fipname 3 1", &deviceControl,
         {{"CommandName", "'[Debug]GetFixedInPortName'"}, {"UniqID", "u3"}, {"InPortNo", "u1"}}},
        {"fopname 3 1", &deviceControl,
         {{"CommandName", "'[Debug]GetFixedOutPortName'"}, {"UniqID", "u3"}, {"OutPortNo", "u1"}}},
        {"ipidstr 3 1", &deviceControl,
         {{"CommandName", "'[Debug]GetInPortIDString'"}, {"UniqID", "u3"}, {"InPortNo", "u1"}}},
        {"opidstr 3 1", &deviceControl,
         {{"CommandName", "'[Debug]GetOutPortIDString'"}, {"UniqID", "u3"}, {"OutPortNo", "u1"}}},
        {"uipnprm 3 1", &deviceControl,
         {{"CommandName", "'[Debug]GetUserInPortNameParamAddress'"}, {"UniqID", "u3"}, {"InPortNo", "u1"}}},
        {"uopnprm 3 1", &deviceControl,
         {{"CommandName", "'[Debug]GetUserOutPortNameParamAddress'"}, {"UniqID", "u3"}, {"OutPortNo", "u1"}}},
        {"lipname 3 1", &deviceControl,
         {{"CommandName", "'[Debug]GetLogicInPortName'"}, {"UniqID", "u3"}, {"InPortNo", "u1"}}},
        {"lopname 3 1", &deviceControl,
         {{"CommandName", "'[Debug]GetLogicOutPortName'"}, {"UniqID", "u3"}, {"OutPortNo", "u1"}}},
        {"dsflow 3 1", &protocol,
         {{"CommandName", "'[Debug]SimulateDownStreamSignalFlow'"}, {"UniqID", "u3"}, {"InPortNo", "u1"}}},
        {"usflow 3 1", &protocol,
         {{"CommandName", "'[Debug]SimulateUpStreamSignalFlow'"}, {"UniqID", "u3"}, {"OutPortNo", "u1"}}},
        // Numbers are the leading decimal digits.
        {"DEL2 12abc", &deviceControl, {{"CommandName", "'removeAudioComponent'"}, {"UniqID", "u12"}}},
    };
    // Covers the receivers that are not the target too, so that a message sent to the wrong thread
    // is noticed.
    TestThread* const all[] = {&deviceControl, &sync, &dsp, &compiler, &meter, &protocol};
    for (const Case& c : cases) {
        // Clearing before every command lets the size check below mean one message per command;
        // leftovers of the previous case would be counted otherwise.
        for (TestThread* t : all) t->clearReceived();
        EXPECT_EQ(run(std::string("/Component ") + c.line), "Top>") << c.line;
        // The message is handled on the receiver's own task, so it may arrive after the prompt has
        // been printed. The wait comes before the contents are read.
        ASSERT_TRUE(eventually([&] { return !c.target->received().empty(); })) << c.line;
        const auto got = c.target->received();
        ASSERT_EQ(got.size(), 1u) << c.line;
        EXPECT_EQ(got[0].messageType(), TMS::MESSAGE_USER) << c.line;
        EXPECT_EQ(got[0].messageId(), 0u) << c.line;
        EXPECT_EQ(itemsOf(got[0]), c.items) << c.line;
        for (TestThread* t : all) {
            if (t != c.target) {
                EXPECT_TRUE(t->received().empty()) << c.line << " at " << t->name();
            }
        }
    }
    // These threads are locals of the test; their tasks must end before the objects are destroyed
    // on return.
    for (TestThread* t : {&compiler, &meter, &protocol}) (void)t->release();
}

// Commands that lack required arguments must fail before anything is sent. An unknown word fails
// here as well, unlike in the Thread module, where it is silent.
TEST_F(ComponentModule, TooFewTokensSendNothing) {
    startThreads();
    // The arguments given are valid as far as they go, so the missing ones are the cause of the
    // failure: "add2 1 Gain 1 2" lacks the last of its five arguments, "get 1 Level 0" the second
    // index.
    for (const char* line : {"add2 1 Gain 1 2", "del2", "add 1 a 1 1", "del", "resize 1 2", "addconnection 1 2 3",
                             "removeconnection 1 2 3", "setcoremap", "addcomponent", "addtoplaylist 1 2",
                             "connect 1 2 3", "clearconfig", "startmeter", "getcoef 1 2 3 4", "getrawmeter 1 2 3 4",
                             "fipname 1", "lopname 1", "dsflow 1", "show", "get 1 Level 0", "set 1 Level 0 0",
                             "gpiv 1", "gpit 1", "unknown"}) {
        EXPECT_EQ(run(std::string("/Component ") + line), errorLine("Component", kFail) + "Top>") << line;
    }
    // Sends the threads do not exist for reach the null thread, which answers 0.
    EXPECT_EQ(run("/Component dsflow 1 2"), "Top>");
    EXPECT_EQ(run("/Component compile"), "Top>");
    // The firmware requests are reported as failures whatever the send gives.
    EXPECT_EQ(run("/Component prepareupdate"), errorLine("Component", kFail) + "Top>");
    EXPECT_EQ(run("/Component applyupdatefile"), errorLine("Component", kFail) + "Top>");
    // Calls the handler directly, because a typed command always brings at least its own word as a
    // token.
    EXPECT_EQ(DBGC::dbgComponentModule(console, 0, nullptr), kFail);
    // The threads' own traffic (jobs aside) is empty: nothing above reached them.
    for (TestThread* t : {&deviceControl, &sync, &dsp}) EXPECT_TRUE(t->received().empty()) << t->name();
}

// With a receiver in place both requests do arrive, although the console prints an error line for
// each. The printed result therefore says nothing about delivery, and the messages have to be
// checked at the thread.
TEST_F(ComponentModule, FirmwareRequestsNameNoUnit) {
    TestThread firmware;
    init(firmware, "FirmwareUpdate");
    ASSERT_EQ(firmware.start(TMS::AbstractMessage::getNullDataMap()), 0u);
    EXPECT_EQ(run("/Component prepareupdate"), errorLine("Component", kFail) + "Top>");
    EXPECT_EQ(run("/Component applyupdatefile x"), errorLine("Component", kFail) + "Top>");
    // Waits for both messages before reading; they are compared in the order the commands were
    // typed. The extra token "x" must not show up as an item.
    ASSERT_TRUE(eventually([&] { return firmware.received().size() == 2; }));
    const auto got = firmware.received();
    EXPECT_EQ(itemsOf(got[0]), (Items{{"UnitId", "''"}, {"CommandName", "'FirmwareUpdate'"}}));
    EXPECT_EQ(itemsOf(got[1]), (Items{{"UnitId", "''"}, {"CommandName", "'ApplyUpdateFile'"}}));
    (void)firmware.release();
}

// The PIN in the message comes from the settings and not from the command line: the typed "xyz"
// must have no effect, and the second case sends the value of ConsoleErasePIN.
TEST_F(ComponentModule, EraseSendsTheConfiguredPinAndNeverShowsIt) {
    startThreads();
    struct Case {
        const char* settings;
        const char* pin;
    };
    const Case cases[] = {{"", "5908"}, {"[Setting]\nConsoleErasePIN=8123\n", "8123"}};
    for (const Case& c : cases) {
        // The settings change while the same console keeps running, so the handler has to look the
        // PIN up at each command; a value remembered from the first case would fail the second.
        dbgc_test::loadSettings(c.settings);
        deviceControl.clearReceived();
        // Both outputs are joined so that one search covers them. Each command must print nothing
        // but the prompt.
        const std::string out = run("/Component eraseconfig xyz") + run("/Component ERASECONFIG");
        EXPECT_EQ(out, "Top>Top>") << c.pin;
        EXPECT_EQ(out.find(c.pin), std::string::npos);
        ASSERT_TRUE(eventually([&] { return deviceControl.received().size() == 2; }));
        for (const auto& m : deviceControl.received()) {
            EXPECT_EQ(itemsOf(m), (Items{{"CommandName", "'EraseConfig'"}, {"InputPIN", std::string("'") + c.pin + "'"}}));
        }
    }
    // Loads the settings once more so that the PIN of the last case does not stay in force for
    // later tests.
    dbgc_test::loadSettings("");
}

// show, get and set work on the database whose id "inst" last selected. Without an argument "inst"
// prints the current id, which is 10, the component database, at the start.
TEST_F(ComponentModule, TargetDatabaseByInstanceId) {
    EXPECT_EQ(run("/Component inst"), "Target PDB Instance ID = 10\nTop>");
    // The value is written straight into the database, so the get below is tested without relying
    // on the set command.
    ASSERT_EQ(component().setFloat(address(dbgc_test::kComponentDB, 1, "Level"), 1, 0, 2.5f, 255) & kFail, 0u);
    const std::string got = "get component value: UniqID:1 ComponentIdx:0 AddressIdx:0 x:1 y:0 value:[" +
                            PDB::convHVariantToString(HVariant(2.5f)) + "]\n";
    EXPECT_EQ(run("/Component get 1 Level 1 0"), got + "Top>");
    const std::string shown = run("/Component show 1");
    // The expected text is built from the database itself, one description per address in index
    // order, so it follows changes to the parameter table.
    const PDB::IParameterDB& db = component();
    std::string descriptions;
    for (uint32 a = 0; a < db.addressNum(0); ++a) descriptions += db.paramInfo(0, a).debugOutput();
    EXPECT_EQ(shown, descriptions + "Top>");

    // Selecting an id is not checked against the databases that exist. The choice is kept in the
    // global gInstanceId and takes effect, or fails, in the commands that follow.
    EXPECT_EQ(run("/Component inst 99"), "Target PDB Instance ID = 99\nTop>");
    EXPECT_EQ(DBGC::gInstanceId, 99u);
    // The null database: reads fail without output, descriptions are empty.
    const std::string failed = run("/Component get 1 Level 1 0");
    // Compares only the start of the error line, which leaves the result code of the failed read
    // open.
    EXPECT_EQ(failed.substr(0, 21), "Error: Module=Compone");
    EXPECT_EQ(failed.find("get component value"), std::string::npos);
    EXPECT_EQ(run("/Component show 1"), "Top>");
    // 2147483648 is 0x80000000, the failure bit. The id is echoed as usual, yet an error line with
    // that same number as its code follows; 99, without the bit, prints none.
    EXPECT_EQ(run("/Component inst 2147483648"),
              "Target PDB Instance ID = 2147483648\n" + errorLine("Component", 0x80000000u) + "Top>");
    EXPECT_EQ(run("/Component inst 10"), "Target PDB Instance ID = 10\nTop>");
}

// The typed text is converted according to the type of the stored parameter, whereas the echo
// repeats it as typed. Each case checks both sides, the stored value and the echoed one.
TEST_F(ComponentModule, WritesByTheParameterType) {
    struct Case {
        const char* line;
        const char* address;
        unsigned x;
        std::string stored;  // as convHVariantToString, or the bytes of a binary value
        std::string echo;
    };
    // A float takes the longest number at the front, so "-2.25e1xyz" stores -22.5 and "abc" stores
    // 0. An unsigned value stops at the first character that is no decimal digit: "1.5" stores 1
    // and "0x20" stores 0. Binary tokens are hexadecimal bytes, of which the low eight bits count,
    // so "1 123 7" stores 01 23 07 and a zero. Their echo shows the first token alone.
    const Case cases[] = {
        {"set 1 Level 0 0 1.5", "Level", 0, PDB::convHVariantToString(HVariant(1.5f)), "1.5"},
        {"set 1 Level 1 0 -2.25e1xyz", "Level", 1, PDB::convHVariantToString(HVariant(-22.5f)), "-2.25e1xyz"},
        {"set 1 Level 0 0 abc", "Level", 0, PDB::convHVariantToString(HVariant(0.0f)), "abc"},
        {"set 1 Gain 0 0 1.5", "Gain", 0, PDB::convHVariantToString(HVariant(1u)), "1.5"},
        {"set 1 Gain 1 0 0x20", "Gain", 1, PDB::convHVariantToString(HVariant(0u)), "0x20"},
        {"set 1 Offset 0 0 -7", "Offset", 0, PDB::convHVariantToString(HVariant(-7)), "-7"},
        // The value keeps the parameter's size; the bytes given come first.
        {"set 1 Data 0 0 0a ff", "Data", 0, "0AFF0000", "0a"},
        {"set 1 Data 0 0 1 123 7", "Data", 0, "01230700", "1"},
    };
    for (const Case& c : cases) {
        const PDB::AddressId id = address(dbgc_test::kComponentDB, 1, c.address);
        char echo[160];
        snprintf(echo, sizeof echo,
                 "set component value: UniqID:1 ComponentIdx:0 AddressIdx:%u x:%u y:0 value:[%s]\n", id.addressIndex(),
                 c.x, c.echo.c_str());
        EXPECT_EQ(run(std::string("/Component ") + c.line), std::string(echo) + "Top>") << c.line;
        const HVariant v = value(dbgc_test::kComponentDB, 1, c.address, c.x);
        // A binary value is compared by its bytes, the others by the same conversion that built
        // the expected text.
        EXPECT_EQ(v.getType() == HVariant::BIN ? bytes(v) : PDB::convHVariantToString(v), c.stored) << c.line;
    }
    // A refused write still echoes, and its failure is reported.
    const std::string out = run("/Component set 1 Gain 5 0 1");
    // A find result of 0 means that the output begins with the echo, so the error line checked
    // next comes after it.
    EXPECT_EQ(out.substr(0, 70).find("set component value: UniqID:1 ComponentIdx:0"), 0u) << out;
    EXPECT_NE(out.find("Error: Module=Component"), std::string::npos);
}

// Masking concerns the printed text alone: the database must hold the real PIN while both set and
// get show stars.
TEST_F(ComponentModule, StoredPinsPrintMasked) {
    const std::string set = run("/Component set 1 Network/Security/PIN 0 0 4321");
    EXPECT_EQ(value(dbgc_test::kComponentDB, 1, "Network/Security/PIN").toStdString(), "4321");
    const std::string get = run("/Component get 1 Network/Security/PIN 0 0");
    // A four-digit PIN prints as eight stars, so the mask does not give its length away either.
    EXPECT_NE(set.find("value:[********]\n"), std::string::npos) << set;
    EXPECT_NE(get.find("value:[********]\n"), std::string::npos) << get;
    EXPECT_EQ((set + get).find("4321"), std::string::npos);

    // "DLocalSetup" through the Component module's target.
    const unsigned char pin[4] = {0x12, 0x34, 0x56, 0x78};
    // This PIN is stored as four raw bytes. Printed as hexadecimal they would read as the digits
    // searched for below, so masking must cover binary values too.
    ASSERT_EQ(db(dbgc_test::kLocalSetupDB).setBinary(address(dbgc_test::kLocalSetupDB, 0, "AdminPin"), 0, 0, pin, 4, 255) &
                  kFail,
              0u);
    EXPECT_EQ(run("/Component inst 4"), "Target PDB Instance ID = 4\nTop>");
    // The get comes first, while the stored PIN is still in place; the set then brings a different
    // one on the command line. Neither may appear in the joined output.
    const std::string local = run("/Component get 0 AdminPin 0 0") + run("/Component set 0 AdminPin 0 0 99");
    EXPECT_NE(local.find("value:[********]\n"), std::string::npos) << local;
    EXPECT_EQ(local.find("12345678"), std::string::npos);
    EXPECT_EQ(local.find("99"), std::string::npos);
}

// gpiv and gpit reach the status database although no "inst" command has selected it.
TEST_F(ComponentModule, GpiWritesTheStatusDatabase) {
    EXPECT_EQ(run("/Component gpiv 3 7"), "Top>");
    EXPECT_EQ(run("/Component gpit 15 9"), "Top>");
    EXPECT_EQ(value(dbgc_test::kStatusDB, 0, "GPI/Input/LogicNormalizedValue", 3).toUInt32(), 7u);
    // The typed number is a zero-based element index. Were it taken as one-based, "gpiv 3" would
    // have changed element 2.
    EXPECT_EQ(value(dbgc_test::kStatusDB, 0, "GPI/Input/LogicNormalizedValue", 2).toUInt32(), 0u);
    EXPECT_EQ(value(dbgc_test::kStatusDB, 0, "GPI/Input/LogicTriggerCount", 15).toUInt32(), 9u);
    // Element 16 is past the array: the database refuses it.
    EXPECT_NE(run("/Component gpiv 16 1").find("Error: Module=Component"), std::string::npos);
}

// Fills the player's status record with known words and compares the listing. The record is a
// singleton shared with other tests, so its words are saved first and put back at the end.
TEST_F(ComponentModule, PlayerStatusThenTheErrorLine) {
    KESTREL::PlayerStatusDB& record = KESTREL::PlayerStatusDB::singleton();
    std::vector<uint32> saved;
    for (uint32 i = 0; i < KESTREL::PlayerStatusDB::kWordCount; ++i) saved.push_back(record.word(i));
    // Pairs of word index and value. The status is given as 0x41 and must print in decimal, as 65.
    const uint32 words[][2] = {{3, 0x41}, {4, 48000}, {6, 2}, {7, 5}};
    for (const auto& w : words) (void)record.setWord(w[0], w[1]);
    // Nine cores are filled but eight are expected in the listing, so a loop that ran one core too
    // far would show up.
    for (uint32 core = 0; core < 9; ++core) {
        // Each core takes five words from word 25 on: the type, then max, min, ave and now. Core 2
        // thus starts at word 35.
        const uint32 at = 25 + 5 * core;
        (void)record.setWord(at, core + 100);
        // The four figures are floats kept as raw bits in 32-bit words. Core 2 holds 2.25, 2.5,
        // 2.75 and 3.0; no figure occurs twice in the record, so a swapped column or core is
        // noticed.
        for (uint32 k = 1; k <= 4; ++k) (void)record.setWord(at + k, std::bit_cast<uint32>(float(core) + 0.25f * k));
    }
    std::string want = "[KESTREL Player] status: 65, fsHz: 48000, xrunCount: 2, xrunCount2: 5\n";
    for (uint32 core = 0; core < 8; ++core) {
        auto f = [&](uint32 k) { return PDB::convHVariantToString(HVariant(float(core) + 0.25f * k)); };
        char line[200];
        snprintf(line, sizeof line, "core: %u, type: %u, max: %s, min: %s, ave: %s, now: %s\n", core, core + 100,
                 f(1).c_str(), f(2).c_str(), f(3).c_str(), f(4).c_str());
        want += line;
    }
    // pstat ends with the failure line even after a complete listing, and the test holds it to
    // that.
    EXPECT_EQ(run("/Component pstat"), want + errorLine("Component", kFail) + "Top>");
    for (uint32 i = 0; i < KESTREL::PlayerStatusDB::kWordCount; ++i) (void)record.setWord(i, saved[i]);
}

// Both spellings of the help command must give the same text, compared in full with the stored
// one.
TEST_F(ComponentModule, Help) {
    EXPECT_EQ(run("/Component help"), dbgc_test::golden("component_help.txt") + "Top>");
    EXPECT_EQ(run("/Component ?"), dbgc_test::golden("component_help.txt") + "Top>");
}

}  // namespace
