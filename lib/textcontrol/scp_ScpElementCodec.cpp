/*
 * Reads values out of tokens and writes them back as bytes, for the element classes to share.
 * Reading finds the token's limits, or copies it as ASCII into a stack buffer, and then resolves
 * quotes or parses a number. Writing goes through push on the output stream and stops at the first
 * byte it refuses; bytes pushed before that are not taken back. The functions keep no state
 * between calls, so the element decides what to store and whether it counts as set.
 */
#include "scp_ScpElementCodec.h"

#include "hlib_ctype.h"
#include "hlib_strntol.h"

#include <string.h>

namespace SCP {
namespace elementcodec {

namespace {

// Bounds the stack buffers below; a larger bufferSize is lowered to this, terminator included.
const unsigned int kMaxNumberBuffer = 256;

// The character of an escape; 0 for one that vanishes.
uint32 unescape(uint32 c) {
    switch (c) {
        case '\\': return '\\';
        case '/': return '/';
        case '"': return '"';
        case 'b': return 0x08;
        case 'f': return 0x0C;
        case 'n': return 0x0A;
        case 'r': return 0x0D;
        case 't': return 0x09;
        default: return 0;
    }
}

// The token as ASCII into buf; true when it was cut.
bool tokenToAscii(const UnicodeJointString& tokens, char* buf, unsigned int size) {
    buf[0] = '\0';
    unsigned int written = 0;
    const uint32 r = tokens.toAscii(buf, size, &written, ' ');
    // The number readers call strlen on the buffer, so it must be terminated on this path too.
    if (r == HLIB_HSTRING_E_ARG) buf[0] = '\0';  // an empty token writes nothing
    return r == HLIB_HSTRING_E_FULL;
}

bool onlySpaceFrom(const char* p) {
    for (; *p != '\0'; ++p) {
        if (hlib_isspace(static_cast<unsigned char>(*p)) == 0) return false;
    }
    return true;
}

// A sign with no digit after it is no number, not a silent 0.
bool signWithoutDigits(const char* buf, const char* end) {
    const char* p = buf;
    while (*p == ' ' || *p == '\t') ++p;
    // For "  -" the sign is at index 2, and an end of 3 means that no digit followed it.
    return (*p == '+' || *p == '-') && end == p + 1;
}

// What a one-character escape stands for on output; 0 when the character is written as it is.
char escapeOf(uint32 c) {
    switch (c) {
        case '"': return '"';
        case '\\': return '\\';
        case '\n': return 'n';
        case '\r': return 'r';
        default: return 0;
    }
}

}  // namespace

Token currentToken(const UnicodeJointString& tokens) {
    const HLIB::HUnicode* end = tokens.end();
    const HLIB::HUnicode* first = tokens.begin();
    // Moving a null or too late start to the end keeps first at or before last, so the loop below
    // cannot run past the stored code points.
    if (first == nullptr || first > end) first = end;
    const HLIB::HUnicode* last = first;
    while (last != end && !last->isNull()) ++last;
    return Token{first, last};
}

void readQuotedText(const Token& token, UnicodeString& out) {
    bool quoted = false;
    // Traced for ab"c\nd"e: a and b are read, the quote drops them, c, a line feed and d follow,
    // the second quote closes the part, and e is appended, giving c, line feed, d, e.
    for (const HLIB::HUnicode* p = token.first; p != token.last; ++p) {
        const uint32 c = p->get();
        if (!quoted) {
            if (c == '"') {
                (void)out.clear();
                quoted = true;
            } else {
                (void)out.push_back(*p);
            }
            continue;
        }
        if (c == '"') {
            quoted = false;
        } else if (c == '\\') {
            // A backslash as the last code point has nothing to escape and is dropped.
            if (p + 1 == token.last) break;
            // Consuming the escaped code point here keeps an escaped quote from closing the quoted
            // part.
            ++p;
            const uint32 e = unescape(p->get());
            if (e != 0) (void)out.push_back(HLIB::HUnicode(e));
        } else {
            (void)out.push_back(*p);
        }
    }
}

uint32 readInteger(const UnicodeJointString& tokens, unsigned int bufferSize, int base, int32& value) {
    char buf[kMaxNumberBuffer];
    // The limit must be applied before the copy, because buf has a fixed size.
    if (bufferSize > kMaxNumberBuffer) bufferSize = kMaxNumberBuffer;
    const bool cut = tokenToAscii(tokens, buf, bufferSize);
    value = 0;
    const uint32 length = static_cast<uint32>(strlen(buf));
    uint32 rc = HLIB_OK;
    // With an empty token the parser is not called, so end must already point at the terminator;
    // the checks below then pass and the value is 0.
    const char* end = buf;
    if (length > 0) {
        int32 v = 0;
        rc = hlib_strntol(&v, buf, &end, base, length);
        value = v;
    }
    // Trailing text outranks a cut or a clamp. "12 " gives 12 and HLIB_OK, while "12x" gives 12
    // with SCP_ELEMENT_E_TRAILING.
    if (!onlySpaceFrom(end) || signWithoutDigits(buf, end)) return SCP_ELEMENT_E_TRAILING;
    return cut || rc != HLIB_OK ? SCP_ELEMENT_S_WARNING : HLIB_OK;
}

uint32 readDecimal(const UnicodeJointString& tokens, unsigned int bufferSize, double& value) {
    char buf[kMaxNumberBuffer];
    if (bufferSize > kMaxNumberBuffer) bufferSize = kMaxNumberBuffer;
    const bool cut = tokenToAscii(tokens, buf, bufferSize);
    value = 0;
    const uint32 length = static_cast<uint32>(strlen(buf));
    const char* end = buf;
    if (length > 0) {
        double v = 0;
        (void)hlib_strntod(&v, buf, &end, length);
        value = v;
    }
    // The same test as for integers: "1.5 " passes, and "1.5x" is refused with 1.5 already in
    // value.
    if (!onlySpaceFrom(end) || signWithoutDigits(buf, end)) return SCP_ELEMENT_E_TRAILING;
    return cut ? SCP_ELEMENT_S_WARNING : HLIB_OK;
}

uint32 putByte(ScpOutputStream& stream, unsigned char b) {
    return stream.push(b) ? HLIB_OK : SCP_ELEMENT_E_STREAM_FULL;
}

uint32 putText(ScpOutputStream& stream, const char* text) {
    for (; *text != '\0'; ++text) {
        if (!stream.push(static_cast<unsigned char>(*text))) return SCP_ELEMENT_E_STREAM_FULL;
    }
    return HLIB_OK;
}

uint32 putCodePoint(ScpOutputStream& stream, uint32 codePoint, ScpEncoding encoding) {
    if (codePoint < 0x80u) return putByte(stream, static_cast<unsigned char>(codePoint));
    if (encoding != SCP_ENCODING_UTF8) return putByte(stream, '?');
    unsigned char bytes[6];
    unsigned int n = 0;
    // A code point that has no UTF-8 form still leaves a visible mark instead of vanishing from
    // the text.
    if (HLIB::HUnicode(codePoint).toUTF8(bytes, sizeof bytes, &n) != HLIB_OK) return putByte(stream, '?');
    for (unsigned int i = 0; i < n; ++i) {
        if (!stream.push(bytes[i])) return SCP_ELEMENT_E_STREAM_FULL;
    }
    return HLIB_OK;
}

uint32 putQuotedText(ScpOutputStream& stream, const UnicodeString& text, ScpEncoding encoding) {
    if (!stream.push('"')) return SCP_ELEMENT_E_STREAM_FULL;
    for (const HLIB::HUnicode& c : text) {
        if (c.isNull()) break;
        const char e = escapeOf(c.get());
        uint32 r;
        if (e != 0) {
            r = stream.push('\\') ? putByte(stream, static_cast<unsigned char>(e)) : SCP_ELEMENT_E_STREAM_FULL;
        } else {
            r = putCodePoint(stream, c.get(), encoding);
        }
        if (r != HLIB_OK) return r;
    }
    return putByte(stream, '"');
}

uint32 putQuotedBytes(ScpOutputStream& stream, const char* text, unsigned int length) {
    if (!stream.push('"')) return SCP_ELEMENT_E_STREAM_FULL;
    // Stops at the length or at a null byte, whichever comes first; a null text gives just the two
    // quotes. Bytes from 0x80 up pass unchanged, since no encoding is applied here.
    for (unsigned int i = 0; text != nullptr && i < length && text[i] != '\0'; ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        const char e = escapeOf(c);
        if (e != 0 && !stream.push('\\')) return SCP_ELEMENT_E_STREAM_FULL;
        if (!stream.push(e != 0 ? static_cast<unsigned char>(e) : c)) return SCP_ELEMENT_E_STREAM_FULL;
    }
    return putByte(stream, '"');
}

}  // namespace elementcodec
}  // namespace SCP
