/*
 * Checks how single protocol elements read tokens into values and write values back as wire text.
 * The decode tests build a token table by hand with table() and mostly run their rows through
 * checkRows, which makes a fresh element for each row and compares result, set state and value.
 * The encode tests go the other way through wire(), in RAW and JSON and in ASCII and UTF-8, and
 * one of them feeds the written line to a real decoder and reads it back. The binary tests also
 * use the shared testHeap() to force allocation failures and to count the blocks still alive.
 */
#include "scp_ScpDecoderRAW.h"
#include "scp_ScpElementAlNum.h"
#include "scp_ScpElementArray.h"
#include "scp_ScpElementBinary.h"
#include "scp_ScpElementDecimal.h"
#include "scp_ScpElementInteger.h"
#include "scp_ScpElementParameter.h"
#include "scp_ScpElementString.h"
#include "scp_TestHeap.h"
#include "scp_TestSupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

using namespace SCP;
using scp_test::testHeap;
using scp_test::ustr;
using scp_test::utf8;
using scp_test::wire;

namespace {

// A data table holding the given tokens, read position at the first.
std::unique_ptr<UnicodeJointString> table(const std::vector<std::string>& tokens) {
    auto t = std::make_unique<UnicodeJointString>(getScpHeapId(), "UnicodeJointString", 1564, 64);
    // k counts finished tokens and doubles as the index of the next offset entry, so offsets and
    // piece count cannot drift apart.
    uint32 k = 0;
    for (const std::string& s : tokens) {
        for (const HLIB::HUnicode& c : ustr(s, 1564)) (void)t->push_back(c);
        (void)t->push_back(HLIB::HUnicode(0u));
        // Each entry is the position just past a token's terminator, which is where the next token
        // starts. With "fwrite" and "YWJj" entry 1 becomes 7 and entry 2 becomes 12, since the
        // zero after each token counts too.
        t->getTopOffset()[++k] = t->size();
    }
    // An empty token list gives a count of 0, which is a different case from one empty token: the
    // tests expect an error for the first and a set element for the second.
    t->setPieceCount(k);
    return t;
}

// Outcome of one decode. The value stays empty when the element is not set, so a row that expects
// set to be false must also expect "".
struct Decoded {
    uint32 result;
    bool set;
    std::string value;
};

// Puts the token alone into a table and decodes it as the current piece. show is called only on a
// set element, so it need not cope with one that holds no value.
template <typename E> Decoded decodeWith(E& e, const std::string& token, std::function<std::string(const E&)> show) {
    auto t = table({token});
    const uint32 r = e.decode(*t);
    return Decoded{r, e.isSet(), e.isSet() ? show(e) : std::string()};
}

// One token and everything its decode must leave behind. The result and the set flag are separate
// because a clamped number gives a non-zero result and is still set.
struct Row {
    std::string token;
    uint32 result;
    bool set;
    std::string value;
};

// Takes a factory instead of an element so that each row starts with nothing left over from the
// row before, and so that elements with constructor arguments can be checked too. Callers have to
// name E, because it cannot be deduced from a lambda passed as std::function.
template <typename E> void checkRows(const std::vector<Row>& rows, std::function<std::string(const E&)> show,
                                     std::function<E*()> make) {
    for (const Row& row : rows) {
        std::unique_ptr<E> e(make());
        const Decoded d = decodeWith<E>(*e, row.token, show);
        EXPECT_EQ(d.result, row.result) << row.token;
        EXPECT_EQ(d.set, row.set) << row.token;
        EXPECT_EQ(d.value, row.value) << row.token;
    }
}

// Result expected when a token holds characters that do not belong to its number or word.
const uint32 kTrailing = 0x80000002u;

}  // namespace

// Text in front of the opening quote is lost, while text behind the closing quote is kept: ab"cd
// ef"gh reads as cd efgh. Escapes are not resolved, so a backslash followed by t stays two
// characters. A word of 70 characters is cut to 64 and the result is still 0.
TEST(ScpElementDecode, AlNumDropsQuotesAndKeepsOnlyTheQuotedPart) {
    checkRows<ScpElementAlNum>(
        {{"word", 0, true, "word"},
         {"ab\"cd ef\"gh", 0, true, "cd efgh"},
         {"\"a\\tb\"", 0, true, "a\\tb"},
         {std::string(70, 'x'), 0, true, std::string(64, 'x')},
         {"", 0, true, ""}},
        [](const ScpElementAlNum& e) { return utf8(e.get()); }, [] { return new ScpElementAlNum; });
}

TEST(ScpElementDecode, StringResolvesEscapesOnce) {
    checkRows<ScpElementString>(
        {{"\"a\\\"b\\\\c\"", 0, true, "a\"b\\c"},
         {"\"\\/\\b\\f\\n\\r\\t\"", 0, true, "/\b\f\n\r\t"},
         {"\"a\\qb\\u0041\"", 0, true, "ab0041"},  // unknown escapes vanish, no numeric ones
         {"pre\"quoted\"post", 0, true, "quotedpost"},
         {"plain", 0, true, "plain"},
         {"\"end\\", 0, true, "end"},
         {"\"\xC3\xA9\"", 0, true, "\xC3\xA9"}},
        [](const ScpElementString& e) { return utf8(e.get()); }, [] { return new ScpElementString; });
    // The constructor argument limits the length. Eight characters decoded into a limit of five
    // keep the first five, and the result does not tell that the rest was dropped.
    checkRows<ScpElementString>({{"\"abcdefgh\"", 0, true, "abcde"}},
                                [](const ScpElementString& e) { return utf8(e.get()); },
                                [] { return new ScpElementString(5); });
    ScpElementString s;
    // A table without any piece is an error and leaves the element unset, unlike a piece that is
    // merely empty.
    auto empty = table({});
    EXPECT_EQ(s.decode(*empty), 0x80000004u);
    EXPECT_FALSE(s.isSet());
}

// Result 1 means the value was clamped to the 32-bit range and is still set, while trailing
// characters leave the element unset. So 2147483648 reads as 2147483647 with result 1, and 300
// digits end at the same limit instead of wrapping. An empty or blank token counts as 0, and a
// line feed is accepted behind the digits but not in front of them.
TEST(ScpElementDecode, IntegerClampsAndRefusesTrailingCharacters) {
    checkRows<ScpElementInteger>(
        {{"42", 0, true, "42"},
         {"-17", 0, true, "-17"},
         {"2147483648", 1, true, "2147483647"},
         {"-2147483649", 1, true, "-2147483648"},
         {"12abc", kTrailing, false, ""},
         {"12\n", 0, true, "12"},
         {"12\t", 0, true, "12"},
         {"  7  ", 0, true, "7"},
         {"   ", 0, true, "0"},
         {"", 0, true, "0"},
         {"+", kTrailing, false, ""},  // a sign alone is no number
         {" -\t", kTrailing, false, ""},
         {"\n5", kTrailing, false, ""},  // a JSON line feed in front of the number
         {"1.5", kTrailing, false, ""},
         {"12\xC3\xA9", 0, true, "12"},  // other code points read as blanks
         {std::string(300, '1'), 1, true, "2147483647"}},
        [](const ScpElementInteger& e) { return std::to_string(e.get()); }, [] { return new ScpElementInteger; });
}

// Meter values are read as hexadecimal without a prefix, so ff is 255. A sub address is either a
// number or the word all, in upper or lower case and with or without quotes. An opening quote
// without its partner is refused, and so is a longer word that begins with all.
TEST(ScpElementDecode, MeterDecimalAndSubAddress) {
    checkRows<ScpElementMeter>({{"ff", 0, true, "255"}, {"7fffffff", 0, true, "2147483647"}, {"zz", kTrailing, false, ""}},
                               [](const ScpElementMeter& e) { return std::to_string(e.get()); },
                               [] { return new ScpElementMeter; });
    checkRows<ScpElementDecimal>({{"1.5", 0, true, "1.500000"}, {"-2", 0, true, "-2.000000"}, {"1.5x", kTrailing, false, ""}},
                                 [](const ScpElementDecimal& e) { return std::to_string(e.get()); },
                                 [] { return new ScpElementDecimal; });
    // isAll() is asked first, so the rows can tell the word from a number.
    auto show = [](const ScpElementSubAddress& e) { return e.isAll() ? std::string("all") : std::to_string(e.get()); };
    checkRows<ScpElementSubAddress>({{"ALL", 0, true, "all"},
                                     {"\"all\"", 0, true, "all"},
                                     {"\"All\"", 0, true, "all"},
                                     {"3", 0, true, "3"},
                                     {"alls", kTrailing, false, ""},
                                     {"\"all", kTrailing, false, ""}},
                                    show, [] { return new ScpElementSubAddress; });
}

// A leading quote selects text, anything else is read as an integer. Text is cut to 200 characters
// without an error. Unlike ScpElementInteger, this element keeps the number in front of trailing
// characters: 12abc gives the trailing result and is still set to 12, so isSet() alone does not
// show that the token was good.
TEST(ScpElementDecode, ParameterTakesTextOrInteger) {
    // The prefix puts the variant's type into the compared string, so a number stored as text
    // would not pass for an integer.
    auto show = [](const ScpElementParameter& e) {
        const HVariant& v = e.get();
        if (v.getType() == HVariant::STR) return "text:" + std::string(v.toString());
        if (v.getType() == HVariant::SINT) return "int:" + std::to_string(v.toInt32());
        return std::string("other");
    };
    checkRows<ScpElementParameter>(
        {{"-5", 0, true, "int:-5"},
         {"12abc", kTrailing, true, "int:12"},
         {"99999999999999999999", 1, true, "int:2147483647"},
         {"\"a b\\\"c\"", 0, true, "text:a b\"c"},
         {"\"" + std::string(250, 'p') + "\"", 0, true, "text:" + std::string(200, 'p')},
         {"\"\"", 0, true, "text:"},
         {"\"\xC3\xA9\"", 0, true, "text:\xC3\xA9"}},
        show, [] { return new ScpElementParameter; });
    ScpElementParameter p;
    auto empty = table({});
    EXPECT_EQ(p.decode(*empty), 0x80000004u);
    EXPECT_FALSE(p.isSet());
}

TEST(ScpElementDecode, BinaryFillsA512ByteBlockToTheEndOfTheTable) {
    ScpElementBinary b;
    auto t = table({"fwrite", "YWJj", "ZA=="});
    // Piece 0 is the command word. Decoding starts at the current piece and runs on through the
    // later ones, so YWJj and ZA== together give the four bytes abcd.
    t->setCurrentPiece(1);
    ASSERT_EQ(b.decode(*t), 0u);
    EXPECT_TRUE(b.isSet());
    EXPECT_EQ(b.size(), 512u);
    EXPECT_EQ(b.getDecodedCount(), 4u);  // the next token continues the bit stream
    const unsigned char* data = nullptr;
    ASSERT_EQ(b.data(data), 0u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(data), 4), "abcd");
    // The block has its full 512 bytes whatever was decoded, and the part behind the data must be
    // zero.
    for (unsigned int i = 4; i < 512; ++i) ASSERT_EQ(data[i], 0) << i;
    EXPECT_EQ(testHeap().liveBlocks("ScpElementBinary::m_Blob"), 1u);

    std::string big;
    // 800 base64 characters stand for 600 bytes, more than the block holds. The count stops at 512
    // and the result is still 0.
    for (int i = 0; i < 200; ++i) big += "AAAA";
    auto t2 = table({big});
    ASSERT_EQ(b.decode(*t2), 0u);
    EXPECT_EQ(b.getDecodedCount(), 512u);
    // Decoding a second time must not leave the first block behind.
    EXPECT_EQ(testHeap().liveBlocks("ScpElementBinary::m_Blob"), 1u);

    // A failed allocation does not bring back the earlier value: the element ends up unset and the
    // old block is released.
    testHeap().failAllocation(1);
    EXPECT_EQ(b.decode(*t2), 0x80000007u);
    EXPECT_FALSE(b.isSet());
    EXPECT_EQ(testHeap().liveBlocks("ScpElementBinary::m_Blob"), 0u);
}

// A length of zero, a length of 0x1000000 and a failed allocation share one error code, and after
// all three the element is still unset.
TEST(ScpElementBinary, SetRefusesEmptyHugeAndUnallocatableBlocks) {
    const unsigned char bytes[3] = {1, 2, 3};
    ScpElementBinary b;
    EXPECT_EQ(b.set(bytes, 0), 0x80000007u);
    // The array has only three bytes, so this length must be turned down before anything is
    // copied.
    EXPECT_EQ(b.set(bytes, 0x1000000), 0x80000007u);
    testHeap().failAllocation(1);
    EXPECT_EQ(b.set(bytes, 3), 0x80000007u);
    EXPECT_FALSE(b.isSet());
    // Starts out non-null to prove that a failing data() overwrites the pointer with null.
    const unsigned char* p = bytes;
    EXPECT_EQ(b.data(p), 0x80000008u);
    EXPECT_EQ(p, nullptr);
    unsigned char out[8];
    unsigned int count = 9;
    EXPECT_EQ(b.get(out, sizeof out, count), 0x80000008u);
    ASSERT_EQ(b.set(bytes, 3), 0u);
    EXPECT_EQ(b.get(nullptr, 8, count), 0x80000004u);
    // A buffer that is too small is no error. Two of the three bytes are copied, and only the
    // count shows that it was not all of them.
    EXPECT_EQ(b.get(out, 2, count), 0u);
    EXPECT_EQ(count, 2u);
    EXPECT_EQ(b.clear(), 0u);
    // Counted over the whole test heap and while b is still alive, so it is clear() and not the
    // destructor that has to free the block.
    EXPECT_EQ(testHeap().liveBlocks(), 0u);
}

namespace {

// One element with its four expected wire forms. A single result stands for all four, so an
// element that cannot be written must fail alike in each format and encoding, and its forms are
// then empty.
struct EncodeRow {
    const char* name;
    std::function<ScpElement*()> make;
    std::string rawAscii, rawUtf8, jsonAscii, jsonUtf8;
    uint32 result;
};

HVariant text(const char* s) { return HVariant(s, 1024); }

}  // namespace

// RAW and JSON differ only for some kinds. Words and the sub address all are bare in RAW and
// quoted in JSON, and an array is joined by blanks in RAW but gets brackets and commas in JSON. A
// backslash in a word is doubled only in JSON, where the word is quoted. ASCII output puts one
// question mark for a character outside its range, except in parameter text.
TEST(ScpElementEncode, EveryKindInBothFormatsAndEncodings) {
    // A meter's digit count follows from the type it was built with: an unsigned char 10 gives 0a,
    // a short 255 gives 00ff and a short -1 gives ffff. A decimal is written with six places and
    // cut to 11 characters, so 123456789.125000 becomes 123456789.1. An unsigned parameter is
    // written as signed, so 0xFFFFFFFF becomes -1.
    const std::vector<EncodeRow> rows = {
        {"String escapes quote and backslash", [] { return new ScpElementString("t", ustr("a\"b\\")); },
         "\"a\\\"b\\\\\"", "\"a\\\"b\\\\\"", "\"a\\\"b\\\\\"", "\"a\\\"b\\\\\"", 0},
        {"String outside ASCII", [] { return new ScpElementString("t", ustr("\xC3\xA9")); }, "\"?\"",
         "\"\xC3\xA9\"", "\"?\"", "\"\xC3\xA9\"", 0},
        {"String keeps tabs raw", [] { return new ScpElementString("t", ustr("a\tb")); }, "\"a\tb\"", "\"a\tb\"",
         "\"a\tb\"", "\"a\tb\"", 0},
        {"AlNum", [] { return new ScpElementAlNum("c", ustr("w\xC3\xB6rd")); }, "w?rd", "w\xC3\xB6rd", "\"w?rd\"",
         "\"w\xC3\xB6rd\"", 0},
        {"AlNum backslash", [] { return new ScpElementAlNum("c", ustr("a\\b")); }, "a\\b", "a\\b", "\"a\\\\b\"",
         "\"a\\\\b\"", 0},
        {"AlNum line ends", [] { return new ScpElementAlNum("c", ustr("a\nb\r")); }, "a?b?", "a?b?", "\"a?b?\"",
         "\"a?b?\"", 0},
        {"Integer", [] { return new ScpElementInteger("i", -17); }, "-17", "-17", "-17", "-17", 0},
        {"Meter width 1", [] { return new ScpElementMeter("m", static_cast<unsigned char>(10)); }, "0a", "0a", "0a",
         "0a", 0},
        {"Meter width 2 of -1", [] { return new ScpElementMeter("m", static_cast<short>(-1)); }, "ffff", "ffff",
         "ffff", "ffff", 0},
        {"Meter width 2 of 255", [] { return new ScpElementMeter("m", static_cast<short>(255)); }, "00ff", "00ff",
         "00ff", "00ff", 0},
        {"SubAddress all",
         [] {
             auto* s = new ScpElementSubAddress("x", 0);
             (void)s->setAll();
             return s;
         },
         "all", "all", "\"all\"", "\"all\"", 0},
        {"SubAddress number", [] { return new ScpElementSubAddress("x", 3); }, "3", "3", "3", "3", 0},
        {"Decimal", [] { return new ScpElementDecimal("d", 1.5); }, "1.500000", "1.500000", "1.500000", "1.500000", 0},
        {"Decimal cut to 11", [] { return new ScpElementDecimal("d", 123456789.125); }, "123456789.1", "123456789.1",
         "123456789.1", "123456789.1", 0},
        {"Parameter signed", [] { return new ScpElementParameter("v", HVariant(-5)); }, "-5", "-5", "-5", "-5", 0},
        {"Parameter unsigned reads signed", [] { return new ScpElementParameter("v", HVariant(0xFFFFFFFFu)); }, "-1",
         "-1", "-1", "-1", 0},
        {"Parameter text", [] { return new ScpElementParameter("v", text("a\"b\\")); }, "\"a\\\"b\\\\\"",
         "\"a\\\"b\\\\\"", "\"a\\\"b\\\\\"", "\"a\\\"b\\\\\"", 0},
        {"Parameter text keeps its UTF-8 in ascii", [] { return new ScpElementParameter("v", text("\xC3\xA9")); },
         "\"\xC3\xA9\"", "\"\xC3\xA9\"", "\"\xC3\xA9\"", "\"\xC3\xA9\"", 0},
        {"Parameter empty text", [] { return new ScpElementParameter("v", text("")); }, "\"\"", "\"\"", "\"\"",
         "\"\"", 0},
        {"Parameter float has no wire form", [] { return new ScpElementParameter("v", HVariant(1.5f)); }, "", "", "",
         "", 0x80000000u},
        {"Binary", [] { return new ScpElementBinary("b", reinterpret_cast<const unsigned char*>("abc"), 3); }, "YWJj",
         "YWJj", "YWJj", "YWJj", 0},
        {"Binary without data", [] { return new ScpElementBinary; }, "", "", "", "", 0x80000008u},
        {"empty Array", [] { return new ScpElementArray<ScpElementString>(4); }, "", "", "[]", "[]", 0},
        {"Array of strings",
         [] {
             // Only appended items are written, not the four places. The items are temporaries, so
             // the array has to hold copies of its own, and the question mark shows that the
             // chosen encoding reaches each item.
             auto* a = new ScpElementArray<ScpElementString>(4);
             (void)a->append(ScpElementString("x", ustr("a")));
             (void)a->append(ScpElementString("x", ustr("\xC3\xA9")));
             return a;
         },
         "\"a\" \"?\"", "\"a\" \"\xC3\xA9\"", "[\"a\",\"?\"]", "[\"a\",\"\xC3\xA9\"]", 0},
        {"Array of integers",
         [] {
             auto* a = new ScpElementArray<ScpElementInteger>(2);
             (void)a->append(ScpElementInteger("x", 1));
             (void)a->append(ScpElementInteger("x", -2));
             return a;
         },
         "1 -2", "1 -2", "[1,-2]", "[1,-2]", 0},
    };
    for (const EncodeRow& row : rows) {
        std::unique_ptr<ScpElement> e(row.make());
        // One result for each format and encoding pair, all compared with the row's single result
        // below.
        uint32 r[4];
        EXPECT_EQ(wire(*e, SCP_FORMAT_RAW, SCP_ENCODING_ASCII, &r[0]), row.rawAscii) << row.name;
        EXPECT_EQ(wire(*e, SCP_FORMAT_RAW, SCP_ENCODING_UTF8, &r[1]), row.rawUtf8) << row.name;
        EXPECT_EQ(wire(*e, SCP_FORMAT_JSON, SCP_ENCODING_ASCII, &r[2]), row.jsonAscii) << row.name;
        EXPECT_EQ(wire(*e, SCP_FORMAT_JSON, SCP_ENCODING_UTF8, &r[3]), row.jsonUtf8) << row.name;
        for (uint32 x : r) EXPECT_EQ(x, row.result) << row.name;
    }
}

// Every output capacity from 0 to the whole form: 0x80000006 exactly when it does not fit, and
// the stream holds the form's first bytes and nothing else.
TEST(ScpElementEncode, AFullStreamStopsAtTheFirstByteThatDoesNotFit) {
    std::vector<std::unique_ptr<ScpElement>> elements;
    elements.emplace_back(new ScpElementAlNum("command", ustr("get")));
    // The quotes and the line feed become two-character escapes, so some capacities end inside
    // one. At capacity 4 the stream holds the opening quote, a, a blank and a lone backslash.
    elements.emplace_back(new ScpElementString("text", ustr("a \"b\"\nc")));
    elements.emplace_back(new ScpElementInteger("x", -123));
    elements.emplace_back(new ScpElementMeter("m", static_cast<short>(-1)));
    auto* all = new ScpElementSubAddress("y", 0);
    (void)all->setAll();
    elements.emplace_back(all);
    elements.emplace_back(new ScpElementParameter("value", text("q\"\n")));
    // Five bytes are not a multiple of three, so the form YWJjZGU= ends in padding and the cut
    // also falls there.
    elements.emplace_back(new ScpElementBinary("data", reinterpret_cast<const unsigned char*>("abcde"), 5));
    // Mixes a number and a text, so that the cut also hits separators and, in JSON, both brackets.
    auto* list = new ScpElementArray<ScpElementParameter>(3);
    (void)list->append(ScpElementParameter("v", HVariant(7)));
    (void)list->append(ScpElementParameter("v", text("z")));
    elements.emplace_back(list);
    for (ScpFormat f : {SCP_FORMAT_RAW, SCP_FORMAT_JSON}) {
        for (const auto& e : elements) {
            // The form written without a capacity is the yardstick for all the shortened runs.
            const std::string full = wire(*e, f, SCP_ENCODING_UTF8);
            // The last round gives exactly the needed room and must succeed. The word get in RAW
            // fails at 0, 1 and 2 and fits at 3.
            for (uint32 capacity = 0; capacity <= full.size(); ++capacity) {
                uint32 r = 0;
                const std::string got = wire(*e, f, SCP_ENCODING_UTF8, &r, capacity);
                EXPECT_EQ(got, full.substr(0, capacity)) << e->getTag() << " " << capacity;
                EXPECT_EQ(r, capacity < full.size() ? 0x80000006u : 0u) << e->getTag() << " " << capacity;
            }
        }
    }
}

// A text with a line feed must not end the line it is written in: one client could otherwise
// forge reply or notification lines in another's stream.
TEST(ScpElementEncode, LineEndsInTextsAreWrittenAsEscapesAndReadBack) {
    const std::string forged = "a\nNOTIFY set x 0 0 1\r";
    ScpElementString s("text", ustr(forged));
    ScpElementParameter p("value", text(forged.c_str()));
    for (const ScpElement* e : std::vector<const ScpElement*>{&s, &p}) {
        for (ScpFormat f : {SCP_FORMAT_RAW, SCP_FORMAT_JSON}) {
            const std::string line = wire(*e, f, SCP_ENCODING_UTF8);
            // Both elements must write the same line in both formats, with the line feed and the
            // carriage return each turned into a backslash and a letter.
            EXPECT_EQ(line, "\"a\\nNOTIFY set x 0 0 1\\r\"");
            EXPECT_EQ(line.find_first_of("\r\n"), std::string::npos);
            ScpDecoderRAW d;
            ASSERT_EQ(scp_test::feed(d, "sett " + line + "\n"), 3u);
            // Piece 0 is the word sett, the text is piece 1.
            d.getDataTable().setCurrentPiece(1);
            // A string element can also read back what the parameter wrote, because the two lines
            // are identical.
            ScpElementString back;
            ASSERT_EQ(back.decode(d.getDataTable()), 0u);
            EXPECT_EQ(utf8(back.get()), forged);
        }
    }
}

// Each call reads the table's current piece and adds one item, so the caller has to move the piece
// on between calls. The item's own result is passed through even though the item stays in the
// array.
TEST(ScpElementArray, DecodesOneTokenPerCallUntilFull) {
    ScpElementArray<ScpElementInteger> a(2);
    EXPECT_EQ(a.initialize("data"), 0u);
    EXPECT_EQ(a.capacity(), 2u);
    auto t = table({"5", "12abc", "7"});
    EXPECT_EQ(a.decode(*t), 0u);
    EXPECT_TRUE(a.isSet());
    t->setCurrentPiece(1);
    EXPECT_EQ(a.decode(*t), kTrailing);  // appended all the same
    EXPECT_EQ(a.size(), 2u);
    // Items take over the tag that was given to the array.
    EXPECT_STREQ(a.at(1)->getTag(), "data");
    t->setCurrentPiece(2);
    // A full array refuses the third token and keeps its two items.
    EXPECT_EQ(a.decode(*t), 0x80000005u);
    EXPECT_EQ(a.size(), 2u);
    // The item that refused 12abc holds no value but still counts, and it is written as 0.
    EXPECT_EQ(wire(a, SCP_FORMAT_JSON, SCP_ENCODING_ASCII), "[5,0]");
    EXPECT_EQ(a.clear(), 0u);
    EXPECT_FALSE(a.isSet());
    EXPECT_EQ(a.size(), 0u);
    // Clearing drops the items but not the room for them.
    EXPECT_EQ(a.capacity(), 2u);
}

// The list refers to the caller's elements instead of copying them, so items is declared first,
// outlives the list and must not be resized once appended.
TEST(ScpElementList, HoldsSixtyFourAndFindsByExactTag) {
    std::vector<ScpElementInteger> items(65);
    ScpElementList list;
    for (int i = 0; i < 64; ++i) ASSERT_EQ(list.append(items[i], i == 0 ? 3 : 1), 0u);
    // The 65th element is refused and the size stays at 64.
    EXPECT_EQ(list.append(items[64], 1), 0x80000001u);
    EXPECT_EQ(list.size(), 64u);
    EXPECT_EQ(list.at(64), nullptr);
    (void)items[0].initialize("command");
    (void)items[5].initialize("x");
    (void)items[6].initialize("xx");
    // The tags were set after the elements had been appended, so find() has to look at the current
    // ones. The tag x is a prefix of xx, which only an exact comparison keeps apart.
    EXPECT_EQ(list.find("x"), 5u);
    EXPECT_EQ(list.find("xx"), 6u);
    EXPECT_EQ(list.find("nothing"), 0xFFFFFFFFu);
    // The type works as a bit mask: 3 contains bit 2 and 1 does not. An index past the end answers
    // false.
    EXPECT_TRUE(list.checkType(0, 2));
    EXPECT_FALSE(list.checkType(1, 2));
    EXPECT_FALSE(list.checkType(70, 1));
    (void)items[3].set(9);
    list.clear();
    // Clearing the list clears the values of the caller's own elements.
    EXPECT_FALSE(items[3].isSet());
}

TEST(ScpElementSetters, WordsAndTextsFromOtherForms) {
    ScpElementAlNum w;
    EXPECT_EQ(w.set("caf\xE9"), 0u);  // Latin-1
    // The lone byte E9 is not valid UTF-8. It becomes the replacement character and the call still
    // succeeds.
    EXPECT_EQ(utf8(w.get()), "caf\xEF\xBF\xBD");
    // A word that is too long is refused here, while decoding cuts it to 64. The earlier value is
    // gone afterwards.
    EXPECT_EQ(w.set(std::string(65, 'a').c_str()), 0x80000004u);
    EXPECT_FALSE(w.isSet());
    EXPECT_EQ(w.set(L"Wide\U0001F3B5"), 0u);
    EXPECT_EQ(utf8(w.get()), "Wide\xF0\x9F\x8E\xB5");
    char out[4];
    // Four bytes hold three characters and the terminator, and the return value does not count the
    // terminator.
    EXPECT_EQ(w.get(out, sizeof out), 3u);
    EXPECT_STREQ(out, "Wid");
    EXPECT_EQ(w.get(nullptr, 4), 0x80000004u);
    EXPECT_EQ(w.toUpper(), 0u);
    EXPECT_EQ(utf8(w.get()), "WIDE\xF0\x9F\x8E\xB5");
    ScpElementAlNum empty;
    // Filled with x so that the test notices if no terminator is written for an unset element.
    char e[2] = {'x', 'x'};
    EXPECT_EQ(empty.get(e, sizeof e), 0u);
    EXPECT_STREQ(e, "");

    ScpElementString s(3);
    // The limit is handled differently by the two overloads: a char text that is too long is
    // refused, a Unicode string is cut to fit.
    EXPECT_EQ(s.set("abcd"), 0x80000004u);
    EXPECT_FALSE(s.isSet());
    EXPECT_EQ(s.set(ustr("abcd")), 0u);
    EXPECT_EQ(utf8(s.get()), "abc");
    EXPECT_EQ(s.toLower(), 0u);

    ScpElementParameter p;
    // A float is accepted with result 0 but leaves the element unset, so the result of set() alone
    // does not say that a value is there.
    EXPECT_EQ(p.set(HVariant(1.5f)), 0u);
    EXPECT_FALSE(p.isSet());
    // Starts with a valid value to show that a failing get() invalidates the caller's variant.
    HVariant out2(5);
    EXPECT_EQ(p.get(out2), 0x80000000u);
    EXPECT_FALSE(out2.isValid());
    EXPECT_EQ(p.set(HVariant(7u)), 0u);
    EXPECT_EQ(p.get(out2), 0u);
    EXPECT_EQ(out2.toUInt32(), 7u);
}
