// Variant type mapping of parameter types and counts of channel combinations.
#ifndef MMS_UTILITY_H
#define MMS_UTILITY_H

#include "hlib_defs.h"

namespace MMS {

// Parameter type codes.
inline constexpr uint32 MMS_TYPE_S8 = 0x001;
inline constexpr uint32 MMS_TYPE_S16 = 0x002;
inline constexpr uint32 MMS_TYPE_S32 = 0x004;
inline constexpr uint32 MMS_TYPE_BIT = 0x100;
inline constexpr uint32 MMS_TYPE_U8 = 0x101;
inline constexpr uint32 MMS_TYPE_U16 = 0x102;
inline constexpr uint32 MMS_TYPE_U32 = 0x104;
inline constexpr uint32 MMS_TYPE_STRING = 0x201;
inline constexpr uint32 MMS_TYPE_FLOAT = 0x304;

class Utility {
public:
    // The variant type (HVariant::Type) and element size of a parameter type; MMS_E_BADARG for a
    // null output.
    [[nodiscard]] static uint32 toHVariantTypeInfo(int* outType, uint32* outSize, uint32 type, uint32 stringSize);
    // The product over the levels of (maximum - minimum + 1), or of (maximum + 1) without minimum;
    // 0 for no maximum, no levels, a maximum below its minimum, or a product beyond 32 bits.
    [[nodiscard]] static uint32 getHVariantArrayLength(uint32 const* minimum, uint32 const* maximum, uint32 levels);

    // Forwarders of the flag-bitmap operations of CommonFunction.
    [[nodiscard]] static bool isDirty(uint8 const* bitmap, uint32 bit);
    static uint32 dirtyFlagController(uint8* bitmap, uint32 bit, bool on);
    static uint32 dirtyFlagRangeController(uint8* bitmap, uint32 start, uint32 count, bool on);
};

} // namespace MMS

#endif // MMS_UTILITY_H
