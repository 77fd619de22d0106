/*
 * Translates change-source factors between the model's values and the two wire values, and decides
 * on the client whether a received change is applied and which changes go back out.
 */
#include "comctrl_FactorConverter.h"

namespace ComControl {

uint32 FactorConverter::modelFactorToCommFactor(ConvertedInfoOnSend& out, bool serverSide, uint32 userId,
                                                uint32 modelFactor) {
    // A server with userId 5 sends 0xA0 for factor 5 and 0xA1 for factor 7; a client sends 0xA0
    // for every factor.
    out.factor = (serverSide && modelFactor != userId) ? kCommFactorOther : kCommFactorPeer;
    return 0;
}

uint32 FactorConverter::commFactorToModelFactor(ConvertedInfoOnReceive& out, bool serverSide, uint32 userId,
                                                uint32 commFactor) {
    if (serverSide) {
        out.apply = 1;
        out.factor = userId & 0xFF;
    } else if (commFactor != kCommFactorPeer) {
        out.apply = 1;
        out.factor = kClientFactor;
    } else {
        // 0xA0 tells a client that the change was its own, so it is not applied again.
        out.apply = 0;
        out.factor = 0;
    }
    out.serverSide = serverSide;
    return 0;
}

uint32 FactorConverter::commFactorForSetParamBlock(bool, uint32) { return kClientFactor; }

bool FactorConverter::isSendback(bool serverSide, uint32 modelFactor) {
    return serverSide || modelFactor != kClientFactor;
}

uint32 ArrayFactorConverter::encode(unsigned value) const {
    FactorConverter::ConvertedInfoOnSend out{};
    (void)FactorConverter::modelFactorToCommFactor(out, m_serverSide, m_userId, value);
    return out.factor;
}

uint32 ArrayFactorConverter::decode(unsigned value) const {
    FactorConverter::ConvertedInfoOnReceive out{};
    (void)FactorConverter::commFactorToModelFactor(out, m_serverSide, m_userId, value);
    return out.factor;
}

}  // namespace ComControl
