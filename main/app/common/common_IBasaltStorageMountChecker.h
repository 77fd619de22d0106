// The storage mount checker and the callback through which it reports media changes.
#ifndef COMMON_IBASALTSTORAGEMOUNTCHECKER_H
#define COMMON_IBASALTSTORAGEMOUNTCHECKER_H

#include "common_StorageInfo.h"
#include "hlib_defs.h"

#include <string>
#include <vector>

namespace BASALT {

class IBasaltStorageMountCallback {
public:
    // The device control thread acts on 2 (mounted), 3 and 6 (gone unreadable) and 4 (removed).
    enum MountCheckerEvent : uint32 {
        MOUNT_EVENT_NONE = 0,
        MOUNT_EVENT_INSERTED = 1,
        MOUNT_EVENT_MOUNTED = 2,
        MOUNT_EVENT_UNMOUNTED = 3,
        MOUNT_EVENT_REMOVED = 4,
        MOUNT_EVENT_CHANGED = 5,
        MOUNT_EVENT_MOUNT_FAILED = 6,
    };

    virtual ~IBasaltStorageMountCallback() {}
    // May be called on the checker's own thread.
    virtual uint32 onStorageStatusChanged(const StorageInfo& info, MountCheckerEvent event) = 0;
};

class IBasaltStorageMountChecker {
public:
    enum AccessState : uint32 { ACCESS_IDLE = 0, ACCESS_BUSY = 1 };

    virtual ~IBasaltStorageMountChecker() {}
    HLIB_NODISCARD virtual uint32 initialize(IBasaltStorageMountCallback* callback) = 0;
    HLIB_NODISCARD virtual uint32 finalize() = 0;
    // Replaces the vector's contents with the media known now.
    HLIB_NODISCARD virtual uint32 getStorageList(std::vector<StorageInfo>& list) const = 0;
    HLIB_NODISCARD virtual uint32 ejectMedia(std::string& result, const std::string& devicePath) = 0;
    HLIB_NODISCARD virtual uint32 setAccessState(const std::string& devicePath, AccessState state) = 0;
    virtual uint32 dump() const = 0;
};

}  // namespace BASALT

#endif  // COMMON_IBASALTSTORAGEMOUNTCHECKER_H
