#include "mms_MmsHeapManager.h"

#include <new>

namespace MMS {

const char* MmsHeapManager::getName() const {
    return "MMS";
}

MmsHeapManager& MmsHeapManager::instance() {
    // Never destroyed: blocks may still be freed from static destructors.
    alignas(MmsHeapManager) static unsigned char storage[sizeof(MmsHeapManager)];
    static MmsHeapManager* manager = new (storage) MmsHeapManager();
    return *manager;
}

uint32 subscribeMmsHeap() {
    return HLIB::SubscribeHeapId(kMmsHeapId, MmsHeapManager::instance());
}

} // namespace MMS
