/*
 * Copies a unit text into the attribute's fixed buffer, cut to 24 characters and zero-filled.
 */
#include "expr_IExpression.h"

#include "hlib_string.h"

namespace Expression {

void PrmAttribute::setUnit(char const* text) {
    unitLength = hlib_strlen(text, kUnitCapacity - 1);
    for (uint32 i = 0; i < kUnitCapacity; ++i) unit[i] = i < unitLength ? text[i] : '\0';
}

}  // namespace Expression
