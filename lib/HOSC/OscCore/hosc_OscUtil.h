// Heap, task-id and clock helpers of the OSC server library, and the session-parameter copies.
#ifndef HOSC_OSCUTIL_H
#define HOSC_OSCUTIL_H

#include "hlib_HHeapManager.h"
#include "hlib_defs.h"
#include "scp_ScpSessionParam.h"

namespace HOSC {

// The heap of the library: session meter pools are allocated there. 0 until a server records one.
HLIB::HeapId getOscHeapId();
void setOscHeapId(HLIB::HeapId id);

// The OS task id of the calling task.
uint32 OscGetTaskId(uint16* id);
// Wall-clock milliseconds modulo 2^32.
uint32 OscGet1msCount(uint32* ms);
// now - start >= 1001 in unsigned arithmetic.
bool IsElapsed1000Ms(uint32 start, uint32 now);

// Both copy the notification address type when to is not null; 0.
uint32 toScpSessionParam(SCP::ScpSessionParam* to, const SCP::ScpSessionParam& from);
uint32 fromScpSessionParam(SCP::ScpSessionParam* to, const SCP::ScpSessionParam& from);

}  // namespace HOSC

#endif  // HOSC_OSCUTIL_H
