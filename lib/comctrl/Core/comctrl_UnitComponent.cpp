/*
 * Sits between a port and a protocol component and translates in both directions. Calls from the
 * port enter through event and onSendBufferReady, which pass them to virtual operations and turn
 * their bool results into flag bits and their exceptions into a failure code. Calls from the
 * component leave through writeRequest, getTxBuffer, triggerTxBuffer and sendManually, which
 * depend on the port bound by setPort and cope with having none.
 */
#include "comctrl_UnitComponent.h"

#include "comctrl_Defs.h"

#include <cstring>

namespace ComControl {

UnitComponent::NullTxBuffer UnitComponent::m_sNullTxBuffer;

uint32 UnitComponent::NullTxBuffer::put(unsigned, unsigned char) { return COMCTRL_E_NOSPACE; }

// A zero-length write succeeds, so a component with nothing to write sees no error; a longer one
// reports 0 bytes written.
uint32 UnitComponent::NullTxBuffer::write(unsigned, const void*, unsigned length, unsigned* written) {
    if (written != nullptr) *written = 0;
    return length == 0 ? COMCTRL_OK : COMCTRL_E_NOSPACE;
}

uint32 UnitComponent::NullTxBuffer::finish(unsigned length) { return length == 0 ? COMCTRL_OK : COMCTRL_E_NOSPACE; }

UnitComponent::UnitComponent()
    : m_port(nullptr), m_portName{}, m_receiveBufferSize(0), m_userId(0), m_serverSide(false), m_observer(nullptr) {}

UnitComponent::~UnitComponent() = default;

uint32 UnitComponent::eventReset() { return COMCTRL_OK; }
uint32 UnitComponent::eventSend(IWriteBuffer&, unsigned*, bool*) { return COMCTRL_OK; }
uint32 UnitComponent::eventReceived(IWriteBuffer&, unsigned*, const unsigned char*, unsigned, bool*) {
    return COMCTRL_OK;
}
uint32 UnitComponent::onSendBufferReadyConcreteProc(IWriteBuffer&, unsigned*, bool*) { return COMCTRL_OK; }

uint32 UnitComponent::event(IWriteBuffer& view, unsigned* size, const unsigned char* data, unsigned length,
                            unsigned char* flags) {
    if (flags == nullptr) return COMCTRL_E_NOTREADY;
    *flags = 0;
    try {
        // Non-null data selects the receive path, even with length 0. That path skips the room
        // check below, so input still reaches the component when the view is full.
        if (data != nullptr) {
            bool keep = false;
            const uint32 result = eventReceived(view, size, data, length, &keep);
            if (keep) *flags = COMCTRL_FLAG_KEEP;
            return result;
        }
        if (view.size() == 0) return COMCTRL_E_NOSPACE;
        bool again = false;
        const uint32 result = eventSend(view, size, &again);
        if (again) *flags = COMCTRL_FLAG_AGAIN;
        return result;
    } catch (...) {
        // The flag bit is set after the operation returns, so an exception leaves *flags at 0.
        return COMCTRL_E_FAIL;
    }
}

uint32 UnitComponent::onSendBufferReady(IWriteBuffer& view, unsigned* size, unsigned char* flags) {
    if (flags == nullptr) return COMCTRL_E_NOTREADY;
    *flags = 0;
    if (view.size() == 0) return COMCTRL_E_NOSPACE;
    try {
        bool again = false;
        const uint32 result = onSendBufferReadyConcreteProc(view, size, &again);
        if (again) *flags = COMCTRL_FLAG_AGAIN;
        return result;
    } catch (...) {
        return COMCTRL_E_FAIL;
    }
}

uint32 UnitComponent::setPortName(const char* name) {
    if (name == nullptr) return COMCTRL_E_ARG;
    // Clearing all five bytes and copying at most four keeps a terminating NUL: "ABCDE" is stored
    // as "ABCD".
    std::memset(m_portName, 0, sizeof(m_portName));
    std::strncpy(m_portName, name, kNameSize);
    return COMCTRL_OK;
}

uint32 UnitComponent::setPort(IPort* port) {
    // The port is detached while eventReset runs, so anything the reset writes lands in the null
    // buffer and not in the old or new port. The buffer size requested earlier is then passed to
    // the new port.
    m_port = nullptr;
    (void)eventReset();
    m_port = port;
    return port != nullptr ? port->expandBufferSize(m_receiveBufferSize) : COMCTRL_OK;
}

uint32 UnitComponent::extendReceiveBufferSize(unsigned size) {
    m_receiveBufferSize = size;
    return m_port != nullptr ? m_port->expandBufferSize(size) : COMCTRL_OK;
}

uint32 UnitComponent::writeRequest() {
    if (m_port == nullptr) return COMCTRL_E_CLOSED;
    return m_port->writeRequest(m_portName);
}

IWriteBuffer& UnitComponent::getTxBuffer() {
    IWriteBuffer* view = m_port != nullptr ? m_port->getTxBuffer() : nullptr;
    return view != nullptr ? *view : m_sNullTxBuffer;
}

uint32 UnitComponent::triggerTxBuffer() {
    if (m_port == nullptr) return COMCTRL_E_CLOSED;
    return m_port->triggerTxBuffer(m_portName);
}

// Fetches a fresh view per round and triggers the port when eventSend produced bytes; a round with
// size 0 and again set simply goes round once more. Unlike event, it calls eventSend even when the
// view has no room.
uint32 UnitComponent::sendManually() {
    for (;;) {
        IWriteBuffer& view = getTxBuffer();
        unsigned size = 0;
        bool again = false;
        uint32 result = eventSend(view, &size, &again);
        if (HLIB_SUCCEEDED(result) && size > 0) {
            if (m_port == nullptr) return COMCTRL_E_CLOSED;
            result = triggerTxBuffer();
        }
        if (HLIB_FAILED(result) || !again) return result;
    }
}

}  // namespace ComControl
