// The multiplexer's write view: a copy of the transmit ring's state that moves only its own
// write pointer.
#ifndef COMCTRL_ESPWRITEBUFFER_H
#define COMCTRL_ESPWRITEBUFFER_H

#include "comctrl_Defs.h"
#include "comctrl_IWriteBuffer.h"
#include "comctrl_RingBytes.h"
#include "hlib_defs.h"
#include "hlib_ringBuf.h"

namespace ComControl {

// Writes go into the shared storage, ahead of the ring's write pointer, so the ring does not
// see them until the multiplexer commits the view. A view is valid only within the send step,
// delivery or getTxBuffer/triggerTxBuffer pair that made it.
class EspWriteBuffer final : public IWriteBuffer {
public:
    static constexpr uint32 kHeaderSize = 8;

    // A view over nothing: no room.
    EspWriteBuffer()
        : m_state{1, 0, nullptr, 0, 0}, m_status(COMCTRL_E_NOSPACE), m_free(0), m_index(0), m_run(0), m_direct(nullptr) {}
    // A view of ring with the frame header reserved (status() tells whether it fitted).
    explicit EspWriteBuffer(const T_RINGBUF_INFO& ring);

    // Makes this a view of ring and reserves the header: 0, or 0x80000006 when the ring has
    // fewer than 8 free bytes (the view then reserves nothing).
    uint32 initialize(const T_RINGBUF_INFO& ring) {
        // Field by field, the write pointer only once advanced: the ring's two pointers were just
        // stored one at a time, and a copy of both in one wide load would wait for those stores
        // to drain instead of taking their values.
        m_state.elementSize = ring.elementSize;
        m_state.count = ring.count;
        m_state.area = ring.area;
        m_state.readPos = ring.readPos;
        m_free = ring::freeSize(ring);
        if (m_free < kHeaderSize) {
            m_state.writePos = ring.writePos;
            m_status = COMCTRL_E_NOSPACE;
        } else {
            m_state.writePos = ring::advance(ring.writePos, kHeaderSize, ring.count);
            m_free -= kHeaderSize;
            m_status = COMCTRL_OK;
        }
        settle();
        return m_status;
    }
    [[nodiscard]] uint32 status() const { return m_status; }
    [[nodiscard]] const T_RINGBUF_INFO& state() const { return m_state; }

    // Defined here: every message passes through them once per item, and the multiplexer's own
    // calls, on the concrete type, inline.
    unsigned size() const override { return m_free; }
    uint32 put(unsigned offset, unsigned char byte) override;
    uint32 write(unsigned offset, const void* data, unsigned length, unsigned* written) override;
    unsigned char* exportableArea(unsigned offset, unsigned length) override {
        if (length > 0 && uint64(offset) + length <= m_run) return m_direct + offset;
        return wrappedArea(offset, length);
    }
    uint32 finish(unsigned length) override {
        if (m_free < length) return COMCTRL_E_NOSPACE;
        m_state.writePos = ring::advance(m_state.writePos, length, m_state.count);
        m_free -= length;
        settle();
        return COMCTRL_OK;
    }

private:
    // Derives the members below from m_state and m_free.
    void settle() {
        m_index = m_state.writePos & ring::kIndexMask;
        const uint32 toEnd = m_index < m_state.count ? m_state.count - m_index : 0;
        m_run = m_free < toEnd ? m_free : toEnd;
        m_direct = m_run > 0 ? static_cast<unsigned char*>(m_state.area) + m_index : nullptr;
    }
    // An area that starts beyond the end of the ring, or that the end cuts.
    unsigned char* wrappedArea(unsigned offset, unsigned length) const;

    T_RINGBUF_INFO m_state;
    uint32 m_status;
    // Derived from m_state, which changes only in initialize and finish: the free bytes after the
    // write pointer and the write pointer's index.
    uint32 m_free;
    uint32 m_index;
    // The free bytes from the write pointer up to the end of the storage, and where they start:
    // most areas lie within them.
    uint32 m_run;
    unsigned char* m_direct;
};

}  // namespace ComControl

#endif  // COMCTRL_ESPWRITEBUFFER_H
