// The identity files' locations and the serial number as it is read back from its file.
#include "hlib_TestFolder.h"
#include "info_BasaltProductInfo.h"
#include "macbar_Identity.h"
#include "oswrap.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <string>

namespace {

class SerialNumber : public ::testing::Test {
protected:
    static void SetUpTestSuite() { ASSERT_EQ(oswrap_init(), 0u); }

    // The system-data folder is the working folder: each test works in a folder of its own.
    void SetUp() override {
        ASSERT_FALSE(m_folder.path().empty());
        char previous[4096];
        ASSERT_NE(getcwd(previous, sizeof previous), nullptr);
        m_previous = previous;
        ASSERT_EQ(chdir(m_folder.path().c_str()), 0);
    }
    void TearDown() override { ASSERT_EQ(chdir(m_previous.c_str()), 0); }

    static void store(const std::string& bytes) {
        std::ofstream(MACBAR::getFilePath(MACBAR::FILE_SERIAL_NO), std::ios::binary) << bytes;
    }

    hlib_test::TestFolder m_folder{"/tmp/macbar_test_XXXXXX"};
    std::string m_previous;
};

TEST_F(SerialNumber, FilesAreNamedAfterTheModelInTheSystemDataFolder) {
    const BASALT::BasaltProductInfo& info = BASALT::BasaltProductInfo::getInstance();
    const std::string base = info.staticDataPath() + "/" + info.productName(BASALT::PRODUCT_CURRENT);
    EXPECT_EQ(MACBAR::getFilePath(MACBAR::FILE_SERIAL_NO), base + ".serialno");
    EXPECT_EQ(MACBAR::getFilePath(MACBAR::FILE_MAC_ADDRESS), base + ".env");
    EXPECT_EQ(MACBAR::getFilePath(1), "");
    EXPECT_EQ(MACBAR::getFilePath(3), "");
}

TEST_F(SerialNumber, StoredNumbersAndRefusedFiles) {
    struct Case {
        const char* what;
        std::string bytes;
        bool ok;
    };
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
    char buffer[33];
    std::memset(buffer, 'x', sizeof buffer);
    EXPECT_EQ(MACBAR::macbar_GetSerialNo(buffer, sizeof buffer), 0x80000000u) << "no file";
    EXPECT_EQ(std::string(buffer, sizeof buffer), std::string(sizeof buffer, '\0'));
    store("SN0001");
    EXPECT_EQ(MACBAR::macbar_GetSerialNo(nullptr, 33), 0x80000000u);
    std::memset(buffer, 'x', sizeof buffer);
    EXPECT_EQ(MACBAR::macbar_GetSerialNo(buffer, 32), 0x80000000u);
    EXPECT_EQ(buffer[0], 'x') << "a buffer too small is not touched";
    EXPECT_EQ(MACBAR::macbar_GetSerialNo(buffer, sizeof buffer), 1u);
    EXPECT_STREQ(buffer, "SN0001");
}

} // namespace
