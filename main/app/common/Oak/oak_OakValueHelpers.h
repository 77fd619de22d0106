// Comparison of parameter values with a tolerance for floats.
#ifndef OAK_OAKVALUEHELPERS_H
#define OAK_OAKVALUEHELPERS_H

#include "hlib_HVariant.h"

namespace OAK {

// A float a matches b (converted to float) when they differ by less than tolerance; values of
// different types match only through the integer rules of HVariant equality.
bool isSame(HVariant const& a, HVariant const& b, float tolerance);

} // namespace OAK

#endif // OAK_OAKVALUEHELPERS_H
