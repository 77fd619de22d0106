/*
 * Collects bytes from a console channel into command lines and answers them from the identity
 * files. A wakeup from the channel goes to the owner, which calls run() to let the channel deliver
 * its events; a receive event then leads through parse, analyze and runCommand to output. The
 * partial line and its length stay in members, so a command may arrive in pieces over several
 * notifications. initialize has to come first, as parse and output fail without a channel.
 */
#include "macbar_Server.h"

#include <stdarg.h>
#include <string.h>

#include "dbgc_ConsoleText.h"
#include "hlib_cfg.h"
#include "hlib_snprintf.h"
#include "hlib_strntol.h"
#include "macbar_Identity.h"

namespace MACBAR {

namespace {

const char kSourceFile[] = "lib/MacBarServer/macbar_Server";
constexpr unsigned int kLowIOFailLine = 50;

constexpr unsigned char kBackspace = 0x08;
constexpr unsigned char kDelete = 0x7F;
constexpr unsigned char kReturn = 0x0D;
constexpr unsigned char kLineFeed = 0x0A;

// Has to match the width in the "%-10s" of the PRONAME answer.
constexpr unsigned int kNameField = 10;
// Twelve digits and the terminator, the least macbar_GetMACAddress accepts.
constexpr unsigned int kAddressBuffer = 13;
// Thirty-two characters and the terminator, the least macbar_GetSerialNo accepts.
constexpr unsigned int kSerialBuffer = 33;

const char kDone[] = "OK: END>";
const char kRefused[] = "NG: END>";

bool isPrintable(unsigned char c) { return c >= 0x20 && c <= 0x7E; }

// A count the peer typed, in base 10; 0 (which no command takes) when the token is not wholly a
// number, so that "2x" is not taken for 2.
unsigned int countOf(const DBGC::StringElement& token) {
    if (token.c_str() == nullptr) return 0;
    uint32 value = 0;
    const char* end = nullptr;
    // An end still at the start means that no digit was read; an end short of the terminator means
    // that something follows the number.
    if (HLIB_FAILED(hlib_strntoul(&value, token.c_str(), &end, 10, 0xFFFFFFFFu)) || end == token.c_str() ||
        end == nullptr || *end != '\0')
        return 0;
    return value;
}

}  // namespace

MacBarServer::MacBarServer() : m_callback(nullptr), m_channel(nullptr), m_lineLength(0) {
    memset(m_output, 0, sizeof m_output);
    memset(m_line, 0, sizeof m_line);
}

MacBarServer::~MacBarServer() {}

uint32 MacBarServer::initialize(IMacBarServerCallback& callback, DBGC::IDebugConsoleLowIO& channel) {
    // Both pointers are set before the channel starts, so a callback arriving during its
    // initialize finds them. Only the addresses are kept: both objects must outlive their use
    // here.
    m_callback = &callback;
    m_channel = &channel;
    if (HLIB_FAILED(channel.initialize(*this))) {
        (void)hlib_cfg_devicelog_head(kSourceFile, kLowIOFailLine);
        (void)hlib_cfg_devicelog_msg("[E] MacBarServer::initialize - Cannot initialize 'Low-level I/O'!\n");
        return HLIB_E_FAIL;
    }
    return HLIB_OK;
}

uint32 MacBarServer::run() {
    if (m_channel == nullptr) return HLIB_OK;
    return HLIB_FAILED(m_channel->runCallback()) ? HLIB_E_FAIL : HLIB_OK;
}

uint32 MacBarServer::restart() {
    memset(m_line, 0, sizeof m_line);
    memset(m_output, 0, sizeof m_output);
    m_lineLength = 0;
    return HLIB_OK;
}

uint32 MacBarServer::output(const char* format, ...) {
    if (m_channel == nullptr || format == nullptr) return HLIB_E_FAIL;
    va_list args;
    va_start(args, format);
    (void)hlib_vsnprintf(m_output, sizeof m_output, nullptr, format, args);
    va_end(args);
    // The length is measured in the buffer and not taken from the formatter, so a cut answer is
    // sent as far as it was stored. The terminator is not sent.
    return DBGC::sendWhole(*m_channel, m_output, static_cast<unsigned int>(strnlen(m_output, sizeof m_output)));
}

uint32 MacBarServer::parse() {
    if (m_channel == nullptr) return HLIB_E_FAIL;
    for (;;) {
        unsigned char c = 0;
        unsigned int got = 0;
        (void)m_channel->receive(&c, 1, &got);
        // The count alone decides. It is preset to 0, so a receive that delivers nothing ends the
        // loop.
        if (got == 0) break;
        if (isPrintable(c)) {
            // Characters beyond the 79th are dropped while the line goes on, and the first 79 are
            // still run at its end. The last byte stays free for the terminator.
            if (m_lineLength < kLineSize - 1) m_line[m_lineLength++] = static_cast<char>(c);
        } else if (c == kBackspace || c == kDelete) {
            // Only the length shrinks; the erased character is overwritten by the next one or by
            // the terminator.
            if (m_lineLength > 0) --m_lineLength;
        } else if (c == kReturn || c == kLineFeed) {
            m_line[m_lineLength] = '\0';
            // After CR LF the CR has run the command and emptied the line, so the LF arrives here
            // as an empty line and ends the call.
            if (m_lineLength == 0) return HLIB_OK;
            (void)analyze();
            m_lineLength = 0;
            m_line[0] = '\0';
        }
    }
    return HLIB_OK;
}

uint32 MacBarServer::analyze() {
    char work[kLineSize];
    // Splitting works on a copy, so whatever it does to its text leaves m_line alone.
    memcpy(work, m_line, sizeof work);
    work[kLineSize - 1] = '\0';
    // Unlike the debug console's, a quote stays in the token's text.
    DBGC::StringElement argv[kMaxTokens + 1];
    const uint32 argc = DBGC::splitTokens(work, true, argv, kMaxTokens);
    // The split is given room for twenty tokens, so a count of twenty may also stand for a longer
    // line. It is refused rather than run in part.
    if (argc == kMaxTokens) {
        (void)output("%s", kRefused);
        return HLIB_OK;
    }
    if (argc == 0) return HLIB_OK;
    (void)runCommand(argc, argv);
    return HLIB_OK;
}

uint32 MacBarServer::runCommand(unsigned int argc, const DBGC::StringElement* argv) {
    if (argc == 0 || argv == nullptr) return HLIB_E_FAIL;
    const DBGC::StringElement& command = argv[0];
    // The count is checked before argv[1] is compared. Tokens after GET are ignored, and PRONAME
    // without GET ends in the refusal below.
    if (command == "PRONAME" && argc >= 2 && argv[1] == "GET") {
        const char* name = macbar_GetProductName();
        if (name == nullptr) return output("%s", kRefused);
        char field[kNameField + 1] = {};
        // Takes at most ten characters, and the zeroed eleventh byte ends the text. A name "ABC"
        // is answered as "OK:ABC", seven blanks of padding and " END>".
        memcpy(field, name, strnlen(name, kNameField));
        return output("OK:%-10s END>", field);
    }
    if (command == "MACADR") return answerMacAddress(argc, argv);
    if (command == "SERINO") return answerSerialNo(argc, argv);
    return output("%s", kRefused);
}

uint32 MacBarServer::answerMacAddress(unsigned int argc, const DBGC::StringElement* argv) {
    if (argc > 2 && argv[1] == "CLEAR") {
        const unsigned int count = countOf(argv[2]);
        // A count of 0 means an unusable token and is refused before the file is touched; other
        // wrong counts are refused by the call itself.
        const bool ok = count != 0 && !HLIB_FAILED(macbar_ClearMACAddress(count));
        return output("%s", ok ? kDone : kRefused);
    }
    // "MACADR WRITE 2 00A0DE123456" stores that address and 00A0DE123457 and is answered with "OK:
    // END>".
    if (argc >= 4 && argv[1] == "WRITE") {
        const unsigned int count = countOf(argv[2]);
        const bool ok = count != 0 && !HLIB_FAILED(macbar_WriteMACAddress(count, argv[3].c_str()));
        return output("%s", ok ? kDone : kRefused);
    }
    if (argc >= 2 && argv[1] == "GET") {
        char address[kAddressBuffer];
        if (HLIB_FAILED(macbar_GetMACAddress(address, sizeof address))) return output("%s", kRefused);
        return output("OK:%s END>", address);
    }
    return output("%s", kRefused);
}

uint32 MacBarServer::answerSerialNo(unsigned int argc, const DBGC::StringElement* argv) {
    // Takes no count, unlike the CLEAR of MACADR.
    if (argc >= 2 && argv[1] == "CLEAR") {
        (void)macbar_ClearSerialNo();
        return output("%s", kDone);
    }
    if (argc >= 3 && argv[1] == "WRITE") {
        return output("%s", HLIB_FAILED(macbar_WriteSerialNo(argv[2].c_str())) ? kRefused : kDone);
    }
    if (argc >= 2 && argv[1] == "GET") {
        char serial[kSerialBuffer];
        // A good read returns 1 when it reached the end of the file, so only HLIB_FAILED tells
        // success from failure here.
        if (HLIB_FAILED(macbar_GetSerialNo(serial, sizeof serial))) return output("%s", kRefused);
        return output("OK:%s END>", serial);
    }
    return output("%s", kRefused);
}

uint32 MacBarServer::onLowIOWakeup(DBGC::IDebugConsoleLowIO&) {
    // Only passes the notice on. No bytes are read here, as the call comes from the channel's
    // thread while the line belongs to the thread that calls run().
    if (m_callback != nullptr) (void)m_callback->onMacBarServerWakeup(*this);
    return HLIB_OK;
}

uint32 MacBarServer::onLowIOPrepared(DBGC::IDebugConsoleLowIO&) { return HLIB_OK; }

uint32 MacBarServer::onLowIOReceived(DBGC::IDebugConsoleLowIO&) { return parse(); }

}  // namespace MACBAR
