/*
 * Starts a chosen song on the SD player when a port becomes active or sends an event. The factory
 * takes the song number from its one named value and the factor from the attribute, and both
 * handlers end in the same play call. Going inactive counts as success and leaves the player
 * alone, so releasing a switch does not stop the song.
 */
#include "KRVInCmdSDPlaySelectPlay.h"

#include "KRVFuncTriggerTarget.h"
#include "prmset_KRVSDPlayFacade.h"

#include <new>

namespace KRV {

namespace {

constexpr const char* kSource = "main/app/common/functrigger/KRVInCmdSDPlaySelectPlay";
// The factory reads this entry as value 0, and its constructor passes the count as a literal 1;
// keep all three in step.
const char* const kNames[] = {"SDPlay/Index"};

} // namespace

// Song 0 makes a command that was never initialized refuse to play.
KRVInCmdSDPlaySelectPlay::KRVInCmdSDPlaySelectPlay() : m_songNumber(0), m_factor(kDirectFactor) {}

uint32 KRVInCmdSDPlaySelectPlay::initialize(uint32 songNumber, uint8 factor) {
    m_songNumber = songNumber;
    m_factor = factor;
    return HLIB_OK;
}

bool KRVInCmdSDPlaySelectPlay::acceptTriggerType(FuncTrigger::TriggerType type) const {
    return type == FuncTrigger::TRIGGER_TYPE_ACTIVE_STATE || type == FuncTrigger::TRIGGER_TYPE_EVENT;
}

uint32 KRVInCmdSDPlaySelectPlay::onTriggerActiveState(bool active) {
    if (!active)
        return HLIB_OK;
    // The player reads song 0 as "the current song"; a port set up without a song plays nothing.
    if (m_songNumber == 0)
        return FT_E_FAIL;
    return BASALT::KRVSDPlayFacade::getInstance().play(m_songNumber, m_factor);
}

uint32 KRVInCmdSDPlaySelectPlay::onTriggerEvent(int) {
    // Each event counts as one press whatever its step, and the song 0 check applies here too.
    return onTriggerActiveState(true);
}

uint32 KRVInCmdSDPlaySelectPlay::onTriggerContinuousValue(uint32) {
    return FT_E_FAIL;
}

uint32 KRVInCmdSDPlaySelectPlay::toIndicator(FuncTrigger::TriggerMode mode, uint32 basisPoints,
                                             Expression::ColorFormat* colours, uint32 count) const {
    return pressIndicator(mode, basisPoints, colours, count, false, kSource, __LINE__);
}

KRVInCmdSDPlaySelectPlayFactory::KRVInCmdSDPlaySelectPlayFactory() : AbstractInputCommandFactory(kNames, 1) {}

FuncTrigger::IInputCommand* KRVInCmdSDPlaySelectPlayFactory::createInstanceImpl(uint32, uint32,
                                                                                uint8 attribute) {
    KRVInCmdSDPlaySelectPlay* command = new (std::nothrow) KRVInCmdSDPlaySelectPlay();
    if (command == nullptr)
        return nullptr;
    (void)command->initialize(getValue(0).toUInt32(), attribute);
    return command;
}

} // namespace KRV
