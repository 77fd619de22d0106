/*
 * Implements a one-way stop latch: stop() sets a flag under the mutex and wakes the waiters, and
 * run() sleeps until it sees the flag, which is never reset.
 */
#include "ossupport_MainLoop.h"

namespace OSSUPPORT {

MainLoop::MainLoop() : m_stop(false) {}

MainLoop::~MainLoop() { stop(); }

MainLoop& MainLoop::getMain() {
    static MainLoop loop;
    return loop;
}

void MainLoop::run() {
    std::unique_lock<std::mutex> lock(m_mutex);
    // The predicate is tested before sleeping and after each wake-up, so an earlier stop returns
    // at once and a spurious wake-up does not end the wait.
    m_stopped.wait(lock, [this] { return m_stop; });
}

void MainLoop::stop() {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // Set under the mutex, so the change cannot fall between a waiter's test and its sleep,
        // where the notification would be missed.
        m_stop = true;
    }
    // Sent after unlocking, so a woken thread need not wait for this one to release the mutex.
    m_stopped.notify_all();
}

bool MainLoop::isStopped() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_stop;
}

}  // namespace OSSUPPORT
