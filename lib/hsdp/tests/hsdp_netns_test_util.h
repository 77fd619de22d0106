// Two network namespaces joined by a veth pair (10.213.7.1 and 10.213.7.2), made by a test run as
// root, and peer processes started inside them: copies of the test binary that run one test.
#ifndef HSDP_NETNS_TEST_UTIL_H
#define HSDP_NETNS_TEST_UTIL_H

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
#include <thread>
#include <vector>

namespace hsdptest {

// The veth pair's addresses, which only the test's namespaces have.
inline constexpr char kNet[] = "10.213.7.";

inline std::string env(const char* name) {
    const char* v = std::getenv(name);
    return v != nullptr ? v : "";
}

// Identity of the network namespace of this process, empty when unknown.
inline std::string netnsId() {
    struct stat st {};
    if (stat("/proc/self/ns/net", &st) != 0) {
        return "";
    }
    return std::to_string(st.st_dev) + ":" + std::to_string(st.st_ino);
}

inline bool run(const std::string& command) {
    return std::system((command + " >/dev/null 2>&1").c_str()) == 0;
}

// Names this test gives its namespaces and veth ends, with the id of the process that made them.
inline const char* const kMadeNames[] = {"hsdpA", "hsdpB", "hva", "hvb"};

// Removes namespaces and veth ends that a run killed outright (so its destructors never ran) left
// behind: those whose process is gone.
inline void removeLeftovers() {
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
        ok = madeVeth && run("ip link set " + va + " netns " + a) &&
             run("ip link set " + vb + " netns " + b) && setUp(a, va, "10.213.7.1") &&
             setUp(b, vb, "10.213.7.2") && waitUp(a, va) && waitUp(b, vb);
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
    // A veth end reports carrier a moment after both ends are set up, later on a loaded machine; a
    // peer that starts before then can fail to join its multicast group.
    static bool waitUp(const std::string& ns, const std::string& dev) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        const std::string command = "ip -n " + ns + " -o link show dev " + dev + " | grep -q 'state UP'";
        while (!run(command)) {
            if (std::chrono::steady_clock::now() > end) {
                return false;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return true;
    }
    std::string a, b, va, vb;
    bool madeA = false, madeB = false, madeVeth = false;
    bool ok = false;
};

// Starts a peer process inside the namespace ns. Everything it needs is prepared before fork, so that
// the child only joins the namespace and runs the binary again; it never runs outside ns and dies with
// the test.
inline pid_t startPeer(const std::string& ns, const std::string& role, const std::string& local, int ms,
                       const std::string& out, const char* binary = "hsdp_tests",
                       const char* filter = "--gtest_filter=HsdpPeer.Run") {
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
    std::string arg0 = binary, arg1 = filter;
    char* argv[] = {arg0.data(), arg1.data(), nullptr};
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
inline int reap(pid_t pid, std::chrono::steady_clock::time_point deadline) {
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

inline std::string slurp(const std::string& path) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

inline bool has(const std::string& haystack, const std::string& needle) {
    return haystack.find(needle) != std::string::npos;
}

} // namespace hsdptest

#endif // HSDP_NETNS_TEST_UTIL_H
