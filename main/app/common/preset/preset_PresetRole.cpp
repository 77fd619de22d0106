/*
 * Derives the process's role from the product's application type, asking again on each call.
 */
#include "preset_PresetRole.h"

#include "hlib_HVariant.h"
#include "info_BasaltProductInfo.h"
#include "tms_AbstractThread.h"
#include "tms_ThreadRepository.h"

namespace KRV {

namespace {

constexpr uint32 kEditorSynchronised = 10;

} // namespace

bool PresetRole::isOnlineClient() {
    if (BASALT::BasaltProductInfo::getInstance().applicationType() != BASALT::APP_EDITOR) {
        return false;
    }
    HVariant state;
    (void)TMS::getThreadByName("Sync").getSysParam(state, "EditorState", 0);
    return state.toUInt32() == kEditorSynchronised;
}

// Depends on the numeric order of the application types: any value below APP_FADER_IQC counts as
// the unit, so a new type's position matters.
bool PresetRole::isServer() {
    return BASALT::BasaltProductInfo::getInstance().applicationType() < BASALT::APP_FADER_IQC;
}

} // namespace KRV
