#include "devicecontrol_BasaltDeviceControlThread.h"

namespace BASALT {

BasaltDeviceControlThread::BasaltDeviceControlThread() : BasaltAppThread(5) {}

BasaltDeviceControlThread::~BasaltDeviceControlThread() {}

}  // namespace BASALT
