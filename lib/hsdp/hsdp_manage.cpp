/*
 * Keeps fixed tables of services, networks, socket holders, hosts and observers, and hands entries
 * out through free and active lists that point into those tables. initialize() fills the free
 * lists; setup() then connects the event function and the socket callback records, so state goes
 * from 0 through 1 to 2. setConfigCore() puts a service under the network with its address and
 * port, and clearConfigCore() undoes this, giving back the network and its socket holder with the
 * last service. The Core methods, searches and host queries take no lock, so a caller that shares
 * the tables between tasks must hold the main lock.
 */
#include "hsdp_manage.h"

#include "hlib_cfg.h"
#include "oswrap.h"

#include <cstring>

namespace HSDP {

T_HSDP_MANAGE gl_manage;

namespace {

// Where the impossible states of the tables are reported.
const char kManageSource[] = "lib/hsdp/hsdp_manage";
const unsigned int kLineFreeNetworkWithComm = 3296;
const unsigned int kLineNetworkNotActive = 3376;

const uint32 kChangeTimeMin = 100;
const uint32 kChangeTimeMax = 0x10000000u;

} // namespace

// The free lists are not filled here but in initialize(), which setup() runs when it finds state
// 0.
T_HSDP_MANAGE::T_HSDP_MANAGE()
    : state(0), taskId(0), eventFn(nullptr), waitFn(nullptr), signalFn(nullptr), mainSem(0), vsockSem(0),
      oldApi(0), rxFrom{}, rxFlags(0), rxHost{} {
    for (unsigned i = 0; i < kMaxServices; ++i) {
        idMap[i] = -1;
    }
}

// Rebuilds all tables, so handles and pointers obtained earlier lose their meaning. If a holder
// still has a socket, finalize() has to run first: assigning a new HsdpComm merely overwrites sock
// with -1.
void T_HSDP_MANAGE::initialize(HsdpSemFunc wait, HsdpSemFunc signal, uint16 mainSemId, uint16 vsockSemId) {
    waitFn = wait;
    signalFn = signal;
    mainSem = mainSemId;
    vsockSem = vsockSemId;
    oldApi = 0;
    networksFree.clear();
    networksActive.clear();
    for (unsigned i = 0; i < kMaxNetworks; ++i) {
        networks[i] = HsdpNetwork();
        (void)networksFree.append(&networks[i]);
    }
    servicesFree.clear();
    for (unsigned i = 0; i < kMaxServices; ++i) {
        services[i].clearConfig();
        services[i].tx.busy = 0;
        // The handle is the index in services, 0 to 4. It stays with the entry through clearing
        // and reuse, so the same number can later name another service.
        services[i].handle = static_cast<int32>(i);
        (void)servicesFree.append(&services[i]);
        idMap[i] = -1;
    }
    hostsFree.clear();
    hostsActive.clear();
    for (unsigned i = 0; i < kMaxHosts; ++i) {
        // HsdpLocalHost::initialize() carries busy over, so the mark has to be cleared before that
        // call.
        hosts[i].tx.busy = 0;
        hosts[i].initialize();
        (void)hostsFree.append(&hosts[i]);
    }
    commsFree.clear();
    commsActive.clear();
    for (unsigned i = 0; i < kMaxNetworks; ++i) {
        comms[i] = HsdpComm();
        comms[i].index = static_cast<uint16>(i);
        pairs[i].initialize(nullptr);
        (void)commsFree.append(&comms[i]);
    }
    observersFree.clear();
    observersActive.clear();
    for (unsigned i = 0; i < kMaxObservers; ++i) {
        observers[i] = HsdpObserver{0, nullptr};
        (void)observersFree.append(&observers[i]);
    }
    state = 1;
}

// Leaves state, the semaphore ids and their functions alone, so mainLock() can still be used
// afterwards. The free lists end up empty, so no service can be configured until initialize() has
// run again.
void T_HSDP_MANAGE::finalize() {
    observersFree.clear();
    observersActive.clear();
    for (unsigned i = 0; i < kMaxObservers; ++i) {
        observers[i] = HsdpObserver{0, nullptr};
    }
    for (unsigned i = 0; i < kMaxNetworks; ++i) {
        comms[i].finalize();
        comms[i].pair = nullptr;
    }
    commsFree.clear();
    commsActive.clear();
    hostsFree.clear();
    hostsActive.clear();
    for (unsigned i = 0; i < kMaxServices; ++i) {
        services[i].handle = -1;
        services[i].started = 0;
    }
    servicesFree.clear();
    networksFree.clear();
    networksActive.clear();
    // The service task that raised events is gone.
    eventFn = nullptr;
}

// In state 1 the semaphores given to initialize() stay in use and those in local are ignored. If
// the lock fails, state remains 1, so a later call can try again without rebuilding the tables.
uint32 T_HSDP_MANAGE::setup(const _T_HSDP_LOCAL_SETUP& local, uint16 id) {
    if (state == 0) {
        initialize(local.wait, local.signal, local.mainSem, local.vsockSem);
    } else if (state != 1) {
        return HSDP_E_EXISTS;
    }
    const bool held = HLIB_SUCCEEDED(mainLock());
    // Under the main lock: an API call on another thread reads the event function to tell
    // whether the service task is ready.
    taskId = id;
    eventFn = local.event;
    if (!held) {
        return HSDP_E_KERNEL;
    }
    // Socket events get their own semaphore, vsockSem, with the same wait and signal functions, so
    // recording one does not need the main lock.
    callbackSet.initialize(waitFn, signalFn, vsockSem, eventFn, pairs, kMaxNetworks);
    for (unsigned i = 0; i < kMaxNetworks; ++i) {
        pairs[i].set = &callbackSet;
        comms[i].pair = &pairs[i];
    }
    state = 2;
    (void)mainUnlock();
    return HLIB_OK;
}

// Returns 4 without waiting when there is no semaphore or wait function; a failed wait becomes
// HSDP_E_KERNEL whatever code the function gave.
uint32 T_HSDP_MANAGE::mainLock() {
    if (mainSem == 0 || waitFn == nullptr) {
        return 4;
    }
    return HLIB_FAILED(waitFn(mainSem)) ? HSDP_E_KERNEL : HLIB_OK;
}

uint32 T_HSDP_MANAGE::mainUnlock() {
    if (mainSem == 0 || signalFn == nullptr) {
        return 4;
    }
    return HLIB_FAILED(signalFn(mainSem)) ? HSDP_E_KERNEL : HLIB_OK;
}

// Searches active networks only, so the handle of a cleared service is not found although its
// entry keeps the number. The owner is written only on a match.
HsdpService* T_HSDP_MANAGE::findService(int handle, HsdpNetwork** owner) const {
    for (unsigned i = 0; i < networksActive.size(); ++i) {
        HsdpService* s = nullptr;
        if (networksActive[i]->searchServiceById(handle, s) == HLIB_OK) {
            if (owner != nullptr) {
                *owner = networksActive[i];
            }
            return s;
        }
    }
    return nullptr;
}

// Reports up to two matches, because a listener and a responder in one network may share a name.
// Length 0 fails at once, so unnamed services never clash.
uint32 HsdpNetwork::searchServiceByName(const unsigned char* name, unsigned char length, HsdpService*& first,
                                        HsdpService*& second) const {
    first = nullptr;
    second = nullptr;
    if (length == 0) {
        return HLIB_E_FAIL;
    }
    for (unsigned i = 0; i < services.size(); ++i) {
        if (services[i]->sameName(name, length)) {
            if (first == nullptr) {
                first = services[i];
            } else {
                second = services[i];
                break;
            }
        }
    }
    return first != nullptr ? HLIB_OK : HLIB_E_FAIL;
}

uint32 HsdpNetwork::searchServiceById(int id, HsdpService*& service) const {
    for (unsigned i = 0; i < services.size(); ++i) {
        if (services[i]->handle == id) {
            service = services[i];
            return HLIB_OK;
        }
    }
    service = nullptr;
    return HSDP_E_PARAM;
}

// Finds or opens the network before it checks the name and takes a service. The handle stays -1
// when the call stops before a service is taken.
uint32 T_HSDP_MANAGE::setConfigCore(int& handle, const _T_HSDP_NETWORK_SETUP_PROPERTY& setup) {
    handle = -1;
    if (setup.dataLength > HSDP_DATA_MAX || addrUnspecified(setup.localAddr) ||
        (setup.nameLength != 0 && setup.name == nullptr) ||
        (setup.dataLength != 0 && setup.data == nullptr)) {
        return HSDP_E_PARAM;
    }
    HsdpNetwork* network = nullptr;
    for (unsigned i = 0; i < networksActive.size(); ++i) {
        if (networksActive[i]->same(setup.localAddr, setup.port)) {
            network = networksActive[i];
            break;
        }
    }
    if (network == nullptr) {
        // A new network needs both a table entry and a socket holder. With kMaxNetworks at 2, a
        // third distinct pair of address and port is refused while two are active.
        if (networksFree.empty() || (commsFree.empty() && networksFree[0]->comm == nullptr)) {
            return HSDP_E_NO_ENTRY;
        }
        network = networksFree.takeFirst();
        if (network->comm != nullptr) {
            (void)hlib_cfg_dbgbrk(kManageSource, kLineFreeNetworkWithComm);
        } else {
            network->comm = commsFree.takeFirst();
            (void)commsActive.append(network->comm);
        }
        network->local = setup.localAddr;
        network->port = setup.port;
        network->services.clear();
        (void)networksActive.append(network);
    }
    // Any value other than BOTH or LISTENER is stored as RESPONDER.
    const uint8 role =
        (setup.role == HSDP_ROLE_BOTH || setup.role == HSDP_ROLE_LISTENER) ? setup.role : HSDP_ROLE_RESPONDER;
    if (setup.nameLength != 0) {
        HsdpService* first = nullptr;
        HsdpService* second = nullptr;
        (void)network->searchServiceByName(setup.name, setup.nameLength, first, second);
        // Refuses a name that is held twice already, or whose single holder has the same role or
        // is BOTH. With one listener stored, a responder of that name passes, while a second
        // listener gets HSDP_E_EXISTS.
        if (second != nullptr ||
            (first != nullptr && (first->role == role || first->role == HSDP_ROLE_BOTH))) {
            return HSDP_E_EXISTS;
        }
    }
    if (role != HSDP_ROLE_RESPONDER && setup.interval == 0) {
        return HSDP_E_PARAM;
    }
    if (servicesFree.empty()) {
        return HSDP_E_NO_ENTRY;
    }
    HsdpService* service = servicesFree.takeFirst();
    (void)network->services.append(service);
    handle = service->handle;

    service->clearConfig();
    service->nameLength = setup.nameLength;
    if (setup.nameLength != 0) {
        std::memcpy(service->name, setup.name, setup.nameLength);
    }
    service->dataLength = setup.dataLength;
    if (setup.dataLength != 0) {
        std::memcpy(service->data, setup.data, setup.dataLength);
    }
    service->role = role;
    if (!addrUnspecified(setup.multicastAddr)) {
        service->multicast = 1;
        service->dest = setup.multicastAddr;
    } else {
        service->multicast = 0;
        service->dest = subnetBroadcast(setup.localAddr, setup.mask);
    }
    if (service->sends()) {
        service->interval = setup.interval;
    }
    return service->createData(setup.localAddr, setup.port, setup.mac);
}

// The service leaves its network and, where possible, the send queue before it joins the free
// list, where setConfigCore() may pick it up again. A network left without services gives back its
// holder, and its address and port are zeroed.
uint32 T_HSDP_MANAGE::clearConfigCore(int handle) {
    HsdpNetwork* network = nullptr;
    HsdpService* service = findService(handle, &network);
    if (service == nullptr) {
        return HSDP_E_PARAM;
    }
    (void)network->services.remove(service);
    HsdpComm* comm = network->comm;
    // A queued announcement that is not on the wire yet goes with the service.
    if (service->tx.busy != 0 && comm != nullptr) {
        // The queue head counts as in flight once the send state has left kIdle, and then it stays
        // queued with busy set. In state kWaiting, for example, the head stays, but a record in
        // second place is removed and its busy mark cleared.
        const bool inFlight = !comm->txInfo.queue.empty() && comm->txInfo.queue[0] == &service->tx &&
                              comm->txInfo.state != T_HSDP_LINE_TX_INFO::kIdle;
        if (!inFlight && comm->txInfo.queue.remove(&service->tx)) {
            service->tx.busy = 0;
        }
    }
    service->clearConfig();
    (void)servicesFree.append(service);
    if (network->services.empty()) {
        if (!networksActive.contains(network)) {
            (void)hlib_cfg_dbgbrk(kManageSource, kLineNetworkNotActive);
            return HLIB_E_FAIL;
        }
        if (comm != nullptr) {
            comm->reset();
            (void)commsActive.remove(comm);
            (void)commsFree.append(comm);
            network->comm = nullptr;
        }
        std::memset(&network->local, 0, sizeof network->local);
        network->port = 0;
        (void)networksActive.remove(network);
        (void)networksFree.append(network);
    }
    return HLIB_OK;
}

// Accepts only 0 and 1, although setStatus() takes values up to 15, and works only in state 5. A
// service that has no packet yet gives HLIB_OK with nothing changed.
uint32 T_HSDP_MANAGE::changeStatusCore(int handle, unsigned char status) {
    if (status > 1 || handle < 0) {
        return HSDP_E_PARAM;
    }
    if (state != 5) {
        return HSDP_E_NOT_INIT;
    }
    HsdpService* service = findService(handle);
    if (service == nullptr) {
        return HSDP_E_PARAM;
    }
    if (service->hasPacket()) {
        (void)service->setStatus(status);
    }
    return HLIB_OK;
}

// The interval must lie between 100 ms and 0x10000000 ms, about 3.1 days, and must not exceed the
// limit: a limitSec of 5 allows at most 5000 ms. The limit is used for this check alone and is not
// stored. For a service that does not send, the call succeeds without effect.
uint32 T_HSDP_MANAGE::changeTimeCore(int handle, unsigned int intervalMs, unsigned int limitSec) {
    if (intervalMs < kChangeTimeMin || intervalMs > kChangeTimeMax || limitSec * 1000u < intervalMs ||
        handle < 0) {
        return HSDP_E_PARAM;
    }
    if (state != 5) {
        return HSDP_E_NOT_INIT;
    }
    HsdpService* service = findService(handle);
    if (service == nullptr) {
        return HSDP_E_PARAM;
    }
    if (service->sends()) {
        // Only the stored period changes; the service's timer is not touched here.
        service->interval = intervalMs;
    }
    return HLIB_OK;
}

// Allows one subscription per task id. The callback runs inside this call, once for each valid
// host already known, because HsdpLocalHost::callback() reports only hosts with a pending change.
uint32 T_HSDP_MANAGE::subscribeTask(uint16 id, HSDP_CALLBACK callback) {
    for (unsigned i = 0; i < observersActive.size(); ++i) {
        if (observersActive[i]->taskId == id) {
            return HSDP_E_EXISTS;
        }
    }
    if (observersFree.empty()) {
        return HSDP_E_NO_ENTRY;
    }
    HsdpObserver* o = observersFree.takeFirst();
    o->taskId = id;
    o->callback = callback;
    (void)observersActive.append(o);
    for (unsigned i = 0; i < hostsActive.size(); ++i) {
        hostsActive[i]->initialCallback(callback);
    }
    return HLIB_OK;
}

uint32 T_HSDP_MANAGE::getNumOfActiveHost() const {
    uint32 n = 0;
    for (unsigned i = 0; i < hostsActive.size(); ++i) {
        n += hostsActive[i]->IsEnable() ? 1u : 0u;
    }
    return n;
}

// The index counts enabled hosts only, in list order, as getNumOfActiveHost() does. With three
// hosts of which the second is disabled, index 1 gives the third. The numbering shifts as hosts
// come and go, so count and lookups belong under one lock. On failure info is left untouched.
uint32 T_HSDP_MANAGE::getHostInfoByIndex(uint32 index, _HSDP_HOST_INFO& info) const {
    uint32 k = 0;
    for (unsigned i = 0; i < hostsActive.size(); ++i) {
        if (!hostsActive[i]->IsEnable()) {
            continue;
        }
        if (k == index) {
            info = hostsActive[i]->info;
            return HLIB_OK;
        }
        ++k;
    }
    return HSDP_E_PARAM;
}

} // namespace HSDP
