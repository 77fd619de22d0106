// The component collection over the two component databases, loading the test component
// libraries; the probe library supplies the component type "Probe".
#ifndef KESTREL_AUDIOCOMPONENTCOLLECTIONFIXTURE_H
#define KESTREL_AUDIOCOMPONENTCOLLECTIONFIXTURE_H

#include "hlib_TestHooks.h"
#include "kestrel_AudioComponent.h"
#include "kestrel_AudioComponentCollection.h"
#include "kestrel_AudioConfig.h"
#include "kestrel_Config.h"
#include "logic_LogicComponentCollection.h"
#include "oswrap.h"
#include "pdb_ComponentInfoRepository.h"
#include "pdb_Mutex.h"
#include "pdb_ParameterDBCollection.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <vector>

namespace kestrel_test {

constexpr uint32 kFail = 0x80000000u;
// breaksIn() compares the whole name, so this must equal the recorded one exactly, without an
// extension.
constexpr char const* kCollectionSource = "lib/kestrel/manager/kestrel_AudioComponentCollection";

// Counts the collection's notifications and answers 0 to each. The counter is atomic so that it
// can be read whichever thread the call arrives on.
class CountingCallback : public KESTREL::IAudioComponentCallback {
public:
    uint32 rawCallbackChangeAudioComponentConfig() override {
        ++calls;
        return 0;
    }
    std::atomic<int> calls{0};
};

inline std::string pluginDir() { return std::string(KESTREL_TEST_PLUGIN_DIR) + "/"; }

// Builds the databases, the logic graph, the configuration store and the collection for each test,
// in that order, and takes them down in reverse. They are singletons or globals, so anything left
// behind would reach the next test in the same binary.
class CollectionTest : public ::testing::Test {
protected:
    // The kernel layer may already be up for the whole binary.
    static void SetUpTestSuite() { (void)oswrap_init(); }

    void SetUp() override {
        hlib_test::resetHooks();
        // The probe library's own description of its type, not another test's.
        (void)PDB::getComponentInfoRepository().clear();
        ASSERT_EQ(0u, PDB::createPDB(KESTREL::kComponentPDBInstance, "Component", &m_lock, 0));
        ASSERT_EQ(0u, PDB::createPDB(KESTREL::kComponentFTPDBInstance, "ComponentFT", &m_lockFT, 0));
        (void)LogicCtrl::LogicComponentCollection::singleton().initialize();
        ASSERT_EQ(0u, KESTREL::AudioConfigDB::singleton().initialize());
        // The second argument is the most threads that can hold an entry at once.
        ASSERT_EQ(0u, collection().initialize(pluginDir().c_str(), 4));
    }
    void TearDown() override {
        (void)collection().finalize();
        // The stored configuration outlives the store's lock: other tests expect a new one.
        (void)KESTREL::AudioConfigDB::singleton().clearAudioConfig();
        (void)KESTREL::AudioConfigDB::singleton().finalize();
        (void)LogicCtrl::LogicComponentCollection::singleton().finalize();
        // Walks every slot and not just the two created above, so a database that a test added is
        // destroyed too; empty slots are skipped.
        for (uint32 id = 0; id < PDB::gPDBCollection.size(); ++id) {
            if (PDB::gPDBCollection[id].isValid()) {
                EXPECT_EQ(0u, PDB::destroyPDB(id));
            }
        }
        (void)PDB::gPDBCollection.clear();
    }

    static KESTREL::AudioComponentCollection& collection() { return KESTREL::AudioComponentCollection::singleton(); }
    static PDB::IParameterDB& db() { return PDB::gPDBCollection[KESTREL::kComponentPDBInstance]; }
    static PDB::IParameterDB& dbFT() { return PDB::gPDBCollection[KESTREL::kComponentFTPDBInstance]; }
    // The database answers 0xFFFFFFFF as the index of an ID it does not hold.
    static bool holds(PDB::IParameterDB& d, uint32 uniqID) {
        return d.getComponentIndex(PDB::UniqId(uniqID)) != 0xFFFFFFFFu;
    }
    // Matches any part of a line, so tests can leave out text that varies, such as thread IDs. It
    // sees only what was logged since the last resetHooks().
    static bool logged(std::string const& part) {
        for (hlib_test::LogLine const& l : hlib_test::logLines()) {
            if (l.message.find(part) != std::string::npos) {
                return true;
            }
        }
        return false;
    }
    // Counts lines, not occurrences: a line that contains the part twice adds 1.
    static size_t countLogged(std::string const& part) {
        size_t n = 0;
        for (hlib_test::LogLine const& l : hlib_test::logLines()) {
            n += l.message.find(part) != std::string::npos ? 1 : 0;
        }
        return n;
    }
    static size_t breaksIn(char const* file) {
        size_t n = 0;
        for (auto const& b : hlib_test::debugBreaks()) {
            n += b.file == file;
        }
        return n;
    }
    // The connection list as "from.port>to.port " in order.
    static std::string connections() {
        std::vector<KESTREL::AudioConnection> list;
        (void)collection().getConnections(list);
        std::string out;
        for (KESTREL::AudioConnection const& k : list) {
            // Each entry ends in a space, the last one too: a single connection from port 1 of
            // component 1 to port 2 of component 2 reads "1.1>2.2 ", and an empty list gives "".
            out += std::to_string(k.fromUniqID) + "." + std::to_string(k.fromPortNo) + ">" +
                   std::to_string(k.toUniqID) + "." + std::to_string(k.toPortNo) + " ";
        }
        return out;
    }

    // The databases are given pointers to these locks, so TearDown() has to destroy them before
    // the fixture's members go.
    PDB::ReadWriteMutex m_lock;
    PDB::ReadWriteMutex m_lockFT;
};

} // namespace kestrel_test

#endif // KESTREL_AUDIOCOMPONENTCOLLECTIONFIXTURE_H
