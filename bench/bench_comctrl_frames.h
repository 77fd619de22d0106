// The SetParameter frames of the unit link's benchmarks: the message, its encoding through a
// write view, and the same bytes with plain stores. Internal to each benchmark source, so that
// what the compiler assumes about write views in one source does not carry over to another.
#ifndef BENCH_COMCTRL_FRAMES_H
#define BENCH_COMCTRL_FRAMES_H

#include "comctrl_ConsoleNetworkProtocol.h"
#include "comctrl_FakeVCom.h"

#include <arpa/inet.h>

#include <cstring>

namespace {

using comctrl_test::Bytes;
using comctrl_test::FakeVCom;

constexpr int kMessages = 100000;
constexpr unsigned kMessageSize = 84;
constexpr unsigned kFrameSize = kMessageSize + 8;
constexpr unsigned kRead = 10000;
constexpr unsigned kChunk = 15000;

// The SetParameter of "Status" with a running address, so that every frame differs.
struct SetParameter {
    uint16 uniqId = 0;
    uint16 kind = 2;
    uint32 address[2] = {0, 0};
    uint32 xy[2] = {0, 0};
    uint32 factor = 0xA0;
    uint32 value = 3;
};

uint32 encode(ComControl::IWriteBuffer& view, const SetParameter& m, unsigned* pos) {
    using namespace ComControl;
    uint32 r = cnpMakeHeaderAndCommand(view, pos, 0x011101, 8);
    if (r == 0) r = cnpMakeAddPrmTypeAndData(view, pos, 0x12, &m.uniqId, 1, nullptr);
    if (r == 0) r = cnpMakeAddPrmTypeAndData(view, pos, 0x31, "Status", 7, nullptr);
    if (r == 0) r = cnpMakeAddPrmTypeAndData(view, pos, 0x31, nullptr, 0, nullptr);
    if (r == 0) r = cnpMakeAddPrmTypeAndData(view, pos, 0x12, &m.kind, 1, nullptr);
    if (r == 0) r = cnpMakeAddPrmTypeAndData(view, pos, 0x14, m.address, 2, nullptr);
    if (r == 0) r = cnpMakeAddPrmTypeAndData(view, pos, 0x14, m.xy, 2, nullptr);
    if (r == 0) r = cnpMakeAddPrmTypeAndData(view, pos, 0x14, &m.factor, 1, nullptr);
    if (r == 0) r = cnpMakeAddPrmTypeAndData(view, pos, 0x14, &m.value, 1, nullptr);
    if (r == 0) r = cnpMakeFinish(view, pos);
    return r;
}

inline unsigned char* put32(unsigned char* p, uint32 v) {
    const uint32 be = htonl(v);
    std::memcpy(p, &be, 4);
    return p + 4;
}
inline unsigned char* put16(unsigned char* p, uint16 v) {
    const uint16 be = htons(v);
    std::memcpy(p, &be, 2);
    return p + 2;
}
inline unsigned char* item(unsigned char* p, unsigned char type, uint32 count) {
    *p++ = type;
    return put32(p, count);
}

// The frame of one message with plain stores.
unsigned char* plainFrame(unsigned char* p, const SetParameter& m) {
    std::memcpy(p, "M001", 4);
    p = put32(p + 4, kMessageSize);
    *p++ = 0x11;
    p = put32(p, kMessageSize - 5);
    *p++ = 0x01;
    *p++ = 0x11;
    *p++ = 0x01;
    *p++ = 8;
    p = put16(item(p, 0x12, 1), m.uniqId);
    p = item(p, 0x31, 7);
    std::memcpy(p, "Status", 7);
    p += 7;
    p = item(p, 0x31, 0);
    p = put16(item(p, 0x12, 1), m.kind);
    p = put32(put32(item(p, 0x14, 2), m.address[0]), m.address[1]);
    p = put32(put32(item(p, 0x14, 2), m.xy[0]), m.xy[1]);
    p = put32(item(p, 0x14, 1), m.factor);
    return put32(item(p, 0x14, 1), m.value);
}

Bytes referenceStream() {
    Bytes s(size_t(kMessages) * kFrameSize);
    SetParameter m;
    for (int i = 0; i < kMessages; ++i) {
        m.address[1] = static_cast<uint32>(i);
        plainFrame(s.data() + size_t(i) * kFrameSize, m);
    }
    return s;
}

}  // namespace

#endif  // BENCH_COMCTRL_FRAMES_H
