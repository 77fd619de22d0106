/*
 * Walks the singleton collection's component list and clears each component's meter pool, or just
 * its peak codes. Null entries are skipped, a pool that fails does not stop the walk, and the
 * answer is HLIB_OK regardless.
 */
#include "kestrel_MeterFunc.h"

#include "kestrel_AudioComponent.h"
#include "kestrel_AudioComponentCollection.h"

namespace KESTREL {
namespace MeterFunc {

uint32 clearAllMeters() {
    for (AudioComponent* c : AudioComponentCollection::singleton().componentList()) {
        if (c != nullptr) {
            (void)c->meterPool.clearAllData();
        }
    }
    return HLIB_OK;
}

uint32 resetAllPeakHoldMeters() {
    for (AudioComponent* c : AudioComponentCollection::singleton().componentList()) {
        if (c != nullptr) {
            (void)c->meterPool.resetPeakHold();
        }
    }
    return HLIB_OK;
}

} // namespace MeterFunc
} // namespace KESTREL
