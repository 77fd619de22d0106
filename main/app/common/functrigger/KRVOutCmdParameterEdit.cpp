/*
 * Tests a watched parameter against a threshold for an output port. Setup settles the threshold
 * and reads the present value into m_last, giving later changes a starting point.
 */
#include "KRVOutCmdParameterEdit.h"

#include "KRVFuncTriggerTarget.h"

namespace KRV {

namespace {

constexpr const char* kSource = "main/app/common/functrigger/KRVOutCmdParameterEdit";

} // namespace

KRVOutCmdParameterEdit::KRVOutCmdParameterEdit()
    : KRVOutCmdValueWatch(kSource, "KRVOutCmdParameterEdit"), m_threshold(0) {}

uint32 KRVOutCmdParameterEdit::initialize(PDB::ParameterDBCollection* collection,
                                          const PDB::AddressId& watched, uint32 x, uint32 y, int32 threshold,
                                          Expression::IExpressionCollection* expressions,
                                          FuncTrigger::IOutputCommandEventListener* listener) {
    setUp(collection, watched, x, y, expressions, listener);
    const KRVFuncTriggerTarget element{collection, watched, x, y};
    // A two-state parameter overrides the given number: with 50, a value of 1 would never reach
    // it.
    m_threshold = element.isTwoState() ? 1 : threshold;
    (void)element.read(m_last);
    return HLIB_OK;
}

bool KRVOutCmdParameterEdit::holdsSigned(int32 value) const {
    return m_threshold <= value;
}

bool KRVOutCmdParameterEdit::holdsUnsigned(uint32 value) const {
    // The sign test guards the cast, which would turn -1 into 4294967295.
    return m_threshold >= 0 && static_cast<uint32>(m_threshold) <= value;
}

bool KRVOutCmdParameterEdit::holdsFloat(float value) const {
    return value >= static_cast<float>(m_threshold);
}

bool KRVOutCmdParameterEdit::fires(bool was, bool now, const FuncTrigger::OutPortInfo& port) const {
    // With threshold 10, going from 9 to 10 fires when the direction is clear, and 10 to 9 when it
    // is set.
    return port.direction ? was && !now : now && !was;
}

} // namespace KRV
