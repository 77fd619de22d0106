// Helpers of the rule tests: attributes, text capture and a fixture that clears the typed-entry flags.
#ifndef EXPR_TESTSUPPORT_H
#define EXPR_TESTSUPPORT_H

#include "expr_DynamicsExpression.h"
#include "expr_IndexTableExpression.h"
#include "expr_LevelFrequencyExpression.h"
#include "expr_StringTableExpression.h"
#include "expr_TimeRangeExpression.h"
#include "expr_Utilities.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace exprtest {

inline const std::string kInf = "\xE2\x88\x9E";

// The defaults give a step of 1, no scaling and an empty unit, so most tests name only the range.
inline Expression::PrmAttribute attr(HVariant mn, HVariant mx, uint32 scaling = 0, int step = 1,
                                     char const* unit = "") {
    Expression::PrmAttribute a;
    a.min = mn;
    a.max = mx;
    a.step = step;
    a.scaling = scaling;
    a.setUnit(unit);
    return a;
}

inline void clearTypedEntryFlags() {
    Expression::Q6F12Expression::inputFlg = false;
    Expression::Dyna480RatioExpression::inputFlg = false;
    Expression::DynHoldExpression::inputFlg = false;
    Expression::DynReleaseExpression::inputFlg = false;
    Expression::ProcDelayTimeExpression::inputFlg = false;
}

struct Text {
    uint32 code;
    uint32 length;
    std::string text;
};

inline Text textOf(Expression::IExpression const& rule, HVariant const& value, Expression::PrmAttribute const& a,
                   uint32 capacity = 255, uint16 format = Expression::FORMAT_LONG) {
    // One byte more than the capacity told to the rule, which leaves room for the NUL set below.
    // The filler makes bytes the rule did not write visible.
    std::vector<char> buffer(capacity + 1, '\x7F');
    Text t{};
    t.code = rule.toText(buffer.data(), t.length, capacity, value, a, format);
    buffer[capacity] = '\0';
    // Reads up to the first NUL. A unit written behind the text's NUL is not captured, so tests of
    // it need their own buffer.
    t.text = buffer.data();
    return t;
}

struct Parsed {
    uint32 code;
    HVariant value;
};

inline Parsed parse(Expression::IExpression const& rule, char const* text, Expression::PrmAttribute const& a,
                    uint32 length = 0xFFFFFFFFu) {
    // The preset value is one a table parse would not produce, so an unwritten result stands out.
    Parsed p{0, HVariant(-999999)};
    // The default length means "measure the text", which requires a non-null pointer.
    if (length == 0xFFFFFFFFu) length = static_cast<uint32>(std::strlen(text));
    p.code = rule.fromText(p.value, text, length, a);
    return p;
}

// Every test of the rules starts with the process-wide typed-entry flags clear (tests may run shuffled).
class RuleTest : public ::testing::Test {
protected:
    void SetUp() override { clearTypedEntryFlags(); }
    // Clears again afterwards because tests outside this fixture do not reset the flags
    // themselves.
    void TearDown() override { clearTypedEntryFlags(); }
};

}  // namespace exprtest

#endif  // EXPR_TESTSUPPORT_H
