// Number texts, macro expressions and their arithmetic, names, and the C shims.
#include "hlib_HVariant.h"
#include "mms_ParserFunction.h"
#include "mms_PureFunction.h"
#include "mms_ScriptParser.h"
#include "mms_TestHeapManager.h"

#include <gtest/gtest.h>

#include <pthread.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

using namespace MMS;

namespace {

// "CH" is the front part of "CH_2", so "$CH_2" giving 5 rather than 8 shows that the whole name is
// matched. "Big" is INT32_MAX, so one addition is enough to overflow.
T_MMS_SCRIPT_MACRO const kMacros[] = {{"CH", 8}, {"N", 3}, {"CH_2", 5}, {"Big", 2147483647}};
constexpr uint32 kMacroCount = sizeof kMacros / sizeof kMacros[0];

struct Number {
    uint32 rc;
    int32 value;
    uint32 kind;
    int type;
};

// The presets 12345 and 99 can't be taken for results, so an output left unwritten shows. The
// length leaves out the terminator. Whether a kind is asked for changes the reading: "-5" is
// expected to be -5 with a kind and 0 without one.
Number script(std::string const& text, bool withKind = true) {
    HVariant value(12345);
    uint32 kind = 99;
    uint32 const rc = cnvScriptToNum(text.c_str(), uint32(text.size()), &value, withKind ? &kind : nullptr, kMacros,
                                     kMacroCount);
    return {rc, value.toInt32(nullptr), kind, value.getType()};
}

// A refused expression also answers rc 0 with the value 0, so a 0 from here can mean a refusal as
// well as a result. The check is EXPECT because ASSERT can't be used in a function that returns a
// value.
int32 evaluate(std::string const& text) {
    Number const n = script(text, false);
    EXPECT_EQ(n.rc, 0u) << text;
    return n.value;
}

// Runs work on a thread with a small stack, as the system's tasks may have.
void onSmallStack(size_t bytes, std::function<void()> work) {
    pthread_attr_t attr;
    ASSERT_EQ(pthread_attr_init(&attr), 0);
    ASSERT_EQ(pthread_attr_setstacksize(&attr, bytes), 0);
    pthread_t thread;
    ASSERT_EQ(pthread_create(
                  &thread, &attr,
                  [](void* arg) -> void* {
                      (*static_cast<std::function<void()>*>(arg))();
                      return nullptr;
                  },
                  &work),
              0);
    // The join must come before the return: the thread runs the local work through its address,
    // and callers read the results it stored as soon as this function is back.
    ASSERT_EQ(pthread_join(thread, nullptr), 0);
    pthread_attr_destroy(&attr);
}

} // namespace

TEST(MmsScript, ExpressionTable) {
    struct Case {
        char const* text;
        int32 value;
    };
    // Several rows fix the grouping: "8/2/2" is (8/2)/2 = 2, where grouping from the right would
    // give 8, and "2-3-4" is -5 rather than 3. With the macros, " $CH * ( $N + 1 ) " is 8*(3+1) =
    // 32.
    Case const cases[] = {
        {"2+3*4", 14},
        {"(2+3)*4", 20},
        {"8/2/2", 2},
        {"2-3-4", -5},
        {"7%0", 0},
        {"7/0", 0},
        {"-5", 0},          // no unary minus
        {"1.5*2", 0},       // a float token counts 0
        {"$CH*2", 16},
        {" $CH * ( $N + 1 ) ", 32},
        {"\t7 %\t4", 3},
        {"$CH_2", 5},
        {"$UNKNOWN+1", 1},
        {"$", 0},
        {"$+2", 2},
        {"$9", 0},          // no name, then a number: refused
        {"abc", 0},
        {"2+", 0},
        {"(2", 0},
        {"2)", 0},
        {"()", 0},
        {"", 0},
        {"0-7/2", -3},      // truncation toward zero
        {"0-7%2", -1},
        {"10u+1", 11},      // the base parser's suffixes belong to the number
        {"0x10", 0},        // "0x" alone is no number: the token ends at "0"
        {"4294967295", -1},
        // The input ends at these characters, which are consumed.
        {"3<4", 3},
        {"3>4", 3},
        {"3\n+4", 3},
        {"3\r+4", 3},
        {"3+<4", 0},
    };
    for (Case const& c : cases) {
        EXPECT_EQ(evaluate(c.text), c.value) << c.text;
    }
    // The explicit length keeps the zero byte inside the string. A row of the table, measured as a
    // C string, would end at "3" and test nothing.
    std::string const withZero("3\0+4", 4);
    EXPECT_EQ(evaluate(withZero), 3);
}

// Wrapping arithmetic without undefined behaviour: the sanitizer build traps any signed overflow.
TEST(MmsScript, OverflowWraps) {
    // With no unary minus, INT32_MIN has to be built as 0-2147483647-1 and -1 as 0-1. The true
    // quotient 2147483648 doesn't fit and wraps back to INT32_MIN.
    EXPECT_EQ(evaluate("(0-2147483647-1)/(0-1)"), INT32_MIN);
    // The remainder is 0 mathematically, yet in C++ this pair of operands is undefined for % just
    // as for /, so it needs its own case.
    EXPECT_EQ(evaluate("(0-2147483647-1)%(0-1)"), 0);
    EXPECT_EQ(evaluate("2147483647+1"), INT32_MIN);
    // 2 * 2147483647 is 4294967294, which is -2 in 32 signed bits.
    EXPECT_EQ(evaluate("$Big+$Big"), -2);
    EXPECT_EQ(evaluate("65536*65536"), 0);
    EXPECT_EQ(evaluate("0-2147483647-2"), INT32_MAX);
    // An ordinary dividend over -1 must still be negated, so the divisor -1 can't simply answer a
    // constant.
    EXPECT_EQ(evaluate("(0-7)/(0-1)"), 7);
}

TEST(MmsScript, KindsOfNumbersAndExpressions) {
    // A plain number keeps its own kind; an expression is unsigned from 1 up, else signed.
    Number n = script("0");
    // Only the failure bit is tested here. Exact codes for plain numbers are compared in
    // PlainNumbers, where the terminator is counted in the length.
    EXPECT_EQ(n.rc & 0x80000000u, 0u);
    EXPECT_EQ(n.kind, MMS_NUM_UNSIGNED);
    EXPECT_EQ(n.value, 0);
    n = script("1-1");
    EXPECT_EQ(n.rc, 0u);
    // The result 0 is below 1 and therefore signed, while the plain "0" above is unsigned.
    EXPECT_EQ(n.kind, MMS_NUM_SIGNED);
    EXPECT_EQ(n.type, HVariant::SINT);
    n = script("-5");
    EXPECT_EQ(n.kind, MMS_NUM_SIGNED);
    EXPECT_EQ(n.value, -5);
    n = script("1.5");
    EXPECT_EQ(n.kind, MMS_NUM_FLOAT);
    EXPECT_EQ(n.type, HVariant::FLT);
    n = script("$CH*2");
    EXPECT_EQ(n.kind, MMS_NUM_UNSIGNED);
    EXPECT_EQ(n.value, 16);
    n = script("0x10");
    EXPECT_EQ(n.kind, MMS_NUM_UNSIGNED);
    EXPECT_EQ(n.value, 16);
    // Text that is neither a number nor an expression still succeeds: the preset 12345 is replaced
    // by a signed 0.
    n = script("junk");
    EXPECT_EQ(n.rc, 0u);
    EXPECT_EQ(n.kind, MMS_NUM_SIGNED);
    EXPECT_EQ(n.value, 0);
}

TEST(MmsScript, PlainNumbers) {
    struct Case {
        char const* text;
        uint32 rc;
        uint32 kind;
        int type;
        int32 value;
    };
    Case const cases[] = {
        {"0x10", 0, MMS_NUM_UNSIGNED, HVariant::UINT, 16},
        {"010", 0, MMS_NUM_UNSIGNED, HVariant::UINT, 8},
        {"-5", 0, MMS_NUM_SIGNED, HVariant::SINT, -5},
        {"1.5", 0, MMS_NUM_FLOAT, HVariant::FLT, 0},
        {"abc", MMSP_E_NAME, 99, HVariant::SINT, 7},
    };
    for (Case const& c : cases) {
        // Fresh presets for each row: the "abc" row expects 7 and 99 back, so a refused text must
        // leave both outputs untouched.
        HVariant value(7);
        uint32 kind = 99;
        // With the terminator in the window, the parser's plain success.
        EXPECT_EQ(cnvStrToNum(c.text, uint32(std::strlen(c.text) + 1), &value, &kind), c.rc) << c.text;
        EXPECT_EQ(kind, c.kind) << c.text;
        EXPECT_EQ(value.getType(), c.type) << c.text;
        // 1.5 has an exact binary form, so comparing for equality is sound. The value column of
        // the float row is not used.
        if (c.type == HVariant::FLT) {
            EXPECT_EQ(value.toFloat(nullptr), 1.5f);
        } else {
            EXPECT_EQ(value.toInt32(nullptr), c.value) << c.text;
        }
    }
    HVariant value;
    uint32 kind = 0;
    // The kind is required here, unlike in cnvScriptToNum, which takes a null one.
    EXPECT_EQ(cnvStrToNum("5", 1, &value, nullptr), MMSP_E_ARG);
    EXPECT_EQ(cnvStrToNum(nullptr, 1, &value, &kind), MMSP_E_ARG);
    EXPECT_EQ(cnvStrToNum("5", 0, &value, &kind), MMSP_E_ARG);
    EXPECT_EQ(cnvStrToNum("5", 1, nullptr, &kind), MMSP_E_ARG);
    // Counted to the length: "12" within 1 character is 1.
    EXPECT_FALSE(cnvStrToNum("12", 1, &value, &kind) & 0x80000000u);
    EXPECT_EQ(value.toUInt32(nullptr), 1u);
}

TEST(MmsScript, IllegalNames) {
    EXPECT_EQ(isIllegalName("Gain", 4), 0u);
    EXPECT_EQ(isIllegalName("Gain/x", 4), 0u);  // counted up to the length
    EXPECT_EQ(isIllegalName("Ga in", 5), MMSP_E_NAME);
    EXPECT_EQ(isIllegalName("Ga\tin", 5), MMSP_E_NAME);
    EXPECT_EQ(isIllegalName("a/b", 3), MMSP_E_NAME);
    // With length 1 the character examined is the terminator itself, and a zero byte is not
    // allowed in a name.
    EXPECT_EQ(isIllegalName("", 1), MMSP_E_NAME);
    EXPECT_EQ(isIllegalName("a b", 1), 0u);
    EXPECT_EQ(isIllegalName("x", 0), MMSP_E_ARG);
    EXPECT_EQ(isIllegalName(nullptr, 4), MMSP_E_ARG);
}

// The parser's stack lives on the heap beyond its first entries: no depth reaches the machine
// stack, and beyond the limit the expression is refused.
TEST(MmsScript, DeepNestingOnSmallStack) {
    std::string const deep = std::string(20000, '(') + "1" + std::string(20000, ')');
    std::string hundred = "1";
    // Each round adds one level and 1 to the value: "1", "(1+1)" = 2, "((1+1)+1)" = 3, and so 101
    // after 100 rounds.
    for (int i = 0; i < 100; ++i) {
        hundred = "(" + hundred + "+1)";
    }
    Number deepResult{};
    Number hundredResult{};
    // -1 is neither of the parser's answers expected in these tests, so a scanner that failed to
    // initialize can't pass for a parse.
    int deepParse = -1;
    onSmallStack(64 * 1024, [&] {
        deepResult = script(deep);
        hundredResult = script(hundred);
        void* scanner = nullptr;
        if (mms_yylex_init(&scanner) == 0) {
            (void)mms_initializeLexicalAnalyzer(deep.c_str(), uint32(deep.size()), scanner);
            deepParse = mms_yyparse(scanner);
            (void)mms_yylex_destroy(scanner);
        }
    });
    EXPECT_EQ(deepResult.rc, 0u);
    EXPECT_EQ(deepResult.value, 0);
    // The conversion above hides a refusal behind rc 0 and value 0. Calling the parser directly
    // shows that the depth was refused and not evaluated to 0.
    EXPECT_EQ(deepParse, 1);
    EXPECT_EQ(hundredResult.value, 101);
    EXPECT_EQ(hundredResult.kind, MMS_NUM_UNSIGNED);
    // Just inside the limit: 9999 open parentheses and the number.
    std::string const limit = std::string(9999, '(') + "7" + std::string(9999, ')');
    EXPECT_EQ(evaluate(limit), 7);
    std::string const over = std::string(10000, '(') + "7" + std::string(10000, ')');
    EXPECT_EQ(evaluate(over), 0);
}

TEST(MmsScript, ScannerEntryPoints) {
    EXPECT_EQ(mms_yylex_init(nullptr), 0x80000000u);
    EXPECT_EQ(mms_setScriptMacros(kMacros, kMacroCount, nullptr), 0x80000000u);
    EXPECT_EQ(mms_initializeLexicalAnalyzer("1", 1, nullptr), 0x80000000u);
    EXPECT_EQ(mms_getScriptParseResult(nullptr), 0);
    EXPECT_EQ(mms_yywrap(nullptr), 1);

    void* scanner = nullptr;
    ASSERT_EQ(mms_yylex_init(&scanner), 0u);
    std::string const text = "$N*(12 +x";
    ASSERT_EQ(mms_setScriptMacros(kMacros, kMacroCount, scanner), 0u);
    ASSERT_EQ(mms_initializeLexicalAnalyzer(text.c_str(), uint32(text.size()), scanner), 0u);
    std::vector<std::pair<int, int>> tokens;
    for (int i = 0; i < 7; ++i) {
        // The preset -1 proves that the scanner itself writes the 0 expected for "x". For other
        // tokens the value is ignored and recorded as 0.
        int value = -1;
        int const token = mms_yylex(&value, scanner);
        tokens.emplace_back(token, token == MMS_YY_NUMBER ? value : 0);
    }
    // "x" is no number: the scanner stays on it.
    std::vector<std::pair<int, int>> const expected = {{MMS_YY_NUMBER, 3}, {'*', 0}, {'(', 0}, {MMS_YY_NUMBER, 12},
                                                       {'+', 0},           {MMS_YY_NUMBER, 0}, {MMS_YY_NUMBER, 0}};
    EXPECT_EQ(tokens, expected);

    // A refused parse clears an earlier result.
    ASSERT_EQ(mms_initializeLexicalAnalyzer("6*7", 3, scanner), 0u);
    EXPECT_EQ(mms_yyparse(scanner), 0);
    EXPECT_EQ(mms_getScriptParseResult(scanner), 42);
    // The error callback alone drops the 42, with no new parse needed.
    mms_yyerror(scanner, "test");
    EXPECT_EQ(mms_getScriptParseResult(scanner), 0);
    ASSERT_EQ(mms_initializeLexicalAnalyzer("6*", 2, scanner), 0u);
    EXPECT_EQ(mms_yyparse(scanner), 1);
    EXPECT_EQ(mms_getScriptParseResult(scanner), 0);
    // Without a table every macro is 0.
    ASSERT_EQ(mms_setScriptMacros(nullptr, 4, scanner), 0u);
    // The count of 4 set with the null table must not lead to a lookup: "$CH" counts 0, and 0+1 is
    // 1.
    ASSERT_EQ(mms_initializeLexicalAnalyzer("$CH+1", 5, scanner), 0u);
    EXPECT_EQ(mms_yyparse(scanner), 0);
    EXPECT_EQ(mms_getScriptParseResult(scanner), 1);
    EXPECT_EQ(mms_yylex_destroy(scanner), 0u);
}

TEST(MmsScript, PureRealloc) {
    MMS_test::TestHeapManager& heap = MMS_test::TestHeapManager::instance();
    // The counts of frees and live bytes below are absolute, so they must start from a reset heap.
    heap.reset();
    auto* block = static_cast<unsigned char*>(mmsPureMalloc(16));
    ASSERT_NE(block, nullptr);
    // Shrinking answers the same block and frees nothing.
    EXPECT_EQ(mmsPureRealloc(block, 16, 8), block);
    EXPECT_EQ(heap.frees(), 0u);

    auto* small = static_cast<unsigned char*>(mmsPureMalloc(8));
    ASSERT_NE(small, nullptr);
    for (unsigned char i = 0; i < 8; ++i) {
        small[i] = static_cast<unsigned char>(0xA0 + i);
    }
    // Growing moves the data: the 8 old bytes are copied to a new block and the old one is freed,
    // which is the single free counted below. From here on small must not be used.
    auto* grown = static_cast<unsigned char*>(mmsPureRealloc(small, 8, 16));
    ASSERT_NE(grown, nullptr);
    EXPECT_NE(grown, small);
    for (unsigned char i = 0; i < 8; ++i) {
        EXPECT_EQ(grown[i], 0xA0 + i);
    }
    EXPECT_EQ(heap.frees(), 1u);

    // A failed allocation leaves the block as it was.
    heap.failAllocation(1);
    EXPECT_EQ(mmsPureRealloc(grown, 16, 32), nullptr);
    EXPECT_EQ(grown[0], 0xA0);
    EXPECT_EQ(heap.frees(), 1u);

    // Size 0 frees the block and also answers null, so null means a failure only for a nonzero
    // size. The two calls bring the count of frees from 1 to 3.
    EXPECT_EQ(mmsPureRealloc(grown, 16, 0), nullptr);
    EXPECT_EQ(mmsPureRealloc(block, 16, 0), nullptr);
    EXPECT_EQ(heap.frees(), 3u);
    EXPECT_EQ(heap.liveBytes(), 0u);

    char text[8] = {};
    (void)mmsPureStrncpy(text, "abcdef", 3);
    EXPECT_STREQ(text, "abc");
    EXPECT_EQ(mmsPureStrnlen("abcdef", 4), 4u);
    EXPECT_EQ(mmsPureStrncmp("abc", "abd", 2), 0u);
    EXPECT_NE(mmsPureMemcmp("abc", "abd", 3), 0u);
    (void)mmsPureMemset(text, 'z', 2);
    (void)mmsPureMemcpy(text + 2, "yy", 2);
    // The text goes from "abc" to "zzc" to "zzyy". The last copy overwrites the terminator at
    // index 3, hence the explicit length.
    EXPECT_EQ(std::string(text, 4), "zzyy");
    heap.reset();
}
