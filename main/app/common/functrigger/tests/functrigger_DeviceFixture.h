// The device around the function-trigger commands: the shipped "Setup" and "ServerSetup", a
// "Component" database with a test panel, test targets and a song player, the application's value
// rules and recording threads "DeviceControl", "RecPlay" and "ExtCtrl".
#ifndef FUNCTRIGGER_DEVICEFIXTURE_H
#define FUNCTRIGGER_DEVICEFIXTURE_H

#include "common_BasaltExpression.h"
#include "hlib_TestHooks.h"
#include "oswrap.h"
#include "pdb_ComponentInfoParserJSON.h"
#include "pdb_ComponentInfoRepository.h"
#include "pdb_Mutex.h"
#include "pdb_ParameterDBCallback.h"
#include "pdb_ParameterDBCollection.h"
#include "tms_TestThread.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <tuple>
#include <vector>

namespace functrigger_test {

// Builds a small working device for tests: three databases filled from shipped and built-in
// descriptors, and three threads that record what they receive. A test derives from the fixture,
// adds types or components through two hooks, writes parameters with the helpers and then looks at
// values, log lines, debug breaks or thread messages. Changes reach the commands under test
// through a collector, which fetches them from a database and hands them on. Setting up goes from
// types to databases to components to threads, and tearing down starts with the threads.
constexpr uint32 kSetupDB = 2;
constexpr uint32 kServerSetupDB = 3;
constexpr uint32 kComponentDB = 10;
// Panel number 1.
constexpr uint32 kPanel = 61402;
constexpr uint32 kTargets = 900;
constexpr uint32 kSongPlayer = 61501;

// Reads in binary mode, so the bytes come through unchanged. A file that cannot be opened gives an
// empty string and no error here.
inline std::string slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// VELUM_DESCRIPTOR_SRC_DIR comes from the build and must be a string literal naming the directory
// of the descriptors.
inline std::string shippedDescriptor(const char* file) {
    return slurp(std::string(VELUM_DESCRIPTOR_SRC_DIR) + "/" + file);
}

// A wall panel: 8 × 2 switches and one knob, each with the knob's twelve setup names. Without
// twelve: the switches lack the last of the knob's names.
inline std::string panelJson(const char* name = "FtPanel", bool twelve = true) {
    std::string params;
    // The separator goes before each row except the first, because JSON allows no comma after the
    // last element.
    auto add = [&](const std::string& row) { params += (params.empty() ? "" : ",\n") + row; };
    // The pattern sizes are passed as text because the descriptor holds them as strings. rest
    // carries the remaining members and must not begin with a comma, since the one after patternY
    // is already written.
    auto element = [](const std::string& name, const char* type, const char* x, const char* y,
                      const char* rest) {
        return std::string(R"(    {"strAddress": ")") + name + R"(", "type": ")" + type +
               R"(", "patternX": ")" + x + R"(", "patternY": ")" + y + R"(", )" + rest + "}";
    };
    // These are the full 32-bit ranges, so the descriptor's limits do not restrict the setup
    // values that a test writes.
    const char* u32 = R"("min": "0", "max": "4294967295", "def": "0")";
    const char* s32 = R"("min": "-2147483648", "max": "2147483647", "def": "0")";
    // Each pass adds Function and the twelve setup names: 2 strings, 7 unsigned and 4 signed rows,
    // 13 in all. The switches repeat them over 8 by 2 elements, the knob has one.
    for (const auto& [group, x, y] :
         {std::tuple<std::string, const char*, const char*>{"LUXSwitch/", "8", "2"},
          std::tuple<std::string, const char*, const char*>{"LUXKnob/", "1", "1"}}) {
        add(element(group + "Function", "STRING", x, y, R"("max": "32", "def": "")"));
        add(element(group + "Parameter/Address", "STRING", x, y, R"("max": "64", "def": "")"));
        for (const char* n : {"Parameter/X", "Parameter/Y", "MuteEnable", "Sensitivity", "Acceleration",
                              "Nominal/On", "Nominal/LEDPosition"}) {
            // With twelve false only the switches lose Nominal/LEDPosition, giving them 12 rows in
            // place of 13; the knob keeps its full set.
            if (twelve || group != "LUXSwitch/" || std::string(n) != "Nominal/LEDPosition") {
                add(element(group + n, "UINT32", x, y, u32));
            }
        }
        // These are signed because limits and values may lie below zero, as the range of Level in
        // the targets does.
        for (const char* n : {"LowerLimit", "UpperLimit", "Minimum", "Nominal/Value"}) {
            add(element(group + n, "SINT32", x, y, s32));
        }
    }
    // A switch's mode is its input type + 1 (an edge by default); the knob has no input type, so its
    // facade's default mode, every report, holds.
    add(element("LUXSwitch/InputType", "UINT32", "8", "2", R"("min": "0", "max": "9", "def": "2")"));
    // From here on the rows belong to one group only, so they stand outside the loop that serves
    // both.
    add(element("LUXSwitch/Locked", "BOOL", "8", "2", R"("min": "0", "max": "1", "def": "0")"));
    add(element("LUXSwitch/IncType", "UINT32", "8", "2", u32));
    add(element("LUXSwitch/Parameter/DirectValue", "SINT32", "8", "2", s32));
    add(element("LUXSwitch/SDPlay/Index", "UINT32", "8", "2", u32));
    add(element("LUXSwitch/SnapshotRecall/ParamSetUuid", "BINARY", "8", "2", R"("max": "16")"));
    add(element("LUXSwitch/SnapshotRecall/SnapshotNumber", "UINT32", "8", "2", u32));
    add(element("LUXKnob/TargetSwitch", "UINT32", "1", "1", u32));
    // The type name is a parameter, so a test can register a second panel type beside the usual
    // one.
    return std::string(R"({"component": {"name": ")") + name +
           R"(", "majorVer": 1, "minX": 1, "minY": 1, "maxX": 1, "maxY": 1,
  "parameters": [
)" + params +
           "\n  ]}}";
}

// Parameters the commands edit and watch.
inline const char* targetsJson() {
    // The targets cover the value types a command can meet. Signed, Gain and Real take the signed,
    // unsigned and float readings of a value watch, while Text is no number. Gain has two columns,
    // so a test can change x 1 and check that a command on x 0 stays quiet. Small ends at 9 and
    // gives a short range.
    return R"({"component": {"name": "FtTargets", "majorVer": 1, "minX": 1, "minY": 1, "maxX": 1, "maxY": 1,
  "parameters": [
    {"strAddress": "Level", "type": "SINT32", "patternX": "1", "patternY": "1", "min": "-13801", "max": "1000", "def": "0", "nominal": "0", "step": "1", "scaling": "100", "unit": "dB", "kind": "Level"},
    {"strAddress": "Gain", "type": "UINT32", "patternX": "2", "patternY": "1", "min": "0", "max": "100", "def": "0"},
    {"strAddress": "Small", "type": "UINT32", "patternX": "1", "patternY": "1", "min": "0", "max": "9", "def": "0"},
    {"strAddress": "Switch", "type": "BOOL", "patternX": "1", "patternY": "1", "min": "0", "max": "1", "def": "0"},
    {"strAddress": "Signed", "type": "SINT32", "patternX": "1", "patternY": "1", "min": "-1000", "max": "1000", "def": "0"},
    {"strAddress": "Real", "type": "FLOAT", "patternX": "1", "patternY": "1", "min": "-10", "max": "10", "def": "0"},
    {"strAddress": "Text", "type": "STRING", "patternX": "1", "patternY": "1", "max": "16", "def": ""},
    {"strAddress": "Wave", "type": "UINT32", "patternX": "1", "patternY": "1", "min": "0", "max": "6", "def": "0", "kind": "Oscil:Waveform"}
  ]}})";
}

// The storage card's song player.
inline const char* songPlayerJson() {
    // Status starts at 0, which is not playing, so writing 1 is a first start. The values 2 and 3
    // let a test move between states that are both not playing.
    return R"({"component": {"name": "FtSongPlayer", "majorVer": 1, "minX": 1, "minY": 1, "maxX": 1, "maxY": 1,
  "parameters": [
    {"strAddress": "SongNumber", "type": "UINT32", "patternX": "1", "patternY": "1", "min": "0", "max": "100", "def": "1"},
    {"strAddress": "Status", "type": "UINT32", "patternX": "1", "patternY": "1", "min": "0", "max": "3", "def": "0"}
  ]}})";
}

// The owner's side of a database subscription: the callback only counts, and collect() hands every
// position changed since the last call to the given function, as an owner's loop does.
class ChangeCollector : public PDB::IParameterDBCallback {
public:
    // The database must outlive the collector, which keeps a reference to it. EXPECT is used
    // because ASSERT contains a return and cannot stand in a constructor.
    ChangeCollector(PDB::IParameterDB& db, unsigned int subscriber) : m_db(db), m_subscriber(subscriber) {
        EXPECT_EQ(db.addDirtyFlag(subscriber, this, PDB::SubscribeAttr(0)), 0u);
    }
    uint32 rawCallbackChangePDBConfig() override { return 0; }
    // Nothing is forwarded from inside the callback; the changes wait in the database until the
    // test calls collect().
    uint32 rawCallbackSetPDBParameter() override {
        ++m_calls;
        return 0;
    }
    // Returns how many positions were handed on, which lets a test check that a write really
    // produced a change. The function receives the database, component index, parameter index, x
    // and y, in the order onReceivedParameter() takes them.
    template <class F> size_t collect(F forward) {
        const int flag = static_cast<int>(m_db.getDirtyFlagSet(m_subscriber));
        // The changes have to be captured before they can be walked; if that fails, nothing is
        // forwarded and the count is 0.
        if (HLIB_FAILED(m_db.captureDirtyFlag(flag)))
            return 0;
        unsigned int c = 0, a = 0, x = 0, y = 0;
        size_t n = 0;
        // Each successful call fills in the next changed position, and the first result other than
        // 0 ends the walk. Two changed elements give two calls of forward and a return of 2.
        while (m_db.checkNextDirty(flag, c, a, x, y, false) == 0) {
            forward(m_db, c, a, x, y);
            ++n;
        }
        return n;
    }

private:
    PDB::IParameterDB& m_db;
    unsigned int m_subscriber;
    int m_calls = 0;
};

// GoogleTest runs this once around the whole test program, so the system layer is up before the
// first fixture and goes down after the last.
class KernelEnvironment : public ::testing::Environment {
public:
    void SetUp() override { ASSERT_EQ(oswrap_init(), 0u); }
    void TearDown() override { oswrap_exit(); }
};

// Registered once for the binary, whichever test files include this.
inline ::testing::Environment* const kKernelEnvironment =
    ::testing::AddGlobalTestEnvironment(new KernelEnvironment);

// Base for the tests of commands and facades. Each test gets fresh databases and threads, so
// values written by one test do not reach the next.
class DeviceFixture : public tms_test::ThreadFixture {
protected:
    void SetUp() override {
        // The base fixture comes up first here and goes down last in TearDown(), so it surrounds
        // everything built in between.
        ThreadFixture::SetUp();
        hlib_test::resetHooks();
        PDB::ComponentInfoRepository& repo = PDB::getComponentInfoRepository();
        // Types have to be in the repository before addComponent() below can create components
        // from them by name and version.
        for (const char* file : {"Setup_1.json", "ServerSetup_1.json"}) {
            (void)repo.addComponentInfo(PDB::parseComponentInfoJSON(shippedDescriptor(file).c_str()));
        }
        (void)repo.addComponentInfo(PDB::parseComponentInfoJSON(panelJson().c_str()));
        (void)repo.addComponentInfo(PDB::parseComponentInfoJSON(targetsJson()));
        (void)repo.addComponentInfo(PDB::parseComponentInfoJSON(songPlayerJson()));
        // The hook runs after the built-in types and before the databases, so a derived fixture's
        // types are known by the time its addComponents() runs.
        addTypes();
        // The three databases share one lock. An ASSERT that fails here leaves SetUp() at once,
        // and the later steps do not run.
        ASSERT_EQ(PDB::createPDB(kSetupDB, "Setup", &m_lock, 0), 0u);
        ASSERT_EQ(PDB::createPDB(kServerSetupDB, "ServerSetup", &m_lock, 0), 0u);
        ASSERT_EQ(PDB::createPDB(kComponentDB, "Component", &m_lock, 0), 0u);
        // Both setup components use id 0, the id under which the output facades look for their
        // setup area.
        ASSERT_EQ(setup().addComponent(PDB::UniqId(0), "Setup", 1, 0, 0, 0), 0u);
        ASSERT_EQ(serverSetup().addComponent(PDB::UniqId(0), "ServerSetup", 1, 0, 0, 0), 0u);
        ASSERT_EQ(component().addComponent(PDB::UniqId(kPanel), "FtPanel", 1, 0, 0, 0), 0u);
        ASSERT_EQ(component().addComponent(PDB::UniqId(kTargets), "FtTargets", 1, 0, 0, 0), 0u);
        ASSERT_EQ(component().addComponent(PDB::UniqId(kSongPlayer), "FtSongPlayer", 1, 0, 0, 0), 0u);
        // The hook runs when the standard components exist, so a test's own can be added next to
        // them.
        addComponents();
        (void)BASALT::initializeExpressionCollection();
        // The threads come last, when the databases they may work with are complete.
        init(m_deviceControl, "DeviceControl");
        init(m_recPlay, "RecPlay");
        init(m_extCtrl, "ExtCtrl");
    }
    // Undoes SetUp() from the end: threads first, so that none is left working on a database while
    // it is destroyed, then the databases, then the collection itself.
    void TearDown() override {
        (void)m_extCtrl.release();
        (void)m_recPlay.release();
        (void)m_deviceControl.release();
        // The databases go in the reverse of the order they were created: 10, 3, 2.
        for (uint32 db : {kComponentDB, kServerSetupDB, kSetupDB})
            (void)PDB::destroyPDB(db);
        (void)PDB::gPDBCollection.clear();
        ThreadFixture::TearDown();
    }
    // Further types and components of a test file.
    virtual void addTypes() {}
    // Called when the databases exist, so an override can use setup(), serverSetup() and
    // component().
    virtual void addComponents() {}

    // The three accessors ask the global collection each time, because the databases are replaced
    // from test to test and a kept reference would outlive its database.
    static PDB::IParameterDB& setup() { return PDB::gPDBCollection[kSetupDB]; }
    static PDB::IParameterDB& serverSetup() { return PDB::gPDBCollection[kServerSetupDB]; }
    static PDB::IParameterDB& component() { return PDB::gPDBCollection[kComponentDB]; }

    // The function returns void because ASSERT needs that. A failed ASSERT ends only this helper;
    // the calling test goes on with the failure recorded.
    static void write(PDB::IParameterDB& db, uint32 uid, const std::string& address, uint32 x, uint32 y,
                      const HVariant& value, uint8 factor = 255) {
        const PDB::AddressId id = db.getAddressId(PDB::UniqId(uid), address.c_str());
        // A mistyped address stops here with its name in the message, before anything is written.
        ASSERT_TRUE(id.isCached()) << address;
        // Binary values take their own call because the length has to be passed along with the
        // bytes.
        const uint32 r = value.getType() == HVariant::BIN
                             ? db.setBinary(id, x, y, value.toBinary(), value.getBinaryLength(), factor)
                             : db.setVariant(id, x, y, value, factor);
        // Only failure codes are refused; a result other than 0 that is no failure passes, unlike
        // the set-up calls, which demand exactly 0.
        ASSERT_FALSE(HLIB_FAILED(r)) << address << " " << std::hex << r;
    }
    // The database's result is dropped, so an unknown address or a failed read is not reported
    // here; it shows only in the value the test compares. Pass factor to get the factor stored
    // with the value.
    static HVariant read(PDB::IParameterDB& db, uint32 uid, const std::string& address, uint32 x = 0,
                         uint32 y = 0, uint8* factor = nullptr) {
        HVariant v;
        (void)db.getVariant(v, db.getAddressId(PDB::UniqId(uid), address.c_str()), x, y, factor, 0);
        return v;
    }
    // The row is fixed at 0, as the targets have one row; x matters for Gain, whose columns are 0
    // and 1.
    static void writeTarget(const std::string& address, const HVariant& value, uint32 x = 0) {
        write(component(), kTargets, address, x, 0, value);
    }
    static HVariant target(const std::string& address, uint32 x = 0) {
        return read(component(), kTargets, address, x);
    }

    // The name must match in full, so pass the same source string that the command gives, which
    // has no file extension. Each comparison adds 1 or 0.
    static size_t breaksFrom(const std::string& source) {
        size_t n = 0;
        for (const auto& b : hlib_test::debugBreaks())
            n += b.file == source;
        return n;
    }
    // Returns a copy of the messages in the order the hook holds them, so later log lines do not
    // alter it.
    static std::vector<std::string> logged() {
        std::vector<std::string> out;
        for (const auto& l : hlib_test::logLines())
            out.push_back(l.message);
        return out;
    }
    // Counts whole messages only: a line that merely contains the text adds nothing.
    static size_t loggedCount(const std::string& message) {
        size_t n = 0;
        for (const auto& l : hlib_test::logLines())
            n += l.message == message;
        return n;
    }
    // The messages a thread received once at least `expected` have come.
    static std::vector<TMS::AbstractMessage> got(tms_test::TestThread& t, size_t expected) {
        // The wait uses EXPECT, so a timeout is recorded and the messages that did come are still
        // returned. Check the size before indexing into the result.
        EXPECT_TRUE(tms_test::eventually([&] { return t.received().size() >= expected; }));
        // All messages held are returned, even beyond the expected number, and then cleared, so
        // the next call waits for new ones.
        std::vector<TMS::AbstractMessage> out = t.received();
        t.clearReceived();
        return out;
    }

    // Declared before the threads, so it is destroyed after them; the databases that use it are
    // gone by then, since TearDown() runs before the members are destroyed.
    PDB::ReadWriteMutex m_lock;
    tms_test::TestThread m_deviceControl{20};
    tms_test::TestThread m_recPlay{20};
    tms_test::TestThread m_extCtrl{20};
};

} // namespace functrigger_test

#endif // FUNCTRIGGER_DEVICEFIXTURE_H
