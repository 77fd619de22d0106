/*
 * Event handlers turn a received parameter text into typed values here. parsePair cuts off one
 * pair at a time for the forEachPair loop, matchKey maps its key to an index, and a read function
 * converts the value. Values arrive as unterminated views with their escapes kept, so text has to
 * pass through readUnescaped, or be compared with the result of escaped. The last functions map a
 * user id to a slot and build and send the thread message a handler answers with.
 */
#include "common_BasaltEventText.h"

#include "comctrl_EventText.h"
#include "hlib_cfg.h"
#include "tms_AbstractMessage.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <vector>

namespace BASALT::EventText {

namespace {

constexpr unsigned kUnescapeArea = 256;

}  // namespace

namespace detail {

// pair is written only on success; where reading stops it keeps its former content.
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
    // An empty key is a prefix of every candidate and would otherwise pick index 0.
    if (key.empty()) return -1;
    int index = 0;
    for (const char* k : known) {
        const std::string_view candidate(k);
        // The order of known matters: with "RESET" listed before "RESULT", "RES" gives the index
        // of "RESET". "RESULTS" is longer than both and matches neither.
        if (candidate.size() >= key.size() && candidate.compare(0, key.size(), key) == 0) return index;
        ++index;
    }
    return -1;
}

// As a 32-bit C library reads: out of range saturates, a negative number is negated.
uint32 readUnsigned(std::string_view value) {
    // strtoll needs a terminator, which a view into a longer text does not have.
    const std::string copy(value);
    errno = 0;
    const long long v = std::strtoll(copy.c_str(), nullptr, 10);
    if (errno == ERANGE || v > 0xFFFFFFFFLL || v < -0xFFFFFFFFLL) return 0xFFFFFFFFu;
    // "-5" becomes 0 - 5 = 0xFFFFFFFB.
    return v < 0 ? static_cast<uint32>(0u - static_cast<uint32>(-v)) : static_cast<uint32>(v);
}

int32 readSigned(std::string_view value) {
    const std::string copy(value);
    errno = 0;
    const long long v = std::strtoll(copy.c_str(), nullptr, 10);
    // "3000000000" fits a long long without ERANGE, so the range is compared as well; it gives
    // 2147483647.
    if (v > INT32_MAX || (errno == ERANGE && v > 0)) return INT32_MAX;
    if (v < INT32_MIN || (errno == ERANGE && v < 0)) return INT32_MIN;
    return static_cast<int32>(v);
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
    if (value.empty()) return true;
    std::vector<unsigned char> area(value.size());
    unsigned consumed = 0;
    if (ComControl::evtpDecodeStream<unsigned char>(area.data(), static_cast<unsigned>(area.size()), value.data(),
                                                    static_cast<unsigned>(value.size()), &consumed) != 0) {
        (void)hlib_cfg_dbgbrk(file, line);
        return false;
    }
    // Two digits make one byte: 4 consumed digits give 2 bytes, and 3 give 1 through the integer
    // division.
    out.assign(reinterpret_cast<const char*>(area.data()), consumed / 2);
    return true;
}

std::string readHash(std::string_view value) {
    constexpr unsigned kBytes = 16;
    if (value.empty()) return std::string();
    unsigned char area[kBytes];
    unsigned consumed = 0;
    // Digits past the 32nd are not offered to the decoder, since area holds 16 bytes.
    const unsigned digits = static_cast<unsigned>(std::min<size_t>(value.size(), 2 * kBytes));
    (void)ComControl::evtpDecodeStream<unsigned char>(area, kBytes, value.data(), digits, &consumed);
    return std::string(reinterpret_cast<const char*>(area), consumed / 2);
}

std::string escaped(std::string_view value) {
    std::string out;
    out.reserve(value.size());
    for (char c : value) {
        // Stays 0 for a character outside the table; a row whose escape is 0 puts the character
        // itself after the backslash.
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
    // 16 gives slot 0 and 30 gives slot 14, so an array indexed by slot needs 15 elements.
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
