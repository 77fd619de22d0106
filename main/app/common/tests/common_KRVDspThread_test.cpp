// The DSP player thread: its rules as tables, the coefficient blocks, and the running thread
// against a fake player on loopback (connection, debug and diagnostic commands, frame reading).
#include "common_KRVDspThread.h"
#include "diagfrwk_DiagAccessor.h"
#include "hlib_TestHooks.h"
#include "info_BasaltProductInfo.h"
#include "kestrel_AudioComponentCollection.h"
#include "kestrel_AudioConfig.h"
#include "kestrel_PlayerStatusDB.h"
#include "kpcp_FakePlayer.h"
#include "logic_LogicComponentCollection.h"
#include "oswrap.h"
#include "pdb_ComponentInfoParserJSON.h"
#include "pdb_ComponentInfoRepository.h"
#include "pdb_Mutex.h"
#include "pdb_ParameterDBCollection.h"
#include "tms_SystemThread.h"
#include "tms_TestThread.h"
#include "tms_ThreadRepository.h"
#include "vsock_wrappedSocket.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

using namespace kpcp_test;
using BASALT::KRVDspThread;

TEST(KRVDspThreadRules, IOModeFromCapacity) {
    // Modes 1, 2 and 3 appear at 128, 192 and 256 channels. The neighbours 127 and 257 give mode
    // 0, as do zero and a negative count, so a capacity beyond the largest one falls back instead
    // of being clamped to 3.
    const std::pair<int32, uint32> cases[] = {{63, 0},  {64, 0},   {100, 0},  {127, 0}, {128, 1},
                                              {192, 2}, {256, 3},  {257, 0},  {-1, 0},  {0, 0}};
    for (const auto& [channels, mode] : cases) EXPECT_EQ(KRVDspThread::calcIOModeFromCapacity(channels), mode) << channels;
}

TEST(KRVDspThreadRules, CoreMaps) {
    struct Case {
        uint32 p, e;
        bool sub;
        const char* audio;
        const char* calc;
    };
    // With "sub" set and e = 0, the last of the p cores moves to the calc list: (4, 0) gives
    // "0,1,2" and "3", and (1, 0) leaves no audio core at all. With e = 2 the audio list keeps all
    // four and calc takes the following numbers, "4,5". Without "sub" the calc list stays empty
    // even when e is 2.
    const Case cases[] = {
        {4, 0, true, "0,1,2", "3"},     {4, 2, true, "0,1,2,3", "4,5"}, {4, 0, false, "0,1,2,3", ""},
        {4, 2, false, "0,1,2,3", ""},   {1, 0, true, "", "0"},          {12, 0, false, "0,1,2,3,4,5,6,7,8,9,10,11", ""},
    };
    for (const Case& c : cases) {
        // Both texts start as "x" so that an expected empty string proves the function overwrote
        // its output rather than leaving it alone.
        std::string audio = "x", calc = "x";
        KRVDspThread::coreMapTexts(c.p, c.e, c.sub, audio, calc);
        EXPECT_EQ(audio, c.audio) << c.p << "/" << c.e << "/" << c.sub;
        EXPECT_EQ(calc, c.calc) << c.p << "/" << c.e << "/" << c.sub;
    }
}

TEST(KRVDspThreadRules, MuteRule) {
    struct Case {
        uint32 state;
        bool sys, cfg, dev, muted;
    };
    // Only the first row is unmuted: state 4 with none of the three requests set. One request is
    // enough to mute in state 4, and the states 0, 2 and 3 mute without a request.
    const Case cases[] = {
        {4, false, false, false, false}, {4, true, false, false, true}, {4, false, true, false, true},
        {4, false, false, true, true},   {3, false, false, false, true}, {0, false, false, false, true},
        {2, false, false, false, true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(KRVDspThread::playerMuted(c.state, c.sys, c.cfg, c.dev), c.muted)
            << c.state << c.sys << c.cfg << c.dev;
    }
}

TEST(KRVDspThreadRules, CoefficientBlocks) {
    FakeConnection conn;
    KPCP::CommandSender sender;
    ASSERT_EQ(sender.initialize(conn), 0u);
    Bytes array(150000);
    // The bytes repeat every 256 positions because 7 is odd. As 65536 is a multiple of 256, the
    // first two blocks hold equal bytes, and it is the offset argument that tells them apart.
    for (size_t i = 0; i < array.size(); ++i) array[i] = static_cast<unsigned char>(i * 7);
    ASSERT_EQ(KRVDspThread::sendCoefBlocks(sender, 9, 2, 0, array.data(), 150000), 0u);
    const auto frames = readFrames(conn.taken);
    ASSERT_TRUE(frames.has_value());
    ASSERT_EQ(frames->size(), 3u);
    // 150000 bytes split into two full blocks of 65536 and a rest of 150000 - 131072 = 18928.
    const uint32 sizes[] = {65536, 65536, 18928};
    const uint32 offsets[] = {0, 65536, 131072};
    for (size_t k = 0; k < 3; ++k) {
        const Msg& m = (*frames)[k];
        EXPECT_EQ(m.address, "/KESTREL/setcoef");
        EXPECT_EQ(m.tags, ",iiiib");
        // The first argument marks the last block of a transfer: 0, 0, then 1.
        EXPECT_EQ(m.args[0].i, k == 2 ? 1 : 0);
        EXPECT_EQ(m.args[1].i, 9);
        EXPECT_EQ(m.args[2].i, 2);
        EXPECT_EQ(static_cast<uint32>(m.args[3].i), offsets[k]);
        EXPECT_EQ(m.args[4].b, Bytes(array.begin() + offsets[k], array.begin() + offsets[k] + sizes[k]));
    }

    // From an offset inside the array; nothing for a count of 0.
    conn.taken.clear();
    // The pointer stays the start of the array and the function adds the offset itself, so offset
    // 100 with count 8 sends the bytes 100 to 107. That single block is also the last one, hence
    // the flag 1 below.
    ASSERT_EQ(KRVDspThread::sendCoefBlocks(sender, 9, 2, 100, array.data(), 8), 0u);
    ASSERT_EQ(KRVDspThread::sendCoefBlocks(sender, 9, 2, 0, array.data(), 0), 0u);
    const auto one = readFrames(conn.taken);
    ASSERT_TRUE(one.has_value());
    ASSERT_EQ(one->size(), 1u);
    EXPECT_EQ((*one)[0].args[0].i, 1);
    EXPECT_EQ((*one)[0].args[3].i, 100);
    EXPECT_EQ((*one)[0].args[4].b, Bytes(array.begin() + 100, array.begin() + 108));

    // A failing block ends the transfer.
    conn.taken.clear();
    conn.connected = false;
    // With the connection down the first block already fails. Its error code is returned to the
    // caller and none of the three blocks reaches the connection.
    EXPECT_EQ(KRVDspThread::sendCoefBlocks(sender, 9, 2, 0, array.data(), 150000), 0x80000000u);
    EXPECT_TRUE(conn.taken.empty());
}

// "DSP" running beside a recording "DSPMeter", connected to a fake player on loopback.
class KRVDspThreadRunning : public testing::Test {
protected:
    // Runs before any fixture object is constructed, so the socket module is ready when the
    // "player" member is built and SetUp asks for its port.
    static void SetUpTestSuite() {
        (void)oswrap_init();
        ASSERT_EQ(vsock_wrappedSocketInitModule(), 0u);
    }
    static void TearDownTestSuite() {
        (void)vsock_wrappedSocketEndModule();
        (void)oswrap_exit();
    }

    // Builds everything from the bottom up: databases, component collection, configuration,
    // components, and then the threads that read them. A test body starts with the DSP thread
    // connected and the player's record empty.
    void SetUp() override {
        hlib_test::resetHooks();
        ASSERT_NE(player.port(), 0u);
        // An ASSERT inside a helper only returns from that helper. The wrapper ends SetUp as well,
        // so no thread is started on half-made databases.
        ASSERT_NO_FATAL_FAILURE(prepareDatabases());
        ASSERT_EQ(KESTREL::AudioComponentCollection::singleton().initialize(componentFolder().c_str(), 100), 0u);
        ASSERT_EQ(KESTREL::AudioConfigDB::singleton().initialize(), 0u);
        ASSERT_NO_FATAL_FAILURE(prepareComponents());
        // The repository is created ahead of the first thread and destroyed in TearDown after
        // root.release().
        ASSERT_EQ(TMS::createThreadRepository(), 0u);
        const TMS::DataMap& none = TMS::AbstractMessage::getNullDataMap();
        // Each thread is initialised, awaited in STOP and only then added to "root". The same
        // three steps follow for the other threads.
        ASSERT_EQ(root.initialize("Root", 0, 0, 0x4000, 0x10000, 50, 10, none), 0u);
        ASSERT_EQ(root.waitStatus(TMS::STOP), 0u);
        ASSERT_EQ(BASALT::registSystemInfo(root), 0u);
        ASSERT_EQ(meter.initialize("DSPMeter", 0, 1, 0x4000, 0x10000, 50, 10, none), 0u);
        ASSERT_EQ(meter.waitStatus(TMS::STOP), 0u);
        ASSERT_EQ(root.addThread(meter), 0u);
        // The name matters: the DSP thread's diagnostic results arrive at the thread called
        // "Diag", just as its loopback notices arrive at "DSPMeter".
        ASSERT_EQ(diag.initialize("Diag", 0, 1, 0x4000, 0x10000, 50, 10, none), 0u);
        ASSERT_EQ(diag.waitStatus(TMS::STOP), 0u);
        ASSERT_EQ(root.addThread(diag), 0u);
        ASSERT_EQ(dsp.initialize("DSP", 0, 1, 0x4000, 0x10000, 50, 10, none), 0u);
        ASSERT_EQ(dsp.waitStatus(TMS::STOP), 0u);
        ASSERT_EQ(root.addThread(dsp), 0u);
        // Only "root" is started explicitly; the threads added above start through it. They must
        // therefore all be added before this call.
        ASSERT_EQ(root.start(none), 0u);
        // Boot, connect, then the commands of a fresh connection; the player stays muted.
        ASSERT_TRUE(player.waitForCount(3));
        // These three commands are the complete greeting of a fresh connection. Clearing them
        // afterwards lets the tests count their own commands from zero.
        EXPECT_EQ(player.addresses(),
                  (std::vector<std::string>{"/KESTREL/stopmeter", "/KESTREL/stopprocessing", "/KESTREL/muteon"}));
        player.clear();
    }
    void TearDown() override {
        // The threads go first, since they work on the configuration, the components and the
        // databases that are dismantled below. The checks are EXPECTs so that one failure does not
        // stop the rest of the cleanup.
        EXPECT_EQ(root.release(), 0u);
        (void)TMS::destroyThreadRepository();
        (void)KESTREL::AudioConfigDB::singleton().clearAudioConfig();
        EXPECT_EQ(KESTREL::AudioConfigDB::singleton().finalize(), 0u);
        EXPECT_EQ(KESTREL::AudioComponentCollection::singleton().finalize(), 0u);
        // rmdir removes an empty directory only, which is all this folder should be. The name
        // stays empty when mkdtemp failed or a derived fixture supplied its own folder.
        if (!m_componentFolder.empty()) (void)rmdir(m_componentFolder.c_str());
        dropDatabases();
    }

    // Hooks for fixtures that run the thread on databases and components: by default neither,
    // and an empty component folder.
    virtual void prepareDatabases() {}
    // Called once the component collection knows its folder and the configuration database is
    // initialised, but before any thread exists.
    virtual void prepareComponents() {}
    virtual void dropDatabases() {}
    virtual std::string componentFolder() {
        // mkdtemp replaces the X characters in place, so this has to be a writable array and not a
        // pointer to a literal. The path is stored without the trailing slash for rmdir and
        // returned with it.
        char folder[] = "/tmp/dspthread_components_XXXXXX";
        if (mkdtemp(folder) == nullptr) return "/nonexistent/";
        m_componentFolder = folder;
        return m_componentFolder + "/";
    }

    // System parameters are set from the meter thread and leave it with the flush. The DSP thread
    // reacts some time later, so callers poll for the resulting state instead of checking it at
    // once.
    void publishManagerState(uint32 state) {
        meter.runOnThread([&] {
            EXPECT_EQ(meter.setSysParam("KESTRELmState", 0, HVariant(state)), 0u);
            EXPECT_EQ(meter.flushSysParam(), 0u);
        });
    }
    // Reads the parameter as the meter thread sees it. "v" is captured by reference and used
    // straight afterwards, which relies on runOnThread returning only after the lambda has run.
    // The status of the read is dropped, so callers repeat the call until the expected value
    // shows.
    uint32 sysParam(const char* name) {
        HVariant v;
        meter.runOnThread([&] { (void)meter.getSysParam(v, name, 0); });
        return v.toUInt32();
    }

    void publishRunMode(uint32 mode) {
        meter.runOnThread([&] {
            EXPECT_EQ(meter.setSysParam("ProductState", 0, HVariant(1u)), 0u);
            EXPECT_EQ(meter.setSysParam("RunMode", 0, HVariant(mode)), 0u);
            EXPECT_EQ(meter.flushSysParam(), 0u);
        });
        // A message sent right after the flush could overtake the new mode. Waiting for the DSP
        // thread's own cached copy makes sure that the next request is handled in this mode.
        ASSERT_TRUE(tms_test::eventually([&] { return dsp.cachedRunMode() == mode; }));
    }

    static BASALT::KRVDspThreadConfig config(unsigned short port) {
        BASALT::KRVDspThreadConfig c;
        c.tcpPort = port;
        // A short tick keeps the polling tests quick. Several waits below are sized by it, for
        // instance 100 ms for about five ticks.
        c.tickMs = 20;
        return c;
    }

    // Sends a message to "DSP" (queued; its effects are awaited by the callers).
    void toDsp(uint32 id, const std::vector<std::pair<const char*, HVariant>>& data) {
        TMS::AbstractMessage m(TMS::MESSAGE_USER, id);
        for (const auto& [k, v] : data) {
            // Strings are passed on as strings and every other type through toUInt32, so a signed
            // or boolean value would reach the thread as an unsigned one.
            if (v.getType() == HVariant::STR) {
                (void)m.addData(k, v.toString());
            } else {
                (void)m.addData(k, v.toUInt32());
            }
        }
        ASSERT_EQ(m.sendWithWaiting("DSP"), 0u);
    }
    // The next n commands the player reads, then forgotten.
    std::vector<Msg> take(size_t n) {
        // EXPECT is used because a function returning a value cannot contain an ASSERT. On a
        // timeout the result is shorter than n, and it can be longer if more commands have been
        // read, so callers check the size before indexing.
        EXPECT_TRUE(player.waitForCount(n));
        auto out = player.commands();
        player.clear();
        return out;
    }
    // Nothing arrives for a short while; a marker command proves the earlier ones are through.
    void expectNothingBeforeMarker() {
        toDsp(0, {{"CommandName", HVariant("[Debug]resetCpuInfo")}});
        // An unwanted command from an earlier message would be recorded ahead of the marker. It
        // would then either make two commands or take the first place, and one of the two checks
        // below would fail.
        const auto got = take(1);
        ASSERT_EQ(got.size(), 1u);
        EXPECT_EQ(got[0].address, "/KESTREL/resetcpuinfo");
    }

    std::string m_componentFolder;
    FakePlayer player;
    TMS::SystemThread root{5};
    tms_test::TestThread meter{5};
    // Receives the DSP thread's diagnostic results.
    tms_test::TestThread diag{5};
    // Members are constructed in the order of declaration, and this initialiser reads
    // player.port(). "player" must therefore stay declared above "dsp".
    KRVDspThread dsp{5, config(player.port())};
};

TEST_F(KRVDspThreadRunning, DebugCommandsInNormalMode) {
    struct Case {
        std::vector<std::pair<const char*, HVariant>> data;
        std::vector<std::string> addresses;
        std::string tags;  // of the last command
    };
    // No run mode is published in this test. The first row is the one message that turns into two
    // commands; a tag text of "," means a command without arguments.
    const std::vector<Case> cases = {
        {{{"CommandName", HVariant("[Debug]setupProcessing")}, {"DriverName", HVariant("x")},
          {"RenderSamples", HVariant(64u)}, {"FsHz", HVariant(48000u)}},
         {"/KESTREL/setupbuffer", "/KESTREL/changefs"},
         ",i"},
        {{{"CommandName", HVariant("[Debug]setupBuffer")}, {"RenderSamples", HVariant(32u)}}, {"/KESTREL/setupbuffer"}, ",i"},
        {{{"CommandName", HVariant("[Debug]setCoreMap")}, {"AudioProcessCore", HVariant("0,1")},
          {"CalcProcessCore", HVariant("2")}},
         {"/KESTREL/setcoremap"},
         ",ss"},
        {{{"CommandName", HVariant("[Debug]changeFs")}, {"FsHz", HVariant(96000u)}}, {"/KESTREL/changefs"}, ",i"},
        {{{"CommandName", HVariant("[Debug]addToPlayList")}, {"PlayListNo", HVariant(1u)}, {"UniqID", HVariant(2u)},
          {"PreUniqID", HVariant(3u)}},
         {"/KESTREL/addtoplaylist"},
         ",iii"},
        {{{"CommandName", HVariant("[Debug]connect")}, {"FromUniqID", HVariant(1u)}, {"FromOutputPortNo", HVariant(2u)},
          {"ToUniqID", HVariant(3u)}, {"ToInputPortNo", HVariant(4u)}},
         {"/KESTREL/connect"},
         ",iiii"},
        {{{"CommandName", HVariant("[Debug]startProcessing")}}, {"/KESTREL/startprocessing"}, ","},
        {{{"CommandName", HVariant("[Debug]stopProcessing")}}, {"/KESTREL/stopprocessing"}, ","},
        {{{"CommandName", HVariant("[Debug]shutdown")}}, {"/KESTREL/shutdown"}, ","},
        {{{"CommandName", HVariant("[Debug]beginconfig")}}, {"/KESTREL/beginconfig"}, ","},
        {{{"CommandName", HVariant("[Debug]clearconfig")}, {"NumSamplePerFrame", HVariant(16u)}}, {"/KESTREL/clearconfig"}, ",i"},
        {{{"CommandName", HVariant("[Debug]endconfig")}}, {"/KESTREL/endconfig"}, ","},
        {{{"CommandName", HVariant("[Debug]muteon")}}, {"/KESTREL/muteon"}, ","},
        {{{"CommandName", HVariant("[Debug]muteoff")}}, {"/KESTREL/muteoff"}, ","},
        {{{"CommandName", HVariant("[Debug]startmeter")}, {"Interval", HVariant(30u)}}, {"/KESTREL/startmeter"}, ",i"},
        {{{"CommandName", HVariant("[Debug]stopmeter")}}, {"/KESTREL/stopmeter"}, ","},
        {{{"CommandName", HVariant("[Debug]loopbackTest")}, {"CheckDevice", HVariant("SLOT")}}, {"/KESTREL/loopbacktest"}, ",s"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.data[0].second.toStdString());
        toDsp(0, c.data);
        // Waits for as many commands as the row expects and empties the record, so a surplus
        // command would show up in this row or the next one.
        const auto got = take(c.addresses.size());
        std::vector<std::string> addresses;
        for (const Msg& m : got) addresses.push_back(m.address);
        EXPECT_EQ(addresses, c.addresses);
        // After a timeout the list may be empty, and back() on an empty vector is undefined. The
        // address comparison above has already reported that case.
        if (!got.empty()) {
            EXPECT_EQ(got.back().tags, c.tags);
        }
    }
    // The debug loopback also told the meter thread, without "Run".
    ASSERT_TRUE(tms_test::eventually([&] { return !meter.received().empty(); }));
    EXPECT_EQ(meter.received()[0].data("CommandName").toStdString(), "LoopbackTest");
    // A diagnostic loopback test does carry "Run", first as "Clear" and then as "Start"; its
    // absence is what marks the debug variant.
    EXPECT_FALSE(meter.received()[0].data("Run").isValid());

    // Nothing: a missing driver name, an id other than 0, an unknown command, printCoef of no component.
    toDsp(0, {{"CommandName", HVariant("[Debug]setupProcessing")}, {"RenderSamples", HVariant(64u)},
              {"FsHz", HVariant(48000u)}});
    toDsp(5, {{"CommandName", HVariant("[Debug]muteon")}});
    toDsp(0, {{"CommandName", HVariant("[Debug]nothing")}});
    toDsp(0, {{"CommandName", HVariant("[Debug]printCoef")}, {"UniqID", HVariant(77u)}, {"CoefID", HVariant(0u)},
              {"Pos1", HVariant(0u)}, {"Pos2", HVariant(0u)}, {"Pos3", HVariant(0u)}});
    // One marker behind all four messages is enough: a command caused by any of them would stand
    // in front of it.
    expectNothingBeforeMarker();
}

TEST_F(KRVDspThreadRunning, DiagnosticRequests) {
    // The mode has to be in place before the first request, which is why this helper waits for the
    // DSP thread to have taken it over.
    publishRunMode(2);
    // Requests carry the message id 0x10000000, while replies and results use 0x10000002. The
    // sequence number comes back in the result and in the log line, which is how an answer is
    // matched to its request.
    const auto request = [&](const char* name, uint32 seq) {
        toDsp(0x10000000u, {{"CommandName", HVariant(name)}, {"SequenceNo", HVariant(seq)}});
    };

    request("FS_96", 11);
    auto got = take(5);
    std::vector<std::string> addresses;
    for (const Msg& m : got) addresses.push_back(m.address);
    EXPECT_EQ(addresses, (std::vector<std::string>{"/KESTREL/stopprocessing", "/KESTREL/beginconfig",
                                                   "/KESTREL/clearconfig", "/KESTREL/changefs", "/KESTREL/endconfig"}));
    ASSERT_EQ(got.size(), 5u);
    // The frame size follows the sampling rate: 32 samples at 96000 Hz and 16 at 48000 Hz both
    // last a third of a millisecond.
    EXPECT_EQ(got[2].args[0].i, 32);
    EXPECT_EQ(got[3].args[0].i, 96000);

    request("FS_48", 12);
    got = take(5);
    ASSERT_EQ(got.size(), 5u);
    EXPECT_EQ(got[2].args[0].i, 16);
    EXPECT_EQ(got[3].args[0].i, 48000);

    // For a rate it does not know, the thread still stops processing and sends the begin and end
    // pair, but leaves out "clearconfig" and "changefs" between them.
    request("FS_x", 13);
    got = take(3);
    addresses.clear();
    for (const Msg& m : got) addresses.push_back(m.address);
    EXPECT_EQ(addresses,
              (std::vector<std::string>{"/KESTREL/stopprocessing", "/KESTREL/beginconfig", "/KESTREL/endconfig"}));

    // "LoopbackTestStart" after an FS request does nothing.
    toDsp(0, {{"CommandName", HVariant("LoopbackTestStart")}});

    // This request sends its own name to the player directly, without the "Clear" step that
    // SLOT_AUDIO goes through below. Receiving it as the next command also shows that the start
    // message before it produced nothing.
    request("ANALOG_ROUTING_IN3", 14);
    got = take(1);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].address, "/KESTREL/loopbacktest");
    EXPECT_EQ(got[0].args[0].s, "ANALOG_ROUTING_IN3");

    // Requests without a row answer nobody, though the thread logs its reply: a loopback test
    // behind them is the first result "Diag" receives.
    request("SLOT_AUDIO", 15);
    got = take(1);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].args[0].s, "Clear");
    toDsp(0, {{"CommandName", HVariant("LoopbackTestStart")}});
    got = take(1);
    ASSERT_EQ(got.size(), 1u);
    toDsp(0x10000002u, {{"CommandName", HVariant("LoopbackTestReply")}, {"Reply", HVariant(0u)}});
    ASSERT_TRUE(tms_test::eventually([&] { return !diag.received().empty(); }));
    const auto results = diag.received();
    // Exactly one result proves that the four earlier requests sent none, because theirs would
    // have been queued ahead of this one.
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0].messageId(), 0x10000002u);
    EXPECT_EQ(results[0].data("CommandName").toStdString(), "SLOT_AUDIO");
    EXPECT_EQ(results[0].data("SequenceNo"), HVariant(15u));
    EXPECT_EQ(results[0].data("Result"), HVariant(static_cast<int32>(1)));
    EXPECT_EQ(results[0].data("Message").toStdString(), "");
    // Each of the four requests must have logged one reply with command id -1. Number 15 is not in
    // the list, as that request was answered.
    size_t unanswered = 0;
    for (const auto& l : hlib_test::logLines()) {
        for (const char* seq : {"seqNo=11", "seqNo=12", "seqNo=13", "seqNo=14"}) {
            unanswered += l.message.find(std::string("DIAG_REPLY commandId=-1 ") + seq) != std::string::npos;
        }
    }
    EXPECT_EQ(unanswered, 4u);
    // Only the loopback test told the meter thread anything.
    ASSERT_TRUE(tms_test::eventually([&] { return meter.received().size() >= 2; }));
    const auto told = meter.received();
    // One "Clear" and one "Start", both from SLOT_AUDIO. Neither the FS requests nor the analog
    // routing request sent the meter thread a message.
    ASSERT_EQ(told.size(), 2u);
    EXPECT_EQ(told[0].data("Run").toStdString(), "Clear");
    EXPECT_EQ(told[1].data("Run").toStdString(), "Start");
}

// Walks through the handshake step by step: the request clears the player and the meter thread,
// the start message names the test to the player and tells the meter "Start", and each reply
// becomes a result for "Diag".
TEST_F(KRVDspThreadRunning, DiagnosticLoopbackHandshake) {
    publishRunMode(2);
    toDsp(0x10000000u, {{"CommandName", HVariant("DSP_FPGA_AUDIO")}, {"SequenceNo", HVariant(7u)}});
    auto got = take(1);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].args[0].s, "Clear");
    ASSERT_TRUE(tms_test::eventually([&] { return meter.received().size() == 1; }));
    EXPECT_EQ(meter.received()[0].data("Run").toStdString(), "Clear");

    toDsp(0, {{"CommandName", HVariant("LoopbackTestStart")}});
    got = take(1);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].args[0].s, "DSP_FPGA_AUDIO");
    ASSERT_TRUE(tms_test::eventually([&] { return meter.received().size() == 2; }));
    EXPECT_EQ(meter.received()[1].data("Run").toStdString(), "Start");
    // Starting the test must not answer the request yet; the result waits for the reply.
    EXPECT_TRUE(diag.received().empty());

    // Reply 0 means success and becomes Result 1, whereas reply 3 becomes Result 0. The second
    // reply is still answered with the same name and sequence number, so the first one does not
    // clear the pending request.
    toDsp(0x10000002u, {{"CommandName", HVariant("LoopbackTestReply")}, {"Reply", HVariant(0u)}});
    toDsp(0x10000002u, {{"CommandName", HVariant("LoopbackTestReply")}, {"Reply", HVariant(3u)}});
    ASSERT_TRUE(tms_test::eventually([&] { return diag.received().size() >= 2; }));
    const auto results = diag.received();
    ASSERT_EQ(results.size(), 2u);
    for (size_t i = 0; i < 2; ++i) {
        EXPECT_EQ(results[i].messageId(), 0x10000002u);
        EXPECT_EQ(results[i].data("CommandName").toStdString(), "DSP_FPGA_AUDIO");
        EXPECT_EQ(results[i].data("SequenceNo"), HVariant(7u));
    }
    EXPECT_EQ(results[0].data("Result"), HVariant(static_cast<int32>(1)));
    EXPECT_EQ(results[1].data("Result"), HVariant(static_cast<int32>(0)));
    // This request has a row of its own, unlike those logged with command id -1 in the test above,
    // and that is why its results reach "Diag".
    EXPECT_EQ(DiagFramework::DiagAccessor::getCommandId("DSP_FPGA_AUDIO"), 62);
}

TEST_F(KRVDspThreadRunning, NotificationsReadInPieces) {
    // Counts the log lines that contain the text, so the checks can demand exactly one and would
    // notice a notification handled twice.
    const auto seen = [](const std::string& text) {
        size_t n = 0;
        for (const auto& l : hlib_test::logLines()) n += l.message.find(text) != std::string::npos;
        return n;
    };
    Bytes frame = le32(0);
    const Bytes packet = message("/KESTREL/tcpconnected", ",s", str("piecewise"));
    // A frame is a four-byte length followed by the packet; the length does not count its own four
    // bytes.
    frame = le32(static_cast<uint32_t>(packet.size()));
    append(frame, packet);
    // The length field split, then the rest in two writes.
    ASSERT_TRUE(player.sendRaw(Bytes(frame.begin(), frame.begin() + 2)));
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    ASSERT_TRUE(player.sendRaw(Bytes(frame.begin() + 2, frame.begin() + 10)));
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    ASSERT_TRUE(player.sendRaw(Bytes(frame.begin() + 10, frame.end())));
    ASSERT_TRUE(tms_test::eventually([&] { return seen("processTCPConnectedNotification - \"piecewise\"") == 1; }));

    // An oversized frame is skipped whole; the error behind it still arrives.
    Bytes oversized = le32(65789);
    append(oversized, Bytes(65789, 0x2F));
    ASSERT_TRUE(player.sendRaw(oversized));
    ASSERT_TRUE(player.sendError("E1", "E2"));
    ASSERT_TRUE(tms_test::eventually([&] { return seen("processErrorNotification - \"E1\" \"E2\"") == 1; }));
    EXPECT_EQ(seen("processTCPConnectedNotification - \"piecewise\""), 1u);
}

TEST_F(KRVDspThreadRunning, ConfiguresWhenComponentsRunAndFallsBackOnAbort) {
    KESTREL::AudioConfig config;
    config.dspSystem.resultCode = 0;
    config.dspSystem.fsHz = 48000;
    // 30 samples are configured, but the "clearconfig" expected below carries 32. The value that
    // reaches the player is thus not simply the configured one.
    config.dspSystem.numSamplePerFrame = 30;
    config.dspSystem.renderSamples = 64;
    // Four cores with a sub thread split as in the first row of the CoreMaps test: "0,1,2" for
    // audio and "3" for calculation.
    config.dspSystem.numProcessingCore = 4;
    config.dspSystem.subThread = 1;
    KESTREL::AudioConfigDspAssignment assignment;
    assignment.coreNo = 1;
    assignment.uniqID = 5;
    assignment.preUniqID = 0;
    config.dspAssignments.push_back(assignment);
    KESTREL::AudioConnection connection;
    connection.fromUniqID = 5;
    connection.fromPortNo = 0;
    connection.toUniqID = 6;
    connection.toPortNo = 1;
    config.connections.push_back(connection);
    ASSERT_EQ(KESTREL::AudioConfigDB::singleton().setAudioConfig(config), 0u);
    // The thread must have reached state 2, where it waits for the components, before manager
    // state 4 is published. Otherwise the test would not show that this change is what starts the
    // configuration.
    ASSERT_TRUE(tms_test::eventually([&] { return sysParam("KESTRELpState") == 2u; }));

    publishManagerState(4);
    ASSERT_TRUE(tms_test::eventually(
        [&] { return sysParam("KESTRELpState") == 4u && sysParam("KESTRELmState") == 5u; }));
    // Holds the commands in their required order with their integer arguments. The two texts of
    // "setcoremap" do not fit this table and are checked separately after the loop. The last
    // "muteon" is the mute decision after the start; with databases and no mute request the same
    // place holds "muteoff".
    const std::vector<std::pair<std::string, std::vector<int32_t>>> expected = {
        {"/KESTREL/stopmeter", {}},      {"/KESTREL/stopprocessing", {}}, {"/KESTREL/beginconfig", {}},
        {"/KESTREL/clearconfig", {32}},  {"/KESTREL/setupbuffer", {64}},  {"/KESTREL/setcoremap", {}},
        {"/KESTREL/addtoplaylist", {1, 5, 0}}, {"/KESTREL/connect", {5, 0, 6, 1}}, {"/KESTREL/endconfig", {}},
        {"/KESTREL/muteon", {}},         {"/KESTREL/changefs", {48000}},  {"/KESTREL/changeiomode", {0}},
        {"/KESTREL/startprocessing", {}}, {"/KESTREL/startmeter", {30}},  {"/KESTREL/muteon", {}},
    };
    const auto got = take(expected.size());
    ASSERT_EQ(got.size(), expected.size());
    for (size_t k = 0; k < expected.size(); ++k) {
        SCOPED_TRACE(k);
        EXPECT_EQ(got[k].address, expected[k].first);
        // Stops at the shorter of the two lists, so a command with fewer arguments than expected
        // cannot lead to a read past its end.
        for (size_t a = 0; a < expected[k].second.size() && a < got[k].args.size(); ++a) {
            EXPECT_EQ(got[k].args[a].i, expected[k].second[a]);
        }
    }
    EXPECT_EQ(got[5].args[0].s, "0,1,2");
    EXPECT_EQ(got[5].args[1].s, "3");
    size_t breaks = 0;
    // Counts only the breaks raised from the thread's own source file; exactly one is expected on
    // this path.
    for (const auto& b : hlib_test::debugBreaks()) breaks += b.file == "main/app/common/common_KRVDspThread";
    EXPECT_EQ(breaks, 1u);

    // While configured, each tick reads the status record that the meter side writes; a third
    // thread reads it too (run under the thread sanitizer).
    {
        // Atomic because both helper threads poll it while the test thread sets it. The words
        // alternate between 0 and 1 and between 0 and 48000, so the record keeps changing under
        // the readers.
        std::atomic<bool> stop{false};
        std::thread writer([&] {
            for (uint32 n = 0; !stop; ++n) {
                (void)KESTREL::PlayerStatusDB::singleton().setWord(3, n & 1);
                (void)KESTREL::PlayerStatusDB::singleton().setWord(4, (n & 1) != 0 ? 48000u : 0u);
            }
        });
        std::thread reader([&] {
            uint32 sum = 0;
            while (!stop) sum += KESTREL::PlayerStatusDB::singleton().word(4);
            (void)sum;
        });
        // At a tick of 20 ms this leaves room for about seven reads by the DSP thread.
        std::this_thread::sleep_for(std::chrono::milliseconds(150));
        stop = true;
        // Both threads use "stop" by reference and must be joined before it goes out of scope.
        // Destroying a std::thread that is still joinable would also terminate the program.
        writer.join();
        reader.join();
    }

    // The components are torn down: back to waiting, the player stopped and muted.
    publishManagerState(1);
    ASSERT_TRUE(tms_test::eventually([&] { return sysParam("KESTRELpState") == 2u; }));
    const auto after = take(3);
    std::vector<std::string> addresses;
    for (const Msg& m : after) addresses.push_back(m.address);
    EXPECT_EQ(addresses,
              (std::vector<std::string>{"/KESTREL/stopmeter", "/KESTREL/stopprocessing", "/KESTREL/muteon"}));
}

TEST_F(KRVDspThreadRunning, UncompiledConfigurationSendsNothing) {
    KESTREL::AudioConfig config;
    // A negative result code marks a configuration that was not compiled. The manager state then
    // ends at 6 instead of 5, and the thread remains in its waiting state 2.
    config.dspSystem.resultCode = -5;
    ASSERT_EQ(KESTREL::AudioConfigDB::singleton().setAudioConfig(config), 0u);
    publishManagerState(4);
    ASSERT_TRUE(tms_test::eventually(
        [&] { return sysParam("KESTRELmState") == 6u && sysParam("KESTRELpState") == 2u; }));
    size_t lines = 0;
    // The signed code is logged as its 32-bit pattern: -5 is 0xFFFFFFFB. One line is expected, so
    // the refused configuration is not tried again on every tick.
    for (const auto& l : hlib_test::logLines()) lines += l.message.find("resultCode=0xFFFFFFFB") != std::string::npos;
    EXPECT_EQ(lines, 1u);
}

TEST_F(KRVDspThreadRunning, AbortBeforeRunningDoesNothing) {
    // Manager state 2 arrives while nothing is configured, so there is nothing to stop on the
    // player, and no command may precede the marker.
    publishManagerState(2);
    expectNothingBeforeMarker();
    ASSERT_TRUE(tms_test::eventually([&] { return sysParam("KESTRELpState") == 2u; }));
    // The published state reaches the meter thread's own view through the system thread.
    EXPECT_TRUE(tms_test::eventually([&] { return sysParam("KESTRELmState") == 2u; }));
}

// The same thread on the device's "Status" and "ServerSetup" databases made from the shipped
// descriptors and the component databases holding one probe component.
class KRVDspThreadWithDatabases : public KRVDspThreadRunning {
protected:
    // The first four are database instances and index both gPDBCollection and m_locks. kUid is the
    // probe's id, used in the component collection, in the commands to the player and in the
    // component database.
    static constexpr uint32 kStatus = 1, kServerSetup = 3, kComponent = 10, kComponentFT = 11, kUid = 5;

    // Reads the whole file unchanged. A file that cannot be opened gives an empty text and no
    // error here; the caller checks the parsed result with isValid().
    static std::string descriptor(const char* name) {
        std::ifstream in(std::string(VELUM_DESCRIPTOR_SOURCE_DIR) + "/" + name, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    // The repository and the database collection are process-wide, so descriptors left by an
    // earlier test are cleared first. "Status" and "ServerSetup" get their single component under
    // id 0. The two component databases are created without one; the probe's parameters are found
    // there later under kUid.
    void prepareDatabases() override {
        ASSERT_EQ(PDB::getComponentInfoRepository().clear(), 0u);
        const std::pair<uint32, const char*> devices[] = {{kStatus, "Status"}, {kServerSetup, "ServerSetup"}};
        for (const auto& [instance, name] : devices) {
            const PDB::ComponentInfo info = PDB::parseComponentInfoJSON(descriptor((std::string(name) + "_1.json").c_str()).c_str());
            ASSERT_TRUE(info.isValid()) << name;
            ASSERT_EQ(PDB::getComponentInfoRepository().addComponentInfo(info), 0u);
            ASSERT_EQ(PDB::createPDB(instance, name, &m_locks[instance], 0), 0u);
            ASSERT_EQ(PDB::gPDBCollection[instance].addComponent(PDB::UniqId(0), name, 1, 0, 0, 0), 0u);
        }
        ASSERT_EQ(PDB::createPDB(kComponent, "Component", &m_locks[kComponent], 0), 0u);
        ASSERT_EQ(PDB::createPDB(kComponentFT, "ComponentFT", &m_locks[kComponentFT], 0), 0u);
        (void)LogicCtrl::LogicComponentCollection::singleton().initialize();
    }
    std::string componentFolder() override { return std::string(KESTREL_TEST_PLUGIN_DIR) + "/"; }
    void prepareComponents() override {
        // The 4 returns as the size of the probe's float array: the tests below expect four
        // levels, 16 bytes in one block.
        ASSERT_EQ(KESTREL::AudioComponentCollection::singleton().addComponent("Probe", 1, kUid, 4, 1), 0u);
    }
    void dropDatabases() override {
        (void)LogicCtrl::LogicComponentCollection::singleton().finalize();
        // The instances in use are 1, 3, 10 and 11, so the loop goes over the whole collection and
        // skips the gaps. A database that fails to go is reported, and the others are still
        // destroyed.
        for (uint32 id = 0; id < PDB::gPDBCollection.size(); ++id) {
            if (PDB::gPDBCollection[id].isValid()) {
                EXPECT_EQ(PDB::destroyPDB(id), 0u) << id;
            }
        }
        (void)PDB::gPDBCollection.clear();
    }

    static PDB::IParameterDB& db(uint32 instance) { return PDB::gPDBCollection[instance]; }
    static PDB::AddressId address(uint32 instance, uint32 uid, const char* name) {
        return db(instance).getAddressId(PDB::UniqId(uid), name);
    }
    // The status in "result" is dropped, so a failed read cannot be told from a value. Tests
    // compare the value itself, polling where a tick has to write it first.
    static uint32 statusUInt(const char* name) {
        unsigned int result = 0;
        return db(kStatus).getUInt32(address(kStatus, 0, name), 0, 0, nullptr, 0, &result);
    }
    static bool statusBool(const char* name) {
        unsigned int result = 0;
        return db(kStatus).getBool(address(kStatus, 0, name), 0, 0, nullptr, 0, &result);
    }
    static int probeCounter(const char* symbol) {
        // RTLD_NOLOAD gives a handle only if the library is already loaded. The counters are thus
        // those of the copy the component collection uses, and not of a fresh one starting at
        // zero.
        void* const module = dlopen((std::string(KESTREL_TEST_PLUGIN_DIR) + "/libProbe_1.so").c_str(),
                                    RTLD_NOW | RTLD_NOLOAD);
        if (module == nullptr) return -1;
        auto f = reinterpret_cast<int (*)()>(dlsym(module, symbol));
        const int n = f != nullptr ? f() : -1;
        // Gives back the reference taken by dlopen above; without it each call would keep the
        // library loaded once more. -1 stands for a library that is not loaded or a missing
        // symbol.
        dlclose(module);
        return n;
    }
    // Returns after the flush without waiting for the DSP thread, so callers poll for the effect.
    void publish(const char* name, uint32 value) {
        meter.runOnThread([&] {
            EXPECT_EQ(meter.setSysParam(name, 0, HVariant(value)), 0u);
            EXPECT_EQ(meter.flushSysParam(), 0u);
        });
    }

    // The databases ready, then the components registered: the player is configured, started and,
    // with no mute requested anywhere, unmuted. The commands up to that point are taken.
    std::vector<Msg> runToConfigured() {
        KESTREL::AudioConfig config;
        config.dspSystem.resultCode = 0;
        config.dspSystem.fsHz = 96000;
        config.dspSystem.numSamplePerFrame = 64;
        config.dspSystem.renderSamples = 64;
        config.dspSystem.numProcessingCore = 2;
        KESTREL::AudioConfigDspAssignment assignment;
        assignment.coreNo = 0;
        assignment.uniqID = kUid;
        config.dspAssignments.push_back(assignment);
        EXPECT_EQ(KESTREL::AudioConfigDB::singleton().setAudioConfig(config), 0u);
        // With databases present the thread is told that they are ready before its waiting state
        // is awaited; the component state follows as a separate step.
        publish("PDBState", 1);
        EXPECT_TRUE(tms_test::eventually([&] { return sysParam("KESTRELpState") == 2u; }));
        // A player status before the player is configured is not copied.
        (void)KESTREL::PlayerStatusDB::singleton().setWord(4, 44100);
        (void)KESTREL::PlayerStatusDB::singleton().setWord(3, 1);
        publishManagerState(4);
        EXPECT_TRUE(tms_test::eventually(
            [&] { return sysParam("KESTRELpState") == 4u && sysParam("KESTRELmState") == 5u; }));
        EXPECT_TRUE(player.waitForCount(1));
        // Up to the mute decision behind "startmeter"; then the components' timer sends what is
        // still dirty, and the player goes quiet.
        std::vector<Msg> got;
        // Each poll takes a new snapshot and looks for a mute command directly behind
        // "startmeter". Everything after it is cut off, because the timing of the later
        // coefficient blocks varies. If the pair never appears, the last snapshot is returned
        // whole and the caller's comparison shows what was sent.
        const auto started = [&] {
            got = player.commands();
            for (size_t k = 1; k < got.size(); ++k) {
                if (got[k - 1].address == "/KESTREL/startmeter" &&
                    (got[k].address == "/KESTREL/muteoff" || got[k].address == "/KESTREL/muteon")) {
                    got.resize(k + 1);
                    return true;
                }
            }
            return false;
        };
        EXPECT_TRUE(tms_test::eventually(started));
        // Ends as soon as 100 ms pass without a new command, or after 50 rounds, about five
        // seconds. Clearing the record before that would leave late coefficient blocks to be
        // counted by the test.
        for (int i = 0; i < 50; ++i) {
            const size_t n = player.commands().size();
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            if (player.commands().size() == n) break;
        }
        player.clear();
        return got;
    }

    // Indexed by database instance, so the highest instance, 11, needs twelve entries. createPDB
    // gets the addresses, and as fixture members the locks outlive the databases destroyed in
    // TearDown.
    PDB::ReadWriteMutex m_locks[12];
};

TEST_F(KRVDspThreadWithDatabases, ConfiguresStartsAndCopiesTheStatusWhileConfigured) {
    const auto got = runToConfigured();
    std::vector<std::string> addresses;
    for (const Msg& m : got) addresses.push_back(m.address);
    // The probe is a processing component: announced, then all its arrays sent at the start.
    const std::vector<std::string> expected = {
        "/KESTREL/stopmeter",  "/KESTREL/stopprocessing", "/KESTREL/beginconfig",   "/KESTREL/clearconfig",
        "/KESTREL/setupbuffer", "/KESTREL/setcoremap",   "/KESTREL/addcomponent",   "/KESTREL/addtoplaylist",
        "/KESTREL/endconfig",  "/KESTREL/muteon",         "/KESTREL/setcoef",        "/KESTREL/setcoef",
        "/KESTREL/changefs",   "/KESTREL/changeiomode",   "/KESTREL/startprocessing", "/KESTREL/startmeter",
        "/KESTREL/muteoff",
    };
    // An ASSERT, since the indices 6, 10 and 12 used below are valid only if the order matches
    // exactly.
    ASSERT_EQ(addresses, expected);
    EXPECT_EQ(got[6].args[0].s, "Probe");
    EXPECT_EQ(got[6].args[2].i, static_cast<int32_t>(kUid));
    // The levels' defaults (5 each) reached the float array before it was sent.
    const Msg& floats = got[10];
    EXPECT_EQ(floats.args[1].i, static_cast<int32_t>(kUid));
    EXPECT_EQ(floats.args[2].i, 0);
    ASSERT_EQ(floats.args[4].b.size(), 4 * sizeof(float));
    for (size_t x = 0; x < 4; ++x) {
        float f = 0;
        // The block is a plain byte vector, so each float is copied out instead of being read
        // through a cast pointer.
        std::memcpy(&f, floats.args[4].b.data() + x * sizeof(float), sizeof f);
        EXPECT_EQ(f, 5.0f) << x;
    }
    EXPECT_EQ(got[12].args[0].i, 96000);

    // Nothing was copied before; now each tick copies the word clock and the mute bit.
    EXPECT_TRUE(tms_test::eventually([] { return statusUInt("WordClock/LockFs") == 44100u; }));
    // 44100 and flag 1 were written before the configuration was done, in runToConfigured, and
    // show up only now.
    EXPECT_EQ(statusUInt("WordClock/LockStatus"), 1u);
    EXPECT_TRUE(statusBool("Mute/SystemMute"));
    struct Case {
        uint32 fsHz, flags, lockStatus;
        bool mute;
    };
    // The lock status is 1 for any rate other than 0, and the mute follows the lowest bit of the
    // flags alone: flags 2 gives false. The rows change both words so that each result also has to
    // return to its former value.
    const Case cases[] = {{48000, 0, 1, false}, {0, 1, 0, true}, {96000, 2, 1, false}, {0, 0, 0, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fsHz);
        (void)KESTREL::PlayerStatusDB::singleton().setWord(4, c.fsHz);
        (void)KESTREL::PlayerStatusDB::singleton().setWord(3, c.flags);
        // The three values are polled together, because a tick may fall between the two setWord
        // calls and copy a mixture of the old and the new row.
        EXPECT_TRUE(tms_test::eventually(
            [&] {
                return statusUInt("WordClock/LockFs") == c.fsHz && statusUInt("WordClock/LockStatus") == c.lockStatus &&
                       statusBool("Mute/SystemMute") == c.mute;
            }));
    }
}

TEST_F(KRVDspThreadWithDatabases, NotCopiedBeforeConfigured) {
    (void)KESTREL::PlayerStatusDB::singleton().setWord(4, 48000);
    (void)KESTREL::PlayerStatusDB::singleton().setWord(3, 1);
    publish("PDBState", 1);
    ASSERT_TRUE(tms_test::eventually([&] { return sysParam("KESTRELpState") == 2u; }));
    expectNothingBeforeMarker();
    // Nothing signals that a copy did not happen, so the test lets about five ticks pass before it
    // looks at the values.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(statusUInt("WordClock/LockFs"), 0u);
    EXPECT_EQ(statusUInt("WordClock/LockStatus"), 0u);
    EXPECT_FALSE(statusBool("Mute/SystemMute"));
}

TEST_F(KRVDspThreadWithDatabases, MuteRequestsInTheDatabasesMuteThePlayer) {
    (void)runToConfigured();
    const PDB::AddressId systemReq = address(kStatus, 0, "Mute/SystemMuteReq");
    const PDB::AddressId configReq = address(kStatus, 0, "Mute/ConfigMuteReq");
    const PDB::AddressId device = address(kServerSetup, 0, "DeviceMute");
    struct Case {
        uint32 instance;
        const PDB::AddressId* id;
        bool value;
        const char* expected;
    };
    // The rows build on each other. The fourth sets the device mute while the config request is
    // still on, and the fifth clears that request but stays at "muteon" because of the device.
    // Only when the last one is cleared does "muteoff" follow. A change is answered with a command
    // even if the mute state stays the same.
    const Case cases[] = {
        {kStatus, &systemReq, true, "/KESTREL/muteon"},    {kStatus, &systemReq, false, "/KESTREL/muteoff"},
        {kStatus, &configReq, true, "/KESTREL/muteon"},    {kServerSetup, &device, true, "/KESTREL/muteon"},
        {kStatus, &configReq, false, "/KESTREL/muteon"},   {kServerSetup, &device, false, "/KESTREL/muteoff"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.instance) + "/" + std::to_string(c.value));
        ASSERT_EQ(db(c.instance).setBool(*c.id, 0, 0, c.value, 1), 0u);
        const auto got = take(1);
        ASSERT_EQ(got.size(), 1u);
        EXPECT_EQ(got[0].address, c.expected);
    }
}

TEST_F(KRVDspThreadWithDatabases, AChangedParameterStreamsItsCoefficients) {
    (void)runToConfigured();
    const PDB::AddressId level = address(kComponentFT, kUid, "Level");
    ASSERT_TRUE(level.isCached());
    // Changes the level at position 2 only. The whole array is nevertheless sent again as one
    // block: last-block flag 1, offset 0, and 16 bytes with 5, 5, 123, 5.
    ASSERT_EQ(db(kComponentFT).setUInt32(level, 2, 0, 123, 1), 0u);
    const auto got = take(1);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].address, "/KESTREL/setcoef");
    ASSERT_EQ(got[0].args.size(), 5u);
    EXPECT_EQ(got[0].args[0].i, 1);
    EXPECT_EQ(got[0].args[1].i, static_cast<int32_t>(kUid));
    EXPECT_EQ(got[0].args[2].i, 0);
    EXPECT_EQ(got[0].args[3].i, 0);
    ASSERT_EQ(got[0].args[4].b.size(), 4 * sizeof(float));
    const float expected[] = {5.0f, 5.0f, 123.0f, 5.0f};
    for (size_t x = 0; x < 4; ++x) {
        float f = 0;
        std::memcpy(&f, got[0].args[4].b.data() + x * sizeof(float), sizeof f);
        EXPECT_EQ(f, expected[x]) << x;
    }
    // A parameter no coefficient depends on sends nothing.
    ASSERT_EQ(db(kComponentFT).setSInt32(address(kComponentFT, kUid, "Gain"), 0, 0, 7, 1), 0u);
    expectNothingBeforeMarker();
}

TEST_F(KRVDspThreadWithDatabases, SynchronisationReachesEachComponent) {
    (void)runToConfigured();
    // The counters live in the plugin and have already moved during the configuration, so the
    // checks compare against these starting values.
    const int messages = probeCounter("testComponentCoefMessages");
    const int changes = probeCounter("testComponentParamChanges");
    // Rules out -1, which would mean that the library or its symbol was not found and would make
    // the later sums meaningless.
    ASSERT_GE(messages, 0);
    ASSERT_GE(changes, 0);
    const auto logged = [] {
        size_t n = 0;
        for (const auto& l : hlib_test::logLines()) n += l.message == "[i] KRVDspThread::onPDBSynchronized\n";
        return n;
    };
    // Every position of the probe's four addresses is reflected again (4 levels, 4 names, the
    // gain and the mode), then the component is told; the rewritten levels go out once more.
    ASSERT_EQ(dsp.sendEvent(BASALT::EVENT_PDB_SYNCHRONIZED), 0u);
    // The message comes after the parameter changes, so once its counter has moved, the ten
    // changes (4 + 4 + 1 + 1) can be checked without polling.
    EXPECT_TRUE(tms_test::eventually([&] { return probeCounter("testComponentCoefMessages") == messages + 1; }));
    EXPECT_EQ(probeCounter("testComponentParamChanges"), changes + 10);
    EXPECT_EQ(logged(), 1u);
    const auto again = take(1);
    ASSERT_EQ(again.size(), 1u);
    EXPECT_EQ(again[0].address, "/KESTREL/setcoef");
    ASSERT_EQ(again[0].args.size(), 5u);
    // Of the probe's two arrays only the float one, number 0, is sent again; the marker below
    // confirms that no second block follows.
    EXPECT_EQ(again[0].args[2].i, 0);
    expectNothingBeforeMarker();

    // Once the components are torn down the thread's list is empty: nobody is told.
    publishManagerState(1);
    ASSERT_TRUE(tms_test::eventually([&] { return sysParam("KESTRELpState") == 2u; }));
    (void)take(3);
    ASSERT_EQ(dsp.sendEvent(BASALT::EVENT_PDB_SYNCHRONIZED), 0u);
    // The second log line shows that the event has been handled. Only then do unchanged counters
    // mean that nobody was told, and not merely that the event is still waiting.
    EXPECT_TRUE(tms_test::eventually([&] { return logged() == 2u; }));
    expectNothingBeforeMarker();
    EXPECT_EQ(probeCounter("testComponentCoefMessages"), messages + 1);
    EXPECT_EQ(probeCounter("testComponentParamChanges"), changes + 10);
}
