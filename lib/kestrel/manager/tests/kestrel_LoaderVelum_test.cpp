// The shipped object-audio library through the loader into a live "Component" database.
#include "kestrel_AudioComponentDLLRepository.h"

#include "hlib_TestHooks.h"
#include "pdb_ComponentInfoRepository.h"
#include "pdb_Mutex.h"
#include "pdb_ParameterDBCollection.h"

#include <gtest/gtest.h>

#include <stdlib.h>

#include <filesystem>
#include <string>
#include <vector>

using namespace KESTREL;

namespace {

namespace fs = std::filesystem;

// Gives each test a folder holding just this library, and a fresh database 10 whose components
// come from it.
class VelumThroughLoader : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp() replaces the X characters in place, so this has to be a writable array and not
        // a pointer to a literal.
        char tmpl[] = "/tmp/kestrel_velum.XXXXXX";
        ASSERT_NE(nullptr, mkdtemp(tmpl));
        m_dir = tmpl;
        // The file name matters: without "lib" and ".so" it is the key "Velum_1" that getHandles()
        // is asked for later.
        fs::copy_file(VELUM_1_MODULE_PATH, m_dir + "/libVelum_1.so");
        (void)PDB::getComponentInfoRepository().clear();
        // Cleared just before loading, so the log lines compared in the test start with the
        // loader's own.
        hlib_test::resetHooks();
        ASSERT_EQ(0u, AudioComponentDLLRepository::singleton().initialize((m_dir + "/").c_str()));
        ASSERT_EQ(0u, PDB::createPDB(10, "Component", &m_lock, 0));
    }
    void TearDown() override {
        (void)PDB::destroyPDB(10);
        (void)AudioComponentDLLRepository::singleton().finalize();
        (void)PDB::getComponentInfoRepository().clear();
        // With an error code, remove_all() reports a failed removal there and does not throw out
        // of the teardown.
        std::error_code ec;
        fs::remove_all(m_dir, ec);
    }
    static PDB::IParameterDB& db() { return PDB::gPDBCollection[10]; }

    std::string m_dir;
    // The database is created with a pointer to this lock. TearDown() destroys the database before
    // the fixture's members go, so the lock outlives it.
    PDB::ReadWriteMutex m_lock;
};

} // namespace

TEST_F(VelumThroughLoader, DefaultsAndClampingFromTheLibrary) {
    std::vector<std::string> lines;
    for (hlib_test::LogLine const& l : hlib_test::logLines())
        if (l.file == "lib/kestrel/manager/kestrel_AudioComponentDLLRepository")
            lines.push_back(l.message);
    // Two entry points are missing from the library. Each is logged as an error, yet the component
    // is still found, and the handles for those two stay null.
    std::string const head = "[E] AudioComponentDLLRepository::initialize - GetDLLFunction ";
    EXPECT_EQ((std::vector<std::string>{
                  head + "\"createCalcCoefFunction\" failed. (libVelum_1.so)\n",
                  head + "\"createAudioProcessFunction\" failed. (libVelum_1.so)\n",
                  "[i] AudioComponentDLLRepository::initialize - KESTREL Component[Velum ver:1] found.\n"}),
              lines);
    AudioComponentDLLHandles const& h = AudioComponentDLLRepository::singleton().getHandles("Velum_1");
    EXPECT_NE(nullptr, h.createParamInfoFunction);
    EXPECT_NE(nullptr, h.createLogicControlFunction);
    EXPECT_NE(nullptr, h.createSignalFlowFunction);
    EXPECT_EQ(nullptr, h.createCalcCoefFunction);
    EXPECT_EQ(nullptr, h.createAudioProcessFunction);

    ASSERT_EQ(0u, db().addComponent(PDB::UniqId(1), "Velum", 1, 128, 64, 0));
    uint32 const c = db().getComponentIndex(PDB::UniqId(1));
    // All bits set is the index for "not found"; going on with it would make the later reads
    // meaningless.
    ASSERT_NE(0xFFFFFFFFu, c);
    EXPECT_EQ(224u, db().addressNum(c));
    auto address = [](char const* name) { return db().getAddressIndex(PDB::UniqId(1), name); };
    auto text = [c](uint32 a, uint32 x, uint32 y) {
        HVariant v;
        (void)db().getVariant(v, c, a, x, y, nullptr, 0);
        return v.toStdString();
    };

    uint32 const name = address("OBA/Label/Name");
    // Labels count from 1 with three digits while x counts from 0, so x = 63 gives "Obj 064" and
    // the last of 128 gives "Obj 128".
    EXPECT_EQ("Obj 001", text(name, 0, 0));
    EXPECT_EQ("Obj 064", text(name, 63, 0));
    EXPECT_EQ("Obj 128", text(name, 127, 0));
    EXPECT_EQ(-2000, db().getSInt32(c, address("OBA/Space/Position@xy@x"), 0, 15, nullptr, 0, nullptr));
    uint32 const freq = address("SpeakerOut/PEQ1/Freq");
    for (uint32 x : {0u, 31u, 63u})
        EXPECT_EQ(10000u, db().getUInt32(c, freq, x, 4, nullptr, 0, nullptr)) << x;
    EXPECT_EQ("19", text(address("Backend/Version"), 3, 0));
    EXPECT_EQ("128/64/16", text(address("Initialization/AvailableComponentName"), 2, 0));

    // Rows the library has no procedure for keep the descriptor's default.
    for (uint32 a = 0; a < db().addressNum(c); ++a) {
        // Both fader rows are compared with their own descriptor, so no default value is written
        // down here.
        PDB::ParameterInfo const& info = db().paramInfo(c, a);
        if (info.name() != "OBA/Object/Fader/Level" && info.name() != "AuxOut/Fader/Level")
            continue;
        HVariant v;
        ASSERT_EQ(0u, db().getVariant(v, c, a, 0, 0, nullptr, 0));
        EXPECT_TRUE(v.equal(info.defaultValue())) << info.name();
    }

    // The write path clamps to the descriptor's range through the component's strategy.
    uint32 const level = address("OBA/Object/Fader/Level");
    // 2000 is above the maximum, so 1000 is stored and the result 0x20 tells of the clamp. -500 is
    // in range, is stored unchanged and answers 0.
    EXPECT_EQ(0x20u, db().setSInt32(c, level, 5, 0, 2000, 255));
    EXPECT_EQ(1000, db().getSInt32(c, level, 5, 0, nullptr, 0, nullptr));
    EXPECT_EQ(0u, db().setSInt32(c, level, 5, 0, -500, 255));
    EXPECT_EQ(-500, db().getSInt32(c, level, 5, 0, nullptr, 0, nullptr));
}
