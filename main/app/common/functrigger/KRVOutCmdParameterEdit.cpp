#include "KRVOutCmdParameterEdit.h"

#include "KRVFuncTriggerTarget.h"
#include "common_BasaltExpression.h"

#include <new>

namespace KRV {

namespace {

constexpr const char* kSource = "main/app/common/functrigger/KRVOutCmdParameterEdit";
const char* const kNames[] = {"Parameter/Address", "Parameter/X", "Parameter/Y", "Parameter/Value"};

} // namespace

KRVOutCmdParameterEdit::KRVOutCmdParameterEdit()
    : KRVOutCmdValueWatch(kSource, "KRVOutCmdParameterEdit"), m_threshold(0) {}

uint32 KRVOutCmdParameterEdit::initialize(PDB::ParameterDBCollection* collection,
                                          const PDB::AddressId& watched, uint32 x, uint32 y, int32 threshold,
                                          Expression::IExpressionCollection* expressions,
                                          FuncTrigger::IOutputCommandEventListener* listener) {
    setUp(collection, watched, x, y, expressions, listener);
    const KRVFuncTriggerTarget element{collection, watched, x, y};
    m_threshold = element.isTwoState() ? 1 : threshold;
    (void)element.read(m_last);
    return HLIB_OK;
}

bool KRVOutCmdParameterEdit::holdsSigned(int32 value) const {
    return m_threshold <= value;
}

bool KRVOutCmdParameterEdit::holdsUnsigned(uint32 value) const {
    return m_threshold >= 0 && static_cast<uint32>(m_threshold) <= value;
}

bool KRVOutCmdParameterEdit::holdsFloat(float value) const {
    return value >= static_cast<float>(m_threshold);
}

bool KRVOutCmdParameterEdit::fires(bool was, bool now, const FuncTrigger::OutPortInfo& port) const {
    return port.direction ? was && !now : now && !was;
}

KRVOutCmdParameterEditFactory::KRVOutCmdParameterEditFactory()
    : AbstractOutputCommandFactory(kNames, sizeof kNames / sizeof kNames[0]) {}

FuncTrigger::IOutputCommand*
KRVOutCmdParameterEditFactory::createInstanceImpl(uint32, uint32,
                                                  FuncTrigger::IOutputCommandEventListener* listener) {
    KRVOutCmdParameterEdit* command = new (std::nothrow) KRVOutCmdParameterEdit();
    if (command == nullptr)
        return nullptr;
    // Read as unsigned and kept signed: 4294967295 is -1.
    (void)command->initialize(&PDB::gPDBCollection, resolveSetupAddress(getValue(0)), getValue(1).toUInt32(),
                              getValue(2).toUInt32(), static_cast<int32>(getValue(3).toUInt32()),
                              &BASALT::getExpressionCollection(), listener);
    return command;
}

} // namespace KRV
