// One player-protocol OSC message as the codec hands it over: address, tags and arguments.
#ifndef KPCP_OSCMESSAGE_H
#define KPCP_OSCMESSAGE_H

#include "hlib_HVariant.h"

#include <string>
#include <vector>

namespace KPCP {

struct OscMessage {
    std::string address;
    // As received, beginning with ","; empty for a message without a type-tag string.
    std::string typeTags;
    // Decoded arguments in packet order; kinds the protocol does not use are left out.
    std::vector<HVariant> arguments;
};

}  // namespace KPCP

#endif  // KPCP_OSCMESSAGE_H
