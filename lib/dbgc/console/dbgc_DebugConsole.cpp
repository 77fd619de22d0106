/*
 * Edits the bytes of a channel into command lines and runs each finished line through a table of
 * module handlers. onLowIOWakeup only passes the channel's call on to the owner, which answers
 * with run; the channel then delivers a new peer to onLowIOPrepared or waiting bytes to
 * onLowIOReceived. From there control goes through parse, analyze and a handler, and replies go
 * back through output. A null m_channel marks an unbound console, so initialize comes first and
 * finalize allows it again.
 */
#include "dbgc_DebugConsole.h"

#include <stdarg.h>
#include <string.h>

#include <string>

#include "dbgc_ConsoleText.h"
#include "hlib_cfg.h"
#include "hlib_snprintf.h"
#include "info_BasaltProductInfo.h"

namespace DBGC {

namespace {

const char kSourceFile[] = "lib/dbgc/dbgc_DebugConsole";
constexpr unsigned int kLowIOFailLine = 56;

constexpr unsigned char kBackspace = 0x08;
constexpr unsigned char kDelete = 0x7F;
constexpr unsigned char kReturn = 0x0D;
constexpr unsigned char kLineFeed = 0x0A;

bool isPrintable(unsigned char c) { return c >= 0x20 && c <= 0x7E; }

}  // namespace

DebugConsole::DebugConsole()
    : m_callback(nullptr), m_channel(nullptr), m_table(nullptr), m_count(0), m_current(0), m_lineLength(0),
      m_lastLength(0) {
    m_output[0] = '\0';
    clearLines();
}

DebugConsole::~DebugConsole() {}

void DebugConsole::clearLines() {
    memset(m_line, 0, sizeof m_line);
    memset(m_lastLine, 0, sizeof m_lastLine);
    m_lineLength = 0;
    m_lastLength = 0;
}

// The members are set before the channel starts, since a wakeup may then come from its thread and
// needs m_callback. Refusing an empty table lets prompt and analyze read m_table[m_current]
// unchecked: row 0 exists, and m_current only becomes 0 or a matched row.
uint32 DebugConsole::initialize(IDebugConsoleCallback& callback, IDebugConsoleLowIO& channel,
                                const DBG_MODULE_INFO* table, uint32 count) {
    if (m_channel != nullptr || table == nullptr || count == 0) return HLIB_E_FAIL;
    m_callback = &callback;
    m_channel = &channel;
    m_table = table;
    m_count = count;
    if (HLIB_FAILED(channel.initialize(*this))) {
        (void)hlib_cfg_devicelog_head(kSourceFile, kLowIOFailLine);
        (void)hlib_cfg_devicelog_msg("[E] DebugConsole::initialize - Cannot initialize 'Low-level I/O'!\n");
        return HLIB_E_FAIL;
    }
    return HLIB_OK;
}

uint32 DebugConsole::finalize() {
    if (m_channel == nullptr) return HLIB_E_FAIL;
    (void)m_channel->finalize();
    m_channel = nullptr;
    m_current = 0;
    m_output[0] = '\0';
    clearLines();
    return HLIB_OK;
}

uint32 DebugConsole::run() {
    if (m_channel == nullptr) return HLIB_E_FAIL;
    return m_channel->runCallback() & HLIB_E_FAIL;
}

uint32 DebugConsole::restart() {
    m_current = 0;
    m_output[0] = '\0';
    clearLines();
    return HLIB_OK;
}

// Each call overwrites the text of the one before in m_output. strnlen keeps the count inside the
// buffer, and the terminator is not sent.
uint32 DebugConsole::output(const char* format, ...) {
    if (m_channel == nullptr || format == nullptr) return HLIB_E_FAIL;
    va_list args;
    va_start(args, format);
    (void)hlib_vsnprintf(m_output, sizeof m_output, nullptr, format, args);
    va_end(args);
    return sendWhole(*m_channel, m_output, static_cast<unsigned int>(strnlen(m_output, sizeof m_output)));
}

uint32 DebugConsole::startOutput() { return dbgEnterCriticalSection(); }

uint32 DebugConsole::endOutput() { return dbgLeaveCriticalSection(); }

uint32 DebugConsole::echo(const unsigned char* bytes, unsigned int size) {
    unsigned int sent = 0;
    return m_channel->send(bytes, size, &sent) | m_channel->flush();
}

uint32 DebugConsole::prompt() { return output("%s>", m_table[m_current].name); }

// Takes one byte per round until the channel gives none. An unfinished line stays in m_line and
// m_lineLength, so a command may arrive over several calls.
uint32 DebugConsole::parse() {
    if (m_channel == nullptr) return HLIB_E_FAIL;
    for (;;) {
        unsigned char c = 0;
        unsigned int got = 0;
        (void)m_channel->receive(&c, 1, &got);
        if (got == 0) break;

        // Back, blank, back wipes the character on the peer's screen. On an empty line nothing is
        // echoed, or the rub-out would eat into the prompt.
        if (c == kBackspace || c == kDelete) {
            if (m_lineLength > 0) {
                static const unsigned char kRubOut[3] = {kBackspace, ' ', kBackspace};
                (void)echo(kRubOut, sizeof kRubOut);
                --m_lineLength;
            }
            continue;
        }
        if (c == kReturn) {
            static const unsigned char kNewLine[2] = {kReturn, kLineFeed};
            (void)echo(kNewLine, sizeof kNewLine);
            c = kLineFeed;
        } else {
            (void)echo(&c, 1);
        }
        if (isPrintable(c)) {
            // Stops at 79 characters, which leaves index 79 for the terminator written at the
            // line's end.
            if (m_lineLength < kLineSize - 1) m_line[m_lineLength++] = static_cast<char>(c);
            continue;
        }
        if (c != kLineFeed) continue;

        m_line[m_lineLength] = '\0';
        if (m_lineLength == 0) {
            (void)prompt();
            return HLIB_OK;
        }
        // Recalls the last line without running it: the text returns to m_line and is shown after
        // the prompt, to be edited or finished with Return. After "log", "!!" sets m_lineLength to
        // 3 and shows "Top>log" while Top is current. With no last line only the prompt appears.
        if (m_lineLength == 2 && m_line[0] == '!' && m_line[1] == '!') {
            memcpy(m_line, m_lastLine, sizeof m_line);
            m_lineLength = m_lastLength;
            (void)prompt();
            if (m_lineLength > 0) (void)output("%s", m_line);
            return HLIB_OK;
        }
        // A restart command run by analyze clears this copy too, so "!!" recalls nothing after it.
        memcpy(m_lastLine, m_line, sizeof m_lastLine);
        m_lastLength = m_lineLength;
        (void)analyze();
        (void)prompt();
        m_lineLength = 0;
        m_line[0] = '\0';
    }
    return HLIB_OK;
}

// Fixed words are tried first, then a leading slash, then module names; what is left goes to the
// current module. Failures are printed to the peer, not returned.
uint32 DebugConsole::analyze() {
    char work[kLineSize];
    memcpy(work, m_line, sizeof work);
    work[kLineSize - 1] = '\0';
    StringElement argv[kMaxTokens + 1];
    const uint32 argc = splitTokens(work, false, argv, kMaxTokens);
    // A full array does not tell 20 tokens from more, so at most 19 are run.
    if (argc == kMaxTokens) {
        (void)output("Error: too many parameters\n");
        return HLIB_OK;
    }
    if (argc == 0) return HLIB_OK;

    const StringElement& command = argv[0];
    if (command == "..") {
        m_current = 0;
    } else if (command == "restart") {
        (void)restart();
    } else if (command == "log") {
        (void)cmdLog(argc, argv);
    } else if (*command == '/') {
        // Runs one command elsewhere without leaving the current module: "/PDB show 1" has argc 3
        // and reaches PDB with argc 2 and "show" as argv[0]; "/PDB" alone gives argc 0.
        if (command.c_str()[1] != '\0') (void)runCommand(StringElement(command.c_str() + 1), argc - 1, argv + 1);
    } else {
        for (uint32 i = 0; i < m_count; ++i) {
            if (command == m_table[i].name) {
                m_current = i;
                return HLIB_OK;
            }
        }
        const DBG_MODULE_INFO& module = m_table[m_current];
        const uint32 r = module.handler != nullptr ? module.handler(*this, argc, argv) : HLIB_OK;
        if (HLIB_FAILED(r)) {
            (void)output("Error: Module=%s, ResultCode=%d(0x%08X)\n", module.name, static_cast<int>(r), r);
        }
    }
    return HLIB_OK;
}

// m_current stays as it is, and a matching row without a handler counts as success.
uint32 DebugConsole::runCommand(const StringElement& module, uint32 argc, const StringElement* argv) {
    for (uint32 i = 0; i < m_count; ++i) {
        if (module != m_table[i].name) continue;
        const uint32 r = m_table[i].handler != nullptr ? m_table[i].handler(*this, argc, argv) : HLIB_OK;
        if (HLIB_FAILED(r)) {
            (void)output("Error: Module=%s, ResultCode=%d(0x%08X)\n", module.c_str(), static_cast<int>(r), r);
        }
        return HLIB_OK;
    }
    (void)output("Error: command not found!\n");
    return HLIB_OK;
}

uint32 DebugConsole::cmdLog(uint32 argc, const StringElement*) {
    if (argc != 1) (void)output("Error: argument\n");
    return HLIB_OK;
}

// Runs on the channel's thread, so it must leave the line, module and output buffer alone.
uint32 DebugConsole::onLowIOWakeup(IDebugConsoleLowIO&) {
    if (m_callback != nullptr) (void)m_callback->onDebugConsoleWakeup(*this);
    return HLIB_OK;
}

uint32 DebugConsole::onLowIOPrepared(IDebugConsoleLowIO&) {
    clearLines();
    (void)dbgOpening(*this);
    (void)prompt();
    return HLIB_OK;
}

uint32 DebugConsole::onLowIOReceived(IDebugConsoleLowIO&) { return parse(); }

uint32 dbgOpening(DebugConsole& console) {
    BASALT::BasaltProductInfo& info = BASALT::BasaltProductInfo::getInstance();
    std::string bootLoader;
    std::string kernel;
    std::string program;
    (void)info.versionString(BASALT::BasaltVersionInfo::VERSION_BOOTLOADER, bootLoader);
    (void)info.versionString(BASALT::BasaltVersionInfo::VERSION_KERNEL, kernel);
    (void)info.versionString(BASALT::BasaltVersionInfo::VERSION_MAIN, program);
    (void)console.output("\n");
    (void)console.output("== ORVELL %s Debug Monitor\n", info.productName(BASALT::PRODUCT_CURRENT));
    (void)console.output("==\n");
    (void)console.output("== Boot Loader Version : %s\n", bootLoader.c_str());
    (void)console.output("== Kernel Version      : %s\n", kernel.c_str());
    (void)console.output("== Program Version     : %s\n", program.c_str());
    (void)console.output("==\n");
    (void)console.output("== [?]  Help Display\n");
    (void)console.output("\n");
    return HLIB_OK;
}

}  // namespace DBGC
