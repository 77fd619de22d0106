// The ADM-OSC server thread ("AdmOscServer").
// Stand-in: an idle application thread; the thread that owns the ADM-OSC server on UDP port
// 4002 and its object-position model takes its place in this file.
#ifndef OAK_KRVADMOSCSERVERTHREAD_H
#define OAK_KRVADMOSCSERVERTHREAD_H

#include "common_BasaltAppThread.h"

namespace BASALT {

class KRVAdmOscServerThread : public BasaltAppThread {
public:
    KRVAdmOscServerThread();
    ~KRVAdmOscServerThread() override;
};

}  // namespace BASALT

#endif  // OAK_KRVADMOSCSERVERTHREAD_H
