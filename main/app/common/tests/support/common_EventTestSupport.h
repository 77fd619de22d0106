// Test support for the event maker and executor: recording threads under the names the handlers
// send to, a "System" stand-in whose release is only counted, a recorder of the commands given
// to ExecuteSystemCommand, and the device's own "Profile", "Status" and "DLocalSetup" databases
// in the process-wide collection.
#ifndef COMMON_EVENTTESTSUPPORT_H
#define COMMON_EVENTTESTSUPPORT_H

#include "hlib_TestHooks.h"
#include "ossupport_System.h"
#include "oswrap.h"
#include "pdb_ComponentInfoParserJSON.h"
#include "pdb_ComponentInfoRepository.h"
#include "pdb_Mutex.h"
#include "pdb_ParameterDBCollection.h"
#include "tms_TestThread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#ifndef VELUM_DESCRIPTOR_SOURCE_DIR
#error "VELUM_DESCRIPTOR_SOURCE_DIR must name the device's descriptor folder"
#endif

namespace common_test {

// Every thread an event handler sends to, the ones this system lacks included.
inline const char* const kRecordingThreadNames[] = {"Sync", "DeviceControl", "VelumOscServer", "VDProtocol",
                                                     "HUI",  "ExtCtrl",       "FirmwareUpdate"};

// Stands in for the thread whose release ends the process: it counts the calls instead.
class SystemStandIn : public tms_test::TestThread {
public:
    // Stops the thread for real before this type's part is gone: its loop still calls hooks.
    ~SystemStandIn() override { (void)tms_test::TestThread::release(); }
    uint32 release() override {
        ++m_releases;
        return 0;
    }
    [[nodiscard]] int releases() const { return m_releases.load(); }

private:
    std::atomic<int> m_releases{0};
};

// Installs itself as the observer of ExecuteSystemCommand for its lifetime.
class SystemCommandRecorder {
public:
    SystemCommandRecorder() {
        clear();
        OSSUPPORT::SetSystemCommandObserver(&record);
    }
    ~SystemCommandRecorder() { OSSUPPORT::SetSystemCommandObserver(nullptr); }
    SystemCommandRecorder(const SystemCommandRecorder&) = delete;
    SystemCommandRecorder& operator=(const SystemCommandRecorder&) = delete;

    [[nodiscard]] static std::vector<std::string> commands() {
        std::lock_guard<std::mutex> lock(mutex());
        return store();
    }
    static void clear() {
        std::lock_guard<std::mutex> lock(mutex());
        store().clear();
    }

private:
    static void record(const std::string& command) {
        std::lock_guard<std::mutex> lock(mutex());
        store().push_back(command);
    }
    static std::mutex& mutex() {
        static std::mutex m;
        return m;
    }
    static std::vector<std::string>& store() {
        static std::vector<std::string> s;
        return s;
    }
};

// A message's data as one line, keys in map order: texts quoted, u/i for unsigned and signed
// numbers, binary values as upper-case hex after "b:".
inline std::string describe(const TMS::AbstractMessage& m) {
    std::string out;
    for (const auto& [key, value] : m.arguments()) {
        if (!out.empty()) out += ' ';
        out += key;
        out += '=';
        char buf[32];
        switch (value.getType()) {
            case HVariant::STR:
                out += '"' + std::string(value.toString(), value.getStringLength()) + '"';
                break;
            case HVariant::UINT:
                std::snprintf(buf, sizeof buf, "u%u", static_cast<unsigned>(value.toUInt32()));
                out += buf;
                break;
            case HVariant::SINT:
                std::snprintf(buf, sizeof buf, "i%d", static_cast<int>(value.toInt32()));
                out += buf;
                break;
            case HVariant::BIN:
                out += "b:";
                for (uint32 i = 0; i < value.getBinaryLength(); ++i) {
                    std::snprintf(buf, sizeof buf, "%02X", value.toBinary()[i]);
                    out += buf;
                }
                break;
            default:
                out += "?";
        }
    }
    return out;
}

inline std::string readDescriptor(const char* name) {
    std::ifstream in(std::string(VELUM_DESCRIPTOR_SOURCE_DIR) + "/" + name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The recording threads, the "System" stand-in and the "Profile" (0), "Status" (1) and
// "DLocalSetup" (4) databases from the shipped descriptors.
class EventFixture : public tms_test::ThreadFixture {
protected:
    static constexpr uint32 kProfile = 0, kStatus = 1, kLocalSetup = 4;

    // The suite starts the OS layer and ends it again, as the binary's other suites expect.
    static void SetUpTestSuite() { ownsOswrap() = oswrap_init() == 0; }
    static void TearDownTestSuite() {
        if (ownsOswrap()) (void)oswrap_exit();
        ownsOswrap() = false;
    }
    static bool& ownsOswrap() {
        static bool owns = false;
        return owns;
    }

    void SetUp() override {
        tms_test::ThreadFixture::SetUp();
        hlib_test::resetHooks();
        for (const char* name : kRecordingThreadNames) {
            m_threads.push_back(std::make_unique<tms_test::TestThread>(16));
            init(*m_threads.back(), name);
        }
        m_system = std::make_unique<SystemStandIn>();
        init(*m_system, "System");
        ASSERT_EQ(0u, PDB::getComponentInfoRepository().clear());
        makeDatabase(kProfile, "Profile", "Profile_1.json");
        makeDatabase(kStatus, "Status", "Status_1.json");
        makeDatabase(kLocalSetup, "DLocalSetup", "DLocalSetup_1.json");
    }
    void TearDown() override {
        for (uint32 id : m_made) (void)PDB::destroyPDB(id);
        m_made.clear();
        m_threads.clear();
        m_system.reset();
        tms_test::ThreadFixture::TearDown();
    }

    void makeDatabase(uint32 id, const char* type, const char* file) {
        const PDB::ComponentInfo info = PDB::parseComponentInfoJSON(readDescriptor(file).c_str());
        ASSERT_TRUE(info.isValid()) << file;
        ASSERT_EQ(0u, PDB::getComponentInfoRepository().addComponentInfo(info));
        ASSERT_EQ(0u, PDB::createPDB(id, type, &m_locks[id], 0));
        m_made.push_back(id);
        ASSERT_EQ(0u, PDB::gPDBCollection[id].addComponent(PDB::UniqId(0), type, 1, 0, 0, 0));
    }
    static PDB::IParameterDB& db(uint32 id) { return PDB::gPDBCollection[id]; }
    static PDB::AddressId address(uint32 id, const char* name) {
        return db(id).getAddressId(PDB::UniqId(0), name);
    }
    static void setSessionKey(const char* key) {
        ASSERT_EQ(0u, db(kProfile).setString(address(kProfile, "Specification/SessionKey"), 0, 0, key, 0));
    }

    tms_test::TestThread& thread(const char* name) {
        for (size_t i = 0; i < m_threads.size(); ++i)
            if (std::string(kRecordingThreadNames[i]) == name) return *m_threads[i];
        ADD_FAILURE() << "no recording thread " << name;
        return *m_threads.front();
    }
    // The messages name received so far, each as describe() gives it.
    std::vector<std::string> received(const char* name) {
        std::vector<std::string> out;
        for (const TMS::AbstractMessage& m : thread(name).received()) out.push_back(describe(m));
        return out;
    }
    // Waits up to 20 s until name holds count messages.
    std::vector<std::string> awaitReceived(const char* name, size_t count) {
        EXPECT_TRUE(tms_test::eventually([&] { return thread(name).received().size() >= count; })) << name;
        return received(name);
    }
    // Every recording thread has taken what was sent to it: a message sent after this marker
    // arrives after everything sent before (one queue per thread, in order).
    void drainAll() {
        for (auto& t : m_threads) t->runOnThread([] {});
    }
    void clearReceived() {
        for (auto& t : m_threads) t->clearReceived();
    }
    SystemStandIn& system() { return *m_system; }

private:
    std::vector<std::unique_ptr<tms_test::TestThread>> m_threads;
    std::unique_ptr<SystemStandIn> m_system;
    PDB::ReadWriteMutex m_locks[8];
    std::vector<uint32> m_made;
};

}  // namespace common_test

#endif  // COMMON_EVENTTESTSUPPORT_H
