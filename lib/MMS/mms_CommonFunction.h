// Layout offsets, host byte order, byte swapping and channel-vector stepping.
#ifndef MMS_COMMONFUNCTION_H
#define MMS_COMMONFUNCTION_H

#include "hlib_defs.h"

namespace MMS {

// Up to this many levels below a root.
inline constexpr uint32 kMaxAddressLevels = 5;

// One child index and one channel per level; at each collection its parameters count first.
struct T_FAST_ADDRESS {
    uint32* indexes;
    uint32* channels;
    uint32 levels;
};

// Channel c lies at offset + size * c.
struct T_ADDR_INFO {
    uint32 offset;
    uint32 size;
};

// Flag bitmaps count from the most significant bit of each byte: bit n is this mask of byte n / 8.
inline constexpr uint8 bitShiftTable[8] = {0x80, 0x40, 0x20, 0x10, 0x08, 0x04, 0x02, 0x01};

// incrementVector's answer once every level wrapped back to its minimum.
inline constexpr uint32 MMS_VECTOR_WRAPPED = 8u;

class CommonFunction {
public:
    [[nodiscard]] static uint32 offsetCalculation(T_ADDR_INFO const& info, uint32 channel) {
        return info.offset + info.size * channel;
    }
    [[nodiscard]] static uint32 offsetCalculation(uint32 base, uint32 offset, uint32 size, uint32 channel) {
        return base + offset + size * channel;
    }
    // Whether the host stores the most significant byte first; found out, not assumed.
    [[nodiscard]] static bool isBigEndian();
    // Reverses a 2-, 4- or 8-byte value in place; other sizes stay. Always 0.
    static uint32 swapEndian(void* value, uint32 size);
    // Steps like an odometer, the last level fastest: 0 after a step, MMS_VECTOR_WRAPPED once
    // every level wrapped (the vector is back at its minimum); MMS_E_BADARG for a null argument or
    // a minimum above its maximum, MMS_E_NOTFOUND for a current value outside its range (nothing
    // changed then); 0 for no levels.
    [[nodiscard]] static uint32 incrementVector(uint32* current, uint32 const* minimum, uint32 const* maximum,
                                                uint32 levels);
    // One level: 0 after a step, MMS_E_REFUSED at the maximum, MMS_E_NOTFOUND outside the range,
    // MMS_E_BADARG for a minimum above the maximum.
    [[nodiscard]] static uint32 incrementDigit(uint32* current, uint32 minimum, uint32 maximum);

    // Flag bitmaps. A null bitmap reads as clear and takes no change.
    // Inline: every value write and read passes here once per subscriber.
    [[nodiscard]] static bool isDirty(uint8 const* bitmap, uint32 bit) {
        return bitmap != nullptr && (bitmap[bit >> 3] & bitShiftTable[bit & 7u]) != 0;
    }
    // MMS_S_CHANGED (0x100) when the bit changed, else 0.
    static uint32 dirtyFlagController(uint8* bitmap, uint32 bit, bool on) {
        if (bitmap == nullptr) {
            return 0;
        }
        uint8& byte = bitmap[bit >> 3];
        uint8 const mask = bitShiftTable[bit & 7u];
        uint8 const next = on ? uint8(byte | mask) : uint8(byte & ~mask);
        if (next == byte) {
            return 0;
        }
        byte = next;
        return 0x100u;
    }
    // Bits start .. start + count - 1, byte-wise; MMS_S_CHANGED when any changed.
    static uint32 dirtyFlagRengeController(uint8* bitmap, uint32 start, uint32 count, bool on);
    // Whether any of count bytes is not zero; four words at a time.
    [[nodiscard]] static bool anyByteSet(uint8 const* bytes, uint64_t count);
    // The first position from from on (below to) where a and b differ, or to when none does.
    [[nodiscard]] static uint64_t firstDifference(uint8 const* a, uint8 const* b, uint64_t from, uint64_t to);
    // Copies count bits between arbitrary positions; a null source clears the destination run.
    // MMS_S_CHANGED when any destination bit changed, MMS_E_BADARG for a null destination.
    static uint32 dirtyFlagRangeCopy(uint8* dest, uint32 destStart, uint8 const* source, uint32 sourceStart,
                                     uint32 count);
};

} // namespace MMS

#endif // MMS_COMMONFUNCTION_H
