// A 64 MiB file between two file transferers on a loopback unit pair (each unit on its own task
// of the thread system, woken by its sockets and ticked every 50 ms, as the Sync thread runs it), against the
// same stop-and-wait exchange written by hand: 2048-byte chunks, each acknowledged with 8
// bytes, over a plain loopback TCP connection between two threads, read from and written to
// files the same way. fsw_sync alone is measured beside them for its share.
#include "comctrl_ClientUnit.h"
#include "comctrl_DirectorySynchronizer.h"
#include "comctrl_FileAccessor.h"
#include "comctrl_FileTransferer.h"
#include "comctrl_ServerService.h"
#include "comctrl_ServerUnit.h"
#include "fsw.h"
#include "oswrap.h"
#include "vsock_wrappedSocket.h"

#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;
// Must stay a whole number of MiB, because writeSource() writes 1 MiB blocks (64 of them here) and
// the benchmarks compare the received size with this value.
constexpr size_t kFileSize = 64u << 20;
// The chunk size of the hand-written exchange only. Any chunk shorter than this marks the end of
// the file there.
constexpr unsigned kChunk = 2048;

// mkdtemp() replaces the X characters in place, so the string holds the real path afterwards. The
// caller removes the folder.
std::string makeFolder() {
    std::string pattern = (fs::temp_directory_path() / "bench_files_XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) std::abort();
    return pattern;
}

void writeSource(const std::string& path) {
    std::vector<char> block(1 << 20);
    // The multiplication binds before the shift, so i = 8 gives 1048 >> 3 = 131, cut to a char.
    // The same block is then written repeatedly until the file is full.
    for (size_t i = 0; i < block.size(); ++i) block[i] = static_cast<char>(i * 131 >> 3);
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    for (size_t n = 0; n < kFileSize; n += block.size()) out.write(block.data(), static_cast<std::streamsize>(block.size()));
}

// A task of the thread system that owns one unit, as the Sync thread does: it sleeps on its
// task flag, which its socket wake-ups and posted work set (and whose waits also read its
// sockets' bytes), and ticks every 50 ms.
class Host final : public VCOM::IVComWakeupFunction, public ComControl::IUnitConnectObserver {
public:
    ~Host() override { stop(); }
    // The two functions are stored before the task exists, since loop() reads them without a lock.
    // A Host is meant for one start, as m_ended is not set back, and call() needs it to have been
    // started.
    void start(std::function<uint32()> run, std::function<uint32(unsigned)> periodic) {
        m_run = std::move(run);
        m_periodic = std::move(periodic);
        T_OSW_CTSK t = {nullptr, 0, &Host::body, 0, 0, 0, nullptr, "host"};
        if (oswrap_AcreTsk(&m_task, &t) != OSWRAP_E_OK || oswrap_StaTsk(m_task, this) != OSWRAP_E_OK) std::abort();
    }
    // Waits until body() reports the end of the loop before deleting the task, so the loop no
    // longer uses the members when the Host goes away. Clearing m_task makes a second call, such
    // as the destructor's, do nothing.
    void stop() {
        if (m_task == 0) return;
        (void)oswrap_TerTsk(m_task);
        while (!m_ended) std::this_thread::yield();
        (void)oswrap_DelTsk(m_task);
        m_task = 0;
    }
    // Runs fn on the host task and waits for it.
    void call(std::function<void()> fn) {
        // Lives on the caller's stack, which is fine because call() does not return until the
        // posted work has set it. For the same reason call() must not be used from the host task
        // itself: it would wait for work that only its own loop can run.
        std::atomic<bool> done{false};
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            // Queued before the flag is set, so that the woken loop finds the work. Setting done
            // is the last thing the work does, as the captured references die soon after.
            m_work.push_back([&] {
                fn();
                done = true;
            });
        }
        (void)oswrap_VsetTfl(m_task, kWorkBit);
        while (!done) std::this_thread::yield();
    }
    // Only sets a bit and leaves the handling to the loop, so m_run always runs on the host task.
    // Several wake-ups before the loop gets there lead to a single run.
    uint32 wakeup(unsigned short, VCOM::IVCom&) override {
        (void)oswrap_VsetTfl(m_task, kWokenBit);
        return 0;
    }
    uint32 connected(int) override {
        // Counts connections made and is not lowered on a disconnect. It is atomic because the
        // benchmark's thread polls it while the host task may be running.
        ++m_connected;
        return 0;
    }
    uint32 connectFailed(int) override { return 0; }
    uint32 disconnected(int) override { return 0; }
    uint32 unitStateChanged(int) override { return 0; }
    [[nodiscard]] int connectedCount() const { return m_connected; }

private:
    static constexpr uint32 kWokenBit = 0x1;
    // Serves only to end the wait: the loop empties the work queue on every pass, whichever bits
    // it got.
    static constexpr uint32 kWorkBit = 0x2;

    static void body(void* self) {
        static_cast<Host*>(self)->loop();
        // Set after the loop has returned, because stop() spins on it before it deletes the task.
        static_cast<Host*>(self)->m_ended = true;
        (void)oswrap_ExtTsk();
    }
    // Each pass waits for a flag or the next tick, then runs posted work, then the unit's callback
    // if a socket woke it, then the tick if it is due. All use of the unit through this Host
    // therefore stays on one task and needs no lock.
    void loop() {
        auto next = std::chrono::steady_clock::now() + std::chrono::milliseconds(50);
        for (;;) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(next - std::chrono::steady_clock::now());
            uint32 got = 0;
            // A deadline already past is passed as 0; cast directly, the negative count would turn
            // into a very long wait.
            const uint32 rc = oswrap_VtwaiTfl(&got, kWokenBit | kWorkBit, left.count() > 0 ? static_cast<uint32>(left.count()) : 0);
            // A timeout is the normal way to reach a tick. Any other failure of the wait ends the
            // loop, and this is its only exit.
            if (rc != OSWRAP_E_OK && rc != OSWRAP_E_TMOUT) return;
            std::deque<std::function<void()>> work;
            {
                std::lock_guard<std::mutex> lock(m_mutex);
                // Takes the whole queue under the lock and runs it outside, so a slow piece of
                // work does not block others from posting.
                work.swap(m_work);
            }
            for (auto& w : work) w();
            if ((got & kWokenBit) != 0 && m_run) (void)m_run();
            if (std::chrono::steady_clock::now() >= next) {
                if (m_periodic) (void)m_periodic(50);
                // Advances from the planned time, not from now, so delays do not add up: a tick
                // planned for 50 ms but run at 70 ms is followed by one at 100 ms. Missed ticks
                // are made up one per pass.
                next += std::chrono::milliseconds(50);
            }
        }
    }

    std::function<uint32()> m_run;
    std::function<uint32(unsigned)> m_periodic;
    std::mutex m_mutex;
    std::deque<std::function<void()>> m_work;
    uint16 m_task = 0;
    std::atomic<bool> m_ended{false};
    std::atomic<int> m_connected{0};
};

// The receiver's end of a transfer; the benchmark's thread sleeps until it comes, so that it takes
// no turns on the core the transfer runs on.
class DoneMonitor final : public ComControl::IProgressMonitor {
public:
    uint32 start(const char*, ComControl::FileTransStatus, unsigned) override { return 0; }
    uint32 update(const char*, ComControl::FileTransStatus, unsigned, const unsigned char*, unsigned,
                  bool complete) override {
        if (complete) finish();
        return 0;
    }
    // A cancelled transfer must end the wait as well, or the benchmark's thread would sleep for
    // good.
    uint32 cancel(const char*, ComControl::FileTransStatus, unsigned) override {
        finish();
        return 0;
    }
    // Has to come before the transfer is started; later it could wipe out a completion that has
    // already arrived.
    void reset() {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_done = false;
    }
    void wait() {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_cv.wait(lock, [&] { return m_done; });
    }

private:
    void finish() {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            // Set under the mutex so that wait() cannot miss it between testing m_done and going
            // to sleep.
            m_done = true;
        }
        m_cv.notify_one();
    }
    std::mutex m_mutex;
    std::condition_variable m_cv;
    bool m_done = false;
};

void BM_FileTransfererUnitPair(benchmark::State& state) {
    using namespace ComControl;
    static const bool up = oswrap_init() == 0 && vsock_wrappedSocketInitModule() == 0;
    if (!up) std::abort();
    const std::string folder = makeFolder();
    fs::create_directories(folder + "/listen");
    fs::create_directories(folder + "/connect");
    writeSource(folder + "/connect/big.bin");
    FileAccessor listenFiles;
    FileAccessor connectFiles;
    (void)listenFiles.initialize(1, (folder + "/listen").c_str(), 256, '/', nullptr);
    (void)connectFiles.initialize(1, (folder + "/connect").c_str(), 256, '/', nullptr);
    DoneMonitor receiver;
    Host listenHost;
    Host connectHost;
    ClientUnit client;
    ServerService service;
    ServerUnit unit;
    unsigned short port = 0;
    (void)service.initialize(1, listenHost);
    (void)client.initialize(3, 0, 0, 1, 0, listenHost, 0x10000);
    (void)client.setFilePortName(0, "FIL");
    (void)client.registFileAccessor(0, "FIL", listenFiles, 16);
    (void)client.registFileMonitor(0, &receiver);
    ClientUnit* table[1] = {&client};
    (void)service.initialize(table);
    listenHost.start([&] { return service.runCallback(); }, [&](unsigned ms) { return service.periodicHandle(ms); });
    // Opened on the host task, which then reads the sessions' bytes itself.
    listenHost.call([&] { (void)service.listen("127.0.0.1", 0); });
    (void)service.getLocalPort(port);
    VCOM::VComSocketAddress local(NETC_AF_INET, "127.0.0.1");
    (void)unit.initialize(0, 0, 0, 1, 0, local, connectHost, connectHost, 0x10000);
    (void)unit.setFilePortName(0, "FIL");
    (void)unit.registFileAccessor(0, "FIL", connectFiles, 16);
    connectHost.start([&] { return unit.runCallback(); }, [&](unsigned ms) { return unit.periodicHandle(ms); });
    connectHost.call([&] { (void)unit.connect(VCOM::VComSocketAddress(NETC_AF_INET, "127.0.0.1"), port); });
    while (connectHost.connectedCount() == 0 || listenHost.connectedCount() == 0) std::this_thread::yield();

    for (auto _ : state) {
        receiver.reset();
        // Starts as a failure, so that only a 0 returned by startFileTransfer() lets the iteration
        // go on to wait for the receiver.
        uint32 r = 1;
        // Started on the host task, because from here on that task's loop is also driving the
        // unit.
        connectHost.call([&] { r = unit.startFileTransfer(0, "big.bin", SYNC_CLIENT_TO_SERVER); });
        if (r != 0) {
            state.SkipWithError("transfer refused");
            break;
        }
        receiver.wait();
    }
    // Checks the size of what the last iteration left behind; the contents are not compared.
    if (fs::file_size(folder + "/listen/big.bin") != kFileSize) state.SkipWithError("file incomplete");
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kFileSize));
    // The disconnects are posted to the loops and so must come before the hosts stop; a call()
    // after stop() would have no loop to run it.
    connectHost.call([&] { (void)unit.disconnect(); });
    listenHost.call([&] { (void)service.disconnect(); });
    connectHost.stop();
    listenHost.stop();
    fs::remove_all(folder);
}
BENCHMARK(BM_FileTransfererUnitPair)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

// send() may accept only part of the data, so this repeats with the rest. It returns false on an
// error or when nothing was taken, and true at once for n = 0.
bool fullyWrite(int fd, const void* data, size_t n) {
    const char* p = static_cast<const char*>(data);
    while (n > 0) {
        const ssize_t k = ::send(fd, p, n, 0);
        if (k <= 0) return false;
        p += k;
        n -= static_cast<size_t>(k);
    }
    return true;
}
// Collects exactly n bytes however TCP has split them. A recv() result of 0 means the peer closed
// the connection, which counts as failure.
bool fullyRead(int fd, void* data, size_t n) {
    char* p = static_cast<char*>(data);
    while (n > 0) {
        const ssize_t k = ::recv(fd, p, n, 0);
        if (k <= 0) return false;
        p += k;
        n -= static_cast<size_t>(k);
    }
    return true;
}

void tcpPair(int& a, int& b) {
    const int l = ::socket(AF_INET, SOCK_STREAM, 0);
    // The zeroed port lets the system choose a free one, and getsockname() below reads it back for
    // the connect.
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof(addr);
    (void)::bind(l, reinterpret_cast<sockaddr*>(&addr), len);
    (void)::listen(l, 1);
    (void)::getsockname(l, reinterpret_cast<sockaddr*>(&addr), &len);
    // One thread can do both ends: the kernel completes the connection through the listen backlog,
    // so connect() returns before accept() is called.
    a = ::socket(AF_INET, SOCK_STREAM, 0);
    (void)::connect(a, reinterpret_cast<sockaddr*>(&addr), len);
    b = ::accept(l, nullptr, nullptr);
    ::close(l);
    // Without TCP_NODELAY the small writes, the 8-byte headers and answers, could be held back
    // until earlier data is acknowledged, and that delay would swamp the exchange.
    const int one = 1;
    (void)::setsockopt(a, IPPROTO_TCP, TCP_NODELAY, &one, sizeof(one));
    (void)::setsockopt(b, IPPROTO_TCP, TCP_NODELAY, &one, sizeof(one));
}

// The same exchange by hand: chunk header {offset, length}, the bytes, an 8-byte answer; the
// receiver writes a temporary file and renames it into place at the end.
void BM_StopAndWaitByHand(benchmark::State& state) {
    const std::string folder = makeFolder();
    writeSource(folder + "/big.bin");
    int a = -1;
    int b = -1;
    tcpPair(a, b);
    for (auto _ : state) {
        // Each iteration has its own receiver thread on the one connection. This works because a
        // complete transfer leaves no bytes unread on either side.
        std::thread receiver([&] {
            FILE* out = std::fopen((folder + "/tmp.bin").c_str(), "wb");
            std::vector<char> chunk(kChunk);
            for (;;) {
                uint32_t head[2];
                if (!fullyRead(b, head, sizeof(head))) break;
                // Only the length is converted to host order. The header goes back as it came, so
                // the answer repeats the offset and length just received.
                const uint32_t n = ntohl(head[1]);
                if (n > 0 && (!fullyRead(b, chunk.data(), n) || std::fwrite(chunk.data(), 1, n, out) != n)) break;
                if (!fullyWrite(b, head, sizeof(head))) break;
                // Comes after the answer, since the sender reads one for the last chunk too. 64
                // MiB is exactly 32768 full chunks, so the transfer ends with an extra chunk of
                // length 0.
                if (n < kChunk) break;
            }
            std::fclose(out);
            std::rename((folder + "/tmp.bin").c_str(), (folder + "/copy.bin").c_str());
        });
        FILE* in = std::fopen((folder + "/big.bin").c_str(), "rb");
        std::vector<char> chunk(kChunk);
        uint32_t offset = 0;
        for (;;) {
            const size_t n = std::fread(chunk.data(), 1, kChunk, in);
            const uint32_t head[2] = {htonl(offset), htonl(static_cast<uint32_t>(n))};
            if (!fullyWrite(a, head, sizeof(head)) || (n > 0 && !fullyWrite(a, chunk.data(), n))) break;
            // Its contents are not checked; what matters is waiting for it before the next chunk
            // is sent.
            uint32_t answer[2];
            if (!fullyRead(a, answer, sizeof(answer))) break;
            offset += static_cast<uint32_t>(n);
            if (n < kChunk) break;
        }
        std::fclose(in);
        // Joining inside the loop puts the receiver's final close and rename into the measured
        // time.
        receiver.join();
    }
    if (fs::file_size(folder + "/copy.bin") != kFileSize) state.SkipWithError("file incomplete");
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kFileSize));
    ::close(a);
    ::close(b);
    fs::remove_all(folder);
}
BENCHMARK(BM_StopAndWaitByHand)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

// What one commit's flush of every file system costs here.
void BM_FswSync(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(fsw_sync());
}
BENCHMARK(BM_FswSync)->Unit(benchmark::kMillisecond)->UseRealTime();

// ---- the initial exchange of a synchronised directory: 1,000 files of 4 KiB, source to empty
// peer, on the same loopback unit pair, against copying the same files with fsw_copy (and with
// one fsw_sync per file, as each received file's commit does).

constexpr int kDirFiles = 1000;
constexpr size_t kDirFileSize = 4096;

// Creates s0.vlms, s1.vlms and so on. The file number shifts every byte, so neighbouring files
// differ, while numbers 256 apart have equal contents.
void writeDirSource(const std::string& root) {
    fs::create_directories(root);
    std::vector<char> bytes(kDirFileSize);
    for (int f = 0; f < kDirFiles; ++f) {
        for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 7 + f);
        std::ofstream out(root + "/s" + std::to_string(f) + ".vlms", std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    }
}

// Returns the first component that is a DirectorySynchronizer, or nullptr if there is none. With
// the single directory registered below, that is the one to start.
ComControl::DirectorySynchronizer* directoryOf(ComControl::AbstractUnit& unit) {
    for (unsigned i = 0; i < unit.getComponentNum(); ++i) {
        if (auto* d = dynamic_cast<ComControl::DirectorySynchronizer*>(unit.component(i))) return d;
    }
    return nullptr;
}

void BM_DirSyncInitialExchange(benchmark::State& state) {
    using namespace ComControl;
    static const bool up = oswrap_init() == 0 && vsock_wrappedSocketInitModule() == 0;
    if (!up) std::abort();
    for (auto _ : state) {
        // The whole pair is built anew with the clock stopped, because the exchange needs an empty
        // peer folder and the previous iteration would have filled it.
        state.PauseTiming();
        const std::string folder = makeFolder();
        writeDirSource(folder + "/connect/SNAP");
        fs::create_directories(folder + "/listen/SNAP");
        FileAccessor listenFiles[2];
        FileAccessor connectFiles[2];
        for (int k = 0; k < 2; ++k) {
            (void)listenFiles[k].initialize(1, (folder + "/listen/SNAP").c_str(), 256, '/', nullptr);
            (void)connectFiles[k].initialize(1, (folder + "/connect/SNAP").c_str(), 256, '/', nullptr);
        }
        const T_DIRECTORY_INITIALIZE_OPTION extra{true, nullptr, nullptr};
        Host listenHost;
        Host connectHost;
        ClientUnit client;
        ServerService service;
        ServerUnit unit;
        unsigned short port = 0;
        (void)service.initialize(1, listenHost);
        (void)client.initialize(3, 0, 0, 0, 1, listenHost, 0x10000);
        (void)client.setDirectoryPortName(0, "SS0");
        IFileAccessor* listenAccessors[2] = {&listenFiles[0], &listenFiles[1]};
        (void)client.registDirectory(0, "SnapshotNTV", (folder + "/listen/SNAP").c_str(), 10000, listenAccessors, 16,
                                     &extra);
        ClientUnit* table[1] = {&client};
        (void)service.initialize(table);
        (void)service.listen("127.0.0.1", 0);
        (void)service.getLocalPort(port);
        listenHost.start([&] { return service.runCallback(); },
                         [&](unsigned ms) { return service.periodicHandle(ms); });
        VCOM::VComSocketAddress local(NETC_AF_INET, "127.0.0.1");
        (void)unit.initialize(0, 0, 0, 0, 1, local, connectHost, connectHost, 0x10000);
        (void)unit.setDirectoryPortName(0, "SS0");
        IFileAccessor* connectAccessors[2] = {&connectFiles[0], &connectFiles[1]};
        (void)unit.registDirectory(0, "SnapshotNTV", (folder + "/connect/SNAP").c_str(), 10000, connectAccessors, 16,
                                   &extra);
        connectHost.start([&] { return unit.runCallback(); }, [&](unsigned ms) { return unit.periodicHandle(ms); });
        connectHost.call([&] { (void)unit.connect(VCOM::VComSocketAddress(NETC_AF_INET, "127.0.0.1"), port); });
        while (connectHost.connectedCount() == 0 || listenHost.connectedCount() == 0) std::this_thread::yield();
        DirectorySynchronizer* source = directoryOf(unit);
        state.ResumeTiming();

        uint32 r = 1;
        // The synchroniser belongs to the unit, so it is started on the host task and its status
        // is read there too.
        connectHost.call([&] { r = source->start(false); });
        if (r != 0) {
            state.SkipWithError("start refused");
            break;
        }
        // The source completes after the outcome of its last file.
        bool done = false;
        while (!done) {
            // The sleep keeps the polling from crowding the transfer. It also means the end is
            // noticed up to about half a millisecond late, which is part of the measured time.
            std::this_thread::sleep_for(std::chrono::microseconds(500));
            connectHost.call([&] { done = source->getStatus() == DIR_SYNC_STATUS_SYNCHRONIZED; });
        }

        state.PauseTiming();
        size_t arrived = 0;
        // Counts regular files by number only; names and contents are not compared.
        for (const auto& e : fs::directory_iterator(folder + "/listen/SNAP")) arrived += e.is_regular_file() ? 1 : 0;
        if (arrived != kDirFiles) state.SkipWithError("files missing at the peer");
        connectHost.call([&] { (void)unit.disconnect(); });
        listenHost.call([&] { (void)service.disconnect(); });
        connectHost.stop();
        listenHost.stop();
        fs::remove_all(folder);
        // The timer has to be running again when the loop asks for its next iteration, where it is
        // paused at once.
        state.ResumeTiming();
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kDirFiles);
}
// A fixed count, since each iteration carries a long set-up that is not timed and that a
// library-chosen number would repeat many times.
BENCHMARK(BM_DirSyncInitialExchange)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// The same files copied with fsw_copy; with the argument 1 each copy is followed by fsw_sync.
void BM_FswCopyDirFiles(benchmark::State& state) {
    const bool synced = state.range(0) != 0;
    for (auto _ : state) {
        state.PauseTiming();
        const std::string folder = makeFolder();
        writeDirSource(folder + "/from");
        fs::create_directories(folder + "/to");
        state.ResumeTiming();
        for (int f = 0; f < kDirFiles; ++f) {
            // Must match the names that writeDirSource() gives its files.
            const std::string name = "/s" + std::to_string(f) + ".vlms";
            if (fsw_copy((folder + "/from" + name).c_str(), (folder + "/to" + name).c_str()) != 0) {
                state.SkipWithError("copy failed");
            }
            // With the argument 1 this makes 1000 flushes per iteration, one after each copy, so
            // the difference between the two runs is the cost of flushing.
            if (synced) (void)fsw_sync();
        }
        state.PauseTiming();
        fs::remove_all(folder);
        state.ResumeTiming();
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kDirFiles);
}
BENCHMARK(BM_FswCopyDirFiles)->Arg(0)->Arg(1)->ArgName("synced")->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
