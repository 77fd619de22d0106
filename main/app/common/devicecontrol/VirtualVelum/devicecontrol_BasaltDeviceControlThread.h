// The device control thread ("DeviceControl").
// Stand-in: it creates the twelve parameter databases (empty: no descriptor is read) and
// publishes "PDBState"; the thread that also restores the backups, builds the components and
// runs the device's periodic work takes its place in this file.
#ifndef DEVICECONTROL_BASALTDEVICECONTROLTHREAD_H
#define DEVICECONTROL_BASALTDEVICECONTROLTHREAD_H

#include "common_BasaltAppThread.h"
#include "pdb_Mutex.h"

namespace BASALT {

class BasaltDeviceControlThread : public BasaltAppThread {
public:
    BasaltDeviceControlThread();
    ~BasaltDeviceControlThread() override;

    // Creates the databases.
    uint32 onInitialize(const TMS::DataMap& args) override;
    // At the first RUN: subscribes to the databases and publishes "PDBState" 1.
    uint32 onChangeStatus(TMS::ThreadStatus status, const TMS::DataMap& args) override;
    // Finalises and destroys the databases and publishes "PDBState" 0.
    uint32 onFinalize() override;

private:
    uint32 publishPDBState(uint32 value);

    // The ten device databases and "Component" share one lock; "ComponentFT" has its own.
    PDB::ReadWriteMutex m_pdbMutex;
    PDB::ReadWriteMutex m_fadeTimeMutex;
    bool m_created[12];
    bool m_running;
};

}  // namespace BASALT

#endif  // DEVICECONTROL_BASALTDEVICECONTROLTHREAD_H
