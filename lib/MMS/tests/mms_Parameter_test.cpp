// The parameter node on a small bench of pools: construction, checked sets, reads and imports.
#include "hlib_HVariant.h"
#include "hlib_HVariantArray.h"
#include "mms_Function.h"
#include "mms_CollectionTagInfo.h"
#include "mms_DirtyFlagHolder.h"
#include "mms_ExportFormat.h"
#include "mms_HVariantWrapper.h"
#include "mms_Parameter.h"
#include "mms_Result.h"
#include "mms_SetOrderNotifyWrapper.h"
#include "mms_TaskItemList.h"
#include "mms_TestHeapManager.h"
#include "mms_TestSharedMemory.h"
#include "mms_Utility.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <new>
#include <optional>
#include <random>
#include <string>
#include <vector>

using MMS::HVariantWrapper;
using MMS::Parameter;
using MMS_test::TestHeapManager;
using MMS_test::TestSharedMemory;
using namespace MMS;

namespace {

// Optional attributes for makeParameter. An empty member goes to the constructor as a null
// pointer, which is how a node without that attribute is built. The test tables fill the members
// by position, so their order (minimum, maximum, default, step, nominal) must stay as it is.
struct Attrs {
    std::optional<HVariant> min, max, def, step, nominal;
};

// The pointer leads into the optional itself and is good for as long as the Attrs lives. Tests go
// on using a node after a temporary Attrs has died, so they rely on the constructor taking the
// values and not the pointers.
HVariant const* ptr(std::optional<HVariant> const& v) {
    return v ? &*v : nullptr;
}

// Maps the five optionals to constructor arguments and passes 0 for the string pool offsets and
// lengths, so nodes built here have neither unit nor name format. The caller reads the outcome
// from rc, since the object is returned even when construction reports an error.
Parameter makeParameter(uint32* rc, uint32 type, uint32 count, Attrs const& a, char const* name = "p",
                        uint32 scaling = 1) {
    return Parameter(rc, name, count, type, ptr(a.min), ptr(a.max), ptr(a.def), ptr(a.step), ptr(a.nominal), 0, 0,
                     scaling, 0, 0, 0);
}

// Keeps the indexes in call order, so the size of the vector is the number of notifications and
// its content shows which serial numbers were announced.
class RecordingNotifier : public OrderedNotify::ISetOrderedNotify {
public:
    uint32 release() override { return 0; }
    uint32 notify(uint32 index) override {
        indexes.push_back(index);
        return 0;
    }
    std::vector<uint32> indexes;
};

// Returning true from check vetoes the store. The three arguments are kept so a test can see what
// setPrm handed over: the factor stored so far, the incoming factor and the index of the dirty
// bit. The record is mutable because check is const.
class RefusingChecker : public ISetChecker {
public:
    bool check(uint8 stored, uint8 incoming, uint32 index) const override {
        last = {stored, incoming, index};
        return true;
    }
    mutable std::vector<uint32> last;
};

// Any other marker than the library's own: records the bits and answers rc.
class RecordingHolder : public IDirtyFlagHolder {
public:
    explicit RecordingHolder(uint32 rc) : rc(rc) {}
    // The bit is recorded before rc is returned, so a marking that is answered with a failure
    // still shows up in bits.
    uint32 set(uint32 bit) override {
        bits.push_back(bit);
        return rc;
    }
    // The two import calls answer rc without recording, so bits holds nothing but positions passed
    // to set.
    uint32 setImportFlag(uint32 /*bit*/) override { return rc; }
    uint32 setImportSearcher(uint32 /*bit*/) override { return rc; }
    uint32 rc;
    std::vector<uint32> bits;
};

// One channel at level 1.
struct Addr {
    // fast points into this object's own arrays, so an Addr has to outlive the call that gets
    // &fast, and a copy would still point into the original. The arrays are members initialised
    // before the constructor body runs, which is why fast is assigned in the body.
    explicit Addr(uint32 channel) : channels{channel} { fast = {indexes, channels, 1}; }
    uint32 indexes[1] = {0};
    uint32 channels[1];
    T_FAST_ADDRESS fast;
};

constexpr uint32 kPool = 512;
constexpr uint32 kGuard = 16;
constexpr uint32 kDirtyBits = 512;
// The dirty and serial bases differ from 0 and from each other, so a position computed without its
// base, or with the wrong one, misses the expected index. Channel 2 of a node with dirty offset 4
// has its bit at 4 + 2 + 8 = 14.
constexpr uint32 kDirtyBase = 8;
constexpr uint32 kSerialBase = 1000;

// A handful of parameters laid out from zeroed counters, with the pools a collection would hand them.
class ParameterBench : public ::testing::Test {
protected:
    // Builds the surroundings for a set: a zeroed pool between two guard zones, a zeroed factor
    // array with one byte per dirty bit, and a list with subscribers 1 and 2 that own separate
    // dirty areas. The area and its sizes are in place before the subscribers are appended.
    void SetUp() override {
        TestHeapManager::instance().reset();
        // The pool has to start at zero, because several tests expect untouched elements to read
        // as 0 or as an empty string. The guards are written after the assign, which would
        // otherwise overwrite them.
        buffer.assign(kPool + 2 * kGuard, 0);
        std::memset(buffer.data(), 0xA5, kGuard);
        std::memset(buffer.data() + kGuard + kPool, 0xA5, kGuard);
        factors.assign(kDirtyBits, 0);
        ASSERT_EQ(list.createMemoryArea(&mem), MMS_OK);
        // The size is in bytes: 512 bits make 64 bytes per subscriber, the same amount clearMarks
        // wipes.
        ASSERT_EQ(list.setDirtySize(kDirtyBits / 8), MMS_OK);
        ASSERT_EQ(list.setImportFlagSize(4), MMS_OK);
        ASSERT_EQ(list.append(&mem, 0, 1, 1, 0, 0), MMS_OK);
        ASSERT_EQ(list.append(&mem, 0, 2, 1, 0, 0), MMS_OK);
        ASSERT_EQ(notify.attach(&notifier), MMS_OK);
    }
    // Runs after each test on the bench, so a write that strays up to 16 bytes before or after the
    // pool fails the test that caused it, even if the test looked at other things.
    void TearDown() override {
        for (uint32 i = 0; i < kGuard; ++i) {
            ASSERT_EQ(buffer[i], 0xA5) << "guard before the pool, byte " << i;
            ASSERT_EQ(buffer[kGuard + kPool + i], 0xA5) << "guard after the pool, byte " << i;
        }
        EXPECT_EQ(list.clear(&mem), MMS_OK);
    }
    // Offsets from dataInfo() count from this address, past the front guard.
    uint8* pool() { return buffer.data() + kGuard; }
    // Lays the node out after the ones before it.
    Parameter add(uint32 type, uint32 count, Attrs const& a = {}) {
        uint32 rc = 1;
        Parameter p = makeParameter(&rc, type, count, a);
        EXPECT_EQ(rc, MMS_OK);
        // The six counters are passed by pointer and advanced, so the order of the add calls
        // decides the offsets of the nodes. Adding a node in front of others in a test moves their
        // data, dirty bits and serial numbers.
        EXPECT_EQ(p.setMemAddrInfo(&dataByte, &dirty, &serial, &tag, &scalar, &dataBit), MMS_OK);
        return p;
    }
    // Sets one element and returns the code of setPrm: 0x100 for an element that changed, 0x200
    // for a value altered by a limit or the step, 0x300 for both, and 0 when the value was already
    // there. Failures come back as MMS_E codes. The default factor is 7.
    uint32 set(Parameter const& p, HVariant const& v, uint32 channel = 0, uint16 checkMode = 0, uint8 factor = 7,
               ISetChecker const* checker = nullptr) {
        Addr a(channel);
        return p.setPrm(nullptr, v, &a.fast, 1, factor, checkMode, checker, pool(), &holder, kDirtyBase,
                        factors.data(), &notify, kSerialBase);
    }
    // Reads without a subscriber's dirty area and with the clear argument at 0, so checking a
    // stored value leaves the dirty bits alone for later assertions.
    HVariant get(Parameter const& p, uint32 channel = 0) {
        HVariant out;
        HVariantWrapper w(&out, nullptr, 0);
        Addr a(channel);
        EXPECT_EQ(p.getPrm(&w, nullptr, &a.fast, 1, 0, pool(), nullptr, kDirtyBase, factors.data()), MMS_OK);
        return out;
    }
    // Looks at the area of one subscriber, since a change is marked separately for each. The bit
    // position is the node's dirty offset plus the channel plus the base.
    bool dirtyFor(uint32 subscriber, Parameter const& p, uint32 channel = 0) {
        auto* r = list.find(subscriber);
        auto* area = static_cast<uint8 const*>(list.getAbsolute(r->settingArea));
        return CommonFunction::isDirty(area, p.dirtyInfo().offset + channel + kDirtyBase);
    }
    // Factors share the numbering of the dirty bits, base included, so one index serves both.
    uint8 factorOf(Parameter const& p, uint32 channel = 0) {
        return factors[p.dirtyInfo().offset + channel + kDirtyBase];
    }
    // Wipes the dirty bits of both subscribers and the recorded notifications, but leaves the
    // factors, which tests compare across this call.
    void clearMarks() {
        for (uint32 id : {1u, 2u}) {
            std::memset(list.getAbsolute(list.find(id)->settingArea), 0, kDirtyBits / 8);
        }
        notifier.indexes.clear();
    }

    std::vector<uint8> buffer;
    std::vector<uint8> factors;
    TestSharedMemory mem{16384, true};
    TaskItemList list;
    // Keeps a pointer to list and is therefore declared after it, so it is built later and
    // destroyed earlier.
    DirtyFlagHolder holder{&list, uint8(1), 1u};
    RecordingNotifier notifier;
    SetOrderNotifyWrapper notify;
    // Running totals for add. GoogleTest creates a fresh fixture for each test, so they start from
    // 0 and offsets can be stated as fixed numbers.
    uint32 dataByte = 0, dirty = 0, serial = 0, tag = 0, scalar = 0, dataBit = 0;
};

} // namespace

TEST(ParameterRecord, IsPlainDataOfFixedLayout) {
    uint32 rc = 1;
    Parameter p = makeParameter(&rc, MMS_TYPE_U8, 3, {});
    ASSERT_EQ(rc, MMS_OK);
    // The bytes are read through a Parameter pointer, so the buffer needs that type's alignment.
    // No constructor runs on the image: the element count must survive a plain byte copy.
    alignas(Parameter) unsigned char image[sizeof(Parameter)];
    std::memcpy(image, &p, sizeof p);
    Parameter const* copy = reinterpret_cast<Parameter const*>(image);
    uint32 n = 0;
    EXPECT_EQ(copy->getNodeArraySize(&n), MMS_OK);
    EXPECT_EQ(n, 3u);
}

TEST(ParameterConstruction, NameCountAndTypeDecide) {
    // A count must be from 1 to 65535, the type one of the known codes, and the name must have 1
    // to 23 characters. The table holds both sides of these edges: 65535 passes and 65536 fails, a
    // name ending in w (23 letters) passes and one ending in x (24 letters) fails.
    struct Case {
        char const* name;
        uint32 count;
        uint32 type;
        uint32 rc;
    };
    std::vector<Case> const cases = {
        {"gain", 1, MMS_TYPE_S8, MMS_OK},         {"gain", 65535, MMS_TYPE_U16, MMS_OK},
        {"gain", 0, MMS_TYPE_S8, MMS_E_MISSING},  {"gain", 65536, MMS_TYPE_S8, MMS_E_MISSING},
        {"gain", 1, 3, MMS_E_MISSING},            {"gain", 1, 259, MMS_E_MISSING},
        {"gain", 1, 0x305, MMS_E_MISSING},        {"", 1, MMS_TYPE_S8, MMS_E_MISSING},
        {"abcdefghijklmnopqrstuvwx", 1, MMS_TYPE_S8, MMS_E_MISSING},
        {"abcdefghijklmnopqrstuvw", 1, MMS_TYPE_FLOAT, MMS_OK},
    };
    for (Case const& c : cases) {
        uint32 rc = 1;
        (void)Parameter(&rc, c.name, c.count, c.type, nullptr, nullptr, nullptr, nullptr, nullptr, 0, 0, 0, 0, 0, 0);
        EXPECT_EQ(rc, c.rc) << c.name << ' ' << c.count << ' ' << c.type;
    }
}

// An attribute that cannot be used is dropped and the node is still constructed with MMS_OK, so a
// caller learns of the loss only through the getter of that attribute.
TEST(ParameterConstruction, AttributesThatFailStayUnset) {
    struct Case {
        uint32 type;
        Attrs attrs;
        bool minSet, maxSet, defSet, stepSet, nominalSet;
    };
    float const nan = std::numeric_limits<float>::quiet_NaN();
    // Besides values outside the type's range, attributes are dropped for breaking a relation. In
    // the third row the minimum 10 stays, the maximum 5 lies below it and the default 7 does too,
    // so both go. Steps of zero or less, NaN, infinity and a string default on a float are dropped
    // as well, while the nominal 1.5 beside them survives.
    std::vector<Case> const cases = {
        {MMS_TYPE_S16, {HVariant(32768), HVariant(32767), {}, {}, {}}, false, true, false, false, false},
        {MMS_TYPE_S16, {HVariant(-32768), HVariant(32768u), {}, {}, {}}, true, false, false, false, false},
        {MMS_TYPE_U8, {HVariant(10), HVariant(5), HVariant(7), {}, {}}, true, false, false, false, false},
        {MMS_TYPE_U8, {{}, {}, HVariant(-1), HVariant(0), HVariant(256)}, false, false, false, false, false},
        {MMS_TYPE_FLOAT, {HVariant(nan), {}, HVariant(INFINITY), HVariant(0.0f), HVariant(1.5f)},
         false, false, false, false, true},
        {MMS_TYPE_FLOAT, {{}, {}, HVariant("1", 1), HVariant(-0.5f), {}}, false, false, false, false, false},
        {MMS_TYPE_BIT, {{}, HVariant(2), HVariant(1), HVariant(1), {}}, false, false, true, true, false},
        {MMS_TYPE_S8, {{}, {}, {}, HVariant(-5), {}}, false, false, false, false, false},
    };
    for (size_t i = 0; i < cases.size(); ++i) {
        Case const& c = cases[i];
        uint32 rc = 1;
        Parameter p = makeParameter(&rc, c.type, 1, c.attrs);
        ASSERT_EQ(rc, MMS_OK) << i;
        HVariant v;
        EXPECT_EQ(p.getPrmMin(&v) == MMS_OK, c.minSet) << i;
        EXPECT_EQ(p.getPrmMax(&v) == MMS_OK, c.maxSet) << i;
        EXPECT_EQ(p.getPrmDef(&v, nullptr) == MMS_OK, c.defSet) << i;
        EXPECT_EQ(p.getPrmStep(&v) == MMS_OK, c.stepSet) << i;
        EXPECT_EQ(p.getPrmNominal(&v, nullptr) == MMS_OK, c.nominalSet) << i;
    }
    uint32 rc = 1;
    // Both ends of the 16-bit range are accepted as limits, and a scaling of 0 is reported as 1.
    Parameter p = makeParameter(&rc, MMS_TYPE_S16, 1, {HVariant(-32768), HVariant(32767), {}, {}, {}}, "s", 0);
    HVariant v;
    ASSERT_EQ(p.getPrmMin(&v), MMS_OK);
    EXPECT_EQ(v.toInt32(), -32768);
    ASSERT_EQ(p.getPrmMax(&v), MMS_OK);
    EXPECT_EQ(v.toInt32(), 32767);
    uint32 scaling = 0;
    ASSERT_EQ(p.getPrmScaling(&scaling), MMS_OK);
    EXPECT_EQ(scaling, 1u);
}

// For a string node the maximum is the capacity in bytes, and here a bad value does fail the
// construction, unlike the dropped attributes of numeric nodes. The limit is 65535. 70000 is 65536
// + 4464, so cutting it to 16 bits would give a capacity of 4464; it has to be refused instead.
// Without a maximum the size is 0.
TEST(ParameterConstruction, StringCapacityMustFitTheTag) {
    struct Case {
        std::optional<HVariant> max;
        uint32 rc;
        uint32 size;
    };
    std::vector<Case> const cases = {
        {HVariant(3u), MMS_OK, 3},         {HVariant(65535u), MMS_OK, 65535},
        {HVariant(65536u), MMS_E_MISSING, 0}, {HVariant(70000u), MMS_E_MISSING, 0},
        {std::nullopt, MMS_OK, 0},
    };
    for (Case const& c : cases) {
        uint32 rc = 1;
        Parameter p = makeParameter(&rc, MMS_TYPE_STRING, 1, {{}, c.max, {}, {}, {}});
        EXPECT_EQ(rc, c.rc);
        if (rc == MMS_OK) {
            // No case expects 99, so a getter that wrote nothing would be noticed.
            uint32 size = 99;
            EXPECT_EQ(p.getNodeDataSize(&size), MMS_OK);
            EXPECT_EQ(size, c.size);
        }
    }
}

TEST_F(ParameterBench, LimitsClampOrRefuse) {
    Parameter u8 = add(MMS_TYPE_U8, 1, {{}, HVariant(100u), {}, {}, {}});
    Parameter u16 = add(MMS_TYPE_U16, 1, {HVariant(10u), {}, {}, {}, {}});
    Parameter s32 = add(MMS_TYPE_S32, 1, {});
    // checkMode chooses between adjusting and refusing. With 0 a value beyond a limit is clamped,
    // 1 refuses values above the maximum and 2 those below the minimum. The limit may be the
    // node's own or that of its type: 0x80000000 on an S32 is clamped to 2147483647 in mode 0 and
    // refused in mode 1.
    struct Case {
        Parameter const* p;
        HVariant value;
        uint16 checkMode;
        uint32 rc;
        int64_t stored;
    };
    // The rows depend on their order, because each starts from what the previous ones stored. The
    // first 150 is clamped to 100 and changes the element, giving 0x300; the same 150 again is
    // clamped but changes nothing, giving 0x200. Refused values and values of the wrong kind leave
    // the stored value as it was.
    std::vector<Case> const cases = {
        {&u8, HVariant(150u), 0, 0x300, 100},
        {&u8, HVariant(150u), 0, 0x200, 100},
        {&u8, HVariant(150u), 1, MMS_E_REFUSED, 100},
        {&u8, HVariant(5u), 0, 0x100, 5},
        {&u8, HVariant(150u), 1, MMS_E_REFUSED, 5},
        {&u8, HVariant(100u), 4, 0x100, 100},
        {&u16, HVariant(-1), 0, 0x300, 10},
        {&u16, HVariant(-1), 2, MMS_E_REFUSED, 10},
        {&u16, HVariant(3u), 2, MMS_E_REFUSED, 10},
        {&s32, HVariant(0x80000000u), 1, MMS_E_REFUSED, 0},
        {&s32, HVariant(0x80000000u), 0, 0x300, 2147483647},
        {&u8, HVariant(1.5f), 0, MMS_E_BADARG, 100},
        {&u8, HVariant("7", 1), 0, MMS_E_BADARG, 100},
    };
    for (size_t i = 0; i < cases.size(); ++i) {
        Case const& c = cases[i];
        EXPECT_EQ(set(*c.p, c.value, 0, c.checkMode), c.rc) << i;
        HVariant const v = get(*c.p);
        // Signed nodes read back as SINT and the others as UINT. Both fit into int64_t, so one
        // column can hold -1 as well as 4294967295.
        int64_t const got = v.getType() == HVariant::SINT ? int64_t(v.toInt32()) : int64_t(v.toUInt32());
        EXPECT_EQ(got, c.stored) << i;
    }
}

TEST_F(ParameterBench, RoundingGoesDownToTheGrid) {
    // The grid starts at the default 0 with step 5. 13 becomes 10 and reports 0x300, 15 is on the
    // grid and passes, and mode 4 refuses 14 instead of rounding it.
    Parameter u8 = add(MMS_TYPE_U8, 1, {{}, HVariant(200u), HVariant(0u), HVariant(5u), {}});
    // Rounding goes towards the lower value, not towards zero: -3 becomes -5.
    Parameter s8 = add(MMS_TYPE_S8, 1, {{}, {}, HVariant(0), HVariant(5), {}});
    // With both a default and a nominal value, the nominal is the origin of the grid. From 1 in
    // steps of 5 the points are 1, 6, 11, so 4 becomes 1; from the default it would be 0.
    Parameter nominal = add(MMS_TYPE_U8, 1, {{}, {}, HVariant(0u), HVariant(5u), HVariant(1u)});
    Parameter flt = add(MMS_TYPE_FLOAT, 1, {{}, {}, HVariant(0.0f), HVariant(0.5f), {}});
    // The distance from the origin to the value spans the whole 32-bit range: 2147483647 -
    // (-2147483648) = 4294967295, which is 3 * 1431655765 and so on the grid. Computed in signed
    // 32 bits it would overflow.
    Parameter s32 = add(MMS_TYPE_S32, 1, {{}, {}, HVariant(int(0x80000000u)), HVariant(3), {}});
    // 1e10 is 1e10 steps away from the origin, more than a 32-bit step counter can hold, and must
    // still come back unchanged.
    Parameter big = add(MMS_TYPE_FLOAT, 1, {{}, {}, HVariant(0.0f), HVariant(1.0f), {}});
    Parameter bit = add(MMS_TYPE_BIT, 1, {{}, {}, HVariant(0u), HVariant(1u), {}});
    // The maximum 99 is no multiple of 5. Clamping 120 gives 99, which is kept and not rounded on
    // to 95, and mode 4 accepts 99 too. The 0 in the last row means the value was already stored.
    Parameter offGrid = add(MMS_TYPE_U8, 1, {{}, HVariant(99u), HVariant(0u), HVariant(5u), {}});
    struct Case {
        Parameter const* p;
        HVariant value;
        uint16 checkMode;
        uint32 rc;
        double stored;
    };
    std::vector<Case> const cases = {
        {&u8, HVariant(13u), 0, 0x300, 10},
        {&u8, HVariant(15u), 0, 0x100, 15},
        {&u8, HVariant(14u), 4, MMS_E_REFUSED, 15},
        {&s8, HVariant(-3), 0, 0x300, -5},
        {&nominal, HVariant(4u), 0, 0x300, 1},
        {&flt, HVariant(1.3f), 0, 0x300, 1.0},
        {&flt, HVariant(1.0f), 0, 0, 1.0},
        {&flt, HVariant(1.3f), 4, MMS_E_REFUSED, 1.0},
        {&s32, HVariant(2147483647), 0, 0x100, 2147483647.0},
        {&big, HVariant(1e10f), 0, 0x100, 1e10},
        {&bit, HVariant(1u), 0, 0x100, 1},
        {&bit, HVariant(0u), 4, 0x100, 0},
        {&offGrid, HVariant(120u), 0, 0x300, 99},
        {&offGrid, HVariant(99u), 4, 0, 99},
    };
    for (size_t i = 0; i < cases.size(); ++i) {
        Case const& c = cases[i];
        EXPECT_EQ(set(*c.p, c.value, 0, c.checkMode), c.rc) << i;
        HVariant const v = get(*c.p);
        double const got = v.getType() == HVariant::FLT    ? double(v.toFloat())
                           : v.getType() == HVariant::SINT ? double(v.toInt32())
                                                           : double(v.toUInt32());
        // The tolerance is relative plus a fixed part: about 10000 for 1e10, and still 1e-6 where
        // the expected value is 0.
        EXPECT_NEAR(got, c.stored, std::fabs(c.stored) * 1e-6 + 1e-6) << i;
    }
}

// A NaN given to a node with limits 0 to 10 and step 0.5 must not make the set fail, although the
// constructor drops a NaN attribute.
TEST_F(ParameterBench, NanFromASetIsStoredAsGiven) {
    Parameter flt = add(MMS_TYPE_FLOAT, 1, {HVariant(0.0f), HVariant(10.0f), HVariant(0.0f), HVariant(0.5f), {}});
    uint32 const rc = set(flt, HVariant(std::numeric_limits<float>::quiet_NaN()));
    EXPECT_FALSE(mmsFailed(rc));
}

TEST_F(ParameterBench, StringsOfCapacityThree) {
    Parameter s = add(MMS_TYPE_STRING, 2, {{}, HVariant(3u), {}, {}, {}});
    // Address of element 0. Elements lie 3 bytes apart with no terminator between them, so byte 3
    // already belongs to element 1 and shows whether a write ran over.
    uint8 const* element = pool() + s.dataInfo().offset;
    struct Case {
        HVariant value;
        uint32 rc;
        std::array<uint8, 4> bytes;  // element 0 and the first byte of element 1
    };
    // A text that fills the capacity is stored whole, a longer one is refused without being cut,
    // and a shorter one clears the rest: after abc, storing ab leaves a, b, 0. The rows build on
    // each other, so the second abc returns 0.
    std::vector<Case> const cases = {
        {HVariant("abc", 3), 0x100, {'a', 'b', 'c', 0}},
        {HVariant("abc", 3), 0, {'a', 'b', 'c', 0}},
        {HVariant("abcd", 4), MMS_E_BADARG, {'a', 'b', 'c', 0}},
        {HVariant(5u), MMS_E_BADARG, {'a', 'b', 'c', 0}},
        {HVariant("ab", 2), 0x100, {'a', 'b', 0, 0}},
        {HVariant("", 0), 0x100, {0, 0, 0, 0}},
    };
    for (size_t i = 0; i < cases.size(); ++i) {
        EXPECT_EQ(set(s, cases[i].value), cases[i].rc) << i;
        EXPECT_EQ(0, std::memcmp(element, cases[i].bytes.data(), 4)) << i;
    }
    ASSERT_EQ(set(s, HVariant("xyz", 3)), 0x100u);
    // The full element has no terminator, so the read must stop at the capacity and not run into
    // element 1.
    EXPECT_EQ(get(s).toStdString(), "xyz");
    EXPECT_EQ(get(s, 1).toStdString(), "");
}

// Bit nodes are packed one behind the other. The first takes bits 0 to 2, the second bits 3 to 8
// across the byte border, and the third bit 1 of byte 1. The U16 then starts at the next whole
// byte, 2, and brings the data counter to 4.
TEST_F(ParameterBench, BitParametersShareBytes) {
    Parameter a = add(MMS_TYPE_BIT, 3);
    Parameter b = add(MMS_TYPE_BIT, 6);
    Parameter c = add(MMS_TYPE_BIT, 1);
    Parameter w = add(MMS_TYPE_U16, 1);
    EXPECT_EQ(a.dataInfo().offset, 0u);
    EXPECT_EQ(a.startBit(), 0u);
    EXPECT_EQ(b.dataInfo().offset, 0u);
    EXPECT_EQ(b.startBit(), 3u);
    EXPECT_EQ(c.dataInfo().offset, 1u);
    EXPECT_EQ(c.startBit(), 1u);
    EXPECT_EQ(w.dataInfo().offset, 2u);
    EXPECT_EQ(dataByte, 4u);
    // Dirty bits are counted per element, 3 + 6 + 1 + 1 = 11, even where elements share a data
    // byte. Tags are counted per node, 32 bytes for each of the four.
    EXPECT_EQ(dirty, 11u);
    EXPECT_EQ(tag, 4u * 32);
    for (uint32 ch = 0; ch < 6; ++ch) {
        EXPECT_EQ(set(b, HVariant(1u), ch), 0x100u) << ch;
    }
    // Any value from 7 down to 1 would set the same bit; no limit adjustment is reported, so the
    // result is 0x100 and not 0x300.
    EXPECT_EQ(set(c, HVariant(7u)), 0x100u);
    // Bits 3 to 7 of byte 0 give 0xF8. In byte 1, bit 0 is the sixth element of the second node
    // and bit 1 the third node, giving 0x03. The first node's bits stay 0.
    EXPECT_EQ(pool()[0], 0xF8u);
    EXPECT_EQ(pool()[1], 0x03u);
    EXPECT_EQ(get(c).toUInt32(), 1u);
    EXPECT_EQ(get(a, 2).toUInt32(), 0u);
    EXPECT_EQ(set(w, HVariant(0xFFFFu)), 0x100u);
    EXPECT_EQ(pool()[4], 0u);
}

TEST_F(ParameterBench, OutOfLimitReadsSubstitute) {
    // Stored values above the maximum, as after an import of another version.
    Parameter withDef = add(MMS_TYPE_U8, 1, {{}, HVariant(50u), HVariant(20u), {}, HVariant(30u)});
    Parameter withNominal = add(MMS_TYPE_U8, 1, {{}, HVariant(50u), {}, {}, HVariant(30u)});
    Parameter bare = add(MMS_TYPE_U8, 1, {{}, HVariant(50u), {}, {}, {}});
    struct Case {
        Parameter const* p;
        uint32 expect;
    };
    for (Case const& c : std::vector<Case>{{&withDef, 20}, {&withNominal, 30}, {&bare, 50}}) {
        // Writes straight into the pool, because setPrm would clamp 90 to 50. The read then
        // answers the default if there is one, else the nominal value, else the limit.
        pool()[c.p->dataInfo().offset] = 90;
        EXPECT_EQ(get(*c.p).toUInt32(), c.expect);
    }
    HVariant value(90u);
    Addr addr(0);
    // checkPrm reports the violation and leaves the value at 90, while setValueRangeCheck writes
    // the clamped 50 to a separate output.
    EXPECT_EQ(bare.checkPrm(&value, &addr.fast, 1, 0), 0x200u);
    EXPECT_EQ(value.toUInt32(), 90u);
    HVariant out;
    EXPECT_EQ(bare.setValueRangeCheck(&out, value, 0), 0x200u);
    EXPECT_EQ(out.toUInt32(), 50u);
}

TEST_F(ParameterBench, AddressesAreChecked) {
    Parameter p = add(MMS_TYPE_U8, 2);
    // Channel 2 is one past the end of a node with elements 0 and 1. The second call below has a
    // wrong level as well and answers MMS_E_NOTFOUND, so the level is judged before the channel;
    // with the right level the answer is MMS_E_BADARG.
    Addr a(2);
    HVariant v(1u);
    EXPECT_EQ(p.setPrm(nullptr, v, nullptr, 1, 0, 0, nullptr, pool(), &holder, 0, factors.data(), nullptr, 0),
              MMS_E_NOTFOUND);
    EXPECT_EQ(p.setPrm(nullptr, v, &a.fast, 2, 0, 0, nullptr, pool(), &holder, 0, factors.data(), nullptr, 0),
              MMS_E_NOTFOUND);
    EXPECT_EQ(p.setPrm(nullptr, v, &a.fast, 1, 0, 0, nullptr, pool(), &holder, 0, factors.data(), nullptr, 0),
              MMS_E_BADARG);
    T_FAST_ADDRESS noChannels{a.indexes, nullptr, 1};
    EXPECT_EQ(p.setPrm(nullptr, v, &noChannels, 1, 0, 0, nullptr, pool(), &holder, 0, factors.data(), nullptr, 0),
              MMS_E_BADARG);
    T_FAST_ADDRESS zero{a.indexes, a.channels, 0};
    uint8 changed = 0;
    EXPECT_EQ(p.isChanged(&changed, &zero, 0, 0, nullptr, 0), MMS_E_NOTFOUND);
}

TEST_F(ParameterBench, EachTypeStoresAtItsOwnWidth) {
    struct Case {
        uint32 type;
        HVariant value;
        uint32 bits;  // the element's bytes, from its first
        uint32 width;
    };
    float const f = 2.5f;
    uint32 fbits = 0;
    std::memcpy(&fbits, &f, 4);
    std::vector<Case> const cases = {
        {MMS_TYPE_S8, HVariant(-3), 0xFDu, 1},
        {MMS_TYPE_S16, HVariant(-300), 0xFED4u, 2},
        {MMS_TYPE_S32, HVariant(-70000), uint32(-70000), 4},
        {MMS_TYPE_U8, HVariant(200u), 200u, 1},
        {MMS_TYPE_U16, HVariant(0xBEEFu), 0xBEEFu, 2},
        {MMS_TYPE_U32, HVariant(0xDEADBEEFu), 0xDEADBEEFu, 4},
        {MMS_TYPE_FLOAT, HVariant(f), fbits, 4},
    };
    for (Case const& c : cases) {
        Parameter p = add(c.type, 3);
        // Setting the middle of three elements leaves a neighbour on either side that has to stay
        // 0, which catches a store that is too wide or at the wrong offset.
        EXPECT_EQ(set(p, c.value, 1), 0x100u) << std::hex << c.type;
        uint8 const* first = pool() + p.dataInfo().offset;
        ASSERT_EQ(p.dataInfo().size, c.width) << std::hex << c.type;
        uint8 expected[4] = {};
        std::memcpy(expected, &c.bits, 4);  // host order, as the pool holds numbers
        // Narrow values are converted to their own width before their bytes are compared. On a
        // big-endian host the first bytes of the 32-bit number would be its high ones.
        if (c.width == 1) {
            expected[0] = uint8(c.bits);
        } else if (c.width == 2) {
            uint16 const h = uint16(c.bits);
            std::memcpy(expected, &h, 2);
        }
        EXPECT_EQ(std::memcmp(first + c.width, expected, c.width), 0) << std::hex << c.type;
        for (uint32 i = 0; i < c.width; ++i) {
            EXPECT_EQ(first[i], 0u) << "channel 0 of " << std::hex << c.type;
            EXPECT_EQ(first[2 * c.width + i], 0u) << "channel 2 of " << std::hex << c.type;
        }
        EXPECT_TRUE(get(p, 1) == c.value) << std::hex << c.type;
    }
    // Bits: channel 1 alone, at the node's own bit.
    Parameter b = add(MMS_TYPE_BIT, 3);
    EXPECT_EQ(set(b, HVariant(1u), 1), 0x100u);
    // Counts from the node's first data byte: the shift by 3 picks the byte and the lower three
    // bits the position in it. With start bit 7, channel 1 would be bit 8, that is bit 0 of the
    // next byte.
    uint64_t const bit = uint64_t(b.startBit()) + 1;
    uint8 const byte = pool()[b.dataInfo().offset + (bit >> 3)];
    EXPECT_EQ(byte, uint8(1u << (bit & 7u)));
    EXPECT_EQ(get(b, 1).toUInt32(), 1u);
    EXPECT_EQ(get(b, 0).toUInt32(), 0u);
    EXPECT_EQ(get(b, 2).toUInt32(), 0u);
}

TEST_F(ParameterBench, MarkingThroughAnyHolderAndItsFailure) {
    Parameter p = add(MMS_TYPE_U16, 4, {HVariant(10u), HVariant(600u), HVariant(10u), HVariant(5u), {}});
    // The bit of channel 2: 0 + 2 + 8 = 10, as this is the first node on the bench.
    uint32 const index = p.dirtyInfo().offset + 2 + kDirtyBase;
    // The library's own holder without a list. Its marking fails, and setPrm answers MMS_E_BADARG.
    DirtyFlagHolder noList(nullptr, 1, 1);
    struct Case {
        uint32 holderRc;  // answer of a recording holder; MMS_E_MISSING: the library's holder without a list
        uint32 value;
        uint32 rc;
        uint32 stored;
    };
    std::vector<Case> const cases = {
        {MMS_OK, 1003u, 0x300u, 600u},         // clamped and changed: marked once, factor kept
        {MMS_OK, 17u, 0x300u, 15u},            // rounded down to the grid
        {MMS_E_BADARG, 22u, MMS_E_BADARG, 20u},  // the element is stored, the failure answered
        {MMS_E_MISSING, 33u, MMS_E_BADARG, 30u},
    };
    // Incremented before each call, so the rows use 51 to 54 and a factor left over from an
    // earlier row cannot pass for the current one.
    uint8 factor = 50;
    for (Case const& c : cases) {
        RecordingHolder recording(c.holderRc);
        // Hides the fixture's holder of the same name, so the call below marks through the one
        // chosen here.
        IDirtyFlagHolder* holder = c.holderRc == MMS_E_MISSING ? static_cast<IDirtyFlagHolder*>(&noList) : &recording;
        factors[index] = 0;
        notifier.indexes.clear();
        Addr a(2);
        EXPECT_EQ(p.setPrm(nullptr, HVariant(c.value), &a.fast, 1, ++factor, 0, nullptr, pool(), holder, kDirtyBase,
                           factors.data(), &notify, kSerialBase),
                  c.rc)
            << c.value;
        EXPECT_EQ(get(p, 2).toUInt32(), c.stored) << c.value;
        bool const ok = !mmsFailed(c.rc);
        if (holder == &recording) {
            EXPECT_EQ(recording.bits, std::vector<uint32>{index}) << c.value;
        }
        // When marking fails, the element is already stored, but the factor stays at 0 and no
        // notification goes out. The store therefore comes before the mark, and the factor and the
        // notification depend on its success.
        EXPECT_EQ(factors[index], ok ? factor : 0u) << c.value;
        EXPECT_EQ(notifier.indexes.size(), ok ? 1u : 0u) << c.value;
    }
}

TEST_F(ParameterBench, SideEffectsOfASet) {
    Parameter p = add(MMS_TYPE_U8, 4);
    Parameter q = add(MMS_TYPE_U8, 4);
    // A change marks every subscriber, notifies once and stores the factor.
    EXPECT_EQ(set(q, HVariant(9u), 2, 0, 42), 0x100u);
    EXPECT_TRUE(dirtyFor(1, q, 2));
    EXPECT_TRUE(dirtyFor(2, q, 2));
    // Notifications use the serial offset and base, not the dirty ones.
    EXPECT_EQ(notifier.indexes, (std::vector<uint32>{q.serialInfo().offset + 2 + kSerialBase}));
    EXPECT_EQ(factorOf(q, 2), 42u);
    // The same value again: no bit, no notification, factor kept.
    clearMarks();
    EXPECT_EQ(set(q, HVariant(9u), 2, 0, 43), 0u);
    EXPECT_FALSE(dirtyFor(1, q, 2));
    EXPECT_TRUE(notifier.indexes.empty());
    EXPECT_EQ(factorOf(q, 2), 42u);
    // A veto leaves element, bit and factor and keeps only the check bits.
    RefusingChecker veto;
    EXPECT_EQ(set(q, HVariant(10u), 2, 0, 44, &veto), 0u);
    // The checker sees the factor stored with the current value, 42, the incoming 44 and the dirty
    // index 4 + 2 + 8 = 14.
    EXPECT_EQ(veto.last, (std::vector<uint32>{42, 44, q.dirtyInfo().offset + 2 + kDirtyBase}));
    EXPECT_EQ(get(q, 2).toUInt32(), 9u);
    EXPECT_FALSE(dirtyFor(2, q, 2));
    EXPECT_EQ(factorOf(q, 2), 42u);
    // Reads report the factor and clear the bit on request.
    EXPECT_EQ(set(p, HVariant(1u), 1, 0, 5), 0x100u);
    // The read below clears the bit in the area it is given, here that of subscriber 2.
    uint8* area = list.getTaskDirtyMem(2);
    HVariant out;
    HVariantWrapper w(&out, nullptr, 0);
    uint8 factor = 0;
    Addr a(1);
    uint8 changed = 0;
    EXPECT_EQ(p.isChanged(&changed, &a.fast, 1, 0, area, kDirtyBase), MMS_OK);
    EXPECT_EQ(changed, 1u);
    // Element 1 is the only marked one in this node, so a range that includes it answers 1, and
    // ranges starting at 2 or 3 answer 0.
    EXPECT_EQ(p.getChangedPrm(area, kDirtyBase, 0, 4), 1u);
    EXPECT_EQ(p.getChangedPrm(area, kDirtyBase, 2, 4), 0u);
    EXPECT_EQ(p.getChangedPrm(area, kDirtyBase, 3, 1), 0u);
    EXPECT_EQ(p.getPrm(&w, &factor, &a.fast, 1, 1, pool(), area, kDirtyBase, factors.data()), MMS_OK);
    EXPECT_EQ(factor, 5u);
    EXPECT_EQ(out.toUInt32(), 1u);
    EXPECT_FALSE(dirtyFor(2, p, 1));
    // An old value is reported before the store.
    HVariant old;
    // The old value is written out before the element is overwritten. A null notifier is accepted
    // and the change is still stored and marked.
    EXPECT_EQ(p.setPrm(&old, HVariant(3u), &a.fast, 1, 0, 0, nullptr, pool(), &holder, kDirtyBase, factors.data(),
                       nullptr, 0),
              0x100u);
    EXPECT_EQ(old.toUInt32(), 1u);
}

TEST_F(ParameterBench, DefaultsAndTheirReports) {
    std::vector<char> strings(64, 0);
    std::memcpy(strings.data() + 10, "hello", 5);
    std::memcpy(strings.data() + 20, "dB", 2);
    uint32 rc = 1;
    // For a string node the default attribute is an offset into the string pool, not the text. The
    // capacity 4 then cuts the hello found at offset 10 to hell.
    HVariant cap(4u), defOffset(10u);
    Parameter s(&rc, "s", 2, MMS_TYPE_STRING, nullptr, &cap, &defOffset, nullptr, nullptr, 0, 0, 1, 0, 0, 0);
    ASSERT_EQ(rc, MMS_OK);
    ASSERT_EQ(s.setMemAddrInfo(&dataByte, &dirty, &serial, &tag, &scalar, &dataBit), MMS_OK);
    HVariant v;
    // Without the string pool the offset cannot be resolved, and the getter answers MMS_E_MISSING.
    EXPECT_EQ(s.getPrmDef(&v, nullptr), MMS_E_MISSING);
    ASSERT_EQ(s.getPrmDef(&v, strings.data()), MMS_OK);
    EXPECT_EQ(v.toStdString(), "hell");
    // Writes the default to both elements and sets their factor. A node without a default answers
    // MMS_E_NODEFAULT instead.
    EXPECT_EQ(s.setDefaultPrms(pool(), strings.data(), 3, &holder, kDirtyBase, factors.data()), 0x100u);
    EXPECT_EQ(get(s, 1).toStdString(), "hell");
    EXPECT_EQ(factorOf(s, 1), 3u);
    Parameter n = add(MMS_TYPE_S16, 2);
    EXPECT_EQ(n.setDefaultPrms(pool(), nullptr, 3, &holder, kDirtyBase, factors.data()), MMS_E_NODEFAULT);
    Parameter u(&rc, "u", 1, MMS_TYPE_U8, nullptr, nullptr, nullptr, nullptr, nullptr, 20, 2, 1, 9, 20, 2);
    // Filled with x so that the comparison with dB also proves the terminator was written: two
    // characters and a zero fill the buffer exactly.
    char unit[3] = {'x', 'x', 'x'};
    EXPECT_EQ(u.getPrmUnit(unit, strings.data()), MMS_OK);
    EXPECT_STREQ(unit, "dB");
    EXPECT_EQ(u.getPrmUnit(unit, nullptr), MMS_E_NODEFAULT);
    EXPECT_EQ(s.getPrmUnit(unit, strings.data()), MMS_E_BADARG);
    char format[3];
    EXPECT_EQ(u.getPrmNameFormat(format, strings.data()), MMS_OK);
    EXPECT_STREQ(format, "dB");
    // A node without a name format reports that and also empties the buffer, so a caller who
    // ignores the code does not print old content.
    EXPECT_EQ(s.getPrmNameFormat(format, strings.data()), MMS_E_NODEFAULT);
    EXPECT_EQ(format[0], '\0');
}

namespace {

// Builds the 32-byte description of the source data that importDataEx compares with the local
// node. Type, element size and count may differ from the node on purpose. Bit sources are
// described with element size 0.
std::vector<uint8> prTag(uint32 type, uint16 elementSize, uint16 count) {
    std::vector<uint8> tag(32, 0);
    EXPECT_EQ(CollectionTagInfo::appendParameterTag(tag.data(), "p", elementSize, count, type), MMS_OK);
    return tag;
}

} // namespace

TEST_F(ParameterBench, EqualSizeImportCopiesFromTheFirstDifferingByte) {
    // Takes three dirty bits ahead of the tested node, so its elements use offsets 3 to 6 and an
    // import that ignored the node's own offset would mark the wrong ones.
    Parameter pad = add(MMS_TYPE_U8, 3);
    Parameter p = add(MMS_TYPE_U16, 4, {{}, HVariant(10u), {}, {}, {}});
    (void)pad;
    uint16 const stored[4] = {0x1111, 0x2222, 0x3333, 0x4444};
    std::memcpy(pool() + p.dataInfo().offset, stored, 8);
    // Elements 1 and 3 differ from the stored ones, 0 and 2 are equal, and the fifth has no place
    // in the node. Only the two differing elements get a dirty bit and a new factor.
    uint16 source[5] = {0x1111, 0x2299, 0x3333, 0x5555, 0x6666};
    auto tag = prTag(MMS_TYPE_U16, 2, 5);
    // No limit check: 0x2299 is above the maximum and still imported.
    EXPECT_EQ(p.importDataEx(6, tag.data(), 32, reinterpret_cast<uint8*>(source), 10, pool(), nullptr,
                             FILTER_STRUCTURE_LOCAL, &holder, kDirtyBase, factors.data(), 0),
              0x100u);
    uint16 after[4];
    std::memcpy(after, pool() + p.dataInfo().offset, 8);
    EXPECT_EQ(after[1], 0x2299u);
    EXPECT_EQ(after[3], 0x5555u);
    EXPECT_TRUE(dirtyFor(1, p, 1));
    EXPECT_FALSE(dirtyFor(1, p, 2));
    EXPECT_TRUE(dirtyFor(2, p, 3));
    EXPECT_EQ(factorOf(p, 1), 6u);
    EXPECT_EQ(factorOf(p, 0), 0u);
    EXPECT_TRUE(notifier.indexes.empty());
    // Masks in the local layout protect elements; fewer elements keep the rest.
    std::vector<uint8> filter(kPool, 0);
    filter[p.dataInfo().offset + 1] = 1;  // element 0
    uint16 fewer[2] = {0x7777, 0x8888};
    auto tag2 = prTag(MMS_TYPE_U16, 2, 2);
    for (E_FILTER_STRUCTURE layout : {FILTER_STRUCTURE_LOCAL, FILTER_STRUCTURE_SOURCE}) {
        std::memcpy(pool() + p.dataInfo().offset, stored, 8);
        EXPECT_EQ(p.importDataEx(6, tag2.data(), 32, reinterpret_cast<uint8*>(fewer), 4, pool(), filter.data(),
                                 layout, &holder, kDirtyBase, factors.data(), 0),
                  0x100u);
        std::memcpy(after, pool() + p.dataInfo().offset, 8);
        // The low byte of element 0 differs but is protected only at byte 1; host order decides
        // which byte is which, so look at the whole element.
        EXPECT_NE(after[1], 0x2222u);
        EXPECT_EQ(after[2], 0x3333u);
        EXPECT_EQ(after[3], 0x4444u);
    }
    // No holder: comparison only.
    std::memcpy(pool() + p.dataInfo().offset, stored, 8);
    // Equal data needs no marking, so the missing holder does not matter and the result is 0. With
    // differing data the same call is refused before anything is written, as the element 0 still
    // holding 0x1111 shows.
    EXPECT_EQ(p.importDataEx(6, tag2.data(), 32, reinterpret_cast<uint8 const*>(stored), 4, pool(), nullptr,
                             FILTER_STRUCTURE_LOCAL, nullptr, kDirtyBase, factors.data(), 0),
              0u);
    EXPECT_EQ(p.importDataEx(6, tag2.data(), 32, reinterpret_cast<uint8*>(fewer), 4, pool(), nullptr,
                             FILTER_STRUCTURE_LOCAL, nullptr, kDirtyBase, nullptr, 0),
              MMS_E_BADARG);
    std::memcpy(after, pool() + p.dataInfo().offset, 8);
    EXPECT_EQ(after[0], 0x1111u);
    // A tag of another class is skipped.
    auto floatTag = prTag(MMS_TYPE_FLOAT, 2, 2);
    EXPECT_EQ(p.importDataEx(6, floatTag.data(), 32, reinterpret_cast<uint8*>(fewer), 4, pool(), nullptr,
                             FILTER_STRUCTURE_LOCAL, &holder, kDirtyBase, factors.data(), 0),
              0u);
}

TEST_F(ParameterBench, EqualSizeBitImport) {
    // Moves the tested node to start bit 2 while the source starts at bit 0, so the import has to
    // shift the bits and cannot copy the byte.
    Parameter lead = add(MMS_TYPE_BIT, 2);
    Parameter p = add(MMS_TYPE_BIT, 5);
    (void)lead;
    uint8 source = 0x0B;  // bits 0, 1, 3 from start bit 0
    std::vector<uint8> filter(kPool, 0);
    // The mask uses the local layout: element 1 is bit 2 + 1 = 3 of byte 0. The source would set
    // it, so its 0 in the result comes from the mask, and it is not marked dirty either.
    filter[0] = 1u << (p.startBit() + 1);  // protects element 1
    auto tag = prTag(MMS_TYPE_BIT, 0, 5);
    EXPECT_EQ(p.importDataEx(2, tag.data(), 32, &source, 1, pool(), filter.data(), FILTER_STRUCTURE_LOCAL, &holder,
                             kDirtyBase, factors.data(), 0),
              0x100u);
    std::vector<uint32> bits;
    for (uint32 i = 0; i < 5; ++i) {
        bits.push_back(get(p, i).toUInt32());
    }
    EXPECT_EQ(bits, (std::vector<uint32>{1, 0, 0, 1, 0}));
    EXPECT_TRUE(dirtyFor(1, p, 3));
    EXPECT_FALSE(dirtyFor(1, p, 1));
    // A source one bit short of the count: the last element keeps its value.
    pool()[0] = 0;
    uint8 full = 0xFF;
    // The last argument is the source's start bit. From bit 4 a single byte holds four more bits,
    // one fewer than the five elements, so element 4 stays 0.
    EXPECT_EQ(p.importDataEx(2, tag.data(), 32, &full, 1, pool(), nullptr, FILTER_STRUCTURE_LOCAL, &holder,
                             kDirtyBase, factors.data(), 4),
              0x100u);
    bits.clear();
    for (uint32 i = 0; i < 5; ++i) {
        bits.push_back(get(p, i).toUInt32());
    }
    EXPECT_EQ(bits, (std::vector<uint32>{1, 1, 1, 1, 0}));
}

TEST_F(ParameterBench, ConvertingImport) {
    Parameter s8 = add(MMS_TYPE_S8, 2, {{}, HVariant(100), {}, {}, {}});
    Parameter u8 = add(MMS_TYPE_U8, 2);
    Parameter flt = add(MMS_TYPE_FLOAT, 1);
    Parameter str = add(MMS_TYPE_STRING, 1, {{}, HVariant(4u), {}, {}, {}});
    int16_t const wide[2] = {300, -7};
    auto s16tag = prTag(MMS_TYPE_S16, 2, 2);
    // With different element sizes the values go one by one through conversion and limits: 300
    // becomes the maximum 100 and -7 fits. The equal-size import, in contrast, stores values above
    // the maximum.
    EXPECT_EQ(s8.importDataEx(1, s16tag.data(), 32, reinterpret_cast<uint8 const*>(wide), 4, pool(), nullptr,
                              FILTER_STRUCTURE_LOCAL, &holder, kDirtyBase, factors.data(), 0),
              0x100u);
    EXPECT_EQ(get(s8, 0).toInt32(), 100);
    EXPECT_EQ(get(s8, 1).toInt32(), -7);
    uint16 const u16[2] = {0x1234, 5};
    auto u16tag = prTag(MMS_TYPE_U16, 2, 2);
    EXPECT_EQ(u8.importDataEx(1, u16tag.data(), 32, reinterpret_cast<uint8 const*>(u16), 4, pool(), nullptr,
                              FILTER_STRUCTURE_LOCAL, &holder, kDirtyBase, factors.data(), 0),
              0x100u);
    // This node has no maximum, and the value is cut to its low byte, 0x1234 to 0x34, not clamped
    // to 255.
    EXPECT_EQ(get(u8, 0).toUInt32(), 0x34u);
    EXPECT_EQ(get(u8, 1).toUInt32(), 5u);
    uint8 const bits = 0x02;
    auto bitTag = prTag(MMS_TYPE_BIT, 0, 2);
    EXPECT_EQ(u8.importDataEx(1, bitTag.data(), 32, &bits, 1, pool(), nullptr, FILTER_STRUCTURE_LOCAL, &holder,
                              kDirtyBase, factors.data(), 0),
              0x100u);
    EXPECT_EQ(get(u8, 0).toUInt32(), 0u);
    EXPECT_EQ(get(u8, 1).toUInt32(), 1u);
    float const f[1] = {2.5f};
    // A float described with 2 bytes per element cannot be read as one. The import skips it with
    // 0, as it does below for integers of 3 bytes.
    auto ftag = prTag(MMS_TYPE_FLOAT, 2, 1);
    EXPECT_EQ(flt.importDataEx(1, ftag.data(), 32, reinterpret_cast<uint8 const*>(f), 2, pool(), nullptr,
                               FILTER_STRUCTURE_LOCAL, &holder, kDirtyBase, factors.data(), 0),
              0u);
    uint8 const three[6] = {1, 2, 3, 4, 5, 6};
    auto odd = prTag(MMS_TYPE_U16, 3, 2);
    EXPECT_EQ(u8.importDataEx(1, odd.data(), 32, three, 6, pool(), nullptr, FILTER_STRUCTURE_LOCAL, &holder,
                              kDirtyBase, factors.data(), 0),
              0u);
    char const text[8] = {'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h'};
    auto stag = prTag(MMS_TYPE_STRING, 8, 1);
    EXPECT_EQ(str.importDataEx(1, stag.data(), 32, reinterpret_cast<uint8 const*>(text), 8, pool(), nullptr,
                               FILTER_STRUCTURE_LOCAL, &holder, kDirtyBase, factors.data(), 0),
              0x100u);
    // The eight source characters are shortened to three for a capacity of 4.
    EXPECT_EQ(get(str).toStdString(), "abc");
    // Size-0 string source: no text to read, the element stays.
    auto zero = prTag(MMS_TYPE_STRING, 0, 1);
    EXPECT_EQ(str.importDataEx(1, zero.data(), 32, reinterpret_cast<uint8 const*>(text), 1, pool(), nullptr,
                               FILTER_STRUCTURE_LOCAL, &holder, kDirtyBase, factors.data(), 0),
              0u);
    EXPECT_EQ(get(str).toStdString(), "abc");
}

TEST_F(ParameterBench, ImportsReadOnlyWithinTheSource) {
    Parameter p = add(MMS_TYPE_U32, 3);
    Parameter q = add(MMS_TYPE_S8, 3);
    auto tag = prTag(MMS_TYPE_U32, 4, 3);
    auto wideTag = prTag(MMS_TYPE_S32, 4, 3);
    // Exactly sized heap blocks, one byte short of three elements: AddressSanitizer watches the end.
    std::vector<uint8> const pattern(11, 0x5A);
    // Three elements of 4 bytes would need 12 bytes. Elements 0 and 1 are imported, and the third,
    // with 3 bytes present, is left at 0 and not filled in part.
    auto* exact = new uint8[11];
    std::memcpy(exact, pattern.data(), 11);
    EXPECT_EQ(p.importDataEx(1, tag.data(), 32, exact, 11, pool(), nullptr, FILTER_STRUCTURE_LOCAL, &holder,
                             kDirtyBase, factors.data(), 0),
              0x100u);
    EXPECT_EQ(get(p, 1).toUInt32(), 0x5A5A5A5Au);
    EXPECT_EQ(get(p, 2).toUInt32(), 0u);
    // The same short source on the converting path. Without limits 0x5A5A5A5A is cut to its low
    // byte 0x5A.
    EXPECT_EQ(q.importDataEx(1, wideTag.data(), 32, exact, 11, pool(), nullptr, FILTER_STRUCTURE_LOCAL, &holder,
                             kDirtyBase, factors.data(), 0),
              0x100u);
    EXPECT_EQ(get(q, 1).toInt32(), 0x5A);
    EXPECT_EQ(get(q, 2).toInt32(), 0);
    delete[] exact;
}

TEST_F(ParameterBench, RoundTripOfTheNineTypes) {
    // A fixed seed gives the same sequence in each run, so a failure can be repeated.
    std::mt19937 rng(70);
    struct Kind {
        uint32 type;
        uint32 count;
    };
    std::vector<Kind> const kinds = {{MMS_TYPE_S8, 3},  {MMS_TYPE_S16, 3}, {MMS_TYPE_S32, 3},
                                     {MMS_TYPE_BIT, 3}, {MMS_TYPE_U8, 3},  {MMS_TYPE_U16, 3},
                                     {MMS_TYPE_U32, 3}, {MMS_TYPE_FLOAT, 3}};
    std::vector<Parameter> params;
    for (Kind const& k : kinds) {
        params.push_back(add(k.type, k.count));
    }
    Parameter text = add(MMS_TYPE_STRING, 3, {{}, HVariant(5u), {}, {}, {}});
    for (int round = 0; round < 20; ++round) {
        for (size_t i = 0; i < params.size(); ++i) {
            uint32 const raw = rng();
            uint32 const ch = raw % 3;
            HVariant v;
            uint32 expect = 0;
            switch (kinds[i].type) {
            // The expected value is the sign-extended 32-bit pattern: a low byte of 0xFD is -3 and
            // is expected as 0xFFFFFFFD.
            case MMS_TYPE_S8: v = int(int8_t(raw)); expect = uint32(int32(int8_t(raw))); break;
            case MMS_TYPE_S16: v = int(int16_t(raw)); expect = uint32(int32(int16_t(raw))); break;
            case MMS_TYPE_S32: v = int(raw); expect = raw; break;
            case MMS_TYPE_BIT: v = raw & 1u; expect = raw & 1u; break;
            case MMS_TYPE_U8: v = raw & 0xFFu; expect = raw & 0xFFu; break;
            case MMS_TYPE_U16: v = raw & 0xFFFFu; expect = raw & 0xFFFFu; break;
            case MMS_TYPE_U32: v = raw; expect = raw; break;
            default: {
                float const f = float(int32(raw)) / 1024.0f;
                v = f;
                std::memcpy(&expect, &f, 4);
            }
            }
            // Accepts any result that is no failure, because a random value may equal the stored
            // one and then gives 0 instead of 0x100.
            EXPECT_FALSE(mmsFailed(set(params[i], v, ch))) << i;
            HVariant const got = get(params[i], ch);
            uint32 bits = got.toUInt32();
            // Floats are compared by their bits, so the round trip has to be exact and not merely
            // close.
            if (got.getType() == HVariant::FLT) {
                float const f = got.toFloat();
                std::memcpy(&bits, &f, 4);
            }
            EXPECT_EQ(bits, expect) << i << " round " << round;
        }
        // Lengths 0 to 5 cover the empty text and the full capacity of 5. The letter runs from a
        // to t over the 20 rounds, so leftovers of an earlier text would show.
        std::string s(rng() % 6, 'a' + char(round));
        EXPECT_FALSE(mmsFailed(set(text, HVariant(s), uint32(round % 3))));
        EXPECT_EQ(get(text, uint32(round % 3)).toStdString(), s);
    }
}

TEST_F(ParameterBench, RangesOfElements) {
    Parameter p = add(MMS_TYPE_U8, 4, {{}, HVariant(100u), {}, {}, {}});
    HVariantArray values(HVariant::UINT, 4, 3);
    ASSERT_EQ(values.setValue(0, HVariant(10u)), 0u);
    ASSERT_EQ(values.setValue(1, HVariant(200u)), 0u);
    ASSERT_EQ(values.setValue(2, HVariant(30u)), 0u);
    uint8 const perElement[3] = {4, 5, 6};
    Addr first(1);
    uint32 last[1] = {9};  // beyond the count: the walk stops at element 3
    uint32 index = 0;
    HVariantArray olds(HVariant::UINT, 4, 3);
    // Walks from channel 1 and takes value and factor i for element 1 + i. The results of the
    // elements are combined: 200 is clamped to 100, so the whole call reports 0x300. The index
    // ends at the number of elements handled, 3.
    EXPECT_EQ(p.setPrmArray(&index, &olds, values, &first.fast, last, 1, perElement, 0, 0, 0, nullptr, pool(),
                            &holder, kDirtyBase, factors.data(), &notify, kSerialBase),
              0x300u);
    EXPECT_EQ(index, 3u);
    std::vector<uint32> got;
    for (uint32 ch = 0; ch < 4; ++ch) {
        got.push_back(get(p, ch).toUInt32());
    }
    EXPECT_EQ(got, (std::vector<uint32>{0, 10, 100, 30}));
    EXPECT_EQ(factorOf(p, 2), 5u);
    EXPECT_EQ(notifier.indexes.size(), 3u);
    // Repeat with a single factor writes the first value everywhere.
    index = 0;
    Addr zero(0);
    uint32 to[1] = {3};
    // Element 1 already holds 10 and does not change, but the others do, so the combined result is
    // 0x100. The factor is the first of the list, 4.
    EXPECT_EQ(p.setPrmArray(&index, nullptr, values, &zero.fast, to, 1, perElement, 1, 1, 0, nullptr, pool(),
                            &holder, kDirtyBase, factors.data(), nullptr, 0),
              0x100u);
    EXPECT_EQ(get(p, 3).toUInt32(), 10u);
    EXPECT_EQ(factorOf(p, 3), 4u);
    // Read back with factors and a copy of the dirty bits, clearing them.
    uint8* area = list.getTaskDirtyMem(2);
    HVariantArray out(HVariant::UINT, 4, 4);
    uint8 outFactors[4] = {};
    uint8 copy[2] = {};
    index = 0;
    // Element 0 was marked by the repeated set and 1 to 3 by the first one, so four bits are
    // found. They are packed into the copy from the highest bit down, giving 0xF0, and cleared in
    // the area.
    EXPECT_EQ(p.getPrmArray(&index, &out, outFactors, copy, &zero.fast, to, 1, 1, pool(), area, kDirtyBase,
                            factors.data()),
              0x100u);
    EXPECT_EQ(index, 4u);
    EXPECT_EQ(copy[0], 0xF0u);
    EXPECT_EQ(outFactors[3], 4u);
    EXPECT_EQ(p.getChangedPrm(area, kDirtyBase, 0, 4), 0u);
    // The next changed element after an address.
    EXPECT_EQ(set(p, HVariant(1u), 0), 0x100u);
    EXPECT_EQ(set(p, HVariant(2u), 2), 0x100u);
    uint32 channels[2] = {};
    uint32 depth = 0;
    HVariant value;
    uint8 factor = 0;
    // The search starts behind the given address, so element 0 is passed over although it is
    // marked, and element 2 is found, read and cleared.
    EXPECT_EQ(p.getChangedPrmAddr(&value, &factor, &depth, channels, 2, &zero.fast, 1, 1, pool(), area, kDirtyBase,
                                  factors.data()),
              MMS_S_FOUND);
    EXPECT_EQ(channels[0], 2u);
    EXPECT_EQ(value.toUInt32(), 2u);
    // Without an address the search begins at element 0 itself. Value, factor, pool and factor
    // array may be null when just the position is wanted. This call clears the last mark, so the
    // next one finds nothing and answers 0.
    EXPECT_EQ(p.getChangedPrmAddr(nullptr, nullptr, &depth, channels, 2, nullptr, 1, 1, nullptr, area, kDirtyBase,
                                  nullptr),
              MMS_S_FOUND);
    EXPECT_EQ(channels[0], 0u);
    EXPECT_EQ(p.getChangedPrmAddr(nullptr, nullptr, &depth, channels, 2, nullptr, 1, 0, nullptr, area, kDirtyBase,
                                  nullptr),
              0u);
    EXPECT_EQ(p.getChangedPrmAddr(nullptr, nullptr, &depth, channels, 2, nullptr, 0, 0, nullptr, area, kDirtyBase,
                                  nullptr),
              MMS_E_MISSING);
}

TEST_F(ParameterBench, AddressConversions) {
    Parameter a = add(MMS_TYPE_U8, 4);
    Parameter b = add(MMS_TYPE_U8, 3);
    struct Case {
        uint32 prmIndex;
        uint32 range;
        uint32 rc;
        uint32 channel;
    };
    // The first node takes indexes 0 to 3, so the second covers 4 to 6. The range check answers 1
    // below, 0 inside and 2 above; the conversion subtracts the start, 6 - 4 = 2, and writes the
    // channel at level 2, that is channels[1].
    for (Case const& c : std::vector<Case>{{3, 1, MMS_E_NOMORE, 0}, {4, 0, MMS_OK, 0}, {6, 0, MMS_OK, 2},
                                           {7, 2, MMS_E_NOMORE, 0}}) {
        uint32 channels[2] = {};
        EXPECT_EQ(b.isPrmIndexRange(c.prmIndex), c.range) << c.prmIndex;
        EXPECT_EQ(b.cnvPrmIndexToFastAddr(channels, 2, c.prmIndex, 2), c.rc) << c.prmIndex;
        EXPECT_EQ(channels[1], c.channel) << c.prmIndex;
    }
    // A node takes one scalar address whatever its element count, so the second node is number 1
    // and answers 1 for a position before it and 2 for one behind.
    EXPECT_EQ(b.isScalarRange(0), 1u);
    EXPECT_EQ(b.isScalarRange(1), 0u);
    EXPECT_EQ(b.isScalarRange(2), 2u);
    uint32 scalar = 0;
    EXPECT_EQ(a.cnvFastToScalarAddr(&scalar, 10), MMS_OK);
    EXPECT_EQ(scalar, 10u);
    EXPECT_EQ(b.isChannelSize(2), MMS_OK);
    EXPECT_EQ(b.isChannelSize(3), MMS_E_BADARG);
    // Room for one tag per node. The second node writes its own at byte 32 and needs the full 64
    // bytes; with 63 it refuses.
    std::vector<uint8> tags(2 * 32, 0);
    EXPECT_EQ(b.setImportTags(tags.data(), 64), MMS_OK);
    T_PARAMETER_TAG t{};
    ASSERT_EQ(CollectionTagInfo::readPrmTagInfo(&t, tags.data() + 32, 32, false), MMS_OK);
    EXPECT_EQ(t.count, 3u);
    EXPECT_EQ(t.elementSize, 1u);
    EXPECT_EQ(b.setImportTags(tags.data(), 63), MMS_E_BADARG);
    uint32 rc = 1;
    void* block = MMS::mmsMalloc(sizeof(Parameter));
    ASSERT_NE(block, nullptr);
    // Constructed in memory from mmsMalloc, so it is given back through Parameter::release and not
    // with delete. Its items are released first, and own must not be used afterwards.
    auto* own = new (block) Parameter(&rc, "own", 1, MMS_TYPE_U8, nullptr, nullptr, nullptr, nullptr, nullptr, 0, 0,
                                      1, 0, 0, 0);
    EXPECT_EQ(own->releaseItems(), 0u);
    EXPECT_EQ(Parameter::release(own), MMS_OK);
}
