// Feeds arbitrary bytes to a console line reader, a byte at a time as a client types them, with
// recording module rows. The first byte selects the reader, so that the other consoles' line
// readers can share the target and its corpus.
// Checked besides crashes: every handler gets at most 19 tokens, each inside the line buffer and
// non-empty, followed by a null token; the console's output never exceeds its buffer. The identity
// server's answers are whole "OK:… END>" or "NG: END>" texts, at most one per line end; its files go
// to a folder of the fuzzer's own. The diagnostics console's outputs stay below its buffer and name
// at most 79 characters of a line; its requests go to threads that do not exist here.
#include <stdint.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <string>

#include "dbgc_DebugConsole.h"
#include "diagfrwk_DiagConsole.h"
#include "diagfrwk_DiagLogger.h"
#include "macbar_Server.h"
#include "oswrap.h"

namespace {

void check(bool ok) {
    if (!ok) abort();
}

uint32 record(DBGC::DebugConsole&, uint32 argc, const DBGC::StringElement* argv) {
    check(argc < DBGC::DebugConsole::kMaxTokens);
    for (uint32 i = 0; i < argc; ++i) {
        check(argv[i].c_str() != nullptr);
        check(argv[i].length() > 0 && argv[i].length() < DBGC::DebugConsole::kLineSize);
    }
    check(argv[argc].c_str() == nullptr);
    return argc % 2 == 0 ? 0x80000000u : 0u;
}

const DBGC::DBG_MODULE_INFO kTable[] = {
    {"Top", record, ""},
    {"PDB", record, ""},
    {"Thread", record, ""},
};

class Channel : public DBGC::IDebugConsoleLowIO {
public:
    Channel(const uint8_t* data, size_t size) : m_data(data), m_size(size) {}
    uint32 initialize(DBGC::IDebugConsoleLowIOCallback&) override { return 0; }
    uint32 finalize() override { return 0; }
    uint32 pollChar() override { return 0; }
    uint32 receive(unsigned char* buffer, unsigned int size, unsigned int* received) override {
        size_t n = m_size - m_position < size ? m_size - m_position : size;
        memcpy(buffer, m_data + m_position, n);
        m_position += n;
        *received = static_cast<unsigned int>(n);
        return 0;
    }
    uint32 send(const unsigned char* data, unsigned int size, unsigned int* sent) override {
        check(size < DBGC::DebugConsole::kOutputSize);
        if (onSend != nullptr) onSend(std::string(reinterpret_cast<const char*>(data), size));
        *sent = size;
        return 0;
    }
    uint32 flush() override { return 0; }
    bool waiting() const { return m_position < m_size; }

    void (*onSend)(const std::string& text) = nullptr;

private:
    const uint8_t* m_data;
    size_t m_size;
    size_t m_position = 0;
};

class Owner : public DBGC::IDebugConsoleCallback {
public:
    uint32 onDebugConsoleWakeup(DBGC::DebugConsole&) override { return 0; }
};

void debugConsole(const uint8_t* data, size_t size) {
    Channel channel(data, size);
    Owner owner;
    DBGC::DebugConsole console;
    check(console.initialize(owner, channel, kTable, sizeof kTable / sizeof kTable[0]) == 0);
    // An empty line or "!!" ends a parse with bytes left: the next notification reads on.
    for (size_t rounds = 0; channel.waiting() && rounds <= size; ++rounds) check(console.parse() == 0);
    check(!channel.waiting());
    check(console.currentModule() < sizeof kTable / sizeof kTable[0]);
    check(console.finalize() == 0);
}

class IdentityOwner : public MACBAR::IMacBarServerCallback {
public:
    uint32 onMacBarServerWakeup(MACBAR::MacBarServer&) override { return 0; }
};

size_t gAnswers = 0;

void checkAnswer(const std::string& text) {
    ++gAnswers;
    const size_t n = text.size();
    check(n < MACBAR::MacBarServer::kOutputSize);
    check(n >= 8 && text.compare(n - 5, 5, " END>") == 0);
    check(text == "NG: END>" || text.compare(0, 3, "OK:") == 0);
}

void identityServer(const uint8_t* data, size_t size) {
    // The identity files land in the working folder.
    static const bool moved = [] {
        char folder[] = "/tmp/macbar_fuzz_XXXXXX";
        return mkdtemp(folder) != nullptr && chdir(folder) == 0;
    }();
    check(moved);
    Channel channel(data, size);
    channel.onSend = checkAnswer;
    IdentityOwner owner;
    MACBAR::MacBarServer server;
    check(server.initialize(owner, channel) == 0);
    gAnswers = 0;
    // An empty line ends a parse with bytes left: the next notification reads on.
    for (size_t rounds = 0; channel.waiting() && rounds <= size; ++rounds) check(server.parse() == 0);
    check(!channel.waiting());
    size_t lineEnds = 0;
    for (size_t i = 0; i < size; ++i) lineEnds += data[i] == '\r' || data[i] == '\n';
    check(gAnswers <= lineEnds);
}

class DiagOwner : public DiagFramework::IDiagConsoleCallback {
public:
    uint32 onDiagConsoleWakeup(DiagFramework::DiagConsole&) override { return 0; }
};

void checkDiagOutput(const std::string& text) {
    check(text.size() < DiagFramework::DiagConsole::kOutputSize);
    const std::string unknown = "DIAG COMMAND ERROR! ";
    if (text.compare(0, unknown.size(), unknown) == 0) {
        check(text.size() <= unknown.size() + DiagFramework::DiagConsole::kLineSize);
    }
}

void diagConsole(const uint8_t* data, size_t size) {
    // The log's mutex needs the kernel-object layer.
    static const bool ready = [] {
        return oswrap_init() == 0 && DiagFramework::DiagLogger::initialize() == 0;
    }();
    check(ready);
    Channel channel(data, size);
    channel.onSend = checkDiagOutput;
    DiagOwner owner;
    DiagFramework::DiagConsole console;
    check(console.initialize(owner, channel) == 0);
    // An empty line ends a parse with bytes left: the next notification reads on.
    for (size_t rounds = 0; channel.waiting() && rounds <= size; ++rounds) check(console.parse() == 0);
    check(!channel.waiting());
    check(console.commandCount() == 106);
    check(console.finalize() == 0);
}

typedef void (*LineReader)(const uint8_t* data, size_t size);
const LineReader kReaders[] = {debugConsole, identityServer, diagConsole};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    kReaders[data[0] % (sizeof kReaders / sizeof kReaders[0])](data + 1, size - 1);
    return 0;
}
