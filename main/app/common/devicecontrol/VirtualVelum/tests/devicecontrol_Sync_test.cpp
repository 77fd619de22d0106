// The device control thread's part in a synchronisation with a unit, with recording threads in
// place of "Sync" and "VelumOscServer": the device side that a remote editor prepares and writes
// (PIN and configuration-hash checks, the out-of-sync parameters of the external components, the
// abort) and the editor side that asks for a synchronisation and follows the Sync thread's
// notifications. Each scenario runs in a process of its own (devicecontrol_TestSystem.h).
#include "devicecontrol_TestSystem.h"
#include "kestrel_AudioConfig.h"
#include "pdb_ComponentInfo.h"

#include <map>

using namespace dctest;
namespace fs = std::filesystem;

namespace {

constexpr uint32 kSetup = 2, kLocalSetup = 4, kComponent = 10;
constexpr uint32 E_FAIL = 0x80000000u;

const char kBackedUp[] = "[i] BasaltDeviceControlThread::backupAllUserDataDir - Backuped User Data.\n";
const char kAbortLine[] = "[i] BasaltDeviceControlThread::onReceiveMessage - SyncAbort\n";
const char kHookLine[] = "[i] BasaltDeviceControlThread::onPDBSynchronized\n";
const char kRequestFailed[] = "[E] BasaltDeviceControlThread::reqExecuteSync - Failed!\n";

HVariant bytes(std::initializer_list<uint8> list) {
    const std::vector<uint8> v(list);
    return HVariant(v.data(), static_cast<unsigned>(v.size()));
}

// The two hashes the thread compares: the text's and the first 8 bytes of the compiled-from one.
const HVariant kTextHash = bytes({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16});
const std::vector<uint8> kOriginal = {0xA0, 0xA1, 0xA2, 0xA3, 0xA4, 0xA5, 0xA6, 0xA7, 0xA8, 0xA9};
const HVariant kOriginalHead = bytes({0xA0, 0xA1, 0xA2, 0xA3, 0xA4, 0xA5, 0xA6, 0xA7});
const HVariant kOtherHash = bytes({9, 9, 9, 9, 9, 9, 9, 9});
// PIN digests as the event executor passes them on.
const HVariant kPin = bytes({0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC, 0xDE, 0xF0, 1, 2, 3, 4, 5, 6, 7, 8});
const HVariant kWrongPin = bytes({0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC, 0xDE, 0xF0, 1, 2, 3, 4, 5, 6, 7, 9});

size_t count(const std::string& line) {
    size_t n = 0;
    for (const std::string& m : messages())
        n += m == line;
    return n;
}

// The configuration store as a loaded configuration leaves it, with the given hashes.
bool storeConfig(System& s, bool withTextHash, const std::vector<uint8>& original) {
    uint32 r = 1;
    return s.dc.runOnThread([&] {
        KESTREL::AudioConfig config;
        config.dspSystem.name = "Virtual";
        config.dspSystem.fsHz = 48000;
        config.dspSystem.originalConfigHash = original;
        if (withTextHash)
            config.configHash = kTextHash;
        r = KESTREL::AudioConfigDB::singleton().setAudioConfig(config);
    }) && r == 0;
}

TMS::AbstractMessage last(const Recorder& r, const char* name, size_t n) {
    TMS::AbstractMessage out;
    if (eventually([&] { return named(r, name).size() >= n; }))
        out = named(r, name)[n - 1];
    return out;
}

bool locked() {
    return setValue(kLocalSetup, "AdminPin", kPin) && setValue(kLocalSetup, "AdminLockLevel", HVariant("FullProtection"));
}

// ---- the external components' parameters

const char* const kKept[] = {"Network/Security/PIN",        "Audio/InPortName",      "Audio/OutPortName",
                             "Audio/OutPortName/Subwoofer", "Audio/OutPortName/AUX", "Audio/OutPortName/OSC"};

bool isKept(const std::string& address) {
    for (const char* k : kKept)
        if (address == k)
            return true;
    return false;
}

// Every element of every parameter of a component, by address and position.
using Values = std::map<std::string, HVariant>;

Values allValues(uint32 uid) {
    Values out;
    PDB::IParameterDB& d = PDB::gPDBCollection[kComponent];
    const uint32 c = d.getComponentIndex(PDB::UniqId(uid));
    if (c == 0xFFFFFFFFu)
        return out;
    const PDB::ComponentInfo& info = d.componentInfo(c);
    for (uint32 a = 0; a < info.addressNum(); ++a) {
        const PDB::ParameterInfo& p = info.paramInfo(a);
        const PDB::AddressId id = d.getAddressId(PDB::UniqId(uid), p.name().c_str());
        for (uint32 y = 0; y < p.ySize(); ++y)
            for (uint32 x = 0; x < p.xSize(); ++x) {
                HVariant v;
                (void)d.getVariant(v, id, x, y, nullptr, 0);
                out[p.name() + "[" + std::to_string(x) + "," + std::to_string(y) + "]"] = v;
            }
    }
    return out;
}

std::string addressOf(const std::string& key) { return key.substr(0, key.find('[')); }

// Writes another value into the first and the last element of every parameter as the Sync
// thread's writes come (factor 0x10); the number of elements that took one.
uint32 writeOthers(uint32 uid, const std::string& tag) {
    PDB::IParameterDB& d = PDB::gPDBCollection[kComponent];
    const PDB::ComponentInfo& info = d.componentInfo(d.getComponentIndex(PDB::UniqId(uid)));
    uint32 changed = 0;
    for (uint32 a = 0; a < info.addressNum(); ++a) {
        const PDB::ParameterInfo& p = info.paramInfo(a);
        const PDB::AddressId id = d.getAddressId(PDB::UniqId(uid), p.name().c_str());
        const std::pair<uint32, uint32> ends[] = {{0, 0}, {p.xSize() - 1, p.ySize() - 1}};
        for (const auto& [x, y] : ends) {
            HVariant old;
            (void)d.getVariant(old, id, x, y, nullptr, 0);
            std::vector<HVariant> candidates;
            if (old.getType() == HVariant::STR)
                candidates = {HVariant(tag + std::to_string(a % 100))};
            else if (old.getType() != HVariant::BIN && old.isValid())
                candidates = {p.maxValue(), p.minValue(), p.defaultValue()};
            for (const HVariant& c : candidates) {
                HVariant now;
                if (!c.isValid() || d.setVariant(id, x, y, c, 0x10) != 0 ||
                    d.getVariant(now, id, x, y, nullptr, 0) != 0 || now == old)
                    continue;
                ++changed;
                break;
            }
        }
    }
    return changed;
}

// A device (no application type) waiting for a configuration, with its administrator PIN set
// and three object components, two of them named as external components among an empty element
// and an id that names nothing.
void startDevice(System& s) {
    check(locked(), 2);
    for (uint32 uid : {5001u, 5002u, 5003u})
        check(addTestComponent(s, "Velum", uid, 16, 8), 3);
    const uint32 ids[] = {0, 5001, 999, 5002};
    for (uint32 i = 0; i < 4; ++i)
        check(setValue(kSetup, "ExtComponent/ID", HVariant(ids[i]), i), 4);
    check(storeConfig(s, true, kOriginal), 5);
}

Keys prepare(const char* direction, const char* reason, const HVariant& pin, const HVariant& hash) {
    Keys k = {{"UnitId", HVariant(3u)}, {"SyncDirection", HVariant(direction)}, {"Reason", HVariant(reason)}};
    if (pin.isValid())
        k.emplace_back("InputHash", pin);
    if (hash.isValid())
        k.emplace_back("ConfigHash", hash);
    return k;
}

} // namespace

// ---- device side ------------------------------------------------------------------------------

// A remote editor's preparation: answered at once unless it will write this device with a valid
// PIN; then the user data and the external components' kept parameters are backed up first, and
// another configuration is answered only once the framework waits for it.
TEST_F(DeviceControlDeathTest, DevicePrepareToSyncChecksPinAndHash) {
    auto scenario = [] {
        runScenario(
            "", kWaitingConfigure,
            [](System& s) {
                startDevice(s);
                const HVariant none;
                const HVariant shortHash = bytes({0xA0, 0xA1, 0xA2, 0xA3, 0xA4});
                struct Row {
                    const char* what;
                    Keys keys;
                    std::vector<uint8> original; // the store's compiled-from hash
                    const char* result;
                    HVariant answeredHash; // invalid: no "ConfigHash"
                    bool backsUp;
                };
                const Row rows[] = {
                    {"to the client, equal hash", prepare("ServerToClient", "Sync", kPin, kOriginalHead), kOriginal,
                     "OK", kOriginalHead, false},
                    {"to the client, wrong PIN", prepare("ServerToClient", "Sync", kWrongPin, kOriginalHead),
                     kOriginal, "NG", kOriginalHead, false},
                    {"to the client, no PIN", prepare("ServerToClient", "Sync", none, kOriginalHead), kOriginal,
                     "NG", kOriginalHead, false},
                    {"to the client, no hash", prepare("ServerToClient", "Sync", kPin, none), kOriginal, "NG",
                     kOriginalHead, false},
                    {"to the client, another hash", prepare("ServerToClient", "Sync", kPin, kOtherHash), kOriginal,
                     "NG", kOriginalHead, false},
                    {"to the client, the text's hash", prepare("ServerToClient", "Sync", kPin, kTextHash), kOriginal,
                     "NG", kOriginalHead, false},
                    {"forcely, another hash", prepare("ServerToClient", "SyncForcely", kPin, kOtherHash), kOriginal,
                     "OK", kOriginalHead, false},
                    {"forcely, wrong PIN", prepare("ServerToClient", "SyncForcely", kWrongPin, kOriginalHead),
                     kOriginal, "NG", kOriginalHead, false},
                    {"forcely, 5-byte own hash", prepare("ServerToClient", "SyncForcely", kPin, shortHash),
                     {0xA0, 0xA1, 0xA2, 0xA3, 0xA4}, "NG", none, false},
                    {"5-byte hashes on both ends", prepare("ServerToClient", "Sync", kPin, shortHash),
                     {0xA0, 0xA1, 0xA2, 0xA3, 0xA4}, "NG", none, false},
                    {"another reason", prepare("ServerToClient", "Resync", kPin, kOriginalHead), kOriginal, "NG",
                     kOriginalHead, false},
                    {"to the device, wrong PIN", prepare("ClientToServer", "Sync", kWrongPin, kTextHash), kOriginal,
                     "NG", kTextHash, false},
                    {"to the device, equal hash", prepare("ClientToServer", "Sync", kPin, kTextHash), kOriginal,
                     "OK", kTextHash, true},
                    {"no direction", {{"UnitId", HVariant(3u)}, {"Reason", HVariant("Sync")}, {"InputHash", kPin},
                                      {"ConfigHash", kOriginalHead}},
                     kOriginal, "NG", kOriginalHead, false},
                    {"no reason", {{"UnitId", HVariant(3u)}, {"SyncDirection", HVariant("ClientToServer")},
                                   {"InputHash", kPin}, {"ConfigHash", kTextHash}},
                     kOriginal, "NG", kTextHash, false},
                };
                int code = 10;
                for (const Row& r : rows) {
                    check(storeConfig(s, true, r.original), code);
                    const size_t answers = named(s.sync, "Re:PrepareToSync").size();
                    const size_t backups = count(kBackedUp);
                    const size_t kept = s.dc.outOfSyncBackupCount();
                    const size_t releases = count(kWaitingRelease);
                    check(command(s, s.sync, "PrepareToSync", r.keys), code + 1);
                    const TMS::AbstractMessage a = last(s.sync, "Re:PrepareToSync", answers + 1);
                    check(a.data("Result") == HVariant(r.result), code + 2);
                    for (const auto& k : r.keys)
                        if (std::strcmp(k.first, "InputHash") != 0 && std::strcmp(k.first, "ConfigHash") != 0)
                            check(a.data(k.first) == k.second, code + 3);
                    check(a.hasTag("ConfigHash") == r.answeredHash.isValid() &&
                              (!r.answeredHash.isValid() || a.data("ConfigHash") == r.answeredHash),
                          code + 4);
                    check(count(kBackedUp) == backups + (r.backsUp ? 1 : 0), code + 5);
                    check(s.dc.outOfSyncBackupCount() == (r.backsUp ? 2u : kept), code + 6);
                    // The framework keeps running with an equal configuration.
                    check(count(kWaitingRelease) == releases && s.state() == 1, code + 7);
                    code += 10;
                }
                check(named(s.sync, "Re:PrepareToSync").size() == std::size(rows), 8);

                // Another configuration: the answer waits for the framework's waiting state, which
                // drops the components; the backups are taken before.
                check(storeConfig(s, true, kOriginal), 300);
                const size_t backups = count(kBackedUp);
                check(command(s, s.sync, "PrepareToSync", prepare("ClientToServer", "Sync", kPin, kOtherHash)), 301);
                const TMS::AbstractMessage a = last(s.sync, "Re:PrepareToSync", std::size(rows) + 1);
                check(a.data("Result") == HVariant("OK") && a.data("ConfigHash") == kTextHash &&
                          a.data("UnitId") == HVariant(3u),
                      302);
                check(loggedInOrder({kWaitingRelease, kWaitingConfigure}) && s.state() == 1, 303);
                check(count(kBackedUp) == backups + 1 && s.dc.outOfSyncBackupCount() == 2, 304);
                check(KESTREL::AudioComponentCollection::singleton().componentNum() == 0, 305);
            });
    };
    EXPECT_EXIT(scenario(), ::testing::ExitedWithCode(0), "");
}

// After the client wrote the databases, the six kept arrays of each external component hold their
// values of before and everything else the client's; a component that is not external keeps the
// client's values everywhere.
TEST_F(DeviceControlDeathTest, DevicePDBSynchronizedPutsTheKeptParametersBack) {
    auto scenario = [] {
        runScenario(
            "", kWaitingConfigure,
            [](System& s) {
                startDevice(s);
                // This device's own port names and PIN, and other settings.
                for (uint32 uid : {5001u, 5002u, 5003u}) {
                    const std::string own = "own" + std::to_string(uid);
                    check(setElement(kComponent, uid, "Network/Security/PIN", HVariant(own)) &&
                              setElement(kComponent, uid, "Audio/InPortName", HVariant(own + "in")) &&
                              setElement(kComponent, uid, "Audio/InPortName", HVariant(own + "in127"), 127) &&
                              setElement(kComponent, uid, "Audio/OutPortName/Subwoofer", HVariant(own + "sub"), 15) &&
                              setElement(kComponent, uid, "Audio/OutPortName/OSC", HVariant(own + "osc")),
                          10);
                }
                std::map<uint32, Values> before;
                for (uint32 uid : {5001u, 5002u, 5003u})
                    before[uid] = allValues(uid);
                check(before[5001].size() > 100, 11);
                check(command(s, s.sync, "PrepareToSync", prepare("ClientToServer", "Sync", kPin, kTextHash)), 12);
                check(last(s.sync, "Re:PrepareToSync", 1).data("Result") == HVariant("OK"), 13);
                check(s.dc.outOfSyncBackupCount() == 2, 14);

                // The client's values, as the Sync thread writes them.
                std::map<uint32, Values> written;
                bool wrote = false;
                check(s.dc.runOnThread([&] {
                    wrote = true;
                    for (uint32 uid : {5001u, 5002u, 5003u})
                        wrote = writeOthers(uid, "peer") > 50 && wrote;
                }) && wrote,
                      15);
                for (uint32 uid : {5001u, 5002u, 5003u})
                    written[uid] = allValues(uid);

                const size_t events = s.sync.eventCount(14);
                check(command(s, s.sync, "PDBSynchronized"), 20);
                check(logged(kHookLine) && s.dc.outOfSyncBackupCount() == 0, 21);
                check(eventually([&] { return s.sync.eventCount(14) == events + 1; }), 22);
                check(eventually([&] { return s.state() == 5; }), 23);
                int code = 30;
                for (uint32 uid : {5001u, 5002u, 5003u}) {
                    const bool external = uid != 5003;
                    const Values after = allValues(uid);
                    size_t kept = 0;
                    size_t differ = 0;
                    for (const auto& [key, v] : after) {
                        const bool k = external && isKept(addressOf(key));
                        kept += k;
                        const HVariant& want = k ? before[uid][key] : written[uid][key];
                        if (!(v == want)) {
                            ++differ;
                            std::fprintf(stderr, "%u %s\n", uid, key.c_str());
                        }
                    }
                    check(differ == 0, code);
                    check(!external || kept > 128, code + 1);
                    // The kept values were really overwritten in between.
                    for (const char* key : {"Audio/InPortName[127,0]", "Network/Security/PIN[0,0]"})
                        check(!(written[uid][key] == before[uid][key]), code + 2);
                    code += 10;
                }
            });
    };
    EXPECT_EXIT(scenario(), ::testing::ExitedWithCode(0), "");
}

// An abort is answered once: at once for a synchronisation towards the client, and for one that
// writes this device only after the user data of before is back.
TEST_F(DeviceControlDeathTest, DeviceSyncAbortAnswersOnce) {
    auto scenario = [] {
        runScenario(
            "", kWaitingConfigure,
            [](System& s) {
                startDevice(s);
                auto abortTwice = [&](const char* direction) {
                    // Both arrive before the framework moves: the second finds the first pending.
                    return s.dc.runOnThread([&] {
                        for (int i = 0; i < 2; ++i) {
                            TMS::AbstractMessage m = makeCommand(
                                "SyncAbort", {{"UnitId", HVariant(2u)}, {"SyncDirection", HVariant(direction)}});
                            (void)s.dc.onReceiveMessage(m);
                        }
                    });
                };
                // Towards the client nothing here changed: answered within the command.
                check(command(s, s.sync, "SyncAbort",
                              {{"UnitId", HVariant(2u)}, {"SyncDirection", HVariant("ServerToClient")}}),
                      10);
                // The answer reaches the recording "Sync" after the command has returned.
                const TMS::AbstractMessage first = last(s.sync, "Re:SyncAbort", 1);
                check(named(s.sync, "Re:SyncAbort").size() == 1 && first.data("UnitId") == HVariant(2u) &&
                          first.data("SyncDirection") == HVariant("ServerToClient"),
                      11);
                check(count(kAbortLine) == 1 && count(kWaitingRelease) == 0, 12);

                check(command(s, s.sync, "PrepareToSync", prepare("ClientToServer", "Sync", kPin, kTextHash)), 20);
                check(last(s.sync, "Re:PrepareToSync", 1).data("Result") == HVariant("OK"), 21);
                // Written after the copy: the restore removes it before the answer.
                const std::string written =
                    BASALT::BasaltProductInfo::getInstance().dataPath(BASALT::DATA_CURRENT) + "/written.txt";
                writeText(written, "from the client");
                const size_t aborts = named(s.sync, "Re:SyncAbort").size();
                check(abortTwice("ClientToServer"), 22);
                const TMS::AbstractMessage second = last(s.sync, "Re:SyncAbort", aborts + 1);
                check(second.data("SyncDirection") == HVariant("ClientToServer"), 23);
                check(!fs::exists(written), 24);
                check(count(kAbortLine) == 3, 25);
                check(staysFalse([&] { return named(s.sync, "Re:SyncAbort").size() > aborts + 1; }), 26);
            });
    };
    EXPECT_EXIT(scenario(), ::testing::ExitedWithCode(0), "");
}

// ---- editor side ------------------------------------------------------------------------------

// "Synchronize" becomes a preparation request to "Sync" carrying the direction's hash; the unit's
// answer starts the synchronisation, after the framework's waiting state when the unit's
// configuration is to replace this one.
TEST_F(DeviceControlDeathTest, EditorSynchronizeRequestAndExecution) {
    auto scenario = [] {
        runScenario(
            "EDITOR", kRunning,
            [](System& s) {
                check(storeConfig(s, true, kOriginal), 2);
                // A reason other than the two: refused at once.
                check(command(s, s.osc, "Synchronize",
                              {{"SyncDirection", HVariant("ServerToClient")}, {"Reason", HVariant("Resync")}}),
                      3);
                check(last(s.osc, "Re:Synchronize", 1).data("Result") == HVariant(E_FAIL) && logged(kRequestFailed),
                      4);
                check(named(s.sync, "PrepareToSync").empty(), 5);

                struct Row {
                    const char* direction;
                    const char* reason;
                    HVariant hash;
                    const char* withDirSync;
                    bool waits;
                };
                const Row rows[] = {
                    {"ClientToServer", "Sync", kTextHash, "False", false},
                    {"ServerToClient", "Sync", kOriginalHead, "False", false},
                    {"ServerToClient", "SyncForcely", kOriginalHead, "True", true},
                    {"ClientToServer", "SyncForcely", kTextHash, "False", false},
                };
                int code = 10;
                size_t n = 0;
                for (const Row& r : rows) {
                    ++n;
                    check(storeConfig(s, true, kOriginal), code);
                    const Keys keys = {{"SyncDirection", HVariant(r.direction)},
                                       {"Reason", HVariant(r.reason)},
                                       {"localComponentId", HVariant(7u)},
                                       {"remoteComponentId", HVariant(40000u)},
                                       {"InputPIN", HVariant("")},
                                       {"AdditionalPIN", HVariant("5678")}};
                    const size_t replies = named(s.osc, "Re:Synchronize").size();
                    const size_t releases = count(kWaitingRelease);
                    check(command(s, s.osc, "Synchronize", keys), code + 1);
                    const TMS::AbstractMessage p = last(s.sync, "PrepareToSync", n);
                    for (const auto& k : keys)
                        check(p.data(k.first) == k.second, code + 2);
                    check(p.data("ConfigHash") == r.hash, code + 3);
                    check(command(s, s.sync, "Re:PrepareToSync",
                                  {{"SyncDirection", HVariant(r.direction)},
                                   {"Reason", HVariant(r.reason)},
                                   {"Result", HVariant("OK")}}),
                          code + 4);
                    const TMS::AbstractMessage start = last(s.sync, "StartSync", n);
                    check(start.data("UnitId") == HVariant(static_cast<int32>(0)) &&
                              start.data("UnitId").getType() == HVariant::SINT &&
                              start.data("SyncDirection") == HVariant(r.direction) &&
                              start.data("WithDirSync") == HVariant(r.withDirSync),
                          code + 5);
                    // Only the unit's configuration replacing this one goes through the waiting state.
                    check(r.waits == (count(kWaitingRelease) > releases), code + 6);
                    if (r.waits)
                        check(loggedInOrder({kWaitingRelease, kWaitingConfigure}), code + 7);
                    // The Sync thread reports the rest itself: nothing is answered here, now or when
                    // the next request comes.
                    check(named(s.osc, "Re:Synchronize").size() == replies, code + 8);
                    code += 10;
                }
                check(staysFalse([&] { return named(s.osc, "Re:Synchronize").size() > 1; }), 6);

                // A unit's answer without its direction fails the pending request.
                check(command(s, s.osc, "Synchronize",
                              {{"SyncDirection", HVariant("ClientToServer")}, {"Reason", HVariant("Sync")}}),
                      60);
                check(command(s, s.sync, "Re:PrepareToSync", {{"Reason", HVariant("Sync")}, {"Result", HVariant("OK")}}),
                      61);
                check(last(s.osc, "Re:Synchronize", 2).data("Result") == HVariant(E_FAIL), 62);
                // The unit refusing: the same.
                check(command(s, s.osc, "Synchronize",
                              {{"SyncDirection", HVariant("ServerToClient")}, {"Reason", HVariant("Sync")}}),
                      63);
                check(command(s, s.sync, "Re:PrepareToSync",
                              {{"SyncDirection", HVariant("ServerToClient")},
                               {"Reason", HVariant("Sync")},
                               {"Result", HVariant("NG")}}),
                      64);
                check(last(s.osc, "Re:Synchronize", 3).data("Result") == HVariant(E_FAIL), 65);
                check(named(s.sync, "StartSync").size() == std::size(rows), 66);

                // Without a hash the request goes without one.
                check(storeConfig(s, false, {1, 2, 3}), 70);
                for (const char* direction : {"ClientToServer", "ServerToClient"}) {
                    const size_t prepares = named(s.sync, "PrepareToSync").size();
                    check(command(s, s.osc, "Synchronize",
                                  {{"SyncDirection", HVariant(direction)}, {"Reason", HVariant("Sync")}}),
                          71);
                    check(!last(s.sync, "PrepareToSync", prepares + 1).hasTag("ConfigHash"), 72);
                }
            });
    };
    EXPECT_EXIT(scenario(), ::testing::ExitedWithCode(0), "");
}

// The Sync thread's notifications on the editor: the OSC thread hears of the first database
// synchronisation, the snapshot lists follow the synchronised folders, and the end of the
// database synchronisation saves the memories and runs the framework.
TEST_F(DeviceControlDeathTest, EditorSyncNotifications) {
    auto scenario = [] {
        runScenario(
            "EDITOR", kRunning,
            [](System& s) {
                check(command(s, s.sync, "PDBSynchronizedTemporarily", {{"Extra", HVariant(1u)}}), 2);
                const TMS::AbstractMessage forwarded = last(s.osc, "PDBSynchronizedTemporarily", 1);
                check(forwarded.messageId() == 0 && forwarded.hasTag("CommandName") && !forwarded.hasTag("Extra"), 3);

                check(command(s, s.sync, "DirectorySynchronized"), 10);
                check(eventually([&] { return named(s.sync, "Re:DirectorySynchronized").size() == 1; }), 11);

                check(command(s, s.sync, "ApplyConfig", {{"UnitId", HVariant(0u)}}), 20);
                check(last(s.sync, "Re:ApplyConfig", 1).data("UnitId") == HVariant(0u), 21);

                // The end: both generations of the Current backup written at once, the hook, the
                // event to the other threads and the running state.
                const std::string current = BASALT::BasaltProductInfo::getInstance().dataPath(BASALT::DATA_CURRENT);
                auto backups = [&] {
                    size_t n = 0;
                    for (const auto& e : fs::directory_iterator(current))
                        n += e.path().filename().string().rfind("CurrentBackupFile.bup", 0) == 0;
                    return n;
                };
                for (const auto& e : fs::directory_iterator(current))
                    if (e.path().filename().string().rfind("CurrentBackupFile.bup", 0) == 0)
                        fs::remove(e.path());
                check(s.dc.runOnThread([&] {
                    (void)s.dc.setSysParam("KESTRELmState", 0, HVariant(3u));
                    (void)s.dc.flushSysParam();
                }) && eventually([&] { return s.state() == 3; }),
                      30);
                const size_t running = count(kRunning);
                const size_t events = s.sync.eventCount(14);
                check(command(s, s.sync, "PDBSynchronized"), 31);
                check(backups() == 2, 32);
                check(logged(kHookLine), 33);
                check(eventually([&] { return s.sync.eventCount(14) == events + 1; }), 34);
                check(eventually([&] { return s.state() == 5 && count(kRunning) == running + 1; }), 35);
            });
    };
    EXPECT_EXIT(scenario(), ::testing::ExitedWithCode(0), "");
}
