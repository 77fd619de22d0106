/*
 * Checks both directions of the OSC wire conversion: address patterns and arguments into command
 * data, and command data back into addresses and bytes. Tables pin chosen inputs with their
 * expected results, while the random tests compare against an independent reference: plainParse
 * for request addresses and oscpack's outbound stream for encoded messages. The random generators
 * use fixed seeds, so a failing round comes back on the next run. Argument decoding is run through
 * two readers, oscpack's and OscPacketDecoder, which must agree. Size checks tie
 * OscMessageData::size() to the bytes written, because writeMessage is called with that size as
 * its capacity.
 */
#include "hosc_OscWireFormat.h"

#include "hosc_OscPacketDecoder.h"
#include "hosc_PlainRules.h"
#include "hosc_TestPackets.h"

#include <oscpack/osc/OscOutboundPacketStream.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <vector>

using namespace HOSC;
using namespace hosc_test;

// An empty result means the text was refused. "0" has no origin 0 counterpart, and "-1" is refused
// in both directions although adding one would give 0. A plus sign and leading zeros are read but
// not written back: "007" gives "6" and "8". The largest accepted input is 2147483647, whose step
// up gives "2147483648", a text that is itself refused as input.
TEST(OscWireFormat, OriginConversions) {
    struct Case {
        const char* text;
        // Expected from convertOrign1to0, one lower than the text, or empty when it is refused.
        const char* to0;
        // Expected from convertOrign0to1, one higher than the text, or empty when it is refused.
        const char* to1;
    };
    const std::vector<Case> cases = {
        {"1", "0", "2"},       {"0", "", "1"},          {"-1", "", ""},       {"2", "1", "3"},
        {"007", "6", "8"},     {"+5", "4", "6"},        {"", "", ""},         {"-", "", ""},
        {"1a", "", ""},        {" 1", "", ""},          {"1 ", "", ""},       {"x", "", ""},
        {"2147483647", "2147483646", "2147483648"},     {"2147483648", "", ""},
        {"-2147483648", "", ""},                        {"-2147483649", "", ""},
        {"99999999999999999999", "", ""},               {"4294967295", "", ""},
    };
    // The input is printed with a failed check, since the table rows carry no names of their own.
    for (const Case& c : cases) {
        EXPECT_EQ(convertOrign1to0(c.text), c.to0) << c.text;
        EXPECT_EQ(convertOrign0to1(c.text), c.to1) << c.text;
    }
}

namespace {

// One request pattern with the mode it is parsed in and everything the parse must leave behind.
// The text fields are checked for failing patterns too, because a failed parse still fills in the
// parts it recognised.
struct ParseCase {
    const char* pattern;
    // When true, up to two trailing numbers are taken as coordinates and none is required. When
    // false, the last two elements (or the only one) must be numbers, otherwise the address is
    // unknown.
    bool optionalXY;
    // With origin 1 the coordinates are lowered by one while parsing; with origin 0 they are
    // passed on unchanged.
    NetworkOrigin origin;
    uint32 error;  // 0: parsed
    const char* kind;
    const char* command;
    const char* address;
    // The value after conversion, so "/3/2" gives x "2" and y "1" with origin 1. A single trailing
    // number is x, and y stays empty.
    const char* x;
    const char* y;
};

constexpr NetworkOrigin O0 = NETWORK_ORIGIN_0;
constexpr NetworkOrigin O1 = NETWORK_ORIGIN_1;

}  // namespace

TEST(OscWireFormat, RequestParsing) {
    // Short names keep each table row readable; a 0 in the same column stands for success.
    const uint32 UC = OSC_E_UNKNOWN_COMMAND, UA = OSC_E_UNKNOWN_ADDRESS, IA = OSC_E_INVALID_ARGUMENT;
    // Strict mode explains the shortened addresses: in "A/B/7" the last two elements are B and 7,
    // B is no number, so both are dropped and "A" remains. Optional mode reads the same pattern
    // from the end, takes 7 as x (6 after conversion) and stops at B, which leaves "A/B". A single
    // trailing slash is harmless, and the prefix is compared with regard to case.
    const std::vector<ParseCase> cases = {
        {"/hosc:req/get/A/1/B/3/2", true, O1, 0, "req", "get", "A/1/B", "2", "1"},
        {"/hosc:req/get/A/1/B/3/2", false, O1, 0, "req", "get", "A/1/B", "2", "1"},
        {"/hosc:req/get/A/1/B/3/2", true, O0, 0, "req", "get", "A/1/B", "3", "2"},
        {"/hosc:req/get/A/1/B", true, O1, 0, "req", "get", "A/1/B", "", ""},
        {"/hosc:req/get/A/1/B", false, O1, UA, "req", "get", "A", "", ""},
        {"/hosc:req/get/A/5/B", true, O1, 0, "req", "get", "A/5/B", "", ""},
        {"/hosc:req/get/A/5/B", false, O0, UA, "req", "get", "A", "", ""},
        {"/hosc:req/get/3/2", true, O1, 0, "req", "get", "", "2", "1"},
        {"/hosc:req/get/3/2", false, O1, 0, "req", "get", "", "2", "1"},
        {"/hosc:req/get/3/2", false, O0, 0, "req", "get", "", "3", "2"},
        {"/hosc:req/get/A/B/7", true, O1, 0, "req", "get", "A/B", "6", ""},
        {"/hosc:req/get/A/B/7", false, O1, UA, "req", "get", "A", "", ""},
        {"/hosc:req/set/PROC:Component/1/OBA/Object/Fader/Level/1", true, O1, 0, "req", "set",
         "PROC:Component/1/OBA/Object/Fader/Level", "0", ""},
        {"/hosc:req/get/A/-", true, O1, 0, "req", "get", "A/-", "", ""},
        {"/hosc:req/get/A/-", false, O1, UA, "req", "get", "", "", ""},
        {"/hosc:req/get/A/1/B/", true, O1, 0, "req", "get", "A/1/B", "", ""},
        {"/HOSC:req/get/A/1/1", true, O1, UC, "", "", "", "", ""},
        {"/hosc", true, O1, UC, "", "", "", "", ""},
        {"hosc:req/get/A", true, O1, UC, "", "", "", "", ""},
        {"", true, O1, UC, "", "", "", "", ""},
        {"/hosc:", true, O1, 0, "", "", "", "", ""},
        {"/hosc:req", true, O1, 0, "req", "", "", "", ""},
        {"/hosc:req/keepalive", true, O1, 0, "req", "keepalive", "", "", ""},
        {"/hosc:req/keepalive", false, O1, 0, "req", "keepalive", "", "", ""},
        {"/hosc:notify/set/A/1", true, O1, 0, "notify", "set", "A", "0", ""},
        // An empty element is left out, and still makes the address unknown.
        {"/hosc:req/get/A//1/1", true, O1, UA, "req", "get", "A", "0", "0"},
        {"/hosc:req/get/A//1/1", false, O0, UA, "req", "get", "A", "1", "1"},
        {"/hosc://get", true, O1, UA, "", "", "get", "", ""},
        // Coordinates that do not convert stay as received.
        {"/hosc:req/get/A/0", true, O1, IA, "req", "get", "A", "0", ""},
        {"/hosc:req/get/A/-1", true, O1, IA, "req", "get", "A", "-1", ""},
        {"/hosc:req/get/A/-1", true, O0, 0, "req", "get", "A", "-1", ""},
        {"/hosc:req/get/A/2/0", false, O1, IA, "req", "get", "A", "2", "0"},
        {"/hosc:req/get/A/0/2", true, O1, IA, "req", "get", "A", "0", "2"},
        {"/hosc:req/get/A/99999999999999999999", true, O1, IA, "req", "get", "A", "99999999999999999999", ""},
        {"/hosc:req/get/A/2147483648/1", true, O1, IA, "req", "get", "A", "2147483648", "1"},
        {"/hosc:req/get/A/2147483647/1", true, O1, 0, "req", "get", "A", "2147483646", "0"},
        {"/hosc:req/get/A/0//1", true, O1, UA, "req", "get", "A", "0", "1"},
    };
    for (const ParseCase& c : cases) {
        // The trace names the pattern and both modes, because the same pattern appears in several
        // rows with different results.
        SCOPED_TRACE(std::string(c.pattern) + (c.optionalXY ? " optional" : " strict") +
                     (c.origin == O1 ? " origin 1" : " origin 0"));
        // The third argument is the echo setting that the addressing test below varies; here it is
        // the same for every row.
        OscWireFormat wire(c.origin, c.optionalXY, true);
        OscCommandData head;
        // The outputs start with wrong contents on purpose. A parse that returns early without
        // clearing them would leave "stale" where a row such as "/hosc" expects an empty kind.
        head.kind = "stale";
        // Preset to an error that no row expects, so a successful parse has to write 0 itself.
        OscErrorId error = OSC_E_CLIPPED;
        const uint32 rc = wire.addressPatternToCommand(c.pattern, &head, &error);
        EXPECT_EQ(rc, c.error == 0 ? HLIB_OK : HLIB_E_FAIL);
        EXPECT_EQ(static_cast<uint32>(error), c.error);
        EXPECT_EQ(head.kind, c.kind);
        EXPECT_EQ(head.command, c.command);
        EXPECT_EQ(head.address, c.address);
        EXPECT_EQ(head.x, c.x);
        EXPECT_EQ(head.y, c.y);
        // Texts that did not convert are kept as received, also when "//" decides the error.
        EXPECT_EQ(head.xyAsReceived, c.error == IA || std::string(c.pattern) == "/hosc:req/get/A/0//1");
    }
    OscWireFormat wire(O1, true, true);
    OscCommandData head;
    OscErrorId error;
    // Either output pointer being null is refused with a return code, and each is tried alone so
    // that one check cannot hide the other.
    EXPECT_EQ(wire.addressPatternToCommand("/hosc:req/get", nullptr, &error), HLIB_E_FAIL);
    EXPECT_EQ(wire.addressPatternToCommand("/hosc:req/get", &head, nullptr), HLIB_E_FAIL);
}

// Patterns of every length up to a few hundred bytes, with long and empty elements in every place.
TEST(OscWireFormat, LongAndOddPatternsParseAsThePlainRules) {
    // Mixes plain names, numbers that convert, numbers beyond the accepted range and texts that
    // only resemble numbers. "-" and "+5" are no coordinates for the reference, although
    // convertOrign1to0 itself accepts "+5". The empty entry produces "//" inside a pattern.
    const std::vector<std::string> pool = {"A",  "Object", "Parameter_Name_Longer_Than_Sixteen", "1",  "0",
                                           "-1", "12",     "2147483648",                        "x7", "",
                                           "-",  "007",    "2147483647", "00000000000000000002", "-0",
                                           "+5", "99999999999999999999", "PROC:Component",      "9"};
    const std::vector<std::string> kinds = {"", "req", "notify", "requests_of_a_long_kind"};
    std::mt19937 random(58);
    // One view per mode for every pattern, as the server keeps one: nothing of a pattern may stay
    // for the next.
    OscCommandView shared[2][2];
    for (int round = 0; round < 3000; ++round) {
        // Every fiftieth round has a wrong prefix, which must end as an unknown command with an
        // otherwise empty head.
        std::string pattern = round % 50 == 0 ? "/hosx:" : "/hosc:";
        // Every seventh round draws a kind, possibly empty or long; the others use "req" so that
        // most rounds reach the address rules.
        pattern += round % 7 == 0 ? kinds[random() % kinds.size()] : "req";
        // Between 0 and 13 elements: the first becomes the command and the rest form the address
        // and coordinates.
        const size_t elements = random() % 14;
        for (size_t i = 0; i < elements; ++i) pattern += "/" + pool[random() % pool.size()];
        // An added trailing slash on its own must not count as an empty element, but after an
        // empty last element it leaves "//" inside the pattern, which does count.
        if (random() % 5 == 0) pattern += "/";
        // Each pattern is parsed in all four combinations of origin and coordinate mode.
        for (NetworkOrigin origin : {O0, O1}) {
            for (bool optionalXY : {false, true}) {
                SCOPED_TRACE(pattern + (optionalXY ? " optional" : " strict") + (origin == O1 ? " origin 1" : " origin 0"));
                const PlainParse want = plainParse(pattern, origin, optionalXY);
                const OscWireFormat wire(origin, optionalXY, true);
                OscCommandData head;
                OscErrorId error;
                // ASSERT ends the whole test at the first mismatch, so a broken rule does not
                // flood the output with thousands of rounds.
                ASSERT_EQ(wire.addressPatternToCommand(pattern, &head, &error), want.rc);
                ASSERT_EQ(static_cast<uint32>(error), want.error);
                ASSERT_EQ(head.kind, want.head.kind);
                ASSERT_EQ(head.command, want.head.command);
                ASSERT_EQ(head.address, want.head.address);
                ASSERT_EQ(head.x, want.head.x);
                ASSERT_EQ(head.y, want.head.y);
                ASSERT_EQ(head.xyAsReceived, want.head.xyAsReceived);
                OscErrorId viewError;
                // The two conditions serve as indexes: origin 1 in strict mode uses shared[1][0].
                OscCommandView& view = shared[origin == O1][optionalXY];
                ASSERT_EQ(wire.parseAddressPattern(pattern, &view, &viewError), want.rc);
                ASSERT_EQ(static_cast<uint32>(viewError), want.error);
                // The view is copied into a fresh head, so a text left in the view by an earlier
                // pattern shows up as a difference instead of being masked by older head contents.
                OscCommandData fromShared;
                view.copyTo(fromShared);
                ASSERT_EQ(fromShared.kind, want.head.kind);
                ASSERT_EQ(fromShared.command, want.head.command);
                ASSERT_EQ(fromShared.address, want.head.address);
                ASSERT_EQ(fromShared.x, want.head.x);
                ASSERT_EQ(fromShared.y, want.head.y);
                ASSERT_EQ(fromShared.xyAsReceived, want.head.xyAsReceived);
            }
        }
    }
}

// Covers the way back, from a command head to the address of an answer or notification. With
// origin 1 the coordinates are raised by one, unless they are marked as received, in which case
// they go out untouched. Only the "error" rows lose address and coordinates when echo is off;
// "okm" and "notify" keep theirs.
TEST(OscWireFormat, AnswerAndNotificationAddressing) {
    struct Case {
        const char* what;
        OscCommandData head;
        NetworkOrigin origin;
        bool echo;
        const char* address;
    };
    // Builds a head in one expression so that each case stays a single row; asReceived is left
    // false except where a failed conversion is imitated.
    auto head = [](const char* kind, const char* command, const char* address, const char* x, const char* y,
                   bool asReceived = false) {
        OscCommandData h;
        h.kind = kind;
        h.command = command;
        h.address = address;
        h.x = x;
        h.y = y;
        h.xyAsReceived = asReceived;
        return h;
    };
    // Two rows show the edges of raising a coordinate: "8" and "9" become 9 and 10, so the second
    // grows by a digit, while "-1" and "abc" cannot be raised and each leaves an empty element,
    // which ends the address in "//".
    const std::vector<Case> cases = {
        {"ok", head("ok", "set", "A/1/B", "2", "1"), O1, true, "/hosc:ok/set/A/1/B/3/2"},
        {"okm, origin 0", head("okm", "set", "A/1/B", "2", "1"), O0, false, "/hosc:okm/set/A/1/B/2/1"},
        {"error without echo", head("error", "set", "A/1/B", "2", "1"), O1, false, "/hosc:error/set"},
        {"error with echo", head("error", "set", "A/1/B", "2", "1"), O1, true, "/hosc:error/set/A/1/B/3/2"},
        {"notify", head("notify", "set", "A", "0", ""), O1, false, "/hosc:notify/set/A/1"},
        {"keepalive", head("ok", "keepalive", "", "", ""), O1, true, "/hosc:ok/keepalive"},
        {"y never without x", head("ok", "get", "A", "", "3"), O1, true, "/hosc:ok/get/A"},
        {"nothing but the prefix", head("", "", "", "", ""), O1, true, "/hosc:"},
        {"coordinates without address", head("ok", "get", "", "1", "2"), O1, true, "/hosc:ok/get/2/3"},
        {"unconvertible texts leave empty elements", head("ok", "get", "A", "-1", "abc"), O1, true,
         "/hosc:ok/get/A//"},
        {"one digit and the step to two", head("ok", "get", "A", "8", "9"), O1, true, "/hosc:ok/get/A/9/10"},
        {"one character that is no digit", head("ok", "get", "A", "x", "0"), O1, true, "/hosc:ok/get/A//1"},
        {"echo of coordinates that did not convert", head("error", "get", "A", "2", "0", true), O1, true,
         "/hosc:error/get/A/2/0"},
        {"echo of a 20-digit coordinate", head("error", "get", "A", "99999999999999999999", "", true), O1, true,
         "/hosc:error/get/A/99999999999999999999"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        OscWireFormat wire(c.origin, true, c.echo);
        std::vector<HVariant> args;
        // The explicit length 15 is that of "InvalidArgument" without a terminator.
        args.emplace_back("InvalidArgument", 15u);
        OscMessageData message;
        // The message starts with two arguments of its own. The size check below fails if
        // commandToMessage appends to them instead of replacing them.
        message.args.emplace_back(1);
        message.args.emplace_back(2);
        ASSERT_EQ(wire.commandToMessage(c.head, args, &message), HLIB_OK);
        EXPECT_EQ(message.address, c.address);
        ASSERT_EQ(message.args.size(), 1u);
        EXPECT_TRUE(message.args[0] == "InvalidArgument");
    }
    OscWireFormat wire(O1, true, true);
    // A missing output message is refused even for an empty head and no arguments.
    EXPECT_EQ(wire.commandToMessage(OscCommandData(), {}, nullptr), HLIB_E_FAIL);
}

// Feeds the head of a failed parse straight into an answer, so both conversions have to agree on
// xyAsReceived. In "A/01/-3" only y fails, yet neither coordinate is changed, and so "01" comes
// back with its leading zero.
TEST(OscWireFormat, ErrorAnswerEchoesARequestThatFailedConversion) {
    OscWireFormat wire(O1, true, true);
    for (const char* request : {"/hosc:req/get/A/2/0", "/hosc:req/get/A/01/-3", "/hosc:req/get/A/99999999999999999999"}) {
        OscCommandData head;
        OscErrorId error;
        ASSERT_EQ(wire.addressPatternToCommand(request, &head, &error), HLIB_E_FAIL);
        ASSERT_EQ(error, OSC_E_INVALID_ARGUMENT);
        // Only the kind is replaced; the untouched xyAsReceived is what keeps the coordinates from
        // being raised by one on the way out.
        head.kind = "error";
        OscMessageData answer;
        ASSERT_EQ(wire.commandToMessage(head, {}, &answer), HLIB_OK);
        // "/hosc:req" is 9 characters long, so the answer must repeat everything from the slash
        // before the command onwards.
        EXPECT_EQ(answer.address, "/hosc:error" + std::string(request).substr(9));
    }
}

// Encodes one message and reads the same bytes through oscpack's ReceivedMessage and through
// OscPacketDecoder. Both must keep the same six arguments in the same order and step over the rest
// without losing their place.
TEST(OscWireFormat, IncomingArgumentsByTypeTag) {
    // One argument of every tag oscpack knows; only i, f, d, s and a non-empty b are kept.
    std::vector<char> buffer(1024);
    osc::OutboundPacketStream s(buffer.data(), buffer.size());
    const char blob[] = {1, 2, 3};
    // The skipped arguments stand between the kept ones and the final int32, so a reader that
    // misjudges the length of one of them would not find the 9.
    s << osc::BeginMessage("/m") << static_cast<osc::int32>(-7) << 1.5f << 2.25 << "text"
      << osc::Blob(blob, 3) << osc::Blob(blob, 0) << static_cast<osc::int64>(1) << osc::TimeTag(5) << true << false
      << osc::OscNil << osc::Infinitum << 'c' << osc::RgbaColor(1) << osc::MidiMessage(2) << osc::Symbol("sym")
      << osc::BeginArray << static_cast<osc::int32>(9) << osc::EndArray << osc::EndMessage;

    OscWireFormat wire(O1, true, true);
    OscMessageData viaOscpack;
    osc::ReceivedPacket packet(s.Data(), s.Size());
    ASSERT_EQ(wire.receivedMessageToData(osc::ReceivedMessage(packet), &viaOscpack), HLIB_OK);
    Collector collector;
    OscMessageData scratch;
    ASSERT_EQ(OscPacketDecoder::decodePacket(reinterpret_cast<const uint8*>(s.Data()), static_cast<uint32>(s.Size()),
                                             scratch, collector),
              HLIB_OK);
    ASSERT_EQ(collector.messages.size(), 1u);
    // One set of checks serves both results, which holds the two readers to the same behaviour.
    for (const OscMessageData* d : {&viaOscpack, &collector.messages[0]}) {
        EXPECT_EQ(d->address, "/m");
        ASSERT_EQ(d->args.size(), 6u);
        EXPECT_EQ(d->args[0].getType(), HVariant::SINT);
        EXPECT_EQ(d->args[0].toInt32(), -7);
        EXPECT_EQ(d->args[1].getType(), HVariant::FLT);
        EXPECT_EQ(d->args[1].toFloat(), 1.5f);
        // A double arrives as a float. 2.25 is exactly representable in both, so it can be
        // compared for equality.
        EXPECT_EQ(d->args[2].getType(), HVariant::FLT);
        EXPECT_EQ(d->args[2].toFloat(), 2.25f);
        EXPECT_TRUE(d->args[3] == "text");
        EXPECT_EQ(d->args[4].getType(), HVariant::BIN);
        EXPECT_EQ(d->args[4].getBinaryLength(), 3u);
        // The int32 inside the array brackets is an argument of its own.
        EXPECT_EQ(d->args[5].toInt32(), 9);
    }

    // A message carrying one "h" reaches the command without arguments.
    osc::OutboundPacketStream h(buffer.data(), buffer.size());
    h << osc::BeginMessage("/hosc:req/identify") << static_cast<osc::int64>(60) << osc::EndMessage;
    OscMessageData d;
    ASSERT_EQ(wire.receivedMessageToData(osc::ReceivedMessage(osc::ReceivedPacket(h.Data(), h.Size())), &d), HLIB_OK);
    // Skipping an argument is no failure: the call above reports success and the list is simply
    // empty.
    EXPECT_TRUE(d.args.empty());

    osc::OutboundPacketStream empty(buffer.data(), buffer.size());
    // An empty address is refused, although its four zero bytes are a well-formed OSC string.
    empty << osc::BeginMessage("") << osc::EndMessage;
    EXPECT_EQ(wire.receivedMessageToData(osc::ReceivedMessage(osc::ReceivedPacket(empty.Data(), empty.Size())), &d),
              HLIB_E_FAIL);
    EXPECT_EQ(wire.receivedMessageToData(osc::ReceivedMessage(osc::ReceivedPacket(h.Data(), h.Size())), nullptr),
              HLIB_E_FAIL);
}

// Spells out every byte of a message with one argument of each written kind, then uses the same
// message to check how size() treats invalid values.
TEST(OscWireFormat, OutgoingArgumentsAreByteExact) {
    OscMessageData m;
    m.address = "/hosc:ok/x";
    // A signed int takes the tag "i" and four big-endian bytes.
    m.args.emplace_back(-2);
    // An unsigned value is sent as "h" with eight bytes, high word zero, because the upper half of
    // its range does not fit an OSC int32.
    m.args.emplace_back(0xFFFFFFFFu);
    m.args.emplace_back("ab", 2u);
    m.args.emplace_back(1.0f);
    // Five bytes of content need three bytes of padding, while the length word in front still says
    // 5.
    const uint8 blob[] = {9, 8, 7, 6, 5};
    m.args.emplace_back(blob, 5u);
    m.args.emplace_back();  // invalid: written not at all
    std::vector<char> buffer(256);
    osc::OutboundPacketStream s(buffer.data(), buffer.size());
    ASSERT_EQ(OscWireFormat::addMessageToPacket(m, s), HLIB_OK);
    // The address takes 12 bytes with its padding and the tag string ",ihsfb" takes 8, followed by
    // the arguments in order: 4, 8, 4, 4 and the blob's 4 + 8. That makes 52 bytes in all, with no
    // trace of the invalid value.
    const Bytes expected = cat({str("/hosc:ok/x"), str(",ihsfb"), be32(0xFFFFFFFEu), be32(0), be32(0xFFFFFFFFu),
                                str("ab"), be32(0x3F800000u), be32(5), Bytes{9, 8, 7, 6, 5, 0, 0, 0}});
    EXPECT_EQ(Bytes(s.Data(), s.Data() + s.Size()), expected);
    // The invalid value's tag is counted, so the size is one padding word larger, never smaller.
    EXPECT_EQ(m.size(), expected.size());
    m.args.pop_back();
    EXPECT_EQ(m.size(), expected.size());
    // The comma, five written tags, one invalid tag and the terminator fill exactly 8 bytes, so a
    // single invalid value costs nothing. The second one makes 9, which is rounded up to 12, and
    // that gives the extra 4.
    m.args.emplace_back();
    m.args.emplace_back();
    EXPECT_EQ(m.size(), expected.size() + 4);

    // A message that does not fit is refused, never thrown.
    std::vector<char> small(16);
    // oscpack's stream reports a full buffer by throwing; addMessageToPacket has to turn that into
    // a return code.
    osc::OutboundPacketStream tight(small.data(), small.size());
    EXPECT_EQ(OscWireFormat::addMessageToPacket(m, tight), HLIB_E_FAIL);
}

TEST(OscWireFormat, EncodedSizeCounts) {
    OscMessageData m;
    m.address = "/abc";  // 4 characters: 8 bytes
    // "/abc" needs a fifth byte for its terminator and so takes 8. The tag string is written even
    // without arguments: a lone comma, padded to 4.
    EXPECT_EQ(m.size(), 8u + 4u);
    m.args.emplace_back("12345", 5u);
    // "12345" and its terminator are 6 bytes, rounded up to 8. The tag string ",s" still fits in
    // its 4.
    EXPECT_EQ(m.size(), 8u + 4u + 8u);
    m.args.clear();
    const uint8 five[] = {1, 2, 3, 4, 5};
    m.args.emplace_back(five, 5u);
    // A blob has a length word of 4 bytes and its content padded from 5 to 8, with no terminator.
    EXPECT_EQ(m.size(), 8u + 4u + 12u);
}

TEST(OscWireFormat, EncodedSizeMatchesTheEncoderForRandomMessages) {
    std::mt19937 rng(1214);
    // Large enough for the worst round: nine texts of up to 3000 characters take about 27 KB, so a
    // refusal by the encoder would be a real failure.
    std::vector<char> buffer(64 * 1024);
    // Gives between 0 and maxLength lower-case letters. There are no zero bytes in them, so the
    // stream writes each text in full.
    auto text = [&rng](uint32 maxLength) {
        std::string s(std::uniform_int_distribution<uint32>(0, maxLength)(rng), 'x');
        for (char& c : s) c = static_cast<char>('a' + rng() % 26);
        return s;
    };
    for (int round = 0; round < 4000; ++round) {
        OscMessageData m;
        m.address = "/" + text(80);
        const bool longTexts = round % 10 == 0;
        // Every seventh round lets the switch below reach its default branch, which adds a value
        // of no type.
        const bool invalids = round % 7 == 0;
        const int n = std::uniform_int_distribution<int>(0, 9)(rng);
        for (int i = 0; i < n; ++i) {
            switch (rng() % (invalids ? 6 : 5)) {
                case 0: m.args.emplace_back(static_cast<int>(rng())); break;
                case 1: m.args.emplace_back(static_cast<unsigned int>(rng())); break;
                case 2: m.args.emplace_back(static_cast<float>(rng() % 100) / 3.0f); break;
                case 3: {
                    const std::string t = text(longTexts ? 3000 : 1024);
                    HVariant v;
                    ASSERT_EQ(v.setString(t), HLIB_OK);
                    m.args.push_back(std::move(v));
                    break;
                }
                case 4: {
                    // The added character keeps the blob from being empty.
                    const std::string b = text(300) + "!";
                    m.args.emplace_back(reinterpret_cast<const uint8*>(b.data()), static_cast<unsigned int>(b.size()));
                    break;
                }
                default: m.args.emplace_back(); break;
            }
        }
        osc::OutboundPacketStream s(buffer.data(), buffer.size());
        ASSERT_EQ(OscWireFormat::addMessageToPacket(m, s), HLIB_OK);
        // An invalid value's tag is counted but not written, so size() may exceed the encoded
        // length, but it must not fall below it, or a buffer of that size would be too small.
        // Without such values the two must match exactly.
        if (invalids) {
            EXPECT_GE(m.size(), s.Size()) << round;
        } else {
            EXPECT_EQ(m.size(), s.Size()) << round;
        }
    }
}

// The writer the server sends with gives the stream's bytes, and refuses what does not fit.
TEST(OscWireFormat, DirectWriterGivesTheStreamsBytes) {
    std::mt19937 rng(58);
    // Eight arguments of at most 40 characters and a short address stay far below 8192 bytes in
    // either buffer.
    std::vector<char> streamBuffer(8192);
    std::vector<uint8> direct(8192);
    auto text = [&rng](uint32 maxLength) {
        std::string s(std::uniform_int_distribution<uint32>(0, maxLength)(rng), 'x');
        for (char& c : s) c = static_cast<char>('a' + rng() % 26);
        return s;
    };
    for (int round = 0; round < 3000; ++round) {
        OscMessageData m;
        // The shortest address is "/" alone, so every message takes at least 8 bytes: 4 for the
        // address and 4 for the tags.
        m.address = "/" + text(70);
        // The stream writes texts up to their first zero byte.
        if (round % 13 == 0) m.address += std::string(1, '\0') + "tail";
        const int n = std::uniform_int_distribution<int>(0, 8)(rng);
        for (int i = 0; i < n; ++i) {
            switch (rng() % 6) {
                case 0: m.args.emplace_back(static_cast<int>(rng())); break;
                case 1: m.args.emplace_back(static_cast<unsigned int>(rng())); break;
                case 2: {
                    // Random bits cover infinities and NaN as well. A NaN does not equal itself,
                    // which is one reason why the results are compared as bytes and not as values.
                    const uint32 bits = static_cast<uint32>(rng());
                    float f;
                    std::memcpy(&f, &bits, sizeof f);
                    m.args.emplace_back(f);
                    break;
                }
                case 3: m.args.emplace_back(text(40)); break;
                case 4: {
                    const std::string b = text(12) + "!";
                    m.args.emplace_back(reinterpret_cast<const uint8*>(b.data()), static_cast<unsigned int>(b.size()));
                    break;
                }
                default: m.args.emplace_back(); break;
            }
        }
        osc::OutboundPacketStream s(streamBuffer.data(), streamBuffer.size());
        ASSERT_EQ(OscWireFormat::addMessageToPacket(m, s), HLIB_OK);
        // The buffer is filled with a non-zero value before each round, so padding that the writer
        // leaves out differs from the stream's zeros instead of matching bytes left there before.
        std::fill(direct.begin(), direct.end(), 0xAB);
        // The capacity is m.size(), which may be more than is needed when invalid values are
        // present, so the return value is compared with the stream's length and not with the
        // capacity.
        const uint32 written = OscWireFormat::writeMessage(m, direct.data(), m.size());
        ASSERT_EQ(written, s.Size()) << round;
        EXPECT_EQ(Bytes(direct.begin(), direct.begin() + written), Bytes(s.Data(), s.Data() + s.Size())) << round;
        // One byte less than needed must give 0, the result for a message that does not fit, and
        // not a shortened length.
        EXPECT_EQ(OscWireFormat::writeMessage(m, direct.data(), written - 1), 0u) << round;
    }
    OscMessageData m;
    m.address = "/a";
    // A null buffer also gives 0, whatever capacity is passed with it.
    EXPECT_EQ(OscWireFormat::writeMessage(m, nullptr, 64), 0u);
}
