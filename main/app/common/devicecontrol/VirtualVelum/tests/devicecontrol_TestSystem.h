// The device control thread's test harness: a scenario runs in a process of its own (the
// databases, the product settings and the thread repository are process-wide) in a fresh working
// folder, with the thread under a root beside recording threads that stand in for its peers.
#ifndef DEVICECONTROL_TESTSYSTEM_H
#define DEVICECONTROL_TESTSYSTEM_H

#include "dbgc_stdapi.h"
#include "devicecontrol_BasaltDeviceControlThread.h"
#include "hlib_TestFolder.h"
#include "hlib_TestHooks.h"
#include "info_BasaltProductInfo.h"
#include "kestrel_AudioComponentCollection.h"
#include "oak_OakOscServerThread.h"
#include "oswrap.h"
#include "pdb_ParameterDBCollection.h"
#include "tms_SystemThread.h"
#include "tms_ThreadRepository.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace dctest {

using BASALT::BasaltDeviceControlThread;

inline bool eventually(const std::function<bool()>& cond, int limitMs = 30000) {
    for (int i = 0; i < limitMs; ++i) {
        if (cond())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return cond();
}

// Exit codes of the scenarios: 0 when every check held, else the number of the first that failed.
inline std::atomic<int> gFailed{0};
inline void check(bool ok, int code) {
    int none = 0;
    if (!ok)
        gFailed.compare_exchange_strong(none, code);
}

// The scenario's result; on a failure the log goes to the standard error for the report.
inline int finish() {
    if (gFailed.load() != 0)
        for (const auto& l : hlib_test::logLines())
            std::fprintf(stderr, "%s", l.message.c_str());
    return gFailed.load();
}

inline std::string readText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

inline void writeText(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

// A fresh working folder with settings of the given application type ("" for none) whose data
// folders are systemData (the built program's by default).
// A folder of a program run before: the same settings in a given folder.
inline std::string enterFolder(const char* dir, const char* type,
                               const std::string& systemData = VELUM_SYSTEM_DATA,
                               const std::string& extraSettings = "") {
    if (oswrap_init() != 0 || TMS::createThreadRepository() != 0)
        _exit(92);
    if (!dir || chdir(dir) != 0)
        _exit(90);
    writeText(std::string(dir) + "/SystemSetting.ini", "[Setting]\nSystemDataPath=" + systemData + "\n" +
                                                           extraSettings +
                                                           "[ProductInfo]\nApplicationType=" + type + "\n");
    if (HLIB_FAILED(BASALT::BasaltProductInfo::getInstance().initialize(dir)))
        _exit(91);
    return dir;
}

// The running death test's folder; the scenarios' folders lie in it.
inline hlib_test::TestFolder* gFolder = nullptr;

inline std::string freshFolder(const char* prefix) {
    const std::string dir = gFolder != nullptr ? gFolder->fresh(prefix) : std::string();
    if (dir.empty())
        _exit(93);
    return dir;
}

inline std::string enterFreshFolder(const char* type, const std::string& systemData = VELUM_SYSTEM_DATA,
                                    const std::string& extraSettings = "") {
    return enterFolder(freshFolder("test_").c_str(), type, systemData, extraSettings);
}

inline std::vector<std::string> messages() {
    std::vector<std::string> out;
    for (const auto& l : hlib_test::logLines())
        out.push_back(l.message);
    return out;
}

inline bool logged(const std::string& line) {
    for (const auto& l : hlib_test::logLines())
        if (l.message == line)
            return true;
    return false;
}

// The lines of the list in this order among the log's lines.
inline bool loggedInOrder(const std::vector<std::string>& lines) {
    size_t next = 0;
    for (const auto& l : hlib_test::logLines())
        if (next < lines.size() && l.message == lines[next])
            ++next;
    return next == lines.size();
}

// Work handed to a thread's own task through its queue: each job runs there between the thread's
// messages, in order with them.
class Jobs {
public:
    static constexpr uint32 kJobId = 0x4A0B;

    // Queues fn without waiting for it to run.
    bool post(TMS::AbstractThread& thread, std::function<void()> fn) {
        return enqueue(thread, std::move(fn)) != 0;
    }
    // Queues fn and waits until it has run.
    bool run(TMS::AbstractThread& thread, std::function<void()> fn) {
        const uint64_t ticket = enqueue(thread, std::move(fn));
        return ticket != 0 && eventually([&] { return m_done.load() >= ticket; });
    }
    // On the thread: runs the next job when the message is one of them.
    bool take(const TMS::AbstractMessage& m) {
        if (m.messageId() != kJobId)
            return false;
        std::function<void()> job;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            if (!m_jobs.empty()) {
                job = std::move(m_jobs.front());
                m_jobs.pop_front();
            }
        }
        if (job)
            job();
        ++m_done;
        return true;
    }

private:
    // The job's ticket, 0 when it could not be queued.
    uint64_t enqueue(TMS::AbstractThread& thread, std::function<void()> fn) {
        uint64_t ticket = 0;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_jobs.push_back(std::move(fn));
            ticket = ++m_posted;
        }
        return thread.sendMessageWithWaiting(TMS::AbstractMessage(kJobId)) == 0 ? ticket : 0;
    }

    std::mutex m_mutex;
    std::deque<std::function<void()>> m_jobs;
    uint64_t m_posted = 0;
    std::atomic<uint64_t> m_done{0};
};

// A thread that records the events and messages it receives; delayMs stands for a slow peer.
class Recorder : public TMS::AbstractThread {
public:
    explicit Recorder(uint32 queueCapacity = 20, uint32 delayMs = 0)
        : TMS::AbstractThread(queueCapacity), m_delayMs(delayMs) {}
    uint32 onReceiveEvent(uint32 bit) override {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_events.push_back(bit);
        return 0;
    }
    uint32 onReceiveMessage(const TMS::AbstractMessage& m) override {
        if (m_jobs.take(m))
            return 0;
        if (m_delayMs != 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(m_delayMs));
        std::lock_guard<std::mutex> lock(m_mutex);
        m_messages.push_back(m);
        return 0;
    }
    // Runs fn on the thread's own task (so that messages made there come from this thread) and
    // waits for it.
    bool runOnThread(const std::function<void()>& fn) { return m_jobs.run(*this, fn); }
    bool post(const std::function<void()>& fn) { return m_jobs.post(*this, fn); }
    uint32 onChangeSystemInfo() override {
        (void)TMS::AbstractThread::onChangeSystemInfo();
        HVariant v;
        if (getSysParam(v, "PDBState", 0) == 0)
            m_pdbState = v.toUInt32();
        return 0;
    }
    std::vector<uint32> events() const {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_events;
    }
    size_t eventCount(uint32 bit) const {
        std::lock_guard<std::mutex> lock(m_mutex);
        size_t n = 0;
        for (uint32 e : m_events)
            n += e == bit;
        return n;
    }
    std::vector<TMS::AbstractMessage> received() const {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_messages;
    }
    // Forgets what arrived, so that a long run's records do not count as its heap.
    void forget() {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_messages.clear();
        m_messages.shrink_to_fit();
        m_events.clear();
        m_events.shrink_to_fit();
    }
    // Sets a system parameter as its owner does and publishes it.
    bool publish(const char* name, const HVariant& value, uint32 index = 0) {
        uint32 r = 1;
        return runOnThread([&] {
                   r = setSysParam(name, index, value);
                   if (r == 0)
                       r = flushSysParam();
               }) &&
               r == 0;
    }
    std::atomic<uint32> m_pdbState{0xFFFFFFFFu};

private:
    const uint32 m_delayMs;
    Jobs m_jobs;
    mutable std::mutex m_mutex;
    std::vector<uint32> m_events;
    std::vector<TMS::AbstractMessage> m_messages;
};

// The device control thread, with jobs run on its own task (as its hooks run there) and a look
// at its state just before it finalises.
class TestDeviceControl : public BasaltDeviceControlThread {
public:
    uint32 onReceiveMessage(const TMS::AbstractMessage& m) override {
        if (m_jobs.take(m))
            return 0;
        return BasaltDeviceControlThread::onReceiveMessage(m);
    }
    uint32 onFinalize() override {
        if (beforeFinalize)
            beforeFinalize(*this);
        return BasaltDeviceControlThread::onFinalize();
    }
    bool runOnThread(const std::function<void()>& fn) { return m_jobs.run(*this, fn); }
    bool post(const std::function<void()>& fn) { return m_jobs.post(*this, fn); }
    // The answer of fn, asked on the thread (where its state changes); false when it did not run.
    bool ask(const std::function<bool()>& fn) {
        bool answer = false;
        return runOnThread([&] { answer = fn(); }) && answer;
    }
    // Set before the start: runs on the thread's task after its CLOSING.
    std::function<void(TestDeviceControl&)> beforeFinalize;

private:
    Jobs m_jobs;
};

// What a scenario's system holds besides "Sync", "VelumOscServer" and "DeviceControl".
struct SystemOptions {
    const char* rootName = "Root";
    std::vector<const char*> others;
    uint32 oscQueue = 20;
    uint32 oscDelayMs = 0;

    SystemOptions& root(const char* name) {
        rootName = name;
        return *this;
    }
    SystemOptions& with(std::vector<const char*> names) {
        others = std::move(names);
        return *this;
    }
    // The real "VelumOscServer" in place of the recording one ("osc" then stays unused).
    bool realOsc = false;
    SystemOptions& withRealOsc() {
        realOsc = true;
        return *this;
    }
    // A thread of the test's in place of the recording "Sync" (which then stays unused).
    TMS::AbstractThread* syncThread = nullptr;
    SystemOptions& withSync(TMS::AbstractThread& thread) {
        syncThread = &thread;
        return *this;
    }
    // "VelumOscServer" as a slow peer with a short queue.
    SystemOptions& slowOsc(uint32 queue, uint32 delayMs) {
        oscQueue = queue;
        oscDelayMs = delayMs;
        return *this;
    }
};

// The root of a scenario's threads. As the program's root, it takes its children in its own
// start-up, so the staged start sees them all: a child added later would find an earlier stage
// started already, or a later one skipped.
class TestRoot : public TMS::SystemThread {
public:
    TestRoot() : TMS::SystemThread(5) {}
    std::vector<TMS::AbstractThread*> children;
    uint32 onInitialize(const TMS::DataMap& args) override {
        check(BASALT::registSystemInfo(*this) == 0, 72);
        for (TMS::AbstractThread* t : children)
            check(addThread(*t) == 0, 77);
        return TMS::SystemThread::onInitialize(args);
    }
};

// The device control thread with recording threads under a root.
class System {
public:
    explicit System(const SystemOptions& options = SystemOptions())
        : osc(options.oscQueue, options.oscDelayMs) {
        const TMS::DataMap& none = TMS::AbstractMessage::getNullDataMap();
        TMS::AbstractThread* syncThread = options.syncThread != nullptr ? options.syncThread : &sync;
        // A real Sync thread holds the component collection while it runs: as in the program, it
        // starts after DeviceControl, which makes the collection, and ends before it.
        check(syncThread->initialize("Sync", 0, options.syncThread != nullptr ? 2 : 1, 0x8000, 0x10000, 100, 10,
                                     none) == 0,
              73);
        m_watcher = options.syncThread == nullptr ? &sync : options.realOsc ? static_cast<TMS::AbstractThread*>(&dc) : &osc;
        TMS::AbstractThread* oscThread = &osc;
        if (options.realOsc) {
            realOsc = std::make_unique<OAK::OakOscServerThread>();
            oscThread = realOsc.get();
        }
        // The real OSC thread reads the databases when it runs: as in the program, it starts once
        // DeviceControl, which makes them, runs.
        check(oscThread->initialize("VelumOscServer", 0, options.realOsc ? 2 : 1, 0x8000, 0x10000, 100, 10, none) == 0,
              74);
        check(dc.initialize("DeviceControl", 0, 1, 0x20000, 0x10000, 200, 10, none) == 0, 75);
        std::vector<TMS::AbstractThread*> threads = {syncThread, oscThread, &dc};
        for (const char* name : options.others) {
            others.push_back(std::make_unique<Recorder>());
            check(others.back()->initialize(name, 0, 1, 0x8000, 0x10000, 100, 10, none) == 0, 74);
            threads.push_back(others.back().get());
        }
        for (TMS::AbstractThread* t : threads)
            check(t->waitStatus(TMS::STOP) == 0, 76);
        root.children = threads;
        check(root.initialize(options.rootName, 0, 0, 0x8000, 0x10000, 100, 10, none) == 0, 70);
        check(root.waitStatus(TMS::STOP) == 0, 71);
    }
    void start() {
        check(root.start(TMS::AbstractMessage::getNullDataMap()) == 0, 78);
        check(eventually([this] { return dc.status() == TMS::RUN; }), 79);
    }
    uint32 state() {
        HVariant v;
        (void)m_watcher->getSysParam(v, "KESTRELmState", 0);
        return v.toUInt32();
    }
    bool reaches(const char* line) {
        return eventually([&] { return logged(line); });
    }
    void stop() {
        // The real OSC thread closes first, as in the program: it uses the component collection
        // that DeviceControl's end finalises.
        if (realOsc)
            check(realOsc->release() == 0, 86);
        check(root.release() == 0, 85);
        (void)TMS::destroyThreadRepository();
    }
    // One of the recording threads named at construction.
    Recorder& thread(const char* name) {
        for (auto& t : others)
            if (std::strcmp(t->name(), name) == 0)
                return *t;
        _exit(94);
    }

    TestRoot root;
    Recorder sync;
    Recorder osc;
    TestDeviceControl dc;
    std::unique_ptr<OAK::OakOscServerThread> realOsc;
    std::vector<std::unique_ptr<Recorder>> others;

private:
    // A recording thread whose copy of the system parameters is read.
    TMS::AbstractThread* m_watcher = &sync;
};

inline constexpr char kRunning[] =
    "[i] BasaltDeviceControlThread::onChangeSystemInfo - KESTRELMSTAT_RUNNING\n";
inline constexpr char kCreating[] =
    "[i] BasaltDeviceControlThread::onChangeSystemInfo - KESTRELMSTAT_CONFIGURING_CREATING\n";
inline constexpr char kRegistering[] =
    "[i] BasaltDeviceControlThread::onChangeSystemInfo - KESTRELMSTAT_CONFIGURING_REGISTERING\n";
inline constexpr char kWaitingConfigure[] =
    "[i] BasaltDeviceControlThread::onChangeSystemInfo - KESTRELMSTAT_WAITINGCONFIGURE\n";
inline constexpr char kWaitingRelease[] =
    "[i] BasaltDeviceControlThread::onChangeSystemInfo - KESTRELMSTAT_WAITINGRELEASE\n";

inline HVariant value(uint32 db, const char* address, uint32 x = 0, uint32 y = 0) {
    HVariant v;
    PDB::IParameterDB& d = PDB::gPDBCollection[db];
    (void)d.getVariant(v, d.getAddressId(PDB::UniqId(0), address), x, y, nullptr, 0);
    return v;
}

inline HVariant defaultValue(uint32 db, const char* address) {
    HVariant v;
    PDB::IParameterDB& d = PDB::gPDBCollection[db];
    (void)d.getDefault(v, d.getAddressId(PDB::UniqId(0), address), 0, 0);
    return v;
}

inline std::vector<std::string> recordedCommands(const Recorder& r) {
    std::vector<std::string> out;
    for (const TMS::AbstractMessage& m : r.received()) {
        const char* name = m["CommandName"].toString();
        out.push_back(name ? name : "");
    }
    return out;
}

// The host as the tests want it: commands recorded and answered, a fixed hardware address,
// warnings recorded.
inline std::mutex gHostMutex;
inline std::vector<std::string> gCommands;
inline std::vector<std::string> gWarnings;
inline std::string gClockAnswer = "0\n";
inline unsigned char gMac[6] = {0x00, 0x11, 0x22, 0x33, 0x44, 0x55};

inline BasaltDeviceControlThread::Platform testPlatform() {
    BasaltDeviceControlThread::Platform p = BasaltDeviceControlThread::defaultPlatform();
    p.executeSystemCommand = [](std::string& command, std::string& output) -> uint32 {
        std::lock_guard<std::mutex> lock(gHostMutex);
        gCommands.push_back(command);
        if (command.find("hwclock") != std::string::npos)
            output = gClockAnswer;
        return 0;
    };
    p.getMacAddress = [](const char*, unsigned char* address, unsigned int size) -> uint32 {
        if (size >= 6)
            std::memcpy(address, gMac, 6);
        return 0;
    };
    p.requestWarning = [](const char* name) -> uint32 {
        std::lock_guard<std::mutex> lock(gHostMutex);
        gWarnings.push_back(name);
        return 0;
    };
    return p;
}

inline size_t warnings(const char* name) {
    std::lock_guard<std::mutex> lock(gHostMutex);
    size_t n = 0;
    for (const std::string& w : gWarnings)
        n += w == name;
    return n;
}

class DeviceControlDeathTest : public ::testing::Test {
protected:
    void SetUp() override {
        GTEST_FLAG_SET(death_test_style, "threadsafe");
        ASSERT_FALSE(m_folder.path().empty());
        gFolder = &m_folder;
    }
    void TearDown() override { gFolder = nullptr; }

    hlib_test::TestFolder m_folder{"/tmp/devicecontrol_test_XXXXXX"};
};

// A scenario's process: a fresh folder of the application type ("" for none) over the data folders,
// the test host, the system started until the thread logs line; then body, the release, and the
// process's end with the number of the first check that failed.
[[noreturn]] inline void runScenario(const char* type, const char* line,
                                     const std::function<void(System&)>& body,
                                     const SystemOptions& options = SystemOptions(),
                                     const std::string& data = VELUM_SYSTEM_DATA) {
    enterFreshFolder(type, data);
    BasaltDeviceControlThread::setPlatform(testPlatform());
    System s(options);
    s.start();
    check(s.reaches(line), 1);
    body(s);
    s.stop();
    _exit(finish());
}

// ---- helpers of the run-time scenarios

// A system-data folder beside the built one: its descriptors, the shipped component library and
// the test component types of the device control thread (and the probe).
inline std::string dataWithTestTypes() {
    namespace fs = std::filesystem;
    const std::string data = freshFolder("data_");
    fs::create_directory_symlink(std::string(VELUM_SYSTEM_DATA) + "/Descriptor", data + "/Descriptor");
    fs::create_directories(data + "/Component");
    for (const char* folder : {VELUM_SYSTEM_DATA "/Component", DEVICECONTROL_TEST_TYPES})
        for (const auto& entry : fs::directory_iterator(folder))
            if (entry.path().extension() == ".so")
                fs::create_symlink(entry.path(), data + "/Component/" + entry.path().filename().string());
    fs::create_symlink(PROBE_TEST_TYPE, data + "/Component/libProbe_1.so");
    return data;
}

// What the debug print API wrote since the last take.
class PrintChannel : public DBGC::IDebugConsoleLowIO {
public:
    uint32 initialize(DBGC::IDebugConsoleLowIOCallback&) override { return 0; }
    uint32 finalize() override { return 0; }
    uint32 pollChar() override { return 0; }
    uint32 receive(unsigned char*, unsigned int, unsigned int* received) override {
        *received = 0;
        return 0;
    }
    uint32 send(const unsigned char* data, unsigned int size, unsigned int* sent) override {
        std::lock_guard<std::mutex> g(m_mutex);
        m_text.append(reinterpret_cast<const char*>(data), size);
        *sent = size;
        return 0;
    }
    uint32 flush() override { return 0; }
    std::string text() const {
        std::lock_guard<std::mutex> g(m_mutex);
        return m_text;
    }
    std::string take() {
        std::lock_guard<std::mutex> g(m_mutex);
        std::string out;
        out.swap(m_text);
        return out;
    }
    // The printed lines holding the text.
    std::vector<std::string> linesWith(const std::string& part) const {
        std::vector<std::string> out;
        std::istringstream in(text());
        for (std::string line; std::getline(in, line);)
            if (line.find(part) != std::string::npos)
                out.push_back(line + "\n");
        return out;
    }

private:
    mutable std::mutex m_mutex;
    std::string m_text;
};

inline PrintChannel& prints() {
    static PrintChannel channel;
    static const bool added = [] {
        (void)dbgSetDbgMode(1);
        return dbgAddLowIO(channel) == 0;
    }();
    (void)added;
    return channel;
}

// A command's keys; the key texts must outlive the message (literals).
using Keys = std::vector<std::pair<const char*, HVariant>>;

inline TMS::AbstractMessage makeCommand(const char* name, const Keys& keys, uint32 id = 0) {
    TMS::AbstractMessage m(TMS::MESSAGE_USER, id);
    if (name != nullptr)
        (void)m.addData("CommandName", name);
    for (const auto& k : keys)
        m[k.first] = k.second;
    return m;
}

// Sent from a recording thread (answers to the sender reach it); true once "DeviceControl" has
// handled it.
inline bool command(System& s, Recorder& from, const char* name, const Keys& keys = {}, uint32 id = 0) {
    bool sent = false;
    return from.runOnThread(
               [&] { sent = makeCommand(name, keys, id).sendWithWaiting("DeviceControl") == 0; }) &&
           sent && s.dc.runOnThread([] {});
}

// The messages of that command name a recording thread received.
inline std::vector<TMS::AbstractMessage> named(const Recorder& r, const std::string& name) {
    std::vector<TMS::AbstractMessage> out;
    for (const TMS::AbstractMessage& m : r.received())
        if (m.data("CommandName").toStdString() == name)
            out.push_back(m);
    return out;
}

// A component of a test type added through the command, as the editor's side adds one.
inline bool addTestComponent(System& s, const char* type, uint32 uid, uint32 numX, uint32 numY) {
    if (!command(s, s.sync, "addAudioComponent",
                 {{"ComponentName", HVariant(type)},
                  {"MajorVersion", HVariant(1u)},
                  {"UniqID", HVariant(uid)},
                  {"NumX", HVariant(numX)},
                  {"NumY", HVariant(numY)}}))
        return false;
    bool there = false;
    return s.dc.runOnThread([&] {
        there = KESTREL::AudioComponentCollection::singleton().component(uid) != nullptr;
    }) && there;
}

// An element of a component's address in "Component" (10) or "ComponentFT" (11).
inline HVariant element(uint32 db, uint32 uid, const char* address, uint32 x = 0, uint32 y = 0) {
    HVariant v;
    PDB::IParameterDB& d = PDB::gPDBCollection[db];
    (void)d.getVariant(v, d.getAddressId(PDB::UniqId(uid), address), x, y, nullptr, 0);
    return v;
}

inline bool setElement(uint32 db, uint32 uid, const char* address, const HVariant& value, uint32 x = 0,
                       uint32 y = 0) {
    PDB::IParameterDB& d = PDB::gPDBCollection[db];
    const PDB::AddressId id = d.getAddressId(PDB::UniqId(uid), address);
    return (value.getType() == HVariant::BIN
                ? d.setBinary(id, x, y, value.toBinary(), value.getBinaryLength(), 255)
                : d.setVariant(id, x, y, value, 255)) == 0;
}

inline bool setValue(uint32 db, const char* address, const HVariant& value, uint32 x = 0, uint32 y = 0) {
    return setElement(db, 0, address, value, x, y);
}

// A thread event of the device control thread, raised as a platform service raises it.
inline bool raiseEvent(uint32 event) {
    return TMS::getThreadByName("DeviceControl").sendEvent(event) == 0;
}

// True when nothing made cond true within ms: for checks where a late arrival is itself a fault.
inline bool staysFalse(const std::function<bool()>& cond, int ms = 600) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (std::chrono::steady_clock::now() < end) {
        if (cond())
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return !cond();
}

} // namespace dctest

#endif // DEVICECONTROL_TESTSYSTEM_H
