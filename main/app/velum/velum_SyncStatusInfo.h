// How many files each side of the unit link still has to deliver, and its place in the "Status"
// database.
#ifndef VELUM_SYNCSTATUSINFO_H
#define VELUM_SYNCSTATUSINFO_H

#include "hlib_defs.h"

namespace BASALT {

// One directory's counts: the files of the initial exchange still pending, and those queued.
struct DirSyncStatusInfo {
    uint32 initSyncNum = 0;
    uint32 requestedNum = 0;

    bool operator==(const DirSyncStatusInfo& o) const {
        return initSyncNum == o.initSyncNum && requestedNum == o.requestedNum;
    }
    bool operator!=(const DirSyncStatusInfo& o) const { return !(*this == o); }
    DirSyncStatusInfo& operator+=(const DirSyncStatusInfo& o) {
        initSyncNum += o.initSyncNum;
        requestedNum += o.requestedNum;
        return *this;
    }
};

class SyncStatusInfo {
public:
    enum Index : unsigned {
        SNAPSHOT_INIT = 0,
        SNAPSHOT_REQUESTED = 1,
        PARAMETERSET_INIT = 2,
        PARAMETERSET_REQUESTED = 3,
        FILESTORAGE_INIT = 4,
        FILESTORAGE_REQUESTED = 5,
        LIBRARY_INIT = 6,
        LIBRARY_REQUESTED = 7,
        COUNT = 8,
    };

    uint32 count(unsigned k) const { return k < COUNT ? m_counts[k] : 0; }
    void setCount(unsigned k, uint32 value) {
        if (k < COUNT) m_counts[k] = value;
    }
    uint32 snapshotInitSyncNum() const { return m_counts[SNAPSHOT_INIT]; }
    uint32 snapshotRequestedNum() const { return m_counts[SNAPSHOT_REQUESTED]; }
    uint32 libraryInitSyncNum() const { return m_counts[LIBRARY_INIT]; }
    uint32 libraryRequestedNum() const { return m_counts[LIBRARY_REQUESTED]; }
    bool isSnapshotInitSyncFinished() const { return m_counts[SNAPSHOT_INIT] == 0; }
    bool isLibraryInitSyncFinished() const { return m_counts[LIBRARY_INIT] == 0; }

    bool operator==(const SyncStatusInfo& o) const;
    bool operator!=(const SyncStatusInfo& o) const { return !(*this == o); }

    // Writes the eight counts at x, y 0 of the "Status" database (instance 1): the unit's status
    // ("DirSyncFrom/...") when from, else the client's ("DirSyncTo/..."). Nothing when that
    // database is not valid. Always 0.
    uint32 setToPDB(unsigned x, bool from) const;

private:
    uint32 m_counts[COUNT] = {};
};

}  // namespace BASALT

#endif  // VELUM_SYNCSTATUSINFO_H
