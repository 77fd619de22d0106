// Shared set-up of the parameter-set tests: the shipped info type, a "Component" database with
// components 7 and 8 of a small mixer type, the product, a scratch folder and file helpers.
#ifndef PRMSET_PARAMETERSETFIXTURE_H
#define PRMSET_PARAMETERSETFIXTURE_H

#include "hlib_TestHooks.h"
#include "info_BasaltProductInfo.h"
#include "pdb_ComponentInfoParserJSON.h"
#include "pdb_ComponentInfoRepository.h"
#include "pdb_Mutex.h"
#include "pdb_ParameterDBCollection.h"
#include "prmset_ParameterSet.h"

#include <gtest/gtest.h>

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace prmset_test {

constexpr unsigned kComponentDB = 1;
constexpr unsigned kMixA = 7;
constexpr unsigned kMixB = 8;

// Binary mode keeps the bytes as they are. A file that can't be opened gives an empty string
// rather than an error.
inline std::string slurp(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

inline std::vector<uint8> readBytes(const std::string& path) {
    const std::string s = slurp(path);
    return std::vector<uint8>(s.begin(), s.end());
}

inline void writeBytes(const std::string& path, const std::vector<uint8>& bytes) {
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// One block of a container file as stored: tag area, option and data without padding.
struct RawBlock {
    std::string tag;
    std::string subTag;
    std::vector<uint8> option;
    std::vector<uint8> data;
    // Position in the file of the first data byte: data[i] is the file's byte dataOffset + i.
    size_t dataOffset = 0;
};

// Each byte is widened before the shift, since a byte of 0x80 or more shifted by 24 would not fit
// a signed int. The bytes 00 00 01 02 give 258.
inline uint32 be32(const uint8* p) { return uint32(p[0]) << 24 | uint32(p[1]) << 16 | uint32(p[2]) << 8 | p[3]; }

// Walks the file's blocks; tagLength splits the data blocks' tag areas (the top block uses 12 too).
inline std::vector<RawBlock> rawBlocks(const std::vector<uint8>& file, size_t tagLength = 12) {
    std::vector<RawBlock> out;
    size_t at = 0;
    // A block starts with 36 bytes: 24 of tag area, the option length at 24, the data length at 28
    // and four more that are not read here. A shorter rest ends the walk.
    while (at + 36 <= file.size()) {
        RawBlock b;
        const uint8* h = file.data() + at;
        const std::string area(reinterpret_cast<const char*>(h), 24);
        // Stops at the first null or at tagLength, so a tag that fills its whole width needs no
        // terminator. "#PDB SS" padded to 12 gives 7 characters.
        b.tag = std::string(area.c_str(), strnlen(area.data(), tagLength));
        b.subTag = std::string(area.data() + tagLength, strnlen(area.data() + tagLength, 24 - tagLength));
        const uint32 opt = be32(h + 24);
        const uint32 data = be32(h + 28);
        const size_t optAt = at + 36;
        // Option and data are padded to multiples of 4: a length of 5 takes 8 bytes, 0 takes none.
        const size_t dataAt = optAt + ((opt + 3u) & ~3u);
        // Data reaching past the end of the file stops the walk; the blocks read so far are still
        // returned.
        if (dataAt + data > file.size()) break;
        b.option.assign(file.begin() + long(optAt), file.begin() + long(optAt + opt));
        b.data.assign(file.begin() + long(dataAt), file.begin() + long(dataAt + data));
        b.dataOffset = dataAt;
        out.push_back(b);
        at = dataAt + ((data + 3u) & ~3u);
    }
    return out;
}

// Owns a fresh folder for its lifetime and deletes it with all its contents at the end.
class ScratchDir {
public:
    ScratchDir() {
        // mkdtemp replaces the six X in place, so pattern holds the real name afterwards. On
        // failure the path is empty and the check below reports it.
        std::string pattern = (std::filesystem::temp_directory_path() / "prmset_test_XXXXXX").string();
        m_path = mkdtemp(pattern.data()) != nullptr ? pattern : std::string();
        EXPECT_FALSE(m_path.empty());
    }
    ~ScratchDir() {
        std::error_code ec;
        // The overload with an error code doesn't throw on a failed removal, which matters in a
        // destructor.
        std::filesystem::remove_all(m_path, ec);
    }
    const std::string& path() const { return m_path; }
    std::string file(const std::string& name) const { return m_path + "/" + name; }

private:
    std::string m_path;
};

inline const char* mixerJson() {
    return R"({"component": {"name": "PrmSetMix", "majorVer": 1, "minX": 1, "minY": 1, "maxX": 1, "maxY": 1,
  "parameters": [
    {"strAddress": "Gain", "type": "SINT32", "patternX": "4", "min": "-100", "max": "100", "def": "0"},
    {"strAddress": "On", "type": "BOOL", "min": "0", "max": "1", "def": "0"}
  ]}})";
}

// Builds the databases and product data anew for each test and takes them down again, since they
// live in shared objects that outlast a test.
class ParameterSetFixture : public ::testing::Test {
protected:
    void SetUp() override {
        hlib_test::resetHooks();
        (void)PDB::getComponentInfoRepository().addComponentInfo(
            PDB::parseComponentInfoJSON(slurp(VELUM_PARAMSETINFO_DESCRIPTOR).c_str()));
        (void)PDB::getComponentInfoRepository().addComponentInfo(PDB::parseComponentInfoJSON(mixerJson()));
        // The component types are registered above because addComponent below refers to
        // "PrmSetMix" by name. The database is given the address of m_lock.
        ASSERT_EQ(PDB::createPDB(kComponentDB, "Component", &m_lock, 0), 0u);
        ASSERT_EQ(device().addComponent(PDB::UniqId(kMixA), "PrmSetMix", 1, 0, 0, 0), 0u);
        ASSERT_EQ(device().addComponent(PDB::UniqId(kMixB), "PrmSetMix", 1, 0, 0, 0), 0u);
        ASSERT_EQ(product().setProductType(BASALT::PRODUCT_KRVA, false), 0u);
        ASSERT_EQ(product().setVersion(BASALT::BasaltVersionInfo::VERSION_MAIN, "V1.02"), 0u);
    }
    void TearDown() override {
        (void)PDB::destroyPDB(kComponentDB);
        (void)PDB::gPDBCollection.clear();
    }

    static BASALT::BasaltProductInfo& product() { return BASALT::BasaltProductInfo::getInstance(); }
    static PDB::IParameterDB& device() { return PDB::gPDBCollection[kComponentDB]; }
    static PRMSET::ParameterSetHandle handleOf(const char* text) { return PRMSET::ParameterSetHandle(std::string(text)); }

    // The "[W]" lines logged since the last reset.
    static std::vector<std::string> warnings() {
        std::vector<std::string> out;
        for (const hlib_test::LogLine& l : hlib_test::logLines()) {
            // rfind with position 0 only matches at the start, so a "[W]" further inside a message
            // doesn't count.
            if (l.message.rfind("[W]", 0) == 0) out.push_back(l.message);
        }
        return out;
    }

    // Used by the database created in SetUp, so it must live until TearDown has destroyed that
    // database.
    PDB::ReadWriteMutex m_lock;
    // A new fixture object is made for each test, so each one starts with its own empty folder.
    ScratchDir m_dir;
};

}  // namespace prmset_test

#endif  // PRMSET_PARAMETERSETFIXTURE_H
