// The component's OSC server thread ("VelumOscServer").
// Stand-in: an idle application thread; the thread with the component's OSC control server,
// its parameter model and the discovery of units takes its place in this file.
#ifndef OAK_OAKOSCSERVERTHREAD_H
#define OAK_OAKOSCSERVERTHREAD_H

#include "common_BasaltAppThread.h"
#include "hlib_HVariant.h"

namespace OAK {

// The listen port of the start-up option hosc_port: 0 when the option is absent; a whole decimal
// number 0 to 65535 gives its port; any other text logs an error naming it and gives 0.
uint16 getHoscPort(HVariant const& option);

class OakOscServerThread : public BASALT::BasaltAppThread {
public:
    OakOscServerThread();
    ~OakOscServerThread() override;
};

}  // namespace OAK

#endif  // OAK_OAKOSCSERVERTHREAD_H
