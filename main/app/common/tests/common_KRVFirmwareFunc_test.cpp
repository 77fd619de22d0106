// Firmware file finders by product name, and the MD5 digest of a file.
#include "common_KRVFirmwareFunc.h"

#include "hlib_TestHooks.h"
#include "hlib_md5.h"
#include "info_BasaltProductInfo.h"
#include "oswrap.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

namespace {

// The product type lives in a process-wide singleton, so the fixture saves it before a test
// changes it and puts it back afterwards, along with removing its temporary folder.
class FirmwareFiles : public ::testing::Test {
protected:
    void SetUp() override {
        char folder[] = "/tmp/velum_firmware_XXXXXX";
        ASSERT_NE(mkdtemp(folder), nullptr);
        m_dir = folder;
        BASALT::BasaltProductInfo& info = BASALT::BasaltProductInfo::getInstance();
        m_savedType = info.productType();
    }
    void TearDown() override {
        (void)BASALT::BasaltProductInfo::getInstance().setProductType(m_savedType, false);
        (void)std::system(("rm -rf '" + m_dir + "'").c_str());
    }
    // The finders derive their file names from the current product, so this must run before the
    // finder call it is meant to affect.
    void product(BASALT::ProductType type) {
        ASSERT_EQ(BASALT::BasaltProductInfo::getInstance().setProductType(type, false), 0u);
    }
    std::string file(const std::string& name, const std::string& bytes = "x") {
        const std::string path = m_dir + "/" + name;
        // The temporary stream is destroyed at the end of this statement, which flushes and closes
        // the file, so its bytes can be read as soon as the path is returned.
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    }
    // A fresh folder holding exactly these files (and a folder for a name ending in '/').
    std::string folder(const std::vector<std::string>& names) {
        (void)std::system(("rm -rf '" + m_dir + "'/*").c_str());
        for (const std::string& n : names) {
            // A directory with a matching name lets a test show that finders check the entry's
            // kind as well as its name.
            if (!n.empty() && n.back() == '/') {
                EXPECT_EQ(mkdir((m_dir + "/" + n).c_str(), 0755), 0);
            } else {
                (void)file(n);
            }
        }
        return m_dir;
    }

    std::string m_dir;
    BASALT::ProductType m_savedType = BASALT::PRODUCT_NONE;
};

// Writes the high half of each byte first, so 0xd4 becomes "d4". Bytes must be unsigned, since a
// negative value would index outside the digit table.
std::string hex(const unsigned char* d, size_t n) {
    static const char digits[] = "0123456789abcdef";
    std::string s;
    for (size_t i = 0; i < n; ++i) {
        s += digits[d[i] >> 4];
        s += digits[d[i] & 15];
    }
    return s;
}

}  // namespace

TEST_F(FirmwareFiles, ContainerAndImageFinders) {
    product(BASALT::PRODUCT_KRVB);
    EXPECT_EQ(KRV::getFirmwareMbdfFilePrefix(), "KRVb_updater_");
    // A match needs the product's prefix without its last character, a name ending in exactly
    // ".bin", and an entry that is not a directory. So ".bin.bak" fails on its ending, ".BIN" on
    // its case, and a bare ".bin" on its prefix. The last row shows that unsuitable entries are
    // skipped and do not end the search.
    const struct {
        std::vector<std::string> files;
        const char* found;
    } cases[] = {
        {{"KRVb_updater_V1.00.bin"}, "KRVb_updater_V1.00.bin"},
        {{"KRVb_updaterX.bin"}, "KRVb_updaterX.bin"},  // the prefix's last character is not compared
        {{"KRVb_updater_V1.00.bin.bak"}, ""},
        {{"KRVb_updater_dir.bin/"}, ""},
        {{"KRVa_updater_V1.00.bin", "KRVb_updater_.BIN", ".bin"}, ""},
        // The state-file writer's temporary files are never listed.
        {{"KRVb_updater_V2.bin.tmp~ab12CD"}, ""},
        {{"KRVb_updater_V2.bin.tmp~ab12CD", "KRVb_updater_dir.bin/", "KRVb_updater_V3.bin"}, "KRVb_updater_V3.bin"},
    };
    // The failure message prints the first file name, so each row must list at least one.
    for (const auto& c : cases) EXPECT_EQ(KRV::findFirmwareMbdfFileName(folder(c.files)), c.found) << c.files[0];
    // A folder that cannot be listed gives the same empty string as a folder without a match, so
    // callers cannot tell the two apart.
    EXPECT_EQ(KRV::findFirmwareMbdfFileName(m_dir + "/missing"), "");
    // The image must be compressed: the name has to end in ".img.gz", and a plain ".img" is passed
    // over even when it is the only file.
    EXPECT_EQ(KRV::findFirmwareImageFileName(folder({"KRVb_MAIN_1.img.gz", "KRVb_MAIN_2.img"})), "KRVb_MAIN_1.img.gz");
    EXPECT_EQ(KRV::findFirmwareImageFileName(folder({"KRVb_MAIN_1.img"})), "");
    // Two matches: whichever the listing gives first.
    const std::string two = KRV::findFirmwareMbdfFileName(folder({"KRVb_updater_A.bin", "KRVb_updater_B.bin"}));
    EXPECT_TRUE(two == "KRVb_updater_A.bin" || two == "KRVb_updater_B.bin") << two;
    // The prefix follows the product at the time of the call, so the KRVb file that matched before
    // is now ignored.
    product(BASALT::PRODUCT_KRVA);
    EXPECT_EQ(KRV::findFirmwareMbdfFileName(folder({"KRVb_updater_V1.bin", "KRVa_updater_V1.bin"})),
              "KRVa_updater_V1.bin");
}

TEST_F(FirmwareFiles, AudioNetworkFinderByProduct) {
    // One list serves both kinds of product. "RUQ_firmware.bin" pairs one kind's prefix with the
    // other's extension, so neither may pick it.
    const std::vector<std::string> files = {"RUQ_firmware_2.sh", "PEX_firmXYZ.bin", "RUQ_firmware.bin"};
    product(BASALT::PRODUCT_KRVF);
    hlib_test::resetHooks();
    EXPECT_EQ(KRV::findDanteFirmwareFileName(folder(files)), "RUQ_firmware_2.sh");
    bool logged = false;
    // Other log lines are allowed, but one must match in full, newline included. It also shows
    // that the call without a name argument looked up KRVf from the current product.
    for (const auto& l : hlib_test::logLines())
        logged |= l.message == "[i] findDanteFirmwareFileName() for [KRVf] dir:[" + m_dir + "].\n";
    EXPECT_TRUE(logged);
    product(BASALT::PRODUCT_KRVE);
    // KRVe takes the shell script as KRVf does, and "RUQ_firXX.sh" shows that the compared prefix
    // is no longer than "RUQ_fir".
    EXPECT_EQ(KRV::findDanteFirmwareFileName(folder({"RUQ_firXX.sh"})), "RUQ_firXX.sh");
    product(BASALT::PRODUCT_KRVB);
    EXPECT_EQ(KRV::findDanteFirmwareFileName(folder(files)), "PEX_firmXYZ.bin");
    // Only the exact names choose the shell script.
    EXPECT_EQ(KRV::findDanteFirmwareFileName(folder(files), "KRVfx"), "PEX_firmXYZ.bin");
    // With only a script in the folder the result is empty, so a product of the other kind does
    // not fall back to it.
    EXPECT_EQ(KRV::findDanteFirmwareFileName(folder({"RUQ_firmware.sh"}), "KRVfx"), "");
    EXPECT_EQ(KRV::findDanteFirmwareFileName(m_dir + "/missing", "KRVf"), "");
}

TEST_F(FirmwareFiles, DigestOfAFile) {
    // RFC 1321's vectors.
    const struct {
        const char* text;
        const char* digest;
    } vectors[] = {
        {"", "d41d8cd98f00b204e9800998ecf8427e"},
        {"a", "0cc175b9c0f1b6a831c399e269772661"},
        {"abc", "900150983cd24fb0d6963f7d28e17f72"},
        {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
        {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", "d174ab98d277d9f5a5611c2c9f419d9f"},
        {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
         "57edf4a22be3c955ac49da2e2107b67a"},
    };
    // Each round rewrites the same file, and opening it truncates it, so no bytes of a longer text
    // remain. The first vector shows that an empty file is a success with a digest of its own.
    for (const auto& v : vectors) {
        unsigned char digest[16];
        ASSERT_EQ(KRV::calcMD5FromFile(file("v.txt", v.text).c_str(), digest, 16), 0u);
        EXPECT_EQ(hex(digest, 16), v.digest) << v.text;
    }
    // 1 MiB against the library over the same bytes.
    std::string big(1 << 20, '\0');
    // The shifted term changes every 128 bytes, so neighbouring blocks differ and a reader that
    // repeated or skipped one would produce another digest. For example, byte 0 is 0 and byte 128
    // is 128 ^ 1 = 129.
    for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>((i * 131u) ^ (i >> 7));
    T_MD5_CTX context;
    hlib_MD5Init(&context);
    hlib_MD5Update(&context, reinterpret_cast<const uint8*>(big.data()), static_cast<uint32>(big.size()));
    unsigned char expected[16];
    hlib_MD5Final(expected, &context);
    unsigned char wide[32];
    // Filling with a non-zero value first proves that zeros found after byte 15 were written by
    // the call.
    std::memset(wide, 0xEE, sizeof wide);
    ASSERT_EQ(KRV::calcMD5FromFile(file("big.bin", big).c_str(), wide, 32), 0u);
    EXPECT_EQ(std::memcmp(wide, expected, 16), 0);
    // A buffer larger than the digest is cleared past its 16 bytes, so no old contents remain
    // there.
    for (int i = 16; i < 32; ++i) EXPECT_EQ(wide[i], 0) << i;

    // Refused arguments leave the buffer as it was.
    unsigned char small[15];
    std::memset(small, 0xEE, sizeof small);
    // One byte less than the digest needs is refused before anything is written; the digest is not
    // cut short to fit.
    EXPECT_EQ(KRV::calcMD5FromFile(file("a.txt", "a").c_str(), small, 15), 0x80000000u);
    for (unsigned char b : small) EXPECT_EQ(b, 0xEE);
    EXPECT_EQ(KRV::calcMD5FromFile(nullptr, wide, 32), 0x80000000u);
    EXPECT_EQ(KRV::calcMD5FromFile(file("a.txt", "a").c_str(), nullptr, 32), 0x80000000u);
    // A missing file and a folder (opens, then fails to read): a failure and no digest.
    for (const std::string& path : {m_dir + "/missing", m_dir}) {
        // The buffer is refilled for each path so that zeros from the first failure cannot pass
        // for the second. Unlike refused arguments, a failed read clears the whole buffer, yet
        // both return 0x80000000, so the code alone does not tell them apart.
        std::memset(wide, 0xEE, sizeof wide);
        EXPECT_EQ(KRV::calcMD5FromFile(path.c_str(), wide, 32), 0x80000000u) << path;
        for (unsigned char b : wide) EXPECT_EQ(b, 0);
    }
}
