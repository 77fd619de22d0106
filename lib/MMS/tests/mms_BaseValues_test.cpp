// The field engine's data operations: the write option folded into the notify mode, events of
// writes and imports, dirty-area rotation, change iteration, array reads and copies between roots.
#include "hlib_HVariant.h"
#include "hlib_HVariantArray.h"
#include "mms_Base.h"
#include "mms_FieldTestHelpers.h"
#include "mms_Result.h"
#include "mms_Root.h"
#include "mms_TestField.h"
#include "mms_TestHeapManager.h"
#include "mms_Utility.h"

#include <gtest/gtest.h>

#include <vector>

using namespace MMS;
using MMS_test::changedFor;
using MMS_test::getLevel;
using MMS_test::RecordingTrigger;
using MMS_test::setLevel;
using MMS_test::TestHeapManager;
using MMS_test::TriggerCall;

namespace {

using Vec = std::vector<uint32>;
using Bytes = std::vector<uint8>;

// Any result without the failure bit is accepted from the export, while the size must match
// exactly. The blob serves as a snapshot that later imports restore.
Bytes exportRoot(Base& f, char const* root) {
    uint32 size = 0;
    EXPECT_EQ(f.getExportDataSizeFast(&size, root, nullptr, 0, 1), MMS_OK);
    Bytes blob(size);
    uint32 written = 0;
    EXPECT_EQ(mmsFailed(f.exportDataFast(blob.data(), &written, size, root, nullptr, nullptr, 0, 1, 0, 0, 0,
                                         0, nullptr)),
              false);
    EXPECT_EQ(written, size);
    return blob;
}

class FieldValues : public ::testing::Test {
protected:
    void SetUp() override {
        TestHeapManager::instance().reset();
        // Subscriber 5 ignores no notify bits and has one dirty area. It is the one whose marks
        // and events most tests here follow.
        ASSERT_EQ(f.subscribe(0, 5, 1, false), MMS_OK);
        ASSERT_EQ(MMS_test::buildTestRoots(f, {"A", "B"}), MMS_E_NODEFAULT);
        // Drops whatever was recorded during the build, so each test starts with an empty list of
        // events.
        t.calls.clear();
    }
    // Declared before f because f is given its address.
    RecordingTrigger t;
    Base f{&t, nullptr, nullptr, nullptr};
};

TEST_F(FieldValues, OptionFolding) {
    // Option bit 0x01 becomes mode 0x2, 0x20 becomes 0x4, and 0x04 and 0x80 both become 0x1; 0x02
    // and 0x10 add nothing. So 0xA5, which is 0x80 + 0x20 + 0x04 + 0x01, folds to 0x7.
    struct Row {
        uint8 option;
        uint32 notifyMode;
    } const rows[] = {{0x01, 0x2}, {0x04, 0x1}, {0x20, 0x4}, {0x80, 0x1},
                      {0x02, 0x0}, {0xA5, 0x7}, {0x10, 0x0}};
    for (Row const& row : rows) {
        EXPECT_EQ(Base::setOption2notifyMode(row.option, 0), row.notifyMode) << int(row.option);
        // Bits already in the notify mode are kept, and the folded ones are added to them.
        EXPECT_EQ(Base::setOption2notifyMode(row.option, 0x100), row.notifyMode | 0x100) << int(row.option);
    }
    // Seen by subscribers that ignore one bit each.
    uint32 const masks[] = {0x1, 0x2, 0x4};
    for (uint32 i = 0; i < 3; ++i) {
        // Subscribers 11, 12 and 13 ignore the mode bits 0x1, 0x2 and 0x4 in turn.
        ASSERT_EQ(f.subscribe(masks[i], 11 + i, 1, false), MMS_OK);
    }
    uint32 value = 200;
    for (Row const& row : rows) {
        SCOPED_TRACE(int(row.option));
        for (uint32 i = 0; i < 3; ++i) {
            // Without this, a mark left by the row before would look like one raised by this
            // write.
            ASSERT_EQ(f.clearDirtyFlag("A", 11 + i), MMS_OK);
        }
        // Alternates between 300 and 200 because writing the current value again is no change and
        // would mark nobody.
        value = value == 200 ? 300 : 200;
        ASSERT_EQ(setLevel(f, "A", value, row.option), MMS_S_CHANGED);
        for (uint32 i = 0; i < 3; ++i) {
            // A subscriber is marked unless the mode holds its ignored bit. Option 0x01 gives mode
            // 0x2, so 12 misses the write while 11 and 13 see it.
            EXPECT_EQ(changedFor(f, "A", 11 + i), (row.notifyMode & masks[i]) == 0) << "mask " << masks[i];
        }
    }
}

TEST_F(FieldValues, WritesFireOncePerChange) {
    ASSERT_EQ(setLevel(f, "A", 100, 0, 1, 5), MMS_OK); // the default again: no change
    EXPECT_TRUE(t.calls.empty());
    ASSERT_EQ(setLevel(f, "A", 200, 0, 1, 5), MMS_S_CHANGED);
    EXPECT_EQ(t.calls, (std::vector<TriggerCall>{{1, 5, {5}}}));
    t.calls.clear();
    // A value off the step grid is rounded: the positive bits pass through.
    uint32 const rc = setLevel(f, "A", 302);
    // The result can carry a rounding bit beside the change bit, so the change bit is masked out
    // instead of comparing the whole code.
    EXPECT_EQ(rc & MMS_S_CHANGED, MMS_S_CHANGED);
    EXPECT_EQ(t.calls.size(), 1u);
    t.calls.clear();
    // The string form and the array forms fire the same way.
    Vec ch{0};
    EXPECT_EQ(f.setPrm(HVariant(400u), "B", "Level", 5, ch.data(), 1, 1, 0, 0, 0, 7, nullptr, 0, nullptr),
              MMS_S_CHANGED);
    HVariantArray values(HVariant::SINT, 2, 3);
    for (uint32 i = 0; i < 3; ++i) {
        ASSERT_EQ(values.setValue(i, HVariant(int32(i + 1))), HLIB_OK);
    }
    // The range runs from channels {1, 0} to {1, 2}, three elements, which is the length of the
    // value array.
    Vec idx{5, 0}, first{1, 0}, last{1, 2};
    EXPECT_EQ(f.setPrmArrayFast(values, "B", idx.data(), first.data(), last.data(), 2, 1, 0, 0, 0, 0, 7,
                                nullptr, 0, 0, nullptr),
              MMS_S_CHANGED);
    // Three changed elements still make one event. The 7 is the number handed in by the caller,
    // and the list holds the subscriber that was marked, 5.
    EXPECT_EQ(t.calls, (std::vector<TriggerCall>{{0, 7, {5}}, {0, 7, {5}}}));
    HVariantArray back(HVariant::SINT, 2, 3);
    uint8 dirty[1] = {};
    EXPECT_EQ(f.getPrmAndDirtyArrayFast(&back, nullptr, 3, dirty, "B", idx.data(), first.data(), last.data(),
                                        2, 0, 5),
              MMS_OK);
    // Elements follow the channel order, so index 2 is channel {1, 2}, written as 3.
    EXPECT_EQ(back.toInt32(2), 3);
    HVariantArray wrong(HVariant::SINT, 2, 2);
    // An array of two elements and a count of 0 do not fit a range of three, and the call is
    // refused.
    EXPECT_EQ(f.getPrmAndDirtyArrayFast(&wrong, nullptr, 0, nullptr, "B", idx.data(), first.data(),
                                        last.data(), 2, 0, 5),
              MMS_E_BADARG);
    // Here the array is long enough but the count of 2 falls short of the range; with 3, the next
    // call succeeds. That call names the parameter by text, where 6 is the length of "Ch/Vol".
    EXPECT_EQ(f.getPrmArrayFast(&back, nullptr, 2, "B", idx.data(), first.data(), last.data(), 2, 0, 5),
              MMS_E_BADARG);
    EXPECT_EQ(f.getPrmArray(&back, nullptr, 3, "B", "Ch/Vol", 6, first.data(), last.data(), 2, 0, 5), MMS_OK);
    EXPECT_EQ(back.toInt32(0), 1);
}

TEST_F(FieldValues, ImportsHideTheirBitsAndOptionTwoSilencesThem) {
    // Taken while Level has its default of 100, so importing it undoes the 555 written in each
    // row.
    Bytes const blob = exportRoot(f, "A");
    struct Row {
        uint8 option;
        size_t events;
    } const rows[] = {{0x02, 0}, {0x00, 1}, {0x12, 0}};
    // Bit 0x02 suppresses the event, alone or together with 0x10, but the value is imported all
    // the same.
    for (Row const& row : rows) {
        SCOPED_TRACE(int(row.option));
        ASSERT_EQ(setLevel(f, "A", 555), MMS_S_CHANGED);
        t.calls.clear();
        // Each row imports from its own copy, so blob stays as exported whatever an import does to
        // its buffer.
        Bytes copy = blob;
        EXPECT_EQ(f.importDataFast(copy.data(), uint32(copy.size()), nullptr, 0, "A", nullptr, nullptr, 0, 1,
                                   1, row.option, 9, nullptr, 0, nullptr),
                  MMS_OK);
        EXPECT_EQ(getLevel(f, "A"), 100u);
        EXPECT_EQ(t.calls.size(), row.events);
        if (row.events != 0) {
            EXPECT_EQ(t.calls[0], (TriggerCall{1, 9, {5}}));
        }
    }
    // An unchanged import is silent; the private-copy form leaves the caller's bytes alone.
    t.calls.clear();
    // Level is 100 already, so there is nothing to report even though option 0 allows events.
    EXPECT_EQ(f.importDataUsingMuchMemoryFast(blob.data(), uint32(blob.size()), nullptr, 0, "A", nullptr,
                                              nullptr, 0, 1, 1, 0, 9, nullptr, 0, nullptr),
              MMS_OK);
    EXPECT_TRUE(t.calls.empty());
    ASSERT_EQ(setLevel(f, "B", 555), MMS_S_CHANGED);
    // The blob came from "A" but loads into "B": the two roots share their structure, and the
    // target is picked by the argument.
    EXPECT_EQ(f.importDataUsingMuchMemory(blob.data(), uint32(blob.size()), nullptr, 0, "B", "", 0, nullptr,
                                          0, 1, 1, 0, 9, nullptr, 0, nullptr),
              MMS_OK);
    EXPECT_EQ(getLevel(f, "B"), 100u);
    // A failing import reports its code.
    Bytes garbage(blob.size(), 0x5A);
    // The buffer is as long as a good blob, so it is refused for its content and not for its size.
    EXPECT_EQ(f.importDataFast(garbage.data(), uint32(garbage.size()), nullptr, 0, "A", nullptr, nullptr, 0,
                               1, 1, 0, 9, nullptr, 0, nullptr),
              MMS_E_BADARG);
    EXPECT_EQ(f.importDataUsingMuchMemoryFast(nullptr, 0, nullptr, 0, "A", nullptr, nullptr, 0, 1, 1, 0, 9,
                                              nullptr, 0, nullptr),
              MMS_E_BADARG);
}

TEST_F(FieldValues, ResetsReportMissingDefaultsAsSuccess) {
    ASSERT_EQ(setLevel(f, "A", 555), MMS_S_CHANGED);
    // Building the roots returned MMS_E_NODEFAULT, yet the reset reports plain success and Level
    // is back at 100.
    EXPECT_EQ(f.setDefaultPrms("A", 0, 0, 0), MMS_OK);
    EXPECT_EQ(getLevel(f, "A"), 100u);
    ASSERT_EQ(setLevel(f, "A", 555), MMS_S_CHANGED);
    Vec ch{0};
    EXPECT_EQ(f.resetPrm("A", "Level", 5, ch.data(), 1, 1, 0, 0, 0) & 0x80000000u, 0u);
    EXPECT_EQ(getLevel(f, "A"), 100u);
    HVariant v(1003u);
    // The last argument decides: with 0 the value 1003 passes without failure, with 1 the check is
    // refused. v is handed over by pointer and not set again between the calls.
    EXPECT_EQ(f.checkPrm(&v, "A", "Level", 5, 0) & 0x80000000u, 0u);
    EXPECT_EQ(f.checkPrm(&v, "A", "Level", 5, 1), MMS_E_REFUSED);
    Vec idx{4};
    // The fast form, given the one-step address 4 instead of a name, refuses in the same way.
    EXPECT_EQ(f.checkPrmFast(&v, "A", idx.data(), 1, 1), MMS_E_REFUSED);
}

TEST_F(FieldValues, DirtyAreaRotation) {
    ASSERT_EQ(f.subscribe(0, 21, 1, false), MMS_OK);
    ASSERT_EQ(f.subscribe(0, 22, 3, false), MMS_OK);
    Base::T_SUBSCRIBE_LIST* one = nullptr;
    Base::T_SUBSCRIBE_LIST* three = nullptr;
    // Both pointers refer to the field's own records, so the indexes read below show each exchange
    // as it happens.
    ASSERT_EQ(f.searchedSubscribeInfo(&one, 21), MMS_OK);
    ASSERT_EQ(f.searchedSubscribeInfo(&three, 22), MMS_OK);
    // With a single area the next one is the same one, so both indexes stay at 0.
    EXPECT_EQ(f.exchangeSettingDirtyArea(21), MMS_OK);
    EXPECT_EQ(f.exchangeGettingDirtyArea(21), MMS_OK);
    EXPECT_EQ(one->settingIndex, 0u);
    EXPECT_EQ(one->gettingIndex, 0u);
    // An unknown subscriber is reported as MMS_E_NOMORE.
    EXPECT_EQ(f.exchangeSettingDirtyArea(99), MMS_E_NOMORE);
    EXPECT_EQ(f.exchangeGettingDirtyArea(99), MMS_E_NOMORE);
    // Writes land in the setting area; the reader sees them once its getting area follows.
    ASSERT_EQ(f.exchangeSettingDirtyArea(22), MMS_OK);
    // Subscriber 22 now writes to area 1 but still reads area 0. The change to 200 is therefore
    // invisible to it until the getting index moves to 1 as well.
    EXPECT_EQ(three->settingIndex, 1u);
    ASSERT_EQ(setLevel(f, "A", 200), MMS_S_CHANGED);
    EXPECT_FALSE(changedFor(f, "A", 22));
    ASSERT_EQ(f.exchangeGettingDirtyArea(22), MMS_OK);
    EXPECT_TRUE(changedFor(f, "A", 22));
    ASSERT_EQ(f.exchangeSettingDirtyArea(22), MMS_OK);
    // With three areas the setting index goes from 1 to 2 and then back to 0.
    ASSERT_EQ(f.exchangeSettingDirtyArea(22), MMS_OK);
    EXPECT_EQ(three->settingIndex, 0u);
}

TEST_F(FieldValues, ChangeIteration) {
    Vec idx{5, 0}, ch{1, 2}, from{1, 0xFFFFFFFFu};
    uint32 channels[5] = {}, fast[5] = {}, depth = 0;
    // The capacity is checked before the root.
    EXPECT_EQ(f.getChangedPrmChFast(channels, &depth, 1, "Nope", idx.data(), from.data(), 2, 0, 5),
              MMS_E_BADARG);
    // With all marks of subscriber 5 gone the search finds nothing, and the write that follows is
    // the only change left to find.
    ASSERT_EQ(f.clearDirtyFlag("A", 5), MMS_OK);
    EXPECT_EQ(f.getChangedPrmChFast(channels, &depth, 5, "A", idx.data(), from.data(), 2, 0, 5),
              MMS_E_NOMORE);
    ASSERT_EQ(f.setPrmFast(HVariant(-3), "A", idx.data(), ch.data(), 2, 4, 0, 0, 0, 0, nullptr, 0, nullptr),
              MMS_S_CHANGED);
    HVariant value;
    uint8 factor = 0;
    // This overload also returns the value and its factor, the 4 that was passed with the write.
    // Its 0 ahead of the subscriber number leaves the mark in place, so the next search finds the
    // same element again.
    ASSERT_EQ(
        f.getChangedPrmChFast(&value, &factor, channels, &depth, 5, "A", idx.data(), from.data(), 2, 0, 5),
        MMS_OK);
    EXPECT_EQ(depth, 2u);
    EXPECT_EQ(channels[0], 1u);
    EXPECT_EQ(channels[1], 2u);
    EXPECT_EQ(value.toInt32(), -3);
    EXPECT_EQ(factor, 4);
    EXPECT_EQ(f.getChangedPrmAddrFast(fast, channels, &depth, 5, "A", nullptr, nullptr, 0, 0, 5), MMS_OK);
    EXPECT_EQ(depth, 2u);
    EXPECT_EQ(fast[0], 5u);
    EXPECT_EQ(fast[1], 0u);
    char address[64] = {};
    // Passing 1 ahead of the subscriber number clears the mark that was found, which is why the
    // identical call below ends with MMS_E_NOMORE.
    EXPECT_EQ(
        f.getChangedPrmAddr(address, sizeof address, channels, &depth, 5, "A", "", 0, nullptr, 0, 1, 5, 1),
        MMS_OK);
    EXPECT_STREQ(address, "/TestRoot/Ch/Vol");
    EXPECT_EQ(
        f.getChangedPrmAddr(address, sizeof address, channels, &depth, 5, "A", "", 0, nullptr, 0, 1, 5, 1),
        MMS_E_NOMORE);
    // Starts at 1 so that the 0 below has to come from the call.
    uint8 changed = 1;
    EXPECT_EQ(f.isChanged(&changed, "A", "Ch/Vol", 6, ch.data(), 2, 0, 5), MMS_OK);
    EXPECT_EQ(changed, 0);
}

TEST_F(FieldValues, Copies) {
    Base::T_SUBSCRIBE_LIST* record = nullptr;
    ASSERT_EQ(f.searchedSubscribeInfo(&record, 5), MMS_OK);
    // A root cannot be copied onto itself, whether it is named twice or left null on both sides.
    EXPECT_EQ(f.copyRootWithin("A", "A", 0, 0, 5, 0, 0, 0), MMS_E_BADARG);
    EXPECT_EQ(f.copyRootWithin(nullptr, nullptr, 0, 0, 5, 0, 0, 0), MMS_E_BADARG);
    EXPECT_EQ(f.copyRootTo("A", nullptr, "B", 0, 0, 5, 0, 0, 0), MMS_E_BADARG);
    EXPECT_EQ(f.copyPrm("A", "B", 0, 0, 5, 0, 0, 0), MMS_E_MISSING);
    EXPECT_EQ(f.copyPrm("A", &f, "B", 0, 0, 5, 0, 0, 0), MMS_E_MISSING);
    EXPECT_EQ(f.copyPrm(nullptr, "A"), MMS_E_BADARG);
    // Clearing both roots first makes sure that the marks tested below come from the write to "A"
    // and from the copy.
    ASSERT_EQ(f.clearDirtyFlag("A", 5), MMS_OK);
    ASSERT_EQ(f.clearDirtyFlag("B", 5), MMS_OK);
    ASSERT_EQ(setLevel(f, "A", 555), MMS_S_CHANGED);
    t.calls.clear();
    // Mode 0x4 raises the source subscriber's marks in the destination; the source is cleared.
    EXPECT_EQ(f.copyRootWithin("A", "B", 0x4, 3, 5, 1, 0, 0), MMS_OK);
    EXPECT_EQ(getLevel(f, "B"), 555u);
    EXPECT_TRUE(changedFor(f, "B", 5));
    EXPECT_FALSE(changedFor(f, "A", 5));
    // Without clear-source the source keeps its marks.
    ASSERT_EQ(setLevel(f, "A", 600), MMS_S_CHANGED);
    // A null source stands for "A" here: "B" receives its 600.
    EXPECT_EQ(f.copyRootWithin(nullptr, "B", 0, 3, 5, 0, 0, 0), MMS_OK);
    EXPECT_EQ(getLevel(f, "B"), 600u);
    EXPECT_TRUE(changedFor(f, "A", 5));
    // Another tag table: refused by the destination root.
    Base g(nullptr, nullptr, nullptr, nullptr);
    ASSERT_EQ(g.startBuild(), MMS_OK);
    ASSERT_EQ(g.createRoot("R", "R", 2, 1, 0), MMS_OK);
    uint32 index = 0;
    // The root "R" has a single collection with one float parameter, so its table cannot match
    // that of the test roots.
    ASSERT_EQ(g.addCollection(&index, "R", "", 0, "C", 2), MMS_OK);
    ASSERT_EQ(g.addPrm(&index, "R", "C", 1, "P", 1, MMS_TYPE_FLOAT, nullptr, nullptr, nullptr, nullptr,
                       nullptr, nullptr, 0, 1, 0, nullptr, 0),
              MMS_OK);
    ASSERT_EQ(g.finishBuild(0), MMS_OK);
    EXPECT_EQ(f.copyRootTo("A", &g, "R", 0, 0, 5, 1, 0, 0), MMS_E_BADARG);
    EXPECT_EQ(f.copyRootTo("A", &g, "Nope", 0, 0, 5, 0, 0, 0), MMS_E_NOTFOUND);
    // Into another field of the same structure.
    Base h(nullptr, nullptr, nullptr, nullptr);
    ASSERT_EQ(MMS_test::buildTestRoots(h, {"A"}), MMS_E_NODEFAULT);
    // With a null destination name the copy goes to the other field's root "A", the only one it
    // has.
    EXPECT_EQ(f.copyRootTo("A", &h, nullptr, 0x1, 0, 5, 0, 0, 0), MMS_OK);
    EXPECT_EQ(getLevel(h, "A"), 600u);
    // The state of the destination counts too: f is ready, but h has a build open and the copy is
    // refused.
    ASSERT_EQ(h.startBuild(), MMS_OK);
    EXPECT_EQ(f.copyRootTo("A", &h, "A", 0, 0, 5, 0, 0, 0), MMS_E_STATE);
}

} // namespace
