#include "hosc_OscWireFormat.h"

#include "hlib_strntol.h"

#include <charconv>
#include <cstring>
#include <string_view>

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

// A whole decimal token (one optional sign) that fits a signed 32-bit integer.
bool readDecimal(std::string_view t, int32& value) {
    const size_t digits = (!t.empty() && (t[0] == '-' || t[0] == '+')) ? 1 : 0;
    if (digits == t.size()) return false;
    for (size_t i = digits; i < t.size(); ++i) {
        if (!isDigit(t[i])) return false;
    }
    const char* end = nullptr;
    const uint32 rc = hlib_strntol(&value, t.data(), &end, 10, static_cast<uint32>(t.size()));
    return rc == HLIB_OK && end == t.data() + t.size();
}

void appendNumber(std::string& out, int64 value) {
    char buf[24];
    const auto r = std::to_chars(buf, buf + sizeof buf, value);
    out.append(buf, r.ptr);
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
    *error = static_cast<OscErrorId>(HLIB_OK);
    command->clear();
    const std::string_view whole(pattern);
    if (whole.size() < kPrefix.size() || whole.compare(0, kPrefix.size(), kPrefix) != 0) {
        *error = OSC_E_UNKNOWN_COMMAND;
        return HLIB_E_FAIL;
    }

    const char* p = whole.data() + kPrefix.size();
    const char* const end = whole.data() + whole.size();
    const char* q = p;
    while (q != end && *q != '/') ++q;
    command->kind.assign(p, q);
    const char* params = end;
    // The prefix ends in ':', so "//" can only begin at an empty command or inside the
    // parameter part.
    bool emptyElement = false;
    if (q != end) {
        p = ++q;
        while (q != end && *q != '/') ++q;
        command->command.assign(p, q);
        if (q != end) {
            params = q + 1;
            emptyElement = p == q;
        }
    }

    // One pass over the tokens, empty ones left out. Only the last two can be coordinates, so
    // the two most recent are held and a token is placed once two more have followed it.
    std::string& address = command->address;
    auto appendToken = [&address](std::string_view t) {
        if (!address.empty()) address.push_back('/');
        address.append(t);
    };
    std::string_view recent[2];
    size_t recentCount = 0;
    for (const char* t = params; t < end;) {
        const char* e = t;
        while (e != end && *e != '/') ++e;
        if (e == t) {
            emptyElement = emptyElement || e != end;
        } else {
            if (recentCount == 2) {
                appendToken(recent[0]);
                recent[0] = recent[1];
                recentCount = 1;
            }
            recent[recentCount++] = std::string_view(t, static_cast<size_t>(e - t));
        }
        t = e + 1;
    }
    std::string_view held[2];
    size_t heldCount = 0;
    for (size_t i = 0; i < recentCount; ++i) {
        const std::string_view token = recent[i];
        if (isNumericToken(token)) {
            held[heldCount++] = token;
        } else if (!m_optionalXY) {
            *error = OSC_E_UNKNOWN_ADDRESS;
            return HLIB_E_FAIL;
        } else {
            // What was held back was no coordinate.
            for (size_t h = 0; h < heldCount; ++h) appendToken(held[h]);
            heldCount = 0;
            appendToken(token);
        }
    }
    if (heldCount > 0) command->x.assign(held[0]);
    if (heldCount > 1) command->y.assign(held[1]);

    if (m_origin == NETWORK_ORIGIN_1 && heldCount > 0) {
        int32 x = 0;
        int32 y = 0;
        const bool converted = readDecimal(held[0], x) && x > 0 && (heldCount < 2 || (readDecimal(held[1], y) && y > 0));
        if (converted) {
            command->x.clear();
            appendNumber(command->x, static_cast<int64>(x) - 1);
            if (heldCount > 1) {
                command->y.clear();
                appendNumber(command->y, static_cast<int64>(y) - 1);
            }
        } else {
            // The answer echoes both as the request carried them.
            command->xyAsReceived = true;
            *error = OSC_E_INVALID_ARGUMENT;
        }
    }
    if (emptyElement) *error = OSC_E_UNKNOWN_ADDRESS;
    return *error != HLIB_OK ? HLIB_E_FAIL : HLIB_OK;
}

void OscWireFormat::appendWireCoordinate(std::string& out, const std::string& xy, bool asReceived) const {
    out.push_back('/');
    if (m_origin != NETWORK_ORIGIN_1 || asReceived) {
        out.append(xy);
    } else {
        // A text that does not convert leaves the element empty.
        (void)appendShifted(out, xy, +1);
    }
}

uint32 OscWireFormat::commandToMessage(const OscCommandData& head, const std::vector<HVariant>& args,
                                       OscMessageData* message) const {
    if (message == nullptr) return HLIB_E_FAIL;
    std::string& out = message->address;
    out.assign(kPrefix);
    out.append(head.kind);
    if (!head.command.empty()) {
        out.push_back('/');
        out.append(head.command);
    }
    if (head.kind != "error" || m_echoAddressOnError) {
        if (!head.address.empty()) {
            out.push_back('/');
            out.append(head.address);
        }
        if (!head.x.empty()) {
            appendWireCoordinate(out, head.x, head.xyAsReceived);
            if (!head.y.empty()) appendWireCoordinate(out, head.y, head.xyAsReceived);
        }
    }
    message->args = args;
    return HLIB_OK;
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

}  // namespace HOSC
