#include "oak_OakValueHelpers.h"

#include <cmath>

namespace OAK {

namespace {

bool isInteger(HVariant const& v) {
    return v.getType() == HVariant::SINT || v.getType() == HVariant::UINT;
}

} // namespace

bool isSame(HVariant const& a, HVariant const& b, float tolerance) {
    if (a.getType() != b.getType() && !isInteger(a) && !isInteger(b)) {
        return false;
    }
    if (a.getType() == HVariant::FLT) {
        return std::fabs(a.toFloat() - b.toFloat()) < tolerance;
    }
    return a == b;
}

} // namespace OAK
