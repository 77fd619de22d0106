/*
 * Follows one element of a parameter and reports a test on its value, either as a level or as an
 * edge. Derived classes supply the test for each number type and the choice of edge; setUp() gives
 * the element, the collections and the listener. Received changes and reevaluate() both end in
 * evaluate(), which reads the value from the database, tests it, reports and then keeps it as the
 * last value. Edges come from running the test on the last value and on the new one.
 */
#include "KRVOutCmdValueWatch.h"

#include "KRVFuncTriggerTarget.h"
#include "hlib_cfg.h"

namespace KRV {

KRVOutCmdValueWatch::KRVOutCmdValueWatch(const char* source, const char* className)
    : m_collection(nullptr), m_x(0), m_y(0), m_expressions(nullptr), m_listener(nullptr), m_source(source),
      m_className(className) {}

void KRVOutCmdValueWatch::setUp(PDB::ParameterDBCollection* collection, const PDB::AddressId& watched,
                                uint32 x, uint32 y, Expression::IExpressionCollection* expressions,
                                FuncTrigger::IOutputCommandEventListener* listener) {
    m_collection = collection;
    m_watched = watched;
    m_x = x;
    m_y = y;
    m_expressions = expressions;
    m_listener = listener;
}

FuncTrigger::ParameterWatch KRVOutCmdValueWatch::watchedParameter() const {
    return watchOf(m_watched, m_x, m_y, false);
}

bool KRVOutCmdValueWatch::acceptReceiveType(FuncTrigger::ReceiveType type) const {
    return type == FuncTrigger::RECEIVE_TYPE_PARAMETER;
}

// presentType picks the way of reading and may differ from the value's own type, which lets an
// older value be judged like the present one. The return value says whether the type is a number
// at all; result says whether the test holds.
bool KRVOutCmdValueWatch::test(int presentType, const HVariant& value, bool& result) const {
    bool ok = false;
    switch (presentType) {
    case HVariant::SINT: {
        const int32 v = value.toInt32(&ok);
        // The conversion flag comes first, so a number from a failed conversion never reaches the
        // derived test.
        result = ok && holdsSigned(v);
        return true;
    }
    case HVariant::UINT: {
        const uint32 v = value.toUInt32(&ok);
        result = ok && holdsUnsigned(v);
        return true;
    }
    case HVariant::FLT: {
        const float v = value.toFloat(&ok);
        result = ok && holdsFloat(v);
        return true;
    }
    default:
        return false;
    }
}

uint32 KRVOutCmdValueWatch::evaluate(const FuncTrigger::OutPortInfo& port, bool change) {
    // Both collections are required, though only the parameter collection is used here; the
    // derived tests may need the expressions.
    if (m_collection == nullptr || m_expressions == nullptr) {
        (void)hlib_cfg_dbgbrk(m_source, __LINE__);
        return FT_E_FAIL;
    }
    HVariant value;
    (void)databaseOf(*m_collection, m_watched).getVariant(value, m_watched, m_x, m_y, nullptr, 0);
    uint32 result = HLIB_OK;
    bool now = false;
    bool was = false;
    // A state output needs only the present value. The last value is left untested, so whatever it
    // holds cannot make a level report fail.
    if (port.isStateOutput()) {
        if (!test(value.getType(), value, now)) {
            result = FT_E_FAIL;
        } else if (m_listener != nullptr) {
            result = m_listener->onOutputActiveState(port.portX, port.portY, port.outputType, now) & 0xFFu;
        }
    } else if (change) {
        // Both values are read as the present value's type. If the last value cannot be read that
        // way it tests false, so a new value that passes counts as a step from false to true.
        if (!test(value.getType(), value, now) || !test(value.getType(), m_last, was)) {
            result = FT_E_FAIL;
        } else if (m_listener != nullptr && fires(was, now, port)) {
            result = m_listener->onOutputEvent(port.portX, port.portY, port.outputType);
        }
    }
    // Whatever was reported, or failed: the next change is measured from this value.
    m_last = value;
    return result;
}

uint32 KRVOutCmdValueWatch::onReceivedParameter(const FuncTrigger::OutPortInfo& port, PDB::IParameterDB& db,
                                                uint32 componentIndex, uint32 parameterIndex, uint32 x,
                                                uint32 y) {
    // A change in another column or row of the same parameter is dropped here, before the last
    // value could move.
    if (x != m_x || y != m_y || !isChangeOf(m_watched, db, componentIndex, parameterIndex))
        return HLIB_OK;
    // The failure ends in the log and the caller still gets 0, whereas reevaluate() hands back the
    // result of logging it.
    if (HLIB_FAILED(evaluate(port, true)))
        (void)logFailed(m_source, __LINE__, m_className, "onTriggerEvent");
    return HLIB_OK;
}

uint32 KRVOutCmdValueWatch::onReceivedEvent(const FuncTrigger::OutPortInfo&, const char*, const HVariant&) {
    return HLIB_OK;
}

uint32 KRVOutCmdValueWatch::reevaluate(const FuncTrigger::OutPortInfo& port) {
    const uint32 r = evaluate(port, false);
    return HLIB_FAILED(r) ? logFailed(m_source, __LINE__, m_className, "onTriggerEvent") : r;
}

} // namespace KRV
