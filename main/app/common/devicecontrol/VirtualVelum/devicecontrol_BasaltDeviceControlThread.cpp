#include "devicecontrol_BasaltDeviceControlThread.h"

#include "pdb_ParameterDBCollection.h"

namespace BASALT {

namespace {

struct DatabaseRow {
    uint32 instanceId;
    const char* name;
    bool ownLock;
};

const DatabaseRow kDatabases[12] = {
    {0, "Profile", false},      {1, "Status", false},       {2, "Setup", false},        {3, "ServerSetup", false},
    {4, "DLocalSetup", false},  {5, "VDLocalSetup", false}, {6, "ParamSetInfo", false}, {7, "SnapshotInfo", false},
    {8, "PresetInfo", false},   {9, "ProjectInfo", false},  {10, "Component", false},   {11, "ComponentFT", true},
};

}  // namespace

BasaltDeviceControlThread::BasaltDeviceControlThread() : BasaltAppThread(5), m_created(), m_running(false) {}

BasaltDeviceControlThread::~BasaltDeviceControlThread() {}

uint32 BasaltDeviceControlThread::onInitialize(const TMS::DataMap& args) {
    uint32 r = BasaltAppThread::onInitialize(args);
    for (uint32 i = 0; i < 12; ++i) {
        const DatabaseRow& row = kDatabases[i];
        uint32 created = PDB::createPDB(row.instanceId, row.name, row.ownLock ? &m_fadeTimeMutex : &m_pdbMutex, 0);
        m_created[i] = HLIB_SUCCEEDED(created);
        if (!m_created[i])
            outputLog("[E] BasaltDeviceControlThread::onInitialize - cannot create PDB[%s] (0x%08X)!\n", row.name,
                      created);
    }
    return r;
}

uint32 BasaltDeviceControlThread::onChangeStatus(TMS::ThreadStatus status, const TMS::DataMap& args) {
    uint32 r = BasaltAppThread::onChangeStatus(status, args);
    if (status == TMS::RUN && !m_running) {
        m_running = true;
        (void)registerSubscribeId(0, PDB::SubscribeAttr(0));
        (void)publishPDBState(1);
    }
    return r;
}

uint32 BasaltDeviceControlThread::onFinalize() {
    uint32 r = BasaltAppThread::onFinalize();
    for (uint32 i = 0; i < 12; ++i) {
        if (!m_created[i]) continue;
        (void)PDB::gPDBCollection[kDatabases[i].instanceId].finalize();
        (void)PDB::destroyPDB(kDatabases[i].instanceId);
        m_created[i] = false;
    }
    (void)publishPDBState(0);
    return r;
}

uint32 BasaltDeviceControlThread::publishPDBState(uint32 value) {
    outputLog("[i] BasaltDeviceControlThread - PDBState = %u\n", value);
    (void)setSysParam("PDBState", 0, HVariant(value));
    return flushSysParam();
}

}  // namespace BASALT
