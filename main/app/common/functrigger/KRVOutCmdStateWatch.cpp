/*
 * Turns changes of one state parameter into reports to a listener, while derived classes decide
 * what counts as on and which edge fires. setUp() has to resolve the address first. A received
 * change is checked against that address and evaluated as a change; reevaluate() runs the same
 * evaluation without edges. Both paths read the state afresh from the database and move the last
 * state, which the next edge is measured from.
 */
#include "KRVOutCmdStateWatch.h"

#include "KRVFuncTriggerTarget.h"
#include "hlib_cfg.h"
#include "pdb_UniqId.h"

namespace KRV {

KRVOutCmdStateWatch::KRVOutCmdStateWatch(const char* source, const char* className,
                                         bool breakWithoutCollection)
    : m_collection(nullptr), m_listener(nullptr), m_lastState(false), m_source(source),
      m_className(className), m_breakWithoutCollection(breakWithoutCollection) {}

void KRVOutCmdStateWatch::setUp(PDB::ParameterDBCollection* collection, const char* databaseName,
                                uint32 uniqId, const char* address,
                                FuncTrigger::IOutputCommandEventListener* listener) {
    m_collection = collection;
    m_listener = listener;
    // Without a collection the address stays unresolved; evaluate() then fails before it would use
    // it.
    if (collection != nullptr) {
        m_address =
            (*collection)[collection->_instanceId(databaseName)].getAddressId(PDB::UniqId(uniqId), address);
    }
}

FuncTrigger::ParameterWatch KRVOutCmdStateWatch::watchedParameter() const {
    return watchOf(m_address, 0, 0, true);
}

bool KRVOutCmdStateWatch::acceptReceiveType(FuncTrigger::ReceiveType type) const {
    return type == FuncTrigger::RECEIVE_TYPE_PARAMETER;
}

// State outputs get the present level on each evaluation, even when it has not moved. Event
// outputs are reported to only when change is set and fires() accepts the step from the old state
// to the new one.
uint32 KRVOutCmdStateWatch::evaluate(const FuncTrigger::OutPortInfo& port, bool change) {
    if (m_collection == nullptr) {
        if (m_breakWithoutCollection)
            (void)hlib_cfg_dbgbrk(m_source, __LINE__);
        return FT_E_FAIL;
    }
    const bool now = state(databaseOf(*m_collection, m_address));
    const bool was = m_lastState;
    // The new state is stored before any report, so a missing listener or a failing report does
    // not leave an old state behind. If the state goes from false to true with no listener, a
    // later true to true is no edge.
    m_lastState = now;
    if (m_listener == nullptr)
        return HLIB_OK;
    // Only the low byte of the listener's answer is kept here, so 0x80000001 would come back as 1;
    // the event report below is returned whole.
    if (port.isStateOutput())
        return m_listener->onOutputActiveState(port.portX, port.portY, port.outputType, now) & 0xFFu;
    if (change && fires(was, now, port))
        return m_listener->onOutputEvent(port.portX, port.portY, port.outputType);
    return HLIB_OK;
}

uint32 KRVOutCmdStateWatch::onReceivedParameter(const FuncTrigger::OutPortInfo& port, PDB::IParameterDB& db,
                                                uint32 componentIndex, uint32 parameterIndex, uint32,
                                                uint32) {
    // The element's position is not compared, because a change in any element of the parameter
    // counts.
    if (!isChangeOf(m_address, db, componentIndex, parameterIndex))
        return HLIB_OK;
    const uint32 r = evaluate(port, true);
    return HLIB_FAILED(r) ? logFailed(m_source, __LINE__, m_className, "onTriggerEvent") : r;
}

uint32 KRVOutCmdStateWatch::onReceivedEvent(const FuncTrigger::OutPortInfo&, const char*, const HVariant&) {
    return HLIB_OK;
}

uint32 KRVOutCmdStateWatch::reevaluate(const FuncTrigger::OutPortInfo& port) {
    return evaluate(port, false);
}

} // namespace KRV
