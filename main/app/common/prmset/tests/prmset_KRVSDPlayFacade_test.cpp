// The song-player facade: its requests as messages, the stepping between songs, the online route.
#include "prmset_KRVSDPlayFacade.h"

#include "hlib_TestHooks.h"
#include "info_BasaltProductInfo.h"
#include "pdb_ComponentInfo.h"
#include "pdb_ComponentInfoRepository.h"
#include "pdb_Mutex.h"
#include "pdb_ParameterDBCollection.h"
#include "tms_SystemInfo.h"
#include "oswrap.h"
#include "tms_TestThread.h"

#include <gtest/gtest.h>

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

using BASALT::KRVSDPlayFacade;

namespace {

// The kernel-object layer under the threads, once for the binary.
class KernelEnvironment : public ::testing::Environment {
public:
    // A fatal failure here makes GoogleTest skip the tests, so no test thread starts without the
    // kernel-object layer.
    void SetUp() override { ASSERT_EQ(oswrap_init(), 0u); }
    void TearDown() override { oswrap_exit(); }
};
// The variable exists for its initializer, which registers the environment before main runs;
// GoogleTest takes ownership and deletes it, so it must not be deleted here.
[[maybe_unused]] ::testing::Environment* const kEnv = ::testing::AddGlobalTestEnvironment(new KernelEnvironment);

constexpr uint32 kSetup = 2;
constexpr uint32 kComponent = 10;

// The message as one line: command, operation, factor and whichever of the two optional fields
// it carries, each with its type checked.
std::string describe(const TMS::AbstractMessage& m) {
    // A wrong type or message id becomes visible text in the line ("f=?", "song=?") rather than a
    // failure here, so the caller's string comparison fails and shows which field was wrong.
    std::string s = m.data("CommandName").toStdString() + " " + m.data("Operation").toStdString();
    const HVariant& factor = m.data("Factor");
    s += factor.getType() == HVariant::SINT ? " f=" + std::to_string(factor.toInt32()) : " f=?";
    // An absent field adds nothing, so a message without a song number reads differently from one
    // carrying song 0.
    if (m.hasTag("SongNumber")) {
        const HVariant& v = m.data("SongNumber");
        s += v.getType() == HVariant::UINT ? " song=" + std::to_string(v.toUInt32()) : " song=?";
    }
    if (m.hasTag("IsFource")) {
        const HVariant& v = m.data("IsFource");
        s += v.getType() == HVariant::UINT ? " forced=" + std::to_string(v.toUInt32()) : " forced=?";
    }
    if (m.messageType() != TMS::MESSAGE_USER || m.messageId() != 0) s += " (not a user message 0)";
    return s;
}

// Runs before every test, while TearDown does not unregister the types; the results of the
// repository calls are therefore discarded, and a repeated registration cannot fail a test.
void registerTypes() {
    PDB::ComponentInfo player;
    EXPECT_EQ(player.initialize("TestSongPlayer", 1, 1, 1, 1, 1, nullptr, nullptr, nullptr), 0u);
    const PDB::ParamAttr attr(PDB::ParamAttr::RECALLABLE, 0);
    EXPECT_EQ(player.addAddressUINT32("SongNumber", 1, 1, nullptr, nullptr, 0, 100, 1, 1, 1, 1, attr, nullptr,
                                      nullptr, nullptr),
              0u);
    EXPECT_EQ(player.addAddressUINT32("Status", 1, 1, nullptr, nullptr, 0, 3, 0, 0, 1, 1, attr, nullptr, nullptr,
                                      nullptr),
              0u);
    (void)PDB::getComponentInfoRepository().addComponentInfo(player);
    PDB::ComponentInfo setup;
    EXPECT_EQ(setup.initialize("TestSDSetup", 1, 1, 1, 1, 1, nullptr, nullptr, nullptr), 0u);
    // One entry for each of the 100 songs: setSongs writes x from 0 to 99.
    EXPECT_EQ(setup.addAddressUINT32("SDPlay/Type", 100, 1, nullptr, nullptr, 0, 2, 0, 0, 1, 1, attr, nullptr,
                                     nullptr, nullptr),
              0u);
    (void)PDB::getComponentInfoRepository().addComponentInfo(setup);
}

class PlayFacade : public tms_test::ThreadFixture {
protected:
    // The order matters: the directory must exist before setApplication writes into it, the types
    // must be registered before addComponent names them, and the databases must exist before
    // components are added.
    void SetUp() override {
        ThreadFixture::SetUp();
        hlib_test::resetHooks();
        // mkdtemp replaces the X characters in place, so this has to be a writable array and not a
        // pointer to a literal.
        char tmpl[] = "/tmp/prmset_play.XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        m_dir = tmpl;
        setApplication("");
        registerTypes();
        // Both databases share m_lock, a fixture member, which is destroyed after TearDown has
        // removed them.
        ASSERT_EQ(PDB::createPDB(kSetup, "Setup", &m_lock, 0), 0u);
        ASSERT_EQ(PDB::createPDB(kComponent, "Component", &m_lock, 0), 0u);
        // The setters and songNumber find their addresses through these ids, 0 for the setup and
        // 61501 for the player, so the values must agree.
        ASSERT_EQ(PDB::gPDBCollection[kSetup].addComponent(PDB::UniqId(0), "TestSDSetup", 1, 0, 0, 0), 0u);
        ASSERT_EQ(PDB::gPDBCollection[kComponent].addComponent(PDB::UniqId(61501), "TestSongPlayer", 1, 0, 0, 0),
                  0u);
        init(m_recPlay, "RecPlay");
        init(m_sync, "Sync");
    }
    void TearDown() override {
        (void)m_recPlay.release();
        (void)m_sync.release();
        (void)PDB::destroyPDB(kComponent);
        (void)PDB::destroyPDB(kSetup);
        (void)PDB::gPDBCollection.clear();
        // Resets the process-wide product information for whichever test follows; it writes a file
        // into m_dir, so it has to come before the directory is removed.
        setApplication("");
        std::error_code ec;
        std::filesystem::remove_all(m_dir, ec);
        ThreadFixture::TearDown();
    }

    // The process's product information, read from a settings file with this application type.
    void setApplication(const std::string& type) {
        {
            // The inner block closes the stream, which flushes the file before the product
            // information reads it; truncation drops the type written by an earlier call.
            std::ofstream f(m_dir + "/SystemSetting.ini", std::ios::trunc);
            f << "[ProductInfo]\nApplicationType=" << type << "\n";
        }
        BASALT::BasaltProductInfo& info = BASALT::BasaltProductInfo::getInstance();
        // The singleton outlives a test and a test may change the type several times, so when
        // initialize answers nonzero the file is read through load, which must succeed.
        if (info.initialize(m_dir.c_str()) != 0u) {
            ASSERT_EQ(info.load(m_dir.c_str()), 0u);
        }
    }
    // Hands the sync thread a system info holding this state; together with the application type
    // it decides the route in OnlineEditorSendsToSync.
    void setEditorState(uint32 state) {
        TMS::TMSMutex mutex("TestInfo");
        TMS::SystemInfo info;
        ASSERT_EQ(info.initialize(mutex), 0u);
        ASSERT_EQ(info.addParams(BASALT::gSysInfoNodeTable, 23), 0u);
        ASSERT_EQ(info.setParam("EditorState", 0, HVariant(state)), 0u);
        ASSERT_EQ(m_sync.setSystemInfo(info), 0u);
    }
    // Puts the player into a known state directly in the database, without the facade. Status is 0
    // for stopped, 1 playing, 2 recording and 3 paused. The factor 255 differs from the 33 used
    // for stepping, so a later write by the facade can be told apart.
    void setPlayer(uint32 song, uint32 status) {
        PDB::IParameterDB& db = PDB::gPDBCollection[kComponent];
        ASSERT_EQ(db.setUInt32(db.getAddressId(PDB::UniqId(61501), "SongNumber"), 0, 0, song, 255), 0u);
        ASSERT_EQ(db.setUInt32(db.getAddressId(PDB::UniqId(61501), "Status"), 0, 0, status, 255), 0u);
    }
    // Songs count from 1 and entries from 0, so {2, 5, 9} sets x = 1, 4 and 8 to 2, 1 and 1. Odd
    // and even songs get different nonzero types, so both values are exercised as present. A song
    // must lie in 1 to 100; 0 would wrap the unsigned index.
    void setSongs(const std::vector<uint32>& present) {
        PDB::IParameterDB& db = PDB::gPDBCollection[kSetup];
        PDB::AddressId id = db.getAddressId(PDB::UniqId(0), "SDPlay/Type");
        // Clearing accepts a nonzero answer as long as the top bit is clear, while the writes
        // below demand exactly 0.
        for (uint32 x = 0; x < 100; ++x) ASSERT_EQ(db.setUInt32(id, x, 0, 0, 255) & 0x80000000u, 0u);
        for (uint32 song : present) ASSERT_EQ(db.setUInt32(id, song - 1, 0, song % 2 ? 1 : 2, 255), 0u);
    }
    uint32 songNumber(uint8* factor = nullptr) const {
        PDB::IParameterDB& db = PDB::gPDBCollection[kComponent];
        return db.getUInt32(db.getAddressId(PDB::UniqId(61501), "SongNumber"), 0, 0, factor, 0, nullptr);
    }
    // What the thread received once as many messages as expected have come; the queue is FIFO and
    // the facade waits for the send, so earlier messages are always there first.
    static std::vector<std::string> got(tms_test::TestThread& t, size_t expected) {
        // Waits for at least the expected count but returns everything received, so a surplus
        // message fails the comparison. With 0 expected it does not wait. EXPECT is used because
        // ASSERT cannot return from a function with a result.
        EXPECT_TRUE(tms_test::eventually([&] { return t.received().size() >= expected; }));
        std::vector<std::string> out;
        for (const auto& m : t.received()) out.push_back(describe(m));
        t.clearReceived();
        return out;
    }

    std::string m_dir;
    PDB::ReadWriteMutex m_lock;
    tms_test::TestThread m_recPlay{20};
    tms_test::TestThread m_sync{20};
};

}  // namespace

TEST_F(PlayFacade, RequestsBecomeMessages) {
    KRVSDPlayFacade& f = KRVSDPlayFacade::getInstance();
    setPlayer(7, 0);
    struct Case {
        const char* name;
        std::function<uint32()> call;
        std::string message;
    };
    // The calls are stored and run in the loop below, one at a time, so that each message is
    // collected before the next request. Song 7, set above, is what play(0) must fill in.
    const Case cases[] = {
        {"play 0 takes the current song", [&] { return f.play(0, 17); }, "SetSDPlay Play f=17 song=7"},
        {"play 3 plays 3", [&] { return f.play(3, 255); }, "SetSDPlay Play f=255 song=3"},
        {"stop", [&] { return f.stop(false, 240); }, "SetSDPlay Stop f=240 forced=0"},
        {"forced stop", [&] { return f.stop(true, 1); }, "SetSDPlay Stop f=1 forced=1"},
        {"pause", [&] { return f.pause(9); }, "SetSDPlay Pause f=9"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.call(), 0u) << c.name;
        EXPECT_EQ(got(m_recPlay, 1), std::vector<std::string>{c.message}) << c.name;
    }
    EXPECT_FALSE(f.isOnlineClient());
    EXPECT_TRUE(m_sync.received().empty());
}

TEST_F(PlayFacade, StepsToThePresentSongsByStatus) {
    KRVSDPlayFacade& f = KRVSDPlayFacade::getInstance();
    setSongs({2, 5, 9});
    struct Case {
        const char* name;
        uint32 song;
        uint32 status;
        bool next;
        uint32 result;
        uint32 songAfter;
        std::vector<std::string> messages;
    };
    // With songs 2, 5 and 9 present, stepping skips the gaps: 5 goes to 9 or 2. Stopped, the
    // facade writes SongNumber itself. Playing, it sends Play and SongNumber stays, because the
    // test thread merely records the message. Recording, it sends a forced Stop with factor 255,
    // then writes the new number with factor 33.
    const Case cases[] = {
        {"stopped: next only becomes current", 5, 0, true, 0, 9, {}},
        {"stopped: previous", 5, 0, false, 0, 2, {}},
        {"no song after the last", 9, 0, true, 0x80000000u, 9, {}},
        {"no song before 1", 1, 0, false, 0x80000000u, 1, {}},
        {"song 0 has no predecessor", 0, 0, false, 0x80000000u, 0, {}},
        {"song 0 steps to the first", 0, 0, true, 0, 2, {}},
        {"below the first", 2, 0, false, 0x80000000u, 2, {}},
        {"playing: the next is played", 5, 1, true, 0, 5, {"SetSDPlay Play f=33 song=9"}},
        {"playing: the previous is played", 9, 1, false, 0, 9, {"SetSDPlay Play f=33 song=5"}},
        {"recording: stopped first", 2, 2, true, 0, 5, {"SetSDPlay Stop f=255 forced=1"}},
        {"paused: nothing", 5, 3, true, 0x80000000u, 5, {}},
        {"paused: nothing back", 5, 3, false, 0x80000000u, 5, {}},
    };
    for (const auto& c : cases) {
        setPlayer(c.song, c.status);
        uint32 r = c.next ? f.playNext(33) : f.playPrev(33);
        EXPECT_EQ(r, c.result) << c.name;
        uint8 factor = 0;
        EXPECT_EQ(songNumber(&factor), c.songAfter) << c.name;
        // An unchanged number still carries the 255 from setPlayer, so the facade's factor can be
        // checked only after a step that wrote.
        if (c.songAfter != c.song) {
            EXPECT_EQ(factor, 33) << c.name;
        }
        EXPECT_EQ(got(m_recPlay, c.messages.size()), c.messages) << c.name;
    }
}

TEST_F(PlayFacade, StepsStopAtTheLastSong) {
    KRVSDPlayFacade& f = KRVSDPlayFacade::getInstance();
    // The two ends of the table, x = 0 and 99: the first step must cross 98 empty entries and
    // still reach the last one.
    setSongs({1, 100});
    setPlayer(1, 0);
    EXPECT_EQ(f.playNext(255), 0u);
    EXPECT_EQ(songNumber(), 100u);
    // The failed step must leave song 100 current, otherwise the step back below would not start
    // from it.
    EXPECT_EQ(f.playNext(255), 0x80000000u);
    EXPECT_EQ(f.playPrev(255), 0u);
    EXPECT_EQ(songNumber(), 1u);
}

TEST_F(PlayFacade, OnlineEditorSendsToSync) {
    KRVSDPlayFacade& f = KRVSDPlayFacade::getInstance();
    struct Case {
        const char* name;
        const char* application;
        uint32 editorState;
        bool online;
    };
    // The first case meets both conditions, type EDITOR and state 10; the others each break one of
    // them and must fall back to the recorder-player thread.
    const Case cases[] = {
        {"editor online", "EDITOR", 10, true},
        {"editor not synchronised", "EDITOR", 9, false},
        {"firmware with the state set", "FIRMWARE", 10, false},
        {"no application type", "", 10, false},
    };
    for (const auto& c : cases) {
        setApplication(c.application);
        setEditorState(c.editorState);
        EXPECT_EQ(f.isOnlineClient(), c.online) << c.name;
        EXPECT_EQ(f.play(4, 255), 0u);
        EXPECT_EQ(f.stop(true, 255), 0u);
        EXPECT_EQ(f.pause(255), 0u);
        std::vector<std::string> want = {"SetSDPlay Play f=255 song=4", "SetSDPlay Stop f=255 forced=1",
                                         "SetSDPlay Pause f=255"};
        EXPECT_EQ(got(c.online ? m_sync : m_recPlay, 3), want) << c.name;
        // Checked after the three messages have arrived at the other thread, so a request sent to
        // both would show here.
        EXPECT_TRUE((c.online ? m_recPlay : m_sync).received().empty()) << c.name;
    }
}

// Takes away what SetUp made; TearDown repeats the release and destroy calls and ignores their
// results.
TEST_F(PlayFacade, WithoutThreadsOrDatabasesNothingFails) {
    KRVSDPlayFacade& f = KRVSDPlayFacade::getInstance();
    (void)m_recPlay.release();
    (void)PDB::destroyPDB(kComponent);
    (void)PDB::destroyPDB(kSetup);
    // The null thread drops the request; the null databases read 0.
    EXPECT_EQ(f.play(0, 255), 0u);
    EXPECT_EQ(f.stop(false, 255), 0u);
    EXPECT_EQ(f.pause(255), 0u);
    // Current song and status read 0, which means stopped at song 0, and the type entries read 0
    // too: next finds no present song, and previous has nothing below 0.
    EXPECT_EQ(f.playNext(255), 0x80000000u);
    EXPECT_EQ(f.playPrev(255), 0x80000000u);
}
