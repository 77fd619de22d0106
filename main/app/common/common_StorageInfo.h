// Description of one storage medium as the mount checker lists it.
#ifndef COMMON_STORAGEINFO_H
#define COMMON_STORAGEINFO_H

#include "hlib_defs.h"

#include <string>

namespace BASALT {

class StorageInfo {
public:
    // A new record counts as mounted and enabled.
    static constexpr uint32 kInitialStatus = 0x1900000u;
    static constexpr uint32 kMountedBits = 0x800000u | 0x100000u;

    StorageInfo();

    bool isValid() const { return !devicePath.empty(); }
    bool isAccessable() const { return !mountPath.empty(); }
    bool isFormatable() const { return !formatTarget.empty(); }
    bool isMounted() const { return (status & kMountedBits) == kMountedBits; }
    const std::string& label() const { return volumeLabel; }
    uint64 freeSize() const { return freeBytes; }
    uint64 totalSize() const { return totalBytes; }

    std::string text0;
    std::string devicePath;
    std::string mountPath;
    std::string formatTarget;
    std::string mediumType;  // "SD" or "USB" for removable media
    std::string text5;
    std::string volumeLabel;
    uint64 freeBytes;
    uint64 totalBytes;
    uint8 flag;
    uint32 status;
    uint8 enabled;
};

}  // namespace BASALT

#endif  // COMMON_STORAGEINFO_H
