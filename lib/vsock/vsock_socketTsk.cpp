// The "VSOCK" polling task, its wake-up counter, and starting and stopping the layer.
#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <mutex>
#include <thread>

#include "vsock_internal.h"

namespace {

const uint32 kStopped = 0, kStarting = 1, kRunning = 2;
const int32 kReadyFailed = -1;

std::atomic<uint32> g_status{kStopped};  // written under "VSWSIF"
std::atomic<uint16> g_statusSem{0};
std::atomic<uint16> g_taskId{0};
std::atomic<int32> g_ready{0};
std::atomic<bool> g_terminate{false};
std::atomic<bool> g_terminateDone{false};
std::atomic<void (*)()> g_terminateCb{nullptr};
std::atomic<int> g_wake{-1};
std::atomic<vsock_state_cb> g_stateCb{nullptr};
// Held back for the moment the process runs out of descriptors (dropQueuedConnection).
std::atomic<int> g_spare{-1};
// Wake-ups asked for; the counter is written to only while the task blocks or is about to.
std::atomic<uint32> g_wakeSeq{0};
std::atomic<bool> g_blocking{false};
// Writers to the counter that may have read its descriptor; the end of the layer closes it only
// when none is left.
std::atomic<int> g_wakersIn{0};
// A caller's wake-ups made while it holds the table lock go out once it has released it: woken at
// once, the task would take the core from the caller only to wait for that lock.
thread_local int t_wakesHeld = 0;
thread_local bool t_wakeDue = false;
const int64 kBusyWindowNs = 50000;
const int64 kPreemptedNs = 20000;
// Longer than the scheduler's time slice: a task woken by the first datagram of a burst may wait
// that long for the core its sender holds, and taking the rest from it meanwhile costs both tasks
// a wake-up per pass instead of one per burst.
const int64 kLeftToTasksNs = 5000000;
// Wait sets begun, and the number of the one the task is waiting with (or about to).
std::atomic<uint32> g_setsBuilt{0};
std::atomic<uint32> g_setAtPoll{0};
// Odd while the task is inside poll, even otherwise.
std::atomic<uint32> g_pollPass{0};
std::mutex g_semCreate;

// The task's own: the wake-up counter, the epoll of sockets their creating tasks take datagrams
// from, and the sockets that wait for something.
pollfd g_waitSet[VSOCK_NUM_DESCRIPTORS + 2];

// Input of sockets whose creating task takes their datagrams itself whenever it waits on its
// flag. Each is in that task's epoll and in this one, both exclusive and the task's first: the
// kernel then wakes the task when it waits, and only otherwise this task, which polls this epoll.
std::atomic<int> g_directPoll{-1};
std::once_flag g_directPollMade;

uint64 directKey(int32 desc, int32 sock) { return ((uint64)(uint32)(desc + 1) << 32) | (uint32)sock; }

uint32 ensureStatusSem()
{
    if (g_statusSem.load() != 0) return HLIB_OK;
    std::lock_guard<std::mutex> guard(g_semCreate);
    if (g_statusSem.load() != 0) return HLIB_OK;
    T_OSW_CSEM c = {nullptr, 0, 1, "VSWSIF"};
    uint16 id = 0;
    if (HLIB_FAILED(oswrap_AcreSem(&id, &c))) return VSOCK_E_RES;
    g_statusSem.store(id);
    return HLIB_OK;
}

// Every layer call asks: one atomic load. The lock orders the writers (start and end of the
// layer); a reader racing with them sees the old or the new value either way.
uint32 readStatus() { return g_status.load(); }

void writeStatus(uint32 s)
{
    (void)oswrap_WaiSem(g_statusSem.load());
    g_status.store(s);
    (void)oswrap_SigSem(g_statusSem.load());
}

void setTerminateDone() { g_terminateDone.store(true); }

short waitEvents(const vsock_sock_rec& r)
{
    short ev = 0;
    uint32 send = r.send.state.load();
    bool sending = send == VSOCK_SEND_SENDING || send == VSOCK_SEND_REPORT;
    switch (r.type.load()) {
        case VSOCK_TYPE_UDP:
            if (r.udp.recvState.load() == VSOCK_UDP_RECV_ARMED && r.udp.ownerPoll.load() < 0) ev |= POLLIN;
            if (sending) ev |= POLLOUT;
            break;
        case VSOCK_TYPE_CONNECT: {
            uint32 c = r.conn.state.load();
            if (r.recv.state.load() == VSOCK_RECV_WAITING && r.recv.ownerPoll.load() < 0) ev |= POLLIN;
            if (c == VSOCK_CONN_CONNECTING || sending) ev |= POLLOUT;
            if (c == VSOCK_CONN_CONNECTING) ev |= POLLPRI;
            break;
        }
        case VSOCK_TYPE_LISTEN:
            if (r.accept.state.load() == VSOCK_ACCEPT_WAITING) ev |= POLLIN;
            break;
        case VSOCK_TYPE_CHILD:
            if (r.recv.state.load() == VSOCK_RECV_WAITING && r.recv.ownerPoll.load() < 0) ev |= POLLIN;
            if (sending) ev |= POLLOUT;
            break;
        default:
            break;
    }
    return ev;
}

// The reports of one pass over a record, reused from pass to pass: the task's, and those of a
// task that takes its sockets' datagrams itself.
std::vector<VSOCK::HeldReport> g_held;
thread_local std::vector<VSOCK::HeldReport> t_ownHeld;

void processRecord(int32 desc, int32 sock, short revents, std::vector<VSOCK::HeldReport>& held = g_held)
{
    VSOCK::takeReportLock();
    if (HLIB_FAILED(VSOCK::takeLock())) {
        VSOCK::releaseReportLock();
        return;
    }
    VSOCK::holdReports(held);
    vsock_sock_rec& r = VSOCK::manage().records[sock];
    // The record may have been deleted or replaced since the snapshot.
    if (r.state.load() == VSOCK_REC_ACTIVE && r.desc.load() == desc) {
        bool rd = revents & POLLIN, wr = revents & POLLOUT, ex = revents & POLLPRI;
        switch (r.type.load()) {
            case VSOCK_TYPE_UDP:
                if (rd) VSOCK::udpRead(sock);
                if (wr && r.state.load() == VSOCK_REC_ACTIVE) VSOCK::udpWrite(sock);
                break;
            case VSOCK_TYPE_CONNECT:
                if (rd) VSOCK::connectRead(sock);
                if (wr) VSOCK::connectWrite(sock);
                if (ex) VSOCK::connectException(sock);
                break;
            case VSOCK_TYPE_LISTEN:
                if (rd) VSOCK::listenRead(sock);
                break;
            case VSOCK_TYPE_CHILD:
                if (rd) VSOCK::childRead(sock);
                if (wr) VSOCK::childWrite(sock);
                break;
            default:
                break;
        }
    }
    VSOCK::releaseLock();
    VSOCK::deliverHeldReports(held);
    VSOCK::releaseReportLock();
}

// A socket's input is ready (its key from an epoll): the same pass over its record as the
// task's own. Run by the task, or by a watching task inside its flag wait.
void processDirect(uint64 key)
{
    processRecord((int32)(key >> 32) - 1, (int32)(uint32)key, POLLIN, t_ownHeld);
}

// Puts a socket's input into its creating task's epoll, then into the task's one (the order
// decides who the kernel wakes); false when either refused it (then in neither).
bool addInput(const vsock_sock_rec& r, int32 sock)
{
    const int own = r.udp.ownerPoll.load(), all = g_directPoll.load(), fd = VSOCK::recordFd(r);
    if (own < 0 || all < 0 || fd < 0) return false;
    epoll_event ev = {};
    ev.events = EPOLLIN | EPOLLEXCLUSIVE;
    ev.data.u64 = directKey(r.desc.load(), sock);
    if (epoll_ctl(own, EPOLL_CTL_ADD, fd, &ev) != 0) return false;
    if (epoll_ctl(all, EPOLL_CTL_ADD, fd, &ev) == 0) return true;
    (void)epoll_ctl(own, EPOLL_CTL_DEL, fd, nullptr);
    return false;
}

int64 nowNs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

void sockTskMain(void*)
{
    // A counter rather than a pipe: one read takes every wake-up written since the last, where a
    // pipe needs a second, empty read to know it is drained.
    const int wake = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (wake < 0) {
        g_ready.store(kReadyFailed);
        return;
    }
    g_wake.store(wake);
    g_ready.store(1);

    // Only the descriptors that wait for something, after the wake-up counter and the epoll.
    int32 descOf[VSOCK_NUM_DESCRIPTORS + 2], owners[VSOCK_NUM_DESCRIPTORS + 2];
    const int directPoll = g_directPoll.load();
    // On a single core nothing can answer while the task looks: the threads it has just woken
    // wait for that core, so the look only delays them.
    const int64 busyWindowNs = VSOCK::onOneCore() ? 0 : kBusyWindowNs;
    int64 busyUntil = 0, lastPass = 0;
    // When the epoll reports input its sockets' tasks did not wait for, the task leaves it to
    // them for a moment: each takes it at once when it next waits, without a wake-up. Only what
    // is still there after that is taken here.
    int64 directAt = 0;
    while (!g_terminate.load()) {
        const uint32 seq = g_wakeSeq.load();
        const uint32 set = g_setsBuilt.fetch_add(1) + 1;
        vsock_sock_manage& m = VSOCK::manage();
        // The number the poll pass of this set will have: only this task changes it.
        const uint32 atPoll = g_pollPass.load() + 1;
        nfds_t n = 0;
        g_waitSet[n++] = {wake, POLLIN, 0};
        g_waitSet[n++] = {directAt == 0 ? directPoll : -1, POLLIN, 0};
        for (int32 i = 0; i < VSOCK_NUM_DESCRIPTORS; ++i) {
            vsock_desc_entry& d = VSOCK::descEntry(i);
            if (d.inUse.load() == 0 || d.owner.load() == nullptr) continue;
            int32 o = d.ownerRec.load();
            if (o < 0 || o >= VSOCK_NUM_RECORDS) continue;
            const vsock_sock_rec& r = m.records[o];
            if (r.state.load() != VSOCK_REC_ACTIVE) continue;
            short ev = waitEvents(r);
            if (ev == 0) continue;
            // Marked before the second look at the entry, which a deleter frees before it reads
            // the mark: either this look sees the entry free, or the deleter sees the mark.
            d.polledPass.store(atPoll);
            if (d.inUse.load() == 0) continue;
            g_waitSet[n] = {d.fd.load(), ev, 0};
            descOf[n] = i;
            owners[n] = o;
            ++n;
        }
        // After activity the task looks again without sleeping for a short while: a reply or the
        // next request usually comes within it, and a sleep and wake-up cost more than the look.
        // It never yields in between, and a pass that started long after the last one (the core
        // went to other work) ends the while: on a machine with no idle core a sleeper whose
        // wake-up preempts is served sooner than a looker that waits for its next time slice.
        int timeout = 0;
        const int64 passAt = nowNs();
        if (passAt - lastPass > kPreemptedNs) busyUntil = 0;
        lastPass = passAt;
        if (passAt >= busyUntil) {
            g_blocking.store(true);
            if (g_wakeSeq.load() != seq) {
                // Woken while the set was being built: it may lack what the wake-up was for.
                g_blocking.store(false);
                continue;
            }
            timeout = -1;
            if (directAt != 0) timeout = passAt >= directAt ? 0 : (int)((directAt - passAt + 999999) / 1000000);
        }
        g_setAtPoll.store(set);
        g_pollPass.fetch_add(1);
        int ready = poll(g_waitSet, n, timeout);
        g_pollPass.fetch_add(1);
        g_blocking.store(false);
        if (ready < 0) continue;
        bool active = g_wakeSeq.load() != seq;
        if (g_waitSet[0].revents & POLLIN) {
            uint64_t count = 0;
            (void)!read(wake, &count, sizeof(count));
            active = true;
        }
        if (g_waitSet[1].revents & POLLIN) directAt = nowNs() + kLeftToTasksNs;
        if (directAt != 0 && nowNs() >= directAt) {
            directAt = 0;
            epoll_event ready[32];
            const int got = epoll_wait(directPoll, ready, 32, 0);
            for (int k = 0; k < got; ++k) processDirect(ready[k].data.u64);
        }
        for (nfds_t k = 2; k < n; ++k) {
            short ev = g_waitSet[k].revents & (POLLIN | POLLOUT | POLLPRI);
            if (ev == 0) continue;
            processRecord(descOf[k], owners[k], ev);
            active = true;
        }
        if (active) busyUntil = nowNs() + busyWindowNs;
        lastPass = nowNs();
    }
    void (*cb)() = g_terminateCb.load();
    if (cb != nullptr) cb();
}

}  // namespace

namespace VSOCK {

bool onOneCore()
{
    cpu_set_t set;
    CPU_ZERO(&set);
    return sched_getaffinity(0, sizeof(set), &set) == 0 && CPU_COUNT(&set) == 1;
}

void writeWake()
{
    g_wakersIn.fetch_add(1);
    int w = g_wake.load();
    if (w >= 0) {
        const uint64_t one = 1;
        ssize_t n;
        do {
            n = write(w, &one, sizeof(one));
        } while (n < 0 && errno == EINTR);
        // A counter at its limit already holds a wake-up; nothing is lost.
    }
    g_wakersIn.fetch_sub(1);
}

void wakeTask()
{
    // Sequentially consistent with the task's blocking flag and its second look at the count:
    // either the task sees this wake-up before it sleeps, or this call sees it sleeping.
    g_wakeSeq.fetch_add(1);
    if (!g_blocking.load()) return;
    if (t_wakesHeld > 0) {
        t_wakeDue = true;
        return;
    }
    writeWake();
}

void holdWakes() { ++t_wakesHeld; }

void releaseWakes()
{
    if (--t_wakesHeld > 0 || !t_wakeDue) return;
    t_wakeDue = false;
    // A task that has left its poll since builds its next set after the change that asked for
    // the wake-up.
    if (g_blocking.load()) writeWake();
}

bool isRunning() { return readStatus() == kRunning; }

void watchByCreator(int32 sock)
{
    vsock_sock_rec& r = manage().records[sock];
    int own = -1;
    if (g_directPoll.load() < 0 || HLIB_FAILED(oswrap_VwatchTfl(processDirect, &own))) return;
    r.udp.ownerPoll.store(own);
    if (!addInput(r, sock)) r.udp.ownerPoll.store(-1);
}

void watchStreamByCreator(int32 sock)
{
    vsock_sock_rec& r = manage().records[sock];
    int own = -1;
    if (HLIB_FAILED(oswrap_VwatchTfl(processDirect, &own))) return;
    r.recv.ownerPoll.store(own);
}

bool armOwnerRead(int32 sock)
{
    vsock_sock_rec& r = manage().records[sock];
    const int own = r.recv.ownerPoll.load(), fd = recordFd(r);
    if (own < 0) return false;
    // One-shot: the input of a socket with no receive armed must not wake its task again and again.
    epoll_event ev = {};
    ev.events = EPOLLIN | EPOLLONESHOT;
    ev.data.u64 = directKey(r.desc.load(), sock);
    if (fd >= 0 && epoll_ctl(own, r.recv.inOwnerPoll ? EPOLL_CTL_MOD : EPOLL_CTL_ADD, fd, &ev) == 0) {
        r.recv.inOwnerPoll = true;
        return true;
    }
    dropOwnerRead(sock);
    r.recv.ownerPoll.store(-1);
    return false;
}

void dropOwnerRead(int32 sock)
{
    vsock_sock_rec& r = manage().records[sock];
    const int own = r.recv.ownerPoll.load(), fd = recordFd(r);
    if (own < 0 || fd < 0 || !r.recv.inOwnerPoll) return;
    // Out before the close: a copy of the descriptor (a forked child's) would keep it there.
    (void)epoll_ctl(own, EPOLL_CTL_DEL, fd, nullptr);
    r.recv.inOwnerPoll = false;
}

void unwatchInput(int32 sock)
{
    const vsock_sock_rec& r = manage().records[sock];
    const int own = r.udp.ownerPoll.load(), fd = recordFd(r);
    if (own < 0 || fd < 0) return;
    (void)epoll_ctl(own, EPOLL_CTL_DEL, fd, nullptr);
    (void)epoll_ctl(g_directPoll.load(), EPOLL_CTL_DEL, fd, nullptr);
}

void rewatchInput(int32 sock)
{
    vsock_sock_rec& r = manage().records[sock];
    if (addInput(r, sock)) return;
    // Left to the polling task from now on.
    r.udp.ownerPoll.store(-1);
    wakeTask();
}

bool dropQueuedConnection(int listenFd)
{
    int spare = g_spare.exchange(-1);
    if (spare < 0) return false;
    close(spare);
    int c;
    do {
        c = accept4(listenFd, nullptr, nullptr, SOCK_CLOEXEC);
    } while (c < 0 && errno == EINTR);
    if (c >= 0) close(c);
    g_spare.store(open("/dev/null", O_RDONLY | O_CLOEXEC));
    return c >= 0;
}

uint32 wakeTaskPass()
{
    const uint32 pass = g_pollPass.load();
    wakeTask();
    return pass;
}

bool mayBePolled(int32 desc)
{
    if (desc < 0 || desc >= VSOCK_NUM_DESCRIPTORS) return false;
    const uint32 marked = descEntry(desc).polledPass.load();
    return (int32)(g_pollPass.load() - marked) <= 0;
}

bool awaitFreshPoll()
{
    const uint32 built = g_setsBuilt.load();
    if (HLIB_FAILED(takeLock())) return false;
    wakeTask();
    releaseLock();
    for (int ms = 0; ms < 5000; ++ms) {
        if ((int32)(g_setAtPoll.load() - built) > 0) return true;
        (void)oswrap_WaiTsk(1);
    }
    return false;
}

void awaitPollLeft(uint32 pass)
{
    // A descriptor inside a running poll keeps its socket, and with it its port, until poll
    // returns. Bounded, so that a task that never wakes cannot hold the caller for good.
    if ((pass & 1u) == 0) return;
    for (int spin = 0; spin < 1000 && g_pollPass.load() == pass; ++spin) std::this_thread::yield();
    for (int ms = 0; ms < 1000 && g_pollPass.load() == pass; ++ms) (void)oswrap_WaiTsk(1);
}

}  // namespace VSOCK

HLIB_EXTERN_C uint32 vsock_wrappedSocketInitModule(void)
{
    uint32 r = ensureStatusSem();
    if (HLIB_FAILED(r)) return r;
    if (readStatus() != kStopped) return HLIB_OK;
    vsock_sock_manage* m = nullptr;
    r = vsock_wrappedSocketGetSocketManage(&m);
    if (HLIB_FAILED(r)) return r;

    if (g_spare.load() < 0) g_spare.store(open("/dev/null", O_RDONLY | O_CLOEXEC));
    // Kept for the life of the process: sockets outlive a stop of the layer.
    std::call_once(g_directPollMade, [] { g_directPoll.store(epoll_create1(EPOLL_CLOEXEC)); });
    g_ready.store(0);
    g_terminate.store(false);
    g_terminateDone.store(false);
    T_OSW_CTSK t = {nullptr, 0, sockTskMain, 0, 0, 4096, nullptr, "VSOCK"};
    uint16 id = 0;
    if (HLIB_FAILED(oswrap_AcreTsk(&id, &t))) return VSOCK_E_RES;
    if (HLIB_FAILED(oswrap_StaTsk(id, nullptr))) {
        (void)oswrap_DelTsk(id);
        return VSOCK_E_RES;
    }
    g_taskId.store(id);
    writeStatus(kStarting);
    VSOCK::initRecordsOnce();
    while (g_ready.load() == 0) (void)oswrap_WaiTsk(10);
    if (g_ready.load() == kReadyFailed) {
        // The task has ended without its wake-up counter.
        (void)oswrap_DelTsk(id);
        g_taskId.store(0);
        writeStatus(kStopped);
        return VSOCK_E_RES;
    }
    writeStatus(kRunning);
    return HLIB_OK;
}

HLIB_EXTERN_C uint32 vsock_wrappedSocketEndModule(void)
{
    if (readStatus() != kRunning) return HLIB_OK;
    g_terminateCb.store(setTerminateDone);
    g_terminate.store(true);
    VSOCK::wakeTask();
    while (!g_terminateDone.load()) (void)oswrap_WaiTsk(10);
    // The task has left its loop; its wake-up counter is no longer needed. A waker that read the
    // descriptor before it was taken away is counted, so none can still be writing to the counter
    // or write to a descriptor that has taken its number.
    const bool locked = HLIB_SUCCEEDED(VSOCK::takeLock());
    const int wake = g_wake.exchange(-1);
    while (g_wakersIn.load() != 0) std::this_thread::yield();
    if (wake >= 0) close(wake);
    if (locked) VSOCK::releaseLock();
    (void)oswrap_DelTsk(g_taskId.exchange(0));
    int spare = g_spare.exchange(-1);
    if (spare >= 0) close(spare);
    writeStatus(kStopped);
    return HLIB_OK;
}

HLIB_EXTERN_C uint32 vsock_wrappedSocketSetStateCallback(vsock_state_cb cb)
{
    g_stateCb.store(cb);
    return HLIB_OK;
}
