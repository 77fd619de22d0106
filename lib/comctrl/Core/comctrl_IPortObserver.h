// What the port multiplexer sees of a protocol component.
#ifndef COMCTRL_IPORTOBSERVER_H
#define COMCTRL_IPORTOBSERVER_H

#include "comctrl_IWriteBuffer.h"
#include "hlib_defs.h"

namespace ComControl {

// size reports the length of the one message finished into the view (0 for none); flags take
// COMCTRL_FLAG_AGAIN and COMCTRL_FLAG_KEEP.
class IPortObserver {
public:
    // A received frame's payload, or (data null, length 0) a send step of mode 0.
    virtual uint32 event(IWriteBuffer& view, unsigned* size, const unsigned char* data, unsigned length,
                         unsigned char* flags) = 0;
    virtual uint32 onSendBufferReady(IWriteBuffer& view, unsigned* size, unsigned char* flags) = 0;

protected:
    ~IPortObserver() = default;
};

}  // namespace ComControl

#endif  // COMCTRL_IPORTOBSERVER_H
