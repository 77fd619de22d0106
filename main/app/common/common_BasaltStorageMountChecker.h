// The process-wide storage mount checker: on this platform a fixed list of one medium, the
// product's storage folder, that never changes.
#ifndef COMMON_BASALTSTORAGEMOUNTCHECKER_H
#define COMMON_BASALTSTORAGEMOUNTCHECKER_H

#include "common_IBasaltStorageMountChecker.h"

#include <string>
#include <vector>

namespace BASALT {

class BasaltStorageMountCheckerDummy : public IBasaltStorageMountChecker {
public:
    // The one record: device "/dev/pc" mounted on storagePath (which may be empty).
    explicit BasaltStorageMountCheckerDummy(const std::string& storagePath);
    ~BasaltStorageMountCheckerDummy() override;

    uint32 initialize(IBasaltStorageMountCallback* callback) override;
    uint32 finalize() override;
    uint32 getStorageList(std::vector<StorageInfo>& list) const override;
    uint32 ejectMedia(std::string& result, const std::string& devicePath) override;
    uint32 setAccessState(const std::string& devicePath, AccessState state) override;
    uint32 dump() const override;

private:
    std::vector<StorageInfo> m_list;
};

class BasaltStorageMountChecker {
public:
    // Made on first use from the product information's storage path; lives until process exit.
    static IBasaltStorageMountChecker& getInstance();
};

}  // namespace BASALT

#endif  // COMMON_BASALTSTORAGEMOUNTCHECKER_H
