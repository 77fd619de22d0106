/*
 * Calls the base64 coder, the checksum, the timer, the task id function and the string table
 * directly and checks their results and status codes. The base64 tests run through a source and a
 * sink in memory, wrapped by encoded() and decoded(), and compare with fixed examples and a second
 * coder. The timer test puts a variable in place of the global clock and must take it out again at
 * its end. The string table tests use the counting heap to make chosen allocations fail and to see
 * that no block stays behind.
 */
#include "hlib_base64.h"
#include "oswrap_testclock.h"
#include "scp_Base64Coder.h"
#include "scp_ScpChecksum.h"
#include "scp_ScpTimer.h"
#include "scp_ScpUnicodeStringTable.h"
#include "scp_TestHeap.h"
#include "scp_TestSupport.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

using namespace SCP;
using scp_test::testHeap;
using scp_test::ustr;

namespace {

class TextSource : public Base64DataSource {
public:
    explicit TextSource(std::string s) : m_text(std::move(s)) {}
    uint32 pullbyte(unsigned char& b) override {
        // A non-zero result marks the end of the input; b is left untouched then.
        if (m_pos >= m_text.size()) return 0x80000002u;
        b = static_cast<unsigned char>(m_text[m_pos++]);
        return 0;
    }
    unsigned int totalsize() override { return static_cast<unsigned int>(m_text.size()); }
    unsigned int readpos() override { return static_cast<unsigned int>(m_pos); }

private:
    std::string m_text;
    size_t m_pos = 0;
};

// Collects the coder's output up to a fixed capacity. Once full, it refuses each further byte with
// a non-zero result and keeps what it has.
class TextSink : public Base64DataSink {
public:
    explicit TextSink(size_t capacity = 100000) : m_capacity(capacity) {}
    uint32 pushbyte(unsigned char b) override {
        if (m_text.size() >= m_capacity) return 2;
        m_text.push_back(static_cast<char>(b));
        return 0;
    }
    unsigned int totalsize() override { return static_cast<unsigned int>(m_text.size()); }
    std::string m_text;

private:
    size_t m_capacity;
};

// The coder must report success even when the sink is too small, so a test with a small capacity
// sees only the cut text.
std::string encoded(const std::string& bytes, size_t capacity = 100000) {
    TextSource src(bytes);
    TextSink dst(capacity);
    EXPECT_EQ(Base64Encoder::encode(src, dst), 0u);
    return dst.m_text;
}

std::string decoded(const std::string& text, size_t capacity = 100000) {
    TextSource src(text);
    TextSink dst(capacity);
    EXPECT_EQ(Base64Decoder::decode(src, dst), 0u);
    return dst.m_text;
}

}  // namespace

TEST(ScpBase64, EncodedSizeIsFourPerStartedGroup) {
    const unsigned int expected[] = {0, 4, 4, 4, 8, 8, 8, 12};
    for (unsigned int n = 0; n < 8; ++n) EXPECT_EQ(Base64Encoder::calc_encoded_bytes(n), expected[n]) << n;
    // 512 bytes start 171 groups of three, and 171 * 4 is 684.
    EXPECT_EQ(Base64Encoder::calc_encoded_bytes(512), 684u);
}

TEST(ScpBase64, EncodesAndDecodesTheExamples) {
    struct Case {
        std::string bytes;
        std::string text;
    };
    const Case encodes[] = {{"", ""}, {"a", "YQ=="}, {"ab", "YWI="}, {"abc", "YWJj"}, {"abcd", "YWJjZA=="}};
    for (const Case& c : encodes) EXPECT_EQ(encoded(c.bytes), c.text) << c.bytes;

    // Characters outside the alphabet are skipped, and bits that do not fill a byte are dropped:
    // "QUI" has 18 bits and gives two bytes, "Q" has 6 and gives none. "QQ==QUI" is read as five
    // values, 30 bits, which give 0x41, 0x04 and 0x14 with 6 bits left over.
    const Case decodes[] = {
        {"A", "QQ=="},
        {"AB", "QUI"},
        {"AB", " Q\r\nU\tI \n"},
        {"ABC", "{QUJD}"},
        {std::string("A\x04\x14", 3), "QQ==QUI"},  // padding is skipped, the bit stream goes on
        {"", "Q"},
        {"", "===="},
    };
    for (const Case& c : decodes) EXPECT_EQ(decoded(c.text), c.bytes) << c.text;
}

TEST(ScpBase64, AgreesWithTheLibraryCoderOnRandomBlocks) {
    // The fixed seed repeats the same blocks in each run, so a failure can be reproduced.
    std::mt19937 rng(59);
    for (int round = 0; round < 60; ++round) {
        std::string bytes(rng() % 1025, '\0');
        for (char& b : bytes) b = static_cast<char>(rng());
        // One more element than the encoded length, for the terminating null. The vector starts
        // out zeroed, so for an empty block, where the coder is not called, it reads as an empty
        // string.
        std::vector<char> reference(hlib_getBase64EncodeLength(bytes.data(), static_cast<uint32>(bytes.size())) + 1);
        uint32 written = 0;
        if (!bytes.empty()) {  // the library's coder refuses an empty block
            ASSERT_EQ(hlib_encodeBase64(reference.data(), &written, static_cast<uint32>(reference.size()),
                                        reinterpret_cast<const uint8*>(bytes.data()), static_cast<uint32>(bytes.size())),
                      0u);
        }
        const std::string text = encoded(bytes);
        EXPECT_EQ(text, std::string(reference.data()));
        EXPECT_EQ(text.size(), Base64Encoder::calc_encoded_bytes(static_cast<unsigned int>(bytes.size())));
        EXPECT_EQ(decoded(text), bytes);
    }
}

TEST(ScpBase64, AFullSinkDropsTheRest) {
    // The whole text would be "YWJjYWJj"; five characters fit.
    EXPECT_EQ(encoded("abcabc", 5), "YWJjY");
    EXPECT_EQ(decoded("YWJjYWJj", 4), "abca");
}

TEST(ScpBase64, SingleValuesAndGroupEnds) {
    EXPECT_EQ(Base64Encoder::base64_encode_value(0), 'A');
    EXPECT_EQ(Base64Encoder::base64_encode_value(63), '/');
    EXPECT_EQ(Base64Encoder::base64_encode_value(64), '=');
    EXPECT_EQ(Base64Encoder::base64_encode_value(-1), '=');
    EXPECT_EQ(Base64Decoder::base64_decode_value('+'), 62);
    EXPECT_EQ(Base64Decoder::base64_decode_value('='), -2);
    EXPECT_EQ(Base64Decoder::base64_decode_value('{'), -1);
    TextSink one, two, none;
    // The step says how far the last group has got, and 16 is the value still to be written, a Q.
    // In step B two padding characters complete the group, in step C one, and in step A there is
    // nothing to write. The result is the number of characters written.
    EXPECT_EQ(Base64Encoder::encode_end(Base64Encoder::step_B, 16, one), 3u);
    EXPECT_EQ(one.m_text, "Q==");
    EXPECT_EQ(Base64Encoder::encode_end(Base64Encoder::step_C, 16, two), 2u);
    EXPECT_EQ(two.m_text, "Q=");
    EXPECT_EQ(Base64Encoder::encode_end(Base64Encoder::step_A, 16, none), 0u);
    TextSource src(" =!Q");
    // Blank, padding and the foreign character are passed over; 16 is the value of Q, and -1 then
    // reports the end of the source.
    EXPECT_EQ(Base64Decoder::fetch_onebyte(src), 16);
    EXPECT_EQ(Base64Decoder::fetch_onebyte(src), -1);
}

TEST(ScpChecksum, FoldsOnceOverLittleEndianWords) {
    struct Case {
        std::vector<unsigned char> bytes;
        unsigned int sum;
    };
    // A last odd byte counts as the low half of a word: "abc" is 0x6261 + 0x0063 = 0x62C4. Six
    // bytes of 0xFF add up to 0x2FFFD, which folds to 2 + 0xFFFD = 0xFFFF.
    const Case cases[] = {
        {{}, 0x0000},
        {{0xFF}, 0x00FF},
        {{0x01, 0x02}, 0x0201},
        {{'a', 'b', 'c'}, 0x62C4},
        {{0xFF, 0xFF, 0xFF, 0xFF, 0x01, 0x00}, 0x0000},  // 0x1FFFF folds to 0x10000, cut to 16 bits
        {{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}, 0xFFFF},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(scp_calcChecksum(c.bytes.data(), static_cast<unsigned int>(c.bytes.size())), c.sum);
    }
    // A null pointer gives 0 even with a length, without being read.
    EXPECT_EQ(scp_calcChecksum(nullptr, 4), 0u);

    std::mt19937 rng(7);
    for (int round = 0; round < 50; ++round) {
        // At most 69999 bytes make 35000 words, whose sum stays below 2^32, so the 32-bit
        // reference cannot overflow.
        std::vector<unsigned char> b(rng() % 70000);
        for (unsigned char& x : b) x = static_cast<unsigned char>(rng());
        uint32 sum = 0;
        for (size_t i = 0; i < b.size(); i += 2) sum += b[i] | (i + 1 < b.size() ? b[i + 1] << 8 : 0);
        const uint32 reference = ((sum >> 16) + (sum & 0xFFFF)) & 0xFFFF;
        EXPECT_EQ(scp_calcChecksum(b.data(), static_cast<unsigned int>(b.size())), reference);
    }
}

namespace {
std::atomic<uint32> s_now{0};
uint32 testNow() { return s_now.load(); }
}  // namespace

TEST(ScpTimer, AOneShotExpiresAndStaysExpiredUntilStopped) {
    // The clock starts 256 ms before the wrap, so the 500 ms end at 244. A plain comparison of the
    // current time with the end time would report expiry at once.
    s_now = 0xFFFFFF00u;  // the duration runs across the 32-bit wrap
    oswrap_detail::timerClock = &testNow;
    ScpTimer timer;
    EXPECT_FALSE(timer.isActive());
    EXPECT_FALSE(timer.isExpired());
    ASSERT_EQ(timer.start(500), 0u);
    EXPECT_TRUE(timer.isActive());
    s_now += 499;
    EXPECT_FALSE(timer.isExpired());
    s_now += 1;
    EXPECT_TRUE(timer.isExpired());
    s_now += 100000;
    EXPECT_TRUE(timer.isExpired());
    EXPECT_TRUE(timer.isActive());
    // Starting again without a stop begins a new duration and clears the expired state.
    ASSERT_EQ(timer.start(10), 0u);
    EXPECT_FALSE(timer.isExpired());
    EXPECT_EQ(timer.stop(), 0u);
    EXPECT_FALSE(timer.isActive());
    EXPECT_FALSE(timer.isExpired());
    // The hook is global, so leaving it set would run later timers on the frozen s_now.
    oswrap_detail::timerClock = nullptr;
}

TEST(ScpTaskId, NullPointerIsRefused) {
    unsigned short id = 0;
    EXPECT_EQ(ScpGetTaskId(nullptr), 0x80000005u);
    EXPECT_EQ(ScpGetTaskId(&id), oswrap_GetTskId(&id));
}

TEST(ScpUnicodeStringTable, InitializeRefusesAndFailsCleanly) {
    ScpUnicodeStringTable t;
    EXPECT_EQ(t.initialize(0, 5), 0x80000003u);
    EXPECT_EQ(t.begin(), nullptr);
    // A count this large is reported with the same code as a failed allocation.
    EXPECT_EQ(t.initialize(0x1000000, 5), 0x80000001u);
    // Two entries need three blocks. Failing each in turn shows that initialize() releases the
    // blocks it already had, and that the same table can be initialized again afterwards.
    for (uint32 n = 1; n <= 3; ++n) {  // the table block, then its entries
        testHeap().failAllocation(n);
        EXPECT_EQ(t.initialize(2, 5), 0x80000001u) << n;
        EXPECT_EQ(t.begin(), nullptr);
        EXPECT_EQ(testHeap().liveBlocks(), 0u);
    }
    testHeap().failAllocation(0);
    ASSERT_EQ(t.initialize(2, 5), 0u);
    EXPECT_EQ(testHeap().liveBlocks("ScpUnicodeStringTable::m_pTable"), 1u);
    EXPECT_EQ(testHeap().liveBlocks("UnicodeString"), 2u);
    EXPECT_EQ(t.destroy(), 0u);
    EXPECT_EQ(testHeap().liveBlocks(), 0u);
    // After destroy() the look-ups find nothing instead of touching the freed entries.
    EXPECT_EQ(t.at(0), nullptr);
    EXPECT_EQ(t.findPos("x"), 0xFFFFFFFFu);
}

TEST(ScpUnicodeStringTable, AppendCutsAndStopsWhenFull) {
    ScpUnicodeStringTable t;
    ASSERT_EQ(t.initialize(2, 20), 0u);
    // The entry keeps the first 20 of 30 characters, and the cut is not reported as an error.
    ASSERT_EQ(t.append(ustr(std::string(30, 'k'))), 0u);
    EXPECT_EQ(scp_test::utf8(*t[0]), std::string(20, 'k'));
    ASSERT_EQ(t.append(ustr("b")), 0u);
    EXPECT_EQ(t.append(ustr("c")), 0x80000002u);
    EXPECT_EQ(t.size(), 2u);
    EXPECT_EQ(t.end() - t.begin(), 2);
    EXPECT_EQ(t.at(2), nullptr);
    EXPECT_EQ(t.clear(), 0u);
    EXPECT_EQ(t.size(), 0u);
    EXPECT_EQ(t.at(0), nullptr);
}

TEST(ScpUnicodeStringTable, ContainmentAndExactLookUps) {
    ScpUnicodeStringTable t;
    ASSERT_EQ(t.initialize(4, 20), 0u);
    ASSERT_EQ(t.append(ustr("index")), 0u);
    ASSERT_EQ(t.append(ustr("x")), 0u);
    // findPos() returns the first entry that contains the text, so it misses the exact match at
    // index 1.
    EXPECT_EQ(t.findPos("x"), 0u);  // "index" contains x
    EXPECT_EQ(t.find("x"), t.at(0));
    EXPECT_EQ(t.findPos(""), 0xFFFFFFFFu);
    EXPECT_EQ(t.findPos("y"), 0xFFFFFFFFu);

    // clear() only empties the table: the entries below are appended without another initialize().
    ASSERT_EQ(t.clear(), 0u);
    struct Key {
        const char* entry;
    };
    const Key keys[] = {{"\"index\""}, {"\"x\""}, {" \n\"text\"\r\n"}, {"\"\""}};
    for (const Key& k : keys) ASSERT_EQ(t.append(ustr(k.entry)), 0u);
    struct Case {
        const char* key;
        uint32 pos;
    };
    // findKeyPos() compares the whole text between the quotes of an entry and ignores white space
    // around them. A part such as "ind" does not match, nor does a key that brings its own quotes,
    // while the empty key matches the entry that has nothing between its quotes.
    const Case cases[] = {{"x", 1}, {"index", 0}, {"text", 2}, {"", 3}, {"ind", 0xFFFFFFFFu}, {"\"x\"", 0xFFFFFFFFu}};
    for (const Case& c : cases) EXPECT_EQ(t.findKeyPos(c.key), c.pos) << c.key;
    // Without a recorded pairing an entry names the value with its own index.
    EXPECT_EQ(t.findValueIndex("text"), 2u);
    // Recording kNone replaces the default of the own index, so a known key without a value
    // answers just like an unknown one.
    t.setValueIndex(2, ScpUnicodeStringTable::kNone);
    EXPECT_EQ(t.findValueIndex("text"), ScpUnicodeStringTable::kNone);
    EXPECT_EQ(t.findValueIndex("nothing"), ScpUnicodeStringTable::kNone);
}
