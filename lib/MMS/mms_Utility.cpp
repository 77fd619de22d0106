/*
 * Splits a parameter type code into a variant type and an element size, and counts how many
 * channel combinations a set of ranges spans. The bitmap calls go straight to CommonFunction.
 */
#include "mms_Utility.h"

#include "hlib_HVariant.h"
#include "mms_CommonFunction.h"
#include "mms_Result.h"

namespace MMS {

uint32 Utility::toHVariantTypeInfo(int* outType, uint32* outSize, uint32 type, uint32 stringSize) {
    if (outType == nullptr || outSize == nullptr) {
        return MMS_E_BADARG;
    }
    // Must come before the general split, which would give this code a size of 0 from its low
    // byte.
    if (type == MMS_TYPE_BIT) {
        *outType = HVariant::UINT;
        *outSize = 1;
        return MMS_OK;
    }
    *outSize = type & 0xFFu;
    // The high part picks the type and the low byte is the size: 0x304 gives FLT with 4 bytes.
    switch (type >> 8) {
    case 0:
        *outType = HVariant::SINT;
        break;
    case 1:
        *outType = HVariant::UINT;
        break;
    case 2:
        *outType = HVariant::STR;
        *outSize = stringSize;
        break;
    case 3:
        *outType = HVariant::FLT;
        break;
    // An unknown type still returns MMS_OK, so callers have to check for INVALID.
    default:
        *outType = HVariant::INVALID;
        break;
    }
    return MMS_OK;
}

uint32 Utility::getHVariantArrayLength(uint32 const* minimum, uint32 const* maximum, uint32 levels) {
    if (maximum == nullptr || levels == 0) {
        return 0;
    }
    uint64 product = 1;
    for (uint32 i = 0; i < levels; ++i) {
        const uint64 low = minimum != nullptr ? minimum[i] : 0;
        if (maximum[i] < low) {
            return 0;
        }
        // Minimum {1, 0} and maximum {4, 1} give 4 * 2 = 8. The product entering this line fits 32
        // bits and the factor is at most 2^32, so 64 bits hold the result.
        product *= static_cast<uint64>(maximum[i]) - low + 1;
        // Beyond 32 bits no caller can hold the range; stop before the product could wrap.
        if (product > 0xFFFFFFFFu) {
            return 0;
        }
    }
    return static_cast<uint32>(product);
}

bool Utility::isDirty(uint8 const* bitmap, uint32 bit) {
    return CommonFunction::isDirty(bitmap, bit);
}

uint32 Utility::dirtyFlagController(uint8* bitmap, uint32 bit, bool on) {
    return CommonFunction::dirtyFlagController(bitmap, bit, on);
}

uint32 Utility::dirtyFlagRangeController(uint8* bitmap, uint32 start, uint32 count, bool on) {
    return CommonFunction::dirtyFlagRengeController(bitmap, start, count, on);
}

} // namespace MMS
