/*
 * Supplies the defaults that stay in force for each call a derived device model does not override.
 * An action left at its default therefore reports success although nothing happened. The callback
 * pointer is the only thing kept.
 */
#include "scp_ScpDeviceController.h"

namespace SCP {

// A later call replaces the pointer, and null is accepted. An override has to call this or set
// m_pCallback itself, or getCallback keeps returning the old pointer.
uint32 ScpDeviceController::initialize(IScpDeviceCallback* callback) {
    m_pCallback = callback;
    return HLIB_OK;
}

uint32 ScpDeviceController::getDeviceInfo(UnicodeString&, const UnicodeString&) const { return HLIB_OK; }

uint32 ScpDeviceController::getDeviceStatus(UnicodeString&, const UnicodeString&) const { return HLIB_OK; }

uint32 ScpDeviceController::changeDeviceMode(const UnicodeString&) { return HLIB_OK; }

uint32 ScpDeviceController::runEvent(const UnicodeString&, const ScpUnicodeStringTable&, ScpSessionParam&,
                                     ScpElementArray<ScpElementString>&, unsigned char) {
    return HLIB_OK;
}

// The three counts stay as the caller passed them, so they need starting values before the call.
uint32 ScpDeviceController::getListItemNum(const UnicodeString&, unsigned int&, unsigned int&, unsigned int&) {
    return HLIB_OK;
}

uint32 ScpDeviceController::getListItem(const UnicodeString&, unsigned int, HVariant&, bool&) { return HLIB_OK; }

uint32 ScpDeviceController::runTimeSync(unsigned int, unsigned int, unsigned int, unsigned int, unsigned int,
                                        unsigned int) {
    return HLIB_OK;
}

uint32 ScpDeviceController::runReboot(unsigned int) { return HLIB_OK; }

uint32 ScpDeviceController::runInitialize(const UnicodeString&, unsigned int) { return HLIB_OK; }

uint32 ScpDeviceController::runIdentify(unsigned int) { return HLIB_OK; }

uint32 ScpDeviceController::runApplyUpdate(const UnicodeString&, unsigned int) { return HLIB_OK; }

}  // namespace SCP
