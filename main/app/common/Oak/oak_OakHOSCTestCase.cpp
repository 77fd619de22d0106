#include "oak_OakHOSCTestCase.h"

#include "hlib_cfg.h"

namespace OAK {

namespace {
constexpr char const* kFile = "main/app/common/Oak/OakHOSCTestCase";
constexpr unsigned kLineNotBuilt = 20;
} // namespace

uint32 createHOSCTestCase() {
    (void)hlib_cfg_devicelog_head(kFile, kLineNotBuilt);
    (void)hlib_cfg_devicelog_msg("[W] createHOSCTestCase - the OSC test-case files are not written yet.\n");
    return 0;
}

} // namespace OAK
