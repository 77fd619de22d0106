// The serial port's send ring: whole blocks in, drained in slices by the reader thread.
#ifndef COMPORT_COMPORTSENDRING_H
#define COMPORT_COMPORTSENDRING_H

#include "hlib_HDataStream.h"

namespace COMPORT {

class ComPortSendRing {
public:
    static constexpr uint32 kCapacity = 1024;

    ComPortSendRing() { (void)m_stream.initialize(0, kCapacity); }

    // A block is taken only whole.
    [[nodiscard]] bool queue(const unsigned char* data, uint32 size) {
        return m_stream.freeSpace() >= size && m_stream.push(data, size);
    }
    // Moves up to max bytes into out; returns how many.
    uint32 drain(unsigned char* out, uint32 max) {
        uint32 n = 0;
        while (n < max && m_stream.pop(out[n])) {
            ++n;
        }
        return n;
    }
    [[nodiscard]] uint32 count() const { return m_stream.count(); }
    [[nodiscard]] uint32 capacity() const { return m_stream.capacity(); }

private:
    HLIB::HDataStream<unsigned char> m_stream;
};

} // namespace COMPORT

#endif // COMPORT_COMPORTSENDRING_H
