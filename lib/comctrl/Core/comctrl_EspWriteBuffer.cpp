#include "comctrl_EspWriteBuffer.h"

namespace ComControl {

EspWriteBuffer::EspWriteBuffer(const T_RINGBUF_INFO& ring) : EspWriteBuffer() { (void)initialize(ring); }

uint32 EspWriteBuffer::put(unsigned offset, unsigned char byte) { return write(offset, &byte, 1, nullptr); }

// The ring's append on a copy whose write pointer stands offset bytes ahead: as many bytes as
// fit, and the ring's "not all fitted" (mapped to 0x80000006) for a partial write.
uint32 EspWriteBuffer::write(unsigned offset, const void* data, unsigned length, unsigned* written) {
    if (written != nullptr) *written = 0;
    const uint32 free = m_free;
    if (free < offset) return COMCTRL_E_NOSPACE;
    if (data == nullptr && length > 0) return COMCTRL_E_ARG;
    const uint32 room = free - offset;
    const uint32 n = length < room ? length : room;
    ring::copyIn(m_state, ring::advance(m_state.writePos, offset, m_state.count), data, n);
    if (written != nullptr) *written = n;
    return n < length ? COMCTRL_E_NOSPACE : COMCTRL_OK;
}

unsigned char* EspWriteBuffer::wrappedArea(unsigned offset, unsigned length) const {
    if (m_free < offset || m_free - offset < length) return nullptr;
    // index + offset stays below 2 x 0x1000000: no overflow.
    uint32 index = m_index + offset;
    if (index >= m_state.count) index -= m_state.count;
    if (uint64(index) + length > m_state.count) return nullptr;
    return static_cast<unsigned char*>(m_state.area) + index;
}

}  // namespace ComControl
