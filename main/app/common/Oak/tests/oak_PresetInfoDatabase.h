// The "PresetInfo" database as the device ships it (this library's tests only: the descriptor's
// path comes from the test target).
#ifndef OAK_PRESETINFODATABASE_H
#define OAK_PRESETINFODATABASE_H

#include "pdb_ComponentInfoParserJSON.h"
#include "pdb_ComponentInfoRepository.h"
#include "pdb_Mutex.h"
#include "pdb_ParameterDBCollection.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

namespace oak_test {

// The "PresetInfo" database (collection index 8) that preset containers take their info block
// from, for the lifetime of the object.
class PresetInfoDatabase {
public:
    PresetInfoDatabase() {
        std::ifstream f(VELUM_PRESETINFO_DESCRIPTOR);
        std::stringstream text;
        text << f.rdbuf();
        PDB::ComponentInfo const type = PDB::parseComponentInfoJSON(text.str().c_str());
        (void)PDB::getComponentInfoRepository().addComponentInfo(type);
        EXPECT_EQ(0u, PDB::createPDB(8, "PresetInfo", &m_lock, 0));
        EXPECT_EQ(0u, PDB::gPDBCollection[8].addComponent(PDB::UniqId(0), type));
    }
    ~PresetInfoDatabase() { (void)PDB::destroyPDB(8); }
    PresetInfoDatabase(PresetInfoDatabase const&) = delete;
    PresetInfoDatabase& operator=(PresetInfoDatabase const&) = delete;

private:
    PDB::ReadWriteMutex m_lock;
};

} // namespace oak_test

#endif // OAK_PRESETINFODATABASE_H
