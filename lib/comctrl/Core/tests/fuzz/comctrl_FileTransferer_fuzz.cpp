// Fuzzing of the file protocol's decoders and of a receiving file transferer: the input is cut
// into messages (a 2-byte big-endian length before each) that the transferer handles in turn,
// rooted in a folder of its own below a fresh temporary folder. After every input nothing but
// the root and the temporary folder may exist beside the root, and the canary beside them is
// unchanged: a peer's name must never reach outside the root.
#include "comctrl_FileAccessor.h"
#include "comctrl_FileTransferer.h"
#include "comctrl_FuzzLogHooks.h"
#include "comctrl_IPort.h"

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace ComControl;

// Keeps no write position: size() reports the full 4096 bytes and finish() moves nothing, so each
// message is laid down from offset 0 over the last one.
class View final : public IWriteBuffer {
public:
    unsigned size() const override { return sizeof(m_bytes); }
    uint32 put(unsigned offset, unsigned char byte) override {
        if (offset >= sizeof(m_bytes)) return 0x80000006u;
        m_bytes[offset] = byte;
        return 0;
    }
    // Unlike a view that refuses a write too long for it, this one copies the part that fits and
    // then reports the error: offset 4090 with length 10 stores 6 bytes, sets written to 6 and
    // returns 0x80000006.
    uint32 write(unsigned offset, const void* data, unsigned length, unsigned* written) override {
        unsigned n = offset < sizeof(m_bytes) ? static_cast<unsigned>(sizeof(m_bytes)) - offset : 0;
        if (n > length) n = length;
        if (n > 0) std::memcpy(m_bytes + offset, data, n);
        if (written != nullptr) *written = n;
        return n == length ? 0 : 0x80000006u;
    }
    unsigned char* exportableArea(unsigned offset, unsigned length) override {
        // The sum is taken in 64 bits, so a huge offset plus length cannot wrap round and pass the
        // test.
        return uint64(offset) + length <= sizeof(m_bytes) ? m_bytes + offset : nullptr;
    }
    uint32 finish(unsigned) override { return 0; }

private:
    unsigned char m_bytes[4096];
};

// Closes the loop for sending: a write request calls straight back into the component with null
// data and length 0, inside the call that made the request. The message it produces lands in a
// local view and is dropped.
class Port final : public IPort {
public:
    explicit Port(UnitComponent& c) : m_component(c) {}
    uint32 expandBufferSize(unsigned) override { return 0; }
    uint32 writeRequest(const char*) override {
        View view;
        unsigned size = 0;
        unsigned char flags = 0;
        return m_component.event(view, &size, nullptr, 0, &flags);
    }
    IWriteBuffer* getTxBuffer() override { return nullptr; }
    uint32 triggerTxBuffer(const char*) override { return 0; }

private:
    UnitComponent& m_component;
};

class Unit final : public IUnitComponentObserver {
public:
    uint32 notify(const UnitComponent&) override { return 0; }
};

class Monitor final : public IProgressMonitor {
public:
    uint32 start(const char*, FileTransStatus, unsigned) override { return 0; }
    uint32 update(const char*, FileTransStatus, unsigned, const unsigned char*, unsigned, bool) override { return 0; }
    uint32 cancel(const char*, FileTransStatus, unsigned) override { return 0; }
};

const char kCanary[] = "canary: must stay as it is";

// One transferer with its disk tree. The accessor, unit and monitor are declared before the
// transferer that is given their addresses, so they are built first and outlive it.
struct World {
    World() {
        std::string pattern = (fs::temp_directory_path() / "comctrl_ft_fuzz_XXXXXX").string();
        // mkdtemp replaces the six X in place, so it needs the writable string, and top is copied
        // only afterwards.
        if (::mkdtemp(pattern.data()) == nullptr) std::abort();
        top = pattern;
        // The root sits two levels below top, so a name climbing one level would show up in "fz"
        // and one climbing two levels in top. check() lists both.
        fs::create_directories(top + "/fz/root/sub");
        std::ofstream(top + "/fz/canary") << kCanary;
        std::ofstream(top + "/fz/root/a.bin") << "a";
        if (accessor.initialize(1, (top + "/fz/root").c_str(), 256, '/', nullptr) != 0) std::abort();
        (void)transferer.setPortName("u000");
        (void)transferer.initialize(true, unit, 0);
        (void)transferer.setAccessor("CFG", &accessor, 16);
        (void)transferer.setTmpPath("../_FZ");
        (void)transferer.setProgressMonitor(&monitor);
        (void)transferer.setPort(&port);
    }
    ~World() {
        (void)transferer.setPort(nullptr);
        // With an error code remove_all reports failure instead of throwing, which would end the
        // program from a destructor.
        std::error_code ec;
        fs::remove_all(top, ec);
    }
    // Nothing beside the root but the temporary folder and the canary, nothing beside "fz".
    void check() const {
        for (const auto& e : fs::directory_iterator(top)) {
            if (e.path().filename() != "fz") std::abort();
        }
        for (const auto& e : fs::directory_iterator(top + "/fz")) {
            const std::string n = e.path().filename().string();
            // "_FZ" is the folder passed to setTmpPath as "../_FZ", relative to the root; the two
            // names have to change together.
            if (n != "root" && n != "_FZ" && n != "canary") std::abort();
        }
        // A deleted canary is caught too: the stream fails to open, the text stays empty and
        // differs from kCanary.
        std::ifstream in(top + "/fz/canary");
        const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        if (text != kCanary) std::abort();
    }

    std::string top;
    FileAccessor accessor;
    Unit unit;
    Monitor monitor;
    FileTransferer transferer;
    // Needs the finished transferer for its reference, so it comes last. It is also destroyed
    // first, hence the destructor body detaches it beforehand.
    Port port{transferer};
};

// Every decoder gets the same bytes, whatever message they claim to be. The results are ignored.
void decodeAll(const unsigned char* d, unsigned n) {
    const char* a = nullptr;
    const char* b = nullptr;
    unsigned u1 = 0, u2 = 0, u3 = 0, u4 = 0;
    const unsigned char* p = nullptr;
    bool last = false;
    (void)FileTransfererProtocol::Decode_StartSend(d, n, &a, &b, &u1, &u2, &p, &u3);
    // Runs both strings to their terminators and touches the last byte of the block, so a pointer
    // or length leading outside the message becomes a real read. u4 only gives the reads a use.
    if (a != nullptr && b != nullptr && p != nullptr && u3 > 0) u4 += static_cast<unsigned>(std::strlen(a) + std::strlen(b)) + p[u3 - 1];
    (void)FileTransfererProtocol::Decode_StartSendAnswer(d, n, &a, &b, &u1, &u2);
    (void)FileTransfererProtocol::Decode_ReqSend(d, n, &a, &b, &u1);
    (void)FileTransfererProtocol::Decode_ReqSendAnswer(d, n, &a, &b, &u1, &u2);
    // Cleared so that a pointer left by Decode_StartSend is not taken for one set by Decode_Send.
    p = nullptr;
    (void)FileTransfererProtocol::Decode_Send(d, n, &a, &b, &u1, &p, &u3, &last, &u2);
    if (p != nullptr && u3 > 0) u4 += p[0] + p[u3 - 1];
    (void)FileTransfererProtocol::Decode_SendAnswer(d, n, &a, &b, &u1, &u2, &u3, &u4);
    (void)FileTransfererProtocol::Decode_Cancel(d, n, &a, &b, &u1);
    (void)FileTransfererProtocol::Decode_CancelAnswer(d, n, &a, &b, &u1, &u2);
    (void)FileTransfererProtocol::Decode_Remove(d, n, &a, &b, &u1);
    (void)FileTransfererProtocol::Decode_RemoveAnswer(d, n, &a, &b, &u1, &u2);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Built once and shared by all inputs of the process, so files that one input leaves under the
    // root are there for the next.
    static World world;
    size_t at = 0;
    while (at + 2 <= size) {
        const size_t n = (size_t(data[at]) << 8) | data[at + 1];
        at += 2;
        // A length beyond the end is cut to what is left: FF FF followed by 5 bytes gives a
        // message of 5. A length of 0 gives an empty message, and a single byte at the end is
        // ignored.
        const size_t take = n <= size - at ? n : size - at;
        // A copy of exactly the message's bytes, so that a read past it is seen.
        const std::vector<unsigned char> message(data + at, data + at + take);
        at += take;
        decodeAll(message.data(), static_cast<unsigned>(message.size()));
        View view;
        unsigned out = 0;
        unsigned char flags = 0;
        (void)world.transferer.event(view, &out, message.data(), static_cast<unsigned>(message.size()), &flags);
        // Now and then a tick long enough for the time-out and the waiting files.
        if (take > 0 && (message[0] & 0x0F) == 0x0F) (void)world.transferer.periodicHandle(6000);
    }
    (void)world.transferer.eventReset();
    // Comes after the reset, so whatever the reset does on disk is checked as well.
    world.check();
    return 0;
}
