/*
 * Turns port triggers into writes of one boolean parameter whose address is resolved once, in
 * initialize, and reused by every later trigger. A level writes its own state while an event
 * inverts the stored value, both with the same write factor. Positions and lamp requests are
 * logged and refused. The factory sets the command up before handing it out.
 */
#include "KRVInCmdDeviceMute.h"

#include "KRVFuncTriggerTarget.h"
#include "hlib_cfg.h"
#include "pdb_UniqId.h"

#include <new>

namespace KRV {

namespace {
constexpr const char* kSource = "main/app/common/functrigger/KRVInCmdDeviceMute";
} // namespace

KRVInCmdDeviceMute::KRVInCmdDeviceMute() : m_collection(nullptr), m_factor(kDirectFactor) {}

uint32 KRVInCmdDeviceMute::initialize(PDB::ParameterDBCollection* collection, uint8 factor) {
    m_collection = collection;
    m_factor = factor;
    // A null collection is accepted here and still gives 0; m_mute then keeps its default, and the
    // level and event handlers stop at their own null test.
    if (collection != nullptr) {
        m_mute =
            (*collection)[collection->_instanceId("ServerSetup")].getAddressId(PDB::UniqId(0), "DeviceMute");
    }
    return HLIB_OK;
}

bool KRVInCmdDeviceMute::acceptTriggerType(FuncTrigger::TriggerType type) const {
    return type == FuncTrigger::TRIGGER_TYPE_ACTIVE_STATE || type == FuncTrigger::TRIGGER_TYPE_EVENT;
}

uint32 KRVInCmdDeviceMute::onTriggerActiveState(bool active) {
    if (m_collection == nullptr)
        return FT_E_FAIL;
    return databaseOf(*m_collection, m_mute).setBool(m_mute, 0, 0, active, m_factor);
}

uint32 KRVInCmdDeviceMute::onTriggerEvent(int) {
    // Without a collection an event still reports 0, whereas a level gives FT_E_FAIL. The toggle
    // below reports no result either, so the 0 says nothing about the write.
    if (m_collection == nullptr)
        return HLIB_OK;
    toggleFlag(databaseOf(*m_collection, m_mute), m_mute, 0, 0, m_factor);
    return HLIB_OK;
}

uint32 KRVInCmdDeviceMute::onTriggerContinuousValue(uint32 basisPoints) {
    (void)hlib_cfg_devicelog_head(kSource, __LINE__);
    (void)hlib_cfg_devicelog_msg("KRVInCmdDeviceMute::onTriggerContinuousValue[basisPoint=%u]\n",
                                 basisPoints);
    return FT_E_FAIL;
}

uint32 KRVInCmdDeviceMute::toIndicator(FuncTrigger::TriggerMode, uint32, Expression::ColorFormat*,
                                       uint32 count) const {
    (void)hlib_cfg_devicelog_head(kSource, __LINE__);
    (void)hlib_cfg_devicelog_msg("KRVInCmdDeviceMute::toIndicator[indicatorNum=%u]\n", count);
    return FT_E_FAIL;
}

KRVInCmdDeviceMuteFactory::KRVInCmdDeviceMuteFactory() : AbstractInputCommandFactory(nullptr, 0) {}

FuncTrigger::IInputCommand* KRVInCmdDeviceMuteFactory::createInstanceImpl(uint32, uint32, uint8 attribute) {
    KRVInCmdDeviceMute* command = new (std::nothrow) KRVInCmdDeviceMute();
    if (command == nullptr)
        return nullptr;
    (void)command->initialize(&PDB::gPDBCollection, attribute);
    return command;
}

} // namespace KRV
