/*
 * Keeps one port's value in two forms, raw in the port's own type and normalised from 0 to
 * 1,000,000, and converts between them through the port's expression. initialize sets the kind,
 * range and rule; until then setValue, setNormValue, setString and setEvent refuse to work. The
 * setters bring their input into the port's form and hand it to store, which raises the dirty flag
 * on a change. receive does the same with another port's value, rescaling or clipping it by kind.
 * The flag then stays up until dataConsumed, resetData or a new initialize lowers it. No method
 * takes a lock.
 */
#include "logic_LogicData.h"

#include "hlib_cfg.h"
#include "logic_Helper.h"

#include <cmath>
#include <cstdint>
#include <utility>

namespace LogicCtrl {

namespace {

constexpr const char* kSource = "lib/LogicCtrl/logic_LogicData";

bool isValueKind(LogicDataType t) { return t >= LOGIC_DATA_NORMALIZED && t <= LOGIC_DATA_STRING; }
// The signed kinds are 3, 5 and 6, with float as 4 between them, so they are tested one by one
// rather than as a span.
bool isSignedKind(LogicDataType t) {
    return t == LOGIC_DATA_SIGNED || t == LOGIC_DATA_SIGNED_5 || t == LOGIC_DATA_SIGNED_6;
}
bool isRangedKind(LogicDataType t) { return t >= LOGIC_DATA_UNSIGNED && t <= LOGIC_DATA_SIGNED_6; }

// Reports the caller's line as a debug break and hands the code back, so a check can refuse and
// return in one statement.
uint32 refuse(uint32 result, unsigned line) {
    (void)hlib_cfg_dbgbrk(kSource, line);
    return result;
}

// Integer reading of a value: unsigned when it is unsigned, else signed (non-numbers give 0).
int64_t integerOf(const HVariant& v) {
    // The 64-bit result keeps an unsigned 4,000,000,000 positive and a signed -5 negative, so both
    // can be clamped by the same code.
    return v.getType() == HVariant::UINT ? static_cast<int64_t>(v.toUInt32()) : static_cast<int64_t>(v.toInt32());
}

// Accepts the bounds in either order, since setRange stores them unchecked: 5 with bounds 10 and 0
// gives lo 0 and hi 10, and stays 5.
template <class T>
T clampOrdered(T x, T a, T b) {
    const T lo = a < b ? a : b;
    const T hi = a < b ? b : a;
    return x < lo ? lo : (x > hi ? hi : x);
}

// Float ports meet the rule on a scale of 1,000,000 per unit; beyond the 32-bit range the value
// saturates, and NaN counts as 0, so no float reaches an integer conversion it cannot take.
int32 scaledFloat(float f) {
    // 1.5 becomes 1,500,000, while 3000.0 would be 3,000,000,000 and saturates at INT32_MAX. The
    // work is done in double because a float cannot hold 2147483647 exactly.
    const double d = static_cast<double>(f) * static_cast<double>(kLogicNormFullScale);
    if (std::isnan(d)) return 0;
    if (d >= 2147483647.0) return INT32_MAX;
    if (d <= -2147483648.0) return INT32_MIN;
    return static_cast<int32>(d);
}

}  // namespace

LogicData::LogicData()
    : m_type(LOGIC_DATA_NONE),
      m_resolution(1),
      m_normValue(0),
      m_eventCount(0),
      m_dirty(false),
      m_expression(logic_GetExpression("")) {}

LogicData::LogicData(LogicDataType type, const char* expressionName) : LogicData() {
    const uint32 r = initialize(type, expressionName, HVariant(), HVariant(), 1);
    if (HLIB_SUCCEEDED(r) && type != LOGIC_DATA_EVENT) (void)hlib_cfg_dbgbrk(kSource, __LINE__);
}

LogicData::LogicData(LogicDataType type, const HVariant& value, const char* expressionName, const HVariant& min,
                     const HVariant& max, uint32 resolution)
    : LogicData() {
    // A refused kind leaves the object as the default constructor made it, with kind
    // LOGIC_DATA_NONE and no value.
    if (HLIB_FAILED(initialize(type, expressionName, min, max, resolution))) return;
    if (type == LOGIC_DATA_EVENT)
        (void)hlib_cfg_dbgbrk(kSource, __LINE__);
    else
        (void)setValue(value);
}

LogicData::LogicData(const LogicData& other) : LogicData() { copyFrom(other); }

// A move is a plain copy, so the source keeps its value. Delegating to the default constructor
// first matters, because copyFrom leaves the event count alone and it must start at 0.
LogicData::LogicData(LogicData&& other) noexcept : LogicData() { copyFrom(other); }

LogicData& LogicData::operator=(const LogicData& other) {
    if (this != &other) copyFrom(other);
    // Set outside the test, so that even a self-assignment marks the value dirty.
    m_dirty = true;
    return *this;
}

LogicData& LogicData::operator=(LogicData&& other) noexcept {
    if (this != &other) copyFrom(other);
    m_dirty = true;
    return *this;
}

LogicData::~LogicData() = default;

void LogicData::copyFrom(const LogicData& other) {
    m_type = other.m_type;
    m_min = other.m_min;
    m_max = other.m_max;
    m_resolution = other.m_resolution;
    m_value = other.m_value;
    m_prevValue = other.m_prevValue;
    m_normValue = other.m_normValue;
    // Only the pointer is copied: both objects then share one expression, and the destructor does
    // not free it.
    m_expression = other.m_expression;
    // The count is the target's own; a copy always waits to be consumed.
    m_dirty = true;
}

// The arguments count only for kinds 2 to 6. A normalised port is fixed at 0 to 1,000,000, and
// texts and events carry no bounds.
void LogicData::setRange(const HVariant& min, const HVariant& max, uint32 resolution) {
    if (m_type == LOGIC_DATA_NORMALIZED) {
        m_min = 0u;
        m_max = kLogicNormFullScale;
        m_resolution = kLogicNormFullScale;
    } else if (m_type == LOGIC_DATA_STRING || m_type == LOGIC_DATA_EVENT) {
        (void)m_min.clear();
        (void)m_max.clear();
        m_resolution = 1;
    } else {
        m_min = min;
        m_max = max;
        m_resolution = resolution;
    }
}

uint32 LogicData::initialize(LogicDataType type, const char* expressionName, const HVariant& min,
                             const HVariant& max, uint32 resolution) {
    // Checked before anything is written, so a refused call leaves the previous set-up whole.
    if (type < LOGIC_DATA_NORMALIZED || type > LOGIC_DATA_EVENT) return refuse(HLIB_E_ARG, __LINE__);
    m_type = type;
    setRange(min, max, resolution);
    (void)m_value.clear();
    (void)m_prevValue.clear();
    m_normValue = 0;
    m_dirty = false;
    m_expression = logic_GetExpression(expressionName);
    return HLIB_OK;
}

uint32 LogicData::changeAttr(const char* expressionName, const HVariant& min, const HVariant& max,
                             uint32 resolution, bool reapply) {
    if (m_type < LOGIC_DATA_NORMALIZED || m_type > LOGIC_DATA_EVENT) return refuse(HLIB_E_ARG, __LINE__);
    // Range and rule must both be in place before the value is reapplied, as setValue clips with
    // the one and normalises with the other. With a new range of 0 to 50, an unsigned 80 becomes
    // 50 and turns dirty. Without reapply the normalised value stays as worked out under the old
    // range.
    setRange(min, max, resolution);
    m_expression = logic_GetExpression(expressionName);
    // Texts and events have no range to clip into.
    if (reapply && m_type != LOGIC_DATA_STRING && m_type != LOGIC_DATA_EVENT) {
        const HVariant current = m_value;
        (void)setValue(current);
    }
    return HLIB_OK;
}

const HVariant& LogicData::getValue() const {
    // Static because the method returns a reference, which must outlive the call.
    static const HVariant empty;
    if (isValueKind(m_type)) return m_value;
    (void)hlib_cfg_dbgbrk(kSource, __LINE__);
    return empty;
}

uint32 LogicData::getEventCount() const {
    if (m_type == LOGIC_DATA_EVENT) return m_eventCount;
    (void)hlib_cfg_dbgbrk(kSource, __LINE__);
    return 0;
}

// Only raises the flag: after 5, 7, 7 the last store sees no change, yet the port stays dirty from
// the step 5 to 7 until it is consumed.
void LogicData::store(const HVariant& value) {
    m_prevValue = m_value;
    m_value = value;
    if (m_value != m_prevValue) m_dirty = true;
}

// The result has the variant type of the port's kind. Clamping happens in 64 bits before the cast
// back, so a signed -5 for an unsigned port of 0 to 100 gives 0 instead of wrapping to a huge
// number and ending at 100. Kinds without a range here, such as text, get the value back
// unchanged.
HVariant LogicData::clipValue(const HVariant& value) const {
    if (isSignedKind(m_type)) {
        const int64_t x = integerOf(value);
        return HVariant(static_cast<int32>(clampOrdered<int64_t>(x, m_min.toInt32(), m_max.toInt32())));
    }
    if (m_type == LOGIC_DATA_NORMALIZED || m_type == LOGIC_DATA_UNSIGNED) {
        const int64_t x = integerOf(value);
        return HVariant(static_cast<uint32>(clampOrdered<int64_t>(x, m_min.toUInt32(), m_max.toUInt32())));
    }
    if (m_type == LOGIC_DATA_FLOAT) return HVariant(clampOrdered(value.toFloat(), m_min.toFloat(), m_max.toFloat()));
    return value;
}

HVariant LogicData::scaleAndClipValue(const HVariant& value, uint32 sourceResolution,
                                      uint32 targetResolution) const {
    // A zero on either side resets both resolutions, so the value is then clipped without being
    // scaled.
    if (sourceResolution == 0 || targetResolution == 0) {
        (void)hlib_cfg_dbgbrk(kSource, __LINE__);
        sourceResolution = 1;
        targetResolution = 1;
    }
    const int64_t s = sourceResolution;
    const int64_t t = targetResolution;
    const int64_t x = integerOf(value);
    if (m_type == LOGIC_DATA_UNSIGNED) {
        // Adding half the divisor rounds to nearest: 15 from resolution 10 to 1 is (15 + 5) / 10 =
        // 2. A negative input gives at most 0 and so ends at the lower bound.
        const int64_t y = (x * t + s / 2) / s;
        return HVariant(static_cast<uint32>(clampOrdered<int64_t>(y, m_min.toUInt32(), m_max.toUInt32())));
    }
    if (isSignedKind(m_type)) {
        // Halves round away from zero.
        const int64_t y = x >= 0 ? (x * t + s / 2) / s : -((s / 2 - x * t) / s);
        return HVariant(static_cast<int32>(clampOrdered<int64_t>(y, m_min.toInt32(), m_max.toInt32())));
    }
    if (m_type == LOGIC_DATA_FLOAT) {
        const float y = value.toFloat() * static_cast<float>(targetResolution) / static_cast<float>(sourceResolution);
        return HVariant(clampOrdered(y, m_min.toFloat(), m_max.toFloat()));
    }
    return value;
}

// Float bounds go to the rule as whole millionths, so -1.0 to 1.0 becomes -1,000,000 to 1,000,000
// with scaling 1. normToRaw and rawToNorm must use the same scale for the value itself.
Expression::PrmAttribute LogicData::ruleAttribute() const {
    Expression::PrmAttribute attr;
    if (m_type == LOGIC_DATA_FLOAT) {
        attr.min = HVariant(scaledFloat(m_min.toFloat()));
        attr.max = HVariant(scaledFloat(m_max.toFloat()));
        attr.scaling = 1;
    } else if (m_type == LOGIC_DATA_UNSIGNED) {
        attr.min = HVariant(m_min.toInt32());
        attr.max = HVariant(m_max.toInt32());
        attr.scaling = m_resolution;
    } else {
        attr.min = m_min;
        attr.max = m_max;
        attr.scaling = m_resolution;
    }
    return attr;
}

HVariant LogicData::normToRaw(uint32 normValue) const {
    // Text, event and normalised ports have nothing to convert to, so the current value comes back
    // and normValue is ignored.
    if (!isRangedKind(m_type)) return m_value;
    const Expression::PrmAttribute attr = ruleAttribute();
    HVariant out;
    const bool ok = HLIB_SUCCEEDED(m_expression->fromRatio(out, normValue, kLogicNormSteps, attr));
    // When the rule fails, the result is a zero of the port's own type, which is not clipped into
    // the range.
    if (m_type == LOGIC_DATA_UNSIGNED) return ok ? HVariant(out.toUInt32()) : HVariant(0u);
    // Undoes the scale of ruleAttribute: 500,000 from the rule becomes 0.5.
    if (m_type == LOGIC_DATA_FLOAT)
        return ok ? HVariant(out.toFloat() / static_cast<float>(kLogicNormFullScale)) : HVariant(0.0f);
    return ok ? out : HVariant(0);
}

uint32 LogicData::rawToNorm(const HVariant& raw) const {
    // A normalised value is its own result, but only when held as unsigned; any other variant type
    // reads as 0.
    if (m_type == LOGIC_DATA_NORMALIZED) return raw.getType() == HVariant::UINT ? raw.toUInt32() : 0;
    if (m_type == LOGIC_DATA_EVENT) return kLogicNormFullScale;
    if (!isRangedKind(m_type)) return 0;
    const Expression::PrmAttribute attr = ruleAttribute();
    const HVariant value = m_type == LOGIC_DATA_FLOAT ? HVariant(scaledFloat(raw.toFloat())) : raw;
    uint32 out = 0;
    return HLIB_SUCCEEDED(m_expression->toRatio(out, kLogicNormSteps, value, attr)) ? out : 0;
}

uint32 LogicData::setValue(const HVariant& value) {
    switch (m_type) {
        case LOGIC_DATA_NORMALIZED:
            // Converting first gives the stored variant the kind's own type. The rule is not
            // needed here, as raw and normalised value are the same number.
            store(clipValue(HVariant(value.toUInt32())));
            m_normValue = m_value.toUInt32();
            return HLIB_OK;
        case LOGIC_DATA_UNSIGNED:
            store(clipValue(HVariant(value.toUInt32())));
            break;
        case LOGIC_DATA_SIGNED:
        case LOGIC_DATA_SIGNED_5:
        case LOGIC_DATA_SIGNED_6:
            store(clipValue(HVariant(value.toInt32())));
            break;
        case LOGIC_DATA_FLOAT:
            // NaN has no place in any range: refused rather than stored.
            if (std::isnan(value.toFloat())) return HLIB_E_ARG;
            store(clipValue(HVariant(value.toFloat())));
            break;
        case LOGIC_DATA_EVENT:
            return HLIB_OK;
        default:
            return refuse(LOGIC_E_KIND, __LINE__);
    }
    // Worked out from the stored value, after clipping, and not from the argument.
    m_normValue = rawToNorm(m_value);
    return HLIB_OK;
}

uint32 LogicData::setNormValue(uint32 normValue) {
    if (m_type < LOGIC_DATA_NORMALIZED || m_type > LOGIC_DATA_SIGNED_6) return refuse(LOGIC_E_KIND, __LINE__);
    const uint32 n = normValue < kLogicNormFullScale ? normValue : kLogicNormFullScale;
    store(m_type == LOGIC_DATA_NORMALIZED ? HVariant(n) : normToRaw(n));
    // Keeps the requested position instead of recomputing it from the raw value, so rounding in a
    // coarse raw range does not shift it.
    m_normValue = n;
    return HLIB_OK;
}

uint32 LogicData::setString(const std::string& text) {
    if (m_type == LOGIC_DATA_STRING) {
        store(HVariant(text));
        m_normValue = 0;
        return HLIB_OK;
    }
    if (m_type < LOGIC_DATA_NORMALIZED || m_type > LOGIC_DATA_SIGNED_6) return refuse(LOGIC_E_KIND, __LINE__);
    Expression::PrmAttribute attr;
    if (m_type == LOGIC_DATA_NORMALIZED) {
        attr.min = 0u;
        attr.max = kLogicNormFullScale;
    } else {
        // The bounds are passed in the port's own units, without the millionths of ruleAttribute,
        // because the parsed result is stored directly as the raw value.
        attr.min = m_min;
        attr.max = m_max;
        attr.scaling = m_resolution;
    }
    HVariant out;
    const uint32 r = m_expression->fromText(out, text.c_str(), static_cast<uint32>(text.size()), attr);
    // Returns before any store, so text that fails to parse leaves value and dirty flag as they
    // were.
    if (HLIB_FAILED(r)) return r;
    if (m_type == LOGIC_DATA_NORMALIZED) {
        store(HVariant(out.toUInt32()));
        m_normValue = out.toUInt32();
    } else {
        store(out);
        m_normValue = rawToNorm(m_value);
    }
    return r;
}

uint32 LogicData::setEvent() {
    if (m_type == LOGIC_DATA_NONE || m_type > LOGIC_DATA_EVENT) return refuse(LOGIC_E_KIND, __LINE__);
    if (m_type == LOGIC_DATA_EVENT) {
        ++m_eventCount;
        m_normValue = kLogicNormFullScale;
        store(HVariant(kLogicNormFullScale));
    }
    // Needed for events too: a second one before dataConsumed stores the same full-scale value,
    // which store does not see as a change, although the count rises to 2.
    m_dirty = true;
    return HLIB_OK;
}

uint32 LogicData::receive(const LogicData& source) {
    if (m_type == LOGIC_DATA_NORMALIZED) {
        m_prevValue = HVariant(0);
        m_value = HVariant(0);
        // Change is judged on the normalised value, since both raw fields have just been set to 0
        // and cannot show one.
        if (m_normValue != source.m_normValue || source.m_dirty) m_dirty = true;
        m_normValue = source.m_normValue;
        return HLIB_OK;
    }
    HVariant value;
    if (source.m_type == LOGIC_DATA_NORMALIZED) {
        value = normToRaw(source.m_normValue);
        store(value);
        m_normValue = source.m_normValue;
    } else {
        if (isRangedKind(m_type) && isRangedKind(source.m_type))
            value = scaleAndClipValue(source.m_value, source.m_resolution, m_resolution);
        else
            value = clipValue(source.m_value);
        store(value);
        m_normValue = rawToNorm(m_value);
    }
    // Passes on an update that repeats the same value. The source is const and stays dirty, so the
    // caller has to consume it separately.
    if (source.m_dirty) m_dirty = true;
    return HLIB_OK;
}

uint32 LogicData::dataConsumed() {
    if (m_type == LOGIC_DATA_NONE || m_type > LOGIC_DATA_EVENT) return refuse(LOGIC_E_KIND, __LINE__);
    if (m_type == LOGIC_DATA_EVENT) {
        m_normValue = 0;
        m_eventCount = 0;
        // Written directly rather than through store, as the end of an event is not a change to
        // announce. Other kinds keep their value and lose only the flag.
        m_value = 0u;
    }
    m_dirty = false;
    return HLIB_OK;
}

uint32 LogicData::dataUpdate() {
    if (m_type == LOGIC_DATA_NONE || m_type > LOGIC_DATA_EVENT) return refuse(LOGIC_E_KIND, __LINE__);
    // An event port succeeds here but is left alone; setEvent is the call that announces an event.
    if (m_type != LOGIC_DATA_EVENT) m_dirty = true;
    return HLIB_OK;
}

uint32 LogicData::resetData() {
    // A port that was never set up counts as already reset and succeeds, whereas dataConsumed and
    // dataUpdate refuse it.
    if (m_type == LOGIC_DATA_NONE) return HLIB_OK;
    (void)m_value.clear();
    (void)m_prevValue.clear();
    m_normValue = 0;
    m_eventCount = 0;
    m_dirty = false;
    return HLIB_OK;
}

}  // namespace LogicCtrl
