#include "common_KRVEditFlagFunc.h"

namespace KRV {

std::atomic<uint32> KRVEditFlagFunc::sEditFlags{0};

bool KRVEditFlagFunc::setEditFlag(EditFlagType type) {
    if (type != 0) {
        return false;
    }
    // Set by nearly every change the device collects: a plain look spares the locked exchange.
    if (sEditFlags.load() != 0) {
        return true;
    }
    return sEditFlags.exchange(1) != 0;
}

bool KRVEditFlagFunc::resetEditFlag(EditFlagType type) {
    if (type != 0) {
        return false;
    }
    return sEditFlags.exchange(0) != 0;
}

bool KRVEditFlagFunc::getEditFlag(EditFlagType type) {
    if (type != 0) {
        return false;
    }
    uint32 expected = 1;
    // A compare-exchange of 1 with 1 reads without a separate load ordering.
    return sEditFlags.compare_exchange_strong(expected, 1);
}

} // namespace KRV
