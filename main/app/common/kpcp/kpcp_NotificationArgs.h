// Shape check of a received notification's arguments against its tag pattern.
#ifndef KPCP_NOTIFICATIONARGS_H
#define KPCP_NOTIFICATIONARGS_H

#include "hlib_HVariant.h"

#include <cstring>
#include <vector>

namespace KPCP {

// True when the count matches the pattern and every "s" position holds a text and every "b"
// position a byte string; "i" positions take whatever HVariant converts to an integer.
[[nodiscard]] inline bool argumentsMatch(const std::vector<HVariant>& arguments, const char* pattern) {
    const std::size_t n = std::strlen(pattern);
    if (arguments.size() != n) return false;
    for (std::size_t i = 0; i < n; ++i) {
        if (pattern[i] == 's' && arguments[i].getType() != HVariant::STR) return false;
        if (pattern[i] == 'b' && arguments[i].getType() != HVariant::BIN) return false;
    }
    return true;
}

}  // namespace KPCP

#endif  // KPCP_NOTIFICATIONARGS_H
