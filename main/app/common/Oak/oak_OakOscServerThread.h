// The component's OSC server thread ("VelumOscServer").
// Stand-in: an idle application thread; the thread with the component's OSC control server,
// its parameter model and the discovery of units takes its place in this file.
#ifndef OAK_OAKOSCSERVERTHREAD_H
#define OAK_OAKOSCSERVERTHREAD_H

#include "common_BasaltAppThread.h"

namespace OAK {

class OakOscServerThread : public BASALT::BasaltAppThread {
public:
    OakOscServerThread();
    ~OakOscServerThread() override;
};

}  // namespace OAK

#endif  // OAK_OAKOSCSERVERTHREAD_H
