/*
 * Runs the session, device, event, list and maintenance commands against a recording device
 * controller. Most tests send a request line through CommandBench::exec and compare the exact
 * reply, then the session state or the recorded controller call. The programmatic run forms are
 * called directly, without a tokenizer. Rows of a table each get a new bench, because settings,
 * recorded calls and the controller's result would otherwise carry over to the next row.
 */
#include "scp_CommandTestSupport.h"
#include "scp_TestHeap.h"

#include <gtest/gtest.h>

using namespace SCP;
using scp_test::CommandBench;

namespace {

// The defaulted comparison covers all five fields, so a row also fails when a command changes a
// setting it wasn't asked to change.
struct SessionState {
    uint32 format, encoding, valueType, resolution, keepAlive;
    bool operator==(const SessionState&) const = default;
};

SessionState stateOf(const ScpSessionData& s) {
    // The values must follow the order of the members: all are uint32, so a swap would compile
    // without a complaint.
    return {s.getScpFormat(), s.getEncoding(), s.getValueType(), s.getResolution(), s.getKeepAliveInterval()};
}

}  // namespace

TEST(ScpDeviceCommands, ScpModeSettings) {
    struct Row {
        const char* line;
        const char* reply;
        SessionState after;  // format, encoding, value type, resolution, keep-alive ms
    };
    // The state of a newly started session: RAW, ASCII, value type 0, resolution 1000 and no
    // keep-alive. Refused requests must leave exactly this behind.
    const SessionState unchanged{0, 0, 0, 1000, 0};
    // The interval kept in the session is twice the requested one, so 1500 gives 3000, while the
    // reply repeats 1500. Resolution is accepted from 100 and keep-alive from 1000 on, with the
    // value just below each refused. Switching to JSON is already answered in JSON, since the
    // reply uses the format the command left.
    const Row rows[] = {
        {"scpmode FORMAT JSON", "{\"report\":\"OK\",\"command\":\"scpmode\",\"tag\":\"format\",\"data\":\"json\"}\n",
         {1, 0, 0, 1000, 0}},
        {"scpmode format raw", "OK scpmode format raw\n", unchanged},
        {"scpmode format xml", "ERROR scpmode InvalidArgument\n", unchanged},
        {"scpmode encoding UTF8", "OK scpmode encoding utf8\n", {0, 1, 0, 1000, 0}},
        {"scpmode encoding latin1", "ERROR scpmode InvalidArgument\n", unchanged},
        {"scpmode valuetype normalized", "OK scpmode valuetype normalized\n", {0, 0, 1, 1000, 0}},
        {"scpmode valuetype resolution", "ERROR scpmode InvalidArgument\n", unchanged},
        {"scpmode resolution 99", "ERROR scpmode InvalidArgument\n", unchanged},
        {"scpmode resolution 100", "OK scpmode resolution 100\n", {0, 0, 0, 100, 0}},
        {"scpmode resolution \"250\"", "OK scpmode resolution 250\n", {0, 0, 0, 250, 0}},
        {"scpmode resolution 0150", "OK scpmode resolution 150\n", {0, 0, 0, 150, 0}},
        {"scpmode resolution abc", "ERROR scpmode InvalidArgument\n", unchanged},
        {"scpmode resolution 100000000000000", "ERROR scpmode InternalError\n", unchanged},
        {"scpmode keepalive 999", "ERROR scpmode InvalidArgument\n", unchanged},
        {"scpmode keepalive 1000", "OK scpmode keepalive 1000\n", {0, 0, 0, 1000, 2000}},
        {"scpmode keepalive 1500", "OK scpmode keepalive 1500\n", {0, 0, 0, 1000, 3000}},
        // Clamped to the largest signed value; doubled without overflow.
        {"scpmode keepalive 99999999999", "OK scpmode keepalive 2147483647\n", {0, 0, 0, 1000, 4294967294u}},
        {"scpmode keepalive -5", "ERROR scpmode InvalidArgument\n", unchanged},
        {"scpmode volume 3", "ERROR scpmode InvalidArgument\n", unchanged},
        {"scpmode format", "ERROR scpmode WrongFormat\n", unchanged},
    };
    for (const Row& r : rows) {
        CommandBench bench;
        EXPECT_EQ(bench.exec(r.line), r.reply) << r.line;
        EXPECT_TRUE(stateOf(bench.session) == r.after) << r.line;
    }
}

TEST(ScpDeviceCommands, ScpModeFormatChangeKeepsTheDeliveringTokenizerAlive) {
    CommandBench bench;
    ScpAbstractDecoder* raw = bench.session.decoderPtr();
    // Fed by hand and not through exec, which would release the old tokenizer before the test
    // could look at it.
    ASSERT_EQ(scp_test::feed(*raw, "scpmode format json\n"), ScpAbstractDecoder::kComplete);
    ScpServerCommandSCPMODE c;
    EXPECT_EQ(c.receive(0, raw->getKeyTable(), raw->getDataTable(), bench.info), 0u);
    EXPECT_NE(bench.session.decoderPtr(), raw);
    // The old tables are still readable until the server is done with the command.
    EXPECT_EQ(scp_test::tokensOf(*raw), (std::vector<std::string>{"scpmode", "format", "json"}));
    (void)raw->clearAll();
    // From here on raw points to freed memory. The count of one live block below shows that the
    // old decoder is gone and the new one remains.
    bench.session.releaseReplacedDecoder();
    EXPECT_EQ(scp_test::testHeap().liveBlocks("ScpSessionData::m_pDecoder"), 1u);
    EXPECT_EQ(c.run(0, bench.info, "keepalive", "1000"), 0u);
    EXPECT_EQ(bench.session.getKeepAliveInterval(), 2000u);
    // A null name is refused with 0x80000003 before any setting is touched.
    EXPECT_EQ(c.run(0, bench.info, nullptr, "1000"), 0x80000003u);
}

TEST(ScpDeviceCommands, DeviceTextsAskInLowerCaseAndHideControllerErrors) {
    CommandBench bench;
    EXPECT_EQ(bench.exec("devinfo PRODUCTNAME"), "OK devinfo productname \"answer\"\n");
    EXPECT_EQ(bench.device.calls.back(), "info productname");
    EXPECT_EQ(bench.exec("devstatus RunMode"), "OK devstatus runmode \"answer\"\n");
    EXPECT_EQ(bench.device.calls.back(), "status runmode");
    EXPECT_EQ(bench.exec("devmode NORMAL"), "OK devmode normal\n");
    EXPECT_EQ(bench.device.calls.back(), "mode normal");
    // The same controller error is used for all three commands, and each answers InvalidArgument.
    // "devinfo" without a tag still answers WrongFormat, so that error comes from the command's
    // own check.
    bench.device.result = 0x80000009u;
    EXPECT_EQ(bench.exec("devinfo x"), "ERROR devinfo InvalidArgument\n");
    EXPECT_EQ(bench.exec("devstatus x"), "ERROR devstatus InvalidArgument\n");
    EXPECT_EQ(bench.exec("devmode x"), "ERROR devmode InvalidArgument\n");
    EXPECT_EQ(bench.exec("devinfo"), "ERROR devinfo WrongFormat\n");
    // Programmatic form; texts longer than the controller's room are cut.
    bench.device.result = 0;
    // 80 letters go in and 64 come out between the quotes, with no error reported for the loss.
    bench.device.text = std::string(80, 'i');
    ScpServerCommandDEVINFO info;
    // run collects the text and makeReply writes it, so they have to be called in this order on
    // the same object. The tag is lowered here as well.
    EXPECT_EQ(info.run(0, bench.info, "Version", nullptr), 0u);
    EXPECT_EQ(info.makeReply(SCP_FORMAT_RAW, SCP_ENCODING_ASCII, bench.stream, 0), 0u);
    EXPECT_EQ(bench.out(), "OK devinfo version \"" + std::string(64, 'i') + "\"\n");
}

TEST(ScpDeviceCommands, Events) {
    // json selects the session format for the row, append is what the controller adds to the data,
    // and an empty call means the controller must not have been reached.
    struct Row {
        const char* line;
        bool json;
        const char* append;
        const char* reply;
        const char* call;
    };
    // The words after the event id go to the controller without quotes and come back quoted in the
    // reply. With "z" appended the reply lists "a" and "z" while the recorded call has just [a].
    // Nine words are refused before the controller is asked. A RAW reply without data keeps the
    // blank after the id.
    const Row rows[] = {
        {"event e1", false, "", "OK event e1 \n", "event e1 s0 []"},
        {"{\"command\":\"event\",\"eventid\":\"e1\"}", true, "",
         "{\"report\":\"OK\",\"command\":\"event\",\"eventid\":\"e1\",\"data\":[]}\n", "event e1 s0 []"},
        {"event e1 a \"b c\" 3", false, "", "OK event e1 \"a\" \"b c\" \"3\"\n", "event e1 s0 [a,b c,3]"},
        {"event e1 a", false, "z", "OK event e1 \"a\" \"z\"\n", "event e1 s0 [a]"},
        {"{\"command\":\"event\",\"eventid\":\"e\",\"data\":\"a\"}", true, "",
         "{\"report\":\"OK\",\"command\":\"event\",\"eventid\":\"e\",\"data\":[\"a\"]}\n", "event e s0 [a]"},
        {"event e1 1 2 3 4 5 6 7 8 9", false, "", "ERROR event WrongFormat\n", ""},
        {"event", false, "", "ERROR event WrongFormat\n", ""},
    };
    for (const Row& r : rows) {
        CommandBench bench;
        if (r.json) {
            (void)bench.session.changeScpFormat(SCP_FORMAT_JSON);
            // Nothing is reading the RAW tokenizer yet, so it can be released right after the
            // format change.
            bench.session.releaseReplacedDecoder();
        }
        bench.device.eventAppend = r.append;
        EXPECT_EQ(bench.exec(r.line), r.reply) << r.line;
        if (*r.call == '\0') {
            EXPECT_TRUE(bench.device.calls.empty()) << r.line;
        } else {
            // ASSERT, because the next line reads calls[0], which must exist.
            ASSERT_EQ(bench.device.calls.size(), 1u) << r.line;
            EXPECT_EQ(bench.device.calls[0], r.call) << r.line;
        }
    }
    CommandBench failing;
    failing.device.result = 0x80000006u;
    // Unlike devinfo and its relatives, event passes the controller's code on: 0x80000006 is
    // reported as UnknownEventID.
    EXPECT_EQ(failing.exec("event nope"), "ERROR event UnknownEventID\n");
}

TEST(ScpDeviceCommands, ListsAndMaintenance) {
    struct Row {
        const char* line;
        uint32 result;
        bool flag;
        const char* reply;
        const char* call;
    };
    // A set flag turns OK into OKm. Negative numbers are echoed as typed but reach the controller
    // as unsigned, so -1 is recorded as 4294967295. A fraction, or five numbers instead of six for
    // timesync, is refused with WrongFormat and no controller call.
    const Row rows[] = {
        {"listitemnum Input", 0, false, "OK listitemnum Input 3 1 3\n", "listitemnum Input"},
        {"listitemnum Input", 0x80000004u, false, "ERROR listitemnum InvalidArgument\n", "listitemnum Input"},
        {"listitem Input 2", 0, false, "OK listitem Input 2 7\n", "listitem Input 2"},
        {"listitem Input 2", 0, true, "OKm listitem Input 2 7\n", "listitem Input 2"},
        {"listitem Input 2", 2, true, "OKm listitem Input 2 7\n", "listitem Input 2"},
        // The flag never turns a controller error into a success.
        {"listitem Input 2", 0x80000005u, true, "ERROR listitem UnknownAddress\n", "listitem Input 2"},
        {"listitem Input -1", 0, false, "OK listitem Input -1 7\n", "listitem Input 4294967295"},
        {"applyupdate Now 10", 0, false, "OK applyupdate Now 10\n", "applyupdate Now 10"},
        {"initialize All 0", 0x8000000eu, false, "ERROR initialize Busy\n", "initialize All 0"},
        {"identify 5000", 0, false, "OK identify 5000\n", "identify 5000"},
        {"reboot -1", 0, false, "OK reboot -1\n", "reboot 4294967295"},
        {"reboot 1.5", 0, false, "ERROR reboot WrongFormat\n", ""},
        {"timesync 2026 12 14 9 30 59", 0, false, "OK timesync 2026 12 14 9 30 59\n", "timesync 2026 12 14 9 30 59"},
        {"timesync 2026 12 14 9 30", 0, false, "ERROR timesync WrongFormat\n", ""},
    };
    for (const Row& r : rows) {
        CommandBench bench;
        // Has to be set before exec, as the controller returns it during the call.
        bench.device.result = r.result;
        bench.device.listFlag = r.flag;
        EXPECT_EQ(bench.exec(r.line), r.reply) << r.line;
        if (*r.call == '\0') {
            EXPECT_TRUE(bench.device.calls.empty()) << r.line;
        } else {
            ASSERT_EQ(bench.device.calls.size(), 1u) << r.line;
            EXPECT_EQ(bench.device.calls[0], r.call) << r.line;
        }
    }
}

TEST(ScpDeviceCommands, ProgrammaticForms) {
    CommandBench bench;
    ScpServerCommandREBOOT reboot;
    // The largest delay passes through unchanged, the same number the text form produces from -1.
    EXPECT_EQ(reboot.run(0, bench.info, 0xFFFFFFFFu), 0u);
    ScpServerCommandIDENTIFY identify;
    EXPECT_EQ(identify.run(0, bench.info, 3), 0u);
    ScpServerCommandAPPLYUPDATE update;
    EXPECT_EQ(update.run(0, bench.info, "now", 1), 0u);
    ScpServerCommandINITIALIZE init;
    // The null mode is refused before the controller is called, which is why the list below has no
    // initialize entry.
    EXPECT_EQ(init.run(0, bench.info, nullptr, 1), 0x80000003u);
    ScpServerCommandTIMESYNC sync;
    EXPECT_EQ(sync.run(0, bench.info, 2026, 1, 2, 3, 4, 5), 0u);
    EXPECT_EQ(bench.device.calls,
              (std::vector<std::string>{"reboot 4294967295", "identify 3", "applyupdate now 1", "timesync 2026 1 2 3 4 5"}));
}

TEST(ScpDeviceCommands, UnknownWordsAnswerUnknownCommand) {
    CommandBench bench;
    // A longer word that starts with a command's name must not run that command. The next line
    // shows that case is ignored and that the bench still works after an unknown word.
    EXPECT_EQ(bench.exec("rebootnow 1"), "ERROR unknown UnknownCommand\n");
    EXPECT_EQ(bench.exec("REBOOT 1"), "OK reboot 1\n");
}
