// The member functions that the coefficient and logic bases give their derived classes: a fixed
// answer without an accessor, otherwise the accessor's operation with the same arguments.
#include "kestrel_TestFakes.h"

#include <gtest/gtest.h>

#include <functional>

using namespace kestrel_test;
using ::testing::_;
using ::testing::DoAll;
using ::testing::Return;
using ::testing::SetArgReferee;
using ::testing::StrEq;

namespace {

// One row of the table below: a label for the failure message and a predicate. Both objects are
// handed to each predicate, so a row can cover functions that the two bases share as well as
// functions that only one of them has.
struct Fixed {
    const char* what;
    // std::function lets lambdas with and without captures sit in one array. The generic auto&
    // parameters are deduced as TestCalcCoef and TestLogic when a lambda is converted to this
    // type.
    std::function<bool(TestCalcCoef&, TestLogic&)> holds;
};

// Holds when the call was refused and the variant was also reset to Invalid. v comes in by
// reference and its type is read in the body, so the call written as the first argument has
// already run and changed it, whatever the order in which arguments are evaluated.
bool invalidWith(uint32 rc, const VariantType& v) {
    return rc == 0x80000000u && v.type() == VariantType::Invalid;
}

} // namespace

// Neither object is initialized here, so each call has to be answered by the base itself. The
// getters checked for 0 or 254 return the value directly and have no room for an error; functions
// that return a status give 0x80000000.
TEST(MemberCalls, FixedAnswersWithoutAnAccessor) {
    Life life;
    // Both objects live on the heap and are given up with release() at the end rather than
    // deleted. They keep a reference to life and their destructors write to it, so life has to be
    // declared before them and outlast them.
    TestCalcCoef& c = *new TestCalcCoef(life);
    TestLogic& l = *new TestLogic(life);
    // No row looks at the contents of text or bytes afterwards; they only provide an address to
    // pass along with a size.
    char text[4];
    uint8 bytes[4];
    // The lambdas capture this one variant by reference, so it carries its state from row to row.
    // A row that checks for Invalid must therefore give it a valid value first.
    VariantType v(8);
    const Fixed rows[] = {
        {"getParamUInt32",
         [](auto& c, auto& l) { return c.getParamUInt32(1, 2, 3) == 0 && l.getParamUInt32(1, 2, 3) == 0; }},
        {"getParamSInt32",
         [](auto& c, auto& l) { return c.getParamSInt32(1, 2, 3) == 0 && l.getParamSInt32(1, 2, 3) == 0; }},
        {"getParamBool",
         [](auto& c, auto& l) { return c.getParamBool(1, 2, 3) == 0 && l.getParamBool(1, 2, 3) == 0; }},
        {"getParamFloat",
         [](auto& c, auto& l) {
             return c.getParamFloat(1, 2, 3) == 0.0f && l.getParamFloat(1, 2, 3) == 0.0f;
         }},
        {"getParamString",
         [&](auto& c, auto& l) {
             // The return value is a status here, since the data would go to the buffer. That is
             // why the expected answer is 0x80000000 and not the 0 of the numeric getters.
             return c.getParamString(1, 2, 3, text, 4) == 0x80000000u &&
                    l.getParamString(1, 2, 3, text, 4) == 0x80000000u;
         }},
        {"getParamBinary",
         [&](auto& c, auto& l) {
             return c.getParamBinary(1, 2, 3, bytes, 4) == 0x80000000u &&
                    l.getParamBinary(1, 2, 3, bytes, 4) == 0x80000000u;
         }},
        {"getParamNumX/Y",
         [](auto& c, auto& l) {
             return c.getParamNumX(1) == 0 && c.getParamNumY(1) == 0 && l.getParamNumX(1) == 0 &&
                    l.getParamNumY(1) == 0;
         }},
        {"ranges",
         [&](auto& c, auto& l) {
             // Results are gathered with &= so that a failed check does not keep the later calls
             // from running, which a chain of && would do.
             bool ok = true;
             // The pointer type makes these calls go through the shared ParamReadCalls base, and
             // the cast compiles only while the coefficient base still derives from it. The list
             // has a single element, so the body runs once.
             for (auto* f : {static_cast<ParamReadCalls<CalcCoefFunctionBase, IManagerAccessor_V1>*>(&c)}) {
                 (void)v.setUInt32(1);
                 // v gets a valid value before each call. Without that, the Invalid left by the
                 // previous call would satisfy the check even if the next function never touched
                 // its argument.
                 ok &= invalidWith(f->getParamMin(1, v), v);
                 (void)v.setUInt32(1);
                 ok &= invalidWith(f->getParamMax(1, v), v);
                 (void)v.setUInt32(1);
                 ok &= invalidWith(f->getParamDefault(1, v), v);
                 (void)v.setUInt32(1);
                 ok &= invalidWith(f->getParamNominal(1, v), v);
                 (void)v.setUInt32(1);
                 ok &= invalidWith(f->getParamStep(1, v), v);
             }
             (void)v.setUInt32(1);
             // The logic object is called directly, with the same preparation of v before each
             // call.
             ok &= invalidWith(l.getParamMin(1, v), v);
             (void)v.setUInt32(1);
             ok &= invalidWith(l.getParamStep(1, v), v);
             return ok;
         }},
        {"setParam*",
         [&](auto& c, auto& l) {
             bool ok = true;
             // Within a line && skips the second object once the first has failed. The row is
             // false in that case anyway, so only the number of calls made differs.
             ok &= c.setParamUInt32(1, 2, 3, 4) == 0x80000000u && l.setParamUInt32(1, 2, 3, 4) == 0x80000000u;
             ok &=
                 c.setParamSInt32(1, 2, 3, -4) == 0x80000000u && l.setParamSInt32(1, 2, 3, -4) == 0x80000000u;
             ok &=
                 c.setParamFloat(1, 2, 3, 1.f) == 0x80000000u && l.setParamFloat(1, 2, 3, 1.f) == 0x80000000u;
             ok &= c.setParamBool(1, 2, 3, 1) == 0x80000000u && l.setParamBool(1, 2, 3, 1) == 0x80000000u;
             ok &= c.setParamString(1, 2, 3, "a") == 0x80000000u &&
                   l.setParamString(1, 2, 3, "a") == 0x80000000u;
             ok &= c.setParamBinary(1, 2, 3, bytes, 1) == 0x80000000u &&
                   l.setParamBinary(1, 2, 3, bytes, 1) == 0x80000000u;
             return ok;
         }},
        {"sendMessage",
         [&](auto& c, auto& l) {
             // Only the status counts; whatever value earlier rows left in v is passed on.
             return c.sendMessage("m", 1, 2, v) == 0x80000000u && l.sendMessage("m", 1, 2, v) == 0x80000000u;
         }},
        {"setCoef*",
         [](auto& c, auto&) {
             // The logic parameter is unnamed because these functions are tested on the
             // coefficient object alone. Setters return a status, so the unsuccessful answer is
             // the error code.
             return c.setCoefUInt8(0, 0, 0, 0, 1) == 0x80000000u &&
                    c.setCoefSInt8(0, 0, 0, 0, -1) == 0x80000000u &&
                    c.setCoefUInt32(0, 0, 0, 0, 1) == 0x80000000u &&
                    c.setCoefSInt32(0, 0, 0, 0, -1) == 0x80000000u &&
                    c.setCoefFloat(0, 0, 0, 0, 1) == 0x80000000u &&
                    c.setCoefDouble(0, 0, 0, 0, 1) == 0x80000000u;
         }},
        {"getCoef*",
         [](auto& c, auto&) {
             // These return the coefficient itself, so a missing accessor shows as a plain zero of
             // the matching type.
             return c.getCoefUInt8(0, 0, 0, 0) == 0 && c.getCoefSInt8(0, 0, 0, 0) == 0 &&
                    c.getCoefUInt32(0, 0, 0, 0) == 0 && c.getCoefSInt32(0, 0, 0, 0) == 0 &&
                    c.getCoefFloat(0, 0, 0, 0) == 0.0f && c.getCoefDouble(0, 0, 0, 0) == 0.0;
         }},
        {"getMeter*",
         [](auto& c, auto&) {
             return c.getMeterUInt32(0, 0, 0, 0) == 0 && c.getMeterSInt32(0, 0, 0, 0) == 0 &&
                    c.getMeterFloat(0, 0, 0, 0) == 0.0f;
         }},
        {"componentFile*",
         [&](auto& c, auto&) {
             // componentFileWrite is left out of this row on purpose of the final check: it
             // reports a debug break even without an accessor, and the list of breaks must stay
             // empty. The open uses mode 1, which is not reported either.
             void* h = nullptr;
             uint32 n = 0;
             return c.componentFileOpen(&h, "f", 1) == 0x80000000u &&
                    c.componentFileClose(&h) == 0x80000000u &&
                    c.componentFileRead(bytes, &n, 4, &h) == 0x80000000u &&
                    c.componentFileSeek(0, KESTREL_FSW_SEEK_SET, &h) == 0x80000000u &&
                    c.componentFileGetSize(&n, "f") == 0x80000000u;
         }},
        {"level meters",
         [](auto&, auto& l) {
             // These three answer 0, while getGRMeter has a row of its own because its fixed
             // answer is 254.
             return l.getLevelMeter(0, 0, 0, 0) == 0 && l.getLevel100Meter(0, 0, 0, 0) == 0 &&
                    l.getHoldLevelMeter(0, 0, 0, 0) == 0;
         }},
        {"getGRMeter 254", [](auto&, auto& l) { return l.getGRMeter(0, 0, 0, 0) == 254; }},
        {"getLogicIn/OutValue",
         [&](auto&, auto& l) {
             // The 9s differ from the expected 0, so the test can tell a function that clears its
             // outputs from one that leaves them alone. The 5 put into v does the same for the
             // Invalid check.
             unsigned type = 9, norm = 9;
             unsigned char dirty = 9;
             (void)v.setUInt32(5);
             // The call is the leftmost operand of the && chain, so it has finished before type,
             // norm, dirty and v are read.
             bool ok = l.getLogicInValue(0, type, v, norm, dirty) == 0x80000000u && type == 0 && norm == 0 &&
                       dirty == 0 && v.type() == VariantType::Invalid;
             // The first call has just cleared the outputs, so they are set to 9 again for the
             // second. The assignment runs from right to left through the unsigned char, which
             // holds 9 without loss.
             type = norm = dirty = 9;
             (void)v.setUInt32(5);
             // With ok already false the second call is skipped and the row fails.
             return ok && l.getLogicOutValue(0, type, v, norm, dirty) == 0x80000000u && type == 0 &&
                    norm == 0 && dirty == 0 && v.type() == VariantType::Invalid;
         }},
        {"logic outputs",
         [](auto&, auto& l) {
             return l.setLogicOutNormValue(0, 1) == 0x80000000u && l.setLogicOutUInt(0, 1) == 0x80000000u &&
                    l.setLogicOutSInt(0, -1) == 0x80000000u && l.setLogicOutFloat(0, 1) == 0x80000000u &&
                    l.setLogicOutString(0, "s") == 0x80000000u && l.setLogicOutEvent(0) == 0x80000000u &&
                    l.triggerLogic() == 0x80000000u;
         }},
        {"port info",
         [&](auto&, auto& l) {
             // These variables only fill the parameter list; the row checks the status and not
             // what becomes of them.
             unsigned type = 0, res = 0;
             VariantType max(0);
             return l.changeLogicInPortInfo(0, "n", v, v, 1) == 0x80000000u &&
                    l.changeLogicOutPortInfo(0, "n", v, v, 1) == 0x80000000u &&
                    l.getPrevLogicOutPortInfo(0, type, v, max, res) == 0x80000000u &&
                    l.receivePrevLogicData(0) == 0x80000000u;
         }},
        {"getLocalDateTime",
         [](auto&, auto& l) {
             // One variable can stand in for all seven outputs because only the status is
             // examined. The test with a host uses seven different addresses to check their order.
             unsigned a = 0;
             return l.getLocalDateTime(&a, &a, &a, &a, &a, &a, &a) == 0x80000000u;
         }},
    };
    // The hook state is shared between tests, so it is cleared right before the rows run. The
    // check for an empty list after the loop then covers these calls alone.
    hlib_test::resetHooks();
    // A row yields one bool for many calls, so its label is printed on failure to show which group
    // went wrong.
    for (const Fixed& r : rows)
        EXPECT_TRUE(r.holds(c, l)) << r.what;
    // A missing accessor is no error of its own.
    EXPECT_TRUE(hlib_test::debugBreaks().empty());
    (void)c.release();
    (void)l.release();
}

// Each step sets an expectation, makes the call and compares the result. The expectation must come
// first because gMock needs it in place when the call arrives, and WillOnce also demands exactly
// one call.
TEST(MemberCalls, CoefficientBaseReachesTheAccessor) {
    Life life;
    MockManagerAccessor m;
    TestCalcCoef& c = *new TestCalcCoef(life);
    // An assertion rather than an expectation, because without a successful initialize the calls
    // below would not reach m.
    ASSERT_EQ(c.initialize(m, 42, 4, 2, 0, 0, 32, 48000), 0u);
    VariantType v(8);
    char text[4];
    uint8 bytes[4] = {1, 2, 3, 4};
    // The arguments 1, 2, 3 are all different, so a swapped pair would not match. The result 11
    // differs from the 0 given without an accessor, so a fixed answer would fail too.
    EXPECT_CALL(m, getParamUInt32(1, 2, 3)).WillOnce(Return(11u));
    EXPECT_EQ(c.getParamUInt32(1, 2, 3), 11u);
    EXPECT_CALL(m, getParamSInt32(1, 2, 3)).WillOnce(Return(-11));
    EXPECT_EQ(c.getParamSInt32(1, 2, 3), -11);
    EXPECT_CALL(m, getParamFloat(1, 2, 3)).WillOnce(Return(1.5f));
    EXPECT_EQ(c.getParamFloat(1, 2, 3), 1.5f);
    EXPECT_CALL(m, getParamBool(1, 2, 3)).WillOnce(Return(1));
    EXPECT_EQ(c.getParamBool(1, 2, 3), 1);
    // The buffer is matched by address, so the caller's own pointer has to arrive. The host's code
    // 0x80000007 must come back as it is and not be turned into the general 0x80000000.
    EXPECT_CALL(m, getParamString(1, 2, 3, text, 4u)).WillOnce(Return(0x80000007u));
    EXPECT_EQ(c.getParamString(1, 2, 3, text, 4), 0x80000007u);
    EXPECT_CALL(m, getParamBinary(1, 2, 3, bytes, 4u)).WillOnce(Return(0u));
    EXPECT_EQ(c.getParamBinary(1, 2, 3, bytes, 4), 0u);
    EXPECT_CALL(m, getParamNumX(5)).WillOnce(Return(6u));
    EXPECT_EQ(c.getParamNumX(5), 6u);
    EXPECT_CALL(m, getParamNumY(5)).WillOnce(Return(7u));
    EXPECT_EQ(c.getParamNumY(5), 7u);
    // The underscore accepts any variant, so these five check the parameter number, the method
    // reached and the status, but not the variant's content.
    EXPECT_CALL(m, getParamMin(5, _)).WillOnce(Return(1u));
    EXPECT_CALL(m, getParamMax(5, _)).WillOnce(Return(2u));
    EXPECT_CALL(m, getParamDefault(5, _)).WillOnce(Return(3u));
    EXPECT_CALL(m, getParamNominal(5, _)).WillOnce(Return(4u));
    EXPECT_CALL(m, getParamStep(5, _)).WillOnce(Return(5u));
    // The five statuses add up as 1 + 2 + 3 + 4 + 5 = 15. The compiler may evaluate the operands
    // in any order, which is fine because the expectations above are not tied to a sequence.
    EXPECT_EQ(c.getParamMin(5, v) + c.getParamMax(5, v) + c.getParamDefault(5, v) + c.getParamNominal(5, v) +
                  c.getParamStep(5, v),
              15u);
    EXPECT_CALL(m, setParamUInt32(1, 2, 3, 4u)).WillOnce(Return(21u));
    EXPECT_EQ(c.setParamUInt32(1, 2, 3, 4), 21u);
    EXPECT_CALL(m, setParamSInt32(1, 2, 3, -4)).WillOnce(Return(22u));
    EXPECT_EQ(c.setParamSInt32(1, 2, 3, -4), 22u);
    EXPECT_CALL(m, setParamFloat(1, 2, 3, 0.25f)).WillOnce(Return(23u));
    EXPECT_EQ(c.setParamFloat(1, 2, 3, 0.25f), 23u);
    EXPECT_CALL(m, setParamBool(1, 2, 3, 1)).WillOnce(Return(24u));
    EXPECT_EQ(c.setParamBool(1, 2, 3, 1), 24u);
    // StrEq compares the characters; a bare pointer would be compared by address.
    EXPECT_CALL(m, setParamString(1, 2, 3, StrEq("abc"))).WillOnce(Return(25u));
    EXPECT_EQ(c.setParamString(1, 2, 3, "abc"), 25u);
    EXPECT_CALL(m, setParamBinary(1, 2, 3, bytes, 4u)).WillOnce(Return(26u));
    EXPECT_EQ(c.setParamBinary(1, 2, 3, bytes, 4), 26u);
    // The instance's uniqID goes in front.
    EXPECT_CALL(m, sendMessage(42u, StrEq("msg"), 7u, 8u, _)).WillOnce(Return(27u));
    // The caller passes four arguments and the host sees five: (42, "msg", 7, 8, v), with 42 taken
    // from the initialize call above.
    EXPECT_EQ(c.sendMessage("msg", 7, 8, v), 27u);
    // 200 does not fit a signed 8-bit value and would turn into -56 there. The -100 in the next
    // case would become 156 if it passed through an unsigned one.
    EXPECT_CALL(m, setCoefUInt8(1, 2, 3, 4, 200)).WillOnce(Return(31u));
    EXPECT_EQ(c.setCoefUInt8(1, 2, 3, 4, 200), 31u);
    EXPECT_CALL(m, setCoefSInt8(1, 2, 3, 4, -100)).WillOnce(Return(32u));
    EXPECT_EQ(c.setCoefSInt8(1, 2, 3, 4, -100), 32u);
    EXPECT_CALL(m, setCoefUInt32(1, 2, 3, 4, 5u)).WillOnce(Return(33u));
    EXPECT_EQ(c.setCoefUInt32(1, 2, 3, 4, 5), 33u);
    EXPECT_CALL(m, setCoefSInt32(1, 2, 3, 4, -5)).WillOnce(Return(34u));
    EXPECT_EQ(c.setCoefSInt32(1, 2, 3, 4, -5), 34u);
    // 0.5 and 0.75 are exact in binary, so they can be matched with plain equality.
    EXPECT_CALL(m, setCoefFloat(1, 2, 3, 4, 0.5f)).WillOnce(Return(35u));
    EXPECT_EQ(c.setCoefFloat(1, 2, 3, 4, 0.5f), 35u);
    EXPECT_CALL(m, setCoefDouble(1, 2, 3, 4, 0.75)).WillOnce(Return(36u));
    EXPECT_EQ(c.setCoefDouble(1, 2, 3, 4, 0.75), 36u);
    EXPECT_CALL(m, getCoefUInt8(1, 2, 3, 4)).WillOnce(Return(201));
    EXPECT_EQ(c.getCoefUInt8(1, 2, 3, 4), 201);
    EXPECT_CALL(m, getCoefSInt8(1, 2, 3, 4)).WillOnce(Return(-2));
    EXPECT_EQ(c.getCoefSInt8(1, 2, 3, 4), -2);
    EXPECT_CALL(m, getCoefUInt32(1, 2, 3, 4)).WillOnce(Return(3u));
    EXPECT_EQ(c.getCoefUInt32(1, 2, 3, 4), 3u);
    EXPECT_CALL(m, getCoefSInt32(1, 2, 3, 4)).WillOnce(Return(-4));
    EXPECT_EQ(c.getCoefSInt32(1, 2, 3, 4), -4);
    EXPECT_CALL(m, getCoefFloat(1, 2, 3, 4)).WillOnce(Return(5.5f));
    EXPECT_EQ(c.getCoefFloat(1, 2, 3, 4), 5.5f);
    EXPECT_CALL(m, getCoefDouble(1, 2, 3, 4)).WillOnce(Return(6.5));
    EXPECT_EQ(c.getCoefDouble(1, 2, 3, 4), 6.5);
    EXPECT_CALL(m, getMeterUInt32(1, 2, 3, 4)).WillOnce(Return(7u));
    EXPECT_EQ(c.getMeterUInt32(1, 2, 3, 4), 7u);
    EXPECT_CALL(m, getMeterSInt32(1, 2, 3, 4)).WillOnce(Return(-8));
    EXPECT_EQ(c.getMeterSInt32(1, 2, 3, 4), -8);
    EXPECT_CALL(m, getMeterFloat(1, 2, 3, 4)).WillOnce(Return(9.5f));
    EXPECT_EQ(c.getMeterFloat(1, 2, 3, 4), 9.5f);

    // Files: an open that may write and every write are reported, and still reach the host.
    void* h = nullptr;
    uint32 n = 0;
    // One open mode and the number of debug breaks it should cause.
    struct OpenCase {
        uint32 mode;
        size_t reports;
    };
    // The modes that expect a report have at least one of the bits 0x02, 0x20 and 0x40 set. 0x62
    // has all three and still gives a single report, while 0x11, 0x01 and 0x90 have none of them.
    for (OpenCase oc : {OpenCase{0x11, 0}, OpenCase{0x01, 0}, OpenCase{0x02, 1}, OpenCase{0x21, 1},
                        OpenCase{0x41, 1}, OpenCase{0x62, 1}, OpenCase{0x90, 0}}) {
        // Clearing the hooks in each pass makes the count below belong to this one open.
        hlib_test::resetHooks();
        // The same status 41 is expected for reported and unreported modes, which shows that a
        // report does not block the call.
        EXPECT_CALL(m, componentFileOpen(&h, StrEq("Comp/a.bin"), oc.mode)).WillOnce(Return(41u));
        EXPECT_EQ(c.componentFileOpen(&h, "Comp/a.bin", oc.mode), 41u) << oc.mode;
        // The mode is printed in decimal on failure, so 0x62 appears as 98.
        EXPECT_EQ(breaks(CalcCoefFunctionBase::kSource), oc.reports) << oc.mode;
    }
    // From here to the end of the test the count is not reset, so the later checks build on each
    // other.
    hlib_test::resetHooks();
    // The host's answer equals the one given without an accessor. It is the required call on m,
    // not the status, that proves the write got through.
    EXPECT_CALL(m, componentFileWrite(bytes, &n, 4u, &h)).WillOnce(Return(0x80000000u));
    EXPECT_EQ(c.componentFileWrite(bytes, &n, 4, &h), 0x80000000u);
    EXPECT_EQ(breaks(CalcCoefFunctionBase::kSource), 1u);
    EXPECT_CALL(m, componentFileRead(bytes, &n, 4u, &h)).WillOnce(Return(42u));
    EXPECT_EQ(c.componentFileRead(bytes, &n, 4, &h), 42u);
    // A negative offset measured from the end checks that the sign and the origin are both kept.
    EXPECT_CALL(m, componentFileSeek(-3, KESTREL_FSW_SEEK_END, &h)).WillOnce(Return(43u));
    EXPECT_EQ(c.componentFileSeek(-3, KESTREL_FSW_SEEK_END, &h), 43u);
    EXPECT_CALL(m, componentFileGetSize(&n, StrEq("x"))).WillOnce(Return(44u));
    EXPECT_EQ(c.componentFileGetSize(&n, "x"), 44u);
    EXPECT_CALL(m, componentFileClose(&h)).WillOnce(Return(45u));
    EXPECT_EQ(c.componentFileClose(&h), 45u);
    // Still 1 from the write above: the read, seek, size query and close have added nothing.
    EXPECT_EQ(breaks(CalcCoefFunctionBase::kSource), 1u);
    // Without an accessor a write is still reported.
    EXPECT_EQ(c.finalize(), 0u);
    // m already had its one permitted write, so another call to it would fail the test. The error
    // must come from the base itself, and the report raises the count from 1 to 2.
    EXPECT_EQ(c.componentFileWrite(bytes, &n, 4, &h), 0x80000000u);
    EXPECT_EQ(breaks(CalcCoefFunctionBase::kSource), 2u);
    (void)c.release();
}

// The logic base forwards to a different accessor interface, so the parameter calls it shares with
// the coefficient base are sampled again here, followed by the calls that only it has.
TEST(MemberCalls, LogicBaseReachesTheAccessor) {
    Life life;
    MockLogicAccessor m;
    TestLogic& l = *new TestLogic(life);
    ASSERT_EQ(l.initialize(m, 99, 0, 0), 0u);
    VariantType v(8), w(8);
    char text[4];
    uint8 bytes[2] = {9, 8};
    EXPECT_CALL(m, getParamUInt32(1, 2, 3)).WillOnce(Return(11u));
    EXPECT_EQ(l.getParamUInt32(1, 2, 3), 11u);
    EXPECT_CALL(m, getParamFloat(1, 2, 3)).WillOnce(Return(2.5f));
    EXPECT_EQ(l.getParamFloat(1, 2, 3), 2.5f);
    EXPECT_CALL(m, getParamString(1, 2, 3, text, 4u)).WillOnce(Return(12u));
    EXPECT_EQ(l.getParamString(1, 2, 3, text, 4), 12u);
    EXPECT_CALL(m, getParamDefault(6, _)).WillOnce(Return(13u));
    EXPECT_EQ(l.getParamDefault(6, v), 13u);
    EXPECT_CALL(m, setParamBinary(1, 2, 3, bytes, 2u)).WillOnce(Return(14u));
    EXPECT_EQ(l.setParamBinary(1, 2, 3, bytes, 2), 14u);
    // The 99 given to initialize is put in front, as the coefficient base does with its own
    // number.
    EXPECT_CALL(m, sendMessage(99u, StrEq("SetParam"), 1u, 2u, _)).WillOnce(Return(15u));
    EXPECT_EQ(l.sendMessage("SetParam", 1, 2, v), 15u);
    EXPECT_CALL(m, getLevelMeter(1, 2, 3, 4)).WillOnce(Return(100));
    EXPECT_EQ(l.getLevelMeter(1, 2, 3, 4), 100);
    // -1234 needs more than 8 bits and a sign, so a result narrowed on the way would not compare
    // equal.
    EXPECT_CALL(m, getLevel100Meter(1, 2, 3, 4)).WillOnce(Return(-1234));
    EXPECT_EQ(l.getLevel100Meter(1, 2, 3, 4), -1234);
    EXPECT_CALL(m, getHoldLevelMeter(1, 2, 3, 4)).WillOnce(Return(5));
    EXPECT_EQ(l.getHoldLevelMeter(1, 2, 3, 4), 5);
    // The host's 6 has to replace the 254 that is answered without an accessor.
    EXPECT_CALL(m, getGRMeter(1, 2, 3, 4)).WillOnce(Return(6));
    EXPECT_EQ(l.getGRMeter(1, 2, 3, 4), 6);
    // These start at 0 so that the nonzero values written by the mock below can be seen.
    unsigned type = 0, norm = 0, res = 0;
    unsigned char dirty = 0;
    // SetArgReferee counts arguments from zero: 1 is type, 3 is norm and 4 is dirty. Argument 2,
    // the variant, is left alone.
    EXPECT_CALL(m, getLogicInValue(3, _, _, _, _))
        .WillOnce(DoAll(SetArgReferee<1>(2u), SetArgReferee<3>(77u), SetArgReferee<4>(1), Return(0u)));
    EXPECT_EQ(l.getLogicInValue(3, type, v, norm, dirty), 0u);
    EXPECT_EQ(type, 2u);
    EXPECT_EQ(norm, 77u);
    EXPECT_EQ(dirty, 1);
    // The mock writes no outputs this time, so only the status 16 is checked.
    EXPECT_CALL(m, getLogicOutValue(4, _, _, _, _)).WillOnce(Return(16u));
    EXPECT_EQ(l.getLogicOutValue(4, type, v, norm, dirty), 16u);
    EXPECT_CALL(m, setLogicOutNormValue(1, 2u)).WillOnce(Return(17u));
    EXPECT_EQ(l.setLogicOutNormValue(1, 2), 17u);
    EXPECT_CALL(m, setLogicOutUInt(1, 3u)).WillOnce(Return(18u));
    EXPECT_EQ(l.setLogicOutUInt(1, 3), 18u);
    EXPECT_CALL(m, setLogicOutSInt(1, -3)).WillOnce(Return(19u));
    EXPECT_EQ(l.setLogicOutSInt(1, -3), 19u);
    EXPECT_CALL(m, setLogicOutFloat(1, 0.5f)).WillOnce(Return(20u));
    EXPECT_EQ(l.setLogicOutFloat(1, 0.5f), 20u);
    EXPECT_CALL(m, setLogicOutString(1, StrEq("on"))).WillOnce(Return(21u));
    EXPECT_EQ(l.setLogicOutString(1, "on"), 21u);
    EXPECT_CALL(m, setLogicOutEvent(2)).WillOnce(Return(22u));
    EXPECT_EQ(l.setLogicOutEvent(2), 22u);
    EXPECT_CALL(m, triggerLogic()).WillOnce(Return(23u));
    EXPECT_EQ(l.triggerLogic(), 23u);
    EXPECT_CALL(m, changeLogicInPortInfo(1, StrEq("p"), _, _, 5u)).WillOnce(Return(24u));
    EXPECT_EQ(l.changeLogicInPortInfo(1, "p", v, w, 5), 24u);
    EXPECT_CALL(m, changeLogicOutPortInfo(1, StrEq("q"), _, _, 6u)).WillOnce(Return(25u));
    EXPECT_EQ(l.changeLogicOutPortInfo(1, "q", v, w, 6), 25u);
    EXPECT_CALL(m, getPrevLogicOutPortInfo(2, _, _, _, _)).WillOnce(Return(26u));
    EXPECT_EQ(l.getPrevLogicOutPortInfo(2, type, v, w, res), 26u);
    EXPECT_CALL(m, receivePrevLogicData(2)).WillOnce(Return(27u));
    EXPECT_EQ(l.receivePrevLogicData(2), 27u);
    // The array is never read. Its seven distinct addresses are matched one by one, so two outputs
    // passed in the wrong order would fail.
    unsigned d[7];
    EXPECT_CALL(m, getLocalDateTime(&d[0], &d[1], &d[2], &d[3], &d[4], &d[5], &d[6])).WillOnce(Return(28u));
    EXPECT_EQ(l.getLocalDateTime(&d[0], &d[1], &d[2], &d[3], &d[4], &d[5], &d[6]), 28u);
    (void)l.release();
}

// The two bases use different hosts, the manager for parameter info and the player for audio
// processing, so one test holds a mock for each.
TEST(MemberCalls, ParamInfoAndAudioProcessServices) {
    Life life;
    MockManagerAccessor m;
    MockPlayerAccessor p;
    TestParamInfo& pi = *new TestParamInfo(life);
    TestAudioProcess& ap = *new TestAudioProcess(life);
    void* h = nullptr;
    uint32 n = 0;
    uint8 bytes[2] = {};
    // Without an accessor: 0x80000000, and the write checks still report.
    hlib_test::resetHooks();
    // 0x40 on its own is enough for a report; the size query that follows adds none.
    EXPECT_EQ(pi.componentFileOpen(&h, "f", 0x40), 0x80000000u);
    EXPECT_EQ(pi.componentFileGetSize(&n, "f"), 0x80000000u);
    EXPECT_EQ(ap.componentFileWrite(bytes, &n, 2, &h), 0x80000000u);
    uint16 sub = 0;
    EXPECT_EQ(ap.createSubThread(1, 2, sub), 0x80000000u);
    // The reports are counted per source name, so the open from one base and the write from the
    // other are told apart: one each, not two.
    EXPECT_EQ(breaks(ParamInfoFunctionBase::kSource), 1u);
    EXPECT_EQ(breaks(AudioProcessFunctionBase::kSource), 1u);

    ASSERT_EQ(pi.initialize(m), 0u);
    ASSERT_EQ(ap.initialize(p, 1, 2, 2, 0, 0, 8, 44100), 0u);
    // Drops the two reports made before initialization, so the counts below start at zero again.
    hlib_test::resetHooks();
    EXPECT_CALL(m, componentFileOpen(&h, StrEq("f"), 0x02u)).WillOnce(Return(0u));
    EXPECT_EQ(pi.componentFileOpen(&h, "f", 0x02), 0u);
    EXPECT_CALL(m, componentFileWrite(bytes, &n, 2u, &h)).WillOnce(Return(0u));
    EXPECT_EQ(pi.componentFileWrite(bytes, &n, 2, &h), 0u);
    // One report for the open with 0x02 and one for the write, although the host accepted both
    // with 0.
    EXPECT_EQ(breaks(ParamInfoFunctionBase::kSource), 2u);
    // The third argument is a reference through which the host hands back the new number. The
    // uint16 literal matches its type, and 12 differs from the 0 that sub started with.
    EXPECT_CALL(p, createSubThread(5u, 6, _)).WillOnce(DoAll(SetArgReferee<2>(uint16{12}), Return(0u)));
    EXPECT_EQ(ap.createSubThread(5, 6, sub), 0u);
    EXPECT_EQ(sub, 12);
    EXPECT_CALL(p, deleteSubThread(12)).WillOnce(Return(1u));
    EXPECT_EQ(ap.deleteSubThread(12), 1u);
    EXPECT_CALL(p, resumeSubThread(12)).WillOnce(Return(2u));
    EXPECT_EQ(ap.resumeSubThread(12), 2u);
    EXPECT_CALL(p, waitForSubThread(12, 100u)).WillOnce(Return(3u));
    EXPECT_EQ(ap.waitForSubThread(12, 100), 3u);
    // The data pointer is matched by address, so it must be passed on as given.
    EXPECT_CALL(p, fixedComponentEvent(7u, bytes)).WillOnce(Return(4u));
    EXPECT_EQ(ap.fixedComponentEvent(7, bytes), 4u);
    EXPECT_CALL(p, componentLog(StrEq("hello"))).WillOnce(Return(5u));
    EXPECT_EQ(ap.componentLog("hello"), 5u);
    EXPECT_CALL(p, componentFileOpen(&h, StrEq("g"), 0x11u)).WillOnce(Return(6u));
    EXPECT_EQ(ap.componentFileOpen(&h, "g", 0x11), 6u);
    // Mode 0x11 causes no report here either, which matches the table used for the coefficient
    // base.
    EXPECT_EQ(breaks(AudioProcessFunctionBase::kSource), 0u);
    (void)pi.release();
    (void)ap.release();
}
