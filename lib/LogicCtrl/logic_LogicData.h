// The value on one logic port, and the kinds of value and run of the logic graph.
#ifndef LOGIC_LOGICDATA_H
#define LOGIC_LOGICDATA_H

#include "expr_IExpression.h"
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
// Steps the rule is asked with: 0 to full scale inclusive.
constexpr uint32 kLogicNormSteps = kLogicNormFullScale + 1;
// An operation that the value's kind does not support.
constexpr uint32 LOGIC_E_KIND = 0x80080000u;

// A raw value in its port's type and range, the same value on the scale 0 to 1,000,000, a dirty
// flag and, for events, a count. Raw and normalised values convert through the port's rule.
class LogicData {
public:
    LogicData();
    // Meant for events: any other kind that sets up reports a debug break (it stays set up).
    LogicData(LogicDataType type, const char* expressionName);
    // Sets up, then stores value (kinds 1 to 7; kind 8 reports a debug break instead).
    LogicData(LogicDataType type, const HVariant& value, const char* expressionName, const HVariant& min,
              const HVariant& max, uint32 resolution);
    // Copies are always dirty and keep their own event count.
    LogicData(const LogicData& other);
    LogicData(LogicData&& other) noexcept;
    LogicData& operator=(const LogicData& other);
    LogicData& operator=(LogicData&& other) noexcept;
    virtual ~LogicData();

    // Kinds 1 to 8; 0x80000001 and no change for any other.
    uint32 initialize(LogicDataType type, const char* expressionName, const HVariant& min, const HVariant& max,
                      uint32 resolution);
    // New range and rule for the current kind; value and dirty kept. reapply clips the value into
    // the new range and recomputes its normalised value.
    uint32 changeAttr(const char* expressionName, const HVariant& min, const HVariant& max, uint32 resolution,
                      bool reapply);

    LogicDataType type() const { return m_type; }
    bool isValid() const { return m_type != LOGIC_DATA_NONE; }
    bool isSameType(const LogicData& other) const { return m_type == other.m_type; }
    bool isContinuousValueOrMeterType() const { return m_type >= LOGIC_DATA_UNSIGNED && m_type <= LOGIC_DATA_SIGNED_6; }
    // The value of kinds 1 to 7; for the others a debug break and an empty value.
    const HVariant& getValue() const;
    uint32 getNormValue() const { return m_normValue; }
    // Kind 8 only; others a debug break and 0.
    uint32 getEventCount() const;
    bool isDirty() const { return m_dirty; }
    const HVariant& minimum() const { return m_min; }
    const HVariant& maximum() const { return m_max; }
    uint32 resolution() const { return m_resolution; }
    const Expression::IExpression* expression() const { return m_expression; }

    // Each marks the value dirty when it changed; none clears dirty.
    uint32 setValue(const HVariant& value);
    // Limited to full scale; kinds 1 to 6.
    uint32 setNormValue(uint32 normValue);
    // Kind 7 stores the text; kinds 1 to 6 parse it with the rule and return the rule's result.
    uint32 setString(const std::string& text);
    // Kind 8 counts the event; kinds 1 to 7 only become dirty.
    uint32 setEvent();
    // Takes over a value from another port, converted by kind, resolution and range; 0.
    uint32 receive(const LogicData& source);
    // The value was taken: dirty cleared, an event ended.
    uint32 dataConsumed();
    // Marks kinds 1 to 7 dirty.
    uint32 dataUpdate();
    // Value, normalised value, count and dirty back to nothing; kind and range kept.
    uint32 resetData();

    HVariant normToRaw(uint32 normValue) const;
    uint32 rawToNorm(const HVariant& raw) const;
    HVariant clipValue(const HVariant& value) const;
    // From resolution sourceResolution into targetResolution (raw = quantity x resolution), then
    // clipped; a resolution of 0 reports a debug break and counts as 1.
    HVariant scaleAndClipValue(const HVariant& value, uint32 sourceResolution, uint32 targetResolution) const;

private:
    void copyFrom(const LogicData& other);
    void setRange(const HVariant& min, const HVariant& max, uint32 resolution);
    // The attribute handed to the rule: bounds by kind, scaling the resolution.
    Expression::PrmAttribute ruleAttribute() const;
    // Stores a new value and marks dirty when it differs from the one before.
    void store(const HVariant& value);

    LogicDataType m_type;
    HVariant m_min;
    HVariant m_max;
    uint32 m_resolution;
    HVariant m_value;
    HVariant m_prevValue;
    uint32 m_normValue;
    uint32 m_eventCount;
    bool m_dirty;
    const Expression::IExpression* m_expression;
};

}  // namespace LogicCtrl

#endif  // LOGIC_LOGICDATA_H
