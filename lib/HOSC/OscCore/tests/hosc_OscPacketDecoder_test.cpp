/*
 * Checks the OSC datagram decoder against hand-made bytes, against random packets written by
 * oscpack, and at the edges of its number and text handling. Packets are built from small byte
 * helpers and passed to decodePacket with a scratch message, and the messages it hands over are
 * gathered in a Collector for comparison. A refused datagram must return OSC_E_WRONG_FORMAT and
 * hand over nothing, even when an earlier element was good. Several tests copy the packet into a
 * vector of exactly its length, so a read beyond the end lands outside the allocation.
 */
#include "hosc_OscPacketDecoder.h"

#include "hosc_OscErrorId.h"
#include "hosc_OscWireFormat.h"
#include "hosc_TestPackets.h"

#include <oscpack/osc/OscOutboundPacketStream.h>
#include <oscpack/osc/OscReceivedElements.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

using namespace HOSC;
using namespace hosc_test;

namespace {

Bytes intMessage(const std::string& address, uint32 value) { return cat({str(address), str(",i"), be32(value)}); }

// The deepest chain of bundles that fits in limit bytes, with one message inside.
Bytes nestedBundles(uint32 limit, uint32* depth) {
    const Bytes inner = intMessage("/hosc:req/keepalive", 0);
    Bytes packet = inner;
    *depth = 0;
    // The inner message is 20 + 4 + 4 = 28 bytes, and each level adds 20, a 16-byte bundle head
    // and a 4-byte element size. For 1472 the loop adds 72 levels and stops at 28 + 72 * 20 = 1468
    // bytes, as one more would make 1488. A limit below 48 leaves the bare message and depth 0.
    while (packet.size() + 20 <= limit) {
        packet = cat({bundleHead(), element(packet)});
        ++*depth;
    }
    return packet;
}

// One row of the table: what labels a failure, valid is the expected verdict of both checkPacket
// and decodePacket, and messages is how many reach the collector. A valid packet can still have 0
// messages, as an empty bundle does.
struct DecodeCase {
    const char* what;
    Bytes packet;
    bool valid;
    size_t messages;
};

}  // namespace

TEST(OscPacketDecoder, HandMadeDatagrams) {
    uint32 depth = 0;
    const Bytes deepest = nestedBundles(1472, &depth);
    ASSERT_LE(deepest.size(), 1472u);
    // The decoder has to accept this packet, so kMaxBundleDepth cannot be set below the 72 levels
    // it holds.
    ASSERT_GE(depth, 70u);
    uint32 tooDeep = 0;
    // With a 28-byte message and 20 bytes a level, this limit leaves room for exactly
    // kMaxBundleDepth + 2 levels. The bundles are otherwise well formed, so depth alone is the
    // reason for refusal.
    const Bytes beyondLimit = nestedBundles(20 * (OscPacketDecoder::kMaxBundleDepth + 2) + 32, &tooDeep);
    ASSERT_GT(tooDeep, OscPacketDecoder::kMaxBundleDepth);

    const Bytes blobHead = cat({str("/b"), str(",b")});
    // Sizes near 2^32 test the bounds arithmetic: 0xFFFFFFFF rounded up to a multiple of 4 wraps
    // to 0 in 32 bits, and an element at offset 20 with size 0xFFFFFFFC would end at 16. A blob of
    // 5 bytes needs 8 with padding where 4 are left. The text line and the HTTP request are 12 and
    // 16 bytes long, so the multiple-of-4 rule does not refuse them; they contain no terminator.
    // An empty address is well formed but yields no message.
    const std::vector<DecodeCase> cases = {
        {"one int", intMessage("/a", 7), true, 1},
        {"address only, no type tags", str("/hosc:req/keepalive"), true, 1},
        {"empty type tags", cat({str("/a"), str(",")}), true, 1},
        {"blob size 0xFFFFFFFF", cat({blobHead, be32(0xFFFFFFFFu), raw("abcd")}), false, 0},
        {"blob one byte past the end", cat({blobHead, be32(5), raw("abcd")}), false, 0},
        {"blob size past the end by a word", cat({blobHead, be32(8), raw("abcd")}), false, 0},
        {"blob exactly to the end", cat({blobHead, be32(4), raw("abcd")}), true, 1},
        {"blob of 0 bytes", cat({blobHead, be32(0)}), true, 1},
        {"blob without its size", blobHead, false, 0},
        {"address without terminator", raw("/abc"), false, 0},
        {"address terminator in the last word only", raw("/abcdef\0"), true, 1},
        {"type tags without terminator", cat({str("/a"), raw(",iii")}), false, 0},
        {"type tags not starting with a comma", cat({str("/a"), str("i"), be32(1)}), false, 0},
        {"argument data shorter than its tags", cat({str("/a"), str(",ii"), be32(1)}), false, 0},
        {"64-bit value in 4 bytes", cat({str("/a"), str(",h"), be32(1)}), false, 0},
        {"unterminated text", cat({str("/a"), str(",s"), raw("abcd")}), false, 0},
        {"text without data", cat({str("/a"), str(",s")}), false, 0},
        {"unknown type tag", cat({str("/a"), str(",x"), be32(1)}), false, 0},
        {"zero-length tags only", cat({str("/a"), str(",TFNI[]")}), true, 1},
        {"empty address is not handed over", cat({str(""), str(",i"), be32(1)}), true, 0},
        {"bundle element size past the end", cat({bundleHead(), be32(16), intMessage("/a", 1)}), false, 0},
        {"bundle element size not a multiple of 4", cat({bundleHead(), be32(10), intMessage("/a", 1)}), false, 0},
        {"bundle element size zero", cat({bundleHead(), be32(0), intMessage("/a", 1)}), false, 0},
        {"28-byte bundle with element size 0xFFFFFFFC",
         cat({bundleHead(), be32(0xFFFFFFFCu), raw("/ab\0"), raw(",\0\0\0")}), false, 0},
        {"bundle element size without its word", cat({bundleHead(), raw("\0\0")}), false, 0},
        {"empty bundle", bundleHead(), true, 0},
        {"bundle head too short", cat({str("#bundle"), be32(0)}), false, 0},
        {"bundle with a wrong tag", cat({str("#bundlX"), be32(0), be32(1), element(intMessage("/a", 1))}), false, 0},
        {"bundle of two and a nested one",
         cat({bundleHead(), element(intMessage("/a", 1)), element(intMessage("/b", 2)),
              element(cat({bundleHead(), element(intMessage("/c", 3))}))}),
         true, 3},
        {"good element then a malformed one",
         cat({bundleHead(), element(intMessage("/a", 1)), element(cat({str("/b"), str(",i")}))}), false, 0},
        {"deepest nested bundle within 1472 bytes", deepest, true, 1},
        {"nesting beyond the depth limit", beyondLimit, false, 0},
        {"empty datagram", Bytes(), false, 0},
        {"size not a multiple of 4", raw("/a\0\0,\0\0\0\0"), false, 0},
        {"text line, not OSC", raw("hello world\n"), false, 0},
        {"HTTP request, not OSC", raw("GET / HTTP/1.1\r\n"), false, 0},
    };
    for (const DecodeCase& c : cases) {
        SCOPED_TRACE(c.what);
        // Validation alone has to agree with the decoding below for each row; a rule added to one
        // and not the other shows up here.
        EXPECT_EQ(OscPacketDecoder::checkPacket(c.packet.data(), static_cast<uint32>(c.packet.size())), c.valid);
        // A copy of exactly the datagram's length, so reading past it is seen by the sanitizer.
        std::vector<uint8> exact(c.packet);
        Collector collector;
        OscMessageData scratch;
        const uint32 rc = OscPacketDecoder::decodePacket(exact.data(), static_cast<uint32>(exact.size()), scratch,
                                                         collector);
        EXPECT_EQ(rc, c.valid ? HLIB_OK : static_cast<uint32>(OSC_E_WRONG_FORMAT));
        // For a refused packet this is 0 even in the row with a good element before the malformed
        // one, so the whole datagram has to be validated before the first message is handed over.
        EXPECT_EQ(collector.messages.size(), c.messages);
    }
    EXPECT_FALSE(OscPacketDecoder::checkPacket(nullptr, 4));
}

TEST(OscPacketDecoder, MessagesAndArgumentsInPacketOrder) {
    // The nested bundle stands between two plain messages, so the expected order /a, /b, /c holds
    // only if it is decoded where it stands, not put off until its siblings are done.
    const Bytes packet = cat({bundleHead(), element(intMessage("/a", 0xFFFFFFFFu)),
                              element(cat({bundleHead(), element(cat({str("/b"), str(",sb"), str("txt"), be32(3),
                                                                       raw("xyz\0")}))})),
                              element(intMessage("/c", 3))});
    Collector collector;
    OscMessageData scratch;
    ASSERT_EQ(OscPacketDecoder::decodePacket(packet.data(), static_cast<uint32>(packet.size()), scratch, collector),
              HLIB_OK);
    ASSERT_EQ(collector.messages.size(), 3u);
    EXPECT_EQ(collector.messages[0].address, "/a");
    ASSERT_EQ(collector.messages[0].args.size(), 1u);
    EXPECT_EQ(collector.messages[0].args[0].getType(), HVariant::SINT);
    EXPECT_EQ(collector.messages[0].args[0].toInt32(), -1);
    EXPECT_EQ(collector.messages[1].address, "/b");
    ASSERT_EQ(collector.messages[1].args.size(), 2u);
    EXPECT_STREQ(collector.messages[1].args[0].toString(), "txt");
    // The blob takes 4 bytes of data on the wire, but its length is the declared 3; the padding
    // byte is not part of the value.
    EXPECT_EQ(collector.messages[1].args[1].getBinaryLength(), 3u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(collector.messages[1].args[1].toBinary()), 3), "xyz");
    EXPECT_EQ(collector.messages[2].address, "/c");
}

namespace {

// Appends one message with 0 to 6 arguments of random kinds. The floating-point values are finite
// quotients, so no NaN arises that would fail an equality test against itself. Kinds that the
// decoder leaves out, such as 64-bit integers and time tags, are mixed with kept ones, so their
// bytes have to be skipped correctly for the next argument to match.
void addRandomMessage(std::mt19937& rng, osc::OutboundPacketStream& s) {
    std::uniform_int_distribution<int> len(0, 40);
    std::string address = "/" + std::string(len(rng), 'a');
    s << osc::BeginMessage(address.c_str());
    const int n = std::uniform_int_distribution<int>(0, 6)(rng);
    for (int i = 0; i < n; ++i) {
        switch (std::uniform_int_distribution<int>(0, 11)(rng)) {
            case 0: s << static_cast<osc::int32>(rng()); break;
            case 1: s << static_cast<float>(rng() % 1000) / 7.0f; break;
            case 2: s << static_cast<double>(rng() % 1000) / 3.0; break;
            case 3: s << std::string(len(rng), 's').c_str(); break;
            case 4: {
                // Held in a named variable because osc::Blob keeps only the pointer and size; the
                // bytes must still exist when the stream copies them.
                const std::string bytes(len(rng), 'b');
                s << osc::Blob(bytes.data(), static_cast<osc::osc_bundle_element_size_t>(bytes.size()));
                break;
            }
            case 5: s << static_cast<osc::int64>(rng()); break;
            case 6: s << osc::TimeTag(rng()); break;
            case 7: s << (rng() % 2 == 0); break;
            case 8: s << osc::OscNil; break;
            case 9: s << osc::Symbol("sym"); break;
            case 10: s << 'c'; break;
            default: s << osc::MidiMessage(rng()); break;
        }
    }
    s << osc::EndMessage;
}

// Writes 0 to 3 elements, at most four bundles deep counting the outermost (depth 0 to 3). It must
// not be called between BeginMessage and EndMessage, since oscpack throws when a bundle is begun
// within a message.
void addRandomBundle(std::mt19937& rng, osc::OutboundPacketStream& s, int depth) {
    s << osc::BeginBundleImmediate;
    const int n = std::uniform_int_distribution<int>(0, 3)(rng);
    for (int i = 0; i < n; ++i) {
        if (depth < 3 && rng() % 4 == 0) {
            addRandomBundle(rng, s, depth + 1);
        } else {
            addRandomMessage(rng, s);
        }
    }
    s << osc::EndBundle;
}

// Every message of a packet through oscpack and the Part's own conversion.
void viaOscpack(const OscWireFormat& wire, const osc::ReceivedPacket& p, std::vector<OscMessageData>& out) {
    // Walks depth-first in element order, the order in which the decoder must hand messages over,
    // so both lists can be compared index by index.
    if (p.IsBundle()) {
        osc::ReceivedBundle b(p);
        for (auto it = b.ElementsBegin(); it != b.ElementsEnd(); ++it) {
            viaOscpack(wire, osc::ReceivedPacket(it->Contents(), it->Size()), out);
        }
        return;
    }
    OscMessageData d;
    // A message the conversion refuses is dropped, which then shows as a difference in the list
    // sizes unless the decoder drops it too.
    if (wire.receivedMessageToData(osc::ReceivedMessage(p), &d) == HLIB_OK) out.push_back(d);
}

}  // namespace

TEST(OscPacketDecoder, WellFormedPacketsDecodeAsOscpackReadsThem) {
    // The fixed seed repeats the same packets with a given standard library, so the round printed
    // on failure leads back to the packet.
    std::mt19937 rng(20261214);
    OscWireFormat wire(NETWORK_ORIGIN_1, true, true);
    std::vector<char> buffer(8192);
    for (int round = 0; round < 2000; ++round) {
        osc::OutboundPacketStream s(buffer.data(), buffer.size());
        if (round % 2 == 0) {
            addRandomMessage(rng, s);
        } else {
            addRandomBundle(rng, s, 0);
        }
        const uint8* data = reinterpret_cast<const uint8*>(s.Data());
        const uint32 size = static_cast<uint32>(s.Size());
        std::vector<OscMessageData> expected;
        viaOscpack(wire, osc::ReceivedPacket(s.Data(), s.Size()), expected);
        Collector collector;
        OscMessageData scratch;
        ASSERT_EQ(OscPacketDecoder::decodePacket(data, size, scratch, collector), HLIB_OK) << round;
        ASSERT_EQ(collector.messages.size(), expected.size()) << round;
        for (size_t i = 0; i < expected.size(); ++i) {
            EXPECT_EQ(collector.messages[i].address, expected[i].address);
            ASSERT_EQ(collector.messages[i].args.size(), expected[i].args.size()) << round;
            for (size_t a = 0; a < expected[i].args.size(); ++a) {
                EXPECT_TRUE(collector.messages[i].args[a] == expected[i].args[a]) << round << " " << a;
            }
        }
    }
}

namespace {

Bytes be64(uint64 v) { return cat({be32(static_cast<uint32>(v >> 32)), be32(static_cast<uint32>(v))}); }

Bytes doubleMessage(double d) {
    uint64 bits;
    std::memcpy(&bits, &d, sizeof bits);
    return cat({str("/d"), str(",d"), be64(bits)});
}

}  // namespace

// A double outside the float range is narrowed explicitly; NaN stays NaN for the model to refuse.
TEST(OscPacketDecoder, DoublesAreNarrowedToFloatWithoutOverflow) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    const float fmax = std::numeric_limits<float>::max();
    // Twice the largest float is finite as a double but beyond float, so it must become infinity;
    // the C++ standard leaves a plain cast of such a value undefined. The largest float itself
    // must survive unchanged, and 1e-300, too small for a float, becomes 0.
    const struct {
        double in;
        float out;  // NaN: the result must be NaN
    } rows[] = {
        {1e300, inf},
        {-1e300, -inf},
        {static_cast<double>(fmax) * 2, inf},
        {static_cast<double>(fmax), fmax},
        {-static_cast<double>(fmax), -fmax},
        {std::numeric_limits<double>::infinity(), inf},
        {-std::numeric_limits<double>::infinity(), -inf},
        {nan, std::numeric_limits<float>::quiet_NaN()},
        {-0.5, -0.5f},
        {1e-300, 0.0f},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.in);
        const Bytes packet = doubleMessage(row.in);
        Collector collector;
        OscMessageData scratch;
        ASSERT_EQ(OscPacketDecoder::decodePacket(packet.data(), static_cast<uint32>(packet.size()), scratch, collector),
                  HLIB_OK);
        ASSERT_EQ(collector.messages.size(), 1u);
        ASSERT_EQ(collector.messages[0].args.size(), 1u);
        const HVariant& v = collector.messages[0].args[0];
        EXPECT_EQ(v.getType(), HVariant::FLT);
        if (std::isnan(row.out)) {
            EXPECT_TRUE(std::isnan(v.toFloat()));
        } else {
            EXPECT_EQ(v.toFloat(), row.out);
        }
    }
}

// Arguments of kinds the server does not take stay out of the list but are counted, so that a
// write can tell that the list is not what was sent.
TEST(OscPacketDecoder, LeftOutArgumentsAreCounted) {
    // args plus leftOut is the number of arguments sent: ",fhf" gives 2 + 1, and the decoder has
    // to step over the 8 bytes of the h to reach the second float. T, F and N carry no data, so
    // the time tag's 8 bytes are all that ",tTFN" needs. Brackets only group, so ",[i]" counts one
    // argument and nothing left out.
    const struct {
        const char* what;
        Bytes packet;
        size_t args;
        uint32 leftOut;
    } rows[] = {
        {"int only", intMessage("/a", 1), 1, 0},
        {"64-bit integer alone", cat({str("/a"), str(",h"), be64(5)}), 0, 1},
        {"float, 64-bit integer, float",
         cat({str("/a"), str(",fhf"), be32(0x3F000000u), be64(5), be32(0x3F000000u)}), 2, 1},
        {"time tag, true, false, nil", cat({str("/a"), str(",tTFN"), be64(1)}), 0, 4},
        {"empty blob", cat({str("/a"), str(",b"), be32(0)}), 0, 1},
        {"array brackets only", cat({str("/a"), str(",[i]"), be32(1)}), 1, 0},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        Collector collector;
        OscMessageData scratch;
        // A previous message's count never carries over.
        scratch.leftOut = 9;
        ASSERT_EQ(OscPacketDecoder::decodePacket(row.packet.data(), static_cast<uint32>(row.packet.size()), scratch,
                                                 collector),
                  HLIB_OK);
        ASSERT_EQ(collector.messages.size(), 1u);
        EXPECT_EQ(collector.messages[0].args.size(), row.args);
        EXPECT_EQ(collector.messages[0].leftOut, row.leftOut);
    }
}

// Addresses and texts of every length around the 16-byte steps of the terminator search, each in
// a buffer of exactly its size: read to their terminator, refused without one or with a stray
// byte in their padding.
TEST(OscPacketDecoder, TextsOfEveryLengthEndAtTheirTerminator) {
    // Going up to 70 covers more than four steps of 16 bytes, with each possible offset of the
    // terminator inside a step.
    for (size_t n = 1; n <= 70; ++n) {
        SCOPED_TRACE(n);
        std::string address = "/";
        for (size_t i = 1; i < n; ++i) address.push_back(static_cast<char>('a' + i % 26));
        const std::string text(n, 'x');
        const Bytes good = cat({str(address), str(",s"), str(text)});
        {
            std::vector<uint8> exact(good);
            Collector collector;
            OscMessageData scratch;
            ASSERT_EQ(OscPacketDecoder::decodePacket(exact.data(), static_cast<uint32>(exact.size()), scratch,
                                                     collector),
                      HLIB_OK);
            ASSERT_EQ(collector.messages.size(), 1u);
            EXPECT_EQ(collector.messages[0].address, address);
            ASSERT_EQ(collector.messages[0].args.size(), 1u);
            EXPECT_STREQ(collector.messages[0].args[0].toString(), text.c_str());
        }
        // The address unterminated: the whole datagram is its text.
        const Bytes unterminated((n + 3) & ~size_t(3), 'q');
        // The last byte of the text's padding set.
        Bytes stray = good;
        // For n = 4 the text takes 8 bytes and byte 7 is plain padding; for n = 3 the last byte is
        // the terminator itself, so the text becomes unterminated. Both have to be refused.
        stray.back() = 'z';
        // The unterminated datagram is rounded up to a multiple of 4 (n = 5 gives 8), so the
        // missing terminator and not the length is what refuses it.
        for (const Bytes* bad : std::initializer_list<const Bytes*>{&unterminated, &stray}) {
            std::vector<uint8> exact(*bad);
            Collector collector;
            OscMessageData scratch;
            EXPECT_EQ(OscPacketDecoder::decodePacket(exact.data(), static_cast<uint32>(exact.size()), scratch,
                                                     collector),
                      static_cast<uint32>(OSC_E_WRONG_FORMAT));
            EXPECT_TRUE(collector.messages.empty());
        }
    }
}

// Every byte of an address's and a type-tag text's padding, set alone, refuses the datagram;
// type tags of every count up to three groups read every argument.
TEST(OscPacketDecoder, EveryPaddingByteAndTagCountIsChecked) {
    for (size_t n = 1; n <= 40; ++n) {
        SCOPED_TRACE(n);
        std::string address = "/";
        for (size_t i = 1; i < n; ++i) address.push_back(static_cast<char>('a' + i % 26));
        const Bytes good = intMessage(address, 7);
        const size_t padded = (n + 4) & ~size_t(3);
        // Index n is the terminator, so padding starts at n + 1. For n = 5 the address takes 8
        // bytes and 6 and 7 are tried; for n = 3 it takes exactly 4 and the loop does not run.
        for (size_t at = n + 1; at < padded; ++at) {
            std::vector<uint8> bad(good);
            bad[at] = 'z';
            Collector collector;
            OscMessageData scratch;
            EXPECT_EQ(OscPacketDecoder::decodePacket(bad.data(), static_cast<uint32>(bad.size()), scratch, collector),
                      static_cast<uint32>(OSC_E_WRONG_FORMAT))
                << at;
            EXPECT_TRUE(collector.messages.empty());
        }
    }
    for (size_t count = 0; count <= 11; ++count) {
        SCOPED_TRACE(count);
        std::string tags = ",";
        Bytes values;
        for (size_t i = 0; i < count; ++i) {
            tags.push_back(i % 3 == 2 ? 'f' : 'i');
            // Ints are the negated index, so i = 4 is sent as 0xFFFFFFFC; floats are 0x3F800000,
            // which is 1.0f.
            values = cat({values, be32(i % 3 == 2 ? 0x3F800000u : static_cast<uint32>(-static_cast<int32>(i)))});
        }
        const Bytes good = cat({str("/a"), str(tags), values});
        {
            std::vector<uint8> exact(good);
            Collector collector;
            OscMessageData scratch;
            ASSERT_EQ(OscPacketDecoder::decodePacket(exact.data(), static_cast<uint32>(exact.size()), scratch,
                                                     collector),
                      HLIB_OK);
            ASSERT_EQ(collector.messages.size(), 1u);
            ASSERT_EQ(collector.messages[0].args.size(), count);
            for (size_t i = 0; i < count; ++i) {
                if (i % 3 == 2) {
                    EXPECT_EQ(collector.messages[0].args[i].toFloat(), 1.0f);
                } else {
                    EXPECT_EQ(collector.messages[0].args[i].toInt32(), -static_cast<int32>(i));
                }
            }
        }
        // One argument short: its tag promises four bytes the datagram lacks.
        if (count > 0) {
            // Dropping a whole word keeps the length a multiple of 4, so only the missing data can
            // refuse it. With count 0 the cut would take the tag text instead and leave a bare
            // address, which is valid.
            std::vector<uint8> cut(good.begin(), good.end() - 4);
            Collector collector;
            OscMessageData scratch;
            EXPECT_EQ(OscPacketDecoder::decodePacket(cut.data(), static_cast<uint32>(cut.size()), scratch, collector),
                      static_cast<uint32>(OSC_E_WRONG_FORMAT));
            EXPECT_TRUE(collector.messages.empty());
        }
        const size_t tagsAt = 4;
        const size_t padded = (tags.size() + 4) & ~size_t(3);
        // tags.size() is the index of the terminator. With one argument ",i" has it at 2, so only
        // byte 3 is tried, which is datagram byte 7.
        for (size_t at = tags.size() + 1; at < padded; ++at) {
            std::vector<uint8> bad(good);
            // The stray byte is itself a valid tag letter, so it must be refused for standing
            // behind the terminator, not for being unknown.
            bad[tagsAt + at] = 'i';
            Collector collector;
            OscMessageData scratch;
            EXPECT_EQ(OscPacketDecoder::decodePacket(bad.data(), static_cast<uint32>(bad.size()), scratch, collector),
                      static_cast<uint32>(OSC_E_WRONG_FORMAT))
                << at;
            EXPECT_TRUE(collector.messages.empty());
        }
    }
}
