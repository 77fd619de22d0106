// Facades: the forwarding rules over a recording field, the link framework's first refusal, the
// element-by-element array write, the alternate field on a real field, and the field wrapper.
#include "devctrl_Facade.h"
#include "devctrl_IFieldWrapper.h"
#include "devctrl_ILinkFramework.h"
#include "hlib_HVariant.h"
#include "hlib_HVariantArray.h"
#include "mms_Field.h"
#include "mms_Result.h"
#include "mms_TestField.h"
#include "mms_TestMutex.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <vector>

using DeviceControl::IFacade;
using DeviceControl::IFieldWrapper;
using DeviceControl::ReadonlyFacade;
using DeviceControl::ReadwriteFacade;
using MMS::MMS_E_BADARG;
using MMS::MMS_E_FAIL;
using MMS::MMS_E_STATE;
using MMS::MMS_E_UNSUPPORTED;

namespace {

// Subscriber id given to the facades over the recording field, and the id the real field is read
// with further down. It differs from the other arguments used, so its place in a recorded list
// shows where the facade inserted it.
constexpr uint32 kSub = 0x77;

// A field that records the operations the table uses with their integer arguments; everything
// else is the wrapper's "not offered". Descriptor names are "Desc".
class RecordingField : public IFieldWrapper {
public:
    // One operation as the field received it. Integers and flags are widened to 64 bits, so true
    // appears as 1; pointer arguments are left out, because their values mean nothing to a
    // comparison.
    struct Call {
        std::string name;
        std::vector<uint64_t> args;
    };
    // Filled in call order. Tests clear it between phases so that index 0 is again the first
    // operation of the phase being checked.
    std::vector<Call> calls;
    // Given back by record for every logged operation unless setAnswers overrides it. Tests set it
    // to a non-zero value to see whether the facade passes the field's answer on unchanged.
    uint32 answer = 0;
    // A failing code here makes cnvStrToFastAddr refuse the string address; any other value lets
    // the conversion succeed, and the value itself is not returned.
    uint32 convertAnswer = 0;
    // Answers of successive setPrmFast calls, when given.
    std::vector<uint32> setAnswers;

    // Shared by the overrides that log. They list their integers in the order of the field's own
    // parameters, so an expected list reads like the field's signature with the pointers removed.
    uint32 record(char const* name, std::vector<uint64_t> args) {
        calls.push_back({name, std::move(args)});
        return answer;
    }

    uint32 getRootAdditionFlag(char const*, uint32 sub, uint8 clear) override {
        return record("getRootAdditionFlag", {sub, clear});
    }
    // The subscriber id comes second here, between the mask and the count, unlike the operations
    // where it comes last.
    uint32 subscribe(uint32 mask, uint32 sub, uint32 count, bool raise) override {
        return record("subscribe", {mask, sub, count, raise});
    }
    uint32 unsubscribe(uint32 sub) override { return record("unsubscribe", {sub}); }
    uint32 exchangeSettingDirtyArea(uint32 sub) override { return record("exchangeSettingDirtyArea", {sub}); }
    uint32 isChangedFast(uint8*, char const*, uint32 const*, uint32 const*, uint32 depth, uint8 clear,
                         uint32 sub) override {
        return record("isChangedFast", {depth, clear, sub});
    }
    uint32 getPrmArrayFast(HVariantArray*, uint8*, uint32 count, char const*, uint32 const*, uint32 const*,
                           uint32 const*, uint32 depth, uint8 clear, uint32 sub) override {
        return record("getPrmArrayFast", {count, depth, clear, sub});
    }
    uint32 getChangedPrmAddr(char*, uint32 size, uint32*, uint32*, uint32 capacity, char const*, char const*,
                             uint32 length, uint32 const*, uint32 count, uint8 clear, uint32 sub,
                             uint8 withRoot) override {
        return record("getChangedPrmAddr", {size, capacity, length, count, clear, sub, withRoot});
    }
    uint32 getImportedCollectionAddr(char*, uint32 size, uint32*, uint32*, uint32 capacity, char const*,
                                     char const*, uint32 length, uint32 const*, uint32 count, uint8 clear,
                                     uint32 sub, uint8 withRoot) override {
        return record("getImportedCollectionAddr", {size, capacity, length, count, clear, sub, withRoot});
    }
    uint32 exportDataFast(void*, uint32*, uint32 size, char const*, uint32 const*, uint32 const*,
                          uint32 depth, uint8 whole, uint8 clearDirty, uint8 order, uint32 sub,
                          uint8 clearImport, uint8*) override {
        return record("exportDataFast", {size, depth, whole, clearDirty, order, sub, clearImport});
    }
    uint32 exportArrayFast(void*, uint32*, uint32 size, char const*, uint32 const*, uint32 const*,
                           uint32 const*, uint32 depth, uint8 ranges, uint8 clearDirty, uint8 order,
                           uint32 sub, uint8 clearImport, uint8*, uint32 factors) override {
        return record("exportArrayFast", {size, depth, ranges, clearDirty, order, sub, clearImport, factors});
    }
    uint32 setPrmFast(HVariant const& value, char const*, uint32 const*, uint32 const* channels, uint32 depth,
                      uint8 factor, uint8 notify, uint16 check, uint8 option, uint32 setter,
                      MMS::ISetChecker const*, uint32 mode, MMS::ExternalSetArg const*) override {
        // Read before record appends the entry, so this is the position of the present call. It
        // counts every logged operation, not just writes: setAnswers lines up with the writes as
        // long as nothing else was logged before them.
        size_t const index = calls.size();
        // The first channel is read only when there is at least one level, because a write of
        // depth 0 may come with a null or empty channel list. With depth 0 a plain 0 is logged in
        // its place.
        uint32 const rc = record("setPrmFast", {uint64_t(value.toInt32()), depth > 0 ? channels[0] : 0, depth,
                                                factor, notify, check, option, setter, mode});
        // With setAnswers {0x100, 0x80000006} the first call gives 0x100, the second 0x80000006,
        // and a third falls back to answer. An empty list therefore leaves answer in charge
        // throughout.
        return index < setAnswers.size() ? setAnswers[index] : rc;
    }
    uint32 importDataFast(void*, uint32 size, void const*, uint32, char const*, uint32 const*, uint32 const*,
                          uint32 depth, uint8 factor, uint8 notify, uint8 option, uint32 setter,
                          MMS::ISetChecker const*, uint32 mode, MMS::ExternalSetArg const*) override {
        return record("importDataFast", {size, depth, factor, notify, option, setter, mode});
    }
    uint32 setDefaultPrms(char const*, uint8 reset, uint8 notify, uint32 setter) override {
        return record("setDefaultPrms", {reset, notify, setter});
    }
    uint32 cnvFastToStrAddr(char*, uint32 size, char const*, uint32 const*, uint32 depth,
                            uint8 withRoot) override {
        return record("cnvFastToStrAddr", {size, depth, withRoot});
    }
    uint32 getStrAddrSize(uint32*, char const*, uint32 const*, uint32 depth, uint8 withRoot) override {
        return record("getStrAddrSize", {depth, withRoot});
    }
    uint32 getPrmTypeFast(uint32*, char const*, uint32 const*, uint32 depth) override {
        return record("getPrmTypeFast", {depth});
    }
    uint32 getDepth(uint32*, char const*) override { return record("getDepth", {}); }
    uint32 getPrmFast(HVariant* value, uint8*, char const*, uint32 const*, uint32 const*, uint32 depth,
                      uint8 clear, uint32 sub) override {
        // The value -5 marks a result that came from the field; the fake framework delivers 42. It
        // is written even when answer is a failure code.
        if (value != nullptr) {
            *value = HVariant(int32(-5));
        }
        return record("getPrmFast", {depth, clear, sub});
    }
    uint32 getPrm(HVariant*, uint8*, char const*, char const*, uint32 length, uint32 const*, uint32 count,
                  uint8 clear, uint32 sub) override {
        return record("getPrm", {length, count, clear, sub});
    }
    uint32 getPrmMinFast(HVariant*, char const*, uint32 const*, uint32 depth) override {
        return record("getPrmMinFast", {depth});
    }
    uint32 setPrmAndFactorArrayFast(HVariantArray const&, char const*, uint32 const*, uint32 const*,
                                    uint32 const*, uint32 depth, uint8 const*, uint8 repeat, uint8 single,
                                    uint8, uint16, uint8, uint32 setter, MMS::ISetChecker const*, uint32,
                                    uint32, MMS::ExternalSetArg const*) override {
        // Just four of the integers are kept. The check, option, mode and remaining flags are
        // unnamed parameters, so a test cannot see what the facade passed for them.
        return record("setPrmAndFactorArrayFast", {depth, repeat, single, setter});
    }
    // Deliberately absent from calls: a test that counts operations sees what followed the
    // conversion, not the conversion itself. The string is ignored, and each successful call
    // yields the same address, item 4 at depth 1.
    uint32 cnvStrToFastAddr(uint32* fast, uint32* depth, uint32, char const*, char const*, uint32) override {
        // On a refusal neither the address nor the depth is written, so a caller that used them
        // regardless would work with its own initial values.
        if (MMS::mmsFailed(convertAnswer)) {
            return convertAnswer;
        }
        fast[0] = 4;
        *depth = 1;
        return 0;
    }
    // Also not logged. The name reappears in the text the fake framework records, which shows that
    // the facade asked the field for it; the buffer must hold five bytes with the terminator.
    uint32 getDescName(char* out, char const*) override {
        std::strcpy(out, "Desc");
        return 0;
    }
};

// One forwarding rule: a call on the facade, the field operation it must turn into, and the
// integers that operation must arrive with.
struct Row {
    char const* what;
    std::function<uint32(IFacade&)> call;
    char const* fieldOperation;
    std::vector<uint64_t> args;
};

// The rows state the expected argument lists literally, so a swapped or missing argument shows up
// as a differing list. For instance isChangedFast called with depth 2 and clear 1 has to reach the
// field as {2, 1, 0x77}.
TEST(FacadeForwarding, EachRuleAddsTheSubscriberIdAndFlagsWhereTheFieldWantsThem) {
    uint8 u8 = 0;
    uint32 u32 = 0;
    // Two levels are meaningful, matching the depth of 2 that the rows pass; the rest are zero.
    uint32 const fast[5] = {1, 2};
    uint32 const ch[5] = {};
    char text[32];
    uint8 buffer[16];
    // Appears as the leading 3 in the arguments expected of setPrmFast, followed by 0 for the
    // first channel.
    HVariant v(int32(3));
    HVariantArray array(HVariant::SINT, 4, 2);
    std::vector<Row> const rows = {
        {"root addition flag",
         [&](IFacade& f) { return f.getRootAdditionFlag("A", 1); },
         "getRootAdditionFlag",
         {kSub, 1}},
        {"subscribe",
         [&](IFacade& f) { return f.subscribe(0x30, 2, true); },
         "subscribe",
         {0x30, kSub, 2, 1}},
        {"unsubscribe", [&](IFacade& f) { return f.unsubscribe(); }, "unsubscribe", {kSub}},
        {"dirty area",
         [&](IFacade& f) { return f.exchangeSettingDirtyArea(); },
         "exchangeSettingDirtyArea",
         {kSub}},
        {"id last: isChangedFast",
         [&](IFacade& f) { return f.isChangedFast(&u8, "A", fast, ch, 2, 1); },
         "isChangedFast",
         {2, 1, kSub}},
        {"id last: getPrmArrayFast",
         [&](IFacade& f) { return f.getPrmArrayFast(nullptr, nullptr, 9, "A", fast, ch, ch, 2, 0); },
         "getPrmArrayFast",
         {9, 2, 0, kSub}},
        {"id then flag 0: getChangedPrmAddr",
         [&](IFacade& f) {
             // The caller gives size 32, capacity 5, length 1, count 5 and clear 1. The facade
             // adds its id and a closing 0, the field's withRoot flag, which makes {32, 5, 1, 5,
             // 1, 0x77, 0}.
             return f.getChangedPrmAddr(text, 32, nullptr, nullptr, 5, "A", "x", 1, ch, 5, 1);
         },
         "getChangedPrmAddr",
         {32, 5, 1, 5, 1, kSub, 0}},
        {"id then flag 0: getImportedCollectionAddr",
         [&](IFacade& f) {
             // Same shape as the row above but with clear 0, so the two operations cannot be
             // exchanged without a difference in both name and arguments.
             return f.getImportedCollectionAddr(text, 32, nullptr, nullptr, 5, "A", "x", 1, ch, 5, 0);
         },
         "getImportedCollectionAddr",
         {32, 5, 1, 5, 0, kSub, 0}},
        {"export: id after the byte order",
         [&](IFacade& f) {
             // After the size come depth 2, whole 1, clearDirty 1 and order 2. The id is inserted
             // there, ahead of clearImport 1, rather than at the end.
             return f.exportDataFast(buffer, &u32, 16, "A", fast, ch, 2, 1, 1, 2, 1, nullptr);
         },
         "exportDataFast",
         {16, 2, 1, 1, 2, kSub, 1}},
        {"array export keeps the factor count",
         [&](IFacade& f) {
             // clearDirty is 0 here while its neighbours are 1 and 2, which exposes a shift by one
             // place. The 3 at the end is the factor count, and it must stay behind the id and
             // clearImport.
             return f.exportArrayFast(buffer, &u32, 16, "A", fast, ch, ch, 2, 1, 0, 2, 1, buffer, 3);
         },
         "exportArrayFast",
         {16, 2, 1, 0, 2, kSub, 1, 3}},
        {"write: id before the checker",
         [&](IFacade& f) { return f.setPrmFast(v, "A", fast, ch, 2, 9, 1, 4, 2, nullptr, 6); },
         "setPrmFast",
         {3, 0, 2, 9, 1, 4, 2, kSub, 6}},
        {"import: id before the checker",
         [&](IFacade& f) {
             // Depth 2, factor 9, notify 1 and option 2 keep their order, then comes the id, then
             // mode 6. The checker between the last two is a pointer and so is not in the list.
             return f.importDataFast(buffer, 16, nullptr, 0, "A", fast, ch, 2, 9, 1, 2, nullptr, 6);
         },
         "importDataFast",
         {16, 2, 9, 1, 2, kSub, 6}},
        {"defaults: id last",
         [&](IFacade& f) { return f.setDefaultPrms("A", 1, 1); },
         "setDefaultPrms",
         {1, 1, kSub}},
        {"flag 0: cnvFastToStrAddr",
         [&](IFacade& f) { return f.cnvFastToStrAddr(text, 32, "A", fast, 2); },
         "cnvFastToStrAddr",
         {32, 2, 0}},
        {"flag 0: getStrAddrSize",
         [&](IFacade& f) { return f.getStrAddrSize(&u32, "A", fast, 2); },
         "getStrAddrSize",
         {2, 0}},
        {"nothing added: getPrmTypeFast",
         [&](IFacade& f) { return f.getPrmTypeFast(&u32, "A", fast, 2); },
         "getPrmTypeFast",
         {2}},
        {"nothing added: getDepth", [&](IFacade& f) { return f.getDepth(&u32, "A"); }, "getDepth", {}},
    };
    // A new field and facade for each row keep the logs apart, so exactly one entry is expected
    // every time. A facade that asked the field twice would fail on the count.
    for (Row const& row : rows) {
        SCOPED_TRACE(row.what);
        RecordingField field;
        // Not zero, so a facade that replaced the field's answer by a plain success would be
        // noticed.
        field.answer = 0x100;
        ReadwriteFacade facade(&field, kSub);
        EXPECT_EQ(row.call(facade), 0x100u);
        // Has to stop the test when it fails, since the next lines index the first entry.
        ASSERT_EQ(field.calls.size(), 1u);
        EXPECT_EQ(field.calls[0].name, row.fieldOperation);
        EXPECT_EQ(field.calls[0].args, row.args);

        // The same call on a facade without a field must end in MMS_E_STATE before any field
        // pointer is used. Every row is checked this way, so a new forwarding rule gets its null
        // case by being added to the table.
        ReadwriteFacade empty(nullptr, kSub);
        EXPECT_EQ(row.call(empty), MMS_E_STATE);
    }
}

TEST(FacadeForwarding, SubscriptionFlagFollowsTheFieldsAnswers) {
    RecordingField field;
    {
        // The inner block ends the facade's life while the field still exists, so that the
        // unsubscription done by its destructor can be observed afterwards.
        ReadonlyFacade facade(&field, kSub);
        // A refused subscription must leave the flag false; otherwise the destructor would later
        // give up an id the facade never obtained.
        field.answer = 0x80000008u;
        EXPECT_EQ(facade.subscribe(0, 1, false), 0x80000008u);
        EXPECT_FALSE(facade.isSubscribed());
        field.answer = 0;
        EXPECT_EQ(facade.subscribe(0, 1, false), 0u);
        EXPECT_TRUE(facade.isSubscribed());
        // Drops the two subscribe entries, leaving the log free for whatever the destructor does.
        field.calls.clear();
    }
    // Destroying a subscribed facade unsubscribes its id.
    ASSERT_EQ(field.calls.size(), 1u);
    EXPECT_EQ(field.calls[0].name, "unsubscribe");
    EXPECT_EQ(field.calls[0].args, std::vector<uint64_t>{kSub});
}

// Covers two reasons for a refusal: no field at all gives null pointers or MMS_E_STATE, while a
// read-only facade with a field answers its write operations with MMS_E_UNSUPPORTED.
TEST(FacadeForwarding, NoFieldAndReadOnlyWrites) {
    ReadonlyFacade none;
    EXPECT_EQ(none.getEventTrigger(), nullptr);
    EXPECT_EQ(none.getMutex(), nullptr);
    uint32 n = 0;
    EXPECT_EQ(none.getRootNum(&n), MMS_E_STATE);

    RecordingField field;
    // A field is present here, so the refusals below stem from the kind of facade and not from a
    // missing field.
    ReadonlyFacade readonly(&field, kSub);
    HVariant v(int32(1));
    HVariantArray array(HVariant::SINT, 4, 1);
    uint32 const fast[5] = {4};
    uint32 const ch[5] = {};
    uint8 factor = 0;
    uint8 blob[8] = {};
    EXPECT_EQ(readonly.setPrm(v, "A", "Level", 5, ch, 5, 0, 0, 0, 0, nullptr, 0), MMS_E_UNSUPPORTED);
    EXPECT_EQ(readonly.setPrmFast(v, "A", fast, ch, 1, 0, 0, 0, 0, nullptr, 0), MMS_E_UNSUPPORTED);
    EXPECT_EQ(
        readonly.setPrmAndFactorArrayFast(array, "A", fast, ch, ch, 1, &factor, 0, 0, 0, 0, 0, nullptr, 0, 0),
        MMS_E_UNSUPPORTED);
    EXPECT_EQ(readonly.importDataFast(blob, 8, nullptr, 0, "A", fast, ch, 1, 0, 0, 0, nullptr, 0),
              MMS_E_UNSUPPORTED);
    EXPECT_EQ(readonly.setDumpFast(blob, 8, nullptr, 0, 0, 0, 0, nullptr, 0), MMS_E_UNSUPPORTED);
    EXPECT_EQ(readonly.setDefaultPrms("A", 0, 0), MMS_E_UNSUPPORTED);
    // Had the fast write, the array write, the import or the defaults been forwarded, they would
    // be logged, since the recording field overrides those four.
    EXPECT_TRUE(field.calls.empty());
}

// ---- link framework

class FakeFramework : public ParameterProc::ILinkFramework {
public:
    // The same code for every linked operation. As the tests below show, 4 or a negative value
    // hands the operation on to the field, while 0 and 1 mean the framework has dealt with it.
    int answer = 0;
    // Asked for array writes: non-zero makes the facade split the array into elements, 0 sends it
    // to the field in one piece.
    int linked = 1;
    // One element as the framework was offered it. The channels are copied out of the caller's
    // buffer, so entries stay distinct even if that buffer is reused for the next element.
    struct Set {
        int32 value;
        std::vector<uint32> channels;
        uint8 factor;
    };
    // Counts offers, not successes: an element is entered before the answer is given, so those
    // handed on to the field are included.
    std::vector<Set> sets;
    std::vector<std::string> calls;

    int reserved0() override { return 0; }
    int reserved1() override { return 0; }
    int setLinkedValue(HVariant const& value, char const* unit, char const* desc, char const*, uint32 const*,
                       uint32 const* channels, uint32 depth, uint8 factor, uint8, uint16, uint8, uint32,
                       MMS::ISetChecker const*, uint32, MMS::ExternalSetArg const*) override {
        calls.push_back(std::string("set ") + unit + " " + desc);
        // The length of the copied address equals the depth, and with depth 0 the range is empty
        // and the pointer is not read.
        sets.push_back({value.toInt32(), std::vector<uint32>(channels, channels + depth), factor});
        return answer;
    }
    // Delivers 42 whatever the answer is. When the answer sends the read on to the field, the
    // field's -5 has to overwrite it.
    int getLinkedValue(HVariant* out, uint8*, char const* unit, char const* desc, char const*, uint32 const*,
                       uint32 const*, uint32, uint8, uint32) override {
        calls.push_back(std::string("get ") + unit + " " + desc);
        *out = HVariant(int32(42));
        return answer;
    }
    int getLinkedMin(HVariant*, char const*, char const*, char const*, uint32 const*, uint32) override {
        calls.push_back("min");
        return answer;
    }
    int getLinkedMax(HVariant*, char const*, char const*, char const*, uint32 const*, uint32) override {
        calls.push_back("max");
        return answer;
    }
    // Leaves no trace in calls, so this query does not disturb the entries a test compares.
    int isLinkedParameter(char const*, char const*, char const*, uint32 const*, uint32) override {
        return linked;
    }
};

// Runs a read, a write and a minimum query against four framework answers. An answer of 1 still
// reaches the caller as 0, just as an answer of 0 does.
TEST(FacadeLink, FrameworkAnswerDecidesWhetherTheFieldIsAsked) {
    struct Case {
        int answer;
        bool fieldAsked;
    };
    for (Case c : {Case{4, true}, Case{-1, true}, Case{0, false}, Case{1, false}}) {
        SCOPED_TRACE(c.answer);
        RecordingField field;
        FakeFramework framework;
        framework.answer = c.answer;
        ReadwriteFacade facade(&field, kSub, &framework, "Unit", 4);
        HVariant value;
        uint32 const fast[5] = {4};
        uint32 const ch[5] = {};
        EXPECT_EQ(facade.getPrmFast(&value, nullptr, "A", fast, ch, 1, 0), 0u);
        EXPECT_EQ(facade.setPrmFast(HVariant(int32(1)), "A", fast, ch, 1, 0, 0, 0, 0, nullptr, 0), 0u);
        EXPECT_EQ(facade.getPrmMinFast(&value, "A", fast, 1), 0u);
        // All three operations follow the same rule, so the field sees either three calls or none.
        EXPECT_EQ(field.calls.size(), c.fieldAsked ? 3u : 0u);
        // Tells who delivered the value last: 42 is the framework's, -5 the field's. For the
        // answers 4 and -1 the framework wrote its 42 first and the field replaced it.
        EXPECT_EQ(value.toInt32(), c.fieldAsked ? -5 : 42);
        ASSERT_GE(framework.calls.size(), 2u);
        // The unit name comes from the facade's constructor and the second word from the field's
        // getDescName, so the framework receives both names instead of just the root name.
        EXPECT_EQ(framework.calls[0], "get Unit Desc");
    }
}

TEST(FacadeLink, UnconvertibleStringAddressGoesToTheFieldsStringForm) {
    RecordingField field;
    // A failing conversion leaves the facade without a numeric address, and the framework
    // interface takes no string address, so the field's getPrm is the remaining route.
    field.convertAnswer = 0x80000006u;
    FakeFramework framework;
    ReadwriteFacade facade(&field, kSub, &framework);
    HVariant value;
    uint32 const ch[5] = {};
    EXPECT_EQ(facade.getPrm(&value, nullptr, "A", "No/Such", 7, ch, 5, 1), 0u);
    ASSERT_EQ(field.calls.size(), 1u);
    EXPECT_EQ(field.calls[0].name, "getPrm");
    // Length 7 of the string, 5 channels and clear 1 are the caller's; the facade appends its id.
    EXPECT_EQ(field.calls[0].args, (std::vector<uint64_t>{7, 5, 1, kSub}));
    EXPECT_TRUE(framework.calls.empty());

    // A convertible one is offered to the framework with the converted address.
    field.convertAnswer = 0;
    field.calls.clear();
    // With 4 the framework declines, so the field is asked after all, but now through getPrmFast
    // because the address has already been converted.
    framework.answer = 4;
    EXPECT_EQ(facade.getPrm(&value, nullptr, "A", "Level", 5, ch, 5, 1), 0u);
    ASSERT_EQ(field.calls.size(), 1u);
    EXPECT_EQ(field.calls[0].name, "getPrmFast");
    EXPECT_EQ(framework.calls.size(), 1u);
}

// Runs fn on a thread the test abandons after 10 s, so that a write that never ends fails the
// test instead of hanging it.
bool finishesInTime(std::function<void()> fn) {
    // Shared with the detached thread, so the task outlives this function when the wait times out.
    // The future of a packaged_task does not block in its destructor, as one from std::async
    // would; the timeout could not take effect otherwise.
    auto task = std::make_shared<std::packaged_task<void()>>(std::move(fn));
    std::future<void> done = task->get_future();
    std::thread([task] { (*task)(); }).detach();
    // Ready means that fn ended, including by an exception: the future keeps that, and nobody
    // fetches it here. Callers therefore check the results that fn stored as well.
    return done.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
}

// Holds 10, 11 and 12. The values differ so that the one written to an element tells which array
// position it was taken from.
HVariantArray threeInts() {
    HVariantArray array(HVariant::SINT, 4, 3);
    for (uint32 i = 0; i < 3; ++i) {
        EXPECT_EQ(array.setValue(i, HVariant(int32(10 + i))), 0u);
    }
    return array;
}

TEST(FacadeLink, ArrayWriteGoesElementByElementThroughTheFramework) {
    struct Case {
        char const* what;
        // With 1 the first array value serves all elements, hence three times 10; with 0 the array
        // advances together with the address.
        uint8 repeat;
        std::vector<int32> values;
    };
    for (Case const& c : {Case{"same value", 1, {10, 10, 10}}, Case{"one value each", 0, {10, 11, 12}}}) {
        SCOPED_TRACE(c.what);
        // Held by shared pointer and captured by value, so the field and the framework stay alive
        // for a writing thread that had to be abandoned.
        auto field = std::make_shared<RecordingField>();
        auto framework = std::make_shared<FakeFramework>();
        uint32 rc = 0xFFFFFFFFu;
        ASSERT_TRUE(finishesInTime([=, &rc] {
            ReadwriteFacade facade(field.get(), kSub, framework.get());
            HVariantArray const values = threeInts();
            uint32 const fast[5] = {5, 0};
            // Together with last this spans a range in the second level: the first level is fixed
            // at 1 and the second runs from 0 to 2. The writes must hit {1, 0}, {1, 1} and {1, 2}
            // in that order.
            uint32 const first[5] = {1, 0};
            uint32 const last[5] = {1, 2};
            rc = facade.setPrmArrayFast(values, "A", fast, first, last, 2, 7, c.repeat, 0, 0, 0, nullptr, 0,
                                        0);
        }));
        EXPECT_EQ(rc, 0u);
        ASSERT_EQ(framework->sets.size(), 3u);
        for (uint32 i = 0; i < 3; ++i) {
            EXPECT_EQ(framework->sets[i].value, c.values[i]);
            EXPECT_EQ(framework->sets[i].channels, (std::vector<uint32>{1, i}));
            // The single factor passed to the array write accompanies each element.
            EXPECT_EQ(framework->sets[i].factor, 7u);
        }
        // The framework answered 0 for all elements, so nothing was left for the field to write.
        EXPECT_TRUE(field->calls.empty());
    }
}

// Concerns the end of the element loop and the code it returns. A range whose first channel lies
// above its last must not run on without end, which is why these writes go through finishesInTime
// too.
TEST(FacadeLink, ArrayWriteEndsAndCombinesFailures) {
    struct Case {
        char const* what;
        uint32 depth;
        std::vector<uint32> first, last;
        int framework; // its answer: 4 leaves each element to the field
        // Copied to the field's setAnswers, one per element. Empty where the framework handles the
        // elements itself and the field is never asked.
        std::vector<uint32> fieldAnswers;
        // How many elements the framework was offered, whether it took them or not.
        uint32 writes;
        uint32 result;
    };
    // Successes are merged bit by bit, 0x100 | 0x200 | 0 giving 0x300, whereas a failure is
    // returned unmixed and survives a later success. It does not stop the loop: the third element
    // is still written after the second failed.
    std::vector<Case> const cases = {
        {"second fails, third succeeds", 1, {0}, {2}, 4, {0x100, 0x80000006u, 0x200}, 3, 0x80000006u},
        {"successes are OR-ed", 1, {0}, {2}, 4, {0x100, 0x200, 0}, 3, 0x300},
        {"depth 0 writes one element", 0, {}, {}, 0, {}, 1, 0},
        {"first above the last: one write, then a failure", 1, {2}, {0}, 0, {}, 1, MMS_E_BADARG},
        {"depth above 5 writes nothing", 6, {0, 0, 0, 0, 0, 0}, {0, 0, 0, 0, 0, 1}, 0, {}, 0, MMS_E_BADARG},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.what);
        auto field = std::make_shared<RecordingField>();
        auto framework = std::make_shared<FakeFramework>();
        framework->answer = c.framework;
        field->setAnswers = c.fieldAnswers;
        // Shared for the same reason as the field: an abandoned thread must still have a valid
        // place to store its result.
        auto rc = std::make_shared<uint32>(0xFFFFFFFFu);
        ASSERT_TRUE(finishesInTime([=] {
            ReadwriteFacade facade(field.get(), kSub, framework.get());
            HVariantArray const values = threeInts();
            // Six entries, because one case passes a depth of 6, one more level than the limit of
            // five that the facade enforces.
            uint32 const fast[6] = {5, 0, 0, 0, 0, 0};
            *rc = facade.setPrmArrayFast(values, "A", fast, c.first.data(), c.last.data(), c.depth, 0, 1, 0,
                                         0, 0, nullptr, 0, 0);
        })) << "the write never ended";
        EXPECT_EQ(*rc, c.result);
        // Taken from the framework, not from the field, because it is offered the elements first
        // in all cases, including those where its answer keeps the field out.
        EXPECT_EQ(framework->sets.size(), c.writes);
    }
}

TEST(FacadeLink, UnlinkedArrayGoesToTheFieldWhole) {
    RecordingField field;
    FakeFramework framework;
    // The framework disowns the parameter, so there is no need to offer it the elements one at a
    // time.
    framework.linked = 0;
    ReadwriteFacade facade(&field, kSub, &framework);
    HVariantArray const values = threeInts();
    uint32 const fast[5] = {5, 0};
    uint32 const first[5] = {0, 0};
    uint32 const last[5] = {0, 2};
    EXPECT_EQ(facade.setPrmArrayFast(values, "A", fast, first, last, 2, 0, 1, 0, 0, 0, nullptr, 0, 0), 0u);
    ASSERT_EQ(field.calls.size(), 1u);
    EXPECT_EQ(field.calls[0].name, "setPrmAndFactorArrayFast");
    // Depth 2 and repeat 1 are the caller's. The second 1 is the single flag, which the facade
    // sets because this operation has one factor for the whole array, and its id is the setter.
    EXPECT_EQ(field.calls[0].args, (std::vector<uint64_t>{2, 1, 1, kSub}));
    EXPECT_TRUE(framework.sets.empty());
}

// ---- alternate field on a real field

constexpr uint32 kLevel[5] = {4};
// Channel 0 on all levels; the accesses below use one level of it.
constexpr uint32 kNoChannels[5] = {};

// Reads through the facade and so shows the field it is currently directed at, be it the alternate
// or the registered one.
uint32 level(IFacade& facade, char const* root) {
    HVariant value;
    EXPECT_FALSE(MMS::mmsFailed(facade.getPrmFast(&value, nullptr, root, kLevel, kNoChannels, 1, 0)));
    return value.toUInt32();
}

// Goes past the facade to the registered field, which makes it the reference for what a write
// through the facade did or did not change. It reads under kSub, the id the fixture subscribed.
uint32 levelOf(MMS::IField& field, char const* root) {
    HVariant value;
    EXPECT_FALSE(MMS::mmsFailed(field.getPrmFast(&value, nullptr, root, kLevel, kNoChannels, 1, 0, kSub)));
    return value.toUInt32();
}

// Returns the raw code so that the caller decides what to expect; the tests merely require that it
// is no failure.
uint32 setLevel(IFacade& facade, char const* root, uint32 value) {
    return facade.setPrmFast(HVariant(uint16(value)), root, kLevel, kNoChannels, 1, 0, 0, 0, 0, nullptr, 0);
}

class AlternateField : public testing::Test {
protected:
    void SetUp() override {
        // MMS_E_NODEFAULT is the expected outcome of building these roots, so comparing with 0
        // would be wrong here.
        ASSERT_EQ(MMS_test::buildTestRoots(field, {"A", "B"}), MMS::MMS_E_NODEFAULT);
        ASSERT_EQ(field.subscribe(0, kSub, 1, false), 0u);
        // The two roots start from different values, 300 and 400, so a copy that covered just one
        // root, or mixed them up, would be visible.
        ASSERT_FALSE(MMS::mmsFailed(field.setPrmFast(HVariant(uint16(300)), "A", kLevel, kNoChannels, 1, 0, 0,
                                                     0, 0, kSub, nullptr, 0, nullptr)));
        ASSERT_FALSE(MMS::mmsFailed(field.setPrmFast(HVariant(uint16(400)), "B", kLevel, kNoChannels, 1, 0, 0,
                                                     0, 0, kSub, nullptr, 0, nullptr)));
    }

    // Declared ahead of the field that receives its address. Members are destroyed in reverse
    // order, so the mutex outlives the field.
    MMS_test::StdMutex mutex;
    MMS::Field field{nullptr, &mutex, nullptr, nullptr, nullptr};
};

// Follows one alternate field from creation to destruction. Creating it directs the facade to the
// copy at once; swapAlternateField(false) then toggles between the two fields.
TEST_F(AlternateField, WritesGoToTheAlternateUntilSwapped) {
    ReadwriteFacade facade(&field, kSub);
    ASSERT_EQ(facade.createAlternateField(), 0u);
    EXPECT_EQ(facade.createAlternateField(), MMS_E_STATE);
    // The copies carried both roots' values over.
    EXPECT_EQ(level(facade, "A"), 300u);
    EXPECT_EQ(level(facade, "B"), 400u);

    // From here root A has two values, 500 in the alternate and 300 in the registered field, and
    // reading through the facade tells which of them is in use.
    EXPECT_FALSE(MMS::mmsFailed(setLevel(facade, "A", 500)));
    EXPECT_EQ(level(facade, "A"), 500u);
    EXPECT_EQ(levelOf(field, "A"), 300u) << "the registered field is untouched";

    // The facade now faces the registered field, so A reads 300 again; the 500 is kept in the
    // alternate and comes back with the second swap.
    EXPECT_EQ(facade.swapAlternateField(false), 0u);
    EXPECT_EQ(level(facade, "A"), 300u);
    EXPECT_EQ(facade.destroyAlternateField(), MMS_E_STATE) << "not while swapped";
    EXPECT_EQ(facade.swapAlternateField(false), 0u);
    EXPECT_EQ(level(facade, "A"), 500u);
    // Passing true asks for a restore rather than a toggle. The facade is already on the
    // alternate, so nothing moves and the answer is 4, which is no failure code.
    EXPECT_EQ(facade.swapAlternateField(true), 4u) << "nothing to restore";

    // Copy the registered values over the alternate's, both roots.
    EXPECT_FALSE(MMS::mmsFailed(setLevel(facade, "B", 900)));
    // Overwrites the alternate's 500 and 900 by the registered 300 and 400. It is accepted here
    // because the facade is not swapped at this point.
    EXPECT_EQ(facade.copyToAlternateField(0), 0u);
    EXPECT_EQ(level(facade, "A"), 300u);
    EXPECT_EQ(level(facade, "B"), 400u);

    // The second destruction and a swap without an alternate are both refused with MMS_E_STATE,
    // and writes through the facade land in the registered field again.
    EXPECT_EQ(facade.destroyAlternateField(), 0u);
    EXPECT_EQ(facade.destroyAlternateField(), MMS_E_STATE);
    EXPECT_EQ(facade.swapAlternateField(false), MMS_E_STATE);
    EXPECT_FALSE(MMS::mmsFailed(setLevel(facade, "A", 600)));
    EXPECT_EQ(levelOf(field, "A"), 600u);
}

// A read-only facade can have an alternate as well. The same restore call answers 0 when it undoes
// a swap and 4 when there is none to undo.
TEST_F(AlternateField, RestoreSwapsBackOnlyAfterASwap) {
    ReadonlyFacade facade(&field, kSub);
    ASSERT_EQ(facade.createAlternateField(), 0u);
    EXPECT_EQ(facade.swapAlternateField(false), 0u);
    EXPECT_EQ(facade.copyToAlternateField(0), MMS_E_STATE) << "not while swapped";
    EXPECT_EQ(facade.swapAlternateField(true), 0u);
    EXPECT_EQ(facade.swapAlternateField(true), 4u);
    EXPECT_EQ(facade.destroyAlternateField(), 0u);
}

TEST_F(AlternateField, DestroyingASwappedFacadeDropsTheAlternateAndUnsubscribes) {
    // Differs from kSub, which the fixture has already subscribed on this field.
    constexpr uint32 kOther = 0x99;
    {
        ReadwriteFacade facade(&field, kOther);
        ASSERT_EQ(facade.subscribe(0, 1, false), 0u);
        ASSERT_EQ(facade.createAlternateField(), 0u);
        // Leaves the facade swapped when the block ends, so its destructor has to dispose of the
        // alternate and release the subscription from that state.
        ASSERT_EQ(facade.swapAlternateField(false), 0u);
    }
    // The id is gone from the registered field: subscribing it again succeeds.
    EXPECT_EQ(field.subscribe(0, kOther, 1, false), 0u);
    // Root A still has the fixture's value, so dropping the alternate did not touch the registered
    // one.
    EXPECT_EQ(levelOf(field, "A"), 300u);
}

// ---- the wrapper

TEST(FieldWrapper, OffersTheFacadesOperationsOnly) {
    // Without a facade the wrapper must answer everything itself: null for the pointers, 0 for
    // counts and flags, and MMS_E_FAIL where a result was asked for.
    IFieldWrapper wrapper;
    EXPECT_EQ(wrapper.getEventTrigger(), nullptr);
    EXPECT_EQ(wrapper.getMutex(), nullptr);
    EXPECT_EQ(wrapper.getBuildCount(), 0u);
    EXPECT_EQ(wrapper.getRootAdditionFlag("A", 1, 0), 0u);
    uint32 n = 0;
    EXPECT_EQ(wrapper.getRootNum(&n), MMS_E_FAIL);

    RecordingField field;
    ReadwriteFacade facade(&field, kSub);
    // Sets up the chain of wrapper, facade and recording field, so that the log shows what two
    // layers of forwarding leave of the arguments.
    wrapper.initialize(&facade);
    uint32 const fast[5] = {4};
    uint32 const ch[5] = {};
    // The caller's ids and flags are replaced by the facade's own.
    EXPECT_EQ(
        wrapper.setPrmFast(HVariant(int32(3)), "A", fast, ch, 1, 2, 0, 0, 0, 0x1234, nullptr, 0, nullptr),
        0u);
    // The caller asks for withRoot 1, yet the field receives 0, since the facade's operation has
    // no such argument and supplies its own.
    EXPECT_EQ(wrapper.cnvFastToStrAddr(nullptr, 8, "A", fast, 1, 1), 0u);
    ASSERT_EQ(field.calls.size(), 2u);
    // Index 7 is the setter in the recorded order of value, channel, depth, factor, notify, check,
    // option, setter, mode. The 0x1234 given to the wrapper is lost on the way.
    EXPECT_EQ(field.calls[0].args[7], kSub);
    EXPECT_EQ(field.calls[1].args, (std::vector<uint64_t>{8, 1, 0}));

    char text[32];
    // These operations are refused even though a facade is attached.
    EXPECT_EQ(wrapper.startBuild(), MMS_E_FAIL);
    EXPECT_EQ(wrapper.getUuid(text, "A"), MMS_E_FAIL);
    EXPECT_EQ(wrapper.copyPrm("A", "B", 0, 0, 0, 0, 0, 0), MMS_E_FAIL);
    EXPECT_EQ(wrapper.getStrAddrSize(&n, "A", fast, 1, 0), MMS_E_FAIL);
    EXPECT_EQ(wrapper.shareRootFast(nullptr, "A", fast, ch, 1), MMS_E_FAIL);
    // The count is still 2. For getStrAddrSize this matters most, since the recording field would
    // have logged it had the wrapper passed it on.
    EXPECT_EQ(field.calls.size(), 2u);
}

} // namespace
