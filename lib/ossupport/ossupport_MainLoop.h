// The main thread's wait: run() blocks until some thread calls stop(); a stop is never lost.
#ifndef OSSUPPORT_MAINLOOP_H
#define OSSUPPORT_MAINLOOP_H

#include "hlib_defs.h"

#include <condition_variable>
#include <mutex>

namespace OSSUPPORT {

// Carries nothing but the stop request: no callbacks or events travel through it.
class MainLoop {
public:
    MainLoop();
    ~MainLoop();
    MainLoop(const MainLoop&) = delete;
    MainLoop& operator=(const MainLoop&) = delete;

    // The process's main loop, made on first use.
    static MainLoop& getMain();

    // Blocks until stop(); returns at once when stop() came earlier, also before this call.
    void run();
    // From any thread, any number of times; the stop stays latched.
    void stop();
    bool isStopped() const;

private:
    mutable std::mutex m_mutex;
    std::condition_variable m_stopped;
    bool m_stop;
};

}  // namespace OSSUPPORT

#endif  // OSSUPPORT_MAINLOOP_H
