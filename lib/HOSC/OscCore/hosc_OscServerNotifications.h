// The notifications the OSC server sends unasked, one class per message: each set fills the
// fields of one message (0; a negative code or 2 = send nothing).
#ifndef HOSC_OSCSERVERNOTIFICATIONS_H
#define HOSC_OSCSERVERNOTIFICATIONS_H

#include "hlib_HVariant.h"
#include "hlib_defs.h"
#include "hosc_OscMeter.h"
#include "hosc_OscParameter.h"
#include "hosc_OscServerNotification.h"
#include "hosc_OscSessionData.h"

#include <string>
#include <vector>

namespace HOSC {

// A changed value: the values, then their texts. source is the client the change came from.
class OscServerNotificationSET : public OscServerNotification {
public:
    uint32 set(uint8 source, const OscParameter& parameter, const OscSessionData& session, uint32 index, uint32 x,
               uint32 y);
};

// A changed value at the receiving session's resolution, then its texts.
class OscServerNotificationSETN : public OscServerNotification {
public:
    uint32 set(uint8 source, const OscParameter& parameter, const OscSessionData& session, uint32 index, uint32 x,
               uint32 y);
};

class OscServerNotificationMTR : public OscServerNotification {
public:
    uint32 set(const OscMeter& meter, uint32 index);
};

class OscServerNotificationDEVSTATUS : public OscServerNotification {
public:
    uint32 set(const char* status, const char* value);
};

class OscServerNotificationEVENT : public OscServerNotification {
public:
    uint32 set(const char* event, const std::vector<std::string>& values);
};

class OscServerNotificationSSCURRENT_EX : public OscServerNotification {
public:
    uint32 set(const HVariant& category, uint32 index);
};

class OscServerNotificationSSCURRENTT_EX : public OscServerNotification {
public:
    uint32 set(const HVariant& category, const HVariant& numText);
};

class OscServerNotificationSSRECALL_EX : public OscServerNotification {
public:
    uint32 set(const HVariant& category, uint32 index);
};

class OscServerNotificationSSRECALLT_EX : public OscServerNotification {
public:
    uint32 set(const HVariant& category, const HVariant& numText);
};

class OscServerNotificationSSUPDATE_EX : public OscServerNotification {
public:
    uint32 set(const HVariant& category, uint32 index);
};

class OscServerNotificationSSUPDATET_EX : public OscServerNotification {
public:
    uint32 set(const HVariant& category, const HVariant& numText);
};

}  // namespace HOSC

#endif  // HOSC_OSCSERVERNOTIFICATIONS_H
