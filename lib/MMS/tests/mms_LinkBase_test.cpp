// Link groups: the edit handle, the link structure and its guards, propagation of member changes,
// change bits per link subscriber, and what happens when memory runs out.
#include "mms_FieldTestHelpers.h"
#include "mms_LinkBase.h"
#include "mms_LinkTestHelpers.h"
#include "mms_SearchTree.h"
#include "mms_TestHeapManager.h"
#include "mms_TestSharedMemory.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace MMS {

// The test peer's reach into a link base.
class LinkBaseTestPeer {
public:
    // Bytes of change bits held for one link: four bits for each subscriber slot, rounded up. Nine
    // slots give (4 * 9 + 7) / 8 = 5.
    static uint32 collectionAreaSize(LinkBase const& b) { return b.m_collectionAreaSize; }
    // The same for one member of a link, at two bits a slot: nine slots give (2 * 9 + 7) / 8 = 3.
    static uint32 itemAreaSize(LinkBase const& b) { return b.m_itemAreaSize; }
    // Slots freed by unsubscribing still count, because the table keeps them for the next
    // subscriber.
    static uint32 slotCount(LinkBase const& b) { return b.m_slotCount; }
    // The n-th store into the search tree from now fails.
    static void failTreeStore(LinkBase& b, uint32 n) { b.m_failTreeStoreIn = n; }
};

} // namespace MMS

using namespace MMS;
using namespace MMS_test;

// ---- edit handle ------------------------------------------------------------------------------

TEST(LinkHandle, GeneratorStepsTheProcessState) {
    // The handle is the upper half of the new state cut to 15 bits: 1103527590 / 65536 gives
    // 16838. That cut is why handles end at 32767, and a result of 0 is replaced by 1.
    uint32 state = 1;
    EXPECT_EQ(localRandomStep(&state), 16838u);
    EXPECT_EQ(state, 1103527590u);
    EXPECT_EQ(localRandomStep(&state), 5758u);
    // The next state is 0: handle 0 becomes 1.
    state = 0xFC77A683u;
    EXPECT_EQ(localRandomStep(&state), 1u);
    EXPECT_EQ(state, 0u);
}

TEST(LinkHandleDeathTest, FirstHandleOfAProcessIs16838) {
    // The threadsafe style starts the test program afresh for the child, so the generator is still
    // in its initial state there. In this process earlier tests may already have drawn handles,
    // and the first value could no longer be seen.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The child reports through its exit code, since a failed expectation inside it would not
    // reach the parent. The 16838 equals the first step from state 1 in the test above.
    EXPECT_EXIT(
        {
            StdMutex mutex;
            LinkField field(nullptr, nullptr, &mutex, nullptr, nullptr, nullptr);
            uint32 handle = 0;
            uint32 const rc = field.linkHndlOpen(&handle);
            std::exit(rc == MMS_OK && handle == 16838u ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

// The fixture hands each test a field with root "A" and an edit handle already open in `handle`,
// so a test that wants to see the refusals without a handle has to close it first.
class LinkStructureTest : public LinkedFieldTest {};

TEST_F(LinkStructureTest, OneHandleAtATime) {
    // Starting from 99 shows that the refused call writes 0 to its output rather than leaving it
    // alone.
    uint32 second = 99;
    EXPECT_EQ(field.linkHndlOpen(&second), MMS_E_STATE);
    EXPECT_EQ(second, 0u);
    EXPECT_EQ(field.linkHndlOpen(nullptr), MMS_E_BADARG);
    // A valid-looking handle that is sure to differ from the open one: 1 unless 1 itself is open,
    // then 2.
    uint32 const other = handle == 1 ? 2 : 1;
    // A wrong handle is refused without closing the open one; the createLink with `handle` just
    // below depends on that.
    EXPECT_EQ(field.linkHndlClose(other), MMS_E_BADARG);
    uint32 id = 0;
    EXPECT_EQ(field.createLink(&id, "A", handle, 0, 0), MMS_OK);
    EXPECT_EQ(field.createLink(&id, "A", other, 0, 0), MMS_E_BADARG);
    EXPECT_EQ(field.linkHndlClose(handle), MMS_OK);
    // With nothing open the answer is MMS_E_NOHANDLE, which a caller can tell from the
    // MMS_E_BADARG given for a wrong handle while one is open.
    EXPECT_EQ(field.linkHndlClose(handle), MMS_E_NOHANDLE);
    ASSERT_EQ(field.linkHndlOpen(&second), MMS_OK);
    EXPECT_GE(second, 1u);
    EXPECT_LE(second, 32767u);
}

TEST_F(LinkStructureTest, GuardsAndStructureRules) {
    uint32 const id = makeLink({ch(LinkTree::kGain, 0), ch(LinkTree::kGain, 1)});
    ASSERT_EQ(id, 1u);
    ASSERT_EQ(field.linkHndlClose(handle), MMS_OK);
    uint32 newId = 0;
    // Creating, deleting and adding members are structural edits: without an open handle they are
    // refused before anything changes, even though the link and the root exist.
    EXPECT_EQ(field.createLink(&newId, "A", 0, 0, 0), MMS_E_NOHANDLE);
    EXPECT_EQ(field.deleteLink("A", id, 0, 0, 0), MMS_E_NOHANDLE);
    EXPECT_EQ(addMember(id, ch(LinkTree::kGain, 2)), MMS_E_NOHANDLE);
    // Switching and typing need no handle; a wrong one is refused while one is open.
    EXPECT_EQ(field.setLinkOnOff("A", id, 0, 0, 0, 0), MMS_OK);
    EXPECT_EQ(field.setLinkType("A", id, 0, 0, 0, 0), MMS_OK);
    ASSERT_EQ(field.linkHndlOpen(&handle), MMS_OK);
    EXPECT_EQ(field.setLinkOnOff("A", id, 1, handle + 1, 0, 0), MMS_E_BADARG);
    EXPECT_EQ(field.setLinkOnOff("A", id, 1, handle, 0, 0), MMS_OK);

    Element const gain2 = ch(LinkTree::kGain, 2);
    // The initializer itself makes links, so it needs the handle reopened above. The empty links
    // have no kind or range yet, so a refusal there can come only from the element: it already
    // belongs to link 1, or it is a string.
    struct Row {
        char const* name;
        uint32 link;
        Element element;
        uint32 rc;
    } const rows[] = {
        {"an element already in a link", makeLink({}), ch(LinkTree::kGain, 0), MMS_E_BADARG},
        {"another range than the link's", id, bus(LinkTree::kPan, 0), MMS_E_BADARG},
        {"another kind than the link's", id, ch(LinkTree::kLevel, 0), MMS_E_BADARG},
        {"a string parameter", makeLink({}), ch(LinkTree::kName, 0), MMS_E_BADARG},
        {"an unknown link", 77, gain2, MMS_E_BADARG},
        {"a collection", id, Element{LinkTree::kCh, 9, 0}, MMS_E_BADARG},
        {"the same range in another collection", id, bus(LinkTree::kGain, 1), MMS_OK},
    };
    for (Row const& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(addMember(row.link, row.element), row.rc);
    }
    uint32 count = 0;
    // Two members from the start plus the one accepted row make 3, so the refused rows added
    // nothing to the link.
    EXPECT_EQ(field.getNumOfLinkPrm(&count, "A", id), MMS_OK);
    EXPECT_EQ(count, 3u);
}

TEST_F(LinkStructureTest, NewIdsFillTheLowestGap) {
    EXPECT_EQ(makeLink({}), 1u);
    EXPECT_EQ(makeLink({}), 2u);
    EXPECT_EQ(makeLink({}), 3u);
    ASSERT_EQ(field.deleteLink("A", 2, handle, 0, 0), MMS_OK);
    // Deleting an id that is already gone succeeds, so a deletion can be repeated; an unknown root
    // name is still an error.
    EXPECT_EQ(field.deleteLink("A", 2, handle, 0, 0), MMS_OK);
    EXPECT_EQ(field.deleteLink("Nope", 2, handle, 0, 0), MMS_E_BADARG);
    // Links 1 and 3 are left, so the next id is 2, and with the gap closed the one after it is 4.
    EXPECT_EQ(makeLink({}), 2u);
    EXPECT_EQ(makeLink({}), 4u);
    ASSERT_EQ(field.deleteLink("A", 1, handle, 0, 0), MMS_OK);
    EXPECT_EQ(makeLink({}), 1u);
    uint32 id = 0, count = 0;
    EXPECT_EQ(field.getNumOfLink(&count, "A"), MMS_OK);
    EXPECT_EQ(count, 4u);
    // Indexes run in order of id and not of creation. The links now alive were made in the order
    // 3, 2, 4, 1, which would put id 1 at index 3; sorted by id it is 4.
    EXPECT_EQ(field.cnvIndexToLinkID(&id, "A", 3), MMS_OK);
    EXPECT_EQ(id, 4u);
    // An index equal to the count ends a walk over the links with MMS_E_NOMORE, so a caller can
    // loop until it gets that answer.
    EXPECT_EQ(field.cnvIndexToLinkID(&id, "A", 4), MMS_E_NOMORE);
    EXPECT_EQ(field.getNumOfLink(&count, "Nope"), MMS_E_BADARG);
    // A null root name is the field's first root.
    EXPECT_EQ(field.getNumOfLink(&count, nullptr), MMS_OK);
    EXPECT_EQ(count, 4u);
}

TEST_F(LinkStructureTest, MembersTakeTheirPlaceAndRemovingTheLastResetsTheLink) {
    // Channel 3 goes in before channel 1 on purpose: the read of index 0 below returns channel 1,
    // which shows that members are kept sorted and not in order of arrival.
    uint32 const id = makeLink({ch(LinkTree::kOn, 3), ch(LinkTree::kOn, 1)});
    EXPECT_EQ(addMember(id, bus(LinkTree::kGain, 0)), MMS_E_BADARG);
    uint32 count = 0;
    ASSERT_EQ(field.getNumOfLinkPrm(&count, "A", id), MMS_OK);
    ASSERT_EQ(count, 2u);
    uint32 fast[5], channels[5], depth = 0;
    HVariant value;
    ASSERT_EQ(field.getLinkItemInfo(fast, channels, &depth, &value, 5, "A", id, 0), MMS_OK);
    EXPECT_EQ(channels[0], 1u);
    EXPECT_EQ(depth, 2u);
    EXPECT_EQ(value.toInt32(), 0);
    // As with links, an index equal to the member count answers MMS_E_NOMORE.
    EXPECT_EQ(field.getLinkItemInfo(fast, channels, &depth, &value, 5, "A", id, 2), MMS_E_NOMORE);
    // The capacity of 1 is below the member's depth of 2, so the call refuses rather than hand
    // back part of an address.
    EXPECT_EQ(field.getLinkItemInfo(fast, channels, &depth, &value, 1, "A", id, 0), MMS_E_BADARG);
    EXPECT_EQ(field.getLinkItemInfo(nullptr, nullptr, &depth, &value, 5, "A", id, 0), MMS_E_BADARG);
    uint16 type = 9, onOff = 9;
    ASSERT_EQ(field.getLinkType(&type, "A", id), MMS_OK);
    // Nobody set this type: the link took it from its on/off members.
    EXPECT_EQ(type, MMS_LINK_TOGGLE);
    // Switched off here so that the value 1 read after the link has been emptied and refilled can
    // come only from the reset.
    ASSERT_EQ(field.setLinkOnOff("A", id, 0, handle, 0, 0), MMS_OK);

    Element const on1 = ch(LinkTree::kOn, 1), on3 = ch(LinkTree::kOn, 3);
    EXPECT_EQ(field.removeLinkPrm("A", id, on1.fast, on1.channels, 2, handle, 0, 0), MMS_OK);
    // The element has left the link, so removing it again is an error, unlike deleting a link
    // twice.
    EXPECT_EQ(field.removeLinkPrm("A", id, on1.fast, on1.channels, 2, handle, 0, 0), MMS_E_BADARG);
    EXPECT_EQ(field.removeLinkPrm("A", id, on3.fast, on3.channels, 2, handle, 0, 0), MMS_OK);
    ASSERT_EQ(field.getNumOfLinkPrm(&count, "A", id), MMS_OK);
    EXPECT_EQ(count, 0u);
    // Without members the link has no type or state to tell, and takes any kind again.
    EXPECT_EQ(field.getLinkType(&type, "A", id), MMS_E_BADARG);
    EXPECT_EQ(field.getLinkOnOff(&onOff, "A", id), MMS_E_BADARG);
    EXPECT_EQ(field.setLinkOnOff("A", id, 1, handle, 0, 0), MMS_E_BADARG);
    // A level joins where on/off members were: the kind is bound by the members present, and the
    // last removal released it.
    ASSERT_EQ(addMember(id, ch(LinkTree::kLevel, 0)), MMS_OK);
    ASSERT_EQ(field.getLinkOnOff(&onOff, "A", id), MMS_OK);
    // The link was switched off before it was emptied, yet it is on again, so its earlier state
    // did not outlive its last member.
    EXPECT_EQ(onOff, 1);
    ASSERT_EQ(field.getLinkType(&type, "A", id), MMS_OK);
    EXPECT_EQ(type, MMS_LINK_RELATIVE);
}

// ---- propagation ------------------------------------------------------------------------------

class LinkPropagationTest : public LinkedFieldTest {};

TEST_F(LinkPropagationTest, OnOffMembersToggle) {
    Element const a = ch(LinkTree::kOn, 0), b = ch(LinkTree::kOn, 1);
    // Set before the link exists, so the two members start out opposite: a is 0 and b is 1.
    ASSERT_EQ(setValue(field, "A", b, HVariant(1u)), MMS_S_CHANGED);
    uint32 const id = makeLink({a, b});
    // On/off members have no offset to keep, so the relative type is refused for them, while
    // setting the type the link already has is accepted.
    EXPECT_EQ(field.setLinkType("A", id, MMS_LINK_RELATIVE, handle, 0, 0), MMS_E_BADARG);
    EXPECT_EQ(field.setLinkType("A", id, MMS_LINK_TOGGLE, handle, 0, 0), MMS_OK);
    // Each change of a flips b instead of copying a: a goes from 0 to 1 and b from 1 to 0, then
    // both go back.
    ASSERT_FALSE(mmsFailed(setValue(field, "A", a, HVariant(1u))));
    EXPECT_EQ(getInt(field, "A", b), 0);
    ASSERT_FALSE(mmsFailed(setValue(field, "A", a, HVariant(0u))));
    EXPECT_EQ(getInt(field, "A", b), 1);
    // Rewriting the value it has changes nothing.
    ASSERT_EQ(setValue(field, "A", a, HVariant(0u)), MMS_OK);
    EXPECT_EQ(getInt(field, "A", b), 1);
}

TEST_F(LinkPropagationTest, RelativeMembersKeepTheirOffset) {
    Element const a = ch(LinkTree::kGain, 0), b = bus(LinkTree::kGain, 1), c = ch(LinkTree::kGain, 3);
    // Values set before linking fix the offset: b stands 8 above a, and the link has to keep that
    // distance.
    ASSERT_EQ(setValue(field, "A", a, HVariant(-5)), MMS_S_CHANGED);
    ASSERT_EQ(setValue(field, "A", b, HVariant(3)), MMS_S_CHANGED);
    uint32 const id = makeLink({a, b, c});
    // Drops the calls from the setup writes, so that the count below covers one write by the
    // caller and two propagated ones.
    fieldTrigger.calls.clear();
    ASSERT_FALSE(mmsFailed(setValue(field, "A", a, HVariant(-2))));
    // The change is passed on, not the value: a moves from -5 to -2, which is +3, and b goes from
    // 3 to 6.
    EXPECT_EQ(getInt(field, "A", b), 6);
    EXPECT_EQ(getInt(field, "A", c), 3);
    // Each propagated write is told by the field, with the link layer as its writer.
    ASSERT_EQ(fieldTrigger.calls.size(), 3u);
    EXPECT_EQ(fieldTrigger.calls[1].setterId, MMS_LINK_SUBSCRIBER);
    // The engine clamps; the members keep their offsets from the values they were given.
    ASSERT_FALSE(mmsFailed(setValue(field, "A", b, HVariant(20))));
    // b moves from 6 to 20, so a gets the same +14 and goes from -2 to 12.
    EXPECT_EQ(getInt(field, "A", a), 12);
    EXPECT_EQ(getInt(field, "A", c), 17);
    ASSERT_FALSE(mmsFailed(setValue(field, "A", c, HVariant(20))));
    EXPECT_EQ(getInt(field, "A", a), 15);
    // c moves by +3 and b would reach 23, but the engine stops it at 20. The link goes on counting
    // from 23.
    EXPECT_EQ(getInt(field, "A", b), 20);
    ASSERT_FALSE(mmsFailed(setValue(field, "A", c, HVariant(10))));
    EXPECT_EQ(getInt(field, "A", a), 5);
    // The change of -10 is taken from the remembered 23 and gives 13. Counting from the 20 read
    // back would give 10, and the offset would be lost for good after one clamp.
    EXPECT_EQ(getInt(field, "A", b), 13);
    // A string address and an array write propagate too.
    ASSERT_FALSE(mmsFailed(field.setPrm(HVariant(11), "A", "Ch/Gain", 7, a.channels, 2, 1, 0, 0, 0, kWriter,
                                        nullptr, 0, nullptr)));
    // a goes from 5 to 11, so b goes from 13 to 19.
    EXPECT_EQ(getInt(field, "A", b), 19);
    // The address names two levels, so a depth of 1 does not fit it and the write is refused.
    EXPECT_EQ(field.setPrm(HVariant(11), "A", "Ch/Gain", 7, a.channels, 1, 1, 0, 0, 0, kWriter, nullptr, 0,
                           nullptr),
              MMS_E_BADARG);
    HVariantArray values(HVariant::SINT, 2, 1);
    ASSERT_EQ(values.setValue(0, HVariant(10)), HLIB_OK);
    ASSERT_FALSE(mmsFailed(field.setPrmArrayFast(values, "A", c.fast, c.channels, c.channels, 2, 1, 0, 0, 0,
                                                 0, kWriter, nullptr, 0, 0, nullptr)));
    // c had followed a's +6 from 10 to 16. The array write brings it back to 10, and that -6 takes
    // a from 11 to 5.
    EXPECT_EQ(getInt(field, "A", a), 5);
    (void)id;
}

TEST_F(LinkPropagationTest, FloatMembersAndSwitchingOff) {
    Element const a = ch(LinkTree::kLevel, 0), b = ch(LinkTree::kLevel, 2);
    ASSERT_EQ(setValue(field, "A", a, HVariant(1.0f)), MMS_S_CHANGED);
    ASSERT_EQ(setValue(field, "A", b, HVariant(3.0f)), MMS_S_CHANGED);
    uint32 const id = makeLink({a, b});
    ASSERT_FALSE(mmsFailed(setValue(field, "A", a, HVariant(1.5f))));
    // Halves are exact in binary floating point, so the sums can be compared for equality.
    EXPECT_EQ(getFloat(field, "A", b), 3.5f);
    ASSERT_EQ(field.setLinkOnOff("A", id, 0, handle, 0, 0), MMS_OK);
    // While the link is off, neither write reaches the other member, and both values stand as
    // written.
    ASSERT_FALSE(mmsFailed(setValue(field, "A", a, HVariant(4.0f))));
    ASSERT_FALSE(mmsFailed(setValue(field, "A", b, HVariant(8.0f))));
    EXPECT_EQ(getFloat(field, "A", a), 4.0f);
    EXPECT_EQ(getFloat(field, "A", b), 8.0f);
    // Switched on again, both are read anew: the next change moves from 4 and 8.
    ASSERT_EQ(field.setLinkOnOff("A", id, 1, handle, 0, 0), MMS_OK);
    ASSERT_FALSE(mmsFailed(setValue(field, "A", a, HVariant(5.0f))));
    // The new offset is 8 - 4 = 4, so a at 5 gives b at 9. The offset of 2 from before the switch
    // would have given 7.
    EXPECT_EQ(getFloat(field, "A", b), 9.0f);
}

TEST_F(LinkPropagationTest, OneArrayWriteOfTwoMembersKeepsBothValues) {
    Element const first = ch(LinkTree::kGain, 0), last = ch(LinkTree::kGain, 1),
                  other = ch(LinkTree::kGain, 2);
    (void)makeLink({first, last, other});
    // One write covers channels 0 and 1, both members of the same link, so each is changed by the
    // caller and could also be moved by the other.
    HVariantArray values(HVariant::SINT, 2, 2);
    ASSERT_EQ(values.setValue(0, HVariant(4)), HLIB_OK);
    ASSERT_EQ(values.setValue(1, HVariant(-3)), HLIB_OK);
    ASSERT_FALSE(mmsFailed(field.setPrmArrayFast(values, "A", first.fast, first.channels, last.channels, 2, 1,
                                                 0, 0, 0, 0, kWriter, nullptr, 0, 0, nullptr)));
    EXPECT_EQ(getInt(field, "A", first), 4);
    EXPECT_EQ(getInt(field, "A", last), -3);
    // The other member follows the first change the loop met.
    EXPECT_EQ(getInt(field, "A", other), 4);
}

// The difference of two 32-bit values needs 33 bits.
TEST_F(LinkPropagationTest, FullRangeIntegersDoNotOverflow) {
    Element const a = ch(LinkTree::kTrim, 0), b = ch(LinkTree::kTrim, 1);
    // The members start at -2000000000 and 0, so the next write is a change of 4000000000, more
    // than a signed 32-bit value can hold.
    ASSERT_EQ(setValue(field, "A", a, HVariant(-2000000000)), MMS_S_CHANGED);
    (void)makeLink({a, b});
    ASSERT_FALSE(mmsFailed(setValue(field, "A", a, HVariant(2000000000))));
    // b would become 0 + 4000000000 and is bounded to the largest 32-bit value, 2147483647.
    EXPECT_EQ(getInt(field, "A", b), INT32_MAX);
    // The second member's reference is the bounded value it was given.
    ASSERT_FALSE(mmsFailed(setValue(field, "A", a, HVariant(INT32_MIN))));
    // The change is -2147483648 - 2000000000 = -4147483648, and 2147483647 - 4147483648 gives
    // -2000000001. Had the link remembered the unbounded 4000000000, the result would be
    // -147483648.
    EXPECT_EQ(getInt(field, "A", b), -2000000001);
}

TEST_F(LinkPropagationTest, ResetsPropagateWithTheNextWrite) {
    // c is not put into the link; it only serves as an unrelated element of the same root to write
    // to later.
    Element const a = ch(LinkTree::kGain, 0), b = ch(LinkTree::kGain, 1), c = bus(LinkTree::kGain, 0);
    ASSERT_EQ(setValue(field, "A", a, HVariant(5)), MMS_S_CHANGED);
    (void)makeLink({a, b});
    ASSERT_FALSE(mmsFailed(field.resetPrmFast("A", a.fast, a.channels, 2, 0, 0, 0, kWriter)));
    EXPECT_EQ(getInt(field, "A", a), 0);
    // The reset changes a but does not run the propagation itself, so b still has its old value.
    EXPECT_EQ(getInt(field, "A", b), 0);
    // Any propagating write of the root carries the reset on.
    ASSERT_FALSE(mmsFailed(setValue(field, "A", c, HVariant(1))));
    // The link still remembers 5 for a and now finds 0, so b gets -5, though the write that caused
    // this touched neither member.
    EXPECT_EQ(getInt(field, "A", b), -5);
}

// A member with a mark of its own (here from a reset) keeps its value and becomes the reference.
TEST_F(LinkPropagationTest, AMarkedMemberIsNotOverwritten) {
    Element const a = ch(LinkTree::kGain, 0), b = ch(LinkTree::kGain, 1);
    ASSERT_EQ(setValue(field, "A", a, HVariant(3)), MMS_S_CHANGED);
    ASSERT_EQ(setValue(field, "A", b, HVariant(7)), MMS_S_CHANGED);
    (void)makeLink({a, b});
    // The reset takes b from 7 to 0 and leaves its change mark waiting for the link layer.
    ASSERT_FALSE(mmsFailed(field.resetPrmFast("A", b.fast, b.channels, 2, 0, 0, 0, kWriter)));
    ASSERT_FALSE(mmsFailed(setValue(field, "A", a, HVariant(4))));
    // a's +1 would have made b 8, but b's own change wins, and 0 is what the link counts from
    // afterwards.
    EXPECT_EQ(getInt(field, "A", b), 0);
    ASSERT_FALSE(mmsFailed(setValue(field, "A", a, HVariant(6))));
    // a goes from 4 to 6, so b goes from the new reference 0 to 2.
    EXPECT_EQ(getInt(field, "A", b), 2);
}

// Told of its own writes, the link layer takes the marks they leave: a clamped member is not
// carried back to the others.
TEST_F(LinkPropagationTest, AWriterToldOfItsOwnWrites) {
    Element const a = ch(LinkTree::kGain, 0), b = ch(LinkTree::kGain, 1);
    ASSERT_EQ(setValue(field, "A", a, HVariant(15)), MMS_S_CHANGED);
    ASSERT_EQ(setValue(field, "A", b, HVariant(18)), MMS_S_CHANGED);
    (void)makeLink({a, b});
    // a's +4 asks 22 of b, which the engine clamps to 20. If b's mark were taken for a change by
    // someone else, it could move a away from the 19 just written.
    ASSERT_FALSE(mmsFailed(field.setPrmFast(HVariant(19), "A", a.fast, a.channels, 2, 1, 1, 0, 0, kWriter,
                                            nullptr, 0, nullptr)));
    EXPECT_EQ(getInt(field, "A", b), 20);
    EXPECT_EQ(getInt(field, "A", a), 19);
    // No mark is left for the link layer, so the next write of the root has nothing old to carry
    // on.
    EXPECT_FALSE(changedFor(field, "A", MMS_LINK_SUBSCRIBER));
}

TEST_F(LinkPropagationTest, APartialImportPropagates) {
    Element const a = ch(LinkTree::kGain, 0), b = ch(LinkTree::kGain, 1);
    (void)makeLink({a, b});
    // The address stops at channel 0 of "Ch", so the exported data holds a but not b, which sits
    // in channel 1.
    uint32 const chFast[1] = {LinkTree::kCh}, chChannel[1] = {0};
    uint32 const size = 4096;
    std::vector<uint8> blob(size);
    uint32 written = 0;
    ASSERT_EQ(setValue(field, "A", a, HVariant(6)), MMS_S_CHANGED);
    // b followed a to 6 before the export and goes down to 1 with it afterwards, so the 6 expected
    // at the end can reach b only through the link.
    ASSERT_EQ(getInt(field, "A", b), 6);
    ASSERT_EQ(field.exportDataFast(blob.data(), &written, size, "A", chFast, chChannel, 1, 0, 0, 0, kWriter,
                                   0, nullptr),
              MMS_OK);
    ASSERT_GT(written, 0u);
    ASSERT_FALSE(mmsFailed(setValue(field, "A", a, HVariant(1))));
    ASSERT_EQ(getInt(field, "A", b), 1);
    // Channel 0 of "Ch" comes back to 6; channel 1 follows.
    ASSERT_EQ(field.importDataFast(blob.data(), written, nullptr, 0, "A", chFast, chChannel, 1, 1, 0, 0,
                                   kWriter, nullptr, 0, nullptr),
              MMS_OK);
    EXPECT_EQ(getInt(field, "A", a), 6);
    EXPECT_EQ(getInt(field, "A", b), 6);
}

// ---- change bits ------------------------------------------------------------------------------

class LinkChangeTest : public LinkedFieldTest {
protected:
    // Any two different ids other than 0, which linkSubscribe refuses.
    static constexpr uint32 S1 = 101;
    static constexpr uint32 S2 = 102;

    void SetUp() override {
        // The field and its root have to stand before anyone subscribes, so the base fixture goes
        // first.
        LinkedFieldTest::SetUp();
        ASSERT_EQ(field.linkSubscribe(S1, 0, false), MMS_OK);
        ASSERT_EQ(field.linkSubscribe(S2, 0, false), MMS_OK);
    }

    // Asks about the first link of root "A"; `member` counts only for addresses below "Link/Prm".
    // The answer starts at 9, so a call that leaves it unwritten cannot pass for 0 or 1.
    uint8 query(char const* address, uint32 depth, uint32 subscriber, uint8 clear = 0, uint32 member = 0) {
        uint32 const indexes[2] = {0, member};
        uint8 changed = 9;
        EXPECT_EQ(field.isLinkChanged(&changed, "A", address, uint32(std::strlen(address)), indexes, depth,
                                      clear, subscriber),
                  MMS_OK)
            << address;
        return changed;
    }
};

TEST_F(LinkChangeTest, TheOriginatorSeesNoBitsOfItsOwn) {
    uint32 id = 0;
    linkTrigger.calls.clear();
    ASSERT_EQ(field.createLink(&id, "A", handle, 0, S1), MMS_OK);
    ASSERT_EQ(linkTrigger.calls.size(), 1u);
    // The trigger lists both subscribers, the originator included; S1 is left out only in the
    // change bits checked below.
    EXPECT_EQ(linkTrigger.calls[0], (TriggerCall{0, S1, {S1, S2}}));
    for (char const* a : {"Link", "Link/Create", "Link/Mode", "Link/Type"}) {
        // The fifth character tells the addresses apart: a terminator after "Link" means one
        // level, a slash means two.
        uint32 const depth = a[4] == '\0' ? 1 : 2;
        EXPECT_EQ(query(a, depth, S1), 0) << a;
        EXPECT_EQ(query(a, depth, S2), 1) << a;
    }
    // With includeSelf the originator sees them as well.
    ASSERT_EQ(field.createLink(&id, "A", handle, 1, S1), MMS_OK);
    // The second link has index 1, which query() cannot reach, so this asks the field directly.
    uint32 const indexes[1] = {1};
    uint8 changed = 0;
    ASSERT_EQ(field.isLinkChanged(&changed, "A", "Link", 4, indexes, 1, 0, S1), MMS_OK);
    EXPECT_EQ(changed, 1);
}

TEST_F(LinkChangeTest, QueriesByNameAndDepth) {
    uint32 const id = makeLink({ch(LinkTree::kGain, 0), ch(LinkTree::kGain, 1)});
    EXPECT_EQ(query("Link/Prm", 2, S1, 0, 1), 1);
    // With clear set, the call returns the bit as it was and then clears it.
    EXPECT_EQ(query("Link/Prm/Create", 3, S1, 1, 1), 1);
    // Its created bit cleared, the member's summary goes with it.
    EXPECT_EQ(query("Link/Prm", 2, S1, 0, 1), 0);
    // Member 0 keeps its bits, so a clear stays with the member it addresses.
    EXPECT_EQ(query("Link/Prm", 2, S1, 0, 0), 1);
    uint32 const indexes[2] = {0, 0};
    uint8 changed = 0;
    // The depth has to match the number of names in the address, and names are compared exactly,
    // case included. "Mode" belongs to the link and is unknown below "Prm".
    struct Row {
        char const* address;
        uint32 depth;
    } const bad[] = {
        {"Link", 2},
        {"Link/Mode", 1},
        {"Link/Mode/Create", 3},
        {"Link/Prm/Mode", 3},
        {"Links", 1},
        {"Link/Prm/Create/X", 4},
        {"link", 1},
        {"/Link", 1},
        {"Link/Prm", 3},
        {"", 1},
    };
    for (Row const& row : bad) {
        SCOPED_TRACE(row.address);
        EXPECT_EQ(field.isLinkChanged(&changed, "A", row.address, uint32(std::strlen(row.address)), indexes,
                                      row.depth, 0, S1),
                  MMS_E_BADARG);
    }
    // There is one link with two members, so the first index past the end is 1 for links and 2 for
    // members.
    uint32 const past[2] = {1, 0};
    EXPECT_EQ(field.isLinkChanged(&changed, "A", "Link", 4, past, 1, 0, S1), MMS_E_BADARG);
    uint32 const pastMember[2] = {0, 2};
    EXPECT_EQ(field.isLinkChanged(&changed, "A", "Link/Prm", 8, pastMember, 2, 0, S1), MMS_E_BADARG);
    // An id that is not subscribed has no bits to read, and the query is an error rather than an
    // answer of 0.
    EXPECT_EQ(field.isLinkChanged(&changed, "A", "Link", 4, indexes, 1, 0, 999), MMS_E_BADARG);
    EXPECT_EQ(field.isLinkChanged(&changed, "Nope", "Link", 4, indexes, 1, 0, S1), MMS_E_BADARG);
    // The numeric form replaces the names with one selector for each level. It refuses 4 on the
    // second level, 1 on the first, and a depth of 0.
    uint32 const kinds[3] = {0, 4, 0};
    EXPECT_EQ(field.isLinkChangedFast(&changed, "A", kinds, indexes, 2, 0, S1), MMS_E_BADARG);
    uint32 const notLink[1] = {1};
    EXPECT_EQ(field.isLinkChangedFast(&changed, "A", notLink, indexes, 1, 0, S1), MMS_E_BADARG);
    EXPECT_EQ(field.isLinkChangedFast(&changed, "A", kinds, indexes, 0, 0, S1), MMS_E_BADARG);
    (void)id;
}

TEST_F(LinkChangeTest, ClearingClearsExactlyItsBits) {
    uint32 const id = makeLink({ch(LinkTree::kGain, 0), ch(LinkTree::kGain, 1)});
    // Depth 1 with clear takes the link's bits and every member's.
    EXPECT_EQ(query("Link", 1, S1, 1), 1);
    for (char const* a : {"Link/Create", "Link/Mode", "Link/Type", "Link/Prm"}) {
        EXPECT_EQ(query(a, 2, S1), 0) << a;
    }
    // Each subscriber has its own bits, so S1's clear leaves S2's standing.
    EXPECT_EQ(query("Link", 1, S2), 1);
    // Only a type change: Mode says 0, the link's summary 1.
    ASSERT_EQ(field.setLinkOnOff("A", id, 0, handle, 0, 0), MMS_OK);
    // Switching the link off set the Mode bit alone; once it is cleared, the summary at depth 1
    // falls to 0.
    ASSERT_EQ(query("Link/Mode", 2, S1, 1), 1);
    EXPECT_EQ(query("Link", 1, S1), 0);
    Element const on0 = ch(LinkTree::kOn, 0), on1 = ch(LinkTree::kOn, 1);
    uint32 const toggle = makeLink({on0, on1});
    uint32 const indexes[1] = {1};
    uint8 changed = 0;
    // Takes the bits left by creating the second link, so whatever is read next comes from the
    // calls that follow.
    ASSERT_EQ(field.isLinkChanged(&changed, "A", "Link", 4, indexes, 1, 1, S1), MMS_OK);
    ASSERT_EQ(field.setLinkType("A", toggle, MMS_LINK_TOGGLE, handle, 0, 0), MMS_OK);
    ASSERT_EQ(field.setLinkOnOff("A", toggle, 1, handle, 0, 0), MMS_OK);
    ASSERT_EQ(field.setLinkOnOff("A", toggle, 0, handle, 0, 0), MMS_OK);
    // The link ends switched on, as it began, and its Mode bit is still set: a bit records that a
    // change took place, not that the value differs from the last one seen.
    ASSERT_EQ(field.setLinkOnOff("A", toggle, 1, handle, 0, 0), MMS_OK);
    uint32 const kinds[2] = {0, 1};
    ASSERT_EQ(field.isLinkChangedFast(&changed, "A", kinds, indexes, 2, 1, S1), MMS_OK);
    EXPECT_EQ(changed, 1);
    // The Mode bit was all there was: clearing it clears the summary.
    ASSERT_EQ(field.isLinkChanged(&changed, "A", "Link", 4, indexes, 1, 0, S1), MMS_OK);
    EXPECT_EQ(changed, 0);
    // A type change sets the Type bit.
    ASSERT_EQ(field.removeLinkPrm("A", toggle, on1.fast, on1.channels, 2, handle, 0, 0), MMS_OK);
    ASSERT_EQ(field.isLinkChanged(&changed, "A", "Link", 4, indexes, 1, 1, S1), MMS_OK);
    EXPECT_EQ(changed, 1);
}

TEST_F(LinkChangeTest, NotifyingSubscriberSeesEverythingOnce) {
    (void)makeLink({ch(LinkTree::kGain, 0), ch(LinkTree::kGain, 1)});
    linkTrigger.calls.clear();
    // Subscribing with the last argument true marks everything that already exists as changed for
    // the new id and fires the trigger once, for that id alone. S1 and S2 hear nothing.
    ASSERT_EQ(field.linkSubscribe(103, 0, true), MMS_OK);
    ASSERT_EQ(linkTrigger.calls.size(), 1u);
    EXPECT_EQ(linkTrigger.calls[0], (TriggerCall{1, 0, {103}}));
    for (char const* a : {"Link/Create", "Link/Mode", "Link/Type"}) {
        EXPECT_EQ(query(a, 2, 103), 1) << a;
    }
    EXPECT_EQ(query("Link/Prm/Create", 3, 103, 0, 1), 1);
    // A second subscription of the same id is a reference, not a new slot.
    linkTrigger.calls.clear();
    ASSERT_EQ(field.linkSubscribe(103, 0, true), MMS_OK);
    EXPECT_TRUE(linkTrigger.calls.empty());
    // Two subscriptions need two unsubscribes: after the first, the id still gets answers with its
    // bits intact, and after the second it is unknown.
    ASSERT_EQ(field.linkUnsubscribe(103), MMS_OK);
    EXPECT_EQ(query("Link", 1, 103), 1);
    ASSERT_EQ(field.linkUnsubscribe(103), MMS_OK);
    uint32 const indexes[1] = {0};
    uint8 changed = 0;
    EXPECT_EQ(field.isLinkChanged(&changed, "A", "Link", 4, indexes, 1, 0, 103), MMS_E_BADARG);
    EXPECT_EQ(field.linkSubscribe(0, 0, false), MMS_E_BADARG);
    EXPECT_EQ(field.linkUnsubscribe(0), MMS_E_BADARG);
}

// ---- change areas on a bare link base ---------------------------------------------------------

namespace {

// A link base without a field around it, for tests that refuse memory or look at internal sizes.
// `task` can supply a shared memory that fails.
struct BareLinkBase {
    explicit BareLinkBase(ISharedMemory* task = nullptr)
        : base(&fieldTrigger, &linkTrigger, nullptr, nullptr, task, &tree) {}
    // Root "A" built and known to the tree, and an edit handle open.
    uint32 build() {
        char const* const names[1] = {"A"};
        // The result is kept and returned, so the test can assert on it; the tree is attached and
        // the handle opened in between.
        uint32 const rc = buildLinkTestRoots(base, names, 1);
        (void)tree.initialize(&base);
        EXPECT_EQ(base.linkHndlOpen(&handle), MMS_OK);
        return rc;
    }
    // A new link of the elements, its id; failures fail the test.
    uint32 link(std::initializer_list<Element> members) {
        uint32 id = 0;
        // ASSERT_ macros need a function returning void, so this helper uses EXPECT_ and carries
        // on after a failure.
        EXPECT_EQ(base.createLink(&id, "A", handle, 0, 0), MMS_OK);
        for (Element const& e : members) {
            EXPECT_EQ(add(id, e), MMS_OK);
        }
        return id;
    }
    uint32 add(uint32 id, Element const& e) {
        return base.addLinkPrm("A", id, e.fast, e.channels, 2, handle, 0, 0);
    }
    uint32 handle = 0;
    RecordingTrigger fieldTrigger;
    RecordingTrigger linkTrigger;
    SearchTree tree;
    // Declared last, so the triggers and the tree it points to are built before it and destroyed
    // after it.
    LinkBase base;
};

// Reads without clearing, so the same bit can be asked for repeatedly. Below "Link/Prm" it looks
// at the link's first member.
uint8 linkBit(LinkBase& base, char const* address, uint32 depth, uint32 subscriber, uint32 link = 0) {
    uint32 const indexes[2] = {link, 0};
    uint8 changed = 9;
    EXPECT_EQ(base.isLinkChanged(&changed, "A", address, uint32(std::strlen(address)), indexes, depth, 0,
                                 subscriber),
              MMS_OK);
    return changed;
}

} // namespace

TEST(LinkChangeAreas, GrowWithTheSubscriberTableKeepingOldBits) {
    BareLinkBase b;
    ASSERT_EQ(b.build(), MMS_OK);
    ASSERT_EQ(b.base.linkSubscribe(1, 0, false), MMS_OK);
    (void)b.link({ch(LinkTree::kGain, 0)});
    // The rounding makes the areas grow in steps. A link's area goes from 1 byte at two
    // subscribers to 2 at three, and a member's from 1 byte at four to 2 at five, so the loop
    // crosses several regrowths of both.
    for (uint32 s = 2; s <= 9; ++s) {
        ASSERT_EQ(b.base.linkSubscribe(s, 0, false), MMS_OK);
        EXPECT_EQ(LinkBaseTestPeer::collectionAreaSize(b.base), (4 * s + 7) / 8);
        EXPECT_EQ(LinkBaseTestPeer::itemAreaSize(b.base), (2 * s + 7) / 8);
    }
    // These bits were set while subscriber 1 was alone, so they have been carried through each
    // growth since.
    EXPECT_EQ(linkBit(b.base, "Link/Create", 2, 1), 1);
    EXPECT_EQ(linkBit(b.base, "Link/Prm/Create", 3, 1), 1);
    // Subscriber 9 joined after the link was made and without asking for notification, so existing
    // links are not reported to it.
    EXPECT_EQ(linkBit(b.base, "Link", 1, 9), 0);
    // A free slot is taken again with its bits cleared.
    ASSERT_EQ(b.base.linkUnsubscribe(1), MMS_OK);
    ASSERT_EQ(b.base.linkSubscribe(10, 0, false), MMS_OK);
    EXPECT_EQ(LinkBaseTestPeer::slotCount(b.base), 9u);
    EXPECT_EQ(linkBit(b.base, "Link", 1, 10), 0);
    EXPECT_EQ(linkBit(b.base, "Link/Prm", 2, 10), 0);
}

// Growing is all or nothing: a refusal keeps every area and the table as they were.
TEST(LinkChangeAreas, ARefusedGrowthChangesNothing) {
    BareLinkBase b;
    ASSERT_EQ(b.build(), MMS_OK);
    ASSERT_EQ(b.base.linkSubscribe(1, 0, false), MMS_OK);
    // Two subscribers use 4 * 2 = 8 bits, just filling one byte for each link, so a third forces
    // the link areas to grow. The member areas need 6 bits and still fit in theirs.
    ASSERT_EQ(b.base.linkSubscribe(2, 0, false), MMS_OK);
    (void)b.link({ch(LinkTree::kGain, 0), ch(LinkTree::kGain, 1)});
    // The third subscriber needs a table and 2-byte link areas: each allocation in turn refused.
    TestHeapManager& heap = TestHeapManager::instance();
    for (uint32 n = 1; n <= 3; ++n) {
        SCOPED_TRACE(n);
        heap.failAllocation(n);
        EXPECT_EQ(b.base.linkSubscribe(3, 0, false), MMS_E_NOMEM);
        // Disarms the failure before the checks, so that a count not used up cannot strike a later
        // allocation.
        heap.failAllocation(0);
        EXPECT_EQ(LinkBaseTestPeer::slotCount(b.base), 2u);
        EXPECT_EQ(LinkBaseTestPeer::collectionAreaSize(b.base), 1u);
        EXPECT_EQ(linkBit(b.base, "Link/Create", 2, 2), 1);
        uint32 const indexes[1] = {0};
        uint8 changed = 0;
        // The refused subscriber must not be half known: a query under its id is an error, as for
        // any stranger.
        EXPECT_EQ(b.base.isLinkChanged(&changed, "A", "Link", 4, indexes, 1, 0, 3), MMS_E_BADARG);
    }
    // With memory available the same call succeeds, so the three refusals left nothing in its way.
    ASSERT_EQ(b.base.linkSubscribe(3, 0, true), MMS_OK);
    EXPECT_EQ(LinkBaseTestPeer::collectionAreaSize(b.base), 2u);
    EXPECT_EQ(linkBit(b.base, "Link/Type", 2, 3), 1);
    EXPECT_EQ(linkBit(b.base, "Link/Create", 2, 2), 1);
}

TEST(LinkConstruction, WithoutItsRecordsTheLinkLayerAnswersOutOfMemory) {
    TestSharedMemory task;
    // Armed before the link base is constructed, because its constructor makes the allocation. A
    // constructor has no return code, so the failure shows in the calls that follow.
    task.failAllocation(1);
    BareLinkBase b(&task);
    uint32 handle = 0, count = 0;
    EXPECT_EQ(b.base.createRoot("A", "LinkTest", 0, 0, 64), MMS_E_NOMEM);
    // Starting a build does not need the missing records, so it succeeds, and the root is still
    // refused after it.
    ASSERT_EQ(b.base.startBuild(), MMS_OK);
    EXPECT_EQ(b.base.createRoot("A", "LinkTest", 0, 0, 64), MMS_E_NOMEM);
    EXPECT_EQ(b.base.linkHndlOpen(&handle), MMS_E_NOMEM);
    EXPECT_EQ(b.base.linkSubscribe(1, 0, false), MMS_E_NOMEM);
    EXPECT_EQ(b.base.getNumOfLink(&count, "A"), MMS_E_NOMEM);
    uint16 onOff = 0;
    EXPECT_EQ(b.base.getLinkOnOff(&onOff, "A", 1), MMS_E_NOMEM);
    uint32 rootCount = 9;
    ASSERT_EQ(b.base.getRootNum(&rootCount), MMS_OK);
    // The refused createRoot calls left no root behind; the 9 above shows that the count was
    // really written.
    EXPECT_EQ(rootCount, 0u);
}

TEST(LinkConstruction, RefusedLinkStructuresLeaveNothingBehind) {
    BareLinkBase b;
    ASSERT_EQ(b.build(), MMS_OK);
    uint32 id = 0, count = 0;
    // A subscriber is needed here so that new links and members have change bits to allocate as
    // well.
    ASSERT_EQ(b.base.linkSubscribe(1, 0, false), MMS_OK);
    TestHeapManager& heap = TestHeapManager::instance();
    // Refuses the first, second and third allocation in turn, so that each point at which the
    // creation can break off has to undo what came before it.
    for (uint32 n = 1; n <= 3; ++n) {
        heap.failAllocation(n);
        EXPECT_EQ(b.base.createLink(&id, "A", b.handle, 0, 0), MMS_E_NOMEM) << n;
        heap.failAllocation(0);
    }
    ASSERT_EQ(b.base.getNumOfLink(&count, "A"), MMS_OK);
    EXPECT_EQ(count, 0u);
    id = b.link({});
    Element const e = ch(LinkTree::kGain, 0);
    for (uint32 n = 1; n <= 3; ++n) {
        heap.failAllocation(n);
        EXPECT_EQ(b.add(id, e), MMS_E_NOMEM) << n;
        heap.failAllocation(0);
    }
    // The same element is accepted now. Had a refused attempt left it registered as a member, this
    // would answer MMS_E_BADARG.
    ASSERT_EQ(b.add(id, e), MMS_OK);
    ASSERT_EQ(b.base.getNumOfLinkPrm(&count, "A", id), MMS_OK);
    EXPECT_EQ(count, 1u);
}

// A member's entry left in the search tree after its link was freed would lead the next write of
// that element into freed memory.
TEST(LinkDeletion, AFailingTreeStoreStillTakesEveryMember) {
    BareLinkBase b;
    ASSERT_EQ(b.build(), MMS_OK);
    Element const first = ch(LinkTree::kGain, 0), second = bus(LinkTree::kGain, 1),
                  third = bus(LinkTree::kGain, 0);
    uint32 const id = b.link({first, second, third});
    // The first member's store into the tree fails.
    LinkBaseTestPeer::failTreeStore(b.base, 1);
    // The error is reported, but only after the deletion has run to its end: the count below is
    // already 0.
    EXPECT_EQ(b.base.deleteLink("A", id, b.handle, 0, 0), MMS_E_MISSING);
    uint32 count = 9;
    ASSERT_EQ(b.base.getNumOfLink(&count, "A"), MMS_OK);
    EXPECT_EQ(count, 0u);
    // Writing to a member looks it up in the tree, so an entry left behind would show here. The
    // first member is left out, as its own store was the one made to fail.
    for (Element const& e : {second, third}) {
        EXPECT_FALSE(mmsFailed(setValue(b.base, "A", e, HVariant(4))));
    }
    // The other members are free to join a link again.
    (void)b.link({second, third});
}
