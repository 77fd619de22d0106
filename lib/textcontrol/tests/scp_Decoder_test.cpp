/*
 * Feeds byte sequences to the RAW and JSON tokenizers and checks the result code, the number of
 * bytes consumed and the tokens and keys left in the tables. Result 0 asks for more input, 3
 * reports a complete command, 4 stops at a UTF-8 sequence that is broken or cut off, and
 * 0x80000002 reports a JSON structure error. Most tables of cases go through run, which plays the
 * steps of a case on one decoder. Tables and carried bytes outlive a feed, so decoders are reused
 * only where that state is part of the check.
 */
#include "scp_ScpDecoderJSON.h"
#include "scp_ScpDecoderRAW.h"
#include "scp_ScpElementAlNum.h"
#include "scp_ScpElementCodec.h"
#include "scp_ScpElementInteger.h"
#include "scp_ScpElementString.h"
#include "scp_TestHeap.h"
#include "scp_TestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace SCP;
using scp_test::feed;
using scp_test::keysOf;
using scp_test::tokensOf;

namespace {

const uint32 kNone = ScpUnicodeStringTable::kNone;

// One feed call. consumed counts bytes of this call alone and leaves out those carried over: F0 9F
// gives 0, and the 8E that follows gives 1.
struct Step {
    std::string bytes;
    uint32 result;
    unsigned int consumed;
};

// keys stays empty for RAW lines, which have no key table entries.
struct Case {
    const char* name;
    std::vector<Step> steps;
    std::vector<std::string> tokens;  // after the last step
    std::vector<std::string> keys;
};

// Uses EXPECT so that a failing step doesn't hide the later ones. Tokens and keys are compared
// once, after the last step.
void run(ScpAbstractDecoder& d, const Case& c) {
    for (size_t i = 0; i < c.steps.size(); ++i) {
        unsigned int consumed = 0;
        EXPECT_EQ(feed(d, c.steps[i].bytes, &consumed), c.steps[i].result) << c.name << " step " << i;
        EXPECT_EQ(consumed, c.steps[i].consumed) << c.name << " step " << i;
    }
    EXPECT_EQ(tokensOf(d), c.tokens) << c.name;
    EXPECT_EQ(keysOf(d), c.keys) << c.name;
}

// Each word is followed by a blank, so the last one is finished before the line end. words(70) is
// 10 * 3 + 60 * 4 + 1 = 271 bytes.
std::string words(int n) {
    std::string s;
    for (int i = 0; i < n; ++i) s += "w" + std::to_string(i) + " ";
    return s + "\n";
}

// Numbering starts at 0 as in words, so wordTokens(63) ends with w62, the last token kept from a
// line of 70 words.
std::vector<std::string> wordTokens(int n) {
    std::vector<std::string> v;
    for (int i = 0; i < n; ++i) v.push_back("w" + std::to_string(i));
    return v;
}

}  // namespace

TEST(ScpDecoderRAW, CutsLinesIntoTokens) {
    // A token counts once its end has been seen, so "get a" without a line end gives just "get".
    // Following bytes contribute their low six bits: C3 41 becomes (3 << 6) | 1 = 0xC1, written
    // back as C3 81. F4 90 80 80 would be 0x110000, one past the last Unicode code point, and is
    // refused after the "a".
    const Case cases[] = {
        {"CR ends the command", {{"get a 0 0\r\n", 3, 10}}, {"get", "a", "0", "0"}, {}},
        {"blanks before, between, after", {{" \tget  \t a \n", 3, 12}}, {"get", "a"}, {}},
        {"quoted text keeps quotes and escapes", {{"event x \"a b\\\"c\"\n", 3, 17}}, {"event", "x", "\"a b\\\"c\""}, {}},
        {"a quoted part inside a word", {{"ab\"cd ef\"gh\n", 3, 12}}, {"ab\"cd ef\"gh"}, {}},
        {"a line ending inside quotes", {{"set a \"open\n", 3, 12}}, {"set", "a"}, {}},
        {"NUL ends the command", {{std::string("get\0rest", 8), 3, 4}}, {"get"}, {}},
        {"no line end yet", {{"get a", 0, 5}}, {"get"}, {}},
        {"70 words give 63 tokens", {{words(70), 3, static_cast<unsigned int>(words(70).size())}}, wordTokens(63), {}},
        {"UTF-8 over two calls", {{"sett \xC3", 4, 5}, {"\xA9\n", 3, 2}}, {"sett", "\xC3\xA9"}, {}},
        {"a 4-byte character over three calls",
         {{"\xF0\x9F", 4, 0}, {"\x8E", 4, 1}, {"\xB5 x\n", 3, 4}},
         {"\xF0\x9F\x8E\xB5", "x"},
         {}},
        {"a lone continuation byte", {{"ab\x80" "cd\n", 4, 2}}, {}, {}},
        {"a following byte of 0", {{std::string("x \xC3\0", 4), 4, 2}}, {"x"}, {}},
        {"a following byte only needs to be non-zero", {{"\xC3\x41\n", 3, 3}}, {"\xC3\x81"}, {}},
        {"the 5-byte form", {{"\xF8\x80\x80\x80\x81 y\n", 3, 8}}, {"\x01", "y"}, {}},
        {"beyond Unicode", {{"a\xF4\x90\x80\x80\n", 4, 1}}, {}, {}},
        {"an invalid carry restarts with the new bytes",
         {{"ab \xE2\x82", 4, 3}, {std::string("\0zz\n", 4), 3, 1}},
         {"ab"},
         {}},
    };
    for (const Case& c : cases) {
        ScpDecoderRAW d;
        run(d, c);
    }
}

TEST(ScpDecoderRAW, ClearAllEmptiesTheTablesButKeepsTheCarry) {
    ScpDecoderRAW d;
    // Stops inside an open quote on purpose: unless clearAll also forgets the quote, the "x" fed
    // next would continue the quoted text.
    ASSERT_EQ(feed(d, "a b \"c"), 0u);
    EXPECT_EQ(d.clearAll(), 0u);
    EXPECT_TRUE(d.getDataTable().empty());
    EXPECT_EQ(d.getDataTable().getPieceCount(), 0u);
    ASSERT_EQ(feed(d, "x \xC3"), 4u);
    EXPECT_EQ(d.getCarryCount(), 1u);
    EXPECT_EQ(d.clearAll(), 0u);
    // The C3 carried across clearAll joins with A9 to form one character, while the "x" fed before
    // it is gone.
    ASSERT_EQ(feed(d, "\xA9\n"), 3u);
    EXPECT_EQ(tokensOf(d), std::vector<std::string>{"\xC3\xA9"});
}

TEST(ScpDecoderJSON, CutsObjectsIntoKeysAndValues) {
    // Completion is reported at the closing brace, so what follows it stays unconsumed: 7 of 14
    // bytes for two objects on a line. A line end between key and value isn't skipped like a blank
    // and shows up in the token "\n1". The 20 characters of a cut key include its opening quote,
    // hence 19 times k.
    const Case cases[] = {
        {"a flat object", {{"{\"command\":\"get\",\"x\":1}", 3, 23}}, {"\"get\"", "1"}, {"\"command\"", "\"x\""}},
        {"text before the object is dropped", {{"junk, : {\"a\":b}", 3, 15}}, {"b"}, {"\"a\""}},
        {"a lone closing brace", {{"}", 0x80000002u, 1}}, {}, {}},
        {"a leading closing bracket", {{"]{\"a\":1}", 0x80000002u, 1}}, {}, {}},
        {"two objects on a line", {{"{\"a\":1}{\"b\":2}", 3, 7}}, {"1"}, {"\"a\""}},
        {"one object over three lines",
         {{"{\"command\":\n", 0, 12}, {"\"get\",\"x\":\n", 0, 11}, {"1}\n", 3, 2}},
         {"\"get\"", "\n1"},
         {"\"command\"", "\"x\""}},
        {"blanks are skipped outside strings", {{"{ \"a\" : \"b c\" , \"d\" :\t7 }", 3, 25}}, {"\"b c\"", "7"}, {"\"a\"", "\"d\""}},
        {"escapes stay", {{"{\"t\":\"a\\\"}b\"}", 3, 13}}, {"\"a\\\"}b\""}, {"\"t\""}},
        {"keys are cut at 20", {{"{\"" + std::string(30, 'k') + "\":1}", 3, 36}}, {"1"}, {"\"" + std::string(19, 'k')}},
    };
    for (const Case& c : cases) {
        ScpDecoderJSON d;
        run(d, c);
    }
}

TEST(ScpDecoderJSON, StructureErrorsLeaveTheDepthsAtRest) {
    // One decoder serves all three inputs. A depth of -1 means nothing is open; a stray bracket
    // must bring it back there, or the valid object at the end would not complete.
    ScpDecoderJSON d;
    EXPECT_EQ(feed(d, "]"), 0x80000002u);
    EXPECT_EQ(d.getArrayDepth(), -1);
    EXPECT_EQ(feed(d, "}"), 0x80000002u);
    EXPECT_EQ(d.getObjectDepth(), -1);
    EXPECT_EQ(feed(d, "{\"a\":[1]}"), 3u);
    EXPECT_EQ(d.getObjectDepth(), -1);
    EXPECT_EQ(d.getArrayDepth(), -1);
}

TEST(ScpDecoderJSON, KeysBeyond64AreDropped) {
    std::string object = "{";
    // Gives the keys k0 to k64, each with its own number as the value, so a token shows at once
    // which key it belongs to.
    for (int i = 0; i < 65; ++i) object += (i ? "," : "") + std::string("\"k") + std::to_string(i) + "\":" + std::to_string(i);
    object += "}";
    ScpDecoderJSON d;
    ASSERT_EQ(feed(d, object), 3u);
    // The key table holds one more entry than there are countable values: k63 is the 64th key, but
    // k62 with value 62 is the last complete pair.
    EXPECT_EQ(d.getKeyTable().size(), 64u);
    EXPECT_EQ(d.getDataTable().getPieceCount(), 63u);
    EXPECT_EQ(d.getKeyTable().findValueIndex("k62"), 62u);
    // The 64th value runs on into the uncounted last piece: its key finds no value.
    EXPECT_EQ(d.getKeyTable().findValueIndex("k63"), kNone);
    EXPECT_EQ(tokensOf(d).back(), "62");
    EXPECT_EQ(d.getKeyTable().findValueIndex("k64"), kNone);
}

TEST(ScpDecoderJSON, EachKeyPairsWithItsOwnValue) {
    // value is the position among the simple values, not among the keys. Arrays, objects and empty
    // places take no position, so in the first case x is the fifth key but has value 1, right
    // after "event" at 0.
    struct Pair {
        const char* key;
        uint32 value;
    };
    struct PairCase {
        const char* object;
        std::vector<std::string> tokens;
        std::vector<Pair> pairs;
    };
    const PairCase cases[] = {
        {"{\"command\":\"event\",\"a\":[1,2],\"b\":{\"c\":3},\"x\":4,\"y\":}",
         {"\"event\"", "4"},
         {{"command", 0}, {"a", kNone}, {"b", kNone}, {"c", kNone}, {"x", 1}, {"y", kNone}}},
        {"{\"x\":,\"y\":5}", {"5"}, {{"x", kNone}, {"y", 0}}},
        {"{\"x\":\"y\":5}", {"5"}, {{"x", kNone}, {"y", 0}}},
        {"{\"d\":[],\"e\":{}}", {}, {{"d", kNone}, {"e", kNone}}},
        {"{\"text\":\"\\\"hi\\\"\",\"x\":0}", {"\"\\\"hi\\\"\"", "0"}, {{"text", 0}, {"x", 1}}},
        {"{\"command\":\"sett\",\"address\":\"A\",\"text\":\"\\\"hi\\\"\",\"x\":0,\"y\":0}",
         {"\"sett\"", "\"A\"", "\"\\\"hi\\\"\"", "0", "0"},
         {{"command", 0}, {"address", 1}, {"text", 2}, {"x", 3}, {"y", 4}}},
    };
    for (const PairCase& c : cases) {
        ScpDecoderJSON d;
        ASSERT_EQ(feed(d, c.object), 3u) << c.object;
        EXPECT_EQ(tokensOf(d), c.tokens) << c.object;
        for (const Pair& p : c.pairs) EXPECT_EQ(d.getKeyTable().findValueIndex(p.key), p.value) << c.object << " " << p.key;
    }
    // The containment look-up of the table itself is kept: "text" contains x.
    ScpDecoderJSON d;
    ASSERT_EQ(feed(d, "{\"command\":\"sett\",\"text\":\"a\",\"x\":0}"), 3u);
    // The keys are command, text and x at 0, 1 and 2. findPos stops at "text" because it contains
    // an x; findKeyPos wants the whole key and gives 2.
    EXPECT_EQ(d.getKeyTable().findPos("x"), 1u);
    EXPECT_EQ(d.getKeyTable().findKeyPos("x"), 2u);
}

// A line longer than the data table: the stored code points end inside the second token, and
// the tokens after it start at the end. Readers must stop there and not read the stale reserve.
TEST(ScpDecoderRAW, ReadersStopAtTheStoredCodePoints) {
    ScpDecoderRAW d;
    // Fills the table with Z first, so that a reader going past the stored end of the next line
    // would return visible leftovers.
    ASSERT_EQ(feed(d, std::string(2000, 'Z') + "\n"), 3u);
    ASSERT_EQ(d.clearAll(), 0u);
    ASSERT_EQ(feed(d, "set " + std::string(1600, 'a') + " 17 \"x\"\n"), 3u);
    UnicodeJointString& t = d.getDataTable();
    ASSERT_EQ(t.size(), ScpAbstractDecoder::kMaxCodePoints);
    ASSERT_EQ(t.getPieceCount(), 4u);

    t.setCurrentPiece(1);
    const elementcodec::Token cut = elementcodec::currentToken(t);
    // Of the 1600 letters 1560 fit; the rest of the line is tokenized but no longer stored.
    EXPECT_EQ(cut.last - cut.first, 1560);
    ScpElementAlNum word;
    EXPECT_EQ(word.decode(t), 0u);
    // The element keeps at most 64 characters and still reports success for the longer token.
    EXPECT_EQ(scp_test::utf8(word.get()), std::string(64, 'a'));

    for (uint32 k : {2u, 3u, 40u, 63u, 64u, 100u}) {
        t.setCurrentPiece(k);
        // Pieces 2 and 3 started at the end of the table, 64 and 100 lie beyond it. The test k <
        // 64 comes first so that the offset table isn't indexed out of range.
        if (k < 64 && t.getTopOffset()[k] == 0) continue;  // never started: reads token 0
        EXPECT_TRUE(elementcodec::currentToken(t).empty()) << k;
        ScpElementString s;
        EXPECT_EQ(s.decode(t), 0u);
        EXPECT_TRUE(s.get().empty()) << k;
        ScpElementInteger n;
        // An empty token decodes to 0 without an error, so the result code alone doesn't show that
        // a number was absent.
        EXPECT_EQ(n.decode(t), 0u);
        EXPECT_EQ(n.get(), 0) << k;
    }
}
