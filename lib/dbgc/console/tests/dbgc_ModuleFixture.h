// Shared set-up of the module tests: the console on a scripted channel, the databases the modules
// read and write (shipped "Status", "Setup", "DLocalSetup" and info types, a small "Component"),
// recording threads, and message rendering.
#ifndef DBGC_MODULEFIXTURE_H
#define DBGC_MODULEFIXTURE_H

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>

#include "dbgc_DebugModules.h"
#include "dbgc_console_test_env.h"
#include "pdb_ComponentInfoParserJSON.h"
#include "pdb_ComponentInfoRepository.h"
#include "pdb_Mutex.h"
#include "pdb_ParameterDBCollection.h"
#include "tms_TestThread.h"

namespace dbgc_test {

// Database ids, used alike for creating, reading and destroying. The two uids further down are not
// databases but components inside kComponentDB.
constexpr unsigned kStatusDB = 1;
constexpr unsigned kSetupDB = 2;
constexpr unsigned kLocalSetupDB = 4;
constexpr unsigned kSnapshotInfoDB = 7;
constexpr unsigned kComponentDB = 10;
constexpr unsigned kPlayerUid = 61501;
constexpr unsigned kPanelUid = 61401;

// Binary mode keeps CR LF as stored. A file that cannot be opened gives an empty string and no
// error, so a wrong path shows up only in what the caller does with the text.
inline std::string slurp(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

inline std::string golden(const char* name) { return slurp(std::string(DBGC_GOLDEN_DIR) + "/" + name); }

// Component 1 of "Component": one parameter of each kind the writes choose between.
inline const char* consoleTypeJson() {
    // Components 1 and 201 are both made from this type. The name "DbgcT" must match the one SetUp
    // passes to addComponent.
    return R"({"component": {"name": "DbgcT", "majorVer": 1, "minX": 1, "minY": 1, "maxX": 1, "maxY": 1,
  "parameters": [
    {"strAddress": "Level", "type": "FLOAT", "patternX": "2", "patternY": "1", "min": "-100", "max": "100", "def": "0"},
    {"strAddress": "Gain", "type": "UINT32", "patternX": "2", "patternY": "1", "min": "0", "max": "100", "def": "0"},
    {"strAddress": "Data", "type": "BINARY", "patternX": "1", "patternY": "1", "max": "4"},
    {"strAddress": "Network/Security/PIN", "type": "STRING", "patternX": "1", "patternY": "1", "max": "16", "def": ""},
    {"strAddress": "Offset", "type": "SINT32", "patternX": "1", "patternY": "1", "min": "-100", "max": "100", "def": "0"},
    {"strAddress": "On", "type": "BOOL", "patternX": "1", "patternY": "1", "min": "0", "max": "1", "def": "0"}
  ]}})";
}

// Level is SINT32 here but FLOAT in DbgcT, so the same address has a different type depending on
// the component.
inline const char* playerTypeJson() {
    return R"({"component": {"name": "DbgcPlayer", "majorVer": 1, "minX": 1, "minY": 1, "maxX": 1, "maxY": 1,
  "parameters": [
    {"strAddress": "Level", "type": "SINT32", "patternX": "1", "patternY": "1", "min": "-100", "max": "100", "def": "0"},
    {"strAddress": "SongNumber", "type": "UINT32", "patternX": "1", "patternY": "1", "min": "0", "max": "100", "def": "0"},
    {"strAddress": "Status", "type": "UINT32", "patternX": "1", "patternY": "1", "min": "0", "max": "9", "def": "0"}
  ]}})";
}

inline const char* panelTypeJson() {
    return R"({"component": {"name": "DbgcPanel", "majorVer": 1, "minX": 1, "minY": 1, "maxX": 1, "maxY": 1,
  "parameters": [
    {"strAddress": "LUXSwitch/Function", "type": "STRING", "patternX": "4", "patternY": "1", "max": "32", "def": "Off"},
    {"strAddress": "LUXSwitch/SDPlay/Index", "type": "UINT32", "patternX": "4", "patternY": "1", "min": "0", "max": "100", "def": "0"}
  ]}})";
}

// Every item of a message, with its type: u unsigned, s signed, 't' text, b bytes.
typedef std::map<std::string, std::string> Items;

// The prefix keeps equal-looking values of different types apart: signed 5 is "s5", unsigned 5
// "u5", the text 5 "'5'", and the bytes 0A FF "b0AFF". A value of a type not listed becomes "?",
// so its content is not compared. The map sorts by key, so the order of the message's items does
// not matter.
inline Items itemsOf(const TMS::AbstractMessage& m) {
    Items out;
    for (const auto& kv : m.arguments()) {
        const HVariant& v = kv.second;
        switch (v.getType()) {
            case HVariant::SINT: out[kv.first] = "s" + std::to_string(v.toInt32()); break;
            case HVariant::UINT: out[kv.first] = "u" + std::to_string(v.toUInt32()); break;
            case HVariant::STR: out[kv.first] = "'" + v.toStdString() + "'"; break;
            case HVariant::BIN: {
                std::string hex = "b";
                char two[4];
                for (uint32 i = 0; i < v.getBinaryLength(); ++i) {
                    snprintf(two, sizeof two, "%02X", v.toBinary()[i]);
                    hex += two;
                }
                out[kv.first] = hex;
                break;
            }
            default: out[kv.first] = "?"; break;
        }
    }
    return out;
}

// Gives the console's error text for a failed handler; 0x80000000 reads -2147483648(0x80000000).
// The buffer leaves 44 characters for the module name in the worst case: 95 less 27 of leading
// text, 11 for the number and 13 for the hex part. A longer name would be cut.
inline std::string errorLine(const char* module, uint32 code) {
    char line[96];
    snprintf(line, sizeof line, "Error: Module=%s, ResultCode=%d(0x%08X)\n", module, static_cast<int>(code), code);
    return line;
}

// SetUp goes from the info types over the databases and their components to the console, because
// each step needs the one before. TearDown starts with the console and the threads, so the
// databases go only after their users.
class ModuleFixture : public tms_test::ThreadFixture {
protected:
    void SetUp() override {
        ThreadFixture::SetUp();
        // A process-wide value, set here and again in TearDown, so a test that changes it does not
        // affect the next.
        DBGC::gInstanceId = 10;
        PDB::ComponentInfoRepository& repo = PDB::getComponentInfoRepository();
        // The types must be in the repository before addComponent names them. The results are
        // dropped here, so a type that is missing surfaces at the addComponent calls below.
        for (const char* file : {"Status_1.json", "Setup_1.json", "DLocalSetup_1.json", "ParamSetInfo_1.json",
                                 "SnapshotInfo_1.json"}) {
            (void)repo.addComponentInfo(PDB::parseComponentInfoJSON(descriptor(file).c_str()));
        }
        for (const char* json : {consoleTypeJson(), playerTypeJson(), panelTypeJson()}) {
            (void)repo.addComponentInfo(PDB::parseComponentInfoJSON(json));
        }
        // All five databases share the fixture's one lock. A failed ASSERT leaves SetUp and skips
        // the test body, but TearDown still runs, which is why it ignores the results of its
        // calls.
        ASSERT_EQ(PDB::createPDB(kStatusDB, "Status", &m_lock, 0), 0u);
        ASSERT_EQ(PDB::createPDB(kSetupDB, "Setup", &m_lock, 0), 0u);
        ASSERT_EQ(PDB::createPDB(kLocalSetupDB, "DLocalSetup", &m_lock, 0), 0u);
        ASSERT_EQ(PDB::createPDB(kSnapshotInfoDB, "SnapshotInfo", &m_lock, 0), 0u);
        ASSERT_EQ(PDB::createPDB(kComponentDB, "Component", &m_lock, 0), 0u);
        ASSERT_EQ(db(kStatusDB).addComponent(PDB::UniqId(0), "Status", 1, 0, 0, 0), 0u);
        ASSERT_EQ(db(kSetupDB).addComponent(PDB::UniqId(0), "Setup", 1, 0, 0, 0), 0u);
        ASSERT_EQ(db(kLocalSetupDB).addComponent(PDB::UniqId(0), "DLocalSetup", 1, 0, 0, 0), 0u);
        ASSERT_EQ(db(kSnapshotInfoDB).addComponent(PDB::UniqId(0), "SnapshotInfo", 1, 0, 0, 0), 0u);
        ASSERT_EQ(component().addComponent(PDB::UniqId(1), "DbgcT", 1, 0, 0, 0), 0u);
        // A second component of the same type as uid 1, so a test can tell which of the two a
        // write reached.
        ASSERT_EQ(component().addComponent(PDB::UniqId(201), "DbgcT", 1, 0, 0, 0), 0u);
        ASSERT_EQ(component().addComponent(PDB::UniqId(kPlayerUid), "DbgcPlayer", 1, 0, 0, 0), 0u);
        ASSERT_EQ(component().addComponent(PDB::UniqId(kPanelUid), "DbgcPanel", 1, 0, 0, 0), 0u);
        ASSERT_EQ(console.initialize(owner, channel, DBGC::gDebugModuleTable, DBGC::getDebugModuleTableSize()), 0u);
    }
    void TearDown() override {
        (void)console.finalize();
        // Only tests that call startThreads have set up threads; a task id of 0xFFFF marks one
        // with nothing to release.
        for (tms_test::TestThread* t : {&deviceControl, &sync, &dsp}) {
            if (t->taskId() != 0xFFFF) (void)t->release();
        }
        // In reverse order of creation, and while m_lock, which was given to each database, still
        // exists.
        for (unsigned id : {kComponentDB, kSnapshotInfoDB, kLocalSetupDB, kSetupDB, kStatusDB}) {
            (void)PDB::destroyPDB(id);
        }
        (void)PDB::gPDBCollection.clear();
        DBGC::gInstanceId = 10;
        ThreadFixture::TearDown();
    }

    static std::string descriptor(const char* name) { return slurp(std::string(VELUM_DESCRIPTOR_SRC_DIR) + "/" + name); }
    static PDB::IParameterDB& db(unsigned id) { return PDB::gPDBCollection[id]; }
    static PDB::IParameterDB& component() { return db(kComponentDB); }
    static PDB::AddressId address(unsigned dbId, unsigned uid, const char* name) {
        return db(dbId).getAddressId(PDB::UniqId(uid), name);
    }
    // The result of the read is dropped, so a wrong name or uid is not reported here; the caller
    // sees only what v holds. The y position is fixed at 0.
    static HVariant value(unsigned dbId, unsigned uid, const char* name, unsigned x = 0) {
        HVariant v;
        (void)db(dbId).getVariant(v, address(dbId, uid, name), x, 0, nullptr, 0);
        return v;
    }
    // Hex without the leading b of itemsOf: the bytes 0A FF give "0AFF", and no bytes an empty
    // string.
    static std::string bytes(const HVariant& v) {
        std::string out;
        char two[4];
        for (uint32 i = 0; i < v.getBinaryLength(); ++i) {
            snprintf(two, sizeof two, "%02X", v.toBinary()[i]);
            out += two;
        }
        return out;
    }

    // All three are initialized before the first one starts. A failed ASSERT returns from this
    // method only, and the calling test goes on unless it checks for that.
    void startThreads() {
        init(deviceControl, "DeviceControl");
        init(sync, "Sync");
        init(dsp, "DSP");
        for (tms_test::TestThread* t : {&deviceControl, &sync, &dsp}) {
            ASSERT_EQ(t->start(TMS::AbstractMessage::getNullDataMap()), 0u);
        }
    }

    // What the line printed after its echo, the prompt included.
    std::string run(const std::string& line) {
        // The echo is checked and cut off: for "pdb" it is the 5 characters "pdb" and CR LF. The
        // line must hold only characters that the editor echoes unchanged. The size check at the
        // end matters because substr throws when the start lies beyond the text.
        std::string out = feed(console, channel, line + "\r");
        const std::string echo = line + "\r\n";
        EXPECT_EQ(out.substr(0, echo.size()), echo);
        return out.size() >= echo.size() ? out.substr(echo.size()) : out;
    }

    // Destroyed with the fixture object, after TearDown has removed the databases that use it.
    PDB::ReadWriteMutex m_lock;
    CountingOwner owner;
    ScriptedChannel channel;
    DBGC::DebugConsole console;
    tms_test::TestThread deviceControl, sync, dsp;
};

}  // namespace dbgc_test

#endif  // DBGC_MODULEFIXTURE_H
