// The device control thread ("DeviceControl").
// Stand-in: an idle application thread; the thread that creates the parameter databases, builds
// the components and runs the device's periodic work takes its place in this file.
#ifndef DEVICECONTROL_BASALTDEVICECONTROLTHREAD_H
#define DEVICECONTROL_BASALTDEVICECONTROLTHREAD_H

#include "common_BasaltAppThread.h"

namespace BASALT {

class BasaltDeviceControlThread : public BasaltAppThread {
public:
    BasaltDeviceControlThread();
    ~BasaltDeviceControlThread() override;
};

}  // namespace BASALT

#endif  // DEVICECONTROL_BASALTDEVICECONTROLTHREAD_H
