// The links of a root behind its whole-root export blob, and their merge into a root's links when
// such a blob is imported: sizes, bytes, each merge decision, structure changes and hostile data.
#include "mms_CommonFunction.h"
#include "mms_FieldTestHelpers.h"
#include "mms_LinkHeaderInfo.h"
#include "mms_LinkTestHelpers.h"
#include "mms_TestInput.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <utility>
#include <vector>

using namespace MMS;
using namespace MMS_test;

namespace {

using Bytes = std::vector<uint8>;

// Appends v as four bytes in the order asked for. With v = 120 the big-endian bytes are 0, 0, 0,
// 120 and the little-endian ones 120, 0, 0, 0. Shifting, unlike a memory copy, gives the same
// bytes whatever the host's own order is.
void put32(Bytes& b, uint32 v, bool big) {
    for (int i = 0; i < 4; ++i) {
        b.push_back(uint8(v >> (big ? 24 - 8 * i : 8 * i)));
    }
}

// A whole-root export of root in the given order.
Bytes exportRoot(IField& field, char const* root, uint8 order = MMS_ORDER_HOST) {
    // The size is asked for first and the buffer is made exactly that long, so a size query that
    // disagrees with the export shows up here as a failed status or a different written count. A
    // null path with depth 0 selects the whole root.
    uint32 size = 0;
    EXPECT_EQ(field.getExportDataSizeFast(&size, root, nullptr, 0, 0), MMS_OK);
    Bytes blob(size);
    uint32 written = 0;
    EXPECT_EQ(field.exportDataFast(blob.data(), &written, size, root, nullptr, nullptr, 0, 0, 0, order,
                                   kWriter, 0, nullptr),
              MMS_OK);
    EXPECT_EQ(written, size);
    return blob;
}

// The blob's own length: header, tag area and data area.
uint32 blobLength(Bytes const& blob, bool big) {
    // Byte 3 is the header's length; bytes 80 to 83 and 84 to 87 hold the two area sizes in the
    // blob's own order, so big must match the order of the export. Link data of a whole root
    // follow after this length, which makes the result their offset too.
    Bytes const tagSize(blob.begin() + 80, blob.begin() + 84), dataSize(blob.begin() + 84, blob.begin() + 88);
    auto read = [big](Bytes const& b) {
        uint32 v = 0;
        for (int i = 0; i < 4; ++i) {
            v |= uint32(b[i]) << (big ? 24 - 8 * i : 8 * i);
        }
        return v;
    };
    return blob[3] + read(tagSize) + read(dataSize);
}

// Returns the status unchecked, so that the tests themselves state which status they expect from
// an import.
uint32 importRoot(IField& field, char const* root, Bytes blob, uint32 setterId = kWriter) {
    ExactInput in(blob);
    return field.importDataFast(in.data(), in.size(), nullptr, 0, root, nullptr, nullptr, 0, 1, 0, 0,
                                setterId, nullptr, 0, nullptr);
}

// The root's links as text: "id[on,type]{collection.parameter@channel=value ...}" in order.
std::string links(LinkField& field, char const* root) {
    // One string holds ids, state, members and values, so a single comparison covers a whole root.
    // A root without links gives an empty string.
    std::string out;
    uint32 count = 0;
    EXPECT_EQ(field.getNumOfLink(&count, root), MMS_OK);
    for (uint32 i = 0; i < count; ++i) {
        uint32 id = 0, members = 0;
        EXPECT_EQ(field.cnvIndexToLinkID(&id, root, i), MMS_OK);
        EXPECT_EQ(field.getNumOfLinkPrm(&members, root, id), MMS_OK);
        out += std::to_string(id);
        uint16 onOff = 0, type = 0;
        // The bracket is written only when both getters succeed; if one fails, the text lacks it
        // and no longer matches what a test expects.
        if (field.getLinkOnOff(&onOff, root, id) == MMS_OK && field.getLinkType(&type, root, id) == MMS_OK) {
            out += "[" + std::string(onOff != 0 ? "on" : "off") + "," + std::to_string(type) + "]";
        }
        out += "{";
        for (uint32 m = 0; m < members; ++m) {
            // Five slots match the depth of 5 passed below. The text uses just two path indexes
            // and the first channel, enough for the two-level elements of these tests.
            uint32 fast[5], channels[5], depth = 0;
            HVariant value;
            EXPECT_EQ(field.getLinkItemInfo(fast, channels, &depth, &value, 5, root, id, m), MMS_OK);
            out += (m == 0 ? "" : " ") + std::to_string(fast[0]) + "." + std::to_string(fast[1]) + "@" +
                   std::to_string(channels[0]) + "=" +
                   (value.getType() == HVariant::FLT ? std::to_string(value.toFloat())
                                                     : std::to_string(value.toInt32()));
        }
        out += "}";
    }
    return out;
}

// Both roots live in one field. In the import tests "A" is mostly the root merged into, while "B"
// is set up with the links wanted in the blob and then exported.
class LinkExportTest : public LinkedFieldTest {
protected:
    LinkExportTest() : LinkedFieldTest({"A", "B"}) {}
};

} // namespace

// ---- export -----------------------------------------------------------------------------------

TEST_F(LinkExportTest, OneLinkOfTwoMembersByteByByte) {
    // The link is made as {b, a}, yet the records are expected with channel 0 first: the export
    // follows the order of the elements in the tree, not the order in which members were added.
    Element const a = ch(LinkTree::kGain, 0), b = ch(LinkTree::kGain, 1);
    ASSERT_EQ(setValue(field, "A", a, HVariant(-5)), MMS_S_CHANGED);
    ASSERT_EQ(setValue(field, "A", b, HVariant(3)), MMS_S_CHANGED);
    (void)makeLink({b, a});
    for (uint8 order : {MMS_ORDER_LITTLE, MMS_ORDER_BIG}) {
        bool const big = order == MMS_ORDER_BIG;
        SCOPED_TRACE(big ? "big-endian" : "little-endian");
        Bytes const blob = exportRoot(field, "A", order);
        // The tail is 12 bytes of list header, 16 for the link and 52 for each of two members: 12
        // + 16 + 104 = 132.
        uint32 const at = blobLength(blob, big);
        ASSERT_EQ(blob.size(), at + 132u);
        Bytes expected;
        auto tag = [&](char const* t, uint8 head) {
            expected.insert(expected.end(), t, t + 3);
            expected.push_back(head);
        };
        tag("MLH", 12);
        // Sizes in these records count what follows the record's own head: 120 is 132 less the 12
        // bytes of this header, and 104 further down is the two member records of 52 bytes.
        put32(expected, 120, big);
        put32(expected, 5, big);
        tag("MLC", 16);
        put32(expected, 1, big);
        expected.insert(expected.end(), {0, 0});                                   // relative
        // Type and on flag are 16 bits wide, so put32 cannot write them. The type is 0 and reads
        // the same either way, but the flag's 1 has to be swapped by hand.
        expected.insert(expected.end(), {uint8(big ? 0 : 1), uint8(big ? 1 : 0)}); // on
        put32(expected, 104, big);
        // The pairs are channel and value bits: channel 0 holds -5, which is 0xFFFFFFFB as 32
        // bits, and channel 1 holds 3. The channel is the sixth of the ten words that end a member
        // record.
        for (auto const& m : {std::pair<uint32, uint32>{0, 0xFFFFFFFBu}, {1, 3}}) {
            tag("MLI", 52);
            put32(expected, 2, big);
            put32(expected, m.second, big);
            for (uint32 v : {0u, 0u, 0u, 0u, 0u, m.first, 0u, 0u, 0u, 0u}) {
                put32(expected, v, big);
            }
        }
        EXPECT_EQ(Bytes(blob.begin() + at, blob.end()), expected);
    }
}

TEST_F(LinkExportTest, SizesAndRoom) {
    uint32 plain = 0;
    // Measured before any link exists, this is the base that the link data are added to below.
    ASSERT_EQ(field.getExportDataSizeFast(&plain, "A", nullptr, 0, 0), MMS_OK);
    // No links, no link data.
    EXPECT_EQ(exportRoot(field, "A").size(), plain);
    (void)makeLink({ch(LinkTree::kLevel, 0), ch(LinkTree::kLevel, 1), ch(LinkTree::kLevel, 2)});
    (void)makeLink({});
    uint32 size = 0;
    ASSERT_EQ(field.getExportDataSizeFast(&size, "A", nullptr, 0, 0), MMS_OK);
    // An empty link still costs its 16-byte record, so two links with three members between them
    // add 12 + 32 + 156 = 200 bytes. The array size and the size by path name must agree with
    // this.
    EXPECT_EQ(size, plain + 12 + 2 * 16 + 3 * 52);
    uint32 arraySize = 0;
    ASSERT_EQ(field.getExportArraySizeFast(&arraySize, "A", nullptr, nullptr, nullptr, 0, 0), MMS_OK);
    EXPECT_EQ(arraySize, size);
    ASSERT_EQ(field.getExportDataSize(&arraySize, "A", "", 0, 0), MMS_OK);
    EXPECT_EQ(arraySize, size);
    Bytes blob(size);
    uint32 written = 0;
    // One byte short is refused as a bad argument, while the same buffer at its full size is
    // accepted by the export that takes a path name.
    EXPECT_EQ(field.exportDataFast(blob.data(), &written, size - 1, "A", nullptr, nullptr, 0, 0, 0, 0,
                                   kWriter, 0, nullptr),
              MMS_E_BADARG);
    EXPECT_EQ(
        field.exportData(blob.data(), &written, size, "A", "", 0, nullptr, 0, 0, 0, 0, kWriter, 0, nullptr),
        MMS_OK);
    EXPECT_EQ(written, size);
    // A part of the root carries no links.
    uint32 const chFast[1] = {LinkTree::kCh}, channel[1] = {0};
    uint32 partSize = 0;
    ASSERT_EQ(field.getExportDataSizeFast(&partSize, "A", chFast, 1, 0), MMS_OK);
    // The buffer is deliberately larger than needed: written then tells the real length, and it
    // must end where the data area ends. The blob is in host order, hence the host's order for
    // reading its sizes.
    Bytes part(4096);
    ASSERT_EQ(field.exportDataFast(part.data(), &written, 4096, "A", chFast, channel, 1, 0, 0, 0, kWriter, 0,
                                   nullptr),
              MMS_OK);
    EXPECT_EQ(written, blobLength(part, CommonFunction::isBigEndian()));
}

// ---- import -----------------------------------------------------------------------------------

TEST_F(LinkExportTest, ARoundTripKeepsEverythingAndMarksNothing) {
    Element const a = ch(LinkTree::kGain, 0), b = bus(LinkTree::kGain, 1);
    ASSERT_EQ(setValue(field, "A", a, HVariant(-5)), MMS_S_CHANGED);
    uint32 const one = makeLink({a, b});
    uint32 const two = makeLink({ch(LinkTree::kOn, 0), ch(LinkTree::kOn, 2)});
    ASSERT_EQ(field.setLinkOnOff("A", one, 0, handle, 0, 0), MMS_OK);
    (void)two;
    std::string const before = links(field, "A");
    // The two members of link 1 differ, -5 and 0, and must stay so: joining a link of type 0 does
    // not make values equal.
    EXPECT_EQ(before, "1[off,0]{0.0@0=-5 1.0@1=0}2[on,1]{0.1@0=0 0.1@2=0}");
    Bytes const blob = exportRoot(field, "A");
    // Link 1 is off, so this write does not reach its other member. The value is changed to prove
    // that the import brings -5 back, while the links already match the blob.
    ASSERT_EQ(setValue(field, "A", a, HVariant(2)), MMS_S_CHANGED);
    // Cleared after the setup, so a call recorded from here on could only come from the import.
    // Merging identical links must neither call the link trigger nor leave a change for the link
    // subscriber.
    linkTrigger.calls.clear();
    EXPECT_EQ(importRoot(field, "A", blob), MMS_OK);
    EXPECT_EQ(links(field, "A"), before);
    EXPECT_TRUE(linkTrigger.calls.empty());
    EXPECT_FALSE(changedFor(field, "A", MMS_LINK_SUBSCRIBER));
    EXPECT_EQ(getInt(field, "A", a), -5);
}

// Link n of a root's links (from 0), as seen by subscriber: the created bit and the summary.
std::pair<uint8, uint8> createdBits(LinkField& field, char const* root, uint32 position, uint32 subscriber) {
    uint32 const indexes[1] = {position};
    // 9 is neither of the two values the bits can take, so a query that succeeds without writing
    // its output would still fail the comparison.
    uint8 created = 9, summary = 9;
    EXPECT_EQ(field.isLinkChanged(&created, root, "Link/Create", 11, indexes, 2, 0, subscriber), MMS_OK);
    EXPECT_EQ(field.isLinkChanged(&summary, root, "Link", 4, indexes, 1, 0, subscriber), MMS_OK);
    return {created, summary};
}

TEST_F(LinkExportTest, IdsOneAndThreeAgainstStoredTwoAndThree) {
    Element const g0 = ch(LinkTree::kGain, 0), g1 = ch(LinkTree::kGain, 1), g3 = ch(LinkTree::kGain, 3);
    (void)makeLink({ch(LinkTree::kLevel, 0), ch(LinkTree::kLevel, 1)});
    (void)makeLink({});
    (void)makeLink({g0, g1});
    // Ids are given out upwards from 1 and a deletion leaves a gap. "A" now has links 1 and 3, "B"
    // has 2 and 3, so one import has to remove link 1, create link 2 and merge link 3.
    ASSERT_EQ(field.deleteLink("A", 2, handle, 0, 0), MMS_OK);
    (void)makeLink({}, "B");
    (void)makeLink({bus(LinkTree::kPan, 0), bus(LinkTree::kPan, 1)}, "B");
    (void)makeLink({g1, g3}, "B");
    ASSERT_EQ(field.deleteLink("B", 1, handle, 0, 0), MMS_OK);
    // Subscribed after the setup, since the marks checked below are to tell about the import.
    ASSERT_EQ(field.linkSubscribe(50, 0, false), MMS_OK);
    EXPECT_EQ(importRoot(field, "A", exportRoot(field, "B")), MMS_OK);
    EXPECT_EQ(links(field, "A"), "2[on,0]{1.1@0=0 1.1@1=0}3[on,0]{0.0@1=0 0.0@3=0}");
    // Link 2 is new; link 3 kept g1, lost g0 and took g3.
    EXPECT_EQ(createdBits(field, "A", 0, 50), std::make_pair(uint8(1), uint8(1)));
    // Position 1 is link 3. It was changed in place, so its created bit stays 0 while the summary
    // bit reports the changed members.
    EXPECT_EQ(createdBits(field, "A", 1, 50), std::make_pair(uint8(0), uint8(1)));
}

TEST_F(LinkExportTest, AStoredLinkOfAnotherRangeIsCreatedAnew) {
    (void)makeLink({});
    (void)makeLink({});
    (void)makeLink({ch(LinkTree::kGain, 0), ch(LinkTree::kGain, 1)});
    for (uint32 i = 0; i < 3; ++i) {
        (void)makeLink({}, "B");
    }
    // Link 3 now exists in both roots, but with gains in "A" and a pan in "B". The ids match and
    // the ranges do not, so the merge cannot simply exchange members and the link counts as
    // created.
    ASSERT_EQ(addMember(3, bus(LinkTree::kPan, 0), "B"), MMS_OK);
    for (char const* root : {"A", "B"}) {
        ASSERT_EQ(field.deleteLink(root, 1, handle, 0, 0), MMS_OK);
        ASSERT_EQ(field.deleteLink(root, 2, handle, 0, 0), MMS_OK);
    }
    ASSERT_EQ(field.linkSubscribe(50, 0, false), MMS_OK);
    EXPECT_EQ(importRoot(field, "A", exportRoot(field, "B")), MMS_OK);
    EXPECT_EQ(links(field, "A"), "3[on,0]{1.1@0=0}");
    EXPECT_EQ(createdBits(field, "A", 0, 50), std::make_pair(uint8(1), uint8(1)));
    // The elements it had are free again.
    EXPECT_EQ(addMember(3, ch(LinkTree::kGain, 0)), MMS_E_BADARG);
    // Ids 1 and 2 were deleted above, and the new link takes the lowest free one. It also shows
    // that both gains were released when link 3 was replaced.
    EXPECT_EQ(makeLink({ch(LinkTree::kGain, 0), ch(LinkTree::kGain, 1)}), 1u);
}

TEST_F(LinkExportTest, AnElementMovesToTheStoredLink) {
    Element const g0 = ch(LinkTree::kGain, 0), g1 = ch(LinkTree::kGain, 1), g2 = ch(LinkTree::kGain, 2);
    // Here g0 is in link 3; stored, in link 2 (link 3 keeps g1).
    (void)makeLink({});
    (void)makeLink({});
    (void)makeLink({g0, g1});
    ASSERT_EQ(field.deleteLink("A", 1, handle, 0, 0), MMS_OK);
    ASSERT_EQ(field.deleteLink("A", 2, handle, 0, 0), MMS_OK);
    (void)makeLink({}, "B");
    (void)makeLink({g0, g2}, "B");
    (void)makeLink({g1}, "B");
    ASSERT_EQ(field.deleteLink("B", 1, handle, 0, 0), MMS_OK);
    // An element belongs to one link at a time, so g0 has to leave link 3 before link 2 can take
    // it. Link 3 must survive with g1 alone.
    EXPECT_EQ(importRoot(field, "A", exportRoot(field, "B")), MMS_OK);
    EXPECT_EQ(links(field, "A"), "2[on,0]{0.0@0=0 0.0@2=0}3[on,0]{0.0@1=0}");
}

TEST_F(LinkExportTest, ABlobWithoutLinksTakesAllLinks) {
    (void)makeLink({ch(LinkTree::kGain, 0), ch(LinkTree::kGain, 1)});
    (void)makeLink({});
    // "B" has no links, so its blob ends with the data area. For the import this means a root
    // without links, not a root whose links are to be left alone.
    Bytes const plain = exportRoot(field, "B");
    EXPECT_EQ(importRoot(field, "A", plain), MMS_OK);
    EXPECT_EQ(links(field, "A"), "");
    // The elements are free again.
    EXPECT_EQ(links(field, "A"), "");
    EXPECT_EQ(makeLink({ch(LinkTree::kGain, 0)}), 1u);
}

TEST_F(LinkExportTest, LinkDataKeepTheBlobsByteOrder) {
    Element const a = ch(LinkTree::kGain, 0), b = ch(LinkTree::kGain, 2);
    ASSERT_EQ(setValue(field, "B", a, HVariant(-7), kWriter), MMS_S_CHANGED);
    (void)makeLink({a, b}, "B");
    // Picks the order the host does not use, so the sizes, indexes and values in the link records
    // have to be swapped along with the rest of the blob.
    uint8 const other = CommonFunction::isBigEndian() ? MMS_ORDER_LITTLE : MMS_ORDER_BIG;
    EXPECT_EQ(importRoot(field, "A", exportRoot(field, "B", other)), MMS_OK);
    EXPECT_EQ(links(field, "A"), "1[on,0]{0.0@0=-7 0.0@2=0}");
    EXPECT_EQ(getInt(field, "A", a), -7);
}

// Malformed link data fails the merge and leaves the links as they were.
TEST_F(LinkExportTest, MalformedLinkDataLeavesTheLinks) {
    (void)makeLink({ch(LinkTree::kGain, 0), ch(LinkTree::kGain, 1)});
    std::string const before = links(field, "A");
    (void)makeLink({ch(LinkTree::kGain, 2)}, "B");
    Bytes const stored = exportRoot(field, "B");
    uint32 const at = blobLength(stored, CommonFunction::isBigEndian());
    // The blob is cut where its link data begin. Imported as it is, it would remove the links of
    // "A", so links that stay below show a merge that was given up, not one that found nothing.
    Bytes const plain(stored.begin(), stored.begin() + at);
    bool const big = CommonFunction::isBigEndian();
    auto with = [&](Bytes const& tail) {
        Bytes b = plain;
        b.insert(b.end(), tail.begin(), tail.end());
        return b;
    };
    // Head size 0 and payload size 0 make a step of 0; a reader that only skips unknown records
    // would stand still here.
    Bytes stuck{'X', 'Y', 'Z', 0};
    put32(stuck, 0, big);
    Bytes wrapping{'X', 'Y', 'Z', 255};
    // 255 + 0xFFFFFF05 is 0x100000004, which leaves 4 in 32 bits: the huge record would look like
    // a short step forward.
    put32(wrapping, 0xFFFFFF05u, big);
    Bytes emptyLink{'M', 'L', 'H', 12};
    // The header announces 16 bytes, the size of one link record, and nothing follows it yet. The
    // last row drops one more byte and leaves 11 bytes that still promise 16.
    put32(emptyLink, 16, big);
    put32(emptyLink, 5, big);
    Bytes zeroHead = emptyLink;
    // With the 12 zero bytes this makes the 16 bytes announced, so the head size of 0 is the one
    // thing wrong with the record.
    zeroHead.insert(zeroHead.end(), {'M', 'L', 'C', 0});
    zeroHead.insert(zeroHead.end(), 12, 0);
    struct Row {
        char const* name;
        Bytes blob;
    } const rows[] = {
        {"a foreign record that does not advance", with(stuck)},
        {"a foreign record whose step wraps", with(wrapping)},
        {"a link record of head size 0", with(zeroHead)},
        {"a payload past the data", with(Bytes(emptyLink.begin(), emptyLink.end() - 1))},
    };
    for (Row const& row : rows) {
        SCOPED_TRACE(row.name);
        // The import still reports success, so its status does not tell whether the links were
        // merged; only the links themselves show it. Since they stay the same, the next row starts
        // from the same state.
        EXPECT_EQ(importRoot(field, "A", row.blob), MMS_OK);
        EXPECT_EQ(links(field, "A"), before);
    }
}

// ---- structure changes ------------------------------------------------------------------------

class LinkStructureChangeTest : public ::testing::Test {
protected:
    // "V1" and "V2" hold the same kind of tree in two structures, so an index from one can mean
    // another parameter in the other. The LinkTree constants fit "V1"; elements of "V2" are given
    // by number.
    void SetUp() override {
        ASSERT_EQ(addLinkTestRoot(field, "V1", 1), MMS_OK);
        ASSERT_EQ(addLinkTestRoot(field, "V2", 2), MMS_OK);
        ASSERT_EQ(field.finishBuild(1), MMS_OK);
        ASSERT_EQ(field.subscribe(0, kWriter, 1, false), MMS_OK);
        ASSERT_EQ(field.linkHndlOpen(&handle), MMS_OK);
        // In V2 "Ch/Boost" is parameter 0 and "Ch/Gain" parameter 1.
        uint32 id = 0;
        ASSERT_EQ(field.createLink(&id, "V2", handle, 0, 0), MMS_OK);
        for (Element const& e : {ch(0, 0), ch(1, 1), ch(1, 3)}) {
            ASSERT_EQ(field.addLinkPrm("V2", id, e.fast, e.channels, 2, handle, 0, 0), MMS_OK);
        }
        // The members start at 0 and the link is on, so writing 4 to one of them brings the other
        // two to 4 as well.
        ASSERT_EQ(setValue(field, "V2", ch(1, 1), HVariant(4)), MMS_S_CHANGED);
    }

    // The trigger and the mutex are declared before the field that gets their addresses. Members
    // are destroyed in reverse order, so both outlive it.
    RecordingTrigger trigger;
    StdMutex mutex;
    LinkField field{&trigger, &trigger, &mutex, nullptr, nullptr, nullptr};
    uint32 handle = 0;
};

TEST_F(LinkStructureChangeTest, MembersAreFoundAgainByTheirNames) {
    EXPECT_EQ(links(field, "V2"), "1[on,0]{0.0@0=4 0.1@1=4 0.1@3=4}");
    EXPECT_EQ(importRoot(field, "V1", exportRoot(field, "V2")), MMS_OK);
    // "Ch/Boost" has no place in V1; "Ch/Gain" moved from index 1 to 0.
    EXPECT_EQ(links(field, "V1"), "1[on,0]{0.0@1=4 0.0@3=4}");
    EXPECT_EQ(getInt(field, "V1", ch(LinkTree::kGain, 1)), 4);
}

// A name that fills its 24 bytes in the old blob used to be copied on past its field.
TEST_F(LinkStructureChangeTest, AMemberWhoseOldNameCannotBeReadIsDropped) {
    Bytes blob = exportRoot(field, "V2");
    // The tags: the top collection, "Ch", then "Ch/Boost" (its name 8 bytes into its tag).
    size_t const boostName = 88 + 48 + 48 + 8;
    // Checks that offset 88 + 48 + 48 + 8 = 192 really lands on the name before it is overwritten;
    // a changed layout stops the test here.
    ASSERT_EQ(std::string(reinterpret_cast<char const*>(&blob[boostName])), "Boost");
    // All 24 bytes are filled, so the name has no terminator inside its field and a plain string
    // read would run on into what follows.
    std::memset(&blob[boostName], 'B', 24);
    EXPECT_EQ(importRoot(field, "V1", blob), MMS_OK);
    EXPECT_EQ(links(field, "V1"), "1[on,0]{0.0@1=4 0.0@3=4}");
}
