// The formatting engine shared by the byte and wide-character printf entry points (internal).
#ifndef HLIB_FORMATENGINE_H
#define HLIB_FORMATENGINE_H

#include "hlib_defs.h"

#include <cstdarg>

namespace HLIB {
namespace detail {

// Stores characters while room is left; the rest is dropped silently.
template <typename CharT> class FormatSink {
public:
    FormatSink(CharT* buf, uint32 size) : m_buf(buf), m_pos(0), m_limit(size - 1) {}

    void put(CharT ch) {
        if (m_pos < m_limit) {
            m_buf[m_pos++] = ch;
        }
    }
    // Padding beyond the room would be dropped anyway, so a huge width costs nothing.
    void fill(CharT ch, uint32 count) {
        const uint32 room = m_limit - m_pos;
        if (count > room) {
            count = room;
        }
        for (uint32 i = 0; i < count; ++i) {
            m_buf[m_pos++] = ch;
        }
    }
    void write(const CharT* text, uint32 len) {
        for (uint32 i = 0; i < len && m_pos < m_limit; ++i) {
            m_buf[m_pos++] = text[i];
        }
    }
    bool full() const { return m_pos >= m_limit; }
    uint32 finish() {
        m_buf[m_pos] = 0;
        return m_pos;
    }

private:
    CharT* m_buf;
    uint32 m_pos;
    uint32 m_limit;
};

struct FormatFlags {
    bool zero = false;
    bool plus = false;
    bool left = false;
    uint32 width = 0;
};

// Writes sign and digits padded to the width; '0' wins over '-'.
template <typename CharT>
void emitNumber(FormatSink<CharT>& out, const FormatFlags& f, CharT sign, const CharT* digits, uint32 len) {
    const uint32 total = len + (sign != 0 ? 1u : 0u);
    const uint32 pad = f.width > total ? f.width - total : 0u;
    if (f.zero) {
        if (sign != 0) {
            out.put(sign);
        }
        out.fill(CharT('0'), pad);
        out.write(digits, len);
    } else if (f.left) {
        if (sign != 0) {
            out.put(sign);
        }
        out.write(digits, len);
        out.fill(CharT(' '), pad);
    } else {
        out.fill(CharT(' '), pad);
        if (sign != 0) {
            out.put(sign);
        }
        out.write(digits, len);
    }
}

// Digits of value in base 10 or 16 into the end of buf[10]; returns the first digit.
template <typename CharT> CharT* toDigits(CharT (&buf)[10], uint32 value, uint32 base, const CharT* table) {
    CharT* p = buf + 10;
    do {
        *--p = table[value % base];
        value /= base;
    } while (value != 0);
    return p;
}

template <typename CharT> uint32 textLength(const CharT* s, uint32 limit) {
    uint32 n = 0;
    while (n < limit && s[n] != 0) {
        ++n;
    }
    return n;
}

// numCharTable: 0-9a-f at 0..15, 0-9A-F at 16..31.
template <typename CharT>
uint32 formatInto(CharT* buf, uint32 size, uint32* written, const CharT* format, va_list args,
                  const CharT* numCharTable) {
    if (buf == nullptr || format == nullptr || size == 0) {
        return HLIB_E_FAIL;
    }
    FormatSink<CharT> out(buf, size);
    const CharT* f = format;
    while (*f != 0) {
        if (*f != CharT('%')) {
            out.put(*f++);
            continue;
        }
        ++f;
        if (*f == CharT('%')) {
            out.put(CharT('%'));
            ++f;
            continue;
        }
        FormatFlags flags;
        for (;; ++f) {
            if (*f == CharT('0')) {
                flags.zero = true;
            } else if (*f == CharT('+')) {
                flags.plus = true;
            } else if (*f == CharT('-')) {
                flags.left = true;
            } else {
                break;
            }
        }
        while (*f >= CharT('0') && *f <= CharT('9')) {
            flags.width = flags.width * 10u + static_cast<uint32>(*f - CharT('0'));
            ++f;
        }
        if (*f == 0) {
            break; // the format ended inside a conversion
        }
        CharT digitBuf[10];
        switch (*f) {
        case CharT('d'): {
            const int32 v = static_cast<int32>(va_arg(args, int));
            const uint32 magnitude = v < 0 ? 0u - static_cast<uint32>(v) : static_cast<uint32>(v);
            const CharT sign = v < 0 ? CharT('-') : (flags.plus && v > 0 ? CharT('+') : CharT(0));
            const CharT* d = toDigits(digitBuf, magnitude, 10, numCharTable);
            emitNumber(out, flags, sign, d, static_cast<uint32>(digitBuf + 10 - d));
            break;
        }
        case CharT('u'):
        case CharT('x'):
        case CharT('X'): {
            const uint32 v = va_arg(args, unsigned int);
            const uint32 base = *f == CharT('u') ? 10u : 16u;
            const CharT* table = *f == CharT('X') ? numCharTable + 16 : numCharTable;
            const CharT* d = toDigits(digitBuf, v, base, table);
            emitNumber(out, flags, CharT(0), d, static_cast<uint32>(digitBuf + 10 - d));
            break;
        }
        case CharT('c'): {
            const int v = va_arg(args, int);
            out.put(sizeof(CharT) == 1 ? static_cast<CharT>(v & 0xFF) : static_cast<CharT>(v));
            break;
        }
        case CharT('s'): {
            const CharT* s = va_arg(args, const CharT*);
            static constexpr CharT kEmpty[1] = {};
            if (s == nullptr) {
                s = kEmpty;
            }
            // The string is never cut to the width; only its length up to the width matters for padding.
            const uint32 len = flags.width != 0 ? textLength(s, flags.width) : 0u;
            const uint32 pad = flags.width > len ? flags.width - len : 0u;
            if (!flags.left) {
                out.fill(CharT(' '), pad);
            }
            for (; *s != 0 && !out.full(); ++s) {
                out.put(*s);
            }
            if (flags.left) {
                out.fill(CharT(' '), pad);
            }
            break;
        }
        default:
            // Unknown conversion: its flags and width are dropped and this character is read again as text.
            continue;
        }
        ++f;
    }
    const uint32 n = out.finish();
    if (written != nullptr) {
        *written = n;
    }
    return HLIB_OK;
}

} // namespace detail
} // namespace HLIB

#endif // HLIB_FORMATENGINE_H
