// The rule of parameters with an empty or unknown kind, and the base of every other rule: a signed
// integer on a linear scale, shown with the decimals its scaling implies.
#ifndef EXPR_DEFAULTEXPRESSION_H
#define EXPR_DEFAULTEXPRESSION_H

#include "expr_IExpression.h"

namespace Expression {

// Share of the range that one click spans less, by speed - 1 (see speedToDelta).
extern double const resolutionRateTable[10];

class DefaultExpression : public IExpression {
public:
    // Knob angles of min and max; stored in increasing order whatever the order given.
    DefaultExpression(uint32 a, uint32 b);
    ~DefaultExpression() override;

    HLIB_NODISCARD uint32 rounding(HVariant& out, HVariant const& value, PrmAttribute const& attr,
                                   FinenessOption fineness) const override;
    HLIB_NODISCARD uint32 incDec(HVariant& out, HVariant const& value, PrmAttribute const& attr, int delta,
                                 uint32 speed, FinenessOption fineness) const override;
    HLIB_NODISCARD uint32 getLength(uint32& length, HVariant const& value, PrmAttribute const& attr,
                                    uint16 format) const override;
    HLIB_NODISCARD uint32 toText(char* buffer, uint32& length, uint32 capacity, HVariant const& value,
                                 PrmAttribute const& attr, uint16 format) const override;
    HLIB_NODISCARD uint32 fromText(HVariant& out, char const* text, uint32 length,
                                   PrmAttribute const& attr) const override;
    HLIB_NODISCARD uint32 toDegree(uint32& degree, HVariant const& value, PrmAttribute const& attr) const override;
    HLIB_NODISCARD uint32 fromDegree(HVariant& out, uint32 const& degree, PrmAttribute const& attr) const override;
    HLIB_NODISCARD uint32 toRatio(uint32& ratio, uint32 steps, HVariant const& value,
                                  PrmAttribute const& attr) const override;
    HLIB_NODISCARD uint32 fromRatio(HVariant& out, uint32 const& ratio, uint32 steps,
                                    PrmAttribute const& attr) const override;
    HLIB_NODISCARD uint32 toIndicator(ColorFormat* colours, uint32 count, HVariant const& value) const override;
    HLIB_NODISCARD uint32 toColor(ColorFormat& colour, HVariant const& value) const override;
    HLIB_NODISCARD uint32 getTableNum(uint32& count, uint32* longest, uint16 format) const override;
    HLIB_NODISCARD uint32 getTableText(char* buffer, uint32& length, uint32 capacity, uint32 index,
                                       uint16 format) const override;
    HLIB_NODISCARD uint32 indexToValue(HVariant& out, uint32 index, PrmAttribute const& attr) const override;
    HLIB_NODISCARD uint32 valueToIndex(uint32& index, HVariant const& value, PrmAttribute const& attr) const override;
    uint32 getResolution(PrmAttribute const& attr, FinenessOption fineness) const override;
    uint32 speedToDelta(PrmAttribute const& attr, uint32 speed, FinenessOption fineness) const override;

    uint32 lowestDegree() const { return m_lowestDegree; }
    uint32 highestDegree() const { return m_highestDegree; }

    // Appended to the number: MODE_MILLI a letter "m", MODE_RATIO ":1" (never after an infinity sign).
    static constexpr uint32 MODE_PLAIN = 0;
    static constexpr uint32 MODE_RATIO = 1;
    static constexpr uint32 MODE_MILLI = 2;

    // The integer with the given decimals (capacity at least 13), then the mode's suffix; the length
    // with NUL, or 0 when nothing fits.
    static uint32 sintToText(char* buffer, uint32 capacity, int v, uint32 decimals, uint32 mode);
    // The magnitude with an SI prefix (none when noPrefix is set) and three significant decimals at
    // most; the length with NUL, or 0 for a null buffer, a capacity below 7 or a text that does not fit.
    static uint32 doubleToText(char* buffer, uint32 capacity, double v, uint32 noPrefix);

private:
    uint32 m_lowestDegree;
    uint32 m_highestDegree;
};

}  // namespace Expression

#endif  // EXPR_DEFAULTEXPRESSION_H
