// The service task "HSDPSVC": sockets, sending, receiving, ageing and notifying.
#include "hsdp.h"
#include "hsdp_manage.h"

#include "oswrap.h"

#include <cstring>
#include <initializer_list>

namespace HSDP {

namespace {

// Stored by hsdp_taskMain before setMyEvent is handed out. The event function receives only an
// event number, so this is where it finds the task to wake.
uint16 gl_hMyTskId = 0;

// Bounds the state changes of one send call. A datagram that the socket takes at once costs three
// steps (idle, to send, completed), so one call gets through at most 33 of them before it returns
// with more set.
const unsigned kTxStepsPerCall = 100;

// The readings are only compared by unsigned subtraction, which stays right when the count wraps:
// 5 - 0xFFFFFFFB gives 10 elapsed milliseconds.
uint32 nowMs() {
    uint32 ms = 0;
    (void)oswrap_Get1msCount(&ms);
    return ms;
}

netc_endpoint unspecifiedEndpoint() {
    netc_endpoint e;
    std::memset(&e, 0, sizeof e);
    return e;
}

// Translates event numbers into task flags: 0 asks for notification, 1 for set-up, 2 for the
// socket pass, and 3 or above sets kEvWake. The socket callback passes 2, so it ends up as
// kEvSocket.
uint32 setMyEvent(uint32 event) {
    static const uint32 kBits[3] = {kEvNotify, kEvSetup, kEvSocket};
    (void)oswrap_VsetTfl(gl_hMyTskId, event < 3 ? kBits[event] : kEvWake);
    return HLIB_OK;
}

} // namespace

// Keeps only the pointer to the pair array, so the array must live as long as the set does. A null
// pairs pointer is also how vsockCallback sees that the set cannot take events.
void HsdpCallbackDataSet::initialize(HsdpSemFunc lockFunc, HsdpSemFunc unlockFunc, uint16 sem,
                                     HsdpEventFunc event, HsdpCallbackPair* pairArray, unsigned pairCount) {
    lockFn = lockFunc;
    unlockFn = unlockFunc;
    semId = sem;
    eventFn = event;
    pairs = pairArray;
    count = pairCount;
}

// Does nothing with semaphore id 0 or without a function, so the set also works when it was
// initialised without locking. unlock has the matching test and the two stay balanced.
void HsdpCallbackDataSet::lock() const {
    if (semId != 0 && lockFn != nullptr) {
        (void)lockFn(semId);
    }
}

void HsdpCallbackDataSet::unlock() const {
    if (semId != 0 && unlockFn != nullptr) {
        (void)unlockFn(semId);
    }
}

// Returns true for an event the task should be woken for. Receives are counted, because several
// may come in before the task looks; a send keeps only its latest result, because the send state
// machine has one datagram under way at a time.
bool T_HSDP_VSOCK_CALLBACK_DATA::callback(const netc_sock_cb_prm& event) {
    if (event.kind == VSOCK_CB_UDP_SEND) {
        flags |= 2u;
        sentResult = event.value;
        return true;
    }
    if (event.kind == VSOCK_CB_UDP_RECV) {
        flags |= 1u;
        if (event.value >= 0) { // a receive error is not a datagram
            ++received;
        }
        return true;
    }
    return false;
}

void HsdpCallbackPair::initialize(HsdpCallbackDataSet* owner) {
    set = owner;
    work.sock = -1;
    work.clearEvents();
    live.sock = -1;
    live.clearEvents();
}

// Hands the gathered events over exactly once: work takes everything, socket number included, and
// live starts again from zero. Events that arrive later wait for the next copy. It has to run
// under the set's lock, as in copyWorks, or an event between the two lines would be lost.
void HsdpCallbackPair::copy() {
    work = live;
    live.clearEvents();
}

// Both halves change together and lose their events, so nothing recorded for the previous socket
// is counted for the new one.
void HsdpCallbackPair::setSockId(int32 sock) {
    work.sock = sock;
    work.clearEvents();
    live.sock = sock;
    live.clearEvents();
}

void HsdpCallbackDataSet::copyWorks() {
    lock();
    for (unsigned i = 0; i < count; ++i) {
        pairs[i].copy();
    }
    unlock();
}

// Records the event in the first pair that owns the socket and wakes the task only when the event
// was of a recorded kind. Events of an unknown socket are dropped. The wake-up happens with the
// lock held, so the event function should do no more than set a flag.
void HsdpCallbackDataSet::callback(int32 sock, const netc_sock_cb_prm& event) {
    lock();
    for (unsigned i = 0; i < count; ++i) {
        if (pairs[i].checkId(sock)) {
            if (pairs[i].callback(event) && eventFn != nullptr) {
                (void)eventFn(2);
            }
            break;
        }
    }
    unlock();
}

// The index is not checked; it must be below count.
void HsdpCallbackDataSet::setSockId(unsigned index, int32 sock) {
    lock();
    pairs[index].setSockId(sock);
    unlock();
}

void vsockCallback(int32 sock, netc_sock_cb_prm* event) {
    if (event != nullptr && gl_manage.callbackSet.pairs != nullptr) {
        gl_manage.funcSocketCallback(sock, *event);
    }
}

// Reads at most one announced datagram: with waiting at 3, a call leaves 2 and sets more. The host
// record is zeroed up front and runReceive takes a nameLength of 0 as nothing to handle, so an
// oversized datagram or our own echo returns HLIB_OK. Only a real receive failure returns
// HSDP_E_SOCKET, which makes doReceive give up the socket.
uint32 T_HSDP_LINE_RX_INFO::action(int sock, const netc_addr& local, netc_endpoint& from,
                                   unsigned char& flags, _HSDP_HOST_INFO& host, unsigned char& more) {
    std::memset(&host, 0, sizeof host);
    more = 0;
    if (waiting == 0) {
        return HLIB_OK;
    }
    --waiting;
    netc_endpoint source = unspecifiedEndpoint();
    const uint32 got = vsock_wrappedSocketRecvUdp(sock, buffer, sizeof buffer, &source, -1);
    uint32 rc = HLIB_OK;
    if (got == VSOCK_E_NODATA) {
        waiting = 0; // fewer datagrams than announced: nothing is pending
    } else if (got == VSOCK_E_BOVR || (HLIB_SUCCEEDED(got) && got > kPacketMax)) {
        // Longer than any discovery packet: dropped; the socket and its group membership stay.
        from = unspecifiedEndpoint();
    } else if (HLIB_FAILED(got)) {
        from = unspecifiedEndpoint();
        rc = HSDP_E_SOCKET;
    } else if (addrEqual(source.addr, local)) {
        from = unspecifiedEndpoint(); // our own datagram looped back
    } else {
        from = source;
        heldLength = got;
        if (parseDatagram(buffer, got, local, source.addr, host)) {
            flags = host.flags;
        }
        heldLength = 0;
    }
    more = waiting > 0 ? 1 : 0;
    return rc;
}

// Each dropped record must lose its busy mark here; otherwise requestSend would refuse it from
// then on. The records themselves belong to services and host entries, and only the pointers go.
void T_HSDP_LINE_TX_INFO::reset() {
    state = kIdle;
    result = 0;
    while (!queue.empty()) {
        queue.takeFirst()->busy = 0;
    }
}

// Runs the send state machine until the queue is empty, a send is still pending, or the steps run
// out. Only the last case sets more; a pending send is resumed by runSocketCallback, so asking for
// another call would just spin.
uint32 T_HSDP_LINE_TX_INFO::action(int sock, unsigned char& first, unsigned char& more) {
    first = 0;
    more = 0;
    for (unsigned step = 0; step < kTxStepsPerCall; ++step) {
        switch (state) {
        case kIdle:
            if (queue.empty()) {
                return HLIB_OK;
            }
            state = kToSend;
            break;
        case kToSend: {
            // The state moves to waiting before the send, so a VSOCK_E_WBLK return can leave at
            // once. The record stays at the head of the queue, still busy, until its completion is
            // handled.
            state = kWaiting;
            HsdpTxData* tx = queue[0];
            const uint32 rc = vsock_wrappedSocketSendUdp(sock, tx->data, tx->length, &tx->dest, -1);
            if (rc == VSOCK_E_WBLK) {
                return HLIB_OK;
            }
            // An immediate result takes the same completion path as one reported later by the
            // callback.
            result = static_cast<int32>(rc);
            state = kCompleted;
            break;
        }
        case kWaiting:
            return HLIB_OK;
        case kCompleted:
        default:
            // Leaves the record queued and the state unchanged. doSend answers the error with a
            // reset, which empties the queue and clears the busy marks.
            if (static_cast<uint32>(result) == VSOCK_E_PAR) {
                return HSDP_E_SOCKET;
            }
            // Done, or failed: a failed datagram is dropped and goes again with the next interval.
            if (HsdpTxData* tx = queue.takeFirst()) {
                tx->busy = 0;
            }
            state = kIdle;
            break;
        }
    }
    more = 1;
    return HLIB_OK;
}

// Ends in kNoSocket, which lets the next interval pass create a new socket; kFailed would block
// that. Everything queued or announced for the old socket is discarded. Services keep their
// started flag, so a network is reset through resetNetworkComm.
void HsdpComm::reset() {
    if (sock >= 0) {
        (void)vsock_wrappedSocketDeleteSock(sock);
    }
    sock = -1;
    if (pair != nullptr && pair->set != nullptr) {
        pair->set->setSockId(index, -1);
    }
    rxInfo.reset();
    txInfo.reset();
    sockState = kNoSocket;
}

// Finds the interface that carries the local address by asking interface 0, 1, 2 and so on. With
// the address on interface 2, two rounds find nothing and the third joins there. The loop ends
// only on a match or on a failed query.
uint32 HsdpComm::addMulticast(const netc_addr& group) {
    for (int32 ifNo = 0;; ++ifNo) {
        const uint32 n = vsock_wrappedSocketGetLocalAddr(ifNo, local.family, ifAddrs, kMaxIfAddrs);
        if (HLIB_FAILED(n)) {
            return HLIB_E_FAIL;
        }
        // The second bound keeps the index inside ifAddrs even if the reported count is larger
        // than the array.
        for (uint32 i = 0; i < n && i < kMaxIfAddrs; ++i) {
            if (addrEqual(ifAddrs[i].addr, local)) {
                return vsock_wrappedSocketAddMulticastAddr(ifNo, &group);
            }
        }
    }
}

// Busy is set only after the append worked, so a full queue leaves the record free for a later
// try. The mark also keeps a record from being queued twice.
uint32 HsdpComm::requestSend(HsdpTxData& tx) {
    if (tx.busy != 0 || !txInfo.queue.append(&tx)) {
        return HLIB_E_FAIL;
    }
    tx.busy = 1;
    return HLIB_OK;
}

// Busy is tested before the fields are written, because a queued record is still to be sent with
// its present contents. The data is kept by pointer and must stay valid until busy clears.
uint32 HsdpComm::requestSendWithSet(HsdpTxData& tx, const netc_endpoint& dest, const unsigned char* data,
                                    unsigned int length) {
    if (tx.busy != 0) {
        return HLIB_E_FAIL;
    }
    tx.dest = dest;
    tx.data = data;
    tx.length = length;
    return requestSend(tx);
}

// Works on the copied half of the pair and ignores it when it belongs to another socket. New
// datagrams add to those still unread: 2 left and 3 new make 5. rx and tx are only set, never
// cleared, so the caller can collect over several sockets.
void HsdpComm::runSocketCallback(unsigned char& rx, unsigned char& tx) {
    if (sock < 0 || pair == nullptr || pair->work.sock != sock) {
        return;
    }
    if (pair->work.received > 0) {
        rxInfo.waiting += pair->work.received;
        rx = 1;
    }
    if ((pair->work.flags & 2u) != 0) {
        txInfo.state = T_HSDP_LINE_TX_INFO::kCompleted;
        txInfo.result = pair->work.sentResult;
        tx = 1;
    }
}

// Without clearing started, the services would not join their group on the new socket and would
// stay quiet until their interval ran out.
void T_HSDP_MANAGE::resetNetworkComm(HsdpNetwork& network) {
    if (network.comm != nullptr) {
        network.comm->reset();
    }
    // A new socket has no group membership and nobody has heard it yet.
    for (unsigned i = 0; i < network.services.size(); ++i) {
        network.services[i]->started = 0;
    }
}

// State 4 is a requested clear: sockets are closed, hosts return to the free list without
// observers being told, and state 2 opens the service for a new set-up. In another state the
// caller is asked for an interval pass, which is where sockets are created.
void T_HSDP_MANAGE::runSetup(unsigned char& interval) {
    interval = 0;
    // API calls on other threads write the state under the main lock: look at it under the same lock.
    if (HLIB_FAILED(mainLock())) {
        interval = state != 4 ? 1 : 0;
        return;
    }
    if (state != 4) {
        interval = 1;
        (void)mainUnlock();
        return;
    }
    for (unsigned i = 0; i < networksActive.size(); ++i) {
        resetNetworkComm(*networksActive[i]);
    }
    while (HsdpLocalHost* h = hostsActive.takeFirst()) {
        h->initialize();
        (void)hostsFree.append(h);
    }
    state = 2;
    (void)mainUnlock();
}

// Acts only in kNoSocket. A failed creation is therefore not tried again on each pass, but only
// after a reset.
void HsdpComm::doInterval(const netc_addr& address, uint16 port, unsigned char& rx) {
    if (sockState != kNoSocket) {
        return;
    }
    netc_sock_cfg cfg;
    std::memset(&cfg, 0, sizeof cfg);
    cfg.kind = VSOCK_KIND_UDP;
    cfg.port = port;
    cfg.addr = address;
    netc_sock_opt opt = {VSOCK_OPT_CALLBACK, vsockCallback};
    const uint32 s = vsock_wrappedSocketCreateSock(&cfg, &opt);
    if (HLIB_FAILED(s)) {
        sockState = kFailed;
        return;
    }
    // On success the return value is the socket number itself. The pair must learn it, or events
    // for this socket would match nothing.
    sock = static_cast<int32>(s);
    if (pair != nullptr && pair->set != nullptr) {
        pair->set->setSockId(index, sock);
    }
    local = address;
    sockState = kCreated;
    rx = 1;
}

uint32 HsdpComm::doReceive(netc_endpoint& from, unsigned char& flags, _HSDP_HOST_INFO& host,
                           unsigned char& more) {
    more = 0;
    if (sock < 0) {
        std::memset(&host, 0, sizeof host);
        return HSDP_E_SOCKET;
    }
    const uint32 rc = rxInfo.action(sock, local, from, flags, host, more);
    if (HLIB_FAILED(rc)) {
        reset();
    }
    return rc;
}

uint32 HsdpComm::doSend(unsigned char& more) {
    more = 0;
    if (sock < 0) {
        return HSDP_E_SOCKET;
    }
    unsigned char first = 0;
    const uint32 rc = txInfo.action(sock, first, more);
    if (HLIB_FAILED(rc)) {
        reset();
    }
    return rc;
}

void HsdpService::restartTimer() {
    (void)oswrap_svcStartOneshotTimerMs(&timer, interval);
}

// A listener needs no membership, because a responder sends its answer straight to the endpoint
// the request came from.
uint32 HsdpService::getMulticastAddr(netc_addr*& group) {
    if (role == HSDP_ROLE_LISTENER || multicast == 0) {
        return HLIB_E_FAIL;
    }
    group = &dest;
    return HLIB_OK;
}

void HsdpService::runCommActive(HsdpComm& comm, unsigned char& txAsk) {
    netc_addr* group = nullptr;
    if (getMulticastAddr(group) == HLIB_OK) {
        (void)comm.addMulticast(*group);
    }
    if (sends()) {
        if (comm.requestSend(tx) == HLIB_OK) {
            restartTimer();
            txAsk = 1;
        } else {
            // Still on its way from before: the next pass queues it.
            (void)oswrap_svcStartOneshotTimerMs(&timer, 0);
        }
    }
    // Set even when the join failed or nothing was queued, so there is one join attempt per
    // socket.
    started = 1;
}

// The timer restarts only after the packet was queued. If the record is busy or the queue is full,
// the expired timer stays expired and the next pass tries again.
void HsdpService::runInterval(HsdpComm& comm, unsigned char& txAsk) {
    if (sends() && tx.busy == 0 && oswrap_svcCheckOneshotTimerMs(&timer) == OSWRAP_TIMEUP &&
        comm.requestSend(tx) == HLIB_OK) {
        restartTimer();
        txAsk = 1;
    }
}

// Creates the socket first and serves the services in the same pass. Without a socket it stops
// early, so no service is marked as started before it could join or send.
void HsdpNetwork::runInterval(unsigned char& rx, unsigned char& tx, unsigned char&) {
    if (comm == nullptr) {
        return;
    }
    comm->doInterval(local, port, rx);
    if (comm->sockState != HsdpComm::kCreated) {
        return;
    }
    for (unsigned i = 0; i < services.size(); ++i) {
        HsdpService& s = *services[i];
        if (s.started == 0) {
            s.runCommActive(*comm, tx);
        } else {
            s.runInterval(*comm, tx);
        }
    }
}

// Networks and hosts are handled under two separate holds of the lock, so other threads may get in
// between. An aged host is only marked here; runNotify reports and removes it.
void T_HSDP_MANAGE::runInterval(unsigned char& rx, unsigned char& tx, unsigned char& notify) {
    if (HLIB_FAILED(mainLock())) {
        return;
    }
    for (unsigned i = 0; i < networksActive.size(); ++i) {
        networksActive[i]->runInterval(rx, tx, notify);
    }
    (void)mainUnlock();
    if (HLIB_FAILED(mainLock())) {
        return;
    }
    for (unsigned i = 0; i < hostsActive.size(); ++i) {
        if (hostsActive[i]->runTimeoutProcess()) {
            notify = 1;
        }
    }
    (void)mainUnlock();
}

// The copy has to come before the loop, which reads the copied halves. The main lock is taken
// before the set's lock, the same order as when a socket is created or reset.
void T_HSDP_MANAGE::runSocketCallback(unsigned char& rx, unsigned char& tx) {
    if (HLIB_FAILED(mainLock())) {
        return;
    }
    callbackSet.copyWorks();
    for (unsigned i = 0; i < commsActive.size(); ++i) {
        commsActive[i]->runSocketCallback(rx, tx);
    }
    (void)mainUnlock();
}

// Bit 0x80 decides which side sent the datagram: flags 0x01 come from a listener and need a
// responder or a both-role service, 0x81 the reverse. The name search may give two services, one
// for each side, and the first with a fitting role wins. Without one the host is not recorded at
// all.
void T_HSDP_MANAGE::handleDatagram(HsdpNetwork& network, unsigned char& tx, unsigned char& notify) {
    const bool fromListener = (rxFlags & kFlagResponder) == 0;
    HsdpService* first = nullptr;
    HsdpService* second = nullptr;
    (void)network.searchServiceByName(rxHost.name, rxHost.nameLength, first, second);
    HsdpService* handler = nullptr;
    for (HsdpService* s : {first, second}) {
        if (s == nullptr) {
            continue;
        }
        const bool qualifies = fromListener ? (s->role == HSDP_ROLE_RESPONDER || s->role == HSDP_ROLE_BOTH)
                                            : (s->role == HSDP_ROLE_LISTENER || s->role == HSDP_ROLE_BOTH);
        if (qualifies) {
            handler = s;
            break;
        }
    }
    if (handler == nullptr) {
        return;
    }
    HsdpLocalHost* entry = nullptr;
    for (unsigned i = 0; i < hostsActive.size(); ++i) {
        if (hostsActive[i]->compare(rxHost)) {
            entry = hostsActive[i];
            break;
        }
    }
    if (entry != nullptr) {
        (void)entry->updateHost(rxHost);
    } else {
        entry = hostsFree.takeFirst();
        if (entry == nullptr) {
            return; // table full: neither recorded nor answered
        }
        // The entry may still have an answer queued from its previous use; initialize leaves that
        // busy mark standing.
        entry->initialize();
        (void)entry->setHost(rxHost);
        (void)hostsActive.append(entry);
    }
    if (entry->changed != 0) {
        notify = 1;
    }
    // Only a pure responder answers directly; a both-role service is heard through its own
    // interval packets. While the entry's last answer is still queued, a further request from that
    // host gets no second one.
    if (fromListener && handler->role == HSDP_ROLE_RESPONDER && entry->tx.busy == 0 &&
        network.comm != nullptr) {
        netc_endpoint dest = rxFrom;
        if (network.comm->requestSendWithSet(entry->tx, dest, handler->packet, handler->packetLength) ==
            HLIB_OK) {
            tx = 1;
        }
    }
}

// Takes one datagram from each network per call, so a busy network cannot hold up another. rxFrom,
// rxFlags and rxHost are shared scratch members, valid only under the main lock and for the
// current network.
uint32 T_HSDP_MANAGE::runReceive(unsigned char& rx, unsigned char& tx, unsigned char& notify) {
    rx = 0;
    uint32 result = HLIB_OK;
    if (HLIB_FAILED(mainLock())) {
        return HSDP_E_KERNEL;
    }
    for (unsigned i = 0; i < networksActive.size(); ++i) {
        HsdpNetwork& network = *networksActive[i];
        HsdpComm* comm = network.comm;
        if (comm == nullptr || comm->sock < 0) {
            result = HSDP_E_SOCKET;
            continue;
        }
        unsigned char more = 0;
        const uint32 rc = comm->doReceive(rxFrom, rxFlags, rxHost, more);
        if (HLIB_FAILED(rc)) {
            // doReceive has already closed the socket; this call is needed for the services'
            // started flags.
            resetNetworkComm(network);
            result = rc;
        } else {
            if (rxHost.nameLength != 0) {
                handleDatagram(network, tx, notify);
            }
            if (more != 0) {
                rx = 1;
            }
        }
        rxFrom = unspecifiedEndpoint();
    }
    (void)mainUnlock();
    return result;
}

uint32 T_HSDP_MANAGE::runSend(unsigned char& tx) {
    tx = 0;
    uint32 result = HLIB_OK;
    if (HLIB_FAILED(mainLock())) {
        return HSDP_E_KERNEL;
    }
    for (unsigned i = 0; i < networksActive.size(); ++i) {
        HsdpNetwork& network = *networksActive[i];
        HsdpComm* comm = network.comm;
        if (comm == nullptr || comm->sock < 0) {
            result |= HSDP_E_SOCKET;
            continue;
        }
        unsigned char more = 0;
        const uint32 rc = comm->doSend(more);
        if (HLIB_FAILED(rc)) {
            resetNetworkComm(network);
            result |= rc;
        } else if (more != 0) {
            tx = 1;
        }
    }
    (void)mainUnlock();
    return result;
}

// Observers are told while the main lock is held. After a removal the index stays, because the
// list closes the gap: with A, B, C and A removed at 0, B is now at 0 and comes next.
void T_HSDP_MANAGE::runNotify() {
    if (HLIB_FAILED(mainLock())) {
        return;
    }
    for (unsigned i = 0; i < hostsActive.size();) {
        HsdpLocalHost* h = hostsActive[i];
        bool remove = false;
        h->callback(&observersActive, remove);
        if (remove) {
            (void)hostsActive.remove(h);
            h->initialize();
            (void)hostsFree.append(h);
            continue;
        }
        ++i;
    }
    (void)mainUnlock();
}

} // namespace HSDP

using namespace HSDP;

extern "C" uint32 hsdp_initialize(HsdpSemFunc wait, HsdpSemFunc signal, uint16 mainSem, uint16 vsockSem) {
    gl_manage.initialize(wait, signal, mainSem, vsockSem);
    return HLIB_OK;
}

extern "C" uint32 hsdp_finalize(void) {
    gl_manage.finalize();
    return HLIB_OK;
}

extern "C" uint32 hsdp_initializeForController(const _T_HSDP_LOCAL_SETUP* setup) {
    if (setup == nullptr) {
        return HSDP_E_PARAM;
    }
    uint16 self = 0;
    (void)oswrap_GetTskId(&self);
    return gl_manage.setup(*setup, self);
}

extern "C" uint32 hsdp_manageProcessSetup(uint8* interval) {
    if (interval == nullptr) {
        return HSDP_E_PARAM;
    }
    gl_manage.runSetup(*interval);
    return HLIB_OK;
}

extern "C" uint32 hsdp_manageProcessInterval(uint8* rx, uint8* tx, uint8* notify) {
    if (rx == nullptr || tx == nullptr || notify == nullptr) {
        return HSDP_E_PARAM;
    }
    gl_manage.runInterval(*rx, *tx, *notify);
    return HLIB_OK;
}

extern "C" uint32 hsdp_processSocketCallbackForController(uint8* rx, uint8* tx) {
    if (rx == nullptr || tx == nullptr) {
        return HSDP_E_PARAM;
    }
    gl_manage.runSocketCallback(*rx, *tx);
    return HLIB_OK;
}

extern "C" uint32 hsdp_manageProcessRx(uint8* rx, uint8* tx, uint8* notify) {
    if (rx == nullptr || tx == nullptr || notify == nullptr) {
        return HSDP_E_PARAM;
    }
    return gl_manage.runReceive(*rx, *tx, *notify);
}

extern "C" uint32 hsdp_manageProcessTx(uint8* rx, uint8* tx) {
    if (rx == nullptr || tx == nullptr) {
        return HSDP_E_PARAM;
    }
    return gl_manage.runSend(*tx);
}

extern "C" uint32 hsdp_notifyUpdateHostInfoForController(void) {
    gl_manage.runNotify();
    return HLIB_OK;
}

// The id is stored before set-up, since setMyEvent may be used from then on. The passes run in a
// fixed order, each raising rx, tx or notify for the later ones, so an answer queued while
// receiving goes out in the same turn. The loop ends when the wait is released.
extern "C" void hsdp_taskMain(void*) {
    uint16 self = 0;
    (void)oswrap_GetTskId(&self);
    gl_hMyTskId = self;
    const _T_HSDP_LOCAL_SETUP local = {setMyEvent, gl_manage.waitFn, gl_manage.signalFn, 0, 0};
    const bool ready = hsdp_initializeForController(&local) == HLIB_OK;
    uint32 lastInterval = nowMs();
    for (;;) {
        uint32 bits = 0;
        const uint32 rc = oswrap_VtwaiTfl(&bits, kEvAll, kIntervalPassMs);
        if (rc == OSWRAP_E_RLWAI) {
            break;
        }
        if (rc == OSWRAP_E_TMOUT) {
            bits |= kEvInterval;
        }
        // Ageing and announcements keep their pace even while datagrams keep waking the task.
        if (nowMs() - lastInterval >= kIntervalPassMs) {
            bits |= kEvInterval;
        }
        // After a failed set-up the task does no work but keeps waiting, so it can still be ended
        // by releasing its wait.
        if (!ready) {
            continue;
        }
        uint8 rx = 0, tx = 0, notify = 0, askInterval = 0;
        if ((bits & kEvSetup) != 0) {
            (void)hsdp_manageProcessSetup(&askInterval);
            if (askInterval != 0) {
                bits |= kEvInterval;
            }
        }
        if ((bits & kEvInterval) != 0) {
            lastInterval = nowMs();
            (void)hsdp_manageProcessInterval(&rx, &tx, &notify);
        }
        if ((bits & kEvSocket) != 0) {
            (void)hsdp_processSocketCallbackForController(&rx, &tx);
        }
        // Kept apart from rx and tx, which ask for work in this turn; these report what is left
        // after it.
        uint8 moreRx = 0, moreTx = 0;
        if ((bits & kEvReceive) != 0 || rx != 0) {
            (void)hsdp_manageProcessRx(&moreRx, &tx, &notify);
        }
        if ((bits & kEvSend) != 0 || tx != 0) {
            (void)hsdp_manageProcessTx(&rx, &moreTx);
        }
        if ((bits & kEvNotify) != 0 || notify != 0) {
            (void)hsdp_notifyUpdateHostInfoForController();
        }
        // Leftover work becomes the task's own flags instead of an inner loop, so set-up, ageing
        // and socket events get their turn between batches.
        if (moreRx != 0 || moreTx != 0) {
            (void)oswrap_WaiTsk(0);
            (void)oswrap_VsetTfl(self, (moreRx != 0 ? kEvReceive : 0u) | (moreTx != 0 ? kEvSend : 0u));
        }
    }
    (void)oswrap_ExtTsk();
}
