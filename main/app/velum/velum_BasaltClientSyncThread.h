// The unit link's thread ("Sync").
// Stand-in: an idle application thread; the thread that takes the virtual device online with a
// real unit and keeps the two in step takes its place in this file.
#ifndef VELUM_BASALTCLIENTSYNCTHREAD_H
#define VELUM_BASALTCLIENTSYNCTHREAD_H

#include "common_BasaltAppThread.h"

namespace BASALT {

class BasaltClientSyncThread : public BasaltAppThread {
public:
    BasaltClientSyncThread();
    ~BasaltClientSyncThread() override;
};

}  // namespace BASALT

#endif  // VELUM_BASALTCLIENTSYNCTHREAD_H
