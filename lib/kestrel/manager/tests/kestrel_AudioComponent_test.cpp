// The audio component with the real component library and with the probe library: binding,
// database component, port tables, arrays, meters, logic node and accessors; failures undone.
#include "kestrel_AudioComponent.h"

#include "hlib_TestHooks.h"
#include "kestrel_AudioComponentDLLRepository.h"
#include "kestrel_Config.h"
#include "kestrel_SignalFlowFunctionBase.h"
#include "logic_LogicComponentCollection.h"
#include "pdb_ComponentInfoParserJSON.h"
#include "pdb_ComponentInfoRepository.h"
#include "pdb_Mutex.h"
#include "pdb_ParameterDBCollection.h"
#include "tms_TestThread.h"

#include <dlfcn.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <string>
#include <vector>

using namespace KESTREL;

namespace {

// Result expected where a call fails without a more specific code. Comparisons against it are
// exact, so a refusal such as 0x80000004 from resize counts as a different outcome.
constexpr uint32 kFail = 0x80000000u;
// Matched against the file recorded with each debug break, so a test counts the breaks raised by
// the component's own source and leaves out those raised elsewhere during the same call.
const char kSource[] = "lib/kestrel/manager/kestrel_AudioComponent";

// Rebuilds the string from its C string, which cuts it at the first NUL. A name padded with NULs
// to a fixed width then compares equal to the plain literal.
std::string field16(const std::string& s) { return std::string(s.c_str()); }

// One-based labels for zero-based ports: numbered(3) gives "1", "2", "3", so index p holds p + 1
// and the label "128" belongs to port 127.
std::vector<std::string> numbered(uint32 n) {
    std::vector<std::string> out;
    for (uint32 i = 1; i <= n; ++i) out.push_back(std::to_string(i));
    return out;
}

// The framework as DeviceControl sets it up: the two component databases, the logic graph, and
// the loader over a temporary folder holding copies of the chosen libraries.
class AudioComponentTest : public ::testing::Test {
protected:
    // A fatal failure here skips the test body but still runs TearDown, which therefore has to
    // cope with a partly built setup and an empty m_dir.
    void SetUp() override {
        hlib_test::resetHooks();
        (void)PDB::getComponentInfoRepository().clear();
        ASSERT_EQ(PDB::createPDB(kComponentPDBInstance, "Component", &m_lock, 0), 0u);
        ASSERT_EQ(PDB::createPDB(kComponentFTPDBInstance, "ComponentFT", &m_lockFT, 0), 0u);
        ASSERT_EQ(LogicCtrl::LogicComponentCollection::singleton().initialize(), 0u);
        // mkdtemp writes the generated name over the X characters, so the template has to be a
        // writable array and not a pointer to a literal.
        char tmpl[] = "/tmp/kestrel_component.XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        m_dir = tmpl;
    }
    // Runs after the test body has returned, so components local to the test are already destroyed
    // when the loader, the logic graph and the databases they used are taken down.
    void TearDown() override {
        (void)AudioComponentDLLRepository::singleton().finalize();
        (void)LogicCtrl::LogicComponentCollection::singleton().finalize();
        for (uint32 id : {kComponentPDBInstance, kComponentFTPDBInstance}) (void)PDB::destroyPDB(id);
        (void)PDB::gPDBCollection.clear();
        (void)PDB::getComponentInfoRepository().clear();
        // The error_code overload keeps a failed removal, or an m_dir that was never set, from
        // throwing out of the teardown.
        std::error_code ec;
        std::filesystem::remove_all(m_dir, ec);
    }
    // Copies the libraries in and loads the folder.
    void load(const std::vector<std::string>& libraries) {
        for (const std::string& path : libraries) {
            std::filesystem::path p(path);
            // The file name is kept. copy_file throws when the target exists, so one load must not
            // be given two libraries with the same file name.
            std::filesystem::copy_file(p, m_dir + "/" + p.filename().string());
        }
        // The folder is passed with its trailing slash. An empty list still initialises the
        // loader, over an empty folder. A fatal failure here leaves this helper only; the calling
        // test carries on.
        ASSERT_EQ(AudioComponentDLLRepository::singleton().initialize((m_dir + "/").c_str()), 0u);
    }
    // The index 0xFFFFFFFF is the database's answer for an id it does not hold.
    static bool holds(uint32 instance, uint32 uniqID) {
        return PDB::gPDBCollection[instance].getComponentIndex(PDB::UniqId(uniqID)) != 0xFFFFFFFFu;
    }
    // Another node under the id is refused exactly when the instance's node is registered.
    static bool logicNodeRegistered(uint32 id) {
        // The probe is a local object offered to the graph by address, so it must be out of the
        // graph again before this function returns.
        LogicCtrl::AbstractLogicComponent probe;
        EXPECT_EQ(probe.initialize(id, {}, {}, 0), 0u);
        uint32 r = LogicCtrl::LogicComponentCollection::singleton().addComponent(&probe);
        // An accepted probe is taken back at once, so asking leaves the graph as it was and the id
        // free for a later initialize.
        if (r == 0) (void)LogicCtrl::LogicComponentCollection::singleton().removeComponent(&probe, true);
        // Just this one code counts as "id taken". Any other refusal, such as one from a graph
        // that is not running, reads as not registered.
        return r == 0x80100000u;
    }

    std::string m_dir;
    // Each database is given the address of its own lock. As fixture members the locks outlive
    // TearDown, where the databases are destroyed.
    PDB::ReadWriteMutex m_lock;
    PDB::ReadWriteMutex m_lockFT;
};

}  // namespace

// Takes one instance through its whole life: bound at 128 by 64, resized to 64 by 32, then
// finalised, with both databases and the logic graph checked along the way.
TEST_F(AudioComponentTest, RealLibrary) {
    load({VELUM_1_MODULE_PATH});
    AudioComponent c;
    ASSERT_EQ(c.initialize("Velum", 1, 1, 128, 64), 0u);
    EXPECT_FALSE(c.isNull());
    EXPECT_EQ(c.uniqID, 1u);
    EXPECT_EQ(c.name, "Velum");
    EXPECT_NE(c.paramInfoFunction, nullptr);
    // This library supplies no coefficient or audio function. The pointers stay null without
    // failing initialize, and the matching coefficient accessor is expected to be null further
    // down.
    EXPECT_EQ(c.calcCoefFunction, nullptr);
    EXPECT_EQ(c.audioProcessFunction, nullptr);
    EXPECT_NE(c.logicControlFunction, nullptr);
    EXPECT_NE(c.signalFlowFunction, nullptr);
    EXPECT_TRUE(holds(kComponentPDBInstance, 1));
    EXPECT_TRUE(holds(kComponentFTPDBInstance, 1));

    EXPECT_EQ(c.numInPort, 128u);
    EXPECT_EQ(c.numOutPort, 64u);
    EXPECT_EQ(c.fixedInPortNames, numbered(128));
    EXPECT_EQ(c.inPortIDStrings, numbered(128));
    EXPECT_EQ(c.fixedOutPortNames, numbered(64));
    EXPECT_EQ(c.outPortIDStrings, numbered(64));
    for (uint32 p = 0; p < 128; ++p) {
        // Starting from 9 shows that the refused call still writes its outputs: a sum of 0 means
        // the address and both indices were cleared.
        uint32 a = 9, x = 9, y = 9;
        EXPECT_EQ(c.getUserInPortNameParamAddress(p, a, x, y), kFail);
        EXPECT_EQ(a + x + y, 0u);
    }
    // Look-ups answer a zero-based port, and a miss answers the port count. With 64 outputs "64"
    // is port 63, while "65" gives 64, one past the last valid port.
    EXPECT_EQ(c.getInPortNoByName("128"), 127u);
    EXPECT_EQ(c.getOutPortNoByIDString("64"), 63u);
    EXPECT_EQ(c.getOutPortNoByIDString("65"), 64u);

    EXPECT_TRUE(c.coefArrayInfos.empty());
    EXPECT_EQ(c.coefArrays.arrayIDNum(), 0u);
    const std::vector<std::string> meters = {"In", "OBAOut", "SwfrOut", "AUXOut"};
    EXPECT_EQ(c.meterPool.rawMeterArrays().arrayIDNum(), 4u);
    // Each meter has three arrays, selected by the second argument, and all twelve combinations
    // must have the same element type.
    for (uint32 m = 0; m < 4; ++m) {
        EXPECT_EQ(field16(c.meterPool.meterName(m)), meters[m]);
        for (uint32 which = 0; which < 3; ++which) EXPECT_EQ(c.meterPool.meterType(m, which), PARRAY::kTypeUINT8);
    }
    EXPECT_EQ(c.calcCoefManagerAccessor, nullptr);
    EXPECT_NE(c.logicManagerAccessor, nullptr);
    EXPECT_NE(c.signalFlowManagerAccessor, nullptr);

    // The logic node under the component's id, without ports.
    EXPECT_EQ(c.logicComponent.uniqID(), 1u);
    EXPECT_EQ(c.logicComponent.logicInputPortNum(), 0u);
    EXPECT_EQ(c.logicComponent.logicOutputPortNum(), 0u);
    EXPECT_TRUE(logicNodeRegistered(1));

    // The upstream query has one level per input port, hence 128 entries; the downstream query has
    // one per output port, hence 64.
    std::vector<int16> up = c.getSimulatedUpstreamPortLevels(0, false);
    EXPECT_EQ(up, std::vector<int16>(128, AudioComponent::SignalLevel_MinusInf));
    EXPECT_EQ(c.getSimulatedDownstreamPortLevels(0, true), std::vector<int16>(64, AudioComponent::SignalLevel_MinusInf));
    // When no unique path exists the port is set to the port count of the side searched, first 128
    // and then 64, so it must not be used as an index without checking the result.
    uint32 port = 0;
    EXPECT_FALSE(c.existUniqueUpstreamPortSignalCanFlow(0, port));
    EXPECT_EQ(port, 128u);
    EXPECT_FALSE(c.existUniqueDownstreamPortSignalCanFlow(0, port));
    EXPECT_EQ(port, 64u);

    // The answer depends on the DSP name and on the rate: a suffix after the name brings it down
    // to 1, and 48000 in place of 96000 brings it to 0.
    EXPECT_EQ(c.getResourceUsage("KRVb CPU", 96000, 32, "step"), 683999u);
    EXPECT_EQ(c.getResourceUsage("KRVb CPU:Special", 96000, 32, "step"), 1u);
    EXPECT_EQ(c.getResourceUsage("KRVb CPU", 48000, 32, "step"), 0u);
    // A resize keeps the instance bound: the logic node must still be registered under the same id
    // afterwards.
    ASSERT_EQ(c.resize(64, 32, true), 0u);
    EXPECT_EQ(c.numInPort, 64u);
    EXPECT_EQ(c.getResourceUsage("Other DSP", 96000, 32, "step"), 659999u);
    EXPECT_TRUE(logicNodeRegistered(1));

    // Finalising reverses the binding: the component leaves both databases, the function pointers
    // become null and the id returns to its unset value 0xFFFFFFFF.
    EXPECT_EQ(c.finalize(), 0u);
    EXPECT_FALSE(holds(kComponentPDBInstance, 1));
    EXPECT_FALSE(holds(kComponentFTPDBInstance, 1));
    EXPECT_EQ(c.paramInfoFunction, nullptr);
    EXPECT_EQ(c.logicControlFunction, nullptr);
    EXPECT_EQ(c.signalFlowFunction, nullptr);
    EXPECT_EQ(c.uniqID, 0xFFFFFFFFu);
    EXPECT_FALSE(logicNodeRegistered(1));
}

TEST_F(AudioComponentTest, FailuresAreUndone) {
    load({VELUM_1_MODULE_PATH});
    PDB::IParameterDB& db = PDB::gPDBCollection[kComponentPDBInstance];
    PDB::IParameterDB& dbFT = PDB::gPDBCollection[kComponentFTPDBInstance];

    // Another owner's component under the same id stays where it is.
    ASSERT_EQ(db.addComponent(PDB::UniqId(7), "Velum", 1, 32, 16, 0), 0u);
    // The id is occupied in both databases directly, without an AudioComponent, so the initialize
    // that follows collides with entries it did not create.
    ASSERT_EQ(dbFT.addComponent(PDB::UniqId(7), "Velum", 1, 32, 16, 0), 0u);
    {
        // The inner scope makes the destructor run before the databases are checked, so neither
        // the failed initialize nor the destruction may remove the other owner's entries.
        AudioComponent c;
        EXPECT_EQ(c.initialize("Velum", 1, 7, 32, 16), kFail);
        EXPECT_EQ(c.uniqID, 0xFFFFFFFFu);
        EXPECT_EQ(c.paramInfoFunction, nullptr);
        EXPECT_FALSE(logicNodeRegistered(7));
    }
    EXPECT_TRUE(holds(kComponentPDBInstance, 7));
    EXPECT_TRUE(holds(kComponentFTPDBInstance, 7));

    AudioComponent c;
    ASSERT_EQ(c.initialize("Velum", 1, 2, 128, 64), 0u);
    // A size the type does not take: nothing changes.
    EXPECT_EQ(c.resize(129, 64, true), 0x80000004u);
    EXPECT_EQ(c.numX, 128u);
    EXPECT_EQ(c.numInPort, 128u);
    // The database is asked as well as the instance, because a resize changes both and a refused
    // size must reach neither.
    EXPECT_EQ(db.componentInfo(db.getComponentIndex(PDB::UniqId(2))).numX(), 128u);
    EXPECT_TRUE(logicNodeRegistered(2));
    // In DSP use the instance cannot follow, though the database has taken the size.
    c.inUseByDSPThread = true;
    // The database is resized before the instance. With the instance blocked the two disagree, 64
    // against 128, until a later resize succeeds.
    EXPECT_EQ(c.resize(64, 32, true), kFail);
    EXPECT_EQ(db.componentInfo(db.getComponentIndex(PDB::UniqId(2))).numX(), 64u);
    EXPECT_EQ(c.numX, 128u);
    EXPECT_EQ(c.numInPort, 128u);
    // Finalising is refused for the same reason, and the component has to stay in the database
    // while the instance is still in use.
    EXPECT_EQ(c.finalize(), kFail);
    EXPECT_TRUE(holds(kComponentPDBInstance, 2));
    c.inUseByDSPThread = false;
    // Repeating the same call brings the instance into line. It works although the database
    // already holds 64, so a size equal to the stored one must be accepted.
    EXPECT_EQ(c.resize(64, 32, true), 0u);
    EXPECT_EQ(c.numInPort, 64u);
    EXPECT_EQ(c.finalize(), 0u);
    EXPECT_FALSE(holds(kComponentPDBInstance, 2));

    // Without the logic graph the node cannot be registered: the instance is left empty and its
    // own database component removed.
    ASSERT_EQ(LogicCtrl::LogicComponentCollection::singleton().finalize(), 0u);
    // Clears the breaks recorded so far, so the count below covers this one initialize.
    hlib_test::resetHooks();
    // The instance was finalised above and is used again here, so finalize has to leave it ready
    // for another initialize.
    EXPECT_EQ(c.initialize("Velum", 1, 3, 32, 16), kFail);
    EXPECT_FALSE(holds(kComponentPDBInstance, 3));
    EXPECT_FALSE(holds(kComponentFTPDBInstance, 3));
    EXPECT_EQ(c.logicControlFunction, nullptr);
    size_t breaks = 0;
    for (const auto& b : hlib_test::debugBreaks()) breaks += b.file == kSource;
    // One failure gives one report from this source; a second would mean that the undoing steps
    // report errors of their own.
    EXPECT_EQ(breaks, 1u);

    // Destruction finalises.
    ASSERT_EQ(LogicCtrl::LogicComponentCollection::singleton().initialize(), 0u);
    {
        // No finalize is called on this one. Leaving the scope has to clear the database entry and
        // the logic node.
        AudioComponent scoped;
        ASSERT_EQ(scoped.initialize("Velum", 1, 4, 32, 16), 0u);
        EXPECT_TRUE(holds(kComponentPDBInstance, 4));
    }
    EXPECT_FALSE(holds(kComponentPDBInstance, 4));
    EXPECT_FALSE(logicNodeRegistered(4));
}

// A type may be known to the database without any library behind it. The instance then binds with
// null functions, empty tables and no logic node, and this counts as success.
TEST_F(AudioComponentTest, TypeWithoutLibrary) {
    load({});
    const char* json = R"({"component": {"name": "Plain", "majorVer": 1, "minX": 1, "maxX": 4, "minY": 1,
      "maxY": 1, "parameters": [{"strAddress": "Level", "type": "UINT32", "min": "0", "max": "10"}]}})";
    // The type has to be in the repository before initialize, which is refused for unknown types.
    // The size 2 by 1 used below lies within the limits given here, X from 1 to 4 and Y exactly 1.
    ASSERT_EQ(PDB::getComponentInfoRepository().addComponentInfo(PDB::parseComponentInfoJSON(json)), 0u);
    AudioComponent c;
    ASSERT_EQ(c.initialize("Plain", 1, 5, 2, 1), 0u);
    EXPECT_TRUE(holds(kComponentPDBInstance, 5));
    EXPECT_EQ(c.paramInfoFunction, nullptr);
    EXPECT_EQ(c.signalFlowFunction, nullptr);
    EXPECT_EQ(c.numInPort, 0u);
    EXPECT_EQ(c.numOutPort, 0u);
    EXPECT_EQ(c.coefArrays.arrayIDNum(), 0u);
    EXPECT_EQ(c.meterPool.rawMeterArrays().arrayIDNum(), 0u);
    EXPECT_EQ(c.signalFlowManagerAccessor, nullptr);
    EXPECT_FALSE(logicNodeRegistered(5));
    // Without a signal-flow function there is one default level per port, and with no ports that
    // is an empty vector.
    EXPECT_TRUE(c.getSimulatedUpstreamPortLevels(0, false).empty());
    EXPECT_EQ(c.getResourceUsage("KRVb CPU", 96000, 32, "step"), 0u);
    // An unknown type is refused by the database.
    AudioComponent unknown;
    EXPECT_EQ(unknown.initialize("Nothing", 1, 6, 1, 1), kFail);
    EXPECT_FALSE(holds(kComponentPDBInstance, 6));
}

namespace {

// A signal-flow function whose port statuses the test sets.
class ScriptedFlow : public SignalFlowFunctionBase {
public:
    // Copied over the caller's status records from port 0 on. Records beyond the end of this list
    // keep what the caller put there.
    std::vector<uint32> statuses;
    uint32 result = 0;
    // Flags in call order, one per query, which also gives the number of calls. Mutable because
    // the interface's query methods are const.
    mutable std::vector<uint32> flags;
    // The default matches no address used in the tests, so no parameter concerns port status until
    // a test sets one.
    uint32 portStatusAddress = 0xFFFFFFFFu;

    const IComponentInfo* getComponentInfo() const override { return nullptr; }
    bool isParamForPortStatus(uint32 address) const override { return address == portStatusAddress; }
    // Both directions share one script and ignore the port asked about, so a single table row can
    // state the expectation for upstream and downstream alike.
    uint32 getSimulatedUpstreamPortStatus(uint32, uint32 flag, PortStatus* status, uint32 count) const override {
        return fill(flag, status, count);
    }
    uint32 getSimulatedDownstreamPortStatus(uint32, uint32 flag, PortStatus* status, uint32 count) const override {
        return fill(flag, status, count);
    }

private:
    // Statuses are written even when result is a failure, so a caller that used them in spite of
    // the result would be noticed.
    uint32 fill(uint32 flag, PortStatus* status, uint32 count) const {
        flags.push_back(flag);
        for (uint32 i = 0; i < count && i < statuses.size(); ++i) status[i] = statuses[i];
        return result;
    }
};

// A hand-built instance: its tables and signal-flow function set by the test, taken back before
// it is destroyed.
struct HandBuilt : AudioComponent {
    // Runs before the base destructor, which finalises. With the pointer cleared, the base does
    // not treat the test's own object as one supplied by a library.
    ~HandBuilt() override { signalFlowFunction = nullptr; }
};

}  // namespace

TEST(AudioComponentTables, PortLookUps) {
    HandBuilt c;
    c.numInPort = 4;
    // "A" appears twice on purpose: the first match, port 0, must win over port 2.
    c.fixedInPortNames = {"A", "B", "A", "Long name"};
    c.inPortIDStrings = {"a", "b", "c", "d"};
    // The second entry carries the marker for a port without a user name. The third is all zeros,
    // which is a valid address and not an empty one.
    c.userInPortNameParamAddresses = {{3, 1, 2}, {AudioComponent::UserPortNameParamAddress::INVALID_ADDRESS_INDEX, 0, 0},
                                      {0, 0, 0}, {1, 7, 0}};
    struct Case {
        std::string name;
        uint32 port;
    };
    // Matching is exact and case-sensitive: "Long" does not find "Long name", and "a" exists just
    // in the table of ID strings. Each miss answers 4, the input count.
    for (const Case& k : {Case{"A", 0}, Case{"B", 1}, Case{"Long name", 3}, Case{"", 4}, Case{"Long", 4},
                          Case{"a", 4}}) {
        EXPECT_EQ(c.getInPortNoByName(k.name), k.port) << k.name;
    }
    EXPECT_EQ(c.getInPortNoByIDString("c"), 2u);
    EXPECT_EQ(c.getInPortNoByIDString("A"), 4u);
    // With no output ports the "not found" answer is the count 0, the same number as the first
    // port would have, so a caller has to compare it with numOutPort.
    EXPECT_EQ(c.getOutPortNoByName("A"), 0u);  // no output ports
    EXPECT_EQ(c.getFixedInPortName(3), "Long name");
    EXPECT_EQ(c.getFixedInPortName(4), "");
    EXPECT_EQ(c.getOutPortIDString(0), "");
    struct Address {
        uint32 port;
        uint32 result;
        uint32 a, x, y;
    };
    // Ports 0 and 3 return their stored triples. Port 1 has the invalid marker and port 4 lies
    // past the end; both fail and have the 9s replaced by zeros.
    for (const Address& k : {Address{0, 0, 3, 1, 2}, Address{1, kFail, 0, 0, 0}, Address{3, 0, 1, 7, 0},
                             Address{4, kFail, 0, 0, 0}}) {
        uint32 a = 9, x = 9, y = 9;
        EXPECT_EQ(c.getUserInPortNameParamAddress(k.port, a, x, y), k.result) << k.port;
        EXPECT_EQ(a, k.a) << k.port;
        EXPECT_EQ(x, k.x) << k.port;
        EXPECT_EQ(y, k.y) << k.port;
    }
    uint32 a = 9, x = 9, y = 9;
    EXPECT_EQ(c.getUserOutPortNameParamAddress(0, a, x, y), kFail);
    EXPECT_EQ(a + x + y, 0u);
}

TEST(AudioComponentTables, SimulatedSignalFlow) {
    constexpr int16 kInf = AudioComponent::SignalLevel_MinusInf;
    struct Case {
        const char* name;
        std::vector<uint32> statuses;
        uint32 result;
        std::vector<int16> levels;
        bool unique;
        uint32 port;
    };
    // The top bit of a status decides the level: set gives minus infinity, clear gives 0. A
    // non-zero low byte makes the port a carrier, whatever the top bit says. So 0x00000001 and
    // 0x800000FF both carry, while 0x00010000, 0x8000FF00 and 0x00000100 do not. Exactly one
    // carrier makes the path unique; otherwise the port is the count, 4.
    const Case cases[] = {
        {"one carrier", {0x80000000u, 0x00000001u, 0x00010000u, 0x8000FF00u}, 0, {kInf, 0, 0, kInf}, true, 1},
        {"two carriers", {0x00000001u, 0x800000FFu, 0, 0}, 0, {0, kInf, 0, 0}, false, 4},
        {"none", {0x80000000u, 0x80000000u, 0x00000100u, 0}, 0, {kInf, kInf, 0, 0}, false, 4},
        {"statuses left as preset", {}, 0, {kInf, kInf, kInf, kInf}, false, 4},
        {"refused", {1, 0, 0, 0}, 0x80000001u, {}, false, 4},
    };
    for (const auto& k : cases) {
        hlib_test::resetHooks();
        // Declared before the component, so it outlives the component that points to it.
        ScriptedFlow flow;
        flow.statuses = k.statuses;
        flow.result = k.result;
        HandBuilt c;
        // Both sides have 4 ports, so one row's levels and port number fit both directions.
        c.numInPort = 4;
        c.numOutPort = 4;
        c.signalFlowFunction = &flow;
        EXPECT_EQ(c.getSimulatedUpstreamPortLevels(1, true), k.levels) << k.name;
        EXPECT_EQ(c.getSimulatedDownstreamPortLevels(2, false), k.levels) << k.name;
        uint32 port = 99;
        EXPECT_EQ(c.existUniqueUpstreamPortSignalCanFlow(0, port), k.unique) << k.name;
        EXPECT_EQ(port, k.port) << k.name;
        EXPECT_EQ(c.existUniqueDownstreamPortSignalCanFlow(3, port), k.unique) << k.name;
        EXPECT_EQ(port, k.port) << k.name;
        // The flag reaches the function as given; the unique-path queries ask with 0.
        EXPECT_EQ(flow.flags, (std::vector<uint32>{1, 0, 0, 0})) << k.name;
        size_t breaks = 0;
        for (const auto& b : hlib_test::debugBreaks()) breaks += b.file == kSource;
        // Each of the four queries reports a refusal once. The count is taken here because the
        // out-of-range queries below report as well.
        EXPECT_EQ(breaks, k.result ? 4u : 0u) << k.name;

        // A port beyond the other side, or a side of 65535 ports, is reported and answers nothing.
        EXPECT_TRUE(c.getSimulatedUpstreamPortLevels(4, false).empty()) << k.name;
        EXPECT_FALSE(c.existUniqueDownstreamPortSignalCanFlow(4, port)) << k.name;
        // The output side still has 4 ports, so port 0 is valid and the refusal comes from the
        // size of the input side alone.
        c.numInPort = 65535;
        EXPECT_TRUE(c.getSimulatedUpstreamPortLevels(0, false).empty()) << k.name;
        EXPECT_FALSE(c.existUniqueUpstreamPortSignalCanFlow(0, port)) << k.name;
        EXPECT_EQ(port, 65535u) << k.name;
    }
    // Without a signal-flow function every level is minus infinity and no path is unique.
    HandBuilt none;
    none.numInPort = 3;
    none.numOutPort = 2;
    // Port 9 lies beyond both sides, yet the answer is a full set of levels: without a function
    // the port number plays no part.
    EXPECT_EQ(none.getSimulatedUpstreamPortLevels(9, false), std::vector<int16>(3, kInf));
    EXPECT_EQ(none.getSimulatedDownstreamPortLevels(9, false), std::vector<int16>(2, kInf));
    uint32 port = 0;
    EXPECT_FALSE(none.existUniqueUpstreamPortSignalCanFlow(0, port));
    EXPECT_EQ(port, 3u);
}

TEST(AudioComponentTables, NullObject) {
    // The null object is shared and writable, so the test dirties it to show that fetching it
    // again restores its empty state.
    NullAudioComponent& n = NullAudioComponent::getNullObject();
    EXPECT_TRUE(n.isNull());
    n.numInPort = 5;
    n.name = "changed";
    n.uniqID = 3;
    // Same object, reset by this call: values written through an earlier reference are lost as
    // soon as anyone fetches it again.
    NullAudioComponent& again = NullAudioComponent::getNullObject();
    EXPECT_EQ(&again, &n);
    EXPECT_EQ(again.numInPort, 0u);
    EXPECT_EQ(again.name, "");
    EXPECT_EQ(again.uniqID, 0xFFFFFFFFu);
    EXPECT_EQ(again.timerIntervalMs, 0xFFFFFFFFu);
    AudioComponent plain;
    EXPECT_FALSE(plain.isNull());
}

namespace {

// The probe library's own handle (it is loaded already) and its counters.
int probeCounter(const std::string& path, const char* name) {
    // RTLD_NOLOAD yields a handle just for a library already in the process, so the counters read
    // are those of the copy the component is using. A path that is not loaded gives -1 instead of
    // a fresh copy with zeroed counters.
    void* h = dlopen(path.c_str(), RTLD_LAZY | RTLD_LOCAL | RTLD_NOLOAD);
    if (h == nullptr) return -1;
    auto f = reinterpret_cast<int (*)()>(dlsym(h, name));
    int n = f != nullptr ? f() : -1;
    // Gives back the reference that dlopen added; the loader's own reference keeps the library in
    // place.
    dlclose(h);
    return n;
}

// Builds the file name from the key, so "Probe_1" becomes "libProbe_1.so" in the plugin folder.
std::string plugin(const char* key) { return std::string(KESTREL_TEST_PLUGIN_DIR) + "/lib" + key + ".so"; }

}  // namespace

TEST_F(AudioComponentTest, ProbeLibrary) {
    load({plugin("Probe_1")});
    // The counters are read through the copy in the temporary folder, since that is the file the
    // loader opened.
    const std::string lib = m_dir + "/libProbe_1.so";
    // Taken after loading and before initialize, as a baseline: objects the library holds on its
    // own account do not disturb the comparison after finalize.
    const int liveBefore = probeCounter(lib, "testComponentLiveObjects");
    AudioComponent c;
    ASSERT_EQ(c.initialize("Probe", 1, 11, 3, 2), 0u);
    EXPECT_NE(c.paramInfoFunction, nullptr);
    EXPECT_NE(c.calcCoefFunction, nullptr);
    EXPECT_NE(c.audioProcessFunction, nullptr);
    EXPECT_NE(c.logicControlFunction, nullptr);
    EXPECT_NE(c.signalFlowFunction, nullptr);
    EXPECT_GT(probeCounter(lib, "testComponentLiveObjects"), liveBefore);

    // Ports: one input per X, one output per Y; user names in the "Name" row.
    EXPECT_EQ(c.numInPort, 3u);
    EXPECT_EQ(c.numOutPort, 2u);
    EXPECT_EQ(c.fixedInPortNames, (std::vector<std::string>{"In 1", "In 2", "In 3"}));
    EXPECT_EQ(c.inPortIDStrings, (std::vector<std::string>{"IN1", "IN2", "IN3"}));
    EXPECT_EQ(c.fixedOutPortNames, (std::vector<std::string>{"Out 1", "Out 2"}));
    EXPECT_EQ(c.outPortIDStrings, (std::vector<std::string>{"OUT1", "OUT2"}));
    EXPECT_EQ(c.getInPortNoByName("In 2"), 1u);
    EXPECT_EQ(c.getOutPortNoByIDString("OUT2"), 1u);
    uint32 a = 0, x = 0, y = 0;
    // Input names run along X and output names along Y: input port 2 maps to parameter 1 at X 2, Y
    // 0, and output port 1 to the same parameter at Y 1.
    EXPECT_EQ(c.getUserInPortNameParamAddress(2, a, x, y), 0u);
    EXPECT_EQ(a, 1u);
    EXPECT_EQ(x, 2u);
    EXPECT_EQ(y, 0u);
    EXPECT_EQ(c.getUserOutPortNameParamAddress(1, a, x, y), 0u);
    EXPECT_EQ(a, 1u);
    EXPECT_EQ(y, 1u);

    // The instance's own copy of the coefficient table, and arrays of the instance's size.
    ASSERT_EQ(c.coefArrayInfos.size(), 2u);
    EXPECT_EQ(c.coefArrays.arrayIDNum(), 2u);
    void* data = nullptr;
    unsigned int size = 0;
    // Sizes are in bytes. The first array follows X: 3 floats here, and 5 after the resize below.
    ASSERT_EQ(c.coefArrays.getArrayPointer(data, size, 0), 0u);
    EXPECT_EQ(size, 3 * sizeof(float));
    ASSERT_EQ(c.coefArrays.getArrayPointer(data, size, 1), 0u);
    EXPECT_EQ(size, 4 * sizeof(uint32));
    EXPECT_EQ(c.meterPool.rawMeterArrays().arrayIDNum(), 8u);
    EXPECT_EQ(std::string(c.meterPool.meterName(5).c_str()), "OutDb");

    // Accessors: the coefficient function's reads "ComponentFT", the others "Component".
    ASSERT_NE(c.calcCoefManagerAccessor, nullptr);
    ASSERT_NE(c.logicManagerAccessor, nullptr);
    ASSERT_NE(c.signalFlowManagerAccessor, nullptr);
    PDB::IParameterDB& db = PDB::gPDBCollection[kComponentPDBInstance];
    PDB::IParameterDB& dbFT = PDB::gPDBCollection[kComponentFTPDBInstance];
    // Two different values under the same parameter and position, 70 and 90, tell which database
    // an accessor reads.
    ASSERT_EQ(db.setUInt32(db.getAddressId(PDB::UniqId(11), "Level"), 1, 0, 70, 255), 0u);
    ASSERT_EQ(dbFT.setUInt32(dbFT.getAddressId(PDB::UniqId(11), "Level"), 1, 0, 90, 255), 0u);
    // Each accessor is told of the change before it is read: two through the instance's own
    // notification methods, the coefficient one through the free function.
    EXPECT_EQ(c.onParamChangeForLogicControl(0, 1, 0), 0u);
    EXPECT_EQ(c.onParamChangeForSignalFlow(0, 1, 0), 0u);
    (void)reflectParamChangeToManagerAccessor(c.calcCoefManagerAccessor, 0, 1, 0);
    EXPECT_EQ(c.logicManagerAccessor->getParamUInt32(0, 1, 0), 70u);
    EXPECT_EQ(c.signalFlowManagerAccessor->getParamUInt32(0, 1, 0), 70u);
    EXPECT_EQ(c.calcCoefManagerAccessor->getParamUInt32(0, 1, 0), 90u);
    // The logic function reaches the parameters through its accessor.
    EXPECT_EQ(c.logicAccessorAdapter.getParamUInt32(0, 1, 0), 70u);
    EXPECT_EQ(c.logicAccessorAdapter.managerAccessor(), c.logicManagerAccessor);

    // Logic ports, read into records of 49 and 17 characters and converted.
    EXPECT_EQ(c.logicComponent.uniqID(), 11u);
    EXPECT_TRUE(c.logicComponent.logicEnabled());
    EXPECT_EQ(c.logicComponent.runInterval(), 200u);
    ASSERT_EQ(c.logicComponent.logicInputPortNum(), 2u);
    ASSERT_EQ(c.logicComponent.logicOutputPortNum(), 1u);
    EXPECT_EQ(c.logicComponent.logicInputPortInfo(0).name, "Level");
    EXPECT_EQ(c.logicComponent.logicInputPortInfo(1).type, 7u);
    EXPECT_EQ(c.logicComponent.logicOutputPortInfo(0).name, "Sum");
    EXPECT_TRUE(logicNodeRegistered(11));
    // The counter belongs to the library, so the run is checked as an increase of one and not as
    // an absolute number.
    const int runs = probeCounter(lib, "testComponentLogicRuns");
    EXPECT_EQ(c.logicComponent.processLogic(1000, LogicCtrl::RUN_PERIODIC), 0u);
    EXPECT_EQ(probeCounter(lib, "testComponentLogicRuns"), runs + 1);
    EXPECT_TRUE(c.logicComponent.isParamForLogic(0, 0, 0));
    EXPECT_FALSE(c.logicComponent.isParamForLogic(1, 0, 0));

    EXPECT_EQ(c.getResourceUsage("any", 48000, 64, "step"), 6u);

    // Resizing rebuilds the size-dependent half.
    ASSERT_EQ(c.resize(5, 1, true), 0u);
    EXPECT_EQ(c.numInPort, 5u);
    EXPECT_EQ(c.fixedOutPortNames, (std::vector<std::string>{"Out 1"}));
    ASSERT_EQ(c.coefArrays.getArrayPointer(data, size, 0), 0u);
    EXPECT_EQ(size, 5 * sizeof(float));
    EXPECT_TRUE(logicNodeRegistered(11));

    EXPECT_EQ(c.finalize(), 0u);
    // Back at the baseline: every object the library counted for this instance has been released.
    EXPECT_EQ(probeCounter(lib, "testComponentLiveObjects"), liveBefore);
    EXPECT_FALSE(holds(kComponentPDBInstance, 11));
    EXPECT_FALSE(holds(kComponentFTPDBInstance, 11));
    EXPECT_FALSE(logicNodeRegistered(11));
    EXPECT_EQ(c.calcCoefManagerAccessor, nullptr);
    EXPECT_EQ(c.coefArrays.arrayIDNum(), 0u);
    EXPECT_EQ(c.logicAccessorAdapter.logicComponent(), nullptr);
}

TEST_F(AudioComponentTest, ProbeFailuresAreUndone) {
    load({plugin("ProbeCoefFail_1"), plugin("ProbeWide_1")});
    const std::string lib = m_dir + "/libProbeCoefFail_1.so";
    const int liveBefore = probeCounter(lib, "testComponentLiveObjects");
    AudioComponent c;
    hlib_test::resetHooks();
    // The failure comes after library objects may exist, so the checks cover the live count, both
    // databases and the logic node as well as the instance's own fields.
    EXPECT_EQ(c.initialize("ProbeCoefFail", 1, 12, 2, 2), kFail);
    size_t breaks = 0;
    for (const auto& b : hlib_test::debugBreaks()) breaks += b.file == kSource;
    EXPECT_EQ(breaks, 1u);
    EXPECT_EQ(probeCounter(lib, "testComponentLiveObjects"), liveBefore);
    EXPECT_FALSE(holds(kComponentPDBInstance, 12));
    EXPECT_FALSE(holds(kComponentFTPDBInstance, 12));
    EXPECT_FALSE(logicNodeRegistered(12));
    EXPECT_EQ(c.uniqID, 0xFFFFFFFFu);
    EXPECT_EQ(c.numInPort, 0u);

    // 65535 input ports are reported but not believed: the input tables stay empty.
    ASSERT_EQ(c.initialize("ProbeWide", 1, 13, 2, 2), 0u);
    // The count is kept while its tables are empty, so look-ups must go by the table's size and
    // not by numInPort. A missed name still answers the count, 65535, and the output side is
    // filled as usual.
    EXPECT_EQ(c.numInPort, 65535u);
    EXPECT_TRUE(c.fixedInPortNames.empty());
    EXPECT_TRUE(c.userInPortNameParamAddresses.empty());
    EXPECT_EQ(c.getFixedInPortName(0), "");
    EXPECT_EQ(c.getInPortNoByName("In 1"), 65535u);
    EXPECT_EQ(c.numOutPort, 2u);
    EXPECT_EQ(c.fixedOutPortNames.size(), 2u);
    EXPECT_TRUE(c.getSimulatedUpstreamPortLevels(0, false).empty());
    EXPECT_EQ(c.finalize(), 0u);
}

TEST_F(AudioComponentTest, SignalFlowChangesAreAnnouncedWhenSubscribed) {
    // The repository has to exist before the thread is created. The inner scope ends the thread
    // and the component before the repository is destroyed.
    ASSERT_EQ(TMS::createThreadRepository(), 0u);
    {
        tms_test::TestThread vdProtocol;
        ASSERT_EQ(vdProtocol.initialize("VDProtocol", 0, 0, 0x4000, 0x10000, 50, 10,
                                        TMS::AbstractMessage::getNullDataMap()),
                  0u);
        ASSERT_EQ(vdProtocol.waitStatus(TMS::STOP), 0u);
        // Events wait while a thread is stopped.
        ASSERT_EQ(vdProtocol.start(TMS::AbstractMessage::getNullDataMap()), 0u);
        load({plugin("Probe_1")});
        AudioComponent c;
        ASSERT_EQ(c.initialize("Probe", 1, 14, 2, 2), 0u);
        // The probe's own function names no port-status parameter; this one names address 2.
        ScriptedFlow flow;
        flow.portStatusAddress = 2;
        // The library's function is kept aside so that it can be put back before finalize.
        ISignalFlowFunction_V1* own = c.signalFlowFunction;
        c.signalFlowFunction = &flow;
        // Unsubscribed, or not a port-status parameter: nothing is raised. An event wrongly raised
        // here shows up as a second event below (unless it merges with the next one).
        EXPECT_EQ(c.subscribeSignalFlow(false), 0u);
        EXPECT_EQ(c.onParamChangeForSignalFlow(2, 0, 0), 0u);
        EXPECT_EQ(c.subscribeSignalFlow(true), 0u);
        EXPECT_EQ(c.onParamChangeForSignalFlow(0, 0, 0), 0u);
        // Each round waits for its event before the next change is raised, so the two cannot
        // merge. Delivery runs on another thread, hence the polling; the exact comparison then
        // requires n events, each with the value 18.
        for (size_t n = 1; n <= 2; ++n) {
            EXPECT_EQ(c.onParamChangeForSignalFlow(2, 1, 0), 0u);
            EXPECT_TRUE(tms_test::eventually([&] { return vdProtocol.events().size() >= n; }));
            EXPECT_EQ(vdProtocol.events(), std::vector<uint32>(n, 18u));
        }
        // Must come before finalize, which has to deal with the library's object and not with the
        // test's local one. That local is also destroyed before the component, being declared
        // after it.
        c.signalFlowFunction = own;
        EXPECT_EQ(c.finalize(), 0u);
        (void)vdProtocol.release();
    }
    (void)TMS::destroyThreadRepository();
}
