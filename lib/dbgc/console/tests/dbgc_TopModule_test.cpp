// The Top module: requests to recording threads, help, versions, shutdown.
#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <string>
#include <vector>

#include "dbgc_DebugModules.h"
#include "dbgc_console_test_env.h"
#include "info_BasaltProductInfo.h"
#include "tms_TestThread.h"

namespace {

using DBGC::DebugConsole;
using dbgc_test::feed;
using dbgc_test::ScriptedChannel;
using tms_test::TestThread;
using tms_test::eventually;

typedef std::map<std::string, std::string> Items;  // every item of a message as text

// Turns the items into a map, so the order in which they were added does not matter when messages
// are compared. A value without a text form becomes a marker, because a std::string must not be
// built from a null pointer; the marker then fails the comparison.
Items itemsOf(const TMS::AbstractMessage& m) {
    Items out;
    for (const auto& kv : m.arguments()) {
        const char* text = kv.second.toString();
        out[kv.first] = text != nullptr ? text : "(not a text)";
    }
    return out;
}

// "System" counts its releases instead of ending anything.
class FakeSystem : public TestThread {
public:
    // Hides the real release and leaves the task running. TearDown therefore has to end it through
    // the base class.
    uint32 release() override {
        ++releases;
        return 0;
    }
    std::atomic<int> releases{0};
};

// A receiver whose queue refuses every request of another thread. System messages pass: release()
// sends its request the same way, and a refused release would leave the task running while the
// object is destroyed.
class Refusing : public TestThread {
public:
    uint32 sendMessageWithWaiting(const TMS::AbstractMessage& m) override {
        if (m.messageType() == TMS::MESSAGE_USER) return 0x80000081u;
        return TestThread::sendMessageWithWaiting(m);
    }
};

// Gives each test a console on a scripted channel with the real module table. The receiving
// threads are members but stay uninitialised until startAll(), so a test can also run without any
// receiver.
class TopModule : public tms_test::ThreadFixture {
protected:
    // The base fixture is set up first, and TearDown undoes the steps in the reverse order.
    void SetUp() override {
        tms_test::ThreadFixture::SetUp();
        ASSERT_EQ(console.initialize(owner, channel, DBGC::gDebugModuleTable, DBGC::getDebugModuleTableSize()), 0u);
    }
    // A task id of 0xFFFF marks a thread without a task, so tests that never called startAll()
    // release nothing here. The qualified call skips virtual dispatch; a plain release() on the
    // system member would only raise its counter and leave the task alive.
    void TearDown() override {
        // Before the repository goes; "System" is released for real, not counted.
        for (TMS::AbstractThread* t : {(TMS::AbstractThread*)&deviceControl, (TMS::AbstractThread*)&sync,
                                       (TMS::AbstractThread*)&system})
            if (t->taskId() != 0xFFFF) (void)t->TMS::AbstractThread::release();
        tms_test::ThreadFixture::TearDown();
    }
    // The names matter: the module finds its receivers by them.
    void startAll() {
        init(deviceControl, "DeviceControl");
        init(sync, "Sync");
        init(system, "System");
        for (TMS::AbstractThread* t : {(TMS::AbstractThread*)&deviceControl, (TMS::AbstractThread*)&sync,
                                       (TMS::AbstractThread*)&system})
            ASSERT_EQ(t->start(TMS::AbstractMessage::getNullDataMap()), 0u);
    }
    // What the line printed after its echo, prompt included.
    std::string run(const std::string& line) {
        // The carriage return stands for the Enter key. The channel echoes the line with "\r\n",
        // which is checked and cut off: for "sync" the first six characters go and "Top>" remains.
        std::string out = feed(console, channel, line + "\r");
        const std::string echo = line + "\r\n";
        EXPECT_EQ(out.substr(0, echo.size()), echo);
        return out.substr(echo.size());
    }

    // Members are destroyed in reverse order, so the console goes before the owner and the channel
    // it was initialised with.
    dbgc_test::CountingOwner owner;
    ScriptedChannel channel;
    DebugConsole console;
    TestThread deviceControl, sync;
    FakeSystem system;
};

// Types each command and compares the one message it should cause. Commands that lack a required
// argument, and unknown words, must send nothing and still print no error.
TEST_F(TopModule, CommandsBecomeMessages) {
    startAll();
    struct Case {
        const char* line;
        TestThread* target;  // null: nothing is sent anywhere
        Items items;
    };
    // sync reads leading decimal digits: "12x" is nonzero and means ServerToClient, while "abc"
    // and "x1" count as 0 and mean ClientToServer. init compares the text instead, so "0" gives
    // InitAll but "00" an empty Reason. save adds a Category item once a file name is given, empty
    // if none was typed. An argument after connect changes nothing.
    const Case cases[] = {
        {"connect", &sync, {{"CommandName", "Connect"}, {"OwnIP", "192.0.2.1"}, {"TargetIP", "192.0.2.2"}}},
        {"connect 1.2.3.4", &sync, {{"CommandName", "Connect"}, {"OwnIP", "192.0.2.1"}, {"TargetIP", "192.0.2.2"}}},
        {"checkpin 1234", &sync, {{"CommandName", "CheckAdminPIN"}, {"InputPIN", "1234"}}},
        {"checkpin", nullptr, {}},
        {"sync 1",
         &deviceControl,
         {{"CommandName", "Synchronize"}, {"SyncDirection", "ServerToClient"}, {"Reason", "Sync"}, {"InputPIN", ""}}},
        {"SYNC 12x pin",
         &deviceControl,
         {{"CommandName", "Synchronize"}, {"SyncDirection", "ServerToClient"}, {"Reason", "Sync"}, {"InputPIN", "pin"}}},
        {"sync abc p",
         &deviceControl,
         {{"CommandName", "Synchronize"}, {"SyncDirection", "ClientToServer"}, {"Reason", "Sync"}, {"InputPIN", "p"}}},
        {"sync x1",
         &deviceControl,
         {{"CommandName", "Synchronize"}, {"SyncDirection", "ClientToServer"}, {"Reason", "Sync"}, {"InputPIN", ""}}},
        {"sync", nullptr, {}},
        {"syncforcely 0 p",
         &deviceControl,
         {{"CommandName", "Synchronize"},
          {"SyncDirection", "ClientToServer"},
          {"Reason", "SyncForcely"},
          {"InputPIN", "p"}}},
        {"syncforcely", nullptr, {}},
        {"init 0 p", &deviceControl, {{"CommandName", "Initialize"}, {"Reason", "InitAll"}, {"InputPIN", "p"}}},
        {"init 1", &deviceControl, {{"CommandName", "Initialize"}, {"Reason", "InitCurrent"}, {"InputPIN", ""}}},
        {"init 2 p", &deviceControl, {{"CommandName", "Initialize"}, {"Reason", "InitSystem"}, {"InputPIN", "p"}}},
        {"init 3 p", &deviceControl, {{"CommandName", "Initialize"}, {"Reason", "InitSetting"}, {"InputPIN", "p"}}},
        {"init 4 pin", &deviceControl, {{"CommandName", "Initialize"}, {"Reason", ""}, {"InputPIN", "pin"}}},
        {"init 00 p", &deviceControl, {{"CommandName", "Initialize"}, {"Reason", ""}, {"InputPIN", "p"}}},
        {"init", nullptr, {}},
        {"eraseconfig", &deviceControl, {{"CommandName", "EraseConfig"}, {"InputPIN", ""}}},
        {"eraseconfig 77", &deviceControl, {{"CommandName", "EraseConfig"}, {"InputPIN", "77"}}},
        {"load f.vvp pin",
         &deviceControl,
         {{"CommandName", "LoadProject"}, {"Path", "."}, {"FileName", "f.vvp"}, {"InputPIN", "pin"}}},
        {"load f", &deviceControl, {{"CommandName", "LoadProject"}, {"Path", "."}, {"FileName", "f"}, {"InputPIN", ""}}},
        {"load", nullptr, {}},
        {"save", &deviceControl, {{"CommandName", "SaveProject"}, {"Path", "."}, {"FileName", ""}}},
        {"save a", &deviceControl, {{"CommandName", "SaveProject"}, {"Path", "."}, {"FileName", "a"}, {"Category", ""}}},
        {"save a b",
         &deviceControl,
         {{"CommandName", "SaveProject"}, {"Path", "."}, {"FileName", "a"}, {"Category", "b"}}},
        {"disconnect x", &sync, {{"CommandName", "Disconnect"}}},
        {"foo", nullptr, {}},
        {"/Top sync 1 q",
         &deviceControl,
         {{"CommandName", "Synchronize"}, {"SyncDirection", "ServerToClient"}, {"Reason", "Sync"}, {"InputPIN", "q"}}},
    };
    for (const Case& c : cases) {
        deviceControl.clearReceived();
        sync.clearReceived();
        // Nothing is printed and no answer is awaited.
        EXPECT_EQ(run(c.line), "Top>") << c.line;
        if (c.target != nullptr) {
            ASSERT_TRUE(eventually([&] { return !c.target->received().empty(); })) << c.line;
            const auto got = c.target->received();
            ASSERT_EQ(got.size(), 1u) << c.line;
            EXPECT_EQ(got[0].messageType(), TMS::MESSAGE_USER) << c.line;
            EXPECT_EQ(got[0].messageId(), 0u) << c.line;
            EXPECT_EQ(itemsOf(got[0]), c.items) << c.line;
        }
        // The other receiver got nothing (checked after the target's message has arrived).
        TestThread* other[] = {&deviceControl, &sync};
        for (TestThread* t : other) {
            if (t != c.target) {
                EXPECT_TRUE(t->received().empty()) << c.line << " at " << t->name();
            }
        }
    }
    // Checked once for the whole table: none of these commands may release "System".
    EXPECT_EQ(system.releases.load(), 0);
}

// startAll() is not called, so at first no receiver exists at all. The second half then puts a
// refusing thread in place to show how a failed send is reported.
TEST_F(TopModule, MissingOrRefusingTargetsAndNoCommand) {
    // No thread of that name: the null thread takes the message and answers 0.
    EXPECT_EQ(run("checkpin 1"), "Top>");
    EXPECT_EQ(run("sync 1"), "Top>");
    // The line "/Top" alone gives the handler no tokens.
    EXPECT_EQ(run("/Top"), "Error: Module=Top, ResultCode=-2147483648(0x80000000)\nTop>");
    // The same call without the console confirms that the failure comes from the handler itself.
    EXPECT_EQ(DBGC::dbgTopModule(console, 0, nullptr), 0x80000000u);

    // Takes the name "Sync", which is free because the fixture's own thread was not initialised.
    Refusing refusing;
    init(refusing, "Sync");
    // The code of the refused send reaches the error line unchanged, printed as a signed number
    // and in hexadecimal: 0x80000081 is -2147483648 + 129 = -2147483519.
    EXPECT_EQ(run("disconnect"), "Error: Module=Top, ResultCode=-2147483519(0x80000081)\nTop>");
    // Its task ends before the object starts to go.
    EXPECT_EQ(refusing.release(), 0u);
    EXPECT_EQ(refusing.taskId(), 0xFFFF);
}

// The text is compared character by character, including the blanks before the line ends, so a
// change to the common commands or the module list has to be repeated here.
TEST_F(TopModule, HelpListsEveryModule) {
    const std::string help =
        "Top Command help -----------------\n"
        "＜共通コマンドヘルプ＞\n"
        "?                   :ヘルプファイル表示 \n"
        "moduleName          :サブモジュールに移動 \n"
        "/moduleName ...     :コマンドの絶対パス指定 \n"
        "..                  :標準モジュールに戻る \n"
        "log                 :デバッグ出力制御 \n"
        "logm                :デバッグ出力一括制御 \n"
        "; or : or #         :コメント（これより右側は実行しない） \n"
        "version             :バージョン情報表示 \n"
        "shutdown            :システム終了 \n"
        "\n"
        "＜モジュール一覧＞\n"
        "Top         基本コマンド\n"
        "Thread      Threadコマンド\n"
        "Component   Componentコマンド\n"
        "PDB         PDBコマンド\n"
        "PrmSet      ParameterSetコマンド\n"
        "SDPlay      SDPlayコマンド\n"
        "\n";
    EXPECT_EQ(run("help"), help + "Top>");
    EXPECT_EQ(run("?"), help + "Top>");
    // The command word ignores case, and further tokens have no effect.
    EXPECT_EQ(run("HELP me"), help + "Top>");
}

// Builds the expected table from the product information, so the test fixes the labels, their
// order and the layout rather than the version texts.
TEST_F(TopModule, VersionTable) {
    BASALT::BasaltProductInfo& info = BASALT::BasaltProductInfo::getInstance();
    // Labels are padded to eight characters, and the numbers are cast to VersionKind. They are not
    // consecutive: 1, 6, 8 and 11 have no row in the table.
    const std::pair<const char*, uint32> kinds[] = {{"Main    ", 0}, {"Player  ", 2}, {"DSP     ", 3},
                                                    {"Sub 1   ", 4}, {"Sub 2   ", 5}, {"Sub 3   ", 7},
                                                    {"Sub 4   ", 9}, {"FPGA    ", 10}, {"BIOS    ", 12}};
    std::string want;
    for (const auto& k : kinds) {
        std::string text;
        (void)info.versionString((BASALT::BasaltVersionInfo::VersionKind)k.second, text);
        want += std::string(k.first) + ": " + text + "\n";
    }
    // The index starts at 0 but the label at 1, so index 0 prints as "Dante 1".
    for (uint32 i = 0; i < 3; ++i) {
        want += "Dante " + std::to_string(i + 1) + " : " +
                info.versionDante((BASALT::BasaltVersionInfo::VersionDanteKind)i) + "\n";
    }
    // One row is fixed as a literal, because a version source that returned empty texts would
    // otherwise agree with itself. It has to follow when the main version changes.
    EXPECT_EQ(want.substr(0, 16), "Main    : R0.58\n");
    EXPECT_EQ(run("VERSION"), want + "Top>");
    EXPECT_EQ(run("version extra"), want + "Top>");
}

// The fake "System" counts the release, so the command can run without ending the test's threads.
TEST_F(TopModule, ShutdownReleasesSystemOnce) {
    startAll();
    EXPECT_EQ(run("shutdown"), "Top>");
    // Read without waiting, so the release must have happened before the prompt was printed.
    EXPECT_EQ(system.releases.load(), 1);
    EXPECT_TRUE(deviceControl.received().empty());
    EXPECT_TRUE(sync.received().empty());
}

}  // namespace
