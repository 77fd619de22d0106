#include "common_BasaltEventText.h"

#include "comctrl_EventText.h"
#include "hlib_cfg.h"
#include "tms_AbstractMessage.h"

#include <cstdlib>

namespace BASALT::EventText {

namespace {

constexpr unsigned kUnescapeArea = 256;

int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

namespace detail {

uint32 parsePair(const char* text, Pair& pair, unsigned& consumed) {
    const char* key = nullptr;
    const char* value = nullptr;
    unsigned keyLength = 0, valueLength = 0;
    const uint32 r = ComControl::evtpParseCommand(&key, &keyLength, &value, &valueLength, text, 0, &consumed);
    if (r != 0) return r;
    pair.key = std::string_view(key, keyLength);
    pair.value = std::string_view(value, valueLength);
    return 0;
}

}  // namespace detail

int matchKey(std::string_view key, std::initializer_list<const char*> known) {
    if (key.empty()) return -1;
    int index = 0;
    for (const char* k : known) {
        const std::string_view candidate(k);
        if (candidate.size() >= key.size() && candidate.compare(0, key.size(), key) == 0) return index;
        ++index;
    }
    return -1;
}

uint32 readUnsigned(std::string_view value) {
    const std::string copy(value);
    return static_cast<uint32>(std::strtoul(copy.c_str(), nullptr, 10));
}

int32 readSigned(std::string_view value) {
    const std::string copy(value);
    return static_cast<int32>(std::strtol(copy.c_str(), nullptr, 10));
}

bool readUnescaped(std::string_view value, std::string& out) {
    out.clear();
    if (value.empty()) return true;
    char area[kUnescapeArea];
    unsigned written = 0;
    if (ComControl::evtpRemoveEscapeSequence(area, sizeof area, value.data(), static_cast<unsigned>(value.size()),
                                             &written) != 0)
        return false;
    out.assign(area, written);
    return true;
}

bool readHex(std::string_view value, std::string& out, const char* file, unsigned line) {
    out.clear();
    std::string bytes;
    bytes.reserve(value.size() / 2);
    for (size_t i = 0; i < value.size(); ++i) {
        const int d = hexDigit(value[i]);
        if (d < 0) {
            (void)hlib_cfg_dbgbrk(file, line);
            return false;
        }
        if (i % 2 == 0)
            bytes.push_back(static_cast<char>(d << 4));
        else
            bytes.back() = static_cast<char>(static_cast<unsigned char>(bytes.back()) | d);
    }
    if (value.size() % 2 != 0) bytes.pop_back();
    out.swap(bytes);
    return true;
}

std::string readHash(std::string_view value) {
    constexpr size_t kBytes = 16;
    std::string bytes;
    size_t digits = 0;
    while (digits < value.size() && digits < 2 * kBytes && hexDigit(value[digits]) >= 0) ++digits;
    for (size_t i = 0; i + 1 < digits; i += 2)
        bytes.push_back(static_cast<char>(hexDigit(value[i]) << 4 | hexDigit(value[i + 1])));
    return bytes;
}

std::string escaped(std::string_view value) {
    std::string out;
    out.reserve(value.size());
    for (char c : value) {
        char letter = 0;
        for (const ComControl::EvtpEscape& e : ComControl::gl_escCnvTbl)
            if (e.character == c) letter = e.escape != 0 ? e.escape : c;
        if (letter != 0) {
            out.push_back('\\');
            out.push_back(letter);
        } else {
            out.push_back(c);
        }
    }
    return out;
}

bool slotOf(uint32 userId, unsigned& slot) {
    if (userId < 16 || userId > 30) return false;
    slot = userId - 16;
    return true;
}

TMS::AbstractMessage userMessage(const char* commandName) {
    TMS::AbstractMessage m;
    (void)m.initialize(TMS::MESSAGE_USER, 0);
    (void)m.addData("CommandName", commandName);
    return m;
}

void sendWaiting(const TMS::AbstractMessage& message, const char* threadName) {
    (void)message.sendWithWaiting(threadName);
}

}  // namespace BASALT::EventText
