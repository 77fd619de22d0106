#include "hosc_OscWireFormat.h"

#include <charconv>
#include <system_error>
#include <cstring>
#include <string_view>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace HOSC {

namespace {

constexpr std::string_view kPrefix = "/hosc:";

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Digits, optionally after one leading '-'.
bool isNumericToken(std::string_view t) {
    size_t i = (!t.empty() && t[0] == '-') ? 1 : 0;
    if (i == t.size()) return false;
    for (; i < t.size(); ++i) {
        if (!isDigit(t[i])) return false;
    }
    return true;
}

// The same, with its value; a value above 2^31 is kept at the first such step, since more
// digits can only make it larger.
bool coordinateToken(std::string_view t, int64& value) {
    const bool negative = !t.empty() && t[0] == '-';
    size_t i = negative ? 1 : 0;
    if (i == t.size()) return false;
    int64 v = 0;
    for (; i < t.size(); ++i) {
        const uint32 d = static_cast<uint32>(static_cast<unsigned char>(t[i])) - '0';
        if (d > 9) return false;
        v = v <= 0x7FFFFFFF ? v * 10 + d : v;
    }
    value = negative ? -v : v;
    return true;
}

// A 1-origin coordinate that has a 0-origin one.
bool fromOrigin1(int64 value) { return value > 0 && value <= 0x7FFFFFFF; }

// A whole decimal token (one optional sign) that fits a signed 32-bit integer.
bool readDecimal(std::string_view t, int32& value) {
    const size_t digits = (!t.empty() && (t[0] == '-' || t[0] == '+')) ? 1 : 0;
    if (digits == t.size()) return false;
    for (size_t i = digits; i < t.size(); ++i) {
        if (!isDigit(t[i])) return false;
    }
    // Up to nine digits cannot overflow.
    if (t.size() - digits <= 9) {
        int32 v = 0;
        for (size_t i = digits; i < t.size(); ++i) v = v * 10 + (t[i] - '0');
        value = t[0] == '-' ? -v : v;
        return true;
    }
    // from_chars takes a '-' but no '+'.
    const char* first = t.data() + (t[0] == '+' ? 1 : 0);
    const char* const last = t.data() + t.size();
    const auto r = std::from_chars(first, last, value, 10);
    return r.ec == std::errc() && r.ptr == last;
}

// Calls visit(i) for every '/' in s[0, n), in order.
template <typename Visit>
void forEachSlash(const char* s, size_t n, Visit&& visit) {
    size_t i = 0;
#if defined(__SSE2__)
    const __m128i slash = _mm_set1_epi8('/');
    for (; i + 16 <= n; i += 16) {
        const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i));
        uint32 bits = static_cast<uint32>(_mm_movemask_epi8(_mm_cmpeq_epi8(chunk, slash)));
        while (bits != 0) {
            visit(i + static_cast<size_t>(__builtin_ctz(bits)));
            bits &= bits - 1;
        }
    }
#endif
    for (; i < n; ++i) {
        if (s[i] == '/') visit(i);
    }
}

// What a request address needs of its elements after the prefix: kind, command, then the
// parameter tokens (empty elements left out). Only the last two tokens can be coordinates, so
// those two, the first token and the count are all the address needs when no element is empty.
struct Elements {
    size_t kindEnd = 0;
    size_t commandBegin = 0;
    size_t commandEnd = 0;
    bool emptyCommand = false;  // an empty command element followed by more
    bool emptyParam = false;    // an empty parameter element other than a closing one
    size_t tokenCount = 0;      // exact where emptyParam is set, else possibly capped at 3
    size_t firstToken = 0;
    size_t prevBegin = 0, prevEnd = 0, lastBegin = 0, lastEnd = 0;
};

// Every element in one pass. Kept out of line: the short form is the common one.
[[gnu::noinline]] void splitAny(const char* s, size_t n, Elements& el) {
    size_t element = 0;
    size_t begin = 0;
    // The last two tokens as offsets (kept apart: a pair of views shifted through memory stalls
    // on every token).
    size_t prevBegin = 0, prevEnd = 0, lastBegin = 0, lastEnd = 0;
    size_t tokenCount = 0;
    auto onElement = [&](size_t e, bool last) {
        if (element == 0) {
            el.kindEnd = e;
        } else if (element == 1) {
            el.commandBegin = begin;
            el.commandEnd = e;
            // The prefix ends in ':', so "//" can only begin at an empty command or inside the
            // parameter part.
            el.emptyCommand = e == begin && !last;
        } else if (e == begin) {
            // A trailing '/' closes the address; any other empty element is an error.
            if (!last) el.emptyParam = true;
        } else {
            if (tokenCount == 0) el.firstToken = begin;
            prevBegin = lastBegin;
            prevEnd = lastEnd;
            lastBegin = begin;
            lastEnd = e;
            ++tokenCount;
        }
        ++element;
        begin = e + 1;
    };
    forEachSlash(s, n, [&](size_t i) { onElement(i, false); });
    onElement(n, true);
    el.tokenCount = tokenCount;
    el.prevBegin = prevBegin;
    el.prevEnd = prevEnd;
    el.lastBegin = lastBegin;
    el.lastEnd = lastEnd;
}

size_t lowest(uint64 bits) { return static_cast<size_t>(__builtin_ctzll(bits)); }
size_t highest(uint64 bits) { return static_cast<size_t>(63 - __builtin_clzll(bits)); }

// Bit i set where s[i] is '/', for up to 64 bytes. Loads stay inside the text: the last 16 bytes
// are read again rather than past its end.
uint64 slashMask(const char* s, size_t n) {
    uint64 m = 0;
    size_t i = 0;
#if defined(__SSE2__)
    const __m128i slash = _mm_set1_epi8('/');
    auto bits16 = [&slash](const char* p) {
        const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        return static_cast<uint64>(static_cast<uint32>(_mm_movemask_epi8(_mm_cmpeq_epi8(chunk, slash))));
    };
    for (; i + 16 <= n; i += 16) m |= bits16(s + i) << i;
    if (i < n && n >= 16) {
        m |= bits16(s + n - 16) << (n - 16);
        i = n;
    }
#endif
    for (; i < n; ++i) m |= static_cast<uint64>(s[i] == '/') << i;
    return m;
}

// The same from a mask of the slashes, for up to 64 bytes without empty parameter elements;
// false when it does not apply.
bool splitShort(const char* s, size_t n, Elements& el) {
    if (n > 64) return false;
    uint64 m = slashMask(s, n);
    if (m == 0) {
        el.kindEnd = n;
        el.commandBegin = el.commandEnd = n;
        return true;
    }
    const size_t k = lowest(m);
    el.kindEnd = k;
    m &= m - 1;
    if (m == 0) {
        el.commandBegin = k + 1;
        el.commandEnd = n;
        return true;
    }
    const size_t c = lowest(m);
    el.commandBegin = k + 1;
    el.commandEnd = c;
    el.emptyCommand = c == k + 1;
    m &= m - 1;
    const size_t b = c + 1;
    if (b == n) return true;
    // An empty first parameter element, or two slashes in a row.
    if (((m >> b) & 1u) != 0 || (m & (m >> 1)) != 0) return false;
    size_t e = n;
    if (((m >> (n - 1)) & 1u) != 0) {
        e = n - 1;
        m &= ~(uint64(1) << (n - 1));
    }
    // Counted up to three: more never changes the outcome.
    el.tokenCount = m == 0 ? 1 : (m & (m - 1)) == 0 ? 2 : 3;
    el.firstToken = b;
    if (m == 0) {
        el.lastBegin = b;
        el.lastEnd = e;
        return true;
    }
    const size_t ls = highest(m);
    el.lastBegin = ls + 1;
    el.lastEnd = e;
    m &= ~(uint64(1) << ls);
    el.prevBegin = m == 0 ? b : highest(m) + 1;
    el.prevEnd = ls;
    return true;
}

void appendNumber(std::string& out, int64 value) {
    char buf[24];
    const auto r = std::to_chars(buf, buf + sizeof buf, value);
    out.append(buf, r.ptr);
}

// The decimal text of a value of 0 or more, written into buffer.
std::string_view shiftedText(char (&buffer)[12], int32 value) {
    const auto r = std::to_chars(buffer, buffer + sizeof buffer, value);
    return std::string_view(buffer, static_cast<size_t>(r.ptr - buffer));
}

// Appends value + delta of a convertible token; false (nothing appended) otherwise.
bool appendShifted(std::string& out, std::string_view t, int delta) {
    int32 v = 0;
    if (!readDecimal(t, v)) return false;
    if (delta < 0 ? v <= 0 : v < 0) return false;
    appendNumber(out, static_cast<int64>(v) + delta);
    return true;
}

}  // namespace

std::string convertOrign1to0(const std::string& t) {
    std::string out;
    (void)appendShifted(out, t, -1);
    return out;
}

std::string convertOrign0to1(const std::string& t) {
    std::string out;
    (void)appendShifted(out, t, +1);
    return out;
}

OscWireFormat::OscWireFormat(NetworkOrigin origin, bool optionalXY, bool echoAddressOnError)
    : m_origin(origin), m_optionalXY(optionalXY), m_echoAddressOnError(echoAddressOnError) {}

void OscWireFormat::setWireOptions(NetworkOrigin origin, bool optionalXY, bool echoAddressOnError) {
    m_origin = origin;
    m_optionalXY = optionalXY;
    m_echoAddressOnError = echoAddressOnError;
}

uint32 OscWireFormat::addressPatternToCommand(const std::string& pattern, OscCommandData* command,
                                              OscErrorId* error) const {
    if (command == nullptr || error == nullptr) return HLIB_E_FAIL;
    OscCommandView view;
    const uint32 r = parseAddressPattern(pattern, &view, error);
    view.copyTo(*command);
    return r;
}

uint32 OscWireFormat::parseAddressPattern(std::string_view whole, OscCommandView* command, OscErrorId* error) const {
    if (command == nullptr || error == nullptr) return HLIB_E_FAIL;
    *error = static_cast<OscErrorId>(HLIB_OK);
    if (whole.size() < kPrefix.size() || std::memcmp(whole.data(), kPrefix.data(), kPrefix.size()) != 0) {
        command->clear();
        *error = OSC_E_UNKNOWN_COMMAND;
        return HLIB_E_FAIL;
    }
    const char* const s = whole.data() + kPrefix.size();
    const size_t n = whole.size() - kPrefix.size();
    if (m_optionalXY && n <= 64) {
        const uint64 m = slashMask(s, n);
        // No "//": then no element but a closing one is empty.
        if ((m & (m >> 1)) == 0) return parseShortOptional(s, n, m, command, error);
    }
    return parseAny(s, n, command, error);
}

// The common request: optional coordinates, up to 64 bytes, no empty element; the slashes in m.
// Every field is set once, at the end.
uint32 OscWireFormat::parseShortOptional(const char* s, size_t n, uint64 m, OscCommandView* command,
                                         OscErrorId* error) const {
    std::string_view kind(s, n);
    std::string_view word;
    std::string_view address;
    std::string_view prev;
    std::string_view last;
    int64 prevValue = 0;
    int64 lastValue = 0;
    size_t held = 0;
    if (m != 0) {
        const size_t k = lowest(m);
        kind = std::string_view(s, k);
        m &= m - 1;
        word = std::string_view(s + k + 1, n - k - 1);
        if (m != 0) {
            const size_t c = lowest(m);
            word = std::string_view(s + k + 1, c - k - 1);
            m &= m - 1;
            const size_t b = c + 1;
            if (b != n) {
                // A closing '/' ends the address.
                const uint64 closing = (m >> (n - 1)) & 1u;
                const size_t e = n - static_cast<size_t>(closing);
                m &= ~(closing << (n - 1));
                // The tokens [b, e), split at the slashes left in m; only the last two can be
                // coordinates.
                const size_t lastBegin = m == 0 ? b : highest(m) + 1;
                last = std::string_view(s + lastBegin, e - lastBegin);
                address = std::string_view(s + b, e - b);
                if (coordinateToken(last, lastValue)) {
                    held = 1;
                    address = std::string_view(s + b, lastBegin > b ? lastBegin - 1 - b : 0);
                    if (m != 0) {
                        m &= ~(uint64(1) << (lastBegin - 1));
                        const size_t prevBegin = m == 0 ? b : highest(m) + 1;
                        prev = std::string_view(s + prevBegin, lastBegin - 1 - prevBegin);
                        if (coordinateToken(prev, prevValue)) {
                            held = 2;
                            address = std::string_view(s + b, prevBegin > b ? prevBegin - 1 - b : 0);
                        }
                    }
                }
            }
        }
    }
    command->kind = kind;
    command->command = word;
    command->address = address;
    command->xyAsReceived = false;
    const std::string_view x = held == 2 ? prev : held == 1 ? last : std::string_view();
    const std::string_view y = held == 2 ? last : std::string_view();
    if (held == 0 || m_origin != NETWORK_ORIGIN_1) {
        command->x = x;
        command->y = y;
        return HLIB_OK;
    }
    const int64 xValue = held == 2 ? prevValue : lastValue;
    if (!fromOrigin1(xValue) || (held == 2 && !fromOrigin1(lastValue))) {
        // The answer echoes both as the request carried them.
        command->x = x;
        command->y = y;
        command->xyAsReceived = true;
        *error = OSC_E_INVALID_ARGUMENT;
        return HLIB_E_FAIL;
    }
    command->x = shiftedText(command->xText, static_cast<int32>(xValue - 1));
    command->y = held == 2 ? shiftedText(command->yText, static_cast<int32>(lastValue - 1)) : std::string_view();
    return HLIB_OK;
}

uint32 OscWireFormat::setCoordinates(std::string_view x, std::string_view y, size_t held, OscCommandView* command,
                                     OscErrorId* error) const {
    if (m_origin == NETWORK_ORIGIN_1 && held > 0) {
        int32 xv = 0;
        int32 yv = 0;
        const bool converted = readDecimal(x, xv) && xv > 0 && (held < 2 || (readDecimal(y, yv) && yv > 0));
        if (converted) {
            command->x = shiftedText(command->xText, xv - 1);
            if (held > 1) command->y = shiftedText(command->yText, yv - 1);
        } else {
            // The answer echoes both as the request carried them.
            command->x = x;
            if (held > 1) command->y = y;
            command->xyAsReceived = true;
            *error = OSC_E_INVALID_ARGUMENT;
        }
    } else {
        if (held > 0) command->x = x;
        if (held > 1) command->y = y;
    }
    return *error != HLIB_OK ? HLIB_E_FAIL : HLIB_OK;
}

uint32 OscWireFormat::parseAny(const char* s, size_t n, OscCommandView* command, OscErrorId* error) const {
    command->clear();
    Elements el;
    if (!splitShort(s, n, el)) splitAny(s, n, el);
    command->kind = std::string_view(s, el.kindEnd);
    command->command = std::string_view(s + el.commandBegin, el.commandEnd - el.commandBegin);
    const bool emptyParam = el.emptyParam;
    const bool emptyElement = el.emptyCommand || emptyParam;
    const size_t tokenCount = el.tokenCount;
    const size_t firstToken = el.firstToken;
    const std::string_view recent[2] = {std::string_view(s + el.prevBegin, el.prevEnd - el.prevBegin),
                                        std::string_view(s + el.lastBegin, el.lastEnd - el.lastBegin)};

    // How many of the last tokens are coordinates.
    const size_t recentCount = tokenCount < 2 ? tokenCount : 2;
    const std::string_view* last = recent + (2 - recentCount);
    size_t held = 0;
    bool unknown = false;
    if (m_optionalXY) {
        while (held < recentCount && isNumericToken(last[recentCount - 1 - held])) ++held;
    } else {
        for (size_t i = 0; i < recentCount; ++i) unknown = unknown || !isNumericToken(last[i]);
        held = unknown ? 0 : recentCount;
    }
    // The address: every token before the coordinates (or, on an error, before the last two).
    const size_t kept = tokenCount - (unknown ? recentCount : held);
    if (kept > 0) {
        if (!emptyParam) {
            // Tokens joined by single '/': one span of the pattern.
            const char* const from = s + firstToken;
            const char* to = nullptr;
            const size_t dropped = tokenCount - kept;
            if (dropped == 0) {
                to = last[recentCount - 1].data() + last[recentCount - 1].size();
            } else {
                to = last[recentCount - dropped].data() - 1;
            }
            command->address = std::string_view(from, static_cast<size_t>(to - from));
        } else {
            std::string& address = command->joined;
            address.clear();
            size_t taken = 0;
            for (const char* t = s + firstToken; taken < kept;) {
                const char* e = t;
                while (e != s + n && *e != '/') ++e;
                if (e != t) {
                    if (!address.empty()) address.push_back('/');
                    address.append(t, e);
                    ++taken;
                }
                t = e + 1;
            }
            command->address = address;
        }
    }
    if (unknown) {
        *error = OSC_E_UNKNOWN_ADDRESS;
        return HLIB_E_FAIL;
    }
    const std::string_view* xy = last + (recentCount - held);
    (void)setCoordinates(held > 0 ? xy[0] : std::string_view(), held > 1 ? xy[1] : std::string_view(), held, command,
                         error);
    if (emptyElement) *error = OSC_E_UNKNOWN_ADDRESS;
    return *error != HLIB_OK ? HLIB_E_FAIL : HLIB_OK;
}

std::string_view OscWireFormat::wireCoordinate(const std::string& xy, bool asReceived, char (&buffer)[16]) const {
    if (m_origin != NETWORK_ORIGIN_1 || asReceived) return xy;
    // Most coordinates are one digit.
    if (xy.size() == 1 && xy[0] >= '0' && xy[0] <= '8') {
        buffer[0] = static_cast<char>(xy[0] + 1);
        return std::string_view(buffer, 1);
    }
    // A text that does not convert leaves the element empty.
    int32 v = 0;
    if (!readDecimal(xy, v) || v < 0) return {};
    const auto r = std::to_chars(buffer, buffer + sizeof buffer, static_cast<int64>(v) + 1);
    return std::string_view(buffer, static_cast<size_t>(r.ptr - buffer));
}

uint32 OscWireFormat::commandToMessage(const OscCommandData& head, const std::vector<HVariant>& args,
                                       OscMessageData* message) const {
    if (message == nullptr) return HLIB_E_FAIL;
    writeAddress(head, message->address);
    message->args = args;
    return HLIB_OK;
}

void OscWireFormat::writeAddress(const OscCommandData& head, std::string& out) const {
    // The pieces are measured first and the address written in one go.
    const bool echo = std::string_view(head.kind) != "error" || m_echoAddressOnError;
    const bool withAddress = echo && !head.address.empty();
    const bool withX = echo && !head.x.empty();
    const bool withY = withX && !head.y.empty();
    char xBuffer[16];
    char yBuffer[16];
    const std::string_view x = withX ? wireCoordinate(head.x, head.xyAsReceived, xBuffer) : std::string_view();
    const std::string_view y = withY ? wireCoordinate(head.y, head.xyAsReceived, yBuffer) : std::string_view();
    size_t size = kPrefix.size() + head.kind.size();
    if (!head.command.empty()) size += 1 + head.command.size();
    if (withAddress) size += 1 + head.address.size();
    if (withX) size += 1 + x.size();
    if (withY) size += 1 + y.size();

    out.resize(size);
    char* p = out.data();
    auto put = [&p](std::string_view piece) {
        if (!piece.empty()) std::memcpy(p, piece.data(), piece.size());
        p += piece.size();
    };
    auto putElement = [&p, &put](std::string_view piece) {
        *p++ = '/';
        put(piece);
    };
    put(kPrefix);
    put(head.kind);
    if (!head.command.empty()) putElement(head.command);
    if (withAddress) putElement(head.address);
    if (withX) putElement(x);
    if (withY) putElement(y);
}

uint32 OscWireFormat::receivedMessageToData(const osc::ReceivedMessage& message, OscMessageData* data) const {
    if (data == nullptr) return HLIB_E_FAIL;
    try {
        const char* address = message.AddressPattern();
        if (address == nullptr || *address == '\0') return HLIB_E_FAIL;
        data->address.assign(address);
        data->args.clear();
        for (auto it = message.ArgumentsBegin(); it != message.ArgumentsEnd(); ++it) {
            switch (it->TypeTag()) {
                case osc::INT32_TYPE_TAG:
                    data->args.emplace_back(static_cast<int>(it->AsInt32()));
                    break;
                case osc::FLOAT_TYPE_TAG:
                    data->args.emplace_back(it->AsFloat());
                    break;
                case osc::DOUBLE_TYPE_TAG:
                    data->args.emplace_back(static_cast<float>(it->AsDouble()));
                    break;
                case osc::STRING_TYPE_TAG: {
                    const char* s = it->AsString();
                    data->args.emplace_back(s, static_cast<unsigned int>(std::strlen(s)));
                    break;
                }
                case osc::BLOB_TYPE_TAG: {
                    const void* bytes = nullptr;
                    osc::osc_bundle_element_size_t n = 0;
                    it->AsBlob(bytes, n);
                    if (n > 0) {
                        data->args.emplace_back(static_cast<const unsigned char*>(bytes), static_cast<unsigned int>(n));
                    }
                    break;
                }
                default:
                    break;
            }
        }
    } catch (const osc::Exception&) {
        return OSC_E_WRONG_FORMAT;
    }
    return HLIB_OK;
}

uint32 OscWireFormat::addMessageToPacket(const OscMessageData& message, osc::OutboundPacketStream& stream) {
    try {
        stream << osc::BeginMessage(message.address.c_str());
        for (const HVariant& v : message.args) {
            switch (v.getType()) {
                case HVariant::SINT:
                    stream << static_cast<osc::int32>(v.toInt32());
                    break;
                case HVariant::UINT:
                    stream << static_cast<osc::int64>(v.toUInt32());
                    break;
                case HVariant::STR: {
                    const char* s = v.toString();
                    stream << (s != nullptr ? s : "");
                    break;
                }
                case HVariant::FLT:
                    stream << v.toFloat();
                    break;
                case HVariant::BIN:
                    stream << osc::Blob(v.toBinary(), static_cast<osc::osc_bundle_element_size_t>(v.getBinaryLength()));
                    break;
                default:
                    break;
            }
        }
        stream << osc::EndMessage;
    } catch (const osc::Exception&) {
        return HLIB_E_FAIL;
    }
    return HLIB_OK;
}

uint32 OscWireFormat::writeMessage(const OscMessageData& message, uint8* out, uint32 capacity) {
    if (out == nullptr) return 0;
    // Each piece is checked against the room left before it is written; texts end at their
    // first zero byte, as the stream writes them.
    uint8* p = out;
    uint8* const end = out + capacity;
    auto fits = [&p, end](size_t n) { return n <= static_cast<size_t>(end - p); };
    auto putText = [&p, &fits](const char* text, size_t n) {
        const size_t padded = (n + 4u) & ~size_t(3);
        if (!fits(padded)) return false;
        std::memcpy(p, text, n);
        std::memset(p + n, 0, padded - n);
        p += padded;
        return true;
    };
    auto putBE32 = [&p](uint32 v) {
        v = __builtin_bswap32(v);
        std::memcpy(p, &v, sizeof v);
        p += sizeof v;
    };
    if (!putText(message.address.c_str(), std::strlen(message.address.c_str()))) return 0;
    // The type tags, then the arguments after them.
    size_t tagCount = 0;
    for (const HVariant& v : message.args) tagCount += v.getType() <= HVariant::BIN ? 1 : 0;
    const size_t tagBytes = (tagCount + 5u) & ~size_t(3);
    if (!fits(tagBytes)) return 0;
    uint8* tag = p;
    std::memset(tag, 0, tagBytes);
    *tag++ = ',';
    p += tagBytes;
    for (const HVariant& v : message.args) {
        switch (v.getType()) {
            case HVariant::SINT:
                if (!fits(4)) return 0;
                *tag++ = 'i';
                putBE32(static_cast<uint32>(v.toInt32()));
                break;
            case HVariant::UINT:
                if (!fits(8)) return 0;
                *tag++ = 'h';
                putBE32(0);
                putBE32(v.toUInt32());
                break;
            case HVariant::STR: {
                *tag++ = 's';
                const char* text = v.toString();
                if (text == nullptr) text = "";
                if (!putText(text, std::strlen(text))) return 0;
                break;
            }
            case HVariant::FLT: {
                if (!fits(4)) return 0;
                *tag++ = 'f';
                const float f = v.toFloat();
                uint32 bits;
                std::memcpy(&bits, &f, sizeof bits);
                putBE32(bits);
                break;
            }
            case HVariant::BIN: {
                *tag++ = 'b';
                const uint32 n = v.getBinaryLength();
                const size_t padded = (static_cast<size_t>(n) + 3u) & ~size_t(3);
                if (!fits(4 + padded)) return 0;
                putBE32(n);
                if (n != 0) std::memcpy(p, v.toBinary(), n);
                std::memset(p + n, 0, padded - n);
                p += padded;
                break;
            }
            default:
                break;
        }
    }
    return static_cast<uint32>(p - out);
}

}  // namespace HOSC
