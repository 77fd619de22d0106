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

// True when the calling thread may run on one core only.
bool onOneCore();
// Wakes the polling task so that it rebuilds its wait set; between holdWakes and releaseWakes
// (around the table lock of an API call) the wake-up is written at the release.
void wakeTask();
void holdWakes();
void releaseWakes();
// Wakes the task; returns the number of its poll pass as it was just before the wake-up.
uint32 wakeTaskPass();
// False when the descriptor, freed before the call, is in no poll of the task that runs or is
// still to come: it was last taken into a poll that has ended.
bool mayBePolled(int32 desc);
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
// waits for the task's report; would it block, the task sends it once the socket is writable.
void udpSendAtOnce(int32 sock);
// The same for a sender-reporting socket, whose outcome is reported on the sending thread, in
// three steps, so that the system call, which also wakes the receiver, runs without the table
// lock: begin (under the lock) pins the descriptor and marks the send as the caller's; the call
// (no lock) sends and unpins; end (under the lock) reports, or leaves a send that would block to
// the task. A deletion in between reports the send itself, and end then does nothing.
struct UdpSendTicket {
    int fd;
    const uint8* data;
    uint32 length;
    netc_endpoint dest;
    uint8 source[4];
    uint32 serial;
    vsock_sock_rec* rec;
};
void udpSendBegin(int32 sock, UdpSendTicket& t);
uint32 udpSendCall(const UdpSendTicket& t);
void udpSendEnd(int32 sock, const UdpSendTicket& t, uint32 result);
// A stream send in three steps, as the datagram's: begin (under the lock) pins the descriptor and
// marks the send as the caller's; the call (no lock) sends and unpins; end (under the lock) takes
// the outcome as the send's first attempt and answers the API call. A sender-reporting socket's
// send written whole is reported there, on the sending thread (kind 2 with the total), without
// waking the task. A deletion in between reports the send itself, and end then answers
// VSOCK_E_WBLK and does nothing.
struct TcpSendTicket {
    int fd;
    const uint8* data;
    uint32 length;
    uint32 serial;
    vsock_sock_rec* rec;
};
void tcpSendBegin(int32 sock, TcpSendTicket& t);
uint32 tcpSendCall(const TcpSendTicket& t);
uint32 tcpSendEnd(int32 sock, const TcpSendTicket& t, uint32 result, int32 timeoutMs);
void listenRead(int32 sock);
void childRead(int32 sock);
void childWrite(int32 sock);
void connectRead(int32 sock);
void connectWrite(int32 sock);
void connectException(int32 sock);

// Module status (vsock_socketTsk.cpp).
bool isRunning();

// Sockets whose creating task takes their datagrams itself (vsock_socketTsk.cpp), under the lock.
// Makes a new UDP socket one when the calling thread is a task that can watch descriptors.
void watchByCreator(int32 sock);
// Streams whose creating task completes their receives itself (vsock_socketTsk.cpp), under the
// lock. Makes a new stream socket one when the calling thread is a task that can watch
// descriptors; armOwnerRead puts an armed receive's input into that task's watch once (false when
// it could not: the socket is then the polling task's from now on), dropOwnerRead takes the
// descriptor out before it is closed.
void watchStreamByCreator(int32 sock);
bool armOwnerRead(int32 sock);
void dropOwnerRead(int32 sock);
// Stops or resumes the watching of a socket's input (a full queue stops reading).
void unwatchInput(int32 sock);
void rewatchInput(int32 sock);

// Takes the oldest queued connection of a listener with the spare descriptor and closes it at
// once; false when there was none to take or no spare. Run by the task only.
bool dropQueuedConnection(int listenFd);

}  // namespace VSOCK

#endif  // VSOCK_INTERNAL_H
