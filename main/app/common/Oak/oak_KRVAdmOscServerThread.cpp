/*
 * Runs the ADM-OSC server on its own thread: creates it with its parameter binding, opens its two
 * modules once the databases are ready, and passes timer ticks, socket events and component
 * changes on to it. Incoming data is first noticed on the socket layer's task, where wakeup posts
 * an event for the module concerned. onReceiveLocalEvent then runs the socket callback on this
 * thread inside a burst, which closes when the input goes quiet, grows too old, or the thread
 * leaves its running state. The server pointer may be null, so the handlers check it before use.
 */
#include "oak_KRVAdmOscServerThread.h"

#include "hlib_cfg.h"
#include "info_BasaltProductInfo.h"
#include "oak_OakXwProtoMemory.h"
#include "oswrap.h"
#include "pdb_ParameterDBCollection.h"
#include "tms_ThreadRepository.h"

#include <algorithm>
#include <new>

namespace BASALT {

namespace {

constexpr char const* kFile = "main/app/common/Oak/KRVAdmOscServerThread";
constexpr unsigned kLineListening = 1;
constexpr unsigned kLineNotOpened = 2;

// Serves both as the address to bind and, once stored in m_interfaceAddress, as the sign that a
// module is open.
constexpr char const* kAnyAddress = "0.0.0.0";
// A marker for a closed module; it is stored and compared but not passed to the server.
constexpr char const* kNotOpen = "255.255.255.255";
// The fade-time shadow of the component database: its changes are never of interest here.
constexpr uint32 kComponentFTIndex = 11;
// Must agree with the values of ServerKind and the size of m_interfaceAddress, which are indexed
// by the same module number.
constexpr uint8 kServerCount = 2;
constexpr uint8 kClientCount = 8;

} // namespace

// Makes no server yet; that waits for onInitialize. Both addresses start as closed, so the first
// restart does not take a module for open.
KRVAdmOscServerThread::KRVAdmOscServerThread(uint16 sendPort, uint16 listenPort)
    : BasaltAppThread(3), m_admOscServer(nullptr), m_pdbReady(false), m_admOscParameter(nullptr),
      m_sendPort(sendPort), m_listenPort(listenPort) {
    (void)m_interfaceAddress[SERVER_KIND_0].set(kNotOpen);
    (void)m_interfaceAddress[SERVER_KIND_1].set(kNotOpen);
}

// The server is gone by now: finalisation destroyed it.
KRVAdmOscServerThread::~KRVAdmOscServerThread() {}

void KRVAdmOscServerThread::destroyServices() {
    (void)ADMOSC::destroyAdmOscServer(m_admOscServer.exchange(nullptr));
    // The server was created with a reference to this object, so it has to be destroyed first. The
    // exchange above also makes wakeup, on the other task, see null from then on.
    delete m_admOscParameter;
    m_admOscParameter = nullptr;
}

uint32 KRVAdmOscServerThread::constructServices() {
    // Allows a repeated call: an earlier server and binding are removed before new ones are made.
    destroyServices();
    m_admOscParameter = new (std::nothrow) KRVAdmOscParameter(m_factorConverter);
    if (m_admOscParameter == nullptr)
        return HLIB_E_FAIL;
    // At start-up the databases are made meanwhile: the component is looked for once they are ready.
    m_admOscParameter->allowLookUp(m_pdbReady);
    m_admOscServer =
        ADMOSC::createAdmOscServer(0, kFirstClientNo, kServerCount, kClientCount, *m_admOscParameter, this);
    if (m_admOscServer.load() == nullptr) {
        delete m_admOscParameter;
        m_admOscParameter = nullptr;
        return HLIB_E_FAIL;
    }
    return HLIB_OK;
}

uint32 KRVAdmOscServerThread::destructServices() {
    destroyServices();
    return HLIB_OK;
}

// Returns the base class's result alone. The timer starts even when no server could be made,
// because onTimer skips a null server.
uint32 KRVAdmOscServerThread::onInitialize(const TMS::DataMap& args) {
    const uint32 r = BasaltAppThread::onInitialize(args);
    // Without a server the thread runs on without ADM-OSC.
    (void)constructServices();
    (void)timers().addTimer(kServerTimer, kServerPeriodMs, false, *this);
    (void)timers().getTimer(kServerTimer).start();
    return r;
}

uint32 KRVAdmOscServerThread::onTimer(uint32 timerId, uint32 count) {
    const uint32 r = BasaltAppThread::onTimer(timerId, count);
    if (timerId == kServerTimer && m_admOscServer != nullptr)
        (void)m_admOscServer.load()->onTimer();
    return r;
}

uint32 KRVAdmOscServerThread::onFinalize() {
    // The burst is closed while the server and the binding still exist.
    endBurst();
    const uint32 r = BasaltAppThread::onFinalize();
    destroyServices();
    return r;
}

uint32 KRVAdmOscServerThread::onChangePDBStatus(PDBSTAT status) {
    // Stops further look-ups but leaves the modules open. Their stored addresses stay as well, so
    // a later READY finds them open and does not bind again.
    if (status == PDBSTAT_RELEASED) {
        m_pdbReady = false;
        if (m_admOscParameter != nullptr)
            m_admOscParameter->allowLookUp(false);
        return HLIB_OK;
    }
    if (status != PDBSTAT_READY)
        return HLIB_OK;
    (void)registerSubscribeId(0, PDB::SubscribeAttr(0));
    m_pdbReady = true;
    if (m_admOscParameter != nullptr) {
        m_admOscParameter->allowLookUp(true);
        (void)m_admOscParameter->updateVelumComponentId();
    }
    // Both modules are tried even if the first fails. The codes are joined with a bitwise or, so
    // the result is 0 only when both are 0.
    const uint32 r0 = restartAdmOscServerModule(SERVER_KIND_0);
    const uint32 r1 = restartAdmOscServerModule(SERVER_KIND_1);
    if (HLIB_FAILED(OAK::OakXwProtoMemory::getInstance()->initialize()))
        return HLIB_E_FAIL;
    return r0 | r1;
}

uint32 KRVAdmOscServerThread::restartAdmOscServerModule(ServerKind kind) {
    if (kind > SERVER_KIND_1)
        return HLIB_E_FAIL;
    // Not an error: the module is opened when the databases report ready.
    if (!m_pdbReady)
        return HLIB_OK;
    const OSSUPPORT::IPv4Address any(kAnyAddress);
    // An open module already listens on all IPv4 addresses, so a change of the interface's address
    // needs no new bind. After a failed attempt the marker stays at closed, and the next address
    // change tries again.
    if (m_interfaceAddress[kind].get() == kAnyAddress)
        return HLIB_OK;
    (void)m_interfaceAddress[kind].set(kNotOpen);
    if (m_admOscServer == nullptr || m_admOscParameter == nullptr)
        return HLIB_OK;
    const uint32 r = m_admOscServer.load()->updateInterface(
        kind, VCOM::VComSocketAddress(NETC_AF_INET, kAnyAddress), m_sendPort, m_listenPort);
    if (HLIB_FAILED(r)) {
        (void)hlib_cfg_devicelog_head(kFile, kLineNotOpened);
        (void)hlib_cfg_devicelog_msg(
            "[W] KRVAdmOscServerThread::restartAdmOscServerModule - module %u not opened on port %u (%08X)\n",
            static_cast<unsigned>(kind), static_cast<unsigned>(m_listenPort), r);
        return r;
    }
    m_interfaceAddress[kind] = any;
    // Preset with the configured port; when that is 0, the number worth logging is the one the
    // system chose, which getLocalPort is asked for.
    uint16 port = m_listenPort;
    (void)m_admOscServer.load()->getLocalPort(kind, port);
    (void)hlib_cfg_devicelog_head(kFile, kLineListening);
    (void)hlib_cfg_devicelog_msg(
        "[i] KRVAdmOscServerThread::restartAdmOscServerModule - module %u listening on 0.0.0.0 port %u\n",
        static_cast<unsigned>(kind), static_cast<unsigned>(port));
    return r;
}

uint32 KRVAdmOscServerThread::onIPAddressChanged(const std::string& interfaceName) {
    const BasaltProductInfo& info = BasaltProductInfo::getInstance();
    if (interfaceName == info.etherPort(ETHER_PORT))
        return restartAdmOscServerModule(SERVER_KIND_0);
    if (interfaceName == info.etherPort(ETHER_PORT_DEVICE))
        return restartAdmOscServerModule(SERVER_KIND_1);
    return HLIB_E_FAIL;
}

uint32 KRVAdmOscServerThread::registerSubscribeId(unsigned short localId, const PDB::SubscribeAttr& attr) {
    uint16 task = 0;
    (void)oswrap_GetTskId(&task);
    // The calling task goes in the upper half and localId in the lower: task 5 with localId 0
    // gives 0x00050000. The call must therefore come from the task that is to be notified.
    const uint32 id = static_cast<uint32>(task) << 16 | localId;
    if (std::find(m_subscribed.begin(), m_subscribed.end(), id) != m_subscribed.end())
        return HLIB_OK;
    m_subscribed.push_back(id);
    for (uint32 i = 0; i < PDB::gPDBCollection.size(); ++i) {
        // The number is a position in the collection, so it has to follow any change in the order
        // of the databases.
        if (i == kComponentFTIndex)
            continue;
        PDB::IParameterDB& db = PDB::gPDBCollection[i];
        if (db.isValid())
            (void)db.addDirtyFlag(id, databaseCallback(), attr);
    }
    return HLIB_OK;
}

uint32 KRVAdmOscServerThread::wakeup(unsigned short ownerTaskId, VCOM::IVCom& socket) {
    // On the socket layer's task: the server's id look-up is safe from any thread.
    ADMOSC::IAdmOscServer* server = m_admOscServer.load();
    if (server == nullptr)
        return HLIB_OK;
    const uint32 index = server->getServerIndexByUserId(socket.getUserId());
    if (index == SERVER_KIND_0) {
        (void)TMS::getThreadByTaskId(ownerTaskId).sendEvent(kEventModule0);
    } else if (index == SERVER_KIND_1) {
        (void)TMS::getThreadByTaskId(ownerTaskId).sendEvent(kEventModule1);
    }
    return HLIB_OK;
}

uint32 KRVAdmOscServerThread::onReceiveLocalEvent(unsigned int event) {
    if (m_admOscServer == nullptr || (event != kEventModule0 && event != kEventModule1))
        return HLIB_OK;
    // A controller's tick arrives as many datagrams, taken in several passes as they come: the
    // subscribers collect the writes once the tick is over instead of after every pass, and do
    // not contend with the writes of the passes still to come.
    if (!m_burst) {
        m_burst.emplace();
        // Set only when the burst opens, so it measures the whole age and not the time since the
        // last datagram. With passes ending at 0, 2, 4 and 6 ms, the one at 6 ms closes the burst,
        // and the next event opens a new one.
        m_burstBegan = std::chrono::steady_clock::now();
    }
    (void)m_admOscServer.load()->runSocketCallback(event == kEventModule0 ? SERVER_KIND_0 : SERVER_KIND_1);
    // Input that never pauses is still told in good time.
    if (std::chrono::steady_clock::now() - m_burstBegan >= kBurstLongest)
        endBurst();
    return HLIB_OK;
}

// Shortens the wait to 1 ms while a burst is open, so that onIdle can close it soon after the last
// datagram.
uint32 KRVAdmOscServerThread::idleWaitMs() const {
    return m_burst ? kBurstQuietMs : BasaltAppThread::idleWaitMs();
}

uint32 KRVAdmOscServerThread::onIdle() {
    endBurst();
    return BasaltAppThread::onIdle();
}

void KRVAdmOscServerThread::endBurst() {
    // Destroying the batch is what tells the subscribers. On an empty optional this does nothing,
    // so callers need not check for an open burst.
    m_burst.reset();
}

uint32 KRVAdmOscServerThread::onChangeAudioComponentConfig() {
    const uint32 r = BasaltAppThread::onChangeAudioComponentConfig();
    if (HLIB_FAILED(r))
        return r;
    return m_admOscServer != nullptr ? m_admOscServer.load()->onChangeAudioComponentConfig() : HLIB_OK;
}

uint32 KRVAdmOscServerThread::onChangeStatus(TMS::ThreadStatus status, const TMS::DataMap& args) {
    // Done before the base class handles the change, so no collected writes are held back while
    // the thread is not running.
    if (status != TMS::RUN)
        endBurst();
    const uint32 r = BasaltAppThread::onChangeStatus(status, args);
    // A component added before this thread joined the collection raised no event here: look for
    // it once now; every later change arrives as an event.
    if (status == TMS::RUN && m_admOscServer.load() != nullptr) {
        (void)m_admOscServer.load()->onChangeAudioComponentConfig();
    }
    return r;
}
uint32 KRVAdmOscServerThread::onChangeSystemInfo() {
    return BasaltAppThread::onChangeSystemInfo();
}
uint32 KRVAdmOscServerThread::onReceiveMessage(const TMS::AbstractMessage& message) {
    return BasaltAppThread::onReceiveMessage(message);
}
uint32 KRVAdmOscServerThread::onChangeRunMode(RUNMODE mode) {
    return BasaltAppThread::onChangeRunMode(mode);
}

// This thread reacts to none of these: it never collects changed parameters.
uint32 KRVAdmOscServerThread::onChangePDBParam() {
    return HLIB_OK;
}
// This and the handlers below do not call the base class, so its own handling of these events does
// not run on this thread.
uint32 KRVAdmOscServerThread::onRecalled() {
    return HLIB_OK;
}
uint32 KRVAdmOscServerThread::onLibraryListChanged() {
    return HLIB_OK;
}
uint32 KRVAdmOscServerThread::onFileListChanged() {
    return HLIB_OK;
}
uint32 KRVAdmOscServerThread::onProjectChanged() {
    return HLIB_OK;
}
uint32 KRVAdmOscServerThread::onMemoryInitialized() {
    return HLIB_OK;
}
uint32 KRVAdmOscServerThread::onPDBSynchronized() {
    return HLIB_OK;
}
uint32 KRVAdmOscServerThread::onFoundChangedParameter(PDB::IParameterDB&, unsigned int, unsigned int,
                                                      unsigned int, unsigned int, unsigned int) {
    return HLIB_OK;
}

} // namespace BASALT
