/*
 * Carries frames of several named ports over one socket, each frame being a 4-byte name, a 4-byte
 * big-endian length and the payload. Observers write payload through a view of the transmit ring;
 * copyToRingBuffer puts the header in front and commits, and writeToVcom moves bytes to the
 * socket. onReceived gathers one frame at a time and gives it to the port's observer; a frame the
 * observer cannot take yet stays held until onSent or recvEvent offers it again. setCorePort has
 * to supply a socket, and openPort has to open the port, before an observer is called.
 */
#include "comctrl_ESP.h"

#include "comctrl_Defs.h"
#include "comctrl_RingBytes.h"
#include "hlib_string.h"

#include <atomic>
#include <bit>
#include <cstring>
#include <new>

namespace ComControl {

namespace {

std::atomic<ESP::AllocationHook> g_allocationHook{nullptr};

// The hook, shared by all ESP objects, runs first and can refuse the request. The nothrow form
// makes a refusal and a real shortage look alike: both return null, which expandBufferSize turns
// into COMCTRL_E_NOMEM.
unsigned char* allocateBytes(uint64 bytes) {
    const ESP::AllocationHook hook = g_allocationHook.load(std::memory_order_relaxed);
    if (hook != nullptr && !hook(static_cast<std::size_t>(bytes))) return nullptr;
    return new (std::nothrow) unsigned char[bytes];
}

uint32 readBE32(const unsigned char* p) {
    return (uint32(p[0]) << 24) | (uint32(p[1]) << 16) | (uint32(p[2]) << 8) | uint32(p[3]);
}

// The 8 header bytes of a frame, the name's first 4 characters, 0x00-padded, and the big-endian
// length, as the 64-bit value that holds them in memory order. Put together in a register and
// stored at once: the ring copies them with one 8-byte load, which would wait for single-byte
// stores to drain rather than take their value.
uint64 frameHeader(const char* portName, uint32 size) {
    // Name "AB" with size 258 is stored as 41 42 00 00 00 00 01 02 on either byte order; the
    // branches differ only in which half of the register reaches memory first.
    constexpr bool little = std::endian::native == std::endian::little;
    uint32 name = 0;
    for (uint32 i = 0; i < ESP::kNameSize && portName[i] != '\0'; ++i) {
        name |= uint32(static_cast<unsigned char>(portName[i])) << (little ? 8 * i : 24 - 8 * i);
    }
    if constexpr (little) return uint64(__builtin_bswap32(size)) << 32 | name;
    return uint64(name) << 32 | size;
}

}  // namespace

ESP::ESP(unsigned portCount, unsigned bufferSize)
    : m_socket(nullptr),
      m_rxBufferSize(0),
      m_txStorage(nullptr),
      m_txRing{1, 0, nullptr, 0, 0},
      m_rxBuffer(nullptr),
      m_rxWrite(0),
      m_rxEnd(0),
      m_headerCount(0),
      m_rxDiscard(false),
      m_ports(nullptr),
      m_portCount(0) {
    if (portCount > 0) {
        m_ports = new (std::nothrow) PortEntry[portCount];
        if (m_ports != nullptr) {
            m_portCount = portCount;
            for (uint32 i = 0; i < portCount; ++i) {
                std::memset(m_ports[i].name, 0, sizeof(m_ports[i].name));
                m_ports[i].key = 0;
                m_ports[i].observer = nullptr;
                m_ports[i].opened = false;
            }
        }
    }
    (void)expandBufferSize(bufferSize);
}

ESP::~ESP() {
    delete[] m_ports;
    delete[] m_txStorage;
    delete[] m_rxBuffer;
}

void ESP::setAllocationHookForTest(AllocationHook hook) { g_allocationHook.store(hook); }

uint32 ESP::fromVComError(uint32 result) {
    if (HLIB_SUCCEEDED(result)) return COMCTRL_OK;
    // The top bit is dropped before the codes are compared, so a failing 0x80000083 becomes 131
    // and is reported as COMCTRL_E_NOMEM. Codes 1 and 2 come out as COMCTRL_OK, which lets
    // onReceived go by the byte count alone in those cases.
    switch (result & 0x7FFFFFFFu) {
        case 1:
        case 2:
            return COMCTRL_OK;
        case 3:
        case 4:
            return COMCTRL_E_NOSPACE;
        case 5:
            return COMCTRL_E_BUSY;
        case 128:
            return COMCTRL_E_ARG;
        case 129:
            return COMCTRL_E_CLOSED;
        case 130:
        case 132:
        case 133:
            return COMCTRL_E_NOTREADY;
        case 131:
            return COMCTRL_E_NOMEM;
        default:
            return COMCTRL_E_FAIL;
    }
}

uint32 ESP::fromRingBuffError(uint32 result) {
    if (HLIB_SUCCEEDED(result)) return COMCTRL_OK;
    switch (result) {
        case 0x80000001u:
            return COMCTRL_E_ARG;
        case 0x80000002u:
            return COMCTRL_E_NOSPACE;
        case 0x80000003u:
            return COMCTRL_E_CLOSED;
        case 0x80000005u:
            return COMCTRL_E_NOTREADY;
        default:
            return COMCTRL_E_FAIL;
    }
}

// The name is cut to 4 characters and zero-padded, then kept a second time as a number so that
// received names can be found with one comparison per port. A null observer is accepted;
// callablePort then answers COMCTRL_E_NOTREADY once the port is open. The opened state is not
// changed.
uint32 ESP::registerVPortObserver(unsigned index, const char* name, IPortObserver* observer) {
    if (index >= m_portCount || name == nullptr) return COMCTRL_E_ARG;
    PortEntry& e = m_ports[index];
    e.observer = observer;
    std::memset(e.name, 0, sizeof(e.name));
    for (uint32 i = 0; i < kNameSize && name[i] != '\0'; ++i) e.name[i] = name[i];
    std::memcpy(&e.key, e.name, kNameSize);
    return COMCTRL_OK;
}

uint32 ESP::openPort(unsigned index) {
    if (index >= m_portCount) return COMCTRL_E_ARG;
    m_ports[index].opened = true;
    return COMCTRL_OK;
}

uint32 ESP::closePort(unsigned index) {
    if (index >= m_portCount) return COMCTRL_E_ARG;
    m_ports[index].opened = false;
    return COMCTRL_OK;
}

bool ESP::isPortOpened(unsigned index) const { return index < m_portCount && m_ports[index].opened; }

uint32 ESP::getPortName(unsigned index, char* buffer, unsigned size) const {
    if (index >= m_portCount || buffer == nullptr || size == 0) return COMCTRL_E_ARG;
    const uint32 length = hlib_strlen(m_ports[index].name, kNameSize);
    const uint32 n = length < size - 1 ? length : size - 1;
    std::memcpy(buffer, m_ports[index].name, n);
    buffer[n] = '\0';
    return COMCTRL_OK;
}

// A frame's name field holds at most 4 characters; a 0x00 ends it early.
const ESP::PortEntry* ESP::findPort(const char* name) const {
    if (name == nullptr) return nullptr;
    for (uint32 i = 0; i < m_portCount; ++i) {
        const char* entry = m_ports[i].name;
        uint32 k = 0;
        while (k < kNameSize && name[k] == entry[k] && name[k] != '\0') ++k;
        // Characters past the fourth are not compared, so "ABCDE" finds the port "ABCD". If the
        // loop stopped earlier, equal characters at k can only both be 0x00, meaning that both
        // names end there.
        if (k == kNameSize || name[k] == entry[k]) return &m_ports[i];
    }
    return nullptr;
}

// Registered names are 0x00-padded: the field matches once the bytes after its first 0x00 are
// cleared as well.
const ESP::PortEntry* ESP::findPortByField(const unsigned char* field) const {
    uint32 key;
    // field needs 4 readable bytes and no terminator. memcpy works at whatever address they lie
    // and keeps the byte order of the stored keys, so the numbers compare correctly on little- and
    // big-endian machines.
    std::memcpy(&key, field, kNameSize);
    // A name of 4 characters, the common case, holds no 0x00 byte.
    if (((key - 0x01010101u) & ~key & 0x80808080u) != 0) {
        unsigned char padded[kNameSize];
        bool ended = false;
        for (uint32 i = 0; i < kNameSize; ++i) {
            ended = ended || field[i] == 0;
            padded[i] = ended ? 0 : field[i];
        }
        std::memcpy(&key, padded, kNameSize);
    }
    for (uint32 i = 0; i < m_portCount; ++i) {
        if (m_ports[i].key == key) return &m_ports[i];
    }
    return nullptr;
}

uint32 ESP::portNameToPortId(const char* name, unsigned* index) const {
    if (index == nullptr) return COMCTRL_E_ARG;
    *index = 0;
    const PortEntry* e = findPort(name);
    if (e == nullptr) return COMCTRL_E_NOPORT;
    *index = static_cast<unsigned>(e - m_ports);
    return COMCTRL_OK;
}

bool ESP::isKnownPortName(const char* name) const { return findPort(name) != nullptr; }

// Goes back to waiting for a header. The next byte from the socket is then read as the start of a
// name, so this belongs at a frame boundary.
void ESP::resetReceive() {
    m_rxWrite = 0;
    m_rxEnd = kHeaderSize;
    m_headerCount = 0;
    m_rxDiscard = false;
}

// An empty frame also counts as held once its header is in, since m_rxWrite and m_rxEnd then both
// equal kHeaderSize. A skipped frame never does, as its payload is not in the buffer.
bool ESP::frameHeld() const { return m_headerCount == kHeaderSize && !m_rxDiscard && m_rxWrite == m_rxEnd; }

uint32 ESP::setCorePort(VCOM::IVCom* socket) {
    m_socket = socket;
    m_streamBroken = false;
    if (m_txStorage != nullptr) (void)hlib_ringBufClear(&m_txRing);
    for (uint32 i = 0; i < m_portCount; ++i) m_ports[i].opened = false;
    // A view finished on the old connection must not be committed on the next one.
    m_txView = EspWriteBuffer();
    resetReceive();
    return COMCTRL_OK;
}

uint32 ESP::clearReceiveBuffer() {
    resetReceive();
    return COMCTRL_OK;
}

uint32 ESP::expandBufferSize(unsigned size) {
    if (size == 0 || m_rxBufferSize > size) return COMCTRL_OK;
    // The ring cannot take a larger capacity; refusing it first keeps a peer's frame length
    // from costing two huge allocations.
    if (size > kMaxBufferSize) return COMCTRL_E_ARG;
    const uint64 bytes = uint64(size) + kHeaderSize;
    unsigned char* tx = allocateBytes(bytes);
    unsigned char* rx = tx != nullptr ? allocateBytes(bytes) : nullptr;
    if (tx == nullptr || rx == nullptr) {
        delete[] tx;
        delete[] rx;
        return COMCTRL_E_NOMEM;
    }
    uint32 moved = 0;
    if (m_txStorage != nullptr) {
        moved = ring::dataSize(m_txRing);
        ring::copyOut(m_txRing, m_txRing.readPos, tx, moved);
    }
    T_RINGBUF_INFO fresh;
    if (HLIB_FAILED(hlib_ringBufInit(1, size, tx, &fresh))) {
        delete[] tx;
        delete[] rx;
        return COMCTRL_E_ARG;
    }
    // The queued bytes now start at index 0. When a ring existed before, size is at least its
    // capacity plus kHeaderSize at this point, so moved is below the new capacity and the position
    // needs no wrap.
    fresh.writePos = moved;

    if (m_rxBuffer == nullptr || (m_rxWrite == 0 && m_headerCount == 0)) {
        resetReceive();
    } else {
        uint64 keep = m_rxWrite;
        // While a payload is skipped, m_rxWrite counts bytes that were never stored and can exceed
        // both buffers; only the header is there to copy.
        if (m_headerCount == kHeaderSize && m_rxDiscard) keep = kHeaderSize;
        std::memcpy(rx, m_rxBuffer, static_cast<std::size_t>(keep));
    }
    // The frame data given to an observer points into the old receive array, so the buffers must
    // not be grown from inside an observer call.
    delete[] m_txStorage;
    delete[] m_rxBuffer;
    m_txStorage = tx;
    m_txRing = fresh;
    m_rxBuffer = rx;
    m_rxBufferSize = size + kHeaderSize;
    m_txView = EspWriteBuffer();
    return COMCTRL_OK;
}

uint32 ESP::copyToRingBuffer(const T_RINGBUF_INFO& view, uint32 size, const char* portName) {
    if (size == 0 || view.writePos == m_txRing.writePos) return COMCTRL_NOTHING;
    if (portName == nullptr) return COMCTRL_E_ARG;
    const uint32 free = ring::freeSize(m_txRing);
    if (uint64(free) < uint64(size) + kHeaderSize) return COMCTRL_E_NOSPACE;
    // The header fills the 8 bytes the view reserved; the payload behind it is committed only
    // together with a complete header.
    const uint64 header = frameHeader(portName, size);
    unsigned char bytes[kHeaderSize];
    std::memcpy(bytes, &header, kHeaderSize);
    ring::copyIn(m_txRing, m_txRing.writePos, bytes, kHeaderSize);
    // The commit goes by the view's position, while size only goes into the header. The two have
    // to agree: for a size of 20 the view must stand 28 bytes past the old position, or the peer
    // loses step.
    m_txRing.writePos = view.writePos;
    return COMCTRL_OK;
}

uint32 ESP::writeToVcom() {
    if (m_socket == nullptr || m_txStorage == nullptr) return COMCTRL_E_NOTREADY;
    const uint32 pending = ring::dataSize(m_txRing);
    if (pending == 0) return COMCTRL_OK;
    uint32 n = pending;
    const uint32 space = m_socket->getRemainSendBuff();
    // The amount is the least of queued bytes, socket space and staging size. One call sends one
    // chunk; what is left goes out in a later call, such as the one from onSent.
    if (pending >= space) n = space;
    if (n == 0) return COMCTRL_OK;
    if (n > kStagingSize) n = kStagingSize;
    // Bytes that lie in one run of the storage go to the socket from there; only a run that the
    // storage's end cuts is put together in the staging area first.
    const uint32 index = m_txRing.readPos & ring::kIndexMask;
    const unsigned char* chunk = static_cast<const unsigned char*>(m_txRing.area) + index;
    // With a capacity of 64, a read index of 60 and n of 10, the storage ends after 4 bytes and
    // the other 6 come from its start.
    if (uint64(index) + n > m_txRing.count) {
        ring::copyOut(m_txRing, m_txRing.readPos, m_staging, n);
        chunk = m_staging;
    }
    m_txRing.readPos = ring::advance(m_txRing.readPos, n, m_txRing.count);
    unsigned sent = 0;
    const uint32 result = m_socket->send(chunk, n, sent);
    // Bytes taken from the ring and not sent are lost: the peer would read every later frame
    // from the middle of one.
    if (sent < n) {
        m_streamBroken = true;
        return COMCTRL_E_CLOSED;
    }
    return fromVComError(result);
}

uint32 ESP::callablePort(const char* portName, const PortEntry*& entry, EspWriteBuffer& view) const {
    entry = findPort(portName);
    return callablePort(entry, view);
}

uint32 ESP::callablePort(const PortEntry* entry, EspWriteBuffer& view) const {
    // An unknown port is not an error here, so COMCTRL_OK alone does not mean that the view is
    // ready; callers test the entry as well.
    if (entry == nullptr) return COMCTRL_OK;
    if (!entry->opened) return COMCTRL_E_CLOSED;
    if (entry->observer == nullptr) return COMCTRL_E_NOTREADY;
    return view.initialize(m_txRing);
}

uint32 ESP::sendEventAction(const char* portName, unsigned char* flags, unsigned mode) {
    if (m_socket == nullptr || m_txStorage == nullptr || flags == nullptr) return COMCTRL_E_NOTREADY;
    *flags = 0;
    const PortEntry* e = nullptr;
    EspWriteBuffer view;
    const uint32 ready = callablePort(portName, e, view);
    if (e == nullptr || ready != COMCTRL_OK) return ready;
    unsigned size = 0;
    uint32 result;
    if (mode == 1) {
        result = e->observer->onSendBufferReady(view, &size, flags);
    } else if (mode == 0) {
        result = e->observer->event(view, &size, nullptr, 0, flags);
    } else {
        return COMCTRL_E_ARG;
    }
    if (HLIB_FAILED(result) || size == 0) return result;
    const uint32 committed = copyToRingBuffer(view.state(), size, e->name);
    if (HLIB_FAILED(committed)) return committed;
    return writeToVcom();
}

uint32 ESP::receiveEventAction(const char* portName, unsigned char* flags) {
    if (m_socket == nullptr || m_txStorage == nullptr || m_rxBuffer == nullptr) return COMCTRL_E_NOTREADY;
    if (flags == nullptr) return COMCTRL_E_ARG;
    *flags = 0;
    const PortEntry* e = findPortByField(reinterpret_cast<const unsigned char*>(portName));
    EspWriteBuffer view;
    const uint32 ready = callablePort(e, view);
    if (e == nullptr || ready != COMCTRL_OK) return ready;
    // An empty frame is accepted without calling the observer. The port checks come first, so it
    // still gives COMCTRL_E_CLOSED on a closed port.
    if (!frameHeld() || m_rxEnd == kHeaderSize) return COMCTRL_OK;
    unsigned size = 0;
    const uint32 length = static_cast<uint32>(m_rxEnd - kHeaderSize);
    const uint32 result = e->observer->event(view, &size, m_rxBuffer + kHeaderSize, length, flags);
    // The observer can answer from within the call. Only its own result is returned, because the
    // callers decide by it whether the frame stays held.
    if (size > 0 && HLIB_SUCCEEDED(copyToRingBuffer(view.state(), size, e->name))) (void)writeToVcom();
    return result;
}

uint32 ESP::redeliverHeld(bool& consumed) {
    unsigned char flags = 0;
    const uint32 result = receiveEventAction(reinterpret_cast<const char*>(m_rxBuffer), &flags);
    // Lack of space, or the keep flag on a success, leaves the frame in the buffer. With any other
    // result, failures included, it is dropped, so a frame that an observer rejects does not block
    // the ones behind it.
    consumed = !(result == COMCTRL_E_NOSPACE || (HLIB_SUCCEEDED(result) && (flags & COMCTRL_FLAG_KEEP) != 0));
    if (!consumed) return COMCTRL_E_NOSPACE;
    resetReceive();
    return result;
}

uint32 ESP::onReceived() {
    if (m_rxBuffer == nullptr || m_socket == nullptr) return COMCTRL_E_NOTREADY;
    if (frameHeld()) return COMCTRL_NOTHING;
    for (;;) {
        if (m_headerCount < kHeaderSize) {
            unsigned got = 0;
            const uint32 r = m_socket->receive(m_rxBuffer + m_rxWrite, kHeaderSize - m_headerCount, got);
            const uint32 mapped = fromVComError(r);
            if (mapped != COMCTRL_OK) return mapped;
            if (got > kHeaderSize - m_headerCount) got = kHeaderSize - m_headerCount;
            m_rxWrite += got;
            m_headerCount += got;
            if (m_headerCount < kHeaderSize) return COMCTRL_OK;
            const uint32 length = readBE32(m_rxBuffer + kNameSize);
            const bool known = findPortByField(m_rxBuffer) != nullptr;
            m_rxDiscard = !known;
            m_rxEnd = kHeaderSize + uint64(length);
            // A buffer made for 100 has 108 bytes: a length of 99 is taken as it is, while 100
            // asks for 108 and gets 116.
            if (known && uint64(length) >= uint64(m_rxBufferSize) - kHeaderSize) {
                // Kept in 64 bits: a length of 0xFFFFFFFF would otherwise wrap to 7 and pass the
                // limit.
                const uint64 needed = uint64(length) + kHeaderSize;
                const uint32 grown = needed > kMaxBufferSize ? COMCTRL_E_ARG : expandBufferSize(static_cast<uint32>(needed));
                if (HLIB_FAILED(grown)) {
                    // The frame cannot be held: its payload is skipped unread, so that the
                    // stream stays in step for the next frame.
                    m_rxDiscard = true;
                    return grown;
                }
            }
        }
        uint64 remaining = m_rxEnd - m_rxWrite;
        if (m_rxDiscard) {
            while (remaining > 0) {
                unsigned char scratch[16];
                // Never more than what remains: a longer read would swallow the next header.
                const unsigned ask = remaining < sizeof(scratch) ? static_cast<unsigned>(remaining) : sizeof(scratch);
                unsigned got = 0;
                const uint32 r = m_socket->receive(scratch, ask, got);
                // No data or a failure only pauses the skipping: m_rxWrite remembers how far it
                // got and the next call goes on from there. Stopping at 0 bytes also keeps the
                // loop from spinning.
                if (fromVComError(r) != COMCTRL_OK || got > ask || got == 0) return COMCTRL_OK;
                m_rxWrite += got;
                remaining -= got;
            }
            resetReceive();
            continue;
        }
        if (remaining > 0) {
            unsigned got = 0;
            const uint32 r = m_socket->receive(m_rxBuffer + m_rxWrite, static_cast<unsigned>(remaining), got);
            const uint32 mapped = fromVComError(r);
            if (got > remaining) got = static_cast<unsigned>(remaining);
            m_rxWrite += got;
            if (m_rxWrite < m_rxEnd) return mapped;
            if (mapped != COMCTRL_OK) {
                resetReceive();
                return mapped;
            }
        }
        unsigned char flags = 0;
        const uint32 delivered = receiveEventAction(reinterpret_cast<const char*>(m_rxBuffer), &flags);
        uint32 result = delivered;
        // The keep flag is turned into COMCTRL_E_NOSPACE, which leaves the frame held. For other
        // results the reset comes before the failure check, so a failed frame is not delivered
        // twice.
        if (HLIB_SUCCEEDED(delivered) && (flags & COMCTRL_FLAG_KEEP) != 0) result = COMCTRL_E_NOSPACE;
        if (result == COMCTRL_E_NOSPACE) return result;
        resetReceive();
        if (HLIB_FAILED(result)) return result;
    }
}

uint32 ESP::onSent() {
    if (m_rxBuffer == nullptr || m_socket == nullptr) return COMCTRL_E_NOTREADY;
    // Sending first frees ring space that an observer may need to answer the held frame. Only with
    // that frame gone can onReceived read on, and the ports get their turn to send last.
    uint32 result = writeToVcom();
    if (HLIB_FAILED(result)) return result;
    if (frameHeld()) {
        bool consumed = false;
        const uint32 delivered = redeliverHeld(consumed);
        if (!consumed || HLIB_FAILED(delivered)) return delivered;
        const uint32 received = onReceived();
        if (HLIB_FAILED(received)) return received;
        result = received;
    }
    for (uint32 i = 0; i < m_portCount; ++i) {
        unsigned char flags = 0;
        uint32 step;
        do {
            // An observer asks for another turn with the again flag and has to stop setting it
            // once it has nothing to send, or the loop does not end. A failed step, such as a full
            // ring, ends only that port's turn and is not returned.
            step = sendEventAction(m_ports[i].name, &flags, 1);
        } while (HLIB_SUCCEEDED(step) && (flags & COMCTRL_FLAG_AGAIN) != 0);
    }
    return result;
}

uint32 ESP::recvEvent() {
    // Only a complete frame is delivered: resetting a partial one would put the stream out of
    // step.
    if (m_rxBuffer == nullptr || !frameHeld()) return COMCTRL_OK;
    bool consumed = false;
    return redeliverHeld(consumed);
}

uint32 ESP::sendEvent(const char* portName, unsigned mode) {
    unsigned char flags = 0;
    uint32 result;
    do {
        result = sendEventAction(portName, &flags, mode);
    } while (HLIB_SUCCEEDED(result) && (flags & COMCTRL_FLAG_AGAIN) != 0);
    return result;
}

uint32 ESP::writeRequest(const char* portName) { return sendEvent(portName, 0); }

uint32 ESP::sendTxBuffer(const EspWriteBuffer& view, unsigned size, const char* portName) {
    const uint32 committed = copyToRingBuffer(view.state(), size, portName);
    if (HLIB_FAILED(committed)) return committed;
    return writeToVcom();
}

IWriteBuffer* ESP::getTxBuffer() {
    if (m_txStorage == nullptr) return nullptr;
    // Each call starts the one shared view afresh from the ring's present state, so content not
    // yet passed to triggerTxBuffer is given up. The object keeps ownership of the view.
    if (m_txView.initialize(m_txRing) != COMCTRL_OK) return nullptr;
    return &m_txView;
}

uint32 ESP::triggerTxBuffer(const char* portName) {
    // What was finished into the shared view, by the ring's own count; a view that the ring has
    // moved past since counts as nothing.
    T_RINGBUF_INFO span = m_txRing;
    span.readPos = m_txRing.writePos;
    span.writePos = m_txView.state().writePos;
    const uint32 distance = m_txStorage != nullptr ? ring::dataSize(span) : 0;
    if (distance <= kHeaderSize) return COMCTRL_OK;
    // The distance includes the reserved header: 28 bytes finished mean a payload of 20. After the
    // commit both positions are equal, so a second call finds 0 and sends nothing.
    const uint32 committed = copyToRingBuffer(m_txView.state(), distance - kHeaderSize, portName);
    if (HLIB_FAILED(committed)) return committed;
    return writeToVcom();
}

}  // namespace ComControl
