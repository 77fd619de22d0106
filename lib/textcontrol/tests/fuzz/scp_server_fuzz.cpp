// Drives the server through the scriptable socket: the input is a list of steps, each a control
// byte (session = byte % 3, step = byte / 4 % 8) and its operands: chunks of bytes received,
// timer passes with the test clock moved on, changes of send room, file completions held or
// released, and clients leaving and coming. Default models and an in-memory file layer.
// Checked besides crashes: every line a client gets is one whole reply, error or notification
// ended by its one line feed; once every client has left only the server's own blocks remain on
// the heap, and none once it is destroyed.
#include "../scp_FakeSocket.h"
#include "../scp_FileTestSupport.h"
#include "../scp_TestHeap.h"
#include "oswrap_testclock.h"
#include "scp_ScpServer.h"

#include <cstdio>
#include <cstdlib>
#include <string>

using namespace SCP;

namespace {

void checkAt(bool ok, int line) {
    if (!ok) {
        std::fprintf(stderr, "check failed at line %d: %s\n", line, scp_test::testHeap().liveTags().c_str());
        std::abort();
    }
}
#define check(x) checkAt((x), __LINE__)

uint32 s_now = 1000;
uint32 testNow() { return s_now; }

bool startsWith(const std::string& s, const char* p) { return s.compare(0, std::strlen(p), p) == 0; }

bool wholeLine(const std::string& l) {
    if (l.empty()) return true;  // the answer to an empty line
    if (l.front() == '{') return l.back() == '}';
    return startsWith(l, "OK ") || startsWith(l, "OKm ") || startsWith(l, "ERROR ") || startsWith(l, "NOTIFY ");
}

// Checks the complete lines of what a client got; the unfinished end stays.
void checkLines(std::string& written) {
    size_t start = 0;
    for (size_t lf = written.find('\n'); lf != std::string::npos; lf = written.find('\n', start)) {
        check(wholeLine(written.substr(start, lf - start)));
        start = lf + 1;
    }
    written.erase(0, start);
}

unsigned char next(const uint8_t*& p, const uint8_t* end) { return p < end ? *p++ : 0; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool once = [] {
        (void)scp_test::testHeap();
        oswrap_detail::timerClock = &testNow;
        return true;
    }();
    (void)once;
    constexpr unsigned kSessions = 3;
    scp_test::CountingHeap& heap = scp_test::testHeap();
    const size_t before = heap.liveBlocks();
    {
        scp_test::FakeListener socket(kSessions);
        ScpDeviceController device;
        ScpParameter parameter;
        ScpMeter meter;
        scp_test::MemoryFileFactory files;
        files.files["a"] = std::string(700, 'a');
        ScpServer* server = static_cast<ScpServer*>(createScpServer(scp_test::kScpTestHeapId));
        check(server != nullptr);
        check(server->initialize(nullptr, socket, device, parameter, meter, files) == 0);
        const size_t own = heap.liveBlocks();
        for (unsigned s = 1; s <= kSessions; ++s) check(server->onAccepted(1, 0, static_cast<signed char>(s)) == 0);

        const uint8_t* p = data;
        const uint8_t* end = data + size;
        while (p < end) {
            const unsigned char control = next(p, end);
            const unsigned s = control % kSessions + 1;
            scp_test::FakeSession& session = socket.sessions[s - 1];
            switch ((control / 4) % 8) {
                case 0:
                case 1:
                case 2:
                case 3: {
                    size_t n = next(p, end) % 96 + 1;
                    if (n > static_cast<size_t>(end - p)) n = static_cast<size_t>(end - p);
                    session.chunks.emplace_back(reinterpret_cast<const char*>(p), n);
                    p += n;
                    (void)server->onReceived(1, static_cast<signed char>(s));
                    break;
                }
                case 4:
                    s_now += next(p, end) * 20u;
                    (void)server->onTimer();
                    break;
                case 5:
                    session.room = next(p, end) * 16u;
                    session.partOf = next(p, end) % 8;
                    (void)server->onSent(1, static_cast<signed char>(s));
                    break;
                case 6:
                    files.deferred = (next(p, end) & 1) != 0;
                    files.flush();
                    break;
                default:
                    session.disconnects = 1;
                    break;
            }
            // A client that left, or that the server let go, comes back as a new one.
            for (unsigned k = 1; k <= kSessions; ++k) {
                scp_test::FakeSession& c = socket.sessions[k - 1];
                checkLines(c.written);
                if (c.disconnects == 0) continue;
                (void)server->onDisconnected(1, static_cast<signed char>(k));
                c = scp_test::FakeSession();
                check(server->onAccepted(1, 0, static_cast<signed char>(k)) == 0);
            }
        }
        // With room again, every client gets the rest of its output, ending in a line feed.
        files.flush();
        for (unsigned k = 1; k <= kSessions; ++k) {
            scp_test::FakeSession& c = socket.sessions[k - 1];
            c.room = 100000;
            c.partOf = 0;
            c.chunks.clear();
            (void)server->onSent(1, static_cast<signed char>(k));
            checkLines(c.written);
            check(c.disconnects != 0 || c.written.empty());
            (void)server->onDisconnected(1, static_cast<signed char>(k));
        }
        files.flush();
        check(files.liveFiles == 0);
        check(heap.liveBlocks() == own);
        check(destroyScpServer(server) == 0);
    }
    check(heap.liveBlocks() == before);
    return 0;
}
