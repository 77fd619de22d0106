/*
 * Passes a snapshot recall on to an output port when the recall is the one the setup asks for. The
 * recall arrives as an event whose name is the set's id and whose value is the snapshot number,
 * and both have to match before the listener is called. Parameter changes and reevaluation report
 * nothing. The factory takes the id and the number from the setup and hands them to initialize(),
 * which has to run before events can match.
 */
#include "KRVOutCmdSnapshotRecall.h"

#include "prmset_ParameterSetHandle.h"

#include <new>
#include <string>

namespace KRV {

namespace {
// The order is part of the code: createInstanceImpl() takes index 0 as the id and index 1 as the
// number, and the constructor passes the count of 2.
const char* const kNames[] = {"SnapshotRecall/ParamSetUuid", "SnapshotRecall/SnapshotNumber"};
} // namespace

KRVOutCmdSnapshotRecall::KRVOutCmdSnapshotRecall()
    : m_collection(nullptr), m_snapshotNumber(0), m_listener(nullptr) {}

uint32 KRVOutCmdSnapshotRecall::initialize(PDB::ParameterDBCollection* collection,
                                           const HVariant& parameterSetId, uint32 snapshotNumber,
                                           FuncTrigger::IOutputCommandEventListener* listener) {
    m_collection = collection;
    m_parameterSetId = parameterSetId;
    m_snapshotNumber = snapshotNumber;
    m_listener = listener;
    return HLIB_OK;
}

bool KRVOutCmdSnapshotRecall::acceptReceiveType(FuncTrigger::ReceiveType type) const {
    return type == FuncTrigger::RECEIVE_TYPE_EVENT;
}

uint32 KRVOutCmdSnapshotRecall::onReceivedParameter(const FuncTrigger::OutPortInfo&, PDB::IParameterDB&,
                                                    uint32, uint32, uint32, uint32) {
    return HLIB_OK;
}

uint32 KRVOutCmdSnapshotRecall::onReceivedEvent(const FuncTrigger::OutPortInfo& port, const char* name,
                                                const HVariant& value) {
    // A null name has to be turned away here, because the comparison further down reads it as a
    // string.
    if (name == nullptr || m_listener == nullptr)
        return HLIB_OK;
    // The flag keeps a value that is no number from matching by accident, whatever number the
    // failed conversion returns.
    bool isNumber = false;
    const uint32 number = value.toUInt32(&isNumber);
    if (!isNumber || number != m_snapshotNumber)
        return HLIB_OK;
    // The number is compared first, so the id is turned into text only for events that already
    // carry the right snapshot number.
    if (PRMSET::ParameterSetHandle(m_parameterSetId).uuidString() != name)
        return HLIB_OK;
    return m_listener->onOutputEvent(port.portX, port.portY, port.outputType);
}

// A recall is a moment, not a level, so there is no present state to report again.
uint32 KRVOutCmdSnapshotRecall::reevaluate(const FuncTrigger::OutPortInfo&) {
    return HLIB_OK;
}

KRVOutCmdSnapshotRecallFactory::KRVOutCmdSnapshotRecallFactory() : AbstractOutputCommandFactory(kNames, 2) {}

FuncTrigger::IOutputCommand*
KRVOutCmdSnapshotRecallFactory::createInstanceImpl(uint32, uint32,
                                                   FuncTrigger::IOutputCommandEventListener* listener) {
    KRVOutCmdSnapshotRecall* command = new (std::nothrow) KRVOutCmdSnapshotRecall();
    if (command == nullptr)
        return nullptr;
    (void)command->initialize(&PDB::gPDBCollection, getValue(0), getValue(1).toUInt32(), listener);
    return command;
}

} // namespace KRV
