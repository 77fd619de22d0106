// Parameters on a fixed ladder of values: increments walk the ladder, knob and scale follow the entry number.
#ifndef EXPR_NUMERICTABLEEXPRESSION_H
#define EXPR_NUMERICTABLEEXPRESSION_H

#include "expr_DefaultExpression.h"

namespace Expression {

// T is the element type of the ladders (int, unsigned int, unsigned short or short); it decides how
// values are read and written. Both ladders rise strictly and share their ends; a rule with one
// ladder passes it twice.
template <typename T>
class NumericTableExpressionT : public DefaultExpression {
public:
    NumericTableExpressionT(T const* normal, uint32 normalCount, T const* fine, uint32 fineCount,
                            uint32 lowestDegree, uint32 highestDegree);

    HLIB_NODISCARD uint32 incDec(HVariant& out, HVariant const& value, PrmAttribute const& attr, int delta,
                                 uint32 speed, FinenessOption fineness) const override;
    // Only the unsigned 32-bit ladders parse here; the others keep the default parser.
    HLIB_NODISCARD uint32 fromText(HVariant& out, char const* text, uint32 length,
                                   PrmAttribute const& attr) const override;
    HLIB_NODISCARD uint32 toDegree(uint32& degree, HVariant const& value, PrmAttribute const& attr) const override;
    HLIB_NODISCARD uint32 fromDegree(HVariant& out, uint32 const& degree, PrmAttribute const& attr) const override;
    HLIB_NODISCARD uint32 toRatio(uint32& ratio, uint32 steps, HVariant const& value,
                                  PrmAttribute const& attr) const override;
    HLIB_NODISCARD uint32 fromRatio(HVariant& out, uint32 const& ratio, uint32 steps,
                                    PrmAttribute const& attr) const override;
    uint32 getResolution(PrmAttribute const& attr, FinenessOption fineness) const override;

    // The value as the ladder's element type.
    static T read(HVariant const& v);
    static void write(HVariant& out, T v);

protected:
    // Increments pick by fineness; positions always use the fine ladder when there is one.
    void ladderFor(FinenessOption fineness, T const*& table, uint32& count) const;
    void positionLadder(T const*& table, uint32& count) const;

private:
    T const* m_normal;
    uint32 m_normalCount;
    T const* m_fine;
    uint32 m_fineCount;
};

extern template class NumericTableExpressionT<int>;
extern template class NumericTableExpressionT<unsigned int>;
extern template class NumericTableExpressionT<unsigned short>;
extern template class NumericTableExpressionT<short>;

}  // namespace Expression

#endif  // EXPR_NUMERICTABLEEXPRESSION_H
