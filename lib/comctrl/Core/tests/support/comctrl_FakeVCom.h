// An in-memory stream socket for the tests and benchmarks of the console network protocol.
#ifndef COMCTRL_FAKEVCOM_H
#define COMCTRL_FAKEVCOM_H

#include "VComDefs.h"

#include <cstddef>
#include <cstdint>
#include <deque>
#include <vector>

namespace comctrl_test {

using Bytes = std::vector<unsigned char>;

// Stands in for a connected TCP socket (VCOM::IVCom) towards the port multiplexer, on one
// thread. The test decides what arrives and when: feed() appends bytes to the incoming pipe,
// receive() hands out what is there (answering 2 while more remains, as a real socket does).
// It also decides how much the socket takes: getRemainSendBuff() reports a free send space that
// the test sets (15000 by default, the size of a TCP socket's send stream) and that sends do
// not use up; send() takes at most that much. Scripted failures replace the next receive or
// send. Every send is recorded, and the bytes taken form the stream a peer would read.
class FakeVCom final : public VCOM::IVCom {
public:
    static constexpr unsigned kDefaultSendSpace = 15000;

    struct SendRecord {
        unsigned offered;  // length the caller passed
        unsigned taken;    // bytes taken
        uint32 result;
    };

    FakeVCom() = default;

    // Incoming side.
    void feed(const void* data, std::size_t length);
    void feed(const Bytes& bytes) { feed(bytes.data(), bytes.size()); }
    [[nodiscard]] std::size_t pendingIn() const { return m_in.size() - m_inRead; }
    // Each receive hands out at most this many bytes (0: no limit).
    void setMaxReceive(unsigned bytes) { m_maxReceive = bytes; }
    // The next receive answers result, with got bytes of what is pending (0 by default).
    void failNextReceive(uint32 result, unsigned got = 0);
    [[nodiscard]] std::size_t receiveCalls() const { return m_receiveCalls; }
    // The largest length any receive asked for.
    [[nodiscard]] unsigned largestReceiveAsked() const { return m_largestAsked; }

    // Outgoing side.
    void setSendSpace(unsigned bytes) { m_sendSpace = bytes; }
    // The next send takes only taken bytes (at most what was offered) and answers result.
    void failNextSend(uint32 result, unsigned taken);
    [[nodiscard]] const std::vector<SendRecord>& sends() const { return m_sends; }
    // Every byte taken by send, in order: the stream the peer reads.
    [[nodiscard]] const Bytes& sent() const { return m_sent; }
    // When off, sends are still recorded but their bytes are not kept.
    void setKeepSentBytes(bool keep) { m_keepSent = keep; }
    void clearSent();

    void setConnected(bool connected) { m_connected = connected; }

    uint32 start(unsigned int userId, VCOM::IVComWakeupFunction& wakeup) override;
    uint32 stop() override { return 0; }
    unsigned int getUserId() const override { return m_userId; }
    unsigned int numOfConnection() const override { return m_connected ? 1 : 0; }
    unsigned int capacityOfConnection() const override { return 1; }
    VCOM::IVCom* getSession(signed char session) override { return session == 0 ? this : nullptr; }
    unsigned int getRemainSendBuff() const override { return m_connected ? m_sendSpace : 0; }
    bool isConnected() const override { return m_connected; }
    uint32 receive(unsigned char* buffer, unsigned int length, unsigned int& got) override;
    uint32 send(unsigned char const* data, unsigned int length, unsigned int& sent) override;
    uint32 disconnect() override;
    uint32 runCallback(VCOM::IVComCallback&) override { return 0; }

private:
    struct Scripted {
        uint32 result;
        unsigned bytes;
    };

    Bytes m_in;
    std::size_t m_inRead = 0;
    unsigned m_maxReceive = 0;
    std::deque<Scripted> m_receiveScript;
    std::size_t m_receiveCalls = 0;
    unsigned m_largestAsked = 0;
    unsigned m_sendSpace = kDefaultSendSpace;
    std::deque<Scripted> m_sendScript;
    std::vector<SendRecord> m_sends;
    Bytes m_sent;
    bool m_keepSent = true;
    bool m_connected = true;
    unsigned m_userId = 0;
};

}  // namespace comctrl_test

#endif  // COMCTRL_FAKEVCOM_H
