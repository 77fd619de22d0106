/*
 * Recalls one snapshot of one parameter set whenever its port reports an event. The factory takes
 * the set's id and the snapshot number from its two named values and the factor from the
 * attribute. onTriggerEvent wraps the id in a handle and passes all three to the parameter-set
 * facade, whose result goes back to the caller. The trigger handlers write a device log entry
 * first, even the two that then refuse the call.
 */
#include "KRVInCmdSnapshotRecall.h"

#include "KRVFuncTriggerTarget.h"
#include "hlib_cfg.h"
#include "prmset_ParameterSetFacade.h"
#include "prmset_ParameterSetHandle.h"

#include <new>

namespace KRV {

namespace {

constexpr const char* kSource = "main/app/common/functrigger/KRVInCmdSnapshotRecall";
// Order matters: createInstanceImpl reads the id as value 0 and the snapshot number as value 1.
const char* const kNames[] = {"SnapshotRecall/ParamSetUuid", "SnapshotRecall/SnapshotNumber"};

} // namespace

KRVInCmdSnapshotRecall::KRVInCmdSnapshotRecall()
    : m_collection(nullptr), m_snapshotNumber(0), m_factor(kDirectFactor) {}

// Nothing is checked here and the result is HLIB_OK for any input; the id is first interpreted
// when an event builds the handle.
uint32 KRVInCmdSnapshotRecall::initialize(PDB::ParameterDBCollection* collection,
                                          const HVariant& parameterSetId, uint32 snapshotNumber,
                                          uint8 factor) {
    m_collection = collection;
    m_parameterSetId = parameterSetId;
    m_snapshotNumber = snapshotNumber;
    m_factor = factor;
    return HLIB_OK;
}

bool KRVInCmdSnapshotRecall::acceptTriggerType(FuncTrigger::TriggerType type) const {
    return type == FuncTrigger::TRIGGER_TYPE_EVENT;
}

uint32 KRVInCmdSnapshotRecall::onTriggerActiveState(bool active) {
    (void)hlib_cfg_devicelog_head(kSource, __LINE__);
    (void)hlib_cfg_devicelog_msg("KRVInCmdSnapshotRecall::onTriggerActiveState[active=%d]\n", active ? 1 : 0);
    return FT_E_FAIL;
}

uint32 KRVInCmdSnapshotRecall::onTriggerEvent(int step) {
    (void)hlib_cfg_devicelog_head(kSource, __LINE__);
    (void)hlib_cfg_devicelog_msg("KRVInCmdSnapshotRecall::onTriggerEvent[diff=%d]\n", step);
    // The handle is rebuilt from the stored id for each event, so none is held between events. The
    // step is only logged: a step of 5 still recalls once.
    const PRMSET::ParameterSetHandle handle(m_parameterSetId);
    return PRMSET::ParameterSetFacade::getInstance().recallSnapshot(handle, m_snapshotNumber, m_factor);
}

uint32 KRVInCmdSnapshotRecall::onTriggerContinuousValue(uint32 basisPoints) {
    (void)hlib_cfg_devicelog_head(kSource, __LINE__);
    (void)hlib_cfg_devicelog_msg("KRVInCmdSnapshotRecall::onTriggerContinuousValue[basisPoint=%u]\n",
                                 basisPoints);
    return FT_E_FAIL;
}

uint32 KRVInCmdSnapshotRecall::toIndicator(FuncTrigger::TriggerMode mode, uint32 basisPoints,
                                           Expression::ColorFormat* colours, uint32 count) const {
    return pressIndicator(mode, basisPoints, colours, count, true, kSource, __LINE__);
}

KRVInCmdSnapshotRecallFactory::KRVInCmdSnapshotRecallFactory() : AbstractInputCommandFactory(kNames, 2) {}

FuncTrigger::IInputCommand* KRVInCmdSnapshotRecallFactory::createInstanceImpl(uint32, uint32,
                                                                              uint8 attribute) {
    KRVInCmdSnapshotRecall* command = new (std::nothrow) KRVInCmdSnapshotRecall();
    if (command == nullptr)
        return nullptr;
    (void)command->initialize(&PDB::gPDBCollection, getValue(0), getValue(1).toUInt32(), attribute);
    return command;
}

} // namespace KRV
