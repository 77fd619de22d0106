#include "hosc_OscPacketDecoder.h"

#include "hosc_OscErrorId.h"

#include <cmath>
#include <cstring>
#include <limits>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace HOSC {

namespace {

constexpr uint32 kBundleHeadSize = 16;  // "#bundle\0" and the time tag
constexpr char kBundleTag[8] = {'#', 'b', 'u', 'n', 'd', 'l', 'e', '\0'};

uint32 readBE32(const uint8* p) {
    uint32 v;
    std::memcpy(&v, p, sizeof v);
    return __builtin_bswap32(v);
}

uint64 readBE64(const uint8* p) {
    uint64 v;
    std::memcpy(&v, p, sizeof v);
    return __builtin_bswap64(v);
}

uint32 readLE32(const uint8* p) {
    uint32 v;
    std::memcpy(&v, p, sizeof v);
#if __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
    v = __builtin_bswap32(v);
#endif
    return v;
}

// The zero bytes of a group of four (little-endian) flagged by their top bit; the lowest flag is
// exact, flags above it may be spurious.
uint32 zeroBytes(uint32 w) { return (w - 0x01010101u) & ~w & 0x80808080u; }

// Bytes an OSC string at p takes with its terminator and padding; 0 when it is not terminated
// inside [p, end) or its padding is not all zero (oscpack looks for the end of a string only at
// the last byte of each group of four, so it would read such a string as longer). Strings start
// on a 4-byte boundary of the packet, whose size is a multiple of 4: the groups of four after p
// lie inside it.
size_t stringExtent(const uint8* p, const uint8* end, size_t& length) {
    const size_t left = static_cast<size_t>(end - p);
    size_t i = 0;
    size_t nul = left;
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128();
    for (; i + 16 <= left; i += 16) {
        const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
        if (const uint32 bits = static_cast<uint32>(_mm_movemask_epi8(_mm_cmpeq_epi8(chunk, zero)))) {
            nul = i + static_cast<size_t>(__builtin_ctz(bits));
            break;
        }
    }
#endif
    if (nul == left) {
        // The rest a group at a time: the lowest byte flagged is the first zero.
        for (; i + 4 <= left; i += 4) {
            const uint32 w = readLE32(p + i);
            if (const uint32 z = zeroBytes(w)) {
                nul = i + static_cast<size_t>(__builtin_ctz(z) >> 3);
                break;
            }
        }
        if (nul == left) return 0;
    }
    // The terminator's group must be zero from the terminator on.
    const size_t group = nul & ~size_t(3);
    if (group + 4 > left || (readLE32(p + group) >> (8 * (nul & 3u))) != 0) return 0;
    length = nul;
    return group + 4;
}

size_t stringExtent(const uint8* p, const uint8* end) {
    size_t length = 0;
    return stringExtent(p, end, length);
}

// A double beyond the float range becomes the infinity of its sign (a plain narrowing cast of
// such a value is undefined); NaN stays NaN.
float narrowToFloat(double d) {
    if (std::isnan(d)) return std::numeric_limits<float>::quiet_NaN();
    if (d > static_cast<double>(std::numeric_limits<float>::max())) return std::numeric_limits<float>::infinity();
    if (d < -static_cast<double>(std::numeric_limits<float>::max())) return -std::numeric_limits<float>::infinity();
    return static_cast<float>(d);
}

// One pass over a packet. Without output it only checks; with output it trusts a checked
// packet and hands the messages over.
class Walker {
public:
    Walker(OscMessageData* scratch, IOscMessageHandler* handler) : m_scratch(scratch), m_handler(handler) {}

    bool packet(const uint8* p, uint32 size, uint32 depth) {
        if (size == 0 || (size & 3u) != 0) return false;
        return p[0] == '#' ? bundle(p, size, depth) : message(p, size);
    }

private:
    bool bundle(const uint8* p, uint32 size, uint32 depth) {
        if (depth >= OscPacketDecoder::kMaxBundleDepth) return false;
        if (size < kBundleHeadSize || std::memcmp(p, kBundleTag, sizeof kBundleTag) != 0) return false;
        uint32 pos = kBundleHeadSize;
        while (pos < size) {
            const uint32 left = size - pos;
            if (left < 4) return false;
            const uint32 elementSize = readBE32(p + pos);
            pos += 4;
            if (elementSize == 0 || (elementSize & 3u) != 0 || elementSize > left - 4) return false;
            if (!packet(p + pos, elementSize, depth + 1)) return false;
            pos += elementSize;
        }
        return true;
    }

    bool message(const uint8* p, uint32 size) {
        const uint8* const end = p + size;
        size_t addressLength = 0;
        const size_t addressExtent = stringExtent(p, end, addressLength);
        if (addressExtent == 0) return false;
        const uint8* tags = p + addressExtent;
        if (m_scratch != nullptr) {
            m_scratch->args.clear();
            m_scratch->leftOut = 0;
        }
        // A message may carry no type tags at all: then it has no arguments.
        if (tags != end) {
            if (*tags != ',') return false;
            // Most requests carry at most two arguments: their tags end in the first group.
            size_t tagsExtent = 0;
            const uint32 first = readLE32(tags);
            if (const uint32 z = zeroBytes(first)) {
                if ((first >> (static_cast<uint32>(__builtin_ctz(z)) & ~7u)) != 0) return false;
                tagsExtent = 4;
            } else {
                tagsExtent = stringExtent(tags, end);
                if (tagsExtent == 0) return false;
            }
            const uint8* arg = tags + tagsExtent;
            for (const uint8* tag = tags + 1; *tag != '\0'; ++tag) {
                if (*tag == 'i' && end - arg >= 4) {
                    // The common case, without the general dispatch.
                    if (m_scratch != nullptr) {
                        m_scratch->args.emplace_back(static_cast<int>(static_cast<int32>(readBE32(arg))));
                    }
                    arg += 4;
                    continue;
                }
                if (!argument(static_cast<char>(*tag), arg, end)) return false;
            }
        }
        if (m_handler != nullptr && addressLength != 0) {
            m_handler->onOscReceived(std::string_view(reinterpret_cast<const char*>(p), addressLength), *m_scratch);
        }
        return true;
    }

    // Checks one argument's extent, converts it when decoding and moves past it.
    bool argument(char tag, const uint8*& arg, const uint8* end) {
        const uint64 left = static_cast<uint64>(end - arg);
        uint64 extent = 0;
        switch (tag) {
            case 'i': case 'f': case 'c': case 'r': case 'm':
                extent = 4;
                break;
            case 'h': case 't': case 'd':
                extent = 8;
                break;
            case 's': case 'S':
                extent = arg < end ? stringExtent(arg, end, m_textLength) : 0;
                if (extent == 0) return false;
                break;
            case 'b':
                if (left < 4) return false;
                extent = 4u + ((static_cast<uint64>(readBE32(arg)) + 3u) & ~uint64(3));
                break;
            case 'T': case 'F': case 'N': case 'I': case '[': case ']':
                break;
            default:
                return false;
        }
        if (extent > left) return false;
        if (m_scratch != nullptr) convert(tag, arg);
        arg += extent;
        return true;
    }

    void convert(char tag, const uint8* arg) {
        std::vector<HVariant>& args = m_scratch->args;
        switch (tag) {
            case 'i':
                args.emplace_back(static_cast<int>(static_cast<int32>(readBE32(arg))));
                break;
            case 'f': {
                const uint32 bits = readBE32(arg);
                float f;
                std::memcpy(&f, &bits, sizeof f);
                args.emplace_back(f);
                break;
            }
            case 'd': {
                const uint64 bits = readBE64(arg);
                double d;
                std::memcpy(&d, &bits, sizeof d);
                args.emplace_back(narrowToFloat(d));
                break;
            }
            case 's': {
                const char* s = reinterpret_cast<const char*>(arg);
                args.emplace_back(s, static_cast<unsigned int>(m_textLength));
                break;
            }
            case 'b': {
                const uint32 n = readBE32(arg);
                if (n > 0) {
                    args.emplace_back(arg + 4, static_cast<unsigned int>(n));
                } else {
                    ++m_scratch->leftOut;
                }
                break;
            }
            case '[': case ']':
                break;
            default:
                ++m_scratch->leftOut;
                break;
        }
    }

    OscMessageData* m_scratch;
    IOscMessageHandler* m_handler;
    size_t m_textLength = 0;  // of the last text argument checked
};

}  // namespace

bool OscPacketDecoder::checkPacket(const uint8* data, uint32 length) {
    if (data == nullptr) return false;
    return Walker(nullptr, nullptr).packet(data, length, 0);
}

uint32 OscPacketDecoder::decodePacket(const uint8* data, uint32 length, OscMessageData& scratch,
                                      IOscMessageHandler& handler) {
    if (data == nullptr) return OSC_E_WRONG_FORMAT;
    // A lone message is checked whole before the handler sees it, so one pass does; a bundle is
    // checked first, since an element after a handed-over one may be malformed.
    if (length != 0 && data[0] != '#') {
        return Walker(&scratch, &handler).packet(data, length, 0) ? HLIB_OK : OSC_E_WRONG_FORMAT;
    }
    if (!checkPacket(data, length)) return OSC_E_WRONG_FORMAT;
    (void)Walker(&scratch, &handler).packet(data, length, 0);
    return HLIB_OK;
}

}  // namespace HOSC
