// The diagnostics console on its hosting thread "Diag", over a scripted channel, with recording
// threads under the destination names: what a test station types, what the threads answer, and
// what is printed and sent.
#include "devctrl_MMSInstanceBroker.h"
#include "devctrl_MMSMutex.h"
#include "diagfrwk_DiagAccessor.h"
#include "diagfrwk_DiagConsole.h"
#include "diagfrwk_DiagLogger.h"
#include "diagfrwk_DiagSend.h"
#include "hlib_TestHooks.h"
#include "info_BasaltProductInfo.h"
#include "mms_Field.h"
#include "mms_Result.h"
#include "mms_XmlParser.h"
#include "mmsf_FieldCollectionForZR.h"
#include "mmsf_MMSAddress.h"
#include "oswrap.h"
#include "tms_SystemThread.h"
#include "tms_TestThread.h"
#include "tms_ThreadRepository.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

using DiagFramework::DiagAccessor;
using DiagFramework::DiagConsole;

namespace {

// Hands out scripted input and records every send.
class ScriptedChannel : public DBGC::IDebugConsoleLowIO {
public:
    uint32 initialize(DBGC::IDebugConsoleLowIOCallback&) override { return initializeResult; }
    uint32 finalize() override { return 0; }
    uint32 pollChar() override { return 0; }
    uint32 receive(unsigned char* buffer, unsigned int size, unsigned int* received) override {
        unsigned int n = 0;
        while (n < size && position < input.size()) buffer[n++] = static_cast<unsigned char>(input[position++]);
        *received = n;
        return 0;
    }
    uint32 send(const unsigned char* data, unsigned int size, unsigned int* sent) override {
        output.append(reinterpret_cast<const char*>(data), size);
        *sent = size;
        return 0;
    }
    uint32 flush() override { return 0; }

    std::string input;
    size_t position = 0;
    std::string output;
    uint32 initializeResult = 0;
};

// Hosts the console as the Diag thread does: the three diagnostic messages go to it.
class ConsoleHost : public TMS::AbstractThread, public DiagFramework::IDiagConsoleCallback {
public:
    explicit ConsoleHost(uint32 queue) : TMS::AbstractThread(queue) {}
    uint32 onReceiveMessage(const TMS::AbstractMessage& m) override {
        const auto text = [&](const char* k) { return m.data(k).toString(); };
        const auto number = [&](const char* k) { return m.data(k).toUInt32(); };
        switch (m.messageId()) {
        case DiagFramework::kDiagRequestMessage:
            (void)console.onReceiveRequest(text("CommandName"), number("SequenceNo"), m.fromWhere(), number("Value"));
            break;
        case DiagFramework::kDiagOutputMessage:
            (void)console.onReceiveOutputMessage(text("Message"));
            break;
        case DiagFramework::kDiagResultMessage:
            (void)console.onReceiveReply(text("CommandName"), number("SequenceNo"),
                                         static_cast<DiagFramework::DiagResult>(number("Result")), text("Message"));
            break;
        default:
            break;
        }
        return 0;
    }
    uint32 onDiagConsoleWakeup(DiagConsole&) override { return 0; }

    DiagConsole console;
    ScriptedChannel channel;
};

const char* const kClients[] = {"DeviceControl", "DIO", "HUI", "ExtCtrl", "AuxModule", "Dante", "MIDI", "DSP"};

// A request or result as one line: "req NAME seq value" or "res NAME seq result message".
std::string describe(const TMS::AbstractMessage& m) {
    const std::string name = m.data("CommandName").toStdString();
    const std::string seq = std::to_string(m.data("SequenceNo").toUInt32());
    if (m.messageId() == DiagFramework::kDiagRequestMessage) {
        return "req " + name + " " + seq + " " + std::to_string(m.data("Value").toUInt32());
    }
    if (m.messageId() == DiagFramework::kDiagResultMessage) {
        return "res " + name + " " + seq + " " + std::to_string(m.data("Result").toInt32()) + " " +
               m.data("Message").toStdString();
    }
    return "id " + std::to_string(m.messageId());
}

class DiagConsoleFlows : public testing::Test {
protected:
    void SetUp() override {
        hlib_test::resetHooks();
        ASSERT_EQ(DiagFramework::DiagLogger::initialize(), 0u);
        ASSERT_EQ(DiagFramework::DiagLogger::getInstance().clear(), 0u);
        ASSERT_EQ(TMS::createThreadRepository(), 0u);
        const TMS::DataMap& none = TMS::AbstractMessage::getNullDataMap();
        ASSERT_EQ(root.initialize("Root", 0, 0, 0x4000, 0x10000, 50, 10, none), 0u);
        ASSERT_EQ(root.waitStatus(TMS::STOP), 0u);
        ASSERT_EQ(BASALT::registSystemInfo(root), 0u);
        ASSERT_EQ(host.initialize("Diag", 0, 1, 0x4000, 0x10000, 50, 10, none), 0u);
        ASSERT_EQ(host.waitStatus(TMS::STOP), 0u);
        ASSERT_EQ(root.addThread(host), 0u);
        for (const char* name : kClients) {
            clients.push_back(std::make_unique<tms_test::TestThread>(5));
            ASSERT_EQ(clients.back()->initialize(name, 0, 1, 0x4000, 0x10000, 50, 10, none), 0u);
            ASSERT_EQ(clients.back()->waitStatus(TMS::STOP), 0u);
            ASSERT_EQ(root.addThread(*clients.back()), 0u);
        }
        ASSERT_EQ(root.start(none), 0u);
        host.runOnThread([&] { EXPECT_EQ(host.console.initialize(host, host.channel), 0u); });
    }
    void TearDown() override {
        EXPECT_EQ(root.release(), 0u);
        (void)TMS::destroyThreadRepository();
        EXPECT_EQ(DiagFramework::DiagLogger::finalize(), 0u);
    }

    tms_test::TestThread& client(const std::string& name) {
        for (size_t i = 0; i < clients.size(); ++i) {
            if (name == kClients[i]) return *clients[i];
        }
        ADD_FAILURE() << name;
        return *clients[0];
    }
    // Bytes typed; what the console printed.
    std::string type(const std::string& bytes) {
        std::string out;
        host.runOnThread([&] {
            host.channel.input += bytes;
            (void)host.console.parse();
            out.swap(host.channel.output);
        });
        return out;
    }
    // What the console printed since it was last asked, after everything sent to it before.
    std::string printed() {
        std::string out;
        host.runOnThread([&] { out.swap(host.channel.output); });
        return out;
    }
    // "Thread: message" for every message the destination threads received since the last call.
    std::vector<std::string> sent(size_t expected) {
        std::vector<std::string> all;
        EXPECT_TRUE(tms_test::eventually([&] {
            size_t n = 0;
            for (const auto& c : clients) n += c->received().size();
            return n >= expected;
        }));
        for (size_t i = 0; i < clients.size(); ++i) {
            for (const auto& m : clients[i]->received()) all.push_back(std::string(kClients[i]) + ": " + describe(m));
            clients[i]->clearReceived();
        }
        return all;
    }
    uint32 runMode() {
        HVariant v;
        host.runOnThread([&] { (void)host.getSysParam(v, "RunMode", 0); });
        return v.toUInt32();
    }

    TMS::SystemThread root{5};
    tms_test::Recording<ConsoleHost> host{5};
    std::vector<std::unique_ptr<tms_test::TestThread>> clients;
};

std::vector<std::string> toAll(const std::string& line) {
    std::vector<std::string> v;
    for (const char* c : kClients) v.push_back(std::string(c) + ": " + line);
    return v;
}

TEST_F(DiagConsoleFlows, StartEndAndBroadcasts) {
    host.runOnThread([&] {
        std::vector<std::string> names;
        for (const auto& t : host.console.clientThreads()) names.push_back(t.c_str());
        EXPECT_EQ(names, std::vector<std::string>(std::begin(kClients), std::end(kClients)));
        EXPECT_EQ(host.console.commandCount(), 106u);
    });
    // Not running: DIAG_END only broadcasts; ABORT and DIAG_INIT too.
    EXPECT_EQ(type("DIAG_END\r\n"), "");
    EXPECT_EQ(sent(8), toAll("req DIAG_END 0 0"));
    EXPECT_EQ(type("abort\n"), "");
    EXPECT_EQ(sent(8), toAll("req ABORT 0 0"));

    // The first start prints once, through the thread's own queue, and sets "RunMode" 2.
    EXPECT_EQ(type("diag_start\n"), "PASS: DIAG_START\n");
    EXPECT_EQ(sent(8), toAll("req DIAG_START 0 0"));
    EXPECT_TRUE(tms_test::eventually([&] { return runMode() == 2u; }));
    EXPECT_EQ(type("DIAG_START\n"), "PASS: DIAG_START\n");
    EXPECT_EQ(sent(8), toAll("req DIAG_START 0 0"));

    EXPECT_EQ(type("DIAG_END\n"), "");
    EXPECT_EQ(sent(8), toAll("req DIAG_END 0 0"));
    EXPECT_TRUE(tms_test::eventually([&] { return runMode() == 0u; }));
}

TEST_F(DiagConsoleFlows, CommandsRepliesAndTypedAnswers) {
    EXPECT_EQ(type("DIAG_START\n"), "PASS: DIAG_START\n");
    (void)sent(8);

    struct Step {
        const char* typed;        // typed at the console, or null for a reply
        const char* replyName;    // a reply sent to "Diag" from outside
        uint32 replySeq;
        DiagFramework::DiagResult replyResult;
        const char* replyMessage;
        const char* printed;
        std::vector<std::string> sent;
    };
    using R = DiagFramework::DiagResult;
    const R pass = DiagFramework::DIAG_RESULT_PASS, fail = DiagFramework::DIAG_RESULT_FAIL;
    const Step steps[] = {
        // Typed PASS without a command does nothing; "usb" runs "USB"; PASS finishes a one-step command.
        {"PASS", nullptr, 0, pass, nullptr, "", {}},
        {"  usb \t", nullptr, 0, pass, nullptr, "", {"DeviceControl: req USB 0 0"}},
        {"pass", nullptr, 0, pass, nullptr, "PASS: USB \n\n", {"DeviceControl: res USB 0 1 "}},
        // Four steps passed in turn: the joined messages, one result to each thread.
        {"SLOT_AUDIO", nullptr, 0, pass, nullptr, "", {"Dante: req SLOT_AUDIO 0 0"}},
        {nullptr, "SLOT_AUDIO", 0, pass, "a", "", {"DSP: req SLOT_AUDIO 1 0"}},
        {nullptr, "slot_audio", 0xFFFFFFFFu, pass, nullptr, "", {"Dante: req SLOT_AUDIO 2 0"}},
        {nullptr, "SLOT_AUDIO", 5, pass, nullptr, "DIAG SEQ ERROR! SLOT_AUDIO [received seq = 5]\n", {}},
        {nullptr, "SLOT_AUDIO", 2, pass, "b", "", {"Dante: req SLOT_AUDIO 3 0"}},
        // A reply without a message carries the empty text, which is joined too.
        {nullptr, "SLOT_AUDIO", 3, pass, "c", "PASS: SLOT_AUDIO a  b c\n\n",
         {"DSP: res SLOT_AUDIO 3 1 a  b c", "Dante: res SLOT_AUDIO 3 1 a  b c"}},
        // A fail at step 1 ends it at once; a late result for the idle command is dropped.
        {"SLOT_AUDIO", nullptr, 0, pass, nullptr, "", {"Dante: req SLOT_AUDIO 0 0"}},
        {nullptr, "SLOT_AUDIO", 0, pass, nullptr, "", {"DSP: req SLOT_AUDIO 1 0"}},
        {nullptr, "SLOT_AUDIO", 1, fail, "x", "FAIL: SLOT_AUDIO x\n\n",
         {"DSP: res SLOT_AUDIO 1 0 x", "Dante: res SLOT_AUDIO 1 0 x"}},
        {nullptr, "SLOT_AUDIO", 2, pass, nullptr, "", {}},
        // A second command aborts the first; unknown names.
        {"LCD", nullptr, 0, pass, nullptr, "", {"HUI: req LCD 0 0"}},
        {"GPI", nullptr, 0, pass, nullptr, "The previous running command was aborted.\n", {"ExtCtrl: req GPI 0 0"}},
        {nullptr, "LCD", 0, pass, nullptr, "", {}},
        {"NO_SUCH", nullptr, 0, pass, nullptr, "DIAG COMMAND ERROR! NO_SUCH\n", {}},
        {nullptr, "NO_SUCH", 0, pass, nullptr, "DIAG COMMAND ERROR! NO_SUCH\n", {}},
        {"FAIL", nullptr, 0, pass, nullptr, "FAIL: GPI \n\n", {"ExtCtrl: res GPI 0 0 "}},
    };
    for (size_t i = 0; i < sizeof steps / sizeof steps[0]; ++i) {
        const Step& s = steps[i];
        std::string out;
        if (s.typed != nullptr) {
            out = type(std::string(s.typed) + "\r\n");
        } else {
            ASSERT_EQ(DiagAccessor::replyDiagResult(s.replyName, s.replySeq, s.replyResult, s.replyMessage), 0u);
            out = printed();
        }
        EXPECT_EQ(out, s.printed) << "step " << i;
        std::vector<std::string> got = sent(s.sent.size());
        std::vector<std::string> want = s.sent;
        std::sort(got.begin(), got.end());
        std::sort(want.begin(), want.end());
        EXPECT_EQ(got, want) << "step " << i;
    }
}

TEST_F(DiagConsoleFlows, RequestsFromThreads) {
    EXPECT_EQ(type("DIAG_START\n"), "PASS: DIAG_START\n");
    (void)sent(8);
    // A thread's request: its result goes back to it after the destinations.
    client("MIDI").runOnThread([] { EXPECT_EQ(DiagAccessor::sendDiagRequest("DSP_FPGA_AUDIO", 9), 0u); });
    EXPECT_EQ(sent(1), std::vector<std::string>{"DIO: req DSP_FPGA_AUDIO 0 9"});
    ASSERT_EQ(DiagAccessor::replyDiagResultByOtherThread(62, DiagFramework::DIAG_RESULT_PASS, nullptr), 0u);
    EXPECT_EQ(sent(1), std::vector<std::string>{"DSP: req DSP_FPGA_AUDIO 1 0"});
    ASSERT_EQ(DiagAccessor::replyDiagResult(62, 1, DiagFramework::DIAG_RESULT_PASS, "ok"), 0u);
    EXPECT_EQ(printed(), "PASS: DSP_FPGA_AUDIO ok\n\n");
    EXPECT_EQ(sent(3), (std::vector<std::string>{"DIO: res DSP_FPGA_AUDIO 1 1 ok", "MIDI: res DSP_FPGA_AUDIO 1 1 ok",
                                                 "DSP: res DSP_FPGA_AUDIO 1 1 ok"}));

    // A request with a sequence number other than 0; an output line.
    client("HUI").runOnThread([] {
        EXPECT_EQ(DiagFramework::sendDiagSeqRequestMessage("Diag", "LCD", 2, 0), 0u);
        EXPECT_EQ(DiagAccessor::outputMessage("hello"), 0u);
    });
    EXPECT_EQ(printed(), "DIAG SEQ ERROR! LCD [received seq = 2]\nhello\n");

    // Not running: results are dropped, commands still start.
    EXPECT_EQ(type("DIAG_END\n"), "");
    (void)sent(8);
    EXPECT_EQ(type("RTC\n"), "");
    EXPECT_EQ(sent(1), std::vector<std::string>{"DeviceControl: req RTC 0 0"});
    ASSERT_EQ(DiagAccessor::replyDiagResult("RTC", 0, DiagFramework::DIAG_RESULT_PASS, nullptr), 0u);
    EXPECT_EQ(type("PASS\n"), "");
    EXPECT_EQ(printed(), "");

    // The log holds the names asked for and what was printed.
    char log[4096];
    ASSERT_GT(DiagAccessor::getDiagLog(log, sizeof log), 1u);
    const std::string text = log;
    EXPECT_NE(text.find("DSP_FPGA_AUDIO\nPASS: DSP_FPGA_AUDIO ok\n\n"), std::string::npos) << text;
    EXPECT_NE(text.find("RTC\n"), std::string::npos);
}

TEST_F(DiagConsoleFlows, LineReading) {
    // Echo on: every byte comes back, CR as CR LF, a backspace as BS blank BS.
    EXPECT_EQ(type("echo on\n"), "");
    EXPECT_EQ(type("ab\bx\x7f"), "ab\b \bx\b \b");
    EXPECT_EQ(type("\r"), "\r\nDIAG COMMAND ERROR! a\n");
    EXPECT_EQ(type("ECHO OFF\n"), "ECHO OFF\n");
    EXPECT_EQ(type("zz\n"), "DIAG COMMAND ERROR! zz\n");

    // 100 characters run with their first 79; a backspace frees one place.
    const std::string hundred(100, 'Q');
    EXPECT_EQ(type(hundred + "\n"), "DIAG COMMAND ERROR! " + std::string(79, 'Q') + "\n");
    EXPECT_EQ(type(std::string(80, 'W') + "\b" + "E\n"), "DIAG COMMAND ERROR! " + std::string(79, 'W') + "\n");

    // Blank lines do nothing; an empty line ends the reading until the next wake-up.
    EXPECT_EQ(type(" \t \n"), "");
    EXPECT_EQ(type("\nUSB\n"), "");
    EXPECT_EQ(type(""), "");
    EXPECT_EQ(sent(1), std::vector<std::string>{"DeviceControl: req USB 0 0"});
    // Control bytes other than line ends are not stored; the same command again restarts it.
    EXPECT_EQ(type("U\x01S\x1b" "B\n"), "");
    EXPECT_EQ(sent(1), std::vector<std::string>{"DeviceControl: req USB 0 0"});
}

TEST_F(DiagConsoleFlows, UnboundAndOversizedOutput) {
    host.runOnThread([&] {
        DiagConsole& c = host.console;
        EXPECT_EQ(c.output("%s", std::string(1023, 'o').c_str()), 0u);
        EXPECT_EQ(c.output("%s", std::string(1024, 'o').c_str()), 0x80000000u);
        EXPECT_EQ(c.addClientThreadName(nullptr), 0x80000000u);
        EXPECT_EQ(c.addClientThreadName("dio"), 0u);
        EXPECT_EQ(c.clientThreads().size(), 8u);
        EXPECT_EQ(c.finalize(), 0u);
        EXPECT_EQ(c.onReceiveRequest("USB", 0, nullptr, 0), 0x80000000u);
        EXPECT_EQ(c.onReceiveReply("USB", 0, DiagFramework::DIAG_RESULT_PASS, nullptr), 0x80000000u);
        EXPECT_EQ(c.onReceiveOutputMessage("x"), 0x80000000u);
        EXPECT_EQ(c.output("x"), 0x80000000u);
        EXPECT_EQ(c.parse(), 0x80000000u);
        EXPECT_EQ(c.run(), 0u);
        EXPECT_EQ(c.findDiagCommand(DBGC::StringElement("USB")), nullptr);
        // Bound again: one command per row, the client threads not doubled.
        EXPECT_EQ(c.initialize(host, host.channel), 0u);
        EXPECT_EQ(c.commandCount(), 106u);
        EXPECT_EQ(c.clientThreads().size(), 8u);
        EXPECT_EQ(c.currentCommand(), nullptr);
    });
    std::vector<unsigned int> lines;
    for (const auto& b : hlib_test::debugBreaks()) {
        EXPECT_EQ(b.file, "lib/DiagFramework/diagfrwk_DiagConsole");
        lines.push_back(b.line);
    }
    EXPECT_EQ(lines, std::vector<unsigned int>{141});
    EXPECT_EQ(printed().size(), 1023u);

    // A channel that cannot open: the device-log line, the console stays bound.
    host.runOnThread([&] {
        host.channel.initializeResult = 0x80000000u;
        EXPECT_EQ(host.console.initialize(host, host.channel), 0x80000000u);
        EXPECT_EQ(host.console.output("still"), 0u);
    });
    bool logged = false;
    for (const auto& l : hlib_test::logLines()) {
        logged = logged || (l.file == "lib/DiagFramework/diagfrwk_DiagConsole" && l.line == 86 &&
                            l.message == "[E] DebugConsole::initialize - Cannot initialize 'Low-level I/O'!\n");
    }
    EXPECT_TRUE(logged);
}

// The "Diagnostics" root as the system's descriptors would define it, for as much as the
// framework needs.
const char kDiagnosticsRoot[] = R"(<?xml version="1.0" encoding="UTF-8"?>
<function name="Diagnostics" collections="4" parameters="8" stringsize="64" version="1.0">
  <collections>
    <collection name="Control" arraysize="1">
      <parameter name="CurrentCategory" type="int32_t"><minimum>-1</minimum><maximum>1000</maximum><default>-1</default></parameter>
      <parameter name="CurrentCommand" type="int32_t"><minimum>-1</minimum><maximum>1000</maximum><default>-1</default></parameter>
    </collection>
    <collection name="Command" arraysize="106">
      <parameter name="Result" type="int32_t"><minimum>-1</minimum><maximum>2</maximum><default>-1</default></parameter>
    </collection>
  </collections>
</function>
)";

TEST_F(DiagConsoleFlows, DiagnosticsFieldShowsTheCommand) {
    // The broker and the model's field cache live for the process: this is their one user here.
    static DeviceControl::MMSMutex mutex{nullptr, nullptr};
    MMS::Field field(nullptr, nullptr, nullptr, nullptr, nullptr);
    ASSERT_EQ(field.startBuild(), 0u);
    ASSERT_EQ(MMS::XmlParser::Parse(&field, "Diagnostics", 11, "Diagnostics", 11, kDiagnosticsRoot,
                                    sizeof kDiagnosticsRoot - 1, MMS::MMS_BUILD_NONE, nullptr, 0),
              0u);
    ASSERT_EQ(field.finishBuild(1), 0u);
    auto& broker = DeviceControl::MMSInstanceBroker::getInstance();
    ASSERT_EQ(broker.initialize(mutex, nullptr), 0u);
    ASSERT_EQ(broker.registerMmsInstance(&field, "Diagnostics", DeviceControl::MMSInstanceBroker::PERMISSION_ALL, 0),
              0u);
    ASSERT_EQ(DIVOZAV::FieldCollectionForZR::initialize(), 0u);

    const auto value = [&](const char* address, int channel) {
        DIVOZAV::MMSAddress a(&field, "Diagnostics", address);
        EXPECT_EQ(a.setCh(0, static_cast<unsigned int>(channel)), 0u);
        HVariant v;
        EXPECT_EQ(a.getValue(v, nullptr, 0, 0), 0u) << address;
        return v.toInt32();
    };
    const auto shown = [&](int category, int command, int result) {
        EXPECT_EQ(value("Control/CurrentCategory", 0), category);
        EXPECT_EQ(value("Control/CurrentCommand", 0), command);
        EXPECT_EQ(value("Command/Result", command), result);
    };

    EXPECT_EQ(type("DIAG_START\n"), "PASS: DIAG_START\n");
    (void)sent(8);
    EXPECT_EQ(type("SLOT_AUDIO\n"), "");
    (void)sent(1);
    shown(12, 73, 0);
    ASSERT_EQ(DiagAccessor::replyDiagResult("SLOT_AUDIO", 0, DiagFramework::DIAG_RESULT_PASS, nullptr), 0u);
    (void)sent(1);
    shown(12, 73, 0);
    ASSERT_EQ(DiagAccessor::replyDiagResult("SLOT_AUDIO", 1, DiagFramework::DIAG_RESULT_FAIL, nullptr), 0u);
    EXPECT_EQ(printed(), "FAIL: SLOT_AUDIO \n\n");
    (void)sent(2);
    shown(12, 73, 2);

    EXPECT_EQ(type("usb\n"), "");
    (void)sent(1);
    shown(6, 43, 0);
    EXPECT_EQ(value("Command/Result", 73), 2);
    EXPECT_EQ(type("PASS\n"), "PASS: USB \n\n");
    (void)sent(1);
    shown(6, 43, 1);
    EXPECT_EQ(value("Command/Result", 0), -1);

    EXPECT_EQ(DIVOZAV::FieldCollectionForZR::finalize(), 0u);
    MMS::IField* out = nullptr;
    EXPECT_EQ(broker.unregisterMmsInstance(&out, "Diagnostics"), 0u);
    EXPECT_EQ(out, &field);
}

}  // namespace
