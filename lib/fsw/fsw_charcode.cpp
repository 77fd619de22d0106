/*
 * Converts text between UTF-8 and UTF-16, stopping at the given length or at the first zero unit,
 * whichever comes first. Both directions decode one code point at a time and hand its units to a
 * shared bounded writer, which also works out the return value: the size including the terminator,
 * or 0 on failure.
 */
#include "fsw_charcode.h"

#include "hlib_charCodec.h"

namespace {

// Appends whole code units to a bounded, always terminated destination; counts what does not fit.
template <typename Unit>
class Output {
public:
    // A null destination gets capacity 0, which turns the conversion into a size query: nothing is
    // stored, but units are still counted.
    Output(Unit* dst, size_t capacity) : m_dst(dst), m_capacity(dst == nullptr ? 0 : capacity) {
        if (m_capacity != 0) {
            m_dst[0] = 0;
        }
    }
    void put(Unit const* units, size_t n) {
        // The extra 1 reserves room for the terminator. A group is stored whole or not at all, so
        // a surrogate pair or UTF-8 sequence is never split.
        if (m_fits && m_capacity != 0 && m_count + n + 1 <= m_capacity) {
            for (size_t i = 0; i < n; ++i) {
                m_dst[m_count + i] = units[i];
            }
            m_dst[m_count + n] = 0;
        } else {
            // Stays false, so a shorter group cannot slip in after one that was left out; the
            // stored text remains a prefix of the full result.
            m_fits = false;
        }
        m_count += n;
    }
    // With capacity 4, three units give 4 and four units give 0; with capacity 0, four units give
    // 5.
    size_t result() const {
        size_t needed = m_count + 1;
        return m_capacity != 0 && needed > m_capacity ? 0 : needed;
    }

private:
    Unit* m_dst;
    size_t m_capacity;
    size_t m_count = 0;
    bool m_fits = true;
};

// For a UTF-8 lead byte this is the sequence length: 0xE2 gives 3. ASCII gives 0 and a
// continuation byte 1.
unsigned leadingOnes(unsigned char b) {
    unsigned n = 0;
    while (n < 8 && (b & (0x80u >> n)) != 0) {
        ++n;
    }
    return n;
}

}  // namespace

extern "C" {

size_t Charcode_Utf8toUtf16(unsigned char const* source, size_t sourceBytes, unsigned short* destination,
                            size_t destinationUnits) {
    if (source == nullptr || (destination == nullptr && destinationUnits != 0)) {
        return 0;
    }
    size_t end = 0;
    while (end < sourceBytes && source[end] != 0) {
        ++end;
    }
    Output<unsigned short> out(destination, destinationUnits);
    size_t i = 0;
    while (i < end) {
        unsigned char b = source[i];
        unsigned n = leadingOnes(b);
        if (n == 0) {
            unsigned short u = b;
            out.put(&u, 1);
            ++i;
            continue;
        }
        if (n == 1 || n > 6) {
            ++i;  // a stray continuation byte, or 0xFE / 0xFF
            continue;
        }
        if (end - i < n) {
            break;  // a sequence cut off by the end of the text is dropped
        }
        // The mask keeps the payload bits of the lead byte, and each following byte adds six more:
        // F0 9F 98 80 becomes 0x1F600.
        uint32 cp = b & (0x7Fu >> n);
        for (unsigned k = 1; k < n; ++k) {
            cp = (cp << 6) | (source[i + k] & 0x3Fu);
        }
        i += n;
        if (cp < 0x10000u) {
            unsigned short u = (unsigned short)cp;
            out.put(&u, 1);
        } else if (cp <= 0x10FFFFu) {
            // For 0x1F600, v is 0xF600, whose upper bits give 0xD83D and whose low ten bits give
            // 0xDE00.
            uint32 v = cp - 0x10000u;
            unsigned short pair[2] = {(unsigned short)(0xD800u + (v >> 10)), (unsigned short)(0xDC00u + (v & 0x3FFu))};
            out.put(pair, 2);
        }
        // Code points beyond UTF-16's range are dropped.
    }
    return out.result();
}

size_t Charcode_Utf16toUtf8(unsigned short const* source, size_t sourceUnits, unsigned char* destination,
                            size_t destinationBytes) {
    if (source == nullptr || (destination == nullptr && destinationBytes != 0)) {
        return 0;
    }
    size_t end = 0;
    while (end < sourceUnits && source[end] != 0) {
        ++end;
    }
    Output<unsigned char> out(destination, destinationBytes);
    for (size_t i = 0; i < end; ++i) {
        uint32 cp = source[i];
        if (HLIB::charcodec::isLowSurrogateUnit(cp)) {
            continue;  // a lone low surrogate
        }
        if (HLIB::charcodec::isHighSurrogateUnit(cp)) {
            // A high surrogate without its partner fails the whole conversion, while a lone low
            // one is only skipped.
            if (i + 1 >= end || !HLIB::charcodec::isLowSurrogateUnit(source[i + 1])) {
                return 0;
            }
            cp = HLIB::charcodec::combineSurrogates(cp, source[i + 1]);
            // Steps over the low surrogate just consumed; the loop would otherwise visit it again.
            ++i;
        }
        unsigned char bytes[4];
        unsigned int n = 0;
        (void)HLIB::charcodec::toUTF8(cp, bytes, sizeof bytes, &n);  // at most U+10FFFF: 4 bytes fit
        out.put(bytes, n);
    }
    return out.result();
}

}  // extern "C"
