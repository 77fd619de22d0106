/*
 * Checks the Base64 encoder, the decoder and their two length functions through their return
 * codes, counts and output bytes. The encode helper turns text into Base64 and compares the
 * reported count with the length function, and the vector test then decodes the expected text back
 * to the plain bytes. Counts start at 99, so a call that leaves its count unwritten shows up. The
 * encoded length includes the terminating NUL, while the decoded length counts plain bytes.
 */
#include "hlib_base64.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

std::string encode(const std::string& s) {
    char out[64];
    uint32 written = 99;
    const uint32 r = hlib_encodeBase64(out, &written, sizeof out, reinterpret_cast<const uint8*>(s.data()),
                                       static_cast<uint32>(s.size()));
    EXPECT_EQ(r, HLIB_OK);
    // The count includes the NUL, so "foo" gives 5. Empty input gives 0, yet out must still be
    // terminated because the return reads it as a C string.
    EXPECT_EQ(written, hlib_getBase64EncodeLength(s.data(), static_cast<uint32>(s.size())));
    return out;
}

}  // namespace

// RFC 4648 section 10 and the classic "Man" cases.
TEST(Base64, Rfc4648VectorsBothWays) {
    const struct {
        const char* plain;
        const char* text;
    } cases[] = {
        {"", ""},         {"f", "Zg=="},         {"fo", "Zm8="},         {"foo", "Zm9v"},
        {"foob", "Zm9vYg=="}, {"fooba", "Zm9vYmE="}, {"foobar", "Zm9vYmFy"}, {"M", "TQ=="},
        {"Ma", "TWE="},   {"Man", "TWFu"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(encode(c.plain), c.text) << c.plain;
        uint8 out[16];
        uint32 written = 99;
        // The limit of 64 is far beyond these texts, so the decoder has to stop at the NUL.
        ASSERT_EQ(hlib_decodeBase64(out, &written, sizeof out, c.text, 64), HLIB_OK) << c.text;
        // Fatal on mismatch, because written is the length of the memcmp that follows.
        ASSERT_EQ(written, std::strlen(c.plain)) << c.text;
        EXPECT_EQ(std::memcmp(out, c.plain, written), 0) << c.text;
    }
}

TEST(Base64, Lengths) {
    // Three bytes make 4 characters plus the NUL; a fourth byte starts a new group, giving 8 + 1.
    EXPECT_EQ(hlib_getBase64EncodeLength("abc", 3), 5u);
    EXPECT_EQ(hlib_getBase64EncodeLength("abcd", 4), 9u);
    EXPECT_EQ(hlib_getBase64EncodeLength(nullptr, 4), 0u);
    EXPECT_EQ(hlib_getBase64EncodeLength("a", 0), 0u);
    // The length of the largest inputs does not fit 32 bits and is refused, not wrapped.
    EXPECT_EQ(hlib_getBase64EncodeLength("a", 0xFFFFFFFFu), 0u);

    uint32 len = 99;
    EXPECT_EQ(hlib_getBase64DecodeLength(nullptr, "TWE=", 4), HLIB_BASE64_E_ARG);
    // A null text counts as empty here, whereas hlib_decodeBase64 refuses a null text of length 4.
    EXPECT_EQ(hlib_getBase64DecodeLength(&len, nullptr, 4), HLIB_OK);
    EXPECT_EQ(len, 0u);
    EXPECT_EQ(hlib_getBase64DecodeLength(&len, "TWE=", 4), HLIB_OK);
    // Four characters stand for 3 bytes, less one for the single '='.
    EXPECT_EQ(len, 2u);
    EXPECT_EQ(hlib_getBase64DecodeLength(&len, "TQ==", 100), HLIB_OK);
    EXPECT_EQ(len, 1u);
    EXPECT_EQ(hlib_getBase64DecodeLength(&len, "TWE", 3), HLIB_BASE64_E_FORMAT);
    // n limits the text: only "TWFu" is looked at.
    EXPECT_EQ(hlib_getBase64DecodeLength(&len, "TWFuTQ", 4), HLIB_OK);
    EXPECT_EQ(len, 3u);
}

TEST(Base64, EncodeErrors) {
    char out[8];
    uint32 written = 99;
    EXPECT_EQ(hlib_encodeBase64(nullptr, &written, 8, reinterpret_cast<const uint8*>("M"), 1), HLIB_BASE64_E_ARG);
    EXPECT_EQ(hlib_encodeBase64(out, &written, 0, reinterpret_cast<const uint8*>("M"), 1), HLIB_BASE64_E_ARG);
    // "Man" needs 5 bytes with the NUL.
    EXPECT_EQ(hlib_encodeBase64(out, &written, 4, reinterpret_cast<const uint8*>("Man"), 3), HLIB_BASE64_E_SPACE);
    EXPECT_EQ(hlib_encodeBase64(out, &written, 5, reinterpret_cast<const uint8*>("Man"), 3), HLIB_OK);
    EXPECT_STREQ(out, "TWFu");
    // The fill proves that the NUL checked below was written by the call: a null input yields an
    // empty string, not an error.
    std::memset(out, 'x', sizeof out);
    EXPECT_EQ(hlib_encodeBase64(out, &written, 8, nullptr, 3), HLIB_OK);
    EXPECT_EQ(out[0], '\0');
}

TEST(Base64, DecodeErrors) {
    uint8 out[8];
    uint32 written = 99;
    EXPECT_EQ(hlib_decodeBase64(out, &written, 8, "TWE", 3), HLIB_BASE64_E_FORMAT);
    EXPECT_EQ(hlib_decodeBase64(out, &written, 8, "TW!=", 4), HLIB_BASE64_E_FORMAT);
    EXPECT_EQ(written, 0u);
    EXPECT_EQ(hlib_decodeBase64(out, &written, 8, nullptr, 4), HLIB_BASE64_E_ARG);
    // "TWFu" decodes to 3 bytes, one more than the size given.
    EXPECT_EQ(hlib_decodeBase64(out, &written, 2, "TWFu", 4), HLIB_BASE64_E_SPACE);
    // A null output with a size is refused instead of being cleared or written.
    EXPECT_EQ(hlib_decodeBase64(nullptr, &written, 8, "TWFu", 4), HLIB_BASE64_E_ARG);
    EXPECT_EQ(hlib_decodeBase64(nullptr, &written, 8, nullptr, 0), HLIB_BASE64_E_ARG);
    // Nothing to decode needs no output.
    EXPECT_EQ(hlib_decodeBase64(nullptr, &written, 0, nullptr, 0), HLIB_OK);
    EXPECT_EQ(written, 0u);
    // The output is cleared beyond the decoded bytes.
    std::memset(out, 0xAA, sizeof out);
    EXPECT_EQ(hlib_decodeBase64(out, &written, 8, "TQ==", 4), HLIB_OK);
    EXPECT_EQ(written, 1u);
    EXPECT_EQ(out[0], 'M');
    EXPECT_EQ(out[1], 0);
    EXPECT_EQ(out[7], 0);
}
