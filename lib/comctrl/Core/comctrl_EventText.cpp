/*
 * Builds and takes apart the parameter text of events, working on buffers the caller passes in.
 * For output, evtpEncodeString goes through evtpEncodeStringEx, which writes key and colon with
 * evtpEncodeKey and appends the value through evtpAttachEscapeSequence. For input,
 * evtpParseCommand finds one pair and leaves its value escaped, so evtpRemoveEscapeSequence or,
 * for hexadecimal values, evtpDecodeStream can follow. The only shared state is the constant
 * escape table; positions are counted in 64 bits and narrowed when reported.
 */
#include "comctrl_EventText.h"

#include <cstring>

namespace ComControl {

// Colon, blank and backslash are written as themselves after a backslash; TAB, newline and return
// become letters, so an encoded value holds no bare blank. evtpRemoveEscapeSequence spells out the
// three letters itself, so a new letter here needs a branch there.
const EvtpEscape gl_escCnvTbl[6] = {{':', 0}, {' ', 0}, {'\\', 0}, {'\t', 't'}, {'\n', 'n'}, {'\r', 'r'}};

namespace {

bool isKeyChar(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'); }

bool isBlank(char c) { return c == ' ' || c == '\t'; }

void report(unsigned* out, uint64 value) {
    if (out != nullptr) *out = static_cast<unsigned>(value);
}

uint32 checkKey(const char* key) {
    for (const char* p = key; *p != '\0'; ++p)
        if (!isKeyChar(*p)) return EVTP_E_KEY;
    return 0;
}

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

uint32 evtpEncodeKey(char* buffer, unsigned bufferSize, const char* key, unsigned* written) {
    if (buffer == nullptr || bufferSize == 0 || key == nullptr) return EVTP_E_MISSING;
    if (checkKey(key) != 0) return EVTP_E_KEY;
    const size_t length = std::strlen(key);
    // The colon needs one byte beyond the key: a 3 character key fits a 4 byte buffer exactly,
    // with no terminator.
    if (length >= bufferSize) return EVTP_E_NOROOM;
    std::memcpy(buffer, key, length);
    buffer[length] = ':';
    report(written, length + 1);
    return 0;
}

uint32 evtpEncodeString(char* buffer, unsigned bufferSize, const char* key, const char* value, unsigned* written) {
    return evtpEncodeStringEx(buffer, bufferSize, key, value, 0, written);
}

uint32 evtpEncodeStringEx(char* buffer, unsigned bufferSize, const char* key, const char* value,
                          unsigned valueLength, unsigned* written) {
    if (buffer == nullptr || bufferSize == 0 || value == nullptr || key == nullptr) return EVTP_E_MISSING;
    unsigned start = 0;
    const uint32 keyed = evtpEncodeKey(buffer, bufferSize, key, &start);
    if (keyed != 0) return keyed;
    unsigned escaped = 0;
    const uint32 r = evtpAttachEscapeSequence(buffer + start, bufferSize - start, value, valueLength, &escaped);
    if (r != 0) {
        report(written, start);
        return r;
    }
    const uint64 total = uint64(start) + escaped;
    report(written, total);
    // Success needs two spare bytes: with a buffer of 10, key ab and a 5 character value give 8
    // and pass, while 6 characters give 9 and report no room although all of them are in the
    // buffer.
    return total < uint64(bufferSize) - 1 ? 0 : EVTP_E_NOROOM;
}

uint32 evtpAttachEscapeSequence(char* buffer, unsigned bufferSize, const char* value, unsigned valueLength,
                                unsigned* written) {
    if (buffer == nullptr || bufferSize == 0 || value == nullptr) return EVTP_E_MISSING;
    uint64 count = 0;
    // A byte is stored first and room judged after, so filling the last byte already counts as no
    // room: a buffer of 4 takes abc but fails on abcd. A backslash in the last byte stays there
    // without its letter.
    auto produce = [&](char c) {
        buffer[count++] = c;
        return count < bufferSize;
    };
    for (uint64 i = 0; (valueLength == 0 || i < valueLength) && value[i] != '\0'; ++i) {
        const char c = value[i];
        const EvtpEscape* esc = nullptr;
        for (const EvtpEscape& e : gl_escCnvTbl)
            if (e.character == c) esc = &e;
        bool room = true;
        if (esc != nullptr) {
            room = produce('\\') && produce(esc->escape != 0 ? esc->escape : c);
        } else {
            room = produce(c);
        }
        if (!room) {
            report(written, count);
            return EVTP_E_NOROOM;
        }
    }
    report(written, count);
    return 0;
}

uint32 evtpParseCommand(const char** key, unsigned* keyLength, const char** value, unsigned* valueLength,
                        const char* text, unsigned textLength, unsigned* consumed) {
    if (text == nullptr || key == nullptr || keyLength == nullptr || value == nullptr || valueLength == nullptr) {
        return EVTP_E_MISSING;
    }
    const bool bounded = textLength != 0;
    auto atEnd = [&](uint64 i) { return (bounded && i >= textLength) || text[i] == '\0'; };
    uint64 i = 0;
    while (!atEnd(i) && isBlank(text[i])) ++i;
    // Bounded text with only blanks left reports no room, while unbounded text falls through to
    // the malformed case below because no colon follows.
    if (bounded && i >= textLength) {
        report(consumed, textLength);
        return EVTP_E_NOROOM;
    }
    const uint64 keyStart = i;
    bool badKey = false;
    while (!atEnd(i) && text[i] != ':') {
        if (isBlank(text[i])) badKey = true;
        ++i;
    }
    *key = text + keyStart;
    *keyLength = static_cast<unsigned>(i - keyStart);
    if (atEnd(i) || badKey) {
        report(consumed, i);
        return EVTP_E_MALFORMED;
    }
    ++i;
    const uint64 valueStart = i;
    while (!atEnd(i)) {
        if (text[i] == '\\') {
            if (atEnd(i + 1)) {
                report(consumed, valueStart);
                return EVTP_E_KEY;
            }
            i += 2;
            continue;
        }
        if (isBlank(text[i])) break;
        ++i;
    }
    *value = text + valueStart;
    *valueLength = static_cast<unsigned>(i - valueStart);
    while (!atEnd(i) && isBlank(text[i])) ++i;
    report(consumed, bounded && i > textLength ? textLength : i);
    return 0;
}

uint32 evtpRemoveEscapeSequence(char* buffer, unsigned bufferSize, const char* value, unsigned valueLength,
                                unsigned* written) {
    if (buffer == nullptr || bufferSize == 0) return EVTP_E_MISSING;
    if (value == nullptr) {
        if (valueLength != 0) return EVTP_E_MISSING;
        buffer[0] = '\0';
        return 0;
    }
    auto more = [&](uint64 i) { return valueLength != 0 ? i < valueLength : value[i] != '\0'; };
    uint64 count = 0;
    uint64 i = 0;
    while (more(i)) {
        char c = value[i++];
        if (c == '\\') {
            // A lone backslash at the end is dropped and the call still succeeds.
            if (!more(i)) break;
            c = value[i++];
            if (c == 'n') c = '\n';
            else if (c == 'r') c = '\r';
            else if (c == 't') c = '\t';
        }
        buffer[count++] = c;
        if (count >= bufferSize) {
            report(written, count);
            return EVTP_E_NOROOM;
        }
    }
    report(written, count);
    return 0;
}

template <>
uint32 evtpDecodeStream<unsigned char>(unsigned char* buffer, unsigned bufferSize, const char* text,
                                       unsigned textLength, unsigned* consumed) {
    if (buffer == nullptr) return EVTP_E_MISSING;
    if (text == nullptr) {
        if (textLength != 0) return EVTP_E_MISSING;
        if (bufferSize > 0) buffer[0] = 0;
        return 0;
    }
    // The nibbles are ORed in, so the bytes must start at zero. 1A2 gives 0x1A and 0x20 with
    // consumed 3; the odd last digit fills only the high nibble.
    std::memset(buffer, 0, bufferSize);
    for (uint64 i = 0;; ++i) {
        if (textLength != 0) {
            if (i >= textLength) {
                report(consumed, textLength);
                return 0;
            }
            if (i >= uint64(bufferSize) * 2) {
                report(consumed, i);
                return EVTP_E_NOROOM;
            }
        }
        const char c = text[i];
        if (c == '\0' || isBlank(c)) {
            report(consumed, i);
            return 0;
        }
        const int nibble = hexValue(c);
        if (nibble < 0) {
            report(consumed, i);
            return EVTP_E_MALFORMED;
        }
        // Tested after the terminator and blank, so text that fills the buffer exactly still
        // succeeds.
        if (textLength == 0 && i / 2 >= bufferSize) {
            report(consumed, i);
            return EVTP_E_NOROOM;
        }
        buffer[i / 2] |= static_cast<unsigned char>((i % 2 == 0) ? nibble << 4 : nibble);
    }
}

}  // namespace ComControl
