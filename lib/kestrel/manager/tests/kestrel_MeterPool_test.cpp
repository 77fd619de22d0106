/*
 * Drives a meter pool through tables of meter records and checks the codes it derives from the
 * values written. Data enters as raw bytes through setRawMeterDataBinary() or as floats through
 * the array methods, and is read back from parallel raw, current, hold, peak and stamp tables,
 * indexed by the record's place. A record's kind text and dB flag choose the code width, the
 * conversion and the hold rules. The fixture's init() has to run before a write can succeed, and
 * calling it again replaces the tables. Break reports add up within a test, so later checks expect
 * running totals.
 */
#include "kestrel_MeterPool.h"

#include "hlib_TestHooks.h"
#include "oswrap.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <thread>
#include <vector>

using KESTREL::MeterArrayInfo;
using KESTREL::MeterPool;

namespace {

// Break reports are counted only when they come from this source, so reports of other modules do
// not disturb the totals.
const char* kSrc = "lib/kestrel/manager/kestrel_MeterPool";
constexpr uint32 kFail = 0x80000000u;
constexpr uint32 kForever = 0xFFFFFFFFu; // hold time that never passes

// Reports since the last reset of the hooks, not since the last call: a test that provokes two of
// them expects 1 and then 2.
size_t breaks() {
    size_t n = 0;
    for (const auto& b : hlib_test::debugBreaks())
        n += b.file == kSrc;
    return n;
}

// A 32-bit millisecond count wraps after about 49.7 days, so the tests compare unsigned
// differences of two readings, never the readings themselves.
uint32 nowMs() {
    uint32 now = 0;
    (void)oswrap_Get1msCount(&now);
    return now;
}

// A one-dimensional meter of n elements.
MeterArrayInfo meter(uint32 type, uint32 n, const char* kind, const char* name = "m", uint8 isDb = 0,
                     uint8 isPrivate = 0) {
    MeterArrayInfo r{};
    r.info = {type, n, 0, 0};
    // strncpy fills the rest of the field with zeros, and a text of exactly 16 characters leaves
    // no terminator. The names test depends on both effects.
    std::strncpy(r.kind, kind, sizeof(r.kind));
    std::strncpy(r.name, name, sizeof(r.name));
    r.isPrivate = isPrivate;
    r.isDb = isDb;
    return r;
}

// Copies the array out, so a result kept from before a call can be compared with the state after
// it. The table gives its size in bytes: three floats are 12 bytes, read as 3 elements of float or
// as 12 of uint8. A failed lookup gives an empty vector.
template <typename T> std::vector<T> contents(PARRAY::ArrayAccessorForServer& table, uint32 id) {
    void* data = nullptr;
    uint32 size = 0;
    if (table.getArrayPointer(data, size, id) != 0)
        return {};
    const T* p = static_cast<const T*>(data);
    return std::vector<T>(p, p + size / sizeof(T));
}

template <typename T> T element(PARRAY::ArrayAccessorForServer& table, uint32 id, uint32 i) {
    // at() throws when the lookup failed or the index is too large, so the test fails instead of
    // reading a stray value.
    return contents<T>(table, id).at(i);
}

// Holds the pool together with the record table it was built from, so the pointer given to
// initialize() stays valid until the next init().
class MeterPoolTest : public ::testing::Test {
protected:
    void SetUp() override { hlib_test::resetHooks(); }

    // With the defaults neither time nor decay gets in the way: held codes do not expire, and a
    // step of -32768 lets any byte code fall at once. Tests of those two rules pass their own
    // numbers.
    void init(std::vector<MeterArrayInfo> table, uint32 holdTimeMs = kForever, int32 decay = -32768) {
        m_table = std::move(table);
        ASSERT_EQ(
            pool.initialize(m_table.data(), static_cast<uint32>(m_table.size()), 7, 4, 2, decay, holdTimeMs),
            0u);
    }
    // The pool takes offset and size in bytes: two values from element 2 on become offset 8 and
    // size 8.
    uint32 writeFloats(uint32 id, std::vector<float> values, uint32 firstElement = 0) {
        return pool.setRawMeterDataBinary(id, firstElement * 4, static_cast<uint32>(values.size() * 4),
                                          values.data());
    }

    MeterPool pool;
    std::vector<MeterArrayInfo> m_table;
};

TEST_F(MeterPoolTest, TablesTakeTheRecordsShapeAndTheCodeTypes) {
    using namespace PARRAY;
    // Only float meters of a known level or gain reduction kind get compact codes. The SINT32 and
    // DOUBLE meters are called "level" too but keep their own type, as do the raw and custom ones.
    // A qualifier after '>' does not affect the type.
    init({meter(kTypeFLOAT, 3, "level"), meter(kTypeFLOAT, 3, "gr"), meter(kTypeFLOAT, 3, "level100"),
          meter(kTypeFLOAT, 3, "gr+100"), meter(kTypeFLOAT, 3, "gr>hold"), meter(kTypeSINT32, 3, "level"),
          meter(kTypeFLOAT, 3, "raw"), meter(kTypeUINT16, 3, "custom"), meter(kTypeDOUBLE, 3, "level>x")});
    const uint32 codeType[] = {kTypeUINT8,  kTypeUINT8, kTypeSINT16, kTypeSINT16, kTypeUINT8,
                               kTypeSINT32, kTypeFLOAT, kTypeUINT16, kTypeDOUBLE};
    const uint32 rawSize[] = {4, 4, 4, 4, 4, 4, 4, 2, 8};
    const uint32 codeSize[] = {1, 1, 2, 2, 1, 4, 4, 2, 8};
    for (uint32 m = 0; m < std::size(codeType); ++m) {
        SCOPED_TRACE(m);
        for (uint32 which = 0; which < 3; ++which)
            EXPECT_EQ(pool.meterType(m, which), codeType[m]);
        // Read as uint8, the element count is the size in bytes: three floats give 12, their byte
        // codes 3 and their word codes 6.
        EXPECT_EQ(contents<uint8>(pool.rawMeterArrays(), m).size(), 3 * rawSize[m]);
        EXPECT_EQ(contents<uint8>(pool.currentMeterArrays(), m).size(), 3 * codeSize[m]);
        EXPECT_EQ(contents<uint8>(pool.holdMeterArrays(), m).size(), 3 * codeSize[m]);
        EXPECT_EQ(contents<uint8>(pool.peakMeterArrays(), m).size(), 3 * codeSize[m]);
        // Stamps are 32-bit times, one per element, whatever the width of the codes.
        EXPECT_EQ(contents<uint8>(pool.stampArrays(), m).size(), 3 * 4u);
    }
    EXPECT_EQ(breaks(), 0u);
    // A meter that does not exist yields the byte type quietly, while a table selector beyond 2
    // yields the same type with a break report.
    EXPECT_EQ(pool.meterType(9, 0), kTypeUINT8);
    EXPECT_EQ(breaks(), 0u);
    EXPECT_EQ(pool.meterType(0, 3), kTypeUINT8);
    EXPECT_EQ(breaks(), 1u);
}

TEST_F(MeterPoolTest, NamesKindsAndPrivateFlagAreTheRecordsFields) {
    // Exactly 16 characters fill the field without a terminator.
    init({meter(PARRAY::kTypeFLOAT, 1, "level100>abcdefg", "ABCDEFGHIJKLMNOP", 0, 1),
          meter(PARRAY::kTypeFLOAT, 1, "gr", "In")});
    EXPECT_EQ(pool.meterName(0), "ABCDEFGHIJKLMNOP");
    EXPECT_EQ(pool.meterKind(0), "level100>abcdefg");
    // The whole 16-byte field comes back, trailing zeros included. The expected text needs its
    // explicit length, since the constructor would otherwise stop at the first zero.
    EXPECT_EQ(pool.meterName(1), std::string("In\0\0\0\0\0\0\0\0\0\0\0\0\0\0", 16));
    EXPECT_EQ(pool.meterKind(1), std::string("gr\0\0\0\0\0\0\0\0\0\0\0\0\0\0", 16));
    EXPECT_TRUE(pool.meterIsPrivate(0));
    EXPECT_FALSE(pool.meterIsPrivate(1));
    // Meter 2 is past the end of the table: the flag reads false, and the texts are truly empty,
    // not 16 zeros.
    EXPECT_FALSE(pool.meterIsPrivate(2));
    EXPECT_EQ(pool.meterName(2), "");
    EXPECT_EQ(pool.meterKind(2), "");
    // The 16-character kind still reads as "level100".
    EXPECT_EQ(pool.meterType(0, 0), PARRAY::kTypeSINT16);
}

TEST_F(MeterPoolTest, ClearAllDataShowsNoGainReductionInGrBytes) {
    init({meter(PARRAY::kTypeFLOAT, 2, "gr"), meter(PARRAY::kTypeFLOAT, 2, "gr+100"),
          meter(PARRAY::kTypeFLOAT, 2, "gr>hold"), meter(PARRAY::kTypeFLOAT, 2, "level")});
    // Writes something first, so that the clear has nonzero codes to remove.
    std::vector<float> ones = {1.0f, 0.5f};
    for (uint32 m = 0; m < 4; ++m)
        ASSERT_EQ(writeFloats(m, ones), 0u);
    // A linear 1.0 is 0 dB, which is code 126; it shows that the writes did reach the codes.
    EXPECT_EQ(element<uint8>(pool.currentMeterArrays(), 3, 0), 126);
    ASSERT_EQ(pool.clearAllData(), 0u);
    // Gain reduction bytes rest at 254 instead of 0, with or without a qualifier. Gain reduction
    // words and levels rest at 0.
    EXPECT_EQ(contents<uint8>(pool.currentMeterArrays(), 0), (std::vector<uint8>{254, 254}));
    EXPECT_EQ(contents<int16>(pool.currentMeterArrays(), 1), (std::vector<int16>{0, 0}));
    EXPECT_EQ(contents<uint8>(pool.currentMeterArrays(), 2), (std::vector<uint8>{254, 254}));
    EXPECT_EQ(contents<uint8>(pool.currentMeterArrays(), 3), (std::vector<uint8>{0, 0}));
    // The 254 applies to the current table only. Raw values, held codes, peaks and stamps go back
    // to zero for gain reduction meters as well.
    for (uint32 m = 0; m < 4; ++m) {
        for (auto* t : {&pool.rawMeterArrays(), &pool.holdMeterArrays(), &pool.peakMeterArrays(),
                        &pool.stampArrays()}) {
            for (uint8 b : contents<uint8>(*t, m))
                EXPECT_EQ(b, 0) << m;
        }
    }
}

// The same three levels, -6, -20 and -3 dB, through every known kind, as linear values (dB flag 0)
// and as dB values (flag 1). With a hold time that never passes, held and peak codes move only by
// their mode's rule.
TEST_F(MeterPoolTest, KindsAndDbFlagsSelectConversionAndHoldModes) {
    // The codes expected after one write. Each step builds on the one before, because held and
    // peak codes carry over.
    struct Step {
        int current;
        int hold;
        int peak;
    };
    struct Row {
        const char* kind;
        Step steps[3];
        bool stamped; // a held code taken by value stamps the time
    };
    // Bytes are whole dB plus 126, so -6, -20 and -3 dB give 120, 106 and 123; words are
    // hundredths of a dB, -600, -2000 and -300. A level byte holds 120, keeps it against 106 and
    // moves up to 123. A held reduction word goes from -600 to -2000 and stays there when -300
    // arrives.
    const Row rows[] = {
        // Levels hold and peak the greatest code.
        {"level", {{120, 120, 120}, {106, 120, 120}, {123, 123, 123}}, true},
        {"level>hold", {{120, 120, 120}, {106, 120, 120}, {123, 123, 123}}, true},
        // Gain reduction bytes: no hold; the peak rule (lower code) never passes a cleared 0.
        {"gr", {{120, 0, 0}, {106, 0, 0}, {123, 0, 0}}, false},
        {"gr>hold", {{120, 0, 0}, {106, 0, 0}, {123, 0, 0}}, false},
        // Level words below 0 dB never exceed the cleared 0.
        {"level100", {{-600, 0, 0}, {-2000, 0, 0}, {-300, 0, 0}}, false},
        // Gain reduction words keep the deepest reduction; held only with the qualifier.
        {"gr+100", {{-600, 0, -600}, {-2000, 0, -2000}, {-300, 0, -2000}}, false},
        {"gr+100>hold", {{-600, -600, -600}, {-2000, -2000, -2000}, {-300, -2000, -2000}}, true},
    };
    const float db[] = {-6.0f, -20.0f, -3.0f};
    for (const Row& row : rows) {
        // Flags 0 and 1 must end in the same codes, as they carry the same levels in two forms.
        // Flag 2 stores the raw value but converts nothing.
        for (uint8 flag : {0, 1, 2}) {
            SCOPED_TRACE(std::string(row.kind) + " dB flag " + std::to_string(flag));
            init({meter(PARRAY::kTypeFLOAT, 4, row.kind, "m", flag)});
            // The kind decides the width of the codes, and reading words as bytes would also shift
            // the element index.
            const bool words = std::strstr(row.kind, "100") != nullptr;
            // Taken from the pool before the first write, because the resting value differs
            // between kinds.
            const std::vector<uint8> cleared = contents<uint8>(pool.currentMeterArrays(), 0);
            for (int s = 0; s < 3; ++s) {
                // For the linear form -6 dB becomes 10^(-6/20), about 0.501.
                const float v = flag == 1 ? db[s] : std::pow(10.0f, db[s] / 20.0f);
                // The clock is read on both sides of the write, so a stamp made during it must lie
                // between the two readings.
                const uint32 before = nowMs();
                ASSERT_EQ(writeFloats(0, {v}, 2), 0u);
                const uint32 after = nowMs();
                EXPECT_EQ(element<float>(pool.rawMeterArrays(), 0, 2), v);
                if (flag == 2) {
                    // No conversion: the codes stay as cleared.
                    EXPECT_EQ(contents<uint8>(pool.currentMeterArrays(), 0), cleared);
                    continue;
                }
                const Step& e = row.steps[s];
                auto code = [&](PARRAY::ArrayAccessorForServer& t, uint32 i) {
                    return words ? int{element<int16>(t, 0, i)} : int{element<uint8>(t, 0, i)};
                };
                EXPECT_EQ(code(pool.currentMeterArrays(), 2), e.current) << s;
                EXPECT_EQ(code(pool.holdMeterArrays(), 2), e.hold) << s;
                EXPECT_EQ(code(pool.peakMeterArrays(), 2), e.peak) << s;
                const uint32 stamp = element<uint32>(pool.stampArrays(), 0, 2);
                // Only the first write is sure to take a new held code in every stamped row. The
                // second, -20 dB, leaves a level's held code and its stamp alone.
                if (row.stamped && s == 0) {
                    // Measured from the first reading as unsigned differences, so the check also
                    // holds when the counter wraps in between.
                    EXPECT_TRUE(stamp - before <= after - before) << s;
                }
                if (!row.stamped) {
                    EXPECT_EQ(stamp, 0u);
                }
                // Elements outside the write are untouched.
                EXPECT_EQ(code(pool.currentMeterArrays(), 1), int{words ? 0 : cleared[1]});
            }
        }
    }
    EXPECT_EQ(breaks(), 0u);
}

TEST_F(MeterPoolTest, ArrayMethodsApplyTheGivenModesAndOffset) {
    struct Row {
        MeterPool::E_HOLD_MODE hold;
        MeterPool::E_HOLD_MODE peak;
        int holdAfter; // held byte after 110, then 120, 106, 123
        int peakAfter;
    };
    // All rows start from 110 and then see 120, 106 and 123. Without a mode the codes are not
    // touched and stay 110; the greater rule ends at 123; the absolute rule passes over 120, takes
    // 106 and refuses 123.
    const Row rows[] = {
        {MeterPool::E_HOLD_NONE, MeterPool::E_HOLD_NONE, 110, 110},
        {MeterPool::E_HOLD_GREATER, MeterPool::E_HOLD_GREATER, 123, 123},
        // Bytes hold absolutely by the lower code.
        {MeterPool::E_HOLD_ABSOLUTE, MeterPool::E_HOLD_ABSOLUTE, 106, 106},
    };
    const float db[] = {-6.0f, -20.0f, -3.0f};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.hold);
        // Built anew for each row, so held codes of the previous mode do not carry over.
        init({meter(PARRAY::kTypeFLOAT, 2, "level")});
        // Start held and peak codes at 110 (-16 dB), stamped now.
        ASSERT_EQ(pool.setFloatDbMeterDataArray(0, 1, 1, std::vector<float>{-16.0f}.data(),
                                                MeterPool::E_HOLD_GREATER, MeterPool::E_HOLD_GREATER, 0.0f),
                  0u);
        for (float v : db)
            ASSERT_EQ(pool.setFloatDbMeterDataArray(0, 1, 1, &v, row.hold, row.peak, 0.0f), 0u);
        // The current code follows the newest value whatever the modes are: -3 dB is 123.
        EXPECT_EQ(element<uint8>(pool.currentMeterArrays(), 0, 1), 123);
        EXPECT_EQ(element<uint8>(pool.holdMeterArrays(), 0, 1), row.holdAfter);
        EXPECT_EQ(element<uint8>(pool.peakMeterArrays(), 0, 1), row.peakAfter);
    }
    // The offset is added in dB: -6 dB + 6 dB reads just below 0 dB.
    const float minus6 = -6.0f;
    // The sum is 0 dB less the encoding's small downward bias; cutting the fraction toward zero
    // gives 0, and so code 126.
    ASSERT_EQ(
        pool.setFloatDbMeterDataArray(0, 0, 1, &minus6, MeterPool::E_HOLD_NONE, MeterPool::E_HOLD_NONE, 6.0f),
        0u);
    EXPECT_EQ(element<uint8>(pool.currentMeterArrays(), 0, 0), 126);
}

TEST_F(MeterPoolTest, DecayStepLimitsHowFastACodeFalls) {
    init({meter(PARRAY::kTypeFLOAT, 1, "level", "m", 1), meter(PARRAY::kTypeFLOAT, 1, "level100", "m", 1)},
         kForever, -1);
    // Only falling is limited, so the first write jumps from 0 straight to 120. The next asks for
    // 86 (-40 dB) but gets 119, then 118, and -3 dB rises to 123 at once.
    ASSERT_EQ(writeFloats(0, {-6.0f}), 0u);
    ASSERT_EQ(writeFloats(0, {-40.0f}), 0u);
    EXPECT_EQ(element<uint8>(pool.currentMeterArrays(), 0, 0), 119);
    ASSERT_EQ(writeFloats(0, {-40.0f}), 0u);
    EXPECT_EQ(element<uint8>(pool.currentMeterArrays(), 0, 0), 118);
    ASSERT_EQ(writeFloats(0, {-3.0f}), 0u);
    EXPECT_EQ(element<uint8>(pool.currentMeterArrays(), 0, 0), 123);
    // From the cleared 0 a word falls one step too.
    ASSERT_EQ(writeFloats(1, {-6.0f}), 0u);
    EXPECT_EQ(element<int16>(pool.currentMeterArrays(), 1, 0), -1);
    // +6 dB rises at once to 600; the following -4000 is then held to one step down, 599.
    ASSERT_EQ(writeFloats(1, {6.0f}), 0u);
    ASSERT_EQ(writeFloats(1, {-40.0f}), 0u);
    EXPECT_EQ(element<int16>(pool.currentMeterArrays(), 1, 0), 599);

    // The audio component's step of -32768 follows every byte, and every word drop short of 32768.
    init({meter(PARRAY::kTypeFLOAT, 1, "level100", "m", 1)});
    // 300 dB is the word 30000 and -27 dB is -2700. That fall of 32700 is within the step of
    // 32768, so the code arrives in full.
    ASSERT_EQ(writeFloats(0, {300.0f}), 0u);
    ASSERT_EQ(writeFloats(0, {-27.0f}), 0u);
    EXPECT_EQ(element<int16>(pool.currentMeterArrays(), 0, 0), -2700);
    ASSERT_EQ(writeFloats(0, {327.66f}), 0u);
    ASSERT_EQ(writeFloats(0, {-327.67f}), 0u);
    // 32766 to -32767 falls by 65533: the code drops by the step only, to -2.
    EXPECT_EQ(element<int16>(pool.currentMeterArrays(), 0, 0), -2);
}

TEST_F(MeterPoolTest, HeldCodeFallsBackAfterTheHoldTime) {
    init({meter(PARRAY::kTypeFLOAT, 1, "level", "m", 1)}, 100);
    ASSERT_EQ(writeFloats(0, {-26.0f}), 0u); // code 100
    // The stamp of the held code is the start of the hold time, and all waiting below is measured
    // from it.
    const uint32 taken = element<uint32>(pool.stampArrays(), 0, 0);
    ASSERT_EQ(writeFloats(0, {-36.0f}), 0u); // code 90
    // Only while the hold time has surely not passed is the held code certain.
    if (nowMs() - taken <= 100) {
        EXPECT_EQ(element<uint8>(pool.holdMeterArrays(), 0, 0), 100);
        EXPECT_EQ(element<uint32>(pool.stampArrays(), 0, 0), taken);
    }
    // Waits until 250 ms after the stamp, well past the hold time of 100 ms.
    while (nowMs() - taken <= 250)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    const uint32 before = nowMs();
    // The pool has no timer of its own in this test: the held code changes on a write. The same 90
    // that could not replace 100 before does so now.
    ASSERT_EQ(writeFloats(0, {-36.0f}), 0u);
    EXPECT_EQ(element<uint8>(pool.holdMeterArrays(), 0, 0), 90);
    EXPECT_GE(element<uint32>(pool.stampArrays(), 0, 0) - before, 0u);
    // The new held code also starts a new hold time, so its stamp lies between the reading before
    // the write and now.
    EXPECT_LE(element<uint32>(pool.stampArrays(), 0, 0) - before, nowMs() - before);
    // The peak does not expire with the hold time; resetPeakHold() and clearAllData() are what set
    // it back.
    EXPECT_EQ(element<uint8>(pool.peakMeterArrays(), 0, 0), 100);
}

TEST_F(MeterPoolTest, ResetPeakHoldZeroesPeaksOnly) {
    init(
        {meter(PARRAY::kTypeFLOAT, 2, "level", "m", 1), meter(PARRAY::kTypeFLOAT, 2, "gr+100>hold", "m", 1)});
    ASSERT_EQ(writeFloats(0, {-6.0f, -10.0f}), 0u);
    ASSERT_EQ(writeFloats(1, {-6.0f, -10.0f}), 0u);
    // Copies from before the reset, to show that held codes and stamps come through it unchanged.
    const auto hold0 = contents<uint8>(pool.holdMeterArrays(), 0);
    const auto hold1 = contents<int16>(pool.holdMeterArrays(), 1);
    const auto stamps = contents<uint32>(pool.stampArrays(), 0);
    ASSERT_EQ(pool.resetPeakHold(), 0u);
    EXPECT_EQ(contents<uint8>(pool.peakMeterArrays(), 0), (std::vector<uint8>{0, 0}));
    // These peaks were -600 and -1000, the deepest reductions, before the reset.
    EXPECT_EQ(contents<int16>(pool.peakMeterArrays(), 1), (std::vector<int16>{0, 0}));
    EXPECT_EQ(contents<uint8>(pool.holdMeterArrays(), 0), hold0);
    EXPECT_EQ(contents<int16>(pool.holdMeterArrays(), 1), hold1);
    EXPECT_EQ(contents<uint32>(pool.stampArrays(), 0), stamps);
    // Makes sure that the saved held codes were not zero, as equal zeros would prove nothing.
    EXPECT_EQ(hold0, (std::vector<uint8>{120, 116}));
    EXPECT_EQ(contents<uint8>(pool.currentMeterArrays(), 0), (std::vector<uint8>{120, 116}));
}

TEST_F(MeterPoolTest, RawMetersCopyTheirBytesIntoTheCurrentTable) {
    init({meter(PARRAY::kTypeUINT8, 8, "raw"), meter(PARRAY::kTypeFLOAT, 2, "raw>x"),
          meter(PARRAY::kTypeUINT8, 4, "custom")});
    const uint8 bytes[] = {1, 2, 3, 4};
    // Offset 3 and four bytes fill elements 3 to 6; the neighbours on both sides stay 0.
    ASSERT_EQ(pool.setRawMeterDataBinary(0, 3, 4, bytes), 0u);
    EXPECT_EQ(contents<uint8>(pool.rawMeterArrays(), 0), (std::vector<uint8>{0, 0, 0, 1, 2, 3, 4, 0}));
    EXPECT_EQ(contents<uint8>(pool.currentMeterArrays(), 0), (std::vector<uint8>{0, 0, 0, 1, 2, 3, 4, 0}));
    const float f = 0.25f;
    // Byte offset 4 is element 1 of a float array. The value is copied as it is, and the qualifier
    // "x" makes no difference.
    ASSERT_EQ(pool.setRawMeterDataBinary(1, 4, 4, &f), 0u);
    EXPECT_EQ(element<float>(pool.currentMeterArrays(), 1, 1), 0.25f);
    // Another kind is stored and left alone.
    ASSERT_EQ(pool.setRawMeterDataBinary(2, 0, 4, bytes), 0u);
    EXPECT_EQ(contents<uint8>(pool.rawMeterArrays(), 2), (std::vector<uint8>{1, 2, 3, 4}));
    EXPECT_EQ(contents<uint8>(pool.currentMeterArrays(), 2), (std::vector<uint8>{0, 0, 0, 0}));
    EXPECT_EQ(breaks(), 0u);
}

// Offsets and sizes arrive in a unit's meter datagrams: a range past the raw array is refused
// whole, however its sum would wrap in 32 bits.
TEST_F(MeterPoolTest, RawWritesOutsideTheArrayAreRefusedUnchanged) {
    // The arrays are 8 and 16 bytes long, and the ranges below are measured against these sizes.
    init({meter(PARRAY::kTypeUINT8, 8, "raw"), meter(PARRAY::kTypeFLOAT, 4, "level")});
    const uint8 data[16] = {9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9};
    struct Case {
        uint32 meter;
        uint32 offset;
        uint32 size;
        const void* data;
    };
    // The first entry sums to 4 in 32 bits and would seem to fit into 8 bytes; 0xFFFFFFFF plus 1
    // sums to 0. Others start at the end, run one byte past it (5 + 4 = 9), or exceed 16 bytes (12
    // + 8 = 20). The last two have no data and no such meter.
    const Case refused[] = {
        {0, 0xFFFFFFFCu, 8, data}, {1, 0xFFFFFFFCu, 8, data}, {0, 0xFFFFFFFFu, 1, data},
        {0, 8, 1, data},           {0, 5, 4, data},           {0, 0, 9, data},
        {1, 12, 8, data},          {1, 0, 0xFFFFFFF0u, data}, {0, 0, 4, nullptr},
        {2, 0, 4, data},
    };
    for (const Case& c : refused) {
        SCOPED_TRACE(c.offset);
        EXPECT_EQ(pool.setRawMeterDataBinary(c.meter, c.offset, c.size, c.data), kFail);
    }
    // The source is all nines, so even one byte written before the refusal would show up here.
    for (uint32 m = 0; m < 2; ++m) {
        for (auto* t : {&pool.rawMeterArrays(), &pool.currentMeterArrays()}) {
            for (uint8 b : contents<uint8>(*t, m))
                EXPECT_EQ(b, 0);
        }
    }
    // Raw writes are refused without a report, unlike the array methods, which report each bad
    // call.
    EXPECT_EQ(breaks(), 0u);
    // The last bytes of the array are in range.
    EXPECT_EQ(pool.setRawMeterDataBinary(0, 4, 4, data), 0u);
    EXPECT_EQ(pool.setRawMeterDataBinary(1, 12, 4, data), 0u);

    // A pool that was never initialized has no meters, so a write to meter 0 is refused in the
    // same quiet way.
    MeterPool idle;
    EXPECT_EQ(idle.setRawMeterDataBinary(0, 0, 1, data), kFail);
    EXPECT_EQ(breaks(), 0u);
}

TEST_F(MeterPoolTest, FloatMeterWrittenOffTheElementGridIsStoredAndReported) {
    init({meter(PARRAY::kTypeFLOAT, 4, "level")});
    // On a little-endian machine the first four bytes are the float 1.0.
    const uint8 bytes[6] = {0, 0, 0x80, 0x3F, 0, 0};
    // Six bytes are not a whole number of floats. The range fits into the array, so the bytes are
    // stored first and only the conversion fails: the raw value changes while the codes stay as
    // they were.
    EXPECT_EQ(pool.setRawMeterDataBinary(0, 4, 6, bytes), kFail);
    EXPECT_EQ(breaks(), 1u);
    EXPECT_EQ(element<float>(pool.rawMeterArrays(), 0, 1), 1.0f);
    EXPECT_EQ(contents<uint8>(pool.currentMeterArrays(), 0), (std::vector<uint8>{0, 0, 0, 0}));
    // Here the size is one float, but offset 2 lies in the middle of an element, which fails and
    // is reported as well.
    EXPECT_EQ(pool.setRawMeterDataBinary(0, 2, 4, bytes), kFail);
    EXPECT_EQ(breaks(), 2u);
}

TEST_F(MeterPoolTest, ArrayMethodsRefuseBadArgumentsWithAReport) {
    init({meter(PARRAY::kTypeFLOAT, 4, "level"), meter(PARRAY::kTypeFLOAT, 4, "level100")});
    const float v[5] = {0.5f, 0.5f, 0.5f, 0.5f, 0.5f};
    const auto H = MeterPool::E_HOLD_GREATER;
    EXPECT_EQ(pool.setFloatLinearMeterDataArray(0, 0, 1, nullptr, H, H, 0.0f), kFail);
    EXPECT_EQ(pool.setFloatLinearMeterDataArray(0, 0, 5, v, H, H, 0.0f), kFail);
    EXPECT_EQ(pool.setFloatLinearMeterDataArray(0, 2, 3, v, H, H, 0.0f), kFail);
    // 0xFFFFFFFF plus 2 wraps to 1, which a check on the plain sum would accept.
    EXPECT_EQ(pool.setFloatLinearMeterDataArray(0, 0xFFFFFFFFu, 2, v, H, H, 0.0f), kFail);
    EXPECT_EQ(pool.setFloatLinearMeterDataArray(2, 0, 1, v, H, H, 0.0f), kFail);
    // Codes of the wrong width for the meter's arrays.
    EXPECT_EQ(pool.setFloatLinear100MeterDataArray(0, 0, 4, v, H, H, 0.0f), kFail);
    EXPECT_EQ(pool.setFloatDbMeterDataArray(1, 0, 4, v, H, H, 0.0f), kFail);
    // One report for each of the refused calls above.
    EXPECT_EQ(breaks(), 7u);
    EXPECT_EQ(contents<uint8>(pool.currentMeterArrays(), 0), (std::vector<uint8>{0, 0, 0, 0}));
    EXPECT_EQ(contents<int16>(pool.currentMeterArrays(), 1), (std::vector<int16>{0, 0, 0, 0}));
    // A range that ends exactly at the last element is accepted. 0.5 is -6.02 dB: byte code 120,
    // and -602 as a word.
    EXPECT_EQ(pool.setFloatLinearMeterDataArray(0, 2, 2, v, H, H, 0.0f), 0u);
    EXPECT_EQ(pool.setFloatLinear100MeterDataArray(1, 3, 1, v, H, H, 0.0f), 0u);
    EXPECT_EQ(contents<uint8>(pool.currentMeterArrays(), 0), (std::vector<uint8>{0, 0, 120, 120}));
    EXPECT_EQ(contents<int16>(pool.currentMeterArrays(), 1), (std::vector<int16>{0, 0, 0, -602}));
}

// A component library's meter table is constant data: the pool reads its kinds without writing.
const MeterArrayInfo kConstTable[] = {
    {{PARRAY::kTypeFLOAT, 2, 0, 0}, "gr+100>hold", "GR", 0, 1},
    {{PARRAY::kTypeFLOAT, 2, 0, 0}, "raw>copy", "Raw", 0, 0},
};

TEST_F(MeterPoolTest, KindsOfAConstantTableAreSplitOnACopy) {
    ASSERT_EQ(pool.initialize(kConstTable, 2, 1, 1, 1, -32768, kForever), 0u);
    const float v[2] = {-6.0f, -12.0f};
    ASSERT_EQ(pool.setRawMeterDataBinary(0, 0, 8, v), 0u);
    // Writes the first of the two floats, -6.0, into element 1 of the raw meter.
    ASSERT_EQ(pool.setRawMeterDataBinary(1, 4, 4, v), 0u);
    EXPECT_EQ(contents<int16>(pool.holdMeterArrays(), 0), (std::vector<int16>{-600, -1200}));
    EXPECT_EQ(element<float>(pool.currentMeterArrays(), 1, 1), -6.0f);
    ASSERT_EQ(pool.clearAllData(), 0u);
    // Splitting in place would have ended the text at the '>' and left "gr+100".
    EXPECT_STREQ(kConstTable[0].kind, "gr+100>hold");
    EXPECT_EQ(pool.meterKind(1), std::string("raw>copy\0\0\0\0\0\0\0\0", 16));
}

TEST(MeterPoolSplit, SplitsAWritableKindInPlace) {
    struct Case {
        const char* kind;
        uint32 size;
        const char* base;
        const char* qualifier; // null: none stored
    };
    // The size limits the search. In "abc>def" the '>' is at index 3: size 3 does not see it, size
    // 4 splits but leaves no room for a qualifier, and size 5 finds one. An empty qualifier counts
    // as none, and only the first '>' splits.
    const Case cases[] = {
        {"gr>hold", 16, "gr", "hold"}, {"level", 16, "level", nullptr},    {"gr>", 16, "gr", nullptr},
        {">x", 16, "", "x"},           {"abc>def", 3, "abc>def", nullptr}, {"abc>def", 4, "abc", nullptr},
        {"abc>def", 5, "abc", "def"},  {"a>b>c", 16, "a", "b>c"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.kind) + " " + std::to_string(c.size));
        // The function writes into the text it is given, so each case works on its own copy.
        char text[16] = {};
        std::strcpy(text, c.kind);
        const char* base = nullptr;
        const char* qualifier = nullptr;
        EXPECT_EQ(MeterPool::splitMeterKind(&base, &qualifier, text, c.size), 0u);
        // The base is the caller's buffer itself, not a copy, so it lives only as long as that
        // buffer.
        EXPECT_EQ(base, text);
        EXPECT_STREQ(base, c.base);
        if (c.qualifier == nullptr) {
            EXPECT_EQ(qualifier, nullptr);
        } else {
            EXPECT_STREQ(qualifier, c.qualifier);
        }
    }
}

TEST_F(MeterPoolTest, LifecycleWithoutMetersAndWithBadSizes) {
    MeterPool idle;
    // Without any meters these calls have nothing to do and still succeed; only writes fail.
    EXPECT_EQ(idle.finalize(), 0u);
    EXPECT_EQ(idle.clearAllData(), 0u);
    EXPECT_EQ(idle.resetPeakHold(), 0u);
    EXPECT_EQ(idle.meterName(0), "");

    init({meter(PARRAY::kTypeFLOAT, 4, "level")});
    ASSERT_EQ(pool.currentMeterArrays().arrayIDNum(), 1u);
    // A null table or no records: no meters, and nothing left of the earlier tables.
    EXPECT_EQ(pool.initialize(nullptr, 1, 0, 1, 1, -32768, 1000), 0u);
    EXPECT_EQ(pool.currentMeterArrays().arrayIDNum(), 0u);
    EXPECT_EQ(pool.meterKind(0), "");
    const float v = 1.0f;
    EXPECT_EQ(pool.setRawMeterDataBinary(0, 0, 4, &v), kFail);
    init({meter(PARRAY::kTypeFLOAT, 4, "level")});
    EXPECT_EQ(pool.initialize(m_table.data(), 0, 0, 1, 1, -32768, 1000), 0u);
    EXPECT_EQ(pool.rawMeterArrays().arrayIDNum(), 0u);
    EXPECT_EQ(breaks(), 0u);

    init({meter(PARRAY::kTypeFLOAT, 4, "level")});
    // The fourth and fifth arguments must not be zero: each is refused with a report, and no
    // tables remain afterwards.
    EXPECT_EQ(pool.initialize(m_table.data(), 1, 0, 0, 1, -32768, 1000), kFail);
    EXPECT_EQ(breaks(), 1u);
    EXPECT_EQ(pool.stampArrays().arrayIDNum(), 0u);
    EXPECT_EQ(pool.setRawMeterDataBinary(0, 0, 4, &v), kFail);
    EXPECT_EQ(pool.initialize(m_table.data(), 1, 0, 1, 0, -32768, 1000), kFail);
    EXPECT_EQ(breaks(), 2u);

    // A record the array tables cannot build.
    std::vector<MeterArrayInfo> bad = {meter(99, 4, "level")};
    EXPECT_EQ(pool.initialize(bad.data(), 1, 0, 1, 1, -32768, 1000), kFail);
    EXPECT_EQ(pool.rawMeterArrays().arrayIDNum(), 0u);

    // Initialising again replaces the tables.
    init({meter(PARRAY::kTypeFLOAT, 4, "level"), meter(PARRAY::kTypeFLOAT, 2, "gr")});
    EXPECT_EQ(pool.peakMeterArrays().arrayIDNum(), 2u);
    EXPECT_EQ(pool.finalize(), 0u);
    EXPECT_EQ(pool.peakMeterArrays().arrayIDNum(), 0u);
}

// The object component's four level meters at its largest size.
TEST_F(MeterPoolTest, ObjectComponentMeters) {
    init({meter(PARRAY::kTypeFLOAT, 128, "level", "In"), meter(PARRAY::kTypeFLOAT, 64, "level", "OBAOut"),
          meter(PARRAY::kTypeFLOAT, 16, "level", "SwfrOut"), meter(PARRAY::kTypeFLOAT, 1, "level", "AUXOut")},
         1000);
    std::vector<float> in(128);
    // Element i is at -i dB, so its code is 126 - i until it reaches 0: element 6 gives 120,
    // element 125 gives 1, and element 127 is below the range and gives 0.
    for (size_t i = 0; i < in.size(); ++i)
        in[i] = std::pow(10.0f, -static_cast<float>(i) / 20.0f);
    ASSERT_EQ(writeFloats(0, in), 0u);
    const auto codes = contents<uint8>(pool.currentMeterArrays(), 0);
    ASSERT_EQ(codes.size(), 128u);
    EXPECT_EQ(codes[0], 126);
    EXPECT_EQ(codes[6], 120);
    EXPECT_EQ(codes[125], 1);
    EXPECT_EQ(codes[127], 0);
    // After a single write onto cleared tables the greatest code seen is the current one, so both
    // tables agree.
    EXPECT_EQ(contents<uint8>(pool.peakMeterArrays(), 0), codes);
    EXPECT_EQ(contents<uint8>(pool.currentMeterArrays(), 3).size(), 1u);
}

} // namespace
