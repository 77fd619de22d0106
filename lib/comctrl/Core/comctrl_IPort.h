// What a protocol component sees of its port multiplexer.
#ifndef COMCTRL_IPORT_H
#define COMCTRL_IPORT_H

#include "comctrl_IWriteBuffer.h"
#include "hlib_defs.h"

namespace ComControl {

class IPort {
public:
    // Grows the transmit ring and the receive buffer so that a frame of size bytes fits.
    virtual uint32 expandBufferSize(unsigned size) = 0;
    // Runs the port's send steps while the component asks to be called again.
    virtual uint32 writeRequest(const char* portName) = 0;
    // The shared view with the frame header reserved, or null when the ring has no room for it.
    virtual IWriteBuffer* getTxBuffer() = 0;
    // Commits what was finished into the shared view as one frame of portName and flushes.
    virtual uint32 triggerTxBuffer(const char* portName) = 0;
    virtual ~IPort() {}
};

}  // namespace ComControl

#endif  // COMCTRL_IPORT_H
