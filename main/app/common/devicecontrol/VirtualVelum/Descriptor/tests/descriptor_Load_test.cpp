// The shipped descriptor files read by the database's own reader, as the device control thread
// reads them at start: every file gives its factory row's type with every address, none skipped.
#include "descriptor_Expected.h"
#include "hlib_TestHooks.h"
#include "pdb_ComponentInfoParserJSON.h"
#include "pdb_ComponentInfoRepository.h"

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
        hlib_test::resetHooks();
        PDB::ComponentInfo info = PDB::parseComponentInfoJSON(text.c_str());
        ASSERT_TRUE(info.isValid());
        EXPECT_EQ(row.name, info.name());
        EXPECT_EQ(1u, info.version());
        // The reader logs every address it skips and stops at a value it cannot convert.
        EXPECT_TRUE(hlib_test::logLines().empty());
        EXPECT_TRUE(hlib_test::debugBreaks().empty());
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

        ASSERT_EQ(0u, repo.clear());
        EXPECT_EQ(0u, info.setParameterStrategy(nullptr));
        EXPECT_EQ(0u, repo.addComponentInfo(info));
        EXPECT_TRUE(repo.getComponentInfo(row.name, row.version).isValid());
    }
    EXPECT_EQ(0u, repo.clear());
}
