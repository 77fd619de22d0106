// Storage export driven by an owner thread's local event, its failures, and the alert functions.
#include "common_KRVStorageThread.h"

#include "common_KRVArchiveNameMask.h"
#include "common_KRVFileNameFunc.h"
#include "fcache_ArchiveFile.h"
#include "hlib_TestHooks.h"
#include "info_BasaltProductInfo.h"
#include "oswrap.h"
#include "pdb_ComponentInfoParserJSON.h"
#include "pdb_ComponentInfoRepository.h"
#include "pdb_Mutex.h"
#include "pdb_ParameterDBCollection.h"
#include "tms_TestThread.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <regex>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using STORAGE::KRVStorageThread;
using tms_test::eventually;

namespace {

// The owner binds its storage object to this number, and step() feeds the same number by hand.
constexpr uint32 kEvent = 19;
constexpr uint32 kStatusDb = 1;

// The owner: embeds the object and, while forwarding, hands it every message and local event.
class Owner : public tms_test::Recording<BASALT::BasaltAppThread> {
public:
    // The base and the members are built before this body runs, so storage already exists when it
    // is bound to the thread.
    Owner() : Recording(20) { storage.setup(this, kEvent); }
    // The event is recorded in either mode. With forwarding off it goes no further, and an export
    // advances only when the test calls step().
    uint32 onReceiveEvent(uint32 bit) override {
        (void)Recording::onReceiveEvent(bit);
        return forward.load() ? BASALT::BasaltAppThread::onReceiveEvent(bit) : 0;
    }
    uint32 onReceiveLocalEvent(unsigned int event) override {
        // The result is kept for the test and 0 is returned, so a failing export step is not
        // passed on as a failure of the thread. The lock is taken only after the call, so storage
        // never runs under it.
        const uint32 r = storage.onReceiveLocalEvent(event);
        std::lock_guard<std::mutex> lock(m_mutex);
        m_eventResults.push_back(r);
        return 0;
    }
    uint32 onReceiveMessage(const TMS::AbstractMessage& m) override {
        const uint32 r = Recording::onReceiveMessage(m);
        // The test's own job messages are kept from the storage object, as is everything while
        // forwarding is off.
        if (forward.load() && !(m.messageType() == TMS::MESSAGE_USER && m.messageId() == tms_test::kJobId)) {
            const char* name = m.data("CommandName").toString();
            const bool ping = name != nullptr && std::string(name) == "Ping";
            const uint32 s = storage.onReceiveMessage(m);
            std::lock_guard<std::mutex> lock(m_mutex);
            m_messageResults.push_back(s);
            // Sampled on the owner's thread straight after the message was handled, so true means
            // the export was still open when the Ping got its turn.
            if (ping) pingWhileExporting = storage.isExporting();
        }
        return r;
    }
    // Returns a copy made under the lock, because the owner's thread may append while the test
    // reads.
    std::vector<uint32> eventResults() const {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_eventResults;
    }
    std::vector<uint32> messageResults() const {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_messageResults;
    }

    KRVStorageThread storage;
    // Atomic because the test's thread sets it while the owner's thread reads it.
    std::atomic<bool> forward{true};
    std::atomic<bool> pingWhileExporting{false};

private:
    mutable std::mutex m_mutex;
    std::vector<uint32> m_eventResults;
    std::vector<uint32> m_messageResults;
};

// One UINT32 parameter in a 1 by 1 pattern, 0 by default and with the full 32-bit range, so bits
// beside the export's own can be set in it.
const char kStatusDescriptor[] =
    "{\"component\": {\"name\": \"Status\", \"majorVer\": 1, \"minX\": 1, \"minY\": 1, \"maxX\": 1, \"maxY\": 1, "
    "\"parameters\": [{\"strAddress\": \"DeviceBusyFlag\", \"type\": \"UINT32\", \"patternX\": \"1\", "
    "\"patternY\": \"1\", \"min\": \"0\", \"max\": \"4294967295\", \"def\": \"0\"}]}}";

// A value that gives no string becomes a visible marker, so it cannot be mistaken for an empty
// one.
std::string text(const TMS::AbstractMessage& m, const char* key) {
    const char* s = m.data(key).toString();
    return s ? s : "<none>";
}

// Lists the names of the arguments, so a test can also see that a reply carries nothing beyond the
// expected ones.
std::vector<std::string> keys(const TMS::AbstractMessage& m) {
    std::vector<std::string> out;
    for (const auto& kv : m.arguments()) out.push_back(kv.first);
    return out;
}

// A file that cannot be opened reads as an empty string, so the tests compare with known non-empty
// content.
std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// With the error code a folder that cannot be opened gives an empty list instead of an exception.
// Sorting makes positions in the result dependable.
std::vector<std::string> names(const std::string& dir) {
    std::vector<std::string> out;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(dir, ec)) out.push_back(e.path().filename().string());
    std::sort(out.begin(), out.end());
    return out;
}

std::vector<std::string> warnings() {
    std::vector<std::string> out;
    for (const auto& w : hlib_test::warningRequests()) out.push_back(w.id);
    return out;
}

// The free space query is set as a plain function, which cannot capture anything, so the value it
// reports has to be global.
unsigned long long gFreeSpace = 0;
unsigned long long injectedFreeSpace(const char*) { return gFreeSpace; }

// Gives the stamp 20240305070809. The unnamed fourth argument is left unwritten.
uint32 fixedClock(unsigned int* year, unsigned int* month, unsigned int* day, unsigned int*, unsigned int* hour,
                  unsigned int* minute, unsigned int* second) {
    *year = 2024, *month = 3, *day = 5, *hour = 7, *minute = 8, *second = 9;
    return 0;
}

// Two running threads, a status database and a private folder tree. The requester sends commands
// and collects replies. The owner either passes its messages and events to storage by itself, or,
// with forward off, only records them while the test drives storage through request() and step().
class StorageExport : public ::testing::Test {
protected:
    // An earlier suite of the binary may have left the kernel layer running.
    static void SetUpTestSuite() { s_ownKernel = oswrap_init() == 0; }
    static void TearDownTestSuite() {
        if (s_ownKernel) (void)oswrap_exit();
    }
    static inline bool s_ownKernel = false;

    void SetUp() override {
        // A local array, because mkdtemp writes the final name over the X characters.
        char folder[] = "/tmp/velum_export_XXXXXX";
        ASSERT_NE(mkdtemp(folder), nullptr);
        m_root = folder;
        userLog = m_root + "/log/user";
        developLog = m_root + "/log/develop";
        core = m_root + "/core";
        userFile = m_root + "/userfile";
        exportDir = m_root + "/export";
        // Only the destination is made. The source folders stay absent, so each test decides which
        // of them exist and what they hold.
        fs::create_directories(exportDir);
        // Has to be on disk before the product information reads the folder; the temporary stream
        // closes it by the end of the statement.
        std::ofstream(m_root + "/SystemSetting.ini")
            << "[Setting]\nUserLogPath=" << userLog << "\nDevelopLogPath=" << developLog << "\nCoreDumpPath=" << core
            << "\nUserFilePath=" << userFile << "\n";
        BASALT::BasaltProductInfo& info = BASALT::BasaltProductInfo::getInstance();
        // The instance is shared by the tests of the process. Where initialising is refused,
        // loading makes it read this test's folder, and the assertion below proves that the paths
        // are the new ones.
        if (info.initialize(m_root.c_str()) != 0) {
            ASSERT_EQ(info.load(m_root.c_str()), 0u);
        }
        ASSERT_EQ(info.userLogPath(), userLog);

        // Emptied first, since the repository is shared too and the component is added again for
        // each test. The descriptor has to be registered before the database can take the
        // component by name.
        ASSERT_EQ(PDB::getComponentInfoRepository().clear(), 0u);
        const PDB::ComponentInfo component = PDB::parseComponentInfoJSON(kStatusDescriptor);
        ASSERT_TRUE(component.isValid());
        ASSERT_EQ(PDB::getComponentInfoRepository().addComponentInfo(component), 0u);
        ASSERT_EQ(PDB::createPDB(kStatusDb, "Status", &m_lock, 0), 0u);
        ASSERT_EQ(status().addComponent(PDB::UniqId(0), "Status", 1, 0, 0, 0), 0u);

        // Comes before both threads are initialised; the teardown goes the other way, threads
        // first.
        ASSERT_EQ(TMS::createThreadRepository(), 0u);
        const TMS::DataMap& none = TMS::AbstractMessage::getNullDataMap();
        ASSERT_EQ(owner.initialize("Owner", 0, 1, 0x8000, 0x10000, 50, 10, none), 0u);
        ASSERT_EQ(requester.initialize("Requester", 0, 1, 0x4000, 0x10000, 50, 10, none), 0u);
        for (TMS::AbstractThread* t : {static_cast<TMS::AbstractThread*>(&owner), static_cast<TMS::AbstractThread*>(&requester)}) {
            // Each thread has to have reached its stopped state before it is started.
            ASSERT_EQ(t->waitStatus(TMS::STOP), 0u);
            ASSERT_EQ(t->start(none), 0u);
        }
        // Comes last, so log lines and warnings from the preparation do not count in the tests.
        hlib_test::resetHooks();
    }
    // The threads end first, as the owner's storage object uses the database and the folders. The
    // replaced query and clocks are static and would otherwise reach later tests.
    void TearDown() override {
        EXPECT_EQ(owner.release(), 0u);
        EXPECT_EQ(requester.release(), 0u);
        (void)TMS::destroyThreadRepository();
        (void)PDB::destroyPDB(kStatusDb);
        KRVStorageThread::setFreeSpaceQuery(nullptr);
        KRV::KRVFileNameFunc::setClocks(nullptr, nullptr);
        fs::remove_all(m_root);
    }

    // Looked up by number on each call, because one test destroys the database and creates it
    // again.
    static PDB::IParameterDB& status() { return PDB::gPDBCollection[kStatusDb]; }
    // The tests show the export's mark as the value 4 in this number: a flag of 1 reads 5 during
    // an export and 1 again after it.
    static uint32 busyFlag() {
        unsigned int read = 0;
        return status().getUInt32(status().getAddressId(PDB::UniqId(0), "DeviceBusyFlag"), 0, 0, nullptr, 0, &read);
    }
    // The assertion ends only this helper; the calling test goes on with the failure recorded.
    static void setBusyFlag(uint32 v) {
        ASSERT_EQ(status().setUInt32(status().getAddressId(PDB::UniqId(0), "DeviceBusyFlag"), 0, 0, v, 0), 0u);
    }
    // Makes the parent folders as well, so a nested path can be given in one go.
    static void write(const std::string& path, const std::string& bytes = "data") {
        fs::create_directories(fs::path(path).parent_path());
        std::ofstream(path, std::ios::binary) << bytes;
    }

    // Made again and sent on the requester's own thread (a message's sender is the thread that
    // made it), so that replies come back to it.
    void send(const TMS::AbstractMessage& m) {
        requester.runOnThread([&] {
            TMS::AbstractMessage own(m.messageType(), m.messageId());
            // Only the type, the id and the arguments are carried over; the sender comes from the
            // thread this runs on.
            for (const auto& kv : m.arguments()) own[kv.first] = kv.second;
            EXPECT_EQ(own.sendWithWaiting("Owner"), 0u);
        });
    }
    // A null category, an empty path or a negative display value leaves the argument out
    // altogether, which storage treats differently from an argument that is present: DisplaysAlert
    // is echoed in the reply only when it was given.
    static TMS::AbstractMessage exportRequest(const char* category, const std::string& path, int displays = -1,
                                              uint32 id = 0) {
        TMS::AbstractMessage m(TMS::MESSAGE_USER, id);
        (void)m.addData("CommandName", "ExportFiles");
        if (!path.empty()) (void)m.addData("Path", path.c_str());
        if (category) (void)m.addData("Category", category);
        if (displays >= 0) (void)m.addData("DisplaysAlert", static_cast<uint32>(displays));
        return m;
    }
    static TMS::AbstractMessage command(const char* name) {
        TMS::AbstractMessage m(TMS::MESSAGE_USER, 0);
        (void)m.addData("CommandName", name);
        return m;
    }
    // Waits for at least n replies and returns all received since the last clearing. The tests
    // therefore also assert the exact size, which catches a reply too many.
    std::vector<TMS::AbstractMessage> replies(size_t n) {
        EXPECT_TRUE(eventually([&] { return requester.received().size() >= n; }));
        // An empty job makes the requester take one more turn, so the list is read after it has
        // dealt with the reply at hand.
        requester.runOnThread([] {});
        // A reply goes out before the owner clears its busy mark: let the owner end that turn.
        owner.runOnThread([] {});
        return requester.received();
    }

    // Manual driving: the owner only records, and the test hands messages and events on.
    uint32 deliverLast() {
        const TMS::AbstractMessage m = owner.received().back();
        uint32 r = 0;
        owner.runOnThread([&] { r = owner.storage.onReceiveMessage(m); });
        return r;
    }
    // Gives storage one event directly, past the owner's own handler, so the test gets that
    // event's result.
    uint32 step() {
        uint32 r = 0;
        owner.runOnThread([&] { r = owner.storage.onReceiveLocalEvent(kEvent); });
        return r;
    }
    // Meant for forward off; otherwise storage would get the message twice. The count is taken
    // before sending, so the wait ends on this message and not on an earlier one.
    uint32 request(const TMS::AbstractMessage& m) {
        const size_t before = owner.received().size();
        send(m);
        EXPECT_TRUE(eventually([&] { return owner.received().size() > before; }));
        return deliverLast();
    }

    // The database is created with this lock's address, so it has to outlive the database; the
    // teardown destroys the database before the members go.
    PDB::ReadWriteMutex m_lock;
    std::string m_root, userLog, developLog, core, userFile, exportDir;
    Owner owner;
    tms_test::TestThread requester;
};

}  // namespace

TEST_F(StorageExport, AlertLogsStartWithTheDevelopLogWhenTheUserLogIsEmpty) {
    // The folder exists but holds no file, so the export must pass over it and take the develop
    // log and the core folder.
    fs::create_directories(userLog);
    write(developLog + "/error.log", "first error");
    write(developLog + "/trace/a.txt", "alpha");
    write(developLog + "/trace/deep/b.txt", "beta");
    write(core + "/core.1", "dump");
    // A bit that does not belong to the export, to show that setting and clearing the mark leaves
    // it alone.
    setBusyFlag(1);
    send(exportRequest("AlertLog", exportDir, 1));
    const std::vector<TMS::AbstractMessage> got = replies(1);
    ASSERT_EQ(got.size(), 1u);
    const TMS::AbstractMessage& r = got[0];
    EXPECT_EQ(text(r, "CommandName"), "Re:ExportFiles");
    EXPECT_EQ(text(r, "Path"), exportDir);
    EXPECT_EQ(text(r, "Category"), "AlertLog");
    EXPECT_EQ(r.data("DisplaysAlert"), HVariant(1u));
    EXPECT_EQ(r.data("Result"), HVariant(0u));
    EXPECT_EQ(keys(r), (std::vector<std::string>{"Category", "CommandName", "DisplaysAlert", "Path", "Result"}));
    // The busy mark was set with the start and cleared at the end; the other bit stays.
    EXPECT_EQ(owner.messageResults(), std::vector<uint32>{0u});
    EXPECT_EQ(busyFlag(), 1u);
    EXPECT_FALSE(owner.storage.isExporting());

    const std::vector<std::string> out = names(exportDir);
    ASSERT_EQ(out.size(), 3u);
    // The real clock runs here, so only the shape of the 14 digits is checked. The stamp goes
    // before the last extension, which for core.1 is .1, and at the end of a folder's name. The
    // patterns stand in sorted order to match the listing.
    const std::regex stamped[] = {std::regex("^core_\\d{14}\\.1$"), std::regex("^error_\\d{14}\\.log$"),
                                  std::regex("^trace_\\d{14}$")};
    for (size_t i = 0; i < 3; ++i) EXPECT_TRUE(std::regex_match(out[i], stamped[i])) << out[i];
    EXPECT_EQ(readFile(exportDir + "/" + out[1]), "first error");
    EXPECT_EQ(readFile(exportDir + "/" + out[0]), "dump");
    // The subfolder arrives as an archive named after it, readable with the product's name.
    const std::string packed = exportDir + "/" + out[2];
    ASSERT_EQ(names(packed), std::vector<std::string>{"trace"});
    FILECACHE::ArchiveFile archive;
    ASSERT_EQ(archive.load(packed.c_str(), "trace", BASALT::BasaltProductInfo::getInstance().productName(), 0), 0u);
    const std::string unpacked = m_root + "/unpacked";
    fs::create_directories(unpacked);
    ASSERT_EQ(archive.unpack(unpacked.c_str(), nullptr, nullptr), 0u);
    EXPECT_EQ(readFile(unpacked + "/a.txt"), "alpha");
    EXPECT_EQ(readFile(unpacked + "/deep/b.txt"), "beta");
    // The request asked for alerts, yet a successful export raises none.
    EXPECT_TRUE(hlib_test::warningRequests().empty());
}

TEST_F(StorageExport, StoredFilesAreCopiedWithStampedNames) {
    KRV::KRVFileNameFunc::setClocks(&fixedClock, &fixedClock);
    write(userFile + "/notes.txt", "n");
    write(userFile + "/set/x.txt", "x");
    write(userFile + "/set/y/z.txt", "z");
    write(exportDir + "/notes_20240305070809.txt", "older");  // a clash is numbered
    send(exportRequest("Project", exportDir));
    const std::vector<TMS::AbstractMessage> got = replies(1);
    ASSERT_EQ(got.size(), 1u);
    // DisplaysAlert was not in the request, so it is not in the reply either.
    EXPECT_EQ(keys(got[0]), (std::vector<std::string>{"Category", "CommandName", "Path", "Result"}));
    EXPECT_EQ(got[0].data("Result"), HVariant(0u));
    // A space sorts before a dot, so the numbered copy comes first. The older file keeps its name
    // and the new one gives way.
    EXPECT_EQ(names(exportDir), (std::vector<std::string>{"notes_20240305070809 (2).txt", "notes_20240305070809.txt",
                                                          "set_20240305070809"}));
    EXPECT_EQ(readFile(exportDir + "/notes_20240305070809 (2).txt"), "n");
    // Unlike the log subfolder, a stored folder is copied as an open tree. Only its top name gets
    // the stamp; the names inside stay.
    EXPECT_EQ(readFile(exportDir + "/set_20240305070809/y/z.txt"), "z");
    EXPECT_EQ(busyFlag(), 0u);
}

// Links in the stored files lead anywhere: what they lead to never reaches the medium, and they
// stop nothing. Each is left out with a warning and the rest is copied.
TEST_F(StorageExport, LinksAreLeftOutAndTheRestIsCopied) {
    KRV::KRVFileNameFunc::setClocks(&fixedClock, &fixedClock);
    const std::string outside = m_root + "/outside";
    write(outside + "/secret.txt", "SECRET");
    write(outside + "/folder/inner.txt", "SECRET TOO");
    write(userFile + "/set/a.txt", "a");
    write(userFile + "/set/deep/b.txt", "b");
    write(userFile + "/set/z.txt", "z");
    write(userFile + "/top.txt", "top");
    // One link to a file inside a folder, one to a folder a level deeper and one to a file at the
    // top, so the nested copy and the top level are both covered.
    fs::create_symlink(outside + "/secret.txt", userFile + "/set/m-link.txt");
    fs::create_symlink(outside + "/folder", userFile + "/set/deep/n-folder");
    fs::create_symlink(outside + "/secret.txt", userFile + "/top-link.txt");
    send(exportRequest("Project", exportDir));
    const std::vector<TMS::AbstractMessage> got = replies(1);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].data("Result"), HVariant(0u));
    EXPECT_EQ(names(exportDir), (std::vector<std::string>{"set_20240305070809", "top_20240305070809.txt"}));
    const std::string set = exportDir + "/set_20240305070809";
    EXPECT_EQ(names(set), (std::vector<std::string>{"a.txt", "deep", "z.txt"}));
    EXPECT_EQ(names(set + "/deep"), std::vector<std::string>{"b.txt"});
    EXPECT_EQ(readFile(set + "/z.txt"), "z");
    EXPECT_EQ(readFile(set + "/deep/b.txt"), "b");
    for (const auto& e : fs::recursive_directory_iterator(exportDir)) {
        // This test follows links, so a file link that had been recreated in the export would be
        // read through and its content found.
        if (e.is_regular_file()) {
            EXPECT_EQ(readFile(e.path().string()).find("SECRET"), std::string::npos) << e.path();
        }
    }
    size_t warned = 0;
    for (const auto& line : hlib_test::logLines()) {
        warned += line.message.rfind("[W] ", 0) == 0 && line.message.find("link") != std::string::npos ? 1 : 0;
    }
    // One warning for each link; a link to a folder counts once, whatever the folder holds.
    EXPECT_EQ(warned, 3u);
}

TEST_F(StorageExport, OtherWorkOfTheOwnerGoesOnDuringAnExport) {
    for (int i = 0; i < 40; ++i) write(userFile + "/f" + std::to_string(i) + ".txt", std::string(1000, 'a' + i % 26));
    // Both messages go out in one job, so the Ping is queued right behind the request. With 40
    // files to copy, an export that held the thread until its end would be closed by the time the
    // Ping is handled.
    requester.runOnThread([&] {
        EXPECT_EQ(exportRequest("Files", exportDir).sendWithWaiting("Owner"), 0u);
        EXPECT_EQ(command("Ping").sendWithWaiting("Owner"), 0u);
    });
    const std::vector<TMS::AbstractMessage> got = replies(1);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].data("Result"), HVariant(0u));
    EXPECT_TRUE(owner.pingWhileExporting.load());
    EXPECT_EQ(names(exportDir).size(), 40u);
}

TEST_F(StorageExport, FailuresAndRefusals) {
    owner.forward = false;
    // Not set up: refused, no reply.
    {
        // Without setup both entry points return 0x8000FFFF, while clearing still succeeds.
        KRVStorageThread loose;
        EXPECT_EQ(loose.onReceiveMessage(exportRequest("AlertLog", exportDir)), 0x8000FFFFu);
        EXPECT_EQ(loose.onReceiveLocalEvent(kEvent), 0x8000FFFFu);
        EXPECT_EQ(loose.clear(), 0u);
    }
    struct Case {
        const char* what;
        std::vector<std::string> files;
        TMS::AbstractMessage message;
        uint32 result;
        bool reply;
        std::vector<std::string> alerts;
    };
    // In the last case the file lies in a/b/c/d, four folders below the stored files, which is
    // beyond the depth that counts, so the folder is treated as empty. The message with id 1 is
    // not taken as a command: result 0, no reply and no export.
    const Case cases[] = {
        {"no target with files", {}, exportRequest("AlertLog", exportDir, 1), 0x80000001u, true,
         {"ALRT_NO_DEVNG_FILE_NOT_FOUND"}},
        {"no target with files, no alert asked", {}, exportRequest("AlertLog", exportDir, 0), 0x80000001u, true, {}},
        {"no category", {userFile + "/a"}, exportRequest(nullptr, exportDir), 0x80000001u, true, {}},
        {"no path", {userFile + "/a"}, exportRequest("Files", ""), 0x80000001u, true, {}},
        {"message id 1", {userFile + "/a"}, exportRequest("Files", exportDir, -1, 1), 0u, false, {}},
        {"files only four levels down", {userFile + "/a/b/c/d/f"}, exportRequest("Files", exportDir), 0x80000001u,
         true, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts from an empty source, otherwise the files of the one before would
        // count.
        fs::remove_all(userFile);
        for (const std::string& f : c.files) write(f);
        requester.clearReceived();
        hlib_test::resetHooks();
        EXPECT_EQ(request(c.message), c.result);
        EXPECT_FALSE(owner.storage.isExporting());
        EXPECT_EQ(busyFlag(), 0u);
        EXPECT_EQ(warnings(), c.alerts);
        if (c.reply) {
            const std::vector<TMS::AbstractMessage> got = replies(1);
            ASSERT_EQ(got.size(), 1u);
            // A refused request gets the short reply: Path and Category are not echoed, even where
            // the request had them.
            EXPECT_EQ(keys(got[0]), (std::vector<std::string>{"CommandName", "Result"}));
            EXPECT_EQ(text(got[0], "CommandName"), "Re:ExportFiles");
            EXPECT_EQ(got[0].data("Result"), HVariant(c.result));
        } else {
            // Gives the requester a turn in which a stray reply would be recorded before the list
            // is checked.
            requester.runOnThread([] {});
            EXPECT_TRUE(requester.received().empty());
        }
        // Nothing is held: a cancel answers only for itself.
        requester.clearReceived();
        // If the refused request were still held, cancelling would send its reply first and two
        // would arrive.
        EXPECT_EQ(request(command("CancelExport")), 0u);
        const std::vector<TMS::AbstractMessage> cancel = replies(1);
        ASSERT_EQ(cancel.size(), 1u);
        EXPECT_EQ(text(cancel[0], "CommandName"), "Re:CancelExport");
        EXPECT_EQ(cancel[0].data("Result"), HVariant(0u));
    }
    // Three levels down still counts.
    EXPECT_EQ(KRVStorageThread::countFiles(userFile), 0u);
    // Added to the tree left by the last case: a/b/c/d/f still does not count, a/b/c/f does, which
    // gives 1.
    write(userFile + "/a/b/c/f");
    EXPECT_EQ(KRVStorageThread::countFiles(userFile), 1u);
    EXPECT_EQ(KRVStorageThread::countFiles(""), 0u);
}

TEST_F(StorageExport, ASecondRequestLeavesTheRunningExport) {
    owner.forward = false;
    write(userFile + "/a.txt", "a");
    write(userFile + "/b.txt", "b");
    setBusyFlag(1);
    EXPECT_EQ(request(exportRequest("Files", exportDir)), 0u);
    EXPECT_TRUE(owner.storage.isExporting());
    // The flag held 1 and the export adds 4.
    EXPECT_EQ(busyFlag(), 5u);
    EXPECT_EQ(owner.storage.currentTargetDir(), userFile);
    EXPECT_EQ(request(exportRequest("AlertLog", exportDir, 1)), 0x80000006u);
    // The refusal is answered at once, while the reply of the first request is still held back
    // until its export ends.
    std::vector<TMS::AbstractMessage> got = replies(1);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(keys(got[0]), (std::vector<std::string>{"CommandName", "Result"}));
    EXPECT_EQ(got[0].data("Result"), HVariant(0x80000006u));
    EXPECT_EQ(warnings(), std::vector<std::string>{"ALRT_NO_DEVNG_FILE_BUSY"});
    EXPECT_TRUE(owner.storage.isExporting());
    EXPECT_EQ(busyFlag(), 5u);
    // The first goes on and ends with its own reply.
    for (int i = 0; i < 10 && owner.storage.isExporting(); ++i) EXPECT_EQ(step(), 0u);
    got = replies(2);
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(text(got[1], "Category"), "Files");
    EXPECT_EQ(got[1].data("Result"), HVariant(0u));
    EXPECT_EQ(names(exportDir).size(), 2u);
    EXPECT_EQ(busyFlag(), 1u);
    // Events for another number or with nothing open change nothing.
    EXPECT_EQ(step(), 0u);
}

TEST_F(StorageExport, CancelSendsTheHeldReply) {
    owner.forward = false;
    write(userFile + "/a.txt");
    EXPECT_EQ(request(exportRequest("Files", exportDir)), 0u);
    EXPECT_EQ(busyFlag(), 4u);
    // Ends the export before any event has been given, so nothing is in the folder. The held reply
    // goes out first with 0x80000000, then the answer to the cancel itself.
    EXPECT_EQ(request(command("CancelExport")), 0u);
    const std::vector<TMS::AbstractMessage> got = replies(2);
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(text(got[0], "CommandName"), "Re:ExportFiles");
    EXPECT_EQ(got[0].data("Result"), HVariant(0x80000000u));
    EXPECT_EQ(text(got[1], "CommandName"), "Re:CancelExport");
    EXPECT_EQ(got[1].data("Result"), HVariant(0u));
    EXPECT_FALSE(owner.storage.isExporting());
    EXPECT_EQ(busyFlag(), 0u);
    EXPECT_TRUE(names(exportDir).empty());
}

TEST_F(StorageExport, ErrorsDuringTheExport) {
    owner.forward = false;
    // A plain file used as a folder in one of the paths below, so creating the destination has to
    // fail.
    write(m_root + "/plain", "not a folder");
    // A result of 0 accepts any failure code and a null alert any single alert, for the case where
    // the exact code is not fixed by the test.
    struct Case {
        const char* what;
        std::vector<std::string> files;
        std::vector<std::string> folders;
        std::string path;
        unsigned long long freeSpace;  // 0: the file system's
        uint32 steps;                  // events before the failing one
        uint32 result;
        const char* alert;
    };
    // The four bytes of "data" against 4 free bytes: an entry must be smaller than the free space,
    // equal is already too large. The second case reports a terabyte, so space cannot be its
    // cause. In the third, two events pass over the user log and the empty develop log, and the
    // third fails at the absent core folder.
    const Case cases[] = {
        {"an entry as large as the free space", {userLog + "/e.log"}, {}, exportDir, 4, 0, 0x80000014u,
         "ALRT_NO_DEVNG_STORAGE_FULL_ERROR"},
        {"a destination through a file", {userLog + "/e.log"}, {}, m_root + "/plain/out", 1ull << 40, 0, 0,
         nullptr},
        {"an empty second target, a missing third", {userLog + "/e.log"}, {developLog}, exportDir, 0, 2,
         0x80000001u, "ALRT_NO_DEVNG_FILE_NOT_FOUND"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (const std::string& d : {userLog, developLog, core}) fs::remove_all(d);
        for (const std::string& f : c.files) write(f, "data");
        for (const std::string& d : c.folders) fs::create_directories(d);
        gFreeSpace = c.freeSpace;
        // Passing null brings back the real query, so a value from an earlier case cannot linger.
        KRVStorageThread::setFreeSpaceQuery(c.freeSpace != 0 ? injectedFreeSpace : nullptr);
        requester.clearReceived();
        hlib_test::resetHooks();
        // The request itself is accepted in all three cases; the trouble appears only when an
        // event is worked on.
        ASSERT_EQ(request(exportRequest("AlertLog", c.path)), 0u);
        for (uint32 i = 0; i < c.steps; ++i) EXPECT_EQ(step(), 0u) << i;
        const uint32 r = step();
        EXPECT_TRUE(HLIB_FAILED(r)) << std::hex << r;
        if (c.result != 0) {
            EXPECT_EQ(r, c.result);
        }
        const std::vector<TMS::AbstractMessage> got = replies(1);
        ASSERT_EQ(got.size(), 1u);
        // The reply repeats the code the failing event returned, also where the test does not fix
        // that code.
        EXPECT_EQ(got[0].data("Result"), HVariant(r));
        // Always an alert, though the request asked for none.
        const std::vector<std::string> alerts = warnings();
        ASSERT_EQ(alerts.size(), 1u);
        if (c.alert != nullptr) {
            EXPECT_EQ(alerts[0], c.alert);
        }
        EXPECT_FALSE(owner.storage.isExporting());
        EXPECT_EQ(busyFlag(), 0u);
    }
    // The free space of a real folder, and none for an empty path.
    KRVStorageThread::setFreeSpaceQuery(nullptr);
    EXPECT_GT(KRVStorageThread::getDiskFreeSpace(m_root), 0u);
    EXPECT_EQ(KRVStorageThread::getDiskFreeSpace(""), 0u);
}

TEST_F(StorageExport, AnUnwritableBusyMarkIsReportedOnce) {
    owner.forward = false;
    write(userFile + "/a.txt");
    // The database gone: the start reports the failed store, logged once for the request.
    ASSERT_EQ(PDB::destroyPDB(kStatusDb), 0u);
    // The mark is written as part of the start, so a failed write refuses the export and leaves
    // none open.
    EXPECT_EQ(request(exportRequest("Files", exportDir)), 0x80000000u);
    const std::vector<TMS::AbstractMessage> got = replies(1);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].data("Result"), HVariant(0x80000000u));
    EXPECT_FALSE(owner.storage.isExporting());
    size_t lines = 0;
    for (const auto& l : hlib_test::logLines())
        lines += l.message.find("[E] KRVStorageThread::setBusyMark - DeviceBusyFlag not written") == 0;
    EXPECT_EQ(lines, 1u);
    // Fails as well while the database is gone, although no export is held; with a writable mark
    // the same command returns 0.
    EXPECT_EQ(request(command("CancelExport")), 0x80000000u);
    // Back for the fixture's teardown.
    ASSERT_EQ(PDB::createPDB(kStatusDb, "Status", &m_lock, 0), 0u);
    ASSERT_EQ(status().addComponent(PDB::UniqId(0), "Status", 1, 0, 0, 0), 0u);
    // With the mark writable again, clearing succeeds.
    EXPECT_EQ(owner.storage.clear(), 0u);
}

TEST(StorageAlerts, FileSystemCodes) {
    // Low 16 bits of a failure code, and the alert with the save and the load flag.
    const struct {
        uint32 low;
        const char* save;
        const char* load;
    } rows[] = {
        {1, "ALRT_NO_DEVNG_FILE_NOT_FOUND", nullptr},
        {2, "ALRT_NO_DEVNG_FILE_EXIST_ERROR", nullptr},
        {3, "ALRT_NO_DEVNG_FILE_FORMAT_ERROR", nullptr},
        {4, "ALRT_NO_DEVNG_FILE_FORMAT_ERROR", nullptr},
        {5, "ALRT_NO_DEVNG_FILE_ACCESS_ERROR", nullptr},
        {6, "ALRT_NO_DEVNG_FILE_BUSY", nullptr},
        {19, "ALRT_NO_DEVNG_FILE_BUSY", nullptr},
        {18, "ALRT_NO_DEVNG_FILE_TOO_LARGE_ERROR", nullptr},
        {20, "ALRT_NO_DEVNG_STORAGE_FULL_ERROR", nullptr},
        {0x100, "ALRT_NO_DEVNG_FILE_NOT_READY_ERROR", nullptr},
        {0, "ALRT_NO_DEVINFO_FILE_SAVE_ABORT", "ALRT_NO_DEVINFO_FILE_LOAD_ABORT"},
        {7, "ALRT_NO_DEVINFO_FILE_SAVE_ABORT", "ALRT_NO_DEVINFO_FILE_LOAD_ABORT"},
        {12, "ALRT_NO_DEVINFO_FILE_SAVE_ABORT", "ALRT_NO_DEVINFO_FILE_LOAD_ABORT"},
        {17, "ALRT_NO_DEVINFO_FILE_SAVE_ABORT", "ALRT_NO_DEVINFO_FILE_LOAD_ABORT"},
        {21, "ALRT_NO_DEVINFO_FILE_SAVE_ABORT", "ALRT_NO_DEVINFO_FILE_LOAD_ABORT"},
        {0xFFFF, "ALRT_NO_DEVINFO_FILE_SAVE_ABORT", "ALRT_NO_DEVINFO_FILE_LOAD_ABORT"},
    };
    for (const auto& row : rows)
        for (bool load : {false, true}) {
            hlib_test::resetHooks();
            const uint32 code = 0x80000000u | row.low;
            // The code comes back unchanged, so a caller can send the alert and return in one
            // expression.
            EXPECT_EQ(STORAGE::storage_sendFswErrorWarning(code, load), code);
            const char* expected = load && row.load ? row.load : row.save;
            EXPECT_EQ(warnings(), std::vector<std::string>{expected}) << std::hex << code << " " << load;
        }
    // Any code with the top bit clear counts as success, up to the largest, 0x7FFFFFFF, and raises
    // the finish alert of the flag.
    for (uint32 code : {0u, 5u, 0x7FFFFFFFu})
        for (bool load : {false, true}) {
            hlib_test::resetHooks();
            EXPECT_EQ(STORAGE::storage_sendFswErrorWarning(code, load), code);
            EXPECT_EQ(warnings(), std::vector<std::string>{load ? "ALRT_NO_DEVINFO_FILE_LOAD_FINISH"
                                                                : "ALRT_NO_DEVINFO_FILE_SAVE_FINISH"});
        }
}

TEST(StorageAlerts, FileCacheCodes) {
    // The same low number means something else here than in the table above: 2 is "not ready" here
    // and "exists" there. Converting first and then alerting agrees with alerting directly: 8
    // becomes 0x80000014, whose low part 20 is the same storage-full alert, and codes without a
    // counterpart become 0x8000FFFF, which ends in the abort alert.
    const struct {
        uint32 low;
        const char* alert;  // null: the abort alert of the flag
        uint32 fsw;
    } rows[] = {
        {2, "ALRT_NO_DEVNG_FILE_NOT_READY_ERROR", 0x80000100u},
        {3, "ALRT_NO_DEVNG_FILE_FORMAT_ERROR", 0x80000003u},
        {4, "ALRT_NO_DEVNG_FILE_ACCESS_ERROR", 0x80000005u},
        {5, nullptr, 0x8000FFFFu},
        {6, nullptr, 0x8000FFFFu},
        {7, "ALRT_NO_DEVNG_FILE_NOT_FOUND", 0x80000001u},
        {8, "ALRT_NO_DEVNG_STORAGE_FULL_ERROR", 0x80000014u},
        {9, "ALRT_NO_DEVNG_STORAGE_FULL_ERROR", 0x80000014u},
        {0, nullptr, 0x8000FFFFu},
        {1, nullptr, 0x8000FFFFu},
        {17, nullptr, 0x8000FFFFu},
        {21, nullptr, 0x8000FFFFu},
        {0x100, nullptr, 0x8000FFFFu},
        {0xFFFF, nullptr, 0x8000FFFFu},
    };
    for (const auto& row : rows) {
        const uint32 code = 0x80000000u | row.low;
        EXPECT_EQ(STORAGE::storage_toFswError(code), row.fsw) << std::hex << code;
        for (bool load : {false, true}) {
            hlib_test::resetHooks();
            EXPECT_EQ(STORAGE::storage_sendFileCacheErrorWarning(code, load), code);
            const char* abort = load ? "ALRT_NO_DEVINFO_FILE_LOAD_ABORT" : "ALRT_NO_DEVINFO_FILE_SAVE_ABORT";
            EXPECT_EQ(warnings(), std::vector<std::string>{row.alert ? row.alert : abort}) << std::hex << code;
        }
    }
    for (uint32 code : {0u, 3u})
        for (bool load : {false, true}) {
            hlib_test::resetHooks();
            EXPECT_EQ(STORAGE::storage_sendFileCacheErrorWarning(code, load), code);
            EXPECT_EQ(warnings(), std::vector<std::string>{load ? "ALRT_NO_DEVINFO_FILE_LOAD_FINISH"
                                                                : "ALRT_NO_DEVINFO_FILE_SAVE_FINISH"});
            // Success is reduced to 0: the 3 is not carried over, although the alert function
            // returns it unchanged.
            EXPECT_EQ(STORAGE::storage_toFswError(code), 0u);
        }
}
