// The object component's device model for its OSC control server: fixed device information, the
// run mode, and events handed on to the component's OSC thread.
#ifndef OAK_OAKOSCDEVICECONTROLLER_H
#define OAK_OAKOSCDEVICECONTROLLER_H

#include "hlib_defs.h"
#include "hosc_OscDeviceController.h"

#include <string>
#include <vector>

namespace OAK {

class OakOscDeviceController : public HOSC::OscDeviceController {
public:
    OakOscDeviceController() = default;
    ~OakOscDeviceController() override = default;

    // 0x80000004 for a key outside the fixed table; the value is cleared first.
    uint32 getDeviceInfo(std::string& value, std::string const& key) const override;
    // Only "runmode": "booting", "normal" or "????" from the calling thread's "ProductState".
    uint32 getDeviceStatus(std::string& value, std::string const& key) const override;
    // Only "normal", which is passed on to the clients.
    uint32 changeDeviceMode(std::string const& mode) override;
    // 0 once the event is handed on (the work runs later); 0x80000000 when that failed;
    // 0x80000002 when refused while serving, 0x80000004 for a wrong argument count, 0x80000006
    // for an unknown event.
    uint32 runEvent(std::string const& address, std::vector<HVariant> const& args,
                    SCP::ScpSessionParam& session, std::vector<HVariant>* reply, uint8 factor) override;
    // The component has no lists and no identify function: 0x80000006.
    uint32 getListItemNum(std::string const& list, uint32& number, uint32& head, uint32& tail) override;
    uint32 getListItem(std::string const& list, uint32 index, HVariant& data, bool& flag) override;
    uint32 runIdentify(uint32 duration) override;

    uint32 setIsServer(bool isServer);

private:
    bool m_isServer = false;
};

} // namespace OAK

#endif // OAK_OAKOSCDEVICECONTROLLER_H
