// Sockets owned by a real thread of the thread system: the wake-up raises event 16 on the
// owner, which runs the socket callbacks in its own loop.
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "VComTcpClientSocket.h"
#include "VComTcpServerSocket.h"
#include "VComUdpSocket.h"
#include "tms_AbstractThread.h"
#include "tms_ThreadRepository.h"
#include "vcom_test_util.h"

namespace {

using namespace vcomtest;

// Runs TCP and UDP sockets on a thread of the thread system, while the test thread directs and
// observes. A test passes its work to SocketOwner::run as a job, which creates the sockets, lists
// them in owner.sockets and starts the traffic on the owner's task. A socket's wake-up then raises
// the event on that task, whose handler runs the callbacks of the listed sockets. The test thread
// polls the recorded calls under their mutex, and reaches strings filled by a receive hook through
// a further job.
const uint32 kSocketEvent = 16;
const uint32 kJob = 0x5C0;

// Tries the condition up to 20000 times with 1 ms between, so it gives up after 20 s or somewhat
// more. The condition runs on the calling thread and may itself post jobs.
bool eventually(const std::function<bool()>& cond)
{
    for (int i = 0; i < 20000; ++i) {
        if (cond()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return cond();
}

// True once the thread sleeps in an epoll wait (about 20 s at most).
bool sleepsInEpoll(pid_t tid)
{
    char path[64];
    // The wchan entry names the kernel function in which the thread is blocked.
    snprintf(path, sizeof(path), "/proc/self/task/%d/wchan", (int)tid);
    return eventually([&] {
        char wchan[64] = {};
        // Opened anew on each try, because the entry has to be read afresh to show the thread's
        // present state.
        FILE* f = fopen(path, "r");
        if (f == nullptr) return false;
        // One byte is kept back for the terminator, which fread does not write.
        size_t n = fread(wchan, 1, sizeof(wchan) - 1, f);
        fclose(f);
        wchan[n] = '\0';
        return strcmp(wchan, "do_epoll_wait") == 0;
    });
}

// The wake-up every service gives its sockets: look the owner up by task id, raise event 16.
class ThreadWakeup : public VCOM::IVComWakeupFunction {
public:
    uint32 wakeup(unsigned short ownerTaskId, VCOM::IVCom&) override
    {
        // Stored before the event is raised, so whoever sees the result of the event also sees
        // this task id.
        lastTask = ownerTaskId;
        unsigned short caller = 0;
        // If the caller's id cannot be had, the previous value stays.
        if (oswrap_GetTskId(&caller) == OSWRAP_E_OK) lastCaller = caller;
        return TMS::getThreadByTaskId(ownerTaskId).sendEvent(kSocketEvent);
    }
    std::atomic<unsigned short> lastTask{0};
    std::atomic<unsigned short> lastCaller{0};  // the task the wake-up ran on
};

// Counts what the sockets report; read by the test thread.
class SharedCallback : public VCOM::IVComCallback {
public:
    uint32 onConnected(unsigned int u, signed char s) override { return add("connected", u, s, 0); }
    uint32 onConnectionFailed(unsigned int u, signed char s, VCOM::ConnectionError e) override
    {
        return add("connectionFailed", u, s, e);
    }
    uint32 onDisconnected(unsigned int u, signed char s) override { return add("disconnected", u, s, 0); }
    uint32 onAccepted(unsigned int u, signed char s, signed char c) override { return add("accepted", u, s, c); }
    uint32 onReceived(unsigned int u, signed char s) override
    {
        // The lock is released before the hook runs, so the hook may call count() or argOf(). It
        // also means the test thread can see "received" counted before the hook has taken the
        // bytes.
        add("received", u, s, 0);
        if (whenReceived) whenReceived(u, s);
        return 0;
    }
    uint32 onSent(unsigned int u, signed char s) override { return add("sent", u, s, 0); }
    uint32 onCommunicationFailed(unsigned int u, signed char s, VCOM::CommError e) override
    {
        return add("commFailed", u, s, e);
    }
    // Matches by user and not by session, so a server and its children are counted together.
    size_t count(const std::string& what, unsigned int user) const
    {
        std::lock_guard<std::mutex> l(m_mutex);
        size_t n = 0;
        for (const Call& c : m_calls) n += c.what == what && c.user == user;
        return n;
    }
    // Gives the argument of the earliest matching call, or -1 if there is none yet.
    int argOf(const std::string& what, unsigned int user) const
    {
        std::lock_guard<std::mutex> l(m_mutex);
        for (const Call& c : m_calls)
            if (c.what == what && c.user == user) return c.arg;
        return -1;
    }
    // The mutex does not cover this, so tests set it before the job that starts the sockets.
    std::function<void(unsigned int, signed char)> whenReceived;  // runs on the owner thread

private:
    uint32 add(const char* what, unsigned int u, signed char s, int arg)
    {
        std::lock_guard<std::mutex> l(m_mutex);
        m_calls.push_back({what, u, s, arg});
        return 0;
    }
    mutable std::mutex m_mutex;
    std::vector<Call> m_calls;
};

// A service thread that owns sockets: jobs run on its task, and event 16 runs their callbacks.
class SocketOwner : public TMS::AbstractThread {
public:
    SocketOwner() : TMS::AbstractThread(8) {}
    ~SocketOwner() override { (void)release(); }

    // Waits until the job has finished, which lets a job capture the caller's locals by reference.
    // There is one job slot, so calls must not overlap. The owner's own task must not call it,
    // since it would wait for a message that it has to handle itself.
    void run(const std::function<void()>& job)
    {
        {
            std::lock_guard<std::mutex> l(m_mutex);
            m_job = job;
        }
        // Cleared before the message goes out; clearing it afterwards could wipe the mark of a job
        // that had already finished.
        m_done = false;
        TMS::AbstractMessage m(kJob);
        ASSERT_EQ(0u, sendMessageWithWaiting(m));
        ASSERT_TRUE(eventually([this] { return m_done.load(); }));
    }
    uint32 onReceiveMessage(const TMS::AbstractMessage& m) override
    {
        if (m.messageType() != TMS::MESSAGE_USER || m.messageId() != kJob) return 0;
        std::function<void()> job;
        {
            std::lock_guard<std::mutex> l(m_mutex);
            // Taking the job out leaves the slot empty and lets the job run without the lock.
            job.swap(m_job);
        }
        if (job) job();
        // Set last, as it releases the waiting caller, who may then read what the job wrote.
        m_done = true;
        return 0;
    }
    uint32 onReceiveEvent(uint32 bit) override
    {
        if (bit != kSocketEvent) return 0;
        // Counted before the callbacks run, so a test that has seen a callback also finds this
        // above 0.
        ++socketEvents;
        // The event does not tell which socket raised it, so each listed one is run and the
        // answers of idle ones are ignored.
        for (VCOM::IVCom* s : sockets) (void)s->runCallback(callback);
        return 0;
    }

    std::vector<VCOM::IVCom*> sockets;  // used on the owner's task only
    SharedCallback callback;
    std::atomic<int> socketEvents{0};

private:
    std::mutex m_mutex;
    std::function<void()> m_job;
    std::atomic<bool> m_done{false};
};

class VComOnThread : public Fixture {
protected:
    void SetUp() override
    {
        ASSERT_EQ(0u, TMS::createThreadRepository());
        ASSERT_EQ(0u, owner.initialize("SockOwner", 0, 0, 0x4000, 0x10000, 20, 0, TMS::AbstractMessage::getNullDataMap()));
        // The thread must have reached STOP before it is started.
        ASSERT_EQ(0u, owner.waitStatus(TMS::STOP));
        ASSERT_EQ(0u, owner.start(TMS::AbstractMessage::getNullDataMap()));
    }
    void TearDown() override
    {
        // Sockets go on the task that owns them.
        owner.run([this] {
            // The list is emptied along with the sockets, so a later event finds no pointer to a
            // destroyed one. A test creates only some of them, and reset() on an empty pointer
            // does nothing.
            owner.sockets.clear();
            udpA.reset();
            udpB.reset();
            client.reset();
            refused.reset();
            server.reset();
        });
        (void)owner.release();
        (void)owner.waitForRelease();
        (void)TMS::destroyThreadRepository();
    }

    SocketOwner owner;
    ThreadWakeup wake;
    std::unique_ptr<VCOM::VComTcpServerSocket> server;
    std::unique_ptr<VCOM::VComTcpClientSocket> client, refused;
    std::unique_ptr<VCOM::VComUdpSocket> udpA, udpB;
};

TEST_F(VComOnThread, TcpClientAndServerWithChildren)
{
    const unsigned int kServer = 1, kClient = 2, kRefused = 3;
    uint16 port = freePort(SOCK_STREAM);
    // Touched on the owner's task alone, by the hook and by jobs, so it needs no lock.
    std::string atClient;
    // The server echoes what its child receives; the client keeps what comes back.
    owner.callback.whenReceived = [&](unsigned int user, signed char session) {
        // The server's events lead to the child with that session; other users are taken to be the
        // client, as the refused socket gets no data.
        VCOM::IVCom* s = user == kServer ? server->getSession(session) : client.get();
        if (s == nullptr) return;
        unsigned char buf[256];
        unsigned int got = 0, sent = 0;
        (void)s->receive(buf, sizeof(buf), got);
        if (user == kServer)
            (void)s->send(buf, got, sent);
        else
            atClient.append((const char*)buf, got);
    };
    owner.run([&] {
        server.reset(new VCOM::VComTcpServerSocket(2));
        client.reset(new VCOM::VComTcpClientSocket);
        refused.reset(new VCOM::VComTcpClientSocket);
        owner.sockets = {server.get(), client.get(), refused.get()};
        // A failed ASSERT in a job leaves just the lambda. The test goes on and then fails in one
        // of the waits below.
        ASSERT_EQ(0u, server->start(kServer, wake));
        ASSERT_EQ(VCOM::VCOM_STARTED, server->listen(loopback(), port));
        ASSERT_EQ(0u, client->start(kClient, wake));
        ASSERT_EQ(VCOM::VCOM_STARTED, client->connect(loopback(), loopback(), port));
        ASSERT_EQ(0u, refused->start(kRefused, wake));
        // Nothing listens on this port, and freePort never gives the server's port a second time.
        uint32 r = refused->connect(loopback(), loopback(), freePort(SOCK_STREAM));
        ASSERT_TRUE(r == VCOM::VCOM_STARTED || HLIB_FAILED(r));
    });
    ASSERT_TRUE(eventually([&] {
        return owner.callback.count("connected", kClient) == 1 && owner.callback.count("connected", kServer) == 1;
    }));
    // The argument of "accepted" is the number of the child, here the first.
    EXPECT_EQ(1, owner.callback.argOf("accepted", kServer));
    EXPECT_EQ(owner.taskId(), wake.lastTask.load());
    EXPECT_GT(owner.socketEvents.load(), 0);
    ASSERT_TRUE(eventually([&] { return owner.callback.count("connectionFailed", kRefused) == 1; }));
    EXPECT_EQ(VCOM::CONNECTION_ERROR_FAILED, owner.callback.argOf("connectionFailed", kRefused));

    owner.run([&] {
        VCOM::VComSocketAddress peer;
        unsigned short peerPort = 0;
        ASSERT_EQ(0u, server->getChildDestination(1, peer, peerPort));
        // Starts as NONE, so that the check below shows that get() filled it in.
        _E_NETC_AF family = NETC_AF_NONE;
        char text[50];
        ASSERT_EQ(0u, peer.get(family, text, sizeof(text)));
        EXPECT_STREQ("127.0.0.1", text);
        EXPECT_EQ(NETC_AF_INET, family);
        unsigned int sent = 0;
        ASSERT_EQ(VCOM::VCOM_STARTED, client->send((const unsigned char*)"ping", 4, sent));
    });
    // Each try posts a small job, because atClient belongs to the owner's task. The bytes go from
    // client to child and back before it holds "ping".
    ASSERT_TRUE(eventually([&] {
        bool done = false;
        owner.run([&] { done = atClient == "ping"; });
        return done;
    }));

    owner.run([&] { EXPECT_EQ(0u, client->disconnect()); });
    // The job returns once the disconnect is asked for; both ends report it later, through events.
    ASSERT_TRUE(eventually([&] {
        return owner.callback.count("disconnected", kClient) == 1 && owner.callback.count("disconnected", kServer) == 1;
    }));
    owner.run([&] { EXPECT_EQ(0u, server->numOfConnection()); });
}

TEST_F(VComOnThread, UdpExchange)
{
    const unsigned int kA = 7, kB = 8;
    uint16 portA = freePort(SOCK_DGRAM), portB = freePort(SOCK_DGRAM);
    std::string atA;
    owner.callback.whenReceived = [&](unsigned int user, signed char) {
        VCOM::VComUdpSocket* s = user == kA ? udpA.get() : udpB.get();
        // Reads until nothing is left, since one onReceived may stand for several datagrams.
        for (;;) {
            unsigned char buf[VCOM::VComUdpSocket::kMaxDatagram];
            unsigned int got = 0, sent = 0;
            if (HLIB_FAILED(s->receive(buf, sizeof(buf), got)) || got == 0) break;
            // B takes the sender of the datagram just read, makes it its destination and answers
            // there. A just collects what comes back.
            if (user == kB) {
                VCOM::VComSocketAddress from;
                unsigned short fromPort = 0;
                (void)s->receiveFrom(from, fromPort);
                (void)s->sendTo(from, fromPort);
                (void)s->send((const unsigned char*)"reply", 5, sent);
            } else {
                atA.append((const char*)buf, got);
            }
        }
    };
    owner.run([&] {
        udpA.reset(new VCOM::VComUdpSocket);
        udpB.reset(new VCOM::VComUdpSocket);
        owner.sockets = {udpA.get(), udpB.get()};
        ASSERT_EQ(0u, udpA->start(kA, wake));
        ASSERT_EQ(0u, udpB->start(kB, wake));
        ASSERT_EQ(0u, udpA->listen(loopback(), portA));
        ASSERT_EQ(0u, udpB->listen(loopback(), portB));
        // Both sockets listen before A sends, as a datagram to a port not yet bound would be lost.
        ASSERT_EQ(0u, udpA->sendTo(loopback(), portB));
        unsigned int sent = 0;
        ASSERT_EQ(VCOM::VCOM_STARTED, udpA->send((const unsigned char*)"request", 7, sent));
    });
    ASSERT_TRUE(eventually([&] {
        bool done = false;
        owner.run([&] { done = atA == "reply"; });
        return done;
    }));
    // A sent one datagram; B's reply is counted under its own user.
    EXPECT_EQ(1u, owner.callback.count("sent", kA));
}

TEST_F(VComOnThread, ADatagramWakesTheThreadOfItsUdpSocketItself)
{
    const unsigned int kA = 1;
    uint16 portA = freePort(SOCK_DGRAM);
    std::string atA;
    // The system's thread id, needed for the /proc path; it is not the task id compared below.
    pid_t ownerThread = 0;
    owner.callback.whenReceived = [&](unsigned int, signed char) {
        unsigned char buf[VCOM::VComUdpSocket::kMaxDatagram];
        unsigned int got = 0;
        while (udpA->receive(buf, sizeof(buf), got) == 0 && got > 0) atA.append((const char*)buf, got);
    };
    owner.run([&] {
        ownerThread = gettid();
        udpA.reset(new VCOM::VComUdpSocket);
        owner.sockets = {udpA.get()};
        ASSERT_EQ(0u, udpA->start(kA, wake));
        ASSERT_EQ(0u, udpA->listen(loopback(), portA));
    });
    // Sent while the thread sleeps: the wake-up runs on the thread's own task, not on the
    // polling task.
    ASSERT_TRUE(sleepsInEpoll(ownerThread));
    // A plain socket on the test thread sends the datagram, so the owner's task takes no part in
    // sending it.
    int raw = socket(AF_INET, SOCK_DGRAM, 0);
    ASSERT_GE(raw, 0);
    sockaddr_in to;
    memset(&to, 0, sizeof(to));
    to.sin_family = AF_INET;
    to.sin_port = htons(portA);
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(4, sendto(raw, "ping", 4, 0, (sockaddr*)&to, sizeof(to)));
    close(raw);
    ASSERT_TRUE(eventually([&] { return owner.callback.count("received", kA) >= 1; }));
    EXPECT_EQ(owner.taskId(), wake.lastTask.load());
    // The wake-up ran on the very task it was meant to wake.
    EXPECT_EQ(owner.taskId(), wake.lastCaller.load());
    std::string got;
    // "received" is counted before the hook reads, so the text is fetched by a job, which runs
    // after that callback has ended.
    owner.run([&] { got = atA; });
    EXPECT_EQ("ping", got);
}

}  // namespace
