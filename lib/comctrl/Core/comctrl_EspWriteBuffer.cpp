#include "comctrl_EspWriteBuffer.h"

#include "comctrl_Defs.h"
#include "comctrl_RingBytes.h"

namespace ComControl {

EspWriteBuffer::EspWriteBuffer() : m_state{1, 0, nullptr, 0, 0}, m_status(COMCTRL_E_NOSPACE) {}

EspWriteBuffer::EspWriteBuffer(const T_RINGBUF_INFO& ring) : EspWriteBuffer() { (void)initialize(ring); }

uint32 EspWriteBuffer::initialize(const T_RINGBUF_INFO& ring) {
    m_state = ring;
    if (ring::freeSize(m_state) < kHeaderSize) {
        m_status = COMCTRL_E_NOSPACE;
    } else {
        m_state.writePos = ring::advance(m_state.writePos, kHeaderSize, m_state.count);
        m_status = COMCTRL_OK;
    }
    return m_status;
}

unsigned EspWriteBuffer::size() const { return ring::freeSize(m_state); }

uint32 EspWriteBuffer::put(unsigned offset, unsigned char byte) { return write(offset, &byte, 1, nullptr); }

// The ring's append on a copy whose write pointer stands offset bytes ahead: as many bytes as
// fit, and the ring's "not all fitted" (mapped to 0x80000006) for a partial write.
uint32 EspWriteBuffer::write(unsigned offset, const void* data, unsigned length, unsigned* written) {
    if (written != nullptr) *written = 0;
    const uint32 free = ring::freeSize(m_state);
    if (free < offset) return COMCTRL_E_NOSPACE;
    if (data == nullptr && length > 0) return COMCTRL_E_ARG;
    const uint32 room = free - offset;
    const uint32 n = length < room ? length : room;
    ring::copyIn(m_state, ring::advance(m_state.writePos, offset, m_state.count), data, n);
    if (written != nullptr) *written = n;
    return n < length ? COMCTRL_E_NOSPACE : COMCTRL_OK;
}

unsigned char* EspWriteBuffer::exportableArea(unsigned offset, unsigned length) {
    const uint32 free = ring::freeSize(m_state);
    if (free < offset || free - offset < length) return nullptr;
    const uint32 index = ring::advance(m_state.writePos, offset, m_state.count) & ring::kIndexMask;
    if (uint64(index) + length > m_state.count) return nullptr;
    return static_cast<unsigned char*>(m_state.area) + index;
}

uint32 EspWriteBuffer::finish(unsigned length) {
    if (ring::freeSize(m_state) < length) return COMCTRL_E_NOSPACE;
    m_state.writePos = ring::advance(m_state.writePos, length, m_state.count);
    return COMCTRL_OK;
}

}  // namespace ComControl
