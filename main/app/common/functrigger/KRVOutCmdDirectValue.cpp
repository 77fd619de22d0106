#include "KRVOutCmdDirectValue.h"

#include "KRVFuncTriggerTarget.h"
#include "common_BasaltExpression.h"

#include <new>

namespace KRV {

namespace {

constexpr const char* kSource = "main/app/common/functrigger/KRVOutCmdDirectValue";
const char* const kNames[] = {"Parameter/Address", "Parameter/X", "Parameter/Y", "Parameter/Value"};

} // namespace

KRVOutCmdDirectValue::KRVOutCmdDirectValue()
    : KRVOutCmdValueWatch(kSource, "KRVOutCmdDirectValue"), m_value(0) {}

uint32 KRVOutCmdDirectValue::initialize(PDB::ParameterDBCollection* collection, const PDB::AddressId& watched,
                                        uint32 x, uint32 y, int32 value,
                                        Expression::IExpressionCollection* expressions,
                                        FuncTrigger::IOutputCommandEventListener* listener) {
    setUp(collection, watched, x, y, expressions, listener);
    m_value = value;
    return HLIB_OK;
}

bool KRVOutCmdDirectValue::holdsSigned(int32 value) const {
    return value == m_value;
}

bool KRVOutCmdDirectValue::holdsUnsigned(uint32 value) const {
    return value == static_cast<uint32>(m_value);
}

bool KRVOutCmdDirectValue::holdsFloat(float value) const {
    return value == static_cast<float>(m_value);
}

bool KRVOutCmdDirectValue::fires(bool was, bool now, const FuncTrigger::OutPortInfo&) const {
    return now && !was;
}

KRVOutCmdDirectValueFactory::KRVOutCmdDirectValueFactory()
    : AbstractOutputCommandFactory(kNames, sizeof kNames / sizeof kNames[0]) {}

FuncTrigger::IOutputCommand*
KRVOutCmdDirectValueFactory::createInstanceImpl(uint32, uint32,
                                                FuncTrigger::IOutputCommandEventListener* listener) {
    KRVOutCmdDirectValue* command = new (std::nothrow) KRVOutCmdDirectValue();
    if (command == nullptr)
        return nullptr;
    (void)command->initialize(&PDB::gPDBCollection, resolveSetupAddress(getValue(0)), getValue(1).toUInt32(),
                              getValue(2).toUInt32(), static_cast<int32>(getValue(3).toUInt32()),
                              &BASALT::getExpressionCollection(), listener);
    return command;
}

} // namespace KRV
