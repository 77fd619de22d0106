// Ladder rules of dynamics processors: attack, release and ratio of the Dyna480 model, hold and release.
#ifndef EXPR_DYNAMICSEXPRESSION_H
#define EXPR_DYNAMICSEXPRESSION_H

#include "expr_NumericTableExpression.h"

#include <atomic>

namespace Expression {

// Attack time in microseconds (at scaling 1), shown in seconds with an SI prefix.
class Dyna480AttackExpression : public NumericTableExpressionT<unsigned int> {
public:
    static unsigned const NormalTable[284];
    // Colour of the lit indicator word.
    static constexpr ColorFormat kIndicatorColour = 0x73B200;

    Dyna480AttackExpression();
    HLIB_NODISCARD uint32 rounding(HVariant& out, HVariant const& value, PrmAttribute const& attr,
                                   FinenessOption fineness) const override;
    HLIB_NODISCARD uint32 toText(char* buffer, uint32& length, uint32 capacity, HVariant const& value,
                                 PrmAttribute const& attr, uint16 format) const override;
    HLIB_NODISCARD uint32 fromText(HVariant& out, char const* text, uint32 length,
                                   PrmAttribute const& attr) const override;

    using NumericTableExpressionT<unsigned int>::toIndicator;
    // Lights the one of count words that matches the value's place on the ladder; 3 for null
    // colours or count 0.
    HLIB_NODISCARD uint32 toIndicator(ColorFormat* colours, uint32 count, HVariant const& value,
                                      PrmAttribute const& attr) const;
};

// Compression ratio in hundredths (at scaling 100), shown as "4.00:1"; 65535 is the infinite ratio.
class Dyna480RatioExpression : public NumericTableExpressionT<unsigned short> {
public:
    static unsigned short const NormalTable[61];
    static unsigned short const FineTable[121];
    // Set once a typed text parsed, cleared by increments and ratio moves; process-wide.
    static std::atomic<bool> inputFlg;

    Dyna480RatioExpression();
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

class Dyna480ReleaseExpression : public NumericTableExpressionT<unsigned short> {
public:
    static unsigned short const NormalTable[301];

    Dyna480ReleaseExpression();
    HLIB_NODISCARD uint32 rounding(HVariant& out, HVariant const& value, PrmAttribute const& attr,
                                   FinenessOption fineness) const override;
    HLIB_NODISCARD uint32 toText(char* buffer, uint32& length, uint32 capacity, HVariant const& value,
                                 PrmAttribute const& attr, uint16 format) const override;
    HLIB_NODISCARD uint32 fromText(HVariant& out, char const* text, uint32 length,
                                   PrmAttribute const& attr) const override;
};

// Hold and release of the generic dynamics, in microseconds (at scaling 1,000,000). A typed value
// shows the decimals it needs until an increment or ratio move; each kind's flag is process-wide.
class DynTimeExpression : public NumericTableExpressionT<unsigned int> {
public:
    DynTimeExpression(unsigned const* table, uint32 count, std::atomic<bool>& flag, bool holdText);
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

private:
    std::atomic<bool>& m_flag;
    bool m_holdText;
};

class DynHoldExpression : public DynTimeExpression {
public:
    static unsigned const NormalTable[214];
    static std::atomic<bool> inputFlg;
    DynHoldExpression();
};

class DynReleaseExpression : public DynTimeExpression {
public:
    static unsigned const NormalTable[169];
    static std::atomic<bool> inputFlg;
    DynReleaseExpression();
};

}  // namespace Expression

#endif  // EXPR_DYNAMICSEXPRESSION_H
