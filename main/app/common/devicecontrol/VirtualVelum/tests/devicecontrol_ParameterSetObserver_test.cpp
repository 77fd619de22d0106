// The device-control thread as parameter-set observer: which pending-work flag each action raises.
#include "devicecontrol_BasaltDeviceControlThread.h"

#include <gtest/gtest.h>

namespace {

using BASALT::BasaltDeviceControlThread;

TEST(DeviceControlParameterSetObserver, ActionsRaiseTheirFlags) {
    struct Case {
        uint32 action;
        uint8 flags;
    };
    // The expected values are bit masks: actions 2 and 5 raise 0x02, action 6 raises nothing, and
    // both callbacks must give the same mask for an action.
    const Case cases[] = {{0, 0x01}, {1, 0x01}, {2, 0x02}, {3, 0x01}, {4, 0x01}, {5, 0x02}, {6, 0x00}};
    const PRMSET::ParameterSetHandle handle;
    for (const Case& c : cases) {
        // Raised bits stay in the object, so each callback gets a fresh thread; a shared one would
        // carry bits of earlier actions into the comparison.
        BasaltDeviceControlThread a;
        EXPECT_EQ(a.onParameterSetOperated(handle, static_cast<PRMSET::PRMSET_ACTION>(c.action), 0), 0u);
        EXPECT_EQ(a.paramSetListFlags(), c.flags) << "set, action " << c.action;
        BasaltDeviceControlThread b;
        EXPECT_EQ(b.onSnapshotOperated(handle, 3, static_cast<PRMSET::PRMSET_ACTION>(c.action), 0), 0u);
        EXPECT_EQ(b.paramSetListFlags(), c.flags) << "snapshot, action " << c.action;
    }
    // The flags gather until the periodic work takes them.
    BasaltDeviceControlThread dc;
    (void)dc.onParameterSetOperated(handle, PRMSET::PARAMETERSET_MODIFIED, 0);
    (void)dc.onSnapshotOperated(handle, 1, PRMSET::SNAPSHOT_DIR_RESCANNED, 0);
    // 0x01 | 0x02: the second call adds its bit and leaves the first one standing.
    EXPECT_EQ(dc.paramSetListFlags(), 0x03);
}

}  // namespace
