/*
 * Keeps the server's callback for derived models and answers each other call with bare success, so
 * a model overrides just the calls it serves.
 */
#include "hosc_OscDeviceController.h"

namespace HOSC {

// A repeated call replaces the pointer; it is not owned here, and callback() returns null before
// the first call.
uint32 OscDeviceController::initialize(IOscDeviceCallback* callback) {
    m_callback = callback;
    return HLIB_OK;
}

uint32 OscDeviceController::getDeviceInfo(std::string&, const std::string&) const { return HLIB_OK; }
uint32 OscDeviceController::getDeviceStatus(std::string&, const std::string&) const { return HLIB_OK; }
uint32 OscDeviceController::changeDeviceMode(const std::string&) { return HLIB_OK; }

uint32 OscDeviceController::runEvent(const std::string&, const std::vector<HVariant>&, SCP::ScpSessionParam&,
                                     std::vector<HVariant>*, uint8) {
    return HLIB_OK;
}

// Success leaves all three numbers as the caller set them, so initialise them before the call.
uint32 OscDeviceController::getListItemNum(const std::string&, uint32&, uint32&, uint32&) { return HLIB_OK; }
uint32 OscDeviceController::getListItem(const std::string&, uint32, HVariant&, bool&) { return HLIB_OK; }
uint32 OscDeviceController::runIdentify(uint32) { return HLIB_OK; }

}  // namespace HOSC
