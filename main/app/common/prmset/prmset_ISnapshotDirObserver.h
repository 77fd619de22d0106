// Told of the snapshot folder's changes after the snapshot pool has applied them.
#ifndef PRMSET_ISNAPSHOTDIROBSERVER_H
#define PRMSET_ISNAPSHOTDIROBSERVER_H

#include "fcache_VDir.h"
#include "hlib_defs.h"

namespace PRMSET {

class ISnapshotDirObserver {
public:
    // name is the file inside the snapshot folder; null for a change of the folder as a whole.
    virtual uint32 onSnapshotDirStatusChanged(FILECACHE::IVDirTreeCallback::ChangeReason reason,
                                              const char* name) = 0;
    virtual ~ISnapshotDirObserver() {}
};

}  // namespace PRMSET

#endif  // PRMSET_ISNAPSHOTDIROBSERVER_H
