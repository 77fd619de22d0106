/*
 * Supplies the equality tests and the firing rule for an output that watches one parameter, on top
 * of the state kept by KRVOutCmdValueWatch.
 */
#include "KRVOutCmdDirectValue.h"

#include "KRVFuncTriggerTarget.h"

namespace KRV {

namespace {

constexpr const char* kSource = "main/app/common/functrigger/KRVOutCmdDirectValue";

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
    // The cast wraps negative numbers: a stored -1 equals 4294967295 here.
    return value == static_cast<uint32>(m_value);
}

bool KRVOutCmdDirectValue::holdsFloat(float value) const {
    // Float holds whole numbers exactly only up to 16777216, so a stored 16777217 is compared as
    // 16777216.
    return value == static_cast<float>(m_value);
}

bool KRVOutCmdDirectValue::fires(bool was, bool now, const FuncTrigger::OutPortInfo&) const {
    // Staying equal does not fire again; the value must first differ.
    return now && !was;
}

} // namespace KRV
