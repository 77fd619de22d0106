// The application's expression registry: one rule object per kind name, registered at start-up.
#ifndef COMMON_BASALTEXPRESSION_H
#define COMMON_BASALTEXPRESSION_H

#include "expr_DefaultExpression.h"
#include "expr_ExpressionCollection.h"
#include "hlib_defs.h"

namespace BASALT {

struct ExpressionTableRow {
    char const* name;  // null: the default rule, kind 0
    Expression::IExpression* rule;
};

constexpr uint32 EXPRESSION_TABLE_ROWS = 56;

// Registered in this order; the order decides which name moves on when two names collide.
extern ExpressionTableRow const gExpressionTable[EXPRESSION_TABLE_ROWS];
// The rule of every name without one of its own.
extern Expression::DefaultExpression gDefaultExpression;

// Registers every row once (again only after finalisation); 0.
uint32 initializeExpressionCollection();
// Removes the rules but keeps the names, so they get the same kind values again; 0.
uint32 finalizeExpressionCollection();
// Filled and cleared by the System thread alone, while no other thread looks rules up.
Expression::IExpressionCollection& getExpressionCollection();
// Never null: a null, empty or unregistered name, and every name outside the registration, give the default rule.
Expression::IExpression* getExpression(char const* name);

}  // namespace BASALT

#endif  // COMMON_BASALTEXPRESSION_H
