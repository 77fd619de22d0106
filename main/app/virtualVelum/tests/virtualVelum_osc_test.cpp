// From outside, as an editor sees it: the built program started in a fresh working folder, spoken
// to over OSC on loopback through a client whose requests leave from the port it listens on.
#include <lo/lo.h>

#include "hsdp_netns_test_util.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <variant>
#include <vector>

namespace {

char const* gProgram = nullptr;
// The fake unit program, for the tests that go online.
char const* gFakeUnit = nullptr;

using Clock = std::chrono::steady_clock;
using Arg = std::variant<int32_t, float, std::string>;

struct Reply {
    std::string path;
    std::string types;
    std::vector<Arg> args;
    int fromPort = 0;

    int32_t i(size_t k) const {
        return k < args.size() && std::holds_alternative<int32_t>(args[k]) ? std::get<int32_t>(args[k])
                                                                           : -999999;
    }
    float f(size_t k) const {
        return k < args.size() && std::holds_alternative<float>(args[k]) ? std::get<float>(args[k])
                                                                         : -999999.f;
    }
    std::string s(size_t k) const {
        return k < args.size() && std::holds_alternative<std::string>(args[k])
                   ? std::get<std::string>(args[k])
                   : "(none)";
    }
};

// An OSC blob argument.
struct Blob {
    std::vector<unsigned char> bytes;
};

// An OSC client with its own UDP port: requests leave from it and answers arrive on it.
class Client {
public:
    explicit Client(int serverPort) {
        m_server = lo_server_new(nullptr, [](int, char const*, char const*) {});
        if (m_server != nullptr)
            lo_server_add_method(m_server, nullptr, nullptr, &Client::onMessage, this);
        m_target = lo_address_new("127.0.0.1", std::to_string(serverPort).c_str());
    }
    ~Client() {
        if (m_server != nullptr)
            lo_server_free(m_server);
        if (m_target != nullptr)
            lo_address_free(m_target);
    }
    Client(Client const&) = delete;
    Client& operator=(Client const&) = delete;

    bool ok() const { return m_server != nullptr && m_target != nullptr; }
    int port() const { return lo_server_get_port(m_server); }

    // Builds a message from the arguments: int32_t, int64_t, float, double, text or Blob.
    template <typename... A> void send(std::string const& path, A const&... args) {
        lo_message m = lo_message_new();
        (add(m, args), ...);
        (void)lo_send_message_from(m_target, m_server, path.c_str(), m);
        lo_message_free(m);
    }

    // The next datagram's message, or nothing within ms.
    std::optional<Reply> nextAny(int ms = 20000) {
        auto const end = Clock::now() + std::chrono::milliseconds(ms);
        while (m_queue.empty() && Clock::now() < end)
            (void)lo_server_recv_noblock(m_server, 20);
        if (m_queue.empty())
            return std::nullopt;
        Reply r = m_queue.front();
        m_queue.pop_front();
        return r;
    }
    // The next answer: change notifications (a linked write changes further parameters, which every
    // client hears of) are skipped.
    std::optional<Reply> next(int ms = 20000) { return nextWith("/hosc:", ms, "/hosc:notify/"); }
    // The next message whose path begins with prefix (and not with skip), skipping others.
    std::optional<Reply> nextWith(std::string const& prefix, int ms = 20000, std::string const& skip = "") {
        auto const end = Clock::now() + std::chrono::milliseconds(ms);
        while (Clock::now() < end) {
            int const left = static_cast<int>(
                std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()).count());
            std::optional<Reply> r = nextAny(std::max(left, 1));
            if (!r)
                return r;
            if (r->path.rfind(prefix, 0) == 0 && (skip.empty() || r->path.rfind(skip, 0) != 0))
                return r;
        }
        return std::nullopt;
    }
    // Waits ms and returns everything that came.
    std::vector<Reply> drain(int ms) {
        auto const end = Clock::now() + std::chrono::milliseconds(ms);
        while (Clock::now() < end)
            (void)lo_server_recv_noblock(m_server, 20);
        std::vector<Reply> all(m_queue.begin(), m_queue.end());
        m_queue.clear();
        return all;
    }

private:
    static void add(lo_message m, int32_t v) { lo_message_add_int32(m, v); }
    static void add(lo_message m, int64_t v) { lo_message_add_int64(m, v); }
    static void add(lo_message m, float v) { lo_message_add_float(m, v); }
    static void add(lo_message m, double v) { lo_message_add_double(m, v); }
    static void add(lo_message m, Blob const& v) {
        lo_blob b = lo_blob_new(static_cast<int32_t>(v.bytes.size()), v.bytes.data());
        lo_message_add_blob(m, b);
        lo_blob_free(b);
    }
    static void add(lo_message m, std::string const& v) { lo_message_add_string(m, v.c_str()); }
    static void add(lo_message m, char const* v) { lo_message_add_string(m, v); }

    static int onMessage(char const* path, char const* types, lo_arg** argv, int argc, lo_message msg,
                         void* self) {
        Reply r;
        r.path = path;
        r.types = types != nullptr ? types : "";
        // liblo's argument pointers are only 4-byte aligned: read the bytes, not the union.
        for (int k = 0; k < argc; ++k) {
            void const* at = argv[k];
            switch (r.types[k]) {
            case 'i': {
                int32_t v = 0;
                std::memcpy(&v, at, sizeof v);
                r.args.emplace_back(v);
                break;
            }
            case 'f': {
                float v = 0;
                std::memcpy(&v, at, sizeof v);
                r.args.emplace_back(v);
                break;
            }
            case 'h': {
                // Unsigned parameters come as 64-bit integers; the values read here fit 32 bits.
                int64_t v = 0;
                std::memcpy(&v, at, sizeof v);
                r.args.emplace_back(static_cast<int32_t>(v));
                break;
            }
            case 's':
                r.args.emplace_back(std::string(static_cast<char const*>(at)));
                break;
            case 'b': {
                // Its size (host order) and then its bytes: kept as a text of those bytes.
                int32_t n = 0;
                std::memcpy(&n, at, sizeof n);
                r.args.emplace_back(std::string(static_cast<char const*>(at) + sizeof n, n > 0 ? n : 0));
                break;
            }
            default:
                r.args.emplace_back(std::string("?"));
                break;
            }
        }
        if (lo_address source = lo_message_get_source(msg))
            r.fromPort = std::atoi(lo_address_get_port(source));
        static_cast<Client*>(self)->m_queue.push_back(r);
        return 0;
    }

    lo_server m_server = nullptr;
    lo_address m_target = nullptr;
    std::deque<Reply> m_queue;
};

// The program in a fresh working folder; its output goes to a file there.
class Program {
public:
    Program() = default;
    Program(Program const&) = delete;
    Program& operator=(Program const&) = delete;
    // A failed assertion must not leave the program running with its ports taken.
    ~Program() { stop(); }
    // settings: further lines of the settings file (sections included).
    bool start(char const* applicationType, std::string const& settings = std::string()) {
        char dir[] = "/tmp/vv_osc_XXXXXX";
        if (mkdtemp(dir) == nullptr)
            return false;
        m_dir = dir;
        m_log = m_dir + "/out.log";
        {
            std::ofstream ini(m_dir + "/SystemSetting.ini");
            ini << "[ProductInfo]\n";
            if (applicationType != nullptr)
                ini << "ApplicationType=" << applicationType << "\n";
            ini << settings;
        }
        return launch();
    }
    // Starts the program again in the folder of the last start.
    bool launch() {
        std::string const work = "work=" + m_dir + "/work";
        m_port = 0;
        // Emptied here, not only by the child: the scan below must never read the last run's port.
        { std::ofstream(m_log, std::ios::trunc); }
        m_pid = fork();
        if (m_pid < 0)
            return false;
        if (m_pid == 0) {
            if (!m_netns.empty()) {
                // Never outside its namespace, and never after the test.
                int const ns = open(m_netns.c_str(), O_RDONLY | O_CLOEXEC);
                if (prctl(PR_SET_PDEATHSIG, SIGKILL) != 0 || ns < 0 || setns(ns, CLONE_NEWNET) != 0)
                    _exit(125);
            }
            int const fd = open(m_log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            if (fd < 0 || chdir(m_dir.c_str()) != 0)
                _exit(126);
            (void)dup2(fd, 1);
            (void)dup2(fd, 2);
            execl(gProgram, "virtualVelum", "uid=7", work.c_str(), "hosc_port=0",
                  static_cast<char*>(nullptr));
            _exit(127);
        }
        // The OSC server says where it listens once the databases are ready.
        auto const end = Clock::now() + std::chrono::seconds(30);
        while (Clock::now() < end) {
            std::ifstream in(m_log);
            std::string line;
            while (std::getline(in, line)) {
                // The ADM-OSC modules say where they listen as well: only the OSC server's line counts.
                static char const kListening[] = "OscServer::updateInterfase - listening on 0.0.0.0 port ";
                auto const at = line.find(kListening);
                if (at != std::string::npos) {
                    m_port = std::atoi(line.c_str() + at + std::strlen(kListening));
                    return m_port > 0;
                }
            }
            if (!alive())
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    }
    bool alive() const { return m_pid > 0 && waitpid(m_pid, nullptr, WNOHANG) == 0; }
    // SIGKILL, as a crash ends it: nothing of its own runs afterwards; the folder is kept.
    void killHard() {
        if (m_pid > 0) {
            (void)kill(m_pid, SIGKILL);
            (void)waitpid(m_pid, nullptr, 0);
            m_pid = -1;
        }
    }
    // SIGTERM; the exit status, the folder kept.
    int terminate() {
        (void)kill(m_pid, SIGTERM);
        int const status = waitExit(30000);
        if (status < 0) {
            (void)kill(m_pid, SIGKILL);
            (void)waitpid(m_pid, nullptr, 0);
            m_pid = -1;
        }
        return status;
    }
    // SIGKILL: no chance to write anything on the way down; the exit status, the folder kept.
    int kill9() {
        (void)kill(m_pid, SIGKILL);
        return waitExit(30000);
    }
    std::string const& dir() const { return m_dir; }
    // The exit status once the program ended by itself within ms; -1 when it did not.
    int waitExit(int ms) {
        auto const end = Clock::now() + std::chrono::milliseconds(ms);
        while (Clock::now() < end) {
            int status = 0;
            if (waitpid(m_pid, &status, WNOHANG) == m_pid) {
                m_pid = -1;
                return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return -1;
    }
    void stop() {
        if (m_pid > 0) {
            (void)kill(m_pid, SIGTERM);
            if (waitExit(30000) < 0) {
                (void)kill(m_pid, SIGKILL);
                (void)waitpid(m_pid, nullptr, 0);
            }
            m_pid = -1;
        }
        if (!m_dir.empty()) {
            (void)std::system(("rm -rf '" + m_dir + "'").c_str());
            m_dir.clear();
        }
    }
    std::string log() const {
        std::ifstream in(m_log);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    int port() const { return m_port; }
    // The network namespace (its /var/run/netns path) the next start runs in.
    void inNamespace(std::string const& path) { m_netns = path; }

private:
    std::string m_netns;
    pid_t m_pid = -1;
    int m_port = 0;
    std::string m_dir;
    std::string m_log;
};

std::string const kLevel = "PROC:Component/7/OBA/Object/Fader/Level/1";

struct Editor {
    static constexpr char const* type = "EDITOR";
};
struct NoType {
    static constexpr char const* type = nullptr;
};

// One program per application type; the cases run against it in order, the shutdown last.
template <typename T> class OscEndToEnd : public ::testing::Test {
protected:
    // The server serves ten clients and keeps each until its keep-alive runs out: the cases share
    // their clients.
    static void SetUpTestSuite() {
        program = new Program;
        started = program->start(T::type);
        a = new Client(program->port());
        b = new Client(program->port());
    }
    static void TearDownTestSuite() {
        delete a;
        delete b;
        program->stop();
        delete program;
        program = nullptr;
    }
    void SetUp() override {
        ASSERT_TRUE(started) << "the program did not say where it listens:\n" << program->log();
        ASSERT_TRUE(program->alive());
    }

    // A client with an active keep-alive.
    static void keepAlive(Client& c) {
        ASSERT_TRUE(c.ok());
        c.send("/hosc:req/keepalive", int32_t(10000));
        std::optional<Reply> r = c.nextWith("/hosc:ok/keepalive");
        ASSERT_TRUE(r.has_value());
    }
    // Skips a case that needs the object component when the running program has none.
    static void requireComponent() {
        Client& c = *a;
        keepAlive(c);
        c.send("/hosc:req/get/" + kLevel);
        std::optional<Reply> r = c.next();
        ASSERT_TRUE(r.has_value());
        if (r->path.rfind("/hosc:error/", 0) == 0 && r->s(0) == "UnknownAddress") {
            GTEST_SKIP() << "the object component is not in the running program: the program cannot load its "
                            "component type and add components yet (component loader and collection)";
        }
    }

    static Program* program;
    static bool started;
    static Client* a;
    static Client* b;
};
template <typename T> Program* OscEndToEnd<T>::program = nullptr;
template <typename T> bool OscEndToEnd<T>::started = false;
template <typename T> Client* OscEndToEnd<T>::a = nullptr;
template <typename T> Client* OscEndToEnd<T>::b = nullptr;

using Types = ::testing::Types<Editor, NoType>;
class TypeNames {
public:
    template <typename T> static std::string GetName(int) { return T::type != nullptr ? T::type : "NoType"; }
};
TYPED_TEST_SUITE(OscEndToEnd, Types, TypeNames);

TYPED_TEST(OscEndToEnd, KeepAliveIsAnsweredFromAnotherPort) {
    Client& c = *this->a;
    ASSERT_TRUE(c.ok());
    c.send("/hosc:req/keepalive", int32_t(10000));
    std::optional<Reply> r = c.next();
    ASSERT_TRUE(r.has_value());
    EXPECT_EQ(r->path, "/hosc:ok/keepalive");
    EXPECT_EQ(r->types, "iii");
    EXPECT_EQ(r->i(0), 10000);
    EXPECT_EQ(r->i(1), c.port());
    EXPECT_GE(r->i(2), 1);
    EXPECT_NE(r->fromPort, this->program->port());
}

TYPED_TEST(OscEndToEnd, UnknownNamesAndCommands) {
    Client& c = *this->a;
    this->keepAlive(c);
    c.send("/hosc:req/get/PROC:Component/7/OBA/No/Such/Name/1");
    std::optional<Reply> r = c.next();
    ASSERT_TRUE(r.has_value());
    EXPECT_EQ(r->path.rfind("/hosc:error/get/", 0), 0u) << r->path;
    EXPECT_EQ(r->s(0), "UnknownAddress");
    c.send("/HOSC:req/get/" + kLevel);
    r = c.next();
    ASSERT_TRUE(r.has_value());
    EXPECT_EQ(r->path, "/hosc:error/unknown");
    EXPECT_EQ(r->s(0), "UnknownCommand");
}

TYPED_TEST(OscEndToEnd, CountsAndDeviceInformation) {
    Client& c = *this->a;
    this->keepAlive(c);
    c.send("/hosc:req/prmnum");
    std::optional<Reply> r = c.next();
    ASSERT_TRUE(r.has_value());
    EXPECT_EQ(r->path, "/hosc:ok/prmnum");
    EXPECT_EQ(r->i(0), 209);
    c.send("/hosc:req/mtrnum");
    r = c.next();
    ASSERT_TRUE(r.has_value());
    EXPECT_EQ(r->path, "/hosc:ok/mtrnum");
    EXPECT_EQ(r->i(0), 4);
    c.send("/hosc:req/devinfo", "manufacturer");
    r = c.next();
    ASSERT_TRUE(r.has_value());
    EXPECT_EQ(r->path, "/hosc:ok/devinfo");
    EXPECT_EQ(r->s(0), "manufacturer");
    EXPECT_EQ(r->s(1), "Orvell Corporation");
}

TYPED_TEST(OscEndToEnd, MalformedDatagramsLeaveTheServerAnswering) {
    int const fd = socket(AF_INET, SOCK_DGRAM, 0);
    ASSERT_GE(fd, 0);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    to.sin_port = htons(static_cast<uint16_t>(this->program->port()));
    auto raw = [&](std::vector<unsigned char> const& d) {
        (void)sendto(fd, d.data(), d.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
    };
    auto bytes = [](std::string const& s) { return std::vector<unsigned char>(s.begin(), s.end()); };
    std::vector<std::vector<unsigned char>> const bad = {
        {},
        bytes("/"),
        bytes("/hosc:req/get"),                               // no terminator, no type tag
        bytes(std::string("/hosc:req/get\0\0\0", 16) + ",i"), // type tag without its argument
        bytes(std::string("/hosc:req/set\0\0\0", 16) +
              std::string(",b\0\0\0\0\x10\0", 8)), // blob past the end
        bytes(std::string("#bundle\0", 8) + std::string(8, '\0') + std::string("\xFF\xFF\xFF\xFC", 4) +
              std::string(8, 'x')), // 28 bytes, element size 0xFFFFFFFC
        std::vector<unsigned char>(2000, 'A'),
        bytes(std::string("#bundle\0", 8)),
        bytes(std::string("\0\0\0\0", 4)),
    };
    for (auto const& d : bad)
        raw(d);
    close(fd);

    Client& c = *this->a;
    this->keepAlive(c);
    c.send("/hosc:req/devinfo", "productname");
    std::optional<Reply> r = c.nextWith("/hosc:ok/devinfo");
    ASSERT_TRUE(r.has_value());
    EXPECT_EQ(r->s(1), "XW");
    EXPECT_TRUE(this->program->alive());
}

TYPED_TEST(OscEndToEnd, SetWithoutKeepAliveIsNotAnswered) {
    this->requireComponent();
    if (this->IsSkipped())
        return;
    Client c(this->program->port());
    c.send("/hosc:req/set/" + kLevel, int32_t(-1200));
    c.send("/hosc:req/get/" + kLevel);
    std::optional<Reply> r = c.next();
    ASSERT_TRUE(r.has_value());
    EXPECT_EQ(r->path, "/hosc:ok/get/" + kLevel);
    EXPECT_EQ(r->i(0), -1200);
}

TYPED_TEST(OscEndToEnd, SetAndGetOfObjectParameters) {
    this->requireComponent();
    if (this->IsSkipped())
        return;
    Client& c = *this->a;
    this->keepAlive(c);
    c.send("/hosc:req/set/" + kLevel, int32_t(-600));
    std::optional<Reply> r = c.next();
    ASSERT_TRUE(r.has_value());
    EXPECT_EQ(r->path, "/hosc:ok/set/" + kLevel);
    EXPECT_EQ(r->i(0), -600);
    EXPECT_EQ(r->s(1), "-6.00");
    c.send("/hosc:req/set/" + kLevel, int32_t(2000));
    r = c.next();
    ASSERT_TRUE(r.has_value());
    EXPECT_EQ(r->path, "/hosc:okm/set/" + kLevel);
    EXPECT_EQ(r->i(0), 1000);
    EXPECT_EQ(r->s(1), "10.00");
    c.send("/hosc:req/set/PROC:Component/7/OBA/Object/Fader/Level/129", int32_t(0));
    r = c.next();
    ASSERT_TRUE(r.has_value());
    EXPECT_EQ(r->path.rfind("/hosc:error/set/", 0), 0u) << r->path;
    EXPECT_EQ(r->s(0), "UnknownAddress");
    c.send("/hosc:req/set/" + kLevel, int32_t(-600));
    (void)c.next();
    c.send("/hosc:req/get/" + kLevel);
    r = c.next();
    ASSERT_TRUE(r.has_value());
    EXPECT_EQ(r->path, "/hosc:ok/get/" + kLevel);
    EXPECT_EQ(r->i(0), -600);
    c.send("/hosc:req/gett/" + kLevel);
    r = c.next();
    ASSERT_TRUE(r.has_value());
    EXPECT_EQ(r->path, "/hosc:ok/gett/" + kLevel);
    EXPECT_EQ(r->s(0), "-6.00");

    std::string const name = "PROC:Component/7/OBA/Label/Name/1";
    c.send("/hosc:req/set/" + name, "Vocal");
    r = c.next();
    ASSERT_TRUE(r.has_value());
    EXPECT_EQ(r->path, "/hosc:ok/set/" + name);
    EXPECT_EQ(r->s(0), "Vocal");
    std::string const longText(200, 'n');
    c.send("/hosc:req/set/" + name, longText);
    r = c.next();
    ASSERT_TRUE(r.has_value());
    EXPECT_EQ(r->path, "/hosc:okm/set/" + name);
    EXPECT_LT(r->s(0).size(), longText.size());
    EXPECT_EQ(longText.rfind(r->s(0), 0), 0u);

    std::string const pos = "PROC:Component/7/OBA/Object/PhysicalPosition/1";
    c.send("/hosc:req/set/" + pos, 1.25f, -2.5f, 0.5f);
    r = c.next();
    ASSERT_TRUE(r.has_value());
    EXPECT_EQ(r->path, "/hosc:ok/set/" + pos);
    c.send("/hosc:req/get/" + pos);
    r = c.next();
    ASSERT_TRUE(r.has_value());
    EXPECT_EQ(r->types, "fff");
    EXPECT_FLOAT_EQ(r->f(0), 1.25f);
    EXPECT_FLOAT_EQ(r->f(1), -2.5f);
    EXPECT_FLOAT_EQ(r->f(2), 0.5f);

    c.send("/hosc:req/set/PROC:Component/7/Scene/Current/EditFlag/1", int32_t(1));
    r = c.next();
    ASSERT_TRUE(r.has_value());
    EXPECT_EQ(r->path.rfind("/hosc:error/set/", 0), 0u) << r->path;
    EXPECT_EQ(r->s(0), "ReadOnly");
    std::string const pin = "PROC:Component/7/Network/Security/PIN/1";
    c.send("/hosc:req/set/" + pin, "1234");
    r = c.next();
    ASSERT_TRUE(r.has_value());
    EXPECT_EQ(r->path, "/hosc:ok/set/" + pin);
    c.send("/hosc:req/get/" + pin);
    r = c.next();
    ASSERT_TRUE(r.has_value());
    EXPECT_EQ(r->types, "s");
    EXPECT_EQ(r->s(0), "");
}

TYPED_TEST(OscEndToEnd, OtherKeepAliveClientsAreNotified) {
    this->requireComponent();
    if (this->IsSkipped())
        return;
    Client& a = *this->a;
    Client& b = *this->b;
    this->keepAlive(a);
    this->keepAlive(b);
    (void)a.drain(100);
    (void)b.drain(100);
    a.send("/hosc:req/set/" + kLevel, int32_t(-300));
    std::optional<Reply> r = a.nextWith("/hosc:ok/set/");
    ASSERT_TRUE(r.has_value());
    r = b.nextWith("/hosc:notify/set/" + kLevel);
    ASSERT_TRUE(r.has_value());
    EXPECT_EQ(r->i(0), -300);
    EXPECT_EQ(r->s(1), "-3.00");
    std::string const pin = "PROC:Component/7/Network/Security/PIN/1";
    a.send("/hosc:req/set/" + pin, "9876");
    r = b.nextWith("/hosc:notify/set/" + pin);
    ASSERT_TRUE(r.has_value());
    for (size_t k = 0; k < r->args.size(); ++k)
        EXPECT_EQ(r->s(k), "") << k;
    for (Reply const& m : a.drain(300))
        EXPECT_NE(m.path.rfind("/hosc:notify/", 0), 0u) << m.path;
}

// Requests a parameter cannot take as they are: each is answered with its error and leaves the
// parameter as it was.
TYPED_TEST(OscEndToEnd, RefusedRequestsChangeNothing) {
    this->requireComponent();
    if (this->IsSkipped())
        return;
    Client& c = *this->a;
    this->keepAlive(c);
    std::string const on = "PROC:Component/7/OBA/Object/Fader/On/1";
    std::string const main = "PROC:Component/7/OBA/MainFader/Level/1";
    std::string const zone = "PROC:Component/7/OBA/Object/Zone/1";
    std::string const pos = "PROC:Component/7/OBA/Object/LogicalPosition/1";
    auto ask = [&](std::string const& path) {
        std::optional<Reply> r = c.next();
        EXPECT_TRUE(r.has_value()) << path;
        return r.value_or(Reply{});
    };
    // Known values first.
    c.send("/hosc:req/set/" + kLevel, int32_t(-3000));
    c.send("/hosc:req/set/" + on, int32_t(1));
    c.send("/hosc:req/set/" + main, int32_t(-1200));
    c.send("/hosc:req/set/" + zone, int32_t(2));
    c.send("/hosc:req/set/" + pos, 0.25f, 0.5f, 0.75f);
    for (int k = 0; k < 5; ++k)
        EXPECT_EQ(ask("known").path.rfind("/hosc:ok/set/", 0), 0u);

    float const nan = std::numeric_limits<float>::quiet_NaN();
    struct Row {
        char const* what;
        std::string address;
        std::function<void()> send;
        std::string error;
    };
    std::vector<Row> const rows = {
        {"float to a level", kLevel, [&] { c.send("/hosc:req/set/" + kLevel, -10.0f); }, "WrongFormat"},
        {"double to a level", kLevel, [&] { c.send("/hosc:req/set/" + kLevel, -10.0); }, "WrongFormat"},
        {"text to a level", kLevel, [&] { c.send("/hosc:req/set/" + kLevel, "-10"); }, "WrongFormat"},
        {"blob to a level", kLevel, [&] { c.send("/hosc:req/set/" + kLevel, Blob{{1, 2, 3, 4}}); }, "WrongFormat"},
        {"64-bit integer alone", kLevel, [&] { c.send("/hosc:req/set/" + kLevel, int64_t(5)); }, "InvalidArgument"},
        {"float to a switch", on, [&] { c.send("/hosc:req/set/" + on, 1.0f); }, "WrongFormat"},
        {"64-bit integer among floats", pos, [&] { c.send("/hosc:req/set/" + pos, 0.1f, 0.1f, int64_t(1)); },
         "WrongFormat"},
        {"NaN float", pos, [&] { c.send("/hosc:req/set/" + pos, 0.1f, nan, 0.1f); }, "WrongFormat"},
        {"NaN double", pos, [&] { c.send("/hosc:req/set/" + pos, 0.1, std::nan(""), 0.1); }, "WrongFormat"},
        {"text without a rule to a number", zone, [&] { c.send("/hosc:req/sett/" + zone, "5"); }, "WrongFormat"},
        {"level text without a number", main, [&] { c.send("/hosc:req/sett/" + main, "loud"); }, "WrongFormat"},
        {"ratio as a float", main, [&] { c.send("/hosc:req/setn/" + main, 500.0f); }, "WrongFormat"},
        {"step as a float", pos, [&] { c.send("/hosc:req/setr/" + pos, 0.5f, 0.5f, 0.5f); }, "WrongFormat"},
    };
    for (Row const& row : rows) {
        SCOPED_TRACE(row.what);
        c.send("/hosc:req/get/" + row.address);
        Reply const before = ask("before");
        row.send();
        Reply const answer = ask(row.what);
        EXPECT_EQ(answer.path.rfind("/hosc:error/", 0), 0u) << answer.path;
        EXPECT_EQ(answer.s(0), row.error);
        c.send("/hosc:req/get/" + row.address);
        Reply const after = ask("after");
        EXPECT_EQ(after.types, before.types);
        EXPECT_TRUE(after.args == before.args);
    }
    // Doubles beyond the float range are infinities: no physical position follows from them, so the
    // object links refuse the move and the position stays.
    c.send("/hosc:req/set/" + pos, 1e300, -1e300, 0.5);
    Reply const clamped = ask("clamped");
    EXPECT_EQ(clamped.path, "/hosc:okm/set/" + pos);
    EXPECT_EQ(clamped.f(0), 0.25f);
    EXPECT_EQ(clamped.f(1), 0.5f);
}

// Ratios and steps of a float parameter (0..1) work on its real range.
TYPED_TEST(OscEndToEnd, RatiosAndStepsOfAFloatParameter) {
    this->requireComponent();
    if (this->IsSkipped())
        return;
    Client& c = *this->a;
    this->keepAlive(c);
    std::string const pos = "PROC:Component/7/OBA/Object/LogicalPosition/2";
    c.send("/hosc:req/set/" + pos, 0.5f, 0.25f, 1.0f);
    ASSERT_TRUE(c.nextWith("/hosc:ok/set/").has_value());
    c.send("/hosc:req/getn/" + pos);
    std::optional<Reply> r = c.next();
    ASSERT_TRUE(r.has_value());
    EXPECT_EQ(r->path, "/hosc:ok/getn/" + pos);
    EXPECT_EQ(r->i(0), 500); // resolution 1000
    EXPECT_EQ(r->i(1), 250);
    EXPECT_EQ(r->i(2), 999);
    c.send("/hosc:req/setn/" + pos, int32_t(999), int32_t(0), int32_t(100));
    r = c.next();
    ASSERT_TRUE(r.has_value());
    EXPECT_EQ(r->path.rfind("/hosc:ok/setn/", 0), 0u) << r->path;
    c.send("/hosc:req/get/" + pos);
    r = c.next();
    ASSERT_TRUE(r.has_value());
    EXPECT_FLOAT_EQ(r->f(0), 1.0f);
    EXPECT_FLOAT_EQ(r->f(1), 0.0f);
    EXPECT_NEAR(r->f(2), 0.1f, 0.0051f);
    c.send("/hosc:req/setr/" + pos, int32_t(-10), int32_t(10), int32_t(0));
    r = c.next();
    ASSERT_TRUE(r.has_value());
    EXPECT_EQ(r->path, "/hosc:ok/setr/" + pos);
    EXPECT_NEAR(r->f(0), 0.9f, 0.0051f);
    EXPECT_NEAR(r->f(1), 0.1f, 0.0051f);
    EXPECT_NEAR(r->f(2), 0.1f, 0.0051f);
}

// A text answer ends on a character boundary: strict clients refuse a cut character.
TYPED_TEST(OscEndToEnd, TextAnswersEndBetweenCharacters) {
    this->requireComponent();
    if (this->IsSkipped())
        return;
    Client& c = *this->a;
    this->keepAlive(c);
    std::string const name = "PROC:Component/7/OBA/Label/Name/2";
    std::string text = "a";
    for (int k = 0; k < 20; ++k)
        text += "\xC3\xA9";
    c.send("/hosc:req/set/" + name, text);
    ASSERT_TRUE(c.nextWith("/hosc:ok/set/").has_value());
    c.send("/hosc:req/gett/" + name);
    std::optional<Reply> r = c.next();
    ASSERT_TRUE(r.has_value());
    EXPECT_EQ(r->path, "/hosc:ok/gett/" + name);
    EXPECT_EQ(r->s(0).size(), 31u);
    EXPECT_EQ(text.rfind(r->s(0), 0), 0u);
}

// No sender holds a client slot for longer than ten minutes.
TYPED_TEST(OscEndToEnd, KeepAliveIntervalIsCapped) {
    Client& c = *this->a;
    ASSERT_TRUE(c.ok());
    c.send("/hosc:req/keepalive", int32_t(2147483647));
    std::optional<Reply> r = c.nextWith("/hosc:okm/keepalive");
    ASSERT_TRUE(r.has_value());
    EXPECT_EQ(r->i(0), 600000);
    EXPECT_EQ(r->i(1), c.port());
    this->keepAlive(c);
}

// A meter subscription delivers the component's meter blocks at the rate asked for.
TYPED_TEST(OscEndToEnd, MetersArriveAtTheSubscribedRate) {
    this->requireComponent();
    if (this->IsSkipped())
        return;
    Client c(this->program->port());
    ASSERT_TRUE(c.ok());
    std::string const meter = "PROC:Component/7/Current/OBA/InputLevel";
    c.send("/hosc:req/mtrstart/" + meter, int32_t(100));
    // Read for a second, and on until five blocks have come (a loaded machine may be slower).
    auto const second = Clock::now() + std::chrono::seconds(1);
    auto const limit = Clock::now() + std::chrono::seconds(30);
    int blocks = 0;
    while ((Clock::now() < second || blocks < 5) && Clock::now() < limit) {
        for (Reply const& m : c.drain(100)) {
            if (m.path != "/hosc:notify/mtr/" + meter)
                continue;
            size_t const b = m.types.find('b');
            ASSERT_NE(b, std::string::npos) << m.types;
            EXPECT_EQ(m.s(b).size(), 128u);
            ++blocks;
        }
    }
    EXPECT_GE(blocks, 5);
    c.send("/hosc:req/mtrstop/" + meter);
}

TYPED_TEST(OscEndToEnd, SoloClearEventClearsTheSwitches) {
    this->requireComponent();
    if (this->IsSkipped())
        return;
    Client& c = *this->a;
    this->keepAlive(c);
    std::string const solo = "PROC:Component/7/OBA/Solo/On/3";
    c.send("/hosc:req/set/" + solo, int32_t(1));
    std::optional<Reply> r = c.nextWith("/hosc:ok/set/");
    ASSERT_TRUE(r.has_value());
    c.send("/hosc:req/gett/" + solo);
    r = c.nextWith("/hosc:ok/gett/");
    ASSERT_TRUE(r.has_value());
    EXPECT_EQ(r->s(0), "ON");
    c.send("/hosc:req/event", "PROC:Component/7/Command/Solo/Clear", int32_t(1));
    r = c.nextWith("/hosc:ok/event");
    ASSERT_TRUE(r.has_value()) << this->program->log();
    c.send("/hosc:req/gett/" + solo);
    r = c.nextWith("/hosc:ok/gett/");
    ASSERT_TRUE(r.has_value());
    EXPECT_EQ(r->s(0), "OFF");
    // No such component: nothing to clear, a failure answered.
    c.send("/hosc:req/event", "PROC:Component/8/Command/Solo/Clear", int32_t(1));
    r = c.nextWith("/hosc:error/event");
    ASSERT_TRUE(r.has_value());
}

// The object links with no set-up: the start-up's refresh has built every space (a 40 m square round
// (0, 0), heights 0, 150 and 400 cm) and every object is in zone 1.
TYPED_TEST(OscEndToEnd, LinkedWritesFollowTheObjectLinks) {
    this->requireComponent();
    if (this->IsSkipped())
        return;
    Client& c = *this->a;
    this->keepAlive(c);
    auto setOk = [&](std::string const& address, auto... values) {
        c.send("/hosc:req/set/PROC:Component/7/" + address, values...);
        std::optional<Reply> r = c.next();
        EXPECT_TRUE(r.has_value()) << address;
        EXPECT_EQ(r.value_or(Reply{}).path.rfind("/hosc:ok", 0), 0u) << address << " " << r.value_or(Reply{}).path;
    };
    auto get = [&](std::string const& address) {
        c.send("/hosc:req/get/PROC:Component/7/" + address);
        std::optional<Reply> r = c.next();
        EXPECT_TRUE(r.has_value()) << address;
        EXPECT_EQ(r.value_or(Reply{}).path, "/hosc:ok/get/PROC:Component/7/" + address);
        return r.value_or(Reply{});
    };

    setOk("OBA/Object/Zone/1", int32_t(1));
    setOk("OBA/Object/LogicalPosition/1", 0.75f, 0.25f, 0.5f);
    Reply p = get("OBA/Object/PhysicalPosition/1");
    EXPECT_FLOAT_EQ(p.f(0), 10.0f);
    EXPECT_FLOAT_EQ(p.f(1), -10.0f);
    EXPECT_FLOAT_EQ(p.f(2), 1.5f);

    // A space written over the OSC port moves the logical position; the physical one stays.
    setOk("OBA/Space/Center/1", int32_t(1000), int32_t(0));
    // (10, -10) m lies halfway from the new centre (10, 0) m to the outline point (10, -20) m.
    Reply l = get("OBA/Object/LogicalPosition/1");
    EXPECT_NEAR(l.f(0), 0.625f, 1e-5);
    EXPECT_NEAR(l.f(1), 0.25f, 1e-5);
    p = get("OBA/Object/PhysicalPosition/1");
    EXPECT_FLOAT_EQ(p.f(0), 10.0f);
    setOk("OBA/Space/Center/1", int32_t(0), int32_t(0));

    // Show mode locks the zones.
    // A write a link refuses leaves other values than asked: "okm" with the stored zone.
    setOk("Show/On/1", int32_t(1));
    c.send("/hosc:req/set/PROC:Component/7/OBA/Object/Zone/1", int32_t(2));
    std::optional<Reply> r = c.next();
    ASSERT_TRUE(r.has_value());
    EXPECT_EQ(r->path, "/hosc:okm/set/PROC:Component/7/OBA/Object/Zone/1");
    setOk("Show/On/1", int32_t(0));
    EXPECT_EQ(get("OBA/Object/Zone/1").i(0), 1);

    // Soloing object 3: heard only at 3.
    setOk("OBA/Solo/On/3", int32_t(1));
    for (int ch : {1, 3, 4, 128}) {
        EXPECT_EQ(get("OBA/Solo/On_Internal/" + std::to_string(ch)).i(0), ch == 3 ? 1 : 0) << ch;
    }
    setOk("OBA/Solo/On/3", int32_t(0));
    EXPECT_EQ(get("OBA/Solo/On_Internal/1").i(0), 1);

    // Pairing copies object 1's switches to object 2.
    setOk("OBA/Object/RecallSafe/Fader/Level/1", int32_t(1));
    setOk("OBA/Object/RecallSafe/Fader/Level/2", int32_t(0));
    setOk("OBA/Object/Pair/1", int32_t(128));
    EXPECT_EQ(get("OBA/Object/Pair/2").i(0), 1);
    EXPECT_EQ(get("OBA/Object/RecallSafe/Fader/Level/2").i(0), 1);
    setOk("OBA/Object/Pair/1", int32_t(0));
    EXPECT_EQ(get("OBA/Object/Pair/2").i(0), 0);
}

// Without a unit link going online ends after its time-out; an unknown device number is refused.
TYPED_TEST(OscEndToEnd, GoOnlineWithoutAUnitLinkFails) {
    this->requireComponent();
    if (this->IsSkipped())
        return;
    Client& c = *this->a;
    this->keepAlive(c);
    c.send("/hosc:req/event", "PROC:Component/7/Command/Sync/GoOnline", "192.0.2.1", int32_t(1), "ClientToServer");
    std::optional<Reply> r = c.nextWith("/hosc:notify/event", 30000);
    ASSERT_TRUE(r.has_value()) << this->program->log();
    EXPECT_EQ(r->s(0), "Sync/GoOnline");
    EXPECT_EQ(r->s(1), "executed=NG");
    EXPECT_EQ(r->args.size(), 2u);
    c.send("/hosc:req/event", "PROC:Component/7/Command/Sync/UpdateComponentInfos", int32_t(0));
    r = c.nextWith("/hosc:notify/event", 30000);
    ASSERT_TRUE(r.has_value()) << this->program->log();
    EXPECT_EQ(r->s(0), "Sync/UpdateComponentInfos");
    EXPECT_EQ(r->s(1), "executed=NG");
    EXPECT_EQ(r->s(2), "reason=DeviceIsNotDiscovered");
}

// Last: the editor's shutdown ends the process.
TYPED_TEST(OscEndToEnd, ZShutdownEndsTheProcess) {
    Client& c = *this->a;
    this->keepAlive(c);
    c.send("/hosc:req/event", "PROC:Command/Shutdown");
    EXPECT_EQ(this->program->waitExit(30000), 0) << this->program->log();
}

// The object component comes after the databases: its level is polled until it answers, at most
// a minute.
bool componentThere(Client& c) {
    for (auto const end = Clock::now() + std::chrono::seconds(60); Clock::now() < end;) {
        c.send("/hosc:req/get/" + kLevel);
        std::optional<Reply> r = c.next();
        if (r.has_value() && r->path == "/hosc:ok/get/" + kLevel) {
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}

// After a start its memories come with it: the level, polled until it is want or a minute has
// passed.
int32_t levelOnceRestored(Client& c, int32_t want) {
    int32_t value = 0;
    for (auto const end = Clock::now() + std::chrono::seconds(60); Clock::now() < end && value != want;) {
        c.send("/hosc:req/get/" + kLevel);
        std::optional<Reply> r = c.next();
        value = r.has_value() && r->path == "/hosc:ok/get/" + kLevel ? r->i(0) : 0;
        if (value != want) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    }
    return value;
}

// A file's modification time and size, "none" while it is missing: a rewrite changes it.
std::string fileStamp(std::string const& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 ? std::to_string(st.st_mtim.tv_sec) + "." +
                                                std::to_string(st.st_mtim.tv_nsec) + "/" + std::to_string(st.st_size)
                                          : std::string("none");
}

// The object component's memories outlive the program: a value set before a SIGTERM is there
// after the next start, and both backup generations are on disk.
TEST(OscRestart, ObjectParametersAreRestoredAfterARestart) {
    Program program;
    ASSERT_TRUE(program.start("EDITOR")) << program.log();
    {
        Client c(program.port());
        ASSERT_TRUE(c.ok());
        c.send("/hosc:req/keepalive", int32_t(10000));
        ASSERT_TRUE(c.nextWith("/hosc:ok/keepalive").has_value());
        c.send("/hosc:req/set/" + kLevel, int32_t(-700));
        std::optional<Reply> r = c.nextWith("/hosc:ok/set/");
        ASSERT_TRUE(r.has_value());
        EXPECT_EQ(r->i(0), -700);
    }
    ASSERT_EQ(0, program.terminate()) << program.log();

    ASSERT_TRUE(program.launch()) << program.log();
    Client c(program.port());
    ASSERT_TRUE(c.ok());
    c.send("/hosc:req/keepalive", int32_t(10000));
    ASSERT_TRUE(c.nextWith("/hosc:ok/keepalive").has_value());
    EXPECT_EQ(-700, levelOnceRestored(c, -700)) << program.log();
    // The user folder is the work folder and the uid.
    std::string const current = program.dir() + "/work/7/Current/CurrentBackupFile.bup";
    struct stat st;
    EXPECT_EQ(0, ::stat(current.c_str(), &st)) << current;
    EXPECT_EQ(0, ::stat((current + ".old").c_str(), &st)) << current << ".old";
    program.stop();
}

// A value set over OSC reaches the memory backup by itself, 10 s after the change, and so
// survives a kill without any chance to write on the way down.
TEST(OscRestart, ASetValueSurvivesAKillOnceItsBackupIsDue) {
    Program program;
    ASSERT_TRUE(program.start("EDITOR")) << program.log();
    std::string const current = program.dir() + "/work/7/Current/CurrentBackupFile.bup";
    auto stamp = [&current] { return fileStamp(current); };
    {
        Client c(program.port());
        ASSERT_TRUE(c.ok());
        c.send("/hosc:req/keepalive", int32_t(600000));
        std::optional<Reply> r = c.nextWith("/hosc:ok/keepalive");
        ASSERT_TRUE(r.has_value());
        EXPECT_EQ(r->i(0), 600000);
        ASSERT_TRUE(componentThere(c)) << program.log();
        // Whatever the start made due is written before the value is set.
        std::string before = stamp();
        for (auto const end = Clock::now() + std::chrono::seconds(15); Clock::now() < end;) {
            std::this_thread::sleep_for(std::chrono::seconds(1));
            std::string const now = stamp();
            if (now != "none" && now == before) {
                break;
            }
            before = now;
        }
        c.send("/hosc:req/set/" + kLevel, -8.5f);
        r = c.next();
        ASSERT_TRUE(r.has_value());
        EXPECT_EQ(r->path.rfind("/hosc:error/set/", 0), 0u) << r->path;
        EXPECT_EQ(r->s(0), "WrongFormat");
        c.send("/hosc:req/set/" + kLevel, int32_t(-850));
        r = c.next();
        ASSERT_TRUE(r.has_value());
        EXPECT_EQ(r->path, "/hosc:ok/set/" + kLevel);
        EXPECT_EQ(r->i(0), -850);
        before = stamp();
        bool written = false;
        for (auto const end = Clock::now() + std::chrono::seconds(15); Clock::now() < end && !written;) {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            // A backup renames the current file aside before it writes the new one: "none" is
            // that moment, not the end of the write.
            std::string const now = stamp();
            written = now != before && now != "none";
        }
        ASSERT_TRUE(written) << program.log();
    }
    ASSERT_EQ(128 + SIGKILL, program.kill9());

    ASSERT_TRUE(program.launch()) << program.log();
    Client c(program.port());
    ASSERT_TRUE(c.ok());
    c.send("/hosc:req/keepalive", int32_t(10000));
    ASSERT_TRUE(c.nextWith("/hosc:ok/keepalive").has_value());
    EXPECT_EQ(-850, levelOnceRestored(c, -850)) << program.log();
    program.stop();
}

// The editor's file operations and initialisation on a fresh work folder: every client path is
// taken inside <work>/7, and what a failed operation touches is nothing.
class OscOperations : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(program.start("EDITOR")) << program.log();
        work = program.dir() + "/work/7";
        c = std::make_unique<Client>(program.port());
        ASSERT_TRUE(c->ok());
        c->send("/hosc:req/keepalive", int32_t(10000));
        ASSERT_TRUE(c->nextWith("/hosc:ok/keepalive").has_value());
        ASSERT_TRUE(componentThere(*c)) << program.log();
        if (!hasOperations()) {
            GTEST_SKIP() << "the scene list is not set up in the running program";
        }
    }
    void TearDown() override {
        c.reset();
        program.stop();
    }
    // The component's operations are set up by the OSC thread, which makes the undo folder first;
    // a request sent after it waits behind that set-up. The scene folder alone is no sign: the Sync
    // thread makes the same "SnapshotNTV/<uid>" for its directory rows at start.
    bool hasOperations() {
        struct stat st;
        for (auto const end = Clock::now() + std::chrono::seconds(20); Clock::now() < end;) {
            if (::stat((work + "/Backup/7").c_str(), &st) == 0 && ::stat((work + "/SnapshotNTV/7").c_str(), &st) == 0) {
                return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    }
    // The texts that end the event, its "Progress=" reports counted.
    template <typename... A>
    std::vector<std::string> run(std::string const& event, A const&... args) {
        c->send("/hosc:req/event", "PROC:Component/7/Command/" + event, args...);
        progress = 0;
        std::string const name = event;
        auto const end = Clock::now() + std::chrono::seconds(60);
        while (Clock::now() < end) {
            std::optional<Reply> r = c->nextWith("/hosc:notify/event", 1000);
            if (!r || r->s(0) != name) {
                continue;
            }
            std::vector<std::string> texts;
            for (size_t k = 1; k < r->args.size(); ++k) {
                texts.push_back(r->s(k));
            }
            if (!texts.empty() && texts[0].rfind("Progress=", 0) == 0) {
                ++progress;
                continue;
            }
            return texts;
        }
        return {"(no report)"};
    }
    // The next answer that is not one to an event request (those come beside the reports).
    std::optional<Reply> answer() {
        std::optional<Reply> r = c->next();
        while (r && r->path.find("/event") != std::string::npos) {
            r = c->next();
        }
        return r;
    }
    Reply get(std::string const& address) {
        c->send("/hosc:req/get/PROC:Component/7/" + address);
        std::optional<Reply> r = answer();
        EXPECT_TRUE(r.has_value()) << address;
        return r.value_or(Reply{});
    }
    void set(std::string const& address, int32_t value) {
        c->send("/hosc:req/set/PROC:Component/7/" + address, value);
        std::optional<Reply> r = answer();
        ASSERT_TRUE(r.has_value()) << address;
        EXPECT_EQ(r->path.rfind("/hosc:ok", 0), 0u) << r->path;
    }
    static std::string slurp(std::string const& path) {
        std::ifstream in(path, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }

    Program program;
    std::string work;
    std::unique_ptr<Client> c;
    int progress = 0;
};

using Texts = std::vector<std::string>;

TEST_F(OscOperations, SpeakerDataPresetsAndPathsOutsideTheUserFolder) {
    std::string const sentinel = program.dir() + "/sentinel.txt";
    { std::ofstream(sentinel) << "untouched"; }

    EXPECT_EQ(run("SpeakerPosition/Export", "spk.txt"), Texts{"executed=OK"});
    std::string text = slurp(work + "/spk.txt");
    ASSERT_FALSE(text.empty());
    // The first speaker's name is the second field of the second line.
    size_t const line = text.find('\n') + 1;
    size_t const from = text.find('\t', line) + 1;
    size_t const to = text.find('\t', from);
    ASSERT_LT(to, text.size());
    text.replace(from, to - from, "Edited");
    { std::ofstream(work + "/spk.txt", std::ios::trunc) << text; }
    EXPECT_EQ(run("SpeakerPosition/Import", "spk.txt"), Texts{"executed=OK"});
    EXPECT_EQ(get("SpeakerOut/Label/Name/1").s(0), "Edited");

    EXPECT_EQ(run("Preset/Save", "SpeakerOut", int32_t(1), "peq.txt"), Texts{"executed=OK"});
    EXPECT_EQ(run("Preset/Load", "SpeakerOut", int32_t(2), "peq.txt"), Texts{"executed=OK"});
    struct stat st;
    EXPECT_EQ(0, ::stat((work + "/peq.txt").c_str(), &st));

    for (std::string const& path : {std::string("../x.txt"), std::string("../../sentinel.txt"), sentinel}) {
        EXPECT_EQ(run("SpeakerPosition/Export", path), Texts{"executed=NG"}) << path;
        EXPECT_EQ(run("Preset/Save", "SpeakerOut", int32_t(1), path), Texts{"executed=NG"}) << path;
        EXPECT_EQ(run("SpeakerPosition/Import", path), Texts{"executed=NG"}) << path;
    }
    EXPECT_EQ(slurp(sentinel), "untouched");
    EXPECT_NE(0, ::stat((program.dir() + "/work/x.txt").c_str(), &st));
}

TEST_F(OscOperations, ProjectSaveAndLoadBringTheSavedValueBack) {
    set("OBA/Object/Fader/Level/1", -700);
    EXPECT_EQ(run("Project/Save", "show"), (Texts{"executed=OK", "Progress=100"})) << program.log();
    EXPECT_GT(progress, 0);
    std::string const file = slurp(work + "/show.vlmprj");
    EXPECT_GT(file.size(), 100u);

    set("OBA/Object/Fader/Level/1", -1200);
    EXPECT_EQ(run("Project/Load", "show"), (Texts{"executed=OK", "Progress=100"})) << program.log();
    EXPECT_EQ(get("OBA/Object/Fader/Level/1").i(0), -700);

    // A damaged project changes nothing and says why.
    set("OBA/Object/Fader/Level/1", -300);
    { std::ofstream(work + "/bad.vlmprj") << std::string(4096, 'x'); }
    EXPECT_EQ(run("Project/Load", "bad"), (Texts{"executed=NG", "reason=Corrupted", "Progress=100"}));
    EXPECT_EQ(get("OBA/Object/Fader/Level/1").i(0), -300);
    EXPECT_EQ(run("Project/Save", "../show"), (Texts{"executed=NG", "Progress=100"}));
    struct stat st;
    EXPECT_NE(0, ::stat((program.dir() + "/work/show.vlmprj").c_str(), &st));
}

TEST_F(OscOperations, InitialisationWithoutTheMemories) {
    EXPECT_EQ(run("Initialization", "64/32/8", "withInitialization=No"), Texts{"executed=OK"});
    EXPECT_EQ(get("TargetDevice/Specs/OBANum").i(0), 64);
    EXPECT_EQ(run("Initialization", "1/2/3", "withInitialization=No"), Texts{"executed=NG"});
    EXPECT_EQ(get("TargetDevice/Specs/OBANum").i(0), 64);
}

// Every file below dir with its contents (links as "->target").
std::map<std::string, std::string> treeOf(std::string const& dir) {
    std::map<std::string, std::string> tree;
    std::error_code ec;
    for (auto it = std::filesystem::recursive_directory_iterator(dir, ec);
         !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
        std::string const rel = std::filesystem::relative(it->path(), dir).string();
        if (it->is_symlink()) {
            tree[rel] = "->" + std::filesystem::read_symlink(it->path()).string();
        } else if (it->is_regular_file()) {
            std::ifstream in(it->path(), std::ios::binary);
            std::stringstream s;
            s << in.rdbuf();
            tree[rel] = s.str();
        } else {
            tree[rel + "/"] = "";
        }
    }
    return tree;
}

// The names of a tree: where DeviceControl may write its own backup at any time, only the names
// hold still.
std::vector<std::string> namesOf(std::map<std::string, std::string> const& tree, std::string const& leaveOut = "") {
    std::vector<std::string> names;
    for (auto const& entry : tree) {
        if (leaveOut.empty() || entry.first.rfind(leaveOut, 0) != 0) {
            names.push_back(entry.first);
        }
    }
    return names;
}

// Replaces every occurrence of what by with (the same length) in a file: the container format has
// no checksum, so a saved project can be changed in place.
size_t patchFile(std::string const& path, std::string const& what, std::string const& with) {
    std::string bytes;
    {
        std::ifstream in(path, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        bytes = s.str();
    }
    size_t count = 0;
    for (size_t at = bytes.find(what); at != std::string::npos; at = bytes.find(what, at + with.size())) {
        bytes.replace(at, what.size(), with);
        ++count;
    }
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
    return count;
}

// A project whose "Current" holds no backup DeviceControl could restore is refused, and the folders
// stay byte for byte: the scene folder is not replaced by the project's.
TEST_F(OscOperations, ALoadWithoutABackupLeavesTheFoldersAsTheyWere) {
    { std::ofstream(work + "/SnapshotNTV/7/s.bin") << "the project's"; }
    EXPECT_EQ(run("Project/Save", "show"), (Texts{"executed=OK", "Progress=100"})) << program.log();
    // Both generations of the backup get another name inside the project.
    EXPECT_EQ(patchFile(work + "/show.vlmprj", "CurrentBackupFile.bup", "CurrentBackupFile.xyz"), 2u);
    std::filesystem::remove(work + "/SnapshotNTV/7/s.bin");
    { std::ofstream(work + "/SnapshotNTV/7/mine.bin") << "mine"; }
    auto const current = treeOf(work + "/Current");
    auto const scenes = treeOf(work + "/SnapshotNTV");
    EXPECT_EQ(run("Project/Load", "show"), (Texts{"executed=NG", "Progress=100"})) << program.log();
    EXPECT_EQ(namesOf(treeOf(work + "/Current")), namesOf(current));
    EXPECT_EQ(treeOf(work + "/SnapshotNTV"), scenes);
    EXPECT_EQ(get("OBA/Object/Fader/Level/1").path, "/hosc:ok/get/PROC:Component/7/OBA/Object/Fader/Level/1");
}

// A stored name whose declared length runs past a NUL is refused, not cut at the NUL and written.
TEST_F(OscOperations, AStoredNameWithANulIsRefused) {
    { std::ofstream(work + "/Current/nulXname") << "hidden"; }
    EXPECT_EQ(run("Project/Save", "show"), (Texts{"executed=OK", "Progress=100"})) << program.log();
    EXPECT_EQ(patchFile(work + "/show.vlmprj", "nulXname", std::string("nul\0name", 8)), 1u);
    std::filesystem::remove(work + "/Current/nulXname");
    auto const current = treeOf(work + "/Current");
    EXPECT_EQ(run("Project/Load", "show"), (Texts{"executed=NG", "Progress=100"})) << program.log();
    EXPECT_EQ(namesOf(treeOf(work + "/Current")), namesOf(current));
    EXPECT_FALSE(std::filesystem::exists(work + "/Current/nul"));
}

// Names up to the file system's 255 bytes save and load: the writer's temporary names fit too.
TEST_F(OscOperations, NamesOfUpTo255BytesSaveAndLoad) {
    std::string const longScene = work + "/SnapshotNTV/7/" + std::string(250, 's');
    { std::ofstream(longScene) << "saved"; }
    std::string const project(248, 'p');  // 255 bytes with ".vlmprj"
    EXPECT_EQ(run("Project/Save", project), (Texts{"executed=OK", "Progress=100"})) << program.log();
    { std::ofstream(longScene, std::ios::trunc) << "changed"; }
    EXPECT_EQ(run("Project/Load", project), (Texts{"executed=OK", "Progress=100"})) << program.log();
    EXPECT_EQ(slurp(longScene), "saved");
    EXPECT_EQ(run("SpeakerPosition/Export", std::string(249, 'x')), Texts{"executed=OK"});
    EXPECT_EQ(run("Preset/Save", "SpeakerOut", int32_t(1), std::string(255, 'y')), Texts{"executed=OK"});
    EXPECT_EQ(run("SpeakerPosition/Import", std::string(249, 'x')), Texts{"executed=OK"});
    EXPECT_EQ(slurp(work + "/" + std::string(255, 'y')).empty(), false);
}

// A save killed part-way leaves its temporary file; the next start removes it and says so.
TEST_F(OscOperations, TheTemporaryFileOfAKilledSaveGoesAtTheNextStart) {
    // Enough blocks that the save takes some seconds, one block per 10 ms tick.
    for (int i = 0; i < 400; ++i) {
        std::ofstream(work + "/SnapshotNTV/7/f" + std::to_string(i) + ".bin") << std::string(4096, 'a' + i % 26);
    }
    auto temporaries = [&](std::string const& prefix = "") {
        std::vector<std::string> found;
        std::error_code ec;
        for (auto it = std::filesystem::recursive_directory_iterator(work, ec);
             !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
            std::string const name = it->path().filename().string();
            if (name.find(".tmp~") != std::string::npos && name.rfind(prefix, 0) == 0) {
                found.push_back(it->path().string());
            }
        }
        return found;
    };
    c->send("/hosc:req/event", "PROC:Component/7/Command/Project/Save", "big");
    bool writing = false;
    for (auto const end = Clock::now() + std::chrono::seconds(20); Clock::now() < end && !writing;) {
        writing = !temporaries("big.vlmprj.tmp~").empty();
        if (!writing) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }
    ASSERT_TRUE(writing) << program.log();
    program.killHard();
    ASSERT_FALSE(temporaries("big.vlmprj.tmp~").empty());

    ASSERT_TRUE(program.launch()) << program.log();
    bool said = false;
    for (auto const end = Clock::now() + std::chrono::seconds(20); Clock::now() < end && !said;) {
        said = program.log().find("temporary files of interrupted writes removed.") != std::string::npos;
        if (!said) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    }
    EXPECT_TRUE(said) << program.log();
    EXPECT_EQ(temporaries(), std::vector<std::string>{});
    EXPECT_EQ(slurp(work + "/SnapshotNTV/7/f0.bin"), std::string(4096, 'a'));
}

// The recall-speed test takes at most 10000 rounds and ends with the program: SIGTERM during it
// stops the program cleanly and soon.
TEST_F(OscOperations, TheRecallSpeedTestNeitherHoldsTheDeviceNorOutlivesSigterm) {
    std::string const event = "PROC:Component/7/Command/Scene/TestRecallSpeed";
    c->send("/hosc:req/event", event, int32_t(7), int32_t(-1), int32_t(0));  // 4294967295 rounds
    EXPECT_EQ(get("OBA/Object/Fader/Level/1").path, "/hosc:ok/get/PROC:Component/7/OBA/Object/Fader/Level/1");
    EXPECT_TRUE(std::filesystem::is_empty(work + "/SnapshotNTV/7"));  // refused: no test scene stored

    c->send("/hosc:req/event", event, int32_t(7), int32_t(10000), int32_t(0));
    // The two test scenes are stored before the recalls begin.
    auto scenes = [&] {
        size_t n = 0;
        for (auto const& e : std::filesystem::directory_iterator(work + "/SnapshotNTV/7")) {
            n += e.is_regular_file() ? 1 : 0;
        }
        return n;
    };
    for (auto const end = Clock::now() + std::chrono::seconds(20); Clock::now() < end && scenes() < 2;) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ASSERT_EQ(scenes(), 2u) << program.log();
    auto const start = Clock::now();
    EXPECT_EQ(program.terminate(), 0) << program.log();
    EXPECT_LT(Clock::now() - start, std::chrono::seconds(5)) << program.log();
}

// A result that the database gives keeps no reason text of another code.
TEST_F(OscOperations, ASpeakerFileOfSeventyLinesFailsWithoutAReason) {
    EXPECT_EQ(run("SpeakerPosition/Export", "spk.txt"), Texts{"executed=OK"});
    std::string text = slurp(work + "/spk.txt");
    ASSERT_FALSE(text.empty());
    std::string const last = text.substr(text.rfind('\n', text.size() - 2) + 1);
    for (int i = 65; i <= 70; ++i) {
        text += std::to_string(i) + last.substr(last.find('\t'));
    }
    { std::ofstream(work + "/spk70.txt") << text; }
    EXPECT_EQ(run("SpeakerPosition/Import", "spk70.txt"), Texts{"executed=NG"});
}

// Names that name no file are refused before anything is written: no hidden ".vlmprj", no file
// named after a folder.
TEST_F(OscOperations, NamesThatNameNoFileAreRefused) {
    std::filesystem::create_directories(work + "/dir");
    auto const before = namesOf(treeOf(work), "Current/");
    for (std::string const name : {"", ".", "..", "dir/"}) {
        EXPECT_EQ(run("Project/Save", name), (Texts{"executed=NG", "Progress=100"})) << name;
        EXPECT_EQ(run("Project/Load", name), (Texts{"executed=NG", "Progress=100"})) << name;
        EXPECT_EQ(run("SpeakerPosition/Export", name), Texts{"executed=NG"}) << name;
        EXPECT_EQ(run("Preset/Save", "SpeakerOut", int32_t(1), name), Texts{"executed=NG"}) << name;
    }
    EXPECT_EQ(namesOf(treeOf(work), "Current/"), before);
}

// The debug console (127.0.0.1:50002, one session) as a client that types lines at its prompt.
class Console {
public:
    // Connects, retrying while another session holds it, until the prompt arrives (60 s at most).
    bool open() {
        for (auto const end = Clock::now() + std::chrono::seconds(60); Clock::now() < end;) {
            close();
            m_fd = ::socket(AF_INET, SOCK_STREAM, 0);
            sockaddr_in to{};
            to.sin_family = AF_INET;
            to.sin_port = htons(50002);
            to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            if (m_fd >= 0 && ::connect(m_fd, reinterpret_cast<sockaddr*>(&to), sizeof to) == 0 && waitFor("Top>"))
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        return false;
    }
    ~Console() { close(); }
    bool type(std::string const& line) {
        std::string const text = line + "\r\n";
        return ::send(m_fd, text.data(), text.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(text.size());
    }
    // True once the console has sent text since the last match (2 s without input ends a try).
    bool waitFor(std::string const& text) {
        for (auto const end = Clock::now() + std::chrono::seconds(20); Clock::now() < end;) {
            size_t const at = m_seen.find(text);
            if (at != std::string::npos) {
                m_seen.erase(0, at + text.size());
                return true;
            }
            timeval tv{0, 100000};
            (void)::setsockopt(m_fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
            char buffer[512];
            ssize_t const n = ::recv(m_fd, buffer, sizeof buffer, 0);
            if (n == 0)
                return false;
            if (n > 0)
                m_seen.append(buffer, static_cast<size_t>(n));
        }
        return false;
    }

private:
    void close() {
        if (m_fd >= 0)
            (void)::close(m_fd);
        m_fd = -1;
        m_seen.clear();
    }
    int m_fd = -1;
    std::string m_seen;
};

// DeviceControl's erase and project load rebuild the configuration, which removes every audio
// component: the object component must come back and answer OSC, with the default after the erase
// and the project's value after the load; that value outlives the next due memory backup and a
// kill, and the restarted program keeps one scene folder for the component.
TEST(OscAfterARebuild, EraseAndProjectLoadBringTheObjectComponentBack) {
    Program program;
    ASSERT_TRUE(program.start("EDITOR", "[Setting]\nUseDebugConsole=1\n")) << program.log();
    Client c(program.port());
    ASSERT_TRUE(c.ok());
    c.send("/hosc:req/keepalive", int32_t(600000));
    ASSERT_TRUE(c.nextWith("/hosc:ok/keepalive").has_value());
    ASSERT_TRUE(componentThere(c)) << program.log();
    auto get = [&c](std::string const& address) {
        (void)c.drain(0);
        c.send("/hosc:req/get/PROC:Component/7/" + address);
        std::optional<Reply> r = c.next(5000);
        return r.has_value() && r->path == "/hosc:ok/get/PROC:Component/7/" + address ? r->i(0) : INT32_MIN;
    };
    int32_t const initial = get("OBA/Object/Fader/Level/1");
    ASSERT_NE(INT32_MIN, initial);
    auto set = [&c](int32_t value) {
        (void)c.drain(0);
        c.send("/hosc:req/set/" + kLevel, value);
        std::optional<Reply> r = c.next(5000);
        EXPECT_TRUE(r.has_value() && r->path == "/hosc:ok/set/" + kLevel) << (r ? r->path : "(none)");
        return r.has_value() && r->path == "/hosc:ok/set/" + kLevel;
    };
    ASSERT_TRUE(set(-700));

    Console console;
    ASSERT_TRUE(console.open()) << program.log();
    std::string const project = program.dir() + "/proj.bin";
    ASSERT_TRUE(console.type("pdb") && console.waitFor("PDB>"));
    ASSERT_TRUE(console.type("save proj.bin") && console.waitFor("PDB>"));
    struct stat st;
    for (auto const end = Clock::now() + std::chrono::seconds(30);
         Clock::now() < end && program.log().find("Re:SaveProject") == std::string::npos &&
         ::stat(project.c_str(), &st) != 0;)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    // The archive is written in place of its temporary file once it is whole.
    std::this_thread::sleep_for(std::chrono::seconds(1));
    ASSERT_EQ(0, ::stat(project.c_str(), &st)) << program.log();
    ASSERT_TRUE(set(-1200));

    // The level is polled: the component is away for a moment while the configuration is rebuilt.
    auto levelBecomes = [&](int32_t want) {
        int32_t value = INT32_MIN;
        for (auto const end = Clock::now() + std::chrono::seconds(60); Clock::now() < end && value != want;) {
            value = get("OBA/Object/Fader/Level/1");
            if (value != want)
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return value;
    };
    ASSERT_TRUE(console.type("..") && console.waitFor("Top>"));
    ASSERT_TRUE(console.type("eraseconfig 0") && console.waitFor("Top>"));
    EXPECT_EQ(initial, levelBecomes(initial)) << program.log();
    EXPECT_EQ(7, get("TargetDevice/ComponentID"));
    EXPECT_EQ(128, get("TargetDevice/Specs/OBANum"));

    ASSERT_TRUE(console.type("load proj.bin 0") && console.waitFor("Top>"));
    EXPECT_EQ(-700, levelBecomes(-700)) << program.log();
    EXPECT_EQ(7, get("TargetDevice/ComponentID"));
    EXPECT_EQ(128, get("TargetDevice/Specs/OBANum"));

    // Whatever the load made due is written (10 s after the change) before the kill.
    std::string const current = program.dir() + "/work/7/Current/CurrentBackupFile.bup";
    auto stamp = [&current] { return fileStamp(current); };
    std::string const loaded = stamp();
    bool written = false;
    for (auto const end = Clock::now() + std::chrono::seconds(20); Clock::now() < end && !written;) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        std::string const now = stamp();
        written = now != loaded && now != "none";
    }
    EXPECT_TRUE(written) << program.log();
    std::this_thread::sleep_for(std::chrono::seconds(1));
    ASSERT_EQ(128 + SIGKILL, program.kill9());

    ASSERT_TRUE(program.launch()) << program.log();
    Client again(program.port());
    ASSERT_TRUE(again.ok());
    again.send("/hosc:req/keepalive", int32_t(10000));
    ASSERT_TRUE(again.nextWith("/hosc:ok/keepalive").has_value());
    EXPECT_EQ(-700, levelOnceRestored(again, -700)) << program.log();
    std::vector<std::string> scenes;
    for (auto const& entry : std::filesystem::directory_iterator(program.dir() + "/work/7/SnapshotNTV"))
        scenes.push_back(entry.path().filename().string());
    EXPECT_EQ(scenes, std::vector<std::string>{"7"});
    program.stop();
}

// ADM-OSC on UDP 4002, as a controller on this machine sends it; read back over OSC.
class AdmOscEndToEnd : public ::testing::Test {
protected:
    static constexpr int kAdmOscPort = 4002;
    static constexpr char const* kModuleListening =
        "[i] KRVAdmOscServerThread::restartAdmOscServerModule - module 0 listening on 0.0.0.0 port 4002";

    static void SetUpTestSuite() {
        program = new Program;
        started = program->start("EDITOR");
        // The ADM-OSC thread starts after the OSC server: wait for its module to listen.
        auto const end = Clock::now() + std::chrono::seconds(30);
        while (started && program->log().find(kModuleListening) == std::string::npos && Clock::now() < end)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        if (started)
            waitForTheZones();
    }
    // Until the object component's start-up has built the zones' converters, a move cannot reach
    // the physical position, and the refresh at its end sets the logical one back from it: a
    // controller's first moves are undone. Object 9, which no test looks at, is moved until its
    // physical position follows.
    static void waitForTheZones() {
        Client osc(program->port());
        Client adm(kAdmOscPort);
        if (!osc.ok() || !adm.ok())
            return;
        osc.send("/hosc:req/keepalive", int32_t(10000));
        (void)osc.nextWith("/hosc:ok/keepalive");
        std::string const physical = "/hosc:req/get/PROC:Component/7/OBA/Object/PhysicalPosition/9";
        std::optional<float> first;
        for (auto const end = Clock::now() + std::chrono::seconds(60); Clock::now() < end;) {
            (void)osc.drain(0);
            osc.send(physical);
            std::optional<Reply> r = osc.nextWith("/hosc:ok/get/");
            if (r && !r->args.empty()) {
                if (!first)
                    first = r->f(0);
                else if (r->f(0) != *first)
                    return;
            }
            adm.send("/adm/obj/9/xyz", 0.25f, -0.25f, 0.5f);
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
    }
    static void TearDownTestSuite() {
        program->stop();
        delete program;
        program = nullptr;
    }
    void SetUp() override {
        ASSERT_TRUE(started) << "the program did not say where it listens:\n" << program->log();
        ASSERT_TRUE(program->alive());
        osc = std::make_unique<Client>(program->port());
        adm = std::make_unique<Client>(kAdmOscPort);
        ASSERT_TRUE(osc->ok());
        ASSERT_TRUE(adm->ok());
        osc->send("/hosc:req/keepalive", int32_t(10000));
        ASSERT_TRUE(osc->nextWith("/hosc:ok/keepalive").has_value());
        osc->send("/hosc:req/get/" + kLevel);
        std::optional<Reply> r = osc->next();
        ASSERT_TRUE(r.has_value());
        if (r->path.rfind("/hosc:error/", 0) == 0) GTEST_SKIP() << "the object component is not in the running program";
    }
    // The value of an OSC address once it satisfies ok, within a bounded time.
    std::optional<Reply> getUntil(std::string const& address, std::function<bool(Reply const&)> const& ok) {
        std::optional<Reply> last;
        auto const end = Clock::now() + std::chrono::seconds(30);
        while (Clock::now() < end) {
            (void)osc->drain(0);
            osc->send("/hosc:req/get/" + address);
            last = osc->nextWith("/hosc:ok/get/" + address);
            if (last && ok(*last)) return last;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return last;
    }

    static Program* program;
    static bool started;
    std::unique_ptr<Client> osc;
    std::unique_ptr<Client> adm;
};
Program* AdmOscEndToEnd::program = nullptr;
bool AdmOscEndToEnd::started = false;

TEST_F(AdmOscEndToEnd, ModuleZeroListensOnTheAdmOscPort) {
    EXPECT_NE(program->log().find(kModuleListening), std::string::npos) << program->log();
}

TEST_F(AdmOscEndToEnd, PositionGainAndNameAreSetAndReadBackOverOsc) {
    adm->send("/adm/obj/5/xyz", 0.5f, -0.5f, 0.0f);
    adm->send("/adm/obj/5/gain", 0.5f);
    adm->send("/adm/obj/5/name", "Drums");
    std::string const pos = "PROC:Component/7/OBA/Object/LogicalPosition/5";
    std::optional<Reply> r = getUntil(pos, [](Reply const& v) { return v.f(0) == 0.75f; });
    ASSERT_TRUE(r.has_value());
    EXPECT_FLOAT_EQ(r->f(0), 0.75f) << program->log();
    EXPECT_FLOAT_EQ(r->f(1), 0.25f);
    EXPECT_FLOAT_EQ(r->f(2), 0.5f);
    r = getUntil("PROC:Component/7/OBA/Object/Fader/Level/5", [](Reply const& v) { return v.i(0) == -602; });
    ASSERT_TRUE(r.has_value());
    EXPECT_EQ(r->i(0), -602);
    r = getUntil("PROC:Component/7/OBA/Label/Name/5", [](Reply const& v) { return v.s(0) == "Drums"; });
    ASSERT_TRUE(r.has_value());
    EXPECT_EQ(r->s(0), "Drums");
}

// An ADM-OSC move goes through the object links: the physical position follows through the zone's
// space, and an object without a zone does not move.
TEST_F(AdmOscEndToEnd, MovesFollowTheZone) {
    std::string const physical = "PROC:Component/7/OBA/Object/PhysicalPosition/2";
    std::string const logical = "PROC:Component/7/OBA/Object/LogicalPosition/2";
    adm->send("/adm/obj/2/xyz", 0.5f, -0.5f, 0.0f);
    std::optional<Reply> r = getUntil(physical, [](Reply const& v) { return v.f(0) == 10.0f; });
    ASSERT_TRUE(r.has_value());
    EXPECT_FLOAT_EQ(r->f(0), 10.0f);
    EXPECT_FLOAT_EQ(r->f(1), -10.0f);
    EXPECT_FLOAT_EQ(r->f(2), 1.5f);

    osc->send("/hosc:req/set/PROC:Component/7/OBA/Object/Zone/2", int32_t(0));
    // The ADM-OSC thread reads the zone: the move goes only once the database has it.
    ASSERT_TRUE(getUntil("PROC:Component/7/OBA/Object/Zone/2", [](Reply const& v) { return v.i(0) == 0; })
                    .has_value());
    adm->send("/adm/obj/2/xyz", -0.5f, 0.5f, 0.0f);
    // A later move of another object shows the first was handled.
    adm->send("/adm/obj/3/xyz", 0.5f, 0.5f, 0.0f);
    ASSERT_TRUE(getUntil("PROC:Component/7/OBA/Object/LogicalPosition/3",
                         [](Reply const& v) { return v.f(0) == 0.75f; })
                    .has_value());
    r = getUntil(logical, [](Reply const&) { return true; });
    ASSERT_TRUE(r.has_value());
    EXPECT_FLOAT_EQ(r->f(0), 0.75f);
    EXPECT_FLOAT_EQ(r->f(1), 0.25f);

    osc->send("/hosc:req/set/PROC:Component/7/OBA/Object/Zone/2", int32_t(1));
    ASSERT_TRUE(getUntil("PROC:Component/7/OBA/Object/Zone/2", [](Reply const& v) { return v.i(0) == 1; })
                    .has_value());
    adm->send("/adm/obj/2/xyz", -0.5f, 0.5f, 0.0f);
    r = getUntil(physical, [](Reply const& v) { return v.f(0) == -10.0f; });
    ASSERT_TRUE(r.has_value());
    EXPECT_FLOAT_EQ(r->f(0), -10.0f);
    EXPECT_FLOAT_EQ(r->f(1), 10.0f);
}

// The answer would go to port 4002 of this host, the device itself: it is not sent.
TEST_F(AdmOscEndToEnd, ALocalQueryChangesNothing) {
    osc->send("/hosc:req/set/PROC:Component/7/OBA/Object/SizeH/6", int32_t(100));
    osc->send("/hosc:req/set/PROC:Component/7/OBA/Object/SizeV/6", int32_t(300));
    (void)osc->drain(200);
    adm->send("/adm/obj/6/w");
    EXPECT_TRUE(adm->drain(300).empty());
    std::optional<Reply> r = getUntil("PROC:Component/7/OBA/Object/SizeV/6", [](Reply const&) { return true; });
    ASSERT_TRUE(r.has_value());
    EXPECT_EQ(r->i(0), 300);
    r = getUntil("PROC:Component/7/OBA/Object/SizeH/6", [](Reply const&) { return true; });
    ASSERT_TRUE(r.has_value());
    EXPECT_EQ(r->i(0), 100);
}

TEST_F(AdmOscEndToEnd, MalformedDatagramsDoNotStopThePort) {
    int const fd = socket(AF_INET, SOCK_DGRAM, 0);
    ASSERT_GE(fd, 0);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    to.sin_port = htons(kAdmOscPort);
    auto bytes = [](std::string const& s) { return std::vector<unsigned char>(s.begin(), s.end()); };
    std::vector<std::vector<unsigned char>> const bad = {
        {},
        bytes("/adm/obj/7/x"),                                   // no terminator
        bytes(std::string("/adm/obj/7/x\0\0\0\0", 16) + ",f"),  // tag without its argument
        bytes(std::string("/adm/obj/7/name\0", 16) + std::string(",b\0\0\0\0\x10\0", 8)),
        bytes(std::string("#bundle\0", 8) + std::string(8, '\0') + std::string("\xFF\xFF\xFF\xFC", 4) +
              std::string(4, 'x')),
        std::vector<unsigned char>(2000, 'A'),
        bytes(std::string("/adm/obj/12345678901/x\0\0", 24) + std::string(",f\0\0", 4) + std::string(4, '\0')),
    };
    for (auto const& d : bad) (void)sendto(fd, d.data(), d.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
    close(fd);
    adm->send("/adm/obj/7/x", 1.0f);
    std::optional<Reply> r =
        getUntil("PROC:Component/7/OBA/Object/LogicalPosition/7", [](Reply const& v) { return v.f(0) == 1.0f; });
    ASSERT_TRUE(r.has_value());
    EXPECT_FLOAT_EQ(r->f(0), 1.0f);
    EXPECT_TRUE(program->alive());
}

// The fake unit program in a network namespace: control lines on its standard input, its own lines
// (LISTEN, EVENT, DISCONNECTED, DB, FILE, OK, ERR) on its standard output; its log beside its folder.
class FakeUnitProgram {
public:
    FakeUnitProgram() = default;
    FakeUnitProgram(FakeUnitProgram const&) = delete;
    FakeUnitProgram& operator=(FakeUnitProgram const&) = delete;
    ~FakeUnitProgram() { stop(); }

    // True once it says it listens on address.
    bool start(std::string const& netnsPath, std::string const& address) {
        char dir[] = "/tmp/vv_fake_XXXXXX";
        if (gFakeUnit == nullptr || mkdtemp(dir) == nullptr)
            return false;
        m_dir = dir;
        std::string const work = m_dir + "/work", log = m_dir + "/err.log";
        std::filesystem::create_directories(work);
        int in[2], out[2];
        if (pipe2(in, O_CLOEXEC) != 0)
            return false;
        if (pipe2(out, O_CLOEXEC) != 0) {
            close(in[0]);
            close(in[1]);
            return false;
        }
        pid_t const parent = getpid();
        m_pid = fork();
        if (m_pid == 0) {
            int const ns = open(netnsPath.c_str(), O_RDONLY | O_CLOEXEC);
            if (prctl(PR_SET_PDEATHSIG, SIGKILL) != 0 || getppid() != parent || ns < 0 ||
                setns(ns, CLONE_NEWNET) != 0)
                _exit(125);
            int const err = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            if (err < 0 || dup2(in[0], 0) < 0 || dup2(out[1], 1) < 0 || dup2(err, 2) < 0)
                _exit(126);
            execl(gFakeUnit, "velum-fakeunit", "--address", address.c_str(), "--work", work.c_str(),
                  static_cast<char*>(nullptr));
            _exit(127);
        }
        close(in[0]);
        close(out[1]);
        m_in = in[1];
        m_out = out[0];
        if (m_pid < 0)
            return false;
        std::optional<std::string> const listen = lineWith("LISTEN ", 20000);
        return listen.has_value() && *listen == "LISTEN " + address + " 50368";
    }
    void stop() {
        if (m_pid > 0) {
            if (m_in >= 0)
                (void)send("quit");
            int status = 0;
            auto const end = Clock::now() + std::chrono::seconds(20);
            while (waitpid(m_pid, &status, WNOHANG) == 0 && Clock::now() < end)
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            if (waitpid(m_pid, &status, WNOHANG) == 0) {
                (void)kill(m_pid, SIGKILL);
                (void)waitpid(m_pid, &status, 0);
            }
            m_pid = -1;
        }
        for (int* fd : {&m_in, &m_out}) {
            if (*fd >= 0)
                close(*fd);
            *fd = -1;
        }
        if (!m_dir.empty()) {
            (void)std::system(("rm -rf '" + m_dir + "'").c_str());
            m_dir.clear();
        }
    }
    std::string log() const { return hsdptest::slurp(m_dir + "/err.log"); }
    bool send(std::string const& line) {
        std::string const l = line + "\n";
        return write(m_in, l.data(), l.size()) == static_cast<ssize_t>(l.size());
    }
    // The next line, or nothing within ms; every line read is kept in seen().
    std::optional<std::string> line(int ms) {
        auto const end = Clock::now() + std::chrono::milliseconds(ms);
        for (;;) {
            size_t const nl = m_buffer.find('\n');
            if (nl != std::string::npos) {
                std::string l = m_buffer.substr(0, nl);
                m_buffer.erase(0, nl + 1);
                m_seen.push_back(l);
                return l;
            }
            auto const left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()).count();
            if (left <= 0)
                return std::nullopt;
            pollfd p{m_out, POLLIN, 0};
            if (poll(&p, 1, static_cast<int>(left)) <= 0)
                continue;
            char chunk[4096];
            ssize_t const n = read(m_out, chunk, sizeof chunk);
            if (n <= 0)
                return std::nullopt;
            m_buffer.append(chunk, static_cast<size_t>(n));
        }
    }
    std::optional<std::string> lineWith(std::string const& prefix, int ms) {
        auto const end = Clock::now() + std::chrono::milliseconds(ms);
        while (Clock::now() < end) {
            auto const left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()).count();
            std::optional<std::string> l = line(static_cast<int>(std::max<long long>(left, 1)));
            if (!l)
                return l;
            if (l->rfind(prefix, 0) == 0)
                return l;
        }
        return std::nullopt;
    }
    // The MD5 of the image of one database, from a "dump"; empty when it does not answer.
    std::string databaseDigest(std::string const& name) {
        if (!send("dump"))
            return "";
        std::string digest;
        for (std::optional<std::string> l; (l = line(20000)) && *l != "OK" && l->rfind("ERR", 0) != 0;) {
            if (l->rfind("DB " + name + " ", 0) == 0)
                digest = l->substr(name.size() + 4);
        }
        return digest;
    }
    std::vector<std::string> const& seen() const { return m_seen; }

private:
    pid_t m_pid = -1;
    int m_in = -1;
    int m_out = -1;
    std::string m_dir;
    std::string m_buffer;
    std::vector<std::string> m_seen;
};

// Runs the calling thread in another network namespace for its lifetime: sockets made meanwhile stay
// there.
class InNamespace {
public:
    explicit InNamespace(std::string const& path)
        : m_home(open("/proc/thread-self/ns/net", O_RDONLY | O_CLOEXEC)) {
        int const ns = open(path.c_str(), O_RDONLY | O_CLOEXEC);
        m_ok = m_home >= 0 && ns >= 0 && setns(ns, CLONE_NEWNET) == 0;
        if (ns >= 0)
            close(ns);
    }
    ~InNamespace() {
        if (m_home >= 0) {
            if (m_ok && setns(m_home, CLONE_NEWNET) != 0)
                std::abort(); // the rest of the run must not go on in the test's namespace
            close(m_home);
        }
    }
    InNamespace(InNamespace const&) = delete;
    InNamespace& operator=(InNamespace const&) = delete;
    bool ok() const { return m_ok; }

private:
    int m_home;
    bool m_ok = false;
};

std::string fakeLines(FakeUnitProgram const& fake) {
    std::string all;
    for (std::string const& l : fake.seen())
        all += l + "\n";
    return all;
}

// The editor goes online with the fake unit over a veth pair, the only kind of interface the
// editor connects from: the program in one namespace, the unit in the other. Then a value set over
// OSC reaches the unit, and going offline ends the link.
TEST(OscOnline, GoOnlineWithTheFakeUnitCarriesParametersUntilGoOffline) {
    ASSERT_NE(gFakeUnit, nullptr) << "the path of velum-fakeunit is the second argument";
    // Declared first: removed last, after both programs have ended.
    hsdptest::Namespaces ns;
    ASSERT_TRUE(ns.ok) << "network namespaces joined by a veth pair need root and ip netns";
    std::string const editorAddress = std::string(hsdptest::kNet) + "1";
    std::string const unitAddress = std::string(hsdptest::kNet) + "2";

    FakeUnitProgram fake;
    ASSERT_TRUE(fake.start("/var/run/netns/" + ns.b, unitAddress)) << fake.log();
    Program program;
    program.inNamespace("/var/run/netns/" + ns.a);
    ASSERT_TRUE(program.start("EDITOR")) << program.log();
    std::optional<InNamespace> there;
    there.emplace("/var/run/netns/" + ns.a);
    ASSERT_TRUE(there->ok());
    Client c(program.port());
    there.reset();
    ASSERT_TRUE(c.ok());
    c.send("/hosc:req/keepalive", int32_t(10000));
    ASSERT_TRUE(c.nextWith("/hosc:ok/keepalive").has_value()) << program.log();
    ASSERT_TRUE(componentThere(c)) << program.log();

    auto setOk = [&](std::string const& address, auto... values) {
        c.send("/hosc:req/set/PROC:Component/7/" + address, values...);
        std::optional<Reply> r = c.next();
        ASSERT_TRUE(r.has_value()) << address;
        EXPECT_EQ(r->path, "/hosc:ok/set/PROC:Component/7/" + address);
    };
    // The next notification of event, "executed=..." among its lines; skips its progress.
    auto outcome = [&](std::string const& event, int ms) -> std::optional<Reply> {
        auto const end = Clock::now() + std::chrono::milliseconds(ms);
        while (Clock::now() < end) {
            auto const left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()).count();
            std::optional<Reply> r = c.nextWith("/hosc:notify/event", static_cast<int>(std::max<long long>(left, 1)));
            if (!r)
                return r;
            for (size_t k = 1; r->s(0) == event && k < r->args.size(); ++k)
                if (r->s(k).rfind("executed=", 0) == 0)
                    return r;
        }
        return std::nullopt;
    };
    auto lines = [](Reply const& r) {
        std::string all;
        for (size_t k = 0; k < r.args.size(); ++k)
            all += r.s(k) + " ";
        return all;
    };

    ASSERT_NO_FATAL_FAILURE(setOk("Network/NIC/Address", editorAddress));
    c.send("/hosc:req/event", "PROC:Component/7/Command/Sync/GoOnline", unitAddress, int32_t(40000),
           "ServerToClient");
    // Waited for beyond the 40 s the request gives the program: the program decides, not the test.
    std::optional<Reply> online = outcome("Sync/GoOnline", 60000);
    ASSERT_TRUE(online.has_value()) << program.log() << fakeLines(fake) << fake.log() << "\n[no GoOnline outcome]";
    ASSERT_TRUE(hsdptest::has(lines(*online), "executed=OK"))
        << program.log() << fakeLines(fake) << fake.log() << "\n[GoOnline: " << lines(*online) << "]";
    // The unit was asked to prepare with the editor's direction, and answered.
    EXPECT_TRUE(fake.lineWith("EVENT SetClientType ", 20000).has_value()) << fakeLines(fake) << fake.log();

    // The value reaches the unit's "Component"; set back, the unit's image is what it was. The
    // image is taken once it holds still: after the outcome the program still restores the
    // values it kept aside while out of sync, and those writes travel to the unit too.
    for (auto const end = Clock::now() + std::chrono::seconds(20);
         Clock::now() < end && program.log().find("onPDBSynchronized") == std::string::npos;)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    std::string before = fake.databaseDigest("Component");
    for (auto const end = Clock::now() + std::chrono::seconds(20); Clock::now() < end;) {
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        std::string const again = fake.databaseDigest("Component");
        if (again == before)
            break;
        before = again;
    }
    ASSERT_EQ(before.size(), 32u) << fakeLines(fake);
    c.send("/hosc:req/get/" + kLevel);
    std::optional<Reply> level = c.next();
    ASSERT_TRUE(level.has_value());
    ASSERT_EQ(level->path, "/hosc:ok/get/" + kLevel);
    int32_t const old = level->i(0);
    int32_t const changed = old == -1200 ? -600 : -1200;
    auto digestBecomes = [&](auto pred) {
        std::string d;
        for (auto const end = Clock::now() + std::chrono::seconds(20); Clock::now() < end;) {
            d = fake.databaseDigest("Component");
            if (pred(d))
                return d;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        return d;
    };
    ASSERT_NO_FATAL_FAILURE(setOk("OBA/Object/Fader/Level/1", changed));
    std::string const after = digestBecomes([&](std::string const& d) { return d.size() == 32 && d != before; });
    ASSERT_NE(after, before) << program.log() << fakeLines(fake) << "\n[the unit's component did not change]";
    ASSERT_NO_FATAL_FAILURE(setOk("OBA/Object/Fader/Level/1", old));
    EXPECT_EQ(digestBecomes([&](std::string const& d) { return d == before; }), before)
        << "changed: " << after << "\n" << fakeLines(fake) << "\n[the unit's component did not come back]";

    // Going offline ends the link at the unit too; the keep-alive is renewed as an editor does,
    // so the outcome reaches this client however long the steps above took.
    c.send("/hosc:req/keepalive", int32_t(10000));
    ASSERT_TRUE(c.nextWith("/hosc:ok/keepalive").has_value()) << program.log();
    c.send("/hosc:req/event", "PROC:Component/7/Command/Sync/GoOffline");
    std::optional<Reply> offline = outcome("Sync/GoOffline", 20000);
    ASSERT_TRUE(offline.has_value()) << program.log() << "\n[no GoOffline outcome]";
    EXPECT_TRUE(hsdptest::has(lines(*offline), "executed=OK")) << lines(*offline);
    EXPECT_TRUE(fake.lineWith("DISCONNECTED", 20000).has_value()) << fakeLines(fake);
    EXPECT_TRUE(program.alive());
}

} // namespace

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    // The program starts in another working folder.
    char* program = argc >= 2 ? realpath(argv[1], nullptr) : nullptr;
    if (program == nullptr) {
        std::fprintf(stderr, "usage: %s <path of virtualVelum> [<path of velum-fakeunit>]\n", argv[0]);
        return 2;
    }
    gProgram = program;
    gFakeUnit = argc >= 3 ? realpath(argv[2], nullptr) : nullptr;
    return RUN_ALL_TESTS();
}
