/*
 * Drives the SCP server through fake sockets and models and an in-memory file layer, so replies,
 * notifications, send queues and file transfers can be checked byte by byte, and pins the order of
 * the command table. A test queues bytes in a fake session, calls onReceived, onSent or onTimer as
 * the socket's owner would, and reads what was written. Accept, receive, sent and disconnect calls
 * number sessions from 1, while calls that take a session index count from 0. Time stands still
 * unless a test advances its clock.
 */
#include "oswrap_testclock.h"
#include "scp_CommandTestSupport.h"
#include "scp_FakeSocket.h"
#include "scp_FileTestSupport.h"
#include "scp_ScpServer.h"
#include "scp_TestHeap.h"

#include <gtest/gtest.h>

#include <atomic>
#include <strings.h>
#include <deque>
#include <string>
#include <thread>
#include <vector>

using namespace SCP;
using scp_test::testHeap;

namespace {

// The clock hook is a plain function pointer and cannot carry an object, so the time has to live
// at file level.
std::atomic<uint32> s_now{0};
uint32 testNow() { return s_now.load(); }

// Puts the hand-moved clock in place, starting at 1000 ms, and takes it out again when destroyed.
// Declare it before the server fixture, so that it is there for the server's whole life.
struct TestClock {
    TestClock() {
        s_now = 1000;
        oswrap_detail::timerClock = &testNow;
    }
    ~TestClock() { oswrap_detail::timerClock = nullptr; }
    void advance(uint32 ms) { s_now += ms; }
};

using scp_test::FakeListener;
using scp_test::FakeSession;

std::atomic<int> s_notified{0};
std::atomic<unsigned> s_notifyTask{0};
unsigned recordNotify(unsigned short task, unsigned char, unsigned, unsigned, unsigned) {
    // The task is stored before the count goes up, so a reader that sees the new count also sees
    // the matching task.
    s_notifyTask = task;
    ++s_notified;
    return 0;
}

// Brings up a server with n sessions already accepted. The destructor destroys the server in its
// body, before the members go, so the socket and models it was given outlive it. Without a file
// factory the server is initialized through the shorter overload.
struct ServerFixture {
    explicit ServerFixture(unsigned int n = 3, IScpFileFactory* files = nullptr) : socket(n) {
        (void)testHeap();
        param.add("PRM:a", 4, 1, 5);
        server = static_cast<ScpServer*>(createScpServer(scp_test::kScpTestHeapId));
        EXPECT_NE(server, nullptr);
        if (files != nullptr) {
            EXPECT_EQ(server->initialize(&recordNotify, socket, device, param, meter, *files), 0u);
        } else {
            EXPECT_EQ(server->initialize(&recordNotify, socket, device, param, meter), 0u);
        }
        for (unsigned int i = 1; i <= n; ++i) {
            EXPECT_EQ(server->onAccepted(1, 0, static_cast<signed char>(i)), 0u);
        }
    }
    ~ServerFixture() { EXPECT_EQ(destroyScpServer(server), 0u); }

    FakeSession& at(unsigned int s) { return socket.sessions[s - 1]; }
    // Feeds one chunk and returns just what was written during that call, because the old output
    // is cleared first. The result can include the rest of an earlier reply that was still
    // waiting, and it is cut short when the session has little send room.
    std::string say(unsigned int s, const std::string& bytes) {
        at(s).chunks.push_back(bytes);
        at(s).written.clear();
        (void)server->onReceived(1, static_cast<signed char>(s));
        return at(s).written;
    }

    FakeListener socket;
    scp_test::RecordingDevice device;
    scp_test::ArrayParameter param;
    ScpMeter meter;
    ScpServer* server = nullptr;
};

}  // namespace

TEST(ScpServer, ReplyScenarios) {
    struct Row {
        const char* name;
        std::string in;
        std::string out;
    };
    const Row rows[] = {
        {"two commands in one chunk", "get PRM:a 0 0\nget PRM:a 1 0\n", "OK get PRM:a 0 0 5\nOK get PRM:a 1 0 6\n"},
        {"empty line", "\n", "\n"},
        {"word in capitals", "GET PRM:a 2 0\n", "OK get PRM:a 2 0 7\n"},
        {"word that only begins with a command", "getx PRM:a 0 0\n", "ERROR unknown UnknownCommand\n"},
        {"not implemented word", "nosuch\n", "ERROR unknown UnknownCommand\n"},
        {"invalid byte skipped, the rest served", "get PRM:a 0 0\n\xFF prmnum\n", "OK get PRM:a 0 0 5\nOK prmnum 1\n"},
        {"cut UTF-8 waits in the carry", "get PRM:a 0 0\n\xC3", "OK get PRM:a 0 0 5\n"},
        {"json switch then json get in one chunk", "scpmode format json\n{\"command\":\"get\",\"address\":\"PRM:a\",\"x\":0,\"y\":0}\n",
         "{\"report\":\"OK\",\"command\":\"scpmode\",\"tag\":\"format\",\"data\":\"json\"}\n"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        // A new server for the row keeps a format switch or a carried byte such as the lone \xC3
        // from reaching the next row.
        ServerFixture f;
        const std::string got = f.say(1, r.in);
        EXPECT_EQ(got.substr(0, r.out.size()), r.out);
        // Matches names that begin with json. There the expected text covers just the reply to the
        // switch, so the get reply behind it is looked for separately; the other rows must match
        // to the last byte.
        if (std::string(r.name).rfind("json", 0) == 0) {
            EXPECT_NE(got.find("{\"report\":\"OK\",\"command\":\"get\""), std::string::npos) << got;
        } else {
            EXPECT_EQ(got, r.out);
        }
    }
}

TEST(ScpServer, SecondCommandWaitsForSendRoom) {
    ServerFixture f;
    // Ten bytes of room end the first reply in the middle of the address, at OK get PRM. The later
    // onSent() call first sends the rest and then runs the second command, so the two replies
    // cannot mix.
    f.at(1).room = 10;
    const std::string first = f.say(1, "get PRM:a 0 0\nget PRM:a 1 0\n");
    EXPECT_EQ(first, "OK get PRM");
    // The second command is held until the first reply has gone.
    f.at(1).room = 1000;
    f.at(1).written.clear();
    EXPECT_EQ(f.server->onSent(1, 1), 0u);
    EXPECT_EQ(f.at(1).written, ":a 0 0 5\nOK get PRM:a 1 0 6\n");
}

TEST(ScpServer, NewMessageBehindPendingOutputKeepsTheHalfSentLine) {
    ServerFixture f;
    f.at(1).room = 5;
    (void)f.say(1, "get PRM:a 0 0\n");
    ASSERT_EQ(f.at(1).written, "OK ge");
    f.at(1).room = 0;
    std::string big(990, 'x');
    // 14 bytes of the first reply still wait, and 990 more are refused with 0x80000008. No byte of
    // the new message has gone out, so the client's line is still whole and the session stays
    // connected.
    EXPECT_EQ(f.server->sendToClient(0, reinterpret_cast<const unsigned char*>(big.data()), 990), 0x80000008u);
    f.at(1).room = 1000;
    f.at(1).written.clear();
    (void)f.server->onSent(1, 1);
    EXPECT_EQ(f.at(1).written, "t PRM:a 0 0 5\n");
    EXPECT_EQ(f.at(1).disconnects, 0);
}

TEST(ScpServer, UnqueueableRestOfAStartedLineDisconnects) {
    ServerFixture f;
    f.at(1).room = 3;
    std::string big(1100, 'y');
    // Three bytes leave and the other 1097 cannot be queued. The client has then seen the start of
    // a line that will not be finished, so the server ends the connection, unlike the refusal
    // above where nothing had been sent.
    EXPECT_EQ(f.server->sendToClient(0, reinterpret_cast<const unsigned char*>(big.data()), 1100), 0x80000008u);
    EXPECT_EQ(f.at(1).disconnects, 1);
}

TEST(ScpServer, PartialSendQueuesTheRest) {
    ServerFixture f;
    f.at(1).partOf = 4;
    // 0x80000007 says that a part was taken and the rest is queued: abcd goes out and efgh waits
    // for retryToSend(). The written text is not cleared in between, so the second check shows
    // both halves joined in order.
    EXPECT_EQ(f.server->sendToClient(0, reinterpret_cast<const unsigned char*>("abcdefgh"), 8), 0x80000007u);
    EXPECT_EQ(f.at(1).written, "abcd");
    f.at(1).partOf = 0;
    EXPECT_EQ(f.server->retryToSend(0), 0u);
    EXPECT_EQ(f.at(1).written, "abcdefgh");
    // A send that fails outright gives the other code, 0x80000008, so callers can tell it from
    // output that is merely waiting.
    f.at(1).failSend = true;
    EXPECT_EQ(f.server->sendToClient(0, reinterpret_cast<const unsigned char*>("z"), 1), 0x80000008u);
}

TEST(ScpServer, ExternalRetrySendsNothingBehindPendingOutput) {
    ServerFixture f;
    f.at(1).room = 2;
    EXPECT_EQ(f.server->sendToClient(0, reinterpret_cast<const unsigned char*>("abcd"), 4), 0x80000007u);
    f.at(1).room = 100;
    f.at(1).written.clear();
    f.at(1).room = 0;
    // Here 0x80000007 means that the caller keeps the message and has to offer it again. The retry
    // afterwards writes cd and no n, which proves that the new byte was not put in the queue
    // behind the old ones.
    EXPECT_EQ(f.server->sendToClientForExternalRetry(0, reinterpret_cast<const unsigned char*>("n"), 1),
              0x80000007u);
    f.at(1).room = 100;
    (void)f.server->retryToSend(0);
    EXPECT_EQ(f.at(1).written, "cd");
}

TEST(ScpServer, SessionBoundsAndDisconnect) {
    ServerFixture f;
    // With three sessions the valid socket numbers are 1 to 3. Both neighbours, 0 and 4, are
    // refused with the same code.
    EXPECT_EQ(f.server->onReceived(1, 0), 0x80000000u);
    EXPECT_EQ(f.server->onReceived(1, 4), 0x80000000u);
    EXPECT_EQ(f.server->addChildSession(0), 0x80000006u);
    EXPECT_EQ(f.server->addChildSession(7), 5u);
    // A command left unfinished by a client that leaves does not run into the next one's bytes.
    EXPECT_EQ(f.say(2, "set PRM:a 0 0 "), "");
    // One byte of room leaves most of a reply waiting when the client goes, so the disconnect has
    // queued output to drop as well as received text.
    f.at(2).room = 1;
    (void)f.say(2, "get PRM:a 0 0\n");
    EXPECT_EQ(f.server->onDisconnected(1, 2), 0u);
    EXPECT_FALSE(f.server->getChildSessionData(1)->isEnabled());
    EXPECT_EQ(f.server->onAccepted(1, 0, 2), 0u);
    f.at(2).room = 1000;
    // The whole answer is one error line. The 5 was taken as a command of its own and not as the
    // value of the earlier set, and nothing of the old client's waiting reply came out first.
    EXPECT_EQ(f.say(2, "5\n"), "ERROR unknown UnknownCommand\n");
}

// The limit is 1000 ms without traffic. The command arrives at 1000, the pass at 1900 is 900 ms
// later and does nothing, and the pass at 3001 is 2001 ms later and disconnects. Session 2 asked
// for no limit and stays.
TEST(ScpServer, KeepAliveDisconnectsAtTheNextTimerPass) {
    TestClock clock;
    ServerFixture f;
    EXPECT_EQ(f.say(1, "scpmode keepalive 1000\n"), "OK scpmode keepalive 1000\n");
    clock.advance(900);
    (void)f.server->onTimer();
    EXPECT_EQ(f.at(1).disconnects, 0);
    clock.advance(1101);
    (void)f.server->onTimer();
    EXPECT_EQ(f.at(1).disconnects, 1);
    EXPECT_EQ(f.at(2).disconnects, 0);
}

TEST(ScpServer, ParameterChangeFromAnotherThreadReachesTheNotifyFunction) {
    ServerFixture f;
    // The counter is shared by the tests in this file, so it has to start from 0 here for the
    // count of 1 to mean anything.
    s_notified = 0;
    // The change is reported on a second thread, yet the notify function is handed the task of the
    // server's owner. The join makes sure that the call is over before the counters are read.
    std::thread t([&] { (void)f.server->onParameterChanged(1, 0, 2, 0); });
    t.join();
    EXPECT_EQ(s_notified.load(), 1);
    EXPECT_EQ(s_notifyTask.load(), f.server->getOwnerTaskId());
}

// The inner scope ends before the second count, so the server is gone by then. It is left with a
// JSON session and with a reply cut after two bytes, so blocks held for either would show up as a
// difference.
TEST(ScpServer, CreateAndDestroyLeaveNoBlocks) {
    auto& heap = testHeap();
    const auto before = heap.liveBlocks();
    {
        ServerFixture f;
        (void)f.say(1, "scpmode format json\n");
        f.at(2).room = 2;
        (void)f.say(2, "get PRM:a 0 0\nget PRM:a 1 0\n");
    }
    EXPECT_EQ(heap.liveBlocks(), before);
    EXPECT_EQ(destroyScpServer(nullptr), 0x80000000u);
    EXPECT_EQ(createScpServer(31), nullptr);
}

TEST(ScpServer, ParameterNotificationsSkipTheCausingSession) {
    ServerFixture f;
    (void)f.say(2, "scpmode format json\n");
    // Removes the reply to the format switch, so that the checks below see notifications alone.
    for (unsigned int s = 1; s <= 3; ++s) f.at(s).written.clear();
    // Session indexes are 0-based: index 1 is the socket's session 2.
    EXPECT_EQ(f.server->onFoundDirty(1, 0, 1, 0), 0u);
    EXPECT_EQ(f.at(1).written, "NOTIFY set PRM:a 1 0 6 \"6.00\"\n");
    EXPECT_EQ(f.at(2).written, "");
    EXPECT_EQ(f.at(3).written, "NOTIFY set PRM:a 1 0 6 \"6.00\"\n");
    f.at(1).written.clear();
    // Now index 0 is the cause: the RAW session stays silent and the JSON session hears of it in
    // its own format. The value is 6 because the array starts at 5 and x is 1.
    EXPECT_EQ(f.server->onFoundDirty(0, 0, 1, 0), 0u);
    EXPECT_EQ(f.at(1).written, "");
    EXPECT_EQ(f.at(2).written,
              "{\"report\":\"NOTIFY\",\"command\":\"set\",\"address\":\"PRM:a\",\"x\":1,\"y\":0,\"param\":6,"
              "\"text\":\"6.00\"}\n");
    // The first argument names the session that receives the notification, whereas in
    // onFoundDirty() it names the one to leave out. A disconnected index, 2, and one beyond the
    // sessions, 9, give the same error.
    EXPECT_EQ(f.server->onFoundDirtyWithTarget(1, 0, 1, 0), 0u);
    (void)f.server->onDisconnected(1, 3);
    EXPECT_EQ(f.server->onFoundDirtyWithTarget(2, 0, 1, 0), 0x80000004u);
    EXPECT_EQ(f.server->onFoundDirtyWithTarget(9, 0, 1, 0), 0x80000004u);
    // Pending output: the notification is skipped, not queued.
    f.at(1).room = 2;
    (void)f.server->sendToClient(0, reinterpret_cast<const unsigned char*>("abcd"), 4);
    EXPECT_EQ(f.server->onFoundDirtyWithTarget(0, 0, 1, 0), 0x80000005u);
}

TEST(ScpServer, DeviceEventAndSnapshotNotifications) {
    ServerFixture f(2);
    (void)f.say(2, "scpmode format json\n");
    f.at(1).written.clear();
    f.at(2).written.clear();
    // The quote inside the value is escaped with a backslash in both formats, so RAW text follows
    // the JSON way here and not the doubled quotes of the CSV lists.
    EXPECT_EQ(f.server->onDeviceStatusChanged(L"runmode", L"te\"st"), 0u);
    EXPECT_EQ(f.at(1).written, "NOTIFY devstatus runmode \"te\\\"st\"\n");
    EXPECT_EQ(f.at(2).written, "{\"report\":\"NOTIFY\",\"command\":\"devstatus\",\"tag\":\"runmode\",\"data\":\"te\\\"st\"}\n");
    f.at(1).written.clear();
    f.at(2).written.clear();
    std::vector<UnicodeString> args;
    args.push_back(scp_test::ustr("a"));
    args.push_back(scp_test::ustr("b c"));
    EXPECT_EQ(f.server->onEventExecuted(1, scp_test::ustr("echo"), args), 0u);  // index 1: socket session 2
    EXPECT_EQ(f.at(1).written, "NOTIFY event echo \"a\" \"b c\"\n");
    EXPECT_EQ(f.at(2).written, "");
    f.at(1).written.clear();
    // SS_UPDATED and SS_UPDATED2 produce the same line. The value 5 has no line of its own:
    // nothing is written, but the call still returns 0, so an unknown reason does not count as a
    // failure.
    const std::pair<IScpParameterCallback::SSChangeReason, const char*> kinds[] = {
        {IScpParameterCallback::SS_RECALLED, "NOTIFY ssrecall_ex scene 3\n"},
        {IScpParameterCallback::SS_CURRENT_CHANGED, "NOTIFY sscurrent_ex scene 3\n"},
        {IScpParameterCallback::SS_UPDATED, "NOTIFY ssupdate_ex scene 3\n"},
        {IScpParameterCallback::SS_UPDATED2, "NOTIFY ssupdate_ex scene 3\n"},
        {IScpParameterCallback::SS_NUMBER_CHANGED, "NOTIFY ssnum_ex scene 3\n"},
        {static_cast<IScpParameterCallback::SSChangeReason>(5), ""},
    };
    for (const auto& k : kinds) {
        f.at(1).written.clear();
        EXPECT_EQ(f.server->onSnapshotChanged(1, scp_test::ustr("scene"), 3, k.first), 0u);
        EXPECT_EQ(f.at(1).written, k.second);
    }
}

namespace {

// Reports one chosen attribute type for every address.
class TypedParameter : public scp_test::ArrayParameter {
public:
    uint32 type = ScpAddressAttrib::TYPE_INTEGER;
    uint32 getAttrib(ScpAddressAttrib& a, unsigned int index) const override {
        const uint32 r = ArrayParameter::getAttrib(a, index);
        // The type is replaced after the base class has filled in the rest, whatever that call
        // returned. Going through uint32 lets a test use a number such as 7 as well as the named
        // types.
        a.type = static_cast<ScpAddressAttrib::Type>(type);
        return r;
    }
};

}  // namespace

// A session in normalized mode hears setn for the integer and frequency types. Binary, string and
// the number 7 fall back to plain set.
TEST(ScpServer, NormalizedSessionsGetSetnForNumberTypesOnly) {
    const std::pair<uint32, const char*> rows[] = {
        {ScpAddressAttrib::TYPE_INTEGER, "NOTIFY setn PRM:a 0 0 5 \"5.00\"\n"},
        {ScpAddressAttrib::TYPE_FREQ, "NOTIFY setn PRM:a 0 0 5 \"5.00\"\n"},
        {ScpAddressAttrib::TYPE_BINARY, "NOTIFY set PRM:a 0 0 5 \"5.00\"\n"},
        {ScpAddressAttrib::TYPE_STRING, "NOTIFY set PRM:a 0 0 5 \"5.00\"\n"},
        {7, "NOTIFY set PRM:a 0 0 5 \"5.00\"\n"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.first);
        (void)testHeap();
        // The setup is written out here because ServerFixture has a plain ArrayParameter, and this
        // test needs the model whose type it can choose.
        FakeListener socket(2);
        scp_test::RecordingDevice device;
        TypedParameter param;
        param.type = row.first;
        param.add("PRM:a", 1, 1, 5);
        ScpMeter meter;
        IScpServer* server = createScpServer(scp_test::kScpTestHeapId);
        ASSERT_NE(server, nullptr);
        ASSERT_EQ(server->initialize(nullptr, socket, device, param, meter), 0u);
        (void)server->onAccepted(1, 0, 1);
        (void)server->onAccepted(1, 0, 2);
        socket.sessions[0].chunks.push_back("scpmode valuetype normalized\n");
        (void)server->onReceived(1, 1);
        socket.sessions[0].written.clear();
        // Index 1 is given as the cause, so just the normalized session is notified and the other
        // one must stay silent. The targeted call below then addresses index 1 itself.
        EXPECT_EQ(server->onFoundDirty(1, 0, 0, 0), 0u);
        EXPECT_EQ(socket.sessions[0].written, row.second);
        EXPECT_EQ(socket.sessions[1].written, "");
        // The RAW-valued session always gets set.
        EXPECT_EQ(server->onFoundDirtyWithTarget(1, 0, 0, 0), 0u);
        EXPECT_EQ(socket.sessions[1].written, "NOTIFY set PRM:a 0 0 5 \"5.00\"\n");
        EXPECT_EQ(destroyScpServer(server), 0u);
    }
}

namespace {

// Meter 0: "MTR:m", level, bytes; meter 1: "MTR:w", level100, 16-bit words.
class FixedMeter : public ScpMeter {
public:
    std::vector<unsigned char> bytes{0x0a, 0xff, 0x00};
    // The second word is -1 to show that a negative value is printed as its 16-bit pattern: the
    // pair appears as 0102 and ffff.
    std::vector<short> words{0x0102, -1};
    uint32 getAddressNum() const override { return 2; }
    uint32 getIndexFromAddress(unsigned int& index, const UnicodeString& address) const override {
        const std::string a = scp_test::utf8(address);
        // Lookup ignores case, while getAddress() returns one fixed spelling. That is why mtrstart
        // mtr:m is answered with MTR:m in the command test below.
        if (strcasecmp(a.c_str(), "MTR:m") == 0) index = 0;
        else if (strcasecmp(a.c_str(), "MTR:w") == 0) index = 1;
        else return 0x80000005u;
        return 0;
    }
    uint32 getAddress(UnicodeString& address, unsigned int index) const override {
        if (index > 1) return 0x80000005u;
        (void)address.fromAscii(index == 0 ? "MTR:m" : "MTR:w", 0xFFFFFFFFu);
        return 0;
    }
    uint32 getAttrib(ScpMeterAttrib& a, unsigned int index) const override {
        if (index > 1) return 0x80000005u;
        a.type = index == 0 ? ScpMeterAttrib::TYPE_LEVEL : ScpMeterAttrib::TYPE_LEVEL100;
        a.address = index == 0 ? L"MTR:m" : L"MTR:w";
        a.num = index == 0 ? static_cast<uint32>(bytes.size()) : static_cast<uint32>(words.size());
        return 0;
    }
    // The count is a number of values, not of bytes: the two words take four bytes and give 2. The
    // pointer leads into the vector, so it holds until a test changes that vector.
    uint32 getMeters(const unsigned char*& data, unsigned int& count, unsigned int index) const override {
        if (index == 0) {
            data = bytes.data();
            count = static_cast<unsigned int>(bytes.size());
        } else {
            data = reinterpret_cast<const unsigned char*>(words.data());
            count = static_cast<unsigned int>(words.size());
        }
        return 0;
    }
};

}  // namespace

TEST(ScpServer, DueMeterSubscriptionsAreSentOnTheTimerPass) {
    TestClock clock;
    (void)testHeap();
    FakeListener socket(2);
    scp_test::RecordingDevice device;
    scp_test::ArrayParameter param;
    FixedMeter meter;
    IScpServer* server = createScpServer(scp_test::kScpTestHeapId);
    ASSERT_NE(server, nullptr);
    ASSERT_EQ(server->initialize(nullptr, socket, device, param, meter), 0u);
    (void)server->onAccepted(1, 0, 1);
    (void)server->onAccepted(1, 0, 2);
    ScpServer& s = *static_cast<ScpServer*>(server);
    // Subscribes at 1000 ms with an interval of 100 ms. The pass at the same moment sends nothing,
    // and the pass at 1100 sends the first values, so a subscription waits one full interval
    // before its first notification.
    ASSERT_EQ(s.getChildSessionData(0)->setMeterStart(0, 100), 0u);
    ASSERT_EQ(s.getChildSessionData(1)->setMeterStart(1, 100), 0u);
    ASSERT_EQ(s.getChildSessionData(1)->changeScpFormat(SCP_FORMAT_JSON), 0u);
    (void)server->onTimer();
    EXPECT_EQ(socket.sessions[0].written, "");
    clock.advance(100);
    (void)server->onTimer();
    EXPECT_EQ(socket.sessions[0].written, "NOTIFY mtr MTR:m level 0a ff 00\n");
    EXPECT_EQ(socket.sessions[1].written,
              "{\"report\":\"NOTIFY\",\"command\":\"mtr\",\"address\":\"MTR:w\",\"type\":\"level100\",\"meter\":[0102,ffff]}\n");
    // A model count above the line's room reads no more than 256 values.
    meter.bytes.assign(300, 0x11);
    socket.sessions[0].written.clear();
    clock.advance(100);
    (void)server->onTimer();
    std::string want = "NOTIFY mtr MTR:m level";
    // The model now offers 300 values, but the line ends after 256 of them, complete with its line
    // feed.
    for (int i = 0; i < 256; ++i) want += " 11";
    EXPECT_EQ(socket.sessions[0].written, want + "\n");
    // Subscriptions lapse 10 s after they were made.
    clock.advance(10000);
    (void)server->onTimer();
    // The subscription dates from 1000 and the last pass ran at 11200. Whatever that pass wrote is
    // thrown away, and the next one, at 11300 with an interval gone by, must stay silent.
    socket.sessions[0].written.clear();
    clock.advance(100);
    (void)server->onTimer();
    EXPECT_EQ(socket.sessions[0].written, "");
    EXPECT_EQ(destroyScpServer(server), 0u);
}

TEST(ScpServer, MeterCommandsSubscribeTheRequestingSession) {
    TestClock clock;
    (void)testHeap();
    FakeListener socket(2);
    scp_test::RecordingDevice device;
    scp_test::ArrayParameter param;
    FixedMeter meter;
    IScpServer* server = createScpServer(scp_test::kScpTestHeapId);
    ASSERT_NE(server, nullptr);
    ASSERT_EQ(server->initialize(nullptr, socket, device, param, meter), 0u);
    (void)server->onAccepted(1, 0, 1);
    (void)server->onAccepted(1, 0, 2);
    // Sends one command line as socket session 1 and returns its reply. The old output is cleared
    // first, so the reply can be compared as a whole.
    auto say = [&](const std::string& line) {
        socket.sessions[0].written.clear();
        socket.sessions[0].chunks.push_back(line + "\n");
        (void)server->onReceived(1, 1);
        return socket.sessions[0].written;
    };
    // The rows run in order on one server, so they build on each other. Stopping a meter that was
    // not started is still answered with OK. The start with 0 is accepted too, and the start with
    // 100 after it leaves the subscription that the timer check below relies on.
    const std::pair<const char*, const char*> rows[] = {
        {"mtrnum", "OK mtrnum 2\n"},
        {"mtrinfo 1", "OK mtrinfo 1 \"MTR:w\" 2 level100\n"},
        {"mtrinfo -1", "ERROR mtrinfo InvalidArgument\n"},
        {"mtrstart MTR:x 100", "ERROR mtrstart UnknownAddress\n"},
        {"mtrstart mtr:m -1", "ERROR mtrstart InvalidArgument\n"},
        {"mtrstop MTR:w", "OK mtrstop MTR:w\n"},
        {"mtrstart mtr:m 0", "OK mtrstart MTR:m\n"},
        {"mtrstart mtr:m 100", "OK mtrstart MTR:m\n"},
    };
    for (const auto& r : rows) EXPECT_EQ(say(r.first), r.second) << r.first;
    socket.sessions[0].written.clear();
    clock.advance(100);
    (void)server->onTimer();
    EXPECT_EQ(socket.sessions[0].written, "NOTIFY mtr MTR:m level 0a ff 00\n");
    // The second session sent no mtrstart and gets nothing, so a subscription belongs to the
    // session that asked for it.
    EXPECT_EQ(socket.sessions[1].written, "");
    EXPECT_EQ(say("mtrstop MTR:m"), "OK mtrstop MTR:m\n");
    clock.advance(100);
    socket.sessions[0].written.clear();
    (void)server->onTimer();
    EXPECT_EQ(socket.sessions[0].written, "");
    EXPECT_EQ(destroyScpServer(server), 0u);
}

namespace {

using scp_test::base64Of;
using scp_test::checksumOf;

// Holds a file factory and a server that uses it. The factory is declared first, so it exists
// before the server receives it and is destroyed after the server. The deferred flag is set once
// both are built, before a command arrives.
struct FileFixture {
    explicit FileFixture(bool deferred) { files.deferred = deferred; }
    scp_test::MemoryFileFactory files;
    ServerFixture f{3, &files};
    // The line a command gets, completions included.
    std::string ask(unsigned int s, const std::string& line) {
        std::string out = f.say(s, line);
        // The first part of the answer is already copied to out, so clearing here keeps it from
        // being added twice. With deferred completions the reply appears during flush(); otherwise
        // it is in out and flush() adds nothing.
        f.at(s).written.clear();
        files.flush();
        return out + f.at(s).written;
    }
};

}  // namespace

TEST(ScpServerFiles, OpenReadAnswersOnlyAtCompletion) {
    for (bool deferred : {false, true}) {
        SCOPED_TRACE(deferred ? "deferred" : "synchronous");
        FileFixture x(deferred);
        x.files.files["a.bin"] = "hello";
        // Failing in the call: answered at once.
        EXPECT_EQ(x.f.say(1, "fopenr \"nosuch\"\n"), "ERROR fopenr UnknownAddress\n");
        const std::string now = x.f.say(1, "fopenr \"a.bin\"\n");
        // A deferred open stays silent until the completion arrives in flush(), while a
        // synchronous one is answered within the call. The reply carries the file size, its
        // checksum and the block size of 512.
        EXPECT_EQ(now, deferred ? "" : "OK fopenr \"a.bin\" 5 " + checksumOf("hello") + " 512\n");
        x.f.at(1).written.clear();
        x.files.flush();
        EXPECT_EQ(x.f.at(1).written, deferred ? "OK fopenr \"a.bin\" 5 " + checksumOf("hello") + " 512\n" : "");
        x.f.at(1).written.clear();
        x.files.flush();
        EXPECT_EQ(x.f.at(1).written, "");  // exactly once
        // Only the asking session hears of it.
        EXPECT_EQ(x.f.at(2).written, "");
        EXPECT_EQ(x.ask(1, "fclose \"a.bin\"\n"), "OK fclose \"a.bin\"\n");
    }
}

TEST(ScpServerFiles, WriteThenReadBackInBlocks) {
    FileFixture x(true);
    std::string content;
    // Since 7 is odd, the low byte of i * 7 runs through all 256 values, so the content holds
    // zeros, quotes and line feeds that could not travel in a text line without base64.
    for (int i = 0; i < 1300; ++i) content += static_cast<char>((i * 7) & 0xFF);
    EXPECT_EQ(x.ask(1, "fopenw \"d/c.bin\" 1300 " + checksumOf(content) + "\n"), "OK fopenw \"d/c.bin\" 512\n");
    // 1300 bytes go out as blocks of 512, 512 and 276. The command states the start, the byte
    // count, the encoded length, the checksum of the block and then the base64 text.
    for (size_t pos = 0; pos < content.size(); pos += 512) {
        const std::string block = content.substr(pos, 512);
        const std::string b64 = base64Of(block);
        EXPECT_EQ(x.ask(1, "fwrite \"d/c.bin\" " + std::to_string(pos) + " " + std::to_string(block.size()) + " " +
                               std::to_string(b64.size()) + " " + checksumOf(block) + " " + b64 + "\n"),
                  "OK fwrite \"d/c.bin\" " + std::to_string(pos) + " " + std::to_string(block.size()) + "\n");
    }
    EXPECT_EQ(x.ask(1, "fclose \"d/c.bin\"\n"), "OK fclose \"d/c.bin\"\n");
    EXPECT_EQ(x.files.files["d/c.bin"], content);

    (void)x.ask(1, "scpmode format json\n");
    EXPECT_EQ(x.ask(1, "{\"command\":\"fopenr\",\"path\":\"d/c.bin\"}\n"),
              "{\"report\":\"OK\",\"command\":\"fopenr\",\"path\":\"d/c.bin\",\"filesize\":1300,\"checksum\":" +
                  checksumOf(content) + ",\"blocksize\":512}\n");
    // The last block starts at 1024 and has 276 bytes. The read asks for 512, and the reply gives
    // the 276 there are, with an encoded length of 276 / 3 * 4 = 368.
    const std::string tail = content.substr(1024);
    // The block is written without quotes in JSON too.
    EXPECT_EQ(x.ask(1, "{\"command\":\"fread\",\"path\":\"d/c.bin\",\"startpos\":1024,\"readbytes\":512}\n"),
              "{\"report\":\"OK\",\"command\":\"fread\",\"path\":\"d/c.bin\",\"startpos\":1024,\"readbytes\":276,"
              "\"encodedbytes\":368,\"checksum\":" +
                  checksumOf(tail) + ",\"datablock\":" + base64Of(tail) + "}\n");
    EXPECT_EQ(x.ask(1, "{\"command\":\"fabort\",\"path\":\"d/c.bin\"}\n"),
              "{\"report\":\"OK\",\"command\":\"fabort\",\"path\":\"d/c.bin\"}\n");
    EXPECT_EQ(x.files.liveFiles, 0);
}

TEST(ScpServerFiles, RequestsRefusedBeforeTheFileLayer) {
    // Three bytes encode to the four characters YWJj, so a byte count of 4 asks for more than the
    // datablock holds, and 600 is also larger than one block.
    const std::string block = "abc";
    const std::string sum = checksumOf(block);
    const std::string fwrite = "fwrite \"f\" 0 ";
    const std::string rows[][2] = {
        // Block sizes: at least one byte, at most what the datablock decoded to or one block.
        {fwrite + "0 4 " + sum + " YWJj\n", "ERROR fwrite InvalidArgument\n"},
        {fwrite + "-1 4 " + sum + " YWJj\n", "ERROR fwrite InvalidArgument\n"},
        {fwrite + "4 4 " + sum + " YWJj\n", "ERROR fwrite InvalidArgument\n"},
        {fwrite + "600 4 " + sum + " YWJj\n", "ERROR fwrite InvalidArgument\n"},
        {"fread \"f\" 0 0\n", "ERROR fread InvalidArgument\n"},
        {"fread \"f\" 0 -3\n", "ERROR fread InvalidArgument\n"},
        {"fread \"f\" 0 513\n", "ERROR fread InvalidArgument\n"},
        // A wrong checksum writes nothing.
        {fwrite + "3 4 12345 YWJj\n", "ERROR fwrite ChecksumError\n"},
        {"fwrite \"f\" 0 3\n", "ERROR fwrite WrongFormat\n"},
        // Another path than the open file's.
        {"fclose \"g\"\n", "ERROR fclose AccessDenied\n"},
        {"fabort \"g\"\n", "ERROR fabort AccessDenied\n"},
        // A second open, never answered later.
        {"fopenr \"f\"\n", "ERROR fopenr AccessDenied\n"},
        {"fopenw \"h\" 1 1\n", "ERROR fopenw AccessDenied\n"},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r[0]);
        // The fixture is new for the row and f is opened for writing first. That makes the path g
        // a mismatch and a further fopenr or fopenw a second open.
        FileFixture x(true);
        EXPECT_EQ(x.ask(1, "fopenw \"f\" 3 " + sum + "\n"), "OK fopenw \"f\" 512\n");
        // Forgets the calls made by the open, so an empty list afterwards proves that the refused
        // command did not reach the file layer. The message with front() is evaluated when the
        // check fails, which is when the list has an entry.
        x.files.calls.clear();
        EXPECT_EQ(x.ask(1, r[0]), r[1]);
        EXPECT_TRUE(x.files.calls.empty()) << x.files.calls.front();
        // The open file stays open.
        EXPECT_EQ(x.ask(1, fwrite + "3 4 " + sum + " YWJj\n"), "OK fwrite \"f\" 0 3\n");
    }
}

TEST(ScpServerFiles, UnsafeNamesAndNoFileLayer) {
    FileFixture x(false);
    // Names that start at the root or contain a . or .. part are refused by the server itself: the
    // list of file layer calls stays empty. The later fixture has no file factory and answers
    // fopenr as an unknown command.
    for (const char* name : {"../x", "/x/y", "a/..", "a/./b", ""}) {
        EXPECT_EQ(x.ask(1, std::string("fopenw \"") + name + "\" 1 1\n"), "ERROR fopenw NoPermission\n") << name;
    }
    EXPECT_TRUE(x.files.calls.empty());
    ServerFixture plain;
    EXPECT_EQ(plain.say(1, "fopenr \"a\"\n"), "ERROR fopenr UnknownCommand\n");
}

TEST(ScpServerFiles, ReadReplyDescribesTheDeliveredBytes) {
    FileFixture x(false);
    x.files.files["r"] = "0123456789";
    (void)x.ask(1, "fopenr \"r\"\n");
    // The file layer is made to deliver 4 bytes although 8 were asked for. The reply then reports
    // 4, an encoded length of 8 and the checksum of 2345, so the client can check what it really
    // got.
    x.files.readCountOverride = 4;
    EXPECT_EQ(x.ask(1, "fread \"r\" 2 8\n"), "OK fread \"r\" 2 4 8 " + checksumOf("2345") + " " + base64Of("2345") + "\n");
}

TEST(ScpServerFiles, ReplyThatCannotBeMadeIsAnsweredWithAnError) {
    FileFixture x(false);
    // 100 two-byte letters: the path fits the file layer but a 512-byte JSON reply outgrows the stream.
    std::string name;
    // The path comes to 200 bytes in UTF-8, and a block of 512 bytes needs 684 base64 characters.
    // Opening works because its reply carries no block.
    for (int i = 0; i < 100; ++i) name += "\xC3\xA9";
    x.files.files[name] = std::string(600, 'q');
    (void)x.ask(1, "scpmode encoding utf8\n");
    (void)x.ask(1, "scpmode format json\n");
    EXPECT_NE(x.ask(1, "{\"command\":\"fopenr\",\"path\":\"" + name + "\"}\n").find("\"report\":\"OK\""),
              std::string::npos);
    // A reply that does not fit is replaced as a whole by a short error line, so the client does
    // not see half a JSON object.
    EXPECT_EQ(x.ask(1, "{\"command\":\"fread\",\"path\":\"" + name + "\",\"startpos\":0,\"readbytes\":512}\n"),
              "{\"report\":\"ERROR\",\"command\":\"fread\",\"errorid\":\"Clipped\"}\n");
    // Zero bytes delivered: no datablock to write.
    x.files.readCountOverride = 0;
    EXPECT_EQ(x.ask(1, "{\"command\":\"fread\",\"path\":\"" + name + "\",\"startpos\":0,\"readbytes\":5}\n"),
              "{\"report\":\"ERROR\",\"command\":\"fread\",\"errorid\":\"WrongFormat\"}\n");
    // The file layer learns that the reply failed.
    EXPECT_EQ(x.f.server->onReadCompleted(0, 0, scp_test::ustr(name), 0, 0, 0, nullptr), 0x80000000u);
}

TEST(ScpServerFiles, CompletionErrorsAndSessions) {
    FileFixture x(false);
    const UnicodeString path = scp_test::ustr("p");
    // The completions are called directly, without an open file, to check how a result becomes a
    // reply. Index 1 is socket session 2, so the line appears at at(2).
    EXPECT_EQ(x.f.server->onWriteCompleted(SCP_E_STORAGE_FULL, 1, path, 0, 3), 0u);
    EXPECT_EQ(x.f.at(2).written, "ERROR fwrite StorageFull\n");
    x.f.at(2).written.clear();
    // SCP_S_MODIFIED is a success with a remark: the reply begins with OKm and not with OK.
    EXPECT_EQ(x.f.server->onCloseCompleted(SCP_S_MODIFIED, 1, path), 0u);
    EXPECT_EQ(x.f.at(2).written, "OKm fclose \"p\"\n");
    // An index beyond the three sessions gives 0x80000005, and so does index 2 further down once
    // its client has gone. A late completion is therefore refused and not written to a closed
    // session.
    EXPECT_EQ(x.f.server->onOpenWCompleted(0, 7, path), 0x80000005u);
    EXPECT_EQ(x.f.server->onDisconnected(1, 3), 0u);
    EXPECT_EQ(x.f.server->onAbortCompleted(0, 2, path), 0x80000005u);
}

TEST(ScpServerFiles, DisconnectAbortsTheOpenFile) {
    FileFixture x(true);
    EXPECT_EQ(x.ask(2, "fopenw \"w\" 3 1\n"), "OK fopenw \"w\" 512\n");
    x.files.calls.clear();
    EXPECT_EQ(x.f.server->onDisconnected(1, 2), 0u);
    // The client left without fclose, so the server aborts the file on its behalf. The live count
    // returns to 0 and the unfinished w is gone from the store, which is what lets the next client
    // open the same name.
    EXPECT_EQ(x.files.calls, std::vector<std::string>{"abort server w"});
    EXPECT_EQ(x.files.liveFiles, 0);
    EXPECT_EQ(x.files.files.count("w"), 0u);
    // The slot's next client may open again.
    EXPECT_EQ(x.f.server->onAccepted(1, 0, 2), 0u);
    EXPECT_EQ(x.ask(2, "fopenw \"w\" 3 1\n"), "OK fopenw \"w\" 512\n");
    x.files.flush();
}

TEST(ScpServer, CommandTableOrder) {
    const char* const words[] = {
        "set", "setn", "setr", "sett", "get", "getn", "gett", "prminfo", "prmnum", "mtrstart", "mtrstop",
        "mtrinfo", "mtrnum", "sscurrent", "ssrecall", "ssupdate", "ssinfo", "ssnum", "sscurrent_ex",
        "ssrecall_ex", "ssupdate_ex", "ssinfo_ex", "ssnum_ex", "event", "devstatus", "devinfo", "devmode",
        "scpmode", "listitemnum", "listitem", "applyupdate", "identify", "initialize", "reboot", "timesync",
        "fopenr", "fopenw", "fclose", "fabort", "fread", "fwrite"};
    size_t i = 0;
    for (; pCommandFactoryTable[i] != nullptr; ++i) {
        // The table ends with a null pointer. If it grew beyond the list of words, this would stop
        // the test before words is read past its end; the count after the loop catches a table
        // that is too short.
        ASSERT_LT(i, std::size(words));
        EXPECT_STREQ(pCommandFactoryTable[i]->getCommandName(), words[i]);
        ScpServerCommand* c = pCommandFactoryTable[i]->create();
        ASSERT_NE(c, nullptr);
        EXPECT_STREQ(c->getWord(), words[i]);
        // The six file commands start at index 35 with fopenr. They are the ones whose reply waits
        // for a completion, so a word inserted before them would move this limit.
        EXPECT_EQ(c->isDeferredReply(), i >= 35) << words[i];
        // A command goes back to the factory that created it, so the loop leaves none behind.
        EXPECT_EQ(pCommandFactoryTable[i]->destroy(c), 0u);
    }
    EXPECT_EQ(i, 41u);
}

TEST(ScpServer, ALeavingClientLeavesNoBlocksBehind) {
    auto& heap = testHeap();
    ServerFixture f;
    // The count is taken with the three sessions already accepted, because the server stays alive
    // here and the later count is made in that same state.
    const auto running = heap.liveBlocks();
    (void)f.say(1, "scpmode format json\n");
    f.at(2).room = 3;
    (void)f.say(2, "get PRM:a 0 0\nget PRM:a 1 0\n");
    // Session 1 leaves in JSON mode and session 2 with a cut reply and a second command behind it.
    // Accepting both again restores the starting state, so a difference in the count would come
    // from what the old clients left. The tags of the live blocks are printed if it fails.
    for (signed char s : {1, 2}) {
        EXPECT_EQ(f.server->onDisconnected(1, s), 0u);
        EXPECT_EQ(f.server->onAccepted(1, 0, s), 0u);
    }
    EXPECT_EQ(heap.liveBlocks(), running) << heap.liveTags();
}
