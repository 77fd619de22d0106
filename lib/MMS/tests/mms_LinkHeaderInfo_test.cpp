// Link data records byte by byte, the readers against well-formed and hostile records, the
// address conversion in an old blob, and the root link lists.
#include "mms_CommonFunction.h"
#include "mms_LinkHeaderInfo.h"
#include "mms_Result.h"
#include "mms_RootLinkList.h"
#include "mms_TestBlobs.h"
#include "mms_TestInput.h"
#include "mms_Utility.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

using namespace MMS;
using MMS_test::ExactInput;

namespace {

using Bytes = std::vector<uint8>;

// A 32-bit and a 16-bit number in the given order (true: big-endian).
void put32(Bytes& b, uint32 v, bool big) {
    // The bytes are taken by shifting the value, not by copying memory, so the result does not
    // depend on the host. For 0x01020304, big-endian shifts by 24, 16, 8, 0 and pushes 01 02 03
    // 04; little-endian shifts by 0, 8, 16, 24 and pushes 04 03 02 01.
    for (int i = 0; i < 4; ++i) {
        b.push_back(uint8(v >> (big ? 24 - 8 * i : 8 * i)));
    }
}
void put16(Bytes& b, uint16 v, bool big) {
    b.push_back(uint8(big ? v >> 8 : v));
    b.push_back(uint8(big ? v : v >> 8));
}
void putTag(Bytes& b, char const* tag, uint8 head) {
    // Three letters without a terminator, then the head size as the fourth byte. The head size is
    // a single byte, so no record can state more than 255.
    b.insert(b.end(), tag, tag + 3);
    b.push_back(head);
}

// A member record written with slots slots.
Bytes itemRecord(uint32 depth, uint32 value, std::vector<uint32> const& fast,
                 std::vector<uint32> const& channels, uint32 slots, bool big) {
    Bytes b;
    // The head size covers the whole member record: 4 bytes of tag, 4 of depth, 4 of value and two
    // numbers of 4 bytes per slot. Five slots give 12 + 40 = 52, four give 44.
    putTag(b, "MLI", uint8(12 + 8 * slots));
    put32(b, depth, big);
    put32(b, value, big);
    for (uint32 i = 0; i < slots; ++i) {
        // Slots beyond the given list are filled with 0, so depth and list length are independent
        // and a record may state a depth its lists do not back.
        put32(b, i < fast.size() ? fast[i] : 0, big);
    }
    // The channels follow all the address slots, so their offset depends on the slot count: 12 + 4
    // x slots, which is 32 for five slots.
    for (uint32 i = 0; i < slots; ++i) {
        put32(b, i < channels.size() ? channels[i] : 0, big);
    }
    return b;
}

bool hostIsBig() {
    return CommonFunction::isBigEndian();
}

// The order this host does not use, so that the swapping paths run whichever machine the tests are
// built for.
uint8 otherOrder() {
    return hostIsBig() ? MMS_ORDER_LITTLE : MMS_ORDER_BIG;
}

// Depth comes from the length of fast. channels must be at least as long, because it is read with
// the same index, and neither list may exceed the item's slots, because nothing here checks that.
T_LINK_ITEM member(std::vector<uint32> const& fast, std::vector<uint32> const& channels,
                   LinkInfoPrivate value) {
    // Zeroing the item first keeps the slots past the depth at 0, which the byte comparisons rely
    // on.
    T_LINK_ITEM m{};
    m.depth = uint32(fast.size());
    for (size_t i = 0; i < fast.size(); ++i) {
        m.fastAddress[i] = fast[i];
        m.channel[i] = channels[i];
    }
    m.value = value;
    return m;
}

} // namespace

// ---- writers ----------------------------------------------------------------------------------

TEST(LinkRecords, WritersLayOutEveryFieldInTheOrderAskedFor) {
    // Running both orders means that one pass writes in the host's order and the other has to
    // swap, on either kind of host.
    for (uint8 order : {MMS_ORDER_LITTLE, MMS_ORDER_BIG}) {
        bool const big = order == MMS_ORDER_BIG;
        SCOPED_TRACE(big ? "big-endian" : "little-endian");
        // Sized for the member record, the largest of the three at 52 bytes; the header takes 12
        // and the link record 16. The buffer is reused without clearing.
        uint8 out[kLinkItemTagSize];

        Bytes header;
        putTag(header, "MLH", 12);
        put32(header, 120, big);
        // The slot count is not an argument of the writer: it has to put the 5 there itself, so
        // that a reader can find out how wide the member records are.
        put32(header, 5, big);
        ASSERT_EQ(LinkHeaderInfo::writeLinkHeaderData(out, 120, order), MMS_OK);
        EXPECT_EQ(Bytes(out, out + kLinkHeaderSize), header);

        T_LINK_COLLECTION link{};
        link.linkId = 0x01020304;
        link.type = MMS_LINK_TOGGLE;
        link.onOff = 0;
        Bytes coll;
        putTag(coll, "MLC", 16);
        put32(coll, 0x01020304, big);
        put16(coll, 1, big);
        put16(coll, 0, big);
        // The length counts the member bytes behind the link record and leaves out its own 16
        // bytes. 104 is room for two member records of 52 bytes.
        put32(coll, 104, big);
        ASSERT_EQ(LinkHeaderInfo::writeLinkCollectionData(out, &link, 104, order), MMS_OK);
        EXPECT_EQ(Bytes(out, out + kLinkCollTagSize), coll);

        // Float 1.5 is 0x3FC00000; integer -1 is 0xFFFFFFFF; unused slots stay 0.
        T_LINK_ITEM const f = member({1, 2, 3}, {4, 5, 6}, LinkInfoPrivate::ofFloat(1.5f));
        ASSERT_EQ(LinkHeaderInfo::writeLinkItemData(out, &f, MMS_LINK_KIND_FLOAT, order), MMS_OK);
        EXPECT_EQ(Bytes(out, out + kLinkItemTagSize),
                  itemRecord(3, 0x3FC00000u, {1, 2, 3}, {4, 5, 6}, 5, big));
        // The buffer still holds the three-level float record, so a writer that skipped the unused
        // slots would leave the old 2, 3 and 5, 6 behind and fail the comparison.
        T_LINK_ITEM const i = member({7}, {9}, LinkInfoPrivate::ofInt(-1));
        ASSERT_EQ(LinkHeaderInfo::writeLinkItemData(out, &i, MMS_LINK_KIND_INT, order), MMS_OK);
        EXPECT_EQ(Bytes(out, out + kLinkItemTagSize), itemRecord(1, 0xFFFFFFFFu, {7}, {9}, 5, big));
    }
}

// A record is written in the order foreign to the host and then swapped in place; the fields must
// come back as the host's own numbers.
TEST(LinkRecords, InPlaceSwapsAreTheirOwnInverse) {
    T_LINK_ITEM const m = member({1, 2}, {3, 4}, LinkInfoPrivate::ofInt(-7));
    uint8 bytes[kLinkItemTagSize];
    ASSERT_EQ(LinkHeaderInfo::writeLinkItemData(bytes, &m, MMS_LINK_KIND_INT, otherOrder()), MMS_OK);
    T_LINK_ITEM_TAG tag;
    // Copying into the tag type avoids reading a plain byte array through a struct pointer, which
    // could break alignment and aliasing rules.
    std::memcpy(&tag, bytes, sizeof tag);
    ASSERT_EQ(LinkHeaderInfo::endianCnvLinkItemTag(&tag, kMaxAddressLevels), MMS_OK);
    EXPECT_EQ(tag.depth, 2u);
    // The tag keeps the value as raw bits, so the integer has to be recovered by a cast; the swap
    // itself needs no knowledge of the value's kind.
    EXPECT_EQ(int32(tag.value), -7);
    EXPECT_EQ(tag.fastAddress[1], 2u);
    EXPECT_EQ(tag.channel[1], 4u);
    // Six slots are one more than the tag has room for. This gets its own code, apart from the one
    // for a null tag.
    EXPECT_EQ(LinkHeaderInfo::endianCnvLinkItemTag(&tag, 6), MMS_E_MISSING);
    EXPECT_EQ(LinkHeaderInfo::endianCnvLinkItemTag(nullptr, 5), MMS_E_BADARG);
    EXPECT_EQ(LinkHeaderInfo::endianCnvLinkHeaderTag(nullptr), MMS_E_BADARG);
    EXPECT_EQ(LinkHeaderInfo::endianCnvLinkCllTag(nullptr), MMS_E_BADARG);
}

// ---- readers ----------------------------------------------------------------------------------

namespace {

Bytes headerRecord(uint32 payload, uint32 slots, bool big = false) {
    Bytes b;
    putTag(b, "MLH", 12);
    put32(b, payload, big);
    put32(b, slots, big);
    return b;
}

// The stated length and the bytes really appended are separate arguments so that a record can lie.
// With (8, 100, 0) it occupies 8 bytes but claims to reach 108 bytes ahead.
Bytes foreignRecord(uint8 head, uint32 length, uint32 bodyBytes) {
    Bytes b;
    putTag(b, "XYZ", head);
    put32(b, length, hostIsBig());
    // Pads the head up to its stated size. A head below 8 adds nothing here, yet the tag and
    // length are still written, so the record then holds more bytes than its head admits.
    for (uint32 i = 8; i < head; ++i) {
        b.push_back(0);
    }
    b.insert(b.end(), bodyBytes, 0xAB);
    return b;
}

Bytes concat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (Bytes const& p : parts) {
        out.insert(out.end(), p.begin(), p.end());
    }
    return out;
}

struct HeaderFound {
    uint32 rc;
    long payloadAt; // from the start, -1 for none
    uint32 length;
    uint32 slots;
};

// Runs the search and turns the payload pointer into an offset while the input is still alive,
// since the pointer leads into its bytes and must not outlive it.
HeaderFound findHeader(Bytes const& bytes, uint8 swap = 0) {
    ExactInput in(bytes);
    uint8 const* payload = nullptr;
    uint32 length = 0, slots = 0;
    uint32 const rc = LinkHeaderInfo::linkHeaderCheck(&payload, &length, &slots, in.data(), in.size(), swap);
    return {rc, payload == nullptr ? -1 : long(payload - in.data()), length, slots};
}

} // namespace

TEST(LinkRecords, HeaderSearch) {
    Bytes const header = headerRecord(4, 5);
    Bytes const body(4, 0);
    // Offsets follow from head size plus length. The foreign record (8, 4, 4) takes 12 bytes and
    // the header 12 more, so the payload is at 24. With head 255 and length 0xFFFFFF05 the sum is
    // 0x100000004, which would be a step of just 4 in 32 bits, so the search must refuse it.
    struct Row {
        char const* name;
        Bytes bytes;
        uint32 rc;
        // A result of -1 with MMS_OK means there is no link data, which is not an error. Seven
        // bytes are too few to be a record and end the search that way, while eight bytes stating
        // a 12-byte head are an error.
        long payloadAt;
        uint32 length;
    } const rows[] = {
        {"header first", concat({header, body}), MMS_OK, 12, 4},
        {"a foreign record before it is stepped over", concat({foreignRecord(8, 4, 4), header, body}), MMS_OK,
         24, 4},
        {"no header: no link data", concat({foreignRecord(8, 0, 0), foreignRecord(8, 2, 2)}), MMS_OK, -1, 0},
        {"fewer than 8 bytes left: no header", Bytes{'M', 'L', 'H', 12, 0, 0, 0}, MMS_OK, -1, 0},
        {"payload longer than the bytes behind the header", concat({headerRecord(5, 5), body}), MMS_E_BADARG,
         -1, 0},
        {"head size past the data", concat({Bytes{'M', 'L', 'H', 40}, Bytes(8, 0)}), MMS_E_BADARG, -1, 0},
        {"a header cut short after 8 bytes", Bytes{'M', 'L', 'H', 12, 0, 0, 0, 0}, MMS_E_BADARG, -1, 0},
        {"a short header reads its missing fields as zero", Bytes{'M', 'L', 'H', 4, 9, 9, 9, 9}, MMS_OK, 4,
         0},
        {"a foreign record whose step wraps 32 bits", concat({foreignRecord(255, 0xFFFFFF05u, 0), header}),
         MMS_E_BADARG, -1, 0},
        {"a foreign record whose step runs past the data", concat({foreignRecord(8, 100, 0), header}),
         MMS_E_BADARG, -1, 0},
    };
    for (Row const& row : rows) {
        SCOPED_TRACE(row.name);
        HeaderFound const found = findHeader(row.bytes);
        EXPECT_EQ(found.rc, row.rc);
        EXPECT_EQ(found.payloadAt, row.payloadAt);
        EXPECT_EQ(found.length, row.length);
    }
    uint8 const* payload = nullptr;
    uint32 length = 0, slots = 0;
    // A real byte is passed with size 0, so the refusal must come from the size and not from a
    // null pointer. The next call has size 1 and a null output instead.
    uint8 const one = 0;
    EXPECT_EQ(LinkHeaderInfo::linkHeaderCheck(&payload, &length, &slots, &one, 0, 0), MMS_E_BADARG);
    EXPECT_EQ(LinkHeaderInfo::linkHeaderCheck(nullptr, &length, &slots, &one, 1, 0), MMS_E_BADARG);
}

TEST(LinkRecords, HeaderSearchSwapsLengthsOfForeignOrder) {
    // Without the swap the length 4 would be read as 0x04000000, far more than the four bytes
    // behind the header, and the search would refuse it.
    Bytes const bytes = concat({headerRecord(4, 5, !hostIsBig()), Bytes(4, 0)});
    HeaderFound const found = findHeader(bytes, 1);
    EXPECT_EQ(found.rc, MMS_OK);
    EXPECT_EQ(found.length, 4u);
    EXPECT_EQ(found.slots, 5u);
}

// A foreign record of head size 0 and length 0 used to leave the search where it stood.
TEST(LinkRecordsDeathTest, HeaderSearchEndsOnARecordThatDoesNotAdvance) {
    Bytes const bytes = concat({foreignRecord(0, 0, 0), Bytes(4, 0), headerRecord(0, 5)});
    // The search runs in a child process because a failure here would be an endless loop. The
    // alarm then kills the child by signal after ten seconds, which is not exit code 0, so the
    // test fails instead of hanging. The child exits with 0 just when the record is refused.
    EXPECT_EXIT(
        {
            alarm(10);
            _exit(findHeader(bytes).rc == MMS_E_BADARG ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST(LinkRecords, LinkRecordReader) {
    // Writes 16 bytes whatever head says, so a row can state a head size that does not match the
    // record. Numbers are in host order because the reader is called below with swap 0.
    auto record = [](uint8 head, uint32 id, uint16 type, uint16 onOff, uint32 body) {
        Bytes b;
        putTag(b, "MLC", head);
        put32(b, id, hostIsBig());
        put16(b, type, hostIsBig());
        put16(b, onOff, hostIsBig());
        put32(b, body, hostIsBig());
        return b;
    };
    // Head and body must both fit in the input: 16 + 8 fills the 24 bytes of the first row, while
    // a body of 9 would need 25. A head of 8 ends after the id, so the body length behind it
    // counts as 0.
    struct Row {
        char const* name;
        Bytes bytes;
        uint32 rc;
        uint32 head;
        uint32 body;
        uint32 id;
    } const rows[] = {
        {"a record with its members", concat({record(16, 3, 1, 0, 8), Bytes(8, 0)}), MMS_OK, 16, 8, 3},
        {"head size 0 would be read for ever", concat({record(0, 3, 1, 0, 0)}), MMS_E_BADARG, 0, 0, 0},
        {"head size 3 does not cover the tag", concat({record(3, 3, 1, 0, 0)}), MMS_E_BADARG, 0, 0, 0},
        {"a short head reads what it holds", Bytes{'M', 'L', 'C', 8, 5, 0, 0, 0}, MMS_OK, 8, 0,
         hostIsBig() ? 0x05000000u : 5u},
        {"head size past the data", record(17, 3, 1, 0, 0), MMS_E_BADARG, 0, 0, 0},
        {"body past the data", concat({record(16, 3, 1, 0, 9), Bytes(8, 0)}), MMS_E_BADARG, 0, 0, 0},
        {"another tag", concat({Bytes{'M', 'L', 'I', 16}, Bytes(12, 0)}), MMS_E_BADARG, 0, 0, 0},
        {"fewer than 4 bytes", Bytes{'M', 'L', 'C'}, MMS_E_BADARG, 0, 0, 0},
    };
    for (Row const& row : rows) {
        SCOPED_TRACE(row.name);
        ExactInput in(row.bytes);
        T_LINK_COLLECTION link{};
        // Outputs start at 0 and are compared for the refused rows too, so a refusal must not
        // leave a partly read head, body or id behind.
        uint32 head = 0, body = 0;
        EXPECT_EQ(LinkHeaderInfo::readLinkCollectionData(&link, &head, &body, in.data(), in.size(), 0),
                  row.rc);
        EXPECT_EQ(head, row.head);
        EXPECT_EQ(body, row.body);
        EXPECT_EQ(link.linkId, row.id);
    }
}

TEST(LinkRecords, MemberRecordReader) {
    bool const big = hostIsBig();
    Bytes fourSlots = itemRecord(2, 9, {1, 2}, {3, 4}, 4, big);
    ASSERT_EQ(fourSlots.size(), 44u);
    Bytes tooDeep = itemRecord(5, 0, {}, {}, 5, big);
    Bytes cut = itemRecord(1, 0, {1}, {1}, 5, big);
    // The record now has 51 bytes while its head still states 52.
    cut.pop_back();
    // Sets the depth to 6 by changing its lowest byte. The depth field starts at byte 4, so that
    // byte is at 4 on a little-endian host and at 7 on a big-endian one.
    tooDeep[4 + (big ? 3 : 0)] = 6;
    struct Row {
        char const* name;
        Bytes bytes;
        // The slot count is handed to the reader because a member record does not carry it. It
        // decides both where the channels start and how large a depth is accepted: depth 3 is
        // refused with two slots.
        uint32 slots;
        uint32 rc;
        uint32 depth;
        uint32 lastChannel;
    } const rows[] = {
        {"five slots", itemRecord(2, 9, {1, 2}, {3, 4}, 5, big), 5, MMS_OK, 2, 4},
        {"four slots: the channels start at 28", fourSlots, 4, MMS_OK, 2, 4},
        {"depth 6", tooDeep, 5, MMS_E_NOTFOUND, 0, 0},
        {"depth above the slots", itemRecord(3, 0, {1, 2, 3}, {1, 2, 3}, 2, big), 2, MMS_E_NOTFOUND, 0, 0},
        {"head size below 12 + 8 x slots", itemRecord(2, 9, {1, 2}, {3, 4}, 4, big), 5, MMS_E_BADARG, 0, 0},
        // 12 + 8 x 0x20000000 is 12 in 32 bits.
        {"slots that wrap 32 bits", itemRecord(1, 0, {1}, {1}, 0, big), 0x20000000u, MMS_E_BADARG, 0, 0},
        {"fewer than 12 bytes", Bytes{'M', 'L', 'I', 12, 0, 0, 0, 0, 0, 0, 0}, 0, MMS_E_BADARG, 0, 0},
        {"head size past the data", cut, 5, MMS_E_BADARG, 0, 0},
    };
    for (Row const& row : rows) {
        SCOPED_TRACE(row.name);
        ExactInput in(row.bytes);
        T_LINK_ITEM m{};
        uint32 length = 0;
        EXPECT_EQ(LinkHeaderInfo::readLinkItemData(&m, &length, in.data(), in.size(), row.slots, 0), row.rc);
        EXPECT_EQ(m.depth, row.depth);
        // The accepted rows share value 9 and first address 1, so these are checked here and not
        // listed in the table. A refused row has just its depth checked, which must be 0.
        if (row.rc == MMS_OK) {
            // The length returned is the full record size, which is what a caller has to step over
            // to reach the next member.
            EXPECT_EQ(length, in.size());
            EXPECT_EQ(m.value.bits, 9u);
            EXPECT_EQ(m.fastAddress[0], 1u);
            // With four slots the channels 3 and 4 are at bytes 28 and 32. A reader that assumed
            // five slots would start at 32 and find 4 and 0, so the last channel tells the two
            // layouts apart.
            EXPECT_EQ(m.channel[row.depth - 1], row.lastChannel);
        }
    }
}

TEST(LinkRecords, MemberRecordOfForeignOrderIsSwapped) {
    Bytes const bytes = itemRecord(2, 0xFFFFFFFEu, {1, 2}, {3, 4}, 5, !hostIsBig());
    ExactInput in(bytes);
    T_LINK_ITEM m{};
    uint32 length = 0;
    ASSERT_EQ(LinkHeaderInfo::readLinkItemData(&m, &length, in.data(), in.size(), 5, 1), MMS_OK);
    EXPECT_EQ(m.depth, 2u);
    // The record holds the raw bits 0xFFFFFFFE, which are -2 as an integer. Left unswapped they
    // would read as 0xFEFFFFFF.
    EXPECT_EQ(m.value.asInt(), -2);
    EXPECT_EQ(m.fastAddress[1], 2u);
    EXPECT_EQ(m.channel[0], 3u);
}

TEST(LinkRecords, LinkDataBehindABlob) {
    std::vector<uint8> const blob = MMS_test::workedExampleBlob(0);
    char id[36];
    // The id is copied from the blob itself, 36 bytes at offset 44, so that link data behind this
    // very blob is reported as belonging to the same tree.
    std::memcpy(id, blob.data() + 44, 36);
    Bytes const links = concat({headerRecord(0, 5)});
    struct Row {
        char const* name;
        Bytes bytes;
        uint32 rc;
        // Where the link data starts: directly behind the blob, at the link header and not at its
        // payload. The length checked below therefore includes the 12 header bytes.
        long at;
        uint8 same;
    } const rows[] = {
        {"nothing behind the blob", blob, MMS_OK, -1, 0},
        {"link data behind it", concat({blob, links}), MMS_OK, long(blob.size()), 1},
        {"a blob the check refuses has none", concat({Bytes(blob.begin(), blob.begin() + 100), links}),
         MMS_OK, -1, 0},
        {"no export header", links, MMS_E_MISSING, -1, 0},
    };
    for (Row const& row : rows) {
        SCOPED_TRACE(row.name);
        ExactInput in(row.bytes);
        uint8 const* data = nullptr;
        uint32 length = 0;
        // Starting at 9, a value neither flag can mean, shows whether same was written. It must be
        // 0 even when there is no link data or the call fails.
        uint8 same = 9, swap = 9;
        EXPECT_EQ(LinkHeaderInfo::getLinkData(&data, &length, &same, &swap, in.data(), in.size(), id),
                  row.rc);
        EXPECT_EQ(data == nullptr ? -1 : long(data - in.data()), row.at);
        EXPECT_EQ(same, row.same);
        if (data != nullptr) {
            EXPECT_EQ(length, links.size());
        }
    }
    // The other order: its id is another tree's, and the data must be swapped.
    ExactInput foreign(concat({MMS_test::workedExampleBlob(otherOrder()), links}));
    uint8 const* data = nullptr;
    uint32 length = 0;
    uint8 same = 0, swap = 0;
    // A differing id is no error: the call still hands out the data and reports the difference
    // through same, so the caller has to look at that flag.
    ASSERT_EQ(LinkHeaderInfo::getLinkData(&data, &length, &same, &swap, foreign.data(), foreign.size(), id),
              MMS_OK);
    EXPECT_EQ(swap, 1);
    EXPECT_EQ(same, 0);
    EXPECT_EQ(LinkHeaderInfo::getLinkData(nullptr, &length, &same, &swap, foreign.data(), foreign.size(), id),
              MMS_E_BADARG);
}

// ---- address conversion in an old blob ----------------------------------------------------------

namespace {

// Top "T" (1 channel) with "Top" (u8), then "C" (2 channels) with "P" (float) and "Q" (u8).
Bytes conversionBlob(std::string const& prmName = "Q") {
    // The tags come out in the order T, Top, C, P, Q. Collection tags take 48 bytes and parameter
    // tags 32, and the tests below rely on this when they patch names by offset.
    MMS_test::TestCollection const top{
        "T",
        1,
        {{"Top", MMS_TYPE_U8, 1, 0}},
        {{"C", 2, {{"P", MMS_TYPE_FLOAT, 1, 0}, {prmName, MMS_TYPE_U8, 1, 0}}, {}}}};
    uint32 dataSize = 0;
    std::vector<uint8> const tags = MMS_test::layoutTags(top, &dataSize);
    return MMS_test::makeBlob(tags, std::vector<uint8>(dataSize, 0), 0);
}

struct Converted {
    uint32 rc;
    std::string address;
    uint8 named;
};

Converted convert(Bytes const& blob, std::vector<uint32> const& fast, uint32 room = kLinkAddressSize) {
    ExactInput in(blob);
    // The buffer has exactly the size the converter is told, and strnlen below stops at that size,
    // so an output without a terminator would not be read past its end.
    std::vector<char> out(room, '\0');
    // A 9 that survives the call shows that the flag was not written, which is what the rows
    // expecting an error look for.
    uint8 named = 9;
    uint32 const rc = LinkHeaderInfo::cnvLinkPrmAddrRoot(out.data(), room, &named, fast.data(),
                                                         uint32(fast.size()), in.data(), in.size());
    return {rc, std::string(out.data(), strnlen(out.data(), room)), named};
}

} // namespace

// An address is a list of indexes, one per level: the last must pick a parameter, those before it
// collections. In {1, 0}, 1 passes over Top and picks C, and 0 picks P, giving C/P. A parameter
// directly below the root has no collection to name and gets a leading slash.
TEST(LinkAddressConversion, StoredAddressesAsNamesOfTheOldBlob) {
    Bytes const blob = conversionBlob();
    // The root's parameters count first: "C" is child 1.
    Bytes emptyName = conversionBlob("Q");
    // The offset adds up to 256 and is written to next, so the test must stop here if the blob is
    // too short to hold it.
    ASSERT_GT(emptyName.size(), 88u + 48 + 32 + 48 + 32 + 8);
    // "Q"'s tag is the last: its name is at tag area + 48 + 32 + 48 + 32 + 8.
    emptyName[88 + 48 + 32 + 48 + 32 + 8] = '\0';
    struct Row {
        char const* name;
        // A reference, so the rows share the two blobs. The last row binds a temporary, which
        // lives as long as the table because the aggregate is initialised with braces; a
        // constructor in Row would end that.
        Bytes const& bytes;
        std::vector<uint32> fast;
        uint32 rc;
        std::string address;
        uint8 named;
    } const rows[] = {
        {"first parameter of the first child collection", blob, {1, 0}, MMS_OK, "C/P", 1},
        {"second parameter of it", blob, {1, 1}, MMS_OK, "C/Q", 1},
        {"a parameter directly below the root collection", blob, {0}, MMS_OK, "/Top", 1},
        {"a parameter without a name", emptyName, {1, 1}, MMS_OK, "C", 0},
        {"a parameter above the last level", blob, {0, 0}, MMS_E_BADARG, "", 9},
        {"a collection at the last level", blob, {1}, MMS_E_BADARG, "", 9},
        {"past the parameters of the last level", blob, {1, 2}, MMS_E_NOTFOUND, "C", 9},
        {"past the collections", blob, {2, 0}, MMS_E_NOTFOUND, "", 9},
        {"depth 0", blob, {}, MMS_E_NOTFOUND, "", 9},
        {"depth 6", blob, {1, 0, 0, 0, 0, 0}, MMS_E_NOTFOUND, "", 9},
        {"a blob the check refuses", Bytes(blob.begin(), blob.begin() + 90), {1, 0}, MMS_E_BADARG, "", 9},
    };
    for (Row const& row : rows) {
        SCOPED_TRACE(row.name);
        Converted const c = convert(row.bytes, row.fast);
        EXPECT_EQ(c.rc, row.rc);
        // The address is compared after failures as well. {1, 2} fails at the last level with C
        // already written, so a caller must check the return code before using the text.
        EXPECT_EQ(c.address, row.address);
        EXPECT_EQ(c.named, row.named);
    }
}

// Names stand in 24-byte fields; one without a zero there used to be copied on past the field and
// past the 120-byte output.
TEST(LinkAddressConversion, NamesThatFillTheirFieldOrTheOutputAreRefused) {
    Bytes full = conversionBlob();
    // C's tag starts at 88 + 48 + 32 = 168 and its name 4 bytes in, at 172. Filling all 24 bytes
    // removes the terminator, so the name has no end within its field.
    std::memset(&full[88 + 48 + 32 + 4], 'X', 24); // the name of "C"
    EXPECT_EQ(convert(full, {1, 0}).rc, MMS_E_BADARG);
    Bytes fullPrm = conversionBlob();
    // In a parameter tag the name starts 8 bytes in, not 4, which puts P's name at 224.
    std::memset(&fullPrm[88 + 48 + 32 + 48 + 8], 'Y', 24); // the name of "P"
    Converted const c = convert(fullPrm, {1, 0});
    EXPECT_EQ(c.rc, MMS_E_BADARG);
    // The collection was converted before the parameter's name was refused. Neither the separator
    // nor part of the bad name may have been added.
    EXPECT_EQ(c.address, "C");
    // "C/P" and its terminator need 4 bytes.
    EXPECT_EQ(convert(conversionBlob(), {1, 0}, 4).rc, MMS_OK);
    EXPECT_EQ(convert(conversionBlob(), {1, 0}, 3).rc, MMS_E_BADARG);
}

// ---- root link lists --------------------------------------------------------------------------

TEST(RootLinkList, EntriesByName) {
    RootLinkList lists;
    EXPECT_EQ(lists.append("A"), MMS_OK);
    EXPECT_EQ(lists.append("B"), MMS_OK);
    EXPECT_EQ(lists.append("A"), MMS_E_EXISTS);
    EXPECT_EQ(lists.append(nullptr), MMS_E_BADARG);
    EXPECT_EQ(lists.append(""), MMS_E_BADARG);
    // 24 letters fill the whole name field and leave no byte for the terminator, so 23 is the
    // longest name that fits.
    EXPECT_EQ(lists.append("ABCDEFGHIJKLMNOPQRSTUVWX"), MMS_E_BADARG);
    // The refused appends, including the duplicate, must not have added an entry.
    EXPECT_EQ(lists.getLinkNum(), 2u);
    ASSERT_NE(lists.getLinkList("A"), nullptr);
    // Entries are numbered from 0 in the order they were appended, and both lookups return the
    // same object.
    EXPECT_EQ(lists.getLinkList("A"), lists.getLinkIndex(0));
    EXPECT_EQ(lists.getLinkList("B"), lists.getLinkIndex(1));
    EXPECT_EQ(lists.getLinkIndex(2), nullptr);
    EXPECT_EQ(lists.getLinkList(nullptr), nullptr);
    EXPECT_EQ(lists.getLinkList("C"), nullptr);
    // Names compare on their first 24 bytes.
    EXPECT_EQ(lists.getLinkList("B\0junk"), lists.getLinkIndex(1));
    // Destroying a name that is not there counts as done, unlike a null name, which is refused.
    EXPECT_EQ(lists.destroy("C"), MMS_OK);
    EXPECT_EQ(lists.destroy(nullptr), MMS_E_BADARG);
    EXPECT_EQ(lists.destroy("A"), MMS_OK);
    EXPECT_EQ(lists.getLinkNum(), 1u);
    // Entries behind the removed one move up: B goes from index 1 to 0. An index kept across
    // destroy may therefore name another entry or none.
    EXPECT_EQ(lists.getLinkIndex(0), lists.getLinkList("B"));
    // The name is free again after destroy, so this append does not report a duplicate.
    EXPECT_EQ(lists.append("A"), MMS_OK);
    EXPECT_EQ(lists.clear(), MMS_OK);
    EXPECT_EQ(lists.getLinkNum(), 0u);
}
