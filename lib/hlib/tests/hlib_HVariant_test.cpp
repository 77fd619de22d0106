/*
 * Exercises HVariant, a value that holds a signed or unsigned integer, a float, a text, a byte
 * string or nothing. The first tests run tables of values through the readers and comparisons,
 * where a reader that does not suit the stored kind returns zero, null or an empty text and clears
 * its ok flag. The later ones change variants by setters, assignment, copy and move, and check
 * what happens to the kind and the buffer. Moves matter most there: a moved-from text or byte
 * string keeps its kind but loses its buffer, and the operations treat that state differently.
 */
#include "hlib_HVariant.h"
#include "hlib_TestHooks.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace {

// The zero in the middle would end the data early if the length were ever found by looking for a
// terminator.
unsigned char const kThree[3] = {0xAA, 0x00, 0x55};

HVariant bin3() { return HVariant(kThree, 3); }

}  // namespace

TEST(HVariant, ConstructionGivesTypeAndName) {
    // The variant is a member held by value, so each one has gone through a copy or move
    // constructor on its way into the vector before it is checked.
    struct Case {
        char const* what;
        HVariant v;
        int type;
        char const* name;
    };
    std::vector<Case> cases;
    cases.push_back({"default", HVariant(), HVariant::INVALID, "???"});
    cases.push_back({"int", HVariant(-5), HVariant::SINT, "SINT"});
    cases.push_back({"long cut", HVariant((long)0x1FFFFFFFFL), HVariant::SINT, "SINT"});
    cases.push_back({"short", HVariant((short)-2), HVariant::SINT, "SINT"});
    cases.push_back({"schar", HVariant((signed char)-1), HVariant::SINT, "SINT"});
    cases.push_back({"uint", HVariant(7u), HVariant::UINT, "UINT"});
    cases.push_back({"ulong", HVariant(0x100000002UL), HVariant::UINT, "UINT"});
    cases.push_back({"ushort", HVariant((unsigned short)65535), HVariant::UINT, "UINT"});
    cases.push_back({"uchar", HVariant((unsigned char)200), HVariant::UINT, "UINT"});
    cases.push_back({"float", HVariant(1.5f), HVariant::FLT, "FLT"});
    cases.push_back({"text", HVariant("abc", 20), HVariant::STR, "STR"});
    cases.push_back({"std text", HVariant(std::string("abc")), HVariant::STR, "STR"});
    cases.push_back({"bytes", bin3(), HVariant::BIN, "BIN"});
    for (auto const& c : cases) {
        EXPECT_EQ(c.v.getType(), c.type) << c.what;
        EXPECT_STREQ(c.v.getTypeString(), c.name) << c.what;
        EXPECT_EQ(c.v.isValid(), c.type != HVariant::INVALID) << c.what;
    }
}

TEST(HVariant, NumberReadersKeepBitsAndReportKind) {
    // The fields i and u are the same 32 bits read as signed and unsigned, which is why one flag
    // serves both readers.
    struct Case {
        char const* what;
        HVariant v;
        int32 i;
        uint32 u;
        bool intOk;
        float f;
        bool floatOk;
    };
    std::vector<Case> cases;
    cases.push_back({"SINT -1", HVariant(-1), -1, 0xFFFFFFFFu, true, -1.0f, true});
    // A float cannot hold 4294967295 exactly; the nearest value is 4294967296, so that is what the
    // reader returns.
    cases.push_back({"UINT max", HVariant(0xFFFFFFFFu), -1, 0xFFFFFFFFu, true, 4294967296.0f, true});
    cases.push_back({"short sign-extends", HVariant((short)-2), -2, 0xFFFFFFFEu, true, -2.0f, true});
    cases.push_back({"uchar zero-extends", HVariant((unsigned char)200), 200, 200u, true, 200.0f, true});
    // 0x1FFFFFFFF needs 33 bits. Its low 32 bits are all ones, which reads as -1.
    cases.push_back({"long keeps low 32 bits", HVariant((long)0x1FFFFFFFFL), -1, 0xFFFFFFFFu, true, -1.0f, true});
    // The integer readers do not round or cut a float: 2.5 gives 0 with ok cleared, not 2.
    cases.push_back({"float not converted", HVariant(2.5f), 0, 0u, false, 2.5f, true});
    cases.push_back({"text not parsed", HVariant("12", 20), 0, 0u, false, 0.0f, false});
    cases.push_back({"bytes", bin3(), 0, 0u, false, 0.0f, false});
    cases.push_back({"invalid", HVariant(), 0, 0u, false, 0.0f, false});
    for (auto const& c : cases) {
        // ok starts as the opposite of the expected answer, so a reader that forgot to set it
        // would fail. The same is done before the other readers.
        bool ok = !c.intOk;
        EXPECT_EQ(c.v.toInt32(&ok), c.i) << c.what;
        EXPECT_EQ(ok, c.intOk) << c.what;
        ok = !c.intOk;
        EXPECT_EQ(c.v.toUInt32(&ok), c.u) << c.what;
        EXPECT_EQ(ok, c.intOk) << c.what;
        ok = !c.floatOk;
        EXPECT_EQ(c.v.toFloat(&ok), c.f) << c.what;
        EXPECT_EQ(ok, c.floatOk) << c.what;
        ok = !c.floatOk;
        EXPECT_EQ(c.v.toDouble(&ok), (double)c.f) << c.what;
        EXPECT_EQ(ok, c.floatOk) << c.what;
        EXPECT_EQ(c.v.toInt32(), c.i) << c.what;  // ok may be left out
    }
}

TEST(HVariant, TextAndByteReadersByKind) {
    // The textLen field leaves out the terminator.
    struct Case {
        char const* what;
        HVariant v;
        bool textOk;
        std::string text;
        uint32 textLen;
        bool binOk;
        uint32 binLen;
    };
    std::vector<Case> cases;
    cases.push_back({"text", HVariant("abc", 20), true, "abc", 3, false, 0});
    // A null pointer makes a valid, empty text, not an invalid variant.
    cases.push_back({"null text", HVariant(static_cast<char const*>(nullptr), 20), true, "", 0, false, 0});
    // The second argument is an upper limit on the characters taken: 3 keeps "abc", 20 keeps a
    // short text whole, and 0 gives an empty text.
    cases.push_back({"cut at n", HVariant("abcdef", 3), true, "abc", 3, false, 0});
    cases.push_back({"n = 0", HVariant("abcdef", 0), true, "", 0, false, 0});
    // The std::string has five characters, but the text ends at the first NUL, so only "ab"
    // remains.
    cases.push_back({"std text up to NUL", HVariant(std::string("ab\0cd", 5)), true, "ab", 2, false, 0});
    cases.push_back({"bytes", bin3(), false, "", 0, true, 3});
    cases.push_back({"int", HVariant(3), false, "", 0, false, 0});
    cases.push_back({"invalid", HVariant(), false, "", 0, false, 0});
    for (auto const& c : cases) {
        bool ok = !c.textOk;
        std::string s = c.v.toStdString(&ok);
        EXPECT_EQ(ok, c.textOk) << c.what;
        EXPECT_EQ(s, c.text) << c.what;
        ok = !c.textOk;
        char const* p = c.v.toString(&ok);
        EXPECT_EQ(ok, c.textOk) << c.what;
        if (c.textOk) {
            ASSERT_NE(p, nullptr) << c.what;
            EXPECT_STREQ(p, c.text.c_str()) << c.what;
        } else {
            EXPECT_EQ(p, nullptr) << c.what;
        }
        EXPECT_EQ(c.v.getStringLength(&ok, false), c.textLen) << c.what;
        EXPECT_EQ(ok, c.textOk) << c.what;
        // With the terminator counted, "abc" gives 4 and an empty text gives 1, while a variant
        // that is no text gives 0.
        EXPECT_EQ(c.v.getStringLength(&ok, true), c.textOk ? c.textLen + 1 : 0u) << c.what;
        ok = !c.binOk;
        EXPECT_EQ(c.v.getBinaryLength(&ok), c.binLen) << c.what;
        EXPECT_EQ(ok, c.binOk) << c.what;
        ok = !c.binOk;
        EXPECT_EQ(c.v.toBinary(&ok) != nullptr, c.binOk) << c.what;
        EXPECT_EQ(ok, c.binOk) << c.what;
    }
}

TEST(HVariant, EqualityFollowsTheLeftOperand) {
    float const nan = std::nanf("");
    std::string longA(1500, 'x');
    std::string longB = longA;
    longB[1400] = 'y';  // differs only after the first 1024 bytes
    unsigned char const other3[3] = {0xAA, 0x00, 0x56};
    unsigned char const two[2] = {0xAA, 0x00};
    struct Case {
        char const* what;
        HVariant a;
        HVariant b;
        bool equal;
    };
    // The kind on the left decides how the right side is read, so equality is not symmetric. A
    // float 1 reads the integer 1 as 1.0 and matches; an integer 1 finds no integer in a float and
    // does not.
    std::vector<Case> cases;
    // Signed and unsigned integers are compared by their 32 bits, so -1 equals 0xFFFFFFFF in both
    // orders.
    cases.push_back({"SINT -1 vs UINT max", HVariant(-1), HVariant(0xFFFFFFFFu), true});
    cases.push_back({"UINT max vs SINT -1", HVariant(0xFFFFFFFFu), HVariant(-1), true});
    cases.push_back({"SINT vs SINT differ", HVariant(1), HVariant(2), false});
    cases.push_back({"float 1 vs int 1", HVariant(1.0f), HVariant(1), true});
    cases.push_back({"int 1 vs float 1", HVariant(1), HVariant(1.0f), false});
    cases.push_back({"float vs UINT", HVariant(3.0f), HVariant(3u), true});
    cases.push_back({"float vs text", HVariant(3.0f), HVariant("3", 5), false});
    cases.push_back({"NaN vs NaN", HVariant(nan), HVariant(nan), false});
    cases.push_back({"text same", HVariant("abc", 20), HVariant(std::string("abc")), true});
    cases.push_back({"text prefix", HVariant("ab", 20), HVariant("abc", 20), false});
    cases.push_back({"text vs int", HVariant("1", 20), HVariant(1), false});
    cases.push_back({"long texts equal in 1024", HVariant(longA), HVariant(longB), true});
    cases.push_back({"empty texts", HVariant("", 20), HVariant(static_cast<char const*>(nullptr), 5), true});
    cases.push_back({"bytes same", bin3(), bin3(), true});
    cases.push_back({"bytes differ", bin3(), HVariant(other3, 3), false});
    cases.push_back({"bytes length", bin3(), HVariant(two, 2), false});
    cases.push_back({"bytes vs text", HVariant((unsigned char const*)"ab", 2), HVariant("ab", 20), false});
    // An invalid variant equals nothing, not even another invalid one, so equality cannot be used
    // to test for this state.
    cases.push_back({"invalid vs invalid", HVariant(), HVariant(), false});
    cases.push_back({"int vs invalid", HVariant(0), HVariant(), false});
    for (auto const& c : cases) {
        EXPECT_EQ(c.a == c.b, c.equal) << c.what;
        // Inequality must be the exact opposite even for NaN and invalid variants, where a variant
        // differs from one built the same way.
        EXPECT_EQ(c.a != c.b, !c.equal) << c.what;
        EXPECT_EQ(c.a.equal(c.b), c.equal) << c.what;
    }
}

TEST(HVariant, ComparesWithTexts) {
    HVariant t("abc", 20);
    EXPECT_TRUE(t == "abc");
    EXPECT_FALSE(t == "abcd");
    EXPECT_FALSE(t == "ab");
    EXPECT_TRUE(t != "ab");
    // A null pointer does not match a text here, although a variant built from a null pointer is
    // an empty text.
    EXPECT_FALSE(t == static_cast<char const*>(nullptr));
    EXPECT_TRUE(t == std::string("abc"));
    EXPECT_TRUE(t != std::string("abd"));
    EXPECT_FALSE(HVariant(1) == "1");
    HVariant moved(std::move(t));
    EXPECT_FALSE(t == "");  // a text without buffer equals nothing
}

TEST(HVariant, LongTextsAreCutByCopiesNotBySetString) {
    std::string big(2000, 'q');
    HVariant v;
    // The limit of 4000 is above the text length, so setString keeps all 2000 characters.
    // getStringLength still stops at 1024, so it must not be used to size a buffer for such a
    // text.
    ASSERT_EQ(v.setString(big.c_str(), 4000), HLIB_OK);
    EXPECT_EQ(v.toStdString(), big);
    EXPECT_EQ(v.getStringLength(nullptr, false), 1024u);  // counted only up to the limit

    // Copying a variant, by constructor or by assignment, keeps only the first 1024 characters;
    // with the terminator that makes a length of 1025.
    HVariant copy(v);
    EXPECT_EQ(copy.toStdString(), big.substr(0, 1024));
    EXPECT_EQ(copy.getStringLength(nullptr, true), 1025u);

    HVariant assigned;
    assigned = v;
    EXPECT_EQ(assigned.toStdString().size(), 1024u);

    HVariant fromC;
    fromC = big.c_str();
    EXPECT_EQ(fromC.toStdString().size(), 1024u);

    // The source type matters: assigning a C string cuts at 1024, while assigning or constructing
    // from a std::string keeps the whole text.
    HVariant fromStd;
    fromStd = big;
    EXPECT_EQ(fromStd.toStdString(), big);
    EXPECT_EQ(HVariant(big).toStdString(), big);
}

TEST(HVariant, ByteStringLayoutAndBadArguments) {
    HVariant v = bin3();
    bool ok = false;
    unsigned char const* p = v.toBinary(&ok);
    ASSERT_TRUE(ok);
    EXPECT_EQ(std::memcmp(p, kThree, 3), 0);
    // The four bytes in front of the data hold its length with the high byte first, so 3 is stored
    // as 00 00 00 03. The pointer from toBinary lies just behind this head.
    unsigned char const head[4] = {0, 0, 0, 3};
    EXPECT_EQ(std::memcmp(p - 4, head, 4), 0);

    struct Bad {
        unsigned char const* p;
        unsigned int n;
    };
    // The two huge lengths guard the size calculation. With the four-byte head added, 0xFFFFFFFC
    // wraps to 0 and 0xFFFFFFFF to 3 in 32 bits, so they must be refused before anything is
    // allocated or copied.
    for (Bad b : {Bad{kThree, 0}, Bad{nullptr, 3}, Bad{kThree, 0xFFFFFFFCu}, Bad{kThree, 0xFFFFFFFFu}}) {
        // The record of debug breaks is shared between tests, so it is cleared for each row; the
        // constructor alone must then add exactly one.
        hlib_test::resetHooks();
        HVariant bad(b.p, b.n);
        EXPECT_FALSE(bad.isValid()) << b.n;
        EXPECT_EQ(hlib_test::debugBreaks().size(), 1u) << b.n;

        // A refused setBinary does not keep the old bytes: the variant ends up invalid.
        HVariant s = bin3();
        EXPECT_EQ(s.setBinary(b.p, b.n), HLIB_E_ARG) << b.n;
        EXPECT_FALSE(s.isValid()) << b.n;
    }
}

TEST(HVariant, SettersReplaceKindAndRelease) {
    // The value moves between kinds with and without a buffer, so each setter has to drop what the
    // one before it stored.
    HVariant v("text", 20);
    EXPECT_EQ(v.setInt32(-3), HLIB_OK);
    EXPECT_EQ(v.getType(), HVariant::SINT);
    EXPECT_EQ(v.setUInt32(3), HLIB_OK);
    EXPECT_EQ(v.getType(), HVariant::UINT);
    ASSERT_EQ(v.setBinary(kThree, 3), HLIB_OK);
    EXPECT_EQ(v.setFloat(0.25f), HLIB_OK);
    EXPECT_EQ(v.toFloat(), 0.25f);
    // The casts choose the assignment overload. The narrow values are widened by their own sign:
    // -4 stays -4, and 0xFFFF becomes 65535 in an unsigned variant.
    v = (short)-4;
    EXPECT_EQ(v.getType(), HVariant::SINT);
    EXPECT_EQ(v.toInt32(), -4);
    v = (unsigned short)0xFFFF;
    EXPECT_EQ(v.getType(), HVariant::UINT);
    EXPECT_EQ(v.toUInt32(), 0xFFFFu);
    // Assigning a null pointer gives an empty text; only clear() makes the variant invalid.
    v = static_cast<char const*>(nullptr);
    EXPECT_TRUE(v == "");
    EXPECT_EQ(v.clear(), HLIB_OK);
    EXPECT_FALSE(v.isValid());
}

TEST(HVariant, SourceInsideOwnBufferIsCopiedSafely) {
    HVariant v("hello world", 100);
    // The source points into the buffer that is being replaced, so the new text must be copied
    // before the old buffer is released. Offset 6 in "hello world" is the start of "world".
    ASSERT_EQ(v.setString(v.toString() + 6, 100), HLIB_OK);
    EXPECT_EQ(v.toStdString(), "world");
    v = v.toString() + 1;
    EXPECT_EQ(v.toStdString(), "orld");
    HVariant b = bin3();
    // The same rule for bytes: from AA 00 55, the two bytes at offset 1 are 00 55.
    ASSERT_EQ(b.setBinary(b.toBinary() + 1, 2), HLIB_OK);
    EXPECT_EQ(b.getBinaryLength(), 2u);
    EXPECT_EQ(b.toBinary()[1], 0x55);
}

TEST(HVariant, MoveLeavesSourceEmptyButTyped) {
    HVariant a("abc", 20);
    HVariant b(std::move(a));
    EXPECT_EQ(b.toStdString(), "abc");
    EXPECT_EQ(a.getType(), HVariant::STR);
    bool ok = false;
    // For a moved-from text ok is true although the pointer is null, because ok reports only the
    // kind. Callers have to check the pointer as well.
    EXPECT_EQ(a.toString(&ok), nullptr);
    EXPECT_TRUE(ok);
    // The length is still reported as that of an empty text, 0 characters plus the terminator,
    // though no buffer exists.
    EXPECT_EQ(a.getStringLength(nullptr, true), 1u);
    // Without a buffer a text equals nothing, itself included.
    EXPECT_FALSE(a == a);

    HVariant c = bin3();
    HVariant d;
    d = std::move(c);
    EXPECT_EQ(d.getBinaryLength(), 3u);
    EXPECT_EQ(c.getType(), HVariant::BIN);
    // An emptied byte string answers its two readers differently: toBinary clears ok, while
    // getBinaryLength sets it and returns 0.
    EXPECT_EQ(c.toBinary(&ok), nullptr);
    EXPECT_FALSE(ok);
    EXPECT_EQ(c.getBinaryLength(&ok), 0u);
    EXPECT_TRUE(ok);

    HVariant n(5);
    HVariant m(std::move(n));
    EXPECT_EQ(n.toInt32(), 5);  // numbers stay in the source
    EXPECT_EQ(m.toInt32(), 5);
}

TEST(HVariant, CopiesOfEmptiedVariants) {
    HVariant text("abc", 20);
    HVariant movedText(std::move(text));
    // Copying an emptied text repairs it: the copy is a real empty text that equals "", which its
    // source does not.
    HVariant copyOfEmptyText(text);
    EXPECT_EQ(copyOfEmptyText.getType(), HVariant::STR);
    EXPECT_TRUE(copyOfEmptyText == "");

    HVariant bytes = bin3();
    HVariant movedBytes(std::move(bytes));
    // Constructing from an emptied byte string gives an invalid variant, while the assignment
    // below keeps the kind BIN.
    HVariant constructed(bytes);
    EXPECT_FALSE(constructed.isValid());
    HVariant assigned(7);
    assigned = bytes;  // assignment keeps the source's kind, without bytes
    EXPECT_EQ(assigned.getType(), HVariant::BIN);
    EXPECT_EQ(assigned.toBinary(), nullptr);
}

// A text copied over a text of the same or greater length takes its buffer; each value read back
// must be the last one copied, whatever was there before.
TEST(HVariant, TextCopiedOverTextsOfEveryLength) {
    // The order matters: same length, shorter, empty, longer, much shorter, beyond the 1024 limit,
    // then short again. This covers both a buffer that is large enough and one that is not.
    const std::vector<std::string> texts = {"-12.0", "-12.0", "abc", "", "a longer text than before", "x",
                                            std::string(1500, 'z'), "tail"};
    // One target lives through the whole loop, so each copy meets the buffer left by the previous
    // one.
    HVariant target("seed", 20);
    for (const std::string& t : texts) {
        const HVariant source(t);
        target = source;
        EXPECT_EQ(target.getType(), HVariant::STR);
        // The text of 1500 characters arrives as 1024, the others whole. The comparison below
        // still holds, because it looks only at the first 1024 characters.
        EXPECT_EQ(target.toStdString(), t.substr(0, HVariant::kTextLimit));
        EXPECT_EQ(target.getStringLength(nullptr, false), std::min<size_t>(t.size(), HVariant::kTextLimit));
        EXPECT_TRUE(target == source);
        EXPECT_EQ(source.toStdString(), t);
    }
    // Numbers and byte strings after texts, and a text after them, as before.
    target = HVariant(5);
    EXPECT_EQ(target.toInt32(), 5);
    target = HVariant("again", 20);
    EXPECT_EQ(target.toStdString(), "again");
}

TEST(HVariant, SelfAssignmentKeepsValue) {
    HVariant t("keep", 20);
    // Through the reference, source and target are one object. An assignment that released the
    // target first would destroy the value it is about to copy, and a move could leave it empty.
    HVariant& alias = t;
    t = alias;
    EXPECT_EQ(t.toStdString(), "keep");
    t = std::move(alias);
    EXPECT_EQ(t.toStdString(), "keep");
    HVariant b = bin3();
    HVariant& balias = b;
    b = balias;
    EXPECT_EQ(b.getBinaryLength(), 3u);
}

TEST(HVariant, InequalityWithTextCallsEqualitySlot) {
    // Holds the integer 1, which equals no text in the base class, but overrides both text
    // comparisons to say yes. The operator != must therefore call the virtual ==; a direct call to
    // the base version would return true here.
    struct Always : HVariant {
        Always() : HVariant(1) {}
        bool operator==(char const*) const override { return true; }
        bool operator==(std::string const&) const override { return true; }
        using HVariant::operator==;
    };
    Always a;
    // The comparison goes through a base reference, so only virtual dispatch can reach the
    // overrides.
    HVariant const& base = a;
    EXPECT_FALSE(base != "anything");
    EXPECT_FALSE(base != std::string("anything"));
}
