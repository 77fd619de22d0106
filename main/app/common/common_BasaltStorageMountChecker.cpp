/*
 * Serves a storage list filled once in the constructor; the other operations do nothing and report
 * success.
 */
#include "common_BasaltStorageMountChecker.h"

#include "info_BasaltProductInfo.h"

namespace BASALT {

BasaltStorageMountCheckerDummy::BasaltStorageMountCheckerDummy(const std::string& storagePath) {
    StorageInfo info;
    info.devicePath = "/dev/pc";
    info.mountPath = storagePath;
    m_list.push_back(info);
}

BasaltStorageMountCheckerDummy::~BasaltStorageMountCheckerDummy() {}

// The callback is neither stored nor called, so callers get no mount events and must ask for the
// list.
uint32 BasaltStorageMountCheckerDummy::initialize(IBasaltStorageMountCallback*) { return 0; }

uint32 BasaltStorageMountCheckerDummy::finalize() { return 0; }

uint32 BasaltStorageMountCheckerDummy::getStorageList(std::vector<StorageInfo>& list) const {
    // Replaces whatever the caller's list held.
    list = m_list;
    return 0;
}

// Leaves the result string untouched, and the medium stays listed.
uint32 BasaltStorageMountCheckerDummy::ejectMedia(std::string&, const std::string&) { return 0; }

uint32 BasaltStorageMountCheckerDummy::setAccessState(const std::string&, AccessState) { return 0; }

uint32 BasaltStorageMountCheckerDummy::dump() const { return 0; }

IBasaltStorageMountChecker& BasaltStorageMountChecker::getInstance() {
    // The path is read once, on the first call; later changes to it are not picked up.
    static BasaltStorageMountCheckerDummy checker(BasaltProductInfo::getInstance().storagePath());
    return checker;
}

}  // namespace BASALT
