// The editor going online end to end: the device control thread and the real Sync thread in one
// process under EDITOR, a recording "VelumOscServer" asking as the OSC thread asks, and the fake
// unit over loopback. Each scenario runs in a process of its own (devicecontrol_TestSystem.h).
#include "common_JuniperStartupOption.h"
#include "devicecontrol_TestSystem.h"
#include "fsw_atomic.h"
#include "pdb_ComponentInfoRepository.h"
#include "velum_BasaltClientSyncThread.h"
#include "velum_FakeUnit.h"
#include "vsock_wrappedSocket.h"

using namespace dctest;
namespace fs = std::filesystem;

namespace {

constexpr uint32 kSetup = 2, kComponent = 10;
// The editor's object component and the unit's.
constexpr uint32 kLocalId = 7;
constexpr uint32 kRemoteId = 40000;
constexpr char kSecret[] = "5678";
// The mark the unit's end of the link gives what it writes (the fake's user id).
constexpr uint32 kLinkFactor = 16;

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
    // Its origin byte: 255 for the unit's own writes, the link's user id for what the link wrote.
    uint32 unitFactor(const char* address, uint32 x) {
        uint8 factor = 0;
        HVariant v;
        PDB::ParameterDB& d = unit->database(kComponent);
        if (d.getVariant(v, d.getAddressId(PDB::UniqId(kRemoteId), address), x, 0, &factor, 0) != 0) return 0xFFFFFFFFu;
        return factor;
    }
};

// The origin byte of an element of the editor's object component.
uint32 editorFactor(const char* address, uint32 x) {
    uint8 factor = 0;
    HVariant v;
    PDB::IParameterDB& d = PDB::gPDBCollection[kComponent];
    if (d.getVariant(v, d.getAddressId(PDB::UniqId(kLocalId), address), x, 0, &factor, 0) != 0) return 0xFFFFFFFFu;
    return factor;
}

// The framework state as DeviceControl holds it.
uint32 dcState(System& s) {
    uint32 state = 0xFFFFFFFFu;
    (void)s.dc.runOnThread([&] {
        HVariant v;
        if (s.dc.getSysParam(v, "KESTRELmState", 0) == 0)
            state = v.toUInt32();
    });
    return state;
}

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
                // The framework runs again once the databases are in.
                check(eventually([&] { return dcState(s) == 5; }, 20000), 14);
                if (dcState(s) != 5)
                    std::fprintf(stderr, "KESTRELmState %u\n", dcState(s));
            });
        };
        EXPECT_EXIT(scenario(), ::testing::ExitedWithCode(0), "");
    }
}

namespace {

// The editor's snapshot folder of its object component, which the unit's "SS0" root mirrors.
std::string editorSnapshots() {
    return BASALT::BasaltProductInfo::getInstance().dataPath(BASALT::DATA_ROOT) + "/SnapshotNTV/" +
           std::to_string(JUNIPER::JuniperStartupOption::getInstance().getComponentId());
}

bool exists(const std::string& path) {
    std::error_code ec;
    return fs::exists(path, ec);
}

}  // namespace

// Online after a synchronisation from the unit: parameters and snapshot files travel both ways
// until the editor leaves the link.
TEST_F(DeviceControlDeathTest, EndToEndWhileOnline) {
    auto scenario = [] {
        runLink([](System& s, Link& link) {
            check(goOnline(s, link, "ServerToClient", "Sync"), 10);
            check(link.reachesState(10), 11);
            check(eventually([&] { return synchronizeEnded(s.osc, 0, 100); }, 20000), 12);

            // An edit on the editor reaches the unit through the link, which marks what it writes
            // there with the link's user id.
            const unsigned writes = link.unit->receivedWrites(kComponent);
            check(setElement(kComponent, kLocalId, "OBA/Object/Zone", HVariant(7u), 3), 20);
            check(eventually([&] { return link.unitValue("OBA/Object/Zone", 3) == HVariant(7u); }, 20000), 21);
            check(link.unit->receivedWrites(kComponent) > writes, 22);
            check(link.unitFactor("OBA/Object/Zone", 3) == kLinkFactor, 23);

            // A change on the unit lands here as the unit's (factor 0x10) and is not sent back. An
            // echo would carry the value the unit holds and change nothing there, so once the
            // change is on its way (a set line sends it before it returns) the unit moves the
            // element on as its link would: a peer's write, which this side does not take. An edit
            // made here afterwards travels the same stream behind any echo: once it is at the
            // unit, an echo would have put the old value back.
            check(link.unit->control("set Component OBA/Object/Zone 4 0 9") == "OK", 24);
            bool moved = false;
            link.unit->host().runOnThread([&] {
                PDB::ParameterDB& d = link.unit->database(kComponent);
                moved = d.setVariant(d.getAddressId(PDB::UniqId(kRemoteId), "OBA/Object/Zone"), 4, 0, HVariant(10u),
                                     kLinkFactor) == 0;
            });
            check(moved, 25);
            check(eventually([&] { return element(kComponent, kLocalId, "OBA/Object/Zone", 4) == HVariant(9u); },
                             20000),
                  26);
            check(editorFactor("OBA/Object/Zone", 4) == 0x10, 27);
            check(setElement(kComponent, kLocalId, "OBA/Object/Zone", HVariant(8u), 5), 28);
            check(eventually([&] { return link.unitValue("OBA/Object/Zone", 5) == HVariant(8u); }, 20000), 29);
            if (link.unitValue("OBA/Object/Zone", 4) != HVariant(10u))
                std::fprintf(stderr, "sent back: %u\n", link.unitValue("OBA/Object/Zone", 4).toUInt32());
            check(link.unitValue("OBA/Object/Zone", 4) == HVariant(10u), 38);
            check(element(kComponent, kLocalId, "OBA/Object/Zone", 4) == HVariant(9u), 39);

            // A snapshot written on the editor appears at the unit; one the unit drops goes here.
            const std::string here = editorSnapshots();
            check(fsw_atomicWriteFile((here + "/Edited.vlms").c_str(), "edited\n", 7) == 0, 30);
            check(eventually([&] { return exists(link.unitFolder + "/SnapshotNTV/Edited.vlms"); }, 20000), 31);
            check(link.unit->control("file add 6 Unit.vlms") == "OK", 32);
            check(eventually([&] { return exists(here + "/Unit.vlms"); }, 20000), 33);
            check(link.unit->control("file remove 6 Unit.vlms") == "OK", 34);
            check(eventually([&] { return !exists(here + "/Unit.vlms"); }, 20000), 35);

            // Back to the held databases, then off the link.
            check(send(s.osc, "Sync", "Asynchronous", {}), 40);
            check(link.reachesState(4), 41);
            check(send(s.osc, "Sync", "Disconnect", {}), 42);
            check(link.reachesState(0), 43);
        });
    };
    EXPECT_EXIT(scenario(), ::testing::ExitedWithCode(0), "");
}

namespace {

struct KeptArray {
    const char* address;
    uint32 x;
    const char* value;
};
// The last element of each where there are several.
const KeptArray kKeptArrays[] = {
    {"Network/Security/PIN", 0, "Editor PIN"},   {"Audio/InPortName", 1, "Editor In"},
    {"Audio/InPortName", 127, "Editor In 128"},
    {"Audio/OutPortName", 63, "Editor Out"},     {"Audio/OutPortName/Subwoofer", 15, "Editor Sub"},
    {"Audio/OutPortName/AUX", 0, "Editor AUX"},  {"Audio/OutPortName/OSC", 0, "Editor OSC"},
};

}  // namespace

// To the unit: the editor's values of its object component replace the unit's; the unit closing
// the link is reported to the OSC thread.
TEST_F(DeviceControlDeathTest, EndToEndToTheUnit) {
    auto scenario = [] {
        runLink([](System& s, Link& link) {
            check(setElement(kComponent, kLocalId, "OBA/Object/Zone", HVariant(5u), 2), 10);
            // The object component is one of the editor's external components: the arrays a
            // device keeps as its own when a client writes it are the editor's here, and travel.
            check(setValue(kSetup, "ExtComponent/ID", HVariant(kLocalId), 0), 11);
            for (const KeptArray& k : kKeptArrays)
                check(setElement(kComponent, kLocalId, k.address, HVariant(k.value), k.x), 11);
            check(link.unitValue("OBA/Object/Zone", 2) != HVariant(5u), 12);
            check(goOnline(s, link, "ClientToServer", "Sync"), 13);
            check(link.reachesState(10), 14);
            check(eventually([&] { return synchronizeEnded(s.osc, 0, 100); }, 20000), 15);
            check(eventually([&] { return link.unitValue("OBA/Object/Zone", 2) == HVariant(5u); }, 20000), 16);
            // The framework has run its synchronised hook (the out-of-sync restore) by now.
            check(eventually([&] { return dcState(s) == 5; }, 20000), 17);
            for (const KeptArray& k : kKeptArrays) {
                if (link.unitValue(k.address, k.x) != HVariant(k.value))
                    std::fprintf(stderr, "unit %s[%u]: %s\n", k.address, k.x,
                                 link.unitValue(k.address, k.x).toString());
                check(link.unitValue(k.address, k.x) == HVariant(k.value), 18);
                check(element(kComponent, kLocalId, k.address, k.x) == HVariant(k.value), 19);
            }

            check(link.unit->control("close") == "OK", 20);
            check(link.reachesState(0), 21);
            check(eventually([&] { return named(s.osc, "Disconnected").size() == 1; }, 20000), 22);
        });
    };
    EXPECT_EXIT(scenario(), ::testing::ExitedWithCode(0), "");
}
