/*
 * Reassigns a panel knob by copying values inside the parameter database, without calling the
 * knob's own command. initialize resolves the addresses of matching switch and knob fields once;
 * an event then copies each field from the switch's element (portX, portY) to the knob's element
 * (0, 0), sets the knob's function, sends a refresh message and records portX as the knob's owner.
 * toIndicator reads that owner back to drive the lamp, so the database is the only link between
 * the two. Both go through ready first, because they dereference the collection.
 */
#include "KRVInCmdKnobAssignLUXSwitch.h"

#include "common_BasaltExpression.h"
#include "hlib_cfg.h"
#include "tms_AbstractMessage.h"

#include <new>
#include <string>

namespace KRV {

namespace {

constexpr const char* kSource = "main/app/common/functrigger/KRVInCmdKnobAssignLUXSwitch";
constexpr const char* kEvent = "KRVInCmdKnobAssignLUXSwitch::onTriggerEvent";
constexpr const char* kKnobFunction = "Parameter/ParamEdit";

} // namespace

KRVInCmdKnobAssignLUXSwitch::KRVInCmdKnobAssignLUXSwitch()
    : m_portX(0), m_portY(0), m_factor(kDirectFactor), m_rule(nullptr) {}

uint32 KRVInCmdKnobAssignLUXSwitch::initialize(PDB::ParameterDBCollection* collection, uint32 instanceId,
                                               const PDB::UniqId& panel, const PDB::AddressId& target,
                                               uint32 portX, uint32 portY, uint8 factor,
                                               Expression::IExpressionCollection* expressions) {
    m_target = {collection, target, 0, 0};
    m_portX = portX;
    m_portY = portY;
    m_panel = panel;
    m_factor = factor;
    // The lookup goes through m_target, so the target must be filled in first. No value passes
    // through the rule in this class; ready just requires one, so a null rule makes both the event
    // and the lamp fail.
    m_rule = m_target.rule(expressions);
    // A null collection still returns HLIB_OK and leaves the setup addresses unresolved; ready
    // rejects the command later.
    if (collection == nullptr)
        return HLIB_OK;
    PDB::IParameterDB& db = (*collection)[instanceId];
    // The same index must mean the same field in both arrays, since the event copies entry i to
    // entry i. kKnobSetupNameCount may not exceed kSetupIdCapacity, which is 20.
    for (uint32 i = 0; i < kKnobSetupNameCount; ++i) {
        m_switchSetup[i] = db.getAddressId(panel, (std::string("LUXSwitch/") + kKnobSetupNames[i]).c_str());
        m_knobSetup[i] = db.getAddressId(panel, (std::string("LUXKnob/") + kKnobSetupNames[i]).c_str());
    }
    m_knobFunction = db.getAddressId(panel, "LUXKnob/Function");
    return HLIB_OK;
}

// Takes the caller's line so that the debug break reports the place of the failed call, not this
// helper.
bool KRVInCmdKnobAssignLUXSwitch::ready(unsigned int line) const {
    if (m_target.collection != nullptr && m_rule != nullptr)
        return true;
    (void)hlib_cfg_dbgbrk(kSource, line);
    return false;
}

// Looked up on each call in the "Component" instance, not in the instance given to initialize. It
// dereferences the collection unchecked, so callers must pass ready first.
PDB::AddressId KRVInCmdKnobAssignLUXSwitch::targetSwitchAddress() const {
    PDB::ParameterDBCollection& collection = *m_target.collection;
    return collection[collection._instanceId("Component")].getAddressId(m_panel, "LUXKnob/TargetSwitch");
}

bool KRVInCmdKnobAssignLUXSwitch::acceptTriggerType(FuncTrigger::TriggerType type) const {
    return type == FuncTrigger::TRIGGER_TYPE_EVENT;
}

uint32 KRVInCmdKnobAssignLUXSwitch::onTriggerActiveState(bool) {
    return FT_E_FAIL;
}
uint32 KRVInCmdKnobAssignLUXSwitch::onTriggerContinuousValue(uint32) {
    return FT_E_FAIL;
}

uint32 KRVInCmdKnobAssignLUXSwitch::onTriggerEvent(int) {
    if (!ready(__LINE__))
        return FT_E_FAIL;
    PDB::ParameterDBCollection& collection = *m_target.collection;
    // Overwritten on each pass, so the final status is that of the last field alone: if field 0
    // fails and the last field reads well, the event returns the last read's status.
    uint32 lastRead = HLIB_OK;
    for (uint32 i = 0; i < kKnobSetupNameCount; ++i) {
        PDB::IParameterDB& db = databaseOf(collection, m_switchSetup[i]);
        HVariant value;
        lastRead = db.getVariant(value, m_switchSetup[i], m_portX, m_portY, nullptr, 0);
        // A field that cannot be read is skipped and the knob keeps its earlier value there, while
        // the remaining fields are still copied.
        if (!HLIB_FAILED(lastRead))
            (void)databaseOf(collection, m_knobSetup[i]).setVariant(m_knobSetup[i], 0, 0, value, m_factor);
    }
    (void)databaseOf(collection, m_knobFunction)
        .setVariant(m_knobFunction, 0, 0, HVariant(std::string(kKnobFunction)), m_factor);
    // Sent after the setup and function writes, so a receiver that rereads the knob's setup can
    // find the new assignment. A panel UniqId of 61403 gives a deviceId of 2.
    TMS::AbstractMessage refresh;
    (void)refresh.initialize(TMS::MESSAGE_USER, 0);
    (void)refresh.addData("CommandName", "RefreshLUXSetup");
    // Wraps below the first panel's UniqId, as the receiver expects.
    (void)refresh.addData("deviceId", static_cast<uint32>(m_panel.value() - kPanelUniqIdBase));
    (void)refresh.addData("portX", static_cast<int32>(0));
    (void)refresh.addData("portY", static_cast<int32>(0));
    (void)refresh.sendWithWaiting("ExtCtrl");
    // Only portX is stored as owner, so switches that differ just in portY light together.
    const PDB::AddressId targetSwitch = targetSwitchAddress();
    (void)databaseOf(collection, targetSwitch).setVariant(targetSwitch, 0, 0, HVariant(m_portX), m_factor);
    return HLIB_FAILED(lastRead) ? logFailed(kSource, __LINE__, kEvent) : lastRead;
}

uint32 KRVInCmdKnobAssignLUXSwitch::toIndicator(FuncTrigger::TriggerMode, uint32,
                                                Expression::ColorFormat* colours, uint32 count) const {
    if (!lampsGiven(colours, count, kSource, __LINE__) || !ready(__LINE__))
        return FT_E_FAIL;
    const PDB::AddressId targetSwitch = targetSwitchAddress();
    const uint32 owner =
        databaseOf(*m_target.collection, targetSwitch).getUInt32(targetSwitch, 0, 0, nullptr, 0, nullptr);
    // Only the first lamp is written, whatever the count.
    setLamp(colours[0], owner == m_portX);
    return HLIB_OK;
}

KRVInCmdKnobAssignLUXSwitchFactory::KRVInCmdKnobAssignLUXSwitchFactory()
    : AbstractInputCommandFactory(kKnobSetupNames, kKnobSetupNameCount) {}

// The attribute becomes the factor of every database write the command makes. Value 0 is the
// target address, the first entry of kKnobSetupNames.
FuncTrigger::IInputCommand* KRVInCmdKnobAssignLUXSwitchFactory::createInstanceImpl(uint32 portX, uint32 portY,
                                                                                   uint8 attribute) {
    KRVInCmdKnobAssignLUXSwitch* command = new (std::nothrow) KRVInCmdKnobAssignLUXSwitch();
    if (command == nullptr)
        return nullptr;
    (void)command->initialize(&PDB::gPDBCollection, instanceId(), component(),
                              resolveSetupAddress(getValue(0)), portX, portY, attribute,
                              &BASALT::getExpressionCollection());
    return command;
}

} // namespace KRV
