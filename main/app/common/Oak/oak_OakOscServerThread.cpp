#include "oak_OakOscServerThread.h"

#include "VComSocketAddress.h"
#include "hlib_cfg.h"
#include "hlib_strntol.h"
#include "info_BasaltProductInfo.h"
#include "oak_NTVFacade.h"
#include "oak_OakHOSCTestCase.h"
#include "oak_OakPDB.h"
#include "oak_OakThreadCommon.h"
#include "oak_OakXwProtoMemory.h"
#include "ossupport_Network.h"
#include "tms_ThreadRepository.h"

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
constexpr unsigned kLineNotHandled = 640;
constexpr uint32 kFail = 0x80000000u;
constexpr char const* kManufacturer = "Orvell Corporation";
constexpr uint32 kComponentDB = 10;
constexpr uint8 kClients = 10;
constexpr uint32 kTimerServer = 0;
constexpr uint32 kTimerSpare = 1;
constexpr uint32 kTimerConnect = 2;
constexpr uint32 kConnectPeriodMs = 3000;
constexpr uint32 kServerPeriodMs = 10;
constexpr uint32 kSparePeriodMs = 50;
constexpr int32 kObjects = 128;
constexpr int32 kSpeakers = 64;


std::string textOf(HVariant const& v) {
    char const* text = v.toString();
    return text != nullptr ? std::string(text) : std::string();
}

} // namespace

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
            if (address.isSet()) {
                std::printf("%s\t%s\t%s\n", nic.name.c_str(), address.get().c_str(), nic.displayName.c_str());
            }
        }
    }
    std::fflush(stdout);
    return 0;
}

uint32 oscServerWakeupFunction(uint16 taskId, uint8, uint32, uint32, uint32) {
    (void)TMS::getThreadByTaskId(taskId).sendEvent(OakOscServerThread::EVENT_WAKEUP);
    return 0;
}

OakOscServerThread::OakOscServerThread()
    : BASALT::BasaltAppThread(1), m_facade(new (std::nothrow) NTVFacade(false)) {
    (void)BASALT::BasaltHSDPListener::getInstance().initialize(
        kManufacturer, BASALT::BasaltProductInfo::getInstance().productName(BASALT::PRODUCT_CURRENT), this);
}

OakOscServerThread::~OakOscServerThread() {
    (void)BASALT::BasaltHSDPListener::getInstance().finalize();
    (void)destroyServer();
    m_facade.reset();
}

JUNIPER::JuniperStartupOption const& OakOscServerThread::startupOption() const {
    return JUNIPER::JuniperStartupOption::getInstance();
}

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

uint32 OakOscServerThread::onChangeStatus(TMS::ThreadStatus status, TMS::DataMap const& args) {
    if (status == TMS::RUN) {
        (void)registerSubscribeId(0, PDB::SubscribeAttr(1));
    }
    return BasaltAppThread::onChangeStatus(status, args);
}

uint32 OakOscServerThread::onChangeSystemInfo() {
    return BasaltAppThread::onChangeSystemInfo();
}

uint32 OakOscServerThread::onFinalize() {
    return BasaltAppThread::onFinalize();
}

uint32 OakOscServerThread::onChangeRunMode(BASALT::RUNMODE) {
    return 0;
}

uint32 OakOscServerThread::onChangePDBStatus(BASALT::PDBSTAT state) {
    return state == BASALT::PDBSTAT_READY ? startUp() : 0;
}

uint32 OakOscServerThread::startUp() {
    (void)startServer();
    if (HLIB_FAILED(OakXwProtoMemory::getInstance()->initialize())) {
        return kFail;
    }
    JUNIPER::JuniperStartupOption const& options = startupOption();
    uint32 const id = options.getComponentId();
    std::string const idText = std::to_string(id);

    TMS::AbstractMessage add;
    (void)add.initialize(TMS::MESSAGE_USER, 0);
    (void)add.addData("CommandName", "AddComponent");
    (void)add.addData("ComponentId", idText.c_str());
    (void)add.addData("ComponentName", "Velum");
    (void)add.addData("Version", static_cast<int32>(1));
    (void)add.addData("NumX", kObjects);
    (void)add.addData("NumY", kSpeakers);
    (void)add.addData("UpdateCurrent", static_cast<int32>(1));
    // On a second start-up the component is already there; the refusal changes nothing.
    (void)addComponent(add);

    if (options.createHoscTestCase()) {
        (void)createHOSCTestCase();
    }
    if (options.showAllNics()) {
        (void)showAllNics();
    }

    TMS::AbstractMessage added;
    (void)added.initialize("DeviceControl", TMS::MESSAGE_USER, 0);
    (void)added.addData("CommandName", "AddedVelum");
    (void)added.addData("ComponentId", idText.c_str());
    (void)TMS::getThreadByName("DeviceControl").sendMessageWithWaiting(added);
    return 0;
}

uint32 OakOscServerThread::startServer() {
    // A second start-up: the old server still holds the port.
    (void)destroyServer();
    m_oscServer = HOSC::createOscServer(0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr, nullptr,
                                        HOSC::NETWORK_ORIGIN_1, true, false);
    if (m_oscServer == nullptr) {
        return kFail;
    }
    if (m_facade) {
        (void)m_facade->setOSCServer(m_oscServer);
    }
    uint16 const port = getHoscPort(startupOption().hoscPort());
    uint32 const r = m_oscServer->initialize(kClients, VCOM::VComSocketAddress(NETC_AF_INET, "0.0.0.0"), 0,
                                             port, this, oscServerWakeupFunction, m_deviceController,
                                             m_parameter, m_meter, HOSC::NETWORK_ORIGIN_1, true, true, 0);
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

uint32 OakOscServerThread::addComponent(TMS::AbstractMessage const& message) {
    uint32 const r = VDevice::NTVComponent::addComponent(message);
    if (HLIB_FAILED(r)) {
        return r;
    }
    if (message.data("UpdateCurrent").toInt32() == 0) {
        return r;
    }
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
    if (message.data("UpdateCurrent").toInt32() != 0) {
        m_currentInfo = T_CURRENT_INFO();
    }
    return r;
}

uint32 OakOscServerThread::changeComponent(TMS::AbstractMessage const& message) {
    if (!message.isValid()) {
        return kFail;
    }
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

uint32 OakOscServerThread::onTimer(uint32 timerId, uint32 count) {
    uint32 const r = BasaltAppThread::onTimer(timerId, count);
    if (timerId == kTimerConnect) {
        if (m_connectReason != ConnectForGoOnline) {
            // Repeated until the connection is made or given up.
            (void)setTargetDeviceIPAddress(m_hsdpAddress, m_targetIpAddress);
        } else {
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
    // Project saves and loads step here once the facade runs them.
    return r;
}

uint32 OakOscServerThread::startConnectByIPAddress(char const* address, ConnectReason reason) {
    if (address == nullptr) {
        return kFail;
    }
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

uint32 OakOscServerThread::onReceiveLocalEvent(unsigned int event) {
    if (event == EVENT_SOCKET && m_oscServer != nullptr) {
        return m_oscServer->runSocketCallback(0);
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

uint32 OakOscServerThread::notifyEvent(std::string const& eventName, uint32 code,
                                       std::vector<std::string> const& extra) {
    std::vector<std::string> lines = getNotifyEventMessage(code);
    lines.insert(lines.end(), extra.begin(), extra.end());
    if (m_oscServer == nullptr) {
        return 0;
    }
    HOSC::IOscDeviceCallback& device = *m_oscServer;
    return device.onEventExecuted(255, eventName.c_str(), lines);
}

// Stand-in for the commands whose operations are not in this program yet: only the shutdown and
// the answer to the component's announcement are carried out; the others are logged.
uint32 OakOscServerThread::onReceiveMessage(TMS::AbstractMessage const& message) {
    uint32 const base = BasaltAppThread::onReceiveMessage(message);
    if (message.messageId() != 0) {
        return base;
    }
    std::string const command = textOf(message.data("CommandName"));
    if (command == "Shutdown") {
        return shutdown(message);
    }
    if (command == "DidAddedVelum") {
        if (!m_facade) {
            return base;
        }
        return m_facade->initializeNTVFor(componentIdOf(textOf(message.data("ComponentId"))));
    }
    (void)hlib_cfg_devicelog_head(kFile, kLineNotHandled);
    (void)hlib_cfg_devicelog_msg("[W] OakOscServerThread::onReceiveMessage - not handled yet: %s\n",
                                 command.c_str());
    return base;
}

uint32 OakOscServerThread::willOnFoundChangedParameterForSubscriber(PDB::IParameterDB& db, unsigned int) {
    if (db.instanceId() == kComponentDB) {
        m_pendingVectorChanges.clear();
    }
    return 0;
}

uint32 OakOscServerThread::onFoundChangedParameter(PDB::IParameterDB& db, unsigned int component,
                                                   unsigned int address, unsigned int x, unsigned int y,
                                                   unsigned int) {
    if (db.instanceId() != kComponentDB) {
        // Changes of the status database come with the unit link.
        return 0;
    }
    bool atomic = false;
    uint32 element = 0;
    uint32 elements = 0;
    if (HLIB_FAILED(isAtomicParameter(db, component, address, atomic, element, elements)) || !atomic) {
        return onFoundChangedParameterInternal(db, component, address, x, y);
    }
    uint32 const first = getFirstAddressIndexOfAtomicParameter(component, address, element);
    // The first element seen changed names the vector; it is passed on after the scalars.
    (void)m_pendingVectorChanges.emplace(VectorKey(component, first, x, y), element);
    return 0;
}

uint32 OakOscServerThread::didOnFoundChangedParameterForSubscriber(PDB::IParameterDB& db, unsigned int) {
    if (db.instanceId() != kComponentDB) {
        return 0;
    }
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

// The network-address half comes with discovery.
uint32 OakOscServerThread::onFoundChangedParameterForHSDP(PDB::IParameterDB&, unsigned int, unsigned int,
                                                          unsigned int, unsigned int) {
    return 0;
}

uint32 OakOscServerThread::onFoundChangedParameterForHOSC(PDB::IParameterDB& db, unsigned int component,
                                                          unsigned int address, unsigned int x,
                                                          unsigned int y) {
    HVariant value;
    unsigned char factor = 0;
    (void)db.getVariant(value, component, address, x, y, &factor, 0);
    uint32 const uid = db.uniqId(component).value();
    std::string const text = db.getAddressId(component, address).address();
    (void)m_parameter.parameterChanged(uid, text, x, y, factor);
    return 0;
}

} // namespace OAK
