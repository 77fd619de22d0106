/*
 * Keeps one session's notification address type at 0 or 1 by refusing larger values unchanged.
 */
#include "scp_ScpSessionParam.h"

namespace SCP {

uint32 ScpSessionParam::clear() {
    m_notifyAddressType = 0;
    return HLIB_OK;
}

uint32 ScpSessionParam::setNotifyAddressType(ScpNotifyAddressType type) {
    if (type > 1) return SCP_E_INVALID_ARGUMENT;
    m_notifyAddressType = type;
    return HLIB_OK;
}

}  // namespace SCP
