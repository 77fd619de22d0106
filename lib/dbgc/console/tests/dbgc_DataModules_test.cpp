// The PDB, PrmSet and SDPlay modules: paths into any database, parameter sets through the facade
// (posted to "DeviceControl" from the console), the song player and its settings.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>

#include "dbgc_ModuleFixture.h"
#include "hlib_TestFolder.h"
#include "info_BasaltProductInfo.h"
#include "prmset_ParameterSetFacade.h"

namespace {

using dbgc_test::errorLine;
using dbgc_test::Items;
using dbgc_test::itemsOf;
using dbgc_test::kComponentDB;
using dbgc_test::kLocalSetupDB;
using dbgc_test::kSetupDB;
using dbgc_test::ModuleFixture;
using tms_test::eventually;
using tms_test::TestThread;

// The top bit marks a failure. Masking a result with it accepts zero and any other code without
// that bit, so a write that succeeds with a non-zero code still passes. The same value is also the
// exact code expected in many error lines.
const uint32 kFail = 0x80000000u;

// The prompt "Top>" ends without a newline and is not counted, so an error line followed by the
// prompt makes one line.
size_t lines(const std::string& text) { return static_cast<size_t>(std::count(text.begin(), text.end(), '\n')); }

class PDBModule : public ModuleFixture {};

TEST_F(PDBModule, ReadsByPath) {
    // The values are written straight into the databases, so this test depends on the reading
    // command alone and not on "set".
    const PDB::AddressId level = address(kComponentDB, 1, "Level");
    ASSERT_EQ(component().setFloat(level, 1, 0, 1.5f, 255) & kFail, 0u);
    const unsigned char data[4] = {0x0A, 0xFF, 0x00, 0x10};
    ASSERT_EQ(component().setBinary(address(kComponentDB, 1, "Data"), 0, 0, data, 4, 255) & kFail, 0u);
    ASSERT_EQ(component().setSInt32(address(kComponentDB, 1, "Offset"), 0, 0, -7, 255) & kFail, 0u);
    ASSERT_EQ(db(kSetupDB).setString(address(kSetupDB, 0, "SDPlay/Path"), 3, 0, "a/b.mp3", 255) & kFail, 0u);
    struct Case {
        const char* line;
        std::string out;
    };
    // The cases cover one value of each kind: float, binary, signed, unsigned and string. Gain is
    // not written here and is expected to read 0, and the upper-case GET shows that the command
    // name ignores case. The address index of SDPlay/Path is asked from the database, since it
    // depends on that database's layout.
    const Case cases[] = {
        {"get Component/1/Level 1 0",
         "get component value: UniqID:1 ComponentIdx:0 AddressIdx:0 x:1 y:0 value:[1.500000]\n"},
        {"get Component/1/Data 0 0",
         "get component value: UniqID:1 ComponentIdx:0 AddressIdx:2 x:0 y:0 value:[0AFF0010]\n"},
        {"get Component/1/Offset 0 0",
         "get component value: UniqID:1 ComponentIdx:0 AddressIdx:4 x:0 y:0 value:[-7]\n"},
        {"GET Component/1/Gain 0 0", "get component value: UniqID:1 ComponentIdx:0 AddressIdx:1 x:0 y:0 value:[0]\n"},
        {"get Setup/0/SDPlay/Path 3 0",
         "get component value: UniqID:0 ComponentIdx:0 AddressIdx:" +
             std::to_string(address(kSetupDB, 0, "SDPlay/Path").addressIndex()) + " x:3 y:0 value:[a/b.mp3]\n"},
    };
    for (const Case& c : cases) EXPECT_EQ(run(std::string("/PDB ") + c.line), c.out + "Top>") << c.line;

    // Unknown databases, paths without a slash, positions out of range: the failure alone.
    for (const char* line : {"get Nobody/1/Level 0 0", "get Level 0 0", "get Component/1/Nope 0 0",
                             "get Component/1/Level 5 0", "get Component/1/Level 0"}) {
        const std::string out = run(std::string("/PDB ") + line);
        // rfind with position 0 matches only at the start, which makes it a prefix test. The
        // result code after the prefix is left open here.
        EXPECT_EQ(out.rfind("Error: Module=PDB, ResultCode=", 0), 0u) << line << ": " << out;
        // A single line proves that no value line came out along with the error.
        EXPECT_EQ(lines(out), 1u) << line;
    }
}

TEST_F(PDBModule, WritesByPath) {
    // The echo repeats the typed text, 2.75, where "get" would print 2.750000. The stored value
    // therefore has to be checked separately.
    EXPECT_EQ(run("/PDB set Component/1/Level 0 0 2.75"),
              "set component value: UniqID:1 ComponentIdx:0 AddressIdx:0 x:0 y:0 value:[2.75]\nTop>");
    EXPECT_FLOAT_EQ(value(kComponentDB, 1, "Level").toFloat(), 2.75f);
    // Each token is one byte in hex, and a single digit is enough: 01, 2 and ff are stored as 01
    // 02 FF. The fourth byte was not given and reads 00. The echo shows only the first token.
    EXPECT_EQ(run("/PDB set Component/1/Data 0 0 01 2 ff"),
              "set component value: UniqID:1 ComponentIdx:0 AddressIdx:2 x:0 y:0 value:[01]\nTop>");
    EXPECT_EQ(bytes(value(kComponentDB, 1, "Data")), "0102FF00");
    EXPECT_EQ(run("/PDB set Component/1/On 0 0 3"),
              "set component value: UniqID:1 ComponentIdx:0 AddressIdx:5 x:0 y:0 value:[3]\nTop>");
    // The database keeps 1 for the typed 3, while the echo above still says 3: the echo is the
    // input, not the value read back.
    EXPECT_EQ(value(kComponentDB, 1, "On").toUInt32(), 1u);
    // Four tokens: nothing written or printed.
    EXPECT_EQ(run("/PDB set Component/1/Gain 0 0"), errorLine("PDB", kFail) + "Top>");
    EXPECT_EQ(value(kComponentDB, 1, "Gain").toUInt32(), 0u);
    // A refused write echoes and reports the database's failure.
    const std::string refused = run("/PDB set Component/1/Gain 0 0 101");
    // Only the start is compared, since the result code that follows comes from the database.
    EXPECT_EQ(refused.rfind("set component value: UniqID:1 ComponentIdx:0 AddressIdx:1 x:0 y:0 value:[101]\n", 0), 0u);
    const std::string unknown = run("/PDB set Nobody/1/Gain 0 0 1");
    // The error is searched for anywhere in the output, so this check allows an echo before it.
    EXPECT_NE(unknown.find("Error: Module=PDB"), std::string::npos);
}

TEST_F(PDBModule, StoredPinsPrintMasked) {
    // The remaining twelve bytes are zero. The mask has eight stars both for this 16-byte value
    // and for the four characters below, so it does not give away the length.
    const unsigned char pin[16] = {0xDE, 0xAD, 0xBE, 0xEF};
    ASSERT_EQ(db(kLocalSetupDB).setBinary(address(kLocalSetupDB, 0, "AdminPin"), 0, 0, pin, 16, 255) & kFail, 0u);
    EXPECT_EQ(run("/PDB get DLocalSetup/0/AdminPin 0 0"),
              "get component value: UniqID:0 ComponentIdx:0 AddressIdx:0 x:0 y:0 value:[********]\nTop>");
    // The outputs of the write and the read are joined, so one search shows that neither of them
    // contains the PIN.
    const std::string set = run("/PDB set Component/1/Network/Security/PIN 0 0 4321") +
                            run("/PDB get Component/1/Network/Security/PIN 0 0");
    // Masking affects the printing alone: the database holds the typed text.
    EXPECT_EQ(value(kComponentDB, 1, "Network/Security/PIN").toStdString(), "4321");
    EXPECT_EQ(set.find("4321"), std::string::npos) << set;
    EXPECT_EQ(lines(set), 2u);
    // A mask directly before a prompt that is followed by the "get" output shows that the echo of
    // the write is masked too.
    EXPECT_NE(set.find("value:[********]\nTop>get component value"), std::string::npos) << set;
}

TEST_F(PDBModule, ShowPrintsTheDescriptions) {
    std::string want;
    // The path names Level, yet the expected text joins the descriptions of every address of
    // component 0, the one with unique id 1. For an unknown database the command prints nothing
    // and reports no error.
    for (uint32 a = 0; a < component().addressNum(0); ++a) want += component().paramInfo(0, a).debugOutput();
    EXPECT_EQ(run("/PDB show Component/1/Level"), want + "Top>");
    EXPECT_EQ(run("/PDB show Nobody/1/Level"), "Top>");
}

TEST_F(PDBModule, RequestsToDeviceControl) {
    startThreads();
    struct Case {
        const char* line;
        Items items;
    };
    // The order of the arguments matters: "add 5 Eq 1 2 3" has to arrive as Version 1, NumX 2 and
    // NumY 3. The expected values carry marks such as u5 or 'Eq', as itemsOf renders them.
    const Case cases[] = {
        {"save x", {{"CommandName", "'SaveProject'"}, {"Path", "'.'"}, {"FileName", "'x'"}}},
        {"load x", {{"CommandName", "'LoadProject'"}, {"Path", "'.'"}, {"FileName", "'x'"}}},
        {"add 5 Eq 1 2 3",
         {{"CommandName", "'AddComponent'"}, {"UniqId", "u5"}, {"ComponentName", "'Eq'"}, {"Version", "u1"},
          {"NumX", "u2"}, {"NumY", "u3"}}},
        {"del 5", {{"CommandName", "'DelComponent'"}, {"UniqId", "u5"}}},
    };
    for (const Case& c : cases) {
        // Clearing before each line makes the count of one below refer to this line alone.
        deviceControl.clearReceived();
        EXPECT_EQ(run(std::string("/PDB ") + c.line), "Top>") << c.line;
        // The prompt can return before the other thread has taken the message, so the test has to
        // wait. The ASSERT also protects the access to element 0 that follows.
        ASSERT_TRUE(eventually([&] { return deviceControl.received().size() == 1; })) << c.line;
        EXPECT_EQ(itemsOf(deviceControl.received()[0]), c.items) << c.line;
    }
    deviceControl.clearReceived();
    for (const char* line : {"save", "load", "add 5 Eq 1 2", "del", "add2 1 a 1 1 1", "del2 1", "get", "set a 0 0",
                             "show"}) {
        // These lines are turned down by the module itself, hence the exact code. For example,
        // "add 5 Eq 1 2" lacks the last size and "set a 0 0" has no value.
        EXPECT_EQ(run(std::string("/PDB ") + line), errorLine("PDB", kFail) + "Top>") << line;
    }
    EXPECT_TRUE(deviceControl.received().empty());
    EXPECT_EQ(run("/PDB help"), dbgc_test::golden("pdb_help.txt") + "Top>");
}

// Parameter sets exist on "DeviceControl"; from the console the facade posts its changes there.
class PrmSetModule : public ModuleFixture {
protected:
    // The order matters: onDC runs its function on the deviceControl thread, so the threads are
    // started first, and the two fresh folders must exist before the facade receives their paths.
    // Inside the lambda EXPECT is used because an ASSERT would leave only the lambda, not SetUp.
    void SetUp() override {
        ModuleFixture::SetUp();
        ASSERT_EQ(BASALT::BasaltProductInfo::getInstance().setProductType(BASALT::PRODUCT_KRVA, false), 0u);
        startThreads();
        m_sets = m_folder.fresh("sets_");
        m_snaps = m_folder.fresh("snaps_");
        onDC([&] { EXPECT_EQ(facade().initialize(m_sets.c_str(), m_snaps.c_str(), nullptr), 0u); });
    }
    void TearDown() override {
        // The facade is finalized on the thread that initialized it, and before the base class
        // tears down what onDC needs.
        onDC([&] { (void)facade().finalize(); });
        ModuleFixture::TearDown();
    }
    static PRMSET::ParameterSetFacade& facade() { return PRMSET::ParameterSetFacade::getInstance(); }
    // Callers capture by reference and use the outcome on the next line, so they rely on fn having
    // finished when this returns.
    void onDC(const std::function<void()>& fn) { deviceControl.runOnThread(fn); }
    // Builds a set directly on the deviceControl thread, without a console command. It gets the
    // title "Made", component 201 and snapshot 1 named "one", which the information tests look
    // for. The set is looked up by id again for each step, and the handle returned comes from a
    // last lookup.
    PRMSET::ParameterSetHandle makeSet(uint32 id) {
        onDC([&] {
            EXPECT_EQ(facade().createParameterSet(id, "Made", 255), 0u);
            EXPECT_EQ(facade().addComponent(facade().find(id), PDB::UniqId(201), 255) & kFail, 0u);
            EXPECT_EQ(facade().storeSnapshot(facade().find(id), 1, "one", 255) & kFail, 0u);
        });
        return facade().find(id);
    }
    // The one message the line posted to "DeviceControl".
    Items posted(const std::string& line, const std::string& out = "Top>") {
        deviceControl.clearReceived();
        EXPECT_EQ(run(line), out) << line;
        EXPECT_TRUE(eventually([&] { return !deviceControl.received().empty(); })) << line;
        // One copy of the list serves both the count and the returned items. The expectations
        // above do not stop the function, so an empty list is possible here and is returned as
        // empty Items.
        const auto got = deviceControl.received();
        EXPECT_EQ(got.size(), 1u) << line;
        return got.empty() ? Items() : itemsOf(got[0]);
    }

    hlib_test::TestFolder m_folder{"/tmp/console_prmset_XXXXXX"};
    std::string m_sets, m_snaps;
};

TEST_F(PrmSetModule, ChangesArePostedToDeviceControl) {
    // Without arguments the command fills in id 50000, a default name and factor 0.
    EXPECT_EQ(posted("/PrmSet ps_cre"),
              (Items{{"CommandName", "'addParameterSet'"}, {"Id", "u50000"}, {"Name", "'ParameterSetTitle'"},
                     {"Factor", "s0"}}));
    // The test's deviceControl records the message but creates no set, so the set must still be
    // missing. This is why the following lines need one made by makeSet.
    EXPECT_FALSE(facade().find(50000).isValid());
    const PRMSET::ParameterSetHandle set = makeSet(50000);
    ASSERT_TRUE(set.isValid());
    const std::string handle = "b" + set.uuidString();
    // Only the set and the component are typed: the address Level and the position 0, 0 are
    // defaults.
    EXPECT_EQ(posted("/PrmSet ps_add_param 50000 201"),
              (Items{{"CommandName", "'editParameterSet'"}, {"Handle", handle}, {"Operation", "'Add'"},
                     {"Type", "'Parameter'"}, {"UniqId", "u201"}, {"Address", "'Level'"}, {"X", "u0"}, {"Y", "u0"},
                     {"Factor", "s0"}}));
    // The duplicate takes its snapshots along unless told otherwise, hence WithSnapshot 1.
    EXPECT_EQ(posted("/PrmSet ps_dup 50000 50002"),
              (Items{{"CommandName", "'duplicateParameterSet'"}, {"SrcHandle", handle}, {"Id", "u50002"},
                     {"Name", "'DuplicateParamSet'"}, {"WithSnapshot", "s1"}, {"Factor", "s0"}}));
    EXPECT_EQ(posted("/PrmSet ps_update_info").at("CommandName"), "'updateParameterSetInfo'");
}

TEST_F(PrmSetModule, UnknownSetsAndDirectWrites) {
    // These lines run before a set exists. The order is essential, since ps_info without arguments
    // succeeds once set 50000 has been made, as InformationRecords shows.
    for (const char* line : {"ps_info", "ps_del 50000", "ps_add_dev", "ss_info 1 1", "ss_store 7", "prmset_x",
                             "test_is_protect"}) {
        EXPECT_EQ(run(std::string("/PrmSet ") + line), errorLine("PrmSet", kFail) + "Top>") << line;
    }
    const PRMSET::ParameterSetHandle set = makeSet(50000);
    // Information writes go to the set's record directly.
    EXPECT_EQ(run("/PrmSet ps_set_str 50000 Info/Comment hello"), "Top>");
    // The command is given without arguments, and Info/Protect of set 50000 is expected to read 1
    // afterwards.
    EXPECT_EQ(run("/PrmSet ps_set"), "Top>");
    const PDB::IParameterDB& info = facade().parameterSetInfo(set);
    HVariant v;
    (void)info.getVariant(v, info.getAddressId(PDB::UniqId(0), "Info/Comment"), 0, 0, nullptr, 0);
    EXPECT_EQ(v.toStdString(), "hello");
    (void)info.getVariant(v, info.getAddressId(PDB::UniqId(0), "Info/Protect"), 0, 0, nullptr, 0);
    EXPECT_EQ(v.toUInt32(), 1u);
    // The command prints its line of values and still ends with the failure, so both parts are
    // expected.
    EXPECT_EQ(run("/PrmSet test_is_protect 50000 1"), "1, 0\n" + errorLine("PrmSet", kFail) + "Top>");
}

TEST_F(PrmSetModule, InformationRecords) {
    const PRMSET::ParameterSetHandle set = makeSet(50000);
    // No id is given, and the record of set 50000 is printed, as the Info/Id line confirms.
    const std::string setInfo = run("/PrmSet ps_info");
    // The names are padded to a fixed width, 22 characters here and 26 in the snapshot record, so
    // the searched texts must keep their spaces exactly.
    EXPECT_EQ(lines(setInfo), 18u) << setInfo;
    EXPECT_EQ(setInfo.rfind("[Info/ProductName      ] ", 0), 0u) << setInfo;
    EXPECT_NE(setInfo.find("[Info/Uuid             ] " + set.uuidString() + "\n"), std::string::npos) << setInfo;
    EXPECT_NE(setInfo.find("[Info/Id               ] 50000\n"), std::string::npos) << setInfo;
    EXPECT_NE(setInfo.find("[Info/Title            ] Made\n"), std::string::npos) << setInfo;
    const std::string snapshot = run("/PrmSet ss_info 50000 1");
    EXPECT_EQ(lines(snapshot), 19u) << snapshot;
    EXPECT_NE(snapshot.find("[Info/Title                ] one\n"), std::string::npos) << snapshot;
    // An address with several positions prints them all on one line, here eight numbers.
    EXPECT_NE(snapshot.find("[LUXLibrary/Number         ] 0 0 0 0 0 0 0 0\n"), std::string::npos) << snapshot;
    // Only the label is checked, so the test does not fix the value of this entry.
    EXPECT_NE(snapshot.find("[ExternalEvent/EventNumber ] "), std::string::npos) << snapshot;
}

TEST_F(PrmSetModule, HelpExamplesAndDebugPrint) {
    EXPECT_EQ(run("/PrmSet help"), dbgc_test::golden("prmset_help.txt") + "Top>");
    EXPECT_EQ(run("/PrmSet example"), dbgc_test::golden("prmset_example.txt") + "Top>");
    EXPECT_EQ(run("/PrmSet info"), "\nTop>");
}

class SDPlayModule : public ModuleFixture {};

TEST_F(SDPlayModule, PlayerRequests) {
    TestThread player;
    // The player's requests are sent to a thread named "RecPlay", so a recording thread takes that
    // name for this test. It has to be started before the first command for the messages to reach
    // it.
    init(player, "RecPlay");
    ASSERT_EQ(player.start(TMS::AbstractMessage::getNullDataMap()), 0u);
    struct Case {
        const char* line;
        Items items;
    };
    // Without a song number "play" sends 0.
    const Case cases[] = {
        {"play", {{"CommandName", "'SetSDPlay'"}, {"Operation", "'Play'"}, {"Factor", "s255"}, {"SongNumber", "u0"}}},
        {"play 7", {{"CommandName", "'SetSDPlay'"}, {"Operation", "'Play'"}, {"Factor", "s255"}, {"SongNumber", "u7"}}},
        {"info", {{"CommandName", "'DebugSDPlay'"}, {"Operation", "'DebugPrint'"}}},
    };
    for (const Case& c : cases) {
        player.clearReceived();
        EXPECT_EQ(run(std::string("/SDPlay ") + c.line), "Top>") << c.line;
        ASSERT_TRUE(eventually([&] { return player.received().size() == 1; })) << c.line;
        EXPECT_EQ(itemsOf(player.received()[0]), c.items) << c.line;
    }
    (void)player.release();
    EXPECT_EQ(run("/SDPlay help"), dbgc_test::golden("sdplay_help.txt") + "Top>");
    EXPECT_EQ(run("/SDPlay nothing"), errorLine("SDPlay", kFail) + "Top>");
}

TEST_F(SDPlayModule, SampleSongListAndClear) {
    // The two values are picked to show in the listing: a negative level proves signed printing,
    // and 9 is a status without a name, printed as "9 (Unknown)". SongNumber is left at 0.
    ASSERT_EQ(component().setSInt32(address(kComponentDB, dbgc_test::kPlayerUid, "Level"), 0, 0, -3, 255) & kFail, 0u);
    ASSERT_EQ(component().setUInt32(address(kComponentDB, dbgc_test::kPlayerUid, "Status"), 0, 0, 9, 255) & kFail, 0u);
    EXPECT_EQ(run("/SDPlay pdb_sample"), "Top>");
    const std::string listing = run("/SDPlay pdb_info");
    // The text is compared character by character, so the spelling and the spacing here have to
    // match the module's output.
    const std::string head =
        "---- PDB Compoennt(61501)\nLevel             -3\nSongNumber        0\nStatus            9 (Unknown)\n"
        "---- PDB Setup\n                 Type    PlayMode  StopMode  Interval  Path\n";
    // ASSERT is needed because the next line cuts the text at head.size(), and substr throws when
    // the listing is shorter than that.
    ASSERT_EQ(listing.substr(0, head.size()), head);
    const std::string songs = listing.substr(head.size());
    EXPECT_EQ(lines(songs), 19u) << songs;
    EXPECT_NE(songs.find(" SongNumber  7 : Folder  Normal    Stop      15        dir1\n"), std::string::npos) << songs;
    EXPECT_NE(songs.find(" SongNumber 10 : Folder  Shuffle   Stop      0         dir3\n"), std::string::npos) << songs;
    EXPECT_NE(songs.find(" SongNumber 12 : Song    Normal    Stop      0         日本語/日本語.mp3\n"), std::string::npos);
    // An entry with a type but an empty path is still listed.
    EXPECT_NE(songs.find(" SongNumber 14 : Folder  Normal    Stop      0         \n"), std::string::npos) << songs;
    EXPECT_NE(songs.find(" SongNumber 21 : Song    Normal    Stop      0         2.mp3\n"), std::string::npos) << songs;
    // Songs 18 and 20 have no row although 21 does, so the listing skips numbers instead of
    // stopping at the first gap.
    EXPECT_EQ(songs.find(" SongNumber 18 "), std::string::npos);
    EXPECT_EQ(songs.find(" SongNumber 20 "), std::string::npos);

    EXPECT_EQ(run("/SDPlay pdb_clear"), "Top>");
    for (const char* a : {"SDPlay/Type", "SDPlay/Path", "SDPlay/PlayMode", "SDPlay/StopMode", "SDPlay/Interval"}) {
        for (unsigned x : {0u, 6u, 20u, 99u}) {
            // The expected value is the database's own default for each position, so the test
            // holds if a default changes. The positions sample both ends and two places between
            // them.
            HVariant def;
            (void)db(kSetupDB).getDefault(def, address(kSetupDB, 0, a), x, 0);
            EXPECT_TRUE(value(kSetupDB, 0, a, x) == def) << a << " " << x;
        }
    }
    // With the songs cleared only the prompt follows the head. Cutting at the old length works
    // because pdb_clear leaves the component's -3 and 9 alone, so the head is as long as before.
    EXPECT_EQ(run("/SDPlay pdb_info").substr(head.size()), "Top>");
}

TEST_F(SDPlayModule, PanelSwitches) {
    EXPECT_EQ(run("/SDPlay lux_sample"), "Top>");
    const std::string fail = errorLine("SDPlay", kFail);
    // The four rows are followed by the failure line, and the test expects both, before and after
    // lux_clear. Each song index belongs to a pair of switches, one to select and one to pause: 1,
    // 1, 2, 2.
    EXPECT_EQ(run("/SDPlay lux_info"),
              "---- PDB Setup\n    LUXSwitch/Function     LUXSwitch/SDPlay/Index\n"
              "0   SDPlay/SelectPlay      1\n1   SDPlay/Pause           1\n"
              "2   SDPlay/SelectPlay      2\n3   SDPlay/Pause           2\n" +
                  fail + "Top>");
    EXPECT_EQ(run("/SDPlay lux_clear"), "Top>");
    EXPECT_EQ(run("/SDPlay lux_info"),
              "---- PDB Setup\n    LUXSwitch/Function     LUXSwitch/SDPlay/Index\n"
              "0   Off                    0\n1   Off                    0\n"
              "2   Off                    0\n3   Off                    0\n" +
                  fail + "Top>");
}

// The commands belong to SDPlay, but they need an existing parameter set, so the test uses the
// PrmSet fixture.
TEST_F(PrmSetModule, PlayerTriggerOfASet) {
    const PRMSET::ParameterSetHandle set = makeSet(50000);
    deviceControl.clearReceived();
    EXPECT_EQ(run("/SDPlay prmset_setmode 50000 2"), "Top>");
    EXPECT_EQ(run("/SDPlay prmset_setnumber 50000 12"), "Top>");
    // The new values can be read at once, although deviceControl only records messages here. The
    // two commands therefore write to the record themselves.
    EXPECT_EQ(run("/SDPlay prmset_info 50000"), "SDPlay/TriggerMode : 2\nSDPlay/SongNumber  : 12\nTop>");
    // One message for each write and none for prmset_info. It carries the handle but no new value,
    // so it serves as a notice that the record changed.
    ASSERT_TRUE(eventually([&] { return deviceControl.received().size() == 2; }));
    EXPECT_EQ(itemsOf(deviceControl.received()[0]),
              (Items{{"CommandName", "'updateParameterSetInfo'"}, {"Handle", "b" + set.uuidString()}, {"Factor", "s0"}}));
    const std::string fail = errorLine("SDPlay", kFail) + "Top>";
    // The lines lack a value, name a set that was not made, or give no id. Unlike ps_info,
    // prmset_info has no default set.
    for (const char* line : {"prmset_setmode 50000", "prmset_setmode 50001 2", "prmset_info", "prmset_info 7",
                             "prmset_setnumber 50000"}) {
        EXPECT_EQ(run(std::string("/SDPlay ") + line), fail) << line;
    }
}

}  // namespace

namespace {

// No database is remembered between commands: a database destroyed between two lines is simply
// not found by the second (AddressSanitizer watches for a stale pointer).
TEST_F(PDBModule, DatabasesDestroyedBetweenCommands) {
    ASSERT_EQ(component().setFloat(address(kComponentDB, 1, "Level"), 0, 0, 0.5f, 255) & kFail, 0u);
    // Each module first uses the database successfully, which gives it the chance to keep a
    // pointer. Without these lines the test could not catch a remembered database.
    EXPECT_EQ(run("/Component get 1 Level 0 0").rfind("get component value", 0), 0u);
    EXPECT_EQ(run("/PDB get Component/1/Level 0 0").rfind("get component value", 0), 0u);
    EXPECT_EQ(run("/SDPlay lux_sample"), "Top>");
    ASSERT_EQ(PDB::destroyPDB(kComponentDB), 0u);
    for (const char* line : {"/Component get 1 Level 0 0", "/PDB get Component/1/Level 0 0"}) {
        const std::string out = run(line);
        EXPECT_NE(out.find("Error: Module="), std::string::npos) << line << ": " << out;
        // The error alone is not enough: no value line may appear either, since it could only come
        // from the destroyed database.
        EXPECT_EQ(out.find("get component value"), std::string::npos) << line;
    }
    // Showing a missing component prints nothing and is not an error, just as "/PDB show" does for
    // an unknown database.
    EXPECT_EQ(run("/Component show 1"), "Top>");
    // A write echoes and fails; the panel listing reads nothing.
    EXPECT_NE(run("/Component set 1 Level 0 0 1").find("Error: Module=Component"), std::string::npos);
    // The row for switch 0 is still printed, with a blank function name and index 0, although
    // lux_sample had stored index 1. A cleared switch would show "Off" instead.
    EXPECT_NE(run("/SDPlay lux_info").find("0                          0\n"), std::string::npos);
}

}  // namespace
