// The port multiplexer: named virtual ports over one stream socket, a transmit ring that
// components encode into, and one receive buffer that holds one frame at a time.
#ifndef COMCTRL_ESP_H
#define COMCTRL_ESP_H

#include "VComDefs.h"
#include "comctrl_EspWriteBuffer.h"
#include "comctrl_IPort.h"
#include "comctrl_IPortObserver.h"
#include "hlib_defs.h"
#include "hlib_ringBuf.h"

#include <cstddef>

namespace ComControl {

// Frame on the stream: 4 name bytes (0x00-padded), a big-endian 32-bit payload length, the
// payload. Everything runs on the thread that owns the socket; nothing is locked.
class ESP : public IPort {
public:
    // What one flush hands the socket at most: the size of a TCP socket's own send stream.
    static constexpr uint32 kStagingSize = 15000;
    static constexpr uint32 kNameSize = 4;
    static constexpr uint32 kHeaderSize = 8;
    // The largest capacity the ring takes; a frame needs its payload + 8 bytes of it.
    static constexpr uint32 kMaxBufferSize = HLIB_RINGBUF_MAX_COUNT;

    ESP(unsigned portCount, unsigned bufferSize);
    ~ESP() override;
    ESP(const ESP&) = delete;
    ESP& operator=(const ESP&) = delete;

    // A null name is refused; an empty one is a valid name (four 0x00 bytes on the wire).
    uint32 registerVPortObserver(unsigned index, const char* name, IPortObserver* observer);
    uint32 openPort(unsigned index);
    uint32 closePort(unsigned index);
    [[nodiscard]] bool isPortOpened(unsigned index) const;
    uint32 getPortName(unsigned index, char* buffer, unsigned size) const;
    uint32 portNameToPortId(const char* name, unsigned* index) const;
    [[nodiscard]] bool isKnownPortName(const char* name) const;

    // Binds the socket (null unbinds) and starts afresh: empty ring, every port closed, no frame.
    uint32 setCorePort(VCOM::IVCom* socket);
    [[nodiscard]] VCOM::IVCom* corePort() const { return m_socket; }
    // Reads and dispatches every frame that is available.
    uint32 onReceived();
    // Flushes, delivers a held frame again and runs every port's send steps.
    uint32 onSent();
    uint32 clearReceiveBuffer();
    uint32 sendEvent(const char* portName, unsigned mode);
    uint32 recvEvent();
    uint32 sendTxBuffer(const EspWriteBuffer& view, unsigned size, const char* portName);
    // A flush lost bytes on this connection: the peer reads from the middle of a frame now.
    [[nodiscard]] bool streamBroken() const { return m_streamBroken; }

    uint32 expandBufferSize(unsigned size) override;
    uint32 writeRequest(const char* portName) override;
    IWriteBuffer* getTxBuffer() override;
    uint32 triggerTxBuffer(const char* portName) override;

    // A socket result as this layer's code (0 for success).
    [[nodiscard]] static uint32 fromVComError(uint32 result);
    // A ring-buffer result as this layer's code (0 for success).
    [[nodiscard]] static uint32 fromRingBuffError(uint32 result);

    // Test seam: called with the byte size of every buffer about to be allocated; false makes
    // that allocation fail. Null (the default) allocates normally.
    using AllocationHook = bool (*)(std::size_t bytes);
    static void setAllocationHookForTest(AllocationHook hook);

private:
    struct PortEntry {
        char name[kNameSize + 1];
        // The name's 4 bytes as they travel, for a lookup by a frame's name field.
        uint32 key;
        IPortObserver* observer;
        bool opened;
    };

    [[nodiscard]] const PortEntry* findPort(const char* name) const;
    // The same lookup for a frame's 4-byte name field, which a 0x00 may end early.
    [[nodiscard]] const PortEntry* findPortByField(const unsigned char* field) const;
    [[nodiscard]] bool frameHeld() const;
    void resetReceive();
    uint32 copyToRingBuffer(const T_RINGBUF_INFO& view, uint32 size, const char* portName);
    uint32 writeToVcom();
    // The port's entry (null: no such port, result 0), whether it can be called now, and a view
    // of the ring with the header reserved for it.
    uint32 callablePort(const char* portName, const PortEntry*& entry, EspWriteBuffer& view) const;
    uint32 callablePort(const PortEntry* entry, EspWriteBuffer& view) const;
    uint32 sendEventAction(const char* portName, unsigned char* flags, unsigned mode);
    // portName is the held frame's 4-byte name field.
    uint32 receiveEventAction(const char* portName, unsigned char* flags);
    // The held frame delivered again: 0x80000006 while it is still not consumed.
    uint32 redeliverHeld(bool& consumed);

    VCOM::IVCom* m_socket;
    uint32 m_rxBufferSize;
    unsigned char* m_txStorage;
    T_RINGBUF_INFO m_txRing;
    EspWriteBuffer m_txView;
    unsigned char* m_rxBuffer;
    // Offsets from the receive buffer's start, 64-bit: a discarded payload is only counted, and
    // its peer-given length may run to 2^32 - 1.
    uint64 m_rxWrite;
    uint64 m_rxEnd;
    uint32 m_headerCount;
    // The payload of the current frame is read through a scratch area and never stored: its
    // port is unknown, or the buffers could not grow to hold it.
    bool m_rxDiscard;
    bool m_streamBroken = false;
    PortEntry* m_ports;
    uint32 m_portCount;
    unsigned char m_staging[kStagingSize];
};

}  // namespace ComControl

#endif  // COMCTRL_ESP_H
