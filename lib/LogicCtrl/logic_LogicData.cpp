#include "logic_LogicData.h"

#include <algorithm>

namespace LogicCtrl {

namespace {

bool isValueKind(LogicDataType t) { return t >= LOGIC_DATA_NORMALIZED && t <= LOGIC_DATA_STRING; }

}  // namespace

LogicData::LogicData()
    : m_type(LOGIC_DATA_NONE), m_resolution(1), m_normValue(0), m_eventCount(0), m_dirty(false) {}

LogicData::~LogicData() = default;

uint32 LogicData::initialize(LogicDataType type, const char* /*expressionName*/, const HVariant& min,
                             const HVariant& max, uint32 resolution) {
    if (type < LOGIC_DATA_NORMALIZED || type > LOGIC_DATA_EVENT) return HLIB_E_ARG;
    m_type = type;
    if (type == LOGIC_DATA_NORMALIZED) {
        m_min = 0u;
        m_max = kLogicNormFullScale;
        m_resolution = kLogicNormFullScale;
    } else if (type == LOGIC_DATA_STRING || type == LOGIC_DATA_EVENT) {
        (void)m_min.clear();
        (void)m_max.clear();
        m_resolution = 1;
    } else {
        m_min = min;
        m_max = max;
        m_resolution = resolution;
    }
    (void)m_value.clear();
    m_normValue = 0;
    m_dirty = false;
    return HLIB_OK;
}

const HVariant& LogicData::getValue() const {
    static const HVariant empty;
    return isValueKind(m_type) ? m_value : empty;
}

void LogicData::store(const HVariant& value) {
    if (value != m_value) m_dirty = true;
    m_value = value;
}

uint32 LogicData::setValue(const HVariant& value) {
    switch (m_type) {
    case LOGIC_DATA_NORMALIZED: {
        uint32 n = std::min(value.toUInt32(), kLogicNormFullScale);
        store(HVariant(n));
        m_normValue = n;
        return HLIB_OK;
    }
    case LOGIC_DATA_UNSIGNED:
        store(HVariant(value.toUInt32()));
        return HLIB_OK;
    case LOGIC_DATA_SIGNED:
    case LOGIC_DATA_SIGNED_5:
    case LOGIC_DATA_SIGNED_6:
        store(HVariant(value.toInt32()));
        return HLIB_OK;
    case LOGIC_DATA_FLOAT:
        store(HVariant(value.toFloat()));
        return HLIB_OK;
    case LOGIC_DATA_EVENT:
        return HLIB_OK;
    default:
        return LOGIC_E_KIND;
    }
}

uint32 LogicData::setNormValue(uint32 normValue) {
    if (m_type < LOGIC_DATA_NORMALIZED || m_type > LOGIC_DATA_SIGNED_6) return LOGIC_E_KIND;
    uint32 n = std::min(normValue, kLogicNormFullScale);
    if (m_type == LOGIC_DATA_NORMALIZED) store(HVariant(n));
    if (n != m_normValue) m_dirty = true;
    m_normValue = n;
    return HLIB_OK;
}

uint32 LogicData::setString(const std::string& text) {
    if (m_type != LOGIC_DATA_STRING) return LOGIC_E_KIND;
    store(HVariant(text));
    m_normValue = 0;
    return HLIB_OK;
}

uint32 LogicData::setEvent() {
    if (m_type == LOGIC_DATA_NONE) return LOGIC_E_KIND;
    if (m_type == LOGIC_DATA_EVENT) {
        ++m_eventCount;
        m_normValue = kLogicNormFullScale;
        m_value = kLogicNormFullScale;
    }
    m_dirty = true;
    return HLIB_OK;
}

uint32 LogicData::dataConsumed() {
    if (m_type == LOGIC_DATA_NONE) return LOGIC_E_KIND;
    if (m_type == LOGIC_DATA_EVENT) {
        m_normValue = 0;
        m_eventCount = 0;
        m_value = 0u;
    }
    m_dirty = false;
    return HLIB_OK;
}

}  // namespace LogicCtrl
