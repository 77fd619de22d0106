// Shared state and helpers of the socket layer's source files.
#ifndef VSOCK_INTERNAL_H
#define VSOCK_INTERNAL_H

#include <vector>

#include "hlib_defs.h"
#include "vsock_sockManage.h"
#include "vsock_wrappedSocket.h"

namespace VSOCK {

// The tables (zero-initialised statics).
vsock_sock_manage& manage();
vsock_desc_entry& descEntry(int32 index);

// Record and descriptor bookkeeping (vsock_sockManage.cpp); callers hold the table lock.
void initRecordsOnce();
int32 allocDescriptor(int fd, const netc_addr* local, int32 owner);  // -1 when full
void freeDescriptor(int32 index);
int32 lowestFreeRecord();
int32 highestFreeRecord();
void resetRecord(vsock_sock_rec& rec);
// Checks a socket number for an API call: VSOCK_E_PAR when out of range, VSOCK_E_NOEXS when
// the record is not active; HLIB_OK otherwise.
uint32 checkSocket(int32 sock);
int recordFd(const vsock_sock_rec& rec);  // -1 when none

uint32 takeLock();
void releaseLock();

// Calls the socket's callback, or keeps the call for later while the calling thread holds
// reports (the task, between holdReports and deliverHeldReports).
void report(int32 sock, uint32 kind, int32 value);

// The task's reports are delivered after it has released the table lock: a callback wakes the
// socket's owner, whose first step is a call that takes the table lock, and would otherwise
// wait for the task that woke it. The report lock, taken before the table lock by the task and by
// a deletion, keeps a held report from reaching a socket that is being deleted or its successor.
struct HeldReport {
    netc_sock_cb callback;
    int32 sock;
    netc_sock_cb_prm prm;
};
void takeReportLock();
void releaseReportLock();
void holdReports(std::vector<HeldReport>& held);
void deliverHeldReports(std::vector<HeldReport>& held);

// Operation time-outs.
void startTimer(vsock_op_timer& t, int32 timeoutMs);
// A second call of a pending operation: VSOCK_E_TIMEOUT (and the caller returns the operation
// to idle) or VSOCK_E_WBLK.
uint32 repeatedCall(vsock_op_timer& t, bool sameTag, int32 timeoutMs);

// Wakes the polling task so that it rebuilds its wait set.
void wakeTask();
// Wakes the task; returns the number of its poll pass as it was just before the wake-up.
uint32 wakeTaskPass();
// Wakes the task and waits (bounded) until it is at the poll of a wait set built after the call,
// so after every change made before it; false when that did not happen in time.
bool awaitFreshPoll();
// Returns once the task has left the poll of that pass (at once when the number says it was in
// none), so that descriptors closed before the number was read no longer hold their sockets.
void awaitPollLeft(uint32 pass);

// Socket creation and deletion (vsock_sock_core.cpp), under the lock. Deletion leaves waking
// the task to its caller.
uint32 createSocket(const netc_sock_cfg* cfg, const netc_sock_opt* opt);
uint32 deleteSocket(int32 sock);

// Handlers run by the task (vsock_sock_core.cpp).
void udpRead(int32 sock);
void udpWrite(int32 sock);
// The caller's first attempt at a pending datagram, under the lock: sent or failed, the outcome
// waits for the task's report, or is reported at once when the socket allows it (true then);
// would it block, the task sends it once the socket is writable.
bool udpSendAtOnce(int32 sock);
void listenRead(int32 sock);
void childRead(int32 sock);
void childWrite(int32 sock);
void connectRead(int32 sock);
void connectWrite(int32 sock);
void connectException(int32 sock);

// Module status (vsock_socketTsk.cpp).
bool isRunning();

// Takes the oldest queued connection of a listener with the spare descriptor and closes it at
// once; false when there was none to take or no spare. Run by the task only.
bool dropQueuedConnection(int listenFd);

}  // namespace VSOCK

#endif  // VSOCK_INTERNAL_H
