// One meter copy of the DSP meter thread: the meters of an internal component that are also
// shown in another component's meter array.
#ifndef VELUM_METERCOPYINFO_H
#define VELUM_METERCOPYINFO_H

#include "hlib_defs.h"

#include <unordered_map>

namespace BASALT {

struct MeterCopyInfo {
    uint32 srcUniqID;
    uint32 srcMeterIndex;
    uint32 dstUniqID;
    uint32 dstMeterIndex;
    // Added to the notification's own byte offset.
    uint32 dstByteOffset;
};

// Keyed by the source uniqID.
typedef std::unordered_map<uint32, MeterCopyInfo> MeterCopyInfoMap;

} // namespace BASALT

#endif // VELUM_METERCOPYINFO_H
