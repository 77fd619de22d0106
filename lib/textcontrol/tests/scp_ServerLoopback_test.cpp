// The server over a real TCP listener on loopback, its socket callbacks run by the test thread.
#include "VComTcpServerSocket.h"
#include "scp_CommandTestSupport.h"
#include "scp_ScpServer.h"
#include "scp_TestHeap.h"
#include "vcom_test_util.h"

#include <fcntl.h>
#include <poll.h>

#include <chrono>
#include <string>

using namespace SCP;

namespace {

// Owns a listener, a server and the client descriptors. No thread of its own runs the server: it
// moves forward just while readLines() calls runCallback() and onTimer().
class ScpServerLoopback : public vcomtest::Fixture {
protected:
    void SetUp() override {
        (void)scp_test::testHeap();
        param.add("PRM:a", 4, 1, 5);
        server = createScpServer(scp_test::kScpTestHeapId);
        ASSERT_NE(server, nullptr);
        ASSERT_EQ(listener.start(7, wake), 0u);
        // Port 0 lets the system pick a free port, which getLocalPort() then reports for the
        // clients. The listener is up before the server is initialized with it.
        ASSERT_EQ(listener.listen(vcomtest::loopback(), 0), VCOM::VCOM_STARTED);
        ASSERT_EQ(listener.getLocalPort(port), 0u);
        ASSERT_NE(port, 0);
        ASSERT_EQ(server->initialize(nullptr, listener, device, param, meter), 0u);
    }
    void TearDown() override {
        // The order matters: clients close first, then the listener stops, and the server its
        // callbacks are run on is destroyed last.
        for (int fd : clients) ::close(fd);
        (void)listener.stop();
        EXPECT_EQ(destroyScpServer(server), 0u);
    }

    int connectClient() {
        const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(port);
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        EXPECT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
        (void)fcntl(fd, F_SETFL, O_NONBLOCK);
        // The descriptor is recorded so that TearDown can close it. It became non-blocking after
        // connect(), so the connect itself could wait for its result.
        clients.push_back(fd);
        return fd;
    }
    // Runs the owner's work until the client has read `lines` line feeds, at most 5 s.
    std::string readLines(int fd, int lines) {
        std::string got;
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        int seen = 0;
        while (seen < lines && std::chrono::steady_clock::now() < end) {
            (void)listener.runCallback(*server);
            (void)server->onTimer();
            char buf[2048];
            const ssize_t n = ::recv(fd, buf, sizeof buf, MSG_DONTWAIT);
            if (n > 0) {
                got.append(buf, static_cast<size_t>(n));
                // Line feeds are counted again over the whole text after a read, because a reply
                // can arrive in pieces. The continue below skips the wait while data keeps coming.
                // On timeout the partial text is returned, so the caller's comparison shows how
                // far it got.
                seen = 0;
                for (char c : got) seen += c == '\n';
                continue;
            }
            wake.wait(10);
        }
        return got;
    }
    void sendText(int fd, const std::string& s) { ASSERT_EQ(::send(fd, s.data(), s.size(), 0), (ssize_t)s.size()); }

    vcomtest::Wakeup wake;
    VCOM::VComTcpServerSocket listener{2};
    unsigned short port = 0;
    scp_test::RecordingDevice device;
    scp_test::ArrayParameter param;
    ScpMeter meter;
    IScpServer* server = nullptr;
    std::vector<int> clients;
};

}  // namespace

TEST_F(ScpServerLoopback, RawAndJsonClientsGetTheirReplies) {
    const int a = connectClient();
    const int b = connectClient();
    // The array starts at 5 for x 0, so x 1 reads 6 before it is set to 42. Both commands travel
    // in one send and are answered in order.
    sendText(a, "get PRM:a 1 0\nset PRM:a 1 0 42\n");
    EXPECT_EQ(readLines(a, 2), "OK get PRM:a 1 0 6\nOK set PRM:a 1 0 42 \"42.00\"\n");
    sendText(b, "scpmode format json\n");
    // The reply to the format switch is already in the new format. The get that follows finds the
    // 42 written by the first client, since the sessions share one parameter model.
    EXPECT_EQ(readLines(b, 1), "{\"report\":\"OK\",\"command\":\"scpmode\",\"tag\":\"format\",\"data\":\"json\"}\n");
    sendText(b, "{\"command\":\"get\",\"address\":\"PRM:a\",\"x\":1,\"y\":0}\n");
    const std::string json = readLines(b, 1);
    EXPECT_NE(json.find("\"command\":\"get\""), std::string::npos) << json;
    EXPECT_NE(json.find("42"), std::string::npos) << json;
    // The other client still speaks RAW.
    sendText(a, "prmnum\n");
    EXPECT_EQ(readLines(a, 1), "OK prmnum 1\n");
}

TEST_F(ScpServerLoopback, ReplyLargerThanOneReadArrivesWhole) {
    const int a = connectClient();
    std::string many;
    // 200 commands of 14 bytes give 200 replies of 19 bytes, 3800 in all, which is more than the
    // 2048-byte buffer in readLines() takes at once.
    for (int i = 0; i < 200; ++i) many += "get PRM:a 0 0\n";
    sendText(a, many);
    const std::string got = readLines(a, 200);
    std::string want;
    for (int i = 0; i < 200; ++i) want += "OK get PRM:a 0 0 5\n";
    EXPECT_EQ(got, want);
}
