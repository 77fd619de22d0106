// scp_test_server [port=N] [sessions=N] [files=DIR]: serves the text control protocol on
// 127.0.0.1 for protocol checks, with fixed models and a file root, until SIGTERM or SIGINT.
#include "VComTcpServerSocket.h"
#include "ossupport_MainLoop.h"
#include "ossupport_SignalWatcher.h"
#include "scp_ScpServer.h"
#include "scp_TestServerFiles.h"
#include "scp_TestServerModels.h"
#include "tms_AbstractThread.h"
#include "tms_SystemThread.h"
#include "tms_ThreadRepository.h"
#include "vsock_wrappedSocket.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <ftw.h>
#include <functional>
#include <mutex>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {

constexpr uint32 kSocketEvent = 16;
constexpr uint32 kChangeEvent = 17;
constexpr uint32 kJob = 0x5C2;
constexpr uint32 kTimerId = 1;
constexpr uint32 kTimerMs = 10;

struct Change {
    unsigned char session;
    unsigned index, x, y;
};

// Queue and mutex stand at file scope because notifyOwner is a free function with no object to
// keep them in.
std::mutex gChangeMutex;
std::deque<Change> gChanges;

// May run on any thread: queue the change and wake the owner.
unsigned notifyOwner(unsigned short task, unsigned char session, unsigned index, unsigned x, unsigned y) {
    {
        std::lock_guard<std::mutex> l(gChangeMutex);
        gChanges.push_back({session, index, x, y});
    }
    // The change is queued before the event is sent, so the owner finds it on waking. Changes may
    // share one wake, as onReceiveEvent takes the whole queue.
    return TMS::getThreadByTaskId(task).sendEvent(kChangeEvent);
}

// The thread that owns the listener and the server: socket callbacks, changes, timer.
class ServerOwner : public TMS::AbstractThread, public VCOM::IVComWakeupFunction {
public:
    ServerOwner() : TMS::AbstractThread(8) {}
    ~ServerOwner() override { (void)release(); }

    // Only signals the owner's task; the socket callback itself runs there, in onReceiveEvent.
    uint32 wakeup(unsigned short ownerTaskId, VCOM::IVCom&) override {
        return TMS::getThreadByTaskId(ownerTaskId).sendEvent(kSocketEvent);
    }

    // Runs job on the owner's task and waits for it.
    bool run(const std::function<void()>& job) {
        // The message carries just an id, so the job is handed over in m_job. The lock is released
        // before sending, because onReceiveMessage takes the same mutex.
        std::unique_lock<std::mutex> l(m_mutex);
        m_job = job;
        m_done = false;
        l.unlock();
        TMS::AbstractMessage m(kJob);
        if (sendMessageWithWaiting(m) != 0) return false;
        l.lock();
        // The predicate covers a job that finished before this wait began. After five seconds
        // without an end the result is false.
        return m_doneCv.wait_for(l, std::chrono::seconds(5), [this] { return m_done; });
    }

    uint32 onReceiveMessage(const TMS::AbstractMessage& m) override {
        if (m.messageType() != TMS::MESSAGE_USER || m.messageId() != kJob) return 0;
        std::function<void()> job;
        {
            std::lock_guard<std::mutex> l(m_mutex);
            job.swap(m_job);
        }
        // Runs without the lock, so that run can take it again and start its timed wait. With the
        // lock held, the five second limit would not begin until the job had ended.
        if (job) job();
        std::lock_guard<std::mutex> l(m_mutex);
        m_done = true;
        m_doneCv.notify_all();
        return 0;
    }

    uint32 onReceiveEvent(uint32 bit) override {
        // Both pointers are null before the set-up job and after the tear-down job in main, so
        // events outside that span are ignored.
        if (server == nullptr || listener == nullptr) return 0;
        if (bit == kSocketEvent) {
            (void)listener->runCallback(*server);
        } else if (bit == kChangeEvent) {
            std::deque<Change> due;
            {
                std::lock_guard<std::mutex> l(gChangeMutex);
                // Taking the queue in one swap keeps the lock away from onFoundDirty, which may
                // then lead to another notifyOwner without a deadlock.
                due.swap(gChanges);
            }
            for (const Change& c : due) (void)server->onFoundDirty(c.session, c.index, c.x, c.y);
        }
        return 0;
    }

    uint32 onTimer(uint32 id, uint32 count) override {
        if (id != kTimerId) return TMS::AbstractThread::onTimer(id, count);
        if (server == nullptr) return 0;
        // File completions run on this task, like the socket events, and ahead of the server's own
        // timer work.
        if (files != nullptr) files->runCompletions();
        (void)server->onTimer();
        return 0;
    }

    // Used on the owner's task only.
    SCP::IScpServer* server = nullptr;
    VCOM::VComTcpServerSocket* listener = nullptr;
    // Borrowed from main's stack, unlike listener, which the tear-down job deletes.
    scp_server::RootFileFactory* files = nullptr;

private:
    std::mutex m_mutex;
    std::condition_variable m_doneCv;
    std::function<void()> m_job;
    bool m_done = false;
};

// Holds the defaults for arguments not given. Port 0 lets the system pick a free port, and an
// empty files makes main create a temporary folder.
struct Options {
    unsigned port = 0;
    unsigned sessions = 3;
    std::string files;
};

// The upper limit is tested after each digit, so v cannot overflow however long the text is: for a
// port, "99999999999" fails at its fifth digit. Signs and blanks fail as non-digits, and out is
// set on success alone.
bool readNumber(const char* text, unsigned low, unsigned high, unsigned& out) {
    if (*text == '\0') return false;
    unsigned long v = 0;
    for (const char* p = text; *p != '\0'; ++p) {
        if (*p < '0' || *p > '9') return false;
        v = v * 10 + static_cast<unsigned long>(*p - '0');
        if (v > high) return false;
    }
    if (v < low) return false;
    out = static_cast<unsigned>(v);
    return true;
}

// An error line for a bad argument, or empty.
std::string parse(int argc, char** argv, Options& o) {
    // Stops at the first bad argument; when one is given twice, the later value wins.
    for (int i = 1; i < argc; ++i) {
        const char* a = argv[i];
        if (std::strncmp(a, "port=", 5) == 0) {
            if (!readNumber(a + 5, 0, 65535, o.port)) return std::string("bad port (0-65535): ") + a;
        } else if (std::strncmp(a, "sessions=", 9) == 0) {
            if (!readNumber(a + 9, 1, 16, o.sessions)) return std::string("bad sessions (1-16): ") + a;
        } else if (std::strncmp(a, "files=", 6) == 0) {
            struct stat st {};
            // The empty name is refused so that an empty o.files keeps meaning "not given", which
            // main relies on. stat follows links, so a link to a folder is accepted.
            if (a[6] == '\0' || ::stat(a + 6, &st) != 0 || !S_ISDIR(st.st_mode)) {
                return std::string("files is not an existing folder: ") + a;
            }
            o.files = a + 6;
        } else {
            return std::string("unknown argument: ") + a;
        }
    }
    return std::string();
}

// A nonzero result makes nftw stop, so the first entry that cannot be removed ends the walk.
int removeEntry(const char* path, const struct stat*, int, struct FTW*) { return ::remove(path); }

// FTW_DEPTH visits a folder after its content, as remove takes empty folders only. FTW_PHYS does
// not follow links, so a link is deleted and its target stays.
void removeTree(const std::string& root) { (void)::nftw(root.c_str(), removeEntry, 16, FTW_DEPTH | FTW_PHYS); }

std::string makeTemporaryRoot() {
    const char* base = std::getenv("TMPDIR");
    std::string pattern = std::string(base != nullptr && *base != '\0' ? base : "/tmp") + "/scp_test_server.XXXXXX";
    // mkdtemp replaces the X characters in place, so pattern then holds the real path. An empty
    // result means failure.
    if (::mkdtemp(pattern.data()) == nullptr) return std::string();
    return pattern;
}

void stopMain(int) { OSSUPPORT::MainLoop::getMain().stop(); }

}  // namespace

// Exits with 2 for bad arguments, 1 when signals cannot be watched or listening fails, and 0 after
// a normal stop. The server is built and destroyed by jobs on the owner's task, while this thread
// waits in the main loop.
int main(int argc, char** argv) {
    Options options;
    const std::string bad = parse(argc, argv, options);
    if (!bad.empty()) {
        std::fprintf(stderr, "scp_test_server: %s\n", bad.c_str());
        return 2;
    }
    (void)OSSUPPORT::SignalWatcher::blockTerminationSignals();
    // Blocking comes before the watcher and the task threads start, because a new thread inherits
    // the signal mask of its creator.
    OSSUPPORT::SignalWatcher signals;
    if (signals.start(stopMain, stopMain) != 0) {
        std::fprintf(stderr, "scp_test_server: termination signals cannot be watched\n");
        return 1;
    }

    // Decides the clean-up at the end: a folder made here is removed, one named by files= is kept.
    // If none could be made, root is empty, files.isOpen() is false and the start fails below.
    const bool ownRoot = options.files.empty();
    const std::string root = ownRoot ? makeTemporaryRoot() : options.files;
    int status = 0;
    {
        // This block closes before removeTree runs, so the locals are gone by then. They are
        // destroyed in reverse order, the owner ahead of the files and models its server was
        // given.
        TMS::TMSystem system;
        const bool socketsUp = system.isUp() && !HLIB_FAILED(vsock_wrappedSocketInitModule());
        scp_server::RootFileFactory files(root);
        scp_server::TestParameter parameter;
        scp_server::TestMeter meter;
        scp_server::TestDevice device;
        ServerOwner owner;
        unsigned short port = 0;
        bool listening = false;
        if (socketsUp && files.isOpen() &&
            owner.initialize("ScpTestServer", 0, 0, 0x8000, 0x10000, 20, kTimerMs,
                             TMS::AbstractMessage::getNullDataMap()) == 0 &&
            owner.waitStatus(TMS::STOP) == 0 && owner.start(TMS::AbstractMessage::getNullDataMap()) == 0) {
            (void)owner.run([&] {
                owner.server = SCP::createScpServer(0);
                // An early return leaves listening false. What was built so far stays in owner for
                // the tear-down job, which also runs after a failed start.
                if (owner.server == nullptr) return;
                owner.listener = new VCOM::VComTcpServerSocket(options.sessions);
                owner.files = &files;
                if (owner.server->initialize(notifyOwner, *owner.listener, device, parameter, meter, files) != 0) return;
                if (owner.listener->start(1, owner) != 0) return;
                if (owner.listener->listen(VCOM::VComSocketAddress(NETC_AF_INET, "127.0.0.1"),
                                           static_cast<unsigned short>(options.port)) != VCOM::VCOM_STARTED) {
                    return;
                }
                // Reads back the port in use, which differs from the option when that was 0.
                if (owner.listener->getLocalPort(port) != 0) return;
                // The timer comes last, once server and listener are ready for onTimer.
                listening = owner.timers().addTimer(kTimerId, kTimerMs, false, owner) == 0 &&
                            owner.timers().getTimer(kTimerId).start() == 0;
            });
        }
        if (listening) {
            std::printf("listening on 127.0.0.1 port %u\n", static_cast<unsigned>(port));
            // Standard output is fully buffered on a pipe, so without the flush a waiting parent
            // process would not see the line.
            std::fflush(stdout);
            OSSUPPORT::MainLoop::getMain().run();
        } else {
            std::fprintf(stderr, "scp_test_server: cannot listen on 127.0.0.1 port %u\n", options.port);
            status = 1;
        }
        if (owner.taskId() != 0) {
            (void)owner.run([&] {
                (void)owner.timers().getTimer(kTimerId).stop();
                // Queued completions hold bare callback pointers, so they go before the server
                // does.
                files.dropCompletions();
                if (owner.listener != nullptr) (void)owner.listener->stop();
                // The server was given a reference to the listener, so the listener is stopped
                // first but deleted after the server.
                if (owner.server != nullptr) (void)SCP::destroyScpServer(owner.server);
                owner.server = nullptr;
                delete owner.listener;
                owner.listener = nullptr;
                owner.files = nullptr;
            });
            (void)owner.release();
            (void)owner.waitForRelease();
        }
        if (socketsUp) (void)vsock_wrappedSocketEndModule();
    }
    if (ownRoot && !root.empty()) removeTree(root);
    (void)signals.stop();
    return status;
}
