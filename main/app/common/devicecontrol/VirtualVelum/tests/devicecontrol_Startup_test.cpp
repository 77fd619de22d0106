// The device control thread's start-up, state machine, commands and teardown, each scenario in a
// process of its own (devicecontrol_TestSystem.h).
#include "common_BasaltLocalFileLists.h"
#include "common_KRVEditFlagFunc.h"
#include "devicecontrol_BasaltDeviceControlThread.h"
#include "devicecontrol_TestSystem.h"
#include "common_KRVCompilerFunc.h"
#include "common_KRVPreCompileConfigBackupFunc.h"
#include "fcache_MBDFFileBlock.h"
#include "hlib_TestFolder.h"
#include "hlib_TestHooks.h"
#include "info_BasaltProductInfo.h"
#include "kestrel_AudioComponentCollection.h"
#include "kestrel_AudioConfig.h"
#include "kestrel_PDBParameterStrategy.h"
#include "linkgroup_LinkGroupAPI.h"
#include "oswrap.h"
#include "pdb_ComponentInfoRepository.h"
#include "pdb_ParameterDBCollection.h"
#include "prmset_ParameterSetFacade.h"
#include "tms_SystemThread.h"
#include "tms_ThreadRepository.h"
#include "velum_PDBParameterStrategyForVelum.h"
#include "velum_VelumParameterProc.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

using BASALT::BasaltDeviceControlThread;
using namespace dctest;
namespace fs = std::filesystem;

namespace {

// The position of a name is its database id, the index into PDB::gPDBCollection. The bare ids in
// the tests below follow this order, so 1 is "Status", 4 is "DLocalSetup" and 10 and 11 are
// "Component" and "ComponentFT".
const char* const kDatabaseNames[12] = {"Profile",      "Status",       "Setup",      "ServerSetup",
                                        "DLocalSetup",  "VDLocalSetup", "ParamSetInfo", "SnapshotInfo",
                                        "PresetInfo",   "ProjectInfo",  "Component",  "ComponentFT"};

// The everlasting components' line: the model's types have no library in this system.
size_t countSkipLines() {
    // Each line adds the bool as 0 or 1. The prefix must stand at position 0 and the ending is
    // searched apart from it, because the number of skipped components between the two is left
    // open.
    size_t n = 0;
    for (const auto& l : hlib_test::logLines())
        n += l.message.find("[W] KRVConfigFunc::addEverlastingComponent - ") == 0 &&
             l.message.find(" components skipped, no component library\n") != std::string::npos;
    return n;
}

// The expected count comes from the descriptor under VELUM_SYSTEM_DATA, not from the database
// under test. A descriptor without "parameters" would give 0 here, since indexing the parsed
// document with a missing key yields null.
uint32 parameterCount(const char* database) {
    const std::string text = readText(std::string(VELUM_SYSTEM_DATA) + "/Descriptor/" + database + "_1.json");
    return static_cast<uint32>(nlohmann::json::parse(text)["component"]["parameters"].size());
}

// Every device database holds component 0 with all of its descriptor's addresses; the object
// component's type came from its library with the component strategy.
void checkDatabases(int code) {
    // The checks use the codes from code to code + 5. Callers pass 2, which takes 2 to 7, so their
    // own codes must stay clear of that range; they go on from 10.
    const PDB::ComponentInfo& velum = PDB::getComponentInfoRepository().getComponentInfo("Velum", 1);
    // Below the fader and editor types the object component's own strategy, else the generic one.
    const PDB::ParameterStrategy* strategy = velum.parameterStrategy();
    const bool objectAudio = BASALT::BasaltProductInfo::getInstance().applicationType() < BASALT::APP_FADER_IQC;
    check(velum.isValid() && (objectAudio ? dynamic_cast<const KRV::PDBParameterStrategyForVelum*>(strategy) != nullptr
                                          : dynamic_cast<const KESTREL::PDBParameterStrategy*>(strategy) != nullptr),
          code + 5);
    for (uint32 id = 0; id < 12; ++id) {
        PDB::IParameterDB& db = PDB::gPDBCollection[id];
        check(db.isValid() && db.name() == kDatabaseNames[id], code);
        // Only the databases 0 to 9 are held to exactly one component with id 0. "Component" and
        // "ComponentFT" contain the object components, which the scenarios add themselves, so for
        // these two only validity and name count.
        if (id < 10) {
            check(db.componentNum() == 1 && db.getComponentIndex(PDB::UniqId(0)) == 0, code + 1);
            check(db.addressNum(0) == parameterCount(kDatabaseNames[id]), code + 2);
        }
    }
    // The copies of the start-up: "Status" holds what "Setup" and "DLocalSetup" hold.
    PDB::IParameterDB& setup = PDB::gPDBCollection[2];
    for (const char* a : {"DeviceName", "ExtComponent/Name", "ExtComponent/ID", "ExtComponent/UserLabel"}) {
        const uint32 n = setup.paramInfo(setup.getAddressId(PDB::UniqId(0), a)).xSize();
        // Without this check a parameter of zero width would skip the loop below and pass with
        // nothing compared.
        check(n >= 1, code + 3);
        // Validity is asked first, so two values that could both not be read do not pass as an
        // equal pair.
        for (uint32 x = 0; x < n; ++x) check(value(1, a, x).isValid() && value(1, a, x) == value(2, a, x), code + 3);
    }
    for (const char* a : {"UnitID", "Network/KRVControlPort/StaticIPAddress", "Network/DanteControlPort/GatewayAuto",
                          "Clock/TimeZone", "DST/OffsetMinute"})
        check(value(1, a).isValid() && value(1, a) == value(4, a), code + 4);
}

}  // namespace

// The lambda runs in the child process that EXPECT_EXIT creates, so the singletons and databases
// it fills do not reach the next test. It leaves through _exit, which runs no destructors; that is
// why s.stop() is called by hand before it.
TEST_F(DeviceControlDeathTest, EditorStartsRunsAndTearsDown) {
    auto scenario = [] {
        enterFreshFolder("EDITOR");
        // The platform has to be in place before System is constructed, because construction
        // already initialises the device control thread, and the initialisation issues the host
        // commands and reads the files through it.
        BasaltDeviceControlThread::setPlatform(testPlatform());
        System s;
        s.start();
        check(s.reaches(kRunning), 1);
        checkDatabases(2);
        // Database 5 is "VDLocalSetup". The version 4 is expected there only; the same address in
        // "Profile" must keep its descriptor default, as the next check asks.
        check(value(5, "Specification/SyncVersion") == HVariant(4u), 10);
        // "Profile" keeps what its descriptor gave it.
        check(value(0, "Specification/SyncVersion") == defaultValue(0, "Specification/SyncVersion"), 11);
        // This is the counterpart of the scenario without a type, where manufacturer and hardware
        // address are written into "Profile". With "EDITOR" neither may appear there.
        check(!(value(0, "Specification/ManufacturerName") == HVariant("Orvell")), 11);
        check(!(value(0, "Specification/MacAddress") == HVariant(gMac, 6)), 11);
        // Either an unsigned zero or a value of another type that converts to zero is accepted, so
        // the check does not depend on the type the descriptor gives the address.
        check(value(3, "LogicControl") == HVariant(0u) || value(3, "LogicControl").toUInt32() == 0, 12);
        // The editor leaves the current address at its default. Filling it from the host's
        // interfaces is what the scenario without a type checks.
        check(value(1, "Network/KRVControlPort/CurrentIPAddress") ==
                  defaultValue(1, "Network/KRVControlPort/CurrentIPAddress"),
              13);
        check(loggedInOrder({kCreating,
                             "[i] BasaltDeviceControlThread::onChangeSystemInfo - setSysParam KESTRELmState, "
                             "KESTRELMSTAT_RUNNING(5).\n",
                             kRunning}),
              14);
        // The editor goes from creating straight to running. Registering and waiting for a
        // configuration are steps of the starts without a type, so their lines must be missing
        // here.
        check(!logged(kRegistering) && !logged(kWaitingConfigure), 15);
        check(s.state() == 5, 16);
        // Only the object-audio library ships: every everlasting component of the model is left
        // out, said once, and the start goes on.
        check(countSkipLines() == 1, 26);
        // The events arrive on another thread, so the test polls until nine are there before it
        // copies the list. Sorting keeps repeats, so the comparison below also fails when one
        // event came twice in place of another.
        check(eventually([&] { return s.sync.events().size() >= 9; }), 17);
        // Event bits raised together are served in bit order, so the set is what the thread sees.
        // 7 to 9: becoming the network settings' observer reports each interface's address once.
        std::vector<uint32> events = s.sync.events();
        std::sort(events.begin(), events.end());
        check(events == std::vector<uint32>({1, 2, 3, 5, 7, 8, 9, 11, 12}), 18);
        check(s.dc.cachedPDBState() == 1, 19);
        // "Cannot make" is the text logged when a database's component could not be created, as
        // EmptyDescriptorFolderLeavesTheDatabasesEmpty provokes it. A normal start must be free of
        // it.
        for (const std::string& m : messages()) check(m.find("Cannot make") == std::string::npos, 20);
        // Both shell commands went to the host layer; the clock answered "0".
        check(gCommands.size() == 2 && warnings("ALRT_NO_DEVNG_RTC_ERR") == 0, 21);
        check(s.dc.alert(BASALT::DEVCTRL_ALERT_DEVNG_ILLEGAL_MAC_ADR).active == false, 22);
        check(KESTREL::AudioComponentCollection::singleton().isInitialized(), 23);
        check(KESTREL::AudioComponentCollection::singleton().componentDir() ==
                  std::string(VELUM_SYSTEM_DATA) + "/Component/",
              24);
        // The start-up made the temporary folder afresh.
        check(fs::is_directory(BASALT::BasaltProductInfo::getInstance().temporaryPath()), 25);

        TMS::AbstractMessage added(0);
        (void)added.addData("CommandName", "AddedVelum");
        (void)added.addData("ComponentId", "7");
        // The return value covers the sending alone. The answer comes later, to s.osc, which is
        // why the next line polls for it.
        check(added.sendWithWaiting("DeviceControl") == 0, 30);
        // The list is polled before its contents are compared, because the command is handled on
        // the device control thread while this thread goes on.
        check(eventually([&] { return !s.osc.received().empty(); }), 31);
        check(recordedCommands(s.osc) == std::vector<std::string>{"DidAddedVelum"}, 32);
        const std::vector<TMS::AbstractMessage> replies = s.osc.received();
        // The conditional keeps front() away from an empty vector. A missing reply then becomes a
        // null id, which fails the following check.
        const char* id = replies.empty() ? nullptr : replies.front()["ComponentId"].toString();
        check(id != nullptr && std::string(id) == "7", 33);

        // Releasing the thread deletes its timers, ends the framework and the databases.
        check(!s.dc.timers().getTimer(0).isNull() && !s.dc.timers().getTimer(3).isNull(), 40);
        // The timers are looked at before and after this call: 0 and 3 must exist beforehand, so
        // finding them null afterwards is the work of release() and not of a start that made none.
        check(s.dc.release() == 0, 41);
        check(s.dc.timers().getTimer(0).isNull() && s.dc.timers().getTimer(3).isNull() &&
                  s.dc.timers().getTimer(2).isNull(),
              42);
        for (uint32 id = 0; id < 12; ++id) check(!PDB::gPDBCollection[id].isValid(), 43);
        check(!KESTREL::AudioComponentCollection::singleton().isInitialized(), 44);
        // The change to state 0 reaches s.sync on that thread's own turn, so it is polled, unlike
        // the databases and the collection above, which must be gone when release() returns.
        check(eventually([&] { return s.sync.m_pdbState.load() == 0; }), 45);
        s.stop();
        _exit(finish());
    };
    EXPECT_EXIT(scenario(), ::testing::ExitedWithCode(0), "");
}

TEST_F(DeviceControlDeathTest, FileListsObserverAndEditFlag) {
    auto scenario = [] {
        enterFreshFolder("EDITOR");
        BasaltDeviceControlThread::setPlatform(testPlatform());
        System s;
        s.start();
        check(s.reaches(kRunning), 1);
        // The start-up made the four lists without a folder.
        check(BASALT::gLocalFileList.size() == 4, 2);
        for (const BASALT::BasaltLocalFileLists* record : BASALT::gLocalFileList)
            check(record->initialized && record->list != nullptr && record->list->root().empty() &&
                      record->list->size() == 0,
                  3);
        // A default-constructed handle stands for no item, so the calls below differ only in the
        // list they are given.
        const DIVOZAV::ListItemHandle none;
        // A null file list is refused with 0x80000000, while the next call with the first
        // registered list gives 0. The scene and library observers differ from this one: they
        // answer 0 for a null list too.
        check(s.dc.onFileListOperated(nullptr, none, 5, 0) == 0x80000000u, 4);
        check(s.dc.onFileListOperated(BASALT::gLocalFileList[0]->list, none, 5, 0) == 0, 5);
        check(s.dc.onSceneListOperated(nullptr, none, 0, 0, nullptr) == 0, 6);
        check(s.dc.onLibraryListOperated(nullptr, none, 0, 0, nullptr) == 0, 7);

        // Through the queue: a command in no row still counts as an edit.
        (void)KRV::KRVEditFlagFunc::resetEditFlag(0);
        // The edit flag is reset just before, so a set flag afterwards comes from this message and
        // not from the start-up.
        TMS::AbstractMessage unknown(0);
        (void)unknown.addData("CommandName", "NoSuchCommand");
        check(unknown.sendWithWaiting("DeviceControl") == 0, 8);
        // The message is handled on the running thread, so the flag has to be polled. The table
        // further down can check it at once, because there onReceiveMessage is called directly.
        check(eventually([] { return KRV::KRVEditFlagFunc::getEditFlag(0); }), 9);

        // The release has to come before the direct calls to onReceiveMessage below: it ends the
        // thread, so the two cannot work on the same state at once.
        check(s.dc.release() == 0, 10);
        for (const BASALT::BasaltLocalFileLists* record : BASALT::gLocalFileList)
            check(!record->initialized && record->list == nullptr, 11);
        // With the thread ended, the dispatch runs here, so each answer is known when it returns.
        // "PDBSynchronized" writes the memories, which end with the thread: its edit flag is seen
        // on the running thread (DispatchTable).
        struct Case {
            // This is the message id, not a component id. The rows "NoSuchCommand" with 0 and with
            // 1 show its weight: the same text counts as an edit under id 0 and not under id 1.
            uint32 id;
            const char* command;
            // The edit flag expected after the call, having been cleared before it.
            bool sets;
        };
        const Case cases[] = {
            {0, "NoSuchCommand", true},
            {0, "PDBSynchronizedTemporarily", false},
            {1, "NoSuchCommand", false},
        };
        // Each row uses two codes, the first for the return value and the second for the flag. The
        // rows therefore take 20 and 21, 22 and 23, 24 and 25, and a failing code tells which row
        // it was.
        int code = 20;
        for (const Case& c : cases) {
            (void)KRV::KRVEditFlagFunc::resetEditFlag(0);
            TMS::AbstractMessage m(c.id);
            (void)m.addData("CommandName", c.command);
            check(s.dc.onReceiveMessage(m) == 0, code);
            check(KRV::KRVEditFlagFunc::getEditFlag(0) == c.sets, code + 1);
            code += 2;
        }
        s.stop();
        _exit(finish());
    };
    EXPECT_EXIT(scenario(), ::testing::ExitedWithCode(0), "");
}

// An export posted to the running thread advances on its local event and ends with its reply.
TEST_F(DeviceControlDeathTest, ExportFilesRunsOnTheThreadsLocalEvent) {
    auto scenario = [] {
        const std::string dir = enterFreshFolder("EDITOR");
        BasaltDeviceControlThread::setPlatform(testPlatform());
        // The file to export and the destination folder are both made before the thread starts, so
        // the export finds them whenever it runs.
        fs::create_directories(dir + "/UserFile");
        writeText(dir + "/UserFile/song.txt", "la");
        fs::create_directories(dir + "/Medium");
        System s;
        s.start();
        check(s.reaches(kRunning), 1);
        // The command is sent from s.sync's own thread, and s.sync is where "Re:ExportFiles" is
        // then expected. Sent from the test's thread it would have another sender.
        check(s.sync.runOnThread([&] {
            TMS::AbstractMessage m(0);
            (void)m.addData("CommandName", "ExportFiles");
            (void)m.addData("Path", (dir + "/Medium").c_str());
            (void)m.addData("Category", "UserFile");
            // Code 2 says that sending failed, while code 3 below says that the function could not
            // be run on the thread at all.
            check(m.sendWithWaiting("DeviceControl") == 0, 2);
        }), 3);
        // The export goes on in further turns of the thread, so the reply can come well after the
        // command was accepted.
        check(eventually([&] { return recordedCommands(s.sync).size() >= 1; }), 4);
        const std::vector<TMS::AbstractMessage> replies = s.sync.received();
        check(recordedCommands(s.sync) == std::vector<std::string>{"Re:ExportFiles"}, 5);
        check(!replies.empty() && replies[0].data("Result") == HVariant(0u), 6);
        size_t exported = 0;
        // The exported name is only required to begin with "song_", since what follows is chosen
        // by the export. The contents are read only for a matching name, and the count must be
        // one, so a second copy fails as well.
        for (const auto& e : fs::directory_iterator(dir + "/Medium"))
            exported += e.path().filename().string().rfind("song_", 0) == 0 && readText(e.path().string()) == "la";
        check(exported == 1, 7);
        // The reply goes out before DeviceControl, in the same turn, ends the export and clears its mark.
        check(eventually([] { return (value(1, "DeviceBusyFlag").toUInt32() & 0x04u) == 0; }), 8);
        // The storage thread ends its part on its own, so its mark is polled separately from the
        // reply and from the busy bit.
        check(eventually([&] { return !s.dc.storageThread().isExporting(); }), 9);
        s.stop();
        _exit(finish());
    };
    EXPECT_EXIT(scenario(), ::testing::ExitedWithCode(0), "");
}

// The host's settings of port p: 10.0.p.5/16 by DHCP, as the host layer reports (no gateway).
static uint32 readPortSettings(const char* name, bool& dhcp, OSSUPPORT::IPv4Address& address, OSSUPPORT::IPv4Address& mask,
                               OSSUPPORT::IPv4Address&, bool) {
    // The interface name is translated back into its port number, which becomes the third part of
    // the address: port 2 gives 10.0.2.5. A name that matches no port leaves address and mask as
    // the caller passed them.
    for (uint32 p = 0; p < 3; ++p)
        if (BASALT::BasaltProductInfo::getInstance().etherPort(static_cast<BASALT::EtherPortId>(p)) == name) {
            address = OSSUPPORT::IPv4Address(10, 0, static_cast<unsigned char>(p), 5);
            mask = OSSUPPORT::IPv4Address(255, 255, 0, 0);
        }
    dhcp = true;
    return 0;
}

// With an empty type the device fills in "Profile" and the current network settings itself, then
// stops at state 1 because no configuration file is present. The same checks on the editor expect
// the opposite.
TEST_F(DeviceControlDeathTest, WithoutTypeTheDeviceWritesItsSpecificationAndWaitsForAConfiguration) {
    auto scenario = [] {
        enterFreshFolder("");
        BasaltDeviceControlThread::setPlatform(testPlatform());
        // Twelve distinct texts: the interfaces as the settings read them from the host.
        BASALT::BasaltNetworkSettings::setReadIPSettings(readPortSettings);
        System s;
        s.start();
        // Everything checked below is written on the way to this state, so the wait must come
        // first.
        check(s.reaches(kWaitingConfigure), 1);
        checkDatabases(2);
        check(value(0, "Specification/ProductName") ==
                  HVariant(BASALT::BasaltProductInfo::getInstance().productName()),
              10);
        check(value(0, "Specification/ManufacturerName") == HVariant("Orvell"), 11);
        check(value(0, "Specification/MacAddress") == HVariant(gMac, 6), 12);
        check(value(0, "Specification/CompilerVersion") == HVariant(1u), 13);
        check(value(0, "Specification/SyncVersion") ==
                  HVariant(BASALT::BasaltProductInfo::getInstance().productSyncVersion()),
              14);
        // The order must match the port numbers that readPortSettings counts through, because the
        // index p serves both as position here and as the third part of the expected address.
        const char* const ports[3] = {"KRVControlPort", "DeviceControlPort", "DanteControlPort"};
        for (uint32 p = 0; p < 3; ++p) {
            const std::string prefix = std::string("Network/") + ports[p] + "/Current";
            check(value(1, (prefix + "IPAddress").c_str()) == HVariant("10.0." + std::to_string(p) + ".5"), 15);
            check(value(1, (prefix + "SubnetMask").c_str()) == HVariant("255.255.0.0"), 16);
            check(value(1, (prefix + "Gateway").c_str()) == HVariant("0.0.0.0"), 17);
            check(value(1, (prefix + "DNSServer").c_str()) == HVariant("0.0.0.0"), 18);
        }
        check(loggedInOrder({"[i] BasaltDeviceControlThread::onChangeStatus - setSysParam KESTRELmState, "
                             "KESTRELMSTAT_WAITINGCONFIGURE(1).\n",
                             kWaitingConfigure}),
              19);
        // Without a configuration there is nothing to build, so the creating step must not be
        // entered. CompileResults covers the case where a file exists but is refused, and there
        // that step does show in the log.
        check(s.state() == 1 && !logged(kCreating), 20);
        // The start's storage event (a medium of no kind) was queued and drained without a change.
        check(s.dc.hasStorageEventLock() && eventually([&] { return s.dc.storageEventCount() == 0; }), 21);
        // Both media keep their descriptor defaults. This is checked after the event count has
        // fallen to 0, since before that the event could still be waiting.
        check(value(1, "Status/SDCard") == defaultValue(1, "Status/SDCard") &&
                  value(1, "Status/USB") == defaultValue(1, "Status/USB"),
              23);
        s.stop();
        // The lock exists while the thread runs, as checked above, and must be gone after the
        // stop.
        check(!s.dc.hasStorageEventLock(), 22);
        _exit(finish());
    };
    EXPECT_EXIT(scenario(), ::testing::ExitedWithCode(0), "");
}

namespace {

// A container holding the given files, in this order, as its file blocks.
void writeContainer(const std::string& path, const std::vector<std::pair<std::string, std::string>>& files) {
    // The blocks are made from files on disk, so the texts are first written to a folder beside
    // the container. Its name is the container's path with ".src" added, so it is no entry inside
    // the container.
    const std::string src = path + ".src";
    fs::create_directories(src);
    FILECACHE::MBDF c;
    (void)FILECACHE::MBDFFileBlock::useThisBlock();
    static const unsigned char uuid[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    // The codes 95 to 98 lie above the ones the scenarios use, so a failure here can be told from
    // a failed expectation of the test itself.
    check(c.initialize("Config", "KRVa", 1, uuid, 16) == 0, 95);
    for (const auto& f : files) {
        writeText(src + "/" + f.first, f.second);
        FILECACHE::MBDFFileBlock block;
        check(block.initialize("", false, src.c_str(), f.first.c_str(), true, 0, 0, nullptr) == 0, 96);
        // Appending at the tail keeps the order of the list. The cases that put another file in
        // front of the JSON file depend on it.
        check(c.addBlock(FILECACHE::MBDF::BLOCKINDEX_TAIL, block) == 0, 97);
    }
    check(c.writeAll(path.c_str(), nullptr, nullptr, false) == 0, 98);
    // The folder with the sources goes only after writeAll has returned, so the files named by the
    // blocks exist while the container is being put together.
    fs::remove_all(src);
}

// The name and the components are pasted in as they are, without escaping. components is empty or
// holds finished JSON objects separated by commas: "" gives an empty list, and one object gives a
// list of one.
std::string configJson(uint32 syncVersion, uint32 compilerVersion, const char* name, uint32 fsHz,
                       const std::string& components) {
    return "{\"compileResult\": {\"dspSystem\": {\"syncVersion\": " + std::to_string(syncVersion) +
           ", \"compilerVersion\": " + std::to_string(compilerVersion) + ", \"name\": \"" + name +
           "\", \"fsHz\": " + std::to_string(fsHz) + "}, \"components\": [" + components + "]}}";
}

// One row of the compile-result table: the text shown when it fails, the files it starts from and
// whether the start accepts them.
struct ConfigCase {
    const char* what;
    // Called in the child process, after its folder has been entered and the configuration folder
    // made. A row can therefore ask for the synchronisation version there, and what it writes is
    // in place before System exists.
    std::function<void(const std::string& config)> files;
    bool valid;
};

}  // namespace

// Server side (no type): the compile-result files decide between state 4 and the way back to 1.
TEST_F(DeviceControlDeathTest, CompileResults) {
    // The device's synchronisation version, read in the scenario's own process.
    auto sync = [] { return BASALT::BasaltProductInfo::getInstance().productSyncVersion(); };
    // The object component has id 9 here. Its row is accepted like the one with an empty list, so
    // components are allowed but not required.
    const std::string velum = "{\"uniqID\": 9, \"name\": \"Velum\", \"majorVersion\": 1, \"numX\": 128, \"numY\": 64}";
    const std::vector<ConfigCase> cases = {
        {"empty json", [](const std::string& c) { writeText(c + "/CompileResult.json", ""); }, false},
        {"no components", [&](const std::string& c) {
             // An empty component list is a valid configuration, as long as the system has a name,
             // a sample rate and versions the device accepts.
             writeText(c + "/CompileResult.json", configJson(sync(), 1, "Virtual", 48000, ""));
         }, true},
        {"the object component", [&](const std::string& c) {
             writeText(c + "/CompileResult.json", configJson(sync(), 1, "Virtual", 48000, velum));
         }, true},
        {"empty name", [&](const std::string& c) {
             // Differs from the accepted row above only in the empty name, so the refusal can come
             // from nothing else. The rows that follow alter one value each in the same way.
             writeText(c + "/CompileResult.json", configJson(sync(), 1, "", 48000, ""));
         }, false},
        {"no sample rate", [&](const std::string& c) {
             writeText(c + "/CompileResult.json", configJson(sync(), 1, "Virtual", 0, ""));
         }, false},
        {"newer sync version", [&](const std::string& c) {
             // One above the device's own version is enough for a refusal. The accepted rows use
             // exactly the device's version.
             writeText(c + "/CompileResult.json", configJson(sync() + 1, 1, "Virtual", 48000, ""));
         }, false},
        {"newer compiler", [&](const std::string& c) {
             // Compiler version 2 is refused where 1 passes; 1 is also the value the device writes
             // to "Specification/CompilerVersion".
             writeText(c + "/CompileResult.json", configJson(sync(), 2, "Virtual", 48000, ""));
         }, false},
        {"container before json", [&](const std::string& c) {
             // An empty JSON file is refused on its own, as the first row shows. Success here
             // therefore means that the container beside it was used.
             writeText(c + "/CompileResult.json", "");
             // The text file stands first and is not JSON, so taking the first block without
             // looking at its name would fail.
             writeContainer(c + "/CompileResult.bin", {{"notes.txt", "not json"},
                                                       {"result.json", configJson(sync(), 1, "Virtual", 48000, "")}});
         }, true},
        {"container without json", [&](const std::string& c) {
             // The plain file is valid this time and the container has no file with the ending
             // .json, only valid text under another name. The refusal shows that an existing
             // container is not passed over for the plain file.
             writeText(c + "/CompileResult.json", configJson(sync(), 1, "Virtual", 48000, ""));
             writeContainer(c + "/CompileResult.bin", {{"notes.txt", configJson(sync(), 1, "Virtual", 48000, "")}});
         }, false},
    };
    for (const ConfigCase& c : cases) {
        // The child reports only an exit code, so the trace is what names the failing row in the
        // parent's output.
        SCOPED_TRACE(c.what);
        auto scenario = [&c] {
                enterFreshFolder("");
                BasaltDeviceControlThread::setPlatform(testPlatform());
                const std::string config = BASALT::BasaltProductInfo::getInstance().dataPath(BASALT::DATA_CONFIG);
                fs::create_directories(config);
                c.files(config);
                System s;
                s.start();
                // Accepted and refused files alike lead through the creating step. What tells them
                // apart is the state that comes next.
                check(s.reaches(kCreating), 1);
                if (c.valid) {
                    // Registering is reached only with an accepted configuration, so the stored
                    // one can be read from here on.
                    check(s.reaches(kRegistering), 2);
                    check(warnings("ALRT_NO_DEVNG_CONFIG_DATA_ERR") == 0, 3);
                    KESTREL::AudioConfig stored;
                    (void)KESTREL::AudioConfigDB::singleton().getAudioConfig(stored);
                    check(stored.dspSystem.name == "Virtual", 4);
                    check(countSkipLines() == 1, 9);
                    // The loaded text's digest travels with the configuration.
                    bool binary = false;
                    // The length must be 16 bytes and the flag must say that the value is binary.
                    // It starts as false, so a call that leaves it alone fails the check.
                    check(stored.configHash.getBinaryLength(&binary) == 16 && binary, 10);
                } else {
                    check(s.reaches(kWaitingConfigure), 5);
                    // The way back leads through the release step, so whatever the refused start
                    // had built is taken down before the wait. The component count of 0 below
                    // checks the result.
                    check(loggedInOrder({kCreating, kWaitingRelease, kWaitingConfigure}), 6);
                    // Exactly one warning is expected: none would hide the refusal from the user,
                    // and two would mean that it was reported twice.
                    check(warnings("ALRT_NO_DEVNG_CONFIG_DATA_ERR") == 1, 7);
                    check(KESTREL::AudioComponentCollection::singleton().componentNum() == 0, 8);
                }
                s.stop();
                _exit(finish());
        };
        EXPECT_EXIT(scenario(), ::testing::ExitedWithCode(0), "");
    }
}

// Server types: once the configuration's components exist, the object-audio procedures know
// every object component of it (its links, scene presets and meter copies).
TEST_F(DeviceControlDeathTest, TypeZeroGivesTheConfiguredObjectComponentItsProcedures) {
    auto scenario = [] {
        enterFreshFolder("");
        BasaltDeviceControlThread::setPlatform(testPlatform());
        const std::string config = BASALT::BasaltProductInfo::getInstance().dataPath(BASALT::DATA_CONFIG);
        fs::create_directories(config);
        const std::string velum = "{\"uniqID\": 9, \"name\": \"Velum\", \"majorVersion\": 1, \"numX\": 128, "
                                  "\"numY\": 64}";
        writeText(config + "/CompileResult.json",
                  configJson(BASALT::BasaltProductInfo::getInstance().productSyncVersion(), 1, "Virtual", 48000, velum));
        // Asked before System exists, so that the list found later can only come from this start.
        check(KRV::VelumParameterProc::getInstance().componentList().empty(), 1);
        System s;
        s.start();
        check(s.reaches(kRegistering), 2);
        // The list must hold exactly the id 9 from the file. Registering is the state to wait for,
        // because the components have been created by then.
        check(KRV::VelumParameterProc::getInstance().componentList() == std::vector<uint32>{9}, 3);
        check(KRV::VelumParameterProc::getInstance().linkIndexSize() > 0, 4);
        s.stop();
        _exit(finish());
    };
    EXPECT_EXIT(scenario(), ::testing::ExitedWithCode(0), "");
}

// The start-up empties the temporary folder; when that is a link, the link goes and the folder
// it names keeps its files.
TEST_F(DeviceControlDeathTest, TemporaryFolderBehindALinkIsNotEmptied) {
    auto scenario = [] {
        const std::string dir = enterFreshFolder("");
        BasaltDeviceControlThread::setPlatform(testPlatform());
        const std::string temporary = BASALT::BasaltProductInfo::getInstance().temporaryPath();
        check(!temporary.empty(), 1);
        const std::string elsewhere = dir + "/elsewhere";
        fs::create_directories(elsewhere);
        writeText(elsewhere + "/keep", "1");
        // Only the parent folder is made. The last part of the path has to stay free, or creating
        // the link there would fail.
        fs::create_directories(fs::path(temporary).parent_path());
        fs::create_directory_symlink(elsewhere, temporary);
        System s;
        s.start();
        check(s.reaches(kWaitingConfigure), 2);
        check(fs::exists(elsewhere + "/keep"), 3);
        // Both questions are needed: is_directory follows links and would be true for the old link
        // as well, so is_symlink must rule that out first.
        check(!fs::is_symlink(temporary) && fs::is_directory(temporary), 4);
        s.stop();
        _exit(finish());
    };
    EXPECT_EXIT(scenario(), ::testing::ExitedWithCode(0), "");
}

// The start-up's own edge cases, on the thread's initialisation alone.
TEST_F(DeviceControlDeathTest, EmptyDescriptorFolderLeavesTheDatabasesEmpty) {
    auto scenario = [] {
        // The data folder is built from nothing and gets a single descriptor, so the other
        // databases find no file at all.
        const std::string data = freshFolder("data_");
        fs::create_directories(data + "/Descriptor");
        // A descriptor whose "name" is another database's: its own database stays empty.
        std::string profile = readText(std::string(VELUM_SYSTEM_DATA) + "/Descriptor/Profile_1.json");
        // The quotation marks belong to the search text, so only the whole JSON string matches and
        // not a longer word containing it. If it were missing, replace would throw on the position
        // npos instead of leaving the file unchanged.
        const std::string from = "\"Profile\"";
        profile.replace(profile.find(from), from.size(), "\"Elsewhere\"");
        writeText(data + "/Descriptor/Profile_1.json", profile);
        // The second argument puts the prepared folder in place of the shipped system data.
        enterFreshFolder("", data);
        BasaltDeviceControlThread::setPlatform(testPlatform());
        // Initialised on its own task, as the system does, so that its log lines are written.
        System s;
        for (uint32 id = 0; id < 12; ++id) {
            // The databases themselves must still exist. A missing descriptor costs a database its
            // component, not its validity.
            check(PDB::gPDBCollection[id].isValid(), 2);
            check(PDB::gPDBCollection[id].componentNum() == 0, 3);
        }
        check(logged("[E] BasaltDeviceControlThread::onInitialize - Cannot make 'Component[0:Elsewhere]'!\n"), 4);
        // The renamed type was registered under the name its descriptor gives. What failed was
        // only making a component of it for "Profile".
        check(PDB::getComponentInfoRepository().getComponentInfo("Elsewhere", 1).isValid(), 5);
        s.stop();
        for (uint32 id = 0; id < 12; ++id) check(!PDB::gPDBCollection[id].isValid(), 6);
        _exit(finish());
    };
    EXPECT_EXIT(scenario(), ::testing::ExitedWithCode(0), "");
}

TEST_F(DeviceControlDeathTest, HardwareAddressAndClockCheck) {
    // The first and third rows differ in the first octet alone, 0x02 against 0x00, and only the
    // first is illegal. In that octet the bit 0x02 marks a locally administered address and 0x01 a
    // group address; the all-zero address is refused as well.
    const struct {
        unsigned char mac[6];
        bool illegal;
    } macs[] = {
        {{0x02, 0x11, 0x22, 0x33, 0x44, 0x55}, true},
        {{0x00, 0x00, 0x00, 0x00, 0x00, 0x00}, true},
        {{0x00, 0x11, 0x22, 0x33, 0x44, 0x55}, false},
        {{0x03, 0x00, 0x00, 0x00, 0x00, 0x00}, true},
    };
    for (const auto& m : macs) {
        auto scenario = [&m] {
            enterFreshFolder("");
            // The address is set before onInitialize, which is where it is read and judged.
            std::memcpy(gMac, m.mac, 6);
            BasaltDeviceControlThread::setPlatform(testPlatform());
            // No System is needed here: onInitialize is called directly, so its effects are
            // complete when it returns and nothing has to be polled.
            BasaltDeviceControlThread dc;
            (void)dc.onInitialize(TMS::AbstractMessage::getNullDataMap());
            check(dc.alert(BASALT::DEVCTRL_ALERT_DEVNG_ILLEGAL_MAC_ADR).active == m.illegal, 1);
            // The address is stored as the host gave it, even when it raises the alert.
            check(value(0, "Specification/MacAddress") == HVariant(m.mac, 6), 2);
            // Turning on is reported as an event: it leaves one warning but no active state,
            // unlike the address alert above, which stays active.
            check(dc.alert(BASALT::DEVCTRL_ALERT_DEVINFO_TURNED_ON).active == false, 3);
            check(warnings("ALRT_NO_DEVINFO_TURNED_ON") == 1, 4);
            _exit(finish());
        };
        EXPECT_EXIT(scenario(), ::testing::ExitedWithCode(0), "");
    }
    // The answer is what the shell printed for the exit status of hwclock. An empty answer, which
    // means that nothing was printed, counts as a failure just like "1".
    const struct {
        const char* answer;
        size_t warnings;
    } clocks[] = {{"0\n", 0}, {"1\n", 1}, {"", 1}, {"10\n", 0}};
    for (const auto& c : clocks) {
        auto scenario = [&c] {
            enterFreshFolder("EDITOR");
            // The prepared answer must be in place before onInitialize, since the clock is asked
            // once during that call.
            gClockAnswer = c.answer;
            BasaltDeviceControlThread::setPlatform(testPlatform());
            BasaltDeviceControlThread dc;
            (void)dc.onInitialize(TMS::AbstractMessage::getNullDataMap());
            check(warnings("ALRT_NO_DEVNG_RTC_ERR") == c.warnings, 1);
            // Both the texts and their order are fixed. The second command discards the output of
            // hwclock and prints only its exit status, and that is the text the clock check goes
            // by.
            const std::vector<std::string> expected = {"echo 500 > /sys/module/block/parameters/events_dfl_poll_msecs",
                                                       "hwclock > /dev/null 2>&1; echo $?"};
            check(gCommands == expected, 2);
            _exit(finish());
        };
        EXPECT_EXIT(scenario(), ::testing::ExitedWithCode(0), "");
    }
}

TEST_F(DeviceControlDeathTest, ADescriptorThatShrinksIsParsedAsFarAsItWasRead) {
    auto scenario = [] {
        enterFreshFolder("EDITOR");
        BasaltDeviceControlThread::Platform p = testPlatform();
        // The file ends early: only the first half arrives, and the read says so.
        p.readFile = [](const FILECACHE::FileAccessor& file, void* buffer, unsigned size, unsigned* got) -> uint32 {
            // The whole buffer is filled with opening braces first, so the part the read does not
            // reach is recognisable garbage instead of zeros that would look like the end of the
            // text.
            std::memset(buffer, '{', size);
            // For a file of 1000 bytes this delivers 500, reports the true number through got and
            // leaves 500 braces behind them.
            const uint32 r = file.read(buffer, size / 2, got);
            // A successful half read is turned into the error 1, while a failure of the read
            // itself is passed on with its own code.
            return r == 0 ? 1u : r;
        };
        BasaltDeviceControlThread::setPlatform(p);
        BasaltDeviceControlThread dc;
        (void)dc.onInitialize(TMS::AbstractMessage::getNullDataMap());
        // Half a descriptor is no whole type: nothing of the garbage after it was read.
        for (uint32 id = 0; id < 10; ++id) check(PDB::gPDBCollection[id].componentNum() == 0, 1);
        _exit(finish());
    };
    EXPECT_EXIT(scenario(), ::testing::ExitedWithCode(0), "");
}

TEST(DeviceControlAlerts, ConditionsAndEvents) {
    BasaltDeviceControlThread dc;
    using BASALT::E_DEV_CTRL_ALERT_ITEM;
    BasaltDeviceControlThread::Platform p = testPlatform();
    BasaltDeviceControlThread::setPlatform(p);
    // This test runs in the test program's own process, not in a child, so warnings left by an
    // earlier test would otherwise be counted here.
    gWarnings.clear();
    // Item 3 is a condition: raised once, withdrawn once.
    EXPECT_EQ(dc.changeAlert(BASALT::DEVCTRL_ALERT_DEVNG_ILLEGAL_MAC_ADR, true), 0u);
    EXPECT_EQ(dc.changeAlert(BASALT::DEVCTRL_ALERT_DEVNG_ILLEGAL_MAC_ADR, true), 0u);
    // The number is the item's position in the table, so alert(3) and the constant
    // DEVCTRL_ALERT_DEVNG_ILLEGAL_MAC_ADR name the same entry.
    EXPECT_TRUE(dc.alert(3).active);
    // Raised twice and still one warning: a condition that is already active is accepted with 0
    // but not reported again.
    EXPECT_EQ(warnings("ALRT_NO_DEVNG_ILLEGAL_MAC_ADR"), 1u);
    EXPECT_EQ(dc.changeAlert(BASALT::DEVCTRL_ALERT_DEVNG_ILLEGAL_MAC_ADR, false), 0u);
    EXPECT_FALSE(dc.alert(3).active);
    // Item 13 is an event: every raise is a request, a withdrawal does nothing.
    EXPECT_EQ(dc.changeAlert(BASALT::DEVCTRL_ALERT_DEVINFO_IP_FIXED, true), 0u);
    EXPECT_EQ(dc.changeAlert(BASALT::DEVCTRL_ALERT_DEVINFO_IP_FIXED, true), 0u);
    EXPECT_EQ(dc.changeAlert(BASALT::DEVCTRL_ALERT_DEVINFO_IP_FIXED, false), 0u);
    // Two raises give two warnings and the withdrawal adds none. Since an event keeps no state,
    // the entry is inactive even right after being raised.
    EXPECT_EQ(warnings("ALRT_NO_DEVINFO_IP_FIXED"), 2u);
    EXPECT_FALSE(dc.alert(13).active);
    // The table's names and kinds at its corners.
    EXPECT_EQ(dc.alert(0).name, "");
    EXPECT_EQ(dc.alert(41).name, "ALRT_NO_DEVNG_IP_ADR_MISMATCH");
    EXPECT_EQ(dc.alert(41).kind, 2u);
    // The kinds change between 29 and 30, from 2 to 1, so these two lines would catch a table
    // shifted by one entry.
    EXPECT_EQ(dc.alert(29).kind, 2u);
    EXPECT_EQ(dc.alert(30).kind, 1u);
    EXPECT_EQ(dc.alert(32).name, "ALRT_NO_DEVINFO_TURNED_ON");
    // Each entry carries its own index, and the 42 entries run from 0 to 41. An entry put in the
    // wrong place shows here.
    for (uint32 i = 0; i < 42; ++i) EXPECT_EQ(dc.alert(i).item, i);
    // The platform belongs to the class and not to dc, so it outlives this test and has to be put
    // back for the tests that follow in the same process.
    BasaltDeviceControlThread::setPlatform(BasaltDeviceControlThread::defaultPlatform());
}

// A container whose JSON block declares a length close to 4 GiB fails cleanly: every 32-bit field
// holding the block's true length is set to 0xFFFFFFF0 in turn.
TEST(DeviceControlConfig, JsonBlockDeclaringFourGiBFails) {
    // A writable array is needed because mkdtemp replaces the six X characters in place.
    char pattern[] = "/tmp/devicecontrol_bin_XXXXXX";
    const std::string dir = mkdtemp(pattern);
    const std::string json(1000, ' ');
    writeContainer(dir + "/a.bin", {{"b.json", "{" + json + "}"}});
    const std::string image = readText(dir + "/a.bin");
    fs::remove_all(dir);
    // The block's text is an opening brace, 1000 spaces and a closing brace, 1002 bytes or 0x3EA.
    // In a container this reads EA 03 00 00 in little-endian order and 00 00 03 EA in big-endian
    // order.
    const uint32 size = static_cast<uint32>(json.size() + 2);
    unsigned refused = 0;
    // Every byte offset is tried, because the length field need not be aligned. Adding 4 to the
    // offset, instead of subtracting it from the size, avoids a wrap for an image shorter than
    // four bytes.
    for (size_t at = 0; at + 4 <= image.size(); ++at) {
        const unsigned char* b = reinterpret_cast<const unsigned char*>(image.data()) + at;
        const bool le = (b[0] | b[1] << 8 | b[2] << 16 | (uint32)b[3] << 24) == size;
        const bool be = ((uint32)b[0] << 24 | b[1] << 16 | b[2] << 8 | b[3]) == size;
        if (!le && !be) continue;
        // A fresh copy for each match, so that exactly one field is altered at a time.
        std::string crafted = image;
        const unsigned char huge[4] = {0xFF, 0xFF, 0xFF, 0xF0};
        // The huge value is written in the byte order in which the field matched: little-endian
        // gives F0 FF FF FF, big-endian FF FF FF F0.
        for (int i = 0; i < 4; ++i) crafted[at + i] = static_cast<char>(le ? huge[3 - i] : huge[i]);
        unsigned length = 0;
        // A null destination with a length pointer asks only for the size.
        const uint32 r = BasaltDeviceControlThread::extractJsonConfig(nullptr, &length, 0, crafted.data(),
                                                                      (unsigned)crafted.size());
        // Not every match has to be the length that the reader uses, so success is allowed. The
        // reported length must then still fit within the image.
        if (r == 0) {
            EXPECT_LE(length, crafted.size()) << "field at " << at;
        } else {
            EXPECT_EQ(r, 0x80000000u);
            ++refused;
        }
        // The destination has room for the true text and one byte more, 1003 in all. The second
        // call really copies, so a reader that trusted the altered length would run past this
        // buffer.
        std::vector<char> out(size + 1);
        const uint32 r2 = BasaltDeviceControlThread::extractJsonConfig(out.data(), nullptr, size + 1, crafted.data(),
                                                                       (unsigned)crafted.size());
        EXPECT_TRUE(r2 == 0 || r2 == 0x80000000u);
    }
    // Guards against a loop that matched nothing: at least one altered field has to lead to a
    // refusal.
    EXPECT_GE(refused, 1u);
}

TEST(DeviceControlConfig, JsonOutOfAContainer) {
    char pattern[] = "/tmp/devicecontrol_bin_XXXXXX";
    const std::string dir = mkdtemp(pattern);
    const std::string json = "{\"dspSystem\": {\"name\": \"Virtual\"}}";
    // The first name contains ".json" but ends in ".txt". Only the ending counts, so the second
    // block must be the one returned.
    writeContainer(dir + "/a.bin", {{"x.json.txt", "no"}, {"b.json", json}});
    const std::string image = readText(dir + "/a.bin");
    unsigned length = 0;
    ASSERT_EQ(BasaltDeviceControlThread::extractJsonConfig(nullptr, &length, 0, image.data(), (unsigned)image.size()), 0u);
    ASSERT_EQ(length, json.size());
    std::vector<char> out(length + 1, 'x');
    // The test sets the terminator itself, so turning the buffer into a string does not depend on
    // the copy writing one. Length, copy and comparison then cover just the JSON text.
    out[length] = '\0';
    ASSERT_EQ(BasaltDeviceControlThread::extractJsonConfig(out.data(), nullptr, length + 1, image.data(),
                                                           (unsigned)image.size()),
              0u);
    EXPECT_EQ(std::string(out.data()), json);
    // A destination without room, or without a size, takes nothing.
    std::vector<char> small(length, 'x');
    // One byte less than the text needs is refused as a whole; a shortened text would not be
    // usable JSON.
    EXPECT_EQ(BasaltDeviceControlThread::extractJsonConfig(small.data(), nullptr, length - 1, image.data(),
                                                           (unsigned)image.size()),
              0x80000000u);
    // Size 0 means a query only together with a null destination. With a real destination it is an
    // error.
    EXPECT_EQ(BasaltDeviceControlThread::extractJsonConfig(small.data(), nullptr, 0, image.data(),
                                                           (unsigned)image.size()),
              0x80000000u);
    // Not a container, or none with a JSON file.
    EXPECT_EQ(BasaltDeviceControlThread::extractJsonConfig(nullptr, &length, 0, json.data(), (unsigned)json.size()),
              0x80000000u);
    // The contents are the valid JSON from above, but under the name x.txt. The name decides, so
    // the container counts as having no JSON file.
    writeContainer(dir + "/c.bin", {{"x.txt", json}});
    const std::string other = readText(dir + "/c.bin");
    EXPECT_EQ(BasaltDeviceControlThread::extractJsonConfig(nullptr, &length, 0, other.data(), (unsigned)other.size()),
              0x80000000u);
    fs::remove_all(dir);
}

namespace {

// The object component as the OSC server adds it after the databases are ready, then "AddedVelum".
void addObjectComponentAndAnnounce(System& s, uint32 uid) {
    PDB::IParameterDB& component = PDB::gPDBCollection[10];
    check(component.addComponent(PDB::UniqId(uid), "Velum", 1, 0, 0, 0) == 0, 60);
    // The count is taken before sending. Earlier replies are still in the list, so the wait below
    // is for one more and not for a list that is merely not empty.
    const size_t before = s.osc.received().size();
    TMS::AbstractMessage added(0);
    (void)added.addData("CommandName", "AddedVelum");
    (void)added.addData("ComponentId", std::to_string(uid).c_str());
    check(added.sendWithWaiting("DeviceControl") == 0, 61);
    check(eventually([&] { return s.osc.received().size() > before; }), 62);
}

// Reads the level from database 10. The value is narrowed to 16 bits, which the levels used here,
// such as -500, fit into.
int16 mainFader(uint32 uid) {
    PDB::IParameterDB& component = PDB::gPDBCollection[10];
    HVariant v;
    (void)component.getVariant(v, component.getAddressId(PDB::UniqId(uid), "OBA/MainFader/Level"), 0, 0, nullptr, 0);
    return static_cast<int16>(v.toInt32());
}

// beginByThread needs a callback object; this one accepts each change with 0 and does nothing
// else.
class NoCallback : public KESTREL::IAudioComponentCallback {
public:
    uint32 rawCallbackChangeAudioComponentConfig() override { return 0; }
};

// Searches originalComponents, not the compiled list. Id and name must match in the same entry.
bool holdsComponent(const KESTREL::AudioConfig& config, uint32 uniqID, const char* name) {
    for (const KESTREL::AudioConfigComponent& c : config.originalComponents)
        if (c.uniqID == uniqID && c.name == name) return true;
    return false;
}

}  // namespace

// The configuration state restores the "Current" memories before the object component exists; the
// component's memories come back when it is announced, and the start-up never overwrites them.
TEST_F(DeviceControlDeathTest, ObjectComponentMemoriesSurviveARestartAddedAfterTheConfiguration) {
    // Both runs work in the test's own folder, which the children share.
    const std::string dir = m_folder.path();
    auto firstRun = [&dir] {
        // enterFolder takes the folder as it is, in contrast to enterFreshFolder. The second run
        // depends on this to find the files of the first.
        enterFolder(dir.c_str(), "EDITOR");
        BasaltDeviceControlThread::setPlatform(testPlatform());
        System s;
        s.start();
        check(s.reaches(kRunning), 1);
        addObjectComponentAndAnnounce(s, 7);
        PDB::IParameterDB& component = PDB::gPDBCollection[10];
        // The value -500 is the mark that has to survive. It is set after the announcement, so it
        // is the last thing the memories see before the release.
        check(component.setSInt32(component.getAddressId(PDB::UniqId(7), "OBA/MainFader/Level"), 0, 0, -500, 255) == 0,
              2);
        check(s.dc.release() == 0, 3);
        const std::string current = BASALT::BasaltProductInfo::getInstance().dataPath(BASALT::DATA_CURRENT);
        // Both generations of the backup must be there once release() has returned, the current
        // file and the one ending in .old.
        check(fs::exists(current + "/CurrentBackupFile.bup") && fs::exists(current + "/CurrentBackupFile.bup.old"), 4);
        s.stop();
        _exit(finish());
    };
    EXPECT_EXIT(firstRun(), ::testing::ExitedWithCode(0), "");
    auto secondRun = [&dir] {
        enterFolder(dir.c_str(), "EDITOR");
        BasaltDeviceControlThread::setPlatform(testPlatform());
        System s;
        s.start();
        check(s.reaches(kRunning), 1);
        // 0xFFFFFFFF is the answer for an id the database does not hold. The component is not
        // brought back by the restart itself, so its value cannot have been restored yet.
        check(PDB::gPDBCollection[10].getComponentIndex(PDB::UniqId(7)) == 0xFFFFFFFFu, 2);
        addObjectComponentAndAnnounce(s, 7);
        // The component was just added anew, so -500 can only come from the backup read back on
        // the announcement.
        check(mainFader(7) == -500, 3);
        check(s.dc.release() == 0, 4);
        s.stop();
        _exit(finish());
    };
    EXPECT_EXIT(secondRun(), ::testing::ExitedWithCode(0), "");
}

// The editor saves its configuration as a container and the next start builds from it: a plain
// document left by another writer is replaced, and no file under its name stays.
TEST_F(DeviceControlDeathTest, EditorPreCompileConfigBackupIsReadByTheNextStart) {
    auto first = [](const std::string& dir) {
        enterFolder(dir.c_str(), "EDITOR");
        BasaltDeviceControlThread::setPlatform(testPlatform());
        const std::string config = BASALT::BasaltProductInfo::getInstance().dataPath(BASALT::DATA_CONFIG);
        fs::create_directories(config);
        // This document lists originalComponents and has neither versions nor a compiled component
        // list, unlike the ones configJson builds.
        writeText(config + "/PreCompileConfig.json",
                  "{\"compileResult\": {\"dspSystem\": {\"name\": \"KRVa\", \"fsHz\": 48000}, \"originalComponents\": "
                  "[{\"uniqID\": 1, \"name\": \"Velum\", \"majorVersion\": 1, \"numX\": 16, \"numY\": 8}]}}");
        System s;
        s.start();
        check(s.reaches(kRunning), 1);
        check(KESTREL::AudioComponentCollection::singleton().hasComponent(1), 2);
        NoCallback cb;
        // The collection is opened for this thread before the configuration is read and saved, and
        // closed again with endByThread before the stop.
        check(KESTREL::AudioComponentCollection::singleton().beginByThread(&cb) == 0, 3);
        KRV::KRVPreCompileConfigBackupFunc backup;
        check(backup.initialize(config, "PreCompileConfig.json") == 0, 4);
        // Taken before the backup, so the stored text is compared with the configuration as it
        // stood then and not with something the backup produced.
        const std::string expected = KRVCompilerFunc::getPreCompileConfigJsonString();
        check(backup.backup() == 0, 5);
        check(logged("[i] KRVPreCompileConfigBackupFunc::backup - saved. [PreCompileConfig.json]\n"), 6);
        check(!fs::exists(config + "/PreCompileConfig.json") && fs::exists(config + "/PreCompileConfig.bin"), 7);
        // A backup that has finished must leave no temporary file behind, whatever the start of
        // its name is.
        for (const auto& e : fs::directory_iterator(config))
            check(e.path().filename().string().find(".tmp~") == std::string::npos, 8);
        const std::string image = readText(config + "/PreCompileConfig.bin");
        // The first call fetches only the length; the second copies into a buffer one byte larger,
        // already filled with zeros.
        unsigned length = 0;
        check(BasaltDeviceControlThread::extractJsonConfig(nullptr, &length, 0, image.data(),
                                                          static_cast<unsigned>(image.size())) == 0,
              9);
        std::vector<char> text(length + 1, '\0');
        check(BasaltDeviceControlThread::extractJsonConfig(text.data(), nullptr, length + 1, image.data(),
                                                          static_cast<unsigned>(image.size())) == 0,
              10);
        // The stored text carries its terminating zero.
        check(length == expected.size() + 1 && std::string(text.data()) == expected, 11);
        // Checks the expected text itself. Without this, an empty document on both sides would
        // pass the comparison above.
        check(expected.find("\"name\": \"Velum\"") != std::string::npos &&
                  expected.find("\"fsHz\": 48000") != std::string::npos,
              12);
        (void)KESTREL::AudioComponentCollection::singleton().endByThread();
        s.stop();
        _exit(finish());
    };
    // Runs on the folder the first start left, which now holds only the container. Component, name
    // and system must therefore come out of that file.
    auto next = [](const std::string& dir) {
        enterFolder(dir.c_str(), "EDITOR");
        BasaltDeviceControlThread::setPlatform(testPlatform());
        System s;
        s.start();
        check(s.reaches(kRunning), 1);
        KESTREL::AudioConfig stored;
        (void)KESTREL::AudioConfigDB::singleton().getAudioConfig(stored);
        check(KESTREL::AudioComponentCollection::singleton().hasComponent(1), 2);
        check(holdsComponent(stored, 1, "Velum") && stored.dspSystem.name == "KRVa", 3);
        // Read from a pre-compile document: not a compile result.
        check(!KRVCompilerFunc::isCompileResultValid(), 4);
        s.stop();
        _exit(finish());
    };
    // Both starts in processes of their own over one folder.
    auto scenario = [&first, &next] {
        // The folder is made here, once, and handed to both children, so that the second sees what
        // the first wrote.
        const std::string dir = freshFolder("backup_");
        int code = 0;
        // The second start is tried only when the first ended with 0; otherwise its failure would
        // merely repeat the first one.
        for (int step = 0; step < 2 && code == 0; ++step) {
            const pid_t pid = fork();
            // Both lambdas end in _exit, so the child does not come back into this loop.
            if (pid == 0) step == 0 ? first(dir) : next(dir);
            int status = 0;
            // The hundreds give the start and the rest the child's exit status: status 7 from the
            // first start becomes 107, from the second 207. A child that did not exit normally
            // counts as 99, as in 199.
            if (pid < 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
                code = 100 * (step + 1) + (WIFEXITED(status) ? WEXITSTATUS(status) : 99);
        }
        fs::remove_all(dir);
        _exit(code);
    };
    EXPECT_EXIT(scenario(), ::testing::ExitedWithCode(0), "");
}

// Link groups bind once the components are built, and only when the link-group component exists:
// a component library of its type brings it in as an everlasting component; the shipped library
// alone does not.
TEST_F(DeviceControlDeathTest, LinkGroupsBindOnlyWithTheirComponent) {
    for (bool withLibrary : {false, true}) {
        SCOPED_TRACE(withLibrary ? "with a link-group library" : "the shipped library alone");
        auto scenario = [withLibrary] {
            std::string data = VELUM_SYSTEM_DATA;
            if (withLibrary) {
                // A data folder of its own takes the additional library, so the shipped folder
                // stays as it is.
                data = freshFolder("data_");
                fs::create_directory_symlink(std::string(VELUM_SYSTEM_DATA) + "/Descriptor", data + "/Descriptor");
                fs::create_directories(data + "/Component");
                // Each shipped library is linked by itself into a real folder. A link to the whole
                // folder would put the additional library among the shipped files.
                for (const auto& entry : fs::directory_iterator(std::string(VELUM_SYSTEM_DATA) + "/Component"))
                    fs::create_symlink(entry.path(), data + "/Component/" + entry.path().filename().string());
                fs::create_symlink(LINKGROUP_TEST_PLUGIN, data + "/Component/libParameterLinkGroup_1.so");
            }
            enterFreshFolder("", data);
            BasaltDeviceControlThread::setPlatform(testPlatform());
            const std::string config = BASALT::BasaltProductInfo::getInstance().dataPath(BASALT::DATA_CONFIG);
            fs::create_directories(config);
            // The component list is empty, so a link-group component can only come from the
            // library folder.
            writeText(config + "/CompileResult.json",
                      configJson(BASALT::BasaltProductInfo::getInstance().productSyncVersion(), 1, "Virtual", 48000, ""));
            check(!KRV::LinkGroupAPI::getInstance().isValid(), 1);
            System s;
            s.start();
            check(s.reaches(kRegistering), 2);
            // Waits for the state to move on from 2, so that the components are built and the
            // binding has been tried before either is looked at.
            check(eventually([&] { return s.state() != 2; }), 3);
            // 61701 is the id under which the link-group component appears. Component and binding
            // are checked against the same flag, so each must be missing without the library and
            // present with it.
            check(KESTREL::AudioComponentCollection::singleton().hasComponent(61701) == withLibrary, 4);
            check(KRV::LinkGroupAPI::getInstance().isValid() == withLibrary, 5);
            if (withLibrary) {
                check(KRV::LinkGroupAPI::getInstance().groupNum() == 65 &&
                          KRV::LinkGroupAPI::getInstance().slotNum() == 256,
                      6);
                // A newly created group must be the only one listed, which also shows that the
                // binding starts with no group in use.
                check(KRV::LinkGroupAPI::getInstance().createLinkGroup(3) == 0, 7);
                check(KRV::LinkGroupAPI::getInstance().groupIndexList() == std::vector<uint32>{3}, 8);
            }
            s.stop();
            // Only the folder made for this case is removed; without the library, data still names
            // the shipped folder. Removing the links in it does not touch the files they point to.
            if (withLibrary) fs::remove_all(data);
            _exit(finish());
        };
        EXPECT_EXIT(scenario(), ::testing::ExitedWithCode(0), "");
    }
}

namespace {

// Runs fn on "DeviceControl" itself, between its messages: the facade's operations and its fade
// tick belong to that thread.
void asDeviceControl(System& s, const std::function<void()>& fn) { check(s.dc.runOnThread(fn), 50); }

// Like mainFader, but for either component database: 10 holds the values in use and 11 the fade
// copy.
int32 level(uint32 db, uint32 uid) {
    PDB::IParameterDB& d = PDB::gPDBCollection[db];
    HVariant v;
    (void)d.getVariant(v, d.getAddressId(PDB::UniqId(uid), "OBA/MainFader/Level"), 0, 0, nullptr, 0);
    return v.toInt32();
}

}  // namespace

// Snapshots are loaded at start, before the object component exists; once it is announced their
// fade items cover it, so a recall brings the fade copy in line.
TEST_F(DeviceControlDeathTest, SnapshotsLoadedAtStartCoverTheObjectComponentAddedLater) {
    // The child of a death test runs the test again: the folder is the parent's.
    const std::string dir = m_folder.path();
    auto firstRun = [&dir] {
        enterFolder(dir.c_str(), "EDITOR");
        BasaltDeviceControlThread::setPlatform(testPlatform());
        System s;
        s.start();
        check(s.reaches(kRunning), 1);
        // Both databases hold it, as the component framework makes it.
        check(PDB::gPDBCollection[11].addComponent(PDB::UniqId(7), "Velum", 1, 0, 0, 0) == 0, 10);
        addObjectComponentAndAnnounce(s, 7);
        PDB::IParameterDB& component = PDB::gPDBCollection[10];
        // The value to be stored in the snapshot. It is set before the parameter set is made,
        // since storeSnapshot takes what the database holds at that moment.
        check(component.setSInt32(component.getAddressId(PDB::UniqId(7), "OBA/MainFader/Level"), 0, 0, -500, 255) == 0,
              2);
        PRMSET::ParameterSetFacade& f = PRMSET::ParameterSetFacade::getInstance();
        asDeviceControl(s, [&] {
            check(f.createParameterSet(1, "A", 255) == 0, 3);
            const PRMSET::ParameterSetHandle h = f.find(1);
            // Only the top bit marks a failure here, so a result other than 0 can still be a
            // success. Comparing with 0, as in the neighbouring checks, would be too strict.
            check((f.addParameter(h, PDB::UniqId(7), "OBA/MainFader/Level", 0, 0, 255) & 0x80000000u) == 0, 4);
            check(f.storeSnapshot(h, 1, "one", 255) == 0, 5);
        });
        // The release saves the snapshot; the second run reads it from the same folder.
        check(s.dc.release() == 0, 6);
        s.stop();
        _exit(finish());
    };
    EXPECT_EXIT(firstRun(), ::testing::ExitedWithCode(0), "");
    auto secondRun = [&dir] {
        enterFolder(dir.c_str(), "EDITOR");
        BasaltDeviceControlThread::setPlatform(testPlatform());
        System s;
        s.start();
        check(s.reaches(kRunning), 1);
        PRMSET::ParameterSetFacade& f = PRMSET::ParameterSetFacade::getInstance();
        // Checked before the component is added, so the snapshot is known to be loaded at a time
        // when its parameter has no component yet.
        check(f.snapshotNumAll() == 1, 2);
        // Both databases hold it, as the component framework makes it.
        check(PDB::gPDBCollection[11].addComponent(PDB::UniqId(7), "Velum", 1, 0, 0, 0) == 0, 10);
        addObjectComponentAndAnnounce(s, 7);
        PDB::IParameterDB& component = PDB::gPDBCollection[10];
        PDB::IParameterDB& fadeCopy = PDB::gPDBCollection[11];
        // Both copies are set to 0 first. The -500 expected in each of them afterwards can then
        // only come from the recall.
        for (PDB::IParameterDB* db : {&component, &fadeCopy})
            check(db->setSInt32(db->getAddressId(PDB::UniqId(7), "OBA/MainFader/Level"), 0, 0, 0, 255) == 0, 3);
        check(level(11, 7) == 0, 4);
        // Recall and fade step run one after the other inside a single function on the thread, so
        // no message is handled in between.
        asDeviceControl(s, [&] {
            check(f.recallSnapshot(f.find(1), 1, 255) == 0, 5);
            (void)f.runFading();
        });
        check(level(10, 7) == -500, 6);
        // The fade copy is the point of this test: it follows only if the snapshot's fade items
        // were extended when the component was announced.
        check(level(11, 7) == -500, 7);
        check(s.dc.release() == 0, 8);
        s.stop();
        _exit(finish());
    };
    EXPECT_EXIT(secondRun(), ::testing::ExitedWithCode(0), "");
}

namespace {

// The component id goes in as an unsigned number, while "AddedVelum" sends it as text. The save
// scenario expects the answer to keep it as UINT.
TMS::AbstractMessage projectCommand(const char* operation, const char* status) {
    TMS::AbstractMessage m(0);
    (void)m.addData("CommandName", "VelumProject");
    (void)m.addData("Operation", operation);
    (void)m.addData("Status", status);
    (void)m.addData("ComponentId", 7u);
    return m;
}

// Sends the command and returns the next message "VelumOscServer" receives; an invalid message
// when none comes.
TMS::AbstractMessage nextReply(System& s, const TMS::AbstractMessage& command) {
    // The old length of the list is also the index of the next message, so the first new one is
    // returned even if more have followed by then.
    const size_t before = s.osc.received().size();
    if (command.sendWithWaiting("DeviceControl") != 0) return TMS::AbstractMessage();
    if (!eventually([&] { return s.osc.received().size() > before; })) return TMS::AbstractMessage();
    return s.osc.received()[before];
}

// A missing key can give a null pointer, from which no std::string may be built. The substitute
// text differs from the values compared, so the check fails in the ordinary way.
std::string textOf(const TMS::AbstractMessage& m, const char* key) {
    const char* t = m[key].toString();
    return t != nullptr ? t : "<none>";
}

}  // namespace

// The backups around a project: before a save the current memories reach their backup file; after
// a load they are read back from it, and the OSC thread hears how that went.
TEST_F(DeviceControlDeathTest, ProjectSaveAndLoadBackups) {
    auto scenario = [] {
        enterFreshFolder("EDITOR");
        BasaltDeviceControlThread::setPlatform(testPlatform());
        System s;
        s.start();
        check(s.reaches(kRunning), 1);
        addObjectComponentAndAnnounce(s, 7);
        const std::string current = BASALT::BasaltProductInfo::getInstance().dataPath(BASALT::DATA_CURRENT);
        const std::string file = current + "/CurrentBackupFile.bup";
        std::error_code ec;
        // Both generations are removed first, so the file found after "Prepare" was written by
        // that command. The error_code form is used because a missing file is no failure here.
        fs::remove(file, ec);
        fs::remove(file + ".old", ec);
        PDB::IParameterDB& component = PDB::gPDBCollection[10];
        const PDB::AddressId fader = component.getAddressId(PDB::UniqId(7), "OBA/MainFader/Level");
        check(component.setSInt32(fader, 0, 0, -500, 255) == 0, 2);

        // FilePath, EventName and Factor are not interpreted in the checks below; they must come
        // back unchanged in the "Do" message, with the result added.
        TMS::AbstractMessage prepare = projectCommand("Save", "Prepare");
        (void)prepare.addData("FilePath", "/w/7/show");
        (void)prepare.addData("EventName", "Project/Save");
        (void)prepare.addData("Factor", 3u);
        const TMS::AbstractMessage doSave = nextReply(s, prepare);
        // The reply is the sign that the backup is finished, so the file must exist as soon as the
        // reply has been received.
        check(fs::exists(file), 3);
        check(textOf(doSave, "CommandName") == "VelumProject" && textOf(doSave, "Operation") == "Save" &&
                  textOf(doSave, "Status") == "Do",
              4);
        check(doSave["ComponentId"].getType() == HVariant::UINT && doSave["ComponentId"].toUInt32() == 7, 5);
        check(textOf(doSave, "FilePath") == "/w/7/show" && textOf(doSave, "EventName") == "Project/Save", 6);
        check(doSave["Factor"].getType() == HVariant::UINT && doSave["Factor"].toUInt32() == 3, 7);
        check(doSave["Result"].getType() == HVariant::UINT && doSave["Result"].toUInt32() == 0, 7);

        // A save's "Do" and a load's "Prepare" are no commands of this thread: the next answer
        // is the load's.
        check(projectCommand("Save", "Do").sendWithWaiting("DeviceControl") == 0, 8);
        check(projectCommand("Load", "Prepare").sendWithWaiting("DeviceControl") == 0, 8);
        // The value is moved away from the saved -500, so that the load has something to undo.
        check(component.setSInt32(fader, 0, 0, -100, 255) == 0, 9);
        const TMS::AbstractMessage done = nextReply(s, projectCommand("Load", "Do"));
        check(textOf(done, "CommandName") == "VelumProject" && textOf(done, "Operation") == "Load" &&
                  textOf(done, "Status") == "Done",
              10);
        check(done["ComponentId"].toUInt32() == 7, 11);
        check(done["Result"].getType() == HVariant::UINT && done["Result"].toUInt32() == 0, 12);
        check(mainFader(7) == -500, 13);
        check(s.osc.received().size() == 3, 14);  // "DidAddedVelum", "Do", "Done"

        // Nothing to read back: the failure goes with the answer.
        fs::remove(file, ec);
        fs::remove(file + ".old", ec);
        const TMS::AbstractMessage failed = nextReply(s, projectCommand("Load", "Do"));
        check(textOf(failed, "Status") == "Done" && HLIB_FAILED(failed["Result"].toUInt32()), 15);
        // The failed load must leave the value in the database alone.
        check(mainFader(7) == -500, 16);

        // A backup that cannot be written (folders stand where both generations go) goes with the
        // answer, so that the save is not reported as done without it.
        fs::remove(file, ec);
        fs::remove(file + ".old", ec);
        // The folder is given contents because an empty one could simply be replaced by a file,
        // and then the backup would succeed.
        fs::create_directories(file + ".old/keep", ec);
        fs::create_directories(file, ec);
        // The same message is sent a second time. Its answer is "Do" again, and only the result
        // tells the receiver that the backup is missing.
        const TMS::AbstractMessage notBackedUp = nextReply(s, prepare);
        check(textOf(notBackedUp, "Status") == "Do" && HLIB_FAILED(notBackedUp["Result"].toUInt32()), 17);

        check(s.dc.release() == 0, 20);
        s.stop();
        _exit(finish());
    };
    EXPECT_EXIT(scenario(), ::testing::ExitedWithCode(0), "");
}
