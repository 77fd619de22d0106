// The real object component with the scene information database that scene files carry, as the
// scene list needs it.
#ifndef OAK_SCENEINFODATABASE_H
#define OAK_SCENEINFODATABASE_H

#include "oak_OakPDB.h"
#include "oak_VelumDatabase.h"
#include "pdb_ComponentInfoParserJSON.h"
#include "pdb_ComponentInfoRepository.h"
#include "pdb_Mutex.h"
#include "pdb_ParameterDBCollection.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

namespace oak_test {

// Extends the Velum fixture with a "PresetInfo" instance whose component type is parsed from a
// JSON descriptor file. Set-up runs base first and tear-down runs in reverse, so the instance is
// gone before the base cleans up.
class SceneInfoDatabase : public VelumDatabase {
protected:
    static constexpr uint32 kInfoInstance = 8;

    void SetUp() override {
        VelumDatabase::SetUp();
        std::ifstream f(VELUM_PRESETINFO_DESCRIPTOR);
        std::stringstream text;
        text << f.rdbuf();
        PDB::ComponentInfo const type = PDB::parseComponentInfoJSON(text.str().c_str());
        (void)PDB::getComponentInfoRepository().addComponentInfo(type);
        ASSERT_EQ(0u, PDB::createPDB(kInfoInstance, "PresetInfo", &m_infoLock, 0));
        ASSERT_EQ(0u, OAK::getSnapshotInfoPDB().addComponent(PDB::UniqId(0), type));
    }
    void TearDown() override {
        (void)PDB::destroyPDB(kInfoInstance);
        VelumDatabase::TearDown();
    }

    // The instance receives this lock's address, so the lock must outlive it. As a member it is
    // destroyed after TearDown() has destroyed the instance.
    PDB::ReadWriteMutex m_infoLock;
};

}  // namespace oak_test

#endif  // OAK_SCENEINFODATABASE_H
