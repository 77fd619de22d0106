// The value on one logic port, and the kinds of value and run of the logic graph.
// Stand-in: it stores what it is given (kind, value, normalised value, dirty flag, event count)
// without presentation rules, ranges or conversion between ports; the full logic library, whose
// values clip, normalise through their port's expression and convert on delivery, replaces it.
#ifndef LOGIC_LOGICDATA_H
#define LOGIC_LOGICDATA_H

#include "hlib_HVariant.h"
#include "hlib_defs.h"

#include <string>

namespace LogicCtrl {

// 1 normalised, 2 to 6 ranged values, 7 text, 8 event; anything else is no kind.
typedef uint32 LogicDataType;
constexpr LogicDataType LOGIC_DATA_NONE = 0;
constexpr LogicDataType LOGIC_DATA_NORMALIZED = 1;
constexpr LogicDataType LOGIC_DATA_UNSIGNED = 2;
constexpr LogicDataType LOGIC_DATA_SIGNED = 3;
constexpr LogicDataType LOGIC_DATA_FLOAT = 4;
constexpr LogicDataType LOGIC_DATA_SIGNED_5 = 5;
constexpr LogicDataType LOGIC_DATA_SIGNED_6 = 6;
constexpr LogicDataType LOGIC_DATA_STRING = 7;
constexpr LogicDataType LOGIC_DATA_EVENT = 8;

// 0 initial run, 1 triggered run, 2 periodic run.
typedef uint32 RunState;
constexpr RunState RUN_INITIAL = 0;
constexpr RunState RUN_TRIGGERED = 1;
constexpr RunState RUN_PERIODIC = 2;

constexpr uint32 kLogicNormFullScale = 1000000;
// An operation that the value's kind does not support.
constexpr uint32 LOGIC_E_KIND = 0x80080000u;

class LogicData {
public:
    LogicData();
    virtual ~LogicData();

    // Kinds 1 to 8; 0x80000001 and no change for any other.
    uint32 initialize(LogicDataType type, const char* expressionName, const HVariant& min, const HVariant& max,
                      uint32 resolution);

    LogicDataType type() const { return m_type; }
    bool isValid() const { return m_type != LOGIC_DATA_NONE; }
    // The value of kinds 1 to 7; an empty value for the others.
    const HVariant& getValue() const;
    uint32 getNormValue() const { return m_normValue; }
    uint32 getEventCount() const { return m_eventCount; }
    bool isDirty() const { return m_dirty; }
    const HVariant& minimum() const { return m_min; }
    const HVariant& maximum() const { return m_max; }
    uint32 resolution() const { return m_resolution; }

    // Each marks the value dirty when it changed.
    uint32 setValue(const HVariant& value);
    // Limited to full scale; kinds 1 to 6.
    uint32 setNormValue(uint32 normValue);
    // Kind 7 only.
    uint32 setString(const std::string& text);
    // Kind 8 counts the event; kinds 1 to 7 only become dirty.
    uint32 setEvent();
    // The value was taken: dirty cleared, an event ended.
    uint32 dataConsumed();

private:
    void store(const HVariant& value);

    LogicDataType m_type;
    HVariant m_min;
    HVariant m_max;
    uint32 m_resolution;
    HVariant m_value;
    uint32 m_normValue;
    uint32 m_eventCount;
    bool m_dirty;
};

}  // namespace LogicCtrl

#endif  // LOGIC_LOGICDATA_H
