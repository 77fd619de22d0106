// The unit that stands for a client whose connection the listening side accepted.
#ifndef COMCTRL_CLIENTUNIT_H
#define COMCTRL_CLIENTUNIT_H

#include "comctrl_AbstractUnit.h"

namespace ComControl {

class ClientUnit : public AbstractUnit {
public:
    ClientUnit();
    ~ClientUnit() override;

    [[nodiscard]] bool isServerUnit() const override { return false; }
    uint32 disconnect() override;
    [[nodiscard]] signed char sessionId() const { return m_sessionId; }

    // The socket events, handed over by the listening side.
    uint32 socketAccepted(unsigned port, VCOM::IVCom* socket, signed char session);
    uint32 socketDisconnected(unsigned port);
    uint32 socketConnectionFailed(unsigned port, uint32 error);
    uint32 socketCommunicationFailed(unsigned port, uint32 error);
    uint32 socketReceived(unsigned port);
    uint32 socketSent(unsigned port);

private:
    signed char m_sessionId;
    VCOM::IVCom* m_socket;
};

}  // namespace ComControl

#endif  // COMCTRL_CLIENTUNIT_H
