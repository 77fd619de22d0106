// Reading an event's parameter text the way every event handler does, and sending a handler's
// thread message.
#ifndef COMMON_BASALTEVENTTEXT_H
#define COMMON_BASALTEVENTTEXT_H

#include "hlib_defs.h"

#include <initializer_list>
#include <string>
#include <string_view>

namespace TMS {
class AbstractMessage;
}

namespace BASALT::EventText {

// One pair as the peer wrote it: the value still escaped.
struct Pair {
    std::string_view key;
    std::string_view value;
};

// Steps through the pairs of text (null reads as empty) from its start. Reading stops at the
// end, at a key holding a blank or TAB, at a value ending in a lone backslash, or when visit
// (bool(const Pair&)) answers false; what came before stays read.
template <class Visit>
void forEachPair(const char* text, Visit&& visit);

// The index in known of the first key whose leading characters equal the whole received key
// ("RES" is "RESULT"); -1 for an empty key or none.
[[nodiscard]] int matchKey(std::string_view key, std::initializer_list<const char*> known);

// Decimal as the C library reads it into 32 bits (leading blanks and a sign allowed, stops at
// the first non-digit, nothing read gives 0, out of range saturates): "-1" is 0xFFFFFFFF.
[[nodiscard]] uint32 readUnsigned(std::string_view value);
[[nodiscard]] int32 readSigned(std::string_view value);
// The value with its escapes resolved, in at most 255 characters; false when it does not fit.
[[nodiscard]] bool readUnescaped(std::string_view value, std::string& out);
// Two hexadecimal digits per byte, an odd last digit dropped. A character that is not a digit
// reports a debug break at file:line and gives false with out empty.
[[nodiscard]] bool readHex(std::string_view value, std::string& out, const char* file, unsigned line);
// A configuration hash: the bytes before the first non-digit, at most 16; never a debug break.
[[nodiscard]] std::string readHash(std::string_view value);

// The value as the event-text encoder writes it: a received value with its escapes kept
// compares equal to what its sender meant only in this form.
[[nodiscard]] std::string escaped(std::string_view value);

// slot = userId - 16 for user ids 16..30; false (slot untouched) for any other.
[[nodiscard]] bool slotOf(uint32 userId, unsigned& slot);

// A user message with id 0 holding "CommandName" (a literal: the map keeps the pointer).
[[nodiscard]] TMS::AbstractMessage userMessage(const char* commandName);
// Waits while the thread's queue is full; a name no thread bears drops the message. The send
// result tells the handler nothing it acts on.
void sendWaiting(const TMS::AbstractMessage& message, const char* threadName);

// ---- implementation ----
namespace detail {
// 0 and the pair, or non-zero where reading stops; consumed is where the next pair starts.
uint32 parsePair(const char* text, Pair& pair, unsigned& consumed);
}  // namespace detail

template <class Visit>
void forEachPair(const char* text, Visit&& visit) {
    if (text == nullptr) return;
    const char* at = text;
    for (;;) {
        Pair pair;
        unsigned consumed = 0;
        if (detail::parsePair(at, pair, consumed) != 0) return;
        if (!visit(static_cast<const Pair&>(pair))) return;
        if (consumed == 0) return;
        at += consumed;
    }
}

}  // namespace BASALT::EventText

#endif  // COMMON_BASALTEVENTTEXT_H
