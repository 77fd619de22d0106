// The editor going online end to end: the device control thread and the real Sync thread in one
// process under EDITOR, a recording "VelumOscServer" asking as the OSC thread asks, and the fake
// unit over loopback. Each scenario runs in a process of its own (devicecontrol_TestSystem.h).
#include "devicecontrol_TestSystem.h"
#include "pdb_ComponentInfoRepository.h"
#include "velum_BasaltClientSyncThread.h"
#include "velum_FakeUnit.h"
#include "vsock_wrappedSocket.h"

using namespace dctest;
namespace fs = std::filesystem;

namespace {

constexpr uint32 kComponent = 10;
// The editor's object component and the unit's.
constexpr uint32 kLocalId = 7;
constexpr uint32 kRemoteId = 40000;
constexpr char kSecret[] = "5678";

struct Link {
    BASALT::BasaltClientSyncThread sync;
    std::unique_ptr<velum_fakeunit::FakeUnit> unit;
    std::string unitFolder;

    uint32 editorState() const { return sync.editorState(); }
    bool reachesState(uint32 s) {
        return eventually([&] { return sync.editorState() == s; }, 20000);
    }
    bool unitHeard(const std::string& prefix) const {
        for (const std::string& e : unit->events())
            if (e.rfind(prefix, 0) == 0)
                return true;
        return false;
    }
    // An element of the object component as the unit holds it.
    HVariant unitValue(const char* address, uint32 x = 0, uint32 y = 0) {
        HVariant v;
        PDB::ParameterDB& d = unit->database(kComponent);
        (void)d.getVariant(v, d.getAddressId(PDB::UniqId(kRemoteId), address), x, y, nullptr, 0);
        return v;
    }
};

// "Re:Synchronize" {Result, Progress} as the OSC thread reads it.
bool synchronizeEnded(const Recorder& osc, uint32 result, uint32 progress) {
    for (const TMS::AbstractMessage& m : named(osc, "Re:Synchronize"))
        if (m.data("Result") == HVariant(result) && m.data("Progress") == HVariant(progress))
            return true;
    return false;
}

// Sent from the recording OSC thread to thread, as that thread names its source.
bool send(Recorder& from, const char* to, const char* name, const Keys& keys) {
    bool sent = false;
    return from.runOnThread([&] { sent = makeCommand(name, keys).sendWithWaiting(to) == 0; }) && sent;
}

// The road the OSC thread takes: connect, then ask DeviceControl for the synchronisation once the
// unit's databases are held.
bool goOnline(System& s, Link& link, const char* direction, const char* reason) {
    if (!send(s.osc, "Sync", "Connect",
              {{"OwnIP", HVariant("127.0.0.1")}, {"TargetIP", HVariant(link.unit->address().c_str())}}))
        return false;
    if (!eventually([&] { return !named(s.osc, "PDBSynchronizedTemporarily").empty(); }, 20000))
        return false;
    return send(s.osc, "DeviceControl", "Synchronize",
                {{"SyncDirection", HVariant(direction)},
                 {"localComponentId", HVariant(kLocalId)},
                 {"remoteComponentId", HVariant(kRemoteId)},
                 {"Reason", HVariant(reason)},
                 {"InputPIN", HVariant("")},
                 {"AdditionalPIN", HVariant(kSecret)}});
}

// The editor with its object component, the fake unit holding one of the same type, body, the
// release; the process ends with the number of the first check that failed.
[[noreturn]] void runLink(const std::function<void(System&, Link&)>& body) {
    const std::string dir = enterFreshFolder("EDITOR");
    // The program sets up its sockets before its threads start.
    check(vsock_wrappedSocketInitModule() == 0, 5);
    BasaltDeviceControlThread::setPlatform(testPlatform());
    Link link;
    System s(SystemOptions().withSync(link.sync));
    s.start();
    check(s.reaches(kRunning), 1);
    check(command(s, s.osc, "addAudioComponent",
                  {{"ComponentName", HVariant("Velum")},
                   {"MajorVersion", HVariant(1u)},
                   {"UniqID", HVariant(kLocalId)},
                   {"NumX", HVariant(128u)},
                   {"NumY", HVariant(32u)}}),
          2);
    check(PDB::gPDBCollection[kComponent].getComponentIndex(PDB::UniqId(kLocalId)) != 0xFFFFFFFFu, 3);

    link.unitFolder = dir + "/unit";
    fs::create_directories(link.unitFolder);
    velum_fakeunit::Options options;
    options.descriptors = VELUM_DESCRIPTOR_SOURCE_DIR;
    options.work = link.unitFolder;
    options.componentId = kRemoteId;
    options.componentType = &PDB::getComponentInfoRepository().getComponentInfo("Velum", 1);
    link.unit = std::make_unique<velum_fakeunit::FakeUnit>(options);
    std::string error;
    const uint32 started = link.unit->start(error);
    if (started != 0)
        std::fprintf(stderr, "fake unit: %s\n", error.c_str());
    check(started == 0, 4);

    body(s, link);

    link.unit->stop();
    s.stop();
    // The PIN the link carried is never written where a user could read it.
    for (const std::string& line : messages())
        check(line.find(kSecret) == std::string::npos, 99);
    _exit(finish());
}

}  // namespace

// From the unit: the editor takes the unit's state and is online; both reasons end the same way,
// "SyncForcely" through the waiting state and the configuration step.
TEST_F(DeviceControlDeathTest, EndToEndFromTheUnit) {
    for (const char* reason : {"Sync", "SyncForcely"}) {
        SCOPED_TRACE(reason);
        auto scenario = [reason] {
            runLink([reason](System& s, Link& link) {
                check(goOnline(s, link, "ServerToClient", reason), 10);
                check(link.reachesState(10), 11);
                check(eventually([&] { return synchronizeEnded(s.osc, 0, 100); }, 20000), 12);
                check(link.unitHeard("EVENT SetClientType"), 13);
                check(s.state() == 5 || eventually([&] { return s.state() == 5; }), 14);
            });
        };
        EXPECT_EXIT(scenario(), ::testing::ExitedWithCode(0), "");
    }
}
