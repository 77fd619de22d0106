// Change-source factors of parameter changes between the parameter database and the protocol.
#ifndef COMCTRL_FACTORCONVERTER_H
#define COMCTRL_FACTORCONVERTER_H

#include "comctrl_ConsoleNetworkProtocol.h"
#include "hlib_defs.h"

namespace ComControl {

class FactorConverter {
public:
    // On the wire: 0xA1 when the change came from this side's own model, 0xA0 otherwise.
    static constexpr uint32 kCommFactorPeer = 0xA0;
    static constexpr uint32 kCommFactorOther = 0xA1;
    // The factor that marks a value received from the peer on the client side.
    static constexpr uint32 kClientFactor = 16;

    struct ConvertedInfoOnSend {
        uint32 factor;
    };
    struct ConvertedInfoOnReceive {
        uint32 apply;
        uint32 factor;
        bool serverSide;
    };

    static uint32 modelFactorToCommFactor(ConvertedInfoOnSend& out, bool serverSide, uint32 userId,
                                          uint32 modelFactor);
    static uint32 commFactorToModelFactor(ConvertedInfoOnReceive& out, bool serverSide, uint32 userId,
                                          uint32 commFactor);
    [[nodiscard]] static uint32 commFactorForSetParamBlock(bool serverSide, uint32 userId);
    // A change that came from the peer is not sent back to it.
    [[nodiscard]] static bool isSendback(bool serverSide, uint32 modelFactor);
};

class ArrayFactorConverter final : public IPacketDataConverter {
public:
    ArrayFactorConverter(bool serverSide, uint32 userId) : m_serverSide(serverSide), m_userId(userId) {}
    virtual ~ArrayFactorConverter() = default;

    uint32 encodedSize() const override { return 4; }
    uint32 encode(unsigned value) const override;
    uint32 decode(unsigned value) const override;

private:
    bool m_serverSide;
    uint32 m_userId;
};

}  // namespace ComControl

#endif  // COMCTRL_FACTORCONVERTER_H
