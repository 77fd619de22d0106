// Two discovery services in two network namespaces joined by a veth pair talk over real multicast.
// The test builds the namespaces itself (as root) and runs each service in its own process, a copy of
// this binary started with the filter HsdpPeer.Run.
#include "hsdp_test_util.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

using namespace hsdptest;

const char kGroup[] = "239.192.0.64";
const uint16 kPort = 54330;
const char kName[] = "velum";
const char kNet[] = "10.213.7."; // the veth pair's addresses, which only the test's namespaces have

std::string env(const char* name) {
    const char* v = std::getenv(name);
    return v != nullptr ? v : "";
}

netc_addr parse(const std::string& text) {
    netc_addr a = none();
    (void)vsock_pton(NETC_AF_INET, text.c_str(), &a);
    return a;
}

std::string text(const netc_addr& a) {
    char buf[64] = "";
    (void)vsock_ntop(&a, buf, sizeof buf);
    return buf;
}

// Identity of the network namespace of this process, empty when unknown.
std::string netnsId() {
    struct stat st {};
    if (stat("/proc/self/ns/net", &st) != 0) {
        return "";
    }
    return std::to_string(st.st_dev) + ":" + std::to_string(st.st_ino);
}

// The peer side: runs one service for a while and writes every subscriber call to a file.
TEST(HsdpPeer, Run) {
    const std::string role = env("HSDP_PEER_ROLE");
    if (role.empty()) {
        GTEST_SKIP() << "runs only as a peer process of HsdpMulticast";
    }
    // Multicast from here must never reach the machine's own networks: the starting test names its own
    // network namespace, and this one must differ.
    const std::string here = netnsId();
    if (here.empty() || env("HSDP_PEER_HOST_NS").empty() || here == env("HSDP_PEER_HOST_NS") ||
        env("HSDP_PEER_LOCAL").rfind(kNet, 0) != 0) {
        GTEST_SKIP() << "a peer runs only inside a network namespace made by the test";
    }
    const auto start = std::chrono::steady_clock::now();
    startLayers();
    ASSERT_EQ(hsdp_startup(), HLIB_OK);
    ASSERT_TRUE(waitFor([] { return HSDP::gl_manage.state == 2; }));
    ASSERT_EQ(hsdp_subscribe(Subscriber::callback), HLIB_OK);
    ServiceSetup s(role == "responder" ? 1 : 2, kName, parse(env("HSDP_PEER_LOCAL")), kPort, 500);
    s.prop.multicastAddr = parse(kGroup);
    s.data = {3, 'a', 'b', 'c'};
    int handle = -1;
    ASSERT_EQ(hsdp2_setup(&handle, s.get()), HLIB_OK);
    std::this_thread::sleep_for(std::chrono::milliseconds(std::atoi(env("HSDP_PEER_MS").c_str())));
    while (hsdp_cleanup() == HSDP_S_IN_USE) {
    }
    std::ofstream out(env("HSDP_PEER_OUT"));
    for (const Call& c : Subscriber::get().calls()) {
        out << "valid=" << int(c.valid) << " role=" << int(c.host.role)
            << " name=" << std::string(reinterpret_cast<const char*>(c.host.name), c.host.nameLength)
            << " from=" << text(c.host.srcAddr) << " addr=" << text(c.host.addr)
            << " data=" << c.host.dataLength << "\n";
    }
    const auto ms =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
    out << "end=" << ms.count() << "\n";
}

bool run(const std::string& command) {
    return std::system((command + " >/dev/null 2>&1").c_str()) == 0;
}

// Names this test gives its namespaces and veth ends, with the id of the process that made them.
const char* const kMadeNames[] = {"hsdpA", "hsdpB", "hva", "hvb"};

// Removes namespaces and veth ends that a run killed outright (so its destructors never ran) left
// behind: those whose process is gone.
void removeLeftovers() {
    for (const char* dir : {"/var/run/netns", "/sys/class/net"}) {
        DIR* d = opendir(dir);
        if (d == nullptr) {
            continue;
        }
        std::vector<std::string> gone;
        while (const dirent* e = readdir(d)) {
            const std::string name = e->d_name;
            for (const char* prefix : kMadeNames) {
                const size_t n = std::strlen(prefix);
                if (name.size() <= n || name.compare(0, n, prefix) != 0 ||
                    name.find_first_not_of("0123456789", n) != std::string::npos) {
                    continue;
                }
                const long pid = std::atol(name.c_str() + n);
                if (pid > 0 && kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH) {
                    gone.push_back(name);
                }
            }
        }
        closedir(d);
        for (const std::string& name : gone) {
            (void)run(std::string(dir) == "/var/run/netns" ? "ip netns del " + name : "ip link del " + name);
        }
    }
}

// Two namespaces joined by a veth pair. Only what this object made is removed, on every way out of
// the test; removing a namespace also removes the veth end inside it and, with it, its peer.
class Namespaces {
public:
    Namespaces() {
        removeLeftovers();
        const std::string id = std::to_string(getpid());
        a = "hsdpA" + id;
        b = "hsdpB" + id;
        va = "hva" + id;
        vb = "hvb" + id;
        madeA = run("ip netns add " + a);
        madeB = madeA && run("ip netns add " + b);
        madeVeth = madeB && run("ip link add " + va + " type veth peer name " + vb);
        ok = madeVeth && run("ip link set " + va + " netns " + a) && run("ip link set " + vb + " netns " + b) &&
             setUp(a, va, "10.213.7.1") && setUp(b, vb, "10.213.7.2");
    }
    ~Namespaces() {
        if (madeVeth) {
            (void)run("ip link del " + va); // still here when moving it into its namespace failed
        }
        if (madeA) {
            (void)run("ip netns del " + a);
        }
        if (madeB) {
            (void)run("ip netns del " + b);
        }
    }
    bool setUp(const std::string& ns, const std::string& dev, const std::string& address) {
        const std::string ip = "ip -n " + ns + " ";
        return run(ip + "link set lo up") && run(ip + "addr add " + address + "/24 dev " + dev) &&
               run(ip + "link set " + dev + " up") && run(ip + "route add 224.0.0.0/4 dev " + dev);
    }
    std::string a, b, va, vb;
    bool madeA = false, madeB = false, madeVeth = false;
    bool ok = false;
};

// Starts a peer process inside the namespace ns. Everything it needs is prepared before fork, so that
// the child only joins the namespace and runs the binary again; it never runs outside ns and dies with
// the test.
pid_t startPeer(const std::string& ns, const std::string& role, const std::string& local, int ms,
                const std::string& out) {
    const std::string nsPath = "/var/run/netns/" + ns, logPath = out + ".log";
    std::vector<std::string> vars = {"HSDP_PEER_ROLE=" + role, "HSDP_PEER_LOCAL=" + local,
                                     "HSDP_PEER_MS=" + std::to_string(ms), "HSDP_PEER_OUT=" + out,
                                     "HSDP_PEER_HOST_NS=" + netnsId()};
    for (char** e = environ; *e != nullptr; ++e) {
        if (std::strncmp(*e, "HSDP_PEER_", 10) != 0) {
            vars.emplace_back(*e);
        }
    }
    std::vector<char*> envp;
    for (std::string& v : vars) {
        envp.push_back(v.data());
    }
    envp.push_back(nullptr);
    char arg0[] = "hsdp_tests", arg1[] = "--gtest_filter=HsdpPeer.Run";
    char* argv[] = {arg0, arg1, nullptr};
    const pid_t parent = getpid();
    const pid_t pid = fork();
    if (pid != 0) {
        return pid;
    }
    if (prctl(PR_SET_PDEATHSIG, SIGKILL) != 0 || getppid() != parent) {
        _exit(5);
    }
    const int fd = open(nsPath.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0 || setns(fd, CLONE_NEWNET) != 0) {
        _exit(3);
    }
    const int log = open(logPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (log >= 0) {
        dup2(log, 1);
        dup2(log, 2);
    }
    execve("/proc/self/exe", argv, envp.data());
    _exit(4);
}

// Waits for a child at most until the deadline, then kills it. A failed fork (pid -1) must never reach
// waitpid or kill, where -1 means every process.
int reap(pid_t pid, std::chrono::steady_clock::time_point deadline) {
    if (pid <= 0) {
        return -1;
    }
    int status = 0;
    while (waitpid(pid, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            return -1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string slurp(const std::string& path) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

bool has(const std::string& haystack, const std::string& needle) {
    return haystack.find(needle) != std::string::npos;
}

TEST(HsdpMulticast, ListenerAndResponderAcrossNamespaces) {
    if (!env("HSDP_PEER_ROLE").empty()) {
        GTEST_SKIP() << "peer process";
    }
    if (geteuid() != 0) {
        GTEST_SKIP() << "needs root to create network namespaces and a veth pair";
    }
    Namespaces ns;
    if (!ns.ok) {
        GTEST_SKIP() << "network namespaces or veth pairs cannot be created here";
    }
    char dir[] = "/tmp/hsdp_mcXXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    struct RemoveDir {
        const char* path;
        ~RemoveDir() { (void)std::system((std::string("rm -rf ") + path).c_str()); }
    } removeDir{dir};
    const std::string outR = std::string(dir) + "/responder", outL = std::string(dir) + "/listener";
    // The responder stops after 3 s; the listener stays long enough to see it expire 7 s later.
    const pid_t responder = startPeer(ns.a, "responder", "10.213.7.1", 3000, outR);
    const pid_t listener = startPeer(ns.b, "listener", "10.213.7.2", 12000, outL);
    EXPECT_GT(responder, 0);
    EXPECT_GT(listener, 0);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(40);
    EXPECT_EQ(reap(responder, deadline), 0) << slurp(outR + ".log");
    EXPECT_EQ(reap(listener, deadline), 0) << slurp(outL + ".log");
    const std::string r = slurp(outR), l = slurp(outL);

    // The responder heard the listener's multicast announcement and recorded it once.
    EXPECT_TRUE(has(r, "valid=1 role=2 name=velum from=10.213.7.2 addr=10.213.7.2 data=4\n")) << r;
    // The listener recorded the responder's unicast answer, and its expiry after the responder stopped.
    EXPECT_TRUE(has(l, "valid=1 role=1 name=velum from=10.213.7.1 addr=10.213.7.1 data=4\n")) << l;
    EXPECT_TRUE(has(l, "valid=0 role=1 name=velum from=10.213.7.1")) << l;
    EXPECT_FALSE(has(l, "from=10.213.7.2")) << "own announcements were recorded:\n" << l;
}

} // namespace
