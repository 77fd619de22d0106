// The shipped descriptor files read by the database's own reader, as the device control thread
// reads them at start: every file gives its factory row's type with every address, none skipped.
#include "descriptor_Expected.h"
#include "hlib_TestHooks.h"
#include "pdb_ComponentInfoParserJSON.h"
#include "pdb_ComponentInfoRepository.h"
#include "pdb_Mutex.h"
#include "pdb_ParameterDBCollection.h"
#include "hlib_HVariant.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <string>

using namespace DESCRIPTOR_TEST;

TEST(DescriptorLoad, EveryFileGivesItsRowsTypeWithEveryAddress) {
    PDB::ComponentInfoRepository& repo = PDB::getComponentInfoRepository();
    for (const ExpectedDescriptor& row : expectedDescriptors()) {
        SCOPED_TRACE(row.fileName);
        std::string text;
        ASSERT_TRUE(readDescriptor(row.fileName, text));
        // The hooks gather log lines and debug breaks across calls, so they are emptied right
        // before the parse; the two emptiness checks below then speak for this one file.
        hlib_test::resetHooks();
        PDB::ComponentInfo info = PDB::parseComponentInfoJSON(text.c_str());
        ASSERT_TRUE(info.isValid());
        EXPECT_EQ(row.name, info.name());
        EXPECT_EQ(1u, info.version());
        // The reader logs every address it skips and stops at a value it cannot convert.
        EXPECT_TRUE(hlib_test::logLines().empty());
        EXPECT_TRUE(hlib_test::debugBreaks().empty());
        // A second, independent parse gives the number of entries the file really holds; comparing
        // it with the reader's address count catches an entry dropped without a log line.
        const nlohmann::json document = nlohmann::json::parse(text);
        EXPECT_EQ(document["component"]["parameters"].size(), info.addressNum());

        for (const ExpectedAddress& a : row.addresses) {
            SCOPED_TRACE(a.name);
            const uint32_t index = info.addressIndex(a.name.c_str());
            ASSERT_NE(PDB::ComponentInfo::kNoAddress, index);
            const PDB::ParameterInfo& p = info.paramInfo(index);
            EXPECT_EQ(a.type, p.type());
            EXPECT_EQ(a.numX, p.xSize());
            EXPECT_EQ(1u, p.ySize());
            EXPECT_EQ(a.itemSize, p.itemSize());
            EXPECT_TRUE(p.isValid());
            EXPECT_EQ(0x0Fu, p.attr().attrFlags());
        }

        // The repository is emptied before the type goes in, so the lookup by name and version at
        // the end of the round can find nothing left over from an earlier row.
        ASSERT_EQ(0u, repo.clear());
        EXPECT_EQ(0u, info.setParameterStrategy(nullptr));
        EXPECT_EQ(0u, repo.addComponentInfo(info));
        EXPECT_TRUE(repo.getComponentInfo(row.name, row.version).isValid());
    }
    EXPECT_EQ(0u, repo.clear());
}

// The device's own writers store into these addresses; a descriptor whose type or size disagrees
// would refuse or cut what they write.
TEST(DescriptorLoad, WriterCallsAreTakenWholeByALiveDatabase) {
    // The types of all files are registered first, because addComponent() below names a type just
    // by its name and version 1.
    PDB::ComponentInfoRepository& repo = PDB::getComponentInfoRepository();
    ASSERT_EQ(0u, repo.clear());
    for (const ExpectedDescriptor& row : expectedDescriptors()) {
        std::string text;
        ASSERT_TRUE(readDescriptor(row.fileName, text));
        ASSERT_EQ(0u, repo.addComponentInfo(PDB::parseComponentInfoJSON(text.c_str())));
    }

    PDB::ReadWriteMutex lock;
    unsigned int id = 0;
    // An ASSERT in a lambda leaves just that lambda. A failed createPDB() skips the body and the
    // increment, so the next call tries the same id again; a failed ASSERT inside the body still
    // lets destroyPDB() run. In a good run the three info databases take ids 0 to 2 and "Profile"
    // takes 3.
    auto withDatabase = [&](const char* typeName, auto&& body) {
        SCOPED_TRACE(typeName);
        ASSERT_EQ(0u, PDB::createPDB(id, typeName, &lock, 0));
        PDB::IParameterDB& db = PDB::gPDBCollection[id];
        ASSERT_EQ(0u, db.addComponent(PDB::UniqId(0), typeName, 1, 0, 0, 0));
        body(db);
        EXPECT_EQ(0u, PDB::destroyPDB(id));
        ++id;
    };

    for (const char* name : {"ParamSetInfo", "SnapshotInfo", "PresetInfo"}) {
        withDatabase(name, [](PDB::IParameterDB& db) {
            const PDB::AddressId protect = db.getAddressId(PDB::UniqId(0), "Info/Protect");
            EXPECT_EQ(0u, db.setUInt32(protect, 0, 0, 1, 0));
            // Preset to all ones so that the 0 checked below proves the read stored its result
            // code. The value itself comes back as the return value, the 1 written just before.
            unsigned int result = 0xFFFFFFFFu;
            EXPECT_EQ(1u, db.getUInt32(protect, 0, 0, nullptr, 0, &result));
            EXPECT_EQ(0u, result);
        });
    }

    withDatabase("Profile", [](PDB::IParameterDB& db) {
        const unsigned char mac[6] = {0x00, 0x11, 0x22, 0x33, 0x44, 0x55};
        const PDB::AddressId macId = db.getAddressId(PDB::UniqId(0), "Specification/MacAddress");
        EXPECT_EQ(0u, db.setBinary(macId, 0, 0, mac, sizeof mac, 0));
        HVariant stored;
        ASSERT_EQ(0u, db.getVariant(stored, macId, 0, 0, nullptr, 0));
        EXPECT_EQ(HVariant(mac, sizeof mac), stored);

        // The device reads its serial number into a 33-byte buffer, so 32 characters and the
        // terminator are the longest text it can store here.
        const std::string serial(32, 'S');
        const PDB::AddressId serialId = db.getAddressId(PDB::UniqId(0), "Specification/SerialNumber");
        EXPECT_EQ(0u, db.setString(serialId, 0, 0, serial.c_str(), 0));
        ASSERT_EQ(0u, db.getVariant(stored, serialId, 0, 0, nullptr, 0));
        EXPECT_EQ(HVariant(serial), stored);
    });
    EXPECT_EQ(0u, repo.clear());
}
