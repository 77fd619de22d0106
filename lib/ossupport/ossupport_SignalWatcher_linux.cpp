/*
 * Takes SIGTERM and SIGINT as readable data on a descriptor and hands them to ordinary functions
 * on a dedicated thread. The signals must be blocked before start(), because a signalfd receives
 * only what is not delivered in the usual way. The thread polls that descriptor beside an eventfd,
 * through which stop() wakes it.
 */
#include "ossupport_SignalWatcher.h"

#include <errno.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <cstdint>

namespace OSSUPPORT {

namespace {

// One set serves both the mask and the signalfd, so the signals blocked and the signals read
// cannot drift apart.
void terminationSet(sigset_t& set) {
    sigemptyset(&set);
    sigaddset(&set, SIGTERM);
    sigaddset(&set, SIGINT);
}

}  // namespace

SignalWatcher::SignalWatcher() : m_signalFd(-1), m_stopFd(-1) {}

SignalWatcher::~SignalWatcher() { (void)stop(); }

uint32 SignalWatcher::blockTerminationSignals() {
    sigset_t set;
    terminationSet(set);
    return pthread_sigmask(SIG_BLOCK, &set, nullptr) == 0 ? HLIB_OK : HLIB_E_FAIL;
}

uint32 SignalWatcher::start(Handler first, Handler later) {
    if (m_thread.joinable()) return HLIB_E_ARG;
    sigset_t set;
    terminationSet(set);
    m_signalFd = signalfd(-1, &set, SFD_CLOEXEC);
    m_stopFd = eventfd(0, EFD_CLOEXEC);
    // Either descriptor may have failed; stop() closes the one that opened and, with no thread
    // running, skips the wake-up and join.
    if (m_signalFd < 0 || m_stopFd < 0) {
        (void)stop();
        return HLIB_E_FAIL;
    }
    // Handlers are stored before the thread starts, so the thread can read them without a lock.
    m_first = std::move(first);
    m_later = std::move(later);
    m_thread = std::thread([this] { watch(); });
    return HLIB_OK;
}

// Must not be called from a handler, since the watcher's thread would then join itself. Repeated
// calls are harmless, as the descriptors are reset to -1.
uint32 SignalWatcher::stop() {
    if (m_thread.joinable()) {
        uint64_t one = 1;
        while (write(m_stopFd, &one, sizeof one) < 0 && errno == EINTR) {
        }
        // Joined before the descriptors close, so the thread never polls a closed one.
        m_thread.join();
    }
    if (m_signalFd >= 0) close(m_signalFd);
    if (m_stopFd >= 0) close(m_stopFd);
    m_signalFd = m_stopFd = -1;
    return HLIB_OK;
}

void SignalWatcher::watch() {
    bool seen = false;
    for (;;) {
        pollfd fds[2] = {{m_signalFd, POLLIN, 0}, {m_stopFd, POLLIN, 0}};
        if (poll(fds, 2, -1) < 0) {
            if (errno == EINTR) continue;
            return;
        }
        // Checked before the signal, so when both are ready the stop wins and the signal stays
        // pending.
        if (fds[1].revents) return;
        if (!fds[0].revents) continue;
        signalfd_siginfo info;
        ssize_t n = read(m_signalFd, &info, sizeof info);
        if (n != (ssize_t)sizeof info) continue;
        const Handler& handler = seen ? m_later : m_first;
        // Set even when the first handler is empty: that signal is consumed and the next goes to
        // m_later.
        seen = true;
        if (handler) handler((int)info.ssi_signo);
    }
}

}  // namespace OSSUPPORT
