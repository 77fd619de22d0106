// Event text: key/value pairs with escapes, and hexadecimal values.
#include "comctrl_EventText.h"

#include <gtest/gtest.h>

#include <string>

using namespace ComControl;

TEST(EventText, EncodeString) {
    // The colon after the key stays bare while those inside the value are escaped, which lets a
    // parser find the separator. Size 4 fails for "K:x" although all three characters are written.
    // A control character without an escape of its own passes unchanged.
    struct Case {
        const char* key;
        const char* value;
        unsigned size;
        uint32 result;
        const char* out;
    } cases[] = {
        {"IP", "a b:c", 32, 0, "IP:a\\ b\\:c"},
        {"K", "\t\n\r\\", 32, 0, "K:\\t\\n\\r\\\\"},
        {"K", "x", 4, 0x80000003u, "K:x"},     // needs two free bytes
        {"K", "x", 5, 0, "K:x"},
        {"a-b", "x", 16, 0x80000004u, ""},
        {"KEY", "x", 3, 0x80000003u, ""},
        {"K", "\x01", 8, 0, "K:\x01"},
    };
    for (const Case& c : cases) {
        char buf[64] = {};
        unsigned written = 0;
        EXPECT_EQ(evtpEncodeString(buf, c.size, c.key, c.value, &written), c.result) << c.key << " " << c.value;
        // An empty out marks a refusal whose buffer content is not checked. Otherwise written
        // serves as the string length, so a wrong count fails the comparison too.
        if (c.out[0] != 0) {
            EXPECT_EQ(std::string(buf, written), c.out) << c.key;
        }
    }
    char buf[8];
    EXPECT_EQ(evtpEncodeString(nullptr, 8, "K", "v", nullptr), 0x80000001u);
    EXPECT_EQ(evtpEncodeString(buf, 8, nullptr, "v", nullptr), 0x80000001u);
    EXPECT_EQ(evtpEncodeKey(buf, 8, "a-b", nullptr), 0x80000004u);
}

TEST(EventText, EscapeCountsAtTheBufferEdge) {
    char buf[8] = {};
    unsigned written = 0;
    // Length 0 means up to the terminator. One byte must stay over: three characters succeed in a
    // buffer of 4, while in a buffer of 3 all are written and the result is still an error.
    EXPECT_EQ(evtpAttachEscapeSequence(buf, 4, "abc", 0, &written), 0u);  // bufferSize - 1 produced
    EXPECT_EQ(written, 3u);
    EXPECT_EQ(evtpAttachEscapeSequence(buf, 3, "abc", 0, &written), 0x80000003u);  // bufferSize produced
    EXPECT_EQ(written, 3u);
    EXPECT_EQ(evtpAttachEscapeSequence(buf, 2, " ", 0, &written), 0x80000003u);  // escape cut
    EXPECT_EQ(written, 2u);
    EXPECT_EQ(evtpAttachEscapeSequence(buf, 8, "abcdef", 2, &written), 0u);
    EXPECT_EQ(written, 2u);
    // Removing escapes keeps the same spare byte.
    EXPECT_EQ(evtpRemoveEscapeSequence(buf, 3, "abc", 0, &written), 0x80000003u);
    EXPECT_EQ(evtpRemoveEscapeSequence(buf, 4, "abc", 0, &written), 0u);
}

TEST(EventText, EscapesRoundTrip) {
    const std::string raw = ": \\\t\n\rz";
    char enc[64] = {};
    unsigned n = 0;
    ASSERT_EQ(evtpAttachEscapeSequence(enc, sizeof(enc), raw.c_str(), 0, &n), 0u);
    // Six of the seven characters need a backslash, so the encoded text has 13.
    EXPECT_EQ(std::string(enc, n), "\\:\\ \\\\\\t\\n\\rz");
    char dec[64] = {};
    unsigned m = 0;
    ASSERT_EQ(evtpRemoveEscapeSequence(dec, sizeof(dec), enc, n, &m), 0u);
    EXPECT_EQ(std::string(dec, m), raw);
    // The lone backslash is dropped without an error here, whereas evtpParseCommand refuses it.
    ASSERT_EQ(evtpRemoveEscapeSequence(dec, sizeof(dec), "ab\\", 0, &m), 0u);  // lone final backslash
    EXPECT_EQ(std::string(dec, m), "ab");
}

TEST(EventText, ParseCommand) {
    const char* text = "  A:1 B:x\\ y";
    const char* key = nullptr;
    const char* value = nullptr;
    unsigned kl = 0, vl = 0, used = 0;
    ASSERT_EQ(evtpParseCommand(&key, &kl, &value, &vl, text, 0, &used), 0u);
    EXPECT_EQ(std::string(key, kl), "A");
    EXPECT_EQ(std::string(value, vl), "1");
    // The consumed count takes in the leading blanks and the blank after the value, 6 in all, so
    // the next call can start right there.
    EXPECT_EQ(text[used], 'B');
    // The count is relative to the pointer passed in, not to the start of the whole text.
    ASSERT_EQ(evtpParseCommand(&key, &kl, &value, &vl, text + used, 0, &used), 0u);
    EXPECT_EQ(std::string(key, kl), "B");
    // The value comes back still escaped; the caller must run evtpRemoveEscapeSequence on it.
    EXPECT_EQ(std::string(value, vl), "x\\ y");
    char out[16] = {};
    unsigned n = 0;
    ASSERT_EQ(evtpRemoveEscapeSequence(out, sizeof(out), value, vl, &n), 0u);
    EXPECT_EQ(std::string(out, n), "x y");

    // After a broken escape the count is 2, the start of the value, not the place of the
    // backslash. In "a:\tb" the value is empty and the blank ends it, so 3 is consumed.
    struct Case {
        const char* text;
        unsigned length;
        uint32 result;
        unsigned consumed;
    } cases[] = {
        {" \t ", 3, 0x80000003u, 3},   // only blanks, with a length
        {"a b:1", 0, 0x80000002u, 3},  // blank inside the key
        {"ab", 0, 0x80000002u, 2},     // no colon
        {"a:x\\", 0, 0x80000004u, 2},  // final lone backslash
        {"a:x\\yz", 4, 0x80000004u, 2},  // length ends inside a pair
        {"a:\tb", 0, 0, 3},
        {"a:1   ", 4, 0, 4},  // consumed limited to the length
    };
    for (const Case& c : cases) {
        // 99 would show a count that was left unset.
        used = 99;
        EXPECT_EQ(evtpParseCommand(&key, &kl, &value, &vl, c.text, c.length, &used), c.result) << c.text;
        EXPECT_EQ(used, c.consumed) << c.text;
    }
    EXPECT_EQ(evtpParseCommand(nullptr, &kl, &value, &vl, text, 0, &used), 0x80000001u);
}

// Two digits make a byte, and a blank ends the number without an error. On a bad character the
// count stops at it, and a high nibble already read is kept: "123x" leaves 0x12 and 0x30.
TEST(EventText, DecodeStream) {
    struct Case {
        const char* text;
        unsigned length;
        unsigned size;
        uint32 result;
        unsigned consumed;
        unsigned char b0, b1;
    } cases[] = {
        {"0aFf", 0, 2, 0, 4, 0x0A, 0xFF},
        {"0aFf", 4, 2, 0, 4, 0x0A, 0xFF},
        {"0aFf", 0, 1, 0x80000003u, 2, 0x0A, 0},
        {"0aFf", 4, 1, 0x80000003u, 2, 0x0A, 0},
        {"abc", 0, 2, 0, 3, 0xAB, 0xC0},  // odd count: high nibble only
        {"ab cd", 0, 2, 0, 2, 0xAB, 0},
        {"ab\tcd", 0, 2, 0, 2, 0xAB, 0},
        {"g1", 0, 2, 0x80000002u, 0, 0, 0},
        {"1g", 0, 2, 0x80000002u, 1, 0x10, 0},
        {"12x4", 0, 2, 0x80000002u, 2, 0x12, 0},
        {"123x", 0, 2, 0x80000002u, 3, 0x12, 0x30},
        {"12zz", 2, 2, 0, 2, 0x12, 0},  // the length ends before the bad character
    };
    for (const Case& c : cases) {
        // The 0xEE fill proves that bytes without digits are set to 0 rather than left alone.
        unsigned char buf[2] = {0xEE, 0xEE};
        unsigned used = 99;
        EXPECT_EQ(evtpDecodeStream<unsigned char>(buf, c.size, c.text, c.length, &used), c.result) << c.text;
        EXPECT_EQ(used, c.consumed) << c.text;
        EXPECT_EQ(buf[0], c.b0) << c.text;
        if (c.size > 1) {
            EXPECT_EQ(buf[1], c.b1) << c.text;
        }
    }
    unsigned char b = 0xEE;
    // Null text with length 0 counts as empty and still clears the buffer; with a length it is an
    // error.
    EXPECT_EQ(evtpDecodeStream<unsigned char>(&b, 1, nullptr, 0, nullptr), 0u);
    EXPECT_EQ(b, 0);
    EXPECT_EQ(evtpDecodeStream<unsigned char>(&b, 1, nullptr, 3, nullptr), 0x80000001u);
}
