// Reader of the frames (little-endian length, packet) that arrive on the player's command
// connection, one receive event at a time.
#ifndef KPCP_FRAMEREADER_H
#define KPCP_FRAMEREADER_H

#include "VComDefs.h"
#include "hlib_defs.h"

#include <functional>
#include <vector>

namespace KPCP {

class FrameReader {
public:
    // The buffer holds one frame with its length field.
    static constexpr uint32 kBufferSize = 65792;
    static constexpr uint32 kMaxPayload = kBufferSize - 4;

    // Called once per complete frame with the buffer (length field first) and the payload length.
    using FrameHandler = std::function<void(const unsigned char* frame, uint32 payloadSize)>;

    FrameReader() : m_buffer(kBufferSize, 0) {}

    // Reads until the connection holds no more bytes. A length field or frame split across
    // events is completed by the next call. A length above kMaxPayload gets a debug break and
    // its payload is skipped unread, so the stream stays in step; the call then answers
    // 0x80000000, as does a receive failure.
    uint32 read(VCOM::IVCom& connection, const FrameHandler& onFrame);

    // Forgets a partial frame (a new connection starts with a length field).
    void reset();

private:
    std::vector<unsigned char> m_buffer;
    uint32 m_bytesRead = 0;    // of the current frame, length field included
    uint32 m_frameLength = 0;  // length field + 4; 0 while the length field is incomplete
    uint32 m_discard = 0;      // payload bytes of a refused frame still to skip
};

}  // namespace KPCP

#endif  // KPCP_FRAMEREADER_H
