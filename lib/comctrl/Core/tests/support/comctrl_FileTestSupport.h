// Test support for the file transferer and whatever is built on it: file helpers, a
// fault-injecting file accessor, a recording progress monitor and a port that hands every
// message to the test instead of a socket.
#ifndef COMCTRL_FILETESTSUPPORT_H
#define COMCTRL_FILETESTSUPPORT_H

#include "comctrl_Defs.h"
#include "comctrl_FileAccessor.h"
#include "comctrl_FileTransferer.h"
#include "comctrl_IPort.h"
#include "comctrl_UnitComponent.h"
#include "hlib_TestFolder.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace comctrl_test {

// The path of name inside a test folder.
inline std::string under(const hlib_test::TestFolder& folder, const std::string& name) {
    return folder.path() + "/" + name;
}

// Creates the missing parent folders first, since an ofstream makes only the file itself. Binary
// mode keeps the bytes exact and trunc drops whatever an earlier file of that name held.
inline void writeFile(const std::string& path, const std::vector<unsigned char>& bytes) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// A file that cannot be opened reads as an empty vector, just like a file of length 0, so a test
// that must tell them apart has to check for existence separately.
inline std::vector<unsigned char> readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<unsigned char>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Every file and folder below root, relative, sorted.
inline std::vector<std::string> listTree(const std::string& root) {
    std::vector<std::string> out;
    std::error_code ec;
    // The error code overloads end the walk instead of throwing: a missing root gives an empty
    // list, and an error on the way keeps the entries found so far.
    for (auto it = std::filesystem::recursive_directory_iterator(root, ec);
         !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
        out.push_back(std::filesystem::relative(it->path(), root).string());
    }
    // Directory iteration has no defined order, so the sort is what lets tests compare the list
    // with a literal one.
    std::sort(out.begin(), out.end());
    return out;
}

// A rooted FileAccessor whose chosen operations answer chosen codes without running. An entry
// answers for `times` calls (0: every call), optionally only for one name.
class FaultyFileAccessor final : public ComControl::IFileAccessor {
public:
    // The keys of both the fault table and the call counters. isOpen has no entry: it goes
    // straight through and is not counted.
    enum Op { OPEN, CLOSE, READ, WRITE, SEEK, TELL, SIZE, REMOVE, COPY, RENAME, EXISTS, HASH, MAKEDIR, REMOVEDIR, SYNC };

    // Keeps a reference only, so the real accessor must outlive this one.
    explicit FaultyFileAccessor(ComControl::IFileAccessor& real) : m_real(real) {}

    // An operation holds one fault at a time: a second call for the same op replaces the code, the
    // remaining count and the name together. An empty name matches every call of the op.
    void fail(Op op, uint32 code, unsigned times = 0, const std::string& name = std::string()) {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_faults[op] = Fault{code, times, name};
    }
    // Ends a fault early, whatever count it has left; the call counters keep their values.
    void heal(Op op) {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_faults.erase(op);
    }
    // Counts every attempt, including those answered by a fault, and gives 0 for an operation that
    // was not called yet.
    [[nodiscard]] unsigned calls(Op op) const {
        std::lock_guard<std::mutex> lock(m_mutex);
        const auto it = m_calls.find(op);
        return it != m_calls.end() ? it->second : 0;
    }

    uint32 open(unsigned s, const char* n, unsigned m) override {
        return run(OPEN, n, [&] { return m_real.open(s, n, m); });
    }
    // Operations that work on s alone pass no name to run, so only a fault set without a name can
    // hit them.
    uint32 close(unsigned s) override { return run(CLOSE, nullptr, [&] { return m_real.close(s); }); }
    uint32 isOpen(unsigned s) override { return m_real.isOpen(s); }
    uint32 read(unsigned s, void* b, unsigned* g, unsigned n) override {
        return run(READ, nullptr, [&] { return m_real.read(s, b, g, n); });
    }
    uint32 write(unsigned s, const void* d, unsigned n, unsigned* w) override {
        return run(WRITE, nullptr, [&] { return m_real.write(s, d, n, w); });
    }
    uint32 seek(unsigned s, int o, ComControl::FILESEEK f) override {
        return run(SEEK, nullptr, [&] { return m_real.seek(s, o, f); });
    }
    uint32 tell(unsigned s, unsigned* p) override { return run(TELL, nullptr, [&] { return m_real.tell(s, p); }); }
    uint32 size(unsigned s, const char* n, unsigned* z) override {
        return run(SIZE, n, [&] { return m_real.size(s, n, z); });
    }
    uint32 remove(unsigned s, const char* n) override { return run(REMOVE, n, [&] { return m_real.remove(s, n); }); }
    // Matched by the target t, as rename is; a fault set for the source name does not fire.
    uint32 copy(unsigned s, const char* f, const char* t) override {
        return run(COPY, t, [&] { return m_real.copy(s, f, t); });
    }
    // A rename is matched by its target.
    uint32 rename(unsigned s, const char* f, const char* t) override {
        return run(RENAME, t, [&] { return m_real.rename(s, f, t); });
    }
    uint32 exists(unsigned s, const char* n, unsigned* d) override {
        return run(EXISTS, n, [&] { return m_real.exists(s, n, d); });
    }
    uint32 hash(unsigned s, const char* n, unsigned char* b, unsigned z, unsigned* l) override {
        return run(HASH, n, [&] { return m_real.hash(s, n, b, z, l); });
    }
    uint32 makeDir(unsigned s, const char* n) override { return run(MAKEDIR, n, [&] { return m_real.makeDir(s, n); }); }
    uint32 removeDir(unsigned s, const char* n) override {
        return run(REMOVEDIR, n, [&] { return m_real.removeDir(s, n); });
    }
    uint32 sync(unsigned s) override { return run(SYNC, nullptr, [&] { return m_real.sync(s); }); }

private:
    struct Fault {
        uint32 code;
        // Answers still to give; 0 means no limit and is never counted down.
        unsigned times;
        std::string name;
    };

    // Common path of the intercepted operations: counts the call, then either answers with the
    // fault's code or runs fn. With a fault the real accessor is not touched and the caller's
    // output arguments stay as they were.
    template <class Fn>
    uint32 run(Op op, const char* name, Fn fn) {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            ++m_calls[op];
            const auto it = m_faults.find(op);
            // A named fault needs an exact match, and a call for another name passes through
            // without using up one of its answers.
            if (it != m_faults.end() && (it->second.name.empty() || (name != nullptr && it->second.name == name))) {
                const uint32 code = it->second.code;
                // The last answer removes the entry rather than counting down to 0, because 0
                // would mean every call. With times 2 the first call leaves 1, the second erases
                // the entry and the third reaches the real accessor.
                if (it->second.times == 1) {
                    m_faults.erase(it);
                } else if (it->second.times > 1) {
                    --it->second.times;
                }
                return code;
            }
        }
        // Runs after the lock is released, so a slow real operation does not hold up other threads
        // that call in, set faults or read counters.
        return fn();
    }

    ComControl::IFileAccessor& m_real;
    mutable std::mutex m_mutex;
    std::map<Op, Fault> m_faults;
    std::map<Op, unsigned> m_calls;
};

// Records every call as one line: "start a.bin 2 5000", "update a.bin 1 2048 16 0",
// "cancel a.bin 2 0x80002002".
class RecordingMonitor final : public ComControl::IProgressMonitor {
public:
    uint32 start(const char* name, ComControl::FileTransStatus status, unsigned size) override {
        // The status is written as its number, so expected lines in tests contain the enumerator's
        // value, not its name.
        add("start " + std::string(name) + " " + std::to_string(status) + " " + std::to_string(size));
        return 0;
    }
    uint32 update(const char* name, ComControl::FileTransStatus status, unsigned count, const unsigned char*,
                  unsigned identityLength, bool complete) override {
        // Only the length of the identity is recorded, not its bytes. The complete flag comes last
        // on the line, which milestones relies on.
        add("update " + std::string(name) + " " + std::to_string(status) + " " + std::to_string(count) + " " +
            std::to_string(identityLength) + " " + (complete ? "1" : "0"));
        return 0;
    }
    uint32 cancel(const char* name, ComControl::FileTransStatus status, unsigned code) override {
        // Room for 0x, eight digits and the terminator. The # form writes no prefix for zero, so
        // code 0 is recorded as plain 0.
        char hex[16];
        std::snprintf(hex, sizeof(hex), "%#x", code);
        add("cancel " + std::string(name) + " " + std::to_string(status) + " " + hex);
        return 0;
    }
    [[nodiscard]] std::vector<std::string> calls() const {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_calls;
    }
    // The calls other than per-chunk updates.
    [[nodiscard]] std::vector<std::string> milestones() const {
        std::vector<std::string> out;
        // Works on the copy that calls returns. The mutex is not recursive, so this method must
        // not hold it when it calls calls.
        for (const std::string& c : calls()) {
            // The last character of an update line is its complete flag, so "update a.bin 1 2048
            // 16 0" is dropped and the same line ending in 1 is kept. Start and cancel lines are
            // kept whatever they end in.
            if (c.rfind("update ", 0) != 0 || c.back() == '1') out.push_back(c);
        }
        return out;
    }
    void clear() {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_calls.clear();
    }

private:
    void add(std::string line) {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_calls.push_back(std::move(line));
    }
    mutable std::mutex m_mutex;
    std::vector<std::string> m_calls;
};

// A write view over a plain buffer with a chosen room; what finish takes is one message.
class LinearView final : public ComControl::IWriteBuffer {
public:
    // The buffer gets its full size here, zero-filled, and does not grow; room is therefore the
    // hard limit for put, write and exportableArea.
    explicit LinearView(unsigned room) : m_bytes(room) {}
    unsigned size() const override { return static_cast<unsigned>(m_bytes.size()); }
    uint32 put(unsigned offset, unsigned char byte) override {
        if (offset >= m_bytes.size()) return ComControl::COMCTRL_E_NOSPACE;
        m_bytes[offset] = byte;
        return 0;
    }
    uint32 write(unsigned offset, const void* data, unsigned length, unsigned* written) override {
        // The offset is compared before subtracting, since the unsigned difference would wrap for
        // an offset past the end. With room 10, offset 8 and length 4, two bytes are copied,
        // written becomes 2 and the result is COMCTRL_E_NOSPACE.
        unsigned n = offset < m_bytes.size() ? static_cast<unsigned>(m_bytes.size()) - offset : 0;
        if (n > length) n = length;
        if (n > 0) std::memcpy(m_bytes.data() + offset, data, n);
        if (written != nullptr) *written = n;
        return n == length ? 0 : ComControl::COMCTRL_E_NOSPACE;
    }
    unsigned char* exportableArea(unsigned offset, unsigned length) override {
        // The sum is formed in 64 bits: in 32 bits an offset of 0xFFFFFFFF plus a length of 2
        // would wrap to 1 and seem to fit.
        return uint64(offset) + length <= m_bytes.size() ? m_bytes.data() + offset : nullptr;
    }
    uint32 finish(unsigned length) override {
        m_finished = length;
        return 0;
    }
    // Copies the first size bytes; size must not exceed the room of the view.
    [[nodiscard]] std::vector<unsigned char> message(unsigned size) const {
        return std::vector<unsigned char>(m_bytes.begin(), m_bytes.begin() + size);
    }

private:
    std::vector<unsigned char> m_bytes;
    unsigned m_finished = 0;
};

// Stands in for the multiplexer towards one component: every message the component writes,
// in a send step or while a delivery is handled, lands in `out`. The room of the views is
// chosen by the test (enough for any message by default).
class MessagePort final : public ComControl::IPort {
public:
    // Holds a reference, so the component must outlive the port.
    explicit MessagePort(ComControl::UnitComponent& component) : m_component(component) {}

    uint32 expandBufferSize(unsigned) override { return 0; }
    uint32 writeRequest(const char*) override {
        for (;;) {
            // A fresh view for each pass, so each message starts at offset 0 and nothing of the
            // one before shows through.
            LinearView view(room);
            unsigned size = 0;
            unsigned char flags = 0;
            const uint32 r = m_component.event(view, &size, nullptr, 0, &flags);
            // A failed event ends the loop at once and its output is not collected; messages from
            // earlier passes stay in out.
            if (HLIB_FAILED(r)) return r;
            if (size > 0) out.push_back(view.message(size));
            // The component asks for another pass through this flag. A pass may write nothing and
            // still ask for one, so the size does not decide when to stop.
            if ((flags & ComControl::COMCTRL_FLAG_AGAIN) == 0) return r;
        }
    }
    ComControl::IWriteBuffer* getTxBuffer() override { return nullptr; }
    uint32 triggerTxBuffer(const char*) override { return 0; }

    // Hands one received message to the component.
    uint32 deliver(const std::vector<unsigned char>& message) {
        LinearView view(room);
        unsigned size = 0;
        unsigned char flags = 0;
        const uint32 r = m_component.event(view, &size, message.data(), static_cast<unsigned>(message.size()), &flags);
        // An answer written during the delivery is kept even when event reports a failure, and the
        // caller still gets that result.
        if (size > 0) out.push_back(view.message(size));
        return r;
    }

    // Read at each new view, so a test can change it between calls, for example to a small value
    // that makes the component run out of space.
    unsigned room = 0x10000;
    std::deque<std::vector<unsigned char>> out;

private:
    ComControl::UnitComponent& m_component;
};

}  // namespace comctrl_test

#endif  // COMCTRL_FILETESTSUPPORT_H
