// The databases of the facade tests: "Setup" from the shipped descriptor and a "Component"
// database holding one component of the test's own type; and the recorded hook calls by source.
#ifndef FUNCTRIGGER_TESTDATABASES_H
#define FUNCTRIGGER_TESTDATABASES_H

#include "hlib_TestHooks.h"
#include "pdb_ComponentInfoParserJSON.h"
#include "pdb_ComponentInfoRepository.h"
#include "pdb_Mutex.h"
#include "pdb_ParameterDBCollection.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

namespace functrigger_test {

inline size_t breaksFrom(const std::string& source) {
    size_t n = 0;
    for (const auto& b : hlib_test::debugBreaks())
        n += b.file == source;
    return n;
}

inline size_t linesWith(const std::string& text) {
    size_t n = 0;
    for (const auto& l : hlib_test::logLines())
        n += l.message.find(text) != std::string::npos;
    return n;
}

class TestDatabases : public ::testing::Test {
protected:
    static constexpr uint32 kSetupDB = 2;
    static constexpr uint32 kComponentDB = 10;

    // typeJson names typeName; its component is added at uid.
    TestDatabases(const char* typeJson, const char* typeName, uint32 uid)
        : m_typeJson(typeJson), m_typeName(typeName), m_uid(uid) {}

    void SetUp() override {
        hlib_test::resetHooks();
        PDB::ComponentInfoRepository& repo = PDB::getComponentInfoRepository();
        std::ifstream in(std::string(VELUM_DESCRIPTOR_SRC_DIR) + "/Setup_1.json");
        const std::string setupJson((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        (void)repo.addComponentInfo(PDB::parseComponentInfoJSON(setupJson.c_str()));
        (void)repo.addComponentInfo(PDB::parseComponentInfoJSON(m_typeJson));
        ASSERT_EQ(PDB::createPDB(kSetupDB, "Setup", &m_lock, 0), 0u);
        ASSERT_EQ(PDB::createPDB(kComponentDB, "Component", &m_lock, 0), 0u);
        ASSERT_EQ(setup().addComponent(PDB::UniqId(0), "Setup", 1, 0, 0, 0), 0u);
        ASSERT_EQ(component().addComponent(PDB::UniqId(m_uid), m_typeName, 1, 0, 0, 0), 0u);
    }
    void TearDown() override {
        (void)PDB::destroyPDB(kComponentDB);
        (void)PDB::destroyPDB(kSetupDB);
        (void)PDB::gPDBCollection.clear();
    }

    static PDB::IParameterDB& setup() { return PDB::gPDBCollection[kSetupDB]; }
    static PDB::IParameterDB& component() { return PDB::gPDBCollection[kComponentDB]; }
    // Writes a value; its address id, for the caller to forward the change.
    static PDB::AddressId write(PDB::IParameterDB& db, uint32 uid, const std::string& address, uint32 x,
                                uint32 y, const HVariant& v) {
        const PDB::AddressId id = db.getAddressId(PDB::UniqId(uid), address.c_str());
        EXPECT_FALSE(HLIB_FAILED(db.setVariant(id, x, y, v, 255))) << address;
        return id;
    }

    PDB::ReadWriteMutex m_lock;

private:
    const char* m_typeJson;
    const char* m_typeName;
    uint32 m_uid;
};

} // namespace functrigger_test

#endif // FUNCTRIGGER_TESTDATABASES_H
