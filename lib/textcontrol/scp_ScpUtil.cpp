/*
 * Holds the protocol's heap id in one atomic, written with release and read with acquire, and
 * forwards task-id queries to oswrap.
 */
#include "scp_ScpUtil.h"

#include "oswrap.h"

#include <atomic>

namespace SCP {

namespace {
std::atomic<HLIB::HeapId> s_heapId{0};
}  // namespace

HLIB::HeapId getScpHeapId() { return s_heapId.load(std::memory_order_acquire); }

void setScpHeapId(HLIB::HeapId id) { s_heapId.store(id, std::memory_order_release); }

uint32 ScpGetTaskId(unsigned short* id) { return oswrap_GetTskId(id); }

}  // namespace SCP
