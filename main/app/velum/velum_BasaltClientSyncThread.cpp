#include "velum_BasaltClientSyncThread.h"

namespace BASALT {

BasaltClientSyncThread::BasaltClientSyncThread() : BasaltAppThread(5) {}

BasaltClientSyncThread::~BasaltClientSyncThread() {}

}  // namespace BASALT
