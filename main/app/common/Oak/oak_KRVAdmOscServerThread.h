// The ADM-OSC server thread ("AdmOscServer"): owns the ADM-OSC server with one module per network
// port, both listening on UDP 4002 of every IPv4 address, and binds it to the object component.
#ifndef OAK_KRVADMOSCSERVERTHREAD_H
#define OAK_KRVADMOSCSERVERTHREAD_H

#include "VComDefs.h"
#include "admosc_AdmOscServer.h"
#include "common_BasaltAppThread.h"
#include "oak_KRVAdmOscParameter.h"
#include "ossupport_IPv4Address.h"

#include <atomic>
#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace BASALT {

class KRVAdmOscServerThread : public BasaltAppThread, public VCOM::IVComWakeupFunction {
public:
    enum ServerKind : uint32 { SERVER_KIND_0 = 0, SERVER_KIND_1 = 1 };

    static constexpr uint16 kDefaultPort = 4002;
    static constexpr uint32 kServerTimer = 0;
    static constexpr uint32 kServerPeriodMs = 30;
    static constexpr unsigned int kEventModule0 = 16;
    static constexpr unsigned int kEventModule1 = 17;
    static constexpr uint8 kFirstClientNo = 144;

    // Replies go to sendPort of the sender; the modules listen on listenPort (0: the system
    // chooses).
    explicit KRVAdmOscServerThread(uint16 sendPort = kDefaultPort, uint16 listenPort = kDefaultPort);
    ~KRVAdmOscServerThread() override;

    uint32 onTimer(uint32 timerId, uint32 count) override;
    uint32 onInitialize(const TMS::DataMap& args) override;
    uint32 onChangeStatus(TMS::ThreadStatus status, const TMS::DataMap& args) override;
    uint32 onChangeSystemInfo() override;
    uint32 onReceiveMessage(const TMS::AbstractMessage& message) override;
    uint32 onFinalize() override;
    uint32 onChangeRunMode(RUNMODE mode) override;
    uint32 onChangePDBStatus(PDBSTAT status) override;
    uint32 onChangePDBParam() override;
    uint32 onChangeAudioComponentConfig() override;
    uint32 onRecalled() override;
    uint32 onLibraryListChanged() override;
    uint32 onFileListChanged() override;
    uint32 onProjectChanged() override;
    uint32 onMemoryInitialized() override;
    uint32 onIPAddressChanged(const std::string& interfaceName) override;
    uint32 onPDBSynchronized() override;
    uint32 onReceiveLocalEvent(unsigned int event) override;
    uint32 idleWaitMs() const override;
    uint32 onIdle() override;
    // Subscribes to every database but the fade-time shadow "ComponentFT".
    uint32 registerSubscribeId(unsigned short localId, const PDB::SubscribeAttr& attr) override;
    uint32 onFoundChangedParameter(PDB::IParameterDB& db, unsigned int component, unsigned int address,
                                   unsigned int x, unsigned int y, unsigned int subscribeId) override;
    // From the socket layer's task: posts event 16 or 17 to the owner.
    uint32 wakeup(unsigned short ownerTaskId, VCOM::IVCom& socket) override;

    // 0, or 0x80000000 when the binding or the server cannot be made.
    uint32 constructServices();
    uint32 destructServices();
    uint32 restartAdmOscServerModule(ServerKind kind);

    // Read on the thread's own task.
    ADMOSC::IAdmOscServer* admOscServer() const { return m_admOscServer.load(); }
    KRVAdmOscParameter* admOscParameter() const { return m_admOscParameter; }
    const OSSUPPORT::IPv4Address& interfaceAddress(ServerKind kind) const { return m_interfaceAddress[kind]; }
    bool pdbReady() const { return m_pdbReady; }

    // A burst of datagrams comes in over several receive passes; the subscribers are told once
    // the input has been quiet this long, or once the burst is this old.
    static constexpr uint32 kBurstQuietMs = 1;
    static constexpr auto kBurstLongest = std::chrono::milliseconds(5);

private:
    void destroyServices();
    // Tells the subscribers of the writes of the burst so far.
    void endBurst();

    OSSUPPORT::IPv4Address m_interfaceAddress[2];
    // Also read by the socket layer's task in wakeup.
    std::atomic<ADMOSC::IAdmOscServer*> m_admOscServer;
    bool m_pdbReady;
    KRVAdmOscFactorConverter m_factorConverter;
    KRVAdmOscParameter* m_admOscParameter;
    uint16 m_sendPort;
    uint16 m_listenPort;
    std::vector<uint32> m_subscribed;
    // Open from a burst's first receive pass to its end.
    std::optional<ParamEventBatch> m_burst;
    std::chrono::steady_clock::time_point m_burstBegan;
};

} // namespace BASALT

#endif // OAK_KRVADMOSCSERVERTHREAD_H
