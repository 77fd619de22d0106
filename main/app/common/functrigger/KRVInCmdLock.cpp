/*
 * Writes a lock flag in the parameter database, either to a given level or as a toggle. The
 * factory resolves the flag's address and hands over the port and write factor, and both handlers
 * then work on that one element, (portX, 0), holding no lock state of their own. Continuous values
 * and lamp requests are logged and refused.
 */
#include "KRVInCmdLock.h"

#include "KRVFuncTriggerTarget.h"
#include "hlib_cfg.h"

#include <new>

namespace KRV {

namespace {

constexpr const char* kSource = "main/app/common/functrigger/KRVInCmdLock";
const char* const kNames[] = {"Locked"};

} // namespace

KRVInCmdLock::KRVInCmdLock() : m_collection(nullptr), m_factor(kDirectFactor), m_portX(0) {}

// Only stores its arguments. A null collection is accepted here and tested again at each trigger.
uint32 KRVInCmdLock::initialize(PDB::ParameterDBCollection* collection, uint8 factor,
                                const PDB::AddressId& locked, uint32 portX) {
    m_collection = collection;
    m_factor = factor;
    m_locked = locked;
    m_portX = portX;
    return HLIB_OK;
}

bool KRVInCmdLock::acceptTriggerType(FuncTrigger::TriggerType type) const {
    return type == FuncTrigger::TRIGGER_TYPE_ACTIVE_STATE || type == FuncTrigger::TRIGGER_TYPE_EVENT;
}

uint32 KRVInCmdLock::onTriggerActiveState(bool active) {
    if (m_collection == nullptr)
        return FT_E_FAIL;
    // Writes the level without reading the flag first, so repeating an active state leaves the
    // same value. The caller gets the write's own result.
    return databaseOf(*m_collection, m_locked).setSInt32(m_locked, m_portX, 0, active ? 1 : 0, m_factor);
}

uint32 KRVInCmdLock::onTriggerEvent(int) {
    // A missing collection is no error for an event, unlike for an active state, which returns
    // FT_E_FAIL.
    if (m_collection == nullptr)
        return HLIB_OK;
    toggleFlag(databaseOf(*m_collection, m_locked), m_locked, m_portX, 0, m_factor);
    return HLIB_OK;
}

uint32 KRVInCmdLock::onTriggerContinuousValue(uint32 basisPoints) {
    (void)hlib_cfg_devicelog_head(kSource, __LINE__);
    (void)hlib_cfg_devicelog_msg("KRVInCmdLock::onTriggerContinuousValue[basisPoint=%u]\n", basisPoints);
    return FT_E_FAIL;
}

uint32 KRVInCmdLock::toIndicator(FuncTrigger::TriggerMode, uint32, Expression::ColorFormat*,
                                 uint32 count) const {
    (void)hlib_cfg_devicelog_head(kSource, __LINE__);
    (void)hlib_cfg_devicelog_msg("KRVInCmdLock::toIndicator[indicatorNum=%u]\n", count);
    return FT_E_FAIL;
}

KRVInCmdLockFactory::KRVInCmdLockFactory() : AbstractInputCommandFactory(kNames, 1) {}

// portY is dropped because the flag has one element per column. Index 0 is "Locked", the only name
// registered.
FuncTrigger::IInputCommand* KRVInCmdLockFactory::createInstanceImpl(uint32 portX, uint32, uint8 attribute) {
    KRVInCmdLock* command = new (std::nothrow) KRVInCmdLock();
    if (command == nullptr)
        return nullptr;
    (void)command->initialize(&PDB::gPDBCollection, attribute, getAddressId(0), portX);
    return command;
}

} // namespace KRV
