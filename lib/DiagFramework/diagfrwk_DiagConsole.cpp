/*
 * Typed bytes and thread messages meet here in one request and reply path. parse builds a line
 * from the channel, and analyze turns it into an echo switch, a reply for the current command or a
 * new request. onReceiveRequest sends step 0 to the command's first thread, and onReceiveReply
 * leads to either the next step or the printed verdict and the result messages. m_current points
 * into m_commands, whose entries run parallel to the rows of m_table. initialize must come first,
 * since requests, replies and parsing fail without the callback or channel it binds.
 */
#include "diagfrwk_DiagConsole.h"

#include "dbgc_ConsoleText.h"
#include "diagfrwk_Config.h"
#include "diagfrwk_DiagLogger.h"
#include "diagfrwk_DiagSend.h"
#include "hlib_cfg.h"

#include <stdarg.h>
#include <stdio.h>
#include <string.h>
#include <strings.h>

namespace DiagFramework {

namespace {

// This name and the three values below go to the debug break and device log as fixed data, so
// moving code does not change them. The tests expect 86 and 141 together with this name.
const char kSourceFile[] = "lib/DiagFramework/diagfrwk_DiagConsole";
constexpr unsigned int kRowIdLine = 61;
constexpr unsigned int kLowIOFailLine = 86;
constexpr unsigned int kOutputTooLongLine = 141;

const char kBanner[] = "####--- KRVa Diagnostics ---###\n";

constexpr unsigned char kBackspace = 0x08;
constexpr unsigned char kDelete = 0x7F;
constexpr unsigned char kReturn = 0x0D;
constexpr unsigned char kLineFeed = 0x0A;

// A tab (0x09) lies outside this range, so a typed tab is never stored in m_line.
bool isPrintable(unsigned char c) { return c >= 0x20 && c <= 0x7E; }
bool isBlank(char c) { return c == ' ' || c == '\t'; }
// Ignores case; a null equals nothing, not even another null, so a request with a null command can
// pass through the comparisons.
bool same(const char* a, const char* b) { return a != nullptr && b != nullptr && strcasecmp(a, b) == 0; }
const char* printable(const char* text) { return text != nullptr ? text : ""; }

}  // namespace

DiagConsole::DiagConsole()
    : m_callback(nullptr),
      m_channel(nullptr),
      m_lineLength(0),
      m_echo(false),
      m_table(nullptr),
      m_rowCount(0),
      m_running(false),
      m_current(nullptr) {
    memset(m_output, 0, sizeof m_output);
    memset(m_line, 0, sizeof m_line);
}

DiagConsole::~DiagConsole() {}

uint32 DiagConsole::initialize(IDiagConsoleCallback& callback, DBGC::IDebugConsoleLowIO& channel) {
    const DIAG_COMMAND_INFO* table = getDiagCommandInfoTable();
    uint32 count = 0;
    while (table[count].commandId >= 0) {
        // A row whose id differs from its index only raises the debug break; it is still counted
        // and bound.
        if (table[count].commandId != static_cast<int32>(count)) (void)hlib_cfg_dbgbrk(kSourceFile, kRowIdLine);
        ++count;
    }
    m_callback = &callback;
    m_channel = &channel;
    m_table = table;
    m_rowCount = count;
    // No reference may survive into the new list.
    m_current = nullptr;
    m_commands.clear();
    // Room for all rows is taken at once because m_current points into this vector; adding entries
    // later could move them and leave it dangling.
    m_commands.reserve(count);
    for (uint32 i = 0; i < count; ++i) {
        m_commands.emplace_back(&table[i]);
        // Unused steps hold null. Names already listed are not added again, so binding a second
        // time does not double the broadcasts.
        for (const char* dest : table[i].destThread) {
            if (dest != nullptr) (void)addClientThreadName(dest);
        }
    }
    // Opened last, when the callback, table and commands are in place, because the channel's
    // thread may call onLowIOWakeup from here on.
    if (HLIB_FAILED(channel.initialize(*this))) {
        (void)hlib_cfg_devicelog_head(kSourceFile, kLowIOFailLine);
        (void)hlib_cfg_devicelog_msg("[E] DebugConsole::initialize - Cannot initialize 'Low-level I/O'!\n");
        return HLIB_E_FAIL;
    }
    return HLIB_OK;
}

uint32 DiagConsole::finalize() {
    // The channel first: its thread reads the callback until then.
    if (m_channel != nullptr) (void)m_channel->finalize();
    m_callback = nullptr;
    m_channel = nullptr;
    clearLineAndOutput();
    resetCommands();
    // Without the table findDiagCommand finds nothing. The entries of m_commands are kept, so an
    // m_current left set still points to a live object.
    m_table = nullptr;
    m_rowCount = 0;
    return HLIB_OK;
}

// Drops the table but keeps callback and channel: output still works, while every command name is
// unknown until the next initialize.
uint32 DiagConsole::reset() {
    clearLineAndOutput();
    resetCommands();
    m_table = nullptr;
    m_rowCount = 0;
    return HLIB_OK;
}

// Keeps the table too, so commands can be started again at once.
uint32 DiagConsole::restart() {
    clearLineAndOutput();
    resetCommands();
    return HLIB_OK;
}

uint32 DiagConsole::run() {
    if (m_channel == nullptr) return HLIB_OK;
    return HLIB_FAILED(m_channel->runCallback()) ? HLIB_E_FAIL : HLIB_OK;
}

void DiagConsole::clearLineAndOutput() {
    memset(m_line, 0, sizeof m_line);
    memset(m_output, 0, sizeof m_output);
    m_lineLength = 0;
}

void DiagConsole::resetCommands() {
    for (DiagCommand& c : m_commands) (void)c.reset();
}

uint32 DiagConsole::output(const char* format, ...) {
    if (m_channel == nullptr || format == nullptr) return HLIB_E_FAIL;
    va_list args;
    va_start(args, format);
    va_list measure;
    // The measuring pass uses up its argument list, so it gets a copy and args stays fresh for the
    // real formatting.
    va_copy(measure, args);
    const int length = vsnprintf(nullptr, 0, format, measure);
    va_end(measure);
    // The terminator needs a place as well: 1023 characters fill the buffer exactly, 1024 are
    // refused before anything is logged or sent.
    if (length < 0 || static_cast<uint32>(length) >= kOutputSize) {
        va_end(args);
        (void)hlib_cfg_dbgbrk(kSourceFile, kOutputTooLongLine);
        return HLIB_E_FAIL;
    }
    (void)vsnprintf(m_output, sizeof m_output, format, args);
    va_end(args);
    (void)DiagLogger::getInstance().add(m_output);
    return DBGC::sendWhole(*m_channel, m_output, static_cast<unsigned int>(length));
}

// Reads byte by byte until the channel has no more. An unfinished line stays in m_line and
// m_lineLength for the next call.
uint32 DiagConsole::parse() {
    if (m_channel == nullptr) return HLIB_E_FAIL;
    for (;;) {
        // Zeroed for each read, so a receive that fails without setting the count ends the loop.
        unsigned char c = 0;
        unsigned int got = 0;
        (void)m_channel->receive(&c, 1, &got);
        if (got == 0) break;
        if (c == kBackspace || c == kDelete) {
            if (m_lineLength > 0) {
                // Steps back, overwrites the character with a blank and steps back again; nothing
                // is echoed when there is nothing to erase.
                if (m_echo) (void)output("\b \b");
                --m_lineLength;
            }
            continue;
        }
        // CR ends a line just as LF does. With "usb\r\n" the CR runs the command and the LF then
        // counts as an empty line, which ends this call.
        if (c == kReturn) {
            if (m_echo) (void)output("\r\n");
            c = kLineFeed;
        } else if (m_echo) {
            (void)output("%c", static_cast<char>(c));
        }
        if (isPrintable(c)) {
            // Further characters are dropped once 80 are held, but the line can still be ended or
            // shortened.
            if (m_lineLength < kLineSize) m_line[m_lineLength++] = static_cast<char>(c);
        } else if (c == kLineFeed) {
            if (m_lineLength == 0) {
                m_line[0] = '\0';
                return HLIB_OK;
            }
            // The 80th character gives way to the terminator. After 80 W, a backspace and an E,
            // the E sits at index 79 and is overwritten, so 79 W are run.
            m_line[m_lineLength < kLineSize ? m_lineLength : kLineSize - 1] = '\0';
            (void)analyze();
            m_lineLength = 0;
            m_line[0] = '\0';
        }
    }
    return HLIB_OK;
}

uint32 DiagConsole::analyze() {
    // A local copy, because DIAG_INIT clears m_line while the request is still using the command
    // text.
    char line[kLineSize];
    const char* start = m_line;
    while (isBlank(*start)) ++start;
    size_t n = strnlen(start, kLineSize - 1);
    memcpy(line, start, n);
    while (n > 0 && isBlank(line[n - 1])) --n;
    line[n] = '\0';
    if (n == 0) return HLIB_OK;
    if (same(line, "ECHO ON")) {
        m_echo = true;
    } else if (same(line, "ECHO OFF")) {
        m_echo = false;
    } else if (same(line, "PASS") || same(line, "FAIL")) {
        // A typed verdict stands in for the thread's reply at the current step, so it passes the
        // same checks and is dropped while diagnostics are not running.
        if (m_current != nullptr) {
            (void)onReceiveReply(m_current->commandName(), static_cast<unsigned int>(m_current->sequenceNo()),
                                 same(line, "PASS") ? DIAG_RESULT_PASS : DIAG_RESULT_FAIL, nullptr);
        }
    } else {
        (void)onReceiveRequest(line, 0, nullptr, 0);
    }
    return HLIB_OK;
}

uint32 DiagConsole::broadcast(const char* command) {
    // A failed send is ignored, so one thread cannot keep the request from the others.
    for (const DBGC::StringElement& thread : m_clientThreads) {
        (void)sendDiagSeqRequestMessage(thread.c_str(), command, 0, 0);
    }
    return HLIB_OK;
}

uint32 DiagConsole::onReceiveRequest(const char* command, unsigned int sequenceNo, const char* requester,
                                     unsigned int value) {
    if (m_callback == nullptr) return HLIB_E_FAIL;
    (void)DiagLogger::getInstance().add(command);
    (void)DiagLogger::getInstance().add("\n");
    // Requests may only start at step 0; later steps are sent by processCommandSeq alone.
    if (sequenceNo != 0) {
        (void)output("DIAG SEQ ERROR! %s [received seq = %d]\n", printable(command), static_cast<int>(sequenceNo));
        return HLIB_E_FAIL;
    }
    // Only a change of state calls the start or finish hook; a repeated DIAG_START is just
    // confirmed. Both names go on to the broadcast below, whatever the state.
    if (m_running) {
        if (same(command, "DIAG_END")) {
            m_running = false;
            (void)onDiagFinished();
        } else if (same(command, "DIAG_START")) {
            (void)output("PASS: DIAG_START\n");
        }
    } else if (same(command, "DIAG_START")) {
        m_running = true;
        (void)onDiagStarted();
    }
    if (same(command, "DIAG_INIT")) {
        clearLineAndOutput();
        resetCommands();
        return broadcast("DIAG_INIT");
    }
    if (same(command, "DIAG_START") || same(command, "ABORT") || same(command, "DIAG_END")) {
        // Sends the preset's own spelling, so a typed "abort" goes out as "ABORT".
        return broadcast(findPresetByName(command)->name);
    }
    DiagCommand* found = findDiagCommand(DBGC::StringElement(command));
    if (found == nullptr) {
        (void)output("DIAG COMMAND ERROR! %s\n", printable(command));
        return HLIB_E_FAIL;
    }
    // Stopping the other command makes it idle, so its late replies are dropped. Asking for the
    // same command again skips this and restarts it from step 0.
    if (m_current != nullptr && m_current != found) {
        (void)m_current->stopSequence();
        m_current = nullptr;
        (void)output("The previous running command was aborted.\n");
    }
    m_requester = requester != nullptr ? requester : "";
    m_current = found;
    (void)onCurrentDiagCommandChanged(*found);
    (void)found->startSequence();
    return sendDiagSeqRequestMessage(found->destThreadId(0), found->commandName(), 0, value);
}

uint32 DiagConsole::onReceiveReply(const char* command, unsigned int sequenceNo, DiagResult result,
                                   const char* message) {
    if (m_callback == nullptr) return HLIB_E_FAIL;
    // Replies to presets need no handling, as a broadcast waits for no answer. Commands can be
    // started while not running, but their replies end here.
    if (!m_running || findPresetByName(command) != nullptr) return HLIB_OK;
    DiagCommand* found = findDiagCommand(DBGC::StringElement(command));
    if (found == nullptr) {
        (void)output("DIAG COMMAND ERROR! %s\n", printable(command));
        return HLIB_E_FAIL;
    }
    if (sequenceNo == kCurrentSequence) sequenceNo = static_cast<unsigned int>(found->sequenceNo());
    // Checked before the step comparison, so a late reply to a finished or aborted command is
    // dropped without an error text.
    if (!found->isExecuting()) return HLIB_OK;
    // The command keeps waiting: at step 2 a reply for step 5 prints the error, and a later reply
    // for step 2 still advances it.
    if (static_cast<int32>(sequenceNo) != found->sequenceNo()) {
        (void)output("DIAG SEQ ERROR! %s [received seq = %d]\n", found->commandName(), static_cast<int>(sequenceNo));
        return HLIB_OK;
    }
    return processCommandSeq(*found, result, message);
}

uint32 DiagConsole::onReceiveOutputMessage(const char* text) {
    if (m_callback == nullptr) return HLIB_E_FAIL;
    if (text == nullptr) return HLIB_OK;
    (void)output("%s\n", text);
    return HLIB_OK;
}

// The index found in the table is also the index in m_commands. The pointer holds until the next
// initialize rebuilds the list.
DiagCommand* DiagConsole::findDiagCommand(const DBGC::StringElement& name) {
    if (m_table == nullptr) return nullptr;
    for (uint32 i = 0; i < m_rowCount && i < m_commands.size(); ++i) {
        if (name == m_table[i].name) return &m_commands[i];
    }
    return nullptr;
}

uint32 DiagConsole::processCommandSeq(DiagCommand& command, DiagResult result, const char* message) {
    (void)command.setSequenceResult(result, message);
    // The result is stored first because finalizeCommandSeq reads verdict and text from the
    // command. SLOT_AUDIO passing with "a", "", "b" and "c" ends with "a  b c"; a fail at step 1
    // ends it there.
    if (result != DIAG_RESULT_PASS || command.isLastSequence()) return finalizeCommandSeq(command);
    (void)command.proceedSequence();
    // Comes after proceedSequence, so destination and number belong to the new step. The request's
    // value goes with step 0 only; later steps carry 0.
    return sendDiagSeqRequestMessage(command.destThreadId(), command.commandName(),
                                     static_cast<unsigned int>(command.sequenceNo()), 0);
}

uint32 DiagConsole::finalizeCommandSeq(DiagCommand& command) {
    // Taken before stopSequence makes the command idle, so the results name the step that decided.
    // The text is copied because messageStr points into the command.
    const char* name = command.commandName();
    const unsigned int sequenceNo = static_cast<unsigned int>(command.sequenceNo());
    const DiagResult result = command.diagResult();
    const std::string message = command.messageStr();
    // The verdict, text and line ends are separate outputs, so a text too long for the buffer is
    // dropped alone. An empty text still leaves its blank, as in "PASS: USB ".
    switch (result) {
    case DIAG_RESULT_PASS:
        (void)output("PASS: %s", printable(name));
        break;
    case DIAG_RESULT_FAIL:
        (void)output("FAIL: %s", printable(name));
        break;
    case DIAG_RESULT_NOT_PROCESSED:
        // A command never keeps this value: every result but pass fails it.
        (void)output("FAIL: %s is not processed.", printable(name));
        break;
    default:
        (void)output("DIAG RESULT ERROR! %s [%d]", printable(name), static_cast<int>(result));
        break;
    }
    (void)output(" %s", message.c_str());
    (void)output("\n\n");

    (void)command.stopSequence();
    m_current = nullptr;
    (void)onDiagCommandFinished(command);

    // Each destination gets one result, in order of first use: steps for Dante, DSP, Dante, Dante
    // give Dante, then DSP.
    std::vector<const char*> receivers;
    for (uint32 step = 0; step < kDiagSteps; ++step) {
        const char* dest = command.destThreadId(static_cast<int>(step));
        if (dest == nullptr) continue;
        bool listed = false;
        for (const char* r : receivers) listed = listed || strcmp(r, dest) == 0;
        if (!listed) receivers.push_back(dest);
    }
    // Empty for a typed command. A requesting thread comes last, unless it is already listed as a
    // destination.
    if (!m_requester.empty()) {
        bool listed = false;
        for (const char* r : receivers) listed = listed || m_requester == r;
        if (!listed) receivers.push_back(m_requester.c_str());
    }
    uint32 status = HLIB_OK;
    // A failed send is remembered but does not stop the remaining ones.
    for (const char* r : receivers) {
        if (HLIB_FAILED(sendDiagResultMessage(r, name, sequenceNo, result, message.c_str()))) status = HLIB_E_FAIL;
    }
    return status;
}

uint32 DiagConsole::addClientThreadName(const char* name) {
    if (name == nullptr) return HLIB_E_FAIL;
    for (const DBGC::StringElement& listed : m_clientThreads) {
        if (listed == name) return HLIB_OK;
    }
    m_clientThreads.emplace_back(name);
    return HLIB_OK;
}

// Runs on the channel's thread, so it only passes the wake-up on and leaves line and command state
// alone.
uint32 DiagConsole::onLowIOWakeup(DBGC::IDebugConsoleLowIO&) {
    if (m_callback != nullptr) (void)m_callback->onDiagConsoleWakeup(*this);
    return HLIB_OK;
}

uint32 DiagConsole::onLowIOPrepared(DBGC::IDebugConsoleLowIO&) {
    (void)output("%s", kBanner);
    return HLIB_OK;
}

uint32 DiagConsole::onLowIOReceived(DBGC::IDebugConsoleLowIO&) { return parse(); }

}  // namespace DiagFramework
