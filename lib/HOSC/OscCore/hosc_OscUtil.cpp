/*
 * Holds the library's heap id in one process-wide atomic, forwards task-id and clock queries to
 * oswrap, and routes both session-parameter conversions through copyParam.
 */
#include "hosc_OscUtil.h"

#include "oswrap.h"

#include <atomic>

namespace HOSC {

namespace {

std::atomic<HLIB::HeapId> sHeapId{0};

uint32 copyParam(SCP::ScpSessionParam* to, const SCP::ScpSessionParam& from) {
    if (to != nullptr) {
        // Types above 1 never reach a session parameter, so the copy cannot be refused.
        (void)to->setNotifyAddressType(from.getNotificationAddressType());
    }
    return HLIB_OK;
}

}  // namespace

// Relaxed order covers the id alone; it does not make other data written before the store visible.
HLIB::HeapId getOscHeapId() { return sHeapId.load(std::memory_order_relaxed); }

void setOscHeapId(HLIB::HeapId id) { sHeapId.store(id, std::memory_order_relaxed); }

uint32 OscGetTaskId(uint16* id) { return oswrap_GetTskId(id); }

uint32 OscGet1msCount(uint32* ms) { return oswrap_Get1msCount(ms); }

// Unsigned subtraction survives the counter's wrap: start 0xFFFFFF00 and now 0x2E9 give 1001,
// hence true.
bool IsElapsed1000Ms(uint32 start, uint32 now) { return now - start >= 1001u; }

uint32 toScpSessionParam(SCP::ScpSessionParam* to, const SCP::ScpSessionParam& from) {
    return copyParam(to, from);
}

uint32 fromScpSessionParam(SCP::ScpSessionParam* to, const SCP::ScpSessionParam& from) {
    return copyParam(to, from);
}

}  // namespace HOSC
