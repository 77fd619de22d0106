// Feeds arbitrary bytes to a console line reader, a byte at a time as a client types them, with
// recording module rows. The first byte selects the reader, so that the other consoles' line
// readers can share the target and its corpus.
// Checked besides crashes: every handler gets at most 19 tokens, each inside the line buffer and
// non-empty, followed by a null token; the console's output never exceeds its buffer.
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include <string>

#include "dbgc_DebugConsole.h"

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
    uint32 send(const unsigned char*, unsigned int size, unsigned int* sent) override {
        check(size < DBGC::DebugConsole::kOutputSize);
        *sent = size;
        return 0;
    }
    uint32 flush() override { return 0; }
    bool waiting() const { return m_position < m_size; }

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

typedef void (*LineReader)(const uint8_t* data, size_t size);
const LineReader kReaders[] = {debugConsole};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    kReaders[data[0] % (sizeof kReaders / sizeof kReaders[0])](data + 1, size - 1);
    return 0;
}
