#include "velum_VelumMeter.h"

namespace KRV {

namespace {

struct CopyGroup {
    uint32 firstOffset;
    uint32 count;
    uint32 dstMeterIndex;
    // Byte distance between the copies of consecutive source components.
    uint32 byteStep;
};

// Meter arrays of the object component: 0 inputs, 1 speaker outputs, 2 subwoofer outputs,
// 3 auxiliary output.
constexpr CopyGroup kGroups[] = {
    {3, 8, 0, 64},
    {283, 4, 1, 64},
    {334, 4, 2, 16},
    {344, 1, 3, 0},
};

} // namespace

uint32 VelumMeter::insertMeterCopyInfo(BASALT::MeterCopyInfoMap& map, uint32 uniqID) {
    for (CopyGroup const& g : kGroups) {
        for (uint32 i = 0; i < g.count; ++i) {
            uint32 const source = uniqID + g.firstOffset + i;
            (void)map.emplace(source,
                              BASALT::MeterCopyInfo{source, 0, uniqID, g.dstMeterIndex, i * g.byteStep});
        }
    }
    return 0;
}

uint32 VelumMeter::removeMeterCopyInfo(BASALT::MeterCopyInfoMap& map, uint32 uniqID) {
    for (auto it = map.begin(); it != map.end();) {
        it = it->second.dstUniqID == uniqID ? map.erase(it) : std::next(it);
    }
    return 0;
}

} // namespace KRV
