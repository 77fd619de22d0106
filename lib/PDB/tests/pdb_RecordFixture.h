// Shared pieces of the record, block and backup tests: the JSON-defined type "T" (every type code at
// 4 x 2), a second type "T2", and live databases in the process collection, removed after each test.
#ifndef PDB_RECORDFIXTURE_H
#define PDB_RECORDFIXTURE_H

#include "pdb_ComponentInfoParserJSON.h"
#include "pdb_ComponentInfoRepository.h"
#include "pdb_Defs.h"
#include "pdb_Mutex.h"
#include "pdb_ParameterDBCollection.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace pdb_test {

// Version 2: other tests of this binary register their own "T" as version 1.
constexpr unsigned kRecordTypeVersion = 2;

// One address per line: name, type, min, max, default, recallable, non-volatile.
inline std::string recordTypeJson(char const* name) {
    struct Row {
        char const* address;
        char const* type;
        char const* min;
        char const* max;
        char const* def;
        int recallable;
        int nonvolatile;
    };
    static Row const kRows[] = {
        {"A", "UINT16", "0", "65535", "7", 1, 1},        {"U8", "UINT8", "0", "255", "1", 1, 1},
        {"U32", "UINT32", "0", "4000000000", "2", 1, 0}, {"S8", "SINT8", "-100", "100", "-3", 0, 1},
        {"S16", "SINT16", "-1000", "1000", "4", 1, 1},   {"S32", "SINT32", "-100000", "100000", "5", 1, 1},
        {"F", "FLOAT", "-10", "10", "0.5", 1, 1},        {"B", "BOOL", "0", "1", "0", 1, 1},
        {"Str", "STRING", "", "8", "ab", 1, 1},          {"Bin", "BINARY", "", "4", "", 1, 1},
    };
    std::string out = std::string("{\"component\": {\"name\": \"") + name +
                      "\", \"majorVer\": " + std::to_string(kRecordTypeVersion) + ", \"minorVer\": 0, \"minX\": 1, \"minY\": 1, \"maxX\": 4, \"maxY\": 2, "
                      "\"parameters\": [\n";
    for (size_t i = 0; i < sizeof kRows / sizeof kRows[0]; ++i) {
        Row const& r = kRows[i];
        out += std::string("{\"strAddress\": \"") + r.address + "\", \"type\": \"" + r.type +
               "\", \"patternX\": \"4\", \"patternY\": \"2\", \"min\": \"" + r.min + "\", \"max\": \"" + r.max +
               "\", \"def\": \"" + r.def + "\", \"nominal\": \"\", \"step\": \"1\", \"attr\": {\"recallable\": " +
               std::to_string(r.recallable) + ", \"nonvolatile\": " + std::to_string(r.nonvolatile) +
               ", \"syncable\": 1, \"noeditflag\": 0, \"private\": 0}}" +
               (i + 1 < sizeof kRows / sizeof kRows[0] ? ",\n" : "\n");
    }
    return out + "]}}\n";
}

inline void registerRecordTypes() {
    for (char const* name : {"T", "T2"}) {
        PDB::ComponentInfo const info = PDB::parseComponentInfoJSON(recordTypeJson(name).c_str());
        ASSERT_EQ(10u, info.addressNum());
        (void)PDB::getComponentInfoRepository().addComponentInfo(info);
    }
}

// A fresh folder, removed with everything in it.
class TempDir {
public:
    TempDir() {
        std::string pattern = (std::filesystem::temp_directory_path() / "pdb_test_XXXXXX").string();
        m_path = mkdtemp(pattern.data()) != nullptr ? pattern : std::string();
        EXPECT_FALSE(m_path.empty());
    }
    ~TempDir() {
        std::error_code ec;
        std::filesystem::remove_all(m_path, ec);
    }
    TempDir(TempDir const&) = delete;
    TempDir& operator=(TempDir const&) = delete;
    std::string const& path() const { return m_path; }
    std::string file(std::string const& name) const { return m_path + "/" + name; }
    // Names in the folder, sorted.
    std::vector<std::string> names() const {
        std::vector<std::string> out;
        for (auto const& entry : std::filesystem::directory_iterator(m_path)) {
            out.push_back(entry.path().filename().string());
        }
        std::sort(out.begin(), out.end());
        return out;
    }

private:
    std::string m_path;
};

// Databases made through the collection (where the file readers look), destroyed after the test.
class RecordFixture : public ::testing::Test {
protected:
    static constexpr unsigned kFirstId = 14;

    void SetUp() override { registerRecordTypes(); }
    void TearDown() override {
        for (unsigned id : m_ids) {
            (void)PDB::destroyPDB(id);
        }
        // Slots shrink only by a clear: the next test finds the collection empty.
        (void)PDB::gPDBCollection.clear();
    }

    // A live database named name at the next free id, with components of type typeName at uids.
    PDB::IParameterDB& makeDB(char const* name, std::vector<unsigned> const& uids = {},
                              char const* typeName = "T") {
        unsigned const id = kFirstId + static_cast<unsigned>(m_ids.size());
        EXPECT_EQ(0u, PDB::createPDB(id, name, &m_lock, 0));
        m_ids.push_back(id);
        PDB::IParameterDB& db = PDB::gPDBCollection[id];
        for (unsigned uid : uids) {
            EXPECT_EQ(0u, db.addComponent(PDB::UniqId(uid), typeName, kRecordTypeVersion, 0, 0, 0));
        }
        return db;
    }

    static uint32 u32(PDB::IParameterDB& db, unsigned uid, char const* address, unsigned x, unsigned y) {
        HVariant v;
        EXPECT_EQ(0u, db.getVariant(v, db.getComponentIndex(PDB::UniqId(uid)), db.getAddressIndex(uid, address),
                                    x, y, nullptr, 0));
        return v.toUInt32();
    }
    static void setU32(PDB::IParameterDB& db, unsigned uid, char const* address, unsigned x, unsigned y,
                       uint32 value) {
        ASSERT_FALSE(HLIB_FAILED(db.setUInt32(db.getComponentIndex(PDB::UniqId(uid)),
                                              db.getAddressIndex(uid, address), x, y, value, 255)));
    }

    PDB::ReadWriteMutex m_lock;
    std::vector<unsigned> m_ids;
};

}  // namespace pdb_test

#endif  // PDB_RECORDFIXTURE_H
