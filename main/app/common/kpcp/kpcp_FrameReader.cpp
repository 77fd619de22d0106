/*
 * Rebuilds frames from a byte stream that may break at any point. The loop in read is a small
 * state machine whose state lives in the members: it skips a refused payload, collects the length
 * field or collects the payload, then passes the finished frame to the handler. A partial frame
 * outlives the call, so a reader must stay with one connection until reset.
 */
#include "kpcp_FrameReader.h"

#include "hlib_cfg.h"

#include <algorithm>

namespace KPCP {

namespace {
constexpr char kSourceFile[] = "main/app/common/kpcp/kpcp_FrameReader";
constexpr uint32 kFailed = 0x80000000u;
constexpr unsigned int kDiscardChunk = 4096;
}  // namespace

void FrameReader::reset() {
    m_bytesRead = 0;
    m_frameLength = 0;
    m_discard = 0;
}

uint32 FrameReader::read(VCOM::IVCom& connection, const FrameHandler& onFrame) {
    uint32 result = 0;
    for (;;) {
        unsigned int got = 0;
        if (m_discard != 0) {
            unsigned char scratch[kDiscardChunk];
            const unsigned int want = std::min<uint32>(m_discard, kDiscardChunk);
            if (HLIB_FAILED(connection.receive(scratch, want, got))) return kFailed;
            // No bytes means the connection is drained. The result still carries the failure if a
            // frame was refused earlier in this call.
            if (got == 0) return result;
            m_discard -= std::min<uint32>(got, m_discard);
            continue;
        }
        if (m_frameLength == 0) {
            if (HLIB_FAILED(connection.receive(m_buffer.data() + m_bytesRead, 4 - m_bytesRead, got))) return kFailed;
            if (got == 0) return result;
            m_bytesRead += std::min<uint32>(got, 4 - m_bytesRead);
            if (m_bytesRead < 4) continue;
            const uint32 payload = static_cast<uint32>(m_buffer[0]) | static_cast<uint32>(m_buffer[1]) << 8 |
                                   static_cast<uint32>(m_buffer[2]) << 16 | static_cast<uint32>(m_buffer[3]) << 24;
            // In 64 bits: a length near 2^32 plus the field itself would wrap.
            if (static_cast<uint64>(payload) + 4u > kBufferSize) {
                (void)hlib_cfg_dbgbrk(kSourceFile, __LINE__);
                m_bytesRead = 0;
                m_discard = payload;
                result = kFailed;
                continue;
            }
            m_frameLength = payload + 4u;
        } else {
            const uint32 want = m_frameLength - m_bytesRead;
            if (HLIB_FAILED(connection.receive(m_buffer.data() + m_bytesRead, want, got))) return kFailed;
            if (got == 0) return result;
            m_bytesRead += std::min<uint32>(got, want);
        }
        // A length of 0 arrives here at once, with 4 bytes read of 4, and the handler gets an
        // empty payload.
        if (m_bytesRead == m_frameLength) {
            const uint32 payload = m_frameLength - 4u;
            // The state is cleared before the handler runs. The next frame overwrites the buffer,
            // so a handler must copy what it keeps.
            m_bytesRead = 0;
            m_frameLength = 0;
            if (onFrame) onFrame(m_buffer.data(), payload);
        }
    }
}

}  // namespace KPCP
