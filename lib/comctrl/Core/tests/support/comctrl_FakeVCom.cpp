/*
 * Plays a connected stream socket from memory. Fed bytes queue in one buffer behind a read index,
 * and receive() copies them out from there, while send() takes bytes up to the set space and logs
 * the call. A queued script entry replaces the normal behaviour of exactly one call, in the order
 * queued, and is looked at before the connection state, so it also works while disconnected.
 */
#include "comctrl_FakeVCom.h"

#include <algorithm>
#include <cstring>

namespace comctrl_test {

void FakeVCom::feed(const void* data, std::size_t length) {
    // Bytes already handed out are dropped once they are most of the pipe.
    if (m_inRead > 0 && m_inRead >= m_in.size() / 2) {
        // With 10 bytes stored, 4 read ones stay and 5 are erased. Waiting for half keeps the cost
        // of moving the remainder low over many small feeds.
        m_in.erase(m_in.begin(), m_in.begin() + static_cast<std::ptrdiff_t>(m_inRead));
        m_inRead = 0;
    }
    const unsigned char* p = static_cast<const unsigned char*>(data);
    m_in.insert(m_in.end(), p, p + length);
}

void FakeVCom::failNextReceive(uint32 result, unsigned got) { m_receiveScript.push_back({result, got}); }

void FakeVCom::failNextSend(uint32 result, unsigned taken) { m_sendScript.push_back({result, taken}); }

void FakeVCom::clearSent() {
    m_sends.clear();
    m_sent.clear();
}

uint32 FakeVCom::start(unsigned int userId, VCOM::IVComWakeupFunction&) {
    m_userId = userId;
    return 0;
}

uint32 FakeVCom::disconnect() {
    m_connected = false;
    return 0;
}

uint32 FakeVCom::receive(unsigned char* buffer, unsigned int length, unsigned int& got) {
    got = 0;
    ++m_receiveCalls;
    m_largestAsked = std::max(m_largestAsked, length);
    if (buffer == nullptr) return VCOM::VCOM_E_ARG;
    std::size_t give = std::min<std::size_t>(length, pendingIn());
    uint32 result = 0;
    if (!m_receiveScript.empty()) {
        const Scripted s = m_receiveScript.front();
        m_receiveScript.pop_front();
        result = s.result;
        // A script cannot hand out more than the caller's length or what is pending; the limit of
        // setMaxReceive does not apply to it.
        give = std::min<std::size_t>(give, s.bytes);
    } else {
        if (!m_connected) return VCOM::VCOM_E_NOTCONN;
        if (m_maxReceive != 0) give = std::min<std::size_t>(give, m_maxReceive);
    }
    if (give > 0) std::memcpy(buffer, m_in.data() + m_inRead, give);
    m_inRead += give;
    got = static_cast<unsigned int>(give);
    // With 10 bytes pending and a limit of 3, the caller gets 3 and VCOM_MORE. A scripted 0 is
    // changed in the same way, a scripted error is kept.
    if (result == 0 && pendingIn() > 0) result = VCOM::VCOM_MORE;
    return result;
}

uint32 FakeVCom::send(unsigned char const* data, unsigned int length, unsigned int& sent) {
    sent = 0;
    uint32 result = 0;
    unsigned take;
    if (!m_sendScript.empty()) {
        const Scripted s = m_sendScript.front();
        m_sendScript.pop_front();
        result = s.result;
        take = std::min(length, s.bytes);
    } else {
        if (!m_connected) return VCOM::VCOM_E_NOTCONN;
        // The space is not used up: with 60 set, each send of 100 takes 60 and answers
        // VCOM_E_PARTIAL.
        take = std::min(length, m_sendSpace);
        if (take < length) result = VCOM::VCOM_E_PARTIAL;
    }
    if (m_keepSent && take > 0) m_sent.insert(m_sent.end(), data, data + take);
    m_sends.push_back({length, take, result});
    sent = take;
    return result;
}

}  // namespace comctrl_test
