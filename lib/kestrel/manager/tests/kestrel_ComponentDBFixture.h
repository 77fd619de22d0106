// The two component databases for the tests, a synthetic component type with known values and
// the real plug-in's type through the loader.
#ifndef KESTREL_COMPONENTDBFIXTURE_H
#define KESTREL_COMPONENTDBFIXTURE_H

#include "hlib_TestHooks.h"
#include "kestrel_AudioComponentDLLRepository.h"
#include "kestrel_Config.h"
#include "pdb_ComponentInfoParserJSON.h"
#include "pdb_ComponentInfoRepository.h"
#include "pdb_Mutex.h"
#include "pdb_ParameterDBCollection.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <string>
#include <system_error>

namespace kestrel_test {

constexpr uint32 kFail = 0x80000000u;

// "Probe" version 1, X 1 to 8, Y 1 to 4. Address 0 holds one delay per X, as the frame-delay
// components do; the last three differ only in their attributes.
enum ProbeAddress : uint32 { kDelay, kS32, kF, kB, kStr, kBin, kStatus, kFixed, kVol, kProbeAddressCount };

// The order of the parameters must follow the enum, because the tests use its values directly as
// address indexes. The defaults are distinct where tests rely on them, such as -5 for S32 and 3
// for Status, and the default of Str has exactly the seven characters that its max allows.
inline char const* const kProbeJSON = R"({"component": {"name": "Probe", "majorVer": 1,
  "minX": 1, "maxX": 8, "minY": 1, "maxY": 4, "parameters": [
  {"strAddress": "Delay", "type": "UINT32", "patternX": "*1", "min": "0", "max": "100000", "def": "0"},
  {"strAddress": "S32", "type": "SINT32", "patternX": "*1", "patternY": "*1", "min": "-100", "max": "100",
   "def": "-5", "nominal": "0", "step": "1"},
  {"strAddress": "F", "type": "FLOAT", "min": "-10", "max": "10", "def": "1.5", "step": "0.5"},
  {"strAddress": "B", "type": "BOOL", "min": "0", "max": "1", "def": "1"},
  {"strAddress": "Str", "type": "STRING", "patternX": "*1", "max": "7", "def": "abcdefg"},
  {"strAddress": "Bin", "type": "BINARY", "max": "4"},
  {"strAddress": "Status", "type": "UINT32", "max": "100", "def": "3", "attr": {"nonvolatile": 0, "readonly": 1}},
  {"strAddress": "Fixed", "type": "UINT32", "max": "100", "def": "4", "attr": {"nonvolatile": 1, "readonly": 1}},
  {"strAddress": "Vol", "type": "UINT32", "max": "100", "def": "5", "attr": {"nonvolatile": 0, "readonly": 0}}
]}})";

// The count check catches an entry added to the JSON but not to the enum, or the reverse. It runs
// before each test, although the repository is cleared only after tests that loaded the plug-in.
inline void registerProbeType() {
    PDB::ComponentInfo const info = PDB::parseComponentInfoJSON(kProbeJSON);
    ASSERT_EQ(static_cast<uint32>(kProbeAddressCount), info.addressNum());
    (void)PDB::getComponentInfoRepository().addComponentInfo(info);
}

// "Component" and "ComponentFT" at their collection positions, each on its own lock.
class ComponentDatabases : public ::testing::Test {
protected:
    // The component type is registered before the databases are created, and the recorded log
    // lines and breaks start empty.
    void SetUp() override {
        hlib_test::resetHooks();
        registerProbeType();
        ASSERT_EQ(0u, PDB::createPDB(KESTREL::kComponentPDBInstance, "Component", &m_lock, 0));
        ASSERT_EQ(0u, PDB::createPDB(KESTREL::kComponentFTPDBInstance, "ComponentFT", &m_lockFT, 0));
    }
    void TearDown() override {
        // Tests may already have destroyed a database or emptied the collection, so the loop goes
        // by the current size and skips invalid entries. The databases must go before the locks
        // they were given, which are members of this fixture.
        for (uint32 id = 0; id < PDB::gPDBCollection.size(); ++id) {
            if (PDB::gPDBCollection[id].isValid()) {
                EXPECT_EQ(0u, PDB::destroyPDB(id));
            }
        }
        (void)PDB::gPDBCollection.clear();
        // A non-empty folder name marks that loadVelum() ran.
        if (!m_componentFolder.empty()) {
            // The registered types keep the loader's strategies, which finalize destroys.
            (void)KESTREL::AudioComponentDLLRepository::singleton().finalize();
            (void)PDB::getComponentInfoRepository().clear();
            // With an error code, a failed removal does not throw out of the teardown.
            std::error_code ec;
            std::filesystem::remove_all(m_componentFolder, ec);
        }
    }

    // The shipped plug-in through the loader, from a component folder of the test's own.
    void loadVelum() {
        // mkdtemp writes the chosen name into its argument, so this has to be a modifiable array
        // ending in the six X characters.
        char folder[] = "/tmp/kestrel_config.XXXXXX";
        ASSERT_NE(nullptr, mkdtemp(folder));
        // Stored before the copy and the loading, so the teardown removes the folder even if one
        // of them fails.
        m_componentFolder = folder;
        std::filesystem::copy_file(VELUM_1_MODULE_PATH, m_componentFolder + "/libVelum_1.so");
        ASSERT_EQ(0u, KESTREL::AudioComponentDLLRepository::singleton().initialize(
                          (m_componentFolder + "/").c_str()));
        ASSERT_NE(nullptr, KESTREL::AudioComponentDLLRepository::singleton().getHandles("Velum_1").paramInfo);
    }

    // Looked up on each call and never kept, since tests destroy databases and clear the
    // collection while they run.
    static PDB::IParameterDB& db() { return PDB::gPDBCollection[KESTREL::kComponentPDBInstance]; }
    static PDB::IParameterDB& dbFT() { return PDB::gPDBCollection[KESTREL::kComponentFTPDBInstance]; }
    // The index belongs to one database: the same uniqID can have another index in the other one.
    // 0xFFFFFFFF means that the component is not held.
    static uint32 indexIn(PDB::IParameterDB& d, uint32 uniqID) {
        return d.getComponentIndex(PDB::UniqId(uniqID));
    }
    static bool holds(PDB::IParameterDB& d, uint32 uniqID) { return indexIn(d, uniqID) != 0xFFFFFFFFu; }
    static uint32 u32(PDB::IParameterDB& d, uint32 uniqID, uint32 a, uint32 x, uint32 y = 0) {
        return d.getUInt32(indexIn(d, uniqID), a, x, y, nullptr, 0, nullptr);
    }

    // Counts the breaks recorded for one source file, so that breaks raised elsewhere do not
    // disturb the check.
    static size_t breaksIn(char const* file) {
        size_t n = 0;
        for (auto const& b : hlib_test::debugBreaks()) {
            n += b.file == file;
        }
        return n;
    }

    PDB::ReadWriteMutex m_lock;
    PDB::ReadWriteMutex m_lockFT;
    std::string m_componentFolder;
};

} // namespace kestrel_test

#endif // KESTREL_COMPONENTDBFIXTURE_H
