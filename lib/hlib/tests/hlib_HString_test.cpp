/*
 * Checks HString conversions, fills, comparisons and searches, then HJointString, which keeps
 * several null-ended pieces in one string with a table of start offsets. The helpers build strings
 * from ASCII or from code points, and appendPiece adds a piece and its table entry. Many
 * conversion checks pass tight buffer sizes, because the expected status and written count depend
 * on whether text and terminator fit.
 */
#include "hlib_HString.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "hlib_HJointString.h"

using HLIB::CompareExact;
using HLIB::CompareNoCase;
using HLIB::HJointString;
using HLIB::HUnicode;

namespace {

using Str = HLIB::HString<HUnicode>;

// s must fit into maxLength; a byte such as 0xE9 is still accepted and stored as U+FFFD.
Str make(const char* s, uint32 maxLength = 64) {
    Str str(0, "UnicodeString", maxLength);
    EXPECT_EQ(str.fromAscii(s, static_cast<unsigned int>(std::strlen(s))), HLIB_OK);
    return str;
}

// Needed for null and non-ASCII code points, which fromAscii does not store.
Str fromCodePoints(std::vector<uint32> cps) {
    Str str(0, "UnicodeString", 64);
    for (uint32 cp : cps) EXPECT_EQ(str.push_back(HUnicode(cp)), HLIB_OK);
    return str;
}

std::vector<unsigned char> bytes(const unsigned char* p, unsigned int n) { return {p, p + n}; }

void appendPiece(HJointString<HUnicode>& j, const char* text) {
    for (const char* p = text; *p; ++p) ASSERT_EQ(j.push_back(HUnicode(*p)), HLIB_OK);
    ASSERT_EQ(j.push_back(HUnicode()), HLIB_OK);
    const uint32 k = j.getPieceCount();
    // Entry k + 1 is where the next piece will start: after "key" and its null it is 4, after
    // "value" 10.
    j.getTopOffset()[k + 1] = j.size();
    j.setPieceCount(k + 1);
}

}  // namespace

TEST(HString, Utf8CutAndFit) {
    const Str ab = make("AB");
    unsigned char out[8];
    // Starts at a value no expected count has, so a count left unset shows up.
    unsigned int written = 99;
    // "AB" needs 3 bytes with its terminator; with 2 the text is cut but still terminated, and the
    // count includes the terminator.
    EXPECT_EQ(ab.toUTF8(out, 2, &written), HLIB_HSTRING_E_FULL);
    EXPECT_EQ(written, 2u);
    EXPECT_EQ(bytes(out, 2), (std::vector<unsigned char>{'A', 0}));
    EXPECT_EQ(ab.toUTF8(out, 3, &written), HLIB_OK);
    EXPECT_EQ(written, 3u);
    EXPECT_STREQ(reinterpret_cast<char*>(out), "AB");

    const Str empty(0, "UnicodeString", 8);
    EXPECT_EQ(empty.toUTF8(out, 8, &written), HLIB_HSTRING_E_ARG);
    EXPECT_EQ(written, 0u);
    EXPECT_EQ(ab.toUTF8(nullptr, 8, &written), HLIB_HSTRING_E_ARG);
    EXPECT_EQ(ab.toUTF8(out, 0, &written), HLIB_HSTRING_E_ARG);

    // A multi-byte character that does not fit ends the text without error.
    const Str euro = fromCodePoints({'a', 0x20AC, 'b'});
    // The euro sign takes 3 bytes: with 'a' and the terminator that is 5, so 4 leaves "a" alone
    // and 6 holds the whole text.
    EXPECT_EQ(euro.toUTF8(out, 4, &written), HLIB_OK);
    EXPECT_EQ(written, 2u);
    EXPECT_EQ(euro.toUTF8(out, 6, &written), HLIB_OK);
    EXPECT_EQ(bytes(out, 6), (std::vector<unsigned char>{'a', 0xE2, 0x82, 0xAC, 'b', 0}));
}

TEST(HString, Utf16WithAndWithoutMarks) {
    const Str a = make("A");
    unsigned char out[8];
    unsigned int written = 99;
    const struct {
        HLIB::UTF16Type type;
        std::vector<unsigned char> want;
    } cases[] = {
        {HLIB::UTF16LittleEndianWithBOM, {0xFF, 0xFE, 0x41, 0x00, 0x00, 0x00}},
        {HLIB::UTF16BigEndianWithBOM, {0xFE, 0xFF, 0x00, 0x41, 0x00, 0x00}},
        {HLIB::UTF16BigEndian, {0x00, 0x41, 0x00, 0x00}},
    };
    for (const auto& c : cases) {
        ASSERT_EQ(a.toUTF16(out, 6, c.type, &written), HLIB_OK) << c.type;
        EXPECT_EQ(written, c.want.size());
        EXPECT_EQ(bytes(out, written), c.want);
    }
    // Three bytes cannot hold a mark and a terminator of 2 bytes each, which counts as a bad
    // argument and not as cut text.
    EXPECT_EQ(a.toUTF16(out, 3, HLIB::UTF16BigEndianWithBOM, &written), HLIB_HSTRING_E_ARG);
    EXPECT_EQ(a.toUTF16(out, 8, static_cast<HLIB::UTF16Type>(3), &written), HLIB_HSTRING_E_ARG);
    // The mark alone fills 4 bytes: the text is cut.
    EXPECT_EQ(a.toUTF16(out, 4, HLIB::UTF16LittleEndianWithBOM, &written), HLIB_HSTRING_E_FULL);
    EXPECT_EQ(written, 4u);

    // 0x1F600 - 0x10000 = 0xF600 splits into 0xD800 + 0x3D and 0xDC00 + 0x200, the pair D83D DE00;
    // with the terminator it takes 6 bytes.
    const Str smile = fromCodePoints({0x1F600});
    EXPECT_EQ(smile.toUTF16LE(out, 6, &written), HLIB_OK);
    EXPECT_EQ(bytes(out, 6), (std::vector<unsigned char>{0x3D, 0xD8, 0x00, 0xDE, 0, 0}));
    EXPECT_EQ(smile.toUTF16BE(out, 5, &written), HLIB_OK);  // the pair does not fit: empty text
    EXPECT_EQ(written, 2u);
}

TEST(HString, SingleByteAndWideConversions) {
    // 0xE9 exists in Latin-1 but not in ASCII, 0x20AC in neither, so the two calls replace
    // different characters.
    const Str s = fromCodePoints({'a', 0xE9, 0x20AC, 0, 'z'});
    char out[8];
    unsigned int written = 99;
    EXPECT_EQ(s.toAscii(out, 8, &written, '?'), HLIB_OK);
    EXPECT_STREQ(out, "a??");  // the null code point ends the text
    EXPECT_EQ(written, 4u);
    EXPECT_EQ(s.toLatin1(out, 8, &written, '?'), HLIB_OK);
    EXPECT_EQ(static_cast<unsigned char>(out[1]), 0xE9);
    EXPECT_EQ(out[2], '?');
    EXPECT_EQ(s.toAscii(out, 2, &written, '?'), HLIB_HSTRING_E_FULL);
    EXPECT_EQ(written, 2u);
    EXPECT_STREQ(out, "a");

    const Str ab = make("AB");
    wchar_t w[4];
    EXPECT_EQ(ab.toWChar(w, 3, &written), HLIB_OK);
    EXPECT_EQ(written, 3u);
    EXPECT_EQ(std::wstring(w), L"AB");
    EXPECT_EQ(ab.toWChar(w, 2, &written), HLIB_HSTRING_E_FULL);
    // The leading number is the start position; 2 equals the size and is refused.
    EXPECT_EQ(ab.toWChar(1, w, 4, &written), HLIB_OK);
    EXPECT_EQ(std::wstring(w), L"B");
    EXPECT_EQ(ab.toWChar(2, w, 4, &written), HLIB_HSTRING_E_ARG);
}

TEST(HString, Fills) {
    Str s(0, "UnicodeString", 3);
    EXPECT_EQ(s.fromAscii("abcdef", 6), HLIB_HSTRING_E_FULL);
    EXPECT_EQ(s.size(), 3u);
    EXPECT_TRUE(s.compare("abc", CompareExact));
    // A refused source leaves the earlier content in place.
    EXPECT_EQ(s.fromAscii(nullptr, 3), HLIB_HSTRING_E_ARG);
    EXPECT_EQ(s.size(), 3u);
    EXPECT_EQ(s.fromLatin1("\xE9x", 2), HLIB_OK);
    EXPECT_EQ(s[0].get(), 0xFFFDu);
    EXPECT_EQ(s.fromAscii("ab\0cd", 5), HLIB_OK);
    EXPECT_EQ(s.size(), 2u);

    Str w(0, "UnicodeString", 8);
    // The surrogate pair is joined into one code point, also where wchar_t has 32 bits, and
    // 0x110000 is one above the highest code point; four units become three.
    const wchar_t text[] = {L'x', static_cast<wchar_t>(0xD83D), static_cast<wchar_t>(0xDE00),
                            static_cast<wchar_t>(0x110000), 0};
    EXPECT_EQ(w.fromWChar(text, 4), HLIB_OK);
    ASSERT_EQ(w.size(), 3u);
    EXPECT_EQ(w[1].get(), 0x1F600u);
    EXPECT_EQ(w[2].get(), 0xFFFDu);
    EXPECT_TRUE(w.compare(text, CompareExact));  // 0x110000 compares as U+FFFD
}

TEST(HString, Comparisons) {
    const Str abcUpper = make("ABC");
    EXPECT_TRUE(abcUpper.compare("abc", CompareNoCase));
    EXPECT_FALSE(abcUpper.compare("abc", CompareExact));
    EXPECT_FALSE(abcUpper.compare("ABCD", CompareExact));
    EXPECT_FALSE(abcUpper.compare("AB", CompareExact));
    EXPECT_TRUE(abcUpper.compare(1u, "BC", CompareExact));
    EXPECT_TRUE(abcUpper.compare(L"aBc", CompareNoCase));
    EXPECT_FALSE(abcUpper.compare(static_cast<const char*>(nullptr), CompareExact));

    const Str abc = make("abc");
    const Str ab = make("ab");
    // With position and length, a match needs len to equal the other string's length and the text
    // to end there; "bc" from position 1 meets both.
    EXPECT_FALSE(abc.compare(0, 2, ab, CompareExact));  // the text does not end after "ab"
    EXPECT_TRUE(abc.compare(1, 2, make("bc"), CompareExact));
    EXPECT_FALSE(abc.compare(0, 3, ab, CompareExact));  // len is not other's length
    // Position 3 is the end of the text, so even an empty match is refused.
    EXPECT_FALSE(abc.compare(3, 0, make(""), CompareExact));
    EXPECT_TRUE(abc.compare(make("ABC"), CompareNoCase));

    const Str withNull = fromCodePoints({'a', 'b', 0, 'x'});
    // Two string objects must agree in size, here 4 against 2, while a char text is compared up to
    // the null code point.
    EXPECT_TRUE(withNull.compare(ab, CompareExact) == false);  // lengths differ
    EXPECT_TRUE(withNull.compare("ab", CompareExact));
    const Str smile = fromCodePoints({0x1F600});
    const wchar_t pair[] = {static_cast<wchar_t>(0xD83D), static_cast<wchar_t>(0xDE00), 0};
    EXPECT_TRUE(smile.compare(pair, CompareExact));
    EXPECT_TRUE(make("\xE9").compare("\xE9", CompareExact));  // both sides are U+FFFD
}

TEST(HString, FindSub) {
    const Str hay = make("abcabd");
    EXPECT_EQ(hay.findSub(make("abd")), 3u);
    EXPECT_EQ(hay.findSub(make("abc")), 0u);
    // The size of the searched string stands for not found; an empty search text gets it too.
    EXPECT_EQ(hay.findSub(make("xyz")), hay.size());
    EXPECT_EQ(hay.findSub(make("bdx")), hay.size());  // runs into the end
    EXPECT_EQ(hay.findSub(Str(0, "UnicodeString", 4)), hay.size());
    EXPECT_EQ(fromCodePoints({'a', 0, 'b'}).findSub(make("b")), 1u);  // the null code point ends the scan
}

TEST(HJointString, PiecesCompareAndConvert) {
    HJointString<HUnicode> j(0, "UnicodeJointString", 1564, 64);
    ASSERT_EQ(j.getTableLength(), 64u);
    appendPiece(j, "key");
    appendPiece(j, "value");
    // Piece 1 starts at offset 4 and ends at its own null; the count of 6 below includes the
    // terminator.
    j.setCurrentPiece(1);
    EXPECT_TRUE(j.compare("value", CompareExact));
    EXPECT_TRUE(j.compare(L"VALUE", CompareNoCase));
    char out[16];
    unsigned int written = 0;
    EXPECT_EQ(j.toAscii(out, sizeof out, &written, '?'), HLIB_OK);
    EXPECT_STREQ(out, "value");
    EXPECT_EQ(written, 6u);

    // A string object must carry the piece's null code point to be equal.
    EXPECT_FALSE(j.compare(make("value"), CompareExact));
    Str withNull = make("value");
    ASSERT_EQ(withNull.push_back(HUnicode()), HLIB_OK);
    EXPECT_TRUE(j.compare(withNull, CompareExact));

    // begin() follows the current piece: a search for the joint string looks for "value" and the
    // piece's null code point.
    Str hay = make("my value");
    // The first search fails because "my value" ends where the piece still has its null; once that
    // is appended, the match starts at 3.
    EXPECT_EQ(hay.findSub(j), hay.size());
    ASSERT_EQ(hay.push_back(HUnicode()), HLIB_OK);
    EXPECT_EQ(hay.findSub(j), 3u);

    j.setCurrentPiece(0);
    EXPECT_TRUE(j.compare("key", CompareExact));
    j.setCurrentPiece(40);  // beyond the filled pieces: starts at 0 in the zeroed table
    EXPECT_EQ(j.toAscii(out, sizeof out, &written, '?'), HLIB_OK);
    EXPECT_STREQ(out, "key");
    j.setCurrentPiece(64);  // beyond the table
    EXPECT_EQ(j.toAscii(out, sizeof out, &written, '?'), HLIB_HSTRING_E_ARG);
    EXPECT_FALSE(j.compare(withNull, CompareExact));

    EXPECT_EQ(j.clear(), HLIB_OK);
    EXPECT_EQ(j.size(), 0u);
    EXPECT_EQ(j.getCurrentPiece(), 0u);
    // The table entry has to go back to 0 with the text, or piece 1 would still start at offset 4
    // of an empty string.
    EXPECT_EQ(j.getTopOffset()[1], 0u);
}

TEST(HJointString, WithoutTableActsAsAString) {
    HJointString<HUnicode> j(0, "UnicodeJointString", 16, 0);
    // A table length of 0 gives no table, so begin() has no offset to add and the whole text acts
    // as one piece.
    EXPECT_EQ(j.getTopOffset(), nullptr);
    EXPECT_EQ(j.fromAscii("abc", 3), HLIB_OK);
    EXPECT_TRUE(j.compare("abc", CompareExact));
    EXPECT_TRUE(j.compare(make("abc"), CompareExact));
    EXPECT_EQ(j.begin(), j.data());
}
