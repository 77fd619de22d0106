// The device model the application derives for the text control protocol's server: information,
// status, modes, events, lists and maintenance actions. Every default answers 0 and writes nothing.
#ifndef SCP_SCPDEVICECONTROLLER_H
#define SCP_SCPDEVICECONTROLLER_H

#include "hlib_HVariant.h"
#include "hlib_defs.h"
#include "scp_IScpDeviceCallback.h"
#include "scp_ScpElementArray.h"
#include "scp_ScpElementString.h"
#include "scp_ScpSessionParam.h"
#include "scp_ScpUnicodeStringTable.h"
#include "scp_ScpUtil.h"

namespace SCP {

// Gives the protocol server one set of virtual calls to reach the device through. An application
// derives from it and overrides the calls its device supports. The one piece of shared state is
// the callback pointer, which initialize sets and derived classes use to reach the other side, so
// initialize has to come before any use of it.
class ScpDeviceController {
public:
    ScpDeviceController() : m_pCallback(nullptr) {}
    // Virtual, so a derived controller can be deleted through a pointer to this class.
    virtual ~ScpDeviceController() {}

    virtual uint32 initialize(IScpDeviceCallback* callback);
    // Const like getDeviceStatus, so an override must repeat the const, or it declares a new
    // method and the default still answers.
    virtual uint32 getDeviceInfo(UnicodeString& data, const UnicodeString& tag) const;
    virtual uint32 getDeviceStatus(UnicodeString& data, const UnicodeString& tag) const;
    virtual uint32 changeDeviceMode(const UnicodeString& mode);
    virtual uint32 runEvent(const UnicodeString& eventid, const ScpUnicodeStringTable& keys, ScpSessionParam& param,
                            ScpElementArray<ScpElementString>& data, unsigned char session);
    virtual uint32 getListItemNum(const UnicodeString& category, unsigned int& number, unsigned int& head,
                                  unsigned int& tail);
    virtual uint32 getListItem(const UnicodeString& category, unsigned int index, HVariant& data, bool& flag);
    virtual uint32 runTimeSync(unsigned int year, unsigned int month, unsigned int day, unsigned int hour,
                               unsigned int minute, unsigned int second);
    virtual uint32 runReboot(unsigned int delay);
    virtual uint32 runInitialize(const UnicodeString& mode, unsigned int delay);
    virtual uint32 runIdentify(unsigned int duration);
    virtual uint32 runApplyUpdate(const UnicodeString& mode, unsigned int delay);

    // Null until initialize has stored a callback, so check it before use.
    IScpDeviceCallback* getCallback() const { return m_pCallback; }

protected:
    // Not owned: the destructor leaves it alone, and the callback object must outlive its use
    // here.
    IScpDeviceCallback* m_pCallback;
};

}  // namespace SCP

#endif  // SCP_SCPDEVICECONTROLLER_H
