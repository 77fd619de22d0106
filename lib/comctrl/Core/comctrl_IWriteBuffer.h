// The write view through which every message encoder writes into the transmit ring.
#ifndef COMCTRL_IWRITEBUFFER_H
#define COMCTRL_IWRITEBUFFER_H

#include "hlib_defs.h"

namespace ComControl {

// Offsets count from the view's write pointer. Nothing written is part of a frame before
// finish() takes it.
class IWriteBuffer {
public:
    // Free bytes after the view's write pointer.
    virtual unsigned size() const = 0;
    virtual uint32 put(unsigned offset, unsigned char byte) = 0;
    // Writes as many of length bytes as fit; written (optional) gets that number.
    virtual uint32 write(unsigned offset, const void* data, unsigned length, unsigned* written) = 0;
    // A direct pointer to length contiguous free bytes at offset, or null.
    virtual unsigned char* exportableArea(unsigned offset, unsigned length) = 0;
    // Moves the view's write pointer past length bytes.
    virtual uint32 finish(unsigned length) = 0;

protected:
    ~IWriteBuffer() = default;
};

}  // namespace ComControl

#endif  // COMCTRL_IWRITEBUFFER_H
