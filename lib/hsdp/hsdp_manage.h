// The discovery manager: service, network, socket-holder, host and subscriber tables, and the passes
// of the service task.
#ifndef HSDP_MANAGE_H
#define HSDP_MANAGE_H

#include "hsdp.h"
#include "hsdp_protocol.h"

namespace HSDP {

const unsigned kMaxServices = 5;
const unsigned kMaxNetworks = 2;
const unsigned kMaxHosts = 32;
const unsigned kTxQueueSize = kMaxServices + kMaxHosts;
const unsigned kMaxIfAddrs = 10;

// Task event bits of the service task.
const uint32 kEvInterval = 0x80000000u;
const uint32 kEvSetup = 0x40000000u;
const uint32 kEvNotify = 0x20000000u;
const uint32 kEvWake = 0x10000000u;
const uint32 kEvSocket = 0x08000000u;
const uint32 kEvReceive = 0x04000000u;
const uint32 kEvSend = 0x02000000u;
const uint32 kEvAll = 0xFE000000u;
const uint32 kIntervalPassMs = 100;

typedef uint32 (*HsdpEventFunc)(uint32 event);
typedef uint32 (*HsdpSemFunc)(uint16 id);

// Controller setup record of the service task.
struct _T_HSDP_LOCAL_SETUP {
    HsdpEventFunc event;
    HsdpSemFunc wait;
    HsdpSemFunc signal;
    uint16 mainSem;
    uint16 vsockSem;
};

// What the socket callback reports for one socket.
struct T_HSDP_VSOCK_CALLBACK_DATA {
    int32 sock;
    uint32 flags; // bit 0 received, bit 1 sent
    int32 sentResult;
    uint32 received;
    void clearEvents() {
        flags = 0;
        sentResult = 0;
        received = 0;
    }
    // Applies one socket-layer event; true for the kinds that matter here (sent, received).
    bool callback(const netc_sock_cb_prm& event);
};

class HsdpCallbackDataSet;

// Work copy (service task) and live copy (socket callback) of one socket's events. The live copy is
// touched only under the socket-callback lock, which the caller holds.
struct HsdpCallbackPair {
    void initialize(HsdpCallbackDataSet* owner);
    T_HSDP_VSOCK_CALLBACK_DATA& getWork() { return work; }
    // Live events to the work copy; the live events are cleared, its socket id kept.
    void copy();
    bool checkId(int32 sock) const { return sock >= 0 && live.sock == sock; }
    void setSockId(int32 sock);
    bool callback(const netc_sock_cb_prm& event) { return live.callback(event); }

    HsdpCallbackDataSet* set;
    T_HSDP_VSOCK_CALLBACK_DATA work;
    T_HSDP_VSOCK_CALLBACK_DATA live;
};

class HsdpCallbackDataSet {
public:
    void initialize(HsdpSemFunc lockFn, HsdpSemFunc unlockFn, uint16 semId, HsdpEventFunc eventFn,
                    HsdpCallbackPair* pairs, unsigned count);
    void lock() const;
    void unlock() const;
    // Copies every live record to its work record and clears the live events.
    void copyWorks();
    // Applies one socket-layer event under the socket-callback lock; raises event 2 for kinds 4 and 5.
    void callback(int32 sock, const netc_sock_cb_prm& event);
    // Socket id of a pair, its events cleared (the live record under the lock).
    void setSockId(unsigned index, int32 sock);
    HsdpCallbackPair* getPair(unsigned index) const { return index < count ? &pairs[index] : nullptr; }
    T_HSDP_VSOCK_CALLBACK_DATA* getWork(unsigned index) const {
        return index < count ? &pairs[index].work : nullptr;
    }

    HsdpSemFunc lockFn = nullptr;
    HsdpSemFunc unlockFn = nullptr;
    uint16 semId = 0;
    HsdpEventFunc eventFn = nullptr;
    HsdpCallbackPair* pairs = nullptr;
    unsigned count = 0;
};

struct T_HSDP_LINE_RX_INFO {
    uint32 waiting; // datagrams announced and not yet read
    uint32 heldLength;
    // Room for the largest datagram the socket layer keeps, so that a longer one is taken out whole.
    uint8 buffer[VSOCK_UDP_BUF_SIZE];
    void reset() {
        waiting = 0;
        heldLength = 0;
    }
    // Reads one announced datagram and checks it; see hsdp_task.cpp.
    uint32 action(int sock, const netc_addr& local, netc_endpoint& from, unsigned char& flags,
                  _HSDP_HOST_INFO& host, unsigned char& more);
};

struct T_HSDP_LINE_TX_INFO {
    enum { kIdle = 0, kToSend = 1, kWaiting = 2, kCompleted = 3 };
    uint32 state;
    int32 result;
    HsdpList<HsdpTxData, kTxQueueSize> queue;
    void reset();
    uint32 action(int sock, unsigned char& first, unsigned char& more);
};

// A socket holder: one UDP socket of one network.
class HsdpComm {
public:
    enum { kNoSocket = 0, kCreated = 1, kFailed = 2 };
    void reset();
    void finalize() { reset(); }
    // One receive or send step on the socket; a failure resets the holder. HSDP_E_SOCKET without a socket.
    uint32 doReceive(netc_endpoint& from, unsigned char& flags, _HSDP_HOST_INFO& host, unsigned char& more);
    uint32 doSend(unsigned char& more);
    // Creates the socket when there is none; rx is set when a new socket may have datagrams waiting.
    void doInterval(const netc_addr& address, uint16 port, unsigned char& rx);
    uint32 addMulticast(const netc_addr& group);
    // HLIB_E_FAIL when the record is already busy or the queue is full.
    uint32 requestSend(HsdpTxData& tx);
    uint32 requestSendWithSet(HsdpTxData& tx, const netc_endpoint& dest, const unsigned char* data,
                              unsigned int length);
    void runSocketCallback(unsigned char& rx, unsigned char& tx);

    int32 sock = -1;
    HsdpCallbackPair* pair = nullptr;
    uint16 index = 0;
    netc_addr local{};
    netc_if_addr ifAddrs[kMaxIfAddrs]{};
    T_HSDP_LINE_RX_INFO rxInfo{};
    T_HSDP_LINE_TX_INFO txInfo{};
    uint32 sockState = kNoSocket;
};

class HsdpNetwork {
public:
    bool same(const netc_addr& addr, uint16 p) const { return addrEqual(local, addr) && port == p; }
    uint32 searchServiceByName(const unsigned char* name, unsigned char length, HsdpService*& first,
                               HsdpService*& second) const;
    uint32 searchServiceById(int id, HsdpService*& service) const;
    // The interval step of the network: its socket, then every service's first-time or periodic step.
    void runInterval(unsigned char& rx, unsigned char& tx, unsigned char& notify);

    netc_addr local{};
    uint16 port = 0;
    HsdpComm* comm = nullptr;
    HsdpList<HsdpService, kMaxServices> services;
};

class T_HSDP_MANAGE {
public:
    T_HSDP_MANAGE();

    void initialize(HsdpSemFunc wait, HsdpSemFunc signal, uint16 mainSem, uint16 vsockSem);
    void finalize();
    // The service task's controller setup: state 0 or 1 needed.
    uint32 setup(const _T_HSDP_LOCAL_SETUP& local, uint16 taskId);

    uint32 mainLock();
    uint32 mainUnlock();
    void raise(uint32 event) {
        if (eventFn != nullptr) {
            (void)eventFn(event);
        }
    }

    // Bodies of the C API without the main lock (hsdp_api.cpp).
    uint32 setConfig(int* handle, const _T_HSDP_NETWORK_SETUP_PROPERTY* setup);
    uint32 setConfigObsolete(const _T_HSDP_NETWORK_SETUP_PROPERTY* setups, uint16 count);
    uint32 clearConfig(int handle);
    uint32 clearConfigObsolete();
    uint32 changeTime(int handle, uint32 intervalMs, uint32 limitSec);
    uint32 changeTimeObsolete(uint16 index, uint32 intervalMs, uint32 limitSec);
    uint32 changeStatus(int handle, uint8 status);
    uint32 changeStatusObsolate(uint16 index, uint8 status);
    uint32 getStatus(int handle) const;
    uint32 getStatusObsolate(uint16 index) const;
    uint32 printHostList(HSDP_PRINT print) const;
    uint32 debugPrintStatus(HSDP_PRINT print) const;

    uint32 setConfigCore(int& handle, const _T_HSDP_NETWORK_SETUP_PROPERTY& setup);
    uint32 clearConfigCore(int handle);
    uint32 changeStatusCore(int handle, unsigned char status);
    uint32 changeTimeCore(int handle, unsigned int intervalMs, unsigned int limitSec);
    HsdpService* findService(int handle, HsdpNetwork** network = nullptr) const;
    uint32 subscribeTask(uint16 taskId, HSDP_CALLBACK callback);
    uint32 getNumOfHost() const { return hostsActive.size(); }
    uint32 getNumOfActiveHost() const;
    uint32 getHostInfoByIndex(uint32 index, _HSDP_HOST_INFO& info) const;

    // Passes of the service task; each takes the main lock itself.
    void runSetup(unsigned char& interval);
    void runInterval(unsigned char& rx, unsigned char& tx, unsigned char& notify);
    void runSocketCallback(unsigned char& rx, unsigned char& tx);
    uint32 runReceive(unsigned char& rx, unsigned char& tx, unsigned char& notify);
    uint32 runSend(unsigned char& tx);
    void runNotify();

    // The socket callback for this manager's sockets.
    void funcSocketCallback(int32 sock, const netc_sock_cb_prm& event) { callbackSet.callback(sock, event); }

    // Resets a network's socket holder; its services join their group and announce again.
    void resetNetworkComm(HsdpNetwork& network);

    uint8 state;
    uint16 taskId;
    HsdpEventFunc eventFn;
    HsdpSemFunc waitFn;
    HsdpSemFunc signalFn;
    uint16 mainSem;
    uint16 vsockSem;
    uint8 oldApi;
    netc_endpoint rxFrom;
    uint8 rxFlags;
    _HSDP_HOST_INFO rxHost;

    HsdpNetwork networks[kMaxNetworks];
    HsdpService services[kMaxServices];
    HsdpLocalHost hosts[kMaxHosts];
    HsdpObserver observers[kMaxObservers];
    HsdpComm comms[kMaxNetworks];
    HsdpCallbackPair pairs[kMaxNetworks];
    int32 idMap[kMaxServices];

    HsdpList<HsdpNetwork, kMaxNetworks> networksFree, networksActive;
    HsdpList<HsdpService, kMaxServices> servicesFree;
    HsdpList<HsdpLocalHost, kMaxHosts> hostsFree, hostsActive;
    HsdpList<HsdpObserver, kMaxObservers> observersFree, observersActive;
    HsdpList<HsdpComm, kMaxNetworks> commsFree, commsActive;
    HsdpCallbackDataSet callbackSet;

private:
    void handleDatagram(HsdpNetwork& network, unsigned char& tx, unsigned char& notify);
};

extern T_HSDP_MANAGE gl_manage;

// The socket layer's callback for the discovery sockets (runs on the polling task).
void vsockCallback(int32 sock, netc_sock_cb_prm* event);

} // namespace HSDP

HLIB_EXTERN_C_BEGIN

// The manager's set-up and tear-down outside the start count of hsdp_startup/hsdp_cleanup.
uint32 hsdp_initialize(HSDP::HsdpSemFunc wait, HSDP::HsdpSemFunc signal, uint16 mainSem, uint16 vsockSem);
uint32 hsdp_finalize(void);

// The configuration calls without the main lock, for a caller that holds it (hsdp_waiSemForLocal).
HLIB_NODISCARD uint32 hsdp2_manageSetup(int* handle, const _T_HSDP_NETWORK_SETUP_PROPERTY* setup);
uint32 hsdp2_manageClear(int handle);
HLIB_NODISCARD uint32 hsdp_manageSetup(const _T_HSDP_NETWORK_SETUP_PROPERTY* setups, uint16 count);
uint32 hsdp_manageClear(void);

// The passes as the service task runs them. Each out-byte is set to 1 to ask for another pass: an
// interval pass (setup), a receive pass (rx), a send pass (tx) or a notification pass (notify);
// HSDP_E_PARAM when an out-pointer is null.
uint32 hsdp_initializeForController(const HSDP::_T_HSDP_LOCAL_SETUP* setup);
uint32 hsdp_manageProcessSetup(uint8* interval);
uint32 hsdp_manageProcessInterval(uint8* rx, uint8* tx, uint8* notify);
uint32 hsdp_processSocketCallbackForController(uint8* rx, uint8* tx);
uint32 hsdp_manageProcessRx(uint8* rx, uint8* tx, uint8* notify);
uint32 hsdp_manageProcessTx(uint8* rx, uint8* tx);
uint32 hsdp_notifyUpdateHostInfoForController(void);

HLIB_EXTERN_C_END

#endif // HSDP_MANAGE_H
