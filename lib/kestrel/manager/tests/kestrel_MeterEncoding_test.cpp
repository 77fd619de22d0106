#include "kestrel_MeterEncoding.h"
#include "mtrp_aprx.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdio>
#include <limits>

using namespace KESTREL;

namespace {

constexpr float kInf = std::numeric_limits<float>::infinity();
const float kNaN = std::numeric_limits<float>::quiet_NaN();

struct Case {
    float in;
    int code;
};

TEST(MeterEncoding, ByteFromLinear) {
    const Case cases[] = {{1.0f, 126}, {2.0f, 127},  {0.5f, 120},   {0.1f, 106},
                          {1e-6f, 6},  {0.0f, 0},    {0.999f, 126}, {-0.0f, 0},
                          {-0.5f, 0},  {5.0e-7f, 0}, {5.2e-7f, 1},  {1.0001f, 127}};
    for (const auto& c : cases)
        EXPECT_EQ(floatLinearToSCPMeterData(c.in, 0.0f), c.code) << c.in;
}

TEST(MeterEncoding, ByteFromLinearWithOffset) {
    // 0.5 is -6.02 dB: +3 dB reads -3, +10 dB wraps as the code always has, -200 dB is below.
    EXPECT_EQ(floatLinearToSCPMeterData(0.5f, 3.0f), 123);
    EXPECT_EQ(floatLinearToSCPMeterData(0.5f, 7.0f), 126);
    EXPECT_EQ(floatLinearToSCPMeterData(0.5f, 10.0f), 129);
    EXPECT_EQ(floatLinearToSCPMeterData(0.5f, 140.0f), (133 + 126) % 256);
    EXPECT_EQ(floatLinearToSCPMeterData(0.5f, -200.0f), 0);
}

TEST(MeterEncoding, ByteFromDb) {
    const Case cases[] = {{0.0f, 126},  {0.3f, 127},  {-0.5f, 126}, {-1.0f, 125}, {-125.9f, 1},
                          {-126.0f, 0}, {-125.0f, 1}, {-6.5f, 120}, {-0.0f, 126}, {-1000.0f, 0}};
    for (const auto& c : cases)
        EXPECT_EQ(floatDbToSCPMeterData(c.in, 0.0f), c.code) << c.in;
    // An offset also shifts by the 0.0001 dB bias: -6 + 6 lands just below 0 dB.
    EXPECT_EQ(floatDbToSCPMeterData(-6.0f, 6.0f), 126);
    EXPECT_EQ(floatDbToSCPMeterData(-6.0f, 7.0f), 127);
    EXPECT_EQ(floatDbToSCPMeterData(-6.0f, -2.0f), 118);
}

TEST(MeterEncoding, WordFromLinear) {
    const Case cases[] = {{0.5f, -602},           {2.0f, 602},     {0.0f, -32768},     {1.0f, 0},
                          {-0.0f, -32767},        {-1.0f, -32767}, {4.0e-17f, -32767}, {3.0e16f, 32766},
                          {2.4154999e16f, 32766}, {0.1f, -2000}};
    for (const auto& c : cases)
        EXPECT_EQ(floatLinear100ToSCPWMeterData(c.in, 0.0f), c.code) << c.in;
    EXPECT_EQ(floatLinear100ToSCPWMeterData(0.5f, 6.0f), -2);
}

TEST(MeterEncoding, WordFromDb) {
    const Case cases[] = {{-12.345f, -1234}, {327.66f, 32766},   {-327.67f, -32767}, {kInf, 32767},
                          {-kInf, -32768},   {0.0f, 0},          {12.345f, 1234},    {400.0f, 32766},
                          {-400.0f, -32767}, {-327.66f, -32766}, {327.65f, 32765}};
    for (const auto& c : cases)
        EXPECT_EQ(floatDb100ToSCPWMeterData(c.in, 0.0f), c.code) << c.in;
    EXPECT_EQ(floatDb100ToSCPWMeterData(-12.0f, 2.0f), -1000);
}

TEST(MeterEncoding, ScpMeterDataToDb) {
    const int expected[][2] = {{126, 0}, {120, -6}, {0, -126}, {200, 0}, {127, 0}, {255, 0}, {1, -125}};
    for (const auto& e : expected)
        EXPECT_EQ(scpMeterDataToDB(static_cast<uint8>(e[0])), e[1]) << e[0];
}

TEST(MeterEncoding, AbsoluteHold) {
    struct Case {
        int16 current;
        int16 held;
        bool hold;
    };
    const Case words[] = {{-5, 3, true},  {5, 0, false},   {-5, 0, true}, {7, 5, true},
                          {-7, -5, true}, {-3, -5, false}, {5, -3, true}, {0, 5, false},
                          {0, -5, false}, {3, 5, false},   {0, 0, false}, {-32768, 0, true}};
    for (const auto& c : words)
        EXPECT_EQ(needsAbsoluteHold(c.current, c.held), c.hold) << c.current << " " << c.held;
    EXPECT_TRUE(needsAbsoluteHold(uint8{3}, uint8{200}));
    EXPECT_FALSE(needsAbsoluteHold(uint8{200}, uint8{3}));
    EXPECT_FALSE(needsAbsoluteHold(uint8{7}, uint8{7}));
}

// Every non-finite or huge input, as value and as offset, gives a defined code; the sanitizer run
// turns any out-of-range conversion into a failure.
TEST(MeterEncoding, NonFiniteAndHugeInputs) {
    const float inputs[] = {kNaN, -kNaN, kInf, -kInf, 1e38f, -1e38f};
    const int linearByte[] = {126, 126, 127, 0, 127, 0};
    const int dbByte[] = {0, 0, 127, 0, 127, 0};
    const int linearWord[] = {0, 0, 32766, -32767, 32766, -32767};
    const int dbWord[] = {32767, -32768, 32767, -32768, 32766, -32767};
    // As an offset: a NaN level is far below, beyond the integer range over or below.
    const int offsetByte[] = {0, 0, 127, 0, 127, 0};
    const int offsetWord[] = {-32767, -32767, 32766, -32767, 32766, -32767};
    for (size_t i = 0; i < std::size(inputs); ++i) {
        const float v = inputs[i];
        SCOPED_TRACE(i);
        EXPECT_EQ(floatLinearToSCPMeterData(v, 0.0f), linearByte[i]);
        EXPECT_EQ(floatDbToSCPMeterData(v, 0.0f), dbByte[i]);
        EXPECT_EQ(floatLinear100ToSCPWMeterData(v, 0.0f), linearWord[i]);
        EXPECT_EQ(floatDb100ToSCPWMeterData(v, 0.0f), dbWord[i]);
        EXPECT_EQ(floatLinearToSCPMeterData(0.5f, v), offsetByte[i]);
        EXPECT_EQ(floatDbToSCPMeterData(-6.0f, v), offsetByte[i]);
        EXPECT_EQ(floatLinear100ToSCPWMeterData(0.5f, v), offsetWord[i]);
        EXPECT_EQ(floatDb100ToSCPWMeterData(-6.0f, v), offsetWord[i]);
    }
    // Just inside and beyond the 32-bit range of the byte encoding's truncation (the -6 dB vanish in
    // the offset's rounding).
    EXPECT_EQ(floatLinearToSCPMeterData(0.5f, 2147483520.0f), (2147483520u + 126u) & 0xFFu);
    EXPECT_EQ(floatLinearToSCPMeterData(0.5f, 2147483648.0f), 127);
}

// Linear values over the byte encoding's whole range against a double-precision logarithm: the
// approximation and the 0.0001 dB bias may move a value across a code boundary only when it lies
// within 0.01 dB of it.
TEST(MeterEncoding, LinearAgainstDoubleReference) {
    constexpr int kValues = 10000;
    int byteDiffs = 0;
    int wordDiffs = 0;
    for (int i = 0; i < kValues; ++i) {
        const float v = static_cast<float>(std::pow(10.0, -6.3 * (i + 0.5) / kValues));
        const double db = 20.0 * std::log10(static_cast<double>(v));
        SCOPED_TRACE(v);

        int byteRef = static_cast<int>(std::trunc(db));
        byteRef = byteRef < -125 ? 0 : byteRef + 126;
        const int byte = floatLinearToSCPMeterData(v, 0.0f);
        if (byte != byteRef) {
            ++byteDiffs;
            EXPECT_EQ(std::abs(byte - byteRef), 1);
            EXPECT_LE(std::fabs(db - std::round(db)), 0.01);
        }

        const double hundredths = db * 100.0;
        const int wordRef = static_cast<int>(std::trunc(hundredths));
        const int word = floatLinear100ToSCPWMeterData(v, 0.0f);
        if (word != wordRef) {
            ++wordDiffs;
            ASSERT_EQ(std::abs(word - wordRef), 1);
            // The boundary between the two codes, in hundredths: both codes truncate toward zero.
            const double boundary =
                std::min(word, wordRef) < 0 ? std::max(word, wordRef) : std::min(word, wordRef) + 1;
            EXPECT_LE(std::fabs(hundredths - boundary), 1.0);
        }
    }
    RecordProperty("byteDiffs", byteDiffs);
    RecordProperty("wordDiffs", wordDiffs);
    std::printf("linear values off the double reference: %d byte codes, %d word codes of %d\n", byteDiffs,
                wordDiffs, kValues);
    // Only values next to a boundary differ: a small share, never a systematic shift.
    EXPECT_LT(byteDiffs, kValues / 100);
    EXPECT_LT(wordDiffs, kValues / 20);
}

// The byte code straight from the logarithm, step by step.
int byteCodeByLogarithm(float v, float offset) {
    const float level = (20.0f * mtrp_aprx_log10(v) + offset) + -0.0001f;
    if (level <= -126.0f)
        return 0;
    return (static_cast<int>(level) + 126) & 0xFF;
}

// Without an offset the byte code is looked up; it must be the logarithm's code for every value,
// above all for the values next to each whole dB, where a code changes.
TEST(MeterEncoding, ByteFromLinearLookUpMatchesLogarithm) {
    const uint32 lo = std::bit_cast<uint32>(5.0118e-7f);
    const uint32 hi = std::bit_cast<uint32>(1.0f);
    int mismatches = 0;
    auto check = [&](uint32 bits) {
        const float v = std::bit_cast<float>(bits);
        if (floatLinearToSCPMeterData(v, 0.0f) != byteCodeByLogarithm(v, 0.0f) && ++mismatches <= 5)
            ADD_FAILURE() << std::hexfloat << v;
    };
    for (uint32 b = lo; b < hi; b += 61)
        check(b);
    for (int db = -126; db <= 0; ++db) {
        const uint32 edge = std::bit_cast<uint32>(static_cast<float>(std::pow(10.0, db / 20.0)));
        for (uint32 b = edge - 8192; b <= edge + 8192; ++b)
            if (b >= lo && b < hi)
                check(b);
    }
    EXPECT_EQ(mismatches, 0);
    // With an offset the logarithm is taken each time.
    for (float v : {0.3f, 0.001f, 7e-7f})
        EXPECT_EQ(floatLinearToSCPMeterData(v, 0.25f), byteCodeByLogarithm(v, 0.25f)) << v;
}

TEST(MeterApprox, Logarithms) {
    EXPECT_EQ(mtrp_aprx_log10(0.1f), -1.0f);
    EXPECT_EQ(mtrp_aprx_log10(1.0f), 0.0f);
    EXPECT_EQ(mtrp_aprx_ln(1.0f), 0.0f);
    EXPECT_EQ(mtrp_aprx_ln(-1.0f), 0.0f);
    EXPECT_EQ(mtrp_aprx_log10(-kInf), 0.0f);
    EXPECT_EQ(mtrp_aprx_ln(0.0f), -87.3365f);
    EXPECT_EQ(mtrp_aprx_ln(-0.0f), -87.3365f);
    EXPECT_EQ(mtrp_aprx_ln(1e-40f), -87.3365f);
    EXPECT_EQ(mtrp_aprx_log10(0.0f), -37.92976f);
    EXPECT_EQ(mtrp_aprx_ln(kInf), 0.0f);
    EXPECT_EQ(mtrp_aprx_log10(kNaN), 0.0f);
    for (float x = 1e-30f; x < 1e30f; x *= 3.7f) {
        EXPECT_NEAR(mtrp_aprx_ln(x), std::log(x), 1e-5 * std::max(1.0f, std::fabs(std::log(x)))) << x;
        EXPECT_NEAR(mtrp_aprx_log10(x), std::log10(x), 1e-5 * std::max(1.0f, std::fabs(std::log10(x)))) << x;
    }
}

TEST(MeterApprox, Powers) {
    EXPECT_EQ(mtrp_aprx_pow10(0.0f), 1.0f);
    EXPECT_EQ(mtrp_aprx_pow(0.0f, 2.0f), 0.0f);
    EXPECT_EQ(mtrp_aprx_pow(-3.0f, 2.0f), 0.0f);
    EXPECT_EQ(mtrp_aprx_pow(5.0f, 0.0f), 1.0f);
    EXPECT_EQ(mtrp_aprx_pow(1.0f, 7.0f), 1.0f);
    EXPECT_EQ(mtrp_aprx_exp(0.0f), 1.0f);
    EXPECT_EQ(mtrp_aprx_exp(1e-45f), 1.0f);
    EXPECT_EQ(mtrp_aprx_pow10(3.0f), 1000.0f);
    EXPECT_EQ(mtrp_aprx_pow10(-2.0f), 0.01f);
    EXPECT_EQ(mtrp_aprx_pow10(9.0f), 1e9f);
    for (float x = -9.9f; x < 9.9f; x += 0.37f)
        EXPECT_NEAR(mtrp_aprx_pow10(x) / std::pow(10.0f, x), 1.0f, 1e-5f) << x;
    EXPECT_NEAR(mtrp_aprx_exp(2.5f) / std::exp(2.5f), 1.0f, 1e-5f);
    EXPECT_NEAR(mtrp_aprx_pow(2.0f, 10.0f) / 1024.0f, 1.0f, 1e-4f);
}

// From an integer part of 10 on, the power of ten goes on in floating point instead of overflowing.
TEST(MeterApprox, PowersBeyondTheIntegerProduct) {
    EXPECT_NEAR(mtrp_aprx_pow10(10.0f) / 1e10f, 1.0f, 1e-6f);
    EXPECT_NEAR(mtrp_aprx_pow10(12.5f) / std::pow(10.0f, 12.5f), 1.0f, 1e-5f);
    EXPECT_NEAR(mtrp_aprx_pow10(-20.25f) / std::pow(10.0f, -20.25f), 1.0f, 1e-5f);
    EXPECT_NEAR(mtrp_aprx_exp(60.0f) / std::exp(60.0f), 1.0f, 1e-4f);
    EXPECT_EQ(mtrp_aprx_pow10(39.0f), kInf);
    EXPECT_EQ(mtrp_aprx_pow10(1e30f), kInf);
    EXPECT_EQ(mtrp_aprx_pow10(kInf), kInf);
    EXPECT_EQ(mtrp_aprx_pow10(-1e30f), 0.0f);
    EXPECT_EQ(mtrp_aprx_pow10(-kInf), 0.0f);
    EXPECT_TRUE(std::isnan(mtrp_aprx_pow10(kNaN)));
    EXPECT_EQ(mtrp_aprx_pow(10.0f, 1e30f), kInf);
}

} // namespace
