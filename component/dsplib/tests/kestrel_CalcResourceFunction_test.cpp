/*
 * Runs three interchangeable linear estimate functions through one table by function pointer, then
 * checks their error path and two quadratic surface functions. Results are truncated after adding
 * one half, so fractions are chosen around that point.
 */
#include "kestrel_CalcResourceFunction.h"

#include "hlib_TestHooks.h"

#include <gtest/gtest.h>

using namespace KESTREL;

namespace {

using Lerp = uint32 (*)(uint32, uint32, uint32, double, double);

TEST(CalcResource, LerpOverTheElementCount) {
    struct Case {
        uint32 offset, a, b;
        double intercept, slope;
        uint32 figure;
    };
    Case const cases[] = {
        {0, 32, 16, 100.0, 2.0, 1124},      // 512·2 + 100
        {512, 32, 16, 100.0, 2.0, 100},     // a·b at the offset: the intercept
        {500, 32, 16, 0.25, 0.5, 6},        // 12·0.5 + 0.25 + 0.5 truncated
        {0, 0, 16, 7.4, 1.0, 7},
        {0, 65536, 65536, 3.0, 1.0, 3},     // a·b counted in 32 bits wraps to 0
    };
    for (Lerp lerp : {&KRVCalcResourceLerp, &KRVaCalcResourceLerp, &calcMemoryResourceLerp}) {
        for (Case const& c : cases)
            EXPECT_EQ(lerp(c.offset, c.a, c.b, c.intercept, c.slope), c.figure) << c.offset << " " << c.a;
    }
}

TEST(CalcResource, LerpBelowTheOffsetReportsAndAnswersAllOnes) {
    for (Lerp lerp : {&KRVCalcResourceLerp, &KRVaCalcResourceLerp, &calcMemoryResourceLerp}) {
        // Clearing the recorded hooks for each function lets the test demand exactly one debug
        // break per call. The offset 513 exceeds 32·16 = 512, so an unsigned difference would
        // wrap.
        hlib_test::resetHooks();
        EXPECT_EQ(lerp(513, 32, 16, 100.0, 2.0), 0xFFFFFFFFu);
        auto const breaks = hlib_test::debugBreaks();
        ASSERT_EQ(breaks.size(), 1u);
        EXPECT_EQ(breaks[0].file, "component/dsplib/kestrel_CalcResourceFunction");
    }
}

// After the two variables come the factors of x², x, x·y, y, y² and the constant, in that order.
TEST(CalcResource, LeastSquaresSurface) {
    // 1·4 + 2·2 + 3·2·3 + 4·3 + 5·9 + 6 = 89, plus the half that rounds.
    EXPECT_EQ(KRVCalcResourceLSM(2, 3, 1, 2, 3, 4, 5, 6), 89u);
    EXPECT_EQ(KRVaCalcResourceLSM(2, 3, 1, 2, 3, 4, 5, 6), 89u);
    // 0.49 + 0.5 truncates to 0, while 0.5 + 0.5 reaches 1.
    EXPECT_EQ(KRVCalcResourceLSM(0, 0, 0, 0, 0, 0, 0, 0.49), 0u);
    EXPECT_EQ(KRVCalcResourceLSM(0, 0, 0, 0, 0, 0, 0, 0.5), 1u);
    EXPECT_EQ(KRVCalcResourceLSM(128, 64, 0.5, 0, 0, 0, 0.25, 0), 9216u); // 8192 + 1024
}

} // namespace
