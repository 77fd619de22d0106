// Heap 1, the heap every allocation of the parameter memory comes from; the program registers it.
#ifndef MMS_MMSHEAPMANAGER_H
#define MMS_MMSHEAPMANAGER_H

#include "hlib_HHeapManager.h"

namespace MMS {

inline constexpr HLIB::HeapId kMmsHeapId = 1;

// The process heap's behaviour under its own name.
class MmsHeapManager : public HLIB::GlobalHeapManagerBase {
public:
    const char* getName() const override;
    static MmsHeapManager& instance();
};

// Registers the one MmsHeapManager as heap 1; HLIB_E_HEAP_TAKEN when heap 1 already has a manager.
// The library itself never calls this: without a registration every allocation answers null.
[[nodiscard]] uint32 subscribeMmsHeap();

} // namespace MMS

#endif // MMS_MMSHEAPMANAGER_H
