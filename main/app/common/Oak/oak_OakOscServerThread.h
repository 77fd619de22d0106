// The component's OSC server thread ("VelumOscServer"): it owns the OSC control server with the
// component's parameter, device and meter models, adds the object component when the databases
// are ready, passes database changes on to the OSC clients and runs the editor's operations.
#ifndef OAK_OAKOSCSERVERTHREAD_H
#define OAK_OAKOSCSERVERTHREAD_H

#include "VComDefs.h"
#include "common_BasaltAppThread.h"
#include "common_BasaltHSDPListener.h"
#include "common_JuniperStartupOption.h"
#include "hlib_HVariant.h"
#include "hosc_IOscServer.h"
#include "oak_NTVComponent.h"
#include "oak_OakOscDeviceController.h"
#include "oak_OakOscMeter.h"
#include "oak_OakOscParameter.h"
#include "oak_OakTargetDevice.h"
#include "ossupport_Network.h"

#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

namespace OAK {

class NTVFacade;

// The component id of a text's leading decimal number; 0 (no component) without one or when it
// does not fit a component id (0..65535).
uint32 componentIdOf(std::string const& text);

// The listen port of the start-up option hosc_port: 0 when the option is absent; a whole decimal
// number 0 to 65535 gives its port; any other text logs an error naming it and gives 0.
uint16 getHoscPort(HVariant const& option);

// Why a UDP port cannot be bound on all IPv4 addresses, as a short text for a log line.
std::string describeUdpPortFailure(uint16 port);

// Prints every network interface with an IPv4 address on the standard output; 0.
uint32 showAllNics();

// The current component.
struct T_CURRENT_INFO {
    std::string componentId;
    std::string componentName;
    uint32 numX = 0;
    uint32 numY = 0;
    std::string text1;
    std::string text2;
    std::string text3;
    uint32 value = 0;
};

// How the thread reads the host's interfaces; tests script their own.
struct NetworkInterfaceFunctions {
    uint32 (*getNetworkInterfaces)(std::vector<OSSUPPORT::NetworkInterface>& list);
    uint32 (*getIPSettings)(char const* name, bool& dhcp, OSSUPPORT::IPv4Address& address,
                            OSSUPPORT::IPv4Address& mask, OSSUPPORT::IPv4Address& gateway, bool current);
    uint32 (*getMacAddress)(char const* name, unsigned char* address, unsigned int size);
};

class OakOscServerThread : public BASALT::BasaltAppThread,
                           public VCOM::IVComWakeupFunction,
                           public BASALT::IBasaltHSDPCallback {
public:
    enum ConnectReason : uint32 {
        ConnectForComponentInfos = 0,
        ConnectForManualIP = 1,
        ConnectForGoOnline = 2,
        NoConnect = 3,
    };

    // Local events of this thread.
    enum : uint32 { EVENT_SOCKET = 16, EVENT_WAKEUP = 17, EVENT_DISCOVERY = 18 };

    OakOscServerThread();
    ~OakOscServerThread() override;

    uint32 onTimer(uint32 timerId, uint32 count) override;
    uint32 onInitialize(TMS::DataMap const& args) override;
    uint32 onChangeStatus(TMS::ThreadStatus status, TMS::DataMap const& args) override;
    uint32 onChangeSystemInfo() override;
    uint32 onReceiveMessage(TMS::AbstractMessage const& message) override;
    uint32 onFinalize() override;
    uint32 onChangeRunMode(BASALT::RUNMODE mode) override;
    uint32 onChangePDBStatus(BASALT::PDBSTAT state) override;
    uint32 onReceiveLocalEvent(unsigned int event) override;
    bool wakesForChangesOf(PDB::IParameterDB& db) override;
    // With no client listening, a pass only watches the network address: its timer serves.
    bool changesCanWait() const override;
    // With no client, connection attempt or project step its timer serves nothing but the changes
    // that wait: it is then ticked as the other threads are, every 100 ms.
    uint32 onWakeup() override;
    // With no client listening, only the network-address records of the component database are
    // read: the other changes would be passed over one by one.
    bool takesAllChangesOf(PDB::IParameterDB& db) override;
    void takeWatchedChanges(PDB::IParameterDB& db, int set) override;
    uint32 willOnFoundChangedParameterForSubscriber(PDB::IParameterDB& db, unsigned int subscribeId) override;
    uint32 onFoundChangedParameter(PDB::IParameterDB& db, unsigned int component, unsigned int address,
                                   unsigned int x, unsigned int y, unsigned int subscribeId) override;
    uint32 didOnFoundChangedParameterForSubscriber(PDB::IParameterDB& db, unsigned int subscribeId) override;

    // Raises the discovery refresh on this thread.
    uint32 onHSDPCallback() override;
    // On the socket layer's task: raises the socket event on the owning thread.
    uint32 wakeup(unsigned short ownerTaskId, VCOM::IVCom& socket) override;

    uint32 startServer();
    uint32 addComponent(TMS::AbstractMessage const& message);
    uint32 removeComponent(TMS::AbstractMessage const& message);
    uint32 changeComponent(TMS::AbstractMessage const& message);
    // The current component id; 0 when there is none.
    uint32 getComponentId() const;
    // Releases the thread "System" for a valid message; 0x80000000 otherwise.
    uint32 shutdown(TMS::AbstractMessage const& message);
    uint32 onElmParameterChanged();

    // Connecting to a unit: "Connect" goes to the thread "Sync" now and, for component
    // information and a probe, again every 3000 ms; going online gives up after 3000 ms.
    uint32 startConnectByIPAddress(char const* address, ConnectReason reason);
    // Sends nothing and answers 0 while either address is empty.
    uint32 setTargetDeviceIPAddress(std::string const& own, std::string const& target);
    uint32 onTimerGetDeviceInfos();
    ConnectReason connectReason() const { return m_connectReason; }
    std::string const& targetIpAddress() const { return m_targetIpAddress; }

    // Discovery on the interface holding this dotted IPv4 address; 0x80000000 when none does.
    uint32 startHSDPListener(std::string const& address);
    uint32 stopHSDPListener();
    uint32 changeNetworkInterface(TMS::AbstractMessage const& message);
    // Reports the running component-information fetch as "not discovered"; the fetch goes on.
    uint32 cancelUpdateComponentInfos();
    // The discovered units into the component's parameters (event 18).
    uint32 refreshDiscoveredDevices();
    // The announced address of the unit with this id and model; empty when none.
    std::string getDeviceIP(uint32 unitId, std::string const& modelName) const;
    std::string const& hsdpAddress() const { return m_hsdpAddress; }
    std::string const& pendingEventName() const { return m_pendingEventName; }
    TargetDeviceInfo const& targetDevice() const { return m_targetDevice; }

    static void setNetworkInterfaceFunctions(NetworkInterfaceFunctions const& functions);
    static NetworkInterfaceFunctions realNetworkInterfaceFunctions();
    // Benchmarks compare the change fan-out with and without the network half.
    static void setNetworkChangesFollowed(bool on);

    // The two halves of passing on one changed position of the component database.
    virtual uint32 onFoundChangedParameterForHSDP(PDB::IParameterDB& db, unsigned int component,
                                                  unsigned int address, unsigned int x, unsigned int y);
    // Whether a found change can reach an OSC client: none holds a keep-alive, none is told.
    virtual bool changesReachAClient() const;
    virtual uint32 onFoundChangedParameterForHOSC(PDB::IParameterDB& db, unsigned int component,
                                                  unsigned int address, unsigned int x, unsigned int y);
    uint32 onFoundChangedParameterInternal(PDB::IParameterDB& db, unsigned int component,
                                           unsigned int address, unsigned int x, unsigned int y);
    uint32 onFoundChangedParameterForStatus(PDB::IParameterDB& db, unsigned int component, unsigned int address,
                                            unsigned int x, unsigned int y);
    uint32 onFoundChangedParameterForProfile(PDB::IParameterDB& db, unsigned int component,
                                             unsigned int address, unsigned int x, unsigned int y);

    // Reports an operation's result to every keep-alive client as an event notification.
    uint32 notifyEvent(std::string const& eventName, uint32 code, std::vector<std::string> const& extra = {});
    // The same for the pending event, which is then emptied; nothing while there is none.
    uint32 notifyPendingEvent(uint32 code, std::vector<std::string> const& extra = {});

    HOSC::IOscServer* oscServer() const { return m_oscServer; }
    NTVFacade* facade() const { return m_facade.get(); }
    OakOscParameter& parameter() { return m_parameter; }
    T_CURRENT_INFO const& currentInfo() const { return m_currentInfo; }

protected:
    // The start-up options the thread reads; tests give their own.
    virtual JUNIPER::JuniperStartupOption const& startupOption() const;
    // Exactly these lines to every keep-alive client; nothing for an empty event name.
    virtual uint32 notifyLines(std::string const& eventName, std::vector<std::string> const& lines);

private:
    typedef std::tuple<uint32, uint32, uint32, uint32> VectorKey;

    // Address indexes of the two network parameters of one component.
    struct NetworkAddresses {
        uint32 uniqId = 0xFFFFFFFFu;
        uint32 nic = 0xFFFFFFFFu;
        uint32 manualIp = 0xFFFFFFFFu;
    };

    // What isAtomicParameter answers for one address.
    struct AtomicAnswer {
        bool known = false;
        uint32 result = 0;
        bool atomic = false;
        uint32 element = 0;
        uint32 elements = 0;
    };

    uint32 destroyServer();
    uint32 startUp();
    TMS::AbstractMessage addComponentMessage() const;
    uint32 postAddedVelum();
    // The object component again, when a configuration rebuild removed it after the start-up add.
    uint32 addComponentAgain();
    NetworkAddresses const& networkAddresses(PDB::IParameterDB& db, unsigned int component);
    // isAtomicParameter's answer, found once per address while the database's layout stays: a scan
    // asks it for every changed element.
    uint32 atomicParameter(PDB::IParameterDB& db, unsigned int component, unsigned int address, bool& atomic,
                           uint32& element, uint32& elements);
    uint32 onPDBSynchronizedTemporarily(TMS::AbstractMessage const& message, uint32 base);
    uint32 onReSynchronize(TMS::AbstractMessage const& message);
    uint32 onUpdateComponentInfos(TMS::AbstractMessage const& message);
    uint32 onGoOnline(TMS::AbstractMessage const& message, uint32 base);
    uint32 onVelumScene(TMS::AbstractMessage const& message, uint32 base);
    uint32 onFileOperation(std::string const& command, TMS::AbstractMessage const& message, uint32 base);
    uint32 onVelumProject(TMS::AbstractMessage const& message, uint32 base);
    uint32 sendToSync(char const* command);

    HOSC::IOscServer* m_oscServer = nullptr;
    OakOscDeviceController m_deviceController;
    OakOscParameter m_parameter;
    OakOscMeter m_meter;
    VDevice::NTVComponent m_component;
    T_CURRENT_INFO m_currentInfo;
    std::string m_hsdpAddress;
    std::string m_targetIpAddress;
    ConnectReason m_connectReason = NoConnect;
    std::string m_pendingEventName;
    std::string m_syncDirection;
    uint32 m_remoteComponentId = 0;
    std::unique_ptr<NTVFacade> m_facade;
    std::map<VectorKey, uint32> m_pendingVectorChanges;
    std::vector<NetworkAddresses> m_networkAddresses;
    // The layout (pdb_layoutEpoch) the network addresses were last checked in; 0: none.
    uint64 m_networkLayout = 0;
    // Per component and address, in the layout m_atomicLayout (0: none kept).
    std::vector<std::vector<AtomicAnswer>> m_atomicAnswers;
    uint64 m_atomicLayout = 0;
    TargetDeviceInfo m_targetDevice;
    bool m_startedUp = false;
};

// The component's security PIN as text (read on the device's own behalf, never over OSC).
std::string getPIN(uint32 componentId);

// The OSC server's notify function: wakes the thread of that task; 0.
uint32 oscServerWakeupFunction(uint16 taskId, uint8 source, uint32 index, uint32 x, uint32 y);

} // namespace OAK

#endif // OAK_OAKOSCSERVERTHREAD_H
