// The thread "Diag" that hosts the diagnostics console on a TCP channel while "DiagState" is 1,
// and the identity server thread while diagnostics run on a product unit.
#ifndef COMMON_BASALTDIAGTHREAD_H
#define COMMON_BASALTDIAGTHREAD_H

#include "dbgc_LowIOEtherServer.h"
#include "diagfrwk_DiagConsole.h"
#include "hlib_defs.h"
#include "tms_AbstractThread.h"

namespace MACBAR {
class MacBarServerThread;
}

namespace BASALT {

class BasaltDiagThread : public TMS::AbstractThread, public DiagFramework::IDiagConsoleCallback {
public:
    static constexpr uint16 kConsolePort = 50001;
    static constexpr uint16 kIdentityPort = 50003;
    static constexpr uint32 kConsoleEvent = 16;

    // Both listen on "ConsoleBindAddress" of the product settings; port 0 takes the system's choice.
    explicit BasaltDiagThread(uint16 consolePort = kConsolePort, uint16 identityPort = kIdentityPort);
    ~BasaltDiagThread() override;

    uint32 onTimer(uint32 timerId, uint32 count) override;
    uint32 onInitialize(const TMS::DataMap& args) override;
    uint32 onChangeStatus(TMS::ThreadStatus status, const TMS::DataMap& args) override;
    uint32 onChangeSystemInfo() override;
    uint32 onReceiveEvent(uint32 event) override;
    uint32 onReceiveMessage(const TMS::AbstractMessage& message) override;
    uint32 onWakeup() override;
    uint32 onFinalize() override;

    uint32 onDiagConsoleWakeup(DiagFramework::DiagConsole& console) override;

    uint32 startEtherConsole();
    uint32 stopEtherConsole();

    // For the tests: the console's bound port (0 while unbound) and the identity thread.
    [[nodiscard]] uint16 consoleLocalPort() const { return m_channel.localPort(); }
    [[nodiscard]] MACBAR::MacBarServerThread* identityThread() const { return m_identityThread; }

private:
    void deleteIdentityThread();

    DiagFramework::DiagConsole m_console;
    DBGC::LowIOEtherServer m_channel;
    MACBAR::MacBarServerThread* m_identityThread;
    uint16 m_identityPort;
    int32 m_lastRunMode;
    bool m_consoleBound;
};

}  // namespace BASALT

#endif  // COMMON_BASALTDIAGTHREAD_H
