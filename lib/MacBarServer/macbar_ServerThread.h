// The thread "MacBarServer" that hosts the identity server on a TCP channel.
#ifndef MACBAR_SERVERTHREAD_H
#define MACBAR_SERVERTHREAD_H

#include "dbgc_LowIOEtherServer.h"
#include "hlib_defs.h"
#include "macbar_Server.h"
#include "tms_AbstractThread.h"

namespace MACBAR {

class MacBarServerThread : public TMS::AbstractThread, public IMacBarServerCallback {
public:
    static constexpr uint16 kPort = 50003;
    static constexpr uint32 kServerEvent = 16;

    // The channel listens on the port (0: the system's choice) at "ConsoleBindAddress" of the
    // product settings, or at bindAddress when one is given.
    explicit MacBarServerThread(uint16 port = kPort, const char* bindAddress = nullptr);
    ~MacBarServerThread() override;

    // The thread base's initialize, then the server, which starts listening at once; the server's
    // result.
    uint32 initialize(const char* name, int16 priority, uint8 stage, uint32 stackSize, uint32 heapSize,
                      uint32 logLines, uint32 timerMs, const TMS::DataMap& args) override;
    using TMS::AbstractThread::initialize;

    // From the channel's thread: the protocol work is done on this thread through an event.
    uint32 onMacBarServerWakeup(MacBarServer& server) override;

    uint32 onInitialize(const TMS::DataMap& args) override;
    uint32 onChangeStatus(TMS::ThreadStatus status, const TMS::DataMap& args) override;
    uint32 onChangeSystemInfo() override;
    uint32 onReceiveEvent(uint32 event) override;
    uint32 onReceiveMessage(const TMS::AbstractMessage& message) override;
    uint32 onTimer(uint32 timerId, uint32 count) override;
    uint32 onWakeup() override;
    uint32 onFinalize() override;

    // The port the channel listens on; 0 while it does not.
    [[nodiscard]] uint16 localPort() const { return m_channel.localPort(); }

private:
    MacBarServer m_server;
    DBGC::LowIOEtherServer m_channel;
};

}  // namespace MACBAR

#endif  // MACBAR_SERVERTHREAD_H
