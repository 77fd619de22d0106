// The database synchronizer's messages against fixtures written by hand from the message format.
#include "comctrl_CodecFixtures.h"
#include "comctrl_Defs.h"
#include "comctrl_FactorConverter.h"
#include "comctrl_PdbParameterFlip.h"
#include "comctrl_PdbSynchronizerProtocol.h"
#include "comctrl_PdbTestSupport.h"
#include "comctrl_TestSupport.h"
#include "hlib_md5.h"
#include "pdb_LocalParameterDB.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

using namespace ComControl;
using namespace ComControl::PdbSynchronizerProtocol;
using comctrl_test::be32;
using comctrl_test::BufferView;
using comctrl_test::Bytes;
using comctrl_test::cat;

namespace {

// The count includes the closing NUL: "ab" gives 31 00 00 00 03 61 62 00. An empty string
// therefore still has count 1 and one zero byte, which keeps it apart from kNoText.
Bytes textItem(const std::string& s) {
    return cat({{0x31}, be32(static_cast<uint32_t>(s.size() + 1)), comctrl_test::text(s), {0}});
}
// Count 0 with no bytes at all. The decoders report it as a null pointer, not as an empty string.
const Bytes kNoText = {0x31, 0, 0, 0, 0};
// In these items the low four bits of the type byte are the element width in bytes: 0x11 has one,
// 0x12 two and 0x14 four. The count is in elements, not bytes, and is big-endian.
Bytes u16Item(unsigned v) { return {0x12, 0, 0, 0, 1, static_cast<unsigned char>(v >> 8), static_cast<unsigned char>(v)}; }
Bytes u32Items(std::initializer_list<unsigned> values) {
    Bytes out = cat({{0x14}, be32(static_cast<uint32_t>(values.size()))});
    for (unsigned v : values) out = cat({out, be32(v)});
    return out;
}
// The length field covers the three command bytes, the item count and the body, but not itself or
// the leading 0x11. A message is thus body + 9 bytes long with a length of body + 4. The item
// count is taken from the caller and not checked against the body, so both must be changed
// together.
Bytes message(unsigned command, unsigned char items, const Bytes& body) {
    return cat({{0x11},
                be32(static_cast<uint32_t>(body.size() + 4)),
                {static_cast<unsigned char>(command >> 16), static_cast<unsigned char>(command >> 8),
                 static_cast<unsigned char>(command), items},
                body});
}

// The values item of a SetParameterArray: the type byte, a big-endian count, raw bytes.
Bytes arrayMessage(const Bytes& factorItem, const Bytes& valuesItem, std::initializer_list<unsigned> first = {0, 1},
                   std::initializer_list<unsigned> ids = {3, 7}) {
    // The nine items are a zero, the name, an absent text, the number of ids, the ids, first,
    // last, the factors and the values. last stays {0, 3} for each caller, even where 256 values
    // are sent and accepted, so the decoder does not compare the range with the count.
    return message(CMD_SET_PARAMETER_ARRAY, 9,
                   cat({u16Item(0), textItem("Component"), kNoText, u16Item(2), u32Items(ids), u32Items(first),
                        u32Items({0, 3}), factorItem, valuesItem}));
}

// The tests below expect this converter to send the unit's own factor 255 as 0xA0, and to read
// 0xA0 back as 0 and 0xA1 as 16.
const ArrayFactorConverter kClient(false, 16);

// Zeroed up front, so a refused message leaves defined contents. values holds 1024 bytes, which is
// 256 elements of four bytes, and factors has room for the same 256 elements.
struct ArrayOut {
    uint32 result = 0;
    unsigned char type = 0;
    unsigned count = 0;
    unsigned char values[1024] = {};
    unsigned factors[256] = {};
};

// Names, ids and ranges are decoded but dropped, because the array tests look only at the result,
// the type, the count, the values and the factors.
ArrayOut decodeArray(const Bytes& m, unsigned capacity = 1024) {
    ArrayOut o;
    const char* name = nullptr;
    const char* peer = nullptr;
    const char* address = nullptr;
    unsigned ids[5], first[5], last[5], n = 0;
    o.result = Decode_SetParameterArray(m.data(), static_cast<unsigned>(m.size()), &o.type, o.values, &o.count,
                                        capacity, o.factors, 256, kClient, &name, &peer, &address, ids, first, last,
                                        &n, 5);
    return o;
}

}  // namespace

TEST(PdbMessages, ItemlessMessagesAreNineBytes) {
    // These four encoders share one signature, so a table of function pointers can drive them all.
    // The command number is the only thing that differs in their output.
    const struct {
        uint32 (*encode)(IWriteBuffer&, unsigned*);
        unsigned command;
    } rows[] = {{Encode_AssociationTellComplete, 0x010401},
                {Encode_AssociationTellCompleteAnswer, 0x010410},
                {Encode_AssociationEnd, 0x010501},
                {Encode_AssociationEndAnswer, 0x010510}};
    for (const auto& row : rows) {
        BufferView view(64);
        unsigned size = 0;
        ASSERT_EQ(row.encode(view, &size), 0u);
        EXPECT_EQ(size, 9u);
        EXPECT_EQ(view.frames().at(0), message(row.command, 0, {})) << std::hex << row.command;
    }
    BufferView view(64);
    ASSERT_EQ(Encode_AssociationTellComplete(view, nullptr), 0u);
    // Spelled out byte by byte, so that the layout is also checked without the message() helper:
    // type, length 4, command 0x010401, no items.
    EXPECT_EQ(view.frames().at(0), (Bytes{0x11, 0x00, 0x00, 0x00, 0x04, 0x01, 0x04, 0x01, 0x00}));
    // One byte less than the nine needed.
    BufferView tiny(8);
    EXPECT_EQ(Encode_AssociationEnd(tiny, nullptr), COMCTRL_E_NOSPACE);
    // The length is right here, so it is the null pointer that gets refused.
    EXPECT_EQ(Decode_AssociationEnd(nullptr, 9), COMCTRL_E_ARG);
}

TEST(PdbMessages, SetParameterMatchesTheCodecFixture) {
    BufferView view(256);
    const unsigned ids[2] = {0, 5};
    const unsigned xy[2] = {0, 0};
    unsigned size = 0;
    ASSERT_EQ(Encode_SetParameter(view, HVariant(3u), 0xA0, "Status", nullptr, nullptr, ids, xy, 2, &size), 0u);
    // Encoder and decoder are both held against the same fixed bytes. A round trip alone would
    // miss a mistake made the same way on both sides.
    const Bytes expected = comctrl_test::setParameterMessage();
    ASSERT_EQ(expected.size(), 84u);
    EXPECT_EQ(size, 84u);
    EXPECT_EQ(view.frames().at(0), expected);

    HVariant value;
    // The arrays have room for five entries, which is the limit passed to the decoder; n and
    // xyCount tell how many of them were filled.
    unsigned factor = 0, rids[5] = {}, rxy[5] = {}, n = 0, xyCount = 0;
    const char *name = nullptr, *peer = nullptr, *address = nullptr;
    ASSERT_EQ(Decode_SetParameter(expected.data(), 84, &value, &factor, &name, &peer, &address, rids, rxy, &n, 5,
                                  &xyCount),
              0u);
    EXPECT_STREQ(name, "Status");
    EXPECT_EQ(peer, nullptr);
    EXPECT_EQ(address, nullptr);
    EXPECT_EQ(n, 2u);
    EXPECT_EQ(xyCount, 2u);
    EXPECT_EQ(rids[1], 5u);
    EXPECT_EQ(factor, 0xA0u);
    EXPECT_EQ(value.toUInt32(), 3u);
    // One byte short of the length field.
    EXPECT_EQ(Decode_SetParameter(expected.data(), 83, &value, &factor, &name, &peer, &address, rids, rxy, &n, 5),
              COMCTRL_E_MALFORMED);
}

TEST(PdbMessages, SetParameterValueItemsByType) {
    const unsigned char bin[3] = {9, 8, 7};
    // Expected items show the value's bits in big-endian order: -2 becomes FF FF FF FE, and 1.0f
    // becomes its IEEE 754 pattern 3F 80 00 00.
    const struct {
        HVariant value;
        Bytes item;
        uint32 result;
    } rows[] = {
        {HVariant(-2), cat({{0x24}, be32(1), be32(0xFFFFFFFE)}), 0},
        {HVariant(7u), cat({{0x14}, be32(1), be32(7)}), 0},
        {HVariant(1.0f), cat({{0x44}, be32(1), be32(0x3F800000)}), 0},
        {HVariant("ab", 2), textItem("ab"), 0},  // the text with its NUL
        {HVariant(bin, 3), {0x51, 0, 0, 0, 3, 9, 8, 7}, 0},  // one element per byte
        {HVariant(), {}, COMCTRL_E_FAIL},
    };
    for (const auto& row : rows) {
        BufferView view(256);
        const unsigned ids[2] = {1, 2}, xy[2] = {0, 0};
        ASSERT_EQ(Encode_SetParameter(view, row.value, 0xA0, "D", nullptr, nullptr, ids, xy, 2, nullptr), row.result);
        // The value without a type has no item to write. The encoder must then fail without
        // sending a partial message.
        if (row.result != 0) {
            EXPECT_TRUE(view.frames().empty());
            continue;
        }
        const Bytes& m = view.frames().at(0);
        ASSERT_GE(m.size(), row.item.size());
        // The value is the last item of the message, so comparing the tail is enough and the rows
        // need not repeat the name and ids.
        EXPECT_EQ(Bytes(m.end() - row.item.size(), m.end()), row.item);
    }
    BufferView view(256);
    EXPECT_EQ(Encode_SetParameter(view, HVariant(1u), 0xA0, nullptr, nullptr, nullptr, nullptr, nullptr, 0, nullptr),
              COMCTRL_E_ARG);
}

TEST(PdbMessages, SetParameterArrayFixtureIsLittleEndianInItsValues) {
    // The 110 bytes add up as 9 for the header, 7 + 15 + 5 + 7 for the number, name, absent text
    // and id count, 3 * 13 for ids, first and last, 17 for the factors and 11 for the values.
    const Bytes expected = arrayMessage(u32Items({0xA0, 0xA0, 0xA0}), {0x12, 0, 0, 0, 3, 0x02, 0x01, 0x04, 0x03, 0x06, 0x05});
    ASSERT_EQ(expected.size(), 110u);
    // Only the values item carries raw memory: 0x0102 travels as 02 01, while the count before it
    // and the other numbers are big-endian.
    const unsigned short values[3] = {0x0102, 0x0304, 0x0506};
    const unsigned factors[3] = {255, 255, 255};  // this side's own changes: 0xA0 from a client
    const unsigned ids[2] = {3, 7}, first[2] = {0, 1}, last[2] = {0, 3};
    BufferView view(512);
    unsigned size = 0;
    ASSERT_EQ(Encode_SetParameterArray(view, 0x12, values, 3, factors, 3, kClient, "Component", nullptr, nullptr, ids,
                                       first, last, 2, &size),
              0u);
    EXPECT_EQ(size, 110u);
    EXPECT_EQ(view.frames().at(0), expected);

    const ArrayOut o = decodeArray(expected);
    ASSERT_EQ(o.result, 0u);
    EXPECT_EQ(o.type, 0x12);
    EXPECT_EQ(o.count, 3u);
    unsigned short back[3];
    // Copied out because values is a byte array; reading it in place as unsigned short would break
    // the aliasing rules.
    std::memcpy(back, o.values, sizeof back);
    EXPECT_EQ(back[2], 0x0506);
    EXPECT_EQ(o.factors[0], 0u);  // 0xA0 on the client side: "not set"

    // A text type is refused by the encoder too, not only on reading.
    BufferView other(512);
    EXPECT_EQ(Encode_SetParameterArray(other, 0x31, "a", 1, factors, 1, kClient, "C", nullptr, nullptr, ids, first,
                                       last, 2, nullptr),
              COMCTRL_E_ARG);
}

TEST(PdbMessages, SetParameterArrayRefusesWhatNoSenderWrites) {
    const Bytes oneFactor = u32Items({0xA1});
    // 1024 one-byte values fit the 1024-byte buffer exactly, so only the limit of 256 elements can
    // refuse them.
    Bytes bytes1024 = cat({{0x11}, be32(1024)});
    bytes1024.resize(bytes1024.size() + 1024, 0x55);
    Bytes u32x257 = cat({{0x14}, be32(257)});
    u32x257.resize(u32x257.size() + 257 * 4, 0);
    Bytes u32x256 = cat({{0x14}, be32(256)});
    u32x256.resize(u32x256.size() + 256 * 4, 0);
    // Each refused row breaks a particular bound. The 257 four-byte elements need 1028 bytes and
    // get a capacity of 2048, so the element limit must catch them. With width 0 any count takes
    // no bytes, so a size check alone would let 0xFFFFFFFF through. In the last row count 2 needs
    // eight bytes but only four follow.
    const struct {
        const char* what;
        Bytes factors;
        Bytes values;
        unsigned capacity;
        uint32 result;
    } rows[] = {
        {"256 four-byte values fill the buffer", oneFactor, u32x256, 1024, 0},
        {"one byte beyond the value buffer", oneFactor, u32x256, 1023, COMCTRL_E_MALFORMED},
        {"257 elements", oneFactor, u32x257, 2048, COMCTRL_E_MALFORMED},
        {"1024 one-byte values", oneFactor, bytes1024, 1024, COMCTRL_E_MALFORMED},
        {"width 0 with any count", oneFactor, cat({{0x10}, be32(0xFFFFFFFF)}), 1024, COMCTRL_E_MALFORMED},
        {"a text type", oneFactor, textItem("ab"), 1024, COMCTRL_E_MALFORMED},
        {"count 0", oneFactor, {0x14, 0, 0, 0, 0}, 1024, COMCTRL_E_MALFORMED},
        {"no factor", {0x14, 0, 0, 0, 0}, {0x14, 0, 0, 0, 1, 1, 0, 0, 0}, 1024, COMCTRL_E_MALFORMED},
        {"factor width 0", {0x10, 0, 0, 0, 1}, {0x14, 0, 0, 0, 1, 1, 0, 0, 0}, 1024, COMCTRL_E_MALFORMED},
        {"values past the message", oneFactor, {0x14, 0, 0, 0, 2, 1, 0, 0, 0}, 1024, COMCTRL_E_MALFORMED},
    };
    for (const auto& row : rows) {
        const ArrayOut o = decodeArray(arrayMessage(row.factors, row.values), row.capacity);
        EXPECT_EQ(o.result, row.result) << row.what;
    }
    // Fewer factors than values: every element takes the first.
    const ArrayOut o = decodeArray(arrayMessage(oneFactor, {0x11, 0, 0, 0, 3, 1, 2, 3}));
    ASSERT_EQ(o.result, 0u);
    // Factor 0xA1 is converted to 16. The message holds three values and one factor, so index 2
    // shows that the first factor was repeated.
    EXPECT_EQ(o.factors[2], 16u);
}

TEST(PdbMessages, AssociationBeginRequestFlags) {
    BufferView view(64);
    ASSERT_EQ(Encode_AssociationBeginRequest(view, "Component", true, nullptr), 0u);
    EXPECT_EQ(view.frames().at(0), message(CMD_ASSOCIATION_BEGIN_REQUEST, 2, cat({textItem("Component"), {0x11, 0, 0, 0, 1, 0x80}})));
    // Only 0x00 and 0x80 are valid. Another bit such as 0x40 makes the message malformed instead
    // of being ignored.
    const struct {
        unsigned char flag;
        uint32 result;
        bool fromTarget;
    } rows[] = {{0x00, 0, false}, {0x80, 0, true}, {0x40, COMCTRL_E_MALFORMED, false}};
    for (const auto& row : rows) {
        const Bytes m = message(CMD_ASSOCIATION_BEGIN_REQUEST, 2, cat({textItem("X"), {0x11, 0, 0, 0, 1, row.flag}}));
        const char* name = nullptr;
        // Starts as the opposite of the expected value, so a decoder that leaves it untouched
        // fails the test.
        bool fromTarget = !row.fromTarget;
        EXPECT_EQ(Decode_AssociationBeginRequest(m.data(), static_cast<unsigned>(m.size()), &name, &fromTarget), row.result);
        if (row.result == 0) {
            EXPECT_EQ(fromTarget, row.fromTarget);
        }
    }
    // An absent name is written as the empty text; a count-0 name reads as no name.
    BufferView empty(64);
    ASSERT_EQ(Encode_AssociationBeginRequest(empty, nullptr, false, nullptr), 0u);
    EXPECT_EQ(empty.frames().at(0), message(CMD_ASSOCIATION_BEGIN_REQUEST, 2, cat({textItem(""), {0x11, 0, 0, 0, 1, 0}})));
    const Bytes noName = message(CMD_ASSOCIATION_BEGIN_REQUEST, 2, cat({kNoText, {0x11, 0, 0, 0, 1, 0}}));
    // Starts non-null so that the null below must have been written by the decoder.
    const char* name = "x";
    bool fromTarget = true;
    ASSERT_EQ(Decode_AssociationBeginRequest(noName.data(), static_cast<unsigned>(noName.size()), &name, &fromTarget), 0u);
    EXPECT_EQ(name, nullptr);
}

TEST(PdbMessages, TellParameterCarriesTheImageDigest) {
    PDB::ParameterDBCollection dbs;
    comctrl_test::TestDatabase data(dbs, 10, "Component", {1, 2});
    // The digest covers the whole exported image, parameter values included, so it has to be
    // computed here before anything is changed.
    const Bytes image = data.image();
    unsigned char md5[16];
    T_MD5_CTX ctx;
    hlib_MD5Init(&ctx);
    hlib_MD5Update(&ctx, image.data(), static_cast<uint32>(image.size()));
    hlib_MD5Final(md5, &ctx);

    BufferView view(256);
    ASSERT_EQ(Encode_AssociationTellParameter(view, 10, "", nullptr, dbs), 0u);
    // The third item is sixteen zero bytes and the fourth the MD5 of the image. The decoder still
    // reports structure as true for this message.
    const Bytes expected = message(CMD_ASSOCIATION_TELL_PARAMETER, 4,
                                   cat({{0x11, 0, 0, 0, 1, 0}, textItem(""), cat({{0x11}, be32(16), Bytes(16, 0)}),
                                        cat({{0x11}, be32(16), Bytes(md5, md5 + 16)})}));
    EXPECT_EQ(view.frames().at(0), expected);

    const char* name = nullptr;
    bool structure = false, same = false;
    ASSERT_EQ(Decode_AssociationTellParameter(expected.data(), static_cast<unsigned>(expected.size()), 10, &name,
                                              &structure, &same, dbs),
              0u);
    EXPECT_TRUE(structure);
    EXPECT_TRUE(same);
    // One changed element is enough to alter the local image, so the digest in the unchanged
    // message no longer matches.
    ASSERT_EQ(data.set(1, comctrl_test::kArr, 0, 5, HVariant(9u)), 0u);
    ASSERT_EQ(Decode_AssociationTellParameter(expected.data(), static_cast<unsigned>(expected.size()), 10, &name,
                                              &structure, &same, dbs),
              0u);
    EXPECT_FALSE(same);
    // No name text: success, neither matched.
    const Bytes bare = message(CMD_ASSOCIATION_TELL_PARAMETER, 2, cat({{0x11, 0, 0, 0, 1, 0}, kNoText}));
    // Both start as true, since the decoder has to clear them even though it returns success.
    structure = same = true;
    ASSERT_EQ(Decode_AssociationTellParameter(bare.data(), static_cast<unsigned>(bare.size()), 10, &name, &structure,
                                              &same, dbs),
              0u);
    EXPECT_FALSE(structure);
    EXPECT_FALSE(same);
    // The collection has no database under number 3.
    EXPECT_EQ(Encode_AssociationTellParameter(view, 3, "", nullptr, dbs), COMCTRL_E_ARG);

    BufferView answer(64);
    ASSERT_EQ(Encode_AssociationTellParameterAnswer(answer, "", false, true, nullptr), 0u);
    const Bytes& a = answer.frames().at(0);
    // The two flags have different values so that a swap would show. same, which is true, is
    // written before structure, so the message ends with a 1 item followed by a 0 item.
    EXPECT_EQ(a, message(CMD_ASSOCIATION_TELL_PARAMETER_ANSWER, 4,
                         cat({u32Items({0}), textItem(""), {0x11, 0, 0, 0, 1, 1}, {0x11, 0, 0, 0, 1, 0}})));
    unsigned result = 9;
    ASSERT_EQ(Decode_AssociationTellParameterAnswer(a.data(), static_cast<unsigned>(a.size()), &result, &name,
                                                    &structure, &same),
              0u);
    EXPECT_FALSE(structure);
    EXPECT_TRUE(same);
}

TEST(PdbMessages, BlocksWithAndWithoutFilter) {
    PDB::ParameterDBCollection dbs;
    comctrl_test::TestDatabase data(dbs, 10, "Component", {1, 2});
    ASSERT_EQ(data.set(2, comctrl_test::kArr, 0, 4, HVariant(44u)), 0u);
    // first lists the sender's component ids and second the ids the receiver knows them by, pair
    // by pair. An empty second means no renaming and gives nine items. A filter adds two id lists,
    // even when both sides use identical ids.
    const struct {
        const char* what;
        TargetList lists;
        unsigned char items;
    } rows[] = {
        {"no filter", {{1, 2}, {}}, 9},
        {"filter", {{2}, {0x01020304}}, 11},
        {"identity filter", {{1, 2}, {1, 2}}, 11},
    };
    for (const auto& row : rows) {
        BufferView view(0x20000);
        unsigned size = 0;
        ASSERT_EQ(Encode_AssociationSetParameter(view, 10, row.lists, 0x10, "Component", "peer", &size, dbs), 0u)
            << row.what;
        const Bytes& m = view.frames().at(0);
        // Byte 8 is the item count, after one type byte, four length bytes and three command
        // bytes.
        EXPECT_EQ(m[8], row.items) << row.what;
        const void *image = nullptr, *extra = nullptr;
        // extraSize, n and xyCount start at 9, so the zeros checked below must come from the
        // decoder.
        unsigned imageSize = 0, extraSize = 9, factor = 0, ids[5], xy[5], n = 9, xyCount = 9;
        const char *name = nullptr, *peer = nullptr, *address = nullptr;
        std::vector<unsigned> receiver, sender;
        ASSERT_EQ(Decode_SetParameterBlock(m.data(), size, &image, &imageSize, &extra, &extraSize, &factor, &name, &peer,
                                           &address, ids, xy, &n, 5, receiver, sender, &xyCount),
                  0u);
        EXPECT_STREQ(peer, "peer");
        EXPECT_EQ(factor, 0x10u);
        EXPECT_EQ(extraSize, 0u);
        EXPECT_EQ(n + xyCount, 0u);
        // The image holds the listed components under the receiver's ids.
        PDB::LocalParameterDB copy;
        (void)copy.initialize(10, "Component");
        // Without a filter the receiver uses the sender's own ids. The components are added to the
        // copy before the import, under the ids the image is expected to carry.
        const auto& ids2 = row.lists.second.empty() ? row.lists.first : row.lists.second;
        for (const PDB::UniqId& id : ids2) ASSERT_EQ(copy.addComponent(id, comctrl_test::syncType()), 0u);
        ASSERT_EQ(copy.importBinary(image, imageSize, PDB::ImportAttr(10), 0x10), 0u) << row.what;
        // A message without a filter has no id lists, so the checks on the lists and the message
        // tail do not apply.
        if (row.items == 9) {
            EXPECT_TRUE(receiver.empty());
            continue;
        }
        EXPECT_EQ(receiver, toVector(row.lists.second));
        EXPECT_EQ(sender, toVector(row.lists.first));
        // Little-endian id lists at the end: item 11 holds the receiver's ids.
        const Bytes tail(m.end() - 4, m.end());
        const unsigned lastId = row.lists.second.back().value();
        // Unlike the u32 items elsewhere, these ids are little-endian: 0x01020304 ends the message
        // as 04 03 02 01, and id 2 as 02 00 00 00.
        EXPECT_EQ(tail, (Bytes{static_cast<unsigned char>(lastId), static_cast<unsigned char>(lastId >> 8),
                               static_cast<unsigned char>(lastId >> 16), static_cast<unsigned char>(lastId >> 24)}));
        HVariant v;
        // In both filtered rows the last pair starts from component 2, the one given 44 in element
        // 4. Finding 44 under the new id proves that the values moved along with the renaming.
        const unsigned c = copy.getComponentIndex(row.lists.second.back());
        ASSERT_EQ(copy.getVariant(v, c, comctrl_test::kArr, 0, 4, nullptr, 0), 0u);
        EXPECT_EQ(v.toUInt32(), 44u) << row.what;
    }
}

TEST(PdbMessages, BlockFailuresSendNothing) {
    PDB::ParameterDBCollection dbs;
    comctrl_test::TestDatabase data(dbs, 10, "Component", {1});
    const TargetList all{{1}, {}};
    // 200 bytes cannot hold the image, and the frame list must stay empty after the failure.
    BufferView small(200);
    EXPECT_EQ(Encode_AssociationSetParameter(small, 10, all, 0x10, "Component", nullptr, nullptr, dbs), COMCTRL_E_NOSPACE);
    EXPECT_TRUE(small.frames().empty());
    BufferView view(0x10000);
    EXPECT_EQ(Encode_AssociationSetParameter(view, 4, all, 0x10, "Component", nullptr, nullptr, dbs), COMCTRL_E_ARG);
    // A component that cannot be copied under its new id ends the message.
    const TargetList broken{{1, 77}, {5, 6}};
    EXPECT_TRUE(HLIB_FAILED(Encode_AssociationSetParameter(view, 10, broken, 0x10, "Component", nullptr, nullptr, dbs)));
    EXPECT_TRUE(view.frames().empty());
    // Without a contiguous area the image goes through a temporary buffer.
    view.setContiguous(false);
    unsigned size = 0;
    // The earlier failures left no frames in view, so this message is its frame 0. It must equal
    // the one that direct writes into its contiguous area, byte for byte.
    ASSERT_EQ(Encode_AssociationSetParameter(view, 10, all, 0x10, "Component", nullptr, &size, dbs), 0u);
    BufferView direct(0x10000);
    ASSERT_EQ(Encode_AssociationSetParameter(direct, 10, all, 0x10, "Component", nullptr, nullptr, dbs), 0u);
    EXPECT_EQ(view.frames().at(0), direct.frames().at(0));
    // The bound is the image size plus 190 bytes for the rest of the message. A number without a
    // database gives 0 rather than an error code.
    EXPECT_EQ(getMaxBufferSize(10, dbs), data.db.exportBinarySize() + 190);
    EXPECT_EQ(getMaxBufferSize(3, dbs), 0u);
}

TEST(PdbMessages, ChangeComponentIdStopsAtTheFirstFailingPair) {
    PDB::ParameterDBCollection dbs;
    comctrl_test::TestDatabase data(dbs, 10, "Component", {1, 2});
    PDB::LocalParameterDB target;
    (void)target.initialize(10, "Component");
    // One source id against no target id: lists of different lengths are refused, whereas two
    // empty lists succeed and add nothing.
    EXPECT_EQ(changeComponentId(data.db, target, {1}, {}, 0), COMCTRL_E_FAIL);
    EXPECT_EQ(changeComponentId(data.db, target, {}, {}, 0), 0u);
    EXPECT_EQ(target.componentNum(), 0u);
    // Pair 2 names no component; pair 3 could be copied but the failure is what counts.
    EXPECT_TRUE(HLIB_FAILED(changeComponentId(data.db, target, {1, 99, 2}, {11, 12, 13}, 0)));
    // 0xFFFFFFFF is the index for a component that is not there. Component 2 does exist in the
    // source, so id 13 is missing only because the copying stopped at 99.
    EXPECT_EQ(target.getComponentIndex(PDB::UniqId(13)), 0xFFFFFFFFu);
    PDB::LocalParameterDB same;
    (void)same.initialize(10, "Component");
    ASSERT_EQ(changeComponentId(data.db, same, {1, 2}, {1, 2}, 0), 0u);
    EXPECT_EQ(same.componentNum(), 2u);
}

TEST(PdbMessages, ParameterFlipRoundTrip) {
    BufferView view(128);
    ASSERT_EQ(Encode_ParameterFlip(view, "Component", nullptr, nullptr), 0u);
    const Bytes& m = view.frames().at(0);
    EXPECT_EQ(m, message(CMD_PARAMETER_FLIP, 3, cat({u16Item(0), textItem("Component"), kNoText})));
    // peer starts non-null to show that the absent text really sets it to null.
    const char *name = nullptr, *peer = "x";
    ASSERT_EQ(Decode_ParameterFlip(m.data(), static_cast<unsigned>(m.size()), &name, &peer), 0u);
    EXPECT_STREQ(name, "Component");
    EXPECT_EQ(peer, nullptr);
}

TEST(PdbParameterFlip, EmptyMissingAndTwiceTheSameElement) {
    PDB::ParameterDBCollection dbs;
    comctrl_test::TestDatabase data(dbs, 10, "Component", {1});
    // A single shared instance, so pending elements would outlive a test. This one ends with an
    // empty list.
    PdbParameterFlip& flip = PdbParameterFlip::getInstance();
    ASSERT_EQ(flip.initialize(10, dbs), 0u);
    EXPECT_EQ(flip.update(), 0u);

    // The factor is wider than a byte on purpose: of 0x110 only 0x10 arrives in the database, as
    // the last check shows.
    const unsigned uid = 1, a = comctrl_test::kArr, x = 0, y = 3, factor = 0x110;
    ASSERT_EQ(flip.addParameter(uid, a, x, y, HVariant(5u), factor), 0u);
    ASSERT_EQ(flip.addParameter(uid, a, x, y, HVariant(6u), factor), 0u);
    // Choosing a number without a database is accepted here and adding an element works too; the
    // error appears only in update().
    ASSERT_EQ(flip.initialize(4, dbs), 0u);  // no database there
    ASSERT_EQ(flip.addParameter(uid, a, x, y, HVariant(5u), factor), 0u);
    EXPECT_EQ(flip.update(), COMCTRL_E_FAIL);
    // A failed update keeps its element pending instead of dropping it.
    EXPECT_EQ(flip.size(), 1u);

    ASSERT_EQ(flip.initialize(10, dbs), 0u);
    ASSERT_EQ(flip.addParameter(uid, a, x, y, HVariant(5u), factor), 0u);
    ASSERT_EQ(flip.addParameter(uid, a, x, y, HVariant(6u), factor), 0u);
    // Both entries address component 1, element 3. They are applied in the order they were added,
    // so the later value 6 remains, and success empties the list.
    EXPECT_EQ(flip.update(), 0u);
    EXPECT_EQ(flip.size(), 0u);
    unsigned char f = 0;
    EXPECT_EQ(data.u32(1, a, 0, 3, &f), 6u);
    EXPECT_EQ(f, 0x10);  // only the low 8 bits
}

namespace {

// A database whose image cannot be written.
class Unexportable final : public PDB::LocalParameterDB {
public:
    using PDB::LocalParameterDB::exportBinary;
    // Overriding one exportBinary hides the base class's others of that name, which is why the
    // using line is there. The returned code has the top bit set and counts as a failure.
    uint32 exportBinary(void*, unsigned int, unsigned int) const override { return 0x80000003u; }
};

}  // namespace

TEST(PdbMessages, TwoUnexportableDatabasesMatch) {
    PDB::ParameterDBCollection mine, theirs;
    Unexportable a, b;
    (void)a.initialize(10, "Component");
    (void)b.initialize(10, "Component");
    // Only the first database gets a component, so the two really differ in content. A match below
    // can come only from the digests.
    ASSERT_EQ(a.addComponent(PDB::UniqId(1), comctrl_test::syncType()), 0u);
    ASSERT_EQ(mine.addPDB(a), 0u);
    ASSERT_EQ(theirs.addPDB(b), 0u);
    BufferView view(256);
    ASSERT_EQ(Encode_AssociationTellParameter(view, 10, "", nullptr, mine), 0u);
    const Bytes& m = view.frames().at(0);
    // A failed export does not fail the message: the digest, its last item, is sent as sixteen
    // zero bytes.
    EXPECT_EQ(Bytes(m.end() - 16, m.end()), Bytes(16, 0));
    const char* name = nullptr;
    bool structure = false, same = false;
    ASSERT_EQ(Decode_AssociationTellParameter(m.data(), static_cast<unsigned>(m.size()), 10, &name, &structure, &same,
                                              theirs),
              0u);
    // The receiver cannot export its database either, ends up with the same zero digest and so
    // reports the two as the same.
    EXPECT_TRUE(same);
}
