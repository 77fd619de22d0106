// The device control thread's commands as other threads send them: the dispatch with its small
// commands, the parameter-set and snapshot commands against the real facade, and emergency mode;
// each scenario in a process of its own (devicecontrol_TestSystem.h).
#include "common_KRVEditFlagFunc.h"
#include "devicecontrol_TestSystem.h"
#include "kestrel_AudioComponent.h"
#include "pdb_ComponentInfoRepository.h"
#include "prmset_ParameterSetFacade.h"

#include <dlfcn.h>
#include <sys/stat.h>
#include <sys/wait.h>

using namespace dctest;
namespace fs = std::filesystem;

namespace {

// Indexes of the parameter databases these tests touch. They go to the fixture's value and element
// helpers, and kComponent and kFadeTime also index PDB::gPDBCollection directly.
constexpr uint32 kStatus = 1, kSetup = 2, kLocalSetup = 4, kComponent = 10, kFadeTime = 11;

PRMSET::ParameterSetFacade& facade() {
    return PRMSET::ParameterSetFacade::getInstance();
}

// Start of the line logged for a command that has no handler yet; the command's name and a newline
// complete it. DispatchTable uses it at its end to show that "ApplyConfig" and "Scene" do not log
// such a line.
const char kNotBuilt[] = "[W] BasaltDeviceControlThread::onReceiveMessage - not built yet: ";

// Counts exact matches of the whole message, so the text passed in must carry its trailing
// newline. Callers compare counts rather than ask whether a line exists, because several steps of
// one scenario may write the same line.
size_t linesLogged(const std::string& line) {
    size_t n = 0;
    for (const std::string& m : messages())
        n += m == line;
    return n;
}

// Returns the text a test component type has gathered so far, read from its shared library through
// an exported function. The text accumulates over a scenario: a second notification shows as the
// first one's text followed by its own. "<not loaded>" differs from the empty text, so a test
// expecting "nothing received" fails when the library is absent.
std::string receivedBy(const char* type) {
    const std::string path = std::string(DEVICECONTROL_TEST_TYPES) + "/lib" + type + "_1.so";
    // RTLD_NOLOAD yields a handle only if the library is already in the process. Loading it here
    // would bring in a copy with no history and make a type that was never used look like one that
    // received nothing.
    void* module = dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD);
    auto f = module != nullptr
                 ? reinterpret_cast<int (*)(char*, int)>(dlsym(module, "testComponentReceivedMessages"))
                 : nullptr;
    std::string text = "<not loaded>";
    if (f != nullptr) {
        // The first call, with no buffer, returns the length needed; one more byte leaves room for
        // the terminator. For a length of 20 the buffer holds 21 bytes, and the second call fills
        // it.
        std::vector<char> buffer(static_cast<size_t>(f(nullptr, 0)) + 1);
        (void)f(buffer.data(), static_cast<int>(buffer.size()));
        text = buffer.data();
    }
    // Even with RTLD_NOLOAD a successful dlopen takes a reference, so it is given back here.
    // Otherwise each query would keep the library in memory after its components are gone.
    if (module != nullptr)
        (void)dlclose(module);
    return text;
}

} // namespace

// ---- the dispatch ---------------------------------------------------------------------------

// Each command of the table: whether it counts as an edit and what it answers where.
TEST_F(DeviceControlDeathTest, DispatchTable) {
    // The body runs in the child process that EXPECT_EXIT starts, so the threads, databases and
    // singletons it sets up end with that process. The number given with each check tells the
    // failing step; the parent sees just the exit status, which has to be 0.
    auto scenario = [] {
        enterFreshFolder("EDITOR", dataWithTestTypes());
        BasaltDeviceControlThread::setPlatform(testPlatform());
        PrintChannel& out = prints();
        System s(SystemOptions().with({"VDProtocol"}));
        s.start();
        check(s.reaches(kRunning), 1);
        Recorder& vdp = s.thread("VDProtocol");
        // The message a command is expected to cause and the thread that gets it. Only the keys
        // listed here are compared, so additional keys in the real answer do not fail a row.
        struct Answer {
            const char* thread; // "" for none
            const char* name;
            Keys keys;
        };
        // One row of the table: a command as sent and the traces it must leave, namely the edit
        // flag, an answer and a log line. An empty thread or logLine means that this trace is not
        // checked for the row.
        struct Case {
            const char* what;
            const char* name; // null: no "CommandName"
            Keys keys;
            uint32 id;
            bool edit;
            Answer answer;
            const char* logLine; // a "not built" line's command, a whole line after "=", "" for none
        };
        // The general failure code, which the handlers put into "Result" when they refuse a
        // command.
        const HVariant fail(0x80000000u);
        // The rows share one running system and are sent in this order. Missing keys are part of
        // what is tested: "changeComponentType" without keys answers with an empty name and zeros,
        // and "Initialize" without a reason answers with an empty "Reason". The first row carries
        // a known name but message id 1, and is neither run as a command nor counted as an edit.
        const std::vector<Case> cases = {
            {"id 1", "Initialize", {{"Reason", HVariant("Initialize")}}, 1, false, {"", "", {}}, ""},
            {"no name", nullptr, {}, 0, true, {"", "", {}}, ""},
            {"unknown name", "NoSuchCommand", {}, 0, true, {"", "", {}}, ""},
            {"name of another kind", nullptr, {{"CommandName", HVariant(3u)}}, 0, true, {"", "", {}}, ""},
            {"storage's own", "ExportFiles", {}, 0, true, {"Sync", "Re:ExportFiles", {}}, ""},
            {"component type refused",
             "changeComponentType",
             {{"ComponentName", HVariant("Probe")}, {"UniqID", HVariant(5u)}, {"Factor", HVariant(9u)}},
             0,
             true,
             {"VDProtocol",
              "Re:changeComponentType",
              {{"ComponentName", HVariant("Probe")},
               {"UniqID", HVariant(5u)},
               {"Factor", HVariant(9u)},
               {"Result", fail}}},
             ""},
            {"component type without keys",
             "changeComponentType",
             {},
             0,
             true,
             {"VDProtocol",
              "Re:changeComponentType",
              {{"ComponentName", HVariant("")},
               {"UniqID", HVariant(0u)},
               {"Factor", HVariant(0u)},
               {"Result", fail}}},
             ""},
            {"Initialize of no kind",
             "Initialize",
             {{"Reason", HVariant("Initialize")}},
             0,
             true,
             {"Sync", "Re:Initialize", {{"Reason", HVariant("Initialize")}, {"Result", fail}}},
             "=[E] BasaltDeviceControlThread::reqExecuteIntialize - Failed!\n"},
            {"Initialize without a reason",
             "Initialize",
             {},
             0,
             true,
             {"Sync", "Re:Initialize", {{"Reason", HVariant("")}, {"Result", fail}}},
             "=[E] BasaltDeviceControlThread::reqExecuteIntialize - Failed!\n"},
            {"LoadProject without its keys",
             "LoadProject",
             {},
             0,
             true,
             {"Sync", "Re:LoadProject", {{"Result", fail}}},
             "=[E] BasaltDeviceControlThread::reqExecuteLoadProject - Failed!\n"},
            {"SaveProject without its keys",
             "SaveProject",
             {},
             0,
             true,
             {"Sync", "Re:SaveProject", {{"Result", HVariant(0x80000001u)}}},
             ""},
            {"LoadFirmware without a file",
             "LoadFirmware",
             {},
             0,
             true,
             {"Sync", "Re:LoadFirmware", {{"Result", HVariant(STORAGE::storage_toFswError(0x80000001u))}}},
             ""},
            {"SaveFirmware without a firmware file",
             "SaveFirmware",
             {},
             0,
             true,
             {"Sync", "Re:SaveFirmware", {{"Result", HVariant(0x80000001u)}}},
             ""},
            {"Backup of the system",
             "Backup",
             {{"Target", HVariant("System")}},
             0,
             true,
             {"Sync", "Re:Backup", {{"Target", HVariant("System")}, {"Result", HVariant(0u)}}},
             ""},
            {"Backup of another target",
             "Backup",
             {{"Target", HVariant("Setup")}},
             0,
             true,
             {"Sync", "Re:Backup", {{"Target", HVariant("Setup")}, {"Result", fail}}},
             "=[E] BasaltDeviceControlThread::onReceiveMessage - backup failed!\n"},
            {"Synchronize without a reason",
             "Synchronize",
             {},
             0,
             true,
             {"Sync", "Re:Synchronize", {{"Result", fail}}},
             "=[E] BasaltDeviceControlThread::reqExecuteSync - Failed!\n"},
            {"PrepareToSync is no editor's command", "PrepareToSync", {}, 0, true, {"", "", {}}, ""},
            {"an execution message with nothing pending", "Re:PrepareToSync", {}, 0, true, {"", "", {}}, ""},
            {"DirectorySynchronized",
             "DirectorySynchronized",
             {},
             0,
             true,
             {"Sync", "Re:DirectorySynchronized", {}},
             ""},
            {"SyncAbort",
             "SyncAbort",
             {{"UnitId", HVariant(0u)}, {"SyncDirection", HVariant("ServerToClient")}},
             0,
             true,
             {"Sync", "Re:SyncAbort", {{"UnitId", HVariant(0u)}, {"SyncDirection", HVariant("ServerToClient")}}},
             "=[i] BasaltDeviceControlThread::onReceiveMessage - SyncAbort\n"},
            {"PDBSynchronizedTemporarily", "PDBSynchronizedTemporarily", {}, 0, false, {"", "", {}}, ""},
            {"PDBSynchronized",
             "PDBSynchronized",
             {},
             0,
             false,
             {"", "", {}},
             "=[i] BasaltDeviceControlThread::onPDBSynchronized\n"},
            {"ApplyConfig", "ApplyConfig", {{"UnitId", HVariant(0u)}}, 0, true, {"Sync", "Re:ApplyConfig", {{"UnitId", HVariant(0u)}}}, ""},
            {"Scene",
             "Scene",
             {{"Operation", HVariant("Recall")}, {"Status", HVariant(1u)}},
             0,
             true,
             {"", "", {}},
             ""},
            {"paste start", "pasteParameter", {{"Status", HVariant("Start")}}, 0, true, {"", "", {}}, ""},
            {"preset commands have no row",
             "storePreset",
             {{"Factor", HVariant(1u)}},
             0,
             true,
             {"", "", {}},
             ""},
        };
        // Each row owns a block of ten codes, with the offset naming the failed trace: 0 sending,
        // 1 edit flag, 2 arrival, 3 message header, 4 keys, 5 log line. The third row, "unknown
        // name", therefore uses 120 to 125.
        int code = 100;
        for (const Case& c : cases) {
            // Answers are counted from before the command, because names repeat between rows: the
            // second "Initialize" row with an answer starts at one "Re:Initialize" and must see
            // two. The thread is told by its first letter, 'S' for "Sync" and anything else for
            // "VDProtocol", so a row answering to a third thread needs this choice extended here
            // and below.
            const size_t before = c.answer.thread[0] != '\0'
                                      ? named(*c.answer.thread == 'S' ? s.sync : vdp, c.answer.name).size()
                                      : 0;
            // A logLine beginning with '=' is the full text after that sign, newline included. Any
            // other text is taken as a command name and set into the "not built yet" line.
            const std::string line = c.logLine[0] == '=' ? std::string(c.logLine + 1)
                                                          : kNotBuilt + std::string(c.logLine) + "\n";
            // Taken before the command for the same reason as the answers: both failing
            // "Initialize" rows write the identical line, and each must add exactly one.
            const size_t lines = c.logLine[0] != '\0' ? linesLogged(line) : 0;
            (void)KRV::KRVEditFlagFunc::resetEditFlag(0);
            // The flag was reset just before, so what is read after the command belongs to this
            // row alone. Flag and log line are read at once when command returns, while the answer
            // has to be waited for because the receiving thread records it in its own time.
            check(command(s, s.sync, c.name, c.keys, c.id), code);
            check(KRV::KRVEditFlagFunc::getEditFlag(0) == c.edit, code + 1);
            if (c.answer.thread[0] != '\0') {
                Recorder& at = *c.answer.thread == 'S' ? s.sync : vdp;
                check(eventually([&] { return named(at, c.answer.name).size() == before + 1; }), code + 2);
                const std::vector<TMS::AbstractMessage> got = named(at, c.answer.name);
                // After a timeout the list may be empty, and back() on an empty vector is
                // undefined, so the contents are looked at only when the expected count is there.
                if (got.size() == before + 1) {
                    const TMS::AbstractMessage& a = got.back();
                    check(a.messageId() == 0 && a.messageType() == TMS::MESSAGE_USER, code + 3);
                    // The type is compared besides the value, so a "Result" sent as another kind
                    // of number or as text does not pass for the unsigned one in the table.
                    for (const auto& k : c.answer.keys)
                        check(a.data(k.first) == k.second && a.data(k.first).getType() == k.second.getType(),
                              code + 4);
                }
            }
            if (c.logLine[0] != '\0')
                check(linesLogged(line) == lines + 1, code + 5);
            code += 10;
        }
        // No answer of this table went elsewhere or came twice.
        check(named(vdp, "Re:changeComponentType").size() == 2 && named(s.sync, "Re:Initialize").size() == 2 &&
                  named(s.sync, "Re:Backup").size() == 2 && named(s.sync, "Re:ApplyConfig").size() == 1 &&
                  named(s.sync, "Re:SyncAbort").size() == 1 && named(s.sync, "PrepareToSync").empty(),
              20);
        // The rows for these two commands leave logLine empty and so check no line; this makes up
        // for it by requiring that neither was reported as not built.
        check(linesLogged(kNotBuilt + std::string("ApplyConfig\n")) == 0 &&
                  linesLogged(kNotBuilt + std::string("Scene\n")) == 0,
              21);

        // Database components: added to both databases and used by this thread; the keys missing,
        // nothing; a type nobody registered, a line.
        (void)out.take();
        // Without its keys the command is still accepted. That it stays silent is shown further
        // down, where exactly one "Cannot add" line may have been printed since the channel was
        // emptied above, and that line belongs to component 78.
        check(command(s, s.sync, "addPDBComponent", {}), 30);
        check(command(s, s.sync, "addPDBComponent",
                      {{"UniqId", HVariant(77u)},
                       {"ComponentName", HVariant("Probe")},
                       {"Version", HVariant(1u)},
                       {"NumX", HVariant(2u)},
                       {"NumY", HVariant(1u)}}),
              31);
        // One command has to reach both databases, so the index and the used state are looked up
        // in each. 0xFFFFFFFF is the index returned for a component the database does not have.
        for (uint32 db : {kComponent, kFadeTime}) {
            PDB::IParameterDB& d = PDB::gPDBCollection[db];
            check(d.getComponentIndex(PDB::UniqId(77)) != 0xFFFFFFFFu && d.isComponentUsed(PDB::UniqId(77)),
                  32);
        }
        // The type "NoSuch" is unknown, yet the command itself succeeds and the refusal appears
        // only as a line. That line is built from the keys: id 78, name and version joined as
        // "NoSuch_1", then the size (2, 1).
        check(command(s, s.sync, "addPDBComponent",
                      {{"UniqId", HVariant(78u)},
                       {"ComponentName", HVariant("NoSuch")},
                       {"Version", HVariant(1u)},
                       {"NumX", HVariant(2u)},
                       {"NumY", HVariant(1u)}}),
              33);
        check(out.linesWith("Cannot add") ==
                  std::vector<std::string>{"[E] DeviceControlThread::onReceiveMessage - Cannot add a "
                                           "component. [78:NoSuch_1] -> (2, 1)\n"},
              34);
        check(PDB::gPDBCollection[kComponent].getComponentIndex(PDB::UniqId(78)) == 0xFFFFFFFFu, 35);
        check(command(s, s.sync, "removePDBComponent", {{"UniqId", HVariant(77u)}}), 36);
        // The component must disappear from both databases. This is waited for, unlike the
        // addition above, because the removal is only requested by the command and may complete
        // after it has returned.
        check(eventually([] {
                  return PDB::gPDBCollection[kComponent].getComponentIndex(PDB::UniqId(77)) == 0xFFFFFFFFu &&
                         PDB::gPDBCollection[kFadeTime].getComponentIndex(PDB::UniqId(77)) == 0xFFFFFFFFu;
              }),
              37);
        // Id 79 was not added to any database, so the request cannot be made; the command is still
        // accepted and prints one line that names the id.
        check(command(s, s.sync, "removePDBComponent", {{"UniqId", HVariant(79u)}}), 38);
        check(out.linesWith("Cannot request").size() == 1 &&
                  out.linesWith("Cannot request").front() == "[E] DeviceControlThread::onReceiveMessage - "
                                                             "Cannot request to remove a component. [79]\n",
              39);

        // Audio components: added, resized, removed; without a name nothing is added.
        KESTREL::AudioComponentCollection& collection = KESTREL::AudioComponentCollection::singleton();
        // Only the name is missing here, the version and id are given, so id 6 staying out of the
        // collection is due to the name. These commands spell their keys differently: adding and
        // removing use "UniqID", resizing uses "UniqId".
        check(command(s, s.sync, "addAudioComponent",
                      {{"MajorVersion", HVariant(1u)}, {"UniqID", HVariant(6u)}}) &&
                  !collection.hasComponent(6),
              40);
        // Component 5 starts with a size of 2 by 1 and is then resized to 3 by 1. It stays for the
        // debug queries below, whose expected lines all name it.
        check(addTestComponent(s, "Probe", 5, 2, 1), 41);
        check(command(s, s.sync, "ResizeComponent",
                      {{"UniqId", HVariant(5u)},
                       {"NumX", HVariant(3u)},
                       {"NumY", HVariant(1u)},
                       {"KeepData", HVariant(1u)}}),
              42);
        // The resize is observed in the component database: the x size of "Level" follows NumX and
        // must go from 2 to 3. The address is looked up again on each try instead of being kept
        // over the resize.
        check(eventually([] {
                  PDB::IParameterDB& d = PDB::gPDBCollection[kComponent];
                  return d.paramInfo(d.getAddressId(PDB::UniqId(5), "Level")).xSize() == 3;
              }),
              43);

        // The debug queries, each one line, none for a component that does not exist.
        struct Query {
            // A debug command, the key it takes its port number from, and the whole text it must
            // print for component 5.
            const char* name;
            const char* portKey;
            uint32 port;
            const char* line;
        };
        // Port numbers count from zero while the names count from one: port 1 is "In 2" or "IN2",
        // and port 0 is "Out 1" or "OUT1". Output port 9 lies outside the component, so its
        // address query still prints a line, but with ERROR in place of an index.
        const Query queries[] = {
            {"[Debug]GetFixedInPortName", "InPortNo", 1, "UniqID:5 InPortNo:1 FixedInPortName:[In 2]\n"},
            {"[Debug]GetFixedOutPortName", "OutPortNo", 0, "UniqID:5 OutPortNo:0 FixedOutPortName:[Out 1]\n"},
            {"[Debug]GetInPortIDString", "InPortNo", 1, "UniqID:5 InPortNo:1 InPortIDString:[IN2]\n"},
            {"[Debug]GetOutPortIDString", "OutPortNo", 0, "UniqID:5 OutPortNo:0 OutPortIDString:[OUT1]\n"},
            {"[Debug]GetUserInPortNameParamAddress", "InPortNo", 1,
             "UniqID:5 InPortNo:1 addressIndex:1 x:1 y:0\n"},
            {"[Debug]GetUserOutPortNameParamAddress", "OutPortNo", 9,
             "UniqID:5 OutPortNo:9 addressIndex:ERROR\n"},
            {"[Debug]GetLogicInPortName", "InPortNo", 1, "UniqID:5 InPortNo:1 LogicInPortName:[Text]\n"},
            {"[Debug]GetLogicOutPortName", "OutPortNo", 0, "UniqID:5 OutPortNo:0 LogicOutPortName:[Sum]\n"},
        };
        for (const Query& q : queries) {
            (void)out.take();
            // The channel is emptied before each send, so the text compared afterwards comes from
            // this one query. A failed comparison prints the real text to stderr first, as the
            // code 51 is shared by all the queries.
            check(command(s, s.sync, q.name, {{"UniqID", HVariant(5u)}, {q.portKey, HVariant(q.port)}}), 50);
            if (out.text() != q.line)
                std::fprintf(stderr, "%s printed [%s]\n", q.name, out.text().c_str());
            check(out.text() == q.line, 51);
            (void)out.take();
            // The same query for component 4, which was never added. The command must still be
            // accepted, so the missing component shows only in the empty output.
            check(command(s, s.sync, q.name, {{"UniqID", HVariant(4u)}, {q.portKey, HVariant(q.port)}}), 52);
            check(out.text().empty(), 53);
        }
        check(command(s, s.sync, "removeAudioComponent", {{"UniqID", HVariant(5u)}}), 54);
        // Removal completes after the command has returned, so the collection is polled; the steps
        // below start only once component 5 is gone.
        check(eventually([&] { return !collection.hasComponent(5); }), 55);
        // The thread's own forms of the three, which nothing calls, and the removal of all.
        check(s.dc.runOnThread([&] {
            // Calls the methods directly instead of sending commands, so here the results can be
            // checked as well. The arguments are name, version, id and size: a "Probe" of version
            // 1 with id 8 and size 1 by 1, which the next call widens to 2 by 1.
            check(s.dc.addAudioComponent("Probe", 1, 8, 1, 1) == 0 && collection.hasComponent(8), 56);
            check(s.dc.resizeAudioComponent(8, 2, 1, true) == 0, 57);
            // An unknown type gives a result other than 0 and must leave no entry behind in the
            // collection.
            check(s.dc.addAudioComponent("NoSuch", 1, 9, 1, 1) != 0 && !collection.hasComponent(9), 58);
        }),
              59);
        check(eventually([] {
                  PDB::IParameterDB& d = PDB::gPDBCollection[kComponent];
                  return d.paramInfo(d.getAddressId(PDB::UniqId(8), "Level")).xSize() == 2;
              }),
              60);
        // The return value 0 says that the removal was accepted; the component leaving the
        // collection is waited for separately, outside the lambda, so that the thread is free to
        // do the work.
        check(s.dc.runOnThread([&] { check(s.dc.removeAudioComponent(8) == 0, 61); }) &&
                  eventually([&] { return !collection.hasComponent(8); }),
              62);
        // The form without an id is the removal of everything, so the test looks at the number of
        // components rather than at one id. It must return 0 even though components 5 and 8 have
        // already been removed.
        check(s.dc.runOnThread([&] { check(s.dc.removeAudioComponent() == 0, 63); }) &&
                  eventually([&] { return collection.componentNum() == 0; }),
              64);
        // _exit runs no destructors of local objects, so the threads have to be stopped by hand
        // before the child ends.
        s.stop();
        _exit(finish());
    };
    EXPECT_EXIT(scenario(), ::testing::ExitedWithCode(0), "");
}

// "SetUnitID" stores the id; with unit-id addressing it configures the control port, and with a
// reboot it waits a second for that and ends the process.
TEST_F(DeviceControlDeathTest, SetUnitIdWithRebootEndsTheProcess) {
    // "U" selects addressing by unit id and "S" is the other case. Only the first may lead to a
    // "ConfigNetwork" request, so the same scenario runs once for each.
    for (const char* setting : {"U", "S"}) {
        SCOPED_TRACE(setting);
        auto scenario = [setting] {
            enterFreshFolder("EDITOR");
            BasaltDeviceControlThread::setPlatform(testPlatform());
            System s(SystemOptions().root("System"));
            s.start();
            check(s.reaches(kRunning), 1);
            // The setting has to be stored before the command is sent, since the handling of
            // "SetUnitID" depends on it.
            check(setValue(kLocalSetup, "Network/KRVControlPort/IPSetting", HVariant(setting)), 2);
            // Taken before the command is sent, so that the measured span covers the whole
            // handling, including the wait of one second.
            const auto sent = std::chrono::steady_clock::now();
            // The command is sent from the "Sync" thread with sendWithWaiting, and the result 0
            // shows that the sender still gets its reply although the receiver goes down because
            // of this very command.
            check(s.sync.runOnThread([] {
                check(makeCommand("SetUnitID", {{"Id", HVariant(0x107u)}, {"WithReboot", HVariant(1u)}})
                              .sendWithWaiting("DeviceControl") == 0,
                      3);
            }),
                  4);
            // The visible sign that the reboot path was taken: the device control thread has left
            // its running state and is uninitialized.
            check(eventually([&] { return s.dc.status() == TMS::UNINITIALIZED; }), 5);
            const auto took = std::chrono::steady_clock::now() - sent;
            const bool unitId = std::string(setting) == "U";
            // The request went before the reboot; "Sync" records it on its own task.
            if (unitId)
                (void)eventually([&] { return !named(s.sync, "ConfigNetwork").empty(); });
            const std::vector<TMS::AbstractMessage> configured = named(s.sync, "ConfigNetwork");
            // With "U" exactly one request is expected. With "S" the list must be empty, and
            // nothing was waited for in that case.
            check(configured.size() == (unitId ? 1u : 0u), 6);
            // The size is tested again because configured[0] would be undefined on an empty list.
            // The time is checked only for "U": at least 1000 ms must lie between sending and the
            // end of the thread, which leaves the request time to be carried out.
            if (unitId && configured.size() == 1) {
                check(configured[0].data("isUnitIDMode").toUInt32() != 0, 7);
                check(took >= std::chrono::milliseconds(1000), 8);
            }
            (void)TMS::destroyThreadRepository();
            // The device control thread has already gone down by itself, so the scenario takes
            // down the thread repository directly where the others call stop(), and then leaves.
            _exit(finish());
        };
        EXPECT_EXIT(scenario(), ::testing::ExitedWithCode(0), "");
    }
    // Without a reboot only the id is stored.
    auto stays = [] {
        runScenario("EDITOR", kRunning, [&](System& s) {
            check(command(s, s.sync, "SetUnitID", {{"Id", HVariant(12u)}, {"WithReboot", HVariant(0u)}}), 2);
            // Both halves matter: the new id 12 can be read back from the local setup, and the
            // thread is still in its RUN state, so storing the id alone does not start a shutdown.
            check(value(kLocalSetup, "UnitID") == HVariant(12u) && s.dc.status() == TMS::RUN, 3);
        });
    };
    EXPECT_EXIT(stays(), ::testing::ExitedWithCode(0), "");
}

// The audio-network module's update answer: on "OK" the host is asked to shut down, which the host
// layer of this platform never does; the thread answers on as before.
TEST_F(DeviceControlDeathTest, ModuleUpdateAnswerRunsNothingOnTheHost) {
    auto scenario = [] {
        const std::string dir = enterFreshFolder("EDITOR");
        // A "shutdown" first on the path that would leave a mark.
        fs::create_directories(dir + "/bin");
        // If a command were really executed through the search path, this script would be found
        // before the machine's own "shutdown". It would create the marker file, which the last
        // check looks for, and the computer running the test would stay up.
        writeText(dir + "/bin/shutdown", "#!/bin/sh\ntouch '" + dir + "/marker'\n");
        (void)chmod((dir + "/bin/shutdown").c_str(), 0755);
        (void)setenv("PATH", (dir + "/bin:" + std::string(getenv("PATH") ? getenv("PATH") : "")).c_str(), 1);
        BasaltDeviceControlThread::setPlatform(testPlatform());
        System s;
        s.start();
        check(s.reaches(kRunning), 1);
        // The number of host commands recorded so far, so that those issued during the start do
        // not count. The list is shared with other threads and is read under its mutex.
        const size_t commands = [] {
            std::lock_guard<std::mutex> lock(gHostMutex);
            return gCommands.size();
        }();
        // "NG" is sent before "OK" and the commands are counted only after both. A count one
        // higher than before thus proves two things: the refused update asked for nothing, and the
        // successful one asked exactly once.
        check(command(s, s.sync, "Re:DanteSingleUpdate", {{"Result", HVariant("NG")}}), 2);
        check(command(s, s.sync, "Re:DanteSingleUpdate", {{"Result", HVariant("OK")}}), 3);
        {
            // The braces end the lock before the test goes on. Held longer, it could block the
            // next host command that has to be recorded.
            std::lock_guard<std::mutex> lock(gHostMutex);
            check(gCommands.size() == commands + 1 && gCommands.back() == "shutdown -h now", 4);
        }
        check(
            logged("[i] BasaltDeviceControlThread::onReceiveMessage - Re:DanteSingleUpdate result=NG\n") &&
                logged("[i] BasaltDeviceControlThread::onReceiveMessage - Re:DanteSingleUpdate result=OK\n"),
            5);
        // The host layer as shipped.
        check(s.dc.runOnThread([] {
            // The platform is exchanged on the thread itself, so the change falls between two
            // messages and not into the middle of handling one. From here on the default host
            // layer gets the requests instead of the recording one.
            BasaltDeviceControlThread::setPlatform(BasaltDeviceControlThread::defaultPlatform());
        }),
              6);
        check(command(s, s.sync, "Re:DanteSingleUpdate", {{"Result", HVariant("OK")}}), 7);
        // An ordinary command after the shutdown request shows that the thread is still taking
        // messages.
        check(command(s, s.sync, "changeComponentType", {}), 8);
        // The marker is watched for a full second, because a process started in the background
        // could create it some time after the command has returned.
        check(staysFalse([&] { return fs::exists(dir + "/marker"); }, 1000), 9);
        s.stop();
        _exit(finish());
    };
    EXPECT_EXIT(scenario(), ::testing::ExitedWithCode(0), "");
}

// ---- parameter sets and snapshots -----------------------------------------------------------

namespace {

// The threads that get the reports of "recallSnapshot". A scenario using this list has to start
// all four through its SystemOptions; the other commands are observed at "VDProtocol" alone.
const std::vector<const char*> kReportThreads = {"VDProtocol", "SCPServer", "HOSCServer", "HUI"};

// Handles travel in messages and settings as the bytes of their uuid, so the tests compare these
// values and not the handle objects.
HVariant handleValue(const PRMSET::ParameterSetHandle& h) {
    return HVariant(h.uuid(), h.uuidSize());
}

// Sent from "Sync"; true once both its reports reached every thread they go to.
bool reportedCommand(System& s, const char* name, const Keys& keys,
                     const std::vector<const char*>& to = {"VDProtocol"}) {
    // The report name is the command's name with "Re:" in front. The counts are taken for every
    // receiver before the command is sent, because reports could arrive before command returns. A
    // result of false means either that the command was refused or that a receiver did not get two
    // more reports in time.
    const std::string report = std::string("Re:") + name;
    std::vector<size_t> before;
    for (const char* t : to)
        before.push_back(named(s.thread(t), report).size());
    if (!command(s, s.sync, name, keys))
        return false;
    // Each receiver is compared with its own earlier count, hence the index. The test is "at least
    // two more", so callers that must rule out surplus reports check the exact number themselves.
    for (size_t i = 0; i < to.size(); ++i)
        if (!eventually([&] { return named(s.thread(to[i]), report).size() >= before[i] + 2; }))
            return false;
    return true;
}

} // namespace

// Each command reports its start and its end with the facade's result; the factor goes back as it
// came and reaches the facade as its low 8 bits.
TEST_F(DeviceControlDeathTest, ParameterSetCommandsReportAroundTheFacade) {
    auto scenario = [] {
        runScenario(
            "EDITOR", kRunning,
            [&](System& s) {
                Recorder& vdp = s.thread("VDProtocol");
                check(addTestComponent(s, "Probe", 5, 2, 1), 2);

                // Returns the two newest reports of a command as start and end. With fewer than
                // two it puts empty messages in their place, so the comparisons that follow fail
                // in the ordinary way and no element outside the list is read.
                auto last = [&](const std::string& name) {
                    const std::vector<TMS::AbstractMessage> all = named(vdp, "Re:" + name);
                    return std::make_pair(all.size() >= 2 ? all[all.size() - 2] : TMS::AbstractMessage(),
                                          all.empty() ? TMS::AbstractMessage() : all.back());
                };
                // What the commands have in common: the start report says "Start" with the result
                // 0 even if the command fails later, the end report says "End" with the real
                // result, and both repeat the factor unchanged. HLIB_FAILED decides on success, so
                // success codes other than 0 are accepted.
                auto okPair = [&](const std::string& name, uint32 factor, bool success) {
                    const auto r = last(name);
                    return r.first.data("Status") == "Start" && r.first.data("Result") == HVariant(0u) &&
                           r.second.data("Status") == "End" && r.first.data("Factor") == HVariant(factor) &&
                           r.second.data("Factor") == HVariant(factor) &&
                           HLIB_FAILED(r.second.data("Result").toUInt32()) == !success;
                };

                // A handle without a set, whose value stands in reports wherever no set exists
                // yet.
                const PRMSET::ParameterSetHandle empty;
                // The factor 0x1FF needs nine bits. The reports must bring back 0x1FF and not the
                // 0xFF that remains of it as a single byte.
                check(reportedCommand(
                          s, "addParameterSet",
                          {{"Id", HVariant(1u)}, {"Name", HVariant("A")}, {"Factor", HVariant(0x1FFu)}}),
                      10);
                check(okPair("addParameterSet", 0x1FF, true), 11);
                PRMSET::ParameterSetHandle set;
                // The tests call the facade only from within runOnThread, so that its data is not
                // read from the test's own thread while commands are being handled.
                check(s.dc.runOnThread([&] { set = facade().find(1); }) && set.isValid(), 12);
                {
                    const auto r = last("addParameterSet");
                    // The start report is sent before the set exists and carries the empty handle;
                    // only the end report can name the new set.
                    check(r.first.data("Handle") == handleValue(empty) &&
                              r.second.data("Handle") == handleValue(set),
                          13);
                    check(r.second.data("Id") == HVariant(1u) && r.second.data("Name") == HVariant("A"), 14);
                }
                // A taken id: the failure, and the end report keeps the empty handle.
                check(reportedCommand(
                          s, "addParameterSet",
                          {{"Id", HVariant(1u)}, {"Name", HVariant("B")}, {"Factor", HVariant(3u)}}),
                      15);
                check(okPair("addParameterSet", 3, false) &&
                          last("addParameterSet").second.data("Handle") == handleValue(empty),
                      16);

                // One "editParameterSet" command with its expected result. The field items is the
                // number of entries in the set after the step, not the change the step makes.
                struct Edit {
                    const char* operation;
                    const char* type;
                    uint32 result;
                    size_t items;
                };
                // "Add" of a parameter gives the set its one entry. Adding and deleting a preset
                // both succeed and leave the count at 1, and the unknown operation "Move" fails
                // with 0x80000000 without touching the list.
                const Edit edits[] = {{"Add", "Parameter", 0, 1},
                                      {"Add", "Preset", 0, 1},
                                      {"Move", "Parameter", 0x80000000u, 1},
                                      {"Delete", "Preset", 0, 1}};
                int code = 20;
                for (const Edit& e : edits) {
                    check(reportedCommand(s, "editParameterSet",
                                          {{"Handle", handleValue(set)},
                                           {"Operation", HVariant(e.operation)},
                                           {"Type", HVariant(e.type)},
                                           {"UniqId", HVariant(5u)},
                                           {"Address", HVariant("Level")},
                                           {"X", HVariant(1u)},
                                           {"Y", HVariant(0u)},
                                           {"Factor", HVariant(2u)}}),
                          code);
                    // The end report repeats the keys of the command, also for the failing "Move",
                    // so a receiver can tell which edit the result belongs to.
                    const auto r = last("editParameterSet");
                    check(r.second.data("Result") == HVariant(e.result) &&
                              r.second.data("Operation") == HVariant(e.operation) &&
                              r.second.data("Address") == HVariant("Level") &&
                              r.second.data("X") == HVariant(1u),
                          code + 1);
                    size_t items = 0;
                    check(s.dc.runOnThread([&] { items = facade().contentsList(set).itemNum(); }) &&
                              items == e.items,
                          code + 2);
                    code += 10;
                }
                // A queued edit, applied by the command.
                check(s.dc.runOnThread(
                          [&] { check(facade().setComponentAddition(set, PDB::UniqId(5)) == 0, 60); }),
                      61);
                // The command names no set: it applies what was queued by setComponentAddition
                // just before, and so takes only a factor.
                check(reportedCommand(s, "editParameterSetContents", {{"Factor", HVariant(4u)}}) &&
                          okPair("editParameterSetContents", 4, true),
                      62);
                size_t items = 0;
                uint32 kind = 0;
                check(s.dc.runOnThread([&] {
                    const PDB::SnapshotContentsList contents = facade().contentsList(set);
                    items = contents.itemNum();
                    // Sets one bit for each kind found, so the comparison below holds only if
                    // every entry is a component entry. The count could not show the change by
                    // itself, since the set held one entry, the parameter, before this edit too.
                    for (uint32 i = 0; i < items; ++i)
                        kind |= 1u << contents.item(i).kind();
                }),
                      63);
                check(items == 1 && kind == 1u << PDB::SnapshotContentsItem::KIND_COMPONENT, 69);

                // A snapshot of Level (1, 0) = 300 with its name.
                check(setElement(kComponent, 5, "Level", HVariant(300u), 1), 64);
                check(reportedCommand(s, "storeSnapshot",
                                      {{"Handle", handleValue(set)},
                                       {"Number", HVariant(1u)},
                                       {"SnapshotName", HVariant("one")},
                                       {"Factor", HVariant(5u)}}),
                      62);
                check(okPair("storeSnapshot", 5, true) &&
                          last("storeSnapshot").second.data("SnapshotName") == HVariant("one"),
                      63);
                // As with "addParameterSet", the start report has the empty handle, since the copy
                // does not exist yet, and the end report has the handle of the new set with id 2.
                check(reportedCommand(s, "duplicateParameterSet",
                                      {{"SrcHandle", handleValue(set)},
                                       {"Id", HVariant(2u)},
                                       {"Name", HVariant("B")},
                                       {"WithSnapshot", HVariant(1u)},
                                       {"Factor", HVariant(6u)}}),
                      64);
                PRMSET::ParameterSetHandle copy;
                check(s.dc.runOnThread([&] { copy = facade().find(2); }) && copy.isValid(), 65);
                check(okPair("duplicateParameterSet", 6, true) &&
                          last("duplicateParameterSet").first.data("Handle") == handleValue(empty) &&
                          last("duplicateParameterSet").second.data("Handle") == handleValue(copy) &&
                          last("duplicateParameterSet").second.data("WithSnapshot") == HVariant(1u),
                      66);

                // The recall: its reports at four threads, the value recalled with the factor's low 8 bits.
                check(setElement(kComponent, 5, "Level", HVariant(700u), 1), 70);
                // Event 1 is the memory event that a successful recall raises. It is counted from
                // here, as earlier steps may have raised it already.
                const size_t recalled = s.sync.eventCount(1);
                // The factor 0x1AB is 427. The reports must repeat 427, while its low 8 bits, 0xAB
                // or 171, are what the facade receives and writes at the end of its log line.
                check(reportedCommand(s, "recallSnapshot",
                                      {{"Handle", handleValue(set)},
                                       {"Number", HVariant(1u)},
                                       {"Factor", HVariant(0x1ABu)}},
                                      kReportThreads),
                      71);
                // These are the first recalls of the scenario, so each thread must hold exactly
                // two reports, first the start and then the end. The end report adds the title
                // "one" that was given when the snapshot was stored.
                for (const char* t : kReportThreads) {
                    const std::vector<TMS::AbstractMessage> r = named(s.thread(t), "Re:recallSnapshot");
                    check(r.size() == 2 && r[0].data("Status") == "Start" && r[1].data("Status") == "End",
                          72);
                    if (r.size() == 2)
                        check(r[1].data("Result") == HVariant(0u) && r[1].data("Title") == HVariant("one") &&
                                  r[1].data("Factor") == HVariant(0x1ABu) &&
                                  r[1].data("Number") == HVariant(1u),
                              73);
                }
                check(element(kComponent, 5, "Level", 1) == HVariant(300u), 74);
                // The facade's own line names the factor it was given.
                const std::string tail = ", 171\n";
                bool factorSeen = false;
                // Looks for a recall line of the facade that ends in the tail. The length is
                // tested before compare because m.size() - tail.size() would wrap around for a
                // shorter message and compare would then throw.
                for (const std::string& m : messages())
                    factorSeen =
                        factorSeen || (m.find("ParameterSetFacade::recallSnapshot - ") != std::string::npos &&
                                       m.size() >= tail.size() &&
                                       m.compare(m.size() - tail.size(), tail.size(), tail) == 0);
                check(factorSeen, 79);
                check(eventually([&] { return s.sync.eventCount(1) == recalled + 1; }), 75);
                // A number with no snapshot: reports, no memory event.
                check(reportedCommand(
                          s, "recallSnapshot",
                          {{"Handle", handleValue(set)}, {"Number", HVariant(9u)}, {"Factor", HVariant(0u)}},
                          kReportThreads),
                      76);
                check(
                    HLIB_FAILED(named(s.thread("HUI"), "Re:recallSnapshot").back().data("Result").toUInt32()),
                    77);
                // An event that must not come cannot be waited for, so the count is watched for a
                // while and has to stay at the one event of the successful recall.
                check(staysFalse([&] { return s.sync.eventCount(1) != recalled + 1; }), 78);

                check(
                    reportedCommand(
                        s, "updateSnapshotInfo",
                        {{"Handle", handleValue(set)}, {"Number", HVariant(1u)}, {"Factor", HVariant(8u)}}) &&
                        okPair("updateSnapshotInfo", 8, true),
                    80);
                check(reportedCommand(s, "updateParameterSetInfo",
                                      {{"Handle", handleValue(set)}, {"Factor", HVariant(7u)}}) &&
                          okPair("updateParameterSetInfo", 7, true),
                      81);
                check(
                    reportedCommand(
                        s, "clearSnapshot",
                        {{"Handle", handleValue(set)}, {"Number", HVariant(1u)}, {"Factor", HVariant(9u)}}) &&
                        okPair("clearSnapshot", 9, true) &&
                        last("clearSnapshot").second.data("Number") == HVariant(1u),
                    82);
                // The end report still carries the handle of the set that has just been deleted,
                // so receivers learn which one is gone.
                check(reportedCommand(s, "deleteParameterSet",
                                      {{"Handle", handleValue(copy)}, {"Factor", HVariant(7u)}}) &&
                          okPair("deleteParameterSet", 7, true) &&
                          last("deleteParameterSet").second.data("Handle") == handleValue(copy),
                      83);
                bool gone = false;
                // Starts as false and is set on the thread, so the check fails if the lambda did
                // not run. Looking up a deleted id gives an invalid handle.
                check(s.dc.runOnThread([&] { gone = !facade().find(2).isValid(); }) && gone, 84);

                // A paste's end pushes every value out and makes the current memory due.
                bool due = true;
                check(s.dc.runOnThread([&] {
                    (void)const_cast<KRV::KRVBackupFunc&>(s.dc.currentBackup()).backupForcely();
                }),
                      90);
                // The backup forced just before has cleared the pending state. The start of a
                // paste must leave it cleared, so that the pending state found after "End" can
                // only come from the end of the paste.
                check(command(s, s.sync, "pasteParameter", {{"Status", HVariant("Start")}}) &&
                          s.dc.runOnThread([&] { due = s.dc.currentBackup().isPending(); }) && !due,
                      91);
                check(command(s, s.sync, "pasteParameter", {{"Status", HVariant("End")}}) &&
                          s.dc.runOnThread([&] { due = s.dc.currentBackup().isPending(); }) && due,
                      92);
            },
            SystemOptions().with({"VDProtocol", "SCPServer", "HOSCServer", "HUI", "RecPlay"}),
            dataWithTestTypes());
    };
    EXPECT_EXIT(scenario(), ::testing::ExitedWithCode(0), "");
}

// After a recall the components that follow snapshots hear of it (but the one named in the
// command), and the song player does what the set asks.
TEST_F(DeviceControlDeathTest, RecallNotifiesFollowersAndTheSongPlayer) {
    auto scenario = [] {
        runScenario(
            "EDITOR", kRunning,
            [&](System& s) {
                // "Probe" provides the stored value, "ControlSnapshot" and "ControlParamSet" are
                // the two followers whose received text is compared, and "SDPlayer" stands for the
                // song player. The ids 12 and 14 differ so that one follower can be left out by
                // id.
                check(addTestComponent(s, "Probe", 5, 1, 1) &&
                          addTestComponent(s, "ControlSnapshot", 12, 1, 1) &&
                          addTestComponent(s, "ControlParamSet", 14, 1, 1) &&
                          addTestComponent(s, "SDPlayer", 61501, 1, 1),
                      2);
                Recorder& player = s.thread("RecPlay");
                PRMSET::ParameterSetHandle set;
                // Builds the set through the facade directly, because the reports are not the
                // subject here. The order is fixed: the set must exist before it gets a parameter,
                // and the parameter must be in it before snapshot 3 is stored.
                check(s.dc.runOnThread([&] {
                    check(facade().createParameterSet(1, "A", 255) == 0, 3);
                    set = facade().find(1);
                    check(!HLIB_FAILED(facade().addParameter(set, PDB::UniqId(5), "Level", 0, 0, 255)), 4);
                    check(facade().storeSnapshot(set, 3, "three", 255) == 0, 5);
                }),
                      6);
                // Writes what the set asks of the song player into the set's own information
                // database, where these values belong to the component id 0. It has to run before
                // the recall that is to act on them.
                auto mode = [&](uint32 trigger, uint32 song) {
                    check(s.dc.runOnThread([&] {
                        PDB::IParameterDB& info = facade().parameterSetInfo(set);
                        (void)info.setUInt32(info.getAddressId(PDB::UniqId(0), "SDPlay/TriggerMode"), 0, 0,
                                             trigger, 255);
                        (void)info.setUInt32(info.getAddressId(PDB::UniqId(0), "SDPlay/SongNumber"), 0, 0,
                                             song, 255);
                    }),
                          80);
                };
                // Recalls snapshot 3, with further keys appended by the caller. It uses command
                // and not reportedCommand, since only the effects on components and player are of
                // interest.
                auto recall = [&](const Keys& extra) {
                    Keys keys = {
                        {"Handle", handleValue(set)}, {"Number", HVariant(3u)}, {"Factor", HVariant(0u)}};
                    keys.insert(keys.end(), extra.begin(), extra.end());
                    check(command(s, s.sync, "recallSnapshot", keys), 81);
                };
                // The text a follower records for one notification: the set's uuid and, as the
                // last number, the snapshot number 3.
                const std::string told = "Snapshot:recalled," + set.uuidString() + " 0 0 3\n";
                mode(1, 0);
                // Id 12 is the "ControlSnapshot" component, so it must hear nothing of this recall
                // while "ControlParamSet" is told. Trigger mode 1 makes the player pause.
                recall({{"UniqID", HVariant(12u)}});
                check(receivedBy("ControlSnapshot").empty() && receivedBy("ControlParamSet") == told, 10);
                check(eventually([&] { return named(player, "SetSDPlay").size() == 1; }), 11);
                check(named(player, "SetSDPlay").front().data("Operation") == "Pause", 12);
                mode(2, 0);
                recall({});
                // The texts accumulate: "ControlSnapshot" is told for the first time, as no
                // component is excluded now, and "ControlParamSet" for the second.
                check(receivedBy("ControlSnapshot") == told && receivedBy("ControlParamSet") == told + told,
                      13);
                // Trigger mode 2 asks for a song to be played, but song number 0 names none, so
                // the player must get nothing beyond the earlier "Pause".
                check(staysFalse([&] { return named(player, "SetSDPlay").size() != 1; }), 14);
                mode(2, 4);
                recall({});
                // The same mode with song 4 does reach the player, as its second message, and
                // carries the song number.
                check(eventually([&] { return named(player, "SetSDPlay").size() == 2; }), 15);
                const TMS::AbstractMessage play = named(player, "SetSDPlay").back();
                check(play.data("Operation") == "Play" && play.data("SongNumber") == HVariant(4u), 16);
            },
            SystemOptions().with({"RecPlay"}), dataWithTestTypes());
    };
    EXPECT_EXIT(scenario(), ::testing::ExitedWithCode(0), "");
}

// ---- emergency mode -------------------------------------------------------------------------

namespace {

// Bit 0x02 of this status value is set by emergency mode itself; other bits, such as 0x01 in the
// tests below, stand for the device being busy with something else.
uint32 busyFlag() {
    return value(kStatus, "DeviceBusyFlag").toUInt32();
}

// Reads the "RunMode" system parameter through a recorder, that is, as another thread sees it. The
// tests wait for its value because the change may arrive there later than the command returns.
uint32 runMode(Recorder& r) {
    HVariant v;
    (void)r.getSysParam(v, "RunMode", 0);
    return v.toUInt32();
}

// Sends a request to switch emergency mode on or off in the name of one source, such as "SCP" or
// "GPI". The requests of the sources are kept apart, so one source switching off does not cancel
// another's request.
bool emergency(System& s, uint32 on, const char* from) {
    return command(s, s.sync, "changeEmergencyMode",
                   {{"Emergency", HVariant(on)}, {"FromDevice", HVariant(from)}});
}

// Whole lines, newline included, for linesLogged. Counting them shows a second entry or exit that
// the mode flag alone would hide.
const char kEnter[] = "[i] BasaltDeviceControlThread::checkEmergencyMode - Enter EmergencyMode\n";
const char kLeave[] = "[i] BasaltDeviceControlThread::checkEmergencyMode - Leave EmergencyMode\n";

// The snapshot the emergency recalls: Level (0, 0) of component 5 at 600.
PRMSET::ParameterSetHandle emergencySnapshot(System& s) {
    // Needs component 5 with a "Level" parameter to exist. On return the live value is still 600,
    // the same as in the snapshot, so callers set another value before the emergency to make the
    // recall visible.
    PRMSET::ParameterSetHandle set;
    check(s.dc.runOnThread([&] {
        check(setElement(kComponent, 5, "Level", HVariant(600u)), 40);
        check(facade().createParameterSet(1, "Emergency", 255) == 0, 41);
        set = facade().find(1);
        check(!HLIB_FAILED(facade().addParameter(set, PDB::UniqId(5), "Level", 0, 0, 255)), 42);
        check(facade().storeSnapshot(set, 2, "out", 255) == 0, 43);
    }),
          44);
    // Switches the recall on and names set and snapshot in the setup. The set is stored by its
    // uuid, so this can only follow its creation.
    check(setValue(kSetup, "EmergencyRecall/On", HVariant(1u)) &&
              setValue(kSetup, "EmergencyRecall/ParamSetUuid", handleValue(set)) &&
              setValue(kSetup, "EmergencyRecall/SnapshotNumber", HVariant(2u)),
          45);
    return set;
}

} // namespace

// The requests of both sides: emergency mode while any is on and the device is not busy.
TEST_F(DeviceControlDeathTest, EmergencyModeFollowsTheRequests) {
    auto scenario = [] {
        runScenario(
            "EDITOR", kRunning,
            [&](System& s) {
                // A request, and the state expected after it. The counts of entries and exits are
                // totals since the start of the scenario.
                struct Step {
                    uint32 on;
                    const char* from;
                    bool mode;
                    size_t enters;
                    size_t leaves;
                };
                // "SCP" enters, and "GPI" joins without a second entry. When "SCP" goes off, "GPI"
                // still holds the mode. "HUI" does not hold it: once "GPI" goes off the mode ends,
                // although "HUI" was never switched off. Repeating that last request causes no
                // second exit.
                const Step steps[] = {
                    {1, "SCP", true, 1, 0}, {1, "GPI", true, 1, 0},  {0, "SCP", true, 1, 0},
                    {1, "HUI", true, 1, 0}, {0, "GPI", false, 1, 1}, {0, "GPI", false, 1, 1},
                };
                int code = 10;
                for (const Step& st : steps) {
                    check(emergency(s, st.on, st.from), code);
                    check(s.dc.emergencyMode() == st.mode && linesLogged(kEnter) == st.enters &&
                              linesLogged(kLeave) == st.leaves,
                          code + 1);
                    check(((busyFlag() & 0x02u) != 0) == st.mode, code + 2);
                    // The run mode is 4 during the emergency and 0 outside it.
                    check(eventually([&] { return runMode(s.sync) == (st.mode ? 4u : 0u); }), code + 3);
                    code += 10;
                }
                // Written when "SCP" went off while "GPI" was still on. The flag already contains
                // 0x02 and the mode stays on, so the mode's own bit does not count as the device
                // being busy.
                check(
                    logged(
                        "[i] BasaltDeviceControlThread::checkEmergencyMode - EmergencyMode=1, scp=0, gpi=1, "
                        "busyFlag=0x00000002\n"),
                    80);
                // Busy: only the request is kept, and the check's line written.
                check(setValue(kStatus, "DeviceBusyFlag", HVariant(1u)), 81);
                check(emergency(s, 1, "GPI"), 82);
                // The device is busy with bit 0x01: the request is remembered, but the mode stays
                // off, the flag keeps its value 1 and no further entry is logged.
                check(!s.dc.emergencyMode() && s.dc.gpiEmergencyRequest() && busyFlag() == 1 &&
                          linesLogged(kEnter) == 1,
                      83);
                check(
                    logged(
                        "[i] BasaltDeviceControlThread::checkEmergencyMode - EmergencyMode=0, scp=0, gpi=1, "
                        "busyFlag=0x00000001\n"),
                    84);
                // Missing keys change nothing.
                check(command(s, s.sync, "changeEmergencyMode", {{"Emergency", HVariant(0u)}}) &&
                          s.dc.gpiEmergencyRequest(),
                      85);
            },
            SystemOptions(), dataWithTestTypes());
    };
    EXPECT_EXIT(scenario(), ::testing::ExitedWithCode(0), "");
}

// Entering writes the memories and may recall the emergency snapshot; leaving puts the memories
// and the values back. Without the recall the live values stay.
TEST_F(DeviceControlDeathTest, EmergencyModeRecallsAndRestores) {
    // The same scenario with and without the emergency recall. The memories are written in both
    // cases; the values, the notification and the memory event must differ.
    for (bool withRecall : {true, false}) {
        SCOPED_TRACE(withRecall ? "with the recall" : "without it");
        auto scenario = [withRecall] {
            runScenario(
                "EDITOR", kRunning,
                [&](System& s) {
                    check(addTestComponent(s, "Probe", 5, 1, 1) &&
                              addTestComponent(s, "ControlSnapshot", 12, 1, 1),
                          2);
                    const PRMSET::ParameterSetHandle set = emergencySnapshot(s);
                    // The helper has switched the recall on, so the second case turns it off again
                    // and otherwise keeps the same set and snapshot in place.
                    if (!withRecall)
                        check(setValue(kSetup, "EmergencyRecall/On", HVariant(0u)), 3);
                    // The value before the emergency. It differs from the 600 in the snapshot, so
                    // 600 afterwards means recalled and 200 means untouched.
                    check(setElement(kComponent, 5, "Level", HVariant(200u)), 4);
                    const std::string current =
                        BASALT::BasaltProductInfo::getInstance().dataPath(BASALT::DATA_CURRENT) +
                        "/CurrentBackupFile.bup";
                    std::error_code ec;
                    // Any earlier file is deleted so that its existence after the entry proves
                    // that the entry wrote it. The error code overload is used because a file that
                    // is not there must not end the scenario with an exception.
                    fs::remove(current, ec);
                    const size_t recalls = s.sync.eventCount(1);
                    check(emergency(s, 1, "SCP"), 5);
                    check(fs::exists(current), 6);
                    check(element(kComponent, 5, "Level") == HVariant(withRecall ? 600u : 200u), 7);
                    // The fade time database takes over the new value with some delay, so it is
                    // polled, while the component database is right as soon as the command has
                    // returned.
                    check(eventually([&] {
                              return element(kFadeTime, 5, "Level") == HVariant(withRecall ? 600u : 200u);
                          }),
                          8);
                    check(receivedBy("ControlSnapshot") ==
                              (withRecall ? "Snapshot:recalled," + set.uuidString() + " 0 0 2\n" : ""),
                          9);
                    // The memory event belongs to the recall and not to the mode: one more with
                    // it, none without.
                    check(eventually([&] { return s.sync.eventCount(1) == recalls + (withRecall ? 1 : 0); }),
                          10);
                    check(emergency(s, 0, "SCP"), 11);
                    // Holds for both cases: after the recall the value returns from 600 to 200,
                    // and without it 200 has been there all along.
                    check(element(kComponent, 5, "Level") == HVariant(200u), 12);
                    check(eventually([&] { return runMode(s.sync) == 0 && (busyFlag() & 0x02u) == 0; }), 13);
                },
                SystemOptions(), dataWithTestTypes());
        };
        EXPECT_EXIT(scenario(), ::testing::ExitedWithCode(0), "");
    }
}

// A stop during emergency mode keeps the memories its entry wrote: the next start has the values
// from before the emergency, not the emergency snapshot's.
TEST_F(DeviceControlDeathTest, AStopDuringEmergencyModeKeepsTheMemoriesOfItsEntry) {
    // The folder belongs to the fixture in the parent process, so both children work on the same
    // files. EXPECT_EXIT waits for the first child to end, so the second finds everything the
    // first has written.
    const std::string dir = m_folder.path();
    auto firstRun = [&dir] {
        // enterFolder takes the given folder, unlike enterFreshFolder in the other scenarios; this
        // is what lets the second run see the first run's memories.
        enterFolder(dir.c_str(), "EDITOR", dataWithTestTypes());
        BasaltDeviceControlThread::setPlatform(testPlatform());
        System s;
        s.start();
        check(s.reaches(kRunning), 1);
        check(addTestComponent(s, "Probe", 5, 1, 1), 2);
        (void)emergencySnapshot(s);
        check(setElement(kComponent, 5, "Level", HVariant(200u)), 3);
        // The stop has to come while the snapshot's value is live: memory and live value now
        // differ, 200 against 600, and the second run can tell which of them was kept.
        check(emergency(s, 1, "GPI") && element(kComponent, 5, "Level") == HVariant(600u), 4);
        // The termination signal's way down.
        check(s.dc.release() == 0, 5);
        // Shows that the shutdown noticed the emergency and left the backups alone. Writing them
        // at this point would have stored the recalled 600.
        check(logged("[i] BasaltDeviceControlThread::onFinalize - emergency mode: the memory backups of its "
                     "entry are "
                     "kept.\n"),
              6);
        s.stop();
        _exit(finish());
    };
    // The first run must succeed for the second to mean anything, since it alone produces the
    // memories that are read back.
    EXPECT_EXIT(firstRun(), ::testing::ExitedWithCode(0), "");
    auto secondRun = [&dir] {
        enterFolder(dir.c_str(), "EDITOR", dataWithTestTypes());
        BasaltDeviceControlThread::setPlatform(testPlatform());
        System s;
        s.start();
        check(s.reaches(kRunning), 1);
        // The component is added anew in this process with the same type, id and size as in the
        // first run, so that the stored values fit it.
        check(addTestComponent(s, "Probe", 5, 1, 1), 2);
        // The component's memories come back with the announcement, as the object component's do.
        check(command(s, s.sync, "AddedVelum", {{"ComponentId", HVariant("5")}}), 3);
        // 200 is the value from before the emergency. A result of 600 would mean that the stop had
        // overwritten the memories with the emergency snapshot's values.
        check(element(kComponent, 5, "Level") == HVariant(200u), 4);
        s.stop();
        _exit(finish());
    };
    EXPECT_EXIT(secondRun(), ::testing::ExitedWithCode(0), "");
}
