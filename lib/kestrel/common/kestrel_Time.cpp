/*
 * Unsigned arithmetic carries timer differences and offsets across the wrap: 5 - 0xFFFFFFFB gives
 * 10.
 */
#include "kestrel_Time.h"

namespace KESTREL {

uint32 diffTimeMs(uint32 now, uint32 then) {
    return now - then;
}

uint32 offsetTimeMs(uint32 time, int32 offset) {
    return time + static_cast<uint32>(offset);
}

} // namespace KESTREL
