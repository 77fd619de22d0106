// The base of every protocol component of a unit: adapts the multiplexer's two calls into the
// component's operations, and the observer interfaces between components, unit and owner.
#ifndef COMCTRL_UNITCOMPONENT_H
#define COMCTRL_UNITCOMPONENT_H

#include "comctrl_IPort.h"
#include "comctrl_IPortObserver.h"
#include "comctrl_IWriteBuffer.h"
#include "hlib_defs.h"

namespace ComControl {

class UnitComponent;

// Implemented by the unit: a component reports a change of its state.
class IUnitComponentObserver {
public:
    virtual uint32 notify(const UnitComponent& component) = 0;

protected:
    ~IUnitComponentObserver() = default;
};

// Implemented by the unit's owner; every call comes on the owner's thread.
class IUnitConnectObserver {
public:
    virtual uint32 connected(int unitId) = 0;
    virtual uint32 connectFailed(int unitId) = 0;
    virtual uint32 disconnected(int unitId) = 0;
    virtual uint32 unitStateChanged(int unitId) = 0;
    virtual ~IUnitConnectObserver() {}
};

enum SyncDirection : unsigned { SYNC_CLIENT_TO_SERVER = 1, SYNC_SERVER_TO_CLIENT = 2 };

class UnitComponent : public IPortObserver {
public:
    static constexpr unsigned kNameSize = 4;

    // A view with no room: what a component writes into while it has no port.
    class NullTxBuffer final : public IWriteBuffer {
    public:
        unsigned size() const override { return 0; }
        uint32 put(unsigned, unsigned char) override;
        uint32 write(unsigned, const void*, unsigned, unsigned* written) override;
        unsigned char* exportableArea(unsigned, unsigned) override { return nullptr; }
        uint32 finish(unsigned length) override;
    };

    UnitComponent();
    virtual ~UnitComponent();
    UnitComponent(const UnitComponent&) = delete;
    UnitComponent& operator=(const UnitComponent&) = delete;

    uint32 event(IWriteBuffer& view, unsigned* size, const unsigned char* data, unsigned length,
                 unsigned char* flags) override;
    uint32 onSendBufferReady(IWriteBuffer& view, unsigned* size, unsigned char* flags) override;

    virtual uint32 eventReset();
    virtual uint32 eventSend(IWriteBuffer& view, unsigned* size, bool* again);
    virtual uint32 eventReceived(IWriteBuffer& view, unsigned* size, const unsigned char* data, unsigned length,
                                 bool* keep);
    virtual uint32 onSendBufferReadyConcreteProc(IWriteBuffer& view, unsigned* size, bool* again);

    uint32 setPortName(const char* name);
    // Binds port (null unbinds); the component starts afresh either way.
    uint32 setPort(IPort* port);
    uint32 extendReceiveBufferSize(unsigned size);
    uint32 writeRequest();
    IWriteBuffer& getTxBuffer();
    uint32 triggerTxBuffer();
    uint32 sendManually();
    [[nodiscard]] bool isSendable() const { return m_port != nullptr; }
    [[nodiscard]] const char* portname() const { return m_portName; }
    [[nodiscard]] unsigned receiveBufferSize() const { return m_receiveBufferSize; }
    [[nodiscard]] bool isServerSide() const { return m_serverSide; }
    [[nodiscard]] uint32 userId() const { return m_userId; }

protected:
    // What every component's initialize stores.
    void bindUnit(bool serverSide, IUnitComponentObserver& observer) {
        m_serverSide = serverSide;
        m_observer = &observer;
    }
    [[nodiscard]] IUnitComponentObserver* observer() const { return m_observer; }
    void setUserId(uint32 userId) { m_userId = userId; }

private:
    static NullTxBuffer m_sNullTxBuffer;

    IPort* m_port;
    char m_portName[kNameSize + 1];
    uint32 m_receiveBufferSize;
    uint32 m_userId;
    bool m_serverSide;
    IUnitComponentObserver* m_observer;
};

}  // namespace ComControl

#endif  // COMCTRL_UNITCOMPONENT_H
