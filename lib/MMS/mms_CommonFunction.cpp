#include "mms_CommonFunction.h"

#include "mms_Result.h"

#include <cstring>

namespace MMS {

bool CommonFunction::isBigEndian() {
    const uint16 probe = 0x0102;
    uint8 first = 0;
    std::memcpy(&first, &probe, 1);
    return first == 0x01;
}

uint32 CommonFunction::swapEndian(void* value, uint32 size) {
    if (value == nullptr || (size != 2 && size != 4 && size != 8)) {
        return MMS_OK;
    }
    uint8* bytes = static_cast<uint8*>(value);
    for (uint32 i = 0; i < size / 2; ++i) {
        const uint8 t = bytes[i];
        bytes[i] = bytes[size - 1 - i];
        bytes[size - 1 - i] = t;
    }
    return MMS_OK;
}

uint32 CommonFunction::incrementVector(uint32* current, uint32 const* minimum, uint32 const* maximum,
                                       uint32 levels) {
    if (levels == 0) {
        return MMS_OK;
    }
    if (current == nullptr || minimum == nullptr || maximum == nullptr) {
        return MMS_E_BADARG;
    }
    for (uint32 i = 0; i < levels; ++i) {
        if (minimum[i] > maximum[i]) {
            return MMS_E_BADARG;
        }
        if (current[i] < minimum[i] || current[i] > maximum[i]) {
            return MMS_E_NOTFOUND;
        }
    }
    for (uint32 i = levels; i-- > 0;) {
        if (current[i] < maximum[i]) {
            ++current[i];
            return MMS_OK;
        }
        current[i] = minimum[i];
    }
    return MMS_VECTOR_WRAPPED;
}

uint32 CommonFunction::incrementDigit(uint32* current, uint32 minimum, uint32 maximum) {
    if (current == nullptr || minimum > maximum) {
        return MMS_E_BADARG;
    }
    if (*current < minimum || *current > maximum) {
        return MMS_E_NOTFOUND;
    }
    if (*current == maximum) {
        return MMS_E_REFUSED;
    }
    ++*current;
    return MMS_OK;
}

} // namespace MMS
