// The storage part of the device control thread: exports of files to a medium, run in steps on
// the owner thread's local event.
// Stand-in: it remembers its owner and event number and ignores every message and event; the
// export of files replaces it here.
#ifndef COMMON_KRVSTORAGETHREAD_H
#define COMMON_KRVSTORAGETHREAD_H

#include "hlib_defs.h"
#include "tms_AbstractMessage.h"

namespace TMS {
class AbstractThread;
}

namespace STORAGE {

class KRVStorageThread {
public:
    KRVStorageThread();
    virtual ~KRVStorageThread();

    uint32 setup(TMS::AbstractThread* owner, uint32 localEvent);
    // Both return 0.
    uint32 onReceiveMessage(const TMS::AbstractMessage& message);
    uint32 onReceiveLocalEvent(uint32 event);

    TMS::AbstractThread* owner() const { return m_owner; }
    uint32 localEvent() const { return m_localEvent; }

private:
    TMS::AbstractThread* m_owner;
    uint32 m_localEvent;
};

}  // namespace STORAGE

#endif  // COMMON_KRVSTORAGETHREAD_H
