// A scriptable socket object for driving the text control server without a network: per
// session the chunks to hand out, the send room, what send answers and the disconnect requests.
#ifndef SCP_FAKESOCKET_H
#define SCP_FAKESOCKET_H

#include "VComDefs.h"

#include <algorithm>
#include <cstring>
#include <deque>
#include <string>
#include <vector>

namespace scp_test {

// One scripted connection: chunks to hand out, send room, what send answers.
class FakeSession : public VCOM::IVCom {
public:
    // Data still to be received, oldest first. The front chunk shrinks when a read takes only part
    // of it.
    std::deque<std::string> chunks;
    std::string written;
    // Shrinks with each send and is not refilled here, so a test that wants the peer to catch up
    // has to raise it itself.
    unsigned int room = 100000;
    // 0: take all that fits; otherwise take partOf bytes and answer partial.
    unsigned int partOf = 0;
    bool failSend = false;
    int disconnects = 0;

    uint32 start(unsigned int, VCOM::IVComWakeupFunction&) override { return 0; }
    uint32 stop() override { return 0; }
    unsigned int getUserId() const override { return 1; }
    unsigned int numOfConnection() const override { return 1; }
    unsigned int capacityOfConnection() const override { return 1; }
    IVCom* getSession(signed char) override { return this; }
    unsigned int getRemainSendBuff() const override { return room; }
    bool isConnected() const override { return true; }
    // Hands out bytes from one chunk at most, so chunk borders show up as separate reads. With
    // "abcdef" as the only chunk and a length of 4, the first call gives 4 bytes and VCOM_MORE,
    // the second gives 2 bytes and 0.
    uint32 receive(unsigned char* buffer, unsigned int length, unsigned int& got) override {
        got = 0;
        if (chunks.empty()) return 0;
        std::string& c = chunks.front();
        got = static_cast<unsigned int>(std::min<size_t>(length, c.size()));
        memcpy(buffer, c.data(), got);
        c.erase(0, got);
        if (c.empty()) chunks.pop_front();
        return chunks.empty() ? 0 : VCOM::VCOM_MORE;
    }
    // Takes the smallest of length, room and a non-zero partOf. With length 10, room 100 and
    // partOf 4 it takes 4 bytes, leaves room at 96 and answers partial. With no room left it also
    // answers partial, with sent at 0.
    uint32 send(const unsigned char* data, unsigned int length, unsigned int& sent) override {
        sent = 0;
        // A failing send neither records data nor uses up room.
        if (failSend) return 0x80000084u;
        unsigned int n = std::min(length, room);
        if (partOf != 0 && partOf < n) n = partOf;
        written.append(reinterpret_cast<const char*>(data), n);
        room -= n;
        sent = n;
        return n < length ? VCOM::VCOM_E_PARTIAL : 0;
    }
    // Only counts the request. isConnected() stays true, so tests have to look at the counter.
    uint32 disconnect() override {
        ++disconnects;
        return 0;
    }
    uint32 runCallback(VCOM::IVComCallback&) override { return 0; }
};

// Hands out its sessions by number and carries no data itself, so its own receive and send fail.
class FakeListener : public VCOM::IVCom {
public:
    explicit FakeListener(unsigned int n) : sessions(n) {}
    // getSession() returns pointers into this vector, so resizing it makes them invalid.
    std::vector<FakeSession> sessions;

    uint32 start(unsigned int, VCOM::IVComWakeupFunction&) override { return 0; }
    uint32 stop() override { return 0; }
    unsigned int getUserId() const override { return 1; }
    unsigned int numOfConnection() const override { return static_cast<unsigned int>(sessions.size()); }
    unsigned int capacityOfConnection() const override { return static_cast<unsigned int>(sessions.size()); }
    IVCom* getSession(signed char s) override {
        // Session numbers start at 1, so 1 means sessions[0]. Zero and negative numbers are
        // rejected before the cast, which would turn a negative one into a huge index.
        if (s < 1 || static_cast<size_t>(s) > sessions.size()) return nullptr;
        return &sessions[static_cast<size_t>(s) - 1];
    }
    unsigned int getRemainSendBuff() const override { return 0; }
    bool isConnected() const override { return true; }
    uint32 receive(unsigned char*, unsigned int, unsigned int& got) override {
        got = 0;
        return 0x80000084u;
    }
    uint32 send(const unsigned char*, unsigned int, unsigned int& sent) override {
        sent = 0;
        return 0x80000084u;
    }
    uint32 disconnect() override { return 0; }
    uint32 runCallback(VCOM::IVComCallback&) override { return 0; }
};

}  // namespace scp_test

#endif  // SCP_FAKESOCKET_H
