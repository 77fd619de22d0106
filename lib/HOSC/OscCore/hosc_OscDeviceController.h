// Device model of the OSC server: the application derives from it; the defaults return 0 and
// write none of their outputs.
#ifndef HOSC_OSCDEVICECONTROLLER_H
#define HOSC_OSCDEVICECONTROLLER_H

#include "hlib_HVariant.h"
#include "hlib_defs.h"
#include "hosc_IOscDeviceCallback.h"
#include "scp_ScpSessionParam.h"

#include <string>
#include <vector>

namespace HOSC {

class OscDeviceController {
public:
    OscDeviceController() : m_callback(nullptr) {}
    virtual ~OscDeviceController() {}

    // Called again on every server initialisation; an override hands the callback to this class.
    virtual uint32 initialize(IOscDeviceCallback* callback);
    virtual uint32 getDeviceInfo(std::string& value, const std::string& key) const;
    virtual uint32 getDeviceStatus(std::string& value, const std::string& key) const;
    virtual uint32 changeDeviceMode(const std::string& mode);
    virtual uint32 runEvent(const std::string& event, const std::vector<HVariant>& args,
                            SCP::ScpSessionParam& param, std::vector<HVariant>* reply, uint8 source);
    // Size and first and last item of a list.
    virtual uint32 getListItemNum(const std::string& category, uint32& number, uint32& head, uint32& tail);
    virtual uint32 getListItem(const std::string& category, uint32 index, HVariant& data, bool& flag);
    virtual uint32 runIdentify(uint32 duration);

protected:
    IOscDeviceCallback* callback() const { return m_callback; }

private:
    IOscDeviceCallback* m_callback;
};

}  // namespace HOSC

#endif  // HOSC_OSCDEVICECONTROLLER_H
