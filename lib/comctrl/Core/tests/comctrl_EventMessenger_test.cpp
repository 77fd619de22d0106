// The event messenger over a multiplexer on the in-memory socket.
#include "comctrl_ESP.h"
#include "comctrl_EventMessenger.h"
#include "comctrl_FactorConverter.h"
#include "comctrl_AbstractUnit.h"
#include "comctrl_TestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace ComControl;
using comctrl_test::Bytes;
using comctrl_test::FakeVCom;

namespace {

// nullName is kept apart because name turns a null pointer into an empty string, which would hide
// the difference between a missing and an empty name.
struct Executed {
    unsigned userId;
    bool nullName;
    std::string name;
    std::string text;
};

// Records the call before returning result, so a test that sets result to an error can still see
// that the executor ran.
class RecordingExecutor : public IEventExecutor {
public:
    std::vector<Executed> calls;
    uint32 result = 0;
    uint32 execute(unsigned userId, const char* name, const char* text) override {
        calls.push_back({userId, name == nullptr, name ? name : "", text ? text : "(null)"});
        return result;
    }
};

class NoObserver : public IUnitComponentObserver {
public:
    uint32 notify(const UnitComponent&) override { return 0; }
};

// A text item is 0x31, a 32-bit count that includes the terminator, the characters and a zero
// byte. "X" has count 2, and "" has count 1, which is not the same as an item with count 0.
Bytes textItem(const std::string& s) {
    return comctrl_test::cat({{0x31}, comctrl_test::be32(static_cast<uint32_t>(s.size() + 1)), comctrl_test::text(s), {0}});
}

// Builds a whole message: 0x11, a 32-bit length, three command bytes, the item count 4, then two
// integer items (0 and the tag) and the two texts. The length covers the command, the item count
// and the items, hence items.size() + 4. With the texts "KeepAlive" and "" the items take 9 + 9 +
// 15 + 6 = 39 bytes, the length is 43 and the message has 48 bytes.
Bytes request(unsigned command, unsigned tag, const Bytes& nameItem, const Bytes& textItemBytes) {
    Bytes items = comctrl_test::cat({{0x14}, comctrl_test::be32(1), comctrl_test::be32(0), {0x14}, comctrl_test::be32(1),
                                     comctrl_test::be32(tag), nameItem, textItemBytes});
    Bytes msg = comctrl_test::cat({{0x11}, comctrl_test::be32(static_cast<uint32_t>(items.size() + 4)),
                                   {static_cast<unsigned char>(command >> 16), static_cast<unsigned char>(command >> 8),
                                    static_cast<unsigned char>(command), 4},
                                   items});
    return msg;
}

// One messenger on port "EEVT" of a connected multiplexer.
struct Link {
    FakeVCom socket;
    // The constructor's initializer list replaces this default, so the ring size comes from its
    // argument and not from the 64 here.
    ESP esp{1, 64};
    EventMessenger messenger;
    RecordingExecutor executor;
    NoObserver observer;

    // The messenger gets its port name and executor before it is bound to the multiplexer, and the
    // port is opened last, once the messenger is registered to receive. The setup results are
    // dropped, so a failed step shows up only in a test's own checks. The 16 given to setExecutor
    // is the userId the executor later receives.
    explicit Link(unsigned ring = 0x1000) : esp(1, ring) {
        (void)messenger.initialize(false, observer);
        (void)messenger.setPortName("EEVT");
        (void)messenger.setExecutor("Event", &executor, 16);
        (void)esp.setCorePort(&socket);
        (void)messenger.setPort(&esp);
        (void)esp.registerVPortObserver(0, "EEVT", &messenger);
        (void)esp.openPort(0);
    }
};

}  // namespace

TEST(EventMessenger, KeepAliveFixtureRunsOnlyWhenItsAnswerFits) {
    // The first 8 bytes are the frame header: the port name and the length 0x30, which is 48. The
    // message that follows has the layout built by request(), with command 03 01 01.
    const Bytes fixture = {0x45, 0x45, 0x56, 0x54, 0x00, 0x00, 0x00, 0x30, 0x11, 0x00, 0x00, 0x00, 0x2B, 0x03,
                           0x01, 0x01, 0x04, 0x14, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00, 0x14, 0x00,
                           0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00, 0x31, 0x00, 0x00, 0x00, 0x0A, 'K',  'e',
                           'e',  'p',  'A',  'l',  'i',  'v',  'e',  0x00, 0x31, 0x00, 0x00, 0x00, 0x01, 0x00};
    ASSERT_EQ(fixture.size(), 56u);
    // A ring of 1085 bytes, filled so that 47 bytes stay free after a header, then 48.
    Link link(1085);
    // With no send space the filler frame stays in the ring and keeps its bytes occupied.
    link.socket.setSendSpace(0);
    const unsigned capacity = 1085;
    // One 8 is the header of the filler frame, the other the header of the next view. The filler
    // is 1022 bytes, so 1030 are stored, 55 are free and 47 remain after the next header.
    const unsigned filler = capacity - 8 - 8 - 47;
    comctrl_test::Component sink;
    Bytes payload(filler, 0x55);
    IWriteBuffer* view = link.esp.getTxBuffer();
    ASSERT_NE(view, nullptr);
    ASSERT_EQ(view->write(0, payload.data(), filler, nullptr), 0u);
    ASSERT_EQ(view->finish(filler), 0u);
    ASSERT_EQ(link.esp.triggerTxBuffer("EEVT"), 0u);
    ASSERT_EQ(link.esp.getTxBuffer()->size(), 47u);

    link.socket.feed(fixture);
    // The answer is as long as the request, 48 bytes, and 47 are free. Room is checked before the
    // executor runs, so an event is not carried out while its answer cannot be written.
    EXPECT_EQ(link.esp.onReceived(), 0x80000006u);
    EXPECT_TRUE(link.executor.calls.empty());

    // One byte more goes out: now 48 bytes are free after a header.
    link.socket.setSendSpace(1);
    (void)link.esp.onSent();
    // Nothing was fed again: the refused request was kept, and onSent delivered it once the freed
    // byte made 48.
    ASSERT_EQ(link.executor.calls.size(), 1u);
    EXPECT_EQ(link.executor.calls[0].userId, 16u);
    EXPECT_EQ(link.executor.calls[0].name, "KeepAlive");
    EXPECT_EQ(link.executor.calls[0].text, "");

    link.socket.setSendSpace(15000);
    link.socket.clearSent();
    (void)link.esp.onSent();
    Bytes expected = fixture;
    // The frame header takes 8 bytes, and byte 7 of the message is the last of the three command
    // bytes; the rest of the answer repeats the request.
    expected[8 + 7] = 0x10;  // command 03 01 10
    const Bytes& sent = link.socket.sent();
    ASSERT_GE(sent.size(), expected.size());
    // The filler frame leaves the ring first, so only the end of the sent bytes is compared.
    EXPECT_EQ(Bytes(sent.end() - static_cast<long>(expected.size()), sent.end()), expected);
    // The later onSent must not run the kept request a second time.
    EXPECT_EQ(link.executor.calls.size(), 1u);
}

TEST(EventMessenger, LongNameAndTextRunOnceWhenRoomComesLater) {
    const std::string name(40, 'N');
    const std::string text(2000, 't');
    const Bytes msg = request(CNP_COMMAND_EVENT, 7, textItem(name), textItem(text));
    unsigned answer = 0;
    ASSERT_EQ(EventMessengerProtocol::GetAnswerSize(&answer, 0x11, msg.data(), static_cast<unsigned>(msg.size())), 0u);
    // The answer repeats both texts in full, so its size is the request's: 27 bytes up to the
    // texts, 46 for the name and 2006 for the text, 2079 together.
    EXPECT_EQ(answer, msg.size());
    // 37 is what surrounds the texts: 9 bytes up to the items, two integer items of 9 and two text
    // heads of 5. With at most 24 name bytes and 1024 text bytes this gives 1085.
    const unsigned capped = 37 + 24 + 1024;

    Link link(8192);
    link.socket.setSendSpace(0);
    // Free space after a header strictly between the capped and the real answer size.
    const unsigned ringFree = 8192;
    // 1585 bytes lie between 1085 and 2079. A room check that used the capped size would pass here
    // and run the executor too early, so this value tells the two sizes apart.
    const unsigned wantFree = capped + 500;
    const unsigned filler = ringFree - 8 - 8 - wantFree;
    IWriteBuffer* view = link.esp.getTxBuffer();
    Bytes payload(filler, 0x22);
    ASSERT_EQ(view->write(0, payload.data(), filler, nullptr), 0u);
    ASSERT_EQ(view->finish(filler), 0u);
    ASSERT_EQ(link.esp.triggerTxBuffer("EEVT"), 0u);
    ASSERT_EQ(link.esp.getTxBuffer()->size(), wantFree);

    link.socket.feed(comctrl_test::frame("EEVT", msg));
    EXPECT_EQ(link.esp.onReceived(), 0x80000006u);
    EXPECT_TRUE(link.executor.calls.empty());
    link.socket.setSendSpace(15000);
    link.socket.clearSent();
    (void)link.esp.onSent();
    (void)link.esp.onSent();
    // Two onSent calls drain the ring and retry the request, yet the event runs once.
    ASSERT_EQ(link.executor.calls.size(), 1u);
    const Bytes& sent = link.socket.sent();
    ASSERT_GE(sent.size(), msg.size());
    Bytes tail(sent.end() - static_cast<long>(msg.size()), sent.end());
    EXPECT_EQ(tail[7], 0x10);
    // The name's characters start at 9 + 18 + 5 = 32, and all 40 come back, more than the 24 of
    // the capped size.
    EXPECT_EQ(Bytes(tail.begin() + 32, tail.begin() + 72), comctrl_test::text(name));
}

TEST(EventMessenger, RequestsAnswersAndRefusals) {
    Link link;
    // An answer from the peer is consumed silently.
    link.socket.feed(comctrl_test::frame("EEVT", request(CNP_COMMAND_EVENT_ANSWER, 3, textItem("X"), textItem(""))));
    EXPECT_EQ(link.esp.onReceived(), 0u);
    EXPECT_TRUE(link.executor.calls.empty());
    EXPECT_TRUE(link.socket.sent().empty());

    // A failing executor gets no answer.
    link.executor.result = 0x80000000u;
    link.socket.feed(comctrl_test::frame("EEVT", request(CNP_COMMAND_EVENT, 3, textItem("X"), textItem("a:1"))));
    // The executor's own code is not passed on; the caller sees kExecutorFailed instead.
    EXPECT_EQ(link.esp.onReceived(), EventMessengerProtocol::kExecutorFailed);
    EXPECT_EQ(link.executor.calls.size(), 1u);
    EXPECT_TRUE(link.socket.sent().empty());

    // Count-0 name and text: a null name and an empty text reach the executor.
    link.executor.result = 0;
    // Count 0 means that not even a terminator follows.
    const Bytes empty = {0x31, 0, 0, 0, 0};
    link.socket.feed(comctrl_test::frame("EEVT", request(CNP_COMMAND_EVENT, 9, empty, empty)));
    EXPECT_EQ(link.esp.onReceived(), 0u);
    ASSERT_EQ(link.executor.calls.size(), 2u);
    EXPECT_TRUE(link.executor.calls[1].nullName);
    EXPECT_EQ(link.executor.calls[1].text, "");
    // Its answer carries one-byte texts and the request's tag.
    const Bytes answer = request(CNP_COMMAND_EVENT_ANSWER, 9, textItem(""), textItem(""));
    EXPECT_EQ(link.socket.sent(), comctrl_test::frame("EEVT", answer));
}

TEST(EventMessenger, SendOnAClosedPortIsRefusedAndTheNextIsAccepted) {
    Link link;
    (void)link.esp.closePort(0);
    EXPECT_EQ(link.messenger.send(16, "SetClientType", "a:1"), 0x8000000Bu);
    EXPECT_TRUE(link.socket.sent().empty());
    (void)link.esp.openPort(0);
    EXPECT_EQ(link.messenger.send(16, "SetClientType", "a:1"), 0u);
    // The bytes match one frame exactly, so the send refused on the closed port was not queued for
    // later. The first argument of send travels as the tag.
    EXPECT_EQ(link.socket.sent(), comctrl_test::frame("EEVT", request(CNP_COMMAND_EVENT, 16, textItem("SetClientType"),
                                                                       textItem("a:1"))));
    EventMessenger unbound;
    EXPECT_EQ(unbound.send(0, "x", "y"), 0x8000000Bu);
    // The null name is reported ahead of the missing port, which alone would give 0x8000000B.
    EXPECT_EQ(unbound.send(0, nullptr, "y"), 0x80000002u);
}

TEST(EventMessenger, ReplyEncodesTheAnswerOfARequest) {
    FakeVCom socket;
    ESP esp(1, 256);
    (void)esp.setCorePort(&socket);
    const Bytes req = request(CNP_COMMAND_EVENT, 5, textItem("Identify"), textItem("k:v"));
    IWriteBuffer* view = esp.getTxBuffer();
    unsigned size = 0;
    // Reply encodes straight into the view, so no port is opened and nothing is triggered. The
    // request and its answer both take 27 + 14 + 9 = 50 bytes.
    ASSERT_EQ(EventMessengerProtocol::Reply(*view, &size, req.data(), static_cast<unsigned>(req.size()), 0x2000), 0u);
    EXPECT_EQ(size, req.size());
}

TEST(FactorConverter, BothSides) {
    // On the client side the received byte decides: 0xA0 applies nothing, 0xA1 yields factor 16.
    // On the server side both bytes give 0x34, the low byte of the model factor 0x1234.
    struct Case {
        bool serverSide;
        uint32 comm;
        uint32 apply;
        uint32 factor;
    } cases[] = {{false, 0xA0, 0, 0}, {false, 0xA1, 1, 16}, {true, 0xA0, 1, 0x34}, {true, 0xA1, 1, 0x34}};
    for (const Case& c : cases) {
        FactorConverter::ConvertedInfoOnReceive out{};
        EXPECT_EQ(FactorConverter::commFactorToModelFactor(out, c.serverSide, 0x1234, c.comm), 0u);
        EXPECT_EQ(out.apply, c.apply);
        EXPECT_EQ(out.factor, c.factor);
        EXPECT_EQ(out.serverSide, c.serverSide);
    }
    FactorConverter::ConvertedInfoOnSend s{};
    (void)FactorConverter::modelFactorToCommFactor(s, true, 16, 255);
    // The server side sends 0xA1 for the pair 16 and 255 but 0xA0 when both are 16; the client
    // side sends 0xA0 even for the differing pair.
    EXPECT_EQ(s.factor, 0xA1u);
    (void)FactorConverter::modelFactorToCommFactor(s, true, 16, 16);
    EXPECT_EQ(s.factor, 0xA0u);
    (void)FactorConverter::modelFactorToCommFactor(s, false, 16, 255);
    EXPECT_EQ(s.factor, 0xA0u);
    EXPECT_TRUE(FactorConverter::isSendback(true, 16));
    EXPECT_FALSE(FactorConverter::isSendback(false, 16));
    EXPECT_TRUE(FactorConverter::isSendback(false, 255));
    EXPECT_EQ(FactorConverter::commFactorForSetParamBlock(true, 3), 16u);
    ArrayFactorConverter client(false, 16);
    EXPECT_EQ(client.encodedSize(), 4u);
    EXPECT_EQ(client.decode(0xA1), 16u);
}

TEST(UnitResults, MappingTables) {
    // Several codes share one result, so the mapping cannot be reversed. The success code 1
    // survives while 5 becomes 0, and 0x80000000 ends as 0x8000000F.
    const uint32 comp[][2] = {{0, 0}, {1, 1}, {5, 0}, {0x80000001u, 0x80000001u}, {0x80000002u, 0x80000002u},
                              {0x80000003u, 0x8000000Au}, {0x80000004u, 0x80000005u}, {0x80000005u, 0x80000008u},
                              {0x80000006u, 0x80000008u}, {0x80000007u, 0x80000006u}, {0x80000008u, 0x80000006u},
                              {0x80000009u, 0x80000006u}, {0x8000000Au, 0x80000009u}, {0x8000000Bu, 0x80000007u},
                              {0x8000000Cu, 0x8000000Fu}, {0x80000000u, 0x8000000Fu}};
    for (const auto& c : comp) EXPECT_EQ(AbstractUnit::fromUnitComponentErr(c[0]), c[1]) << std::hex << c[0];
    const uint32 sock[][2] = {{0, 0}, {2, 0}, {0x80000003u, 0x80000008u}, {0x80000004u, 0x80000008u},
                              {0x80000005u, 0x80000006u}, {0x80000080u, 0x80000002u}, {0x80000081u, 0x80000007u},
                              {0x80000082u, 0x80000004u}, {0x80000083u, 0x80000005u}, {0x80000084u, 0x8000000Fu},
                              {0x80000085u, 0x8000000Fu}, {0x80000001u, 0x8000000Fu}};
    for (const auto& c : sock) EXPECT_EQ(AbstractUnit::fromVComErr(c[0]), c[1]) << std::hex << c[0];
    // An error beats a nonzero success code wherever it stands, as 1 with 0x80000002 shows.
    // Between two errors, or two nonzero success codes, the first wins.
    const uint32 sel[][3] = {{0, 0, 0}, {1, 0, 1}, {0, 1, 1}, {1, 0x80000002u, 0x80000002u},
                             {0x80000003u, 0x80000002u, 0x80000003u}, {2, 1, 2}};
    for (const auto& c : sel) EXPECT_EQ(AbstractUnit::selectError(c[0], c[1]), c[2]);
}
