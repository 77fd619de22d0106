// Ladder rules of the common channel controls: level, filter frequencies, Q and automixer weight.
#ifndef EXPR_LEVELFREQUENCYEXPRESSION_H
#define EXPR_LEVELFREQUENCYEXPRESSION_H

#include "expr_NumericTableExpression.h"

#include <atomic>

namespace Expression {

// Levels in hundredths of a decibel; the lowest entry is the code of minus infinity.
class LevelExpression : public NumericTableExpressionT<short> {
public:
    static constexpr short kMinusInfinity = -13801;
    static short const NormalTable[43];
    static short const FineTable[1024];

    LevelExpression();
    HLIB_NODISCARD uint32 rounding(HVariant& out, HVariant const& value, PrmAttribute const& attr,
                                   FinenessOption fineness) const override;
    HLIB_NODISCARD uint32 toText(char* buffer, uint32& length, uint32 capacity, HVariant const& value,
                                 PrmAttribute const& attr, uint16 format) const override;
    HLIB_NODISCARD uint32 fromText(HVariant& out, char const* text, uint32 length,
                                   PrmAttribute const& attr) const override;
};

// Frequencies in tenths of a hertz (at scaling 10), shown with a kilo prefix from 1 kHz.
class FrequencyLadderExpression : public NumericTableExpressionT<unsigned int> {
public:
    using NumericTableExpressionT<unsigned int>::NumericTableExpressionT;
    HLIB_NODISCARD uint32 rounding(HVariant& out, HVariant const& value, PrmAttribute const& attr,
                                   FinenessOption fineness) const override;
    HLIB_NODISCARD uint32 toText(char* buffer, uint32& length, uint32 capacity, HVariant const& value,
                                 PrmAttribute const& attr, uint16 format) const override;
};

// Twelve steps per octave, twenty-four on the fine ladder.
class Freq12F24Expression : public FrequencyLadderExpression {
public:
    static unsigned const NormalTable[121];
    static unsigned const FineTable[241];
    Freq12F24Expression();
};

class DeEsserFrequencyExpression : public FrequencyLadderExpression {
public:
    static unsigned const NormalTable[529];
    DeEsserFrequencyExpression();
};

// Both ends of the ladder switch the filter off and show as "Thru".
class PingPongDelayFrequencyExpression : public FrequencyLadderExpression {
public:
    static unsigned const NormalTable[118];
    PingPongDelayFrequencyExpression();
    HLIB_NODISCARD uint32 toText(char* buffer, uint32& length, uint32 capacity, HVariant const& value,
                                 PrmAttribute const& attr, uint16 format) const override;
};

// Q in thousandths. A positive click widens the band, so increments and the ratio scale run downwards.
class Q6F12Expression : public NumericTableExpressionT<unsigned short> {
public:
    static unsigned short const NormalTable[57];
    static unsigned short const FineTable[113];
    // Set by a typed text, cleared by increments and ratio moves: a typed value shows only the
    // decimals it needs. Shared by every parameter of the kind in the process.
    static std::atomic<bool> inputFlg;

    Q6F12Expression();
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
};

class AutoMixWeightExpression : public NumericTableExpressionT<int> {
public:
    static int const NormalTable[91];
    AutoMixWeightExpression();
    HLIB_NODISCARD uint32 rounding(HVariant& out, HVariant const& value, PrmAttribute const& attr,
                                   FinenessOption fineness) const override;
    HLIB_NODISCARD uint32 toText(char* buffer, uint32& length, uint32 capacity, HVariant const& value,
                                 PrmAttribute const& attr, uint16 format) const override;
    HLIB_NODISCARD uint32 fromText(HVariant& out, char const* text, uint32 length,
                                   PrmAttribute const& attr) const override;
};

}  // namespace Expression

#endif  // EXPR_LEVELFREQUENCYEXPRESSION_H
