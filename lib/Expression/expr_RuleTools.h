// Small pieces the rule families share: range clamps and the quotient of a value and its scaling.
#ifndef EXPR_RULETOOLS_H
#define EXPR_RULETOOLS_H

#include "expr_IExpression.h"

namespace Expression {

// The value's signed reading clamped to [min, max], stored signed; 0.
inline uint32 clampSigned(HVariant& out, HVariant const& value, PrmAttribute const& attr) {
    int32 v = value.toInt32();
    if (v > attr.max.toInt32()) v = attr.max.toInt32();
    if (v < attr.min.toInt32()) v = attr.min.toInt32();
    out.setInt32(v);
    return 0;
}

// The value's unsigned reading clamped to [min, max] read unsigned.
inline uint32 clampedUnsigned(HVariant const& value, PrmAttribute const& attr) {
    uint32 v = value.toUInt32();
    if (v > attr.max.toUInt32()) v = attr.max.toUInt32();
    if (v < attr.min.toUInt32()) v = attr.min.toUInt32();
    return v;
}

// Scaling 0 divides to an infinity (or NaN for 0) and never traps.
inline double perScaling(double v, PrmAttribute const& attr) { return v / static_cast<double>(attr.scaling); }

inline bool outside(int32 v, PrmAttribute const& attr) { return v < attr.min.toInt32() || v > attr.max.toInt32(); }
inline bool outsideUnsigned(uint32 v, PrmAttribute const& attr) {
    return v < attr.min.toUInt32() || v > attr.max.toUInt32();
}

}  // namespace Expression

#endif  // EXPR_RULETOOLS_H
