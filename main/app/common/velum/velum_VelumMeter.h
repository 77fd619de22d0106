// The meter copies of one object component: its input, output, subwoofer and auxiliary meters
// come from internal components.
#ifndef VELUM_VELUMMETER_H
#define VELUM_VELUMMETER_H

#include "hlib_defs.h"
#include "velum_MeterCopyInfo.h"

namespace KRV {

class VelumMeter {
public:
    // The 17 copies of component uniqID; a key already present keeps its entry.
    static uint32 insertMeterCopyInfo(BASALT::MeterCopyInfoMap& map, uint32 uniqID);
    // Every copy whose destination is uniqID.
    static uint32 removeMeterCopyInfo(BASALT::MeterCopyInfoMap& map, uint32 uniqID);
};

} // namespace KRV

#endif // VELUM_VELUMMETER_H
