/*
 * Builds and unpacks frames made of U, 2, S, a channel, a 16-bit length with the high byte first,
 * the payload and a checksum, and keeps a table of port settings. Frames are made in buildFrame
 * alone: setPortAll and portReset use it for commands on channel 0, txMessage for data, and all
 * three hand the result to txComPort. u2s_ComHandler uses the same builder to fill a caller's
 * buffer without sending, and exchangePacketToRaw goes the other way. The input and output hooks
 * defined here do nothing and return 0.
 */
#include "u2s_handler.h"

#include "IComPort.h"

#include <cstring>
#include <memory>
#include <new>

namespace {

const unsigned char kHeader[3] = {'U', '2', 'S'};
const uint32_t kHeaderSize = 6; // "U2S", channel, 16-bit length
const uint32_t kFrameExtra = 7; // header and checksum
const uint32_t kMaxLengthField = 0xFFFF;
const unsigned char kCmdSetAll = 3;
const unsigned char kCmdReset = 4;

bool isHeaderChar(unsigned char b) {
    return b == 'U' || b == '2' || b == 'S';
}

} // namespace

u2s_handler::u2s_handler() : m_records(), m_rxMessageFunc(nullptr) {}

u2s_handler::~u2s_handler() {}

unsigned int u2s_handler::txComPort(unsigned char*, unsigned short) {
    return 0;
}

unsigned int u2s_handler::rxComPort(unsigned char*, unsigned short*) {
    return 0;
}

unsigned int u2s_handler::outBufAvailChar(unsigned int*) {
    return 0;
}

unsigned int u2s_handler::getPacket(unsigned char*, unsigned short*) {
    return 0;
}

// Returns the byte that brings the sum of the data to 0 modulo 256, so a receiver can add up
// payload and checksum and compare with 0. For 01 02 03 the sum is 6 and the result 0xFA. With
// length 0 the data is not touched and the result is 0.
unsigned char u2s_handler::calcCheckSum(const unsigned char* data, unsigned long length) {
    unsigned char sum = 0;
    for (unsigned long i = 0; i < length; ++i) {
        sum = static_cast<unsigned char>(sum + data[i]);
    }
    return static_cast<unsigned char>(0u - sum);
}

// Follows memcmp: 0 means equal, and a zero length counts as equal.
unsigned int u2s_handler::stringComp(const unsigned char* a, const unsigned char* b, unsigned char length) {
    return (length == 0 || std::memcmp(a, b, length) == 0) ? 0 : 1;
}

// Runs through the whole table, so of several records with the same port the last one wins. The
// result points into the table and is null when no record matches.
u2s_control_setting_t* u2s_handler::getPortInfo(unsigned char port) {
    u2s_control_setting_t* found = nullptr;
    for (auto& r : m_records) {
        if (r.port == port) {
            found = &r;
        }
    }
    return found;
}

unsigned int u2s_handler::getPortAllInformation(unsigned char* out, unsigned short room,
                                                unsigned long* length) {
    if (room < sizeof(m_records)) {
        return COMPORT::kComPortFail;
    }
    std::memcpy(out, m_records, sizeof(m_records));
    *length = sizeof(m_records);
    return 0;
}

unsigned int u2s_handler::getPortInformation(unsigned char port, unsigned char* out, unsigned short room,
                                             unsigned long* length) {
    const u2s_control_setting_t* r = getPortInfo(port);
    if (r == nullptr || room < sizeof(u2s_control_setting_t)) {
        return COMPORT::kComPortFail;
    }
    std::memcpy(out, r, sizeof(*r));
    *length = sizeof(*r);
    return 0;
}

// The record's leading bytes are compared with the stored ids, and the first match is overwritten
// whole. An unknown id changes nothing and still returns 0.
unsigned int u2s_handler::setPortInformation(const unsigned char* record, unsigned short) {
    for (auto& r : m_records) {
        if (stringComp(r.id, record, sizeof(r.id)) == 0) {
            std::memcpy(&r, record, sizeof(r));
            break;
        }
    }
    return 0;
}

unsigned int u2s_handler::setPortIndiv(const unsigned char* id, unsigned char port, unsigned char a,
                                       unsigned char b, unsigned char c) {
    for (auto& r : m_records) {
        if (stringComp(r.id, id, sizeof(r.id)) == 0) {
            r.port = port;
            r.setting[0] = a;
            r.setting[1] = b;
            r.setting[2] = c;
            break;
        }
    }
    return 0;
}

unsigned int u2s_handler::getPortIndiv(u2s_control_setting_t*, unsigned char) {
    return 0;
}

// Needs length + 7 bytes in out, and length + 1 must fit 16 bits. The length field counts the
// checksum too, so 3 payload bytes give 00 04. The payload may be null when length is 0.
void u2s_handler::buildFrame(unsigned char channel, const unsigned char* payload, uint32_t length,
                             unsigned char* out) {
    const uint32_t field = length + 1;
    std::memcpy(out, kHeader, sizeof(kHeader));
    out[3] = channel;
    out[4] = static_cast<unsigned char>(field >> 8);
    out[5] = static_cast<unsigned char>(field);
    if (length != 0) {
        std::memcpy(out + kHeaderSize, payload, length);
    }
    out[kHeaderSize + length] = calcCheckSum(payload, length);
}

unsigned int u2s_handler::setPortAll(const u2s_control_setting_t* records, unsigned char count) {
    for (unsigned int i = 0; i < kRecordCount && i < count; ++i) {
        m_records[i] = records[i];
    }
    unsigned char payload[1 + sizeof(m_records)];
    payload[0] = kCmdSetAll;
    std::memcpy(payload + 1, records, sizeof(m_records));
    unsigned char frame[sizeof(payload) + kFrameExtra];
    buildFrame(0, payload, sizeof(payload), frame);
    (void)txComPort(frame, sizeof(frame));
    return 0;
}

unsigned int u2s_handler::getPortAll(u2s_control_setting_t* records, unsigned char count) {
    for (unsigned int i = 0; i < kRecordCount && i < count; ++i) {
        records[i] = m_records[i];
    }
    return 0;
}

unsigned int u2s_handler::txMessage(unsigned char port, const unsigned char* data, unsigned short length) {
    // The hook takes a 16-bit length, so the whole frame must fit 16 bits as well as its length field.
    const uint32_t frameSize = static_cast<uint32_t>(length) + kFrameExtra;
    if (frameSize > kMaxLengthField) {
        return COMPORT::kComPortFail;
    }
    std::unique_ptr<unsigned char[]> frame(new (std::nothrow) unsigned char[frameSize]);
    if (!frame) {
        return COMPORT::kComPortFail;
    }
    buildFrame(port, data, length, frame.get());
    const unsigned int sent = txComPort(frame.get(), static_cast<unsigned short>(frameSize));
    // Only a hook that reports the whole frame as sent, header and checksum included, counts as
    // success.
    return sent == frameSize ? 0 : COMPORT::kComPortFail;
}

unsigned int u2s_handler::portReset(unsigned char port) {
    const unsigned char payload[2] = {kCmdReset, port};
    unsigned char frame[sizeof(payload) + kFrameExtra];
    buildFrame(0, payload, sizeof(payload), frame);
    (void)txComPort(frame, sizeof(frame));
    return 0;
}

unsigned int u2s_handler::setRxMessagefunc(RxMessageFunc func) {
    m_rxMessageFunc = func;
    return 0;
}

namespace COMPORT {

// The 7 extra bytes must fit in room as well: 3 payload bytes need 10. Nothing is written to out
// or frameLength on refusal.
unsigned int u2s_ComHandler::exchangePacketToU2S(const unsigned char* data, unsigned short length,
                                                 unsigned char* out, unsigned short room,
                                                 unsigned short* frameLength, unsigned char port) {
    const uint32_t frameSize = static_cast<uint32_t>(length) + kFrameExtra;
    if (static_cast<uint32_t>(length) + 1 > kMaxLengthField || frameSize > room) {
        return kComPortNoRoom;
    }
    buildFrame(port, data, length, out);
    *frameLength = static_cast<unsigned short>(frameSize);
    return 0;
}

// Strips the framing from the frames it finds and joins their payloads in out. From U 2 S 05 00 03
// 0A 0B EB it yields 0A 0B, length 2 and port 5. Input without a frame also returns 0, so callers
// must check outLength too.
unsigned int u2s_ComHandler::exchangePacketToRaw(const unsigned char* in, unsigned short inLength,
                                                 unsigned char* out, unsigned short room,
                                                 unsigned short* outLength, unsigned char* port) {
    *outLength = 0;
    // The payloads are shorter than the frames they come from, so this one check covers the copies
    // in the loop.
    if (inLength > room) {
        return kComPortFail;
    }
    if (inLength < kFrameExtra) {
        return 0;
    }
    // One sum runs over the frames of a call. An intact frame adds 0 modulo 256, so any other
    // total discards the payloads of the whole call, although out has been written by then.
    unsigned char sum = 0;
    uint32_t payloadCount = 0;
    uint32_t outPos = 0;
    uint32_t pos = 0;
    int32_t untaken = inLength;
    do {
        int32_t lastU = -1;
        uint32_t run = 0;
        unsigned char first = 0;
        unsigned char second = 0;
        for (uint32_t i = pos; i < inLength; ++i) {
            const unsigned char b = in[i];
            if (!isHeaderChar(b)) {
                // The header letters must be adjacent, so any other byte starts the count again.
                run = 0;
                continue;
            }
            if (b == 'U') {
                lastU = static_cast<int32_t>(i);
            }
            ++run;
            if (run == 1) {
                first = b;
            } else if (run == 2) {
                second = b;
            } else if (run == 3 && b == 'S' && (second == '2' || (first == '2' && second == 'S'))) {
                break;
            }
        }
        if (lastU < 0) {
            break;
        }
        const uint32_t start = static_cast<uint32_t>(lastU);
        // A header cut off by the input's end is no frame.
        if (start + kHeaderSize > inLength) {
            break;
        }
        *port = in[start + 3];
        const uint32_t l = (static_cast<uint32_t>(in[start + 4]) << 8) | in[start + 5];
        untaken -= static_cast<int32_t>(kHeaderSize);
        // A frame whose body is cut off ends the loop; payloads taken before it stay in the
        // result.
        if (start + kHeaderSize + l > inLength) {
            break;
        }
        if (l == 0) {
            pos = start + kHeaderSize;
            continue;
        }
        std::memcpy(out + outPos, in + start + kHeaderSize, l);
        for (uint32_t i = 0; i < l; ++i) {
            sum = static_cast<unsigned char>(sum + in[start + kHeaderSize + i]);
        }
        payloadCount += l - 1;
        // Steps over the payload but not the checksum, so the next payload overwrites that byte.
        // Until then it holds 0, which also ends the joined data.
        outPos += l - 1;
        out[outPos] = 0;
        pos = start + kHeaderSize + l;
        untaken -= static_cast<int32_t>(l);
    } while (untaken > static_cast<int32_t>(kHeaderSize));
    *outLength = sum == 0 ? static_cast<unsigned short>(payloadCount) : 0;
    return 0;
}

} // namespace COMPORT
