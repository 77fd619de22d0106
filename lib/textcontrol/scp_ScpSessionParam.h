// Per-session value handed to the parameter and device models of the control servers.
#ifndef SCP_SCPSESSIONPARAM_H
#define SCP_SCPSESSIONPARAM_H

#include "hlib_defs.h"
#include "scp_ScpErrorId.h"

namespace SCP {

// How a session wants notification addresses formatted: 0 or 1.
typedef uint32 ScpNotifyAddressType;

class ScpSessionParam {
public:
    ScpSessionParam() : m_notifyAddressType(0) {}
    virtual ~ScpSessionParam() {}

    uint32 clear();
    // SCP_E_INVALID_ARGUMENT (nothing changed) for a type above 1.
    HLIB_NODISCARD uint32 setNotifyAddressType(ScpNotifyAddressType type);
    ScpNotifyAddressType getNotificationAddressType() const { return m_notifyAddressType; }

private:
    ScpNotifyAddressType m_notifyAddressType;
};

}  // namespace SCP

#endif  // SCP_SCPSESSIONPARAM_H
