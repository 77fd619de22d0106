/*
 * Tests both directions of the OSC packet codec. Decoder tests feed hand-built bytes and check the
 * result code, the flattened message list and the line printed for a bad packet; encoder tests
 * read the output with the helpers' own strict reader, so a mistake shared by encoder and decoder
 * can't hide. A random round trip then joins the two. Several cases sit in pairs just inside and
 * just outside a limit, such as bundle depth 128 and 129, and should be changed together.
 */
#include "kpcp_PacketDecoder.h"
#include "kpcp_PacketEncoder.h"
#include "kpcp_TestOsc.h"

#include <gtest/gtest.h>
#include <oscpack/osc/OscOutboundPacketStream.h>

#include <chrono>
#include <cmath>
#include <limits>
#include <random>

using namespace kpcp_test;

namespace {

struct Decoded {
    uint32 result;
    std::vector<KPCP::OscMessage> messages;
    std::string printed;
};

// Standard output is captured around the constructor alone, so the expected text proves that the
// packet is checked and reported there. Fetching the messages only hands over the outcome.
Decoded decode(const Bytes& b) {
    testing::internal::CaptureStdout();
    // An empty vector may give a null pointer. A non-null one is passed instead so that the zero
    // size is tested, because null is handled differently and prints nothing.
    KPCP::PacketDecoder d(b.empty() ? reinterpret_cast<const unsigned char*>("") : b.data(), b.size());
    Decoded out;
    out.printed = testing::internal::GetCapturedStdout();
    out.result = d.getOscMessages(out.messages);
    return out;
}

// The claimed size and the bytes present are set apart from each other, and no padding is added,
// so the claim can match, fall short or overrun.
Bytes withBlobSize(const std::string& address, uint32_t size, size_t dataBytes) {
    Bytes b = message(address, ",b", be32(size));
    b.resize(b.size() + dataBytes, 0xAB);
    return b;
}

// depth bundles, each the only element of the one around it, around one message.
Bytes nested(int depth) {
    // The message takes 12 bytes and each bundle around it adds 20: 8 for the name, 8 for the time
    // tag and 4 for the element size. At depth 2 the outer size is 12 + 20 = 32, the inner one 12,
    // and the packet 52 bytes.
    const Bytes inner = message("/m", ",i", be32(7));
    Bytes out;
    for (int level = 0; level < depth; ++level) {
        append(out, str("#bundle"));
        append(out, Bytes(8, 0));
        append(out, be32(static_cast<uint32_t>(inner.size() + 20u * (depth - level - 1))));
    }
    append(out, inner);
    return out;
}

}  // namespace

TEST(KpcpPacketDecoder, RefusesBadSizesAndNull) {
    Decoded zero = decode(Bytes{});
    EXPECT_EQ(zero.result, 0x80000001u);
    EXPECT_EQ(zero.printed, ",invalid packet (0byte)\n");

    Bytes six = str("/abc");
    // The padded string has 8 bytes; cutting it to 6 breaks the multiple of four.
    six.resize(6, 0);
    Decoded d6 = decode(six);
    EXPECT_EQ(d6.result, 0x80000001u);
    EXPECT_EQ(d6.printed, ",invalid packet (6byte)\n");

    testing::internal::CaptureStdout();
    // A size of 16 would be acceptable, so the null pointer alone causes the refusal. Nothing is
    // printed, and the caller's vector keeps its one element.
    KPCP::PacketDecoder null(nullptr, 16);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    std::vector<KPCP::OscMessage> untouched(1);
    EXPECT_EQ(null.getOscMessages(untouched), 0x80000001u);
    EXPECT_EQ(untouched.size(), 1u);
}

TEST(KpcpPacketDecoder, NestedBundleInOrderAndTypedArguments) {
    // The inner bundle's messages must appear between its neighbours, so the list follows the
    // order in the packet with the nesting removed. The word 0x3F800000 is 1.0 as a 32-bit float.
    Bytes p = bundle({message("/one", ",i", be32(1)),
                      bundle({message("/two", ",s", str("x")), message("/three", ",f", be32(0x3F800000))}),
                      message("/four", ",", {})});
    Decoded d = decode(p);
    ASSERT_EQ(d.result, 0u);
    ASSERT_EQ(d.messages.size(), 4u);
    EXPECT_EQ(d.messages[0].address, "/one");
    EXPECT_EQ(d.messages[0].typeTags, ",i");
    EXPECT_EQ(d.messages[0].arguments[0].toInt32(), 1);
    EXPECT_EQ(d.messages[1].address, "/two");
    EXPECT_EQ(d.messages[1].arguments[0].toStdString(), "x");
    EXPECT_EQ(d.messages[2].address, "/three");
    EXPECT_EQ(d.messages[2].arguments[0].getType(), HVariant::FLT);
    EXPECT_EQ(d.messages[2].arguments[0].toFloat(), 1.0f);
    EXPECT_EQ(d.messages[3].address, "/four");
    EXPECT_EQ(d.messages[3].typeTags, ",");
    EXPECT_TRUE(d.messages[3].arguments.empty());
    EXPECT_EQ(d.printed, "");
}

TEST(KpcpPacketDecoder, SkipsUnusedKindsAndEmptyBlobs) {
    // The 8 bytes of the unused kind must still be stepped over, or the text behind them would be
    // read from the wrong place. The argument list gets shorter while the tag string stays whole,
    // so tag positions and argument indexes can differ.
    Bytes args = be32(5);
    append(args, be32(0));
    append(args, be32(9));  // "h"
    append(args, str("text"));
    Decoded ihs = decode(message("/m", ",ihs", args));
    ASSERT_EQ(ihs.result, 0u);
    ASSERT_EQ(ihs.messages[0].arguments.size(), 2u);
    EXPECT_EQ(ihs.messages[0].arguments[0].getType(), HVariant::SINT);
    EXPECT_EQ(ihs.messages[0].arguments[0].toInt32(), 5);
    EXPECT_EQ(ihs.messages[0].arguments[1].toStdString(), "text");
    EXPECT_EQ(ihs.messages[0].typeTags, ",ihs");

    // A blob of size 0 yields no argument, which moves the integer after it to index 0.
    Decoded empty = decode(message("/m", ",bi", [] {
        Bytes a = be32(0);
        append(a, be32(3));
        return a;
    }()));
    ASSERT_EQ(empty.result, 0u);
    ASSERT_EQ(empty.messages[0].arguments.size(), 1u);
    EXPECT_EQ(empty.messages[0].arguments[0].toInt32(), 3);

    // Tags oscpack knows but the protocol does not use, with and without data.
    Bytes more = be32('c');
    append(more, be32(0));
    append(more, be32(0));  // "t" is 8 bytes
    append(more, str("sym"));
    append(more, be32(0x11223344));  // "r"
    Decoded skipped = decode(message("/m", ",ctSTFNI[]r", more));
    ASSERT_EQ(skipped.result, 0u);
    EXPECT_TRUE(skipped.messages[0].arguments.empty());
}

TEST(KpcpPacketDecoder, DoublesNarrowToFloat) {
    auto withDouble = [](double v) {
        uint64_t bits;
        std::memcpy(&bits, &v, 8);
        // The high half goes first, as OSC doubles are big-endian.
        Bytes a = be32(static_cast<uint32_t>(bits >> 32));
        append(a, be32(static_cast<uint32_t>(bits)));
        return message("/d", ",d", a);
    };
    Decoded half = decode(withDouble(0.5));
    ASSERT_EQ(half.result, 0u);
    EXPECT_EQ(half.messages[0].arguments[0].getType(), HVariant::FLT);
    EXPECT_EQ(half.messages[0].arguments[0].toFloat(), 0.5f);
    // A float ends near 3.4e38, so larger doubles become infinity with their sign kept.
    Decoded big = decode(withDouble(1e300));
    EXPECT_EQ(big.messages[0].arguments[0].toFloat(), std::numeric_limits<float>::infinity());
    Decoded negative = decode(withDouble(-1e300));
    EXPECT_EQ(negative.messages[0].arguments[0].toFloat(), -std::numeric_limits<float>::infinity());
    Decoded nan = decode(withDouble(std::nan("")));
    EXPECT_TRUE(std::isnan(nan.messages[0].arguments[0].toFloat()));
}

TEST(KpcpPacketDecoder, EmptyBundleIsValidWithoutMessages) {
    Decoded d = decode(bundle({}));
    // An empty bundle has a code of its own, distinct from the 0x80000001 of a malformed packet,
    // and prints no complaint.
    EXPECT_EQ(d.result, 0x80000002u);
    EXPECT_EQ(d.printed, "");
}

TEST(KpcpPacketDecoder, MessageWithoutTypeTagsHasNoArguments) {
    // The packet ends after the address. The tag string is then empty, unlike the single comma of
    // a message that declares no arguments.
    Decoded d = decode(str("/bare"));
    ASSERT_EQ(d.result, 0u);
    EXPECT_EQ(d.messages[0].address, "/bare");
    EXPECT_EQ(d.messages[0].typeTags, "");
    EXPECT_TRUE(d.messages[0].arguments.empty());
}

TEST(KpcpPacketDecoder, BlobExactlyToTheEndIsValid) {
    // Eight bytes claimed and eight present is the last valid case; nine claimed is among the
    // malformed ones.
    Decoded d = decode(withBlobSize("/a", 8, 8));
    ASSERT_EQ(d.result, 0u);
    ASSERT_EQ(d.messages[0].arguments.size(), 1u);
    EXPECT_EQ(d.messages[0].arguments[0].getBinaryLength(), 8u);
    EXPECT_EQ(d.messages[0].arguments[0].toBinary()[7], 0xAB);
}

// Each of these is malformed: nothing is decoded and the size is printed.
TEST(KpcpPacketDecoder, MalformedPacketsAreRefusedWhole) {
    Bytes bundleHead = str("#bundle");
    append(bundleHead, Bytes(8, 0));
    // With a body of 8, the 16-byte head, the 4-byte size and the element make 28 bytes. The
    // element itself is valid, so only the size field is at fault.
    auto bundleWithSize = [&](uint32_t size, size_t body) {
        Bytes b = bundleHead;
        append(b, be32(size));
        append(b, str("/m"));
        append(b, str(","));
        b.resize(16 + 4 + body, 0);
        return b;
    };
    Bytes unterminatedAddress = {'/', 'a', 'b', 'c'};
    Bytes unterminatedTags = str("/a");
    // Four characters fill the word and leave no room for a terminator before the packet ends.
    append(unterminatedTags, {',', 'i', 'i', 'i'});
    Bytes shortInt = message("/a", ",ii", be32(1));
    Bytes badPadding = str("/a");
    // The string ends at the second byte, so the 7 lies in padding that must be zero.
    append(badPadding, {',', 0, 7, 0});
    Bytes unknownTag = message("/a", ",X", be32(1));
    Bytes noComma = message("/a", "i", be32(1));
    // The extreme sizes aim at wrapping sums: rounding 0xFFFFFFFF up to a multiple of four in 32
    // bits gives 0, and 0xFFFFFFFC is already a multiple of four, so an alignment check alone lets
    // it through. Depth 129 is one past the limit, while depth 3000 makes a packet of 60012 bytes.
    struct Case {
        const char* name;
        Bytes packet;
    } cases[] = {
        {"blob size runs past the end", message("/a", ",b", {0x00, 0x10, 0x00, 0x00})},
        {"blob size 0xFFFFFFFF", withBlobSize("/a", 0xFFFFFFFFu, 8)},
        {"blob one byte too long", withBlobSize("/a", 9, 8)},
        {"element 0xFFFFFFFC", bundleWithSize(0xFFFFFFFCu, 8)},
        {"element size 0", bundleWithSize(0, 8)},
        {"element size 6", bundleWithSize(6, 8)},
        {"element past the end", bundleWithSize(12, 8)},
        {"unterminated address", unterminatedAddress},
        {"unterminated tags", unterminatedTags},
        {"short argument", shortInt},
        {"non-zero padding", badPadding},
        {"unknown tag", unknownTag},
        {"tags without comma", noComma},
        {"nesting 129", nested(129)},
        {"nesting 3000", nested(3000)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto start = std::chrono::steady_clock::now();
        Decoded d = decode(c.packet);
        // The generous limit catches a decoder that loops or slows down badly on such input, not
        // small differences in speed.
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
        EXPECT_EQ(d.result, 0x80000001u);
        EXPECT_EQ(d.printed, ",invalid packet (" + std::to_string(c.packet.size()) + "byte)\n");
    }
    // Index 3 is the element with size 0xFFFFFFFC, so new cases must go after it or this index
    // must change.
    ASSERT_EQ(cases[3].packet.size(), 28u);
}

TEST(KpcpPacketDecoder, NestingOf128IsAccepted) {
    Decoded d = decode(nested(128));
    ASSERT_EQ(d.result, 0u);
    ASSERT_EQ(d.messages.size(), 1u);
    EXPECT_EQ(d.messages[0].arguments[0].toInt32(), 7);
}

namespace {

// Gives nothing both when no packet was made and when the strict reader rejects it, so callers
// assert a value before using it.
std::optional<Msg> encodeStrict(const char* address, const std::vector<HVariant>& args) {
    KPCP::PacketEncoder e(address, args);
    if (e.getPacket() == nullptr) return std::nullopt;
    EXPECT_EQ(e.getPacketSize() % 4, 0u);
    return readStrict(e.getPacket(), e.getPacketSize());
}

}  // namespace

TEST(KpcpPacketEncoder, EachVariantKind) {
    const unsigned char bin[3] = {1, 2, 3};
    auto m = encodeStrict("/k", {HVariant(-5), HVariant(4294967295u), HVariant(std::string("txt")), HVariant(2.5f),
                                 HVariant(bin, 3u), HVariant()});
    ASSERT_TRUE(m);
    EXPECT_EQ(m->address, "/k");
    // Six variants give five tags, because the empty variant is left out. The unsigned value
    // travels as a signed 32-bit integer with its bits unchanged.
    EXPECT_EQ(m->tags, ",iisfb");
    EXPECT_EQ(m->args[0].i, -5);
    EXPECT_EQ(static_cast<uint32_t>(m->args[1].i), 0xFFFFFFFFu);
    EXPECT_EQ(m->args[2].s, "txt");
    EXPECT_EQ(m->args[3].f, 2.5f);
    EXPECT_EQ(m->args[4].b, (Bytes{1, 2, 3}));
}

TEST(KpcpPacketEncoder, NullAddressEncodesNothing) {
    KPCP::PacketEncoder e(nullptr, {HVariant(1)});
    EXPECT_EQ(e.getPacket(), nullptr);
    EXPECT_EQ(e.getPacketSize(), 0u);
}

TEST(KpcpPacketEncoder, LargestCoefficientBlockFitsAndLargerDoesNot) {
    std::vector<unsigned char> block(65536, 0x5A);
    std::vector<HVariant> args = {HVariant(1), HVariant(2u), HVariant(3u), HVariant(4u),
                                  HVariant(block.data(), static_cast<unsigned int>(block.size()))};
    KPCP::PacketEncoder e("/KESTREL/setcoef", args);
    // The sum is 20 for the padded address, 8 for the tags, 16 for four integers, and 4 + 65536
    // for the blob, which makes 65584.
    EXPECT_EQ(e.getPacketSize(), 65584u);

    // A message that does not fit reports 0 bytes, never the bytes written so far.
    std::vector<unsigned char> huge(65792, 1);
    KPCP::PacketEncoder tooBig("/KESTREL/setcoef", {HVariant(huge.data(), static_cast<unsigned int>(huge.size()))});
    EXPECT_EQ(tooBig.getPacketSize(), 0u);
}

TEST(KpcpPacketCodec, RandomMessagesRoundTrip) {
    // A fixed seed repeats the same sequence on each run, so a failing round number can be
    // reproduced.
    std::mt19937 rng(57);
    // The bound n must be at least 1, as n - 1 would wrap at 0.
    auto pick = [&](uint32_t n) { return std::uniform_int_distribution<uint32_t>(0, n - 1)(rng); };
    for (int round = 0; round < 10000; ++round) {
        std::string address = "/";
        for (uint32_t k = 0, n = 1 + pick(20); k < n; ++k) address.push_back(static_cast<char>('a' + pick(26)));
        std::vector<HVariant> args;
        for (uint32_t k = 0, n = pick(6); k < n; ++k) {
            switch (pick(5)) {
                case 0:
                    args.emplace_back(static_cast<int>(rng()));
                    break;
                case 1:
                    args.emplace_back(static_cast<unsigned int>(rng()));
                    break;
                case 2: {
                    std::string s;
                    // Characters run from 1 to 255, since a zero would end the string early on the
                    // way back.
                    for (uint32_t c = 0, len = pick(30); c < len; ++c) s.push_back(static_cast<char>(1 + pick(255)));
                    args.emplace_back(s);
                    break;
                }
                case 3:
                    // The range is finite; a NaN would not compare equal to itself.
                    args.emplace_back(std::uniform_real_distribution<float>(-1e6f, 1e6f)(rng));
                    break;
                default: {
                    // At least one byte, because the decoder drops empty blobs and the argument
                    // counts would then differ.
                    Bytes b(1 + pick(40));
                    for (auto& x : b) x = static_cast<unsigned char>(rng());
                    args.emplace_back(b.data(), static_cast<unsigned int>(b.size()));
                    break;
                }
            }
        }
        KPCP::PacketEncoder e(address.c_str(), args);
        KPCP::PacketDecoder d(e.getPacket(), e.getPacketSize());
        std::vector<KPCP::OscMessage> out;
        ASSERT_EQ(d.getOscMessages(out), 0u) << round;
        ASSERT_EQ(out.size(), 1u);
        ASSERT_EQ(out[0].address, address);
        ASSERT_EQ(out[0].arguments.size(), args.size());
        for (size_t k = 0; k < args.size(); ++k) {
            const HVariant& in = args[k];
            const HVariant& back = out[0].arguments[k];
            // OSC's i tag has no sign variant, so unsigned values come back as signed ones and are
            // compared by their 32 bits.
            if (in.getType() == HVariant::UINT) {
                ASSERT_EQ(back.getType(), HVariant::SINT);
                ASSERT_EQ(back.toUInt32(), in.toUInt32());
            } else {
                ASSERT_TRUE(back == in) << round << " argument " << k;
            }
        }
    }
}
