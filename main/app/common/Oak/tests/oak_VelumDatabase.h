// A "Component" database holding the real object component "Velum" (id 3, 128 x 64), loaded from
// the built plug-in, with the settings and the memory service initialised.
#ifndef OAK_VELUMDATABASE_H
#define OAK_VELUMDATABASE_H

#include "kestrel_AudioComponentDLLRepository.h"
#include "kestrel_IFunction.h"
#include "oak_OakPDB.h"
#include "oak_OakThreadCommon.h"
#include "oak_OakXwProtoMemory.h"
#include "oak_PDBLink.h"
#include "pdb_ComponentInfoParserJSON.h"
#include "pdb_ComponentInfoRepository.h"
#include "pdb_Mutex.h"
#include "pdb_ParameterDBCollection.h"

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

namespace oak_test {

constexpr uint32 kVelum = 3;

// The plug-in's parameter descriptor, read once.
inline std::string const& velumDescriptor() {
    static std::string const text = [] {
        std::string json;
        void* handle = dlopen(VELUM_1_MODULE_PATH, RTLD_NOW | RTLD_LOCAL);
        if (handle == nullptr) {
            return json;
        }
        auto* create =
            reinterpret_cast<KESTREL::IParamInfoFunction_V1* (*)()>(dlsym(handle, "createParamInfoFunction"));
        if (KESTREL::IParamInfoFunction_V1* info = create != nullptr ? create() : nullptr) {
            json = info->getParamDescripterJSON();
            (void)info->release();
        }
        dlclose(handle);
        return json;
    }();
    return text;
}

inline PDB::ComponentInfo const& velumType() {
    static PDB::ComponentInfo const info = PDB::parseComponentInfoJSON(velumDescriptor().c_str());
    return info;
}

class VelumDatabase : public ::testing::Test {
protected:
    void SetUp() override {
        // The type and its parameter strategy come through the component-library loader, from a
        // folder holding the built plug-in.
        char folder[] = "/tmp/oak_velum_lib_XXXXXX";
        ASSERT_NE(nullptr, mkdtemp(folder));
        m_libraryDir = folder;
        std::filesystem::copy_file(VELUM_1_MODULE_PATH, m_libraryDir + "/libVelum_1.so");
        (void)PDB::getComponentInfoRepository().clear();
        ASSERT_EQ(0u,
                  KESTREL::AudioComponentDLLRepository::singleton().initialize((m_libraryDir + "/").c_str()));
        ASSERT_NE(nullptr, KESTREL::AudioComponentDLLRepository::singleton().getHandles("Velum_1").strategy);
        ASSERT_EQ(0u, PDB::createPDB(10, "Component", &m_lock, 0));
        ASSERT_EQ(0u, db().addComponent(PDB::UniqId(m_velumId), "Velum", 1, 128, 64, 0));
        ASSERT_EQ(0u, OAK::pdb_setLink(&m_registry));
        enterSettingsDirectory("");
        ASSERT_EQ(0u, memory()->initialize());
    }
    void TearDown() override {
        (void)memory()->finalize();
        leaveSettingsDirectory();
        (void)OAK::pdb_setLink(nullptr);
        (void)PDB::destroyPDB(10);
        (void)KESTREL::AudioComponentDLLRepository::singleton().finalize();
        (void)PDB::getComponentInfoRepository().clear();
        std::error_code ec;
        (void)std::filesystem::remove_all(m_libraryDir, ec);
    }

    static PDB::IParameterDB& db() { return OAK::getOakPDB(); }
    static OAK::OakXwProtoMemory* memory() { return OAK::OakXwProtoMemory::getInstance(); }

    // The layer's settings come from the working directory: a fresh one with these settings.
    void enterSettingsDirectory(std::string const& settings) {
        leaveSettingsDirectory();
        char cwd[4096];
        ASSERT_NE(nullptr, getcwd(cwd, sizeof cwd));
        m_oldCwd = cwd;
        char dir[] = "/tmp/oak_velum_XXXXXX";
        ASSERT_NE(nullptr, mkdtemp(dir));
        m_dir = dir;
        // Always a file: a missing one would keep the settings of the test before.
        std::ofstream(m_dir + "/SystemSettingForNTV.ini") << "[Setting]\n" << settings;
        ASSERT_EQ(0, chdir(dir));
        (void)OAK::OakThreadCommon::getInstance()->finalize();
        ASSERT_EQ(0u, OAK::OakThreadCommon::getInstance()->initialize());
    }
    void leaveSettingsDirectory() {
        if (m_dir.empty()) {
            return;
        }
        (void)OAK::OakThreadCommon::getInstance()->finalize();
        (void)std::remove((m_dir + "/SystemSettingForNTV.ini").c_str());
        EXPECT_EQ(0, chdir(m_oldCwd.c_str()));
        (void)rmdir(m_dir.c_str());
        m_dir.clear();
    }

    HVariant stored(char const* address, uint32 x, uint32 y = 0) const {
        HVariant v;
        (void)db().getVariant(v, db().getAddressId(PDB::UniqId(m_velumId), address), x, y, nullptr, 0);
        return v;
    }

    // A fixture may host the component under another id; set before SetUp.
    uint32 m_velumId = kVelum;
    PDB::ReadWriteMutex m_lock;
    OAK::PDBLinkRegistry m_registry;
    std::string m_libraryDir;
    std::string m_oldCwd;
    std::string m_dir;
};

} // namespace oak_test

#endif // OAK_VELUMDATABASE_H
