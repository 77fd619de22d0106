/*
 * Builds two parameter databases around the real object-audio plug-in before the first test runs,
 * and offers short helpers to write, read and reset values in them. A global gtest environment
 * loads the library, registers the types, creates databases 10 and 11 and subscribes to changes;
 * component() and componentFT() then reach the databases by number. Writes leave dirty flags for
 * the subscriber, which written() drains, and the reset helpers drain them last so that a test
 * sees its own changes. The databases live across tests, so values carry over unless they are
 * reset.
 */
#include "velum_TestWorld.h"

#include "hlib_TestHooks.h"
#include "kestrel_AudioComponentDLLRepository.h"
#include "pdb_ComponentInfoRepository.h"
#include "pdb_Defs.h"
#include "pdb_Mutex.h"
#include "pdb_ParameterDBCollection.h"
#include "preset_TestEnv.h"
#include "velum_InternalType.h"
#include "velum_PDBParameterStrategyForVelum.h"
#include "velum_VelumParameterProc.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <memory>

namespace velum_test {

namespace {

// Gives the dirty flags a subscriber. The callbacks have nothing to do, because written() fetches
// the changes when a test asks for them.
class Recorder : public PDB::IParameterDBCallback {
public:
    uint32 rawCallbackChangePDBConfig() override { return 0; }
    uint32 rawCallbackSetPDBParameter() override { return 0; }
};

PDB::ComponentInfo internalType() {
    PDB::ComponentInfo t;
    EXPECT_TRUE(makeInternalType(t, kUntouched));
    return t;
}

// The real plug-in, registered by the loader from a component folder of its own; with no
// application type the loader gives the type the object-audio strategy.
class World : public ::testing::Environment {
public:
    // The order matters: the library is copied into its folder before the loader is pointed there,
    // and both types are registered before components are added by type name. The recorder
    // subscribes last, and forget drops anything flagged by then.
    void SetUp() override {
        workingDirectory = std::make_unique<preset_test::WorkingDirectory>();
        applicationType("");
        std::filesystem::path const folder = workingDirectory->path() / "Component";
        std::filesystem::create_directories(folder);
        std::filesystem::copy_file(VELUM_1_MODULE_PATH, folder / "libVelum_1.so");
        ASSERT_EQ(0u, KESTREL::AudioComponentDLLRepository::singleton().initialize(
                          (folder.string() + "/").c_str()));
        ASSERT_EQ(0u, PDB::getComponentInfoRepository().addComponentInfo(internalType()));

        ASSERT_EQ(0u, PDB::createPDB(10, "Component", &lock, 0));
        ASSERT_EQ(0u, PDB::createPDB(11, "ComponentFT", &ftLock, 0));
        PDB::IParameterDB& db = component();
        ASSERT_EQ(0u, db.addComponent(PDB::UniqId(U), "Velum", 1, 128, 64, 0));
        ASSERT_EQ(0u, componentFT().addComponent(PDB::UniqId(U), "Velum", 1, 128, 64, 0));
        // Both ends are included: 345 - 3 + 1 = 343 components, with unique ids 1003 to 1345.
        for (uint32 o = kFirstInternal; o <= kLastInternal; ++o) {
            ASSERT_EQ(0u, db.addComponent(PDB::UniqId(U + o), "VelumInternal", 1, kInternalX, kInternalY, 0));
        }
        ASSERT_EQ(0u, db.addDirtyFlag(kSubscriber, &recorder, PDB::SubscribeAttr(0)));
        forget();
    }
    // The databases go before the loader is finalized, because their "Velum" components use the
    // strategy that finalize destroys.
    void TearDown() override {
        (void)PDB::destroyPDB(10);
        (void)PDB::destroyPDB(11);
        // Destroys the strategy, which clears the links of every object component.
        (void)KESTREL::AudioComponentDLLRepository::singleton().finalize();
        workingDirectory.reset();
    }

    // The databases receive pointers to the locks and to the recorder, so these are members that
    // outlive TearDown, not locals of SetUp.
    std::unique_ptr<preset_test::WorkingDirectory> workingDirectory;
    PDB::ReadWriteMutex lock;
    PDB::ReadWriteMutex ftLock;
    Recorder recorder;
};

// Registered during static initialization, thus before the tests start. gtest takes ownership of
// the World; the variable exists just to make the call happen.
[[maybe_unused]] ::testing::Environment* const kWorld = ::testing::AddGlobalTestEnvironment(new World);

} // namespace

PDB::IParameterDB& component() {
    return PDB::gPDBCollection[10];
}

PDB::IParameterDB& componentFT() {
    return PDB::gPDBCollection[11];
}

// Takes the flags gathered so far and walks them until checkNextDirty answers something other than
// 0. If the capture fails, the test is marked as failed and the list is empty.
std::vector<Written> written() {
    PDB::IParameterDB& db = component();
    std::vector<Written> out;
    uint32 const flag = db.getDirtyFlagSet(kSubscriber);
    if (HLIB_FAILED(db.captureDirtyFlag(static_cast<int>(flag)))) {
        ADD_FAILURE() << "no dirty flags";
        return out;
    }
    unsigned int c = 0, a = 0, x = 0, y = 0;
    while (db.checkNextDirty(static_cast<int>(flag), c, a, x, y, false) == 0) {
        out.emplace_back(db.uniqId(c).value(), db.paramInfo(c, a).name(), x, y);
        // checkNextDirty hands each position once and moves on by itself.
    }
    return out;
}

void forget() {
    (void)written();
}

// The first member of a pair is an offset, not a unique id: {19, "Level"} means component 1019.
// The closing forget drops the flags that the reset itself raises.
void resetTargets(std::vector<std::pair<uint32, std::string>> const& targets) {
    PDB::IParameterDB& db = component();
    for (auto const& [offset, address] : targets) {
        PDB::UniqId const uid(U + offset);
        EXPECT_EQ(0u, db.setDefault(db.getComponentIndex(uid), db.getAddressIndex(uid, address.c_str()), 255))
            << offset << " " << address;
    }
    forget();
}

// U comes first, so anything its reset might write into the internal components is set back by the
// loop.
void resetComponents() {
    PDB::IParameterDB& db = component();
    EXPECT_EQ(0u, db.setDefault(db.getComponentIndex(PDB::UniqId(U)), 255));
    for (uint32 o = kFirstInternal; o <= kLastInternal; ++o) {
        EXPECT_EQ(0u, db.setDefault(db.getComponentIndex(PDB::UniqId(U + o)), 255)) << o;
    }
    forget();
}

// Both ends are included: targets(19, 22, "Level") gives four pairs.
std::vector<std::pair<uint32, std::string>> targets(uint32 first, uint32 last, char const* address) {
    std::vector<std::pair<uint32, std::string>> out;
    for (uint32 o = first; o <= last; ++o) {
        out.emplace_back(o, address);
    }
    return out;
}

void applicationType(char const* type) {
    preset_test::setApplicationType(type);
}

uint32 addressIndex(uint32 uid, char const* address) {
    return component().getAddressIndex(PDB::UniqId(uid), address);
}

HVariant read(uint32 uid, char const* address, uint32 x, uint32 y) {
    HVariant out;
    (void)component().getVariant(out, component().getAddressId(PDB::UniqId(uid), address), x, y, nullptr, 0);
    return out;
}

// Hands back the database's result unchanged, so a caller can tell a clamped write from a plain
// one.
uint32 write(uint32 uid, char const* address, uint32 x, uint32 y, HVariant const& value) {
    PDB::IParameterDB& db = component();
    return db.setVariant(db.getAddressId(PDB::UniqId(uid), address), x, y, value, 255);
}

HVariant u32(uint32 v) {
    return HVariant(v);
}

HVariant s32(int32 v) {
    return HVariant(v);
}

// The length comes from strlen, so t must not be null.
HVariant text(char const* t) {
    HVariant out;
    (void)out.setString(t, static_cast<unsigned int>(std::strlen(t)));
    return out;
}

uint32 writeU(uint32 uid, char const* address, uint32 x, uint32 y, uint32 value) {
    return write(uid, address, x, y, u32(value));
}

uint32 writeS(uint32 uid, char const* address, uint32 x, uint32 y, int32 value) {
    return write(uid, address, x, y, s32(value));
}

uint32 writeText(uint32 uid, char const* address, uint32 x, uint32 y, char const* t) {
    return write(uid, address, x, y, text(t));
}

} // namespace velum_test
