// Shared set-up of the snapshot tests: the shipped "Setup", "SnapshotInfo" and set info types, a
// "Component" database and its fade copy "ComponentFT" with components 9 and 8 of a small type
// whose "Gain" fades, the fade engine's test clock, the application's expressions, the product
// and its application type, the threads "VelumOscServer" and "Sync", and scratch folders.
#ifndef PRMSET_SNAPSHOTFIXTURE_H
#define PRMSET_SNAPSHOTFIXTURE_H

#include "common_BasaltExpression.h"
#include "fadetime_testclock.h"
#include "hlib_TestHooks.h"
#include "info_BasaltProductInfo.h"
#include "pdb_ComponentInfoParserJSON.h"
#include "pdb_ComponentInfoRepository.h"
#include "pdb_Mutex.h"
#include "pdb_ParameterDBCollection.h"
#include "prmset_ParameterSetFixture.h"
#include "tms_SystemInfo.h"
#include "tms_TestThread.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace prmset_test {

// These numbers index PDB::gPDBCollection. Creation, the accessors below and the teardown must use
// the same ones, and each database needs its own.
constexpr unsigned kSetupDB = 2;
constexpr unsigned kSnapshotInfoDB = 7;
constexpr unsigned kOriginalDB = 10;
constexpr unsigned kShadowDB = 11;
constexpr unsigned kComp9 = 9;
constexpr unsigned kComp8 = 8;

// Time for the fade engine moves only when a test assigns this variable. Being inline, it is one
// object for all translation units, so fadeClock and the tests read and write the same value.
inline uint32 gFadeNow = 1000;
inline uint32 fadeClock() { return gFadeNow; }

// The type that setGain, gain and element rely on: they address "Gain" by name, and SetUp adds
// components by the name "PsFadeMix". Test values have to stay within -1000 to 1000.
inline const char* fadeMixJson() {
    return R"({"component": {"name": "PsFadeMix", "majorVer": 1, "minX": 1, "minY": 1, "maxX": 1, "maxY": 1,
  "parameters": [
    {"strAddress": "Gain", "type": "SINT32", "patternX": "4", "patternY": "1", "min": "-1000", "max": "1000",
     "def": "0", "step": "1", "attr": {"recallable": 1, "nonvolatile": 1, "syncable": 1, "fading": 1}}
  ]}})";
}

inline std::string descriptor(const char* name) {
    return slurp(std::string(VELUM_DESCRIPTOR_SRC_DIR) + "/" + name);
}

// Flattens a scene message into one line so that a test can compare whole messages as strings, for
// example "VelumScene Recall Start 5 PROC:Component/5/ 1.00 17". An argument of another type than
// expected becomes "?" and fails the comparison instead of being converted.
inline std::string describeScene(const TMS::AbstractMessage& m) {
    auto text = [&](const char* k) {
        const HVariant& v = m.data(k);
        return v.getType() == HVariant::STR ? v.toStdString() : std::string("?");
    };
    // The two numbers differ in type: ComponentId has to be unsigned and Factor signed, or "?" is
    // printed.
    const HVariant& id = m.data("ComponentId");
    const HVariant& f = m.data("Factor");
    return text("CommandName") + " " + text("Operation") + " " + text("Status") + " " +
           (id.getType() == HVariant::UINT ? std::to_string(id.toUInt32()) : "?") + " " + text("Category") + " " +
           text("Index") + " " + (f.getType() == HVariant::SINT ? std::to_string(f.toInt32()) : "?");
}

// Builds the whole environment anew for each test and takes it down again. A derived fixture calls
// this SetUp before its own steps, because the databases, threads and folder paths exist only
// afterwards, and this TearDown after its own.
class SnapshotFixture : public tms_test::ThreadFixture {
protected:
    void SetUp() override {
        ThreadFixture::SetUp();
        hlib_test::resetHooks();
        setApplication("");
        PDB::ComponentInfoRepository& repo = PDB::getComponentInfoRepository();
        // The types are registered before the addComponent calls below, which refer to them by
        // name. The results are dropped here; the assertions on those later calls check the
        // outcome.
        for (const char* file : {"SnapshotInfo_1.json", "Setup_1.json", "ParamSetInfo_1.json"}) {
            (void)repo.addComponentInfo(PDB::parseComponentInfoJSON(descriptor(file).c_str()));
        }
        (void)repo.addComponentInfo(PDB::parseComponentInfoJSON(fadeMixJson()));
        // The two info databases share one lock, while the component database and its fade copy
        // each have their own.
        ASSERT_EQ(PDB::createPDB(kSetupDB, "Setup", &m_infoLock, 0), 0u);
        ASSERT_EQ(PDB::createPDB(kSnapshotInfoDB, "SnapshotInfo", &m_infoLock, 0), 0u);
        ASSERT_EQ(PDB::createPDB(kOriginalDB, "Component", &m_sharedLock, 0), 0u);
        ASSERT_EQ(PDB::createPDB(kShadowDB, "ComponentFT", &m_fadeLock, 0), 0u);
        ASSERT_EQ(setup().addComponent(PDB::UniqId(0), "Setup", 1, 0, 0, 0), 0u);
        ASSERT_EQ(PDB::gPDBCollection[kSnapshotInfoDB].addComponent(PDB::UniqId(0), "SnapshotInfo", 1, 0, 0, 0), 0u);
        // Both databases get the same component ids, so that one id and address can be read in the
        // original and in the fade copy and compared.
        for (unsigned db : {kOriginalDB, kShadowDB}) {
            for (unsigned uid : {kComp9, kComp8}) {
                ASSERT_EQ(PDB::gPDBCollection[db].addComponent(PDB::UniqId(uid), "PsFadeMix", 1, 0, 0, 0), 0u);
            }
        }
        ASSERT_EQ(product().setProductType(BASALT::PRODUCT_KRVA, false), 0u);
        ASSERT_EQ(product().setVersion(BASALT::BasaltVersionInfo::VERSION_MAIN, "V1.02"), 0u);
        (void)BASALT::initializeExpressionCollection();
        // The time goes back to 1000 before the clock is hooked up, since an earlier test may have
        // left it far ahead. Tests count elapsed time from this value.
        gFadeNow = 1000;
        fadetime_detail::clock.store(fadeClock);
        init(m_osc, "VelumOscServer");
        init(m_sync, "Sync");
        m_sets = m_dir.path() + "/ParameterSet";
        m_snaps = m_dir.path() + "/Snapshot";
        std::filesystem::create_directories(m_sets);
        std::filesystem::create_directories(m_snaps);
    }
    void TearDown() override {
        (void)m_osc.release();
        (void)m_sync.release();
        // Takes the test clock out again once the threads are released, so the hook does not
        // outlast the test.
        fadetime_detail::clock.store(nullptr);
        // Destroys the databases in the reverse order of their creation, while the lock members
        // handed to createPDB still exist.
        for (unsigned db : {kShadowDB, kOriginalDB, kSnapshotInfoDB, kSetupDB}) (void)PDB::destroyPDB(db);
        (void)PDB::gPDBCollection.clear();
        // The product info is a singleton and outlives the fixture, so a type set by one test
        // would otherwise carry over to the next. The scratch folder still exists here, because
        // members are destroyed only after TearDown.
        setApplication("");
        ThreadFixture::TearDown();
    }

    static BASALT::BasaltProductInfo& product() { return BASALT::BasaltProductInfo::getInstance(); }
    static PDB::IParameterDB& setup() { return PDB::gPDBCollection[kSetupDB]; }
    static PDB::IParameterDB& original() { return PDB::gPDBCollection[kOriginalDB]; }
    static PDB::IParameterDB& shadow() { return PDB::gPDBCollection[kShadowDB]; }

    // A failed ASSERT leaves only this helper, not the calling test, which runs on with the
    // failure recorded.
    static void setGain(PDB::IParameterDB& db, unsigned uid, unsigned x, int value) {
        ASSERT_FALSE(HLIB_FAILED(db.setSInt32(db.getAddressId(PDB::UniqId(uid), "Gain"), x, 0, value, 255)));
    }
    static int gain(const PDB::IParameterDB& db, unsigned uid, unsigned x) {
        return db.getSInt32(db.getAddressId(PDB::UniqId(uid), "Gain"), x, 0, nullptr, 0, nullptr);
    }
    // Contents list with a single element: one x position of one component's "Gain", looked up in
    // the original database. It uses EXPECT because ASSERT cannot be used in a function that
    // returns a value.
    static PDB::SnapshotContentsList element(unsigned uid, unsigned x) {
        PDB::SnapshotContentsList list;
        EXPECT_EQ(list.addParameter(original(), PDB::UniqId(uid), "Gain", x, 0), 0u);
        return list;
    }
    // Info values at UniqId 0.
    static void setInfo(PDB::IParameterDB& info, const char* address, const HVariant& value, unsigned x = 0) {
        ASSERT_FALSE(HLIB_FAILED(info.setVariant(info.getAddressId(PDB::UniqId(0), address), x, 0, value, 255)))
            << address;
    }
    // The result of the read is dropped, so a failed read shows only in the value the caller
    // compares.
    static HVariant info(const PDB::IParameterDB& db, const char* address, unsigned x = 0) {
        HVariant v;
        (void)db.getVariant(v, db.getAddressId(PDB::UniqId(0), address), x, 0, nullptr, 0);
        return v;
    }

    void setApplication(const std::string& type) {
        {
            // The inner block closes the stream, which flushes the file before the product info
            // reads it below.
            std::ofstream f(m_dir.path() + "/SystemSetting.ini", std::ios::trunc);
            f << "[ProductInfo]\nApplicationType=" << type << "\n";
        }
        // The singleton is set up again and again during a run. When initialize does not answer 0,
        // load has to read the same folder, so the newly written type is picked up either way.
        if (product().initialize(m_dir.path().c_str()) != 0u) {
            ASSERT_EQ(product().load(m_dir.path().c_str()), 0u);
        }
    }
    // Gives the "Sync" thread a system info whose "EditorState" is the given value. The parameter
    // table is added before setParam, which finds the parameter by name.
    void setEditorState(uint32 state) {
        TMS::TMSMutex mutex("TestInfo");
        TMS::SystemInfo sysInfo;
        ASSERT_EQ(sysInfo.initialize(mutex), 0u);
        ASSERT_EQ(sysInfo.addParams(BASALT::gSysInfoNodeTable, 23), 0u);
        ASSERT_EQ(sysInfo.setParam("EditorState", 0, HVariant(state)), 0u);
        ASSERT_EQ(m_sync.setSystemInfo(sysInfo), 0u);
    }
    // The messages a thread received once at least `expected` have come.
    static std::vector<TMS::AbstractMessage> got(tms_test::TestThread& t, size_t expected) {
        // A timeout is recorded but does not stop the helper, so the caller still gets what came
        // and can show the difference. Messages beyond the expected number are returned too if
        // they have arrived by then.
        EXPECT_TRUE(tms_test::eventually([&] { return t.received().size() >= expected; }));
        std::vector<TMS::AbstractMessage> out = t.received();
        // Cleared after the copy, so the next call counts from zero again.
        t.clearReceived();
        return out;
    }

    // The databases are given the addresses of these locks, so the locks must exist until TearDown
    // has destroyed the databases.
    PDB::ReadWriteMutex m_infoLock;
    PDB::ReadWriteMutex m_sharedLock;
    PDB::ReadWriteMutex m_fadeLock;
    ScratchDir m_dir;
    std::string m_sets;
    std::string m_snaps;
    tms_test::TestThread m_osc{1};
    tms_test::TestThread m_sync{20};
};

}  // namespace prmset_test

#endif  // PRMSET_SNAPSHOTFIXTURE_H
