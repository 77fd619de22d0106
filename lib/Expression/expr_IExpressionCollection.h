// The registry of rules by kind value, and the kind values of kind names.
#ifndef EXPR_IEXPRESSIONCOLLECTION_H
#define EXPR_IEXPRESSIONCOLLECTION_H

#include "expr_IExpression.h"
#include "hlib_defs.h"

namespace Expression {

class IExpressionCollection {
public:
    virtual ~IExpressionCollection() = default;
    // EXPR_E_TAKEN when the kind already holds a rule; the registry is then unchanged.
    HLIB_NODISCARD virtual uint32 add(uint32 kind, IExpression& rule) = 0;
    // Removes every rule; the name table stays, so names keep their kind values.
    virtual uint32 clear() = 0;
    // The rule stored under kind, or null.
    virtual IExpression* get(uint32 kind) const = 0;
    virtual uint32 size() const = 0;
    // The name's kind value, stored in the name table; 0 for a null or empty name.
    virtual uint32 registerName(char const* name) = 0;
    // The kind value the name has, or would receive if registered now; stores nothing.
    virtual uint32 getKindValue(char const* name) const = 0;
};

}  // namespace Expression

#endif  // EXPR_IEXPRESSIONCOLLECTION_H
