// Parameters that store the number of a step on a fixed ladder the DSP looks up itself, and the
// reverb's fixed-point initial delay.
#ifndef EXPR_INDEXTABLEEXPRESSION_H
#define EXPR_INDEXTABLEEXPRESSION_H

#include "expr_DefaultExpression.h"

namespace Expression {

// Shows the ladder value of the stored step; a typed time or frequency selects the nearest step.
// Knob, ratio and increments stay linear in the step number.
class IndexLadderExpression : public DefaultExpression {
public:
    enum class Text { ResponseTime, ReverbTime, Frequency };

    // The stored step of the table's first entry is firstStep.
    IndexLadderExpression(unsigned const* table, uint32 count, uint32 firstStep, Text text);

    HLIB_NODISCARD uint32 rounding(HVariant& out, HVariant const& value, PrmAttribute const& attr,
                                   FinenessOption fineness) const override;
    HLIB_NODISCARD uint32 toText(char* buffer, uint32& length, uint32 capacity, HVariant const& value,
                                 PrmAttribute const& attr, uint16 format) const override;
    HLIB_NODISCARD uint32 fromText(HVariant& out, char const* text, uint32 length,
                                   PrmAttribute const& attr) const override;

private:
    unsigned const* m_table;
    uint32 m_count;
    uint32 m_firstStep;
    Text m_text;
};

// Response time steps 0 to 58 (ms ladder).
class AGCResponseTimeExpression : public IndexLadderExpression {
public:
    static unsigned const IndexToMsec[59];
    AGCResponseTimeExpression();
};

// Reverb time steps 0 to 69 (ms ladder).
class NimbRevTimeExpression : public IndexLadderExpression {
public:
    static unsigned const IndexToMsec[70];
    NimbRevTimeExpression();
};

// Steps 0 to 52 of the reverb's frequency ladder (Hz).
class NimbHPFExpression : public IndexLadderExpression {
public:
    static unsigned const IndexToHz[53];
    NimbHPFExpression();
};

// Steps 1 to 59 of the reverb's frequency ladder.
class NimbLowFreqExpression : public IndexLadderExpression {
public:
    static unsigned const IndexToHz[59];
    NimbLowFreqExpression();
};

// Steps 34 (1 kHz) to 60 of the reverb's frequency ladder.
class NimbLPFExpression : public IndexLadderExpression {
public:
    static unsigned const IndexToHz[27];
    NimbLPFExpression();
};

// A fixed-point value shown as whole part and remainder ("12.5" at scaling 10); the length it
// reports excludes the NUL.
class NimbInitialDelayExpression : public DefaultExpression {
public:
    NimbInitialDelayExpression();
    HLIB_NODISCARD uint32 toText(char* buffer, uint32& length, uint32 capacity, HVariant const& value,
                                 PrmAttribute const& attr, uint16 format) const override;
    HLIB_NODISCARD uint32 fromText(HVariant& out, char const* text, uint32 length,
                                   PrmAttribute const& attr) const override;
};

}  // namespace Expression

#endif  // EXPR_INDEXTABLEEXPRESSION_H
