/*
 * Implements the channel-less default-value getters by handing five zero channels to the overloads
 * that take channels, so an implementer writes the lookup once.
 */
#include "devctrl_IFacade.h"

namespace DeviceControl {

uint32 IFacade::getPrmDefFast(HVariant* out, char const* root, uint32 const* fast, uint32 depth) {
    uint32 const channels[5] = {};
    return getPrmDefFast(out, root, fast, channels, depth);
}

uint32 IFacade::getPrmDef(HVariant* out, char const* root, char const* address, uint32 length) {
    uint32 const channels[5] = {};
    return getPrmDef(out, root, address, length, channels, 5);
}

} // namespace DeviceControl
