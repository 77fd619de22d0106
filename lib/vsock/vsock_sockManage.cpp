// Socket records, descriptor entries and the table lock.
#include <mutex>
#include <string.h>
#include <vector>

#include "vsock_internal.h"

namespace {

// Holds the fixed tables of socket records and descriptor entries, the semaphore that guards them,
// and the routing of socket reports to their callbacks. The semaphore is created on first use, by
// whichever entry point needs it first. Records and descriptor entries are separate tables that
// refer to each other by index, with -1 for no partner. A report runs its callback at once, unless
// the thread has called holdReports; it then waits in that thread's list until deliverHeldReports.
vsock_sock_rec g_records[VSOCK_NUM_RECORDS];
vsock_desc_entry g_desc[VSOCK_NUM_DESCRIPTORS];
vsock_sock_manage g_manage;
std::atomic<uint16> g_lockId{0};
std::mutex g_createMutex;  // one creation of the table lock even when first users race
// Held by the task from before it takes the table lock until its reports are delivered, and by a
// deletion before the table lock: no report reaches a socket after its deletion has begun.
std::mutex g_reportMutex;
// Set on the task while it collects its reports under the table lock.
thread_local std::vector<VSOCK::HeldReport>* t_held = nullptr;

uint32 lockFn(uint16 lockNo, uint16 take) { return vsock_wrappedSocketLock(lockNo, take); }

uint32 ensureLock()
{
    // The first test spares later callers the mutex; the second catches a thread that waited on it
    // while another created the semaphore.
    if (g_lockId.load() != 0) return HLIB_OK;
    std::lock_guard<std::mutex> guard(g_createMutex);
    if (g_lockId.load() != 0) return HLIB_OK;
    T_OSW_CSEM c = {nullptr, 0, 1, "VSWSINT"};
    uint16 id = 0;
    if (HLIB_FAILED(oswrap_AcreSem(&id, &c))) return VSOCK_E_RES;
    // Stored only after creation succeeded, so a failure leaves 0 and the next caller tries again.
    g_lockId.store(id);
    return HLIB_OK;
}

void resetTimer(vsock_op_timer& t)
{
    t.on = 0;
    (void)oswrap_svcInitTimerMs(&t.timer);
}

}  // namespace

namespace VSOCK {

vsock_sock_manage& manage() { return g_manage; }
vsock_desc_entry& descEntry(int32 index) { return g_desc[index]; }

// Needs the table lock once sockets are in use: the record counts as free from the first store,
// before the rest is cleared. send.pins and serial are left alone; a late udpSendEnd or tcpSendEnd
// compares the serial to notice that its socket is gone.
void resetRecord(vsock_sock_rec& rec)
{
    rec.state.store(VSOCK_REC_FREE);
    memset(&rec.cfg, 0, sizeof(rec.cfg));
    memset(&rec.opt, 0, sizeof(rec.opt));
    rec.desc.store(-1);
    rec.user = 0;
    rec.type.store(VSOCK_TYPE_NONE);
    rec.send.state.store(VSOCK_SEND_IDLE);
    rec.send.data = nullptr;
    rec.send.length = rec.send.sent = 0;
    rec.send.tag = 0;
    resetTimer(rec.send.timer);
    rec.accept.state.store(VSOCK_ACCEPT_IDLE);
    memset(&rec.accept.peer, 0, sizeof(rec.accept.peer));
    rec.accept.acceptedDesc = -1;
    rec.accept.callerPeer = nullptr;
    rec.accept.tag = 0;
    rec.accept.children = 0;
    resetTimer(rec.accept.timer);
    memset(&rec.udp.dest, 0, sizeof(rec.udp.dest));
    rec.udp.recvState.store(0);
    rec.udp.ownerPoll.store(-1);
    // Cleared before largeRing is released, because the queue may still be using that ring.
    vsock_udpQueueClear(&rec.udp.queue);
    rec.udp.largeRing.reset();
    rec.recv.state.store(VSOCK_RECV_IDLE);
    rec.recv.ownerPoll.store(-1);
    rec.recv.inOwnerPoll = false;
    rec.recv.buffer = nullptr;
    rec.recv.length = 0;
    rec.recv.result = 0;
    rec.recv.tag = 0;
    resetTimer(rec.recv.timer);
    rec.conn.state.store(VSOCK_CONN_IDLE);
    rec.conn.result = 0;
    resetTimer(rec.conn.timer);
    rec.parent = -1;
}

void initRecordsOnce()
{
    static std::once_flag once;
    std::call_once(once, [] {
        for (vsock_sock_rec& r : g_records) resetRecord(r);
        for (vsock_desc_entry& d : g_desc) {
            d.inUse.store(0);
            // Zero-filled static storage would name descriptor 0, which is a valid one.
            d.fd.store(-1);
            d.owner.store(nullptr);
            d.ownerRec.store(-1);
            d.polledPass.store(0);
            memset(&d.local, 0, sizeof(d.local));
        }
    });
}

// Takes the first unused entry, or returns -1 when the table is full; fd then stays open and the
// caller must close it. listenRead passes owner -1 and fills in the owner once it has a record for
// the child.
int32 allocDescriptor(int fd, const netc_addr* local, int32 owner)
{
    for (int32 i = 0; i < VSOCK_NUM_DESCRIPTORS; ++i) {
        vsock_desc_entry& d = g_desc[i];
        if (d.inUse.load() != 0) continue;
        if (local != nullptr)
            d.local = *local;
        else
            memset(&d.local, 0, sizeof(d.local));
        d.fd.store(fd);
        d.ownerRec.store(owner);
        d.owner.store(owner >= 0 ? &g_manage : nullptr);
        // Set last, so the polling task, which reads without the lock, finds the other fields
        // filled once it sees the entry in use.
        d.inUse.store(1);
        return i;
    }
    return -1;
}

// Does not close the system descriptor; deleteSocket does that first. An index of -1 is ignored.
void freeDescriptor(int32 index)
{
    if (index < 0 || index >= VSOCK_NUM_DESCRIPTORS) return;
    vsock_desc_entry& d = g_desc[index];
    d.inUse.store(0);
    d.owner.store(nullptr);
    d.ownerRec.store(-1);
    d.fd.store(-1);
}

int32 lowestFreeRecord()
{
    for (int32 i = 0; i < VSOCK_NUM_RECORDS; ++i)
        if (g_records[i].state.load() == VSOCK_REC_FREE) return i;
    return -1;
}

// Accepted children are placed from the top of the table, while createSocket fills it from the
// bottom.
int32 highestFreeRecord()
{
    for (int32 i = VSOCK_NUM_RECORDS - 1; i >= 0; --i)
        if (g_records[i].state.load() == VSOCK_REC_FREE) return i;
    return -1;
}

uint32 checkSocket(int32 sock)
{
    if (sock < 0 || sock >= VSOCK_NUM_RECORDS) return VSOCK_E_PAR;
    // A reserved record, still being set up, is refused like a free one.
    if (g_records[sock].state.load() != VSOCK_REC_ACTIVE) return VSOCK_E_NOEXS;
    return HLIB_OK;
}

int recordFd(const vsock_sock_rec& rec)
{
    int32 d = rec.desc.load();
    if (d < 0 || d >= VSOCK_NUM_DESCRIPTORS) return -1;
    return g_desc[d].fd.load();
}

uint32 takeLock()
{
    uint32 r = ensureLock();
    if (HLIB_FAILED(r)) return r;
    (void)oswrap_WaiSem(g_lockId.load());
    return HLIB_OK;
}

void releaseLock() { (void)oswrap_SigSem(g_lockId.load()); }

void report(int32 sock, uint32 kind, int32 value)
{
    vsock_sock_rec& rec = g_records[sock];
    netc_sock_cb_prm prm = {kind, value};
    if (rec.opt.callback == nullptr) return;
    if (t_held != nullptr) {
        // The callback is copied, so the report survives the resetRecord that ends a deletion.
        t_held->push_back({rec.opt.callback, sock, prm});
        return;
    }
    rec.opt.callback(sock, &prm);
}

void takeReportLock() { g_reportMutex.lock(); }
void releaseReportLock() { g_reportMutex.unlock(); }

void holdReports(std::vector<HeldReport>& held)
{
    held.clear();
    t_held = &held;
}

void deliverHeldReports(std::vector<HeldReport>& held)
{
    // Ended before the loop: a callback that causes another report would otherwise append to the
    // list being walked.
    t_held = nullptr;
    for (HeldReport& h : held) h.callback(h.sock, &h.prm);
    held.clear();
}

void startTimer(vsock_op_timer& t, int32 timeoutMs)
{
    if (timeoutMs > 0) {
        t.on = 1;
        (void)oswrap_svcStartOneshotTimerMs(&t.timer, (uint32)timeoutMs);
    } else {
        resetTimer(t);
    }
}

uint32 repeatedCall(vsock_op_timer& t, bool sameTag, int32 timeoutMs)
{
    if (!sameTag) return VSOCK_E_WBLK;
    // A running timer decides alone: started with 500, it still runs its 500 ms if the repeated
    // call passes 0. With no timer, 0 times out at once and -1 keeps returning VSOCK_E_WBLK.
    bool expired = t.on ? oswrap_svcCheckOneshotTimerMs(&t.timer) == OSWRAP_TIMEUP : timeoutMs == 0;
    if (!expired) return VSOCK_E_WBLK;
    resetTimer(t);
    return VSOCK_E_TIMEOUT;
}

}  // namespace VSOCK

HLIB_EXTERN_C uint32 vsock_wrappedSocketLock(uint16 lockNo, uint16 take)
{
    if (lockNo != 0) return VSOCK_E_PAR;
    if (take) return VSOCK::takeLock();
    uint32 r = ensureLock();
    if (HLIB_FAILED(r)) return r;
    VSOCK::releaseLock();
    return HLIB_OK;
}

HLIB_EXTERN_C uint32 vsock_wrappedSocketGetSocketManage(vsock_sock_manage** out)
{
    if (out == nullptr) return VSOCK_E_PAR;
    uint32 r = ensureLock();
    if (HLIB_FAILED(r)) return r;
    if (g_manage.initialised.load() == 0) {
        // ensureLock has already let go of this mutex, which is not recursive.
        std::lock_guard<std::mutex> guard(g_createMutex);
        if (g_manage.initialised.load() == 0) {
            g_manage.count = VSOCK_NUM_RECORDS;
            g_manage.records = g_records;
            g_manage.lock = lockFn;
            // Filled by position, so the order must match vsock_sock_funcs; swapped handlers of
            // the same signature would still compile.
            g_manage.funcs = {
                [](int32 sock) -> vsock_sock_rec* {
                    return sock >= 0 && sock < VSOCK_NUM_RECORDS ? &g_records[sock] : nullptr;
                },
                vsock_wrappedSocketDeleteSock,
                VSOCK::udpRead,
                VSOCK::udpWrite,
                VSOCK::listenRead,
                VSOCK::childRead,
                VSOCK::childWrite,
                VSOCK::connectRead,
                VSOCK::connectWrite,
                VSOCK::connectException,
            };
            // Stored last: a caller that reads 1 without the mutex gets a completely filled
            // handle.
            g_manage.initialised.store(1);
        }
    }
    *out = &g_manage;
    return HLIB_OK;
}
