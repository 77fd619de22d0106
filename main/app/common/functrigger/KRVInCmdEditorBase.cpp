/*
 * Carries the setup, checks and writes common to the parameter editors. setUp stores the target,
 * limits, factor and rule, and each trigger handler calls ready before using them. Positions are
 * converted through the rule between the limits, levels are written directly, and both end in
 * write, which logs failures under the derived class's name.
 */
#include "KRVInCmdEditorBase.h"

#include "hlib_cfg.h"

namespace KRV {

KRVInCmdEditorBase::KRVInCmdEditorBase(const char* source, const char* className)
    : m_source(source), m_className(className), m_factor(kDirectFactor), m_rule(nullptr) {}

void KRVInCmdEditorBase::setUp(PDB::ParameterDBCollection* collection, const PDB::AddressId& target, uint32 x,
                               uint32 y, const HVariant& low, const HVariant& high, uint8 factor,
                               Expression::IExpressionCollection* expressions) {
    m_target = {collection, target, x, y};
    m_low = low;
    m_high = high;
    m_factor = factor;
    // Looked up through m_target, so it must follow the assignment above; null when expressions is
    // null.
    m_rule = m_target.rule(expressions);
}

bool KRVInCmdEditorBase::acceptsType(FuncTrigger::TriggerType type, bool levels) {
    switch (type) {
    case FuncTrigger::TRIGGER_TYPE_EVENT:
    case FuncTrigger::TRIGGER_TYPE_CONTINUOUS_VALUE:
        return true;
    case FuncTrigger::TRIGGER_TYPE_ACTIVE_STATE:
        // Only levels depend on the derived editor; a type not listed here is refused.
        return levels;
    default:
        return false;
    }
}

bool KRVInCmdEditorBase::ready(unsigned int line) const {
    if (m_target.collection != nullptr && m_rule != nullptr)
        return true;
    (void)hlib_cfg_dbgbrk(m_source, line);
    return false;
}

Expression::PrmAttribute KRVInCmdEditorBase::attributes() const {
    // Built anew on each call from the stored limits, which can be narrower than the parameter's
    // own range.
    return m_target.attributes(m_low, m_high);
}

uint32 KRVInCmdEditorBase::write(const HVariant& value, const char* operation) {
    const uint32 r = m_target.write(value, m_factor);
    return HLIB_FAILED(r) ? failed(__LINE__, operation) : r;
}

uint32 KRVInCmdEditorBase::failed(unsigned int line, const char* operation) const {
    return logFailed(m_source, line, m_className, operation);
}

uint32 KRVInCmdEditorBase::onTriggerActiveState(bool active) {
    if (!ready(__LINE__))
        return FT_E_FAIL;
    // Bypasses the rule and m_low and m_high: the target receives the plain number 1 or 0.
    return write(HVariant(active ? 1u : 0u), "onTriggerActiveState");
}

uint32 KRVInCmdEditorBase::onTriggerContinuousValue(uint32 basisPoints) {
    if (!ready(__LINE__))
        return FT_E_FAIL;
    HVariant next;
    // A position the rule cannot convert is logged and nothing is written, so next is used only
    // after success.
    if (!valueAtPosition(*m_rule, attributes(), basisPoints, next)) {
        return failed(__LINE__, "onTriggerContinuousValue");
    }
    return write(next, "onTriggerContinuousValue");
}

} // namespace KRV
