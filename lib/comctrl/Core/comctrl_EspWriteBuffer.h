// The multiplexer's write view: a copy of the transmit ring's state that moves only its own
// write pointer.
#ifndef COMCTRL_ESPWRITEBUFFER_H
#define COMCTRL_ESPWRITEBUFFER_H

#include "comctrl_IWriteBuffer.h"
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
    EspWriteBuffer();
    // A view of ring with the frame header reserved (status() tells whether it fitted).
    explicit EspWriteBuffer(const T_RINGBUF_INFO& ring);

    // Makes this a view of ring and reserves the header: 0, or 0x80000006 when the ring has
    // fewer than 8 free bytes (the view then reserves nothing).
    uint32 initialize(const T_RINGBUF_INFO& ring);
    [[nodiscard]] uint32 status() const { return m_status; }
    [[nodiscard]] const T_RINGBUF_INFO& state() const { return m_state; }

    unsigned size() const override;
    uint32 put(unsigned offset, unsigned char byte) override;
    uint32 write(unsigned offset, const void* data, unsigned length, unsigned* written) override;
    unsigned char* exportableArea(unsigned offset, unsigned length) override;
    uint32 finish(unsigned length) override;

private:
    T_RINGBUF_INFO m_state;
    uint32 m_status;
    // Derived from m_state, which changes only in initialize and finish: the free bytes after the
    // write pointer and the write pointer's index.
    uint32 m_free;
    uint32 m_index;
};

}  // namespace ComControl

#endif  // COMCTRL_ESPWRITEBUFFER_H
