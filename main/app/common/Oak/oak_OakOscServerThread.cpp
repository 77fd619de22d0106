/*
 * Runs the OSC control server, the discovery listener and the connection to another unit on one
 * thread, and turns messages into calls on the facade. When the databases report ready, startUp
 * creates the server, adds the object component and tells DeviceControl. After that, work arrives
 * as events, timer ticks, messages sorted by CommandName, and changes read from three databases. A
 * connection request leaves its target address, reason and pending event name in members, and a
 * later message such as PDBSynchronizedTemporarily, Re:Synchronize or Re:GoOnline picks them up
 * and reports under that name.
 */
#include "oak_OakOscServerThread.h"

#include "VComSocketAddress.h"
#include "hlib_cfg.h"
#include "hlib_strntol.h"
#include "info_BasaltProductInfo.h"
#include "kestrel_AudioComponentCollection.h"
#include "oak_NTVFacade.h"
#include "oak_OakHOSCTestCase.h"
#include "oak_OakPDB.h"
#include "oak_OakThreadCommon.h"
#include "oak_OakXwProtoMemory.h"
#include "oak_OakXwSceneRecallSafe.h"
#include "ossupport_Network.h"
#include "pdb_Defs.h"
#include "pdb_ParameterDBCollection.h"
#include "tms_ThreadRepository.h"

#include <arpa/inet.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <vector>

namespace OAK {

namespace {

constexpr char const* kFile = "main/app/common/Oak/OakOscServerThread";
constexpr unsigned kLineBadPort = 40;
constexpr unsigned kLineNoListen = 212;
// The general failure answer. It is also merged into other results with |=, so one failed step
// among several still shows in the combined value that HLIB_FAILED tests.
constexpr uint32 kFail = 0x80000000u;
constexpr char const* kManufacturer = "Orvell Corporation";
constexpr uint32 kComponentDB = 10;
constexpr uint8 kClients = 10;
constexpr uint32 kTimerServer = 0;
constexpr uint32 kTimerSpare = 1;
constexpr uint32 kTimerConnect = 2;
// For a go-online request this is a deadline, after which the attempt is reported as failed. For
// the other connection reasons it is the interval between repeated connect messages.
constexpr uint32 kConnectPeriodMs = 3000;
constexpr uint32 kServerPeriodMs = 10;
// Period asked for while neither the server, a project operation nor a connection needs the 10 ms
// tick; onWakeup switches between the two.
constexpr uint32 kQuietPeriodMs = 100;
constexpr uint32 kSparePeriodMs = 50;
constexpr int32 kObjects = 128;
constexpr int32 kSpeakers = 64;
constexpr uint32 kStatusDB = 1;
constexpr uint32 kProfileDB = 0;
// The databases whose changes the thread reads; every other one's are dropped unread.
bool readsChangesOf(uint32 instanceId) {
    // wakesForChangesOf and willOnFoundChangedParameterForSubscriber both use this test, so a
    // database added to onFoundChangedParameter has to be added here as well, or its changes
    // neither wake the thread nor get captured.
    return instanceId == kComponentDB || instanceId == kStatusDB || instanceId == kProfileDB;
}
constexpr char const* kServiceType = "_hpa-scp";
constexpr char const* kNicAddress = "Network/NIC/Address";
constexpr char const* kManualIpAddress = "Network/ManualIP/Address";
// An address index with this value means that the component has no such parameter. The network
// watch passes over it.
constexpr uint32 kNoAddress = 0xFFFFFFFFu;
constexpr uint32 kManagerRegistering = 4;
constexpr uint32 kManagerRunning = 5;

// startHSDPListener reaches the interfaces through this table, so setNetworkInterfaceFunctions
// changes what it finds. showAllNics calls OSSUPPORT directly and is not affected.
NetworkInterfaceFunctions gl_interfaces = OakOscServerThread::realNetworkInterfaceFunctions();
// While false, a changed NIC address does not restart discovery and a changed manual address does
// not start a connection; changes still go to OSC clients.
std::atomic<bool> gl_followNetworkChanges{true};

BASALT::BasaltHSDPListener& listener() {
    return BASALT::BasaltHSDPListener::getInstance();
}

// Success codes other than 0 are folded to 0, so a caller that merges several reads with |= ends
// up with failures only and not with a mix of harmless codes.
uint32 readResult(uint32 instance, char const* address, HVariant& out) {
    PDB::IParameterDB& db = PDB::gPDBCollection[instance];
    uint32 const r = db.getVariant(out, db.getAddressId(PDB::UniqId(0), address), 0, 0, nullptr, 0);
    return HLIB_FAILED(r) ? r : 0;
}


// A std::string must not be built from a null pointer, so a variant without text gives an empty
// string here.
std::string textOf(HVariant const& v) {
    char const* text = v.toString();
    return text != nullptr ? std::string(text) : std::string();
}

} // namespace

// Answers 0 for "no component". The first character must be a digit, which keeps out the sign and
// leading blanks that a number parser may accept, and a value above 65535 is refused because ids
// have 16 bits: "12" gives 12, while "-1" and "70000" give 0.
uint32 componentIdOf(std::string const& text) {
    if (text.empty() || text[0] < '0' || text[0] > '9') {
        return 0;
    }
    uint32 value = 0;
    if (HLIB_FAILED(hlib_strntoul(&value, text.c_str(), nullptr, 10, 0xFFFFFFFFu)) || value > 0xFFFFu) {
        return 0;
    }
    return value;
}

// An option that was not given yields port 0 silently; one that was given but is not a plain port
// number also yields 0, but with a line in the device log.
uint16 getHoscPort(HVariant const& option) {
    if (!option.isValid()) {
        return 0;
    }
    std::string const text = option.toStdString();
    // Digits only: a sign, blanks, a suffix or a number past 65535 would open another port.
    uint32 port = 0;
    bool whole = !text.empty();
    for (size_t i = 0; whole && i < text.size(); ++i) {
        char const c = text[i];
        whole = c >= '0' && c <= '9';
        port = port * 10 + static_cast<uint32>(c - '0');
        // Testing the limit after every digit also keeps the sum from overflowing, as it can reach
        // at most 65535 * 10 + 9 before the loop ends. "70000" passes 7000 after four digits,
        // becomes 70000 with the fifth and is refused. For a non-digit the sum is meaningless, but
        // whole is already false and the sum is not used.
        whole = whole && port <= 0xFFFF;
    }
    if (!whole) {
        (void)hlib_cfg_devicelog_head(kFile, kLineBadPort);
        (void)hlib_cfg_devicelog_msg("[E] OakOscServerThread::startServer - hosc_port \"%s\" is no port "
                                     "number (0 to 65535); port 0 is used.\n",
                                     text.c_str());
        return 0;
    }
    return static_cast<uint16>(port);
}

uint32 showAllNics() {
    std::printf("All NICs\n");
    std::printf("ifName\tIPAddress\thumanReadableName\n");
    std::vector<OSSUPPORT::NetworkInterface> list;
    if (HLIB_SUCCEEDED(OSSUPPORT::GetNetworkInterfaces(list))) {
        for (auto const& nic : list) {
            bool dhcp = false;
            OSSUPPORT::IPv4Address address, mask, gateway;
            (void)OSSUPPORT::GetIPSettings(nic.name.c_str(), dhcp, address, mask, gateway, true);
            // The result of GetIPSettings is not looked at; an interface without an IPv4 address
            // is recognised by the unset address and left out of the table.
            if (address.isSet()) {
                std::printf("%s\t%s\t%s\n", nic.name.c_str(), address.get().c_str(), nic.displayName.c_str());
            }
        }
    }
    // Without the flush the table could stay in the buffer for a long time when the output goes to
    // a pipe or a file.
    std::fflush(stdout);
    return 0;
}

// Handed to the OSC server in startServer. It only posts an event to the thread with the given
// task id, so the work itself is done by that thread and not by the caller.
uint32 oscServerWakeupFunction(uint16 taskId, uint8, uint32, uint32, uint32) {
    (void)TMS::getThreadByTaskId(taskId).sendEvent(OakOscServerThread::EVENT_WAKEUP);
    return 0;
}

// The facade is allocated with nothrow and may therefore be null, which is why the other methods
// test m_facade before they use it. The discovery listener is a shared instance that receives a
// pointer to this object, so it has to be finalized before the object goes away.
OakOscServerThread::OakOscServerThread()
    : BASALT::BasaltAppThread(1), m_facade(new (std::nothrow) NTVFacade(false)) {
    (void)BASALT::BasaltHSDPListener::getInstance().initialize(
        kManufacturer, BASALT::BasaltProductInfo::getInstance().productName(BASALT::PRODUCT_CURRENT), this);
}

// The order matters: the listener is finalized first because it holds a pointer to this object,
// and the facade goes last because destroyServer still tells it to forget the server.
OakOscServerThread::~OakOscServerThread() {
    (void)BASALT::BasaltHSDPListener::getInstance().finalize();
    (void)destroyServer();
    m_facade.reset();
}

JUNIPER::JuniperStartupOption const& OakOscServerThread::startupOption() const {
    return JUNIPER::JuniperStartupOption::getInstance();
}

// May be called at any time, as it does nothing without a server. Both this object and the facade
// drop their pointer, so neither can reach the destroyed server afterwards.
uint32 OakOscServerThread::destroyServer() {
    if (m_oscServer != nullptr) {
        (void)HOSC::destroyOscServer(m_oscServer);
        m_oscServer = nullptr;
        if (m_facade) {
            (void)m_facade->setOSCServer(nullptr);
        }
    }
    return 0;
}

// The base class comes first, and its failure ends the call before the shared parts and the facade
// are set up. The results of those two do not influence the answer.
uint32 OakOscServerThread::onInitialize(TMS::DataMap const& args) {
    uint32 const r = BasaltAppThread::onInitialize(args);
    if (HLIB_FAILED(r)) {
        return r;
    }
    (void)OakThreadCommon::getInstance()->initialize();
    if (m_facade) {
        (void)m_facade->onInitialize();
    }
    return r;
}

// The subscription for parameter changes is made on the way into RUN, before the base class
// handles the new status.
uint32 OakOscServerThread::onChangeStatus(TMS::ThreadStatus status, TMS::DataMap const& args) {
    if (status == TMS::RUN) {
        (void)registerSubscribeId(0, PDB::SubscribeAttr(1));
    }
    return BasaltAppThread::onChangeStatus(status, args);
}

uint32 OakOscServerThread::onChangeSystemInfo() {
    uint32 const r = BasaltAppThread::onChangeSystemInfo();
    if (isSysParamChanged("KESTRELmState", 0, true)) {
        // A rebuilt configuration (state 6 removes every component) comes back without the object
        // component; it is configured at 5 under the editor, and at 4, which no DSP thread moves
        // on here, elsewhere.
        HVariant state;
        (void)getSysParam(state, "KESTRELmState", 0);
        bool const editor = BASALT::BasaltProductInfo::getInstance().applicationType() == BASALT::APP_EDITOR;
        // Reaching this state does not by itself mean that the component is gone:
        // addComponentAgain checks that and does nothing during a first start-up or when the
        // component is still there.
        if (state.toUInt32() == (editor ? kManagerRunning : kManagerRegistering)) {
            (void)addComponentAgain();
        }
    }
    return r;
}

uint32 OakOscServerThread::onFinalize() {
    return BasaltAppThread::onFinalize();
}

uint32 OakOscServerThread::onChangeRunMode(BASALT::RUNMODE) {
    return 0;
}

// Ready can be reported more than once, so startUp has to cope with a server and a component that
// already exist.
uint32 OakOscServerThread::onChangePDBStatus(BASALT::PDBSTAT state) {
    return state == BASALT::PDBSTAT_READY ? startUp() : 0;
}

// Describes the object component with 128 by 64 elements, for the first add and for the add after
// a rebuild. UpdateCurrent makes this class's addComponent record the component as the current
// one; addComponentAgain goes past that method, so there the recorded data stays as it was.
TMS::AbstractMessage OakOscServerThread::addComponentMessage() const {
    std::string const idText = std::to_string(startupOption().getComponentId());
    TMS::AbstractMessage add;
    (void)add.initialize(TMS::MESSAGE_USER, 0);
    (void)add.addData("CommandName", "AddComponent");
    (void)add.addData("ComponentId", idText.c_str());
    (void)add.addData("ComponentName", "Velum");
    (void)add.addData("Version", static_cast<int32>(1));
    (void)add.addData("NumX", kObjects);
    (void)add.addData("NumY", kSpeakers);
    (void)add.addData("UpdateCurrent", static_cast<int32>(1));
    return add;
}

// Tells DeviceControl that the component exists, so it must come after the add. The matching
// DidAddedVelum command, handled in onReceiveMessage, is what makes the facade initialize the
// component.
uint32 OakOscServerThread::postAddedVelum() {
    std::string const idText = std::to_string(startupOption().getComponentId());
    TMS::AbstractMessage added;
    (void)added.initialize("DeviceControl", TMS::MESSAGE_USER, 0);
    (void)added.addData("CommandName", "AddedVelum");
    (void)added.addData("ComponentId", idText.c_str());
    return TMS::getThreadByName("DeviceControl").sendMessageWithWaiting(added);
}

// The server's result is dropped on purpose of order: the component is added even when the port
// cannot be opened, and the device runs without OSC. A failure of the protocol memory, in
// contrast, ends the start-up before any component is added.
uint32 OakOscServerThread::startUp() {
    (void)startServer();
    if (HLIB_FAILED(OakXwProtoMemory::getInstance()->initialize())) {
        return kFail;
    }
    JUNIPER::JuniperStartupOption const& options = startupOption();
    // On a second start-up the component is already there; the refusal changes nothing.
    (void)addComponent(addComponentMessage());
    // From here on a missing component counts as lost and not as still to come, which lets
    // addComponentAgain act. If the first add failed, m_currentInfo is still empty, getComponentId
    // gives 0 and addComponentAgain does nothing.
    m_startedUp = true;

    if (options.createHoscTestCase()) {
        (void)createHOSCTestCase(getComponentId());
    }
    if (options.showAllNics()) {
        (void)showAllNics();
    }
    (void)postAddedVelum();
    return 0;
}

uint32 OakOscServerThread::addComponentAgain() {
    uint32 const id = getComponentId();
    // Before the start-up add the component is not missing, it is not there yet.
    if (!m_startedUp || id == 0 || KESTREL::AudioComponentCollection::singleton().hasComponent(id)) {
        return 0;
    }
    // Calls the base class directly and not this class's addComponent. The current component's
    // data is unchanged, and the facade must hear addComponentAgain for a component it already
    // knows, not addComponent.
    uint32 const r = VDevice::NTVComponent::addComponent(addComponentMessage());
    if (HLIB_FAILED(r)) {
        return r;
    }
    if (m_facade) {
        (void)m_facade->addComponentAgain(id, m_currentInfo.numX, m_currentInfo.numY);
    }
    (void)postAddedVelum();
    return 0;
}

uint32 OakOscServerThread::startServer() {
    // A second start-up: the old server still holds the port.
    (void)destroyServer();
    // The facade gets the new server before initialize runs. When initialize fails the server
    // object stays in place, so a non-null m_oscServer does not prove that the port is open.
    m_oscServer = HOSC::createOscServer(0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr, nullptr,
                                        HOSC::NETWORK_ORIGIN_1, true, false);
    if (m_oscServer == nullptr) {
        return kFail;
    }
    if (m_facade) {
        (void)m_facade->setOSCServer(m_oscServer);
    }
    uint16 const port = getHoscPort(startupOption().hoscPort());
    // Binds to every local IPv4 address with room for 10 clients. This object is passed along with
    // the wakeup function, through which activity on the server becomes an event for this thread.
    uint32 const r = m_oscServer->initialize(kClients, VCOM::VComSocketAddress(NETC_AF_INET, "0.0.0.0"), 0,
                                             port, this, oscServerWakeupFunction, m_deviceController,
                                             m_parameter, m_meter, HOSC::NETWORK_ORIGIN_1, true, true, 0);
    // A failure leaves before the timers are added, so the server tick is not started for a server
    // that cannot listen.
    if (HLIB_FAILED(r)) {
        (void)hlib_cfg_devicelog_head(kFile, kLineNoListen);
        (void)hlib_cfg_devicelog_msg(
            "[E] OakOscServerThread::startServer - the OSC control server cannot listen "
            "on UDP port %u: %s; the device runs without it.\n",
            static_cast<unsigned>(port), describeUdpPortFailure(port).c_str());
        return r;
    }
    (void)m_deviceController.setIsServer(false);
    (void)timers().addTimer(kTimerServer, kServerPeriodMs, false, *this);
    (void)timers().getTimer(kTimerServer).start();
    (void)timers().addTimer(kTimerSpare, kSparePeriodMs, true, *this);
    return r;
}

// Adds the component through the base class, and only then, if UpdateCurrent is not 0, makes it
// the current one and announces it to the facade. A failed add leaves the current component
// untouched.
uint32 OakOscServerThread::addComponent(TMS::AbstractMessage const& message) {
    uint32 const r = VDevice::NTVComponent::addComponent(message);
    if (HLIB_FAILED(r)) {
        return r;
    }
    if (message.data("UpdateCurrent").toInt32() == 0) {
        return r;
    }
    // These fields have to be filled before the facade is called, because getComponentId derives
    // its number from the componentId text stored here.
    m_currentInfo.componentId = textOf(message.data("ComponentId"));
    m_currentInfo.componentName = textOf(message.data("ComponentName"));
    m_currentInfo.numX = message.data("NumX").toUInt32();
    m_currentInfo.numY = message.data("NumY").toUInt32();
    if (m_facade) {
        return m_facade->addComponent(getComponentId(), m_currentInfo.numX, m_currentInfo.numY);
    }
    return r;
}

uint32 OakOscServerThread::removeComponent(TMS::AbstractMessage const& message) {
    uint32 const r = VDevice::NTVComponent::removeComponent(message);
    if (HLIB_FAILED(r)) {
        return r;
    }
    // With UpdateCurrent 0 the recorded component stays. changeComponent depends on this when it
    // removes the old component after the new one has become the current one.
    if (message.data("UpdateCurrent").toInt32() != 0) {
        m_currentInfo = T_CURRENT_INFO();
    }
    return r;
}

// Replaces the current component in four steps: add the new one, back up the old one, restore that
// backup into the new one, remove the old one. The old one goes last because its data is needed
// until then. A failing step returns at once and the steps before it are not undone.
uint32 OakOscServerThread::changeComponent(TMS::AbstractMessage const& message) {
    if (!message.isValid()) {
        return kFail;
    }
    // A copy is needed because addComponent below overwrites m_currentInfo with the new component,
    // while the backup and the removal still need the old id and name.
    T_CURRENT_INFO const old = m_currentInfo;
    TMS::AbstractMessage copy = message;
    (void)copy.addData("UpdateCurrent", static_cast<int32>(1));
    uint32 r = addComponent(copy);
    if (HLIB_FAILED(r)) {
        return r;
    }
    TMS::AbstractMessage oldOne;
    (void)oldOne.initialize(TMS::MESSAGE_USER, 0);
    (void)oldOne.addData("ComponentId", old.componentId.c_str());
    (void)oldOne.addData("ComponentName", old.componentName.c_str());
    r = m_component.backupComponent(oldOne);
    if (HLIB_FAILED(r)) {
        return r;
    }
    r = m_component.restoreComponent(message);
    if (HLIB_FAILED(r)) {
        return r;
    }
    TMS::AbstractMessage remove;
    (void)remove.initialize(TMS::MESSAGE_USER, 0);
    (void)remove.addData("ComponentId", old.componentId.c_str());
    (void)remove.addData("UpdateCurrent", static_cast<int32>(0));
    r = removeComponent(remove);
    return HLIB_FAILED(r) ? r : 0;
}

// Gives 0 while no component is recorded, since an empty text converts to 0. Callers use 0 as
// "none".
uint32 OakOscServerThread::getComponentId() const {
    return componentIdOf(m_currentInfo.componentId);
}

uint32 OakOscServerThread::shutdown(TMS::AbstractMessage const& message) {
    if (!message.isValid()) {
        return kFail;
    }
    return TMS::getThreadByName("System").release();
}

uint32 OakOscServerThread::onElmParameterChanged() {
    (void)sendEvent(EVENT_WAKEUP);
    return 0;
}

// Serves two timers. The connect timer either repeats the connect message or ends a go-online
// attempt; the server timer drives the OSC server and moves a running project save or load one
// step further.
uint32 OakOscServerThread::onTimer(uint32 timerId, uint32 count) {
    uint32 const r = BasaltAppThread::onTimer(timerId, count);
    if (timerId == kTimerConnect) {
        if (m_connectReason != ConnectForGoOnline) {
            // Repeated until the connection is made or given up.
            (void)setTargetDeviceIPAddress(m_hsdpAddress, m_targetIpAddress);
        } else {
            // The timeout is sent to this thread as an ordinary message, so the attempt is ended
            // in onReceiveMessage, where the target, the reason and the pending event are cleaned
            // up together.
            TMS::AbstractMessage timeout;
            (void)timeout.initialize(name(), TMS::MESSAGE_USER, 0);
            (void)timeout.addData("CommandName", "Re:GoOnline");
            (void)TMS::getThreadByName(name()).sendMessage(timeout);
        }
        return r;
    }
    if (timerId != kTimerServer) {
        return r;
    }
    if (m_oscServer != nullptr) {
        (void)m_oscServer->onTimer();
    }
    if (!m_facade) {
        return r;
    }
    NTVFacade& f = *m_facade;
    uint32 result = r;
    uint32 n = 0;
    // Saving and loading advance by one call per tick, so the thread keeps serving OSC clients and
    // messages in between. A save is looked at first; a load advances only in ticks without a
    // save. n receives the component the operation belongs to.
    if (f.isProjectSaving(&n)) {
        bool done = false;
        result = f.proceedProjectSave(done);
        if (done) {
            (void)f.didProjectSave(n, result);
        }
    } else if (f.isProjectLoading(&n)) {
        bool done = false;
        uint32 const step = f.proceedProjectLoad(done);
        if (done && HLIB_FAILED(step)) {
            // The files are not all in place: DeviceControl must not restore from them.
            (void)f.didProjectLoad(n, step);
        } else if (done) {
            (void)f.waitProjectLoadDone();
            // The facade is put into its waiting state before this message goes out, because
            // onVelumProject ignores a Load/Done answer that arrives in any other state.
            TMS::AbstractMessage load;
            (void)load.initialize("DeviceControl", TMS::MESSAGE_USER, 0);
            (void)load.addData("CommandName", "VelumProject");
            (void)load.addData("Operation", "Load");
            (void)load.addData("Status", "Do");
            (void)load.addData("ComponentId", n);
            uint32 const sent = postToDeviceControl(load);
            // If the message cannot be sent, no answer will come to end the load, so it is ended
            // here with the send error.
            if (HLIB_FAILED(sent)) {
                (void)f.didProjectLoad(n, sent);
            }
        }
    }
    (void)f.onProjectTick(kServerPeriodMs);
    return result;
}

// Records the target and the reason, starts the timer and makes the first attempt at once; the
// timer covers only what follows. For go-online it fires a single time as the deadline, for the
// other reasons it keeps repeating.
uint32 OakOscServerThread::startConnectByIPAddress(char const* address, ConnectReason reason) {
    if (address == nullptr) {
        return kFail;
    }
    // A second request for the same address removes the running timer first, so that its 3000 ms
    // start again.
    if (m_targetIpAddress == address) {
        (void)timers().getTimer(kTimerConnect).stop();
        (void)timers().deleteTimer(kTimerConnect, false);
    }
    m_targetIpAddress = address;
    m_connectReason = reason;
    (void)timers().addTimer(kTimerConnect, kConnectPeriodMs, reason == ConnectForGoOnline, *this);
    (void)timers().getTimer(kTimerConnect).start();
    return setTargetDeviceIPAddress(m_hsdpAddress, m_targetIpAddress);
}

uint32 OakOscServerThread::setTargetDeviceIPAddress(std::string const& own, std::string const& target) {
    // Nothing is sent while the listener has no own address or no target is set, and that counts
    // as success. The repeating timer calls again, so a connection can still be made once
    // discovery has an address.
    if (own.empty() || target.empty()) {
        return 0;
    }
    TMS::AbstractMessage connect;
    (void)connect.initialize("Sync", TMS::MESSAGE_USER, 0);
    (void)connect.addData("CommandName", "Connect");
    (void)connect.addData("OwnIP", own.c_str());
    (void)connect.addData("TargetIP", target.c_str());
    return TMS::getThreadByName("Sync").sendMessageWithWaiting(connect);
}

uint32 OakOscServerThread::onTimerGetDeviceInfos() {
    return setTargetDeviceIPAddress(m_hsdpAddress, m_targetIpAddress);
}

std::string getPIN(uint32 componentId) {
    HVariant pin;
    (void)pdb_getParam(componentId, "Network/Security/PIN", 0, 0, pin);
    return pin.toStdString();
}

// The socket and discovery callbacks only post these events. The server's socket work and the
// database update therefore run here, on the thread that owns the data, and not in the caller's
// context. A socket event without a server is ignored.
uint32 OakOscServerThread::onReceiveLocalEvent(unsigned int event) {
    if (event == EVENT_SOCKET && m_oscServer != nullptr) {
        // Changes made before a client asks to be told of them are not its news.
        takeWaitingChanges();
        return m_oscServer->runSocketCallback(0);
    }
    if (event == EVENT_DISCOVERY) {
        return refreshDiscoveredDevices();
    }
    return 0;
}

uint32 OakOscServerThread::wakeup(unsigned short ownerTaskId, VCOM::IVCom&) {
    (void)TMS::getThreadByTaskId(ownerTaskId).sendEvent(EVENT_SOCKET);
    return 0;
}

uint32 OakOscServerThread::onHSDPCallback() {
    (void)sendEvent(EVENT_DISCOVERY);
    return 0;
}

// The client receives the lines that belong to the code first and the extra lines, such as
// "Progress=40", after them.
uint32 OakOscServerThread::notifyEvent(std::string const& eventName, uint32 code,
                                       std::vector<std::string> const& extra) {
    std::vector<std::string> lines = getNotifyEventMessage(code);
    lines.insert(lines.end(), extra.begin(), extra.end());
    return notifyLines(eventName, lines);
}

uint32 OakOscServerThread::notifyLines(std::string const& eventName, std::vector<std::string> const& lines) {
    // Without a server or an event name there is nobody to tell, and that is a success. Callers
    // can therefore report without checking first.
    if (m_oscServer == nullptr || eventName.empty()) {
        return 0;
    }
    HOSC::IOscDeviceCallback& device = *m_oscServer;
    return device.onEventExecuted(255, eventName.c_str(), lines);
}

uint32 OakOscServerThread::notifyPendingEvent(uint32 code, std::vector<std::string> const& extra) {
    // A report under no name reaches every client as noise: a cancelled fetch that answers late.
    if (m_pendingEventName.empty()) {
        return 0;
    }
    uint32 const r = notifyEvent(m_pendingEventName, code, extra);
    // The name is given up once a server has had the report, so one request gets one final answer.
    // Without a server nothing was told, and the name is kept.
    if (m_oscServer != nullptr) {
        m_pendingEventName.clear();
    }
    return r;
}

NetworkInterfaceFunctions OakOscServerThread::realNetworkInterfaceFunctions() {
    return NetworkInterfaceFunctions{OSSUPPORT::GetNetworkInterfaces, OSSUPPORT::GetIPSettings,
                                     OSSUPPORT::GetMacAddress};
}

void OakOscServerThread::setNetworkInterfaceFunctions(NetworkInterfaceFunctions const& functions) {
    gl_interfaces = functions;
}

void OakOscServerThread::setNetworkChangesFollowed(bool on) {
    gl_followNetworkChanges = on;
}

// Finds the interface that owns the given address and announces the service on it. The address has
// to be one of this machine's own; otherwise the answer is a failure and the listener is not
// touched.
uint32 OakOscServerThread::startHSDPListener(std::string const& address) {
    // Dotted IPv4 only; interfaces compare as 32-bit addresses.
    in_addr parsed{};
    OSSUPPORT::IPv4Address wanted;
    if (::inet_pton(AF_INET, address.c_str(), &parsed) != 1 || HLIB_FAILED(wanted.set(address.c_str()))) {
        return kFail;
    }
    std::vector<OSSUPPORT::NetworkInterface> list;
    if (HLIB_FAILED(gl_interfaces.getNetworkInterfaces(list))) {
        return kFail;
    }
    for (auto const& nic : list) {
        bool dhcp = false;
        OSSUPPORT::IPv4Address own, mask, gateway;
        (void)gl_interfaces.getIPSettings(nic.name.c_str(), dhcp, own, mask, gateway, true);
        // Comparing the numeric form makes the text form irrelevant. Interfaces without an address
        // are skipped.
        if (!own.isSet() || own.rawData() != wanted.rawData()) {
            continue;
        }
        // Zeroed in advance, so the listener gets defined bytes even when the MAC address cannot
        // be read.
        unsigned char mac[6] = {0, 0, 0, 0, 0, 0};
        (void)gl_interfaces.getMacAddress(nic.name.c_str(), mac, sizeof mac);
        BASALT::BasaltHSDPListener& l = listener();
        // The four steps all run, whatever the earlier ones answered, and one failure fails the
        // whole. m_hsdpAddress is set only after complete success, because it is later sent to
        // Sync as this side's own address.
        uint32 r = l.setMACAddress(mac, sizeof mac);
        r |= l.setIPAddress(own.get().c_str(), mask.get().c_str());
        r |= l.addService(kServiceType, nic.name.c_str());
        r |= l.start();
        if (!HLIB_FAILED(r)) {
            m_hsdpAddress = own.get();
        }
        return r;
    }
    return kFail;
}

uint32 OakOscServerThread::stopHSDPListener() {
    (void)listener().stop();
    (void)listener().removeService(kServiceType, nullptr);
    // With the address cleared, setTargetDeviceIPAddress sends no connect messages until the
    // listener has been started again.
    m_hsdpAddress.clear();
    return 0;
}

uint32 OakOscServerThread::changeNetworkInterface(TMS::AbstractMessage const& message) {
    if (!message.isValid() || !message.data("IPAddress").isValid()) {
        return kFail;
    }
    uint32 const r = startHSDPListener(textOf(message.data("IPAddress")));
    // A start that failed half-way may have left the service added or the listener configured;
    // stopping takes that back and clears the own address.
    if (HLIB_FAILED(r)) {
        (void)stopHSDPListener();
    }
    return r;
}

uint32 OakOscServerThread::cancelUpdateComponentInfos() {
    (void)notifyPendingEvent(NotifyDeviceIsNotDiscovered);
    // Cleared again because notifyPendingEvent keeps the name when there is no server, and a
    // cancelled request must not block the next one.
    m_pendingEventName.clear();
    return 0;
}

// Writes the devices found by discovery to the current component's parameters, then checks whether
// the unit that a running fetch is aimed at is still among them.
uint32 OakOscServerThread::refreshDiscoveredDevices() {
    std::vector<DiscoveredDevice> list;
    // A negative result only tells that the last unit's host name was unusable; the others count.
    (void)getDiscoveredDevices(list);
    uint32 const r = setDiscoveredDevicesToPDB(getComponentId(), list);
    if (HLIB_FAILED(r)) {
        return r;
    }
    // Only a fetch of component infos is cancelled when its unit has vanished from the list.
    // Go-online and a manually entered address are not judged by discovery.
    if (!m_targetIpAddress.empty() && m_connectReason == ConnectForComponentInfos) {
        bool found = false;
        for (auto const& d : list) {
            found = found || d.ipAddress == m_targetIpAddress;
        }
        if (!found) {
            (void)cancelUpdateComponentInfos();
        }
    }
    return 0;
}

// Unit id and product must both match, since the id alone may occur on different models. Records
// whose host name carries no unit id are skipped, and an empty string means that no device
// matched.
std::string OakOscServerThread::getDeviceIP(uint32 unitId, std::string const& modelName) const {
    std::vector<BASALT::BasaltHSDPListener::ServiceRecord> records;
    if (HLIB_FAILED(listener().getServices(records, kServiceType))) {
        return std::string();
    }
    for (auto const& record : records) {
        uint32 id = 0;
        if (!HLIB_FAILED(convertHostNameToUnitID(id, record.hostName)) && id == unitId &&
            record.product == modelName) {
            return record.ipAddress;
        }
    }
    return std::string();
}

// The base class sees every message first, and its result is the answer for commands that are
// unknown or not meant for this state. Only messages with id 0 are sorted by CommandName.
uint32 OakOscServerThread::onReceiveMessage(TMS::AbstractMessage const& message) {
    uint32 const base = BasaltAppThread::onReceiveMessage(message);
    if (message.messageId() != 0) {
        return base;
    }
    std::string const command = textOf(message.data("CommandName"));
    if (command == "Test") {
        return changeComponent(message);
    }
    if (command == "PDBSynchronizedTemporarily") {
        return onPDBSynchronizedTemporarily(message, base);
    }
    if (command == "Re:Synchronize") {
        return onReSynchronize(message);
    }
    // The connection ended without a request from here, so there is no pending event; the report
    // goes out under a fixed name and the model status becomes "LOST".
    if (command == "Disconnected") {
        (void)notifyLines("Sync/GoOffline", {"Reason=Remote"});
        return setModelStatus(getComponentId(), "LOST");
    }
    if (command == "UpdateComponentInfos") {
        return onUpdateComponentInfos(message);
    }
    if (command == "NetworkInteface") {
        return changeNetworkInterface(message);
    }
    if (command == "GoOnline") {
        return onGoOnline(message, base);
    }
    // Sent by onTimer when the go-online deadline has passed. Clearing the target and the reason
    // lets a new request start from a clean state.
    if (command == "Re:GoOnline") {
        m_targetIpAddress.clear();
        m_connectReason = NoConnect;
        (void)notifyPendingEvent(NotifyNG);
        return base;
    }
    if (command == "GoOffline") {
        // Only stored here. The report follows when Sync answers with Re:Disconnect.
        m_pendingEventName = textOf(message.data("EventName"));
        return sendToSync("Disconnect");
    }
    if (command == "Re:Disconnect") {
        // Without a pending name nobody asked to go offline. This is the case after a component
        // info fetch, which ends with its own Disconnect once its event has been reported; the
        // model status must not change then.
        if (m_pendingEventName.empty()) {
            return base;
        }
        (void)notifyPendingEvent(passedOnCode(message.data("Result").toUInt32()), {"Reason=Local"});
        return setModelStatus(getComponentId(), "Offline");
    }
    if (command == "Shutdown") {
        return shutdown(message);
    }
    if (command == "VelumScene") {
        return onVelumScene(message, base);
    }
    if (command == "VelumSP" || command == "VelumPreset") {
        return onFileOperation(command, message, base);
    }
    if (command == "VelumProject") {
        return onVelumProject(message, base);
    }
    if (command == "VelumInit") {
        if (!m_facade) {
            return base;
        }
        if (textOf(message.data("Operation")) != "Initialization" || textOf(message.data("Status")) != "Do") {
            return base;
        }
        return m_facade->Initialization(message.data("ComponentId").toUInt32(),
                                        textOf(message.data("ComponentName")).c_str(),
                                        textOf(message.data("WithInitialization")).c_str(),
                                        textOf(message.data("EventName")));
    }
    if (command == "Re:Initialize") {
        uint32 const result = message.data("Result").toUInt32();
        return m_facade ? m_facade->didInitialization(result) : result;
    }
    // Second half of adding the component: the facade initializes it after the AddedVelum
    // announcement. An unusable id text arrives there as 0.
    if (command == "DidAddedVelum") {
        if (!m_facade) {
            return base;
        }
        return m_facade->initializeNTVFor(componentIdOf(textOf(message.data("ComponentId"))));
    }
    return base;
}

// Maps the Operation text to a scene method of the facade. Store and Recall react to the status
// "Start", the others below them to "Do", and the two operations handled first do not look at the
// status at all.
uint32 OakOscServerThread::onVelumScene(TMS::AbstractMessage const& message, uint32 base) {
    std::string const operation = textOf(message.data("Operation"));
    std::string const status = textOf(message.data("Status"));
    uint32 const n = message.data("ComponentId").toUInt32();
    // The texts live until the call returns; an absent key reads as an empty text.
    auto field = [&message](char const* key) { return textOf(message.data(key)); };
    if (operation == "TestRecallSpeed" || operation == "CreateAllScene") {
        // "CreateAllScene" comes without a component: it means the current one.
        uint32 const id = message.data("ComponentId").isValid() ? n : getComponentId();
        SceneList* list = m_facade ? m_facade->getSceneList(id) : nullptr;
        if (list == nullptr) {
            return kFail;
        }
        if (operation == "CreateAllScene") {
            return list->createAllScene();
        }
        return list->testRecallSpeed(id, message.data("TestNum").toUInt32(),
                                     message.data("WithRecallSafe").toUInt32());
    }
    if (!m_facade) {
        return base;
    }
    NTVFacade& f = *m_facade;
    if (operation == "Store") {
        if (status != "Start") {
            return base;
        }
        std::string const category = field("Category");
        // A missing category is passed as null and a present but empty one as "", so the facade
        // can tell the two apart.
        return f.sceneStore(n, message.data("Category").isValid() ? category.c_str() : nullptr,
                            field("Index").c_str(), field("Title").c_str(), field("Comment").c_str());
    }
    if (operation == "Recall") {
        if (status != "Start") {
            return base;
        }
        std::string const category = field("Category");
        // Besides the local component, recall is given the remote component id that the last
        // GoOnline request named.
        return f.sceneRecall(n, m_remoteComponentId, message.data("Category").isValid() ? category.c_str() : nullptr,
                             field("Index").c_str());
    }
    if (status != "Do") {
        return base;
    }
    if (operation == "Delete") {
        return f.sceneRemove(n, field("SnapshotNo").c_str());
    }
    if (operation == "Duplicate") {
        return f.sceneDuplicate(n, field("Src").c_str(), field("Dest").c_str(), field("Title").c_str(),
                                field("Comment").c_str());
    }
    if (operation == "RecallUndo") {
        return f.sceneRecallUndo(n);
    }
    if (operation == "UpdateUndo") {
        return f.sceneUpdateUndo(n);
    }
    if (operation == "DuplicateUndo") {
        return f.sceneDuplicateUndo(n);
    }
    if (operation == "DeleteUndo") {
        return f.sceneRemoveUndo(n);
    }
    if (operation == "FileUndo") {
        return f.sceneFileUndo(n);
    }
    if (operation == "Protect") {
        return f.sceneProtect(n, field("SnapshotNo").c_str(), message.data("OnOff").toUInt32());
    }
    if (operation == "Title") {
        return f.sceneTitle(n, field("SnapshotNo").c_str(), field("String").c_str());
    }
    if (operation == "Comment") {
        return f.sceneComment(n, field("SnapshotNo").c_str(), field("String").c_str());
    }
    return base;
}

uint32 OakOscServerThread::onFileOperation(std::string const& command, TMS::AbstractMessage const& message,
                                           uint32 base) {
    // Other values of Status are passed over, so only a "Do" message starts a file operation.
    if (!m_facade || textOf(message.data("Status")) != "Do") {
        return base;
    }
    NTVFacade& f = *m_facade;
    std::string const operation = textOf(message.data("Operation"));
    uint32 const n = message.data("ComponentId").toUInt32();
    std::string const path = textOf(message.data("FilePath"));
    std::string const eventName = textOf(message.data("EventName"));
    if (command == "VelumSP") {
        if (operation == "Import") {
            return f.speakerDataImport(n, path.c_str(), eventName);
        }
        if (operation == "Export") {
            return f.speakerDataExport(n, path.c_str(), eventName);
        }
        return base;
    }
    std::string const type = textOf(message.data("Type"));
    uint32 const channel = message.data("ChNo").toUInt32();
    if (operation == "Save") {
        return f.presetSave(n, type.c_str(), channel, path.c_str(), eventName);
    }
    if (operation == "Load") {
        return f.presetLoad(n, type.c_str(), channel, path.c_str(), eventName);
    }
    // Copy and paste take neither a path nor an event name, unlike save and load.
    if (operation == "Copy") {
        return f.presetCopy(n, type.c_str(), channel);
    }
    if (operation == "Paste") {
        return f.presetPaste(n, type.c_str(), channel);
    }
    return base;
}

// A save arrives as Prepare and then Do, a load as Do and then Done. Between these messages
// onTimer carries out the file steps, so a Do that succeeds has only started the operation.
uint32 OakOscServerThread::onVelumProject(TMS::AbstractMessage const& message, uint32 base) {
    if (!m_facade) {
        return base;
    }
    NTVFacade& f = *m_facade;
    uint32 const n = message.data("ComponentId").toUInt32();
    std::string const eventName = textOf(message.data("EventName"));
    std::string const operation = textOf(message.data("Operation"));
    std::string const status = textOf(message.data("Status"));
    if (operation == "Save" && status == "Prepare") {
        return f.willProjectSave(n, message);
    }
    if (operation == "Save" && status == "Do") {
        // DeviceControl could not back the current memories up: the project would not hold them.
        if (HLIB_FAILED(message.data("Result").toUInt32()) &&
            f.projectState() == NTVFacade::ProjectSavePrepared) {
            return f.didProjectSave(n, kFail);
        }
        uint32 const r = f.projectSave(n, textOf(message.data("FilePath")).c_str(), eventName.c_str());
        // A failed start is closed here, since no timer step will do it. A refused request is only
        // answered: closing it would end an operation that this request did not start.
        if (HLIB_FAILED(r) && r != NTVFacade::kProjectRequestRefused) {
            (void)f.didProjectSave(n, r);
        }
        return r;
    }
    if (operation == "Load" && status == "Do") {
        uint32 const r = f.projectLoad(n, message, eventName.c_str());
        if (HLIB_FAILED(r) && r != NTVFacade::kProjectRequestRefused) {
            return f.didProjectLoad(n, r);
        }
        return r;
    }
    if (operation == "Load" && status == "Done") {
        // Only the load that waits for DeviceControl ends here; a stray answer changes nothing.
        if (f.projectState() != NTVFacade::ProjectLoadWaiting) {
            return base;
        }
        // passedOnCode converts DeviceControl's result before it is reported as the outcome of the
        // load.
        return f.didProjectLoad(n, passedOnCode(message.data("Result").toUInt32()));
    }
    return base;
}

uint32 OakOscServerThread::sendToSync(char const* command) {
    TMS::AbstractMessage m;
    (void)m.initialize("Sync", TMS::MESSAGE_USER, 0);
    (void)m.addData("CommandName", command);
    return TMS::getThreadByName("Sync").sendMessageWithWaiting(m);
}

// Runs when the other unit's databases can be read. It collects the unit's identity and then goes
// on according to why the connection was made: report the infos, store a manually entered device,
// or start the real synchronization.
uint32 OakOscServerThread::onPDBSynchronizedTemporarily(TMS::AbstractMessage const&, uint32 base) {
    HVariant product, syncVersion, deviceName, unitId;
    uint32 r = readResult(kProfileDB, "Specification/ProductName", product);
    r |= readResult(kProfileDB, "Specification/SyncVersion", syncVersion);
    r |= readResult(kStatusDB, "DeviceName", deviceName);
    r |= readResult(kStatusDB, "UnitID", unitId);
    r |= base;
    uint32 const n = getComponentId();
    int32 const compatible = getCompatible(n);
    uint32 const editors = getConnectedEditorNum();
    // The selected device is updated for every reason, before the reason decides what happens
    // next.
    r |= updateSelectedDevice(n, compatible, textOf(deviceName), editors);

    // Kept in a local because m_connectReason is reset below, before the second half needs it
    // again.
    ConnectReason const reason = m_connectReason;
    switch (reason) {
    case ConnectForComponentInfos:
        (void)notifyPendingEvent(passedOnCode(r));
        break;
    case ConnectForGoOnline: {
        // m_targetDevice is only filled here. onReSynchronize writes it to the parameters once the
        // synchronization has succeeded.
        m_targetDevice.componentId = m_remoteComponentId;
        uint32 e = getComponenInfo(m_remoteComponentId, m_targetDevice.componentName,
                                   m_targetDevice.componentUserName);
        // The checks in this branch report with notifyEvent, which leaves the pending name in
        // place, so several obstacles can each be reported under the same event.
        if (HLIB_FAILED(e)) {
            (void)notifyEvent(m_pendingEventName, NotifyNoNTVComponents);
        }
        // Sending this side's data to the unit would overwrite what other connected editors are
        // working with, so that direction is refused while there are any. Fetching from the unit
        // is not affected.
        if (m_syncDirection == "ClientToServer" && editors != 0) {
            (void)notifyEvent(m_pendingEventName, NotifySomeoneAlreadyConnected);
            e |= kFail;
        }
        if (!canGoOnline()) {
            (void)notifyEvent(m_pendingEventName, NotifyConnectionLimit);
            e |= kFail;
        }
        uint32 version = 0;
        uint32 const t = toChNums(m_targetDevice.componentName, version, m_targetDevice.obaNum,
                                  m_targetDevice.speakerNum, m_targetDevice.subwooferNum);
        m_targetDevice.deviceName = textOf(deviceName);
        m_targetDevice.unitId = unitId.toUInt32();
        m_targetDevice.modelStatus = "Online";
        // Replaces the earlier result instead of merging with it: for go-online only the component
        // info, the two refusals and the channel counts decide.
        r = t | e;
        break;
    }
    case ConnectForManualIP:
        r |= setDiscoveredDeviceByManualIPToPDB(n, DiscoveredDevice{textOf(product), m_targetIpAddress,
                                                                    unitId.toUInt32()});
        break;
    case NoConnect:
        break;
    }
    (void)timers().getTimer(kTimerConnect).stop();
    (void)timers().deleteTimer(kTimerConnect, false);
    // The timer is stopped before the reason is reset; otherwise a later tick would be treated as
    // a repeat and send another connect message.
    m_connectReason = NoConnect;

    if (reason == ConnectForGoOnline) {
        if (HLIB_FAILED(r)) {
            return r;
        }
        // The PIN goes to DeviceControl only; it is never part of a log line.
        std::string const pin = getPIN(n);
        TMS::AbstractMessage sync;
        (void)sync.initialize("DeviceControl", TMS::MESSAGE_USER, 0);
        (void)sync.addData("CommandName", "Synchronize");
        (void)sync.addData("SyncDirection", m_syncDirection.c_str());
        (void)sync.addData("localComponentId", n);
        (void)sync.addData("remoteComponentId", m_remoteComponentId);
        (void)sync.addData("Reason", "Sync");
        (void)sync.addData("InputPIN", "");
        (void)sync.addData("AdditionalPIN", pin.c_str());
        uint32 const sent = TMS::getThreadByName("DeviceControl").sendMessageWithWaiting(sync);
        m_targetIpAddress.clear();
        return sent;
    }
    // The other reasons needed the connection only for reading, so it is closed again. The target
    // is cleared after the message has been sent.
    uint32 const sent = sendToSync("Disconnect");
    m_targetIpAddress.clear();
    return sent;
}

// Handles progress and the end of a synchronization. Result 0 means finished, 1 means under way,
// and anything else is a failure. Result 1 with progress 40 sends "Progress=40" and keeps the
// event pending for the next message; the final outcomes release it.
uint32 OakOscServerThread::onReSynchronize(TMS::AbstractMessage const& message) {
    uint32 const result = message.data("Result").toUInt32();
    uint32 const progress = message.data("Progress").toUInt32();
    std::string const progressLine = "Progress=" + std::to_string(progress);
    uint32 const n = getComponentId();
    uint32 v = result;
    bool refreshed = false;
    if (result == 0) {
        uint32 const s = setTargetDeviceParameter(n, m_targetDevice);
        // When the data came from the unit, the facade has to reload it. The outcome is then
        // success, even if writing the device parameters above failed; in the other direction that
        // write decides.
        if (m_syncDirection == "ServerToClient" && m_facade) {
            (void)m_facade->refresh(n, true);
            refreshed = true;
            v = 0;
        } else {
            v = s;
        }
    }
    if (!refreshed && v == 1) {
        std::vector<std::string> lines{progressLine};
        // The last progress message also carries the success lines, so at 100 the client gets both
        // in one event.
        if (progress == 100) {
            std::vector<std::string> const ok = getNotifyEventMessage(NotifyOK);
            lines.insert(lines.end(), ok.begin(), ok.end());
        }
        (void)notifyLines(m_pendingEventName, lines);
        return 1;
    }
    uint32 code = 0;
    // Before any progress a failure is read as a refusal: 0x8000000F is reported as the connection
    // limit, any other code as a PIN request. With progress above 0 the same codes are reported as
    // a general failure.
    if (!refreshed && HLIB_FAILED(v)) {
        // A refusal or an abort mid-way is a failure too, not only a refused PIN or a full unit.
        code = progress != 0 ? kFail : (v == 0x8000000Fu ? NotifyConnectionLimit : NotifyPINRequired);
    } else if (!refreshed && v > 1) {
        // The unit gave up: report it and free the event for the next request.
        code = kFail;
    }
    (void)notifyPendingEvent(code, {progressLine});
    return refreshed ? 0 : v;
}

uint32 OakOscServerThread::onUpdateComponentInfos(TMS::AbstractMessage const& message) {
    uint32 const c = message.data("ComponentId").toUInt32();
    uint32 const d = message.data("DeviceNo").toUInt32();
    std::string const event = textOf(message.data("EventName"));
    // Only one request can be pending, and none while this side is online as a client. The refusal
    // is reported under the new request's own name, because the pending name belongs to the
    // earlier request.
    if (m_facade && (m_facade->isOnlineClient() || !m_pendingEventName.empty())) {
        (void)notifyEvent(event, NotifyGoOfflineFirst);
        return kFail;
    }
    uint32 const valid = isValidDiscoveredDeviceNo(c, d);
    if (HLIB_FAILED(valid)) {
        (void)notifyEvent(event, NotifyDeviceIsNotDiscovered);
        return valid;
    }
    HVariant address;
    (void)pdb_getParam(c, "Discovery/DiscoveredDevices/IPAddress", d, 0, address);
    uint32 const r = startConnectByIPAddress(textOf(address).c_str(), ConnectForComponentInfos);
    if (HLIB_FAILED(r)) {
        (void)notifyEvent(event, NotifyAlreadyStarted);
        return r;
    }
    // Stored only after the connection has been started, so a request that failed above has been
    // answered already and does not block the next one.
    m_pendingEventName = event;
    return r;
}

uint32 OakOscServerThread::onGoOnline(TMS::AbstractMessage const& message, uint32 base) {
    std::string const event = textOf(message.data("EventName"));
    // Anything but 0 counts as a version mismatch, and the request ends before the members that
    // describe a connection are touched.
    if (getCompatible(getComponentId()) != 0) {
        (void)notifyEvent(event, NotifyVersionMismatch);
        return base;
    }
    m_syncDirection = textOf(message.data("Direction"));
    m_remoteComponentId = message.data("RemoteComponentId").toUInt32();
    // The name is set before connecting, and the result of the connect is not used: an attempt
    // that leads nowhere, even one with an empty address, is ended by the timer under this name.
    m_pendingEventName = event;
    (void)startConnectByIPAddress(textOf(message.data("To")).c_str(), ConnectForGoOnline);
    return base;
}

// A write to a database whose changes are dropped would wake the thread for nothing: the
// pass that a read database's change brings passes over it anyway.
bool OakOscServerThread::wakesForChangesOf(PDB::IParameterDB& db) { return readsChangesOf(db.instanceId()); }

uint32 OakOscServerThread::willOnFoundChangedParameterForSubscriber(PDB::IParameterDB& db, unsigned int) {
    // Changes of the other databases are dropped unread: they are not captured nor scanned at all
    // (their flags stay set, which costs nothing further).
    uint32 const id = db.instanceId();
    if (!readsChangesOf(id)) {
        return PDB::PDB_E_STATE;
    }
    if (id == kComponentDB) {
        // Each pass over the component database starts with an empty collection.
        // onFoundChangedParameter fills it, and didOnFoundChangedParameterForSubscriber passes it
        // on at the end.
        m_pendingVectorChanges.clear();
    }
    return 0;
}

uint32 OakOscServerThread::onFoundChangedParameter(PDB::IParameterDB& db, unsigned int component,
                                                   unsigned int address, unsigned int x, unsigned int y,
                                                   unsigned int) {
    if (db.instanceId() == kStatusDB) {
        return onFoundChangedParameterForStatus(db, component, address, x, y);
    }
    if (db.instanceId() == kProfileDB) {
        return onFoundChangedParameterForProfile(db, component, address, x, y);
    }
    if (db.instanceId() != kComponentDB) {
        return 0;
    }
    // With no client to tell, only the network-address watch looks at a change: vectors need not
    // be gathered. Clients come and go on this thread, so none arrives within the pass.
    if (!changesReachAClient()) {
        return onFoundChangedParameterForHSDP(db, component, address, x, y);
    }
    bool atomic = false;
    uint32 element = 0;
    uint32 elements = 0;
    // A parameter whose kind cannot be determined is treated like a scalar and passed on at once,
    // so its change is not lost.
    if (HLIB_FAILED(atomicParameter(db, component, address, atomic, element, elements)) || !atomic) {
        return onFoundChangedParameterInternal(db, component, address, x, y);
    }
    // Every element of a vector leads to the same first address, so changes at one position fold
    // into one entry. With elements at 40, 41 and 42 and changes at 41 and 42, the key holds 40
    // and the value stays 1, as emplace does not replace it; the pass ends with a single report
    // for 41.
    uint32 const first = getFirstAddressIndexOfAtomicParameter(component, address, element);
    // The first element seen changed names the vector; it is passed on after the scalars.
    (void)m_pendingVectorChanges.emplace(VectorKey(component, first, x, y), element);
    return 0;
}

// False for the component database while no client listens. takeWatchedChanges then looks at the
// two network addresses of each component and spares the walk over everything else.
bool OakOscServerThread::takesAllChangesOf(PDB::IParameterDB& db) {
    return db.instanceId() != kComponentDB || changesReachAClient();
}

// What the walk would find of the two records, in the same order: by component, then address,
// then position.
void OakOscServerThread::takeWatchedChanges(PDB::IParameterDB& db, int set) {
    if (!gl_followNetworkChanges) {
        return;
    }
    for (uint32 c = 0; c < db.componentNum(); ++c) {
        // A copy: a change acted on may resolve the addresses of other components again.
        NetworkAddresses const n = networkAddresses(db, c);
        // Sorted by address to keep the order of the full walk. A missing address is the largest
        // possible number and so ends up second.
        uint32 const watched[2] = {std::min(n.nic, n.manualIp), std::max(n.nic, n.manualIp)};
        for (uint32 i = 0; i < 2; ++i) {
            uint32 const a = watched[i];
            // Skips a missing parameter, and the second entry if both have the same index, so that
            // one change is not acted on twice.
            if (a == kNoAddress || (i == 1 && a == watched[0])) {
                continue;
            }
            PDB::ParameterInfo const& info = db.paramInfo(c, a);
            uint32 const xSize = info.xSize();
            uint32 const ySize = info.ySize();
            for (uint32 x = 0; x < xSize; ++x) {
                for (uint32 y = 0; y < ySize; ++y) {
                    // Only the dirty flags of the given set are consulted, position by position,
                    // because each of the two parameters may have several.
                    if (db.getDirty(set, c, a, x, y)) {
                        (void)onFoundChangedParameterForHSDP(db, c, a, x, y);
                    }
                }
            }
        }
    }
}

uint32 OakOscServerThread::didOnFoundChangedParameterForSubscriber(PDB::IParameterDB& db, unsigned int) {
    if (db.instanceId() != kComponentDB) {
        return 0;
    }
    // Runs after the scalars of the pass, in the order of the keys. The address is rebuilt as
    // first plus the element that was seen changed.
    for (auto const& entry : m_pendingVectorChanges) {
        auto const& [component, first, x, y] = entry.first;
        (void)onFoundChangedParameterInternal(db, component, first + entry.second, x, y);
    }
    return 0;
}

uint32 OakOscServerThread::onFoundChangedParameterInternal(PDB::IParameterDB& db, unsigned int component,
                                                           unsigned int address, unsigned int x,
                                                           unsigned int y) {
    (void)onFoundChangedParameterForHSDP(db, component, address, x, y);
    (void)onFoundChangedParameterForHOSC(db, component, address, x, y);
    return 0;
}

// Remembers the answer of isAtomicParameter for each component position and address, because the
// question comes up with every change. The answers hold only for one layout of the database.
uint32 OakOscServerThread::atomicParameter(PDB::IParameterDB& db, unsigned int component, unsigned int address,
                                           bool& atomic, uint32& element, uint32& elements) {
    uint64 const layout = pdb_layoutEpoch(db);
    // An epoch of 0 gives nothing to compare with, so the cache is bypassed and the question is
    // asked anew each time.
    if (layout == 0) {
        return isAtomicParameter(db, component, address, atomic, element, elements);
    }
    // A new layout may give the same position and address to a different parameter, so everything
    // remembered is dropped.
    if (layout != m_atomicLayout) {
        m_atomicAnswers.clear();
        m_atomicLayout = layout;
    }
    if (component >= m_atomicAnswers.size()) {
        m_atomicAnswers.resize(component + 1);
    }
    std::vector<AtomicAnswer>& answers = m_atomicAnswers[component];
    if (address >= answers.size()) {
        answers.resize(address + 1);
    }
    AtomicAnswer& a = answers[address];
    if (!a.known) {
        a.result = isAtomicParameter(db, component, address, a.atomic, a.element, a.elements);
        a.known = true;
    }
    // Failures are remembered too. The outputs are written only on success, and the element data
    // only for a vector, so the caller's initial values stand otherwise.
    if (HLIB_SUCCEEDED(a.result)) {
        atomic = a.atomic;
        if (a.atomic) {
            element = a.element;
            elements = a.elements;
        }
    }
    return a.result;
}

// Looks up the address indexes of the two network parameters once per component and keeps them.
// The reference points into a vector that grows with higher component numbers, so it must not be
// held across another call.
OakOscServerThread::NetworkAddresses const& OakOscServerThread::networkAddresses(PDB::IParameterDB& db,
                                                                                 unsigned int component) {
    if (component >= m_networkAddresses.size()) {
        m_networkAddresses.resize(component + 1);
    }
    NetworkAddresses& n = m_networkAddresses[component];
    // Unchanged layout, unchanged components: the indexes found last still hold.
    uint64 const layout = pdb_layoutEpoch(db);
    if (layout != 0 && layout == m_networkLayout && n.uniqId != 0xFFFFFFFFu) {
        return n;
    }
    // Marks every component as unresolved, not just this one, since the indexes of the others may
    // have moved as well. They are looked up again when they are next asked for.
    if (layout != m_networkLayout) {
        m_networkLayout = layout;
        for (NetworkAddresses& other : m_networkAddresses) {
            other.uniqId = 0xFFFFFFFFu;
        }
    }
    uint32 const uid = db.uniqId(component).value();
    // A position reused by another component resolves again.
    if (n.uniqId != uid) {
        n.uniqId = uid;
        n.nic = db.getAddressIndex(PDB::UniqId(uid), kNicAddress);
        n.manualIp = db.getAddressIndex(PDB::UniqId(uid), kManualIpAddress);
    }
    return n;
}

// Called for each component change, whether or not an OSC client listens, because discovery has to
// follow the network settings in both cases.
uint32 OakOscServerThread::onFoundChangedParameterForHSDP(PDB::IParameterDB& db, unsigned int component,
                                                          unsigned int address, unsigned int x, unsigned int y) {
    if (!gl_followNetworkChanges) {
        return 0;
    }
    NetworkAddresses const& n = networkAddresses(db, component);
    // The separate test for kNoAddress is needed because a missing parameter is stored with that
    // same value and would otherwise match.
    if (address == kNoAddress || (address != n.nic && address != n.manualIp)) {
        return 0;
    }
    HVariant value;
    unsigned char factor = 0;
    (void)db.getVariant(value, component, address, x, y, &factor, 0);
    std::string const text = textOf(value);
    // A new NIC address ends discovery on the old interface in any case; an empty one leaves it
    // off. After a restart the device list is refreshed through the posted discovery event. An
    // empty manual address is ignored.
    if (address == n.nic) {
        (void)stopHSDPListener();
        if (!text.empty()) {
            (void)startHSDPListener(text);
            (void)onHSDPCallback();
        }
    } else if (!text.empty()) {
        (void)startConnectByIPAddress(text.c_str(), ConnectForManualIP);
    }
    return 0;
}

uint32 OakOscServerThread::onFoundChangedParameterForStatus(PDB::IParameterDB& db, unsigned int component,
                                                            unsigned int address, unsigned int x, unsigned int y) {
    HVariant value;
    (void)db.getVariant(value, component, address, x, y, nullptr, 0);
    std::string const name = db.getAddressId(component, address).address();
    // For either direction of synchronization, the count is copied into the current component's
    // remainingNum parameter.
    if (name == "DirSyncFrom/Snapshot/InitSyncNum" || name == "DirSyncTo/Snapshot/InitSyncNum") {
        (void)pdb_setParam(getComponentId(), "Scene/Sync/Scene/remainingNum", 0, 0, HVariant(value.toUInt32()),
                           kInternalFactor);
    }
    return 0;
}

uint32 OakOscServerThread::onFoundChangedParameterForProfile(PDB::IParameterDB& db, unsigned int component,
                                                             unsigned int address, unsigned int x, unsigned int y) {
    HVariant value;
    (void)db.getVariant(value, component, address, x, y, nullptr, 0);
    (void)db.getAddressId(component, address);
    return 0;
}

bool OakOscServerThread::changesReachAClient() const { return m_parameter.hasChangeListener(); }

// Without a listening client a change has no urgent receiver. onReceiveLocalEvent takes the
// waiting ones before it handles socket data, so a client that registers then does not get them as
// news.
bool OakOscServerThread::changesCanWait() const { return !changesReachAClient(); }

uint32 OakOscServerThread::onWakeup() {
    uint32 const r = BasaltAppThread::onWakeup();
    // Everything that gives the timer work starts on this thread, in a pass that ends here.
    bool const quiet = status() == TMS::RUN && (m_oscServer == nullptr || !m_oscServer->hasTimerWork()) &&
                       (!m_facade || m_facade->projectState() == NTVFacade::ProjectIdle) &&
                       !timers().getTimer(kTimerConnect).isRunning();
    // Decided anew at the end of each wakeup. The slow period applies only in RUN, with no timer
    // work in the server, an idle project state and no connect timer running; otherwise 0 removes
    // it, so that saves, loads and retries keep their pace.
    setQuietTimerPeriod(quiet ? kQuietPeriodMs : 0);
    return r;
}

uint32 OakOscServerThread::onFoundChangedParameterForHOSC(PDB::IParameterDB& db, unsigned int component,
                                                          unsigned int address, unsigned int x,
                                                          unsigned int y) {
    // A change nobody takes is neither read nor named: the model would only find no client for it.
    if (!m_parameter.hasChangeListener()) {
        return 0;
    }
    // The read is made for the factor. The model receives the component id, the address text, the
    // position and the factor, but not this value.
    HVariant value;
    unsigned char factor = 0;
    (void)db.getVariant(value, component, address, x, y, &factor, 0);
    uint32 const uid = db.uniqId(component).value();
    std::string const text = db.getAddressId(component, address).address();
    (void)m_parameter.parameterChanged(uid, text, x, y, factor);
    return 0;
}

} // namespace OAK
