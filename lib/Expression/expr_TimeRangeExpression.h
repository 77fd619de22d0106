// Rules without a ladder that change text, parsing and limits: delay times, limiter attack, range
// floors, the dynamics ratio, the on/off switch and the normalised logic value.
#ifndef EXPR_TIMERANGEEXPRESSION_H
#define EXPR_TIMERANGEEXPRESSION_H

#include "expr_DefaultExpression.h"

#include <atomic>

namespace Expression {

// Delay of a processing block; a click moves ten grid steps per speed step.
class ProcDelayTimeExpression : public DefaultExpression {
public:
    // Set once a typed text parsed, cleared by increments and ratio moves; process-wide.
    static std::atomic<bool> inputFlg;

    ProcDelayTimeExpression();
    HLIB_NODISCARD uint32 rounding(HVariant& out, HVariant const& value, PrmAttribute const& attr,
                                   FinenessOption fineness) const override;
    HLIB_NODISCARD uint32 incDec(HVariant& out, HVariant const& value, PrmAttribute const& attr, int delta,
                                 uint32 speed, FinenessOption fineness) const override;
    HLIB_NODISCARD uint32 toText(char* buffer, uint32& length, uint32 capacity, HVariant const& value,
                                 PrmAttribute const& attr, uint16 format) const override;
    HLIB_NODISCARD uint32 fromText(HVariant& out, char const* text, uint32 length,
                                   PrmAttribute const& attr) const override;
    HLIB_NODISCARD uint32 fromRatio(HVariant& out, uint32 const& ratio, uint32 steps,
                                    PrmAttribute const& attr) const override;
};

// A time in milliseconds, shown as "250m" below a second and in seconds ("1.50") above. Unreadable
// texts read as 0 and are then clamped.
class ControlDelayTimeExpression : public DefaultExpression {
public:
    ControlDelayTimeExpression();
    HLIB_NODISCARD uint32 rounding(HVariant& out, HVariant const& value, PrmAttribute const& attr,
                                   FinenessOption fineness) const override;
    HLIB_NODISCARD uint32 incDec(HVariant& out, HVariant const& value, PrmAttribute const& attr, int delta,
                                 uint32 speed, FinenessOption fineness) const override;
    HLIB_NODISCARD uint32 toText(char* buffer, uint32& length, uint32 capacity, HVariant const& value,
                                 PrmAttribute const& attr, uint16 format) const override;
    HLIB_NODISCARD uint32 fromText(HVariant& out, char const* text, uint32 length,
                                   PrmAttribute const& attr) const override;

    // As ParameterProc::Utilities::sintToText, with the letter "m" behind a finite number when flag is 1.
    static uint32 intToText(char* buffer, uint32 capacity, int value, uint32 decimals, uint32 flag);
    // A bare number or a number followed by "m" (not scaling it); anything else reads as 0.
    static double textToDouble(char const* text, uint32 length);
};

// The disconnect timer of external events, in milliseconds, shown in seconds as "2.5s".
class ExternalEventDCTimeExpression : public DefaultExpression {
public:
    ExternalEventDCTimeExpression();
    HLIB_NODISCARD uint32 rounding(HVariant& out, HVariant const& value, PrmAttribute const& attr,
                                   FinenessOption fineness) const override;
    HLIB_NODISCARD uint32 toText(char* buffer, uint32& length, uint32 capacity, HVariant const& value,
                                 PrmAttribute const& attr, uint16 format) const override;
    HLIB_NODISCARD uint32 fromText(HVariant& out, char const* text, uint32 length,
                                   PrmAttribute const& attr) const override;

    // As ControlDelayTimeExpression's, with the letter "s".
    static uint32 intToText(char* buffer, uint32 capacity, int value, uint32 decimals, uint32 flag);
    static double textToDouble(char const* text, uint32 length);
};

// Limiter attack, shown in milliseconds with one decimal and "m".
class LimiterAttackExpression : public DefaultExpression {
public:
    LimiterAttackExpression();
    HLIB_NODISCARD uint32 rounding(HVariant& out, HVariant const& value, PrmAttribute const& attr,
                                   FinenessOption fineness) const override;
    HLIB_NODISCARD uint32 toText(char* buffer, uint32& length, uint32 capacity, HVariant const& value,
                                 PrmAttribute const& attr, uint16 format) const override;
    // The text of a time in seconds; the length with NUL, 0 when it does not fit.
    static uint32 doubleToText(char* buffer, uint32 capacity, double t);
};

// A level range whose lowest value L (the floor, or min when that is higher) means minus infinity.
class FloorRangeExpression : public DefaultExpression {
public:
    struct Shape {
        int32 floor;           // L when min lies below it
        int32 infinityBelow;   // round(100 x) below this prints "-∞"
        bool twoDecimals;      // "%2.2f" always, else "%3.2f" or "%3.1f" by the digits
        bool stepsFromFloor;   // increments count the grid from L instead of min
    };

    explicit FloorRangeExpression(Shape shape);
    HLIB_NODISCARD uint32 rounding(HVariant& out, HVariant const& value, PrmAttribute const& attr,
                                   FinenessOption fineness) const override;
    HLIB_NODISCARD uint32 incDec(HVariant& out, HVariant const& value, PrmAttribute const& attr, int delta,
                                 uint32 speed, FinenessOption fineness) const override;
    HLIB_NODISCARD uint32 toText(char* buffer, uint32& length, uint32 capacity, HVariant const& value,
                                 PrmAttribute const& attr, uint16 format) const override;
    HLIB_NODISCARD uint32 fromText(HVariant& out, char const* text, uint32 length,
                                   PrmAttribute const& attr) const override;
    HLIB_NODISCARD uint32 toRatio(uint32& ratio, uint32 steps, HVariant const& value,
                                  PrmAttribute const& attr) const override;
    HLIB_NODISCARD uint32 fromRatio(HVariant& out, uint32 const& ratio, uint32 steps,
                                    PrmAttribute const& attr) const override;

    int32 lowerBound(PrmAttribute const& attr) const;

private:
    Shape m_shape;
};

// Floor -72.10 dB at scaling 100.
class DynRangeExpression : public FloorRangeExpression {
public:
    DynRangeExpression();
};

// Floor -60.10 dB at scaling 100.
class PDuckerRangeExpression : public FloorRangeExpression {
public:
    PDuckerRangeExpression();
};

// Ratio shown as "4.0:1"; the ceiling 201 (at scaling 10) is the infinite ratio.
class DynRatioExpression : public DefaultExpression {
public:
    static constexpr uint32 kCeiling = 201;

    DynRatioExpression();
    HLIB_NODISCARD uint32 rounding(HVariant& out, HVariant const& value, PrmAttribute const& attr,
                                   FinenessOption fineness) const override;
    HLIB_NODISCARD uint32 toText(char* buffer, uint32& length, uint32 capacity, HVariant const& value,
                                 PrmAttribute const& attr, uint16 format) const override;
    HLIB_NODISCARD uint32 fromText(HVariant& out, char const* text, uint32 length,
                                   PrmAttribute const& attr) const override;
    HLIB_NODISCARD uint32 toRatio(uint32& ratio, uint32 steps, HVariant const& value,
                                  PrmAttribute const& attr) const override;
    HLIB_NODISCARD uint32 fromRatio(HVariant& out, uint32 const& ratio, uint32 steps,
                                    PrmAttribute const& attr) const override;
};

// "OFF" and "ON"; typed texts store 0 and 1 whatever the range.
class OnOffExpression : public DefaultExpression {
public:
    OnOffExpression();
    HLIB_NODISCARD uint32 toText(char* buffer, uint32& length, uint32 capacity, HVariant const& value,
                                 PrmAttribute const& attr, uint16 format) const override;
    HLIB_NODISCARD uint32 fromText(HVariant& out, char const* text, uint32 length,
                                   PrmAttribute const& attr) const override;
};

// A logic port's value normalised by its resolution, shown with two decimals.
class LogicNormValueExpression : public DefaultExpression {
public:
    LogicNormValueExpression();
    HLIB_NODISCARD uint32 rounding(HVariant& out, HVariant const& value, PrmAttribute const& attr,
                                   FinenessOption fineness) const override;
    HLIB_NODISCARD uint32 toText(char* buffer, uint32& length, uint32 capacity, HVariant const& value,
                                 PrmAttribute const& attr, uint16 format) const override;
    HLIB_NODISCARD uint32 fromText(HVariant& out, char const* text, uint32 length,
                                   PrmAttribute const& attr) const override;
};

}  // namespace Expression

#endif  // EXPR_TIMERANGEEXPRESSION_H
