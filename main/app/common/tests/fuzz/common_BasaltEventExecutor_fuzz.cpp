// Feeds arbitrary parameter texts to every event handler, for what a unit sends and for what an
// editor sends to a unit, with recording
// threads under every name the handlers send to and the device's own databases. First byte: the
// handler; second: the user id (16 + 0..15, so 31 is out of range too); the rest: the text.
#include "common_BasaltEventExecutor.h"
#include "common_EventTestSupport.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

using E = BASALT::BasaltEventExecutor;

struct World {
    World() {
        (void)oswrap_init();
        (void)TMS::createThreadRepository();
        for (const char* name : common_test::kRecordingThreadNames) {
            threads.push_back(std::make_unique<tms_test::TestThread>(16));
            start(*threads.back(), name);
        }
        start(*system, "System");
        (void)PDB::getComponentInfoRepository().clear();
        make(0, "Profile", "Profile_1.json");
        make(1, "Status", "Status_1.json");
        make(4, "DLocalSetup", "DLocalSetup_1.json");
    }
    static void start(tms_test::TestThread& t, const char* name) {
        (void)t.initialize(name, 0, 0, 0x4000, 0x10000, 50, 10, TMS::AbstractMessage::getNullDataMap());
        (void)t.waitStatus(TMS::STOP);
    }
    // Ends everything the world started, so that nothing it made counts as leaked at exit.
    ~World() {
        for (uint32 id : made) (void)PDB::destroyPDB(id);
        threads.clear();
        system.reset();
        (void)TMS::destroyThreadRepository();
    }
    void make(uint32 id, const char* type, const char* file) {
        const PDB::ComponentInfo info = PDB::parseComponentInfoJSON(common_test::readDescriptor(file).c_str());
        (void)PDB::getComponentInfoRepository().addComponentInfo(info);
        (void)PDB::createPDB(id, type, &locks[id], 0);
        (void)PDB::gPDBCollection[id].addComponent(PDB::UniqId(0), type, 1, 0, 0, 0);
        made.push_back(id);
    }
    // Keeps memory flat across runs: what the threads recorded and what the hooks kept.
    void forget() {
        for (auto& t : threads) t->clearReceived();
        hlib_test::resetHooks();
    }

    PDB::ReadWriteMutex locks[8];
    std::vector<uint32> made;
    std::vector<std::unique_ptr<tms_test::TestThread>> threads;
    std::unique_ptr<common_test::SystemStandIn> system = std::make_unique<common_test::SystemStandIn>();
};

World* world = nullptr;

}  // namespace

// Made before the first input, so that its allocations are not taken for an input's leak.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
    world = new World();
    std::atexit([] {
        delete world;
        world = nullptr;
    });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    const uint32 userId = 16 + (data[1] & 0x0F);
    const std::string text(reinterpret_cast<const char*>(data + 2), size - 2);
    const char* t = text.c_str();  // the text ends at its first NUL, as on the wire
    bool flag = false;
    using Handler = std::function<uint32()>;
    const Handler handlers[] = {
        [&] { return E::keepAlive(userId, t, true); },
        [&] { return E::notifyDirSyncStatus(userId, t, true); },
        [&] { return E::reSetAdminPIN(userId, t); },
        [&] { return E::reGetAdminPIN(userId, t); },
        [&] { return E::reCheckAdminPIN(userId, t); },
        [&] { return E::resultSetClientType(userId, t, flag, "Sync"); },
        [&] { return E::resultApplyConfig(userId, t, flag); },
        [&] { return E::identifyFromServer(userId, t); },
        [&] { return E::reFirmwareUpdate(userId, t); },
        [&] { return E::firmwareUpdateStatus(userId, t); },
        [&] { return E::reInitialize(userId, t); },
        [&] { return E::reGetClock(userId, t); },
        [&] { return E::reSetClock(userId, t); },
        [&] { return E::reSetDST(userId, t); },
        [&] { return E::recallSnapshot(userId, t); },
        [&] { return E::onSetWarningMessage(userId, t); },
        // What an editor sends to a unit.
        [&] {
            unsigned slot = 0, localId = 0, remoteId = 0;
            unsigned short port = 0;
            return E::setClientType(userId, t, slot, port, localId, remoteId);
        },
        [&] { return E::clearClientType(userId, t); },
        [&] {
            unsigned slot = 0;
            return E::abortSynchronize(userId, t, slot);
        },
        [&] { return E::setApplyConfig(userId, t); },
        [&] {
            unsigned slot = 0;
            unsigned short component = 0;
            unsigned char cycle = 0;
            return E::meterRequest(userId, t, slot, component, cycle);
        },
        [&] { return E::resetPeakHold(userId, t); },
        [&] { return E::setAdminPIN(userId, t); },
        [&] { return E::getAdminPIN(userId, t); },
        [&] { return E::checkAdminPIN(userId, t); },
        [&] { return E::identifyFromClient(userId, t); },
        [&] { return E::luxIdentify(userId, t); },
        [&] { return E::simulation(userId, t); },
        [&] { return E::firmwareUpdate(userId, t); },
        [&] { return E::initialize(userId, t); },
        [&] { return E::reboot(userId, t); },
        [&] { return E::SetNetworkSetting(userId, t); },
        [&] { return E::SetUnitID(userId, t); },
        [&] { return E::SetIPSetting(userId, t); },
        [&] { return E::getClock(userId, t); },
        [&] { return E::setClock(userId, t); },
        [&] { return E::setDST(userId, t); },
        [&] { return E::notifySnapshot(userId, t); },
        [&] { return E::recallPreset(userId, t); },
        [&] { return E::notifyPreset(userId, t); },
        [&] { return E::recallSceneNTV(userId, t); },
        [&] { return E::setSDPlay(userId, t); },
        [&] { return E::multiAccessCheck(HVariant(text)); },
    };
    (void)handlers[data[0] % std::size(handlers)]();
    world->forget();
    return 0;
}
