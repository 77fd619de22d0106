// The component strategy between a live database and a scripted parameter-information object; the
// accessor the procedures receive; the value conversions.
#include "kestrel_ConvertPDBValue.h"
#include "kestrel_ManagerTestFakes.h"
#include "kestrel_PDBAccessor.h"
#include "kestrel_PDBParameterStrategy.h"

#include "hlib_TestHooks.h"
#include "pdb_Defs.h"
#include "pdb_Mutex.h"
#include "pdb_ParameterDB.h"

#include <gtest/gtest.h>

#include <string>

using namespace KESTREL;
using kestrel_test::ScriptedParamInfo;

namespace {

using DB = IDataBaseAccessor_V1;
using V = VariantType;

// These numbers are positions, not free labels: they match the order of the addAddress calls in
// strategyType. Inserting or moving an address there means renumbering here, or the tests would
// read the wrong parameter.
enum Address : uint32 { kLevel = 0, kName = 1, kData = 2, kGain = 3, kMirror = 4, kFloat = 5 };

// "StT" v1, X 1..4 by Y 1. Level UINT32 0..1000 (default 5) and Name an 8-byte text ("n") per X, Data 4
// bytes, Gain SINT32 -100..100, Mirror UINT32 0..1000 (the link target), F a float.
PDB::ComponentInfo strategyType(PDB::ParameterStrategy const* strategy) {
    // The user flags 0x55 have no effect on the writes below. They are there so the attribute test
    // can see that they survive a change of the attribute flags.
    PDB::ParamAttr const attr(PDB::ParamAttr::RECALLABLE | PDB::ParamAttr::SYNCABLE, 0x55);
    PDB::ComponentInfo t;
    EXPECT_EQ(0u, t.initialize("StT", 1, 1, 1, 4, 1, nullptr, nullptr, strategy));
    EXPECT_EQ(0u, t.addAddressUINT32("Level", 0x10000001, 1, nullptr, nullptr, 0, 1000, 5, 5, 1, 1, attr,
                                     nullptr, nullptr, nullptr));
    EXPECT_EQ(0u, t.addAddressSTRING("Name", 0x10000001, 1, nullptr, nullptr, 8, "n", attr, nullptr, nullptr,
                                     nullptr));
    EXPECT_EQ(0u, t.addAddressBINARY("Data", 1, 1, nullptr, nullptr, 4, attr, nullptr, nullptr, nullptr));
    // Gain starts out PRIVATE and carries FADING_TARGET with user flags 7, so a test can clear the
    // first and show that the other two stay.
    EXPECT_EQ(0u,
              t.addAddressSINT32("Gain", 1, 1, nullptr, nullptr, -100, 100, 0, 0, 1, 1,
                                 PDB::ParamAttr(PDB::ParamAttr::PRIVATE | PDB::ParamAttr::FADING_TARGET, 7),
                                 nullptr, nullptr, nullptr));
    EXPECT_EQ(0u, t.addAddressUINT32("Mirror", 1, 1, nullptr, nullptr, 0, 1000, 0, 0, 1, 1, attr, nullptr,
                                     nullptr, nullptr));
    EXPECT_EQ(0u, t.addAddressFLOAT("F", 1, 1, nullptr, nullptr, -1.0f, 1.0f, 0.0f, 0.0f, 0.1f, 1, attr,
                                    nullptr, nullptr, nullptr));
    return t;
}

// Members are destroyed in reverse order, so the lock, whose address the database receives in
// SetUp, is declared first and outlives it.
struct StrategyDB : ::testing::Test {
    PDB::ReadWriteMutex lock;
    PDB::ParameterDB db;
    ScriptedParamInfo fake;
    PDBParameterStrategy strategy;

    void SetUp() override { ASSERT_EQ(0u, db.initialize(10, "Component", &lock)); }
    // Declares the scripted procedures to the strategy, then adds component 1 at X 2.
    void start() {
        // The strategy asks which procedures exist during this call and not again, so a test has
        // to assign its fake procedures before it calls start().
        ASSERT_EQ(0u, strategy.initialize(&fake));
        ASSERT_EQ(0u, db.addComponent(PDB::UniqId(1), strategyType(&strategy)));
        // Component id 1 sits at index 0, the index used in all later database calls. After the
        // resize, per-X addresses such as Level have elements at X 0 and 1, while Data, Gain,
        // Mirror and F keep one.
        ASSERT_EQ(0u, db.resizeComponent(0, 2, 1, false, 255));
        // Drops whatever the hooks recorded during set-up, so a test starts from a clean record.
        hlib_test::resetHooks();
    }
    // Returns a reference into the database's own description, which lets a test compare addresses
    // to tell it from a modified copy.
    PDB::ParameterInfo const& info(uint32 a) { return db.paramInfo(0, a); }
};

} // namespace

// Converts a value in and back again and expects the original. The one target is reused for all
// rows, so a conversion must also replace the type left by the previous row.
TEST(ConvertPDBValue, BothDirectionsByType) {
    V v(16);
    struct Row {
        HVariant in;
        uint32 type;
    };
    Row const rows[] = {{HVariant(-7), V::Int32},
                        {HVariant(7u), V::UInt32},
                        {HVariant(1.5f), V::Float},
                        {HVariant("abc", 3), V::String}};
    for (Row const& r : rows) {
        SCOPED_TRACE(r.type);
        ASSERT_EQ(0u, convertPDBToKESTRELValue(r.in, v));
        EXPECT_EQ(r.type, v.type());
        HVariant back;
        ASSERT_EQ(0u, convertKESTRELToPDBValue(v, back));
        EXPECT_TRUE(back.equal(r.in));
    }
    uint8 const bytes[] = {1, 2, 3};
    // Bytes are checked apart from the table, by type and length: 3 bytes in, 3 bytes out.
    ASSERT_EQ(0u, convertPDBToKESTRELValue(HVariant(bytes, 3), v));
    EXPECT_EQ(uint32(V::Binary), v.type());
    EXPECT_EQ(3u, v.getBinaryLength());
    HVariant back;
    ASSERT_EQ(0u, convertKESTRELToPDBValue(v, back));
    EXPECT_EQ(HVariant::BIN, back.getType());
    EXPECT_EQ(3u, back.getBinaryLength());
}

TEST(ConvertPDBValue, FailuresAndLimits) {
    hlib_test::resetHooks();
    V v(8);
    // Gives the target a valid value first, so the Invalid type seen after the failed conversion
    // proves that the conversion reset it.
    ASSERT_EQ(0u, v.setUInt32(3));
    EXPECT_EQ(0x80000000u, convertPDBToKESTRELValue(HVariant(), v));
    EXPECT_EQ(uint32(V::Invalid), v.type());
    EXPECT_EQ(1u, hlib_test::debugBreaks().size());

    // The 64-bit and double types and an invalid value have no database form.
    HVariant out(5);
    // The output begins as a valid 5, so finding it invalid shows that a failed conversion clears
    // the old value instead of leaving it for the caller to use.
    ASSERT_EQ(0u, v.setUInt64(1));
    EXPECT_EQ(0x80000000u, convertKESTRELToPDBValue(v, out));
    EXPECT_FALSE(out.isValid());
    // Made valid again, otherwise the next check would pass on the state left by the previous
    // failure.
    out = 5;
    ASSERT_EQ(0u, v.setDouble(1.0));
    EXPECT_EQ(0x80000000u, convertKESTRELToPDBValue(v, out));
    EXPECT_FALSE(out.isValid());
    ASSERT_EQ(0u, v.setInt64(-1));
    EXPECT_EQ(0x80000000u, convertKESTRELToPDBValue(v, out));
    ASSERT_EQ(0u, v.invalid());
    EXPECT_EQ(0x80000000u, convertKESTRELToPDBValue(v, out));

    // A long text is cut at 1024 bytes on its way in; an empty byte string reads as invalid.
    std::string const text(2000, 'x');
    // Room for 2000 characters and the terminator, so the cut to 1024 comes from the conversion
    // and not from this buffer.
    V big(2001);
    ASSERT_EQ(0u, big.setString(text.c_str()));
    ASSERT_EQ(0u, convertKESTRELToPDBValue(big, out));
    EXPECT_EQ(std::string(1024, 'x'), out.toStdString());
    ASSERT_EQ(0u, big.setBinary(reinterpret_cast<uint8 const*>(text.data()), 0));
    out = 5;
    // The call answers 0 although the output is invalid, unlike the unsupported types above. The
    // return code alone does not tell a caller that there is a value.
    ASSERT_EQ(0u, convertKESTRELToPDBValue(big, out));
    EXPECT_FALSE(out.isValid());

    // The target's capacity decides what arrives.
    V small(4);
    // A capacity of 4 includes the terminator, so three characters fit and "abcdefg" becomes
    // "abc". The cut is not reported as an error.
    ASSERT_EQ(0u, convertPDBToKESTRELValue(HVariant("abcdefg", 7), small));
    EXPECT_STREQ("abc", small.toString());
}

TEST(ConvertPDBValue, BufferSizeAndLinkFactor) {
    PDB::ComponentInfo t = strategyType(nullptr);
    // Text needs its item size plus a terminator, 8 + 1 = 9, while bytes need exactly their size,
    // 4. Numbers are held without a buffer and need 0.
    EXPECT_EQ(9u, calcKESTRELValueMemorySizeToAllocate(t.paramInfo(kName)));
    EXPECT_EQ(4u, calcKESTRELValueMemorySizeToAllocate(t.paramInfo(kData)));
    EXPECT_EQ(0u, calcKESTRELValueMemorySizeToAllocate(t.paramInfo(kFloat)));
    EXPECT_EQ(0u, calcKESTRELValueMemorySizeToAllocate(t.paramInfo(kLevel)));
    PDB::ComponentInfo u;
    ASSERT_EQ(0u, u.initialize("U", 1, 1, 1, 1, 1, nullptr, nullptr, nullptr));
    ASSERT_EQ(0u, u.addAddressSTRING("T", 1, 1, nullptr, nullptr, 32, "", PDB::ParamAttr(), nullptr, nullptr,
                                     nullptr));
    ASSERT_EQ(
        0u, u.addAddressBINARY("B", 1, 1, nullptr, nullptr, 16, PDB::ParamAttr(), nullptr, nullptr, nullptr));
    EXPECT_EQ(33u, calcKESTRELValueMemorySizeToAllocate(u.paramInfo(0)));
    EXPECT_EQ(16u, calcKESTRELValueMemorySizeToAllocate(u.paramInfo(1)));

    // Only 240 passes through unchanged. The neighbours 239 and 241 are in the list to show that
    // this is an exact match and not a range.
    EXPECT_EQ(240, calcLinkResultFactor(240));
    for (uint8 f : {uint8(255), uint8(0), uint8(224), uint8(239), uint8(241)})
        EXPECT_EQ(224, calcLinkResultFactor(f)) << int(f);
}

// The object-audio component's shape: only the default procedure.
TEST_F(StrategyDB, DefaultOnlyComponent) {
    // Level's answer depends on X, 100 and 101, which shows that the procedure is asked per
    // element.
    fake.def = [](DB&, uint32 a, uint32 x, uint32, V& value) {
        if (a == kLevel)
            return value.setUInt32(100 + x);
        if (a == kName)
            return value.setString(x == 0 ? "Obj 001" : "a-much-too-long-name");
        return 0x80000000u; // fails without touching the value: the description's default stays
    };
    start();
    PDB::ParameterInfo work;
    // With no attribute procedure the strategy hands back the very description it was given, and
    // the work object is not returned.
    EXPECT_EQ(&info(kLevel), &strategy.getParameterInfoProxyProc(db, 0, kLevel, 0, 0, info(kLevel), work));

    // Gain's procedure fails, yet setDefault still answers 0 and the element ends at the
    // description's default of 0.
    for (uint32 a : {kLevel, kName, kGain})
        ASSERT_EQ(0u, db.setDefault(0, a, 255));
    EXPECT_EQ(100u, db.getUInt32(0, kLevel, 0, 0, nullptr, 0, nullptr));
    EXPECT_EQ(101u, db.getUInt32(0, kLevel, 1, 0, nullptr, 0, nullptr));
    HVariant name;
    ASSERT_EQ(0u, db.getVariant(name, 0, kName, 0, 0, nullptr, 0));
    EXPECT_EQ("Obj 001", name.toStdString());
    // The value buffer holds the item size: a longer text arrives cut.
    ASSERT_EQ(0u, db.getVariant(name, 0, kName, 1, 0, nullptr, 0));
    EXPECT_EQ("a-much-t", name.toStdString());
    EXPECT_EQ(0, db.getSInt32(0, kGain, 0, 0, nullptr, 0, nullptr));

    // Every check allows, no link runs.
    int const before = fake.calls;
    // The count is compared with one taken after the setDefault calls, since those run the default
    // procedure. Neither write may add to it.
    EXPECT_EQ(0u, db.setUInt32(0, kLevel, 0, 0, 7, 255));
    EXPECT_EQ(0u, db.setUInt32(0, kMirror, 0, 0, 9, 255));
    EXPECT_EQ(before, fake.calls);
}

TEST_F(StrategyDB, SupportFlagsAreReadOnceAtInitialize) {
    // A check that allows everything; its only purpose is to be counted.
    fake.check = [](DB&, uint32, uint32, uint32, V const&, V const&) { return 0u; };
    start();
    EXPECT_EQ(5, fake.supportQueries);
    // Writes 1, 2 and 3, which differ from the default 5 and from one another. The check runs once
    // per write, giving 3 calls, while the query count stays at 5.
    for (uint32 v = 1; v < 4; ++v)
        EXPECT_EQ(0u, db.setUInt32(0, kLevel, 0, 0, v, 255));
    EXPECT_EQ(5, fake.supportQueries);
    EXPECT_EQ(3, fake.calls);

    // Cleared, or given no object, the strategy is the neutral one.
    ASSERT_EQ(0u, strategy.clear());
    EXPECT_EQ(nullptr, strategy.paramInfo());
    EXPECT_EQ(0u, db.setUInt32(0, kLevel, 0, 0, 9, 255));
    // A null object is refused with an error code, but the strategy remains usable in its neutral
    // state: the write that follows succeeds.
    EXPECT_EQ(0x80000000u, strategy.initialize(nullptr));
    EXPECT_EQ(0u, db.setUInt32(0, kLevel, 0, 0, 10, 255));
    EXPECT_EQ(3, fake.calls);
    EXPECT_EQ(5, fake.supportQueries);
}

TEST_F(StrategyDB, CheckResultBitPatterns) {
    uint32 answer = 0;
    std::string seen;
    // The check gets the new value first and the current one second. It captures the answer by
    // reference, so the loop can change the verdict after start() has already read the script.
    fake.check = [&](DB&, uint32, uint32, uint32, V const& v1, V const& v2) {
        seen = std::to_string(v1.toUInt32()) + "<-" + std::to_string(v2.toUInt32());
        return answer;
    };
    start();
    struct Row {
        uint32 answer;
        uint32 result; // the database's answer to the write
        bool stored;
    };
    // Only the codes 0x80000001 to 0x80000003 refuse a write, and each maps to its own database
    // error. The top bit alone is not a refusal: 0x80000000 and 0x80000004 let the value be
    // stored, just like 0 and 1.
    Row const rows[] = {
        {0x80000001u, 0x80000100u, false},
        {0x80000002u, 0x80000004u, false},
        {0x80000003u, 0x80000104u, false},
        {0x80000000u, 0u, true},
        {0x80000004u, 0u, true},
        {0u, 0u, true},
        {1u, 0u, true},
    };
    // Incremented before use, so the rows write 11 to 17, all different and inside 0..1000.
    // Clamping therefore cannot affect the results.
    uint32 value = 10;
    for (Row const& r : rows) {
        SCOPED_TRACE(r.answer);
        answer = r.answer;
        // Read before the write, because a refused row must leave exactly this value behind. The
        // first three rows see 5, the fourth stores 14, and the fifth then reports "15<-14".
        uint32 const current = db.getUInt32(0, kLevel, 0, 0, nullptr, 0, nullptr);
        EXPECT_EQ(r.result, db.setUInt32(0, kLevel, 0, 0, ++value, 255));
        EXPECT_EQ(std::to_string(value) + "<-" + std::to_string(current), seen);
        EXPECT_EQ(r.stored ? value : current, db.getUInt32(0, kLevel, 0, 0, nullptr, 0, nullptr));
    }
}

TEST_F(StrategyDB, LinkWritesCarryTheLinkResultFactor) {
    std::string seen;
    fake.link = [&](DB& acc, uint32 a, uint32 x, uint32 y, V const& v1, V const& v2) {
        // Leaves at once for other addresses, so a write to Mirror would not start a further one.
        // At X 0 the x - 1 below would also wrap around.
        if (a != kLevel)
            return 0u;
        seen = std::to_string(v1.toUInt32()) + "<-" + std::to_string(v2.toUInt32());
        // Mirror has a single X, so Level's X 1 is mapped to Mirror's X 0.
        EXPECT_EQ(0u, acc.setParamUInt32(kMirror, x - 1, y, v1.toUInt32() * 2));
        return 0x80000000u; // ignored
    };
    start();
    struct Row {
        uint8 factor;
        uint32 value;
        uint32 mirror;
        uint8 mirrorFactor;
    };
    // A factor of 240 is carried over to the linked write, while 255, 224 and 0 all arrive as 224.
    // The last row doubles 900 to 1800, which ends at Mirror's maximum of 1000.
    Row const rows[] = {
        {240, 100, 200, 240}, {255, 101, 202, 224}, {224, 102, 204, 224}, {0, 900, 1000, 224}};
    // The link receives the value from before the write as its second argument, so the test tracks
    // it: "100<-5" first, then "101<-100".
    uint32 old = db.getUInt32(0, kLevel, 1, 0, nullptr, 0, nullptr);
    for (Row const& r : rows) {
        SCOPED_TRACE(int(r.factor));
        // The outer write answers 0 even though the link procedure returned 0x80000000.
        EXPECT_EQ(0u, db.setUInt32(0, kLevel, 1, 0, r.value, r.factor));
        EXPECT_EQ(std::to_string(r.value) + "<-" + std::to_string(old), seen);
        unsigned char factor = 0;
        // The link's write of 1800 is clamped to 1000 and still answers 0.
        EXPECT_EQ(r.mirror, db.getUInt32(0, kMirror, 0, 0, &factor, 0, nullptr));
        EXPECT_EQ(r.mirrorFactor, factor);
        old = r.value;
    }
}

TEST_F(StrategyDB, AttributeProxyChangesOnlyPrivateAndReadOnly) {
    std::vector<uint32> seen;
    fake.attr = [&](DB&, uint32 a, uint32, uint32, uint32& code) {
        seen.push_back(code);
        // In this code bit 0 stands for PRIVATE and bit 1 for READ_ONLY. Gain's 0x2 swaps the
        // first for the second; Level's all-ones value shows that the other bits are dropped. The
        // failing return value does not stop the change.
        code = a == kGain ? 0x2u : 0xFFFFFFFFu;
        return 0x80000000u;
    };
    start();
    PDB::ParameterInfo work;
    PDB::ParameterInfo const& gain =
        strategy.getParameterInfoProxyProc(db, 0, kGain, 0, 0, info(kGain), work);
    // The changed description is built in the work object, which is passed again for Level below.
    // Gain has to be checked before that second call.
    EXPECT_EQ(&work, &gain);
    EXPECT_EQ(uint32(PDB::ParamAttr::READ_ONLY | PDB::ParamAttr::FADING_TARGET), gain.attr().attrFlags());
    EXPECT_EQ(7u, gain.attr().userFlags());
    EXPECT_EQ("Gain", gain.name());
    PDB::ParameterInfo const& level =
        strategy.getParameterInfoProxyProc(db, 0, kLevel, 0, 0, info(kLevel), work);
    EXPECT_EQ(uint32(PDB::ParamAttr::RECALLABLE | PDB::ParamAttr::SYNCABLE | PDB::ParamAttr::PRIVATE |
                     PDB::ParamAttr::READ_ONLY),
              level.attr().attrFlags());
    EXPECT_EQ(0x55u, level.attr().userFlags());
    // The procedure is given the current state: 1 for Gain, which is PRIVATE, and 0 for Level,
    // which has neither flag.
    EXPECT_EQ((std::vector<uint32>{1u, 0u}), seen);
}

TEST_F(StrategyDB, ValueRangeProxyDecidesTheClamp) {
    fake.range = [](DB&, uint32 a, uint32 x, uint32, V& min, V& max) {
        // The limits arrive already typed like the parameter, so a procedure that leaves them
        // alone keeps the described range.
        EXPECT_EQ(uint32(V::UInt32), min.type());
        if (a == kLevel && x == 1) {
            (void)min.setUInt32(10);
            (void)max.setUInt32(20);
        }
        return 0u;
    };
    start();
    // At X 1 the range is 10..20, so 500 is stored as 20 and 1 as 10, both answered with 0x20. X 0
    // keeps 0..1000 and takes 500 unchanged.
    EXPECT_EQ(0x20u, db.setUInt32(0, kLevel, 1, 0, 500, 255));
    EXPECT_EQ(20u, db.getUInt32(0, kLevel, 1, 0, nullptr, 0, nullptr));
    EXPECT_EQ(0x20u, db.setUInt32(0, kLevel, 1, 0, 1, 255));
    EXPECT_EQ(10u, db.getUInt32(0, kLevel, 1, 0, nullptr, 0, nullptr));
    EXPECT_EQ(0u, db.setUInt32(0, kLevel, 0, 0, 500, 255));
    EXPECT_EQ(500u, db.getUInt32(0, kLevel, 0, 0, nullptr, 0, nullptr));
}

TEST_F(StrategyDB, AccessorReadsAndWrites) {
    start();
    ASSERT_EQ(0u, db.setString(0, kName, 0, 0, "abcdefg", 255));
    uint8 const bytes[] = {9, 8, 7};
    ASSERT_EQ(0u, db.setBinary(0, kData, 0, 0, bytes, 3, 255));
    ASSERT_EQ(0u, db.setSInt32(0, kGain, 0, 0, -42, 255));
    ASSERT_EQ(0u, db.setFloat(0, kFloat, 0, 0, 0.5f, 255));
    // Works on component index 0 with a write factor of 255; the factor that reaches the database
    // is checked near the end.
    PDBAccessor acc(db, 0, 255);

    EXPECT_EQ(-42, acc.getParamSInt32(kGain, 0, 0));
    EXPECT_EQ(0.5f, acc.getParamFloat(kFloat, 0, 0));
    EXPECT_EQ(5u, acc.getParamUInt32(kLevel, 1, 0));
    // The counts are per address: Level has one element per X of the component, Data has one in
    // total.
    EXPECT_EQ(2u, acc.getParamNumX(kLevel));
    EXPECT_EQ(1u, acc.getParamNumY(kLevel));
    EXPECT_EQ(1u, acc.getParamNumX(kData));
    EXPECT_EQ(2u, acc.getComponentNumX());
    EXPECT_EQ(1u, acc.getComponentNumY());

    char text[8];
    // Filled with a marker so an overrun shows. With a size of 4, "abc" and its terminator take
    // bytes 0 to 3, and byte 4 must still be 'z'.
    std::memset(text, 'z', sizeof text);
    EXPECT_EQ(0u, acc.getParamString(kName, 0, 0, text, 4));
    EXPECT_STREQ("abc", text);
    EXPECT_EQ('z', text[4]);
    EXPECT_EQ(0u, acc.getParamString(kLevel, 0, 0, text, 8)); // no text: empty
    EXPECT_STREQ("", text);
    EXPECT_EQ(0x80000000u, acc.getParamString(kName, 0, 0, nullptr, 4));

    uint8 out[4] = {0, 0, 0, 0};
    // Unlike text, bytes are not cut: three do not fit into two, so the buffer stays as it was.
    // The answer is still 0, so the caller must size the buffer correctly.
    EXPECT_EQ(0u, acc.getParamBinary(kData, 0, 0, out, 2)); // too small: nothing copied
    EXPECT_EQ(0, out[0]);
    EXPECT_EQ(0u, acc.getParamBinary(kData, 0, 0, out, 4));
    EXPECT_EQ(9, out[0]);
    EXPECT_EQ(7, out[2]);
    EXPECT_EQ(0x80000000u, acc.getParamBinary(kData, 0, 0, nullptr, 4));

    // No capacity is needed, because the limits, defaults and steps read here are numbers.
    V v(0);
    EXPECT_EQ(0u, acc.getParamMax(kLevel, v));
    EXPECT_EQ(1000u, v.toUInt32());
    EXPECT_EQ(0u, acc.getParamMin(kGain, v));
    EXPECT_EQ(-100, v.toInt32());
    EXPECT_EQ(0u, acc.getParamDefault(kLevel, v));
    EXPECT_EQ(5u, v.toUInt32());
    EXPECT_EQ(0u, acc.getParamNominal(kLevel, v));
    EXPECT_EQ(0u, acc.getParamStep(kFloat, v));
    EXPECT_FLOAT_EQ(0.1f, v.toFloat());
    // The value still holds 0.1 from the step query, so the Invalid type shows that a failed query
    // clears it.
    EXPECT_EQ(0x80000000u, acc.getParamMin(99, v)); // no such address: no value
    EXPECT_EQ(uint32(V::Invalid), v.type());

    // Writes answer 0 when stored or clamped, 0x80000000 for any refusal.
    struct Row {
        char const* name;
        uint32 result;
        uint32 (*write)(PDBAccessor&);
    };
    // The accessor hides the clamp that the database itself reports as 0x20: writing 5000 answers
    // 0. The rows run in order on the same elements, so later ones overwrite earlier ones.
    Row const rows[] = {
        {"uint", 0, [](PDBAccessor& a) { return a.setParamUInt32(kLevel, 0, 0, 77); }},
        {"uint clamped", 0, [](PDBAccessor& a) { return a.setParamUInt32(kLevel, 0, 0, 5000); }},
        {"sint", 0, [](PDBAccessor& a) { return a.setParamSInt32(kGain, 0, 0, -5); }},
        {"float", 0, [](PDBAccessor& a) { return a.setParamFloat(kFloat, 0, 0, -0.25f); }},
        {"bool", 0, [](PDBAccessor& a) { return a.setParamBool(kLevel, 1, 0, 2); }},
        {"text", 0, [](PDBAccessor& a) { return a.setParamString(kName, 0, 0, "xy"); }},
        {"bytes", 0, [](PDBAccessor& a) { return a.setParamBinary(kData, 0, 0, (uint8 const*)"\1\2", 2); }},
        {"outside X", 0x80000000u, [](PDBAccessor& a) { return a.setParamUInt32(kLevel, 5, 0, 1); }},
        {"no address", 0x80000000u, [](PDBAccessor& a) { return a.setParamSInt32(99, 0, 0, 1); }},
        {"outside Y", 0x80000000u, [](PDBAccessor& a) { return a.setParamFloat(kFloat, 0, 1, 0.0f); }},
    };
    for (Row const& r : rows)
        EXPECT_EQ(r.result, r.write(acc)) << r.name;
    // The 77 was overwritten by the clamped 5000, and the refused write at X 5 changed nothing
    // here.
    EXPECT_EQ(1000u, acc.getParamUInt32(kLevel, 0, 0));
    // The bool was written as 2 and reads back as 1.
    EXPECT_EQ(1u, acc.getParamBool(kLevel, 1, 0));
    unsigned char factor = 0;
    (void)db.getUInt32(0, kLevel, 0, 0, &factor, 0, nullptr);
    // The accessor was created with 255, but its writes carry 224, the same mapping that
    // calcLinkResultFactor gives.
    EXPECT_EQ(224, factor);

    // A missing element reads as the database's failure value.
    EXPECT_EQ(0u, acc.getParamUInt32(kLevel, 9, 0));
    EXPECT_EQ(0u, acc.getParamBool(kLevel, 9, 0));
}
