// The protocol test server as a program: started with its arguments, spoken to over loopback
// by plain TCP clients, stopped by a signal.
#include "scp_TestSupport.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

// The system headers need not declare this variable, so it is declared here. start() hands it to
// posix_spawn, which gives the server the same environment as the test.
extern char** environ;

namespace {

using scp_test::checksumOf;
using Clock = std::chrono::steady_clock;

// The program, its port and its end.
class ServerProcess {
public:
    ~ServerProcess() {
        // m_pid is above zero only while a child has been spawned and not yet collected. An ASSERT
        // that leaves a test early therefore does not leave a server running. The guard also
        // matters because kill with -1 would signal every process the user may signal.
        if (m_pid > 0) {
            ::kill(m_pid, SIGKILL);
            (void)wait();
        }
        if (m_out >= 0) ::close(m_out);
    }

    // The port from its one line, 0 when none came within 20 s.
    unsigned short start(const std::vector<std::string>& args) {
        // fds[0] is the read end that stays with the test, and fds[1] becomes the standard output
        // of the server.
        int fds[2];
        if (::pipe(fds) != 0) return 0;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
        // The child has no use for the read end, which belongs to the test.
        posix_spawn_file_actions_addclose(&actions, fds[0]);
        std::vector<std::string> all{SCP_TEST_SERVER_PATH};
        all.insert(all.end(), args.begin(), args.end());
        std::vector<char*> argv;
        // posix_spawn takes pointers to mutable characters. They point into the strings of all, so
        // all must not change or grow from here until the spawn returns.
        for (std::string& a : all) argv.push_back(a.data());
        argv.push_back(nullptr);
        const int r = posix_spawn(&m_pid, SCP_TEST_SERVER_PATH, &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        ::close(fds[1]);
        // The test's own copy of the write end is closed just before this. Without that, a read
        // from m_out would never report end of file after the server exits, and both the loop
        // below and rest() depend on it.
        m_out = fds[0];
        // posix_spawn returns its error number directly, and after a failure the stored pid is
        // unspecified. It is set to -1 so that the destructor does not signal a foreign process.
        // The pipe stays in m_out and is closed by the destructor.
        if (r != 0) {
            m_pid = -1;
            return 0;
        }
        std::string line;
        const auto end = Clock::now() + std::chrono::seconds(20);
        // The line may arrive in several pieces, so they are collected until a line feed is seen.
        // The 100 ms poll lets the loop look at the deadline again while the server is silent.
        while (line.find('\n') == std::string::npos && Clock::now() < end) {
            pollfd p{m_out, POLLIN, 0};
            if (::poll(&p, 1, 100) <= 0) continue;
            char c[64];
            const ssize_t n = ::read(m_out, c, sizeof c);
            // Zero means end of file: the server has exited without finishing its line. This is
            // how a refused argument returns at once instead of after 20 s.
            if (n <= 0) break;
            line.append(c, static_cast<size_t>(n));
        }
        // Stored before the parse, so a test can look at what was printed even when 0 is returned.
        firstLine = line;
        unsigned port = 0;
        if (std::sscanf(line.c_str(), "listening on 127.0.0.1 port %u\n", &port) != 1) return 0;
        return static_cast<unsigned short>(port);
    }

    // The exit status, -1 when it did not end within 20 s.
    int stop(int signal) {
        ::kill(m_pid, signal);
        // The signal is only a request, and the 20 s limit is that of wait(). Call stop() only
        // while the child has not been collected, since m_pid is -1 afterwards.
        return wait();
    }

    // waitpid has no timeout of its own, so the child is polled with WNOHANG, with a 10 ms pause
    // between tries.
    int wait() {
        const auto end = Clock::now() + std::chrono::seconds(20);
        while (Clock::now() < end) {
            int status = 0;
            const pid_t r = ::waitpid(m_pid, &status, WNOHANG);
            if (r == m_pid) {
                // Once collected, the pid may be given to another process. Forgetting it keeps the
                // destructor from killing that one.
                m_pid = -1;
                // A death by signal is mapped to 128 plus its number, as shells do: SIGTERM, 15,
                // gives 143. A result of 0 from stop() thus shows that the server handled the
                // signal and exited by itself.
                return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            }
            ::usleep(10000);
        }
        // m_pid is kept on a timeout, so the destructor still kills the child and collects it.
        return -1;
    }

    // Whatever else it wrote to standard output.
    std::string rest() {
        // Reads to end of file and so blocks while the server runs; call it after stop(). Bytes
        // that start() read along with the first line are in firstLine and do not show up here.
        std::string s;
        char c[256];
        ssize_t n;
        while ((n = ::read(m_out, c, sizeof c)) > 0) s.append(c, static_cast<size_t>(n));
        return s;
    }

    // All that start() read, its line feed included; empty when the server ended without printing.
    std::string firstLine;

private:
    // -1 when there is no child to signal or to collect.
    pid_t m_pid = -1;
    int m_out = -1;
};

// A blocking TCP client that cuts the received stream into lines. Notifications arrive in the same
// stream as replies, so a test has to read them in the order the server sends them. closedWithin()
// reads from the socket directly and discards what it gets, so no line can be expected from bytes
// that arrived meanwhile.
class Client {
public:
    explicit Client(unsigned short port) {
        m_fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(port);
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        // The system can complete a connection before the server accepts it. True therefore does
        // not prove that the server gave this client a session.
        connected = ::connect(m_fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    }
    ~Client() { close(); }
    // May be called more than once; a test closes early to play a client that leaves, and the
    // destructor then finds -1.
    void close() {
        if (m_fd >= 0) ::close(m_fd);
        m_fd = -1;
    }

    // With MSG_NOSIGNAL, writing to a connection the server has closed fails the assertion instead
    // of ending the test program by SIGPIPE. The assertion leaves only this method, so ask() still
    // goes on to wait for a line.
    void send(const std::string& s) { ASSERT_EQ(::send(m_fd, s.data(), s.size(), MSG_NOSIGNAL), (ssize_t)s.size()); }

    // The next line (without its line feed); meter lines are counted and skipped unless asked
    // for. Empty with timedOut set when none came in time.
    std::string line(int ms = 20000, bool meters = false) {
        // One deadline for the whole call: skipped meter lines and partial reads do not extend it.
        const auto end = Clock::now() + std::chrono::milliseconds(ms);
        for (;;) {
            // The buffer is looked at before the clock, so a line that has already arrived is
            // returned even when the time is up.
            const size_t lf = m_buffer.find('\n');
            if (lf != std::string::npos) {
                std::string l = m_buffer.substr(0, lf);
                m_buffer.erase(0, lf + 1);
                // The raw form is recognised by its start, the JSON form by its command field. The
                // blank and the closing quote after mtr keep replies to mtrstart and mtrstop from
                // being taken for meter lines.
                if (!meters && (l.rfind("NOTIFY mtr ", 0) == 0 || l.find("\"command\":\"mtr\"") != std::string::npos)) {
                    ++meterLines;
                    continue;
                }
                return l;
            }
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()).count();
            // fill() also fails when the connection was closed or broke, so timedOut covers those
            // cases too. It is not reset by later calls.
            if (left <= 0 || !fill(static_cast<int>(left))) {
                timedOut = true;
                return std::string();
            }
        }
    }

    // Returns the next line that is not a meter line, which is the reply only if earlier
    // notifications have been read. A notification the server sends ahead of the reply comes back
    // here instead, and the reply is left for line().
    std::string ask(const std::string& request) {
        send(request + "\n");
        return line();
    }

    // true when the server closed the connection within ms.
    bool closedWithin(int ms) {
        const auto end = Clock::now() + std::chrono::milliseconds(ms);
        while (Clock::now() < end) {
            pollfd p{m_fd, POLLIN, 0};
            // Nothing arrived in this 50 ms slice, so the connection counts as open and the
            // deadline is checked again.
            if (::poll(&p, 1, 50) <= 0) continue;
            char c[512];
            const ssize_t n = ::recv(m_fd, c, sizeof c, 0);
            // Zero is an orderly close and a negative result a broken connection; both count as
            // closed. Received bytes are dropped, because data may still be queued ahead of the
            // close.
            if (n <= 0) return true;
        }
        return false;
    }

    bool connected = false;
    bool timedOut = false;
    int meterLines = 0;

private:
    // Makes one read of whatever is there, which may be part of a line or several lines; line()
    // calls it until a line feed turns up. False stands for a timeout, a close or an error alike.
    bool fill(int ms) {
        pollfd p{m_fd, POLLIN, 0};
        if (::poll(&p, 1, ms) <= 0) return false;
        char c[4096];
        const ssize_t n = ::recv(m_fd, c, sizeof c, 0);
        if (n <= 0) return false;
        m_buffer.append(c, static_cast<size_t>(n));
        return true;
    }

    int m_fd = -1;
    // Bytes received but not yet handed out; they carry over from one line() call to the next.
    std::string m_buffer;
};

// Skips every character outside the alphabet, including padding, quotes and braces, so the tail of
// a JSON reply can be passed as it is. Letters or digits after the data would be decoded too, so
// the data must come last. "YmM=" gives 18 bits: two bytes, "bc", and two bits that are dropped.
std::string unbase64(const std::string& text) {
    std::string out;
    unsigned v = 0;
    int bits = 0;
    for (char c : text) {
        const char* abc = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
        // strchr would find a null character at the end of the alphabet and yield index 64, so it
        // is excluded first.
        const char* p = c != '\0' ? std::strchr(abc, c) : nullptr;
        if (p == nullptr) continue;
        // Older bits run out at the top of v, which does no harm: only the lowest bits that have
        // not been written yet are used.
        v = (v << 6) | static_cast<unsigned>(p - abc);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            out += static_cast<char>((v >> bits) & 0xFF);
        }
    }
    return out;
}

// Splits at white space and gives quotes no meaning, so a quoted name with a blank would become
// several words.
std::vector<std::string> words(const std::string& line) {
    std::istringstream in(line);
    std::vector<std::string> out;
    std::string w;
    while (in >> w) out.push_back(w);
    return out;
}

// A fresh folder for one server's files.
class FileRoot {
public:
    FileRoot() {
        const char* base = std::getenv("TMPDIR");
        path = std::string(base != nullptr && *base ? base : "/tmp") + "/scp_loopback.XXXXXX";
        // mkdtemp writes the unique name into the string itself. The served folder is made one
        // level below it, so a file that escapes through ".." still lands inside path, where a
        // test can look for it and the destructor removes it.
        if (::mkdtemp(path.data()) == nullptr) path.clear();
        ::mkdir((path + "/root").c_str(), 0755);
    }
    // rm removes a symbolic link itself and does not follow it, so the link to ".." made by one
    // test is harmless here.
    ~FileRoot() { (void)std::system(("rm -rf '" + path + "'").c_str()); }
    std::string root() const { return path + "/root"; }
    // A missing file reads as an empty string, so compare with content that is not empty to prove
    // that a file exists.
    std::string read(const std::string& name) const {
        std::ifstream f(root() + "/" + name, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
    }
    bool exists(const std::string& p) const {
        struct stat st {};
        // stat follows links, and any failure counts as absent.
        return ::stat(p.c_str(), &st) == 0;
    }
    std::string path;
};

}  // namespace

TEST(ScpTestServer, ArgumentsAndSignals) {
    // The values lie just outside a range or have the wrong form: 70000 is above 65535, the
    // highest port, and "12a" has a digit prefix that must not be accepted. Each has to end with
    // status 2 and print nothing.
    for (const char* bad : {"bogus", "port=70000", "port=-1", "port=12a", "sessions=0", "sessions=17", "files=/nonexistent/x"}) {
        ServerProcess p;
        EXPECT_EQ(p.start({bad}), 0) << bad;
        EXPECT_EQ(p.wait(), 2) << bad;
        EXPECT_EQ(p.firstLine, "") << bad;
    }
    ServerProcess a;
    const unsigned short port = a.start({"sessions=1"});
    ASSERT_NE(port, 0);
    // The port is taken: a second server cannot listen there.
    ServerProcess b;
    // A failed listen ends with status 1, which sets it apart from the 2 of a bad argument.
    EXPECT_EQ(b.start({"port=" + std::to_string(port)}), 0);
    EXPECT_EQ(b.wait(), 1);
    // A server ended by the signal itself would give 130, that is 128 + 2.
    EXPECT_EQ(a.stop(SIGINT), 0);
    EXPECT_EQ(a.rest(), "");
}

TEST(ScpTestServer, ThreeClientsMixingFormats) {
    ServerProcess server;
    const unsigned short port = server.start({});
    ASSERT_NE(port, 0);
    Client a(port), b(port), c(port);
    ASSERT_TRUE(a.connected && b.connected && c.connected);
    EXPECT_EQ(a.ask("get PRM:Fader 0 0"), "OK get PRM:Fader 0 0 0");
    // The reply to a format switch is already written in the new format.
    EXPECT_EQ(b.ask("scpmode format json"), "{\"report\":\"OK\",\"command\":\"scpmode\",\"tag\":\"format\",\"data\":\"json\"}");
    // A change by one client reaches the others, each in its own format.
    EXPECT_EQ(a.ask("set PRM:Fader 0 0 100"), "OK set PRM:Fader 0 0 100 \"1.00\"");
    EXPECT_EQ(b.line(), "{\"report\":\"NOTIFY\",\"command\":\"set\",\"address\":\"PRM:Fader\",\"x\":0,\"y\":0,\"param\":100,\"text\":\"1.00\"}");
    EXPECT_EQ(c.line(), "NOTIFY set PRM:Fader 0 0 100 \"1.00\"");
    EXPECT_EQ(b.ask("{\"command\":\"set\",\"address\":\"PRM:On\",\"x\":2,\"y\":0,\"param\":0}"),
              "{\"report\":\"OK\",\"command\":\"set\",\"address\":\"PRM:On\",\"x\":2,\"y\":0,\"param\":0,\"text\":\"OFF\"}");
    EXPECT_EQ(a.line(), "NOTIFY set PRM:On 2 0 0 \"OFF\"");
    EXPECT_EQ(c.line(), "NOTIFY set PRM:On 2 0 0 \"OFF\"");
    // Sent without a line feed: a byte after the switch is read as RAW (a lone one is an empty line).
    b.send("{\"command\":\"scpmode\",\"tag\":\"format\",\"data\":\"raw\"}");
    EXPECT_EQ(b.line(), "OK scpmode format raw");
    // Device mode and snapshots are told to the others.
    // The status goes to every session, the asking one too, ahead of its reply.
    EXPECT_EQ(c.ask("devmode TEST"), "NOTIFY devstatus runmode \"test\"");
    EXPECT_EQ(c.line(), "OK devmode test");
    EXPECT_EQ(a.line(), "NOTIFY devstatus runmode \"test\"");
    EXPECT_EQ(b.line(), "NOTIFY devstatus runmode \"test\"");
    // Recalling a scene makes it the current one and unmodified; the set of PRM:Freq further down
    // turns it to modified.
    EXPECT_EQ(a.ask("ssrecall_ex scene 3"), "OK ssrecall_ex scene 3");
    EXPECT_EQ(b.line(), "NOTIFY ssrecall_ex scene 3");
    EXPECT_EQ(c.line(), "NOTIFY ssrecall_ex scene 3");
    EXPECT_EQ(a.ask("sscurrent_ex scene"), "OK sscurrent_ex scene 3 unmodified");
    // 30000 is limited to 20000. OKm marks the changed value to the sender, while the other
    // clients get a plain NOTIFY with the value actually stored.
    EXPECT_EQ(b.ask("set PRM:Freq 1 1 30000"), "OKm set PRM:Freq 1 1 20000 \"20000\"");
    EXPECT_EQ(a.line(), "NOTIFY set PRM:Freq 1 1 20000 \"20000\"");
    EXPECT_EQ(c.line(), "NOTIFY set PRM:Freq 1 1 20000 \"20000\"");
    EXPECT_EQ(a.ask("sscurrent_ex scene"), "OK sscurrent_ex scene 3 modified");
    // The unquoted x comes back in quotes, both in the reply and in the notifications.
    EXPECT_EQ(c.ask("event echo x \"y z\""), "OK event echo \"x\" \"y z\"");
    EXPECT_EQ(a.line(), "NOTIFY event echo \"x\" \"y z\"");
    EXPECT_EQ(b.line(), "NOTIFY event echo \"x\" \"y z\"");

    // A meter subscription: one line per 100 ms. Read for 300 ms and until two have come (however
    // slowly the server is scheduled); never more than one a period of the time that took.
    a.send("mtrstart MTR:Level100 100\n");
    const auto subscribed = Clock::now();
    EXPECT_EQ(a.line(), "OK mtrstart MTR:Level100");
    int meters = 0;
    const auto end = subscribed + std::chrono::milliseconds(300);
    const auto limit = subscribed + std::chrono::seconds(20);
    while ((Clock::now() < end || meters < 2) && Clock::now() < limit) {
        // Meter lines are asked for here, so they are returned instead of skipped. The 50 ms limit
        // brings the loop back to its own time checks, and an empty result just means that none
        // came in that slice.
        const std::string l = a.line(50, true);
        if (!l.empty()) {
            EXPECT_EQ(l, "NOTIFY mtr MTR:Level100 level100 0000 0100 0200 0300");
            ++meters;
        }
    }
    const auto periods =
        std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - subscribed).count() / 100;
    // ask() skips meter lines that were already on their way when the subscription ended.
    EXPECT_EQ(a.ask("mtrstop MTR:Level100"), "OK mtrstop MTR:Level100");
    EXPECT_GE(meters, 2);
    // The division rounds down and the clock starts after the send, hence the margin of two: 312
    // ms give 3 periods and allow up to 5 lines.
    EXPECT_LE(meters, periods + 2);

    // A fourth connection is closed; the three stay.
    Client d(port);
    // The connection attempt itself may succeed, so the test waits for the close and does not look
    // at connected.
    EXPECT_TRUE(d.closedWithin(20000));
    // A silent client with a keep-alive is dropped after twice its interval: still there after
    // one and a half, gone later (the server's check may run late on a loaded machine).
    EXPECT_EQ(c.ask("scpmode keepalive 2000"), "OK scpmode keepalive 2000");
    // Twice the interval is 4000 ms, so after 3000 ms of silence the connection must still stand.
    EXPECT_FALSE(c.closedWithin(3000));
    EXPECT_TRUE(c.closedWithin(20000));
    // This client was silent through the same wait but asked for no keep-alive, so it must still
    // be served.
    EXPECT_EQ(b.ask("get PRM:Status 0 0"), "OK get PRM:Status 0 0 42");
    EXPECT_EQ(server.stop(SIGTERM), 0);
}

TEST(ScpTestServer, FilesUpAndDownInBothFormats) {
    FileRoot dir;
    ServerProcess server;
    const unsigned short port = server.start({"files=" + dir.root()});
    ASSERT_NE(port, 0);
    Client a(port), b(port);
    std::string content;
    // 31 is odd, so 256 steps in a row give every byte value once, null and line feed included.
    // The 1300 bytes travel as blocks of 512, 512 and 276.
    for (int i = 0; i < 1300; ++i) content += static_cast<char>((i * 31 + 7) & 0xFF);

    for (const bool json : {false, true}) {
        SCOPED_TRACE(json ? "json" : "raw");
        // Neither subfolder exists beforehand, so the server has to create it.
        const std::string name = json ? "j/data.bin" : "r/data.bin";
        Client& c = json ? b : a;
        if (json) {
            EXPECT_NE(c.ask("scpmode format json").find("\"OK\""), std::string::npos);
        }
        const std::string open = json ? "{\"command\":\"fopenw\",\"path\":\"" + name +
                                            "\",\"filesize\":1300,\"checksum\":" + checksumOf(content) + "}"
                                      : "fopenw \"" + name + "\" 1300 " + checksumOf(content);
        EXPECT_EQ(c.ask(open), json ? "{\"report\":\"OK\",\"command\":\"fopenw\",\"path\":\"" + name + "\",\"blocksize\":512}"
                                    : "OK fopenw \"" + name + "\" 512");
        for (size_t pos = 0; pos < content.size(); pos += 512) {
            const std::string block = content.substr(pos, 512);
            const std::string text = scp_test::base64Of(block);
            const std::string n = std::to_string(block.size()), p = std::to_string(pos);
            // The checksum covers the bytes before encoding, while encodedbytes is the length of
            // the text: the last block has 276 bytes and 368 characters.
            const std::string req = json ? "{\"command\":\"fwrite\",\"path\":\"" + name + "\",\"startpos\":" + p +
                                               ",\"writebytes\":" + n + ",\"encodedbytes\":" + std::to_string(text.size()) +
                                               ",\"checksum\":" + checksumOf(block) + ",\"datablock\":\"" + text + "\"}"
                                         : "fwrite \"" + name + "\" " + p + " " + n + " " + std::to_string(text.size()) +
                                               " " + checksumOf(block) + " " + text;
            EXPECT_EQ(c.ask(req), json ? "{\"report\":\"OK\",\"command\":\"fwrite\",\"path\":\"" + name +
                                             "\",\"startpos\":" + p + ",\"writebytes\":" + n + "}"
                                       : "OK fwrite \"" + name + "\" " + p + " " + n);
        }
        // Nothing is in place before the close.
        EXPECT_FALSE(dir.exists(dir.root() + "/" + name));
        // The close is what puts the file in its place, so it can be read as soon as the reply is
        // here.
        EXPECT_NE(c.ask(json ? "{\"command\":\"fclose\",\"path\":\"" + name + "\"}" : "fclose \"" + name + "\"").find("OK"),
                  std::string::npos);
        EXPECT_EQ(dir.read(name), content);

        // And down again, each block checked.
        const std::string opened = c.ask(json ? "{\"command\":\"fopenr\",\"path\":\"" + name + "\"}" : "fopenr \"" + name + "\"");
        EXPECT_EQ(opened, json ? "{\"report\":\"OK\",\"command\":\"fopenr\",\"path\":\"" + name +
                                     "\",\"filesize\":1300,\"checksum\":" + checksumOf(content) + ",\"blocksize\":512}"
                               : "OK fopenr \"" + name + "\" 1300 " + checksumOf(content) + " 512");
        std::string back;
        for (size_t pos = 0; pos < content.size(); pos += 512) {
            const std::string p = std::to_string(pos);
            // 512 bytes are requested each time, also for the last block, where only 276 remain;
            // the count in the reply is checked against what was decoded.
            const std::string reply = c.ask(json ? "{\"command\":\"fread\",\"path\":\"" + name + "\",\"startpos\":" + p +
                                                       ",\"readbytes\":512}"
                                                 : "fread \"" + name + "\" " + p + " 512");
            std::string block, sum, count;
            if (json) {
                const size_t at = reply.find("\"datablock\":");
                ASSERT_NE(at, std::string::npos) << reply;
                // 12 is the length of the field name with its quotes and colon. The rest of the
                // reply goes to unbase64(), which skips the quotes and the brace, so datablock has
                // to be the last field.
                block = unbase64(reply.substr(at + 12));
                // The number runs from behind the 11 characters of the field name to the next
                // comma, so another field must follow it. The same holds for readbytes below.
                const size_t s = reply.find("\"checksum\":") + 11;
                sum = reply.substr(s, reply.find(',', s) - s);
                const size_t r = reply.find("\"readbytes\":") + 12;
                count = reply.substr(r, reply.find(',', r) - r);
            } else {
                const std::vector<std::string> w = words(reply);
                // The words are OK, fread, the name, the position, the byte count, the encoded
                // length, the checksum and the data. The name holds no blank, so the count is
                // fixed.
                ASSERT_EQ(w.size(), 8u) << reply;
                EXPECT_EQ(w[0], "OK");
                count = w[4];
                EXPECT_EQ(w[5], std::to_string(scp_test::base64Of(unbase64(w[7])).size()));
                sum = w[6];
                block = unbase64(w[7]);
            }
            EXPECT_EQ(count, std::to_string(block.size()));
            EXPECT_EQ(sum, checksumOf(block));
            back += block;
        }
        EXPECT_EQ(back, content);
        EXPECT_NE(c.ask(json ? "{\"command\":\"fclose\",\"path\":\"" + name + "\"}" : "fclose \"" + name + "\"").find("OK"),
                  std::string::npos);
    }
    EXPECT_EQ(server.stop(SIGTERM), 0);
    // A folder given by the caller stays.
    EXPECT_EQ(dir.read("r/data.bin"), content);
}

TEST(ScpTestServer, FileEdgeCases) {
    FileRoot dir;
    // root/up leads to the folder above the root, so "up/x" looks harmless as text but names a
    // file outside.
    ASSERT_EQ(::symlink("..", (dir.root() + "/up").c_str()), 0);
    ServerProcess server;
    const unsigned short port = server.start({"files=" + dir.root()});
    ASSERT_NE(port, 0);
    Client a(port), b(port);
    // Names that leave the root, directly or through a link.
    for (const char* name : {"../x", "/x/y", "a/..", "up/x"}) {
        EXPECT_EQ(a.ask(std::string("fopenw \"") + name + "\" 1 0"), "ERROR fopenw NoPermission") << name;
        EXPECT_EQ(a.ask(std::string("fopenr \"") + name + "\""),
                  std::string(name) == "up/x" ? "ERROR fopenr UnknownAddress" : "ERROR fopenr NoPermission")
            << name;
    }
    // Both "../x" and "up/x" would have created this file.
    EXPECT_FALSE(dir.exists(dir.path + "/x"));
    EXPECT_EQ(a.ask("fopenr \"missing\""), "ERROR fopenr UnknownAddress");

    EXPECT_EQ(a.ask("fopenw \"f.txt\" 3 " + checksumOf("abc")), "OK fopenw \"f.txt\" 512");
    // A second open is refused and never answered later.
    EXPECT_EQ(a.ask("fopenr \"f.txt\""), "ERROR fopenr AccessDenied");
    // A file that is not open is refused in the same way as one that is in use.
    EXPECT_EQ(a.ask("fclose \"g.txt\""), "ERROR fclose AccessDenied");
    // YWJj is "abc", whose checksum is 0x62C4, or 25284, and not 1.
    EXPECT_EQ(a.ask("fwrite \"f.txt\" 0 3 4 1 YWJj"), "ERROR fwrite ChecksumError");
    // Block sizes outside the datablock or a block.
    EXPECT_EQ(a.ask("fwrite \"f.txt\" 0 600 4 " + checksumOf("abc") + " YWJj"), "ERROR fwrite InvalidArgument");
    EXPECT_EQ(a.ask("fwrite \"f.txt\" 0 -1 4 " + checksumOf("abc") + " YWJj"), "ERROR fwrite InvalidArgument");
    EXPECT_EQ(a.ask("fwrite \"f.txt\" 0 0 4 0 YWJj"), "ERROR fwrite InvalidArgument");
    // One byte more than the block size of 512 that the open announced.
    EXPECT_EQ(a.ask("fread \"f.txt\" 0 513"), "ERROR fread InvalidArgument");
    EXPECT_EQ(a.ask("fread \"f.txt\" 0 0"), "ERROR fread InvalidArgument");
    // The refused requests before this neither ended the transfer nor spoiled it: the same block
    // is accepted once its numbers are right.
    EXPECT_EQ(a.ask("fwrite \"f.txt\" 0 3 4 " + checksumOf("abc") + " YWJj"), "OK fwrite \"f.txt\" 0 3");
    EXPECT_EQ(a.ask("fclose \"f.txt\""), "OK fclose \"f.txt\"");
    EXPECT_EQ(dir.read("f.txt"), "abc");

    // A read past the end answers with the bytes there are; none at all is an error line.
    EXPECT_EQ(a.ask("fopenr \"f.txt\""), "OK fopenr \"f.txt\" 3 " + checksumOf("abc") + " 512");
    // Two of the three bytes are left from position 1, and they encode to four characters.
    EXPECT_EQ(a.ask("fread \"f.txt\" 1 512"), "OK fread \"f.txt\" 1 2 4 " + checksumOf("bc") + " YmM=");
    // Position 3 equals the file size, so there is no byte to send.
    EXPECT_EQ(a.ask("fread \"f.txt\" 3 10"), "ERROR fread WrongFormat");
    EXPECT_EQ(a.ask("fabort \"f.txt\""), "OK fabort \"f.txt\"");

    // A 512-byte JSON reply whose path takes too much room: an error line, not silence.
    std::string longName;
    // Each round adds one two-byte UTF-8 character, giving a name of 200 bytes. Together with the
    // 684 characters of a full block it makes the reply too long, while the reply to the open
    // still fits.
    for (int i = 0; i < 100; ++i) longName += "\xC3\xA9";
    {
        std::ofstream f(dir.root() + "/" + longName, std::ios::binary);
        f << std::string(600, 'q');
    }
    EXPECT_EQ(b.ask("scpmode encoding utf8"), "OK scpmode encoding utf8");
    EXPECT_NE(b.ask("scpmode format json").find("\"OK\""), std::string::npos);
    EXPECT_NE(b.ask("{\"command\":\"fopenr\",\"path\":\"" + longName + "\"}").find("\"filesize\":600"), std::string::npos);
    EXPECT_EQ(b.ask("{\"command\":\"fread\",\"path\":\"" + longName + "\",\"startpos\":0,\"readbytes\":512}"),
              "{\"report\":\"ERROR\",\"command\":\"fread\",\"errorid\":\"Clipped\"}");
    // Leaving with a file open aborts it; a new client on the slot starts clean.
    EXPECT_EQ(a.ask("fopenw \"left.txt\" 3 " + checksumOf("abc")), "OK fopenw \"left.txt\" 512");
    EXPECT_EQ(a.ask("fwrite \"left.txt\" 0 3 4 " + checksumOf("abc") + " YWJj"), "OK fwrite \"left.txt\" 0 3");
    // The pause after the close gives the server time to notice it and release the file; until
    // then the name would still count as open.
    a.close();
    ::usleep(100000);
    Client c(port);
    EXPECT_EQ(c.ask("fopenw \"left.txt\" 1 " + checksumOf("z")), "OK fopenw \"left.txt\" 512");
    // The first upload was aborted and the second has not been closed, so neither may have left a
    // file.
    EXPECT_FALSE(dir.exists(dir.root() + "/left.txt"));
    EXPECT_EQ(server.stop(SIGTERM), 0);
}
