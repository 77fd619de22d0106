// Enumerated parameters: the stored entry number shown as the entry's text, spread evenly over knob and scale.
#ifndef EXPR_STRINGTABLEEXPRESSION_H
#define EXPR_STRINGTABLEEXPRESSION_H

#include "expr_DefaultExpression.h"

namespace Expression {

class StringTableExpression : public DefaultExpression {
public:
    // One entry; a null medium or short form stands for the long form.
    struct TableForm {
        char const* longForm;
        char const* mediumForm;
        char const* shortForm;
    };

    // No table when count is 0, count 0 when table is null.
    StringTableExpression(TableForm const* table, uint32 count, uint32 lowestDegree, uint32 highestDegree);

    HLIB_NODISCARD uint32 incDec(HVariant& out, HVariant const& value, PrmAttribute const& attr, int delta,
                                 uint32 speed, FinenessOption fineness) const override;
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
    HLIB_NODISCARD uint32 getTableNum(uint32& count, uint32* longest, uint16 format) const override;
    HLIB_NODISCARD uint32 getTableText(char* buffer, uint32& length, uint32 capacity, uint32 index,
                                       uint16 format) const override;
    HLIB_NODISCARD uint32 indexToValue(HVariant& out, uint32 index, PrmAttribute const& attr) const override;
    HLIB_NODISCARD uint32 valueToIndex(uint32& index, HVariant const& value, PrmAttribute const& attr) const override;
    uint32 getResolution(PrmAttribute const& attr, FinenessOption fineness) const override;

    // The entry's text in the format's length class; a null text and 0 without a table.
    HLIB_NODISCARD uint32 get_String(char const** text, uint32 index, uint16 format) const;
    // The first entry one of whose forms equals the text (case ignored); the text ends at its first
    // NUL or after length characters.
    HLIB_NODISCARD uint32 searchStrings(char const* text, uint32 length, uint32* index) const;
    // Length of the longest text of the format's length class; 0 without a table.
    uint32 searchMaxStrlen(uint16 format) const;

    uint32 count() const { return m_count; }

private:
    // The entry number a value names: 0 or the look-up's failure code.
    uint32 entryOf(HVariant const& value, uint32& index) const;
    // The text stored for an entry by incDec and fromDegree: medium form, else long form.
    void putEntry(HVariant& out, uint32 index) const;

    TableForm const* m_table;
    uint32 m_count;
};

#define EXPR_STRING_TABLE_CLASS(Name)          \
    class Name : public StringTableExpression { \
    public:                                     \
        Name();                                 \
    }

EXPR_STRING_TABLE_CLASS(AutoMixChGroupExpression);
EXPR_STRING_TABLE_CLASS(AutoMixChModeExpression);
EXPR_STRING_TABLE_CLASS(ControlButtonTypeExpression);
EXPR_STRING_TABLE_CLASS(ControlCompareTypeExpression);
EXPR_STRING_TABLE_CLASS(ControlFaderTypeExpression);
EXPR_STRING_TABLE_CLASS(ControlLogicTypeExpression);
EXPR_STRING_TABLE_CLASS(ControlNegateTypeExpression);
EXPR_STRING_TABLE_CLASS(ControlRadioButtonTypeExpression);
EXPR_STRING_TABLE_CLASS(DeEsserFilterTypeExpression);
EXPR_STRING_TABLE_CLASS(DelayScaleExpression);
EXPR_STRING_TABLE_CLASS(DynEQAttackReleaseExpression);
EXPR_STRING_TABLE_CLASS(DynEQKeyInExpression);
EXPR_STRING_TABLE_CLASS(DynEQModeExpression);
EXPR_STRING_TABLE_CLASS(DynKeyInExpression);
EXPR_STRING_TABLE_CLASS(DynKneeExpression);
EXPR_STRING_TABLE_CLASS(FilterTypeExpression);
EXPR_STRING_TABLE_CLASS(GEQLimitExpression);
EXPR_STRING_TABLE_CLASS(OscillatorWaveformExpression);
EXPR_STRING_TABLE_CLASS(PEQTypeExpression);
EXPR_STRING_TABLE_CLASS(PingPongDelayHiRatioExpression);
EXPR_STRING_TABLE_CLASS(PitchShiftFBSModeExpression);
EXPR_STRING_TABLE_CLASS(NimbTypeExpression);
EXPR_STRING_TABLE_CLASS(RoomCombinerBGMExpression);
EXPR_STRING_TABLE_CLASS(SpProcEQTypeExpression);
EXPR_STRING_TABLE_CLASS(SpProcFIRModeExpression);
EXPR_STRING_TABLE_CLASS(SpProcOutputMuteExpression);
EXPR_STRING_TABLE_CLASS(SpProcXOverHPFTypeExpression);
EXPR_STRING_TABLE_CLASS(SpProcXOverLPFTypeExpression);
EXPR_STRING_TABLE_CLASS(SpProcXOverPolarityExpression);

#undef EXPR_STRING_TABLE_CLASS

}  // namespace Expression

#endif  // EXPR_STRINGTABLEEXPRESSION_H
