/*
 * Checks the parameter store that threads use to share system settings. Rows of a static table are
 * registered as typed parameters with a range and a default, then read, written, clamped and
 * tracked through changed marks. Values travel between stores by overwrite, either from another
 * store or from a local list of pending changes. A store needs its mutex from initialize first,
 * then a good addParams or overwrite, before its values can be read. Failures are told apart by
 * exact result codes, so the order of the checks inside the store matters too.
 */
#include "tms_SystemInfo.h"

#include <gtest/gtest.h>

#include <string>

using namespace TMS;

namespace {

// Columns used here: name, element count, type, minimum, maximum and default, the numbers given as
// text. For a text parameter the maximum is a length, so Label keeps 8 characters. The tests rely
// on these defaults: Level 1, Mode 3 in both elements, Label "default-".
const SystemInfoNodeStruct kTable[] = {
    {"Level", 1, 0, SYSINFO_SIGNED, "-5", "5", "1"},
    {"Mode", 2, 0, SYSINFO_UNSIGNED, "0", "10", "0x3"},
    {"Label", 1, 0, SYSINFO_TEXT, "", "8", "default-text"},
    {"Level", 3, 0, SYSINFO_UNSIGNED, "0", "1", "0"},  // same name again: skipped
};

// The mutex is declared first so that it is built before the store that is initialised with it and
// destroyed after it.
struct Info {
    TMSMutex mutex{"si"};
    SystemInfo info;
    Info() { info.initialize(mutex); }
};

}  // namespace

TEST(SystemInfoParamAttr, SetConvertsByType) {
    SystemInfoParamAttr a;
    // The default "0x3" is read as hexadecimal, giving 3.
    EXPECT_EQ(a.set(kTable[1]), 0u);
    EXPECT_EQ(a.defaultValue.getType(), (int)HVariant::UINT);
    EXPECT_EQ(a.defaultValue.toUInt32(), 3u);
    // "default-text" has 12 characters and is cut to the maximum of 8 when the attribute is set,
    // before any value is stored.
    EXPECT_EQ(a.set(kTable[2]), 0u);
    EXPECT_EQ(a.maximum.toUInt32(), 8u);
    EXPECT_STREQ(a.defaultValue.toString(), "default-");
    EXPECT_EQ(a.minimum.toInt32(), 0);

    SystemInfoNodeStruct none = kTable[0];
    none.type = 0;
    EXPECT_EQ(a.set(none), 0x80000002u);
    EXPECT_STREQ(a.name, "Label");  // type 0 sets nothing
    none.type = 4;
    EXPECT_EQ(a.set(none), 0x80000002u);
    EXPECT_EQ(a.name, nullptr);  // another type clears
}

TEST(SystemInfo, RegistrationKeepsTheFirstOfAName) {
    Info s;
    EXPECT_FALSE(s.info.isValid());
    HVariant v;
    EXPECT_EQ(s.info.getParam(v, "Level", 0), 0x80000000u);
    ASSERT_EQ(s.info.addParams(kTable, 4), 0u);
    EXPECT_TRUE(s.info.isValid());
    // Counts names, not elements: four rows with one repeated name give 3, although Mode alone has
    // two elements.
    EXPECT_EQ(s.info.paramCount(), 3u);
    SystemInfoParamAttr attr;
    EXPECT_EQ(s.info.getParamAttr(attr, "Level"), 0u);
    // The skipped fourth row is unsigned, so a signed type shows that the first row was kept.
    EXPECT_EQ(attr.type, SYSINFO_SIGNED);
    EXPECT_EQ(s.info.getParam(v, "Mode", 1), 0u);
    EXPECT_EQ(v.toUInt32(), 3u);

    EXPECT_EQ(s.info.addParams(nullptr, 1), 0x80000002u);
    EXPECT_EQ(s.info.addParams(kTable, 0), 0x80000002u);
    SystemInfoNodeStruct bad[] = {{"New", 1, 0, SYSINFO_SIGNED, "0", "1", "0"}, {"Bad", 1, 0, 9, "", "", ""}};
    EXPECT_EQ(s.info.addParams(bad, 2), 0x80000002u);
    EXPECT_EQ(s.info.paramCount(), 4u);  // the row before the bad one stays
    // An element count of 0 ends as a storage failure, with another code than the bad type above
    // and a harsher effect.
    SystemInfoNodeStruct empty[] = {{"Empty", 0, 0, SYSINFO_SIGNED, "0", "1", "0"}};
    EXPECT_EQ(s.info.addParams(empty, 1), 0x80000004u);
    EXPECT_FALSE(s.info.isValid());  // a storage failure releases the whole copy
    EXPECT_EQ(s.info.paramCount(), 0u);
}

TEST(SystemInfo, TypeRule) {
    struct Case {
        const char* what;
        const char* name;
        uint32 index;
        HVariant value;
        uint32 result;
        // Left invalid when there is nothing to read back; the loop then checks the result code
        // alone.
        HVariant stored;
    };
    // Every case starts from a new store, so a refused write must read back the default.
    // 0xFFFFFFFF is taken as -1, which lies within -5 to 5; clamped as an unsigned number it would
    // have become 5.
    const Case cases[] = {
        {"unsigned clamped high", "Mode", 0, HVariant(12u), 0, HVariant(10u)},
        {"unsigned from signed", "Mode", 1, HVariant(4), 0, HVariant(4u)},
        {"unsigned text refused", "Mode", 0, HVariant("7", 10), 0x80000002u, HVariant(3u)},
        {"signed clamped low", "Level", 0, HVariant(-9), 0, HVariant(-5)},
        {"signed reads unsigned as signed", "Level", 0, HVariant(0xFFFFFFFFu), 0, HVariant(-1)},
        {"signed float refused", "Level", 0, HVariant(1.0f), 0x80000002u, HVariant(1)},
        {"text cut to maximum", "Label", 0, HVariant("twelve chars", 100), 0, HVariant("twelve c", 100)},
        {"text number refused", "Label", 0, HVariant(1), 0x80000002u, HVariant("default-", 100)},
        {"missing index", "Mode", 2, HVariant(1u), 0x80000009u, HVariant()},
        {"missing name", "Nope", 0, HVariant(1u), 0x80000009u, HVariant()},
        {"null name", nullptr, 0, HVariant(1u), 0x80000002u, HVariant()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Info s;
        ASSERT_EQ(s.info.addParams(kTable, 3), 0u);
        // Removes any marks left by registration, so the check below sees just what setParam did.
        s.info.clearDirty();
        EXPECT_EQ(s.info.setParam(c.name, c.index, c.value), c.result);
        if (!c.stored.isValid()) continue;
        HVariant v;
        EXPECT_EQ(s.info.getParam(v, c.name, c.index), 0u);
        EXPECT_TRUE(v == c.stored) << v.toStdString() << " " << v.toInt32();
        // A refused value must not mark the parameter. Passing true clears the mark while reading
        // it, which the next line confirms.
        EXPECT_EQ(s.info.isChanged(c.name, c.index, true), c.result == 0);
        EXPECT_FALSE(s.info.isChanged(c.name, c.index, false));  // cleared
    }
}

TEST(SystemInfo, ChangedFlags) {
    Info s;
    EXPECT_FALSE(s.info.isChanged("Mode", 0, false));  // not valid
    ASSERT_EQ(s.info.addParams(kTable, 3), 0u);
    EXPECT_TRUE(s.info.isChanged("Nope", 0, false));  // missing reads as changed
    EXPECT_TRUE(s.info.isChanged("Mode", 5, false));
    EXPECT_FALSE(s.info.isChanged(nullptr, 0, false));
    EXPECT_EQ(s.info.setParam("Mode", 0, HVariant(3u)), 0u);  // equal value still marks
    HVariant v;
    // This overload also hands out the value. With false the mark survives the reading, so
    // clearDirty below has something to clear.
    EXPECT_TRUE(s.info.isChanged(v, "Mode", 0, false));
    EXPECT_EQ(v.toUInt32(), 3u);
    EXPECT_EQ(s.info.setParam("Level", 0, "text"), 0x80000002u);
    EXPECT_EQ(s.info.clearDirty("Mode"), 0u);
    EXPECT_FALSE(s.info.isChanged("Mode", 0, false));
}

TEST(SystemInfo, SetParamArray) {
    Info s;
    ASSERT_EQ(s.info.addParams(kTable, 3), 0u);
    const HVariant values[] = {HVariant(1u), HVariant(20u), HVariant(5u)};
    EXPECT_EQ(s.info.setParamArray("Mode", 0, values, 0), 0x80000009u);
    // In 32 bits, 0xFFFFFFFF + 2 is 1, which would pass a plain comparison with the element count
    // of 2.
    EXPECT_EQ(s.info.setParamArray("Mode", 0xFFFFFFFFu, values, 2), 0x80000009u);  // wraps
    EXPECT_EQ(s.info.setParamArray("Mode", 5, values, 2), 0x80000009u);           // none in range
    EXPECT_EQ(s.info.setParamArray("Mode", 0, nullptr, 2), 0x80000002u);
    // Mode has two elements: 1 goes to index 0, 20 is clamped to 10 at index 1, and 5 has no
    // place. A partly fitting range still succeeds.
    EXPECT_EQ(s.info.setParamArray("Mode", 0, values, 3), 0u);  // third index skipped
    HVariant v;
    s.info.getParam(v, "Mode", 1);
    EXPECT_EQ(v.toUInt32(), 10u);

    HVariantArray array(HVariant::UINT, 4, 2);
    (void)array.setValue(0, HVariant(7u));
    (void)array.setValue(1, HVariant(8u));
    EXPECT_EQ(s.info.setParamArray("Mode", 0, array), 0u);
    s.info.getParam(v, "Mode", 1);
    EXPECT_EQ(v.toUInt32(), 8u);
}

TEST(SystemInfo, MergeSkipsMismatchedParametersAndStaysInvalid) {
    Info root, child;
    ASSERT_EQ(root.info.addParams(kTable, 3), 0u);
    SystemInfoNodeStruct other[] = {{"Mode", 3, 0, SYSINFO_UNSIGNED, "0", "10", "0"}};  // another count
    ASSERT_EQ(child.info.addParams(other, 1), 0u);
    EXPECT_EQ(child.info.overwrite(root.info), 0x80000002u);
    EXPECT_FALSE(child.info.isValid());
    // Mode was there already and is left out of the merge; Level and Label are added, making 3.
    EXPECT_EQ(child.info.paramCount(), 3u);  // the others were still merged
    HVariant v;
    EXPECT_EQ(child.info.getParam(v, "Level", 0), 0x80000000u);  // not valid until a good merge

    Info fresh;
    EXPECT_EQ(fresh.info.overwrite(root.info), 0u);
    EXPECT_TRUE(fresh.info.isValid());
    EXPECT_TRUE(fresh.info.isChanged("Label", 0, true));  // arrived marked
    // A store cannot be merged into itself, and a source that is not valid is refused with a code
    // of its own.
    EXPECT_EQ(fresh.info.overwrite(fresh.info), 0x80000002u);
    Info invalid;
    EXPECT_EQ(fresh.info.overwrite(invalid.info), 0x80000003u);

    // Only differing values are copied and marked.
    fresh.info.clearDirty();
    root.info.setParam("Mode", 1, HVariant(9u));
    // Writing an equal value marks it in the root, yet the merge compares values: index 0 is 3 on
    // both sides and stays unmarked, while index 1 changes from 3 to 9.
    root.info.setParam("Mode", 0, HVariant(3u));  // equal to what the copy holds
    EXPECT_EQ(fresh.info.overwrite(root.info), 0u);
    EXPECT_FALSE(fresh.info.isChanged("Mode", 0, false));
    EXPECT_TRUE(fresh.info.isChanged("Mode", 1, false));
}

TEST(SystemInfo, LocalChangesApplyAsTheyAre) {
    SystemInfoLocalData local;
    static const char mode[] = "Mode";
    // A separate array gives the same text at another address, so the entry can be matched only by
    // comparing characters.
    char modeCopy[] = "Mode";
    EXPECT_EQ(local.setParam(mode, 1, HVariant(50u)), 0u);
    EXPECT_EQ(local.setParam(modeCopy, 1, HVariant(60u)), 0u);  // same name text and index
    EXPECT_EQ(local.setParam("Nope", 0, HVariant(1u)), 0u);
    EXPECT_EQ(local.setParam(nullptr, 0, HVariant(1u)), 0x80000002u);
    // Three calls succeeded, but the second replaced the first: Mode at index 1 and Nope remain.
    EXPECT_EQ(local.getParamNum(), 2u);
    HVariant v;
    EXPECT_EQ(local.getParam(v, "Mode", 1), 0u);
    EXPECT_EQ(v.toUInt32(), 60u);
    EXPECT_EQ(local.getParam(v, "Mode", 0), 0x80000009u);
    EXPECT_EQ(local.getParam(5), nullptr);

    Info s;
    ASSERT_EQ(s.info.addParams(kTable, 3), 0u);
    s.info.clearDirty();
    // The error reports the dropped name without undoing the rest: Mode is still applied, and
    // keeps 60 although its maximum is 10.
    EXPECT_EQ(s.info.overwrite(local), 0x80000002u);  // "Nope" is dropped
    EXPECT_EQ(s.info.getParam(v, "Mode", 1), 0u);
    EXPECT_EQ(v.toUInt32(), 60u);  // no clamping here
    EXPECT_TRUE(s.info.isChanged("Mode", 1, false));

    const HVariant values[] = {HVariant(1u), HVariant(2u)};
    // Unlike the store, which answers 0x80000009 to a wrapping range, the local list reports
    // success and adds nothing.
    EXPECT_EQ(local.setParamArray("Arr", 0xFFFFFFFFu, values, 2), 0u);  // wraps: no effect
    EXPECT_EQ(local.getParamNum(), 2u);
    EXPECT_EQ(local.clear(), 0u);
    EXPECT_EQ(local.getParamNum(), 0u);
}

TEST(SystemInfo, WithoutMutex) {
    SystemInfo s;
    HVariant v;
    // Without initialize there is no mutex to lock, so even a good row is refused.
    EXPECT_EQ(s.addParams(kTable, 1), 0x80000004u);
    EXPECT_EQ(s.release(), 0x80000004u);
    EXPECT_EQ(s.getParam(v, "Mode", 0), 0x80000000u);  // not valid comes first
    SystemInfoLocalData local;
    EXPECT_EQ(s.overwrite(local), 0x80000004u);
}
