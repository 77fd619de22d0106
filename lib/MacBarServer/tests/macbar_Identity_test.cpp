// The identity files: where they lie, and the MAC addresses and serial number as they are
// written, read back and cleared.
#include "info_BasaltProductInfo.h"
#include "macbar_Identity.h"
#include "macbar_test_env.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstring>
#include <string>

namespace {

// Works on the serial number file inside the base fixture's folder. Its store writes raw bytes
// past macbar_WriteSerialNo, so that files the writer would refuse can be set up for the reader.
class SerialNumber : public macbar_test::InWorkFolder {
protected:
    // The base's store is named in full because this one-argument version hides it.
    static void store(const std::string& bytes) { InWorkFolder::store(MACBAR::getFilePath(MACBAR::FILE_SERIAL_NO), bytes); }
};

TEST_F(SerialNumber, FilesAreNamedAfterTheModelInTheSystemDataFolder) {
    const BASALT::BasaltProductInfo& info = BASALT::BasaltProductInfo::getInstance();
    const std::string base = info.staticDataPath() + "/" + info.productName(BASALT::PRODUCT_CURRENT);
    EXPECT_EQ(MACBAR::getFilePath(MACBAR::FILE_SERIAL_NO), base + ".serialno");
    EXPECT_EQ(MACBAR::getFilePath(MACBAR::FILE_MAC_ADDRESS), base + ".env");
    // The values 1 and 3 lie next to the two valid kinds, 0 and 2, and must give no path.
    EXPECT_EQ(MACBAR::getFilePath(1), "");
    EXPECT_EQ(MACBAR::getFilePath(3), "");
}

TEST_F(SerialNumber, StoredNumbersAndRefusedFiles) {
    struct Case {
        const char* what;
        std::string bytes;
        bool ok;
    };
    // The limits are tried from both sides: 32 and 33 characters, '!' and '~' against the blank
    // and 0x7F. The case with a NUL inside gives its length, as the string would otherwise end
    // after "AB".
    const Case cases[] = {
        {"one character", "S", true},
        {"thirty-two characters", std::string(32, '~'), true},
        {"every printable edge", "!~0aZ", true},
        {"thirty-three characters", std::string(33, 'A'), false},
        {"empty file", "", false},
        {"a line end after it", "AB12\n", false},
        {"a blank inside", "AB 12", false},
        {"a control character", std::string("AB\x01", 3), false},
        {"a NUL inside", std::string("AB\0C", 4), false},
        {"a byte above the printable range", "AB\x7F", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        store(c.bytes);
        // Larger than the 33 bytes needed and filled with 'x', so that the comparison after a
        // failure shows the buffer cleared over its full size and not just over the length of a
        // serial number.
        char buffer[40];
        std::memset(buffer, 'x', sizeof buffer);
        const uint32 r = MACBAR::macbar_GetSerialNo(buffer, sizeof buffer);
        if (c.ok) {
            // The read stopped at the file's end: not a failure.
            EXPECT_EQ(r, 1u);
            EXPECT_EQ(std::string(buffer), c.bytes);
        } else {
            EXPECT_EQ(r, 0x80000000u);
            EXPECT_EQ(std::string(buffer, sizeof buffer), std::string(sizeof buffer, '\0'));
        }
    }
}

TEST_F(SerialNumber, BuffersAndMissingFile) {
    // Exactly the smallest size accepted; the call with 32 further down is one byte short of it.
    char buffer[33];
    std::memset(buffer, 'x', sizeof buffer);
    EXPECT_EQ(MACBAR::macbar_GetSerialNo(buffer, sizeof buffer), 0x80000000u) << "no file";
    EXPECT_EQ(std::string(buffer, sizeof buffer), std::string(sizeof buffer, '\0'));
    store("SN0001");
    EXPECT_EQ(MACBAR::macbar_GetSerialNo(nullptr, 33), 0x80000000u);
    std::memset(buffer, 'x', sizeof buffer);
    EXPECT_EQ(MACBAR::macbar_GetSerialNo(buffer, 32), 0x80000000u);
    // The size is checked before the buffer is cleared, so the old content has to survive.
    EXPECT_EQ(buffer[0], 'x') << "a buffer too small is not touched";
    EXPECT_EQ(MACBAR::macbar_GetSerialNo(buffer, sizeof buffer), 1u);
    EXPECT_STREQ(buffer, "SN0001");
}

// Works on the MAC address file. Its tests set up raw content with store, or go through
// macbar_WriteMACAddress, and compare what read gives back.
class MacAddress : public macbar_test::InWorkFolder {
protected:
    static std::string file() { return MACBAR::getFilePath(MACBAR::FILE_MAC_ADDRESS); }
    // Turns a failed read into the text "<fail>", so that tables can list good and bad outcomes in
    // one column. It also checks the failure code, and the 'x' filling shows that the NUL in the
    // first byte was put there by the call.
    static std::string read() {
        char buffer[13];
        std::memset(buffer, 'x', sizeof buffer);
        const uint32 r = MACBAR::macbar_GetMACAddress(buffer, sizeof buffer);
        if (r != 0) {
            EXPECT_EQ(r, 0x80000000u);
            EXPECT_EQ(buffer[0], '\0') << "a failed read leaves an empty text";
            return "<fail>";
        }
        return buffer;
    }
};

// The content that writing 112233445566 gives, used as the previous file that refused or failed
// writes must leave alone.
const char kStored[] = "vmacaddr0=11:22:33:44:55:66\nvmacaddr1=11:22:33:44:55:67\n";

TEST_F(MacAddress, WrittenAsTwoLinesAndReadBack) {
    struct Case {
        const char* text;
        const char* first;
        const char* second;
    };
    // Covers lower-case input, a carry across the halves the second address is printed in
    // (0000FFFFFFFF to 000100000000), the highest first address that still has a successor, and
    // leading zeros, which must not be lost.
    const Case cases[] = {
        {"00a0de123456", "00:A0:DE:12:34:56", "00:A0:DE:12:34:57"},
        {"0000FFFFFFFF", "00:00:FF:FF:FF:FF", "00:01:00:00:00:00"},
        {"FFFFFFFFFFFE", "FF:FF:FF:FF:FF:FE", "FF:FF:FF:FF:FF:FF"},
        {"000000000000", "00:00:00:00:00:00", "00:00:00:00:00:01"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        ASSERT_EQ(MACBAR::macbar_WriteMACAddress(2, c.text), 0u);
        // Compares the whole file, so the order of the lines, the colons and the final line feed
        // are checked too.
        EXPECT_EQ(contents(file()), std::string("vmacaddr0=") + c.first + "\nvmacaddr1=" + c.second + "\n");
        std::string upper = c.text;
        for (char& ch : upper) ch = static_cast<char>(toupper(static_cast<unsigned char>(ch)));
        EXPECT_EQ(read(), upper);
    }
    // The path loses its first two characters to match the bare names that names() lists, so the
    // test depends on a folder prefix of that length.
    EXPECT_EQ(names(), std::vector<std::string>{file().substr(2)}) << "no temporary file is left";
}

TEST_F(MacAddress, RefusedWritesChangeNothing) {
    struct Case {
        unsigned int count;
        const char* text;
    };
    // Each case has one fault only: the bad texts come with the valid count 2, the bad counts with
    // a valid text. A refusal thus shows that the particular check works.
    const Case cases[] = {
        {2, "FFFFFFFFFFFF"},   // no address after it
        {2, "00A0DE12345"},    // 11 digits
        {2, "00A0DE1234567"},  // 13 digits
        {2, "00A0DE12G456"},
        {2, "00:A0:DE:12:34:56"},
        {2, "00A0DE 23456"},
        {2, ""},
        {2, nullptr},
        {1, "00A0DE123456"},
        {3, "00A0DE123456"},
        {0, "00A0DE123456"},
    };
    store(file(), kStored);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text != nullptr ? c.text : "(null)");
        SCOPED_TRACE(c.count);
        EXPECT_EQ(MACBAR::macbar_WriteMACAddress(c.count, c.text), 0x80000000u);
        // Checked after each case, as a later one could otherwise hide a change made by an earlier
        // one.
        EXPECT_EQ(contents(file()), kStored);
    }
    // A refused write leaves no file where there was none.
    ASSERT_EQ(MACBAR::macbar_ClearMACAddress(2), 0u);
    EXPECT_EQ(MACBAR::macbar_WriteMACAddress(2, "FFFFFFFFFFFF"), 0x80000000u);
    EXPECT_EQ(names(), std::vector<std::string>{});
}

TEST_F(MacAddress, OnlyAWellFormedFirstLineReads) {
    struct Case {
        std::string bytes;
        const char* expected;
    };
    // The accepted cases show what the reader tolerates: no colons, extra colons, lower case, a
    // missing line end and anything after the first line. The refused ones miss the key, have too
    // few or too many digits, or go on with another character after them. The case with an
    // explicit length of 28 has 27 characters and a NUL, which counts as a byte of the file and is
    // no valid end.
    const Case cases[] = {
        {kStored, "112233445566"},
        {"vmacaddr0=00A0DE123456", "00A0DE123456"},
        {"vmacaddr0=::00a0:de12:3456::\n", "00A0DE123456"},
        {"vmacaddr0=00:A0:DE:12:34:56\r\n", "00A0DE123456"},
        {"vmacaddr0=00:A0:DE:12:34:56\x1A", "00A0DE123456"},
        {"vmacaddr0=00:A0:DE:12:34:56\nanything at all", "00A0DE123456"},
        {"vmacaddr0=00:A0:DE:12:34:5", "<fail>"},
        {"vmacaddr0=00:A0:DE:12:34:56 x", "<fail>"},
        {"vmacaddr0=00:A0:DE:12:34:567\n", "<fail>"},
        {"vmacaddr0=00:A0:DE:12:34:56:78:9A\n", "<fail>"},
        {"vmacaddr0=00:A0:DE:12:34:5G\n", "<fail>"},
        {std::string("vmacaddr0=00:A0:DE:12:34:56\0", 28), "<fail>"},
        {"vmacaddr0=", "<fail>"},
        {"vmacaddr0", "<fail>"},
        {"vmacaddr1=00:A0:DE:12:34:56\n", "<fail>"},
        {" vmacaddr0=00:A0:DE:12:34:56\n", "<fail>"},
        {"", "<fail>"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bytes);
        store(file(), c.bytes);
        EXPECT_EQ(read(), c.expected);
    }
}

TEST_F(MacAddress, BuffersMissingFileAndClearing) {
    EXPECT_EQ(read(), "<fail>") << "no file";
    store(file(), kStored);
    char buffer[13];
    EXPECT_EQ(MACBAR::macbar_GetMACAddress(nullptr, 13), 0x80000000u);
    std::memset(buffer, 'x', sizeof buffer);
    // Twelve bytes would hold the digits but not the terminator.
    EXPECT_EQ(MACBAR::macbar_GetMACAddress(buffer, 12), 0x80000000u);
    EXPECT_EQ(buffer[0], 'x') << "a buffer too small is not touched";

    EXPECT_EQ(MACBAR::macbar_ClearMACAddress(1), 0x80000000u);
    EXPECT_EQ(MACBAR::macbar_ClearMACAddress(3), 0x80000000u);
    // The two refused counts above must have left the file in place, before the valid count
    // removes it.
    EXPECT_EQ(contents(file()), kStored);
    EXPECT_EQ(MACBAR::macbar_ClearMACAddress(2), 0u);
    EXPECT_EQ(contents(file()), "<missing>");
    EXPECT_EQ(MACBAR::macbar_ClearMACAddress(2), 0u) << "no file to remove is no failure";
}

TEST_F(SerialNumber, WrittenWithoutALineEndAndCleared) {
    struct Case {
        std::string text;
        bool ok;
    };
    // The 33-character text is just over the limit, while the one with 60 is also longer than the
    // 52 characters the writer scans. The last case holds bytes above 0x7F, which must be refused
    // and not taken for negative characters.
    const Case cases[] = {
        {"S", true},
        {std::string(32, 'Z'), true},
        {"ABC-123", true},
        {"!~", true},
        {"", false},
        {std::string(33, 'Z'), false},
        {std::string(60, 'Z'), false},
        {"AB 12", false},
        {"AB12\n", false},
        {"AB\t12", false},
        {"AB\x7F", false},
        {"AB\xC3\xA9", false},
    };
    const std::string file = MACBAR::getFilePath(MACBAR::FILE_SERIAL_NO);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // Stored anew for every case, so that a refused write is recognised by the old text and an
        // accepted one by its replacement.
        store("PREVIOUS");
        EXPECT_EQ(MACBAR::macbar_WriteSerialNo(c.text.c_str()), c.ok ? 0u : 0x80000000u);
        // An exact comparison, so a line end added by the writer would fail it.
        EXPECT_EQ(contents(file), c.ok ? c.text : "PREVIOUS");
        if (c.ok) {
            char buffer[33];
            // The reader asks for 33 bytes and gets at most 32, so it reaches the end of the file
            // and reports 1, not 0.
            EXPECT_EQ(MACBAR::macbar_GetSerialNo(buffer, sizeof buffer), 1u);
            EXPECT_EQ(std::string(buffer), c.text);
        }
    }
    EXPECT_EQ(MACBAR::macbar_WriteSerialNo(nullptr), 0x80000000u);
    // One file is left although the last cases were refused: the "PREVIOUS" stored before them.
    EXPECT_EQ(names(), std::vector<std::string>{file.substr(2)}) << "no temporary file is left";
    EXPECT_EQ(MACBAR::macbar_ClearSerialNo(), 0u);
    EXPECT_EQ(contents(file), "<missing>");
    // Nothing is left to remove by now, which must not count as a failure.
    EXPECT_EQ(MACBAR::macbar_ClearSerialNo(), 0u);
}

TEST(IdentityName, ProductNameIsTheModelName) {
    EXPECT_STREQ(MACBAR::macbar_GetProductName(),
                 BASALT::BasaltProductInfo::getInstance().productName(BASALT::PRODUCT_CURRENT));
}

// A write cut short (here by a file-size limit, as a full disk would) must keep the unit's
// previous identity: the new content goes to a temporary file that never replaces the old one.
class IdentityWriteFailure : public MacAddress {
protected:
    // In the child: exits with a bit for each check that failed.
    static void writeUnderASizeLimit() {
        const std::string serial = MACBAR::getFilePath(MACBAR::FILE_SERIAL_NO);
        // Both old files are written before the limit is set, since at 56 and 9 bytes they are
        // themselves longer than it allows.
        store(file(), kStored);
        store(serial, "OLDSERIAL");
        // The default action of this signal would end the process at the first write beyond the
        // limit. Ignored, it lets the write return an error that the code under test has to
        // handle.
        signal(SIGXFSZ, SIG_IGN);
        // Eight bytes are fewer than either new content, 56 for the addresses and 20 for the
        // serial number, so both writes are cut short. Reading is not limited, and the checks
        // below can still compare the old files.
        const rlimit small = {8, 8};
        setrlimit(RLIMIT_FSIZE, &small);
        // Each check has its own bit, so the exit code names all that failed: 12 would mean that
        // both files had changed.
        int bad = 0;
        if (MACBAR::macbar_WriteMACAddress(2, "00A0DE123456") != 0x80000000u) bad |= 1;
        if (MACBAR::macbar_WriteSerialNo("NEWSERIAL-0123456789") != 0x80000000u) bad |= 2;
        if (contents(file()) != kStored) bad |= 4;
        if (contents(serial) != "OLDSERIAL") bad |= 8;
        if (names().size() != 2) bad |= 16;  // no "*.tmp~*" beside them
        if (read() != "112233445566") bad |= 32;
        // Ends the child at once, without exit handlers or static destructors.
        _exit(bad);
    }
};

TEST_F(IdentityWriteFailure, KeepsThePreviousFile) {
    // This style starts the test program again for the child instead of going on from a fork, so
    // the child sets up its own fixture before it reaches the statement.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The size limit and the ignored signal hold for a whole process, so they are confined to a
    // child and do not reach the other tests. Exit code 0 means that no check set its bit.
    EXPECT_EXIT(writeUnderASizeLimit(), ::testing::ExitedWithCode(0), "");
}

} // namespace
